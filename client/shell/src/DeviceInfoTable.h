// The device blocks of many devices at once: every Device row read in one
// pass, with its model's name and channel count and its firmware's name, so
// that the frame's device table is built without a look-up per device.
#pragma once

#include <db/afxdb.h>
#include <videowall/MonitorRecords.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CRSDevice;

namespace shell {

// The device block's fields that the Device row holds (the model's and the
// firmware's names and the channel count are looked up apart). Without
// openPassword the password is left empty (the caller keeps the sealed text).
void CopyDeviceRow(const CRSDevice& rs, tagDeviceInfo& info, bool openPassword = true);

// The stored (sealed) passwords of a load's rows, one per row in the order
// read, kept one after another in one buffer.
class SealedPasswords {
public:
    void Clear();
    // Room for `rows` texts of `bytes` bytes in all.
    void Reserve(size_t rows, size_t bytes);
    // Appends the next row's stored text.
    void Add(const char* stored);
    size_t size() const { return m_ends.size(); }
    size_t Bytes() const { return m_text.size(); }
    // Where the row's text begins and ends in Text(); both 0 for a row out
    // of range.
    size_t Begin(size_t row) const { return row < m_ends.size() && row ? m_ends[row - 1] : 0; }
    size_t End(size_t row) const { return row < m_ends.size() ? m_ends[row] : 0; }
    // The stored text of the row, valid until the next change; empty for a
    // row out of range.
    std::string_view At(size_t row) const;
    // Every row's text, one after another.
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    std::vector<size_t> m_ends;  // where each row's text ends in m_text
};

class CDeviceInfoTable {
public:
    CDeviceInfoTable() = default;
    CDeviceInfoTable(const CDeviceInfoTable&) = delete;
    CDeviceInfoTable& operator=(const CDeviceInfoTable&) = delete;
    ~CDeviceInfoTable() { GiveBack(std::move(m_rows)); }
    // Reads the Device, Model and Firmware rows; false when the setup
    // database is not available or a table cannot be read. With
    // keepPasswordsSealed the blocks' passwords stay empty and the stored
    // (sealed) texts are kept apart, for a caller that opens one only when it
    // needs it.
    bool Load(CDatabase* db, bool keepPasswordsSealed = false);
    // True when the device has a row.
    bool Has(int nDeviceID) const { return m_devices.count(nDeviceID) != 0; }
    // The device's block as CMainFrame::LoadDeviceInfoById fills it, with its
    // messages: 305 for a missing model (once for its name, once for its
    // channel count), 295 for a missing firmware; 296 and FALSE for a device
    // without a row.
    BOOL Fill(int nDeviceID, tagDeviceInfo& info) const;
    // Every device's block in the order the rows were read, its model's and
    // firmware's names and channel count resolved in place; a missing model
    // gives 305 once (its channel count; the name stays empty), a missing
    // firmware 295. The table is empty afterwards. After a load that kept the
    // passwords sealed, sealedPasswords (when given) gets their stored texts,
    // one per block in the same order.
    std::vector<tagDeviceInfo> TakeResolved(SealedPasswords* sealedPasswords = nullptr);
    // Hands back the memory of blocks taken from a load once their holder
    // is done with them (the device manager as it closes; a table hands
    // back its own as it ends): the next load reads into it instead of
    // memory fresh from the system, whose first writes fault page by page
    // and which the system has to zero. One such memory is kept, the
    // largest given; its blocks are not kept.
    static void GiveBack(std::vector<tagDeviceInfo>&& rows);
    // The capacity of the memory kept (0 for none), for tests.
    static size_t KeptCapacity();

private:
    struct Model {
        CString name;
        int channels = 0;
    };
    // Resolves the model's and the firmware's names and the channel count;
    // kModelMissing and kFirmwareMissing for what was not found.
    enum : unsigned char { kModelMissing = 1, kFirmwareMissing = 2 };
    unsigned char ResolveNames(tagDeviceInfo& info) const;
    // Shows the messages of what ResolveNames did not find.
    static void ShowMissing(unsigned char missing, bool modelNameMessage);
    std::vector<tagDeviceInfo> m_rows;     // in read order
    SealedPasswords m_sealed;              // the rows' stored passwords, when kept sealed
    std::vector<unsigned char> m_missing;  // what ResolveNames found missing, per row
    bool m_keepSealed = false;
    std::unordered_map<int, size_t> m_devices;  // DeviceID -> row
    std::unordered_map<int, Model> m_models;
    std::unordered_map<int, CString> m_firmware;
};

}  // namespace shell

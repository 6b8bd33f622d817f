// The device blocks of many devices at once: every Device row read in one
// pass, with its model's name and channel count and its firmware's name, so
// that the frame's device table is built without a look-up per device.
#pragma once

#include <db/afxdb.h>
#include <videowall/MonitorRecords.h>

#include <unordered_map>
#include <vector>

class CRSDevice;

namespace shell {

// The device block's fields that the Device row holds (the model's and the
// firmware's names and the channel count are looked up apart).
void CopyDeviceRow(const CRSDevice& rs, tagDeviceInfo& info);

class CDeviceInfoTable {
public:
    // Reads the Device, Model and Firmware rows; false when the setup
    // database is not available or a table cannot be read.
    bool Load(CDatabase* db);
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
    // firmware 295. The table is empty afterwards.
    std::vector<tagDeviceInfo> TakeResolved();

private:
    struct Model {
        CString name;
        int channels = 0;
    };
    // Resolves the model's and the firmware's names and the channel count.
    void Resolve(tagDeviceInfo& info, bool modelNameMessage) const;
    std::vector<tagDeviceInfo> m_rows;          // in read order
    std::unordered_map<int, size_t> m_devices;  // DeviceID -> row
    std::unordered_map<int, Model> m_models;
    std::unordered_map<int, CString> m_firmware;
};

}  // namespace shell

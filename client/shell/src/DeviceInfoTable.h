// The device blocks of many devices at once: every Device row read in one
// pass, with its model's name and channel count and its firmware's name, so
// that the frame's device table is built without a look-up per device.
#pragma once

#include <db/afxdb.h>
#include <videowall/MonitorRecords.h>

#include <unordered_map>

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

private:
    struct Model {
        CString name;
        int channels = 0;
    };
    std::unordered_map<int, tagDeviceInfo> m_devices;
    std::unordered_map<int, Model> m_models;
    std::unordered_map<int, CString> m_firmware;
};

}  // namespace shell

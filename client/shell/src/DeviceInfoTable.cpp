#include "DeviceInfoTable.h"

#include "DbUse.h"

#include <cstring>

namespace shell {

void CopyDeviceRow(const CRSDevice& rs, tagDeviceInfo& info) {
    info.DeviceID = rs.m_DeviceID;
    CopyText(info.Name, rs.m_Name);
    CopyText(info.Description, rs.m_Description);
    info.ModelID = rs.m_ModelID;
    info.FirmwareID = rs.m_FirmwareID;
    CopyText(info.SerialNumber, rs.m_SerialNumber);
    CopyText(info.ConnectionType, rs.m_ConnectionType);
    CopyText(info.Connection, rs.m_Connection);
    info.Port = rs.m_Port;
    CopyText(info.UserName, rs.m_UserName);
    CopyText(info.Password, rs.m_Password);
    CopyText(info.AdministratorOfDevice, rs.m_AdministratorOfDevice);
    CopyText(info.ContactPhoneNumber, rs.m_ContactPhoneNumber);
    CopyText(info.Location[0], rs.m_Location1);
    CopyText(info.Location[1], rs.m_Location2);
    CopyText(info.Location[2], rs.m_Location3);
    CopyText(info.Location[3], rs.m_Location4);
    CopyText(info.Location[4], rs.m_Location5);
    CopyText(info.Notes[0], rs.m_Notes1);
    CopyText(info.Notes[1], rs.m_Notes2);
    CopyText(info.Notes[2], rs.m_Notes3);
    CopyText(info.Notes[3], rs.m_Notes4);
    info.Port2 = rs.m_Port2;
    info.Port3 = rs.m_Port3;
    info.Port4 = rs.m_Port4;
    info.Port5 = rs.m_Port5;
}

bool CDeviceInfoTable::Load(CDatabase* db) {
    m_devices.clear();
    m_models.clear();
    m_firmware.clear();
    if (!db) return false;
    // The first row of an id is the one a read by that id finds.
    bool ok = UseRecordset<CRSModel>(db, "", nullptr, [&](CRSModel& rs) {
        while (!rs.IsEOF()) {
            m_models.emplace(rs.m_ModelID, Model{rs.m_ModelName, static_cast<short>(rs.m_NumberOfChannels)});
            rs.MoveNext();
        }
    });
    ok = ok && UseRecordset<CRSFirmware>(db, "", nullptr, [&](CRSFirmware& rs) {
             while (!rs.IsEOF()) {
                 m_firmware.emplace(rs.m_FirmwareID, rs.m_FirmwareName);
                 rs.MoveNext();
             }
         });
    ok = ok && UseRecordset<CRSDevice>(db, "", nullptr, [&](CRSDevice& rs) {
             while (!rs.IsEOF()) {
                 auto [it, added] = m_devices.try_emplace(rs.m_DeviceID);
                 if (added) {
                     tagDeviceInfo& info = it->second;
                     std::memset(&info, 0, sizeof info);
                     CopyDeviceRow(rs, info);
                 }
                 rs.MoveNext();
             }
         });
    if (!ok) {
        m_devices.clear();
        m_models.clear();
        m_firmware.clear();
    }
    return ok;
}

BOOL CDeviceInfoTable::Fill(int nDeviceID, tagDeviceInfo& info) const {
    auto dev = m_devices.find(nDeviceID);
    if (dev == m_devices.end()) {
        ShowStringBox(296);
        return FALSE;
    }
    info = dev->second;
    auto model = m_models.find(info.ModelID);
    if (model != m_models.end()) {
        CopyText(info.ModelName, model->second.name);
        info.NumberOfChannels = model->second.channels;
    } else {
        ShowStringBox(305);
        ShowStringBox(305);
    }
    auto fw = m_firmware.find(info.FirmwareID);
    if (fw != m_firmware.end())
        CopyText(info.FirmwareName, fw->second);
    else
        ShowStringBox(295);
    return TRUE;
}

}  // namespace shell

#include "DeviceInfoTable.h"

#include "DbUse.h"

#include <clientdb/credentials.h>
#include <win/process.h>

#include <atomic>
#include <cstring>

namespace shell {

namespace {

// A text of the current row: in place when the recordset reads texts so.
const char* Text(const CRecordset& rs, const CString& member) {
    const char* p = rs.GetTextInPlace(member);
    return p ? p : "";
}

}  // namespace

void CopyDeviceRow(const CRSDevice& rs, tagDeviceInfo& info, bool openPassword) {
    info.DeviceID = rs.m_DeviceID;
    zyv::Utf8CopyToField(info.Name, Text(rs, rs.m_Name));
    zyv::Utf8CopyToField(info.Description, Text(rs, rs.m_Description));
    info.ModelID = rs.m_ModelID;
    info.FirmwareID = rs.m_FirmwareID;
    zyv::Utf8CopyToField(info.SerialNumber, Text(rs, rs.m_SerialNumber));
    zyv::Utf8CopyToField(info.ConnectionType, Text(rs, rs.m_ConnectionType));
    zyv::Utf8CopyToField(info.Connection, Text(rs, rs.m_Connection));
    info.Port = rs.m_Port;
    zyv::Utf8CopyToField(info.UserName, Text(rs, rs.m_UserName));
    if (openPassword) {
        std::string password = clientdb::OpenCredential(Text(rs, rs.m_Password));
        zyv::Utf8CopyToField(info.Password, password.c_str());
        clientdb::WipeCredential(password);
    } else {
        std::memset(info.Password, 0, sizeof info.Password);
    }
    zyv::Utf8CopyToField(info.AdministratorOfDevice, Text(rs, rs.m_AdministratorOfDevice));
    zyv::Utf8CopyToField(info.ContactPhoneNumber, Text(rs, rs.m_ContactPhoneNumber));
    zyv::Utf8CopyToField(info.Location[0], Text(rs, rs.m_Location1));
    zyv::Utf8CopyToField(info.Location[1], Text(rs, rs.m_Location2));
    zyv::Utf8CopyToField(info.Location[2], Text(rs, rs.m_Location3));
    zyv::Utf8CopyToField(info.Location[3], Text(rs, rs.m_Location4));
    zyv::Utf8CopyToField(info.Location[4], Text(rs, rs.m_Location5));
    zyv::Utf8CopyToField(info.Notes[0], Text(rs, rs.m_Notes1));
    zyv::Utf8CopyToField(info.Notes[1], Text(rs, rs.m_Notes2));
    zyv::Utf8CopyToField(info.Notes[2], Text(rs, rs.m_Notes3));
    zyv::Utf8CopyToField(info.Notes[3], Text(rs, rs.m_Notes4));
    info.Port2 = rs.m_Port2;
    info.Port3 = rs.m_Port3;
    info.Port4 = rs.m_Port4;
    info.Port5 = rs.m_Port5;
}

bool CDeviceInfoTable::Load(CDatabase* db, bool keepPasswordsSealed) {
    m_devices.clear();
    m_rows.clear();
    m_sealed.clear();
    m_missing.clear();
    m_keepSealed = keepPasswordsSealed;
    m_models.clear();
    m_firmware.clear();
    if (!db) return false;
    // The first row of an id is the one a read by that id finds.
    // Texts are copied straight from the row buffers.
    bool ok = clientdb::CopyFromRecordset<CRSModel>(db, "", nullptr, [&](CRSModel& rs) {
        while (!rs.IsEOF()) {
            m_models.emplace(rs.m_ModelID,
                             Model{Text(rs, rs.m_ModelName), static_cast<short>(rs.m_NumberOfChannels)});
            rs.MoveNext();
        }
    });
    ok = ok && clientdb::CopyFromRecordset<CRSFirmware>(db, "", nullptr, [&](CRSFirmware& rs) {
             while (!rs.IsEOF()) {
                 m_firmware.emplace(rs.m_FirmwareID, Text(rs, rs.m_FirmwareName));
                 rs.MoveNext();
             }
         });
    // Room for as many rows as the last load read: the blocks are large, and
    // growing the table by copying them costs more than reading them.
    static std::atomic<size_t> s_lastRows{0};
    m_rows.reserve(zyv::LargePageBlockCount(s_lastRows.load(), sizeof(tagDeviceInfo)));
    if (m_keepSealed) m_sealed.reserve(s_lastRows.load());
    m_missing.reserve(s_lastRows.load());
    m_devices.reserve(s_lastRows.load());
    // The blocks of two thousand devices take eleven megabytes of memory
    // fresh from the system at each load; in large pages it is a few faults
    // instead of one per 4 KiB, which cost more than reading the rows. The
    // room is rounded up to whole large pages (a few hundred blocks more).
    zyv::AdviseLargePages(m_rows.data(), m_rows.capacity() * sizeof(tagDeviceInfo));
    ok = ok && clientdb::CopyFromRecordset<CRSDevice>(db, "", nullptr, [&](CRSDevice& rs) {
             while (!rs.IsEOF()) {
                 auto [it, added] = m_devices.try_emplace(rs.m_DeviceID, m_rows.size());
                 if (added) {
                     m_rows.emplace_back();
                     tagDeviceInfo& info = m_rows.back();
                     CopyDeviceRow(rs, info, !m_keepSealed);
                     // Resolved while the block is at hand; the messages wait for TakeResolved.
                     m_missing.push_back(ResolveNames(info));
                     if (m_keepSealed) m_sealed.emplace_back(Text(rs, rs.m_Password));
                 }
                 rs.MoveNext();
             }
         });
    if (ok) s_lastRows.store(m_rows.size());
    if (!ok) {
        m_devices.clear();
        m_rows.clear();
        m_sealed.clear();
        m_missing.clear();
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
    info = m_rows[dev->second];
    if (m_keepSealed) {
        std::string password = clientdb::OpenCredential(m_sealed[dev->second]);
        zyv::Utf8CopyToField(info.Password, password.c_str());
        clientdb::WipeCredential(password);
    }
    ShowMissing(m_missing[dev->second], true);  // the names were resolved as the rows were read
    return TRUE;
}

std::vector<tagDeviceInfo> CDeviceInfoTable::TakeResolved(std::vector<std::string>* sealedPasswords) {
    std::vector<tagDeviceInfo> rows = std::move(m_rows);
    for (unsigned char missing : m_missing) ShowMissing(missing, false);
    m_missing.clear();
    if (sealedPasswords) *sealedPasswords = std::move(m_sealed);
    m_sealed.clear();
    m_rows.clear();
    m_devices.clear();
    return rows;
}

unsigned char CDeviceInfoTable::ResolveNames(tagDeviceInfo& info) const {
    unsigned char missing = 0;
    auto model = m_models.find(info.ModelID);
    if (model != m_models.end()) {
        zyv::Utf8CopyToField(info.ModelName, model->second.name);
        info.NumberOfChannels = model->second.channels;
    } else {
        missing |= kModelMissing;
    }
    auto fw = m_firmware.find(info.FirmwareID);
    if (fw != m_firmware.end()) zyv::Utf8CopyToField(info.FirmwareName, fw->second);
    else missing |= kFirmwareMissing;
    return missing;
}

void CDeviceInfoTable::ShowMissing(unsigned char missing, bool modelNameMessage) {
    if (missing & kModelMissing) {
        if (modelNameMessage) ShowStringBox(305);
        ShowStringBox(305);
    }
    if (missing & kFirmwareMissing) ShowStringBox(295);
}

}  // namespace shell

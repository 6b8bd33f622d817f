#include "DeviceInfoTable.h"

#include "DbUse.h"

#include <clientdb/credentials.h>
#include <win/process.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace shell {

namespace {

// The memory handed back (its blocks gone). Never destroyed: a table or a
// manager may end while the program's statics are being destroyed.
struct KeptRows {
    std::mutex lock;
    std::vector<tagDeviceInfo> rows;
};
KeptRows& Kept() {
    static KeptRows* kept = new KeptRows;
    return *kept;
}

// A text of the current row: in place when the recordset reads texts so.
const char* Text(const CRecordset& rs, const CString& member) {
    const char* p = rs.GetTextInPlace(member);
    return p ? p : "";
}

// Puts a text into a field of a block that is all zeros: the bytes of the text
// cut at a character boundary, the zeros after them already in place.
template <size_t N>
void PutText(char (&field)[N], const char* text) {
    std::memcpy(field, text, zyv::Utf8CutLength(text, std::strlen(text), N - 1));
}

// The Device row's fields of the block, each text through put(field, text).
template <class Put>
void CopyRowFields(const CRSDevice& rs, tagDeviceInfo& info, Put&& put) {
    info.DeviceID = rs.m_DeviceID;
    put(info.Name, Text(rs, rs.m_Name));
    put(info.Description, Text(rs, rs.m_Description));
    info.ModelID = rs.m_ModelID;
    info.FirmwareID = rs.m_FirmwareID;
    put(info.SerialNumber, Text(rs, rs.m_SerialNumber));
    put(info.ConnectionType, Text(rs, rs.m_ConnectionType));
    put(info.Connection, Text(rs, rs.m_Connection));
    info.Port = rs.m_Port;
    put(info.UserName, Text(rs, rs.m_UserName));
    put(info.AdministratorOfDevice, Text(rs, rs.m_AdministratorOfDevice));
    put(info.ContactPhoneNumber, Text(rs, rs.m_ContactPhoneNumber));
    put(info.Location[0], Text(rs, rs.m_Location1));
    put(info.Location[1], Text(rs, rs.m_Location2));
    put(info.Location[2], Text(rs, rs.m_Location3));
    put(info.Location[3], Text(rs, rs.m_Location4));
    put(info.Location[4], Text(rs, rs.m_Location5));
    put(info.Notes[0], Text(rs, rs.m_Notes1));
    put(info.Notes[1], Text(rs, rs.m_Notes2));
    put(info.Notes[2], Text(rs, rs.m_Notes3));
    put(info.Notes[3], Text(rs, rs.m_Notes4));
    info.Port2 = rs.m_Port2;
    info.Port3 = rs.m_Port3;
    info.Port4 = rs.m_Port4;
    info.Port5 = rs.m_Port5;
}

// The opened password of the row into its field through put.
template <class Put>
void OpenRowPassword(const CRSDevice& rs, tagDeviceInfo& info, Put&& put) {
    std::string password = clientdb::OpenCredential(Text(rs, rs.m_Password));
    put(info.Password, password.c_str());
    clientdb::WipeCredential(password);
}

}  // namespace

void CopyDeviceRow(const CRSDevice& rs, tagDeviceInfo& info, bool openPassword) {
    auto copy = [](auto& field, const char* text) { zyv::Utf8CopyToField(field, text); };
    CopyRowFields(rs, info, copy);
    if (openPassword) OpenRowPassword(rs, info, copy);
    else std::memset(info.Password, 0, sizeof info.Password);
}

void SealedPasswords::Clear() {
    m_text.clear();
    m_ends.clear();
}

void SealedPasswords::Reserve(size_t rows, size_t bytes) {
    m_ends.reserve(rows);
    m_text.reserve(bytes);
}

void SealedPasswords::Add(const char* stored) {
    m_text.append(stored);
    m_ends.push_back(m_text.size());
}

std::string_view SealedPasswords::At(size_t row) const {
    return std::string_view(m_text).substr(Begin(row), End(row) - Begin(row));
}

bool CDeviceInfoTable::Load(CDatabase* db, bool keepPasswordsSealed) {
    m_devices.clear();
    m_rows.clear();
    m_sealed.Clear();
    m_missing.clear();
    m_keepSealed = keepPasswordsSealed;
    m_models.clear();
    m_firmware.clear();
    if (!db) return false;
    // The first row of an id is the one a read by that id finds.
    // Texts are copied straight from the row buffers.
    bool ok = clientdb::CopyFromRecordset<CRSModel>(db, "", nullptr, [&](CRSModel& rs) {
        while (!rs.IsEOF()) {
            m_models.emplace(rs.m_ModelID, Model{Text(rs, rs.m_ModelName), static_cast<short>(rs.m_NumberOfChannels)});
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
    static std::atomic<size_t> s_lastSealedBytes{0};
    const size_t room = zyv::LargePageBlockCount(s_lastRows.load(), sizeof(tagDeviceInfo));
    bool fresh = true;
    {
        KeptRows& kept = Kept();
        std::lock_guard<std::mutex> lock(kept.lock);
        if (kept.rows.capacity() >= room && kept.rows.capacity() > 0) {
            m_rows = std::move(kept.rows);
            kept.rows = {};
            fresh = false;
        }
    }
    m_rows.reserve(room);
    if (m_keepSealed) m_sealed.Reserve(s_lastRows.load(), s_lastSealedBytes.load());
    m_missing.reserve(s_lastRows.load());
    m_devices.reserve(s_lastRows.load());
    // The blocks of two thousand devices take eleven megabytes. Memory fresh
    // from the system (no memory handed back, or too little) goes in large
    // pages: a few faults instead of one per 4 KiB, which cost more than
    // reading the rows. The room is rounded up to whole large pages (a few
    // hundred blocks more). Memory handed back has been advised already.
    if (fresh) zyv::AdviseLargePages(m_rows.data(), m_rows.capacity() * sizeof(tagDeviceInfo));
    ok = ok && clientdb::CopyFromRecordset<CRSDevice>(db, "", nullptr, [&](CRSDevice& rs) {
             while (!rs.IsEOF()) {
                 auto [it, added] = m_devices.try_emplace(rs.m_DeviceID, m_rows.size());
                 if (added) {
                     // The block comes zero-filled; each field's text is
                     // written once over its zeros.
                     tagDeviceInfo& info = m_rows.emplace_back();
                     auto put = [](auto& field, const char* text) { PutText(field, text); };
                     CopyRowFields(rs, info, put);
                     if (m_keepSealed) m_sealed.Add(Text(rs, rs.m_Password));
                     else OpenRowPassword(rs, info, put);
                     // Resolved while the block is at hand; the messages wait for TakeResolved.
                     m_missing.push_back(ResolveNames(info));
                 }
                 rs.MoveNext();
             }
         });
    if (ok) {
        s_lastRows.store(m_rows.size());
        s_lastSealedBytes.store(m_sealed.Bytes());
    } else {
        m_devices.clear();
        m_rows.clear();
        m_sealed.Clear();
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
        std::string password = clientdb::OpenCredential(std::string(m_sealed.At(dev->second)));
        zyv::Utf8CopyToField(info.Password, password.c_str());
        clientdb::WipeCredential(password);
    }
    ShowMissing(m_missing[dev->second], true);  // the names were resolved as the rows were read
    return TRUE;
}

std::vector<tagDeviceInfo> CDeviceInfoTable::TakeResolved(SealedPasswords* sealedPasswords) {
    std::vector<tagDeviceInfo> rows = std::move(m_rows);
    for (unsigned char missing : m_missing) ShowMissing(missing, false);
    m_missing.clear();
    if (sealedPasswords) *sealedPasswords = std::move(m_sealed);
    m_sealed.Clear();
    m_rows.clear();
    m_devices.clear();
    return rows;
}

void CDeviceInfoTable::GiveBack(std::vector<tagDeviceInfo>&& rows) {
    std::vector<tagDeviceInfo> given = std::move(rows);
    rows.clear();
    given.clear();  // the blocks go; every load writes each block whole again
    KeptRows& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.lock);
    if (given.capacity() > kept.rows.capacity()) kept.rows.swap(given);
}

size_t CDeviceInfoTable::KeptCapacity() {
    KeptRows& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.lock);
    return kept.rows.capacity();
}

unsigned char CDeviceInfoTable::ResolveNames(tagDeviceInfo& info) const {
    unsigned char missing = 0;
    auto model = m_models.find(info.ModelID);
    if (model != m_models.end()) {
        PutText(info.ModelName, model->second.name);
        info.NumberOfChannels = model->second.channels;
    } else {
        missing |= kModelMissing;
    }
    auto fw = m_firmware.find(info.FirmwareID);
    if (fw != m_firmware.end()) PutText(info.FirmwareName, fw->second);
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

/*
 * Reads alarm rules, and the device, camera, mail and event records they refer to, from the client
 * database into plain structs with fixed-size fields. The child rows of a rule go through one
 * template that takes a filter and a sort key, while single records go through ReadFirstRow with a
 * callback that copies the fields. Database booleans become 1 or 0, and text enters its field
 * through Utf8CopyToField. A missing row is reported as false or -1, and only the device and
 * camera look-ups also show a message box.
 */
#include <alarmconsole/AlarmRuleRows.h>

#include <clientdb/recordsets.h>
#include <shell/Helpers.h>
#include <win/utf8text.h>

#include "DbUse.h"
#include "DeviceInfoTable.h"
#include "FirstRow.h"

#include <cstring>

namespace {

using shell::UseRecordset;

#undef ZYV_ROWFIELD_Long
#undef ZYV_ROWFIELD_Int
#undef ZYV_ROWFIELD_Bool
#undef ZYV_ROWFIELD_Text
// One copy rule for each kind of column. The field list of a table expands into these, so a struct
// field and its recordset member must share a name: a listed X is read from m_X.
#define ZYV_ROWFIELD_Long(name) r.name = rs.m_##name;
// Narrowed to short, so the column must stay within -32768 to 32767.
#define ZYV_ROWFIELD_Int(name) r.name = static_cast<short>(rs.m_##name);
#define ZYV_ROWFIELD_Bool(name) r.name = rs.m_##name ? 1 : 0;
#define ZYV_ROWFIELD_Text(name) zyv::Utf8CopyToField(r.name, rs.m_##name);
// Makes one CopyRow overload for a table, and LoadRows picks it by the recordset type. The row is
// cleared first so that unlisted fields and padding hold zero instead of stack content.
#define ZYV_COPY_ROW(table)                                  \
    void CopyRow(const CRS##table& rs, tag##table##Row& r) { \
        std::memset(&r, 0, sizeof r);                        \
        ZYV_ACTION_ROW_FIELDS_##table                        \
    }
// A new table needs a CRS class, a tag...Row struct and a ZYV_ACTION_ROW_FIELDS_ list of the same
// name before it can be added here.
ZYV_COPY_ROW(SubAlarmAction)
ZYV_COPY_ROW(SubAlarmAppAction)
ZYV_COPY_ROW(SubAlarmFtpAction)
ZYV_COPY_ROW(SubAlarmEMailAction)
ZYV_COPY_ROW(SubAlarmPhoneAction)
ZYV_COPY_ROW(SubWorkingHours)

CString Filter(const char* column, int id) {
    // The column goes into the text unchanged and is meant to be a literal: Filter("AlarmID", 7)
    // gives "[AlarmID] = 7".
    CString f;
    f.Format("[%s] = %d", column, id);
    return f;
}

// Every row of the filter in the order of the key column (the order the rows
// were written in, on every engine), each put at the front of the list.
template <class RS, class List>
bool LoadRows(const CString& filter, const char* key, List& list) {
    // Without a database the list stays as it was.
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    bool any = false;
    // The list is not cleared, so a caller that wants only these rows must pass an empty one.
    UseRecordset<RS>(db, filter, key, [&](RS& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            typename List::value_type row;
            CopyRow(rs, row);
            // Reading in ascending order and inserting at the front turns the order round: keys 1,
            // 2, 3 end up as 3, 2, 1, ahead of whatever the list already held.
            list.push_front(row);
            any = true;
        }
    });
    // False covers both no database and no matching row; the caller can't tell them apart.
    return any;
}

}  // namespace

// The gaps matter: 32 to 51 and 54 are not channel events. The set is wider than the one
// RequestDeviceAndCamera uses to choose a camera, which lacks 25 to 28, 52, 53, 55, 56 and 58.
bool IsChannelEventItem(int n) { return (n >= 17 && n <= 31) || n == 52 || n == 53 || (n >= 55 && n <= 60); }

// As with the four loaders below, false is also the normal answer for a rule that has no action of
// this kind.
bool LoadSubAlarmActions(int nAlarmID, SubAlarmActionList& list) {
    return LoadRows<CRSSubAlarmAction>(Filter("AlarmID", nAlarmID), "[SubAlarmActionID]", list);
}
bool LoadSubAlarmAppActions(int nAlarmID, SubAlarmAppActionList& list) {
    return LoadRows<CRSSubAlarmAppAction>(Filter("AlarmID", nAlarmID), "[SubAlarmAppActionID]", list);
}
bool LoadSubAlarmFtpActions(int nAlarmID, SubAlarmFtpActionList& list) {
    return LoadRows<CRSSubAlarmFtpAction>(Filter("AlarmID", nAlarmID), "[SubAlarmFtpActionID]", list);
}
bool LoadSubAlarmEMailActions(int nAlarmID, SubAlarmEMailActionList& list) {
    return LoadRows<CRSSubAlarmEMailAction>(Filter("AlarmID", nAlarmID), "[SubAlarmEMailActionID]", list);
}
bool LoadSubAlarmPhoneActions(int nAlarmID, SubAlarmPhoneActionList& list) {
    return LoadRows<CRSSubAlarmPhoneAction>(Filter("AlarmID", nAlarmID), "[SubAlarmPhoneActionID]", list);
}
// The result of LoadRows is dropped, so an empty list stands for no ranges as well as for no
// database.
void LoadTimeRanges(int nWorkingHoursID, TimeRangeList& list) {
    LoadRows<CRSSubWorkingHours>(Filter("WorkingHoursID", nWorkingHoursID), "[SubWorkingHoursID]", list);
}

// Fills the whole struct from the current row of an open recordset; it neither opens nor moves it.
void CopyEMailRow(const CRSEMail& rs, tagEMailInfo& info) {
    std::memset(&info, 0, sizeof info);
    info.EMailID = rs.m_EMailID;
    info.UserID = rs.m_UserID;
    zyv::Utf8CopyToField(info.Name, rs.m_Name);
    zyv::Utf8CopyToField(info.Description, rs.m_Description);
    info.Default = rs.m_Default ? 1 : 0;
    zyv::Utf8CopyToField(info.FromAddress, rs.m_FromAddress);
    zyv::Utf8CopyToField(info.ToAddress, rs.m_ToAddress);
}

// Works like CopyEMailRow. A struct field that is not assigned below stays zero from the memset.
void CopyFtpRow(const CRSFtp& rs, tagFtpInfo& f) {
    std::memset(&f, 0, sizeof f);
    f.FtpID = rs.m_FtpID;
    f.UserID = rs.m_UserID;
    zyv::Utf8CopyToField(f.Name, rs.m_Name);
    zyv::Utf8CopyToField(f.Description, rs.m_Description);
    f.Default = rs.m_Default ? 1 : 0;
    zyv::Utf8CopyToField(f.NetworkAddress, rs.m_NetworkAddress);
    zyv::Utf8CopyToField(f.UserName, rs.m_UserName);
    f.Anonymous = rs.m_Anonymous ? 1 : 0;
    f.PortNumber = rs.m_PortNumber;
    zyv::Utf8CopyToField(f.UploadPath, rs.m_UploadPath);
    zyv::Utf8CopyToField(f.DownloadPath, rs.m_DownloadPath);
    f.PassiveMode = rs.m_PassiveMode ? 1 : 0;
    f.TemporaryFile = rs.m_TemporaryFile ? 1 : 0;
    f.Timeout = static_cast<short>(rs.m_Timeout);
}

// The ID, the user and the name must all match, so a record renamed since the caller stored its
// name is not found. The info is then left all zero.
bool LoadEMailByName(int nUserID, int nEMailID, const char* pszName, tagEMailInfo& info) {
    std::memset(&info, 0, sizeof info);
    CString filter;
    // The name sits inside a quoted SQL literal, where a bare quote, as in "Bob's", would end the
    // text early. A null name is searched as an empty one.
    filter.Format("[EMailID] = %d AND [UserID] = %d AND [Name] = '%s'", nEMailID, nUserID,
                  EscapeSqlQuotes(pszName ? pszName : "").GetString());
    return alarmconsole::ReadFirstRow<CRSEMail>(filter, [&](CRSEMail& rs) { CopyEMailRow(rs, info); });
}

// Reads the device first, then the model and firmware rows that its keys point to. Only a missing
// device makes it fail.
bool FindDeviceInfoById(int nDeviceID, tagSmallCameraInfo& context) {
    std::memset(&context, 0, sizeof context);
    // Checked on its own so that a missing database returns quietly, without the message box for
    // an unknown device.
    if (!shell::SetupDb()) return false;
    tagDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    // Kept outside the callback because the firmware query runs after the device recordset is
    // done.
    int firmwareID = 0;
    if (!alarmconsole::ReadFirstRow<CRSDevice>(Filter("DeviceID", nDeviceID), [&](CRSDevice& rs) {
            shell::CopyDeviceRow(rs, info);
            firmwareID = rs.m_FirmwareID;
        })) {
        shell::ShowStringBox(296);
        return false;
    }
    // Needs the ModelID just copied from the device row, so it can't move above that read. The
    // result is ignored: without a model row, the fields set here keep what they had.
    alarmconsole::ReadFirstRow<CRSModel>(Filter("ModelID", info.ModelID), [&](CRSModel& rs) {
        zyv::Utf8CopyToField(info.ModelName, rs.m_ModelName);
        info.NumberOfChannels = static_cast<short>(rs.m_NumberOfChannels);
    });
    alarmconsole::ReadFirstRow<CRSFirmware>(Filter("FirmwareID", firmwareID), [&](CRSFirmware& rs) {
        zyv::Utf8CopyToField(info.FirmwareName, rs.m_FirmwareName);
    });
    // A byte copy, so the DeviceInfo member must be at least as large as tagDeviceInfo and share
    // its layout.
    std::memcpy(context.DeviceInfo, &info, sizeof info);
    return true;
}

// Sets just the camera fields and doesn't clear the context, so it can add to one filled by
// FindDeviceInfoById. The reverse order would lose the camera, as that function zeroes the whole
// context.
bool LoadCameraByNumber(int nDeviceID, int nCameraNumber, tagSmallCameraInfo& context) {
    if (!shell::SetupDb()) return false;
    CString filter;
    filter.Format("[DeviceID] = %d AND [CameraNumber] = %d", nDeviceID, nCameraNumber);
    bool found = alarmconsole::ReadFirstRow<CRSCamera>(filter, [&](CRSCamera& rs) {
        context.CameraID = rs.m_CameraID;
        zyv::Utf8CopyToField(context.CameraName, rs.m_Name);
    });
    if (!found) shell::ShowStringBox(301);
    return found;
}

// Works from a device that is already loaded and makes no query of its own. Fields not set below
// are zero, except Reserved2, which must be -1.
void FillInstantViewerRequest(int nDeviceID, const tagDeviceInfo& device, int nCameraNumber,
                              tagPlugInDeviceInfo& request) {
    std::memset(&request, 0, sizeof request);
    request.DeviceID = nDeviceID;
    zyv::Utf8CopyToField(request.DeviceName, device.Name);
    request.ModelID = device.ModelID;
    request.Reserved2 = -1;
    zyv::Utf8CopyToField(request.Address, device.Connection);
    request.Port = device.Port;
    request.Port2 = device.Port2;
    zyv::Utf8CopyToField(request.UserName, device.UserName);
    zyv::Utf8CopyToField(request.Password, device.Password);
    request.CameraNumber = nCameraNumber;
}

// Returns -1 when the device has no row or can't be read.
int LoadDeviceModelId(int nDeviceID) {
    int model = -1;
    alarmconsole::ReadFirstRow<CRSDevice>(Filter("DeviceID", nDeviceID), [&](CRSDevice& rs) { model = rs.m_ModelID; });
    return model;
}

// Unlike LoadRows, it empties the list first, keeps the order of reading and returns true even for
// an empty table. False means no database, and the list is then empty too.
bool LoadAllEventItems(EventItemList& list) {
    list.clear();
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    // The empty filter takes the whole table, and the null key asks for no sort order.
    UseRecordset<CRSEventItem>(db, CString(), nullptr, [&](CRSEventItem& rs) {
        for (; !rs.IsEOF(); rs.MoveNext()) {
            tagEventItemRecord r{};
            r.EventItemID = rs.m_EventItemID;
            zyv::Utf8CopyToField(r.Name, rs.m_Name);
            zyv::Utf8CopyToField(r.Description, rs.m_Description);
            r.Mode = rs.m_Mode;
            list.push_back(r);
        }
    });
    return true;
}

// Returns -1 for an unknown name. If several items share it, the first row read decides.
int FindEventItemIdByName(const char* pszName) {
    CString filter;
    filter.Format("[Name] = '%s'", EscapeSqlQuotes(pszName ? pszName : "").GetString());
    int id = -1;
    alarmconsole::ReadFirstRow<CRSEventItem>(filter, [&](CRSEventItem& rs) { id = rs.m_EventItemID; });
    return id;
}

// The message is found by user and event item together. With no such row, r stays zeroed and the
// result is false.
bool LoadDefaultMailMessage(int nUserID, int nEventItemID, tagEMailMessageRecord& r) {
    std::memset(&r, 0, sizeof r);
    CString filter;
    filter.Format("[UserID] = %d AND [EventItemID] = %d", nUserID, nEventItemID);
    return alarmconsole::ReadFirstRow<CRSEMailMessage>(filter, [&](CRSEMailMessage& rs) {
        r.EMailMessageID = rs.m_EMailMessageID;
        r.UserID = rs.m_UserID;
        r.EventItemID = rs.m_EventItemID;
        zyv::Utf8CopyToField(r.Subject, rs.m_Subject);
        zyv::Utf8CopyToField(r.Message, rs.m_Message);
        zyv::Utf8CopyToField(r.DefaultMessage, rs.m_DefaultMessage);
    });
}

// The name is a key only together with the user, so two users can each have a message under the
// same name.
bool LoadUserDefineMailMessage(int nUserID, const char* pszName, tagEMailUserDefineMessageRecord& r) {
    std::memset(&r, 0, sizeof r);
    CString filter;
    filter.Format("[UserID] = %d AND [UserDefineName] = '%s'", nUserID,
                  EscapeSqlQuotes(pszName ? pszName : "").GetString());
    return alarmconsole::ReadFirstRow<CRSEMailUserDefineMessage>(filter, [&](CRSEMailUserDefineMessage& rs) {
        r.EMailUserDefineMessageID = rs.m_EMailUserDefineMessageID;
        r.UserID = rs.m_UserID;
        zyv::Utf8CopyToField(r.UserDefineName, rs.m_UserDefineName);
        zyv::Utf8CopyToField(r.Subject, rs.m_Subject);
        zyv::Utf8CopyToField(r.Message, rs.m_Message);
        zyv::Utf8CopyToField(r.DefaultMessage, rs.m_DefaultMessage);
    });
}

// Builds ten names from one resource text: a text of "Message" would give "Message 1" to "Message
// 10". They are numbered from 1, so name i is at index i - 1.
void MakeUserDefineNames(UserDefineNameList& names) {
    names.clear();
    CString base;
    base.LoadString(533);
    for (int i = 1; i <= 10; ++i) {
        CString name;
        name.Format("%s %d", base.GetString(), i);
        names.emplace_back(name.GetString());
    }
}

// Adds the separator to copies and keeps the names themselves unchanged. The two arguments must be
// different lists, because clearing the target would otherwise empty the source.
void FillUserDefineMessageNames(const UserDefineNameList& names, UserDefineNameList& list) {
    list.clear();
    for (const std::string& n : names) list.push_back(n + " - ");
}

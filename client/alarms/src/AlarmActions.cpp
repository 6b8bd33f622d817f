// The alarm pane's actions: the alarm's rule and action rows, the schedule
// test, the notification targets, and the run through the action plug-in
// manager (one snapshot for the pop-up video, the e-mails and the FTP
// uploads, which follow from its result), and the telephone jobs.
#include <alarmconsole/DialogAlarmManager.h>
#include <alarms/DialogDockWindow2.h>
#include <alarms/EventRequests.h>

#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <journal/JournalQuery.h>
#include <journal/SenderTargets.h>
#include <shell/ProgramRecords.h>
#include <panes/TenMinuteSlot.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <win/utf8text.h>
#include <zyvcommon/Console.h>
#include <zyvcommon/Lock.h>

#include "DbUse.h"
#include "FirstRow.h"

#include <cstring>
#include <ctime>
#include <filesystem>

using shell::UseRecordset;

namespace {

// The one lock the instant viewer action is run under, held for one call.
CLock& ViewerLock() {
    // Built on the first call and shared from then on, so each ViewerGuard locks the same object.
    static CLock lock;
    return lock;
}
// Locks for the life of the object, so the lock is released on leaving the scope by any path, an
// exception included.
struct ViewerGuard {
    ViewerGuard() { ViewerLock().Lock(); }
    ~ViewerGuard() { ViewerLock().Unlock(); }
};

// Turns a null pointer into an empty string, so the callers below can pass an optional name
// straight on.
CString Text(const char* s) { return CString(s ? s : ""); }

// Splits a time into the PC's local date and clock fields. tm counts years from 1900 and months
// from 0, so tm_year 124 and tm_mon 0 become 2024 and 1. If the conversion fails, the
// default-constructed value is returned.
ACTION_DATETIME LocalDateTime(int64_t t) {
    ACTION_DATETIME d;
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return d;
    d.year = static_cast<uint16_t>(tm.tm_year + 1900);
    d.month = static_cast<uint8_t>(tm.tm_mon + 1);
    d.day = static_cast<uint8_t>(tm.tm_mday);
    d.hour = static_cast<uint8_t>(tm.tm_hour);
    d.minute = static_cast<uint8_t>(tm.tm_min);
    d.second = static_cast<uint8_t>(tm.tm_sec);
    return d;
}


// Walks a newest-first list in the order its rows were read.
template <class List, class Fn>
void InReadOrder(const List& list, Fn&& fn) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) fn(*it);
}

}  // namespace

// A range counts only if it starts and ends on the asked weekday, so it lies within one day. The
// start minute belongs to it and the end minute does not: 08:30 to 17:00 is 510 to 1020, which
// admits 16:59 (1019) but not 17:00. An end of 24:00 gives 1440 and admits the day's last minute.
bool RangeAdmits(const TimeRange& r, int weekday, int hour, int minute) {
    if (r.FormDayOfWeek != weekday || r.ToDayOfWeek != weekday) return false;
    int t = hour * 60 + minute;
    return r.FromHour * 60 + r.FromMinute <= t && t < r.ToHour * 60 + r.ToMinute;
}

// ---- configuration -----------------------------------------------------------------

bool CDialogDockWindow2::LoadAlarmActions() {
    // Everything is emptied before the first lookup, so an alarm without a rule returns false with
    // no rows left over from the alarm before it.
    m_listActions.clear();
    m_listAppActions.clear();
    m_listFtpActions.clear();
    m_listEMailActions.clear();
    m_listPhoneActions.clear();
    std::memset(&m_AlarmConfig, 0, sizeof m_AlarmConfig);
    const tagAlarmInfo& a = m_Current;
    if (!LoadAlarmRow(a.UserID, a.DeviceID, a.EventItemID, a.EventChannelNumber)) return false;
    bool any = LoadSubAlarmActions(m_AlarmConfig.AlarmID, m_listActions);
    // The load stands left of the || on purpose: the other way round, a first list with rows would
    // short-circuit the later loads and leave their lists empty.
    any = LoadSubAlarmAppActions(m_AlarmConfig.AlarmID, m_listAppActions) || any;
    any = LoadSubAlarmFtpActions(m_AlarmConfig.AlarmID, m_listFtpActions) || any;
    any = LoadSubAlarmEMailActions(m_AlarmConfig.AlarmID, m_listEMailActions) || any;
    any = LoadSubAlarmPhoneActions(m_AlarmConfig.AlarmID, m_listPhoneActions) || any;
    return any;
}

bool CDialogDockWindow2::LoadAlarmRow(int nUserID, int nDeviceID, int nEventItemID, int nChannel) {
    // Read into a local first, so a failed lookup leaves m_AlarmConfig as the caller prepared it;
    // LoadAlarmActions zeroes it beforehand.
    tagAlarmRuleInfo rule{};
    if (!LoadAlarmRuleRow(nUserID, nDeviceID, nEventItemID, nChannel, rule)) return false;
    m_AlarmConfig.AlarmID = rule.AlarmID;
    m_AlarmConfig.Mode = rule.Mode;
    m_AlarmConfig.Use = rule.Use;
    m_AlarmConfig.WorkingHoursID = rule.WorkingHoursID;
    m_AlarmConfig.Priority = rule.Priority;
    m_AlarmConfig.AcknowledgmentMode = rule.AcknowledgmentMode;
    m_AlarmConfig.AcknowledgmentTime = rule.AcknowledgmentTime;
    return true;
}

bool CDialogDockWindow2::HasWorkingHours(int nWorkingHoursID, int nUserID) {
    CString f;
    f.Format("[WorkingHoursID] = %d AND [UserID] = %d", nWorkingHoursID, nUserID);
    bool found = false;
    // A false result leaves here without the message below, so a query that did not run is not
    // reported as a missing schedule.
    if (!UseRecordset<CRSWorkingHours>(shell::SetupDb(), f, nullptr, [&](CRSWorkingHours& rs) { found = !rs.IsEOF(); }))
        return false;
    // A schedule the user no longer has is reported once, not for every action of every alarm.
    if (!found && m_setMissingSchedules.insert(nWorkingHoursID).second) shell::ShowStringBox(353);
    return found;
}

// Adds the zone and daylight minutes to the time and then splits it with gmtime_r, so the PC's own
// zone plays no part. For nTime 86400, nZone 60 and nDST 0 the sum is 90000, Friday 01:00. tm_wday
// counts Sunday as 0 while the ranges count it as 1, so Friday is looked up as day 6. One
// admitting range is enough; an empty list admits nothing.
bool ScheduleAdmitsTime(const TimeRangeList& ranges, int nTime, int nZone, int nDST) {
    std::time_t local = static_cast<std::time_t>(nTime) + static_cast<std::time_t>(nZone + nDST) * 60;
    if (local <= 0) return false;
    std::tm tm{};
    gmtime_r(&local, &tm);
    for (const TimeRange& r : ranges)
        if (RangeAdmits(r, tm.tm_wday + 1, tm.tm_hour, tm.tm_min)) return true;
    return false;
}

bool CDialogDockWindow2::IsInWorkingHours(int nUserID, int nWorkingHoursID, int nTime, int nZone, int nDST) {
    const std::time_t local = static_cast<std::time_t>(nTime) + static_cast<std::time_t>(nZone + nDST) * 60;
    // The same test as in ScheduleAdmitsTime, made early so that an unusable time costs no query
    // and brings up no message.
    if (local <= 0) return false;
    if (!HasWorkingHours(nWorkingHoursID, nUserID)) return false;
    // Emptied first, so ranges of a schedule checked earlier cannot admit a time for this one.
    m_listTimeRanges.clear();
    LoadTimeRanges(nWorkingHoursID, m_listTimeRanges);
    return ScheduleAdmitsTime(m_listTimeRanges, nTime, nZone, nDST);
}

namespace {

template <class Fn>
bool FirstFtpRow(const CString& filter, Fn&& fn) {
    return alarmconsole::ReadFirstRow<CRSFtp>(filter, [&](CRSFtp& rs) { fn(rs); });
}

void CopyFtp(const CRSFtp& rs, tagFtpInfo& f, CString& password) {
    // Has to run before the clearing below, so that Password ends up empty whatever the copy put
    // there.
    CopyFtpRow(rs, f);
    // The password stays as stored; it is opened only into the action record.
    std::memset(f.Password, 0, sizeof f.Password);
    password = rs.m_Password;
}

void CopyPhone(const CRSPhone& rs, tagPhoneInfo& p) {
    p.PhoneID = rs.m_PhoneID;
    p.UserID = rs.m_UserID;
    zyv::Utf8CopyToField(p.Name, rs.m_Name);
    zyv::Utf8CopyToField(p.Description, rs.m_Description);
    // A BOOL may hold any nonzero value for true; the field gets exactly 1 or 0.
    p.Default = rs.m_Default ? 1 : 0;
    zyv::Utf8CopyToField(p.Tel1, rs.m_Tel1);
    zyv::Utf8CopyToField(p.Tel2, rs.m_Tel2);
    zyv::Utf8CopyToField(p.Tel3, rs.m_Tel3);
}

}  // namespace

bool CDialogDockWindow2::LoadDefaultFtp(int nUserID) {
    // Cleared before the query, so without a default row Name stays empty. RunAlarmActions ignores
    // the return value and tests Name[0] instead, which makes this clearing part of the contract;
    // the other FTP, e-mail and phone loaders here keep to it too.
    std::memset(&m_FtpInfo, 0, sizeof m_FtpInfo);
    m_strFtpPassword.Empty();
    CString f;
    f.Format("[UserID] = %d AND [Default] = TRUE", nUserID);
    return alarmconsole::ReadFirstRow<CRSFtp>(f, [&](CRSFtp& rs) { CopyFtp(rs, m_FtpInfo, m_strFtpPassword); });
}

bool CDialogDockWindow2::LoadFtpByName(int nUserID, int nFtpID, const char* pszName) {
    std::memset(&m_FtpInfo, 0, sizeof m_FtpInfo);
    m_strFtpPassword.Empty();
    CString f;
    // Id, user and name must all match, so a row renamed since the action was set up is no longer
    // found. The quotes are escaped because the name is placed inside a quoted SQL literal.
    f.Format("[FtpID] = %d AND [UserID] = %d AND [Name] = '%s'", nFtpID, nUserID,
             EscapeSqlQuotes(Text(pszName)).GetString());
    return alarmconsole::ReadFirstRow<CRSFtp>(f, [&](CRSFtp& rs) { CopyFtp(rs, m_FtpInfo, m_strFtpPassword); });
}

bool CDialogDockWindow2::LoadDefaultEMail(int nUserID) {
    // Zeroed for the same reason as the FTP record: an empty Name afterwards tells the caller that
    // there is no account to use.
    std::memset(&m_EMailInfo, 0, sizeof m_EMailInfo);
    CString f;
    f.Format("[UserID] = %d AND [Default] = TRUE", nUserID);
    return alarmconsole::ReadFirstRow<CRSEMail>(f, [&](CRSEMail& rs) { CopyEMailRow(rs, m_EMailInfo); });
}

bool CDialogDockWindow2::LoadDefaultPhone(int nUserID) {
    std::memset(&m_PhoneInfo, 0, sizeof m_PhoneInfo);
    CString f;
    f.Format("[UserID] = %d AND [Default] = TRUE", nUserID);
    return alarmconsole::ReadFirstRow<CRSPhone>(f, [&](CRSPhone& rs) { CopyPhone(rs, m_PhoneInfo); });
}

bool CDialogDockWindow2::LoadPhoneByName(int nUserID, int nPhoneID, const char* pszName) {
    // Cleared up front; the phone part of RunAlarmActions posts no job while Name is empty.
    std::memset(&m_PhoneInfo, 0, sizeof m_PhoneInfo);
    CString f;
    f.Format("[PhoneID] = %d AND [UserID] = %d AND [Name] = '%s'", nPhoneID, nUserID,
             EscapeSqlQuotes(Text(pszName)).GetString());
    return alarmconsole::ReadFirstRow<CRSPhone>(f, [&](CRSPhone& rs) { CopyPhone(rs, m_PhoneInfo); });
}

namespace {
// The subject and text of the first message row of the filter.
template <class RS>
bool ReadMessage(const CString& filter, CString& subject, CString& message) {
    // Both texts are emptied first, so a message that is not found cannot leave the text of the
    // last one behind.
    subject.Empty();
    message.Empty();
    return alarmconsole::ReadFirstRow<RS>(filter, [&](RS& rs) {
        subject = rs.m_Subject;
        message = rs.m_Message;
    });
}
}  // namespace

bool CDialogDockWindow2::LoadEMailMessage(int nUserID, int nEventItemID) {
    CString f;
    f.Format("[UserID] = %d AND [EventItemID] = %d", nUserID, nEventItemID);
    // Shares its two result members with LoadUserDefineMessage, so a caller has to copy the texts
    // before the next load of either kind.
    return ReadMessage<CRSEMailMessage>(f, m_strMailSubject, m_strMailMessage);
}

bool CDialogDockWindow2::LoadUserDefineMessage(int nUserID, int nMessageID) {
    CString f;
    f.Format("[EMailUserDefineMessageID] = %d AND [UserID] = %d", nMessageID, nUserID);
    // Asks for the user as well as the message id, so an id that belongs to another user finds
    // nothing and the caller falls back to the row's own text.
    return ReadMessage<CRSEMailUserDefineMessage>(f, m_strMailSubject, m_strMailMessage);
}

bool CDialogDockWindow2::LoadDevicePhoneInfo(int nUserID) {
    // Leaves a zeroed line record when the user has no row; RunAlarmActions then fills it from the
    // global phone settings.
    std::memset(&m_PhoneLine, 0, sizeof m_PhoneLine);
    CString f;
    f.Format("[UserID] = %d", nUserID);
    return alarmconsole::ReadFirstRow<CRSDevicePhoneInfo>(f, [&](CRSDevicePhoneInfo& rs) {
        zyv::Utf8CopyToField(m_PhoneLine.AreaCode, rs.m_AreaCode);
        zyv::Utf8CopyToField(m_PhoneLine.OutsideLine, rs.m_OutsideLine);
        m_PhoneLine.AvailableLineCount = rs.m_AvailableLineCount;
    });
}

bool CDialogDockWindow2::LoadInstantPlayerOpt() {
    CString f;
    f.Format("[UserID] = %d", _UserInfo.UserID);
    // Unlike the loaders above, this one resets nothing: with no row the two members keep their
    // old values, and the caller has to set its defaults.
    return alarmconsole::ReadFirstRow<CRSInstantPlayerOpt>(f, [&](CRSInstantPlayerOpt& rs) {
        m_nPreSeconds = rs.m_PreSeconds;
        m_nPostSeconds = rs.m_PostSeconds;
    });
}

// Builds the paths without creating anything; CreateStillFolders does that. On 5 March 2024 at 14
// hours, slot 3 and alarm 7 give PopupVideo/20240305-14/03/PopupVideo7.JPG below the install path.
// No separator is put after the install path, so it must already end in one.
void CDialogDockWindow2::BuildPopupStillPaths(CString& root, CString& hour, CString& slot, CString& still) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    CString hourName, slotName;
    hourName.Format("%d%02d%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour);
    // Uses the same time value as the hour name, so hour and slot agree even when the clock passes
    // a boundary in between.
    slotName.Format("%02d", GetTenMinuteSlot(now));
    root.Format("%sPopupVideo/", m_strInstallPath.GetString());
    hour.Format("%s%s/", root.GetString(), hourName.GetString());
    slot.Format("%s%s/", hour.GetString(), slotName.GetString());
    still.Format("%sPopupVideo%d.JPG", slot.GetString(), m_Current.AlarmEventID);
}

// Joins device and channel as in "Lobby.Door" for the items that belong to a channel and gives the
// device name alone for the others. For a channel item the result is empty if either part is
// missing, and an empty result makes RunAlarmActions skip the e-mail.
CString CDialogDockWindow2::FormatAlarmSource(int nEventItemID, int nDeviceID, int nChannel) {
    const tagDeviceCameraInfo* d = FindCachedDevice(nDeviceID);
    CString device = d ? CString(d->Name) : CString();
    CString second;
    UINT id = 0;
    bool channelItem = true;
    if ((nEventItemID >= 17 && nEventItemID <= 24) || nEventItemID == 31 || nEventItemID == 52 || nEventItemID == 53 ||
        (nEventItemID >= 55 && nEventItemID <= 60)) {
        // Channels count from 1 and the array from 0, so channel 1 reads CameraName[0]. The checks
        // against the device's channel count and 64 keep the index in 0 to 63; outside them the
        // name stays empty.
        if (d && nChannel >= 1 && nChannel <= d->NumberOfChannels && nChannel <= 64)
            second = d->CameraName[nChannel - 1];
    } else if (nEventItemID == 25 || nEventItemID == 26) id = 506;
    else if (nEventItemID == 27 || nEventItemID == 28) id = 552;
    else if (nEventItemID == 29 || nEventItemID == 30) id = 507;
    else channelItem = false;
    if (!channelItem) return device;
    // These items have no camera name: the second part is a resource string followed by the
    // channel number.
    if (id) {
        second.LoadString(id);
        second.AppendFormat(" %d", nChannel);
    }
    CString s;
    if (!device.IsEmpty() && !second.IsEmpty()) s.Format("%s.%s", device.GetString(), second.GetString());
    return s;
}

// ---- running the actions -------------------------------------------------------------

void CDialogDockWindow2::FillDevicePart(ACTION_PARAM& p, const tagDeviceInfo& d, int nChannel) {
    // Sets only the connection part and the channel. ChannelName, ActionType and the fields
    // special to an action are left to the caller, which allows one request to be filled in
    // stages.
    p.ModelID = d.ModelID;
    p.Connection = d.Connection;
    p.Port = static_cast<uint16_t>(d.Port);
    p.Port2 = static_cast<uint16_t>(d.Port2);
    p.Port3 = static_cast<uint16_t>(d.Port3);
    p.Port4 = static_cast<uint16_t>(d.Port4);
    p.UserName = d.UserName;
    p.Password = d.Password;
    p.ChannelNumber = nChannel;
    p.DeviceName = d.Name;
}

void CDialogDockWindow2::CreateStillFolders(const CString& root, const CString& hour, const CString& slot) {
    std::error_code ec;
    // The order matters, as create_directory makes a single level and needs the parent to exist.
    // The error_code overloads do not throw, so a folder that cannot be made does not stop the
    // actions.
    for (const CString* f : {&root, &hour, &slot})
        if (!std::filesystem::exists(f->GetString(), ec)) std::filesystem::create_directory(f->GetString(), ec);
}

// Runs the loaded rows of m_Current. PTZ, viewer, sound and player rows act at once with their own
// request, while pop-up, FTP and e-mail rows only add their part to the shared request S, which
// goes out once after the three lists. The flags popup, ftp and email tell later rows what S
// already holds. Phone rows come last and need no snapshot. A row that fails a check is left out
// without stopping the rest.
void CDialogDockWindow2::RunAlarmActions() {
    ACTION_PARAM S;
    tagAlarmActionRecord P;
    std::memset(&P, 0, sizeof P);
    bool popup = false, ftp = false, email = false;
    CString root, hour, slot, still;
    BuildPopupStillPaths(root, hour, slot, still);
    // A copy, so the schedule tests and texts below keep to one alarm even if m_Current changes
    // while an action runs.
    const tagAlarmInfo a = m_Current;
    const int user = _UserInfo.UserID;
    CActionMng* mng = CSingleTone<CActionMng>::GetInstance();
    auto doAction = [&](ACTION_PARAM& p, const char* what) {
        // A missing manager is treated like a failed action: it is traced and the remaining rows
        // still run.
        int rc = mng ? mng->DoAction(p) : ACTION_ERR_NO_PLUGIN;
        if (rc != 0) CConsole::Trace("Failed Run Action-%s [ Error : 0x%08x ]\n", what, static_cast<unsigned>(rc));
    };
    auto inSchedule = [&](int workingHoursID) {
        return IsInWorkingHours(a.UserID, workingHoursID, a.PCTime, a.PCTimezone, a.PCDST);
    };
    auto loadDevice = [&](int deviceID, tagDeviceInfo& d) {
        // The device is copied out of m_DeviceContext because later lookups in the same run fill
        // that context again. After a failed lookup the caller has a zeroed record and must skip
        // its row.
        std::memset(&d, 0, sizeof d);
        if (!FindDeviceInfoById(deviceID, m_DeviceContext)) return false;
        std::memcpy(&d, m_DeviceContext.DeviceInfo, sizeof d);
        return true;
    };
    // Asked once, so one answer decides the pop-up rows, the folders and the snapshot itself.
    const bool diskOk = IsDiskUsageBelowLimit();

    InReadOrder(m_listActions, [&](const tagSubAlarmActionRow& row) {
        // A return in these lambdas ends the one row, not the run.
        if (!inSchedule(row.WorkingHoursID)) return;
        tagDeviceInfo device;
        switch (row.ActionItemID) {
        case 1:
            // Record and request get the same key: when the snapshot result arrives,
            // DeliverPopupVideoStill finds the record by it.
            P.ActionKey = S.ActionKey = TakePopupActionKey();
            // Only the first kAlarmBlockBytes bytes of the alarm are kept; FindAlarmByBlock uses
            // them later to find the entry again.
            std::memcpy(P.Alarm, &a, kAlarmBlockBytes);
            if (!loadDevice(row.DeviceID, device)) return;
            if (!diskOk) return;
            CreateStillFolders(root, hour, slot);
            FillDevicePart(S, device, row.ChannelNumber);
            // The name comes from the alarm's channel, while the device and channel number come
            // from the action row.
            S.ChannelName = a.EventChannelName;
            S.PopupVideo = 1;
            S.Snapshot = 1;
            S.StillPath = still;
            popup = true;
            P.Device = device;
            P.ChannelNumber = row.ChannelNumber;
            break;
        case 3:
            // Administrators pass without a check. For other groups a row with HardDrive set for
            // the device is needed, and it counts for the whole device, whatever the channel.
            if (_UserInfo.UserGroupID != kAdministratorsGroupID) {
                bool right = false;
                for (const tagHardDriveAccessInfo& r : _HardDriveAccess)
                    if (r.DeviceID == row.DeviceID && r.HardDrive) right = true;
                if (!right) return;
            }
            RunInstantPlayerAction(row.DeviceID, row.ChannelNumber);
            break;
        case 7: {
            if (!loadDevice(row.DeviceID, device)) return;
            // A request of its own, run at once, so S and the snapshot it is collecting stay
            // untouched. The row's preset travels in PtzArg2.
            ACTION_PARAM p;
            FillDevicePart(p, device, row.ChannelNumber);
            p.ChannelName = a.EventChannelName;
            p.PtzCommand = 19;
            p.PtzArg1 = 0;
            p.PtzArg2 = row.PresetID;
            p.ActionType = 6;
            doAction(p, "PTZ");
            break;
        }
        case 2: {
            // The viewer shows only cameras the group may see.
            if (_UserInfo.UserGroupID != kAdministratorsGroupID && !HasCameraAccess(row.DeviceID, row.ChannelNumber))
                return;
            if (!loadDevice(row.DeviceID, device)) return;
            ACTION_PARAM p;
            FillDevicePart(p, device, row.ChannelNumber);
            // Runs after loadDevice because it works on the same context; the device data is
            // already copied by then. The viewer shows the action's camera, so the name is that
            // camera's and not the alarm's.
            LoadCameraByNumber(row.DeviceID, row.ChannelNumber, m_DeviceContext);
            p.ChannelName = m_DeviceContext.CameraName;
            p.ActionType = 1;
            // Lives to the end of the case block and so covers the call below.
            ViewerGuard guard;
            doAction(p, "Viewer");
            break;
        }
        case 12: {
            ACTION_PARAM p;
            p.SoundPath = row.DirectoryName;
            p.DwellTime = row.DwellTime;
            // The end is an absolute time: started at 1000 with a dwell time of 30, it is 1030.
            p.SoundEnd = static_cast<int64_t>(std::time(nullptr)) + row.DwellTime;
            p.ActionType = 7;
            doAction(p, "Sound");
            break;
        }
        default: break;
        }
    });

    InReadOrder(m_listFtpActions, [&](const tagSubAlarmFtpActionRow& row) {
        // The item test comes first, so a row of another kind costs no schedule query and cannot
        // bring up the missing-schedule message.
        if (row.ActionItemID != 14 || !inSchedule(row.WorkingHoursID)) return;
        tagDeviceInfo device;
        if (!loadDevice(row.DeviceID, device)) return;
        if (row.FtpDefault) LoadDefaultFtp(user);
        else if (row.FtpName[0]) LoadFtpByName(user, row.FtpID, row.FtpName);
        else {
            // Without this the settings loaded for an earlier row would pass the name test below
            // and be used again.
            std::memset(&m_FtpInfo, 0, sizeof m_FtpInfo);
            m_strFtpPassword.Empty();
        }
        if (!m_FtpInfo.Name[0]) return;
        if (diskOk) CreateStillFolders(root, hour, slot);
        // A pop-up row has already chosen the camera and still path, and the upload then takes
        // that picture. Only without one does the FTP row name the camera to photograph.
        if (!popup) {
            FillDevicePart(S, device, row.ChannelNumber);
            S.ChannelName = a.EventChannelName;
            S.PopupVideo = 0;
            S.Snapshot = 1;
            S.StillPath = still;
        }
        ftp = true;
        S.Ftp = 1;
        S.FtpAddress = m_FtpInfo.NetworkAddress;
        S.FtpPort = static_cast<uint16_t>(m_FtpInfo.PortNumber);
        S.FtpUserName = m_FtpInfo.UserName;
        S.FtpPassword = clientdb::OpenCredential(m_strFtpPassword.GetString()).c_str();
        S.FtpUploadPath = m_FtpInfo.UploadPath;
    });

    InReadOrder(m_listEMailActions, [&](const tagSubAlarmEMailActionRow& row) {
        if (row.ActionItemID != 13 || !inSchedule(row.WorkingHoursID)) return;
        tagDeviceInfo device;
        if (!loadDevice(row.DeviceID, device)) return;
        if (row.EMailDefault) LoadDefaultEMail(user);
        else if (row.EMailName[0]) LoadEMailByName(user, row.EMailID, row.EMailName, m_EMailInfo);
        else std::memset(&m_EMailInfo, 0, sizeof m_EMailInfo);
        CString subject, message;
        // The default text is the user's message for this event item; if there is none, the event
        // name from the host becomes the subject and the text stays empty. Otherwise a
        // user-defined message is tried, and with an id below 1 or no such row the subject and
        // text stored in the action row are used.
        if (row.MailMessageDefault) {
            if (LoadEMailMessage(user, a.EventItemID)) {
                subject = m_strMailSubject;
                message = m_strMailMessage;
            } else if (CAlarmPaneHost* host = GetAlarmPaneHost()) {
                subject = host->GetEventItemName(a.EventItemID);
            }
        } else if (row.lEMailUserDefineMessageID > 0 && LoadUserDefineMessage(user, row.lEMailUserDefineMessageID)) {
            subject = m_strMailSubject;
            message = m_strMailMessage;
        } else {
            subject = row.MailSubject;
            message = row.MailMessage;
        }
        CString when = FormatDeviceLocalTime(a.DeviceTime, a.DeviceTimezone, a.DeviceDST);
        CString source = FormatAlarmSource(a.EventItemID, a.DeviceID, a.EventChannelNumber);
        // A mail goes out only with an event time, a source and an account. Leaving here keeps the
        // email flag unset, so this row alone causes no snapshot.
        if (when.IsEmpty() || source.IsEmpty() || !m_EMailInfo.Name[0]) return;
        if (diskOk) CreateStillFolders(root, hour, slot);
        // If a pop-up or FTP row has filled S, its camera and still path stay. Otherwise the mail
        // row sets them, and without MailAttach the still path is left empty.
        if (!popup && !ftp) {
            FillDevicePart(S, device, row.ChannelNumber);
            S.ChannelName = a.EventChannelName;
            S.PopupVideo = 0;
            S.Snapshot = 1;
            S.StillPath = row.MailAttach ? still : CString();
        }
        email = true;
        S.EMail = 1;
        S.ToAddress = m_EMailInfo.ToAddress;
        S.FromAddress = m_EMailInfo.FromAddress;
        S.EventTimeText = when;
        S.Subject = subject;
        S.SourceText = source;
        S.MessageText = message;
        S.SenderName = row.MailSenderName;
    });

    if (popup || ftp || email) {
        // One snapshot serves the three kinds. The mail and the upload are only flagged here and
        // start from OnAction once the snapshot has succeeded; with the disk over its limit the
        // warning takes their place.
        if (diskOk) RunSnapshotAction(P, S);
        else ShowDiskSpaceWarning();
    }

    InReadOrder(m_listPhoneActions, [&](const tagSubAlarmPhoneActionRow& row) {
        if (row.ActionItemID != 15 || !inSchedule(row.WorkingHoursID)) return;
        TakePlayerActionKey();
        tagPhoneJob job;
        std::memset(&job, 0, sizeof job);
        if (row.PhoneDefault) LoadDefaultPhone(user);
        else if (row.PhoneName[0]) LoadPhoneByName(user, row.PhoneID, row.PhoneName);
        else std::memset(&m_PhoneInfo, 0, sizeof m_PhoneInfo);
        // The user's own line settings win; without a row the global ones fill the record the
        // loader has just zeroed.
        if (!LoadDevicePhoneInfo(user)) {
            zyv::Utf8CopyToField(m_PhoneLine.AreaCode, _strPhoneAreaCode);
            zyv::Utf8CopyToField(m_PhoneLine.OutsideLine, _strPhoneOutsideLine);
            m_PhoneLine.AvailableLineCount = _nDialogicChannelCount;
        }
        job.Phone = m_PhoneInfo;
        job.Line = m_PhoneLine;
        job.PhoneMessageFileType = row.PhoneMessageFileType;
        zyv::Utf8CopyToField(job.PhoneMessageFullName, row.PhoneMessageFullName);
        zyv::Utf8CopyToField(job.PhoneMessageFileName, row.PhoneMessageFileName);
        // An empty name means that no phone entry was found, so there is nobody to call.
        if (job.Phone.Name[0]) PostPhoneJob(job);
    });
}

void CDialogDockWindow2::RunSnapshotAction(const tagAlarmActionRecord& record, ACTION_PARAM param) {
    // Only a pop-up video row makes a record: an e-mail or FTP snapshot has
    // nothing for the pop-up pane.
    if (param.PopupVideo == 1) {
        // Stored before DoAction runs, because the result handler looks the record up by its key
        // and would drop a still whose record is not there yet.
        m_dataActionsPopupVideo.push_back(record);
        if (AlarmEntry* e = FindAlarmByBlock(record.Alarm)) {
            e->info.HasPopupVideo = 1;
            // The full list and the shown list hold separate entries, so the mark has to be set in
            // both.
            if (AlarmEntry* shown = FindShownAlarmByBlock(record.Alarm)) shown->info.HasPopupVideo = 1;
        }
        TrimPopupVideoRecords();
    }
    // param is a copy, so the caller's request keeps its own type.
    param.ActionType = 3;
    CActionMng* mng = CSingleTone<CActionMng>::GetInstance();
    int rc = mng ? mng->DoAction(param) : ACTION_ERR_NO_PLUGIN;
    if (rc != 0) CConsole::Trace("Failed Run Action-Snapshot [ Error : 0x%08x ]\n", static_cast<unsigned>(rc));
}

void CDialogDockWindow2::TrimPopupVideoRecords() {
    // Acts as soon as the limit is reached and removes a single record. With a limit of 100, the
    // push that makes 100 leaves 99; as each push is followed by this call, one removal is enough.
    if (m_dataActionsPopupVideo.size() < kPopupRecords) return;
    // Copied before pop_front, which destroys the element; the alarm block is still needed to
    // clear the marks.
    const tagAlarmActionRecord oldest = m_dataActionsPopupVideo.front();
    m_dataActionsPopupVideo.pop_front();
    // The alarm stays listed: only its mark goes with its record.
    if (AlarmEntry* e = FindAlarmByBlock(oldest.Alarm)) e->info.HasPopupVideo = 0;
    if (AlarmEntry* e = FindShownAlarmByBlock(oldest.Alarm)) e->info.HasPopupVideo = 0;
    CConsole::Trace("--------------------m_dataActionsPopupVideo.size/ m_dataAlarmEvent.size  %d/ %d\n",
                    static_cast<int>(m_dataActionsPopupVideo.size()), static_cast<int>(m_dataAlarmEvent.size()));
}

int CDialogDockWindow2::FindPopupVideoRecord(int nActionKey) const {
    for (size_t i = 0; i < m_dataActionsPopupVideo.size(); ++i)
        if (m_dataActionsPopupVideo[i].ActionKey == nActionKey) return static_cast<int>(i);
    // -1 means that the record was never made or has been trimmed; the caller then drops the
    // result.
    return -1;
}

void CDialogDockWindow2::RunInstantPlayerAction(int nDeviceID, int nChannel) {
    TakePlayerActionKey();
    // The instant player's request for the action's camera, as the Instant
    // Player button builds it (the lookups show their own messages).
    const tagPaneEventFields fields{m_Current.EventItemID,     m_Current.EventItemName,
                                    m_Current.DeviceTime,      m_Current.DeviceTimezone,
                                    m_Current.DeviceDST,       nDeviceID,
                                    m_Current.DeviceName,      nChannel,
                                    m_Current.EventChannelName};
    tagInstantPlayerRequest request;
    // Nothing has been handed to the manager yet, so a failed lookup ends the action here.
    if (!BuildInstantPlayerRequest(fields, m_DeviceContext, request)) return;
    tagDeviceInfo device;
    std::memcpy(&device, m_DeviceContext.DeviceInfo, sizeof device);
    // The request was built with the alarm's device name, but the action may point to another
    // device. The field is cleared first so that no tail of a longer name remains.
    std::memset(request.DeviceName, 0, sizeof request.DeviceName);
    zyv::Utf8CopyToField(request.DeviceName, device.Name);
    ACTION_PARAM p;
    FillDevicePart(p, device, nChannel);
    p.ChannelName = m_Current.EventChannelName;
    p.ActionType = 2;
    if (!LoadInstantPlayerOpt()) {
        // Used when the user has no stored options: three minutes before the event and one minute
        // after it.
        m_nPreSeconds = 180;
        m_nPostSeconds = 60;
    }
    int64_t t = m_Current.DeviceTime;
    // For an event at 10000 and the defaults above, playback runs from 9820 to 10060, each
    // converted to local time.
    p.PlayStart = LocalDateTime(t - m_nPreSeconds);
    p.PlayEnd = LocalDateTime(t + m_nPostSeconds);
    p.EventTime = LocalDateTime(t);
    CActionMng* mng = CSingleTone<CActionMng>::GetInstance();
    // Points to a local variable, so it must be reset before this method returns.
    // SendActionPlayerRequest can therefore answer only while DoAction is running.
    m_pActionPlayerRequest = &request;  // for the manager's call inside DoAction
    int rc = mng ? mng->DoAction(p) : ACTION_ERR_NO_PLUGIN;
    m_pActionPlayerRequest = nullptr;
    if (rc != 0) CConsole::Trace("Failed Run Action-Player [ Error : 0x%08x ]\n", static_cast<unsigned>(rc));
}

int CDialogDockWindow2::SendActionPlayerRequest(const ACTION_PARAM& p) {
    const tagInstantPlayerRequest* r = m_pActionPlayerRequest;
    // Fails when no player action is in progress, or when the request is of another type or for
    // another camera than the one prepared in RunInstantPlayerAction.
    if (!r || p.ActionType != 2 || p.ChannelNumber != r->CameraNumber) return ACTION_RESULT_FAILED;
    CAlarmPaneHost* host = GetAlarmPaneHost();
    return host && host->SendInstantPlayerRequest(*r) ? 0 : ACTION_RESULT_FAILED;
}

void CDialogDockWindow2::PostPhoneJob(const tagPhoneJob& job) {
    CAlarmPaneHost* host = GetAlarmPaneHost();
    if (!host) return;
    int index = host->NextPhoneThreadIndex();
    // With no free index or no thread id the job is dropped without a message.
    if (index < 0) return;
    DWORD thread = host->GetPhoneThreadId(index);
    if (!thread) return;
    // The thread reads the job after this method has returned, so it gets a heap copy. Once
    // posted, the copy belongs to the receiver, which must delete it; if posting fails it is
    // deleted here.
    auto* copy = new tagPhoneJob(job);
    if (!PostThreadMessage(thread, WM_PHONEJOB, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
}

// Takes the manager's results and carries a finished snapshot on. Only type 3 has a sequel: the
// still goes to the pop-up pane, then the mail and the upload start as types 4 and 5. A result of
// those types ends at the type check, so the chain cannot start itself again.
void CDialogDockWindow2::OnAction(int result, ACTION_PARAM& param, void* info) {
    CConsole::Trace("[ CDialogDockWindow2::OnAction  %d] %s\n", param.ActionType, result == 0 ? "SUCCEEDED" : "FAILED");
    if (param.ActionType != 3) return;
    // Cast only after the type check, since the info is read as a snapshot result; it may be null
    // and is tested before each use.
    const auto* r = static_cast<const ACTION_RESULT_INFO*>(info);
    if (result != 0) {
        if (r && r->status == 2)
            if (CAlarmPaneHost* host = GetAlarmPaneHost()) host->ShowTrayNotification("Drive Full");
        // A failed snapshot ends the chain, so neither the mail nor the upload is started.
        return;
    }
    if (r && param.PopupVideo == 1)
        DeliverPopupVideoStill(param.ActionKey, r->snapshot1, r->snapshot2, r->stillTime, param.StillPath);
    CActionMng* mng = CSingleTone<CActionMng>::GetInstance();
    if (param.EMail == 1) {
        // Mail and upload each get a copy with their own type, so param still holds the snapshot
        // request when the next test reads it.
        ACTION_PARAM mail = param;
        mail.ActionType = 4;
        int rc = mng ? mng->DoAction(mail) : ACTION_ERR_NO_PLUGIN;
        if (rc != 0) CConsole::Trace("Failed Run Action-Email [ Error : 0x%08x ]\n", static_cast<unsigned>(rc));
    }
    if (param.Ftp == 1) {
        ACTION_PARAM up = param;
        up.ActionType = 5;
        int rc = mng ? mng->DoAction(up) : ACTION_ERR_NO_PLUGIN;
        if (rc != 0) CConsole::Trace("Failed Run Action-FTP [ Error : 0x%08x ]\n", static_cast<unsigned>(rc));
    }
}

// Marks the record of this key as taken, queues a copy with the still for the pop-up pane and
// stores the still with the alarm. A negative key, an unknown one or a record already taken is
// ignored, so a still is delivered at most once.
void CDialogDockWindow2::DeliverPopupVideoStill(int nActionKey, int nResult1, int nResult2, int64_t stillTime,
                                                const char* pszPath) {
    if (nActionKey < 0) return;
    int i = FindPopupVideoRecord(nActionKey);
    if (i < 0) return;
    tagAlarmActionRecord& rec = m_dataActionsPopupVideo[static_cast<size_t>(i)];
    if (rec.Taken) return;
    rec.Taken = 1;
    // Copied after Taken is set, so the queued record carries the mark too. The still path and
    // results go into the copy only; the stored record keeps its own fields.
    tagAlarmActionRecord copy = rec;
    std::memset(copy.StillPath, 0, sizeof copy.StillPath);
    zyv::Utf8CopyToField(copy.StillPath, pszPath ? pszPath : "");
    copy.SnapshotResult1 = nResult1;
    copy.SnapshotResult2 = nResult2;
    // Queued before the message is posted, so the record is already waiting when the pane reacts.
    m_queue.Push(&copy);
    if (CAlarmPaneHost* host = GetAlarmPaneHost())
        if (HWND pane = host->GetPopupPaneWindow()) ::PostMessage(pane, WM_POPUPVIDEOQUEUED, 0, 0);
    AlarmEntry* e = FindAlarmByBlock(rec.Alarm);
    if (!e) return;
    if (e->file.IsEmpty()) {
        // No row yet (the journal rotates): the still goes with the row.
        e->pendingStill.path = copy.StillPath;
        e->pendingStill.deviceID = rec.Device.DeviceID;
        e->pendingStill.channel = rec.ChannelNumber;
        e->pendingStill.time = stillTime;
        // Needed because the pending still was set on this entry alone; without a row there is no
        // stored alarm to update yet.
        SyncEntry(*e);
        return;
    }
    UpdateAlarmStillImage(*e, rec.Device.DeviceID, rec.ChannelNumber, stillTime, copy.StillPath);
}

// Asks the host to close the monitors of the pop-up records whose still was never delivered.
// Records already taken are skipped.
void CDialogDockWindow2::ReleaseActionRecords() {
    std::deque<tagMonitorCommandNode> commands;  // stable addresses for the links
    for (const tagAlarmActionRecord& r : m_dataActionsPopupVideo) {
        if (r.Taken) continue;
        tagMonitorCommandNode node;
        std::memset(&node, 0, sizeof node);
        node.info.nType = 32;
        node.info.nSelector = 5;
        tagMonitorConnectionInfo b;
        std::memset(&b, 0, sizeof b);
        // The action key serves as the monitor key, so the host can tell the monitors of different
        // actions apart.
        b.lMonitorKey = r.ActionKey;
        b.nScreenLayoutID = -1;
        b.nDeviceID = r.Device.DeviceID;
        b.DeviceInfo = r.Device;
        b.nCameraNumber = r.ChannelNumber;
        node.info.SetBlock(b);
        // Each node points to the one added before it, so the last node heads the chain and is the
        // one handed over. push_back on a deque leaves existing elements where they are; a vector
        // could move them and break the links.
        node.pOlder = commands.empty() ? nullptr : &commands.back();
        commands.push_back(node);
    }
    // back() on an empty deque is undefined, so this return has to precede the call. The nodes are
    // local and last only until this method returns.
    if (commands.empty()) return;
    if (CAlarmPaneHost* host = GetAlarmPaneHost())
        host->CloseMonitors(static_cast<int>(commands.size()), &commands.back());
}

// The alarm pane's rows in the journal: one AlarmEvent row per alarm in the
// current data file, its acknowledgement, comment and still columns
// rewritten in the file that holds it, and the first alarm time of a file.
#include <alarms/DialogDockWindow2.h>

#include <journal/ADOHistory.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <zyvcommon/Console.h>

#include <filesystem>
#include <string>

using zyv::db::BoundValue;

namespace {

// Ids of alarms without a row: negative, never repeated in one run (-1
// stays "no row found").
int NextRowlessId() {
    static int next = -2;
    return next--;
}

// Access stores True in a Yes/No column as -1, so flags are bound as -1 or 0.
// UpdateAlarmStillImage binds the same -1 directly for StillImage.
LONG YesNo(bool v) { return v ? -1 : 0; }

}  // namespace

// FALSE also comes back when the index was open already, so the result means "opened just now".
// WriteAlarmStartTime therefore asks IsOpen again instead of using it.
BOOL CDialogDockWindow2::OpenJournalIndex() {
    if (m_dbIndex.IsOpen()) return FALSE;
    return m_dbIndex.Open(HistoryConnectString(HistoryPath(m_strDataFolder, "QHistoryManager.mdb")));
}

// The name is stored before the open is tried, so after a failure m_strDataFile names a file that
// is not open. That is why SwitchToFile checks IsOpen together with the name.
BOOL CDialogDockWindow2::OpenJournalFile(const CString& name) {
    if (m_dbData.IsOpen()) return FALSE;
    m_strDataFile = name;
    return m_dbData.Open(HistoryConnectString(HistoryPath(m_strDataFolder, name)));
}

// Called before rows are inserted. When the journal has moved on to a new file name, the old
// connection is closed first and SwitchToFile then opens the new file; with an unchanged name and
// an open connection nothing happens.
void CDialogDockWindow2::SwitchToCurrentJournalFile() {
    CString current = GetHistoryFileName();
    if (m_strInsertFileName != current) {
        m_strInsertFileName = current;
        if (m_dbData.IsOpen()) m_dbData.Close();
    }
    SwitchToFile(current);
}

// An empty name just leaves the connection closed. A failed open is not reported here, so callers
// must test m_dbData.IsOpen() before they run a statement.
void CDialogDockWindow2::SwitchToFile(const CString& name) {
    if (m_dbData.IsOpen() && m_strDataFile == name) return;
    m_dbData.Close();
    if (!name.IsEmpty()) OpenJournalFile(name);
}

// Ends an update that may have gone to an older file. The current file stays open for the next
// insert, while an older one is closed.
void CDialogDockWindow2::LeaveFile(const CString& name) {
    if (name != GetHistoryFileName() && m_dbData.IsOpen()) m_dbData.Close();
}

// Gives back either a positive row key with file set, or a negative id with file empty. Callers
// tell the two cases apart by file, because every path that fails leaves it empty.
int CDialogDockWindow2::InsertAlarmRow(const tagAlarmInfo& a, CString& file) {
    file.Empty();
    if (IsHistoryRotating()) return NextRowlessId();
    if (!m_dbData.IsOpen()) {
        int id = NextRowlessId();
        CConsole::Trace("[ CDialogDockWindow2 ] no journal file open: alarm %d kept without a row\n", id);
        return id;
    }
    std::vector<BoundValue> v;
    // The order must follow the column list of the INSERT: these twelve numbers, then the two
    // texts, for fourteen markers. A value put in the wrong place would land in another column
    // without any error here.
    for (int n : {GetHistoryFileID(), a.UserID, _UserInfo.UserGroupID, a.PCTime, a.PCTimezone, a.PCDST, a.DeviceTime,
                  a.DeviceTimezone, a.DeviceDST, a.EventItemID, a.DeviceID, a.EventChannelNumber})
        v.push_back(BoundValue::OfInt(n));
    v.push_back(BoundValue::OfText(a.EventChannelName));
    v.push_back(BoundValue::OfText(a.Comment));
    if (!m_dbData.Execute("INSERT INTO AlarmEvent (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, "
                          "DeviceTime, DeviceTimezone, DeviceDST, EventItemID, DeviceID, EventChannelNumber, "
                          "EventChannelName, Comment) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          std::move(v))) {
        bool full = m_dbData.IsLastErrorStorageFull() != FALSE;
        if (full)
            if (CAlarmPaneHost* host = GetAlarmPaneHost()) host->ShowTrayNotification("Drive Full");
        int id = NextRowlessId();
        CConsole::Trace("[ CDialogDockWindow2 ] alarm %d kept without a row: %s\n", id,
                        full ? "the storage is full" : m_dbData.GetLastErrorString().GetString());
        return id;
    }
    LONG key = m_dbData.ReadInsertedKey();
    // Later updates address the row by its key, so an alarm whose key cannot be read is treated as
    // one without a row, and file stays empty.
    if (key <= 0) {
        int id = NextRowlessId();
        CConsole::Trace("[ CDialogDockWindow2 ] alarm %d: the key of its row cannot be read\n", id);
        return id;
    }
    file = m_strDataFile;
    return key;
}

// Called from OnAlarmRecord before a new alarm is inserted. It gives the alarms that arrived
// during a rotation their rows, then carries over whatever happened to them in the meantime:
// acknowledgement, comment and still.
void CDialogDockWindow2::WritePendingRows() {
    if (m_vPendingRows.empty() || IsHistoryRotating()) return;
    std::vector<int> pending;
    // The queue is emptied before the loop, so an id gets one attempt here; if its insert fails,
    // the alarm keeps its negative id.
    pending.swap(m_vPendingRows);
    SwitchToCurrentJournalFile();
    for (int id : pending) {
        // The two lists have separate limits, so an alarm may survive in just one of them. The
        // work is done on a copy, which is written back at the end to whichever entries were
        // found.
        AlarmEntry* e = FindAlarmEvent(id);
        AlarmEntry* shown = FindShownAlarm(id);
        if (!e && !shown) continue;  // gone from both lists: nothing left to journal
        AlarmEntry entry = e ? *e : *shown;
        CString file;
        int key = InsertAlarmRow(entry.info, file);
        if (file.IsEmpty()) continue;
        // The old id is kept beside the new key. If alarm -5 gets key 42, FindAlarmEvent finds it
        // by either number, so a holder of -5 still reaches it.
        entry.rowlessID = id;
        entry.info.AlarmEventID = key;
        entry.file = file;
        // Pop-up records carry their own copy of the alarm's bytes, so the id inside that copy has
        // to be changed as well.
        for (tagAlarmActionRecord& r : m_dataActionsPopupVideo) {
            auto* block = reinterpret_cast<tagAlarmInfo*>(r.Alarm);
            if (block->AlarmEventID == id) block->AlarmEventID = key;
        }
        // Its acknowledgement, comment and still so far.
        UpdateAlarmAckRow(entry);
        if (!entry.pendingStill.path.IsEmpty()) {
            // The still was named by the id the alarm had then; the row names
            // it by its key, so the file gets that name as well.
            std::filesystem::path still(entry.pendingStill.path.GetString());
            // For key 42 the new name is PopupVideo42.JPG in the same folder as the still,
            // matching the StillImageName that UpdateAlarmStillImage writes.
            std::filesystem::path named = still.parent_path() / ("PopupVideo" + std::to_string(key) + ".JPG");
            std::error_code ec;
            // A hard link adds a second name for the same file, so the path under the old id keeps
            // working. Errors go into ec and do not throw.
            if (!std::filesystem::exists(named, ec)) std::filesystem::create_hard_link(still, named, ec);
            UpdateAlarmStillImage(entry, entry.pendingStill.deviceID, entry.pendingStill.channel,
                                  entry.pendingStill.time, named.string().c_str());
            entry.pendingStill = {};
        }
        if (e) *e = entry;
        if (shown) *shown = entry;
    }
    RefreshItemCount();
}

// Rewrites all acknowledgement columns and the comment from the entry, not just what changed, so
// the entry must hold its complete state. Without a file or a positive key there is no row to
// update.
void CDialogDockWindow2::UpdateAlarmAckRow(const AlarmEntry& entry) {
    const tagAlarmInfo& a = entry.info;
    if (entry.file.IsEmpty() || a.AlarmEventID <= 0) return;
    SwitchToFile(entry.file);
    if (!m_dbData.IsOpen()) return;
    std::vector<BoundValue> v;
    // A time of 0 means "not done": the flag and the user id are then written as 0. With AckTime
    // 1700000000 the flag becomes -1 and AckUserID becomes UserID. Ten numbers, the comment and
    // the key fill the twelve markers in order.
    for (LONG n : {YesNo(a.AckTime > 0), static_cast<LONG>(a.AckTime > 0 ? a.UserID : 0), static_cast<LONG>(a.AckTime),
                   static_cast<LONG>(a.AckTimezone), static_cast<LONG>(a.AckDST), YesNo(a.SemiAckTime > 0),
                   static_cast<LONG>(a.SemiAckTime > 0 ? a.UserID : 0), static_cast<LONG>(a.SemiAckTime),
                   static_cast<LONG>(a.SemiAckTimezone), static_cast<LONG>(a.SemiAckDST)})
        v.push_back(BoundValue::OfInt(n));
    v.push_back(BoundValue::OfText(a.Comment));
    v.push_back(BoundValue::OfInt(a.AlarmEventID));
    m_dbData.Execute(
        "UPDATE AlarmEvent SET Acknowledgement = ?, AckUserID = ?, AckTime = ?, AckTimezone = ?, "
        "AckDST = ?, SemiAcknowledgement = ?, SemiAckUserID = ?, SemiAckTime = ?, SemiAckTimezone = ?, "
        "SemiAckDST = ?, Comment = ? WHERE AlarmEventID = ?",
        std::move(v));
    LeaveFile(entry.file);
}

// An alarm without a row yields TRUE, since there is nothing to write yet. FALSE means a path
// without a slash, a file that did not open or a failed statement.
BOOL CDialogDockWindow2::UpdateAlarmStillImage(const AlarmEntry& entry, int nDeviceID, int nChannel, int64_t stillTime,
                                               const char* pszStillPath) {
    std::string path = pszStillPath ? pszStillPath : "";
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return FALSE;
    if (entry.file.IsEmpty() || entry.info.AlarmEventID <= 0) return TRUE;
    std::time_t t = static_cast<std::time_t>(stillTime);
    std::tm tm{};
    localtime_r(&t, &tm);
    CString date, name;
    // tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 3 at 9:05:07 become "2024/03/03
    // 09:05:07", in local time.
    date.Format("%d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
    name.Format("PopupVideo%d", entry.info.AlarmEventID);
    SwitchToFile(entry.file);
    if (!m_dbData.IsOpen()) return FALSE;
    // Only the folder part of the path is stored, with its final slash:
    // "/data/PopupVideo/PopupVideo42.JPG" gives "/data/PopupVideo/". The name column is built from
    // the key and has no extension.
    BOOL ok = m_dbData.Execute(
        "UPDATE AlarmEvent SET StillImage = ?, StillImageName = ?, StillImageLocation = ?, StillImageDeviceID = ?, "
        "StillImageChannelNumber = ?, StillImageDateTime = ? WHERE AlarmEventID = ?",
        {BoundValue::OfInt(-1), BoundValue::OfText(name.GetString()), BoundValue::OfText(path.substr(0, slash + 1)),
         BoundValue::OfInt(nDeviceID), BoundValue::OfInt(nChannel), BoundValue::OfText(date.GetString()),
         BoundValue::OfInt(entry.info.AlarmEventID)});
    LeaveFile(entry.file);
    return ok;
}

BOOL CDialogDockWindow2::ReadAlarmStillImage(const AlarmEntry& entry, CString& location) {
    if (entry.file.IsEmpty() || entry.info.AlarmEventID <= 0) return FALSE;
    SwitchToFile(entry.file);
    if (!m_dbData.IsOpen()) return FALSE;
    BOOL ok = FALSE;
    try {
        // The recordset lives inside the try block, so it is gone before LeaveFile may close the
        // connection it reads from.
        CADORecordSet rs(&m_dbData);
        if (rs.Open("SELECT StillImageLocation FROM AlarmEvent WHERE AlarmEventID = ?",
                    std::vector<LONG>{entry.info.AlarmEventID})) {
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) location = rs.GetString(0);
            ok = TRUE;
        }
    } catch (const _com_error&) {
        ok = FALSE;
    }
    LeaveFile(entry.file);
    return ok;
}

// The alarm passed in is not used. The time comes from the row with the lowest key in the open
// data file, so after a restart in the middle of a file the start time is still that of its first
// alarm.
void CDialogDockWindow2::WriteAlarmStartTime(const tagAlarmInfo&) {
    if (!m_dbIndex.IsOpen()) {
        m_dbIndex.Close();
        OpenJournalIndex();
    }
    if (!m_dbIndex.IsOpen() || !m_dbData.IsOpen()) return;
    LONG t = 0, z = 0, d = 0;
    try {
        CADORecordSet rs(&m_dbData);
        rs.Open("SELECT PCTime, PCTimezone, PCDST FROM AlarmEvent ORDER BY AlarmEventID");
        if (rs.IsEOF()) return;
        t = rs.GetLong(0);
        z = rs.GetLong(1);
        d = rs.GetLong(2);
    } catch (const _com_error&) {
        return;
    }
    // The three numbers are bound before the text, in the order of the markers, and m_strDataFile
    // picks the index row of the file just read.
    m_dbIndex.Execute(
        "UPDATE HistoryManager SET AlarmEventStartTime = ?, AlarmEventStartTimezone = ?, "
        "AlarmEventStartDST = ? WHERE FileName = ?",
        std::vector<LONG>{t, z, d}, {m_strDataFile});
}

bool CDialogDockWindow2::IsDiskUsageBelowLimit() {
    // The file system the stills go to: the folder's, or its nearest existing parent's.
    std::filesystem::path p = std::string((m_strInstallPath + "PopupVideo").GetString());
    std::error_code ec;
    // The folder may not exist yet, so the path is shortened until something exists. Comparing
    // with the parent ends the climb at the root, which is its own parent.
    while (!p.empty() && !std::filesystem::exists(p, ec) && p.has_parent_path() && p.parent_path() != p)
        p = p.parent_path();
    ULONGLONG total = 0, used = 0;
    // Unknown usage counts as not below the limit, and the test for a zero total also protects the
    // division below.
    if (!GetDiskUsage(&total, &used, p.string().c_str()) || total == 0) return false;
    // Whole-number division drops the fraction: 89.9 percent counts as 89 and passes, while 90
    // does not.
    return used * 100 / total < 90;
}

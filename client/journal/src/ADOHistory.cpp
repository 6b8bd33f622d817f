/*
 * Keeps a journal in dated database files, with one index database that lists the files and the
 * time ranges each covers. PrepareJournal makes the first file when the index is empty, and
 * otherwise hands over to CheckAndRotate, which measures the current file and, once it is full,
 * creates the next one, closes the old one's index rows and lets StartNewFile switch over. The
 * current file name and ID, the rotating flag and the failure count are shared by these steps, so
 * their order matters. The current file is the index row whose name sorts last. Most helpers
 * answer FALSE or -1 on a closed connection or a failed query, so callers must test results.
 */
#include <journal/ADOHistory.h>

#include <clientdb/schema.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <zyvcommon/Console.h>

#include <db/files.h>
#include <db/schema.h>
#include <win/files.h>
#include <win/sync.h>
#include <win/thread.h>

#include <cstring>

namespace {

// A directory of that name counts as existing too, since only the lookup itself is tested.
bool FileExists(const CString& path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Removes the database together with its SQLite side files, because a leftover write-ahead log
// must not meet a new database of the same name. Results are ignored: the side files are often not
// there.
void RemoveDatabaseFile(const CString& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) DeleteFileA(path + suffix);
}

// The three triples of a row, in column order.
void PutTime(std::vector<LONG>& v, const tagHistoryTime& t) {
    v.push_back(t.Time);
    v.push_back(t.Timezone);
    v.push_back(t.DST);
}

// Yes/No columns hold -1 for true, as Jet stored them.
LONG YesNo(int value) { return value ? -1 : 0; }

// Gives 19 values, the status and then six times of three numbers each, in exactly the order of
// kFileRowColumns. Both the INSERT and the UPDATE bind by position, so a change here needs the
// same change there.
std::vector<LONG> FileRowTimes(const tagHistoryFileRow& row) {
    std::vector<LONG> v{YesNo(row.FileStatus)};
    for (const tagHistoryTime* t : {&row.LogonStart, &row.LogonEnd, &row.NormalEventStart, &row.NormalEventEnd,
                                    &row.AlarmEventStart, &row.AlarmEventEnd})
        PutTime(v, *t);
    return v;
}

// UpdateFileRow cuts this list apart by stepping two characters past the start of each comma, so
// names must be separated by one comma and one space.
const char kFileRowColumns[] =
    "FileStatus, LogonStartTime, LogonStartTimezone, LogonStartDST, LogonEndTime, LogonEndTimezone, LogonEndDST, "
    "NormalEventStartTime, NormalEventStartTimezone, NormalEventStartDST, NormalEventEndTime, NormalEventEndTimezone, "
    "NormalEventEndDST, AlarmEventStartTime, AlarmEventStartTimezone, AlarmEventStartDST, AlarmEventEndTime, "
    "AlarmEventEndTimezone, AlarmEventEndDST";

const char* DeviceTable(bool alarm) { return alarm ? "SubHistoryManagerAlarm" : "SubHistoryManagerNormal"; }
const char* EventTable(bool alarm) { return alarm ? "AlarmEvent" : "NormalEvent"; }

void TraceTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    CConsole::Trace("\n Time : %04d/%02d/%02d %02d:%02d:%02d\n", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                    tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace

std::time_t CHistoryClock::Now() { return std::time(nullptr); }
void CHistoryClock::Wait(unsigned milliseconds) { Sleep(milliseconds); }

// Date and time fields are zero padded, so names sorted as text follow local time, which
// SelectLastDataFile depends on. 5 March 2024, 14:07:09 gives QHistory[20240305-140709].mdb. Two
// calls within the same second give the same name; CheckAndRotate tests for that.
CString MakeHistoryFileName(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    CString s;
    s.Format("QHistory[%d%02d%02d-%02d%02d%02d].mdb", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
             tm.tm_min, tm.tm_sec);
    return s;
}

CString HistoryPath(const CString& folder, const CString& name) {
    std::string f = folder.GetString();
    for (char& c : f)
        if (c == '\\') c = '/';
    return CString((f + name.GetString()).c_str());
}

CString HistoryConnectString(const CString& path) {
    CString s;
    s.Format("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s", path.GetString());
    return s;
}

CADOHistory::CADOHistory() : m_pClock(&m_systemClock) {
    SetHistoryRotating(0);
    // The cache is read on every call, not here, so devices added later are picked up by the next
    // UpdateDeviceTimeRanges.
    m_deviceSource = [] {
        std::vector<int> ids;
        for (const tagDeviceCameraInfo& d : _DeviceCache) ids.push_back(d.DeviceID);
        return ids;
    };
}

CADOHistory::~CADOHistory() { CloseConnections(); }

// Null brings back the built-in clock, so m_pClock can be used without a test. The pointer is
// kept, so a clock passed in must outlive its use here.
void CADOHistory::SetClock(CHistoryClock* clock) { m_pClock = clock ? clock : &m_systemClock; }

CString CADOHistory::GetCurrentName() const { return GetHistoryFileName(); }

void CADOHistory::CloseConnections() {
    if (m_dbIndex.IsOpen()) m_dbIndex.Close();
    if (m_dbData.IsOpen()) m_dbData.Close();
}

// FALSE also means that the connection was already open, which is why CheckAndRotate tests IsOpen
// first and PrepareJournal ignores the result.
BOOL CADOHistory::OpenIndex(CADODataBase& index) {
    if (index.IsOpen()) return FALSE;
    CString path = HistoryPath(m_strFolder, clientdb::kJournalIndexName);
    if (!FileExists(path)) return FALSE;
    return index.Open(HistoryConnectString(path));
}

BOOL CADOHistory::OpenDataFile(CADODataBase& data, LPCTSTR lpszFileName) {
    if (data.IsOpen() || !lpszFileName || !*lpszFileName) return FALSE;
    CString path = HistoryPath(m_strFolder, lpszFileName);
    if (!FileExists(path)) return FALSE;
    return data.Open(HistoryConnectString(path));
}

// Works in two stages, an empty database file and then the tables. It opens its own connection and
// closes it again, so the journal's current connections are not touched.
BOOL CADOHistory::CreateDataFile(LPCTSTR lpszFileName) {
    if (!lpszFileName || !*lpszFileName) return FALSE;
    CString path = HistoryPath(m_strFolder, lpszFileName);
    std::string error;
    if (!zyv::db::CreateDatabaseFile(path.GetString(), error)) {
        CConsole::Trace("CADOHistory::Decode cause exception error !!!\n");
        return FALSE;
    }
    CADODataBase db;
    bool ok = false;
    if (db.Open(HistoryConnectString(path))) {
        try {
            zyv::db::CreateSchema(db.GetDatabase(), clientdb::JournalDataFileDef());
            ok = true;
        } catch (CDBException* e) {
            // MFC exceptions are thrown by pointer and have to be released by whoever catches
            // them.
            e->Delete();
        }
        db.Close();
    }
    // A file without its full schema must not stay behind, or it would later pass the existence
    // test in OpenDataFile. The connection is closed by now, so the file can be deleted.
    if (!ok) {
        CConsole::Trace("CADOHistory::Decode cause exception error !!!\n");
        RemoveDatabaseFile(path);
    }
    return ok ? TRUE : FALSE;
}

// The 21 placeholders are the 19 values of FileRowTimes followed by the two texts. FileID is not
// supplied; SelectLastDataFile reads it back after the insert.
BOOL CADOHistory::InsertFileRow(CADODataBase& index, const tagHistoryFileRow& row) {
    if (!index.IsOpen()) return FALSE;
    CString sql;
    sql.Format(
        "INSERT INTO HistoryManager (%s, FileName, FileLocation) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?)",
        kFileRowColumns);
    return index.Execute(sql, FileRowTimes(row), {CString(row.FileName), CString(row.FileLocation)});
}

// Builds "FileStatus = ?, LogonStartTime = ?, ..." from the shared column list, so the SET part
// stays in step with FileRowTimes. The file name is bound last, for the WHERE clause.
BOOL CADOHistory::UpdateFileRow(CADODataBase& index, const tagHistoryFileRow& row) {
    if (!index.IsOpen()) return FALSE;
    std::string set;
    for (const char* p = kFileRowColumns; *p;) {
        const char* e = std::strchr(p, ',');
        std::string col = e ? std::string(p, e) : std::string(p);
        set += (set.empty() ? "" : ", ") + col + " = ?";
        if (!e) break;
        p = e + 2;
    }
    std::string sql = "UPDATE HistoryManager SET " + set + " WHERE FileName = ?";
    // An UPDATE that matches no row still executes well, so the affected count decides.
    // CheckAndRotate gives up the switch when the current file has no index row.
    return index.Execute(sql.c_str(), FileRowTimes(row), {CString(row.FileName)}) && index.GetRecordsAffected() > 0;
}

BOOL CADOHistory::UpdateLogonStart(CADODataBase& index, LPCTSTR lpszFileName, const tagHistoryTime& start) {
    if (!index.IsOpen()) return FALSE;
    return index.Execute(
        "UPDATE HistoryManager SET LogonStartTime = ?, LogonStartTimezone = ?, LogonStartDST = ? "
        "WHERE FileName = ?",
        std::vector<LONG>{start.Time, start.Timezone, start.DST}, std::vector<CString>{CString(lpszFileName)});
}

// Makes the row with the greatest file name the current file, taking its name and ID. An empty
// table clears the current file, while a closed index or a failed query leaves it as it was; all
// of these return FALSE.
BOOL CADOHistory::SelectLastDataFile(CADODataBase& index) {
    if (!index.IsOpen()) return FALSE;
    try {
        CADORecordSet rs(&index);
        rs.Open("SELECT * FROM HistoryManager order by FileName ASC");
        if (rs.GetRecordCount() == 0) {
            ClearHistoryFileName();
            return FALSE;
        }
        rs.MoveLast();
        SetHistoryCurrentFile(rs.GetString(kHmFileName), rs.GetLong(kHmFileID));
        return TRUE;
    } catch (const _com_error&) {
        return FALSE;
    }
}

BOOL CADOHistory::FileRowExists(CADODataBase& index, LPCTSTR lpszFileName) {
    if (!index.IsOpen()) return FALSE;
    try {
        CADORecordSet rs(&index);
        rs.Open("SELECT * FROM HistoryManager WHERE FileName = ?", {}, {CString(lpszFileName)});
        return rs.GetRecordCount() > 0;
    } catch (const _com_error&) {
        return FALSE;
    }
}

BOOL CADOHistory::InsertDeviceRow(CADODataBase& index, bool alarm, const tagHistoryDeviceRow& row) {
    if (!index.IsOpen()) return FALSE;
    CString sql;
    sql.Format(
        "INSERT INTO %s (FileID, FileStatus, DeviceID, DeviceStartTime, DeviceStartTimezone, DeviceStartDST, "
        "DeviceEndTime, DeviceEndTimezone, DeviceEndDST) values(?, ?, ?, ?, ?, ?, ?, ?, ?)",
        DeviceTable(alarm));
    // Order must match the column list above: three plain values, then the start and end times
    // with three each, nine in all.
    std::vector<LONG> v{row.FileID, YesNo(row.FileStatus), row.DeviceID};
    PutTime(v, row.DeviceStart);
    PutTime(v, row.DeviceEnd);
    return index.Execute(sql, v, {});
}

BOOL CADOHistory::UpdateDeviceRow(CADODataBase& index, bool alarm, const tagHistoryDeviceRow& row) {
    if (!index.IsOpen()) return FALSE;
    CString sql;
    sql.Format(
        "UPDATE %s SET FileStatus = ?, DeviceStartTime = ?, DeviceStartTimezone = ?, DeviceStartDST = ?, "
        "DeviceEndTime = ?, DeviceEndTimezone = ?, DeviceEndDST = ? WHERE FileID = ? AND DeviceID = ?",
        DeviceTable(alarm));
    std::vector<LONG> v{YesNo(row.FileStatus)};
    PutTime(v, row.DeviceStart);
    PutTime(v, row.DeviceEnd);
    // FileID and DeviceID go last here, because their placeholders stand in the WHERE clause; in
    // InsertDeviceRow they come near the front.
    v.push_back(row.FileID);
    v.push_back(row.DeviceID);
    return index.Execute(sql, v, {});
}

// The query does not look at FileID, so a row for the device under any file counts.
BOOL CADOHistory::HasDeviceRow(CADODataBase& index, bool alarm, int deviceID) {
    if (!index.IsOpen()) return FALSE;
    try {
        CString sql;
        sql.Format("SELECT * FROM %s WHERE DeviceID = ?", DeviceTable(alarm));
        CADORecordSet rs(&index);
        rs.Open(sql, {deviceID});
        return rs.GetRecordCount() > 0;
    } catch (const _com_error&) {
        return FALSE;
    }
}

BOOL CADOHistory::InsertLogon(CADODataBase& data, int nUserID, int nUserGroupID, int nAction) {
    if (!data.IsOpen()) return FALSE;
    // Refreshes PcTimeZoneInfo before it is read below, so that the stored bias and daylight
    // values belong to this moment.
    UpdateTimeZoneBias();
    const LONG now = static_cast<LONG>(m_pClock->Now());
    return data.Execute(
        "INSERT INTO Logon (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, LogonActionID) "
        "values(?, ?, ?, ?, ?, ?, ?)",
        std::vector<LONG>{GetHistoryFileID(), nUserID, nUserGroupID, now, PcTimeZoneInfo.nBias,
                          PcTimeZoneInfo.nDaylight, nAction},
        {});
}

namespace {
// The three columns of the first row of a select as a journal time.
BOOL ReadTime(CADODataBase& data, const CString& sql, const std::vector<LONG>& values, tagHistoryTime& time) {
    if (!data.IsOpen()) return FALSE;
    try {
        CADORecordSet rs(&data);
        rs.Open(sql, values);
        // On no row or an error the caller's time is left untouched. Callers pass rows that start
        // zeroed, so an empty table shows up as zeros.
        if (rs.GetRecordCount() == 0) return FALSE;
        time = {static_cast<int>(rs.GetLong(0)), static_cast<int>(rs.GetLong(1)), static_cast<int>(rs.GetLong(2))};
        return TRUE;
    } catch (const _com_error&) {
        return FALSE;
    }
}
}  // namespace

// Mode 0 takes the first row and any other mode the last, by ID and not by time value. Logon with
// mode 1 gives "... FROM Logon ORDER BY LogonID DESC LIMIT 1". The ID column must be named after
// its table, and as the name goes straight into the SQL it has to be a fixed identifier.
BOOL CADOHistory::GetTableTime(CADODataBase& data, const char* table, int mode, tagHistoryTime& time) {
    CString sql;
    sql.Format("SELECT PCTime, PCTimezone, PCDST FROM %s ORDER BY %sID %s LIMIT 1", table, table,
               mode ? "DESC" : "ASC");
    return ReadTime(data, sql, {}, time);
}

// Does the same as GetTableTime for a single device, but reads the device's own clock columns
// instead of the PC's.
BOOL CADOHistory::GetDeviceEventTime(CADODataBase& data, bool alarm, int mode, tagHistoryTime& time, int deviceID) {
    CString sql;
    sql.Format("SELECT DeviceTime, DeviceTimezone, DeviceDST FROM %s WHERE DeviceID = ? ORDER BY %sID %s LIMIT 1",
               EventTable(alarm), EventTable(alarm), mode ? "DESC" : "ASC");
    return ReadTime(data, sql, {deviceID}, time);
}

int CADOHistory::GetLastID(CADODataBase& data, const char* table) {
    if (!data.IsOpen()) return -1;
    try {
        CString sql;
        sql.Format("SELECT MAX(%sID) FROM %s", table, table);
        CADORecordSet rs(&data);
        rs.Open(sql);
        // MAX over an empty table still returns one row, holding null, so both tests are needed.
        // An empty table therefore gives -1, just as a failure does.
        if (rs.GetRecordCount() == 0 || rs.IsFieldNull(0)) return -1;
        return static_cast<int>(rs.GetLong(0));
    } catch (const _com_error&) {
        return -1;
    }
}

// Stamps the row with the current file's name, whichever connection is passed in. StartNewFile has
// to overwrite that name, because the old file is still current when it calls this.
void CADOHistory::CollectFileTimes(CADODataBase& data, tagHistoryFileRow& row) {
    zyv::Utf8CopyToField(row.FileName, GetCurrentName());
    zyv::Utf8CopyToField(row.FileLocation, m_strFolder);
    GetTableTime(data, "Logon", 0, row.LogonStart);
    GetTableTime(data, "Logon", 1, row.LogonEnd);
    GetTableTime(data, "NormalEvent", 0, row.NormalEventStart);
    GetTableTime(data, "NormalEvent", 1, row.NormalEventEnd);
    GetTableTime(data, "AlarmEvent", 0, row.AlarmEventStart);
    GetTableTime(data, "AlarmEvent", 1, row.AlarmEventEnd);
}

// Mode 1 adds a row per device for a new file, mode 2 writes the end times and marks the rows
// closed, and any other mode adds rows just for devices that have none. It also resets the current
// file from the index as a side effect, so callers holding the old name must read it again.
void CADOHistory::UpdateDeviceTimeRanges(CADODataBase& data, CADODataBase& index, int nMode) {
    m_devices = m_deviceSource ? m_deviceSource() : std::vector<int>{};
    SelectLastDataFile(index);
    const int fileID = GetHistoryFileID();
    for (bool alarm : {false, true}) {
        for (int device : m_devices) {
            tagHistoryDeviceRow row{};
            row.FileID = fileID;
            row.DeviceID = device;
            // With a closed data file or a device without events this changes nothing, and the row
            // goes in with a zero start.
            GetDeviceEventTime(data, alarm, 0, row.DeviceStart, device);
            switch (nMode) {
            case 1: InsertDeviceRow(index, alarm, row); break;
            case 2:
                GetDeviceEventTime(data, alarm, 1, row.DeviceEnd, device);
                row.FileStatus = 1;
                UpdateDeviceRow(index, alarm, row);
                break;
            default:
                if (!HasDeviceRow(index, alarm, device)) InsertDeviceRow(index, alarm, row);
                break;
            }
        }
    }
}

// Common exit for a failed switch: counts the failure, puts the old file back as current and drops
// both connections, which the next CheckAndRotate opens again. Returns FALSE so that callers can
// return its result directly.
BOOL CADOHistory::Fail(const CString& oldName, int oldID, const CString& newName) {
    const int failures = IncrementHistoryFailCount();
    CConsole::Trace("-------- MAKE FAIL[%d] : %s --------\n", failures, newName.GetString());
    SetHistoryCurrentFile(oldName, oldID);
    CloseConnections();
    if (failures >= kHistoryMaxFailures) {
        // The journal stops: nothing more is written until the next start.
        SetHistoryRotating(1);
        // Equality, not "at least", so the notice goes out once even if further failures follow.
        if (failures == kHistoryMaxFailures) {
            CString text;
            text.Format("Журнал остановлен: не удалось создать файл журнала %s", newName.GetString());
            CConsole::Trace("%s\n", text.GetString());
            if (m_stopNotice) m_stopNotice(text);
        }
        return FALSE;
    }
    // Below the limit writers are let in again and a later check makes another attempt.
    SetHistoryRotating(0);
    return FALSE;
}

// Opens the new file on a separate connection first, and replaces the caller's data connection
// only after the index row is in and selected. On FALSE the caller's data connection is as it was
// passed in.
BOOL CADOHistory::StartNewFile(CADODataBase& index, CADODataBase& data, const CString& name) {
    CADODataBase fresh;
    if (!OpenDataFile(fresh, name)) return FALSE;
    tagHistoryFileRow row{};
    CollectFileTimes(fresh, row);
    zyv::Utf8CopyToField(row.FileName, name);
    row.FileStatus = 0;
    if (!InsertFileRow(index, row)) return FALSE;
    // Fetches the ID the index gave the new row. This finds the new file because its name, being
    // the latest, sorts last.
    if (!SelectLastDataFile(index)) return FALSE;
    if (data.IsOpen()) data.Close();
    fresh.Close();
    OpenDataFile(data, name);
    // Must follow the selection above, since the device rows take their FileID from the current
    // file.
    UpdateDeviceTimeRanges(data, index, 1);
    return TRUE;
}

// TRUE means that a switch took place; FALSE covers both a failure and a file that is not full
// yet. A null folder keeps the one already set.
BOOL CADOHistory::CheckAndRotate(LPCTSTR lpszFolder) {
    if (lpszFolder) m_strFolder = lpszFolder;
    CString oldName;
    int oldID = 0;
    GetHistoryCurrentFile(oldName, oldID);
    if (!m_dbIndex.IsOpen()) OpenIndex(m_dbIndex);
    if (!m_dbData.IsOpen()) OpenDataFile(m_dbData, oldName);
    UpdateDeviceTimeRanges(m_dbData, m_dbIndex, 0);
    // Read again because UpdateDeviceTimeRanges may just have picked another file from the index.
    GetHistoryCurrentFile(oldName, oldID);

    TraceTime(m_pClock->Now());
    CConsole::Trace("@@ FILE NAME : %s\n", oldName.GetString());
    if (oldName.IsEmpty()) return FALSE;
    if (!FileExists(HistoryPath(m_strFolder, oldName))) {
        // Made again, empty, under the same name; its index row stays.
        if (m_dbData.IsOpen()) m_dbData.Close();
        SetHistoryRotating(1);
        CreateDataFile(oldName);
        SetHistoryRotating(0);
        return FALSE;
    }
    // The first attempt above may have had no name yet, for instance on the first call after a
    // start; now the index has supplied one.
    if (!m_dbData.IsOpen()) OpenDataFile(m_dbData, oldName);
    // The highest IDs stand in for row counts, which avoids counting whole tables. Three empty
    // tables add up to -3, which is also what a data file that failed to open gives.
    const int a = GetLastID(m_dbData, "AlarmEvent"), n = GetLastID(m_dbData, "NormalEvent"),
              l = GetLastID(m_dbData, "Logon");
    CConsole::Trace("@@ CNT : %d, %d, %d \n", a, n, l);
    if (a + n + l < kHistoryFileRowLimit) return FALSE;

    // The next file's name must be free before anything is closed.
    const CString newName = MakeHistoryFileName(m_pClock->Now());
    if (newName == oldName || FileRowExists(m_dbIndex, newName) || !m_dbIndex.IsOpen()) {
        CloseConnections();
        return FALSE;
    }
    BOOL made = CreateDataFile(newName);
    bool again = false;
    // A second try is made only while no earlier failure is on record. After that each check tries
    // once, so a lasting fault soon reaches the limit in Fail.
    if (!made && GetHistoryFailCount() == 0) {
        made = CreateDataFile(newName);
        again = true;
    }
    if (!made) return Fail(oldName, oldID, newName);

    // The switch: writers keep out from closing the full file to the new one being current.
    SetHistoryRotating(1);
    tagHistoryFileRow closing{};
    CollectFileTimes(m_dbData, closing);
    closing.FileStatus = 1;
    if (!UpdateFileRow(m_dbIndex, closing)) {
        // The new file is in no index row yet, so deleting it undoes everything done so far.
        RemoveDatabaseFile(HistoryPath(m_strFolder, newName));
        return Fail(oldName, oldID, newName);
    }
    // Must run before the data file is closed, because the end times are read from it. The new
    // file is not in the index yet, so the old one is still the last and gets the closed marks.
    UpdateDeviceTimeRanges(m_dbData, m_dbIndex, 2);
    m_dbData.Close();
    // During this wait the full file is closed and the rotating flag is set. The new name was
    // fixed earlier and does not change with the time that passes.
    m_pClock->Wait(1000);

    if (!StartNewFile(m_dbIndex, m_dbData, newName)) {
        // The full file stays current and open: its rows are marked open again.
        closing.FileStatus = 0;
        // The row still holds the full file's name and times, so only its status goes back.
        UpdateFileRow(m_dbIndex, closing);
        m_dbIndex.Execute("UPDATE SubHistoryManagerNormal SET FileStatus = ? WHERE FileID = ?",
                          std::vector<LONG>{0, oldID}, {});
        m_dbIndex.Execute("UPDATE SubHistoryManagerAlarm SET FileStatus = ? WHERE FileID = ?",
                          std::vector<LONG>{0, oldID}, {});
        RemoveDatabaseFile(HistoryPath(m_strFolder, newName));
        return Fail(oldName, oldID, newName);
    }
    // Cleared on success, so the limit in Fail counts failures in a row and not over the whole
    // run.
    SetHistoryFailCount(0);
    CConsole::Trace(again ? "-------- RE MAKE OK : %s --------\n" : "-------- MAKE OK : %s --------\n",
                    newName.GetString());
    SetHistoryRotating(0);
    return TRUE;
}

// Fills the two connections passed in when it makes the first file. When the index already lists a
// file, the check works on the object's own pair instead.
BOOL CADOHistory::PrepareJournal(CADODataBase& index, CADODataBase& data) {
    OpenIndex(index);
    if (SelectLastDataFile(index)) {
        CConsole::Trace("\n@@ START CHECK FILESIZE @@\n");
        return CheckAndRotate(m_strFolder);
    }
    if (!index.IsOpen()) return FALSE;
    const CString name = MakeHistoryFileName(m_pClock->Now());
    if (!CreateDataFile(name)) return FALSE;
    // The new file may already have become current inside StartNewFile, so on failure the current
    // name is cleared along with the file.
    if (!StartNewFile(index, data, name)) {
        if (data.IsOpen()) data.Close();
        RemoveDatabaseFile(HistoryPath(m_strFolder, name));
        ClearHistoryFileName();
        return FALSE;
    }
    return TRUE;
}

#include <journal/ADOHistory.h>

#include <db/files.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

CString _strHistoryFileName;
int _nHistoryFileID = 0;
BOOL _bHistoryLogonFirst = FALSE;
BOOL _bHistoryAlarmFirst = FALSE;
BOOL _bHistoryNormalFirst = FALSE;
int _nHistoryFailCount = 0;

namespace {

const char kIndexName[] = "QHistoryManager.mdb";

// The folder texts end with a backslash; the files lie in that folder.
std::string NativePath(const CString& folder, const char* name) {
    std::string f = folder.GetString();
    for (char& c : f)
        if (c == '\\') c = '/';
    return f + name;
}

bool CreateTables(CADODataBase& db, const char* const* statements) {
    for (; *statements; ++statements)
        if (!db.Execute(*statements)) return false;
    return true;
}

const char* const kIndexTables[] = {
    "CREATE TABLE HistoryManager (FileID COUNTER PRIMARY KEY, FileName TEXT(255), FileLocation TEXT(255), "
    "FileStatus LONG, LogonStartTime LONG, LogonStartTimezone LONG, LogonStartDST LONG, LogonEndTime LONG, "
    "LogonEndTimezone LONG, LogonEndDST LONG, NormalStartTime LONG, NormalStartTimezone LONG, NormalStartDST LONG, "
    "NormalEndTime LONG, NormalEndTimezone LONG, NormalEndDST LONG, AlarmStartTime LONG, AlarmStartTimezone LONG, "
    "AlarmStartDST LONG, AlarmEndTime LONG, AlarmEndTimezone LONG, AlarmEndDST LONG)",
    "CREATE TABLE SubHistoryManagerNormal (ID COUNTER PRIMARY KEY, FileID LONG, DeviceID LONG, StartTime LONG, "
    "EndTime LONG, Status LONG)",
    "CREATE TABLE SubHistoryManagerAlarm (ID COUNTER PRIMARY KEY, FileID LONG, DeviceID LONG, StartTime LONG, "
    "EndTime LONG, Status LONG)",
    nullptr};

const char* const kDataTables[] = {
    "CREATE TABLE Logon (LogonID COUNTER PRIMARY KEY, FileID LONG, UserID LONG, UserGroupID LONG, PCTime LONG, "
    "PCTimezone LONG, PCDST LONG, LogonActionID LONG)",
    "CREATE TABLE NormalEvent (NormalEventID COUNTER PRIMARY KEY, FileID LONG, UserID LONG, PCTime LONG, "
    "PCTimezone LONG, PCDST LONG, DeviceID LONG, EventItemID LONG, EventChannelNumber LONG)",
    "CREATE TABLE AlarmEvent (AlarmEventID COUNTER PRIMARY KEY, FileID LONG, UserID LONG, PCTime LONG, "
    "PCTimezone LONG, PCDST LONG, DeviceID LONG, EventItemID LONG, EventChannelNumber LONG)",
    nullptr};

void PcTimeZone(int& zone, int& dst) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    zone = (int)(-tm.tm_gmtoff / 60);
    dst = tm.tm_isdst > 0 ? 1 : 0;
}

int ScalarInt(CADODataBase& db, const char* sql, bool* ok = nullptr) {
    try {
        CADORecordSet rs(&db);
        rs.Open(sql);
        if (ok) *ok = true;
        if (rs.GetRecordCount() == 0 || rs.IsFieldNull(0)) return 0;
        return (int)rs.GetLong(0);
    } catch (const _com_error&) {
        if (ok) *ok = false;
        return 0;
    }
}

}  // namespace

CString CADOHistory::ConnectFor(const CString& path) {
    CString s;
    s.Format("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s", path.GetString());
    return s;
}

BOOL CADOHistory::OpenIndex(CADODataBase& index, BOOL bCreate) {
    if (index.IsOpen()) return FALSE;
    std::string path = NativePath(m_strFolder, kIndexName);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (!bCreate) return FALSE;
        std::string error;
        if (!zyv::db::CreateDatabaseFile(path, error)) return FALSE;
        CADODataBase fresh;
        if (!fresh.Open(ConnectFor(path.c_str())) || !CreateTables(fresh, kIndexTables)) {
            fresh.Close();
            std::filesystem::remove(path, ec);
            return FALSE;
        }
        fresh.Close();
    }
    return index.Open(ConnectFor(path.c_str()));
}

BOOL CADOHistory::OpenDataFile(CADODataBase& data, LPCTSTR lpszFileName) {
    if (data.IsOpen()) return FALSE;
    std::string path = NativePath(m_strFolder, lpszFileName);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return FALSE;
    return data.Open(ConnectFor(path.c_str()));
}

BOOL CADOHistory::SelectLastDataFile(CADODataBase& index) {
    _strHistoryFileName.Empty();
    if (!index.IsOpen()) return FALSE;
    try {
        CADORecordSet rs(&index);
        rs.Open("SELECT FileID, FileName FROM HistoryManager order by FileName ASC");
        int n = rs.GetRecordCount();
        if (n == 0) return FALSE;
        rs.MoveLast();
        _nHistoryFileID = (int)rs.GetLong(0);
        _strHistoryFileName = rs.GetString(1);
        return TRUE;
    } catch (const _com_error&) {
        return FALSE;
    }
}

BOOL CADOHistory::CreateDataFile() {
    if (_strHistoryFileName.IsEmpty()) return FALSE;
    std::string path = NativePath(m_strFolder, _strHistoryFileName.GetString());
    std::string error;
    if (!zyv::db::CreateDatabaseFile(path, error)) return FALSE;
    CADODataBase db;
    BOOL ok = db.Open(ConnectFor(path.c_str())) && CreateTables(db, kDataTables);
    db.Close();
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return ok;
}

void CADOHistory::CollectFileTimes(CADODataBase& data, tagHistoryManagerRow& row) {
    std::snprintf(row.FileName, sizeof row.FileName, "%s", _strHistoryFileName.GetString());
    std::snprintf(row.FileLocation, sizeof row.FileLocation, "%s", m_strFolder.GetString());
    if (!data.IsOpen()) return;
    struct Range {
        const char* table;
        int *start, *startZone, *startDst, *end, *endZone, *endDst;
    } ranges[] = {
        {"Logon", &row.LogonStartTime, &row.LogonStartTimezone, &row.LogonStartDST, &row.LogonEndTime,
         &row.LogonEndTimezone, &row.LogonEndDST},
        {"NormalEvent", &row.NormalStartTime, &row.NormalStartTimezone, &row.NormalStartDST, &row.NormalEndTime,
         &row.NormalEndTimezone, &row.NormalEndDST},
        {"AlarmEvent", &row.AlarmStartTime, &row.AlarmStartTimezone, &row.AlarmStartDST, &row.AlarmEndTime,
         &row.AlarmEndTimezone, &row.AlarmEndDST},
    };
    for (auto& r : ranges) {
        for (int last = 0; last < 2; ++last) {
            CString sql;
            sql.Format("SELECT PCTime, PCTimezone, PCDST FROM %s ORDER BY PCTime %s", r.table, last ? "DESC" : "ASC");
            try {
                CADORecordSet rs(&data);
                rs.Open(sql);
                if (rs.GetRecordCount() == 0) continue;
                *(last ? r.end : r.start) = (int)rs.GetLong(0);
                *(last ? r.endZone : r.startZone) = (int)rs.GetLong(1);
                *(last ? r.endDst : r.startDst) = (int)rs.GetLong(2);
            } catch (const _com_error&) {
            }
        }
    }
}

BOOL CADOHistory::InsertFileRow(CADODataBase& index, const tagHistoryManagerRow& row) {
    if (!index.IsOpen()) return FALSE;
    std::vector<LONG> v = {row.FileStatus,        row.LogonStartTime,  row.LogonStartTimezone, row.LogonStartDST,
                           row.LogonEndTime,      row.LogonEndTimezone, row.LogonEndDST,       row.NormalStartTime,
                           row.NormalStartTimezone, row.NormalStartDST, row.NormalEndTime,     row.NormalEndTimezone,
                           row.NormalEndDST,      row.AlarmStartTime,  row.AlarmStartTimezone, row.AlarmStartDST,
                           row.AlarmEndTime,      row.AlarmEndTimezone, row.AlarmEndDST};
    CString sql = "INSERT INTO HistoryManager (FileStatus, LogonStartTime, LogonStartTimezone, LogonStartDST, "
                  "LogonEndTime, LogonEndTimezone, LogonEndDST, NormalStartTime, NormalStartTimezone, NormalStartDST, "
                  "NormalEndTime, NormalEndTimezone, NormalEndDST, AlarmStartTime, AlarmStartTimezone, AlarmStartDST, "
                  "AlarmEndTime, AlarmEndTimezone, AlarmEndDST, FileName, FileLocation) VALUES (?, ?, ?, ?, ?, ?, ?, "
                  "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    return index.Execute(sql, v, std::vector<CString>{CString(row.FileName), CString(row.FileLocation)});
}

void CADOHistory::UpdateDeviceTimeRanges(CADODataBase& data, CADODataBase& index, int nMode) {
    if (!data.IsOpen() || !index.IsOpen()) return;
    const char* tables[2][2] = {{"NormalEvent", "SubHistoryManagerNormal"}, {"AlarmEvent", "SubHistoryManagerAlarm"}};
    for (auto& t : tables) {
        CString sql;
        sql.Format("SELECT DeviceID, MIN(PCTime), MAX(PCTime) FROM %s GROUP BY DeviceID", t[0]);
        try {
            CADORecordSet rs(&data);
            rs.Open(sql);
            for (int i = 0, n = rs.GetRecordCount(); i < n; ++i, rs.MoveNext()) {
                LONG device = rs.GetLong(0), first = rs.GetLong(1), last = rs.GetLong(2);
                CString sub = t[1];
                if (nMode == 2) {
                    index.Execute("UPDATE " + sub + " SET EndTime = ?, Status = 1 WHERE FileID = ? AND DeviceID = ?",
                                  std::vector<LONG>{last, _nHistoryFileID, device}, {});
                    continue;
                }
                CString count;
                count.Format("SELECT COUNT(*) FROM %s WHERE FileID = %d AND DeviceID = %ld", sub.GetString(),
                             _nHistoryFileID, (long)device);
                if (nMode == 0 && ScalarInt(index, count) > 0) continue;
                index.Execute("INSERT INTO " + sub + " (FileID, DeviceID, StartTime, EndTime, Status) VALUES (?, ?, "
                                                     "?, 0, 0)",
                              std::vector<LONG>{_nHistoryFileID, device, first}, {});
            }
        } catch (const _com_error&) {
        }
    }
}

BOOL CADOHistory::InsertLogon(CADODataBase& data, int nUserID, int nUserGroupID, int nAction) {
    if (!data.IsOpen()) return FALSE;
    int zone = 0, dst = 0;
    PcTimeZone(zone, dst);
    CString sql;
    sql.Format("INSERT INTO Logon (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, LogonActionID) "
               "values('%d', '%d', '%d', '%d', '%d', '%d', '%d')",
               _nHistoryFileID, nUserID, nUserGroupID, (int)std::time(nullptr), zone, dst, nAction);
    return data.Execute(sql);
}

BOOL CADOHistory::UpdateLogonStart(CADODataBase& index, LPCTSTR lpszFileName, const tagHistoryManagerRow& row) {
    if (!index.IsOpen()) return FALSE;
    return index.Execute("UPDATE HistoryManager SET LogonStartTime = ?, LogonStartTimezone = ?, LogonStartDST = ? "
                         "WHERE FileName = ?",
                         std::vector<LONG>{row.LogonStartTime, row.LogonStartTimezone, row.LogonStartDST},
                         std::vector<CString>{CString(lpszFileName)});
}

BOOL CADOHistory::CheckAndRotate(LPCTSTR lpszFolder) {
    if (lpszFolder) m_strFolder = lpszFolder;
    CADODataBase data;
    if (!OpenDataFile(data, _strHistoryFileName)) return FALSE;
    int rows = ScalarInt(data, "SELECT COUNT(*) FROM Logon") + ScalarInt(data, "SELECT COUNT(*) FROM NormalEvent") +
               ScalarInt(data, "SELECT COUNT(*) FROM AlarmEvent");
    data.Close();
    if (rows < 10240) return FALSE;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    CString previous = _strHistoryFileName;
    _strHistoryFileName.Format("QHistory[%d%02d%02d-%02d%02d%02d].mdb", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                               tm.tm_hour, tm.tm_min, tm.tm_sec);
    CADODataBase index;
    BOOL ok = CreateDataFile() && OpenIndex(index);
    if (ok) {
        tagHistoryManagerRow row{};
        CADODataBase fresh;
        OpenDataFile(fresh, _strHistoryFileName);
        CollectFileTimes(fresh, row);
        fresh.Close();
        ok = InsertFileRow(index, row) && SelectLastDataFile(index);
    }
    index.Close();
    if (!ok) {
        _strHistoryFileName = previous;
        ++_nHistoryFailCount;
        return FALSE;
    }
    _nHistoryFailCount = 0;
    std::printf("-------- MAKE OK : %s --------\n", _strHistoryFileName.GetString());
    return TRUE;
}

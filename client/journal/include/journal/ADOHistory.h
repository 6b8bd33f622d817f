// CADOHistory: the journal writer. The journal lies in the data folder: the
// index "QHistoryManager.mdb" (made by the installation's first start, never
// here) lists the data files "QHistory[YYYYMMDD-hhmmss].mdb", each with its
// tables Logon, NormalEvent and AlarmEvent; exactly one data file is current
// (the shell's journal values name it). The writer makes data files, keeps
// their index rows and per-device rows, writes logon rows, and in
// CheckAndRotate closes a full current file and starts the next one.
//
// Every operation that takes a connection does nothing on a closed one and
// returns its failure value; a statement the database refuses is a failure.
#pragma once

#include <db/ado.h>
#include <mfc/cstring.h>

#include <ctime>
#include <functional>
#include <vector>

// A journal time: seconds since 1970 UTC, the zone's offset east of UTC and
// the daylight offset in force, both in minutes.
struct tagHistoryTime {
    int Time = 0;
    int Timezone = 0;
    int DST = 0;
};

// One HistoryManager row.
struct tagHistoryFileRow {
    int FileID;
    char FileName[256];
    char FileLocation[256];
    int FileStatus;  // 0 current, 1 closed (read back as -1)
    tagHistoryTime LogonStart, LogonEnd, NormalEventStart, NormalEventEnd, AlarmEventStart, AlarmEventEnd;
};

// One SubHistoryManagerNormal or SubHistoryManagerAlarm row.
struct tagHistoryDeviceRow {
    int Key, FileID, FileStatus, DeviceID;
    tagHistoryTime DeviceStart, DeviceEnd;
};

// Column positions of the journal files that readers rely on.
enum HistoryManagerColumn {
    kHmFileID = 0,
    kHmFileName = 1,
    kHmFileLocation = 2,
    kHmFileStatus = 3,
    kHmLogonStartTime = 4,
    kHmLogonEndTime = 7,
    kHmNormalEventStartTime = 10,
    kHmNormalEventEndTime = 13,
    kHmAlarmEventStartTime = 16,
    kHmAlarmEventEndTime = 19,
};
enum SubHistoryManagerColumn {
    kShFileID = 1,
    kShFileStatus = 2,
    kShDeviceID = 3,
    kShDeviceStartTime = 4,
    kShDeviceEndTime = 7
};
enum JournalRowColumn {
    kJrID = 0,
    kJrFileID = 1,
    kJrUserID = 2,
    kJrUserGroupID = 3,
    kJrPCTime = 6,
    kJrPCTimezone = 7,
    kJrPCDST = 8,
    kJrLogonActionID = 9,  // Logon
    kJrDeviceTime = 9,     // NormalEvent, AlarmEvent
    kJrDeviceTimezone = 10,
    kJrDeviceDST = 11,
    kJrEventItemID = 12,
    kJrDeviceID = 13,
    kJrEventChannelNumber = 14,
    kJrEventChannelName = 15,
};

// Logon actions of the Logon rows.
enum HistoryLogonAction { kLogonAccepted = 1, kLogonRefused = 2, kLogoff = 3 };

// A data file counts as full when its three tables' last counters add up to this.
constexpr int kHistoryFileRowLimit = 10240;
// The journal thread's check period and the number of failed creations in a
// row after which the journal stops.
constexpr unsigned kHistoryCheckPeriodMs = 300000;
constexpr int kHistoryMaxFailures = 5;

// The writer's clock: the time that names files and stamps rows, and the
// pause between closing a file and naming the next. Tests give their own.
class CHistoryClock {
public:
    virtual ~CHistoryClock() = default;
    virtual std::time_t Now();
    virtual void Wait(unsigned milliseconds);
};

// "QHistory[%d%02d%02d-%02d%02d%02d].mdb" of the local time t.
CString MakeHistoryFileName(std::time_t t);
// The folder (ending with a separator; a backslash stands for it) followed by the name.
CString HistoryPath(const CString& folder, const CString& name);
// The connection string of a journal file.
CString HistoryConnectString(const CString& path);

class CADOHistory {
public:
    CADOHistory();
    virtual ~CADOHistory();

    // The clock (null: the system's); kept, not owned.
    void SetClock(CHistoryClock* clock);
    // Called once when the fifth failed creation in a row stops the journal,
    // with the text to show the operator.
    void SetStopNotice(std::function<void(const CString&)> notice) { m_stopNotice = std::move(notice); }
    // The device ids the per-device rows are kept for (default: the
    // application's device cache, in list order).
    void SetDeviceSource(std::function<std::vector<int>()> source) { m_deviceSource = std::move(source); }

    void SetFolder(LPCTSTR lpszFolder) { m_strFolder = lpszFolder; }
    const CString& GetFolder() const { return m_strFolder; }

    // Opens the folder's index, or a data file of it, when the connection is
    // closed; FALSE when it was open or the file is missing (never created).
    BOOL OpenIndex(CADODataBase& index);
    BOOL OpenDataFile(CADODataBase& data, LPCTSTR lpszFileName);
    // Makes the data file folder + name with its three tables; FALSE when
    // it exists or cannot be made (a partly made file is removed).
    BOOL CreateDataFile(LPCTSTR lpszFileName);
    BOOL CreateDataFile() { return CreateDataFile(GetCurrentName()); }

    BOOL InsertFileRow(CADODataBase& index, const tagHistoryFileRow& row);
    BOOL UpdateFileRow(CADODataBase& index, const tagHistoryFileRow& row);
    BOOL UpdateLogonStart(CADODataBase& index, LPCTSTR lpszFileName, const tagHistoryTime& start);
    // Makes the index row with the greatest FileName current (name and
    // FileID); FALSE when the index is closed or empty (an open empty index
    // clears the current name).
    BOOL SelectLastDataFile(CADODataBase& index);
    BOOL FileRowExists(CADODataBase& index, LPCTSTR lpszFileName);
    BOOL InsertDeviceRow(CADODataBase& index, bool alarm, const tagHistoryDeviceRow& row);
    BOOL UpdateDeviceRow(CADODataBase& index, bool alarm, const tagHistoryDeviceRow& row);
    BOOL HasDeviceRow(CADODataBase& index, bool alarm, int deviceID);

    // A Logon row of the current file, stamped now with the PC's zone.
    BOOL InsertLogon(CADODataBase& data, int nUserID, int nUserGroupID, int nAction);
    // The first (mode 0) or last (mode 1) row's PC time of a table, or of a
    // device's rows their device time; FALSE with the time untouched when none.
    BOOL GetTableTime(CADODataBase& data, const char* table, int mode, tagHistoryTime& time);
    BOOL GetDeviceEventTime(CADODataBase& data, bool alarm, int mode, tagHistoryTime& time, int deviceID);
    // The table's last counter, -1 when empty or unreadable.
    int GetLastID(CADODataBase& data, const char* table);
    // The current file's row: name, folder and the six triples of its rows.
    void CollectFileTimes(CADODataBase& data, tagHistoryFileRow& row);
    // Mode 0 adds rows of devices that have none, 1 adds every device's row
    // for a new file, 2 closes every device's row of the current file.
    void UpdateDeviceTimeRanges(CADODataBase& data, CADODataBase& index, int nMode);

    // The journal thread's check; TRUE only when a new data file was started.
    BOOL CheckAndRotate(LPCTSTR lpszFolder);
    // The login's start: makes the first data file when the index lists
    // none, else checks the current one. TRUE when a new file was started.
    BOOL PrepareJournal(CADODataBase& index, CADODataBase& data);

private:
    CString GetCurrentName() const;
    void CloseConnections();
    BOOL StartNewFile(CADODataBase& index, CADODataBase& data, const CString& name);
    BOOL Fail(const CString& oldName, int oldID, const CString& newName);

    CADODataBase m_dbIndex;
    CADODataBase m_dbData;
    std::vector<int> m_devices;
    CString m_strFolder;
    CHistoryClock m_systemClock;
    CHistoryClock* m_pClock;
    std::function<void(const CString&)> m_stopNotice;
    std::function<std::vector<int>()> m_deviceSource;
};

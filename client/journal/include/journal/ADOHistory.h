// CADOHistory: the journal writer. The journal lies in a folder: an index
// "QHistoryManager.mdb" (table HistoryManager, one row per data file) and the
// data files "QHistory[YYYYMMDD-hhmmss].mdb" with the tables Logon,
// NormalEvent and AlarmEvent. The caller owns the connections.
#pragma once

#include <db/ado.h>
#include <mfc/cstring.h>

// ---- the journal's process-wide state ---------------------------------------
extern CString _strHistoryFileName;   // the current data file's name, "" when none
extern int _nHistoryFileID;           // its FileID in the index
extern BOOL _bHistoryLogonFirst;      // the first Logon row of the current file is written
extern BOOL _bHistoryAlarmFirst;
extern BOOL _bHistoryNormalFirst;
extern int _nHistoryFailCount;        // consecutive failed rotations

// An index row (HistoryManager).
struct tagHistoryManagerRow {
    int FileID;
    char FileName[256];
    char FileLocation[256];
    int FileStatus;
    int LogonStartTime, LogonStartTimezone, LogonStartDST;
    int LogonEndTime, LogonEndTimezone, LogonEndDST;
    int NormalStartTime, NormalStartTimezone, NormalStartDST;
    int NormalEndTime, NormalEndTimezone, NormalEndDST;
    int AlarmStartTime, AlarmStartTimezone, AlarmStartDST;
    int AlarmEndTime, AlarmEndTimezone, AlarmEndDST;
};

class CADOHistory {
public:
    void SetFolder(LPCTSTR lpszFolder) { m_strFolder = lpszFolder; }
    const CString& GetFolder() const { return m_strFolder; }
    // Opens '<folder>QHistoryManager.mdb' when the connection is closed; with
    // bCreate a missing index is made (with its table) first.
    BOOL OpenIndex(CADODataBase& index, BOOL bCreate = FALSE);
    BOOL OpenDataFile(CADODataBase& data, LPCTSTR lpszFileName);
    BOOL SelectLastDataFile(CADODataBase& index);
    // Starts a new data file when the current one holds 10240 rows or more.
    BOOL CheckAndRotate(LPCTSTR lpszFolder);
    // Creates the data file named by _strHistoryFileName with its tables.
    BOOL CreateDataFile();
    void CollectFileTimes(CADODataBase& data, tagHistoryManagerRow& row);
    BOOL InsertFileRow(CADODataBase& index, const tagHistoryManagerRow& row);
    // Per-device time ranges of the current file (the journal viewer's
    // look-up tables); rows of devices with events only.
    void UpdateDeviceTimeRanges(CADODataBase& data, CADODataBase& index, int nMode);
    BOOL InsertLogon(CADODataBase& data, int nUserID, int nUserGroupID, int nAction);
    BOOL UpdateLogonStart(CADODataBase& index, LPCTSTR lpszFileName, const tagHistoryManagerRow& row);

    static CString ConnectFor(const CString& path);

private:
    CString m_strFolder;
};

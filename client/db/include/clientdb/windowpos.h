// The window-position store: the ScreensInfo and WindowPosInfo rows of the
// setup database read into and written from their records (clientdb/
// records.h). Created on the stack for one save or load; every operation
// opens, uses and closes a recordset of its own on the connection given by
// SetDatabase (opening the connection first when it is closed).
#pragma once

#include <clientdb/records.h>
#include <db/afxdb.h>
#include <mfc/winuser.h>

// The current monitors as a configuration record of the user (id -1).
void BuildCurrentScreensInfo(tagScreensInfo& info, int nUserID);
// Whether a stored screen set-up is the current one: the monitor count and
// the six screen metrics.
bool SameScreensInfo(const tagScreensInfo& stored, const tagScreensInfo& current);
// A placement from a position record (its normal rectangle from the
// record's position and size).
WINDOWPLACEMENT PlacementFromRecord(const tagWindowPosInfo& info);
// The placement fields of a row (length, flags, show command, the minimised
// and maximised points, the normal rectangle as place and size).
void PlacementToRecord(const WINDOWPLACEMENT& wp, tagWindowPosInfo& info);

class CRSCtrlWindowPos {
public:
    CRSCtrlWindowPos() = default;
    virtual ~CRSCtrlWindowPos() = default;

    // Keeps the connection and a copy of its connection string, and loads the
    // text shown when the connection cannot be opened (string 285).
    void SetDatabase(CDatabase* pDatabase, const CString& strConnect);

    // 1 when the user has a ScreensInfo row (the first one is read), else 0.
    int LoadScreensInfo(int nUserID, tagScreensInfo* pInfo);
    // The ScreensInfoID of the user's first row, or -1.
    int GetScreensInfoID(int nUserID);
    bool AddScreensInfo(const tagScreensInfo* pInfo);
    // Rewrites the rows of the record's ScreensInfoID; 1 when there was one.
    int UpdateScreensInfo(const tagScreensInfo* pInfo);

    // 1 when a row matches (the last matching row wins), else 0 with the
    // record zeroed and MonitorDBClk -1.
    int LoadWindowPosInfo(int nUserID, int nScreensInfoID, int nWindowType, tagWindowPosInfo* pInfo);
    int DeleteWindowPosInfo(int nUserID, int nScreensInfoID, int nWindowType);
    int HasWindowPosInfo(int nUserID, int nScreensInfoID, int nWindowType);
    bool AddWindowPosInfo(const tagWindowPosInfo* pInfo);
    // Rewrites the rows of the record's user, configuration and window type.
    int UpdateWindowPosInfo(const tagWindowPosInfo* pInfo);

private:
    bool Connected();

    CDatabase* m_pDatabase = nullptr;
    CString m_strNoDriver;
    CString m_strConnect;
};

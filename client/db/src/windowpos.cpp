/*
 * Stores each user's monitor layout and window placements through MFC recordsets, and converts
 * between the records, the database rows and the Windows structures. The methods that touch the
 * database first call Connected(), which opens it on demand, so SetDatabase() has to come before
 * them. Database exceptions are caught inside and turned into the method's "nothing found" or
 * failure value, so a caller cannot tell an error from a missing row. The free functions at the
 * end use no database: they describe the current screens, compare two layouts and translate window
 * placements.
 */
#include <clientdb/windowpos.h>

#include <clientdb/recordsets.h>

#include <mfc/monitor.h>

#include <cstdio>
#include <cstring>

#include <mfc/msgbox.h>

namespace {

// String 285 of the client, for a program whose table lacks it.
const char kNoDriver[] = "Не установлен ODBC-драйвер для доступа.";

// The profile name as the record holds it: at most 255 bytes, cut at a
// character boundary, zero-terminated.
void CopyName(char (&dst)[256], const char* src, size_t n) {
    // dst is a reference to an array, so sizeof gives 256 and not the size of a pointer. One byte
    // is held back for the terminator.
    n = zyv::Utf8CutLength(src, n, sizeof dst - 1);
    // Clearing the whole buffer supplies the terminating zero and leaves no bytes of an earlier
    // name behind the new one.
    std::memset(dst, 0, sizeof dst);
    std::memcpy(dst, src, n);
}

// A record's name may fill all 256 bytes without a terminator.
CString NameOf(const char (&src)[256]) {
    char name[256];
    // strnlen stops at 256, so a name without a terminator is not read past its end. Such a name
    // loses at least its last byte here, because CopyName() keeps no more than 255.
    CopyName(name, src, strnlen(src, sizeof src));
    return CString(name);
}

CString ByUser(int user) {
    CString f;
    f.Format("[UserID] = %d", user);
    return f;
}

// User, screen layout and window type together identify a placement. Loading, deleting, testing
// and updating all use this filter and so address the same rows.
CString ByPlacement(int user, int screens, int type) {
    CString f;
    f.Format("[UserID] = %d AND [ScreensInfoID] = %d AND [WindowType] = %d", user, screens, type);
    return f;
}

// MFC throws its exceptions as pointers, and whoever catches one has to delete it. The pointer
// must not be used after this call.
void Discard(CDBException* e) { e->Delete(); }

// ScreensInfoID is left out, so neither adding nor rewriting a row sets its key from the record.
// The overloads let AddRow() and RewriteRows() serve both tables.
void ToRow(CRSScreensInfo& rs, const tagScreensInfo& r) {
    rs.m_UserID = r.UserID;
    rs.m_MonitorCount = r.MonitorCount;
    rs.m_ScreenWidth = r.ScreenWidth;
    rs.m_ScreenHeight = r.ScreenHeight;
    rs.m_VirtualScreenWidth = r.VirtualScreenWidth;
    rs.m_VirtualScreenHeight = r.VirtualScreenHeight;
    rs.m_VirtualScreenXPos = r.VirtualScreenXPos;
    rs.m_VirtualScreenYPos = r.VirtualScreenYPos;
    rs.m_BarStateProfileName = NameOf(r.BarStateProfileName);
}

// Leaves out WindowPosInfoID, the row's own key, and turns any nonzero flag into TRUE.
void ToRow(CRSWindowPosInfo& rs, const tagWindowPosInfo& r) {
    rs.m_UserID = r.UserID;
    rs.m_ScreensInfoID = r.ScreensInfoID;
    rs.m_WindowType = r.WindowType;
    rs.m_ShowHide = r.ShowHide ? TRUE : FALSE;
    rs.m_FullScreen = r.FullScreen ? TRUE : FALSE;
    rs.m_WPLength = r.WPLength;
    rs.m_WPFlag = r.WPFlag;
    rs.m_WPShowCmd = r.WPShowCmd;
    rs.m_WPMinXPos = r.WPMinXPos;
    rs.m_WPMinYPos = r.WPMinYPos;
    rs.m_WPMaxXPos = r.WPMaxXPos;
    rs.m_WPMaxYPos = r.WPMaxYPos;
    rs.m_WPNormalXPos = r.WPNormalXPos;
    rs.m_WPNormalYPos = r.WPNormalYPos;
    rs.m_WPNormalWidth = r.WPNormalWidth;
    rs.m_WPNormalHeight = r.WPNormalHeight;
    rs.m_MonitorCNT = r.MonitorCNT;
    rs.m_MonitorDBClk = r.MonitorDBClk;
}

// The 16-bit columns are read back sign-extended.
int32_t Short(int v) { return static_cast<int16_t>(v); }

// Adds the record as a new row of its table; false on a database error.
template <class RS, class Info>
bool AddRow(CDatabase* db, const Info& info) {
    try {
        // The recordset is a local, so it is destroyed on both ways out, before the handler runs
        // in the case of an error.
        RS rs(db);
        rs.Open();
        rs.AddNew();
        ToRow(rs, info);
        rs.Update();
        return true;
    } catch (CDBException* e) {
        Discard(e);
        return false;
    }
}

// Rewrites every row the filter selects with the record: 1 when there was
// one, 0 when there was none or a database error ended it.
template <class RS, class Info>
int RewriteRows(CDatabase* db, const CString& filter, const Info& info) {
    try {
        RS rs(db);
        rs.m_strFilter = filter;
        rs.Open();
        int found = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // The fields have to be filled between Edit() and Update(); MFC writes only what was
            // changed after Edit().
            rs.Edit();
            ToRow(rs, info);
            rs.Update();
            // Tells that a row matched, not that its values differed or how many there were.
            found = 1;
        }
        return found;
    } catch (CDBException* e) {
        Discard(e);
        return 0;
    }
}

}  // namespace

// Only remembers the database and the connect string; opening waits until a method needs it. The
// database object must outlive the calls made here.
void CRSCtrlWindowPos::SetDatabase(CDatabase* pDatabase, const CString& strConnect) {
    m_pDatabase = pDatabase;
    m_strConnect = strConnect;
    if (!m_strNoDriver.LoadString(285)) m_strNoDriver = kNoDriver;
}

// Returns true at once if the database is open and otherwise tries to open it. Without a database
// it fails silently; a failed opening shows the message, and since nothing is remembered, the next
// call tries again.
bool CRSCtrlWindowPos::Connected() {
    if (!m_pDatabase) return false;
    if (m_pDatabase->IsOpen()) return true;
    BOOL opened = FALSE;
    try {
        opened = m_pDatabase->OpenEx(m_strConnect.GetString());
    } catch (CDBException* e) {
        Discard(e);
    }
    // Reached both when OpenEx() returned FALSE and when it threw, so the two kinds of failure end
    // in the same message.
    if (!opened) {
        AfxMessageBox(m_strNoDriver.GetString(), MB_OK);
        return false;
    }
    return true;
}

// Returns 1 with the user's first row, or 0 when there is none, no connection or an error. The
// record is cleared first, so nothing from an earlier use remains in it.
int CRSCtrlWindowPos::LoadScreensInfo(int nUserID, tagScreensInfo* pInfo) {
    std::memset(pInfo, 0, sizeof *pInfo);
    if (!Connected()) return 0;
    try {
        CRSScreensInfo rs(m_pDatabase);
        rs.m_strFilter = ByUser(nUserID);
        rs.Open();
        if (rs.IsEOF()) return 0;
        rs.MoveFirst();
        pInfo->ScreensInfoID = rs.m_ScreensInfoID;
        pInfo->UserID = rs.m_UserID;
        pInfo->MonitorCount = Short(rs.m_MonitorCount);
        pInfo->ScreenWidth = Short(rs.m_ScreenWidth);
        pInfo->ScreenHeight = Short(rs.m_ScreenHeight);
        pInfo->VirtualScreenWidth = Short(rs.m_VirtualScreenWidth);
        pInfo->VirtualScreenHeight = Short(rs.m_VirtualScreenHeight);
        // The origin of the virtual screen is negative when a monitor stands left of the primary
        // one. Short() restores the sign: -1920 read back as 63616 becomes -1920 again.
        pInfo->VirtualScreenXPos = Short(rs.m_VirtualScreenXPos);
        pInfo->VirtualScreenYPos = Short(rs.m_VirtualScreenYPos);
        CopyName(pInfo->BarStateProfileName, rs.m_BarStateProfileName.GetString(),
                 rs.m_BarStateProfileName.GetLength());
        return 1;
    } catch (CDBException* e) {
        Discard(e);
        return 0;
    }
}

// Here -1 is the value for "no row, no connection or an error", unlike the 0 that
// LoadScreensInfo() returns.
int CRSCtrlWindowPos::GetScreensInfoID(int nUserID) {
    if (!Connected()) return -1;
    try {
        CRSScreensInfo rs(m_pDatabase);
        rs.m_strFilter = ByUser(nUserID);
        rs.Open();
        if (rs.IsEOF()) return -1;
        return rs.m_ScreensInfoID;
    } catch (CDBException* e) {
        Discard(e);
        return -1;
    }
}

bool CRSCtrlWindowPos::AddScreensInfo(const tagScreensInfo* pInfo) {
    return Connected() && AddRow<CRSScreensInfo>(m_pDatabase, *pInfo);
}

// Selects by the record's own key, so ScreensInfoID must come from a stored row. A record fresh
// from BuildCurrentScreensInfo() carries -1 there and needs the real key first.
int CRSCtrlWindowPos::UpdateScreensInfo(const tagScreensInfo* pInfo) {
    if (!Connected()) return 0;
    CString filter;
    filter.Format("[ScreensInfoID] = %d", pInfo->ScreensInfoID);
    return RewriteRows<CRSScreensInfo>(m_pDatabase, filter, *pInfo);
}

int CRSCtrlWindowPos::LoadWindowPosInfo(int nUserID, int nScreensInfoID, int nWindowType, tagWindowPosInfo* pInfo) {
    std::memset(pInfo, 0, sizeof *pInfo);
    // Set before the first return, so a record that was not found reads -1 here while its other
    // fields are 0.
    pInfo->MonitorDBClk = -1;
    if (!Connected()) return 0;
    try {
        CRSWindowPosInfo rs(m_pDatabase);
        rs.m_strFilter = ByPlacement(nUserID, nScreensInfoID, nWindowType);
        rs.Open();
        if (rs.IsEOF()) return 0;
        // Runs through all matching rows, each overwriting the one before, so with several rows
        // the last one counts.
        for (; !rs.IsEOF(); rs.MoveNext()) {
            pInfo->WindowPosInfoID = rs.m_WindowPosInfoID;
            pInfo->UserID = rs.m_UserID;
            pInfo->ScreensInfoID = rs.m_ScreensInfoID;
            pInfo->WindowType = Short(rs.m_WindowType);
            pInfo->ShowHide = rs.m_ShowHide ? 1 : 0;
            pInfo->FullScreen = rs.m_FullScreen ? 1 : 0;
            pInfo->WPLength = Short(rs.m_WPLength);
            pInfo->WPFlag = Short(rs.m_WPFlag);
            pInfo->WPShowCmd = Short(rs.m_WPShowCmd);
            pInfo->WPMinXPos = Short(rs.m_WPMinXPos);
            pInfo->WPMinYPos = Short(rs.m_WPMinYPos);
            pInfo->WPMaxXPos = Short(rs.m_WPMaxXPos);
            pInfo->WPMaxYPos = Short(rs.m_WPMaxYPos);
            pInfo->WPNormalXPos = Short(rs.m_WPNormalXPos);
            pInfo->WPNormalYPos = Short(rs.m_WPNormalYPos);
            pInfo->WPNormalWidth = Short(rs.m_WPNormalWidth);
            pInfo->WPNormalHeight = Short(rs.m_WPNormalHeight);
            pInfo->MonitorCNT = Short(rs.m_MonitorCNT);
            pInfo->MonitorDBClk = Short(rs.m_MonitorDBClk);
        }
        return 1;
    } catch (CDBException* e) {
        Discard(e);
        return 0;
    }
}

int CRSCtrlWindowPos::DeleteWindowPosInfo(int nUserID, int nScreensInfoID, int nWindowType) {
    if (!Connected()) return 0;
    try {
        CRSWindowPosInfo rs(m_pDatabase);
        rs.m_strFilter = ByPlacement(nUserID, nScreensInfoID, nWindowType);
        rs.Open();
        int found = 0;
        // MFC needs a move after Delete() before the recordset can be used again; MoveNext() in
        // the loop head does this. The result is 1 for one or more rows, not their number.
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Delete();
            found = 1;
        }
        return found;
    } catch (CDBException* e) {
        Discard(e);
        return 0;
    }
}

// A 0 can also mean that the database could not be opened or read, so it does not prove that the
// row is missing.
int CRSCtrlWindowPos::HasWindowPosInfo(int nUserID, int nScreensInfoID, int nWindowType) {
    if (!Connected()) return 0;
    try {
        CRSWindowPosInfo rs(m_pDatabase);
        rs.m_strFilter = ByPlacement(nUserID, nScreensInfoID, nWindowType);
        rs.Open();
        return rs.IsEOF() ? 0 : 1;
    } catch (CDBException* e) {
        Discard(e);
        return 0;
    }
}

// Adds a row without looking for one with the same user, layout and window type;
// HasWindowPosInfo() answers that beforehand.
bool CRSCtrlWindowPos::AddWindowPosInfo(const tagWindowPosInfo* pInfo) {
    return Connected() && AddRow<CRSWindowPosInfo>(m_pDatabase, *pInfo);
}

// Finds the rows by user, layout and window type from the record; WindowPosInfoID plays no part. A
// 0 tells the caller that nothing was rewritten.
int CRSCtrlWindowPos::UpdateWindowPosInfo(const tagWindowPosInfo* pInfo) {
    if (!Connected()) return 0;
    return RewriteRows<CRSWindowPosInfo>(m_pDatabase,
                                         ByPlacement(pInfo->UserID, pInfo->ScreensInfoID, pInfo->WindowType), *pInfo);
}

void BuildCurrentScreensInfo(tagScreensInfo& s, int nUserID) {
    std::memset(&s, 0, sizeof s);
    // Marks the record as not yet stored; it is not a key to search by.
    s.ScreensInfoID = -1;
    s.UserID = nUserID;
    s.MonitorCount = GetSystemMetrics(SM_CMONITORS);
    s.ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    s.ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    s.VirtualScreenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    s.VirtualScreenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    s.VirtualScreenXPos = GetSystemMetrics(SM_XVIRTUALSCREEN);
    s.VirtualScreenYPos = GetSystemMetrics(SM_YVIRTUALSCREEN);
    // The name depends only on the user, so user 7 gets "RizararUzeziviV_BS_7" whatever the
    // screens are.
    std::snprintf(s.BarStateProfileName, sizeof s.BarStateProfileName, "RizararUzeziviV_BS_%d", nUserID);
}

// Compares the monitor count, the sizes and the virtual origin only. The ids and the profile name
// are left out, so a stored record can match one just built, whose ScreensInfoID is -1.
bool SameScreensInfo(const tagScreensInfo& a, const tagScreensInfo& b) {
    return a.MonitorCount == b.MonitorCount && a.ScreenWidth == b.ScreenWidth && a.ScreenHeight == b.ScreenHeight &&
           a.VirtualScreenWidth == b.VirtualScreenWidth && a.VirtualScreenHeight == b.VirtualScreenHeight &&
           a.VirtualScreenXPos == b.VirtualScreenXPos && a.VirtualScreenYPos == b.VirtualScreenYPos;
}

WINDOWPLACEMENT PlacementFromRecord(const tagWindowPosInfo& r) {
    WINDOWPLACEMENT wp{};
    // SetWindowPlacement() fails unless length is the size of the structure. It is taken from the
    // record, so the record must have been filled from a valid placement.
    wp.length = static_cast<UINT>(r.WPLength);
    wp.flags = static_cast<UINT>(r.WPFlag);
    wp.showCmd = static_cast<UINT>(r.WPShowCmd);
    wp.ptMinPosition = {r.WPMinXPos, r.WPMinYPos};
    wp.ptMaxPosition = {r.WPMaxXPos, r.WPMaxYPos};
    // The record keeps a width and a height, while the Windows rectangle wants the right and
    // bottom edges: x 100 with width 800 gives the edges 100 and 900.
    wp.rcNormalPosition = {r.WPNormalXPos, r.WPNormalYPos, r.WPNormalXPos + r.WPNormalWidth,
                           r.WPNormalYPos + r.WPNormalHeight};
    return wp;
}

// The reverse of PlacementFromRecord(). Only the WP fields are set; the ids, the window type, the
// show and full-screen flags and the monitor fields are left for the caller to fill.
void PlacementToRecord(const WINDOWPLACEMENT& wp, tagWindowPosInfo& r) {
    r.WPLength = static_cast<int>(wp.length);
    r.WPFlag = static_cast<int>(wp.flags);
    r.WPShowCmd = static_cast<int>(wp.showCmd);
    r.WPMinXPos = wp.ptMinPosition.x;
    r.WPMinYPos = wp.ptMinPosition.y;
    r.WPMaxXPos = wp.ptMaxPosition.x;
    r.WPMaxYPos = wp.ptMaxPosition.y;
    r.WPNormalXPos = wp.rcNormalPosition.left;
    r.WPNormalYPos = wp.rcNormalPosition.top;
    // The difference of the edges also holds on a monitor left of the primary one: -1820 to -1020
    // gives 800.
    r.WPNormalWidth = wp.rcNormalPosition.right - wp.rcNormalPosition.left;
    r.WPNormalHeight = wp.rcNormalPosition.bottom - wp.rcNormalPosition.top;
}

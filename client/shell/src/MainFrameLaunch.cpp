// Starting, tracking and ending the other programs: the player, the map
// viewer, the instant player and the two discovery helpers. Every program is
// started by its absolute path in the install folder; a running copy is
// ended by its exact executable name (same user, same root).
#include <shell/MainFrame.h>

#include <devices/DialogDeviceManager.h>
#include <shell/Programs.h>
#include <shell/resource.h>
#include <shell/UserCache.h>
#include <videowall/WndMonitor.h>
#include <zyvcommon/Console.h>

#include <mfc/msgbox.h>
#include <win/files.h>
#include <win/process.h>
#include <win/roots.h>
#include <win/window.h>

#include <cstring>

namespace {

// The install folder with its trailing separator.
CString InstallFolder(const CString& frameFolder) {
    if (!frameFolder.IsEmpty()) return frameFolder;
    return CString(zyv::InstallRoot().c_str()) + "/";
}

// "program" arguments, the program quoted when its path holds a blank.
CString CommandLine(const CString& program, const CString& args) {
    CString line;
    if (program.Find(' ') >= 0) line.Format("\"%s\" %s", (LPCSTR)program, (LPCSTR)args);
    else line.Format("%s %s", (LPCSTR)program, (LPCSTR)args);
    return line;
}

BOOL StartProgram(const CString& folder, LPCSTR file, const CString& args, BOOL bHidden, BOOL bInherit,
                  BOOL bSetCurrent) {
    if (bSetCurrent) SetCurrentDirectory(folder);
    CString line = CommandLine(folder + file, args);
    STARTUPINFOA si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    if (bHidden) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof(pi));
    std::string buffer((LPCSTR)line);
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, bInherit, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &si, &pi))
        return FALSE;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return TRUE;
}

}  // namespace

int CMainFrame::KillProcessByName(LPCSTR lpszFileName) {
    if (!lpszFileName || !*lpszFileName) return 0;
    HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (!hSnap || hSnap == INVALID_HANDLE_VALUE) {
        CConsole::Trace("lpfCreateToolhelp32Snapshot Failed");
        return 0;
    }
    PROCESSENTRY32 pe;
    memset(&pe, 0, sizeof(pe));
    pe.dwSize = sizeof(pe);
    int result = 0;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32First(hSnap, &pe); more; more = Process32Next(hSnap, &pe)) {
        // The exact file name only (the case of ".exe" aside).
        if (pe.th32ProcessID == self || strlen(pe.szExeFile) != strlen(lpszFileName) ||
            !zyv::ProcessNameMatches(pe.szExeFile, lpszFileName))
            continue;
        HANDLE hProcess = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pe.th32ProcessID);
        if (hProcess) {
            if (TerminateProcess(hProcess, 0)) {
                // Gone before a new copy is started.
                WaitForSingleObject(hProcess, 2000);
                result = 1;
            }
            CloseHandle(hProcess);
        }
        break;
    }
    CloseHandle(hSnap);
    return result;
}

// The ended copy is waited for by KillProcessByName; the pause after it is
// kept only when a copy was running.
void CMainFrame::KillUpnpSearchHelper() {
    if (KillProcessByName(UPNP_HELPER_EXE)) Sleep(500);
}

void CMainFrame::KillCameraDiscoveryHelper() {
    if (KillProcessByName(CAMERA_HELPER_EXE)) Sleep(500);
}

void CMainFrame::OnLaunchPlayer() { LaunchPlayer(); }
void CMainFrame::OnLaunchSiteMap() { LaunchSiteMap(); }

void CMainFrame::LaunchPlayer() {
    // A recorder that accepts one session only: the client gives its live
    // video up and locks itself while the player runs.
    if (HasSingleSessionDevice()) {
        bool showing = false;
        for (int grid : {GRID_MAIN, GRID_SECOND})
            for (int tile = 0; tile < 64 && !showing; ++tile)
                if (CWndMonitor* m = GridMonitor(grid, tile)) showing = m->m_info.lMonitorKey >= 0;
        if (showing && AfxMessageBox(IDS_EXCLUSIVE_PLAYER, MB_OKCANCEL | MB_ICONWARNING) != IDOK) return;
        m_nExclusivePlayer = 1;
        PrepareConfiguration();
        ModifyStyle(WS_SYSMENU, 0);
        SendMessage(0x4F2, 0, 0);
    } else {
        m_nExclusivePlayer = 0;
    }
    if (_hPlayerWnd) {
        if (::IsWindow(_hPlayerWnd) && ::IsWindowVisible(_hPlayerWnd)) {
            ::ShowWindow(_hPlayerWnd, SW_RESTORE);
            ::SetForegroundWindow(_hPlayerWnd);
            _bPlayerRunning = 1;
            return;
        }
        KillProcessByName(PLAYER_EXE);
        Sleep(500);
    }
    _hPlayerWnd = HWND{};
    _bPlayerRunning = 0;
    m_dwPlayerProcess = 0;
    CString args;
    args.Format("%u %u", (unsigned)_UserInfo.UserID, HwndToValue(m_hWnd));
    if (StartProgram(InstallFolder(m_strInstallFolder), PLAYER_EXE, args, FALSE, FALSE, TRUE)) {
        m_bPlayerStarted = 1;
        _bPlayerRunning = 1;
    } else {
        KillProcessByName(PLAYER_EXE);
    }
}

void CMainFrame::LaunchSiteMap() {
    // Running: ignored, unless the window it announced has gone without a
    // word (the program crashed), which would keep it from starting for the
    // rest of the run.
    if (_bSiteMapRunning && !(_hSiteMapWnd && !::IsWindow(_hSiteMapWnd))) return;
    if (_hSiteMapWnd) {
        if (::IsWindow(_hSiteMapWnd)) {
            ::ShowWindow(_hSiteMapWnd, SW_RESTORE);
            ::SetForegroundWindow(_hSiteMapWnd);
            _bSiteMapRunning = 1;
            return;
        }
        KillProcessByName(SITEMAP_EXE);
        Sleep(500);
    }
    _hSiteMapWnd = HWND{};
    _bSiteMapRunning = 0;
    m_dwSiteMapProcess = 0;
    CString args;
    args.Format("%u %u %u", (unsigned)_UserInfo.UserID, (unsigned)_UserInfo.UserGroupID, HwndToValue(m_hWnd));
    if (StartProgram(InstallFolder(m_strInstallFolder), SITEMAP_EXE, args, FALSE, TRUE, TRUE)) {
        m_bSiteMapStarted = 1;
        _bSiteMapRunning = 1;
    } else {
        KillProcessByName(SITEMAP_EXE);
    }
}

BOOL CMainFrame::StartInstantPlayer() {
    KillProcessByName(INSTANT_PLAYER_EXE);
    _hInstantPlayerWnd = HWND{};
    CString args;
    args.Format("%u %u", (unsigned)_UserInfo.UserID, HwndToValue(m_hWnd));
    if (StartProgram(InstallFolder(m_strInstallFolder), INSTANT_PLAYER_EXE, args, FALSE, FALSE, TRUE)) return TRUE;
    KillProcessByName(INSTANT_PLAYER_EXE);
    return FALSE;
}

void CMainFrame::LaunchUpnpSearchHelper() {
    KillUpnpSearchHelper();
    if (!m_pDialogDeviceManager) return;
    m_pDialogDeviceManager->ProgressStartBusy();
    CString args;
    args.Format("%u", HwndToValue(m_hWnd));
    if (!StartProgram(InstallFolder(m_strInstallFolder), UPNP_HELPER_EXE, args, TRUE, FALSE, FALSE)) {
        m_pDialogDeviceManager->ProgressEndBusy();
        KillProcessByName(UPNP_HELPER_EXE);
        CConsole::Trace("Failed to Execute Ostrabel.exe !!\n");
    }
}

void CMainFrame::LaunchCameraDiscoveryHelper() {
    KillCameraDiscoveryHelper();
    CString args;
    args.Format("%u", HwndToValue(m_hWnd));
    if (!StartProgram(InstallFolder(m_strInstallFolder), CAMERA_HELPER_EXE, args, TRUE, FALSE, FALSE)) {
        KillProcessByName(CAMERA_HELPER_EXE);
        CConsole::Trace("Failed to Execute Pelandro.exe !!\n");
    }
}

LRESULT CMainFrame::OnSiteMapDestroyed(WPARAM, LPARAM) {
    // Only the process that announced the map viewer ends it.
    const DWORD sender = zyv::CurrentSenderProcessId();
    if (!m_dwSiteMapProcess || sender != m_dwSiteMapProcess) {
        CConsole::Trace("Map viewer end refused from process %u\n", (unsigned)sender);
        return 0;
    }
    tagWindowPosInfo placement = m_SiteMapPlacement;
    placement.WindowType = 3;
    StorePlacementRecord(&placement);
    _hSiteMapWnd = HWND{};
    _bSiteMapRunning = 0;
    m_dwSiteMapProcess = 0;
    KillProcessByName(SITEMAP_EXE);
    return 0;
}

LRESULT CMainFrame::OnPlayerDestroyed(WPARAM, LPARAM) {
    const DWORD sender = zyv::CurrentSenderProcessId();
    if (!m_dwPlayerProcess || sender != m_dwPlayerProcess) {
        CConsole::Trace("Player end refused from process %u\n", (unsigned)sender);
        return 0;
    }
    tagWindowPosInfo placement = m_PlayerPlacement;
    placement.WindowType = 4;
    StorePlacementRecord(&placement);
    _hPlayerWnd = HWND{};
    _bPlayerRunning = 0;
    m_dwPlayerProcess = 0;
    if (m_nExclusivePlayer == 1) {
        m_nExclusivePlayer = 0;
        ReloadAfterConfiguration();
        ModifyStyle(0, WS_SYSMENU);
        // The client stays locked: the player's end is no password. The
        // operator's login when the frame is restored unlocks it, tells the
        // partners and reloads the rights.
    }
    return 0;
}

void CMainFrame::OnSysCommand(UINT nID, LPARAM lParam) {
    const UINT cmd = nID & 0xFFF0;
    if (m_nExclusivePlayer == 1 && (cmd == SC_RESTORE || cmd == SC_MAXIMIZE)) return;
    CMDIFrameWnd::OnSysCommand(nID, lParam);
}

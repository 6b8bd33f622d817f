// Brisvane's main frame and its messages with the client.
//
// Records and messages are taken only from the client's process (the one
// that started the map viewer and owns the window named on its command
// line), records only at their exact size. The two rows relayed to the
// client (3547 and 3548) carry a pointer, so they are taken only from this
// process: the instant viewer running inside it sends them.
#include <siteviewer/MainFrame.h>

#include <siteviewer/Brisvane.h>
#include <siteviewer/BrisvaneStartup.h>
#include <siteviewer/BrisvaneView.h>
#include <siteviewer/resource.h>

#include <shell/ProgramRecords.h>
#include <zyvcommon/Console.h>

#include <mfc/minmaxinfo.h>
#include <mfc/monitor.h>
#include <mfc/msgbox.h>
#include <win/message.h>
#include <win/window.h>

#include <cstring>

// Runs the frame window as a partner of the client's window. Outward it reports its creation, its
// destruction and each change of position; inward it checks the sender, then locks, closes or
// reloads, or hands an event record to the view. Locking is a small handshake over m_bLocked and
// m_bUnlockRequested, spread over OnLockWindow, OnSysCommand and OnLoginResult. Full screen swaps
// the window's style and keeps the earlier placement in m_savedPlacement for the way back.
#define WM_CLIENTCLOSING_B 0x806B
#define WM_CLIENTCLOSING_C 0x806C

namespace brisvane {

namespace {
CMainFrame* s_pFrame = nullptr;
// Dereferences without a test, so callers must first ask BrisvaneApp() or FromClient().
CBrisvaneApp& App() { return *BrisvaneApp(); }
HWND ClientWindow() { return BrisvaneApp() ? App().m_hClientWnd : HWND{}; }
bool FromClient() { return BrisvaneApp() && App().IsFromClient(); }
// A sender id of 0 is taken to mean that the message came from inside this process.
bool FromThisProcess() { return zyv::CurrentSenderProcessId() == 0; }
}  // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SYSCOMMAND()
ON_WM_GETMINMAXINFO()
ON_WM_COPYDATA()
ON_MESSAGE(WM_WINDOWPOSCHANGED, OnWindowPosChangedMsg)
ON_MESSAGE(WM_LOCKWINDOW, OnLockWindow)
ON_MESSAGE(WM_SCREENSAVERSTOPRESULT, OnLoginResult)
ON_MESSAGE(WM_CLIENTCLOSING, OnClientClosing)
ON_MESSAGE(WM_CLIENTCLOSING_B, OnClientClosing)
ON_MESSAGE(WM_CLIENTCLOSING_C, OnClientClosing)
ON_MESSAGE(WM_SETFONTOPTIONS, OnSetFontOptions)
ON_MESSAGE(WM_OPTIONSCHANGED, OnOptionsChanged)
ON_MESSAGE(WM_EVENTMODENOTICE, OnEventModeNotice)
ON_MESSAGE(WM_VIDEOOPTIONRECORD, OnVideoOptionRow)
ON_MESSAGE(WM_WINDOWPOSRECORD, OnWindowPosRow)
END_MESSAGE_MAP()

CMainFrame* CMainFrame::Get() { return s_pFrame; }

CMainFrame::CMainFrame() { s_pFrame = this; }

CMainFrame::~CMainFrame() {
    // The pointer is cleared just by the frame that holds it, so destroying an older frame does
    // not drop a newer one.
    if (s_pFrame == this) s_pFrame = nullptr;
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* mmi) {
    mmi->ptMinTrackSize = POINT{kMinTrackWidth, kMinTrackHeight};
    Default();
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.hMenu = nullptr;
    // Without this style MFC does not add the document's name to the frame's title.
    cs.style &= ~FWS_ADDTOTITLE;
    return TRUE;
}

// The result says whether a client window was known, not what it answered. SendMessage waits, so
// the frame stands still until the client has handled the message.
int CMainFrame::SendToClient(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND client = ClientWindow();
    if (!client) {
        CConsole::Trace("Failed to SendMessage to Viewer. Message=%u \n", message);
        return 0;
    }
    ::SendMessage(client, message, wParam, lParam);
    CConsole::Trace("OK! SendMessage to Viewer. Message=%u \n", message);
    return 1;
}

// Whatever the trace lines say, this is a SendMessage and returns after the client has handled the
// request.
int CMainFrame::SendUnlockRequest() {
    HWND client = ClientWindow();
    if (!client) {
        CConsole::Trace("Failed to PostMessage to Viewer. Message=%u \n", (unsigned)WM_UNLOCKREQUEST);
        return 0;
    }
    ::SendMessage(client, WM_UNLOCKREQUEST, 0, 0);
    CConsole::Trace("OK! PostMessage to Viewer. Message=%u \n", (unsigned)WM_UNLOCKREQUEST);
    return 1;
}

// WM_COPYDATA has to be sent and not posted, because the data need only live until the call
// returns. TRUE means the record was sent, not that the client accepted it.
BOOL CMainFrame::SendRecordToClient(ULONG_PTR code, const void* data, DWORD size) {
    HWND client = ClientWindow();
    if (!client || !m_hWnd) return FALSE;
    COPYDATASTRUCT cds{code, size, const_cast<void*>(data)};
    ::SendMessage(client, WM_COPYDATA, static_cast<WPARAM>(HwndToValue(m_hWnd)), reinterpret_cast<LPARAM>(&cds));
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    ::SetMenu(m_hWnd, nullptr);
    // The handle goes out once the base class has created the frame, so the client gets a window
    // it can already talk to.
    SendToClient(WM_SITEMAPCREATED, 0, static_cast<LPARAM>(HwndToValue(m_hWnd)));
    return 0;
}

void CMainFrame::OnDestroy() {
    CFrameWnd::OnDestroy();
    HWND client = ClientWindow();
    if (!client) {
        CConsole::Trace("Failed to SendMessage to Viewer. Message=%u \n", (unsigned)WM_SITEMAPDESTROYED);
        return;
    }
    ::SendMessage(client, WM_SITEMAPDESTROYED, 0, 0);
    CConsole::Trace("OK! SendMessage to Viewer. Message=%u \n", (unsigned)WM_SITEMAPDESTROYED);
}

tagWindowPosInfo CMainFrame::BuildPlacementRecord() {
    WINDOWPLACEMENT wp{};
    // Windows expects the structure's size here before it fills in the rest.
    wp.length = sizeof wp;
    GetWindowPlacement(&wp);
    m_placementRecord = PlacementRecord(BrisvaneApp() ? App().m_nUserID : 0,
                                        BrisvaneApp() ? App().m_bFullScreenByte : 0, wp);
    return m_placementRecord;
}

LRESULT CMainFrame::OnWindowPosChangedMsg(WPARAM, LPARAM) {
    // The default handling turns this message into WM_SIZE and WM_MOVE. Without it the frame would
    // no longer lay out its contents.
    Default();
    const tagWindowPosInfo record = BuildPlacementRecord();
    SendRecordToClient(CD_SITEMAPPLACEMENT, &record, sizeof record);
    return 0;
}

void CMainFrame::OnSysCommand(UINT nID, LPARAM lParam) {
    // While locked and minimised, the frame swallows restore, maximise and close, and asks the
    // client to unlock instead. The flag limits this to one request until OnLoginResult clears it.
    if (m_bLocked && IsIconic() && (nID == SC_MAXIMIZE || nID == SC_CLOSE || nID == SC_RESTORE)) {
        if (!m_bUnlockRequested) {
            SendUnlockRequest();
            m_bUnlockRequested = true;
        }
        return;
    }
    CFrameWnd::OnSysCommand(nID, lParam);
}

LRESULT CMainFrame::OnLockWindow(WPARAM, LPARAM) {
    if (!FromClient()) return 0;
    ShowWindow(SW_SHOWMINIMIZED);
    m_bLocked = true;
    return 0;
}

LRESULT CMainFrame::OnLoginResult(WPARAM wParam, LPARAM) {
    if (!FromClient()) return 0;
    // Non-zero means the login succeeded. On zero the frame stays locked and minimised, but the
    // request flag is still cleared, so the next attempt to restore asks again.
    if (wParam != 0) {
        // ShowWindow does not pass through OnSysCommand, so the lock that is still set does not
        // stop it.
        ShowWindow(SW_RESTORE);
        m_bLocked = false;
    }
    m_bUnlockRequested = false;
    return 0;
}

LRESULT CMainFrame::OnClientClosing(WPARAM, LPARAM) {
    if (!FromClient()) return 0;
    // WM_CLOSE goes straight to the normal closing path, so the client can close the frame even
    // while it is locked.
    SendMessage(WM_CLOSE, 0, 0);
    return 0;
}

LRESULT CMainFrame::OnSetFontOptions(WPARAM, LPARAM) {
    if (!FromClient()) return 0;
    // The options must be reloaded before the view is told, because the panels take their colours
    // from the application's copy.
    App().ReloadFontOptions();
    if (m_pView) m_pView->ApplyDisplayColours();
    return 0;
}

LRESULT CMainFrame::OnOptionsChanged(WPARAM, LPARAM) {
    if (!FromClient()) return 0;
    if (m_pView) m_pView->Reload();
    return 0;
}

LRESULT CMainFrame::OnEventModeNotice(WPARAM, LPARAM) {
    if (!FromClient()) return 0;
    CString text;
    text.LoadString(IDS_EVENT_MODE_NOTICE);
    // The box is modal: a client that used SendMessage waits until the user closes it.
    AfxMessageBox(text, MB_OK);
    return 0;
}

BOOL CMainFrame::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pcds) {
    // The checks run from code to sender to size, and the data is not touched until all have
    // passed.
    if (!pcds || pcds->dwData != CD_EVENTRECORD) {
        CConsole::Trace("WM_COPYDATA %u ignored\n", pcds ? (unsigned)pcds->dwData : 0u);
        return FALSE;
    }
    if (!FromClient()) {
        CConsole::Trace("Event record refused: not from the client\n");
        return FALSE;
    }
    if (pcds->cbData != CD_EVENTRECORD_SIZE || !pcds->lpData) {
        CConsole::Trace("Event record refused: %u bytes instead of %u\n", (unsigned)pcds->cbData,
                        (unsigned)CD_EVENTRECORD_SIZE);
        return FALSE;
    }
    (void)pWnd;
    tagDeviceEventInfo copy;
    // The copy reads sizeof copy bytes while the test above compares with CD_EVENTRECORD_SIZE, so
    // the two must stay equal. It lives on this stack, which is why the view gets it by
    // SendMessage and must not keep the pointer.
    std::memcpy(&copy, pcds->lpData, sizeof copy);
    if (m_pView && m_pView->m_hWnd)
        ::SendMessage(m_pView->m_hWnd, WM_MAPEVENT, reinterpret_cast<WPARAM>(&copy), 0);
    // FALSE is the answer for a delivered event too, so the sender cannot read success from it.
    return FALSE;
}

LRESULT CMainFrame::OnVideoOptionRow(WPARAM, LPARAM lParam) {
    if (!FromThisProcess() || !lParam) {
        CConsole::Trace("Video option row refused: not from this process\n");
        return 0;
    }
    // The message carries no length, so the sender must point to at least CD_VIDEOOPTION_SIZE
    // readable bytes.
    SendRecordToClient(CD_VIDEOOPTION, reinterpret_cast<const void*>(lParam), CD_VIDEOOPTION_SIZE);
    return 0;
}

LRESULT CMainFrame::OnWindowPosRow(WPARAM, LPARAM lParam) {
    if (!FromThisProcess() || !lParam) {
        CConsole::Trace("Window position row refused: not from this process\n");
        return 0;
    }
    SendRecordToClient(CD_WINDOWPOSINFO, reinterpret_cast<const void*>(lParam), CD_WINDOWPOSINFO_SIZE);
    return 0;
}

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg) {
    // Return and Escape end here whether or not the view is in full screen, so they do not reach
    // the window that has the focus.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
        if (pMsg->wParam == VK_ESCAPE && m_pView && m_pView->IsFullScreen()) m_pView->ToggleFullScreen();
        return TRUE;
    }
    return CFrameWnd::PreTranslateMessage(pMsg);
}

// Switching off relies on an earlier call that switched on, since it goes back to the placement
// saved there.
void CMainFrame::SetFullScreen(BOOL on) {
    if (on) {
        m_savedPlacement.length = sizeof m_savedPlacement;
        // Saved before the frame is hidden or restyled; afterwards the user's own size and state
        // would be lost.
        GetWindowPlacement(&m_savedPlacement);
        ShowWindow(SW_HIDE);
        ModifyStyle(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0);
        ShowWindow(SW_SHOWMAXIMIZED);
        // A frame without a caption covers its whole monitor, also where no
        // window manager maximises it.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        CRect now;
        GetWindowRect(&now);
        if (GetMonitorInfo(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor) &&
            now != CRect(monitor.rcMonitor))
            MoveWindow(&monitor.rcMonitor);
        if (m_pView) m_pView->ShowSidePanels(SW_HIDE);
        // The zero size does no harm: CFrameWnd lays out from its real client area, and this makes
        // it do so again now that the side panels are hidden.
        SendMessage(WM_SIZE, 0 /* SIZE_RESTORED */, 0);
    } else {
        ShowWindow(SW_HIDE);
        ModifyStyle(0, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
        ShowWindow(SW_SHOWNORMAL);
        // The placement comes after the caption and borders are back, so it applies to the framed
        // window, and it also restores a maximised state.
        SetWindowPlacement(&m_savedPlacement);
        if (m_pView) m_pView->ShowSidePanels(SW_SHOW);
    }
}

}  // namespace brisvane

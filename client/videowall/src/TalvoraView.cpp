// The main view and what sets its routing apart from the other walls.
#include <videowall/TalvoraView.h>

#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <clientdb/printpage.h>
#include <mfc/printdlg.h>

// Gives the framework the run-time class it needs to create the view from a document template, so
// the class has to keep a constructor without arguments.
IMPLEMENT_DYNCREATE(CTalvoraView, CView)

CTalvoraView::CTalvoraView() : CMonitorWall(1) {}

// Deletes only what this view made or was handed to own. m_pControlPanel is left alone because it
// may point to the same object as m_pOwnPanel, and deleting it too would free the panel twice.
CTalvoraView::~CTalvoraView() {
    delete m_pOwnPanel;
    delete m_pGrid;
}

// Can run more than once: the grid and the panel are made only while their pointers are null. The
// grid starts with an empty rectangle because LayoutView gives it its real size further down.
void CTalvoraView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    if (!m_pGrid) {
        auto* grid = new CWndMonitorManager();
        grid->Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 1);
        SetWallGrid(grid);
    }
    if (!m_pOwnPanel)
        if (CWallHost* host = GetWallHost()) m_pOwnPanel = host->CreateControlPanel(this, this);
    // A panel that was already assigned is kept; the view's own one only fills the gap.
    if (m_pOwnPanel && !m_pControlPanel) m_pControlPanel = m_pOwnPanel;
    if (m_pControlPanel && m_pControlPanel->GetSafeHwnd()) m_pControlPanel->ShowWindow(SW_SHOW);
    LayoutView();
    m_pGrid->m_nDivision = 4;
    m_pGrid->CreateMonitors(64);
    ApplyDivision(4);
}

// Outside full screen the panel takes the bottom 39 pixels and one row stays free above it. For a
// client height of 600 the grid gets rows 0 to 559 and the panel starts at 561. The first test is
// needed because WM_SIZE can arrive before the grid exists.
void CTalvoraView::LayoutView() {
    if (!m_pGrid || !m_pGrid->GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    if (m_bFullScreen) {
        m_pGrid->MoveWindow(0, 0, client.Width(), client.Height());
        // An empty rectangle takes the panel off the screen without touching its visible style, so
        // leaving full screen only has to move it back.
        if (m_pControlPanel) m_pControlPanel->MoveWindow(0, 0, 0, 0);
    } else {
        m_pGrid->MoveWindow(0, 0, client.Width(), std::max(0, client.Height() - 40));
        if (m_pControlPanel) m_pControlPanel->MoveWindow(0, client.Height() - 39, client.Width(), 39);
    }
}

bool CTalvoraView::RoutingBlocked() const {
    CWallHost* host = GetWallHost();
    return host && host->IsRoutingBlocked();
}

// At the last tile of the division the selection passes to the second screen, if that is visible.
// With a division of 4 and tile 3 selected, 3 + 1 >= 4 sends the message and 3 is returned. With
// no selection or in single mode the base class decides.
int CTalvoraView::SelectNextMonitor() {
    if (!m_pGrid) return -1;
    if (m_pGrid->m_nSelected < 0 || m_pGrid->m_bSingleMode) return CMonitorWall::SelectNextMonitor();
    const int result = m_pGrid->m_nSelected;
    CWallHost* host = GetWallHost();
    if (result + 1 >= m_pGrid->m_nDivision && host && host->IsDualScreenVisible()) {
        // The frame gives the second screen's first tile the selection.
        host->SendFrameMessage(WM_SELECTSECONDMONITOR, 0, 0);
        return result;
    }
    return CMonitorWall::SelectNextMonitor();
}

BOOL CTalvoraView::PreTranslateMessage(MSG* pMsg) {
    if (pMsg) {
        // The key may have come to a tile or another child: the view is the
        // window the handling works out the target tile for.
        MSG copy = *pMsg;
        // Only the copy is redirected, so a key that is not a PTZ key goes on to the base class
        // with its own window.
        copy.hwnd = m_hWnd;
        CWallHost* host = GetWallHost();
        if (host && host->HandlePtzKeyMessage(&copy)) return TRUE;
    }
    return CView::PreTranslateMessage(pMsg);
}

BOOL CTalvoraView::DestroyWindow() {
    // Has to come before the base call, while the view and its tiles still have their windows.
    CloseConnectionsForDestroy(false);
    return CView::DestroyWindow();
}

// The event list prints itself, one page per message, 31 rows a page.
void CTalvoraView::OnFilePrint(bool direct) {
    CWallHost* host = GetWallHost();
    CWnd* list = host ? host->GetEventPrintList() : nullptr;
    const int pages = host ? host->GetEventPrintPageCount() : 0;
    if (!list || pages <= 0) return;
    CPrintDialog dlg(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                     this);
    CDC own;
    CDC dc;
    if (direct) {
        // Here two CDC objects share one handle; the Detach at the end leaves its deletion to own.
        if (!own.CreateDefaultPrinterDC() || !dc.Attach(own.GetSafeHdc())) return;
    } else if (dlg.DoModal() != IDOK || !dc.Attach(dlg.GetPrinterDC())) {
        return;
    }
    if (dc.StartDoc("Talvora") > 0) {
        m_nPrintRow = 0;
        const RECT area{0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)};
        for (int page = 0; page < pages; ++page) {
            // A page that cannot start ends the loop, but EndDoc still closes the job.
            if (dc.StartPage() <= 0) break;
            auto* printPage = new CPrintPage(area, &dc, 1);
            // SendMessage returns only after the list has drawn, so the page can be deleted at
            // once. The first rows passed are 0, 31, 62 and so on.
            list->SendMessage(WM_PRINTEVENTPAGE, WPARAM(printPage), LPARAM(m_nPrintRow));
            delete printPage;
            dc.EndPage();
            m_nPrintRow += 31;
        }
        dc.EndDoc();
    }
    m_nPrintRow = -1;
    dc.Detach();  // the context stays its maker's
}

LRESULT CTalvoraView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CWallHost* host = GetWallHost();
    switch (message) {
    case WM_SIZE: {
        LRESULT r = CView::WindowProc(message, wParam, lParam);
        LayoutView();
        return r;
    }
    case WM_DESTROY: {
        LRESULT r = CView::WindowProc(message, wParam, lParam);
        ForgetConnections();
        return r;
    }
    case WM_MONITORCLICKED:
        if (host) host->SendFrameMessage(WM_SELECTMAINMONITOR, wParam, lParam);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == 57607 || LOWORD(wParam) == 57608) {  // print, print direct
            OnFilePrint(LOWORD(wParam) == 57608);
            return 0;
        }
        return CView::WindowProc(message, wParam, lParam);
    case WM_MONITORFULLSCREEN:
        if (host) host->HideLiveControlWindows();
        SendPanelCommand(1122);
        return 0;
    default: {
        LRESULT result = 0;
        // Wall messages are offered to the shared handling first; what it declines goes to the
        // framework.
        if (HandleWallMessage(message, wParam, lParam, &result)) return result;
        return CView::WindowProc(message, wParam, lParam);
    }
    }
}

void CTalvoraView::SetViewMode(int mode) {
    CMonitorWall::SetViewMode(mode);
    // A mode outside 0 to 3 still reaches the base class but leaves the panel as it was.
    if (mode < 0 || mode > 3 || !m_pControlPanel || !m_pControlPanel->GetSafeHwnd()) return;
    // The panel's Screen Patterns (1244) and full-screen (1122) buttons.
    if (CWnd* w = m_pControlPanel->GetDlgItem(1244)) w->EnableWindow(mode == 0 || mode == 1);
    if (CWnd* w = m_pControlPanel->GetDlgItem(1122)) w->EnableWindow(TRUE);
    m_pControlPanel->SendMessage(WM_PANELVIEWMODE, WPARAM(mode), 0);
}

void CTalvoraView::OnConnectionsChanged() {
    if (m_pControlPanel && m_pControlPanel->GetSafeHwnd())
        m_pControlPanel->SendMessage(WM_PANELTILECOUNTS, WPARAM(CountConnectedTiles()), LPARAM(CountEventTiles()));
}

// The second-screen window: its own grid and strip, full screen, the
// selection it shares with the main view, and its placement bookkeeping.
#include <panes/DialogDualScreen.h>

#include <panes/DialogMonitorControlPanel.h>
#include <shell/FrameRecords.h>
#include <shell/ScreenConfig.h>

#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

CDialogDualScreen::CDialogDualScreen(CWnd* pParent) : CDialog(IDD, pParent), CMonitorWall(GRID_SECOND) {}

// m_pControlPanel is only a second pointer to m_pOwnPanel, so the panel is deleted once, through
// the owning pointer.
CDialogDualScreen::~CDialogDualScreen() {
    delete m_pOwnPanel;
    delete m_pGrid;
}

// Create runs OnInitDialog before it returns, so the grid and the strip exist even though the
// window has not been shown to the user.
BOOL CDialogDualScreen::CreateHidden(CWnd* pParent) {
    if (!Create(IDD, pParent)) return FALSE;
    ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CDialogDualScreen::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_pGrid) {
        auto* grid = new CWndMonitorManager();
        // The size is empty here; LayoutWindow below gives the grid its real one.
        grid->Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 1);
        SetWallGrid(grid);
    }
    // The strip is the wall's control panel, in the band under the grid.
    if (!m_pOwnPanel)
        if (CWallHost* host = GetWallHost()) m_pOwnPanel = host->CreateControlPanel(this, this);
    m_pControlPanel = m_pOwnPanel;
    if (m_pControlPanel && m_pControlPanel->GetSafeHwnd()) m_pControlPanel->ShowWindow(SW_SHOW);
    LayoutWindow();
    m_pGrid->m_nDivision = 4;
    // All 64 tiles are made at once, while SelectNextMonitor steps only through the first
    // m_nDivision of them.
    m_pGrid->CreateMonitors(64);
    // The second screen's tiles offer its own context menu.
    m_pGrid->SetContextMenuMode(3);
    ApplyDivision(4);
    SetViewMode(1);
    // The main view holds the selection at first.
    m_pGrid->m_nSelected = -1;
    return TRUE;
}

// In full screen the grid takes the whole client area and the strip is hidden; otherwise the strip
// gets the band at the bottom.
void CDialogDualScreen::LayoutWindow() {
    if (!m_pGrid || !m_pGrid->GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    if (m_bFullScreen) {
        m_pGrid->MoveWindow(0, 0, client.Width(), client.Height());
        if (m_pControlPanel) m_pControlPanel->ShowWindow(SW_HIDE);
        return;
    }
    // The max keeps the height from going negative when the window is shorter than the strip. The
    // strip starts one pixel below the grid's end, which leaves a thin line between them.
    m_pGrid->MoveWindow(0, 0, client.Width(), std::max(0, client.Height() - kStripHeight));
    if (m_pControlPanel) {
        m_pControlPanel->MoveWindow(0, client.Height() - kStripHeight + 1, client.Width(), kStripHeight - 1);
        m_pControlPanel->ShowWindow(SW_SHOW);
        m_pControlPanel->Invalidate();
    }
}

void CDialogDualScreen::SetFullScreen(bool bFullScreen) {
    if (!GetSafeHwnd()) return;
    // Set before any window change below: the WM_WINDOWPOSCHANGED handler reads it, and so does
    // not store the full-screen placement in _wpDualScreen.
    m_bFullScreen = bFullScreen;
    _bDualScreenFullScreen = bFullScreen ? 1 : 0;
    auto* panel = dynamic_cast<CDialogMonitorControlPanel*>(m_pControlPanel);
    constexpr DWORD kFrame = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (bFullScreen) {
        // The placement must be read before the window is hidden and loses its frame, as it is
        // what leaving full screen restores.
        GetWindowPlacement(&m_wpNormal);
        ShowWindow(SW_HIDE);
        ModifyStyle(kFrame, 0);
        WINDOWPLACEMENT wp = m_wpNormal;
        wp.showCmd = SW_SHOWMAXIMIZED;
        SetWindowPlacement(&wp);
        if (panel) panel->ShowPanelControls(FALSE);
    } else {
        ShowWindow(SW_HIDE);
        ModifyStyle(0, kFrame);
        WINDOWPLACEMENT wp = m_wpNormal;
        // A zero length means that no placement was saved, so the current one is used.
        if (wp.length == 0) GetWindowPlacement(&wp);
        // The window comes back at its normal size, even if it was maximized before full screen.
        wp.showCmd = SW_SHOWNORMAL;
        SetWindowPlacement(&wp);
        if (panel) panel->ShowPanelControls(TRUE);
    }
    // Needed after the style change, because the client area differs with and without the frame.
    LayoutWindow();
}

// Connections are closed first, then modes 2 and 3 fall back to 1, and only then is the selection
// dropped, so the controls are updated for a wall with no selected tile.
void CDialogDualScreen::ResetSelection() {
    CloseAllConnections();
    if (m_nViewMode == 2 || m_nViewMode == 3) SetViewMode(1);
    if (m_pGrid) {
        m_pGrid->m_nSelected = -1;
        UpdateControlsForSelectedMonitor();
        m_pGrid->RedrawSelectionFrame();
    }
    // The main view takes the selection back when it holds none.
    CWallHost* host = GetWallHost();
    if (host && !host->GetSelectedMonitor(GRID_MAIN)) host->SendFrameMessage(WM_SELECTMAINMONITOR, 0, 0);
}

// Closing only hides the window. The grid and the panel stay alive, so it can be shown again
// without being rebuilt.
void CDialogDualScreen::OnCloseWindow() {
    _bDualScreenShown = 0;
    ResetSelection();
    ShowWindow(SW_HIDE);
}

// Returns the tile to use now and moves the selection on for the next call. With a division of 4
// and tile 2 selected it returns 2 and selects 3; the call after that returns 3 and asks the frame
// to select in the main view.
int CDialogDualScreen::SelectNextMonitor() {
    if (!m_pGrid) return -1;
    // With nothing selected, or with a single tile shown large, the base class decides.
    if (m_pGrid->m_nSelected < 0 || m_pGrid->m_bSingleMode) return CMonitorWall::SelectNextMonitor();
    const int result = m_pGrid->m_nSelected;
    const int next = result + 1;
    if (next < m_pGrid->m_nDivision) {
        m_pGrid->m_nSelected = next;
        UpdateControlsForSelectedMonitor();
    } else if (CWallHost* host = GetWallHost()) {
        // The next click fills the main view's first tile.
        host->SendFrameMessage(WM_SELECTMAINMONITOR, 0, 0);
    }
    return result;
}

void CDialogDualScreen::SetViewMode(int mode) {
    CMonitorWall::SetViewMode(mode);
    static const char* const kSources[4] = {"", "Камера", "Custom Salvo", "Устройство"};
    // The range test protects the four-entry table; another mode keeps the last text.
    if (mode >= 0 && mode <= 3) m_strViewSource = kSources[mode];
    if (m_pControlPanel && m_pControlPanel->GetSafeHwnd()) {
        // Screen patterns can be chosen in mode 1 only.
        if (CWnd* w = m_pControlPanel->GetDlgItem(IDC_PANEL_PATTERNS)) w->EnableWindow(mode == 1);
        if (CWnd* w = m_pControlPanel->GetDlgItem(IDC_PANEL_FULLSCREEN)) w->EnableWindow(TRUE);
    }
}

void CDialogDualScreen::OnConnectionsChanged() {
    m_nConnectedTiles = CountConnectedTiles();
    m_nEventTiles = CountEventTiles();
    // Without a grid the last known division is kept.
    m_nDivision = m_pGrid ? m_pGrid->m_nDivision : m_nDivision;
}

void CDialogDualScreen::GoToPreset(int nPreset, int nSpeed) {
    if (auto* panel = dynamic_cast<CDialogMonitorControlPanel*>(m_pControlPanel)) panel->GoToPreset(nPreset, nSpeed);
}

void CDialogDualScreen::ApplyColourOptions() {
    if (GetSafeHwnd()) Invalidate();
}

void CDialogDualScreen::ApplyRenderOptions() {
    // A tile with a negative lMonitorKey is passed over.
    for (int t = 0; t < 64; ++t)
        if (CWndMonitor* m = Tile(t); m && m->m_info.lMonitorKey >= 0) m->ApplyRenderOptions();
}

BOOL CDialogDualScreen::DestroyWindow() {
    // Must come before the base call, while the tile windows still exist.
    CloseConnectionsForDestroy(true);
    return CDialog::DestroyWindow();
}

BOOL CDialogDualScreen::PreTranslateMessage(MSG* pMsg) {
    if (pMsg) {
        MSG copy = *pMsg;
        // The host gets a copy addressed to this dialog, whichever child has the focus; the
        // original message stays unchanged for the base class.
        copy.hwnd = m_hWnd;
        CWallHost* host = GetWallHost();
        if (host && host->HandlePtzKeyMessage(&copy)) return TRUE;
        // CDialog would turn Enter into IDOK and Escape into IDCANCEL, which by default end the
        // dialog, so both keys stop here.
        if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CDialogDualScreen::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_FULLSCREEN) {
        OnFullScreen();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CDialogDualScreen::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CWallHost* host = GetWallHost();
    switch (message) {
    case WM_SIZE: {
        LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        LayoutWindow();
        return r;
    }
    case WM_WINDOWPOSCHANGED: {
        LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        // The placement the frame stores follows every move and size made
        // outside full screen.
        WINDOWPLACEMENT wp{};
        if (!m_bFullScreen && GetWindowPlacement(&wp) && wp.showCmd != SW_HIDE) _wpDualScreen = wp;
        return r;
    }
    case WM_CLOSE: OnCloseWindow(); return 0;
    case WM_DESTROY: {
        LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        // Runs after the base class has handled the destruction.
        ForgetConnections();
        return r;
    }
    case WM_MONITORCLICKED:
        // The frame makes it the selected tile of both walls.
        if (host) host->SendFrameMessage(WM_SELECTSECONDMONITOR, wParam, lParam);
        return 0;
    case WM_MONITORFULLSCREEN:
        // The live control windows are hidden before the switch, so they are not left over the
        // full-screen grid.
        if (host) host->HideLiveControlWindows();
        OnFullScreen();
        return 0;
    default: {
        LRESULT result = 0;
        // The wall gets the first look at other messages; what it does not handle goes to the
        // dialog.
        if (HandleWallMessage(message, wParam, lParam, &result)) return result;
        return CDialog::WindowProc(message, wParam, lParam);
    }
    }
}

// The panorama window: one device's cameras in a row across the screen.
#include <panes/DialogPanorama.h>

#include <panes/DialogDockWindow1.h>
#include <panes/DialogMonitorControlPanel.h>
#include <shell/FrameRecords.h>
#include <shell/MainFrame.h>

#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <mfc/monitor.h>

namespace {

// The window's buttons: kept hidden, their commands go to the wall's panel.
const UINT kButtons[] = {IDC_PANEL_INVERT,   IDC_PANEL_RECORD,   IDC_PANEL_STOP_RECORD, IDC_PANEL_SNAPSHOT,
                         IDC_PANEL_PRINT,    IDC_PANEL_INSTANT,  IDC_PANEL_AUDIO_ON,    IDC_PANEL_AUDIO_OFF,
                         IDC_PANEL_MIC_ON,   IDC_PANEL_MIC_OFF,  IDC_PANEL_ZOOM,        IDC_PANEL_EMAIL,
                         IDC_PANEL_FTP,      IDC_PANEL_RELAY,    IDC_PANEL_OSD,         IDC_PANEL_DEINTERLACE,
                         IDC_PANEL_PANORAMA};

}  // namespace

// Splits the screen width into n equal tiles, gives the row a 4:3 tile height and centres it
// vertically. On a 1920 x 1080 screen with division 4, a tile is 480 wide and 360 high, so the
// result is {0, 360, 1920, 720}. A division that IsWallDivision refuses gives way to the fallback,
// and a refused fallback gives way to 4.
RECT PanoramaPlacement(int screenWidth, int screenHeight, int division, int fallback) {
    const int n = IsWallDivision(division) ? division : (IsWallDivision(fallback) ? fallback : 4);
    const int tileWidth = screenWidth / n;
    const int height = tileWidth * 3 / 4;
    const int top = (screenHeight - height) / 2;
    return RECT{0, top, screenWidth, top + height};
}

CDialogPanorama::CDialogPanorama(CWnd* pParent) : CDialog(IDD, pParent), CMonitorWall(GRID_PANORAMA) {
    m_nViewMode = 3;
}

// The window owns both the panel and the grid created in OnInitDialog, so they are freed here and
// nowhere else in this class.
CDialogPanorama::~CDialogPanorama() {
    delete m_pControlPanel;
    delete m_pGrid;
}

BOOL CDialogPanorama::CreateHidden(CWnd* pParent) {
    if (!Create(IDD, pParent)) return FALSE;
    ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CDialogPanorama::OnInitDialog() {
    CDialog::OnInitDialog();
    // A grid that already exists is kept, so running the initialisation again does not build a
    // second one.
    if (!m_pGrid) {
        auto* grid = new CWndMonitorManager();
        grid->Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 1);
        SetWallGrid(grid);
    }
    for (UINT id : kButtons)
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    // The buttons' actions are the wall panel's, on the panorama's tile; the panel stays hidden.
    if (!m_pControlPanel)
        if (CWallHost* host = GetWallHost()) {
            // The dialog can do without a panel: with no host, or when none is created,
            // initialisation simply goes on.
            m_pControlPanel = host->CreateControlPanel(this, this);
            if (m_pControlPanel && m_pControlPanel->GetSafeHwnd()) m_pControlPanel->ShowWindow(SW_HIDE);
        }
    CRect client;
    GetClientRect(&client);
    m_pGrid->MoveWindow(0, 0, client.Width(), client.Height());
    m_pGrid->m_nDivision = 4;
    // The tiles are made once, up front; ApplyDivision later calls only SetPanoramaDivision and
    // creates none.
    m_pGrid->CreateMonitors(64);
    m_pGrid->SetPanoramaDivision(4);
    SetViewMode(3);
    return TRUE;
}

void CDialogPanorama::ApplyDivision(int count) {
    if (!IsWallDivision(count) || !m_pGrid) return;
    m_pGrid->SetPanoramaDivision(count);
}

void CDialogPanorama::SetViewMode(int) {
    // The window knows only the whole device, its tiles not editable.
    CMonitorWall::SetViewMode(3);
}

CWndMonitor* CDialogPanorama::SelectedTile() const {
    return m_pGrid ? Tile(m_pGrid->m_nSelected) : nullptr;
}

void CDialogPanorama::UpdateControlsForSelectedMonitor() {
    CMonitorWall::UpdateControlsForSelectedMonitor();
    // The panorama's tiles never hold the frame's selection: the main
    // view's and the second screen's windows keep theirs.
}

// Goes through the site tree rather than opening the device directly: the device is selected
// there, then read back through the host, so the selection must succeed before GetTreeDevice is
// called. The tree is reset first, so its earlier state is gone even when FALSE is returned. The
// window is moved and shown only once the device's data is there.
BOOL CDialogPanorama::OpenForDevice(int nUserID, int nSiteID, int nDeviceID) {
    CDialogDockWindow1* sites = _pMainFrame ? _pMainFrame->GetSitesPane() : nullptr;
    if (!sites || !sites->m_tree.GetSafeHwnd()) return FALSE;
    CTreeCtrlSite& tree = sites->m_tree;
    tree.Reset();
    if (!tree.SelectDevice(nUserID, nSiteID, nDeviceID)) return FALSE;
    WallCameraSet device;
    CWallHost* host = GetWallHost();
    if (!host || !host->GetTreeDevice(0, 0, &device)) return FALSE;
    // SM_CXSCREEN and SM_CYSCREEN measure the primary monitor, so the row is placed there. If the
    // device's division is not a wall division, the grid's current one decides the height.
    const RECT r = PanoramaPlacement(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), device.nDivision,
                                     m_pGrid ? m_pGrid->m_nDivision : 4);
    MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top);
    ShowWindow(SW_SHOWNORMAL);
    SetViewMode(3);
    // The message goes through this window's own WindowProc, which offers it to HandleWallMessage.
    // The 1 asks for opening and the 0 names the tree, the same one GetTreeDevice read above.
    // SendMessage waits until the handling is done.
    SendMessage(WM_DVRCLICK, 1, 0);
    return TRUE;
}

// The selection is cleared after the base has run, so that nothing the base selects remains; panel
// buttons then do nothing until a tile is selected.
void CDialogPanorama::OnDvrClick(WPARAM open, LPARAM tree) {
    CMonitorWall::OnDvrClick(open, tree);
    if (m_pGrid) m_pGrid->m_nSelected = -1;
}

// Finishes a drag from a tree onto tile t. The tile's m_nTreeKind tells which tree to ask: kind 0
// makes the frame cancel its drag, and kind 3, a whole device, replaces what the panorama shows.
void CDialogPanorama::OnMonitorSelected(int t) {
    CWallHost* host = GetWallHost();
    CWndMonitor* tile = Tile(t);
    if (!host || !tile) return;
    const int tree = tile->m_nTreeKind;
    const int kind = host->GetTreeDragKind(tree);
    if (kind == 0) {
        host->SendFrameMessage(WM_CANCELMAINDRAG, WPARAM(t), 0);
        return;
    }
    // A single camera or a screen layout does nothing here.
    WallCameraSet device;
    // The device is read before the connections are closed, so a failed read leaves the current
    // pictures running. The drag is cleared only at the end, on both trees.
    if (kind != 3 || !host->GetTreeDevice(tree, 1, &device)) return;
    CloseAllConnections();
    if (m_pGrid) m_pGrid->m_nSelected = -1;
    m_nDeviceRequestTree = tree;
    OpenCameraSet(3, device.nDivision, device.site, -1, "", device.entries);
    host->ClearTreeDrag(0);
    host->ClearTreeDrag(1);
}

// Closing only hides the window, so the same object can be shown again by OpenForDevice.
// Connections, view mode and selection are put back here, because the destructor does not run.
void CDialogPanorama::OnCloseWindow() {
    if (_pMainFrame) _pMainFrame->m_nPanoramaSource = -1;
    CloseAllConnections();
    SetViewMode(3);
    if (m_pGrid) m_pGrid->m_nSelected = -1;
    ShowWindow(SW_HIDE);
}

// Connections are closed while the window handle still exists; WM_DESTROY follows from the base
// call and runs ForgetConnections.
BOOL CDialogPanorama::DestroyWindow() {
    CloseConnectionsForDestroy(true);
    return CDialog::DestroyWindow();
}

BOOL CDialogPanorama::PreTranslateMessage(MSG* pMsg) {
    if (pMsg) {
        // Key messages usually carry the handle of the focused child. The host gets a copy
        // addressed to this dialog, while the original stays unchanged for CDialog below.
        MSG copy = *pMsg;
        copy.hwnd = m_hWnd;
        CWallHost* host = GetWallHost();
        if (host && host->HandlePtzKeyMessage(&copy)) return TRUE;
        // CDialog would turn Return and Escape into IDOK and IDCANCEL, so both are swallowed here;
        // Escape hides the host's live control windows instead.
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) return TRUE;
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
            if (host) host->HideLiveControlWindows();
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CDialogPanorama::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The offset from ID_DIVISION_FIRST is the index into kPanelDivisions, so ID_DIVISION_FIRST +
    // 3 applies kPanelDivisions[3]. The range must stay within that table's length.
    if (id >= ID_DIVISION_FIRST && id < ID_DIVISION_FIRST + 10) {
        ApplyDivision(kPanelDivisions[id - ID_DIVISION_FIRST]);
        return TRUE;
    }
    // These three are also in kButtons, so they have to be caught before the loop, which would
    // otherwise send them to the panel.
    switch (id) {
    case IDC_PANEL_OSD:
    case IDC_PANEL_DEINTERLACE:
    case IDC_PANEL_PANORAMA: return TRUE;
    default: break;
    }
    for (UINT button : kButtons)
        if (button == id) {
            // Nothing happens while no tile is selected.
            if (SelectedTile()) SendPanelCommand(id);
            return TRUE;
        }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CDialogPanorama::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: {
        LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        // WM_SIZE can arrive while the dialog is being created, before OnInitDialog has made the
        // grid.
        if (m_pGrid && m_pGrid->GetSafeHwnd()) {
            CRect client;
            GetClientRect(&client);
            m_pGrid->MoveWindow(0, 0, client.Width(), client.Height());
        }
        return r;
    }
    // Returning 0 without calling CDialog keeps the default close handling from running.
    case WM_CLOSE: OnCloseWindow(); return 0;
    case WM_DESTROY: {
        LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        ForgetConnections();
        return r;
    }
    // Answered here so that neither HandleWallMessage nor the dialog gets to see them.
    case WM_MONITORCLICKED:
    case 0x50A: return 0;
    // Only whole devices: a camera or layout click of a tree is not the panorama's.
    case WM_CAMERACLICK:
    case WM_SCREENLAYOUTCLICK: return 0;
    case WM_MONITORFULLSCREEN: return 0;
    default: {
        LRESULT result = 0;
        if (HandleWallMessage(message, wParam, lParam, &result)) return result;
        return CDialog::WindowProc(message, wParam, lParam);
    }
    }
}

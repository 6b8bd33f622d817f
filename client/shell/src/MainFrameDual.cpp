// The frame's second screen and panorama window: made hidden with the frame,
// the menu command that shows and hides the second screen, its placement
// restored per user and screen configuration, the selection that the main
// view and the second screen share, and the panorama's opener.
#include <shell/MainFrame.h>

#include <shell/ScreenConfig.h>
#include <shell/UserCache.h>

#include <panes/DialogDualScreen.h>
#include <panes/DialogPanorama.h>
#include <videowall/TalvoraView.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

namespace {

bool Shown(CWnd* w) { return w && w->GetSafeHwnd() && w->IsWindowVisible(); }

}  // namespace

void CMainFrame::CreateWalls() {
    if (!m_pDualScreen) {
        m_pDualScreen = new CDialogDualScreen(this);
        if (!m_pDualScreen->CreateHidden(this)) {
            delete m_pDualScreen;
            m_pDualScreen = nullptr;
        }
    }
    if (!m_pPanorama) {
        m_pPanorama = new CDialogPanorama(this);
        if (!m_pPanorama->CreateHidden(this)) {
            delete m_pPanorama;
            m_pPanorama = nullptr;
        }
    }
    _bDualScreenShown = 0;
}

void CMainFrame::DestroyWalls() {
    for (CDialog* w : {(CDialog*)m_pPanorama, (CDialog*)m_pDualScreen})
        if (w && w->GetSafeHwnd()) w->DestroyWindow();
    delete m_pPanorama;
    m_pPanorama = nullptr;
    delete m_pDualScreen;
    m_pDualScreen = nullptr;
    m_nPanoramaSource = -1;
}

CMonitorWall* CMainFrame::WallOfGrid(int nGrid) const {
    switch (nGrid) {
    case GRID_MAIN: return dynamic_cast<CTalvoraView*>(m_pMainView);
    case GRID_SECOND: return m_pDualScreen && m_pDualScreen->GetSafeHwnd() ? m_pDualScreen : nullptr;
    case GRID_PANORAMA: return m_pPanorama && m_pPanorama->GetSafeHwnd() ? m_pPanorama : nullptr;
    default: return nullptr;
    }
}

BOOL CMainFrame::IsDualScreenVisible() const { return Shown(m_pDualScreen) ? TRUE : FALSE; }

void CMainFrame::SetSelectedMonitor(int nGrid, int nTile) {
    if ((nGrid != GRID_MAIN && nGrid != GRID_SECOND) || nTile < 0 || nTile >= 64) return;
    CMonitorWall* chosen = WallOfGrid(nGrid);
    if (!chosen || !chosen->GetGrid()) return;
    // The other wall gives its selection up first, so that the chosen one's
    // refresh is the frame's last word on the selection.
    CMonitorWall* other = WallOfGrid(nGrid == GRID_MAIN ? GRID_SECOND : GRID_MAIN);
    if (other && other->GetGrid() && (nGrid == GRID_SECOND || IsDualScreenVisible())) {
        other->GetGrid()->m_nSelected = -1;
        other->UpdateControlsForSelectedMonitor();
        other->GetGrid()->RedrawSelectionFrame();
    }
    chosen->GetGrid()->m_nSelected = nTile;
    chosen->UpdateControlsForSelectedMonitor();
    chosen->GetGrid()->RedrawSelectionFrame();
    m_nSelectedGrid = nGrid;
    m_nSelectedTile = nTile;
}

void CMainFrame::ShowDualScreen(BOOL bShow) {
    CDialogDualScreen* dual = m_pDualScreen;
    if (!dual || !dual->GetSafeHwnd()) return;
    if (!bShow) {
        _bDualScreenShown = 0;
        dual->ShowWindow(SW_HIDE);
        dual->ResetSelection();
        return;
    }
    if (!_bDualScreenPlacementApplied) {
        // The first show of the run: where the window was left, and its full screen.
        _bDualScreenPlacementApplied = 1;
        dual->SetWindowPlacement(&_wpDualScreenStart);
        if (_bDualScreenFullScreenStart) dual->SetFullScreen(true);
    }
    _bDualScreenShown = 1;
    dual->ShowWindow(SW_SHOW);
}

void CMainFrame::OnToggleDualScreen() { ShowDualScreen(IsDualScreenVisible() ? FALSE : TRUE); }

void CMainFrame::OnUpdateDualScreen(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(IsDualScreenVisible() ? 1 : 0);
}

// At start-up, once the frame exists: a second screen saved visible comes
// back where it stood, in full screen when it was.
void CMainFrame::RestoreDualScreen() {
    CDialogDualScreen* dual = m_pDualScreen;
    if (!dual || !dual->GetSafeHwnd() || !_bDualScreenShownStart) {
        _bDualScreenShown = 0;
        return;
    }
    _bDualScreenShown = 1;
    _bDualScreenPlacementApplied = 1;
    WINDOWPLACEMENT wp = _wpDualScreenStart;
    if (wp.showCmd == SW_HIDE || wp.showCmd == SW_SHOWMINIMIZED) wp.showCmd = SW_SHOWNORMAL;
    dual->SetWindowPlacement(&wp);
    dual->ShowWindow(SW_SHOW);
    if (_bDualScreenFullScreenStart) dual->SetFullScreen(true);
}

void CMainFrame::OpenPanorama(int nSource, const tagMonitorConnectionInfo& block) {
    CDialogPanorama* panorama = m_pPanorama;
    if (!panorama || !panorama->GetSafeHwnd() || panorama->IsWindowVisible()) return;
    if (nSource != GRID_MAIN && nSource != GRID_SECOND) return;
    m_nPanoramaSource = nSource;
    if (!panorama->OpenForDevice(block.nUserID, block.nSiteID, block.nDeviceID)) {
        m_nPanoramaSource = -1;
        panorama->ShowWindow(SW_HIDE);
    }
}

void CMainFrame::ClosePanoramaOf(int nGrid) {
    if (Shown(m_pPanorama) && m_nPanoramaSource == nGrid && (nGrid == GRID_MAIN || nGrid == GRID_SECOND))
        m_pPanorama->SendMessage(WM_CLOSE, 0, 0);
}

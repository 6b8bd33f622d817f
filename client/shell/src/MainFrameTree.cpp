// Clicks and drops of the site trees and the tiles, handed on to the grid
// they are meant for.
#include <shell/MainFrame.h>
#include <shell/Talvora.h>

#include <zyvcommon/Console.h>

#include <videowall/TalvoraView.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

namespace {

CTalvoraView* MainView(CView* view) { return dynamic_cast<CTalvoraView*>(view); }

// The main grid when it has a selected tile (the second screen's grid would
// come next).
CWnd* TargetGrid(CView* view) {
    CTalvoraView* v = MainView(view);
    if (v && v->GetGrid() && v->GetGrid()->m_nSelected >= 0) return v;
    return nullptr;
}

LRESULT Forward(CView* view, UINT message, WPARAM wParam) {
    if (wParam == 0) {
        if (CTalvoraView* v = MainView(view)) v->SendMessage(message, 0, 0);
        return 0;
    }
    if (CWnd* target = TargetGrid(view)) target->SendMessage(message, wParam, 0);
    return 0;
}

}  // namespace

LRESULT CMainFrame::OnCameraClick(WPARAM wParam, LPARAM) { return Forward(m_pMainView, 0x47F, wParam); }
LRESULT CMainFrame::OnDVRClick(WPARAM wParam, LPARAM) { return Forward(m_pMainView, 0x4BE, wParam); }
LRESULT CMainFrame::OnScreenLayoutClick(WPARAM wParam, LPARAM) { return Forward(m_pMainView, 0x48E, wParam); }

LRESULT CMainFrame::OnSelectMainMonitor(WPARAM wParam, LPARAM) {
    CTalvoraView* v = MainView(m_pMainView);
    if (!v || !v->GetGrid()) return 0;
    int tile = (int)wParam;
    if (tile < 0 || tile >= 64) return 0;
    v->GetGrid()->m_nSelected = tile;
    v->UpdateControlsForSelectedMonitor();
    v->GetGrid()->RedrawSelectionFrame();
    return 0;
}

LRESULT CMainFrame::OnSelectDualMonitor(WPARAM, LPARAM) { return 0; }

LRESULT CMainFrame::OnCancelDualDrag(WPARAM, LPARAM) { return 0; }

LRESULT CMainFrame::OnCancelMainDrag(WPARAM, LPARAM) {
    CTalvoraView* v = MainView(m_pMainView);
    if (!v || !v->GetGrid()) return 0;
    CWndMonitorManager* grid = v->GetGrid();
    if (grid->m_nSelected < 0 || grid->m_nSelected >= 64) return 0;
    if (CWndMonitor* tile = grid->m_pMonitors[grid->m_nSelected]) {
        tile->m_bMouseDown = 0;
        tile->m_bPressed = 0;
    }
    return 0;
}

LRESULT CMainFrame::OnDropOnMonitor(WPARAM, LPARAM lParam) {
    const int* point = reinterpret_cast<const int*>(lParam);
    CTalvoraView* v = MainView(m_pMainView);
    if (!point || !v || !v->GetGrid()) return 0;
    CWndMonitorManager* grid = v->GetGrid();
    for (int t = 0; t < grid->m_nDivision && t < 64; ++t) {
        CWndMonitor* tile = grid->m_pMonitors[t];
        if (!tile || !tile->GetSafeHwnd()) continue;
        CRect rc;
        tile->GetWindowRect(&rc);
        // Edges included.
        if (point[0] >= rc.left && point[0] <= rc.right && point[1] >= rc.top && point[1] <= rc.bottom) {
            tile->SendMessage(WM_LBUTTONUP, 0, 0);
            break;
        }
    }
    return 0;
}

// ---- waits ----------------------------------------------------------------------------

namespace {
constexpr UINT_PTR kConnectWaitTimer = 1500;
constexpr UINT_PTR kBusyTimer = 1502;
}  // namespace

void CMainFrame::OnWaitTimer(UINT_PTR nIDEvent) {
    CTalvoraApp* app = TalvoraApp();
    if (nIDEvent == kBusyTimer) {
        if (m_hWnd) KillTimer(kBusyTimer);
        if (app) app->m_bWaitingDlgShow = 0;
    } else if (nIDEvent == kConnectWaitTimer) {
        if (m_hWnd) KillTimer(kConnectWaitTimer);
        if (!m_bCameraClickWait) HideWaitingBox();
        m_bConnectWaiting = FALSE;
        if (app) app->m_bWaitingDlgShow = 0;
        CConsole::Trace("CMainFrame::OnTimer [theApp.m_bWaitingDlgShow]  FALSE !!!!!\n");
    }
}

void CMainFrame::ConnectSuccess() {
    if (!m_bCameraClickWait) return;
    if (m_hWnd) KillTimer(kConnectWaitTimer);
    m_bConnectWaiting = FALSE;
    if (CTalvoraApp* app = TalvoraApp()) app->m_bWaitingDlgShow = 0;
    CConsole::Trace("CMainFrame::ConnectSuccess [theApp.m_bWaitingDlgShow]  FALSE !!!!!\n");
}

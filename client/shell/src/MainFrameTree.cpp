// Clicks and drops of the site trees and the tiles, handed on to the grid
// they are meant for.
#include <shell/MainFrame.h>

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

// The frame's digital zoom window: one instance with the frame as its parent,
// opened for a tile of the main view; the rectangle the operator sets is
// mapped onto the tile's captured picture and given to the tile's renderer.
#include <shell/MainFrame.h>

#include <videowall/DialogDigitalZoom.h>
#include <videowall/MonitorWall.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

namespace {

// The grid of a selector: the main view's (1), the panorama's (14), the
// second screen's (any other value).
CWndMonitorManager* ZoomGrid(CMainFrame* f, int grid) {
    CMonitorWall* wall = f->WallOfGrid(grid == GRID_MAIN || grid == GRID_PANORAMA ? grid : GRID_SECOND);
    return wall ? wall->GetGrid() : nullptr;
}

CWndMonitor* ZoomTile(CMainFrame* f, int grid, int tile) {
    CWndMonitorManager* g = ZoomGrid(f, grid);
    if (!g || tile < 0 || tile >= 64 || tile >= g->m_nDivision) return nullptr;
    return g->m_pMonitors[tile];
}

}  // namespace

void CMainFrame::ShowDigitalZoom(int nGrid, int nTile) {
    CWndMonitor* tile = ZoomTile(this, nGrid, nTile);
    if (!tile) return;
    if (!m_pDigitalZoom) {
        m_pDigitalZoom = new CDialogDigitalZoom(this);
        if (!m_pDigitalZoom->CreateZoomWindow(this)) {
            delete m_pDigitalZoom;
            m_pDigitalZoom = nullptr;
            return;
        }
    }
    m_nSelectedGrid = nGrid == GRID_MAIN || nGrid == GRID_PANORAMA ? nGrid : GRID_SECOND;
    m_nSelectedTile = nTile;
    m_pDigitalZoom->OpenOnMonitor(tile);
}

void CMainFrame::ApplyDigitalZoom(int nGrid, int nTile) {
    if (m_pDigitalZoom) m_pDigitalZoom->ApplyToMonitor(ZoomGrid(this, nGrid), nTile);
}

LRESULT CMainFrame::OnApplyDigitalZoom(WPARAM, LPARAM) {
    ApplyDigitalZoom(m_nSelectedGrid, m_nSelectedTile);
    return 0;
}

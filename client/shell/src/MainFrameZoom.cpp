// The frame's digital zoom window: one instance with the frame as its parent,
// opened for a tile of the main view; the rectangle the operator sets is
// mapped onto the tile's captured picture and given to the tile's renderer.
#include <shell/MainFrame.h>

#include <videowall/DialogDigitalZoom.h>
#include <videowall/TalvoraView.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <cstdlib>
#include <cstring>

namespace {

// The grid of a selector: the main view's (1); the second screen has no tiles yet.
CWndMonitorManager* ZoomGrid(CMainFrame* f, int grid) {
    if (grid != 1) return nullptr;
    auto* view = dynamic_cast<CTalvoraView*>(f->m_pMainView);
    return view ? view->GetGrid() : nullptr;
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
    m_nSelectedGrid = nGrid == 1 ? 1 : 2;
    m_nSelectedTile = nTile;
    m_pDigitalZoom->SetPreviewImage(&tile->m_captureHeader, tile->m_captureBits.GetSize()
                                                                ? static_cast<BYTE*>(tile->m_captureBits)
                                                                : nullptr);
    m_pDigitalZoom->ShowWindow(SW_SHOW);
    m_pDigitalZoom->Reset();
    m_pDigitalZoom->ZoomIn();
}

void CMainFrame::ApplyDigitalZoom(int nGrid, int nTile) {
    CDialogDigitalZoom* zoom = m_pDigitalZoom;
    CWndMonitor* tile = ZoomTile(this, nGrid, nTile);
    if (!zoom || !zoom->GetSafeHwnd() || !tile) return;
    // The whole picture again (the window closing) still reaches the tile
    // after the window has hidden.
    const bool whole = std::memcmp(&zoom->m_rcZoom, &zoom->m_rcPreview, sizeof(RECT)) == 0;
    if (!zoom->IsWindowVisible() && !whole) return;
    RECT out{0, 0, 0, 0};
    ScaleZoomRect(zoom->m_rcZoom, zoom->m_rcPreview, &out,
                  RECT{0, 0, tile->m_captureHeader.biWidth, std::abs(tile->m_captureHeader.biHeight)});
    if (whole) out = RECT{0, 0, 0, 0};   // no zoom: the renderer shows the whole picture
    ZoomGrid(this, nGrid)->SetMonitorZoom(nTile, out.left, out.top, out.right, out.bottom);
}

LRESULT CMainFrame::OnApplyDigitalZoom(WPARAM, LPARAM) {
    ApplyDigitalZoom(m_nSelectedGrid, m_nSelectedTile);
    return 0;
}

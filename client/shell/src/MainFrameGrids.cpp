// The frame's routing to the tile grids and the helper operations on the
// tile a command record names.
//
// The grid owners answer through the Grid* members: the main view (grid 1)
// through its connection list and tiles. The second screen, the
// screen-layout editor's preview and the panorama window are not routed yet:
// their grids have no tiles, and an operation routed there reaches nothing.
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include <videowall/TalvoraView.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

namespace {

// The main view, when the live-view document shows one.
CTalvoraView* MainView(CMainFrame* f) { return dynamic_cast<CTalvoraView*>(f->m_pMainView); }

}  // namespace

BOOL CMainFrame::GridApplyEvent(int nGrid, int nKey, const tagDeviceEventInfo* pInfo) {
    CTalvoraView* view = nGrid == GRID_MAIN ? MainView(this) : nullptr;
    if (!view || !view->FindConnection(nKey)) return FALSE;
    view->ApplyEventToMonitor(nKey, pInfo);
    return TRUE;
}

BOOL CMainFrame::GridShowConnectionStatus(int nGrid, int nKey, int nStatus) {
    CTalvoraView* view = nGrid == GRID_MAIN ? MainView(this) : nullptr;
    if (!view || !view->FindConnection(nKey)) return FALSE;
    view->ShowConnectionStatus(nKey, nStatus);
    return TRUE;
}

int CMainFrame::GridFindTile(int nGrid, int nKey) {
    CTalvoraView* view = nGrid == GRID_MAIN ? MainView(this) : nullptr;
    const tagMonitorConnectionInfo* c = view ? view->FindConnection(nKey) : nullptr;
    return c ? c->nMonitorNumber : -1;
}

CWndMonitor* CMainFrame::GridMonitor(int nGrid, int nTile) {
    CTalvoraView* view = nGrid == GRID_MAIN ? MainView(this) : nullptr;
    if (!view || !view->GetGrid() || nTile < 0 || nTile >= 64) return nullptr;
    return view->GetGrid()->m_pMonitors[nTile];
}

BOOL CMainFrame::GridCloseMonitor(int nGrid, int nTile) {
    CTalvoraView* view = nGrid == GRID_MAIN ? MainView(this) : nullptr;
    if (!view || nTile < 0 || nTile >= 64) return FALSE;
    view->CloseMonitor(nTile);
    return TRUE;
}

void CMainFrame::GridRedrawTitle(int nGrid, int nTile) {
    if (CWndMonitor* tile = GridMonitor(nGrid, nTile)) tile->DrawTitle();
}

BOOL CMainFrame::GridSetEventState(int, int, const tagChannelEventState&) { return FALSE; }

namespace {
bool RoutedGrid(int grid) { return grid == GRID_MAIN || grid == GRID_SECOND || grid == GRID_LAYOUT_PREVIEW; }
}  // namespace

void CMainFrame::ShowConnectionStatus(const tagMonitorCommandInfo* p, int nStatus) {
    if (p && RoutedGrid(p->nSelector)) GridShowConnectionStatus(p->nSelector, p->Key(), nStatus);
}

void CMainFrame::RedrawMonitorTitle(const tagMonitorCommandInfo* p) {
    if (p && RoutedGrid(p->nSelector)) GridRedrawTitle(p->nSelector, p->Block().nMonitorNumber);
}

int CMainFrame::StopMonitorAudio(tagMonitorCommandInfo* p) {
    if (!p || !RoutedGrid(p->nSelector)) return 1;
    CWndMonitor* tile = GridMonitor(p->nSelector, GridFindTile(p->nSelector, p->Key()));
    if (!tile) return 1;
    tile->StopAudio(p);
    return 0;
}

int CMainFrame::StartMonitorAudio(int nEntry, tagMonitorCommandInfo* p, int) {
    if (!p || !RoutedGrid(p->nSelector)) return 1;
    CWndMonitor* tile = GridMonitor(p->nSelector, GridFindTile(p->nSelector, p->Key()));
    if (!tile) return 1;
    tile->StartAudio(nEntry, p);
    return 0;
}

int CMainFrame::StopMonitorMic(tagMonitorCommandInfo* p) {
    if (!p || !RoutedGrid(p->nSelector)) return 1;
    CWndMonitor* tile = GridMonitor(p->nSelector, GridFindTile(p->nSelector, p->Key()));
    if (!tile) return 1;
    tile->StopMic(p);
    return 0;
}

int CMainFrame::StartMonitorMic(int nEntry, tagMonitorCommandInfo* p, int) {
    if (!p || !RoutedGrid(p->nSelector)) return 1;
    CWndMonitor* tile = GridMonitor(p->nSelector, GridFindTile(p->nSelector, p->Key()));
    if (!tile) return 1;
    if (CTalvoraApp* app = TalvoraApp()) app->m_bWaitingDlgShow = 1;
    SetTimer(1502, 1000, nullptr);
    tile->StartMic(nEntry, p);
    return 0;
}

tagMonitorCommandNode* CMainFrame::CloseMonitors(int nCount, tagMonitorCommandNode* pFirst) {
    int i = 0;
    tagMonitorCommandNode* n = pFirst;
    for (; n && i < nCount; n = n->pOlder, ++i)
        if (RoutedGrid(n->info.nSelector)) GridCloseMonitor(n->info.nSelector, n->info.Block().nMonitorNumber);
    i = 0;
    n = pFirst;
    while (n && i < nCount) {
        tagMonitorCommandNode* older = n->pOlder;
        delete n;
        n = older;
        ++i;
    }
    return n;
}

int CMainFrame::NextPhoneThreadIndex() {
    if (_nPhoneChannelCount <= 0) {
        m_nPhoneThreadIndex = -1;
        return -1;
    }
    ++m_nPhoneThreadIndex;
    if (m_nPhoneThreadIndex >= _nPhoneChannelCount) m_nPhoneThreadIndex = 0;
    return m_nPhoneThreadIndex;
}

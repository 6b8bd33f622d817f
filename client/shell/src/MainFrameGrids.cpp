// The frame's routing to the tile grids and the helper operations on the
// tile a command record names.
//
// The grid owners (the main view, the second screen, the screen-layout
// editor's preview and the panorama window) answer through the Grid*
// members; until an owner is there, its grid has no tiles and every routed
// operation reports that nothing was reached.
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include <videowall/WndMonitor.h>

BOOL CMainFrame::GridApplyEvent(int, int, const tagDeviceEventInfo*) { return FALSE; }
BOOL CMainFrame::GridShowConnectionStatus(int, int, int) { return FALSE; }
int CMainFrame::GridFindTile(int, int) { return -1; }
CWndMonitor* CMainFrame::GridMonitor(int, int) { return nullptr; }
BOOL CMainFrame::GridCloseMonitor(int, int) { return FALSE; }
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

tagMonitorRequestNode* CMainFrame::CloseMonitors(int nCount, tagMonitorRequestNode* pFirst) {
    int i = 0;
    tagMonitorRequestNode* n = pFirst;
    for (; n && i < nCount; n = n->pNext, ++i)
        if (RoutedGrid(n->info.nSelector)) GridCloseMonitor(n->info.nSelector, n->info.Block().nMonitorNumber);
    i = 0;
    n = pFirst;
    while (n && i < nCount) {
        tagMonitorRequestNode* next = n->pNext;
        delete n;
        n = next;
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

// The frame's routing to the tile grids and the helper operations on the
// tile a command record names.
//
// The grid owners answer through the Grid* members: the walls (the main view
// grid 1, the second screen 2, the panorama window 14) through their
// connection lists and tiles, the screen-layout editor's preview (grid 6)
// through the open manager's editor.
#include <shell/MainFrame.h>

#include <admin/DialogAddScreenLayout.h>
#include <admin/DialogScreenLayoutManager.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include <videowall/MonitorWall.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

namespace {

// The layout editor of grid 6, while the manager has one open.
CDialogAddScreenLayout* LayoutEditor(CMainFrame* f, int grid) {
    // Any other grid number gives null, and so does grid 6 while no editor is open. The Grid*
    // members then carry on with WallOfGrid.
    return grid == GRID_LAYOUT_PREVIEW ? f->GetLayoutEditor() : nullptr;
}

}  // namespace

// Both steps can be empty: no manager, or a manager whose m_pEditor is null. The pointer belongs
// to the manager, so fetch it afresh for each use instead of storing it.
CDialogAddScreenLayout* CMainFrame::GetLayoutEditor() const {
    return m_pScreenLayoutManager ? m_pScreenLayoutManager->m_pEditor : nullptr;
}

// An open editor answers for its grid alone, and the walls are not tried after it. The key must be
// in the owner's connection list before the event is passed on; FALSE means that no grid or no
// connection took it.
BOOL CMainFrame::GridApplyEvent(int nGrid, int nKey, const tagDeviceEventInfo* pInfo) {
    if (CDialogAddScreenLayout* editor = LayoutEditor(this, nGrid)) {
        if (!editor->FindConnection(nKey)) return FALSE;
        editor->ApplyEventToMonitor(nKey, pInfo);
        return TRUE;
    }
    CMonitorWall* view = WallOfGrid(nGrid);
    if (!view || !view->FindConnection(nKey)) return FALSE;
    view->ApplyEventToMonitor(nKey, pInfo);
    return TRUE;
}

// Same routing and same key test as GridApplyEvent, so a status for a connection that has since
// left the grid is dropped with FALSE.
BOOL CMainFrame::GridShowConnectionStatus(int nGrid, int nKey, int nStatus) {
    if (CDialogAddScreenLayout* editor = LayoutEditor(this, nGrid)) {
        if (!editor->FindConnection(nKey)) return FALSE;
        editor->ShowConnectionStatus(nKey, nStatus);
        return TRUE;
    }
    CMonitorWall* view = WallOfGrid(nGrid);
    if (!view || !view->FindConnection(nKey)) return FALSE;
    view->ShowConnectionStatus(nKey, nStatus);
    return TRUE;
}

// Turns a connection key into the number of the tile that shows it now. A missing grid or
// connection gives -1, which GridMonitor rejects as out of range, so callers can chain the two
// without a test between them.
int CMainFrame::GridFindTile(int nGrid, int nKey) {
    if (CDialogAddScreenLayout* editor = LayoutEditor(this, nGrid)) {
        const tagMonitorConnectionInfo* c = editor->FindConnection(nKey);
        return c ? c->nMonitorNumber : -1;
    }
    CMonitorWall* view = WallOfGrid(nGrid);
    const tagMonitorConnectionInfo* c = view ? view->FindConnection(nKey) : nullptr;
    return c ? c->nMonitorNumber : -1;
}

// The tile number is checked against 0..63 before it indexes m_pMonitors; -1 and 64 both give
// null. Callers must test the result.
CWndMonitor* CMainFrame::GridMonitor(int nGrid, int nTile) {
    if (CDialogAddScreenLayout* editor = LayoutEditor(this, nGrid))
        return editor->Grid() && nTile >= 0 && nTile < 64 ? editor->Grid()->m_pMonitors[nTile] : nullptr;
    CMonitorWall* view = WallOfGrid(nGrid);
    if (!view || !view->GetGrid() || nTile < 0 || nTile >= 64) return nullptr;
    return view->GetGrid()->m_pMonitors[nTile];
}

// TRUE says only that a grid answered and the number was in 0..63, not that the tile was showing
// anything.
BOOL CMainFrame::GridCloseMonitor(int nGrid, int nTile) {
    if (CDialogAddScreenLayout* editor = LayoutEditor(this, nGrid)) {
        if (nTile < 0 || nTile >= 64) return FALSE;
        editor->CloseMonitor(nTile);
        return TRUE;
    }
    CMonitorWall* view = WallOfGrid(nGrid);
    if (!view || nTile < 0 || nTile >= 64) return FALSE;
    view->CloseMonitor(nTile);
    return TRUE;
}

void CMainFrame::GridRedrawTitle(int nGrid, int nTile) {
    if (CWndMonitor* tile = GridMonitor(nGrid, nTile)) tile->DrawTitle();
}

BOOL CMainFrame::GridSetEventState(int, int, const tagChannelEventState&) { return FALSE; }

void CMainFrame::ShowConnectionStatus(const tagMonitorCommandInfo* p, int nStatus) {
    if (p && IsRoutedGrid(p->nSelector)) GridShowConnectionStatus(p->nSelector, p->Key(), nStatus);
}

// Takes the tile number straight from the record's block, whereas ShowConnectionStatus goes by the
// connection key.
void CMainFrame::RedrawMonitorTitle(const tagMonitorCommandInfo* p) {
    if (p && IsRoutedGrid(p->nSelector)) GridRedrawTitle(p->nSelector, p->Block().nMonitorNumber);
}

// Returns 0 when the tile got the call and 1 when it did not, the reverse of the BOOL Grid*
// members. The tile is found through the key, so the connection's current place counts, not the
// number stored in the record.
int CMainFrame::StopMonitorAudio(tagMonitorCommandInfo* p) {
    if (!p || !IsRoutedGrid(p->nSelector)) return 1;
    CWndMonitor* tile = GridMonitor(p->nSelector, GridFindTile(p->nSelector, p->Key()));
    if (!tile) return 1;
    tile->StopAudio(p);
    return 0;
}

int CMainFrame::StartMonitorAudio(int nEntry, tagMonitorCommandInfo* p, int) {
    if (!p || !IsRoutedGrid(p->nSelector)) return 1;
    CWndMonitor* tile = GridMonitor(p->nSelector, GridFindTile(p->nSelector, p->Key()));
    if (!tile) return 1;
    tile->StartAudio(nEntry, p);
    return 0;
}

int CMainFrame::StopMonitorMic(tagMonitorCommandInfo* p) {
    if (!p || !IsRoutedGrid(p->nSelector)) return 1;
    CWndMonitor* tile = GridMonitor(p->nSelector, GridFindTile(p->nSelector, p->Key()));
    if (!tile) return 1;
    tile->StopMic(p);
    return 0;
}

int CMainFrame::StartMonitorMic(int nEntry, tagMonitorCommandInfo* p, int) {
    if (!p || !IsRoutedGrid(p->nSelector)) return 1;
    CWndMonitor* tile = GridMonitor(p->nSelector, GridFindTile(p->nSelector, p->Key()));
    if (!tile) return 1;
    // The waiting flag and the one-second timer are set only once a tile is found, so a call that
    // returns 1 leaves neither behind. Both are in place before StartMic runs.
    if (CTalvoraApp* app = TalvoraApp()) app->m_bWaitingDlgShow = 1;
    SetTimer(FRAME_TIMER_BUSY, 1000, nullptr);
    tile->StartMic(nEntry, p);
    return 0;
}

// Takes ownership of the first nCount nodes, frees them and returns the first one left, or null at
// the end of the list. With A, B, C and a count of 2, the tiles of A and B are closed, both nodes
// are deleted and C comes back. The caller must go on with the returned node, as pFirst is gone
// unless the count was zero or less.
tagMonitorCommandNode* CMainFrame::CloseMonitors(int nCount, tagMonitorCommandNode* pFirst) {
    int i = 0;
    tagMonitorCommandNode* n = pFirst;
    // First pass: the tiles are closed while every node still exists. Nodes of grids that are not
    // routed are skipped here but still freed below.
    for (; n && i < nCount; n = n->pOlder, ++i)
        if (IsRoutedGrid(n->info.nSelector)) GridCloseMonitor(n->info.nSelector, n->info.Block().nMonitorNumber);
    i = 0;
    n = pFirst;
    while (n && i < nCount) {
        // The link is read before the delete, because the node's memory is gone afterwards.
        tagMonitorCommandNode* older = n->pOlder;
        delete n;
        n = older;
        ++i;
    }
    return n;
}

// Hands out the indexes in turn: with three channels and a start of -1 the results are 0, 1, 2, 0.
// The >= also covers a count that has shrunk: from index 4 with two channels left, 5 wraps to 0.
// Without channels the index is reset to -1, so the next round begins at 0.
int CMainFrame::NextPhoneThreadIndex() {
    if (_nPhoneChannelCount <= 0) {
        m_nPhoneThreadIndex = -1;
        return -1;
    }
    ++m_nPhoneThreadIndex;
    if (m_nPhoneThreadIndex >= _nPhoneChannelCount) m_nPhoneThreadIndex = 0;
    return m_nPhoneThreadIndex;
}

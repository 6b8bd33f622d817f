// Clicks and drops of the site trees and the tiles, handed on to the grid
// they are meant for.
#include <shell/MainFrame.h>

#include <admin/DialogAddScreenLayout.h>
#include <admin/DialogScreenLayoutManager.h>
#include <shell/Helpers.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include <panes/DialogDockWindow1.h>
#include <panes/DialogDockWindowFavorite.h>
#include <panes/DialogDualScreen.h>

#include <zyvcommon/Console.h>

#include <videowall/TalvoraView.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <cstring>

namespace {

CTalvoraView* MainView(CView* view) { return dynamic_cast<CTalvoraView*>(view); }

bool HasSelection(CMonitorWall* wall) { return wall && wall->GetGrid() && wall->GetGrid()->m_nSelected >= 0; }

}  // namespace

// The click goes on with its tree (lParam 0 the site tree, 1 the
// favourites): an open to the wall that holds the selected tile (the main
// view first, then the visible second screen), a close to both walls.
static LRESULT Forward(CMainFrame* f, UINT message, WPARAM wParam, LPARAM tree = 0) {
    CTalvoraView* view = MainView(f->m_pMainView);
    CDialogDualScreen* dual = f->IsDualScreenVisible() ? f->m_pDualScreen : nullptr;
    if (wParam == 0) {
        if (view) view->SendMessage(message, 0, tree);
        if (dual) dual->SendMessage(message, 0, tree);
        return 0;
    }
    if (HasSelection(view)) view->SendMessage(message, wParam, tree);
    else if (HasSelection(dual)) dual->SendMessage(message, wParam, tree);
    return 0;
}

namespace {

}  // namespace

int CMainFrame::SelectedTreeModelId(BOOL bDevice, int nTree) const {
    CDialogDockWindow1* sites = nTree == 0 ? GetSitesPane() : nullptr;
    CDialogDockWindowFavorite* favourites = nTree == 1 ? GetFavoritePane() : nullptr;
    const CTreeCtrlSite* t = sites ? &sites->m_tree : favourites ? &favourites->m_tree : nullptr;
    if (!t || !t->GetSafeHwnd()) return -1;
    const CTreeCtrlSite& tree = *t;
    int deviceID = -1;
    if (!bDevice && tree.m_bCameraSelected) deviceID = tree.m_CurrentCamera.nDeviceID;
    else if (bDevice && tree.m_bDeviceSelected) deviceID = tree.m_CurrentDevice.nDeviceID;
    else if (HTREEITEM item = tree.GetSelectedItem()) {
        // The selected item's device by its caption (a camera's is its parent's).
        HTREEITEM owner = tree.ItemHasChildren(item) ? item : tree.GetParentItem(item);
        const CString name = owner ? tree.GetItemText(owner) : CString();
        for (const tagDeviceCameraInfo& c : _DeviceCache)
            if (!name.IsEmpty() && name == c.Name) {
                deviceID = c.DeviceID;
                break;
            }
    }
    const tagDeviceCameraInfo* d = deviceID >= 0 ? FindCachedDevice(deviceID) : nullptr;
    return d ? d->ModelID : -1;
}

// Arms the connect wait for a click on something slow to connect: FALSE
// (the click is dropped) while a wait already runs. The camera click's wait
// shows no box.
BOOL CMainFrame::ArmConnectWait(BOOL bShowBox, const char* szTrace) {
    CTalvoraApp* app = TalvoraApp();
    if (app && app->m_bWaitingDlgShow == 1) return FALSE;
    if (bShowBox) ShowWaitingBox(1);
    m_bConnectWaiting = TRUE;
    if (app) app->m_bWaitingDlgShow = 1;
    if (m_hWnd) SetTimer(FRAME_TIMER_CONNECT_WAIT, 4000, nullptr);
    CConsole::Trace(szTrace);
    return TRUE;
}

// A click on a camera arms the connect wait for the devices that are slow
// to connect (vendor code 3), without a box; while a wait runs, further
// clicks on them are dropped.
LRESULT CMainFrame::OnCameraClick(WPARAM wParam, LPARAM lParam) {
    if (wParam != 0) {
        const int model = SelectedTreeModelId(FALSE, lParam == 1 ? 1 : 0);
        if (model >= 0 && GetModelVendorCode(model) == 3 && !m_bNoConnectWait) {
            if (!ArmConnectWait(FALSE, "CMainFrame::OnCameraClick [theApp.m_bWaitingDlgShow]  TRUE !!!!!\n")) return 0;
            m_bCameraClickWait = 1;
        }
    }
    return Forward(this, 0x47F, wParam, lParam == 1 ? 1 : 0);
}

// A recorder's click: as a camera's, the wait showing the box.
LRESULT CMainFrame::OnDVRClick(WPARAM wParam, LPARAM lParam) {
    if (wParam != 0) {
        const int model = SelectedTreeModelId(TRUE, lParam == 1 ? 1 : 0);
        if (model >= 0 && GetModelVendorCode(model) == 3) {
            m_bCameraClickWait = 0;
            if (!m_bNoConnectWait &&
                !ArmConnectWait(TRUE, "CMainFrame::OnDVRClick [theApp.m_bWaitingDlgShow]  TRUE !!!!!\n"))
                return 0;
        }
    }
    return Forward(this, 0x4BE, wParam, lParam == 1 ? 1 : 0);
}

// A screen layout's click: the wait with the box when any of its cameras
// lies on a device that is slow to connect.
LRESULT CMainFrame::OnScreenLayoutClick(WPARAM wParam, LPARAM) {
    if (wParam != 0 && !m_bNoConnectWait) {
        bool slow = false;
        CDialogDockWindow1* sites = MainView(m_pMainView) ? GetSitesPane() : nullptr;
        if (sites && sites->m_tree.GetSafeHwnd() && sites->m_tree.m_bLayoutSelected)
            for (const tagScreenLayoutEntry& e : sites->m_tree.m_CurrentLayout.entries)
                if (LoadDeviceInfoById(e.DeviceID) && m_ScratchDeviceInfo.DeviceID == e.DeviceID &&
                    GetModelVendorCode(m_ScratchDeviceInfo.ModelID) == 3)
                    slow = true;
        if (slow && !ArmConnectWait(TRUE, "CMainFrame::OnCameraClick [theApp.m_bWaitingDlgShow]  TRUE !!!!!\n"))
            return 0;
    }
    return Forward(this, 0x48E, wParam);
}

LRESULT CMainFrame::OnSelectMainMonitor(WPARAM wParam, LPARAM) {
    SetSelectedMonitor(GRID_MAIN, int(wParam));
    return 0;
}

LRESULT CMainFrame::OnSelectDualMonitor(WPARAM wParam, LPARAM) {
    SetSelectedMonitor(GRID_SECOND, int(wParam));
    return 0;
}

namespace {

// A drag that ended on the other wall: the selected tile's drag words cleared.
void ClearSelectedDrag(CMonitorWall* wall) {
    CWndMonitorManager* grid = wall ? wall->GetGrid() : nullptr;
    if (!grid || grid->m_nSelected < 0 || grid->m_nSelected >= 64) return;
    if (CWndMonitor* tile = grid->m_pMonitors[grid->m_nSelected]) {
        tile->m_bMouseDown = 0;
        tile->m_bPressed = 0;
    }
}

// The first tile of the wall's division whose window holds the point (edges included).
CWndMonitor* TileAt(CMonitorWall* wall, const int* point) {
    CWndMonitorManager* grid = wall ? wall->GetGrid() : nullptr;
    if (!grid) return nullptr;
    for (int t = 0; t < grid->m_nDivision && t < 64; ++t) {
        CWndMonitor* tile = grid->m_pMonitors[t];
        if (!tile || !tile->GetSafeHwnd()) continue;
        CRect rc;
        tile->GetWindowRect(&rc);
        if (point[0] >= rc.left && point[0] <= rc.right && point[1] >= rc.top && point[1] <= rc.bottom) return tile;
    }
    return nullptr;
}

}  // namespace

LRESULT CMainFrame::OnCancelDualDrag(WPARAM, LPARAM) {
    if (IsDualScreenVisible()) ClearSelectedDrag(m_pDualScreen);
    return 0;
}

LRESULT CMainFrame::OnCancelMainDrag(WPARAM, LPARAM) {
    ClearSelectedDrag(MainView(m_pMainView));
    return 0;
}

// A drop of a tree's drag at a screen point: the visible second screen's
// tiles first, then the main view's.
LRESULT CMainFrame::OnDropOnMonitor(WPARAM wParam, LPARAM lParam) {
    const int* point = reinterpret_cast<const int*>(lParam);
    if (!point) return 0;
    CWndMonitor* tile = IsDualScreenVisible() ? TileAt(m_pDualScreen, point) : nullptr;
    if (!tile) tile = TileAt(MainView(m_pMainView), point);
    if (!tile) return 0;
    // The tile reads the drag of the tree it came from.
    tile->m_nTreeKind = wParam == 1 ? 1 : 0;
    tile->SendMessage(WM_LBUTTONUP, 0, 0);
    return 0;
}

// ---- waits ----------------------------------------------------------------------------

namespace {}  // namespace

void CMainFrame::OnWaitTimer(UINT_PTR nIDEvent) {
    CTalvoraApp* app = TalvoraApp();
    if (nIDEvent == FRAME_TIMER_BUSY) {
        if (m_hWnd) KillTimer(FRAME_TIMER_BUSY);
        if (app) app->m_bWaitingDlgShow = 0;
    } else if (nIDEvent == FRAME_TIMER_CONNECT_WAIT) {
        if (m_hWnd) KillTimer(FRAME_TIMER_CONNECT_WAIT);
        if (!m_bCameraClickWait) HideWaitingBox();
        m_bConnectWaiting = FALSE;
        if (app) app->m_bWaitingDlgShow = 0;
        CConsole::Trace("CMainFrame::OnTimer [theApp.m_bWaitingDlgShow]  FALSE !!!!!\n");
    }
}

void CMainFrame::ConnectSuccess() {
    if (!m_bCameraClickWait) return;
    if (m_hWnd) KillTimer(FRAME_TIMER_CONNECT_WAIT);
    m_bConnectWaiting = FALSE;
    if (CTalvoraApp* app = TalvoraApp()) app->m_bWaitingDlgShow = 0;
    CConsole::Trace("CMainFrame::ConnectSuccess [theApp.m_bWaitingDlgShow]  FALSE !!!!!\n");
}

// ---- tree marks -----------------------------------------------------------------------

namespace {

// Marking gives 3; unmarking turns an on-screen 3 into 5 and leaves any
// other image as it is.
int NewMark(int nMark, int current) {
    if (nMark) return 3;
    return current == 3 ? 5 : current;
}

void MarkItem(CTreeCtrlSite& tree, HTREEITEM item, int nMark) {
    if (item) tree.SetStateImage(item, NewMark(nMark, tree.GetStateImage(item)));
}

}  // namespace

void CMainFrame::UpdateTreeCameraMarks(int nMark, int nGrid, int nDeviceID, int nCameraNumber) {
    // The main grid and the second screen's.
    if (nGrid == 0 || nGrid == GRID_MAIN) UpdateWallTreeMarks(WallOfGrid(GRID_MAIN), nMark, nDeviceID, nCameraNumber);
    if ((nGrid == 0 || nGrid == GRID_SECOND) && IsDualScreenVisible())
        UpdateWallTreeMarks(WallOfGrid(GRID_SECOND), nMark, nDeviceID, nCameraNumber);
    // The screen-layout preview: the editor's tree marks its cameras.
    if (nGrid == GRID_LAYOUT_PREVIEW)
        if (CDialogAddScreenLayout* editor = GetLayoutEditor()) MarkPreviewCameras(*editor, nMark, nDeviceID, nCameraNumber);
}

void CMainFrame::UpdateWallTreeMarks(CMonitorWall* view, int nMark, int nDeviceID, int nCameraNumber) {
    CDialogDockWindow1* sites = GetSitesPane();
    if (view && view->GetGrid() && sites && sites->m_tree.GetSafeHwnd()) {
        CWndMonitorManager* grid = view->GetGrid();
        CTreeCtrlSite& tree = sites->m_tree;
        const std::list<tagMonitorConnectionInfo>& connections = view->GetConnections();
        switch (view->m_nViewMode) {
        case 1:  // single cameras
            for (int t = 0; t < 64; ++t) {
                CWndMonitor* tile = grid->m_pMonitors[t];
                if (!tile) continue;
                // Cameras opened from the favourites are marked in their own tree.
                CDialogDockWindowFavorite* favourites = tile->m_nTreeKind == 1 ? GetFavoritePane() : nullptr;
                if (tile->m_nTreeKind != 0 && !(favourites && favourites->m_tree.GetSafeHwnd())) continue;
                CTreeCtrlSite& marked = favourites ? favourites->m_tree : tree;
                for (const tagMonitorConnectionInfo& e : connections) {
                    if (e.nMonitorNumber != t || e.nDeviceID != nDeviceID) continue;
                    if (nCameraNumber != -1 && e.nCameraNumber != nCameraNumber) continue;
                    HTREEITEM item = marked.FindMonitorCameraItem(e);
                    if (!item) continue;
                    if (t < grid->m_nDivision) MarkItem(marked, item, nMark);
                    else marked.SetStateImage(item, 4);
                }
            }
            break;
        case 3:  // a whole recorder
            if (view->m_nDeviceRequestTree == 1) {
                // From the favourites: its device item, by the device's name.
                CDialogDockWindowFavorite* favourites = GetFavoritePane();
                CTreeCtrlSite* fav = favourites && favourites->m_tree.GetSafeHwnd() ? &favourites->m_tree : nullptr;
                if (fav && fav->m_bDeviceSelected && nDeviceID == fav->m_CurrentDevice.nDeviceID)
                    if (HTREEITEM root = fav->GetRootItem())
                        for (HTREEITEM d = fav->GetChildItem(root); d; d = fav->GetNextSiblingItem(d))
                            if (fav->GetItemText(d) == fav->m_CurrentDevice.szDeviceName) {
                                MarkItem(*fav, d, nMark);
                                break;
                            }
            } else if (!connections.empty()) {
                const tagMonitorConnectionInfo& first = connections.front();
                if (first.nUserID >= 0 && first.nSiteID >= 0 && first.nDeviceID >= 0 && tree.m_bDeviceSelected &&
                    nDeviceID == tree.m_CurrentDevice.nDeviceID &&
                    tree.SelectDevice(first.nUserID, first.nSiteID, first.nDeviceID))
                    MarkItem(tree,
                             tree.FindDeviceItem(tree.m_CurrentDevice.szSiteName, tree.m_CurrentDevice.szDeviceName),
                             nMark);
            }
            break;
        case 2:  // a screen layout
            if (!connections.empty() && tree.m_bLayoutSelected) {
                const tagMonitorConnectionInfo& first = connections.front();
                bool shows = false;
                for (const tagScreenLayoutEntry& en : tree.m_CurrentLayout.entries)
                    shows = shows || en.DeviceID == nDeviceID;
                if (shows && first.nUserID >= 0 && first.nSiteID >= 0 && first.nScreenLayoutID >= 0 &&
                    tree.SelectScreenLayout(first.nUserID, first.nSiteID, first.nScreenLayoutID))
                    MarkItem(tree,
                             tree.FindScreenLayoutItem(tree.m_CurrentLayout.szSiteName, tree.m_CurrentLayout.Name),
                             nMark);
            }
            break;
        default: break;
        }
    }
}

void CMainFrame::MarkPreviewCameras(CDialogAddScreenLayout& editor, int nMark, int nDeviceID, int nCameraNumber) {
    CTreeCtrlScreenLayoutDVR& tree = editor.Tree();
    if (!tree.GetSafeHwnd()) return;
    for (const tagMonitorConnectionInfo& c : editor.Connections()) {
        if (c.nDeviceID != nDeviceID || (nCameraNumber != -1 && c.nCameraNumber != nCameraNumber)) continue;
        HTREEITEM item = tree.FindCameraItem(c.nDeviceID, c.nCameraNumber);
        if (!item) continue;
        if (c.nMonitorNumber >= editor.Division()) tree.SetMark(item, CTreeCtrlScreenLayoutDVR::kHidden);
        else if (nMark) tree.SetMark(item, CTreeCtrlScreenLayoutDVR::kShown);
        else if (tree.GetMark(item) == CTreeCtrlScreenLayoutDVR::kShown) tree.SetMark(item, CTreeCtrlScreenLayoutDVR::kFailed);
    }
    tree.UpdateDeviceCheckStates();
}

void CMainFrame::SetDeviceConnectedIcon(int nConnected, int nDeviceID, int nValue) {
    // While the screen-layout manager is open its editor's tree shows the
    // device (the sites pane is rebuilt when the manager closes).
    if (m_pScreenLayoutManager) {
        if (CDialogAddScreenLayout* editor = GetLayoutEditor()) editor->SetDeviceIcon(nConnected ? TRUE : FALSE, nDeviceID);
        return;
    }
    if (CDialogDockWindow1* sites = GetSitesPane()) sites->SetDeviceIcon(nConnected ? TRUE : FALSE, nDeviceID, nValue);
}

void CMainFrame::RenameCamera(int nDeviceID, int nCameraNumber, const char* pszOldName, const char* pszName) {
    if (!pszName || nCameraNumber < 1 || nCameraNumber > 64) return;
    // The device list: every entry of the device whose camera still bears the old name.
    for (tagDeviceCameraInfo& d : _DeviceCache)
        if (d.DeviceID == nDeviceID && nCameraNumber <= d.NumberOfChannels &&
            (!pszOldName || std::strcmp(d.CameraName[nCameraNumber - 1], pszOldName) == 0))
            zyv::Utf8CopyToField(d.CameraName[nCameraNumber - 1], pszName);
    // The setup database: the camera row and the sites' camera rows.
    if (CameraExists(nDeviceID, nCameraNumber)) SetCameraName(nDeviceID, nCameraNumber, pszName);
    if (SiteCameraExists(nDeviceID, nCameraNumber)) SetSiteCameraName(nDeviceID, nCameraNumber, pszName);
    // The trees: the layout editor's while the manager is open, else the sites pane's.
    if (m_pScreenLayoutManager) {
        if (CDialogAddScreenLayout* editor = GetLayoutEditor()) editor->RenameCamera(nDeviceID, nCameraNumber, pszName);
        return;
    }
    if (CDialogDockWindow1* sites = GetSitesPane()) sites->RenameCameraItem(nDeviceID, nCameraNumber, pszName);
}

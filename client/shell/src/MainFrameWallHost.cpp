// What the wall's tiles and grids ask of the frame, answered from the
// frame's device table, its event dispatch and the logged-in user's cache.
// Published while the frame exists (OnCreate to DestroyWindow).
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <journal/SenderTargets.h>
#include <journal/DialogHistory.h>
#include <shell/ScreenConfig.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include <admin/DialogAddScreenLayout.h>
#include <devices/DialogDVRProperty.h>
#include <panes/DialogDockWindow1.h>
#include <panes/DialogDockWindowFavorite.h>
#include <panes/DialogDockWindow7.h>
#include <panes/DialogMonitorControlPanel.h>
#include <panes/DialogRelayControl.h>
#include <panes/DialogPTZControl.h>
#include <panes/DialogVideoOptions.h>
#include <videowall/DialogDigitalZoom.h>
#include <videowall/TalvoraView.h>
#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

// A null pointer or a window object without a handle counts as hidden, so callers can pass
// whatever the frame's getter returned. The handle is tested first because IsWindowVisible needs a
// created window.
bool Visible(CWnd* w) { return w && w->GetSafeHwnd() && w->IsWindowVisible(); }

// A set of cameras under the user's site, with no cameras yet.
WallCameraSet SetOfSite(int userID, int siteID, const char (&siteName)[256]) {
    WallCameraSet set;
    // Every field not set below stays zero. nDeviceID is one of them: GetTreeDevice fills it in
    // afterwards, a screen layout's set keeps it at 0.
    std::memset(&set.site, 0, sizeof set.site);
    set.site.nUserID = userID;
    set.site.nSiteID = siteID;
    // The parameter is a reference to a 256-character array, so a bare pointer doesn't compile.
    // The count is the destination's size, so szSiteName must not become longer than 256.
    std::memcpy(set.site.szSiteName, siteName, sizeof set.site.szSiteName);
    return set;
}

// Holds nothing but the frame pointer. Panes and windows are fetched from the frame on each call,
// since they may not exist yet or may be hidden, and a request that finds none ends quietly with
// FALSE, null, 0 or no action.
class CFrameServices : public CWallHost {
public:
    explicit CFrameServices(CMainFrame* frame) : m_pFrame(frame) {}

    // A tile's "Свойства": the device's properties, read-only.
    BOOL ShowDeviceProperties(const tagDeviceInfo& device) override {
        // SetDevice comes before DoModal, which creates the window and returns only when the user
        // closes it. The calling tile waits that long.
        CDialogDVRProperty dlg(nullptr);
        dlg.SetDevice(device);
        dlg.DoModal();
        return TRUE;
    }

    void ConnectSuccess(int) { m_pFrame->ConnectSuccess(); }
    // The main view prints the journal window's pages.
    int GetEventPrintPageCount() { return JournalWindow ? JournalWindow->GetPrintPageCount() : 0; }
    // Without a journal window the list is null and the page count above is 0; the two go
    // together.
    CWnd* GetEventPrintList() { return JournalWindow ? JournalWindow->GetPrintList() : nullptr; }

    // Walks the whole device table and stops at the first request whose origin and key both match.
    // Either output pointer may be null, and neither target is written when nothing matches.
    BOOL FindMonitorRequest(int origin, int key, tagMonitorCommandInfo* record, tagDeviceInfo* device) {
        for (const tagDeviceEntry& d : m_pFrame->m_vDeviceEntries) {
            for (tagMonitorRequestNode* node : RequestsOf(d))
                if (node->info.nOrigin == origin && node->info.Key() == key) {
                    // Copies go out, not pointers into the table, so the caller's data stays valid
                    // when the request node goes away. The device block comes from the table entry
                    // that holds the request.
                    if (record) *record = node->info;
                    if (device) *device = d.DeviceInfo;
                    return TRUE;
                }
        }
        return FALSE;
    }
    BOOL FindCachedCamera(int deviceID, int cameraID, int cameraNumber) {
        const tagDeviceCameraInfo* d = FindCachedDevice(deviceID);
        // Camera numbers start at 1 and the cache's array at 0: camera 1 is looked up in
        // CameraID[0], camera 64 in CameraID[63]. The range test must stay ahead of the index. A
        // number that now belongs to another camera ID gives FALSE.
        return d && cameraNumber >= 1 && cameraNumber <= 64 && d->CameraID[cameraNumber - 1] == cameraID;
    }
    void QueueDeviceRequest(int deviceIndex, const tagMonitorCommandInfo* record) {
        m_pFrame->QueueDeviceRequest(deviceIndex, record);
    }
    void UpdateQueuedRequest(const tagMonitorCommandInfo* record, int newTile) {
        if (!record) return;
        // The frame works on a copy, so the caller's const record stays as it was whatever the
        // frame does to its argument.
        tagMonitorCommandInfo copy = *record;
        m_pFrame->UpdateQueuedRequest(&copy, newTile);
    }
    // The speaker / mic mark of the tile an audio (19) or mic (67) record names.
    void SetMonitorAudioState(const tagMonitorCommandInfo* record, int on) { SetMark(record, MONITOR_CMD_AUDIO, on); }
    void SetMonitorMicState(const tagMonitorCommandInfo* record, int on) { SetMark(record, MONITOR_CMD_MIC, on); }
    LRESULT SendFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        // SendMessage returns only after the frame has handled the message. A frame without a
        // window gives 0, which the caller can't tell from a handler's own 0.
        return m_pFrame->m_hWnd ? ::SendMessage(m_pFrame->m_hWnd, message, wParam, lParam) : 0;
    }
    void RaiseEvent(const tagMonitorConnectionInfo& camera, int, int, int code, int argument, int deviceTime, int zone,
                    int dst) {
        // Events pass only while this frame is the registered event router; at other times they
        // are dropped here.
        if (_pEventRouter != m_pFrame) return;
        tagDeviceInfo device = camera.DeviceInfo;
        // The event is raised under the connection's device ID, which replaces the one in the
        // copied block. The camera's own block is left alone.
        device.DeviceID = camera.nDeviceID;
        m_pFrame->RaiseEvent(device, code, argument, deviceTime, zone, dst);
    }
    void SetDeviceConnectedIcon(int connected, int deviceID, int spare) {
        m_pFrame->SetDeviceConnectedIcon(connected, deviceID, spare);
    }
    void UpdateTreeCameraMarks(int set, int grid, int deviceID, int cameraNumber) {
        m_pFrame->UpdateTreeCameraMarks(set, grid, deviceID, cameraNumber);
    }
    void RenameCamera(int deviceID, int cameraNumber, const char* oldName, const char* name) override {
        m_pFrame->RenameCamera(deviceID, cameraNumber, oldName, name);
    }
    // The camera item of a tile in the tree it came from.
    void SetTreeCameraImage(int tree, const tagMonitorConnectionInfo& camera, int image) {
        CTreeCtrlSite* t = SiteTree(tree);
        if (HTREEITEM item = t ? t->FindMonitorCameraItem(camera) : nullptr) t->SetStateImage(item, image);
    }
    BOOL HasMarkedSibling(int tree, const tagMonitorConnectionInfo& camera) {
        CTreeCtrlSite* t = SiteTree(tree);
        return t ? t->HasMarkedSibling(t->FindMonitorCameraItem(camera)) : FALSE;
    }
    // TRUE while the frame is closing or its device table is being reloaded. SetMark applies the
    // same test to the main grid.
    BOOL IsRoutingBlocked() { return m_pFrame->m_bClosing || m_pFrame->m_bDevicesReloading; }
    // The camera a frame command is placing on a tile, else the site tree's
    // clicked (which 0) or dragged (1) camera with its device's block read
    // afresh.
    BOOL GetTreeCamera(int tree, int which, tagSiteCameraInfo* camera) {
        // OpenCameraOnTile sets the placed camera only around its OnMonitorSelected call, and
        // GetPlacedCamera answers only for tree 0 and which 1. For that moment the placed camera
        // stands in for a drag, and the tree's own state isn't looked at.
        if (m_pFrame->GetPlacedCamera(tree, which, camera)) return TRUE;
        CTreeCtrlSite* t = SiteTree(tree);
        if (!t || !camera) return FALSE;
        // Any value of which other than 0 is taken as a drag. The drag must be of kind 1, so a
        // dragged device (3) or layout (2) gives FALSE here.
        if (which == 0 ? !t->m_bCameraSelected : t->m_nDragKind != 1) return FALSE;
        *camera = which == 0 ? t->m_CurrentCamera : t->m_DragCamera;
        // The camera has already been written when this load fails, so the caller must go by the
        // return value and not by the contents.
        if (!LoadDeviceInfoById(camera->nDeviceID, &camera->DeviceInfo)) return FALSE;
        return TRUE;
    }
    int GetTreeDragKind(int tree) {
        // Only the return value matters; the record is scratch space. The answer has to agree with
        // GetTreeCamera: while a camera is being placed both report a camera drag. The kinds are 1
        // camera, 2 screen layout, 3 device, and 0 is also the answer without a tree.
        tagSiteCameraInfo placed;
        if (m_pFrame->GetPlacedCamera(tree, 1, &placed)) return 1;
        CTreeCtrlSite* t = SiteTree(tree);
        return t ? t->m_nDragKind : 0;
    }
    void ClearTreeDrag(int tree) {
        // Clears the tree's drag only. A placed camera is reset by OpenCameraOnTile itself.
        if (CTreeCtrlSite* t = SiteTree(tree)) t->ClearDrag();
    }
    // The site tree's item of a screen layout (by its site and name) or of a
    // device (by its site and the device cache's name).
    void SetTreeLayoutImage(const WallCameraSet& layout, int image) {
        CTreeCtrlSite* t = SiteTree(0);
        if (HTREEITEM item = t ? t->FindScreenLayoutItem(layout.site.szSiteName, layout.strLayoutName) : nullptr)
            t->SetStateImage(item, image);
    }
    void SetTreeDeviceImage(int tree, const WallCameraSet& device, int image) {
        CTreeCtrlSite* t = SiteTree(tree);
        // The set carries the device's ID but the tree is searched by name, so the name comes from
        // the cache. A device missing from the cache gets no mark.
        const tagDeviceCameraInfo* d = FindCachedDevice(device.site.nDeviceID);
        if (HTREEITEM item = t && d ? t->FindDeviceItem(device.site.szSiteName, d->Name) : nullptr)
            t->SetStateImage(item, image);
    }
    // The site tree's clicked (which 0) or dragged (1) screen layout: its
    // tiles and division from the layout's rows, the cameras oldest first.
    BOOL GetTreeScreenLayout(int which, WallCameraSet* layout) {
        CTreeCtrlSite* t = SiteTree(0);
        if (!t || !layout) return FALSE;
        if (which == 0 ? !t->m_bLayoutSelected : t->m_nDragKind != 2) return FALSE;
        const tagSiteScreenLayoutInfo& l = which == 0 ? t->m_CurrentLayout : t->m_DragLayout;
        WallCameraSet set = SetOfSite(l.nUserID, l.nSiteID, l.szSiteName);
        set.nLayoutID = l.ScreenLayoutID;
        set.strLayoutName = l.Name;
        set.nDivision = l.ScreenType;
        // The rows are held newest first, hence the backward walk: stored C, B, A become entries
        // A, B, C. The order affects only the sequence of entries; each tile number comes from its
        // row.
        for (auto it = l.entries.rbegin(); it != l.entries.rend(); ++it) {
            WallLayoutEntry e{};
            e.nTile = it->ScreenNumber;
            e.nDeviceID = it->DeviceID;
            e.nCameraID = it->CameraID;
            e.nCameraNumber = it->CameraNumber;
            std::memcpy(e.szCameraName, it->CameraName, sizeof e.szCameraName);
            set.entries.push_back(e);
        }
        // The set is built locally and moved out at the end, so a layout without cameras leaves
        // the caller's set untouched.
        if (set.entries.empty()) return FALSE;
        *layout = std::move(set);
        return TRUE;
    }
    // The site tree's clicked (which 0) or dragged (1) device: its cameras
    // as the site lists them, oldest first on tiles 0, 1, ..., over the
    // smallest division that holds them all.
    BOOL GetTreeDevice(int tree, int which, WallCameraSet* device) {
        CTreeCtrlSite* t = SiteTree(tree);
        if (!t || !device) return FALSE;
        if (which == 0 ? !t->m_bDeviceSelected : t->m_nDragKind != 3) return FALSE;
        const tagSiteDeviceInfo& d = which == 0 ? t->m_CurrentDevice : t->m_DragDevice;
        WallCameraSet set = SetOfSite(d.nUserID, d.nSiteID, d.szSiteName);
        set.site.nDeviceID = d.nDeviceID;
        // The device block is read into the local set, so a failed load returns before the
        // caller's set is touched.
        if (!LoadDeviceInfoById(d.nDeviceID, &set.site.DeviceInfo)) return FALSE;
        int tile = 0;
        // At most 64 cameras are taken. As the walk starts at the back, the newest are the ones
        // left out: with 70 cameras, indexes 69 down to 6 are placed and 0 to 5 dropped.
        for (auto it = d.cameras.rbegin(); it != d.cameras.rend() && tile < 64; ++it, ++tile) {
            WallLayoutEntry e{};
            // Tiles follow the position in the list, not the camera number: a site listing only
            // cameras 3 and 7 fills tiles 0 and 1. OpenDeviceOnWall differs, putting camera 7 on
            // tile 6.
            e.nTile = tile;
            e.nDeviceID = d.nDeviceID;
            e.nCameraID = it->CameraID;
            e.nCameraNumber = it->CameraNumber;
            std::memcpy(e.szCameraName, it->szCameraName, sizeof e.szCameraName);
            set.entries.push_back(e);
        }
        if (set.entries.empty()) return FALSE;
        // Five cameras skip 1 and 4 and get 9; ten get 16. The cap of 64 above guarantees that a
        // division is found.
        for (int division : {1, 4, 9, 16, 25, 36, 49, 64})
            if (division >= static_cast<int>(set.entries.size())) {
                set.nDivision = division;
                break;
            }
        *device = std::move(set);
        return TRUE;
    }
    void ShowTrayNotification(const char* text) { m_pFrame->ShowTrayNotification(text); }
    // ---- the senders of a tile's picture ----
    BOOL LoadDefaultFtp(int user, BYTE* block1816) {
        tagFtpInfo info;
        const bool found = LoadDefaultFtpTarget(user, info);
        // The block is overwritten even when no target was found, so only the return value tells
        // whether it counts. The caller's buffer must hold sizeof(tagFtpInfo) bytes.
        std::memcpy(block1816, &info, sizeof info);
        return found ? TRUE : FALSE;
    }
    BOOL LoadDefaultEMail(int user, BYTE* block1036) {
        tagEMailInfo info;
        const bool found = LoadDefaultEMailTarget(user, info);
        // As with FTP, the copy is made on both results and needs room for a whole tagEMailInfo.
        std::memcpy(block1036, &info, sizeof info);
        return found ? TRUE : FALSE;
    }
    DWORD GetFtpSenderThreadId() { return m_pFrame->GetFtpSenderThreadId(); }
    DWORD GetEMailSenderThreadId() { return m_pFrame->GetEMailSenderThreadId(); }
    // The full-screen flag copies of the main frame and the second screen.
    BOOL IsFullScreen(int grid) { return grid == GRID_SECOND ? _bDualScreenFullScreen : _bMainFrameFullScreen; }
    BOOL IsDualScreenVisible() { return m_pFrame->IsDualScreenVisible(); }
    BOOL LoadDeviceInfoById(int deviceID, tagDeviceInfo* device) {
        // The frame loads into its one scratch block, which the next load overwrites, so the data
        // is copied out at once. With a null device the call only tells whether the load
        // succeeded.
        if (!m_pFrame->LoadDeviceInfoById(deviceID)) return FALSE;
        if (device) *device = m_pFrame->m_ScratchDeviceInfo;
        return TRUE;
    }
    // ---- the frame's windows for the selected tile ----
    CWndMonitor* GetSelectedMonitor(int grid) {
        CMonitorWall* wall = grid == GRID_MAIN || grid == GRID_SECOND ? m_pFrame->WallOfGrid(grid) : nullptr;
        CWndMonitorManager* g = wall ? wall->GetGrid() : nullptr;
        // A selection outside 0 to 63 means no tile. The slot itself may also be empty, so callers
        // have to expect null either way.
        if (!g || g->m_nSelected < 0 || g->m_nSelected >= 64) return nullptr;
        return g->m_pMonitors[g->m_nSelected];
    }
    void SetCurrentSelection(int grid, int tile) {
        m_pFrame->m_nSelectedGrid = grid;
        m_pFrame->m_nSelectedTile = tile;
    }
    void ShowDigitalZoom(int grid, int tile) { m_pFrame->ShowDigitalZoom(grid, tile); }
    void ResetDigitalZoomTarget(int grid, int tile) {
        CDialogDigitalZoom* zoom = m_pFrame->m_pDigitalZoom;
        if (!zoom || !zoom->GetSafeHwnd() || !zoom->IsWindowVisible()) return;
        // The comparison is with the selection the frame still holds, so this takes effect only
        // when called before SetCurrentSelection records the new tile.
        if (grid == m_pFrame->m_nSelectedGrid && tile == m_pFrame->m_nSelectedTile) return;
        // The zoom rectangle goes back to the whole preview and is applied to the tile still
        // recorded as selected, the one being left, not to the tile passed in.
        zoom->m_rcZoom = zoom->m_rcPreview;
        m_pFrame->ApplyDigitalZoom(m_pFrame->m_nSelectedGrid, m_pFrame->m_nSelectedTile);
    }
    void HideLiveControlWindows() {
        // The casts give the list one element type. The windows are only hidden, so they can be
        // shown again; the relay window has its own rule in HideRelayControl.
        for (CWnd* w :
             {(CWnd*)m_pFrame->GetPtzControl(), (CWnd*)m_pFrame->GetVideoOptions(), (CWnd*)m_pFrame->m_pDigitalZoom})
            if (Visible(w)) w->ShowWindow(SW_HIDE);
    }
    // The PTZ control window bound to the tile of the record's grid and shown.
    BOOL OpenPtzControl(const tagMonitorCommandInfo& record, int tile) {
        CDialogPTZControl* window = m_pFrame->GetPtzControl();
        if (tile < 0 || !window || !window->GetSafeHwnd()) return FALSE;
        // Target and controls are set before the window is shown, so it doesn't appear with the
        // previous tile's state.
        window->SetTarget(&record, tile);
        window->UpdatePtzControls(m_pFrame->GridMonitor(record.nSelector, tile));
        window->ShowWindow(SW_SHOW);
        return TRUE;
    }
    // The video options window given the tile's camera, bound to the
    // wall's tile and shown.
    BOOL OpenVideoOptions(int grid, int deviceID, int modelID, int cameraNumber, int tile, int value) {
        CDialogVideoOptions* window = m_pFrame->GetVideoOptions();
        if (tile < 0 || !window || !window->GetSafeHwnd()) return FALSE;
        window->SetCamera(deviceID, modelID, cameraNumber);
        // When this fails the window already has the new camera but isn't shown by this call.
        if (!window->OpenForMonitor(m_pFrame->GridMonitor(grid, tile), tile, value)) return FALSE;
        window->ShowWindow(SW_SHOW);
        return TRUE;
    }
    // A reply reaches the pane and the window only while they serve its tile.
    void FillPtzPresetLists(const CWndMonitor* from, const std::vector<CString>& names,
                            const std::vector<int>& numbers) {
        if (CDialogDockWindow7* pane = m_pFrame->GetPtzPane(); pane && pane->m_pMonitor == from)
            pane->FillPresets(names, numbers);
        // Unlike the pane, this window must also be visible to be filled; a hidden one keeps its
        // old list.
        if (CDialogPTZControl* window = m_pFrame->GetPtzControl(); Visible(window) && window->m_pMonitor == from)
            window->FillPresets(names, numbers);
    }
    void FillPtzTourLists(const CWndMonitor* from, const std::vector<CString>& names, const std::vector<int>& numbers) {
        if (CDialogDockWindow7* pane = m_pFrame->GetPtzPane(); pane && pane->m_pMonitor == from)
            pane->m_ptz.FillTours(names, numbers);
        if (CDialogPTZControl* window = m_pFrame->GetPtzControl(); Visible(window) && window->m_pMonitor == from)
            window->m_ptz.FillTours(names, numbers);
    }
    CWnd* CreateControlPanel(CMonitorWall* wall, CWnd* parent) {
        auto* panel = new CDialogMonitorControlPanel(parent);
        // The owner is set before Create so that it is already known while the dialog is being
        // built. On success the caller receives the pointer and nothing here keeps it.
        panel->SetOwnerWnd(wall);
        if (!panel->Create(CDialogMonitorControlPanel::IDD, parent)) {
            delete panel;
            return nullptr;
        }
        return panel;
    }
    void ApplyPanelState(CWnd* panelWnd, const MonitorPanelState* state) {
        auto* panel = dynamic_cast<CDialogMonitorControlPanel*>(panelWnd);
        if (!panel || !panel->GetSafeHwnd()) return;
        // Everything is disabled first and the state's flags then decide control by control. A
        // null state stops after this step and leaves the panel disabled.
        panel->DisablePanelControls();
        if (!state) return;
        auto enable = [&](std::initializer_list<UINT> ids, bool on) {
            for (UINT id : ids)
                if (CWnd* w = panel->GetDlgItem(id)) w->EnableWindow(on);
        };
        enable({IDC_PANEL_SNAPSHOT, IDC_PANEL_PRINT, IDC_PANEL_INVERT}, state->video);
        enable({IDC_PANEL_RECORD}, state->record);
        enable({IDC_PANEL_AUDIO_ON, IDC_PANEL_AUDIO_OFF, 1130}, state->audioIn);
        enable({IDC_PANEL_MIC_ON, IDC_PANEL_MIC_OFF, 1131}, state->audioOut);
        enable({IDC_PANEL_INSTANT}, state->instantPlay);
        enable({IDC_PANEL_RELAY}, state->relay);
        enable({IDC_PANEL_ZOOM}, state->zoom);
    }
    void ShowPanelLook(CWnd* panelWnd, UINT message, int flag) {
        auto* panel = dynamic_cast<CDialogMonitorControlPanel*>(panelWnd);
        if (!panel || !panel->GetSafeHwnd()) return;
        auto look = [&](UINT id, UINT up, UINT down) {
            if (CBitmapButton* b = panel->GetPanelButton(id)) {
                // LoadBitmaps replaces all four pictures, so the disabled one, the last argument,
                // is read back and passed again or it would be lost. 0 means no focus picture.
                b->LoadBitmaps(up, down, 0, b->GetBitmapID(3));
                b->Invalidate();
            }
        };
        switch (message) {
        case WM_MONITORINVERTED: panel->ShowInvertLook(flag != 0); break;
        case WM_MONITORRECORDING: panel->ShowRecordLook(flag != 0); break;
        // The two pictures swap roles: with the flag set 925 is the normal look and 924 the
        // pressed one, with 0 the reverse.
        case WM_MONITOROSD: look(IDC_PANEL_OSD, flag ? 925 : 924, flag ? 924 : 925); break;
        case WM_MONITORCAMERASETUP: look(IDC_PANEL_CAMERA_SETUP, flag ? 931 : 930, flag ? 930 : 931); break;
        case WM_MONITORORIGINALVIEW:
            // Three states: 0 disables the button, 1 enables it with 948 as its normal look, 2
            // enables it with 949. Other values change nothing.
            if (flag < 0 || flag > 2) break;
            if (CWnd* w = panel->GetDlgItem(IDC_PANEL_ORIGINAL)) w->EnableWindow(flag != 0);
            look(IDC_PANEL_ORIGINAL, flag == 2 ? 949 : 948, flag == 2 ? 948 : 949);
            break;
        default: break;
        }
    }
    void HideRelayControl(int grid, int deviceID, int cameraNumber) {
        CDialogRelayControl* relay = m_pFrame->GetRelayControl();
        if (!Visible(relay) || relay->m_nSelector != grid || relay->m_nDeviceID != deviceID) return;
        // -1 stands for any camera of the device. With the window on camera 5, a call for 3 leaves
        // it open, while 5 or -1 hides it and drops its target.
        if (cameraNumber != -1 && relay->m_nCameraNumber != cameraNumber) return;
        relay->ShowWindow(SW_HIDE);
        relay->ClearTarget();
    }
    void ClosePanoramaOf(int grid) { m_pFrame->ClosePanoramaOf(grid); }
    CWndMonitor* GetPanoramaSourceTile(int index) {
        const int grid = m_pFrame->m_nPanoramaSource;
        return grid == GRID_MAIN || grid == GRID_SECOND ? m_pFrame->GridMonitor(grid, index) : nullptr;
    }
    // The tile's camera as its tree resolves it now.
    BOOL ResolveTreeCamera(int tree, const tagMonitorConnectionInfo& tile, tagSiteCameraInfo* camera) {
        CTreeCtrlSite* t = SiteTree(tree);
        // The tree leaves its result where ResolvedCameraRecord() reads it, so the copy has to
        // follow directly, before another resolve.
        if (!t || !camera || !t->ResolveCameraRecord(tile)) return FALSE;
        *camera = ResolvedCameraRecord();
        return TRUE;
    }
    void UpdatePtzPane(CWndMonitor* tile, BOOL ptzAllowed) {
        CDialogDockWindow7* pane = m_pFrame->GetPtzPane();
        if (!pane || !pane->GetSafeHwnd()) return;
        // Disabling comes first, so a null tile leaves the pane with its PTZ controls off.
        pane->DisablePtzControls();
        if (tile) pane->UpdatePtzControls(tile, ptzAllowed);
    }
    // The :: is needed: without it the name would find this member and call itself endlessly.
    int HandlePtzKeyMessage(MSG* pMsg) { return ::HandlePtzKeyMessage(pMsg); }
    BOOL HasDeviceAccess(int list, int deviceID) {
        const std::vector<tagDeviceAccessInfo>* rows = list == 0   ? &_AudioInAccess
                                                       : list == 1 ? &_AudioOutAccess
                                                       : list == 2 ? &_RelayOutputAccess
                                                                   : nullptr;
        if (!rows) return FALSE;
        for (const tagDeviceAccessInfo& r : *rows) {
            if (r.DeviceID != deviceID) continue;
            // One set flag in any of the device's rows is enough, so TRUE means access to some
            // channel, not to a particular one. Flags past FlagCount are ignored: 0, 0, 1 with a
            // count of 2 gives nothing.
            for (int i = 0; i < r.FlagCount && i < 64; ++i)
                if (r.Flags[i]) return TRUE;
        }
        return FALSE;
    }

    int GetUserID() { return _UserInfo.UserID; }
    int GetUserGroupID() { return _UserInfo.UserGroupID; }
    // The body calls the global function of the same name; its :: keeps the member from calling
    // itself.
    void GetUserChannelRights(int deviceID, int cameraNumber, BOOL* ptz, BOOL* audioIn, BOOL* audioOut, BOOL* relay,
                              BOOL* hardDisk) {
        ::GetUserChannelRights(deviceID, cameraNumber, ptz, audioIn, audioOut, relay, hardDisk);
    }
    int GetWindowMode() { return _WindowOptInfo.WindowMode; }
    int GetYUVRGB() { return _WindowOptInfo.YUVRGB; }
    int GetDeinterlace() { return _WindowOptInfo.Deinterlace; }
    CString GetSnapshotFolder() {
        // An empty folder name falls back to the base class's folder. The qualified call is what
        // reaches the base version instead of this override.
        return _SnapshotOptInfo.FolderName[0] ? CString(_SnapshotOptInfo.FolderName) : CWallHost::GetSnapshotFolder();
    }
    // 0 BMP, 1 JPEG as stored; JPEG until the user's settings are loaded
    // (a loaded record has an id: its row's or -1).
    int GetSnapshotFormat() { return _SnapshotOptInfo.SnapshotID == 0 ? 1 : _SnapshotOptInfo.FileFormat; }
    int GetRecordTime() { return _nRecordTime; }
    // The tiles read the user's stored video options through the
    // application's setup connection (opened by them when it is closed).
    CDatabase* GetSetupDatabase() {
        // The connection remains the application's; callers get a pointer to it, or null when
        // there is no application object.
        CTalvoraApp* app = TalvoraApp();
        return app ? &app->m_dbSetup : nullptr;
    }
    CString GetSetupConnectString() { return _strSetupDBConnect; }

private:
    // Tree 1 is the favourites, 0 the sites, any other number null. Null also comes back while the
    // pane or its tree window doesn't exist, so callers need to test only the result.
    CTreeCtrlSite* SiteTree(int tree) {
        if (tree == 1) {
            CDialogDockWindowFavorite* favourites = m_pFrame->GetFavoritePane();
            return favourites && favourites->m_tree.GetSafeHwnd() ? &favourites->m_tree : nullptr;
        }
        CDialogDockWindow1* sites = tree == 0 ? m_pFrame->GetSitesPane() : nullptr;
        return sites && sites->m_tree.GetSafeHwnd() ? &sites->m_tree : nullptr;
    }
    void SetMark(const tagMonitorCommandInfo* record, int kind, int on) {
        if (!record || record->nType != kind) return;
        int grid = record->nSelector;
        if (!IsRoutedGrid(grid)) return;
        // Only the main grid is held back during closing or a reload; marks on the other routed
        // grids still go through.
        if (grid == GRID_MAIN && (m_pFrame->m_bClosing || m_pFrame->m_bDevicesReloading)) return;
        // The layout editor shows the preview's audio mark itself, so this branch ends here even
        // when no editor is open. A mic record of the preview goes on to the tile search.
        if (grid == GRID_LAYOUT_PREVIEW && kind == MONITOR_CMD_AUDIO) {
            if (CDialogAddScreenLayout* editor = m_pFrame->GetLayoutEditor()) editor->SetAudioMark(record->Key(), on);
            return;
        }
        // The tile is looked up by the record's key at this moment, so a request whose camera has
        // left the grid marks nothing.
        CWndMonitor* tile = m_pFrame->GridMonitor(grid, m_pFrame->GridFindTile(grid, record->Key()));
        if (!tile) return;
        if (kind == MONITOR_CMD_AUDIO) tile->SetAudioIndicator(on);
        else tile->SetMicIndicator(on);
    }

    CMainFrame* m_pFrame;
};

// Owns the published services. SetWallHost receives only the raw pointer, so this object must
// outlive its registration.
std::unique_ptr<CFrameServices> s_services;

}  // namespace

void CMainFrame::PublishWallHost(BOOL bPublish) {
    if (bPublish) {
        s_services = std::make_unique<CFrameServices>(this);
        SetWallHost(s_services.get());
    } else {
        // The wall's windows of the frame go with its services.
        delete m_pDigitalZoom;
        // The services are still published at this point, and ResetDigitalZoomTarget and
        // HideLiveControlWindows test this pointer, so it must not keep pointing at the deleted
        // window.
        m_pDigitalZoom = nullptr;
        // Withdraws the host only if it is still this one; a host set by someone else stays. It is
        // unregistered before being destroyed, so GetWallHost doesn't return a deleted object.
        if (s_services && GetWallHost() == s_services.get()) {
            SetWallHost(nullptr);
            s_services.reset();
        }
    }
}

// What the tiles and grids of the wall ask of the main frame and of the
// application: the device table's request records, the event path, the tree
// marks, the speaker and mic bookkeeping, the logged-in user's options and
// rights, and the sender threads of the journal.
//
// The frame publishes its implementation with SetWallHost once it exists and
// withdraws it (null) before it goes; every tile operation that needs the
// frame does nothing while there is none. The defaults answer as a frame
// with no devices, no rights beyond the administrators' and no sender threads.
#pragma once

#include <videowall/MonitorRecords.h>

#include <mfc/cstring.h>

#include <vector>

class CZyvNotification;
class CWndMonitor;
class CDatabase;
class CWnd;
struct MSG;

// One camera of a screen layout or of a whole device as the tree holds it.
struct WallLayoutEntry {
    int nTile;
    int nDeviceID;
    int nCameraID;
    int nCameraNumber;
    char szCameraName[256];
};

// A screen layout (its id, name and division) or a whole device (its
// division) of a tree: the site (user id, site id, site name; for a device
// also its id and block) and the cameras, oldest first.
struct WallCameraSet {
    tagSiteCameraInfo site;
    int nLayoutID = -1;
    CString strLayoutName;
    int nDivision = 0;
    std::vector<WallLayoutEntry> entries;
};

class CWallHost {
public:
    virtual ~CWallHost() = default;

    // ---- device table ----
    // The first request record of the device table whose origin and
    // connection key match, with the device block of its entry; FALSE when none.
    virtual BOOL FindMonitorRequest(int origin, int key, tagMonitorCommandInfo* record, tagDeviceInfo* device) {
        return FALSE;
    }
    // The application's camera cache holds the camera.
    virtual BOOL FindCachedCamera(int deviceID, int cameraID, int cameraNumber) { return FALSE; }
    // The first per-device event connection of the device and camera, null when none.
    virtual CZyvNotification* FindEventConnection(int deviceID, int cameraID) { return nullptr; }
    // The tile of the main view or the second screen whose session a panorama
    // tile shares (the frame's panorama source), null when none.
    virtual CWndMonitor* GetPanoramaSourceTile(int index) { return nullptr; }
    // Copies the record into the device entry's request list.
    virtual void QueueDeviceRequest(int deviceIndex, const tagMonitorCommandInfo* record) {}
    virtual void UpdateQueuedRequest(const tagMonitorCommandInfo* record, int newTile) {}
    virtual void SetMonitorAudioState(const tagMonitorCommandInfo* record, int on) {}
    virtual void SetMonitorMicState(const tagMonitorCommandInfo* record, int on) {}
    virtual void ConnectSuccess(int unused) {}
    // Command records of the grid owners (WM_CONNECTMONITOR and the like), as
    // the frame's handlers take them.
    virtual LRESULT SendFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) { return 0; }

    // ---- events and marks ----
    virtual void RaiseEvent(const tagMonitorConnectionInfo& camera, int ownerKind, int origin, int code, int argument,
                            int deviceTime, int zone, int dst) {}
    virtual void SetDeviceConnectedIcon(int connected, int deviceID, int spare) {}
    virtual void UpdateTreeCameraMarks(int set, int grid, int deviceID, int cameraNumber) {}
    // Writes a camera's new name into the device cache, the setup database and the trees.
    virtual void RenameCamera(int deviceID, int cameraNumber, const char* oldName, const char* name) {}
    virtual void ShowTrayNotification(const char* text) {}
    virtual BOOL IsFullScreen(int grid) { return FALSE; }
    // The frame's exit flag or its connections-closed flag is set: the main
    // view finds no connections and shows no status meanwhile.
    virtual BOOL IsRoutingBlocked() { return FALSE; }
    virtual BOOL IsDualScreenVisible() { return FALSE; }

    // ---- the frame's windows for the selected tile ----
    // The selected tile of the main view (grid 1) or of the second screen (2); null when none.
    virtual CWndMonitor* GetSelectedMonitor(int grid) { return nullptr; }
    // The frame's selection (grid, tile) after a selection change of a grid.
    virtual void SetCurrentSelection(int grid, int tile) {}
    // CMainFrame::ShowDigitalZoom: the zoom window opened on the tile's captured picture.
    virtual void ShowDigitalZoom(int grid, int tile) {}
    // A selection other than the zoom window's target: the zoom rectangle is
    // reset to the whole picture and applied to the old target (while the
    // window is shown).
    virtual void ResetDigitalZoomTarget(int grid, int tile) {}
    // The PTZ control, video options and digital zoom windows hidden where shown.
    virtual void HideLiveControlWindows() {}
    // The PTZ control window bound to the tile (a record with the grid and the
    // tile's block) and shown; FALSE when the frame has no such window.
    virtual BOOL OpenPtzControl(const tagMonitorCommandInfo& record, int tile) { return FALSE; }
    // The video options window bound to the tile of the grid and shown; FALSE when the frame has none.
    virtual BOOL OpenVideoOptions(int grid, int deviceID, int modelID, int cameraNumber, int tile, int value) {
        return FALSE;
    }
    // The read-only device properties dialog run modally for the device; FALSE when there is none.
    virtual BOOL ShowDeviceProperties(const tagDeviceInfo& device) { return FALSE; }
    // The preset (tour) lists of the tile's camera arrived: the lists of the
    // PTZ pane and of the PTZ control window (while shown) that serve this
    // tile take "Нет" first, then the names in order, and select their first
    // entry. numbers: the numbers of the first 128 presets (tours) in list
    // order, for the preset (tour) tables.
    virtual void FillPtzPresetLists(const CWndMonitor* from, const std::vector<CString>& names,
                                    const std::vector<int>& numbers) {}
    virtual void FillPtzTourLists(const CWndMonitor* from, const std::vector<CString>& names,
                                  const std::vector<int>& numbers) {}
    // A wall's monitor control panel made as a child of the parent window
    // (the wall's owner deletes it); null when the frame makes none.
    virtual CWnd* CreateControlPanel(class CMonitorWall* wall, CWnd* parent) { return nullptr; }
    // The panel's per-camera buttons disabled, then (state not null) those
    // the state allows enabled.
    virtual void ApplyPanelState(CWnd* panel, const struct MonitorPanelState* state) {}
    // A button look of the selected tile on the panel: WM_MONITORINVERTED,
    // WM_MONITORRECORDING, WM_MONITOROSD, WM_MONITORCAMERASETUP (flag) or
    // WM_MONITORORIGINALVIEW (state 0, 1 or 2).
    virtual void ShowPanelLook(CWnd* panel, UINT message, int flag) {}
    // The PTZ pane disabled, then (tile not null) given the tile with the
    // user's PTZ right for its camera.
    virtual void UpdatePtzPane(CWndMonitor* tile, BOOL ptzAllowed) {}
    // The client's keyboard PTZ handling, offered every message of the main
    // view first: 1 when it consumed the message.
    virtual int HandlePtzKeyMessage(MSG* pMsg) { return 0; }

    // ---- the site and favourites trees (0 site, 1 favourites) ----
    // The tree's clicked (which 0) or dragged (which 1) camera record.
    virtual BOOL GetTreeCamera(int tree, int which, tagSiteCameraInfo* camera) { return FALSE; }
    // The state image of a camera's item in a tree (1 not on screen, 3 on
    // screen, 4 beyond the division, 5 error); nothing when the item is missing.
    virtual void SetTreeCameraImage(int tree, const tagMonitorConnectionInfo& camera, int image) {}
    // The site tree's clicked (which 0) or dragged (1) screen layout.
    virtual BOOL GetTreeScreenLayout(int which, WallCameraSet* layout) { return FALSE; }
    // A tree's clicked (which 0) or dragged (1) device.
    virtual BOOL GetTreeDevice(int tree, int which, WallCameraSet* device) { return FALSE; }
    // What is being dragged from a tree: 0 nothing, 1 a camera, 2 a screen
    // layout, 3 a whole device.
    virtual int GetTreeDragKind(int tree) {
        tagSiteCameraInfo camera;
        return GetTreeCamera(tree, 1, &camera) ? 1 : 0;
    }
    // The tree's drag data (kind, item and record) cleared.
    virtual void ClearTreeDrag(int tree) {}
    // The state image of the site tree's item of a screen layout, or of a
    // tree's item of a device.
    virtual void SetTreeLayoutImage(const WallCameraSet& layout, int image) {}
    virtual void SetTreeDeviceImage(int tree, const WallCameraSet& device, int image) {}
    // The relay control window hidden when it serves the grid and this
    // device (and camera, cameraNumber -1 any).
    virtual void HideRelayControl(int grid, int deviceID, int cameraNumber) {}
    // The panorama window closed when it was opened from that wall (1 the
    // main view, 2 the second screen) and is shown.
    virtual void ClosePanoramaOf(int grid) {}
    // A tile's camera looked up again in its tree (0 site, 1 favourites)
    // after the configuration changed; FALSE when it is gone.
    virtual BOOL ResolveTreeCamera(int tree, const tagMonitorConnectionInfo& tile, tagSiteCameraInfo* camera) {
        return FALSE;
    }
    // Another camera of the same device still marked in the tree.
    virtual BOOL HasMarkedSibling(int tree, const tagMonitorConnectionInfo& camera) { return FALSE; }
    // The shared device loader: the device block from the setup database; FALSE when missing.
    virtual BOOL LoadDeviceInfoById(int deviceID, tagDeviceInfo* device) { return FALSE; }

    // ---- the event pane, for printing its list ----
    // The pages the current event list prints, and the list (it answers
    // WM_PRINTEVENTPAGE); null when there is none.
    virtual int GetEventPrintPageCount() { return 0; }
    virtual CWnd* GetEventPrintList() { return nullptr; }

    // ---- the setup database ----
    // The application's setup connection (it may be closed) and the
    // connection string it is opened with; null when there is none.
    virtual CDatabase* GetSetupDatabase() { return nullptr; }
    virtual CString GetSetupConnectString() { return CString(); }

    // ---- the logged-in user ----
    virtual int GetUserID() { return 0; }
    virtual int GetUserGroupID() { return 0; }
    // The five channel rights of a user outside the administrators' group.
    virtual void GetUserChannelRights(int deviceID, int cameraNumber, BOOL* ptz, BOOL* audioIn, BOOL* audioOut,
                                      BOOL* relay, BOOL* hardDisk) {
        *ptz = *audioIn = *audioOut = *relay = *hardDisk = FALSE;
    }
    // The user's access list (0 audio in, 1 audio out, 2 relay) has an entry
    // for the device with some channel allowed.
    virtual BOOL HasDeviceAccess(int list, int deviceID) { return FALSE; }
    // WindowOpt values.
    virtual int GetWindowMode() { return 1; }
    virtual int GetYUVRGB() { return 1; }
    virtual int GetDeinterlace() { return 0; }
    // Snapshot values: the folder (install folder + "Snapshots" without a row) and the format (1 JPEG).
    virtual CString GetSnapshotFolder();
    virtual int GetSnapshotFormat() { return 1; }
    // Minutes of an instant recording.
    virtual int GetRecordTime() { return 5; }
    // The default FTP and e-mail targets of the user (the 1816- and 1036-byte
    // blocks); FALSE when none is marked default.
    virtual BOOL LoadDefaultFtp(int user, BYTE* block1816) { return FALSE; }
    virtual BOOL LoadDefaultEMail(int user, BYTE* block1036) { return FALSE; }
    // The thread ids of the FTP and e-mail sender threads; 0 while there is none.
    virtual DWORD GetFtpSenderThreadId() { return 0; }
    virtual DWORD GetEMailSenderThreadId() { return 0; }
};

// The frame's services, null while there is no frame.
CWallHost* GetWallHost();
void SetWallHost(CWallHost* host);

// Sends the records to the frame as one list (WM_OPENMONITORS or
// WM_CLOSEMONITORS), the last record the newest node. A close list is the
// frame's from the call on; an open list, or any list while there is no
// frame, is freed here. Nothing is sent for an empty list.
void SendMonitorCommandList(UINT message, const std::vector<tagMonitorCommandInfo>& list);

// The install folder with a trailing separator.
CString GetInstallPath();

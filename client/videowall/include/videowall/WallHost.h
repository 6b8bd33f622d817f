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

class CZyvNotification;
class CWndMonitor;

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

    // ---- the site and favourites trees (0 site, 1 favourites) ----
    // The tree's clicked (which 0) or dragged (which 1) camera record.
    virtual BOOL GetTreeCamera(int tree, int which, tagSiteCameraInfo* camera) { return FALSE; }
    // The state image of a camera's item in a tree (1 not on screen, 3 on
    // screen, 4 beyond the division, 5 error); nothing when the item is missing.
    virtual void SetTreeCameraImage(int tree, const tagMonitorConnectionInfo& camera, int image) {}
    // Another camera of the same device still marked in the tree.
    virtual BOOL HasMarkedSibling(int tree, const tagMonitorConnectionInfo& camera) { return FALSE; }
    // The shared device loader: the device block from the setup database; FALSE when missing.
    virtual BOOL LoadDeviceInfoById(int deviceID, tagDeviceInfo* device) { return FALSE; }

    // ---- the logged-in user ----
    virtual int GetUserID() { return 0; }
    virtual int GetUserGroupID() { return 0; }
    // The five channel rights of a user outside the administrators' group.
    virtual void GetUserChannelRights(int deviceID, int cameraNumber, BOOL* ptz, BOOL* audioIn, BOOL* audioOut,
                                      BOOL* relay, BOOL* hardDisk) {
        *ptz = *audioIn = *audioOut = *relay = *hardDisk = FALSE;
    }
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

// The install folder with a trailing separator.
CString GetInstallPath();

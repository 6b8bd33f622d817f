// A live wall's routing: the part that the main view, the second-screen
// window and the panorama window share. For every tile it fills or empties
// the wall builds the tile's connection block, keeps a copy in its
// connection list and sends a command record with its grid selector to the
// main frame, which owns the device connections. The wall never talks to a
// device itself.
//
// The owner window derives from CMonitorWall beside its window class, makes
// the grid and hands it over with SetWallGrid; the owner keeps the grid's
// window and deletes it. The hooks below are where the walls differ.
#pragma once

#include <videowall/MonitorRecords.h>
#include <videowall/WallHost.h>

#include <mfc/afxwin.h>

#include <list>
#include <vector>

class CWndMonitorManager;
class CWndMonitor;

// The buttons of a wall's control strip for the selected tile, as
// UpdateControlsForSelectedMonitor decides them.
struct MonitorPanelState {
    bool video = false;  // snapshot, print, invert
    bool record = false;
    bool audioIn = false;   // speaker on/off and its slider
    bool audioOut = false;  // mic on/off and its slider
    bool relay = false;
    bool ptz = false;
    bool instantPlay = false;
    bool zoom = false;
};

// What the selected camera's model and the user's channel rights allow:
// a right the user lacks keeps its button disabled.
struct MonitorPanelInputs {
    bool live = false;  // status 17, the live flag, a valid session, a model spec
    int sessionModel = 0;  // the model the session (or the NVR channel's camera) reports
    int blockModel = 0;    // the model id of the tile's block
    bool videoChannel = false;
    bool audioInCodecs = false, audioOutCodecs = false;
    bool relayOutputs = false;
    bool ptzRight = false, audioInRight = false, audioOutRight = false, relayRight = false, hardDiskRight = false;
};
MonitorPanelState DecideMonitorPanel(const MonitorPanelInputs& in);

// Whether a division value is one the grid lays out (1, 4, 6, 8, 9, 16, 25, 36, 49, 64).
bool IsWallDivision(int n);

class CMonitorWall {
public:
    // selector: the grid selector of every record the wall sends (1 main
    // view, 2 second screen, 14 panorama).
    explicit CMonitorWall(int selector) : m_nSelector(selector) {}
    virtual ~CMonitorWall();

    int GetSelector() const { return m_nSelector; }
    CWndMonitorManager* GetGrid() const { return m_pGrid; }
    // The owner window, which receives the strip's commands.
    virtual CWnd* GetWallWindow() = 0;

    // ---- operations of the frame ----
    // The entry of the key, null when none (or while the frame blocks the main view's routing).
    const tagMonitorConnectionInfo* FindConnection(int key) const;
    void ShowConnectionStatus(int key, int code);
    void ApplyEventToMonitor(int key, const tagDeviceEventInfo* record);
    void CloseMonitor(int tile);
    // Before a setup window: the tiles are emptied (the frame has closed the
    // connections), the wall keeps what each of them showed.
    void ResetMonitorsForSetup();
    // After a setup window, once the frame's devices are loaded again: each
    // tile's camera (what a tile still shows, and what the setup took off)
    // is resolved again in its tree; a camera that is gone leaves its tile
    // empty, the others take the record as the tree gives it now, and the
    // cameras taken off are connected again, as single cameras.
    void RefreshMonitorsAfterSetup();
    void UnregisterAllMonitors();
    BOOL HasConnectedMonitor() const;
    virtual void UpdateControlsForSelectedMonitor();
    void UpdateTreeMarks(int division);
    virtual void SetViewMode(int mode);
    virtual void ApplyDivision(int count);

    // ---- filling the wall ----
    // A camera clicked in a tree (tree 0 site, 1 favourites): open or close it.
    void OnCameraClick(WPARAM open, LPARAM tree);
    // Something dropped from a tree onto tile t.
    virtual void OnMonitorSelected(int tile);
    // The cameras of a screen layout (mode 2) or of a whole device (mode 3)
    // on the tiles the tree assigned them; entries oldest first. Entries
    // with a tile outside the grid are passed over and the rest is sent.
    void OpenCameraSet(int mode, int division, const tagSiteCameraInfo& site, int layoutID, const char* layoutName,
                       const std::vector<WallLayoutEntry>& entries);
    // A screen layout clicked in the site tree, or a whole device in a tree:
    // open (1) puts its cameras on the wall, close (0) takes them off.
    void OnScreenLayoutClick(WPARAM open);
    virtual void OnDvrClick(WPARAM open, LPARAM tree);
    void OnMonitorDisconnect(int tile);
    void OnMonitorsSwapped(int a, int b);
    void CloseAllConnections();
    // The wall's tile messages that every wall answers alike (audio, mic,
    // PTZ control, video options, properties, zoom, status error, the
    // grid's selection and change notices); TRUE when handled.
    BOOL HandleWallMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    int GetConnectionCount() const { return static_cast<int>(m_connections.size()); }
    const std::list<tagMonitorConnectionInfo>& GetConnections() const { return m_connections; }
    CWndMonitor* Tile(int t) const;
    // Tiles that show a camera, and those with an event flag up.
    int CountConnectedTiles() const;
    int CountEventTiles() const;

    int m_nDeviceRequestTree = 0;
    bool m_bFullScreen = false;
    int m_nViewMode = 1;
    // Permissions of the selected camera: PTZ, audio in, audio out, relay, instant playback.
    BYTE m_bPermPtz = 0, m_bPermAudioIn = 0, m_bPermAudioOut = 0, m_bPermRelay = 0, m_bPermInstant = 0;
    MonitorPanelState m_panel;
    CString m_strTitle;               // "%s.%s" of the selected tile, for the frame's title field
    CWnd* m_pControlPanel = nullptr;  // the wall's control strip, when one exists

protected:
    void SetWallGrid(CWndMonitorManager* grid) { m_pGrid = grid; }
    // The strip's button command, as its button sends it.
    void SendPanelCommand(UINT nID);
    // The tile for a clicked camera: the selection, then the selection moves on.
    virtual int SelectNextMonitor();
    // The main view takes no routing while the frame closes or reloads its devices.
    virtual bool RoutingBlocked() const { return false; }
    // The main view finds a site camera only on tiles that came from the site tree.
    virtual bool SiteSearchNeedsSiteTree() const { return false; }
    // A drop that no tree's drag explains goes back to the frame with this
    // message (the other wall's drag is cancelled).
    virtual UINT DragCancelMessage() const = 0;
    // After a drop the frame selects the tile with this message.
    virtual UINT SelectMessage() const = 0;
    // The wall's contents changed (counters).
    virtual void OnConnectionsChanged() {}
    void SendCommand(UINT message, int type, const tagMonitorConnectionInfo& block);
    // The window goes: every connection with a key is closed with one close
    // list (its tiles emptied too when asked), and the list forgotten.
    void CloseConnectionsForDestroy(bool emptyTiles);
    // The list forgotten, its keys released (nothing sent).
    void ForgetConnections();

    CWndMonitorManager* m_pGrid = nullptr;
    int m_nLastSelected = -1;

private:
    tagMonitorConnectionInfo* Entry(int key);
    tagMonitorConnectionInfo* EntryOfTile(int tile);
    void OpenConnection(int tile, tagMonitorConnectionInfo& block, bool single,
                        std::vector<tagMonitorCommandInfo>* openList);
    void CloseEntry(const tagMonitorConnectionInfo& entry, bool releaseDevice);
    void CloseConnectionOnMonitor(int tile);
    void RemoveConnection(int key);
    int FindSiteConnection(int site, int device, int camera) const;
    int FindFavouriteConnection(int device, int camera) const;
    int FindLayoutConnection(int site, int layout, int device, int camera) const;
    // Takes the found connections off the wall with one close list (the
    // frame empties their tiles); true when any was found.
    bool CloseFoundConnections(const std::vector<int>& keys, bool releaseDevices);

    // A camera that a setup window took off its tile, with the tree it came from.
    struct SetupKeptCamera {
        int nTile;
        int nTree;
        tagMonitorConnectionInfo block;
    };

    const int m_nSelector;
    std::list<tagMonitorConnectionInfo> m_connections;  // newest first
    std::vector<SetupKeptCamera> m_setupKept;           // in tile order
};

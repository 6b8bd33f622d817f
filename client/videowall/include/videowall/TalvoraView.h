// The main view: the centre of the operator client's main window. It holds
// the tile grid and decides which camera goes on which tile: for every tile
// it fills or empties it builds the tile's connection block, keeps a copy in
// its connection list and sends a command record to the main frame, which
// owns the device connections. The view never talks to a device itself.
#pragma once

#include <videowall/MonitorRecords.h>
#include <videowall/WallHost.h>

#include <mfc/afxwin.h>

#include <list>
#include <vector>

class CWndMonitorManager;
class CWndMonitor;

// The buttons of the monitor control panel for the selected tile, as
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

class CTalvoraView : public CView {
    DECLARE_DYNCREATE(CTalvoraView)
public:
    CTalvoraView();
    ~CTalvoraView() override;

    void OnInitialUpdate() override;
    void OnDraw(CDC*) override {}
    BOOL DestroyWindow() override;
    // The frame's keyboard PTZ handling gets every message first, with the
    // view as its window; what it takes is handled.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // ---- operations of the frame ----
    const tagMonitorConnectionInfo* FindConnection(int key) const;
    void ShowConnectionStatus(int key, int code);
    void ApplyEventToMonitor(int key, const tagDeviceEventInfo* record);
    void CloseMonitor(int tile);
    void ResetMonitorsForSetup();
    void UnregisterAllMonitors();
    BOOL HasConnectedMonitor() const;
    void UpdateControlsForSelectedMonitor();
    void UpdateTreeMarks(int division);
    void SetViewMode(int mode);
    void ApplyDivision(int count);

    // ---- filling the wall ----
    // A camera clicked in a tree (tree 0 site, 1 favourites): open or close it.
    void OnCameraClick(WPARAM open, LPARAM tree);
    // A camera dropped from a tree onto tile t.
    void OnMonitorSelected(int tile);
    // The cameras of a screen layout (mode 2) or of a whole device (mode 3)
    // on the tiles the tree assigned them; entries oldest first.
    void OpenCameraSet(int mode, int division, const tagSiteCameraInfo& site, int layoutID, const char* layoutName,
                       const std::vector<WallLayoutEntry>& entries);
    // A screen layout clicked in the site tree, or a whole device in a tree:
    // open (1) puts its cameras on the wall, close (0) takes them off.
    void OnScreenLayoutClick(WPARAM open);
    void OnDvrClick(WPARAM open, LPARAM tree);
    // Prints the event list of the frame's event pane, with the print dialog
    // (or on the default printer without one, direct).
    void OnFilePrint(bool direct);
    void OnMonitorDisconnect(int tile);
    void OnMonitorsSwapped(int a, int b);
    void CloseAllConnections();

    CWndMonitorManager* GetGrid() const { return m_pGrid; }
    int GetConnectionCount() const { return static_cast<int>(m_connections.size()); }
    const std::list<tagMonitorConnectionInfo>& GetConnections() const { return m_connections; }

    int m_nPrintRow = -1;
    int m_nDeviceRequestTree = 0;
    bool m_bFullScreen = false;
    int m_nViewMode = 1;
    // Permissions of the selected camera: PTZ, audio in, audio out, relay, instant playback.
    BYTE m_bPermPtz = 0, m_bPermAudioIn = 0, m_bPermAudioOut = 0, m_bPermRelay = 0, m_bPermInstant = 0;
    MonitorPanelState m_panel;
    CString m_strTitle;               // "%s.%s" of the selected tile, for the frame's title field
    CWnd* m_pControlPanel = nullptr;  // the monitor control panel, when one exists
    CWnd* m_pOwnPanel = nullptr;      // the panel the view made (deleted with the view)

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void LayoutView();
    // The panel's button command, as its button sends it.
    void SendPanelCommand(UINT nID);
    int m_nLastSelected = -1;
    int SelectNextMonitor();
    CWndMonitor* Tile(int t) const;
    tagMonitorConnectionInfo* Entry(int key);
    tagMonitorConnectionInfo* EntryOfTile(int tile);
    void OpenConnection(int tile, tagMonitorConnectionInfo& block, bool single,
                        std::vector<tagMonitorCommandInfo>* openList);
    void CloseEntry(const tagMonitorConnectionInfo& entry, bool releaseDevice);
    void CloseConnectionOnMonitor(int tile);
    void RemoveConnection(int key);
    void SendCommand(UINT message, int type, const tagMonitorConnectionInfo& block);
    void SendList(UINT message, const std::vector<tagMonitorCommandInfo>& list);
    int FindSiteConnection(int site, int device, int camera) const;
    int FindFavouriteConnection(int device, int camera) const;
    int FindLayoutConnection(int site, int layout, int device, int camera) const;
    // Takes the found connections off the wall with one close list (the
    // frame empties their tiles); true when any was found.
    bool CloseFoundConnections(const std::vector<int>& keys, bool releaseDevices);

    CWndMonitorManager* m_pGrid = nullptr;
    std::list<tagMonitorConnectionInfo> m_connections;  // newest first
};

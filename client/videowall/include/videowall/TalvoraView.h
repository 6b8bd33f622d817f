// The main view: the centre of the operator client's main window. It holds
// the tile grid and decides which camera goes on which tile: for every tile
// it fills or empties it builds the tile's connection block, keeps a copy in
// its connection list and sends a command record to the main frame, which
// owns the device connections. The view never talks to a device itself.
#pragma once

#include <videowall/MonitorWall.h>

#include <mfc/afxwin.h>

class CTalvoraView : public CView, public CMonitorWall {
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
    CWnd* GetWallWindow() override { return this; }
    // Modes 0 and 1 let the panel's Screen Patterns button work, 2 and 3 not;
    // full screen always works; the panel shows the view's source.
    void SetViewMode(int mode) override;

    // Prints the event list of the frame's event pane, with the print dialog
    // (or on the default printer without one, direct).
    void OnFilePrint(bool direct);

    int m_nPrintRow = -1;
    CWnd* m_pOwnPanel = nullptr;  // the panel the view made (deleted with the view)

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Past the division's last tile the selection goes to the second screen
    // while it is shown, else back to the first tile.
    int SelectNextMonitor() override;
    bool RoutingBlocked() const override;
    bool SiteSearchNeedsSiteTree() const override { return true; }
    UINT DragCancelMessage() const override { return WM_CANCELSECONDDRAG; }
    UINT SelectMessage() const override { return WM_SELECTMAINMONITOR; }
    // The panel's counts of tiles with a camera and with an active event.
    void OnConnectionsChanged() override;

private:
    void LayoutView();
};

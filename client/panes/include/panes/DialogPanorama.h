// The panorama window (dialog 1135, "Panorama"): all cameras of one device
// side by side in one row across the whole width of the screen, its grid in
// panorama mode, every record with grid selector 14. It is the third live
// wall; it knows only the whole-device mode. The Panorama button (1210) of
// the main view's panel or of the second screen's strip opens it for the
// device of that wall's selected tile; closing hides it and disconnects its
// tiles.
#pragma once

#include <videowall/MonitorWall.h>

#include <mfc/afxwin.h>

// The panorama's window rectangle for a division on a screen: the whole
// width, the tiles 4:3, centred vertically. division 0 or one the grid has
// not: the grid's current division (fallback).
RECT PanoramaPlacement(int screenWidth, int screenHeight, int division, int fallback);

class CDialogPanorama : public CDialog, public CMonitorWall {
public:
    enum { IDD = 1135 };
    explicit CDialogPanorama(CWnd* pParent = nullptr);
    ~CDialogPanorama() override;

    BOOL CreateHidden(CWnd* pParent);
    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    // PTZ keys first; Enter and Escape are swallowed (Escape hides the
    // frame's PTZ control, video options and zoom windows).
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CWnd* GetWallWindow() override { return this; }

    // The device of a wall's selected tile as the site tree's whole device,
    // the window placed across the screen and the cameras opened; FALSE when
    // the tree does not find the device.
    BOOL OpenForDevice(int nUserID, int nSiteID, int nDeviceID);
    // Whole device only: a new open first closes what is shown.
    void OnDvrClick(WPARAM open, LPARAM tree) override;
    // Only a whole device dragged from a tree is taken.
    void OnMonitorSelected(int tile) override;
    // Records' divisions become the grid's panorama division.
    void ApplyDivision(int count) override;
    void SetViewMode(int mode) override;
    // The selected tile's strip state, for the hidden buttons.
    void UpdateControlsForSelectedMonitor() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    UINT DragCancelMessage() const override { return WM_CANCELMAINDRAG; }
    UINT SelectMessage() const override { return 0; }

private:
    void OnCloseWindow();
    CWndMonitor* SelectedTile() const;
    void SendTileCommand(UINT message, int kind);
};

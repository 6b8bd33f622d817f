// The second-screen window (dialog 160, "Второй экран"): a second live wall
// in a window of its own that the operator drags onto another monitor. Its
// grid is filled from the trees as the main view's is, every record with
// grid selector 2; under the grid, in a 40-pixel band, the wall's control
// strip acts on its selected tile. The main view and this window share one
// selected tile (the frame keeps at most one across both) and one key
// counter. Hiding the window closes its cameras; its placement, visibility
// and full screen are kept per user and screen configuration by the frame.
#pragma once

#include <videowall/MonitorWall.h>

#include <mfc/afxwin.h>

class CDialogDualScreen : public CDialog, public CMonitorWall {
public:
    enum { IDD = 160 };
    // The strip's full-screen button and the band it lies in.
    static constexpr UINT IDC_FULLSCREEN = 1122;
    static constexpr int kStripHeight = 40;

    explicit CDialogDualScreen(CWnd* pParent = nullptr);
    ~CDialogDualScreen() override;

    // Made modeless and hidden, as the frame makes it.
    BOOL CreateHidden(CWnd* pParent);
    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    // Keys go to the keyboard PTZ handling first (Esc ends full screen
    // there, while a tile is selected); Return and Esc never end the window.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CWnd* GetWallWindow() override { return this; }

    // Full screen on the monitor the window is on, or back to the placement
    // it had (with caption and border); the strip hides in full screen.
    void SetFullScreen(bool bFullScreen);
    void OnFullScreen() { SetFullScreen(!m_bFullScreen); }
    // Every camera of the window closed and the selection handed back to
    // the main view.
    void ResetSelection();
    // Command 21 for the selected tile (the frame's go-to-preset request).
    void GoToPreset(int nPreset, int nSpeed);
    // The user's label colours and window options again.
    void ApplyColourOptions();
    void ApplyRenderOptions();
    void SetViewMode(int mode) override;

    // The hidden labels' contents: the view source, the division, the tiles
    // with a camera and those with an event up.
    CString m_strViewSource;
    int m_nDivision = 4;
    int m_nConnectedTiles = 0;
    int m_nEventTiles = 0;
    // The placement before full screen.
    WINDOWPLACEMENT m_wpNormal{};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    // Past the division's last tile the selection goes to the main view.
    int SelectNextMonitor() override;
    UINT DragCancelMessage() const override { return WM_CANCELMAINDRAG; }
    UINT SelectMessage() const override { return WM_SELECTSECONDMONITOR; }
    void OnConnectionsChanged() override;

private:
    void LayoutWindow();
    // The caption's close box: hidden, its cameras closed.
    void OnCloseWindow();
    CWnd* m_pOwnPanel = nullptr;
};

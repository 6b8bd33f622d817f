// The monitor control panel (dialog 159): the strip of buttons under a
// wall's tile grid that act on the wall's selected tile, with the wall's
// grid selector in every record: the main view's panel, and the second
// screen's strip in the band under its grid.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/bitmapbutton.h>
#include <mfc/tooltipctrl.h>
#include <uictrls/uictrls.h>

#include <shell/ProgramRecords.h>
#include <videowall/MonitorRecords.h>

#include <memory>
#include <vector>

class CMonitorWall;
class CWndMonitor;

// The panel's buttons.
enum : UINT {
    IDC_PANEL_FULLSCREEN = 1122,
    IDC_PANEL_PATTERNS = 1244,
    IDC_PANEL_ORIGINAL = 1540,
    IDC_PANEL_SNAPSHOT = 1237,
    IDC_PANEL_PRINT = 1238,
    IDC_PANEL_AUDIO_ON = 1239,
    IDC_PANEL_AUDIO_OFF = 1240,
    IDC_PANEL_MIC_ON = 1241,
    IDC_PANEL_MIC_OFF = 1242,
    IDC_PANEL_RELAY = 1208,
    IDC_PANEL_INVERT = 1213,
    IDC_PANEL_INSTANT = 1204,
    IDC_PANEL_RECORD = 1227,
    IDC_PANEL_ZOOM = 1205,
    IDC_PANEL_STOP_RECORD = 1228,
    IDC_PANEL_ALARM = 2000,
    IDC_PANEL_EMAIL = 1206,
    IDC_PANEL_FTP = 1207,
    IDC_PANEL_PANORAMA = 1210,
    IDC_PANEL_DISCONNECT = 1223,
    IDC_PANEL_OSD = 1245,
    IDC_PANEL_DEINTERLACE = 1246,
    IDC_PANEL_CAMERA_SETUP = 1539,
    IDC_PANEL_ACK = 1203,
    IDC_PANEL_PTZ_SPEED = 1129,
    IDC_PANEL_SPEAKER_VOLUME = 1130,
    IDC_PANEL_MIC_VOLUME = 1131,
    IDC_PANEL_PRESET_TIP = 1520,
    IDC_PANEL_PATTERN_TIP = 1521,
    IDC_PANEL_AUX_TIP = 1522,
    IDC_PANEL_AUX_ON = 1235,
    IDC_PANEL_AUX_OFF = 1236,
    IDC_PANEL_PRESETS = 1224,
};
// The Screen Patterns menu (resource 191) and its division commands: 1, 4,
// 6, 8, 9, 16, 25, 36, 49 and 64 tiles.
constexpr UINT IDR_SCREEN_PATTERNS = 191;
constexpr UINT ID_DIVISION_FIRST = 32850;
constexpr int kPanelDivisions[10] = {1, 4, 6, 8, 9, 16, 25, 36, 49, 64};

// The instant-playback request for a live tile: the block's device and
// camera, the user, the device row and the camera row read now.
tagInstantPlayerRequest MakeLiveInstantPlayerRequest(const tagMonitorConnectionInfo& block, int userID,
                                                     const tagDeviceInfo& device, int cameraID, const char* cameraName);

class CDialogMonitorControlPanel : public CDialog {
public:
    enum { IDD = 159 };
    explicit CDialogMonitorControlPanel(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    BOOL OnInitDialog() override;
    // Keys go to the keyboard PTZ handling with the panel as its window;
    // Enter and Escape never close the panel.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void SetOwnerWnd(CMonitorWall* pWall) { m_pView = pWall; }
    // Disables every per-camera button (both volume sliders set to 0).
    void DisablePanelControls();
    // The shown buttons shown or hidden (full screen); Zoom always shown,
    // the hidden controls always hidden.
    void ShowPanelControls(BOOL bShow);
    // The main view's full screen (the frame's); another wall's own.
    void OnFullScreen();
    // The division command: the grid's division and the tree marks.
    void OnScreenDivision(int nDivision);
    // Command 21 for the main view's selected tile; a preset of 0 is sent as it is.
    void GoToPreset(int nPreset, int nSpeed);
    void OnRelay();
    void OnInstantPlayer();
    void OnAlarmControl();
    // The Invert and Start Record looks of the selected tile's state.
    void ShowInvertLook(BOOL bInverted);
    void ShowRecordLook(BOOL bRecording);
    // The string id of the control's tip, 0 for a control without one.
    static UINT ToolTipStringOf(UINT nID);
    // The button of the id as a picture button, null for another control.
    CBitmapButton* GetPanelButton(UINT nID);
    // The slider of the id (1129, 1130, 1131), null for another control.
    CBitmapSlider* GetPanelSlider(UINT nID);
    // The tool-tip holder of the id (1520 to 1522), null for another control.
    CBitmapButton* GetTipHolder(UINT nID);
    // The hidden labels: 1125 the view's source, 1132-1135 captions, 1136
    // the division, 1137 the tiles that show a camera, 1138 those with an
    // active event; null for another id.
    CStaticFader* GetLabel(UINT nID);
    // Label 1125: "Камера" for modes 0 and 1, "Custom Salvo" for 2,
    // "Устройство" for 3; another mode changes nothing.
    void ShowViewSourceLabel(int nMode);
    // Labels 1137 and 1138.
    void ShowTileCounts(int nTiles, int nEventTiles);
    // The user's label colours again, and the panel repainted at once.
    void ApplyColourOptions();

    CMonitorWall* m_pView = nullptr;
    // The wall's grid selector (1 without a wall).
    int Selector() const;
    BOOL m_bInitialized = FALSE;
    BOOL m_bFullScreen = FALSE;
    int m_nDivision = 4;
    // The request scratch of the last instant playback.
    tagInstantPlayerRequest m_InstantRequest{};

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    CWndMonitor* SelectedTile(int* pIndex = nullptr) const;
    // The selected tile's command record of the kind sent to the main frame.
    void SendTileCommand(UINT message, int kind);
    void OnSnapshot();
    void OnScreenPatterns();
    void OnOriginalView();
    std::unique_ptr<CBitmapButton> m_buttons[24];
    CBitmapSlider m_sliders[3];
    CBitmapButton m_tipHolders[3];
    // The hidden PTZ group (in the pane's order) and auxiliary outputs.
    CBitmapButton m_ptzButtons[15];
    CBitmapButton m_auxButtons[2];
    CStaticFader m_labels[8];
    void SetLabel(UINT nID, const CString& text);
    // The tips of the buttons, sliders and holders; mouse moves over them
    // are relayed to it, so disabled buttons show their tips too.
    CToolTipCtrl m_tip;
    std::vector<CWnd*> m_tipped;
};

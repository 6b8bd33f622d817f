// CDialogBrisvaneControl: the control panel of the map area. Its buttons
// become the grid's command codes (sent to the view as WM_MAPVIEW_COMMAND);
// it shows the layer's and the map's names and the status of what is shown:
// the view mode, the number of maps of the layer, the counts of linking
// spots, cameras, sensor inputs and relay outputs, and the components in
// alarm. The view keeps it hidden; the grid and the view drive it.
//
// CDialogBrisvaneEvent: the event panel, labels of an event's description
// with value fields: the last event that put a component in alarm.
#pragma once

#include <mfc/bitmapbutton.h>
#include <mfc/controls.h>
#include <mfc/dialog.h>
#include <mfc/tooltipctrl.h>
#include <uictrls/uictrls.h>

class CBrisvaneView;
struct tagDeviceEventInfo;
namespace brisvane {
struct tagSubMapComponentsDeviceInfo;
}

#define IDD_BRISVANE_CONTROL 446
#define IDD_BRISVANE_EVENT 447

// The control panel's controls.
#define IDC_BC_UPPERLEFT 1263
#define IDC_BC_UP 1264
#define IDC_BC_UPPERRIGHT 1265
#define IDC_BC_LEFT 1266
#define IDC_BC_RIGHT 1267
#define IDC_BC_LOWERLEFT 1268
#define IDC_BC_DOWN 1269
#define IDC_BC_LOWERRIGHT 1270
#define IDC_BC_LAYERVIEW 1271
#define IDC_BC_UPPERLAYER 1274
#define IDC_BC_LOWERLAYER 1275
#define IDC_BC_PARENTMAP 1276
#define IDC_BC_LINKEDMAP 1277
#define IDC_BC_SELECT 1254
#define IDC_BC_INSTANTVIEW 1205
#define IDC_BC_INSTANTPLAY 1206
#define IDC_BC_RELAYON 1207
#define IDC_BC_RELAYOFF 1208
#define IDC_BC_VIEWLINKED 1209
#define IDC_BC_FULLSCREEN 1122
#define IDC_BC_LAYERNAME 1248
#define IDC_BC_MAPNAME 1273
#define IDC_BC_LINKLIST 1278
#define IDC_BC_LAYERPICTURE 1302
#define IDC_BC_MAPPICTURE 1303
#define IDC_BC_STATUSBACK 1213
#define IDC_BC_MODELABEL 1187   // labels 1187-1190
#define IDC_BC_MODE 1191        // the view mode
#define IDC_BC_MAPCOUNT 1192    // the maps of the layer
#define IDC_BC_LINKCOUNT 1193   // "LS:%d"
#define IDC_BC_ALARMCOUNT 1194  // components in alarm
#define IDC_BC_CAMERACOUNT 1195 // "CA:%d"
#define IDC_BC_SENSORCOUNT 1196 // "SI:%d"
#define IDC_BC_RELAYCOUNT 1197  // "RO:%d"

class CDialogBrisvaneControl : public CDialog {
public:
    enum { IDD = IDD_BRISVANE_CONTROL };
    static constexpr int kButtons = 20;
    static constexpr int kLinkNames = 64;

    explicit CDialogBrisvaneControl(CBrisvaneView* view);
    ~CDialogBrisvaneControl() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void EnableDirectionButtons(BOOL enable);
    void DisableMapButtons();
    void EnableLayerButtons(BOOL enable);
    void DisableComponentButtons();
    void SetLayerName(const char* text);
    void SetMapName(const char* text);
    void SetModeInfo(const char* mode, int mapCount, int screenNumber);
    void SetComponentCounts(int links, int cameras, int sensorInputs, int relayOutputs);
    void SetAlarmCount(int count);
    void ShowCameraPlaybackTools();
    void ShowCameraLiveTools();
    void ShowRelayTools();
    void ShowLinkTools();
    void ApplyDisplayColours();

    // The text a status line shows (1187-1197).
    CString StatusText(UINT id) const;
    // The command code of a button (-1 for another control).
    static int CommandOfButton(UINT id);

    CBitmapButton m_buttons[kButtons];
    CString m_linkNames[kLinkNames];
    int m_nLinkNames = 0;
    int m_nLinkSelected = 0;
    CComboBox m_linkList;
    CStatic m_pictures[2];
    CStaticFader m_status[12];  // 1213, then 1187-1197
    CBrisvaneView* m_pView;
    CToolTipCtrl* m_pToolTip = nullptr;
    CBitmapButton* m_pTipButtons[kButtons] = {};
    bool m_bInitialized = false;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LayoutStatus();
    void ShowStatus(UINT id, const CString& text);
    CStaticFader* Status(UINT id);
    const CStaticFader* Status(UINT id) const;
    void OnLinkedMap();
    void OnLinkChosen();
    void SendCommand(int code);
};

class CDialogBrisvaneEvent : public CDialog {
public:
    enum { IDD = IDD_BRISVANE_EVENT };
    explicit CDialogBrisvaneEvent(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
    BOOL OnInitDialog() override;
    // Describes the event that put the component in alarm: its map, the
    // group and layer the map belongs to, the client's text of the event,
    // the client's time of it and the device and item it came from.
    void ShowEvent(const tagDeviceEventInfo& event, const brisvane::tagSubMapComponentsDeviceInfo& component);
    bool m_bInitialized = false;

protected:
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void Place();
};

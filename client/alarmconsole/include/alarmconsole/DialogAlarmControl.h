// The alarm control station (dialog 705): the operator's work place for one
// alarm, normal event or live tile. The main frame owns one, created hidden
// with it; panes hand it what to show through the frame.
#pragma once

#include <videowall/MonitorRecords.h>

#include <mfc/afxwin.h>

#include <cstddef>

// What the station is loaded with (9276 bytes, the parts without gaps).
struct tagAlarmControlRequest {
    int nKind;               // 1 live tile, 2 normal event, 3 alarm, 0 empty
    BYTE Block[7284];        // the tile's connection block (kind 1)
    BYTE EventRecord[812];   // a tagDeviceEventInfo (kind 2)
    BYTE AlarmRecord[1176];  // a tagAlarmInfo (kind 3)
};
static_assert(sizeof(tagAlarmControlRequest) == 9276, "tagAlarmControlRequest size");
static_assert(offsetof(tagAlarmControlRequest, Block) == 4 && offsetof(tagAlarmControlRequest, EventRecord) == 7288 &&
                  offsetof(tagAlarmControlRequest, AlarmRecord) == 8100,
              "tagAlarmControlRequest layout");

#define WM_AC_SETREQUEST 0x4EA
#define WM_AC_UPDATEREQUEST 0x4EC
#define WM_AC_FONTOPTIONS 0x501

// Set while the station is fed by the journal window, whose acknowledgements
// go back to the journal instead of the alarm pane.
extern BYTE _bAlarmControlFromHistory;

class CDialogAlarmControl : public CDialog {
public:
    enum { IDD = 705 };
    enum : UINT {
        IDC_VIDEO_VERIFICATION = 1387,
        IDC_ACTION = 1386,
        IDC_CONFIRMATION = 1388,
        IDC_EXPAND = 1448,
        IDC_COLLAPSE = 1449
    };
    explicit CDialogAlarmControl(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    BOOL OnInitDialog() override;

    // Copies the request; the Confirmation button is enabled for an alarm only.
    void SetAlarm(const tagAlarmControlRequest* pRequest);
    // Only an alarm (kind 3) replaces the station's copy.
    void UpdateAlarm(const tagAlarmControlRequest* pRequest);
    void ExpandDetailPanel();
    void CollapseDetailPanel();
    void ApplyFontOptions();
    void ApplyWindowOptions();

    tagAlarmControlRequest m_Request{};
    // 1 while the detail panel is collapsed (after construction too).
    BYTE m_bPanelCollapsed = 1;
    // How often the font and window options were applied (their pages re-read them).
    int m_nFontOptionsApplied = 0;
    int m_nWindowOptionsApplied = 0;
};

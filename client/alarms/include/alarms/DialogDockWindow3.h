// The normal-event pane: the device events the logged-in user's event
// filter accepts arrive from the frame (0x494), are journaled as NormalEvent
// rows of the current data file and listed, newest first (30 at most). From
// the selected event the operator opens the instant viewer, the instant
// player and the alarm control station. UI thread only.
#pragma once

#include <alarms/AlarmPaneHost.h>
#include <alarms/EventRequests.h>
#include <db/ado.h>
#include <instantviewer/InstantViewer.h>
#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>
#include <videowall/MonitorRecords.h>

#include <deque>

#define WM_UPDATEEVENTBUTTONS 0x493  // the pane to itself: enable the buttons for the selection
#ifndef WM_NORMALEVENT
#define WM_NORMALEVENT 0x494  // wParam = a tagDeviceEventInfo*, sent; the record stays the sender's
#endif

struct tagAlarmControlRequest;

// A zeroed station request of kind 2 holding the event record.
tagAlarmControlRequest MakeEventControlRequest(const tagDeviceEventInfo& event);

// The event's three texts each ended inside its field.
void TerminateEventTexts(tagDeviceEventInfo& event);

class CDialogDockWindow3 : public CDialog {
public:
    enum { IDD = 132 };
    enum : UINT {
        IDC_EVENT_LIST = 1207,
        IDC_FILTER = 1202,
        IDC_INSTANT_VIEWER = 1205,
        IDC_INSTANT_PLAYER = 1206,
        IDC_HISTORY = 1209,
        IDC_ALARM_CONTROL = 2000,
    };
    enum { kShownEvents = 30, kColumns = 3 };

    CDialogDockWindow3();
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CToolTipCtrl* GetToolTip() const { return m_tips.Get(); }

    afx_msg LRESULT OnNormalEvent(WPARAM wParam, LPARAM lParam);
    void AddEventToLists();
    void ClearEventLists();
    // The text of a column: 0 event, 1 device time, 2 source.
    CString FormatEventField(const tagDeviceEventInfo& event, int nColumn);
    void LoadEventColumns();
    void SaveEventColumns();

    // ---- journal rows ----
    BOOL OpenNormalJournalIndex();
    BOOL OpenNormalJournalFile();
    // Writes the event's row into the current data file; its key, or -1
    // when no row was written.
    int InsertNormalEventRow(const tagDeviceEventInfo& event);
    void WriteNormalStartTime();

    // ---- state (read by tests) ----
    tagDeviceEventInfo m_Current{};
    std::deque<tagDeviceEventInfo> m_dataEventList;  // newest first; row i is record i
    int m_nSelected = -1;
    BOOL m_bInitialised = FALSE;
    struct Column {
        CString Title;
        int Width = 0;
        CString Note;
    } m_Columns[kColumns];
    CString m_strDataFolder;
    CString m_strInsertFileName;  // the file the data connection was last pointed at
    tagSmallCameraInfo m_DeviceContext{};

protected:
    afx_msg LRESULT OnUpdateEventButtons(WPARAM, LPARAM);
    afx_msg LRESULT OnGetListItem(WPARAM, LPARAM lParam);
    afx_msg LRESULT OnListSelChanged(WPARAM, LPARAM lParam);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnFilter();
    afx_msg void OnInstantViewer();
    afx_msg void OnInstantPlayer();
    afx_msg void OnHistory();
    afx_msg void OnAlarmControl();
    void OnOK() override {}
    void OnCancel() override {}
    DECLARE_MESSAGE_MAP()

private:
    const tagDeviceEventInfo* Selected() const;
    void RefreshItemCount();
    CQuickList m_list;
    CImageList m_images, m_imagesSelected;
    CFont m_listFont;
    CPaneIcon m_icon;
    afx_msg HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_icon.Get()); }
    CPaneTips m_tips;
    CBitmapButton m_buttons[5];  // Filter, Instant Viewer, Instant Player, History, Alarm Control
    CADODataBase m_dbIndex;
    CADODataBase m_dbData;
    BOOL m_bColumnsLoaded = FALSE;
};

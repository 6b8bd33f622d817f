// The pop-up video pane: the stills of the alarms' pop-up video actions as a
// strip of thumbnails (30 at most). Each still arrives through the alarm
// pane's queue (0x4A0); picking a thumbnail shows its alarm's type, time and
// source and sets the viewer and player buttons by the user's rights;
// clicking it (a double click) has the alarm pane open its alarm in the
// alarm control station. UI thread only.
#pragma once

#include <alarms/AlarmRecords.h>
#include <alarms/EventRequests.h>
#include <instantviewer/InstantViewer.h>
#include <mfc/afxwin.h>
#include <uictrls/uictrls.h>

#define WM_DELETETHUMBNAILPOPUPVIDEO 0x4A1  // wParam = an AlarmEventID

class CDialogDockWindow2;

class CDialogDockWindow5 : public CDialog {
public:
    enum { IDD = 238 };
    enum : UINT {
        IDC_THUMBNAILS = 1233,
        IDC_FRAME = 1234,
        IDC_TYPE_LABEL = 1225,
        IDC_TYPE = 1226,
        IDC_TIME_LABEL = 1227,
        IDC_TIME = 1228,
        IDC_SOURCE_LABEL = 1229,
        IDC_SOURCE = 1230,
        IDC_INSTANT_VIEWER = 1205,
        IDC_INSTANT_PLAYER = 1206,
    };
    enum { kMaxThumbnails = 30 };

    CDialogDockWindow5();
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CToolTipCtrl* GetToolTip() const { return m_tips.Get(); }
    // The alarm pane whose queue feeds this one (null: the frame's).
    void SetAlarmPane(CDialogDockWindow2* pane) { m_pAlarmPane = pane; }
    // The labels take the user's font options again.
    void ApplyFontOptions();

    afx_msg LRESULT OnPopupVideoQueued(WPARAM, LPARAM);
    afx_msg LRESULT OnDeleteThumbNailPopupVideo(WPARAM wParam, LPARAM);
    afx_msg LRESULT OnThumbNailSelected(WPARAM wParam, LPARAM);
    afx_msg LRESULT IsThumbNailGone(WPARAM wParam, LPARAM);
    afx_msg LRESULT OnThumbNailClicked(WPARAM wParam, LPARAM);

    CThumbNailControl& Thumbnails() { return m_thumbnails; }
    CStaticFader& Label(UINT id) { return m_labels[id - IDC_TYPE_LABEL]; }
    // The current thumbnail while its window lives, else null.
    CThumbnailButton* Current() const;

    tagAlarmActionRecord m_Record{};
    tagSmallCameraInfo m_DeviceContext{};
    BOOL m_bInitialised = FALSE;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnInstantViewer();
    afx_msg void OnInstantPlayer();
    void OnOK() override {}
    void OnCancel() override {}
    DECLARE_MESSAGE_MAP()

private:
    CDialogDockWindow2* AlarmPane() const;
    void ShowCaption(UINT id, const CString& text);
    void SetButtons(bool viewer, bool player);
    CThumbNailControl m_thumbnails;
    CStaticFader m_labels[6];
    CPaneTips m_tips;
    CBitmapButton m_buttons[2];  // Instant Viewer, Instant Player
    CPaneIcon m_icon;
    afx_msg HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_icon.Get()); }
    HWND m_hCurrent{};  // the current thumbnail's window
    CDialogDockWindow2* m_pAlarmPane = nullptr;
};

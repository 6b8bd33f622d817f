// The alarm pane's small modal dialogs: the comment (236), the details of
// one alarm (241) and the list of its rule's actions (242).
#pragma once

#include <alarms/AlarmRecords.h>
#include <mfc/afxwin.h>

class CDialogDockWindow2;

class CDialogAlarmEventComment : public CDialog {
public:
    enum { IDD = 236, IDC_COMMENT_TEXT = 1210 };
    explicit CDialogAlarmEventComment(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    // Mode 1: OK stores the text in the pane's selected alarm.
    void SetAlarmPane(CDialogDockWindow2* pane);
    // Mode 2: OK stores the text in this alarm (by its id) and refreshes the station.
    void SetAlarmItem(CDialogDockWindow2* pane, const tagAlarmInfo& alarm);
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_nMode = 0;
    CDialogDockWindow2* m_pPane = nullptr;
    tagAlarmInfo m_Alarm{};
};

class CDialogAlarmListDetails : public CDialog {
public:
    enum { IDD = 241, IDC_DETAILS_TEXT = 1211 };
    explicit CDialogAlarmListDetails(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    // Mode 1: the pane and a copy of the alarm to show.
    void SetAlarm(CDialogDockWindow2* pane, const tagAlarmInfo& alarm);
    BOOL OnInitDialog() override;
    // The lines shown: event, time, source, comment.
    CString DetailsText() const;

    int m_nMode = 0;
    CDialogDockWindow2* m_pPane = nullptr;
    tagAlarmInfo m_Alarm{};
};

class CDialogAlarmListActions : public CDialog {
public:
    enum { IDD = 242, IDC_ACTION_LIST = 1212 };
    explicit CDialogAlarmListActions(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    // Mode 1: the actions of the alarm selected in the pane.
    void SetAlarmPane(CDialogDockWindow2* pane);
    BOOL OnInitDialog() override;

    int m_nMode = 0;
    CDialogDockWindow2* m_pPane = nullptr;
};

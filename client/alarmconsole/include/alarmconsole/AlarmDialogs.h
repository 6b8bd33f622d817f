// The alarm pane's small modal dialogs: the comment (236), the details of
// one alarm (241) and the list of its rule's actions (242).
#pragma once

#include <alarmconsole/DialogAlarmControl.h>
#include <alarms/AlarmRecords.h>
#include <mfc/afxwin.h>

class CDialogDockWindow2;

class CDialogAlarmEventComment : public CDialog {
public:
    enum { IDD = 236, IDC_COMMENT_TEXT = 1210 };
    // The comment's limit: the bytes of the alarm's Comment field, less its zero.
    enum { kCommentBytes = 255 };
    explicit CDialogAlarmEventComment(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    // Mode 1: OK stores the text in the pane's selected alarm.
    void SetAlarmPane(CDialogDockWindow2* pane);
    // Mode 2: OK stores the text in this alarm (by its id) and refreshes the station.
    void SetAlarmItem(CDialogDockWindow2* pane, const tagAlarmInfo& alarm);
    BOOL OnInitDialog() override;
    // An empty text is refused with string 192 and the dialog stays open.
    void OnOK() override;

    int m_nMode = 0;
    CDialogDockWindow2* m_pPane = nullptr;
    tagAlarmInfo m_Alarm{};
    CString m_strComment;

protected:
    // Keeps the text within the limit, cut at a character boundary (the
    // multi-line edit's own limit is not enforced everywhere).
    afx_msg void OnCommentChanged();
    DECLARE_MESSAGE_MAP()
};

// The facts of one alarm of the pane with its still, laid out as the alarm
// control station's detail panel; the close box, Enter and Escape end it.
class CDialogAlarmListDetails : public CDialog {
public:
    enum { IDD = 241 };
    explicit CDialogAlarmListDetails(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    // Mode 1: the pane and a copy of the alarm to show.
    void SetAlarm(CDialogDockWindow2* pane, const tagAlarmInfo& alarm);
    BOOL OnInitDialog() override;
    void ShowAlarm();
    CAlarmFactsView& Facts() { return m_facts; }

    int m_nMode = 0;
    CDialogDockWindow2* m_pPane = nullptr;
    tagAlarmInfo m_Alarm{};

protected:
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CAlarmFactsView m_facts;
    HICON m_hIcon{};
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

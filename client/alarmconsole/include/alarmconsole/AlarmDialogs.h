// The alarm pane's small modal dialogs: the comment (236), the details of
// one alarm (241) and the list of its rule's actions (242).
#pragma once

#include <alarmconsole/DialogAlarmControl.h>
#include <alarmconsole/DialogAlarmManager.h>
#include <alarms/AlarmRecords.h>
#include <mfc/afxwin.h>
#include <uictrls/treelistctrl.h>

#include <vector>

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

// The actions of the rule of the alarm selected in the pane, read-only: the
// action kinds as roots of a tree-list, each kind's configured actions as
// its children. Only the column widths are written back (ActionItemList).
class CDialogAlarmListActions : public CDialog {
public:
    enum { IDD = 242, IDC_ACTION_LIST = 1184 };
    explicit CDialogAlarmListActions(CWnd* pParent = nullptr);
    ~CDialogAlarmListActions() override;
    // Mode 1: the actions of the alarm selected in the pane.
    void SetAlarmPane(CDialogDockWindow2* pane);
    BOOL OnInitDialog() override;

    // The image of an action item in the three image lists; -1 when none.
    static int GetActionItemImage(int nActionItemID);
    // The string of an action kind's rows (428 to 435, 758); 0 when its rows
    // are not shown.
    static UINT GetActionItemString(int nActionItemID);
    CTreeListCtrl& List() { return m_list; }

    int m_nMode = 0;
    CDialogDockWindow2* m_pPane = nullptr;
    // The listed action kinds, in ActionItemID order.
    std::vector<tagEventItemRecord> m_vActionKinds;
    tagListLayoutEntry m_Layout[5]{};
    // The rule found for the alarm (AlarmID 0: none).
    tagAlarmRuleInfo m_Rule{};

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    const tagAlarmInfo* SelectedAlarm() const;
    void LoadActionItems();
    void FillActionKinds();
    void FillActions();
    CTreeListItem* FindActionKindItem(int nActionItemID) const;
    CTreeListItem* AddRow(int nActionItemID, const CString (&texts)[4]);

    CTreeListCtrl m_list;
    CImageList m_images[3];
    HICON m_hIcon{};
    std::vector<WorkingHoursRecord> m_vSchedules;
    SubAlarmActionList m_listSubAlarmAction;
    SubAlarmAppActionList m_listSubAlarmAppAction;
    SubAlarmFtpActionList m_listSubAlarmFtpAction;
    SubAlarmEMailActionList m_listSubAlarmEMailAction;
    SubAlarmPhoneActionList m_listSubAlarmPhoneAction;
};

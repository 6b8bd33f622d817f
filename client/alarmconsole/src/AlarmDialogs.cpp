#include <alarmconsole/AlarmDialogs.h>

#include <alarmconsole/AlarmRuleRows.h>
#include <alarms/DialogDockWindow2.h>
#include <mfc/resource.h>
#include <shell/UserCache.h>

#include <cstring>

namespace {
using namespace zyv::res;
const Source& Resources() {
    static const Source s{
        {},
        {
            {236,
             "Comment",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             240,
             90,
             "MS Sans Serif",
             8,
             {EditText(1210, 6, 6, 228, 60, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL),
              DefPushButton("OK", IDOK, 128, 71, 50, 14), PushButton("Отмена", IDCANCEL, 183, 71, 50, 14)}},
            {241,
             "Details",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             260,
             120,
             "MS Sans Serif",
             8,
             {LText("", 1211, 6, 6, 248, 86), DefPushButton("OK", IDOK, 204, 99, 50, 14)}},
            {242,
             "Actions",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             260,
             120,
             "MS Sans Serif",
             8,
             {LText("", 1212, 6, 6, 248, 108)}},
        },
        {},
        {},
        {},
        {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace

void CDialogAlarmEventComment::SetAlarmPane(CDialogDockWindow2* pane) {
    m_nMode = 1;
    m_pPane = pane;
}

void CDialogAlarmEventComment::SetAlarmItem(CDialogDockWindow2* pane, const tagAlarmInfo& alarm) {
    m_nMode = 2;
    m_pPane = pane;
    std::memcpy(&m_Alarm, &alarm, sizeof alarm);
}

BOOL CDialogAlarmEventComment::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWnd* edit = GetDlgItem(IDC_COMMENT_TEXT)) {
        edit->SendMessage(EM_LIMITTEXT, 255);
        if (m_nMode == 2) edit->SetWindowText(m_Alarm.Comment);
    }
    return TRUE;
}

void CDialogAlarmEventComment::OnOK() {
    CString text;
    if (CWnd* edit = GetDlgItem(IDC_COMMENT_TEXT)) edit->GetWindowText(text);
    if (m_pPane && m_nMode == 1) m_pPane->SetSelectedAlarmComment(text);
    if (m_pPane && m_nMode == 2) m_pPane->SetAlarmComment(m_Alarm.AlarmEventID, text);
    CDialog::OnOK();
}

void CDialogAlarmListDetails::SetAlarm(CDialogDockWindow2* pane, const tagAlarmInfo& alarm) {
    m_nMode = 1;
    m_pPane = pane;
    std::memcpy(&m_Alarm, &alarm, sizeof alarm);
}

CString CDialogAlarmListDetails::DetailsText() const {
    CString s;
    if (!m_pPane) return s;
    for (int f = 1; f <= 4; ++f) {
        if (f > 1) s += "\n";
        s += m_pPane->FormatAlarmField(m_Alarm, f);
    }
    return s;
}

BOOL CDialogAlarmListDetails::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWnd* w = GetDlgItem(IDC_DETAILS_TEXT)) w->SetWindowText(DetailsText());
    return TRUE;
}

void CDialogAlarmListActions::SetAlarmPane(CDialogDockWindow2* pane) {
    m_nMode = 1;
    m_pPane = pane;
}

BOOL CDialogAlarmListActions::OnInitDialog() {
    CDialog::OnInitDialog();
    // The action kinds of the selected alarm's rule, one line each.
    CString lines;
    if (m_pPane && m_pPane->m_nSelected >= 0 &&
        m_pPane->m_nSelected < static_cast<int>(m_pPane->m_dataAlarmList.size())) {
        const tagAlarmInfo& a = m_pPane->m_dataAlarmList[static_cast<size_t>(m_pPane->m_nSelected)].info;
        if (m_pPane->LoadAlarmRow(_UserInfo.UserID, a.DeviceID, a.EventItemID, a.EventChannelNumber)) {
            SubAlarmActionList actions;
            LoadSubAlarmActions(m_pPane->m_AlarmConfig.AlarmID, actions);
            for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
                if (!lines.IsEmpty()) lines += "\n";
                lines += it->ActionName;
            }
        }
    }
    if (CWnd* w = GetDlgItem(IDC_ACTION_LIST)) w->SetWindowText(lines);
    return TRUE;
}

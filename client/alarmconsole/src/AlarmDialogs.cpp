#include <alarmconsole/AlarmDialogs.h>

#include <alarmconsole/AlarmRuleRows.h>
#include <alarms/DialogDockWindow2.h>
#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <shell/UserCache.h>

#include <win/utf8text.h>

#include <cstring>
#include <string>

namespace {
using namespace zyv::res;
const Source& Resources() {
    static const Source s{{},
                          {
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

namespace {
void SetDialogIcon(CDialog* dlg) {
    if (HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(858) : nullptr) {
        dlg->SetIcon(icon, TRUE);
        dlg->SetIcon(icon, FALSE);
    }
}
}  // namespace

void CDialogAlarmEventComment::SetAlarmPane(CDialogDockWindow2* pane) {
    m_nMode = 1;
    m_pPane = pane;
}

void CDialogAlarmEventComment::SetAlarmItem(CDialogDockWindow2* pane, const tagAlarmInfo& alarm) {
    m_nMode = 2;
    m_pPane = pane;
    std::memset(&m_Alarm, 0, sizeof m_Alarm);
    std::memcpy(&m_Alarm, &alarm, sizeof alarm);
    m_strComment = std::string(alarm.Comment, strnlen(alarm.Comment, sizeof alarm.Comment)).c_str();
}

BOOL CDialogAlarmEventComment::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDialogIcon(this);
    if (CWnd* edit = GetDlgItem(IDC_COMMENT_TEXT)) {
        // The limit counts bytes: a Cyrillic comment that fits reaches the
        // pane and the journal whole.
        edit->SendMessage(EM_LIMITTEXT, kCommentBytes);
        edit->SetWindowText(m_strComment);
    }
    return TRUE;
}

BEGIN_MESSAGE_MAP(CDialogAlarmEventComment, CDialog)
ON_EN_CHANGE(IDC_COMMENT_TEXT, OnCommentChanged)
END_MESSAGE_MAP()

void CDialogAlarmEventComment::OnCommentChanged() {
    CWnd* edit = GetDlgItem(IDC_COMMENT_TEXT);
    if (!edit) return;
    CString text;
    edit->GetWindowText(text);
    const size_t n = static_cast<size_t>(text.GetLength());
    const size_t keep = zyv::Utf8CutLength(text.GetString(), n, kCommentBytes);
    if (keep >= n) return;
    edit->SetWindowText(CString(std::string(text.GetString(), keep).c_str()));
    edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(keep), static_cast<LPARAM>(keep));
}

void CDialogAlarmEventComment::OnOK() {
    if (CWnd* edit = GetDlgItem(IDC_COMMENT_TEXT)) edit->GetWindowText(m_strComment);
    if (m_strComment.IsEmpty()) {
        CString text;
        text.LoadString(192);
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
        m_strComment.Empty();
        if (CWnd* edit = GetDlgItem(IDC_COMMENT_TEXT)) {
            edit->SetFocus();
            edit->SetWindowText(m_strComment);
        }
        return;
    }
    if (m_pPane && m_nMode == 1) m_pPane->SetSelectedAlarmComment(m_strComment);
    else if (m_pPane) m_pPane->SetAlarmComment(m_Alarm.AlarmEventID, m_strComment);
    CDialog::OnOK();
}

BEGIN_MESSAGE_MAP(CDialogAlarmListDetails, CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

void CDialogAlarmListDetails::SetAlarm(CDialogDockWindow2* pane, const tagAlarmInfo& alarm) {
    m_nMode = 1;
    m_pPane = pane;
    std::memset(&m_Alarm, 0, sizeof m_Alarm);
    std::memcpy(&m_Alarm, &alarm, sizeof alarm);
}

BOOL CDialogAlarmListDetails::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDialogIcon(this);
    m_facts.Init(this, "");
    if (m_nMode == 1) ShowAlarm();
    return TRUE;
}

void CDialogAlarmListDetails::ShowAlarm() {
    if (!m_pPane) return;
    m_facts.SetField(CAlarmFactsView::kType, m_pPane->FormatAlarmField(m_Alarm, 1));
    m_facts.SetField(CAlarmFactsView::kTime, m_pPane->FormatAlarmField(m_Alarm, 2));
    m_facts.SetField(CAlarmFactsView::kSource, m_pPane->FormatAlarmField(m_Alarm, 3));
    m_facts.SetField(CAlarmFactsView::kComment, m_pPane->FormatAlarmField(m_Alarm, 4));
    m_facts.ShowAlarmAcknowledgementAndStill(m_Alarm);
}

void CDialogAlarmListDetails::OnPaint() {
    CPaintDC dc(this);
    m_facts.Paint(dc);
}

void CDialogAlarmListDetails::OnDestroy() {
    m_facts.Release();
    CDialog::OnDestroy();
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

#include <alarmconsole/DialogAlarmControl.h>

#include <cstring>

BYTE _bAlarmControlFromHistory = 0;

BOOL CDialogAlarmControl::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWnd* w = GetDlgItem(IDC_COLLAPSE)) w->ShowWindow(SW_HIDE);
    if (CWnd* w = GetDlgItem(IDC_EXPAND)) w->ShowWindow(SW_SHOW);
    return TRUE;
}

void CDialogAlarmControl::SetAlarm(const tagAlarmControlRequest* pRequest) {
    if (!pRequest) return;
    std::memset(&m_Request, 0, sizeof m_Request);
    std::memcpy(&m_Request, pRequest, sizeof m_Request);
    if (CWnd* w = GetDlgItem(IDC_CONFIRMATION)) w->EnableWindow(m_Request.nKind == 3);
}

void CDialogAlarmControl::UpdateAlarm(const tagAlarmControlRequest* pRequest) {
    if (!pRequest || pRequest->nKind != 3) return;
    std::memset(&m_Request, 0, sizeof m_Request);
    std::memcpy(&m_Request, pRequest, sizeof m_Request);
}

void CDialogAlarmControl::ExpandDetailPanel() {
    m_bPanelCollapsed = 0;
    if (CWnd* w = GetDlgItem(IDC_EXPAND)) w->ShowWindow(SW_HIDE);
    if (CWnd* w = GetDlgItem(IDC_COLLAPSE)) w->ShowWindow(SW_SHOW);
}

void CDialogAlarmControl::CollapseDetailPanel() {
    m_bPanelCollapsed = 1;
    if (CWnd* w = GetDlgItem(IDC_COLLAPSE)) w->ShowWindow(SW_HIDE);
    if (CWnd* w = GetDlgItem(IDC_EXPAND)) w->ShowWindow(SW_SHOW);
}

void CDialogAlarmControl::ApplyFontOptions() {
    ++m_nFontOptionsApplied;
    if (m_hWnd) Invalidate();
}

void CDialogAlarmControl::ApplyWindowOptions() { ++m_nWindowOptionsApplied; }

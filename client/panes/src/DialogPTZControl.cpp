#include <panes/DialogPTZControl.h>

#include <cstring>

CDialogPTZControl::CDialogPTZControl(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CDialogPTZControl::OnInitDialog() {
    CDialog::OnInitDialog();
    m_ptz.Bind(this);
    m_bInitialized = TRUE;
    return TRUE;
}

void CDialogPTZControl::SetTarget(const tagMonitorCommandInfo* pInfo, int nMonitorIndex) {
    if (!pInfo) return;
    m_MonitorInfo = pInfo->Block();
    m_nMonitorIndex = nMonitorIndex;
    m_nSelector = pInfo->nSelector;
}

#include <panes/DialogPTZControl.h>

#include <shell/Helpers.h>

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

BOOL CDialogPTZControl::PreTranslateMessage(MSG* pMsg) {
    if (pMsg) {
        MSG copy = *pMsg;
        copy.hwnd = m_hWnd;
        if (HandlePtzKeyMessage(&copy)) return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

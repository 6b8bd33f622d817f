/*
 * Shows a small window with a text and a running busy bar while something else is in progress;
 * ShowWaiting starts it, HideWaiting stops it, and the window is reused between them.
 */
#include <panes/DialogWaiting.h>

BOOL CDialogWaiting::OnInitDialog() {
    CDialog::OnInitDialog();
    if (AfxGetApp()) m_hIcon = AfxGetApp()->LoadIcon(IDI_WAIT);
    if (m_hIcon) {
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }
    // A window can be subclassed by the same object only once, hence the test.
    if (!m_busy.GetSafeHwnd()) m_busy.SubclassDlgItem(IDC_WAIT_BAR, this);
    m_busy.SetNumSteps(14);
    m_busy.SetSpeed(250);
    m_busy.SetRange(-100, 100);
    // Blues from light to dark, the bar redrawn after each.
    m_busy.SetColBlockFace(0xFF8000);
    m_busy.Recalc();
    m_busy.SetColBlockEdge(0xA00000);
    m_busy.Recalc();
    m_busy.SetColBlockFaceHi(0xA00000);
    m_busy.Recalc();
    m_busy.SetColBlockEdgeHi(0x400000);
    m_busy.Recalc();
    m_busy.SetBusyFill(CKCBusyProgressCtrl::BPC_BUSY_FILL);
    m_busy.SetBusyType(CKCBusyProgressCtrl::BPC_BUSY_RTL);
    return TRUE;
}

void CDialogWaiting::ShowWaiting(int nKind) {
    if (!m_hWnd) return;
    m_nKind = static_cast<short>(nKind);
    CString text;
    text.LoadString(TextOfKind(nKind));
    SetDlgItemText(IDC_WAIT_TEXT, text);
    if (m_busy.GetSafeHwnd()) {
        m_busy.Reset();
        m_busy.Start();
    }
    CenterWindow();
    ShowWindow(SW_SHOW);
    // Paints at once, so the text is visible even if the caller does not return to the message
    // loop soon.
    UpdateWindow();
}

void CDialogWaiting::HideWaiting() {
    if (m_busy.GetSafeHwnd()) m_busy.End();
    if (m_hWnd) ShowWindow(SW_HIDE);
    m_nKind = 0;
}

void CDialogWaiting::OnCancel() {
    m_nKind = 0;
    CDialog::OnCancel();
}

LRESULT CDialogWaiting::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYDRAGICON) return reinterpret_cast<LRESULT>(m_hIcon);
    const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
    // Stops the bar if the window is destroyed while still waiting.
    if (message == WM_DESTROY) HideWaiting();
    return r;
}

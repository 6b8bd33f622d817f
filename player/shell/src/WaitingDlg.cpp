/*
 * Shows a small waiting box with a text picked by kind and a busy bar moved by a timer. Open fills
 * the text, starts the timer and shows the window; Close stops the timer and only hides the
 * window, so the same dialog can be opened again. The dialog window must exist before Open is
 * called.
 */
#include <playershell/WaitingDlg.h>
#include <playershell/resource.h>

#include <mfc/controls.h>

namespace {
constexpr UINT_PTR kBusyTimer = 1;
constexpr UINT kBusySpeedMs = 250;
}  // namespace

UINT WaitingTextId(int kind) {
    switch (kind) {
    case WAIT_CONNECT: return IDS_WAIT_CONNECT;
    case WAIT_DISCONNECT: return IDS_WAIT_DISCONNECT;
    case WAIT_LOADING: return IDS_WAIT_LOADING;
    case WAIT_SENDING: return IDS_WAIT_SENDING;
    case WAIT_RECEIVING: return IDS_WAIT_RECEIVING;
    case WAIT_CLOSING: return IDS_WAIT_CLOSING;
    default: return IDS_WAIT_PROCESSING;
    }
}

BEGIN_MESSAGE_MAP(CWaitingDlg, CDialog)
ON_WM_DESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CWaitingDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_WAIT_BUSY))) bar->SetRange32(-100, 100);
    return TRUE;
}

void CWaitingDlg::Open(int kind) {
    m_nKind = kind;
    CString text;
    text.LoadString(WaitingTextId(kind));
    SetDlgItemText(IDC_WAIT_TEXT, text);
    m_nStep = 0;
    SetTimer(kBusyTimer, kBusySpeedMs, nullptr);
    CenterWindow();
    ShowWindow(SW_SHOW);
    // Paints at once, so the text is visible even if the caller is busy before it handles messages
    // again.
    UpdateWindow();
}

void CWaitingDlg::Close() {
    if (m_hWnd) {
        KillTimer(kBusyTimer);
        ShowWindow(SW_HIDE);
    }
    m_nKind = 0;
}

void CWaitingDlg::OnTimer(UINT_PTR id) {
    if (id != kBusyTimer) return;
    // The busy bar runs across its range and starts again, 14 steps a sweep.
    m_nStep = (m_nStep + 1) % 14;
    // Steps 0 to 13 map onto the whole range: step 0 gives -100, step 1 gives -85 and step 13
    // gives exactly 100. Multiplying before dividing keeps the last step on the end.
    if (auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_WAIT_BUSY))) bar->SetPos(-100 + m_nStep * 200 / 13);
}

void CWaitingDlg::OnCancel() {
    m_nKind = 0;
    CDialog::OnCancel();
}

void CWaitingDlg::OnDestroy() {
    CDialog::OnDestroy();
    m_nKind = 0;
}

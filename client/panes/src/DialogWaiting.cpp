#include <panes/DialogWaiting.h>

#include <mfc/commctrl.h>

#ifndef PBS_MARQUEE
#define PBS_MARQUEE 0x08
#endif
#ifndef PBM_SETMARQUEE
#define PBM_SETMARQUEE (WM_USER + 10)
#endif

void CDialogWaiting::ShowWaiting(int nKind) {
    if (!m_hWnd) return;
    m_nKind = nKind;
    CString text;
    text.LoadString(nKind == 3 ? 666 : nKind == 7 ? 706 : 667);
    SetDlgItemText(1001, text);
    m_bBusy = TRUE;
    if (CWnd* bar = GetDlgItem(1002)) bar->SendMessage(PBM_SETMARQUEE, TRUE, 30);
    CenterWindow();
    ShowWindow(SW_SHOW);
}

void CDialogWaiting::HideWaiting() {
    if (!m_hWnd) return;
    if (CWnd* bar = GetDlgItem(1002)) bar->SendMessage(PBM_SETMARQUEE, FALSE, 0);
    m_bBusy = FALSE;
    ShowWindow(SW_HIDE);
}

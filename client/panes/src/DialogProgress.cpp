/*
 * Prepares a progress dialog at 0% on a 0 to 100 scale, attaching the bar once and giving gradient
 * and text one colour.
 */
#include <panes/DialogProgress.h>

BOOL CDialogProgress::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_progress.GetSafeHwnd()) m_progress.SubclassDlgItem(IDC_PROGRESS_BAR, this);
    m_progress.SetShowPercent(FALSE);
    m_progress.SetGradientColors(kBarColour, kBarColour);
    m_progress.SetTextColour(kBarColour);
    m_progress.SetShowPercent(TRUE);
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    m_progress.SetWindowText("0%");
    return TRUE;
}

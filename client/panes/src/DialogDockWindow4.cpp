#include <panes/DialogDockWindow4.h>

void CDialogDockWindow4::ShowUserName(LPCTSTR lpszUser, LPCTSTR lpszGroup) {
    m_strShown.Format("  %s (%s)", lpszUser ? lpszUser : "", lpszGroup ? lpszGroup : "");
    if (m_hWnd) SetDlgItemText(1001, m_strShown);
}

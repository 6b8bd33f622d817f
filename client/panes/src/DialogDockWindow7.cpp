#include <panes/DialogDockWindow7.h>

BOOL CDialogDockWindow7::OnInitDialog() {
    CDialog::OnInitDialog();
    m_ptz.Bind(this);
    return TRUE;
}

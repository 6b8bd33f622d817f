#include <panes/DialogDockWindow1.h>

void CDialogDockWindow1::RefreshSiteTree() {
    m_bRebuilding = 0;
}

void CDialogDockWindow1::SetDeviceIcon(BOOL, int, int) {}

// The modeless waiting box (dialog 975): a running busy bar and the text of
// string 666 (kind 3), 706 (kind 7) or 667 (other kinds), centred.
#pragma once

#include <mfc/afxwin.h>

class CDialogWaiting : public CDialog {
public:
    enum { IDD = 975 };
    CDialogWaiting() = default;
    void ShowWaiting(int nKind);
    void HideWaiting();
    int m_nKind = 0;
    BOOL m_bBusy = FALSE;
};

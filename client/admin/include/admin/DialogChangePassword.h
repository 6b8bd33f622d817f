// The logged-in user's password change. Run modally by the main frame.
#pragma once

#include <mfc/afxwin.h>

class CDialogChangePassword : public CDialog {
public:
    enum { IDD = 2112 };
    explicit CDialogChangePassword(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
};

// The user's event-receiving mode. Run modally by the main frame.
#pragma once

#include <mfc/afxwin.h>

class CDialogChangeEventMode : public CDialog {
public:
    enum { IDD = 2131 };
    explicit CDialogChangeEventMode(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
};

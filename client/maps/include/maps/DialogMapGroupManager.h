// The map manager. Run modally by the main frame.
#pragma once

#include <mfc/afxwin.h>

class CDialogMapGroupManager : public CDialog {
public:
    enum { IDD = 243 };
    explicit CDialogMapGroupManager(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
};

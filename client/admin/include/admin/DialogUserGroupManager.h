// The users and user groups manager. Run modally by the main frame.
#pragma once

#include <mfc/afxwin.h>

class CDialogUserGroupManager : public CDialog {
public:
    enum { IDD = 2110 };
    explicit CDialogUserGroupManager(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
};

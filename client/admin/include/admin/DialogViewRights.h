// The read-only view of the user group's rights. Run modally by the main frame.
#pragma once

#include <mfc/afxwin.h>

class CDialogViewRights : public CDialog {
public:
    enum { IDD = 2111 };
    explicit CDialogViewRights(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    // The window the dialog is modal to.
    void SetOwnerWnd(CWnd* pOwner) { m_pParentWnd = pOwner; }
};

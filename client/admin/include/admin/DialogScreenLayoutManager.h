// The screen layout ("Custom Salvo") manager. Run modally by the main frame.
#pragma once

#include <mfc/afxwin.h>

class CDialogScreenLayoutManager : public CDialog {
public:
    enum { IDD = 153 };
    explicit CDialogScreenLayoutManager(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
};

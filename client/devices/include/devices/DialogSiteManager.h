// The site manager. Run modally by the main frame.
#pragma once

#include <mfc/afxwin.h>

class CDialogSiteManager : public CDialog {
public:
    enum { IDD = 2120 };
    explicit CDialogSiteManager(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
};

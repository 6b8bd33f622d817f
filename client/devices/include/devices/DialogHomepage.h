// The list of devices with a button that opens a device's web page. Run modally by the main frame.
#pragma once

#include <mfc/afxwin.h>

class CDialogHomepage : public CDialog {
public:
    enum { IDD = 2121 };
    explicit CDialogHomepage(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
};

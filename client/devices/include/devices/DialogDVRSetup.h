// The launcher of the devices' remote setup tools. Run modally by the main frame.
#pragma once

#include <mfc/afxwin.h>

class CDialogDVRSetup : public CDialog {
public:
    enum { IDD = 2122 };
    explicit CDialogDVRSetup(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
};

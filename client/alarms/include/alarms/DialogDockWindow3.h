// The normal-event pane: the list of the device events.
#pragma once

#include <mfc/afxwin.h>

class CDialogDockWindow3 : public CDialog {
public:
    enum { IDD = 132 };
    CDialogDockWindow3() = default;
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
};

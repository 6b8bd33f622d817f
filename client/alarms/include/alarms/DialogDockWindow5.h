// The pop-up image pane: stills and video of the latest alarms.
#pragma once

#include <mfc/afxwin.h>

class CDialogDockWindow5 : public CDialog {
public:
    enum { IDD = 238 };
    CDialogDockWindow5() = default;
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
    void ApplyFontOptions() {}
};

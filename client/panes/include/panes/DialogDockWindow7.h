// The PTZ pane: pan, tilt, zoom and presets of the selected camera.
#pragma once

#include <mfc/afxwin.h>

class CDialogDockWindow7 : public CDialog {
public:
    enum { IDD = 1001 };
    CDialogDockWindow7() = default;
    // The pane as a child of its docking bar.
    BOOL CreatePane(CWnd* pBar) { return Create(IDD, pBar); }
};

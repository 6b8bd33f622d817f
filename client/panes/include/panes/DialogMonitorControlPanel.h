// The monitor control panel of the main view: the buttons that act on the
// main view's selected tile.
#pragma once

#include <mfc/afxwin.h>

class CDialogMonitorControlPanel : public CDialog {
public:
    enum { IDD = 1002 };
    explicit CDialogMonitorControlPanel(CWnd* pParent = nullptr) : CDialog(IDD, pParent) {}
    // Sends PTZ command 21 (go to preset) for the main view's selected tile
    // to the main frame; nothing when no tile of the main view is selected.
    void GoToPreset(int nPreset, int nSpeed);
};

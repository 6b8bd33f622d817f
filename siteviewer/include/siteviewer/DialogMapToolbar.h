// CDialogMapToolbar: the map toolbar of the view. Its buttons keep the states
// the view gives them (TB_ENABLEBUTTON): the command updates change nothing.
#pragma once

#include <uictrls/truecolortoolbar.h>

class CDialogMapToolbar : public CTrueColorToolBar {
public:
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
};

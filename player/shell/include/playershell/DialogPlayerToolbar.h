// The playback view's toolbar: the true-colour toolbar of the maker's UI
// controls on the view's toolbar resource (its commands in ToolbarRules.h).
#pragma once

#include <uictrls/truecolortoolbar.h>

class CDialogPlayerToolbar : public CTrueColorToolBar {
public:
    ~CDialogPlayerToolbar() override;
};

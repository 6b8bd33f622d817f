// The view of the playback template: an empty view.
#pragma once

#include <mfc/afxwin.h>

class CViewPlayback : public CView {
    DECLARE_DYNCREATE(CViewPlayback)
public:
    CViewPlayback() = default;
    void OnDraw(CDC*) override {}
};

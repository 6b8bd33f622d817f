// The view of the configuration template: an empty view.
#pragma once

#include <mfc/afxwin.h>

class CViewConfig : public CView {
    DECLARE_DYNCREATE(CViewConfig)
public:
    CViewConfig() = default;
    void OnDraw(CDC*) override {}
};

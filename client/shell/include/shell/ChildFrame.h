// The MDI child frame of the client's three document templates.
#pragma once

#include <mfc/afxwin.h>

class CChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CChildFrame)
public:
    CChildFrame() = default;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};

/*
 * Creates MDI child frames without a system menu, hence without caption buttons.
 */
#include <shell/ChildFrame.h>

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BOOL CChildFrame::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style &= ~WS_SYSMENU;
    return CMDIChildWnd::PreCreateWindow(cs);
}

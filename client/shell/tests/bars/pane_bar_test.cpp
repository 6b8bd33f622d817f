// The frame's docking bars with a title band: the pane goes below the band,
// and the pane's tree or list (control 1001) fills the pane, so that none of
// them (nor the tree's scroll bars) reaches past the bar.
#include <zyvtest/Pump.h>
#include <shell/ControlBars.h>

#include <mfc/app.h>
#include <mfc/dialog.h>
#include <mfc/frame.h>
#include <mfc/resource.h>
#include <mfc/treectrl.h>

#include <gtest/gtest.h>

namespace {

using namespace zyv::res;

const DlgTemplate& PaneTemplate() {
    static const DlgTemplate t{
        0,        "",
        WS_CHILD, 0,
        0,        160,
        120,      "MS Sans Serif",
        8,        {Control("", 1001, WC_TREEVIEW, WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS, 0, 0, 0, 0)},
    };
    return t;
}

class CTreePane : public CDialog {
public:
    BOOL CreatePane(CWnd* pBar) { return CreateIndirect(&PaneTemplate(), pBar); }
};

CRect OnScreen(CWnd& w) {
    CRect rc;
    w.GetWindowRect(&rc);
    return rc;
}

TEST(PaneBarTest, ATitledBarsPaneAndItsTreeStayInsideTheBar) {
    ASSERT_TRUE(AfxWinInit());
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Кадр", WS_OVERLAPPEDWINDOW, CRect(0, 0, 700, 500)));
    CPaneBarOf<CTreePane> bar;
    ASSERT_TRUE(
        bar.Create("Сайты", frame, 1, WS_CHILD | WS_VISIBLE | CBRS_TOP, TRUE, {150, 150}, {172, 172}, {250, 500}));
    bar.EnableDocking(CBRS_ALIGN_ANY);
    frame->EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_LEFT);
    frame->ShowWindow(SW_SHOW);
    frame->RecalcLayout();
    CWnd* tree = bar.m_wndPane.GetDlgItem(1001);
    ASSERT_NE(tree, nullptr);
    auto inside = [&] {
        CRect in = bar.GetInsideRect();
        bar.ClientToScreen(&in);
        CRect pane = OnScreen(bar.m_wndPane), body = OnScreen(*tree);
        CRect paneClient;
        bar.m_wndPane.GetClientRect(&paneClient);
        bar.m_wndPane.ClientToScreen(&paneClient);
        return !pane.IsRectEmpty() && pane == in && body == paneClient;
    };
    // Docked and laid out, then the frame made taller and shorter.
    for (int height : {500, 700, 400}) {
        SCOPED_TRACE(height);
        frame->MoveWindow(0, 0, 700, height);
        frame->RecalcLayout();
        EXPECT_TRUE(zyvtest::PumpMessagesUntil(inside, 1200))
            << "bar " << OnScreen(bar).top << ".." << OnScreen(bar).bottom << ", pane " << OnScreen(bar.m_wndPane).top
            << ".." << OnScreen(bar.m_wndPane).bottom << ", tree " << OnScreen(*tree).top << ".."
            << OnScreen(*tree).bottom;
    }
    bar.DestroyWindow();
    frame->DestroyWindow();  // the frame deletes itself
}

}  // namespace

// Floating control bars and the frame's bar state: a bar floats in a window
// of its own (the frame's layout no longer counts it, its close box hides
// it), docks back, and which bars show, docked where or floating where, is
// saved under a profile name and brought back by a later frame.
#include "../ui/ui_fixture.h"

#include <mfc/bars.h>
#include <mfc/frame.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

class CPanelBar : public CControlBar {
public:
    CStatic content;
    BOOL Create(CFrameWnd* frame, UINT id) {
        m_nBarSize = 120;
        if (!CreateBar(frame, WS_CHILD | WS_VISIBLE | CBRS_LEFT, id)) return FALSE;
        SetWindowText("Устройства");
        return content.Create("Камеры", WS_CHILD | WS_VISIBLE | SS_SUNKEN, CRect(4, 4, 110, 150), this);
    }
};

class CEmptyView : public CView {
    DECLARE_DYNCREATE(CEmptyView)
public:
    void OnDraw(CDC* pDC) override {
        CRect rc;
        GetClientRect(&rc);
        pDC->FillSolidRect(&rc, RGB(40, 40, 40));
    }
};
IMPLEMENT_DYNCREATE(CEmptyView, CView)

struct Frame {
    CFrameWnd* frame = new CFrameWnd;
    CToolBar tools;
    CStatusBar status;
    CPanelBar devices, alarms;
    bool Make() {
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CEmptyView);
        if (!frame->Create(nullptr, "Станция", WS_OVERLAPPEDWINDOW, CRect(0, 0, 700, 500), nullptr, nullptr, 0, &ctx))
            return false;
        static const UINT buttons[] = {ID_SEPARATOR};
        static const UINT panes[] = {ID_SEPARATOR};
        frame->EnableDocking(CBRS_ALIGN_ANY);
        bool ok = tools.Create(frame) && tools.SetButtons(buttons, 1) && status.Create(frame) &&
                  status.SetIndicators(panes, 1) && devices.Create(frame, AFX_IDW_CONTROLBAR_FIRST + 20) &&
                  alarms.Create(frame, AFX_IDW_CONTROLBAR_FIRST + 21);
        if (!ok) return false;
        frame->DockControlBar(&alarms, AFX_IDW_DOCKBAR_RIGHT);
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
        return true;
    }
    ~Frame() {
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();  // deletes itself
    }
    CRect Pane() {
        CRect r;
        frame->GetDlgItem(AFX_IDW_PANE_FIRST)->GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    }
};

class BarStateTest : public uitest::UiTest {};

TEST_F(BarStateTest, FloatingBarLeavesTheLayoutAndDocksBack) {
    Frame f;
    ASSERT_TRUE(f.Make());
    CRect docked = f.Pane();
    EXPECT_EQ(docked.left, 120);  // devices on the left
    EXPECT_FALSE(f.devices.IsFloating());

    f.frame->FloatControlBar(&f.devices, CPoint(300, 200));
    EXPECT_TRUE(f.devices.IsFloating());
    EXPECT_TRUE(f.devices.IsWindowVisible());
    EXPECT_EQ(f.Pane().left, 0);  // the pane takes the room back
    CRect r;
    f.devices.GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(300, 200));
    CRect client;
    f.devices.GetClientRect(&client);
    EXPECT_EQ(client.Height(), 120);            // laid out as a horizontal bar
    EXPECT_EQ(f.devices.GetParent(), f.frame);  // still the frame's bar
    // Docking it again puts it along the edge asked for.
    f.frame->DockControlBar(&f.devices, AFX_IDW_DOCKBAR_BOTTOM);
    EXPECT_FALSE(f.devices.IsFloating());
    CRect pane = f.Pane(), bar;
    f.devices.GetWindowRect(&bar);
    f.frame->ScreenToClient(&bar);
    EXPECT_EQ(bar.bottom, pane.bottom + 120);
    EXPECT_EQ(pane.left, 0);

    // The floating window's close box hides the bar.
    f.frame->FloatControlBar(&f.alarms, CPoint(50, 60), CBRS_ALIGN_LEFT);
    EXPECT_EQ(f.Pane().right, docked.right + 120);
    QWidget* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowTitle() == QString::fromUtf8("Устройства") && top->isVisible()) w = top;
    ASSERT_NE(w, nullptr);
    QCloseEvent close;
    QCoreApplication::sendEvent(w, &close);
    EXPECT_FALSE(f.alarms.IsWindowVisible());
    EXPECT_TRUE(f.alarms.IsFloating());
    f.frame->ShowControlBar(&f.alarms, TRUE, FALSE);
    EXPECT_TRUE(f.alarms.IsWindowVisible());
    std::string png = OutputDir() + "/floating-bar.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(f.alarms.m_hWnd, png.c_str()));
}

TEST_F(BarStateTest, StateIsSavedAndLoadedUnderTheProfileName) {
    CWinApp app("Станция");
    {
        Frame f;
        ASSERT_TRUE(f.Make());
        f.frame->ShowControlBar(&f.tools, FALSE, FALSE);
        f.frame->FloatControlBar(&f.alarms, CPoint(120, 90));
        f.frame->DockControlBar(&f.devices, AFX_IDW_DOCKBAR_BOTTOM);
        f.frame->SaveBarState("Workspace");
        // A second layout under another name does not disturb the first.
        f.frame->ShowControlBar(&f.tools, TRUE, FALSE);
        f.frame->SaveBarState("FullScreen");
    }
    Frame g;
    ASSERT_TRUE(g.Make());
    ASSERT_TRUE(g.tools.IsWindowVisible());
    g.frame->LoadBarState("Workspace");
    EXPECT_FALSE(g.tools.IsWindowVisible());
    EXPECT_TRUE(g.alarms.IsFloating());
    CRect r;
    g.alarms.GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(120, 90));
    EXPECT_FALSE(g.devices.IsFloating());
    EXPECT_EQ(g.devices.GetBarStyle() & CBRS_ALIGN_ANY, static_cast<DWORD>(CBRS_ALIGN_BOTTOM));
    EXPECT_TRUE(g.status.IsWindowVisible());

    g.frame->LoadBarState("FullScreen");
    EXPECT_TRUE(g.tools.IsWindowVisible());
    // A name never saved, and entries naming no bar of this frame, change nothing.
    g.frame->LoadBarState("Nothing");
    EXPECT_TRUE(g.tools.IsWindowVisible());
    ASSERT_TRUE(app.WriteProfileInt("Odd-Summary", "Bars", 2));
    ASSERT_TRUE(app.WriteProfileInt("Odd-Bar0", "BarID", 4000));
    ASSERT_TRUE(app.WriteProfileInt("Odd-Bar1", "BarID", AFX_IDW_CONTROLBAR_FIRST + 99));
    g.frame->LoadBarState("Odd");
    EXPECT_TRUE(g.tools.IsWindowVisible());
    EXPECT_TRUE(g.alarms.IsFloating());
    // A floating place off every screen comes back onto the screen.
    ASSERT_TRUE(app.WriteProfileInt("Workspace-Bar3", "XPos", 50000));
    g.frame->LoadBarState("Workspace");
    g.alarms.GetWindowRect(&r);
    EXPECT_LT(r.left, 5000);
}

}  // namespace

// Sizing docking bars in a frame: docked on two sides, made larger by
// dragging their edge, their panes kept inside, their sizes saved and
// loaded under a profile name.
#include "bars_fixture.h"

#include <uictrls/sizecbar.h>

#include <mfc/frame.h>
#include <win/registry.h>

CWinApp g_barsTestApp("UiBarsTest");

namespace {

using barstest::BarsTest;

// A bar as the client's pane bars are: one pane window filling the bar.
class CPaneBar : public CSizingControlBarCF {
public:
    CWnd pane;
    int sizeCalls = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        if (CSizingControlBarCF::OnCreate(cs) == -1) return -1;
        if (!pane.CreateEx(0, "ZyvWnd", "pane", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, m_hWnd, HMENU())) return -1;
        return 0;
    }
    afx_msg void OnSize(UINT type, int cx, int cy) {
        CSizingControlBarCF::OnSize(type, cx, cy);
        ++sizeCalls;
        CRect rc;
        GetClientRect(&rc);
        if (pane.m_hWnd) pane.MoveWindow(&rc, TRUE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaneBar, CSizingControlBarCF)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

class CBarFrame : public CFrameWnd {
public:
    CPaneBar left, bottom;
    BOOL Build() {
        if (!Create(nullptr, "Станция", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600))) return FALSE;
        EnableDocking(CBRS_ALIGN_ANY);
        if (!left.Create("Сайты", this, CSize(150, 150), TRUE, 1, WS_CHILD | WS_VISIBLE | CBRS_TOP)) return FALSE;
        if (!bottom.Create("События", this, CSize(150, 150), TRUE, 3, WS_CHILD | WS_VISIBLE | CBRS_TOP)) return FALSE;
        left.m_szVert = CSize(172, 172);
        bottom.m_szHorz = CSize(150, 150);
        left.EnableDocking(CBRS_ALIGN_ANY);
        bottom.EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(&left, AFX_IDW_DOCKBAR_LEFT);
        DockControlBar(&bottom, AFX_IDW_DOCKBAR_BOTTOM);
        return TRUE;
    }
    void PostNcDestroy() override {}  // a member of the test, not deleted with its window
};

CRect WindowIn(CWnd& w, CWnd& frame) {
    CRect r;
    w.GetWindowRect(&r);
    frame.ScreenToClient(&r);
    return r;
}

void Drag(CWnd& bar, CPoint from, CPoint by) {
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    // The bar moves as it grows: the later points are given in its client
    // coordinates at the time, as the mouse would be.
    CPoint screen = from;
    bar.ClientToScreen(&screen);
    CPoint mid(screen.x + by.x / 2, screen.y + by.y / 2), end(screen.x + by.x, screen.y + by.y);
    bar.ScreenToClient(&mid);
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(mid.x, mid.y));
    bar.ScreenToClient(&end);
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(end.x, end.y));
}

TEST_F(BarsTest, BarsDockOnTwoSidesGrowByTheirEdgeAndKeepTheirPanesInside) {
    CBarFrame frame;
    ASSERT_TRUE(frame.Build());
    Drain();
    CRect client;
    frame.GetClientRect(&client);
    CRect l = WindowIn(frame.left, frame), b = WindowIn(frame.bottom, frame);
    EXPECT_EQ(l.left, client.left);
    EXPECT_EQ(l.Width(), 172);
    EXPECT_EQ(b.bottom, client.bottom);
    EXPECT_EQ(b.Height(), 150);
    EXPECT_TRUE(frame.left.IsVertDocked());
    EXPECT_FALSE(frame.bottom.IsVertDocked());

    // The pane was given the whole client area and sits inside caption and edge.
    CRect inside = frame.left.GetInsideRect(), cap = frame.left.GetCaptionRect(), edge = frame.left.GetEdgeRect();
    CRect pane = WindowIn(frame.left.pane, frame.left);
    EXPECT_EQ(pane, inside);
    EXPECT_GT(pane.top, cap.bottom - 1);
    EXPECT_LE(pane.right, edge.left);
    EXPECT_FALSE(cap.IsRectEmpty());
    EXPECT_EQ(edge.right, frame.left.GetInsideRect().right + 2 + edge.Width());

    // Drag the left bar's right edge 40 px right and the bottom bar's top
    // edge 30 px up.
    CPoint lEdge = frame.left.GetEdgeRect().CenterPoint();
    Drag(frame.left, lEdge, CPoint(40, 0));
    EXPECT_EQ(frame.left.m_szVert.cx, 212);
    EXPECT_EQ(WindowIn(frame.left, frame).Width(), 212);
    CPoint bEdge = frame.bottom.GetEdgeRect().CenterPoint();
    Drag(frame.bottom, bEdge, CPoint(0, -30));
    EXPECT_EQ(frame.bottom.m_szHorz.cy, 180);
    b = WindowIn(frame.bottom, frame);
    EXPECT_EQ(b.Height(), 180);
    EXPECT_EQ(b.bottom, client.bottom);
    EXPECT_EQ(WindowIn(frame.bottom.pane, frame.bottom), frame.bottom.GetInsideRect());

    // A press away from the edge sizes nothing; a drag far past the frame
    // stops short of it, one below the minimum stops at the minimum.
    CPoint middle = frame.left.GetInsideRect().CenterPoint();
    Drag(frame.left, middle, CPoint(60, 0));
    EXPECT_EQ(frame.left.m_szVert.cx, 212);
    Drag(frame.left, frame.left.GetEdgeRect().CenterPoint(), CPoint(5000, 0));
    EXPECT_LT(frame.left.m_szVert.cx, client.Width());
    EXPECT_GT(frame.left.m_szVert.cx, 600);
    Drag(frame.left, frame.left.GetEdgeRect().CenterPoint(), CPoint(-5000, 0));
    EXPECT_EQ(frame.left.m_szVert.cx, frame.left.m_szMinVert.cx);

    // The hide button hides the bar and the frame gives its room back.
    CPoint hide = frame.bottom.GetHideButtonRect().CenterPoint();
    frame.bottom.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hide.x, hide.y));
    EXPECT_FALSE(frame.bottom.IsWindowVisible());
    frame.DestroyWindow();
}

TEST_F(BarsTest, SizesAreSavedAndLoadedUnderTheProfileName) {
    g_barsTestApp.SetRegistryKey("Local AppWizard-Generated Applications");
    {
        CBarFrame frame;
        ASSERT_TRUE(frame.Build());
        Drag(frame.left, frame.left.GetEdgeRect().CenterPoint(), CPoint(28, 0));
        Drag(frame.bottom, frame.bottom.GetEdgeRect().CenterPoint(), CPoint(0, -44));
        ASSERT_EQ(frame.left.m_szVert.cx, 200);
        ASSERT_EQ(frame.bottom.m_szHorz.cy, 194);
        CSizingControlBar::GlobalSaveState("BarState_1");
        frame.DestroyWindow();
    }
    // Where the program's profile keeps it.
    DWORD v = 0, size = sizeof(v);
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER,
                           "Software\\Local AppWizard-Generated Applications\\UiBarsTest\\BarState_1-SCBar-1",
                           "sizeVertCX", RRF_RT_REG_DWORD, nullptr, &v, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(v, 200u);

    CBarFrame again;
    ASSERT_TRUE(again.Build());
    EXPECT_EQ(WindowIn(again.left, again).Width(), 172);
    CSizingControlBar::GlobalLoadState("BarState_1");
    EXPECT_EQ(again.left.m_szVert.cx, 200);
    EXPECT_EQ(again.bottom.m_szHorz.cy, 194);
    EXPECT_EQ(WindowIn(again.left, again).Width(), 200);
    EXPECT_EQ(WindowIn(again.bottom, again).Height(), 194);

    // Another profile name is another layout; nothing stored there leaves
    // the sizes as they are.
    CSizingControlBar::GlobalLoadState(&again, "BarState_2");
    EXPECT_EQ(again.left.m_szVert.cx, 200);

    // Values out of range (a damaged profile) are kept within what a bar
    // can be.
    g_barsTestApp.WriteProfileInt("BarState_3-SCBar-1", "sizeVertCX", -500);
    g_barsTestApp.WriteProfileInt("BarState_3-SCBar-3", "sizeHorzCY", 2000000000);
    CSizingControlBar::GlobalLoadState(&again, "BarState_3");
    EXPECT_EQ(again.left.m_szVert.cx, again.left.m_szMinVert.cx);
    EXPECT_EQ(again.bottom.m_szHorz.cy, 32767);
    CRect client;
    again.GetClientRect(&client);
    EXPECT_LE(WindowIn(again.bottom, again).Height(), client.Height());
    again.DestroyWindow();
    g_barsTestApp.SetRegistryKey("");
}

TEST_F(BarsTest, WithoutRegistryKeyTheProfileFileKeepsTheSizes) {
    CBarFrame frame;
    ASSERT_TRUE(frame.Build());
    frame.left.m_szVert.cx = 233;
    frame.left.SaveState("FileLayout");
    EXPECT_TRUE(std::filesystem::exists(zyv::UserRoot() + "/UiBarsTest.ini"));
    frame.left.m_szVert.cx = 100;
    frame.left.LoadState("FileLayout");
    EXPECT_EQ(frame.left.m_szVert.cx, 233);
    frame.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(BarsTest, FrameBarStateBringsBackHiddenAndFloatingSizingBars) {
    g_barsTestApp.SetRegistryKey("Local AppWizard-Generated Applications");
    {
        CBarFrame frame;
        ASSERT_TRUE(frame.Build());
        frame.ShowControlBar(&frame.bottom, FALSE, FALSE);
        frame.left.m_szFloat = CSize(250, 500);
        frame.FloatControlBar(&frame.left, CPoint(100, 100));
        ASSERT_TRUE(frame.left.IsFloating());
        CRect r;
        frame.left.GetClientRect(&r);
        EXPECT_EQ(r.Size(), CSize(250, 500));
        // A floating bar has no sizing edge and no caption of its own: its
        // window's title bar and close box stand for them.
        EXPECT_TRUE(frame.left.GetEdgeRect().IsRectEmpty());
        EXPECT_TRUE(frame.left.GetCaptionRect().IsRectEmpty());
        CRect client;
        frame.left.GetClientRect(&client);
        client.DeflateRect(2, 2);
        EXPECT_EQ(frame.left.GetInsideRect(), client);
        CSizingControlBar::GlobalSaveState("Layout");
        frame.SaveBarState("Layout");
        frame.DestroyWindow();
    }
    CBarFrame again;
    ASSERT_TRUE(again.Build());
    ASSERT_TRUE(again.bottom.IsWindowVisible());
    CSizingControlBar::GlobalLoadState("Layout");
    again.LoadBarState("Layout");
    EXPECT_FALSE(again.bottom.IsWindowVisible());
    EXPECT_TRUE(again.left.IsFloating());
    CRect r;
    again.left.GetClientRect(&r);
    EXPECT_EQ(r.Size(), CSize(250, 500));
    again.DockControlBar(&again.left, AFX_IDW_DOCKBAR_LEFT);
    EXPECT_FALSE(again.left.IsFloating());
    EXPECT_EQ(WindowIn(again.left, again).Width(), 172);
    again.DestroyWindow();
    g_barsTestApp.SetRegistryKey("");
}

}  // namespace

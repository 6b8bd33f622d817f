// A frame whose client area is a static splitter of one row and two views:
// the panes are made in any order, laid out by their column sizes, get their
// initial update through the frame, and follow the bar the operator drags.
#include "../ui/ui_fixture.h"

#include <mfc/frame.h>
#include <mfc/splitter.h>

namespace {

std::vector<std::string>* g_log = nullptr;

class CSetupDoc : public CDocument {
    DECLARE_DYNCREATE(CSetupDoc)
};
IMPLEMENT_DYNCREATE(CSetupDoc, CDocument)

class CPaneView : public CView {
public:
    COLORREF colour = RGB(0, 0, 0);
    int initialUpdates = 0;
    void OnDraw(CDC* pDC) override {
        CRect rc;
        GetClientRect(&rc);
        pDC->FillSolidRect(&rc, colour);
    }
    void OnInitialUpdate() override {
        ++initialUpdates;
        CView::OnInitialUpdate();
    }
};

class CLeftPane : public CPaneView {
    DECLARE_DYNCREATE(CLeftPane)
public:
    CLeftPane() { colour = RGB(0, 128, 0); }

protected:
    afx_msg void OnPaneCmd() { g_log->push_back("left"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CLeftPane, CView)
BEGIN_MESSAGE_MAP(CLeftPane, CView)
ON_COMMAND(4001, OnPaneCmd)
END_MESSAGE_MAP()

class CRightPane : public CPaneView {
    DECLARE_DYNCREATE(CRightPane)
public:
    CRightPane() { colour = RGB(0, 0, 160); }

protected:
    afx_msg void OnPaneCmd() { g_log->push_back("right"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CRightPane, CView)
BEGIN_MESSAGE_MAP(CRightPane, CView)
ON_COMMAND(4001, OnPaneCmd)
END_MESSAGE_MAP()

class CSplitFrame : public CFrameWnd {
public:
    CSplitterWnd split;
    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* ctx) override {
        if (!split.CreateStatic(this, 1, 2)) return FALSE;
        // The right pane first, the left one starting closed.
        if (!split.CreateView(0, 1, RUNTIME_CLASS(CRightPane), CSize(100, 100), ctx)) return FALSE;
        return split.CreateView(0, 0, RUNTIME_CLASS(CLeftPane), CSize(0, 0), ctx);
    }
};

class SplitterTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        g_log = &log;
        doc = new CSetupDoc;
        CCreateContext ctx;
        ctx.m_pCurrentDoc = doc;
        frame = new CSplitFrame;
        ASSERT_TRUE(
            frame->Create(nullptr, "Настройка", WS_OVERLAPPEDWINDOW, CRect(0, 0, 640, 400), nullptr, nullptr, 0, &ctx));
        hFrame = frame->m_hWnd;
        frame->InitialUpdateFrame(doc, TRUE);
    }
    void TearDown() override {
        // The document goes with its last view.
        if (::IsWindow(hFrame)) ::DestroyWindow(hFrame);
        g_log = nullptr;
        uitest::UiTest::TearDown();
    }
    CRect PaneRect(int r, int c) {
        CRect rc;
        CWnd* p = frame->split.GetPane(r, c);
        p->GetWindowRect(&rc);
        frame->split.ScreenToClient(&rc);
        return rc;
    }
    void Drag(CPoint from, CPoint to) {
        HWND s = frame->split.m_hWnd;
        ::SendMessage(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        ::SendMessage(s, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        ::SendMessage(s, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    }

    std::vector<std::string> log;
    CSetupDoc* doc = nullptr;
    CSplitFrame* frame = nullptr;
    HWND hFrame;
};

TEST_F(SplitterTest, PanesAreViewsOfTheDocumentLaidOutByTheirColumns) {
    CSplitterWnd& s = frame->split;
    ASSERT_EQ(s.GetRowCount(), 1);
    ASSERT_EQ(s.GetColumnCount(), 2);
    auto* left = dynamic_cast<CLeftPane*>(s.GetPane(0, 0));
    auto* right = dynamic_cast<CRightPane*>(s.GetPane(0, 1));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(s.GetPane(1, 0), nullptr);
    EXPECT_EQ(s.GetPane(0, 2), nullptr);
    EXPECT_EQ(left->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
    EXPECT_EQ(right->GetDlgCtrlID(), AFX_IDW_PANE_FIRST + 1);
    EXPECT_EQ(left->GetParentFrame(), frame);
    EXPECT_EQ(left->GetDocument(), doc);
    EXPECT_EQ(right->GetDocument(), doc);
    // The frame found the views inside its splitter.
    EXPECT_EQ(left->initialUpdates, 1);
    EXPECT_EQ(right->initialUpdates, 1);
    EXPECT_EQ(frame->GetActiveView(), left);
    int row = -1, col = -1;
    EXPECT_EQ(s.GetActivePane(&row, &col), left);
    EXPECT_EQ(col, 0);

    // The splitter fills the frame; the closed left column leaves the right
    // view everything but the bar.
    CRect client, sc;
    frame->GetClientRect(&client);
    s.GetClientRect(&sc);
    EXPECT_EQ(sc.Size(), client.Size());
    EXPECT_FALSE(left->IsWindowVisible());
    CRect r = PaneRect(0, 1);
    EXPECT_EQ(r.left, s.m_cxSplitterGap);
    EXPECT_EQ(r.right, sc.right);
    EXPECT_EQ(r.Height(), sc.Height());

    // Opening the left column by its information.
    s.SetColumnInfo(0, 200, 10);
    s.RecalcLayout();
    EXPECT_TRUE(left->IsWindowVisible());
    EXPECT_EQ(PaneRect(0, 0), CRect(0, 0, 200, sc.Height()));
    EXPECT_EQ(PaneRect(0, 1), CRect(200 + s.m_cxSplitterGap, 0, sc.right, sc.Height()));
    int cur = 0, min = 0;
    s.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 200);
    EXPECT_EQ(min, 10);

    // A larger frame: the last column grows, the first keeps its width.
    frame->MoveWindow(0, 0, 800, 400);
    s.GetClientRect(&sc);
    EXPECT_EQ(PaneRect(0, 0).Width(), 200);
    EXPECT_EQ(PaneRect(0, 1).right, sc.right);

    // Commands reach the active view, then follow it when it changes.
    ::SendMessage(hFrame, WM_COMMAND, 4001, 0);
    s.SetActivePane(0, 1);
    ::SendMessage(hFrame, WM_COMMAND, 4001, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"left", "right"}));

    UpdateWindow(hFrame);
    std::string png = OutputDir() + "/splitter.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(hFrame, png.c_str()));
}

TEST_F(SplitterTest, DraggingTheBarResizesAndCollapsesBelowTheMinimum) {
    CSplitterWnd& s = frame->split;
    s.SetColumnInfo(0, 150, 40);
    s.RecalcLayout();
    CRect sc;
    s.GetClientRect(&sc);
    // Taken 3 pixels into the bar, let go 100 pixels further right.
    Drag(CPoint(153, 50), CPoint(253, 80));
    EXPECT_EQ(PaneRect(0, 0).Width(), 250);
    EXPECT_EQ(PaneRect(0, 1).left, 250 + s.m_cxSplitterGap);
    // Dragged too far right: the right pane keeps no room but the bar stays in the window.
    Drag(CPoint(253, 50), CPoint(5000, 50));
    EXPECT_LE(PaneRect(0, 0).Width() + s.m_cxSplitterGap, sc.Width());
    // Dragged below the minimum: the column closes, its pane hidden.
    Drag(CPoint(sc.Width() - s.m_cxSplitterGap + 1, 50), CPoint(30, 50));
    int cur = -1, min = 0;
    s.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 0);
    EXPECT_FALSE(s.GetPane(0, 0)->IsWindowVisible());
    EXPECT_EQ(PaneRect(0, 1).left, s.m_cxSplitterGap);
    // A press outside any bar moves nothing.
    Drag(CPoint(300, 50), CPoint(100, 50));
    s.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 0);
    // From the closed position it can be dragged out again.
    Drag(CPoint(2, 50), CPoint(122, 50));
    EXPECT_TRUE(s.GetPane(0, 0)->IsWindowVisible());
    EXPECT_EQ(PaneRect(0, 0).Width(), 120);
}

TEST_F(SplitterTest, RefusesBadShapesAndSecondPanes) {
    CSplitterWnd bad;
    EXPECT_FALSE(bad.CreateStatic(frame, 0, 2));
    EXPECT_FALSE(bad.CreateStatic(frame, 1, 17));
    EXPECT_FALSE(bad.CreateStatic(nullptr, 1, 2));
    EXPECT_EQ(bad.m_hWnd, HWND());
    CSplitterWnd& s = frame->split;
    CWnd* before = s.GetPane(0, 1);
    EXPECT_FALSE(s.CreateView(0, 1, RUNTIME_CLASS(CLeftPane), CSize(10, 10), nullptr));
    EXPECT_FALSE(s.CreateView(1, 0, RUNTIME_CLASS(CLeftPane), CSize(10, 10), nullptr));
    EXPECT_EQ(s.GetPane(0, 1), before);
    int r = 0, c = 0;
    EXPECT_FALSE(s.IsChildPane(frame, &r, &c));
    EXPECT_TRUE(s.IsChildPane(before, &r, &c));
    EXPECT_EQ(c, 1);
}

}  // namespace

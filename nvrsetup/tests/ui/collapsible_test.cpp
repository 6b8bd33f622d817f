// The collapsible section header on a test dialog: the caption and its
// separator, the section's height, collapsing (controls parked, those below
// moved up, the dialog shrunk) and expanding, animated or at once, clicks on
// the caption and on the line, and the etched line's drawing.
#include <quorlan/CollapsibleGroup.h>

#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/dialog.h>
#include <mfc/paint.h>
#include <mfc/resource.h>
#include <mfc/winuser.h>

#include <gtest/gtest.h>

#include "UiFixture.h"

namespace {

using namespace zyv::res;

constexpr UINT kHeader = 200, kFirst = 201, kSecond = 202, kEnd = 300, kBelow = 301, kBare = 210;

const DlgTemplate& SectionDialog() {
    static const DlgTemplate t{340,
                               "Section",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU,
                               0,
                               0,
                               220,
                               150,
                               "MS Shell Dlg",
                               8,
                               {LText("Details", kHeader, 7, 10, 200, 10), EditText(kFirst, 20, 26, 100, 12),
                                EditText(kSecond, 20, 44, 100, 12), LText("End", kEnd, 7, 70, 100, 10),
                                PushButton("Below", kBelow, 7, 90, 50, 14), LText("", kBare, 7, 120, 200, 10)}};
    return t;
}

class CollapsibleTest : public QuorlanUiTest {
protected:
    void SetUp() override {
        QuorlanUiTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dlg.CreateIndirect(&SectionDialog()));
        ASSERT_TRUE(header.SubclassDlgItem(kHeader, &dlg));
        header.m_nEndControlId = kEnd;
        header.m_fAnimationTime = 0.1f;
    }
    void TearDown() override {
        header.UnsubclassWindow();
        dlg.DestroyWindow();
        QuorlanUiTest::TearDown();
    }
    RECT In(UINT id) {
        RECT r{};
        dlg.GetDlgItem(id)->GetWindowRect(&r);
        dlg.ScreenToClient(&r);
        return r;
    }
    int ClientHeight() {
        CRect c;
        dlg.GetClientRect(&c);
        return c.Height();
    }
    CDialog dlg;
    CCollapsibleGroup header;
};

TEST_F(CollapsibleTest, CaptionSeparatorAndSectionHeight) {
    EXPECT_STREQ(header.Caption(), "Details");
    CString text;
    header.GetWindowText(text);
    EXPECT_STREQ(text, "") << "the window text is kept empty";
    EXPECT_TRUE(header.GetStyle() & SS_NOTIFY);
    CRect line;
    header.Separator().GetWindowRect(&line);
    header.ScreenToClient(&line);
    EXPECT_GT(line.left, 16 + 10) << "after the caption";
    // An empty caption: the line starts 16 pixels in.
    CCollapsibleGroup bare;
    ASSERT_TRUE(bare.SubclassDlgItem(kBare, &dlg));
    CRect bareLine;
    bare.Separator().GetWindowRect(&bareLine);
    bare.ScreenToClient(&bareLine);
    EXPECT_EQ(bareLine.left, 16);
    bare.UnsubclassWindow();
    // WM_SETTEXT takes the caption, not the window text.
    header.SetWindowText("Advanced");
    EXPECT_STREQ(header.Caption(), "Advanced");

    // No height yet: clicks do nothing.
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(zyv::ClickWindow(header.m_hWnd, 4, 5));
    EXPECT_FALSE(header.IsCollapsed());
    const int height = header.ComputeSectionHeight();
    EXPECT_EQ(height, In(kEnd).top - In(kHeader).bottom - 5);
    EXPECT_GT(height, 0);
    // A click on the line does not toggle; one on the caption does.
    ASSERT_TRUE(zyv::ClickWindow(header.m_hWnd, line.left + 20, 5));
    EXPECT_FALSE(header.IsCollapsed());
    ASSERT_TRUE(zyv::ClickWindow(header.m_hWnd, 20, 5));
    EXPECT_TRUE(header.IsCollapsed());
    ASSERT_TRUE(zyv::ClickWindow(header.m_hWnd, 4, 5));
    EXPECT_FALSE(header.IsCollapsed());
}

TEST_F(CollapsibleTest, CollapseParksTheSectionAndExpandBringsItBack) {
    dlg.ShowWindow(SW_SHOW);
    const int height = header.ComputeSectionHeight();
    const RECT first = In(kFirst), end = In(kEnd), below = In(kBelow);
    const int client = ClientHeight();
    header.m_bAnimateCollapse = FALSE;
    header.Collapse();
    EXPECT_TRUE(header.IsCollapsed());
    EXPECT_EQ(header.FramesDrawn(), 0) << "collapsing at once";
    EXPECT_FALSE(dlg.GetDlgItem(kFirst)->IsWindowVisible());
    EXPECT_FALSE(dlg.GetDlgItem(kSecond)->IsWindowVisible());
    EXPECT_EQ(In(kEnd).top, end.top - height);
    EXPECT_EQ(In(kBelow).top, below.top - height);
    EXPECT_EQ(In(kBelow).left, below.left);
    // A shown dialog's frame margins come from the window system, so its
    // size is checked exactly only while hidden (below).
    EXPECT_LT(ClientHeight(), client) << "the dialog shrinks";
    const int shrunk = ClientHeight();
    header.Collapse();
    EXPECT_EQ(In(kEnd).top, end.top - height) << "a second collapse does nothing";

    header.Expand();  // always animated
    EXPECT_FALSE(header.IsCollapsed());
    EXPECT_GT(header.FramesDrawn(), 0);
    EXPECT_TRUE(dlg.GetDlgItem(kFirst)->IsWindowVisible());
    EXPECT_EQ(CRect(In(kFirst)), CRect(first));
    EXPECT_EQ(In(kEnd).top, end.top);
    EXPECT_EQ(In(kBelow).top, below.top);
    EXPECT_GT(ClientHeight(), shrunk) << "and grows again";
}

TEST_F(CollapsibleTest, AnInvisibleDialogIsPlacedAtOnce) {
    const int height = header.ComputeSectionHeight();
    const RECT below = In(kBelow);
    const int before = ClientHeight();
    header.Collapse();
    EXPECT_EQ(header.FramesDrawn(), 0);
    EXPECT_EQ(In(kBelow).top, below.top - height);
    EXPECT_EQ(ClientHeight(), before - height) << "the dialog shrinks by the section";
    header.m_bResizeParent = FALSE;
    const int client = ClientHeight();
    header.Expand();
    EXPECT_EQ(header.FramesDrawn(), 0);
    EXPECT_EQ(In(kBelow).top, below.top);
    EXPECT_EQ(ClientHeight(), client) << "the parent keeps its size";
}

TEST_F(CollapsibleTest, SeparatorDrawsAnEtchedLine) {
    CSeparatorLine& line = header.Separator();
    CRect rc;
    line.GetClientRect(&rc);
    ASSERT_GT(rc.Width(), rc.Height());
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, rc.Width(), rc.Height()));
    CBitmap* old = dc.SelectObject(&bmp);
    line.Draw(&dc, 0);
    dc.SelectObject(old);
    dc.DeleteDC();
    const int y = (rc.Height() - 1) / 2;
    EXPECT_EQ(bmp.GetPixel(rc.Width() / 2, y), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(bmp.GetPixel(rc.Width() / 2, y + 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(bmp.GetPixel(1, y), GetSysColor(COLOR_BTNFACE)) << "2 pixels in from the ends";
    EXPECT_EQ(bmp.GetPixel(rc.Width() / 2, 0), GetSysColor(COLOR_BTNFACE));
}

}  // namespace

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

#include <cstdlib>
#include <string>
#include <vector>

#include "UiFixture.h"

namespace {

using namespace zyv::res;

// The ids must stay distinct, because the tests look controls up by id. kBare names a static with
// an empty caption, used for a second header with no text in front of its line.
constexpr UINT kHeader = 200, kFirst = 201, kSecond = 202, kEnd = 300, kBelow = 301, kBare = 210;

// Positions here are dialog units, not pixels, so the tests measure the created windows instead of
// reusing these numbers. The two edits stand between the header and kEnd and form the section;
// kEnd and kBelow stand under it and have to move. The style lacks WS_VISIBLE, so a test that
// needs a shown dialog calls ShowWindow itself. The template is static because a reference to it
// is returned.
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

// A control that paints itself in one colour.
class CPatch : public CWnd {
protected:
    // The fill must stay the exact colour that CPrintedDialog::OnPrint looks for, since the pixels
    // are compared for equality.
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(200, 0, 0));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPatch, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

// The test dialog: notes each off-screen print of itself, the flags, where
// the patch stood and whether the printed picture shows it there.
class CPrintedDialog : public CDialog {
public:
    struct Print {
        LPARAM flags;
        RECT patch;
        bool patchDrawn;
    };
    std::vector<Print> prints;
    // Not owned. While null, prints are still recorded but patchDrawn stays false. The dialog
    // outlives a patch local to a test, so the test has to reset this before the patch goes.
    CPatch* patch = nullptr;

protected:
    // Default() runs first so that the picture is already in the DC when its pixels are read.
    // wParam carries the DC and lParam the PRF_ flags.
    afx_msg LRESULT OnPrint(WPARAM wParam, LPARAM lParam) {
        const LRESULT r = Default();
        Print p{lParam, {}, false};
        if (patch && patch->GetSafeHwnd()) {
            patch->GetWindowRect(&p.patch);
            ScreenToClient(&p.patch);
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
            // The patch's client coordinates serve directly as DC coordinates. With the patch at
            // (200, 150)-(240, 170) the centre is (220, 160), which must be red, and (220, 148),
            // two pixels above the top edge, must not be. The second sample rules out a picture
            // that is red all over or shows the patch smeared upwards.
            const int x = (p.patch.left + p.patch.right) / 2, y = (p.patch.top + p.patch.bottom) / 2;
            p.patchDrawn = dc && dc->GetPixel(x, y) == RGB(200, 0, 0) &&
                           dc->GetPixel(x, p.patch.top - 2) != RGB(200, 0, 0);
        }
        prints.push_back(p);
        // The entry is pushed before this check, so a size of 1 means the first print since the
        // vector was last empty. Without the environment variable no picture is written.
        if (const char* keep = std::getenv("ZYV_COLLAPSIBLE_PNG"); keep && patch && prints.size() == 1)
            Keep(wParam, keep);
        return r;
    }
    DECLARE_MESSAGE_MAP()

private:
    // Keeps one printed frame as a picture in the folder.
    void Keep(WPARAM hdc, const char* folder) {
        CRect rc;
        GetClientRect(&rc);
        CDC copy;
        CBitmap bmp;
        if (!copy.CreateCompatibleDC(nullptr) || !bmp.CreateCompatibleBitmap(&copy, rc.Width(), rc.Height())) return;
        CBitmap* old = copy.SelectObject(&bmp);
        copy.BitBlt(0, 0, rc.Width(), rc.Height(), CDC::FromHandle(reinterpret_cast<HDC>(hdc)), 0, 0, SRCCOPY);
        // The bitmap is taken out of the DC before the DC is deleted and before the picture is
        // saved from it.
        copy.SelectObject(old);
        copy.DeleteDC();
        EXPECT_TRUE(bmp.SavePng((std::string(folder) + "/collapse-frame.png").c_str()));
    }
};
BEGIN_MESSAGE_MAP(CPrintedDialog, CDialog)
ON_MESSAGE(WM_PRINT, OnPrint)
END_MESSAGE_MAP()

class CollapsibleTest : public QuorlanUiTest {
protected:
    void SetUp() override {
        QuorlanUiTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before a dialog is created.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dlg.CreateIndirect(&SectionDialog()));
        ASSERT_TRUE(header.SubclassDlgItem(kHeader, &dlg));
        header.m_nEndControlId = kEnd;
        header.m_fAnimationTime = 0.1f;
    }
    void TearDown() override {
        // The header lets go of its control while that window still exists; destroying the dialog
        // destroys its child controls too.
        header.UnsubclassWindow();
        dlg.DestroyWindow();
        QuorlanUiTest::TearDown();
    }
    // Coordinates relative to the dialog's client area stay comparable if the dialog itself moves
    // or changes size. The id must exist, as the result of GetDlgItem is used unchecked.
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
    CPrintedDialog dlg;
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
    // The point (4, 5) lies on the triangle, so this click would toggle the section if its height
    // were known. The same click does toggle it further down.
    ASSERT_TRUE(zyv::ClickWindow(header.m_hWnd, 4, 5));
    EXPECT_FALSE(header.IsCollapsed());
    const int height = header.ComputeSectionHeight();
    // The section runs from the header's bottom edge to the top of the end control, less 5 pixels.
    // That is also the distance by which the controls below move.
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
    // Taken before collapsing, as the later checks compare against the original places.
    const RECT first = In(kFirst), end = In(kEnd), below = In(kBelow);
    const int client = ClientHeight();
    header.m_bAnimateCollapse = FALSE;
    header.Collapse();
    EXPECT_TRUE(header.IsCollapsed());
    EXPECT_EQ(header.FramesDrawn(), 0) << "collapsing at once";
    EXPECT_FALSE(dlg.GetDlgItem(kFirst)->IsWindowVisible());
    EXPECT_FALSE(dlg.GetDlgItem(kSecond)->IsWindowVisible());
    // The end control is not part of the section: it stays visible and moves up with everything
    // below it.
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
    // Frames are drawn here although m_bAnimateCollapse is still FALSE; that flag governs
    // collapsing alone.
    EXPECT_GT(header.FramesDrawn(), 0);
    EXPECT_TRUE(dlg.GetDlgItem(kFirst)->IsWindowVisible());
    EXPECT_EQ(CRect(In(kFirst)), CRect(first));
    EXPECT_EQ(In(kEnd).top, end.top);
    EXPECT_EQ(In(kBelow).top, below.top);
    EXPECT_GT(ClientHeight(), shrunk) << "and grows again";
}

TEST_F(CollapsibleTest, EachFrameIsPrintedOffScreenWithTheControlsWhereTheyStand) {
    CPatch patch;
    // These are pixels, unlike the template's dialog units. The patch has to stand low enough to
    // count as below the section, or it would not move. Id 400 is not used in the template.
    ASSERT_TRUE(patch.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(200, 150, 240, 170), &dlg, 400));
    dlg.patch = &patch;
    dlg.ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    const int height = header.ComputeSectionHeight();
    // Leaves room for positions strictly between start and finish, which the check on `between`
    // needs.
    ASSERT_GT(height, 10);
    const RECT start = In(400);
    if (const char* keep = std::getenv("ZYV_COLLAPSIBLE_PNG"))
        EXPECT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, (std::string(keep) + "/collapse-before.png").c_str()));
    header.Collapse();
    const int frames = header.FramesDrawn();
    ASSERT_GT(frames, 0);
    // The vector has not been cleared since the dialog was created, so equality also means that
    // nothing printed the dialog before the collapse.
    ASSERT_EQ(static_cast<int>(dlg.prints.size()), frames) << "one print of the dialog a frame";
    bool between = false;
    for (const CPrintedDialog::Print& p : dlg.prints) {
        EXPECT_EQ(p.flags, static_cast<LPARAM>(PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN));
        EXPECT_TRUE(p.patchDrawn) << "the patch at " << p.patch.top;
        EXPECT_LE(p.patch.top, start.top);
        EXPECT_GE(p.patch.top, start.top - height);
        // True once one frame shows the patch strictly between both ends. If it starts at 150 and
        // the height is 60, every frame must lie in 90 to 150, and at least one in 91 to 149.
        between = between || (p.patch.top < start.top && p.patch.top > start.top - height);
    }
    EXPECT_TRUE(between) << "the frames show the controls on their way";
    EXPECT_EQ(In(400).top, start.top - height);
    if (const char* keep = std::getenv("ZYV_COLLAPSIBLE_PNG")) {
        zyv::PumpUiEvents();
        EXPECT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, (std::string(keep) + "/collapse-after.png").c_str()));
    }
    // Without animation nothing is printed.
    dlg.prints.clear();
    header.Expand();
    const size_t expandPrints = dlg.prints.size();
    // The vector was just emptied, so this match shows that FramesDrawn counts the latest run and
    // does not add up over several.
    EXPECT_EQ(static_cast<int>(expandPrints), header.FramesDrawn());
    header.m_bAnimateCollapse = FALSE;
    header.Collapse();
    EXPECT_EQ(dlg.prints.size(), expandPrints);
    dlg.patch = nullptr;
    patch.DestroyWindow();
}

TEST_F(CollapsibleTest, HeaderPrintsItsTriangleCaptionAndLine) {
    dlg.ShowWindow(SW_SHOW);
    // The result is not needed, but the call is: without a known height the header does not
    // collapse.
    header.ComputeSectionHeight();
    CRect client, line;
    header.GetClientRect(&client);
    header.Separator().GetWindowRect(&line);
    header.ScreenToClient(&line);
    // Renders the header onto a white bitmap of its client size. An ASSERT failing inside leaves
    // the lambda, not the test. The bitmap is deselected before the caller reads its pixels.
    auto print = [&](CBitmap& bmp) {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, client.Width(), client.Height()));
        CBitmap* old = dc.SelectObject(&bmp);
        dc.FillSolidRect(&client, RGB(255, 255, 255));
        dc.SetTextColor(RGB(0, 0, 0));
        // PRF_CHILDREN is not passed, yet the line is expected in the picture, so the header's own
        // client printing has to include it.
        header.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), PRF_CLIENT);
        dc.SelectObject(old);
        dc.DeleteDC();
    };
    CBitmap expanded;
    print(expanded);
    EXPECT_EQ(expanded.GetPixel(4, 5), RGB(0, 0, 0)) << "the triangle points down";
    EXPECT_EQ(expanded.GetPixel(6, 4), RGB(0, 0, 0));
    // Counts every pixel that is not pure white, so smoothed glyph edges count too and the check
    // does not depend on exact letter shapes.
    int caption = 0;
    for (int y = 0; y < client.Height(); ++y)
        for (int x = 16; x < line.left; ++x)
            if (expanded.GetPixel(x, y) != RGB(255, 255, 255)) ++caption;
    EXPECT_GT(caption, 20) << "the caption between the triangle and the line";
    // The dark row of the etched line, with the light row directly beneath. For a line window 10
    // pixels high this is 4 rows below its top.
    const int y = line.top + (line.Height() - 1) / 2;
    EXPECT_EQ(expanded.GetPixel(line.left + line.Width() / 2, y), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(expanded.GetPixel(line.left + line.Width() / 2, y + 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    header.m_bAnimateCollapse = FALSE;
    header.Collapse();
    CBitmap collapsed;
    print(collapsed);
    EXPECT_EQ(collapsed.GetPixel(2, 7), RGB(0, 0, 0)) << "the triangle points right";
    // This pixel was black in the expanded picture, so it tells the two triangles apart.
    EXPECT_EQ(collapsed.GetPixel(6, 4), RGB(255, 255, 255));
}

TEST_F(CollapsibleTest, AnInvisibleDialogIsPlacedAtOnce) {
    const int height = header.ComputeSectionHeight();
    const RECT below = In(kBelow);
    const int before = ClientHeight();
    header.Collapse();
    EXPECT_EQ(header.FramesDrawn(), 0);
    EXPECT_EQ(In(kBelow).top, below.top - height);
    EXPECT_EQ(ClientHeight(), before - height) << "the dialog shrinks by the section";
    // Changed after the collapse, so the dialog has already shrunk: expanding moves the controls
    // back down while the dialog stays at its reduced height.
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
    // The window must be at least 3 pixels high for the last check: at 2 pixels (2 - 1) / 2 is 0,
    // and the dark row would be row 0, which is expected to have the face colour.
    const int y = (rc.Height() - 1) / 2;
    EXPECT_EQ(bmp.GetPixel(rc.Width() / 2, y), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(bmp.GetPixel(rc.Width() / 2, y + 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(bmp.GetPixel(1, y), GetSysColor(COLOR_BTNFACE)) << "2 pixels in from the ends";
    EXPECT_EQ(bmp.GetPixel(rc.Width() / 2, 0), GetSysColor(COLOR_BTNFACE));
}

}  // namespace

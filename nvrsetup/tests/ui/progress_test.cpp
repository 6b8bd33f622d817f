// The two drawn progress bars: their maths headless, and the percent bar and
// the gradient bar painted into a picture on a test window.
#include <quorlan/ProgressBars.h>

#include <zyvtest/TempRoot.h>

#include <mfc/commctrl.h>
#include <mfc/frame.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "UiFixture.h"

#include <memory>

namespace {

// The width is the part of the range already covered, times the bar's width, rounded down: 15 in
// 10 to 20 on 99 pixels is 5 * 99 / 10 = 49. An empty range such as 5 to 5 gives 0 and "0%" and
// must not lead to a division by zero.
TEST(ProgressMaths, PercentBarWidthAndText) {
    struct Case {
        int pos, lower, upper, width, bar;
        const char* text;
    } cases[] = {{37, 0, 100, 200, 74, "37%"}, {0, 0, 100, 200, 0, "0%"},  {100, 0, 100, 200, 200, "100%"},
                 {5, 5, 5, 200, 0, "0%"},      {15, 10, 20, 99, 49, "50%"}, {1, 0, 3, 100, 33, "33%"}};
    for (const Case& k : cases) {
        EXPECT_EQ(PercentBarWidth(k.pos, k.lower, k.upper, k.width), k.bar) << k.pos;
        EXPECT_STREQ(PercentBarText("", k.pos, k.lower, k.upper), k.text) << k.pos;
    }
    // A text of its own takes the place of the percentage.
    EXPECT_STREQ(PercentBarText("Used", 37, 0, 100), "Used");
}

// Works in two stages, as the bar does: a position becomes a span along the bar's length, and the
// span becomes a rectangle for one of four directions.
TEST(ProgressMaths, GradientSpansAndRectangles) {
    int a = -1, b = -1;
    EXPECT_FALSE(GradientFilledSpan(120, 0, 100, 0, false, 200, &a, &b)) << "outside the range: background only";
    EXPECT_FALSE(GradientFilledSpan(-1, 0, 100, 0, false, 200, &a, &b));
    // Without tail mode the span starts at 0 whatever the tail is: 50 of 100 on 200 pixels fills 0
    // to 100.
    ASSERT_TRUE(GradientFilledSpan(50, 0, 100, 0, false, 200, &a, &b));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 100);
    // In tail mode both ends are scaled alike: tail 40 becomes 40 * 200 / 100 = 80 and head 80
    // becomes 160.
    ASSERT_TRUE(GradientFilledSpan(80, 0, 100, 40, true, 200, &a, &b));
    EXPECT_EQ(a, 80) << "the tail's start";
    EXPECT_EQ(b, 160);
    // The bar's corner isn't at zero, so a forgotten offset shows. The span 30 to 80 is measured
    // from the left (10 + 30 = 40), reversed from the right (210 - 80 = 130), upright from the
    // bottom (40 - 80 = -40) and upright reversed from the top (20 + 30 = 50). The span isn't
    // clipped to the bar, hence the negative top.
    const RECT bar{10, 20, 210, 40};
    struct Case {
        bool vertical, reverse;
        RECT r;
    } cases[] = {{false, false, {40, 20, 90, 40}},
                 {false, true, {130, 20, 180, 40}},
                 {true, false, {10, -40, 210, 10}},
                 {true, true, {10, 50, 210, 100}}};
    for (const Case& k : cases)
        EXPECT_EQ(CRect(GradientSpanRect(bar, 30, 80, k.vertical, k.reverse)), CRect(k.r)) << k.vertical << k.reverse;
}

// The first pair of numbers is the extent the whole gradient is spread over, the second pair the
// part that is visible. Changing the first stretches the colours; changing the second only
// uncovers more or less of them.
TEST(ProgressMaths, GradientBandsFollowTheirExtent) {
    const COLORREF black = RGB(0, 0, 0), blue = RGB(0, 0, 100);
    // One colour twice: a single band.
    auto one = GradientBands({blue, blue}, 0, 200, 0, 200);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].from, 0);
    EXPECT_EQ(one[0].to, 200);
    // 100 steps of blue over 200 pixels, half filled: the gradient of the
    // whole bar uncovered up to the middle (ends near half blue) ...
    auto half = GradientBands({black, blue}, 0, 200, 0, 100);
    ASSERT_FALSE(half.empty());
    EXPECT_EQ(half.front().from, 0);
    EXPECT_EQ(half.back().to, 100);
    EXPECT_EQ(half.front().colour, black);
    // A step of blue takes 200 / 100 = 2 pixels, so the visible 100 pixels hold the steps 0 to 49
    // and the last band carries 49.
    EXPECT_EQ(half.back().colour, RGB(0, 0, 49));
    // ... while the stretched gradient reaches full blue within the half.
    auto stretched = GradientBands({black, blue}, 0, 100, 0, 100);
    // Now a step takes one pixel and the last one is 99; the end colour 100 itself isn't reached.
    EXPECT_EQ(stretched.back().colour, RGB(0, 0, 99));
    EXPECT_EQ(stretched.back().to, 100);
    // Three colours: two segments; a visible span in the second one only.
    auto second = GradientBands({black, blue, RGB(100, 0, 100)}, 0, 200, 150, 160);
    ASSERT_FALSE(second.empty());
    EXPECT_GE(second.front().from, 150);
    EXPECT_EQ(second.back().to, 160);
    // The second segment covers the pixels 100 to 200 and red climbs by one per pixel, so at 150
    // it is 50. The lowest byte of a COLORREF is red.
    EXPECT_EQ(second.front().colour & 0xFF, 50u) << "red rising in the second segment";
    EXPECT_TRUE(GradientBands({blue}, 0, 200, 0, 200).empty()) << "fewer than two colours";
    EXPECT_EQ(GradientBands({black, blue}, 0, 200, 0, 200, true).size(), 1u) << "a device of few colours";
}

// The head runs ahead until the tail follows at a distance of 40. At the end of the range the head
// stays at 100 while the tail catches up, and the step after they meet starts again from the other
// side.
TEST(ProgressMaths, TailAdvancesWhileTheHeadWaitsThenTurns) {
    GradientTail t;  // 0..100, tail length 40
    struct Step {
        int pos, tail;
        bool reverse;
    };
    // Stepping by 10 from 0.
    std::vector<Step> seen;
    for (int i = 0; i < 16; ++i) {
        // With true the number is a step added to the position; with false, as further down, it is
        // the position itself.
        t.SetTailPos(10, true);
        seen.push_back({t.pos, t.tail, t.reverse});
    }
    // At head 50 the tail is 50 - 40 = 10. The tenth step brings the head to 100 with the tail at
    // 60, and four more bring the tail to 100. The fifteenth flips the direction and already
    // moves, so it gives 10 and not 0.
    const Step expected[] = {{10, 0, false},  {20, 0, false},  {30, 0, false},  {40, 0, false},
                             {50, 10, false}, {60, 20, false}, {70, 30, false}, {80, 40, false},
                             {90, 50, false}, {100, 60, false}, {100, 70, false}, {100, 80, false},
                             {100, 90, false}, {100, 100, false}, {10, 0, true}, {20, 0, true}};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].pos, expected[i].pos) << "step " << i;
        EXPECT_EQ(seen[i].tail, expected[i].tail) << "step " << i;
        EXPECT_EQ(seen[i].reverse, expected[i].reverse) << "step " << i;
    }
    // An absolute position.
    GradientTail a;
    a.SetTailPos(70, false);
    EXPECT_EQ(a.pos, 70);
    // An absolute position places the tail as well: 70 - 40 = 30.
    EXPECT_EQ(a.tail, 30);
}

// The angle is in tenths of a degree, counterclockwise. The origin lies half the text height, 12 /
// 2 = 6, from the centre, on the side where the letters have their feet: below at 0, right at 900,
// above at 1800, left at 2700. Angles outside one turn are brought back into it, so -900 acts as
// 2700 and 4500 as 900.
TEST(ProgressMaths, BarTextTurnsWithItsFont) {
    // A 40 x 12 text centred on (50, 20), drawn bottom-centre aligned.
    struct Case {
        LONG escapement;
        CSize size;
        CPoint origin;
    } cases[] = {
        {0, {40, 12}, {50, 26}},    {900, {12, 40}, {56, 20}},  {1800, {40, 12}, {50, 14}},
        {2700, {12, 40}, {44, 20}}, {-900, {12, 40}, {44, 20}}, {4500, {12, 40}, {56, 20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GradientTextSize(CSize(40, 12), c.escapement), c.size) << c.escapement;
        EXPECT_EQ(GradientTextOrigin(CPoint(50, 20), 12, c.escapement), c.origin) << c.escapement;
    }
}

// Gives the control tests a frame to be the parent of their bars and a way to paint a bar without
// showing it.
class ProgressWindows : public QuorlanUiTest {
protected:
    void SetUp() override {
        QuorlanUiTest::SetUp();
        // A failed assertion in the base SetUp only leaves that function, so it has to be asked
        // for here before a window is made.
        if (HasFatalFailure()) return;
        frame_ = new CFrameWnd;
        ASSERT_TRUE(frame_->Create(nullptr, "bars", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 200)));
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that stopped early, when there may be no frame. The
        // window goes before the base fixture takes down what it set up.
        if (frame_ && frame_->GetSafeHwnd()) frame_->DestroyWindow();
        QuorlanUiTest::TearDown();
    }
    // The bar painted into a picture of its client size.
    template <class Bar>
    void Paint(Bar& bar, CBitmap& bmp, COLORREF ground = RGB(9, 9, 9)) {
        // The ground colour is laid down first, so pixels the bar leaves alone can be recognised
        // afterwards.
        CRect client;
        bar.GetClientRect(&client);
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, client.Width(), client.Height()));
        CBitmap* old = dc.SelectObject(&bmp);
        dc.FillSolidRect(&client, ground);
        bar.Paint(&dc, client);
        // The picture has to be out of the device context before that is deleted, because the
        // caller goes on to read its pixels.
        dc.SelectObject(old);
        dc.DeleteDC();
    }
    // Not deleted by the fixture: a CFrameWnd deletes itself once its window is destroyed.
    CFrameWnd* frame_ = nullptr;
};

TEST_F(ProgressWindows, PercentBarShowsTheFractionWithInvertedText) {
    CPercentBarCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 30), frame_, 100));
    bar.SetBarColor(RGB(84, 100, 118));
    bar.SetTextColors(RGB(200, 0, 0), RGB(255, 255, 0));
    // SetPos returns the position before the call, so the first call gives 0 and the repeated one
    // 37.
    EXPECT_EQ(bar.SetPos(37), 0);
    const int redraws = bar.RedrawCount();
    EXPECT_EQ(bar.SetPos(37), 37);
    EXPECT_EQ(bar.RedrawCount(), redraws) << "the same position twice redraws once";
    CBitmap bmp;
    Paint(bar, bmp);
    // With the bar ending at 74, x = 2 lies on it and x = 190 past it; both are well clear of the
    // centred text.
    EXPECT_EQ(bmp.GetPixel(2, 2), RGB(84, 100, 118));
    EXPECT_EQ(bmp.GetPixel(190, 2), GetSysColor(COLOR_WINDOW));
    // The text "37%", centred, lies on the background past the bar's end
    // (74 px): drawn in the colour over the background, none over the bar.
    auto reddish = [](COLORREF c) { return GetRValue(c) > 120 && GetGValue(c) < 90 && GetBValue(c) < 90; };
    // Ranges instead of exact colours, because smoothed glyph edges mix with what lies behind
    // them. The bar's own colour fits neither range.
    auto yellowish = [](COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) > 150 && GetBValue(c) < 90; };
    bool red = false, yellow = false;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 20; ++y) {
            // Red counts only from the bar's end at 74 onwards, while yellow is looked for
            // everywhere, as there should be none.
            red |= reddish(bmp.GetPixel(x, y)) && x >= 74;
            yellow |= yellowish(bmp.GetPixel(x, y));
        }
    EXPECT_TRUE(red);
    EXPECT_FALSE(yellow);
    // At 90 percent the text lies on the bar: yellow, not red.
    bar.SetPos(90);
    CBitmap most;
    Paint(bar, most);
    red = yellow = false;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 20; ++y) {
            red |= reddish(most.GetPixel(x, y));
            // The bar now ends at 90 * 200 / 100 = 180, so yellow must be found left of that and
            // red nowhere.
            yellow |= yellowish(most.GetPixel(x, y)) && x < 180;
        }
    EXPECT_TRUE(yellow);
    EXPECT_FALSE(red);
    // The stored text replaces the percentage; it is read back.
    bar.SetWindowText("Used");
    char text[16] = {};
    // WM_GETTEXT returns the length without the terminating zero, hence 4.
    EXPECT_EQ(bar.SendMessage(WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 4);
    EXPECT_STREQ(text, "Used");
    // An empty range paints nothing.
    bar.SetRange(5, 5);
    CBitmap none;
    Paint(bar, none);
    // Not even the background is drawn, so both points keep the ground colour from Paint.
    EXPECT_EQ(none.GetPixel(2, 2), RGB(9, 9, 9));
    EXPECT_EQ(none.GetPixel(190, 15), RGB(9, 9, 9));
}

TEST_F(ProgressWindows, GradientBarFillsItsPartAndTurnsInTailMode) {
    CGradientProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 30), frame_, 101));
    bar.SetRange32(0, 100);
    // The message returns the colour set before; CLR_DEFAULT says that there was none.
    EXPECT_EQ(static_cast<COLORREF>(bar.SendMessage(PBM_SETBARCOLOR, 0, RGB(0, 160, 0))), CLR_DEFAULT);
    ASSERT_EQ(bar.Colours().size(), 2u);
    EXPECT_EQ(bar.Colours()[1], RGB(0, 160, 0)) << "wParam 0: a single colour";
    bar.SendMessage(CCM_SETBKCOLOR, 0, RGB(240, 240, 240));
    bar.SetPos(50);
    CBitmap bmp;
    Paint(bar, bmp);
    // Position 50 fills the pixels 0 to 100, so x = 5 shows the bar and x = 150 the background.
    EXPECT_EQ(bmp.GetPixel(5, 10), RGB(0, 160, 0));
    EXPECT_EQ(bmp.GetPixel(150, 10), RGB(240, 240, 240));
    // A position outside the range: the background alone.
    bar.SetRange32(60, 100);
    CBitmap out;
    Paint(bar, out);
    EXPECT_EQ(out.GetPixel(5, 10), RGB(240, 240, 240));
    // Tail mode through the control's messages.
    bar.SetRange32(0, 100);
    bar.ModifyStyle(0, GPS_TAIL);
    bar.SetPos(0);
    bar.SetStep(10);
    // Ten steps take the head to 100 and four more take the tail from 60 to 100, so the direction
    // is still the first one here. The next step turns it, as in the table of the tail maths.
    for (int i = 0; i < 14; ++i) bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 100);
    EXPECT_EQ(bar.GetTailPos(), 100);
    EXPECT_FALSE(bar.GetStyle() & GPS_REVERSE);
    bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 10);
    EXPECT_EQ(bar.GetTailPos(), 0);
    EXPECT_TRUE(bar.GetStyle() & GPS_REVERSE) << "the tail turned round";
}

// Finds the box around the inked pixels and checks its shape and its centre, which holds for
// whatever glyphs the font supplies.
TEST_F(ProgressWindows, GradientBarTextIsCentredAndTurnsWithTheFont) {
    // Bar and background white, the text black: the ink is the text alone.
    struct Case {
        LONG escapement;
        bool vertical;
    } cases[] = {{0, false}, {900, true}, {2700, true}, {1800, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "escapement " << c.escapement);
        CGradientProgressCtrl bar;
        // The same 160 x 30 bar, stood on end where the text runs up or down, so the text has room
        // along the bar.
        const CRect place = c.vertical ? CRect(10, 10, 40, 170) : CRect(10, 10, 170, 40);
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | (c.vertical ? PBS_VERTICAL : 0) | GPS_PERCENTTEXT, place,
                               frame_, 102));
        LOGFONT lf{};
        lf.lfHeight = -16;
        lf.lfWeight = FW_BOLD;
        // The two angles are kept equal, as GDI's default graphics mode expects for turned text.
        lf.lfEscapement = lf.lfOrientation = c.escapement;
        std::strcpy(lf.lfFaceName, "Arial");
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        // WM_SETFONT doesn't hand over the font, so it has to last as long as the bar uses it.
        bar.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), FALSE);
        bar.SetRange32(0, 100);
        bar.SendMessage(PBM_SETBARCOLOR, 0, RGB(255, 255, 255));
        bar.SendMessage(CCM_SETBKCOLOR, 0, RGB(255, 255, 255));
        // One colour is for the text over the filled part, the other for the text over the
        // background. At 50 percent the centred text lies across both, so both have to be black.
        bar.SetTextColors(RGB(0, 0, 0), RGB(0, 0, 0));
        bar.SetPos(50);
        CBitmap bmp;
        Paint(bar, bmp);
        const int w = place.Width(), h = place.Height();
        // The box starts inside out, so the first inked pixel sets all four sides. Without ink
        // right stays -1, which the assertion below catches. Right and bottom lie one past the
        // last inked pixel.
        int left = w, top = h, right = -1, bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (bmp.GetPixel(x, y) != RGB(255, 255, 255)) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
        ASSERT_GE(right, 0) << "the text is drawn";
        // "50%" runs along the base line: across upright or upside down, up
        // or down when turned by 90 or 270 degrees.
        if (c.vertical) EXPECT_GT(bottom - top, (right - left) * 3 / 2);
        else EXPECT_GT(right - left, (bottom - top) * 3 / 2);
        // Centred on the bar within a few pixels (the glyphs' box is not the cell's).
        EXPECT_NEAR((left + right) / 2.0, w / 2.0, 4.0);
        // An upright bar has its centre at 15, 80 and a lying one at 80, 15.
        EXPECT_NEAR((top + bottom) / 2.0, h / 2.0, 4.0);
        // Pictures are written only when the variable names a folder, one for each angle, such as
        // gradient-900.png. This comes after the measurements because it changes the colours.
        if (const char* keep = std::getenv("ZYV_PROGRESS_PNG")) {
            // The bar as it shows on the screen, in its usual colours.
            bar.SendMessage(PBM_SETBARCOLOR, RGB(0, 0, 128), RGB(90, 160, 255));
            bar.SetTextColors(RGB(255, 255, 255), RGB(0, 0, 0));
            frame_->ShowWindow(SW_SHOW);
            bar.Invalidate();
            // The paint messages have to be handled before the window is grabbed.
            zyv::PumpUiEvents();
            const std::string png = std::string(keep) + "/gradient-" + std::to_string(c.escapement) + ".png";
            EXPECT_TRUE(zyv::GrabWindowToPng(bar.m_hWnd, png.c_str()));
        }
        // The font was declared after the bar and would be gone before it, so the window is
        // destroyed while the font still exists.
        bar.DestroyWindow();
    }
}

}  // namespace

// Device contexts: mapping modes, shapes, block transfers with raster
// operations and masks, sections, device-independent bits, printer contexts.
#include <zyvtest/TempRoot.h>
#include <zyvtest/ScratchFolder.h>
#include <memory>
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <mfc/gdi.h>
#include <win/roots.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The folder is made on the first call and its name kept for the rest of the process, so tests
// that use it share one folder and must pick different file names.
std::string TempDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-mfcgdi");
    return dir;
}

// SetUp runs anew for each test, so no test sees another's root. A failed ASSERT there ends SetUp
// and keeps gtest from running the test body.
class GdiTest : public ::testing::Test {
protected:
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    void SetUp() override {
        // The root is set before AfxWinInit, so the library already starts up inside it.
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
    }
};

// A memory context with a w x h bitmap filled with one colour.
struct MemDc {
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
    // Checks here are EXPECT because an ASSERT returns from the function, which gtest does not
    // allow in a constructor. The order matters: the fill paints into the selected bitmap, so it
    // comes after SelectObject. The tests read exact colours back through bmp, so they count on
    // this bitmap being a colour one, although the context has no bitmap of its own yet.
    MemDc(int w, int h, COLORREF fill) {
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        EXPECT_TRUE(bmp.CreateCompatibleBitmap(&dc, w, h));
        old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, w, h, fill);
    }
    // The body runs before the members are destroyed, and bmp goes before dc because it is
    // declared later. Without this call the bitmap would still be selected when its own destructor
    // deletes it.
    ~MemDc() { dc.DeleteDC(); }  // lets the bitmap go
};

// Each input is a whole number of pixels at 96 dpi. In MM_LOMETRIC 254 units are 25.4 mm, one
// inch, so 96 pixels; -508 is two inches below the origin and comes out as +192.
TEST_F(GdiTest, MappingModesScaleAndFlipLogicalUnits) {
    struct Case {
        int mode;
        POINT in;
        POINT device;  // at 96 pixels per inch
    } cases[] = {
        {MM_TEXT, {10, 20}, {10, 20}},          {MM_LOMETRIC, {254, -508}, {96, 192}},  // 0.1 mm units, y grows upwards
        {MM_HIMETRIC, {2540, -2540}, {96, 96}}, {MM_LOENGLISH, {100, -50}, {96, 48}},   // 0.01 inch
        {MM_HIENGLISH, {1000, -250}, {96, 24}}, {MM_TWIPS, {1440, -720}, {96, 48}},
    };
    for (const Case& c : cases) {
        MemDc m(8, 8, RGB(0, 0, 0));
        m.dc.SetMapMode(c.mode);
        EXPECT_EQ(m.dc.GetMapMode(), c.mode);
        POINT p = c.in;
        m.dc.LPtoDP(&p);
        EXPECT_EQ(p.x, c.device.x) << "mode " << c.mode;
        EXPECT_EQ(p.y, c.device.y) << "mode " << c.mode;
        // The way back starts from the rounded pixel. One pixel is about 26 units in MM_HIMETRIC,
        // so the tolerance of 2 holds only because the inputs fall on whole pixels; an arbitrary
        // input would need a wider one.
        m.dc.DPtoLP(&p);
        EXPECT_NEAR(p.x, c.in.x, 2) << "mode " << c.mode;
        EXPECT_NEAR(p.y, c.in.y, 2) << "mode " << c.mode;
    }
}

// Device = (logical - window origin) * viewport extent / window extent + viewport origin. For 500
// that gives 500 * 200 / 1000 + 10 = 110 across and 500 * 100 / 1000 + 5 = 55 down.
TEST_F(GdiTest, AnisotropicExtentsAndOriginsMapAPageOfThousandUnits) {
    MemDc m(200, 100, RGB(255, 255, 255));
    m.dc.SetMapMode(MM_ANISOTROPIC);
    m.dc.SetWindowOrg(0, 0);
    m.dc.SetWindowExt(1000, 1000);
    m.dc.SetViewportOrg(10, 5);
    m.dc.SetViewportExt(200, 100);
    POINT p[2] = {{500, 500}, {1000, 1000}};
    m.dc.LPtoDP(p, 2);
    EXPECT_EQ(p[0].x, 110);
    EXPECT_EQ(p[0].y, 55);
    EXPECT_EQ(p[1].x, 210);
    EXPECT_EQ(p[1].y, 105);
    // A fill in logical units lands on the mapped pixels.
    m.dc.FillSolidRect(0, 0, 500, 500, RGB(255, 0, 0));
    // The filled rectangle maps to pixels 10 to 109 across and 5 to 54 down, its right and bottom
    // edges being exclusive. The four probes are the first and last filled pixels and points just
    // outside two opposite corners.
    EXPECT_EQ(m.bmp.GetPixel(10, 5), RGB(255, 0, 0));
    EXPECT_EQ(m.bmp.GetPixel(109, 54), RGB(255, 0, 0));
    EXPECT_EQ(m.bmp.GetPixel(111, 56), RGB(255, 255, 255));
    EXPECT_EQ(m.bmp.GetPixel(9, 4), RGB(255, 255, 255));
    // Isotropic keeps both axes at the smaller scale.
    m.dc.SetMapMode(MM_ISOTROPIC);
    // In isotropic mode the window extent has to be set before the viewport extent, because the
    // viewport is fitted to the window's proportions at that moment.
    m.dc.SetWindowExt(1000, 1000);
    m.dc.SetViewportExt(200, 100);
    // The scales would be 0.2 across and 0.1 down; the smaller one serves both, so 1000 units
    // become 100 pixels. The viewport origin (10, 5) is still in force after the mode change,
    // which gives (110, 105).
    POINT q{1000, 1000};
    m.dc.LPtoDP(&q);
    EXPECT_EQ(q.x, 110);
    EXPECT_EQ(q.y, 105);
}

TEST_F(GdiTest, FontHeightFollowsTheMappingMode) {
    MemDc m(400, 200, RGB(255, 255, 255));
    CFont font;
    LOGFONT lf{};
    // A negative height asks for the height of the characters without internal leading. tmHeight
    // includes that leading, hence the range of 40 to 50 rather than exactly 40.
    lf.lfHeight = -40;
    std::strcpy(lf.lfFaceName, "Arial");
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    m.dc.SelectObject(&font);
    TEXTMETRIC tm{};
    ASSERT_TRUE(m.dc.GetTextMetrics(&tm));
    EXPECT_GE(tm.tmHeight, 40);
    EXPECT_LE(tm.tmHeight, 50);
    CSize text = m.dc.GetTextExtent("Hello", 5);
    // In MM_LOMETRIC a 40-unit (4 mm) font is 15 pixels high at 96 dpi; the
    // extent comes back in the same logical units.
    m.dc.SetMapMode(MM_LOMETRIC);
    // The font is not selected again after the mode change: the context has to work out its size
    // anew from the logical height.
    TEXTMETRIC tm2{};
    ASSERT_TRUE(m.dc.GetTextMetrics(&tm2));
    // One pixel is about 2.6 units here, so a slack of 6 allows a little over two pixels of
    // rounding. The width gets a fifth plus 2, as rounding adds up over the letters.
    EXPECT_NEAR(tm2.tmHeight, tm.tmHeight, 6);
    CSize text2 = m.dc.GetTextExtent("Hello", 5);
    EXPECT_NEAR(text2.cx, text.cx, text.cx / 5 + 2);
    // Bold text is wider than normal text of the same face and height.
    lf.lfWeight = FW_BOLD;
    CFont bold;
    ASSERT_TRUE(bold.CreateFontIndirect(&lf));
    // Back to MM_TEXT first, since the width in text was measured in that mode and the bold width
    // is compared with it.
    m.dc.SetMapMode(MM_TEXT);
    m.dc.SelectObject(&bold);
    EXPECT_GT(m.dc.GetTextExtent("Hello world", 11).cx, m.dc.GetTextExtent("Hello", 5).cx * 2 - 1);
    CSize boldText = m.dc.GetTextExtent("Hello", 5);
    EXPECT_GT(boldText.cx, text.cx);
    // Both fonts are declared after m and so are destroyed before it. Selecting a stock font makes
    // sure that neither is still in use by the context then.
    m.dc.SelectStockObject(SYSTEM_FONT);
}

// In this mode y grows upwards, so text laid out without regard to the flip would rise above the
// reference point or stand on its head. The test looks for ink on the wrong side.
TEST_F(GdiTest, TextOutInLoMetricDrawsUprightBelowTheOrigin) {
    MemDc m(300, 200, RGB(255, 255, 255));
    CFont font;
    LOGFONT lf{};
    lf.lfHeight = -100;  // 10 mm
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "Arial");
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    m.dc.SetMapMode(MM_LOMETRIC);
    CFont* old = m.dc.SelectObject(&font);
    m.dc.SetBkMode(TRANSPARENT);
    m.dc.SetTextColor(RGB(0, 0, 0));
    // Logical (100, -100) is pixel (38, 38); the text hangs below it.
    m.dc.TextOut(100, -100, "WWW", 3);
    m.dc.SelectObject(old);
    // Any pixel that is not pure white counts, smoothed edges included. Rows up to 36 are above;
    // row 37 is left as one row of slack for rounding 37.8 to 38.
    int dark = 0, above = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if (m.bmp.GetPixel(x, y) != RGB(255, 255, 255)) (y < 37 ? above : dark)++;
    // This also guards the next check, which a blank bitmap would pass.
    EXPECT_GT(dark, 100);
    EXPECT_EQ(above, 0);
}

// The bounding box of the pixels that differ from the fill colour.
RECT InkBox(const CBitmap& bmp, int w, int h, COLORREF fill) {
    // The box starts inside out, so the first ink pixel sets all four sides. Right and bottom are
    // exclusive. With no ink the box stays {w, h, -1, -1} and its width and height are negative,
    // which callers have to allow for.
    RECT box{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (bmp.GetPixel(x, y) != fill) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

TEST_F(GdiTest, EscapementTurnsTextOutAboutItsReferencePoint) {
    // "WWWW" is much longer than high, so the ink's long side shows the base
    // line's direction and its place against (100, 100) shows the turn:
    // counter-clockwise on the screen, the alignment taken along the base line.
    struct Case {
        // In tenths of a degree: 900 is a quarter turn, and 3600 + 900 must give the same result
        // as 900.
        LONG escapement;
        UINT align;
        bool opaque;
        // Right and bottom are exclusive, as in InkBox, so a limit of 101 still admits ink in
        // column or row 100, where the reference point lies.
        RECT within;  // where all ink lies
        bool along;   // true: the base line runs across (x), false: up or down (y)
    } cases[] = {
        {0, TA_LEFT | TA_BASELINE, false, {100, 60, 200, 101}, true},
        {900, TA_LEFT | TA_BASELINE, false, {60, 0, 101, 101}, false},      // runs upward, tops to the left
        {1800, TA_LEFT | TA_BASELINE, false, {0, 99, 101, 140}, true},      // runs leftward, upside down
        {2700, TA_LEFT | TA_BASELINE, false, {99, 99, 140, 200}, false},    // runs downward, tops to the right
        {-900, TA_LEFT | TA_BASELINE, false, {99, 99, 140, 200}, false},    // the same as 270 degrees
        {3600 + 900, TA_LEFT | TA_BASELINE, false, {60, 0, 101, 101}, false},
        {900, TA_CENTER | TA_BOTTOM, false, {60, 30, 101, 170}, false},     // centred on y, wholly left of x
        {900, TA_LEFT | TA_TOP, true, {99, 0, 140, 101}, false},            // the opaque box turns too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "escapement " << c.escapement << " align " << c.align);
        MemDc m(200, 200, RGB(255, 255, 255));
        LOGFONT lf{};
        lf.lfHeight = -20;
        // Escapement turns the line and orientation turns the letters. In the default graphics
        // mode Windows expects both to be equal, so they are set together.
        lf.lfEscapement = lf.lfOrientation = c.escapement;
        std::strcpy(lf.lfFaceName, "Arial");
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        CFont* old = m.dc.SelectObject(&font);
        m.dc.SetTextAlign(c.align);
        m.dc.SetBkMode(c.opaque ? OPAQUE : TRANSPARENT);
        m.dc.SetBkColor(RGB(0, 0, 200));
        m.dc.SetTextColor(RGB(0, 0, 0));
        const CSize upright = m.dc.GetTextExtent("WWWW", 4);  // measured upright whatever the turn
        ASSERT_TRUE(m.dc.TextOut(100, 100, "WWWW", 4));
        // The font is declared after m and destroyed first, so it has to be out of the context
        // before the loop body ends.
        m.dc.SelectObject(old);
        const RECT ink = InkBox(m.bmp, 200, 200, RGB(255, 255, 255));
        EXPECT_GE(ink.left, c.within.left);
        EXPECT_GE(ink.top, c.within.top);
        EXPECT_LE(ink.right, c.within.right);
        EXPECT_LE(ink.bottom, c.within.bottom);
        const LONG across = ink.right - ink.left, down = ink.bottom - ink.top;
        // Twice as long as wide tells a quarter turn from none, but a blank bitmap would pass: its
        // sides are both -201, and -201 is greater than -402. The next check catches that case, as
        // -201 is less than any text width minus 4.
        EXPECT_GT(c.along ? across : down, (c.along ? down : across) * 2);
        // The ink must be as long as the upright measure, so the text was turned and not squeezed.
        // The 4 pixels allow for the blank margins at the outer letters.
        EXPECT_GE(c.along ? across : down, upright.cx - 4);
        // Halfway along the line is the joint between the second and third W, where the box's
        // colour shows and not a letter. Ten pixels right of x = 100 is inside the box, since with
        // TA_TOP the quarter turn puts the text to the right of the reference point.
        if (c.opaque) EXPECT_EQ(m.bmp.GetPixel(110, 100 - upright.cx / 2), RGB(0, 0, 200));
    }
}

TEST_F(GdiTest, EscapementTurnsClippedTextAndOneLineOfDrawText) {
    LOGFONT lf{};
    lf.lfHeight = -20;
    lf.lfEscapement = lf.lfOrientation = 900;
    std::strcpy(lf.lfFaceName, "Arial");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    const COLORREF white = RGB(255, 255, 255);
    {
        // ETO_CLIPPED keeps the turned text inside the upright rectangle.
        MemDc m(200, 200, white);
        CFont* old = m.dc.SelectObject(&font);
        m.dc.SetBkMode(TRANSPARENT);
        // The text runs upward from y = 100 and is much longer than 20 pixels, so without clipping
        // its ink would pass row 80.
        RECT clip{0, 80, 200, 100};
        ASSERT_TRUE(m.dc.ExtTextOut(100, 100, ETO_CLIPPED, &clip, "WWWW", 4, nullptr));
        m.dc.SelectObject(old);
        const RECT ink = InkBox(m.bmp, 200, 200, white);
        EXPECT_GE(ink.top, 80);
        EXPECT_LE(ink.bottom, 100);
        // Shows that something was drawn at all; a blank bitmap would satisfy the two limits
        // above.
        EXPECT_GT(ink.right - ink.left, 5);
    }
    {
        // One line turns about where it starts: the rectangle's top-left.
        MemDc m(200, 200, white);
        CFont* old = m.dc.SelectObject(&font);
        m.dc.SetBkMode(TRANSPARENT);
        RECT rc{100, 100, 200, 200};
        // DT_NOCLIP is needed because the turned line runs upward from y = 100, out of the
        // rectangle that starts there. Clipping would remove nearly all of it.
        ASSERT_GT(m.dc.DrawText("WWWW", 4, &rc, DT_SINGLELINE | DT_NOCLIP), 0);
        m.dc.SelectObject(old);
        const RECT ink = InkBox(m.bmp, 200, 200, white);
        EXPECT_LE(ink.bottom, 101);
        EXPECT_LE(ink.right, 130);
        EXPECT_GT(ink.bottom - ink.top, (ink.right - ink.left) * 2);
    }
    {
        // Lines broken over rows stay upright.
        MemDc m(200, 200, white);
        CFont* old = m.dc.SelectObject(&font);
        m.dc.SetBkMode(TRANSPARENT);
        RECT rc{10, 10, 190, 190};
        // The same turned font is used, but DT_WORDBREAK takes the place of DT_SINGLELINE, so the
        // ink must start at or below the rectangle's top and be wide, not high.
        ASSERT_GT(m.dc.DrawText("WWWW WWWW", -1, &rc, DT_WORDBREAK), 0);
        m.dc.SelectObject(old);
        const RECT ink = InkBox(m.bmp, 200, 200, white);
        EXPECT_GE(ink.top, 10);
        EXPECT_GT(ink.right - ink.left, (ink.bottom - ink.top) * 2);
    }
}

TEST_F(GdiTest, ShapesFillInsideAndOutlineWithThePen) {
    MemDc m(100, 100, RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
    CBrush brush(RGB(0, 255, 0));
    m.dc.SelectObject(&pen);
    m.dc.SelectObject(&brush);
    m.dc.Ellipse(10, 10, 90, 90);
    EXPECT_EQ(m.bmp.GetPixel(50, 50), RGB(0, 255, 0));      // centre: brush
    // The ellipse has radius 40 about (50, 50), while (12, 12) is about 54 away, so neither pen
    // nor brush reaches it.
    EXPECT_EQ(m.bmp.GetPixel(12, 12), RGB(255, 255, 255));  // corner of the box: outside
    EXPECT_EQ(m.bmp.GetPixel(50, 10), RGB(0, 0, 255));      // top of the outline
    // The hollow brush leaves the inside.
    m.dc.SelectStockObject(NULL_BRUSH);
    // FillSolidRect brings its own colour, so it wipes the bitmap even though the hollow brush is
    // selected.
    m.dc.FillSolidRect(0, 0, 100, 100, RGB(255, 255, 255));
    m.dc.Rectangle(20, 20, 80, 80);
    EXPECT_EQ(m.bmp.GetPixel(50, 50), RGB(255, 255, 255));
    // The right edge is exclusive: Rectangle(20, 20, 80, 80) draws its last column at 79 and
    // leaves column 80 alone.
    EXPECT_EQ(m.bmp.GetPixel(20, 50), RGB(0, 0, 255));
    EXPECT_EQ(m.bmp.GetPixel(79, 50), RGB(0, 0, 255));
    EXPECT_EQ(m.bmp.GetPixel(80, 50), RGB(255, 255, 255));
    // An arc from the right radial to the left radial runs counter-clockwise
    // over the top half only.
    m.dc.FillSolidRect(0, 0, 100, 100, RGB(255, 255, 255));
    // The first four numbers are the bounding box, then come the start point (90, 50) and the end
    // point (10, 50). Swapping the two points would draw the bottom half instead.
    m.dc.Arc(10, 10, 90, 90, 90, 50, 10, 50);
    auto row = [&](int y) {
        int n = 0;
        for (int x = 0; x < 100; ++x) n += m.bmp.GetPixel(x, y) == RGB(0, 0, 255);
        return n;
    };
    // Two rows are added up at each end, so the check does not depend on which row the thin
    // outline is rounded to.
    EXPECT_GT(row(10) + row(11), 0);
    EXPECT_EQ(row(88) + row(89), 0);
    POINT tri[3] = {{10, 90}, {50, 10}, {90, 90}};
    m.dc.SelectObject(&brush);
    m.dc.Polygon(tri, 3);
    EXPECT_EQ(m.bmp.GetPixel(50, 70), RGB(0, 255, 0));
    // This point lies outside the triangle and also outside the arc's circle, about 46 from its
    // centre against a radius of 40, so the arc still on the bitmap does not disturb the check.
    EXPECT_EQ(m.bmp.GetPixel(15, 20), RGB(255, 255, 255));
    // The pen and the brush are destroyed before m, so stock objects take their places in the
    // context first.
    m.dc.SelectStockObject(BLACK_PEN);
    m.dc.SelectStockObject(WHITE_BRUSH);
}

TEST_F(GdiTest, BitBltRasterOperationsCombineSourceAndDestination) {
    // The bytes mix set and clear bits so that the operations give different results. For
    // SRCERASE, src & ~dst is F0 & C3 = C0, 0F & 3C = 0C and 55 & 55 = 55. In the table, 0xFFFFFF
    // cuts off the top byte that ~ would set, as a COLORREF keeps it zero.
    const COLORREF src = RGB(0xF0, 0x0F, 0x55), dst = RGB(0x3C, 0xC3, 0xAA);
    struct Case {
        DWORD rop;
        COLORREF expected;
    } cases[] = {
        {SRCCOPY, src},
        {SRCAND, src & dst},
        {SRCPAINT, src | dst},
        {SRCINVERT, src ^ dst},
        {NOTSRCCOPY, ~src & 0xFFFFFF},
        {SRCERASE, src & ~dst & 0xFFFFFF},
        {NOTSRCERASE, ~(src | dst) & 0xFFFFFF},
        {DSTINVERT, ~dst & 0xFFFFFF},
        {BLACKNESS, RGB(0, 0, 0)},
        {WHITENESS, RGB(255, 255, 255)},
    };
    MemDc s(16, 16, src);
    for (const Case& c : cases) {
        // The destination is made anew for each case because the operation overwrites it; the
        // source is only read and can be shared.
        MemDc d(16, 16, dst);
        ASSERT_TRUE(d.dc.BitBlt(4, 4, 8, 8, &s.dc, 0, 0, c.rop)) << std::hex << c.rop;
        EXPECT_EQ(d.bmp.GetPixel(6, 6), c.expected) << std::hex << c.rop;
        EXPECT_EQ(d.bmp.GetPixel(2, 2), dst) << std::hex << c.rop;  // outside the block
    }
    MemDc d(16, 16, dst);
    EXPECT_FALSE(d.dc.BitBlt(0, 0, 4, 4, &s.dc, 0, 0, 0x00AA0029u));  // an operation not taken
}

// Going from colour to one bit, pixels equal to the source context's background colour become
// white and the others black. Going back, white takes the destination context's background colour
// and black its text colour. The steps below depend on setting these colours before each copy.
TEST_F(GdiTest, MaskMadeFromTheBackgroundColourDrawsTransparently) {
    const COLORREF key = RGB(255, 0, 255), fg = RGB(10, 200, 30), under = RGB(40, 40, 160);
    MemDc image(20, 20, key);
    image.dc.FillSolidRect(5, 5, 10, 10, fg);
    // The mask: white where the image has the key colour.
    CDC maskDc;
    ASSERT_TRUE(maskDc.CreateCompatibleDC(nullptr));
    CBitmap mask;
    // One plane and one bit per pixel make a monochrome bitmap; that is what turns the copy below
    // into a colour comparison.
    ASSERT_TRUE(mask.CreateBitmap(20, 20, 1, 1, nullptr));
    BITMAP bm{};
    ASSERT_TRUE(mask.GetBitmap(&bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    CBitmap* oldMask = maskDc.SelectObject(&mask);
    image.dc.SetBkColor(key);
    ASSERT_TRUE(maskDc.BitBlt(0, 0, 20, 20, &image.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(mask.GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(mask.GetPixel(10, 10), RGB(0, 0, 0));
    // Black out the key in the image, then AND the mask and OR the image.
    image.dc.SetBkColor(RGB(0, 0, 0));
    image.dc.SetTextColor(RGB(255, 255, 255));
    // Here the mask's white (the key area) arrives as black and its black as white, so the AND
    // clears the key area to 0 and leaves the fg square as it is.
    image.dc.BitBlt(0, 0, 20, 20, &maskDc, 0, 0, SRCAND);
    MemDc screen(20, 20, under);
    screen.dc.SetBkColor(RGB(255, 255, 255));
    screen.dc.SetTextColor(RGB(0, 0, 0));
    // With the colours the other way round, the AND keeps the screen outside the square and
    // blackens it inside. The OR then adds 0 outside, giving under, and fg onto black inside,
    // giving fg. Either AND left out would mix the colours.
    screen.dc.BitBlt(0, 0, 20, 20, &maskDc, 0, 0, SRCAND);
    screen.dc.BitBlt(0, 0, 20, 20, &image.dc, 0, 0, SRCPAINT);
    EXPECT_EQ(screen.bmp.GetPixel(1, 1), under);
    EXPECT_EQ(screen.bmp.GetPixel(10, 10), fg);
    maskDc.SelectObject(oldMask);
    // mask is destroyed before maskDc, so the context has to let go of it here.
    maskDc.DeleteDC();
    // TransparentBlt gives the same picture in one call.
    MemDc screen2(20, 20, under);
    MemDc image2(20, 20, key);
    image2.dc.FillSolidRect(5, 5, 10, 10, fg);
    ASSERT_TRUE(screen2.dc.TransparentBlt(0, 0, 20, 20, &image2.dc, 0, 0, 20, 20, key));
    EXPECT_EQ(screen2.bmp.GetPixel(1, 1), under);
    EXPECT_EQ(screen2.bmp.GetPixel(10, 10), fg);
}

TEST_F(GdiTest, SectionsShareTheirBitsTopDownAndBottomUp) {
    // A negative height means top-down rows, a positive one bottom-up rows.
    for (int sign : {-1, 1}) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = 4;
        bi.bmiHeader.biHeight = sign * 4;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP h = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(h, nullptr);
        ASSERT_NE(bits, nullptr);
        auto* px = static_cast<uint32_t*>(bits);
        px[0] = 0x00FF0000;  // first row in memory, first pixel: red (BGRX)
        CBitmap section;
        // The CBitmap takes over the handle and deletes it, so h must not be deleted separately.
        section.Attach(ToGdiObj(h));
        CDC sdc;
        ASSERT_TRUE(sdc.CreateCompatibleDC(nullptr));
        CBitmap* old = sdc.SelectObject(&section);
        MemDc d(4, 4, RGB(0, 0, 0));
        ASSERT_TRUE(d.dc.BitBlt(0, 0, 4, 4, &sdc, 0, 0, SRCCOPY));
        // Top-down: memory row 0 is the top; bottom-up: it is the bottom.
        int y = sign < 0 ? 0 : 3;
        // Only one pixel was set in memory. The opposite corner of the column must be black, which
        // shows both the row order and that the section started out zeroed.
        EXPECT_EQ(d.bmp.GetPixel(0, y), RGB(255, 0, 0)) << sign;
        EXPECT_EQ(d.bmp.GetPixel(0, 3 - y), RGB(0, 0, 0)) << sign;
        // Drawing into the section writes its bits in the same order.
        sdc.FillSolidRect(3, 0, 1, 1, RGB(0, 0, 255));
        EXPECT_EQ(sdc.GetPixel(3, 0), RGB(0, 0, 255));
        int row = sign < 0 ? 0 : 3;
        // Pixel (3, 0) is in the top row: index 3 top-down, 3 * 4 + 3 = 15 bottom-up. Blue is
        // 0x0000FF here but 0xFF0000 as a COLORREF, since the two keep red and blue in opposite
        // places.
        EXPECT_EQ(px[row * 4 + 3] & 0xFFFFFF, 0x0000FFu) << sign;
        sdc.SelectObject(old);
    }
    BITMAPINFO bad{};
    bad.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bad.bmiHeader.biWidth = 4;
    bad.bmiHeader.biHeight = 4;
    bad.bmiHeader.biPlanes = 1;
    bad.bmiHeader.biBitCount = 32;
    bad.bmiHeader.biCompression = BI_RLE8;
    // Starts out non-null so that the last check can tell that the failing call itself cleared the
    // pointer.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
}

TEST_F(GdiTest, StretchDIBitsReadsPalettedAndTrueColourBits) {
    // 2x2, 8 bits, bottom-up: bottom row indexes 0 1, top row 2 3.
    struct {
        // BITMAPINFO declares room for a single colour, so this layout puts four entries right
        // behind the header and is cast in the call.
        BITMAPINFOHEADER h;
        RGBQUAD colours[4];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = 2;
    info.h.biHeight = 2;
    info.h.biPlanes = 1;
    info.h.biBitCount = 8;
    info.h.biClrUsed = 4;
    // An RGBQUAD is stored blue, green, red, so the third byte is red.
    info.colours[0] = {0, 0, 255, 0};  // red
    info.colours[1] = {0, 255, 0, 0};  // green
    info.colours[2] = {255, 0, 0, 0};  // blue
    info.colours[3] = {255, 255, 255, 0};
    // Rows are padded to 4 bytes: two index bytes, then two of padding.
    const uint8_t bits8[8] = {0, 1, 0, 0, 2, 3, 0, 0};
    MemDc d(20, 20, RGB(0, 0, 0));
    // The result is the number of source rows read, 2, and not the 20 rows painted. Each source
    // pixel covers a 10 x 10 block, and the probes stay well inside the blocks.
    EXPECT_EQ(d.dc.StretchDIBits(0, 0, 20, 20, 0, 0, 2, 2, bits8, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                 SRCCOPY),
              2);
    EXPECT_EQ(d.bmp.GetPixel(2, 17), RGB(255, 0, 0));
    EXPECT_EQ(d.bmp.GetPixel(17, 17), RGB(0, 255, 0));
    EXPECT_EQ(d.bmp.GetPixel(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(d.bmp.GetPixel(17, 2), RGB(255, 255, 255));
    // 24 bits, top-down, rows padded to 4 bytes.
    BITMAPINFO bi{};
    bi.bmiHeader = info.h;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biHeight = -2;
    bi.bmiHeader.biClrUsed = 0;
    // Two pixels take 6 bytes in blue, green, red order, then 2 bytes of padding make 8. The first
    // 8 bytes are red and green and, as the height is negative, form the top row.
    const uint8_t bits24[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    EXPECT_EQ(d.dc.StretchDIBits(0, 0, 20, 20, 0, 0, 2, 2, bits24, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(d.bmp.GetPixel(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(d.bmp.GetPixel(17, 2), RGB(0, 255, 0));
    EXPECT_EQ(d.bmp.GetPixel(2, 17), RGB(0, 0, 255));
    bi.bmiHeader.biCompression = BI_RLE8;
    EXPECT_EQ(d.dc.StretchDIBits(0, 0, 20, 20, 0, 0, 2, 2, bits24, &bi, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST_F(GdiTest, SaveAndRestoreBringBackMappingObjectsAndClip) {
    MemDc m(50, 50, RGB(255, 255, 255));
    int saved = m.dc.SaveDC();
    ASSERT_GT(saved, 0);
    m.dc.SetMapMode(MM_LOMETRIC);
    m.dc.SetTextColor(RGB(1, 2, 3));
    m.dc.IntersectClipRect(0, 0, 100, -100);  // pixels 0..37
    // The clip is held in device pixels, so it stays at 38 x 38 when the mode changes; the fill of
    // 50 x 50 units then covers the whole bitmap except where the clip stops it.
    m.dc.SetMapMode(MM_TEXT);
    m.dc.FillSolidRect(0, 0, 50, 50, RGB(255, 0, 0));
    EXPECT_EQ(m.bmp.GetPixel(30, 30), RGB(255, 0, 0));
    EXPECT_EQ(m.bmp.GetPixel(45, 45), RGB(255, 255, 255));
    // -1 means the most recently saved state. It takes the saved entry off the stack, which is why
    // the second call at the end fails.
    ASSERT_TRUE(m.dc.RestoreDC(-1));
    EXPECT_EQ(m.dc.GetMapMode(), MM_TEXT);
    EXPECT_EQ(m.dc.GetTextColor(), RGB(0, 0, 0));
    m.dc.FillSolidRect(0, 0, 50, 50, RGB(0, 255, 0));
    // This pixel was out of reach of the red fill, so green here shows that the clip is gone as
    // well.
    EXPECT_EQ(m.bmp.GetPixel(45, 45), RGB(0, 255, 0));
    EXPECT_FALSE(m.dc.RestoreDC(-1));  // nothing left
}

TEST_F(GdiTest, NegativeSizesTurnTheCopyOver) {
    MemDc s(4, 4, RGB(0, 0, 0));
    s.dc.FillSolidRect(0, 0, 4, 1, RGB(255, 0, 0));  // top row red
    // The column is drawn second, so the shared corner (0, 0) is green. The red probes therefore
    // look at the middle of the row and not at its end.
    s.dc.FillSolidRect(0, 0, 1, 4, RGB(0, 255, 0));  // left column green
    struct Case {
        int x, y, w, h;
        POINT red, green;  // where the source's top row and left column land
    } cases[] = {
        {0, 0, 8, 8, {4, 0}, {0, 4}},
        {0, 7, 8, -8, {4, 7}, {0, 3}},  // destination origin at the bottom: upside down
        {7, 0, -8, 8, {3, 0}, {7, 4}},  // mirrored
    };
    for (const Case& c : cases) {
        MemDc d(8, 8, RGB(255, 255, 255));
        // COLORONCOLOR does not blend neighbouring pixels, so the exact colours can be compared.
        d.dc.SetStretchBltMode(COLORONCOLOR);
        ASSERT_TRUE(d.dc.StretchBlt(c.x, c.y, c.w, c.h, &s.dc, 0, 0, 4, 4, SRCCOPY));
        EXPECT_EQ(d.bmp.GetPixel(c.red.x, c.red.y), RGB(255, 0, 0)) << c.h << " " << c.w;
        EXPECT_EQ(d.bmp.GetPixel(c.green.x, c.green.y), RGB(0, 255, 0)) << c.h << " " << c.w;
    }
    MemDc d(8, 8, RGB(255, 255, 255));
    // The setter returns the mode it replaces, here the default of a new context.
    EXPECT_EQ(d.dc.SetStretchBltMode(HALFTONE), BLACKONWHITE);
    EXPECT_EQ(d.dc.GetStretchBltMode(), HALFTONE);
}

TEST_F(GdiTest, EdgesOpaqueTextAndVisibility) {
    MemDc m(40, 40, RGB(240, 240, 240));
    RECT rc{5, 5, 35, 35};
    // A sunken edge is two pixels thick, and BF_ADJUST shrinks the rectangle by it: left 5 + 2 =
    // 7, bottom 35 - 2 = 33. Without BF_MIDDLE the inside is not painted, as the probe at (20, 20)
    // checks.
    ASSERT_TRUE(m.dc.DrawEdge(&rc, EDGE_SUNKEN, BF_RECT | BF_ADJUST));
    EXPECT_EQ(rc.left, 7);
    EXPECT_EQ(rc.bottom, 33);
    EXPECT_EQ(m.bmp.GetPixel(5, 20), RGB(160, 160, 160));   // outer shadow on the left
    EXPECT_EQ(m.bmp.GetPixel(6, 20), RGB(105, 105, 105));   // inner dark shadow
    EXPECT_EQ(m.bmp.GetPixel(34, 20), RGB(255, 255, 255));  // outer highlight on the right
    EXPECT_EQ(m.bmp.GetPixel(20, 20), RGB(240, 240, 240));
    // ETO_OPAQUE fills the rectangle even without text; ETO_CLIPPED keeps text inside.
    m.dc.SetBkColor(RGB(0, 0, 200));
    RECT box{0, 0, 10, 10};
    ASSERT_TRUE(m.dc.ExtTextOut(0, 0, ETO_OPAQUE, &box, "", 0, nullptr));
    EXPECT_EQ(m.bmp.GetPixel(9, 9), RGB(0, 0, 200));
    m.dc.SetBkMode(TRANSPARENT);
    RECT strip{0, 30, 40, 32};
    // The text starts at row 26, but only rows 30 and 31 are in the strip. The loop counts pure
    // black, the text colour, above and below it; the edge's greys and the blue box do not count.
    m.dc.ExtTextOut(0, 26, ETO_CLIPPED, &strip, "WWWW", 4, nullptr);
    int outside = 0;
    for (int x = 0; x < 40; ++x)
        for (int y = 26; y < 40; ++y)
            if ((y < 30 || y >= 32) && m.bmp.GetPixel(x, y) == RGB(0, 0, 0)) ++outside;
    EXPECT_EQ(outside, 0);
    // Without a clip region the limit is the bitmap itself: 39 is the last column and 40 is
    // already outside.
    EXPECT_TRUE(m.dc.PtVisible(39, 39));
    EXPECT_FALSE(m.dc.PtVisible(40, 0));
    m.dc.IntersectClipRect(0, 0, 10, 10);
    EXPECT_FALSE(m.dc.PtVisible(20, 20));
    // The first rectangle only overlaps the clip, in pixels 5 to 9, and that is enough for
    // RectVisible; the second does not touch it.
    RECT in{5, 5, 15, 15}, out{20, 20, 30, 30};
    EXPECT_TRUE(m.dc.RectVisible(&in));
    EXPECT_FALSE(m.dc.RectVisible(&out));
}

TEST_F(GdiTest, LoadedBitmapsAreSelectedIntoContextsAndCopiedFrom) {
    // A 2x2 24-bit BMP in the program's resources: bottom row blue, top row red.
    static const unsigned char bmp[] =
        {
            'B', 'M', 70,  0, 0, 0,   0, 0,  0, 0, 54, 0, 0,   0,  40, 0,   0, 0, 2, 0, 0,
            0,   2,   0,   0, 0, 1,   0, 24, 0, 0, 0,  0, 0,   16, 0,  0,   0, 0, 0, 0, 0,
            0,   0,   0,   0, 0, 0,   0, 0,  0, 0, 0,  0, 255, 0,  0,  255, 0, 0, 0, 0,  // bottom row: blue, blue, padding
            0,   0,   255, 0, 0, 255, 0, 0};                                             // top row: red, red, padding
    // Static storage keeps the source and its bytes alive even if a failed ASSERT leaves the test
    // before Unregister.
    static const zyv::res::Source source{{}, {}, {}, {}, {}, {{4711, bmp, sizeof bmp}}};
    zyv::res::Register(&source);
    HBITMAP loaded = LoadBitmap(nullptr, MAKEINTRESOURCE(4711));
    ASSERT_NE(loaded, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObject(ToGdiObj(loaded), sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 2);
    {
        CDC src;
        ASSERT_TRUE(src.CreateCompatibleDC(nullptr));
        HGDIOBJ old = src.SelectObject(ToGdiObj(loaded));
        EXPECT_EQ(old, nullptr);  // the context had no bitmap
        MemDc d(4, 4, RGB(0, 0, 0));
        ASSERT_TRUE(d.dc.StretchBlt(0, 0, 4, 4, &src, 0, 0, 2, 2, SRCCOPY));
        EXPECT_EQ(d.bmp.GetPixel(1, 0), RGB(255, 0, 0));
        EXPECT_EQ(d.bmp.GetPixel(1, 3), RGB(0, 0, 255));
        EXPECT_FALSE(DeleteObject(ToGdiObj(loaded)));  // still selected
        CBitmap other;
        // Any other bitmap serves to push the loaded one out of the context.
        ASSERT_TRUE(other.CreateCompatibleBitmap(&src, 1, 1));
        // Selecting another bitmap gives back the loaded bitmap's own handle.
        EXPECT_EQ(src.SelectObject(other.m_hObject), ToGdiObj(loaded));
        // other is still selected and is destroyed before src, so the context is deleted by hand
        // first.
        src.DeleteDC();
    }
    // The same call failed while the bitmap was selected and succeeds now that no context holds
    // it.
    EXPECT_TRUE(DeleteObject(ToGdiObj(loaded)));
    zyv::res::Unregister(&source);
}

TEST_F(GdiTest, IconsAreDrawnWithTheirTransparency) {
    HICON icon = LoadIcon(nullptr, IDI_WARNING);
    ASSERT_NE(icon, nullptr);
    MemDc m(64, 64, RGB(10, 20, 30));
    ASSERT_TRUE(m.dc.DrawIcon(16, 16, icon));
    int changed = 0, outside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            bool differs = m.bmp.GetPixel(x, y) != RGB(10, 20, 30);
            // The icon is 32 x 32, so drawn at (16, 16) it may touch only pixels 16 to 47 each
            // way.
            if (x >= 16 && x < 48 && y >= 16 && y < 48) changed += differs;
            else outside += differs;
        }
    EXPECT_GT(changed, 50);
    EXPECT_EQ(outside, 0);
    // Its corners are transparent: the background shows through somewhere inside.
    EXPECT_LT(changed, 32 * 32);
    EXPECT_FALSE(m.dc.DrawIcon(0, 0, nullptr));
    DestroyIcon(icon);
}

// An icon resource loads as one shared handle, as on Windows: callers that
// never destroy it lose nothing, and DestroyIcon leaves it to the others.
// A source registered later under the same id is seen.
TEST_F(GdiTest, LoadedIconsAreSharedAndKeptPerResource) {
    // Builds a 2 x 2 XPM with the colour on the diagonal from the top left and transparent pixels
    // elsewhere, so (0, 0) shows the colour and (1, 0) the background.
    auto xpm = [](char colour) {
        std::string x = "/* XPM */\nstatic char* i[] = {\n\"2 2 2 1\",\n\"  c None\",\n\". c #";
        x += colour == 'r' ? "FF0000" : "0000FF";
        return x + "\",\n\". \",\n\" .\"};\n";
    };
    // The sources below point into these strings, so the strings are declared first and must
    // outlive them.
    const std::string red = xpm('r'), blue = xpm('b');
    const zyv::res::Source first{{}, {}, {}, {}, {{4712, red.data(), red.size()}}, {}};
    const zyv::res::Source second{{}, {}, {}, {}, {{4712, blue.data(), blue.size()}}, {}};
    zyv::res::Register(&first);
    HICON a = LoadIcon(nullptr, MAKEINTRESOURCE(4712));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(4712)), a);
    // Reports success for the shared handle, yet the handle stays usable, as the drawing below
    // shows.
    EXPECT_TRUE(DestroyIcon(a));
    MemDc m(4, 4, RGB(10, 20, 30));
    ASSERT_TRUE(m.dc.DrawIcon(0, 0, a)) << "still there after DestroyIcon";
    EXPECT_EQ(m.bmp.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(m.bmp.GetPixel(1, 0), RGB(10, 20, 30)) << "transparent";
    zyv::res::Register(&second);
    HICON b = LoadIcon(nullptr, MAKEINTRESOURCE(4712));
    ASSERT_NE(b, nullptr);
    // The new source must not be answered with the handle kept for the old one, although the id is
    // the same.
    EXPECT_NE(b, a);
    ASSERT_TRUE(m.dc.DrawIcon(0, 0, b));
    EXPECT_EQ(m.bmp.GetPixel(0, 0), RGB(0, 0, 255));
    zyv::res::Unregister(&second);
    zyv::res::Unregister(&first);
    // With both sources gone the id must not be found, even though icons were loaded for it
    // before.
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(4712)), nullptr);
    EXPECT_EQ(LoadIcon(nullptr, IDI_WARNING), LoadIcon(nullptr, IDI_WARNING));
}

// An icon's colour and mask bitmaps: its size, its colours where it is drawn
// and black elsewhere, the mask white exactly where it is transparent.
TEST_F(GdiTest, IconInfoGivesTheColoursAndTheMask) {
    // The header "3 2 3 1" means 3 wide, 2 high, 3 colours, 1 character per pixel. The rows are
    // red, clear, blue and then clear, blue, red.
    const std::string xpm =
        "/* XPM */\nstatic char* i[] = {\n\"3 2 3 1\",\n\"  c None\",\n\". c #FF0000\",\n"
        "\"o c #0000FF\",\n\". o\",\n\" o.\"};\n";
    const zyv::res::Source source{{}, {}, {}, {}, {{4713, xpm.data(), xpm.size()}}, {}};
    zyv::res::Register(&source);
    HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(4713));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_TRUE(info.fIcon);
    BITMAP colour{}, mask{};
    ASSERT_EQ(GetObject(ToGdiObj(info.hbmColor), sizeof colour, &colour), static_cast<int>(sizeof colour));
    ASSERT_EQ(GetObject(ToGdiObj(info.hbmMask), sizeof mask, &mask), static_cast<int>(sizeof mask));
    EXPECT_EQ(colour.bmWidth, 3);
    EXPECT_EQ(colour.bmHeight, 2);
    EXPECT_EQ(mask.bmWidth, 3);
    EXPECT_EQ(mask.bmHeight, 2);
    EXPECT_EQ(mask.bmBitsPixel, 1);
    CBitmap c, m;
    // GetIconInfo makes two bitmaps that the caller has to delete. Attaching them leaves that to
    // the CBitmap destructors.
    c.Attach(ToGdiObj(info.hbmColor));
    m.Attach(ToGdiObj(info.hbmMask));
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    // Both tables are indexed by row first, then column, hence [y][x] in the loop.
    const COLORREF colours[2][3] = {{red, black, blue}, {black, blue, red}};
    const COLORREF masks[2][3] = {{black, white, black}, {white, black, black}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(c.GetPixel(x, y), colours[y][x]) << x << "," << y;
            EXPECT_EQ(m.GetPixel(x, y), masks[y][x]) << x << "," << y;
        }
    EXPECT_FALSE(GetIconInfo(nullptr, &info));
    EXPECT_FALSE(GetIconInfo(icon, nullptr));
    zyv::res::Unregister(&source);
}

// ---- printer contexts -------------------------------------------------------------

std::string RunCommand(const std::string& cmd) {
    // Runs the command through the shell and returns its standard output. If popen fails the
    // result is empty, and the exit status is not passed on, so callers judge by the text alone.
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

TEST_F(GdiTest, PdfContextPrintsTextAtItsPositionOnEveryPage) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext not installed";
    std::string pdf = TempDir() + "/pages.pdf";
    // Removes an older file so that the later check for its existence speaks for this run.
    std::filesystem::remove(pdf);
    CDC dc;
    ASSERT_TRUE(dc.CreatePdfDC(pdf.c_str()));
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    EXPECT_FALSE(dc.IsPrinting());
    ASSERT_GT(dc.StartDoc("Report"), 0);
    EXPECT_TRUE(dc.IsPrinting());
    ASSERT_GT(dc.StartPage(), 0);
    CFont font;
    // The height is in device units while the mode is MM_TEXT: 100 / 600 inch, a 12 point font.
    // The CFont takes over the handle.
    font.Attach(ToGdiObj(CreateFont(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_STROKE_PRECIS,
                                    CLIP_STROKE_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial")));
    CFont* old = dc.SelectObject(&font);
    dc.TextOut(600, 1200, "FirstPage", 9);  // one inch in, two inches down
    ASSERT_GT(dc.EndPage(), 0);
    DEVMODE dm{};
    dm.dmFields = DM_ORIENTATION;
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    // The paper is turned between EndPage and StartPage, so the change applies from the second
    // page on and the first stays upright.
    EXPECT_TRUE(dc.ResetDC(&dm));
    ASSERT_GT(dc.StartPage(), 0);
    dc.SetMapMode(MM_LOMETRIC);
    // -1 takes the length from the terminator. A count would be in bytes, and Cyrillic letters
    // take two each in UTF-8. 508 units are 50.8 mm, or 144 points; 254 units are 72 points.
    dc.TextOut(508, -254, "Второй", -1);  // two inches in, one inch down
    dc.SetMapMode(MM_TEXT);
    dc.SelectObject(old);
    ASSERT_GT(dc.EndPage(), 0);
    ASSERT_GT(dc.EndDoc(), 0);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    std::string xml = RunCommand("pdftotext -bbox '" + pdf + "' -");
    // Words with their boxes in points (1/72 inch), from the paper's corner.
    auto box = [&](const std::string& word, double* x, double* y, int* page) {
        // Finds the word's text, then goes back to the tag that opens it to read its corner.
        // Returns false, leaving the outputs alone, if the word or its numbers are not found.
        size_t at = xml.find(">" + word + "<");
        if (at == std::string::npos) return false;
        size_t start = xml.rfind("<word", at);
        double x0, y0;
        if (std::sscanf(xml.c_str() + start, "<word xMin=\"%lf\" yMin=\"%lf\"", &x0, &y0) != 2) return false;
        *x = x0;
        *y = y0;
        *page = 0;
        // Counts the page tags that start before the word, so the first page is 1.
        for (size_t p = xml.find("<page"); p != std::string::npos && p < at; p = xml.find("<page", p + 1)) ++*page;
        return true;
    };
    double x = 0, y = 0;
    int page = 0;
    // Drawing coordinates start at the corner of the printable area but the boxes at the paper's,
    // so the offset is added, turned from 600 dpi into points by 72 / 600.
    int offX = dc.GetDeviceCaps(PHYSICALOFFSETX), offY = dc.GetDeviceCaps(PHYSICALOFFSETY);
    ASSERT_TRUE(box("FirstPage", &x, &y, &page)) << xml;
    EXPECT_EQ(page, 1);
    EXPECT_NEAR(x, 72 + offX * 72.0 / 600, 3);
    EXPECT_NEAR(y, 144 + offY * 72.0 / 600, 4);
    ASSERT_TRUE(box("Второй", &x, &y, &page)) << xml;
    EXPECT_EQ(page, 2);
    EXPECT_NEAR(x, 144 + offX * 72.0 / 600, 3);
    EXPECT_NEAR(y, 72 + offY * 72.0 / 600, 4);
    // The second page is landscape.
    std::string info = RunCommand("pdfinfo -f 1 -l 2 '" + pdf + "'");
    // 612 x 792 points are 8.5 x 11 inches; on the second page the two sides must be swapped.
    EXPECT_NE(info.find("Page    1 size:  612 x 792"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  792 x 612"), std::string::npos) << info;
}

TEST_F(GdiTest, NoPrinterAndNoPdfFileMeansNoPrinterContext) {
    // With a default printer the first CreatePrinterDC below could succeed, so the test would say
    // nothing.
    if (RunCommand("lpstat -d 2>/dev/null").find("system default destination:") != std::string::npos)
        GTEST_SKIP() << "a default printer is configured here";
    // The variable may come in from the caller's environment and would turn the first attempt into
    // a PDF context.
    unsetenv("ZYV_PRINT_TO_PDF");
    CDC dc;
    EXPECT_FALSE(dc.CreatePrinterDC());
    // The failed call leaves the object without a handle, so it can be used again for the second
    // attempt.
    EXPECT_EQ(dc.GetSafeHdc(), nullptr);
    std::string pdf = TempDir() + "/default.pdf";
    setenv("ZYV_PRINT_TO_PDF", pdf.c_str(), 1);
    ASSERT_TRUE(dc.CreatePrinterDC());
    ASSERT_GT(dc.StartDoc("x"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    dc.TextOut(100, 100, "x", 1);
    dc.EndPage();
    dc.EndDoc();
    // The environment belongs to the whole process, so the variable is taken out again for the
    // tests that run later.
    unsetenv("ZYV_PRINT_TO_PDF");
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // A page cannot start before the document, nor a bitmap go on a printer.
    CDC pdfDc;
    ASSERT_TRUE(pdfDc.CreatePdfDC((TempDir() + "/never.pdf").c_str()));
    EXPECT_EQ(pdfDc.StartPage(), 0);
    CBitmap b;
    ASSERT_TRUE(b.CreateCompatibleBitmap(&pdfDc, 4, 4));
    // A null result here means refusal. Making a bitmap compatible with the printer context works;
    // only selecting it into that context does not.
    EXPECT_EQ(pdfDc.SelectObject(&b), nullptr);
}

}  // namespace

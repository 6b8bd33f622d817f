// Window-side helpers of the common library, drawn offscreen: fitted text,
// the percentage bar, outlined text, compacted paths and message hooks.
#include <zyvtest/TempRoot.h>
#include <memory>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "win/roots.h"
#include "zyvcommon/CommonDraw.h"
#include "zyvcommon/MsgHook.h"
#include "zyvcommon/Path.h"

namespace {

// Gives each test a memory DC with a 200 by 60 bitmap selected into it. The helpers draw through
// dc, and the tests read the result back through bmp.
class DrawTest : public ::testing::Test {
protected:
    // Created first in SetUp and released with the fixture, so it outlasts TearDown.
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, 200, 60));
        // The DC's own bitmap is kept so that TearDown can put it back.
        oldBmp = dc.SelectObject(&bmp);
        LOGFONT lf{};
        // A negative height asks for the height of the characters, not of the whole cell. A larger
        // font therefore has a smaller number.
        lf.lfHeight = -40;
        lf.lfWeight = FW_BOLD;
        std::strcpy(lf.lfFaceName, "Arial");
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
    }
    void TearDown() override {
        // bmp has to be out of the DC before it is destroyed, since a bitmap still selected into a
        // DC cannot be freed properly.
        dc.SelectObject(oldBmp);
        dc.DeleteDC();
    }
    // Returns the path for a saved picture and creates its directory. With ZYV_BIN_DIR set to
    // /b/bin, the file lands in /b/bin/../ui-grabs; without the variable, in /tmp.
    static std::string Grab(const char* name) {
        const char* bin = std::getenv("ZYV_BIN_DIR");
        std::string d = bin ? std::string(bin) + "/../ui-grabs" : std::string("/tmp");
        std::filesystem::create_directories(d);
        return d + "/" + name;
    }
    CDC dc;
    CBitmap bmp;
    CBitmap* oldBmp = nullptr;
    CFont font;
};

TEST_F(DrawTest, PercentBarSplitsAtThePercentageAndKeepsTheBorder) {
    const COLORREF border = RGB(0, 0, 0), remain = RGB(255, 255, 255), done = RGB(0, 128, 0);
    struct Case {
        int percent;
        int split;  // the first pixel column of the remaining part
    };
    // Inner bar: x 1..198 (198 pixels); split = 1 + 198 * p / 100.
    for (Case c : {Case{0, 1}, Case{50, 100}, Case{100, 199}}) {
        SCOPED_TRACE(c.percent);
        // The text is empty, so no letters cover the pixels sampled in row 30.
        CommonDraw::DrawPercentProgress(&dc, &font, CRect(0, 0, 200, 60), c.percent, "", TRUE, remain, done,
                                        RGB(0, 0, 255), border);
        EXPECT_EQ(bmp.GetPixel(0, 30), border);
        EXPECT_EQ(bmp.GetPixel(199, 30), border);
        EXPECT_EQ(bmp.GetPixel(100, 0), border);
        // At 0 percent the column before the split is the border at x = 0, and at 100 percent the
        // split itself is the border at x = 199, so those two cases skip one check. At 50 percent
        // the split is 1 + 99 = 100: column 99 is done, column 100 remains.
        if (c.split > 1) {
            EXPECT_EQ(bmp.GetPixel(c.split - 1, 30), done);
        }
        if (c.split < 199) {
            EXPECT_EQ(bmp.GetPixel(c.split, 30), remain);
        }
        if (c.percent == 0) {
            EXPECT_EQ(bmp.GetPixel(1, 30), remain);
        }
        if (c.percent == 100) {
            EXPECT_EQ(bmp.GetPixel(198, 30), done);
        }
    }
}

TEST_F(DrawTest, PercentBarTextFitsAndIsDrawnInItsColour) {
    CommonDraw::DrawPercentProgress(&dc, &font, CRect(0, 0, 200, 60), 40, "Запись 40%", TRUE, RGB(255, 255, 255),
                                    RGB(0, 160, 0), RGB(0, 0, 255), RGB(0, 0, 0));
    int blue = 0;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 60; ++y) {
            COLORREF p = bmp.GetPixel(x, y);
            // A range instead of an exact match, because smoothed letter edges blend with what is
            // behind them. White fails on red, the green bar on green and the black border on
            // blue, so only text is counted.
            if (GetBValue(p) > 150 && GetRValue(p) < 100 && GetGValue(p) < 100) ++blue;
        }
    EXPECT_GT(blue, 50);  // the text is there, in its colour
    EXPECT_TRUE(bmp.SavePng(Grab("percent_progress.png").c_str()));
}

TEST_F(DrawTest, FittedFontShrinksUntilTheTextFits) {
    struct Case {
        int width, height;
    };
    // One roomy, one medium and one tight box. The check below against a larger font runs for
    // each, so the result must come close to the largest that fits, even in the 400 by 100 box.
    for (Case c : {Case{400, 100}, Case{120, 40}, Case{60, 14}}) {
        SCOPED_TRACE(c.width);
        CRect r(0, 0, c.width, c.height);
        LOGFONT lf = CommonDraw::AdjustFontInRect(&dc, &font, r, "", "Камера 12");
        ASSERT_LT(lf.lfHeight, 0);
        EXPECT_EQ(lf.lfWeight, FW_BOLD);  // the rest of the description stays
        CFont f;
        f.CreateFontIndirect(&lf);
        CFont* old = dc.SelectObject(&f);
        CSize s = dc.GetTextExtent(CString("Камера 12"));
        // The old font goes back before f is destroyed at the end of the pass.
        dc.SelectObject(old);
        EXPECT_LE(s.cx, c.width);
        EXPECT_LE(s.cy, c.height);
        // Not needlessly small: a point larger no longer fits.
        LOGFONT bigger = lf;
        // Subtracting enlarges, as the height is negative: -20 would become -23.
        bigger.lfHeight = lf.lfHeight - 3;
        CFont b;
        b.CreateFontIndirect(&bigger);
        old = dc.SelectObject(&b);
        CSize bs = dc.GetTextExtent(CString("Камера 12"));
        dc.SelectObject(old);
        EXPECT_TRUE(bs.cx > c.width || bs.cy > c.height);
    }
    // Nothing fits: the smallest size, not a zero height.
    LOGFONT tiny = CommonDraw::AdjustFontInRect(&dc, &font, CRect(0, 0, 2, 2), "", "Очень длинный текст");
    EXPECT_LT(tiny.lfHeight, 0);
}

TEST_F(DrawTest, OutlineTextUsesBothColours) {
    dc.FillSolidRect(CRect(0, 0, 200, 60), RGB(255, 255, 255));
    CommonDraw::DrawOutlineText(&dc, &font, CRect(4, 4, 196, 56), "Тревога", RGB(255, 220, 0), RGB(200, 0, 0));
    int fill = 0, outline = 0;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 60; ++y) {
            COLORREF p = bmp.GetPixel(x, y);
            // The fill must match exactly, while the outline also accepts blended pixels. The fill
            // colour has green 220 and white has 255, so neither counts as outline.
            if (p == RGB(255, 220, 0)) ++fill;
            if (GetRValue(p) > 150 && GetGValue(p) < 60 && GetBValue(p) < 60) ++outline;
        }
    EXPECT_GT(fill, 100);
    EXPECT_GT(outline, 100);
    EXPECT_TRUE(bmp.SavePng(Grab("outline_text.png").c_str()));
}

TEST_F(DrawTest, PathCompactedToAWidthKeepsTheFileName) {
    nsPath::CPath p("/var/lib/zyv/archive/camera-01/2024-05-01/segment-0001.dat");
    // Measured with the same DC that is passed to GetCompactStr, so both use the same font and the
    // widths can be compared.
    CSize full = dc.GetTextExtent(p.GetStr());
    EXPECT_EQ(p.GetCompactStr(dc, full.cx + 10), p.GetStr());  // fits: unchanged
    CString name = "/segment-0001.dat";
    // Half the full width, then exactly the room for "..." and the name, which is the tightest
    // width that still has to keep the whole name.
    for (unsigned width : {static_cast<unsigned>(full.cx) / 2,
                           static_cast<unsigned>(dc.GetTextExtent("...").cx + dc.GetTextExtent(name).cx)}) {
        CString c = p.GetCompactStr(dc, width);
        SCOPED_TRACE(c.GetString());
        EXPECT_LE(dc.GetTextExtent(c).cx, static_cast<int>(width));
        EXPECT_GE(c.Find("..."), 0);
        EXPECT_EQ(c.Right(name.GetLength()), name);
    }
    // Too narrow even for the name: the front of the name and "...", cut
    // at a character boundary.
    nsPath::CPath ru("/архив/запись-камеры.dat");
    // Room for four letters and the dots. Each Cyrillic letter takes two bytes in UTF-8, so a cut
    // by bytes could split one.
    CString c = ru.GetCompactStr(dc, static_cast<unsigned>(dc.GetTextExtent("запи...").cx));
    EXPECT_EQ(c.Right(3), "...");
    // The text goes to UTF-16 and back; a split letter would not survive the trip unchanged.
    _bstr_t check(c.GetString());
    EXPECT_EQ(std::string(static_cast<const char*>(check)), std::string(c.GetString()));  // valid UTF-8
}

TEST_F(DrawTest, PathAsBStrRoundTrips) {
    nsPath::CPath p("/архив/камера 1/файл.dat");
    _bstr_t b = p.GetBStr();
    // The 15 Cyrillic letters and 9 other characters make 24 units; the UTF-8 form has 39 bytes.
    EXPECT_EQ(b.length(), 24u);  // UTF-16 units, one per Cyrillic letter
    EXPECT_STREQ(static_cast<const char*>(b), "/архив/камера 1/файл.dat");
}

TEST_F(DrawTest, PathShownInADialogControlFitsIt) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, "Static", "", WS_POPUP, 0, 0, 300, 100, HWND(), nullptr));
    CWnd label;
    // SetDlgItem is given only the parent and the id 1001, so it has to find this child and fit
    // the path to its 120 pixels.
    ASSERT_TRUE(label.Create("Static", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 120, 16), &parent, 1001));
    nsPath::CPath p("/var/lib/zyv/archive/camera-01/2024-05-01/segment-0001.dat");
    ASSERT_TRUE(p.SetDlgItem(parent, 1001));
    CString shown;
    label.GetWindowText(shown);
    EXPECT_NE(shown, p.GetStr());
    EXPECT_GE(shown.Find("..."), 0);
    // The end of the name is still shown, unlike a path too narrow for its name, which would end
    // in "...".
    EXPECT_EQ(shown.Right(4), ".dat");
    label.DestroyWindow();
    parent.DestroyWindow();
}

// Returning FALSE from OnMsgHook stops a message and TRUE passes it on. seen counts only the
// message being swallowed.
class SwallowHook : public CMsgHook {
public:
    UINT swallow = 0;
    int seen = 0;
    BOOL OnMsgHook(UINT msg, WPARAM, LPARAM) override {
        if (msg == swallow) ++seen;
        return msg != swallow;
    }
};

// Counts in its own window procedure, so sets rises only for messages that got past the hook.
class Target : public CWnd {
public:
    int sets = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP + 7) ++sets;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(DrawTest, HookSeesMessagesFirstAndUnhookRestoresTheWindow) {
    Target w;
    ASSERT_TRUE(w.CreateEx(0, "Static", "", WS_POPUP, 0, 0, 50, 50, HWND(), nullptr));
    SwallowHook hook;
    hook.swallow = WM_APP + 7;
    // A null window is refused, and the same hook object can still be attached afterwards.
    EXPECT_FALSE(hook.SetHook(HWND()));
    ASSERT_TRUE(hook.SetHook(w));
    EXPECT_EQ(hook.GetHookedWnd(), w.m_hWnd);
    // SendMessage returns only after the message is handled, so the counters can be checked right
    // away.
    w.SendMessage(WM_APP + 7);
    w.SendMessage(WM_APP + 8);  // passed on
    EXPECT_EQ(hook.seen, 1);
    EXPECT_EQ(w.sets, 0);  // the window never saw the swallowed one
    hook.UnsetHook();
    w.SendMessage(WM_APP + 7);
    EXPECT_EQ(hook.seen, 1);
    EXPECT_EQ(w.sets, 1);
    {
        // Declared after w and in an inner block, so the hook is gone while the window still
        // exists. sets stays at 1 inside the block and reaches 2 with the next message.
        SwallowHook scoped;
        scoped.swallow = WM_APP + 7;
        ASSERT_TRUE(scoped.SetHook(w));
        w.SendMessage(WM_APP + 7);
        EXPECT_EQ(w.sets, 1);
    }  // its destructor unhooks
    w.SendMessage(WM_APP + 7);
    EXPECT_EQ(w.sets, 2);
    w.DestroyWindow();
}

}  // namespace

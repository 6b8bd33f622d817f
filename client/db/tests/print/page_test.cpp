// Page printing: rows returned, line spacing, continuation, limits, map
// modes, centring, regions, check boxes and text flags; printed to PDF (word
// positions) and to a memory page (pixels, also written as PNG).
#include "print_fixture.h"

#include <cmath>

using namespace printtest;

namespace {

const char* Callback(int v) {
    static std::string s;
    s = "value" + std::to_string(v);
    return s.c_str();
}

TEST_F(PrintTest, PrintReturnsTheRowBelowItsTextAndSpacingAddsHalfALine) {
    if (!HavePoppler()) GTEST_SKIP() << "pdftotext not installed";
    PdfDoc doc("rows.pdf");
    RECT rc = doc.Rect();
    ASSERT_EQ(rc.right, 5100);  // 8.5 inches at 600 dpi
    int next1, next2;
    double next3;
    {
        CPrintPage page(rc, &doc.dc, MM_TEXT);
        EXPECT_EQ(page.m_state.centringOffset, 150);  // (8.5 - 8) / 2 inches
        next1 = page.Print(100, 50, "%d items", 3);
        // 10 points at 600 dpi: a line of about 83 rows and a bit of leading.
        EXPECT_GT(next1, 100 + 80);
        EXPECT_LT(next1, 100 + 120);
        EXPECT_EQ(page.SetLineSpacing(1.5), 1.0);
        next2 = page.Print(1000, 50, "%d items", 4);
        EXPECT_EQ(next2 - 1000, next1 - 100 + static_cast<int>(0.5 * page.PointsToRows(10)));
        EXPECT_EQ(page.PointsToRows(10), 83);
        // Right of the right limit or below the bottom limit: nothing, the row back.
        page.SetLineSpacing(1.0);
        EXPECT_EQ(page.Print(2000, 5200, "%s", "beyond"), 2000);
        page.SetBottomLimit(3000);
        EXPECT_EQ(page.Print(3100, 50, "%s", "below"), 3100);
        page.SetBottomLimit(-1);
        EXPECT_EQ(page.m_state.bottom, rc.bottom);
        next3 = page.Print(1.0, 2.0, "%s", "inches");                    // one inch down, two in
        EXPECT_NEAR(page.Print(1.0, 2.0, PRINT_KEEP, 0, 7), 0.0, 1e-9);  // no callback: nothing, 0
        page.SetTextCallback(Callback);
        page.Print(4.0, 1.0, 12);
    }
    std::vector<Word> words = doc.Finish();
    const Word* items = Find(words, "items");
    const Word* three = Find(words, "3");
    ASSERT_TRUE(three && items);
    EXPECT_NEAR(three->xMin, 50 + 150, 15);
    EXPECT_NEAR(three->yMin, 100, 25);
    EXPECT_LE(three->yMax, next1 + 5);
    EXPECT_FALSE(Find(words, "beyond"));
    EXPECT_FALSE(Find(words, "below"));
    const Word* in = Find(words, "inches");
    ASSERT_TRUE(in);
    EXPECT_NEAR(in->xMin, 1200 + 150, 15);
    EXPECT_NEAR(in->yMin, 600, 25);
    EXPECT_NEAR(next3, (next1 - 100 + 600) / 600.0, 0.02);  // inches
    const Word* cb = Find(words, "value12");
    ASSERT_TRUE(cb);
    EXPECT_NEAR(cb->yMin, 2400, 25);
    EXPECT_FALSE(Find(words, "value7"));
}

TEST_F(PrintTest, TextAtColumnMinusOneContinuesOnTheSameRow) {
    if (!HavePoppler()) GTEST_SKIP() << "pdftotext not installed";
    PdfDoc doc("continue.pdf");
    {
        CPrintPage page(doc.Rect(), &doc.dc, MM_TEXT);
        page.m_state.top = 300;
        page.PrintAtCurrentRow("Камера", 100, 0x0200, 12);
        int afterFirst = page.m_state.lastRight;
        EXPECT_GT(afterFirst, 100 + 200);  // six letters of 12 points at 600 dpi
        int col = -1;
        page.PrintAndAdvance(300, &col, PRINT_KEEP, 0, "%s", "Next");
        EXPECT_EQ(page.m_state.left, afterFirst);
        EXPECT_GT(col, afterFirst);
        page.m_state.top = 300;
        page.PrintAtCurrentRow("Last", -1, PRINT_KEEP, 0);
        EXPECT_EQ(page.m_state.left, col);
        EXPECT_GT(page.GetNextColumn(false, true), page.GetNextColumn(false, false));
    }
    std::vector<Word> words = doc.Finish();
    // The three texts run on into one word on one line, in order.
    const Word* all = Find(words, "КамераNextLast");
    ASSERT_TRUE(all) << words.size();
    EXPECT_NEAR(all->xMin, 100 + 150, 15);
}

TEST_F(PrintTest, MapModesConversionsAndLimits) {
    MemPage mem(816, 1056);  // 8.5 x 11 inches at 96 dpi
    {
        CPrintPage page(mem.Rect(), &mem.dc, MM_LOENGLISH);  // not taken: MM_TEXT
        EXPECT_EQ(mem.dc.GetMapMode(), MM_TEXT);
        EXPECT_EQ(page.m_mapMode, MM_TEXT);
        EXPECT_EQ(page.m_orientation, 0);            // not printing
        EXPECT_EQ(page.m_state.centringOffset, 24);  // 0.25 inch at 96 dpi
        struct {
            double in;
            int rows;
        } cases[] = {{1.0, 96}, {0.5, 48}, {0.0104, 0}, {0, 0}, {-2, 0}};
        for (auto& c : cases) EXPECT_EQ(page.RowsFromInches(c.in), c.rows) << c.in;
        EXPECT_DOUBLE_EQ(page.InchesFromCols(192), 2.0);
        EXPECT_DOUBLE_EQ(page.InchesFromRows(-5), 0.0);
        EXPECT_EQ(page.SetRightLimit(500), 816);
        EXPECT_EQ(page.SetRightLimit(0), 500);  // 0 only reads
        EXPECT_DOUBLE_EQ(page.SetRightLimit(-1.0), 500 / 96.0);
        EXPECT_EQ(page.m_state.right, 816);
    }
    {
        CPrintPage page(mem.Rect(), &mem.dc, MM_ANISOTROPIC);
        EXPECT_EQ(mem.dc.GetMapMode(), MM_ANISOTROPIC);
        EXPECT_EQ(page.m_state.right, 1000);
        EXPECT_EQ(page.m_state.bottom, 1000);
        // 8.5 inches are 1000 columns; 11 inches 1000 rows.
        EXPECT_NEAR(page.ColsFromInches(4.25), 500, 1);  // truncated
        EXPECT_NEAR(page.RowsFromInches(1.1), 100, 1);
        EXPECT_NEAR(page.InchesFromRows(500), 5.5, 1e-9);
        page.SetRightLimit(600);
        page.SetBottomLimit(700);
        EXPECT_EQ(page.SetRightLimit(-1), 600);
        EXPECT_EQ(page.m_state.right, 1000);
        EXPECT_EQ(page.SetBottomLimit(-1), 700);
        EXPECT_EQ(page.m_state.bottom, 1000);
        // A box in page units lands on the mapped pixels (with the centring offset).
        page.DrawBox(100, 100, 200, 200, 1, PF_BLACK, 0);
        int off = page.m_state.centringOffset;
        EXPECT_EQ(off, 29);  // 0.25 inch in thousandths of 8.5 inches
        int x = (150 + off) * 816 / 1000, y = 150 * 1056 / 1000;
        EXPECT_TRUE(mem.Ink(x, y));
        EXPECT_FALSE(mem.Ink((250 + off) * 816 / 1000, y));
    }
    mem.Save("mapmodes.png");
}

TEST_F(PrintTest, RegionsAreRefusedOutsideThePageCutToItsLimitsAndPrintInside) {
    MemPage mem(816, 1056);
    CPrintPage page(mem.Rect(), &mem.dc, MM_TEXT);
    EXPECT_EQ(page.CreateRegion(-1, 0, 100, 100, 0), nullptr);
    EXPECT_EQ(page.CreateRegion(0, -1, 100, 100, 0), nullptr);
    EXPECT_EQ(page.CreateRegion(0, 0, 100, 900, 0), nullptr);   // right past the width
    EXPECT_EQ(page.CreateRegion(0, 0, 1100, 100, 0), nullptr);  // bottom past the height
    page.SetBottomLimit(500);
    CPrintRegion* cut = page.CreateRegion(400, 10, 600, 300, 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->bottom, 500);
    EXPECT_EQ(cut->innerTop, 401);
    EXPECT_EQ(cut->innerLeft, 11);
    page.SetBottomLimit(-1);
    // A black region: white text, and rows relative to the inner origin.
    CPrintRegion* r = page.CreateRegion(100, 50, 300, 400, PF_BLACK);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(mem.bmp.GetPixel(60 + 24, 110), RGB(0, 0, 0));  // painted (with the centring offset)
    int next = page.PrintInRegion(r, 10, 10, 0x0201, 12, "%s", "WHITE");
    EXPECT_GT(next, 10);
    EXPECT_LT(next, 40);
    RECT ink{};
    bool white = false;
    for (int y = 110; y < 140 && !white; ++y)
        for (int x = 84; x < 300 && !white; ++x) white = mem.bmp.GetPixel(x, y) == RGB(255, 255, 255);
    EXPECT_TRUE(white);
    EXPECT_EQ(mem.dc.GetTextColor(), RGB(0, 0, 0));           // put back after the print
    EXPECT_EQ(page.m_state.top, 0);                           // region prints leave the state
    page.PrintInRect(r, 0, 0, 500, 1000, 0x0200, 10, "cut");  // cut to the region
    (void)ink;
    // A title across the top moves the inner origin below it; the border
    // is drawn on the region's edges.
    CPrintRegion* t = page.CreateRegion(600, 100, 800, 500, 0);
    ASSERT_NE(t, nullptr);
    t->PrintTitle("Заголовок", 12, 0x0080, 0);
    EXPECT_EQ(t->innerTop, 600 + 2 * page.PointsToRows(12) + 1);
    RECT title{};
    ASSERT_TRUE(mem.InkBox(RECT{100, 600, 600, t->innerTop}, &title));
    EXPECT_NEAR((title.left + title.right) / 2, (100 + 500) / 2 + 24, 4);  // centred, with the offset
    t->DrawBorder();
    EXPECT_TRUE(mem.Ink(100 + 24, 700));
    EXPECT_TRUE(mem.Ink(300, 600));
    int below = page.PrintInRegion(t, 0, 5, 0x0200, 10, "%s", "first line");
    RECT line{};
    ASSERT_TRUE(mem.InkBox(RECT{110 + 24, t->innerTop, 400, t->innerTop + 20}, &line));
    EXPECT_GE(line.top, t->innerTop);
    EXPECT_GT(below, 0);
    mem.Save("regions.png");
}

TEST_F(PrintTest, CheckBoxDrawsItsBoxDiagonalsAndLabel) {
    MemPage mem(600, 300);
    CPrintPage page(mem.Rect(), &mem.dc, MM_TEXT);
    ASSERT_EQ(page.m_state.centringOffset, 0);
    // 24 points at 96 dpi: a 32-pixel box.
    page.PrintCheckBox("Label", TRUE, 50, 100, 24, 0, 1, 0, 0x0200);
    int s = page.PointsToRows(24);
    ASSERT_EQ(s, 32);
    EXPECT_TRUE(mem.Ink(100, 66));   // left side
    EXPECT_TRUE(mem.Ink(116, 50));   // top side
    EXPECT_TRUE(mem.Ink(116, 66));   // where the diagonals cross
    EXPECT_FALSE(mem.Ink(108, 60));  // between them
    RECT label{};
    ASSERT_TRUE(mem.InkBox(RECT{140, 40, 600, 100}, &label));
    EXPECT_NEAR(label.left, 100 + 2 * 32, 4);  // two box widths to the right
    // Unchecked with the label first: the box follows the label.
    page.PrintCheckBox("Name", FALSE, 150, 10, 24, 1, 1, 0, 0x0200);
    RECT name{}, box{};
    ASSERT_TRUE(mem.InkBox(RECT{0, 140, 600, 200}, &name));
    int boxLeft = static_cast<int>(page.GetNextColumn(false, false));
    EXPECT_GT(boxLeft, 20);
    ASSERT_TRUE(mem.InkBox(RECT{boxLeft + page.m_textMetrics.tmMaxCharWidth - 1, 140, 600, 200}, &box));
    EXPECT_FALSE(mem.Ink(box.left + 16, 166));  // no diagonals
    mem.Save("checkbox.png");
}

TEST_F(PrintTest, TextFlagsCentreWrapAndClip) {
    MemPage mem(600, 400);
    CPrintPage page(mem.Rect(), &mem.dc, MM_TEXT);
    // 0x0280: one centred line.
    page.PrintInRect(10, 100, 40, 500, 0x0280, 12, "Centred");
    RECT c{};
    ASSERT_TRUE(mem.InkBox(RECT{0, 0, 600, 60}, &c));
    EXPECT_NEAR((c.left + c.right) / 2, 300, 4);
    // 0x0001: bold, word-wrapped, clipped to the rectangle.
    const char* longText = "Много слов в одной строке, которой не хватит места";
    page.PrintInRect(100, 100, 130, 200, 0x0001, 12, longText);
    RECT wrapped{};
    ASSERT_TRUE(mem.InkBox(RECT{0, 90, 600, 200}, &wrapped));
    EXPECT_GE(wrapped.left, 100);
    EXPECT_LE(wrapped.right, 200);
    EXPECT_LE(wrapped.bottom, 130);
    EXPECT_GT(wrapped.bottom - wrapped.top, 20);  // more than one line
    // 0x0401: the same without clipping runs below the rectangle.
    page.PrintInRect(250, 100, 280, 200, 0x0401, 12, longText);
    RECT open{};
    ASSERT_TRUE(mem.InkBox(RECT{0, 240, 600, 400}, &open));
    EXPECT_GT(open.bottom, 290);
    mem.Save("flags.png");
}

TEST_F(PrintTest, SavedStatesAndFontSettingsComeBack) {
    MemPage mem(100, 100);
    CPrintPage page(mem.Rect(), &mem.dc, MM_TEXT);
    EXPECT_STREQ(page.SetFontName("Times New Roman"), "Arial");
    EXPECT_STREQ(page.SetFontName(nullptr), "Times New Roman");
    EXPECT_EQ(page.SetFontSize(14), 10);
    EXPECT_EQ(page.SetFontSize(0), 14);
    page.SaveState();
    page.SetFontSize(20);
    page.m_state.textFlags = 0x1;
    page.RestoreState();
    EXPECT_EQ(page.m_state.pointSize, 14);
    EXPECT_EQ(page.m_state.textFlags, 0x420);
    page.RestoreState();  // none saved: nothing happens
    EXPECT_EQ(page.m_state.pointSize, 14);
    EXPECT_EQ(page.SetTextColor(RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(mem.dc.GetTextColor(), RGB(1, 2, 3));
}

TEST_F(PrintTest, DefaultPrinterSettingsWithAndWithoutAPrinter) {
    if (RunCommand("lpstat -d 2>/dev/null").find("system default destination:") != std::string::npos)
        GTEST_SKIP() << "a default printer is configured here";
    CDC none;
    EXPECT_FALSE(none.CreateDefaultPrinterDC());  // "no default printer"
    const char* before = GetDefaultPrinterName(nullptr);
    std::string kept = before;
    std::string pdf = TempDir() + "/default-printer.pdf";
    setenv("ZYV_PRINT_TO_PDF", pdf.c_str(), 1);
    EXPECT_STREQ(GetDefaultPrinterName(nullptr), "PDF");
    CDC dc;
    ASSERT_TRUE(dc.CreateDefaultPrinterDC());
    ASSERT_GT(dc.StartDoc("orientation"), 0);
    EXPECT_EQ(CPrintPage::GetPrinterOrientation(&dc), DMORIENT_PORTRAIT);
    SetPrinterOrientation(&dc, DMORIENT_LANDSCAPE);
    EXPECT_EQ(CPrintPage::GetPrinterOrientation(&dc), DMORIENT_LANDSCAPE);
    SetPrinterOrientation(&dc, 7);  // not an orientation: nothing
    EXPECT_EQ(CPrintPage::GetPrinterOrientation(&dc), DMORIENT_LANDSCAPE);
    ASSERT_GT(dc.StartPage(), 0);
    RECT rc{0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)};
    EXPECT_EQ(rc.right, 6600);  // 11 inches across
    {
        CPrintPage page(rc, &dc, MM_TEXT);
        EXPECT_EQ(page.m_orientation, DMORIENT_LANDSCAPE);
        EXPECT_EQ(page.m_state.centringOffset, 150);  // (11 - 10.5) / 2 inches
    }
    dc.EndPage();
    SetPrinterOrientation(&dc, DMORIENT_PORTRAIT);
    dc.EndDoc();
    unsetenv("ZYV_PRINT_TO_PDF");
    EXPECT_EQ(std::string(GetDefaultPrinterName(nullptr)), "PDF");  // keeps its content
    (void)kept;
}

}  // namespace

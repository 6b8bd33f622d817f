// Printed tables: column widths, header titles, row heights, cells, lines.
#include "print_fixture.h"

using namespace printtest;

namespace {

TEST_F(PrintTest, DefaultTableSharesItsWidthAndTitlesEmptyColumns) {
    // Without pdftotext the word list would come back empty and every position check below would
    // fail, so the test is skipped.
    if (!HavePoppler()) GTEST_SKIP() << "pdftotext not installed";
    PdfDoc doc("table.pdf");
    CPrintTable table;
    table.left = 100;
    table.right = 1000;
    table.top = 200;
    table.columnCount = 3;
    {
        // The inner scope ends the page object before Finish closes the PDF page and document.
        CPrintPage page(doc.Rect(), &doc.dc, MM_TEXT);
        page.Table(table);
        ASSERT_NE(table.drawer, nullptr);
        // (1000 - 100) / 3 columns = 300 pixels each.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(table.columns[i].width, 300) << i;
        // 10 points at 600 dpi: 125 rows for a body row and a one-line header.
        EXPECT_EQ(table.drawer->GetRowHeight(true), 125);
        EXPECT_EQ(table.drawer->GetRowHeight(false), 125);
        page.PrintCell(table, 0, 1, 0, 0, "%s", "alpha");
        page.PrintCell(table, 1, 2, 0, 0, "%d", 42);
        page.PrintCell(table, 2, 0, 0, 0, "%s", "x");  // past the two rows: nothing
        table.drawer->DrawFrame();
        // Top 200, the header and two body rows of 125 each: 575.
        EXPECT_EQ(table.endRow, 200 + 125 + 2 * 125);
        EXPECT_EQ(table.drawer->DrawRowLines(), 2);
        table.drawer->DrawColumnLines();
        EXPECT_EQ(page.m_state.top, 0);  // the page's state is put back
    }
    std::vector<Word> words = doc.Finish();
    const int off = 150;  // centring on an 8.5-inch page
    for (int i = 0; i < 3; ++i) {
        std::string title = "Col " + std::to_string(i + 1);
        // "Col" and the number are two words; find the number's box.
        const Word* number = nullptr;
        // The header covers 200 to 325, so the yMin limit keeps out digits printed in body rows.
        for (const Word& w : words)
            if (w.text == std::to_string(i + 1) && w.yMin < 325) number = &w;
        ASSERT_NE(number, nullptr) << title;
        // For column 0 this is 100 + 150 + 0 + 150 = 400, the middle of a 300-pixel column.
        double centre = 100 + off + 300 * i + 150;
        EXPECT_GT(number->xMin, centre - 10) << title;  // centred: the number is right of the middle
        EXPECT_LT(number->xMax, centre + 120) << title;
        EXPECT_GT(number->yMin, 200);
        EXPECT_LT(number->yMax, 325);
    }
    const Word* alpha = Find(words, "alpha");
    ASSERT_TRUE(alpha);
    // Row 0 lies at 325 to 450 and row 1 at 450 to 575; column 1 starts at 550 with the offset, so
    // the text is expected near 552.
    EXPECT_NEAR(alpha->xMin, 100 + off + 300 + 2, 15);  // left-aligned in column 1, inset 2
    EXPECT_GT(alpha->yMin, 325);
    EXPECT_LT(alpha->yMax, 450);
    const Word* n = Find(words, "42");
    ASSERT_TRUE(n);
    EXPECT_GT(n->yMin, 450);
    EXPECT_LT(n->yMax, 575);
    EXPECT_FALSE(Find(words, "x"));
}

TEST_F(PrintTest, UnequalWidthsAreMadeToSpanTheTable) {
    MemPage mem(816, 1056);
    CPrintPage page(mem.Rect(), &mem.dc, MM_TEXT);
    struct Case {
        double widths[3];
        // The last column takes up the difference to 600: 100 + 200 + 250 is 50 short, so 250
        // grows to 300; 100 + 200 + 400 is 100 over, so 400 shrinks to 300; 200 three times
        // already fits.
        double lastAfter;
    } cases[] = {{{100, 200, 250}, 300}, {{100, 200, 400}, 300}, {{200, 200, 200}, 200}};
    for (const Case& c : cases) {
        // A new table for each case, because Table writes the adjusted widths back into it.
        CPrintTable table;
        table.equalWidths = FALSE;
        table.left = 0;
        table.right = 600;
        table.columnCount = 3;
        for (int i = 0; i < 3; ++i) table.columns[i].width = c.widths[i];
        page.Table(table);
        EXPECT_EQ(table.columns[2].width, c.lastAfter) << c.widths[2];
        EXPECT_EQ(table.columns[0].width, c.widths[0]);
    }
}

TEST_F(PrintTest, TablesWiderThanThePageOrWithoutColumnsAreNotDrawn) {
    MemPage mem(400, 300);
    CPrintPage page(mem.Rect(), &mem.dc, MM_TEXT);
    CPrintTable wide;
    wide.right = 500;
    page.Table(wide);
    EXPECT_EQ(wide.drawer, nullptr);
    // A rejected table has no drawer, and printing into it must be harmless.
    page.PrintCell(wide, 0, 0, 0, 0, "%s", "nothing");
    RECT ink{};
    EXPECT_FALSE(mem.InkBox(RECT{0, 0, 400, 300}, &ink));
    CPrintTable none;
    none.right = 300;
    none.columnCount = 0;
    page.Table(none);
    EXPECT_FALSE(mem.InkBox(RECT{0, 0, 400, 300}, &ink));
    // A second Table call replaces the drawer.
    CPrintTable twice;
    twice.right = 300;
    page.Table(twice);
    CPrintTableDrawer* first = twice.drawer;
    ASSERT_NE(first, nullptr);
    page.Table(twice);
    // Only non-null is checked, not a different address, since an allocator may hand the same one
    // out again.
    EXPECT_NE(twice.drawer, nullptr);
}

TEST_F(PrintTest, LineIntervalDrawsEveryNthRowLine) {
    MemPage mem(400, 600);
    CPrintPage page(mem.Rect(), &mem.dc, MM_TEXT);
    // The pixel positions below are worked out from the table's own coordinates, which holds only
    // while no centring offset is added.
    ASSERT_EQ(page.m_state.centringOffset, 0);
    CPrintTable table;
    table.left = 10;
    table.right = 300;
    table.top = 10;
    table.rowCount = 7;
    table.lineInterval = 3;
    table.noHeader = TRUE;
    table.columnLines = FALSE;
    page.Table(table);
    ASSERT_NE(table.drawer, nullptr);
    int h = table.drawer->GetRowHeight(true);  // 1.5 x 10 points at 96 dpi
    ASSERT_EQ(h, 20);
    table.drawer->DrawRowLines();
    // Without header the first line position is one row below the top.
    for (int j = 0; j < 7; ++j) {
        // Lines fall below the third and sixth rows, at y = 70 and y = 130. The bottom edge at 150
        // stays blank, as the frame is not drawn here.
        int y = 10 + h + j * h;
        bool line = mem.Ink(150, y);
        EXPECT_EQ(line, j == 2 || j == 5) << j;
    }
    table.drawer->FillCell(0, 0);  // only with interval 0
    EXPECT_FALSE(mem.Ink(150, 15));
    table.lineInterval = 0;
    table.columns[1].fillFlags = PF_BLACK;
    table.drawer->FillCell(1, 1);
    // Two columns share 290 pixels, so column 1 starts at 10 + 145 = 155 and x = 225 is near its
    // middle; y = 40 is the middle of row 1 (30 to 50).
    EXPECT_EQ(mem.bmp.GetPixel(10 + 145 + 70, 10 + h + h / 2), RGB(0, 0, 0));
    mem.Save("table-lines.png");
}

TEST_F(PrintTest, HeaderFillShowsItsTitlesWhite) {
    MemPage mem(400, 200);
    CPrintPage page(mem.Rect(), &mem.dc, MM_TEXT);
    CPrintTable table;
    table.left = 0;
    table.right = 300;
    table.top = 10;
    table.columnCount = 1;
    table.headerFill = PF_BLACK;
    table.columns[0].title = "Время";
    page.Table(table);
    // The header cell is black and its title white on it.
    EXPECT_EQ(mem.bmp.GetPixel(5, 15), RGB(0, 0, 0));
    // Inside the black header white can only come from the title, which is centred around x = 150.
    int white = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 100; x < 200; ++x) white += mem.bmp.GetPixel(x, y) == RGB(255, 255, 255);
    EXPECT_GT(white, 10);
    mem.Save("table-header.png");
}

TEST_F(PrintTest, TableInInchesIsConvertedAndItsEndRowGivenBackInInches) {
    MemPage mem(816, 1056);
    CPrintPage page(mem.Rect(), &mem.dc, MM_TEXT);
    CPrintTable table;
    table.inInches = TRUE;
    table.top = 1.0;
    table.left = 0.5;
    table.right = 4.5;
    table.columnCount = 4;
    page.Table(table);
    ASSERT_NE(table.drawer, nullptr);
    // Table converts the caller's struct in place at 96 pixels per inch; the column width follows
    // as (432 - 48) / 4 = 96.
    EXPECT_EQ(table.top, 96);
    EXPECT_EQ(table.left, 48);
    EXPECT_EQ(table.right, 432);
    EXPECT_EQ(table.columns[0].width, 96);
    table.drawer->DrawFrame();
    EXPECT_EQ(table.endRow, 96 + 3 * 20);
    // The 24-pixel offset is applied only when drawing: table.left stays 48 while the frame's side
    // appears at x = 72. It is a quarter inch, like the 150 pixels at 600 dpi in the PDF test.
    EXPECT_TRUE(mem.Ink(48 + 24, 96 + 30));  // the frame's left side, with the centring offset
}

}  // namespace

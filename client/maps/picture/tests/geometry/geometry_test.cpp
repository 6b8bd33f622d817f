// Symbol squares, hits, drags and grid cells at their edges.
#include <gtest/gtest.h>
#include <mappicture/MapGeometry.h>
#include <mappicture/MapPicture.h>

#include <string>

namespace {

using namespace mappicture;

// Checks the map geometry with tables of worked cases placed on both sides of each limit. The
// trace sink is a plain function pointer and cannot capture, so the traced text is gathered in
// this global, which the direction test clears before each case.
std::string g_traced;
void Collect(const char* text) { g_traced += text; }

TEST(MapGeometry, SymbolsSitAtTheirPercentOfTheScreenAndHitInclusively) {
    const POINT c = SymbolCorner(25, 50, 400, 300);
    EXPECT_EQ(100, c.x);
    EXPECT_EQ(150, c.y);
    EXPECT_EQ(174, c.y + kSymbolSize);  // where the label goes
    EXPECT_EQ(0, SymbolCorner(33, 33, 0, 0).x);
    // 33 * 404 / 100 is 133.32, so the fraction is dropped.
    EXPECT_EQ(133, SymbolCorner(33, 0, 404, 300).x);  // truncated, not rounded

    // The corner is (100, 150), so 124 and 174 are the last coordinates that hit, and one pixel
    // beyond either of them misses.
    struct {
        int x, y;
        bool hit;
    } cases[] = {
        {100, 150, true}, {124, 174, true}, {125, 150, false}, {100, 175, false}, {99, 160, false}, {110, 149, false},
    };
    for (const auto& k : cases) EXPECT_EQ(k.hit, HitsSymbol(c, k.x, k.y)) << k.x << "," << k.y;
}

TEST(MapGeometry, DragsKeepThePointerOverTheMiddleAndStopAtHalfASymbolFromTheEdges) {
    // 400 x 300: half a symbol is 3 % across and 4 % down.
    struct {
        int x, y, clientW, clientH;
        bool moved;
        int posX, posY;
    } cases[] = {
        {112, 162, 400, 300, true, 25, 50}, {12, 12, 400, 300, true, 0, 0},      // at the top-left limit
        {11, 100, 400, 300, false, 0, 0},                                        // 2 % < 3 %
        {100, 11, 400, 300, false, 0, 0},   {391, 290, 400, 300, true, 94, 92},  // 97 % and 96 %: the far limits
        {100, 291, 400, 300, false, 0, 0},  {392, 150, 400, 300, false, 0, 0},
        {100, 100, 0, 300, false, 0, 0},  // an empty screen never divides
        {100, 100, 400, 0, false, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
        // The window is given the client's size, which puts the far limits at 100 - 3 = 97 %
        // across and 100 - 4 = 96 % down. The first case is 28 % and 54 %, less half a symbol: 25
        // and 50.
        const DragTarget t = DragPosition(k.x, k.y, k.clientW, k.clientH, k.clientW, k.clientH);
        EXPECT_EQ(k.moved, t.moved);
        // A refused drag is checked by its flag alone; the positions in those table rows are
        // fillers.
        if (k.moved) {
            EXPECT_EQ(k.posX, t.positionX);
            EXPECT_EQ(k.posY, t.positionY);
        }
    }
}

TEST(MapGeometry, StoredRotatesOutsideTheEightDirectionsPointNorthAndAreTraced) {
    SetTraceSink(Collect);
    struct {
        int rotate, direction;
        bool traced;
    } cases[] = {{0, 0, false}, {7, 7, false}, {8, 0, true}, {-1, 0, true}, {1 << 30, 0, true}};
    for (const auto& k : cases) {
        // Without clearing, the trace of an earlier case would make a later silent one look
        // traced.
        g_traced.clear();
        EXPECT_EQ(k.direction, SymbolDirection(k.rotate)) << k.rotate;
        EXPECT_EQ(k.traced, !g_traced.empty()) << k.rotate;
    }
    // The sink belongs to the whole process, so the default is put back for the tests that follow.
    SetTraceSink(nullptr);
}

// The sizes are chosen to give both even and uneven divisions. Four cells on a width of 402 are
// (402 - 6) / 2 = 198 wide, so they run from 2 to 200 and from 202 to 400. Of 64 cells, the last
// row starts at 264 and is 36 high although the computed height is 35.5, because it runs on to the
// edge at 300.
TEST(MapGeometry, GridCellsLeaveTwoPixelGapsAndTheLastOnesReachTheEdge) {
    struct {
        int index, shown, w, h;
        bool ok;
        RECT r;
    } cases[] = {
        {0, 1, 402, 302, true, {2, 2, 400, 300}},
        {0, 4, 402, 302, true, {2, 2, 200, 150}},
        {3, 4, 402, 302, true, {202, 152, 400, 300}},
        {1, 9, 402, 302, true, {135, 2, 266, 100}},
        {8, 9, 402, 302, true, {268, 202, 400, 300}},
        {63, 64, 402, 302, true, {352, 264, 400, 300}},
        {4, 4, 402, 302, false, {}},
        {0, 5, 402, 302, false, {}},
        {-1, 4, 402, 302, false, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.index) + " of " + std::to_string(k.shown));
        RECT r{};
        // The fatal form stops the test here, so the sides are not compared when the result itself
        // is wrong.
        ASSERT_EQ(k.ok, GridCell(k.index, k.shown, k.w, k.h, r));
        if (!k.ok) continue;
        EXPECT_EQ(k.r.left, r.left);
        EXPECT_EQ(k.r.top, r.top);
        EXPECT_EQ(k.r.right, r.right);
        EXPECT_EQ(k.r.bottom, r.bottom);
    }
    // Every division tiles the grid: each cell starts two pixels after its neighbour ends.
    for (int n = 2; n <= 8; ++n) {
        RECT prev{}, r{};
        for (int c = 0; c < n; ++c) {
            // Indices below n stay in the first row, so this walks the columns only; the count n *
            // n is what makes the grid n wide.
            ASSERT_TRUE(GridCell(c, n * n, 402, 302, r));
            EXPECT_EQ(c == 0 ? 2 : prev.right + 2, r.left) << n;
            EXPECT_GT(r.right, r.left) << n;
            prev = r;
        }
        // After the loop r is the last column, which has to end 2 pixels before 402 whatever the
        // rounding of the others.
        EXPECT_EQ(400, r.right) << n;
    }
}

}  // namespace

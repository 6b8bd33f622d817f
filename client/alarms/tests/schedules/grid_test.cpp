// The weekly grid without a window: cells to ranges and back, the stored
// form, strokes that invert each touched cell once, ranges outside a day.
#include <alarms/WorkingHoursEditors.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Cells = std::vector<std::pair<int, int>>;  // (row, column) set

// The cells named are the only ones written, so the grid type itself has to start with all others
// at 0; the memcmp checks below depend on that.
tagWorkingHoursGrid GridOf(const Cells& cells) {
    tagWorkingHoursGrid g;
    for (auto [d, j] : cells) g.Selected[d][j] = 1;
    return g;
}

// The end column is not included: 16 to 19 gives columns 16, 17 and 18, which is 08:00 to 09:30.
Cells CellRun(int d, int from, int to) {
    Cells c;
    for (int j = from; j < to; ++j) c.emplace_back(d, j);
    return c;
}

TEST(WorkingHoursGrid, CellsToRangesAndBack) {
    Cells alternate;
    // Every second cell gives 24 separate runs, the most one row of 48 can hold.
    for (int j = 0; j < 48; j += 2) alternate.emplace_back(3, j);
    // Columns 10-11 and 13-14 are 05:00-06:00 and 06:30-07:30; the free column 12 must keep them
    // apart.
    Cells twoRuns = CellRun(4, 10, 12);
    for (auto c : CellRun(4, 13, 15)) twoRuns.push_back(c);
    struct Case {
        const char* name;
        Cells cells;
        size_t ranges;
        std::string firstTrace;  // of the first run emitted
    } cases[] = {
        {"Monday 08:00-09:30", CellRun(1, 16, 19), 1, "From 2/8/0 To 2/9/30\n"},
        {"whole Sunday", CellRun(0, 0, 48), 1, "From 1/0/0 To 1/24/0\n"},
        {"run to 23:30", CellRun(6, 40, 47), 1, "From 7/20/0 To 7/23/30\n"},
        {"alternate cells", alternate, 24, "From 4/0/0 To 4/0/30\n"},
        {"two runs, one cell apart", twoRuns, 2, "From 5/5/0 To 5/6/0\n"},
        {"empty grid", {}, 0, ""},
    };
    for (const Case& c : cases) {
        tagWorkingHoursGrid g = GridOf(c.cells);
        TimeRangeList list;
        std::vector<std::string> trace;
        // The trace gets its lines in the order the runs are found, while the list holds the
        // latest first, so trace.front() and list.back() describe the same run.
        g.CellsToTimeRanges(list, [&](const char* line) { trace.emplace_back(line); });
        ASSERT_EQ(list.size(), c.ranges) << c.name;
        ASSERT_EQ(trace.size(), c.ranges) << c.name;
        // An empty grid leaves no trace line, and front() on an empty vector is undefined.
        if (c.ranges) {
            EXPECT_EQ(trace.front(), c.firstTrace) << c.name;
        }
        for (const TimeRange& r : list) {
            EXPECT_EQ(r.FormDayOfWeek, r.ToDayOfWeek) << c.name;
            EXPECT_TRUE(r.FromMinute == 0 || r.FromMinute == 30) << c.name;
            EXPECT_TRUE(r.ToMinute == 0 || r.ToMinute == 30) << c.name;
            EXPECT_LT(r.FromHour * 60 + r.FromMinute, r.ToHour * 60 + r.ToMinute) << c.name << ": exclusive end";
        }
        if (c.ranges > 1) {
            EXPECT_GT(list.front().FromHour * 2, list.back().FromHour * 2) << "newest first";
        }
        tagWorkingHoursGrid back;
        back.TimeRangesToCells(list);
        // The whole array is compared, so a cell set in a wrong row fails as surely as a missing
        // one.
        EXPECT_EQ(std::memcmp(back.Selected, g.Selected, sizeof g.Selected), 0) << c.name;
    }
}

TEST(WorkingHoursGrid, StoredRangesSetOnlyTheirOwnRow) {
    auto range = [](int day, int fh, int fm, int th, int tm) {
        TimeRange r{};
        r.FormDayOfWeek = day;
        // 9 is no day of the week, so using it would show up as wrong cells.
        r.ToDayOfWeek = 9;  // never read
        r.FromHour = fh;
        r.FromMinute = fm;
        r.ToHour = th;
        r.ToMinute = tm;
        return r;
    };
    // A cell is set when its start lies inside the range. For 08:15-09:15 that holds for 08:30 and
    // 09:00 but not for 08:00. Days 0 and 8 would fall on rows -1 and 7, outside the grid, and
    // must set nothing.
    struct Case {
        const char* name;
        TimeRange range;
        Cells expected;
    } cases[] = {
        {"08:15-09:15 shows 08:30 and 09:00", range(2, 8, 15, 9, 15), CellRun(1, 17, 19)},
        {"to 23:00 leaves the last two cells", range(3, 22, 0, 23, 0), CellRun(2, 44, 46)},
        {"end not after start", range(2, 9, 0, 9, 0), {}},
        {"day 0", range(0, 1, 0, 2, 0), {}},
        {"day 8", range(8, 1, 0, 2, 0), {}},
        {"before midnight and past 24:00, clipped", range(4, -3, 0, 30, 0), CellRun(3, 0, 48)},
    };
    for (const Case& c : cases) {
        tagWorkingHoursGrid g;
        g.TimeRangesToCells(TimeRangeList{c.range});
        tagWorkingHoursGrid expected = GridOf(c.expected);
        EXPECT_EQ(std::memcmp(g.Selected, expected.Selected, sizeof g.Selected), 0) << c.name;
    }
}

TEST(WorkingHoursGrid, AStrokeInvertsEachTouchedCellOnce) {
    tagWorkingHoursGrid g;
    // 485 / 48 gives columns 10 wide with 5 left over, and 158 / 7 gives rows 22 high with 4 left
    // over.
    g.ComputeCellRects(RECT{0, 0, 485, 158});  // remainders go to the last column and row
    EXPECT_EQ(g.Cells[0][47].right, 485);
    EXPECT_EQ(g.Cells[6][0].bottom, 158);
    EXPECT_EQ(g.Cells[0][1].left, 10);
    g.Selected[1][3] = 1;  // a set cell in the stroke's way
    RECT last{};
    // 25 / 10 is column 2 and 30 / 22 is row 1; the cell's rectangle is returned through last.
    EXPECT_TRUE(g.MarkCellAt(25, 30, &last));  // Monday, column 2
    EXPECT_FALSE(g.MarkCellAt(26, 31)) << "a pending cell is not marked again";
    EXPECT_TRUE(g.MarkCellAt(35, 30));
    EXPECT_TRUE(g.MarkCellAt(25, 30 + 22)) << "Tuesday";
    EXPECT_FALSE(g.MarkCellAt(486, 30)) << "outside the grid";
    // The later calls passed no rectangle, so this is still the one of the first cell.
    EXPECT_EQ(last.left, 20);
    // x = 20 is the right edge of column 1 and the left edge of column 2, and y = 44 is shared by
    // rows 1 and 2. Both edges count as inside, and each row takes its first match.
    EXPECT_TRUE(g.MarkCellAt(20, 22 * 2)) << "on the line between two rows both rows get a cell";
    EXPECT_TRUE(g.Pending[1][1] && g.Pending[2][1]) << "and the left one of two columns";
    EXPECT_TRUE(g.Pending[1][2] && g.Pending[1][3]);
    // Applying inverts the pending cells and then clears the marks, so the next stroke can touch
    // the same cells again.
    g.ApplyPendingCells();
    EXPECT_TRUE(g.Selected[1][2]);
    EXPECT_FALSE(g.Selected[1][3]) << "a set cell is cleared";
    EXPECT_TRUE(g.Selected[2][2]);
    for (auto& row : g.Pending)
        for (BYTE p : row) EXPECT_EQ(p, 0);
}

}  // namespace

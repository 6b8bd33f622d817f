/*
 * Turns mouse positions on a week grid of half-hour cells, one row per day, into time ranges and
 * back. ComputeCellRects has to run first, because MarkCellAt tests points against the rectangles
 * it stores. Marking fills Pending, and ApplyPendingCells later flips the matching cells of
 * Selected. CellsToTimeRanges reads Selected, and TimeRangesToCells rebuilds it.
 */
#include <alarms/WorkingHoursGrid.h>

#include <cstdio>
#include <cstring>

void tagWorkingHoursGrid::ComputeCellRects(const RECT& grid) {
    Grid = grid;
    const int W = grid.right - grid.left, H = grid.bottom - grid.top;
    CellWidth = W * (1.0 / kCells);
    CellHeight = H * (1.0 / kDays);
    // Whole-pixel steps drop the fraction, so a cell width of 10.4 gives steps of 10; the last
    // column and row run to the grid's edge to take up the remainder.
    const int tw = static_cast<int>(CellWidth), th = static_cast<int>(CellHeight);
    for (int d = 0; d < kDays; ++d)
        for (int j = 0; j < kCells; ++j) {
            RECT& r = Cells[d][j];
            r.left = grid.left + j * tw;
            r.right = j == kCells - 1 ? grid.right : grid.left + (j + 1) * tw;
            r.top = grid.top + d * th;
            r.bottom = d == kDays - 1 ? grid.bottom : grid.top + (d + 1) * th;
        }
}

bool tagWorkingHoursGrid::MarkCellAt(int x, int y, RECT* last) {
    if (x < Grid.left || x > Grid.right || y < Grid.top || y > Grid.bottom) return false;
    bool any = false;
    for (int d = 0; d < kDays; ++d)
        for (int j = 0; j < kCells; ++j) {
            const RECT& r = Cells[d][j];
            if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
            // A cell is marked once until the marks are applied, so dragging back over it does not
            // undo it, and last keeps its earlier value.
            if (!Pending[d][j]) {
                Pending[d][j] = 1;
                any = true;
                if (last) *last = r;
            }
            break;
        }
    return any;
}

void tagWorkingHoursGrid::ApplyPendingCells() {
    for (int d = 0; d < kDays; ++d)
        for (int j = 0; j < kCells; ++j)
            if (Pending[d][j]) {
                Pending[d][j] = 0;
                Selected[d][j] = Selected[d][j] ? 0 : 1;
            }
}

void tagWorkingHoursGrid::SelectAll(bool on) { std::memset(Selected, on ? 1 : 0, sizeof Selected); }

void tagWorkingHoursGrid::CellsToTimeRanges(TimeRangeList& list, const std::function<void(const char*)>& trace) const {
    // The end e is exclusive: cells 17 to 34 of row 0 arrive as 17 and 35 and become day 1, 8:30
    // to 17:30.
    auto emit = [&](int d, int s, int e) {
        TimeRange r{};
        r.FormDayOfWeek = r.ToDayOfWeek = d + 1;
        r.FromHour = s / 2;
        r.FromMinute = s % 2 ? 30 : 0;
        r.ToHour = e / 2;
        r.ToMinute = e % 2 ? 30 : 0;
        if (trace) {
            char line[96];
            std::snprintf(line, sizeof line, "From %d/%d/%d To %d/%d/%d\n", r.FormDayOfWeek, r.FromHour, r.FromMinute,
                          r.ToDayOfWeek, r.ToHour, r.ToMinute);
            trace(line);
        }
        // Adding at the front leaves the ranges in reverse, the latest first, ahead of whatever
        // the list already held.
        list.push_front(r);
    };
    for (int d = 0; d < kDays; ++d) {
        int start = -1;
        BYTE previous = 0;
        for (int j = 0; j < kCells; ++j) {
            BYTE cell = Selected[d][j];
            if (cell != previous) {
                if (cell) start = j;
                else if (start >= 0) {
                    emit(d, start, j);
                    start = -1;
                }
            }
            previous = cell;
        }
        // A run that reaches the end of the day meets no unselected cell to close it, so it is
        // closed here.
        if (start >= 0) emit(d, start, kCells);
    }
}

void tagWorkingHoursGrid::TimeRangesToCells(const TimeRangeList& list) {
    std::memset(Selected, 0, sizeof Selected);
    std::memset(Pending, 0, sizeof Pending);
    for (const TimeRange& r : list) {
        const int day = r.FormDayOfWeek - 1;
        if (day < 0 || day >= kDays) continue;
        // Any minute above zero counts as the half hour: 8:10 and 8:45 both give cell 17.
        int s = r.FromHour * 2 + (r.FromMinute > 0 ? 1 : 0);
        int e = r.ToHour * 2 + (r.ToMinute > 0 ? 1 : 0);
        // A stored range reaching outside its day is clipped to the day.
        if (s < 0) s = 0;
        if (e > kCells) e = kCells;
        for (int j = s; j < e; ++j) Selected[day][j] = 1;
    }
}

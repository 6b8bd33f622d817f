// The weekly grid of a working-hour schedule: 7 days by 48 half-hour cells,
// row d = day d + 1 (0 Sunday .. 6 Saturday), column j = minutes 30·j to
// 30·j + 29. A mouse stroke marks the cells it touches pending; when it
// ends every pending cell has its selection inverted, once.
//
// The stored form is one range per maximal run of set cells of a day, From
// <= t < To, never across midnight, minutes 0 or 30, a run to the end of the
// day ending at 24:00 of the same day.
#pragma once

#include <alarmconsole/AlarmRuleRows.h>

#include <mfc/afxwin.h>

#include <functional>
#include <string>

struct tagWorkingHoursGrid {
    static constexpr int kDays = 7, kCells = 48;
    BYTE Selected[kDays][kCells] = {};
    BYTE Pending[kDays][kCells] = {};
    RECT Cells[kDays][kCells] = {};
    double CellWidth = 0, CellHeight = 0;
    RECT Grid = {};  // client rectangle of the grid control
    BYTE Stroke = 0;

    // Cell rectangles for the grid's client rectangle; the remainder of the
    // division goes to the last column and row.
    void ComputeCellRects(const RECT& grid);
    // Marks pending the cell of each row that holds the point (all edges
    // inclusive; the left of two columns on their line). False when nothing
    // new became pending; last gets the last cell marked.
    bool MarkCellAt(int x, int y, RECT* last = nullptr);
    // Every pending cell loses its mark and has its selection inverted.
    void ApplyPendingCells();
    void SelectAll(bool on);
    // The runs as ranges, each put at the head of the list (so the list runs
    // from Saturday's last run back to Sunday's first); trace gets
    // "From d/h/m To d/h/m\n" per range.
    void CellsToTimeRanges(TimeRangeList& list, const std::function<void(const char*)>& trace = nullptr) const;
    // Clears the grid and sets the cells of every range in the list. A minute
    // above 0 counts as the next half hour; cells outside the range's own
    // row are never set.
    void TimeRangesToCells(const TimeRangeList& list);
};

// Colours of the grid and its labels.
constexpr COLORREF kGridBackground = RGB(255, 255, 255);
constexpr COLORREF kGridPending = RGB(200, 200, 200);
constexpr COLORREF kGridSelected = RGB(255, 128, 192);
constexpr COLORREF kGridLabel = RGB(0, 0, 0);
constexpr COLORREF kGridStrong = RGB(64, 64, 64);
constexpr COLORREF kGridLight = RGB(125, 125, 125);

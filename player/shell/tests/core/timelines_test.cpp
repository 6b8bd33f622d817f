// The timelines' marks and the calendar's weeks as tables of cases.
#include <playershell/DialogPlayerControl.h>
#include <playershell/PcmWaveOut.h>
#include <playershell/Timelines.h>
#include <playershell/WndMultiTimeline.h>
#include <playershell/resource.h>

#include <mfc/app.h>
#include <mfc/frame.h>
#include <mfc/winuser.h>
#include <win/nullaudio.h>
#include <win/roots.h>
#include <zyvtest/Picture.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

constexpr int kStart = 1774004400;  // a whole hour
const DWORD kMask12[4] = {0x3, 0, 0, 0};

class Marks : public ::testing::Test {
protected:
    void SetUp() override { t.SetRange(kStart, 3600, kMask12); }
    CWndMPlayerTimeline t;
};

TEST(MarkRules, PrecedenceAndFlags) {
    // cell, mark -> result: 2 beats 3 beats 7 beats 1 beats 0; 4..6 yield to 2, 3, 7 but not to 1.
    const struct {
        BYTE cell, mark, result;
    } precedence[] = {{0, 1, 1}, {7, 2, 2}, {2, 3, 2}, {7, 3, 3}, {3, 7, 3}, {1, 7, 7}, {2, 1, 2},
                      {4, 1, 4}, {5, 1, 5}, {6, 1, 6}, {4, 3, 3}, {6, 7, 7}, {5, 2, 2}, {0, 7, 7}};
    for (const auto& c : precedence)
        EXPECT_EQ(talplayer::MarkWithPrecedence(c.cell, c.mark), c.result) << int(c.cell) << "<-" << int(c.mark);
    const struct {
        unsigned flags;
        BYTE mark;
    } flags[] = {{0, 1}, {0x01, 2}, {0x03, 2}, {0x02, 3}, {0x04, 4}, {0x08, 5}, {0x10, 6}, {0x20, 7}, {0x30, 7},
                 {0x100, 1}};
    for (const auto& c : flags) EXPECT_EQ(talplayer::MarkOfFlags(c.flags & 0xFF), c.mark) << std::hex << c.flags;
    const struct {
        int length, scale;
    } scales[] = {{1, 0}, {600, 0}, {601, 1}, {1800, 1}, {3600, 2}, {10800, 3}, {21600, 4}, {43200, 5}, {86400, 6},
                  {86401, 0}};
    for (const auto& c : scales) EXPECT_EQ(talplayer::TimelineScaleForLength(c.length), c.scale) << c.length;
}

TEST_F(Marks, EventCodesOpenContinueAndClose) {
    // A begin only notes; a continue paints up to itself and reopens; an end closes.
    t.AddEventCode(1, 0x20001, kStart + 10);
    EXPECT_EQ(t.GetMarkAt(1, kStart + 10), 0);
    EXPECT_FALSE(t.HasMarks());
    t.AddEventCode(1, 0x20002, kStart + 20);
    t.AddEventCode(1, 0x20002, kStart + 30);
    t.AddEventCode(1, 0x20003, kStart + 40);
    for (int s : {10, 20, 25, 30, 40}) EXPECT_EQ(t.GetMarkAt(1, kStart + s), 1) << s;
    EXPECT_EQ(t.GetMarkAt(1, kStart + 41), 0);
    EXPECT_EQ(t.GetMarkAt(2, kStart + 20), 0);
    EXPECT_TRUE(t.ChannelHasMarks(1));
    EXPECT_FALSE(t.ChannelHasMarks(2));
    // An end whose begin was never seen paints from offset 0.
    t.AddEventCode(2, 0x20006, kStart + 5);
    for (int s : {0, 5}) EXPECT_EQ(t.GetMarkAt(2, kStart + s), 2) << s;
    // An event of kind B (2) over the recorded seconds wins; a later kind C (3) does not replace it.
    t.AddEventCode(1, 0x20004, kStart + 15);
    t.AddEventCode(1, 0x20006, kStart + 18);
    t.AddEventCode(1, 0x20007, kStart + 12);
    t.AddEventCode(1, 0x20009, kStart + 25);
    const struct {
        int s;
        BYTE mark;
    } expect[] = {{11, 1}, {12, 3}, {14, 3}, {15, 2}, {18, 2}, {19, 3}, {25, 3}, {26, 1}};
    for (const auto& c : expect) EXPECT_EQ(t.GetMarkAt(1, kStart + c.s), c.mark) << c.s;
    // Codes outside the range of kinds touch nothing.
    t.AddEventCode(1, 0x2000D, kStart + 100);
    t.AddEventCode(1, 0x20000, kStart + 100);
    EXPECT_EQ(t.GetMarkAt(1, kStart + 100), 0);
}

TEST_F(Marks, ClippingAtTheRangeEnds) {
    // At exactly the end: the last second; after it: dropped.
    t.AddEventCode(1, 0x20001, kStart + 3590);
    t.AddEventCode(1, 0x20003, kStart + 3600);
    EXPECT_EQ(t.GetMarkAt(1, kStart + 3599), 1);
    t.AddEventCode(2, 0x2000A, kStart + 3590);
    t.AddEventCode(2, 0x2000C, kStart + 3601);
    EXPECT_EQ(t.GetMarkAt(2, kStart + 3599), 0);
    EXPECT_EQ(t.GetMarkAt(1, kStart + 3600), 0);  // outside the range
    // Before the start: moved to the start; the row is written without
    // precedence, the summary with it.
    t.AddMarkRange(2, 0x01, kStart, kStart + 1);  // 2 in row and summary
    t.AddEventCode(2, 0x20003, kStart - 50);
    EXPECT_EQ(t.GetMarkAt(2, kStart), 1);
    EXPECT_EQ(t.SummaryMarks()[0], 2);
    // Mark ranges keep the larger value and stay inside the range.
    t.AddMarkRange(2, 0x10, kStart + 100, kStart + 101);
    t.AddMarkRange(2, 0x00, kStart + 100, kStart + 102);
    EXPECT_EQ(t.GetMarkAt(2, kStart + 100), 6);
    EXPECT_EQ(t.GetMarkAt(2, kStart + 102), 1);
    t.AddMarkRange(2, 0x01, kStart + 3599, kStart + 3600);  // past the end: nothing
    t.AddMarkRange(2, 0x01, kStart - 1, kStart + 5);        // before the start: nothing
    EXPECT_EQ(t.GetMarkAt(2, kStart + 3599), 0);
    EXPECT_EQ(t.GetMarkAt(2, kStart + 3), 0);
    t.AddMarkRange(9, 0x01, kStart + 3, kStart + 5);  // no row for the channel
    EXPECT_EQ(t.GetMarkAt(9, kStart + 3), 0);
}

TEST_F(Marks, OpenIntervalsCloseWithinTheLimit) {
    const int close = kStart + 1000;
    t.AddEventCode(1, 0x20001, close - 301);  // last - openStart = 300: marked
    t.AddEventCode(2, 0x20004, close - 302);  // 301: left unmarked
    const bool summaryBefore = t.HasMarks();
    t.CloseOpenIntervals(close, 300);
    EXPECT_EQ(t.GetMarkAt(1, close - 301), 1);
    EXPECT_EQ(t.GetMarkAt(1, close - 1), 1);
    EXPECT_EQ(t.GetMarkAt(1, close), 0);
    EXPECT_EQ(t.GetMarkAt(2, close - 1), 0);
    EXPECT_TRUE(t.ChannelHasMarks(1));
    EXPECT_EQ(t.HasMarks(), summaryBefore);  // the summary's flag is not touched
    // The intervals stay open: a limit of 0 now closes channel 2's too, and a
    // later continue still paints from the old begin.
    t.CloseOpenIntervals(0, 0);
    EXPECT_EQ(t.GetMarkAt(2, kStart + 3599), 2);
    t.AddEventCode(1, 0x20002, close + 10);
    EXPECT_EQ(t.GetMarkAt(1, close + 10), 1);
}

TEST(MarksRange, SixteenLowestChannelsAndNoRangeChanges) {
    CWndMPlayerTimeline t;
    const DWORD all[4] = {0xFFFFFFFF, 0, 0, 0};
    t.SetRange(kStart, 600, all);
    t.AddMark(16, 0, kStart + 1);
    t.AddMark(17, 0, kStart + 1);
    EXPECT_TRUE(t.ChannelHasMarks(16));
    EXPECT_FALSE(t.ChannelHasMarks(17));
    const DWORD none[4] = {};
    t.SetRange(kStart + 600, 0, all);
    t.SetRange(kStart + 600, 600, none);
    EXPECT_EQ(t.GetStart(), kStart);
    EXPECT_EQ(t.GetMarkAt(16, kStart + 1), 1);
}

// ---- the day timeline ----

class Day : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        const DWORD masks[4] = {0x3, 0, 0, 0};
        d.SetChannelsAndDate(masks, 2026, 3, 20);
    }
    time_t At(int minute) const { return d.DayStart() + minute * 60; }
    CWndDayTimeline d;
};

TEST_F(Day, MinutesEventsAndPixels) {
    EXPECT_EQ(d.SetMinutes(-5, 10, 1), 11);
    EXPECT_EQ(d.SetMinutes(1430, 2000, 2), 1440);
    EXPECT_EQ(d.Record().minutes[0], 1);
    d.SetMinutes(5, 5, 2);
    d.SetMinutes(5, 5, 1);  // 1 does not replace 2
    EXPECT_EQ(d.Record().minutes[5], 2);
    // An event from 30 minutes before midnight to 00:10 fills minutes 0 to 10.
    d.AddEventMark(2, At(-30), 2, 1);
    d.AddEventMark(2, At(10), 2, 0);
    for (int m = 0; m <= 10; ++m) EXPECT_EQ(d.Record().minutes[m], 2) << m;
    // A continue without a begin writes nothing but opens the slot.
    d.AddEventMark(1, At(100), 1, 2);
    EXPECT_EQ(d.Record().minutes[100], 0);
    d.AddEventMark(1, At(110), 1, 2);
    EXPECT_EQ(d.Record().minutes[105], 1);
    // Channels outside the masks, unknown kinds, and more than an hour off the day.
    d.AddEventMark(3, At(200), 1, 1);
    d.AddEventMark(3, At(210), 1, 0);
    d.AddEventMark(1, At(300), 5, 1);
    d.AddEventMark(1, At(-61), 3, 1);
    d.AddEventMark(1, At(1440), 3, 0);
    EXPECT_EQ(d.Record().minutes[205], 0);
    EXPECT_EQ(d.Record().minutes[1439], 2);  // from SetMinutes above only
    // 218 pixels: about 6.6 minutes each; one event minute colours its column.
    d.Layout(228, 100);
    ASSERT_EQ(d.Pixels().size(), 218u);
    d.SetMinutes(600, 700, 1);
    d.SetMinutes(650, 650, 2);
    d.Redraw();
    const size_t p = static_cast<size_t>(650 / (1440.0f / 218));
    EXPECT_EQ(d.Pixels()[p], 2);
    EXPECT_EQ(d.Pixels()[p - 2], 1);
    EXPECT_EQ(d.Pixels()[p + 3], 1);
}

TEST_F(Day, ClicksAndDates) {
    d.Layout(228, 100);
    // The right edge of the bar is 23:59, never the next day; off the bar nothing.
    EXPECT_EQ(d.HitTestTime(5 + 218, 30), At(1439));
    EXPECT_EQ(d.HitTestTime(5, 30), At(0));
    EXPECT_EQ(d.HitTestTime(4, 30), 0);
    EXPECT_EQ(d.HitTestTime(100, 25), 0);
    EXPECT_EQ(d.HitTestTime(100, 26 + 44 + 30), 0);
    EXPECT_EQ(d.HitTestTime(5 + 109, 30), At(720));
    // The same date keeps the marks; another clears them and the masks.
    d.SetMinutes(0, 0, 1);
    d.SetDate(2026, 3, 20);
    EXPECT_EQ(d.Record().minutes[0], 1);
    d.SetDate(2026, 3, 21);
    EXPECT_EQ(d.Record().minutes[0], 0);
    EXPECT_EQ(d.Record().masks[0], 0u);
}

// ---- the calendar ----

TEST(Calendar, WeeksFrom1990To2035) {
    setenv("TZ", "UTC", 1);
    tzset();
    CWndCalendar c;
    // Every month of the range: day 1 in the cell of its weekday, the days in
    // order, nothing before or after.
    for (int y = 1990; y <= 2035; ++y)
        for (int m = 1; m <= 12; ++m) {
            ASSERT_TRUE(c.ShowMonth(y, m)) << y << "-" << m;
            struct tm f{};
            f.tm_year = y - 1900;
            f.tm_mon = m - 1;
            f.tm_mday = 1;
            f.tm_hour = 12;
            const time_t first = timegm(&f);
            struct tm g{};
            gmtime_r(&first, &g);
            ASSERT_EQ(c.FirstCell(), g.tm_wday) << y << "-" << m;
            int last = 0;
            for (int cell = 0; cell < 42; ++cell)
                if (c.CellDay(cell)) {
                    ASSERT_EQ(c.CellDay(cell), cell - c.FirstCell() + 1);
                    last = c.CellDay(cell);
                }
            f.tm_mon = m;  // the first of the next month, less a day
            const time_t next = timegm(&f);
            struct tm h{};
            const time_t lastDay = next - 86400;
            gmtime_r(&lastDay, &h);
            ASSERT_EQ(last, h.tm_mday) << y << "-" << m;
        }
    // The edges of the range.
    EXPECT_FALSE(c.ShowMonth(1989, 12));
    EXPECT_FALSE(c.ShowMonth(2036, 1));
    EXPECT_FALSE(c.ShowMonth(2000, 13));
    ASSERT_TRUE(c.ShowMonth(1990, 1));
    int y = 0, m = 0;
    c.GoToPreviousMonth(&y, &m);
    EXPECT_EQ(y * 100 + m, 198912);
    EXPECT_EQ(c.ShownYear() * 100 + c.ShownMonth(), 199001);
    ASSERT_TRUE(c.ShowMonth(2035, 12));
    c.GoToNextMonth(&y, &m);
    EXPECT_EQ(y * 100 + m, 203601);
    EXPECT_EQ(c.ShownYear() * 100 + c.ShownMonth(), 203512);
}

TEST(Calendar, FlagsAndHits) {
    CWndCalendar c;
    ASSERT_TRUE(c.ShowMonth(2026, 2));  // starts on a Sunday
    EXPECT_EQ(c.FirstCell(), 0);
    BYTE flags[31] = {};
    flags[0] = flags[27] = flags[28] = flags[30] = 1;  // days 29 and 31 do not exist
    c.SetDayFlags(flags, 31);
    EXPECT_EQ(c.CellRecorded(0), 1);
    EXPECT_EQ(c.CellRecorded(27), 1);
    EXPECT_EQ(c.CellDay(28), 0);  // marked, but no day: nothing drawn
    ASSERT_TRUE(c.ShowMonth(2025, 11));  // starts on a Saturday
    EXPECT_EQ(c.FirstCell(), 6);
    c.Layout(225, 211);  // cells 32 x 30, grid 224 x 180
    const struct {
        int x, y, cell;
    } hits[] = {{10, 35, 0}, {10, 20, -1}, {224, 35, -1}, {223, 35, 6}, {10, 209, 35}, {10, 210, -1}, {0, 35, -1}};
    for (const auto& h : hits) EXPECT_EQ(c.HitTest(h.x, h.y), h.cell) << h.x << "," << h.y;
}

}  // namespace

// The Rifatron blocks: a time that cannot be converted ends the list without
// leaving the handler; the blocks before it stay marked.
TEST(RifaBlocks, BadTimeEndsTheListKeepingEarlierMarks) {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(AfxWinInit());
    auto* host = new CFrameWnd;  // deletes itself with its window
    ASSERT_TRUE(host->Create(nullptr, "bar", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 140)));
    CDialogPlayerControl bar(host);
    ASSERT_TRUE(bar.Create(IDD_PLAYER_CONTROL, host));
    const DWORD masks[4] = {0x3, 0, 0, 0};
    bar.SetPlayRange(kStart, 3600, masks, kStart);
    BYTE blocks[3 * 24] = {};
    auto put = [&](int i, uint16_t channel, uint16_t flags, int64_t from, int64_t to) {
        std::memcpy(blocks + i * 24, &channel, 2);
        std::memcpy(blocks + i * 24 + 2, &flags, 2);
        std::memcpy(blocks + i * 24 + 8, &from, 8);
        std::memcpy(blocks + i * 24 + 16, &to, 8);
    };
    put(0, 1, 0, kStart + 10, kStart + 20);
    put(1, 1, 0, INT64_MAX, kStart + 40);
    put(2, 2, 0x01, kStart + 30, kStart + 40);
    EXPECT_EQ(bar.ShowRifaBlocks(blocks, 3), 1);
    EXPECT_EQ(bar.Timeline().GetMarkAt(1, kStart + 15), 1);
    EXPECT_EQ(bar.Timeline().GetMarkAt(2, kStart + 35), 0);
    put(1, 1, 0, kStart + 30, kStart + 40);
    EXPECT_EQ(bar.ShowRifaBlocks(blocks, 3), 3);
    EXPECT_EQ(bar.Timeline().GetMarkAt(2, kStart + 35), 2);
    bar.DestroyWindow();
    host->DestroyWindow();
}

// ---- the multi-channel timeline window ----

TEST(MultiTimelineWindow, LayoutZoomClicksBusyAndCells) {
    static zyvtest::TempRoot root;
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_STREQ((const char*)talplayer::MultiTimelineLengthText(5400), "1 hour 30 min.");
    EXPECT_STREQ((const char*)talplayer::MultiTimelineLengthText(7200), "2 hour");
    EXPECT_STREQ((const char*)talplayer::MultiTimelineLengthText(600), "10 min.");
    ASSERT_TRUE(AfxWinInit());
    auto* host = new CFrameWnd;  // deletes itself with its window
    ASSERT_TRUE(host->Create(nullptr, "search", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 400)));
    host->ShowWindow(SW_SHOW);
    CWndMultiTimeline t;
    // 853 x 339: bars 800 wide, rows 17 high with 7-pixel cells.
    ASSERT_TRUE(t.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 853, 339), host, 1604));
    DWORD mask[4] = {};
    for (int ch = 1; ch <= 20; ++ch) AddChannelToMask(ch, mask, mask + 2);
    t.SetRange(kStart, kStart + 3600, mask, kStart, 0, 0);  // before the first paint: nothing
    EXPECT_EQ(t.Data().End(), 0);
    t.UpdateWindow();
    zyvtest::PumpMessagesUntil([] { return false; }, 2);
    EXPECT_EQ(t.BarWidth(), 800);
    EXPECT_EQ(t.RowHeight(), 17);
    t.SetRange(kStart, kStart + 3600, mask, kStart - 5, kStart - 100, kStart + 1000);
    EXPECT_EQ(t.GetCursorTime(), kStart);
    EXPECT_EQ(t.Data().Row(15).channel, 16);  // the 16 lowest channels
    CWnd* zoomIn = t.GetDlgItem(IDC_MTL_ZOOM_IN);
    CWnd* zoomOut = t.GetDlgItem(IDC_MTL_ZOOM_OUT);
    ASSERT_TRUE(zoomIn && zoomOut);
    EXPECT_FALSE(zoomIn->IsWindowEnabled());
    EXPECT_FALSE(zoomOut->IsWindowEnabled());

    // The buttons by the range's scale.
    const struct {
        int length;
        bool in, out;
    } scales[] = {{600, false, true}, {3600, true, true}, {86400, true, false}, {90000, false, true}};
    for (const auto& c : scales) {
        SCOPED_TRACE(c.length);
        t.SetRange(kStart, kStart + c.length, mask, kStart, 0, 0);
        t.EnableZoom(true, true);
        EXPECT_EQ(zoomIn->IsWindowEnabled() != FALSE, c.in);
        EXPECT_EQ(zoomOut->IsWindowEnabled() != FALSE, c.out);
    }
    t.EnableZoom(false, true);
    EXPECT_FALSE(zoomIn->IsWindowEnabled());
    EXPECT_FALSE(zoomOut->IsWindowEnabled());

    // A click moves the cursor and tells the parent; busy or without clicks nothing.
    t.SetRange(kStart, kStart + 3600, mask, kStart, 0, 0);
    t.EnableZoom(true, true);
    const int expect = kStart + static_cast<int>(400 / (799.0 / 3600) + 0.5);
    EXPECT_EQ(t.TimeAtPoint(452, 20), expect);
    EXPECT_EQ(t.TimeAtPoint(50, 20), 0);    // the label column
    EXPECT_EQ(t.TimeAtPoint(452, 300), 0);  // under the rows
    auto posted = [&](UINT message, LPARAM* value) {
        MSG m;
        if (!::PeekMessage(&m, host->m_hWnd, message, message, PM_REMOVE)) return false;
        if (value) *value = m.lParam;
        return true;
    };
    t.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(452, 20));
    LPARAM at = 0;
    EXPECT_TRUE(posted(WM_MULTITIMELINE_CLICK, &at));
    EXPECT_EQ(at, expect);
    EXPECT_EQ(t.GetCursorTime(), expect);
    t.SetBusy(true);
    EXPECT_FALSE(zoomIn->IsWindowEnabled());
    t.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(152, 20));
    EXPECT_FALSE(posted(WM_MULTITIMELINE_CLICK, nullptr));
    EXPECT_EQ(t.GetCursorTime(), expect);
    t.SendMessage(WM_TIMER, 501, 0);  // the busy state runs out
    EXPECT_FALSE(t.IsBusy());
    EXPECT_TRUE(t.ClicksEnabled());
    EXPECT_TRUE(zoomIn->IsWindowEnabled());
    t.EnableZoom(true, false);
    t.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(152, 20));
    EXPECT_FALSE(posted(WM_MULTITIMELINE_CLICK, nullptr));
    t.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MTL_ZOOM_OUT, BN_CLICKED), 0);
    EXPECT_TRUE(posted(WM_MULTITIMELINE_ZOOM_OUT, nullptr));

    // Rows copied out, and the cells drawn green for recordings and dark red
    // for events, nothing where no mark is.
    t.AddMarkRange(1, kStart + 100, kStart + 200, 1);
    t.AddMarkRange(2, kStart + 100, kStart + 200, 2);
    TimelineRow copy;
    EXPECT_FALSE(t.CopyRow(0, &copy));  // the caller's row has no array
    copy.marks.resize(1);
    ASSERT_TRUE(t.CopyRow(0, &copy));
    EXPECT_EQ(copy.channel, 1);
    ASSERT_EQ(copy.marks.size(), 3600u);
    EXPECT_EQ(copy.marks[150], 1);
    t.SelectRow(1);
    t.Invalidate();
    zyvtest::PumpMessagesUntil([] { return false; }, 4);
    zyv::PumpUiEvents();
    const std::string png = zyv::RuntimeRoot() + "/multi.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(t.m_hWnd, png.c_str()));
    zyvtest::Picture p(png);
    ASSERT_FALSE(p.IsNull());
    const int x = static_cast<int>(150 * (799.0 / 3600) + 51.5);
    EXPECT_EQ(p.Pixel(x, 0 * 17 + 24) & 0xFFFFFF, 0x008000u);
    EXPECT_EQ(p.Pixel(x, 1 * 17 + 24) & 0xFFFFFF, 0x800000u);
    EXPECT_EQ(p.Pixel(x + 100, 0 * 17 + 24) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(p.Pixel(x, 2 * 17 + 24) & 0xFFFFFF, 0x000000u);
    t.DestroyWindow();
    host->DestroyWindow();
}

// ---- the control bar's status box ----

TEST(PlayStatus, TextsByModeSpeedAndPosition) {
    setenv("TZ", "UTC", 1);
    tzset();
    const struct {
        int mode, speed;
        time_t at;
        const char *text, *speedText, *date, *time;
    } cases[] = {
        {0, 1, kStart, "", "", "", ""},  // nothing in mode 0, even with a position
        {1, 1, kStart, "ВОСПРОИЗВЕДЕНИЕ", "x1", "2026-03-20", "11:00:00"},
        {2, 0, kStart + 61, "ОБРАТНОЕ ВОСПРОИЗВЕДЕНИЕ", "x0.5", "2026-03-20", "11:01:01"},
        {3, 5, kStart, "ПОКАДРОВОЕ ПРЯМОЕ ВОСПРОИЗВЕДЕНИЕ", "x16", "2026-03-20", "11:00:00"},
        {4, 3, 0, "ПОКАДРОВОЕ ОБРАТНОЕ ВОСПРОИЗВЕДЕНИЕ", "x4", "", ""},  // no position: no date
        {256, 4, kStart, "ПАУЗА", "", "", ""},                            // pause: the mode only
        {9, 6, kStart, "", "", "2026-03-20", "11:00:00"},                  // unknown mode and speed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const talplayer::PlayStatusTexts t = talplayer::MakePlayStatusTexts(c.mode, c.speed, c.at);
        EXPECT_STREQ((const char*)t.mode, c.text);
        EXPECT_STREQ((const char*)t.speed, c.speedText);
        EXPECT_STREQ((const char*)t.date, c.date);
        EXPECT_STREQ((const char*)t.time, c.time);
    }
}

// The box on the bar: laid out under the timeline in its colours with the
// shadow, following the bar's direction, speed and position, and drawn with
// its texts only where they belong.
TEST(PlayStatus, OnTheBarDrawnByMode) {
    static zyvtest::TempRoot root;
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(AfxWinInit());
    auto* host = new CFrameWnd;  // deletes itself with its window
    ASSERT_TRUE(host->Create(nullptr, "bar", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 170)));
    host->ShowWindow(SW_SHOW);
    CDialogPlayerControl bar(host);
    ASSERT_TRUE(bar.Create(IDD_PLAYER_CONTROL, host));
    bar.MoveWindow(0, 0, 800, 130);
    bar.ShowWindow(SW_SHOW);
    CWndPlayStatus& box = bar.StatusBox();
    ASSERT_TRUE(box.m_hWnd);
    CRect r;
    box.GetWindowRect(&r);
    bar.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(40, 59, 40 + 800 - 42, 59 + 32));
    const COLORREF back = RGB(217, 193, 121);
    EXPECT_EQ(box.GetBackColor(), back);
    EXPECT_TRUE(box.HasShadow());
    EXPECT_EQ(box.GetShadowColor(), RGB(167, 143, 71));
    const DWORD masks[4] = {0x1, 0, 0, 0};
    bar.SetPlayRange(kStart, 3600, masks, kStart - 100);  // clamped into the range
    EXPECT_EQ(box.GetPositionTime(), kStart);
    EXPECT_EQ(box.GetPlayMode(), 0);
    bar.SetPlayDirection(1);
    bar.ShowPlayStatus(kStart + 30);
    EXPECT_EQ(box.GetPlayMode(), 1);
    EXPECT_EQ(box.GetPositionTime(), kStart + 30);
    bar.SpeedUp();
    bar.ShowModeAndSpeed(1, bar.SpeedIndex());
    EXPECT_EQ(box.GetSpeed(), 2);

    // Pixels: the edge, the inside's colour, and where text was drawn.
    const std::string png = zyv::RuntimeRoot() + "/status.png";
    auto grab = [&](int mode) {
        bar.ShowModeAndSpeed(mode, 2);
        box.Invalidate();
        zyvtest::PumpMessagesUntil([] { return false; }, 4);
        zyv::PumpUiEvents();
        std::filesystem::remove(png);
        EXPECT_TRUE(zyv::GrabWindowToPng(box.m_hWnd, png.c_str()));
        return std::make_unique<zyvtest::Picture>(png);
    };
    // Columns of the box holding a pixel other than the background colour.
    auto inked = [&](const zyvtest::Picture& p, int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = 4; y < p.Height() - 4; ++y)
                if ((p.Pixel(x, y) & 0xFFFFFF) != 0xD9C179u) {
                    ++n;
                    break;
                }
        return n;
    };
    const int w = r.Width();
    {
        auto p = grab(1);
        ASSERT_FALSE(p->IsNull());
        EXPECT_EQ(p->Pixel(0, 0) & 0xFFFFFF, 0xA0A0A0u);  // the flat edge
        EXPECT_EQ(p->Pixel(2, 2) & 0xFFFFFF, 0xD9C179u);  // the inside
        EXPECT_GT(inked(*p, 5, w - 205), 20);           // the mode
        EXPECT_GT(inked(*p, w - 205, w - 155), 3);      // the speed
        EXPECT_GT(inked(*p, w - 155, w - 5), 40);       // date and time
    }
    {
        auto p = grab(256);  // pause: the mode only
        EXPECT_GT(inked(*p, 5, w - 205), 10);
        EXPECT_EQ(inked(*p, w - 205, w - 3), 0);
    }
    {
        auto p = grab(0);  // nothing but the frame and background
        EXPECT_EQ(inked(*p, 3, w - 3), 0);
    }
    bar.ResetControls();
    EXPECT_EQ(box.GetPlayMode(), 0);
    EXPECT_EQ(box.GetSpeed(), 1);
    bar.DestroyWindow();
    host->DestroyWindow();
}

// ---- the wave output, on the null audio device ----

TEST(WaveOut, BlocksInTurnLongBlocksSplitBusyBuffersWaitedFor) {
    setenv("ZYV_AUDIO", "null", 1);
    zyv::nullaudio::Reset();
    CPcmWaveOut out;
    ASSERT_TRUE(out.Open(0));
    out.SetRefillWait(50);
    zyv::nullaudio::Hold(true);
    std::vector<BYTE> pcm(40000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<BYTE>(i * 7);
    // Four blocks use the four buffers in turn; a fifth finds buffer 0 still
    // playing and is left out after the bounded wait.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out.Write(pcm.data() + i * 3200, 3200), i + 1);
    EXPECT_EQ(out.Write(pcm.data() + 4 * 3200, 3200), 0);
    zyv::nullaudio::Hold(false);
    ASSERT_TRUE(zyv::nullaudio::WaitPlayed(4 * 3200, 20000));
    std::vector<uint8_t> played = zyv::nullaudio::Played();
    ASSERT_EQ(played.size(), 4u * 3200);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), pcm.begin()));
    // Once played, buffer 0 is taken again; a block longer than a buffer
    // goes out as several, whole and in order.
    zyv::nullaudio::Reset();
    zyv::nullaudio::SetPacing(false);
    EXPECT_EQ(out.Write(pcm.data(), 40000), 3);  // buffers 0, 1, 2
    ASSERT_TRUE(zyv::nullaudio::WaitPlayed(40000, 20000));
    played = zyv::nullaudio::Played();
    ASSERT_EQ(played.size(), 40000u);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), pcm.begin()));
    out.SetVolume(50);
    EXPECT_EQ(zyv::nullaudio::LastDevice().volume, (0xFFFFu * 50 / 100) * 0x10001u);
    out.SetVolume(101);  // ignored
    EXPECT_EQ(zyv::nullaudio::LastDevice().volume, (0xFFFFu * 50 / 100) * 0x10001u);
    zyv::nullaudio::Reset();
}

// ---- the multi-channel timeline's marks ----

TEST(MultiTimeline, NothingBeyondTheRecordEnd) {
    CMultiTimelineData t;
    const DWORD all[4] = {0xFFFFFFFF, 0, 0, 0};
    const int recordEnd = kStart + 1000;
    t.SetRange(kStart, kStart + 3600, all, kStart - 5, kStart - 100, recordEnd);
    EXPECT_EQ(t.GetCursorTime(), kStart);  // a cursor outside the range goes to its start
    EXPECT_EQ(t.RecordEndOffset(), 1000);
    const struct {
        int channel, from, to;
        BYTE mark;
        int at;
        BYTE expect;
    } marks[] = {
        {1, kStart + 990, kStart + 1010, 2, kStart + 999, 2},  // up to the record end
        {1, kStart + 990, kStart + 1010, 2, kStart + 1000, 0},  // and not beyond
        {2, kStart + 10, kStart + 20, 3, kStart + 15, 3},
        {17, kStart + 10, kStart + 20, 3, kStart + 15, 0},      // the 16 lowest channels only
        {3, kStart - 1, kStart + 20, 3, kStart + 15, 0},        // before the range: nothing
        {3, kStart + 3599, kStart + 3600, 3, kStart + 3599, 0},  // past its end: nothing
    };
    for (const auto& c : marks) {
        t.AddMarkRange(c.channel, c.from, c.to, c.mark);
        EXPECT_EQ(t.GetMarkAt(c.channel, c.at), c.expect) << c.channel << " " << (c.at - kStart);
    }
    EXPECT_EQ(t.GetMarkAt(2, kStart + 3600), 0);  // the range end itself
    EXPECT_EQ(t.GetFirstMarkTime(), kStart + 10);
    // Open intervals close only up to the record end, within the limit.
    t.AddEventState(4, kStart + 800, 1, 1);
    t.AddEventState(5, kStart + 500, 2, 1);
    t.CloseOpenIntervals(kStart + 3000, 300);
    EXPECT_EQ(t.GetMarkAt(4, kStart + 999), 1);   // last = 999: 199 seconds open
    EXPECT_EQ(t.GetMarkAt(4, kStart + 1000), 0);
    EXPECT_EQ(t.GetMarkAt(5, kStart + 999), 0);   // 499 seconds: beyond the limit
    t.CloseOpenIntervals(0, 0);
    EXPECT_EQ(t.GetMarkAt(5, kStart + 999), 2);
    // An end beyond the record end writes up to it, with precedence.
    t.AddEventState(6, kStart + 990, 7, 1);
    t.AddEventState(6, kStart + 2000, 7, 0);
    EXPECT_EQ(t.GetMarkAt(6, kStart + 999), 7);
    EXPECT_EQ(t.GetMarkAt(6, kStart + 1001), 0);
    t.AddEventState(6, kStart + 995, 2, 0);  // kind 2 over 7 from offset 0
    EXPECT_EQ(t.GetMarkAt(6, kStart + 995), 2);
    EXPECT_TRUE(t.HasAnyMarks());
    t.Clear();
    EXPECT_FALSE(t.HasAnyMarks());
}

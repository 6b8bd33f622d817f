// The control bar's timeline, the day timeline and the month calendar.
#include <playershell/PlayerHelpers.h>
#include <playershell/Timelines.h>

#include <mfc/gdi.h>
#include <mfc/paint.h>
#include <mfc/winuser.h>
#include <zyvcommon/Console.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace talplayer {

// Ranks marks 2, 3, 7, 1 from strongest to weakest, with 0 as empty. A 3 written on a 7 gives 3,
// while a 7 written on a 3 leaves the 3. Any other mark value, 0 included, leaves the cell
// unchanged.
BYTE MarkWithPrecedence(BYTE cell, BYTE mark) {
    switch (mark) {
    case 2: return 2;
    case 3: return cell == 2 ? cell : 3;
    case 7: return cell == 2 || cell == 3 ? cell : 7;
    case 1: return cell == 0 ? 1 : cell;
    default: return cell;
    }
}

// Tests the bits in a fixed order and lets the first hit decide, so several set bits still give
// one mark: 0x03 gives 2. With none of the six bits set the result is 1, not 0.
BYTE MarkOfFlags(unsigned flags) {
    if (flags & 0x01) return 2;
    if (flags & 0x02) return 3;
    if (flags & 0x04) return 4;
    if (flags & 0x08) return 5;
    // 0x20 is tested ahead of 0x10, so flags 0x30 give 7 and not 6.
    if (flags & 0x20) return 7;
    if (flags & 0x10) return 6;
    return 1;
}

// The twelve codes form four kinds of three consecutive codes each. 0x20005 has n = 4, so its kind
// is 4 / 3 + 1 = 2 and its phase is 2. Out-of-range codes return 0 and leave *phase untouched.
int EventKindOfCode(DWORD code, int* phase) {
    if (code < 0x20001 || code > 0x2000C) return 0;
    const int n = static_cast<int>(code - 0x20001);
    // Phase 1 opens an interval, 2 reports it as still running, and 0 ends it; AddEventCode relies
    // on these three values.
    if (phase) *phase = n % 3 == 0 ? 1 : n % 3 == 1 ? 2 : 0;
    return n / 3 + 1;
}

// Returns the index of the first limit that holds the length, limits included: 3600 gives 2 and
// 3601 gives 3. Lengths above the last limit share index 0 with the shortest ones.
int TimelineScaleForLength(int length) {
    static const int kLimits[] = {600, 1800, 3600, 10800, 21600, 43200, 86400};
    for (int i = 0; i < 7; ++i)
        if (length <= kLimits[i]) return i;
    return 0;
}

time_t LocalDayStart(int year, int month, int day) {
    struct tm f{};
    f.tm_year = year - 1900;
    f.tm_mon = month - 1;
    f.tm_mday = day;
    // A negative tm_isdst lets mktime work out whether daylight saving applies on that date; a
    // fixed 0 would put midnight an hour off in summer.
    f.tm_isdst = -1;
    return mktime(&f);
}

}  // namespace talplayer

namespace {
// Indexed by event kind minus 1, which is also the index into a row's open and openStart. Kind 4
// is drawn with mark 7, so kind and mark are not interchangeable.
constexpr BYTE kKindMarks[4] = {1, 2, 3, 7};

// Marks 2 to 9 share the dark red, except 6, which is painted black like an empty cell.
COLORREF MarkColour(BYTE mark) {
    if (mark == 0 || mark == 6) return RGB(0, 0, 0);
    if (mark == 1) return RGB(0, 128, 0);
    if (mark <= 9) return RGB(128, 0, 0);
    return RGB(128, 128, 128);
}

bool IsPlayerFamily(int family) {
    return family == 1 || family == 3 || family == 4 || family == 5 || family == 6 || family == 9;
}

// Formats the time of day in the local zone. Zero and negative times keep the placeholder text and
// are not converted.
CString ClockText(int t) {
    CString text("00:00:00");
    if (t > 0) {
        const time_t tt = t;
        struct tm f{};
        localtime_r(&tt, &f);
        text.Format("%02d:%02d:%02d", f.tm_hour, f.tm_min, f.tm_sec);
    }
    return text;
}

// The month must be 1 to 12, because it indexes the table unchecked. The century rule makes 2000 a
// leap year but not 1900.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// 0 Sunday .. 6 Saturday (Zeller's rule, Gregorian).
int Weekday(int year, int month, int day) {
    // The rule counts January and February as months 13 and 14 of the year before, which puts the
    // leap day at the end of the counted year.
    if (month < 3) {
        month += 12;
        --year;
    }
    const int k = year % 100, j = year / 100;
    // For 2024-01-01 the month is 13 and the year 2023, so k = 23 and j = 20. The sum is 1 + 36 +
    // 23 + 5 + 5 + 100 = 170, and 170 % 7 = 2.
    const int h = (day + 13 * (month + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // 0 Saturday
    // Shifts the base from Saturday to Sunday: the 2 for 2024-01-01 becomes (2 + 6) % 7 = 1,
    // Monday.
    return (h + 6) % 7;
}
}  // namespace

// ---- the data of a timeline ------------------------------------------------------------

void CTimelineData::Clear() {
    rowCount = 0;
    length = 0;
    for (TimelineRow& r : rows) r = TimelineRow{};
    summary = TimelineRow{};
}

// Only the low byte of the channel is compared, as rows store it in a byte. Channel 0 never
// matches, since 0 stands for an unused row; the result is then -1, which callers must check
// before indexing.
int CTimelineData::FindChannelRow(int channel) const {
    const BYTE ch = static_cast<BYTE>(channel & 0xFF);
    for (unsigned i = 0; i < 16; ++i)
        if (rows[i].channel == ch && ch != 0) return static_cast<int>(i);
    return -1;
}

// ---- the control bar's timeline --------------------------------------------------------

BEGIN_MESSAGE_MAP(CWndMPlayerTimeline, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CWndMPlayerTimeline::CWndMPlayerTimeline() = default;
CWndMPlayerTimeline::~CWndMPlayerTimeline() = default;

// Starts a new range with one cell per second, so offset 0 is the start time and m_nEnd lies one
// past the last cell. Invalid arguments or an empty mask leave the previous range and its marks in
// place.
void CWndMPlayerTimeline::SetRange(int start, int length, const DWORD mask[4]) {
    if (start == 0 || length <= 0 || !mask || (mask[0] | mask[1] | mask[2] | mask[3]) == 0) return;
    m_nEnd = start + length;
    m_nStart = start;
    if (m_nPosition < start) m_nPosition = start;
    m_data.Clear();
    m_data.length = static_cast<unsigned>(length);
    // Rows are filled from the front in ascending channel order and stop at 16; further channels
    // in the mask get no row, and their marks are later ignored.
    for (int ch = 1; ch <= 128 && m_data.rowCount < 16; ++ch) {
        if (!IsChannelInMask(ch, mask, mask + 2)) continue;
        TimelineRow& row = m_data.rows[m_data.rowCount++];
        row.channel = static_cast<BYTE>(ch);
        row.marks.assign(static_cast<size_t>(length), 0);
    }
    m_data.summary.marks.assign(static_cast<size_t>(length), 0);
    if (m_hWnd) Invalidate(FALSE);
}

// Both ends are inclusive and must lie inside the range; a range that sticks out is dropped whole,
// not trimmed. No repaint is requested here, so the marks show at the next paint.
void CWndMPlayerTimeline::AddMarkRange(int channel, unsigned flags, int from, int to) {
    if (from < m_nStart || to > m_nEnd - 1 || from > to) return;
    if (static_cast<long long>(from) - m_nStart >= static_cast<long long>(m_data.length)) return;
    const int index = m_data.FindChannelRow(channel);
    if (index < 0) return;
    const BYTE mark = talplayer::MarkOfFlags(flags & 0xFF);
    TimelineRow& row = m_data.rows[index];
    row.hasMarks = m_data.summary.hasMarks = 1;
    for (int s = from - m_nStart; s <= to - m_nStart && s < static_cast<int>(m_data.length); ++s) {
        // Here the numerically larger mark wins, unlike the ranking in MarkWithPrecedence: a 3
        // replaces a 2.
        if (row.marks[s] < mark) row.marks[s] = mark;
        if (m_data.summary.marks[s] < mark) m_data.summary.marks[s] = mark;
    }
}

// Writes inclusive cell offsets, cut to the range, into the channel's row and the summary. A
// clipped interval overwrites the row outright, but the summary is shared by all channels and so
// always goes through the ranking.
void CWndMPlayerTimeline::WriteInterval(TimelineRow& row, int from, int to, BYTE mark, bool clipped) {
    const int last = to < static_cast<int>(m_data.length) - 1 ? to : static_cast<int>(m_data.length) - 1;
    for (int s = from < 0 ? 0 : from; s <= last; ++s) {
        row.marks[s] = clipped ? mark : talplayer::MarkWithPrecedence(row.marks[s], mark);
        m_data.summary.marks[s] = talplayer::MarkWithPrecedence(m_data.summary.marks[s], mark);
    }
}

void CWndMPlayerTimeline::AddEventCode(int channel, DWORD code, int time) {
    if (time > m_nEnd) return;
    // An event exactly on the end has no cell of its own and is folded into the last second.
    if (time == m_nEnd) time = m_nEnd - 1;
    bool clipped = false;
    // An event from before the range still tells which state holds at its start, so it is moved to
    // the first cell rather than dropped.
    if (time < m_nStart) {
        time = m_nStart;
        clipped = true;
    }
    const int offset = time - m_nStart;
    if (offset < 0 || offset >= static_cast<int>(m_data.length)) return;
    const int index = m_data.FindChannelRow(channel);
    if (index < 0) return;
    const time_t tt = time;
    struct tm f{};
    localtime_r(&tt, &f);
    CConsole::Trace("[%d:%d:%d] Event Channel = %d, Event Value = 0x%x\n", f.tm_hour, f.tm_min, f.tm_sec, channel,
                    (unsigned)code);
    int phase = 0;
    const int kind = talplayer::EventKindOfCode(code, &phase);
    if (!kind) return;
    TimelineRow& row = m_data.rows[index];
    const int k = kind - 1;
    // Read before the branches below replace openStart, because this old value is where the
    // interval to be drawn begins.
    const int from = row.openStart[k];
    if (phase == 1) {
        row.openStart[k] = offset;
        row.open[k] = 1;
    } else if (phase == 2) {
        row.openStart[k] = offset;
        row.open[k] = 1;
    } else {
        row.open[k] = 0;
    }
    row.lastCode = code;
    row.lastOffset = offset;
    // A start has no known extent yet, so it writes no cells; a later event or CloseOpenIntervals
    // draws them.
    if (phase == 1) return;
    row.hasMarks = m_data.summary.hasMarks = 1;
    WriteInterval(row, from, offset, kKindMarks[k], clipped);
}

// Draws intervals that have started but not ended, up to but not including the given time, with 0
// meaning the end of the range. The open flags stay set, so a later call with a later time extends
// the same interval.
void CWndMPlayerTimeline::CloseOpenIntervals(int time, int limit) {
    if (m_nStart <= 0 || m_nEnd <= 0) return;
    if (time == 0) time = m_nEnd;
    const int last = (time < m_nEnd ? time : m_nEnd) - 1 - m_nStart;
    // Slots in the order of their marks 2, 3, 7, 1, strongest first.
    static const int kOrder[4] = {1, 2, 3, 0};  // B, C, D, A
    for (TimelineRow& row : m_data.rows) {
        // Used rows are packed at the front, so the first row without a channel ends the search.
        if (row.channel == 0 || row.marks.empty()) break;
        for (int k : kOrder) {
            if (!row.open[k]) continue;
            const int j = row.openStart[k];
            if (j > last) continue;
            // A non-zero limit skips intervals whose start lies more than that many seconds before
            // the last cell. The subtraction cannot go negative, because j > last was ruled out
            // above.
            if (limit != 0 && static_cast<unsigned>(last - j) > static_cast<unsigned>(limit)) continue;
            WriteInterval(row, j, last, kKindMarks[k], false);
            row.hasMarks = 1;
        }
    }
}

// Returns 0 for a time outside the range and for a channel without a row, so callers cannot tell
// these from an unmarked second.
BYTE CWndMPlayerTimeline::GetMarkAt(int channel, int time) const {
    if (time < m_nStart || time > m_nEnd - 1) return 0;
    const int index = m_data.FindChannelRow(channel);
    if (index < 0) return 0;
    const size_t at = static_cast<size_t>(time - m_nStart);
    return at < m_data.rows[index].marks.size() ? m_data.rows[index].marks[at] : 0;
}

int CWndMPlayerTimeline::ChannelHasMarks(int channel) const {
    const int index = m_data.FindChannelRow(channel);
    return index < 0 ? 0 : m_data.rows[index].hasMarks;
}

void CWndMPlayerTimeline::SetPosition(int time) {
    if (time == m_nPosition) return;
    m_nPosition = time;
    if (m_hWnd) Invalidate(FALSE);
}

// Resets the range, position and marks but keeps the selected channel, which applies again once a
// new range is set.
void CWndMPlayerTimeline::Clear() {
    m_nStart = m_nEnd = m_nPosition = 0;
    m_data.Clear();
    if (m_hWnd) Invalidate(FALSE);
}

// Channel 0 selects the summary row that merges all channels; any other value is looked up when
// painting, so it may be set before its row exists.
void CWndMPlayerTimeline::SelectChannel(int channel) {
    m_nSelected = channel;
    if (m_hWnd) Invalidate(FALSE);
}

void CWndMPlayerTimeline::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.DrawEdge(&r, EDGE_BUMP, BF_RECT);
    r.DeflateRect(2, 2);
    dc.FillSolidRect(r.left, r.top, r.Width(), 6, RGB(0, 0, 0));
    // The client area is split into a 6-pixel black strip on top, the mark bar, and 12 pixels for
    // the time texts at the bottom.
    const CRect bar(r.left, r.top + 6, r.right, r.bottom - 12);
    const int span = m_nEnd - m_nStart;
    // Pixels per second. The fallback only avoids a division by zero, since no row is chosen for
    // an empty span.
    const double scale = span <= 0 ? bar.Width() : static_cast<double>(bar.Width()) / span;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    // A very small window can leave a bar without width or height, so the bitmap is kept at least
    // 1 by 1.
    bmp.CreateCompatibleBitmap(&dc, bar.Width() > 0 ? bar.Width() : 1, bar.Height() > 0 ? bar.Height() : 1);
    CBitmap* old = mem.SelectObject(&bmp);
    mem.FillSolidRect(0, 0, bar.Width(), bar.Height(), RGB(0, 0, 0));
    const TimelineRow* row = nullptr;
    if (IsPlayerFamily(m_nFamily) && span > 0) {
        if (m_nSelected == 0) row = &m_data.summary;
        else if (const int i = m_data.FindChannelRow(m_nSelected); i >= 0) row = &m_data.rows[i];
    }
    if (row && !row->marks.empty()) {
        const int n = static_cast<int>(row->marks.size());
        for (int i = 0; i < n; ++i) {
            // Both edges are rounded by the same formula, so neighbouring cells meet without gaps.
            // At 0.5 pixels per second, second 0 covers pixel 0, while second 1 runs from 1 to 1
            // and is skipped.
            const int x0 = static_cast<int>(i * scale + 0.5);
            // The last cell is stretched to the bar's right edge so that rounding leaves no
            // uncovered strip.
            const int x1 = i == n - 1 ? bar.Width() : static_cast<int>((i + 1) * scale + 0.5);
            if (x1 > x0 && row->marks[i]) mem.FillSolidRect(x0, 0, x1 - x0, bar.Height(), MarkColour(row->marks[i]));
        }
    }
    dc.BitBlt(bar.left, bar.top, bar.Width(), bar.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
    mem.DeleteDC();  // lets go of the bitmap before it is deleted
    CRect text(r.left, r.bottom - 12, r.right, r.bottom);
    dc.FillSolidRect(&text, RGB(0, 0, 0));
    text.DeflateRect(3, 0);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
    const bool none = m_nStart == 0 || m_nEnd == 0;
    dc.DrawText(none ? CString("00:00:00") : ClockText(m_nStart), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc.DrawText(none ? CString("00:00:00") : ClockText(m_nEnd), &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    CString caption;
    if (m_nSelected == 0) {
        caption.LoadString(342);
    } else {
        CString camera;
        camera.LoadString(186);
        caption.Format("%s %u", (const char*)camera, (unsigned)m_nSelected);
    }
    dc.DrawText(caption, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// ---- the day timeline ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWndDayTimeline, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CWndDayTimeline::CWndDayTimeline() = default;

time_t CWndDayTimeline::DayStart() const { return talplayer::LocalDayStart(m_record.year, m_record.month, m_record.day); }

// Replaces the whole record, so recorded minutes and half-open events of the former day are gone
// too. The pixel columns are blanked but keep their count, which follows the window width.
void CWndDayTimeline::SetChannelsAndDate(const DWORD masks[4], int year, int month, int day) {
    m_record = tagDayTimelineRecord{};
    if (masks) std::memcpy(m_record.masks, masks, sizeof m_record.masks);
    m_record.year = static_cast<uint16_t>(year);
    m_record.month = static_cast<uint8_t>(month);
    m_record.day = static_cast<uint8_t>(day);
    std::fill(m_pixels.begin(), m_pixels.end(), 0);
    if (m_hWnd) Invalidate(FALSE);
}

// The same date keeps everything loaded. A different date also zeroes the channel masks, so
// channels must be set again through SetChannelsAndDate or LoadRecord before events are accepted.
void CWndDayTimeline::SetDate(int year, int month, int day) {
    if (m_record.year == year && m_record.month == month && m_record.day == day) return;
    const DWORD none[4] = {};
    SetChannelsAndDate(none, year, month, day);
}

// Both ends are inclusive and cut to 0..1439, and value 2 is never replaced by 1. Returns the
// minute after the last one written: from -5 to 2 fills minutes 0 to 2 and returns 3.
int CWndDayTimeline::SetMinutes(int from, int to, int value) {
    int m = from < 0 ? 0 : from;
    for (; m <= to && m <= 1439; ++m) {
        m_record.hasData = 1;
        if (value == 1 && m_record.minutes[m] != 2) m_record.minutes[m] = 1;
        else if (value == 2) m_record.minutes[m] = 2;
    }
    return m;
}

// Pairs each event with the previous one of its kind and fills the minutes between them. A kind 2
// start at 08:00 stores minute 480, and its end at 08:10 sets minutes 480 to 490 to value 2. Only
// the record changes; Redraw carries it to the screen.
void CWndDayTimeline::AddEventMark(int channel, time_t time, int kind, int phase) {
    if (kind == 0 || !IsChannelInMask(channel, m_record.masks, m_record.masks + 2)) return;
    long long minute = (static_cast<long long>(time) - static_cast<long long>(DayStart())) / 60;
    // Events from up to about an hour before midnight are accepted and moved to minute 0, so an
    // interval that began shortly before the day is still drawn.
    if (minute < -60 || minute >= 1440) return;
    if (minute < 0) minute = 0;
    // The day view knows two values only: kind 1 stays apart and kinds 2 to 4 merge. Other kinds
    // must return here, because kind - 1 indexes the four open slots below.
    int value;
    if (kind == 1) value = 1;
    else if (kind >= 2 && kind <= 4) value = 2;
    else return;
    auto& slot = m_record.open[kind - 1];
    // The old minute and phase are saved first, as the slot is overwritten before they are used.
    const int oldMinute = slot.minute, oldPhase = slot.phase;
    slot.minute = static_cast<uint16_t>(minute);
    slot.phase = static_cast<uint8_t>(phase);
    // A previous phase of 0 means nothing is running, so a second end in a row fills nothing. A
    // new start only stores its minute.
    if (oldMinute < 1440 && oldPhase != 0 && phase != 1) SetMinutes(oldMinute, static_cast<int>(minute), value);
}

// Projects the 1440 minutes onto the pixel columns. With a width of 720 each column covers two
// minutes, so minutes 480 and 481 both land on column 240, and value 2 wins if they differ.
void CWndDayTimeline::RebuildPixels() {
    if (m_pixels.empty() || m_minutesPerPixel == 0) return;
    std::fill(m_pixels.begin(), m_pixels.end(), 0);
    for (int m = 0; m < 1440; ++m) {
        const BYTE v = m_record.minutes[m];
        if (!v) continue;
        size_t p = static_cast<size_t>(m / m_minutesPerPixel);
        // Float rounding could push the last minutes one past the final column.
        if (p >= m_pixels.size()) p = m_pixels.size() - 1;
        if (v == 1 && m_pixels[p] != 2) m_pixels[p] = 1;
        else if (v == 2) m_pixels[p] = 2;
    }
}

// Leaves 5 pixels on either side, 26 above for the date line and 30 below for cursor, ticks and
// hour numbers. Only a changed width rebuilds the columns, since they do not depend on the height.
void CWndDayTimeline::Layout(int w, int h) {
    m_left = 5;
    m_top = 26;
    m_width = w - 10;
    m_height = h - 56;
    if (m_width != static_cast<int>(m_pixels.size())) {
        m_pixels.clear();
        m_minutesPerPixel = 0;
        if (w != 10 && m_width > 0) {
            m_pixels.assign(static_cast<size_t>(m_width), 0);
            m_minutesPerPixel = 1440.0f / static_cast<float>(m_width);
        }
        RebuildPixels();
    }
}

// Needed after SetMinutes or AddEventMark, which alter only the minutes; painting reads the pixel
// columns.
void CWndDayTimeline::Redraw() {
    RebuildPixels();
    if (m_hWnd) Invalidate(FALSE);
}

bool CWndDayTimeline::CopyRecord(tagDayTimelineRecord* out) const {
    if (!out) return false;
    *out = m_record;
    return true;
}

void CWndDayTimeline::LoadRecord(const tagDayTimelineRecord* in) {
    if (!in) return;
    m_record = *in;
    Redraw();
}

void CWndDayTimeline::EnableTimeline(bool on) {
    if (m_hWnd) EnableWindow(on);
    // The flag is kept even without a window, so the colours are right once one is created and
    // painted.
    m_bEnabled = on;
    if (m_hWnd) Invalidate(FALSE);
}

void CWndDayTimeline::SetCursorMinute(int minute) {
    // The cursor is stored in pixels, not minutes: at 720 pixels, minute 600 becomes 300. Until
    // Layout has sized the columns there is no scale, and the call leaves the cursor where it was.
    if (!m_pixels.empty() && m_minutesPerPixel != 0) m_cursor = static_cast<int>(minute / m_minutesPerPixel);
    if (m_hWnd) Invalidate(FALSE);
}

// Empties the record and moves it to today's local date; if the clock cannot be converted,
// out-of-range values take the place of the date.
void CWndDayTimeline::Clear() {
    m_record = tagDayTimelineRecord{};
    std::fill(m_pixels.begin(), m_pixels.end(), 0);
    const time_t now = time(nullptr);
    struct tm f{};
    if (localtime_r(&now, &f)) {
        m_record.year = static_cast<uint16_t>(f.tm_year + 1900);
        m_record.month = static_cast<uint8_t>(f.tm_mon + 1);
        m_record.day = static_cast<uint8_t>(f.tm_mday);
    } else {
        m_record.year = 0xFFFF;
        m_record.month = m_record.day = 255;
    }
    if (m_hWnd) Invalidate(FALSE);
}

// Converts a point into a time of the shown day, or 0 for a miss, and moves the cursor as a side
// effect. At 720 pixels wide, x = 305 gives cursor 300, minute 600 and so 10:00.
time_t CWndDayTimeline::HitTestTime(int x, int y) {
    if (m_width <= 0 || m_height <= 0 || m_pixels.empty()) return 0;
    // The 29 pixels under the bar count as a hit, so clicks on the cursor, ticks and hour numbers
    // work too.
    if (x < m_left || x > m_left + m_width || y < m_top || y > m_top + m_height + 29) return 0;
    m_cursor = x - m_left;
    int minute = static_cast<int>(std::lround(m_cursor * m_minutesPerPixel));
    // The right edge itself is a hit and would give minute 1440, which belongs to the next day.
    if (minute > 1439) minute = 1439;
    return DayStart() + minute * 60;
}

void CWndDayTimeline::OnLButtonDown(UINT flags, CPoint point) {
    if (m_bEnabled) {
        if (const time_t t = HitTestTime(point.x, point.y)) {
            Invalidate(FALSE);
            if (CWnd* parent = GetParent())
                ::PostMessage(parent->m_hWnd, WM_DAYTIMELINE_CLICK, 0, static_cast<LPARAM>(t));
        }
    }
    CWnd::OnLButtonDown(flags, point);
}

void CWndDayTimeline::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The sizes are recomputed at each paint, so clicks are tested against the layout last drawn.
    Layout(client.Width(), client.Height());
    if (m_width <= 0 || m_height <= 0) return;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* old = mem.SelectObject(&bmp);
    mem.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    const COLORREF ink = m_bEnabled ? RGB(0, 0, 0) : RGB(160, 160, 160);
    CRect bar(m_left, m_top, m_left + m_width, m_top + m_height);
    mem.FillSolidRect(&bar, ink);
    CRect edge = bar;
    edge.InflateRect(2, 2);
    mem.DrawEdge(&edge, EDGE_BUMP, BF_RECT);
    mem.SetTextColor(ink);
    mem.SetBkMode(TRANSPARENT);
    CString date;
    date.Format("%04d-%02d-%02d", m_record.year, m_record.month, m_record.day);
    CRect dateRect(m_left, m_top - 25, m_left + 120, m_top);
    mem.DrawText(date, &dateRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    CString hours, word;
    word.LoadString(343);
    hours = "24-" + word;
    CRect hoursRect(m_left + m_width - 120, m_top - 25, m_left + m_width, m_top);
    mem.DrawText(hours, &hoursRect, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    CPen tick(PS_SOLID, 1, m_bEnabled ? RGB(0, 0, 0) : RGB(160, 160, 160));
    CPen* oldPen = mem.SelectObject(&tick);
    // The factor is 1/24, giving the width of one hour; the loop runs to 24 inclusive so that the
    // right edge gets its tick.
    const double perHour = m_width * 0.041666668;
    const int y0 = m_top + m_height + 14;
    if (perHour > 0)
        for (int i = 0; i <= 24; ++i) {
            const int x = static_cast<int>(std::lround(i * perHour + m_left));
            const bool major = i % 6 == 0;
            mem.MoveTo(x, y0);
            mem.LineTo(x, y0 - (major ? 5 : 3));
            if (major) {
                CString n;
                n.Format("%d", i);
                CRect nr(x - 10, y0, x + 10, m_top + m_height + 29);
                mem.DrawText(n, &nr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
        }
    CBrush cursor(m_bEnabled ? RGB(255, 0, 0) : RGB(187, 153, 153));
    CBrush* oldBrush = mem.SelectObject(&cursor);
    const int cx = m_left + m_cursor, cy = m_top + m_height + 5;
    const POINT diamond[4] = {{cx, cy - 3}, {cx + 3, cy}, {cx, cy + 3}, {cx - 3, cy}};
    mem.Polygon(diamond, 4);
    CPen recorded(PS_SOLID, 1, m_bEnabled ? RGB(0, 128, 0) : RGB(153, 187, 153));
    CPen event(PS_SOLID, 1, m_bEnabled ? RGB(128, 0, 0) : RGB(187, 153, 153));
    for (size_t i = 0; i < m_pixels.size(); ++i) {
        if (!m_pixels[i]) continue;
        mem.SelectObject(m_pixels[i] == 1 ? &recorded : &event);
        mem.MoveTo(m_left + static_cast<int>(i), m_top);
        // LineTo leaves out its end point, so the column stops on the last row inside the bar.
        mem.LineTo(m_left + static_cast<int>(i), m_top + m_height);
    }
    // The pens and brush are local objects and must be out of the device context before they are
    // destroyed.
    mem.SelectObject(oldPen);
    mem.SelectObject(oldBrush);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
    mem.DeleteDC();  // lets go of the bitmap, pens and brushes before they are deleted
}

// ---- the month calendar ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWndCalendar, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CWndCalendar::CWndCalendar() = default;

// Rebuilds the 6 by 7 grid for a month from 1990 to 2035; a refused date leaves the shown month as
// it is. The day only takes part in the range check and is not selected.
bool CWndCalendar::SetMonth(int year, int month, int day) {
    // Packs the date as digits, so 2024-02-29 becomes 20240229 and dates compare as plain numbers.
    const long key = year * 10000L + month * 100L + day;
    if (month < 1 || month > 12 || key < 19900101L || key > 20351231L) return false;
    m_year = year;
    m_month = month;
    m_firstCell = Weekday(year, month, 1);
    // The day flags are erased with the day numbers, so SetDayFlags has to follow a month change.
    std::memset(m_cells, 0, sizeof m_cells);
    const int days = DaysInMonth(year, month);
    // Column 0 is Sunday. February 2024 begins on a Thursday, cell 4, so day 29 goes to cell 4 +
    // 29 - 1 = 32; cells outside the month keep day 0.
    for (int d = 1; d <= days && m_firstCell + d - 1 < 42; ++d) m_cells[m_firstCell + d - 1][0] = static_cast<BYTE>(d);
    if (m_hWnd) Invalidate(FALSE);
    return true;
}

bool CWndCalendar::SetMonth(time_t date) {
    struct tm f{};
    if (!localtime_r(&date, &f)) return false;
    return SetMonth(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday);
}

bool CWndCalendar::ShowMonth(int year, int month) {
    if (year < 1990 || year > 2035 || month < 1 || month > 12) return false;
    // Returning early keeps the day flags, which SetMonth would erase.
    if (year == m_year && month == m_month) return true;
    return SetMonth(year, month, 1);
}

void CWndCalendar::GoToPreviousMonth(int* year, int* month) {
    // January steps back to December of the year before, so 2024-01 leads to 2023-12.
    int y = m_year, m = m_month - 1;
    if (m < 1) {
        m = 12;
        --y;
    }
    SetMonth(y, m, 1);
    if (year) *year = y;
    if (month) *month = m;
}

void CWndCalendar::GoToNextMonth(int* year, int* month) {
    int y = m_year, m = m_month + 1;
    if (m > 12) {
        m = 1;
        ++y;
    }
    SetMonth(y, m, 1);
    if (year) *year = y;
    if (month) *month = m;
}

void CWndCalendar::GoToCurrentMonth() { SetMonth(time(nullptr)); }

// flags[0] belongs to day 1, and only the value 1 marks a day. Old flags are always dropped first,
// so a null pointer simply clears them.
void CWndCalendar::SetDayFlags(const BYTE* flags, int count) {
    for (auto& c : m_cells) c[1] = 0;
    for (int i = 0; flags && i < count; ++i)
        if (flags[i] == 1 && m_firstCell + i < 42) m_cells[m_firstCell + i][1] = 1;
    if (m_hWnd) Invalidate(FALSE);
}

// The date is stored unchecked and framed only while its own month is shown, so it survives paging
// to other months.
void CWndCalendar::SetSelectedDate(int year, int month, int day) {
    m_selYear = year;
    m_selMonth = month;
    m_selDay = day;
    if (m_hWnd) Invalidate(FALSE);
}

void CWndCalendar::EnableCalendar(bool on) {
    if (m_hWnd) EnableWindow(on);
    m_bEnabled = on;
    if (m_hWnd) Invalidate(FALSE);
}

void CWndCalendar::Clear() {
    std::memset(m_cells, 0, sizeof m_cells);
    m_firstCell = 0;
    m_bEnabled = false;
    // A zero year is enough to drop the selection, since SetMonth accepts no year before 1990.
    m_selYear = 0;
    GoToCurrentMonth();
}

// The spare pixel in each direction leaves room for the closing grid line: a width of 218 gives
// cells of 31, a grid of 217 and the last line at x = 217. The 30 pixels on top hold the weekday
// names.
void CWndCalendar::Layout(int w, int h) {
    m_cellW = (w - 1) / 7;
    m_cellH = (h - 31) / 6;
    m_gridW = 7 * m_cellW;
    m_gridH = 6 * m_cellH;
}

// Returns 0 to 41 counted row by row, or -1 outside the grid, on its outer lines or before the
// first layout. With cells of 31 by 20, the point (70, 55) is row 1, column 2, cell 9.
int CWndCalendar::HitTest(int x, int y) const {
    if (m_cellW <= 0 || m_cellH <= 0 || m_gridW <= 0 || m_gridH <= 0) return -1;
    if (!(x > 0 && x < m_gridW && y > 30 && y < 30 + m_gridH)) return -1;
    const int row = (y - 30) / m_cellH, col = x / m_cellW;
    return row >= 0 && row <= 5 && col >= 0 && col <= 6 ? row * 7 + col : -1;
}

void CWndCalendar::OnDayClick(CPoint point, UINT message) {
    const int cell = HitTest(point.x, point.y);
    if (cell < 0 || m_cells[cell][0] == 0) return;
    const int day = m_cells[cell][0];
    // The year travels in WPARAM; LPARAM holds the month in its low byte and the day in the next,
    // so 29 February gives 0x1D02.
    if (CWnd* parent = GetParent())
        ::PostMessage(parent->m_hWnd, message, static_cast<WPARAM>(m_year),
                      static_cast<LPARAM>((m_month & 0xFF) | (day << 8)));
    SetSelectedDate(m_year, m_month, day);
}

void CWndCalendar::OnLButtonDown(UINT flags, CPoint point) {
    OnDayClick(point, WM_CALENDAR_CLICK);
    CWnd::OnLButtonDown(flags, point);
}

void CWndCalendar::OnLButtonDblClk(UINT flags, CPoint point) {
    // Windows delivers the button-down of the first click before the double-click, so the parent
    // gets WM_CALENDAR_CLICK first and must cope with both.
    OnDayClick(point, WM_CALENDAR_DBLCLK);
    CWnd::OnLButtonDblClk(flags, point);
}

void CWndCalendar::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* old = mem.SelectObject(&bmp);
    mem.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    const COLORREF ink = m_bEnabled ? RGB(0, 0, 0) : RGB(160, 160, 160);
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(ink);
    CRect header(0, 0, m_gridW + 1, 25);
    mem.FillSolidRect(&header, m_bEnabled ? RGB(208, 208, 255) : RGB(200, 200, 200));
    // Listed in column order, starting with the Sunday column that Weekday numbers 0.
    static const UINT kNames[7] = {388, 382, 383, 384, 385, 386, 387};
    for (int i = 0; i < 7; ++i) {
        CString name;
        name.LoadString(kNames[i]);
        CRect cell(i * m_cellW, 0, (i + 1) * m_cellW, 25);
        mem.DrawText(name, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    CPen grid(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT));
    CPen* oldPen = mem.SelectObject(&grid);
    for (int i = 0; i <= 7; ++i) {
        mem.MoveTo(i * m_cellW, 30);
        mem.LineTo(i * m_cellW, 30 + m_gridH);
    }
    for (int i = 0; i <= 6; ++i) {
        mem.MoveTo(0, 30 + i * m_cellH);
        mem.LineTo(m_gridW, 30 + i * m_cellH);
    }
    CPen selection(PS_SOLID, 2, m_bEnabled ? RGB(128, 0, 0) : RGB(192, 148, 148));
    for (int c = 0; c < 42; ++c) {
        if (!m_cells[c][0]) continue;
        CRect cell((c % 7) * m_cellW, 30 + (c / 7) * m_cellH, (c % 7 + 1) * m_cellW, 30 + (c / 7 + 1) * m_cellH);
        // Starts one pixel in, so the fill does not cover the grid lines drawn earlier along the
        // cell's left and top.
        const CRect inner(cell.left + 1, cell.top + 1, cell.right, cell.bottom);
        if (m_cells[c][1]) mem.FillSolidRect(&inner, m_bEnabled ? RGB(255, 160, 96) : RGB(230, 209, 194));
        if (m_selYear == m_year && m_selMonth == m_month && m_selDay == m_cells[c][0]) {
            mem.SelectObject(&selection);
            mem.MoveTo(inner.left - 1, inner.top);
            mem.LineTo(inner.right, inner.top);
            mem.LineTo(inner.right, inner.bottom);
            mem.LineTo(inner.left, inner.bottom);
            mem.LineTo(inner.left, inner.top - 1);
        }
        CString n;
        n.Format("%u", (unsigned)m_cells[c][0]);
        mem.DrawText(n, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    mem.SelectObject(oldPen);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
    mem.DeleteDC();  // lets go of the bitmap, pens and brushes before they are deleted
}

// ---- the multi-channel timeline's marks ------------------------------------------------

namespace {
// Maps the kinds to the slots of open and openStart, the inverse of kMarks in CloseOpenIntervals.
// -1 means the kind has no slot and must not be used as an index.
int KindSlot(int kind) { return kind == 1 ? 0 : kind == 2 ? 1 : kind == 3 ? 2 : kind == 7 ? 3 : -1; }
}  // namespace

void CMultiTimelineData::Clear() {
    m_start = m_end = m_cursor = 0;
    m_recordStartOffset = m_recordEndOffset = 0;
    // 0 stands for no mark seen yet, which works because SetRange accepts only start times above
    // 0.
    m_firstMark = 0;
    for (TimelineRow& r : m_rows) r = TimelineRow{};
}

void CMultiTimelineData::SetRange(int start, int end, const DWORD mask[4], int cursor, int recordStart,
                                  int recordEnd) {
    // Clearing comes before the checks, so a bad range leaves an empty timeline with equal start
    // and end, which the other methods treat as nothing to do.
    Clear();
    if (!(start > 0 && start < end) || !mask) return;
    m_start = start;
    m_end = end;
    m_cursor = cursor < start || cursor > end ? start : cursor;
    const int length = end - start;
    // The record limits become offsets, the end exclusive, and a limit outside the range falls
    // back to the range's own edge. For 1000 to 2000 with a record from 1200 to 2500 they are 200
    // and 1000.
    m_recordStartOffset = recordStart > start && recordStart < end ? recordStart - start : 0;
    m_recordEndOffset = recordEnd > start && recordEnd < end ? recordEnd - start : length;
    int n = 0;
    for (int ch = 1; ch <= 128 && n < 16; ++ch) {
        if (!IsChannelInMask(ch, mask, mask + 2)) continue;
        m_rows[n].channel = static_cast<BYTE>(ch);
        m_rows[n].marks.assign(static_cast<size_t>(length), 0);
        ++n;
    }
}

// The new mark replaces whatever the cells held, without ranking. The range must fit entirely, and
// its tail is cut at the record end.
void CMultiTimelineData::AddMarkRange(int channel, int from, int to, BYTE mark) {
    if (m_end <= m_start || from < m_start || to > m_end - 1) return;
    // Tracks the earliest marked time, and does so before the row is looked up, so channels
    // without a row count as well.
    if (!m_firstMark || from < m_firstMark) m_firstMark = from;
    for (TimelineRow& row : m_rows) {
        if (row.channel != channel || row.marks.empty()) continue;
        row.hasMarks = 1;
        const int last = std::min(to - m_start, m_recordEndOffset - 1);
        for (int s = from - m_start; s <= last; ++s) row.marks[s] = mark;
        return;
    }
}

// Writes inclusive offsets cut to the record window and the row's length. A clipped interval
// replaces the cells; otherwise each one is ranked against the new mark.
void CMultiTimelineData::Write(TimelineRow& row, int from, int to, BYTE mark, bool clipped) {
    const int first = std::max({from, m_recordStartOffset, 0});
    const int last = std::min(to, std::min(m_recordEndOffset, static_cast<int>(row.marks.size())) - 1);
    if (first > last) return;
    BYTE* cells = row.marks.data();
    if (clipped) {
        std::memset(cells + first, mark, static_cast<size_t>(last - first + 1));
    } else {
        // An interval of a day is tens of thousands of cells: the precedence
        // of every cell value under this mark is looked up, not worked out.
        static const std::vector<BYTE> precedence = [] {
            std::vector<BYTE> t(256 * 256);
            for (int m = 0; m < 256; ++m)
                for (int c = 0; c < 256; ++c)
                    t[m * 256 + c] = talplayer::MarkWithPrecedence(static_cast<BYTE>(c), static_cast<BYTE>(m));
            return t;
        }();
        // The table holds 256 results per mark, so this points at the block for the mark and the
        // cell value picks the entry.
        const BYTE* after = precedence.data() + mark * 256;
        for (int s = first; s <= last; ++s) cells[s] = after[cells[s]];
    }
    if (last > 0) row.hasMarks = 1;
}

// Takes kinds 1, 2, 3 and 7, which serve directly as marks, and states 1 for start, 2 for still
// running and 0 for end. Events before the range move to its start; one exactly at the end is
// kept, and Write cuts it to the last cell.
void CMultiTimelineData::AddEventState(int channel, int time, int kind, int state) {
    if (m_end <= m_start || time > m_end) return;
    bool clipped = false;
    if (time < m_start) {
        time = m_start;
        clipped = true;
    }
    TimelineRow* row = nullptr;
    for (TimelineRow& r : m_rows)
        if (r.channel == channel && !r.marks.empty()) row = &r;
    if (!row) return;
    if (!m_firstMark || time < m_firstMark) m_firstMark = time;
    const int offset = time - m_start;
    const int k = KindSlot(kind);
    if (k < 0) return;
    int from;
    switch (state) {
    case 1:
        row->openStart[k] = offset;
        row->open[k] = 1;
        // lastCode holds the kind here, not the full event code that the control bar's timeline
        // stores.
        row->lastCode = static_cast<DWORD>(kind);
        row->lastOffset = offset;
        return;
    case 2:
        // A kind 1 event clipped to the start marks just the first cell and runs on from there,
        // ignoring any older openStart.
        if (kind == 1 && clipped) {
            row->openStart[k] = offset;
            from = 0;
        } else {
            from = row->openStart[k];
            row->openStart[k] = offset;
        }
        row->open[k] = 2;
        break;
    case 0:
        from = row->openStart[k];
        row->open[k] = 0;
        break;
    default: from = 0; break;
    }
    row->lastCode = static_cast<DWORD>(kind);
    row->lastOffset = offset;
    Write(*row, from, offset, static_cast<BYTE>(kind), clipped);
}

// Works like the control bar's method of the same name but also stops at the record end. Intervals
// stay open, so repeated calls with a growing time draw them further.
void CMultiTimelineData::CloseOpenIntervals(int time, int limit) {
    if (m_end <= m_start) return;
    if (time == 0) time = m_end;
    int last = std::min(time, m_end) - 1 - m_start;
    last = std::min(last, m_recordEndOffset - 1);
    static const int kOrder[4] = {1, 2, 3, 0};  // kinds 2, 3, 7, 1
    static const BYTE kMarks[4] = {1, 2, 3, 7};
    for (TimelineRow& row : m_rows) {
        if (row.channel == 0 || row.marks.empty()) break;
        for (int k : kOrder) {
            if (row.open[k] != 1 && row.open[k] != 2) continue;
            const int j = row.openStart[k];
            if (j > last) continue;
            if (limit != 0 && static_cast<unsigned>(last - j) > static_cast<unsigned>(limit)) continue;
            for (int s = j; s <= last; ++s) row.marks[s] = talplayer::MarkWithPrecedence(row.marks[s], kMarks[k]);
            row.hasMarks = 1;
        }
    }
}

BYTE CMultiTimelineData::GetMarkAt(int channel, int time) const {
    // Also keeps the index below in bounds, as each used row has exactly m_end - m_start cells.
    // With an empty range every time returns here.
    if (time < m_start || time > m_end - 1) return 0;
    for (const TimelineRow& row : m_rows)
        if (row.channel == channel && !row.marks.empty()) return row.marks[time - m_start];
    return 0;
}

// Relies on the rows' hasMarks flags and does not scan cells, so code that writes marks must set
// the flag.
int CMultiTimelineData::HasAnyMarks() const {
    for (const TimelineRow& row : m_rows)
        if (row.hasMarks) return 1;
    return 0;
}

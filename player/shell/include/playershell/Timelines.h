// The player's timelines and its month calendar: the control bar's strip of
// the play range (one mark byte per second and channel, and a summary row),
// the day timeline under the calendar (one value per minute, drawn per pixel
// column) and the month calendar with its recorded days. The mark values,
// their precedence and the recorder's timeline event codes 0x20001-0x2000C
// are the same in every timeline.
#pragma once

#include <mfc/wnd.h>
#include <win/types.h>

#include <cstdint>
#include <ctime>
#include <vector>

namespace talplayer {

// The mark an interval of an event kind writes over a cell under the
// precedence 2 > 3 > 7 > 1 > 0 (4, 5 and 6 give way to 2, 3 and 7, not to 1).
BYTE MarkWithPrecedence(BYTE cell, BYTE mark);
// The mark of a flag word's first set bit (0x01 2, 0x02 3, 0x04 4, 0x08 5,
// 0x20 7, 0x10 6, none 1).
BYTE MarkOfFlags(unsigned flags);
// The event kind (1 A .. 4 D) of a timeline code and its phase (1 begin,
// 2 continue, 0 end); kind 0 for other codes.
int EventKindOfCode(DWORD code, int* phase);
// The timeline scale of a range length: 0 up to 600 s ... 6 up to 86400 s, 0 above.
int TimelineScaleForLength(int length);
// 00:00:00 of a day on the PC's local clock.
time_t LocalDayStart(int year, int month, int day);

}  // namespace talplayer

// One channel's row (or the summary row) of a timeline.
struct TimelineRow {
    BYTE channel = 0;  // 1..128; 0: not in use
    int hasMarks = 0;
    std::vector<BYTE> marks;  // one per second of the range
    DWORD lastCode = 0;
    int lastOffset = 0;
    int openStart[4] = {};  // kinds A, B, C, D
    int open[4] = {};
};

class CTimelineData {
public:
    virtual ~CTimelineData() = default;
    void Clear();
    int FindChannelRow(int channel) const;

    unsigned rowCount = 0;
    unsigned length = 0;
    TimelineRow rows[16];
    TimelineRow summary;
};

// The control bar's timeline of the current play range.
class CWndMPlayerTimeline : public CWnd {
public:
    CWndMPlayerTimeline();
    ~CWndMPlayerTimeline() override;

    void SetRange(int start, int length, const DWORD mask[4]);
    void AddMarkRange(int channel, unsigned flags, int from, int to);
    void AddMark(int channel, unsigned flags, int time) { AddMarkRange(channel, flags, time, time); }
    void AddEventCode(int channel, DWORD code, int time);
    void CloseOpenIntervals(int time, int limit);
    BYTE GetMarkAt(int channel, int time) const;
    int ChannelHasMarks(int channel) const;
    // Whether the channel has a row of the range.
    bool HasRow(int channel) const { return m_data.FindChannelRow(channel) >= 0; }
    int HasMarks() const { return m_data.summary.hasMarks; }
    const BYTE* SummaryMarks() const { return m_data.summary.marks.data(); }
    void SetPosition(int time);
    int GetPosition() const { return m_nPosition; }
    void Clear();
    void ClearEventData() {}
    void SelectChannel(int channel);
    int GetSelectedChannel() const { return m_nSelected; }
    int GetStart() const { return m_nStart; }
    int GetEnd() const { return m_nEnd; }
    // The session's family decides whether cells are drawn.
    void SetRecorderFamily(int family) { m_nFamily = family; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT, CPoint) {}
    afx_msg void OnLButtonUp(UINT, CPoint) {}
    DECLARE_MESSAGE_MAP()

private:
    void WriteInterval(TimelineRow& row, int from, int to, BYTE mark, bool clipped);
    int m_nStart = 0, m_nEnd = 0, m_nPosition = 0;
    int m_nSelected = 0;
    int m_nFamily = 3;
    CTimelineData m_data;
};

// The day record of the day timeline.
struct tagDayTimelineRecord {
    uint16_t year = 0;
    uint8_t month = 0, day = 0;
    DWORD masks[4] = {};
    uint8_t hasData = 0;
    uint8_t minutes[1440] = {};
    struct {
        uint16_t minute = 0;
        uint8_t phase = 0;
    } open[4];
};

// The message a click on the day timeline posts to its parent (lParam the time).
#define WM_DAYTIMELINE_CLICK 2925

class CWndDayTimeline : public CWnd {
public:
    CWndDayTimeline();
    ~CWndDayTimeline() override = default;

    void SetChannelsAndDate(const DWORD masks[4], int year, int month, int day);
    void SetDate(int year, int month, int day);
    int SetMinutes(int from, int to, int value);
    void AddEventMark(int channel, time_t time, int kind, int phase);
    void Redraw();
    bool CopyRecord(tagDayTimelineRecord* out) const;
    void LoadRecord(const tagDayTimelineRecord* in);
    void EnableTimeline(bool on);
    void SetCursorMinute(int minute);
    void Clear();
    const tagDayTimelineRecord& Record() const { return m_record; }
    // The pixel columns for a bar width (rebuilt when it changes).
    void Layout(int clientWidth, int clientHeight);
    const std::vector<BYTE>& Pixels() const { return m_pixels; }
    // The time of a point on the bar, 0 when it is off the bar.
    time_t HitTestTime(int x, int y);
    time_t DayStart() const;

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void RebuildPixels();
    tagDayTimelineRecord m_record;
    std::vector<BYTE> m_pixels;
    int m_left = 5, m_top = 26, m_width = 0, m_height = 0;
    float m_minutesPerPixel = 0;
    bool m_bEnabled = false;
    int m_cursor = 0;
};

// The messages a click and a double click on a calendar day post to the parent.
#define WM_CALENDAR_CLICK 2525
#define WM_CALENDAR_DBLCLK 2526

class CWndCalendar : public CWnd {
public:
    CWndCalendar();
    ~CWndCalendar() override = default;

    // Shows the month of a PC-local date; false outside 1990-01-01..2035-12-31.
    bool SetMonth(time_t date);
    bool SetMonth(int year, int month, int day);
    bool ShowMonth(int year, int month);
    // The first day of the month before (after) the shown one, shown when allowed.
    void GoToPreviousMonth(int* year, int* month);
    void GoToNextMonth(int* year, int* month);
    void GoToCurrentMonth();
    void SetDayFlags(const BYTE* flags, int count);
    void SetSelectedDate(int year, int month, int day);
    void EnableCalendar(bool on);
    void Clear();
    int ShownYear() const { return m_year; }
    int ShownMonth() const { return m_month; }
    int FirstCell() const { return m_firstCell; }
    BYTE CellDay(int cell) const { return m_cells[cell][0]; }
    BYTE CellRecorded(int cell) const { return m_cells[cell][1]; }
    // Lays out the cells for a client size and tells the cell of a point (-1 none).
    void Layout(int clientWidth, int clientHeight);
    int HitTest(int x, int y) const;

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void OnDayClick(CPoint point, UINT message);
    int m_cellW = 0, m_cellH = 0, m_gridW = 0, m_gridH = 0;
    int m_year = 0, m_month = 0;
    int m_firstCell = 0;
    BYTE m_cells[42][2] = {};
    bool m_bEnabled = false;
    int m_selYear = 0, m_selMonth = 0, m_selDay = 0;
};

// The marks of the multi-channel timeline of the timeline search: up to 16
// rows over the query range, no summary row, and nothing marked beyond the
// recorder's record end.
class CMultiTimelineData {
public:
    // Clears, then (0 < start < end) makes a row per channel of the mask (at
    // most 16, ascending) and keeps the record start and end offsets.
    void SetRange(int start, int end, const DWORD mask[4], int cursor, int recordStart, int recordEnd);
    void Clear();
    void AddMarkRange(int channel, int from, int to, BYTE mark);
    void AddMark(int channel, int time, BYTE mark) { AddMarkRange(channel, time, time, mark); }
    // kind: a mark value 1, 2, 3 or 7; state 1 begin, 2 continue, 0 end.
    void AddEventState(int channel, int time, int kind, int state);
    void CloseOpenIntervals(int time, int limit);
    BYTE GetMarkAt(int channel, int time) const;
    int HasAnyMarks() const;
    int GetCursorTime() const { return m_cursor; }
    int GetFirstMarkTime() const { return m_firstMark; }
    int RecordEndOffset() const { return m_recordEndOffset; }
    int Start() const { return m_start; }
    int End() const { return m_end; }
    // Row 0..15 (channel 0: not in use).
    const TimelineRow& Row(int index) const { return m_rows[index]; }
    void SetCursorTime(int time) { m_cursor = time; }

private:
    void Write(TimelineRow& row, int from, int to, BYTE mark, bool clipped);
    int m_start = 0, m_end = 0, m_cursor = 0;
    int m_recordStartOffset = 0, m_recordEndOffset = 0;
    int m_firstMark = 0;
    TimelineRow m_rows[16];
};

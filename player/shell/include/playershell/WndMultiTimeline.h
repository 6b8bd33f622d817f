// The multi-channel timeline of the timeline search: one row a camera (up to
// 16) over the query range with the marks of the recordings and events, a
// cursor a click moves, zoom buttons, and the range's times, length and the
// cursor's date and time underneath.
#pragma once

#include <playershell/Timelines.h>

#include <mfc/controls.h>
#include <mfc/wnd.h>

// Posted to the parent: Z+ and Z- pressed, the cursor set by a click (lParam
// the time).
#define WM_MULTITIMELINE_ZOOM_IN 2725
#define WM_MULTITIMELINE_ZOOM_OUT 2726
#define WM_MULTITIMELINE_CLICK 2727
#define IDC_MTL_ZOOM_IN 8449
#define IDC_MTL_ZOOM_OUT 8450

namespace talplayer {
// "%d hour %d min.", "%d hour" or "%d min." of a range length in seconds.
CString MultiTimelineLengthText(int seconds);
}  // namespace talplayer

class CWndMultiTimeline : public CWnd {
public:
    CWndMultiTimeline() = default;
    ~CWndMultiTimeline() override = default;

    // Clears, turns clicks and both buttons off; then, once the window has
    // been laid out (painted), keeps the range [start, end) with a row per
    // channel of the mask (the 16 lowest).
    void SetRange(int start, int end, const DWORD mask[4], int cursor, int recordStart, int recordEnd);
    void Clear();
    void AddMarkRange(int channel, int from, int to, BYTE mark) { m_data.AddMarkRange(channel, from, to, mark); }
    void AddMark(int channel, int time, BYTE mark) { m_data.AddMark(channel, time, mark); }
    void AddEventState(int channel, int time, int kind, int state) {
        m_data.AddEventState(channel, time, kind, state);
    }
    void CloseOpenIntervals(int time, int limit) { m_data.CloseOpenIntervals(time, limit); }
    BYTE GetMarkAt(int channel, int time) const { return m_data.GetMarkAt(channel, time); }
    int HasMarkAt(int channel, int time) const { return GetMarkAt(channel, time) != 0; }
    int HasAnyMarks() const { return m_data.HasAnyMarks(); }
    // Copies a row's marks and channel into the caller's row (which must
    // have an array); false without a range or a row.
    bool CopyRow(int index, TimelineRow* out) const;
    int GetCursorTime() const { return m_data.GetCursorTime(); }
    int GetFirstMarkTime() const { return m_data.GetFirstMarkTime(); }
    void SelectRow(int index);
    int GetSelectedRow() const { return m_nSelected; }
    // zoom: the buttons follow the range's scale (Z+ off at the shortest, Z-
    // at the longest), else both off; clicks: a click may move the cursor.
    void EnableZoom(bool zoom, bool clicks);
    // Busy (while a preview picture is awaited, at most 5 s): no clicks, no zoom.
    void SetBusy(bool busy);
    bool IsBusy() const { return m_bBusy; }
    bool ClicksEnabled() const { return m_bClicks; }

    // The layout of a client size, and the time of a point (0 off the rows).
    void Layout(int clientWidth, int clientHeight);
    int TimeAtPoint(int x, int y) const;
    int BarWidth() const { return m_barWidth; }
    int RowHeight() const { return m_rowHeight; }
    double Scale() const { return m_scale; }
    const CMultiTimelineData& Data() const { return m_data; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnZoomIn();
    afx_msg void OnZoomOut();
    DECLARE_MESSAGE_MAP()

private:
    void ButtonsByScale();
    void EnableButtons(bool zoomIn, bool zoomOut);
    CMultiTimelineData m_data;
    CButton m_zoomIn, m_zoomOut;
    int m_nSelected = -1;
    bool m_bClicks = false, m_bBusy = false;
    int m_barWidth = 0, m_rowHeight = 0, m_rowsHeight = 0, m_cellHeight = 0;
    double m_scale = 0;
};

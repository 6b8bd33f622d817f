/*
 * Draws a timeline of 16 channel rows with one mark a second, and turns clicks on it into times.
 * SetRange loads the data, while OnPaint calls Layout to derive the sizes and the scale from the
 * client area; TimeAtPoint uses those same values to map a click back. The window does not zoom by
 * itself: clicks and zoom requests are posted to the parent. The busy state blocks clicks and
 * zooming until it is lifted or its timer runs out.
 */
#include <playershell/WndMultiTimeline.h>

#include <playeradapters/DebugTrace.h>

#include <mfc/gdi.h>
#include <mfc/paint.h>

#include <algorithm>
#include <cmath>

namespace talplayer {

// Left-over seconds are dropped: 5400 gives "1 hour 30 min.", 7200 gives "2 hour" and 59 gives "0
// min.".
CString MultiTimelineLengthText(int seconds) {
    CString text;
    const int hours = seconds / 3600, minutes = seconds % 3600 / 60;
    if (hours > 0 && minutes > 0) text.Format("%d hour %d min.", hours, minutes);
    else if (hours > 0) text.Format("%d hour", hours);
    else text.Format("%d min.", minutes);
    return text;
}

}  // namespace talplayer

namespace {
CDebugTrace s_multiTrace;
constexpr UINT_PTR kMtlBusyTimer = 501;
constexpr int kMtlLabelWidth = 51;  // the channel column, left of the bars

CString MtlClockText(time_t t) {
    struct tm local {};
    CString text;
    if (t > 0 && localtime_r(&t, &local)) text.Format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    else text = "00:00:00";
    return text;
}

// The passed CFont owns the new font, so it must be empty on entry and must outlive the time the
// font is selected into a DC.
CFont* MtlFont(CFont& font, int height, int weight) {
    font.Attach(ToGdiObj(CreateFont(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif")));
    return &font;
}
}  // namespace

BEGIN_MESSAGE_MAP(CWndMultiTimeline, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_BN_CLICKED(IDC_MTL_ZOOM_IN, OnZoomIn)
ON_BN_CLICKED(IDC_MTL_ZOOM_OUT, OnZoomOut)
END_MESSAGE_MAP()

int CWndMultiTimeline::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // Position and state are provisional: OnPaint moves the buttons below the rows, and they stay
    // disabled until zooming is allowed.
    if (!m_zoomIn.Create("Z+", WS_CHILD | WS_VISIBLE | WS_DISABLED, CRect(0, 0, 50, 24), this, IDC_MTL_ZOOM_IN) ||
        !m_zoomOut.Create("Z-", WS_CHILD | WS_VISIBLE | WS_DISABLED, CRect(0, 0, 50, 24), this, IDC_MTL_ZOOM_OUT))
        return -1;
    return 0;
}

void CWndMultiTimeline::OnDestroy() {
    KillTimer(kMtlBusyTimer);
    CWnd::OnDestroy();
}

// Derives all sizes from the client area. The 67 pixels kept from the height hold the header above
// the rows and the time box, date band and zoom buttons below them. A client of 653 x 387 gives
// bars 600 wide, rows 20 high, 320 for all rows and cells 10 high.
void CWndMultiTimeline::Layout(int w, int h) {
    m_barWidth = std::max(0, w - 53);
    m_rowHeight = std::max(0, (h - 67) / 16);
    m_rowsHeight = 16 * m_rowHeight;
    // A row of 10 pixels or less gets no cell height, and OnPaint then draws no marks.
    m_cellHeight = m_rowHeight > 10 ? m_rowHeight - 10 : 0;
    const int length = m_data.End() - m_data.Start();
    // Pixels per second. With the width less one, the end of the range falls on the last pixel
    // inside the frame; an empty range gives 0, which TimeAtPoint and the mark drawing take as
    // nothing to map.
    m_scale = length > 0 ? static_cast<double>(m_barWidth - 1) / length : 0;
}

void CWndMultiTimeline::EnableButtons(bool zoomIn, bool zoomOut) {
    if (m_zoomIn.m_hWnd) m_zoomIn.EnableWindow(zoomIn);
    if (m_zoomOut.m_hWnd) m_zoomOut.EnableWindow(zoomOut);
}

void CWndMultiTimeline::ButtonsByScale() {
    const int s = talplayer::TimelineScaleForLength(m_data.End() - m_data.Start());
    // Scale 0 is the end where zooming in stops, scale 6 the end where zooming out stops.
    EnableButtons(s != 0, s != 6);
}

void CWndMultiTimeline::SetRange(int start, int end, const DWORD mask[4], int cursor, int recordStart,
                                 int recordEnd) {
    // Everything is cleared before the new range is checked, so a refused range leaves an empty
    // timeline and not the old one. Clicks and buttons stay off until EnableZoom or SetBusy(false)
    // turns them on.
    m_data.Clear();
    m_nSelected = -1;
    m_scale = 0;
    m_bClicks = false;
    EnableButtons(false, false);
    if (m_hWnd) Invalidate(FALSE);
    // The width comes from Layout. While the bars have none, the range is not taken and has to be
    // set again later.
    if (m_barWidth == 0 || !(start > 0 && start < end)) return;
    m_data.SetRange(start, end, mask, cursor, recordStart, recordEnd);
    m_scale = static_cast<double>(m_barWidth - 1) / (end - start);
}

void CWndMultiTimeline::Clear() {
    m_data.Clear();
    m_nSelected = -1;
    m_scale = 0;
    m_bClicks = false;
    m_bBusy = false;
    if (m_hWnd) Invalidate(FALSE);
}

bool CWndMultiTimeline::CopyRow(int index, TimelineRow* out) const {
    // The caller's row must already hold marks: this replaces a row's content and refuses to fill
    // an empty one. On false, out is unchanged.
    if (index < 0 || index > 15 || !out || out->marks.empty() || m_data.End() <= m_data.Start()) return false;
    const TimelineRow& row = m_data.Row(index);
    if (row.marks.empty()) return false;
    out->marks = row.marks;
    out->channel = row.channel;
    return true;
}

void CWndMultiTimeline::SelectRow(int index) {
    m_nSelected = index;
    if (m_hWnd) Invalidate(FALSE);
}

void CWndMultiTimeline::EnableZoom(bool zoom, bool clicks) {
    m_bClicks = clicks;
    if (zoom) ButtonsByScale();
    else EnableButtons(false, false);
    if (m_hWnd) Invalidate(FALSE);
}

void CWndMultiTimeline::SetBusy(bool busy) {
    // The timer is restarted with each call, so repeated SetBusy(true) calls keep pushing the
    // five-second limit back. Clicks and buttons are switched off only on the change to busy.
    KillTimer(kMtlBusyTimer);
    if (busy) {
        SetTimer(kMtlBusyTimer, 5000, nullptr);
        if (!m_bBusy) {
            m_bClicks = false;
            EnableButtons(false, false);
            Invalidate(FALSE);
        }
    } else {
        m_bClicks = true;
        ButtonsByScale();
        Invalidate(FALSE);
    }
    m_bBusy = busy;
}

void CWndMultiTimeline::OnTimer(UINT_PTR id) {
    // A busy state that is not renewed in time ends here with the same effect as SetBusy(false),
    // so the window cannot stay blocked.
    if (id != kMtlBusyTimer) return CWnd::OnTimer(id);
    KillTimer(kMtlBusyTimer);
    m_bBusy = false;
    m_bClicks = true;
    ButtonsByScale();
    Invalidate(FALSE);
}

int CWndMultiTimeline::TimeAtPoint(int x, int y) const {
    const int start = m_data.Start(), end = m_data.End();
    if (end <= start || m_scale == 0) return 0;
    // The header and the rows take clicks, the channel column does not. 0 stands for a point
    // without a time.
    if (!(x > 50 && x <= m_barWidth + 51 && y > 0 && y <= m_rowsHeight + 16)) return 0;
    // Reverses the drawing's mapping and rounds to the nearest second. With start 1000 and a scale
    // of 0.5, x = 152 gives 1200, while x = 51 gives 999 and is clamped back to 1000.
    const int t = start + static_cast<int>((x - 52) / m_scale + 0.5);
    return std::clamp(t, start, end);
}

void CWndMultiTimeline::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_bBusy && m_bClicks) {
        const int t = TimeAtPoint(point.x, point.y);
        if (t > 0) {
            // The cursor moves at once, without waiting for the parent to handle the posted click.
            m_data.SetCursorTime(t);
            Invalidate(FALSE);
            if (CWnd* parent = GetParent()) ::PostMessage(parent->m_hWnd, WM_MULTITIMELINE_CLICK, 0, t);
        }
    }
    CWnd::OnLButtonDown(flags, point);
}

void CWndMultiTimeline::OnZoomIn() {
    if (CWnd* parent = GetParent()) ::PostMessage(parent->m_hWnd, WM_MULTITIMELINE_ZOOM_IN, 0, 0);
}

void CWndMultiTimeline::OnZoomOut() {
    if (CWnd* parent = GetParent()) ::PostMessage(parent->m_hWnd, WM_MULTITIMELINE_ZOOM_OUT, 0, 0);
}

void CWndMultiTimeline::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The sizes must be fresh before anything is drawn or placed, since there is no separate size
    // handler.
    Layout(client.Width(), client.Height());
    if (client.Width() <= 0 || client.Height() <= 0) return;
    if (m_zoomIn.m_hWnd) m_zoomIn.MoveWindow(0, m_rowsHeight + 17, 50, 24);
    if (m_zoomOut.m_hWnd) m_zoomOut.MoveWindow(0, m_rowsHeight + 42, 50, 24);
    // All drawing goes into a memory bitmap that is copied in one go. This avoids flicker and
    // suits the Invalidate(FALSE) calls, which leave the background unerased.
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* oldBmp = mem.SelectObject(&bmp);
    mem.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));

    const int right = m_barWidth + 51;
    CPen grey(PS_SOLID, 2, RGB(140, 140, 140)), blue(PS_SOLID, 2, RGB(0, 128, 255));
    CPen yellow(PS_SOLID, 1, RGB(240, 230, 60)), dark(PS_SOLID, 1, RGB(64, 64, 64)),
        pale(PS_SOLID, 1, RGB(192, 192, 160));
    CBrush black(RGB(0, 0, 0)), yellowBrush(RGB(240, 230, 60)), paleBrush(RGB(192, 192, 160));
    CPen* oldPen = mem.SelectObject(&grey);
    CBrush* oldBrush = mem.SelectObject(&black);
    // The header, the rows and the time box under them.
    mem.Rectangle(1, 1, right, 16);
    mem.Rectangle(1, 16, right, 16 + m_rowsHeight);
    for (int i = 1; i < 16; ++i) {
        mem.MoveTo(1, 16 + i * m_rowHeight);
        mem.LineTo(right, 16 + i * m_rowHeight);
    }
    mem.MoveTo(kMtlLabelWidth, 1);
    mem.LineTo(kMtlLabelWidth, 16 + m_rowsHeight);
    const int timeTop = 16 + m_rowsHeight, bandTop = timeTop + 24;
    mem.Rectangle(kMtlLabelWidth, timeTop, right, bandTop);
    CRect band(kMtlLabelWidth, bandTop, right, bandTop + 24);
    mem.DrawEdge(&band, EDGE_BUMP, BF_RECT);
    CRect bandInside = band;
    bandInside.DeflateRect(2, 2);
    mem.FillSolidRect(&bandInside, RGB(166, 176, 150));
    if (m_nSelected >= 0 && m_nSelected <= 15) {
        mem.SelectObject(&blue);
        // The hollow brush keeps the frame from painting over the cell.
        mem.SelectStockObject(NULL_BRUSH);
        mem.Rectangle(1, 16 + m_nSelected * m_rowHeight, kMtlLabelWidth, 16 + (m_nSelected + 1) * m_rowHeight);
    }

    CFont normal, small, large;
    CFont* oldFont = mem.SelectObject(MtlFont(normal, 13, FW_NORMAL));
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(RGB(176, 176, 176));
    const int start = m_data.Start(), end = m_data.End();
    for (int i = 0; i < 16; ++i) {
        const TimelineRow& row = m_data.Row(i);
        // Channel 0 marks a row that is not in use, so it gets no label.
        if (!row.channel) continue;
        CString n;
        n.Format("%u", static_cast<unsigned>(row.channel));
        CRect cell(1, 16 + i * m_rowHeight, kMtlLabelWidth, 16 + (i + 1) * m_rowHeight);
        mem.DrawText(n, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // Equal start and end mean no range yet: the texts show zeros and no marks are drawn. An end
    // before the start is only traced.
    const bool ranged = end > start;
    if (end < start) {
        CDebugTrace::Trace(s_multiTrace, "Time is Invalid in WndMultiTimeline.  \n");
    } else {
        CRect times(kMtlLabelWidth + 4, timeTop, right - 4, bandTop);
        mem.DrawText(ranged ? MtlClockText(start) : CString("00:00:00"), &times, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        mem.DrawText(ranged ? MtlClockText(end) : CString("00:00:00"), &times, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        if (ranged)
            mem.DrawText(talplayer::MultiTimelineLengthText(end - start), &times,
                         DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        const time_t cursor = m_data.GetCursorTime();
        CString date("0000-00-00"), clock("00:00:00");
        struct tm local {};
        if (cursor > 0 && localtime_r(&cursor, &local)) {
            date.Format("%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
            clock.Format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        }
        mem.SetTextColor(RGB(0, 0, 60));
        const int mid = (band.left + band.right) / 2;
        CRect left(band.left, band.top, mid - 4, band.bottom), rightHalf(mid + 4, band.top, band.right, band.bottom);
        mem.SelectObject(MtlFont(small, 12, FW_BOLD));
        mem.DrawText(date, &left, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        mem.SelectObject(MtlFont(large, 14, FW_BOLD));
        mem.DrawText(clock, &rightHalf, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }

    // The marks: green for recordings, dark red for events. Second i covers
    // [x(i), x(i + 1)) with x(i) = trunc(i x scale + 51.5): the seconds of a
    // run of one colour cover [x(first), x(last + 1)) together, drawn at once
    // (a day holds 86,400 seconds a row, far more than the row's pixels).
    if (ranged && m_scale > 0 && m_cellHeight > 0) {
        auto x = [&](size_t i) { return static_cast<int>(i * m_scale + 51.5); };
        for (int r = 0; r < 16; ++r) {
            const TimelineRow& row = m_data.Row(r);
            const BYTE* marks = row.marks.data();
            const size_t n = row.marks.size();
            for (size_t i = 0; i < n;) {
                if (!marks[i]) {
                    ++i;
                    continue;
                }
                // 1 is green and any other non-zero mark is dark red, so a 2 next to a 3 belongs
                // to the same run.
                const bool green = marks[i] == 1;
                size_t j = i + 1;
                while (j < n && marks[j] && (marks[j] == 1) == green) ++j;
                int x0 = x(i);
                const int x1 = x(j);
                // Second 0 would start on the line that closes the channel column, so it moves one
                // pixel to the right.
                if (x0 == 51) x0 = 52;
                // A run inside one pixel has no width and is not drawn. At a scale of 0.25,
                // seconds 100 to 103 go from x = 76 to 77 and fill one pixel, while second 100
                // alone starts and ends at 76.
                if (x1 > x0)
                    mem.FillSolidRect(x0, r * m_rowHeight + 21, x1 - x0, m_cellHeight,
                                      green ? RGB(0, 128, 0) : RGB(128, 0, 0));
                i = j;
            }
        }
    }

    // The cursor: a line over the rows and a pentagon above it.
    if (end >= start) {
        // Without a range the cursor rests at the left end.
        const int cursor = ranged ? std::clamp(m_data.GetCursorTime(), start, end) : start;
        int x = static_cast<int>((cursor - start) * m_scale + 51);
        // Keeps the line inside the frame, off the column's divider and the right border.
        x = std::min(std::max(x, 52), m_barWidth + 50);
        // The pale cursor shows that clicks are not taken at the moment.
        mem.SelectObject(m_bClicks ? &yellow : &pale);
        mem.MoveTo(x, 17);
        mem.LineTo(x, m_rowsHeight + 15);
        mem.SelectObject(&dark);
        mem.SelectObject(m_bClicks ? &yellowBrush : &paleBrush);
        const POINT pentagon[5] = {{x, 14}, {x + 3, 9}, {x + 3, 3}, {x - 3, 3}, {x - 3, 9}};
        mem.Polygon(pentagon, 5);
    }

    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    // The old objects go back before the local fonts, pens, brushes and bitmap are destroyed,
    // because GDI objects must not be deleted while selected into a DC.
    mem.SelectObject(oldFont);
    mem.SelectObject(oldPen);
    mem.SelectObject(oldBrush);
    mem.SelectObject(oldBmp);
    mem.DeleteDC();
}

/*
 * Shows the start and end of a time range as two captioned lines in a static control. Dates and
 * times are kept packed in 32-bit words, which SetTimes fills from time_t values and RangeText
 * unpacks. The setters store values and OnPaint draws from them; a zero date stands for "no range"
 * and gives empty text.
 */
#include <playershell/StaticRangeInfo.h>

#include <mfc/gdi.h>
#include <mfc/paint.h>
#include <win/utf8text.h>

#include <algorithm>

namespace talplayer {

CString RangeText(uint32_t date, uint32_t time) {
    // Year in the low 16 bits, then month, then day: 0x0F0307E8 is 2024, 3, 15.
    const int year = date & 0xFFFF, month = (date >> 16) & 0xFF, day = (date >> 24) & 0xFF;
    if (!year || !month || !day) return CString();
    CString text;
    // The time runs from hour in the lowest byte upwards: 0x001E0C09 prints as 09:12:30.
    text.Format("%04d-%02d-%02d   %02d:%02d:%02d", year, month, day, time & 0xFF, (time >> 8) & 0xFF,
                (time >> 16) & 0xFF);
    return text;
}

COLORREF RangeShadowColor(COLORREF c) {
    // Stops at zero so a dark channel cannot go negative: 192 becomes 142, 30 becomes 0.
    auto lower = [](int v) { return std::max(0, v - 50); };
    return RGB(lower(GetRValue(c)), lower(GetGValue(c)), lower(GetBValue(c)));
}

void DrawShadowedText(CDC& dc, const CString& text, CRect box, UINT format, bool shadow, COLORREF shadowColor,
                      COLORREF textColor) {
    if (text.IsEmpty()) return;
    if (shadow) {
        CRect s = box;
        // The shadow goes one pixel right and down and is drawn first, so the text lies over it.
        s.OffsetRect(1, 1);
        dc.SetTextColor(shadowColor);
        dc.DrawText(text, &s, format);
    }
    dc.SetTextColor(textColor);
    dc.DrawText(text, &box, format);
}

}  // namespace talplayer

BEGIN_MESSAGE_MAP(CStaticRangeInfo, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CStaticRangeInfo::CStaticRangeInfo() : m_crBack(GetSysColor(COLOR_BTNFACE)) {}

void CStaticRangeInfo::SetRange(uint32_t startDate, uint32_t startTime, uint32_t endDate, uint32_t endTime) {
    m_startDate = startDate, m_startTime = startTime, m_endDate = endDate, m_endTime = endTime;
    // Before the window exists the values are just stored for the first paint.
    if (m_hWnd) Invalidate();
}

void CStaticRangeInfo::SetTextFont(const char* face, int height, int weight) {
    zyv::Utf8CopyToField(m_face, face ? face : "");
    m_nHeight = height;
    m_nWeight = weight;
    if (m_hWnd) Invalidate();
}

void CStaticRangeInfo::EnableShadow(BOOL enable) {
    m_bShadow = enable;
    // Derived from the background of this moment. SetColors leaves m_crShadow alone, so set the
    // colours first.
    if (enable) m_crShadow = talplayer::RangeShadowColor(m_crBack);
}

void CStaticRangeInfo::SetColors(COLORREF background, COLORREF text) {
    m_crBack = background;
    m_crText = text;
    if (m_hWnd) Invalidate();
}

void CStaticRangeInfo::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, m_crBack);
    dc.SetBkMode(TRANSPARENT);
    CFont font;
    font.Attach(ToGdiObj(CreateFont(m_nHeight, 0, 0, 0, m_nWeight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, m_face)));
    CFont* old = dc.SelectObject(&font);
    const int mid = (r.top + r.bottom) / 2;
    auto draw = [&](const CString& text, CRect box) {
        talplayer::DrawShadowedText(dc, text, box, DT_SINGLELINE | DT_VCENTER | DT_LEFT, m_bShadow, m_crShadow,
                                    m_crText);
    };
    draw("Пуск", CRect(r.left + 15, r.top + 3, r.left + 65, mid));
    draw(GetStartText(), CRect(r.left + 65, r.top + 3, r.right - 15, mid));
    draw("Конец", CRect(r.left + 15, mid + 1, r.left + 65, r.bottom - 3));
    draw(GetEndText(), CRect(r.left + 65, mid + 1, r.right - 15, r.bottom - 3));
    // The font must leave the device context before its destructor deletes it.
    dc.SelectObject(old);
}

void CStaticRangeInfo::SetTimes(time_t start, time_t end) {
    // A missing or reversed range clears both lines.
    if (!start || !end || start >= end) {
        SetRange(0, 0, 0, 0);
        return;
    }
    struct tm a{}, b{};
    localtime_r(&start, &a);
    localtime_r(&end, &b);
    // tm_year counts from 1900 and tm_mon from 0: 124 and 2 become 2024 and 3.
    SetRange(talplayer::MakeRangeDate(a.tm_year + 1900, a.tm_mon + 1, a.tm_mday),
             talplayer::MakeRangeTime(a.tm_hour, a.tm_min, a.tm_sec),
             talplayer::MakeRangeDate(b.tm_year + 1900, b.tm_mon + 1, b.tm_mday),
             talplayer::MakeRangeTime(b.tm_hour, b.tm_min, b.tm_sec));
}

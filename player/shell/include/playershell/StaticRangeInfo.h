// The record-range bar: a static control showing the first and last recorded
// time of the open recorder as two labelled lines ("Пуск", "Конец").
#pragma once

#include <ctime>

#include <mfc/controls.h>
#include <mfc/cstring.h>
#include <mfc/gdi.h>

namespace talplayer {
// A date word: year in the low 16 bits, then month and day bytes; a time
// word: hour, minute and second bytes from the low end.
inline uint32_t MakeRangeDate(int year, int month, int day) {
    return (static_cast<uint32_t>(year) & 0xFFFF) | ((static_cast<uint32_t>(month) & 0xFF) << 16) |
           ((static_cast<uint32_t>(day) & 0xFF) << 24);
}
inline uint32_t MakeRangeTime(int hour, int minute, int second) {
    return (static_cast<uint32_t>(hour) & 0xFF) | ((static_cast<uint32_t>(minute) & 0xFF) << 8) |
           ((static_cast<uint32_t>(second) & 0xFF) << 16);
}
// "%04d-%02d-%02d   %02d:%02d:%02d", or "" when year, month or day is 0.
CString RangeText(uint32_t date, uint32_t time);
// The shadow of a background: each of red, green and blue 50 lower (at least 0).
COLORREF RangeShadowColor(COLORREF background);
// One line of text on a transparent background, first one pixel right and
// down in the shadow colour when asked; nothing for an empty text.
void DrawShadowedText(CDC& dc, const CString& text, CRect box, UINT format, bool shadow, COLORREF shadowColor,
                      COLORREF textColor);
}  // namespace talplayer

class CStaticRangeInfo : public CStatic {
public:
    CStaticRangeInfo();
    void SetRange(uint32_t startDate, uint32_t startTime, uint32_t endDate, uint32_t endTime);
    // The range of two PC times (local clock); an empty range without both.
    void SetTimes(time_t first, time_t last);
    void SetTextFont(const char* face, int height, int weight);
    void EnableShadow(BOOL enable);
    void SetColors(COLORREF background, COLORREF text);
    COLORREF GetShadowColor() const { return m_crShadow; }
    CString GetStartText() const { return talplayer::RangeText(m_startDate, m_startTime); }
    CString GetEndText() const { return talplayer::RangeText(m_endDate, m_endTime); }

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_crBack;
    COLORREF m_crText = 0;
    COLORREF m_crShadow = 0;
    BOOL m_bShadow = FALSE;
    uint32_t m_startDate = 0, m_startTime = 0, m_endDate = 0, m_endTime = 0;
    char m_face[136] = "MS Sans Serif";
    int m_nHeight = 13, m_nWeight = 400;
};

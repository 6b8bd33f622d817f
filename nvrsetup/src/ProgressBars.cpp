/*
 * Draws two kinds of progress bar: a plain one with a percentage text, and a gradient one that can
 * run vertically, in reverse or as a moving block with a tail. The free functions at the top hold
 * the arithmetic and need no window; the controls feed them range, position and style, and paint
 * the rectangles they return. Both controls paint through CMemoryDC, which collects the drawing in
 * a bitmap and copies it to the screen when it is destroyed. In tail mode the gradient control
 * intercepts the position messages, lets GradientTail work out the new state and then passes the
 * resulting position to the default window procedure.
 */
#include <quorlan/ProgressBars.h>

#include <mfc/commctrl.h>
#include <mfc/monitor.h>
#include <mfc/paint.h>
#include <mfc/winuser.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#ifndef SPI_GETGRADIENTCAPTIONS
#define SPI_GETGRADIENTCAPTIONS 0x1008
#endif

// ---- the maths ---------------------------------------------------------------------------

int PercentBarWidth(int pos, int lower, int upper, int width) {
    if (lower >= upper) return 0;
    const double f = static_cast<double>(pos - lower) / static_cast<double>(upper - lower);
    return static_cast<int>(std::trunc(f * width));
}

// A stored text takes the place of the percentage altogether. Otherwise the figure is cut, not
// rounded: pos 2 in 0 to 3 gives "66%".
CString PercentBarText(const CString& stored, int pos, int lower, int upper) {
    if (!stored.IsEmpty()) return stored;
    CString text;
    const double f = lower >= upper ? 0.0 : static_cast<double>(pos - lower) / static_cast<double>(upper - lower);
    text.Format("%d%%", static_cast<int>(std::trunc(f * 100)));
    return text;
}

// Gives the filled part as distances from the start of the bar, not as coordinates. With range 0
// to 200, tail 50, pos 150 and length 400 the span is 100 to 300, or 0 to 300 without tail mode.
// On false, start and end are left untouched. The products are formed in long long so that a large
// range times the length does not overflow.
bool GradientFilledSpan(int pos, int lower, int upper, int tail, bool tailMode, int length, int* start, int* end) {
    if (pos < lower || pos > upper || upper <= lower) return false;
    const long long range = upper - lower;
    *start = tailMode ? static_cast<int>(static_cast<long long>(length) * (tail - lower) / range) : 0;
    *end = static_cast<int>(static_cast<long long>(length) * (pos - lower) / range);
    return true;
}

// Turns distances along the direction of progress into a rectangle. For a bar from x 10 to 110,
// the span 20 to 50 covers 30 to 60, or 60 to 90 in reverse. A vertical bar grows from the bottom
// up, and from the top down in reverse.
RECT GradientSpanRect(const RECT& bar, int start, int end, bool vertical, bool reverse) {
    RECT r = bar;
    const int len = end - start;
    if (!vertical) {
        r.left = reverse ? bar.left + (bar.right - bar.left) - end : bar.left + start;
        r.right = r.left + len;
    } else {
        r.top = reverse ? bar.top + start : bar.bottom - end;
        r.bottom = r.top + len;
    }
    return r;
}

CSize GradientTextSize(CSize upright, LONG escapement) {
    // Escapement is in tenths of a degree and may be negative: -900 becomes -90 and then 270, so
    // width and height are swapped. Angles other than 90 and 270 keep the upright size.
    const int degrees = ((escapement / 10) % 360 + 360) % 360;
    if (degrees == 90 || degrees == 270) return CSize(upright.cy, upright.cx);
    return upright;
}

// The result suits text aligned with TA_BOTTOM and TA_CENTER, whose reference point is the middle
// of the bottom edge, half a text height from the centre. For centre (50, 50) and height 20 that
// is (50, 60) upright and (60, 50) at an escapement of 900.
CPoint GradientTextOrigin(CPoint centre, int textHeight, LONG escapement) {
    // Counter-clockwise on the screen, whose y axis points down: the text's
    // downward side (0, 1) turns to (sin a, cos a).
    const double a = escapement / 10.0 * 3.14159265358979323846 / 180.0;
    const double half = textHeight / 2.0;
    return CPoint(centre.x + static_cast<int>(std::lround(half * std::sin(a))),
                  centre.y + static_cast<int>(std::lround(half * std::cos(a))));
}

namespace {

// Scoped settings of a context for the bar text: each sets its value and
// gives the previous one back when it goes.
class FontGuard {
public:
    // Without a usable font the context keeps its current one, and the null m_old tells the
    // destructor that there is nothing to restore.
    FontGuard(CDC* dc, CFont* font) : m_dc(dc), m_old(font && font->m_hObject ? dc->SelectObject(font) : nullptr) {}
    ~FontGuard() {
        if (m_old) m_dc->SelectObject(m_old);
    }
    FontGuard(const FontGuard&) = delete;
    FontGuard& operator=(const FontGuard&) = delete;

private:
    CDC* m_dc;
    CFont* m_old;
};
// A context setting (background mode, text colour, text alignment).
template <class Value, class Previous, Previous (CDC::*Set)(Value)>
class SettingGuard {
public:
    SettingGuard(CDC* dc, Value value) : m_dc(dc), m_old((dc->*Set)(value)) {}
    // The cast is needed because SetTextAlign takes a UINT but returns the previous value as an
    // int.
    ~SettingGuard() { (m_dc->*Set)(static_cast<Value>(m_old)); }
    SettingGuard(const SettingGuard&) = delete;
    SettingGuard& operator=(const SettingGuard&) = delete;

private:
    CDC* m_dc;
    Previous m_old;
};
using BkModeGuard = SettingGuard<int, int, &CDC::SetBkMode>;
using TextColourGuard = SettingGuard<COLORREF, COLORREF, &CDC::SetTextColor>;
using TextAlignGuard = SettingGuard<UINT, int, &CDC::SetTextAlign>;

// The escapement of the context's font, 0 for an upright one.
LONG EscapementOf(CDC* dc) {
    LOGFONT lf{};
    CFont* font = dc->GetCurrentFont();
    return font && font->m_hObject && font->GetLogFont(&lf) ? lf.lfEscapement : 0;
}

int Channel(COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// The bands of one segment from one colour to the next.
void SegmentBands(std::vector<GradientBand>& out, int segFrom, int segTo, int visFrom, int visTo, COLORREF from,
                  COLORREF to, bool fewColours, bool* reachedEnd) {
    const int segLen = segTo - segFrom;
    // There is one band for each step of the channel that changes most, but no more than one per
    // pixel and at least one. A change of 100 over 300 pixels makes 100 bands of 3 pixels; over 40
    // pixels it makes 40 bands. With few colours the whole segment is one band in its starting
    // colour.
    int n = 0;
    for (int shift : {0, 8, 16}) n = std::max(n, std::abs(Channel(to, shift) - Channel(from, shift)));
    n = std::min(n, segLen);
    n = std::max(n, 1);
    if (fewColours) n = 1;
    for (int t = 0; t < n; ++t) {
        const int a = segFrom + static_cast<int>(static_cast<long long>(t) * segLen / n);
        const int b = t == n - 1 ? segTo : segFrom + static_cast<int>(static_cast<long long>(t + 1) * segLen / n);
        if (b <= visFrom) continue;
        COLORREF c = 0;
        for (int shift : {0, 8, 16}) {
            // The last band stays one step short of the end colour, since t stops at n - 1; the
            // next segment, if there is one, begins with that colour.
            const int f = Channel(from, shift), d = Channel(to, shift) - f;
            c |= static_cast<COLORREF>((f + t * d / n) & 0xFF) << shift;
        }
        // Bands keep their position and colour from the whole segment and are merely cut to the
        // visible part, so the gradient does not shift as the bar grows.
        out.push_back({std::max(a, visFrom), std::min(b, visTo), c});
        if (b >= visTo) {
            *reachedEnd = true;
            return;
        }
    }
}

}  // namespace

// Spreads the colours evenly over the extent and returns the bands lying in the visible part, in
// ascending order. Fewer than two colours or an empty visible part gives no bands.
std::vector<GradientBand> GradientBands(const std::vector<COLORREF>& colours, int extentFrom, int extentTo,
                                        int visibleFrom, int visibleTo, bool fewColours) {
    std::vector<GradientBand> out;
    const size_t n = colours.size();
    if (n < 2 || visibleTo <= visibleFrom) return out;
    const double seg = static_cast<double>(extentTo - extentFrom) / static_cast<double>(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        const int a = extentFrom + static_cast<int>(std::trunc(static_cast<double>(i) * seg));
        // The last segment ends exactly at extentTo, so truncation cannot leave a gap. Three
        // colours over 0 to 101 give the segments 0 to 50 and 50 to 101.
        const int b = i + 2 == n ? extentTo : extentFrom + static_cast<int>(std::trunc(static_cast<double>(i + 1) * seg));
        if (b <= visibleFrom) continue;
        bool reached = false;
        SegmentBands(out, a, b, visibleFrom, visibleTo, colours[i], colours[i + 1], fewColours, &reached);
        if (reached || b >= visibleTo) break;
    }
    return out;
}

// Moves a block of tailLength along the range. The head may run past upper by up to tailLength, so
// that the tail can follow it out of the bar; beyond that the block starts again at the lower end
// with its direction flipped. With range 0 to 100 and tailLength 40, a head at 150 passes the
// limit of 140 and wraps to 10.
void GradientTail::SetTailPos(int value, bool relative) {
    invalidated = false;
    int next = value;
    if (relative) {
        int current = pos;
        // pos is clamped to upper, so the true head has to be recovered from the tail. With pos
        // 100, tail 80 and length 40 the head is at 120, and a relative step continues from there.
        if (current == upper && current - tail < tailLength) current = tail + tailLength;
        // The absolute value makes a negative step advance the block too; direction is expressed
        // through reverse.
        next = std::abs(value) + current;
    }
    const int limit = upper + tailLength;
    if (next > limit) {
        next = std::min(limit, next + lower - limit);
        reverse = !reverse;
    } else if (next >= upper) {
        // From here on pos stays at upper while the tail still moves, so the caller has to ask for
        // the repaint itself.
        invalidated = true;
    }
    tail = std::max(next - tailLength, lower);
    pos = std::clamp(next, lower, upper);
}

// ---- CMemoryDC ---------------------------------------------------------------------------

CMemoryDC::CMemoryDC(CDC* target, const RECT* rect, bool copyBackground) : m_pTarget(target) {
    if (!target) return;
    // A printer context is not buffered: the handles are borrowed and drawing goes straight to the
    // target. m_bBuffered stays false, which keeps the destructor from copying.
    if (target->IsPrinting()) {
        m_hDC = target->m_hDC;
        m_hAttribDC = target->m_hAttribDC;
        return;
    }
    if (rect) {
        m_rect = *rect;
    } else {
        // The target's clip box: here the whole of its window or bitmap.
        m_rect = {0, 0, 0, 0};
    }
    if (!CreateCompatibleDC(target) ||
        !m_bitmap.CreateCompatibleBitmap(target, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top))
        return;
    m_pOldBitmap = SelectObject(&m_bitmap);
    // With this origin, callers draw in the target's own coordinates, and the point (left, top)
    // lands on the bitmap's first pixel.
    SetWindowOrg(m_rect.left, m_rect.top);
    if (copyBackground)
        BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, target, m_rect.left,
               m_rect.top, SRCCOPY);
    m_bBuffered = true;
}

CMemoryDC::~CMemoryDC() {
    if (m_bBuffered) {
        m_pTarget->BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, this,
                          m_rect.left, m_rect.top, SRCCOPY);
        // The old bitmap goes back in before the context is deleted, so m_bitmap is no longer
        // selected when its own destructor frees it.
        SelectObject(m_pOldBitmap);
        DeleteDC();
    } else if (m_pTarget && m_hDC == m_pTarget->m_hDC) {
        m_hDC = nullptr;  // shared with a printer context: handed back, not deleted
        m_hAttribDC = nullptr;
    }
}

// ---- CPercentBarCtrl ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPercentBarCtrl, CProgressCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_MESSAGE(WM_GETTEXT, OnGetText)
END_MESSAGE_MAP()

CPercentBarCtrl::CPercentBarCtrl()
    : m_clrBar(GetSysColor(COLOR_HIGHLIGHT)), m_clrBack(GetSysColor(COLOR_WINDOW)),
      m_clrTextBack(GetSysColor(COLOR_HIGHLIGHT)), m_clrTextBar(GetSysColor(COLOR_WINDOW)) {}

void CPercentBarCtrl::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
}

void CPercentBarCtrl::SetShowText(BOOL show) {
    const DWORD value = show ? 1 : 0;
    // Invalidate merely marks the window for a later paint, so it can come before the new value is
    // stored.
    if (value != m_bShowText && m_hWnd) Invalidate();
    m_bShowText = value;
}

// Returns the previous position, or -1 without a window, in which case pos is not stored.
int CPercentBarCtrl::SetPos(int pos) {
    if (!m_hWnd) return -1;
    const int previous = m_nPos;
    m_nPos = pos;
    CRect client;
    GetClientRect(&client);
    const int width = PercentBarWidth(pos, m_nLower, m_nUpper, client.Width());
    // Redraws when the bar's width in pixels changes. With range 0 to 1000 on 200 pixels,
    // positions 500 and 504 both give 100, so moving between them paints nothing.
    if (width != m_nLastBarWidth) {
        m_nLastBarWidth = width;
        ++m_nRedraws;
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
    return previous;
}

void CPercentBarCtrl::Paint(CDC* dc, const RECT& client) {
    if (m_nLower >= m_nUpper) return;
    const int w = client.right - client.left;
    RECT bar = client, rest = client;
    bar.right = client.left + PercentBarWidth(m_nPos, m_nLower, m_nUpper, w);
    rest.left = bar.right;
    dc->FillSolidRect(&bar, m_clrBar);
    dc->FillSolidRect(&rest, m_clrBack);
    if (!m_bShowText) return;
    const CString text = PercentBarText(m_strText, m_nPos, m_nLower, m_nUpper);
    dc->SetBkMode(TRANSPARENT);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    RECT r = client;
    // The text is drawn twice at the same place, clipped once to the bar and once to the rest, so
    // a letter crossing the edge changes colour right there. The clip must be restored in between:
    // IntersectClipRect can only narrow it, and the two parts do not overlap.
    int saved = dc->SaveDC();
    dc->IntersectClipRect(bar.left, bar.top, bar.right, bar.bottom);
    dc->SetTextColor(m_clrTextBar);
    if (bar.right > bar.left) dc->DrawText(text, &r, format);
    dc->RestoreDC(saved);
    saved = dc->SaveDC();
    dc->IntersectClipRect(rest.left, rest.top, rest.right, rest.bottom);
    dc->SetTextColor(m_clrTextBack);
    r = client;
    if (rest.right > rest.left) dc->DrawText(text, &r, format);
    dc->RestoreDC(saved);
}

void CPercentBarCtrl::OnPaint() {
    // Constructed before the early return, because it validates the window; without it an empty
    // range would bring WM_PAINT again and again. The buffer declared after it is destroyed first
    // and so can still copy into it.
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    if (m_nLower >= m_nUpper) return;
    CMemoryDC dc(&paint, &client);
    Paint(&dc, client);
}

BOOL CPercentBarCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CPercentBarCtrl::OnSize(UINT nType, int cx, int cy) {
    CProgressCtrl::OnSize(nType, cx, cy);
    // No width from a valid position equals -1, so the next such SetPos redraws at the new size.
    m_nLastBarWidth = -1;
}

LRESULT CPercentBarCtrl::OnSetText(WPARAM, LPARAM lParam) {
    const LRESULT result = Default();
    const char* text = reinterpret_cast<const char*>(lParam);
    // A null text counts as empty, and setting the same text again causes no redraw.
    const bool differs = text ? m_strText != text : !m_strText.IsEmpty();
    if (differs) {
        m_strText = text ? text : "";
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    }
    return result;
}

LRESULT CPercentBarCtrl::OnGetText(WPARAM wParam, LPARAM lParam) {
    char* out = reinterpret_cast<char*>(lParam);
    const size_t room = static_cast<size_t>(wParam);
    if (!out || room == 0) return 0;
    // One byte is kept for the terminator: with room for 4, "Saving" is copied as "Sav".
    const size_t n = std::min(room - 1, static_cast<size_t>(m_strText.GetLength()));
    std::memcpy(out, m_strText.GetString(), n);
    out[n] = 0;
    return static_cast<LRESULT>(std::min(room, static_cast<size_t>(m_strText.GetLength())));
}

// ---- CGradientProgressCtrl ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGradientProgressCtrl, CProgressCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(PBM_SETBARCOLOR, OnSetBarColor)
ON_MESSAGE(CCM_SETBKCOLOR, OnSetBkColor)
ON_MESSAGE(PBM_SETSTEP, OnSetStep)
ON_MESSAGE(PBM_SETPOS, OnSetPos)
ON_MESSAGE(PBM_DELTAPOS, OnDeltaPos)
ON_MESSAGE(PBM_STEPIT, OnStepIt)
END_MESSAGE_MAP()

CGradientProgressCtrl::CGradientProgressCtrl()
    : m_clrBack(GetSysColor(COLOR_BTNFACE)), m_clrTextBar(GetSysColor(COLOR_CAPTIONTEXT)),
      m_clrTextBack(GetSysColor(COLOR_BTNTEXT)) {
    // If the system does not use gradient captions, or the query fails, both colours are the same
    // and the bar looks solid.
    BOOL gradient = FALSE;
    const bool asked = SystemParametersInfo(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0) != FALSE;
    m_colours = {GetSysColor(COLOR_ACTIVECAPTION),
                 GetSysColor(asked && gradient ? COLOR_GRADIENTACTIVECAPTION : COLOR_ACTIVECAPTION)};
}

CGradientProgressCtrl::~CGradientProgressCtrl() = default;

bool CGradientProgressCtrl::TailMode() const { return m_hWnd && (GetStyle() & GPS_TAIL); }
bool CGradientProgressCtrl::Reverse() const { return m_hWnd && (GetStyle() & GPS_REVERSE); }

LRESULT CGradientProgressCtrl::OnSetBarColor(WPARAM wParam, LPARAM lParam) {
    const auto first = static_cast<COLORREF>(lParam);
    // A wParam of 0 means that no second colour was given, so black cannot be chosen as the second
    // colour through this message.
    const auto second = wParam ? static_cast<COLORREF>(wParam) : first;
    m_colours = {first, second};
    return static_cast<LRESULT>(CLR_DEFAULT);
}

LRESULT CGradientProgressCtrl::OnSetBkColor(WPARAM, LPARAM lParam) {
    m_clrBack = static_cast<COLORREF>(lParam);
    return static_cast<LRESULT>(CLR_DEFAULT);
}

LRESULT CGradientProgressCtrl::OnSetStep(WPARAM wParam, LPARAM) {
    // Kept here as well as in the native control, because OnStepIt needs the step itself in tail
    // mode.
    m_nStep = static_cast<int>(wParam);
    return Default();
}

// Returns FALSE outside tail mode and leaves result alone, so the message handlers fall back to
// Default. Range, position and direction are read afresh from the control on each call; the tail
// is what m_tail carries over.
BOOL CGradientProgressCtrl::SetTailPos(int value, BOOL relative, LRESULT* result) {
    if (!TailMode()) return FALSE;
    GetRange(m_tail.lower, m_tail.upper);
    m_tail.pos = GetPos();
    m_tail.reverse = Reverse();
    m_tail.SetTailPos(value, relative != FALSE);
    // The flipped direction is stored in the window style, which is where Reverse and the painting
    // look for it.
    if (m_tail.reverse != Reverse()) ModifyStyle(m_tail.reverse ? 0 : GPS_REVERSE, m_tail.reverse ? GPS_REVERSE : 0);
    if (m_tail.invalidated) Invalidate();
    *result = DefWindowProc(PBM_SETPOS, static_cast<WPARAM>(m_tail.pos), 0);
    return TRUE;
}

LRESULT CGradientProgressCtrl::OnSetPos(WPARAM wParam, LPARAM) {
    LRESULT r = 0;
    return SetTailPos(static_cast<int>(wParam), FALSE, &r) ? r : Default();
}
LRESULT CGradientProgressCtrl::OnDeltaPos(WPARAM wParam, LPARAM) {
    LRESULT r = 0;
    return SetTailPos(static_cast<int>(wParam), TRUE, &r) ? r : Default();
}
LRESULT CGradientProgressCtrl::OnStepIt(WPARAM, LPARAM) {
    LRESULT r = 0;
    return SetTailPos(m_nStep, TRUE, &r) ? r : Default();
}

void CGradientProgressCtrl::Paint(CDC* dc, const RECT& client) {
    int lower = 0, upper = 100;
    GetRange(lower, upper);
    const int pos = GetPos();
    RECT bar = client;
    if (m_pBkBrush) dc->FillRect(&bar, m_pBkBrush);
    else dc->FillSolidRect(&bar, m_clrBack);
    // The border is taken off after the background fill, so it shows the background.
    bar = {bar.left + m_border.left, bar.top + m_border.top, bar.right - m_border.right, bar.bottom - m_border.bottom};
    const DWORD style = GetStyle();
    const bool vertical = (style & PBS_VERTICAL) != 0;
    const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    int from = 0, to = 0;
    // Outside the range there is neither bar nor text, just the background.
    if (!GradientFilledSpan(pos, lower, upper, m_tail.tail, TailMode(), length, &from, &to)) return;
    if (m_pPattern) {
        RECT r = GradientSpanRect(bar, from, to, vertical, Reverse());
        dc->FillRect(&r, m_pPattern);
    } else if (style & GPS_STRETCHGRADIENT) {
        // Stretched, the whole gradient is squeezed into the filled part; otherwise it is laid
        // over the full length and the bar uncovers it. A half-full two-colour bar thus reaches
        // nearly the second colour in the first case and about the midpoint in the second.
        DrawMultiGradient(dc, bar, from, to, from, to);
    } else {
        DrawMultiGradient(dc, bar, 0, length, from, to);
    }
    DrawBarText(dc, bar, from, to);
}

void CGradientProgressCtrl::DrawMultiGradient(CDC* dc, const RECT& bar, int extentFrom, int extentTo,
                                              int visibleFrom, int visibleTo) {
    const bool few = dc->GetDeviceCaps(BITSPIXEL) < 8;  // one plane here
    const bool vertical = (GetStyle() & PBS_VERTICAL) != 0;
    for (const GradientBand& b : GradientBands(m_colours, extentFrom, extentTo, visibleFrom, visibleTo, few)) {
        RECT r = GradientSpanRect(bar, b.from, b.to, vertical, Reverse());
        dc->FillSolidRect(&r, b.colour);
    }
}

void CGradientProgressCtrl::DrawGradient(CDC* dc, const RECT& bar, int segFrom, int segTo, int visibleFrom,
                                         int visibleTo, COLORREF from, COLORREF to) {
    const bool vertical = (GetStyle() & PBS_VERTICAL) != 0;
    for (const GradientBand& b : GradientBands({from, to}, segFrom, segTo, visibleFrom, visibleTo)) {
        RECT r = GradientSpanRect(bar, b.from, b.to, vertical, Reverse());
        dc->FillSolidRect(&r, b.colour);
    }
}

void CGradientProgressCtrl::DrawClippedText(CDC* dc, const RECT& clip, const CString& text, CPoint centre) {
    if (clip.right <= clip.left || clip.bottom <= clip.top) return;
    const CPoint at = GradientTextOrigin(centre, dc->GetTextExtent(text).cy, EscapementOf(dc));
    dc->ExtTextOut(at.x, at.y, ETO_CLIPPED, &clip, text, static_cast<UINT>(text.GetLength()), nullptr);
}

void CGradientProgressCtrl::DrawBarText(CDC* dc, const RECT& bar, int spanFrom, int spanTo) {
    const DWORD style = GetStyle();
    if (!(style & (GPS_PERCENTTEXT | GPS_POSTEXT))) return;
    int lower = 0, upper = 100;
    GetRange(lower, upper);
    const int pos = GetPos();
    CString format;
    GetWindowText(format);
    int value = pos;
    if (format.IsEmpty()) {
        // Without a window text the style decides what is shown: pos 30 in a range of 20 to 40
        // prints "50%" or "30". The percentage wins if both styles are set.
        if (style & GPS_PERCENTTEXT) {
            format = "%d%%";
            value = upper > lower ? (pos - lower) * 100 / (upper - lower) : 0;
        } else {
            format = "%d";
        }
    }
    const bool vertical = (style & PBS_VERTICAL) != 0;
    const bool reverse = Reverse();
    const RECT span = GradientSpanRect(bar, spanFrom, spanTo, vertical, reverse);
    // The font must be selected before the text is measured, since the extent and the escapement
    // are read from the context's current font.
    FontGuard font(dc, CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))));
    BkModeGuard mode(dc, TRANSPARENT);
    TextColourGuard colour(dc, m_clrTextBar);
    TextAlignGuard align(dc, TA_BOTTOM | TA_CENTER);
    CString text;
    text.Format(format.GetString(), value);
    const CSize size = GradientTextSize(dc->GetTextExtent(text), EscapementOf(dc));
    const int textLen = vertical ? size.cy : size.cx;
    if (style & GPS_TEXTONBAR) {
        // Text on the bar is centred in the filled span and left out while the span is shorter
        // than the text.
        if (spanTo - spanFrom >= textLen)
            DrawClippedText(dc, span, text, CPoint((span.left + span.right) / 2, (span.top + span.bottom) / 2));
        return;
    }
    const CPoint centre((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2);
    if (m_clrTextBar == m_clrTextBack) {
        DrawClippedText(dc, bar, text, centre);
        return;
    }
    const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    // All pieces share one centre and differ in clip and colour, so they join into a single text.
    // In tail mode the stretch before the tail is unfilled as well and needs a third piece.
    DrawClippedText(dc, span, text, centre);
    dc->SetTextColor(m_clrTextBack);
    DrawClippedText(dc, GradientSpanRect(bar, spanTo, length, vertical, reverse), text, centre);
    if (spanFrom > 0) DrawClippedText(dc, GradientSpanRect(bar, 0, spanFrom, vertical, reverse), text, centre);
}

void CGradientProgressCtrl::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemoryDC dc(&paint, &client);
    Paint(&dc, client);
}

// Paint fills the whole client area through the buffer, so erasing first would just cause flicker.
BOOL CGradientProgressCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

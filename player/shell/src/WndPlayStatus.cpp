/*
 * Paints a one-line status strip with the play mode, the speed, and the date and time of the play
 * position. The setters only store a value and ask for a repaint; OnPaint fetches the texts and
 * draws them through a memory bitmap. MakePlayStatusTexts turns the numbers into texts and leaves
 * a field empty when there is nothing to show.
 */
#include <playershell/WndPlayStatus.h>

#include <playershell/StaticRangeInfo.h>

#include <mfc/gdi.h>
#include <mfc/paint.h>
#include <win/utf8text.h>

namespace talplayer {

PlayStatusTexts MakePlayStatusTexts(int mode, int speedIndex, time_t position) {
    PlayStatusTexts t;
    if (mode == 0) return t;
    UINT id = 0;
    switch (mode) {
    case 1: id = 170; break;
    case 2: id = 173; break;
    case 3: id = 174; break;
    case 4: id = 175; break;
    case 256: id = 171; break;
    default: break;
    }
    if (id) t.mode.LoadString(id);
    // Mode 256 shows its own text alone, without speed, date or time.
    if (mode == 256) return t;
    static const char* const kSpeeds[] = {"x0.5", "x1", "x2", "x4", "x8", "x16"};
    // An index outside 0 to 5 leaves the speed blank; index 3 gives "x4".
    if (speedIndex >= 0 && speedIndex <= 5) t.speed = kSpeeds[speedIndex];
    struct tm local {};
    // Position 0 means there is no time to show, so date and time stay empty.
    if (position != 0 && localtime_r(&position, &local)) {
        t.date.Format("%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        t.time.Format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    }
    return t;
}

}  // namespace talplayer

namespace {
constexpr COLORREF kEdgeShadow = RGB(160, 160, 160);  // the button shadow of the default scheme
}

BEGIN_MESSAGE_MAP(CWndPlayStatus, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CWndPlayStatus::CWndPlayStatus() : m_crBack(GetSysColor(COLOR_BTNFACE)) {}

void CWndPlayStatus::Redraw() {
    // No erase is needed, as OnPaint covers the whole client area. Before the window exists the
    // stored value simply waits for the first paint.
    if (m_hWnd) Invalidate(FALSE);
}

void CWndPlayStatus::SetColors(COLORREF background, COLORREF text) {
    m_crBack = background;
    m_crText = text;
    Redraw();
}

void CWndPlayStatus::SetStatusFont(const char* face, int height, int weight) {
    zyv::Utf8CopyToField(m_face, face ? face : "");
    m_nHeight = height;
    m_nWeight = weight;
    Redraw();
}

void CWndPlayStatus::SetShadow(BOOL on) {
    m_bShadow = on;
    // The shadow is derived from the background of this moment and SetColors does not renew it, so
    // set the colours first.
    if (on) m_crShadow = talplayer::RangeShadowColor(m_crBack);
    Redraw();
}

void CWndPlayStatus::SetPlayMode(int mode) {
    if (mode == m_nMode) return;
    m_nMode = mode;
    Redraw();
}

void CWndPlayStatus::SetSpeed(int index) {
    if (index == m_nSpeed) return;
    m_nSpeed = index;
    Redraw();
}

void CWndPlayStatus::SetPositionTime(int time) {
    // A repeated value causes no repaint; as the mode and speed setters do the same, callers may
    // pass the current state as often as they like.
    if (time == m_nTime) return;
    m_nTime = time;
    Redraw();
}

void CWndPlayStatus::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    if (r.Width() <= 0 || r.Height() <= 0) return;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, r.Width(), r.Height());
    CBitmap* oldBmp = mem.SelectObject(&bmp);
    // The flat bump edge: a shadow ring outside, a face ring inside.
    mem.FillSolidRect(&r, kEdgeShadow);
    CRect ring = r;
    ring.DeflateRect(1, 1);
    mem.FillSolidRect(&ring, GetSysColor(COLOR_BTNFACE));
    CRect inside = r;
    inside.DeflateRect(2, 2);
    mem.FillSolidRect(&inside, m_crBack);
    CFont font;
    font.Attach(ToGdiObj(CreateFont(m_nHeight, 0, 0, 0, m_nWeight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, m_face)));
    CFont* oldFont = mem.SelectObject(&font);
    mem.SetBkMode(TRANSPARENT);
    auto draw = [&](const CString& text, CRect box, UINT align) {
        talplayer::DrawShadowedText(mem, text, box, DT_SINGLELINE | DT_VCENTER | align, m_bShadow, m_crShadow,
                                    m_crText);
    };
    const talplayer::PlayStatusTexts t = Texts();
    // Speed, date and time have fixed widths of 50, 75 and 75 pixels measured from the right edge,
    // and the mode gets the rest. In a client 400 wide the mode runs from 5 to 195, the speed to
    // 245, the date to 320 and the time to 395.
    draw(t.mode, CRect(r.left + 5, r.top + 3, r.right - 205, r.bottom - 3), DT_LEFT);
    draw(t.speed, CRect(r.right - 205, r.top + 3, r.right - 155, r.bottom - 3), DT_CENTER);
    draw(t.date, CRect(r.right - 155, r.top + 3, r.right - 80, r.bottom - 3), DT_CENTER);
    draw(t.time, CRect(r.right - 80, r.top + 3, r.right - 5, r.bottom - 3), DT_CENTER);
    dc.BitBlt(0, 0, r.Width(), r.Height(), &mem, 0, 0, SRCCOPY);
    // Font and bitmap must be out of the DC before their local objects are destroyed.
    mem.SelectObject(oldFont);
    mem.SelectObject(oldBmp);
    mem.DeleteDC();
}

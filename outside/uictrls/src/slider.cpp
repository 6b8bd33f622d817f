// The bitmap slider and the scroll helper.
#include <QtGui/QImage>

#include "drawn_p.h"
#include "ui/gdi_p.h"
#include "ui/ui.h"

using namespace zyv::uictrls;

// Draws and drives a slider made of bitmaps, and scrolls a window by moving its children. In the
// slider, mouse and key input becomes a value between m_min and m_max, passes through SetPos and
// is then told to the parent, while DrawPart turns the value back into a thumb place. PosFromPoint
// and DrawPart share the margins and the orientation, so they must change together. In the scroll
// helper, bars, wheel and resizing all end in ScrollTo, which limits the position to Range before
// it moves anything.
struct CBitmapSlider::Pics {
    QImage channel, channelActive, thumb, thumbActive;
    // The thumbs with their transparent colour cleared.
    QImage thumbShown, thumbActiveShown;
    bool thumbTransparent = false;
    QRgb thumbKey = 0;
};

namespace {
// An id of 0 means no picture and gives a null image, for which DrawPart has a replacement. The
// handle is deleted here, so the slider keeps just the QImage.
QImage Load(UINT id) {
    if (!id) return {};
    HBITMAP h = LoadBitmap(nullptr, MAKEINTRESOURCE(id));
    QImage img = zyv::gdi::BitmapImage(h);
    if (h) DeleteObject(ToGdiObj(h));
    return img;
}
QImage ClearedOf(const QImage& img, bool transparent, QRgb key) {
    if (img.isNull() || !transparent) return img;
    // The loop writes pixels as QRgb, so it needs this 32-bit format with alpha. The key is
    // matched without its alpha, and a match becomes 0, fully transparent.
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
    }
    return out;
}
// A disabled slider shows its pictures in light greys of their brightness.
QImage Greyed(const QImage& img) {
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Halving and adding 128 keeps the result from 128 to 255: black (0) becomes 128 and
            // white (255) stays 255. The alpha is carried over, so cleared thumb pixels stay
            // unseen.
            const int v = 128 + qGray(line[x]) / 2;
            line[x] = qRgba(v, v, v, qAlpha(line[x]));
        }
    }
    return out;
}
}  // namespace

IMPLEMENT_DYNAMIC(CBitmapSlider, CStatic)
BEGIN_MESSAGE_MAP(CBitmapSlider, CStatic)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CBitmapSlider::CBitmapSlider() : m_pics(std::make_unique<Pics>()) {}
CBitmapSlider::~CBitmapSlider() = default;

void CBitmapSlider::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    AttachSurface(m_hWnd);
}

BOOL CBitmapSlider::SetBitmapChannel(UINT nChannelID, UINT nActiveID, BOOL, COLORREF, int, int) {
    m_pics->channel = Load(nChannelID);
    m_pics->channelActive = Load(nActiveID);
    Redraw();
    return !m_pics->channel.isNull();
}
// One key, from the normal thumb or the given colour, clears both thumbs. This is done once here
// so that painting need not repeat it.
BOOL CBitmapSlider::SetBitmapThumb(UINT nThumbID, UINT nActiveID, BOOL bTransparent, COLORREF clrpTransColor,
                                   int iTransPixelX, int iTransPixelY) {
    m_pics->thumb = Load(nThumbID);
    m_pics->thumbActive = Load(nActiveID);
    m_pics->thumbTransparent = bTransparent != FALSE;
    // A null thumb has no pixel to read, and the clamping keeps the coordinates inside the
    // picture. COLORREF and QRgb store red and blue in opposite places, so a given colour is
    // rebuilt part by part.
    if (bTransparent && !m_pics->thumb.isNull()) {
        // 0xFF000000: the colour of the given pixel is the transparent one.
        m_pics->thumbKey = clrpTransColor == 0xFF000000
                               ? m_pics->thumb.pixel(std::clamp(iTransPixelX, 0, m_pics->thumb.width() - 1),
                                                     std::clamp(iTransPixelY, 0, m_pics->thumb.height() - 1))
                               : qRgb(GetRValue(clrpTransColor), GetGValue(clrpTransColor), GetBValue(clrpTransColor));
    }
    m_pics->thumbShown = ClearedOf(m_pics->thumb, m_pics->thumbTransparent, m_pics->thumbKey);
    m_pics->thumbActiveShown = ClearedOf(m_pics->thumbActive, m_pics->thumbTransparent, m_pics->thumbKey);
    Redraw();
    return !m_pics->thumb.isNull();
}
void CBitmapSlider::SetMargin(int nLeft, int nTop, int nRight, int nBottom) {
    m_marginL = nLeft;
    m_marginT = nTop;
    m_marginR = nRight;
    m_marginB = nBottom;
    Redraw();
}
void CBitmapSlider::SetRange(int nMin, int nMax, BOOL) {
    // Swapped ends are put right first, since std::clamp needs its lower limit first. The position
    // is then pulled into the new range without telling the parent.
    if (nMax < nMin) std::swap(nMin, nMax);
    m_min = nMin;
    m_max = nMax;
    m_pos = std::clamp(m_pos, m_min, m_max);
    Redraw();
}
// Sends nothing to the parent, so a program can set the value without hearing of its own change;
// the input handlers call Tell themselves.
void CBitmapSlider::SetPos(int nPos) {
    m_pos = std::clamp(nPos, m_min, m_max);
    Redraw();
}
void CBitmapSlider::Enable(BOOL bEnable) {
    m_enabled = bEnable != FALSE;
    if (m_hWnd) EnableWindow(bEnable);
    Redraw();
}
bool CBitmapSlider::Usable() const { return m_hWnd ? IsWindowEnabled() != FALSE : m_enabled; }
LRESULT CBitmapSlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENABLE) {
        // Enabled or disabled either way (EnableWindow or Enable): drawn again.
        m_enabled = wParam != 0;
        // Disabling in the middle of a drag ends it and gives the mouse back; no MOVED message
        // goes out for it.
        if (!m_enabled && m_dragging) {
            m_dragging = false;
            ReleaseCapture();
        }
        Redraw();
    }
    return CStatic::WindowProc(message, wParam, lParam);
}
// An explicit setting comes first, then the shape of the channel picture, then that of the window.
// A square counts as horizontal.
BOOL CBitmapSlider::IsVertical() const {
    if (m_verticalSet) return m_vertical;
    if (!m_pics->channel.isNull()) return m_pics->channel.height() > m_pics->channel.width();
    CRect r;
    if (m_hWnd) GetClientRect(&r);
    return r.Height() > r.Width();
}

// The top (vertical) or left end is the upper end of the range for a vertical
// slider and the lower end for a horizontal one.
int CBitmapSlider::PosFromPoint(CPoint pt) const {
    CRect r;
    GetClientRect(&r);
    bool vert = IsVertical();
    int from = vert ? m_marginT : m_marginL;
    int len = (vert ? r.Height() - m_marginT - m_marginB : r.Width() - m_marginL - m_marginR);
    if (len <= 0 || m_max == m_min) return m_min;
    int at = std::clamp((vert ? pt.y : pt.x) - from, 0, len);
    int span = m_max - m_min;
    // Adding half the length rounds to the nearest value, and 64 bits hold the product. With len
    // 200, a range of 0 to 10 and at 50, (500 + 100) / 200 gives 3: a horizontal slider returns 3,
    // a vertical one 10 - 3 = 7.
    int v = static_cast<int>((static_cast<int64_t>(at) * span + len / 2) / len);
    return vert ? m_max - v : m_min + v;
}

void CBitmapSlider::Tell(UINT message) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(message, static_cast<WPARAM>(GetDlgCtrlID()), static_cast<LPARAM>(m_pos));
}

void CBitmapSlider::OnLButtonDown(UINT, CPoint point) {
    if (!Usable()) return;
    m_dragging = true;
    // The capture brings in moves from outside the control, which PosFromPoint clamps to the ends
    // of the track.
    SetCapture();
    SetPos(PosFromPoint(point));
    Tell(WM_BITMAPSLIDER_MOVING);
}
void CBitmapSlider::OnMouseMove(UINT, CPoint point) {
    if (!m_dragging) return;
    int p = PosFromPoint(point);
    if (p == m_pos) return;
    SetPos(p);
    Tell(WM_BITMAPSLIDER_MOVING);
}
void CBitmapSlider::OnLButtonUp(UINT, CPoint point) {
    if (!m_dragging) return;
    // Cleared before SetPos so that the redraw shows the normal pictures. MOVED follows even if
    // the value has not changed since the last move.
    m_dragging = false;
    ReleaseCapture();
    SetPos(PosFromPoint(point));
    Tell(WM_BITMAPSLIDER_MOVED);
}
void CBitmapSlider::OnKeyDown(UINT nChar, UINT, UINT) {
    if (!Usable()) return;
    int p = m_pos;
    switch (nChar) {
    case VK_UP:
    case VK_RIGHT: p = m_pos + 1; break;
    case VK_DOWN:
    case VK_LEFT: p = m_pos - 1; break;
    case VK_HOME: p = m_min; break;
    case VK_END: p = m_max; break;
    default: return;
    }
    p = std::clamp(p, m_min, m_max);
    // At an end of the range the clamped value equals the old one, and no message goes out.
    if (p == m_pos) return;
    SetPos(p);
    Tell(WM_BITMAPSLIDER_MOVED);
}

// The channel fills the control (drawn opaque); the thumb's centre moves
// from the first margin to the other end less its margin.
void CBitmapSlider::DrawPart(void* painter, int cx, int cy) {
    QPainter& p = P(painter);
    const bool vert = IsVertical(), usable = Usable();
    const bool active = m_dragging && !m_pics->channelActive.isNull();
    QImage ch = active ? m_pics->channelActive : m_pics->channel;
    if (!ch.isNull()) p.drawImage(QRect(0, 0, cx, cy), usable ? ch : Greyed(ch));
    else {
        p.fillRect(0, 0, cx, cy, QColor(225, 225, 225));
        p.setPen(QColor(120, 120, 120));
        if (vert) p.drawLine(cx / 2, m_marginT, cx / 2, cy - m_marginB);
        else p.drawLine(m_marginL, cy / 2, cx - m_marginR, cy / 2);
    }
    const int len = vert ? cy - m_marginT - m_marginB : cx - m_marginL - m_marginR;
    const int span = std::max(1, m_max - m_min);
    // The way back from PosFromPoint: range 0 to 10, position 3 and len 200 give 3 * 200 / 10 = 60
    // pixels from the margin. A vertical slider counts from m_max, which lies at the top.
    const int off =
        static_cast<int>(static_cast<int64_t>(vert ? m_max - m_pos : m_pos - m_min) * std::max(0, len) / span);
    QImage th = m_dragging && !m_pics->thumbActiveShown.isNull() ? m_pics->thumbActiveShown : m_pics->thumbShown;
    if (th.isNull()) {
        th = QImage(vert ? cx - 2 : 10, vert ? 10 : cy - 2, QImage::Format_RGB32);
        th.fill(QColor(60, 90, 160));
    }
    if (!usable) th = Greyed(th);
    const int x = vert ? (cx - th.width()) / 2 : m_marginL + off - th.width() / 2;
    const int y = vert ? m_marginT + off - th.height() / 2 : (cy - th.height()) / 2;
    p.drawImage(x, y, th);
}

// ---- CScrollHelper ----------------------------------------------------------------------------
CScrollHelper::CScrollHelper() = default;
CScrollHelper::~CScrollHelper() { DetachWnd(); }

// The window is not owned and must outlive the helper or be detached first. Attaching measures
// nothing; the page size is set in OnSize.
void CScrollHelper::AttachWnd(CWnd* pWnd) { m_attachWnd = pWnd; }
void CScrollHelper::DetachWnd() { m_attachWnd = nullptr; }

int CScrollHelper::Range(int bar) const {
    // A display of 500 with a page of 200 can scroll by 300; one that fits gives 0.
    int r = bar == SB_HORZ ? m_displaySize.cx - m_pageSize.cx : m_displaySize.cy - m_pageSize.cy;
    return std::max(0, r);
}

void CScrollHelper::SetDisplaySize(int displayWidth, int displayHeight) {
    m_displaySize = CSize(std::max(0, displayWidth), std::max(0, displayHeight));
    if (m_attachWnd && m_attachWnd->GetSafeHwnd()) {
        CRect r;
        m_attachWnd->GetClientRect(&r);
        // Sets the page again and pulls the position back if the display shrank. From 500 to 300,
        // with a page of 200 and position 250, the range becomes 100 and the children move by
        // +150.
        OnSize(0, r.Width(), r.Height());
    }
}

// Moves the children of the attached window so that the display area is seen
// from the new position.
void CScrollHelper::ScrollTo(int bar, int pos) {
    pos = std::clamp(pos, 0, Range(bar));
    LONG& cur = bar == SB_HORZ ? m_scrollPos.cx : m_scrollPos.cy;
    // Old less new: scrolling from 0 to 30 gives -30, which moves the children up or left.
    int delta = cur - pos;
    cur = pos;
    if (!delta || !m_attachWnd || !m_attachWnd->GetSafeHwnd()) return;
    HWND parent = m_attachWnd->GetSafeHwnd();
    for (HWND child : zyv::ui::ChildWindows(parent)) {
        CWnd* c = CWnd::FromHandle(child);
        CRect r;
        c->GetWindowRect(&r);
        m_attachWnd->ScreenToClient(&r);
        c->SetWindowPos(nullptr, r.left + (bar == SB_HORZ ? delta : 0), r.top + (bar == SB_VERT ? delta : 0), 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CScrollHelper::ScrollToOrigin(bool scrollLeft, bool scrollTop) {
    if (scrollLeft) ScrollTo(SB_HORZ, 0);
    if (scrollTop) ScrollTo(SB_VERT, 0);
}

namespace {
// The result may lie outside the range, as ScrollTo clamps it. Codes not listed give the present
// position and so move nothing.
int NewPos(UINT code, UINT track, int cur, int page, int range) {
    switch (code) {
    case SB_LINEUP: return cur - 10;
    case SB_LINEDOWN: return cur + 10;
    case SB_PAGEUP: return cur - page;
    case SB_PAGEDOWN: return cur + page;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return static_cast<int>(track);
    case SB_TOP: return 0;
    case SB_BOTTOM: return range;
    default: return cur;
    }
}
}  // namespace

void CScrollHelper::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
    ScrollTo(SB_HORZ, NewPos(nSBCode, nPos, m_scrollPos.cx, m_pageSize.cx, Range(SB_HORZ)));
}
void CScrollHelper::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
    ScrollTo(SB_VERT, NewPos(nSBCode, nPos, m_scrollPos.cy, m_pageSize.cy, Range(SB_VERT)));
}
BOOL CScrollHelper::OnMouseWheel(UINT, short zDelta, CPoint) {
    // One notch (120) scrolls three lines of 10 pixels, upwards for a
    // positive delta; the vertical range first, else the horizontal one.
    int bar = Range(SB_VERT) > 0 ? SB_VERT : SB_HORZ;
    if (Range(bar) == 0) return FALSE;
    // A delta of -240 gives -6 lines, so the position below grows by 60.
    int lines = zDelta / 120 * 3;
    ScrollTo(bar, (bar == SB_VERT ? m_scrollPos.cy : m_scrollPos.cx) - lines * 10);
    return TRUE;
}
void CScrollHelper::OnSize(UINT, int cx, int cy) {
    // Must be set before the ScrollTo calls, because Range reads it.
    m_pageSize = CSize(std::max(0, cx), std::max(0, cy));
    // A larger window shows more: the position stays inside the new range.
    ScrollTo(SB_HORZ, m_scrollPos.cx);
    ScrollTo(SB_VERT, m_scrollPos.cy);
}

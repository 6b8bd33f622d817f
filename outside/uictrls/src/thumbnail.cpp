// The thumbnail panel: a scrolling panel of picture buttons that report
// presses and double clicks to the panel's parent.
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <cstdio>
#include <ctime>

#include "drawn_p.h"
#include "ui/ui.h"

using namespace zyv::uictrls;

// Shows pictures as a wrapping grid of small child windows, oldest first, with a time caption
// under each. The panel owns the buttons: adding one loads and scales the picture, creates the
// window, drops the oldest at the limit, then lays out the grid and works out the scroll ranges. A
// button turns mouse input into hover, pressed and selected states and sends the panel a message,
// which the panel forwards to its own parent with the button's address in wParam. Layout has to
// run before the scroll ranges are computed, because it counts the rows they are built from.
struct CThumbnailButton::Picture {
    QImage image;
};

// ---- CThumbnailButton -------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CThumbnailButton, CWnd)

CThumbnailButton::CThumbnailButton(int64_t time, LPCTSTR fileName, int pictureWidth, int pictureHeight)
    : m_picW(pictureWidth),
      m_picH(pictureHeight),
      m_picture(std::make_unique<Picture>()),
      m_file(fileName),
      m_time(time) {
    time_t t = static_cast<time_t>(time);
    struct tm lt {};
    char buf[16] = {};
    // The caption is the local time of day. The format gives eight characters and a terminator,
    // which fits the 16 bytes; if the time cannot be converted the caption stays empty.
    if (localtime_r(&t, &lt)) strftime(buf, sizeof buf, "%H:%M:%S", &lt);
    m_caption = buf;
    QImage img(QString::fromUtf8(fileName ? fileName : ""));
    if (!img.isNull() && pictureWidth > 0 && pictureHeight > 0) {
        // Stretched to exactly the given size, proportions ignored, so DrawPart can place it by
        // m_picW and m_picH alone.
        m_picture->image = img.scaled(pictureWidth, pictureHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_hasPicture = TRUE;
    } else {
        // The object is still built without a picture. Such a button reports presses but does not
        // become selected, as Input tests m_hasPicture first.
        std::fprintf(stderr, "CThumbnailButton invalide %s\n", fileName ? fileName : "");
    }
}
CThumbnailButton::~CThumbnailButton() {
    // The window may have been destroyed before the object, so the handle is checked before it is
    // used.
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CThumbnailButton::Create(CThumbNailControl* pPanel, const RECT& rect) {
    m_panel = pPanel;
    if (!CWnd::Create("CThumbnailButton", "", WS_CHILD | WS_VISIBLE, rect, pPanel, 0)) return FALSE;
    m_valid = TRUE;
    AttachSurface(m_hWnd);
    return TRUE;
}

void CThumbnailButton::ClearSelection() {
    if (!m_selected) return;
    m_selected = FALSE;
    m_hover = FALSE;
    Redraw();
}

void CThumbnailButton::MoveBy(int dx, int dy) {
    // The window rectangle comes in screen coordinates, while a child is positioned in its
    // parent's client coordinates, hence the conversion.
    CRect r;
    GetWindowRect(&r);
    GetParent()->ScreenToClient(&r);
    SetWindowPos(nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The mouse as the panel's buttons see it; true when the message is kept
// from the window.
bool CThumbnailButton::Input(UINT message) {
    switch (message) {
    case WM_MOUSEMOVE:
        // Only the first move lifts the button; later ones find m_hover set, so the shift does not
        // add up.
        if (!m_hover) {
            m_hover = TRUE;  // the leave is told by the window's toolkit side
            m_pressed = FALSE;
            MoveBy(-2, -2);
            Redraw();
        }
        return true;
    case WM_LBUTTONDOWN:
        // A press undoes the lift, which looks like pushing the button in: from rest at (100, 50)
        // it hovers at (98, 48), returns to (100, 50) when pressed and rises to (98, 48) on
        // release.
        if (!m_pressed && m_hover) {
            m_pressed = TRUE;
            MoveBy(2, 2);
        }
        if (m_hasPicture) {
            m_hover = TRUE;
            m_selected = TRUE;
            if (m_panel) m_panel->ClearOtherSelections(this);
        }
        Redraw();
        // Sent last, so the parent's handler finds the new selection in place. SendMessage waits
        // for that handler, and this case does not touch the button afterwards.
        if (m_panel && m_panel->GetSafeHwnd())
            m_panel->SendMessage(WM_THUMBNAIL_SELECTED, reinterpret_cast<WPARAM>(this), 0);
        return true;
    case WM_LBUTTONUP:
        if (m_pressed && m_hover) {
            m_pressed = FALSE;
            MoveBy(-2, -2);
        }
        return true;
    case WM_LBUTTONDBLCLK:
        if (m_panel && m_panel->GetSafeHwnd())
            m_panel->SendMessage(WM_THUMBNAIL_DBLCLICKED, reinterpret_cast<WPARAM>(this), 0);
        return true;
    case WM_MOUSELEAVE:
        if (!m_pressed && m_hover) {
            MoveBy(2, 2);
            Redraw();
        }
        m_pressed = FALSE;
        m_hover = m_hasPicture && m_selected;
        Redraw();
        return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: return true;
    default: return false;
    }
}

BOOL CThumbnailButton::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->hwnd == m_hWnd && Input(pMsg->message)) return TRUE;
    return CWnd::PreTranslateMessage(pMsg);
}

LRESULT CThumbnailButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Mouse input reaches the window as sent messages here, so it is taken
    // the same way as the pre-translation would.
    if (Input(message)) return 0;
    return CWnd::WindowProc(message, wParam, lParam);
}

void CThumbnailButton::DrawPart(void* painter, int w, int h) {
    QPainter& p = P(painter);
    // The hover colours also mark the selected button, since WM_MOUSELEAVE keeps m_hover set for a
    // selected button with a picture.
    QColor face = m_hover ? QColor(180, 190, 210) : QColor(230, 230, 230);
    p.fillRect(0, 0, w, h, face);
    QPen pen(m_hover ? QColor(10, 35, 105) : QColor(33, 33, 33));
    pen.setWidth(2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(1, 1, w - 2, h - 2);
    if (m_hasPicture) {
        // Centred across, but with only a quarter of the spare height above, which leaves room for
        // the caption. A 160 by 120 cell with a 120 by 90 picture gives x = 20 and y = 7, and the
        // caption takes the 16 pixels from 99 on.
        int x = (w - m_picW) / 2, y = (h - m_picH) / 4;
        p.drawImage(x, y, m_picture->image);
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(QColor(0, 0, 0));
        p.drawText(QRect(x, y + m_picH + 2, w - x, 16), Qt::AlignLeft | Qt::AlignTop, Q(m_caption));
    }
}

// ---- CThumbNailControl ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CThumbNailControl, CWnd)
BEGIN_MESSAGE_MAP(CThumbNailControl, CWnd)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CThumbNailControl::CThumbNailControl() { ZyvRegisterUiCtrlClasses(); }
CThumbNailControl::~CThumbNailControl() {
    // The panel owns the buttons in its list, and deleting one also destroys its window.
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it) delete *it;
    m_buttons.clear();
}

void CThumbNailControl::PreSubclassWindow() {
    CWnd::PreSubclassWindow();
    if (QWidget* w = zyv::ui::WidgetOf(m_hWnd)) {
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, QColor(250, 250, 250));
        w->setPalette(pal);
    }
}

void CThumbNailControl::InitializeVariables(int cellWidth, int cellHeight) {
    m_buttons.clear();  // the buttons themselves stay (their windows are the panel's children)
    m_cellW = cellWidth;
    m_cellH = cellHeight;
    // The test keeps the division below from dividing by zero. A 500 pixel panel with 160 pixel
    // cells gets 500 / 164 = 3 columns.
    if (m_hWnd && cellWidth + 4 > 0) {
        CRect r;
        GetClientRect(&r);
        m_columns = r.Width() / (cellWidth + 4);
    }
}

void CThumbNailControl::SetMaxThumbNailImageCnt(int n) {
    // Zero means no limit, and negative values are treated as zero.
    m_max = std::max(0, n);
    while (m_max && static_cast<int>(m_buttons.size()) > m_max) DropOldest();
    RecalButtonPos();
    RecalScrollBars();
}

void CThumbNailControl::DropOldest() {
    if (m_buttons.empty()) return;
    CThumbnailButton* b = m_buttons.front();
    // Taken off the list before it is deleted, so the list holds no pointer to a button whose
    // window is being destroyed.
    m_buttons.erase(m_buttons.begin());
    delete b;
}

BOOL CThumbNailControl::AddButton(CThumbnailButton* b) {
    if (m_hWnd) Invalidate(FALSE);
    // The panel takes over the button whatever happens: on failure it is deleted here, so the
    // caller must not use it after FALSE.
    if (!b->IsValid() || !m_hWnd || !b->Create(this, CRect(0, 0, m_cellW, m_cellH))) {
        delete b;
        return FALSE;
    }
    if (m_max && static_cast<int>(m_buttons.size()) >= m_max) DropOldest();
    m_buttons.push_back(b);
    RecalButtonPos();
    RecalScrollBars();
    return TRUE;
}

BOOL CThumbNailControl::Add(int64_t time, LPCTSTR fileName) {
    // The picture gets three quarters of the cell. Multiplying first matters in integers: 160 * 3
    // / 4 is 120, while 3 / 4 alone would be 0.
    return AddButton(new CThumbnailButton(time, fileName, m_cellW * 3 / 4, m_cellH * 3 / 4));
}
BOOL CThumbNailControl::Add(const tagThumbNailAlarmEventInfo& info, LPCTSTR fileName) {
    auto* b = new CThumbnailButton(info.DeviceTime, fileName, m_cellW * 3 / 4, m_cellH * 3 / 4);
    b->SetAlarmEventInfo(info);
    return AddButton(b);
}

void CThumbNailControl::RemoveAll() {
    for (CThumbnailButton* b : m_buttons) delete b;
    m_buttons.clear();
    RecalButtonPos();
    RecalScrollBars();
}

void CThumbNailControl::RemoveVideoImage(int alarmEventId) {
    for (size_t i = 0; i < m_buttons.size();) {
        // After an erase the next button has moved into slot i, so i advances only when nothing
        // was removed. All buttons with this id go, not just the first.
        if (m_buttons[i]->GetAlarmEventInfo().AlarmEventID == alarmEventId) {
            delete m_buttons[i];
            m_buttons.erase(m_buttons.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    RecalButtonPos();
    RecalScrollBars();
}

CThumbnailButton* CThumbNailControl::FindButton(HWND hWnd) const {
    if (!hWnd) return nullptr;
    for (CThumbnailButton* b : m_buttons)
        if (b->GetSafeHwnd() == hWnd && ::IsWindow(hWnd)) return b;
    return nullptr;
}

void CThumbNailControl::ClearOtherSelections(CThumbnailButton* pButton) {
    for (CThumbnailButton* b : m_buttons)
        if (b != pButton && b->IsValid()) b->ClearSelection();
}

void CThumbNailControl::RecalButtonPos() {
    if (!m_hWnd) return;
    CRect r;
    GetClientRect(&r);
    int W = r.Width();
    m_rows = 0;
    int x = 0, y = 0;
    for (CThumbnailButton* b : m_buttons) {
        // A row is counted when a button starts it, so a last row that is exactly full does not
        // add an empty one.
        if (x == 0) ++m_rows;
        if (b->GetSafeHwnd())
            b->SetWindowPos(nullptr, m_xOffset + x + 4, m_yOffset + y + 4, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        x += m_cellW + 4;
        // A further column is used while at least 80% of a cell step fits. With 160 pixel cells
        // the step is 164 and the threshold 131.2: at a width of 460, 132 pixels remain after two
        // buttons, so a third stays in the row and is cut off at the edge.
        if ((m_cellW + 4) * 0.8 > W - x) {
            y += m_cellH + 4;
            x = 0;
        }
    }
}

void CThumbNailControl::RecalScrollBars() {
    if (!m_hWnd) return;
    CRect r;
    GetClientRect(&r);
    int W = r.Width(), H = r.Height();
    // m_columns was taken from an earlier width, so this exceeds 4 only once the panel has become
    // narrower. Three columns of 164 in 400 pixels give 492 - 400 + 4 = 96.
    int hover = m_columns * (m_cellW + 4) - W + 4;
    if (hover > 4 && static_cast<int>(m_buttons.size()) >= m_columns) {
        int extent = hover + 14;
        m_hbar.min = 0;
        m_hbar.max = static_cast<int>(extent * 1.25);
        m_hbar.page = static_cast<int>(extent * 0.25);
        m_hbar.shown = true;
    }
    // Uses m_rows from the last RecalButtonPos. Five rows of 120 pixel cells make 628; in a 400
    // pixel panel vover is 228, extent 242, max 302 and page 60, so the position becomes 302 - 59
    // = 243.
    int content = (m_cellH + 4) * m_rows + 8;
    int vover = content - H;
    if (vover > 4) {
        int extent = vover + 14;
        m_vbar.min = 0;
        m_vbar.max = static_cast<int>(extent * 1.25);
        m_vbar.page = static_cast<int>(extent * 0.25);
        m_vbar.shown = true;
        // The newest rows come into view: the position is the range's upper
        // end that a page still fits in.
        m_vbar.pos = m_vbar.track = std::max(0, m_vbar.max - std::max(0, m_vbar.page - 1));
        m_yOffset = -m_vbar.pos;
        RecalButtonPos();
        Invalidate(TRUE);
    } else if (vover < 0) {
        m_vbar.min = 0;
        m_vbar.max = static_cast<int>(content * 1.25);
        m_vbar.page = static_cast<int>(content * 0.25);
        m_vbar.pos = 0;
        m_vbar.shown = true;
        m_vbar.pos = std::clamp(m_vbar.track, 0, std::max(0, m_vbar.max - std::max(0, m_vbar.page - 1)));
        m_vbar.track = m_vbar.pos;
        m_yOffset = -m_vbar.pos;
        RecalButtonPos();
        Invalidate(FALSE);
    }
}

void CThumbNailControl::Scroll(Bar& bar, int& offset, UINT code, int trackPos) {
    int p = bar.pos;
    switch (code) {
    case SB_LINEUP: p -= 1; break;
    case SB_LINEDOWN: p += 1; break;
    case SB_PAGEUP: p -= 20; break;
    case SB_PAGEDOWN: p += 20; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: p = trackPos; break;
    case SB_ENDSCROLL: Invalidate(); return;
    default: return;
    }
    // The bar keeps its position inside its range, as a scroll bar does.
    bar.pos = bar.track = std::clamp(p, bar.min, std::max(bar.min, bar.max - std::max(0, bar.page - 1)));
    // The offset is the negated position: scrolling down moves the buttons up. The caller passes
    // the offset that belongs to the bar.
    offset = -bar.pos;
    RecalButtonPos();
}

void CThumbNailControl::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
    Scroll(m_hbar, m_xOffset, nSBCode, static_cast<int>(nPos));
}
void CThumbNailControl::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
    Scroll(m_vbar, m_yOffset, nSBCode, static_cast<int>(nPos));
}
BOOL CThumbNailControl::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    // A full wheel notch of 120 moves five units, and turning forward scrolls up. Smaller deltas
    // divide to 0. Going through SB_THUMBPOSITION reuses the clamping in Scroll.
    Scroll(m_vbar, m_yOffset, SB_THUMBPOSITION, m_vbar.pos - (zDelta / 120) * 5);
    return CWnd::OnMouseWheel(nFlags, zDelta, pt);
}

LRESULT CThumbNailControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_THUMBNAIL_SELECTED || message == WM_THUMBNAIL_GONE || message == WM_THUMBNAIL_DBLCLICKED) {
        // The buttons send to the panel, and their messages are passed on unchanged, so the
        // parent's answer also returns to the button. Without a parent the answer is 0.
        CWnd* parent = GetParent();
        return parent ? parent->SendMessage(message, wParam, lParam) : 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

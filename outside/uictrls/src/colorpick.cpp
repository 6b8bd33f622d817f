// The colour button's drop-down grid and the colour combo box.
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QComboBox>

#include <algorithm>

#include "drawn_p.h"
#include "mfc/paint.h"
#include "ui/ui.h"

using namespace zyv::uictrls;

namespace {
constexpr int kColumns = 8;
constexpr int kCell = 18;
constexpr int kGap = 3;
}  // namespace

// ---- the drop-down grid -------------------------------------------------------------
class CFOColorDrop : public CWnd {
public:
    // The button owns this object and deletes it in its destructor, so m_owner stays valid for the
    // grid's whole life.
    explicit CFOColorDrop(CFODropColorButton* owner) : m_owner(owner) {}
    // Index of the highlighted cell, shared by mouse and keyboard; -1 for none.
    int m_hot = -1;

    // Rectangle of palette entry i in client coordinates, filled row by row. Entry 10 is row 1,
    // column 2: left 3 + 2 * 21 = 45, top 3 + 21 = 24, right 63, bottom 42.
    static CRect Cell(int i) {
        int r = i / kColumns, c = i % kColumns;
        return CRect(kGap + c * (kCell + kGap), kGap + r * (kCell + kGap), kGap + c * (kCell + kGap) + kCell,
                     kGap + r * (kCell + kGap) + kCell);
    }
    static CSize Size() {
        int n = static_cast<int>(CFODropColorButton::Palette().size());
        // Rounds up so a partly filled row still gets its space: 32 colours need (32 + 7) / 8 = 4
        // rows, which makes the grid 171 by 87 pixels.
        int rows = (n + kColumns - 1) / kColumns;
        return CSize(kGap + kColumns * (kCell + kGap), kGap + rows * (kCell + kGap));
    }
    // Palette index under a point, or -1 in the gaps between cells and outside the grid.
    int At(CPoint pt) const {
        int n = static_cast<int>(CFODropColorButton::Palette().size());
        for (int i = 0; i < n; ++i)
            if (Cell(i).PtInRect(pt)) return i;
        return -1;
    }
    void Pick(int i) {
        const auto& pal = CFODropColorButton::Palette();
        // Takes care of a click or key with no cell chosen: -1 closes nothing and picks nothing.
        if (i < 0 || i >= static_cast<int>(pal.size())) return;
        CFODropColorButton* owner = m_owner;
        COLORREF c = pal[static_cast<size_t>(i)];
        owner->CloseUp();  // the grid goes before the notify window hears of the pick
        // Must stay the last step: the notify window may destroy the button while handling the
        // pick, and the button's destructor deletes this grid.
        owner->PickColor(c);
    }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
        case WM_PAINT: {
            CPaintDC dc(this);
            CRect rc;
            GetClientRect(&rc);
            dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
            const auto& pal = CFODropColorButton::Palette();
            for (int i = 0; i < static_cast<int>(pal.size()); ++i) {
                CRect cell = Cell(i);
                bool current = pal[static_cast<size_t>(i)] == m_owner->GetColor();
                if (i == m_hot || current) {
                    CRect ring = cell;
                    // The ring is painted first and the cell over it, leaving a 2-pixel border. It
                    // stays within the 3-pixel gap, so it does not touch the neighbouring cells.
                    // The highlight colour wins when the cell is both hot and current.
                    ring.InflateRect(2, 2);
                    dc.FillSolidRect(&ring, i == m_hot ? GetSysColor(COLOR_HIGHLIGHT) : RGB(0, 0, 0));
                }
                dc.FillSolidRect(cell.left, cell.top, cell.Width(), cell.Height(), RGB(128, 128, 128));
                // One pixel in from the grey square, which leaves a grey outline around the 16x16
                // colour.
                dc.FillSolidRect(cell.left + 1, cell.top + 1, cell.Width() - 2, cell.Height() - 2,
                                 pal[static_cast<size_t>(i)]);
            }
            return 0;
        }
        case WM_MOUSEMOVE: {
            // The casts keep the sign of the coordinates: 0xFFFF becomes -1 and not 65535.
            int i = At(CPoint(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))));
            if (i != m_hot) {
                m_hot = i;
                // No erase is needed because WM_PAINT fills the whole client area itself.
                Invalidate(FALSE);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            int i = At(CPoint(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))));
            // Releasing the button over a gap leaves the grid open.
            if (i >= 0) Pick(i);
            return 0;
        }
        case WM_KEYDOWN: {
            int n = static_cast<int>(CFODropColorButton::Palette().size());
            // With nothing highlighted the arrow keys start from cell 0, so the first Right goes
            // to cell 1.
            int h = m_hot < 0 ? 0 : m_hot;
            switch (wp) {
            case VK_ESCAPE: m_owner->CloseUp(); return 0;
            case VK_RETURN:
            case VK_SPACE: Pick(m_hot); return 0;
            case VK_LEFT: h = std::max(0, h - 1); break;
            case VK_RIGHT: h = std::min(n - 1, h + 1); break;
            // Up and Down move a whole row and stay put at the edge: from cell 3 Up has no row
            // above, and from cell 24 Down would reach 32, past the last index 31. Left and Right
            // run on across row ends.
            case VK_UP: h = h >= kColumns ? h - kColumns : h; break;
            case VK_DOWN: h = h + kColumns < n ? h + kColumns : h; break;
            default: return 0;
            }
            m_hot = h;
            Invalidate(FALSE);
            return 0;
        }
        case WM_KILLFOCUS:
            // A click elsewhere: closed without a pick (after this message is done).
            m_owner->PostMessage(WM_USER + 0x7E1, 0, 0);
            break;
        default: break;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }

private:
    CFODropColorButton* m_owner;
};

namespace {
// Must equal the message number the grid posts in its WM_KILLFOCUS case; change both together.
constexpr UINT kCloseLater = WM_USER + 0x7E1;
}

IMPLEMENT_DYNAMIC(CFODropColorButton, CButton)
CFODropColorButton::CFODropColorButton() = default;
CFODropColorButton::~CFODropColorButton() {
    // The window is destroyed before its C++ object is deleted.
    CloseUp();
    delete m_drop;
}
void CFODropColorButton::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    // Puts the drawing surface over the button, through which DrawPart paints its face.
    AttachSurface(m_hWnd);
}
void CFODropColorButton::SetColor(COLORREF colour) {
    // Keeps just the three colour bytes, so that comparisons with palette entries by == work.
    m_colour = colour & 0xFFFFFF;
    Redraw();
}
// Reports a pick made by the user, which SetColor alone does not. The first message goes out for
// each pick; the second follows only if the colour differs from the one before.
void CFODropColorButton::PickColor(COLORREF colour) {
    COLORREF before = m_colour;
    SetColor(colour);
    // The parent is told when no notify window is set or the one set no longer exists.
    HWND to = m_notify && ::IsWindow(m_notify) ? m_notify : ::GetParent(m_hWnd);
    if (!to) return;
    LPARAM id = static_cast<LPARAM>(GetDlgCtrlID());
    // Copied now because the object may be gone after the first message. The later test checks
    // this handle before it reads m_colour.
    HWND self = m_hWnd;
    ::SendMessage(to, WM_FO_SELECTCOLOROK, static_cast<WPARAM>(m_colour), id);
    // The notify window may have closed the button's dialog meanwhile.
    if (::IsWindow(self) && m_colour != before && ::IsWindow(to))
        ::SendMessage(to, WM_FO_SELECTCOLORCLOSE, static_cast<WPARAM>(m_colour), id);
}
// The order of the entries fixes each colour's cell in the grid. The list is built once, so the
// reference stays valid.
const std::vector<COLORREF>& CFODropColorButton::Palette() {
    static const std::vector<COLORREF> colours = {
        RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128),
        RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0),
        RGB(0, 255, 0),     RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),
        RGB(255, 255, 255), RGB(0, 0, 60),      RGB(0, 0, 125),     RGB(64, 0, 0),      RGB(0, 64, 0),
        RGB(255, 128, 0),   RGB(255, 128, 128), RGB(128, 255, 128), RGB(128, 128, 255), RGB(64, 64, 64),
        RGB(96, 96, 96),    RGB(160, 160, 160), RGB(210, 210, 210), RGB(128, 64, 0),    RGB(255, 192, 128),
        RGB(192, 255, 255), RGB(255, 255, 192)};
    return colours;
}

BOOL CFODropColorButton::DropDown() {
    if (!m_hWnd || IsDroppedDown() || !IsWindowEnabled()) return FALSE;
    // The grid object is made at the first opening and reused; only its window is created anew
    // each time.
    if (!m_drop) m_drop = new CFOColorDrop(this);
    CRect r;
    GetWindowRect(&r);
    CSize sz = CFOColorDrop::Size();
    CWnd* top = GetTopLevelParent();
    // The position is in screen coordinates, directly below the button's lower left corner.
    if (!m_drop->CreateEx(0, "ZyvWnd", "", WS_POPUP | WS_BORDER, r.left, r.bottom, sz.cx, sz.cy,
                          top ? top->m_hWnd : HWND(), HMENU()))
        return FALSE;
    const auto& pal = Palette();
    auto it = std::find(pal.begin(), pal.end(), m_colour);
    // Opens with the current colour highlighted, or with no highlight when it is not in the
    // palette.
    m_drop->m_hot = it == pal.end() ? -1 : static_cast<int>(it - pal.begin());
    m_drop->ShowWindow(SW_SHOW);
    // The grid needs the focus to receive the arrow keys, and losing it is what closes the grid on
    // a click elsewhere.
    m_drop->SetFocus();
    return TRUE;
}

// Destroys the window but keeps m_drop for the next opening. Calling it while the grid is closed
// does nothing.
void CFODropColorButton::CloseUp() {
    if (m_drop && m_drop->m_hWnd) m_drop->DestroyWindow();
}

BOOL CFODropColorButton::IsDroppedDown() const { return m_drop && m_drop->m_hWnd && ::IsWindow(m_drop->m_hWnd); }
CWnd* CFODropColorButton::GetDropWindow() const { return IsDroppedDown() ? m_drop : nullptr; }
// In the grid's client coordinates, and available even while the grid is closed. A colour outside
// the palette gives an empty rectangle.
CRect CFODropColorButton::GetCellRect(COLORREF colour) const {
    const auto& pal = Palette();
    auto it = std::find(pal.begin(), pal.end(), colour & 0xFFFFFF);
    return it == pal.end() ? CRect(0, 0, 0, 0) : CFOColorDrop::Cell(static_cast<int>(it - pal.begin()));
}

LRESULT CFODropColorButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A message still queued after a pick finds the grid already closed and does nothing.
    if (message == kCloseLater) {
        // Closed by a loss of focus: unless the focus went back into the grid.
        if (IsDroppedDown() && CWnd::GetFocus() != m_drop) CloseUp();
        return 0;
    }
    if (message == WM_LBUTTONUP) {
        // The base class finishes the click first, then the grid is toggled.
        LRESULT r = CButton::WindowProc(message, wParam, lParam);
        if (IsDroppedDown()) CloseUp();
        else DropDown();
        return r;
    }
    return CButton::WindowProc(message, wParam, lParam);
}

void DDX_FOColor(CDataExchange* pDX, int nIDC, COLORREF& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    auto* b = dynamic_cast<CFODropColorButton*>(CWnd::FromHandlePermanent(h));
    if (!b) return;  // not bound to a colour button: nothing to exchange
    // When saving, the button's colour goes to the variable; when loading, the variable goes to
    // the button.
    if (pDX->m_bSaveAndValidate) value = b->GetColor();
    else b->SetColor(value);
}

// ---- CColorComboBox -----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorComboBox, CComboBox)

int CColorComboBox::AddColor(LPCTSTR name, COLORREF colour) {
    // The box chooses the index, which in a sorted box need not be the last, so the colour and
    // swatch go to the index returned.
    int i = AddString(name ? name : "");
    if (i < 0) return CB_ERR;
    SetItemData(i, colour & 0xFFFFFF);
    ShowSwatch(i, colour);
    return i;
}

int CColorComboBox::InsertColor(int at, LPCTSTR name, COLORREF colour) {
    int i = InsertString(at, name ? name : "");
    if (i < 0) return CB_ERR;
    SetItemData(i, colour & 0xFFFFFF);
    ShowSwatch(i, colour);
    return i;
}

COLORREF CColorComboBox::GetColor(int i) const {
    // No selection arrives here as -1 and gives black, which agrees with the "Black" that
    // GetSelectedColorName returns in that case.
    if (i < 0 || i >= GetCount()) return RGB(0, 0, 0);
    return static_cast<COLORREF>(GetItemData(i)) & 0xFFFFFF;
}

COLORREF CColorComboBox::GetSelectedColor() const { return GetColor(GetCurSel()); }

CString CColorComboBox::GetSelectedColorName() const {
    int i = GetCurSel();
    if (i < 0) return CString("Black");
    CString s;
    GetLBText(i, s);
    return s;
}

// Selects the first entry with this colour, so of two entries with equal colours the later is not
// reached. CB_ERR leaves the selection as it was.
int CColorComboBox::SelectColor(COLORREF colour) {
    for (int i = 0; i < GetCount(); ++i)
        if (GetColor(i) == (colour & 0xFFFFFF)) return SetCurSel(i);
    return CB_ERR;
}

// Adds only the small picture beside the text; GetColor reads the item data. Without a window or a
// matching Qt combo box, nothing is drawn.
void CColorComboBox::ShowSwatch(int i, COLORREF colour) {
    auto* box = m_hWnd ? qobject_cast<QComboBox*>(zyv::ui::WidgetOf(m_hWnd)) : nullptr;
    if (!box || i < 0 || i >= box->count()) return;
    QPixmap swatch(14, 10);
    swatch.fill(Colour(colour));
    QPainter p(&swatch);
    p.setPen(QColor(90, 90, 90));
    p.drawRect(0, 0, 13, 9);
    // The painter must finish with the pixmap before the icon is made from it.
    p.end();
    box->setIconSize(QSize(14, 10));
    box->setItemIcon(i, QIcon(swatch));
}

// Control bars, the status bar and the toolbar, made of the library's own
// child windows.
#include <algorithm>

#include <QtGui/QPainter>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOptionButton>

#include "mfc/app.h"
#include "mfc/bars.h"
#include "mfc/controls.h"
#include "mfc/paint.h"
#include "mfc/resource.h"
#include "ui/gdi_p.h"
#include "ui/ui.h"

namespace {
// Gives the part of a resource string before its line break: "Open a file\nOpen" yields "Open a
// file". GetButtonTip takes the part after it. Empty for id 0 or a string that doesn't load.
CString IdString(UINT id) {
    CString s;
    if (!id || !s.LoadString(id)) return CString();
    int nl = s.Find('\n');
    return nl >= 0 ? s.Left(nl) : s;
}
constexpr int kStatusHeight = 22;
constexpr int kTextGap = 1;  // between a toolbar button's picture and its text

// A toolbar button with a picture and a text shows the text under the
// picture, as toolbars do.
class TextUnderPictureStyle : public QProxyStyle {
public:
    // Steps in only for a push button's label that has both picture and text; all other elements
    // go to the base style.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButtonLabel || !b || b->icon.isNull() || b->text.isEmpty()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const bool enabled = (b->state & State_Enabled) != 0;
        const QPixmap picture = b->icon.pixmap(b->iconSize, enabled ? QIcon::Normal : QIcon::Disabled);
        const int line = b->fontMetrics.height();
        const QRect r = b->rect;
        // Centres picture, gap and text as one block: in a height of 50 with a 16-pixel picture
        // and a 14-pixel line, (50 - 16 - 1 - 14) / 2 = 9 pixels stay above. Clamped to 0 when the
        // button is too low.
        const int top = r.top() + std::max(0, (r.height() - b->iconSize.height() - kTextGap - line) / 2);
        painter->drawPixmap(r.left() + (r.width() - b->iconSize.width()) / 2, top, picture);
        const QRect text(r.left(), top + b->iconSize.height() + kTextGap, r.width(), line);
        drawItemText(painter, text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, b->palette, enabled,
                     b->text, QPalette::ButtonText);
    }
};

// One instance serves all the buttons, as a widget does not own the style set on it; LayoutItems
// also compares against this pointer.
QStyle* TextUnderPicture() {
    static QStyle* style = new TextUnderPictureStyle;  // lives as long as the program
    return style;
}
constexpr int kToolHeight = 28;
constexpr int kSeparatorWidth = 8;
}  // namespace

// ---- CControlBar ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CDockBar, CControlBar)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;

// Expects m_nBarSize to be set already, since the window is created with it as height. Only the
// bar bits of style are kept in m_dwStyle, and of the window bits only WS_VISIBLE is taken over. A
// frame parent is laid out again to make room.
BOOL CControlBar::CreateBar(CWnd* parent, DWORD style, UINT nID) {
    if (!parent || !parent->m_hWnd) return FALSE;
    m_dwStyle = style & (CBRS_ALIGN_ANY | CBRS_BORDER_ANY | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC |
                         CBRS_SIZE_FIXED | CBRS_GRIPPER);
    // Null when the parent is no frame; the toolbar then sends its commands to the parent window.
    m_pDockSite = dynamic_cast<CFrameWnd*>(parent);
    DWORD ws = (style & (WS_VISIBLE)) | WS_CHILD | WS_CLIPCHILDREN;
    if (!CWnd::CreateEx(0, "ZyvWnd", "", ws, 0, 0, 10, m_nBarSize, parent->m_hWnd,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
        return FALSE;
    if (m_pDockSite) m_pDockSite->RecalcLayout();
    return TRUE;
}

// 32767 stands for as long as the frame allows; the other dimension is the bar's thickness.
CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    CRect r;
    GetWindowRect(&r);
    if (bHorz) return CSize(bStretch ? 32767 : r.Width(), m_nBarSize);
    return CSize(m_nBarSize, bStretch ? 32767 : r.Height());
}

// The requested length and mode play no part: the bar answers its stretched fixed size.
CSize CControlBar::CalcDynamicLayout(int, DWORD) { return CalcFixedLayout(TRUE, IsHorzDocked()); }

void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

// The children are fitted after the base class has handled the new size.
void CControlBar::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    LayoutItems();
}

// ---- CStatusBar ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT nID) {
    m_nBarSize = kStatusHeight;
    return CreateBar(parent, style, nID);
}
BOOL CStatusBar::CreateEx(CWnd* parent, DWORD, DWORD style, UINT nID) { return Create(parent, style, nID); }

// Replaces the panes with one Static child for each id, destroying the old windows first because
// the records being cleared hold their handles.
BOOL CStatusBar::SetIndicators(const UINT* ids, int n) {
    if (!m_hWnd || n < 0 || (n && !ids)) return FALSE;
    for (Pane& p : m_panes) ::DestroyWindow(p.h);
    m_panes.clear();
    for (int i = 0; i < n; ++i) {
        CString text = IdString(ids[i]);
        HWND h =
            ::CreateWindowEx(0, "Static", text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_SUNKEN | SS_CENTERIMAGE | 0x80, 0,
                             0, 10, 10, m_hWnd, nullptr, nullptr, nullptr);
        if (!h) return FALSE;
        // The width is estimated from the text length: 10 characters give 10 * 7 + 12 = 82, 3 give
        // 33, raised to 40. A pane without text starts at 100.
        int width = text.IsEmpty() ? 100 : std::max(40, text.GetLength() * 7 + 12);
        // The first pane takes the room the others leave, as the message pane.
        m_panes.push_back({ids[i], i == 0 ? static_cast<UINT>(SBPS_STRETCH | SBPS_NOBORDERS) : 0u, width, h});
    }
    LayoutItems();
    return TRUE;
}

// With duplicate ids the first pane wins; -1 when none has the id.
int CStatusBar::CommandToIndex(UINT id) const {
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == id) return static_cast<int>(i);
    return -1;
}
UINT CStatusBar::GetItemID(int i) const { return i >= 0 && i < GetCount() ? m_panes[static_cast<size_t>(i)].id : 0; }
BOOL CStatusBar::SetPaneText(int i, LPCTSTR text, BOOL) {
    if (i < 0 || i >= GetCount()) return FALSE;
    ::SetWindowText(m_panes[static_cast<size_t>(i)].h, text ? text : "");
    return TRUE;
}
CString CStatusBar::GetPaneText(int i) const {
    CString s;
    if (i >= 0 && i < GetCount()) CWnd::FromHandle(m_panes[static_cast<size_t>(i)].h)->GetWindowText(s);
    return s;
}
// The new style takes effect through LayoutItems, which also enables or disables the pane. A
// stretching pane keeps the width on record but is not laid out by it.
void CStatusBar::SetPaneInfo(int i, UINT id, UINT style, int width) {
    if (i < 0 || i >= GetCount()) return;
    Pane& p = m_panes[static_cast<size_t>(i)];
    p.id = id;
    p.style = style;
    p.width = std::max(0, width);
    LayoutItems();
}
void CStatusBar::GetPaneInfo(int i, UINT& id, UINT& style, int& width) const {
    if (i < 0 || i >= GetCount()) {
        id = style = 0;
        width = 0;
        return;
    }
    const Pane& p = m_panes[static_cast<size_t>(i)];
    id = p.id;
    style = p.style;
    width = p.width;
}
// The window rectangle comes in screen coordinates and is turned into the bar's own. A bad index
// leaves an empty rectangle.
void CStatusBar::GetItemRect(int i, LPRECT r) const {
    *r = CRect(0, 0, 0, 0);
    if (i < 0 || i >= GetCount()) return;
    HWND h = m_panes[static_cast<size_t>(i)].h;
    ::GetWindowRect(h, r);
    ScreenToClient(r);
}

// Fixed panes take their width plus a 2-pixel gap, and the stretching ones share the rest equally.
// In a client width of 500 with two fixed panes of 40, fixed is 84 and room 500 - 84 - 2 = 414, so
// the panes start at 0, 416 and 458.
void CStatusBar::LayoutItems() {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    int fixed = 0, stretch = 0;
    for (const Pane& p : m_panes) {
        if (p.style & SBPS_STRETCH) ++stretch;
        else fixed += p.width + 2;
    }
    int room = std::max(0, static_cast<int>(client.Width()) - fixed - 2);
    int x = 0;
    for (const Pane& p : m_panes) {
        int w = (p.style & SBPS_STRETCH) ? room / std::max(1, stretch) : p.width;
        ::MoveWindow(p.h, x, 2, w, std::max(0, static_cast<int>(client.Height()) - 3), TRUE);
        ::EnableWindow(p.h, (p.style & SBPS_DISABLED) ? FALSE : TRUE);
        x += w + 2;
    }
}

// ---- CToolBar --------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

CToolBar::CToolBar() = default;
// The bar owns the strip and each picture cut from it, so both kinds are deleted here.
CToolBar::~CToolBar() {
    for (Button& b : m_buttons)
        if (b.picture) DeleteObject(reinterpret_cast<HGDIOBJ>(b.picture));
    if (m_strip) DeleteObject(reinterpret_cast<HGDIOBJ>(m_strip));
}

// The thickness is set first because CreateBar creates the window with it.
BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT nID) {
    m_nBarSize = kToolHeight;
    return CreateBar(parent, style, nID);
}
BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, CRect, UINT nID) { return Create(parent, style, nID); }

// Rebuilds the bar from a list of ids. Separators get a record but no window, and code elsewhere
// tells them by their null handle. Pictures are shown before the layout runs.
BOOL CToolBar::SetButtons(const UINT* ids, int n) {
    if (!m_hWnd || n < 0 || (n && !ids)) return FALSE;
    for (Button& b : m_buttons) {
        if (b.h) ::DestroyWindow(b.h);
        if (b.picture) DeleteObject(reinterpret_cast<HGDIOBJ>(b.picture));
    }
    m_buttons.clear();
    int cell = 0;
    for (int i = 0; i < n; ++i) {
        // With a strip loaded the buttons start without text, so LoadToolBar loads the bitmap
        // before it calls this.
        Button b{ids[i], ids[i] == ID_SEPARATOR ? static_cast<UINT>(TBBS_SEPARATOR) : 0u,
                 m_strip ? CString() : IdString(ids[i]), HWND()};
        // Separators use up no cell of the strip: for a button, a separator and a button, the
        // images are 0 and 1.
        if (b.id != ID_SEPARATOR) b.image = cell++;
        if (b.id != ID_SEPARATOR) {
            // The command id goes in as the child's id, which is how a click's WM_COMMAND brings
            // it to OnCommand.
            b.h = ::CreateWindowEx(0, "Button", b.text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 10, 10, m_hWnd,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(b.id)), nullptr, nullptr);
            if (!b.h) return FALSE;
        }
        m_buttons.push_back(b);
    }
    ShowImages();
    LayoutItems();
    return TRUE;
}

// The sizes come first because ShowImages cuts the strip by m_sizeImage. A button is 7 pixels
// larger than its picture each way: 16 by 15 gives 23 by 22.
BOOL CToolBar::LoadToolBar(UINT id) {
    const zyv::res::ToolBar* tb = zyv::res::FindToolBar(id);
    if (!tb || !m_hWnd) return FALSE;
    m_sizeImage = CSize(tb->width, tb->height);
    m_sizeButton = CSize(tb->width + 7, tb->height + 7);
    if (!LoadBitmap(id)) return FALSE;
    return SetButtons(tb->items.data(), static_cast<int>(tb->items.size()));
}

BOOL CToolBar::LoadToolBar(LPCTSTR name) {
    if (!name || !IS_INTRESOURCE(name)) return FALSE;  // resources are known by number here
    return LoadToolBar(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
}

// SetBitmap takes the bitmap over only when it succeeds; otherwise it is still owned here and is
// deleted.
BOOL CToolBar::LoadBitmap(UINT id) {
    HBITMAP b = ::LoadBitmap(nullptr, MAKEINTRESOURCE(id));
    if (!b) return FALSE;
    BOOL ok = SetBitmap(b);
    if (!ok) DeleteObject(reinterpret_cast<HGDIOBJ>(b));
    return ok;
}

// On TRUE the bar owns the strip; on FALSE the caller keeps it. Passing the current strip again
// does not delete it.
BOOL CToolBar::SetBitmap(HBITMAP strip) {
    if (!strip || zyv::gdi::BitmapImage(strip).isNull()) return FALSE;
    if (m_strip && m_strip != strip) DeleteObject(reinterpret_cast<HGDIOBJ>(m_strip));
    m_strip = strip;
    // Only a text equal to the id's resource string is dropped in favour of the picture; a
    // different one set through SetButtonText stays and is shown under it.
    for (Button& b : m_buttons)
        if (b.h && b.text == IdString(b.id)) {
            b.text.Empty();
            ::SetWindowText(b.h, "");
        }
    ShowImages();
    LayoutItems();
    return TRUE;
}

// Both sizes are held at 1 or more. New image sizes mean new cells, so the pictures are cut again
// before the layout.
void CToolBar::SetSizes(SIZE button, SIZE image) {
    m_sizeButton = CSize(std::max<LONG>(1, button.cx), std::max<LONG>(1, button.cy));
    m_sizeImage = CSize(std::max<LONG>(1, image.cx), std::max<LONG>(1, image.cy));
    ShowImages();
    LayoutItems();
}

void CToolBar::SetButtonInfo(int i, UINT id, UINT style, int image) {
    if (i < 0 || i >= GetCount()) return;
    Button& b = m_buttons[static_cast<size_t>(i)];
    b.id = id;
    b.image = image;
    // The child window's id must follow the record's, or a click would report the old id and
    // CommandToIndex would not find this button.
    if (b.h) ::SetWindowLongPtr(b.h, GWLP_ID, static_cast<LONG_PTR>(id));
    SetButtonStyle(i, style);
    ShowImages();
}

void CToolBar::GetButtonInfo(int i, UINT& id, UINT& style, int& image) const {
    id = style = 0;
    image = -1;
    if (i < 0 || i >= GetCount()) return;
    const Button& b = m_buttons[static_cast<size_t>(i)];
    id = b.id;
    style = b.style;
    image = b.image;
}

// Gives the part of the resource string after the line break: "Open a file\nOpen" yields "Open". A
// string without a break has no tip.
CString CToolBar::GetButtonTip(int i) const {
    if (i < 0 || i >= GetCount() || m_buttons[static_cast<size_t>(i)].id == ID_SEPARATOR) return CString();
    CString s;
    if (!s.LoadString(m_buttons[static_cast<size_t>(i)].id)) return CString();
    int nl = s.Find('\n');
    return nl >= 0 ? s.Mid(nl + 1) : CString();
}

// Cuts each button's cell out of the strip, the bitmap's face grey made the
// bar's face colour.
void CToolBar::ShowImages() {
    // Converted to 32 bits a pixel so that the loop below can read each scan line as QRgb values.
    QImage strip = m_strip ? zyv::gdi::BitmapImage(m_strip).convertToFormat(QImage::Format_RGB32) : QImage();
    COLORREF f = GetSysColor(COLOR_BTNFACE);
    QRgb face = qRgb(GetRValue(f), GetGValue(f), GetBValue(f));
    for (Button& b : m_buttons) {
        if (b.picture) {
            // The button lets go of the picture before the bitmap is deleted, so it never holds a
            // dead handle.
            if (b.h) ::SendMessage(b.h, BM_SETIMAGE, IMAGE_BITMAP, 0);
            DeleteObject(reinterpret_cast<HGDIOBJ>(b.picture));
            b.picture = nullptr;
        }
        if (!b.h || b.image < 0 || strip.isNull()) continue;
        // Image 2 with cells 16 wide starts at 32 and needs a strip of at least 48 pixels.
        int x = b.image * m_sizeImage.cx;
        if (x + m_sizeImage.cx > strip.width()) continue;  // beyond the strip: no image
        QImage cell = strip.copy(x, 0, m_sizeImage.cx, std::min<int>(m_sizeImage.cy, strip.height()));
        // Only an exact match of the grey is replaced; the top byte is masked off because it
        // carries no colour in this format.
        for (int yy = 0; yy < cell.height(); ++yy) {
            auto* line = reinterpret_cast<QRgb*>(cell.scanLine(yy));
            for (int xx = 0; xx < cell.width(); ++xx)
                if ((line[xx] & 0xFFFFFF) == 0xC0C0C0) line[xx] = face;
        }
        b.picture = zyv::gdi::BitmapFromImage(cell);
        if (b.picture) ::SendMessage(b.h, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b.picture));
    }
    // Image buttons tell what they do in their tips.
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = m_buttons[static_cast<size_t>(i)];
        if (QWidget* w = b.h ? zyv::ui::WidgetOf(b.h) : nullptr)
            w->setToolTip(b.text.IsEmpty() ? QString::fromUtf8(GetButtonTip(i).GetString()) : QString());
    }
}

// With a strip the thickness is worked out at each request, so a text added later makes the bar
// taller at the frame's next layout. A button height of 22 gives max(28, 28) = 28, plus the text
// line if there is one.
CSize CToolBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    if (m_strip) m_nBarSize = std::max<int>(kToolHeight, m_sizeButton.cy + 6) + TextLineHeight();
    return CControlBar::CalcFixedLayout(stretch, horz);
}

// Refuses separators, which have no window. The layout follows because the text may change the
// button's width and the height of the whole row.
BOOL CToolBar::SetButtonText(int i, LPCTSTR text) {
    if (i < 0 || i >= GetCount() || !m_buttons[static_cast<size_t>(i)].h) return FALSE;
    Button& b = m_buttons[static_cast<size_t>(i)];
    b.text = text ? text : "";
    ::SetWindowText(b.h, b.text);
    LayoutItems();
    return TRUE;
}
CString CToolBar::GetButtonText(int i) const {
    return i >= 0 && i < GetCount() ? m_buttons[static_cast<size_t>(i)].text : CString();
}
// ID_SEPARATOR is never found, as several entries may share it; of equal ids the first wins.
int CToolBar::CommandToIndex(UINT id) const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].id == id && id != ID_SEPARATOR) return static_cast<int>(i);
    return -1;
}
UINT CToolBar::GetItemID(int i) const { return i >= 0 && i < GetCount() ? m_buttons[static_cast<size_t>(i)].id : 0; }
UINT CToolBar::GetButtonStyle(int i) const {
    return i >= 0 && i < GetCount() ? m_buttons[static_cast<size_t>(i)].style : 0;
}
// Keeps the record and the child window in step: TBBS_DISABLED in the style also disables the
// window.
void CToolBar::SetButtonStyle(int i, UINT style) {
    if (i < 0 || i >= GetCount()) return;
    Button& b = m_buttons[static_cast<size_t>(i)];
    b.style = style;
    if (b.h) ::EnableWindow(b.h, (style & TBBS_DISABLED) ? FALSE : TRUE);
}
void CToolBar::GetItemRect(int i, LPRECT r) const {
    *r = CRect(0, 0, 0, 0);
    if (i < 0 || i >= GetCount() || !m_buttons[static_cast<size_t>(i)].h) return;
    ::GetWindowRect(m_buttons[static_cast<size_t>(i)].h, r);
    ScreenToClient(r);
}

// Extra height for texts under pictures, taken from the font of the first button that has one and
// applied to the whole bar. Without a strip it is 0, since the text then stands inside the normal
// height.
int CToolBar::TextLineHeight() const {
    if (!m_strip) return 0;
    for (const Button& b : m_buttons)
        if (b.h && !b.text.IsEmpty())
            if (const QWidget* widget = zyv::ui::WidgetOf(b.h)) return widget->fontMetrics().height() + kTextGap;
    return 0;
}

void CToolBar::LayoutItems() {
    if (!m_hWnd) return;
    const int line = TextLineHeight();
    // The same sum as in CalcFixedLayout less 4, which leaves 2 pixels above and below the
    // buttons; change the two together.
    const int hgt = (m_strip ? std::max<int>(kToolHeight, m_sizeButton.cy + 6) - 4 : kToolHeight - 4) + line;
    int x = 2;
    for (const Button& b : m_buttons) {
        if (!b.h) {
            x += kSeparatorWidth;
            continue;
        }
        // An image button keeps the strip's size; one with a text under its
        // picture is as wide as the wider of the two in its own font; a text
        // button without pictures as its text asks.
        int w = static_cast<int>(m_sizeButton.cx);
        QWidget* widget = zyv::ui::WidgetOf(b.h);
        const QString text = QString::fromUtf8(b.text.GetString());
        if (!text.isEmpty() && m_strip && widget) {
            // Compared first so that repeated layouts do not set the same style again.
            if (widget->style() != TextUnderPicture()) widget->setStyle(TextUnderPicture());
            w = std::max(w, widget->fontMetrics().horizontalAdvance(text) + 12);
        } else if (!text.isEmpty() || !m_strip) {
            // Without a widget to ask, the width is estimated: 4 characters give 4 * 7 + 16 = 44
            // pixels, and 24 is the least.
            w = std::max(24, widget ? widget->sizeHint().width() : static_cast<int>(text.size()) * 7 + 16);
        }
        ::MoveWindow(b.h, x, 2, w, hgt, TRUE);
        x += w + 2;
    }
}

namespace {
// The update of one toolbar button: enabling and checking change its style.
class CToolCmdUI : public CCmdUI {
public:
    // Must be set before DoUpdate runs, as Enable and SetCheck use it unchecked.
    CToolBar* bar = nullptr;
    // The flag records that a handler has decided the state, so that MFC's default disabling of
    // commands without a handler leaves it alone. The other style bits are kept.
    void Enable(BOOL on) override {
        m_bEnableChanged = TRUE;
        UINT st = bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~TBBS_DISABLED;
        bar->SetButtonStyle(static_cast<int>(m_nIndex), on ? st : st | TBBS_DISABLED);
    }
    void SetCheck(int check) override {
        UINT st = bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~TBBS_CHECKED;
        bar->SetButtonStyle(static_cast<int>(m_nIndex), check ? st | TBBS_CHECKED : st);
    }
    void SetText(LPCTSTR) override {}
};
}  // namespace

// One object serves the whole bar; index, id and window are set anew before each DoUpdate, because
// the overrides find their button through m_nIndex.
void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    CToolCmdUI ui;
    ui.bar = this;
    ui.m_nIndexMax = static_cast<UINT>(m_buttons.size());
    for (UINT i = 0; i < ui.m_nIndexMax; ++i) {
        if (m_buttons[i].style & TBBS_SEPARATOR) continue;
        ui.m_nIndex = i;
        ui.m_nID = m_buttons[i].id;
        ui.m_pOther = CWnd::FromHandle(m_buttons[i].h);
        ui.DoUpdate(target, disableIfNoHandler);
    }
}

BOOL CToolBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    int i = CommandToIndex(id);
    // A nonzero lParam marks a message from a child control. The click is passed on with lParam 0,
    // as a menu command would come.
    if (lParam && i >= 0 && HIWORD(wParam) == BN_CLICKED) {
        if (GetButtonStyle(i) & TBBS_DISABLED) return TRUE;
        CWnd* owner = m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetParent();
        // Posted, not sent, so the button finishes handling its click before the command runs.
        if (owner) owner->PostMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        return TRUE;
    }
    return CControlBar::OnCommand(wParam, lParam);
}

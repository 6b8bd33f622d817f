// The toolbar with true-colour images for its normal, hot and disabled buttons.
#include "uictrls/truecolortoolbar.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QHelpEvent>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QToolTip>

#include <mfc/paint.h>

#include "popups_p.h"
#include "ui/gdi_p.h"
#include "ui/ui.h"

// Gives toolbar buttons pictures cut from image strips, one strip per state. Loading fills the
// strips the methods share and then cuts them into icons for the button widgets; a change of hot
// item cuts them again. An event filter on the buttons reports the mouse to the bar, which settles
// the hot item. The filter also asks the bar for tip text, which the bar first requests from its
// parent window. The buttons must exist before loading, since an empty bar is refused.
struct CTrueColorToolBar::Strips {
    QImage normal, hot, disabled;
    int width = 0;
};

namespace {

QImage StripOf(UINT id) {
    if (!id) return QImage();
    HBITMAP b = zyv::uictrls::LoadBitmapResource(id);
    if (!b) return QImage();
    // Cell reads the pixels as 32-bit QRgb values, so the strip has to be in this format.
    QImage img = zyv::gdi::BitmapImage(b).convertToFormat(QImage::Format_RGB32);
    ::DeleteObject(reinterpret_cast<HGDIOBJ>(b));
    return img;
}

// One button's cell; the strip's face grey shows as the bar's face.
QPixmap Cell(const QImage& strip, int image, int width) {
    // The cell must lie wholly inside the strip. With width 24 and a strip 96 wide, image 3 ends
    // at 96 and is cut; image 4 would end at 120 and gives a null pixmap.
    if (strip.isNull() || image < 0 || (image + 1) * width > strip.width()) return QPixmap();
    // The copy has its own pixels, so recolouring leaves the strip unchanged for later cuts.
    QImage cell = strip.copy(image * width, 0, width, strip.height());
    COLORREF f = GetSysColor(COLOR_BTNFACE);
    QRgb face = qRgb(GetRValue(f), GetGValue(f), GetBValue(f));
    for (int y = 0; y < cell.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cell.scanLine(y));
        for (int x = 0; x < cell.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xC0C0C0) line[x] = face;
    }
    return QPixmap::fromImage(cell);
}

// The mouse over a button makes it the hot one; its tip comes from the bar.
class ButtonWatch : public QObject {
public:
    // The watch is a child of its button and goes with it. It keeps the bar's handle, not a
    // pointer, so eventFilter looks the object up for each event and does nothing once it is gone.
    ButtonWatch(QObject* parent, HWND bar, UINT id) : QObject(parent), m_id(id), m_bar(bar) {}
    UINT m_id;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != parent()) return false;
        auto* tb = dynamic_cast<CTrueColorToolBar*>(CWnd::FromHandlePermanent(m_bar));
        if (!tb) return false;
        switch (e->type()) {
        case QEvent::Enter: tb->SetHotItem(tb->CommandToIndex(m_id)); return false;
        case QEvent::Leave:
            // Only its own mark is cleared: if another button has become hot meanwhile, that one
            // stays hot.
            if (tb->GetHotItem() == tb->CommandToIndex(m_id)) tb->SetHotItem(-1);
            return false;
        case QEvent::ToolTip: {
            CString tip = tb->GetTipText(tb->CommandToIndex(m_id));
            auto* help = static_cast<QHelpEvent*>(e);
            if (tip.IsEmpty()) QToolTip::hideText();
            else QToolTip::showText(help->globalPos(), QString::fromUtf8(tip.GetString()), static_cast<QWidget*>(o));
            // The tip is dealt with here and the button doesn't see the event, unlike Enter and
            // Leave, which pass on.
            return true;
        }
        default: return false;
        }
    }

private:
    HWND m_bar;
};

}  // namespace

IMPLEMENT_DYNAMIC(CTrueColorToolBar, CToolBar)

CTrueColorToolBar::CTrueColorToolBar() : m_strips(std::make_unique<Strips>()) {}
CTrueColorToolBar::~CTrueColorToolBar() = default;

BOOL CTrueColorToolBar::LoadTrueColorToolBar(int width, UINT normal, UINT hot, UINT disabled) {
    if (!m_hWnd || width <= 0 || GetCount() == 0) return FALSE;
    QImage n = StripOf(normal);
    if (n.isNull()) return FALSE;
    m_strips->normal = n;
    // The hot and disabled strips are optional: id 0 or a failed load leaves a null image, and
    // ApplyImages copes with that.
    m_strips->hot = StripOf(hot);
    m_strips->disabled = StripOf(disabled);
    m_strips->width = width;
    // The bar's own images and sizes follow the normal strip.
    SetSizes(CSize(width + 7, n.height() + 7), CSize(width, n.height()));
    HBITMAP b = zyv::uictrls::LoadBitmapResource(normal);
    // The handle is deleted here only when SetBitmap refuses it; after success it is left with the
    // bar.
    if (!b || !SetBitmap(b)) {
        if (b) ::DeleteObject(reinterpret_cast<HGDIOBJ>(b));
        return FALSE;
    }
    ApplyImages();
    if (CFrameWnd* f = GetDockingFrame()) f->RecalcLayout();
    return TRUE;
}

void CTrueColorToolBar::ApplyImages() {
    if (!m_hWnd || m_strips->normal.isNull()) return;
    for (HWND h : zyv::ui::ChildWindows(m_hWnd)) {
        UINT id = static_cast<UINT>(::GetDlgCtrlID(h));
        int i = CommandToIndex(id);
        if (i < 0) continue;
        UINT bid, style;
        int image;
        GetButtonInfo(i, bid, style, image);
        auto* b = qobject_cast<QAbstractButton*>(zyv::ui::WidgetOf(h));
        if (!b) continue;
        bool watched = false;
        for (QObject* c : b->children())
            if (auto* w = dynamic_cast<ButtonWatch*>(c)) {
                // A button that already has a watch gets the current id instead of a second
                // filter, so repeated calls don't pile up watches.
                w->m_id = id;
                watched = true;
            }
        if (!watched) b->installEventFilter(new ButtonWatch(b, m_hWnd, id));
        QPixmap normal = Cell(m_strips->normal, image, m_strips->width);
        // A button without a cell keeps its present icon, but its watch is already in place, so
        // hot tracking and tips still work.
        if (normal.isNull()) continue;
        QPixmap hot = Cell(m_strips->hot, image, m_strips->width);
        QPixmap off = Cell(m_strips->disabled, image, m_strips->width);
        QIcon icon;
        icon.addPixmap(i == m_hot && !hot.isNull() ? hot : normal, QIcon::Normal);
        if (!off.isNull()) icon.addPixmap(off, QIcon::Disabled);
        b->setIcon(icon);
        b->setIconSize(normal.size());
        b->setToolTip(QString());  // tips are asked for when wanted
    }
}

void CTrueColorToolBar::SetHotItem(int i) {
    if (i < -1 || i >= GetCount()) i = -1;
    if (i >= 0 && GetItemID(i) == ID_SEPARATOR) i = -1;
    // Stops here when nothing changes, which spares rebuilding the icons.
    if (i == m_hot) return;
    m_hot = i;
    ApplyImages();
}

CString CTrueColorToolBar::GetTipText(int i) {
    if (i < 0 || i >= GetCount() || GetItemID(i) == ID_SEPARATOR) return CString();
    NMTTDISPINFO info{};
    info.hdr.hwndFrom = m_hWnd;
    info.hdr.idFrom = GetItemID(i);
    info.hdr.code = TTN_NEEDTEXT;
    CWnd* owner = GetParent();
    if (owner && owner->m_hWnd) owner->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    CString text;
    // The parent can answer in three ways: a string resource id in the pointer, a pointer to its
    // own text, or text written into szText. An id must be told apart first, as it can't be read
    // as an address.
    if (info.lpszText && IS_INTRESOURCE(info.lpszText)) {
        text.LoadString(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText)));
    } else if (info.lpszText && info.lpszText != info.szText) {
        text = info.lpszText;
    } else {
        info.szText[sizeof(info.szText) - 1] = 0;
        text = info.szText;
    }
    return text.IsEmpty() ? GetButtonTip(i) : text;
}

LRESULT CTrueColorToolBar::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case TB_ENABLEBUTTON: {
        int i = CommandToIndex(static_cast<UINT>(wp));
        if (i < 0) return FALSE;
        UINT st = GetButtonStyle(i) & ~TBBS_DISABLED;
        // A non-zero low word leaves the disabled flag cleared; zero sets it again. The other
        // style bits are kept.
        SetButtonStyle(i, LOWORD(lp) ? st : st | TBBS_DISABLED);
        return TRUE;
    }
    case TB_ISBUTTONENABLED: {
        int i = CommandToIndex(static_cast<UINT>(wp));
        return i >= 0 && !(GetButtonStyle(i) & TBBS_DISABLED);
    }
    case TB_SETHOTITEM: {
        int was = m_hot;
        SetHotItem(static_cast<int>(wp));
        return was;
    }
    default: return CToolBar::WindowProc(msg, wp, lp);
    }
}

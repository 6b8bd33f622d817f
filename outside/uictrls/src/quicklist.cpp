// The virtual report list: the list view's own table with a cell painter that
// asks the parent for each cell as it is drawn, so a list of any length costs
// only the rows on screen.
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolTip>

#include "drawn_p.h"
#include "uictrls/quicklist.h"
#include "ui/commctl_p.h"
#include "ui/ui.h"

using namespace zyv::uictrls;

namespace {

// Lays a single line of text out in the font, as the painter would draw it
// at a point (the painter's direction, no wrapping, trailing spaces
// counted); its width in whole pixels.
int LayOut(QTextLayout* layout, const QString& text, const QFont& font, Qt::LayoutDirection direction) {
    layout->clearLayout();
    layout->setCacheEnabled(true);  // the glyphs kept for the drawing
    layout->setText(text);
    layout->setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    layout->endLayout();
    return line.isValid() ? qRound(line.naturalTextWidth()) : 0;
}

class CellPainter : public QStyledItemDelegate {
public:
    CellPainter(CQuickList* list, QObject* parent) : QStyledItemDelegate(parent), m_list(list) {}
    CQuickList* m_list;

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        if (!m_list) return;
        auto* view = static_cast<const QAbstractItemView*>(opt.widget);
        CQuickList::CListItemData cell;
        m_list->GetCellData(index.row(), index.column(), &cell);
        bool selected = cell.IsSelected() && !cell.m_noSelection;
        QRect r = opt.rect;
        p->fillRect(r, Colour(selected ? cell.m_colors.m_selectedBackColor : cell.m_colors.m_backColor));
        int x = r.left() + 2;
        if (cell.m_image.m_imageID >= 0) {
            CImageList* il = selected && cell.m_image.m_selectedImageList ? cell.m_image.m_selectedImageList
                                                                          : cell.m_image.m_imageList;
            QPixmap px = il ? zyv::ui::cc::ImageOf(il->GetSafeHandle(), cell.m_image.m_imageID) : QPixmap();
            if (!px.isNull()) {
                int w = px.width(), h = px.height();
                int left = cell.m_image.m_center ? r.left() + (r.width() - w) / 2 : x;
                p->drawPixmap(left, r.top() + (r.height() - h) / 2, px);
                x = left + w + 2;
            }
            if (cell.m_image.m_center) return;
        }
        if (cell.m_text.IsEmpty()) return;
        p->setPen(Colour(selected ? cell.m_colors.m_selectedTextColor : cell.m_colors.m_textColor));
        QRect tr(x, r.top(), r.right() - x - 1, r.height());
        // The column's alignment (LVCFMT_ of its heading).
        Qt::Alignment fmt;
        if (view) {
            QVariant v = view->model()->headerData(index.column(), Qt::Horizontal, Qt::TextAlignmentRole);
            fmt = v.canConvert<Qt::Alignment>() ? v.value<Qt::Alignment>() : Qt::Alignment(v.toInt());
        }
        Qt::Alignment a = Qt::AlignVCenter;
        a |= (fmt & Qt::AlignRight) ? Qt::AlignRight : (fmt & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
        QString text = Q(cell.m_text);
        // The view's font as it is (its engine looked up once) unless the
        // cell changes its weight; the painter's font is set only when it
        // differs.
        const bool reweighted = opt.font.bold() != cell.m_bold;
        QFont weighted;
        if (reweighted) {
            weighted = opt.font;
            weighted.setBold(cell.m_bold);
        }
        const QFont& font = reweighted ? weighted : opt.font;
        if (!(p->font() == font)) p->setFont(font);
        const QFontMetrics metrics = reweighted ? QFontMetrics(font) : opt.fontMetrics;
        // The text is shaped once: the line that gives its width is the one
        // drawn (an elided text once more, as elided).
        QTextLayout layout;
        int advance = LayOut(&layout, text, font, p->layoutDirection());
        if (advance > tr.width()) {
            advance = LayOut(&layout, metrics.elidedText(text, Qt::ElideRight, tr.width()), font, p->layoutDirection());
        }
        // One line at its baseline, placed by the alignment (a rectangle's
        // text layout is not needed for it); clipped only where not even
        // the ellipsis fits.
        const int left = (a & Qt::AlignRight)     ? tr.right() + 1 - advance
                         : (a & Qt::AlignHCenter) ? tr.left() + (tr.width() - advance) / 2
                                                  : tr.left();
        const int baseline = tr.top() + (tr.height() - metrics.height()) / 2 + metrics.ascent();
        const bool clip = advance > tr.width();
        if (clip) {
            p->save();
            p->setClipRect(tr, Qt::IntersectClip);
        }
        // The line's top is where its ascent puts the baseline.
        const QTextLine line = layout.lineAt(0);
        layout.draw(p, QPointF(left, baseline - line.ascent()));
        if (clip) p->restore();
    }
};

}  // namespace

struct CQuickList::Impl : public QObject {
    QPointer<QTableView> view;
    CellPainter* painter = nullptr;
    CQuickList* owner = nullptr;

    bool eventFilter(QObject* o, QEvent* e) override {
        if (!owner || !view) return false;
        if (o == view->viewport()) {
            if (e->type() == QEvent::ToolTip) {
                // The cell's own tooltip, asked of the parent like its text.
                auto* he = static_cast<QHelpEvent*>(e);
                QModelIndex index = view->indexAt(he->pos());
                CQuickList::CListItemData cell;
                if (owner->m_toolTips && index.isValid()) owner->GetCellData(index.row(), index.column(), &cell);
                if (cell.m_tooltip.IsEmpty()) QToolTip::hideText();
                else QToolTip::showText(he->globalPos(), Q(cell.m_tooltip), view->viewport(), view->visualRect(index));
                return true;
            }
        } else if (o == view.data() && e->type() == QEvent::KeyPress) {
            // A key that moves the focus reports the row it lands on, once the
            // list has moved it.
            int before = owner->GetItemInFocus();
            QPointer<QTableView> v = view;
            Impl* self = this;
            QTimer::singleShot(0, this, [self, v, before] {
                if (!v || !self->owner) return;
                int now = self->owner->GetItemInFocus();
                if (now != before && now >= 0) self->owner->Report(WM_QUICKLIST_CLICK, now, 0);
            });
        }
        return false;
    }
};

IMPLEMENT_DYNAMIC(CQuickList, CListCtrl)
BEGIN_MESSAGE_MAP(CQuickList, CListCtrl)
ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT_EX(NM_DBLCLK, OnDblClick)
ON_NOTIFY_REFLECT_EX(LVN_KEYDOWN, OnKeyDown)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CQuickList::CListItemData::CListItemData() {
    m_colors.m_textColor = GetSysColor(COLOR_WINDOWTEXT);
    m_colors.m_backColor = GetSysColor(COLOR_WINDOW);
    m_colors.m_selectedTextColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    m_colors.m_selectedBackColor = GetSysColor(COLOR_HIGHLIGHT);
}

CQuickList::CQuickList() = default;

CQuickList::~CQuickList() {
    if (m_impl) {
        m_impl->owner = nullptr;
        if (m_impl->painter) m_impl->painter->m_list = nullptr;
        if (!m_impl->parent()) delete m_impl;
    }
}

void CQuickList::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    Install();
}

BOOL CQuickList::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    if (!CListCtrl::Create(dwStyle, rect, pParentWnd, nID)) return FALSE;
    Install();
    return TRUE;
}

void CQuickList::Install() {
    if (m_impl) return;
    QWidget* host = zyv::ui::WidgetOf(m_hWnd);
    QTableView* view = host ? host->findChild<QTableView*>() : nullptr;
    if (!view) return;
    m_impl = new Impl;
    m_impl->owner = this;
    m_impl->view = view;
    m_impl->setParent(view);  // goes with the window
    m_impl->painter = new CellPainter(this, view);
    view->setItemDelegate(m_impl->painter);
    view->viewport()->installEventFilter(m_impl);
    view->installEventFilter(m_impl);
}

void CQuickList::OnDestroy() {
    if (m_impl) {
        m_impl->owner = nullptr;
        if (m_impl->painter) m_impl->painter->m_list = nullptr;
        m_impl = nullptr;  // the view deletes it
    }
    CListCtrl::OnDestroy();
}

int CQuickList::GetItemInFocus() const {
    if (!m_hWnd) return -1;
    return GetNextItem(-1, LVNI_FOCUSED);
}

BOOL CQuickList::EnableToolTips(BOOL bEnable) {
    BOOL was = m_toolTips;
    m_toolTips = bEnable;
    return was;
}

void CQuickList::GetCellData(int nItem, int nSubItem, CListItemData* pData) const {
    pData->m_item = nItem;
    pData->m_subItem = nSubItem;
    pData->m_selected = nItem >= 0 && (GetItemState(nItem, LVIS_SELECTED) & LVIS_SELECTED);
    pData->m_focused = m_impl && m_impl->view && m_impl->view->hasFocus();
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::SendMessage(parent, WM_QUICKLIST_GETLISTITEMDATA, static_cast<WPARAM>(GetDlgCtrlID()),
                      reinterpret_cast<LPARAM>(pData));
}

void CQuickList::Report(UINT message, int item, int subItem) {
    CListHitInfo hit{item, subItem};
    HWND parent = ::GetParent(m_hWnd);
    if (parent) ::SendMessage(parent, message, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&hit));
}

BOOL CQuickList::OnClick(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* nm = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
    *pResult = 0;
    Report(WM_QUICKLIST_CLICK, nm->iItem, nm->iItem >= 0 ? nm->iSubItem : 0);
    return FALSE;  // the parent sees the click too
}

BOOL CQuickList::OnDblClick(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* nm = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
    *pResult = 0;
    Report(WM_QUICKLIST_DBLCLK, nm->iItem, nm->iItem >= 0 ? nm->iSubItem : 0);
    return FALSE;
}

BOOL CQuickList::OnKeyDown(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* nm = reinterpret_cast<NMLVKEYDOWN*>(pNMHDR);
    *pResult = 0;
    if (nm->wVKey == VK_RETURN) {
        int f = GetItemInFocus();
        if (f >= 0) Report(WM_QUICKLIST_DBLCLK, f, 0);
    }
    return FALSE;
}

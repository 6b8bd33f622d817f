// The tree with columns: the rows are ours, the toolkit's tree view draws
// them through a model over them, so only the rows on screen are looked at.
#include <QtCore/QAbstractItemModel>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "drawn_p.h"
#include "uictrls/treelistctrl.h"
#include "ui/commctl_p.h"
#include "ui/ui.h"

using namespace zyv::uictrls;

namespace {

// Keeps a tree of multi-column rows and shows it through a Qt tree view placed inside the
// control's window. Rows are heap nodes owned by the control, and their addresses are the item
// handles callers hold; a set of live nodes decides whether a handle is accepted. The model reads
// the nodes on demand, so structural changes must be announced around the edit. User actions
// return through an event filter and signal handlers and go to the parent window as messages. View
// and model last only as long as the window, while rows and columns may exist before and after it.
struct Node {
    Node* parent = nullptr;
    std::vector<Node*> kids;
    // Position within parent->kids. IndexOf and the model's parent() build indexes from it, so
    // InsertItem and DeleteItem renumber the siblings that follow.
    int row = 0;
    // One text per column, possibly fewer than there are columns; a missing one reads as empty.
    std::vector<std::string> texts;
    DWORD_PTR data = 0;
    // TLIS_ bits. The selected bit here is only what callers asked for; GetItemState takes the
    // real selection from the view.
    DWORD state = TLIS_DEFAULT;
    // In the order plain, expanded, selected, expanded and selected; -1 means no image.
    int images[4] = {-1, -1, -1, -1};
};

// Frees a row and the rows below it, forgetting each in the set of live rows.
void Free(Node* n, std::unordered_set<const Node*>* live) {
    // Children go first, as the list of them dies with the node. The node is not taken out of its
    // parent's kids, so the caller has to do that or drop the whole list.
    for (Node* k : n->kids) Free(k, live);
    live->erase(n);
    delete n;
}

// The view, with the look of a row's cell in reach (for hit-testing).
class ZTree : public QTreeView {
public:
    using QTreeView::QTreeView;
    using QTreeView::initViewItemOption;
};

struct Column {
    std::string title;
    DWORD format = 0;
    // Whether the user may drag the column to another width.
    bool modify = false;
};

LRESULT CALLBACK TreeListClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    return zyv::ui::ClassProc(h, msg, wp, lp);
}
// Registers the window class during static initialisation, so the class name can be used without a
// CTreeListCtrl having been made first.
const bool g_registered = [] { return ZyvRegisterTreeListClass() != FALSE; }();

}  // namespace

BOOL ZyvRegisterTreeListClass() {
    (void)g_registered;
    WNDCLASS existing{};
    // May be called repeatedly: a class that is already registered counts as success.
    if (GetClassInfo(nullptr, "Pastrell.TreeListCtrl", &existing)) return TRUE;
    WNDCLASS wc{};
    wc.lpfnWndProc = &TreeListClassProc;
    wc.lpszClassName = "Pastrell.TreeListCtrl";
    return RegisterClass(&wc) ? TRUE : FALSE;
}

class TreeListModel;

// A QObject so that it can be an event filter and the receiver of the view's signals; Qt drops
// both links when it is deleted.
struct CTreeListCtrl::Impl : public QObject {
    CTreeListCtrl* owner = nullptr;
    // Filled in by PreSubclassWindow, before the view that causes notifications is built.
    HWND h;
    Node root;
    std::unordered_set<const Node*> live;  // every row below the root
    std::vector<Column> cols;
    DWORD style = TLC_TREELIST | TLC_HEADER | TLC_BUTTON | TLC_ROOTLINE | TLC_IMAGE;
    HIMAGELIST lists[3] = {};
    // Clears itself when Qt deletes the view. Methods test it because the control can exist
    // without a window.
    QPointer<ZTree> view;
    TreeListModel* model = nullptr;
    // The message Selected sends. A mouse or key press changes it until the release, so the parent
    // can tell user selection from selection by code.
    UINT cause = WM_TREELIST_SELCHANGE_CODE;  // what moves the selection now
    bool forwarding = false;

    // Handles are node addresses under another type. The casts check nothing, so a handle from a
    // caller goes through Valid first.
    Node* N(CTreeListItem* i) const { return reinterpret_cast<Node*>(i); }
    static CTreeListItem* I(const Node* n) { return reinterpret_cast<CTreeListItem*>(const_cast<Node*>(n)); }
    bool Valid(CTreeListItem* i) const {
        // The special values are turned away first; the rest are looked up by address alone,
        // without reading the memory they point to.
        if (!i || i == TLI_ROOT || i == TLI_FIRST || i == TLI_LAST) return false;
        // Only rows of this control that still exist are followed: a stale
        // pointer (a deleted row, a row of another control) is refused.
        return live.count(N(i)) != 0;
    }
    bool Owns(const Node* n) const { return live.count(n) != 0; }
    QModelIndex IndexOf(const Node* n, int col = 0) const;
    Node* NodeOf(const QModelIndex& i) const { return i.isValid() ? static_cast<Node*>(i.internalPointer()) : nullptr; }
    void ApplyStyle();
    void Selected();
    void Expanded(const QModelIndex& i, bool open);
    void Clicked(QMouseEvent* e, UINT code);
    UINT Hit(QPoint vp, Node** hit, int* col) const;
    // The return value is the parent's answer, which setData uses as a veto.
    LRESULT NotifyParent(UINT code, NMTREELIST* nm) { return zyv::ui::cc::Notify(h, code, &nm->hdr); }

    bool eventFilter(QObject* o, QEvent* e) override;
};

class TreeListModel : public QAbstractItemModel {
public:
    explicit TreeListModel(CTreeListCtrl::Impl* impl) : m(impl) {}
    // Set to null when the window or the control goes away. The overrides test it first and then
    // report an empty model; the helpers Cols, Align, HasBox and Changed rely on their callers for
    // that.
    CTreeListCtrl::Impl* m;
    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginInsertColumns;
    using QAbstractItemModel::endInsertColumns;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endRemoveRows;
    using QAbstractItemModel::endResetModel;

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        if (!m) return {};
        // An invalid index stands for the hidden root, so top-level rows are looked up in
        // root.kids.
        const Node* p = parent.isValid() ? m->NodeOf(parent) : &m->root;
        if (row < 0 || row >= static_cast<int>(p->kids.size()) || column < 0 || column >= Cols()) return {};
        return createIndex(row, column, p->kids[static_cast<size_t>(row)]);
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!m || !child.isValid()) return {};
        Node* n = m->NodeOf(child);
        // Top-level rows report no parent; the root node is not exposed as an index.
        if (!n->parent || n->parent == &m->root) return {};
        return createIndex(n->parent->row, 0, n->parent);
    }
    int rowCount(const QModelIndex& parent) const override {
        if (!m) return 0;
        // Children hang under column 0 only, as Qt's tree models expect.
        if (parent.isValid() && parent.column() != 0) return 0;
        const Node* p = parent.isValid() ? m->NodeOf(parent) : &m->root;
        return static_cast<int>(p->kids.size());
    }
    // At least one column is reported, so rows inserted before any column still show their first
    // text.
    int Cols() const { return std::max<int>(1, static_cast<int>(m->cols.size())); }
    int columnCount(const QModelIndex&) const override { return m ? Cols() : 0; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (!m || o != Qt::Horizontal || section < 0 || section >= static_cast<int>(m->cols.size())) return {};
        if (role == Qt::DisplayRole) return QString::fromStdString(m->cols[static_cast<size_t>(section)].title);
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Align(section));
        return {};
    }
    Qt::Alignment Align(int c) const {
        // The bounds test covers the single column reported while cols is still empty; it is
        // left-aligned.
        DWORD f =
            c < static_cast<int>(m->cols.size()) ? m->cols[static_cast<size_t>(c)].format & TLF_TEXTALIGN_MASK : 0;
        if (f == TLF_TEXTALIGN_RIGHT) return Qt::AlignRight | Qt::AlignVCenter;
        if (f == TLF_TEXTALIGN_CENTER) return Qt::AlignHCenter | Qt::AlignVCenter;
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
    // A check box needs both the control's style and the row's own state bit.
    bool HasBox(const Node* n) const { return (m->style & TLC_CHECKBOX) && (n->state & TLIS_SHOWCHECKBOX); }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        if (!m || !i.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const Node* n = m->NodeOf(i);
        // A box without TLIS_CHECKBOXENABLED is still drawn, because data() returns its state, but
        // the user cannot toggle it.
        if (i.column() == 0 && HasBox(n) && (n->state & TLIS_CHECKBOXENABLED)) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant data(const QModelIndex& i, int role) const override {
        if (!m || !i.isValid()) return {};
        const Node* n = m->NodeOf(i);
        int c = i.column();
        switch (role) {
        case Qt::DisplayRole:
            return c < static_cast<int>(n->texts.size()) ? QString::fromStdString(n->texts[static_cast<size_t>(c)])
                                                         : QString();
        case Qt::TextAlignmentRole: return QVariant::fromValue(Align(c));
        case Qt::CheckStateRole:
            if (c != 0 || !HasBox(n)) return {};
            return (n->state & TLIS_CHECKED) ? Qt::Checked : Qt::Unchecked;
        case Qt::DecorationRole: {
            if (c != 0 || !(m->style & TLC_IMAGE)) return {};
            bool open = n->state & TLIS_EXPANDED;
            bool sel = m->view && m->view->selectionModel()->isSelected(i);
            // Matches the order of Node::images: a selected, expanded row gives 2 + 1 = 3. There
            // is no fall back to another slot when the chosen one is -1.
            int slot = (sel ? 2 : 0) + (open ? 1 : 0);
            int image = n->images[slot];
            if (image < 0) return {};
            bool focus = m->view && m->view->hasFocus();
            // The selected and inactive lists replace the normal one for a selected row, with and
            // without focus; a list that was not set leaves the normal one in use.
            HIMAGELIST il = m->lists[TLSIL_NORMAL];
            if (sel && focus && m->lists[TLSIL_SELECTED]) il = m->lists[TLSIL_SELECTED];
            if (sel && !focus && m->lists[TLSIL_INACTIVE]) il = m->lists[TLSIL_INACTIVE];
            QPixmap p = il ? zyv::ui::cc::ImageOf(il, image) : QPixmap();
            return p.isNull() ? QVariant() : QVariant(p);
        }
        default: return {};
        }
    }
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        // The operator's change of a check box: the parent may refuse it.
        if (!m || role != Qt::CheckStateRole || !i.isValid() || i.column() != 0) return false;
        Node* n = m->NodeOf(i);
        bool on = v.toInt() == Qt::Checked;
        // uAction tells the parent the state about to be set, and a non-zero answer leaves the box
        // as it was. SetCheck does not come this way and asks nobody.
        NMTREELIST nm{};
        nm.pItem = CTreeListCtrl::Impl::I(n);
        nm.uAction = on ? 1 : 0;
        HWND h = m->h;
        if (m->NotifyParent(TLN_ITEMCHECK, &nm) != 0) return false;
        // The parent's handler may have destroyed the window or deleted this row, so the window,
        // the link to the control and the row are checked again, in that order, before the node is
        // written.
        if (!::IsWindow(h) || !m || !m->Owns(n)) return false;
        if (on) n->state |= TLIS_CHECKED;
        else n->state &= ~TLIS_CHECKED;
        emit dataChanged(i, i, {Qt::CheckStateRole});
        return true;
    }
    void Changed(const Node* n) {
        // Covers the row from the first to the last column, since state and images affect more
        // than one text.
        QModelIndex a = m->IndexOf(n, 0), b = m->IndexOf(n, Cols() - 1);
        if (a.isValid()) emit dataChanged(a, b);
    }
};

namespace {
// Grid lines over the toolkit's own drawing of a cell.
class GridPainter : public QStyledItemDelegate {
public:
    GridPainter(CTreeListCtrl::Impl* impl, QObject* parent) : QStyledItemDelegate(parent), m(impl) {}
    CTreeListCtrl::Impl* m;
    using QStyledItemDelegate::initStyleOption;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(p, opt, index);
        if (!m) return;
        // Saved and restored so the grid pen does not carry over into what the view paints next
        // with the same painter.
        p->save();
        p->setPen(QColor(0xC0, 0xC0, 0xC0));
        // Each cell draws just its bottom and right edges, so neighbouring cells do not double a
        // line.
        if (m->style & TLC_HGRID) p->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
        if (m->style & TLC_VGRID) p->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
        p->restore();
    }
};
}  // namespace

QModelIndex CTreeListCtrl::Impl::IndexOf(const Node* n, int col) const {
    // The root and null map to the invalid index, which is how Qt names the top level. Otherwise
    // the path is rebuilt upwards: the second child of the first top-level row is index(1, col,
    // index(0, 0, {})).
    if (!model || !n || n == &root) return {};
    return model->index(n->row, col, IndexOf(n->parent == &root ? nullptr : n->parent, 0));
}

void CTreeListCtrl::Impl::ApplyStyle() {
    // A style set before the window exists is only stored; PreSubclassWindow calls this again once
    // the view is there.
    if (!view) return;
    view->setSelectionMode((style & TLC_MULTIPLESELECT) ? QAbstractItemView::ExtendedSelection
                                                        : QAbstractItemView::SingleSelection);
    view->header()->setVisible(style & TLC_HEADER);
    view->header()->setSectionsMovable(style & TLC_HEADDRAGDROP);
    view->setRootIsDecorated((style & TLC_ROOTLINE) && (style & TLC_BUTTON));
    view->setItemsExpandable(style & TLC_BUTTON);
    view->setAllColumnsShowFocus(style & TLC_SHOWSELFULLROWS);
    view->viewport()->setMouseTracking(style & TLC_HOTTRACK);
    view->viewport()->update();
}

void CTreeListCtrl::Impl::Selected() {
    if (!view || !owner) return;
    QModelIndex cur = view->selectionModel()->currentIndex();
    Node* n = NodeOf(cur);
    // Qt may signal a selection change before it moves the current index, and a row can be current
    // yet deselected. The first selected row is then reported instead, or null when nothing is
    // selected.
    if (n && !view->selectionModel()->isSelected(cur)) {
        QModelIndexList rows = view->selectionModel()->selectedRows();
        n = rows.isEmpty() ? nullptr : NodeOf(rows.front());
    }
    HWND parent = ::GetParent(h);
    if (parent) ::SendMessage(parent, cause, static_cast<WPARAM>(::GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(I(n)));
}

void CTreeListCtrl::Impl::Expanded(const QModelIndex& i, bool open) {
    Node* n = NodeOf(i);
    if (!n) return;
    bool was = n->state & TLIS_EXPANDED;
    if (open) n->state |= TLIS_EXPANDED;
    else n->state &= ~TLIS_EXPANDED;
    // Only a real change is reported. SetItemState writes the bit before it asks the view, so its
    // changes end here without a message, while a user's click or Expand goes on to notify the
    // parent.
    if (was == open) return;
    // The row's image depends on the expanded bit, so the row is refreshed before the parent hears
    // of it.
    model->Changed(n);
    NMTREELIST nm{};
    nm.pItem = I(n);
    nm.uAction = open ? TLE_EXPAND : TLE_COLLAPSE;
    NotifyParent(TLN_ITEMEXPANDED, &nm);
}

UINT CTreeListCtrl::Impl::Hit(QPoint vp, Node** hit, int* col) const {
    *hit = nullptr;
    *col = 0;
    if (!view || !view->viewport()->rect().contains(vp)) return TVHT_NOWHERE;
    QModelIndex i = view->indexAt(vp);
    if (!i.isValid()) {
        // Left of the tree column's cell: the indent and button of the row.
        QModelIndex row = view->indexAt(
            QPoint(view->header()->sectionViewportPosition(0) + view->header()->sectionSize(0) - 1, vp.y()));
        if (!row.isValid()) return TVHT_NOWHERE;
        *hit = NodeOf(row);
        QRect cell = view->visualRect(row);
        // The button zone is the one indentation step just left of the cell. With the cell at 40
        // and an indentation of 20, x from 20 to 39 is the button of a row with children, and
        // plain indent for a row without.
        if (vp.x() < cell.left() && vp.x() >= cell.left() - view->indentation())
            return (*hit)->kids.empty() ? TVHT_ONITEMINDENT : TVHT_ONITEMBUTTON;
        return TVHT_ONITEMINDENT;
    }
    *hit = NodeOf(i);
    *col = i.column();
    // In the other columns the whole cell counts as label; only the tree column is split into
    // parts.
    if (i.column() != 0) return TVHT_ONITEMLABEL;
    // Where the toolkit draws the parts of the cell: check box, image, text.
    QStyleOptionViewItem opt;
    view->initViewItemOption(&opt);
    opt.rect = view->visualRect(i);
    // Fills in the features, text and image of this cell. The tests below would find no check box
    // and no icon without it.
    if (auto* d = dynamic_cast<GridPainter*>(view->itemDelegate())) d->initStyleOption(&opt, i);
    QStyle* st = view->style();
    if ((opt.features & QStyleOptionViewItem::HasCheckIndicator) &&
        st->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view).contains(vp))
        return TVHT_ONITEMSTATEICON;
    if ((opt.features & QStyleOptionViewItem::HasDecoration) &&
        st->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, view).contains(vp))
        return TVHT_ONITEMICON;
    QRect text = st->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
    // The label ends with the text and 6 pixels of margin, not with the cell. Text 44 pixels wide
    // starting at 30 in a 120 pixel area is label up to x = 79, and from 80 on the point is right
    // of the item.
    int tw = opt.fontMetrics.horizontalAdvance(opt.text) + 6;
    if (vp.x() >= text.left() && vp.x() < text.left() + std::min(tw, text.width())) return TVHT_ONITEMLABEL;
    return vp.x() < text.left() ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
}

void CTreeListCtrl::Impl::Clicked(QMouseEvent* e, UINT code) {
    NMTREELIST nm{};
    Node* n = nullptr;
    nm.uFlags = Hit(e->position().toPoint(), &n, &nm.iCol);
    nm.pItem = I(n);
    // Hit works in viewport coordinates, but the parent gets the point relative to the control's
    // window, the same coordinates HitTest accepts. A click that hits no row is reported too, with
    // a null item.
    QPoint p = view->viewport()->mapTo(view->parentWidget(), e->position().toPoint());
    nm.pt = POINT{p.x(), p.y()};
    NotifyParent(code, &nm);
}

bool CTreeListCtrl::Impl::eventFilter(QObject* o, QEvent* e) {
    // After the control lets go of the view or is being destroyed, events pass through untouched.
    if (!owner || !view) return false;
    if (o == view->viewport()) {
        switch (e->type()) {
        // The filter runs before the view handles the press, so the cause is in place when the
        // selection changes.
        case QEvent::MouseButtonPress: cause = WM_TREELIST_SELCHANGE_MOUSE; break;
        case QEvent::MouseButtonRelease: {
            cause = WM_TREELIST_SELCHANGE_CODE;
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) {
                // The parent's handler may destroy the control. If the view has gone, the event is
                // reported as handled so that it is not delivered any further.
                QPointer<ZTree> v = view;
                Clicked(me, NM_CLICK);
                if (!v) return true;
            }
            break;
        }
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) {
                QPointer<ZTree> v = view;
                Clicked(me, NM_DBLCLK);
                if (!v) return true;
            }
            break;
        }
        default: break;
        }
    } else if (o == view.data()) {
        // As with the mouse, the cause is set ahead of the view's own handling and reset on
        // release.
        if (e->type() == QEvent::KeyPress) cause = WM_TREELIST_SELCHANGE_KEY;
        if (e->type() == QEvent::KeyRelease) cause = WM_TREELIST_SELCHANGE_CODE;
    } else if (o == view->parentWidget() && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
        // Keys given to the window go to the tree inside it (once: a key the
        // tree does not take comes back to the window on its way up).
        if (forwarding) return false;
        // The view runs the event through this filter again as its own, which also sets the cause
        // for keys first given to the window.
        forwarding = true;
        QApplication::sendEvent(view, e);
        forwarding = false;
        return true;
    }
    return false;
}

IMPLEMENT_DYNAMIC(CTreeListCtrl, CWnd)
BEGIN_MESSAGE_MAP(CTreeListCtrl, CWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CTreeListCtrl::CTreeListCtrl() : m_impl(new Impl) { m_impl->owner = this; }

CTreeListCtrl::~CTreeListCtrl() {
    // The model belongs to the view and may outlive this object, so it is cut off before the rows
    // it reads are freed.
    if (m_impl->model) m_impl->model->m = nullptr;
    for (Node* k : m_impl->root.kids) Free(k, &m_impl->live);
    m_impl->owner = nullptr;
    delete m_impl;
}

BOOL CTreeListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    ZyvRegisterTreeListClass();
    // The class has to exist before a window of it can be created, hence the registration above.
    if (!CWnd::Create("Pastrell.TreeListCtrl", "", dwStyle, rect, pParentWnd, nID)) return FALSE;
    // A window made here is attached while it is created, not subclassed:
    // the tree inside it is built now.
    if (!m_impl->view) PreSubclassWindow();
    return TRUE;
}

void CTreeListCtrl::PreSubclassWindow() {
    CWnd::PreSubclassWindow();
    QWidget* host = zyv::ui::WidgetOf(m_hWnd);
    // Does nothing when the tree is already built, so reaching this both while attaching and from
    // Create does not make a second one.
    if (!host || m_impl->view) return;
    Impl* m = m_impl;
    m->h = m_hWnd;
    auto* view = new ZTree(host);
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(view);
    // Focus given to the control's window lands on the tree.
    host->setFocusProxy(view);
    m->view = view;
    m->model = new TreeListModel(m);
    // Owned by the view, so the model is deleted along with it. Rows and columns added earlier
    // appear now, as the model reads them from the control.
    m->model->setParent(view);
    view->setModel(m->model);
    view->setItemDelegate(new GridPainter(m, view));
    // Lets the view measure one row for all of them, which keeps long lists fast.
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setExpandsOnDoubleClick(true);
    view->setAnimated(false);
    view->setIconSize(QSize(16, 16));
    view->header()->setStretchLastSection(false);
    // The user cannot resize columns until SetColumnModify allows it for one of them.
    view->header()->setSectionResizeMode(QHeaderView::Fixed);
    view->setFrameShape(QFrame::StyledPanel);
    // Three objects are watched: the viewport for the mouse, the view for keys, and the host for
    // keys sent to the window itself.
    view->viewport()->installEventFilter(m);
    view->installEventFilter(m);
    host->installEventFilter(m);
    // Connected after setModel, because that call gives the view a new selection model. Passing m
    // as receiver ends the connections when it is deleted.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, m, [m] { m->Selected(); });
    QObject::connect(view, &QTreeView::expanded, m, [m](const QModelIndex& i) { m->Expanded(i, true); });
    QObject::connect(view, &QTreeView::collapsed, m, [m](const QModelIndex& i) { m->Expanded(i, false); });
    QObject::connect(view, &QObject::destroyed, m, [m] { m->model = nullptr; });
    view->show();
    m->ApplyStyle();
}

void CTreeListCtrl::OnDestroy() {
    if (m_impl->view) {
        QTreeView* v = m_impl->view;
        // The widgets are still alive here but about to go. The model is emptied and the signals
        // are cut, so nothing the view does while closing reaches the rows or the parent. The rows
        // stay until the control is destroyed or they are deleted.
        if (m_impl->model) m_impl->model->m = nullptr;
        m_impl->model = nullptr;
        m_impl->view = nullptr;
        v->disconnect(m_impl);
        v->selectionModel()->disconnect(m_impl);
    }
    CWnd::OnDestroy();
}

// Replaces the whole style; bits the caller leaves out are switched off.
void CTreeListCtrl::SetStyle(DWORD dwStyle) {
    m_impl->style = dwStyle;
    m_impl->ApplyStyle();
}

void CTreeListCtrl::SetImageList(CImageList* pNormal, CImageList* pSelected, CImageList* pInactive) {
    // Just the handles are kept, so the lists remain the caller's.
    m_impl->lists[TLSIL_NORMAL] = pNormal ? pNormal->GetSafeHandle() : nullptr;
    m_impl->lists[TLSIL_SELECTED] = pSelected ? pSelected->GetSafeHandle() : nullptr;
    m_impl->lists[TLSIL_INACTIVE] = pInactive ? pInactive->GetSafeHandle() : nullptr;
    if (m_impl->view) m_impl->view->viewport()->update();
}

void CTreeListCtrl::SetBkColor(COLORREF colour) {
    // The colour is not remembered, so a call before the window exists has no effect.
    if (!m_impl->view) return;
    QPalette pal = m_impl->view->palette();
    pal.setColor(QPalette::Base, Colour(colour));
    m_impl->view->setPalette(pal);
}

int CTreeListCtrl::InsertColumn(LPCTSTR lpszColumnHeading, DWORD dwFormat, int nWidth) {
    Impl* m = m_impl;
    int at = static_cast<int>(m->cols.size());
    bool first = at == 0;  // the model shows one column before any is inserted
    // Going from no columns to one leaves the model's count at 1, so there is no insertion to
    // announce, only a changed heading. The second column takes the count from 1 to 2 and is
    // announced at index 1.
    if (m->model && !first) m->model->beginInsertColumns(QModelIndex(), at, at);
    m->cols.push_back({lpszColumnHeading ? lpszColumnHeading : "", dwFormat, false});
    if (m->model && !first) m->model->endInsertColumns();
    if (m->model && first) emit m->model->headerDataChanged(Qt::Horizontal, 0, 0);
    // A width of 0 or less keeps the header's default size, and a width given before the view
    // exists is not stored.
    if (m->view && nWidth > 0) m->view->header()->resizeSection(at, nWidth);
    return at;
}

int CTreeListCtrl::GetColumnCount() const { return static_cast<int>(m_impl->cols.size()); }

BOOL CTreeListCtrl::SetColumnModify(int nCol, BOOL bModify) {
    if (nCol < 0 || nCol >= GetColumnCount()) return FALSE;
    m_impl->cols[static_cast<size_t>(nCol)].modify = bModify;
    if (m_impl->view)
        m_impl->view->header()->setSectionResizeMode(nCol, bModify ? QHeaderView::Interactive : QHeaderView::Fixed);
    return TRUE;
}

BOOL CTreeListCtrl::SetColumnWidth(int nCol, int nWidth) {
    if (nCol < 0 || nCol >= GetColumnCount() || nWidth < 0 || !m_impl->view) return FALSE;
    m_impl->view->header()->resizeSection(nCol, nWidth);
    return TRUE;
}

int CTreeListCtrl::GetColumnWidth(int nCol) const {
    if (nCol < 0 || nCol >= GetColumnCount() || !m_impl->view) return 0;
    return m_impl->view->header()->sectionSize(nCol);
}

CTreeListItem* CTreeListCtrl::InsertItem(LPCTSTR lpszItem, CTreeListItem* pParent, CTreeListItem* pInsertAfter) {
    Impl* m = m_impl;
    // Null and TLI_ROOT both mean the top level; any other parent has to be a live row.
    Node* p = (pParent == TLI_ROOT || !pParent) ? &m->root : (m->Valid(pParent) ? m->N(pParent) : nullptr);
    if (!p) return nullptr;
    size_t at = p->kids.size();
    if (pInsertAfter == TLI_FIRST) {
        at = 0;
    } else if (pInsertAfter != TLI_LAST && pInsertAfter) {
        // Searched for by address among the parent's children, so a row from elsewhere or a
        // deleted one makes the call fail without being read. A null pInsertAfter appends, like
        // TLI_LAST.
        Node* after = m->N(pInsertAfter);
        auto it = std::find(p->kids.begin(), p->kids.end(), after);
        if (it == p->kids.end()) return nullptr;
        at = static_cast<size_t>(it - p->kids.begin()) + 1;
    }
    auto* n = new Node;
    m->live.insert(n);
    n->parent = p;
    n->texts.emplace_back(lpszItem ? lpszItem : "");
    // Taken before the change, since Qt wants the parent's index when the insertion begins.
    QModelIndex pi = m->IndexOf(p == &m->root ? nullptr : p);
    if (m->model) m->model->beginInsertRows(pi, static_cast<int>(at), static_cast<int>(at));
    p->kids.insert(p->kids.begin() + static_cast<std::ptrdiff_t>(at), n);
    // Numbers must be right before endInsertRows, when the view starts asking for the rows.
    // Inserting after A in A, B, C gives at = 1: the new row becomes 1, B 2 and C 3.
    for (size_t i = at; i < p->kids.size(); ++i) p->kids[i]->row = static_cast<int>(i);
    if (m->model) m->model->endInsertRows();
    return Impl::I(n);
}

BOOL CTreeListCtrl::DeleteItem(CTreeListItem* pItem) {
    Impl* m = m_impl;
    if (!m->Valid(pItem)) return FALSE;
    Node* n = m->N(pItem);
    Node* p = n->parent;
    QModelIndex pi = m->IndexOf(p == &m->root ? nullptr : p);
    // Announced while the row is still in place, so the view can still look at it and let go of
    // it.
    if (m->model) m->model->beginRemoveRows(pi, n->row, n->row);
    p->kids.erase(p->kids.begin() + n->row);
    for (size_t i = static_cast<size_t>(n->row); i < p->kids.size(); ++i) p->kids[i]->row = static_cast<int>(i);
    if (m->model) m->model->endRemoveRows();
    // Freed after endRemoveRows, because until then indexes may still carry the node's address.
    // Rows below it are freed with it, and their handles stop being valid.
    Free(n, &m->live);
    return TRUE;
}

BOOL CTreeListCtrl::DeleteAllItems() {
    Impl* m = m_impl;
    if (m->model) m->model->beginResetModel();
    // Freeing is bracketed by the model reset, so the view drops its indexes instead of following
    // them into freed rows.
    for (Node* k : m->root.kids) Free(k, &m->live);
    m->root.kids.clear();
    if (m->model) m->model->endResetModel();
    return TRUE;
}

// Counts rows on all levels, including those under collapsed parents.
int CTreeListCtrl::GetCount() const { return static_cast<int>(m_impl->live.size()); }

int CTreeListCtrl::GetChildCount(CTreeListItem* pItem) const {
    if (pItem == TLI_ROOT || !pItem) return static_cast<int>(m_impl->root.kids.size());
    return m_impl->Valid(pItem) ? static_cast<int>(m_impl->N(pItem)->kids.size()) : 0;
}

BOOL CTreeListCtrl::SetItemText(CTreeListItem* pItem, LPCTSTR lpszText, int nSubItem) {
    // Column 0 is accepted even before any column has been inserted.
    if (!m_impl->Valid(pItem) || nSubItem < 0 || nSubItem >= std::max(1, GetColumnCount())) return FALSE;
    Node* n = m_impl->N(pItem);
    // The gap is filled with empty texts: setting column 3 on a row with one text grows the list
    // to four.
    if (static_cast<int>(n->texts.size()) <= nSubItem) n->texts.resize(static_cast<size_t>(nSubItem) + 1);
    n->texts[static_cast<size_t>(nSubItem)] = lpszText ? lpszText : "";
    if (m_impl->model) m_impl->model->Changed(n);
    return TRUE;
}

CString CTreeListCtrl::GetItemText(CTreeListItem* pItem, int nSubItem) const {
    if (!m_impl->Valid(pItem) || nSubItem < 0) return CString();
    Node* n = m_impl->N(pItem);
    // A column that exists but was not given a text for this row reads as empty, the same as one
    // out of range.
    return nSubItem < static_cast<int>(n->texts.size()) ? CString(n->texts[static_cast<size_t>(nSubItem)].c_str())
                                                        : CString();
}

BOOL CTreeListCtrl::SetItemData(CTreeListItem* pItem, DWORD_PTR dwData) {
    if (!m_impl->Valid(pItem)) return FALSE;
    m_impl->N(pItem)->data = dwData;
    return TRUE;
}

DWORD_PTR CTreeListCtrl::GetItemData(CTreeListItem* pItem) const {
    return m_impl->Valid(pItem) ? m_impl->N(pItem)->data : 0;
}

BOOL CTreeListCtrl::SetItemState(CTreeListItem* pItem, DWORD dwAddState, DWORD dwRemoveState) {
    Impl* m = m_impl;
    if (!m->Valid(pItem)) return FALSE;
    Node* n = m->N(pItem);
    DWORD was = n->state;
    // Removal comes first, so a bit named in both masks ends up set.
    n->state = (n->state & ~dwRemoveState) | dwAddState;
    // Selection and expanding are the view's; the bits ask for them.
    if (m->view) {
        QModelIndex i = m->IndexOf(n);
        // Written to the node beforehand, so Expanded sees no difference and the parent gets no
        // TLN_ITEMEXPANDED for this.
        if ((n->state ^ was) & TLIS_EXPANDED) m->view->setExpanded(i, n->state & TLIS_EXPANDED);
        if ((n->state ^ was) & TLIS_SELECTED) {
            // The select call below runs Selected before it returns, so the cause has to be set
            // first. Other selected rows are kept, as the flags contain no clearing.
            m->cause = WM_TREELIST_SELCHANGE_CODE;
            m->view->selectionModel()->select(
                i, ((n->state & TLIS_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                       QItemSelectionModel::Rows);
        }
        if (m->model) m->model->Changed(n);
    }
    return TRUE;
}

DWORD CTreeListCtrl::GetItemState(CTreeListItem* pItem, DWORD dwMask) const {
    Impl* m = m_impl;
    if (!m->Valid(pItem)) return 0;
    Node* n = m->N(pItem);
    // The user's selection does not update the node, so the stored bit is masked out and the view
    // is asked instead. Without a view no row counts as selected.
    DWORD s = n->state & ~TLIS_SELECTED;
    if (m->view && m->view->selectionModel()->isSelected(m->IndexOf(n))) s |= TLIS_SELECTED;
    return s & dwMask;
}

BOOL CTreeListCtrl::SetItemImage(CTreeListItem* pItem, int nImage, int nExpandImage, int nSelectedImage,
                                 int nExpandSelectedImage) {
    if (!m_impl->Valid(pItem)) return FALSE;
    Node* n = m_impl->N(pItem);
    // The slots match the number computed in the model: 2 for selected plus 1 for expanded.
    n->images[0] = nImage;
    n->images[1] = nExpandImage;
    n->images[2] = nSelectedImage;
    n->images[3] = nExpandSelectedImage;
    if (m_impl->model) m_impl->model->Changed(n);
    return TRUE;
}

BOOL CTreeListCtrl::SetCheck(CTreeListItem* pItem, BOOL bCheck) {
    // Goes through SetItemState, so the parent is not asked and gets no TLN_ITEMCHECK.
    return bCheck ? SetItemState(pItem, TLIS_CHECKED, 0) : SetItemState(pItem, 0, TLIS_CHECKED);
}

BOOL CTreeListCtrl::GetCheck(CTreeListItem* pItem) const {
    return (GetItemState(pItem, TLIS_CHECKED) != 0) ? TRUE : FALSE;
}

CTreeListItem* CTreeListCtrl::GetNextItem(CTreeListItem* pItem, UINT nCode) const {
    Impl* m = m_impl;
    if (nCode == TLGN_ROOT) return m->root.kids.empty() ? nullptr : Impl::I(m->root.kids.front());
    if (nCode == TLGN_NEXTSELECT) {
        // In display order: walk the rows from the item on.
        if (!m->view) return nullptr;
        QModelIndexList rows = m->view->selectionModel()->selectedRows();
        std::vector<std::pair<std::vector<int>, Node*>> order;
        for (const QModelIndex& r : rows) {
            std::vector<int> path;
            // The path lists row numbers from the top level down, and vectors compare element by
            // element with a prefix first. The first child of the second top-level row is {1, 0},
            // which sorts after {1} and before {2}, as on screen.
            for (Node* n = m->NodeOf(r); n && n != &m->root; n = n->parent) path.insert(path.begin(), n->row);
            order.emplace_back(path, m->NodeOf(r));
        }
        std::sort(order.begin(), order.end());
        // With no item the first selected row is returned. An item that is not itself selected is
        // not met in the list, so the result is null.
        bool after = !pItem;
        for (auto& [path, n] : order) {
            if (after) return Impl::I(n);
            if (Impl::I(n) == pItem) after = true;
        }
        return nullptr;
    }
    if (!m->Valid(pItem)) return nullptr;
    Node* n = m->N(pItem);
    Node* p = n->parent;
    switch (nCode) {
    case TLGN_NEXT:
        return n->row + 1 < static_cast<int>(p->kids.size()) ? Impl::I(p->kids[static_cast<size_t>(n->row) + 1])
                                                             : nullptr;
    case TLGN_PREVIOUS: return n->row > 0 ? Impl::I(p->kids[static_cast<size_t>(n->row) - 1]) : nullptr;
    // Top-level rows have no parent to give back, as the root is not a valid handle.
    case TLGN_PARENT: return p == &m->root ? nullptr : Impl::I(p);
    case TLGN_CHILD: return n->kids.empty() ? nullptr : Impl::I(n->kids.front());
    case TLGN_NEXTVISIBLE: {
        if (!m->view) return nullptr;
        // Visible means not hidden under a collapsed parent; the row may still be scrolled out of
        // view.
        QModelIndex below = m->view->indexBelow(m->IndexOf(n));
        return below.isValid() ? Impl::I(m->NodeOf(below)) : nullptr;
    }
    default: return nullptr;
    }
}

CTreeListItem* CTreeListCtrl::GetSelectedItem() const {
    Impl* m = m_impl;
    if (!m->view) return nullptr;
    QModelIndex cur = m->view->selectionModel()->currentIndex();
    // With several rows selected the current one wins; otherwise the first in display order is
    // taken.
    if (cur.isValid() && m->view->selectionModel()->isSelected(cur)) return Impl::I(m->NodeOf(cur));
    return GetNextItem(nullptr, TLGN_NEXTSELECT);
}

int CTreeListCtrl::GetSelectedCount() const {
    return m_impl->view ? static_cast<int>(m_impl->view->selectionModel()->selectedRows().size()) : 0;
}

BOOL CTreeListCtrl::Expand(CTreeListItem* pItem, int nCode) {
    Impl* m = m_impl;
    if (!m->Valid(pItem) || !m->view) return FALSE;
    Node* n = m->N(pItem);
    // Toggling goes by the stored bit, which Expanded keeps in step with the view. An unknown code
    // also falls into the toggle branch, but is turned away on the next line before the view is
    // touched.
    bool open = nCode == TLE_EXPAND ? true : nCode == TLE_COLLAPSE ? false : !(n->state & TLIS_EXPANDED);
    if (nCode < TLE_EXPAND || nCode > TLE_TOGGLE) return FALSE;
    QModelIndex i = m->IndexOf(n);
    if (open) {
        // Its parents open with it, so the rows below can be seen.
        for (Node* up = n->parent; up && up != &m->root; up = up->parent) m->view->setExpanded(m->IndexOf(up), true);
    }
    // The view's signal calls Expanded, so unlike SetItemState this does notify the parent when
    // the state changes.
    m->view->setExpanded(i, open);
    // A row without children keeps the bit (the view opens nothing).
    if (open) n->state |= TLIS_EXPANDED;
    else n->state &= ~TLIS_EXPANDED;
    return TRUE;
}

BOOL CTreeListCtrl::SelectItem(CTreeListItem* pItem) {
    Impl* m = m_impl;
    if (!m->view) return FALSE;
    if (!pItem) {
        m->cause = WM_TREELIST_SELCHANGE_CODE;
        // Clears the selection and leaves the current row as it is, which is why GetSelectedItem
        // also checks that the current row is selected.
        m->view->selectionModel()->clearSelection();
        return TRUE;
    }
    if (!m->Valid(pItem)) return FALSE;
    QModelIndex i = m->IndexOf(m->N(pItem));
    // Saved and put back because this may be called from a handler in the middle of a mouse or key
    // press; later changes in that gesture still carry the user's cause.
    UINT was = m->cause;
    m->cause = WM_TREELIST_SELCHANGE_CODE;
    m->view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m->cause = was;
    m->view->scrollTo(i);
    return TRUE;
}

BOOL CTreeListCtrl::EnsureVisible(CTreeListItem* pItem) {
    Impl* m = m_impl;
    if (!m->view || !m->Valid(pItem)) return FALSE;
    Node* n = m->N(pItem);
    // A collapsed ancestor would keep the row hidden, so each is opened before scrolling. The
    // parent is notified for those that were closed.
    for (Node* up = n->parent; up && up != &m->root; up = up->parent) m->view->setExpanded(m->IndexOf(up), true);
    m->view->scrollTo(m->IndexOf(n));
    return TRUE;
}

CTreeListItem* CTreeListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    Impl* m = m_impl;
    Node* n = nullptr;
    int col = 0;
    UINT flags = TVHT_NOWHERE;
    // Converts from the control's window to the viewport, the reverse of Clicked. If header and
    // frame take 25 pixels, y = 30 becomes 5. Without a view the result is null and TVHT_NOWHERE.
    if (m->view) flags = m->Hit(m->view->viewport()->mapFrom(m->view->parentWidget(), QPoint(pt.x, pt.y)), &n, &col);
    if (pFlags) *pFlags = flags;
    return Impl::I(n);
}

// The tree view window over the toolkit's tree widget. An item handle is
// the item itself, checked against the tree's set of live items before any
// use, so a handle of a deleted item is refused. Changes the operator makes
// (selection, expanding) are announced before (and may be refused by the
// parent) and after; a left drag starts TVN_BEGINDRAG. Rows take the
// height the program sets, else the toolkit's; the mouse resting on an item
// whose label the window cuts off shows the whole label as a tool tip.
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "mfc/treectrl.h"
#include "ui/commctl_p.h"
#include "ui/gdi_p.h"

namespace zyv::ui::cc {
namespace {

// The style is read from the window at each call, so a style bit changed later with SetWindowLong
// counts from the next use.
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }

class TreeView;

// Keeps the program's values in plain fields and answers the toolkit through data(), so a field
// written here changes nothing on screen by itself. Whoever changes one calls emitDataChanged,
// made public below, or updates the viewport.
class Item : public QTreeWidgetItem {
public:
    explicit Item(TreeView* t) : tree(t) {}
    TreeView* tree;
    std::string text;
    // When set, the label is asked of the parent each time it is needed, and the stored text is
    // left empty.
    bool textCallback = false;
    int image = 0, selImage = 0;
    int children = 0;  // TVIF_CHILDREN as given (1 or I_CHILDRENCALLBACK: a button before any child)
    UINT state = 0;    // bold, cut, overlay, state image (when not check boxes)
    LPARAM param = 0;
    QVariant data(int column, int role) const override;
    using QTreeWidgetItem::emitDataChanged;
};

// The state bits an item stores itself. Selected, expanded and drop-highlighted are left out on
// purpose: State() derives them from the widget and the drop target, so they cannot disagree with
// what is shown.
const UINT kKeptBits = TVIS_BOLD | TVIS_CUT | TVIS_OVERLAYMASK | TVIS_STATEIMAGEMASK | TVIS_EXPANDEDONCE;

// Maps a window to its view from WM_NCCREATE until WM_NCDESTROY. Code that has just called Notify
// looks the window up here again, by a local copy of the handle, because the parent may have
// destroyed the tree while answering.
std::unordered_map<uint32_t, TreeView*> g_trees;

// Joins one tree window to its QTreeWidget. Messages come in through Proc, the operator's input
// through eventFilter and the widget's signals, and both end in notifications to the parent. After
// a notification that can delete items or the window, members may be touched again only once the
// window and the items have been checked anew.
class TreeView : public QObject {
public:
    TreeView(HWND h, QWidget* box) : m_h(h) {
        DWORD st = StyleOf(h);
        w = new QTreeWidget(box);
        // The view becomes a child object of the widget, so it is destroyed together with it and
        // needs no delete of its own.
        setParent(w);
        auto* lay = new QVBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(w);
        // Focus given to the outer box passes on to the tree, which is where the keys are handled.
        box->setFocusProxy(w);
        w->setHeaderHidden(true);
        w->setColumnCount(1);
        w->setSelectionMode(QAbstractItemView::SingleSelection);
        w->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Top-level items get an expand button only when both styles are there; TVS_HASBUTTONS
        // alone leaves the root level without one.
        w->setRootIsDecorated((st & TVS_LINESATROOT) && (st & TVS_HASBUTTONS));
        w->setItemsExpandable(true);
        w->setExpandsOnDoubleClick(true);
        w->setUniformRowHeights(true);
        w->setFrameShape((st & WS_BORDER) || (GetWindowLong(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? QFrame::StyledPanel
                                                                                                : QFrame::NoFrame);
        w->header()->setStretchLastSection(true);
        UseScrollBarStyle(w);
        // The viewport and the tree are filtered separately, because mouse, paint and tool tip
        // events arrive at the viewport while keys arrive at the tree widget.
        w->viewport()->installEventFilter(this);
        w->installEventFilter(this);
        delegate = new DrawDelegate([this](const DrawDelegate* d, QPainter* p, const QStyleOptionViewItem& o,
                                           const QModelIndex& i) { PaintItem(d, p, o, i); },
                                    w);
        w->setItemDelegate(delegate);
        // Moves without a button reach the window too (its tool tips follow them).
        w->viewport()->setMouseTracking(true);
        // Fires after the widget has already moved its current item, which is why a refusal in
        // CurrentMoved has to put the old one back.
        connect(w, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* old) {
            // Items being deleted are no longer ours to look at.
            if (!programmatic) CurrentMoved(Live(now), Live(old));
        });
        connect(w, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) {
            if (Item* x = Live(i)) Expanded(x, true);
        });
        connect(w, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) {
            if (Item* x = Live(i)) Expanded(x, false);
        });
        connect(w, &QTreeWidget::itemChanged, this,
                [this](QTreeWidgetItem*, int) { /* check boxes: the state is read from the item */ });
    }

    HWND m_h;
    QTreeWidget* w;
    DrawDelegate* delegate = nullptr;
    bool ownTipShown = false;  // the tip on screen is the tree's own
    // Set in WM_NCDESTROY while the object itself still exists. From then on the handlers stop
    // notifying the parent and leave the items alone.
    bool dead = false;
    // Holds the address of each item that may be used through a handle. Insert adds to it, Forget
    // removes from it, and its size is the answer to TVM_GETCOUNT.
    std::unordered_set<Item*> live;
    // Indexed by TVSIL_NORMAL to TVSIL_STATE. The lists belong to the program: replacing one hands
    // the old handle back and destroys nothing.
    HIMAGELIST images[3] = {};
    Item* drop = nullptr;
    // Above zero while the code itself changes the widget; CurrentMoved and Expanded then stay
    // silent, so a change is not announced twice. It is a count and not a flag because sections
    // can nest, as when a parent asked for a label or a comparison during a sort selects an item.
    int programmatic = 0;
    // The kind of input seen last, stored by eventFilter before the toolkit acts on it, so that
    // CurrentMoved can report whether mouse or keyboard moved the selection.
    UINT lastInput = TVC_UNKNOWN;
    QPoint pressAt;
    // The item under the last left press, the candidate for a drag. Forget clears it when the item
    // goes.
    Item* pressItem = nullptr;
    bool dragging = false;
    // True after a window procedure kept a left press for itself. The release that follows is then
    // held back as well, so the tree does not see a release without its press.
    bool pressKept = false;
    // An invalid colour means that the program set none and the palette's colour applies.
    QColor bk, fg;

    // One of this tree's live items (the toolkit's pointer compared, not looked into).
    Item* Live(QTreeWidgetItem* q) const {
        auto* i = reinterpret_cast<Item*>(q);
        return live.count(i) ? i : nullptr;
    }
    Item* Of(HTREEITEM h) const {
        auto* i = reinterpret_cast<Item*>(h);
        return live.count(i) ? i : nullptr;
    }
    // The handle is the item's address, so a null item gives a null handle. Turning a handle back
    // into an item goes through Of(), which checks it.
    static HTREEITEM H(const QTreeWidgetItem* i) {
        return reinterpret_cast<HTREEITEM>(const_cast<QTreeWidgetItem*>(i));
    }

    bool Checkboxes() const { return StyleOf(m_h) & TVS_CHECKBOXES; }

    // The item's state image (bits 12-15 of its state) from the state image
    // list, drawn before its normal image; none in a tree of check boxes,
    // for index 0 or for an index the list does not hold.
    QPixmap StatePixmap(const Item* i) const {
        // A state of 0x3000 gives index 3. Index 0 stands for no state image, so the picture at
        // position 0 of the list is not drawn.
        const int index = static_cast<int>((i->state & TVIS_STATEIMAGEMASK) >> 12);
        HIMAGELIST il = images[TVSIL_STATE];
        if (!il || index <= 0 || Checkboxes()) return {};
        return ImageOf(il, index);
    }

    // Gives the stored label, or asks the parent with TVN_GETDISPINFO for a callback item. The
    // parent may fill the buffer offered or point pszText at a string of its own; both are copied
    // before returning. A null pointer, or the callback marker given back, counts as an empty
    // label.
    std::string Text(const Item* i) const {
        if (!i->textCallback) return i->text;
        NMTVDISPINFO di{};
        char buf[264];
        buf[0] = 0;
        di.item.mask = TVIF_TEXT;
        di.item.hItem = H(i);
        di.item.pszText = buf;
        di.item.cchTextMax = 260;
        di.item.lParam = i->param;
        if (!dead) Notify(m_h, TVN_GETDISPINFO, &di.hdr);
        const char* t = di.item.pszText;
        if (!t || t == LPSTR_TEXTCALLBACK) return {};
        // The parent is told of 260 characters, and strnlen stops there too, so a buffer filled to
        // the brim without a terminator is still read within its bounds.
        return t == buf ? std::string(buf, strnlen(buf, 260)) : std::string(t);
    }

    // Puts the full state together from the stored bits and from what the widget shows now. In a
    // check box tree the state image bits come from the box and not from the stored value: checked
    // gives index 2, that is 0x2000, and unchecked gives index 1, 0x1000.
    UINT State(const Item* i) const {
        UINT s = i->state & kKeptBits;
        if (Checkboxes()) {
            s &= ~TVIS_STATEIMAGEMASK;
            s |= INDEXTOSTATEIMAGEMASK(i->checkState(0) == Qt::Checked ? 2 : 1);
        }
        if (i->isExpanded()) s |= TVIS_EXPANDED;
        if (w->currentItem() == i) s |= TVIS_SELECTED;
        if (drop == i) s |= TVIS_DROPHILITED;
        return s;
    }

    // Accepts a null item and then writes a null handle and zeros, which is how a notification
    // says that there was no old or no new item. Text is not filled in, and the mask says so.
    void Fill(TVITEM* out, const Item* i) const {
        out->hItem = H(i);
        out->state = i ? State(i) : 0;
        out->lParam = i ? i->param : 0;
        out->iImage = i ? i->image : 0;
        out->iSelectedImage = i ? i->selImage : 0;
        out->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    }

    // ---- the operator's changes ----
    void CurrentMoved(Item* now, Item* old) {
        // Handles a move of the selection that the operator made. TVN_SELCHANGING goes out first;
        // a non-zero answer restores the old item, and otherwise TVN_SELCHANGED follows.
        if (dead || programmatic) return;
        NMTREEVIEW nm{};
        nm.action = lastInput;
        Fill(&nm.itemOld, old);
        Fill(&nm.itemNew, now);
        HWND h = m_h;
        if (Notify(h, TVN_SELCHANGING, &nm.hdr)) {
            // Refused: the old item stays selected.
            if (g_trees.count(HwndToValue(h)) && live.count(old)) {
                // Restoring the old item fires currentItemChanged again; the raised count keeps
                // that from being announced as a new move.
                ++programmatic;
                w->setCurrentItem(old);
                --programmatic;
            }
            return;
        }
        if (!g_trees.count(HwndToValue(h))) return;
        nm = NMTREEVIEW{};
        nm.action = lastInput;
        // The parent may have deleted either item while it answered TVN_SELCHANGING, so both are
        // checked again and one that is gone is reported as null.
        Fill(&nm.itemOld, live.count(old) ? old : nullptr);
        Fill(&nm.itemNew, live.count(now) ? now : nullptr);
        Notify(h, TVN_SELCHANGED, &nm.hdr);
    }
    // The widget has already opened or closed the item when this runs. A refusal of
    // TVN_ITEMEXPANDING is therefore carried out by setting the opposite: after an operator's
    // expand, open is true and the item is collapsed again.
    void Expanded(Item* i, bool open) {
        if (dead || programmatic || !live.count(i)) return;
        NMTREEVIEW nm{};
        nm.action = open ? TVE_EXPAND : TVE_COLLAPSE;
        Fill(&nm.itemNew, i);
        HWND h = m_h;
        if (Notify(h, TVN_ITEMEXPANDING, &nm.hdr)) {
            if (g_trees.count(HwndToValue(h)) && live.count(i)) {
                ++programmatic;
                i->setExpanded(!open);
                --programmatic;
            }
            return;
        }
        // The item or the whole tree may have gone during the first notification, and the second
        // must not describe either.
        if (!g_trees.count(HwndToValue(h)) || !live.count(i)) return;
        if (open) i->state |= TVIS_EXPANDEDONCE;
        nm = NMTREEVIEW{};
        nm.action = open ? TVE_EXPAND : TVE_COLLAPSE;
        Fill(&nm.itemNew, i);
        Notify(h, TVN_ITEMEXPANDED, &nm.hdr);
    }
    // The programmatic form: announced as Windows does (expanding asked, expanded told).
    bool Expand(Item* i, UINT code) {
        // The low two bits hold the action: collapse 1, expand 2, toggle 3. A toggle on an
        // expanded item gives open = false, on a collapsed one open = true.
        bool open = (code & 3) == TVE_EXPAND || ((code & 3) == TVE_TOGGLE && !i->isExpanded());
        if ((code & 3) == 0) return false;
        // An item already in the wanted state counts as success, and the parent is told nothing.
        if (open == i->isExpanded()) return true;
        NMTREEVIEW nm{};
        nm.action = open ? TVE_EXPAND : TVE_COLLAPSE;
        Fill(&nm.itemNew, i);
        HWND h = m_h;
        // Here the parent is asked before the widget changes, so a refusal needs no undoing,
        // unlike in Expanded().
        if (Notify(h, TVN_ITEMEXPANDING, &nm.hdr)) return false;
        if (!g_trees.count(HwndToValue(h)) || !live.count(i)) return false;
        ++programmatic;
        i->setExpanded(open);
        --programmatic;
        if (open) i->state |= TVIS_EXPANDEDONCE;
        nm = NMTREEVIEW{};
        nm.action = open ? TVE_EXPAND : TVE_COLLAPSE;
        Fill(&nm.itemNew, i);
        Notify(h, TVN_ITEMEXPANDED, &nm.hdr);
        return true;
    }
    // Selects on the program's behalf, with null meaning no selection. The parent is asked first
    // and told afterwards, both with TVC_UNKNOWN as the action. Selecting the current item again
    // sends nothing and returns true.
    bool Select(Item* i) {
        Item* old = static_cast<Item*>(w->currentItem());
        if (old == i) return true;
        NMTREEVIEW nm{};
        nm.action = TVC_UNKNOWN;
        Fill(&nm.itemOld, old);
        Fill(&nm.itemNew, i);
        HWND h = m_h;
        if (Notify(h, TVN_SELCHANGING, &nm.hdr)) return false;
        // A null item is a valid request and has no entry in the live set, so only a real item is
        // checked for having been deleted meanwhile.
        if (!g_trees.count(HwndToValue(h)) || (i && !live.count(i))) return false;
        ++programmatic;
        if (i) {
            // Opens the ancestors so that the item can be seen. As the count is raised, this goes
            // without the expanding notifications that TVM_ENSUREVISIBLE sends through Expand().
            for (QTreeWidgetItem* p = i->parent(); p; p = p->parent()) p->setExpanded(true);
            w->setCurrentItem(i);
            w->scrollToItem(i);
        } else {
            w->setCurrentItem(nullptr);
            w->clearSelection();
        }
        --programmatic;
        nm = NMTREEVIEW{};
        nm.action = TVC_UNKNOWN;
        Fill(&nm.itemOld, live.count(old) ? old : nullptr);
        Fill(&nm.itemNew, i);
        Notify(h, TVN_SELCHANGED, &nm.hdr);
        return true;
    }

    // Takes an item and the items below it out of the books without freeing anything. Children go
    // before their parent: for A holding B and C the order is B, C, A.
    void Forget(Item* i, bool announce) {
        for (int k = 0; k < i->childCount(); ++k) Forget(static_cast<Item*>(i->child(k)), announce);
        if (announce && !dead) {
            NMTREEVIEW nm{};
            Fill(&nm.itemOld, i);
            Notify(m_h, TVN_DELETEITEM, &nm.hdr);
        }
        // The handle is struck off only after its own TVN_DELETEITEM, so the parent can still use
        // it inside that notification, for instance to read the item's data.
        live.erase(i);
        if (drop == i) drop = nullptr;
        if (pressItem == i) pressItem = nullptr;
    }
    // Announces and then frees an item with its whole branch. False means that the window was
    // destroyed during the announcements; the caller must then not touch this view again.
    bool Delete(Item* i) {
        HWND h = m_h;
        bool wasCurrent = false;
        // Walks up from the current item, because deleting an ancestor of the selection moves the
        // selection just as deleting the selected item does.
        for (QTreeWidgetItem* c = w->currentItem(); c; c = c->parent())
            if (c == i) wasCurrent = true;
        Forget(i, true);
        if (!g_trees.count(HwndToValue(h))) return false;
        ++programmatic;
        // The toolkit takes the item out of its tree and frees its children with it. The raised
        // count silences the change of current item this may cause; the parent hears of it below
        // instead.
        delete i;
        --programmatic;
        if (wasCurrent) {
            // The selection moved to another item, as the operator sees it.
            NMTREEVIEW nm{};
            // The old item is freed by now, so only the new one is described and the old handle is
            // null.
            Fill(&nm.itemNew, static_cast<Item*>(w->currentItem()));
            nm.itemOld.hItem = nullptr;
            Notify(h, TVN_SELCHANGED, &nm.hdr);
        }
        return true;
    }

    // Creates an item and puts it into the widget. It returns null, with nothing created, when
    // there is no structure or when the parent's handle is not one of this tree's live items.
    HTREEITEM Insert(const TVINSERTSTRUCT* is) {
        if (!is) return nullptr;
        QTreeWidgetItem* parent = nullptr;
        if (is->hParent && is->hParent != TVI_ROOT) {
            parent = Of(is->hParent);
            if (!parent) return nullptr;
        }
        auto* i = new Item(this);
        const TVITEM& it = is->item;
        if (it.mask & TVIF_TEXT) {
            if (it.pszText == LPSTR_TEXTCALLBACK) i->textCallback = true;
            else if (it.pszText) i->text = it.pszText;
        }
        if (it.mask & TVIF_IMAGE) i->image = it.iImage;
        if (it.mask & TVIF_SELECTEDIMAGE) i->selImage = it.iSelectedImage;
        if (it.mask & TVIF_PARAM) i->param = it.lParam;
        // Only bits named in the state mask are taken, and of those only the ones an item stores
        // itself; a request to insert it expanded or selected has no effect here.
        if (it.mask & TVIF_STATE) i->state = it.state & it.stateMask & kKeptBits;
        if (it.mask & TVIF_CHILDREN) i->children = it.cChildren;
        // Shows the expand button although the item has no children yet, so that the program can
        // add them when the operator opens it.
        if (i->children) i->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        if (Checkboxes()) {
            i->setFlags(i->flags() | Qt::ItemIsUserCheckable);
            // State image index 2 means checked, so 0x2000 checks the box; any other index, 0
            // included, leaves it unchecked.
            i->setCheckState(0, ((i->state & TVIS_STATEIMAGEMASK) >> 12) == 2 ? Qt::Checked : Qt::Unchecked);
        }
        int count = parent ? parent->childCount() : w->topLevelItemCount();
        auto childAt = [&](int k) { return parent ? parent->child(k) : w->topLevelItem(k); };
        // The end is the starting choice, and it stays when the handle to insert after is stale or
        // belongs to an item under another parent.
        int at = count;
        if (is->hInsertAfter == TVI_FIRST) {
            at = 0;
        } else if (is->hInsertAfter == TVI_SORT) {
            QString key = QString::fromUtf8(i->text.c_str());
            at = 0;
            // Steps past equal labels as well, so a new item lands after its equals. Adding "b" to
            // "a", "B", "c" passes "a" and "B" and gives position 2. The result is in order only
            // if the siblings were sorted already.
            while (at < count && QString::compare(QString::fromUtf8(static_cast<Item*>(childAt(at))->text.c_str()), key,
                                                  Qt::CaseInsensitive) <= 0)
                ++at;
        } else if (is->hInsertAfter && is->hInsertAfter != TVI_LAST) {
            Item* after = Of(is->hInsertAfter);
            if (after && after->parent() == parent)
                at = (parent ? parent->indexOfChild(after) : w->indexOfTopLevelItem(after)) + 1;
        }
        // Registered before the widget receives it, so there is no moment at which the tree holds
        // an item whose handle would be refused.
        live.insert(i);
        ++programmatic;
        if (parent) parent->insertChild(at, i);
        else w->insertTopLevelItem(at, i);
        --programmatic;
        return H(i);
    }

    // Sorts the children of one item, or the top level when the parent is null. The children are
    // taken out, sorted as a list and put back, after which the expanded states and the current
    // item are restored. All of it is silent for the parent's selection and expanding
    // notifications.
    void SortChildren(QTreeWidgetItem* parent, PFNTVCOMPARE cmp, LPARAM data, bool deep) {
        std::vector<QTreeWidgetItem*> kids;
        ++programmatic;
        Item* cur = static_cast<Item*>(w->currentItem());
        std::vector<std::pair<QTreeWidgetItem*, bool>> open;
        auto take = [&] {
            if (parent) return parent->takeChildren();
            QList<QTreeWidgetItem*> l;
            while (w->topLevelItemCount()) l.push_back(w->takeTopLevelItem(0));
            return l;
        };
        // Expanded states are lost when items are taken out: keep them.
        std::function<void(QTreeWidgetItem*)> remember = [&](QTreeWidgetItem* x) {
            // The whole branch is recorded and not just the children being sorted, since taking a
            // child out also loses the expanded state of everything beneath it.
            open.emplace_back(x, x->isExpanded());
            for (int k = 0; k < x->childCount(); ++k) remember(x->child(k));
        };
        int n = parent ? parent->childCount() : w->topLevelItemCount();
        for (int k = 0; k < n; ++k) remember(parent ? parent->child(k) : w->topLevelItem(k));
        for (QTreeWidgetItem* x : take()) kids.push_back(x);
        // Stable, so items that compare equal keep the order they had. The program's function sees
        // only the items' lParam values and puts the first one ahead by a negative answer. Without
        // a function the labels are compared regardless of case, which may ask the parent for the
        // text of callback items many times over.
        std::stable_sort(kids.begin(), kids.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
            auto* x = static_cast<Item*>(a);
            auto* y = static_cast<Item*>(b);
            if (cmp) return cmp(x->param, y->param, data) < 0;
            return QString::compare(QString::fromUtf8(Text(x).c_str()), QString::fromUtf8(Text(y).c_str()),
                                    Qt::CaseInsensitive) < 0;
        });
        QList<QTreeWidgetItem*> l(kids.begin(), kids.end());
        if (parent) parent->addChildren(l);
        else w->addTopLevelItems(l);
        for (auto& [x, e] : open) x->setExpanded(e);
        // Taking items out can move the widget's current item, so the earlier one is set again,
        // provided it is still alive.
        if (cur && live.count(cur)) w->setCurrentItem(cur);
        --programmatic;
        // Deeper levels are sorted after this one is back in the widget, each by the same steps.
        if (deep)
            for (QTreeWidgetItem* x : kids) SortChildren(x, cmp, data, true);
    }

    // Client coordinates of the window <-> the view's viewport.
    QPoint ToViewport(POINT p) const { return w->viewport()->mapFrom(w->parentWidget(), QPoint(p.x, p.y)); }
    // Client and viewport coordinates differ by the tree's frame: with a frame one pixel wide,
    // viewport point (0, 0) is client point (1, 1). Anything told to the parent goes through here,
    // and points from the parent go through ToViewport.
    QPoint FromViewport(QPoint p) const { return w->viewport()->mapTo(w->parentWidget(), p); }

    // Finds the item and the part of it under a client point, testing from left to right: indent,
    // button, state image, icon, label. Points outside the viewport or below the last row give
    // TVHT_NOWHERE and a null item.
    void Hit(TVHITTESTINFO* ht) const {
        QPoint vp = ToViewport(ht->pt);
        ht->hItem = nullptr;
        if (!w->viewport()->rect().contains(vp)) {
            ht->flags = TVHT_NOWHERE;
            return;
        }
        QTreeWidgetItem* i = w->itemAt(vp);
        if (!i) {
            ht->flags = TVHT_NOWHERE;
            return;
        }
        ht->hItem = H(i);
        // The rectangle starts after the indentation. With its left edge at 40, an indentation of
        // 20, no state image and icons 16 wide, x = 10 is indent, x = 25 the button, x = 59 the
        // icon (the limit is 40 + 16 + 4 = 60) and x = 60 the label.
        QRect r = w->visualItemRect(i);
        const int state = StatePixmap(static_cast<Item*>(i)).width();
        if (vp.x() < r.left())
            ht->flags = (vp.x() >= r.left() - w->indentation()) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
        else if (state > 0 && vp.x() < r.left() + state + 2) ht->flags = TVHT_ONITEMSTATEICON;
        else if (images[TVSIL_NORMAL] && vp.x() < r.left() + state + w->iconSize().width() + 4)
            ht->flags = TVHT_ONITEMICON;
        else ht->flags = TVHT_ONITEMLABEL;
    }

    // ---- item height ----
    int ItemHeight() const {
        // The height the program set comes first, then the measured height of the first row. An
        // empty tree, or a row with no height yet, falls back to an estimate from the font and the
        // icon size.
        if (delegate->RowHeight() > 0) return delegate->RowHeight();
        if (w->topLevelItemCount()) {
            const int h = w->visualItemRect(w->topLevelItem(0)).height();
            if (h > 0) return h;
        }
        return std::max(w->fontMetrics().height() + 2, w->iconSize().height());
    }
    int SetItemHeight(int height) {
        // Read before anything changes, since the message answers with the previous height.
        const int before = ItemHeight();
        if (height == -1) {
            delegate->SetRowHeight(0);
        } else {
            // Without TVS_NONEVENHEIGHT the height is rounded down to an even number, so 17
            // becomes 16. A height of 1 becomes 0 and is then raised to 1, because a row height of
            // 0 stands for the toolkit's own choice.
            if (!(StyleOf(m_h) & TVS_NONEVENHEIGHT)) height &= ~1;
            delegate->SetRowHeight(std::max(height, 1));
        }
        // The rows are laid out again at their new height.
        w->setUniformRowHeights(false);
        w->setUniformRowHeights(true);
        w->doItemsLayout();
        w->viewport()->update();
        return before;
    }

    // ---- the tree's own tool tips ----
    // Whether the window cuts off the item's label.
    bool LabelCut(Item* i) const {
        const QRect row = w->visualItemRect(i);
        // An item inside a collapsed branch has no rectangle, so there is no label to be cut off.
        if (row.isNull()) return false;
        const QVariant pic = i->data(0, Qt::DecorationRole);
        const int image = pic.isValid() ? pic.value<QPixmap>().width() + 4 : 0;
        const QVariant f = i->data(0, Qt::FontRole);
        // Measured in the item's own font when it has one; a bold label is wider than the tree's
        // font would suggest.
        const QFontMetrics fm(f.isValid() ? f.value<QFont>() : w->font());
        // Adds up left edge, image and gaps, and text width. With the row at 40, an image of 16
        // (20 with its gap) and text 120 wide, the label ends at 40 + 20 + 4 + 120 = 184, which a
        // viewport of 180 cuts off. A negative left edge means that the view is scrolled sideways
        // over the label's start.
        const int right = row.left() + image + 4 + fm.horizontalAdvance(QString::fromUtf8(Text(i).c_str()));
        return row.left() < 0 || right > w->viewport()->width();
    }
    // The mouse rests at a point of the viewport: the parent's info tip
    // (TVS_INFOTIP), else the whole label of an item the window cuts off.
    void OwnTip(const QHelpEvent* he) {
        const DWORD st = StyleOf(m_h);
        if (st & TVS_NOTOOLTIPS) return;  // another's tip (the window's own tools) may be showing
        Item* i = Live(w->itemAt(he->pos()));
        std::string text;
        if (i && (st & TVS_INFOTIP)) {
            // Starts zeroed, so a parent that ignores TVN_GETINFOTIP leaves an empty text and the
            // cut-off label gets its turn.
            std::vector<char> buf(INFOTIPSIZE, 0);
            NMTVGETINFOTIP nm{};
            nm.pszText = buf.data();
            nm.cchTextMax = INFOTIPSIZE;
            nm.hItem = H(i);
            nm.lParam = i->param;
            HWND h = m_h;
            Notify(h, TVN_GETINFOTIP, &nm.hdr);
            if (TreeOfHandle(h) != this || dead || !live.count(i)) return;
            // As with labels, the parent may write into the buffer or point to a string of its
            // own; the buffer is read no further than its size.
            if (nm.pszText == buf.data()) text.assign(buf.data(), strnlen(buf.data(), buf.size()));
            else if (nm.pszText && nm.pszText != LPSTR_TEXTCALLBACK) text = nm.pszText;
        }
        if (i && text.empty() && LabelCut(i)) text = Text(i);
        if (text.empty()) {
            // Hides the tip only if this tree put it up, since the tip on screen may belong to
            // another part of the program.
            if (ownTipShown && QToolTip::isVisible()) QToolTip::hideText();
            ownTipShown = false;
            return;
        }
        ownTipShown = true;
        // The item's rectangle is passed along so that the toolkit drops the tip as soon as the
        // mouse leaves that row.
        QToolTip::showText(he->globalPos(), QString::fromUtf8(text.c_str()), w->viewport(), w->visualItemRect(i));
    }

    bool eventFilter(QObject* o, QEvent* e) override;
    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool* done);

    // ---- label editing ----
    HWND EditLabel(Item* it) {
        // An edit still open is ended as cancelled before the new one begins, even when no valid
        // item was given.
        EndLabelEdit(m_h, true);
        if (!it) return HWND();
        w->scrollToItem(it);
        std::string text = Text(it);
        // The notification carries a writable pointer, so it gets a copy of the label with its
        // terminator and not the string itself.
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back(0);
        NMTVDISPINFO di{};
        di.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
        di.item.hItem = H(it);
        di.item.pszText = buf.data();
        di.item.cchTextMax = static_cast<int>(buf.size());
        di.item.lParam = it->param;
        HWND h = m_h;
        // A non-zero answer refuses the edit. The parent may also have removed the item or the
        // tree, which ends it the same way, with a null window.
        if (Notify(h, TVN_BEGINLABELEDIT, &di.hdr) || TreeOfHandle(h) != this || dead || !live.count(it)) return HWND();
        QRect rc = w->visualItemRect(it);
        rc.moveTopLeft(FromViewport(rc.topLeft()));
        // The function given here runs later, when the edit ends, with null for a cancelled edit.
        // It captures the window and the item by value and trusts neither until both are checked
        // again.
        return BeginLabelEdit(h, rc, text, [this, h, it](const char* t) {
            // The static lookup comes first because it needs only the window handle; the members
            // are read only after it has found this same view.
            if (TreeOfHandle(h) != this || dead || !live.count(it)) return;  // the item went meanwhile
            std::string copy = t ? t : "";
            NMTVDISPINFO end{};
            end.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
            end.item.hItem = H(it);
            end.item.lParam = it->param;
            end.item.pszText = t ? copy.data() : nullptr;
            end.item.cchTextMax = t ? static_cast<int>(copy.size() + 1) : 0;
            LRESULT keep = Notify(h, TVN_ENDLABELEDIT, &end.hdr);
            // The new label is stored only if the parent answers non-zero and the edit was not
            // cancelled. A cancelled edit has still been reported, with null text.
            if (TreeOfHandle(h) != this || dead || !live.count(it) || !keep || !t) return;
            it->text = copy;
            // From here on the typed text is the label, even if the parent supplied it before.
            it->textCallback = false;
            it->emitDataChanged();
        });
    }

    // ---- custom drawing ----
    LRESULT cdAnswer = CDRF_DODEFAULT;  // the parent's answer to this paint round
    bool PrePaint();
    void FillDraw(NMTVCUSTOMDRAW* cd, DWORD stage, Item* it, const QRect& rc, const QPalette& pal) {
        cd->nmcd.dwDrawStage = stage;
        // RECT edges on the right and bottom lie one past the last pixel, while QRect::right() is
        // the last pixel itself, hence left plus width: left 10 and width 50 give right 60.
        cd->nmcd.rc = RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
        cd->clrText = RefOf(fg.isValid() ? fg : pal.color(QPalette::Text));
        cd->clrTextBk = RefOf(bk.isValid() ? bk : pal.color(QPalette::Base));
        if (!it) return;
        cd->nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(H(it));
        cd->nmcd.lItemlParam = it->param;
        if (it->isSelected() || w->currentItem() == it) cd->nmcd.uItemState |= CDIS_SELECTED;
        if (w->hasFocus() && w->currentItem() == it) cd->nmcd.uItemState |= CDIS_FOCUS;
        // Counts the ancestors, so a top-level item is level 0 and its child level 1.
        int level = 0;
        for (QTreeWidgetItem* q = it->parent(); q; q = q->parent()) ++level;
        cd->iLevel = level;
    }
    // Paints one row. The parent is asked about it only if its answer in PrePaint requested item
    // drawing; otherwise the delegate paints plainly. When asked, it may draw the row itself or
    // merely change the two colours.
    void PaintItem(const DrawDelegate* d, QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i) {
        Item* it = Live(w->itemFromIndex(i));
        if (!(cdAnswer & CDRF_NOTIFYITEMDRAW) || !it || dead) {
            d->Plain(p, opt, i);
            return;
        }
        // The item's row across the window, in client coordinates.
        QRect row(FromViewport(QPoint(0, opt.rect.top())), QSize(w->viewport()->width(), opt.rect.height()));
        // The parent draws onto a separate surface that covers the full row; it reaches the screen
        // only if the answer is CDRF_SKIPDEFAULT.
        DrawSurface surface(row, opt.palette.color(QPalette::Base));
        NMTVCUSTOMDRAW cd{};
        FillDraw(&cd, CDDS_ITEMPREPAINT, it, row, opt.palette);
        cd.nmcd.hdc = surface.hdc();
        HWND h = m_h;
        LRESULT a = Notify(h, NM_CUSTOMDRAW, &cd.nmcd.hdr);
        if (TreeOfHandle(h) != this || dead) return;
        if (a & CDRF_SKIPDEFAULT) {
            QImage img = surface.Take();
            // The surface spans the whole row but the painter's cell begins after the indentation,
            // so only the matching piece is copied. For a cell starting at viewport x = 20, that
            // is the image from x = 20 on.
            QRect cell = opt.rect.translated(FromViewport(QPoint(0, 0)));
            p->drawImage(opt.rect.topLeft(), img, cell.translated(-row.topLeft()));
            return;
        }
        QColor text;
        bool selected = opt.state & QStyle::State_Selected;
        // A selected row keeps the selection's colours; the parent's colours apply to the others.
        if (!selected && cd.clrTextBk != CLR_DEFAULT && cd.clrTextBk != CLR_NONE)
            p->fillRect(opt.rect, ColorOf(cd.clrTextBk));
        if (!selected && cd.clrText != CLR_DEFAULT) text = ColorOf(cd.clrText);
        d->Plain(p, opt, i, text);
    }
    static TreeView* TreeOfHandle(HWND h);
};

// Answers the toolkit's questions from the item's fields at the moment they are asked, so a
// callback label may send a notification from within a paint or a measurement.
QVariant Item::data(int column, int role) const {
    if (column != 0) return {};
    switch (role) {
    case Qt::DisplayRole: return QString::fromUtf8(tree->Text(this).c_str());
    case Qt::DecorationRole: {
        HIMAGELIST il = tree->images[TVSIL_NORMAL];
        // The current item shows its selected image, the others their normal one.
        QPixmap p = il ? ImageOf(il, tree->w->currentItem() == this ? selImage : image) : QPixmap();
        const QPixmap st = tree->StatePixmap(this);
        if (st.isNull()) return p.isNull() ? QVariant() : QVariant(p);
        if (p.isNull()) return QVariant(st);
        // The state image, then the normal image, side by side.
        QPixmap both(st.width() + p.width(), std::max(st.height(), p.height()));
        both.fill(Qt::transparent);
        QPainter painter(&both);
        painter.drawPixmap(0, (both.height() - st.height()) / 2, st);
        painter.drawPixmap(st.width(), (both.height() - p.height()) / 2, p);
        painter.end();
        return QVariant(both);
    }
    case Qt::FontRole:
        if (state & TVIS_BOLD) {
            QFont f = tree->w->font();
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::BackgroundRole:
        // The drop target is shown by its colours alone, which is why a change of target must
        // repaint both the old and the new item.
        if (tree->drop == this) return tree->w->palette().brush(QPalette::Highlight);
        return {};
    case Qt::ForegroundRole:
        if (tree->drop == this) return tree->w->palette().brush(QPalette::HighlightedText);
        if (tree->fg.isValid()) return tree->fg;
        return {};
    // The remaining roles, the check state among them, are kept by the toolkit's own item.
    default: return QTreeWidgetItem::data(column, role);
    }
}

// Sees events before the widget does; returning true keeps them from it. Keys and mouse input are
// first offered to the window's procedures, and only what those let pass is turned into
// notifications and handed on to the toolkit.
bool TreeView::eventFilter(QObject* o, QEvent* e) {
    if (dead) return false;
    if (o == w && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
        // The order matters: a procedure may destroy the window while handling the key, and then
        // dead is set and the event must go no further.
        if (!OfferKey(m_h, e) || dead) return true;
    }
    if (o == w->viewport() && e->type() == QEvent::Paint) return PrePaint();
    if (o == w->viewport() && e->type() == QEvent::ToolTip) {
        OwnTip(static_cast<QHelpEvent*>(e));
        return true;
    }
    if (o == w->viewport()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            // The window's procedures see the input first; what they keep
            // the tree does not act on.
            bool left = static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
            if (!OfferMouse(m_h, w->viewport(), e) || dead) {
                if (left && e->type() == QEvent::MouseButtonPress) {
                    pressKept = true;
                    // A press the window kept must not become the start of a drag.
                    pressItem = nullptr;
                }
                return true;
            }
            if (left && e->type() == QEvent::MouseButtonPress) pressKept = false;
            if (left && e->type() == QEvent::MouseButtonRelease && pressKept) {
                pressKept = false;
                return true;
            }
            break;
        }
        default: break;
        }
    }
    if (o == w && e->type() == QEvent::KeyPress) {
        // Stored before the widget sees the key, since the selection may move as soon as this
        // returns false.
        lastInput = TVC_BYKEYBOARD;
        auto* ke = static_cast<QKeyEvent*>(e);
        WORD vk = 0;
        switch (ke->key()) {
        case Qt::Key_Up: vk = VK_UP; break;
        case Qt::Key_Down: vk = VK_DOWN; break;
        case Qt::Key_Left: vk = VK_LEFT; break;
        case Qt::Key_Right: vk = VK_RIGHT; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: vk = VK_RETURN; break;
        case Qt::Key_Delete: vk = VK_DELETE; break;
        case Qt::Key_Space: vk = VK_SPACE; break;
        case Qt::Key_Home: vk = VK_HOME; break;
        case Qt::Key_End: vk = VK_END; break;
        default:
            // Letters are reported by their capital's code whatever the shift state. A key that
            // matches no case keeps vk at 0 and sends no TVN_KEYDOWN.
            if (ke->key() >= Qt::Key_A && ke->key() <= Qt::Key_Z) vk = static_cast<WORD>('A' + ke->key() - Qt::Key_A);
            if (ke->key() >= Qt::Key_F1 && ke->key() <= Qt::Key_F12)
                vk = static_cast<WORD>(VK_F1 + ke->key() - Qt::Key_F1);
            break;
        }
        if (vk) {
            NMTVKEYDOWN nm{};
            nm.wVKey = vk;
            Notify(m_h, TVN_KEYDOWN, &nm.hdr);
            if (TreeOfHandle(m_h) != this || dead) return true;
        }
        if (vk == VK_F2 && (StyleOf(m_h) & TVS_EDITLABELS)) {
            if (Item* cur = Live(w->currentItem())) EditLabel(cur);
            // With TVS_EDITLABELS the F2 key is used up here, even if no item is current.
            return true;
        }
        return false;
    }
    if (o != w->viewport()) return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        lastInput = TVC_BYMOUSE;
        if (me->button() == Qt::LeftButton) {
            pressAt = me->position().toPoint();
            // Null when the press hits empty space, and then no drag can start.
            pressItem = static_cast<Item*>(w->itemAt(pressAt));
            dragging = false;
        }
        // A right press does not select: the parent finds the item itself.
        return me->button() == Qt::RightButton;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        // A drag starts once per press, with the left button held and the pressed item still
        // alive.
        if (!(me->buttons() & Qt::LeftButton) || dragging || !pressItem || !live.count(pressItem)) return false;
        // The distance is the sum of both directions: with a limit of 10, moving 6 across and 3
        // down is 9 and not yet a drag, while 6 and 4 is.
        if ((me->position().toPoint() - pressAt).manhattanLength() < QApplication::startDragDistance()) return false;
        if (StyleOf(m_h) & TVS_DISABLEDRAGDROP) return false;
        // Set before the notification, so that moves arriving while the parent handles it do not
        // start a second drag.
        dragging = true;
        NMTREEVIEW nm{};
        nm.action = 0;
        Fill(&nm.itemNew, pressItem);
        // The parent gets the point where the button went down and not the one where the distance
        // was reached, so the point lies on the dragged item.
        QPoint p = FromViewport(pressAt);
        nm.ptDrag = POINT{p.x(), p.y()};
        Notify(m_h, TVN_BEGINDRAG, &nm.hdr);
        return true;  // the parent drives the drag from here
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        NMHDR nm{};
        if (me->button() == Qt::LeftButton) {
            // Kept aside because the flag is reset before the parent is told. The release that
            // ends a drag sends no NM_CLICK and is kept from the widget.
            bool wasDrag = dragging;
            dragging = false;
            pressItem = nullptr;
            if (!wasDrag) Notify(m_h, NM_CLICK, &nm);
            return wasDrag;
        }
        if (me->button() == Qt::RightButton) {
            Notify(m_h, NM_RCLICK, &nm);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton) {
            NMHDR nm{};
            // A parent that answers non-zero keeps the item from expanding.
            if (Notify(m_h, NM_DBLCLK, &nm)) return true;
        }
        return false;
    }
    default: return false;
    }
}

// Runs ahead of each paint of the viewport and asks the parent how to draw. True stops the toolkit
// from painting, either because the parent drew everything or because the tree is gone.
bool TreeView::PrePaint() {
    QWidget* vp = w->viewport();
    QRect rc(FromViewport(QPoint(0, 0)), vp->size());
    DrawSurface surface(rc, bk.isValid() ? bk : w->palette().color(QPalette::Base));
    NMTVCUSTOMDRAW cd{};
    FillDraw(&cd, CDDS_PREPAINT, nullptr, rc, w->palette());
    cd.nmcd.hdc = surface.hdc();
    HWND h = m_h;
    LRESULT a = Notify(h, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    if (TreeOfHandle(h) != this || dead) return true;
    // PaintItem reads this for the rows of the same paint, so it has to be stored before the
    // toolkit goes on.
    cdAnswer = a;
    if (!(a & CDRF_SKIPDEFAULT)) return false;
    QPainter p(vp);
    p.drawImage(0, 0, surface.Take());
    return true;
}

TreeView* TreeView::TreeOfHandle(HWND h) {
    auto it = g_trees.find(HwndToValue(h));
    return it == g_trees.end() ? nullptr : it->second;
}

TreeView* TreeOf(HWND h) {
    auto it = g_trees.find(HwndToValue(h));
    return it == g_trees.end() ? nullptr : it->second;
}

// Answers the tree view messages. For one it does not know it sets done to false, and TreeViewProc
// passes the message on to the class procedure.
LRESULT TreeView::Proc(UINT msg, WPARAM wp, LPARAM lp, bool* done) {
    *done = true;
    switch (msg) {
    case TVM_INSERTITEM: return reinterpret_cast<LRESULT>(Insert(reinterpret_cast<const TVINSERTSTRUCT*>(lp)));
    case TVM_DELETEITEM: {
        auto hi = reinterpret_cast<HTREEITEM>(lp);
        if (hi == TVI_ROOT || !hi) {
            HWND h = m_h;
            // Deletes from the last item backwards until none is left. Both checks inside the loop
            // are needed: Delete fails if the window goes during the item announcements, and the
            // lookup catches a window destroyed by the selection notice at its end.
            while (w->topLevelItemCount() > 0) {
                if (!Delete(static_cast<Item*>(w->topLevelItem(w->topLevelItemCount() - 1)))) return FALSE;
                if (!TreeOf(h)) return FALSE;
            }
            return TRUE;
        }
        Item* i = Of(hi);
        return i && Delete(i) ? TRUE : FALSE;
    }
    case TVM_GETCOUNT: return static_cast<LRESULT>(live.size());
    case TVM_EXPAND: {
        Item* i = Of(reinterpret_cast<HTREEITEM>(lp));
        return i && Expand(i, static_cast<UINT>(wp)) ? TRUE : FALSE;
    }
    case TVM_GETNEXTITEM: {
        Item* i = Of(reinterpret_cast<HTREEITEM>(lp));
        QTreeWidgetItem* r = nullptr;
        switch (static_cast<UINT>(wp)) {
        case TVGN_ROOT: r = w->topLevelItemCount() ? w->topLevelItem(0) : nullptr; break;
        case TVGN_CARET: r = w->currentItem(); break;
        case TVGN_DROPHILITE: r = drop; break;
        case TVGN_FIRSTVISIBLE: r = w->itemAt(QPoint(1, 1)); break;
        case TVGN_CHILD:
            // A null handle or TVI_ROOT means the top level here, so the first root item is
            // returned.
            if (!lp || reinterpret_cast<HTREEITEM>(lp) == TVI_ROOT)
                r = w->topLevelItemCount() ? w->topLevelItem(0) : nullptr;
            else if (i) r = i->childCount() ? i->child(0) : nullptr;
            break;
        case TVGN_NEXT:
        case TVGN_PREVIOUS:
            if (i) {
                QTreeWidgetItem* p = i->parent();
                int k = p ? p->indexOfChild(i) : w->indexOfTopLevelItem(i);
                // The neighbour's position is checked against the sibling count: before the first
                // or after the last, the answer stays null.
                k += wp == TVGN_NEXT ? 1 : -1;
                int n = p ? p->childCount() : w->topLevelItemCount();
                if (k >= 0 && k < n) r = p ? p->child(k) : w->topLevelItem(k);
            }
            break;
        case TVGN_PARENT: r = i ? i->parent() : nullptr; break;
        case TVGN_NEXTVISIBLE: r = i ? w->itemBelow(i) : nullptr; break;
        case TVGN_PREVIOUSVISIBLE: r = i ? w->itemAbove(i) : nullptr; break;
        // Follows the expanded rows from the first item down to the end. The result is the last
        // row that can be scrolled to, whether or not it is in the window now, and the time taken
        // grows with the number of rows.
        case TVGN_LASTVISIBLE: {
            QTreeWidgetItem* x = w->topLevelItemCount() ? w->topLevelItem(0) : nullptr;
            while (x && w->itemBelow(x)) x = w->itemBelow(x);
            r = x;
            break;
        }
        default: break;
        }
        return reinterpret_cast<LRESULT>(H(r));
    }
    case TVM_SELECTITEM: {
        auto hi = reinterpret_cast<HTREEITEM>(lp);
        Item* i = Of(hi);
        // Tells a stale handle, which is refused, from a null one, which clears the selection or
        // the drop target.
        if (hi && !i) return FALSE;
        switch (static_cast<UINT>(wp)) {
        case TVGN_CARET: return Select(i) ? TRUE : FALSE;
        case TVGN_DROPHILITE: {
            Item* old = drop;
            drop = i;
            if (old && live.count(old)) old->emitDataChanged();
            if (i) i->emitDataChanged();
            return TRUE;
        }
        case TVGN_FIRSTVISIBLE:
            if (i) w->scrollToItem(i, QAbstractItemView::PositionAtTop);
            return i != nullptr;
        default: return FALSE;
        }
    }
    case TVM_GETITEM: {
        auto* it = reinterpret_cast<TVITEM*>(lp);
        Item* i = it ? Of(it->hItem) : nullptr;
        if (!i) return FALSE;
        if (it->mask & TVIF_TEXT) CopyOut(Text(i), it->pszText, it->cchTextMax);
        if (it->mask & TVIF_IMAGE) it->iImage = i->image;
        if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = i->selImage;
        if (it->mask & TVIF_PARAM) it->lParam = i->param;
        // A state mask of 0 is taken as a wish for the full state.
        if (it->mask & TVIF_STATE) it->state = State(i) & (it->stateMask ? it->stateMask : 0xFFFFFFFFu);
        if (it->mask & TVIF_CHILDREN) it->cChildren = i->childCount() ? 1 : (i->children == 1 ? 1 : 0);
        return TRUE;
    }
    case TVM_SETITEM: {
        auto* it = reinterpret_cast<const TVITEM*>(lp);
        Item* i = it ? Of(it->hItem) : nullptr;
        if (!i) return FALSE;
        if (it->mask & TVIF_TEXT) {
            // Decided first, because the callback marker is not a real string and the next line
            // must not copy from it.
            i->textCallback = it->pszText == LPSTR_TEXTCALLBACK;
            i->text = it->pszText && !i->textCallback ? it->pszText : "";
        }
        if (it->mask & TVIF_IMAGE) i->image = it->iImage;
        if (it->mask & TVIF_SELECTEDIMAGE) i->selImage = it->iSelectedImage;
        if (it->mask & TVIF_PARAM) i->param = it->lParam;
        if (it->mask & TVIF_CHILDREN) {
            i->children = it->cChildren;
            i->setChildIndicatorPolicy(it->cChildren ? QTreeWidgetItem::ShowIndicator
                                                     : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        }
        if (it->mask & TVIF_STATE) {
            UINT m = it->stateMask;
            // Replaces just the bits that are both in the mask and among the stored ones. With
            // bold and cut set, a mask of cut and a value of 0, bold remains.
            i->state = (i->state & ~(m & kKeptBits)) | (it->state & m & kKeptBits);
            if ((m & TVIS_STATEIMAGEMASK) && Checkboxes()) {
                ++programmatic;
                i->setCheckState(0, ((it->state & TVIS_STATEIMAGEMASK) >> 12) == 2 ? Qt::Checked : Qt::Unchecked);
                --programmatic;
            }
            if (m & TVIS_EXPANDED) {
                ++programmatic;
                i->setExpanded(it->state & TVIS_EXPANDED);
                --programmatic;
            }
            if ((m & TVIS_SELECTED) && (it->state & TVIS_SELECTED)) Select(i);
            // Clearing the bit ends the drop highlight only if this item has it; another item's
            // highlight stays.
            if (m & TVIS_DROPHILITED) drop = (it->state & TVIS_DROPHILITED) ? i : (drop == i ? nullptr : drop);
        }
        // Select() above notifies the parent, which may have deleted the item by now.
        if (live.count(i)) i->emitDataChanged();
        return TRUE;
    }
    case TVM_GETITEMSTATE: {
        Item* i = Of(reinterpret_cast<HTREEITEM>(wp));
        return i ? (State(i) & static_cast<UINT>(lp)) : 0;
    }
    case TVM_SETIMAGELIST: {
        if (wp > TVSIL_STATE) return 0;
        HIMAGELIST old = images[wp];
        images[wp] = reinterpret_cast<HIMAGELIST>(lp);
        int cx = 0, cy = 0;
        // Only the normal list decides the icon size, and only if its size can be read.
        if (wp == TVSIL_NORMAL && ImageList_GetIconSize(images[wp], &cx, &cy)) w->setIconSize(QSize(cx, cy));
        w->viewport()->update();
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST: return wp <= TVSIL_STATE ? reinterpret_cast<LRESULT>(images[wp]) : 0;
    case TVM_EDITLABEL: return static_cast<LRESULT>(HwndToValue(EditLabel(Of(reinterpret_cast<HTREEITEM>(lp)))));
    case TVM_GETEDITCONTROL: return static_cast<LRESULT>(HwndToValue(LabelEditOf(m_h)));
    case TVM_ENDEDITLABELNOW: EndLabelEdit(m_h, wp != 0); return TRUE;
    case TVM_GETITEMRECT: {
        auto* rc = reinterpret_cast<RECT*>(lp);
        if (!rc) return FALSE;
        // The caller puts the item's handle into the first bytes of the rectangle that will
        // receive the answer, so it is read before anything is written there.
        Item* i = Of(*reinterpret_cast<HTREEITEM*>(rc));
        if (!i) return FALSE;
        QRect r = w->visualItemRect(i);
        if (r.isNull()) return FALSE;
        // Without the text-only flag the rectangle spans the viewport. QRect counts its right edge
        // as inside, so a viewport of 200 has edges 0 and 199 and a width of 200.
        if (!wp) r.setLeft(0), r.setRight(w->viewport()->width() - 1);
        QPoint tl = FromViewport(r.topLeft());
        *rc = RECT{tl.x(), tl.y(), tl.x() + r.width(), tl.y() + r.height()};
        return TRUE;
    }
    case TVM_HITTEST: {
        auto* ht = reinterpret_cast<TVHITTESTINFO*>(lp);
        if (!ht) return 0;
        Hit(ht);
        return reinterpret_cast<LRESULT>(ht->hItem);
    }
    case TVM_ENSUREVISIBLE: {
        Item* i = Of(reinterpret_cast<HTREEITEM>(lp));
        if (!i) return FALSE;
        // Opens the ancestors from the nearest one up. Each one may be refused by the parent,
        // which fails the request; those opened before stay open.
        for (QTreeWidgetItem* p = i->parent(); p; p = p->parent())
            if (!p->isExpanded() && !Expand(static_cast<Item*>(p), TVE_EXPAND)) return FALSE;
        w->scrollToItem(i);
        return TRUE;
    }
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
        HTREEITEM hp;
        PFNTVCOMPARE cmp = nullptr;
        LPARAM data = 0;
        if (msg == TVM_SORTCHILDRENCB) {
            auto* s = reinterpret_cast<const TVSORTCB*>(lp);
            if (!s || !s->lpfnCompare) return FALSE;
            hp = s->hParent;
            cmp = s->lpfnCompare;
            data = s->lParam;
        } else {
            hp = reinterpret_cast<HTREEITEM>(lp);
        }
        QTreeWidgetItem* parent = nullptr;
        if (hp && hp != TVI_ROOT) {
            parent = Of(hp);
            if (!parent) return FALSE;
        }
        SortChildren(parent, cmp, data, msg == TVM_SORTCHILDREN && wp);
        return TRUE;
    }
    case TVM_GETVISIBLECOUNT: {
        QTreeWidgetItem* first = w->topLevelItemCount() ? w->topLevelItem(0) : nullptr;
        // At least 1, because a row that is not laid out has height 0 and the height is divided by
        // this. The answer counts whole rows: 205 pixels at 20 each give 10.
        int rowH = first ? std::max(1, w->visualItemRect(first).height()) : w->fontMetrics().height() + 2;
        return w->viewport()->height() / rowH;
    }
    case TVM_CREATEDRAGIMAGE: {
        Item* i = Of(reinterpret_cast<HTREEITEM>(lp));
        if (!i) return 0;
        QRect r = w->visualItemRect(i);
        if (r.isEmpty()) r = QRect(0, 0, 100, w->fontMetrics().height() + 2);
        QPixmap p = w->viewport()->grab(r);
        HIMAGELIST il = ImageList_Create(p.width(), p.height(), ILC_COLOR32 | ILC_MASK, 1, 1);
        if (!il) return 0;
        // On failure the new list is destroyed here; on success it belongs to the caller.
        if (!AddPixmap(il, p)) {
            ImageList_Destroy(il);
            return 0;
        }
        return reinterpret_cast<LRESULT>(il);
    }
    case TVM_SETBKCOLOR:
    case TVM_SETTEXTCOLOR: {
        COLORREF c = static_cast<COLORREF>(lp);
        QColor& keep = msg == TVM_SETBKCOLOR ? bk : fg;
        COLORREF old = keep.isValid() ? RGB(keep.red(), keep.green(), keep.blue()) : CLR_NONE;
        // A COLORREF holds red in its lowest byte, so 0x0000FF is pure red. CLR_NONE and
        // CLR_DEFAULT store an invalid colour, which brings the palette's own back.
        keep = (c == CLR_NONE || c == CLR_DEFAULT) ? QColor() : QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        if (msg == TVM_SETBKCOLOR) {
            QPalette pal = w->palette();
            // The background goes into the widget's palette, whereas the text colour is fetched by
            // Item::data for each row.
            pal.setColor(QPalette::Base, bk.isValid() ? bk : QApplication::palette(w).color(QPalette::Base));
            w->setPalette(pal);
        }
        w->viewport()->update();
        return static_cast<LRESULT>(old);
    }
    // The cast to SHORT turns a height of 0xFFFF into -1, the value that restores the toolkit's
    // own height.
    case TVM_SETITEMHEIGHT: return SetItemHeight(static_cast<SHORT>(wp));
    case TVM_GETITEMHEIGHT: return ItemHeight();
    case TVM_GETINDENT: return w->indentation();
    case TVM_SETINDENT: w->setIndentation(std::max(static_cast<int>(wp), 4)); return 0;
    default: *done = false; return 0;
    }
}

}  // namespace

// The window procedure of the tree class. It creates the view, passes the tree's own messages to
// it, takes it out of use on destruction and leaves the rest to the class procedure.
LRESULT CALLBACK TreeViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Reached(h, msg);
    TreeView* t = TreeOf(h);
    if (t && msg >= TV_FIRST && msg < TV_FIRST + 0x100) {
        bool done = false;
        LRESULT r = t->Proc(msg, wp, lp, &done);
        if (done) return r;
    }
    if (msg == WM_SETFONT && t) {
        // The items take the font given (none: the window's own again).
        QFont font;
        if (wp && zyv::gdi::FontOfHandle(reinterpret_cast<HFONT>(wp), &font)) t->w->setFont(font);
        else if (!wp) t->w->setFont(QFont());
        // A new font changes the width and height of the rows, so they are laid out again.
        t->w->doItemsLayout();
    }
    if (msg == WM_NCDESTROY && t) {
        // Windows tells the parent of every item going with the tree.
        for (int k = 0; k < t->w->topLevelItemCount(); ++k) t->Forget(static_cast<Item*>(t->w->topLevelItem(k)), true);
        // Set after the items have been announced, since Forget is silent on a dead tree, and
        // before the class procedure runs, so that nothing is notified while the window is taken
        // down.
        t->dead = true;
        g_trees.erase(HwndToValue(h));
    }
    LRESULT r = ClassProc(h, msg, wp, lp);
    if (msg == WM_NCCREATE && r && !TreeOf(h)) {
        // Comes after the class procedure has accepted WM_NCCREATE, as the window's widget is
        // needed to hold the tree. No pointer is kept for freeing; the widget owns the view.
        if (QWidget* box = WidgetOf(h)) g_trees[HwndToValue(h)] = new TreeView(h, box);
    }
    return r;
}

}  // namespace zyv::ui::cc

// ---- input as the operator gives it ---------------------------------------------------
bool zyv::DragWindow(HWND hwnd, int x0, int y0, int x1, int y1) {
    // Plays a left drag through real mouse events, so it takes the same path as the operator's.
    // False means that the press was not delivered; if the window goes during the moves, the
    // answer is still true.
    if (!zyv::ui::OnUiThread()) return false;
    QWidget* w = zyv::ui::WidgetOf(hwnd);
    if (!w) return false;
    // The innermost child at the starting point receives all the events, even where the path
    // leaves it, as with a mouse held down.
    QWidget* t = w->childAt(QPoint(x0, y0));
    if (!t) t = w;
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons held) {
        // Checked before each event, because handling the one before may have destroyed the
        // window.
        if (!zyv::ui::WidgetOf(hwnd)) return false;
        QMouseEvent e(type, t->mapFrom(w, at), w->mapToGlobal(at), b, held, Qt::NoModifier);
        QApplication::sendEvent(t, &e);
        return true;
    };
    QPoint from(x0, y0), to(x1, y1);
    if (!send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton)) return false;
    // Four even steps: from (0, 0) to (40, 20) they are (10, 5), (20, 10), (30, 15) and (40, 20).
    // Several moves are sent because the one that starts a drag is not the one that reaches the
    // target.
    for (int k = 1; k <= 4; ++k)
        if (!send(QEvent::MouseMove, from + (to - from) * k / 4, Qt::NoButton, Qt::LeftButton)) return true;
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    return true;
}

// ---- CTreeCtrl -----------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(WC_TREEVIEW, "", dwStyle, rect, pParentWnd, nID);
}
HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter) {
    // All values are passed on, but only those named in nMask are taken over by the tree.
    TVINSERTSTRUCT is{};
    is.hParent = hParent;
    is.hInsertAfter = hInsertAfter;
    is.item.mask = nMask;
    is.item.pszText = const_cast<LPSTR>(lpszItem);
    is.item.iImage = nImage;
    is.item.iSelectedImage = nSelectedImage;
    is.item.state = nState;
    is.item.stateMask = nStateMask;
    is.item.lParam = lParam;
    return InsertItem(&is);
}
CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
    // The length is not known beforehand, so the buffer grows fourfold from 256 until the text
    // fits with room to spare. A text of 253 characters is not below 256 - 4 = 252, so it may have
    // been cut and is read again with 1024. Growth ends at 1 << 22.
    for (int n = 256;; n *= 4) {
        CString s;
        TVITEM it{};
        it.mask = TVIF_TEXT;
        it.hItem = hItem;
        it.pszText = s.GetBuffer(n);
        it.cchTextMax = n;
        // Leaves a valid empty string for ReleaseBuffer to measure if the request fails without
        // writing anything.
        it.pszText[0] = 0;
        BOOL ok = GetItem(&it);
        s.ReleaseBuffer();
        if (!ok) return CString();
        if (s.GetLength() < n - 4 || n >= (1 << 22)) return s;
    }
}
BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem) {
    TVITEM it{};
    it.mask = TVIF_TEXT;
    it.hItem = hItem;
    it.pszText = const_cast<LPSTR>(lpszItem);
    return SetItem(&it);
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
    TVITEM it{};
    it.mask = TVIF_PARAM;
    it.hItem = hItem;
    // A refused handle and an item whose data is 0 both give 0, so the caller cannot tell them
    // apart by the result.
    return GetItem(&it) ? (DWORD_PTR)it.lParam : 0;
}
BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
    TVITEM it{};
    it.mask = TVIF_PARAM;
    it.hItem = hItem;
    it.lParam = (LPARAM)dwData;
    return SetItem(&it);
}
BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
    TVITEM it{};
    it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    it.hItem = hItem;
    // On failure the caller's two variables are left as they were.
    if (!GetItem(&it)) return FALSE;
    nImage = it.iImage;
    nSelectedImage = it.iSelectedImage;
    return TRUE;
}
BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
    TVITEM it{};
    it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    it.hItem = hItem;
    it.iImage = nImage;
    it.iSelectedImage = nSelectedImage;
    return SetItem(&it);
}
BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
    TVITEM it{};
    it.mask = TVIF_STATE;
    it.hItem = hItem;
    it.state = nState;
    it.stateMask = nStateMask;
    return SetItem(&it);
}
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
    TVITEM it{};
    it.mask = TVIF_CHILDREN;
    it.hItem = hItem;
    return GetItem(&it) && it.cChildren != 0;
}
BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
    if (!lpRect) return FALSE;
    *reinterpret_cast<HTREEITEM*>(lpRect) = hItem;
    // The handle has been put into the rectangle above, where the message expects it. If the call
    // fails, the rectangle therefore holds no usable coordinates.
    return (BOOL)SendMessage(TVM_GETITEMRECT, (WPARAM)bTextOnly, (LPARAM)lpRect);
}
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    TVHITTESTINFO ht{};
    ht.pt = pt;
    HTREEITEM h = HitTest(&ht);
    if (pFlags) *pFlags = ht.flags;
    return h;
}
CImageList* CTreeCtrl::CreateDragImage(HTREEITEM hItem) {
    auto il = (HIMAGELIST)SendMessage(TVM_CREATEDRAGIMAGE, 0, (LPARAM)hItem);
    if (!il) return nullptr;
    auto* out = new CImageList;
    // The new object takes over the list's handle, and the caller has to delete the object. Null
    // comes back if the tree could not make the image.
    out->Attach(il);
    return out;
}
CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    // Checked before use as an index, since m_lists is read and written at three places, 0 to 2.
    if (nImageListType < 0 || nImageListType > 2) return nullptr;
    SendMessage(TVM_SETIMAGELIST, (WPARAM)nImageListType, (LPARAM)(pImageList ? pImageList->m_hImageList : nullptr));
    CImageList* old = m_lists[nImageListType];
    // The tree window stores only the list's handle, so the object is remembered here to be given
    // back by GetImageList and by the next SetImageList. It stays the caller's and must outlive
    // its use by the tree.
    m_lists[nImageListType] = pImageList;
    return old;
}
CImageList* CTreeCtrl::GetImageList(int nImageList) const {
    return nImageList >= 0 && nImageList <= 2 ? m_lists[nImageList] : nullptr;
}

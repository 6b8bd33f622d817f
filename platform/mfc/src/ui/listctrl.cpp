// The list view window: a table of rows drawn by the toolkit's item view over
// a model of our own. Owner-data lists keep no rows: the text of a row is
// asked of the parent (LVN_GETDISPINFO) when the view draws it, so only the
// rows on screen are ever asked for. Selection and focus are the view's own;
// check boxes, images, texts and item data are the rows'.
#include <QtCore/QAbstractTableModel>
#include <QtCore/QItemSelectionModel>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionHeader>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "mfc/controls.h"
#include "mfc/listctrl.h"
#include "mfc/tooltipctrl.h"
#include "mfc/treectrl.h"
#include "ui/commctl_p.h"
#include "ui/gdi_p.h"

namespace zyv::ui::cc {
namespace {

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }

// The keys a list reports as LVN_KEYDOWN: not the modifiers, not Backtab.
UINT KeyOf(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Backtab: return 0;
    default: return VirtualKey(key);
    }
}

// With callback set, the stored text is not used: ListView::Text asks the parent through
// LVN_GETDISPINFO whenever the cell is needed, and the answer is not kept here.
struct Cell {
    std::string text;
    bool callback = false;  // LPSTR_TEXTCALLBACK: asked of the parent
};
// A row of a list that keeps its own rows; an owner-data list has none of these. Selection and
// focus live in the view's selection model, and ListView::State merges both sources.
struct Row {
    std::vector<Cell> cells;  // one per column (sub-item)
    int image = 0;
    UINT state = 0;  // the bits the row keeps: state image, overlay, cut, drop highlight
    LPARAM param = 0;
};
struct Col {
    std::string text;
    int fmt = LVCFMT_LEFT;
};

// Divides the state bits between two keepers. Those in this mask are stored in Row::state, or
// asked of the parent by an owner-data list, while LVIS_SELECTED and LVIS_FOCUSED are read from
// and written to the selection model. A bit in neither group is dropped.
const UINT kRowBits = LVIS_STATEIMAGEMASK | LVIS_OVERLAYMASK | LVIS_CUT | LVIS_DROPHILITED;

class ListView;

// The view, with the sizing the list needs in reach; its paints begin with
// the list's custom-drawing round.
class ZTable : public QTableView {
public:
    using QTableView::QTableView;
    using QTableView::sizeHintForColumn;
    ListView* owner = nullptr;

    // While a hidden list takes its columns one message at a time, the
    // view's geometry (the header's height, the viewport's margins, the
    // scroll bars' ranges) is laid out once after the last of them, not
    // again at every column: any other of the list's own messages, and
    // any event of the view's, lays it out first.
    void HoldGeometry() { m_hold = true; }
    // m_hold is cleared before updateGeometries is called, because the override would otherwise
    // see the hold and merely note the request again. If nothing asked for a layout during the
    // hold, none is made.
    void ReleaseGeometry() {
        if (!m_hold) return;
        m_hold = false;
        if (m_due) {
            m_due = false;
            updateGeometries();
        }
    }

protected:
    // Under a hold the toolkit's calls collapse into one flag, so ten columns inserted into a
    // hidden list cost one layout at the release.
    void updateGeometries() override {
        if (m_hold) {
            m_due = true;
            return;
        }
        QTableView::updateGeometries();
    }
    bool event(QEvent* e) override {
        ReleaseGeometry();
        return QTableView::event(e);
    }
    bool viewportEvent(QEvent* e) override;
    // The toolkit leaves the grid's gaps between the cells (its pen is none);
    // the lines are filled here as one-pixel rectangles, the pixels its pen
    // would draw. A pen's tall line is blended span by span, which the
    // toolkit hands to its drawing threads; a filled rectangle is written
    // at once.
    void paintEvent(QPaintEvent* e) override;
    void PaintGrid(const QRegion& region);

private:
    bool m_hold = false;  // the geometry waits for ReleaseGeometry
    bool m_due = false;   // and was asked for meanwhile
};
// The column header. Its size hint is the largest of its sections' sizes,
// which the toolkit measures all again whenever it is asked after a change
// (at every inserted column, at every title or sort arrow set). A section's
// size follows its title, the font, the style and the sort arrow only (not
// its width), so each is kept here until one of those changes, and only the
// changed ones are measured again.
class ZHeader : public QHeaderView {
public:
    explicit ZHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        // The arrow takes room in a section, so the section that loses it and the one that gets it
        // are both measured again. While no section has had it, m_sorted is -1 and Forget(-1, -1)
        // runs over nothing.
        QObject::connect(this, &QHeaderView::sortIndicatorChanged, this, [this](int logical, Qt::SortOrder) {
            Forget(m_sorted, m_sorted);
            Forget(logical, logical);
            m_sorted = logical;
        });
        QObject::connect(this, &QHeaderView::sectionCountChanged, this, [this](int, int now) {
            // Inserting has already made room for the new section and set m_expected to the count
            // it leads to. A different count means that the sections changed in a way the kept
            // sizes do not follow, so all are dropped. The expectation is used up after one
            // change.
            if (now != m_expected) Forget();
            m_expected = -1;
        });
    }
    // Returns the largest width and height over the sections, from sizes kept by earlier calls.
    // The slots are filled as needed: an invalid QSize, as assign, Inserting and Forget leave it,
    // marks a section that has to be measured.
    QSize sizeHint() const override {
        const int n = count();
        // The toolkit looks at the first and the last hundred sections shown.
        if (n > 100 || hiddenSectionCount() != 0) {
            m_sizes.clear();
            return QHeaderView::sizeHint();
        }
        if (static_cast<int>(m_sizes.size()) != n || m_arrows != isSortIndicatorShown()) {
            m_sizes.assign(static_cast<size_t>(n), QSize());
            m_arrows = isSortIndicatorShown();
        }
        QSize hint(0, 0);
        for (int i = 0; i < n; ++i) {
            QSize& size = m_sizes[static_cast<size_t>(i)];
            if (!size.isValid()) size = sectionSizeFromContents(i);
            hint = hint.expandedTo(size);
        }
        return hint;
    }
    // Before the model's insertion of the column at `at` ends.
    void Inserting(int at) {
        // This runs between the model's begin and end of the insertion, so count() is still the
        // old number. With three sections kept and a column inserted at 1, the vector grows to
        // four with an empty slot at 1, and m_expected becomes 4. If the kept sizes do not match
        // the sections, there is nothing to shift and all are dropped.
        if (static_cast<int>(m_sizes.size()) == count() && at >= 0 && at <= count()) {
            m_sizes.insert(m_sizes.begin() + at, QSize());
            m_expected = count() + 1;
        } else {
            Forget();
        }
    }
    // Sections first..last changed their titles or formats (none given: all
    // sections, or the font).
    void Forget(int first = 0, int last = -2) {
        // -2 stands for a call without arguments, because -1 can come in as a section number from
        // m_sorted and must then drop nothing.
        if (last == -2) {
            m_sizes.clear();
            return;
        }
        for (int i = std::max(0, first); i <= last && i < static_cast<int>(m_sizes.size()); ++i)
            m_sizes[static_cast<size_t>(i)] = QSize();
    }

protected:
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) Forget();
        QHeaderView::changeEvent(e);
    }
    // A title wider than its section ends in an ellipsis inside it, as the
    // window's header draws it; the style alone would run it over the
    // section's edges (a centred one over both).
    void initStyleOptionForIndex(QStyleOptionHeader* o, int logical) const override {
        QHeaderView::initStyleOptionForIndex(o, logical);
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, o, this);
        // With a section of 100 pixels, a margin of 4 and a sort mark of 16, 100 - 8 leaves 92,
        // the mark with its margin takes 20 more, and the title is cut to 72 pixels. A section
        // narrower than its margins gives a negative room, which is raised to 0 before the text is
        // elided.
        int room = sectionSize(logical) - 2 * margin;
        if (o->sortIndicator != QStyleOptionHeader::None)
            room -= style()->pixelMetric(QStyle::PM_HeaderMarkSize, o, this) + margin;
        if (!o->icon.isNull()) room -= style()->pixelMetric(QStyle::PM_SmallIconSize, o, this) + margin;
        o->text = o->fontMetrics.elidedText(o->text, Qt::ElideRight, std::max(0, room));
        o->palette = SharedPalette(o->palette);
    }

private:
    mutable std::vector<QSize> m_sizes;  // by logical section; invalid: to be measured
    mutable bool m_arrows = false;       // the sort arrow was shown when they were measured
    int m_sorted = -1;                   // the section with the sort arrow
    int m_expected = -1;                 // the sections after the insertion under way
};

// The live lists by window handle. An entry is made at WM_NCCREATE and removed at WM_NCDESTROY, so
// comparing ListOf(h) with this shows, after a notification, whether the parent has destroyed the
// window meanwhile.
std::unordered_map<uint32_t, ListView*> g_lists;
ListView* ListOf(HWND h);

// One object is both the model the view reads and the behaviour of the window. Messages come in
// through Proc, change the rows, the columns or the selection and tell the view by the model's
// signals; input comes in through OnInput and leaves as notifications. Notify runs the parent's
// code before it returns, and that code may delete rows or the window, so a row number or
// reference taken before such a call cannot be relied on after it.
class ListView : public QAbstractTableModel {
public:
    ListView(HWND h, QWidget* box) : QAbstractTableModel(nullptr), m_h(h) {
        // The owner-data style is read once, here; a later change of the window's style does not
        // turn one kind of list into the other.
        DWORD st = StyleOf(h);
        m_ownerData = st & LVS_OWNERDATA;
        view = new ZTable(box);
        view->owner = this;
        header_ = new ZHeader(view);
        view->setHorizontalHeader(header_);
        view->setItemDelegate(new DrawDelegate([this](const DrawDelegate* d, QPainter* p, const QStyleOptionViewItem& o,
                                                      const QModelIndex& i) { PaintCell(d, p, o, i); },
                                               view));
        // The model is a child of the view, which is a child of the window's widget, so the
        // toolkit deletes it with the window.
        setParent(view);
        auto* lay = new QVBoxLayout(box);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(view);
        box->setFocusProxy(view);
        // The toolkit creates the selection model in setModel, so this has to come before the
        // connection to selectionModel() further down.
        view->setModel(this);
        QObject::connect(this, &QAbstractItemModel::headerDataChanged, header_,
                         [this](Qt::Orientation o, int first, int last) {
                             if (o == Qt::Horizontal) header_->Forget(first, last);
                         });
        QObject::connect(this, &QAbstractItemModel::modelReset, header_, [this] { header_->Forget(); });
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode((st & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                    : QAbstractItemView::ExtendedSelection);
        // The toolkit's own cell editors stay off; labels are edited by EditLabel, which asks the
        // parent first.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setShowGrid(false);
        view->setGridStyle(Qt::NoPen);  // the grid is the view's own (ZTable::PaintGrid)
        view->setWordWrap(false);
        view->setTabKeyNavigation(false);
        view->setCornerButtonEnabled(false);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setFrameShape((st & WS_BORDER) || (GetWindowLong(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? QFrame::StyledPanel
                                                                                                   : QFrame::NoFrame);
        UseScrollBarStyle(view);
        QHeaderView* vh = view->verticalHeader();
        vh->hide();
        vh->setSectionResizeMode(QHeaderView::Fixed);
        vh->setDefaultSectionSize(view->fontMetrics().height() + 4);
        QHeaderView* hh = view->horizontalHeader();
        hh->setStretchLastSection(false);
        hh->setHighlightSections(false);
        hh->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        hh->setSectionsClickable(!(st & LVS_NOSORTHEADER));
        hh->setVisible((st & LVS_TYPEMASK) == LVS_REPORT && !(st & LVS_NOCOLUMNHEADER));
        // Sizing a column to its contents looks at the rows on screen only.
        hh->setResizeContentsPrecision(0);
        hh->setDefaultSectionSize(60);
        // Without tracking, the viewport gets mouse moves just while a button is down, and OnInput
        // could not follow the row under the mouse for LVN_HOTTRACK.
        view->viewport()->setMouseTracking(true);
        // The toolkit calls the filter installed last first, so OnInput sees the viewport's mouse
        // and paint events before the view does. Keys go to the view itself, which is why the
        // filter sits on both objects.
        view->viewport()->installEventFilter(&m_input);
        view->installEventFilter(&m_input);
        m_input.list = this;
        // Selection changes made by the operator and by SetState both arrive through this signal,
        // so their notifications are sent from SelectionMoved and not by the code that selects.
        QObject::connect(
            view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& sel, const QItemSelection& desel) { SelectionMoved(sel, desel); });
        QObject::connect(hh, &QHeaderView::sectionClicked, this, [this](int section) {
            NMLISTVIEW nm{};
            nm.iItem = -1;
            nm.iSubItem = section;
            Notify(m_h, LVN_COLUMNCLICK, &nm.hdr);
        });
        if (m_ownerData) rowsAll_ = 0;
    }

    HWND m_h;
    ZHeader* header_ = nullptr;
    ZTable* view;
    bool dead = false;

    // ---- the model ----
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Count(); }
    // A list without columns still reports one, so that its rows have a place for their label.
    // ColumnInsert and LVM_DELETECOLUMN depend on this: going between zero and one column does not
    // change the count the view knows.
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : std::max<int>(1, static_cast<int>(m_cols.size()));
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || section < 0 || section >= static_cast<int>(m_cols.size())) return {};
        if (role == Qt::DisplayRole) return QString::fromUtf8(m_cols[static_cast<size_t>(section)].text.c_str());
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Align(section));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if ((m_ex & LVS_EX_CHECKBOXES) && i.column() == 0) f |= Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant data(const QModelIndex& i, int role) const override {
        int r = i.row(), c = i.column();
        if (r < 0 || r >= Count()) return {};
        switch (role) {
        case Qt::DisplayRole: return QString::fromUtf8(Text(r, c).c_str());
        case Qt::TextAlignmentRole: return QVariant::fromValue(Align(c));
        case Qt::DecorationRole: {
            if (c != 0) return {};
            HIMAGELIST il = m_images[(StyleOf(m_h) & LVS_TYPEMASK) == LVS_ICON ? LVSIL_NORMAL : LVSIL_SMALL];
            if (!il) return {};
            QPixmap p = ImageOf(il, Image(r));
            return p.isNull() ? QVariant() : QVariant(p);
        }
        case Qt::CheckStateRole: {
            if (c != 0 || !(m_ex & LVS_EX_CHECKBOXES)) return {};
            // The check box is the state image in bits 12 to 15: 0x1000 is image 1, unchecked, and
            // 0x2000 shifts down to 2, checked. A row with another image, or with none, shows as
            // unchecked.
            return (((State(r, LVIS_STATEIMAGEMASK) >> 12) == 2) ? Qt::Checked : Qt::Unchecked);
        }
        default: return {};
        }
    }
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        // The operator toggled a check box.
        if (role != Qt::CheckStateRole || i.column() != 0 || m_ownerData) return false;
        // The change goes through SetState, so the parent is asked with LVN_ITEMCHANGING first; a
        // refusal comes back as false and the box keeps its state.
        bool on = v.toInt() == Qt::Checked;
        return SetState(i.row(), INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK);
    }

    // ---- rows ----
    int Count() const { return m_ownerData ? m_count : static_cast<int>(m_rows.size()); }

    // A row kept here gives its stored text, unless the cell is a callback; a column the row has
    // no cell for gives an empty one. The other cases are asked of the parent. The caller must
    // pass a row below Count(), as it is used as an index without a test.
    std::string Text(int r, int c) const {
        if (!m_ownerData) {
            const Row& row = m_rows[static_cast<size_t>(r)];
            if (c < 0 || c >= static_cast<int>(row.cells.size())) return {};
            if (!row.cells[static_cast<size_t>(c)].callback) return row.cells[static_cast<size_t>(c)].text;
        }
        NMLVDISPINFO di{};
        char buf[264];
        buf[0] = 0;
        di.item.mask = LVIF_TEXT;
        di.item.iItem = r;
        di.item.iSubItem = c;
        di.item.pszText = buf;
        // The parent may write into buf or point pszText at a string of its own, which is copied
        // before returning. Text in buf is measured with strnlen, so one that fills the 260 bytes
        // without an end is still read within the buffer. buf starts empty, so a parent that does
        // not answer gives an empty text.
        di.item.cchTextMax = 260;
        if (!m_ownerData) di.item.lParam = m_rows[static_cast<size_t>(r)].param;
        Ask(&di);
        const char* t = di.item.pszText;
        if (!t || t == LPSTR_TEXTCALLBACK) return {};
        if (t == buf) return std::string(buf, strnlen(buf, 260));
        return std::string(t);
    }
    // An owner-data list asks the parent for each image, other lists just for rows set to
    // I_IMAGECALLBACK. An unanswered request leaves the zero that di was filled with, which is the
    // first image.
    int Image(int r) const {
        if (!m_ownerData && m_rows[static_cast<size_t>(r)].image != I_IMAGECALLBACK)
            return m_rows[static_cast<size_t>(r)].image;
        NMLVDISPINFO di{};
        di.item.mask = LVIF_IMAGE;
        di.item.iItem = r;
        Ask(&di);
        return di.item.iImage;
    }
    // The state bits of a row; selection and focus are the view's.
    UINT State(int r, UINT mask) const {
        UINT s = 0;
        if (m_ownerData) {
            if (mask & kRowBits) {
                NMLVDISPINFO di{};
                di.item.mask = LVIF_STATE;
                di.item.iItem = r;
                di.item.stateMask = mask & kRowBits;
                Ask(&di);
                s = di.item.state & kRowBits;
            }
        } else {
            s = m_rows[static_cast<size_t>(r)].state & kRowBits;
        }
        if (view->selectionModel()->isRowSelected(r, QModelIndex())) s |= LVIS_SELECTED;
        if (view->selectionModel()->currentIndex().row() == r && r >= 0) s |= LVIS_FOCUSED;
        return s & mask;
    }
    void Ask(NMLVDISPINFO* di) const {
        if (dead) return;
        ++dispRequests;
        Notify(m_h, LVN_GETDISPINFO, &di->hdr);
    }
    mutable long dispRequests = 0;

    // Changes state bits of one row (-1: every row), with the notifications
    // the change sends; FALSE when the parent refused it.
    bool SetState(int r, UINT state, UINT mask) {
        // Row -1 means all rows. Selection and focus are changed at once in the selection model,
        // while the bits kept by the rows go through this method again row by row, as the parent
        // can refuse each on its own. Focus can be taken away this way but not given, since one
        // row at most has it.
        if (r == -1) {
            bool ok = true;
            if (mask & (LVIS_SELECTED | LVIS_FOCUSED)) {
                QItemSelectionModel* sm = view->selectionModel();
                if (mask & LVIS_SELECTED) {
                    if (state & LVIS_SELECTED) {
                        if (Count() > 0)
                            sm->select(QItemSelection(index(0, 0), index(Count() - 1, 0)),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
                    } else {
                        sm->clearSelection();
                    }
                }
                if ((mask & LVIS_FOCUSED) && !(state & LVIS_FOCUSED))
                    sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            }
            // The call stands before && ok, so a refusal for one row does not keep the later rows
            // from being tried; the result is still false.
            if ((mask & kRowBits) && !m_ownerData)
                for (int i = 0; i < Count(); ++i) ok = SetState(i, state, mask & kRowBits) && ok;
            return ok;
        }
        if (r < 0 || r >= Count()) return false;
        if ((mask & kRowBits) && !m_ownerData) {
            Row& row = m_rows[static_cast<size_t>(r)];
            UINT old = row.state & kRowBits;
            // Bits outside mask keep their value. Checking a box with old 0x1000, state 0x2000 and
            // mask 0xF000 clears the 0x1000 and gives 0x2000. When nothing differs, the parent is
            // not notified.
            UINT now = (old & ~(mask & kRowBits)) | (state & mask & kRowBits);
            if (now != old) {
                NMLISTVIEW nm{};
                nm.iItem = r;
                nm.uNewState = now;
                nm.uOldState = old;
                nm.uChanged = LVIF_STATE;
                nm.lParam = row.param;
                if (Notify(m_h, LVN_ITEMCHANGING, &nm.hdr)) return false;
                // The parent may have removed rows while it was asked, so the number is tested
                // again and the row is looked up anew; the reference taken above may point into
                // storage the vector has given up.
                if (r >= Count()) return false;
                m_rows[static_cast<size_t>(r)].state = (m_rows[static_cast<size_t>(r)].state & ~kRowBits) | now;
                emit dataChanged(index(r, 0), index(r, columnCount(QModelIndex()) - 1));
                nm = NMLISTVIEW{};
                nm.iItem = r;
                nm.uNewState = now;
                nm.uOldState = old;
                nm.uChanged = LVIF_STATE;
                nm.lParam = m_rows[static_cast<size_t>(r)].param;
                Notify(m_h, LVN_ITEMCHANGED, &nm.hdr);
            }
        }
        QItemSelectionModel* sm = view->selectionModel();
        if (mask & LVIS_SELECTED) {
            bool want = state & LVIS_SELECTED;
            // A row that already has the wanted selection is left alone. For the others
            // LVN_ITEMCHANGED is sent by SelectionMoved while select() runs.
            if (want != sm->isRowSelected(r, QModelIndex())) {
                auto flags =
                    (want ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
                // In a single-selection list Clear drops the row selected before in the same step.
                if (want && (StyleOf(m_h) & LVS_SINGLESEL)) flags |= QItemSelectionModel::Clear;
                sm->select(index(r, 0), flags);
            }
        }
        if (mask & LVIS_FOCUSED) {
            // NoUpdate moves the focus without touching the selection; the view's own
            // setCurrentIndex would select the row as well.
            if (state & LVIS_FOCUSED) sm->setCurrentIndex(index(r, 0), QItemSelectionModel::NoUpdate);
            else if (sm->currentIndex().row() == r) sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        return true;
    }

    // Rows that lost the selection are reported before those that gained it, so a parent that
    // tracks one current row ends with the new one.
    void SelectionMoved(const QItemSelection& sel, const QItemSelection& desel) {
        if (dead) return;
        auto send = [this](const QItemSelection& s, bool selected) {
            for (const QItemSelectionRange& range : s) {
                // An owner-data list reports a run of rows at once: selecting rows 3 to 7 sends
                // one LVN_ODSTATECHANGED with iFrom 3 and iTo 7. A single row, or a row of a list
                // that keeps its rows, goes out as its own LVN_ITEMCHANGED.
                if (m_ownerData && range.bottom() > range.top()) {
                    NMLVODSTATECHANGE od{};
                    od.iFrom = range.top();
                    od.iTo = range.bottom();
                    od.uNewState = selected ? LVIS_SELECTED : 0;
                    od.uOldState = selected ? 0 : LVIS_SELECTED;
                    Notify(m_h, LVN_ODSTATECHANGED, &od.hdr);
                    continue;
                }
                // Count() is read again at each step, since the parent can delete rows in answer
                // to the notification before.
                for (int r = range.top(); r <= range.bottom() && r < Count(); ++r) {
                    if (dead) return;
                    // A row whose selection did not change (other columns only).
                    if (!selected && view->selectionModel()->isRowSelected(r, QModelIndex())) continue;
                    NMLISTVIEW nm{};
                    nm.iItem = r;
                    nm.uNewState = selected ? LVIS_SELECTED : 0;
                    nm.uOldState = selected ? 0 : LVIS_SELECTED;
                    nm.uChanged = LVIF_STATE;
                    if (!m_ownerData) nm.lParam = m_rows[static_cast<size_t>(r)].param;
                    Notify(m_h, LVN_ITEMCHANGED, &nm.hdr);
                }
            }
        };
        send(desel, false);
        send(sel, true);
    }

    Qt::Alignment Align(int c) const {
        int fmt = c >= 0 && c < static_cast<int>(m_cols.size()) ? m_cols[static_cast<size_t>(c)].fmt : LVCFMT_LEFT;
        switch (fmt & LVCFMT_JUSTIFYMASK) {
        case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
        case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
        }
    }

    // ---- messages ----
    LRESULT Proc(UINT msg, WPARAM wp, LPARAM lp, bool* done);

    // The rows are as high as the text or the small images, whichever is
    // taller: a smaller image list or font makes them lower again.
    void FitRowHeight() {
        int cx = 0, cy = 0;
        // A missing small image list counts as no image. With a font 15 pixels high the text needs
        // 19; images of 16 need 18, so the rows are 19 high, while images of 32 make them 34.
        if (!ImageList_GetIconSize(m_images[LVSIL_SMALL], &cx, &cy)) cx = cy = 0;
        view->setIconSize(QSize(cx, cy));
        view->verticalHeader()->setDefaultSectionSize(std::max(view->fontMetrics().height() + 4, cy > 0 ? cy + 2 : 0));
    }
    // The rows and the header take the font given (none: the window's own again).
    void SetFont(HFONT font) {
        QFont f;
        // A handle that FontOfHandle cannot resolve leaves the font as it was. The height is
        // fitted after the font is set, as it is taken from the view's font metrics.
        if (font && zyv::gdi::FontOfHandle(font, &f)) view->setFont(f);
        else if (!font) view->setFont(QFont());
        FitRowHeight();
        view->viewport()->update();
    }

    // The header shows the arrow of the first column whose format has one.
    void ShowSortArrow() {
        QHeaderView* hh = view->horizontalHeader();
        for (size_t i = 0; i < m_cols.size(); ++i) {
            int f = m_cols[i].fmt;
            if (f & (HDF_SORTUP | HDF_SORTDOWN)) {
                hh->setSortIndicatorShown(true);
                // The view's own sorting is not switched on, so this draws the arrow and leaves
                // the rows in their order. A format with both bits counts as ascending.
                hh->setSortIndicator(static_cast<int>(i), (f & HDF_SORTUP) ? Qt::AscendingOrder : Qt::DescendingOrder);
                return;
            }
        }
        hh->setSortIndicatorShown(false);
    }

    // ---- label editing ----
    // Asks the parent (LVN_BEGINLABELEDIT, refusable), then edits the row's
    // label in place; the parent's TRUE to LVN_ENDLABELEDIT keeps the text.
    HWND EditLabel(int r) {
        // An edit still open is cancelled here; left to BeginLabelEdit it would be finished with
        // its text. Its owner is told during this call, so the row number is checked after it.
        EndLabelEdit(m_h, true);
        if (r < 0 || r >= Count()) return HWND();
        // Scrolls first, as the editor is placed over the rectangle the row has on screen.
        view->scrollTo(index(r, 0));
        std::string text = Text(r, 0);
        NMLVDISPINFO di{};
        // pszText can be written through, so the parent gets a copy with its terminating zero; the
        // editor still starts from text.
        std::vector<char> buf(text.size() + 1);
        std::memcpy(buf.data(), text.c_str(), buf.size());
        di.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
        di.item.iItem = r;
        di.item.pszText = buf.data();
        di.item.cchTextMax = static_cast<int>(buf.size());
        di.item.state = State(r, ~0u);
        if (!m_ownerData) di.item.lParam = m_rows[static_cast<size_t>(r)].param;
        HWND h = m_h;
        // TRUE from the parent refuses the edit. The parent may also have destroyed the list;
        // ListOf(h) with the local copy of the handle shows that without reading a member, and so
        // it stands before dead.
        if (Notify(h, LVN_BEGINLABELEDIT, &di.hdr) || ListOf(h) != this || dead) return HWND();
        QRect rc = view->visualRect(index(r, 0)).translated(ClientOffset());
        LPARAM param = m_ownerData ? 0 : m_rows[static_cast<size_t>(r)].param;
        return BeginLabelEdit(h, rc, text, [this, h, r, param](const char* t) {
            // The list may be gone when the edit ends. Comparing this with the entry for h reads
            // no member, so it has to come first.
            if (ListOf(h) != this || dead) return;
            NMLVDISPINFO end{};
            std::string copy = t ? t : "";
            end.item.mask = LVIF_TEXT | LVIF_PARAM;
            end.item.iItem = r;
            end.item.lParam = param;
            // A null pszText tells the parent that the edit was cancelled. An empty label is a
            // text like others and arrives as a pointer to an empty string.
            end.item.pszText = t ? copy.data() : nullptr;
            end.item.cchTextMax = t ? static_cast<int>(copy.size() + 1) : 0;
            LRESULT keep = Notify(h, LVN_ENDLABELEDIT, &end.hdr);
            if (ListOf(h) != this || dead || !keep || !t || m_ownerData || r >= Count()) return;
            // The row may have moved while it was edited: the one with the item data.
            int at = r;
            // param was noted before the editor opened. If row r still carries it, that row takes
            // the text without a search; if rows were inserted above it, the label goes to where
            // the item data has moved.
            if (m_rows[static_cast<size_t>(r)].param != param)
                for (int i = 0; i < Count(); ++i)
                    if (m_rows[static_cast<size_t>(i)].param == param) at = i;
            m_rows[static_cast<size_t>(at)].cells[0].text = copy;
            m_rows[static_cast<size_t>(at)].cells[0].callback = false;
            emit dataChanged(index(at, 0), index(at, 0));
        });
    }

    // ---- custom drawing ----
    // The paint round's first question; true when the parent drew the whole
    // list itself (the view's own painting is skipped).
    bool PrePaint();
    void PaintCell(const DrawDelegate* d, QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i);

    // ---- operator input ----
    struct Input : QObject {
        ListView* list = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override { return list->OnInput(o, e); }
    } m_input;
    bool OnInput(QObject* o, QEvent* e);
    void Activate(UINT code, QPoint viewportPos, Qt::KeyboardModifiers mods);

    bool m_ownerData = false;
    // The number of rows of an owner-data list, set by LVM_SETITEMCOUNT; other lists count m_rows,
    // and Count() picks between the two.
    int m_count = 0;
    int rowsAll_ = 0;
    DWORD m_ex = 0;
    std::vector<Col> m_cols;
    std::vector<Row> m_rows;
    // Indexed by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE. LVM_SETIMAGELIST hands the replaced
    // handle back to the caller, and none is destroyed here.
    HIMAGELIST m_images[3] = {};
    // The selection mark, a row number or -1 for none. A left click without Shift sets it, and
    // inserting, deleting and sorting rows move it along so that it stays on its row.
    int m_mark = -1;
    int m_hot = -1;
    bool m_afterDouble = false;
    bool m_pressKept = false;
    int m_hintFrom = -1, m_hintTo = -1;
    COLORREF m_bk = CLR_DEFAULT;
    // What the parent answered in this paint round.
    struct RowDraw {
        LRESULT answer = CDRF_DODEFAULT;
        COLORREF text = 0, bk = 0;
        QImage picture;  // the row it drew itself (CDRF_SKIPDEFAULT)
        QRect rect;      // its rectangle in client coordinates
    };
    LRESULT m_cdAnswer = CDRF_DODEFAULT;
    // The parent's answers by row for the present paint round, emptied by PrePaint. The cells of a
    // row are painted one by one, and the entry saves asking about the row again at each.
    std::unordered_map<int, RowDraw> m_cdRows;
    // Where the viewport starts in the window's client area, past the frame and the header. The
    // view works in viewport coordinates, the messages and notifications in client coordinates.
    QPoint ClientOffset() const { return view->viewport()->mapTo(view->parentWidget(), QPoint(0, 0)); }
    void FillDraw(NMLVCUSTOMDRAW* cd, DWORD stage, int r, int c, const QRect& rc, const QStyleOptionViewItem* opt);

    int InsertRow(const LVITEM* it);
    bool DeleteRow(int r);
    int ColumnInsert(int at, const LVCOLUMN* col);
    int Find(int start, const LVFINDINFO* fi);
    int Next(int start, UINT flags) const;
    QRect ItemRect(int r, int code) const;
    void HitTest(LVHITTESTINFO* ht, bool sub) const;
};

ListView* ListOf(HWND h) {
    auto it = g_lists.find(HwndToValue(h));
    return it == g_lists.end() ? nullptr : it->second;
}

bool ZTable::viewportEvent(QEvent* e) {
    ReleaseGeometry();
    // A true from PrePaint ends the paint event here, because the parent has drawn the whole list
    // or the list has gone.
    if (e->type() == QEvent::Paint && owner && !owner->dead && owner->PrePaint()) return true;
    return QTableView::viewportEvent(e);
}

void ZTable::paintEvent(QPaintEvent* e) {
    QTableView::paintEvent(e);
    if (showGrid()) PaintGrid(e->region());
}

// The grid as the toolkit's table draws it: under each row on screen and at
// the right of each column, within the rows' and columns' extent.
void ZTable::PaintGrid(const QRegion& region) {
    const QHeaderView* vh = verticalHeader();
    const QHeaderView* hh = horizontalHeader();
    if (hh->count() == 0 || vh->count() == 0 || !itemDelegate()) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor color =
        QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const bool rtl = isRightToLeft();
    // The last pixel of the columns in viewport coordinates: columns of 300 pixels in all,
    // scrolled by 40, end at 259. From right to left the extent is counted from the right edge, so
    // x is 260 and the left bound becomes the width less 260.
    const int x = hh->length() - hh->offset() - (rtl ? 0 : 1);
    const int y = vh->length() - vh->offset() - 1;
    const bool edges = style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, this);
    QPainter painter(viewport());
    for (QRect dirty : region) {
        dirty.setBottom(std::min(dirty.bottom(), y));
        if (rtl) dirty.setLeft(std::max(dirty.left(), viewport()->width() - x));
        else dirty.setRight(std::min(dirty.right(), x));
        if (!dirty.isValid()) continue;
        int left = hh->visualIndexAt(dirty.left());
        int right = hh->visualIndexAt(dirty.right());
        if (rtl) std::swap(left, right);
        // -1 means that no section lies at that edge, so the range runs to the outermost column on
        // that side.
        if (left == -1) left = 0;
        if (right == -1) right = hh->count() - 1;
        int bottom = vh->visualIndexAt(dirty.bottom());
        if (bottom == -1) bottom = vh->count() - 1;
        const int top = vh->visualIndexAt(dirty.top());
        if (top == -1 || top > bottom) continue;
        while (bottom > top && vh->isSectionHidden(vh->logicalIndex(bottom))) --bottom;
        for (int v = top; v <= bottom; ++v) {
            const int row = vh->logicalIndex(v);
            if (vh->isSectionHidden(row)) continue;
            // The line takes the last pixel of the row: one that starts at 40 and is 20 high has
            // it at 59. Columns do the same with their last pixel, or with their first when the
            // layout runs from right to left.
            const int at = rowViewportPosition(row) + rowHeight(row) - 1;
            painter.fillRect(QRect(dirty.left(), at, dirty.width(), 1), color);
        }
        for (int h = left; h <= right; ++h) {
            const int col = hh->logicalIndex(h);
            if (hh->isSectionHidden(col)) continue;
            int at = columnViewportPosition(col);
            if (!rtl) at += columnWidth(col) - 1;
            painter.fillRect(QRect(at, dirty.top(), 1, dirty.height()), color);
        }
        // With the header hidden nothing borders the first row, so a style that asks for it gets a
        // line along its top, drawn when the dirty rectangle starts right at the top of that row.
        if (edges && hh->isHidden()) {
            const int row = vh->logicalIndex(top);
            if (!vh->isSectionHidden(row) && rowViewportPosition(row) == dirty.top())
                painter.fillRect(QRect(dirty.left(), dirty.top(), dirty.width(), 1), color);
        }
        if (edges && vh->isHidden()) {
            const int col = hh->logicalIndex(left);
            if (!hh->isSectionHidden(col)) {
                int at = columnViewportPosition(col);
                if (rtl) at += columnWidth(left) - 1;
                if ((!rtl && at == dirty.left()) || (rtl && at == dirty.right()))
                    painter.fillRect(QRect(at, dirty.top(), 1, dirty.height()), color);
            }
        }
    }
}

// Fills the part of a custom-drawing notification that the stages share. r below 0 stands for the
// whole list, with item number 0 and no item state. cd must come in zeroed, since the state bits
// are added with |=.
void ListView::FillDraw(NMLVCUSTOMDRAW* cd, DWORD stage, int r, int c, const QRect& rc,
                        const QStyleOptionViewItem* opt) {
    cd->nmcd.dwDrawStage = stage;
    // RECT ends one past the last pixel, while QRect::right() is the last pixel itself, so the
    // width is added instead: a rectangle at 10 with a width of 50 ends at 60, not 59.
    cd->nmcd.rc = RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
    cd->nmcd.dwItemSpec = static_cast<DWORD_PTR>(r < 0 ? 0 : r);
    cd->iSubItem = c < 0 ? 0 : c;
    if (r >= 0) {
        if (view->selectionModel()->isRowSelected(r, QModelIndex())) cd->nmcd.uItemState |= CDIS_SELECTED;
        if (view->hasFocus() && view->currentIndex().row() == r) cd->nmcd.uItemState |= CDIS_FOCUS;
        if (r == m_hot) cd->nmcd.uItemState |= CDIS_HOT;
        if ((m_ex & LVS_EX_CHECKBOXES) && ((State(r, LVIS_STATEIMAGEMASK) >> 12) == 2))
            cd->nmcd.uItemState |= CDIS_CHECKED;
        if (!m_ownerData) cd->nmcd.lItemlParam = m_rows[static_cast<size_t>(r)].param;
    }
    const QPalette& pal = opt ? opt->palette : view->palette();
    cd->clrText = RefOf(pal.color(QPalette::Text));
    cd->clrTextBk = RefOf(pal.color(QPalette::Base));
}

// Starts a paint round: the answers of the last one go, and the parent is asked with CDDS_PREPAINT
// over a surface of the viewport's size. If it answers CDRF_SKIPDEFAULT, its drawing is copied to
// the screen; otherwise the surface is dropped, and the answer kept in m_cdAnswer decides in
// PaintCell whether rows are asked about.
bool ListView::PrePaint() {
    m_cdRows.clear();
    QWidget* vp = view->viewport();
    QRect rc = vp->rect().translated(ClientOffset());
    QColor base = view->palette().color(QPalette::Base);
    DrawSurface surface(rc, base);
    NMLVCUSTOMDRAW cd{};
    FillDraw(&cd, CDDS_PREPAINT, -1, 0, rc, nullptr);
    cd.nmcd.hdc = surface.hdc();
    HWND h = m_h;
    LRESULT a = Notify(h, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    if (ListOf(h) != this || dead) return true;
    m_cdAnswer = a;
    if (!(a & CDRF_SKIPDEFAULT)) return false;
    QPainter p(vp);
    p.drawImage(0, 0, surface.Take());
    return true;
}

// Called by the delegate for each cell. The row's answer is looked up or asked first, then, in the
// report view, the cell's own if the row's answer wants it, and the resulting colours go into the
// plain drawing. A parent that did not ask for CDRF_NOTIFYITEMDRAW costs no further notifications.
void ListView::PaintCell(const DrawDelegate* d, QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i) {
    int r = i.row(), c = i.column();
    if (!(m_cdAnswer & CDRF_NOTIFYITEMDRAW) || dead || r < 0 || r >= Count()) {
        d->Plain(p, opt, i);
        return;
    }
    QPoint off = ClientOffset();
    auto it = m_cdRows.find(r);
    if (it == m_cdRows.end()) {
        // The row's question, once per paint round.
        RowDraw row;
        // The rectangle covers the full row and not this cell, as one answer and one picture serve
        // all its cells.
        row.rect = ItemRect(r, LVIR_BOUNDS);
        DrawSurface surface(row.rect, opt.palette.color(QPalette::Base));
        NMLVCUSTOMDRAW cd{};
        FillDraw(&cd, CDDS_ITEMPREPAINT, r, 0, row.rect, &opt);
        cd.nmcd.hdc = surface.hdc();
        HWND h = m_h;
        row.answer = Notify(h, NM_CUSTOMDRAW, &cd.nmcd.hdr);
        if (ListOf(h) != this || dead) return;
        row.text = cd.clrText;
        row.bk = cd.clrTextBk;
        if (row.answer & CDRF_SKIPDEFAULT) row.picture = surface.Take();
        it = m_cdRows.emplace(r, std::move(row)).first;
    }
    const RowDraw& row = it->second;
    QRect cell = opt.rect.translated(off);  // client coordinates
    if (row.answer & CDRF_SKIPDEFAULT) {
        // A cell copies its own slice of the row's picture. With the row at (2, 42) and the cell
        // at (102, 42), both in client coordinates, the slice starts at (100, 0) of the picture;
        // the target is in viewport coordinates.
        p->drawImage(opt.rect.topLeft(), row.picture, cell.translated(-row.rect.topLeft()));
        return;
    }
    COLORREF text = row.text, bk = row.bk;
    bool report = (StyleOf(m_h) & LVS_TYPEMASK) == LVS_REPORT;
    if (report && (row.answer & CDRF_NOTIFYSUBITEMDRAW)) {
        DrawSurface surface(cell, opt.palette.color(QPalette::Base));
        NMLVCUSTOMDRAW cd{};
        FillDraw(&cd, CDDS_ITEMPREPAINT | CDDS_SUBITEM, r, c, cell, &opt);
        // The cell starts from the colours given to the row, so a parent that colours the row and
        // leaves a cell alone gets the row's colours there.
        cd.clrText = text;
        cd.clrTextBk = bk;
        cd.nmcd.hdc = surface.hdc();
        HWND h = m_h;
        LRESULT a = Notify(h, NM_CUSTOMDRAW, &cd.nmcd.hdr);
        if (ListOf(h) != this || dead) return;
        if (a & CDRF_SKIPDEFAULT) {
            p->drawImage(opt.rect.topLeft(), surface.Take());
            return;
        }
        text = cd.clrText;
        bk = cd.clrTextBk;
    }
    // The default drawing in the colours given; a selected row keeps the
    // selection's colours.
    QColor fg;
    if (!(opt.state & QStyle::State_Selected)) {
        if (bk != CLR_DEFAULT && bk != CLR_NONE) p->fillRect(opt.rect, ColorOf(bk));
        if (text != CLR_DEFAULT) fg = ColorOf(text);
    }
    d->Plain(p, opt, i, fg);
}

// Reports a click at a viewport position; a point beside the rows goes out with iItem -1. A double
// click on a row is followed by LVN_ITEMACTIVATE, provided that the parent has not destroyed the
// list while handling the first notification.
void ListView::Activate(UINT code, QPoint vp, Qt::KeyboardModifiers mods) {
    QModelIndex i = view->indexAt(vp);
    NMITEMACTIVATE nm{};
    nm.iItem = i.isValid() ? i.row() : -1;
    nm.iSubItem = i.isValid() ? i.column() : 0;
    QPoint p = view->viewport()->mapTo(view->parentWidget(), vp);
    nm.ptAction = POINT{p.x(), p.y()};
    if (mods & Qt::ShiftModifier) nm.uKeyFlags |= 0x0004;    // LVKF_SHIFT
    if (mods & Qt::ControlModifier) nm.uKeyFlags |= 0x0002;  // LVKF_CONTROL
    if (mods & Qt::AltModifier) nm.uKeyFlags |= 0x0001;      // LVKF_ALT
    if (i.isValid() && !m_ownerData) nm.lParam = m_rows[static_cast<size_t>(i.row())].param;
    HWND h = m_h;
    Notify(h, code, &nm.hdr);
    if (code == NM_DBLCLK && nm.iItem >= 0 && ListOf(h) == this && !dead) {
        NMITEMACTIVATE act = nm;
        Notify(h, LVN_ITEMACTIVATE, &act.hdr);
    }
}

// Works as the event filter of the view and its viewport: true swallows the event, false lets the
// toolkit go on with it.
bool ListView::OnInput(QObject* o, QEvent* e) {
    if (dead) return false;
    if (o == view->viewport()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            // The window's procedures see the input first; what they keep
            // the list does not act on.
            bool left = static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
            // When the window's procedures keep the input, the view does not get it either. A kept
            // left press is remembered, as its release may still be let through; that release then
            // goes to the view without an NM_CLICK.
            if (!OfferMouse(m_h, view->viewport(), e) || dead) {
                if (left && e->type() == QEvent::MouseButtonPress) m_pressKept = true;
                return true;
            }
            if (left && e->type() == QEvent::MouseButtonPress) m_pressKept = false;
            if (left && e->type() == QEvent::MouseButtonRelease && m_pressKept) {
                m_pressKept = false;
                return false;
            }
            break;
        }
        default: break;
        }
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            QModelIndex i = view->indexAt(me->position().toPoint());
            // A Shift click extends the selection from where it began, so it leaves the mark in
            // place.
            if (i.isValid() && me->button() == Qt::LeftButton && !(me->modifiers() & Qt::ShiftModifier))
                m_mark = i.row();
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) {
                // A double click arrives as press, release, double click, release. The first
                // release sends NM_CLICK, the double click NM_DBLCLK, and the last release
                // nothing.
                if (m_afterDouble) {
                    m_afterDouble = false;
                    return false;
                }
                Activate(NM_CLICK, me->position().toPoint(), me->modifiers());
            } else if (me->button() == Qt::RightButton) {
                Activate(NM_RCLICK, me->position().toPoint(), me->modifiers());
            }
            return false;
        }
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) {
                m_afterDouble = true;
                Activate(NM_DBLCLK, me->position().toPoint(), me->modifiers());
                return true;  // the view would start editing or toggle again
            }
            return false;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            QModelIndex i = view->indexAt(me->position().toPoint());
            int hot = i.isValid() ? i.row() : -1;
            // Moves within a row are silent: LVN_HOTTRACK goes out when the mouse enters another
            // row. A nonzero answer keeps the move from the view.
            if (hot != m_hot) {
                m_hot = hot;
                if (hot >= 0) {
                    NMLISTVIEW nm{};
                    nm.iItem = hot;
                    nm.iSubItem = i.column();
                    QPoint p = view->viewport()->mapTo(view->parentWidget(), me->position().toPoint());
                    nm.ptAction = POINT{p.x(), p.y()};
                    if (Notify(m_h, LVN_HOTTRACK, &nm.hdr)) return true;
                }
            }
            return false;
        }
        case QEvent::Leave: m_hot = -1; return false;
        case QEvent::Paint:
            // rowAt gives -1 below the last row. A viewport of 200 pixels with rows of 20 shows 0
            // to 9, but with four rows in the list the lower end is missing and Count() - 1, here
            // 3, is taken. The hint is sent when this range changes, not at each paint.
            if (m_ownerData && Count() > 0) {
                // The rows about to be drawn, told before they are asked for.
                int top = view->rowAt(0);
                int bottom = view->rowAt(view->viewport()->height() - 1);
                if (top < 0) top = 0;
                if (bottom < 0) bottom = Count() - 1;
                if (top != m_hintFrom || bottom != m_hintTo) {
                    m_hintFrom = top;
                    m_hintTo = bottom;
                    NMLVCACHEHINT nm{};
                    nm.iFrom = top;
                    nm.iTo = bottom;
                    Notify(m_h, LVN_ODCACHEHINT, &nm.hdr);
                }
            }
            return false;
        default: return false;
        }
    }
    if (o == view && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
        if (!OfferKey(m_h, e) || dead) return true;
    }
    if (o == view && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        UINT vk = KeyOf(ke->key());
        if (vk) {
            NMLVKEYDOWN nm{};
            nm.wVKey = static_cast<WORD>(vk);
            // The parent hears of the key before the list acts on it and may destroy the list in
            // answer, which is tested before the key is used.
            Notify(m_h, LVN_KEYDOWN, &nm.hdr);
            if (ListOf(m_h) != this || dead) return true;
        }
        if (vk == VK_F2 && (StyleOf(m_h) & LVS_EDITLABELS)) {
            int r = view->currentIndex().row();
            if (r >= 0) EditLabel(r);
            return true;
        }
        // Space flips between the state images 2 and 1; a row that has neither becomes checked.
        // Returning true keeps the key from the view, which has uses of its own for Space.
        if (vk == VK_SPACE && (m_ex & LVS_EX_CHECKBOXES) && !m_ownerData && ListOf(m_h) == this) {
            int r = view->currentIndex().row();
            if (r >= 0)
                SetState(r, INDEXTOSTATEIMAGEMASK(((State(r, LVIS_STATEIMAGEMASK) >> 12) == 2) ? 1 : 2),
                         LVIS_STATEIMAGEMASK);
            return true;
        }
        if (vk == VK_RETURN) {
            int r = view->currentIndex().row();
            if (r >= 0) {
                NMITEMACTIVATE nm{};
                nm.iItem = r;
                Notify(m_h, LVN_ITEMACTIVATE, &nm.hdr);
            }
            return false;
        }
    }
    return false;
}

// Returns the row's final number, which can differ from the one asked for, or -1 if nothing was
// inserted. Owner-data lists keep no rows, and sub-items are set afterwards by LVM_SETITEM.
int ListView::InsertRow(const LVITEM* it) {
    if (!it || m_ownerData || it->iSubItem != 0) return -1;
    Row row;
    // At least one cell, since rows may come before the first column; cell 0 is the label.
    row.cells.resize(std::max<size_t>(1, m_cols.size()));
    if (it->mask & LVIF_TEXT) {
        // LPSTR_TEXTCALLBACK is a marker and not the address of a text, so it has to be tested
        // before pszText is read.
        if (it->pszText == LPSTR_TEXTCALLBACK) row.cells[0].callback = true;
        else if (it->pszText) row.cells[0].text = it->pszText;
    }
    if (it->mask & LVIF_IMAGE) row.image = it->iImage;
    if (it->mask & LVIF_PARAM) row.param = it->lParam;
    UINT sel = 0;
    if (it->mask & LVIF_STATE) {
        // Just the bits named in both state and stateMask count. Selection and focus are put
        // aside, as the view cannot select a row it does not have yet.
        row.state = it->state & it->stateMask & kRowBits;
        sel = it->state & it->stateMask & (LVIS_SELECTED | LVIS_FOCUSED);
    }
    if ((m_ex & LVS_EX_CHECKBOXES) && !(row.state & LVIS_STATEIMAGEMASK)) row.state |= INDEXTOSTATEIMAGEMASK(1);
    int n = Count();
    // Numbers out of range move to the nearest end: with 10 rows, 1000 appends as row 10 and -1
    // becomes 0.
    int at = std::clamp(it->iItem, 0, n);
    DWORD st = StyleOf(m_h);
    if ((st & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !row.cells[0].callback) {
        bool desc = st & LVS_SORTDESCENDING;
        QString key = QString::fromUtf8(row.cells[0].text.c_str());
        // A sorted list ignores the number asked for and looks for the first row that must come
        // after the new one. Equal labels do not stop the search, so the new row lands behind
        // them: B inserted into a, b, b, c gets number 3, as case is ignored. Descending order
        // reverses the test.
        at = 0;
        while (at < n) {
            int cmp = QString::compare(key, QString::fromUtf8(m_rows[static_cast<size_t>(at)].cells[0].text.c_str()),
                                       Qt::CaseInsensitive);
            if (desc ? cmp > 0 : cmp < 0) break;
            ++at;
        }
    }
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    endInsertRows();
    if (m_mark >= at) ++m_mark;
    NMLISTVIEW nm{};
    nm.iItem = at;
    nm.lParam = m_rows[static_cast<size_t>(at)].param;
    HWND h = m_h;
    Notify(h, LVN_INSERTITEM, &nm.hdr);
    // Done last, so that the parent knows the row from LVN_INSERTITEM before it hears of its
    // selection. The parent may have destroyed the list or removed rows in between.
    if (sel && ListOf(h) == this && at < Count()) SetState(at, sel, sel);
    return at;
}

// LVN_DELETEITEM goes out while the row still exists, so the parent can look at it and release
// what its item data refers to. The list and the row number are tested again after that.
bool ListView::DeleteRow(int r) {
    if (m_ownerData || r < 0 || r >= Count()) return false;
    NMLISTVIEW nm{};
    nm.iItem = r;
    nm.lParam = m_rows[static_cast<size_t>(r)].param;
    HWND h = m_h;
    Notify(h, LVN_DELETEITEM, &nm.hdr);
    if (ListOf(h) != this || r >= Count()) return false;
    beginRemoveRows(QModelIndex(), r, r);
    m_rows.erase(m_rows.begin() + r);
    endRemoveRows();
    // The mark is lost with its row and otherwise follows it up: mark 5 becomes 4 when row 2 goes.
    if (m_mark == r) m_mark = -1;
    else if (m_mark > r) --m_mark;
    return true;
}

int ListView::ColumnInsert(int at, const LVCOLUMN* col) {
    if (!col || at < 0) return -1;
    int n = static_cast<int>(m_cols.size());
    // A number past the end is cut to it, so 99 appends; the caller learns the real number from
    // the result.
    at = std::min(at, n);
    Col c;
    if ((col->mask & LVCF_TEXT) && col->pszText) c.text = col->pszText;
    if (col->mask & LVCF_FMT) c.fmt = col->fmt;
    // The first column is always left-aligned.
    if (at == 0) c.fmt = (c.fmt & ~LVCFMT_JUSTIFYMASK) | LVCFMT_LEFT;
    // The model reports one column even when there is none, so announcing an insertion here would
    // make the view count two; a changed title is enough. Labels that rows received earlier become
    // this column's texts.
    if (n == 0) {
        // The view's one column becomes this column.
        m_cols.push_back(c);
        emit headerDataChanged(Qt::Horizontal, 0, 0);
    } else {
        // Held before the insertion is announced, as its end can make the view lay itself out.
        // ListViewProc releases the hold at the next list message other than LVM_INSERTCOLUMN.
        if (!view->isVisible()) view->HoldGeometry();
        beginInsertColumns(QModelIndex(), at, at);
        m_cols.insert(m_cols.begin() + at, c);
        // Each row with enough cells gets an empty one at the same place, so that the texts behind
        // it stay under their titles. Shorter rows have nothing to shift and are filled up below.
        for (Row& r : m_rows)
            if (static_cast<int>(r.cells.size()) >= at) r.cells.insert(r.cells.begin() + at, Cell{});
        // Has to stand before endInsertColumns: that makes the header count the new section, while
        // Inserting works from the count before it.
        header_->Inserting(at);
        endInsertColumns();
    }
    for (Row& r : m_rows)
        if (r.cells.size() < m_cols.size()) r.cells.resize(m_cols.size());
    // Without LVCF_WIDTH a column is 60 pixels wide, and a negative width becomes 0.
    view->horizontalHeader()->resizeSection(at, (col->mask & LVCF_WIDTH) ? std::max(0, col->cx) : 60);
    return at;
}

int ListView::Find(int start, const LVFINDINFO* fi) {
    if (!fi) return -1;
    // An owner-data list has no rows to search, so the parent searches and its answer is the
    // result. iStart is the first row to look at, one past start.
    if (m_ownerData) {
        NMLVFINDITEM nm{};
        nm.iStart = start + 1;
        nm.lvfi = *fi;
        return static_cast<int>(Notify(m_h, LVN_ODFINDITEM, &nm.hdr));
    }
    int n = Count();
    QString key = (fi->flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->psz ? QString::fromUtf8(fi->psz) : QString();
    auto match = [&](int r) {
        const Row& row = m_rows[static_cast<size_t>(r)];
        if (fi->flags & LVFI_PARAM) return row.param == fi->lParam;
        QString t = QString::fromUtf8(Text(r, 0).c_str());
        if (fi->flags & LVFI_PARTIAL) return t.startsWith(key, Qt::CaseInsensitive);
        return QString::compare(t, key, Qt::CaseInsensitive) == 0;
    };
    // start itself is left out, and -1 searches from the first row. With five rows, start 2 and
    // LVFI_WRAP the order is 3, 4, 0, 1, 2, so the start row is looked at last.
    for (int r = std::max(0, start + 1); r < n; ++r)
        if (match(r)) return r;
    if (fi->flags & LVFI_WRAP)
        for (int r = 0; r <= std::min(start, n - 1); ++r)
            if (match(r)) return r;
    return -1;
}

// Looks for the next row after start, where -1 means from the beginning, and returns -1 when there
// is none. Above and below are answered from the number alone, before the other flags are looked
// at.
int ListView::Next(int start, UINT flags) const {
    int n = Count();
    if (flags & LVNI_ABOVE) return start > 0 && start < n ? start - 1 : -1;
    if (flags & LVNI_BELOW) return start + 1 < n && start >= -1 ? start + 1 : -1;
    QItemSelectionModel* sm = view->selectionModel();
    if (flags & LVNI_FOCUSED) {
        int f = sm->currentIndex().isValid() ? sm->currentIndex().row() : -1;
        // One row at most has the focus, so either it lies behind start and is the answer, or
        // there is none.
        if (f <= start) return -1;
        if ((flags & LVNI_SELECTED) && !sm->isRowSelected(f, QModelIndex())) return -1;
        return f;
    }
    if (flags & LVNI_SELECTED) {
        // The nearest selected row after start, from the selection's ranges.
        int best = -1;
        // Goes over ranges and not rows, which stays cheap in a long list. The ranges need not be
        // in order, hence the minimum. With 2 to 4 and 8 to 9 selected, start 3 gives 4, start 4
        // gives 8 and start 9 gives -1.
        for (const QItemSelectionRange& r : sm->selection()) {
            if (r.bottom() <= start) continue;
            int cand = std::max(r.top(), start + 1);
            if (best < 0 || cand < best) best = cand;
        }
        return best < n ? best : -1;
    }
    return start + 1 < n ? start + 1 : -1;
}

// The result is in client coordinates, or null for a row that does not exist, which
// LVM_GETITEMRECT turns into FALSE. Codes other than the bounds and the icon get the first cell.
QRect ListView::ItemRect(int r, int code) const {
    if (r < 0 || r >= Count()) return {};
    QRect first = view->visualRect(index(r, 0));
    QRect out = first;
    if (code == LVIR_BOUNDS || code == LVIR_SELECTBOUNDS) {
        int cols = columnCount(QModelIndex());
        out = first.united(view->visualRect(index(r, cols - 1)));
    } else if (code == LVIR_ICON) {
        out.setWidth(m_images[LVSIL_SMALL] ? first.height() : 0);
    }
    out.translate(view->viewport()->mapTo(view->parentWidget(), QPoint(0, 0)));
    return out;
}

void ListView::HitTest(LVHITTESTINFO* ht, bool sub) const {
    QPoint vp = view->viewport()->mapFrom(view->parentWidget(), QPoint(ht->pt.x, ht->pt.y));
    // The point is compared with the viewport first, because the client area also holds the header
    // and the scroll bars, where no row is to be found.
    QModelIndex i = view->viewport()->rect().contains(vp) ? view->indexAt(vp) : QModelIndex();
    ht->iItem = i.isValid() ? i.row() : -1;
    ht->iSubItem = i.isValid() && sub ? i.column() : 0;
    ht->flags = i.isValid() ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
}

// Answers the list-view messages. done stays true for a message handled here, whatever its result;
// for others it is cleared, and ListViewProc passes the message on to ClassProc.
LRESULT ListView::Proc(UINT msg, WPARAM wp, LPARAM lp, bool* done) {
    *done = true;
    switch (msg) {
    case LVM_GETITEMCOUNT: return Count();
    case LVM_SETITEMCOUNT: {
        int n = std::max(0, static_cast<int>(wp));
        // For a list that keeps its rows the number just reserves room; no row is added.
        if (!m_ownerData) {
            m_rows.reserve(static_cast<size_t>(n));
            return TRUE;
        }
        // The change is told as rows added or removed at the end and not as a reset, so the
        // remaining rows keep their selection. Going from 100 to 150 inserts rows 100 to 149, and
        // going back removes the same ones.
        if (n > m_count) {
            beginInsertRows(QModelIndex(), m_count, n - 1);
            m_count = n;
            endInsertRows();
        } else if (n < m_count) {
            beginRemoveRows(QModelIndex(), n, m_count - 1);
            m_count = n;
            endRemoveRows();
            if (m_mark >= n) m_mark = -1;
        } else if (!(lp & LVSICF_NOINVALIDATEALL)) {
            view->viewport()->update();
        }
        return TRUE;
    }
    case LVM_INSERTITEM: return InsertRow(reinterpret_cast<const LVITEM*>(lp));
    case LVM_DELETEITEM: return DeleteRow(static_cast<int>(wp)) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS: {
        HWND h = m_h;
        if (m_ownerData) {
            beginResetModel();
            m_count = 0;
            endResetModel();
            m_mark = -1;
            return TRUE;
        }
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // TRUE from the parent spares it an LVN_DELETEITEM for each row. Otherwise the rows are
        // reported one by one while all still exist, and are removed together afterwards.
        bool quiet = Notify(h, LVN_DELETEALLITEMS, &nm.hdr) != 0;
        if (ListOf(h) != this) return FALSE;
        if (!quiet)
            for (size_t i = 0; i < m_rows.size(); ++i) {
                NMLISTVIEW d{};
                d.iItem = static_cast<int>(i);
                d.lParam = m_rows[i].param;
                Notify(h, LVN_DELETEITEM, &d.hdr);
                if (ListOf(h) != this) return FALSE;
            }
        beginResetModel();
        m_rows.clear();
        endResetModel();
        m_mark = -1;
        return TRUE;
    }
    case LVM_SETITEM:
    case LVM_SETITEMTEXT: {
        auto* it = reinterpret_cast<const LVITEM*>(lp);
        if (!it) return FALSE;
        // LVM_SETITEMTEXT carries the row in wParam and implies the text, so both are put in place
        // here and one path serves both messages.
        int r = msg == LVM_SETITEMTEXT ? static_cast<int>(wp) : it->iItem;
        UINT mask = msg == LVM_SETITEMTEXT ? LVIF_TEXT : it->mask;
        if (r < 0 || r >= Count() || it->iSubItem < 0 ||
            it->iSubItem >= std::max<int>(1, static_cast<int>(m_cols.size())))
            return FALSE;
        // An owner-data list stores nothing: state goes to SetState, and other changes cause a
        // repaint, which asks the parent for the data again.
        if (m_ownerData) {
            if (mask & LVIF_STATE) return SetState(r, it->state, it->stateMask) ? TRUE : FALSE;
            view->viewport()->update();
            return TRUE;
        }
        Row& row = m_rows[static_cast<size_t>(r)];
        size_t c = static_cast<size_t>(it->iSubItem);
        if (row.cells.size() <= c) row.cells.resize(c + 1);
        if (mask & LVIF_TEXT) {
            // The marker is recognised by its address before the text is copied. A callback cell
            // keeps no old text, and a null pszText empties the cell.
            row.cells[c].callback = it->pszText == LPSTR_TEXTCALLBACK;
            row.cells[c].text = (it->pszText && !row.cells[c].callback) ? it->pszText : "";
        }
        if (it->iSubItem == 0) {
            if (mask & LVIF_IMAGE) row.image = it->iImage;
            if (mask & LVIF_PARAM) row.param = it->lParam;
        }
        emit dataChanged(index(r, 0), index(r, columnCount(QModelIndex()) - 1));
        // State comes last because SetState sends notifications, and a parent that reads the row
        // then finds the new text and item data.
        if ((mask & LVIF_STATE) && it->iSubItem == 0) return SetState(r, it->state, it->stateMask) ? TRUE : FALSE;
        return TRUE;
    }
    case LVM_GETITEM: {
        auto* it = reinterpret_cast<LVITEM*>(lp);
        if (!it || it->iItem < 0 || it->iItem >= Count()) return FALSE;
        int r = it->iItem;
        if (it->mask & LVIF_TEXT) CopyOut(Text(r, it->iSubItem), it->pszText, it->cchTextMax);
        if (it->mask & LVIF_IMAGE) it->iImage = Image(r);
        if (it->mask & LVIF_PARAM) it->lParam = m_ownerData ? 0 : m_rows[static_cast<size_t>(r)].param;
        if (it->mask & LVIF_STATE) it->state = State(r, it->stateMask);
        return TRUE;
    }
    case LVM_GETITEMTEXT: {
        auto* it = reinterpret_cast<LVITEM*>(lp);
        int r = static_cast<int>(wp);
        if (!it) return 0;
        // The buffer is emptied for a row that does not exist, so the caller does not read its old
        // contents as the text.
        if (r < 0 || r >= Count()) {
            if (it->pszText && it->cchTextMax > 0) it->pszText[0] = 0;
            return 0;
        }
        return CopyOut(Text(r, it->iSubItem), it->pszText, it->cchTextMax);
    }
    case LVM_SETITEMSTATE: {
        auto* it = reinterpret_cast<const LVITEM*>(lp);
        return it && SetState(static_cast<int>(wp), it->state, it->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE: {
        int r = static_cast<int>(wp);
        return r >= 0 && r < Count() ? State(r, static_cast<UINT>(lp)) : 0;
    }
    case LVM_GETNEXTITEM: return Next(static_cast<int>(wp), LOWORD(lp));
    case LVM_GETSELECTEDCOUNT: return view->selectionModel()->selectedRows().size();
    case LVM_GETSELECTIONMARK: return m_mark;
    case LVM_SETSELECTIONMARK: {
        int old = m_mark;
        m_mark = static_cast<int>(lp) < Count() ? static_cast<int>(lp) : -1;
        return old;
    }
    case LVM_FINDITEM: return Find(static_cast<int>(wp), reinterpret_cast<const LVFINDINFO*>(lp));
    case LVM_SORTITEMS: {
        auto cmp = reinterpret_cast<PFNLVCOMPARE>(lp);
        if (!cmp || m_ownerData) return FALSE;
        LPARAM data = static_cast<LPARAM>(wp);
        // Numbers are sorted instead of rows, so the comparison function runs while m_rows is
        // still unchanged. It gets the item data of two rows and wParam as its third argument. The
        // sort is stable: rows it calls equal keep their order.
        std::vector<int> perm(m_rows.size());
        std::iota(perm.begin(), perm.end(), 0);
        std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
            return cmp(m_rows[static_cast<size_t>(a)].param, m_rows[static_cast<size_t>(b)].param, data) < 0;
        });
        emit layoutAboutToBeChanged();
        std::vector<Row> sorted;
        sorted.reserve(m_rows.size());
        std::vector<int> to(m_rows.size());
        for (size_t i = 0; i < perm.size(); ++i) {
            sorted.push_back(std::move(m_rows[static_cast<size_t>(perm[i])]));
            // This is the inverse of perm. perm {2, 0, 1} puts the old row 2 first, and to becomes
            // {1, 2, 0}, the new place of each old row.
            to[static_cast<size_t>(perm[i])] = static_cast<int>(i);
        }
        m_rows = std::move(sorted);
        // The toolkit carries selection and focus over a layout change as persistent indexes;
        // moving them keeps both on the same rows instead of the same numbers. The mark follows in
        // the same way.
        for (const QModelIndex& p : persistentIndexList())
            changePersistentIndex(p, index(to[static_cast<size_t>(p.row())], p.column()));
        if (m_mark >= 0) m_mark = to[static_cast<size_t>(m_mark)];
        emit layoutChanged();
        return TRUE;
    }
    case LVM_INSERTCOLUMN: return ColumnInsert(static_cast<int>(wp), reinterpret_cast<const LVCOLUMN*>(lp));
    case LVM_DELETECOLUMN: {
        int c = static_cast<int>(wp);
        if (c < 0 || c >= static_cast<int>(m_cols.size())) return FALSE;
        // The view goes on showing one column, now without a title, so no removal is announced and
        // the rows keep their labels.
        if (m_cols.size() == 1) {
            m_cols.clear();
            emit headerDataChanged(Qt::Horizontal, 0, 0);
        } else {
            beginRemoveColumns(QModelIndex(), c, c);
            m_cols.erase(m_cols.begin() + c);
            for (Row& r : m_rows)
                if (static_cast<int>(r.cells.size()) > c) r.cells.erase(r.cells.begin() + c);
            endRemoveColumns();
        }
        return TRUE;
    }
    case LVM_GETCOLUMN: {
        auto* col = reinterpret_cast<LVCOLUMN*>(lp);
        int c = static_cast<int>(wp);
        if (!col || c < 0 || c >= static_cast<int>(m_cols.size())) return FALSE;
        if (col->mask & LVCF_TEXT) CopyOut(m_cols[static_cast<size_t>(c)].text, col->pszText, col->cchTextMax);
        if (col->mask & LVCF_FMT) col->fmt = m_cols[static_cast<size_t>(c)].fmt;
        // Width and order are read from the header, as the operator may have dragged them. c is
        // the logical number, whatever place the column has on screen.
        if (col->mask & LVCF_WIDTH) col->cx = view->horizontalHeader()->sectionSize(c);
        if (col->mask & LVCF_SUBITEM) col->iSubItem = c;
        if (col->mask & LVCF_ORDER) col->iOrder = view->horizontalHeader()->visualIndex(c);
        return TRUE;
    }
    case LVM_SETCOLUMN: {
        auto* col = reinterpret_cast<const LVCOLUMN*>(lp);
        int c = static_cast<int>(wp);
        if (!col || c < 0 || c >= static_cast<int>(m_cols.size())) return FALSE;
        if ((col->mask & LVCF_TEXT) && col->pszText) m_cols[static_cast<size_t>(c)].text = col->pszText;
        if (col->mask & LVCF_FMT) {
            // The first column stays left-aligned.
            int fmt = c > 0 ? col->fmt : ((col->fmt & ~LVCFMT_JUSTIFYMASK) | LVCFMT_LEFT);
            m_cols[static_cast<size_t>(c)].fmt = fmt;
            ShowSortArrow();
        }
        if (col->mask & LVCF_WIDTH) view->horizontalHeader()->resizeSection(c, std::max(0, col->cx));
        // Also makes ZHeader measure this section again, through the connection made in the
        // constructor.
        emit headerDataChanged(Qt::Horizontal, c, c);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
        int c = static_cast<int>(wp);
        // The bound is at least 1, as in columnCount: a list without columns still has one
        // section, whose width can be read and set.
        if (c < 0 || c >= std::max<int>(1, static_cast<int>(m_cols.size()))) return 0;
        return view->horizontalHeader()->sectionSize(c);
    }
    case LVM_SETCOLUMNWIDTH: {
        int c = static_cast<int>(wp);
        // The width is the signed low word: 0xFFFF reads as -1, LVSCW_AUTOSIZE, and 0xFFFE as -2,
        // LVSCW_AUTOSIZE_USEHEADER. Read unsigned, both would become very wide columns.
        int cx = static_cast<short>(LOWORD(lp));
        if (c < 0 || c >= std::max<int>(1, static_cast<int>(m_cols.size()))) return FALSE;
        QHeaderView* hh = view->horizontalHeader();
        if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
            int w = view->sizeHintForColumn(c);
            if (cx == LVSCW_AUTOSIZE_USEHEADER) {
                w = std::max(
                    w, hh->fontMetrics().horizontalAdvance(QString::fromUtf8(
                           c < static_cast<int>(m_cols.size()) ? m_cols[static_cast<size_t>(c)].text.c_str() : "")) +
                           16);
                if (c == static_cast<int>(m_cols.size()) - 1) {
                    // The last column fills the rest of the list's width.
                    int used = 0;
                    for (int i = 0; i < c; ++i) used += hh->sectionSize(i);
                    // With a viewport of 400 pixels and 250 used by the columns before it, the
                    // last column gets at least 150, or more if its contents or title need it.
                    w = std::max(w, view->viewport()->width() - used);
                }
            }
            cx = std::max(w, 0);
        }
        hh->resizeSection(c, std::max(0, cx));
        return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = m_ex;
        // A zero mask means all bits; otherwise bits outside it stay. With the mask
        // LVS_EX_CHECKBOXES and a value of 0 the check boxes go, and grid lines remain as they
        // were.
        DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
        m_ex = (m_ex & ~mask) | (static_cast<DWORD>(lp) & mask);
        view->setShowGrid(m_ex & LVS_EX_GRIDLINES);
        // When check boxes are switched on, the rows already there start unchecked, as new ones do
        // in InsertRow; a row that has a state image keeps it.
        if ((m_ex & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
            for (Row& r : m_rows)
                if (!(r.state & LVIS_STATEIMAGEMASK)) r.state |= INDEXTOSTATEIMAGEMASK(1);
        view->horizontalHeader()->setSectionsMovable(m_ex & LVS_EX_HEADERDRAGDROP);
        if (Count() > 0) emit dataChanged(index(0, 0), index(Count() - 1, 0));
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return m_ex;
    case LVM_SETIMAGELIST: {
        if (wp > LVSIL_STATE) return 0;
        HIMAGELIST old = m_images[wp];
        m_images[wp] = reinterpret_cast<HIMAGELIST>(lp);
        if (wp == LVSIL_SMALL) FitRowHeight();
        view->viewport()->update();
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST: return wp <= LVSIL_STATE ? reinterpret_cast<LRESULT>(m_images[wp]) : 0;
    case LVM_SETBKCOLOR: {
        m_bk = static_cast<COLORREF>(lp);
        QPalette p = view->palette();
        // A COLORREF has red in its low byte, so 0x000000FF gives QColor(255, 0, 0). CLR_NONE and
        // CLR_DEFAULT go back to the application's palette.
        if (m_bk != CLR_NONE && m_bk != CLR_DEFAULT)
            p.setColor(QPalette::Base, QColor(m_bk & 0xFF, (m_bk >> 8) & 0xFF, (m_bk >> 16) & 0xFF));
        else p = QApplication::palette(view);
        view->setPalette(p);
        return TRUE;
    }
    case LVM_ENSUREVISIBLE: {
        int r = static_cast<int>(wp);
        if (r < 0 || r >= Count()) return FALSE;
        view->scrollTo(index(r, 0), QAbstractItemView::EnsureVisible);
        return TRUE;
    }
    case LVM_SCROLL: {
        int rowH = std::max(1, view->verticalHeader()->defaultSectionSize());
        QScrollBar* v = view->verticalScrollBar();
        QScrollBar* hz = view->horizontalScrollBar();
        hz->setValue(hz->value() + static_cast<int>(wp));
        // Across, the distance is taken in pixels; down, it is turned into whole rows. 45 pixels
        // with rows of 20 move the bar by 2, and less than a row moves nothing.
        v->setValue(v->value() + static_cast<int>(lp) / rowH);
        return TRUE;
    }
    case LVM_REDRAWITEMS: view->viewport()->update(); return TRUE;
    case LVM_GETTOPINDEX: {
        int r = view->rowAt(0);
        return r < 0 ? 0 : r;
    }
    case LVM_GETCOUNTPERPAGE: {
        int rowH = std::max(1, view->verticalHeader()->defaultSectionSize());
        return view->viewport()->height() / rowH;
    }
    case LVM_GETITEMRECT: {
        auto* rc = reinterpret_cast<RECT*>(lp);
        if (!rc) return FALSE;
        // rc->left brings in the code of the wanted part, so it is read before the rectangle
        // overwrites it.
        QRect q = ItemRect(static_cast<int>(wp), static_cast<int>(rc->left));
        if (q.isNull()) return FALSE;
        *rc = RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* ht = reinterpret_cast<LVHITTESTINFO*>(lp);
        if (!ht) return -1;
        HitTest(ht, msg == LVM_SUBITEMHITTEST);
        return ht->iItem;
    }
    case LVM_GETHOTITEM: return m_hot;
    case LVM_EDITLABEL: {
        int r = static_cast<int>(wp);
        if (r < 0) {
            EndLabelEdit(m_h, true);
            return 0;
        }
        return static_cast<LRESULT>(HwndToValue(EditLabel(r)));
    }
    case LVM_GETEDITCONTROL: return static_cast<LRESULT>(HwndToValue(LabelEditOf(m_h)));
    case LVM_CANCELEDITLABEL: EndLabelEdit(m_h, true); return 0;
    default: *done = false; return 0;
    }
}

}  // namespace

LRESULT CALLBACK ListViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Reached(h, msg);
    ListView* l = ListOf(h);
    if (l && (msg >= LVM_FIRST && msg < LVM_FIRST + 0x100)) {
        // A list message other than a further LVM_INSERTCOLUMN may depend on the geometry, so a
        // held layout is made up before it is answered.
        if (msg != LVM_INSERTCOLUMN) l->view->ReleaseGeometry();
        bool done = false;
        LRESULT r = l->Proc(msg, wp, lp, &done);
        if (done) return r;
    }
    if (msg == WM_SETFONT && l) l->SetFont(reinterpret_cast<HFONT>(wp));
    if (msg == WM_NCDESTROY && l) {
        // Done before ClassProc handles the destruction: from here the filter, the paint and the
        // data requests find dead set, and ListOf finds no entry, so the parent is not asked about
        // a list that is going.
        l->dead = true;
        g_lists.erase(HwndToValue(h));
        // The model goes with its view (a child of the window's widget).
    }
    LRESULT r = ClassProc(h, msg, wp, lp);
    // The list is built inside the window's widget, so ClassProc has to handle WM_NCCREATE first.
    // Nothing is built if it refused the creation or if the window has a list already.
    if (msg == WM_NCCREATE && r && !ListOf(h)) {
        if (QWidget* box = WidgetOf(h)) g_lists[HwndToValue(h)] = new ListView(h, box);
    }
    return r;
}

}  // namespace zyv::ui::cc

// ---- input as the operator gives it ---------------------------------------------------
namespace {
// The part of the window under a point of its client area, and the point in
// that part's and in screen coordinates; false off the user-interface thread
// or for a window that does not exist.
bool TargetOf(HWND hwnd, int x, int y, QWidget** t, QPoint* local, QPoint* global) {
    if (!zyv::ui::OnUiThread()) return false;
    QWidget* w = zyv::ui::WidgetOf(hwnd);
    if (!w) return false;
    const QPoint at(x, y);
    *t = w->childAt(at);
    // A point that lies on no child goes to the window's own widget.
    if (!*t) *t = w;
    *local = (*t)->mapFrom(w, at);
    *global = w->mapToGlobal(at);
    return true;
}

// True means that a target was found and events were sent, not that something reacted. The events
// are handled before sendEvent returns, so a click may destroy the window; send reports that, and
// the rest of the sequence is left out.
bool SendMouse(HWND hwnd, int x, int y, Qt::MouseButton button, bool dbl) {
    QWidget* t = nullptr;
    QPoint local, global;
    if (!TargetOf(hwnd, x, y, &t, &local, &global)) return false;
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent e(type, local, global, button, held, Qt::NoModifier);
        QApplication::sendEvent(t, &e);
        return zyv::ui::WidgetOf(hwnd) != nullptr;
    };
    if (!send(QEvent::MouseButtonPress, button) || !send(QEvent::MouseButtonRelease, Qt::NoButton)) return true;
    // The double click follows a full click, giving press, release, double click, release; the
    // last release also lets OnInput clear m_afterDouble.
    if (dbl && send(QEvent::MouseButtonDblClick, button)) send(QEvent::MouseButtonRelease, Qt::NoButton);
    return true;
}
}  // namespace

bool zyv::DoubleClickWindow(HWND hwnd, int x, int y) { return SendMouse(hwnd, x, y, Qt::LeftButton, true); }
bool zyv::RightClickWindow(HWND hwnd, int x, int y) { return SendMouse(hwnd, x, y, Qt::RightButton, false); }
bool zyv::HoverWindow(HWND hwnd, int x, int y) {
    QWidget* t = nullptr;
    QPoint local, global;
    if (!TargetOf(hwnd, x, y, &t, &local, &global)) return false;
    // The move goes first, so a list under the point has its hot row set before the tooltip is
    // asked for.
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(t, &move);
    if (!zyv::ui::WidgetOf(hwnd)) return true;
    // The toolkit's request of a resting mouse.
    QHelpEvent rest(QEvent::ToolTip, local, global);
    QApplication::sendEvent(t, &rest);
    return true;
}

// ---- CListCtrl -----------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(WC_LISTVIEW, "", dwStyle, rect, pParentWnd, nID);
}
BOOL CListCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::CreateEx(dwExStyle, WC_LISTVIEW, "", dwStyle, rect, pParentWnd, nID);
}
int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) { return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0); }
int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}
// The short forms above end here. InsertRow reads the fields named in nMask, so the zeros they
// pass for the rest have no effect. It copies the text and does not write to it, which the
// const_cast relies on.
int CListCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam) {
    LVITEM it{};
    it.mask = nMask;
    it.iItem = nItem;
    it.pszText = const_cast<LPSTR>(lpszItem);
    it.state = nState;
    it.stateMask = nStateMask;
    it.iImage = nImage;
    it.lParam = lParam;
    return InsertItem(&it);
}
BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask,
                        LPARAM lParam) {
    LVITEM it{};
    it.mask = nMask;
    it.iItem = nItem;
    it.iSubItem = nSubItem;
    it.pszText = const_cast<LPSTR>(lpszItem);
    it.state = nState;
    it.stateMask = nStateMask;
    it.iImage = nImage;
    it.lParam = lParam;
    return SetItem(&it);
}
// No mask is set: the row goes in wParam, and the message itself implies the text.
BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
    LVITEM it{};
    it.iSubItem = nSubItem;
    it.pszText = const_cast<LPSTR>(lpszText);
    return (BOOL)SendMessage(LVM_SETITEMTEXT, (WPARAM)nItem, (LPARAM)&it);
}
int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const {
    LVITEM it{};
    it.iSubItem = nSubItem;
    it.pszText = lpszText;
    it.cchTextMax = nLen;
    return (int)SendMessage(LVM_GETITEMTEXT, (WPARAM)nItem, (LPARAM)&it);
}
CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    // Grows the buffer until the text fits.
    for (int n = 256;; n *= 4) {
        CString s;
        char* buf = s.GetBuffer(n);
        int got = GetItemText(nItem, nSubItem, buf, n);
        s.ReleaseBuffer(got);
        // A result close to the buffer's size may have been cut, so the next round asks with four
        // times the room: 256, 1024 and so on up to 1 << 22, where the text is returned as it is.
        // In the first round 251 is accepted and 252 asks again.
        if (got < n - 4 || n >= (1 << 22)) return s;
    }
}
BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = nItem;
    it.lParam = (LPARAM)dwData;
    return SetItem(&it);
}
// 0 can mean a stored 0, a row that does not exist or an owner-data list, which has no item data
// here.
DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = nItem;
    return GetItem(&it) ? (DWORD_PTR)it.lParam : 0;
}
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
    LVITEM it{};
    it.state = nState;
    it.stateMask = nMask;
    return (BOOL)SendMessage(LVM_SETITEMSTATE, (WPARAM)nItem, (LPARAM)&it);
}
int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
    LVCOLUMN c{};
    c.mask = LVCF_TEXT | LVCF_FMT;
    c.pszText = const_cast<LPSTR>(lpszColumnHeading);
    c.fmt = nFormat;
    // -1 leaves the width out of the mask, and ColumnInsert then takes its 60 pixels.
    if (nWidth != -1) {
        c.mask |= LVCF_WIDTH;
        c.cx = nWidth;
    }
    if (nSubItem != -1) {
        c.mask |= LVCF_SUBITEM;
        c.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &c);
}
CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
    if (nImageListType < 0 || nImageListType > 2) return nullptr;
    SendMessage(LVM_SETIMAGELIST, (WPARAM)nImageListType, (LPARAM)(pImageList ? pImageList->m_hImageList : nullptr));
    // The caller's object is remembered beside the handle given to the window, so that
    // GetImageList can return it. Nothing here takes ownership: the object must live as long as it
    // is set.
    CImageList* old = m_lists[nImageListType];
    m_lists[nImageListType] = pImageList;
    return old;
}
CImageList* CListCtrl::GetImageList(int nImageList) const {
    return nImageList >= 0 && nImageList <= 2 ? m_lists[nImageList] : nullptr;
}
int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
    LVHITTESTINFO ht{};
    ht.pt = pt;
    int r = HitTest(&ht);
    if (pFlags) *pFlags = ht.flags;
    return r;
}

namespace {
// Null when there is no editor or when the window is not a CEdit. The label editor deletes itself
// when the edit ends, so the pointer must not be kept beyond that.
CEdit* EditOf(LRESULT v) {
    HWND e = HwndFromValue(static_cast<uint32_t>(v));
    return e ? dynamic_cast<CEdit*>(CWnd::FromHandle(e)) : nullptr;
}
}  // namespace

CEdit* CListCtrl::EditLabel(int nItem) { return EditOf(SendMessage(LVM_EDITLABEL, static_cast<WPARAM>(nItem))); }
CEdit* CListCtrl::GetEditControl() const { return EditOf(SendMessage(LVM_GETEDITCONTROL)); }
// The item handle goes in lParam, where the list passes its row number in wParam.
CEdit* CTreeCtrl::EditLabel(HTREEITEM h) { return EditOf(SendMessage(TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(h))); }
CEdit* CTreeCtrl::GetEditControl() const { return EditOf(SendMessage(TVM_GETEDITCONTROL)); }

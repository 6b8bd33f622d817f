// CSortListCtrl.
#include "uictrls/sortlist.h"

#include <QtCore/QCollator>
#include <QtCore/QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mfc/app.h"

// Shows a list that sorts its rows by a clicked column, as numbers or as text with numbers in it.
// The list's own item data holds a key into m_rows, where the texts and the caller's data word are
// kept, so Compare can work from keys alone and the caller's word has to go through SetItemData
// and GetItemData here. A click runs through Sort, which sets the column and direction, marks the
// header and calls Resort. Columns must exist before AddItemTexts can add a row.
IMPLEMENT_DYNAMIC(CSortListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CSortListCtrl, CListCtrl)
ON_NOTIFY_REFLECT_EX(LVN_COLUMNCLICK, OnColumnClick)
ON_NOTIFY_REFLECT_EX(LVN_ITEMCHANGED, OnItemChanged)
ON_NOTIFY_REFLECT_EX(LVN_ITEMACTIVATE, OnItemActivate)
ON_NOTIFY_REFLECT_EX(LVN_DELETEITEM, OnDeleteItem)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSortListCtrl::CSortListCtrl() = default;
CSortListCtrl::~CSortListCtrl() = default;

void CSortListCtrl::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
}

BOOL CSortListCtrl::SetHeadings(UINT id) {
    CString s;
    if (!s.LoadString(id)) return FALSE;
    return SetHeadings(s);
}

BOOL CSortListCtrl::SetHeadings(const CString& headings) {
    if (!m_hWnd) return FALSE;
    // "title, width;title, width"
    struct Col {
        std::string title;
        int width;
    };
    // The whole text is read into this vector before the list is touched, so a malformed heading
    // leaves the old columns and rows in place.
    std::vector<Col> cols;
    std::string all(headings.GetString());
    size_t at = 0;
    while (at <= all.size()) {
        size_t semi = all.find(';', at);
        std::string part = all.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
        at = semi == std::string::npos ? all.size() + 1 : semi + 1;
        // The last comma parts title and width, so a title may hold commas: "Last, first, 90"
        // gives the title "Last, first" and the width 90.
        size_t comma = part.rfind(',');
        if (comma == std::string::npos) {
            if (!part.empty()) return FALSE;
            continue;
        }
        char* end = nullptr;
        long w = std::strtol(part.c_str() + comma + 1, &end, 10);
        while (end && *end == ' ') ++end;
        if (!end || *end || w < 0 || w > 10000) return FALSE;
        cols.push_back({part.substr(0, comma), static_cast<int>(w)});
    }
    if (cols.empty()) return FALSE;
    CListCtrl::DeleteAllItems();
    while (CListCtrl::DeleteColumn(0)) {}
    for (size_t i = 0; i < cols.size(); ++i)
        InsertColumn(static_cast<int>(i), cols[i].title.c_str(), LVCFMT_LEFT, cols[i].width);
    // The old sort column number means nothing for the new columns.
    m_sortColumn = -1;
    m_ascending = TRUE;
    return TRUE;
}

int CSortListCtrl::AddItemTexts(const std::vector<CString>& texts, int image) {
    if (!m_hWnd) return -1;
    LVCOLUMN probe{};
    probe.mask = LVCF_WIDTH;
    int columns = 0;
    while (GetColumn(columns, &probe)) ++columns;
    if (columns == 0) return -1;
    Row row;
    // The row has one text for each column: missing texts stay empty and surplus ones are dropped.
    row.texts.resize(static_cast<size_t>(columns));
    for (size_t i = 0; i < texts.size() && i < row.texts.size(); ++i) row.texts[i] = texts[i];
    // Keys only go up, so they also record the order of arrival, which Compare uses for equal
    // texts.
    LPARAM key = m_nextKey++;
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_PARAM | (image >= 0 ? LVIF_IMAGE : 0u);
    it.iItem = GetItemCount();
    it.pszText = const_cast<LPTSTR>(row.texts[0].GetString());
    it.iImage = image;
    it.lParam = key;
    // Stored before the insertion so that the row can be found as soon as the item exists; a
    // failed insertion takes it out again.
    m_rows[key] = row;
    int n = InsertItem(&it);
    if (n < 0) {
        m_rows.erase(key);
        return -1;
    }
    for (int c = 1; c < columns; ++c) CListCtrl::SetItemText(n, c, row.texts[static_cast<size_t>(c)]);
    if (m_sortColumn >= 0) {
        Resort();
        // Sorting may have moved the new item, so its index is looked up again by its key.
        LVFINDINFO fi{};
        fi.flags = LVFI_PARAM;
        fi.lParam = key;
        n = FindItem(&fi);
    }
    return n;
}

CSortListCtrl::Row* CSortListCtrl::RowOf(int item) const {
    if (!m_hWnd || item < 0 || item >= GetItemCount()) return nullptr;
    // The base class's call is needed here: it returns the key, while this class's GetItemData
    // returns the caller's word and itself relies on RowOf.
    LPARAM key = static_cast<LPARAM>(CListCtrl::GetItemData(item));
    auto it = m_rows.find(key);
    return it == m_rows.end() ? nullptr : const_cast<Row*>(&it->second);
}

BOOL CSortListCtrl::DeleteItem(int item) { return CListCtrl::DeleteItem(item); }

BOOL CSortListCtrl::DeleteAllItems() {
    BOOL ok = CListCtrl::DeleteAllItems();
    if (ok) m_rows.clear();
    return ok;
}

BOOL CSortListCtrl::OnDeleteItem(NMHDR* h, LRESULT*) {
    // For this notification lParam is the item's data, here the key, so the stored row goes
    // together with its item.
    m_rows.erase(reinterpret_cast<NMLISTVIEW*>(h)->lParam);
    return FALSE;
}

BOOL CSortListCtrl::SetItemText(int item, int sub, LPCTSTR text) {
    Row* r = RowOf(item);
    if (!r || sub < 0 || sub >= static_cast<int>(r->texts.size())) return FALSE;
    // The stored text changes only after the control has taken the new one, so the two stay alike.
    // A sorted list is not sorted again here; the row keeps its place until the next sort.
    if (!CListCtrl::SetItemText(item, sub, text)) return FALSE;
    r->texts[static_cast<size_t>(sub)] = text ? text : "";
    return TRUE;
}

BOOL CSortListCtrl::SetItemData(int item, DWORD_PTR data) {
    Row* r = RowOf(item);
    if (!r) return FALSE;
    r->data = data;
    return TRUE;
}

DWORD_PTR CSortListCtrl::GetItemData(int item) const {
    Row* r = RowOf(item);
    return r ? r->data : 0;
}

namespace {
const QCollator& Collator() {
    static QCollator c = [] {
        QCollator x;
        x.setCaseSensitivity(Qt::CaseInsensitive);
        return x;
    }();
    return c;
}
// Runs of digits compare by their value ("10.0.0.9" before "10.0.0.10"),
// the text between them by the collation, case aside.
int NaturalCompare(const QString& a, const QString& b) {
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        bool da = a[i].isDigit(), db = b[j].isDigit();
        int si = i, sj = j;
        while (i < a.size() && a[i].isDigit() == da) ++i;
        while (j < b.size() && b[j].isDigit() == db) ++j;
        QStringView x = QStringView(a).mid(si, i - si), y = QStringView(b).mid(sj, j - sj);
        int r;
        if (da && db) {
            while (x.size() > 1 && x[0] == u'0') x = x.mid(1);
            while (y.size() > 1 && y[0] == u'0') y = y.mid(1);
            r = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
        } else {
            r = Collator().compare(x, y);
        }
        if (r) return r < 0 ? -1 : 1;
    }
    // At least one string is used up here; if the other has text left it comes later, so "img"
    // stands before "img2".
    return (a.size() - i) == (b.size() - j) ? 0 : (i >= a.size() ? -1 : 1);
}
bool Number(const CString& s, double* v) {
    const char* p = s.GetString();
    if (!*p) return false;
    char* end = nullptr;
    *v = std::strtod(p, &end);
    return end && !*end;
}
}  // namespace

int CALLBACK CSortListCtrl::Compare(LPARAM a, LPARAM b, LPARAM self) {
    auto* me = reinterpret_cast<CSortListCtrl*>(self);
    auto ia = me->m_rows.find(a), ib = me->m_rows.find(b);
    if (ia == me->m_rows.end() || ib == me->m_rows.end()) return 0;
    size_t c = static_cast<size_t>(me->m_sortColumn);
    const CString& x = c < ia->second.texts.size() ? ia->second.texts[c] : CString();
    const CString& y = c < ib->second.texts.size() ? ib->second.texts[c] : CString();
    int r;
    double dx, dy;
    // Two plain numbers compare by value: 1.25 comes before 1.5, where comparing runs of digits
    // would put 5 before 25.
    if (Number(x, &dx) && Number(y, &dy)) r = dx < dy ? -1 : dx > dy ? 1 : 0;
    else r = NaturalCompare(QString::fromUtf8(x.GetString()), QString::fromUtf8(y.GetString()));
    if (r == 0) r = a < b ? -1 : a > b ? 1 : 0;  // equal texts keep the order they came in
    // The sign turns the tie-break too, so in a descending sort equal texts stand latest first.
    return me->m_ascending ? r : -r;
}

void CSortListCtrl::Resort() {
    if (m_sortColumn < 0) return;
    SortItems(&CSortListCtrl::Compare, reinterpret_cast<DWORD_PTR>(this));
    // The selected row may have a new index after sorting, and the parent knows rows by index.
    TellSelection();
}

void CSortListCtrl::ShowArrow() {
    LVCOLUMN col{};
    col.mask = LVCF_FMT;
    for (int c = 0; GetColumn(c, &col); ++c) {
        int fmt = col.fmt & ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == m_sortColumn) fmt |= m_ascending ? HDF_SORTUP : HDF_SORTDOWN;
        if (fmt != col.fmt) {
            LVCOLUMN set{};
            set.mask = LVCF_FMT;
            set.fmt = fmt;
            SetColumn(c, &set);
        }
        col.mask = LVCF_FMT;
    }
}

BOOL CSortListCtrl::Sort(int column, BOOL ascending) {
    LVCOLUMN col{};
    col.mask = LVCF_FMT;
    if (!m_hWnd || column < 0 || !GetColumn(column, &col)) return FALSE;
    // Both fields must be set before the two calls below, which read them.
    m_sortColumn = column;
    m_ascending = ascending ? TRUE : FALSE;
    ShowArrow();
    Resort();
    return TRUE;
}

BOOL CSortListCtrl::OnColumnClick(NMHDR* h, LRESULT*) {
    int c = reinterpret_cast<NMLISTVIEW*>(h)->iSubItem;
    Sort(c, c == m_sortColumn ? !m_ascending : TRUE);
    return FALSE;  // the parent hears of the click too
}

void CSortListCtrl::TellSelection() {
    int sel = GetNextItem(-1, LVNI_SELECTED);
    if (sel == m_lastSel) return;
    // Stored before the message is sent, so a parent that changes the selection in its handler is
    // compared with the new value. An index of -1 tells that nothing is selected.
    m_lastSel = sel;
    if (CWnd* p = GetParent()) p->SendMessage(WM_SORTLIST_SELCHANGED, static_cast<WPARAM>(sel), 0);
}

BOOL CSortListCtrl::OnItemChanged(NMHDR* h, LRESULT*) {
    auto* nm = reinterpret_cast<NMLISTVIEW*>(h);
    if ((nm->uChanged & LVIF_STATE) && ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED)) TellSelection();
    return FALSE;
}

BOOL CSortListCtrl::OnItemActivate(NMHDR* h, LRESULT*) {
    int row = reinterpret_cast<NMITEMACTIVATE*>(h)->iItem;
    if (row >= 0)
        if (CWnd* p = GetParent()) p->SendMessage(WM_SORTLIST_ACTIVATE, static_cast<WPARAM>(row), 0);
    return FALSE;
}

CString CSortListCtrl::Section() const {
    CString name = m_name;
    // Without a name the control id serves: id 1005 gives "List1005". Unnamed lists with the same
    // id share one entry.
    if (name.IsEmpty()) name.Format("List%d", GetDlgCtrlID());
    return "SortListCtrl\\" + name;
}

BOOL CSortListCtrl::SaveColumnInfo() {
    CWinApp* app = AfxGetApp();
    if (!app || !m_hWnd) return FALSE;
    // "w0,w1,...;sort column;ascending"
    CString widths;
    LVCOLUMN col{};
    col.mask = LVCF_WIDTH;
    int n = 0;
    for (; GetColumn(n, &col); ++n) {
        CString w;
        w.Format(n ? ",%d" : "%d", col.cx);
        widths += w;
    }
    if (n == 0) return FALSE;
    CString value;
    // Widths 120 and 60, sorted descending by the second column, give "120,60;1;0"; an unsorted
    // list stores -1 as its column.
    value.Format("%s;%d;%d", widths.GetString(), m_sortColumn, m_ascending ? 1 : 0);
    return app->WriteProfileString(Section(), "Columns", value);
}

BOOL CSortListCtrl::LoadColumnInfo() {
    CWinApp* app = AfxGetApp();
    if (!app || !m_hWnd) return FALSE;
    std::string v(app->GetProfileString(Section(), "Columns", "").GetString());
    if (v.empty()) return FALSE;
    std::vector<int> widths;
    size_t semi = v.find(';');
    std::string w = v.substr(0, semi);
    for (size_t at = 0; at <= w.size();) {
        size_t comma = w.find(',', at);
        std::string one = w.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        long x = std::strtol(one.c_str(), &end, 10);
        if (one.empty() || !end || *end || x < 0 || x > 10000) return FALSE;  // a damaged entry is ignored
        widths.push_back(static_cast<int>(x));
        at = comma == std::string::npos ? w.size() + 1 : comma + 1;
    }
    LVCOLUMN col{};
    col.mask = LVCF_WIDTH;
    int n = 0;
    while (GetColumn(n, &col)) ++n;
    // Widths saved for another number of columns are refused before one of them is applied.
    if (n != static_cast<int>(widths.size())) return FALSE;
    for (int c = 0; c < n; ++c) SetColumnWidth(c, widths[static_cast<size_t>(c)]);
    int sortCol = -1, asc = 1;
    // The sort part may be missing or hold -1; the widths still count and the present sort stays.
    // "120,60;1;0" leads to Sort(1, FALSE).
    if (semi != std::string::npos && std::sscanf(v.c_str() + semi + 1, "%d;%d", &sortCol, &asc) == 2 && sortCol >= 0 &&
        sortCol < n)
        Sort(sortCol, asc != 0);
    return TRUE;
}

void CSortListCtrl::OnDestroy() {
    m_rows.clear();
    CListCtrl::OnDestroy();
}

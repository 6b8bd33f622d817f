// The filter pages of the options sheet.
#include <admin/DialogPropertyPageFilters.h>
#include <admin/OptionsResource.h>

#include "AdminUi.h"
#include "StoreSupport.h"

#include <shell/FrameRecords.h>
#include <shell/UserCache.h>

// Shows the user's filter rows as a checklist and stores the marks again. Four small classes pick
// the template, table, change message and failure text; the shared base does the work. Reload
// reads the rows into m_rows, and on the event pages BuildEventEntries also fills m_entries, which
// then supplies the visible lines. OnGetItemData hands the list its cells on request. Clicks and
// the two buttons change the marks, and SaveSettings writes m_rows.
IMPLEMENT_DYNAMIC(CDialogPropertyPageFilterList, COptionPage)
BEGIN_MESSAGE_MAP(CDialogPropertyPageFilterList, COptionPage)
ON_MESSAGE(WM_QUICKLIST_GETLISTITEMDATA, OnGetItemData)
ON_MESSAGE(WM_QUICKLIST_CLICK, OnListClick)
ON_BN_CLICKED(IDC_OPT_SELECT_ALL, OnSelectAll)
ON_BN_CLICKED(IDC_OPT_SELECT_NONE, OnSelectNone)
END_MESSAGE_MAP()

CDialogPropertyPageFilterList::CDialogPropertyPageFilterList(UINT nIDTemplate, UINT nListID, admin::FilterTable table,
                                                             UINT nMessage, UINT nGoneTextID)
    : COptionPage(nIDTemplate, nMessage, true), m_nListID(nListID), m_table(table), m_nGoneTextID(nGoneTextID) {
    admin::MakeDialogFont(m_font, FW_NORMAL);
}

CDialogPropertyPageFilterList::~CDialogPropertyPageFilterList() = default;

CDialogPropertyPageDevice::CDialogPropertyPageDevice()
    : CDialogPropertyPageFilterList(IDD_OPT_DEVICE, IDC_OPT_DEVICE_LIST, admin::FilterTable::Device,
                                    WM_FILTERDEVICECHANGED, IDS_OPT_NO_FILTERS) {}
// Uses the same template and list id as the device page; the table, the change message and the
// failure text set the two apart.
CDialogPropertyPageAlarmDevice::CDialogPropertyPageAlarmDevice()
    : CDialogPropertyPageFilterList(IDD_OPT_DEVICE, IDC_OPT_DEVICE_LIST, admin::FilterTable::AlarmDevice,
                                    WM_ALARMFILTERDEVICECHANGED, IDS_OPT_NO_ALARM_FILTERS) {}
CDialogPropertyPageEvent::CDialogPropertyPageEvent()
    : CDialogPropertyPageFilterList(IDD_OPT_EVENT, IDC_OPT_EVENT_LIST, admin::FilterTable::Event,
                                    WM_FILTEREVENTCHANGED, IDS_OPT_NO_EVENT_FILTERS) {}
CDialogPropertyPageAlarmEvent::CDialogPropertyPageAlarmEvent()
    : CDialogPropertyPageFilterList(IDD_OPT_EVENT, IDC_OPT_EVENT_LIST, admin::FilterTable::AlarmEvent,
                                    WM_ALARMFILTEREVENTCHANGED, IDS_OPT_NO_ALARM_EVENT_FILTERS) {}

// Decides what a line stands for: an entry of m_entries when true, a row of m_rows when false.
// Indexing must follow this choice, since on the device pages m_entries stays empty.
bool CDialogPropertyPageFilterList::IsEventPage() const {
    return m_table == admin::FilterTable::Event || m_table == admin::FilterTable::AlarmEvent;
}

namespace {
// The check column's two pictures on the background of a line's state.
void MakeCheckImages(CImageList& list, COLORREF background) {
    // A list that already has a handle is left alone, so a second InitControls adds no further
    // pictures.
    if (list.GetSafeHandle() || !list.Create(17, 17, ILC_COLOR32 | ILC_MASK, 2, 1)) return;
    list.SetBkColor(background);
    for (UINT id : {IDI_OPT_UNCHECKED, IDI_OPT_CHECKED})
        if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(id))) {
            list.Add(icon);
            ::DestroyIcon(icon);
        }
}
}  // namespace

void CDialogPropertyPageFilterList::InitControls() {
    MakeCheckImages(m_images, GetSysColor(COLOR_WINDOW));
    MakeCheckImages(m_selectedImages, GetSysColor(COLOR_HIGHLIGHT));
    // Subclassing comes first: the calls below need m_list to have a window.
    m_list.SubclassDlgItem(m_nListID, this);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    m_list.InsertColumn(0, admin::LoadText(IDS_OPT_NAME), LVCFMT_LEFT, 300);
    m_list.EnableToolTips(TRUE);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)), TRUE);
    m_list.SetBkColor(GetSysColor(COLOR_WINDOW));
}

void CDialogPropertyPageFilterList::ShowSettings() { Reload(); }

void CDialogPropertyPageFilterList::Reload() {
    m_rows.clear();
    m_entries.clear();
    // The rows are already cleared, so the control is told of zero lines before the read starts.
    if (m_list.m_hWnd) m_list.SetItemCount(0);
    std::vector<admin::tagFilterRow> read;
    // Without a database the vector stays empty and the page shows no lines.
    if (CDatabase* db = shell::SetupDb()) admin::LoadFilterRows(*db, m_table, _UserInfo.UserID, read);
    if (IsEventPage()) {
        const auto kind = m_table == admin::FilterTable::AlarmEvent ? admin::EventFilterKind::AlarmEvent
                                                                    : admin::EventFilterKind::Event;
        admin::BuildEventEntries(kind, read, m_rows, m_entries);
    } else {
        m_rows = std::move(read);
    }
    // The selection is kept by position, not by row: with 4 lines, 3 stays selected and 4 becomes
    // -1.
    if (m_nSelected >= LineCount()) m_nSelected = -1;
    if (m_list.m_hWnd) m_list.SetItemCount(LineCount());
}

int CDialogPropertyPageFilterList::LineCount() const {
    return static_cast<int>(IsEventPage() ? m_entries.size() : m_rows.size());
}

bool CDialogPropertyPageFilterList::IsLineMarked(int line) const {
    // The test must come before the cast, where -1 would turn into a huge index.
    if (line < 0 || line >= LineCount()) return false;
    const size_t i = static_cast<size_t>(line);
    return IsEventPage() ? m_entries[i].First.Select != 0 : m_rows[i].Select != 0;
}

CString CDialogPropertyPageFilterList::LineName(int line) const {
    if (line < 0 || line >= LineCount()) return "";
    const size_t i = static_cast<size_t>(line);
    return IsEventPage() ? ZYV_FIELD(m_entries[i].Name) : ZYV_FIELD(m_rows[i].Name);
}

LRESULT CDialogPropertyPageFilterList::OnGetItemData(WPARAM, LPARAM lParam) {
    auto* cell = reinterpret_cast<CQuickList::CListItemData*>(lParam);
    if (!cell) return 0;
    const int line = cell->GetItem();
    cell->m_text = LineName(line);
    cell->m_tooltip = cell->m_text;
    if (cell->GetSubItem() == 0) {
        // Image 1 stands for a marked line and 0 for an unmarked one, matching the order of the
        // ids in MakeCheckImages.
        cell->m_image.m_imageID = IsLineMarked(line) ? 1 : 0;
        // The pictures have their own background colour, so the line last clicked takes the set
        // made for the highlight colour.
        cell->m_image.m_imageList = line == m_nSelected ? &m_selectedImages : &m_images;
        cell->m_image.m_selectedImageList = &m_selectedImages;
    }
    cell->m_colors.m_textColor = GetSysColor(COLOR_WINDOWTEXT);
    cell->m_colors.m_backColor = GetSysColor(COLOR_WINDOW);
    cell->m_colors.m_selectedTextColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    cell->m_colors.m_selectedBackColor = GetSysColor(COLOR_HIGHLIGHT);
    return 0;
}

LRESULT CDialogPropertyPageFilterList::OnListClick(WPARAM, LPARAM lParam) {
    const auto* hit = reinterpret_cast<const CQuickList::CListHitInfo*>(lParam);
    if (hit) ClickLine(hit->m_item);
    return 0;
}

void CDialogPropertyPageFilterList::ClickLine(int line) {
    // Set before the range test, so a click outside the lines still moves the selection off the
    // old line.
    m_nSelected = line;
    if (line < 0 || line >= LineCount()) return;
    const size_t i = static_cast<size_t>(line);
    // The entry and the rows behind it must change together, since SaveSettings writes m_rows and
    // not m_entries.
    if (IsEventPage()) admin::ToggleEventEntry(m_entries[i], m_rows);
    else m_rows[i].Select = m_rows[i].Select ? 0 : 1;
    // The count is unchanged; setting it again makes a virtual list redraw and fetch its cells
    // anew.
    if (m_list.m_hWnd) m_list.SetItemCount(LineCount());
    SetChanged();
}

void CDialogPropertyPageFilterList::SelectAll(bool marked) {
    SetChanged();
    if (IsEventPage()) {
        for (admin::tagFilterEntry& e : m_entries) admin::SetEventEntry(e, m_rows, marked);
    } else {
        for (admin::tagFilterRow& r : m_rows) r.Select = marked ? 1 : 0;
    }
    if (m_list.m_hWnd) m_list.SetItemCount(LineCount());
}

void CDialogPropertyPageFilterList::OnSelectAll() { SelectAll(true); }
void CDialogPropertyPageFilterList::OnSelectNone() { SelectAll(false); }

bool CDialogPropertyPageFilterList::SaveSettings() {
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    std::vector<int> gone;
    const admin::StoreResult r = admin::SaveFilterRows(*db, m_table, _UserInfo.UserID, m_rows, &gone);
    // A result other than Stored fails the save with one message; rows listed in gone are reported
    // below but leave the save successful.
    if (r != admin::StoreResult::Stored) {
        shell::ShowStringBox(m_nGoneTextID);
        return false;
    }
    // A row whose id no longer finds it, while its device or item has a row
    // of the user, was not written: its message, once per row.
    for (size_t i = 0; i < gone.size(); ++i) shell::ShowStringBox(m_nGoneTextID);
    return true;
}

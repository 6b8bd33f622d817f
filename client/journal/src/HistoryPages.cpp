// The two query pages of the journal window: filters, time span, search.
#include <journal/DialogHistory.h>

#include <shell/UserCache.h>

#include <mfc/msgbox.h>

namespace {

struct Place {
    UINT id;
    int x, y, w, h;
};
// Positions in pixels, set when a page is initialised.
const Place kLogonPlaces[] = {
    {1547, 5, 15, 260, 76},   {1532, 20, 35, 75, 15},   {1279, 95, 33, 160, 20},  {1535, 20, 60, 75, 15},
    {1058, 95, 58, 160, 20},  {1548, 5, 101, 260, 133}, {1541, 20, 125, 75, 15},  {1280, 95, 123, 160, 20},
    {1540, 20, 150, 75, 15},  {1305, 95, 148, 79, 20},  {1306, 176, 148, 79, 20}, {1542, 20, 175, 75, 15},
    {1307, 95, 173, 79, 20},  {1308, 176, 173, 79, 20}, {1543, 20, 200, 75, 15},  {1284, 95, 198, 79, 20},
    {1282, 176, 198, 79, 20}, {1551, 5, 244, 260, 73},  {1553, 21, 265, 75, 15},  {1283, 20, 285, 235, 20},
    {1520, 148, 327, 58, 30}, {1521, 207, 327, 58, 30},
};
// Control ids are reused between the pages, so the tables must stay apart: 1283 is the action list
// on the logon page but the time type list here, with another place and width.
const Place kEventPlaces[] = {
    {1558, 5, 15, 260, 57},   {1281, 20, 38, 235, 20},  {1548, 5, 82, 260, 152},  {1549, 95, 100, 75, 15},
    {1550, 180, 100, 75, 15}, {1541, 20, 125, 75, 15},  {1283, 95, 123, 160, 20}, {1540, 20, 150, 75, 15},
    {1305, 95, 148, 79, 20},  {1306, 176, 148, 79, 20}, {1542, 20, 175, 75, 15},  {1307, 95, 173, 79, 20},
    {1308, 176, 173, 79, 20}, {1543, 20, 200, 75, 15},  {1284, 95, 198, 79, 20},  {1285, 176, 198, 79, 20},
    {1546, 5, 244, 260, 57},  {1323, 20, 268, 235, 20}, {1547, 5, 311, 260, 76},  {1532, 20, 335, 75, 15},
    {1279, 95, 333, 160, 20}, {1535, 20, 360, 75, 15},  {1058, 95, 358, 160, 20}, {1520, 148, 400, 58, 30},
    {1521, 207, 400, 58, 30},
};

// Replaces the whole content of a combo box. CB_RESETCONTENT also drops the selection, so the
// callers set one afterwards.
void Combo(CWnd* page, UINT id, std::initializer_list<std::pair<CString, int>> entries) {
    page->SendDlgItemMessage(id, CB_RESETCONTENT);
    for (const auto& [text, data] : entries) {
        // The data goes to the index that CB_ADDSTRING returns, not to a running counter, because
        // a sorting combo box may insert the text elsewhere.
        const int at = static_cast<int>(page->SendDlgItemMessage(id, CB_ADDSTRING, 0, (LPARAM)text.GetString()));
        page->SendDlgItemMessage(id, CB_SETITEMDATA, at, data);
    }
}
void AddEntry(CWnd* page, UINT id, const CString& text, int data) {
    const int at = static_cast<int>(page->SendDlgItemMessage(id, CB_ADDSTRING, 0, (LPARAM)text.GetString()));
    page->SendDlgItemMessage(id, CB_SETITEMDATA, at, data);
}
int Sel(const CWnd* page, UINT id) { return static_cast<int>(page->SendDlgItemMessage(id, CB_GETCURSEL)); }
// No selection gives 0, the same value the "all" entries carry, and a filter field of 0 adds no
// condition to the search.
int SelData(const CWnd* page, UINT id) {
    const int s = Sel(page, id);
    return s < 0 ? 0 : static_cast<int>(page->SendDlgItemMessage(id, CB_GETITEMDATA, s));
}
void Enable(CWnd* page, UINT id, bool on) {
    if (CWnd* w = page->GetDlgItem(id)) w->EnableWindow(on);
}
int GroupOfUser() {
    CJournalHost* host = GetJournalHost();
    return host ? host->GetUserGroupID() : 0;
}
// Without a journal window the callers get empty tables instead of a null reference, so their
// loops simply run zero times.
const JournalNames& Names() {
    static const JournalNames none;
    return JournalWindow ? JournalWindow->m_names : none;
}

}  // namespace

BEGIN_MESSAGE_MAP(CHistoryPageBase, CDialog)
ON_WM_CREATE()
ON_WM_TIMER()
ON_BN_CLICKED(1520, OnInitialize)
ON_BN_CLICKED(1521, OnSearch)
ON_CBN_SELCHANGE(1279, OnGroupChanged)
ON_NOTIFY(DTN_DATETIMECHANGE, 1305, OnStartDateChanged)
END_MESSAGE_MAP()

CHistoryListBase* CHistoryPageBase::List() const {
    if (!m_pQuery) return nullptr;
    // Both casts go to the common base so that the conditional has one type. The result may be
    // null, and callers test it.
    return m_search.Kind() == JournalKind::Logon ? static_cast<CHistoryListBase*>(m_pQuery->m_pLoginList)
                                                 : static_cast<CHistoryListBase*>(m_pQuery->m_pEventList);
}

int CHistoryPageBase::OnCreate(LPCREATESTRUCT cs) {
    if (CDialog::OnCreate(cs) == -1) return -1;
    // WM_CREATE arrives before the dialog's child controls exist, so the filters cannot be filled
    // here. The timer puts that off until the controls are there.
    SetTimer(1, 100);
    return 0;
}

void CHistoryPageBase::OnTimer(UINT_PTR id) {
    if (id != 1) return;
    // A Windows timer repeats until it is killed. Without this the user's filter choices would be
    // reset again and again.
    KillTimer(1);
    ResetFilters();
}

BOOL CHistoryPageBase::OnInitDialog() {
    CDialog::OnInitDialog();
    const bool logon = m_search.Kind() == JournalKind::Logon;
    const Place* places = logon ? kLogonPlaces : kEventPlaces;
    const size_t n = logon ? std::size(kLogonPlaces) : std::size(kEventPlaces);
    for (size_t i = 0; i < n; ++i)
        if (CWnd* w = GetDlgItem(places[i].id)) w->MoveWindow(places[i].x, places[i].y, places[i].w, places[i].h);
    // Turns the two time pickers to a 24-hour clock with seconds. The date pickers 1305 and 1307
    // keep their own format.
    for (UINT id : {1306u, 1308u}) SendDlgItemMessage(id, DTM_SETFORMAT, 0, (LPARAM) "HH:mm:ss");
    return TRUE;
}

BOOL CHistoryPageBase::PreTranslateMessage(MSG* pMsg) {
    // CDialog would take Enter and Escape as OK and Cancel and end the page, so both keys are
    // swallowed whichever control has the focus.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void CHistoryPageBase::SetPicker(UINT id, std::time_t t) {
    SYSTEMTIME st{};
    if (CTime(t).GetAsSystemTime(st)) SendDlgItemMessage(id, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&st);
}

std::time_t CHistoryPageBase::Picker(UINT id) {
    SYSTEMTIME st{};
    // A picker without a valid date reads as 0, which later steps take as the start of 1970.
    if (SendDlgItemMessage(id, DTM_GETSYSTEMTIME, 0, (LPARAM)&st) != GDT_VALID) return 0;
    return static_cast<std::time_t>(CTime(st).GetTime());
}

void CHistoryPageBase::FillUsers(int groupEntry) {
    const JournalNames& n = Names();
    const int group = GroupOfUser();
    SendDlgItemMessage(1058, CB_RESETCONTENT);
    AddEntry(this, 1058, JournalText(603), 0);
    int wanted = 0;
    // A user outside group 1 sees the users of the own group, whatever entry was passed. For group
    // 1 the entry is a combo position: 0 means all groups, and 2 picks n.groups[1]. This relies on
    // ResetFilters adding the groups in table order after the "all" entry.
    if (group != 1) wanted = group;
    else if (groupEntry >= 1 && groupEntry <= static_cast<int>(n.groups.size()))
        wanted = n.groups[static_cast<size_t>(groupEntry - 1)].UserGroupID;
    for (const tagHistoryUser& u : n.users)
        if (!wanted || u.UserGroupID == wanted) AddEntry(this, 1058, u.Name, u.UserID);
    SendDlgItemMessage(1058, CB_SETCURSEL, 0);
}

// The type is the position in the time type list. 0 leaves just the start date open, 1 opens both
// dates and both times, 2 opens start date, start time and duration, and 3 opens the duration
// alone.
void CHistoryPageBase::EnableTimeControls(int type) {
    Enable(this, 1305, type <= 2);
    Enable(this, 1306, type == 1 || type == 2);
    Enable(this, 1307, type == 1);
    Enable(this, 1308, type == 1);
    Enable(this, 1284, type >= 2);
    Enable(this, m_nDurationUnitId, type >= 2);
}

// Puts all filters back to their first state: all entries, type 0 and today from 00:00:00 to
// 23:59:59. The selections are set by message, which sends no CBN_SELCHANGE, so dependent lists
// and enabled states must be updated here by direct calls.
void CHistoryPageBase::ResetFilters() {
    const JournalNames& n = Names();
    const int group = GroupOfUser();
    SendDlgItemMessage(1279, CB_RESETCONTENT);
    // Group 1 may choose among all groups. Others get their own group as the single entry, or an
    // empty list when the name tables don't hold it.
    if (group == 1) {
        AddEntry(this, 1279, JournalText(603), 0);
        for (const tagHistoryUserGroup& g : n.groups) AddEntry(this, 1279, g.Name, g.UserGroupID);
    } else if (const tagHistoryUserGroup* own = n.Group(group)) {
        AddEntry(this, 1279, own->Name, own->UserGroupID);
    }
    SendDlgItemMessage(1279, CB_SETCURSEL, 0);
    FillUsers(0);
    // The time type list has a different id on each page. The wrong id on the logon page would
    // overwrite its action list.
    const UINT typeId = m_search.Kind() == JournalKind::Logon ? 1280 : 1283;
    Combo(this, typeId, {{JournalText(653), 0}, {JournalText(604), 1}, {JournalText(605), 2}, {JournalText(606), 3}});
    SendDlgItemMessage(typeId, CB_SETCURSEL, 0);
    const std::time_t now = std::time(nullptr);
    for (UINT id : {1305u, 1306u, 1307u, 1308u}) SetPicker(id, now);
    std::tm day{};
    localtime_r(&now, &day);
    day.tm_hour = 0;
    day.tm_min = 0;
    day.tm_sec = 0;
    // A value of -1 lets mktime work out daylight saving itself. It writes its finding back into
    // the structure, hence the second -1 before the end of the day is computed.
    day.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&day);
    SetPicker(1306, midnight);
    SetPicker(1307, now);
    day.tm_hour = 23;
    day.tm_min = 59;
    day.tm_sec = 59;
    day.tm_isdst = -1;
    SetPicker(1308, std::mktime(&day));
    Combo(this, 1284, {{" 10", 0}, {" 30", 1}, {" 60", 2}});
    SendDlgItemMessage(1284, CB_SETCURSEL, 0);
    // The unit list is left on entry 1, which has to fit the 10, 30 and 60 put into 1284 just
    // above. OnDurationUnitChanged pairs them the same way.
    Combo(this, m_nDurationUnitId, {{JournalText(608), 0}, {JournalText(609), 1}});
    SendDlgItemMessage(m_nDurationUnitId, CB_SETCURSEL, 1);
    FillOwnLists();
    EnableTimeControls(0);
}

void CHistoryPageBase::OnInitialize() {
    ResetFilters();
    // The result is dropped along with the list, so no page of the old search can be asked for
    // after the filters changed.
    if (CHistoryListBase* list = List()) {
        m_search.Reset();
        list->Clear();
    }
}

void CHistoryPageBase::OnTimeTypeChanged() {
    const UINT typeId = m_search.Kind() == JournalKind::Logon ? 1280 : 1283;
    const int type = Sel(this, typeId);
    EnableTimeControls(type);
    // Going back to type 0 closes the end date and the times for input, so they are rewritten to
    // cover the whole start day. Values left from another type would otherwise still enter the
    // search unseen.
    if (type == 0) {
        const std::time_t start = Picker(1305);
        SetPicker(1307, start);
        std::tm d{};
        localtime_r(&start, &d);
        d.tm_hour = d.tm_min = d.tm_sec = 0;
        d.tm_isdst = -1;
        SetPicker(1306, std::mktime(&d));
        d.tm_hour = 23;
        d.tm_min = d.tm_sec = 59;
        d.tm_isdst = -1;
        SetPicker(1308, std::mktime(&d));
    }
}

void CHistoryPageBase::OnDurationUnitChanged() {
    // RunSearch passes on the positions in both lists, not the texts, so the order of these
    // entries carries their meaning and must not change alone.
    if (Sel(this, m_nDurationUnitId) == 0) Combo(this, 1284, {{" 1", 0}, {" 3", 1}, {" 6", 2}, {" 12", 3}, {" 24", 4}});
    else Combo(this, 1284, {{" 10", 0}, {" 30", 1}, {" 60", 2}});
    SendDlgItemMessage(1284, CB_SETCURSEL, 0);
}

void CHistoryPageBase::OnGroupChanged() { FillUsers(Sel(this, 1279)); }

void CHistoryPageBase::OnStartDateChanged(NMHDR*, LRESULT* result) {
    const UINT typeId = m_search.Kind() == JournalKind::Logon ? 1280 : 1283;
    // With type 0 the end date is disabled and has to follow the start date, or the span would end
    // on another day.
    if (Sel(this, typeId) == 0) SetPicker(1307, Picker(1305));
    *result = 0;
}

BOOL CHistoryPageBase::OnSearch() { return RunSearch(false); }

// Repeats the search with the current filters but stays on the shown page, and leaves out rows
// that were journaled after the old result.
void CHistoryPageBase::Recount() { RunSearch(true); }

BOOL CHistoryPageBase::RunSearch(bool recount) {
    const UINT typeId = m_search.Kind() == JournalKind::Logon ? 1280 : 1283;
    const int type = Sel(this, typeId);
    // Builds one moment from two controls: the day comes from the date picker and the clock from
    // the time picker.
    auto joined = [&](UINT date, UINT time) {
        const tagHistoryTime t = ComposeJournalTime(Picker(date), Picker(time));
        return static_cast<std::time_t>(t.Time);
    };
    const JournalSpan span =
        CheckJournalSpan(type, joined(1305, 1306), joined(1307, 1308),
                         JournalDurationSeconds(Sel(this, m_nDurationUnitId), Sel(this, 1284)), std::time(nullptr));
    // A corrected moment goes to both controls of its pair, as each shows its own part of it. This
    // happens before the refusal below, so the user sees the adjusted values even when no search
    // runs.
    if (span.setStart) {
        SetPicker(1305, span.start);
        SetPicker(1306, span.start);
    }
    if (span.setEnd) {
        SetPicker(1307, span.end);
        SetPicker(1308, span.end);
    }
    if (span.refused) {
        AfxMessageBox(JournalText(580), MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    // The name tables decide which rows count, so they are reloaded before the search reads them.
    if (JournalWindow) JournalWindow->ReloadNameTables();
    // Read again from the pickers, since the check may have moved them. The search then uses
    // exactly what the page shows.
    const tagHistoryTime start = ComposeJournalTime(Picker(1305), Picker(1306));
    const tagHistoryTime end = ComposeJournalTime(Picker(1307), Picker(1308));
    CHistoryListBase* list = List();
    if (!list) return FALSE;
    if (JournalWindow) m_search.SetFolder(JournalWindow->m_strDataFolder);
    m_search.SetNames(&Names());
    const int shown = list->m_nCurrentPage;
    list->SetStatus(JournalText(589));
    m_search.Search(ReadFilter(), Clock(), start, end, recount);
    CString status;
    status.Format(" %d %s", m_search.Total(), JournalText(590).GetString());
    list->SetStatus(status);
    // A new search opens page 1. A recount keeps the page within the new count: page 7 of a result
    // that shrank to 5 pages becomes 5. An empty result gives 0 in both cases, and then no page is
    // shown.
    const int page = recount ? std::min(std::max(shown, 1), m_search.PageCount()) : (m_search.PageCount() ? 1 : 0);
    list->m_nCurrentPage = 0;
    list->Clear();
    list->SetStatus(status);
    if (page > 0) list->ShowPage(page);
    list->UpdateButtons();
    return TRUE;
}

// ---- the logon page ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogHistoryLoginPage, CHistoryPageBase)
ON_CBN_SELCHANGE(1280, OnTimeTypeChanged)
ON_CBN_SELCHANGE(1282, OnDurationUnitChanged)
END_MESSAGE_MAP()

void CDialogHistoryLoginPage::FillOwnLists() {
    const JournalNames& n = Names();
    SendDlgItemMessage(1283, CB_RESETCONTENT);
    AddEntry(this, 1283, JournalText(603), 0);
    for (const tagHistoryLogonAction& a : n.logonActions) AddEntry(this, 1283, a.Text, a.LogonActionID);
    SendDlgItemMessage(1283, CB_SETCURSEL, 0);
}

JournalFilter CDialogHistoryLoginPage::ReadFilter() {
    JournalFilter f;
    f.UserID = SelData(this, 1058);
    // Users outside group 1 are held to their own group here, independent of what the combo box
    // shows.
    f.UserGroupID = GroupOfUser() == 1 ? SelData(this, 1279) : GroupOfUser();
    f.LogonActionID = SelData(this, 1283);
    return f;
}

// ---- the device-event page --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialogHistoryNormalEventPage, CHistoryPageBase)
ON_CBN_SELCHANGE(1283, OnTimeTypeChanged)
ON_CBN_SELCHANGE(1285, OnDurationUnitChanged)
ON_CBN_SELCHANGE(1323, OnDeviceChanged)
ON_BN_CLICKED(1549, OnDeviceClock)
ON_BN_CLICKED(1550, OnPcClock)
END_MESSAGE_MAP()

void CDialogHistoryNormalEventPage::FillOwnLists() {
    const JournalNames& n = Names();
    SendDlgItemMessage(1281, CB_RESETCONTENT);
    AddEntry(this, 1281, JournalText(603), 0);
    // The table of event names is longer than what can be chosen here: the list takes just the ids
    // 19 to 28 and 58 to 60.
    for (const tagHistoryEventItem& e : n.eventItems)
        if ((e.EventItemID >= 19 && e.EventItemID <= 28) || (e.EventItemID >= 58 && e.EventItemID <= 60))
            AddEntry(this, 1281, e.Name, e.EventItemID);
    SendDlgItemMessage(1281, CB_SETCURSEL, 0);
    SendDlgItemMessage(1323, CB_RESETCONTENT);
    AddEntry(this, 1323, JournalText(603), 0);
    if (GroupOfUser() == 1) {
        for (const tagHistoryDevice& d : n.devices) AddEntry(this, 1323, d.Name, d.DeviceID);
    } else {
        // Other users are offered a device when at least one of its camera flags is set and the
        // name tables know it. The loop stops at 64 even if FlagCount is larger.
        for (const tagDeviceAccessInfo& a : _CameraAccess) {
            bool any = false;
            for (int i = 0; i < a.FlagCount && i < 64; ++i) any |= a.Flags[i] != 0;
            if (any && n.Device(a.DeviceID)) AddEntry(this, 1323, n.DeviceName(a.DeviceID), a.DeviceID);
        }
    }
    SendDlgItemMessage(1323, CB_SETCURSEL, 0);
    // The list starts on "all devices", and the device clock needs one chosen device, so the PC
    // clock is checked and 1549 is disabled.
    CheckDlgButton(1550, BST_CHECKED);
    CheckDlgButton(1549, BST_UNCHECKED);
    if (CWnd* w = GetDlgItem(1549)) w->EnableWindow(FALSE);
}

void CDialogHistoryNormalEventPage::OnDeviceChanged() {
    // Position 0 is "all devices" and -1 is no selection; both count as no single device. The
    // choice must fall back to the PC clock then, because a disabled button can still be checked.
    const bool any = Sel(this, 1323) <= 0;
    if (CWnd* w = GetDlgItem(1549)) w->EnableWindow(!any);
    if (any) {
        CheckDlgButton(1549, BST_UNCHECKED);
        CheckDlgButton(1550, BST_CHECKED);
    }
}

void CDialogHistoryNormalEventPage::OnDeviceClock() {
    CheckDlgButton(1549, BST_CHECKED);
    CheckDlgButton(1550, BST_UNCHECKED);
}

void CDialogHistoryNormalEventPage::OnPcClock() {
    CheckDlgButton(1549, BST_UNCHECKED);
    CheckDlgButton(1550, BST_CHECKED);
}

JournalClock CDialogHistoryNormalEventPage::Clock() {
    return IsDlgButtonChecked(1549) == BST_CHECKED ? JournalClock::Device : JournalClock::PC;
}

JournalFilter CDialogHistoryNormalEventPage::ReadFilter() {
    JournalFilter f;
    f.UserID = SelData(this, 1058);
    f.UserGroupID = GroupOfUser() == 1 ? SelData(this, 1279) : GroupOfUser();
    f.EventItemID = SelData(this, 1281);
    f.DeviceID = SelData(this, 1323);
    return f;
}

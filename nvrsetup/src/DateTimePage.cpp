/*
 * Runs a settings page with three tabs for the machine's clock, its time zone with the daylight
 * switch, and setting the clock from a time server. The zone list loads its entries from the
 * registry and owns them; the page fills its combo box in the same order and uses the selection as
 * an index into the list. Changes on the first two tabs only raise flags, which ApplyChanges acts
 * on later. The third tab has its own button, which asks the server for an offset and sets the
 * clock at once.
 */
#include <quorlan/DateTimePage.h>

#include <quorlan/InternetTime.h>
#include <quorlan/Quorlan.h>
#include <quorlan/SetupData.h>

#include <db/jet.h>
#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <mfc/winuser.h>
#include <win/registry.h>
#include <win/sync.h>
#include <win/thread.h>
#include <win/token.h>
#include <win/tzseed.h>
#include <win/utf8text.h>
#include <win/winsock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <strings.h>

namespace {

using namespace zyv::res;

constexpr char kNvrName[] = "Talvora NVR";

CString Loaded(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

ULONGLONG Ticks(const FILETIME& ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// Seconds from one local time to another.
double SecondsBetween(const SYSTEMTIME& from, const SYSTEMTIME& to) {
    // Both times are converted to 100-nanosecond ticks, 1e7 to the second, and to double before
    // subtracting, since an unsigned difference would wrap when the second time is earlier. From
    // 12:00:00 to 11:59:30 gives -30; a time that cannot be converted gives 0.
    FILETIME a{}, b{};
    if (!SystemTimeToFileTime(&from, &a) || !SystemTimeToFileTime(&to, &b)) return 0;
    return (static_cast<double>(Ticks(b)) - static_cast<double>(Ticks(a))) / 1e7;
}

}  // namespace

// ---- the zone list -----------------------------------------------------------------------------

void ReadTziValue(const BYTE* data, DWORD size, tagTimeZoneEntry* e) {
    // Missing or oversized data leaves the structure zeroed, and a shorter value fills just its
    // leading fields. The entry's biases and dates are overwritten in each case.
    REG_TZI_FORMAT tzi{};
    if (data && size <= sizeof tzi) std::memcpy(&tzi, data, size);
    e->Bias = tzi.Bias;
    e->StandardBias = tzi.StandardBias;
    e->DaylightBias = tzi.DaylightBias;
    e->StandardDate = tzi.StandardDate;
    e->DaylightDate = tzi.DaylightDate;
}

CTimeZoneList::~CTimeZoneList() { Clear(); }

// The list owns the entries, so they are deleted before their pointers are dropped. m_names runs
// parallel to m_entries and must be cleared with it.
void CTimeZoneList::Clear() {
    for (tagTimeZoneEntry* e : m_entries) delete e;
    m_entries.clear();
    m_names.clear();
}

// Takes ownership of the entry. The list is sorted again, so an index obtained earlier may now
// mean another zone.
void CTimeZoneList::Add(tagTimeZoneEntry* entry, const CString& keyName) {
    m_entries.push_back(entry);
    m_names.push_back(keyName);
    Sort();
}

// Sorts a list of positions rather than the entries, then rebuilds both vectors from it so that
// each key name stays with its zone. Bias is the number of minutes to add to local time to get
// UTC, so 480 comes before 0 and 0 before -60; equal biases are ordered by standard name.
void CTimeZoneList::Sort() {
    std::vector<size_t> order(m_entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        const tagTimeZoneEntry* x = m_entries[a];
        const tagTimeZoneEntry* y = m_entries[b];
        if (x->Bias != y->Bias) return x->Bias > y->Bias;  // west to east
        return std::strcmp(x->Std, y->Std) < 0;
    });
    std::vector<tagTimeZoneEntry*> entries;
    std::vector<CString> names;
    for (size_t i : order) {
        entries.push_back(m_entries[i]);
        names.push_back(m_names[i]);
    }
    m_entries.swap(entries);
    m_names.swap(names);
}

void CTimeZoneList::Load() {
    // The old entries go first, so a failure to open the root key leaves an empty list rather than
    // a stale one.
    Clear();
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, zyv::kTimeZonesKey, 0, KEY_READ, &root) != ERROR_SUCCESS) {
        // A machine without the stock key (a fresh install root) gets it now.
        if (zyv::SeedTimeZones() < 0 ||
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, zyv::kTimeZonesKey, 0, KEY_READ, &root) != ERROR_SUCCESS)
            return;
    }
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD cch = sizeof name;
        // Any result other than success ends the walk, including the normal end of the keys.
        if (RegEnumKeyExA(root, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        auto* e = new tagTimeZoneEntry{};
        CString path;
        path.Format("%s\\%s", zyv::kTimeZonesKey, name);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            for (DWORD v = 0;; ++v) {
                char valueName[256];
                DWORD cchValue = sizeof valueName;
                BYTE data[512] = {};
                // A first call fetches just the value's name, because the name decides how much
                // data the second call may accept.
                const bool isTzi = [&] {
                    // The call overwrites this length with that of the name, so the second call
                    // needs its own variable holding the full buffer size.
                    DWORD probe = sizeof valueName;
                    return RegEnumValueA(key, v, valueName, &probe, nullptr, nullptr, nullptr, nullptr) ==
                               ERROR_SUCCESS &&
                           strcasecmp(valueName, "TZI") == 0;
                }();
                // Text may fill 511 of the 512 zeroed bytes, so a terminator remains even if the
                // stored string has none. A TZI value longer than its structure is refused with
                // ERROR_MORE_DATA.
                DWORD size = isTzi ? sizeof(REG_TZI_FORMAT) : sizeof data - 1;
                const LSTATUS rc = RegEnumValueA(key, v, valueName, &cchValue, nullptr, nullptr, data, &size);
                if (rc == ERROR_NO_MORE_ITEMS) break;
                // A value too large for its limit does not end the walk; it counts as unread and
                // the next one follows.
                if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
                const bool read = rc == ERROR_SUCCESS;
                const char* text = reinterpret_cast<const char*>(data);
                if (strcasecmp(valueName, "Display") == 0) {
                    if (read) zyv::Utf8CopyToField(e->Display, text);
                } else if (strcasecmp(valueName, "Dlt") == 0) {
                    if (read) zyv::Utf8CopyToField(e->Dlt, text);
                } else if (strcasecmp(valueName, "Std") == 0) {
                    if (read) zyv::Utf8CopyToField(e->Std, text);
                } else if (isTzi) {
                    // An unread value is passed as null, which leaves the zone with zero biases
                    // and dates.
                    ReadTziValue(read ? data : nullptr, read ? size : 0, e);
                }
            }
            RegCloseKey(key);
        }
        // The zone is added even if its key could not be opened, with empty fields, and the name
        // is added with it to keep the two vectors in step.
        m_entries.push_back(e);
        m_names.push_back(name);
    }
    RegCloseKey(root);
    Sort();
}

// Returns 0 both for the first zone and when nothing matches, so the result is a valid index only
// if the list has entries; OnInitDialog checks the count first.
int CTimeZoneList::FindCurrent() const {
    TIME_ZONE_INFORMATION tz{};
    if (GetTimeZoneInformation(&tz) == TIME_ZONE_ID_INVALID) return 0;
    const std::string standard = zyv::Utf16ToUtf8(tz.StandardName, 32);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const tagTimeZoneEntry* e = m_entries[i];
        // Several zones can share a bias, so the standard name has to match as well; it is
        // compared as UTF-8, the form the entries hold.
        if (e->Bias == tz.Bias && e->StandardBias == tz.StandardBias && standard == e->Std)
            return static_cast<int>(i);
    }
    return 0;
}

bool CTimeZoneList::Apply(int index) const {
    // The index usually comes from a combo box, where no selection is -1, so it is checked before
    // use.
    if (index < 0 || index >= GetCount()) return false;
    const tagTimeZoneEntry* e = GetAt(index);
    TIME_ZONE_INFORMATION tz{};
    tz.Bias = e->Bias;
    tz.StandardBias = e->StandardBias;
    tz.DaylightBias = e->DaylightBias;
    tz.StandardDate = e->StandardDate;
    tz.DaylightDate = e->DaylightDate;
    zyv::Utf8ToUtf16Field(e->Dlt, tz.DaylightName, 32);
    zyv::Utf8ToUtf16Field(e->Std, tz.StandardName, 32);
    return SetTimeZoneInformation(&tz) != FALSE;
}

// The setting lives in the current control set (the one the clock reads).
bool CTimeZoneList::IsAutoDaylightOn() {
    // The registry value has the opposite sense: 1 means off. A value that is missing, or does not
    // fit in four bytes, counts as on.
    DWORD value = 0, size = sizeof value;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kTimeZoneInformationKey, "DisableAutoDaylightTimeSet", RRF_RT_ANY, nullptr,
                     &value, &size) != ERROR_SUCCESS)
        return true;
    return value != 1;
}

void CTimeZoneList::SetAutoDaylight(bool on) {
    const bool current = IsAutoDaylightOn();
    // Nothing is written when the setting already matches.
    if (on == current) return;
    HKEY key = nullptr;
    if (on) {
        // Opening is enough here: the switch was read as off, so the key exists. Turning it on
        // means deleting the value, while turning it off creates the key if needed and writes 1.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTimeZoneInformationKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
        RegDeleteValueA(key, "DisableAutoDaylightTimeSet");
    } else {
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTimeZoneInformationKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return;
        const DWORD one = 1;
        RegSetValueExA(key, "DisableAutoDaylightTimeSet", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                       sizeof one);
    }
    RegCloseKey(key);
}

// ---- internet time -----------------------------------------------------------------------------

bool CTimeServerQuery::GetServerTime(const CString& server, WORD port, double* offset) const {
    return ::GetServerTime(server, port, m_dwTimeout, offset);
}

// Setting the system time needs a privilege that a process may hold but not have enabled, so it is
// switched on just for the call. The time passed in must be UTC.
bool CTimeServerQuery::SetClock(const SYSTEMTIME& utc) {
    HANDLE token = nullptr;
    TOKEN_PRIVILEGES privileges{};
    bool enabled = false;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        // A system without tokens sets the clock without the privilege step.
        if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return false;
        token = nullptr;
    } else {
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // The lookup has to come first because it fills in the Luid that the adjustment uses; if
        // it fails, the adjustment is not tried.
        if (!LookupPrivilegeValue(nullptr, SE_SYSTEMTIME_NAME, &privileges.Privileges[0].Luid) ||
            !AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) {
            CloseHandle(token);
            return false;
        }
        enabled = true;
    }
    const bool set = SetSystemTime(&utc) != FALSE;
    if (enabled) {
        // The same Luid with no attributes disables the privilege again, whether or not the clock
        // was set.
        privileges.Privileges[0].Attributes = 0;
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    if (token) CloseHandle(token);
    return set;
}

// ---- the page ----------------------------------------------------------------------------------

void RegisterDateTimePageResources() {
    const DWORD page = WS_CHILD | WS_CAPTION;
    // The controls of all three tabs lie in one template and overlap: the date, zone and server
    // labels all start at 20, 34. ShowTab keeps one group visible at a time. The object is static
    // because its address is handed to Register.
    static const Source source = {
        {{IDS_TAB_TIME, "Time"},
         {IDS_TAB_TIMEZONE, "Timezone"},
         {IDS_TAB_INTERNET_TIME, "Internet time"},
         {IDS_INTERNET_TIME_FAILED, "Internet time sync fail."},
         {IDS_INTERNET_TIME_DONE, "Internet time sync success."}},
        {{IDD_DATE_TIME,
          "Time",
          page,
          0,
          0,
          360,
          230,
          "MS Shell Dlg",
          8,
          {Control("", IDC_DT_TAB, WC_TABCONTROL, WS_TABSTOP, 7, 7, 346, 190),
           LText("Date && Time:", IDC_DT_DATE_LABEL, 20, 34, 80, 10),
           Control("", IDC_DT_DATE, DATETIMEPICK_CLASS, WS_TABSTOP | DTS_SHORTDATECENTURYFORMAT, 100, 32, 90, 13),
           Control("", IDC_DT_TIME, DATETIMEPICK_CLASS, WS_TABSTOP | DTS_TIMEFORMAT, 196, 32, 70, 13),
           LText("Timezone:", IDC_DT_ZONE_LABEL, 20, 34, 80, 10), ComboBox(IDC_DT_ZONE, 20, 48, 320, 160),
           CheckBox("Automatically adjust clock for daylight saving changes", IDC_DT_DAYLIGHT, 20, 70, 300, 10),
           LText("NTP Server :", IDC_DT_SERVER_LABEL, 20, 34, 60, 10),
           ComboBox(IDC_DT_SERVER, 84, 32, 170, 80, CBS_DROPDOWN), PushButton("Update", IDC_DT_UPDATE, 262, 31, 50, 14),
           DefPushButton("Apply", IDOK, 304, 206, 50, 14)}}}};
    // The page's constructor calls this each time, so the flag limits the registration to the
    // first call.
    static bool done = false;
    if (!done) Register(&source);
    done = true;
}

BEGIN_MESSAGE_MAP(CDateTimeManagerDlg, CPropertyPage)
ON_NOTIFY(TCN_SELCHANGE, IDC_DT_TAB, OnTabChange)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_DT_DATE, OnDateTimeChange)
ON_NOTIFY(DTN_DATETIMECHANGE, IDC_DT_TIME, OnDateTimeChange)
ON_CBN_SELCHANGE(IDC_DT_ZONE, OnZoneChange)
ON_BN_CLICKED(IDC_DT_DAYLIGHT, OnDaylightClick)
ON_BN_CLICKED(IDC_DT_UPDATE, OnUpdate)
ON_BN_CLICKED(IDOK, OnApplyButton)
END_MESSAGE_MAP()

CDateTimeManagerDlg::CDateTimeManagerDlg() : CPropertyPage(IDD_DATE_TIME) { RegisterDateTimePageResources(); }

BOOL CDateTimeManagerDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Subclassing needs existing control windows, so it follows the base class call.
    m_tab.SubclassDlgItem(IDC_DT_TAB, this);
    m_date.SubclassDlgItem(IDC_DT_DATE, this);
    m_time.SubclassDlgItem(IDC_DT_TIME, this);
    m_tab.InsertItem(0, Loaded(IDS_TAB_TIME));
    m_tab.InsertItem(1, Loaded(IDS_TAB_TIMEZONE));
    m_tab.InsertItem(2, Loaded(IDS_TAB_INTERNET_TIME));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    m_date.SetTime(&now);
    m_time.SetTime(&now);
    auto* zones = static_cast<CComboBox*>(GetDlgItem(IDC_DT_ZONE));
    if (const CQuorlanApp* app = GetQuorlanApp()) {
        for (int i = 0; i < app->m_timeZones.GetCount(); ++i) zones->AddString(app->m_timeZones.GetAt(i)->Display);
        // An empty list has no entry for FindCurrent's fallback of 0 to refer to, so nothing is
        // selected then.
        if (app->m_timeZones.GetCount() > 0) zones->SetCurSel(app->m_timeZones.FindCurrent());
    }
    auto* servers = static_cast<CComboBox*>(GetDlgItem(IDC_DT_SERVER));
    servers->AddString(NtpServerSetting(0));
    servers->AddString(NtpServerSetting(1));
    servers->SetCurSel(0);
    // The NVR row's clock-change total (kept in memory; the NVR reads no update of it).
    CADORecordSet rs;
    if (GetQuorlanApp() && OpenQuery(GetQuorlanApp()->m_data.Setup(), "SELECT * FROM NVR WHERE Name = ?",
                                     {zyv::db::BoundValue::OfText(kNvrName)}, rs))
        m_lTimeChangeValue = rs.IsEOF() ? -1 : LongColumn(rs, "TimeChangeValue");
    // Hides the controls of the other two tabs, which all start from the same template.
    ShowTab(1);
    return TRUE;
}

// Tabs are numbered from 1 here, whereas the tab control counts from 0.
void CDateTimeManagerDlg::ShowTab(int tab) {
    m_nTab = tab;
    const auto show = [this](UINT id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    for (UINT id : {IDC_DT_DATE_LABEL, IDC_DT_DATE, IDC_DT_TIME}) show(id, tab == 1);
    for (UINT id : {IDC_DT_ZONE_LABEL, IDC_DT_ZONE}) show(id, tab == 2);
    for (UINT id : {IDC_DT_SERVER_LABEL, IDC_DT_SERVER, IDC_DT_UPDATE}) show(id, tab == 3);
    // The daylight box depends on the selected zone as well as on the tab, so on tab 2
    // UpdateDaylightBox decides whether it appears.
    if (tab == 2) UpdateDaylightBox();
    else show(IDC_DT_DAYLIGHT, false);
}

void CDateTimeManagerDlg::UpdateDaylightBox() {
    const int sel = static_cast<CComboBox*>(GetDlgItem(IDC_DT_ZONE))->GetCurSel();
    const CQuorlanApp* app = GetQuorlanApp();
    // With no zone selected, or no list to look it up in, the box stays as it is.
    if (sel < 0 || !app || sel >= app->m_timeZones.GetCount()) return;
    auto* box = static_cast<CButton*>(GetDlgItem(IDC_DT_DAYLIGHT));
    if (!app->m_timeZones.GetAt(sel)->HasDaylight()) {
        box->ShowWindow(SW_HIDE);
        return;
    }
    // The tick shows the machine's setting, read afresh from the registry; the zone only decides
    // whether the box is visible.
    box->SetCheck(CTimeZoneList::IsAutoDaylightOn() ? BST_CHECKED : BST_UNCHECKED);
    box->ShowWindow(SW_SHOW);
}

void CDateTimeManagerDlg::OnTabChange(NMHDR*, LRESULT* result) {
    // The control's positions 0 to 2 become tabs 1 to 3. No selection, -1, becomes 0, which hides
    // all the groups.
    ShowTab(m_tab.GetCurSel() + 1);
    *result = 0;
}

void CDateTimeManagerDlg::OnDateTimeChange(NMHDR*, LRESULT* result) {
    // Nothing is set yet; the flag tells ApplyChanges that the clock is to be changed.
    m_bDateTimeChanged = true;
    *result = 0;
}

void CDateTimeManagerDlg::OnZoneChange() {
    m_bZoneChanged = true;
    UpdateDaylightBox();
}

void CDateTimeManagerDlg::OnDaylightClick() { m_bDaylightChanged = true; }

void CDateTimeManagerDlg::ApplyChanges() {
    // Tab 3 acts through its own button, so nothing is applied from here while it is showing, not
    // even flags raised on the other tabs.
    if (m_nTab == 3) return;
    UpdateData(TRUE);
    if (m_bDateTimeChanged) {
        SYSTEMTIME date{}, time{}, before{};
        m_date.GetTime(&date);
        m_time.GetTime(&time);
        // The calendar date comes from one control and the time of day from the other, so the two
        // are merged into one local time.
        SYSTEMTIME local = date;
        local.wHour = time.wHour;
        local.wMinute = time.wMinute;
        local.wSecond = time.wSecond;
        local.wMilliseconds = time.wMilliseconds;
        GetLocalTime(&before);
        // The old time is read just before the clock is set, and the difference runs from new to
        // old: setting 10:01:30 back to 10:00:00 adds 90, and moving forward subtracts. A failed
        // change leaves the total alone.
        if (SetLocalTime(&local)) m_lTimeChangeValue += static_cast<LONG>(std::lround(SecondsBetween(local, before)));
    }
    const int sel = static_cast<CComboBox*>(GetDlgItem(IDC_DT_ZONE))->GetCurSel();
    if (m_bZoneChanged && sel >= 0 && GetQuorlanApp()) GetQuorlanApp()->m_timeZones.Apply(sel);
    if (m_bDaylightChanged)
        CTimeZoneList::SetAutoDaylight(static_cast<CButton*>(GetDlgItem(IDC_DT_DAYLIGHT))->GetCheck() == BST_CHECKED);
}

void CDateTimeManagerDlg::OnApplyButton() {
    if (m_nTab == 3) return;
    ApplyChanges();
    OnOK();
}

// Returns true only once the clock has been set. A failed Winsock start or a failed clock change
// returns false silently, while an unanswered query shows the failure message.
bool CDateTimeManagerDlg::UpdateFromServer() {
    auto* servers = static_cast<CComboBox*>(GetDlgItem(IDC_DT_SERVER));
    CString entry;
    const int sel = servers->GetCurSel();
    if (sel >= 0) servers->GetLBText(sel, entry);
    WSADATA wsa{};
    if (WSAStartup(MAKEWORD(1, 1), &wsa) != 0) return false;
    CString host;
    // 123 is the standard NTP port.
    WORD port = 123;
    double offset = 0;
    CTimeServerQuery query;
    // Host and port must be split out before the query can use them; an entry that cannot be split
    // counts as no answer.
    const bool answered = SplitServerPort(entry, &host, &port) && query.GetServerTime(host, port, &offset);
    // Pairs with WSAStartup on both outcomes, and comes before a message box can hold up the
    // function.
    WSACleanup();
    if (!answered) {
        AfxMessageBox(IDS_INTERNET_TIME_FAILED);
        return false;
    }
    FILETIME now{};
    // The clock is read after the answer has arrived, so the time spent waiting is already in it
    // and only the offset needs adding.
    GetSystemTimeAsFileTime(&now);
    // The offset is in seconds and may be negative: -2.5 becomes -25,000,000 ticks of 100
    // nanoseconds.
    const auto ticks = static_cast<LONGLONG>(Ticks(now)) + std::llround(offset * 1e7);
    // The 64-bit count is split back into the low and high halves that FILETIME holds.
    FILETIME then{static_cast<DWORD>(static_cast<ULONGLONG>(ticks) & 0xFFFFFFFFu),
                  static_cast<DWORD>(static_cast<ULONGLONG>(ticks) >> 32)};
    SYSTEMTIME utc{};
    if (!FileTimeToSystemTime(&then, &utc) || !CTimeServerQuery::SetClock(utc)) return false;
    AfxMessageBox(IDS_INTERNET_TIME_DONE, MB_OK);
    return true;
}

void CDateTimeManagerDlg::OnUpdate() { UpdateFromServer(); }

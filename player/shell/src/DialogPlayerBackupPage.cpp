// The backup page.
#include <playershell/DialogPlayerBackupPage.h>

#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogTreePanel.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/SearchPages.h>
#include <playershell/TalPlayer.h>
#include <playershell/TalPlayerView.h>
#include <playershell/resource.h>

#include <playeradapters/DebugTrace.h>
#include <playerrecorded/BackupRun.h>
#include <playerrecorded/IntellixBackup.h>

#include <mfc/controls.h>
#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <zyvisdk/ZyviTypes.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

BEGIN_MESSAGE_MAP(CDialogPlayerBackupPage, CDialog)
ON_BN_CLICKED(IDC_BP_CHOOSE, OnSelectDevice)
ON_BN_CLICKED(IDC_BP_PREV_MONTH, OnPrevMonth)
ON_BN_CLICKED(IDC_BP_NEXT_MONTH, OnNextMonth)
ON_BN_CLICKED(IDC_BP_MONTH, OnCurrentMonth)
ON_BN_CLICKED(IDC_BP_START, OnStartClicked)
ON_BN_CLICKED(IDC_BP_CANCEL, OnCancelClicked)
ON_CBN_SELCHANGE(IDC_BP_TYPE, OnTypeSelChange)
ON_MESSAGE(WM_CALENDAR_CLICK, OnCalendarDaySelected)
ON_MESSAGE(WM_DAYTIMELINE_CLICK, OnSetFromTime)
ON_MESSAGE(WM_INTELLIX_BACKUP_PROGRESS, OnIntellixProgress)
ON_WM_TIMER()
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {

CDebugTrace s_trace;

CTalPlayerView* View() { return CTalPlayerView::Get(); }
// With no view the family is 0, which neither test below accepts, so preview and calendar stay
// disabled.
int Family() { return View() ? View()->GetRecorderType() : 0; }
bool PreviewFamily(int f) { return f == 3 || f == 4 || f == 6 || f == 9; }
// Accepts the preview families and also family 1, which therefore gets a calendar but no preview.
bool CalendarFamily(int f) { return f == 1 || f == 3 || f == 4 || f == 6 || f == 9; }

// The duration list: the number texts, their seconds, and the unit string.
struct DurationItem {
    const char* number;
    int seconds;
    // A string resource id; LayoutControls appends the loaded unit to the number to make the combo
    // text.
    UINT unit;
};
// Keep the rows in ascending order of seconds. The row index is also the item index of the
// duration combo, and DurationItemForSeconds returns the first row that is long enough, so a
// misplaced row would give a wrong length.
constexpr DurationItem kDurations[] = {
    {" 1 ", 60, 169},    {" 3 ", 180, 169},   {" 5 ", 300, 169},   {"10 ", 600, 169},
    {"20 ", 1200, 169},  {"30 ", 1800, 169},  {"60 ", 3600, 169},  {" 3 ", 10800, 343},
    {" 6 ", 21600, 343}, {"12 ", 43200, 343}, {"24 ", 86400, 343},
};
constexpr int kDurationCount = sizeof kDurations / sizeof kDurations[0];

// Where the page lays its controls, in pixels.
constexpr PlayerControlPlace kLayout[] = {
    {1346, 4, 7, 236, 90},        {1696, 10, 27, 60, 20},        {IDC_BP_DEVICE, 79, 27, 121, 20},
    {IDC_BP_CHOOSE, 202, 27, 31, 20}, {1697, 10, 52, 56, 18},    {1562, 4, 102, 236, 60},
    {IDC_BP_RANGE, 9, 119, 225, 36}, {1348, 4, 167, 236, 397},   {IDC_BP_PREV_MONTH, 9, 187, 50, 22},
    {IDC_BP_MONTH, 61, 187, 121, 22}, {IDC_BP_NEXT_MONTH, 184, 187, 50, 22},
    {1349, 10, 467, 72, 16},      {IDC_BP_TYPE, 89, 467, 145, 20}, {1350, 10, 490, 72, 16},
    {IDC_BP_FROM_TIME, 89, 490, 145, 20}, {1351, 10, 513, 72, 16}, {IDC_BP_TO_TIME, 89, 513, 145, 20},
    {1287, 10, 536, 77, 16},      {IDC_BP_DURATION, 89, 536, 145, 20}, {IDC_BP_PREVIEW, 5, 572, 110, 30},
    {IDC_BP_CANCEL, 122, 572, 58, 30}, {IDC_BP_START, 181, 572, 58, 30}, {IDC_BP_PROGRESS_TEXT, 4, 610, 235, 16},
    {IDC_BP_PROGRESS, 4, 630, 235, 16},
};
// Hidden for good: the date pickers, the calendar group and its texts.
constexpr UINT kHidden[] = {IDC_BP_FROM_DATE, IDC_BP_TO_DATE, 1567, 1563, 1564, IDC_BP_RANGE_FROM, IDC_BP_RANGE_TO,
                            1571, IDC_BP_DAY_TEXT, 1573, IDC_BP_SPAN_TEXT};
constexpr UINT kTipButtons[] = {IDC_BP_CANCEL, IDC_BP_START, IDC_BP_PREV_MONTH, IDC_BP_MONTH, IDC_BP_NEXT_MONTH};

CString LoadText(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

void Box(UINT id) { AfxMessageBox(LoadText(id), MB_OK); }

}  // namespace

CDialogPlayerBackupPage::CDialogPlayerBackupPage(CWnd* parent) : CDialog(IDD_BACKUP_PAGE, parent) {}
CDialogPlayerBackupPage::~CDialogPlayerBackupPage() = default;

// ---- the window ------------------------------------------------------------------------------------

BOOL CDialogPlayerBackupPage::OnInitDialog() {
    CDialog::OnInitDialog();
    // LayoutControls does not move the calendar or the day timeline; these rectangles fix their
    // places.
    m_calendar.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(9, 214, 234, 394), this, IDC_BP_CALENDAR);
    m_dayTimeline.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(7, 392, 235, 455), this, IDC_BP_DAYTIMELINE);
    m_calendar.GoToCurrentMonth();
    SetMonthCaption(m_calendar.ShownYear(), m_calendar.ShownMonth());
    {
        const time_t now = time(nullptr);
        struct tm t{};
        localtime_r(&now, &t);
        m_dayTimeline.SetDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    }
    // Attaches the members to controls that already exist in the dialog. LayoutControls sets their
    // formats and colours, so this has to come before it.
    m_range.SubclassDlgItem(IDC_BP_RANGE, this);
    m_from.SubclassDlgItem(IDC_BP_FROM_TIME, this);
    m_to.SubclassDlgItem(IDC_BP_TO_TIME, this);
    // WM_SIZE can arrive while the window is still being set up. LayoutControls returns until this
    // flag is set, so it cannot use the pickers and the range control before they are attached.
    m_bInitialised = true;
    LayoutControls();
    if (m_tooltip.Create(this, TTS_ALWAYSTIP)) {
        const std::pair<UINT, UINT> tips[] = {{IDC_BP_CHOOSE, 159}, {IDC_BP_CANCEL, 152},    {IDC_BP_START, 153},
                                              {IDC_BP_PREV_MONTH, 239}, {IDC_BP_MONTH, 240}, {IDC_BP_NEXT_MONTH, 241}};
        for (const auto& [id, text] : tips)
            if (CWnd* c = GetDlgItem(id)) m_tooltip.AddTool(c, text);
        m_tooltip.Activate(TRUE);
    }
    ResetProgressText();
    // State 0 leaves the device and camera controls enabled and disables the rest until a device
    // is chosen.
    UpdateControls(0);
    return TRUE;
}

// Runs at start and again on WM_SIZE. The places are absolute, so the new window size plays no
// part in them.
void CDialogPlayerBackupPage::LayoutControls() {
    if (!m_bInitialised) return;
    PlaceControls(this, kLayout);
    for (int i = 0; i < 16; ++i) {
        // The sixteen camera cells form two rows of eight. The first has an id of its own and the
        // others count from IDC_BP_CAMERA_SECOND: for i = 9 the id is that plus 8, and the cell
        // lands at x 95, y 72.
        const UINT id = i == 0 ? IDC_BP_CAMERA_FIRST : IDC_BP_CAMERA_SECOND + (i - 1);
        if (CWnd* c = GetDlgItem(id)) {
            c->MoveWindow(75 + (i % 8) * 20, i < 8 ? 52 : 72, 20, 18);
            c->SetWindowText("");
            c->ModifyStyleEx(WS_EX_STATICEDGE, 0);
        }
    }
    for (UINT id : kHidden)
        if (CWnd* c = GetDlgItem(id)) c->ShowWindow(SW_HIDE);
    if (auto* device = static_cast<CEdit*>(GetDlgItem(IDC_BP_DEVICE))) device->SetReadOnly(TRUE);
    // The count check fills the combo once; without it a resize would add the items again and
    // reset the choice. The order matters, because ApplyTypeRule and ValidateBackupRequest go by
    // item index.
    if (auto* type = static_cast<CComboBox*>(GetDlgItem(IDC_BP_TYPE)); type && type->GetCount() == 0) {
        type->AddString(LoadText(164));
        type->AddString(LoadText(434));
        type->SetCurSel(0);
    }
    if (auto* duration = static_cast<CComboBox*>(GetDlgItem(IDC_BP_DURATION)); duration && duration->GetCount() == 0) {
        for (const DurationItem& d : kDurations) duration->AddString(CString(d.number) + LoadText(d.unit));
        duration->SetCurSel(0);
    }
    m_from.SetFormat("HH:mm:ss");
    m_to.SetFormat("HH:mm:ss");
    if (auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_BP_PROGRESS))) {
        bar->SetRange(0, 100);
        bar->SetStep(10);
        bar->SetPos(0);
    }
    SetDlgItemText(IDC_BP_RANGE_FROM, "");
    SetDlgItemText(IDC_BP_RANGE_TO, "");
    m_range.SetColors(RGB(0xD9, 0xC1, 0x79), RGB(0, 0, 0));
    m_range.EnableShadow(TRUE);
    m_range.SetTextFont("MS Sans Serif", 13, 400);
}

void CDialogPlayerBackupPage::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutControls();
}

BOOL CDialogPlayerBackupPage::PreTranslateMessage(MSG* pMsg) {
    if (m_tooltip.m_hWnd) {
        // The tooltip does not see messages meant for other windows, so those for the listed
        // buttons are relayed before they are dispatched.
        for (UINT id : kTipButtons)
            if (CWnd* c = GetDlgItem(id); c && pMsg->hwnd == c->m_hWnd) m_tooltip.RelayEvent(pMsg);
    }
    if (pMsg->message == WM_KEYDOWN) {
        const bool letter = pMsg->wParam >= 'A' && pMsg->wParam <= 'Z';
        // Returning TRUE swallows the key. A dialog takes Escape as its cancel command, which
        // could close the page.
        if (pMsg->wParam == VK_ESCAPE) return TRUE;
        if (letter && ((GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000))) return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CDialogPlayerBackupPage::EnableItem(UINT id, bool on) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on);
}

// Item 0 is a start with a duration, so the end fields are disabled; item 1 is a start with an
// end, so the duration is disabled. With no selection nothing changes.
void CDialogPlayerBackupPage::ApplyTypeRule() {
    auto* type = static_cast<CComboBox*>(GetDlgItem(IDC_BP_TYPE));
    const int item = type ? type->GetCurSel() : -1;
    if (item == 0) {
        for (UINT id : {IDC_BP_FROM_DATE, IDC_BP_FROM_TIME, IDC_BP_DURATION}) EnableItem(id, true);
        for (UINT id : {IDC_BP_TO_DATE, IDC_BP_TO_TIME}) EnableItem(id, false);
    } else if (item == 1) {
        for (UINT id : {IDC_BP_FROM_DATE, IDC_BP_FROM_TIME, IDC_BP_TO_DATE, IDC_BP_TO_TIME}) EnableItem(id, true);
        EnableItem(IDC_BP_DURATION, false);
    }
}

// Sets the whole page for one state. 3 and 7 mean that a backup runs; 1, 4, 8 and 9 allow a start;
// 0 and 2 allow neither start nor cancel. 5, 6 and values outside 0 to 9 are ignored and the old
// state stays.
void CDialogPlayerBackupPage::UpdateControls(int state) {
    if (state == 5 || state == 6 || state < 0 || state > 9) return;
    // Recorded even without a window; FinishBackupPart, EndBackup and OnNvrRunEnded compare it
    // with kStateRunning before they report an end.
    m_nControls = state;
    if (!m_hWnd) return;
    const int f = Family();
    const bool running = state == 3 || state == 7;
    const bool ready = state == 1 || state == 4 || state == 8 || state == 9;
    const bool deviceOn = !running;
    EnableItem(IDC_BP_DEVICE, deviceOn);
    EnableItem(IDC_BP_CHOOSE, deviceOn);
    EnableItem(IDC_BP_CAMERA_FIRST, deviceOn);
    for (int i = 0; i < 15; ++i) EnableItem(IDC_BP_CAMERA_SECOND + i, deviceOn);
    EnableItem(IDC_BP_TYPE, ready);
    if (ready) {
        // Which time fields open depends on the chosen type, so they are not simply enabled with
        // the rest.
        ApplyTypeRule();
    } else {
        for (UINT id : {IDC_BP_FROM_DATE, IDC_BP_FROM_TIME, IDC_BP_TO_DATE, IDC_BP_TO_TIME, IDC_BP_DURATION})
            EnableItem(id, false);
    }
    EnableItem(IDC_BP_PREVIEW, ready && PreviewFamily(f));
    EnableItem(IDC_BP_CANCEL, running);
    EnableItem(IDC_BP_START, ready);
    const bool progress = running || state == 4 || state == 8 || state == 9;
    EnableItem(IDC_BP_PROGRESS_TEXT, progress);
    EnableItem(IDC_BP_PROGRESS, progress);
    EnableCalendar(ready && CalendarFamily(f));
    m_dayTimeline.EnableTimeline(ready);
}

// ---- the protocol ------------------------------------------------------------------------------------

void CDialogPlayerBackupPage::ShowRecordRange(time_t first, time_t last) {
    // Stored before the window check, so the range is kept even when there is nothing to show it
    // in.
    m_tFirst = first;
    m_tLast = last;
    if (!m_hWnd) return;
    CString a, b;
    // Both ends must be nonzero and in order. A zero, equal or reversed pair clears the range
    // display and leaves both texts empty.
    if (first && last && first < last) {
        struct tm s{}, e{};
        localtime_r(&first, &s);
        localtime_r(&last, &e);
        m_range.SetRange(talplayer::MakeRangeDate(s.tm_year + 1900, s.tm_mon + 1, s.tm_mday),
                         talplayer::MakeRangeTime(s.tm_hour, s.tm_min, s.tm_sec),
                         talplayer::MakeRangeDate(e.tm_year + 1900, e.tm_mon + 1, e.tm_mday),
                         talplayer::MakeRangeTime(e.tm_hour, e.tm_min, e.tm_sec));
        a.Format("%04d-%02d-%02d %02d:%02d:%02d", s.tm_year + 1900, s.tm_mon + 1, s.tm_mday, s.tm_hour, s.tm_min,
                 s.tm_sec);
        b.Format("%04d-%02d-%02d %02d:%02d:%02d", e.tm_year + 1900, e.tm_mon + 1, e.tm_mday, e.tm_hour, e.tm_min,
                 e.tm_sec);
    } else {
        m_range.SetRange(0, 0, 0, 0);
    }
    SetDlgItemText(IDC_BP_RANGE_FROM, a);
    SetDlgItemText(IDC_BP_RANGE_TO, b);
    CDebugTrace::Trace(s_trace, "Record video range: %s ~ %s\n", (const char*)a, (const char*)b);
}

// Shows a day without asking for its recordings; OnCalendarDaySelected is the path that sends the
// request.
void CDialogPlayerBackupPage::SetSelectedDay(int year, int month, int day) {
    if (!m_hWnd) return;
    CString text;
    text.Format(" %04d-%02d-%02d", year, month, day);
    SetDlgItemText(IDC_BP_DAY_TEXT, text);
    m_dayTimeline.SetDate(year, month, day);
    m_calendar.SetSelectedDate(year, month, day);
}

void CDialogPlayerBackupPage::SetMonthCaption(int year, int month) {
    CString caption;
    // The month names are twelve consecutive string ids from 370, so month 3 loads 372. A year
    // outside 1970 to 2035 or a month outside 1 to 12 gives an empty caption.
    if (year >= 1970 && year <= 2035 && month >= 1 && month <= 12)
        caption.Format("%s, %u", (const char*)LoadText(370 + month - 1), (unsigned)year);
    SetDlgItemText(IDC_BP_MONTH, caption);
}

void CDialogPlayerBackupPage::ShowCalendarMonth(int year, int month, const BYTE* flags, int count) {
    // Cleared first so that a short list leaves no flags from the month before. At most 32 bytes
    // are then copied.
    std::memset(m_calendarFlags, 0, sizeof m_calendarFlags);
    if (flags && count > 0) std::memcpy(m_calendarFlags, flags, count < 32 ? static_cast<size_t>(count) : 32);
    // If the calendar refuses the month, the caption and day marks stay as they were, although
    // m_calendarFlags already holds the new flags.
    if (!m_hWnd || !m_calendar.ShowMonth(year, month)) return;
    SetMonthCaption(year, month);
    m_calendar.SetDayFlags(flags, count);
}

void CDialogPlayerBackupPage::ShowDayRecord(const BYTE* minutes) {
    if (!minutes) return;
    // No length is passed, so the caller's buffer must hold at least as many bytes as m_minutes.
    std::memcpy(m_minutes, minutes, sizeof m_minutes);
    if (m_hWnd) talplayer::ShowDayMinutes(m_dayTimeline, minutes);
}

void CDialogPlayerBackupPage::ShowDayRecordSpan(unsigned start, unsigned end, int valid) {
    SetDlgItemText(IDC_BP_SPAN_TEXT, talplayer::DaySpanText(start, end, valid));
}

// The month buttons follow the calendar, so closing it while a request is out also stops the user
// from asking for another month.
void CDialogPlayerBackupPage::EnableCalendar(bool on) {
    if (!m_hWnd) return;
    m_calendar.EnableCalendar(on);
    for (UINT id : {IDC_BP_PREV_MONTH, IDC_BP_MONTH, IDC_BP_NEXT_MONTH}) EnableItem(id, on);
}

void CDialogPlayerBackupPage::SetDayTimelineChannels(const DWORD masks[4], int year, int month, int day) {
    if (m_hWnd) m_dayTimeline.SetChannelsAndDate(masks, year, month, day);
}

void CDialogPlayerBackupPage::SelectPeriodEndingAt(time_t t) {
    // Done before the check for zero, so that a call without a time still leaves the calendar and
    // the timeline usable.
    EnableCalendar(true);
    if (m_hWnd) m_dayTimeline.EnableTimeline(true);
    if (!t) return;
    // Counts back from the end: with 300 seconds chosen and t at 12:00:00, the pickers show
    // 11:55:00 and 12:00:00.
    SetTimeRange(t - GetDurationSeconds(), t);
    // State 1 closes the calendar again for a family that CalendarFamily does not accept.
    UpdateControls(1);
}

void CDialogPlayerBackupPage::ShowTimelineResult(const ZYVI_EVENT_ENTRY* entries, int count) {
    if (m_hWnd) talplayer::MarkDayTimeline(m_dayTimeline, View(), entries, count);
}

// Rebuilds the page from what the view holds. UpdateControls has to follow SetQuery, which selects
// the type without applying its rule to the time fields.
void CDialogPlayerBackupPage::SyncWithView(int) {
    CTalPlayerView* v = View();
    if (!v) return;
    ShowChannels(v->m_select.Name, v->m_masks);
    SetQuery(v->m_query[0], v->m_query[1], v->m_query[2], v->m_query[3]);
    ShowRecordRange(v->m_firstRecord, v->m_lastRecord);
    if (m_hWnd && m_calendar.ShowMonth(v->m_browseYear, v->m_browseMonth)) {
        SetMonthCaption(v->m_browseYear, v->m_browseMonth);
        m_calendar.SetDayFlags(v->m_dayFlags, 31);
    }
    const bool open = v->m_nSession > 0;
    // The whole && expression is the condition: an open session gives state 1, except that family
    // 3 also needs both record times. Otherwise the page goes to state 2 and cannot start.
    UpdateControls(open && (Family() != 3 || (v->m_firstRecord > 0 && v->m_lastRecord > 0)) ? 1 : 2);
    SetBackupProgress(0);
}

void CDialogPlayerBackupPage::SetPickerTime(CDateTimeCtrl& picker, int hour, int minute, int second) {
    talplayer::SetPickerTimeOfDay(picker, hour, minute, second);
}

void CDialogPlayerBackupPage::SetFromTime(int hour, int minute, int second) {
    SetPickerTime(m_from, hour, minute, second);
    // The cursor counts minutes of the day and drops the seconds: 13:45:30 puts it at 825.
    // SetToTime leaves it alone, so it marks the start.
    if (m_hWnd) m_dayTimeline.SetCursorMinute(hour * 60 + minute);
}

void CDialogPlayerBackupPage::SetToTime(int hour, int minute, int second) { SetPickerTime(m_to, hour, minute, second); }

// Just the local time of day goes to the pickers. The date is dropped here, and
// ValidateBackupRequest takes it from the day selected in the view.
void CDialogPlayerBackupPage::SetPickersFromTimes(time_t from, time_t to) {
    struct tm f{}, t{};
    localtime_r(&from, &f);
    localtime_r(&to, &t);
    SetFromTime(f.tm_hour, f.tm_min, f.tm_sec);
    SetToTime(t.tm_hour, t.tm_min, t.tm_sec);
}

void CDialogPlayerBackupPage::SetTimeRange(time_t from, time_t to) { SetPickersFromTimes(from, to); }

time_t CDialogPlayerBackupPage::PickerTimeOn(const CDateTimeCtrl& picker, int year, int month, int day) const {
    return talplayer::PickerTimeOnDay(picker, year, month, day);
}

void CDialogPlayerBackupPage::ClearCalendarAndDayTimeline() {
    if (!m_hWnd) return;
    m_calendar.Clear();
    m_dayTimeline.Clear();
}

// ---- the page's own ------------------------------------------------------------------------------------

bool CDialogPlayerBackupPage::IsPreviewChecked() const {
    auto* box = static_cast<CButton*>(GetDlgItem(IDC_BP_PREVIEW));
    return box && box->GetCheck() == BST_CHECKED;
}

void CDialogPlayerBackupPage::SetPreview(bool on) {
    if (auto* box = static_cast<CButton*>(GetDlgItem(IDC_BP_PREVIEW))) box->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
}

int CDialogPlayerBackupPage::DurationSecondsOfItem(int item) {
    // No selection, which GetCurSel reports as -1, yields 0 seconds. A backup by duration then
    // ends where it starts, and ValidateBackupRequest refuses it.
    return item >= 0 && item < kDurationCount ? kDurations[item].seconds : 0;
}

// Rounds up to the next length in the list: 400 seconds gives item 3, which is 600. Zero or less
// gives item 0, and more than 86400 gives the last item.
int CDialogPlayerBackupPage::DurationItemForSeconds(int seconds) {
    if (seconds <= 0) return 0;
    for (int i = 0; i < kDurationCount; ++i)
        if (seconds <= kDurations[i].seconds) return i;
    return kDurationCount - 1;
}

int CDialogPlayerBackupPage::GetDurationSeconds() const {
    auto* duration = static_cast<CComboBox*>(GetDlgItem(IDC_BP_DURATION));
    return DurationSecondsOfItem(duration ? duration->GetCurSel() : -1);
}

void CDialogPlayerBackupPage::SetType(int item) {
    if (auto* type = static_cast<CComboBox*>(GetDlgItem(IDC_BP_TYPE))) type->SetCurSel(item);
    // Selecting by code sends no CBN_SELCHANGE, so the rule has to be applied by hand.
    OnTypeChange();
}

void CDialogPlayerBackupPage::SetDurationItem(int item) {
    if (auto* duration = static_cast<CComboBox*>(GetDlgItem(IDC_BP_DURATION))) duration->SetCurSel(item);
}

void CDialogPlayerBackupPage::OnTypeChange() {
    auto* type = static_cast<CComboBox*>(GetDlgItem(IDC_BP_TYPE));
    // The type combo is disabled while the page is not ready; applying the rule then would open
    // time fields that UpdateControls has closed.
    if (type && type->IsWindowEnabled()) ApplyTypeRule();
}

void CDialogPlayerBackupPage::SetQuery(int type, time_t from, time_t to, int durationSeconds) {
    if (!m_hWnd) return;
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_BP_TYPE));
    if (combo) combo->SetCurSel(type >= 0 && type < combo->GetCount() ? type : 0);
    // If either time is zero, both pickers take the present time.
    if (from && to) {
        SetPickersFromTimes(from, to);
    } else {
        const time_t now = time(nullptr);
        SetPickersFromTimes(now, now);
    }
    SetDurationItem(DurationItemForSeconds(durationSeconds));
}

void CDialogPlayerBackupPage::StoreQueryInView() {
    CTalPlayerView* v = View();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_BP_TYPE));
    if (!v || !combo) return;
    // Takes the times of the run and not the pickers, so it must follow a successful
    // ValidateBackupRequest; otherwise the values may be left from an earlier run.
    v->SetCurrentQuery(combo->GetCurSel(), static_cast<int>(m_tRunStart), static_cast<int>(m_tRunEnd),
                       static_cast<int>(m_tRunEnd - m_tRunStart), 0);
}

// Finds the camera by channel number, not by position, among at most 16 entries. The name is read
// up to its terminator or 31 characters, whichever comes first. No view or no match gives an empty
// string.
CString CDialogPlayerBackupPage::GetChannelName(int channel) const {
    CTalPlayerView* v = View();
    if (!v) return CString();
    const unsigned count = std::min<unsigned>(v->m_cameraBlock.ChannelCount, 16);
    for (unsigned i = 0; i < count; ++i)
        if (static_cast<int>(v->m_cameraBlock.Cameras[i].Channel) == channel)
            return CString(std::string(v->m_cameraBlock.Cameras[i].Name, strnlen(v->m_cameraBlock.Cameras[i].Name, 31)).c_str());
    return CString();
}

// Fills the camera cells with the chosen channel numbers in ascending order and without gaps:
// channels 3 and 20 take the first two cells. Returns false if the mask holds no channel.
bool CDialogPlayerBackupPage::ShowChannels(const char* deviceName, const DWORD masks[4]) {
    int used = 0;
    for (int i = 0; i < 16; ++i) {
        const UINT id = i == 0 ? IDC_BP_CAMERA_FIRST : IDC_BP_CAMERA_SECOND + (i - 1);
        SetDlgItemText(id, "");
        if (CWnd* c = GetDlgItem(id)) c->ModifyStyleEx(WS_EX_STATICEDGE, 0);
    }
    // Channels 1 to 128 are tested, but the cells take just the first 16 hits. The mask is two
    // pairs of DWORDs, and masks + 2 passes the second pair.
    for (int k = 1; k <= 128 && used < 16; ++k) {
        if (!IsChannelInMask(k, masks, masks + 2)) continue;
        const UINT id = used == 0 ? IDC_BP_CAMERA_FIRST : IDC_BP_CAMERA_SECOND + (used - 1);
        CString n;
        n.Format("%u", (unsigned)k);
        SetDlgItemText(id, n);
        if (CWnd* c = GetDlgItem(id)) c->ModifyStyleEx(0, WS_EX_STATICEDGE);
        ++used;
    }
    if (!used) {
        // The empty device text also blocks a start, since ValidateBackupRequest refuses it.
        // m_masks is not changed on this way out.
        SetDlgItemText(IDC_BP_DEVICE, "");
        return false;
    }
    SetDlgItemText(IDC_BP_DEVICE, deviceName ? deviceName : "");
    // Copies the whole mask, including channels that found no cell.
    std::memcpy(m_masks, masks, sizeof m_masks);
    return true;
}

void CDialogPlayerBackupPage::OnSelectDevice() {
    CTalPlayerView* v = View();
    CDialogTreePanel panel(this);
    CRect r;
    if (CWnd* b = GetDlgItem(IDC_BP_CHOOSE)) b->GetWindowRect(&r);
    // Places a popup 225 wide and 540 high under the button, with their right edges in line.
    panel.SetPopupRect(r.right - 225, r.bottom, r.right, r.bottom + 540);
    panel.SetSelectMode(3);
    // Everything below resets the page, so leaving the panel without OK keeps the present device
    // and run times.
    if (panel.DoModal() != IDOK) return;
    SetBackupProgress(0);
    m_tRunStart = m_tRunEnd = 0;
    m_bCancel = false;
    UpdateControls(0);
    if (v && v->Control()) v->Control()->SetPlayState(0);
    ClearCalendarAndDayTimeline();
    const DWORD* mask = panel.GetChannelMask();
    // Done before OpenDevice, so a selection without a channel ends with a message and no device
    // is opened.
    if (!ShowChannels(panel.GetSelection().Name, mask)) {
        Box(362);
        return;
    }
    m_address = panel.GetSelection().Connection;
    if (!v) return;
    v->ApplyTileLayout();
    v->OpenDevice(panel.GetSelection(), mask, mask + 2);
}

void CDialogPlayerBackupPage::ShowMonth(int direction) {
    // Both start at 0, so if the calendar writes no month, the range check below ends the method
    // before a request is sent.
    int y = 0, m = 0;
    if (direction < 0) {
        m_calendar.GoToPreviousMonth(&y, &m);
    } else if (direction > 0) {
        m_calendar.GoToNextMonth(&y, &m);
    } else {
        m_calendar.GoToCurrentMonth();
        y = m_calendar.ShownYear();
        m = m_calendar.ShownMonth();
    }
    CTalPlayerView* v = View();
    if (m < 1 || m > 12 || !v) return;
    SetMonthCaption(y, m);
    if (v->m_nSession > 0) v->RequestRecordMonth(y, m);
    const int f = Family();
    // These two families skip the blocking at the end, so the calendar stays usable after the
    // request.
    if (f == 4 || f == 5) return;
    if (f == 9 && v->Ruvoro()) {
        struct tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = m - 1;
        t.tm_mday = 1;
        // Lets mktime work out daylight saving for local midnight on the first of the month; a
        // fixed 0 could shift the search by an hour.
        t.tm_isdst = -1;
        v->Ruvoro()->SearchRecordTime(mktime(&t));
    }
    // Keeps the user from asking for another month while this request is out. UpdateControls or
    // SelectPeriodEndingAt can open the calendar again.
    if (v->m_nSession > 0) EnableCalendar(false);
}

LRESULT CDialogPlayerBackupPage::OnCalendarDaySelected(WPARAM wParam, LPARAM lParam) {
    // wParam is the year. lParam holds the month in its low byte and the day in the next one, so
    // 0x0F03 is 15 March.
    const int year = static_cast<int>(wParam), month = static_cast<int>(lParam & 0xFF);
    const int day = static_cast<int>((lParam >> 8) & 0xFF);
    // Calendar and timeline are both closed before the request goes out, so no other day or time
    // is picked meanwhile.
    EnableCalendar(false);
    m_dayTimeline.EnableTimeline(false);
    CString text;
    text.Format(" %04d-%02d-%02d", year, month, day);
    SetDlgItemText(IDC_BP_DAY_TEXT, text);
    SetDlgItemText(IDC_BP_SPAN_TEXT, "");
    m_dayTimeline.SetDate(year, month, day);
    if (CTalPlayerView* v = View()) v->RequestRecordDay(year, month, day);
    return 0;
}

LRESULT CDialogPlayerBackupPage::OnSetFromTime(WPARAM, LPARAM lParam) {
    // lParam is a time_t, of which just the local time of day is used.
    const time_t t = static_cast<time_t>(lParam);
    struct tm f{};
    localtime_r(&t, &f);
    SetFromTime(f.tm_hour, f.tm_min, f.tm_sec);
    return 0;
}

// Checks the request and fixes the period for the start. m_tRunStart, m_tRunEnd and m_bPreviewOff
// are set only when all checks have passed.
bool CDialogPlayerBackupPage::ValidateBackupRequest() {
    CTalPlayerView* v = View();
    CString device;
    GetDlgItemText(IDC_BP_DEVICE, device);
    if (!v || device.IsEmpty()) return false;
    if ((m_masks[0] | m_masks[1] | m_masks[2] | m_masks[3]) == 0) {
        CDebugTrace::Trace(s_trace, "Channel is NOT Selected !!\n");
        return false;
    }
    v->m_bQueryInProgress = true;
    m_tCreated = time(nullptr);
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_BP_TYPE));
    const int type = combo ? combo->GetCurSel() : -1;
    time_t start = 0, end = 0;
    if (type == 1) {
        // Both ends fall on the day selected in the view, so this type cannot cross midnight:
        // 23:00 to 01:00 ends before it starts and is refused below.
        start = PickerTimeOn(m_from, v->m_selYear, v->m_selMonth, v->m_selDay);
        end = PickerTimeOn(m_to, v->m_selYear, v->m_selMonth, v->m_selDay);
    } else if (type == 0) {
        start = PickerTimeOn(m_from, v->m_selYear, v->m_selMonth, v->m_selDay);
        // A duration can cross midnight: 23:50:00 with 1800 seconds ends at 00:20:00 on the next
        // day.
        end = start + GetDurationSeconds();
    } else {
        return false;
    }
    // At least 60 seconds are needed: 10:00:00 to 10:00:59 is refused, 10:00:00 to 10:01:00
    // passes.
    const bool longEnough = start > 0 && start <= end - 60;
    // An overlap with the recorded range is enough; the period need not lie inside it. Family 1
    // skips this test.
    const bool inRange = Family() == 1 || (end > v->m_firstRecord && start < v->m_lastRecord);
    if (!longEnough || !inRange) {
        Box(193);
        return false;
    }
    // Brings the computed end into its picker, which the user does not fill in when a duration is
    // chosen.
    SetTimeRange(start, end);
    m_tRunStart = start;
    m_tRunEnd = end;
    m_bPreviewOff = !IsPreviewChecked();
    return true;
}

// Validates, stores the query and then branches by recorder family. An NVR run is begun by the
// view and polled by a timer, a Ruvoro run gets its file path here, and an Intellix run is left to
// its library.
void CDialogPlayerBackupPage::OnStartBackup() {
    CTalPlayerView* v = View();
    if (!v) return;
    v->ClearMonitorsAndTimeline();
    if (!ValidateBackupRequest()) return;
    if (CountChannelsInMask(m_masks, m_masks + 2) == 0) return;
    StoreQueryInView();
    // Clears an earlier cancel; otherwise OnNvrRunEnded would keep quiet about a failure of this
    // run.
    m_bCancel = false;
    const int f = Family();
    const CString folder = GetBackupFolderSetting();
    if (f == RECORDER_NVR) {
        BackupRunSettings s = v->MakeBackupRunSettings(m_tRunStart, m_tRunEnd, folder);
        s.preview = !m_bPreviewOff;
        ResetProgressText();
        // ResetProgressText leaves 0 here, and SetBackupProgress skips an unchanged value. With -1
        // the first poll is drawn even at 0 percent.
        m_nLastPercent = -1;
        if (!v->BeginNvrBackupRun(s)) {
            // Nothing could start: no folder, no file or a refused request.
            CDebugTrace::Trace(s_trace, "Backup not started: %s\n", v->BackupRun()->GetError().c_str());
            // Set before the modal box opens, so the page does not look as if a backup were
            // running while the box waits.
            UpdateControls(8);
            Box(210);
            return;
        }
        UpdateControls(7);
        if (v->Control()) v->Control()->SetPlayState(5);
        // Polls the run four times a second through OnTimer, until OnNvrRunEnded or OnCancelButton
        // kills the timer.
        SetTimer(kTimerRunProgress, 250, nullptr);
        return;
    }
    // Another family's start: running (state 7, the control bar's play
    // state 5), or nothing started (state 8, string 210).
    auto started = [&](bool ok) {
        UpdateControls(ok ? 7 : 8);
        if (!ok)
            Box(210);
        else if (v->Control())
            v->Control()->SetPlayState(5);
    };
    if (f == RECORDER_RUVORO) {
        const std::string dir = CNvrBackupRun::ResolveFolder((const char*)folder, (const char*)GetModuleFolder());
        // This start takes one channel, the first of the view's camera block.
        const int channel = static_cast<int>(v->m_cameraBlock.Cameras[0].Channel);
        if (dir.empty() || channel < 1) return started(false);
        const std::string name = MakeUniqueFileName(dir, FormatBackupFileName(v->m_select.Name, channel, m_tRunStart));
        const std::string path = dir + "/" + name;
        return started(v->StartRuvoroBackup(channel, m_tRunStart, m_tRunEnd, path.c_str(), !m_bPreviewOff));
    }
    if (f == RECORDER_INTELLIX) {
        ResetProgressText();
        return started(StartIntellixBackup());
    }
    // A family without a start of its own ends here, and the page keeps its control state.
    CDebugTrace::Trace(s_trace, "Backup of recorder family %d is not available\n", f);
}

bool CDialogPlayerBackupPage::StartIntellixBackup() {
    CTalPlayerView* v = View();
    if (!v) return false;
    // The mask decides how many channels are taken, up to 16; their numbers come from the front of
    // the view's camera block, and entries below 1 are left out.
    const unsigned count = std::min<unsigned>(CountChannelsInMask(m_masks, m_masks + 2), 16);
    std::vector<int> channels;
    for (unsigned i = 0; i < count; ++i)
        if (const int c = static_cast<int>(v->m_cameraBlock.Cameras[i].Channel); c >= 1) channels.push_back(c);
    IntellixBackupRequest request;
    if (!BuildIntellixBackupRequest(channels, v->m_select.Name, m_tRunStart, m_tRunEnd,
                                    static_cast<const char*>(GetModuleFolder()), &request)) {
        CDebugTrace::Trace(s_trace, "Intellix backup request not built\n");
        return false;
    }
    // A result of 0 counts as started. The flags below are set after that, so a failed start does
    // not send StopBackup to the library.
    if (v->Intellix().StartSearchBackup(v->GetRecorderHandle(), reinterpret_cast<const BYTE*>(request.slot)) != 0) {
        CDebugTrace::Trace(s_trace, "Intellix backup not started\n");
        return false;
    }
    m_bCompleted = false;
    m_bIntellixRunning = true;
    return true;
}

LRESULT CDialogPlayerBackupPage::OnIntellixProgress(WPARAM wParam, LPARAM) {
    // Progress that arrives after the run has ended is dropped, so it cannot end the run a second
    // time.
    if (m_bIntellixRunning) ShowProgressPercent(static_cast<float>(wParam));
    return 0;
}

CString CDialogPlayerBackupPage::GetBackupFolderSetting() const {
    // The page's own folder wins over the application's setting. With neither, the result is
    // empty.
    if (!m_strFolder.IsEmpty()) return m_strFolder;
    if (CTalPlayerApp* app = PlayerApp()) return app->m_caches.m_backup.FolderName;
    return CString();
}

void CDialogPlayerBackupPage::OnCancelButton() {
    // Set before the run is stopped, so that OnNvrRunEnded shows no failure box for a run the user
    // ended.
    m_bCancel = true;
    CTalPlayerView* v = View();
    if (Family() == RECORDER_NVR && v) {
        KillTimer(kTimerRunProgress);
        v->StopNvrBackupRun();
        UpdateControls(8);
    } else {
        StopBackup();
    }
    // Has to follow StopBackup: for an Intellix run EndBackup can leave the bar at 100, and this
    // puts it back to 0.
    ResetProgressText();
    m_nLastPercent = 0;
    if (v) {
        v->ClearMonitors(false);
        if (v->Control()) v->Control()->SetPlayState(0);
    }
}

void CDialogPlayerBackupPage::OnTimer(UINT_PTR id) {
    CTalPlayerView* v = View();
    if (id == kTimerRunProgress) {
        ShowRunProgress();
        return;
    }
    // The progress timer repeats; the others are one-shot. They are killed before their work,
    // because a modal box opened there would let them fire again.
    KillTimer(id);
    if (id == kTimerClearView && v) {
        v->ClearMonitorsAndTimeline();
        v->DisconnectPlayback();
    } else if (id == kTimerRuvoroPartEnd) {
        FinishBackupPart(1, BACKUP_PART_RUVORO);
    } else if (id == kTimerRunComplete) {
        OnNvrRunEnded();
    }
}

void CDialogPlayerBackupPage::ShowRunProgress() {
    CTalPlayerView* v = View();
    if (!v || !v->BackupRun()) return;
    // The run reports a fraction, so 0.5 is shown as 50.
    SetBackupProgress(static_cast<float>(v->BackupRun()->GetProgress() * 100.0));
}

void CDialogPlayerBackupPage::OnNvrRunEnded() {
    // Comes before the checks, so polling stops even if the page no longer shows a running backup.
    KillTimer(kTimerRunProgress);
    CTalPlayerView* v = View();
    if (!v || !v->BackupRun() || m_nControls != kStateRunning) return;
    CNvrBackupRun* run = v->BackupRun();
    if (v->Control()) v->Control()->SetPlayState(0);
    v->ClearMonitorsAndTimeline();
    if (run->GetState() == kBackupCompleted) {
        SetBackupProgress(100);
        UpdateControls(9);
        Box(200);
    } else {
        CDebugTrace::Trace(s_trace, "Backup failed: %s\n", run->GetError().c_str());
        UpdateControls(8);
        if (!m_bCancel) Box(210);
    }
}

// ---- progress ------------------------------------------------------------------------------------

CString CDialogPlayerBackupPage::GetProgressText() const {
    CString text;
    GetDlgItemText(IDC_BP_PROGRESS_TEXT, text);
    return text;
}

void CDialogPlayerBackupPage::SetBackupProgress(float percent) {
    // NaN is not caught by the comparison with 0, and casting NaN or infinity to int is undefined,
    // so these are dropped together with negative values.
    if (percent < 0 || !std::isfinite(percent)) return;
    // Truncates first and caps afterwards: 45.9 shows 45 and 250 shows 100.
    int p = static_cast<int>(percent);
    if (p > 100) p = 100;
    if (p == m_nLastPercent) return;
    m_nLastPercent = p;
    if (auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_BP_PROGRESS))) bar->SetPos(p);
    CString text;
    text.Format("%s : %d %%", (const char*)LoadText(183), p);
    SetDlgItemText(IDC_BP_PROGRESS_TEXT, text);
}

void CDialogPlayerBackupPage::ShowProgressPercent(float percent) {
    if (percent < 0) return;
    SetBackupProgress(percent);
    // Reaching 100 is what marks completion here; no separate end message is handled.
    if (percent >= 100) {
        m_bCompleted = true;
        EndBackup(1);
    }
}

void CDialogPlayerBackupPage::ResetProgressText() {
    if (auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_BP_PROGRESS))) bar->SetPos(0);
    SetDlgItemText(IDC_BP_PROGRESS_TEXT, LoadText(183) + " : 0 %");
    // Keeps the filter in SetBackupProgress in step with the bar: a following 0 is skipped, a 1 is
    // drawn.
    m_nLastPercent = 0;
}

// ---- the adapters' part ----------------------------------------------------------------------------

bool CDialogPlayerBackupPage::BeginPart(const std::string& path, const std::string& deviceName,
                                        const std::string& cameraName, int camera, time_t start, time_t end,
                                        bool videoView, std::function<void()> stopStream) {
    // m_lock guards the state and the writer, which the frame methods share. A part is refused
    // while another runs, for a camera outside 1 to 16, or if its end is not after its start.
    std::lock_guard<std::mutex> g(m_lock);
    if (m_nState == kStateRunning || camera < 1 || camera > 16 || end <= start) return false;
    ZYVI_TAL_HEADER h{};
    h.dwVersion = 0x20001;
    std::snprintf(h.szDeviceName, sizeof h.szDeviceName, "%s", deviceName.c_str());
    h.dwType = ZYVI_TAL_TYPE_NVR;
    h.dwChannels = 1;
    h.dwCreated = static_cast<DWORD>(time(nullptr));
    h.dwFileStart = static_cast<DWORD>(start);
    h.dwRunEnd = static_cast<DWORD>(end);
    m_pWriter = std::make_unique<CZyviTalWriter>(h);
    // Just remembered here; FinishBackupPart gives it to the writer.
    m_path = path;
    m_cameraName = cameraName;
    m_nCamera = camera;
    m_tStart = start;
    m_tEnd = end;
    m_tLastFrame = 0;
    m_bVideoView = videoView;
    m_bCompleted = false;
    // Ends the source of the frames. EndStream takes the callback and calls it at most once.
    m_stopStream = std::move(stopStream);
    m_nState = kStateRunning;
    return true;
}

BOOL CDialogPlayerBackupPage::WriteBackupFrames(const ZYVI_FRAME_HEADER& video, const ZYVI_FRAME_HEADER* audio,
                                                const BYTE* videoData, const BYTE* audioData) {
    std::lock_guard<std::mutex> g(m_lock);
    // Frames that come when no part is running get FALSE and are not stored. Video data is
    // required, audio is optional.
    if (m_nState != kStateRunning || !m_pWriter || !videoData) return FALSE;
    m_pWriter->AddVideoIndex({video});
    m_pWriter->AddVideoData(videoData, video.dwLength);
    if (audio && audioData && audio->dwLength) {
        m_pWriter->AddAudioIndex({*audio});
        m_pWriter->AddAudioData(audioData, audio->dwLength);
    }
    // The time of the latest video frame, which FinishBackupPart saves in m_tLastRuvoro for a
    // Ruvoro part. Audio written on its own does not move it.
    m_tLastFrame = static_cast<time_t>(video.dwTime);
    return TRUE;
}

BOOL CDialogPlayerBackupPage::WriteBackupVideoFrame(const ZYVI_FRAME_HEADER& entry, const BYTE* data) {
    // Takes no lock here, because WriteBackupFrames takes m_lock and std::mutex is not recursive.
    return WriteBackupFrames(entry, nullptr, data, nullptr);
}

BOOL CDialogPlayerBackupPage::WriteBackupAudioFrame(const ZYVI_FRAME_HEADER& entry, const BYTE* data) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_nState != kStateRunning || !m_pWriter || !data) return FALSE;
    m_pWriter->AddAudioIndex({entry});
    m_pWriter->AddAudioData(data, entry.dwLength);
    return TRUE;
}

// The callback is moved out and cleared before it is called, so a call that comes back here finds
// nothing to stop. Callers release m_lock first; a callback that waits for a thread writing frames
// would otherwise deadlock.
void CDialogPlayerBackupPage::EndStream() {
    if (m_stopStream) {
        auto stop = std::move(m_stopStream);
        m_stopStream = nullptr;
        stop();
    }
}

void CDialogPlayerBackupPage::FinishBackupPart(int, int type) {
    std::unique_ptr<CZyviTalWriter> writer;
    std::string path, name;
    int camera;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_nState != kStateRunning) return;
        // With the writer gone, later frames get FALSE. m_nState stays at running until the file
        // is done, so BeginPart refuses a new part meanwhile.
        writer = std::move(m_pWriter);
        path = m_path;
        name = m_cameraName;
        camera = m_nCamera;
        if (type == BACKUP_PART_RUVORO) m_tLastRuvoro = m_tLastFrame;
    }
    EndStream();
    // A part without video frames counts as failed, and Finish is then not called, even if audio
    // was written.
    const bool ok = writer && writer->GetVideoFrames() > 0 &&
                    writer->Finish(path.c_str(), static_cast<BYTE>(camera), name.c_str());
    if (!ok) {
        CDebugTrace::Trace(s_trace, "Backup part not written: %s\n", path.c_str());
        // Removes whatever a failed Finish may have left at the path, so m_files lists just the
        // parts that were written.
        std::remove(path.c_str());
    } else {
        m_files.push_back(path);
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_nState = ok ? kStateCompleted : kStateStopped;
        m_bCompleted = ok;
    }
    // The end is reported just when the page shows a running backup. The state changes before the
    // modal box, which holds this method until it is closed.
    if (m_hWnd && m_nControls == kStateRunning) {
        SetBackupProgress(ok ? 100.0f : 0.0f);
        UpdateControls(ok ? kStateCompleted : kStateStopped);
        if (CTalPlayerView* v = View(); v && v->Control()) v->Control()->SetPlayState(0);
        Box(ok ? 200 : 210);
    }
}

void CDialogPlayerBackupPage::StopBackup() {
    // An Intellix run has no writer here; its library is told to stop and EndBackup settles the
    // page.
    if (m_bIntellixRunning) {
        if (CTalPlayerView* v = View()) v->Intellix().StopSearchBackup(v->GetRecorderHandle());
        EndBackup(0);
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_nState != kStateRunning) return;
        // Dropping the writer without Finish discards the part, and its path does not enter
        // m_files.
        m_pWriter.reset();
        m_nState = kStateStopped;
    }
    EndStream();
    if (m_hWnd) {
        ResetProgressText();
        UpdateControls(kStateStopped);
    }
}

void CDialogPlayerBackupPage::CancelBackup() { StopBackup(); }

void CDialogPlayerBackupPage::EndBackup(int completed) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_nState = completed ? kStateCompleted : kStateStopped;
        m_bCompleted = completed != 0;
    }
    // Copied because the flag is cleared at once. Progress messages dispatched while the box below
    // is open then find no run and cannot end it again.
    const bool intellix = m_bIntellixRunning;
    m_bIntellixRunning = false;
    // A page that does not show a running backup is left as it is; the state and flags above are
    // already settled.
    if (!m_hWnd || m_nControls != kStateRunning) return;
    UpdateControls(completed ? kStateCompleted : kStateStopped);
    if (!intellix) return;
    // The Intellix library's run: its end is said, and the bar stands at 100.
    if (CTalPlayerView* v = View(); v && v->Control()) v->Control()->SetPlayState(0);
    if (auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(IDC_BP_PROGRESS))) bar->SetPos(100);
    if (completed) Box(200);
}

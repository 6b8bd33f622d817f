// The remote page.
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogTreePanel.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/SearchPages.h>
#include <playershell/TalPlayerView.h>
#include <playershell/resource.h>

#include <mfc/controls.h>
#include <mfc/msgbox.h>
#include <mfc/tabctrl.h>
#include <mfc/winuser.h>
#include <win/thread.h>
#include <zyvcommon/Console.h>
#include <zyvisdk/ZyviTypes.h>

#include <cstring>
#include <iterator>

// Lets the user pick a recorder, its cameras, a day, a start time and a length, and plays that
// period. The choices go into the shared CTalPlayerView, which does the recorder work;
// SyncWithView and the Show methods copy its data back into the controls. UpdateControls decides
// from one state number, and partly from the recorder family, which controls can be used. Starting
// playback checks the input, stores it as the view's query and only then asks the view to play.
// Layout waits until OnInitDialog has made the controls.
BEGIN_MESSAGE_MAP(CDialogPlayerRemotePage, CDialog)
ON_BN_CLICKED(IDC_RP_CHOOSE, OnChooseDevice)
ON_BN_CLICKED(IDC_RP_PREV_MONTH, OnPrevMonth)
ON_BN_CLICKED(IDC_RP_NEXT_MONTH, OnNextMonth)
ON_BN_CLICKED(IDC_RP_MONTH, OnCurrentMonth)
ON_BN_CLICKED(IDC_RP_PLAY, OnPlayClicked)
ON_BN_CLICKED(IDC_RP_NEW_QUERY, OnNewQueryClicked)
ON_BN_CLICKED(IDC_RP_STATISTICS, OnStatisticsClicked)
ON_BN_CLICKED(IDC_RP_TIMELINE_SEARCH, OnTimelineSearch)
ON_BN_CLICKED(IDC_RP_THUMBNAIL_SEARCH, OnThumbnailSearch)
ON_MESSAGE(WM_CALENDAR_CLICK, OnCalendarDayClicked)
ON_MESSAGE(WM_DAYTIMELINE_CLICK, OnDayTimelineClicked)
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {
// Can be null, so callers that use the view's members test it first.
CTalPlayerView* View() { return CTalPlayerView::Get(); }
// Without a view this gives 0, which none of the family comparisons for equality on this page
// match.
int Family() { return View() ? View()->GetRecorderType() : 0; }

// Where the page lays its controls, in pixels of its client area.
constexpr PlayerControlPlace kLayout[] = {
    {1346, 4, 7, 236, 90},
    {1672, 10, 27, 60, 20},
    {IDC_RP_DEVICE, 79, 27, 121, 20},
    {IDC_RP_CHOOSE, 202, 27, 31, 20},
    {1673, 10, 52, 56, 18},
    {1534, 4, 102, 236, 60},
    {IDC_RP_RANGE, 9, 119, 225, 36},
    {1348, 4, 167, 236, 352},
    {IDC_RP_PREV_MONTH, 9, 187, 50, 22},
    {IDC_RP_MONTH, 61, 187, 121, 22},
    {IDC_RP_NEXT_MONTH, 184, 187, 50, 22},
    {IDC_RP_CALENDAR, 9, 214, 225, 180},
    {IDC_RP_DAYTIMELINE, 7, 392, 228, 63},
    {1350, 10, 467, 72, 16},
    {IDC_RP_FROM_TIME, 89, 467, 146, 20},
    {1287, 10, 491, 77, 16},
    {IDC_RP_DURATION, 89, 491, 146, 20},
    {IDC_RP_THUMBNAIL_SEARCH, 4, 527, 58, 30},
    {IDC_RP_TIMELINE_SEARCH, 63, 527, 58, 30},
    {IDC_RP_NEW_QUERY, 122, 527, 58, 30},
    {IDC_RP_PLAY, 181, 527, 58, 30},
};
// Kept up to date, never shown: the selected day and its recorded span.
constexpr UINT kHidden[] = {IDC_RP_DAY_TEXT, IDC_RP_SPAN_TEXT};
}  // namespace

void CDialogPlayerRemotePage::LoadButtonFaces() {
    // Normal, pressed and disabled pictures.
    const struct {
        UINT id, normal, pressed, disabled;
    } faces[] = {{IDC_RP_PREV_MONTH, 772, 771, 770}, {IDC_RP_NEXT_MONTH, 775, 774, 773},
                 {IDC_RP_NEW_QUERY, 174, 176, 175},  {IDC_RP_PLAY, 222, 224, 223},
                 {1333, 237, 239, 238},              {1335, 234, 236, 235}};
    // The index ties each row to the m_faces entry of the same number, even when a control is
    // missing and its row is skipped, so m_faces needs at least as many entries as the table. The
    // 0 passed to LoadBitmaps stands for no separate focus picture.
    for (size_t i = 0; i < std::size(faces); ++i)
        if (GetDlgItem(faces[i].id) && m_faces[i].SubclassDlgItem(faces[i].id, this))
            m_faces[i].LoadBitmaps(faces[i].normal, faces[i].pressed, 0, faces[i].disabled);
    // The month caption: black on its picture, grey while pressed.
    m_caption.LoadImages(782, 784, 783);
    m_caption.SetTextFont("MS Sans Serif", 13);
    m_caption.SetTextColors(RGB(0, 0, 0), RGB(129, 129, 129));
    if (GetDlgItem(IDC_RP_MONTH)) m_caption.SubclassDlgItem(IDC_RP_MONTH, this);
}

CDialogPlayerRemotePage::CDialogPlayerRemotePage(CWnd* parent) : CDialog(IDD_REMOTE_PAGE, parent) {}
CDialogPlayerRemotePage::~CDialogPlayerRemotePage() = default;

// Attaches and creates the controls first, fills them next, and lays them out and sets their state
// last, because those final steps look the controls up by their ids.
BOOL CDialogPlayerRemotePage::OnInitDialog() {
    CDialog::OnInitDialog();
    m_range.SubclassDlgItem(IDC_RP_RANGE, this);
    LoadButtonFaces();
    m_range.SetColors(RGB(217, 193, 121), RGB(0, 0, 0));
    m_range.EnableShadow(TRUE);
    m_range.SetTextFont("MS Sans Serif", 13, 400);
    // CRect takes edges while kLayout takes sizes: 9 to 234 by 214 to 394 is the same place as the
    // 225 by 180 calendar row there. A change to one belongs in the other.
    m_calendar.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(9, 214, 234, 394), this, IDC_RP_CALENDAR);
    m_dayTimeline.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(7, 392, 235, 455), this, IDC_RP_DAYTIMELINE);
    m_calendar.GoToCurrentMonth();
    SetMonthCaption(m_calendar.ShownYear(), m_calendar.ShownMonth());
    m_dayTimeline.Clear();
    // Created without WS_VISIBLE, so it does not show by itself.
    m_statistics.Create("Stat", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 40, 20), this, IDC_RP_STATISTICS);
    if (auto* duration = static_cast<CComboBox*>(GetDlgItem(IDC_RP_DURATION))) {
        CString minutes;
        minutes.LoadString(169);
        // The order matters: GetDurationSeconds and ApplyQuery translate between item numbers 0,
        // 1, 2 and 600, 1800, 3600 seconds.
        for (const char* n : {" 10 ", " 30 ", " 60 "}) duration->AddString(CString(n) + minutes);
        duration->SetCurSel(0);
    }
    m_from.SubclassDlgItem(IDC_RP_FROM_TIME, this);
    m_from.SetFormat("HH:mm:ss");
    // Set only now, so that size messages sent while the dialog is being built do not start a
    // layout.
    m_bLayoutReady = true;
    LayoutControls();
    UpdateControls(0);
    return TRUE;
}

void CDialogPlayerRemotePage::LayoutControls() {
    if (!m_bLayoutReady) return;
    PlaceControls(this, kLayout);
    // Sixteen camera cells in two rows of eight, each 20 wide. Cell 10 is in column 2 of the
    // second row, at x 115 and y 72.
    for (int i = 0; i < 16; ++i)
        if (CWnd* c = GetDlgItem(IDC_RP_CAMERA_FIRST + i)) c->MoveWindow(75 + (i % 8) * 20, i < 8 ? 52 : 72, 20, 18);
    for (UINT id : kHidden)
        if (CWnd* c = GetDlgItem(id)) c->ShowWindow(SW_HIDE);
}

void CDialogPlayerRemotePage::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutControls();
}

// A control that does not exist is passed over, so callers need not know which ones the dialog
// has.
void CDialogPlayerRemotePage::EnableItem(UINT id, bool on) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on);
}

// State 1 is ready for a query, 3 is playback with only New Query left to press, and 0 and 2 both
// keep the query inputs off. State 4 is treated as 1. Any other number leaves m_nState and the
// query inputs as they were, though the search buttons and device controls have been handled by
// then.
void CDialogPlayerRemotePage::UpdateControls(int state) {
    if (state == 4) state = 1;
    const bool deviceOn = state != 3;
    ShowSearchButtons(state);
    EnableItem(IDC_RP_DEVICE, deviceOn);
    EnableItem(IDC_RP_CHOOSE, deviceOn);
    for (int i = 0; i < 16; ++i) EnableItem(IDC_RP_CAMERA_FIRST + i, deviceOn);
    switch (state) {
    case 0:
    case 2:
    case 3:
        EnableItem(IDC_RP_FROM_TIME, false);
        EnableItem(IDC_RP_DURATION, false);
        EnableItem(IDC_RP_NEW_QUERY, state == 3);
        EnableItem(IDC_RP_PLAY, false);
        EnableCalendar(false);
        m_dayTimeline.EnableTimeline(false);
        break;
    case 1: {
        EnableItem(IDC_RP_FROM_TIME, true);
        EnableItem(IDC_RP_DURATION, true);
        EnableItem(IDC_RP_NEW_QUERY, false);
        EnableItem(IDC_RP_PLAY, true);
        const int f = Family();
        // Only these recorder families get a usable calendar; for others the period is set by time
        // and length alone.
        EnableCalendar(f == 1 || f == 3 || f == 4 || f == 5 || f == 6 || f == 9);
        m_dayTimeline.EnableTimeline(true);
        break;
    }
    default: return;
    }
    m_nState = state;
}

void CDialogPlayerRemotePage::ShowRecordRange(time_t start, time_t end) { m_range.SetTimes(start, end); }

// The day is held in three places, the hidden text, the day timeline and the calendar, and they
// are changed together here.
void CDialogPlayerRemotePage::SetSelectedDay(int year, int month, int day) {
    CString text;
    text.Format(" %04d-%02d-%02d", year, month, day);
    SetDlgItemText(IDC_RP_DAY_TEXT, text);
    m_dayTimeline.SetDate(year, month, day);
    m_calendar.SetSelectedDate(year, month, day);
}

void CDialogPlayerRemotePage::SetMonthCaption(int year, int month) {
    CString caption;
    // A year or month outside these limits gives an empty caption. The month names are consecutive
    // strings from 370, so March is 372.
    if (year >= 1970 && year <= 2035 && month >= 1 && month <= 12) {
        CString name;
        name.LoadString(370 + month - 1);
        caption.Format("%s, %u", (const char*)name, (unsigned)year);
    }
    // Falls back to the plain control when the caption was not attached in LoadButtonFaces.
    if (m_caption.m_hWnd) m_caption.SetText(caption);
    else SetDlgItemText(IDC_RP_MONTH, caption);
}

void CDialogPlayerRemotePage::ShowCalendarMonth(int year, int month, const BYTE* flags, int count) {
    // When the calendar turns the month down, the caption and day marks stay with the month
    // already on show.
    if (!m_calendar.ShowMonth(year, month)) return;
    SetMonthCaption(year, month);
    m_calendar.SetDayFlags(flags, count);
}

void CDialogPlayerRemotePage::ShowDayRecordSpan(unsigned start, unsigned end, int valid) {
    SetDlgItemText(IDC_RP_SPAN_TEXT, talplayer::DaySpanText(start, end, valid));
}

void CDialogPlayerRemotePage::ShowDayRecord(const BYTE* minutes) { talplayer::ShowDayMinutes(m_dayTimeline, minutes); }

// The month buttons and hidden day texts follow the calendar. The day timeline does not and is
// switched separately.
void CDialogPlayerRemotePage::EnableCalendar(bool on) {
    m_calendar.EnableCalendar(on);
    for (UINT id : {IDC_RP_PREV_MONTH, IDC_RP_MONTH, IDC_RP_NEXT_MONTH, IDC_RP_DAY_TEXT, IDC_RP_SPAN_TEXT})
        EnableItem(id, on);
}

void CDialogPlayerRemotePage::SetDayTimelineChannels(const DWORD masks[4], int year, int month, int day) {
    m_dayTimeline.SetChannelsAndDate(masks, year, month, day);
}

// Gives 0 when the box is missing or has no selection; StoreQuery takes that as no valid length.
int CDialogPlayerRemotePage::GetDurationSeconds() const {
    auto* duration = static_cast<CComboBox*>(GetDlgItem(IDC_RP_DURATION));
    const int item = duration ? duration->GetCurSel() : -1;
    return item == 0 ? 600 : item == 1 ? 1800 : item == 2 ? 3600 : 0;
}

void CDialogPlayerRemotePage::SetDuration(int item) {
    if (auto* duration = static_cast<CComboBox*>(GetDlgItem(IDC_RP_DURATION))) duration->SetCurSel(item);
}

// The picker keeps the seconds, but the timeline cursor works in minutes of the day: 13:45:30 puts
// it at 825.
void CDialogPlayerRemotePage::SetFromTime(int hour, int minute, int second) {
    talplayer::SetPickerTimeOfDay(m_from, hour, minute, second);
    m_dayTimeline.SetCursorMinute(hour * 60 + minute);
}

// Only the start is set, in local time. The length stays with the duration box, which ApplyQuery
// sets on its own.
void CDialogPlayerRemotePage::SetTimeRange(time_t from, time_t) {
    struct tm f{};
    localtime_r(&from, &f);
    SetFromTime(f.tm_hour, f.tm_min, f.tm_sec);
}

time_t CDialogPlayerRemotePage::FromTimeOn(int year, int month, int day) const {
    return talplayer::PickerTimeOnDay(m_from, year, month, day);
}

// With 10 minutes selected, an end of 12:00 gives a start of 11:50. A zero time only enables the
// timeline and calendar. Otherwise UpdateControls(1) comes last and can switch the calendar off
// again for a family that has none.
void CDialogPlayerRemotePage::SelectPeriodEndingAt(time_t t) {
    m_dayTimeline.EnableTimeline(true);
    EnableCalendar(true);
    if (!t) return;
    SetTimeRange(t - GetDurationSeconds(), t);
    UpdateControls(1);
}

void CDialogPlayerRemotePage::ShowTimelineResult(const ZYVI_EVENT_ENTRY* entries, int count) {
    talplayer::MarkDayTimeline(m_dayTimeline, View(), entries, count);
}

// A nonzero flag also refreshes the record range and the calendar month; the device, cameras and
// control state are refreshed in either case. An open session leads to state 1, none to state 2.
void CDialogPlayerRemotePage::SyncWithView(int flag) {
    CTalPlayerView* v = View();
    if (!v) return;
    ShowDeviceAndCameras(v->m_select.Name, v->m_masks);
    if (flag) {
        ShowRecordRange(v->m_firstRecord, v->m_lastRecord);
        ShowCalendarMonth(v->m_browseYear, v->m_browseMonth, v->m_dayFlags, 31);
    }
    UpdateControls(v->m_nSession > 0 ? 1 : 2);
}

// Both 1 and -1 bring the page up to date, so the controls also follow the view when the session
// is gone.
void CDialogPlayerRemotePage::HandleReply(int code, int) {
    if (code == 1 || code == -1) SyncWithView(1);
}

// Fills the cells with the first 16 selected channels out of 128, numbered from 1. With none
// selected it empties the device name and returns false; the empty name then makes
// ValidateQueryRange refuse to play.
bool CDialogPlayerRemotePage::ShowDeviceAndCameras(const char* name, const DWORD masks[4]) {
    int used = 0;
    for (int i = 0; i < 16; ++i) SetDlgItemText(IDC_RP_CAMERA_FIRST + i, "");
    for (int k = 1; k <= 128 && used < 16; ++k) {
        if (!IsChannelInMask(k, masks, masks + 2)) continue;
        CString n;
        n.Format("%u", (unsigned)k);
        SetDlgItemText(IDC_RP_CAMERA_FIRST + used++, n);
    }
    if (!used) {
        SetDlgItemText(IDC_RP_DEVICE, "");
        return false;
    }
    SetDlgItemText(IDC_RP_DEVICE, name ? name : "");
    // The parameter is really a pointer, so the size comes from the member. Callers must pass at
    // least that many words, even though only 16 channels are displayed.
    std::memcpy(m_masks, masks, sizeof m_masks);
    return true;
}

void CDialogPlayerRemotePage::OnChooseDevice() {
    CTalPlayerView* v = View();
    CDialogTreePanel panel(this);
    CRect r;
    if (CWnd* b = GetDlgItem(IDC_RP_CHOOSE)) b->GetWindowRect(&r);
    // Opens the panel below the button, 225 wide and with its right edge on the button's.
    panel.SetPopupRect(r.right - 225, r.bottom, r.right, r.bottom + 540);
    panel.SetSelectMode(1);
    if (panel.DoModal() != IDOK) return;
    // Reached only after OK, so cancelling the panel leaves the present device and query alone.
    // The old calendar and timeline are cleared before the new device is opened.
    UpdateControls(0);
    if (v && v->Control()) v->Control()->SetPlayState(0);
    m_calendar.Clear();
    m_dayTimeline.Clear();
    const DWORD* mask = panel.GetChannelMask();
    if (!ShowDeviceAndCameras(panel.GetSelection().Name, mask)) {
        CString text;
        text.LoadString(362);
        AfxMessageBox(text, MB_OK);
        return;
    }
    if (!v) return;
    v->ApplyTileLayout();
    v->OpenDevice(panel.GetSelection(), mask, mask + 2);
}

// The caption follows the calendar in every case, but the recorder is asked only in an open
// session and when the calendar really shows the wanted month. If a month step leaves the caller's
// year and month at 0, nothing is requested.
void CDialogPlayerRemotePage::AskMonth(int year, int month) {
    SetMonthCaption(m_calendar.ShownYear(), m_calendar.ShownMonth());
    if (CTalPlayerView* v = View())
        if (v->m_nSession > 0 && m_calendar.ShownYear() == year && m_calendar.ShownMonth() == month)
            v->RequestRecordMonth(year, month);
}

void CDialogPlayerRemotePage::OnPrevMonth() {
    int y = 0, m = 0;
    m_calendar.GoToPreviousMonth(&y, &m);
    AskMonth(y, m);
}

void CDialogPlayerRemotePage::OnNextMonth() {
    int y = 0, m = 0;
    m_calendar.GoToNextMonth(&y, &m);
    AskMonth(y, m);
}

void CDialogPlayerRemotePage::OnCurrentMonth() {
    m_calendar.GoToCurrentMonth();
    AskMonth(m_calendar.ShownYear(), m_calendar.ShownMonth());
}

LRESULT CDialogPlayerRemotePage::OnCalendarDayClicked(WPARAM wParam, LPARAM lParam) {
    // The year comes in wParam, the month in the low byte of lParam and the day in the next byte:
    // 0x0F03 means 15 March.
    const int year = static_cast<int>(wParam), month = static_cast<int>(lParam & 0xFF);
    const int day = static_cast<int>((lParam >> 8) & 0xFF);
    SetSelectedDay(year, month, day);
    if (CTalPlayerView* v = View()) v->RequestRecordDay(year, month, day);
    return 0;
}

LRESULT CDialogPlayerRemotePage::OnDayTimelineClicked(WPARAM, LPARAM lParam) {
    const time_t t = static_cast<time_t>(lParam);
    SetTimeRange(t, t + GetDurationSeconds());
    return 0;
}

// Tests whether there is something to play before StoreQuery runs. It refuses without a view, a
// device name or a channel, and for some families also a start in the future.
bool CDialogPlayerRemotePage::ValidateQueryRange() {
    CTalPlayerView* v = View();
    CString device;
    GetDlgItemText(IDC_RP_DEVICE, device);
    if (!v || device.IsEmpty()) return false;
    if ((m_masks[0] | m_masks[1] | m_masks[2] | m_masks[3]) == 0) {
        CConsole::Trace("Channel is NOT Selected !!");
        return false;
    }
    v->m_bQueryInProgress = true;
    const time_t start = FromTimeOn(v->m_selYear, v->m_selMonth, v->m_selDay);
    const int f = Family();
    // Families 3, 4, 5 and 6 are let through even when the start lies ahead of this computer's
    // clock.
    if (f != 3 && f != 4 && f != 5 && f != 6 && start > time(nullptr)) {
        CString text;
        text.LoadString(193);
        AfxMessageBox(text, MB_OK);
        return false;
    }
    struct tm s{};
    localtime_r(&start, &s);
    // Moves the timeline cursor to the minute that will be played, in case the time was typed into
    // the picker.
    m_dayTimeline.SetCursorMinute(s.tm_hour * 60 + s.tm_min);
    return true;
}

// Writes start, end and length in seconds into the view: 30 minutes gives an end of start + 1800.
// Without a start or a length it returns false and the view's query is left unchanged.
bool CDialogPlayerRemotePage::StoreQuery() {
    CTalPlayerView* v = View();
    if (!v) return false;
    const int m = GetDurationSeconds() / 60;
    const time_t start = FromTimeOn(v->m_selYear, v->m_selMonth, v->m_selDay);
    if (!start || m == 0 || m > 60) return false;
    v->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(start + m * 60), m * 60, 0);
    return true;
}

void CDialogPlayerRemotePage::OnStartPlayback() {
    CTalPlayerView* v = View();
    if (!v) return;
    v->ClearMonitorsAndTimeline();
    // The order matters: the input is checked first, and the query is stored only if it passes.
    // Either failure stops here, with the monitors already cleared.
    if (!ValidateQueryRange() || !StoreQuery()) return;
    v->RefreshControlBarChannels();
    v->ApplyTileLayout();
    const int f = Family();
    // These families lock the inputs before playback starts; New Query, through OnNewQuery,
    // unlocks them.
    if (f == 1 || f == 3 || f == 4 || f == 5 || f == 6) UpdateControls(3);
    v->StartPlayback();
}

void CDialogPlayerRemotePage::OnStatisticsClicked() {
    if (CTalPlayerView* v = View()) v->ShowStatistics();
}

void CDialogPlayerRemotePage::ResetControlBar() {
    if (CTalPlayerView* v = View())
        if (v->Control()) v->Control()->ResetControls();
}

// The control bar is reset for every family, but each stop call belongs to particular ones.
// Families not named here get no stop command.
void CDialogPlayerRemotePage::StopPlayback() {
    ResetControlBar();
    CTalPlayerView* v = View();
    if (!v) return;
    if (Family() == 3) {
        v->StopLogSearch();
        v->StopNvrVideo();
    } else if (Family() == 4 || Family() == 5) {
        v->PausePlayback();
    } else if (Family() == 1) {
        v->StopRifaPlay();
    }
}

void CDialogPlayerRemotePage::OnNewQuery() {
    // State 4 becomes 1, so the inputs are usable again with the device and chosen cameras kept.
    UpdateControls(4);
    StopPlayback();
    if (CTalPlayerView* v = View()) {
        v->m_bQueryInProgress = false;
        v->ClearMonitorsAndTimeline();
        v->ShowDigitalZoom(0);
        v->EndWaiting();
    }
}

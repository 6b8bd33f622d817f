// The timeline search dialog.
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogPlayerTimelineSearch.h>
#include <playershell/DialogTreePanel.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/SearchPages.h>
#include <playershell/TalPlayerView.h>
#include <playershell/resource.h>

#include <mfc/afxwin.h>
#include <mfc/commctrl.h>
#include <mfc/controls.h>
#include <mfc/msgbox.h>
#include <mfc/resource.h>
#include <mfc/winuser.h>
#include <zyvcommon/Console.h>
#include <playeradapters/DebugTrace.h>
#include <playeradapters/IntellixControl.h>
#include <playeradapters/PlaybackDecoder.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviTypes.h>

#include <algorithm>
#include <cstring>

// Searches the recordings of up to 16 listed cameras over ten minutes to a day and draws the
// events found as one row per camera, with optional preview pictures of a clicked moment. OnQuery
// or Zoom takes the period from the controls, stores it in the shared view and starts the search
// for the recorder's family. Results come in batches through AddLogSearchResults or
// AddTimelineSearchResults, and EndOfResults turns state 5 into 6, or into 4 when nothing was
// found. Previews are fetched one camera at a time, each answer asking for the next.
// UpdateControls must follow each change of phase.
BEGIN_MESSAGE_MAP(CDialogPlayerTimelineSearch, CDialog)
ON_BN_CLICKED(IDC_TS_CHOOSE, OnChooseDevice)
ON_BN_CLICKED(IDC_TS_PREV_MONTH, OnPrevMonth)
ON_BN_CLICKED(IDC_TS_NEXT_MONTH, OnNextMonth)
ON_BN_CLICKED(IDC_TS_MONTH, OnCurrentMonth)
ON_BN_CLICKED(IDC_TS_QUERY, OnQueryClicked)
ON_BN_CLICKED(IDC_TS_NEW_QUERY, OnNewQueryClicked)
ON_BN_CLICKED(IDC_TS_PLAY, OnPlayClicked)
ON_BN_CLICKED(IDC_TS_PREVIEW, OnPreviewClicked)
ON_MESSAGE(WM_CALENDAR_CLICK, OnCalendarDayClicked)
ON_MESSAGE(WM_CALENDAR_DBLCLK, OnCalendarDayDoubleClicked)
ON_MESSAGE(WM_DAYTIMELINE_CLICK, OnDayTimelineClicked)
ON_MESSAGE(WM_MULTITIMELINE_CLICK, OnTimelineClick)
ON_MESSAGE(WM_MULTITIMELINE_ZOOM_IN, OnZoomIn)
ON_MESSAGE(WM_MULTITIMELINE_ZOOM_OUT, OnZoomOut)
ON_MESSAGE(WM_PREVIEW_CELL_CLICKED, OnPreviewCellClicked)
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {
using namespace zyv::res;

CDebugTrace s_trace;
constexpr UINT kResultTimer = 400;
// Seconds for the seven scales, used both as the index of the duration box and as the zoom level.
// Scale 2 is one hour, so the tests for a scale above 2 mean three hours or more.
constexpr int kDurations[7] = {600, 1800, 3600, 10800, 21600, 43200, 86400};

CTalPlayerView* View() { return CTalPlayerView::Get(); }
// Gives 0 when there is no view, a value that none of the branches on families 1, 3, 4 and 5
// accepts.
int Family() { return View() ? View()->GetRecorderType() : 0; }

// The dialog's template and the strings only it uses.
std::vector<DlgItem> TimelineSearchItems() {
    std::vector<DlgItem> items = {
        GroupBox("", 1641, 2, 1, 124, 340),
        GroupBox("DVR/NVR", 1346, 5, 8, 118, 46),
        LText("Устройство", 1672, 8, 18, 40, 9),
        EditText(IDC_TS_DEVICE, 42, 18, 60, 10, ES_READONLY | ES_AUTOHSCROLL | WS_BORDER),
        PushButton("...", IDC_TS_CHOOSE, 104, 18, 16, 10),
        LText("Камера", 1673, 8, 30, 30, 9),
        GroupBox("Диапазон записи", 1534, 5, 56, 118, 30),
        Control("", IDC_TS_RANGE, "Static", SS_LEFT, 8, 64, 112, 18),
        GroupBox("Дата/время", 1348, 5, 88, 118, 176),
        PushButton("<", IDC_TS_PREV_MONTH, 7, 98, 25, 11),
        PushButton("", IDC_TS_MONTH, 33, 98, 60, 11),
        PushButton(">", IDC_TS_NEXT_MONTH, 94, 98, 25, 11),
        LText("", IDC_TS_DAY_TEXT, 8, 230, 50, 9),
        LText("", IDC_TS_SPAN_TEXT, 60, 230, 60, 9),
        ComboBox(IDC_TS_KIND, 8, 240, 60, 40),
        Control("", IDC_TS_FROM_DATE, "SysDateTimePick32", 0, 8, 240, 60, 10),
        LText("От", 1350, 8, 238, 30, 9),
        Control("", IDC_TS_FROM_TIME, "SysDateTimePick32", DTS_TIMEFORMAT, 47, 237, 72, 10),
        Control("", IDC_TS_TO_DATE, "SysDateTimePick32", 0, 8, 250, 60, 10),
        Control("", IDC_TS_TO_TIME, "SysDateTimePick32", DTS_TIMEFORMAT, 60, 250, 60, 10),
        LText("Длительность", 1287, 8, 250, 40, 9),
        ComboBox(IDC_TS_DURATION, 47, 249, 72, 80),
        CheckBox("Предварительный просмотр", IDC_TS_PREVIEW, 5, 267, 55, 15),
        PushButton("Новый запрос", IDC_TS_NEW_QUERY, 64, 267, 29, 15),
        PushButton("Запрос", IDC_TS_QUERY, 93, 267, 29, 15),
        PushButton("Воспроизвести", IDC_TS_PLAY, 420, 200, 29, 15),
    };
    // Two rows of eight camera numbers with consecutive ids: i = 9 lands at x 50, y 40.
    // LayoutControls moves them again and finds them by IDC_TS_CAMERA_FIRST + i, so the ids must
    // stay consecutive.
    for (int i = 0; i < 16; ++i)
        items.push_back(CText("", IDC_TS_CAMERA_FIRST + i, static_cast<short>(40 + (i % 8) * 10),
                              static_cast<short>(i < 8 ? 30 : 40), 9, 9));
    return items;
}

const Source& TimelineSearchResources() {
    // Built on the first call, which the registrar below makes at program start. The pointer it
    // registers stays valid because the object is static.
    static const Source s{
        {{131, "Поиск по эскизам"},
         {132, "Поиск по временной шкале"},
         {133, "Новый запрос"},
         {243, "Увеличить временную шкалу"},
         {244, "Уменьшить временную шкалу"},
         {356, "Запрос"}},
        {{IDD_TIMELINE_SEARCH, "Поиск по временной шкале", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 608, 440,
          "MS Sans Serif", 8, TimelineSearchItems()}},
        {},
        {},
        {},
        {},
        {}};
    return s;
}

struct Registrar {
    Registrar() { Register(&TimelineSearchResources()); }
} s_registrar;

// Where the dialog lays its controls, in pixels of its client area; the
// timeline, PLAY and the preview cells hang from the client's size.
constexpr PlayerControlPlace kLayout[] = {
    {1346, 10, 15, 236, 90},
    {1672, 16, 35, 60, 20},
    {IDC_TS_DEVICE, 85, 35, 121, 20},
    {IDC_TS_CHOOSE, 208, 35, 31, 20},
    {1673, 16, 60, 60, 18},
    {1534, 10, 110, 236, 60},
    {IDC_TS_RANGE, 15, 127, 225, 36},
    {1348, 10, 175, 236, 352},
    {IDC_TS_PREV_MONTH, 14, 195, 50, 22},
    {IDC_TS_MONTH, 66, 195, 121, 22},
    {IDC_TS_NEXT_MONTH, 189, 195, 50, 22},
    {IDC_TS_CALENDAR, 15, 222, 225, 180},
    {IDC_TS_DAYTIMELINE, 13, 400, 228, 63},
    {1350, 16, 475, 72, 20},
    {IDC_TS_FROM_TIME, 95, 475, 145, 20},
    {1287, 16, 499, 77, 20},
    {IDC_TS_DURATION, 95, 499, 145, 20},
    {IDC_TS_PREVIEW, 11, 535, 110, 30},
    {IDC_TS_NEW_QUERY, 128, 535, 58, 30},
    {IDC_TS_QUERY, 187, 535, 58, 30},
};
// These controls are hidden but still in use: SetSelectedDay and ShowDayRecordSpan write their
// texts to them, and OnQuery reads the selection of IDC_TS_KIND.
constexpr UINT kHidden[] = {IDC_TS_KIND,   IDC_TS_FROM_DATE, IDC_TS_TO_DATE,
                            IDC_TS_TO_TIME, IDC_TS_DAY_TEXT,  IDC_TS_SPAN_TEXT};

// The mark of a timeline search entry's event bits.
BYTE MarkOfSearchFlags(unsigned flags) {
    // The low six bits take precedence: 0x4001 is decided by its bit 0, while 0x4000 alone gives 8
    // and 0x8000 alone gives 9. An entry without these bits still gets mark 1, so it shows up on
    // its row.
    if (flags & 0x3F) return talplayer::MarkOfFlags(flags);
    if (flags & 0x4000) return 8;
    if (flags & 0x8000) return 9;
    return 1;
}

// The multi-channel timeline's mark of an event kind (A..D of the codes).
int MarkOfKind(int kind) {
    // Kinds 1 to 3 keep their number and kind 4 becomes mark 7. A result of 0 stands for no mark,
    // and AddLogSearchResults skips such an entry.
    static const int kMarks[5] = {0, 1, 2, 3, 7};
    return kind >= 1 && kind <= 4 ? kMarks[kind] : 0;
}
}  // namespace

CDialogPlayerTimelineSearch::CDialogPlayerTimelineSearch(CWnd* parent)
    : CDialog(IDD_TIMELINE_SEARCH, parent), m_picture(CTalPlayerView::kPictureBufferSize, 0) {}

CDialogPlayerTimelineSearch::~CDialogPlayerTimelineSearch() = default;

BOOL CDialogPlayerTimelineSearch::OnInitDialog() {
    CDialog::OnInitDialog();
    MoveWindow(0, 0, 912, 700);
    m_range.SubclassDlgItem(IDC_TS_RANGE, this);
    m_range.SetColors(RGB(217, 193, 121), RGB(0, 0, 0));
    m_range.EnableShadow(TRUE);
    m_range.SetTextFont("MS Sans Serif", 13, 400);
    m_calendar.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(15, 222, 240, 402), this, IDC_TS_CALENDAR);
    m_timeline.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(260, 8, 900, 400), this, IDC_TS_MULTITIMELINE);
    m_dayTimeline.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(13, 400, 241, 463), this, IDC_TS_DAYTIMELINE);
    m_grid.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(312, 460, 900, 685), this, IDC_TS_PREVIEW_GRID);
    m_calendar.GoToCurrentMonth();
    m_calendar.Clear();
    m_dayTimeline.Clear();
    if (auto* kind = static_cast<CComboBox*>(GetDlgItem(IDC_TS_KIND))) {
        CString go, last;
        go.LoadString(164);
        last.LoadString(165);
        kind->AddString(go);
        kind->AddString(last);
        kind->SetCurSel(0);
    }
    FillDurations();
    m_from.SubclassDlgItem(IDC_TS_FROM_TIME, this);
    m_from.SetFormat("HH:mm:ss");
    // LayoutControls does nothing until this is set. It moves the timeline and the preview grid
    // without testing them, so it has to wait until both have been created above.
    m_bLayoutReady = true;
    LayoutControls();
    CenterWindow();
    SyncWithView(1);
    return TRUE;
}

void CDialogPlayerTimelineSearch::LayoutControls() {
    if (!m_bLayoutReady) return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    PlaceControls(this, kLayout);
    if (CWnd* frame = GetDlgItem(1641)) frame->MoveWindow(4, 2, 248, h - 9);
    for (int i = 0; i < 16; ++i)
        if (CWnd* c = GetDlgItem(IDC_TS_CAMERA_FIRST + i)) c->MoveWindow(81 + (i % 8) * 20, i < 8 ? 60 : 80, 20, 18);
    // The right side is stacked from the bottom edge. The timeline starts at 8 and is h - 308
    // high, so it ends at h - 300, exactly where PLAY begins; the preview grid follows at h - 240
    // and ends 15 pixels above the bottom.
    m_timeline.MoveWindow(260, 8, w - 266, h - 308);
    // The timeline lays itself out on its paints; a query may come first.
    m_timeline.Layout(w - 266, h - 308);
    if (CWnd* play = GetDlgItem(IDC_TS_PLAY)) play->MoveWindow(w - 65, h - 300, 58, 30);
    m_grid.MoveWindow(312, h - 240, 588, 225);
    for (UINT id : kHidden)
        if (CWnd* c = GetDlgItem(id)) c->ShowWindow(SW_HIDE);
}

// Runs again after a device has been chosen, so the selected item is read before ResetContent
// discards it and put back afterwards. With no earlier selection the first item is taken. The
// strings must keep the order of kDurations.
void CDialogPlayerTimelineSearch::FillDurations() {
    auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_TS_DURATION));
    if (!box) return;
    const int keep = box->GetCurSel();
    box->ResetContent();
    CString minutes, hours;
    minutes.LoadString(169);
    hours.LoadString(343);
    for (const char* n : {"10 ", "30 ", "60 "}) box->AddString(CString(n) + minutes);
    for (const char* n : {" 3 ", " 6 ", "12 ", "24 "}) box->AddString(CString(n) + hours);
    box->SetCurSel(keep >= 0 && keep < 7 ? keep : 0);
}

void CDialogPlayerTimelineSearch::EnableItem(UINT id, bool on) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on);
}

// ---- the page protocol ---------------------------------------------------------------

void CDialogPlayerTimelineSearch::UpdateControls(int state) {
    if (state < 0 || state > 6) return;
    const int f = Family();
    // States 1 and 4 accept a query, 3 and 5 stand for a running search and 6 for results on show.
    // States 0 and 2 leave the choice of device open and lock the period.
    const bool ready = state == 1 || state == 4;
    const bool device = state == 0 || state == 2 || ready;
    EnableItem(IDC_TS_DEVICE, device);
    EnableItem(IDC_TS_CHOOSE, device);
    for (int i = 0; i < 16; ++i) EnableItem(IDC_TS_CAMERA_FIRST + i, device);
    EnableItem(IDC_TS_KIND, device);
    EnableItem(IDC_TS_FROM_DATE, ready);
    EnableItem(IDC_TS_FROM_TIME, ready);
    EnableItem(IDC_TS_TO_DATE, false);
    EnableItem(IDC_TS_TO_TIME, false);
    EnableItem(IDC_TS_DURATION, ready);
    EnableItem(IDC_TS_PREVIEW, ready || state == 6);
    EnableItem(IDC_TS_NEW_QUERY, state == 6 || state == 3 || state == 5);
    EnableItem(IDC_TS_QUERY, ready);
    EnableCalendar(ready && (f == 1 || f == 3 || f == 4 || f == 5));
    m_dayTimeline.EnableTimeline(ready);
    EnableItem(IDC_TS_PLAY, state == 6);
    // Zooming starts a search of its own, so it is available only while results are on show and
    // for the families that Zoom can query.
    if (state == 6) m_timeline.EnableZoom(f == 1 || f == 3 || f == 4 || f == 5, true);
    else m_timeline.EnableZoom(false, false);
    // Families 1, 4 and 5 cannot change the preview box. Family 5 is left out of the reset below,
    // so its box keeps its check mark, which OnTimelineClick reads.
    if (f == 1 || f == 4 || f == 5) EnableItem(IDC_TS_PREVIEW, false);
    if (f != 3 && f != 5) {
        CheckDlgButton(IDC_TS_PREVIEW, BST_UNCHECKED);
        m_bPreviewOn = false;
        m_grid.EnablePreview(FALSE);
        m_timeline.SelectRow(-1);
    }
    m_nState = state;
}

void CDialogPlayerTimelineSearch::ShowRecordRange(time_t first, time_t last) {
    m_range.SetTimes(first, last);
}

void CDialogPlayerTimelineSearch::SetSelectedDay(int year, int month, int day) {
    m_calendar.SetSelectedDate(year, month, day);
    CString text;
    if (year) text.Format(" %04d-%02d-%02d", year, month, day);
    SetDlgItemText(IDC_TS_DAY_TEXT, text);
    m_dayTimeline.SetDate(year, month, day);
}

void CDialogPlayerTimelineSearch::ShowCalendarMonth(int year, int month, const BYTE* flags, int count) {
    if (!year || month < 1 || month > 12) return;
    if (m_calendar.ShowMonth(year, month) && flags) m_calendar.SetDayFlags(flags, count);
    SetMonthCaption(year, month);
}

void CDialogPlayerTimelineSearch::SetMonthCaption(int year, int month) {
    talplayer::CopyMonthCaption(this, IDC_TS_MONTH, year, month);
}

void CDialogPlayerTimelineSearch::ShowDayRecord(const BYTE* minutes) { talplayer::ShowDayMinutes(m_dayTimeline, minutes); }

// Arrives when the view has loaded a day. After a double click on the calendar it is also the
// signal to set up the search of that day; the flag is cleared first so that later spans do not
// repeat it.
void CDialogPlayerTimelineSearch::ShowDayRecordSpan(unsigned start, unsigned end, int valid) {
    SetDlgItemText(IDC_TS_SPAN_TEXT, talplayer::DaySpanText(start, end, valid));
    if (m_bPendingDaySearch) {
        m_bPendingDaySearch = false;
        RunPendingDaySearch();
    }
}

void CDialogPlayerTimelineSearch::EnableCalendar(bool on) {
    m_calendar.EnableCalendar(on);
    for (UINT id : {IDC_TS_PREV_MONTH, IDC_TS_MONTH, IDC_TS_NEXT_MONTH, IDC_TS_DAY_TEXT, IDC_TS_SPAN_TEXT})
        EnableItem(id, on);
}

void CDialogPlayerTimelineSearch::SetDayTimelineChannels(const DWORD masks[4], int year, int month, int day) {
    m_dayTimeline.SetChannelsAndDate(masks, year, month, day);
}

// Proposes the period that ends at t, with the length now selected, and enters state 1. Unlike on
// the thumbnail page the state changes even when t is 0.
void CDialogPlayerTimelineSearch::SelectPeriodEndingAt(time_t t) {
    if (t > 0) SetPickers(t - GetDurationSeconds(), t);
    UpdateControls(1);
}

void CDialogPlayerTimelineSearch::ShowTimelineResult(const ZYVI_EVENT_ENTRY* entries, int count) {
    // During a day search the marks loaded for the day timeline also fill the camera rows. Null
    // entries mean the end: the flag is dropped and the rows are completed. The day timeline gets
    // the entries in either case.
    if (m_bDaySearch) {
        m_bDaySearch = entries != nullptr;
        AddLogSearchResults(entries, count, !entries);
    }
    talplayer::MarkDayTimeline(m_dayTimeline, View(), entries, count);
}

void CDialogPlayerTimelineSearch::SetTimeRange(time_t from, time_t to, int) { SetPickers(from, to); }

// Only the start is shown, as local time of day. The end follows from the duration box when
// StoreQuery runs, so callers that change the length must also set that box.
void CDialogPlayerTimelineSearch::SetPickers(time_t from, time_t) {
    struct tm f{};
    localtime_r(&from, &f);
    SetFromTime(f.tm_hour, f.tm_min, f.tm_sec);
}

void CDialogPlayerTimelineSearch::SyncWithView(int) {
    CTalPlayerView* v = View();
    if (!v) return;
    ShowDeviceAndCameras(v->m_select.Name, v->m_masks);
    ShowRecordRange(v->m_firstRecord, v->m_lastRecord);
    ShowCalendarMonth(v->m_browseYear, v->m_browseMonth, v->m_dayFlags, 31);
    if (v->m_selYear) SetSelectedDay(v->m_selYear, v->m_selMonth, v->m_selDay);
    // The query the remote page left: its time of day and its length.
    if (v->m_query[1] > 0) SetPickers(v->m_query[1], v->m_query[2]);
    // The stored length is turned into a scale, which is also the item number of the duration box.
    if (v->m_query[3] > 0) SetDurationItem(talplayer::TimelineScaleForLength(v->m_query[3]));
    if (CDialogPlayerRemotePage* remote = v->RemotePage()) {
        tagDayTimelineRecord record;
        // The remote page's day record is taken over only if it holds data; otherwise this page's
        // day timeline stays as it is.
        if (remote->DayTimeline().CopyRecord(&record) && record.hasData) m_dayTimeline.LoadRecord(&record);
    }
    UpdateControls(v->m_nSession > 0 && (Family() != 3 || (v->m_firstRecord > 0 && v->m_lastRecord > 0)) ? 1 : 2);
}

// Code -1 refreshes the controls and clears the results, while 1 just refreshes. A snapshot that
// comes back with status 0xF000000A brings no picture, so the chain of previews is moved on from
// here and does not stop at that camera.
void CDialogPlayerTimelineSearch::HandleSearchReply(int code, DWORD status) {
    if (code == -1) {
        SyncWithView(1);
        m_timeline.Clear();
        m_timeline.EnableZoom(false, false);
        ClearPreviews(true);
    } else if (code == 1) {
        SyncWithView(1);
    } else if (static_cast<DWORD>(code) == ZYVI_MSG_RECORD_VIDEO_SNAPSHOT && status == 0xF000000A) {
        FetchNextPreview();
    }
}

void CDialogPlayerTimelineSearch::AddEventState(int camera, time_t t, int kind, int state) {
    m_timeline.AddEventState(camera, static_cast<int>(t), kind, state);
}

void CDialogPlayerTimelineSearch::CloseOpenIntervals(time_t end, int flag) {
    m_timeline.CloseOpenIntervals(static_cast<int>(end), flag);
}

void CDialogPlayerTimelineSearch::AddMark(int camera, time_t t, int value) {
    m_timeline.AddMark(camera, static_cast<int>(t), static_cast<BYTE>(value));
}

// ---- the query's results ---------------------------------------------------------------

void CDialogPlayerTimelineSearch::BatchArrived() {
    // The flag means that a batch has come since the last tick. The first batch starts a timer of
    // one second, and OnTimer redraws and clears the flag, so many batches cost one redraw. For
    // batches at 0.2 and 0.7 seconds, the tick at 1.2 redraws and the one at 2.2 finds the flag
    // clear and stops the timer.
    if (!m_bSearchRunning) SetTimer(kResultTimer, 1000, nullptr);
    m_bSearchRunning = true;
}

// Log results come as state changes, so events still open at the end are closed at the last
// recorded time before the rows are drawn. Timeline results are single marks and need no closing.
void CDialogPlayerTimelineSearch::EndOfResults(bool closeIntervals) {
    m_bSearchRunning = false;
    KillTimer(kResultTimer);
    CTalPlayerView* v = View();
    if (closeIntervals) m_timeline.CloseOpenIntervals(v ? static_cast<int>(v->m_lastRecord) : 0, 300);
    m_timeline.Invalidate(FALSE);
    // A log search that left no marks gives a message and goes back to state 4 through
    // ClearSearch. The other kind goes to state 6 without checking for marks.
    if (!closeIntervals || m_timeline.HasAnyMarks()) {
        UpdateControls(6);
        return;
    }
    CString text;
    text.LoadString(407);
    AfxMessageBox(text, MB_OK);
    ClearSearch();
}

void CDialogPlayerTimelineSearch::AddLogSearchResults(const ZYVI_EVENT_ENTRY* entries, int count, bool end) {
    CTalPlayerView* v = View();
    // The call that signals the end contributes no entries of its own: whatever is passed along
    // with it is not read.
    if (end || !v) {
        EndOfResults(true);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const ZYVI_EVENT_ENTRY& e = entries[i];
        const time_t t = v->RecorderTimeToLocal(e.time.dwTime);
        // A log may reach beyond the period and the chosen cameras, since BuildRifaTimeline, for
        // one, asks by whole hours. Entries outside either are dropped here, as are those with
        // channel 0.
        if (t < m_tRangeStart || t > m_tRangeEnd || e.byChannel == 0 ||
            !IsChannelInMask(e.byChannel, v->m_masks, v->m_masks + 2))
            continue;
        int state = 0;
        const int mark = MarkOfKind(talplayer::EventKindOfCode(e.dwCode, &state));
        if (!mark) continue;
        m_timeline.AddEventState(e.byChannel, static_cast<int>(t), mark, state);
    }
    BatchArrived();
}

void CDialogPlayerTimelineSearch::AddTimelineSearchResults(const ZYVI_SEARCH_ENTRY* entries, int count, bool end) {
    CTalPlayerView* v = View();
    if (end || !v) {
        EndOfResults(false);
        return;
    }
    for (int i = 0; i < count; ++i) {
        ZYVI_FRAME_HEADER h;
        // Each entry holds a frame header in raw bytes, which is unpacked first; channel, time and
        // event bits for the mark come from it.
        ZyviGetFrameHeader(entries[i].bytes, &h);
        m_timeline.AddMark(h.wChannel, static_cast<int>(v->RecorderTimeToLocal(h.dwTime)),
                           MarkOfSearchFlags(h.wFlags));
    }
    BatchArrived();
}

void CDialogPlayerTimelineSearch::OnTimer(UINT_PTR id) {
    if (id != kResultTimer) {
        CDialog::OnTimer(id);
        return;
    }
    // The test comes before the flag is cleared. A tick with no batch since the last one stops the
    // timer, but the redraw below still happens, so the last marks are not left undrawn.
    if (!m_bSearchRunning) KillTimer(kResultTimer);
    m_bSearchRunning = false;
    m_timeline.Invalidate(FALSE);
}

// ---- the query ----------------------------------------------------------------------------

time_t CDialogPlayerTimelineSearch::FromTimeOn(int year, int month, int day) const {
    return talplayer::PickerTimeOnDay(m_from, year, month, day);
}

void CDialogPlayerTimelineSearch::SetFromTime(int hour, int minute, int second) {
    talplayer::SetPickerTimeOfDay(m_from, hour, minute, second);
    m_dayTimeline.SetCursorMinute(hour * 60 + minute);
}

int CDialogPlayerTimelineSearch::GetDurationSeconds() const {
    auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_TS_DURATION));
    const int item = box ? box->GetCurSel() : -1;
    return item >= 0 && item < 7 ? kDurations[item] : 0;
}

void CDialogPlayerTimelineSearch::SetDurationItem(int item) {
    if (auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_TS_DURATION))) box->SetCurSel(item);
}

// The start is the picker's time on the view's selected day and the end is start + d, so 00:00:00
// with the last item runs to the next midnight. With no duration or a start of 0 it returns false
// and the view keeps its former query.
bool CDialogPlayerTimelineSearch::StoreQuery() {
    CTalPlayerView* v = View();
    if (!v) return false;
    const int d = GetDurationSeconds();
    const time_t start = FromTimeOn(v->m_selYear, v->m_selMonth, v->m_selDay);
    if (d == 0 || d > 86400 || !start) return false;
    v->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(start + d), d, 0);
    return true;
}

bool CDialogPlayerTimelineSearch::ShowDeviceAndCameras(const char* name, const DWORD masks[4]) {
    int used = 0;
    for (int i = 0; i < 16; ++i) {
        SetDlgItemText(IDC_TS_CAMERA_FIRST + i, "");
    }
    // The masks cover channels 1 to 128, and the first 16 that are set are packed into the cells:
    // channels 3 and 20 appear in the first two. The full masks are kept in m_masks, including
    // channels that found no cell.
    for (int k = 1; k <= 128 && used < 16; ++k) {
        if (!IsChannelInMask(k, masks, masks + 2)) continue;
        CString n;
        n.Format("%u", (unsigned)k);
        SetDlgItemText(IDC_TS_CAMERA_FIRST + used++, n);
    }
    // An empty mask blanks the device name and leaves m_masks untouched. The blank name is what
    // keeps OnQuery from searching with the older masks.
    if (!used) {
        SetDlgItemText(IDC_TS_DEVICE, "");
        return false;
    }
    SetDlgItemText(IDC_TS_DEVICE, name ? name : "");
    std::memcpy(m_masks, masks, sizeof m_masks);
    return true;
}

void CDialogPlayerTimelineSearch::OnQuery() {
    CTalPlayerView* v = View();
    CString device;
    GetDlgItemText(IDC_TS_DEVICE, device);
    if (!v || device.IsEmpty()) return;
    if ((m_masks[0] | m_masks[1] | m_masks[2] | m_masks[3]) == 0) {
        CConsole::Trace("Channel is NOT Selected !!");
        return;
    }
    const int f = Family();
    v->m_bQueryInProgress = true;
    const int d = GetDurationSeconds();
    time_t start, end;
    auto* kind = static_cast<CComboBox*>(GetDlgItem(IDC_TS_KIND));
    // The first kind starts at the picker's time on the selected day. The second counts back from
    // the last record, or from now if none is known: a last record at 18:00 and one hour give
    // 17:00.
    if (!kind || kind->GetCurSel() != 1) {
        start = FromTimeOn(v->m_selYear, v->m_selMonth, v->m_selDay);
        end = start + d;
        if (f != 3 && start > time(nullptr)) {
            CString text;
            text.LoadString(193);
            AfxMessageBox(text, MB_OK);
            // After the message the picker is moved to the present, so the next attempt no longer
            // has a start in the future.
            SetPickers(time(nullptr), time(nullptr));
            return;
        }
    } else {
        end = v->m_lastRecord > 0 ? v->m_lastRecord : time(nullptr);
        start = end - d;
    }
    SetPickers(start, end);
    v->SetChannelMasks(m_masks[0], m_masks[1], m_masks[2], m_masks[3]);
    // StoreQuery reads the picker and the duration box, not the local start and end, which is why
    // SetPickers runs before it. The members below are then filled from the stored query.
    if (!StoreQuery()) return;
    if (f != 3) v->RefreshControlBarChannels();
    m_tQueryStart = m_tChosen = v->m_query[1];
    m_tQueryEnd = v->m_query[2];
    m_nScale = talplayer::TimelineScaleForLength(v->m_query[3]);
    ClearPreviews(false);
    if (f == 1 || f == 3 || f == 4 || f == 5) {
        m_tRangeStart = m_tQueryStart;
        m_tRangeEnd = m_tQueryEnd;
        // Rows and cursor are set up before a search is started, so that marks find a prepared
        // range. The cursor begins at the start of the period, matching m_tChosen above.
        m_timeline.SetRange(static_cast<int>(m_tRangeStart), static_cast<int>(m_tRangeEnd), m_masks,
                            static_cast<int>(m_tRangeStart), static_cast<int>(v->m_firstRecord),
                            static_cast<int>(v->m_lastRecord));
    }
    if (f == 3) v->StartPlayback();
    // Family 1 takes its results from entries the view already has and may finish within this
    // call. The state has then been set by EndOfResults, and going on to state 5 would show a
    // search that is over.
    if (f == 1 && BuildRifaTimeline()) return;
    UpdateControls(5);
    // Families 4 and 5 are started after state 5 has been set, so a result delivered during the
    // call is not overwritten by it.
    if (f == 4) v->StartNadatelPlayback();
    if (f == 5) v->Intellix().SearchEventLog(v->GetRecorderHandle(), m_tRangeStart, m_tRangeEnd);
}

// The hours of the range start's day from the start's hour, up to the end's
// hour when the range ends that day.
bool CDialogPlayerTimelineSearch::BuildRifaTimeline() {
    CTalPlayerView* v = View();
    if (!v) return false;
    struct tm from{}, to{};
    localtime_r(&m_tRangeStart, &from);
    localtime_r(&m_tRangeEnd, &to);
    // A period that passes midnight is cut at hour 23 of its first day: 22:30 to 01:30 asks for
    // hours 22 and 23. The minutes before 22:30 are removed later by the range test in
    // AddLogSearchResults.
    const bool sameDay = from.tm_year == to.tm_year && from.tm_yday == to.tm_yday;
    const std::vector<ZYVI_EVENT_ENTRY> entries =
        v->RifaHourEntries(v->m_nSession, from.tm_year + 1900, from.tm_mon + 1, from.tm_mday, from.tm_hour,
                           sameDay ? to.tm_hour : 23, m_masks[0]);
    // With nothing at hand the caller carries on and enters state 5, just as for a search whose
    // results are still to come.
    if (entries.empty()) return false;
    // The entries are passed as one batch followed by an empty end call, the same sequence as
    // results from a recorder. The second call also stops the timer that the first one started.
    AddLogSearchResults(entries.data(), static_cast<int>(entries.size()), false);
    AddLogSearchResults(nullptr, 0, true);
    return true;
}

void CDialogPlayerTimelineSearch::RunPendingDaySearch() {
    CTalPlayerView* v = View();
    // Family 3 gets its range from the stored query, as in OnQuery, but sends no request here. The
    // other families merely enter state 5.
    if (v && Family() == 3) {
        if (!StoreQuery()) return;
        m_tRangeStart = v->m_query[1];
        m_tRangeEnd = v->m_query[2];
        m_nScale = talplayer::TimelineScaleForLength(v->m_query[3]);
        m_timeline.SetRange(static_cast<int>(m_tRangeStart), static_cast<int>(m_tRangeEnd), m_masks,
                            static_cast<int>(m_tRangeStart), static_cast<int>(v->m_firstRecord),
                            static_cast<int>(v->m_lastRecord));
        // The view loads the same day's marks for the day timelines as soon
        // as the span is shown (a second request would stop the first): the
        // rows take them from there.
        m_bDaySearch = true;
    }
    UpdateControls(5);
}

// The running search is stopped before its flag is cleared, since the flag is what tells that
// there is something to stop. The method ends in state 4, so callers that want the calendar locked
// must lock it afterwards.
void CDialogPlayerTimelineSearch::ClearSearch() {
    CTalPlayerView* v = View();
    if (v && Family() == 3 && m_bSearchRunning) v->StopLogSearch();
    m_bSearchRunning = false;
    m_bDaySearch = false;
    KillTimer(kResultTimer);
    m_timeline.Clear();
    ClearPreviews(true);
    m_timeline.SelectRow(-1);
    m_tQueryStart = m_tQueryEnd = m_tChosen = 0;
    UpdateControls(4);
}

void CDialogPlayerTimelineSearch::OnPlay() {
    // For periods of three hours or more on family 3, playing starts no earlier than the first
    // mark: with 00:00 chosen and a first mark at 07:20, m_tChosen becomes 07:20. A choice after
    // the first mark is left alone.
    if (Family() == 3 && m_nScale > 2) {
        const time_t first = m_timeline.GetFirstMarkTime();
        if (first > m_tChosen) m_tChosen = first;
    }
    EndDialog(IDOK);
}

void CDialogPlayerTimelineSearch::OnClose() {
    CTalPlayerView* v = View();
    if (v) {
        v->m_bQueryInProgress = false;
        if (Family() == 3 && m_bSearchRunning) {
            // The scale tells which kind of search is running: one hour, scale 2, is stopped as a
            // timeline search and three hours, scale 3, as a log search. m_nScale must therefore
            // keep matching the query that was started.
            if (m_nScale > 2) v->StopLogSearch();
            else v->StopTimelineSearch();
        }
    }
    EndDialog(IDCANCEL);
}

// Escape reaches a dialog as OnCancel, so it takes the same path as the close box and stops the
// search too.
void CDialogPlayerTimelineSearch::OnCancel() { OnClose(); }

void CDialogPlayerTimelineSearch::OnDestroy() {
    // The period is saved while the pickers can still be read, whichever way the dialog was
    // closed. The timer is killed while the window still exists.
    StoreQuery();
    KillTimer(kResultTimer);
    CDialog::OnDestroy();
}

// ---- choosing a moment and its previews -------------------------------------------------

LRESULT CDialogPlayerTimelineSearch::OnTimelineClick(WPARAM, LPARAM lParam) {
    const time_t t = static_cast<time_t>(lParam);
    // A click before the start of the range is ignored, and so is a time of 0, leaving the earlier
    // choice in place.
    if (t <= 0 || t < m_tRangeStart) return 0;
    m_tChosen = t;
    if (Family() == 3 && m_bPreviewOn) {
        ClearPreviews(false);
        // Channel 0 restarts the chain at the first camera of the query. The old pictures are
        // cleared first because they belong to another moment.
        m_nPreviewChannel = 0;
        FetchNextPreview();
    }
    // Family 5 asks the box itself and gets its pictures within this call, without the chain of
    // snapshots used for family 3.
    if (Family() == 5 && IsDlgButtonChecked(IDC_TS_PREVIEW) == BST_CHECKED) ShowIntellixPreviews(t);
    return 0;
}

// The library numbers its cameras from 0: its channel c is camera c + 1,
// whose row, cell and name it takes. A frame larger than the buffer the
// library filled is not read.
void CDialogPlayerTimelineSearch::ShowIntellixPreviews(time_t t) {
    CTalPlayerView* v = View();
    IIntellixSdk* sdk = GetIntellixSdk();
    if (!v || !sdk) return;
    const int handle = v->GetRecorderHandle();
    // The stream covers a single second from the clicked moment, enough to take one picture per
    // camera.
    const DVR_DATETIME from = CIntellixControl::MakeDvrTime(t), to = CIntellixControl::MakeDvrTime(t + 1);
    // A stream the library did not start gives no frames to read.
    const bool streaming = sdk->dvrPlaySearchStream(handle, &from, &to, static_cast<int>(v->m_masks[0]), 1, 5, 1) == 0;
    ClearPreviews(false);
    bool wanted[16] = {};
    int left = 0;
    // Only cameras with a mark at this moment are waited for; left counts them, so the loop below
    // can end as soon as the last one has its picture.
    for (int c = 0; c < 16; ++c)
        if (m_timeline.GetMarkAt(c + 1, static_cast<int>(t))) wanted[c] = true, ++left;
    // At four bytes a pixel this holds 786432 pixels, for example 1024 by 768 exactly. A frame
    // that needs more is skipped below.
    constexpr size_t kBytes = 3145728;
    std::vector<BYTE> frame(kBytes), turned(kBytes);
    // The number of calls is limited because a marked camera may never deliver a frame. Failed
    // calls and skipped frames count too, so the loop cannot run on while the dialog waits.
    for (int call = 0; streaming && call < 1001 && left > 0; ++call) {
        DVR_FRAME_INFO info{};
        if (sdk->dvrGetFrame(handle, frame.data(), &info, 3, 1, 1) != 0) continue;
        const int c = info.byChannel;
        // The channel is compared with 16 before it is used as an index. Further frames of a
        // camera that already has its picture are passed over.
        if (info.byFrameType > 1 || c >= 16 || !wanted[c]) continue;
        const size_t stride = static_cast<size_t>(info.wWidth) * 4;
        if (!info.wWidth || !info.wHeight || stride * info.wHeight > kBytes) continue;
        for (int r = 0; r < info.wHeight; ++r)
            std::memcpy(turned.data() + static_cast<size_t>(r) * stride,
                        frame.data() + static_cast<size_t>(info.wHeight - 1 - r) * stride, stride);
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        // A positive height declares a bitmap whose bottom row comes first, which is why the rows
        // were turned before this header was filled in.
        h.biWidth = info.wWidth;
        h.biHeight = info.wHeight;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(stride * info.wHeight);
        const int camera = c + 1;
        const int cell = PreviewCellOfChannel(camera, m_masks, m_masks + 2);
        if (cell >= 0)
            m_grid.SetPreviewImage(cell, &h, turned.data(), static_cast<BYTE>(camera), GetCameraName(camera), t,
                                   m_timeline.GetMarkAt(camera, static_cast<int>(t)));
        // The camera is ticked off even when it has no cell, or the loop would go on waiting for
        // it until the calls run out.
        wanted[c] = false;
        --left;
    }
    sdk->dvrStopStream(handle);
}

// Requests one picture and returns. The answer, through AddPreviewFrame, OnPreviewDecoded or
// HandleSearchReply, calls this again, and m_nPreviewChannel remembers how far the chain has come.
// Cameras without a mark at the chosen moment are skipped; after the last camera the busy sign
// goes off and the channel returns to 0.
void CDialogPlayerTimelineSearch::FetchNextPreview() {
    CTalPlayerView* v = View();
    if (!v) return;
    int c = m_nPreviewChannel;
    do {
        c = v->NextQueryChannel(c);
        if (c < 1) {
            m_timeline.SetBusy(false);
            m_nPreviewChannel = 0;
            return;
        }
    } while (!m_timeline.HasMarkAt(c, static_cast<int>(m_tChosen)));
    m_timeline.SetBusy(true);
    // The channel is stored before the request, so an answer that arrives during the call already
    // continues from the right camera.
    m_nPreviewChannel = c;
    if (!v->RequestSnapshot(c, m_tChosen)) {
        m_timeline.SetBusy(false);
        m_nPreviewChannel = 0;
    }
}

void CDialogPlayerTimelineSearch::AddPreviewFrame(const ZYVI_FRAME_HEADER& h, const BYTE* data) {
    CTalPlayerView* v = View();
    ++m_nPreviewFrames;
    // If previews have been switched off meanwhile, the picture is dropped and no further one is
    // requested, which ends the chain.
    if (!m_bPreviewOn || !v) return;
    BITMAPINFOHEADER bih{};
    if (!v->DecodeFrameToBitmap(h.dwCodec, static_cast<int>(h.dwLength), data, &bih, m_picture.data(), 1) ||
        bih.biWidth <= 0 || bih.biHeight == 0 || bih.biBitCount == 0) {
        // A picture that cannot be decoded leaves its cell empty, but the next camera is still
        // asked.
        FetchNextPreview();
        return;
    }
    // Upside down, in place.
    const int width = bih.biWidth, height = std::abs(bih.biHeight);
    const size_t stride = static_cast<size_t>(width) * bih.biBitCount / 8;
    const size_t size = stride * static_cast<size_t>(height);
    if (size <= m_picture.size()) {
        // The rows are read from a copy because the flip writes into its own source: in 240 rows,
        // row 0 is overwritten with row 239 first, and row 239 later needs the old row 0.
        std::vector<BYTE> copy(m_picture.begin(), m_picture.begin() + static_cast<std::ptrdiff_t>(size));
        for (int r = 0; r < height; ++r)
            std::memcpy(m_picture.data() + static_cast<size_t>(r) * stride,
                        copy.data() + static_cast<size_t>(height - 1 - r) * stride, stride);
        StorePreview(h.wChannel, bih, m_picture.data(), v->RecorderTimeToLocal(h.dwTime), h.wFlags);
    }
    FetchNextPreview();
}

void CDialogPlayerTimelineSearch::OnPreviewDecoded(const ZYVI_FRAME_HEADER& h, const PLAYBACK_PICTURE& picture) {
    CConsole::Trace("~~~OnTvsDecodeData(Timeline) \n");
    CTalPlayerView* v = View();
    if (!v || picture.dwKind != 2 || !picture.pData || PreviewCellOfChannel(h.wChannel, m_masks, m_masks + 2) < 0)
        return;
    // The picture goes to the grid with its rows as they came, without the flip that
    // AddPreviewFrame makes. Storing it before the next request keeps the pictures in camera
    // order.
    StorePreview(h.wChannel, picture.header, picture.pData, v->RecorderTimeToLocal(h.dwTime), h.wFlags);
    FetchNextPreview();
}

// A channel outside the dialog's cameras has no cell: it is dropped rather
// than drawn over the first camera's.
void CDialogPlayerTimelineSearch::StorePreview(int channel, const BITMAPINFOHEADER& header, const BYTE* pixels,
                                               time_t t, unsigned alarm) {
    const int cell = PreviewCellOfChannel(channel, m_masks, m_masks + 2);
    if (cell < 0) return;
    // The cell copies the header's image size of pixels: the rows' own size.
    BITMAPINFOHEADER h = header;
    // For 704 by 480 at 24 bits this is 704 * 480 * 24 / 8 = 1013760 bytes. The absolute value is
    // needed because a negative height would turn into a huge unsigned size.
    h.biSizeImage = static_cast<DWORD>(static_cast<size_t>(h.biWidth) * std::abs(h.biHeight) * h.biBitCount / 8);
    m_grid.SetPreviewImage(cell, &h, pixels, static_cast<BYTE>(channel), GetCameraName(channel), t,
                           static_cast<int>(alarm));
}

void CDialogPlayerTimelineSearch::ClearPreviews(bool selection) { m_grid.ClearPreviews(selection); }

CString CDialogPlayerTimelineSearch::GetCameraName(int channel) {
    CString name;
    if (CTalPlayerView* v = View())
        for (const tagPlayerCameraEntry& c : v->m_cameraBlock.Cameras)
            if (c.Channel == channel && channel > 0) {
                // The name may fill its array without a terminator. strnlen stops at the array's
                // end, and the string made from it supplies the terminator that the format needs.
                name.Format("%s", std::string(c.Name, strnlen(c.Name, sizeof c.Name)).c_str());
                break;
            }
    return name;
}

void CDialogPlayerTimelineSearch::SetPreviewOn(bool on) {
    CheckDlgButton(IDC_TS_PREVIEW, on ? BST_CHECKED : BST_UNCHECKED);
    // Setting a check mark from code sends no click message, so the handler is called directly to
    // bring the flag and the grid in line with the box.
    OnPreviewClicked();
}

void CDialogPlayerTimelineSearch::OnPreviewClicked() {
    m_bPreviewOn = IsDlgButtonChecked(IDC_TS_PREVIEW) == BST_CHECKED;
    m_grid.EnablePreview(m_bPreviewOn);
    if (!m_bPreviewOn) m_timeline.SelectRow(-1);
}

LRESULT CDialogPlayerTimelineSearch::OnPreviewCellClicked(WPARAM, LPARAM lParam) {
    m_timeline.SelectRow(static_cast<int>(lParam));
    return 0;
}

// ---- zoom --------------------------------------------------------------------------------

LRESULT CDialogPlayerTimelineSearch::OnZoomIn(WPARAM, LPARAM) {
    // A smaller scale is a shorter period, so zooming in counts down and stops at 0, which is ten
    // minutes. Zooming out stops at 6, a full day.
    if (m_nScale > 0) Zoom(m_nScale - 1);
    return 0;
}

LRESULT CDialogPlayerTimelineSearch::OnZoomOut(WPARAM, LPARAM) {
    if (m_nScale < 6) Zoom(m_nScale + 1);
    return 0;
}

// The period of the new scale around the cursor, the cursor at the same
// fraction of it, searched again.
void CDialogPlayerTimelineSearch::Zoom(int scale) {
    CTalPlayerView* v = View();
    const int a = m_timeline.GetCursorTime();
    const int old = static_cast<int>(m_tRangeEnd - m_tRangeStart);
    // The cursor has to lie within the present range, as the new one is built around it. The test
    // for a positive length also protects the division below.
    if (!v || a < m_tRangeStart || a > m_tRangeEnd || old <= 0 || scale < 0 || scale > 6) return;
    const double r = static_cast<double>(a - m_tRangeStart) / old;
    CDebugTrace::Trace(s_trace, "Vista Error fixed.. dPreRatio=%.2f \n", r);
    m_nScale = scale;
    SetDurationItem(scale);
    const int d = kDurations[scale];
    // With 10:00 to 11:00 on show and the cursor at 10:45, r is 0.75. Zooming in to 1800 seconds
    // puts the start 1350 seconds before the cursor, at 10:22:30, and the end at 10:52:30, so the
    // cursor stays where it was on screen.
    m_tRangeStart = static_cast<time_t>(a - d * r);
    m_tRangeEnd = m_tRangeStart + d;
    SetPickers(m_tRangeStart, m_tRangeEnd);
    // The query starts on the selected day at the picker's time: the day
    // goes with the new start.
    struct tm s{};
    localtime_r(&m_tRangeStart, &s);
    // Zooming out from 00:00 to 01:00 with the cursor at 00:30 gives a start of 23:00 the day
    // before. Without this update StoreQuery would place 23:00 on the later day.
    v->m_selYear = s.tm_year + 1900;
    v->m_selMonth = s.tm_mon + 1;
    v->m_selDay = s.tm_mday;
    // Unlike in OnQuery the cursor is put back at its own time and not at the start, so the next
    // zoom centres on the same moment.
    m_timeline.SetRange(static_cast<int>(m_tRangeStart), static_cast<int>(m_tRangeEnd), m_masks, a,
                        static_cast<int>(v->m_firstRecord), static_cast<int>(v->m_lastRecord));
    if (!StoreQuery()) return;
    m_tQueryStart = v->m_query[1];
    m_tQueryEnd = v->m_query[2];
    const int f = Family();
    if (f == 3) v->StartPlayback();
    if (f == 1 && BuildRifaTimeline()) return;
    UpdateControls(5);
    // A zoom on family 4 loads the log of the new range and marks what is recorded in it, where
    // OnQuery starts playback instead.
    if (f == 4) {
        v->Nadatel().LoadDayRecordLog(m_tRangeStart, m_tRangeEnd);
        v->Nadatel().MarkRecordedTime(m_tRangeStart, m_tRangeEnd);
    }
    if (f == 5) v->Intellix().SearchEventLog(v->GetRecorderHandle(), m_tRangeStart, m_tRangeEnd);
}

// ---- calendar and day timeline ----------------------------------------------------------

LRESULT CDialogPlayerTimelineSearch::OnCalendarDayClicked(WPARAM wParam, LPARAM lParam) {
    const int year = static_cast<int>(wParam), month = static_cast<int>(lParam & 0xFF);
    const int day = static_cast<int>((lParam >> 8) & 0xFF);
    CTalPlayerView* v = View();
    EnableCalendar(false);
    m_dayTimeline.EnableTimeline(false);
    SetSelectedDay(year, month, day);
    // The span text of the previous day is blanked at once and filled again by ShowDayRecordSpan
    // when the new day has been loaded.
    SetDlgItemText(IDC_TS_SPAN_TEXT, "");
    if (!v) return 0;
    if (CDialogPlayerRemotePage* remote = v->RemotePage()) remote->SetSelectedDay(year, month, day);
    v->RequestRecordDay(year, month, day);
    // Family 1 goes back to state 0, which locks the period and the query button, and the remote
    // page handles the click as if it had been made there.
    if (Family() == 1) {
        UpdateControls(0);
        if (CDialogPlayerRemotePage* remote = v->RemotePage()) remote->OnCalendarDayClicked(wParam, lParam);
    }
    return 0;
}

LRESULT CDialogPlayerTimelineSearch::OnCalendarDayDoubleClicked(WPARAM wParam, LPARAM lParam) {
    const int year = static_cast<int>(wParam), month = static_cast<int>(lParam & 0xFF);
    const int day = static_cast<int>((lParam >> 8) & 0xFF);
    // The flag is set before the day is requested, so that ShowDayRecordSpan finds it whenever the
    // answer comes. ClearSearch does not reset it.
    m_bPendingDaySearch = true;
    // The old search is cleared before the click is passed on: ClearSearch ends in state 4, which
    // would unlock the calendar that OnCalendarDayClicked locks.
    ClearSearch();
    OnCalendarDayClicked(wParam, lParam);
    SetFromTime(0, 0, 0);
    if (auto* kind = static_cast<CComboBox*>(GetDlgItem(IDC_TS_KIND))) kind->SetCurSel(0);
    // Item 6 is the whole day, 86400 seconds, which together with the start at 00:00:00 set above
    // covers the day that was clicked.
    SetDurationItem(6);
    m_tRangeStart = talplayer::LocalDayStart(year, month, day);
    m_tRangeEnd = m_tRangeStart + 86400;
    StoreQuery();
    if (CTalPlayerView* v = View()) m_nScale = talplayer::TimelineScaleForLength(v->m_query[3]);
    return 0;
}

LRESULT CDialogPlayerTimelineSearch::OnDayTimelineClicked(WPARAM, LPARAM lParam) {
    const time_t t = static_cast<time_t>(lParam);
    // The clicked time becomes the start, and the remote page is given the same one. The period
    // keeps the length selected in the duration box.
    SetPickers(t, t);
    if (CTalPlayerView* v = View())
        if (CDialogPlayerRemotePage* remote = v->RemotePage()) remote->SetTimeRange(t, t);
    return 0;
}

void CDialogPlayerTimelineSearch::AskMonth(int year, int month) {
    if (!year || month < 1 || month > 12) return;
    CTalPlayerView* v = View();
    if (!v) return;
    SetMonthCaption(year, month);
    v->RequestRecordMonth(year, month);
    const int f = Family();
    // Family 4 needs no lock while its month loads. The others have the calendar disabled here,
    // and family 5 also sends its month search through its own interface.
    if (f == 4) return;
    EnableCalendar(false);
    if (f == 1) v->RequestRecordMonth(year, month);
    if (f == 5) v->Intellix().SearchMonth(year, month);
}

void CDialogPlayerTimelineSearch::OnPrevMonth() {
    // Both values start at 0 so that AskMonth ignores the step if the calendar fills in no month.
    int y = 0, m = 0;
    m_calendar.GoToPreviousMonth(&y, &m);
    AskMonth(y, m);
}

void CDialogPlayerTimelineSearch::OnNextMonth() {
    int y = 0, m = 0;
    m_calendar.GoToNextMonth(&y, &m);
    AskMonth(y, m);
}

void CDialogPlayerTimelineSearch::OnCurrentMonth() {
    m_calendar.GoToCurrentMonth();
    AskMonth(m_calendar.ShownYear(), m_calendar.ShownMonth());
}

void CDialogPlayerTimelineSearch::OnChooseDevice() {
    CTalPlayerView* v = View();
    CDialogTreePanel panel(this);
    if (!talplayer::ChooseDeviceUnder(this, IDC_TS_CHOOSE, 6, panel)) return;
    // State 0 comes first, so that no query can be started for the old device while the new one is
    // being set up. The old day's marks are cleared for the same reason.
    UpdateControls(0);
    if (v && v->Control()) v->Control()->SetPlayState(0);
    m_calendar.Clear();
    m_dayTimeline.Clear();
    const DWORD* mask = panel.GetChannelMask();
    // The selection must contain a channel before the view is asked to open the device. Otherwise
    // a message is shown, the device field stays blank and the view is left as it was.
    if (!ShowDeviceAndCameras(panel.GetSelection().Name, mask)) {
        CString text;
        text.LoadString(362);
        AfxMessageBox(text, MB_OK);
        return;
    }
    if (!v) return;
    if (CDialogPlayerRemotePage* remote = v->RemotePage()) remote->ShowDeviceAndCameras(panel.GetSelection().Name, mask);
    v->OpenDevice(panel.GetSelection(), mask, mask + 2);
    v->ApplyTileLayout();
    FillDurations();
}

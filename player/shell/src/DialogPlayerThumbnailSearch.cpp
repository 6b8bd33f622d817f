// The thumbnail search page.
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogPlayerThumbnailSearch.h>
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
#include <playeradapters/PlaybackDecoder.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviTypes.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// Collects pictures of one camera, taken at a fixed interval over a period of the selected day, in
// a panel where a moment to play is picked. The shared view holds the session, selected day,
// channel masks and current query: SyncWithView copies them into the controls and StoreQuery
// writes the query back. OnQuery stores the query, starts the search and enters state 5. Frames
// then arrive through OnThumbnailFrame or OnThumbnailDecoded, which both end in AddThumbnail,
// until HandleSearchReply sees the end and enters state 6. UpdateControls decides which controls
// respond in each state.
BEGIN_MESSAGE_MAP(CDialogPlayerThumbnailSearch, CDialog)
ON_BN_CLICKED(IDC_TH_QUERY, OnQueryClicked)
ON_BN_CLICKED(IDC_TH_NEW_QUERY, OnNewQueryClicked)
ON_BN_CLICKED(IDC_TH_PLAY, OnPlayClicked)
ON_MESSAGE(WM_THUMBNAIL_CLICK, OnThumbnailClicked)
ON_MESSAGE(WM_THUMBNAIL_DBLCLK, OnThumbnailDoubleClicked)
ON_MESSAGE(WM_CALENDAR_CLICK, OnCalendarDayClicked)
ON_MESSAGE(WM_DAYTIMELINE_CLICK, OnDayTimelineClicked)
ON_BN_CLICKED(IDC_TH_CHOOSE, OnChooseDevice)
ON_BN_CLICKED(IDC_TH_PREV_MONTH, OnPrevMonth)
ON_BN_CLICKED(IDC_TH_NEXT_MONTH, OnNextMonth)
ON_BN_CLICKED(IDC_TH_MONTH, OnCurrentMonth)
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
using namespace zyv::res;

// The view is looked up at each use instead of being kept in a member, so handlers test the result
// for null before they use it.
CTalPlayerView* ThumbView() { return CTalPlayerView::Get(); }
// Without a view the family is 0, which matches none of the families 1, 3 and 4 that the search
// code branches on.
int ThumbFamily() { return ThumbView() ? ThumbView()->GetRecorderType() : 0; }

// Seconds, indexed by the item selected in the duration box. The order has to match the strings
// added in OnInitDialog: item 1 is shown as 30 minutes and gives 1800.
constexpr int kDurations[3] = {600, 1800, 3600};
// Seconds between thumbnails, indexed by the interval box in the same way: item 2 is shown as 30
// and gives 30.
constexpr int kIntervals[4] = {10, 20, 30, 60};

const Source& ThumbnailSearchResources() {
    // A function-local static is built on the first call, so it is complete when the registrar
    // below asks for it during static initialization, and the registered pointer stays valid until
    // the program ends.
    static const Source s{
        {{179, "сек."}},
        {{IDD_THUMBNAIL_SEARCH,
          "Поиск эскиза",
          WS_POPUP | WS_CAPTION | WS_SYSMENU,
          0,
          0,
          608,
          440,
          "MS Sans Serif",
          8,
          {GroupBox("", 1640, 2, 1, 124, 340),
           GroupBox("DVR/NVR", 1346, 5, 8, 118, 36),
           LText("Устройство", 1704, 8, 18, 40, 9),
           EditText(IDC_TH_DEVICE, 42, 18, 60, 10, ES_READONLY | ES_AUTOHSCROLL | WS_BORDER),
           PushButton("...", IDC_TH_CHOOSE, 104, 18, 16, 10),
           LText("Камера", 1705, 8, 30, 30, 9),
           CText("", IDC_TH_CAMERA, 40, 30, 10, 9),
           GroupBox("Диапазон записи", 1575, 5, 46, 118, 30),
           Control("", IDC_TH_RANGE, "Static", SS_LEFT, 8, 54, 112, 18),
           GroupBox("Дата/время", 1348, 5, 78, 118, 176),
           PushButton("<", IDC_TH_PREV_MONTH, 7, 88, 25, 11),
           PushButton("", IDC_TH_MONTH, 33, 88, 60, 11),
           PushButton(">", IDC_TH_NEXT_MONTH, 94, 88, 25, 11),
           LText("От", 1350, 8, 228, 30, 9),
           Control("", IDC_TH_FROM_TIME, "SysDateTimePick32", DTS_TIMEFORMAT, 47, 227, 72, 10),
           LText("Длительность", 1287, 8, 240, 40, 9),
           ComboBox(IDC_TH_DURATION, 47, 239, 72, 60),
           GroupBox("Интервалы распределения", 1353, 5, 256, 118, 25),
           LText("По времени", 1289, 8, 266, 36, 9),
           ComboBox(IDC_TH_INTERVAL, 47, 266, 72, 60),
           PushButton("Новый запрос", IDC_TH_NEW_QUERY, 64, 285, 29, 15),
           PushButton("Запрос", IDC_TH_QUERY, 93, 285, 29, 15),
           Control("", IDC_TH_PANEL, "CThumbNailControl", WS_BORDER, 132, 4, 470, 400),
           Control("", IDC_TH_PROGRESS, "msctls_progress32", 0, 132, 420, 420, 5),
           PushButton("Воспроизвести", IDC_TH_PLAY, 570, 416, 29, 15)}}},
        {},
        {},
        {},
        {},
        {}};
    return s;
}

// The constructor of the one static instance registers the template at program start, before a
// dialog can be created from IDD_THUMBNAIL_SEARCH.
struct Registrar {
    Registrar() { Register(&ThumbnailSearchResources()); }
} s_registrar;

// Where the page lays its controls, in pixels of its client area; the
// panel, the progress bar and PLAY hang from the client's size.
constexpr PlayerControlPlace kLayout[] = {
    {1346, 10, 15, 236, 70},
    {1704, 16, 35, 60, 20},
    {IDC_TH_DEVICE, 85, 35, 121, 20},
    {IDC_TH_CHOOSE, 208, 35, 31, 20},
    {1705, 16, 60, 56, 18},
    {IDC_TH_CAMERA, 81, 60, 20, 18},
    {1575, 10, 90, 236, 60},
    {IDC_TH_RANGE, 15, 107, 225, 36},
    {1348, 10, 155, 236, 352},
    {IDC_TH_PREV_MONTH, 14, 175, 50, 22},
    {IDC_TH_MONTH, 66, 175, 121, 22},
    {IDC_TH_NEXT_MONTH, 189, 175, 50, 22},
    {IDC_TH_CALENDAR, 15, 202, 225, 180},
    {IDC_TH_DAYTIMELINE, 13, 380, 228, 63},
    {1350, 16, 455, 72, 16},
    {IDC_TH_FROM_TIME, 95, 455, 145, 20},
    {1287, 16, 479, 77, 16},
    {IDC_TH_DURATION, 95, 479, 145, 20},
    {1353, 10, 512, 236, 50},
    {1289, 16, 532, 72, 20},
    {IDC_TH_INTERVAL, 95, 532, 145, 16},
    {IDC_TH_NEW_QUERY, 128, 570, 58, 30},
    {IDC_TH_QUERY, 187, 570, 58, 30},
};
}  // namespace

// The picture buffer is allocated once at a fixed size and reused for each frame, so a thumbnail
// has to be written out before the next frame is handled.
CDialogPlayerThumbnailSearch::CDialogPlayerThumbnailSearch(CWnd* parent)
    : CDialog(IDD_THUMBNAIL_SEARCH, parent), m_picture(CTalPlayerView::kPictureBufferSize, 0) {
    m_folder = GetModuleFolder() + "PopupVideo";
}

CDialogPlayerThumbnailSearch::~CDialogPlayerThumbnailSearch() = default;

// The order matters here. The base call creates the template's controls that are subclassed
// afterwards, the window gets its size before LayoutControls measures the client area, and
// SyncWithView comes last because it overwrites the default selections and needs the controls to
// exist.
BOOL CDialogPlayerThumbnailSearch::OnInitDialog() {
    CDialog::OnInitDialog();
    MoveWindow(0, 0, 912, 700);
    m_range.SubclassDlgItem(IDC_TH_RANGE, this);
    m_range.SetColors(RGB(217, 193, 121), RGB(0, 0, 0));
    m_range.EnableShadow(TRUE);
    m_range.SetTextFont("MS Sans Serif", 13, 400);
    m_panel.SubclassDlgItem(IDC_TH_PANEL, this);
    // The calendar and the day timeline are not in the template and are created here. Their
    // rectangles agree with kLayout: x 15 and width 225 end at 240, y 202 and height 180 end at
    // 382. A change in one place needs the same change in the other.
    m_calendar.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(15, 202, 240, 382), this, IDC_TH_CALENDAR);
    m_dayTimeline.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(13, 380, 241, 443), this, IDC_TH_DAYTIMELINE);
    m_calendar.GoToCurrentMonth();
    m_calendar.Clear();
    m_dayTimeline.Clear();
    m_from.SubclassDlgItem(IDC_TH_FROM_TIME, this);
    m_from.SetFormat("HH:mm:ss");
    CString minutes, seconds;
    minutes.LoadString(169);
    seconds.LoadString(179);
    if (auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_TH_DURATION))) {
        for (const char* n : {"10 ", "30 ", "60 "}) box->AddString(CString(n) + minutes);
        box->SetCurSel(0);
    }
    if (auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_TH_INTERVAL))) {
        for (const char* n : {"10 ", "20 ", "30 ", "60 "}) box->AddString(CString(n) + seconds);
        box->SetCurSel(0);
    }
    LayoutControls();
    m_panel.InitializeVariables(145, 100);
    if (auto* progress = static_cast<CProgressCtrl*>(GetDlgItem(IDC_TH_PROGRESS))) progress->SetRange(0, 100);
    SetProgress(0);
    CenterWindow();
    SyncWithView(1);
    return TRUE;
}

// Sizes that depend on the client area keep a margin of 12 pixels on the right. The panel starts
// at 265 and is w - 277 wide, so it ends at w - 12, as PLAY does. The progress bar ends at w - 82,
// which is 12 pixels before PLAY begins at w - 70.
void CDialogPlayerThumbnailSearch::LayoutControls() {
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    PlaceControls(this, kLayout);
    if (CWnd* c = GetDlgItem(1640)) c->MoveWindow(4, 2, 248, h - 7);
    m_panel.MoveWindow(265, 8, w - 277, h - 65);
    if (CWnd* c = GetDlgItem(IDC_TH_PROGRESS)) c->MoveWindow(265, h - 37, w - 347, 10);
    if (CWnd* c = GetDlgItem(IDC_TH_PLAY)) c->MoveWindow(w - 70, h - 45, 58, 30);
}

void CDialogPlayerThumbnailSearch::EnableItem(UINT id, bool on) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on);
}

// States 1 and 4 accept a new query, 3 and 5 stand for a running search, 6 for a finished one, and
// 0 and 2 leave just the device and camera controls usable. A number outside 0 to 6 is ignored and
// the former state kept.
void CDialogPlayerThumbnailSearch::UpdateControls(int state) {
    if (state < 0 || state > 6) return;
    m_nState = state;
    // The end of a search enables PLAY and touches nothing else. Coming from state 5, the query
    // button therefore stays disabled and New query stays enabled, and that button leads back to
    // state 4.
    if (state == 6) {
        EnableItem(IDC_TH_PLAY, true);
        return;
    }
    const bool ready = state == 1 || state == 4, searching = state == 3 || state == 5;
    for (UINT id : {IDC_TH_DEVICE, IDC_TH_CHOOSE, IDC_TH_CAMERA}) EnableItem(id, !searching);
    EnableItem(IDC_TH_FROM_TIME, ready);
    EnableItem(IDC_TH_DURATION, ready);
    EnableItem(IDC_TH_INTERVAL, ready);
    EnableItem(IDC_TH_QUERY, ready);
    EnableItem(IDC_TH_NEW_QUERY, searching);
    EnableItem(IDC_TH_PROGRESS, searching);
    EnableItem(IDC_TH_PLAY, false);
    EnableCalendar(ready);
    m_dayTimeline.EnableTimeline(ready);
}

// The month buttons are switched together with the calendar, because they would otherwise let the
// user ask for another month while the calendar is locked for a request.
void CDialogPlayerThumbnailSearch::EnableCalendar(bool on) {
    m_calendar.EnableCalendar(on);
    for (UINT id : {IDC_TH_PREV_MONTH, IDC_TH_MONTH, IDC_TH_NEXT_MONTH}) EnableItem(id, on);
}

void CDialogPlayerThumbnailSearch::ShowCalendarMonth(int year, int month, const BYTE* flags, int count) {
    if (!year || month < 1 || month > 12) return;
    // Day flags are set only after the calendar has accepted the month, since they belong to the
    // month on show. Null flags change the month and leave the flags alone.
    if (m_calendar.ShowMonth(year, month) && flags) m_calendar.SetDayFlags(flags, count);
    talplayer::CopyMonthCaption(this, IDC_TH_MONTH, year, month);
}

// Unlocks the calendar and day timeline that a day request has locked. With a time it also
// proposes the period that ends there: 12:00:00 with 30 minutes selected puts 11:30:00 in the
// picker. A time of 0 unlocks them and leaves picker and state as they were.
void CDialogPlayerThumbnailSearch::SelectPeriodEndingAt(time_t t) {
    m_dayTimeline.EnableTimeline(true);
    EnableCalendar(true);
    if (!t) return;
    SetTimeRange(t - GetDurationSeconds(), t, 0);
    UpdateControls(1);
}

// Marks the day in this page's two widgets. The view's own selected day, from which StoreQuery
// computes the start, is not changed here.
void CDialogPlayerThumbnailSearch::SetSelectedDay(int year, int month, int day) {
    m_calendar.SetSelectedDate(year, month, day);
    m_dayTimeline.SetDate(year, month, day);
}

void CDialogPlayerThumbnailSearch::SetDayTimelineChannels(const DWORD masks[4], int year, int month, int day) {
    m_dayTimeline.SetChannelsAndDate(masks, year, month, day);
}

void CDialogPlayerThumbnailSearch::ShowDayRecord(const BYTE* minutes) {
    talplayer::ShowDayMinutes(m_dayTimeline, minutes);
}

void CDialogPlayerThumbnailSearch::ShowTimelineResult(const ZYVI_EVENT_ENTRY* entries, int count) {
    talplayer::MarkDayTimeline(m_dayTimeline, ThumbView(), entries, count);
}

// A day clicked: the view loads it for every page's day timeline.
LRESULT CDialogPlayerThumbnailSearch::OnCalendarDayClicked(WPARAM wParam, LPARAM lParam) {
    // The message packs the date: the year is in wParam, the month in the low byte of lParam and
    // the day in the byte above. An lParam of 0x0F03 gives month 3 and day 15.
    const int year = static_cast<int>(wParam), month = static_cast<int>(lParam & 0xFF);
    const int day = static_cast<int>((lParam >> 8) & 0xFF);
    // Both widgets are locked before the request goes out, so that a second day cannot be clicked
    // while the first is loading. UpdateControls with a ready state or SelectPeriodEndingAt
    // unlocks them.
    EnableCalendar(false);
    m_dayTimeline.EnableTimeline(false);
    SetSelectedDay(year, month, day);
    CTalPlayerView* v = ThumbView();
    if (!v) return 0;
    if (CDialogPlayerRemotePage* remote = v->RemotePage()) remote->SetSelectedDay(year, month, day);
    v->RequestRecordDay(year, month, day);
    return 0;
}

// The clicked time becomes the start in the picker, here and on the remote page. The duration box
// is left alone, so the period keeps its length and moves.
LRESULT CDialogPlayerThumbnailSearch::OnDayTimelineClicked(WPARAM, LPARAM lParam) {
    const time_t t = static_cast<time_t>(lParam);
    SetTimeRange(t, t, 0);
    if (CTalPlayerView* v = ThumbView())
        if (CDialogPlayerRemotePage* remote = v->RemotePage()) remote->SetTimeRange(t, t);
    return 0;
}

void CDialogPlayerThumbnailSearch::AskMonth(int year, int month) {
    CTalPlayerView* v = ThumbView();
    // The month handlers start with year and month at 0, so a step for which the calendar fills in
    // no date is dropped here and no request is sent.
    if (!v || !year || month < 1 || month > 12) return;
    talplayer::CopyMonthCaption(this, IDC_TH_MONTH, year, month);
    v->RequestRecordMonth(year, month);
    const int f = ThumbFamily();
    // Family 4 keeps its calendar usable during the request. For the other families it is locked
    // from here on.
    if (f == 4) return;
    EnableCalendar(false);
    if (f == 1) v->RequestRecordMonth(year, month);
}

void CDialogPlayerThumbnailSearch::OnChooseDevice() {
    CDialogTreePanel panel(this);
    if (!talplayer::ChooseDeviceUnder(this, IDC_TH_CHOOSE, 5, panel)) return;
    const DWORD* mask = panel.GetChannelMask();
    // The selection is shown and checked before the device is opened. With no channel in the mask
    // the user gets a message and the view keeps its current device.
    if (!ShowDeviceAndCamera(panel.GetSelection().Name, mask)) {
        CString text;
        text.LoadString(362);
        AfxMessageBox(text, MB_OK);
        return;
    }
    CTalPlayerView* v = ThumbView();
    if (!v) return;
    if (CDialogPlayerRemotePage* remote = v->RemotePage()) remote->ShowDeviceAndCameras(panel.GetSelection().Name, mask);
    v->ApplyTileLayout();
    // A channel mask is four DWORDs handed over as two halves, hence mask and mask + 2. The same
    // split is used wherever a mask is searched or built.
    v->OpenDevice(panel.GetSelection(), mask, mask + 2);
}

void CDialogPlayerThumbnailSearch::OnPrevMonth() {
    int y = 0, m = 0;
    m_calendar.GoToPreviousMonth(&y, &m);
    AskMonth(y, m);
}

void CDialogPlayerThumbnailSearch::OnNextMonth() {
    int y = 0, m = 0;
    m_calendar.GoToNextMonth(&y, &m);
    AskMonth(y, m);
}

void CDialogPlayerThumbnailSearch::OnCurrentMonth() {
    m_calendar.GoToCurrentMonth();
    AskMonth(m_calendar.ShownYear(), m_calendar.ShownMonth());
}

// The end is ignored, as its unnamed parameter shows: the page has one time picker, and StoreQuery
// derives the end from the duration box. The start is converted to local time of day and its date
// is dropped.
void CDialogPlayerThumbnailSearch::SetTimeRange(time_t from, time_t, int) {
    struct tm f{};
    localtime_r(&from, &f);
    SetFromTime(f.tm_hour, f.tm_min, f.tm_sec);
}

void CDialogPlayerThumbnailSearch::SetFromTime(int hour, int minute, int second) {
    talplayer::SetPickerTimeOfDay(m_from, hour, minute, second);
    // The cursor of the day timeline counts whole minutes from midnight: 13:45:30 sets it to 13 *
    // 60 + 45 = 825 and the seconds are lost.
    m_dayTimeline.SetCursorMinute(hour * 60 + minute);
}

// The search is of one camera: a selection of several is narrowed to its
// first, in the view too.
void CDialogPlayerThumbnailSearch::SyncWithView(int) {
    CTalPlayerView* v = ThumbView();
    if (!v) return;
    if (v->m_select.CameraCount >= 2 || v->m_cameraBlock.ChannelCount >= 2) {
        // The first entry of the camera block decides. If it holds no channel, the search from 0
        // takes the next channel set in the view's masks.
        const int first = v->m_cameraBlock.Cameras[0].Channel > 0 ? v->m_cameraBlock.Cameras[0].Channel
                                                                   : NextChannelInMask(v->m_masks, v->m_masks + 2, 0);
        if (v->m_select.CameraCount >= 2) {
            for (uint32_t i = 1; i < v->m_select.CameraCount && i < 16; ++i) v->m_select.Cameras[i] = {};
            v->m_select.CameraCount = 1;
        }
        DWORD masks[4] = {};
        MakeChannelMask(first, masks, masks + 2);
        // The narrowed mask goes to the view first, because ShowDeviceAndCamera below reads the
        // masks back from there.
        v->SetChannelMasks(masks[0], masks[1], masks[2], masks[3]);
        tagPlayerCameraBlock block{};
        // strncpy adds no terminator to a name of 31 or more characters, so the copy relies on the
        // block having been zeroed above.
        std::strncpy(block.DeviceName, v->m_select.Name, 31);
        block.ChannelCount = 1;
        block.Cameras[0] = v->m_cameraBlock.Cameras[0];
        v->ApplyCameraInfo(block);
    }
    ShowDeviceAndCamera(v->m_select.Name, v->m_masks);
    if (v->m_query[1] > 0) SetTimeRange(v->m_query[1], v->m_query[2], 0);
    // A length this page does not offer leaves the duration box as it is. A query of 10800 seconds
    // left by the timeline search, for example, has no item here.
    if (v->m_query[3] == 600 || v->m_query[3] == 1800 || v->m_query[3] == 3600)
        SetDurationItem(v->m_query[3] == 600 ? 0 : v->m_query[3] == 1800 ? 1 : 2);
    m_range.SetTimes(v->m_firstRecord, v->m_lastRecord);
    ShowCalendarMonth(v->m_browseYear, v->m_browseMonth, v->m_dayFlags, 31);
    if (v->m_selYear) SetSelectedDay(v->m_selYear, v->m_selMonth, v->m_selDay);
    if (CDialogPlayerRemotePage* remote = v->RemotePage()) {
        tagDayTimelineRecord record;
        if (remote->DayTimeline().CopyRecord(&record)) m_dayTimeline.LoadRecord(&record);
    }
    const bool open = v->m_nSession > 0 || v->GetRecorderType() != 3;
    // State 1 needs more for family 3 than for the others: an open session and both ends of the
    // recorded range. With a last record of 0 it gets state 2 and cannot query, while family 1
    // gets state 1 even without a session.
    UpdateControls(open && (ThumbFamily() != 3 || (v->m_firstRecord > 0 && v->m_lastRecord > 0)) ? 1 : 2);
}

// Shows the first channel of the mask. The masks are remembered only on success; on failure
// m_masks keeps its former value, but the device text is blank, and OnQuery refuses to start on a
// blank device.
bool CDialogPlayerThumbnailSearch::ShowDeviceAndCamera(const char* name, const DWORD masks[4]) {
    SetDlgItemText(IDC_TH_CAMERA, "");
    const int channel = NextChannelInMask(masks, masks + 2, 0);
    if (!channel) {
        SetDlgItemText(IDC_TH_DEVICE, "");
        return false;
    }
    CString n;
    n.Format("%u", (unsigned)channel);
    SetDlgItemText(IDC_TH_CAMERA, n);
    SetDlgItemText(IDC_TH_DEVICE, name ? name : "");
    std::memcpy(m_masks, masks, sizeof m_masks);
    return true;
}

void CDialogPlayerThumbnailSearch::HandleSearchReply(int code, DWORD status) {
    if (code == 1 || code == -1) {
        SyncWithView(1);
    } else if (static_cast<DWORD>(code) == ZYVI_MSG_THUMBNAIL_FRAME && status == 2) {
        // The last picture lies before the end of the period: at 10 seconds over 600 the one at
        // 590 shows 98 percent. The bar is therefore set to 100 here, when the search reports its
        // end.
        m_bSearchRunning = false;
        m_panel.RecalScrollBars();
        SetProgress(100);
        UpdateControls(6);
    }
}

void CDialogPlayerThumbnailSearch::EnablePlayButton() { EnableItem(IDC_TH_PLAY, true); }

// A missing box or no selection gives 0, which StoreQuery rejects. GetIntervalSeconds follows the
// same rule.
int CDialogPlayerThumbnailSearch::GetDurationSeconds() const {
    auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_TH_DURATION));
    const int item = box ? box->GetCurSel() : -1;
    return item >= 0 && item < 3 ? kDurations[item] : 0;
}

int CDialogPlayerThumbnailSearch::GetIntervalSeconds() const {
    auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_TH_INTERVAL));
    const int item = box ? box->GetCurSel() : -1;
    return item >= 0 && item < 4 ? kIntervals[item] : 0;
}

void CDialogPlayerThumbnailSearch::SetDurationItem(int item) {
    if (auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_TH_DURATION))) box->SetCurSel(item);
}

void CDialogPlayerThumbnailSearch::SetIntervalItem(int item) {
    if (auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_TH_INTERVAL))) box->SetCurSel(item);
}

// Writes start, end, length and interval to the view, where SyncWithView finds start, end and
// length at m_query[1] to m_query[3]. With 30 minutes selected, m is 30 and the end is start +
// 1800. A start of 0, no duration or no interval returns false and leaves the former query in
// place.
bool CDialogPlayerThumbnailSearch::StoreQuery() {
    CTalPlayerView* v = ThumbView();
    if (!v) return false;
    const int m = GetDurationSeconds() / 60, interval = GetIntervalSeconds();
    const time_t start = talplayer::PickerTimeOnDay(m_from, v->m_selYear, v->m_selMonth, v->m_selDay);
    if (!start || m == 0 || m > 60 || interval == 0 || interval > 600) return false;
    v->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(start + 60 * m), 60 * m, interval);
    return true;
}

void CDialogPlayerThumbnailSearch::OnQuery() {
    CTalPlayerView* v = ThumbView();
    CString device;
    GetDlgItemText(IDC_TH_DEVICE, device);
    if (!v || device.IsEmpty()) return;
    if ((m_masks[0] | m_masks[1] | m_masks[2] | m_masks[3]) == 0) {
        CConsole::Trace("Channel is NOT Selected !!");
        return;
    }
    const int f = ThumbFamily();
    const time_t start = talplayer::PickerTimeOnDay(m_from, v->m_selYear, v->m_selMonth, v->m_selDay);
    // A start in the future is refused with a message, except for family 3, whose start is not
    // compared with this computer's clock.
    if (f != 3 && start > time(nullptr)) {
        CString text;
        text.LoadString(193);
        AfxMessageBox(text, MB_OK);
        return;
    }
    v->m_bQueryInProgress = true;
    m_panel.RemoveAll();
    v->SetChannelMasks(m_masks[0], m_masks[1], m_masks[2], m_masks[3]);
    // The times read next come from the view's query, so StoreQuery has to succeed first;
    // otherwise an older query would be searched.
    if (!StoreQuery()) return;
    v->RefreshControlBarChannels();
    m_tSearchStart = m_tLastThumbnail = v->m_query[1];
    m_tSearchEnd = v->m_query[2];
    m_nSearchLength = static_cast<int>(m_tSearchEnd - m_tSearchStart);
    m_bSearchRunning = true;
    // Families 1 and 3 search through the view for one channel, the first in the mask. Family 4
    // has its own interface, which takes the end as well as the length and just the first word of
    // the mask.
    if (f == 1 || f == 3) {
        const int channel = NextChannelInMask(m_masks, m_masks + 2, 0);
        if (!channel) return;
        v->StartThumbnailSearch(channel, m_tSearchStart, m_nSearchLength, GetIntervalSeconds(), 0);
    } else if (f == 4) {
        v->Nadatel().StartThumbnailSearch(m_tSearchStart, static_cast<int>(m_tSearchEnd), m_nSearchLength,
                                          GetIntervalSeconds(), m_masks[0]);
    }
    UpdateControls(5);
    SetProgress(0);
}

void CDialogPlayerThumbnailSearch::OnThumbnailFrame(const ZYVI_FRAME_HEADER& h, const BYTE* data) {
    CTalPlayerView* v = ThumbView();
    if (!v) return;
    BITMAPINFOHEADER bih{};
    if (!v->DecodeFrameToBitmap(h.dwCodec, static_cast<int>(h.dwLength), data, &bih, m_picture.data(), 0) ||
        bih.biWidth <= 0 || bih.biHeight == 0)
        return;  // a picture that does not decode gives no thumbnail
    const int f = ThumbFamily();
    // The combinations listed here are written with their rows as decoded. Other pictures are
    // reversed on writing: for family 3, codec 0x70001 keeps its rows and a different codec does
    // not.
    const bool keepRows = (f == 3 && h.dwCodec == 0x70001) || (f == 1 && h.dwCodec == 28) || f == 4;
    AddThumbnail(v->RecorderTimeToLocal(h.dwTime), bih, m_picture.data(), !keepRows);
}

// Takes a picture that is already decoded, so no decoder is called. The rows are copied in reverse
// order to m_picture, and the picture then goes the same way as one from OnThumbnailFrame.
void CDialogPlayerThumbnailSearch::OnThumbnailDecoded(const ZYVI_FRAME_HEADER& h, const PLAYBACK_PICTURE& picture) {
    CConsole::Trace("~~~OnTvsDecodeData(Thumbnail) \n");
    CTalPlayerView* v = ThumbView();
    const BITMAPINFOHEADER& bih = picture.header;
    if (!v || picture.dwKind != 2 || !picture.pData || bih.biWidth <= 0 || bih.biHeight == 0) return;
    // Rows are taken as packed without padding: 352 pixels at 24 bits are 352 * 24 / 8 = 1056
    // bytes. The height may be negative in a bitmap header, hence the absolute value below.
    const size_t stride = static_cast<size_t>(bih.biWidth) * bih.biBitCount / 8;
    const int rows = std::abs(bih.biHeight);
    // A picture larger than the fixed buffer is dropped before anything is copied.
    if (stride * rows > m_picture.size()) return;
    std::fill(m_picture.begin(), m_picture.end(), 0);
    // Row r receives source row rows - 1 - r, so with 240 rows the first one written is source row
    // 239.
    for (int r = 0; r < rows; ++r)
        std::memcpy(m_picture.data() + static_cast<size_t>(r) * stride,
                    picture.pData + static_cast<size_t>(rows - 1 - r) * stride, stride);
    AddThumbnail(v->RecorderTimeToLocal(h.dwTime), bih, m_picture.data(), ThumbFamily() == 3);
}

// The bitmap file is a mere go-between: it is written, handed to the panel and deleted at once.
// The panel must therefore have finished with the file when Add returns; loading it later would
// find nothing.
void CDialogPlayerThumbnailSearch::AddThumbnail(time_t t, const BITMAPINFOHEADER& bih, const BYTE* pixels,
                                                bool reverseRows) {
    std::error_code ec;
    // The error_code overload does not throw. If the folder cannot be made, WriteBitmapFile has to
    // report failure and the thumbnail is skipped.
    std::filesystem::create_directories(std::string(m_folder.GetString()), ec);
    const CString file = talplayer::ThumbnailFileName(m_folder, t);
    if (talplayer::WriteBitmapFile(file, bih, pixels, reverseRows)) {
        m_panel.Add(static_cast<int64_t>(t), file);
        std::remove(file);
    }
    m_tLastThumbnail = t;
    // Progress follows the picture's time, not the number of pictures: 150 seconds into a period
    // of 600 gives 25. The tests keep a zero length from being a divisor and a time at or before
    // the start from going negative.
    SetProgress(t > m_tSearchStart && m_nSearchLength > 0
                    ? static_cast<int>((t - m_tSearchStart) * 100 / m_nSearchLength)
                    : 0);
}

void CDialogPlayerThumbnailSearch::SetProgress(int percent) {
    if (auto* progress = static_cast<CProgressCtrl*>(GetDlgItem(IDC_TH_PROGRESS))) progress->SetPos(percent);
}

int CDialogPlayerThumbnailSearch::GetProgress() const {
    auto* progress = static_cast<CProgressCtrl*>(GetDlgItem(IDC_TH_PROGRESS));
    return progress ? progress->GetPos() : 0;
}

// The pointer in wParam is compared and never followed, as the button may be gone when the message
// arrives. If no button matches, the earlier choice stands.
LRESULT CDialogPlayerThumbnailSearch::OnThumbnailClicked(WPARAM wParam, LPARAM) {
    // The button is taken only while the panel still holds it.
    for (int i = 0; i < m_panel.GetCount(); ++i)
        if (m_panel.GetButton(i) == reinterpret_cast<CThumbnailButton*>(wParam)) m_tChosen = m_panel.GetButton(i)->GetTime();
    return 0;
}

// The click is handled first so that m_tChosen holds this thumbnail's time before OnPlay closes
// the dialog.
LRESULT CDialogPlayerThumbnailSearch::OnThumbnailDoubleClicked(WPARAM wParam, LPARAM l) {
    OnThumbnailClicked(wParam, l);
    OnPlay();
    return 0;
}

void CDialogPlayerThumbnailSearch::OnPlay() {
    if (CTalPlayerView* v = ThumbView()) v->ApplyTileLayout();
    EndDialog(IDOK);
}

// Drops the results and returns to state 4, where the period can be changed again. For families 1
// and 3 the view is also told to stop the running search.
void CDialogPlayerThumbnailSearch::OnNewQuery() {
    CTalPlayerView* v = ThumbView();
    const int f = ThumbFamily();
    if (v && (f == 1 || f == 3)) {
        m_tSearchStart = m_tSearchEnd = m_tLastThumbnail = 0;
        v->StopThumbnailSearch();
    }
    m_bSearchRunning = false;
    m_panel.RemoveAll();
    SetProgress(0);
    UpdateControls(4);
}

// The close box stops the recorder's search; Escape does not.
void CDialogPlayerThumbnailSearch::OnClose() {
    m_panel.RemoveAll();
    SetProgress(0);
    CTalPlayerView* v = ThumbView();
    if (v) {
        v->m_bQueryInProgress = false;
        const int f = ThumbFamily();
        if (f == 1 || f == 3) v->StopThumbnailSearch();
    }
    m_bSearchRunning = false;
    EndDialog(IDCANCEL);
}

// Saves the period on show however the dialog was closed, so that the view has it for the next
// page. The pickers can still be read because child windows outlive their parent's WM_DESTROY
// handling.
void CDialogPlayerThumbnailSearch::OnDestroy() {
    CDialog::OnDestroy();
    StoreQuery();
}

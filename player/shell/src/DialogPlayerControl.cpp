// The playback control bar.
#include <playershell/DialogPlayerControl.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/resource.h>

#include <mfc/menu.h>
#include <mfc/winuser.h>
#include <win/thread.h>
#include <zyvisdk/ZyviTypes.h>

#include <zyvcommon/Console.h>

#include <cstring>
#include <vector>

namespace {
// Private message for moving the playback slider. PostSliderPos posts it with the offset in
// lParam, and OnSliderPosMsg applies it on the thread that owns the window.
constexpr UINT WM_CTL_SLIDERPOS = 2247;
}

// The playback slider and the volume slider have no entries of their own. Both arrive through
// ON_WM_HSCROLL, where OnHScroll tells them apart by window handle.
BEGIN_MESSAGE_MAP(CDialogPlayerControl, CDialog)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_BN_CLICKED(IDC_CTL_PLAY, OnPlay)
ON_BN_CLICKED(IDC_CTL_PAUSE, OnPause)
ON_BN_CLICKED(IDC_CTL_PLAY_BACK, OnPlayBack)
ON_BN_CLICKED(IDC_CTL_STEP, OnStep)
ON_BN_CLICKED(IDC_CTL_STEP_BACK, OnStepBack)
ON_BN_CLICKED(IDC_CTL_PREV_PERIOD, OnPrevPeriod)
ON_BN_CLICKED(IDC_CTL_NEXT_PERIOD, OnNextPeriod)
ON_BN_CLICKED(IDC_CTL_SPEED_UP, OnSpeedUp)
ON_BN_CLICKED(IDC_CTL_SPEED_DOWN, OnSpeedDown)
ON_BN_CLICKED(IDC_CTL_CHANNEL, OnChannelMenu)
ON_BN_CLICKED(IDC_CTL_ZOOM_IN, OnZoomIn)
ON_BN_CLICKED(IDC_CTL_ZOOM_OUT, OnZoomOut)
ON_MESSAGE(WM_CTL_SLIDERPOS, OnSliderPosMsg)
END_MESSAGE_MAP()

CDialogPlayerControl::CDialogPlayerControl(CWnd* parent) : CDialog(IDD_PLAYER_CONTROL, parent) {}
CDialogPlayerControl::~CDialogPlayerControl() = default;

// Label for a speed index, so index 3 gives "x4". The index, not the factor, is what m_nSpeed
// holds and what the view receives. An index outside 0 to 5 gives an empty text.
const char* CDialogPlayerControl::SpeedText(int index) {
    static const char* const kTexts[] = {"x0.5", "x1", "x2", "x4", "x8", "x16"};
    return index >= 0 && index <= 5 ? kTexts[index] : "";
}

// Seconds shown at each zoom step, from 600 (ten minutes) at step 0 to 86400 (a day) at step 6.
// Any other index gives 0, which ZoomTimeline must test before it divides by the length.
int CDialogPlayerControl::ScaleLength(int index) {
    static const int kLengths[] = {600, 1800, 3600, 10800, 21600, 43200, 86400};
    return index >= 0 && index <= 6 ? kLengths[index] : 0;
}

// Asks the view at each call, so a changed recorder type counts from the next button update on.
// Without a view the result is 0, which matches none of the families tested here.
int CDialogPlayerControl::Family() const {
    const CTalPlayerView* v = CTalPlayerView::Get();
    return v ? v->GetRecorderType() : 0;
}

// Without a view this is 0, the same value as for the first tab, so tests for tab 0 pass then too.
int CDialogPlayerControl::Tab() const {
    const CTalPlayerView* v = CTalPlayerView::Get();
    return v ? v->GetPageTab() : 0;
}

BOOL CDialogPlayerControl::OnInitDialog() {
    CDialog::OnInitDialog();
    // Both windows start with an empty rectangle; Layout gives them their place at the end of this
    // method.
    m_timeline.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0);
    m_status.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0);
    // The volume slider has eleven positions, 0 to 10, and starts at the top. OnHScroll multiplies
    // the position by 10 for the view.
    if (auto* volume = static_cast<CSliderCtrl*>(GetDlgItem(IDC_CTL_VOLUME))) {
        volume->SetRange(0, 10, TRUE);
        volume->SetPos(10);
    }
    // OnSize does nothing until this is set, because a size message can come while the dialog is
    // still creating its children. That is also why the method ends with a Layout call of its own.
    m_bInitialised = true;
    ResetControls();
    CRect r;
    GetClientRect(&r);
    Layout(r.Width());
    return TRUE;
}

// Swallows Ctrl or Alt with a letter, and Enter and Escape. Left to the dialog, Enter and Escape
// would act as OK and Cancel and close the bar. A negative GetKeyState result means that the key
// is down.
BOOL CDialogPlayerControl::PreTranslateMessage(MSG* msg) {
    if (msg && msg->message == WM_KEYDOWN) {
        const bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
        const UINT vk = static_cast<UINT>(msg->wParam);
        if ((vk >= 'A' && vk <= 'Z' && (ctrl || alt)) || vk == VK_RETURN || vk == VK_ESCAPE) return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CDialogPlayerControl::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (m_bInitialised) Layout(cx);
}

// Places everything at fixed positions; only the slider, the timeline, the status window and the
// volume depend on the width w. Controls that the dialog lacks are skipped by the lambda.
void CDialogPlayerControl::Layout(int w) {
    auto place = [&](UINT id, int x, int y, int cx, int cy) {
        if (CWnd* c = GetDlgItem(id)) c->MoveWindow(x, y, cx, cy);
    };
    place(IDC_CTL_CHANNEL, 4, 28, 35, 30);
    place(IDC_CTL_ZOOM_IN, 4, 60, 35, 15);
    place(IDC_CTL_ZOOM_OUT, 4, 76, 35, 15);
    place(IDC_CTL_SLIDER, 35, 7, w - 29 > 0 ? w - 29 : 0, 20);
    // A narrow bar gives width 0, never a negative one. At w = 600 the timeline is 558 wide and
    // ends at 598, the same edge as the volume slider's 494 + 104.
    if (m_timeline.m_hWnd) m_timeline.MoveWindow(40, 28, w - 42 > 0 ? w - 42 : 0, 30);
    if (m_status.m_hWnd) {
        m_status.MoveWindow(40, 59, w - 42 > 0 ? w - 42 : 0, 32);
        m_status.SetColors(RGB(217, 193, 121), RGB(0, 0, 0));
        m_status.SetShadow(TRUE);
        m_status.SetStatusFont("MS Sans Serif", 13, 400);
    }
    place(IDC_CTL_PREV_PERIOD, 40, 93, 31, 30);
    place(IDC_CTL_STEP_BACK, 72, 93, 31, 30);
    place(IDC_CTL_PLAY_BACK, 104, 93, 58, 30);
    place(IDC_CTL_PAUSE, 163, 93, 58, 30);
    place(IDC_CTL_PLAY, 222, 93, 58, 30);
    place(IDC_CTL_STEP, 281, 93, 31, 30);
    place(IDC_CTL_NEXT_PERIOD, 313, 93, 31, 30);
    place(IDC_CTL_SPEED, 345, 93, 60, 30);
    place(IDC_CTL_SPEED_UP, 406, 93, 31, 15);
    place(IDC_CTL_SPEED_DOWN, 406, 108, 31, 15);
    // Tied to the right edge. The speed buttons end at 437, so the two stay apart from a width of
    // 543 upwards.
    place(IDC_CTL_VOLUME, w - 106, 93, 104, 30);
}

// A missing control is ignored, so callers can pass any id without a test.
void CDialogPlayerControl::EnableItem(UINT id, bool on) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on);
}

// The position is an offset in seconds from the start of the range, because SetPlayRange gives the
// slider the range 0 to length.
int CDialogPlayerControl::SliderPos() const {
    auto* s = static_cast<CSliderCtrl*>(GetDlgItem(IDC_CTL_SLIDER));
    return s ? s->GetPos() : 0;
}

void CDialogPlayerControl::SetSliderPos(int offset) {
    if (auto* s = static_cast<CSliderCtrl*>(GetDlgItem(IDC_CTL_SLIDER))) s->SetPos(offset);
}

// Turns an absolute time into a slider offset and posts it, so the caller does not wait for the
// slider to move. The end is excluded: for a range of 1000000 to 1003600, the time 1001800 posts
// 1800, while 1003600 posts nothing.
void CDialogPlayerControl::PostSliderPos(int time) {
    if (time >= m_nRangeStart && time < m_nRangeEnd && m_hWnd)
        ::PostMessage(m_hWnd, WM_CTL_SLIDERPOS, 0, time - m_nRangeStart);
}

LRESULT CDialogPlayerControl::OnSliderPosMsg(WPARAM, LPARAM l) {
    SetSliderPos(static_cast<int>(l));
    return 0;
}

// Sets the range for the timeline, the slider and the zoom scale together; these have to agree,
// since slider offsets and zoom steps are worked out from them. Times are in seconds. A start of 0
// means no range and leaves the former one in place.
void CDialogPlayerControl::SetPlayRange(int start, int length, const DWORD masks[4], int position) {
    if (start == 0) return;
    // This is where the zoom step is set. ZoomTimeline relies on it and does not store the new
    // step itself.
    m_nScale = talplayer::TimelineScaleForLength(length);
    m_nRangeStart = start;
    m_nRangeEnd = start + length;
    m_timeline.SetRange(start, length, masks);
    m_timeline.SetRecorderFamily(Family());
    if (auto* s = static_cast<CSliderCtrl*>(GetDlgItem(IDC_CTL_SLIDER))) {
        // Only the second call redraws, so the slider is painted once with both limits in place.
        s->SetRangeMin(0, FALSE);
        s->SetRangeMax(length, TRUE);
    }
    // Keeps the cursor inside the range. With start 1000000 and length 3600, position 0 becomes
    // 1000000 and position 1005000 becomes 1003600.
    const int p = position < start ? start : position > m_nRangeEnd ? m_nRangeEnd : position;
    m_timeline.SetPosition(p);
    m_status.SetPositionTime(p);
}

// An index above 5 leaves the old text standing. Families missing from the list show "1X" whatever
// the index is.
void CDialogPlayerControl::ShowSpeed(int index) {
    if (index > 5) return;
    static const int kFamilies[] = {1, 3, 4, 5, 6, 9};
    bool supported = false;
    for (int f : kFamilies) supported = supported || f == Family();
    SetDlgItemText(IDC_CTL_SPEED, supported ? SpeedText(index) : "1X");
}

// Enables the transport buttons for a state without storing it; m_nState is the business of
// SetPlayState and ResetControls. Callers therefore also use it with passing states, such as 12
// after a speed change.
void CDialogPlayerControl::UpdateTransportButtons(int state) {
    // Tabs 2 and 3 have no transport, so each state is handled there as 0, with all the buttons
    // off.
    if (Tab() == 2 || Tab() == 3) state = 0;
    static const UINT kAll[] = {IDC_CTL_SLIDER,   IDC_CTL_PREV_PERIOD, IDC_CTL_STEP_BACK,  IDC_CTL_PLAY_BACK,
                                IDC_CTL_PAUSE,    IDC_CTL_PLAY,        IDC_CTL_STEP,       IDC_CTL_NEXT_PERIOD,
                                IDC_CTL_SPEED,    IDC_CTL_SPEED_UP,    IDC_CTL_SPEED_DOWN, IDC_CTL_VOLUME};
    const CTalPlayerView* v = CTalPlayerView::Get();
    const bool step = v && v->CanStepFrames();
    switch (state) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 6:
    case 13:
        for (UINT id : kAll) EnableItem(id, false);
        if (m_timeline.m_hWnd) m_timeline.EnableWindow(FALSE);
        break;
    case 3:
    case 4:
        // For family 3, state 3 changes nothing here; its buttons wait for state 4.
        if (state == 3 && Family() == 3) break;
        for (UINT id : {IDC_CTL_SLIDER, IDC_CTL_PLAY_BACK, IDC_CTL_PAUSE, IDC_CTL_PLAY, IDC_CTL_SPEED,
                        IDC_CTL_SPEED_UP, IDC_CTL_SPEED_DOWN, IDC_CTL_VOLUME})
            EnableItem(id, true);
        if (m_timeline.m_hWnd) m_timeline.EnableWindow(TRUE);
        EnableItem(IDC_CTL_PREV_PERIOD, Tab() == 0);
        EnableItem(IDC_CTL_NEXT_PERIOD, Tab() == 0);
        EnableItem(IDC_CTL_STEP, step);
        EnableItem(IDC_CTL_STEP_BACK, step);
        // Has to follow the loop above, which enables Play: SetPlayDirection(1) disables it again
        // because forward play is already on.
        if (state == 4) SetPlayDirection(1);
        break;
    case 12:
        // The same limits as in SpeedDown and SpeedUp: the lowest index is 1 for family 5 and 0
        // for the others, the highest is 5.
        EnableItem(IDC_CTL_SPEED_DOWN, m_nSpeed > (Family() == 5 ? 1 : 0));
        EnableItem(IDC_CTL_SPEED_UP, m_nSpeed < 5);
        break;
    case 15:
    case 16:
        EnableItem(IDC_CTL_STEP, step);
        EnableItem(IDC_CTL_STEP_BACK, step);
        break;
    default: break;
    }
    // Stands after the switch so that it overrides whatever a state enabled: family 5 has no
    // stepping on tab 0.
    if (Family() == 5 && Tab() == 0) {
        EnableItem(IDC_CTL_STEP, false);
        EnableItem(IDC_CTL_STEP_BACK, false);
    }
}

// Stores the state and brings the speed text, both button groups and the view's toolbar in line
// with it. The toolbar gets the state as given, even on tabs 2 and 3, where the transport buttons
// are treated as in state 0.
void CDialogPlayerControl::SetPlayState(int state) {
    m_nState = state;
    ShowSpeed(m_nSpeed);
    UpdateChannelButtons(state);
    UpdateTransportButtons(state);
    if (CTalPlayerView* v = CTalPlayerView::Get()) v->SetToolbarState(state);
}

void CDialogPlayerControl::UpdateChannelButtons(int state) {
    const int family = Family(), tab = Tab();
    // No zooming in at step 0 (600 seconds) and no zooming out at step 6 (a day), the same ends at
    // which ZoomTimeline refuses.
    auto zoomByScale = [&] {
        EnableItem(IDC_CTL_ZOOM_IN, m_nScale > 0);
        EnableItem(IDC_CTL_ZOOM_OUT, m_nScale < 6);
    };
    auto zoomOff = [&] {
        EnableItem(IDC_CTL_ZOOM_IN, false);
        EnableItem(IDC_CTL_ZOOM_OUT, false);
    };
    switch (state) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 6:
        EnableItem(IDC_CTL_CHANNEL, false);
        zoomOff();
        break;
    case 3:
        if (family == 3) break;
        // The channel menu is for tabs 0 and 1, and the families differ by state: 1, 4 and 5 here,
        // 3 and 4 in state 4. Zooming needs tab 0.
        EnableItem(IDC_CTL_CHANNEL, (tab == 0 || tab == 1) && (family == 1 || family == 4 || family == 5));
        if ((family == 4 || family == 5) && tab == 0) zoomByScale();
        else zoomOff();
        break;
    case 4:
        EnableItem(IDC_CTL_CHANNEL, (tab == 0 || tab == 1) && (family == 3 || family == 4));
        if ((family == 3 || family == 4 || family == 5) && tab == 0) zoomByScale();
        else zoomOff();
        break;
    // ZoomTimeline sets state 9 after a step, so only the zoom buttons need a new look; the
    // transport has no case for it.
    case 9: zoomByScale(); break;
    default: break;
    }
}

// Zooms one step and keeps the cursor at the same relative place. With start 1000000, length 3600
// and cursor 1000900 the ratio is 0.25; zooming in to 1800 gives the start 1000900 - 450 =
// 1000450. Returns 0 and changes nothing when the cursor is outside the range or the last step is
// reached.
int CDialogPlayerControl::ZoomTimeline(bool in) {
    const int p = m_timeline.GetPosition();
    const int length = ScaleLength(m_nScale);
    if (p < m_nRangeStart || p > m_nRangeEnd || length == 0) return 0;
    const double ratio = static_cast<double>(p - m_nRangeStart) / length;
    int scale = m_nScale;
    if (in) {
        if (scale == 0) return 0;
        --scale;
    } else {
        if (scale >= 6) return 0;
        ++scale;
    }
    const int newLength = ScaleLength(scale);
    const int newStart = static_cast<int>(p - ratio * newLength);
    const CTalPlayerView* v = CTalPlayerView::Get();
    DWORD masks[4] = {};
    if (v) std::memcpy(masks, v->m_masks, sizeof masks);
    // Must come before SetPlayState(9), which enables the zoom buttons by the m_nScale that this
    // call derives from the new length.
    SetPlayRange(newStart, newLength, masks, p);
    SetPlayState(9);
    return 1;
}

// After a zoom, family 3 is asked for the records of the new range. The flag is set for every
// family and makes the end of the next list in OnSearchResult leave the playback alone;
// ResetControls clears it too.
void CDialogPlayerControl::RequeryTimeline() {
    CTalPlayerView* v = CTalPlayerView::Get();
    if (v && Family() == 3) v->RequestVideoTimeline(m_nRangeStart, ScaleLength(m_nScale));
    m_bRequeryPending = true;
}

void CDialogPlayerControl::OnZoomIn() {
    if (ZoomTimeline(true)) RequeryTimeline();
}

void CDialogPlayerControl::OnZoomOut() {
    if (ZoomTimeline(false)) RequeryTimeline();
}

// Offers "all" and each channel present in the masks. Command 4096 stands for channel 0, meaning
// all, and 4096 + n for channel n, so 4101 selects channel 5.
void CDialogPlayerControl::ChooseChannel() {
    const CTalPlayerView* v = CTalPlayerView::Get();
    if (!v) return;
    // On tab 1 the channels come from the opened file, elsewhere from the view. The four words
    // hold 128 channels and are passed on as two pairs.
    const DWORD* masks = Tab() == 1 ? v->m_fileInfo.masks : v->m_masks;
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    CString all, camera;
    all.LoadString(342);
    camera.LoadString(186);
    menu.AppendMenu(MF_STRING, 4096, all);
    menu.AppendMenu(MF_SEPARATOR, 0, nullptr);
    for (int n = 1; n <= 128; ++n) {
        if (!IsChannelInMask(n, masks, masks + 2)) continue;
        CString item;
        item.Format("%s %d", (const char*)camera, n);
        menu.AppendMenu(MF_STRING, static_cast<UINT_PTR>(4096 + n), item);
    }
    CRect button;
    if (CWnd* ch = GetDlgItem(IDC_CTL_CHANNEL)) ch->GetWindowRect(&button);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message. A
    // menu closed without a choice returns 0, which the test below drops.
    const UINT command =
        menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, button.right, button.top, this);
    if (command >= 4096 && static_cast<int>(command) - 4096 != m_timeline.GetSelectedChannel()) {
        m_timeline.SelectChannel(static_cast<int>(command) - 4096);
        if (m_timeline.m_hWnd) m_timeline.Invalidate(FALSE);
    }
}

void CDialogPlayerControl::ShowPlayStatus(time_t t) {
    struct tm local {};
    char text[32] = {};
    // A time of 0 or less, or one without local fields, leaves the text empty; the status window
    // still receives the number.
    if (t > 0 && localtime_r(&t, &local)) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    m_strStatus = text;
    m_status.SetPositionTime(static_cast<int>(t));
}

void CDialogPlayerControl::ShowModeAndSpeed(int mode, int speed) {
    m_status.SetPlayMode(mode);
    m_status.SetSpeed(speed);
}

bool CDialogPlayerControl::TimelineHasRow(int camera) const { return m_timeline.HasRow(camera); }

// Returns the bar to state 0 and speed x1 with channel "all" and an empty slider. The stored range
// start and end keep their values.
void CDialogPlayerControl::ResetControls() {
    ShowSpeed(m_nSpeed);
    UpdateTransportButtons(0);
    if (CTalPlayerView* v = CTalPlayerView::Get()) v->SetToolbarState(0);
    m_nState = 0;
    m_nSpeed = 1;
    ShowSpeed(1);
    if (m_timeline.GetSelectedChannel() != 0) m_timeline.SelectChannel(0);
    ShowModeAndSpeed(0, 1);
    UpdateChannelButtons(0);
    // Otherwise the next search list would pass for a zoom's and would not start the playback.
    m_bRequeryPending = false;
    if (auto* s = static_cast<CSliderCtrl*>(GetDlgItem(IDC_CTL_SLIDER))) {
        s->SetRange(0, 0, TRUE);
        s->SetPos(0);
    }
}

// Shows a play mode; it does not start playback, which the button handlers ask of the view first.
// Mode 1 disables Play and mode 2 disables Play Back. Pause (256) and the steps (3 and 4) match
// neither, so both buttons are enabled.
void CDialogPlayerControl::SetPlayDirection(int mode) {
    ShowModeAndSpeed(mode, m_nSpeed);
    ShowSpeed(m_nSpeed);
    EnableItem(IDC_CTL_PLAY, mode != 1);
    EnableItem(IDC_CTL_PLAY_BACK, mode != 2);
}

// Moves one index up, to 5 at most, and gives the view the index. State 12 then disables the
// button whose end has been reached.
void CDialogPlayerControl::SpeedUp() {
    if (m_nSpeed >= 5) return;
    ++m_nSpeed;
    ShowSpeed(m_nSpeed);
    if (CTalPlayerView* v = CTalPlayerView::Get()) v->SetPlaySpeed(m_nSpeed);
    UpdateTransportButtons(12);
}

void CDialogPlayerControl::SpeedDown() {
    // Family 5 stops at index 1, so x0.5 cannot be reached there.
    if (m_nSpeed <= (Family() == 5 ? 1 : 0)) return;
    --m_nSpeed;
    ShowSpeed(m_nSpeed);
    if (CTalPlayerView* v = CTalPlayerView::Get()) v->SetPlaySpeed(m_nSpeed);
    UpdateTransportButtons(12);
}

void CDialogPlayerControl::ReleaseSlider(int offset) {
    // The slider counts from the start of the timeline, so the start is added to get a time. The
    // seek itself is done for family 3 only.
    const int target = m_timeline.GetStart() + offset;
    if (target > m_timeline.GetEnd()) return;
    m_bDragging = false;
    if (CTalPlayerView* v = CTalPlayerView::Get())
        if (Family() == 3) v->SeekTo(target);
}

void CDialogPlayerControl::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    CWnd* slider = GetDlgItem(IDC_CTL_SLIDER);
    // Both sliders report here and are compared by handle, since the pointer passed in need not be
    // the one that GetDlgItem returns.
    if (bar && slider && reinterpret_cast<CWnd*>(bar)->m_hWnd == slider->m_hWnd) {
        // Key moves end with TB_ENDTRACK without a thumb drag before it, so both closing codes
        // lead to ReleaseSlider.
        if (code == TB_THUMBTRACK) m_bDragging = true;
        else if (code == TB_ENDTRACK || code == TB_THUMBPOSITION) ReleaseSlider(SliderPos());
        return;
    }
    CWnd* volume = GetDlgItem(IDC_CTL_VOLUME);
    if (bar && volume && reinterpret_cast<CWnd*>(bar)->m_hWnd == volume->m_hWnd) {
        // Position 7 becomes volume 70. Only families 3 and 9 take a volume.
        const int p = static_cast<CSliderCtrl*>(volume)->GetPos();
        if (CTalPlayerView* v = CTalPlayerView::Get())
            if (Family() == 3 || Family() == 9) v->SetVolume(p * 10);
        return;
    }
    CDialog::OnHScroll(code, pos, bar);
}

void CDialogPlayerControl::OnPlay() {
    if (CTalPlayerView* v = CTalPlayerView::Get()) v->PlayForward();
    SetPlayDirection(1);
}

void CDialogPlayerControl::OnPause() {
    if (CTalPlayerView* v = CTalPlayerView::Get()) v->PausePlayback();
    SetPlayDirection(256);
}

void CDialogPlayerControl::OnPlayBack() {
    if (CTalPlayerView* v = CTalPlayerView::Get()) v->PlayBackward();
    SetPlayDirection(2);
}

void CDialogPlayerControl::OnStep() {
    if (CTalPlayerView* v = CTalPlayerView::Get()) v->StepForward();
    SetPlayDirection(3);
}

void CDialogPlayerControl::OnStepBack() {
    if (CTalPlayerView* v = CTalPlayerView::Get()) v->StepBackward();
    SetPlayDirection(4);
}

void CDialogPlayerControl::OnPrevPeriod() {
    if (CTalPlayerView* v = CTalPlayerView::Get()) v->PreviousPeriod();
}

void CDialogPlayerControl::OnNextPeriod() {
    if (CTalPlayerView* v = CTalPlayerView::Get()) v->NextPeriod();
}

namespace {
// The UTC calendar fields of t read again as the PC's local time; false when
// t has no calendar fields or they name no local time.
bool UtcFieldsAsLocal(int64_t t, time_t* out) {
    if (t < 0 || t > static_cast<int64_t>(253402300799LL)) return false;  // beyond 9999-12-31
    const time_t tt = static_cast<time_t>(t);
    struct tm f{};
    if (!gmtime_r(&tt, &f)) return false;
    // With -1, mktime itself decides whether summer time applies on that date. Example for a PC at
    // UTC+2: 1000000 has the UTC fields 1970-01-12 13:46:40, and these read as local time give
    // 992800.
    f.tm_isdst = -1;
    const time_t local = mktime(&f);
    if (local == static_cast<time_t>(-1)) return false;
    *out = local;
    return true;
}
}  // namespace

// Marks recorded ranges on the timeline and returns how many were marked. A null list marks
// nothing, but the timeline is still redrawn and the buttons still go to state 3.
int CDialogPlayerControl::ShowRifaBlocks(const BYTE* blocks, int count) {
    CConsole::Trace("rmi size = %d\n", count);
    int marked = 0;
    for (int i = 0; blocks && i < count; ++i) {
        // A block is 24 bytes: channel at 0, flags at 2, start at 8 and end at 16; bytes 4 to 7
        // are not read. Block 2 begins at 48, its start time at 56. The fields are copied out
        // because the buffer need not be aligned.
        const BYTE* b = blocks + i * 24;
        uint16_t channel, flags;
        int64_t from, to;
        std::memcpy(&channel, b, 2);
        std::memcpy(&flags, b + 2, 2);
        std::memcpy(&from, b + 8, 8);
        std::memcpy(&to, b + 16, 8);
        time_t start, end;
        if (!UtcFieldsAsLocal(from, &start) || !UtcFieldsAsLocal(to, &end)) {
            CConsole::Trace("Invalid block time: the rest of the list is left out. Index=%d\n", i);
            break;
        }
        m_timeline.AddMarkRange(channel, flags, static_cast<int>(start), static_cast<int>(end));
        ++marked;
    }
    if (m_timeline.m_hWnd) m_timeline.Invalidate(FALSE);
    ShowSpeed(m_nSpeed);
    UpdateTransportButtons(3);
    return marked;
}

// Takes a search list in pieces: calls with entries add marks, and a call with null entries means
// the end of the list and decides whether playback starts.
void CDialogPlayerControl::OnSearchResult(const void* entries, int count) {
    CTalPlayerView* v = CTalPlayerView::Get();
    if (!v) return;
    const auto* list = static_cast<const ZYVI_EVENT_ENTRY*>(entries);
    if (list) {
        for (int i = 0; i < count; ++i) {
            // Converted first, because the range and the timeline are in local time. Entries
            // outside the range, for channel 0 or for a channel missing from the masks are left
            // out.
            const time_t t = v->RecorderTimeToLocal(list[i].time.dwTime);
            const int ch = list[i].byChannel;
            if (t >= m_nRangeStart && t <= m_nRangeEnd && ch != 0 && IsChannelInMask(ch, v->m_masks, v->m_masks + 2))
                m_timeline.AddEventCode(ch, list[i].dwCode, static_cast<int>(t));
        }
        if (m_timeline.m_hWnd) m_timeline.Invalidate(FALSE);
        return;
    }
    // The end of the list: intervals still open close at the record end.
    m_timeline.CloseOpenIntervals(static_cast<int>(v->m_lastRecord), 300);
    if (m_timeline.m_hWnd) m_timeline.Invalidate(FALSE);
    // A zoom's re-query only marks the timeline: the playback goes on, and
    // the next query's list starts it again.
    if (m_bRequeryPending) {
        m_bRequeryPending = false;
        return;
    }
    // Looks at 16 cameras at most. A camera without marks gets status 65 on its tile, and one
    // camera with marks is enough to start.
    bool any = false;
    for (uint32_t i = 0; i < v->m_cameraBlock.ChannelCount && i < 16; ++i) {
        if (m_timeline.ChannelHasMarks(v->m_cameraBlock.Cameras[i].Channel)) any = true;
        else v->SetTileStatus(static_cast<int>(i), 65);
    }
    if (any) {
        ShowSpeed(m_nSpeed);
        UpdateTransportButtons(3);
        v->m_nPlayControl = 1;
        if (Family() == 3) v->RequestNvrVideo(0);
        if (Family() == 1) v->StartRifaPlay();
    } else if (Tab() == 0) {
        // Nothing was found on tab 0: the query is marked as over and the view emptied. Other tabs
        // stay as they are.
        v->m_bQueryInProgress = false;
        v->ClearMonitorsAndTimeline();
    }
}

/*
 * Drives playback, search and backup over one network session with a remote recorder and hands the
 * results to a player host window. Connect logs a client in, requests leave through SendRequest,
 * and replies, frames and audio come back through the On... slots on receive threads. Those slots
 * queue window work with RunOnUi, and OnUiWork runs it on the UI thread; frame state is first
 * merged in m_frameUi. Play requests carry local wall time, so the helpers at the top convert
 * between that and time_t. CreateHidden has to precede Connect, because the timers and posted
 * messages need the window.
 */
#include <playeradapters/RuvoroControl.h>

#include <zyvcommon/Console.h>

#include <win/winsock.h>

#include <cstring>
#include <ctime>

namespace ruvoro {

// Reads the local calendar fields back as if they were UTC, so the result holds wall time, counted
// in 100 ns units from 1601. In a zone nine hours ahead, t = 0 gives 32400 wall seconds and then
// (32400 + 11644473600) * 10000000. A negative or unconvertible time gives 0.
uint64_t ToFileTime(time_t t) {
    if (t < 0) return 0;
    struct tm local {};
    if (!localtime_r(&t, &local)) return 0;
    const time_t wall = timegm(&local);
    return static_cast<uint64_t>(wall + 11644473600LL) * 10000000ULL;
}

// Zero, and values that are negative when read as signed, give 0, which PlayerTime takes as no
// time. Split and rejoin both use the local zone, so the value changes only where a local hour is
// ambiguous and mktime has to choose.
time_t FrameSecondsToTime(uint64_t seconds) {
    if (static_cast<int64_t>(seconds) <= 0) return 0;
    const time_t utc = static_cast<time_t>(seconds);
    struct tm local {};
    if (!localtime_r(&utc, &local)) return 0;
    local.tm_isdst = -1;  // the system decides daylight saving
    return mktime(&local);
}

namespace {
// A word of a setup block: UTC calendar fields rebuilt as a local time.
bool UtcFieldsAsLocal(DWORD word, time_t* out) {
    // In a zone nine hours ahead, word 1000000000 is 01:46:40 UTC; the same clock reading taken as
    // local gives 999967600.
    const time_t t = static_cast<time_t>(word);
    struct tm fields {};
    if (word == 0 || !gmtime_r(&t, &fields)) return false;
    fields.tm_isdst = -1;
    const time_t local = mktime(&fields);
    // Also catches the -1 that mktime returns on failure, so out is written only with a positive
    // time.
    if (local <= 0) return false;
    *out = local;
    return true;
}
}  // namespace

// The two words lie at offset 108 or 96, so the block needs at least 116 or 104 bytes. The first
// time may already be written when the second one fails, so both outputs count only when the
// result is true.
bool RecordRangeOfSetup(DWORD model, const BYTE* block, DWORD size, time_t* first, time_t* last) {
    const DWORD at = UsesSetupBlockB(model) ? 108 : 96;
    if (!block || size < at + 8) return false;
    DWORD a, b;
    // Copied bytewise, because block carries no promise of DWORD alignment.
    std::memcpy(&a, block + at, 4);
    std::memcpy(&b, block + at + 4, 4);
    return UtcFieldsAsLocal(a, first) && UtcFieldsAsLocal(b, last);
}

namespace {
// Indexed by the clamped speed index, so entry 0 is never read; index 1 is normal speed with word
// 0, and index 5 gives 16.
constexpr DWORD kSpeedWords[6] = {0, 0, 2, 4, 8, 16};
int ClampIndex(int index) { return index < 1 ? 1 : (index > 5 ? 5 : index); }
}  // namespace

// Index 1 becomes a plain forward play with speed 0, index 4 a fast play with speed 8. An index of
// 0 or less counts as 1, one above 5 as 5.
void PlayRequestOfSpeed(int index, WORD* request, DWORD* speed) {
    index = ClampIndex(index);
    *request = index == 1 ? RUVORO_PLAY_FORWARD : RUVORO_PLAY_FAST;
    *speed = kSpeedWords[index];
}

// Backward has one request code for all speeds, so the speed word alone tells them apart; index 1
// sends 1 here, not the table's 0.
void BackwardRequestOfSpeed(int index, WORD* request, DWORD* speed) {
    index = ClampIndex(index);
    *request = RUVORO_PLAY_BACKWARD;
    *speed = index == 1 ? 1 : kSpeedWords[index];
}

// Direction 2 means backward and any other value forward. The speed word comes straight from the
// table, so backward at index 1 carries 0, unlike in BackwardRequestOfSpeed.
void SpeedChangeRequest(int index, int direction, WORD* request, DWORD* speed) {
    index = ClampIndex(index);
    if (direction == 2) *request = RUVORO_PLAY_BACKWARD;
    else *request = index == 1 ? RUVORO_PLAY_FORWARD : RUVORO_PLAY_FAST;
    *speed = kSpeedWords[index];
}

// Writes exactly 30 bytes, so out needs that much room. The width and height are spread bitwise
// over bytes 23 to 27; the rest is constant. For 704 x 480 those five bytes become 0a 2c 08 78 38.
void WriteMpeg4Header(BYTE* out, DWORD w, DWORD h) {
    static const BYTE kHead[23] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x20, 0x02, 0x48, 0x0d, 0xc0,
                                   0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x80, 0x00, 0x97, 0x53};
    std::memcpy(out, kHead, sizeof kHead);
    out[23] = static_cast<BYTE>((w >> 12) + 10);
    out[24] = static_cast<BYTE>((w >> 4) & 0xFF);
    // This byte is shared: the low four bits of the width go on top, the constant 8 sits in the
    // middle, and bits 10 to 12 of the height fill the bottom three.
    out[25] = static_cast<BYTE>((((h >> 10) & 7) + ((w << 4) & 0xFF) + 8) & 0xFF);
    out[26] = static_cast<BYTE>((h >> 2) & 0xFF);
    // The low two bits of the height land at the top of this byte. They are zero for 480 and 576,
    // yet these heights take 0x38, while a height of 240 takes the general path and gives 0x28.
    out[27] = (h == 480 || h == 576) ? 0x38 : static_cast<BYTE>((((h << 6) & 0xFF) + 0x28) & 0xFF);
    out[28] = 0x8c;
    out[29] = 0x1f;
}

}  // namespace ruvoro

BEGIN_MESSAGE_MAP(CRuvoroControl, CWnd)
ON_MESSAGE(WM_RUVORO_DISCONNECTED, OnSessionEnded)
ON_MESSAGE(WM_RUVORO_UI, OnUiWork)
ON_WM_TIMER()
END_MESSAGE_MAP()

CRuvoroControl::CRuvoroControl(CPlayerAdapterHost* host) : m_pHost(host), m_work(RUVORO_RECEIVE_BUFFER) {
    m_pAudio = std::make_unique<CRuvoroAudioPlayer>();
    WSADATA data;
    // Asks for Winsock 2.2, then 2.0, then 1.1; the low byte of the word is the major version.
    if (WSAStartup(0x0202, &data) != 0 && WSAStartup(0x0002, &data) != 0) WSAStartup(0x0101, &data);
    for (auto& t : m_tLastShown) t = 0;
    ResetSearchData();
}

CRuvoroControl::~CRuvoroControl() {
    // The client holds a raw pointer to the audio player and to this object, so it must go before
    // either. WSACleanup comes last, once the session has been closed.
    CloseSession();
    if (m_hWnd) DestroyWindow();
    m_pAudio.reset();
    WSACleanup();
}

// A child window of zero size: it is there to receive timers and posted messages, not to be seen.
BOOL CRuvoroControl::CreateHidden(CWnd* parent) {
    return CreateEx(0, nullptr, "RuvoroControl", WS_CHILD, CRect(0, 0, 0, 0), parent, 0);
}

// ---- requests -------------------------------------------------------------------------

bool CRuvoroControl::SendRequest(WORD command, WORD value, const void* payload, DWORD length) {
    // Callers need not check for a session themselves: without a client every request simply fails
    // here.
    if (!m_pClient) return false;
    // The header and the payload in one send, so that no other request comes between.
    std::vector<BYTE> m(sizeof(RUVORO_HEADER) + length);
    const RUVORO_HEADER h{command, value, length};
    std::memcpy(m.data(), &h, sizeof h);
    if (length) std::memcpy(m.data() + sizeof h, payload, length);
    return m_pClient->SendRaw(m.data(), static_cast<DWORD>(m.size()));
}

// The time goes out as local wall time through ToFileTime, so a negative t is sent as 0.
bool CRuvoroControl::SendPlay(WORD request, DWORD speed, DWORD channels, time_t t) {
    const RUVORO_PLAY play{speed, channels, ruvoro::ToFileTime(t)};
    return SendRequest(RUVORO_CMD_SEARCH, request, &play, sizeof play);
}

// The counter drops only if a client existed, which pairs it with the increment in Connect and
// makes a second call harmless. It rests at -1 with no session, and the keep-alive timer tests for
// that value.
void CRuvoroControl::CloseSession() {
    if (m_pClient) {
        m_pClient->Close();
        m_pClient.reset();
        m_bConnected = false;
        --m_nConnections;
    }
}

BOOL CRuvoroControl::Connect(const RUVORO_CONNECT_INFO& info) {
    if (m_pHost) m_pHost->ShowWaiting(1, 10000);
    // An earlier session is closed before the count goes up, so that its decrement does not eat
    // the new session's increment.
    CloseSession();
    ++m_nConnections;
    bool ok = false;
    // Without an audio player no client is made, ok stays false, and the call ends like a failed
    // login.
    if (m_pAudio) {
        m_pClient = std::make_unique<CRuvoroClient>(this, m_pAudio.get(), 0);
        ok = m_pClient->Login(info.userId, info.password, info.address, info.controlPort, info.dataPort, "test");
    }
    if (ok) {
        // On success the waiting box stays up here; OnLogin is what ends it.
        SetTimer(RUVORO_TIMER_KEEPALIVE, 10000);
        SearchRecordTime(time(nullptr));
        return TRUE;
    }
    CloseSession();
    if (m_pHost) {
        m_pHost->EndWaiting();
        m_pHost->ShowMessage(IDS_RUVORO_CONNECT_FAILED);
    }
    return FALSE;
}

// Drops the client without calling Close and puts the session count back to its idle value of -1.
void CRuvoroControl::ResetSearchData() {
    m_pClient.reset();
    m_bConnected = false;
    m_bSetupRequested = m_bRangeShown = m_bResumeAtPosition = m_bBackupStream = false;
    m_tPosition = 0;
    for (auto& t : m_tLastShown) t = 0;
    std::memset(m_setupA, 0, sizeof m_setupA);
    std::memset(m_setupB, 0, sizeof m_setupB);
    m_nLogins = 0;
    m_nConnections = -1;
    // 25920 is 18 rows of 1440 minutes; OnSearchReply reads the first 16 rows, one per channel.
    m_dayMap.assign(25920, '_');
    for (auto& m : m_minutes) m.assign(1440, 0);
}

void CRuvoroControl::FreeSearchData() {
    if (m_bConnected || m_pClient) CloseSession();
    m_dayMap.clear();
    // The minute rows are zeroed rather than emptied, because ShowDayRecord indexes all 1440
    // entries of each without a size check.
    for (auto& m : m_minutes) m.assign(1440, 0);
}

// With the resume flag down, the next play starts at the time its caller passes, until a frame
// shown on tab 0 raises the flag again.
void CRuvoroControl::ResetPlayState() {
    m_nSpeedCode = 0;
    m_bResumeAtPosition = false;
}

void CRuvoroControl::RequestDeviceInfo() {
    m_bRangeShown = false;
    // Both flags are set before the request is sent, since the answer arrives on another thread
    // and OnSetupInfo publishes the range only if it finds this one set.
    m_bSetupRequested = true;
    SendRequest(RUVORO_CMD_SETUP, RUVORO_SETUP_REQUEST, nullptr, 0);
}

void CRuvoroControl::DisableAudio() { SendRequest(RUVORO_CMD_AUDIO, RUVORO_AUDIO_NONE, nullptr, 0); }

void CRuvoroControl::SearchRecordTime(time_t t) {
    struct tm local {};
    if (!localtime_r(&t, &local)) return;
    m_tSearchDate = t;
    // Stored before the requests go out, because OnSearchReply labels the calendar with this year
    // and month.
    m_searchYear = local.tm_year + 1900;
    m_searchMonth = local.tm_mon + 1;
    m_searchDay = local.tm_mday;
    // A month query leaves the day at 0; the day query fills in all three fields.
    const RUVORO_DATE month{WORD(m_searchYear), WORD(m_searchMonth), 0};
    const RUVORO_DATE day{WORD(m_searchYear), WORD(m_searchMonth), WORD(m_searchDay)};
    SendRequest(RUVORO_CMD_SEARCH, RUVORO_SEARCH_MONTH, &month, sizeof month);
    SendRequest(RUVORO_CMD_SEARCH, RUVORO_SEARCH_DAY, &day, sizeof day);
}

void CRuvoroControl::PlayAudioData(const BYTE* block, DWORD length) {
    if (!block || !m_pAudio) return;
    // Each 56-byte unit has 8 leading bytes that are skipped and 48 that are played. With 120
    // bytes, units start at 0 and 56, and the last 8 bytes are ignored.
    for (DWORD at = 0; at + 56 <= length; at += 56) m_pAudio->PlayAudio(block + at + 8, 48, 0);
}

void CRuvoroControl::PlayForward(DWORD channelMask, int, time_t t, int speedIndex, int) {
    WORD request;
    DWORD speed;
    ruvoro::PlayRequestOfSpeed(speedIndex, &request, &speed);
    // Once playback has shown a frame on tab 0, play goes on from that frame's position and t is
    // ignored; PlayBackward and PauseAt follow the same rule.
    SendPlay(request, speed, channelMask, m_bResumeAtPosition ? m_tPosition.load() : t);
}

void CRuvoroControl::PlayBackward(DWORD channelMask, int, time_t t, int speedIndex, int) {
    WORD request;
    DWORD speed;
    ruvoro::BackwardRequestOfSpeed(speedIndex, &request, &speed);
    SendPlay(request, speed, channelMask, m_bResumeAtPosition ? m_tPosition.load() : t);
}

void CRuvoroControl::StepForward(DWORD channelMask, int, int) {
    SendPlay(RUVORO_STEP_FORWARD, 0, channelMask, m_tPosition.load());
}

void CRuvoroControl::StepBackward(DWORD channelMask, int, int) {
    SendPlay(RUVORO_STEP_BACKWARD, 0, channelMask, m_tPosition.load());
}

void CRuvoroControl::PauseAt(int, int, time_t t, int) {
    SendPlay(RUVORO_PLAY_PAUSE, 0, 0, m_bResumeAtPosition ? m_tPosition.load() : t);
}

void CRuvoroControl::SeekTo(DWORD channelMask, int value, time_t t, int command, int speedIndex) {
    // Must come first: with the resume flag up, the calls below take m_tPosition instead of t and
    // would otherwise go back to the old place. A command that matches no branch only stores the
    // position.
    m_tPosition = t;
    if (command == PLAY_COMMAND_PAUSE) PauseAt(0, 0, t, 0);
    else if (command == 1) PlayForward(channelMask, value, t, speedIndex, 0);
    else if (command == 2) PlayBackward(channelMask, value, t, speedIndex, 0);
}

void CRuvoroControl::PlayChannelAt(DWORD channelMask, int, time_t t) {
    // The filter is in place before the play request, so the stream is already limited to these
    // channels when its frames start to arrive.
    if (m_pClient && m_pClient->GetStream()) m_pClient->GetStream()->SetChannelFilter(channelMask);
    m_bBackupStream = true;
    // Rearms the end-of-part notice, which WriteBackupFrame sends once per part.
    m_bBackupPartEnding = false;
    SendPlay(RUVORO_PLAY_FORWARD, RUVORO_BACKUP_SPEED, channelMask, t);
}

void CRuvoroControl::Pause(DWORD channelMask, int, time_t t) {
    m_bBackupStream = false;
    if (m_pClient && m_pClient->GetStream()) m_pClient->GetStream()->ClearChannelFilter();
    SendPlay(RUVORO_PLAY_PAUSE, 0, channelMask, t);
}

void CRuvoroControl::ChangeSpeed(DWORD channelMask, int, int speedIndex, int direction) {
    WORD request;
    DWORD speed;
    ruvoro::SpeedChangeRequest(speedIndex, direction, &request, &speed);
    // Above index 1 the request covers all 16 channels (0xFFFF), whatever mask the caller passed.
    SendPlay(request, speed, speedIndex <= 1 ? channelMask : 0xFFFF, m_tPosition.load());
    // Kept for ShowPlaybackFrame, which repeats this speed when a backward play crosses midnight.
    m_nSpeedCode = static_cast<int>(speed);
}

// Gives the recorder 5 seconds; ApplyFrameUi stops the timer as soon as a frame has come through.
void CRuvoroControl::StartNoDataTimer() { SetTimer(RUVORO_TIMER_NO_DATA, 5000); }
void CRuvoroControl::StopNoDataTimer() { KillTimer(RUVORO_TIMER_NO_DATA); }

// ---- carrying work to the UI thread ----------------------------------------------------------

void CRuvoroControl::RunOnUi(std::function<void()> work) {
    bool post = false;
    {
        std::lock_guard<std::mutex> g(m_uiLock);
        m_uiWork.push_back(std::move(work));
        // One message serves the whole queue, so it is posted only if none is pending.
        if (!m_bUiPosted) post = m_bUiPosted = true;
    }
    // If there is no window or the post fails, the work stays queued and the flag is lowered, so
    // that the next RunOnUi tries to post again.
    if (post && !(m_hWnd && PostMessage(WM_RUVORO_UI))) {
        std::lock_guard<std::mutex> g(m_uiLock);
        m_bUiPosted = false;
    }
}

LRESULT CRuvoroControl::OnUiWork(WPARAM, LPARAM) {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> g(m_uiLock);
            if (m_uiWork.empty()) {
                // Lowered under the same lock as the empty test; work added just afterwards
                // therefore sees the flag down and posts its own message.
                m_bUiPosted = false;
                return 0;
            }
            work = std::move(m_uiWork.front());
            m_uiWork.pop_front();
        }
        // Runs with the lock released, so the work may itself call RunOnUi without deadlocking on
        // the mutex.
        work();
    }
}

void CRuvoroControl::ApplyFrameUi() {
    FrameUi s;
    {
        // The merged state is taken and cleared in one step, which also lets the next frame queue
        // a new call. The lock is released before any host call.
        std::lock_guard<std::mutex> g(m_frameUiLock);
        s = m_frameUi;
        m_frameUi = FrameUi{};
    }
    if (!m_pHost) return;
    if (s.killNoData) KillTimer(RUVORO_TIMER_NO_DATA);
    for (int i = 0; i < 16; ++i)
        if (s.tileMask & (1u << i)) {
            m_pHost->SetTileSize(i, s.width[i], s.height[i]);
            m_pHost->SetTileVideoFlags(i, s.flags[i]);
        }
    if (IPlayerControlBar* bar = m_pHost->GetControlBar()) {
        if (s.position) {
            const int offset = static_cast<int>(s.position - bar->RangeStart());
            if (offset != m_nLastSlider.load()) {
                // While the user drags, the slider is left alone and each differing position
                // restarts a one-second timer, which finally ends the drag state. m_nLastSlider is
                // not updated meanwhile, so the slider catches up afterwards.
                if (bar->IsDragging()) SetTimer(RUVORO_TIMER_DRAG, 1000);
                else {
                    m_nLastSlider = offset;
                    ::PostMessage(bar->ControlBarWindow(), WM_CONTROL_SLIDER_POS, 0, offset);
                }
            }
            bar->TimelineSetPosition(s.position);
            bar->ShowPlayStatus(s.position);
        }
        if (s.pause) bar->ResetButtonBitmaps();
    }
    // Pausing comes last, so the final picture's size and position are applied first.
    if (s.pause) m_pHost->PausePlayback();
}

// ---- listener slots (receive threads) ----------------------------------------------------------

void CRuvoroControl::OnLogin(DWORD, BYTE) {
    ++m_nLogins;
    if (m_pClient) m_pClient->SendCommand(RUVORO_CMD_LOGGED_ON, 1, nullptr, 0);
    m_nModel = m_pClient ? m_pClient->GetModelCode() : 0;
    RunOnUi([this] {
        if (m_pHost) m_pHost->EndWaiting();
    });
    RequestDeviceInfo();
    RunOnUi([this] {
        if (!m_pHost) return;
        const int tab = m_pHost->GetQueryTab();
        IPlayerQueryPage* page = nullptr;
        if (tab == 0) {
            // The first page that exists wins: timeline, then thumbnail, then remote.
            page = m_pHost->GetTimelineSearchPage();
            if (!page) page = m_pHost->GetThumbnailSearchPage();
            if (!page) page = m_pHost->GetRemotePage();
        } else if (tab == 2) {
            page = m_pHost->GetBackupPage();
        }
        if (page) page->UpdateControls(1);
    });
    SearchRecordTime(time(nullptr));
    // OnSessionEnded ignores a disconnect as long as this is false.
    m_bConnected = true;
}

void CRuvoroControl::OnLoginError(DWORD, int code) {
    // Entry 0 is a filler that lets codes 1 to 4 index the table directly; other codes are not
    // traced.
    static const char* const kTexts[] = {"", "id error", "password error", "no network user", "too many connected"};
    if (code >= 1 && code <= 4) CConsole::Trace("%s\n", kTexts[code]);
    --m_nConnections;
    // The view's waiting box would wait out its 10 s without a word: it ends
    // now, with the connect failure's text.
    RunOnUi([this] {
        if (!m_pHost) return;
        m_pHost->EndWaiting();
        m_pHost->ShowMessage(IDS_RUVORO_CONNECT_FAILED);
    });
}

void CRuvoroControl::OnDisconnected(DWORD session) {
    // Posted rather than handled here, because the reaction works on pages and shows a message,
    // which belongs on the UI thread.
    if (m_hWnd) PostMessage(WM_RUVORO_DISCONNECTED, session);
}

LRESULT CRuvoroControl::OnSessionEnded(WPARAM, LPARAM) {
    if (!m_bConnected || !m_pHost) return 0;
    const int tab = m_pHost->GetQueryTab();
    IPlayerControlBar* bar = m_pHost->GetControlBar();
    if (tab == 2) {
        if (IPlayerBackupPage* backup = m_pHost->GetBackupPage()) {
            backup->StopBackup();
            backup->UpdateControls(0);
        }
        if (bar) bar->SetPlayState(0);
    } else if (tab == 0) {
        if (IPlayerQueryPage* timeline = m_pHost->GetTimelineSearchPage()) timeline->UpdateControls(0);
        else if (IPlayerQueryPage* remote = m_pHost->GetRemotePage()) remote->UpdateControls(0);
        if (bar) bar->ResetControls();
        m_pHost->PausePlayback();
        m_pHost->ClearMonitorsAndTimeline();
    } else {
        // On other tabs nothing depends on the session, so the user gets no message either.
        return 0;
    }
    m_pHost->ShowMessage(IDS_RUVORO_DISCONNECTED);
    return 0;
}

void CRuvoroControl::OnSetupInfo(DWORD, const BYTE*) {
    if (!m_pClient) return;
    DWORD size = 0;
    const BYTE* block = m_pClient->GetSetupBlock(&size);
    const DWORD model = m_pClient->GetModelCode();
    m_nModel = model;
    if (ruvoro::UsesSetupBlockB(model)) std::memcpy(m_setupB, block, sizeof m_setupB);
    else std::memcpy(m_setupA, block, sizeof m_setupA);
    // Takes the request flag and clears it in one step: each RequestDeviceInfo publishes at most
    // one answer, and unrequested blocks only refresh the stored copy.
    if (!m_bSetupRequested.exchange(false)) return;
    time_t first = 0, last = 0;
    if (!ruvoro::RecordRangeOfSetup(model, block, size, &first, &last)) return;
    RunOnUi([this, first, last] {
        m_tFirstRecord = first;
        m_tLastRecord = last;
        if (m_pHost) m_pHost->SetRecordRange(first, last);
        struct tm fields {};
        time_t from = last;
        if (localtime_r(&last, &fields)) {
            // The suggested range is the last ten minutes of the recording. mktime normalises a
            // negative minute, so 00:05 becomes 23:55 of the day before.
            fields.tm_min -= 10;
            fields.tm_isdst = -1;
            from = mktime(&fields);
        }
        // Only the first answer after RequestDeviceInfo fills the page, so later ones do not
        // overwrite times the user has changed.
        if (!m_bRangeShown.exchange(true)) ShowRecordRange(from, last, first, last);
    });
}

void CRuvoroControl::ShowRecordRange(time_t from, time_t to, time_t first, time_t last) {
    if (!m_pHost) return;
    const int tab = m_pHost->GetQueryTab();
    IPlayerQueryPage* page = tab == 2 ? m_pHost->GetBackupPage() : (tab == 0 ? m_pHost->GetRemotePage() : nullptr);
    if (!page) return;
    page->SetTimeRange(from, to, 0);
    page->ShowRecordRange(first, last, 0);
}

void CRuvoroControl::OnSearchReply(DWORD, int kind, const BYTE* data, DWORD length) {
    std::memset(m_dayFlags, 0, 31);
    if (kind == 1) CConsole::Trace("SEARCH_PLAY response\n");
    else if (kind == 2) CConsole::Trace("SEARCH_STOP response\n");
    if (kind == 9) {
        DWORD mask = 0;
        // A reply shorter than four bytes leaves the mask at 0 and shows a month without
        // recordings. Otherwise bit i becomes flag i: mask 5 sets flags 0 and 2.
        if (data && length >= 4) std::memcpy(&mask, data, 4);
        std::vector<BYTE> flags(32, 0);
        for (int i = 0; i < 32; ++i) flags[i] = (mask >> i) & 1;
        std::memcpy(m_dayFlags, flags.data(), 32);
        // Copied now, since another search may change the members before the queued work runs.
        const int year = m_searchYear, month = m_searchMonth;
        RunOnUi([this, flags, year, month] {
            if (!m_pHost) return;
            std::memcpy(m_pHost->DayFlags(), flags.data(), 31);
            const int tab = m_pHost->GetQueryTab();
            IPlayerQueryPage* page = nullptr;
            if (tab == 0) {
                page = m_pHost->GetTimelineSearchPage();
                if (!page) page = m_pHost->GetThumbnailSearchPage();
                if (!page) page = m_pHost->GetRemotePage();
            } else if (tab == 2) {
                page = m_pHost->GetBackupPage();
            }
            if (page) page->ShowCalendarMonth(year, month, flags.data(), 32);
            m_pHost->ApplyRecordRange();
        });
    } else if (kind == 10) {
        // Refilled first, so a short reply leaves the remaining minutes at the filler instead of
        // at the previous day's values.
        m_dayMap.assign(25920, '_');
        // Rows beyond the map are left out.
        std::memcpy(m_dayMap.data(), data, length < m_dayMap.size() ? length : m_dayMap.size());
        // Flattened by channel, then minute: 08:30 on the third channel is 2 * 1440 + 510 = 3390.
        std::vector<BYTE> all(16 * 1440, 0);
        for (int c = 0; c < 16; ++c)
            for (int m = 0; m < 1440; ++m)
                all[c * 1440 + m] = ruvoro::IsRecordedMinute(m_dayMap[c * 1440 + m]) ? 1 : 0;
        RunOnUi([this, all] {
            for (int c = 0; c < 16; ++c) m_minutes[c].assign(all.begin() + c * 1440, all.begin() + (c + 1) * 1440);
            ShowDayRecord();
        });
        CConsole::Trace("SEARCH_RECTIME response\n");
    }
}

void CRuvoroControl::ShowDayRecord() {
    if (!m_pHost) return;
    // A minute is marked if at least one camera that has a tile recorded in it; cameras without a
    // tile are left out.
    BYTE minutes[1440] = {};
    for (int c = 0; c < 16; ++c)
        if (m_pHost->CameraTile(c + 1) >= 0)
            for (int m = 0; m < 1440; ++m) minutes[m] |= m_minutes[c][m];
    const int tab = m_pHost->GetQueryTab();
    if (tab == 0) {
        if (IPlayerQueryPage* remote = m_pHost->GetRemotePage()) remote->ShowDayRecord(minutes);
        IPlayerQueryPage* sub = m_pHost->GetTimelineSearchPage();
        if (!sub) sub = m_pHost->GetThumbnailSearchPage();
        if (sub) sub->ShowDayRecord(minutes);
    } else if (tab == 2) {
        if (IPlayerBackupPage* backup = m_pHost->GetBackupPage()) backup->ShowDayRecord(minutes);
    }
}

time_t CRuvoroControl::PlayerTime(const RUVORO_FRAME& f) const {
    const time_t t = ruvoro::FrameSecondsToTime(f.nTime);
    if (!m_pHost || t == 0) return 0;
    // The zone is in seconds and may be negative, hence the signed cast. With 32400, nine hours
    // are taken off the time and 540 minutes are passed on as the zone.
    const int zone = static_cast<int>(f.dwZone);
    return m_pHost->RecorderTimeToLocal(t - zone, zone / 60, 0, 0);
}

void CRuvoroControl::OnFrame(DWORD, int channel, RUVORO_FRAME* frame) {
    if (!m_pHost || !frame || m_pHost->GetPlayCommand() == PLAY_COMMAND_PAUSE || channel < 0 || channel > 15) return;
    const int tab = m_pHost->GetQueryTab();
    // At most one frame per distinct time value and channel.
    const time_t t = static_cast<time_t>(frame->nTime);
    if (m_tLastShown[channel].exchange(t) == t) return;
    if (m_pHost->CameraTile(channel + 1) < 0) return;
    const int codec = ruvoro::CodecOfModel(m_nModel.load());
    BYTE* data = frame->pFrameData;
    DWORD length = frame->dwFrameLength;
    if (!data || length == 0) return;
    // Codec 13 needs the header in front of the picture. With byHeadRoom at 0 the start moves back
    // into the room before pFrameData, which must be writable. Only the local pointer and length
    // change, so the frame itself keeps its values.
    if (codec == 13) {
        if (frame->byHeadRoom == 0) {
            data -= RUVORO_FRAME_HEAD_ROOM;
            length += RUVORO_FRAME_HEAD_ROOM;
        }
        ruvoro::WriteMpeg4Header(data, frame->dwWidth, frame->dwHeight);
    }
    if (tab == 0) ShowPlaybackFrame(*frame, data, length, codec);
}

void CRuvoroControl::ShowPlaybackFrame(const RUVORO_FRAME& f, BYTE* data, DWORD length, int codec) {
    if (m_pHost->GetPlayCommand() == PLAY_COMMAND_PAUSE) return;
    // A pending audio change is taken from the host here, so it reaches the recorder with the next
    // shown frame; its value is the offset from the base audio command.
    if (const int audio = m_pHost->TakeAudioChange())
        SendRequest(RUVORO_CMD_AUDIO, static_cast<WORD>(RUVORO_CMD_AUDIO + audio), nullptr, 0);
    const int tab = m_pHost->GetQueryTab();
    m_bResumeAtPosition = tab == 0;
    const time_t position = PlayerTime(f);
    m_tPosition = position;
    time_t end = 0;
    if (tab == 0) end = m_pHost->GetQueryEnd();
    else if (IPlayerBackupPage* backup = m_pHost->GetBackupPage()) end = backup->GetBackupEndTime();
    if (position > end) return;

    // A play that reaches midnight asks for the next day.
    struct tm utc {};
    gmtime_r(&position, &utc);
    // The hour is not wrapped at 24. With a zone of 540 minutes, 14:59:59 UTC gives hour 23 and
    // triggers the forward case, and 15:00:00 UTC gives hour 24, the value the backward case looks
    // for.
    const int hour = m_pHost->PcZoneMinutes() / 60 + utc.tm_hour;
    const bool backward = m_pHost->IsBackwardPlay();
    if (!backward && hour == 23 && utc.tm_min == 59 && utc.tm_sec == 59)
        SendPlay(RUVORO_PLAY_FORWARD, 0, m_pHost->CameraMask(), position + 1);
    else if (backward && hour == 24 && utc.tm_min == 0 && utc.tm_sec == 0)
        SendPlay(RUVORO_PLAY_BACKWARD, static_cast<DWORD>(m_nSpeedCode), m_pHost->CameraMask(), position + 1);

    int tile = m_pHost->CameraTile(f.wChannel + 1);
    // A backup preview uses the first tile, whatever camera it comes from.
    if (tile < 0 || m_bBackupStream) tile = 0;
    const unsigned flags = f.wFrameType == 2 ? 1 : (f.wFrameType == 3 ? 2 : 0);
    bool pause = false;
    if (tab == 0) {
        // Backward play stops at the start of the query; forward play stops at its end or at the
        // last record, whichever comes first. A last record of 0 means unknown and is skipped.
        if (backward) pause = position <= m_pHost->GetQueryStart();
        else pause = position >= m_pHost->GetQueryEnd() || (m_tLastRecord && position >= m_tLastRecord);
    }
    bool post;
    {
        std::lock_guard<std::mutex> g(m_frameUiLock);
        FrameUi& s = m_frameUi;
        s.killNoData = true;
        s.position = position;
        s.tileMask |= 1u << tile;
        s.width[tile] = static_cast<int>(f.dwWidth);
        s.height[tile] = static_cast<int>(f.dwHeight);
        s.flags[tile] = flags;
        // Sticky across merged frames: a later frame overwrites the position but must not cancel a
        // pause that has not been applied yet.
        s.pause = s.pause || pause;
        post = !s.posted;
        s.posted = true;
    }
    // Frames that arrive before the UI thread gets to work share a single queued call.
    if (post) RunOnUi([this] { ApplyFrameUi(); });
    // The picture goes to its tile directly on this thread; only the window state takes the way
    // through the queue.
    m_pHost->ForwardToTile(tile, codec, data, static_cast<int>(length), static_cast<int64_t>(position),
                           static_cast<int>(f.dwWidth), static_cast<int>(f.dwHeight), f.byFrameFlag, 1);
    ++m_nFramesShown;
}

// The highest set bit names the channel: mask 5 gives channel 2. A mask whose highest bit lies
// above 15 is dropped.
void CRuvoroControl::OnChannelFrame(DWORD, DWORD channelMask, RUVORO_FRAME* frame) {
    if (!frame || !channelMask) return;
    int channel = 31;
    while (channel >= 0 && !(channelMask & (1u << channel))) --channel;
    if (channel > 15 || channel < 0) return;
    WriteBackupFrame(frame);
}

void CRuvoroControl::WriteBackupFrame(RUVORO_FRAME* f) {
    // m_nBackupChannel counts from 1, the frame's channel from 0.
    if (!m_pHost || f->wChannel + 1 != m_nBackupChannel.load()) return;
    IPlayerBackupPage* backup = m_pHost->GetBackupPage();
    if (!backup) return;
    const time_t t = PlayerTime(*f);
    if (t == m_pHost->GetRuvoroLastBackupTime()) return;
    if (t >= backup->GetBackupEndTime()) {
        // Frames past the end keep coming until the stream stops, so the exchange lets only the
        // first one finish the part.
        if (!m_bBackupPartEnding.exchange(true))
            RunOnUi([this] {
                if (m_pHost && m_pHost->GetBackupPage()) m_pHost->GetBackupPage()->FinishBackupPart(0, BACKUP_PART_RUVORO);
            });
        return;
    }
    const int codec = ruvoro::CodecOfModel(m_nModel.load());
    BYTE* data = f->pFrameData;
    DWORD length = f->dwFrameLength;
    if (!data || length == 0) return;
    if (codec == 13) {
        if (f->byHeadRoom == 0) {
            data -= RUVORO_FRAME_HEAD_ROOM;
            length += RUVORO_FRAME_HEAD_ROOM;
        }
        ruvoro::WriteMpeg4Header(data, f->dwWidth, f->dwHeight);
    }
    const WORD ms = static_cast<WORD>(f->nTime & 0xFFFF);
    ZYVI_FRAME_HEADER video{};
    video.dwLength = length;
    video.dwTime = static_cast<DWORD>(t);
    video.wMillisecond = ms;
    video.nZone = static_cast<SHORT>(m_pHost->PcZoneMinutes());
    video.byDst = static_cast<BYTE>(m_pHost->PcDaylightMinutes());
    video.byType = f->byFrameFlag;
    // Types 1 to 3 are stored as 0 to 2; any other type becomes 15, which also marks an unlisted
    // picture size below.
    video.wFlags = f->wFrameType >= 1 && f->wFrameType <= 3 ? static_cast<WORD>(f->wFrameType - 1) : 15;
    video.wExtra = (f->dwWidth == 704 && f->dwHeight == 480) ? 0
                   : (f->dwWidth == 704 && f->dwHeight == 240) ? 1
                   : (f->dwWidth == 352 && f->dwHeight == 240) ? 2
                                                                : 15;
    video.wWidth = static_cast<WORD>(f->dwWidth);
    video.wHeight = static_cast<WORD>(f->dwHeight);
    video.wChannel = static_cast<WORD>(f->wChannel + 1);
    video.dwCodec = static_cast<DWORD>(codec);
    ZYVI_FRAME_HEADER audio{};
    const bool withAudio = f->pAudioData && f->dwAudioLength > 0;
    if (withAudio) {
        audio.dwLength = f->dwAudioLength;
        audio.dwTime = static_cast<DWORD>(t);
        audio.wMillisecond = ms;
        audio.wChannel = video.wChannel;
        audio.dwCodec = 0x30003;
        CConsole::Trace("RUVORO AUDIO TIME: %d.%03d \n", static_cast<int>(t), static_cast<int>(ms));
    }
    // The preview gets the already adjusted pointer and length, so the header is not added twice.
    if (backup->IsVideoViewChecked()) ShowPlaybackFrame(*f, data, length, codec);
    if (backup->WriteBackupFrames(video, withAudio ? &audio : nullptr, data, withAudio ? f->pAudioData : nullptr))
        ++m_nBackupFrames;
}

void CRuvoroControl::OnStreamStopped(DWORD) {
    // The page is looked up when the work runs, as it may have gone by then.
    RunOnUi([this] {
        if (m_pHost && m_pHost->GetBackupPage()) m_pHost->GetBackupPage()->FinishBackupPart(0, BACKUP_PART_RUVORO);
    });
}

void CRuvoroControl::OnAudio(DWORD, int, RUVORO_FRAME* frame) {
    if (!frame || !frame->pAudioData || !m_pAudio) return;
    const DWORD model = m_nModel.load();
    if (model >= 35 && model <= 45) {
        // Models 35 to 45 deliver several voice frames in one buffer, played one by one; an
        // incomplete frame at the end is dropped.
        for (DWORD at = 0; at + HI_VOICE_FRAME_BYTES <= frame->dwAudioLength; at += HI_VOICE_FRAME_BYTES)
            m_pAudio->PlayAudio(frame->pAudioData + at, HI_VOICE_FRAME_BYTES, 1);
    } else {
        m_pAudio->PlayAudio(frame->pAudioData, frame->dwAudioLength, 0);
    }
}

// ---- timers ------------------------------------------------------------------------------------

void CRuvoroControl::OnTimer(UINT_PTR id) {
    if (id == RUVORO_TIMER_NO_DATA) {
        // Killed at once, so that the notice appears a single time per start of the timer.
        KillTimer(id);
        if (!m_pHost) return;
        m_pHost->PausePlayback();
        m_pHost->ClearMonitorsAndTimeline();
        const int tab = m_pHost->GetQueryTab();
        if (tab == 0) {
            if (IPlayerQueryPage* remote = m_pHost->GetRemotePage()) remote->UpdateControls(4);
            if (IPlayerControlBar* bar = m_pHost->GetControlBar()) bar->ResetControls();
        } else if (tab == 2) {
            if (IPlayerBackupPage* backup = m_pHost->GetBackupPage()) backup->CancelBackup();
        }
        m_pHost->ShowMessage(IDS_RUVORO_NO_DATA);
        return;
    }
    if (id == RUVORO_TIMER_DRAG) {
        KillTimer(id);
        if (m_pHost && m_pHost->GetControlBar()) m_pHost->GetControlBar()->SetDragging(false);
        return;
    }
    if (id == RUVORO_TIMER_KEEPALIVE) {
        // The timer ticks every 10 seconds and every second tick counts, so a keep-alive goes out
        // about every 20 seconds, provided the client is in state 2.
        if (++m_nKeepAliveTicks >= 2 && m_nConnections.load() != -1) {
            m_nKeepAliveTicks = 0;
            if (m_pClient && m_pClient->GetState() == 2) SendRequest(RUVORO_CMD_KEEPALIVE, 0, nullptr, 0);
        }
    }
    CWnd::OnTimer(id);
}

/*
 * Drives a network recorder through the Nadatel client library: it connects, steers playback,
 * backup and thumbnail search, and loads the record logs behind the calendar and timeline.
 * Requests go out through Cli() under the key Connect stores; frames and notices come back through
 * two static thunks that recover the object from the context pointer. OnStream sends a frame to
 * backup, thumbnails or playback, depending on shared state such as m_nBackupChannel and
 * m_bThumbnail. Work from callbacks that must run on the window's thread is queued with RunOnUi.
 * Times sent to the recorder have m_nOffset added, and times received have it taken off.
 * GetRecordRange must follow Connect before daylight-saving shifts take effect, because Reset
 * zeroes their bounds.
 */
#include <playeradapters/DebugTrace.h>
#include <playeradapters/NadatelControl.h>

#include <zyvcommon/Console.h>

#include <mfc/winuser.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {
// Used while no client is installed, so GetNadatelClient never returns null.
INadatelClient s_noClient;
INadatelClient* s_pClient = nullptr;
// Lies in the range from WM_USER (0x0400) that Windows leaves to a window class's private
// messages.
constexpr UINT WM_NADATEL_UI = 0x0404;

// Local midnight of the day holding t. With tm_isdst at -1, mktime works out itself whether
// daylight saving applies at midnight, which may differ from the state at t.
time_t DayStart(time_t t) {
    struct tm local {};
    localtime_r(&t, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return mktime(&local);
}
// Local wall-clock seconds since 00:00:00, used as an index into the per-second day tables:
// 01:02:03 gives 3600 + 120 + 3 = 3723.
int SecondOfDay(time_t t) {
    struct tm local {};
    localtime_r(&t, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}
bool SameDate(time_t a, time_t b) {
    struct tm x {}, y {};
    localtime_r(&a, &x);
    localtime_r(&b, &y);
    return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday;
}
}  // namespace

// The constructor keeps the pointer returned here in m_pClient, so a client has to be installed
// with SetNadatelClient before the control is created.
INadatelClient* GetNadatelClient() { return s_pClient ? s_pClient : &s_noClient; }
void SetNadatelClient(INadatelClient* client) { s_pClient = client; }

BEGIN_MESSAGE_MAP(CNadatelControl, CWnd)
ON_MESSAGE(WM_NADATEL_UI, OnUiWork)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CNadatelControl::CNadatelControl()
    : m_pClient(GetNadatelClient()),
      m_entries(16 * kEntries, 0),
      m_day1(16 * kSeconds, 0),
      m_day2(16 * kSeconds, 0),
      m_highest(kEntries, 0) {
    // Four channels are assumed until Connect has read the recorder's own count; if that query
    // fails, the earlier value stays.
    m_sys.dwChannels = 4;
    Cli()->CNM_CliStart(0, 0);
    // The library gets this object as a bare context pointer, so the object has to outlive the
    // callbacks; the destructor stops the client for that reason.
    Cli()->CNM_CliRegistParser(&NotifyThunk, this);
    Cli()->CNM_CliAutoConnect(1);
}

CNadatelControl::~CNadatelControl() {
    // The window goes first, while the message map still leads to this class: OnDestroy then
    // disconnects from a client that is still running, and CNM_CliStop comes last.
    if (m_hWnd) DestroyWindow();
    Cli()->CNM_CliStop();
}

// A zero-sized window that exists to receive messages. Without a parent it must be a popup, since
// Windows refuses a WS_CHILD window that has none.
BOOL CNadatelControl::CreateHidden(CWnd* parent) {
    return CreateEx(0, nullptr, "NadatelControl", parent ? WS_CHILD : WS_POPUP, CRect(0, 0, 0, 0), parent, 0);
}

// One bit for each channel from bit 0 up: 4 channels give (1 << 4) - 1 = 0xF, 16 give 0xFFFF. The
// clamp keeps at least one bit set even for a count of zero.
DWORD CNadatelControl::AllChannels() const {
    const DWORD n = std::clamp<DWORD>(m_sys.dwChannels, 1, 16);
    return n >= 32 ? 0xFFFFFFFF : (1u << n) - 1;
}

// Queues work for the window's thread, in order. One posted message serves the whole queue, so a
// new one is posted only when m_bUiPosted was clear; otherwise OnUiWork is still due to pick the
// work up.
void CNadatelControl::RunOnUi(std::function<void()> work) {
    bool post = false;
    {
        std::lock_guard<std::mutex> g(m_uiLock);
        m_uiWork.push_back(std::move(work));
        if (!m_bUiPosted) post = m_bUiPosted = true;
    }
    // With no window, or when posting fails, nothing would ever drain the queue. The work is
    // dropped and the flag cleared so that the next call tries to post again.
    if (post && !(m_hWnd && PostMessage(WM_NADATEL_UI))) {
        std::lock_guard<std::mutex> g(m_uiLock);
        m_bUiPosted = false;
        m_uiWork.clear();
    }
}

LRESULT CNadatelControl::OnUiWork(WPARAM, LPARAM) {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> g(m_uiLock);
            // The empty test and the clearing of the flag share one lock. Work added just
            // afterwards therefore sees the flag clear and posts its own message instead of being
            // stranded.
            if (m_uiWork.empty()) {
                m_bUiPosted = false;
                return 0;
            }
            work = std::move(m_uiWork.front());
            m_uiWork.pop_front();
        }
        // Runs with the lock released, so the work may itself call RunOnUi.
        work();
    }
}

// ---- connection ----------------------------------------------------------------------------

void CNadatelControl::Reset() {
    m_bBackup = m_bThumbnail = m_bPlayRequested = false;
    m_nBackupChannel = -1;
    // Seconds between UTC and the PC's local time, daylight saving included: 540 + 0 minutes give
    // 32400. Without a host the offset is 0.
    m_nOffset = m_pHost ? (m_pHost->PcZoneMinutes() + m_pHost->PcDaylightMinutes()) * 60 : 0;
    // Zero bounds mean that no daylight-saving period is known, which turns off every one-hour
    // shift until GetRecordRange fills them.
    m_tDlsBegin = m_tDlsEnd = 0;
    std::fill(m_entries.begin(), m_entries.end(), 0);
    std::fill(m_day1.begin(), m_day1.end(), 0);
    std::fill(m_day2.begin(), m_day2.end(), 0);
    std::fill(m_highest.begin(), m_highest.end(), 0);
}

// Returns 1 when connected and 0 when not. An open connection is closed first, while m_key still
// names it, and Reset then clears the state of the earlier recorder.
int CNadatelControl::Connect(const char* address, const char* password, int port) {
    if (m_bConnected) {
        CConsole::Trace("=====================Disconnect==================\n");
        Cli()->CNM_CliSetChannelMask(m_key.c_str(), 0, 0, 0, 2);
        Cli()->CNM_CliDisconnectFromServer(m_key.c_str());
    }
    Reset();
    if (m_pHost) m_pHost->ShowWaiting(1, 10000);
    if (Cli()->CNM_CliConnectToServer(address ? address : "", port, password ? password : "") != 0) {
        CConsole::Trace("=====================Disconnect==================\n");
        Cli()->CNM_CliSetChannelMask(m_key.c_str(), 0, 0, 0, 2);
        Cli()->CNM_CliDisconnectFromServer(m_key.c_str());
        m_bConnected = false;
        return 0;
    }
    m_bConnected = true;
    // The address, cut to 255 characters, becomes the key that names this connection in the later
    // library calls.
    m_key = address ? std::string(address).substr(0, 255) : std::string();
    Cli()->CNM_CliGetServerVer(m_key.c_str());
    NADATEL_SYS_INFO sys{};
    if (Cli()->CNM_CliGetSysInfo(m_key.c_str(), &sys) == 0) {
        // The recorder's channel count drives every mask and offset; a count
        // beyond the sixteen the tables hold is cut there.
        sys.dwChannels = std::clamp<DWORD>(sys.dwChannels, 1, 16);
        m_sys = sys;
    }
    BYTE ext[256] = {};
    Cli()->CNM_CliGetSysExtInfo(m_key.c_str(), ext);
    // Frames are requested only after m_sys has been filled, because OnStream works out channels
    // and stream kinds from its channel count and first id.
    Cli()->CNM_CliStreamParser(m_key.c_str(), &StreamThunk, this);
    Cli()->CNM_CliSetChannelMask(m_key.c_str(), 0, 0, 0, 0);
    return 1;
}

void CNadatelControl::Disconnect() {
    CConsole::Trace("=====================Disconnect==================\n");
    Cli()->CNM_CliSetChannelMask(m_key.c_str(), 0, 0, 0, 2);
    if (Cli()->CNM_CliDisconnectFromServer(m_key.c_str())) CConsole::Trace("Nadatel Disconnect Success\n");
    else CConsole::Trace("Nadatel Disconnect Failed\n");
    m_bConnected = false;
}

void CNadatelControl::OnDestroy() {
    CWnd::OnDestroy();
    // Disconnect works through the client and the key alone, so it can run after the base class
    // has handled the destruction.
    Disconnect();
}

// ---- play control ---------------------------------------------------------------------------

int CNadatelControl::StorageSpeed(int command, int index) {
    switch (command) {
    case 0: return 0;
    case 1:
        if (index == 2) return 11;
        if (index == 3) return 12;
        if (index == 4 || index == 5) return 13;
        return 1;
    case 2:
        if (index == 0 || index == 1) return 2;
        if (index == 2) return 8;
        if (index == 3) return 9;
        if (index == 4 || index == 5) return 10;
        return 1;
    case 3: return 4;
    case 4: return 5;
    default: return 1;
    }
}

void CNadatelControl::ControlPlayback(int command, int speedIndex, DWORD channelMask) {
    if (m_pView) m_pView->ResetPlaybackDecoder();
    m_bPlayRequested = true;
    Cli()->CNM_CliSetStorSpeed(m_key.c_str(), channelMask, StorageSpeed(command, speedIndex));
    // Commands 0, 3 and 4 leave the view's playing state as it was; this method never clears it.
    if (command != 0 && command != 3 && command != 4 && m_pView) m_pView->SetNadatelPlaying(true);
}

// Only commands 1 and 2 are resumed; for the others the call does nothing.
void CNadatelControl::ResumePlay(int command, int speedIndex, int, DWORD channelMask) {
    if (command == 1 || command == 2) ControlPlayback(command, speedIndex, channelMask);
}

// Adds the daylight-saving hour to a time inside the period. The start belongs to the period and
// the end does not; Seek takes the same hour off again on the way to the recorder.
time_t CNadatelControl::AdjustForDaylightSaving(time_t t) const {
    if (m_tDlsBegin > 0 && m_tDlsEnd > 0 && m_tDlsBegin <= t && t < m_tDlsEnd) return t + 3600;
    return t;
}

void CNadatelControl::Seek(DWORD channelMask, int, time_t t) {
    if (m_tDlsBegin > 0 && m_tDlsEnd > 0 && m_tDlsBegin <= t && t < m_tDlsEnd) t -= 3600;
    const bool audio = m_pView && m_pView->IsAudioOn();
    // The channel mask goes out before the time. Sound is requested for the same channels as the
    // picture, but only while the view has its audio on.
    Cli()->CNM_CliSetChannelMask(m_key.c_str(), channelMask, audio ? channelMask : 0, 0, 2);
    // From PC time to recorder time: with an offset of 32400, a t of 1000000 is sent as 1032400.
    Cli()->CNM_CliSetStorTime(m_key.c_str(), static_cast<DWORD>(t + m_nOffset));
}

// Reads the first and last recorded times, both 0 when the recorder gives none. It also stores the
// daylight-saving bounds that Seek, StartBackup and StartThumbnailSearch rely on, so it has to run
// before them for their shift to work.
void CNadatelControl::GetRecordRange(time_t* first, time_t* last) {
    *first = *last = 0;
    m_tDlsBegin = m_tDlsEnd = 0;
    Cli()->CNM_CliSetChannelMask(m_key.c_str(), AllChannels(), AllChannels(), 0, 2);
    DWORD f = 0, l = 0, b = 0, e = 0;
    if (Cli()->CNM_CliGetStorLimits(m_key.c_str(), &f, &l) == 0) {
        *first = static_cast<time_t>(f) - m_nOffset;
        *last = static_cast<time_t>(l) - m_nOffset;
    }
    // The bounds are taken only when both are nonzero, and they lose the same offset as the record
    // limits so that the two can be compared.
    if (Cli()->CNM_CliGetDLSInfo(m_key.c_str(), &b, &e) == 0 && b && e) {
        m_tDlsBegin = static_cast<time_t>(b) - m_nOffset;
        m_tDlsEnd = static_cast<time_t>(e) - m_nOffset;
    }
    if (m_tDlsBegin > 0 && m_tDlsEnd > 0) {
        if (m_tDlsBegin <= *first && *first < m_tDlsEnd) *first += 3600;
        else if (m_tDlsBegin < *last && *last <= m_tDlsEnd) *last += 3600;
    }
}

// Opens the gate for WriteBackup, which drops frames while m_bBackup is false. m_nBackupChannel
// must be set as well, since OnStream sends frames to the backup only when it isn't -1.
void CNadatelControl::StartBackup(time_t t, DWORD channelMask) {
    CConsole::Trace("================NADATEL Backup Start======================\n");
    m_bBackup = true;
    if (m_pView) m_pView->SetViewPlayState(1);
    Cli()->CNM_CliSetStorSpeed(m_key.c_str(), AllChannels(), 0);
    Cli()->CNM_CliSetBackupMask(m_key.c_str(), channelMask, channelMask);
    CConsole::Trace("===Channel Number : %2d===\n", m_nBackupChannel.load());
    if (m_tDlsBegin > 0 && m_tDlsEnd > 0 && m_tDlsBegin <= t && t < m_tDlsEnd) t -= 3600;
    Cli()->CNM_CliSetStorTime(m_key.c_str(), static_cast<DWORD>(t + m_nOffset));
    // The backup speed comes last, once playback speed is 0 and the mask and start time are in
    // place.
    Cli()->CNM_CliSetBackupSpeed(m_key.c_str(), 1);
}

void CNadatelControl::EndBackup() {
    CConsole::Trace("---------------NADATEL Backup Complete------------------=\n");
    // Both fields are cleared before the library is told, so frames still arriving are no longer
    // routed to the backup page.
    m_bBackup = false;
    m_nBackupChannel = -1;
    Cli()->CNM_CliSetBackupSpeed(m_key.c_str(), 0);
    Cli()->CNM_CliSetBackupMask(m_key.c_str(), 0, 0);
    Cli()->CNM_CliSetChannelMask(m_key.c_str(), 0, 0, 0, 0);
    Cli()->CNM_CliSetChannelMask(m_key.c_str(), AllChannels(), 1, 0, 2);
    // The call returns two seconds after the last mask change; when queued by WriteBackup, that
    // time passes on the window's thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
}

// Uses the library's backup channel to fetch the pictures, so it shares the backup mask and speed
// with StartBackup. OnStream ends the search once a frame reaches the host's query end.
void CNadatelControl::StartThumbnailSearch(time_t start, int, int duration, int interval, DWORD channelMask) {
    m_bThumbnail = true;
    if (m_pView) m_pView->SetNadatelPlaying(true);
    Cli()->CNM_CliSetStorSpeed(m_key.c_str(), channelMask, 0);
    time_t at = start;
    if (m_tDlsBegin > 0 && m_tDlsEnd > 0 && m_tDlsBegin <= at && at < m_tDlsEnd) at -= 3600;
    Cli()->CNM_CliSetStorTime(m_key.c_str(), static_cast<DWORD>(at + m_nOffset));
    Cli()->CNM_CliSetThumbInterval(m_key.c_str(), static_cast<DWORD>(start), static_cast<DWORD>(start + duration),
                                   interval);
    Cli()->CNM_CliSetBackupMask(m_key.c_str(), channelMask, 0);
    Cli()->CNM_CliSetBackupSpeed(m_key.c_str(), 4);
}

void CNadatelControl::EndThumbnailSearch() {
    // Cleared first, so that further end requests already queued by OnStream find the flag false
    // and do nothing.
    m_bThumbnail = false;
    if (m_pView) m_pView->SetNadatelPlaying(false);
    Cli()->CNM_CliSetBackupSpeed(m_key.c_str(), 0);
    Cli()->CNM_CliSetBackupMask(m_key.c_str(), 0, 0);
}

// ---- calendar and logs ----------------------------------------------------------------------

void CNadatelControl::SearchMonth(time_t inMonth) {
    struct tm local {};
    localtime_r(&inMonth, &local);
    local.tm_mday = 1;
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    const time_t first = mktime(&local);
    DWORD mask = 0;
    if (Cli()->CNM_CliGetDateInfo(m_key.c_str(), static_cast<DWORD>(first + m_nOffset), &mask) != 0) return;
    BYTE* days = m_pHost ? m_pHost->DayFlags() : nullptr;
    if (!days) return;
    // A mask of all ones is treated as no recording and clears the flags instead of setting them
    // all.
    if (mask == 0xFFFFFFFF) {
        std::memset(days, 0, 31);
        return;
    }
    // Bit i sets days[i], so mask 0x5 marks days[0] and days[2]. Flags for clear bits aren't reset
    // here; the host's array keeps what it held.
    for (int i = 0; i < 31; ++i)
        if (mask & (1u << i)) days[i] = 1;
}

// Folds a log byte into the flags kept in the tables: either of the two low bits gives 1, and the
// two top bits give their own marks. A byte of 0x82 becomes 1 | kSetMark.
DWORD CNadatelControl::LogFlags(BYTE b) {
    DWORD f = 0;
    if (b & 3) f |= 1;
    if (b & 0x80) f |= kSetMark;
    if (b & 0x40) f |= kSixMark;
    return f;
}

// Loads two days of log into per-second tables for MarkRecordedTime; the first day also fills
// m_entries, from which ShowDayRecordMap draws. The tables are zeroed first, so a day whose query
// fails shows as unrecorded.
void CNadatelControl::LoadDayRecordLog(time_t firstDay, time_t secondDay) {
    std::fill(m_entries.begin(), m_entries.end(), 0);
    std::fill(m_day1.begin(), m_day1.end(), 0);
    std::fill(m_day2.begin(), m_day2.end(), 0);
    std::fill(m_highest.begin(), m_highest.end(), 0);
    const int channels = GetChannelCount();
    std::vector<BYTE> log(static_cast<size_t>(channels) * kEntries);
    const time_t days[2] = {firstDay, secondDay};
    for (int k = 0; k < 2; ++k) {
        std::fill(log.begin(), log.end(), 0);
        if (Cli()->CNM_CliGetLogInfo2(m_key.c_str(), static_cast<DWORD>(DayStart(days[k]) + m_nOffset), log.data(),
                                      static_cast<int>(log.size()), 1) != 0)
            continue;
        std::vector<DWORD>& seconds = k == 0 ? m_day1 : m_day2;
        for (int i = 0; i < kEntries; ++i)
            for (int c = 0; c < channels; ++c) {
                // The library's log is ordered by entry and then channel, while the tables are
                // ordered by channel and then time. With 4 channels, entry 2 of channel 1 is byte
                // 2 * 4 + 1 = 9.
                const DWORD f = LogFlags(log[static_cast<size_t>(i) * channels + c]);
                // An entry stands for 15 seconds: entry 240 fills seconds 3600 to 3614 of its
                // channel.
                std::fill_n(seconds.begin() + static_cast<long>(c) * kSeconds + i * 15, 15, f);
                if (k == 0) {
                    m_entries[static_cast<size_t>(c) * kEntries + i] = f;
                    m_highest[i] = f;
                }
            }
    }
}

void CNadatelControl::ShowDayRecordMap() {
    if (!m_pHost) return;
    // One byte for each minute of the day, set when at least one camera in the host's mask has
    // recorded within it; the 1440 minutes of a day fit.
    BYTE map[1500] = {};
    const DWORD cameras = m_pHost->CameraMask();
    for (int c = 0; c < 16; ++c) {
        if (!(cameras & (1u << c))) continue;
        for (int i = 0; i < kEntries; ++i)
            if (IsRecordedFlag(m_entries[static_cast<size_t>(c) * kEntries + i])) {
                map[i / 4] = 1;
                // One hit settles a minute, so the rest of its four entries are skipped: from i =
                // 5 this gives 7, and the loop's increment goes on to 8.
                i = (i / 4 + 1) * 4 - 1;  // on to the next minute
            }
    }
    const int tab = m_pHost->GetQueryTab();
    if (tab == 0) {
        if (IPlayerQueryPage* remote = m_pHost->GetRemotePage()) remote->ShowDayRecord(map);
        IPlayerQueryPage* page = m_pHost->GetTimelineSearchPage();
        if (!page) page = m_pHost->GetThumbnailSearchPage();
        if (page) page->ShowDayRecord(map);
    } else if (tab == 2) {
        if (IPlayerBackupPage* backup = m_pHost->GetBackupPage()) backup->ShowDayRecord(map);
    }
}

// Puts a mark on each recorded second from "from" up to, but not including, "to". It reads the
// tables of LoadDayRecordLog, which must have been loaded for the same two dates.
void CNadatelControl::MarkRecordedTime(time_t from, time_t to) {
    if (!m_pHost) return;
    const int tab = m_pHost->GetQueryTab();
    IPlayerQueryPage* timeline = tab == 0 ? m_pHost->GetTimelineSearchPage() : nullptr;
    IPlayerControlBar* bar = m_pHost->GetControlBar();
    // Marks go to the timeline page if there is one, otherwise to the control bar, and nowhere if
    // both are absent.
    auto mark = [&](int camera, time_t t) {
        if (timeline) timeline->AddMark(camera, t, 1);
        else if (bar) bar->TimelineAddMark(camera, t);
    };
    const DWORD cameras = m_pHost->CameraMask();
    const int fromSecond = SecondOfDay(from), toSecond = SecondOfDay(to);
    // The whole dates: a month apart on the same day of the month is not the same day.
    const bool sameDay = SameDate(from, to);
    // On a 25-hour day, midnight plus 24 hours is still 23:00 of the same date. The two extra
    // hours land at 01:00 of the next date, and DayStart then cuts back to its midnight; a 23-hour
    // day lands at 03:00 and works too.
    const time_t nextDay = DayStart(from) + 86400 + 7200;  // past a daylight-saving change
    const time_t nextStart = DayStart(nextDay);
    for (int c = 0; c < 16; ++c) {
        if (!(cameras & (1u << c))) continue;
        const int camera = c + 1;
        const DWORD* day1 = m_day1.data() + static_cast<size_t>(c) * kSeconds;
        const DWORD* day2 = m_day2.data() + static_cast<size_t>(c) * kSeconds;
        if (sameDay) {
            for (int s = fromSecond; s < toSecond; ++s)
                if (IsRecordedFlag(day1[s])) mark(camera, from + (s - fromSecond));
        } else {
            // Across midnight the first day runs from fromSecond to its end, and the second table
            // then supplies the seconds from midnight up to toSecond.
            for (int s = fromSecond; s < 86400; ++s)
                if (IsRecordedFlag(day1[s])) mark(camera, from + (s - fromSecond));
            for (int s = 0; s < toSecond; ++s)
                if (IsRecordedFlag(day2[s])) mark(camera, nextStart + s);
        }
    }
    if (timeline) timeline->UpdateControls(6);
}

// ---- the library's callbacks ----------------------------------------------------------------------

void CNadatelControl::StreamThunk(void* context, const NADATEL_PACKET_INFO* info, const BYTE* data) {
    if (context && info) static_cast<CNadatelControl*>(context)->OnStream(*info, data);
}

void CNadatelControl::NotifyThunk(void* context, const NADATEL_NOTIFY* notify) {
    if (context && notify) static_cast<CNadatelControl*>(context)->OnNotify(notify->dwCode);
}

// Sorts a frame by mode and stream id. A set backup channel comes first, then thumbnail search,
// then normal playback on query tab 0.
void CNadatelControl::OnStream(const NADATEL_PACKET_INFO& info, const BYTE* data) {
    if (!m_pView || !m_pHost || !m_pView->HasPlaybackDecoder()) return;
    const DWORD channels = m_sys.dwChannels, first = m_sys.dwFirstId;
    ZYVI_FRAME_HEADER d{};
    d.dwLength = info.dwSize;
    d.dwTime = info.dwTime;
    d.nZone = static_cast<SHORT>(m_nOffset & 0xFFFF);
    // Recorded video ids start at first + channels, and the result counts from 1: with first 0 and
    // 4 channels, id 5 becomes channel 2.
    d.wChannel = static_cast<WORD>(info.dwStreamId - channels - first + 1);
    d.dwCodec = m_sys.dwCodec != 0 ? 28 : 13;
    if (m_nBackupChannel != -1) {
        WriteBackup(info, data, d);
        return;
    }
    if (m_bThumbnail) {
        m_pView->OnNvrStream(0x30004, d, data);
        if (static_cast<time_t>(info.dwTime) - m_nOffset >= m_pHost->GetQueryEnd()) {
            // The search is ended on the window's thread. Several frames past the end may each
            // queue this, hence the second look at m_bThumbnail.
            RunOnUi([this] {
                if (m_bThumbnail) EndThumbnailSearch();
            });
            return;
        }
    }
    if (m_pHost->GetQueryTab() != 0) return;
    const DWORD id = info.dwStreamId;
    // Ids below first + channels are ignored, the next block of that many ids is video, and
    // whatever lies above is decoded as audio.
    if (id < first + channels) return;
    if (id < first + 2 * channels) {
        m_pView->PlayNadatelFrame(d, data);
        return;
    }
    ZYVI_FRAME_HEADER audio{};
    audio.dwLength = info.dwSize;
    audio.dwCodec = 0x30001;
    m_pView->DecodeTruenFrame(audio, data, 1);
}

void CNadatelControl::WriteBackup(const NADATEL_PACKET_INFO& info, const BYTE* data, const ZYVI_FRAME_HEADER& v) {
    // After the end has been reached the flag is already false while the channel may still be set;
    // frames arriving in between stop here.
    if (!m_bBackup) {
        CConsole::Trace("=====================Dump Frame Data=====================\n");
        return;
    }
    IPlayerBackupPage* page = m_pHost->GetBackupPage();
    if (!page) return;
    const int channels = static_cast<int>(m_sys.dwChannels);
    const DWORD first = m_sys.dwFirstId;
    // Signed and counted from 0. With first 0 and 4 channels, id 6 gives 2, which is video of
    // channel 3; id 10 gives 6, which is audio, and taking off 4 leads to channel 3 again.
    int d = static_cast<int>(info.dwStreamId) - static_cast<int>(first) - channels;
    const time_t t = static_cast<time_t>(info.dwTime) - m_nOffset;
    ZYVI_FRAME_HEADER audio{};
    const bool isAudio = d >= channels;  // the audio ids follow the recorder's channel count
    if (isAudio) {
        audio.dwLength = info.dwSize;
        audio.dwTime = static_cast<DWORD>(t);
        audio.wChannel = static_cast<WORD>(d - channels + 1);
        audio.dwCodec = 0x30001;
        d -= channels;
    }
    if (d + 1 != m_nBackupChannel.load()) return;
    if (t >= m_pHost->GetQueryEnd()) {
        // The exchange lets a single frame win, so EndBackup is queued once even if more frames
        // past the end follow.
        if (m_bBackup.exchange(false))
            RunOnUi([this] { EndBackup(); });
        return;
    }
    if (!isAudio && d >= 0) {
        BYTE key = 1;
        // The type byte comes from the frame's first bytes, and the size is tested before they are
        // read. For codec 0, a start of 00 00 01 B6 gives 1 and others 0; for codec 2, 00 00 00 01
        // 67 gives 0, since 0x67 & 0x1F is 7, and others 1.
        if (m_sys.dwCodec == 0) key = (info.dwSize >= 4 && data && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xB6) ? 1 : 0;
        else if (m_sys.dwCodec == 2)
            key = (info.dwSize >= 5 && data && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1 &&
                   (data[4] & 0x1F) == 7)
                      ? 0
                      : 1;
        ZYVI_FRAME_HEADER entry{};
        entry.dwLength = info.dwSize;
        entry.dwTime = static_cast<DWORD>(t);
        // Minutes here, unlike the header built in OnStream, which carries seconds: 32400 / 60 =
        // 540.
        entry.nZone = static_cast<SHORT>(m_nOffset / 60);
        entry.byDst = static_cast<BYTE>(m_pHost->PcDaylightMinutes());
        entry.byType = key;
        entry.wChannel = static_cast<WORD>(d + 1);
        entry.dwCodec = v.dwCodec;
        page->WriteBackupVideoFrame(entry, data);
        if (page->IsVideoViewChecked()) m_pView->ShowNadatelBackupFrame(entry, data);
    } else if (isAudio) {
        page->WriteBackupAudioFrame(audio, data);
    }
}

// Traces the known codes; only code 12 leads to further action.
void CNadatelControl::OnNotify(DWORD code) {
    static const struct {
        DWORD code;
        const char* text;
    } kTexts[] = {{1, "Add Client"},
                  {2, "Remove Client"},
                  {3, "Remove All"},
                  {4, "Channel Mask Change"},
                  {11, "Password incorrect & Reconnect"},
                  {12, "Backup Receive Error"},
                  {13, "Network access rejected"},
                  {14, "Admin double connection"},
                  {15, "End of stream data"},
                  {16, "ThumbNail Search Complete"}};
    for (const auto& t : kTexts)
        if (t.code == code) CConsole::Trace("===============%s===============\n", t.text);
    if (code != 12) return;
    // The host and its backup page are looked up when the work runs, not when it is queued, since
    // either may have changed by then.
    RunOnUi([this] {
        if (!m_pHost) return;
        m_pHost->ClearMonitors(false);
        if (IPlayerBackupPage* page = m_pHost->GetBackupPage()) {
            page->FinishBackupPart(m_pView && m_pView->IsBackupPartRunning() ? 2 : 0, BACKUP_PART_NADATEL);
            if (m_nBackupChannel != -1) page->FinishBackupPart(0, BACKUP_PART_NADATEL);
        }
    });
}

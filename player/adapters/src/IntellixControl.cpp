/*
 * Drives an Intellix recorder for the player: opens it, reads its recording and event logs for the
 * calendar and timelines, and plays a searched stream. Log queries run on the calling thread in
 * blocks the library allocates and this code frees. A stream has its own thread, which polls for
 * frames, plays audio and renders pictures itself, and queues position and tile changes for the
 * window's thread through RunOnUi. The stream must be stopped before the recorder is closed,
 * because the thread reads the host's recorder handle on every fetch.
 */
#include <playeradapters/DebugTrace.h>
#include <playeradapters/IntellixControl.h>

#include <mfc/winuser.h>

#include <cstring>

namespace {
CDebugTrace s_trace;
IIntellixSdk s_noSdk;
IIntellixSdk* s_pSdk = nullptr;

// Private window message that tells OnUiWork there is queued work; it carries no data of its own.
constexpr UINT WM_INTELLIX_UI = 0x0403;
// Entries asked for per log query. PageEvents takes a block with exactly this many as a sign that
// more may follow.
constexpr int kPage = 100;
// The calendar only needs to know whether a day has any recording, so it asks for few entries.
constexpr int kDayProbe = 10;

// Builds a time from local calendar fields. mktime normalises fields out of range, which
// SearchMonth relies on: day 32 of January becomes 1 February. The -1 lets the C library decide
// whether daylight saving applies.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return mktime(&t);
}

// The entries of a log query's block.
DWORD EntryCount(const BYTE* block) {
    // Copied byte by byte because the count's place in the block need not be aligned for a DWORD.
    DWORD n = 0;
    std::memcpy(&n, block + DVR_LOG_COUNT_OFFSET, 4);
    return n;
}
// The pointer leads into the library's block, so an entry must be copied or used before
// dvrFreeMemory.
const DVR_LOG_ENTRY* Entries(const BYTE* block) {
    return reinterpret_cast<const DVR_LOG_ENTRY*>(block + DVR_LOG_ENTRIES_OFFSET);
}
}  // namespace

IIntellixSdk* GetIntellixSdk() { return s_pSdk ? s_pSdk : &s_noSdk; }
// The object is not owned here and must outlive its use; null brings back the default one.
void SetIntellixSdk(IIntellixSdk* sdk) { s_pSdk = sdk; }

BEGIN_MESSAGE_MAP(CIntellixControl, CWnd)
ON_MESSAGE(WM_INTELLIX_BACKUP, OnBackupNotice)
ON_MESSAGE(WM_INTELLIX_UI, OnUiWork)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CIntellixControl::CIntellixControl() : m_pFrame(new BYTE[kFrameBufferBytes]()) {
    // The fixed part of the picture header: 32 bits per pixel. Width, height and image size are
    // filled in by FetchFrame for each picture.
    m_header.biSize = 40;
    m_header.biPlanes = 1;
    m_header.biBitCount = 32;
    Sdk()->ilAudioCreate(1, 8160, 8, 7);
    Sdk()->ilAudioSetVolume(100, 100);
}

CIntellixControl::~CIntellixControl() {
    // A thread still inside the library ends when the library returns; its
    // buffer must outlive it.
    m_bStop = true;
    // Waits without a time limit, unlike WaitStreamThreadEnd. Work the thread hands to RunOnUi
    // cannot hold this up, since that is queued and posted, not waited for.
    if (m_thread.joinable()) m_thread.join();
    // Only after the join, so that the thread cannot post to a window that is being destroyed.
    if (m_hWnd) DestroyWindow();
    delete[] m_pFrame;
}

BOOL CIntellixControl::CreateHidden(CWnd* parent) {
    // A child window needs a parent, so without one a popup is made. It has no size and no visible
    // style, and serves only to receive messages.
    return CreateEx(0, nullptr, "IntellixControl", parent ? WS_CHILD : WS_POPUP, CRect(0, 0, 0, 0), parent, 0);
}

// ---- times -------------------------------------------------------------------------------

DVR_DATETIME CIntellixControl::MakeDvrTime(time_t t) {
    DVR_DATETIME d{};
    struct tm local {};
    // A negative or unconvertible time gives a zero date with hour, minute and second at 255, the
    // value DvrTimeToLocal reads as "not set".
    if (t < 0 || !localtime_r(&t, &local)) {
        d.byHour = d.byMinute = d.bySecond = 255;
        return d;
    }
    d.wYear = static_cast<WORD>(local.tm_year + 1900);
    d.byMonth = static_cast<BYTE>(local.tm_mon + 1);
    d.byDay = static_cast<BYTE>(local.tm_mday);
    d.byHour = static_cast<BYTE>(local.tm_hour);
    d.byMinute = static_cast<BYTE>(local.tm_min);
    d.bySecond = static_cast<BYTE>(local.tm_sec);
    return d;
}

// Reads a 255 in hour, minute or second as 0, so a date with 255:255:255 becomes midnight of that
// day.
time_t CIntellixControl::DvrTimeToLocal(const DVR_DATETIME& d) {
    auto field = [](BYTE v) { return v == 255 ? 0 : int(v); };
    return LocalTime(d.wYear, d.byMonth, d.byDay, field(d.byHour), field(d.byMinute), field(d.bySecond));
}

// ---- event states ------------------------------------------------------------------------

DWORD CIntellixControl::NextEventState(DWORD state, const DVR_LOG_ENTRY& e, DWORD* marker) {
    // Works out a channel's next state from its last one and a log entry. States come in threes:
    // begin, continue, end, which is 0x20001 to 0x20003 for one kind and 0x20004 to 0x20006 for
    // source 4. State 0 means nothing seen yet, and entries of other classes or codes leave the
    // state alone. The marker is optional and changes only with source 4 entries.
    if (e.wClass == 1) {
        if (e.wCode == 16) return 0x20001;
        if (e.wCode == 32) return 0x20003;
        return state;
    }
    if (e.wClass != 16) return state;
    switch (e.wCode) {
    case 1:
        if (e.wSource == 4) {
            if (marker) *marker = 1;
            return 0x20004;
        }
        return 0x20001;
    case 2:
        if (e.wSource == 4) {
            if (marker) *marker = 0;
            return 0x20006;
        }
        return 0x20003;
    // A continuing entry is not judged by its source, so the last state decides its kind: after
    // 0x20004 it gives 0x20005, and after 0 it gives 0x20002. After an end state, 0x20003 or
    // 0x20006, nothing changes.
    case 0x8000:
        if (state == 0 || state == 0x20001 || state == 0x20002) return 0x20002;
        if (state == 0x20004 || state == 0x20005) return 0x20005;
        return state;
    default: return state;
    }
}

bool CIntellixControl::EventPairOf(DWORD state, bool dayQuery, int* kind, int* phase) {
    // State 0 also ends here, with kind and phase left untouched, so callers must test the result
    // before using them.
    if (state < 0x20001 || state > 0x2000C) return false;
    // The quotient by 3 picks the kind and the remainder the phase. For 0x20005 the index is 4,
    // giving kind 2 and phase 2. The two kind tables differ only from 0x2000A on, where one gives
    // 7 and the day table 4.
    const int index = static_cast<int>(state - 0x20001);
    static const int kEventKinds[4] = {1, 2, 3, 7};
    static const int kDayKinds[4] = {1, 2, 3, 4};
    static const int kPhases[3] = {1, 2, 0};
    *kind = (dayQuery ? kDayKinds : kEventKinds)[index / 3];
    *phase = kPhases[index % 3];
    return true;
}

// ---- the UI thread's work ----------------------------------------------------------------

void CIntellixControl::RunOnUi(std::function<void()> work) {
    bool post = false;
    {
        std::lock_guard<std::mutex> g(m_uiLock);
        m_uiWork.push_back(std::move(work));
        // One message serves all work queued until OnUiWork has emptied the queue, so a fast
        // stream does not flood the window with messages.
        if (!m_bUiPosted) post = m_bUiPosted = true;
    }
    // Posted outside the lock. Without a window, or when posting fails, nobody would empty the
    // queue, so the work is dropped and the flag cleared to let a later call try again.
    if (post && !(m_hWnd && PostMessage(WM_INTELLIX_UI))) {
        std::lock_guard<std::mutex> g(m_uiLock);
        m_bUiPosted = false;
        m_uiWork.clear();
    }
}

LRESULT CIntellixControl::OnUiWork(WPARAM, LPARAM) {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> g(m_uiLock);
            // The flag is cleared under the same lock that found the queue empty. Work added
            // afterwards therefore sees it cleared and posts a new message, and none is left
            // lying.
            if (m_uiWork.empty()) {
                m_bUiPosted = false;
                return 0;
            }
            work = std::move(m_uiWork.front());
            m_uiWork.pop_front();
        }
        // Runs without the lock, so the work may call RunOnUi itself and the stream thread is not
        // held up meanwhile.
        work();
    }
}

// ---- connection ----------------------------------------------------------------------------

int CIntellixControl::Open(const char* address, int port, const char* user, const char* password) {
    if (!m_pHost) return 0;
    const int result = Sdk()->dvrOpen(address, port, user, password, m_pHost->ViewWindow(), 3000);
    // The result is both status and handle: only 0 counts as opened, and it is stored before the
    // test. Close puts -1 in its place.
    m_pHost->SetRecorderHandle(result);
    if (result != 0) {
        CDebugTrace::Trace(s_trace, "Intellix recorder not opened. Addr=%s, Port=%d, Result=%d", address ? address : "",
                           port, result);
        return 0;
    }
    m_pHost->EndWaiting();
    // On tab 0 the record range and calendar are loaded and the search page is enabled, with the
    // remote page used when there is no timeline page. On tab 2 only the backup page is updated.
    const int tab = m_pHost->GetQueryTab();
    if (tab == 0) {
        QueryRecordRange();
        IPlayerQueryPage* page = m_pHost->GetTimelineSearchPage();
        if (!page) page = m_pHost->GetRemotePage();
        if (page) page->UpdateControls(1);
    } else if (tab == 2) {
        if (IPlayerBackupPage* backup = m_pHost->GetBackupPage()) backup->UpdateControls(1);
    }
    return 1;
}

void CIntellixControl::Close() {
    if (!m_pHost) return;
    // The stream thread fetches with the host's handle, so it is stopped before that handle is
    // closed and replaced.
    if (m_bThreadRunning) StopStream(m_pHost->GetRecorderHandle());
    Sdk()->dvrClose(m_pHost->GetRecorderHandle());
    m_pHost->SetRecorderHandle(-1);
}

void CIntellixControl::QueryRecordRange() {
    const int handle = m_pHost->GetRecorderHandle();
    const DVR_DATETIME from = MakeDvrTime(LocalTime(2000, 1, 1, 0, 0, 0));
    const DVR_DATETIME to = MakeDvrTime(time(nullptr));
    BYTE* block = nullptr;
    if (Sdk()->dvrGetLog(handle, &from, &to, DVR_LOG_RECORDINGS, DVR_LOG_EARLIEST_FIRST, &block, kPage) != 0 || !block)
        return;  // no date-time for the range: nothing is shown
    const DWORD firstCount = EntryCount(block);
    DVR_DATETIME first{};
    // The time is copied out because the block is freed before the count is tested.
    if (firstCount) first = Entries(block)[0].time;
    Sdk()->dvrFreeMemory(block);
    if (!firstCount) return;
    block = nullptr;
    if (Sdk()->dvrGetLog(handle, &from, &to, DVR_LOG_RECORDINGS, DVR_LOG_LATEST_FIRST, &block, kPage) != 0 || !block)
        return;
    const DWORD lastCount = EntryCount(block);
    DVR_DATETIME last{};
    // The index is held to the entries asked for: a count of 250 reads entry 99, not 249.
    if (lastCount) last = Entries(block)[std::min<DWORD>(lastCount, kPage) - 1].time;
    Sdk()->dvrFreeMemory(block);
    if (!lastCount) return;

    m_tFirst = DvrTimeToLocal(first);
    m_tLast = DvrTimeToLocal(last);
    // Handed over before SearchMonth runs, which takes the days to query from the host's record
    // start and end.
    m_pHost->SetRecordRange(m_tFirst, m_tLast);
    if (m_pHost->GetQueryTab() == 0) {
        IPlayerQueryPage* page = m_pHost->GetTimelineSearchPage();
        if (!page) page = m_pHost->GetRemotePage();
        if (page) page->ShowRecordRange(m_tFirst, m_tLast, 0);
    }
    m_pHost->ClearMonthPending();
    m_pHost->ApplyRecordMonth(last.wYear, last.byMonth, 0);
    SearchMonth(last.wYear, last.byMonth);
}

// ---- searches -------------------------------------------------------------------------------

void CIntellixControl::SearchMonth(int year, int month) {
    // Cleared before any early return, so the flags of the month shown before do not linger.
    std::memset(m_dayFlags, 0, sizeof m_dayFlags);
    if (!m_pHost) return;
    const int handle = m_pHost->GetRecorderHandle();
    if (handle == -1) return;
    const time_t firstOfMonth = LocalTime(year, month, 1, 0, 0, 0);
    // Limits the queries to days inside the recorded range. With records from 5 June 10:00 to 9
    // June 08:00 the indexes run from 4 up to but not including 9, so the 5th to the 9th are asked
    // for. When the range begins after the month, the loop does not run and an empty calendar is
    // shown.
    long firstIndex = static_cast<long>((m_pHost->GetRecordStart() - firstOfMonth) / 86400);
    long lastIndex = static_cast<long>((m_pHost->GetRecordEnd() - firstOfMonth) / 86400) + 1;
    if (firstIndex < 0) firstIndex = 0;
    if (lastIndex > 31) lastIndex = 31;
    for (long i = firstIndex; i < lastIndex; ++i) {
        const DVR_DATETIME from = MakeDvrTime(LocalTime(year, month, static_cast<int>(i) + 1, 0, 0, 0));
        // Midnight of the following day. For the last day of a month the day number is too large,
        // and mktime turns it into the first of the next month.
        const DVR_DATETIME to = MakeDvrTime(LocalTime(year, month, static_cast<int>(i) + 2, 0, 0, 0));
        BYTE* block = nullptr;
        if (Sdk()->dvrGetLog(handle, &from, &to, DVR_LOG_RECORDINGS, DVR_LOG_EARLIEST_FIRST, &block, kDayProbe) != 0)
            return;  // a failed query: no calendar
        if (block) {
            if (EntryCount(block) > 0) m_dayFlags[i] = 1;
            Sdk()->dvrFreeMemory(block);
        }
    }
    IPlayerQueryPage* page = m_pHost->GetTimelineSearchPage();
    if (!page) page = m_pHost->GetRemotePage();
    if (page) page->ShowCalendarMonth(year, month, m_dayFlags, 31);
}

// Hands every entry of the period to the callback, page by page. False means a query failed, but
// entries of earlier pages have been delivered by then and are not taken back.
bool CIntellixControl::PageEvents(int handle, const DVR_DATETIME& fromTime, const DVR_DATETIME& to,
                                  const std::function<void(const DVR_LOG_ENTRY&)>& entry) {
    DVR_DATETIME from = fromTime;
    time_t previous = DvrTimeToLocal(from);
    for (;;) {
        BYTE* block = nullptr;
        if (Sdk()->dvrGetLog(handle, &from, &to, DVR_LOG_EVENTS, DVR_LOG_EARLIEST_FIRST, &block, kPage) != 0)
            return false;
        if (!block) return true;
        const DWORD count = std::min<DWORD>(EntryCount(block), kPage);
        const DVR_LOG_ENTRY* entries = Entries(block);
        for (DWORD i = 0; i < count; ++i) entry(entries[i]);
        const bool more = count == static_cast<DWORD>(kPage);
        // The next page starts at the time of the last entry, not after it, so entries of that
        // same second may come to the callback twice. Read before the block is freed.
        if (more) from = entries[count - 1].time;
        Sdk()->dvrFreeMemory(block);
        if (!more) return true;
        // A full page whose last entry is no later than where it began would
        // ask for the same page for ever.
        const time_t next = DvrTimeToLocal(from);
        if (next <= previous) return true;
        previous = next;
    }
}

void CIntellixControl::SearchEventLog(int handle, time_t fromTime, time_t toTime) {
    if (!m_pHost) return;
    std::memset(m_states, 0, sizeof m_states);
    std::memset(m_markers, 0, sizeof m_markers);
    // An hour is added at each end. An entry shortly before the period thus still sets the
    // channel's state: a 0x20004 from before it makes a following 0x8000 entry 0x20005 instead of
    // 0x20002.
    const DVR_DATETIME from = MakeDvrTime(fromTime - 3600), to = MakeDvrTime(toTime + 3600);
    IPlayerQueryPage* timeline = m_pHost->GetTimelineSearchPage();
    IPlayerControlBar* bar = m_pHost->GetControlBar();
    const bool ok = PageEvents(handle, from, to, [&](const DVR_LOG_ENTRY& e) {
        if (e.dwChannel > 15) return;  // the states hold sixteen channels
        const int camera = static_cast<int>(e.dwChannel) + 1;
        // Channels are counted from 0 and cameras from 1. Cameras without a row in the control bar
        // are skipped before their state is touched, and without a bar no entry is used.
        if (!bar || !bar->TimelineHasRow(camera)) return;
        DWORD& state = m_states[e.dwChannel];
        state = NextEventState(state, e, &m_markers[e.dwChannel]);
        const time_t t = DvrTimeToLocal(e.time);
        int kind = 0, phase = 0;
        if (!EventPairOf(state, false, &kind, &phase)) return;
        // The timeline page takes the kind and phase, whereas the control bar takes the raw state
        // code.
        if (timeline) timeline->AddEventState(camera, t, kind, phase);
        else bar->TimelineAddEventCode(camera, state, t);
    });
    // After a failed query the marks already added stay, but open intervals are not closed and the
    // controls are not updated.
    if (!ok) return;
    if (timeline) {
        timeline->CloseOpenIntervals(m_pHost->GetRecordEnd(), 0);
        timeline->UpdateControls(6);
    } else if (bar) {
        bar->TimelineCloseOpenIntervals(m_pHost->GetRecordEnd());
        bar->SetPlayState(3);
    }
}

void CIntellixControl::SearchDay(int handle, time_t day) {
    if (!m_pHost) return;
    std::memset(m_states, 0, sizeof m_states);
    std::memset(m_markers, 0, sizeof m_markers);
    struct tm local {};
    localtime_r(&day, &local);
    const int y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
    // Only the local calendar day itself, with no hour added as in SearchEventLog. A run carried
    // over from the day before starts from state 0, so a leading 0x8000 entry is marked as kind 1,
    // phase 2.
    const DVR_DATETIME from = MakeDvrTime(LocalTime(y, m, d, 0, 0, 0)), to = MakeDvrTime(LocalTime(y, m, d, 23, 59, 59));
    m_pHost->ClearDayPending();
    PageEvents(handle, from, to, [&](const DVR_LOG_ENTRY& e) {
        if (e.dwChannel > 15) return;
        DWORD& state = m_states[e.dwChannel];
        state = NextEventState(state, e, &m_markers[e.dwChannel]);
        int kind = 0, phase = 0;
        if (!EventPairOf(state, true, &kind, &phase)) return;
        m_pHost->DayTimelineAddEventMark(static_cast<int>(e.dwChannel) + 1, DvrTimeToLocal(e.time), kind, phase);
    });
    m_pHost->DayTimelineRedraw();
}

int CIntellixControl::StartSearchBackup(int handle, const BYTE* request) {
    return Sdk()->dvrStartSearchBackup(handle, request);
}

void CIntellixControl::StopSearchBackup(int handle) { Sdk()->dvrStopSearchBackup(handle); }

void CIntellixControl::SetVolume(int volume) { Sdk()->ilAudioSetVolume(volume, volume); }

// ---- the stream --------------------------------------------------------------------------------

BOOL CIntellixControl::PlaySearchStream(int handle, time_t from, time_t to, int mode, int channel, int speed) {
    if (m_bThreadRunning) StopStream(handle);
    const DVR_DATETIME f = MakeDvrTime(from), t = MakeDvrTime(to);
    if (Sdk()->dvrPlaySearchStream(handle, &f, &t, channel, mode, speed, 0) != 0) return FALSE;
    if (m_bThreadRunning) return TRUE;  // the last thread has not come back from the library yet
    // Collects a thread that has already finished; assigning a new thread over one not yet joined
    // would end the program.
    if (m_thread.joinable()) m_thread.join();
    m_bStop = false;
    m_bOutOfRange = false;
    // Set before the thread starts, because StreamLoop clears it at its end. Set afterwards, it
    // could overwrite that and leave a finished thread marked as running.
    m_bThreadRunning = true;
    m_thread = std::thread([this] { StreamLoop(); });
    return TRUE;
}

void CIntellixControl::StreamLoop() {
    while (!m_bStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Tested again after the sleep, so a stop requested meanwhile prevents another fetch.
        if (m_bStop) break;
        FetchFrame();
    }
    // The thread's last act: once the flag is false, no more frames are fetched and a join returns
    // at once.
    m_bThreadRunning = false;
}

void CIntellixControl::FetchFrame() {
    // While paused the thread keeps turning but fetches nothing.
    if (!m_pHost || m_pHost->GetPlayCommand() == PLAY_COMMAND_PAUSE) return;
    DVR_FRAME_INFO info{};
    std::memset(m_pFrame, 0, kClearedBytes);
    Sdk()->dvrGetFrame(m_pHost->GetRecorderHandle(), m_pFrame, &info, 3, 1, 5);
    if (info.dwDataSize == 0) return;
    CDebugTrace::Trace(s_trace,
                       "Channel = %d, Frame Type : %d, Frame Rate : %d, Frame Format : %d, Resolution : %dx%d, Image "
                       "Size = %d, Time : %d\n",
                       info.byChannel, info.byFrameType, info.byFrameRate, info.byFrameFormat, info.wWidth,
                       info.wHeight, static_cast<int>(info.dwDataSize), static_cast<int>(info.dwTime));
    // Never beyond the buffer the library was given.
    const DWORD size = std::min(info.dwDataSize, kFrameBufferBytes);
    // Type 10 is audio. It is played before the time check below, so the queried period does not
    // limit it.
    if (info.byFrameType == 10) {
        if (m_bAudioOn) Sdk()->ilAudioPlay(m_pFrame, size, 1);
        return;
    }
    if (info.byFrameType != 0 && info.byFrameType != 1) return;
    const int camera = info.byChannel + 1;
    int tile = m_pHost->CameraTile(camera);
    if (tile < 0) tile = 0;
    const time_t t = DvrTimeToLocal(info.time);
    // A picture outside the queried period is not drawn. It sets the out-of-range flag and still
    // moves the shown position.
    if (t < m_pHost->GetQueryStart() || t > m_pHost->GetQueryEnd()) {
        m_bOutOfRange = true;
        RunOnUi([this, t] {
            if (m_pHost) m_pHost->SetCurrentPosition(t);
        });
        return;
    }
    // Four bytes per pixel: 640 x 480 needs 1,228,800 bytes. The product is formed in 64 bits
    // because two large 16-bit sizes times 4 would overflow 32.
    if (static_cast<uint64_t>(info.wWidth) * info.wHeight * 4 > size) return;  // not a whole picture
    m_header.biWidth = info.wWidth;
    m_header.biHeight = info.wHeight;
    m_header.biSizeImage = size;
    const int width = info.wWidth, height = info.wHeight;
    // The values are captured by copy, since this runs later on the window's thread, when the
    // frame record is gone and the buffer may hold another frame.
    RunOnUi([this, t, tile, camera, width, height] {
        if (!m_pHost) return;
        m_pHost->SetCurrentPosition(t);
        m_pHost->SetTileSize(tile, width, height);
        if (IPlayerControlBar* bar = m_pHost->GetControlBar()) {
            const BYTE mark = bar->TimelineMarkAt(camera, t);
            // Marks 1 to 3 become tile flags 0 to 2; with any other mark the tile keeps its flags.
            if (mark >= 1 && mark <= 3) m_pHost->SetTileVideoFlags(tile, mark - 1u);
        }
        m_pHost->UpdatePlayPosition(t);
    });
    // Called directly on the stream thread, because the next fetch overwrites the frame buffer.
    // The queued tile size and position may therefore be applied after the picture is drawn.
    m_pHost->RenderFrame(tile, m_header, m_pFrame, static_cast<int64_t>(t), 1);
    ++m_nPictures;
}

// Blocks the caller for up to about kStopWaitMs. On false the thread has not been joined; a later
// PlaySearchStream or the destructor does that.
bool CIntellixControl::WaitStreamThreadEnd() {
    m_bStop = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    while (m_bThreadRunning && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (m_bThreadRunning) {
        // It is inside the library: it stops as soon as the library returns,
        // and is awaited then; nothing is ended by force.
        CDebugTrace::Trace(s_trace, "Intellix stream thread did not stop within %d ms; it stops when the library returns",
                           kStopWaitMs);
        m_bLastStopClean = false;
        return false;
    }
    if (m_thread.joinable()) m_thread.join();
    m_bLastStopClean = true;
    return true;
}

void CIntellixControl::StopStream(int handle) {
    if (m_bThreadRunning) {
        Sdk()->dvrStopStream(handle);
        WaitStreamThreadEnd();
    }
    // This pause is taken even when no stream was running, so each call holds its caller for at
    // least 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// ---- messages --------------------------------------------------------------------------------

LRESULT CIntellixControl::OnBackupNotice(WPARAM wParam, LPARAM) {
    if (!m_pHost) return 0;
    IPlayerBackupPage* backup = m_pHost->GetBackupPage();
    // Notice 2 ends the search backup at the recorder and reports completion to the page. Notices
    // 4 and 5 only tell the page to stop, and other values are ignored.
    if (wParam == 2) {
        StopSearchBackup(m_pHost->GetRecorderHandle());
        if (backup) {
            backup->SetCompleted(true);
            backup->EndBackup(1);
        }
    } else if (wParam == 4 || wParam == 5) {
        if (backup) backup->StopBackup();
    }
    return 0;
}

void CIntellixControl::OnDestroy() {
    CWnd::OnDestroy();
    // If the wait runs out here, the destructor still joins the thread before it frees the frame
    // buffer.
    if (m_bThreadRunning) {
        Sdk()->dvrStopStream(m_pHost ? m_pHost->GetRecorderHandle() : -1);
        WaitStreamThreadEnd();
    }
}

// IDIS recorders in the view: the search kit's callbacks and the steps its
// search goes through (the recorded range's end and start pictures, the
// first day's minutes, the play from a time), the play commands, and the
// pictures of its frame callback.
//
// The callbacks run on the kit's threads. They copy what they report into
// the IDIS fields (under the state's lock) and post it to the view; a
// picture is checked, decoded and paced there, then handed over like the
// SDK's streams: the picture waits for the UI thread in its tile's slot and
// the play position goes with the stream state. Everything else (the view's
// state, the pages, the tiles, the library's play commands) happens in the
// message handlers on the UI thread.
#include <playershell/DialogPlayerBackupPage.h>
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/TalPlayerViewIdis.h>
#include <playershell/Timelines.h>
#include <playershell/WndPlayerMonitorManager.h>

#include <playeradapters/DebugTrace.h>
#include <playeradapters/PlaybackDecoder.h>
#include <zyvcommon/Console.h>

#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <win/thread.h>
#include <win/time.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <tuple>

namespace {

CDebugTrace s_trace;

// Messages from the kit's threads to OnIdisMessage. The picture messages carry the connection in
// wParam and the picture's time in lParam; which of them a picture causes depends on the search
// state at its arrival, see OnIdisFrame.
enum : UINT {
    IDIS_CONNECTED = 0x11AD,
    IDIS_DISCONNECTED = 0x11AE,
    IDIS_DATES = 0x11B0,
    IDIS_HOURS = 0x11B1,
    IDIS_MODE = 0x11B2,
    IDIS_EVENTS = 0x11B3,
    IDIS_PICTURE_MODE = 0x11B4,
    IDIS_PICTURE_RANGE_END = 0x11B5,
    IDIS_PICTURE_FIRST = 0x11B6,
    IDIS_PICTURE_PLAYING = 0x11B7,
    IDIS_SPEED = 0x11B8,
    IDIS_END_OF_PLAY = 0x11B9,
    IDIS_PICTURE_START = 0x11BA,
    IDIS_PICTURE_END = 0x11BB,
    IDIS_MINUTES = 0x11BC,
};

// Indexed by callback code, so the order must match the kit's ids. The null entry at index 6 marks
// an id that is not defined, and OnIdisCallback returns on it.
const char* const kCallbackNames[IDIS_CB_LAST + 1] = {
    "search_onConnected",
    "search_onDisconnected",
    "search_onRecordedDateLoaded",
    "search_onRecordedTimeHourLoaded",
    "search_onRecordedTimeMinuteLoaded",
    "search_frameLoaded",
    nullptr,
    "search_onChangedSearchMode",
    "search_onReceiveEventQueryResult",
    "search_PlaySpeedChanged",
    "search_EndOfPlay",
    "search_onChangedSegment",
    "search_onReceiveClipcopyScopeList",
    "search_onReceiveCancelClipCopy",
    "search_onReceiveMeasureClipCopySize",
    "search_onReceiveClipCopySize",
    "search_onReceiveClipCopy",
    "search_onReceiveGetEnableClipCopyChannel",
    "search_setProgressReset",
    "search_setProgressMax",
    "search_setProgressAdd",
    "search_stopSaveMinibank",
    "search_onFindingIDREventTime",
};

// Reads a little-endian value byte by byte, because the picture record has fields at odd offsets
// such as 19 and 23. The bytes 10 27 00 00 give 0x2710, which is 10000.
DWORD U32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}
// Little-endian as well: C0 02 gives 0x02C0, a width of 704.
WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// UTF-8 to the kit's wide text.
std::wstring Widen(const char* text) {
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        unsigned c = *p++;
        // The lead byte tells how many continuation bytes follow, and the mask on the next line
        // keeps its payload bits. For C3 A9 one byte follows: C3 & 1F is 3, and 3 << 6 | 29 gives
        // E9. A sequence cut short ends at the first byte that is no continuation, the closing
        // zero included, so the loop does not run past the text.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more) c &= 0x3F >> more;
        while (more-- > 0 && (*p & 0xC0) == 0x80) c = (c << 6) | (*p++ & 0x3F);
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

time_t Midnight(int year, int month, int day) { return talplayer::LocalDayStart(year, month, day); }

// Uses localtime_r with a struct of its own, since the kit's threads and the UI thread both
// convert times.
struct tm Local(time_t t) {
    struct tm out {};
    localtime_r(&t, &out);
    return out;
}

// Seconds since local midnight: 13:05:10 gives 46800 + 300 + 10 = 47110.
int TimeOfDay(time_t t) {
    const struct tm l = Local(t);
    return l.tm_hour * 3600 + l.tm_min * 60 + l.tm_sec;
}

// The backup header's code of a picture size.
WORD SizeCode(int w, int h) {
    // The position in the table is the code: 704x240 gives 1 and 352x288 gives 6. A size that is
    // not listed gives 0xFFFF.
    static const int kSizes[][2] = {{704, 480}, {704, 240}, {352, 240}, {176, 120},
                                    {704, 576}, {704, 288}, {352, 288}, {176, 144}};
    for (WORD i = 0; i < 8; ++i)
        if (kSizes[i][0] == w && kSizes[i][1] == h) return i;
    return 0xFFFF;
}

}  // namespace

// The query object is reused, so both places that send an event query reset it first.
void tagIdisViewState::ResetQuery() {
    query.channel = -1;
    for (int& v : query.values) v = -1;
    query.flag = 0;
    query.tail[0] = query.tail[1] = query.tail[2] = 10;
}

// The list is not taken to be sorted, so it is scanned whole; the tuples compare year, then month,
// then day. The result is that day's local midnight, and out stays untouched for an empty list.
// The caller holds the state's lock, because the kit's thread replaces the list.
bool tagIdisViewState::LatestDate(time_t* out) const {
    if (dates.empty()) return false;
    const IDIS_RECORDED_DATE* best = &dates.front();
    for (const auto& d : dates)
        if (std::tie(d.year, d.month, d.day) > std::tie(best->year, best->month, best->day)) best = &d;
    *out = Midnight(best->year, best->month, best->day);
    return true;
}

// The same scan for the smallest date, with the same need for the lock.
bool tagIdisViewState::EarliestDate(time_t* out) const {
    if (dates.empty()) return false;
    const IDIS_RECORDED_DATE* best = &dates.front();
    for (const auto& d : dates)
        if (std::tie(d.year, d.month, d.day) < std::tie(best->year, best->month, best->day)) best = &d;
    *out = Midnight(best->year, best->month, best->day);
    return true;
}

// How long to hold a picture back: the distance of the two ticks times the factor of the speed,
// less the time already gone by. With ticks 40 apart, speed index 3 and 100 ms elapsed it is 40 *
// 4 - 100 = 60 ms. The distance is absolute, so backward play works too, and the sum is done in 64
// bits because 32 times a large distance overflows a DWORD.
DWORD CTalPlayerView::IdisPacingDelay(DWORD tick, DWORD lastTick, int speedIndex, DWORD elapsed) {
    static const int kFactor[6] = {32, 16, 8, 4, 2, 1};
    const int index = std::clamp(speedIndex, 0, 5);
    const int64_t diff = tick > lastTick ? int64_t(tick) - lastTick : int64_t(lastTick) - tick;
    const int64_t wait = diff * kFactor[index] - static_cast<int64_t>(elapsed);
    // A late picture gives a negative wait, which becomes 0; a gap in the recording is held for 3
    // seconds at most.
    return static_cast<DWORD>(std::clamp<int64_t>(wait, 0, 3000));
}

void CTalPlayerView::IdisWait(DWORD ms) {
    // The percentage scales the pauses given to the kit: 300 ms at 50 percent is 150 ms, and at 0
    // or less there is no pause.
    if (m_nIdisWaitPercent > 0) Sleep(ms * static_cast<DWORD>(m_nIdisWaitPercent) / 100);
}

// ---- connecting -------------------------------------------------------------------------

static bool StartIdisKit(tagIdisViewState& s, void* context, IdisSearchCallback callback) {
    // The kit is started once and its handle serves later connections as well. A failed start
    // leaves the handle empty, so the next connection tries again.
    if (s.handle) return true;
    s.handle = s.search.Initialize();
    if (s.handle && !s.picture) s.picture = std::make_unique<CVideoFrameBuffer>();
    if (!s.handle) return false;
    s.search.Startup(0, 0);
    // The context is the view; the kit hands it back with each callback, and IdisCallback turns it
    // into a view again.
    s.search.RegisterCallback(s.handle, callback, context);
    return true;
}

// The connection by address or, with a name, through the recorder name
// service; 1 when the kit gave a connection.
static int ConnectIdisKit(void* view, IdisSearchCallback callback, tagIdisViewState& s, const char* target,
                          const char* serial, const char* user, const char* password, int port, bool byName) {
    if (!StartIdisKit(s, view, callback)) {
        CDebugTrace::Trace(s_trace, "IDIS search library is not available. Addr=%s, Port=%d", target ? target : "",
                           port);
        return 0;
    }
    std::wstring a = Widen(target), u = Widen(user), p = Widen(password);
    const int id =
        byName ? s.search.ConnectDvrns(s.handle, a.c_str(), Widen(serial).c_str(), u.c_str(), p.c_str(), L"", port)
               : s.search.Connect(s.handle, a.c_str(), u.c_str(), p.c_str(), L"", port);
    std::fill(p.begin(), p.end(), L'\0');
    if (id == -1) {
        CConsole::Trace("Connect Failed!! \n");
        return 0;
    }
    // The id goes into later kit calls, and the connected message is compared with it before the
    // search of the recorded range begins.
    s.connection = id;
    return 1;
}

// A result of 1 means that the kit gave a connection id. The camera list, the session and the
// recorded range follow when the connected message is handled.
int CTalPlayerView::IdisConnect(const char* address, const char* user, const char* password, int port) {
    if (!m_pIdis || !ConnectIdisKit(this, &IdisCallback, *m_pIdis, address, nullptr, user, password, port, false))
        return 0;
    m_nRecorderType = RECORDER_IDIS;
    return 1;
}

int CTalPlayerView::IdisConnectByName(const char* name, const char* serial, const char* user, const char* password,
                                      int port) {
    if (!m_pIdis || !ConnectIdisKit(this, &IdisCallback, *m_pIdis, name, serial, user, password, port, true)) return 0;
    m_nRecorderType = RECORDER_IDIS;
    return 1;
}

BOOL CTalPlayerView::IdisDisconnect() {
    if (!m_pIdis || !m_pIdis->handle) return TRUE;
    // The kit reports the end of the connection through its callback; the handler of that message
    // clears the flag again.
    m_pIdis->disconnectRequested = true;
    m_pIdis->search.Disconnect(m_pIdis->handle, m_pIdis->connection);
    IdisWait(300);
    return TRUE;
}

// ---- the kit's threads ------------------------------------------------------------------

void CTalPlayerView::IdisCallback(IDIS_SEARCH_HANDLE, int code, void* data, void* context) {
    if (auto* view = static_cast<CTalPlayerView*>(context))
        view->OnIdisCallback(code, static_cast<const IDIS_CALLBACK_DATA*>(data));
}

void CTalPlayerView::OnIdisCallback(int code, const IDIS_CALLBACK_DATA* d) {
    // An id the kit does not define changes nothing.
    if (code < 0 || code > IDIS_CB_LAST || !kCallbackNames[code] || !m_pIdis) return;
    tagIdisViewState& s = *m_pIdis;
    // A callback without data gets an empty block, so the cases below can read its fields without
    // a null check and find no bytes and a count of 0.
    const IDIS_CALLBACK_DATA none{};
    if (!d) d = &none;
    if (code == IDIS_CB_EVENT_QUERY_RESULT)
        CConsole::Trace("[IDISCALLBACK] %s --- Ch=%d, Length=%d \n", kCallbackNames[code], d->channel & 0xFFFF,
                        d->channel >> 16);
    else if (code == IDIS_CB_FRAME)
        CConsole::Trace("[IDISCALLBACK] %s --- CMD=%d \n", kCallbackNames[code], s.state.load());
    else CConsole::Trace("[IDISCALLBACK] %s \n", kCallbackNames[code]);
    const HWND wnd = m_hWnd;
    auto post = [&](UINT msg, WPARAM w, LPARAM l) {
        if (wnd) ::PostMessage(wnd, msg, w, l);
    };
    const auto* bytes = static_cast<const BYTE*>(d->block);
    switch (code) {
    case IDIS_CB_CONNECTED: {
        std::lock_guard<std::mutex> g(s.lock);
        // The range check comes before the shift, as shifting a 32-bit value by 32 or more is
        // undefined. A new connection also clears an end mark left from earlier play.
        if (d->channel >= 0 && d->channel < 32) s.endedChannels &= ~(1u << d->channel);
        post(IDIS_CONNECTED, static_cast<WPARAM>(d->channel), 0);
        break;
    }
    case IDIS_CB_DISCONNECTED: post(IDIS_DISCONNECTED, static_cast<WPARAM>(d->value1), d->value2); break;
    case IDIS_CB_RECORDED_DATES: {
        // The block holds one 32-bit time per date. If it is too short for the stated count, no
        // date is taken at all rather than a part of them.
        const int n = bytes && d->count > 0 && d->size >= d->count * 4 ? d->count : 0;
        std::vector<IDIS_RECORDED_DATE> dates;
        for (int i = 0; i < n; ++i) {
            const struct tm l = Local(static_cast<time_t>(static_cast<int32_t>(U32(bytes + i * 4))));
            dates.push_back({static_cast<uint16_t>(l.tm_year + 1900), static_cast<uint8_t>(l.tm_mon + 1),
                             static_cast<uint8_t>(l.tm_mday)});
        }
        {
            // The list is built before the lock is taken, so the UI thread waits no longer than
            // the move takes.
            std::lock_guard<std::mutex> g(s.lock);
            s.dates = std::move(dates);
        }
        post(IDIS_DATES, static_cast<WPARAM>(d->channel), 0);
        break;
    }
    case IDIS_CB_RECORDED_HOURS:
        // One byte per hour is spread over that hour's 60 minutes: byte 13 fills minutes 780 to
        // 839. The message is posted even when nothing was stored, because its handler moves the
        // search on to its next step.
        if (s.daySelected && bytes && d->size >= 24) {
            std::lock_guard<std::mutex> g(s.lock);
            for (int h = 0; h < 24; ++h) std::memset(s.minutes + h * 60, bytes[h], 60);
        }
        post(IDIS_HOURS, static_cast<WPARAM>(d->channel), 0);
        break;
    case IDIS_CB_RECORDED_MINUTES: {
        std::lock_guard<std::mutex> g(s.lock);
        std::memset(s.minutes, 0, sizeof s.minutes);
        const int state = s.state.load();
        // The minutes are kept in state 5, a play from a time, and in state 11, a day to show. In
        // the other states the answer merely drives the search on, and the map stays cleared.
        if ((state == 5 || state == 11) && bytes && d->size >= 1440) std::memcpy(s.minutes, bytes, 1440);
        post(IDIS_MINUTES, static_cast<WPARAM>(d->channel), 0);
        break;
    }
    case IDIS_CB_FRAME: OnIdisFrame(bytes, bytes ? d->size : 0); break;
    case IDIS_CB_SEARCH_MODE: post(IDIS_MODE, static_cast<WPARAM>(d->value1), d->value2); break;
    case IDIS_CB_EVENT_QUERY_RESULT: {
        // Channel and record count share one number: 0x00050002 means channel 2 with 5 records.
        // The count is held between 0 and 100 and drops to 0 when the block is too short for it.
        const int channel = d->channel & 0xFFFF;
        int count = d->channel >> 16;
        count = std::clamp(count, 0, 100);
        if (!bytes || d->size < count * IDIS_EVENT_RECORD_SIZE) count = 0;
        {
            std::lock_guard<std::mutex> g(s.lock);
            for (int i = 0; i < count; ++i) {
                std::memset(s.events[i], 0, sizeof s.events[i]);
                std::memcpy(s.events[i], bytes + i * IDIS_EVENT_RECORD_SIZE, IDIS_EVENT_RECORD_SIZE);
            }
            s.eventCount = count;
        }
        post(IDIS_EVENTS, static_cast<WPARAM>(channel), count);
        break;
    }
    case IDIS_CB_PLAY_SPEED: post(IDIS_SPEED, static_cast<WPARAM>(d->channel), d->value2); break;
    case IDIS_CB_END_OF_PLAY: {
        const bool ok = d->channel >= 0 && d->channel < 32;
        {
            // The channel's bit is set just while NotifyEndOfPlay runs. The lock is released
            // around that call, since a callback arriving during it may need the same lock, which
            // cannot be taken twice by one thread.
            std::lock_guard<std::mutex> g(s.lock);
            if (ok) s.endedChannels |= 1u << d->channel;
        }
        s.search.NotifyEndOfPlay(s.handle, d->channel);
        {
            std::lock_guard<std::mutex> g(s.lock);
            if (ok) s.endedChannels &= ~(1u << d->channel);
        }
        post(IDIS_END_OF_PLAY, static_cast<WPARAM>(d->channel), 0);
        break;
    }
    default: break;  // traced only
    }
}

void CTalPlayerView::OnIdisFrame(const BYTE* record, int size) {
    // Later reads use fixed offsets in the record, so a shorter block is refused here.
    if (!record || size < IDIS_PICTURE_RECORD_SIZE || !m_pIdis) return;
    tagIdisViewState& s = *m_pIdis;
    if (record[27] != 1) return;
    const DWORD t = U32(record + 19), tick = U32(record + 23);
    {
        // Kept for IdisPlaybackControl, which tells the kit to hold at exactly this picture. The
        // four values are written under one lock so that they belong together.
        std::lock_guard<std::mutex> g(s.lock);
        s.lastFrameTime = t;
        s.lastFrameTick = tick;
        s.lastFrameCamera = record[18];
        s.frameArrived = true;
    }
    const bool video = record[28] == 1;
    // Read once, so the branch taken and the previous state stored at the end agree even if the UI
    // thread changes the state meanwhile.
    const int state = s.state.load();
    const HWND wnd = m_hWnd;
    const WPARAM w = static_cast<WPARAM>(s.connection.load());
    auto post = [&](UINT msg) {
        if (wnd && video) ::PostMessage(wnd, msg, w, static_cast<LPARAM>(t));
    };
    switch (state) {
    case 2: post(IDIS_PICTURE_MODE); break;
    case 3: post(IDIS_PICTURE_RANGE_END); break;
    case 4: post(IDIS_PICTURE_FIRST); break;
    case 6:
        // The kit goes on sending pictures until the UI thread leaves state 6, so just the first
        // one of the run is reported.
        if (s.previousState != 6 && wnd) ::PostMessage(wnd, IDIS_PICTURE_PLAYING, w, static_cast<LPARAM>(t));
        break;
    case 9: post(IDIS_PICTURE_START); break;
    case 10: post(IDIS_PICTURE_END); break;
    default:
        // Outside the search steps above, pictures are meant for the screen, as long as the gate
        // is open.
        if (IsStreamAccepted()) {
            BYTE title[64] = {};
            s.search.SearchCameraTitle(s.handle, record[18], 0, title);
            ZyviDrawPlayback(record, size);
            const DWORD now = GetTickCount();
            if (!s.pictureCount++) {
                s.firstTick = now;
                s.firstTime = t;
            }
            CConsole::Trace(
                "=========================================================== [%4d]TickEL=%6d, TimeEL=%d, Time=%d, "
                "Tick=%d \n",
                s.pictureCount, static_cast<int>(now - s.firstTick), static_cast<int>(t - s.firstTime),
                static_cast<int>(t), static_cast<int>(tick));
        }
        break;
    }
    s.previousState = state;
}

// The kit's thread: the checks, the backup copy, the decode and the pacing;
// the picture and the position then go over to the UI thread.
void CTalPlayerView::ZyviDrawPlayback(const BYTE* rec, int size) {
    tagIdisViewState& s = *m_pIdis;
    if (!IsStreamAccepted()) return;
    const time_t t = static_cast<time_t>(U32(rec + 19));
    const int control = m_nPlayControl.load() & 0xFFFF;
    // The low word alone gives the direction, without the jump flag 0x10000: 1 and 3 run forward,
    // 2 and 4 backward.
    const bool forward = control == 1 || control == 3, backward = control == 2 || control == 4;
    if ((forward && t > m_query[2]) || (backward && t < m_query[1])) {
        // Past the query window: the UI thread pauses.
        if (m_hWnd && !m_bAdapterPausePosted.exchange(true))
            ::PostMessage(m_hWnd, WM_VIEW_ADAPTER_PAUSE, RECORDER_IDIS, 0);
        return;
    }
    // A picture on the near side of the window is skipped without a pause. For forward play in a
    // window of 1000 to 2000, one at 990 is dropped here, while one at 2001 has already asked for
    // the pause above.
    if (t < m_query[1] || t > m_query[2]) return;
    const int channel = rec[18];
    // The seen mask has 32 bits, one per channel counted from 0.
    if (channel >= 32) return;
    if (!(s.seenMask & (1u << channel))) {
        // Later frames build on a key frame, so a channel's pictures are dropped until its first
        // one. IdisPlayFrom clears the mask, and the wait begins again after a jump.
        if (rec[16] != 0) return;  // a channel starts with a key frame
        s.seenMask |= 1u << channel;
    }
    const int width = U16(rec + 12), height = U16(rec + 14);
    if (m_nPageTab == 2 && m_pBackupPage) {
        // The record's time has whole seconds, so milliseconds are made up here: pictures in the
        // same second get 0, 34, 68 and so on, held at 999 from the 31st on. A new second starts
        // at 0.
        s.backupCounter = t == s.backupTime ? std::min(s.backupCounter + 34, 999) : 0;
        s.backupTime = t;
        ZYVI_FRAME_HEADER h{};
        h.dwLength = U32(rec + 8);
        h.dwTime = static_cast<DWORD>(t);
        h.wMillisecond = static_cast<WORD>(s.backupCounter);
        h.nZone = static_cast<SHORT>(m_pcZone.Zone);
        h.byDst = static_cast<BYTE>(m_pcZone.Dst);
        h.byType = rec[16] ? 1 : 0;
        // The backup header's width field takes the size code, not the pixels.
        h.wWidth = SizeCode(width, height);
        h.wHeight = static_cast<WORD>(rec[27] << 8 | rec[28]);
        h.wExtra = rec[17];
        h.wChannel = static_cast<WORD>(channel + 1);
        h.dwCodec = 0x50001;
        const int payload = static_cast<int>(U32(rec + 4));
        // A payload that is empty or longer than the data behind the record is not written.
        // Writing comes before decoding, so the backup also gets pictures the decoder gives no
        // result for.
        if (payload > 0 && size - IDIS_PICTURE_RECORD_SIZE >= payload) {
            h.dwLength = static_cast<DWORD>(payload);
            m_pBackupPage->WriteBackupVideoFrame(h, rec + IDIS_PICTURE_RECORD_SIZE);
        }
    }
    if (!m_pDecoder) return;
    const BYTE result = s.picture ? m_pDecoder->DecodeIdisFrame(rec, s.picture.get()) : 0;
    if (!result || rec[28] != 1) return;
    if (width <= 0 || height <= 0 || static_cast<DWORD>(width) * height * 4 > CVideoFrameBuffer::kCapacity) return;
    const DWORD tick = U32(rec + 23);
    // Backward play and forward play at a speed other than 1 are paced here. Sleeping on the kit's
    // thread holds up the delivery of the next picture too.
    if (backward || (forward && m_nPlaySpeed != 1)) {
        const DWORD wait = IdisPacingDelay(tick, s.lastTick, m_nPlaySpeed, GetTickCount() - s.lastPcTick);
        // A zero PC tick means there was no picture before, so the first one is shown without a
        // wait.
        if (s.lastPcTick && wait) Sleep(wait);
    }
    s.lastTick = tick;
    // Taken after the sleep, so the next picture's elapsed time counts from the moment this one
    // was let through.
    s.lastPcTick = GetTickCount();
    if (m_nPageTab != 0 && m_nPageTab != 2) return;
    if (!(m_masks[0] & (1u << channel))) return;
    unsigned generation;
    int tile;
    {
        // The sleep above can last up to 3 seconds, in which play may have been stopped or the
        // channels changed, so gate and mask are checked again under the lock. Tile and generation
        // are taken in the same step.
        std::lock_guard<std::mutex> g(m_streamLock);
        if (!m_bStreamAccepted) return;
        if (!IsChannelInMask(channel + 1, m_masks, m_masks + 2)) return;
        tile = ChannelToTileIndex(channel + 1, m_masks, m_masks + 2);
        if (tile < 0 || tile > 15) return;
        generation = m_nStreamGeneration.load();
    }
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = 32;
    bih.biSizeImage = static_cast<DWORD>(width) * height * 4;
    HandOverPicture(tile, bih, s.picture->Data(), t, generation);
    PostStreamState(generation, t, tile, 0);
}

// ---- the UI thread --------------------------------------------------------------------------

void CTalPlayerView::ShowRangeOnPages() {
    if (m_pRemote) m_pRemote->ShowRecordRange(m_firstRecord, m_lastRecord);
    if (m_pBackupPage) m_pBackupPage->ShowRecordRange(m_firstRecord, m_lastRecord, 1);
}

void CTalPlayerView::ShowMinutesOnPages(const BYTE* minutes) {
    if (m_pRemote) m_pRemote->ShowDayRecord(minutes);
    if (m_pBackupPage) m_pBackupPage->ShowDayRecord(minutes);
}

void CTalPlayerView::IdisLoadDay(int year, int month, int day) {
    if (!m_pIdis || year <= 0) return;
    tagIdisViewState& s = *m_pIdis;
    // Set before the request, because the minutes callback reads the state on the kit's thread to
    // decide whether to keep the data.
    s.state = 11;
    s.search.LoadRecTimes(s.handle, s.connection, static_cast<int>(Midnight(year, month, day)));
}

// Moves the search on, one answer at a time. After connecting, the dates lead to state 8, which
// loads the latest day; state 10 fetches the end picture, state 7 loads the earliest day and state
// 9 fetches the start picture. A jump goes through state 5, the day's minutes, and state 6, the
// first picture, before normal play.
LRESULT CTalPlayerView::OnIdisMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_pIdis) return 0;
    tagIdisViewState& s = *m_pIdis;
    const int w = static_cast<int>(wParam);
    // The step through DWORD keeps a time above 0x7FFFFFFF from being extended to a negative
    // number.
    const time_t at = static_cast<time_t>(static_cast<DWORD>(lParam));
    switch (message) {
    case IDIS_CONNECTED: {
        s.productId = s.search.GetProductId(s.handle, w);
        s.major = s.search.GetMajorVersion(s.handle, w);
        s.minor = s.search.GetMinorVersion(s.handle, w);
        s.cameraCount = s.search.GetCameraCount(s.handle, w);
        if (w != s.connection) break;
        int all[32];
        std::fill(std::begin(all), std::end(all), 1);
        s.search.SetCameraList(s.handle, w, all, s.cameraCount);
        s.search.SetCurrentChannel(s.handle, w, 0);
        m_nRecorderType = RECORDER_IDIS;
        if (s.connection < 0) break;
        m_nSession = s.connection;
        // The recorded dates start the search of the range.
        s.search.LoadRecDates(s.handle, w);
        break;
    }
    case IDIS_DISCONNECTED: {
        CConsole::Trace("==================================================\n");
        CConsole::Trace("Disconnected - %s\n", CIdisSearch::GetErrorText(static_cast<int>(lParam)));
        CConsole::Trace("==================================================\n");
        // Reason 1 leaves pages and device as they are. With other reasons the view is reset
        // before the message is shown, so nothing of the lost connection stays on screen behind
        // it.
        if (lParam != 1) {
            EndWaiting();
            ResetDevice();
            ClearMonitorsAndTimeline();
            ApplyRecordRange();
            ShowMessage(lParam == 2 ? 367 : 398);
            if (m_pRemote) m_pRemote->UpdateControls(2);
            if (m_pBackupPage) m_pBackupPage->UpdateControls(2);
            if (m_pControl) m_pControl->SetPlayState(2);
        }
        s.disconnectRequested = false;
        break;
    }
    case IDIS_DATES: {
        std::vector<IDIS_RECORDED_DATE> dates;
        time_t latest = 0;
        bool have;
        {
            std::lock_guard<std::mutex> g(s.lock);
            dates = s.dates;
            have = s.LatestDate(&latest);
        }
        // The calendar goes to the latest recorded month just when no month is chosen yet; a later
        // report of dates leaves the month being browsed alone.
        if (have && !m_browseYear) {
            const struct tm l = Local(latest);
            m_browseYear = l.tm_year + 1900;
            m_browseMonth = l.tm_mon + 1;
        }
        std::memset(m_dayFlags, 0, sizeof m_dayFlags);
        for (const auto& d : dates)
            if (d.year == m_browseYear && d.month == m_browseMonth && d.day >= 1 && d.day <= 31)
                m_dayFlags[d.day - 1] = 1;
        ApplyRecordMonth(m_browseYear, m_browseMonth, 1);
        // Without a connection or any date there is no day to load, and the search of the range
        // does not begin.
        if (w != -1 && have) {
            s.state = 8;
            s.search.LoadRecTimes(s.handle, w, static_cast<int>(latest));
        }
        break;
    }
    case IDIS_HOURS:
    case IDIS_MINUTES: {
        BYTE minutes[1440];
        {
            // Copied out so that the pages draw without holding the lock the kit's thread needs.
            std::lock_guard<std::mutex> g(s.lock);
            std::memcpy(minutes, s.minutes, sizeof minutes);
        }
        // Hours and minutes are the answers to the same request, and the state tells what it was
        // made for. States 5, 7 and 8 are left at once, so a second answer does not send the next
        // command twice.
        switch (s.state.load()) {
        case 5:
            ShowMinutesOnPages(minutes);
            s.state = 6;
            s.search.Playback(s.handle, s.connection, 9, static_cast<int>(s.resumeTime));
            break;
        case 7:
            s.state = 9;
            s.search.Playback(s.handle, s.connection, 6, -1);
            break;
        case 8:
            s.state = 10;
            s.search.Playback(s.handle, s.connection, 7, -1);
            break;
        case 11: ShowMinutesOnPages(minutes); break;
        default: break;
        }
        break;
    }
    case IDIS_MODE:
        if (lParam == 0) {
            s.searchMode = 0;
        } else {
            s.searchMode = 1;
            s.ResetQuery();
            s.search.QueryEvent(s.handle, s.connection, &s.query);
        }
        break;
    case IDIS_EVENTS:
        if (lParam > 0) s.search.LoadEventImage(s.handle, w, 0, 0);
        break;
    case IDIS_PICTURE_MODE:
        // Several pictures may be queued before the state changes; the first one sends the command
        // and the rest are ignored.
        if (s.state != 4) {
            s.state = 4;
            s.search.Playback(s.handle, s.connection, 7, -1);
        }
        break;
    case IDIS_PICTURE_RANGE_END:
        if (s.daySelected) {
            m_daySpanEnd = TimeOfDay(at);
            ShowDaySpan();
            s.daySelected = false;
        } else {
            // The last step of the search in event mode: the range's end came with
            // IDIS_PICTURE_FIRST and its start comes now, so the waiting ends and the kit goes
            // back to mode 0.
            m_firstRecord = at;
            ShowRangeOnPages();
            m_bFirstRangeHandled = true;
            s.recordInfoReady = true;
            EndWaiting();
            ChangeIdisSearchMode(0);
        }
        break;
    case IDIS_PICTURE_FIRST:
        // State 3 means an earlier picture was already handled. The picture that command 7 brought
        // gives the end of the range; command 6 then asks for the other end, which arrives in
        // state 3.
        if (s.state == 3) break;
        if (s.daySelected) {
            m_daySpanEnd = TimeOfDay(at);
            // With a day selected the known range can grow here but does not shrink.
            if (at > m_lastRecord) {
                m_lastRecord = at;
                ShowRangeOnPages();
            }
        } else {
            m_lastRecord = at;
        }
        s.state = 3;
        s.search.Playback(s.handle, s.connection, 6, -1);
        break;
    case IDIS_PICTURE_PLAYING:
        IdisWait(100);
        if (s.state != 6) break;
        if (s.daySelected) {
            s.state = 4;
            s.search.Playback(s.handle, s.connection, 7, -1);
        } else {
            // State 0 sends the pictures that follow to drawing instead of to a search step. The
            // jump flag must go as well, 0x10001 becoming 1, or the request would start another
            // jump and come back here.
            s.state = 0;
            m_nPlayControl = m_nPlayControl.load() & ~0x10000;
            IdisRequestPlaybackControl(m_nPlayControl.load(), m_nPlaySpeed, 0);
        }
        break;
    case IDIS_SPEED:
        CConsole::Trace("-----------------------------------------Channel=%d, Speed=%d \n", w,
                        static_cast<int>(lParam));
        IdisWait(500);
        if (lParam == 0) {
            // Second half of IdisPlaybackControl: the kit has come to a halt, so the stored
            // control is sent now. The flag is cleared first, so one halt resends it once. The
            // time matters for a jump and is ignored by the other controls.
            if (s.resumePending) {
                s.resumePending = false;
                ClearStreamAccepted();
                IdisRequestPlaybackControl(m_nPlayControl.load(), m_nPlaySpeed, s.resumeTime);
            }
            // The kit stopped: on the backup tab the part is written.
            if (m_nPageTab == 2 && m_pBackupPage) m_pBackupPage->FinishBackupPart(0, BACKUP_PART_IDIS);
        } else if (lParam == 2 || lParam == 3) {
            // The reported speed confirms the direction, 2 or 3 forward and -3 backward, and the
            // view's control follows it.
            SetStreamAccepted();
            m_nPlayControl = 1;
        } else if (lParam == -3) {
            SetStreamAccepted();
            m_nPlayControl = 2;
        }
        break;
    case IDIS_END_OF_PLAY:
        IdisPlaybackControl(0x100, m_nPlaySpeed, 0);
        if (m_pControl) m_pControl->ResetButtonBitmaps();
        break;
    case IDIS_PICTURE_START:
        m_firstRecord = at;
        CConsole::Trace("[IDIS INFO] Record Start Time=%d \n", static_cast<int>(at));
        ShowRangeOnPages();
        // Once the range has been found, a new start picture merely updates it and frees the
        // calendar. The first time, the day of the last recording is selected and loaded.
        if (s.recordInfoReady) {
            if (m_pRemote) m_pRemote->EnableCalendar(true);
            if (m_pBackupPage) m_pBackupPage->EnableCalendar(true);
            break;
        }
        {
            const struct tm l = Local(m_lastRecord);
            m_browseYear = m_selYear = l.tm_year + 1900;
            m_browseMonth = m_selMonth = l.tm_mon + 1;
            m_browseDay = m_selDay = l.tm_mday;
            if (m_pRemote) m_pRemote->SetSelectedDay(m_selYear, m_selMonth, m_selDay);
            if (m_pBackupPage) m_pBackupPage->SetSelectedDay(m_selYear, m_selMonth, m_selDay);
            LoadDayRecords(m_selYear, m_selMonth, m_selDay);
        }
        m_bFirstRangeHandled = true;
        s.recordInfoReady = true;
        EndWaiting();
        break;
    case IDIS_PICTURE_END: {
        // State 7 means the end was already taken; a further picture must not load the earliest
        // day again.
        if (s.state == 7) break;
        m_lastRecord = at;
        CConsole::Trace("[IDIS INFO] Record End Time=%d \n", static_cast<int>(at));
        time_t earliest = 0;
        bool have;
        {
            std::lock_guard<std::mutex> g(s.lock);
            have = s.EarliestDate(&earliest);
        }
        if (w != -1 && have) {
            s.state = 7;
            s.search.LoadRecTimes(s.handle, w, static_cast<int>(earliest));
        }
        break;
    }
    default: break;
    }
    return 0;
}

void CTalPlayerView::ChangeIdisSearchMode(int mode) {
    if (!m_pIdis) return;
    tagIdisViewState& s = *m_pIdis;
    s.searchMode = mode;
    // The kit counts the modes the other way round: mode 0 here is sent as 1, and mode 1 as 0.
    s.search.ChangeSearchMode(s.handle, s.connection, mode == 0 ? 1 : 0);
    IdisWait(500);
    if (mode == 1) {
        s.ResetQuery();
        // Set before the query, so that the picture it brings is reported as IDIS_PICTURE_MODE and
        // starts the search for the range.
        s.state = 2;
        s.search.QueryEvent(s.handle, s.connection, &s.query);
    }
}

void CTalPlayerView::IdisPlayFrom(time_t t, int control, int speed) {
    if (!m_pIdis) return;
    tagIdisViewState& s = *m_pIdis;
    // Applied once a range is known: in 1000 to 2000, a time of 2500 becomes 2000. With both ends
    // still equal the time is used as given.
    if (m_lastRecord > m_firstRecord) t = std::clamp(t, m_firstRecord, m_lastRecord);
    s.resumeTime = t;
    m_nPlaySpeed = speed;
    m_nPlayControl = control;
    ClearStreamAccepted(true);
    s.seenMask = 0;
    const struct tm l = Local(t);
    m_selYear = l.tm_year + 1900;
    m_selMonth = l.tm_mon + 1;
    m_selDay = l.tm_mday;
    // The day's minutes come first; the play starts when they have come.
    s.state = 5;
    s.search.LoadRecTimes(s.handle, s.connection, static_cast<int>(Midnight(m_selYear, m_selMonth, m_selDay)));
}

// Sends a control to the kit without a halt first. Jumps go through IdisPlayFrom; 0 and 0x100 send
// no command and just close the gate; an unknown control changes nothing.
void CTalPlayerView::IdisRequestPlaybackControl(int control, int speed, time_t t) {
    if (!m_pIdis) return;
    tagIdisViewState& s = *m_pIdis;
    CConsole::Trace("IDIS_RequestPlaybackControl Control=%d, Speed=%d, Time=%d \n", control, speed,
                    static_cast<int>(t));
    if (control & 0x10000) {
        m_nPlayControl = m_nPlayControl.load() | 0x10000;
        m_nPlaySpeed = speed;
        // A time outside the query window starts no jump, though control and speed have been
        // stored by then.
        if (t >= m_query[1] && t <= m_query[2]) IdisPlayFrom(t, control, speed);
        return;
    }
    int command;
    switch (control) {
    case 0:
    case 0x100:
        m_nPlayControl = control;
        ClearStreamAccepted();
        return;
    case 1:
        m_nPlaySpeed = speed;
        // Speeds 0 and 1 play with command 1, other speeds with command 3.
        command = speed != 0 && speed != 1 ? 3 : 1;
        break;
    case 2: command = 2; break;
    case 3: command = 5; break;
    case 4: command = 4; break;
    default: return;
    }
    // Stored before the command goes out, because ZyviDrawPlayback on the kit's thread takes the
    // direction from it to check the window and the pacing.
    m_nPlayControl = control;
    s.search.Playback(s.handle, s.connection, command, -1);
    SetStreamAccepted();
}

// Decides whether a control can go out at once or the running play must be halted first. The gate
// closes in either case, so pictures of the old play are not shown after the change.
void CTalPlayerView::IdisPlaybackControl(int control, int speed, time_t t) {
    if (!m_pIdis) return;
    tagIdisViewState& s = *m_pIdis;
    CConsole::Trace("IDIS_PlaybackControl Control=%d, Speed=%d, Time=%d \n", control, speed, static_cast<int>(t));
    ClearStreamAccepted();
    const int now = m_nPlayControl.load() & 0xFFFF;
    const int next = control & 0xFFFF;
    const bool goTo = (control & 0x10000) != 0;
    if (now == 0 || now == 0x100) {
        // Nothing runs, so another stop has nothing to do; a play or a jump goes out directly.
        if (!goTo && (next == 0 || next == 0x100)) return;
        IdisRequestPlaybackControl(control, speed, t);
        return;
    }
    if (now == 3 || now == 4) {
        IdisRequestPlaybackControl(control, speed, t);
        return;
    }
    bool arrived;
    DWORD lastTime, lastTick;
    int camera;
    {
        std::lock_guard<std::mutex> g(s.lock);
        arrived = s.frameArrived;
        lastTime = s.lastFrameTime;
        lastTick = s.lastFrameTick;
        camera = s.lastFrameCamera;
    }
    if (goTo) s.resumeTime = t;
    // Before the first picture there is no position to hold at, so the control is sent right away.
    if (!arrived) {
        IdisRequestPlaybackControl(control, speed, t);
        return;
    }
    // The library holds at the last picture; its speed report sends the new control.
    m_nPlayControl = goTo ? (m_nPlayControl.load() | 0x10000) : control;
    m_nPlaySpeed = speed;
    s.resumePending = true;
    // Command 0 with the time, tick and camera of the last picture. Play goes on in the IDIS_SPEED
    // handler, not here.
    s.search.PlaybackEx(s.handle, s.connection, 0, static_cast<int>(lastTime), static_cast<int>(lastTick), camera);
}

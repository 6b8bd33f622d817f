/*
 * Connects a recorder SDK to one application window by subclassing it, turning SDK messages into
 * session state, search steps and repackaged stream frames. A result travels from CooperativeProc
 * to Dispatch, whose return value decides whether the window hears of it; a running search returns
 * 0 and starts its next step until it ends. Raw data blocks go another way, from the SDK's
 * callback through a locked queue and a notifying thread, which tells the window that one waits.
 * The SDK and alarm receiver must be installed before the adapter is created, because its
 * constructor keeps the pointers it finds then.
 */
#include <playeradapters/RifaControl.h>

#include <zyvcommon/Console.h>

#include <algorithm>
#include <ctime>
#include <tuple>

// Breaks the time down in the host's local zone, with the full year and months from 1 to 12, so
// that ToTime can reverse it.
RIFA_DATETIME RIFA_DATETIME::FromTime(time_t t) {
    struct tm l {};
    localtime_r(&t, &l);
    return RIFA_DATETIME{l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec};
}

time_t RIFA_DATETIME::ToTime() const {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // With -1, mktime works out itself whether daylight saving applies on that date; the zero left
    // by the initialiser would force standard time and shift summer times.
    fields.tm_isdst = -1;
    return mktime(&fields);
}

namespace {
IRifaSdk s_noSdk;
IRifaSdk* s_pSdk = nullptr;
IRifaAlarmReceiver s_noAlarm;
IRifaAlarmReceiver* s_pAlarm = nullptr;
CRifaControl* s_pRifa = nullptr;
// Kept at file scope because a window procedure gets no object pointer; there is room for one
// subclassed window at a time.
WNDPROC s_prevProc = nullptr;

// Orders keys by year, month, day and hour. An unset field is -1 and sorts first, so the entry for
// a whole month stands before the days of that month.
auto Tie(const RifaKey& k) { return std::tie(k.year, k.month, k.day, k.hour); }
// Search requests spell "not set" as 255, where the date list uses -1.
int Wire(int v) { return v == -1 ? 255 : v; }

// A time of the SDK broken down as UTC and rebuilt as local time.
DWORD Normalise(DWORD t) {
    const time_t v = static_cast<time_t>(t);
    struct tm f {};
    gmtime_r(&v, &f);
    // The fields hold UTC digits that mktime now reads as local time. On a host at UTC+2, 43200
    // (12:00 UTC) becomes 36000, which local conversion shows as 12:00 again.
    f.tm_isdst = -1;
    return static_cast<DWORD>(mktime(&f));
}

void OnResponse(int major, int error) {
    CConsole::Trace("OnReceivedRespone: major_code[%d], errorcode[%d]\n", major, error);
}
void OnError(int message, int error) { CConsole::Trace("OnReceivedError: error_msg[%d], errorcode[%d]\n", message, error); }
void OnAlarmData(const BYTE*, DWORD) {}
}  // namespace

IRifaSdk* GetRifaSdk() { return s_pSdk ? s_pSdk : &s_noSdk; }
// The object is not owned here and must outlive its users. An adapter that already exists keeps
// the SDK it was built with.
void SetRifaSdk(IRifaSdk* sdk) { s_pSdk = sdk; }
IRifaAlarmReceiver* GetRifaAlarmReceiver() { return s_pAlarm ? s_pAlarm : &s_noAlarm; }
void SetRifaAlarmReceiver(IRifaAlarmReceiver* r) { s_pAlarm = r; }

// ---- dates -------------------------------------------------------------------------------

int CRifaDateList::Find(const RifaKey& key) const {
    // Matches all four fields exactly, -1 included, so a key for a whole day does not find that
    // day's hour entries; Contains does that.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].key == key) return static_cast<int>(i);
    return -1;
}

// Treats the first field set to -1 as "any from here down". The key {2024, 5, -1, -1} is contained
// as soon as one entry of May 2024 exists, whether it stands for the month, a day or an hour. With
// an hour given, the match must be exact.
bool CRifaDateList::Contains(const RifaKey& k) const {
    if (k.hour != -1) return Find(k) >= 0;
    if (k.year == -1) return false;
    for (const auto& e : m_entries) {
        if (e.key.year != k.year) continue;
        if (k.month == -1) return true;
        if (e.key.month != k.month) continue;
        if (k.day == -1 || e.key.day == k.day) return true;
    }
    return false;
}

// Gives the first entry strictly greater than the key, or -1 if there is none. Callers must turn
// -1 into GetCount() before InsertAt, which would take -1 as the front of the list.
int CRifaDateList::FindInsertPos(const RifaKey& key) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (Tie(m_entries[i].key) > Tie(key)) return static_cast<int>(i);
    return -1;
}

// Out-of-range positions are clamped to the front or the end. The order is not checked, so the
// caller has to supply a position that keeps the list sorted, as FindInsertPos relies on it.
void CRifaDateList::InsertAt(int index, RifaDateEntry entry) {
    if (index <= 0) m_entries.insert(m_entries.begin(), std::move(entry));
    else if (index >= GetCount()) m_entries.push_back(std::move(entry));
    else m_entries.insert(m_entries.begin() + index, std::move(entry));
}

void CRifaDateList::RemoveAt(int index) {
    if (index >= 0 && index < GetCount()) m_entries.erase(m_entries.begin() + index);
}

// ---- timeline segments ---------------------------------------------------------------------

CRifaTimelineBuilder::CRifaTimelineBuilder(const DWORD zone[3], std::vector<RIFA_SEGMENT>* output)
    : m_pOut(output ? output : &m_own) {
    // A null zone counts as three zeros. A null output makes the builder fill its own vector;
    // otherwise the caller's vector is written to directly and must outlive the builder.
    for (int i = 0; i < 3; ++i) m_zone[i] = zone ? zone[i] : 0;
}

void CRifaTimelineBuilder::Emit(DWORD t, DWORD code, int camera) {
    RIFA_SEGMENT s{};
    s.time = t;
    // The first zone word packs two values: 0x003C0078 gives zone 0x78 (120) and, from bits 16 to
    // 23, dst 0x3C (60).
    s.zone = static_cast<WORD>(m_zone[0] & 0xFFFF);
    s.dst = static_cast<BYTE>((m_zone[0] >> 16) & 0xFF);
    s.code = code;
    s.camera = static_cast<DWORD>(camera & 0xFF);
    m_pOut->push_back(s);
}

// Ends the recording at the last record's end, together with the flag intervals still open, so
// that no begin code is left without its end code.
void CRifaTimelineBuilder::Close(int camera) {
    Emit(m_lastEnd, 0x20003, camera);
    if (m_mark2) Emit(m_lastEnd, 0x20006, camera);
    if (m_mark4) Emit(m_lastEnd, 0x2000C, camera);
}

// Turns each chosen camera's minute records into begin, continue and end codes. Records are picked
// by their start: from is inclusive, to is exclusive, and a to of 0 means no upper limit. With
// clear false the segments are appended to what the output already holds.
void CRifaTimelineBuilder::AddChannelRecords(const RifaDateEntry& entry, DWORD mask, bool clear, DWORD from, DWORD to) {
    if (clear) m_pOut->clear();
    for (const RifaChannelRecords& ch : entry.video) {
        // Bit 0 of the mask stands for camera 1. The range test comes first because it keeps the
        // shift between 0 and 31.
        if (ch.camera < 1 || ch.camera > 32 || !(mask & (1u << (ch.camera - 1)))) continue;
        ClearState();
        for (const RIFA_MINUTE_RECORD& r : ch.minutes) {
            if (r.start < from) continue;
            // Stopping here, rather than skipping, needs the minutes to be in ascending order of
            // start.
            if (to != 0 && r.start >= to) break;
            // A record that does not start exactly where the last one ended is a gap: the old run
            // is closed at its own end and a new one begins. Unbroken minutes from 1000 to 1360
            // give 0x20001 at 1000, 0x20002 at 1300, since 300 seconds have passed, and 0x20003 at
            // 1360.
            if (m_lastEnd != 0 && r.start != m_lastEnd) {
                Close(ch.camera);
                ClearState();
                Emit(r.start, 0x20001, ch.camera);
                m_lastMark = r.start;
            } else if (m_lastMark == 0) {
                Emit(r.start, 0x20001, ch.camera);
                m_lastMark = r.start;
            } else if (r.start >= m_lastMark + 300) {
                Emit(r.start, 0x20002, ch.camera);
                m_lastMark = r.start;
            }
            m_lastEnd = r.end;
            // Runs the same begin and continue scheme for one flag bit. The mark is 0 while no
            // interval is open and otherwise holds the time of the last code sent for it, which is
            // why it is passed by reference and kept between records.
            auto interval = [&](BYTE bit, DWORD& mark, DWORD begin, DWORD more, DWORD end) {
                if (r.flags & bit) {
                    if (mark == 0) {
                        Emit(r.start, begin, ch.camera);
                        mark = r.start;
                    } else if (r.start >= mark + 300) {
                        Emit(r.start, more, ch.camera);
                        mark = r.start;
                    }
                } else if (mark != 0) {
                    Emit(r.end, end, ch.camera);
                    mark = 0;
                }
            };
            interval(0x02, m_mark2, 0x20004, 0x20005, 0x20006);
            interval(0x04, m_mark4, 0x2000A, 0x2000B, 0x2000C);
        }
        // A camera with no record in the range has no last end, so it gets no closing codes.
        if (m_lastEnd) Close(ch.camera);
        ClearState();
    }
}

// ---- the adapter ------------------------------------------------------------------------------

CRifaControl* CreateRifaControl() {
    // Repeated calls return the same object. It must be destroyed through DestroyRifaControl,
    // which also clears the pointer the static callbacks go by.
    if (!s_pRifa) s_pRifa = new CRifaControl;
    return s_pRifa;
}
CRifaControl* GetRifaControl() { return s_pRifa; }
void DestroyRifaControl() {
    delete s_pRifa;
    s_pRifa = nullptr;
}

CRifaControl::CRifaControl() : m_pSdk(GetRifaSdk()), m_pAlarm(GetRifaAlarmReceiver()) {
    m_notify.CreateThread();
    m_pAlarm->Ordinal1_RegisterCallbacks(&OnResponse, &OnError);
    m_pAlarm->Ordinal2_RegisterData(&OnAlarmData);
    // Registers the data callback while the global pointer is still unset; QueueData drops blocks
    // until CreateRifaControl has stored it.
    SetDataMode(0);
}

CRifaControl::~CRifaControl() {
    {
        std::lock_guard<std::recursive_mutex> g(m_sessionLock);
        for (const auto& s : m_sessions) m_pAlarm->Ordinal6_Disconnect(s->handle);
    }
    m_duplex.Stop();
    // Sources of new work are cut off before the thread and the queue go: without this, the SDK
    // could still queue a block and post to a thread that is being destroyed.
    m_pSdk->SetCallbacks(nullptr, nullptr, nullptr);
    // The window may outlive the adapter, so it gets its own procedure back.
    if (m_hCooperative.load() && s_prevProc) SetWindowLongPtr(m_hCooperative, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_prevProc));
    m_hCooperative = nullptr;
    s_prevProc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(m_sessionLock);
        m_sessions.clear();
    }
    m_pAlarm->Ordinal1_RegisterCallbacks(nullptr, nullptr);
    m_pAlarm->Ordinal2_RegisterData(nullptr);
    m_notify.DestroyThread();
    m_queueLock.Lock();
    m_queue.clear();
    m_queueLock.Unlock();
}

// Only mode 0 feeds the queue. In other modes QueueData is unregistered, so no new blocks arrive,
// though those already waiting stay until taken.
void CRifaControl::SetDataMode(int mode) {
    m_nDataMode = mode;
    if (mode == 0) {
        m_pSdk->SetCallbacks(&CRifaControl::QueueData, nullptr, nullptr);
        m_pSdk->SetDataType(0);
    } else {
        m_pSdk->SetCallbacks(nullptr, &CRifaControl::IgnoreData, &CRifaControl::IgnoreData);
        m_pSdk->SetDataType(1);
    }
}

// ---- the data callback's queue ------------------------------------------------------------

namespace {
constexpr size_t kMostQueued = 64;
}

// On the SDK's thread: a copy of the block, queued while at most 64 wait.
void CRifaControl::QueueData(DWORD value1, DWORD value2, const RIFA_DATA_RECORD* record) {
    CRifaControl* self = s_pRifa;
    if (!self || !record) return;
    self->m_queueLock.Lock();
    // With 64 waiting one more is accepted, so a single calling thread can bring the queue to 65.
    // Beyond that the new block is dropped without a message and the older ones are kept.
    const bool room = self->m_queue.size() <= kMostQueued;
    self->m_queueLock.Unlock();
    if (!room) return;
    // The copy is made outside the lock, so a large block does not hold up TakeQueued.
    auto block = std::make_unique<RifaQueuedBlock>();
    block->value1 = value1;
    block->value2 = value2;
    block->record = *record;
    if (record->data && record->size) block->data.assign(record->data, record->data + record->size);
    // The copied record still points at the SDK's memory. Size and pointer are redirected to the
    // block's own bytes, which stay put when the owning pointer moves through the queue. A null
    // data pointer with a nonzero size ends up as size 0.
    block->record.size = static_cast<DWORD>(block->data.size());
    block->record.data = block->data.data();
    self->m_queueLock.Lock();
    self->m_queue.push_back(std::move(block));
    self->m_queueLock.Unlock();
    self->m_notify.PostMessageA(WM_RIFA_THREAD_QUEUED, 0, 0);
}

// Hands over the oldest block and its ownership, or null when nothing waits.
std::unique_ptr<RifaQueuedBlock> CRifaControl::TakeQueued() {
    m_queueLock.Lock();
    std::unique_ptr<RifaQueuedBlock> block;
    if (!m_queue.empty()) {
        block = std::move(m_queue.front());
        m_queue.pop_front();
    }
    m_queueLock.Unlock();
    return block;
}

int CRifaControl::GetQueuedCount() {
    m_queueLock.Lock();
    const int n = static_cast<int>(m_queue.size());
    m_queueLock.Unlock();
    return n;
}

void CRifaControl::CNotifyThread::OnMessage(UINT message, WPARAM, LPARAM) {
    const HWND window = m_pOwner->m_hCooperative.load();
    // With no window the message is lost but the block stays queued, so a window set later is not
    // told of it by this message.
    if (!window) return;
    // SendNotifyMessage does not wait for a window of another thread, so a slow window cannot
    // stall this one.
    if (message == WM_RIFA_THREAD_QUEUED) ::SendNotifyMessage(window, WM_RIFA_QUEUED, 0, 0);
    else if (message == WM_RIFA_THREAD_QUEUED_END) ::SendNotifyMessage(window, WM_RIFA_QUEUED_END, 0, 0);
}

// ---- two-way sound ---------------------------------------------------------------------------

bool CRifaDuplexAudio::Prepare(int channels, int rate, int bits, bool smallBuffers) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(rate);
    f.wBitsPerSample = static_cast<WORD>(bits);
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    // For one channel at 8000 samples of 16 bits, the block is 2 bytes and the rate 16000 bytes
    // per second.
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    // The query flag only asks whether a device takes the format and opens nothing. On refusal the
    // format and buffer choice stored earlier stay as they were.
    if (waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) return false;
    m_format = f;
    m_bSmallBuffers = smallBuffers;
    return true;
}

bool CRifaDuplexAudio::Start(int session) {
    if (m_hIn.load()) return false;
    if (m_format.wFormatTag != WAVE_FORMAT_PCM) return false;
    // At 16000 bytes per second these sizes hold 160 and 200 milliseconds of sound.
    m_dwBufferSize = m_bSmallBuffers ? 2560 : 3200;
    m_copy.assign(m_dwBufferSize, 0);
    // Session and capture flag are set before the device opens because the callback reads both on
    // another thread; a failed open takes them back.
    m_session = session;
    m_bCapturing = true;
    HWAVEIN h = nullptr;
    if (waveInOpen(&h, WAVE_MAPPER, &m_format, reinterpret_cast<DWORD_PTR>(&CRifaDuplexAudio::OnWaveIn),
                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        m_bCapturing = false;
        m_session = -1;
        return false;
    }
    m_hIn = h;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        m_buffers[i].assign(m_dwBufferSize, 0);
        m_headers[i] = WAVEHDR{};
        m_headers[i].lpData = m_buffers[i].data();
        m_headers[i].dwBufferLength = m_dwBufferSize;
        ok = waveInPrepareHeader(h, &m_headers[i], sizeof(WAVEHDR)) == MMSYSERR_NOERROR &&
             waveInAddBuffer(h, &m_headers[i], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
    }
    if (ok) ok = waveInStart(h) == MMSYSERR_NOERROR;
    // The handle is already stored, so Close can undo a partial start: it resets the device and
    // unprepares just the headers that were given a buffer.
    if (!ok) Close();
    return ok;
}

void CRifaDuplexAudio::Stop() { Close(); }

void CRifaDuplexAudio::Close() {
    // Cleared first, because waveInReset hands back the pending buffers and OnData would otherwise
    // queue them again.
    m_bCapturing = false;
    const HWAVEIN h = m_hIn.load();
    if (h) {
        waveInStop(h);
        // The reset returns the buffers still held by the device; waveInClose fails while some are
        // outstanding. Their memory is released further down, after the device has let go of them.
        waveInReset(h);
        for (WAVEHDR& header : m_headers)
            if (header.lpData) waveInUnprepareHeader(h, &header, sizeof(WAVEHDR));
        waveInClose(h);
        m_hIn = nullptr;
    }
    for (int i = 0; i < 3; ++i) {
        m_headers[i] = WAVEHDR{};
        m_buffers[i].clear();
        m_buffers[i].shrink_to_fit();
    }
    m_session = -1;
}

void CALLBACK CRifaDuplexAudio::OnWaveIn(HWAVEIN h, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (msg != WIM_DATA || !instance || !param1) return;
    reinterpret_cast<CRifaDuplexAudio*>(instance)->OnData(h, reinterpret_cast<WAVEHDR*>(param1));
}

// On the sound input's thread: a whole buffer goes to the session, and the
// buffer is queued again while capture runs.
void CRifaDuplexAudio::OnData(HWAVEIN h, WAVEHDR* header) {
    if (!(header->dwFlags & WHDR_DONE)) return;
    header->dwFlags = 0;
    waveInUnprepareHeader(h, header, sizeof(WAVEHDR));
    const int session = m_session.load();
    CRifaControl* rifa = GetRifaControl();
    // Only completely filled buffers are sent. A shorter one, such as a reset returns, is dropped,
    // since the SDK call passes the fixed buffer size.
    if (header->dwBytesRecorded == m_dwBufferSize && m_hIn.load() && rifa && session != -1 && m_bCapturing) {
        std::copy_n(header->lpData, m_dwBufferSize, m_copy.begin());
        rifa->Sdk()->DuplexAudioData(session, m_copy.data(), m_dwBufferSize);
    }
    if (m_bCapturing && waveInPrepareHeader(h, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
        waveInAddBuffer(h, header, sizeof(WAVEHDR));
}

void CRifaControl::SetVideoColorBit(int bits) { m_pSdk->SetVideoColorBit(bits); }

void CRifaControl::SetCooperativeWindow(HWND window) {
    // The old window is released before a new one is taken, as there is just one slot for the
    // previous procedure. A null window therefore only detaches.
    if (m_hCooperative.load() && s_prevProc)
        SetWindowLongPtr(m_hCooperative, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_prevProc));
    m_hCooperative = nullptr;
    s_prevProc = nullptr;
    if (!window) return;
    const LONG_PTR prev = SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CooperativeProc));
    if (!prev) return;
    s_prevProc = reinterpret_cast<WNDPROC>(prev);
    m_hCooperative = window;
    m_pSdk->SetCooperative(window);
}

// Returns the SDK's handle, or a negative value on failure. Flag bit 0 also asks for the alarm
// connection, and if that fails the whole connection is undone. A handle is not yet proof of
// success: the outcome comes later as RIFA_KIND_CONNECT.
int CRifaControl::Connect(const char* address, int port, const char* user, const char* password, int flags) {
    const int handle = m_pSdk->Connect(address, port, user, password);
    if (handle < 0) return handle;
    {
        std::lock_guard<std::recursive_mutex> g(m_sessionLock);
        auto s = std::make_unique<RifaSession>();
        s->handle = handle;
        m_sessions.push_back(std::move(s));
    }
    if ((flags & 1) && m_pAlarm->Ordinal5_Connect(handle, address, port) < 0) {
        m_pSdk->Disconnect(handle);
        std::lock_guard<std::recursive_mutex> g(m_sessionLock);
        m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(),
                                        [&](const auto& s) { return s->handle == handle; }),
                         m_sessions.end());
        return -1;
    }
    return handle;
}

// The session stays owned by the list, so the pointer is good only until the session is removed.
// Dispatch keeps the lock while it uses one, and the lock is recursive because this method takes
// it again.
RifaSession* CRifaControl::FindSession(int handle) {
    std::lock_guard<std::recursive_mutex> g(m_sessionLock);
    for (const auto& s : m_sessions)
        if (s->handle == handle) return s.get();
    return nullptr;
}

int CRifaControl::GetSessionCount() {
    std::lock_guard<std::recursive_mutex> g(m_sessionLock);
    return static_cast<int>(m_sessions.size());
}

// ---- the cooperative window ------------------------------------------------------------------

LRESULT CALLBACK CRifaControl::CooperativeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC prev = s_prevProc;
    // Without a previous procedure the message is answered with 0. The wParam often points to a
    // local result, so the receiver may use it only during the call.
    auto passOn = [&](UINT m, WPARAM w) { return prev ? CallWindowProc(prev, hwnd, m, w, lParam) : 0; };
    switch (msg) {
    case WM_RIFA_RESULT: {
        const auto* notice = reinterpret_cast<const RIFA_RESULT_NOTICE*>(wParam);
        RIFA_RESULT r{notice ? notice->session : -1, notice ? notice->kind : 0, RIFA_OK};
        if (!s_pRifa) return passOn(WM_RIFA_RESULT, reinterpret_cast<WPARAM>(&r));
        // A 0 from Dispatch means the message is used up or a search goes on, and the window hears
        // nothing. Otherwise Dispatch may have changed the result, which is why the outgoing
        // message is chosen afterwards.
        if (s_pRifa->Dispatch(&r, wParam, lParam) == 0) return 1;
        return passOn(r.result != RIFA_OK ? WM_RIFA_ERROR : WM_RIFA_RESULT, reinterpret_cast<WPARAM>(&r));
    }
    case WM_RIFA_ERROR: {
        RIFA_RESULT r{};
        // Working on a copy lets a search step change the result without writing into the sender's
        // structure.
        if (const auto* in = reinterpret_cast<const RIFA_RESULT*>(wParam)) r = *in;
        if (!s_pRifa) return passOn(WM_RIFA_ERROR, reinterpret_cast<WPARAM>(&r));
        if (s_pRifa->Dispatch(&r, wParam, lParam) == 0) return 1;
        // A search that ends well after a failed step (an hour without
        // recordings on the way down a day) ends as a success.
        return passOn(r.result == RIFA_OK ? WM_RIFA_RESULT : WM_RIFA_ERROR, reinterpret_cast<WPARAM>(&r));
    }
    case WM_RIFA_LIVE_FRAME:
    case WM_RIFA_AUDIO_FRAME:
    case WM_RIFA_RECORDED_FRAME: {
        // Frame messages carry the session handle itself in wParam and the frame in lParam. The
        // message number serves as the kind, so Dispatch can handle frames and results in one
        // switch.
        RIFA_RESULT r{static_cast<int>(wParam), msg, RIFA_OK};
        if (!s_pRifa) return passOn(msg, reinterpret_cast<WPARAM>(&r));
        if (s_pRifa->Dispatch(&r, wParam, lParam) == 0) return 1;
        return passOn(msg, reinterpret_cast<WPARAM>(&r));
    }
    default: return passOn(msg, wParam);
    }
}

int CRifaControl::Dispatch(RIFA_RESULT* r, WPARAM, LPARAM lParam) {
    std::lock_guard<std::recursive_mutex> g(m_sessionLock);
    RifaSession* s = FindSession(r->session);
    const bool ok = r->result == RIFA_OK;
    auto removeSession = [&] {
        m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(),
                                        [&](const auto& x) { return x->handle == r->session; }),
                         m_sessions.end());
    };
    switch (r->kind) {
    case RIFA_KIND_CONNECT:
        // Connect recorded the session before the outcome was known, so a failure removes it here.
        if (!ok) removeSession();
        ResetSearch();
        return 1;
    case RIFA_KIND_DISCONNECTED:
        m_pAlarm->Ordinal6_Disconnect(r->session);
        removeSession();
        return 1;
    case RIFA_KIND_LIVE_VIDEO_OFF:
        if (s) s->liveVideo = 0;
        return 1;
    case RIFA_KIND_LIVE_AUDIO_OFF:
        if (s) s->liveAudio = 0;
        return 1;
    case RIFA_KIND_LIVE_VIDEO_START:
    case RIFA_KIND_LIVE_VIDEO_STOP:
    case RIFA_KIND_LIVE_AUDIO_START:
    case RIFA_KIND_LIVE_AUDIO_STOP: {
        if (!ok || !s) return 1;
        const bool video = r->kind == RIFA_KIND_LIVE_VIDEO_START || r->kind == RIFA_KIND_LIVE_VIDEO_STOP;
        const bool start = r->kind == RIFA_KIND_LIVE_VIDEO_START || r->kind == RIFA_KIND_LIVE_AUDIO_START;
        DWORD& bits = video ? s->liveVideo : s->liveAudio;
        // The result does not say which channel changed, so the SDK is asked about all 16. A start
        // only sets bits and a stop only clears them: channel 3 found running after a start sets
        // bit 2, value 4.
        for (int ch = 1; ch <= 16; ++ch) {
            const bool running = video ? m_pSdk->LiveVideoIsStart(r->session, ch) : m_pSdk->LiveAudioIsStart(r->session, ch);
            if (start && running) bits |= 1u << (ch - 1);
            if (!start && !running) bits &= ~(1u << (ch - 1));
        }
        return 1;
    }
    case RIFA_KIND_DATE: return DateResult(r, s);
    case RIFA_KIND_VIDEO: return VideoResult(r, s);
    case RIFA_KIND_AUDIO: return AudioResult(r, s);
    case RIFA_KIND_DUPLEX_READY:
        if (ok) {
            RIFA_DEVICE_INFO info{};
            // Capture is mono, 8000 samples of 16 bits, with the smaller buffers for models
            // beginning with "MV". If a step fails there is no capture, yet the result is still
            // passed on unchanged.
            if (m_pSdk->GetDeviceInfo(r->session, &info) == RIFA_OK &&
                m_duplex.Prepare(1, 8000, 16, info.model[0] == 'M' && info.model[1] == 'V'))
                m_duplex.Start(r->session);
        }
        return 1;
    case RIFA_KIND_DUPLEX_END:
        m_duplex.Stop();
        return 1;
    case WM_RIFA_LIVE_FRAME:
    case WM_RIFA_RECORDED_FRAME:
    case WM_RIFA_AUDIO_FRAME:
        ResendFrame(r->session, r->kind, reinterpret_cast<const RIFA_FRAME*>(lParam));
        // The window gets the frame as WM_RIFA_STREAM instead, so the original message ends here.
        return 0;
    default: return 1;
    }
}

// ---- frames -------------------------------------------------------------------------------------

void CRifaControl::ResendFrame(int session, UINT message, const RIFA_FRAME* f) {
    if (!f || !m_hCooperative.load()) return;
    // The frame's fields are read as the host's local time, as Normalise does for recorded
    // minutes, so both can be compared.
    const DWORD t =
        static_cast<DWORD>(RIFA_DATETIME{f->year, f->month, f->day, f->hour, f->minute, f->second}.ToTime());
    ZYVI_FRAME_HEADER d{};
    d.dwTime = t;
    d.wMillisecond = f->millisecond;
    d.nZone = static_cast<SHORT>(m_zoneMinutes);
    d.byDst = static_cast<BYTE>(m_dstMinutes);
    if (message == WM_RIFA_AUDIO_FRAME) {
        DWORD code = 0;
        if (f->type == 3) code = 0x30011;
        else if (f->type == 4) code = 0x30003;
        else if (f->type == 5) code = 0x11006;
        else return;
        // Audio channels are raised by one here, while the video branch passes its channel on
        // unchanged.
        d.wChannel = static_cast<WORD>(f->channel + 1);
        d.dwCodec = code;
        const DWORD part = f->size / 5;
        RIFA_STREAM_CODE c{session, 0x30103};
        for (DWORD i = 0; i < 5; ++i) {
            // The last part carries what five equal parts leave over.
            d.dwLength = i == 4 ? f->size - 4 * part : part;
            RIFA_STREAM_FRAME frame{&d, f->data ? f->data + i * part : nullptr};
            ::SendMessage(m_hCooperative, WM_RIFA_STREAM, reinterpret_cast<WPARAM>(&c), reinterpret_cast<LPARAM>(&frame));
        }
        return;
    }
    DWORD codec = 0;
    if (f->type == 0) codec = 13;
    else if (f->type == 1) codec = 8;
    else if (f->type == 2) codec = 28;
    else return;
    d.dwLength = f->size;
    d.byType = f->key != 0 ? 1 : 0;
    // Source bits 1, 2 and 3 become 1, 2 and 8, so flags of 0x0A give 9.
    d.wFlags = static_cast<WORD>(((f->flags & 0x02) ? 1 : 0) + ((f->flags & 0x04) ? 2 : 0) + ((f->flags & 0x08) ? 8 : 0));
    d.wExtra = f->value;
    d.wChannel = static_cast<WORD>(f->channel);
    d.dwCodec = codec;
    RIFA_STREAM_CODE c{session, message == WM_RIFA_LIVE_FRAME ? 0x30007u : 0x30004u};
    RIFA_STREAM_FRAME frame{&d, f->data};
    ::SendMessage(m_hCooperative, WM_RIFA_STREAM, reinterpret_cast<WPARAM>(&c), reinterpret_cast<LPARAM>(&frame));
}

// ---- searches -------------------------------------------------------------------------------------

int CRifaControl::EndSearch(RIFA_RESULT* r, bool ok) {
    // Returns 1 for success and failure alike, so that the window is told the search is over; the
    // outcome itself travels in the result.
    r->result = ok ? RIFA_OK : RIFA_FAILED;
    return 1;
}

bool CRifaControl::StartDateSearch(int session) {
    RIFA_DEVICE_INFO info{};
    if (m_pSdk->GetDeviceInfo(session, &info) != RIFA_OK) return false;
    RifaSession* s = FindSession(session);
    if (!s) return false;
    // The old dates go before the request, as DateResult builds the list up answer by answer. A
    // false from the request therefore leaves the list empty.
    s->dates.Clear();
    return m_pSdk->Search(session, info.firstYear, 0, 255, 255, 0) == RIFA_OK;
}

// Each answer triggers the next request. First the months of each year are collected, then each
// month entry is replaced by its days; 0 is returned while a request is under way.
int CRifaControl::DateResult(RIFA_RESULT* r, RifaSession* s) {
    if (!s) return EndSearch(r, false);
    RIFA_DATE_ANSWER a;
    if (!m_pSdk->GetDateAnswer(r->session, &a)) a = RIFA_DATE_ANSWER{-1, -1, -1, {}};
    const bool ok = r->result == RIFA_OK;
    CRifaDateList& list = s->dates;
    if (a.month != -1) {
        int at = list.Find({a.year, a.month, a.day, -1});
        if (at >= 0) list.RemoveAt(at);
        // After a removal the index already points at the gap, so a position is looked up only
        // when the entry was not there.
        if (at < 0) at = list.FindInsertPos({a.year, a.month, a.day, -1});
        if (at < 0) at = list.GetCount();
        if (ok)
            for (auto v = a.values.rbegin(); v != a.values.rend(); ++v) {
                RifaDateEntry e;
                e.key = a.day == -1 ? RifaKey{a.year, a.month, *v, -1} : RifaKey{a.year, a.month, a.day, *v};
                list.InsertAt(at, std::move(e));
            }
        // The next month not yet refined.
        const int next = list.FindInsertPos({a.year, a.month, 31, -1});
        if (next < 0) {
            for (int i = 0; i < list.GetCount(); ++i)
                CConsole::Trace("Search Result : Year [%d], Month[%d], Day[%d]\n", list.At(i).key.year,
                                list.At(i).key.month, list.At(i).key.day);
            // One failed month does not fail the search: its entry is gone, and success depends on
            // whether any date is left.
            return EndSearch(r, list.GetCount() > 0);
        }
        const RifaKey k = list.At(next).key;
        if (m_pSdk->Search(r->session, k.year, 0, Wire(k.month), Wire(k.day), 0) != RIFA_OK) return EndSearch(r, false);
        return 0;
    }
    if (ok)
        for (int v : a.values) {
            RifaDateEntry e;
            e.key = RifaKey{a.year, v, -1, -1};
            list.InsertAt(list.GetCount(), std::move(e));
        }
    RIFA_DEVICE_INFO info{};
    const bool known = m_pSdk->GetDeviceInfo(r->session, &info) == RIFA_OK;
    // The months are complete once the device covers a single year, its range is unknown or its
    // last year has been passed. Refinement then starts at the first entry.
    if (!known || info.lastYear == info.firstYear || info.lastYear < a.year) {
        if (list.GetCount() == 0) return EndSearch(r, false);
        const RifaKey k = list.GetHead();
        if (m_pSdk->Search(r->session, k.year, 0, Wire(k.month), Wire(k.day), 0) != RIFA_OK) return EndSearch(r, false);
        return 0;
    }
    if (m_pSdk->Search(r->session, a.year + 1, 0, 255, 255, 0) != RIFA_OK) return EndSearch(r, false);
    return 0;
}

// An hour of -1 searches the whole day, from hour 23 down to 0. The return value 1 only says that
// the first request was accepted. The search state is shared by all sessions, so one search must
// end before another begins.
int CRifaControl::SearchDate(int session, int year, int month, int day, int hour, DWORD value) {
    RifaSession* s = FindSession(session);
    if (!s) return 0;
    m_search.value = value;
    RIFA_RESULT r{session, RIFA_KIND_VIDEO, RIFA_OK};
    if (VideoStep(&r, s, year, month, day, hour, hour == -1) == 0) return 1;
    return r.result == RIFA_OK ? 1 : 0;
}

// Clears away the whole-day entry and any older entry for the same hour, so that a repeated search
// leaves no duplicates, then notes where the answer belongs and sends the request.
int CRifaControl::VideoStep(RIFA_RESULT* r, RifaSession* s, int year, int month, int day, int hour, bool multi) {
    if (hour < 0 || hour > 23) hour = 23;
    CRifaDateList& list = s->dates;
    const int dayAt = list.Find({year, month, day, -1});
    if (dayAt >= 0) list.RemoveAt(dayAt);
    int at = list.Find({year, month, day, hour});
    if (at >= 0) list.RemoveAt(at);
    if (at < 0) at = list.FindInsertPos({year, month, day, hour});
    if (at < 0) at = list.GetCount();
    m_search.year = year;
    m_search.month = month;
    m_search.day = day;
    m_search.hour = hour;
    // Valid only after both removals, which shift the indexes. When hour 22 follows 23, this is
    // the index of the 23 entry, so the hours end up ascending.
    m_search.insertAt = at;
    m_search.multiHour = multi;
    if (m_pSdk->SearchVideo(r->session, year, 0, month, day, hour, m_search.value, 1) != RIFA_OK)
        return EndSearch(r, false);
    return 0;
}

int CRifaControl::NextHour(RIFA_RESULT* r, RifaSession* s) {
    const int hour = m_search.hour - 1;
    // Going below hour 0 ends the day as a success, even if some or all of its hours failed.
    if (hour < 0) return EndSearch(r, true);
    return VideoStep(r, s, m_search.year, m_search.month, m_search.day, hour, true);
}

int CRifaControl::VideoResult(RIFA_RESULT* r, RifaSession* s) {
    if (!s) return EndSearch(r, false);
    if (r->result == RIFA_OK) {
        RifaDateEntry e;
        e.key = {m_search.year, m_search.month, m_search.day, m_search.hour};
        RIFA_HOUR_ANSWER a;
        if (m_pSdk->GetHourAnswer(r->session, RIFA_KIND_VIDEO, &a))
            for (int c = 0; c < 16; ++c) {
                if (a.channels[c].empty()) continue;
                RifaChannelRecords ch;
                ch.camera = c + 1;
                ch.minutes = a.channels[c];
                for (auto& m : ch.minutes) {
                    m.start = Normalise(m.start);
                    m.end = Normalise(m.end);
                }
                e.video.push_back(std::move(ch));
            }
        // The hour is entered even when it has no channels, which keeps it apart from an hour
        // whose search failed.
        s->dates.InsertAt(m_search.insertAt, std::move(e));
        // Only a single-hour search goes on to ask for audio; a whole-day search moves to the next
        // hour with video alone.
        if (!m_search.multiHour) {
            if (m_pSdk->SearchAudio(r->session, m_search.year, 0, m_search.month, m_search.day, m_search.hour,
                                    m_search.value, 1) != RIFA_OK)
                return EndSearch(r, false);
            return 0;
        }
        return NextHour(r, s);
    }
    if (m_search.multiHour) return NextHour(r, s);
    // A single hour that failed ends as a failure the window hears of, as
    // every other end of a search does.
    return EndSearch(r, false);
}

int CRifaControl::AudioResult(RIFA_RESULT* r, RifaSession* s) {
    if (!s) return EndSearch(r, false);
    if (r->result == RIFA_OK) {
        RIFA_HOUR_ANSWER a;
        // The audio joins the entry VideoResult just inserted. The limit covers an append past the
        // end, and an empty list gives -1, which the next test rejects.
        const int at = std::min(m_search.insertAt, s->dates.GetCount() - 1);
        if (at >= 0 && m_pSdk->GetHourAnswer(r->session, RIFA_KIND_AUDIO, &a))
            for (int c = 0; c < 16; ++c) {
                if (a.channels[c].empty()) continue;
                RifaChannelRecords ch;
                ch.camera = c + 1;
                ch.minutes = a.channels[c];
                for (auto& m : ch.minutes) {
                    m.start = Normalise(m.start);
                    m.end = Normalise(m.end);
                }
                s->dates.At(at).audio.push_back(std::move(ch));
            }
    }
    if (m_search.multiHour) return NextHour(r, s);
    // If the audio request fails, the search is reported as failed, but the video entry stays in
    // the list.
    return EndSearch(r, r->result == RIFA_OK);
}

// Net queues, sessions, times and the instant recorder.
#include <zyvcommon/Console.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dpm_p.h"

// A steady clock with an arbitrary origin: use differences between two values, not a value as a
// time of day.
int64_t ZyvNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Set by Run before it calls the handler and left standing afterwards, while the frame number
// below goes back to 0.
thread_local int64_t t_zyvPostedUs = 0;
namespace {
thread_local DWORD t_zyvFrame = 0;
}  // namespace

// Gives a frame number only on a queue's own thread while its handler runs; elsewhere it is 0.
DWORD CZyvNetQueue::GetHandledFrame() { return t_zyvFrame; }

// ---- CZyvNetQueue ----

CZyvNetQueue::CZyvNetQueue(int capacity) : m_nCapacity(capacity > 0 ? capacity : 1), m_slots(m_nCapacity) {}

CZyvNetQueue::~CZyvNetQueue() { Stop(); }

BOOL CZyvNetQueue::Start(Handler handler, void* context) {
    std::lock_guard<std::mutex> g(m_lock);
    // A second start while a thread exists changes nothing: the first handler and context stay in
    // use.
    if (m_thread.joinable()) return TRUE;
    m_handler = handler;
    m_pContext = context;
    // Cleared before the thread is created, or Run would leave at its first check after an earlier
    // Stop.
    m_bStop = false;
    m_thread = std::thread([this] { Run(); });
    return TRUE;
}

void CZyvNetQueue::Stop() {
    {
        // The flag changes under the lock so that Run cannot test it, miss the notification and
        // then sleep on.
        std::lock_guard<std::mutex> g(m_lock);
        m_bStop = true;
    }
    m_cv.notify_all();
    // A handler that calls Stop would wait for itself, so the join is skipped on that thread; Run
    // then leaves at its next check of the flag.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

// Copies the frame into the ring, so the caller may reuse its record and buffer once this returns.
// FALSE means the frame was not queued.
BOOL CZyvNetQueue::PostQueue(ZYV_ENC_DATA* data) {
    if (!data || !data->pEncData || data->nEncSize <= 0) return FALSE;
    // Type 2 is the one that depends on earlier frames; other values can restart the stream after
    // a loss.
    const bool key = data->bFrameType != 2;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_bStop) return FALSE;
        // After a loss or a Clear, dependent frames are refused and counted as dropped until a key
        // frame arrives, since what they build on is gone.
        if (m_bWaitKey && !key) {
            m_nDropped.fetch_add(1);
            return FALSE;
        }
        if (m_nCount == m_nCapacity) {
            // Full: this frame goes, and so does everything up to the next key frame.
            m_bWaitKey = true;
            m_nDropped.fetch_add(1);
            return FALSE;
        }
        m_bWaitKey = false;
        // The first free slot follows the queued ones and wraps: head 30, count 5 and capacity 32
        // give slot 3.
        Slot& s = m_slots[(m_nHead + m_nCount) % m_nCapacity];
        s.record = *data;
        s.data.assign(data->pEncData, data->pEncData + data->nEncSize);
        // The copied record still points at the caller's buffer, so it is turned to the slot's own
        // bytes.
        s.record.pEncData = s.data.data();
        s.record.pDecData = nullptr;
        s.record.nDecSize = 0;
        s.postedUs = ZyvNowUs();
        // Dropped frames use up numbers too: after 10 posted and 3 dropped, this one is 14, and
        // the handler sees the gap. Numbering starts at 1, leaving 0 for no frame.
        s.frame = m_nPosted.load() + m_nDropped.load() + 1;
        ++m_nCount;
        m_nPosted.fetch_add(1);
    }
    m_cv.notify_one();
    return TRUE;
}

void CZyvNetQueue::Clear() {
    // Only the count is reset; the head stays, and the next post writes there. A frame already
    // taken by Run is still handled to its end.
    std::lock_guard<std::mutex> g(m_lock);
    m_nCount = 0;
    m_bWaitKey = true;
}

int CZyvNetQueue::GetCount() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_nCount;
}

void CZyvNetQueue::Run() {
    // The slot being handled stays out of the ring until the handler returns,
    // so the poster never writes into it; its buffer is swapped with a local one.
    ZYV_ENC_DATA record;
    std::vector<BYTE> data;
    for (;;) {
        int64_t posted;
        DWORD frame;
        {
            std::unique_lock<std::mutex> g(m_lock);
            m_cv.wait(g, [this] { return m_bStop || m_nCount > 0; });
            // Tested before the count, so frames still queued at a stop are not delivered.
            if (m_bStop) return;
            Slot& s = m_slots[m_nHead];
            record = s.record;
            // The swap hands over the bytes without copying and gives the slot the previous
            // frame's storage, which a later assign can reuse.
            data.swap(s.data);
            record.pEncData = data.data();
            posted = s.postedUs;
            frame = s.frame;
            m_nHead = (m_nHead + 1) % m_nCapacity;
            --m_nCount;
        }
        t_zyvPostedUs = posted;
        t_zyvFrame = frame;
        // Called without the lock, so posting goes on during a slow handler. The record and its
        // bytes hold only until the handler returns, because the next round overwrites them.
        if (m_handler) m_handler(m_pContext, &record, posted);
        t_zyvFrame = 0;
    }
}

// ---- CZyvSession ----

CZyvSession::CZyvSession(CZyvDP* dp, int modelID, const char* address, const unsigned short* ports, int nPorts)
    : m_pDP(dp), m_nModelID(modelID), m_strAddr(address ? address : "") {
    // Takes at most five ports and ignores further ones.
    for (int i = 0; i < nPorts && i < 5; ++i) m_wPorts[i] = ports[i];
}

// The queue threads carry this session as their context, so they have to end before its members
// are destroyed.
CZyvSession::~CZyvSession() { StopQueues(); }

BOOL CZyvSession::IsValidSession(CZyvSession* session) {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    if (!impl || !CMemoryChecker::IsValidMemory(session, nullptr, FALSE)) return FALSE;
    std::lock_guard<std::mutex> g(impl->lock);
    return impl->IsLiveSession(session);
}

CZyvSession* CZyvSession::GetSession(DWORD deviceSession, CZyvDP* dp) {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    if (!impl) return nullptr;
    std::lock_guard<std::mutex> g(impl->lock);
    // Both the owner and the device's number must match; a number alone does not identify a
    // session across owners.
    for (CZyvSession* s : impl->sessions)
        if (s->m_pDP == dp && s->m_dwDeviceSession == deviceSession) return s;
    return nullptr;
}

int CZyvSession::GetChannelState(int channel) const {
    if (channel < 1 || channel > 64) return 0;
    int st = 0;
    if (m_llVideoAct & ZyvChannelBit(channel)) st |= ZYV_CHSTATE_VIDEO;
    if (m_llAudioAct & ZyvChannelBit(channel)) st |= ZYV_CHSTATE_AUDIO;
    // Reads the slot directly instead of through ChannelAt, so asking for a state does not create
    // the channel.
    const Channel* c = m_channels[channel - 1].get();
    return st | (c ? c->state : 0);
}

// Creates the channel on first use. It takes m_chLock, which is not recursive, so callers call it
// before locking and not while holding the lock.
CZyvSession::Channel* CZyvSession::ChannelAt(int channel) {
    if (channel < 1 || channel > 64) return nullptr;
    std::lock_guard<std::mutex> g(m_chLock);
    auto& c = m_channels[channel - 1];
    if (!c) c = std::make_unique<Channel>();
    return c.get();
}

void CZyvSession::InitChannel(int channel) {
    // Remembers the channel for a later UpdateChannel, which has no channel argument of its own.
    if (ChannelAt(channel)) m_nUpdateChannel = channel;
}

void CZyvSession::UpdateChannel(int present) { UpdateChannelOf(m_nUpdateChannel.load(), present); }

// Forgets what was active and applied for the channel, then posts Apply to work it out again. The
// present flag affects only the trace.
void CZyvSession::UpdateChannelOf(int channel, int present) {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    Channel* c = ChannelAt(channel);
    if (!impl || !c) return;
    const int64_t bit = ZyvChannelBit(channel);
    {
        std::lock_guard<std::mutex> g(impl->lock);
        if (!impl->IsLiveSession(this)) return;
        // Whatever ran on the old camera is over; the requested sets decide again.
        m_llVideoAct &= ~bit;
        m_llAudioAct &= ~bit;
        m_llVideoApplied &= ~bit;
        m_llAudioApplied &= ~bit;
        m_bApplyAll = true;
    }
    // The next frame taken is a key frame of the new camera.
    if (c->queue) c->queue->Clear();
    CConsole::Trace("CZyvSession::UpdateChannel channel %d %s\n", channel, present ? "present" : "gone");
    CZyvSession* self = this;
    impl->Post([impl, self] { impl->Apply(self); });
}

CZyvModelPresetVideoSpec* CZyvSession::GetZyvPresetVideoInfo(int channel) {
    CZyvModelSpec* spec = GetZyvModelSpec();
    Channel* c = ChannelAt(channel);
    if (!spec || !c) return nullptr;
    std::lock_guard<std::mutex> g(m_chLock);
    // The channel gets its own copy of the model's preset on first use, so a later store changes
    // this channel alone.
    if (!c->preset) c->preset = std::make_unique<CZyvModelPresetVideoSpec>(spec->GetPresetVideoSpec());
    return c->preset.get();
}

bool CZyvSession::CopyPresetVideoInfo(int channel, CZyvModelPresetVideoSpec* out) {
    // Fetched before locking, because the getter takes m_chLock itself. On failure the output is
    // left untouched.
    CZyvModelPresetVideoSpec* preset = GetZyvPresetVideoInfo(channel);
    if (!preset) return false;
    std::lock_guard<std::mutex> g(m_chLock);
    *out = *preset;
    return true;
}

void CZyvSession::StorePresetVideoInfo(int channel, const CZyvModelPresetVideoSpec& value) {
    CZyvModelPresetVideoSpec* preset = GetZyvPresetVideoInfo(channel);
    if (!preset) return;
    std::lock_guard<std::mutex> g(m_chLock);
    *preset = value;
}

// ZYV_OK means only that the search was posted. A failure while it runs is reported later through
// FireOnSearch, with a null result and the error code.
ZYV_RESULT CZyvSession::Search(int64_t channels, int kind, ZYV_DATETIME_SECTION section) {
    CZyvDPM::Impl* impl = ZyvDPMImpl();
    if (!impl) return ZYV_ERR_NO_SESSION;
    {
        std::lock_guard<std::mutex> g(impl->lock);
        if (!impl->IsLiveSession(this)) return ZYV_ERR_NO_SESSION;
    }
    if (GetConnectionFlag() != ZYV_CONN_CONNECTED) return ZYV_ERR_NO_SESSION;
    m_status.SetSearchCondition(ZYV_SEARCH_CONDITION{channels, kind, section});
    CZyvSession* self = this;
    impl->Post([impl, self, channels, kind, section] {
        {
            std::lock_guard<std::mutex> g(impl->lock);
            // Checked again because the session may have ended between the post and this run. The
            // lock is released before the search itself.
            if (!impl->IsLiveSession(self)) return;
        }
        const long r = self->m_pDP->Search(self, channels, kind, section);
        if (r != ZYV_OK) self->m_pDP->FireOnSearch(self, 0, nullptr, r);
    });
    return ZYV_OK;
}

CZyvCodec* CZyvSession::GetZyvVCodec(int channel) {
    Channel* c = ChannelAt(channel);
    if (!c) return nullptr;
    std::lock_guard<std::mutex> g(m_chLock);
    // Made on first use and kept by the channel; video and audio have separate codecs.
    if (!c->vcodec) c->vcodec = std::make_unique<CZyvCodec>();
    return c->vcodec.get();
}

CZyvCodec* CZyvSession::GetZyvACodec(int channel) {
    Channel* c = ChannelAt(channel);
    if (!c) return nullptr;
    std::lock_guard<std::mutex> g(m_chLock);
    if (!c->acodec) c->acodec = std::make_unique<CZyvCodec>();
    return c->acodec.get();
}

namespace {
// Runs on the queue's thread; the context is the session that GetZyvNetQueue passed to Start.
void OnQueueFrame(void* context, ZYV_ENC_DATA* data, int64_t) {
    auto* s = static_cast<CZyvSession*>(context);
    if (CZyvDP* dp = s->GetDP()) dp->OnNetReceived(s, data);
}
}  // namespace

CZyvNetQueue* CZyvSession::GetZyvNetQueue(int channel) {
    Channel* c = ChannelAt(channel);
    if (!c) return nullptr;
    std::lock_guard<std::mutex> g(m_chLock);
    if (!c->queue) {
        // The capacity of 32 stands when the session has no owner to ask.
        int count = 1, capacity = 32;
        if (m_pDP) m_pDP->OnSetNetQueueCount(count, capacity);
        c->queue = std::make_unique<CZyvNetQueue>(capacity);
        c->queue->Start(&OnQueueFrame, this);
    }
    return c->queue.get();
}

void CZyvSession::StopQueues() {
    // Waits for each queue's thread unless called from that thread. The queues stay allocated but
    // refuse further posts.
    for (auto& c : m_channels)
        if (c && c->queue) c->queue->Stop();
}

CZyvModelSpec* CZyvSession::GetZyvModelSpec() const {
    return m_pDP ? m_pDP->GetDPModelSpec().Get(m_nModelID) : nullptr;
}

// ---- times ----

CZyvTimeZone::CZyvTimeZone(int value, BOOL dst) : m_nZone(value), m_bDST(dst) {
    // The value -1 asks for this machine's zone, and the dst argument is then ignored. The stored
    // zone leaves out summer time: an offset of 7200 seconds in summer gives 120 - 60 = 60 minutes
    // with the flag set.
    if (value == -1) {
        time_t now = time(nullptr);
        struct tm lt;
        localtime_r(&now, &lt);
        m_bDST = lt.tm_isdst > 0;
        m_nZone = static_cast<int>(lt.tm_gmtoff / 60) - (m_bDST ? 60 : 0);
    }
}

CZyvTime CZyvTime::CurrentTime(const CZyvTimeZone& zone) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Nanoseconds become whole milliseconds, 0 to 999, rounded down.
    return CZyvTime(static_cast<int>(ts.tv_sec), static_cast<unsigned short>(ts.tv_nsec / 1000000), zone);
}

// ---- CZyvInstantRecorder: the channel's elementary stream from its first key frame ----

CZyvInstantRecorder::~CZyvInstantRecorder() { Close(); }

void CZyvInstantRecorder::Close() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_file) fclose(m_file);
    // Cleared so that a second Close, or a Write after it, finds no file.
    m_file = nullptr;
}

bool CZyvInstantRecorder::Open(const char* path, int channel) {
    if (!path || !*path) return false;
    // An existing file at this path is emptied.
    m_file = fopen(path, "wb");
    m_nChannel = channel;
    return m_file != nullptr;
}

void CZyvInstantRecorder::Write(const ZYV_ENC_DATA* data) {
    std::lock_guard<std::mutex> g(m_lock);
    // Frames of other channels and non-video frames are passed over silently; they are not
    // failures.
    if (!m_file || data->wChannel != m_nChannel || !ZyvIsVideoCodec(data->nCodecID)) return;
    if (!m_bStarted) {
        // A dependent frame cannot be decoded without its key frame, so nothing is written until
        // one comes.
        if (data->bFrameType == 2) return;
        m_bStarted = true;
    }
    if (fwrite(data->pEncData, 1, static_cast<size_t>(data->nEncSize), m_file) == static_cast<size_t>(data->nEncSize)) {
        ++m_nFrames;
        return;
    }
    CConsole::Trace("CZyvInstantRecorder: a write failed, the recording ends\n");
    fclose(m_file);
    // With no file, later calls stop at the first check, so the trace appears once. Only complete
    // writes were counted as frames.
    m_file = nullptr;
    m_bFailed = true;
}

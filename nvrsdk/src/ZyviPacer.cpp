#include <zyvisdk/ZyviPacer.h>

#include <win/thread.h>
#include <win/time.h>
#include <zyvcommon/Console.h>
#include <zyvisdk/ZyviControl.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviPayload.h>
#include <zyvisdk/ZyviSDK.h>

#include <chrono>
#include <cstring>
#include <new>

namespace {
constexpr DWORD ZYVI_FRAME_HEADER_SIZE_PACED = 40;
constexpr DWORD kVideoFrameSize = 0x100000 + 40;
constexpr DWORD kAudioFrameSize = 0x8000 + 40;
constexpr DWORD kStopWaitMs = 500;
constexpr DWORD kPausedSleepMs = 500;
constexpr WORD kSecondTimeWord = 540;
const double kFactors[6] = {2.0, 1.0, 0.5, 0.25, 0.125, 0.0625};
DWORD g_nRecordCounter = 0;

}  // namespace

long long ZyviSteadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long long ZyviPaceDueUs(long long prevDueUs, long long nowUs, long long diffMs, double factor) {
    const double wait = diffMs > 0 && factor > 0 ? static_cast<double>(diffMs) * factor * 1000.0 : 0.0;
    const long long due = prevDueUs + static_cast<long long>(wait + 0.5);
    return due < nowUs - kZyviPaceSlackUs ? nowUs : due;
}

// ---- frame queue ---------------------------------------------------------------------------------

CPBControl::Queue::Queue() { InitializeCriticalSection(&cs); }
CPBControl::Queue::~Queue() {
    Clear();
    DeleteCriticalSection(&cs);
}

void CPBControl::Queue::Clear() {
    EnterCriticalSection(&cs);
    for (auto& r : list) delete[] r.pFrame;
    list.clear();
    bytes = 0;
    LeaveCriticalSection(&cs);
}

BOOL CPBControl::Queue::Push(const BYTE* frame, DWORD length, BYTE kind) {
    if (!frame || length < ZYVI_FRAME_HEADER_SIZE_PACED) return FALSE;
    Record r;
    r.byKind = kind;
    r.byType = ZyviFrameType(frame);
    r.wChannel = ZyviFrameChannel(frame);
    r.dwTime = ZyviFrameTime(frame);
    r.wMs = ZyviFrameMillisecond(frame);
    r.dwLength = length;
    if (!r.byKind || !r.wChannel || !r.dwTime || length == ZYVI_FRAME_HEADER_SIZE_PACED) return FALSE;
    r.pFrame = new (std::nothrow) BYTE[length];
    if (!r.pFrame) return FALSE;
    memcpy(r.pFrame, frame, length);
    EnterCriticalSection(&cs);
    r.wSeq = (WORD)++g_nRecordCounter;
    list.push_back(r);
    bytes += length - ZYVI_FRAME_HEADER_SIZE_PACED;
    LeaveCriticalSection(&cs);
    return TRUE;
}

BOOL CPBControl::Queue::Pop(Record* out, WORD channel) {
    EnterCriticalSection(&cs);
    while (!list.empty()) {
        Record r = list.front();
        list.pop_front();
        bytes -= r.dwLength - ZYVI_FRAME_HEADER_SIZE_PACED;
        if (channel && r.wChannel != channel) {
            delete[] r.pFrame;
            continue;
        }
        *out = r;
        LeaveCriticalSection(&cs);
        return TRUE;
    }
    LeaveCriticalSection(&cs);
    return FALSE;
}

BOOL CPBControl::Queue::PeekTime(DWORD* seconds) {
    EnterCriticalSection(&cs);
    BOOL any = !list.empty();
    if (any) *seconds = list.front().dwTime;
    LeaveCriticalSection(&cs);
    return any;
}

// ---- pacer --------------------------------------------------------------------------------------

CPBControl::CPBControl(CZyviSessionEntry* session) : m_pSession(session) {
    for (long long& t : m_seen) t = -1;
    m_hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_pVideoFrame = new (std::nothrow) BYTE[kVideoFrameSize];
    m_pAudioFrame = new (std::nothrow) BYTE[kAudioFrameSize];
}

CPBControl::~CPBControl() {
    Stop();
    delete m_pVideo;
    delete m_pAudio;
    if (m_hEvent) CloseHandle(m_hEvent);
    delete[] m_pVideoFrame;
    delete[] m_pAudioFrame;
}

void CPBControl::Reset() {
    m_nGotoState = 0;
    m_nDirection = 0;
    m_nType = 0;
    m_nSpeedKind = 1;
    m_dFactor = 1.0;
    memset(m_skip, 0, sizeof m_skip);
    m_nStart = m_nEnd = 0;
    m_nDeliveredTime = 0;
    m_nQueuedTime = 0;
    m_nAudioTime = 0;
    m_nDeliveredMs = 0;
    m_nQueuedMs = 0;
    m_nAudioMs = 0;
    m_bFull = 0;
    m_bStarted = 0;
    m_nEndReached = 0;
    m_bAccepting = 0;
    m_bPendingGoto = 0;
    m_nPendingTime = 0;
    m_bPaused = 0;
    m_nFilter = 0;
    m_nLastPercent = 0xFFFF;
    m_bSeeking = 0;
    m_bSeekAnswered = 0;
    m_nSeekPassed = 0;
    m_bOpening = 0;
    for (long long& t : m_seen) t = -1;
    InterlockedExchange(&m_nInFlight, 0);
    if (m_hEvent) ResetEvent(m_hEvent);
}

void CPBControl::Deliver(DWORD kind, DWORD code, int result, void* data) {
    if (m_pSession) m_pSession->Notify(kind, code, result, data, 0);
}

void CPBControl::Report(BYTE state, WORD percent) {
    m_dwStatus = (DWORD)state | ((DWORD)percent << 16);
    m_nLastPercent = state == 1 ? percent : 0xFFFF;
    Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_PLAYBACK_BUFFER_STATUS, 1, (void*)(uintptr_t)m_dwStatus);
}

void CPBControl::QueueGoto(DWORD control) {
    CZyviControl* c = m_pSession ? m_pSession->GetControl() : nullptr;
    if (!c) return;
    ZYVI_ARG_PACED_CONTROL a{};
    a.gotoTime.dwTime = m_nQueuedTime;
    a.gotoTime.wZone = kSecondTimeWord;
    a.dwGotoControl = control;
    a.byKeyFramesOnly = IsKeyFramesOnly() ? 1 : 0;
    InterlockedIncrement(&m_nInFlight);
    if (!c->PushRequest(ZyviCmd::PlaybackPacedControl, &a, sizeof a)) InterlockedExchangeAdd(&m_nInFlight, -1);
}

void CPBControl::Start(const DWORD words[4], DWORD start, DWORD end, DWORD position) {
    Stop();
    Reset();
    // Nothing plays until the caller's first control: the direction stays
    // none, so that control restarts at the position (pause, then its goto).
    m_nStart = start;
    m_nEnd = end;
    m_nDeliveredTime = position;
    m_nDeliveredMs = 0;
    m_nOpenMs = Ms(position, 0);
    m_bOpening = 1;
    const BOOL anyVideo = words[0] || words[1] || words[2] || words[3];
    if (!anyVideo) return;
    // The queues live as long as the pacer: the receive thread may be putting
    // a frame in while a stop runs on another thread.
    if (!m_pVideo) m_pVideo = new (std::nothrow) Queue;
    if (!m_pAudio) m_pAudio = new (std::nothrow) Queue;
    if (!m_pVideo || !m_pAudio) {
        delete m_pVideo;
        delete m_pAudio;
        m_pVideo = m_pAudio = nullptr;
        return;
    }
    StartThread();
}

void CPBControl::Stop() {
    StopThread();
    // Where a stream had got to, for the next play to tell its frames apart.
    if (m_nDirection != 0) {
        m_nOldQueuedMs = Ms(m_nQueuedTime, m_nQueuedMs);
        m_nOldDirection = m_nDirection;
    } else if (m_bOpening) {
        // Stopped before it was played: the stream its start began goes
        // forward from the position.
        const long long far = FarthestSeen();
        if (far >= 0) {
            m_nOldQueuedMs = far;
            m_nOldDirection = 1;
        }
    }
    Reset();
    if (m_pVideo) m_pVideo->Clear();
    if (m_pAudio) m_pAudio->Clear();
}

DWORD CPBControl::Control(DWORD t, DWORD k, WORD channel, DWORD* gotoTime, BYTE* keyOnly, BOOL* pauseFirst) {
    if (pauseFirst) *pauseFirst = FALSE;
    DWORD g = gotoTime ? *gotoTime : 0;
    const bool kindSideChange = (k <= 2) != (m_nSpeedKind <= 2);
    const bool restart = t == 0x10000 || ((t == 1 || t == 3) && m_nDirection != 1) ||
                         ((t == 2 || t == 4) && m_nDirection != 2) || (k <= 5 && kindSideChange);
    if (restart) {
        InterlockedIncrement(&m_nRestarts);
        if (m_hEvent) ResetEvent(m_hEvent);
        if (m_pVideo) m_pVideo->Clear();
        if (m_pAudio) m_pAudio->Clear();
        m_bFull = 0;
        m_bStarted = 0;
        m_nEndReached = 0;
        Report(0, 0);
        if (pauseFirst) *pauseFirst = TRUE;
        m_bPendingGoto = 1;
        if (t == 0x10000) {
            m_nPendingTime = g;
        } else {
            m_nPendingTime = m_nDeliveredTime;
            g = m_nDeliveredTime;
        }
        // The first restart of a play leaves out the stream its start began
        // (see IsOpeningAnchor); later ones the stream before them.
        if (m_bOpening && m_nDirection != 0) {
            // Again before the first one's stream started: nothing was
            // taken, the farthest frame read tells the old stream.
            m_bOpening = 0;
            const long long far = FarthestSeen();
            m_nOldQueuedMs = far >= 0 ? far : m_nOpenMs;
            m_nOldDirection = 1;
        } else if (!m_bOpening) {
            m_nOldQueuedMs = Ms(m_nQueuedTime, m_nQueuedMs);
            m_nOldDirection = m_nDirection;
        }
        m_nSeekMs = Ms(m_nPendingTime, 0);
        m_bSeekAnswered = 0;
        m_nSeekPassed = 0;
        m_bSeeking = 1;
    }
    m_nFilter = (t == 3 || t == 4) ? channel : 0;
    switch (t) {
    case 0:
        m_nGotoState = 0;
        m_bPaused = 1;
        break;
    case 1:
    case 3:
        m_nGotoState = 2;
        m_nDirection = 1;
        m_bPaused = 0;
        break;
    case 2:
    case 4:
        m_nGotoState = 3;
        m_nDirection = 2;
        m_bPaused = 0;
        break;
    case 256:
        m_nGotoState = 1;
        m_bPaused = 1;
        break;
    case 0x10000:
        m_nGotoState = 0;
        m_bPaused = 0;
        break;
    default: break;
    }
    if (t != 0x10000) m_nType = t;
    DWORD control = 0;
    if (restart) {
        if (t == 3) control = 1;
        else if (t == 4) control = 2;
        else if (t == 0x10000) {
            if (m_nDirection == 1) {
                control = 1;
                m_nGotoState = 2;
            } else {
                control = 2;
                m_nGotoState = 3;
            }
        } else control = t;
    }
    if (k != m_nSpeedKind && k <= 5) {
        if (m_nDirection == 1) {
            m_nGotoState = 2;
            control = 1;
        } else if (m_nDirection == 2) {
            m_nGotoState = 3;
            control = 2;
        } else {
            control = t;
        }
    }
    if (k <= 5) {
        m_nSpeedKind = k;
        m_dFactor = kFactors[k];
    }
    if (m_nEndReached || m_bFull || t == 3 || t == 4) SetEvent(m_hEvent);
    if (control) m_bAccepting = 0;
    if (keyOnly) *keyOnly = IsKeyFramesOnly() ? 1 : 0;
    if (gotoTime) *gotoTime = g;
    return control;
}

void CPBControl::Accept(BOOL applyPending) {
    LONG left = InterlockedExchangeAdd(&m_nInFlight, -1) - 1;
    if (left < 0) InterlockedExchange(&m_nInFlight, left = 0);
    if (left > 0) return;
    if (!applyPending) m_bSeeking = m_bOpening = 0;  // refused: the recorder stays where it was
    if (applyPending && m_bPendingGoto) {
        m_bPendingGoto = 0;
        m_nDeliveredTime = m_nPendingTime;
        m_nQueuedTime = m_nPendingTime;
        m_nDeliveredMs = 0;
        m_nQueuedMs = 0;
    }
    if (m_bSeeking) m_bSeekAnswered = 1;
    m_bAccepting = 1;
}

// Frames of the stream before a restart may still be on their way when the
// new position's first frames come, and the recorder's answer to the go-to
// travels on the control connection, so neither the answer nor the arrival
// order tells the two streams apart. What does: the recorder sends the new
// position from a key frame at the go-to time, in the new direction, and on
// the playback connection every frame after it belongs to the new position.
// Frames carrying on the old stream beyond where it had got to never anchor
// (after the answer, only until a run of key frames says the old stream has
// ended); a key frame farther from the go-to time than the grace anchors only
// once the recorder has answered (the position may lie in a gap).
BOOL CPBControl::IsSeekAnchor(const BYTE* frame) {
    constexpr long long kGraceMs = 2000;
    constexpr int kOldRun = 25;
    if (ZyviFrameType(frame) != 0) return FALSE;
    const long long t = Ms(ZyviFrameTime(frame), ZyviFrameMillisecond(frame));
    const long long g = m_nSeekMs, old = m_nOldQueuedMs;
    const bool backward = m_nDirection == 2;
    const bool atTarget = backward ? t <= g + 999 : t >= g;
    if (!atTarget) return FALSE;
    const bool near = backward ? t >= g - kGraceMs : t <= g + kGraceMs;
    const bool oldStream =
        (m_nOldDirection == 1 && g <= old && t > old) || (m_nOldDirection == 2 && g >= old && t < old);
    if (oldStream) {
        if (!m_bSeekAnswered || ++m_nSeekPassed <= kOldRun) return FALSE;
    } else if (!near && !m_bSeekAnswered) {
        return FALSE;
    }
    StartNewPosition();
    return TRUE;
}

void CPBControl::StartNewPosition() {
    m_bOpening = 0;
    m_bSeeking = 0;
    m_bPendingGoto = 0;
    m_nDeliveredTime = (DWORD)(m_nSeekMs / 1000);
    m_nDeliveredMs = 0;
    m_bAccepting = 1;
}

// The stream a start begins runs forward from the position and the pacer
// takes none of it; the first control sends the recorder back to the position
// (or to its go-to time), and on the playback connection the new stream
// follows the old one. Each channel's old stream only moves on, so the new
// stream starts at the first key frame at or before the farthest frame of its
// channel read since the start. Frames of the play before the start's, which
// carry on from where it had got to (IsBeforeStart), neither count nor start it.
BOOL CPBControl::IsBeforeStart(long long t) const {
    const long long old = m_nOldQueuedMs, open = m_nOpenMs;
    if (m_nOldDirection == 1) return t > old && (open <= old || t < open);
    if (m_nOldDirection == 2) return t < old && (open >= old || t > open);
    return FALSE;
}

long long CPBControl::FarthestSeen() const {
    long long far = -1;
    for (long long t : m_seen) far = t > far ? t : far;
    return far;
}

void CPBControl::NoteOpeningFrame(const BYTE* frame) {
    const WORD ch = ZyviFrameChannel(frame);
    const long long t = Ms(ZyviFrameTime(frame), ZyviFrameMillisecond(frame));
    if (t < m_nOpenMs || IsBeforeStart(t)) return;
    if (t > m_seen[ch - 1]) m_seen[ch - 1] = t;
}

BOOL CPBControl::IsOpeningAnchor(const BYTE* frame) {
    if (ZyviFrameType(frame) != 0) return FALSE;
    const long long t = Ms(ZyviFrameTime(frame), ZyviFrameMillisecond(frame));
    if (IsBeforeStart(t)) return FALSE;
    const long long seen = m_seen[ZyviFrameChannel(frame) - 1];
    if (seen >= 0 && m_nSeekMs > seen) {
        // A go-to beyond where the old stream had got to: its key frame.
        if (t < m_nSeekMs || t > m_nSeekMs + 2000) return FALSE;
    } else if (seen >= 0) {
        if (t > seen) return FALSE;
    } else if (FarthestSeen() >= 0 || !m_bSeekAnswered) {
        // Nothing of the old stream read on any channel: once the recorder
        // has answered, the new stream is the only one.
        return FALSE;
    }
    StartNewPosition();
    return TRUE;
}

static void FormatTime(DWORD t, char* out, size_t n) {
    snprintf(out, n, "%02u:%02u:%02u", (t / 3600) % 24, (t / 60) % 60, t % 60);
}

void CPBControl::TakeVideoFrame(const BYTE* frame, DWORD length) {
    if (!m_pVideo || length < ZYVI_FRAME_HEADER_SIZE_PACED) return;
    const WORD ch = ZyviFrameChannel(frame);
    if (ch < 1 || ch > 128) return;
    if (m_bOpening) {
        const BOOL anchor = m_bSeeking && IsOpeningAnchor(frame);
        NoteOpeningFrame(frame);
        if (!anchor) return;
    } else if (m_bSeeking) {
        if (!IsSeekAnchor(frame)) return;
    } else if (!m_bAccepting) {
        return;
    }
    const long long t = Ms(ZyviFrameTime(frame), ZyviFrameMillisecond(frame));
    const long long delivered = Ms(m_nDeliveredTime, m_nDeliveredMs);
    char a[16], b[16];
    if (m_nDirection == 1 && t < delivered) {
        FormatTime(ZyviFrameTime(frame), a, sizeof a);
        FormatTime(m_nDeliveredTime, b, sizeof b);
        CConsole::Trace("WR FORWARD---------------> CH=%d, FrTime=%s PlayTime=%s \n", ch, a, b);
        return;
    }
    if (m_nDirection == 2 && t > delivered) {
        FormatTime(ZyviFrameTime(frame), a, sizeof a);
        FormatTime(m_nDeliveredTime, b, sizeof b);
        CConsole::Trace("WR BACKWARD---------------> CH=%d, FrTime=%s PlayTime=%s \n", ch, a, b);
        return;
    }
    const DWORD kind = m_nSpeedKind;
    if (!(ZyviFrameType(frame) == 0 || (m_nDirection == 1 && kind <= 2))) return;
    BYTE& skip = m_skip[ch - 1];
    if (skip > 0) {
        --skip;
        return;
    }
    skip = kind == 3 ? 1 : kind == 4 ? 2 : kind == 5 ? 3 : 0;
    if (kind == 2 && ZyviFrameCodec(frame) == 8) skip = 1;
    if (!m_pVideo->Push(frame, length, 1)) return;
    m_nQueuedTime = ZyviFrameTime(frame);
    m_nQueuedMs = ZyviFrameMillisecond(frame);
    if (!m_nEndReached) {
        const DWORD mark = IsKeyFramesOnly() ? m_nHighKey : m_nHighAll;
        const DWORD bytes = m_pVideo->bytes;
        if (!m_bFull) {
            unsigned long long pct = mark ? (unsigned long long)bytes * 100 / mark : 100;
            if (pct > 100) pct = 100;
            if ((WORD)pct != m_nLastPercent) Report(1, (WORD)pct);
        }
        if (bytes > mark && m_nGotoState != 1) {
            m_nGotoState = 1;
            QueueGoto(256);
            CConsole::Trace("\t\t\t >>>>> PlaybackGotoControl=PCT_PAUSE \n");
            if (!m_bFull) Report(2, 100);
            m_bFull = 1;
        }
    }
    if (m_bFull) SetEvent(m_hEvent);
}

void CPBControl::TakeAudioFrame(const BYTE* frame, DWORD length) {
    if (!m_bAccepting || m_bSeeking || !m_pAudio || length < ZYVI_FRAME_HEADER_SIZE_PACED) return;
    if (ZyviFrameChannel(frame) >= 128) return;
    m_pAudio->Push(frame, length, 2);
}

void CPBControl::EndReached(int which) {
    // The end of the stream the start began, before its first control's
    // position has started: not this playback's end.
    if (m_bOpening) return;
    m_nEndReached = which;
    SetEvent(m_hEvent);
    if (!m_bFull) Report(2, 100);
}

DWORD CPBControl::GetQueuedVideoBytes() { return m_pVideo ? m_pVideo->bytes : 0; }
int CPBControl::GetQueuedVideoFrames() {
    if (!m_pVideo) return 0;
    EnterCriticalSection(&m_pVideo->cs);
    int n = (int)m_pVideo->list.size();
    LeaveCriticalSection(&m_pVideo->cs);
    return n;
}

void CPBControl::StartThread() {
    m_bRunning = 1;
    m_hThread = CreateThread(nullptr, 0, &CPBControl::ThreadProc, this, 0, nullptr);
    if (!m_hThread) {
        m_bRunning = 0;
        CConsole::Trace("Failed to CreateThread. ErrCode=%u \n", GetLastError());
    }
}

void CPBControl::StopThread() {
    if (!m_hThread) return;
    m_bRunning = 0;
    SetEvent(m_hEvent);
    if (WaitForSingleObject(m_hThread, kStopWaitMs) != WAIT_OBJECT_0) {
        // Never killed: the thread checks the flag at every step.
        CConsole::Trace("CPBControl::ClosePBThread the thread is late in stopping \n");
        WaitForSingleObject(m_hThread, zyv::ThreadStopTimeout());
    }
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

DWORD WINAPI CPBControl::ThreadProc(LPVOID p) {
    static_cast<CPBControl*>(p)->Loop();
    return 0;
}

void CPBControl::Loop() {
    while (m_bRunning) {
        if (WaitForSingleObject(m_hEvent, 500) == WAIT_TIMEOUT) continue;
        if (!m_bRunning) break;
        if (m_bPaused) {
            Sleep(kPausedSleepMs);
            continue;
        }
        Record r;
        const LONG restarts = m_nRestarts;
        if (!m_pVideo || !m_pVideo->Pop(&r, m_nFilter)) {
            m_bFull = 0;
            if (m_nEndReached) Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_PLAYBACK_VIDEO_FRAME, m_nEndReached == 1 ? 3 : 4);
            else Report(0, 0);
            ResetEvent(m_hEvent);
            continue;
        }
        if (!m_nEndReached) {
            const DWORD low = IsKeyFramesOnly() ? m_nLowKey : m_nLowAll;
            if (m_pVideo->bytes < low && (m_nGotoState == 0 || m_nGotoState == 1)) {
                DWORD control = 0;
                if (m_nDirection == 1) {
                    m_nGotoState = 2;
                    control = 1;
                } else if (m_nDirection == 2) {
                    m_nGotoState = 3;
                    control = 2;
                }
                QueueGoto(control);
                CConsole::Trace("\t\t\t >>>>> PlaybackGotoControl=%u, ReqFrType=%s \n", control,
                                IsKeyFramesOnly() ? "Only I" : "ALL");
            }
        }
        const DWORD type = m_nType;
        if (type == 3 || type == 4 || type == 256) {
            m_bStarted = 0;
            m_bPaused = 1;
        } else if (m_nDirection != 0) {
            if (!m_bStarted) {
                m_bStarted = 1;
                m_dwStartTick = GetTickCount();
                m_nDueUs = ZyviSteadyUs();
            } else {
                long long diff = m_nDirection == 2 ? Ms(m_nDeliveredTime, m_nDeliveredMs) - Ms(r.dwTime, r.wMs)
                                                   : Ms(r.dwTime, r.wMs) - Ms(m_nDeliveredTime, m_nDeliveredMs);
                // A gap in the recording waits at most 3 s of stream time; at
                // the thinned speeds the cap covers the frames left out, so
                // that the kept frames still come at the recorded pace.
                const DWORD kind = m_nSpeedKind;
                const long long cap = 3000LL * (kind == 3 ? 2 : kind == 4 ? 3 : kind == 5 ? 4 : 1);
                if (diff > cap) diff = cap;
                const long long now = ZyviSteadyUs();
                m_nDueUs = ZyviPaceDueUs(m_nDueUs, now, diff, m_dFactor);
                const long long waitMs = (m_nDueUs - now + 500) / 1000;
                if (waitMs > 0) Sleep(static_cast<DWORD>(waitMs));
                if (!m_bRunning) {
                    delete[] r.pFrame;
                    break;
                }
                if (restarts != m_nRestarts) {  // emptied meanwhile: the frame belongs to the old position
                    delete[] r.pFrame;
                    continue;
                }
            }
        }
        if ((m_nEndReached || m_bFull || m_bPaused) && m_pVideoFrame) {
            DWORD n = r.dwLength < kVideoFrameSize ? r.dwLength : kVideoFrameSize;
            memcpy(m_pVideoFrame, r.pFrame, n);
            CZyviControl* c = m_pSession ? m_pSession->GetControl() : nullptr;
            if (c && !c->IsClosing()) Deliver(ZYVI_MSG_STREAM, ZYVI_MSG_PLAYBACK_VIDEO_FRAME, 1, m_pVideoFrame);
            m_nDeliveredTime = r.dwTime;
            m_nDeliveredMs = r.wMs;
            DWORD at = 0;
            if (m_pAudio && m_pAudio->PeekTime(&at) && at <= m_nDeliveredTime + 1) {
                Record a;
                if (m_pAudio->Pop(&a, 0)) {
                    if (m_pAudioFrame && a.dwLength <= kAudioFrameSize) {
                        memcpy(m_pAudioFrame, a.pFrame, a.dwLength);
                        Deliver(ZYVI_MSG_STREAM, ZYVI_MSG_PLAYBACK_AUDIO_FRAME, 1, m_pAudioFrame);
                    }
                    m_nAudioTime = a.dwTime;
                    m_nAudioMs = a.wMs;
                    delete[] a.pFrame;
                }
            }
        }
        delete[] r.pFrame;
    }
}

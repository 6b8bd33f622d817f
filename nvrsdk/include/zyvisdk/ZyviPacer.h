// CPBControl: the playback pacer. Recorders from 1.8.0.0 send recorded video
// as fast as the network allows; the pacer queues the frames, asks the
// recorder to pause above a high-water mark and to send again below a
// low-water mark, and plays the frames out to the handlers at the recorded
// pace scaled by the speed, on its own thread.
#pragma once

#include <win/sync.h>
#include <win/types.h>
#include <zyvisdk/ZyviTypes.h>

#include <deque>

class CZyviSessionEntry;

// How late a paced frame may be before the pacer's clock starts again at
// the present (a pause, a handler that held the thread): microseconds.
constexpr long long kZyviPaceSlackUs = 200000;

// When the next paced frame is due, in steady-clock microseconds: diffMs of
// stream time (already capped) after the frame delivered before it, whose
// time was due at prevDueUs, times the speed factor. Frames of one moment
// (the channels' frames of one time: a difference of 0 or less) are due
// together, and the waits count from when each frame was due, not from when
// the thread woke, so neither the channels nor the delivery slow the play;
// a frame more than kZyviPaceSlackUs late is due at nowUs.
long long ZyviPaceDueUs(long long prevDueUs, long long nowUs, long long diffMs, double factor);

// The steady clock the pacers count their due times on, in microseconds.
long long ZyviSteadyUs();

class CPBControl {
public:
    explicit CPBControl(CZyviSessionEntry* session);
    ~CPBControl();
    CPBControl(const CPBControl&) = delete;
    CPBControl& operator=(const CPBControl&) = delete;

    // Stores the period and the position and takes no frame: the direction
    // is none until the caller's first control, which restarts the recorder
    // at the position.
    void Start(const DWORD words[4], DWORD start, DWORD end, DWORD position);
    void Stop();
    // The caller's control; returns the goto control to send (0 none) and sets
    // keyOnly and pauseFirst. A restart other than a go-to resumes at the last
    // delivered frame: gotoTime is replaced by that time. The caller queues the
    // requests (PlaybackVideoControl).
    DWORD Control(DWORD type, DWORD speed, WORD channel, DWORD* gotoTime, BYTE* keyOnly, BOOL* pauseFirst);
    // The caller is about to queue n paced go-to requests of its control.
    void NoteRequests(LONG n) { InterlockedExchangeAdd(&m_nInFlight, n); }
    // The recorder answered a paced go-to. Frames are taken again, and a
    // pending go-to applied, only once every request sent has its answer, so
    // frames answering an earlier request cannot pass as the new position's.
    // After a restart the frames are not held back until then: the answer and
    // the frames come on different connections, and either may be read first.
    // The new position starts at its first key frame at the go-to time (see
    // TakeVideoFrame).
    void Accept(BOOL applyPending);
    void TakeVideoFrame(const BYTE* frame, DWORD length);
    void TakeAudioFrame(const BYTE* frame, DWORD length);
    void EndReached(int which);

    // Inspection for tests.
    DWORD GetQueuedVideoBytes();
    int GetQueuedVideoFrames();
    BOOL IsKeyFramesOnly() const { return m_nDirection != 1 || m_nSpeedKind > 2; }
    int GetGotoState() const { return m_nGotoState; }
    int GetEndReached() const { return m_nEndReached; }
    double GetFactor() const { return m_dFactor; }
    // The water marks (60/30 MiB high, 15/9 MiB low); tests and benchmarks shrink them.
    void SetMarks(DWORD highAll, DWORD highKey, DWORD lowAll, DWORD lowKey) {
        m_nHighAll = highAll;
        m_nHighKey = highKey;
        m_nLowAll = lowAll;
        m_nLowKey = lowKey;
    }

private:
    struct Record {
        BYTE byKind = 0, byType = 0;
        WORD wChannel = 0;
        DWORD dwTime = 0;
        WORD wMs = 0, wSeq = 0;
        DWORD dwLength = 0;  // header and data
        BYTE* pFrame = nullptr;
    };
    struct Queue {
        std::deque<Record> list;
        DWORD bytes = 0;
        CRITICAL_SECTION cs;
        Queue();
        ~Queue();
        void Clear();
        BOOL Push(const BYTE* frame, DWORD length, BYTE kind);
        BOOL Pop(Record* out, WORD channel);
        BOOL PeekTime(DWORD* seconds);
    };

    void Reset();
    void Report(BYTE state, WORD percent);
    void QueueGoto(DWORD control);
    void StartThread();
    void StopThread();
    static DWORD WINAPI ThreadProc(LPVOID p);
    void Loop();
    void Deliver(DWORD kind, DWORD code, int result, void* data = nullptr);
    static long long Ms(DWORD s, WORD ms) { return (long long)s * 1000 + ms; }

    CZyviSessionEntry* m_pSession;
    Queue* m_pVideo = nullptr;
    Queue* m_pAudio = nullptr;
    volatile int m_nGotoState = 0;
    volatile int m_nDirection = 0;
    volatile DWORD m_nType = 0;
    volatile DWORD m_nSpeedKind = 1;
    volatile double m_dFactor = 1.0;
    BYTE m_skip[128] = {};
    DWORD m_nStart = 0, m_nEnd = 0;
    volatile DWORD m_nDeliveredTime = 0;
    volatile WORD m_nDeliveredMs = 0;
    volatile DWORD m_nQueuedTime = 0;
    volatile WORD m_nQueuedMs = 0;
    DWORD m_nAudioTime = 0;
    WORD m_nAudioMs = 0;
    HANDLE m_hThread = nullptr;
    HANDLE m_hEvent = nullptr;
    volatile BYTE m_bRunning = 0;
    volatile BYTE m_bFull = 0, m_bStarted = 0;
    volatile int m_nEndReached = 0;
    volatile BYTE m_bAccepting = 0, m_bPendingGoto = 0;
    DWORD m_nPendingTime = 0;
    volatile BYTE m_bPaused = 0;
    BYTE* m_pVideoFrame = nullptr;  // 1 MiB + 40
    BYTE* m_pAudioFrame = nullptr;  // 32 KiB + 40
    DWORD m_dwStatus = 0;
    WORD m_nLastPercent = 0xFFFF;
    volatile WORD m_nFilter = 0;
    DWORD m_nHighAll = 0x3C00000, m_nHighKey = 0x1E00000, m_nLowAll = 0xF00000, m_nLowKey = 0x900000;
    DWORD m_dwStartTick = 0;
    long long m_nDueUs = 0;  // when the last delivered frame was due (pacer thread)
    volatile LONG m_nInFlight = 0;  // paced go-to requests sent and not yet answered
    volatile LONG m_nRestarts = 0;  // counts restarts, so a frame taken before one is not shown
    // Restart under way: no frame is taken until a key frame of the new
    // position has come (the seek's anchor).
    BOOL IsSeekAnchor(const BYTE* frame);
    void StartNewPosition();  // the anchor came: frames are taken from the go-to time
    volatile BYTE m_bSeeking = 0, m_bSeekAnswered = 0;
    volatile long long m_nSeekMs = 0;       // the go-to time
    volatile long long m_nOldQueuedMs = 0;  // where the stream before the restart had got to
    volatile int m_nOldDirection = 0;
    int m_nSeekPassed = 0;  // key frames refused as the old stream's after the answer
    // From a start to its first control's new stream: the farthest frame of
    // each channel read of the stream the start began (-1 none).
    void NoteOpeningFrame(const BYTE* frame);
    BOOL IsOpeningAnchor(const BYTE* frame);
    BOOL IsBeforeStart(long long t) const;
    long long FarthestSeen() const;
    volatile BYTE m_bOpening = 0;
    long long m_nOpenMs = 0;
    long long m_seen[128];
};

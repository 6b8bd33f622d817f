// A tile's frame queue and its worker thread: the producer (the UI thread or
// a recorder library's thread) copies each encoded frame in, a fixed
// admission rule keeps the queue bounded, and the worker takes the frames out
// in arrival order and hands each to OnQueuedFrame. The producer of live and
// played frames never waits; export frames (a conversion's) are never
// refused: their producer waits while the queue holds kExportDepth of them.
#pragma once

#include <playershell/PlayerRecords.h>
#include <zyvcommon/Buffer.h>
#include <zyvcommon/Lock.h>
#include <zyvcommon/MsgThread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

// The worker's wake-up per admitted frame.
#define WM_FRAMEQUEUE_FRAME 0x602

// Whether a codec id may be queued: 1..0xFFFF, or 0x40000 and above.
bool IsQueueableCodec(uint32_t codecId);

// The admission rule, with n frames queued, limit L and key-frame room K: below
// L a frame is taken unless the queue is dropping and it is no key frame; at
// or above L only a key frame is taken, while K is not 0 and n < L + K.
bool AdmitFrame(int queued, int limit, int keyRoom, bool dropping, bool keyFrame);

// One queued frame: the record (its data travel in the buffer), show and export.
struct tagFrameQueueItem {
    tagPlayerFrameInfo info;
    int show = 0;
    int exportFlag = 0;
    unsigned epoch = 0;  // the queue's epoch when the frame came
    CBuffer data;
};

class CFrameQueueThread : public CMsgThread {
public:
    // Export frames the queue holds before their producer waits.
    static constexpr int kExportDepth = 8;

    CFrameQueueThread();
    ~CFrameQueueThread() override;

    // Stores both limits; returns them as one value, the limit in the low half.
    uint64_t SetQueueLimits(int limit, int keyFrameRoom);
    // Producer side, any thread: checks, admits or refuses, copies and wakes
    // the worker. Ignored while the thread does not run.
    void Push(const tagPlayerFrameInfo& record, const BYTE* data, int show, int exportFlag);

    int GetQueuedCount();
    // Drops every queued frame and starts a new epoch: a frame of an earlier
    // epoch that the worker already holds is not shown either.
    void DropQueued();
    unsigned GetEpoch() const { return m_nEpoch.load(); }
    bool IsDropping() const { return m_bDropping != 0; }
    // Frames the admission rule refused since the thread started.
    DWORD GetRefusedCount() const { return m_nRefused.load(); }
    // Export frames pushed and not yet through OnQueuedFrame (or dropped).
    int GetExportPending() const { return m_nExportPending.load(); }
    // Waits until every export frame pushed so far is through; FALSE when
    // timeoutMs passed first.
    BOOL WaitExportDone(DWORD timeoutMs);

protected:
    // Worker thread: one frame, outside the queue's lock.
    virtual void OnQueuedFrame(tagFrameQueueItem* item, int show, int exportFlag) = 0;
    void OnCreateThread() override;
    void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void EmptyQueue();
    void PushExport(const tagPlayerFrameInfo& record, const BYTE* data, int show);
    void ExportDone(int count);

    std::deque<tagFrameQueueItem*> m_queue;  // under m_lock
    std::atomic<unsigned> m_nEpoch{0};
    std::atomic<DWORD> m_nRefused{0};
    CLock m_lock;
    int m_nLimit = 5;
    int m_nKeyRoom = 0;
    volatile int m_bForcedKey = 0;
    volatile int m_bDropping = 0;
    DWORD m_dwForcedKeyTick = 0;
    // The export frames' count and the wake-up of their waiting producer.
    std::atomic<int> m_nExportPending{0};
    std::mutex m_exportMu;
    std::condition_variable m_exportDone;
};

// A tile's frame queue and its worker thread: the producer (the UI thread or
// a recorder library's thread) copies each encoded frame in, a fixed
// admission rule keeps the queue bounded, and the worker takes the frames out
// in arrival order and hands each to OnQueuedFrame. The producer of live and
// played frames never waits; export frames (a conversion's) are never
// refused: their producer waits while the queue holds kExportDepth of them.
// The records of frames handed on are kept, with their data's room, for the
// next frames: a frame costs no allocation on the producer's thread and no
// release on the worker's.
#pragma once

#include <playershell/PlayerRecords.h>
#include <zyvcommon/Buffer.h>
#include <zyvcommon/Lock.h>
#include <zyvcommon/MsgThread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

// The worker's wake-up per admitted frame.
#define WM_FRAMEQUEUE_FRAME 0x602

// Whether a codec id may be queued: 1..0xFFFF, or 0x40000 and above.
bool IsQueueableCodec(uint32_t codecId);

// The admission rule, with n frames queued, limit L and key-frame room K: below
// L a frame is taken unless the queue is dropping and it is no key frame; at
// or above L only a key frame is taken, while K is not 0 and n < L + K.
bool AdmitFrame(int queued, int limit, int keyRoom, bool dropping, bool keyFrame);

class CFrameQueueWatcher;

// One queued frame: the record (its data travel in the buffer), show and export.
struct tagFrameQueueItem {
    tagPlayerFrameInfo info;
    int show = 0;
    int exportFlag = 0;
    unsigned epoch = 0;  // the queue's epoch when the frame came
    CFrameQueueWatcher* watcher = nullptr;  // told when the frame leaves the queue
    CBuffer data;
};

// Told of the shown frames (not a conversion's) that queues take in and of
// each one they are done with, handed on or dropped: the watcher of several
// queues knows when none of them has a picture on its way.
class CFrameQueueWatcher {
public:
    virtual ~CFrameQueueWatcher() = default;
    // Producer's thread, before the worker can take the frame.
    virtual void OnFrameQueued() = 0;
    // The worker's thread after OnQueuedFrame, or whichever thread dropped it.
    virtual void OnFrameDone() = 0;
};

class CFrameQueueThread : public CMsgThread {
public:
    // Export frames the queue holds before their producer waits.
    static constexpr int kExportDepth = 8;

    CFrameQueueThread();
    ~CFrameQueueThread() override;

    // The watcher of the shown frames pushed from now on (null: none). It
    // outlives the queue's frames: the queue's owner empties the queue first.
    void SetWatcher(CFrameQueueWatcher* watcher);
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
    // Under m_lock: a record holding a copy of the frame's data, a kept one
    // where there is one; Recycle gives a handed-on record back.
    tagFrameQueueItem* NewItem(const tagPlayerFrameInfo& info, const BYTE* data, int size, int show, int exportFlag);
    void Recycle(tagFrameQueueItem* item);

    // Records kept for the next frames, and the data room a kept record may hold.
    static constexpr size_t kKeptItems = 4;
    static constexpr int kKeptRoom = 256 * 1024;

    std::deque<tagFrameQueueItem*> m_queue;  // under m_lock
    std::vector<tagFrameQueueItem*> m_kept;  // under m_lock
    CFrameQueueWatcher* m_pWatcher = nullptr;  // under m_lock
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

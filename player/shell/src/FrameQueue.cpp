#include <playershell/FrameQueue.h>

#include <zyvcommon/Console.h>

#include <win/sync.h>
#include <win/time.h>

#include <chrono>
#include <cstring>

bool IsQueueableCodec(uint32_t codecId) { return (codecId >= 1 && codecId <= 0xFFFF) || codecId >= 0x40000; }

bool AdmitFrame(int queued, int limit, int keyRoom, bool dropping, bool keyFrame) {
    if (queued < limit) return !dropping || keyFrame;
    return keyFrame && keyRoom != 0 && queued < limit + keyRoom;
}

CFrameQueueThread::CFrameQueueThread() = default;

CFrameQueueThread::~CFrameQueueThread() {
    // The worker must be gone before the queue it reads.
    if (IsRunning()) DestroyThread();
    EmptyQueue();
    for (tagFrameQueueItem* item : m_kept) delete item;
}

void CFrameQueueThread::SetWatcher(CFrameQueueWatcher* watcher) {
    m_lock.Lock(1);
    m_pWatcher = watcher;
    m_lock.Unlock();
}

uint64_t CFrameQueueThread::SetQueueLimits(int limit, int keyFrameRoom) {
    m_nLimit = limit;
    m_nKeyRoom = keyFrameRoom;
    return static_cast<uint64_t>(static_cast<uint32_t>(limit)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(keyFrameRoom)) << 32);
}

void CFrameQueueThread::Push(const tagPlayerFrameInfo& record, const BYTE* data, int show, int exportFlag) {
    if (!IsRunning()) return;
    if (!IsQueueableCodec(record.CodecID)) return;
    const uint32_t size = record.Decode.InputSize;
    if (size < 1 || size > 1000000 || !data) {
        m_bDropping = 1;
        return;
    }
    if (exportFlag) {
        PushExport(record, data, show);
        return;
    }
    tagPlayerFrameInfo info = record;
    const DWORD now = GetTickCount();
    if (static_cast<DWORD>(now - m_dwForcedKeyTick) >= 1000) {
        m_bForcedKey = 1;
        m_dwForcedKeyTick = now;
    }
    if (info.Kind == 0) {
        info.Kind = m_bForcedKey ? 1 : 2;
        m_bForcedKey = 0;
    }
    info.Decode.FrameKind = info.Kind;
    bool admitted;
    {
        m_lock.Lock(1);
        admitted = AdmitFrame(static_cast<int>(m_queue.size()), m_nLimit, m_nKeyRoom, m_bDropping != 0, info.Kind == 1);
        m_bDropping = admitted ? 0 : 1;
        if (admitted) {
            tagFrameQueueItem* item = NewItem(info, data, static_cast<int>(size), show, exportFlag);
            item->epoch = m_nEpoch.load();
            if (m_pWatcher && show) {
                item->watcher = m_pWatcher;
                m_pWatcher->OnFrameQueued();
            }
            m_queue.push_back(item);
        }
        m_lock.Unlock();
    }
    if (admitted) {
        PostMessageA(WM_FRAMEQUEUE_FRAME, 0, 0);
    } else {
        ++m_nRefused;
        CConsole::Trace("");
    }
}

// Every export frame goes in, in order: the producer waits for room instead
// (a conversion runs as fast as the tile decodes).
void CFrameQueueThread::PushExport(const tagPlayerFrameInfo& record, const BYTE* data, int show) {
    const unsigned epoch = m_nEpoch.load();
    {
        std::unique_lock<std::mutex> g(m_exportMu);
        while (m_nExportPending.load() >= kExportDepth && IsRunning() && m_nEpoch.load() == epoch)
            m_exportDone.wait_for(g, std::chrono::milliseconds(100));
        if (!IsRunning() || m_nEpoch.load() != epoch) return;
        ++m_nExportPending;
    }
    tagPlayerFrameInfo info = record;
    if (info.Kind == 0) info.Kind = 2;
    info.Decode.FrameKind = info.Kind;
    m_lock.Lock(1);
    tagFrameQueueItem* item = NewItem(info, data, static_cast<int>(record.Decode.InputSize), show, 1);
    item->epoch = m_nEpoch.load();
    m_queue.push_back(item);
    m_lock.Unlock();
    PostMessageA(WM_FRAMEQUEUE_FRAME, 0, 0);
}

void CFrameQueueThread::ExportDone(int count) {
    if (count <= 0) return;
    {
        std::lock_guard<std::mutex> g(m_exportMu);
        m_nExportPending -= count;
    }
    m_exportDone.notify_all();
}

BOOL CFrameQueueThread::WaitExportDone(DWORD timeoutMs) {
    std::unique_lock<std::mutex> g(m_exportMu);
    return m_exportDone.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return m_nExportPending.load() <= 0; })
               ? TRUE
               : FALSE;
}

int CFrameQueueThread::GetQueuedCount() {
    m_lock.Lock(1);
    const int n = static_cast<int>(m_queue.size());
    m_lock.Unlock();
    return n;
}

void CFrameQueueThread::OnCreateThread() {
    CMsgThread::OnCreateThread();
    m_bForcedKey = 1;
    m_dwForcedKeyTick = GetTickCount();
    EmptyQueue();
}

void CFrameQueueThread::OnMessage(UINT, WPARAM, LPARAM) {
    tagFrameQueueItem* item = nullptr;
    m_lock.Lock(1);
    if (!m_queue.empty()) {
        item = m_queue.front();
        m_queue.pop_front();
    }
    m_lock.Unlock();
    if (!item) return;
    if (item->data.GetBuffer()) OnQueuedFrame(item, item->show, item->exportFlag);
    const bool exported = item->exportFlag != 0;
    CFrameQueueWatcher* watcher = item->watcher;
    Recycle(item);
    if (watcher) watcher->OnFrameDone();
    if (exported) ExportDone(1);
}

tagFrameQueueItem* CFrameQueueThread::NewItem(const tagPlayerFrameInfo& info, const BYTE* data, int size, int show,
                                              int exportFlag) {
    tagFrameQueueItem* item;
    if (m_kept.empty()) {
        item = new tagFrameQueueItem;
    } else {
        item = m_kept.back();
        m_kept.pop_back();
    }
    item->info = info;
    item->show = show;
    item->exportFlag = exportFlag;
    item->epoch = 0;
    item->watcher = nullptr;
    // Room to spare, so that a kept record takes the next frames of about
    // the same size without a new block.
    if (item->data.GetCapacity() < size) item->data.InitBuffer(size < 4096 ? 4096 : size + size / 4);
    item->data.ResizeBuffer(size);
    std::memcpy(item->data.GetBuffer(), data, static_cast<size_t>(size));
    return item;
}

void CFrameQueueThread::Recycle(tagFrameQueueItem* item) {
    m_lock.Lock(1);
    const bool keep = m_kept.size() < kKeptItems && item->data.GetCapacity() <= kKeptRoom;
    if (keep) m_kept.push_back(item);
    m_lock.Unlock();
    if (!keep) delete item;
}

void CFrameQueueThread::DropQueued() {
    m_lock.Lock(1);
    ++m_nEpoch;
    m_lock.Unlock();
    EmptyQueue();
}

void CFrameQueueThread::EmptyQueue() {
    m_lock.Lock(1);
    std::deque<tagFrameQueueItem*> items;
    items.swap(m_queue);
    m_lock.Unlock();
    int exported = 0;
    for (tagFrameQueueItem* item : items) {
        exported += item->exportFlag != 0;
        if (item->watcher) item->watcher->OnFrameDone();
        delete item;
    }
    ExportDone(exported);
}

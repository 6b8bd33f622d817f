#include <zyvcommon/MsgThread.h>

#include <mfc/winthread.h>
#include <win/sync.h>
#include <win/thread.h>

namespace {

// The process's running-thread list: created by the first message thread that
// starts, destroyed when the last one ends.
struct CMsgThreadRegistry {
    CSharedLock lock;
    CDequeue<DWORD> ids;
    int users = 0;

    BOOL Contains(DWORD id) {
        lock.LockReading();
        BOOL found = FALSE;
        for (int i = 0; i < ids.GetCount() && !found; ++i)
            if (*ids.GetAt(i) == id) found = TRUE;
        lock.Unlock();
        return found;
    }
    void Add(DWORD id) {
        lock.LockWriting();
        BOOL found = FALSE;
        for (int i = 0; i < ids.GetCount() && !found; ++i)
            if (*ids.GetAt(i) == id) found = TRUE;
        if (!found) ids.AddTail(new DWORD(id));
        lock.Unlock();
    }
    void Remove(DWORD id) {
        lock.LockWriting();
        for (int i = 0; i < ids.GetCount(); ++i)
            if (*ids.GetAt(i) == id) {
                ids.RemoveAt(i, TRUE);
                break;
            }
        lock.Unlock();
    }
};

// Serialises creation, the count of users and destruction of the list.
CLock& RegistryLock() {
    static CLock* lock = new CLock;
    return *lock;
}
CMsgThreadRegistry* g_registry = nullptr;

// Whether the calling worker's id is in the list. Only the worker itself takes
// its id out (the stop request), so it need not search the list before every
// message to know.
__thread bool t_listed __attribute__((tls_model("initial-exec"))) = false;

// The most handled records a thread keeps for reuse.
constexpr int kMaxSpare = 256;

CMsgThreadRegistry* AcquireRegistry() {
    RegistryLock().Lock(1);
    if (!g_registry) g_registry = new CMsgThreadRegistry;
    ++g_registry->users;
    CMsgThreadRegistry* r = g_registry;
    RegistryLock().Unlock();
    return r;
}

void ReleaseRegistry() {
    RegistryLock().Lock(1);
    if (g_registry && --g_registry->users == 0) {
        delete g_registry;
        g_registry = nullptr;
    }
    RegistryLock().Unlock();
}

}  // namespace

CMsgThread::CMsgThread() = default;

CMsgThread::~CMsgThread() {
    // An auto-delete object ends here only from its own destroy sequence, with
    // the thread already gone. Should its owner delete it while the thread
    // still runs, the thread is stopped here, synchronously, before the memory
    // goes away (a posted destroy request would reach a freed object).
    m_bAutoDelete = FALSE;
    ImplDestroyThread();
    m_queueLock.Lock(1);
    FreeQueued();
    while (MESSAGE* r = m_pSpare) {
        m_pSpare = r->pNext;
        delete r;
    }
    m_nSpare = 0;
    m_queueLock.Unlock();
}

CMsgThread::MESSAGE* CMsgThread::NewRecord(UINT message, WPARAM wParam, LPARAM lParam, HANDLE hDone) {
    MESSAGE* r = m_pSpare;
    if (r) {
        m_pSpare = r->pNext;
        --m_nSpare;
        *r = MESSAGE{message, wParam, lParam, hDone};
        return r;
    }
    return new MESSAGE{message, wParam, lParam, hDone};
}

// Keeps up to kMaxSpare records of a chain of handled ones; frees the rest.
void CMsgThread::Recycle(MESSAGE* chain) {
    while (chain) {
        MESSAGE* next = chain->pNext;
        if (m_nSpare < kMaxSpare) {
            chain->pNext = m_pSpare;
            m_pSpare = chain;
            ++m_nSpare;
        } else {
            delete chain;
        }
        chain = next;
    }
}

// The head of the queue taken off (sent, then batch, then posted); under
// the queue lock, on the worker.
CMsgThread::MESSAGE* CMsgThread::TakeHead() {
    MESSAGE* r = m_pSent;
    if (r) {
        m_pSent = r->pNext;
        __atomic_store_n(&m_nSent, m_nSent - 1, __ATOMIC_RELAXED);
    } else if ((r = m_pBatch) != nullptr) {
        m_pBatch = r->pNext;
        __atomic_store_n(&m_nBatch, m_nBatch - 1, __ATOMIC_RELAXED);
    } else if ((r = m_pPosted) != nullptr) {
        m_pPosted = r->pNext;
        if (!m_pPosted) m_pPostedTail = nullptr;
        --m_nPosted;
    }
    if (r) r->pNext = nullptr;
    return r;
}

void CMsgThread::FreeQueued() {
    while (MESSAGE* r = TakeHead()) {
        if (r->hDone) SetEvent(r->hDone);  // no sender stays blocked
        delete r;
    }
}

CMsgThread::MESSAGE* CMsgThread::NextRecord(MESSAGE*& handled) {
    MESSAGE* r = m_pBatch;
    if (r && __atomic_load_n(&m_nSent, __ATOMIC_ACQUIRE) == 0) {
        m_pBatch = r->pNext;
        __atomic_store_n(&m_nBatch, m_nBatch - 1, __ATOMIC_RELAXED);
        r->pNext = nullptr;
        return r;
    }
    m_queueLock.Lock(1);
    Recycle(handled);
    handled = nullptr;
    if (!m_pSent && !m_pBatch && m_pPosted) {
        // Everything posted so far, handled in order without the lock.
        m_pBatch = m_pPosted;
        __atomic_store_n(&m_nBatch, static_cast<LONG>(m_nPosted), __ATOMIC_RELAXED);
        m_pPosted = m_pPostedTail = nullptr;
        m_nPosted = 0;
    }
    r = TakeHead();
    m_queueLock.Unlock();
    return r;
}

BOOL CMsgThread::StartThread() {
    m_stateLock.Lock(1);
    if (m_pThread) {
        m_stateLock.Unlock();
        return FALSE;
    }
    m_hWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Suspended, so that the thread id is stored before the worker can run.
    CWinThread* t = AfxBeginThread(&CMsgThread::ThreadProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!t) {
        CloseHandle(m_hWake);
        m_hWake = nullptr;
        m_stateLock.Unlock();
        return FALSE;
    }
    m_pThread = t;
    m_dwThreadID = t->m_nThreadID;
    // The CWinThread deletes itself when the worker ends; it is not touched
    // after this, m_pThread only tells that a thread runs.
    t->ResumeThread();
    m_stateLock.Unlock();
    return TRUE;
}

BOOL CMsgThread::CreateThread() { return StartThread(); }

BOOL CMsgThread::ReCreateThread() {
    ImplDestroyThread();
    return StartThread();
}

void CMsgThread::DestroyThread() {
    if (m_bAutoDelete) {
        PostMessageA(MSGTHREAD_DESTROY, 0, 0);
        return;
    }
    ImplDestroyThread();
}

void CMsgThread::PostMessageA(UINT message, WPARAM wParam, LPARAM lParam) {
    m_stateLock.Lock(1);
    if (m_pThread) {
        m_queueLock.Lock(1);
        MESSAGE* r = NewRecord(message, wParam, lParam, nullptr);
        if (m_pPostedTail) m_pPostedTail->pNext = r;
        else m_pPosted = r;
        m_pPostedTail = r;
        ++m_nPosted;
        const BOOL wake = m_bWaiting;
        m_bWaiting = FALSE;
        m_queueLock.Unlock();
        if (wake) SetEvent(m_hWake);
    }
    m_stateLock.Unlock();
}

void CMsgThread::SendMessageA(UINT message, WPARAM wParam, LPARAM lParam) {
    m_stateLock.Lock(1);
    if (!m_pThread) {
        m_stateLock.Unlock();
        return;
    }
    if (GetCurrentThreadId() == m_dwThreadID) {
        // On the worker itself: handled at once. The state lock is given back
        // first, so a handler that waits for another thread's post cannot
        // hold that thread up.
        m_stateLock.Unlock();
        MESSAGE m{message, wParam, lParam, nullptr};
        DispatchMessageA(&m);
        return;
    }
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_queueLock.Lock(1);
    MESSAGE* r = NewRecord(message, wParam, lParam, done);
    r->pNext = m_pSent;  // ahead of every posted message
    m_pSent = r;
    __atomic_store_n(&m_nSent, m_nSent + 1, __ATOMIC_RELEASE);
    const BOOL wake = m_bWaiting;
    m_bWaiting = FALSE;
    m_queueLock.Unlock();
    if (wake) SetEvent(m_hWake);
    m_stateLock.Unlock();
    WaitForSingleObject(done, INFINITE);
    CloseHandle(done);
}

CMsgThread::MESSAGE* CMsgThread::PeekMessageA(BOOL bRemove) {
    m_queueLock.Lock(1);
    MESSAGE* r = bRemove == 1 ? TakeHead() : (m_pSent ? m_pSent : (m_pBatch ? m_pBatch : m_pPosted));
    m_queueLock.Unlock();
    return r;
}

int CMsgThread::GetQueueCount() {
    m_queueLock.Lock(1);
    const int n =
        static_cast<int>(m_nSent) + static_cast<int>(__atomic_load_n(&m_nBatch, __ATOMIC_RELAXED)) + m_nPosted;
    m_queueLock.Unlock();
    return n;
}

// The worker says it is about to wait under the queue lock, and a sender
// wakes it only then: a record queued before the flag is found by the look
// that sets it, one queued after it signals the event.
CMsgThread::MESSAGE* CMsgThread::GetMessageA(BOOL bRemove) {
    for (;;) {
        m_queueLock.Lock(1);
        MESSAGE* r = bRemove == 1 ? TakeHead() : (m_pSent ? m_pSent : (m_pBatch ? m_pBatch : m_pPosted));
        if (!r) m_bWaiting = TRUE;
        m_queueLock.Unlock();
        if (r) return r;
        WaitForSingleObject(m_hWake, INFINITE);
    }
}

void CMsgThread::DispatchMessageA(MESSAGE* msg) {
    if (!msg) return;
    switch (msg->message) {
    case MSGTHREAD_STOP:
        if (g_registry) g_registry->Remove(GetCurrentThreadId());
        t_listed = false;
        OnDestroyThread();
        break;
    case MSGTHREAD_DESTROY:
        ImplDestroyThread();  // may delete this
        break;
    default: OnMessage(msg->message, msg->wParam, msg->lParam); break;
    }
}

void CMsgThread::ImplDestroyThread() {
    SendMessageA(MSGTHREAD_STOP, 0, 0);
    m_stateLock.Lock(1);
    if (m_pThread) {
        m_pThread = nullptr;  // from now on posts are dropped and sends return at once
        m_queueLock.Lock(1);
        FreeQueued();
        m_queueLock.Unlock();
        CloseHandle(m_hWake);
        m_hWake = nullptr;
        if (m_bAutoDelete) {
            m_stateLock.Unlock();
            delete this;
            return;
        }
    }
    m_stateLock.Unlock();
}

// The worker loop. Once a record is dispatched the object may be gone (a
// destroy sequence ran): from there on only locals and the list are used.
void CMsgThread::ProcessThread() {
    const DWORD self = GetCurrentThreadId();
    CMsgThreadRegistry* registry = AcquireRegistry();
    registry->Add(self);
    t_listed = true;
    OnCreateThread();
    MESSAGE* handled = nullptr;  // handled records, given back to the spares with the next locked take
    while (t_listed) {
        MESSAGE* r = NextRecord(handled);
        if (!r) r = GetMessageA(1);
        HANDLE done = r->hDone;
        DispatchMessageA(r);
        if (done) SetEvent(done);
        r->pNext = handled;
        handled = r;
    }
    while (MESSAGE* r = handled) {  // the object may be gone: not given back
        handled = r->pNext;
        delete r;
    }
    ReleaseRegistry();
}

UINT CMsgThread::ThreadProc(void* object) {
    auto* self = static_cast<CMsgThread*>(object);
    if (CMemoryChecker::IsValidMemory(self, nullptr, TRUE)) self->ProcessThread();
    return 0;
}

BOOL CMsgThread::IsRegisteredThread(DWORD threadId) {
    RegistryLock().Lock(1);
    BOOL found = g_registry ? g_registry->Contains(threadId) : FALSE;
    RegistryLock().Unlock();
    return found;
}

int CMsgThread::GetRunningThreadCount() {
    RegistryLock().Lock(1);
    int n = g_registry ? g_registry->users : 0;
    RegistryLock().Unlock();
    return n;
}

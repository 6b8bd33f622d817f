#include <zyvcommon/Lock.h>

#include <win/thread.h>

namespace {

inline int ClampLevel(int level) { return level < 0 ? 0 : (level > 3 ? 3 : level); }

}  // namespace

// ---- CLock -------------------------------------------------------------------

CLock::CLock() { InitializeCriticalSection(&m_cs); }

CLock::~CLock() { DeleteCriticalSection(&m_cs); }

// Lock's inline path takes a free section at once and, when no higher level
// is counted, holds it without counting itself: only threads that have to
// wait are counted, and a count only matters to the threads that compete for
// the section. A thread that must wait counts itself at its level first, so no
// lower level overtakes it from then on.
void CLock::LockWaiting(int level) {
    level = ClampLevel(level);
    if (TryEnterCriticalSection(&m_cs)) {
        // A nested acquisition by the holder skips the priority check: the
        // holder's outer acquisition keeps the lock anyway, so giving it back
        // here could only wait for a thread that cannot enter.
        if (m_cs.RecursionCount > 1 || !HigherCounted(level)) {
            if (m_cs.RecursionCount == 1) m_nCountedLevel = 255;
            m_nHolderLevel = static_cast<BYTE>(level);
            return;
        }
        LeaveCriticalSection(&m_cs);
    }
    InterlockedExchangeAdd(&m_nWaiters, LONG(1) << (8 * level));
    for (;;) {
        EnterCriticalSection(&m_cs);
        if (m_cs.RecursionCount > 1 || !HigherCounted(level)) break;
        LeaveCriticalSection(&m_cs);
        // Let the higher-level waiter in before trying again.
        SwitchToThread();
    }
    if (m_cs.RecursionCount == 1) m_nCountedLevel = static_cast<BYTE>(level);
    else InterlockedExchangeAdd(&m_nWaiters, -(LONG(1) << (8 * level)));
    m_nHolderLevel = static_cast<BYTE>(level);
}

// The count of a waiting acquisition goes when its holder gives the section
// up for the last time, while still holding it.
void CLock::UncountHolder() {
    InterlockedExchangeAdd(&m_nWaiters, -(LONG(1) << (8 * m_nCountedLevel)));
    m_nCountedLevel = 255;
}

// TryLock counts no waiter and, as the outermost acquisition, records no level.
BOOL CLock::TryLock() {
    if (!TryEnterCriticalSection(&m_cs)) return FALSE;
    if (m_cs.RecursionCount == 1) {
        m_nCountedLevel = 255;
        m_nHolderLevel = 255;
    }
    return TRUE;
}

BOOL CLock::IsLock() { return m_cs.LockCount != -1; }

int CLock::GetLockCount() { return static_cast<int>(m_cs.LockCount); }

DWORD CLock::GetOwnerThreadID() { return static_cast<DWORD>(m_cs.OwningThread); }

BOOL CLock::IsOwnedByCurrentThread() { return GetOwnerThreadID() == zyv::kernel::FastThreadId(); }

int CLock::GetWaiterCount(int level) const {
    return static_cast<int>((DWORD(m_nWaiters) >> (8 * ClampLevel(level))) & 0xFF);
}

DWORD CLock::GetWaiterCounts() const { return DWORD(m_nWaiters); }

// ---- CSharedLock -------------------------------------------------------------

CSharedLock::CSharedLock() { m_hNoReaders = CreateEventA(nullptr, TRUE, TRUE, nullptr); }

CSharedLock::~CSharedLock() {
    if (m_hNoReaders) CloseHandle(m_hNoReaders);
}

void CSharedLock::LockReading() {
    if (m_lock.IsOwnedByCurrentThread()) {
        // The writer reads: a nested write acquisition.
        LockWriting();
        return;
    }
    m_lock.Lock(0);
    // The event is reset under the inner lock together with the count, so a
    // writer never finds it signalled while a reader is counted.
    m_nReaders = m_nReaders + 1;
    ResetEvent(m_hNoReaders);
    m_lock.Unlock();
}

void CSharedLock::LockWriting() {
    const BOOL nested = m_lock.IsOwnedByCurrentThread();
    for (;;) {
        if (!nested) WaitForSingleObject(m_hNoReaders, INFINITE);
        m_lock.Lock(1);
        if (m_nReaders == 0) return;
        m_lock.Unlock();
    }
}

void CSharedLock::Unlock() {
    if (m_lock.IsOwnedByCurrentThread()) {
        // The writer (or a reader nested in its write lock).
        m_lock.Unlock();
        return;
    }
    m_lock.Lock(0);
    m_nReaders = m_nReaders - 1;
    if (m_nReaders <= 0) {
        m_nReaders = 0;
        SetEvent(m_hNoReaders);
    }
    m_lock.Unlock();
}

#include <zyvcommon/Lock.h>

#include <win/thread.h>

namespace {

inline int ClampLevel(int level) { return level < 0 ? 0 : (level > 3 ? 3 : level); }

}  // namespace

// ---- CLock -------------------------------------------------------------------

CLock::CLock() { InitializeCriticalSection(&m_cs); }

CLock::~CLock() { DeleteCriticalSection(&m_cs); }

void CLock::Lock(int level) {
    level = ClampLevel(level);
    InterlockedExchangeAdd(&m_nWaiters, LONG(1) << (8 * level));
    for (;;) {
        EnterCriticalSection(&m_cs);
        // A nested acquisition by the holder skips the priority check: the
        // holder's outer acquisition keeps the lock anyway, so giving it back
        // here could only wait for a thread that cannot enter.
        if (m_cs.RecursionCount > 1) break;
        const DWORD above = level == 3 ? 0 : DWORD(m_nWaiters) >> (8 * (level + 1));
        if (!above) break;
        LeaveCriticalSection(&m_cs);
        // Let the higher-level waiter in before trying again.
        SwitchToThread();
    }
    m_nHolderLevel = static_cast<BYTE>(level);
}

void CLock::Unlock() {
    if (m_nHolderLevel != 255) InterlockedExchangeAdd(&m_nWaiters, -(LONG(1) << (8 * m_nHolderLevel)));
    LeaveCriticalSection(&m_cs);
}

// TryLock counts no waiter. When it is the outermost acquisition it records no
// level, so the matching Unlock changes no count; nested in a Lock of the same
// thread it counts itself at the held level, so that its Unlock stays balanced.
BOOL CLock::TryLock() {
    if (!TryEnterCriticalSection(&m_cs)) return FALSE;
    if (m_cs.RecursionCount > 1) {
        if (m_nHolderLevel != 255) InterlockedExchangeAdd(&m_nWaiters, LONG(1) << (8 * m_nHolderLevel));
    } else {
        m_nHolderLevel = 255;
    }
    return TRUE;
}

BOOL CLock::IsLock() { return m_cs.LockCount != -1; }

int CLock::GetLockCount() { return static_cast<int>(m_cs.LockCount); }

DWORD CLock::GetOwnerThreadID() { return static_cast<DWORD>(m_cs.OwningThread); }

BOOL CLock::IsOwnedByCurrentThread() { return GetOwnerThreadID() == GetCurrentThreadId(); }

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
    ++m_nReaders;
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
    if (--m_nReaders <= 0) {
        m_nReaders = 0;
        SetEvent(m_hNoReaders);
    }
    m_lock.Unlock();
}

// CLock: a recursive lock with four waiting priorities (levels 0 to 3).
// CSharedLock: a reader/writer lock built on one CLock.
//
// Ordinary users lock at level 1; level 2 is for code that must get ahead of
// them. A thread that holds a CLock locks it again only at the level it holds.
// When threads of different levels compete, a lower-level thread that wins
// the critical section gives it back at once while a higher level is counted.
#pragma once

#include <win/types.h>
#include <win/sync.h>

class CLock {
public:
    CLock();
    ~CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

    void Lock(int level = 1);
    void Unlock();
    BOOL TryLock();
    BOOL IsLock();
    int GetLockCount();
    DWORD GetOwnerThreadID();

    // The number of threads waiting at one level (0 to 3), counted from
    // before they wait until their holding ends; all four read as one word,
    // level 0 in the lowest byte. A thread that gets the lock without waiting
    // is not counted.
    int GetWaiterCount(int level) const;
    DWORD GetWaiterCounts() const;
    // The level of the last Lock that returned; 255 before the first.
    int GetHolderLevel() const { return m_nHolderLevel; }
    // TRUE when the calling thread holds the lock.
    BOOL IsOwnedByCurrentThread();

private:
    bool HigherCounted(int level) const {
        return level != 3 && (DWORD(__atomic_load_n(&m_nWaiters, __ATOMIC_RELAXED)) >> (8 * (level + 1))) != 0;
    }
    void LockWaiting(int level);
    void UncountHolder();

    CRITICAL_SECTION m_cs;
    volatile LONG m_nWaiters = 0;  // one byte per level
    BYTE m_nHolderLevel = 255;
    BYTE m_nCountedLevel = 255;  // the level the outermost holder is counted at; 255: not counted
};

class CSharedLock {
public:
    CSharedLock();
    virtual ~CSharedLock();
    CSharedLock(const CSharedLock&) = delete;
    CSharedLock& operator=(const CSharedLock&) = delete;

    void LockReading();
    void LockWriting();
    void Unlock();

    int GetReaderCount() const { return m_nReaders; }

private:
    volatile int m_nReaders = 0;
    HANDLE m_hNoReaders = nullptr;  // manual reset, signalled while no reader counts
    CLock m_lock;
};

// The uncontended paths, inline: a free lock with no higher level counted is
// taken with one compare-and-swap and given back with one atomic decrement.
inline void CLock::Lock(int level) {
    if (__builtin_expect(static_cast<unsigned>(level) <= 3u, 1)) {
        const DWORD me = zyv::kernel::FastThreadId();
        if (__builtin_expect(zyv::kernel::TryTakeCriticalSection(&m_cs, me), 1)) {
            if (__builtin_expect(!HigherCounted(level), 1)) {
                m_nCountedLevel = 255;
                m_nHolderLevel = static_cast<BYTE>(level);
                return;
            }
            LeaveCriticalSection(&m_cs);
        }
    }
    LockWaiting(level);
}

inline void CLock::Unlock() {
    if (__builtin_expect(m_nCountedLevel != 255, 0) && m_cs.RecursionCount == 1) UncountHolder();
    LeaveCriticalSection(&m_cs);
}

// Kernel synchronisation objects and handles: critical sections, events,
// semaphores, unnamed mutexes, waits on one or several objects, interlocked
// operations.
//
// Handles of platform/win are process-local values, never reused, so that a
// closed or made-up handle is recognised: calls then fail with
// ERROR_INVALID_HANDLE instead of touching another object. A waiting thread
// keeps the object alive even when its last handle is closed meanwhile.
#pragma once

#include "win/error.h"
#include "win/types.h"

// ---- critical sections ------------------------------------------------------
// Recursive lock of one process. LockCount is -1 while free, 0 when held
// with no thread waiting, and counts the waiting threads and the owner's
// nested entries above that (a thread that finds the section taken first
// spins up to SpinCount rounds without being counted, and takes it as soon
// as it is free; a counted waiter is handed the section when it is left);
// RecursionCount is the owner's depth; OwningThread the owner's thread id
// (0 when free). Read them for diagnostics only.
struct CRITICAL_SECTION {
    void* DebugInfo;
    volatile LONG LockCount;
    volatile LONG RecursionCount;
    volatile DWORD OwningThread;
    volatile DWORD LockSemaphore;  // hand-over tokens for waiting threads
    ULONG_PTR SpinCount;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
typedef CRITICAL_SECTION* PCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
inline void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// Leaving a section the calling thread does not own does nothing.
inline void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
inline BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Set by the C library while the process runs one thread only (it turns
// false before a second thread starts).
extern "C" char __libc_single_threaded;

namespace zyv::kernel {

// The calling thread's id, kept per thread once asked (0: not asked yet).
// Initial-exec, so that a read costs one load from the thread pointer in
// every module, not a call into the dynamic linker.
extern __thread DWORD t_threadId __attribute__((tls_model("initial-exec")));
DWORD FetchThreadId();  // asks the kernel and fills t_threadId
inline DWORD FastThreadId() {
    const DWORD id = t_threadId;
    return __builtin_expect(id != 0, 1) ? id : FetchThreadId();
}

// The paths of a critical section that wait or hand the section on.
void EnterCriticalSectionContended(LPCRITICAL_SECTION cs, DWORD me);
void LeaveCriticalSectionHandOver(LPCRITICAL_SECTION cs);

// While the process runs one thread, no other thread can take or wait for a
// section: plain loads and stores do, as the C library's own mutexes do.
inline bool SingleThreaded() { return __builtin_expect(__libc_single_threaded != 0, 0); }

// Takes a free section for the calling thread without waiting.
inline bool TryTakeCriticalSection(LPCRITICAL_SECTION cs, DWORD me) {
    if (SingleThreaded()) {
        if (cs->LockCount != -1) return false;
        cs->LockCount = 0;
    } else {
        LONG expected = -1;
        if (!__atomic_compare_exchange_n(&cs->LockCount, &expected, 0, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            return false;
    }
    __atomic_store_n(&cs->OwningThread, me, __ATOMIC_RELAXED);
    cs->RecursionCount = 1;
    return true;
}

}  // namespace zyv::kernel

// A free section is taken with one compare-and-swap; the holder entering
// again only counts up. Everything else (spinning, then waiting for a
// hand-over) is out of line.
inline void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    const DWORD me = zyv::kernel::FastThreadId();
    if (__builtin_expect(zyv::kernel::TryTakeCriticalSection(cs, me), 1)) return;
    zyv::kernel::EnterCriticalSectionContended(cs, me);
}

inline BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    const DWORD me = zyv::kernel::FastThreadId();
    if (zyv::kernel::TryTakeCriticalSection(cs, me)) return TRUE;
    if (__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED) == me) {
        __atomic_add_fetch(&cs->LockCount, 1, __ATOMIC_RELAXED);
        cs->RecursionCount = cs->RecursionCount + 1;
        return TRUE;
    }
    return FALSE;
}

inline void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    const DWORD me = zyv::kernel::FastThreadId();
    if (__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED) != me || cs->RecursionCount <= 0) return;
    cs->RecursionCount = cs->RecursionCount - 1;
    if (cs->RecursionCount > 0) {
        __atomic_sub_fetch(&cs->LockCount, 1, __ATOMIC_RELEASE);
        return;
    }
    __atomic_store_n(&cs->OwningThread, 0u, __ATOMIC_RELAXED);
    if (zyv::kernel::SingleThreaded() && cs->LockCount == 0) {
        cs->LockCount = -1;
        return;
    }
    // Still at 0 or above: a thread is counted as waiting and is handed the
    // section.
    if (__builtin_expect(__atomic_sub_fetch(&cs->LockCount, 1, __ATOMIC_RELEASE) >= 0, 0))
        zyv::kernel::LeaveCriticalSectionHandOver(cs);
}

// ---- waits ------------------------------------------------------------------
#define MAXIMUM_WAIT_OBJECTS 64
#define STATUS_WAIT_0 ((DWORD)0x00000000L)
#define STATUS_ABANDONED_WAIT_0 ((DWORD)0x00000080L)
#define STATUS_TIMEOUT ((DWORD)0x00000102L)
#define WAIT_OBJECT_0 ((DWORD)0x00000000L)
#define WAIT_ABANDONED ((DWORD)0x00000080L)
#define WAIT_ABANDONED_0 ((DWORD)0x00000080L)
#define WAIT_TIMEOUT ((DWORD)0x00000102L)
#define WAIT_IO_COMPLETION ((DWORD)0x000000C0L)
#define WAIT_FAILED ((DWORD)0xFFFFFFFFL)

// Signalled objects: events (manual-reset stay signalled, auto-reset are
// reset by the one wait they release), semaphores (count above 0, a wait
// takes one), mutexes (free or owned by the caller; a wait takes ownership;
// WAIT_ABANDONED when the owner ended without releasing), threads (ended),
// and the kinds other parts of platform/win add (processes, message queues).
// dwMilliseconds: 0 tests and returns, INFINITE waits without limit.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL bAlertable);
// bWaitAll FALSE: the lowest index of a signalled object (WAIT_OBJECT_0 + i),
// taking only that one. bWaitAll TRUE: waits until all are signalled at the
// same moment and takes them all at once (WAIT_OBJECT_0; WAIT_ABANDONED_0 + i
// when mutex i was abandoned). Fails (WAIT_FAILED, ERROR_INVALID_PARAMETER)
// for 0 or more than MAXIMUM_WAIT_OBJECTS handles and for duplicates in a
// wait-all; an invalid handle gives WAIT_FAILED with ERROR_INVALID_HANDLE.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
DWORD WaitForMultipleObjectsEx(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds,
                               BOOL bAlertable);
// Signals hObjectToSignal (event, semaphore or mutex) and waits for
// hObjectToWaitOn in one step, so no signal in between is missed.
DWORD SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn, DWORD dwMilliseconds, BOOL bAlertable);

// ---- handles ------------------------------------------------------------------
// Drops one reference; FALSE with ERROR_INVALID_HANDLE for a handle that is
// not open (also when closed twice). Pseudo handles close as a no-op (TRUE).
BOOL CloseHandle(HANDLE hObject);

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002
// Within the current process only (both process handles GetCurrentProcess()).
// Duplicating GetCurrentThread() gives a real handle to the calling thread.
BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);

// ---- events -------------------------------------------------------------------
// A name makes the object shared by every CreateEvent/OpenEvent of the same
// name in this process (ERROR_ALREADY_EXISTS when it already existed).
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName);
#define CreateEvent CreateEventA
#define CREATE_EVENT_MANUAL_RESET 0x00000001
#define CREATE_EVENT_INITIAL_SET 0x00000002
HANDLE CreateEventExA(LPSECURITY_ATTRIBUTES lpEventAttributes, LPCSTR lpName, DWORD dwFlags, DWORD dwDesiredAccess);
#define CreateEventEx CreateEventExA
#define EVENT_ALL_ACCESS 0x1F0003
#define EVENT_MODIFY_STATE 0x0002
#define SYNCHRONIZE 0x00100000L
HANDLE OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
#define OpenEvent OpenEventA
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
// Releases the threads waiting at this moment (manual-reset: all of them,
// auto-reset: one) and leaves the event reset.
BOOL PulseEvent(HANDLE hEvent);

// ---- semaphores -----------------------------------------------------------------
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount, LONG lMaximumCount,
                        LPCSTR lpName);
#define CreateSemaphore CreateSemaphoreA
#define SEMAPHORE_ALL_ACCESS 0x1F0003
#define SEMAPHORE_MODIFY_STATE 0x0002
// FALSE with ERROR_TOO_MANY_POSTS when the count would pass the maximum
// (the count is then unchanged).
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// ---- mutexes (unnamed here; named ones are shared between processes and
// ---- come with the process layer) -------------------------------------------------
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
#define CreateMutex CreateMutexA
#define MUTEX_ALL_ACCESS 0x1F0001
// FALSE with ERROR_NOT_OWNER when the caller does not own it.
BOOL ReleaseMutex(HANDLE hMutex);

// ---- interlocked operations (full barriers) -------------------------------------
inline LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchangeAdd(volatile LONG* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedAdd(volatile LONG* p, LONG v) { return __atomic_add_fetch(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline LONG InterlockedAnd(volatile LONG* p, LONG v) { return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedOr(volatile LONG* p, LONG v) { return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedXor(volatile LONG* p, LONG v) { return __atomic_fetch_xor(p, v, __ATOMIC_SEQ_CST); }

// The unsigned forms (DWORD and UINT counters).
inline DWORD InterlockedIncrement(volatile DWORD* p) { return __atomic_add_fetch(p, 1u, __ATOMIC_SEQ_CST); }
inline DWORD InterlockedDecrement(volatile DWORD* p) { return __atomic_sub_fetch(p, 1u, __ATOMIC_SEQ_CST); }
inline DWORD InterlockedExchange(volatile DWORD* p, DWORD v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline DWORD InterlockedExchangeAdd(volatile DWORD* p, DWORD v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline DWORD InterlockedCompareExchange(volatile DWORD* p, DWORD exchange, DWORD comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

inline LONGLONG InterlockedIncrement64(volatile LONGLONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedDecrement64(volatile LONGLONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedExchange64(volatile LONGLONG* p, LONGLONG v) {
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchangeAdd64(volatile LONGLONG* p, LONGLONG v) {
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(volatile LONGLONG* p, LONGLONG exchange, LONGLONG comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) {
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline void MemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

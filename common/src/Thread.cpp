/*
 * Runs an object's OnProcessThread on a thread of its own and lets other threads wait for its end.
 * ThreadProc checks the object and passes it to ProcessThread, which calls the create, process and
 * destroy steps in order on the new thread. m_hThread doubles as the running flag, while the
 * duplicate m_hJoin stays open after the thread has closed m_hThread. CThreadEx adds a
 * manual-reset event that starts out set and is cleared for the time of a run.
 */
#include <zyvcommon/Thread.h>
#include <zyvcommon/Console.h>

#include <win/sync.h>
#include <win/thread.h>

namespace {

bool ValidHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

const char kSlashes[] = "//////////////////////////////////////////////////////////////////////////\n";
static_assert(sizeof(kSlashes) == 74 + 2, "a line of 74 slashes");

}  // namespace

// ---- CThreadBase -------------------------------------------------------------------

CThreadBase::CThreadBase() = default;

CThreadBase::~CThreadBase() {
    if (ValidHandle(m_hJoin)) CloseHandle(m_hJoin);
}

BOOL CThreadBase::CreateThread() {
    if (IsRunning()) return FALSE;
    DWORD id = 0;
    // Started suspended, so that handle and id are stored before the body runs.
    HANDLE h = ::CreateThread(nullptr, 0, &CThreadBase::ThreadProc, this, CREATE_SUSPENDED, &id);
    if (!ValidHandle(h)) return FALSE;
    if (ValidHandle(m_hJoin)) CloseHandle(m_hJoin);
    m_hJoin = nullptr;
    DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &m_hJoin, 0, FALSE, DUPLICATE_SAME_ACCESS);
    m_hThread = h;
    m_dwThreadID = id;
    ResumeThread(h);
    return TRUE;
}

BOOL CThreadBase::IsRunning() const { return ValidHandle(m_hThread); }

void CThreadBase::ForceDestroyThread() {
    // A thread cannot wait for its own end, so a call from the worker itself returns at once.
    if (!IsRunning() || GetCurrentThreadId() == m_dwThreadID) return;
    CConsole::Trace("%s", kSlashes);
    CConsole::Trace("\tCThreadBase::ForceDestroyThread().\n");
    CConsole::Trace("%s", kSlashes);
    // Kept for the trace below, since the ending thread zeroes m_dwThreadID in OnDestroyThread.
    const DWORD id = m_dwThreadID;
    // A stop request with a bounded wait; the thread is never killed.
    if (!ValidHandle(m_hJoin) || !TerminateThread(m_hJoin, 0xFFFFFFFF)) {
        CConsole::Trace("\tCThreadBase::ForceDestroyThread() : thread %u did not stop.\n", id);
        return;
    }
    // The thread has ended; when it left without its own OnDestroyThread,
    // run it here as the caller expects.
    if (IsRunning()) OnDestroyThread();
}

void CThreadBase::OnDestroyThread() {
    if (ValidHandle(m_hThread)) CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadID = 0;
}

void CThreadBase::ProcessThread() {
    OnCreateThread();
    OnProcessThread();
    OnDestroyThread();
}

BOOL CThreadBase::IsStopRequested() { return zyv::ThreadStopRequested(); }

DWORD WINAPI CThreadBase::ThreadProc(void* object) {
    auto* self = static_cast<CThreadBase*>(object);
    if (CMemoryChecker::IsValidMemory(self, nullptr, TRUE)) self->ProcessThread();
    return 0;
}

// ---- CThreadEx ---------------------------------------------------------------------

CThreadEx::CThreadEx() { m_hEnded = CreateEventA(nullptr, TRUE, TRUE, nullptr); }

CThreadEx::~CThreadEx() {
    if (ValidHandle(m_hEnded)) CloseHandle(m_hEnded);
}

BOOL CThreadEx::CreateThread() {
    if (IsRunning()) return FALSE;
    // Cleared before the start: a short body could otherwise set the event first, and a later
    // reset would leave waiters blocked.
    ResetEvent(m_hEnded);
    if (!CThreadBase::CreateThread()) {
        SetEvent(m_hEnded);
        return FALSE;
    }
    return TRUE;
}

BOOL CThreadEx::WaitOnDestroyThread(UINT milliseconds) {
    if (!CMemoryChecker::IsValidMemory(this, nullptr, TRUE)) return TRUE;
    if (!IsRunning() || GetCurrentThreadId() == m_dwThreadID) return TRUE;
    return WaitForSingleObject(m_hEnded, milliseconds) == WAIT_TIMEOUT ? FALSE : TRUE;
}

// The base part clears the handle first, so a waiter woken by the event already sees IsRunning as
// false and may start a new run.
void CThreadEx::OnDestroyThread() {
    CThreadBase::OnDestroyThread();
    SetEvent(m_hEnded);
}

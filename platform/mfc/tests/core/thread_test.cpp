/*
 * Checks the life of CWinThread objects: who deletes them, what the thread procedure sees, and
 * which exit code remains. Thread and test talk through a Shared block of events, which the test
 * keeps alive until the thread is done with it. With auto-delete on, the test may only wait for
 * the destroyed event; to look at the object after the run, it starts the thread suspended, clears
 * m_bAutoDelete, resumes, waits and deletes it.
 */
#include <mfc/afx.h>
#include <win/sync.h>
#include <win/thread.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr DWORD kWait = 30000;  // generous bound (a loaded machine); the waits end as soon as the event is set

struct Shared {
    // Manual-reset events that start unset: once set they stay set, so a later wait with timeout 0
    // can ask whether something has happened.
    HANDLE ran = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE destroyed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE unwound = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<CWinThread*> seen{nullptr};
    // Starts at the error value, so a priority that was never recorded is not taken for a real
    // one.
    std::atomic<int> priority{THREAD_PRIORITY_ERROR_RETURN};
    ~Shared() {
        CloseHandle(ran);
        CloseHandle(destroyed);
        CloseHandle(unwound);
    }
};

// A thread object that reports its own destruction.
class ProbeThread : public CWinThread {
public:
    ProbeThread(AFX_THREADPROC proc, Shared* s) : CWinThread(proc, s), m_shared(s) {}
    ~ProbeThread() override { SetEvent(m_shared->destroyed); }
    Shared* m_shared;
};

UINT RecordAndReturn(LPVOID p) {
    auto* s = static_cast<Shared*>(p);
    // Both results are stored before the event is set, so whoever wakes on it finds them complete.
    s->seen = AfxGetThread();
    s->priority = GetThreadPriority(GetCurrentThread());
    SetEvent(s->ran);
    return 7;
}

struct SetOnDestroy {
    HANDLE h;
    ~SetOnDestroy() { SetEvent(h); }
};

UINT EndEarly(LPVOID p) {
    auto* s = static_cast<Shared*>(p);
    // Stands in for any local with a destructor: its event is set only if AfxEndThread unwinds the
    // stack on its way out.
    SetOnDestroy guard{s->unwound};
    AfxEndThread(42);
    return 1;  // not reached
}

TEST(WinThread, AutoDeleteWhenTheProcedureReturns) {
    Shared s;
    // Has to be on the heap, because the thread deletes it once the procedure returns.
    auto* t = new ProbeThread(&RecordAndReturn, &s);
    ASSERT_TRUE(t->CreateThread());
    ASSERT_EQ(WaitForSingleObject(s.ran, kWait), WAIT_OBJECT_0);
    EXPECT_EQ(s.seen.load(), static_cast<CWinThread*>(t));  // t may be gone now: compare only
    EXPECT_EQ(WaitForSingleObject(s.destroyed, kWait), WAIT_OBJECT_0);
}

TEST(WinThread, SuspendedStartKeepsTheObjectForTheCreator) {
    Shared s;
    CWinThread* t = AfxBeginThread(&RecordAndReturn, &s, THREAD_PRIORITY_IDLE, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->m_hThread, nullptr);
    EXPECT_NE(t->m_nThreadID, 0u);
    EXPECT_EQ(WaitForSingleObject(s.ran, 0), WAIT_TIMEOUT);  // it has not run
    t->m_bAutoDelete = FALSE;
    // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
    EXPECT_EQ(t->ResumeThread(), 1u);
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, kWait), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s.ran, 0), WAIT_OBJECT_0);
    EXPECT_EQ(s.seen.load(), t);
    EXPECT_EQ(s.priority.load(), THREAD_PRIORITY_IDLE);
    DWORD code = 0;
    // Read before the delete, since the handle goes away with the thread object.
    ASSERT_TRUE(GetExitCodeThread(t->m_hThread, &code));
    EXPECT_EQ(code, 7u);
    delete t;
    // The test's own thread was not started through CWinThread, so it has no object to return.
    EXPECT_EQ(AfxGetThread(), nullptr);
}

TEST(WinThread, EndThreadUnwindsAndSetsTheExitCode) {
    Shared s;
    auto* t = new ProbeThread(&EndEarly, &s);
    ASSERT_TRUE(t->CreateThread(CREATE_SUSPENDED));
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, kWait), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s.unwound, 0), WAIT_OBJECT_0);  // the local's destructor ran
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t->m_hThread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForSingleObject(s.destroyed, 0), WAIT_TIMEOUT);  // kept: auto-delete was off
    delete t;
    EXPECT_EQ(WaitForSingleObject(s.destroyed, 0), WAIT_OBJECT_0);

    // With auto-delete on, AfxEndThread deletes the object as a return would.
    Shared s2;
    // Needs a fresh Shared, because the destroyed event of the first one is already set and would
    // end the wait at once.
    auto* t2 = new ProbeThread(&EndEarly, &s2);
    ASSERT_TRUE(t2->CreateThread());
    EXPECT_EQ(WaitForSingleObject(s2.destroyed, kWait), WAIT_OBJECT_0);
    // Without a procedure no thread is started, and the caller gets null.
    EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
}

}  // namespace

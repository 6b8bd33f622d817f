// Events, semaphores, mutexes, waits on several objects, handles and
// critical sections.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "win/windows.h"
#include "kernel_waits.h"

namespace {

struct Handle {
    HANDLE h;
    explicit Handle(HANDLE v) : h(v) {}
    ~Handle() {
        if (h) CloseHandle(h);
    }
    operator HANDLE() const { return h; }
};

// Starts a thread running fn; the destructor waits for it.
template <class F>
struct Runner {
    F fn;
    HANDLE thread = nullptr;
    explicit Runner(F f) : fn(std::move(f)) { thread = CreateThread(nullptr, 0, &Runner::Proc, this, 0, nullptr); }
    static DWORD WINAPI Proc(LPVOID p) {
        static_cast<Runner*>(p)->fn();
        return 0;
    }
    bool Join(DWORD ms = kLong) { return WaitForSingleObject(thread, ms) == WAIT_OBJECT_0; }
    ~Runner() {
        WaitForSingleObject(thread, kLong);
        CloseHandle(thread);
    }
};

TEST(Events, ManualResetStaysSignalledAutoResetReleasesOneWait) {
    Handle manual(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle autoEv(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    ASSERT_TRUE(manual.h && autoEv.h);

    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);  // initially set
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);   // and reset by that wait
    SetEvent(autoEv);
    SetEvent(autoEv);  // setting twice still releases one wait
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
}

TEST(Events, SetFromAnotherThreadWakesABlockedWaiter) {
    Handle ready(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle go(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    std::atomic<DWORD> result{0xDEAD};
    Runner r([&] {
        SetEvent(ready);
        result = WaitForSingleObject(go, kLong);
    });
    ASSERT_EQ(WaitForSingleObject(ready, kLong), WAIT_OBJECT_0);
    SetEvent(go);
    ASSERT_TRUE(r.Join());
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
}

TEST(Events, AutoResetEventReleasesExactlyOneOfSeveralWaiters) {
    Handle ev(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle done(CreateSemaphoreA(nullptr, 0, 10, nullptr));
    Handle stop(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> woken{0};
    auto body = [&] {
        HANDLE hs[2] = {ev, stop};
        if (WaitForMultipleObjects(2, hs, FALSE, kLong) == WAIT_OBJECT_0) ++woken;
        ReleaseSemaphore(done, 1, nullptr);
    };
    Runner a(body), b(body), c(body);
    SetEvent(ev);
    ASSERT_EQ(WaitForSingleObject(done, kLong), WAIT_OBJECT_0);  // one woke up
    EXPECT_EQ(woken.load(), 1);
    EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_TIMEOUT);  // the others still wait
    SetEvent(stop);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(WaitForSingleObject(done, kLong), WAIT_OBJECT_0);
    EXPECT_EQ(woken.load(), 1);
}

TEST(Events, PulseReleasesCurrentWaitersAndLeavesTheEventReset) {
    Handle ev(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // Nobody waits: the pulse is lost and the event stays reset.
    ASSERT_TRUE(PulseEvent(ev));
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);

    // A waiter is released by a pulse that comes while it waits. Pulses that
    // come before it has started to wait are lost, so pulse until it is out.
    Handle started(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::atomic<DWORD> result{0xDEAD};
    Runner r([&] {
        SetEvent(started);
        result = WaitForSingleObject(ev, kLong);
    });
    ASSERT_EQ(WaitForSingleObject(started, kLong), WAIT_OBJECT_0);
    for (const ULONGLONG until = GetTickCount64() + kLong;
         WaitForSingleObject(r.thread, 0) == WAIT_TIMEOUT && GetTickCount64() < until;) {
        PulseEvent(ev);
        SwitchToThread();
    }
    ASSERT_TRUE(r.Join());
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
}

TEST(Events, NamedEventIsSharedAndReportsThatItExisted) {
    Handle a(CreateEventA(nullptr, TRUE, FALSE, "kernel-test-event"));
    ASSERT_TRUE(a.h);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    Handle b(CreateEventA(nullptr, TRUE, FALSE, "kernel-test-event"));
    ASSERT_TRUE(b.h);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    Handle c(OpenEventA(EVENT_ALL_ACCESS, FALSE, "kernel-test-event"));
    EXPECT_TRUE(c.h);
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "kernel-test-no-such-event"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Waits, WaitAnyReportsTheLowestSignalledIndexAndTakesOnlyThatObject) {
    Handle e0(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    Handle e1(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    Handle e2(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    HANDLE hs[3] = {e0, e1, e2};
    EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), WAIT_OBJECT_0 + 2);  // e2 was not taken before
    EXPECT_EQ(WaitForMultipleObjects(3, hs, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Waits, WaitAllTakesNothingUntilEveryObjectIsSignalled) {
    Handle e0(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    Handle sem(CreateSemaphoreA(nullptr, 0, 5, nullptr));
    HANDLE hs[2] = {e0, sem};
    EXPECT_EQ(WaitForMultipleObjects(2, hs, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e0, 0), WAIT_OBJECT_0);  // still set: the wait-all took nothing
    SetEvent(e0);

    std::atomic<DWORD> result{0xDEAD};
    Handle started(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Runner r([&] {
        SetEvent(started);
        result = WaitForMultipleObjects(2, hs, TRUE, kLong);
    });
    ASSERT_EQ(WaitForSingleObject(started, kLong), WAIT_OBJECT_0);
    ReleaseSemaphore(sem, 1, nullptr);
    ASSERT_TRUE(r.Join());
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e0, 0), WAIT_TIMEOUT);   // auto-reset taken
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);  // count taken
}

TEST(Waits, TimeoutsAndBadArguments) {
    Handle ev(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    EXPECT_EQ(WaitForSingleObject(ev, 20), WAIT_TIMEOUT);
    HANDLE hs[2] = {ev, ev};
    struct Case {
        DWORD count;
        const HANDLE* handles;
        BOOL all;
        DWORD error;
    } cases[] = {
        {0, hs, FALSE, ERROR_INVALID_PARAMETER},
        {MAXIMUM_WAIT_OBJECTS + 1, hs, FALSE, ERROR_INVALID_PARAMETER},
        {2, hs, TRUE, ERROR_INVALID_PARAMETER},  // the same object twice in a wait-all
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7777770));
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Handles, MisuseFailsWithInvalidHandle) {
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE sem = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    ASSERT_TRUE(CloseHandle(ev));
    struct Case {
        const char* what;
        BOOL result;
    } cases[] = {
        {"close twice", CloseHandle(ev)},
        {"set a closed event", SetEvent(ev)},
        {"null handle", CloseHandle(nullptr)},
        {"made-up handle", SetEvent(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(12345)))},
        {"event call on a semaphore", SetEvent(sem)},
        {"mutex call on a semaphore", ReleaseMutex(sem)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.result) << c.what;
    }
    SetLastError(0);
    EXPECT_FALSE(ResetEvent(ev));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A new object never gets the closed handle's value.
    HANDLE again = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(again, ev);
    CloseHandle(again);
    CloseHandle(sem);
}

TEST(Handles, ObjectOutlivesItsLastHandleWhileAThreadWaitsOnIt) {
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), ev, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
    Handle started(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::atomic<DWORD> result{0xDEAD};
    Runner r([&] {
        SetEvent(started);
        result = WaitForSingleObject(ev, kLong);
    });
    ASSERT_EQ(WaitForSingleObject(started, kLong), WAIT_OBJECT_0);
    ASSERT_TRUE(CloseHandle(ev));  // the duplicate keeps the object; the waiter too
    SetEvent(copy);
    ASSERT_TRUE(r.Join());
    // The waiter may have looked the handle up before or after the close.
    EXPECT_TRUE(result.load() == WAIT_OBJECT_0 || result.load() == WAIT_FAILED);
    CloseHandle(copy);
}

TEST(Semaphores, CountsAndRefusesToPassItsMaximum) {
    Handle sem(CreateSemaphoreA(nullptr, 2, 3, nullptr));
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
    LONG prev = -1;
    ASSERT_TRUE(ReleaseSemaphore(sem, 3, &prev));
    EXPECT_EQ(prev, 0);
    EXPECT_FALSE(ReleaseSemaphore(sem, 1, &prev));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    ASSERT_TRUE(WaitForSingleObject(sem, 0) == WAIT_OBJECT_0);
    ASSERT_TRUE(ReleaseSemaphore(sem, 1, &prev));
    EXPECT_EQ(prev, 2);
    EXPECT_EQ(CreateSemaphoreA(nullptr, 4, 3, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Mutexes, RecursiveOwnershipAndReleaseByOwnerOnly) {
    Handle m(CreateMutexA(nullptr, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owner re-enters
    std::atomic<DWORD> other{0xDEAD};
    std::atomic<BOOL> otherRelease{TRUE};
    {
        Runner r([&] {
            other = WaitForSingleObject(m, 0);
            otherRelease = ReleaseMutex(m);
        });
        ASSERT_TRUE(r.Join());
    }
    EXPECT_EQ(other.load(), WAIT_TIMEOUT);
    EXPECT_FALSE(otherRelease.load());
    ASSERT_TRUE(ReleaseMutex(m));
    // Still held once more: another thread cannot take it yet.
    {
        Runner r([&] { other = WaitForSingleObject(m, 0); });
        ASSERT_TRUE(r.Join());
    }
    EXPECT_EQ(other.load(), WAIT_TIMEOUT);
    ASSERT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    {
        Runner r([&] {
            other = WaitForSingleObject(m, 0);
            ReleaseMutex(m);
        });
        ASSERT_TRUE(r.Join());
    }
    EXPECT_EQ(other.load(), WAIT_OBJECT_0);
}

TEST(Mutexes, OwnerEndingWithoutReleaseAbandonsTheMutex) {
    Handle m(CreateMutexA(nullptr, FALSE, nullptr));
    {
        Runner r([&] { WaitForSingleObject(m, 0); });  // takes it and ends
        ASSERT_TRUE(r.Join());
    }
    Handle ev(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    HANDLE hs[2] = {ev, m};
    EXPECT_EQ(WaitForMultipleObjects(2, hs, FALSE, kLong), WAIT_ABANDONED_0 + 1);
    // Now owned normally by this thread.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
}

TEST(CriticalSections, LockCountOwnerAndRecursionAreReadable) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EXPECT_EQ(cs.LockCount, -1);
    EXPECT_EQ(cs.OwningThread, 0u);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_NE(cs.LockCount, -1);
    EXPECT_EQ(cs.RecursionCount, 2);
    EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());
    std::atomic<BOOL> tried{TRUE};
    {
        Runner r([&] { tried = TryEnterCriticalSection(&cs); });
        ASSERT_TRUE(r.Join());
    }
    EXPECT_FALSE(tried.load());
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.LockCount, -1);
    EXPECT_EQ(cs.OwningThread, 0u);
    LeaveCriticalSection(&cs);  // not owned: ignored, state unharmed
    EXPECT_EQ(cs.LockCount, -1);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSections, ExcludeEachOtherUnderContention) {
    CRITICAL_SECTION cs;
    InitializeCriticalSectionAndSpinCount(&cs, 0);  // no spinning: exercise the sleeping path
    long counter = 0;                               // deliberately not atomic
    auto body = [&] {
        for (int i = 0; i < 3000; ++i) {
            EnterCriticalSection(&cs);
            long v = counter;
            SwitchToThread();
            counter = v + 1;
            LeaveCriticalSection(&cs);
            if (i % 1000 == 0) SwitchToThread();
        }
    };
    {
        Runner a(body), b(body), c(body);
        // 9,000 hand-overs that each give the processor away: on a loaded
        // two-core machine every one may cost a time slice of the other
        // processes (60,000 of them once took longer than 150 s there).
        constexpr DWORD kContended = 150000;
        ASSERT_TRUE(a.Join(kContended) && b.Join(kContended) && c.Join(kContended));
    }
    EXPECT_EQ(counter, 9000);
    EXPECT_EQ(cs.LockCount, -1);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnValuesFollowWindows) {
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12);  // no match: unchanged
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);
    volatile DWORD u = 0;
    EXPECT_EQ(InterlockedDecrement(&u), 0xFFFFFFFFu);
    volatile LONGLONG w = 0x100000000LL;
    EXPECT_EQ(InterlockedIncrement64(&w), 0x100000001LL);
    int x = 0, y = 0;
    PVOID volatile p = &x;
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &y, &x), &x);
    EXPECT_EQ(p, &y);
}

}  // namespace

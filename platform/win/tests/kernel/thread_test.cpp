// Threads: suspended start, exit codes, waits on thread handles, the
// cooperative stop, priorities.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>
#include <vector>

#include "win/windows.h"
#include "kernel_waits.h"
#include "win/wake.h"

namespace {

struct Probe {
    std::atomic<int> runs{0};
    DWORD code = 0;
    HANDLE release = nullptr;  // optional event the thread waits for
    HANDLE started = nullptr;  // optional event the thread sets first
};

DWORD WINAPI CountAndReturn(LPVOID p) {
    auto* probe = static_cast<Probe*>(p);
    ++probe->runs;
    if (probe->started) SetEvent(probe->started);
    if (probe->release) WaitForSingleObject(probe->release, kLong);
    return probe->code;
}

TEST(Threads, CreatedSuspendedRunsOnlyAfterResume) {
    Probe probe;
    probe.code = 42;
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, CountAndReturn, &probe, CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(t), id);
    EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
    EXPECT_EQ(probe.runs.load(), 0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    // Suspending again before it ever ran stacks up: two resumes are needed.
    EXPECT_EQ(SuspendThread(t), 1u);
    EXPECT_EQ(ResumeThread(t), 2u);
    EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
    EXPECT_EQ(ResumeThread(t), 1u);
    ASSERT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
    EXPECT_EQ(probe.runs.load(), 1);
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(ResumeThread(t), 0u);
    CloseHandle(t);
}

TEST(Threads, ExitCodesFromReturnExitThreadAndBeginThreadEx) {
    struct Case {
        const char* what;
        int how;  // 0 return, 1 ExitThread, 2 _endthreadex
        DWORD code;
    } cases[] = {{"return", 0, 7}, {"ExitThread", 1, 0xFFFFFFFE}, {"_endthreadex", 2, 1234}};
    for (const auto& c : cases) {
        struct Ctx {
            int how;
            DWORD code;
            bool unwound = false;
        } ctx{c.how, c.code};
        auto proc = [](void* p) -> unsigned {
            auto* x = static_cast<Ctx*>(p);
            struct Mark {
                Ctx* x;
                ~Mark() { x->unwound = true; }
            } mark{x};
            if (x->how == 1) ExitThread(x->code);
            if (x->how == 2) _endthreadex(x->code);
            return x->code;
        };
        unsigned id = 0;
        HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, proc, &ctx, 0, &id));
        ASSERT_NE(t, nullptr) << c.what;
        ASSERT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0) << c.what;
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeThread(t, &code));
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_TRUE(ctx.unwound) << c.what << ": destructors run on the way out";
        CloseHandle(t);
    }
}

TEST(Threads, ThreadHandleIsSignalledForEveryWaiterOnceEnded) {
    Probe probe;
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    probe.release = release;
    HANDLE t = CreateThread(nullptr, 0, CountAndReturn, &probe, 0, nullptr);
    HANDLE other = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), t, GetCurrentProcess(), &other, 0, FALSE, 0));
    HANDLE both[2] = {t, other};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(other);
    CloseHandle(release);
}

TEST(Threads, CurrentThreadPseudoHandleAndOpenThread) {
    EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));
    HANDLE self = OpenThread(THREAD_ALL_ACCESS, FALSE, GetCurrentThreadId());
    ASSERT_NE(self, nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(self, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT);
    CloseHandle(self);
    EXPECT_EQ(OpenThread(THREAD_ALL_ACCESS, FALSE, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

DWORD WINAPI PollsForStop(LPVOID p) {
    HANDLE started = p;
    HANDLE stop = zyv::ThreadStopEvent();
    SetEvent(started);
    while (!zyv::ThreadStopRequested()) WaitForSingleObject(stop, kLong);
    CloseHandle(stop);
    return 5;  // replaced by TerminateThread's code
}

DWORD WINAPI IgnoresStop(LPVOID p) {
    auto** events = static_cast<HANDLE*>(p);
    SetEvent(events[0]);
    WaitForSingleObject(events[1], kLong);  // only this ends it
    return 3;
}

TEST(Threads, TerminateThreadStopsACooperatingThreadAndReportsOneThatDoesNot) {
    zyv::SetThreadStopTimeout(kLong);  // the cooperating thread stops however loaded the machine
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, PollsForStop, started, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(started, kLong), WAIT_OBJECT_0);
    EXPECT_TRUE(TerminateThread(t, 0xFFFFFFFF));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 0xFFFFFFFFu);
    CloseHandle(t);

    ResetEvent(started);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE events[2] = {started, release};
    HANDLE stubborn = CreateThread(nullptr, 0, IgnoresStop, events, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(started, kLong), WAIT_OBJECT_0);
    zyv::SetThreadStopTimeout(200);  // the stubborn one never stops: the limit ends the wait
    SetLastError(0);
    EXPECT_FALSE(TerminateThread(stubborn, 1));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    ASSERT_TRUE(GetExitCodeThread(stubborn, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));  // not killed
    SetEvent(release);
    ASSERT_EQ(WaitForSingleObject(stubborn, kLong), WAIT_OBJECT_0);
    CloseHandle(stubborn);
    CloseHandle(started);
    CloseHandle(release);
    zyv::SetThreadStopTimeout(5000);
}

TEST(Threads, TerminatingAThreadThatNeverStartedEndsItWithoutRunningIt) {
    Probe probe;
    HANDLE t = CreateThread(nullptr, 0, CountAndReturn, &probe, CREATE_SUSPENDED, nullptr);
    EXPECT_TRUE(TerminateThread(t, 77));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(probe.runs.load(), 0);
    CloseHandle(t);
}

TEST(Threads, SuspendingARunningThreadFromOutsideIsRefused) {
    Probe probe;
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    probe.release = release;
    probe.started = started;
    HANDLE t = CreateThread(nullptr, 0, CountAndReturn, &probe, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(started, kLong), WAIT_OBJECT_0);
    CloseHandle(started);
    EXPECT_EQ(SuspendThread(t), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(release);
}

TEST(Threads, PrioritiesLinuxAllows) {
    Probe probe;
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    probe.release = release;
    HANDLE t = CreateThread(nullptr, 0, CountAndReturn, &probe, CREATE_SUSPENDED, nullptr);
    const pid_t tid = static_cast<pid_t>(GetThreadId(t));
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);

    ASSERT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_IDLE));
    EXPECT_EQ(sched_getscheduler(tid), SCHED_IDLE);
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_IDLE);

    struct Case {
        int priority;
        int nice;
    } lowering[] = {{THREAD_PRIORITY_LOWEST, 10}, {THREAD_PRIORITY_BELOW_NORMAL, 5}};
    for (const auto& c : lowering) {
        if (!SetThreadPriority(t, c.priority)) {
            // Leaving SCHED_IDLE or raising a nice value back needs privilege.
            EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
            continue;
        }
        EXPECT_EQ(sched_getscheduler(tid), SCHED_OTHER);
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(tid)), c.nice);
        EXPECT_EQ(GetThreadPriority(t), c.priority);
    }
    // Raising above normal works only with privilege; either way the reported
    // priority is the one in force.
    BOOL raised = SetThreadPriority(t, THREAD_PRIORITY_HIGHEST);
    EXPECT_EQ(GetThreadPriority(t) == THREAD_PRIORITY_HIGHEST, raised != FALSE);
    EXPECT_FALSE(SetThreadPriority(t, 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    ResumeThread(t);
    SetEvent(release);
    ASSERT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
    EXPECT_EQ(probe.runs.load(), 1);
    CloseHandle(t);
    CloseHandle(release);
}

TEST(Threads, SelfSuspensionLastsUntilAnotherThreadResumes) {
    struct Ctx {
        HANDLE self = nullptr;
        HANDLE suspending = nullptr;
        std::atomic<bool> resumed{false};
    } ctx;
    ctx.suspending = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto proc = [](LPVOID p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        SetEvent(c->suspending);
        DWORD prev = SuspendThread(GetCurrentThread());
        c->resumed = true;
        return prev;
    };
    HANDLE t = CreateThread(nullptr, 0, proc, &ctx, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(ctx.suspending, kLong), WAIT_OBJECT_0);
    // ResumeThread returns 0 while the thread has not yet suspended itself.
    DWORD prev = 0;
    const ULONGLONG deadline = GetTickCount64() + kLong;
    while ((prev = ResumeThread(t)) == 0 && GetTickCount64() < deadline) SwitchToThread();
    EXPECT_EQ(prev, 1u);
    ASSERT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
    EXPECT_TRUE(ctx.resumed.load());
    CloseHandle(t);
    CloseHandle(ctx.suspending);
}

}  // namespace

// The wake-up descriptor another thread's loop listens on: signals from any
// thread add up to one readable state that a drain takes whole.
TEST(WakeDescriptor, SignalsFromOtherThreadsAreDrainedAtOnce) {
    zyv::WakeDescriptor wake;
    ASSERT_TRUE(wake.IsOpen());
    auto readable = [&] {
        pollfd p{wake.Fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    };
    EXPECT_FALSE(readable());
    EXPECT_FALSE(wake.Drain()) << "nothing pending";
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i) senders.emplace_back([&] { EXPECT_TRUE(wake.Signal()); });
    for (auto& t : senders) t.join();
    EXPECT_TRUE(readable());
    EXPECT_TRUE(wake.Drain());
    EXPECT_FALSE(readable());
    wake.Close();
    EXPECT_EQ(wake.Fd(), -1);
    EXPECT_FALSE(wake.Signal());
    EXPECT_FALSE(wake.Drain());
}

// Critical sections across their paths: free and recursive entry, spinning
// and sleeping waiters with the hand-over, the one-thread process, and the
// thread id a child of fork sees.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "win/windows.h"
#include "kernel_waits.h"

extern char** environ;

namespace {

struct Worker {
    std::function<void()> fn;
    HANDLE thread = nullptr;
    explicit Worker(std::function<void()> f) : fn(std::move(f)) {
        thread = CreateThread(nullptr, 0, &Worker::Proc, this, 0, nullptr);
    }
    static DWORD WINAPI Proc(LPVOID p) {
        static_cast<Worker*>(p)->fn();
        return 0;
    }
    bool Join() { return WaitForSingleObject(thread, kLong) == WAIT_OBJECT_0; }
    ~Worker() {
        WaitForSingleObject(thread, kLong);
        CloseHandle(thread);
    }
};

// Several threads, nested entries, every spin count: the section excludes,
// every waiter is handed the section exactly once (no token or sleeper is
// left over) and it ends free.
TEST(CriticalSectionPaths, HandOverLeavesNoTokenBehind) {
    struct Case {
        DWORD spin;
        bool yieldInside;  // hold the section across a reschedule, so waiters sleep
    };
    const Case cases[] = {{0, true}, {0, false}, {4, true}, {1000, false}, {1000, true}};
    for (const Case& c : cases) {
        CRITICAL_SECTION cs;
        InitializeCriticalSectionAndSpinCount(&cs, c.spin);
        long counter = 0;  // deliberately not atomic
        std::atomic<int> inside{0};
        std::atomic<bool> overlap{false};
        auto body = [&] {
            for (int i = 0; i < 3000; ++i) {
                EnterCriticalSection(&cs);
                EnterCriticalSection(&cs);
                if (++inside > 1) overlap = true;
                long v = counter;
                if (c.yieldInside && i % 8 == 0) SwitchToThread();
                counter = v + 1;
                --inside;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        };
        {
            Worker a(body), b(body), d(body), e(body);
            ASSERT_TRUE(a.Join() && b.Join() && d.Join() && e.Join()) << "spin " << c.spin;
        }
        EXPECT_FALSE(overlap) << "spin " << c.spin;
        EXPECT_EQ(counter, 12000) << "spin " << c.spin;
        EXPECT_EQ(cs.LockCount, -1) << "spin " << c.spin;
        EXPECT_EQ(cs.RecursionCount, 0) << "spin " << c.spin;
        EXPECT_EQ(cs.OwningThread, 0u) << "spin " << c.spin;
        EXPECT_EQ(cs.LockSemaphore, 0u) << "spin " << c.spin;
        DeleteCriticalSection(&cs);
    }
}

// A thread that waits is counted in LockCount until it is handed the section.
TEST(CriticalSectionPaths, SleepingWaiterIsCountedAndHandedTheSection) {
    CRITICAL_SECTION cs;
    InitializeCriticalSectionAndSpinCount(&cs, 0);
    EnterCriticalSection(&cs);
    std::atomic<DWORD> owner{0};
    Worker w([&] {
        EnterCriticalSection(&cs);
        owner = cs.OwningThread;
        LeaveCriticalSection(&cs);
    });
    // Bounded wait for the waiter to count itself.
    for (const ULONGLONG until = GetTickCount64() + kLong;
         __atomic_load_n(&cs.LockCount, __ATOMIC_ACQUIRE) < 1 && GetTickCount64() < until;)
        SwitchToThread();
    ASSERT_EQ(cs.LockCount, 1);
    EXPECT_FALSE(owner.load());
    LeaveCriticalSection(&cs);
    ASSERT_TRUE(w.Join());
    EXPECT_EQ(owner.load(), GetThreadId(w.thread));
    EXPECT_EQ(cs.LockCount, -1);
    EXPECT_EQ(cs.LockSemaphore, 0u);
    DeleteCriticalSection(&cs);
}

// A child of fork has a thread id of its own (the main thread's id is the
// process id), and its critical sections record that id.
TEST(CriticalSectionPaths, ChildOfForkUsesItsOwnThreadId) {
    const DWORD parent = GetCurrentThreadId();  // cached here before the fork
    ASSERT_EQ(parent, static_cast<DWORD>(getpid())) << "runs on the main thread";
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        int code = 0;
        const DWORD self = GetCurrentThreadId();
        if (self != static_cast<DWORD>(getpid())) code |= 1;
        CRITICAL_SECTION cs;
        InitializeCriticalSection(&cs);
        EnterCriticalSection(&cs);
        if (cs.OwningThread != self) code |= 2;
        LeaveCriticalSection(&cs);
        if (cs.LockCount != -1 || cs.OwningThread != 0) code |= 4;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: stale id, 2: wrong owner, 4: not left";
}

// Run in a fresh copy of this program (see below): a section taken while the
// process has one thread, then waited for by a second thread started while
// it is held, hands over and ends free.
TEST(CriticalSectionPaths, OneThreadProcessChild) {
    if (!std::getenv("ZYV_CS_CHILD")) GTEST_SKIP() << "run by OneThreadProcessTakesAndHandsOver";
    ASSERT_TRUE(__libc_single_threaded) << "the copy already runs a second thread";
    CRITICAL_SECTION cs;
    InitializeCriticalSectionAndSpinCount(&cs, 0);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_EQ(cs.RecursionCount, 2);
    std::atomic<bool> entered{false};
    Worker w([&] {
        EnterCriticalSection(&cs);
        entered = true;
        LeaveCriticalSection(&cs);
    });
    for (const ULONGLONG until = GetTickCount64() + kLong;
         __atomic_load_n(&cs.LockCount, __ATOMIC_ACQUIRE) < 2 && GetTickCount64() < until;)
        SwitchToThread();
    EXPECT_EQ(cs.LockCount, 2);  // one nested entry, one waiter
    EXPECT_FALSE(entered.load());
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(entered.load());
    LeaveCriticalSection(&cs);
    ASSERT_TRUE(w.Join());
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(cs.LockCount, -1);
    EXPECT_EQ(cs.LockSemaphore, 0u);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSectionPaths, OneThreadProcessTakesAndHandsOver) {
    if (std::getenv("ZYV_CS_CHILD")) GTEST_SKIP();
    std::string exe(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    ASSERT_GT(n, 0);
    exe.resize(static_cast<size_t>(n));
    std::string filter = "--gtest_filter=CriticalSectionPaths.OneThreadProcessChild";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    envStore.emplace_back("ZYV_CS_CHILD=1");
    std::vector<char*> env;
    for (auto& s : envStore) env.push_back(s.data());
    env.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

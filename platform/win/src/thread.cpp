// Threads: creation (running or suspended), exit codes, waits on thread
// handles, priorities, and the cooperative stop that stands in for
// TerminateThread.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>

#include "kobject.h"
#include "win/thread.h"

namespace zyv::kernel {
namespace {

// Runs Win32 thread calls on detached pthreads, with a shared KThread object standing for the
// thread in handles, waits and the id registry. CreateThread hands the object to Trampoline, which
// publishes the kernel thread id, waits at a start gate until the suspend count is zero or the
// start is cancelled, then calls the start routine. Return and ExitThread both end in Finalize,
// which fixes the exit code and wakes waiters. TerminateThread only raises flags and an event,
// then waits for the target to finish by itself. Where both locks are needed, the dispatcher lock
// is taken before the registry lock.
class KThread : public KObject {
public:
    bool IsSignalled(DWORD) const override { return ended; }

    // Under the dispatcher lock unless said otherwise.
    DWORD tid = 0;
    bool published = false;  // tid known
    // Separates a thread still held at the gate, which SuspendThread and TerminateThread can
    // control fully, from one already in its routine.
    bool running = false;    // past the start gate
    bool ended = false;
    bool cancelStart = false;
    bool foreign = false;  // not started by CreateThread
    DWORD exitCode = STILL_ACTIVE;
    LONG suspendCount = 0;
    // Set before stopRequested under the same lock, so Finalize finds the right code whenever it
    // sees the request.
    DWORD stopCode = 0;
    // Atomic because ThreadStopRequested polls it without the dispatcher lock.
    std::atomic<bool> stopRequested{false};
    // Shared by CreateThread waiting for the id, the start gate and a self-suspended thread, hence
    // notify_all throughout.
    std::condition_variable cv;
    std::shared_ptr<KEvent> stopEvent = std::make_shared<KEvent>(true, false);
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID param = nullptr;
};

// Allocated once and never freed, so a thread that ends during static destruction can still lock
// it.
std::mutex& RegistryLock() {
    static auto* m = new std::mutex;
    return *m;
}
// Weak pointers keep the registry from prolonging a thread object's life; a lookup has to lock the
// entry and allow for null.
std::map<DWORD, std::weak_ptr<KThread>>& Registry() {
    static auto* m = new std::map<DWORD, std::weak_ptr<KThread>>;
    return *m;
}

// Needs tid to be set already. An older entry under the same id is overwritten, since the kernel
// reuses thread ids.
void Register(const std::shared_ptr<KThread>& t) {
    std::lock_guard<std::mutex> g(RegistryLock());
    Registry()[t->tid] = t;
}

void Unregister(KThread* t) {
    std::lock_guard<std::mutex> g(RegistryLock());
    auto it = Registry().find(t->tid);
    if (it != Registry().end()) {
        auto current = it->second.lock();
        // Erases a dead entry or this thread's own, but leaves another live thread that has since
        // registered under the same id.
        if (!current || current.get() == t) Registry().erase(it);
    }
}

std::atomic<DWORD> g_stopTimeout{5000};

thread_local std::shared_ptr<KThread> t_self;
// Tells ExitThread(0) apart from no ExitThread call at all.
thread_local bool t_exitSet = false;
thread_local DWORD t_exitCode = 0;

// Runs on the ending thread. Unregister comes before the dispatcher lock, and the exit code is
// stored before the waiters wake, so a woken waiter reads the final value. A requested stop
// overrides the thread's own result: after TerminateThread(h, 7), a routine that returns 0 still
// ends with 7.
void Finalize(KThread* t, DWORD code) {
    AbandonOwnedObjects();
    Unregister(t);
    Guard g(DispatchLock());
    if (t->ended) return;
    t->exitCode = t->stopRequested ? t->stopCode : code;
    t->ended = true;
    t->WakeWaiters();
}

// Ends the thread object of a thread that CreateThread did not start.
struct ForeignEnd {
    // Threads from CreateThread are finalized by End in Trampoline, so only foreign ones are
    // handled here.
    ~ForeignEnd() {
        if (t_self && t_self->foreign) Finalize(t_self.get(), t_exitSet ? t_exitCode : 0);
    }
};
// Defined after t_self and therefore destroyed before it, which keeps the thread object reachable
// in the destructor.
thread_local ForeignEnd t_foreignEnd;

void* Trampoline(void* arg) {
    auto* holder = static_cast<std::shared_ptr<KThread>*>(arg);
    std::shared_ptr<KThread> self = std::move(*holder);
    delete holder;
    t_self = self;
    {
        Guard g(DispatchLock());
        self->tid = CurrentThreadId();
        // Registered before published is set, so OpenThread can find the id as soon as
        // CreateThread returns it.
        Register(self);
        self->published = true;
        self->cv.notify_all();
        // Waiting releases the dispatcher lock, which lets ResumeThread lower the count or
        // TerminateThread cancel the start. Setting running under the same hold leaves no gap
        // between passing the gate and being seen as past it.
        self->cv.wait(g, [&] { return self->suspendCount == 0 || self->cancelStart; });
        self->running = true;
    }
    // Runs on return and on ExitThread's unwinding alike.
    struct End {
        KThread* t;
        DWORD code = 0;
        // A code from ExitThread wins over the routine's return value; a cancelled start leaves
        // the default 0.
        ~End() { Finalize(t, t_exitSet ? t_exitCode : code); }
    } end{self.get()};
    // Read without the lock: TerminateThread sets cancelStart only while running is false, so it
    // can no longer change here.
    if (!self->cancelStart) end.code = self->start(self->param);
    return nullptr;
}

int NiceFor(int priority) {
    switch (priority) {
    case THREAD_PRIORITY_LOWEST: return 10;
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_NORMAL: return 0;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
    case THREAD_PRIORITY_HIGHEST: return -10;
    case THREAD_PRIORITY_TIME_CRITICAL: return -20;
    // 100 lies outside the nice range of -20 to 19 and marks an unknown priority.
    // THREAD_PRIORITY_IDLE lands here too, so SetThreadPriority handles it beforehand.
    default: return 100;
    }
}

// Maps ranges rather than exact values, because a nice value may not come from NiceFor: -10 gives
// HIGHEST, and -7, which NiceFor never yields, gives ABOVE_NORMAL.
int PriorityForNice(int nice) {
    if (nice <= -15) return THREAD_PRIORITY_TIME_CRITICAL;
    if (nice <= -8) return THREAD_PRIORITY_HIGHEST;
    if (nice <= -3) return THREAD_PRIORITY_ABOVE_NORMAL;
    if (nice < 3) return THREAD_PRIORITY_NORMAL;
    if (nice < 8) return THREAD_PRIORITY_BELOW_NORMAL;
    return THREAD_PRIORITY_LOWEST;
}

DWORD PrivilegeError(int err) {
    if (err == EPERM || err == EACCES) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return ERROR_PRIVILEGE_NOT_HELD;
    }
    return zyv::SetLastErrorFromErrno(err);
}

std::shared_ptr<KThread> Thread(HANDLE h) { return LookupAs<KThread>(h); }

}  // namespace

// Creates the object on first use for a thread CreateThread did not start. It counts as published
// and running from the outset, since it never passes through Trampoline's gate.
KObjectPtr CurrentThreadObject() {
    if (!t_self) {
        auto t = std::make_shared<KThread>();
        t->tid = CurrentThreadId();
        t->published = t->running = t->foreign = true;
        Register(t);
        t_self = t;
        (void)&t_foreignEnd;  // makes sure its destructor runs at thread exit
        static_cast<void>(t_foreignEnd);
    }
    return t_self;
}

}  // namespace zyv::kernel

using namespace zyv::kernel;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto t = std::make_shared<KThread>();
    t->start = lpStartAddress;
    t->param = lpParameter;
    t->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins the pthread; its end is reported through the KThread object instead.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (dwStackSize > 0) {
        size_t size = std::max<size_t>(dwStackSize, 256 * 1024);
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounds up to whole pages: 300000 bytes with 4096-byte pages become 74 pages, 303104
        // bytes. A size of 0 keeps the pthread default.
        pthread_attr_setstacksize(&attr, (size + page - 1) / page * page);
    }
    // Trampoline frees the holder once the thread runs; if pthread_create fails, it has to be
    // freed here.
    auto* holder = new std::shared_ptr<KThread>(t);
    pthread_t th;
    int rc = pthread_create(&th, &attr, Trampoline, holder);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete holder;
        zyv::SetLastErrorFromErrno(rc);
        return nullptr;
    }
    {
        Guard g(DispatchLock());
        // Also returns for a suspended thread, because the id is published before the gate.
        t->cv.wait(g, [&] { return t->published; });
    }
    if (lpThreadId) *lpThreadId = t->tid;
    return InsertHandle(t);
}

uintptr_t _beginthreadex(void* security, unsigned stack_size, unsigned(__stdcall* start_address)(void*), void* arglist,
                         unsigned initflag, unsigned* thrdaddr) {
    DWORD id = 0;
    HANDLE h =
        CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stack_size, start_address, arglist, initflag, &id);
    if (h && thrdaddr) *thrdaddr = id;
    return reinterpret_cast<uintptr_t>(h);
}

// pthread_exit does not return, so the code is stored first; the unwinding or the thread-local
// destructors then pass it to Finalize.
void ExitThread(DWORD dwExitCode) {
    t_exitSet = true;
    t_exitCode = dwExitCode;
    pthread_exit(nullptr);
}

void _endthreadex(unsigned retval) { ExitThread(retval); }

DWORD ResumeThread(HANDLE hThread) {
    auto t = Thread(hThread);
    if (!t) return static_cast<DWORD>(-1);
    Guard g(DispatchLock());
    DWORD prev = static_cast<DWORD>(t->suspendCount);
    // The count never drops below zero. From 2, the first call returns 2 and the thread stays
    // held; the second returns 1 and releases it.
    if (t->suspendCount > 0 && --t->suspendCount == 0) t->cv.notify_all();
    return prev;
}

DWORD SuspendThread(HANDLE hThread) {
    auto t = Thread(hThread);
    if (!t) return static_cast<DWORD>(-1);
    Guard g(DispatchLock());
    if (t->ended) {
        SetLastError(ERROR_ACCESS_DENIED);
        return static_cast<DWORD>(-1);
    }
    // Before the gate, raising the count is enough to hold the thread, and the post-increment
    // returns the previous count.
    if (!t->running) return static_cast<DWORD>(t->suspendCount++);
    if (t.get() == t_self.get()) {
        DWORD prev = static_cast<DWORD>(t->suspendCount++);
        t->cv.wait(g, [&] { return t->suspendCount == 0 || t->stopRequested.load(); });
        // A stop request can end the wait with the count still above zero, so it is cleared to
        // match a thread that runs again.
        t->suspendCount = 0;
        return prev;
    }
    std::fprintf(stderr, "SuspendThread: thread %u is running; threads are not suspended from outside\n", t->tid);
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
}

BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode) {
    auto t = Thread(hThread);
    if (!t) return FALSE;
    if (t.get() == t_self.get()) ExitThread(dwExitCode);
    DWORD tid;
    {
        Guard g(DispatchLock());
        if (t->ended) return TRUE;
        tid = t->tid;
        t->stopCode = dwExitCode;
        t->stopRequested = true;
        t->stopEvent->Set();
        // A thread still at the gate leaves it without calling its start routine.
        if (!t->running) t->cancelStart = true;
        t->cv.notify_all();
    }
    const DWORD limit = g_stopTimeout.load();
    KObjectPtr objects[1] = {t};
    // Waits with the dispatcher lock released, as the target needs it in Finalize. After a timeout
    // the request stays in force, so a later end still reports stopCode.
    if (WaitObjects(objects, false, limit) == WAIT_OBJECT_0) return TRUE;
    std::fprintf(stderr, "TerminateThread: thread %u did not stop within %u ms and keeps running\n", tid, limit);
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto t = Thread(hThread);
    if (!t) return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Guard g(DispatchLock());
    *lpExitCode = t->ended ? t->exitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    auto t = Thread(hThread);
    if (!t) return FALSE;
    DWORD tid;
    {
        Guard g(DispatchLock());
        if (t->ended) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        tid = t->tid;
    }
    const pid_t ktid = static_cast<pid_t>(tid);
    struct sched_param sp {};
    if (nPriority == THREAD_PRIORITY_IDLE) {
        if (sched_setscheduler(ktid, SCHED_IDLE, &sp) != 0) {
            PrivilegeError(errno);
            return FALSE;
        }
        return TRUE;
    }
    int nice = NiceFor(nPriority);
    if (nice == 100) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Nice values only take effect properly outside SCHED_IDLE, so the thread returns to
    // SCHED_OTHER first.
    if (sched_getscheduler(ktid) == SCHED_IDLE && sched_setscheduler(ktid, SCHED_OTHER, &sp) != 0) {
        PrivilegeError(errno);
        return FALSE;
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(ktid), nice) != 0) {
        PrivilegeError(errno);
        return FALSE;
    }
    return TRUE;
}

int GetThreadPriority(HANDLE hThread) {
    auto t = Thread(hThread);
    if (!t) return THREAD_PRIORITY_ERROR_RETURN;
    DWORD tid;
    {
        Guard g(DispatchLock());
        if (t->ended) {
            SetLastError(ERROR_INVALID_HANDLE);
            return THREAD_PRIORITY_ERROR_RETURN;
        }
        tid = t->tid;
    }
    const pid_t ktid = static_cast<pid_t>(tid);
    int policy = sched_getscheduler(ktid);
    if (policy < 0) {
        zyv::SetLastErrorFromErrno(errno);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    if (policy == SCHED_IDLE) return THREAD_PRIORITY_IDLE;
    // -1 is also a valid nice value, so only a changed errno marks a failure.
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(ktid));
    if (nice == -1 && errno != 0) {
        zyv::SetLastErrorFromErrno(errno);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return PriorityForNice(nice);
}

DWORD GetCurrentThreadId(void) { return FastThreadId(); }
DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

DWORD GetThreadId(HANDLE Thread_) {
    auto t = Thread(Thread_);
    if (!t) return 0;
    Guard g(DispatchLock());
    return t->tid;
}

HANDLE OpenThread(DWORD, BOOL, DWORD dwThreadId) {
    std::shared_ptr<KThread> t;
    {
        std::lock_guard<std::mutex> g(RegistryLock());
        auto it = Registry().find(dwThreadId);
        // Takes a strong reference under the lock, so the object cannot vanish before
        // InsertHandle.
        if (it != Registry().end()) t = it->second.lock();
    }
    if (!t) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return InsertHandle(t);
}

HANDLE GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }
HANDLE GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

void Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        // pause returns after a signal handler has run, hence the loop.
        for (;;) pause();
    }
    struct timespec ts;
    ts.tv_sec = dwMilliseconds / 1000;
    ts.tv_nsec = static_cast<long>(dwMilliseconds % 1000) * 1000000L;
    // nanosleep writes the remaining time back into ts, so an interrupted sleep resumes instead of
    // starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

DWORD SleepEx(DWORD dwMilliseconds, BOOL) {
    Sleep(dwMilliseconds);
    return 0;
}

BOOL SwitchToThread(void) {
    sched_yield();
    return TRUE;
}

namespace zyv {

BOOL ThreadStopRequested() {
    auto self = std::static_pointer_cast<KThread>(CurrentThreadObject());
    return self->stopRequested.load() ? TRUE : FALSE;
}

HANDLE ThreadStopEvent() {
    auto self = std::static_pointer_cast<KThread>(CurrentThreadObject());
    return InsertHandle(self->stopEvent);
}

void SetThreadStopTimeout(DWORD milliseconds) { g_stopTimeout = milliseconds; }
DWORD ThreadStopTimeout() { return g_stopTimeout.load(); }

}  // namespace zyv

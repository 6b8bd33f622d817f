// Kernel objects, handles and waits; critical sections.
#include "kobject.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "win/sync.h"
#include "win/thread.h"

namespace zyv::kernel {

// Implements Win32-style handles, waits, events, semaphores, mutexes and critical sections on
// Linux primitives. A handle is resolved through the handle table to a shared reference. Object
// state and waiter lists are then read and changed under the one dispatcher lock returned here.
// WaitObjects puts a stack-allocated Waiter on each object's list and sleeps; a state change wakes
// it through Notify, and it checks the objects again itself, so a wake-up is only a hint. Owned
// mutexes are also kept in a per-thread list, so that they can be abandoned when the thread ends.
// Critical sections bypass all of this and use atomics and a futex inside the structure.
std::mutex& DispatchLock() {
    static std::mutex* lock = new std::mutex;  // outlives every static object
    return *lock;
}

// A blocked thread. It sleeps on `cv`, or, while `fd` is not -1, in poll()
// on that wake-up descriptor of its own (and on the sockets it watches).
struct Waiter {
    std::condition_variable cv;
    bool notified = false;
    int fd = -1;
    DWORD tid = 0;
    // Objects pulsed while this thread was enrolled. A pulse leaves no lasting state on the
    // object, so it has to be remembered here until the waiter runs; nothing clears it during the
    // wait.
    std::vector<KObject*> pulsed;
};

namespace {
void PostWake(int fd) {
    const uint64_t one = 1;
    ssize_t r = ::write(fd, &one, sizeof one);
    (void)r;  // a full counter still wakes the reader
}

// Needs the dispatcher lock, which guards `notified` and `fd`. Since `notified` stays true until
// the waiter starts its next round, several signals during one sleep cost a single write to the
// descriptor.
void Notify(Waiter* w) {
    if (w->fd >= 0) {
        // The waiting thread itself checks again right after the call that
        // got here; anyone else wakes it once.
        if (!w->notified && w->tid != CurrentThreadId()) PostWake(w->fd);
        w->notified = true;
    } else {
        w->notified = true;
        w->cv.notify_one();
    }
}
}  // namespace

KObject::~KObject() = default;

void KObject::WakeWaiters() {
    for (Waiter* w : waiters_) Notify(w);
}

// Enrol appends, so with `all` false the pulse goes to the waiter that has been on the list
// longest.
void KObject::PulseWaiters(bool all) {
    for (Waiter* w : waiters_) {
        w->pulsed.push_back(this);
        Notify(w);
        if (!all) break;
    }
}

// Zero means not fetched yet. The initial-exec model lets the id be read at a fixed offset from
// the thread pointer, without a call into the dynamic loader.
__thread DWORD t_threadId __attribute__((tls_model("initial-exec"))) = 0;

namespace {
// The calling thread's wake-up descriptor for waits that watch sockets: -1
// not made yet, -2 the thread is ending (waits fall back to the condition
// variable).
thread_local int t_wakeFd = -1;
struct WakeFdCloser {
    ~WakeFdCloser() {
        if (t_wakeFd >= 0) ::close(t_wakeFd);
        // WaitObjects uses the descriptor only when it is 0 or more, so -2 sends a wait made by
        // later thread-exit code to the condition variable instead of to a closed descriptor.
        t_wakeFd = -2;
    }
};
thread_local WakeFdCloser t_wakeFdCloser;

int ThreadWakeFd() {
    if (t_wakeFd == -1) {
        (void)&t_wakeFdCloser;  // registers the closer
        // Non-blocking matters on the writing side: PostWake runs under the dispatcher lock, and a
        // write to a full counter must fail instead of stalling there. If creation fails, t_wakeFd
        // stays -1 and the next wait tries again.
        int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0) return -1;
        t_wakeFd = fd;
    }
    return t_wakeFd;
}

// A child of fork starts with the parent's cached id; it asks again. The
// wake-up descriptor it inherited is shared with the parent's thread: the
// child makes its own.
void ForgetThreadIdInChild() {
    t_threadId = 0;
    if (t_wakeFd >= 0) {
        ::close(t_wakeFd);
        t_wakeFd = -1;
    }
}
// Registered during static initialisation, for the child side only. The child has just the thread
// that called fork, so resetting that thread's own variables is enough.
[[maybe_unused]] const int g_forkHook = ::pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild);
}  // namespace

DWORD FetchThreadId() {
    const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    t_threadId = id;
    return id;
}

DWORD CurrentThreadId() { return FastThreadId(); }

// ---- handle table -------------------------------------------------------------
namespace {

// Values start at 0x1000 and grow by 4, so the first three handles are 0x1000, 0x1004 and 0x1008.
// A closed value is not handed out again, so a stale handle fails its lookup instead of reaching a
// newer object.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, KObjectPtr> map;
    uintptr_t next = 0x1000;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;
    return *table;
}

const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

}  // namespace

HANDLE InsertHandle(KObjectPtr object) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    uintptr_t value = t.next;
    t.next += 4;
    t.map.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// The returned reference keeps the object alive even if another thread closes the handle
// meanwhile. The current-thread pseudo handle is answered without the table; the current-process
// one has no case here and ends as ERROR_INVALID_HANDLE.
KObjectPtr LookupHandle(HANDLE handle) {
    if (handle == kCurrentThread) return CurrentThreadObject();
    HandleTable& t = Table();
    {
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.map.find(reinterpret_cast<uintptr_t>(handle));
        if (it != t.map.end()) return it->second;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

bool RemoveHandle(HANDLE handle) {
    HandleTable& t = Table();
    // If this was the last reference, the object's destructor runs at return. Under the table
    // lock, a destructor that touched a handle would deadlock, because the mutex is not recursive.
    KObjectPtr dropped;  // released after the table lock
    {
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.map.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.map.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        dropped = std::move(it->second);
        t.map.erase(it);
    }
    return true;
}

// ---- ownership ----------------------------------------------------------------
namespace {

thread_local bool t_ownedGone = false;  // trivially destructible: readable to the very end

// Strong references to the mutexes the calling thread owns. The destructor covers threads that end
// without AbandonOwnedObjects; after an explicit call the list is empty and the second pass
// returns early.
struct OwnedList {
    std::vector<KObjectPtr> objects;
    ~OwnedList() {
        AbandonAll();
        t_ownedGone = true;
    }
    void AbandonAll() {
        if (t_ownedGone || objects.empty()) return;
        DWORD tid = CurrentThreadId();
        // Declared outside the guarded block, so the references, perhaps the last ones, are
        // dropped only after the dispatcher lock is released.
        std::vector<KObjectPtr> held;
        {
            Guard g(DispatchLock());
            held.swap(objects);
            for (auto& o : held) o->Abandon(tid);
        }
    }
};

thread_local OwnedList t_owned;

}  // namespace

// Must run on the owning thread, since the list is thread-local. The reference keeps an owned
// mutex alive even after its last handle is closed.
void TrackOwnership(KObject* object) { t_owned.objects.push_back(object->shared_from_this()); }

void UntrackOwnership(KObject* object) {
    auto& v = t_owned.objects;
    auto it = std::find_if(v.begin(), v.end(), [&](const KObjectPtr& p) { return p.get() == object; });
    if (it != v.end()) v.erase(it);  // the caller holds its own reference
}

// Called by the thread layer when a thread it started is about to end.
void AbandonOwnedObjects() {
    if (!t_ownedGone) t_owned.AbandonAll();
}

// ---- mutex ----------------------------------------------------------------------
bool KMutex::Acquire(DWORD tid) {
    // A repeated acquire only raises the count. A thread that waits three times on the same mutex
    // has recursion_ 3 and one list entry, and must release three times before others can take it.
    if (owner_ == tid) {
        ++recursion_;
        return false;
    }
    owner_ = tid;
    recursion_ = 1;
    TrackOwnership(this);
    // The result tells the wait whether the previous owner ended while holding the mutex. Clearing
    // the flag makes only the first new owner see WAIT_ABANDONED_0.
    bool was = abandoned_;
    abandoned_ = false;
    return was;
}

void KMutex::Abandon(DWORD tid) {
    if (owner_ != tid) return;
    owner_ = 0;
    // The whole recursion depth is dropped at once, since the ended thread can make none of the
    // outstanding releases.
    recursion_ = 0;
    abandoned_ = true;
    WakeWaiters();
}

bool KMutex::Release(DWORD tid) {
    // Owner 0 means free. The second test keeps a caller passing id 0 from matching a free mutex
    // and driving the count below zero.
    if (owner_ != tid || owner_ == 0) return false;
    if (--recursion_ == 0) {
        owner_ = 0;
        UntrackOwnership(this);
        WakeWaiters();
    }
    return true;
}

// ---- waits ----------------------------------------------------------------------
struct WaitCore {
    // Both helpers need the dispatcher lock. An object listed twice in a wait is enrolled twice,
    // and Leave removes one entry per call, so the two must run over the same objects.
    static void Enrol(KObject* o, Waiter* w) { o->waiters_.push_back(w); }
    static void Leave(KObject* o, Waiter* w) {
        auto& v = o->waiters_;
        auto it = std::find(v.begin(), v.end(), w);
        if (it != v.end()) v.erase(it);
    }
};

namespace {

// Null until SetDirectSockets is called. The release store there pairs with the acquire loads, so
// a waiter that sees the pointer also sees what was written before it was published.
std::atomic<DirectSockets*> g_direct{nullptr};

constexpr size_t kMaxDirectSockets = 16;

bool WatchesSockets(std::span<const KObjectPtr> objects) {
    for (const auto& o : objects)
        if (o->directSockets.load(std::memory_order_relaxed) > 0) return true;
    return false;
}

// One sleep of a waiter that watches its objects' sockets, without the
// dispatcher lock: poll() on the thread's wake-up descriptor and the sockets,
// then what the sockets reported is recorded (setting their events, which
// the caller then checks). True when the deadline passed.
bool WaitDirect(std::span<const KObjectPtr> objects, int wakeFd, bool infinite,
                std::chrono::steady_clock::time_point deadline) {
    // Slot 0 is the thread's wake-up descriptor; the borrowed sockets follow from slot 1.
    pollfd fds[1 + kMaxDirectSockets];
    fds[0].fd = wakeFd;
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    DirectSockets* direct = g_direct.load(std::memory_order_acquire);
    const size_t n = direct->Borrow(objects, fds + 1, kMaxDirectSockets, wakeFd);
    int timeout = -1;
    if (!infinite) {
        // Rounded up, so that a remainder under a millisecond does not spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // With 0.3 ms left the timeout is 1 ms; with the deadline passed it is 0, a plain poll.
        // Waits above 24 hours are cut to 86,400,000 ms; the function then returns false and the
        // caller sleeps again.
        timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, 24LL * 3600 * 1000));
    }
    int r = ::poll(fds, static_cast<nfds_t>(1 + n), timeout);
    if (r > 0 && fds[0].revents) {
        uint64_t v;
        // Reading resets the counter to zero. Without it the descriptor would stay readable and
        // the next poll() would return at once.
        ssize_t k = ::read(wakeFd, &v, sizeof v);
        (void)k;
    }
    // A failed poll(), for instance one interrupted by a signal, does not fill in the results, so
    // they are cleared before Return looks at them.
    if (r <= 0)
        for (size_t i = 1; i <= n; ++i) fds[i].revents = 0;
    direct->Return(fds + 1, n);
    return !infinite && std::chrono::steady_clock::now() >= deadline;
}

}  // namespace

void SetDirectSockets(DirectSockets* source) { g_direct.store(source, std::memory_order_release); }

// Returns the index of the object that ended the wait, or n when the extra condition did. The
// dispatcher lock is held from the first check until return, except while sleeping, so checking
// and acquiring are one step for other threads.
DWORD WaitObjects(std::span<const KObjectPtr> objects, bool waitAll, DWORD milliseconds, const ExtraCondition* extra) {
    const DWORD tid = CurrentThreadId();
    const size_t n = objects.size();
    // Lives on this stack while the objects' lists hold raw pointers to it, so every return after
    // enrolment has to go through leave().
    Waiter w;
    bool enrolled = false;
    Guard g(DispatchLock());

    auto pulsed = [&](KObject* o) { return std::find(w.pulsed.begin(), w.pulsed.end(), o) != w.pulsed.end(); };
    auto check = [&]() -> std::optional<DWORD> {
        if (!waitAll) {
            // The lowest ready index wins and only that object is acquired. If objects 1 and 2 are
            // both signalled, the result is WAIT_OBJECT_0 + 1 and object 2 keeps its state.
            for (size_t i = 0; i < n; ++i) {
                KObject* o = objects[i].get();
                if (o->IsSignalled(tid)) {
                    bool abandoned = o->Acquire(tid);
                    return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
                }
                if (pulsed(o)) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
            }
        } else if (n > 0) {
            // First pass: nothing is acquired until every object is ready, so an incomplete
            // wait-all does not take a semaphore count or a mutex away from others.
            for (size_t i = 0; i < n; ++i)
                if (!objects[i]->IsSignalled(tid) && !pulsed(objects[i].get())) goto notAll;
            {
                std::optional<DWORD> abandonedAt;
                for (size_t i = 0; i < n; ++i) {
                    KObject* o = objects[i].get();
                    // An object that counts only because of a pulse is not signalled any more and
                    // is not acquired. The first abandoned mutex decides the result, but the
                    // remaining objects are still acquired.
                    if (o->IsSignalled(tid) && o->Acquire(tid) && !abandonedAt)
                        abandonedAt = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
                }
                return abandonedAt ? *abandonedAt : WAIT_OBJECT_0;
            }
        notAll:;
        }
        if (extra && extra->test && extra->test(extra->context)) return WAIT_OBJECT_0 + static_cast<DWORD>(n);
        return std::nullopt;
    };
    auto leave = [&]() {
        if (!enrolled) return;
        for (auto& o : objects) WaitCore::Leave(o.get(), &w);
        if (extra && extra->wakeSource) WaitCore::Leave(extra->wakeSource, &w);
    };

    const bool infinite = milliseconds == INFINITE;
    // Fixed once, so wake-ups that lead to nothing do not lengthen the wait. INFINITE is replaced
    // by 0 because the deadline is then not used.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : milliseconds);
    for (;;) {
        if (auto r = check()) {
            leave();
            return *r;
        }
        // A zero timeout is a pure test and leaves before enrolling, so there is nothing to undo.
        if (milliseconds == 0) break;
        if (!enrolled) {
            for (auto& o : objects) WaitCore::Enrol(o.get(), &w);
            if (extra && extra->wakeSource) WaitCore::Enrol(extra->wakeSource, &w);
            enrolled = true;
        }
        // Cleared under the lock after a failed check. A signal that comes once the lock is
        // released sets it again and is not lost.
        w.notified = false;
        w.fd = -1;
        if (WatchesSockets(objects) && g_direct.load(std::memory_order_acquire)) w.fd = ThreadWakeFd();
        if (w.fd >= 0) {
            w.tid = tid;
            g.unlock();
            const bool timedOut = WaitDirect(objects, w.fd, infinite, deadline);
            g.lock();
            if (timedOut) {
                // An object may have been signalled between the end of poll() and retaking the
                // lock, so the state decides before a timeout is reported.
                if (auto r = check()) {
                    leave();
                    return *r;
                }
                break;
            }
        } else if (infinite) {
            w.cv.wait(g, [&] { return w.notified; });
        } else if (!w.cv.wait_until(g, deadline, [&] { return w.notified; })) {
            if (auto r = check()) {
                leave();
                return *r;
            }
            break;
        }
    }
    leave();
    return WAIT_TIMEOUT;
}

// ---- named objects (this process) ---------------------------------------------------
namespace {
// Held across InsertHandle, which takes the table lock. The order is names first, then table;
// taking them the other way round could deadlock.
std::mutex& NamesLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
// Weak references, so a name does not keep its object alive: once the last strong reference is
// gone, the name can be created afresh.
std::map<std::string, std::weak_ptr<KObject>>& Names() {
    static auto* m = new std::map<std::string, std::weak_ptr<KObject>>;
    return *m;
}

// Finds or makes the named object of kind T. Sets the last error to
// ERROR_ALREADY_EXISTS or ERROR_SUCCESS; null and ERROR_INVALID_HANDLE when
// the name belongs to another kind.
template <class T, class Make>
HANDLE CreateNamed(LPCSTR name, Make make) {
    // A null or empty name makes a new unnamed object each time, without touching the name map.
    if (!name || !*name) {
        HANDLE h = InsertHandle(make());
        return h;
    }
    std::lock_guard<std::mutex> g(NamesLock());
    auto& names = Names();
    auto it = names.find(name);
    if (it != names.end()) {
        if (KObjectPtr existing = it->second.lock()) {
            if (!std::dynamic_pointer_cast<T>(existing)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            // Opening an existing name gives a new handle to the same object. `make` is not
            // called, so the second caller's initial state or counts are ignored. The last error
            // is set after the insertion, so that it is what the caller sees.
            HANDLE h = InsertHandle(existing);
            SetLastError(ERROR_ALREADY_EXISTS);
            return h;
        }
    }
    // Drop names whose objects are gone.
    for (auto i = names.begin(); i != names.end();) i = i->second.expired() ? names.erase(i) : std::next(i);
    KObjectPtr object = make();
    names[name] = object;
    HANDLE h = InsertHandle(object);
    SetLastError(ERROR_SUCCESS);
    return h;
}

template <class T>
HANDLE OpenNamed(LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(NamesLock());
    auto it = Names().find(name);
    KObjectPtr existing = it == Names().end() ? nullptr : it->second.lock();
    if (!existing) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!std::dynamic_pointer_cast<T>(existing)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return InsertHandle(existing);
}

// While this is null, CreateMutexA refuses names with ERROR_NOT_SUPPORTED.
NamedMutexFactory g_namedMutexFactory = nullptr;

}  // namespace

void SetNamedMutexFactory(NamedMutexFactory factory) { g_namedMutexFactory = factory; }

}  // namespace zyv::kernel

using namespace zyv::kernel;

// ---- handles ----------------------------------------------------------------------
BOOL CloseHandle(HANDLE hObject) {
    if (hObject == kCurrentProcess || hObject == kCurrentThread) return TRUE;
    return RemoveHandle(hObject) ? TRUE : FALSE;
}

// Works only within this process, and both process arguments must be the pseudo handle.
// Duplicating the current-thread pseudo handle yields an ordinary handle that other threads can
// use to reach this thread's object.
BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD, BOOL, DWORD dwOptions) {
    if (hSourceProcessHandle != kCurrentProcess || hTargetProcessHandle != kCurrentProcess) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!lpTargetHandle) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    KObjectPtr object = LookupHandle(hSourceHandle);
    if (!object) return FALSE;
    *lpTargetHandle = InsertHandle(object);
    // The new handle already holds a reference, so closing the source cannot destroy the object.
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) CloseHandle(hSourceHandle);
    return TRUE;
}

// ---- waits --------------------------------------------------------------------------
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // These references last for the whole wait, so closing a handle elsewhere does not free an
    // object that still lists this waiter.
    KObjectPtr objects[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < nCount; ++i) {
        objects[i] = LookupHandle(lpHandles[i]);
        if (!objects[i]) return WAIT_FAILED;  // ERROR_INVALID_HANDLE set
        // Compares objects, not handle values, so a handle and its duplicate count as a repeat.
        // Repeats are refused only for wait-all; a wait-any accepts them.
        if (bWaitAll)
            for (DWORD j = 0; j < i; ++j)
                if (objects[j] == objects[i]) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
    }
    return WaitObjects(std::span<const KObjectPtr>(objects, nCount), bWaitAll != FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjectsEx(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds, BOOL) {
    return WaitForMultipleObjects(nCount, lpHandles, bWaitAll, dwMilliseconds);
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL) {
    return WaitForSingleObject(hHandle, dwMilliseconds);
}

// ---- events ---------------------------------------------------------------------------
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    return CreateNamed<KEvent>(lpName,
                               [&] { return std::make_shared<KEvent>(bManualReset != FALSE, bInitialState != FALSE); });
}

HANDLE CreateEventExA(LPSECURITY_ATTRIBUTES sa, LPCSTR lpName, DWORD dwFlags, DWORD) {
    return CreateEventA(sa, (dwFlags & CREATE_EVENT_MANUAL_RESET) ? TRUE : FALSE,
                        (dwFlags & CREATE_EVENT_INITIAL_SET) ? TRUE : FALSE, lpName);
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR lpName) { return OpenNamed<KEvent>(lpName); }

BOOL SetEvent(HANDLE hEvent) {
    auto e = LookupAs<KEvent>(hEvent);
    if (!e) return FALSE;
    Guard g(DispatchLock());
    e->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
    auto e = LookupAs<KEvent>(hEvent);
    if (!e) return FALSE;
    Guard g(DispatchLock());
    e->Reset();
    return TRUE;
}

BOOL PulseEvent(HANDLE hEvent) {
    auto e = LookupAs<KEvent>(hEvent);
    if (!e) return FALSE;
    Guard g(DispatchLock());
    // A manual-reset event releases every enrolled waiter, an auto-reset one just the first. The
    // pulse is recorded in the waiters, so the reset that follows does not take it from them; with
    // nobody enrolled it has no lasting effect.
    e->PulseWaiters(e->IsManual());
    e->Reset();
    return TRUE;
}

// ---- semaphores -----------------------------------------------------------------------
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName) {
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateNamed<KSemaphore>(lpName, [&] { return std::make_shared<KSemaphore>(lInitialCount, lMaximumCount); });
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    auto s = LookupAs<KSemaphore>(hSemaphore);
    if (!s) return FALSE;
    if (lReleaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Guard g(DispatchLock());
    // Written as a subtraction because count_ + lReleaseCount could overflow. With count 3 and
    // maximum 5, releasing 2 passes and gives 5; releasing 3 fails and changes nothing.
    if (lReleaseCount > s->max_ - s->count_) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (lpPreviousCount) *lpPreviousCount = s->count_;
    s->count_ += lReleaseCount;
    // All waiters are woken, whatever the count. Those that find it used up by others go back to
    // sleep.
    s->WakeWaiters();
    return TRUE;
}

// ---- mutexes ----------------------------------------------------------------------------
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL bInitialOwner, LPCSTR lpName) {
    if (lpName && *lpName) {
        if (!g_namedMutexFactory) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return nullptr;
        }
        return g_namedMutexFactory(sa, bInitialOwner, lpName);
    }
    auto m = std::make_shared<KMutex>();
    // Ownership is taken before the handle exists, so no other thread can get the mutex first.
    if (bInitialOwner) {
        Guard g(DispatchLock());
        m->Acquire(CurrentThreadId());
    }
    return InsertHandle(m);
}

BOOL ReleaseMutex(HANDLE hMutex) {
    auto m = LookupAs<KMutex>(hMutex);
    if (!m) return FALSE;
    Guard g(DispatchLock());
    if (!m->Release(CurrentThreadId())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

DWORD SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn, DWORD dwMilliseconds, BOOL) {
    KObjectPtr target = LookupHandle(hObjectToSignal);
    KObjectPtr waitOn = LookupHandle(hObjectToWaitOn);
    // Both handles are resolved before anything is signalled, so a bad wait handle leaves the
    // target untouched.
    if (!target || !waitOn) return WAIT_FAILED;
    {
        // The signal and the start of the wait are not one step under the
        // dispatcher lock here, but the wait checks the object's state first,
        // so a signal of hObjectToWaitOn in between is still seen.
        Guard g(DispatchLock());
        if (auto e = std::dynamic_pointer_cast<KEvent>(target)) {
            e->Set();
        } else if (auto s = std::dynamic_pointer_cast<KSemaphore>(target)) {
            if (s->count_ >= s->max_) {
                SetLastError(ERROR_TOO_MANY_POSTS);
                return WAIT_FAILED;
            }
            ++s->count_;
            s->WakeWaiters();
        } else if (auto m = std::dynamic_pointer_cast<KMutex>(target)) {
            if (!m->Release(CurrentThreadId())) {
                SetLastError(ERROR_NOT_OWNER);
                return WAIT_FAILED;
            }
        } else {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    // The guard's scope has ended by now, as it must: WaitObjects locks the same non-recursive
    // mutex itself.
    KObjectPtr objects[1] = {waitOn};
    return WaitObjects(objects, false, dwMilliseconds);
}

// ---- critical sections -------------------------------------------------------------------
namespace {

// The kernel sleeps only if the word still equals `expected`, and may return early for other
// reasons, so callers have to loop and read the word again.
void FutexWait(volatile DWORD* word, DWORD expected) {
    ::syscall(SYS_futex, const_cast<DWORD*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
void FutexWake(volatile DWORD* word, int count) {
    ::syscall(SYS_futex, const_cast<DWORD*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// LockSemaphore: the low 16 bits count hand-over tokens, the high 16 bits the
// threads asleep on the word (so that a leaving holder calls the kernel only
// when someone sleeps).
constexpr DWORD kTokenMask = 0xFFFFu;
// One sleeper in the high half. For example, 0x00020001 means two sleepers and one token.
constexpr DWORD kSleeper = 0x10000u;

// Takes one hand-over token, sleeping when none is there.
void TakeToken(LPCRITICAL_SECTION cs) {
    // A quarter of the entry spin count, so the default of 1000 gives 250 more tries before
    // sleeping.
    ULONG_PTR spins = cs->SpinCount / 4;
    bool asleep = false;  // counted as a sleeper
    for (;;) {
        DWORD t = __atomic_load_n(&cs->LockSemaphore, __ATOMIC_ACQUIRE);
        if (t & kTokenMask) {
            // Takes the token and, if this thread was counted, its sleeper mark in one exchange.
            // From 0x00020001 a sleeper leaves 0x00010000, while a thread still spinning leaves
            // 0x00020000.
            const DWORD next = t - 1 - (asleep ? kSleeper : 0);
            if (__atomic_compare_exchange_n(&cs->LockSemaphore, &t, next, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
                return;
            continue;
        }
        if (spins > 0) {
            --spins;
            __builtin_ia32_pause();
            continue;
        }
        if (!asleep) {
            // The thread counts itself before sleeping, so that the leaving holder knows to call
            // the kernel. If a token arrives first, the exchange fails and the loop picks it up.
            if (!__atomic_compare_exchange_n(&cs->LockSemaphore, &t, t + kSleeper, false, __ATOMIC_ACQ_REL,
                                             __ATOMIC_RELAXED))
                continue;
            asleep = true;
            // Keeps `t` equal to the word just stored. A token added before the futex call makes
            // the values differ, and the call returns at once instead of missing the wake-up.
            t += kSleeper;
        }
        FutexWait(&cs->LockSemaphore, t);
    }
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { InitializeCriticalSectionAndSpinCount(cs, 1000); }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD dwSpinCount) {
    cs->DebugInfo = nullptr;
    // -1 means free. Every entry adds one, whether first, recursive or waiting, so 0 is held once
    // and 1 is held with one recursion or one waiter.
    cs->LockCount = -1;
    cs->RecursionCount = 0;
    cs->OwningThread = 0;
    cs->LockSemaphore = 0;
    // Only the low 24 bits count: 0x80000400 becomes 0x400, that is 1024 spins.
    cs->SpinCount = dwSpinCount & 0x00FFFFFF;
    return TRUE;
}

// No kernel object stands behind the section, so there is nothing to free; the fields just return
// to the free state. Threads asleep on the word are not woken.
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    cs->LockCount = -1;
    cs->RecursionCount = 0;
    cs->OwningThread = 0;
    cs->LockSemaphore = 0;
}

namespace zyv::kernel {

// A thread that finds the section taken spins for a while, taking it as soon
// as it is free, before it counts itself as waiting: a section held for a few
// instructions then changes hands without a hand-over through the kernel.
// A counted waiter gets the section handed over when it is left.
void EnterCriticalSectionContended(LPCRITICAL_SECTION cs, DWORD me) {
    if (__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED) == me) {
        __atomic_add_fetch(&cs->LockCount, 1, __ATOMIC_RELAXED);
        cs->RecursionCount = cs->RecursionCount + 1;
        return;
    }
    for (ULONG_PTR spins = cs->SpinCount; spins > 0; --spins) {
        // The plain load comes first so that spinning threads mostly read a shared cache line and
        // try the costlier atomic exchange only when the section looks free.
        if (__atomic_load_n(&cs->LockCount, __ATOMIC_RELAXED) == -1 && TryTakeCriticalSection(cs, me)) return;
        __builtin_ia32_pause();
    }
    // From -1 the result is 0: the section was free and is now ours. From 0 it is 1: someone holds
    // it, and this thread, now counted, has to wait for a token.
    if (__atomic_add_fetch(&cs->LockCount, 1, __ATOMIC_ACQUIRE) != 0) TakeToken(cs);
    __atomic_store_n(&cs->OwningThread, me, __ATOMIC_RELAXED);
    cs->RecursionCount = 1;
}

void LeaveCriticalSectionHandOver(LPCRITICAL_SECTION cs) {
    // The release order pairs with the acquire exchange in TakeToken, so the next holder sees the
    // writes made inside the section. From 0x10000 the word becomes 0x10001 and one sleeper is
    // woken; from 0 it becomes 1, and a waiter still spinning finds it without a kernel call.
    const DWORD before = __atomic_fetch_add(&cs->LockSemaphore, 1u, __ATOMIC_RELEASE);
    if (before >= kSleeper) FutexWake(&cs->LockSemaphore, 1);
}

}  // namespace zyv::kernel

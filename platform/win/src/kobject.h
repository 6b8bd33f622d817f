// Kernel objects of platform/win: the base that every waitable object
// (events, semaphores, mutexes, threads, and what other parts add: message
// queues, processes, named mutexes) derives from, the handle table, and the
// wait machinery.
//
// Design:
// - One dispatcher lock guards the signalled state of every object. A wait
//   checks its objects and, when it has to block, enrols a Waiter on each of
//   them under that same lock, so a signal cannot slip in between (no lost
//   wake-ups). Anything that makes an object signalled calls WakeWaiters()
//   under the lock; the woken waiters check again and the first to find its
//   condition true takes the object (Acquire: an auto-reset event resets, a
//   semaphore counts down, a mutex becomes owned). Wait-all checks and takes
//   all objects in one step under the lock.
// - A handle is a number (never reused) mapping to a shared_ptr<KObject>.
//   CloseHandle drops the table's reference; a thread in a wait holds its
//   own references, so an object closed meanwhile stays valid until the wait
//   returns.
// - Objects with an owner thread (mutexes) are tracked per thread; when the
//   thread ends, Abandon() is called for each one it still holds.
// - Sockets selected onto an event (WSAEventSelect) are normally watched by
//   the socket layer's reactor thread, which sets the event. A thread that
//   blocks on such an event watches the sockets itself instead (see
//   DirectSockets): it sleeps in poll() on them and on a wake-up descriptor of
//   its own, so a socket's readiness wakes the waiting reader directly rather
//   than the reactor's thread, which then wakes the reader.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <poll.h>
#include <span>
#include <vector>

#include "win/sync.h"
#include "win/types.h"

namespace zyv::kernel {

// The dispatcher lock (not recursive).
std::mutex& DispatchLock();
using Guard = std::unique_lock<std::mutex>;

struct Waiter;

class KObject : public std::enable_shared_from_this<KObject> {
public:
    KObject() = default;
    KObject(const KObject&) = delete;
    KObject& operator=(const KObject&) = delete;
    virtual ~KObject();

    // All of the following are called with the dispatcher lock held.
    // Whether a wait by thread `tid` would be satisfied now.
    virtual bool IsSignalled(DWORD tid) const = 0;
    // Takes the object for `tid` after IsSignalled returned true. Returns
    // true when the wait is to report WAIT_ABANDONED (an abandoned mutex).
    virtual bool Acquire(DWORD tid) {
        (void)tid;
        return false;
    }
    // The owning thread `tid` ended while holding the object (see
    // TrackOwnership).
    virtual void Abandon(DWORD tid) { (void)tid; }

    // Lets every waiter enrolled on this object check again. Call with the
    // dispatcher lock held after the object may have become signalled.
    void WakeWaiters();
    // Releases the threads waiting on this object right now as if it were
    // signalled, without changing its state (PulseEvent); `all` false: the
    // first enrolled waiter only.
    void PulseWaiters(bool all);

    // How many sockets are selected onto this object (changed by the socket
    // layer); a waiter that finds it non-zero watches those sockets itself.
    std::atomic<int> directSockets{0};

private:
    friend struct WaitCore;
    std::vector<Waiter*> waiters_;
};

using KObjectPtr = std::shared_ptr<KObject>;

// ---- handle table -----------------------------------------------------------
HANDLE InsertHandle(KObjectPtr object);
// The object behind a handle (the GetCurrentThread() pseudo handle resolves to
// the calling thread); null with ERROR_INVALID_HANDLE when not open.
KObjectPtr LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupAs(HANDLE handle) {
    KObjectPtr object = LookupHandle(handle);
    if (!object) return nullptr;
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed) SetLastError(ERROR_INVALID_HANDLE);
    return typed;
}
// Removes the handle; false (and ERROR_INVALID_HANDLE) when not open.
bool RemoveHandle(HANDLE handle);

// ---- waits ------------------------------------------------------------------
// Waits on the objects as WaitForMultipleObjects does (any or all, timeout in
// ms, INFINITE) for the calling thread. Returns WAIT_OBJECT_0 + i,
// WAIT_ABANDONED_0 + i or WAIT_TIMEOUT. `extra`, when given, is checked under
// the dispatcher lock like an object that cannot be acquired; when it is true
// the wait returns WAIT_OBJECT_0 + objects.size() (MsgWaitForMultipleObjects'
// queue condition; call WakeAll... on the object its state lives in).
struct ExtraCondition {
    KObject* wakeSource = nullptr;  // whose WakeWaiters signals a change
    bool (*test)(void* context) = nullptr;
    void* context = nullptr;
};
DWORD WaitObjects(std::span<const KObjectPtr> objects, bool waitAll, DWORD milliseconds,
                  const ExtraCondition* extra = nullptr);

// ---- sockets watched by the waiting thread ------------------------------------------
// The socket layer registers one of these. Both calls are made without the
// dispatcher lock, by a thread inside a wait whose objects have
// directSockets.
class DirectSockets {
public:
    virtual ~DirectSockets() = default;
    // Takes over the watching of the sockets selected onto `objects` for the
    // calling thread: fills up to `max` entries of `fds` (descriptor and
    // events) and returns how many. Until Return, whoever changes what one
    // of them is to be watched for writes to `wakeFd`, and the thread calls
    // Return and then Borrow again.
    virtual size_t Borrow(std::span<const KObjectPtr> objects, pollfd* fds, size_t max, int wakeFd) = 0;
    // Hands the sockets back and handles what poll() reported for them
    // (revents) as the reactor would: it records the network events and sets
    // the events they are selected onto.
    virtual void Return(pollfd* fds, size_t n) = 0;
};
void SetDirectSockets(DirectSockets* source);

// ---- ownership tracking -------------------------------------------------------
// Records that the calling thread owns `object` (called under the dispatcher
// lock by Acquire); Abandon runs for it if the thread ends still owning it.
void TrackOwnership(KObject* object);
void UntrackOwnership(KObject* object);
// Abandons what the calling thread still owns (the thread layer calls it as
// a thread ends; threads it did not start do so from a thread-local
// destructor).
void AbandonOwnedObjects();

// ---- objects of this file's kinds ---------------------------------------------
class KEvent : public KObject {
public:
    KEvent(bool manualReset, bool initialState) : manual_(manualReset), set_(initialState) {}
    bool IsSignalled(DWORD) const override { return set_; }
    bool Acquire(DWORD) override {
        if (!manual_) set_ = false;
        return false;
    }
    // Under the dispatcher lock.
    void Set() {
        set_ = true;
        WakeWaiters();
    }
    void Reset() { set_ = false; }
    bool IsManual() const { return manual_; }

private:
    bool manual_;
    bool set_;
};

class KSemaphore : public KObject {
public:
    KSemaphore(LONG initial, LONG maximum) : count_(initial), max_(maximum) {}
    bool IsSignalled(DWORD) const override { return count_ > 0; }
    bool Acquire(DWORD) override {
        --count_;
        return false;
    }
    LONG count_;
    LONG max_;
};

class KMutex : public KObject {
public:
    bool IsSignalled(DWORD tid) const override { return owner_ == 0 || owner_ == tid; }
    bool Acquire(DWORD tid) override;
    void Abandon(DWORD tid) override;
    // Under the dispatcher lock; false when `tid` is not the owner.
    virtual bool Release(DWORD tid);

private:
    DWORD owner_ = 0;
    LONG recursion_ = 0;
    bool abandoned_ = false;
};

// A named CreateMutex is shared between processes, which the process layer
// provides; it registers its factory here. Without one, named mutexes fail
// with ERROR_NOT_SUPPORTED.
using NamedMutexFactory = HANDLE (*)(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
void SetNamedMutexFactory(NamedMutexFactory factory);

// The calling thread's id, cached (gettid).
DWORD CurrentThreadId();
// The calling thread's thread object (made on first use for threads that
// CreateThread did not start).
KObjectPtr CurrentThreadObject();

}  // namespace zyv::kernel

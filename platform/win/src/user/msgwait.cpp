// Waits on kernel objects together with the calling thread's message queue.
#include <algorithm>
#include <vector>

#include "kobject.h"
#include "user/user_internal.h"
#include "win/error.h"

namespace zyv::detail {
namespace {

// Never signalled itself: its waiters are woken when the queue gets input.
struct QueueSignal : zyv::kernel::KObject {
    bool IsSignalled(DWORD) const override { return false; }
};

struct QueueWaitState {
    std::shared_ptr<ThreadQueue> q;
    DWORD mask;
};

// The wake carries no verdict of its own: whether the new input counts is left to QueueHasInput
// and its mask.
void WakeQueueSignal(void* ctx) {
    auto* sig = static_cast<QueueSignal*>(ctx);
    zyv::kernel::Guard g(zyv::kernel::DispatchLock());
    sig->WakeWaiters();
}

// Looks at the queue under its lock and removes nothing, so the caller still finds the input there
// after the wait. Input of a kind the mask does not name is passed over.
bool QueueHasInput(void* ctx) {
    auto* st = static_cast<QueueWaitState*>(ctx);
    std::lock_guard<std::mutex> lock(st->q->mu);
    // A pending quit counts as posted input even when the posted list is empty.
    if ((st->mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (!st->q->posted.empty() || st->q->quit)) return true;
    if ((st->mask & QS_SENDMESSAGE) && !st->q->sent.empty()) return true;
    if (st->mask & QS_TIMER) {
        auto now = Clock::now();
        for (const Timer& t : st->q->timers)
            if (t.due <= now) return true;
    }
    return false;
}

}  // namespace
}  // namespace zyv::detail

using namespace zyv::detail;

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask, DWORD flags) {
    // One object fewer than the general limit, since the queue takes part in the wait as well. A
    // null array is accepted only with a count of zero.
    if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<zyv::kernel::KObjectPtr> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto o = zyv::kernel::LookupHandle(handles[i]);
        // The queue has no hook yet at this point, so there is nothing to undo.
        if (!o) return WAIT_FAILED;
        objects.push_back(std::move(o));
    }
    auto q = CurrentQueue();
    auto signal = std::make_shared<QueueSignal>();
    QueueWaitState st{q, wakeMask};
    {
        // From here until the hook is cleared below, there must be no early return: the hook would
        // stay in the queue after this wait.
        std::lock_guard<std::mutex> lock(q->mu);
        q->extraWake = WakeQueueSignal;
        q->extraWakeObj = signal;
    }
    zyv::kernel::ExtraCondition extra;
    extra.wakeSource = signal.get();
    extra.test = QueueHasInput;
    extra.context = &st;
    const bool waitAll = (flags & MWMO_WAITALL) != 0;
    const bool infinite = timeoutMs == INFINITE;
    auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    DWORD r;
    for (;;) {
        // A timer that falls due makes no wake-up of its own: wait at most
        // until the next one.
        DWORD step = timeoutMs;
        if (!infinite) {
            // Rounded up: a remainder under a millisecond would otherwise
            // make zero-length waits that spin until the deadline.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            step = static_cast<DWORD>(std::max<long long>(left, 0));
        }
        // With a timeout of 100 ms and a timer due in 30, the first step is 30. If it runs out
        // with no input found, the next pass computes about 70 from the deadline.
        if (wakeMask & QS_TIMER) step = std::min(step, zyv::NextTimerDelayMs());
        if (waitAll && count) {
            // All objects, then the queue.
            r = zyv::kernel::WaitObjects(objects, true, step, nullptr);
            if (r != WAIT_TIMEOUT) {
                if (r == WAIT_OBJECT_0 && !QueueHasInput(&st)) {
                    // Objects taken; now the input.
                    r = zyv::kernel::WaitObjects({}, false, infinite ? INFINITE : step, &extra);
                    if (r == WAIT_TIMEOUT) break;
                    r = WAIT_OBJECT_0;
                }
                break;
            }
        } else {
            // Also taken for a wait-all with no objects, which is then a wait for input alone.
            r = zyv::kernel::WaitObjects(objects, false, step, &extra);
            if (r != WAIT_TIMEOUT) break;
        }
        // A step that ran out is not yet a timeout of the call: it may have been cut short for a
        // timer.
        if (!infinite && Clock::now() >= deadline) {
            r = WAIT_TIMEOUT;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(q->mu);
        q->extraWake = nullptr;
        q->extraWakeObj.reset();
    }
    return r;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask) {
    return MsgWaitForMultipleObjectsEx(count, handles, timeoutMs, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

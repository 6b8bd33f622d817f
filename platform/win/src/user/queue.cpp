// Message queues, windows, sending and posting, timers.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

#include "user/user_internal.h"
#include "win/error.h"
#include "win/utf8text.h"

namespace zyv::detail {
namespace {

// The kernel's thread number, not a pthread handle. QueueForThread looks the same number up under
// /proc/self/task, so the two must stay the same kind of id.
DWORD Tid() { return static_cast<DWORD>(::gettid()); }
DWORD Pid() { return static_cast<DWORD>(::getpid()); }

// Milliseconds of the monotonic clock cut to 32 bits: 5 s and 250000000 ns give 5250. The value
// wraps after about 49.7 days, so compare two stamps by their signed difference, as PeekCore does,
// and not with a plain less-than.
DWORD Ticks() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// A registered window class. The map key is the lower-cased name, while name keeps the spelling
// given at registration, which windows copy into cls.
struct ClassInfo {
    WNDCLASSEX wc{};
    std::string name;
    ATOM atom = 0;
};

// One window of this process. Everyone who works with it holds a shared_ptr, so the object
// outlives its entry in Globals::windows while a procedure still runs. Once it is in the map, its
// title, style, procedure and show state are read and written under Globals::mu; q is set before
// that and then stays the same.
struct WindowObj {
    HWND h;
    std::shared_ptr<ThreadQueue> q;
    DWORD tid = 0;
    WNDPROC proc = nullptr;
    std::string title, cls;
    DWORD style = 0, exStyle = 0;
    // Empty for a window without a parent and also for a message-only one. For an owned pop-up it
    // holds the owner, so the pop-up is destroyed together with it.
    HWND parent;
    bool messageOnly = false;
    bool topLevel = false;
    HMENU menu = nullptr;
    HINSTANCE inst = nullptr;
    LONG_PTR userdata = 0;
    bool visible = false, iconic = false, zoomed = false;
    // The row TableAdd gave a top-level window. Children and message-only windows keep -1, and so
    // does a window whose row has been removed.
    int tableIndex = -1;
    // Set before DestroyLocal starts. A DestroyWindow call made from inside WM_DESTROY then
    // returns at once, and a parent's search for children passes this window over.
    bool destroying = false;
    zyv::WindowShellHook shell = nullptr;
    void* shellCtx = nullptr;
    // The cbData expected for each dwData of WM_COPYDATA. An entry here wins over the one in
    // Globals::cdSizes.
    std::unordered_map<ULONG_PTR, DWORD> cdSizes;
};

// State shared by all threads of the process. SetTimer locks mu while it already holds a queue's
// mutex, so code that holds mu must not lock a queue, or the two orders can deadlock. Window
// procedures and hooks are called without mu, because they may call back into functions that take
// it.
struct Globals {
    std::mutex mu;
    std::unordered_map<uint32_t, std::shared_ptr<WindowObj>> windows;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    std::unordered_map<std::string, ClassInfo> classes;
    std::unordered_map<ULONG_PTR, DWORD> cdSizes;
    HWND foreground;
    ATOM nextAtom = 0xC000;
    // Raised before use, so the first timer without a window gets 0x8000.
    UINT_PTR nextTimerId = 0x7FFF;
    // Atomic, so it is read and set without mu. It limits how long a request to another process
    // waits, in milliseconds.
    std::atomic<DWORD> sendTimeout{5000};
};

Globals& G() {
    static Globals* g = new Globals;  // never destroyed: threads may outlive static destruction
    return *g;
}

// Folds ASCII letters only; the bytes of other UTF-8 characters stay as they are, so names that
// differ in the case of an accented letter remain different. Null becomes the empty string.
std::string Lower(const char* s) {
    std::string v = s ? s : "";
    for (char& ch : v)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return v;
}

bool IEqual(const std::string& a, const char* b) { return Lower(a.c_str()) == Lower(b); }

// Takes Globals::mu itself, so a caller must not hold it. The returned pointer keeps the object
// alive, but another thread may take the window out of the map right after the lock is released.
std::shared_ptr<WindowObj> FindLocal(HWND h) {
    if (!h) return nullptr;
    Globals& g = G();
    std::lock_guard<std::mutex> lock(g.mu);
    auto it = g.windows.find(HwndToValue(h));
    return it == g.windows.end() ? nullptr : it->second;
}

// The process that owns a window can be read from the handle's slot. A slot number out of range
// does not count as remote; such a handle goes to FindLocal, which decides whether the window
// exists.
bool IsRemote(HWND h) {
    uint32_t slot = SlotOf(h);
    return slot < kMaxSlots && slot != MySlot();
}

// Gives the window's own visible state, without regard to its parents; LocalWindowInfo takes the
// parents into account. The caller holds Globals::mu or owns the object alone.
uint32_t TopFlags(const WindowObj& w) {
    return (w.visible ? kTopVisible : 0) | (w.iconic ? kTopIconic : 0) | (w.zoomed ? kTopZoomed : 0);
}

// The caller holds Globals::mu. Every change of title or show state has to be followed by this
// call, or the table row keeps the old values.
void PublishLocked(WindowObj& w) {
    if (w.tableIndex >= 0) TableUpdate(w.tableIndex, w.h, w.tid, TopFlags(w), w.title, w.cls);
}

void ThreadExit(const std::shared_ptr<ThreadQueue>& q);

// Its destructor runs when the thread ends, which is how a thread's windows disappear and its
// waiting senders get an answer without the thread doing anything itself.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> q;
    ~QueueHolder() {
        if (q) ThreadExit(q);
    }
};
thread_local QueueHolder t_queue;

// Answers a sent message once at most; a second call returns at once. That lets ReplyMessage
// release the sender early while HandleSent still calls this when the procedure returns. A notify
// message from this process has neither conn nor sender, so nobody is told.
void Complete(SentMsg& m, LRESULT r, DWORD err) {
    if (m.replied) return;
    m.replied = true;
    if (m.conn) {
        if (!m.notify) RemoteReply(m.conn, m.req, r, err);
        return;
    }
    if (m.sender) {
        {
            // WaitFor tests done with the sender's mutex held, so result and error must be written
            // under the same mutex. WakeQueue takes that mutex again and therefore comes after
            // this block.
            std::lock_guard<std::mutex> lock(m.sender->mu);
            m.done = true;
            m.result = r;
            m.error = err;
        }
        WakeQueue(m.sender);
    }
}

LRESULT ShellLocal(const std::shared_ptr<WindowObj>& w, int cmd);

// Calls the window procedure on the calling thread. err receives why the
// message was not delivered (0 when it was).
LRESULT CallWindow(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, DWORD* err) {
    *err = 0;
    // This reference keeps the window object alive even if the procedure destroys its own window
    // during the call.
    std::shared_ptr<WindowObj> w = FindLocal(h);
    if (!w) {
        *err = ERROR_INVALID_WINDOW_HANDLE;
        return 0;
    }
    // Show and foreground commands are handled here, before the window procedure is looked up, so
    // the procedure does not see them. The command travels sign-extended in wParam, which is why
    // -1 arrives as -1.
    if (msg == kMsgShell) return ShellLocal(w, static_cast<int>(static_cast<LONG_PTR>(wParam)));
    WNDPROC proc;
    {
        Globals& g = G();
        std::lock_guard<std::mutex> lock(g.mu);
        // Local and remote WM_COPYDATA both pass this point on the receiver's thread, so the size
        // rule is applied in one place.
        if (msg == WM_COPYDATA) {
            auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // A null data pointer is allowed only together with a size of 0.
            if (!cds || (cds->cbData && !cds->lpData)) {
                *err = ERROR_INVALID_PARAMETER;
                return 0;
            }
            // The window's own sizes are searched first, then those of the process. With 16 set
            // for dwData 7, a message with 7 and 16 bytes passes and one with 20 bytes fails with
            // ERROR_INVALID_PARAMETER. A dwData without an entry passes with any size.
            auto it = w->cdSizes.find(cds->dwData);
            bool known = it != w->cdSizes.end();
            if (!known) {
                it = g.cdSizes.find(cds->dwData);
                known = it != g.cdSizes.end();
            }
            if (known && it->second != cds->cbData) {
                *err = ERROR_INVALID_PARAMETER;
                return 0;
            }
        }
        // Copied under the lock and called after it, because the procedure will itself use
        // functions that take Globals::mu. Reading it anew for each message makes a procedure set
        // by SetWindowLongPtr count from the next message on.
        proc = w->proc;
    }
    return proc ? proc(h, msg, wParam, lParam) : DefWindowProc(h, msg, wParam, lParam);
}

// The handling stack belongs to the calling thread and is used without a lock. Its last entry is
// the innermost message, so InSendMessage, ReplyMessage and CurrentSenderProcessId refer to the
// right one even when a procedure sends and handles another message while it waits.
void HandleSent(const std::shared_ptr<ThreadQueue>& q, const std::shared_ptr<SentMsg>& m) {
    q->handling.push_back(m);
    DWORD err = 0;
    LRESULT r = CallWindow(m->hwnd, m->msg, m->wParam, m->lParam, &err);
    q->handling.pop_back();
    Complete(*m, r, err);
}

// Takes one message at a time and runs it with the mutex released, so other threads can keep
// sending and the procedure can come back here. Messages that arrive meanwhile are handled in the
// same call. Returns whether there were any.
bool ProcessSent(const std::shared_ptr<ThreadQueue>& q) {
    bool any = false;
    for (;;) {
        std::shared_ptr<SentMsg> m;
        {
            std::lock_guard<std::mutex> lock(q->mu);
            if (q->sent.empty()) break;
            m = q->sent.front();
            q->sent.pop_front();
        }
        HandleSent(q, m);
        any = true;
    }
    return any;
}

// Waits until done() (checked with me->mu held) or the deadline; handles
// incoming sent messages meanwhile when handleSent.
bool WaitFor(const std::shared_ptr<ThreadQueue>& me, const std::function<bool()>& done, Clock::time_point deadline,
             bool handleSent) {
    for (;;) {
        // Handling messages while waiting keeps two threads that send to each other from blocking
        // for good. It takes me->mu itself, so it runs before the lock below.
        if (handleSent) ProcessSent(me);
        std::unique_lock<std::mutex> lock(me->mu);
        // Tested before the deadline: an answer that is already there counts even when the time is
        // up.
        if (done()) return true;
        // A message may have arrived after ProcessSent finished and before the lock was taken. Its
        // notification is already over, so sleeping now would leave it lying there; go round again
        // instead.
        if (handleSent && !me->sent.empty()) continue;
        if (deadline == Clock::time_point::max()) {
            // A wake-up without cause does no harm, as the loop tests everything again.
            me->cv.wait(lock);
        } else {
            if (Clock::now() >= deadline) return false;
            me->cv.wait_until(lock, deadline);
        }
    }
}

// The largest time point stands for no limit, and WaitFor checks for exactly that value. A timeout
// of 0 gives a deadline that has already come, so the condition is tested but not waited for.
Clock::time_point DeadlineIn(DWORD ms) {
    if (ms == INFINITE) return Clock::time_point::max();
    return Clock::now() + std::chrono::milliseconds(ms);
}

bool TimerDueLocked(const ThreadQueue& q, Clock::time_point now) {
    for (const Timer& t : q.timers)
        if (t.due <= now) return true;
    return false;
}

bool AvailableLocked(const ThreadQueue& q) {
    return !q.posted.empty() || !q.sent.empty() || q.quit || TimerDueLocked(q, Clock::now());
}

// Milliseconds until the next timer: INFINITE without timers, 0 when one is already due. The
// caller holds the queue's mutex.
DWORD NextDelayLocked(const ThreadQueue& q) {
    if (q.timers.empty()) return INFINITE;
    auto now = Clock::now();
    auto best = Clock::time_point::max();
    for (const Timer& t : q.timers) best = std::min(best, t.due);
    if (best <= now) return 0;
    // The cast drops fractions, so 1 is added: a timer due in 0.4 ms gives 1 and one due in 4.6 ms
    // gives 5. Without it the thread would wake too early and run idle rounds until the timer is
    // due.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(best - now).count() + 1;
    // The cap keeps a long delay from being taken for INFINITE.
    return static_cast<DWORD>(std::min<long long>(ms, 0x7FFFFFFF));
}

void WaitInput(const std::shared_ptr<ThreadQueue>& q, DWORD timeoutMs) {
    zyv::PumpHooks hooks;
    {
        std::unique_lock<std::mutex> lock(q->mu);
        // Looks once more under the lock, since something may have arrived after the caller's last
        // look at the queue.
        if (AvailableLocked(*q)) return;
        hooks = q->hooks;
        if (!hooks.wait) {
            // WakeQueue raises the serial under this same mutex, so a wake between here and the
            // wait is not lost, and a wake-up without cause does not end the wait.
            uint64_t serial = q->wakeSerial;
            auto pred = [&] { return q->wakeSerial != serial; };
            if (timeoutMs == INFINITE) q->cv.wait(lock, pred);
            else q->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
            return;
        }
    }
    // Called without the lock, so other threads can still post and reach WakeQueue while the hook
    // blocks. A wake can come between the unlock and this call, so the wait and wake hooks have to
    // remember it between them.
    hooks.wait(hooks.ctx, timeoutMs);
}

// An empty h accepts messages of all windows and those without a window. The range is inclusive at
// both ends, and 0 with 0 means no range at all.
bool MatchFilter(const MSG& m, HWND h, UINT mn, UINT mx) {
    if (h && m.hwnd != h) return false;
    if (mn == 0 && mx == 0) return true;
    return m.message >= mn && m.message <= mx;
}

// The due timer of the filter that fell due first, or nullptr.
Timer* EarliestDueLocked(ThreadQueue& q, Clock::time_point now, HWND h, UINT mn, UINT mx) {
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
        // Of two timers due at the same moment the one first in the list is kept. The result
        // points into q.timers, so it holds only while the mutex is held and the list is not
        // changed.
        if (t.due > now || (best && best->due <= t.due)) continue;
        MSG m{};
        m.hwnd = t.hwnd;
        m.message = WM_TIMER;
        if (MatchFilter(m, h, mn, mx)) best = &t;
    }
    return best;
}

// A timer's due time on the clock of the messages' time stamps.
DWORD TicksAt(Clock::time_point t) {
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

// Timer messages are made at the moment of the peek and are not stored in the posted queue. It
// returns true in every case so that PeekCore can return its result directly.
bool TakeTimer(ThreadQueue& q, Timer& t, Clock::time_point now, MSG* out, UINT remove) {
    MSG m{};
    m.hwnd = t.hwnd;
    m.message = WM_TIMER;
    m.wParam = t.id;
    // The procedure travels in lParam; DispatchMessage takes a value other than zero as the sign
    // to call it instead of the window.
    m.lParam = reinterpret_cast<LPARAM>(t.proc);
    m.time = Ticks();
    *out = m;
    q.lastMessageTime = m.time;
    // The next due time counts from now, not from the old due time, so missed rounds shrink to one
    // message: with 100 ms, due at 1000 and taken at 1350, the next is due at 1450. Without
    // PM_REMOVE the timer stays due and the next peek finds it again.
    if (remove & PM_REMOVE) t.due = now + std::chrono::milliseconds(t.elapse);
    return true;
}

// Posted messages come before timers, as on Windows, with one exception: a
// timer that fell due before the first posted message was posted comes
// first. A thread that gets a new post during every round of its loop (a
// wall whose pictures come faster than the window paints them) would
// otherwise never see its timers again; Windows' own order starves them the
// same way, but its painting does not run in every round of the loop.
bool PeekCore(const std::shared_ptr<ThreadQueue>& q, MSG* out, HWND h, UINT mn, UINT mx, UINT remove) {
    // Sent messages run here, inside the peek, before any posted one, and are not returned to the
    // caller. This needs the mutex free, as ProcessSent locks it itself.
    ProcessSent(q);
    std::lock_guard<std::mutex> lock(q->mu);
    const auto now = Clock::now();
    Timer* timer = EarliestDueLocked(*q, now, h, mn, mx);
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (!MatchFilter(*it, h, mn, mx)) continue;
        // The signed difference stays right across the 32-bit wrap: a post at 5 and a timer due at
        // 0xFFFFFFF0 differ by 21, so the timer goes first. At equal times the posted message goes
        // first.
        if (timer && static_cast<int32_t>(it->time - TicksAt(timer->due)) > 0)
            return TakeTimer(*q, *timer, now, out, remove);
        *out = *it;
        q->lastMessageTime = it->time;
        if (remove & PM_REMOVE) q->posted.erase(it);
        return true;
    }
    // Quit is a flag and not a queue entry, so WM_QUIT comes only after the posted messages that
    // pass the filter, but before timers. The filter itself is not applied to it.
    if (q->quit) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(q->quitCode);
        out->time = Ticks();
        if (remove & PM_REMOVE) q->quit = false;
        return true;
    }
    return timer && TakeTimer(*q, *timer, now, out, remove);
}

// Takes the queue's mutex, so the caller must not hold it. With wake false the message is queued
// but the thread is not told; the caller then has to call WakeQueue itself.
bool PostToQueue(const std::shared_ptr<ThreadQueue>& q, const MSG& m, bool wake = true) {
    {
        std::lock_guard<std::mutex> lock(q->mu);
        // A window can still hold the queue of a thread that has ended. The flag is read under the
        // same mutex under which ThreadExit clears it, so no message gets in after the clean-up.
        if (!q->alive) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return false;
        }
        if (q->posted.size() >= zyv::PostedQueueLimit) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
        q->posted.push_back(m);
    }
    if (wake) WakeQueue(q);
    return true;
}

void DestroyLocal(const std::shared_ptr<WindowObj>& w);

// First takes the queue and its windows out of the maps so that new lookups fail, then closes the
// queue for those who already hold a pointer to it, and last answers the senders still waiting.
// The windows get no WM_DESTROY on this path.
void ThreadExit(const std::shared_ptr<ThreadQueue>& q) {
    Globals& g = G();
    std::vector<std::shared_ptr<WindowObj>> owned;
    {
        std::lock_guard<std::mutex> lock(g.mu);
        auto it = g.queues.find(q->tid);
        // The entry is removed only if it is still this very queue, since the map goes by thread
        // number alone.
        if (it != g.queues.end() && it->second == q) g.queues.erase(it);
        for (auto wit = g.windows.begin(); wit != g.windows.end();) {
            if (wit->second->q == q) {
                // Holds the windows until the function ends, so their objects are freed after
                // Globals::mu has been released.
                owned.push_back(wit->second);
                if (wit->second->tableIndex >= 0) TableRemove(wit->second->tableIndex);
                if (g.foreground == wit->second->h) g.foreground = HWND();
                wit = g.windows.erase(wit);
            } else {
                ++wit;
            }
        }
    }
    std::deque<std::shared_ptr<SentMsg>> sent;
    {
        std::lock_guard<std::mutex> lock(q->mu);
        q->alive = false;
        // Moved out so that the answers below are given with no lock held; Complete locks the
        // mutex of each sender.
        sent.swap(q->sent);
        q->posted.clear();
        q->timers.clear();
        // The hooks and the extra wake target are dropped here, so a WakeQueue that copies them
        // later no longer calls into what belonged to the ended thread.
        q->hooks = zyv::PumpHooks{};
        q->extraWake = nullptr;
        q->extraWakeObj.reset();
    }
    for (auto& m : sent) Complete(*m, 0, ERROR_INVALID_WINDOW_HANDLE);
}

// Looks up the queue of any thread in this process. Without adopt an unknown thread gives nullptr
// and nothing is created.
std::shared_ptr<ThreadQueue> QueueForThread(DWORD tid, bool adopt) {
    Globals& g = G();
    std::lock_guard<std::mutex> lock(g.mu);
    auto it = g.queues.find(tid);
    if (it != g.queues.end()) return it->second;
    if (!adopt) return nullptr;
    // A thread of this process that has not used its queue yet gets one now,
    // so a message posted right after the thread was created is not lost.
    struct stat st {};
    std::string task = "/proc/self/task/" + std::to_string(tid);
    // The kernel has such a directory only for living threads of this process, so the number of a
    // foreign or ended thread gives nullptr.
    if (::stat(task.c_str(), &st) != 0) return nullptr;
    auto q = std::make_shared<ThreadQueue>();
    q->tid = tid;
    // When that thread first calls CurrentQueue, it finds this entry and takes it over with the
    // messages already in it.
    g.queues[tid] = q;
    return q;
}

// ---- sending ---------------------------------------------------------------------

bool SendRemote(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* out, bool notify) {
    Wire hdr{};
    hdr.kind = notify ? kNotify : kSend;
    hdr.hwnd = HwndToValue(h);
    hdr.msg = msg;
    hdr.wParam = wParam;
    hdr.lParam = lParam;
    const void* data = nullptr;
    size_t n = 0;
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // Checked before anything is sent, so a malformed structure fails here without a round
        // trip.
        if (!cds || (cds->cbData && !cds->lpData)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        hdr.dwData = cds->dwData;
        // An address means nothing in the other process. The bytes go along as payload, lParam is
        // sent as 0, and DeliverFromPeer builds the structure again around its own copy.
        hdr.lParam = 0;
        data = cds->lpData;
        n = cds->cbData;
    } else if (msg == WM_SETTEXT && lParam) {
        const char* text = reinterpret_cast<const char*>(lParam);
        data = text;
        // The closing zero is sent too, so "abc" travels as 4 bytes.
        n = std::strlen(text) + 1;
        hdr.lParam = 0;
    }
    auto me = CurrentQueue();
    auto p = std::make_shared<Pending>();
    p->waiter = me;
    std::shared_ptr<Conn> conn;
    // A notify message passes no Pending, as no answer to it is expected.
    if (!RemoteStart(SlotOf(h), hdr, data, n, notify ? nullptr : p, &conn)) return false;
    if (notify) return true;
    // Sent messages are handled during the wait, so a receiver that sends something back before it
    // answers is served.
    if (!WaitFor(
            me, [&] { return p->done; }, DeadlineIn(timeoutMs), true)) {
        RemoteForget(conn, hdr.req);
        SetLastError(ERROR_TIMEOUT);
        *out = 0;
        return false;
    }
    *out = p->result;
    if (p->error) {
        SetLastError(p->error);
        return false;
    }
    return true;
}

// timeoutMs: INFINITE means "the default": no limit inside the process, the
// hung-receiver limit across processes.
bool SendInternal(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* out, bool notify) {
    *out = 0;
    if (!h) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // The data of WM_COPYDATA belongs to the sender and must stay valid until the receiver is
    // done, which a call that returns at once cannot promise.
    if (notify && msg == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return false;
    }
    if (IsRemote(h))
        return SendRemote(h, msg, wParam, lParam, timeoutMs == INFINITE ? zyv::SendTimeoutMs() : timeoutMs, out,
                          notify);
    std::shared_ptr<WindowObj> w = FindLocal(h);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    auto me = CurrentQueue();
    // A window of the calling thread is called directly; queued, the message would wait for the
    // very thread that waits for it. The timeout plays no part here.
    if (w->q == me) {
        DWORD err = 0;
        *out = CallWindow(h, msg, wParam, lParam, &err);
        if (err) SetLastError(err);
        return err == 0;
    }
    auto m = std::make_shared<SentMsg>();
    m->hwnd = h;
    m->msg = msg;
    m->wParam = wParam;
    m->lParam = lParam;
    m->notify = notify;
    // Without a sender Complete has nobody to wake, which is what notify needs.
    if (!notify) m->sender = me;
    {
        // The alive test and the push share one lock with ThreadExit. Either the message is in the
        // queue before the swap there and gets an error answer, or the ended thread is seen here.
        std::lock_guard<std::mutex> lock(w->q->mu);
        if (!w->q->alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        w->q->sent.push_back(m);
    }
    WakeQueue(w->q);
    if (notify) return true;
    if (!WaitFor(
            me, [&] { return m->done; }, DeadlineIn(timeoutMs), true)) {
        {
            // Takes the message back if the receiver has not started on it. If it has, the
            // receiver's own reference keeps the object valid, and the late result is written
            // where nobody reads it.
            std::lock_guard<std::mutex> lock(w->q->mu);
            auto& s = w->q->sent;
            s.erase(std::remove(s.begin(), s.end(), m), s.end());
        }
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    *out = m->result;
    if (m->error) {
        SetLastError(m->error);
        return false;
    }
    return true;
}

// Posts to a window of another process and waits for the acknowledgement that it was queued, so a
// bad handle or a full queue shows in the return value. It does not wait for the message to be
// handled.
bool PostRemote(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Wire hdr{};
    hdr.kind = kPost;
    hdr.hwnd = HwndToValue(h);
    hdr.msg = msg;
    hdr.wParam = wParam;
    hdr.lParam = lParam;
    auto me = CurrentQueue();
    auto p = std::make_shared<Pending>();
    p->waiter = me;
    std::shared_ptr<Conn> conn;
    if (!RemoteStart(SlotOf(h), hdr, nullptr, 0, p, &conn)) return false;
    // The last argument is false: messages sent to this thread stay queued meanwhile, so posting
    // does not run a window procedure of the caller.
    if (!WaitFor(
            me, [&] { return p->done; }, DeadlineIn(zyv::SendTimeoutMs()), false)) {
        RemoteForget(conn, hdr.req);
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    if (p->error) {
        SetLastError(p->error);
        return false;
    }
    return true;
}

// ---- showing ---------------------------------------------------------------------

LRESULT ShellLocal(const std::shared_ptr<WindowObj>& w, int cmd) {
    // Runs on the window's own thread, reached through kMsgShell. State, style bits and table row
    // change together under the lock; WM_SHOWWINDOW and the hook follow after it, because both run
    // foreign code.
    Globals& g = G();
    bool was, now;
    zyv::WindowShellHook hook;
    void* ctx;
    {
        std::lock_guard<std::mutex> lock(g.mu);
        was = w->visible;
        switch (cmd) {
        // The command -1 only makes the window the foreground one; its show state stays as it is.
        case -1: g.foreground = w->h; break;
        case SW_HIDE: w->visible = false; break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            // A minimized window counts as visible. zoomed is left alone so that a later restore
            // can find it.
            w->visible = true;
            w->iconic = true;
            break;
        case SW_SHOWMAXIMIZED:
            w->visible = true;
            w->iconic = false;
            w->zoomed = true;
            break;
        case SW_RESTORE:
            w->visible = true;
            // Undoes one step at a time: a window that was maximized and then minimized comes back
            // maximized, and a second SW_RESTORE makes it normal.
            if (w->iconic) w->iconic = false;
            else w->zoomed = false;
            break;
        case SW_SHOWNORMAL:
        case SW_SHOWDEFAULT:
            w->visible = true;
            w->iconic = false;
            w->zoomed = false;
            break;
        default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
            w->visible = true;
            break;
        }
        // Only these commands also take the foreground. Hiding, minimizing and the variants that
        // do not activate leave it where it is.
        if (cmd == SW_SHOWNORMAL || cmd == SW_SHOWDEFAULT || cmd == SW_RESTORE || cmd == SW_SHOW ||
            cmd == SW_SHOWMAXIMIZED)
            g.foreground = w->h;
        // The three state bits are rebuilt from the flags, so GWL_STYLE agrees with IsIconic and
        // IsZoomed after each command.
        w->style = (w->style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) | (w->visible ? WS_VISIBLE : 0) |
                   (w->iconic ? WS_MINIMIZE : 0) | (w->zoomed ? WS_MAXIMIZE : 0);
        now = w->visible;
        PublishLocked(*w);
        hook = w->shell;
        ctx = w->shellCtx;
    }
    if (was != now) {
        DWORD err;
        CallWindow(w->h, WM_SHOWWINDOW, now ? TRUE : FALSE, 0, &err);
    }
    if (hook) hook(w->h, cmd, ctx);
    // The result says whether the window was visible before, as ShowWindow requires; for the
    // foreground command it is TRUE.
    return cmd == -1 ? TRUE : (was ? TRUE : FALSE);
}

// Sends the command instead of changing the window directly, so it runs on the owning thread, in
// another process if need be. A failed send gives 0, the same as a window that was hidden before.
LRESULT Shell(HWND h, int cmd) {
    LRESULT r = 0;
    if (!SendInternal(h, kMsgShell, static_cast<WPARAM>(static_cast<LONG_PTR>(cmd)), 0, INFINITE, &r, false)) return 0;
    return r;
}

bool InfoOf(HWND h, WindowInfo* info) {
    *info = WindowInfo{};
    if (!h) return false;
    if (IsRemote(h)) return RemoteQuery(h, info);
    return LocalWindowInfo(h, info);
}

// max counts the closing zero, so 5 leaves room for 4 bytes of text. The length given back leaves
// the zero out, and it is 0 when there is no room at all, in which case the buffer is not touched.
void CopyOut(const std::string& src, LPSTR buf, int max, int* len) {
    if (!buf || max <= 0) {
        *len = 0;
        return;
    }
    const size_t n = zyv::Utf8CutLength(src.data(), src.size(), static_cast<size_t>(max - 1));
    std::memcpy(buf, src.data(), n);
    buf[n] = 0;
    *len = static_cast<int>(n);
}

// The caller has set destroying. WM_DESTROY goes to the window, then the children are destroyed,
// then WM_NCDESTROY follows; only after that does the handle leave the map, because CallWindow has
// to find the window for each of these messages.
void DestroyLocal(const std::shared_ptr<WindowObj>& w) {
    Globals& g = G();
    DWORD err;
    CallWindow(w->h, WM_DESTROY, 0, 0, &err);
    std::vector<std::shared_ptr<WindowObj>> children;
    {
        // The children are collected first and destroyed after the unlock: each of them runs
        // window procedures and erases from this same map.
        std::lock_guard<std::mutex> lock(g.mu);
        for (auto& [v, c] : g.windows)
            if (c->parent == w->h && !c->destroying) children.push_back(c);
    }
    for (auto& c : children) {
        c->destroying = true;
        DestroyLocal(c);
    }
    CallWindow(w->h, WM_NCDESTROY, 0, 0, &err);
    {
        std::lock_guard<std::mutex> lock(g.mu);
        g.windows.erase(HwndToValue(w->h));
        if (w->tableIndex >= 0) TableRemove(w->tableIndex);
        // Keeps a later PublishLocked on a reference still held from writing into a row that is no
        // longer this window's.
        w->tableIndex = -1;
        if (g.foreground == w->h) g.foreground = HWND();
    }
    {
        std::lock_guard<std::mutex> lock(w->q->mu);
        // Timers hold only the handle, so they have to be removed by hand or the queue would go on
        // making WM_TIMER for a window that is gone.
        auto& t = w->q->timers;
        t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == w->h; }), t.end());
    }
}

}  // namespace

// ---- shared with ipc.cpp -------------------------------------------------------------

std::shared_ptr<ThreadQueue> CurrentQueue() {
    // Only a thread's first call takes the lock; later ones use the thread-local pointer.
    if (!t_queue.q) {
        DWORD tid = Tid();
        Globals& g = G();
        std::lock_guard<std::mutex> lock(g.mu);
        auto it = g.queues.find(tid);
        // The entry can exist already if another thread posted here first and QueueForThread made
        // the queue.
        if (it != g.queues.end()) {
            t_queue.q = it->second;
        } else {
            t_queue.q = std::make_shared<ThreadQueue>();
            t_queue.q->tid = tid;
            g.queues[tid] = t_queue.q;
        }
    }
    return t_queue.q;
}

// Locks the queue's mutex, so the caller must have released it. The serial changes under the lock,
// while the notification and both callbacks come after it, so they may use the queue themselves.
void WakeQueue(const std::shared_ptr<ThreadQueue>& q) {
    zyv::PumpHooks hooks;
    void (*extra)(void*);
    std::shared_ptr<void> extraObj;
    {
        std::lock_guard<std::mutex> lock(q->mu);
        ++q->wakeSerial;
        hooks = q->hooks;
        extra = q->extraWake;
        // The copied reference keeps the target alive during the call below, even if the queue
        // drops it meanwhile.
        extraObj = q->extraWakeObj;
    }
    q->cv.notify_all();
    if (hooks.wake) hooks.wake(hooks.ctx);
    if (extra) extra(extraObj.get());
}

// Takes in a message from another process. A post is acknowledged once it is queued, a send is
// answered by Complete when the window has handled it, and a notify gets no answer, not even for a
// missing window.
void DeliverFromPeer(const std::shared_ptr<Conn>& conn, DWORD peerPid, const Wire& hdr, const uint8_t* data, size_t n) {
    HWND h = HwndFromValue(hdr.hwnd);
    std::shared_ptr<WindowObj> w = FindLocal(h);
    if (hdr.kind == kPost) {
        if (!w) {
            RemoteReply(conn, hdr.req, 0, ERROR_INVALID_WINDOW_HANDLE);
            return;
        }
        MSG m{};
        m.hwnd = h;
        m.message = hdr.msg;
        m.wParam = static_cast<WPARAM>(hdr.wParam);
        m.lParam = static_cast<LPARAM>(hdr.lParam);
        m.time = Ticks();
        // DispatchMessage makes this number available to CurrentSenderProcessId while the message
        // is handled.
        m.senderPid = peerPid;
        // Answered before the receiving thread is woken: a message that ends
        // this process (WM_CLOSE) must not outrun its acknowledgement.
        bool ok = hdr.msg != WM_COPYDATA && PostToQueue(w->q, m, false);
        RemoteReply(conn, hdr.req, ok ? 1 : 0, ok ? 0 : GetLastError());
        if (ok) WakeQueue(w->q);
        return;
    }
    if (hdr.kind != kSend && hdr.kind != kNotify) return;
    bool notify = hdr.kind == kNotify;
    if (!w) {
        if (!notify) RemoteReply(conn, hdr.req, 0, ERROR_INVALID_WINDOW_HANDLE);
        return;
    }
    auto m = std::make_shared<SentMsg>();
    m->hwnd = h;
    m->msg = hdr.msg;
    m->wParam = static_cast<WPARAM>(hdr.wParam);
    m->lParam = static_cast<LPARAM>(hdr.lParam);
    m->notify = notify;
    // With conn set, Complete replies over the connection with the number in req instead of waking
    // a local sender.
    m->conn = conn;
    m->req = hdr.req;
    m->senderPid = peerPid;
    if (hdr.msg == WM_COPYDATA) {
        // The receiver's own copy, alive until the handler has returned.
        m->data.assign(data, data + n);
        m->cds.dwData = static_cast<ULONG_PTR>(hdr.dwData);
        m->cds.cbData = static_cast<DWORD>(n);
        m->cds.lpData = n ? m->data.data() : nullptr;
        // The structure and its bytes both lie inside the SentMsg, so the pointer stays valid as
        // long as somebody holds the message.
        m->lParam = reinterpret_cast<LPARAM>(&m->cds);
    } else if (hdr.msg == WM_SETTEXT && n) {
        m->data.assign(data, data + n);
        // The last byte is set to zero whatever was received, so the text ends within the buffer.
        m->data.back() = 0;
        m->lParam = reinterpret_cast<LPARAM>(m->data.data());
    }
    {
        std::lock_guard<std::mutex> lock(w->q->mu);
        if (w->q->alive) {
            w->q->sent.push_back(m);
            // An empty m marks the message as handed over; if it is still set below, the thread
            // has ended and the sender gets an error.
            m = nullptr;
        }
    }
    if (m) {
        if (!notify) RemoteReply(conn, hdr.req, 0, ERROR_INVALID_WINDOW_HANDLE);
        return;
    }
    WakeQueue(w->q);
}

// The caller must not hold Globals::mu. Title and class are cut to the fixed fields of WindowInfo,
// with one byte kept for the closing zero.
bool LocalWindowInfo(HWND h, WindowInfo* info) {
    Globals& g = G();
    std::lock_guard<std::mutex> lock(g.mu);
    auto it = g.windows.find(HwndToValue(h));
    if (it == g.windows.end()) return false;
    const WindowObj& w = *it->second;
    info->valid = 1;
    info->tid = w.tid;
    info->pid = Pid();
    info->flags = TopFlags(w);
    // Visible only when every parent is.
    for (HWND p = w.parent; p && (info->flags & kTopVisible);) {
        // Climbs from parent to parent and stops at the first hidden one, at the top, or at a
        // parent that is no longer in the map.
        auto pit = g.windows.find(HwndToValue(p));
        if (pit == g.windows.end()) break;
        if (!pit->second->visible) info->flags &= ~kTopVisible;
        p = pit->second->parent;
    }
    info->style = w.style;
    info->parent = HwndToValue(w.parent);
    size_t n = std::min(w.title.size(), sizeof(info->title) - 1);
    std::memcpy(info->title, w.title.data(), n);
    info->title[n] = 0;
    n = std::min(w.cls.size(), sizeof(info->cls) - 1);
    std::memcpy(info->cls, w.cls.data(), n);
    info->cls[n] = 0;
    return true;
}

bool RemoteQuery(HWND h, WindowInfo* info) {
    Wire hdr{};
    hdr.kind = kQuery;
    hdr.hwnd = HwndToValue(h);
    auto me = CurrentQueue();
    auto p = std::make_shared<Pending>();
    p->waiter = me;
    std::shared_ptr<Conn> conn;
    if (!RemoteStart(SlotOf(h), hdr, nullptr, 0, p, &conn)) return false;
    if (!WaitFor(
            me, [&] { return p->done; }, DeadlineIn(zyv::SendTimeoutMs()), false)) {
        RemoteForget(conn, hdr.req);
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    // The payload is copied byte for byte, so both processes must agree on the size of WindowInfo;
    // an answer of another length counts as no window.
    if (p->result != 1 || p->payload.size() != sizeof(WindowInfo)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    std::memcpy(info, p->payload.data(), sizeof(WindowInfo));
    // Ends both texts by force, since GetWindowTextLength runs strlen over the title.
    info->title[sizeof(info->title) - 1] = 0;
    info->cls[sizeof(info->cls) - 1] = 0;
    return true;
}

}  // namespace zyv::detail

using namespace zyv::detail;

// ---- queue functions -------------------------------------------------------------------

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // Returns -1 for a missing msg, because FALSE already means WM_QUIT. A loop that tests only
    // for nonzero would go on after this error.
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto q = CurrentQueue();
    for (;;) {
        if (PeekCore(q, msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
        DWORD delay;
        {
            std::lock_guard<std::mutex> lock(q->mu);
            // Worked out after the peek. WaitInput may return without a message that suits the
            // caller, so the loop peeks again each time.
            delay = NextDelayLocked(*q);
        }
        WaitInput(q, delay);
    }
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto q = CurrentQueue();
    zyv::PumpHooks hooks;
    {
        std::lock_guard<std::mutex> lock(q->mu);
        hooks = q->hooks;
    }
    // The hook runs before the queue is read and without the lock, so what it posts can be found
    // by this same call.
    if (hooks.peek) hooks.peek(hooks.ctx);
    return PeekCore(q, msg, hwnd, filterMin, filterMax, removeMsg) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

namespace {
// The process that posted the message DispatchMessage runs (0: this one).
thread_local DWORD t_postedSender = 0;
}  // namespace

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a timer that still exists calls its procedure.
        auto q = CurrentQueue();
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        bool live = false;
        {
            std::lock_guard<std::mutex> lock(q->mu);
            // Window, id and procedure must all match. A timer killed or given another procedure
            // after its message was fetched is thereby passed over.
            for (const Timer& t : q->timers)
                if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) live = true;
        }
        // Called after the unlock, so the procedure can set or kill timers itself.
        if (live) proc(msg->hwnd, WM_TIMER, msg->wParam, Ticks());
        return 0;
    }
    if (!msg->hwnd) return 0;
    DWORD err = 0;
    // Saved and put back, because the procedure may run a message loop of its own and dispatch
    // other messages before it returns.
    const DWORD outerSender = t_postedSender;
    t_postedSender = msg->senderPid;
    LRESULT r = CallWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam, &err);
    t_postedSender = outerSender;
    if (err) SetLastError(err);
    return r;
}

BOOL WaitMessage() {
    auto q = CurrentQueue();
    // Sent messages count as available in WaitInput, so they are handled first; otherwise they
    // would end the wait at once.
    ProcessSent(q);
    DWORD delay;
    {
        std::lock_guard<std::mutex> lock(q->mu);
        delay = NextDelayLocked(*q);
    }
    WaitInput(q, delay);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    auto q = CurrentQueue();
    {
        std::lock_guard<std::mutex> lock(q->mu);
        // A second call before the loop has seen the first replaces the exit code; only one
        // WM_QUIT comes of it.
        q->quit = true;
        q->quitCode = exitCode;
    }
    WakeQueue(q);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    if (!hwnd) return PostThreadMessage(Tid(), msg, wParam, lParam);
    if (IsRemote(hwnd)) return PostRemote(hwnd, msg, wParam, lParam) ? TRUE : FALSE;
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = Ticks();
    if (!PostToQueue(w->q, m)) {
        // The caller named a window and not a thread, so the error of the ended thread is turned
        // into one about the handle.
        if (GetLastError() == ERROR_INVALID_THREAD_ID) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    // For its own thread CurrentQueue also ties the queue to the thread's end; for others a queue
    // is made if the thread exists.
    auto q = threadId == Tid() ? CurrentQueue() : QueueForThread(threadId, true);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    MSG m{};
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = Ticks();
    return PostToQueue(q, m) ? TRUE : FALSE;
}

// Returns 0 when the message could not be delivered, which a procedure may return as well; the
// last error tells why.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    SendInternal(hwnd, msg, wParam, lParam, INFINITE, &r, false);
    return r;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           PDWORD_PTR result) {
    LRESULT r = 0;
    // SendInternal reads INFINITE as the default limit, which across processes is SendTimeoutMs.
    // One less keeps the caller's wish: about 49.7 days, in effect no limit.
    bool ok = SendInternal(hwnd, msg, wParam, lParam, timeoutMs == INFINITE ? INFINITE - 1 : timeoutMs, &r, false);
    if (result) *result = static_cast<DWORD_PTR>(r);
    return ok ? TRUE : FALSE;
}

// For a window of the calling thread the procedure has already run when this returns; otherwise
// the message is only queued or sent off.
BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT r;
    return SendInternal(hwnd, msg, wParam, lParam, INFINITE, &r, true) ? TRUE : FALSE;
}

BOOL InSendMessage() {
    auto q = CurrentQueue();
    return !q->handling.empty() && !q->handling.back()->replied;
}

DWORD InSendMessageEx(LPVOID) {
    auto q = CurrentQueue();
    if (q->handling.empty()) return ISMEX_NOSEND;
    return ISMEX_SEND | (q->handling.back()->replied ? ISMEX_REPLIED : 0);
}

BOOL ReplyMessage(LRESULT result) {
    auto q = CurrentQueue();
    if (q->handling.empty() || q->handling.back()->replied) return FALSE;
    Complete(*q->handling.back(), result, 0);
    return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mu);
    DWORD s = 0;
    if (!q->posted.empty()) s |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!q->sent.empty()) s |= QS_SENDMESSAGE;
    if (TimerDueLocked(*q, Clock::now())) s |= QS_TIMER;
    // Both halves of the result carry the same bits: a single bit with the value 8 gives
    // 0x00080008.
    s &= flags;
    return (s << 16) | s;
}

DWORD GetMessageTime() {
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mu);
    return q->lastMessageTime;
}

// ---- timers --------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    // The timer belongs to the thread that owns the window, which need not be the caller.
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        auto w = FindLocal(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        q = w->q;
    } else {
        q = CurrentQueue();
    }
    // An interval of 0 becomes 10 ms, and the upper end keeps the value within 31 bits.
    elapseMs = std::clamp<UINT>(elapseMs, 10u, 0x7FFFFFFFu);
    UINT_PTR result;
    {
        std::lock_guard<std::mutex> lock(q->mu);
        if (!q->alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        auto due = Clock::now() + std::chrono::milliseconds(elapseMs);
        // An existing timer with the same window and id is restarted, not doubled. Without a
        // window, id 0 matches nothing and so asks for a new timer.
        auto it = std::find_if(q->timers.begin(), q->timers.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && (hwnd || id); });
        if (it != q->timers.end()) {
            it->elapse = elapseMs;
            it->proc = proc;
            it->due = due;
            // 0 would mean failure, so a window timer with id 0 reports 1. It is still stored
            // under 0, and WM_TIMER and KillTimer go by that.
            result = hwnd ? (id ? id : 1) : id;
        } else {
            UINT_PTR tid = id;
            // A timer without a window that matches no existing one gets a fresh number; the id
            // passed in is not used.
            if (!hwnd) {
                Globals& g = G();
                std::lock_guard<std::mutex> glock(g.mu);
                tid = ++g.nextTimerId;
            }
            q->timers.push_back(Timer{hwnd, tid, elapseMs, proc, due});
            result = hwnd ? (id ? id : 1) : tid;
        }
    }
    // The thread may be asleep with a delay worked out before this timer existed; the wake makes
    // it work out a new one.
    WakeQueue(q);
    return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        auto w = FindLocal(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q = w->q;
    } else {
        q = CurrentQueue();
    }
    std::lock_guard<std::mutex> lock(q->mu);
    auto it =
        std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q->timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // No waiting WM_TIMER has to be cleared away, since these messages are made only when the
    // queue is read.
    q->timers.erase(it);
    return TRUE;
}

// ---- classes and windows ------------------------------------------------------------------

ATOM RegisterClassEx(const WNDCLASSEX* wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Globals& g = G();
    std::lock_guard<std::mutex> lock(g.mu);
    // Names differing only in ASCII case are the same class: after "MyWin", "MYWIN" fails with
    // ERROR_CLASS_ALREADY_EXISTS.
    std::string key = Lower(wc->lpszClassName);
    if (g.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    ClassInfo& ci = g.classes[key];
    ci.wc = *wc;
    ci.name = wc->lpszClassName;
    // Both strings belong to the caller and may be gone after the call, so the pointers are not
    // kept; the name lives on in ci.name.
    ci.wc.lpszClassName = nullptr;
    ci.wc.lpszMenuName = nullptr;
    ci.atom = g.nextAtom++;
    return ci.atom;
}

ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEX ex{};
    ex.cbSize = sizeof(ex);
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassEx(&ex);
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
    Globals& g = G();
    std::lock_guard<std::mutex> lock(g.mu);
    std::string key = Lower(className);
    auto it = g.classes.find(key);
    if (it == g.classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class still used by a window stays registered. Windows store the name in its registered
    // spelling, so it is folded before the comparison.
    for (auto& [v, w] : g.windows)
        if (Lower(w->cls.c_str()) == key) {
            SetLastError(1412);  // ERROR_CLASS_HAS_WINDOWS
            return FALSE;
        }
    g.classes.erase(it);
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, WNDCLASS* wc) {
    Globals& g = G();
    std::lock_guard<std::mutex> lock(g.mu);
    // The structure handed out repeats the caller's own className pointer and has no menu name,
    // because registration keeps neither pointer.
    auto it = g.classes.find(Lower(className));
    if (it == g.classes.end() || !wc) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    const WNDCLASSEX& e = it->second.wc;
    *wc = WNDCLASS{e.style, e.lpfnWndProc, e.cbClsExtra,    e.cbWndExtra, e.hInstance,
                   e.hIcon, e.hCursor,     e.hbrBackground, nullptr,      className};
    return TRUE;
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    Globals& g = G();
    WNDPROC proc;
    std::string cls;
    {
        std::lock_guard<std::mutex> lock(g.mu);
        auto it = g.classes.find(Lower(className));
        if (it == g.classes.end()) {
            SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
            return HWND();
        }
        proc = it->second.wc.lpfnWndProc;
        cls = it->second.name;
    }
    bool messageOnly = parent == HWND_MESSAGE;
    // A parent has to be a window of this process; a handle from another one is not found here and
    // is refused.
    if (parent && !messageOnly && !FindLocal(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return HWND();
    }
    if ((style & WS_CHILD) && !parent) {
        SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
        return HWND();
    }
    // A handle carries the slot of its process, so the slot must be there before a handle is
    // allocated.
    if (!EnsureSlot()) return HWND();
    HWND h = AllocateHwnd();
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return HWND();
    }
    auto w = std::make_shared<WindowObj>();
    w->h = h;
    // The creating thread owns the window for good: its queue receives the messages, and only this
    // thread may destroy it.
    w->q = CurrentQueue();
    w->tid = Tid();
    w->proc = proc;
    w->title = windowName ? windowName : "";
    w->cls = cls;
    w->style = style;
    w->exStyle = exStyle;
    w->parent = messageOnly ? HWND() : parent;
    w->messageOnly = messageOnly;
    // An owned pop-up is a top-level window too (FindWindow and EnumWindows
    // see it); only children and message-only windows are not.
    w->topLevel = !parent || (!messageOnly && !(style & WS_CHILD));
    w->menu = menu;
    w->inst = instance;
    w->visible = (style & WS_VISIBLE) != 0;
    w->iconic = (style & WS_MINIMIZE) != 0;
    w->zoomed = (style & WS_MAXIMIZE) != 0;
    {
        std::lock_guard<std::mutex> lock(g.mu);
        // The window must be in the map before WM_NCCREATE, since CallWindow finds it by its
        // handle.
        g.windows[HwndToValue(h)] = w;
        if (w->topLevel) w->tableIndex = TableAdd(h, w->tid, TopFlags(*w), w->title, w->cls);
    }
    // Lies on this stack frame, so a procedure must copy whatever it wants to keep beyond the two
    // creation messages.
    CREATESTRUCT cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                    windowName, className, exStyle};
    DWORD err;
    // The two messages refuse in different ways: WM_NCCREATE with 0, WM_CREATE with -1. After a
    // refused WM_NCCREATE the second is not sent.
    bool ok = CallWindow(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs), &err) != 0 &&
              CallWindow(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), &err) != -1;
    if (!ok) {
        // The procedure may already have destroyed the window during creation; then nothing is
        // left to take down.
        if (FindLocal(h)) {
            w->destroying = true;
            DestroyLocal(w);
        }
        SetLastError(ERROR_CANNOT_MAKE);
        return HWND();
    }
    return h;
}

BOOL DestroyWindow(HWND hwnd) {
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Destroying runs the window procedure and the children's directly on the calling thread, so
    // only the owning thread may do it.
    if (w->q != CurrentQueue()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    DestroyLocal(w);
    return TRUE;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // CreateWindowEx takes 0 as a refusal, so a procedure that passes this message on must get
    // something else back.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SETTEXT: {
        auto w = FindLocal(hwnd);
        if (!w) return FALSE;
        Globals& g = G();
        std::lock_guard<std::mutex> lock(g.mu);
        w->title = lParam ? reinterpret_cast<const char*>(lParam) : "";
        PublishLocked(*w);
        return TRUE;
    }
    case WM_GETTEXT: {
        auto w = FindLocal(hwnd);
        if (!w) return 0;
        std::string t;
        {
            // The title is copied under the lock, and the caller's buffer is filled after it.
            std::lock_guard<std::mutex> lock(G().mu);
            t = w->title;
        }
        int len;
        CopyOut(t, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam), &len);
        return len;
    }
    case WM_GETTEXTLENGTH: {
        auto w = FindLocal(hwnd);
        if (!w) return 0;
        std::lock_guard<std::mutex> lock(G().mu);
        // Counts the bytes of the UTF-8 text and not its characters, without the closing zero.
        return static_cast<LRESULT>(w->title.size());
    }
    case WM_SYSCOMMAND:
        // The low four bits are used by Windows itself and are masked off: 0xF061 is still
        // SC_CLOSE, 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        }
        return 0;
    default: return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

BOOL IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    if (!IsRemote(hwnd)) return FindLocal(hwnd) ? TRUE : FALSE;
    WindowInfo info;
    // A process that does not answer within the send timeout also gives FALSE.
    return RemoteQuery(hwnd, &info) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    WindowInfo info;
    return InfoOf(hwnd, &info) && (info.flags & kTopVisible) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    WindowInfo info;
    return InfoOf(hwnd, &info) && (info.flags & kTopIconic) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    WindowInfo info;
    return InfoOf(hwnd, &info) && (info.flags & kTopZoomed) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
    // The lower bound also keeps out -1, which Shell would take as the foreground command.
    if (cmdShow < SW_HIDE || cmdShow > SW_SHOWDEFAULT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Shell(hwnd, cmdShow) ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND hwnd) { return Shell(hwnd, -1) ? TRUE : FALSE; }
BOOL BringWindowToTop(HWND hwnd) { return Shell(hwnd, -1) ? TRUE : FALSE; }

// Only ShellLocal sets this, and only for windows of this process; it is empty again once that
// window is destroyed.
HWND GetForegroundWindow() {
    std::lock_guard<std::mutex> lock(G().mu);
    return G().foreground;
}

// A null argument matches everything, and ASCII case is ignored in both texts. The first match in
// table order wins.
HWND FindWindow(LPCSTR className, LPCSTR windowName) {
    for (const TopEntry& e : TableReadAll()) {
        if (className && !IEqual(e.cls, className)) continue;
        if (windowName && !IEqual(e.title, windowName)) continue;
        return e.hwnd;
    }
    return HWND();
}

// The result is TRUE also when the callback ends the walk. The callback runs with none of the
// locks here held, so it may use the window functions.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (const TopEntry& e : TableReadAll())
        if (!proc(e.hwnd, lParam)) break;
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    WindowInfo info;
    if (!InfoOf(hwnd, &info)) {
        if (processId) *processId = 0;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId) *processId = info.pid;
    return info.tid;
}

// For an owned pop-up this is the owner; for a window without a parent, or one that cannot be
// found, it is the empty handle.
HWND GetParent(HWND hwnd) {
    WindowInfo info;
    if (!InfoOf(hwnd, &info)) return HWND();
    return HwndFromValue(info.parent);
}

int GetWindowText(HWND hwnd, LPSTR buffer, int maxCount) {
    if (buffer && maxCount > 0) buffer[0] = 0;
    WindowInfo info;
    if (!InfoOf(hwnd, &info)) return 0;
    std::string t;
    // A window of this process gives its whole title. For another process only the text in
    // WindowInfo is at hand, which may have been cut to the field. No message is sent to the
    // window for this.
    if (auto w = FindLocal(hwnd)) {
        std::lock_guard<std::mutex> lock(G().mu);
        t = w->title;
    } else {
        t = info.title;
    }
    int len;
    CopyOut(t, buffer, maxCount, &len);
    return len;
}

int GetWindowTextLength(HWND hwnd) {
    WindowInfo info;
    if (!InfoOf(hwnd, &info)) return 0;
    if (auto w = FindLocal(hwnd)) {
        std::lock_guard<std::mutex> lock(G().mu);
        return static_cast<int>(w->title.size());
    }
    return static_cast<int>(std::strlen(info.title));
}

// Goes through WM_SETTEXT so that the window's own procedure sees the change and may refuse it; a
// null text is sent as an empty one.
BOOL SetWindowText(HWND hwnd, LPCSTR text) {
    LRESULT r = 0;
    if (!SendInternal(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""), INFINITE, &r, false))
        return FALSE;
    return r ? TRUE : FALSE;
}

int GetClassName(HWND hwnd, LPSTR buffer, int maxCount) {
    WindowInfo info;
    if (!InfoOf(hwnd, &info)) return 0;
    int len;
    CopyOut(info.cls, buffer, maxCount, &len);
    return len;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    auto w = FindLocal(hwnd);
    if (!w) {
        // For windows of another process only the style can be read, as WindowInfo carries it.
        if (index == GWL_STYLE) {
            WindowInfo info;
            if (InfoOf(hwnd, &info)) return static_cast<LONG_PTR>(info.style);
        }
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> lock(G().mu);
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->userdata;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_ID: return reinterpret_cast<LONG_PTR>(w->menu);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->inst);
    case GWLP_HWNDPARENT: return static_cast<LONG_PTR>(HwndToValue(w->parent));
    default:
        SetLastError(ERROR_INVALID_PARAMETER);  // no extra window bytes here
        return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    auto w = FindLocal(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> lock(G().mu);
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        // The old procedure is returned so that a new one can pass messages on to it through
        // CallWindowProc.
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_USERDATA:
        old = w->userdata;
        w->userdata = value;
        return old;
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(w->style);
        // Only the stored bits change; the window is neither shown nor hidden. The next show
        // command sets the visible, minimized and maximized bits anew from the flags.
        w->style = static_cast<DWORD>(value);
        return old;
    case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        return old;
    case GWLP_ID:
        old = reinterpret_cast<LONG_PTR>(w->menu);
        w->menu = reinterpret_cast<HMENU>(value);
        return old;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

// ---- what this system adds -------------------------------------------------------------------

namespace zyv {

// A limit of 0 would let each request time out before an answer could come, so it becomes 1 ms.
void SetSendTimeoutMs(DWORD ms) { G().sendTimeout = ms ? ms : 1; }
DWORD SendTimeoutMs() { return G().sendTimeout; }

DWORD CurrentSenderProcessId() {
    auto q = CurrentQueue();
    // A message being handled as sent comes first; otherwise the one DispatchMessage is running
    // counts. 0 means this process.
    if (q->handling.empty()) return t_postedSender;
    if (!q->handling.back()->conn) return 0;
    return q->handling.back()->senderPid;
}

// During a message sent from another process, the claimed window must belong to that process,
// which is checked by asking the window's owner for its process id. Otherwise the window has to
// exist in this process.
bool SenderOwnsWindow(HWND claimed) {
    auto q = CurrentQueue();
    if (!claimed) return false;
    if (q->handling.empty() || !q->handling.back()->conn) return !IsRemote(claimed) && FindLocal(claimed);
    DWORD pid = q->handling.back()->senderPid;
    WindowInfo info;
    if (!IsRemote(claimed)) return false;
    return RemoteQuery(claimed, &info) && info.pid == pid;
}

// An empty hwnd sets the size for all windows of the process. A second call for the same dwData
// replaces the first, and a handle without a window here changes nothing.
void SetCopyDataSize(HWND hwnd, ULONG_PTR dwData, DWORD size) {
    Globals& g = G();
    if (!hwnd) {
        std::lock_guard<std::mutex> lock(g.mu);
        g.cdSizes[dwData] = size;
        return;
    }
    auto w = FindLocal(hwnd);
    if (!w) return;
    std::lock_guard<std::mutex> lock(g.mu);
    w->cdSizes[dwData] = size;
}

void SetThreadPumpHooks(const PumpHooks& hooks) {
    auto q = CurrentQueue();
    {
        std::lock_guard<std::mutex> lock(q->mu);
        q->hooks = hooks;
    }
    // The new wake hook is called straight away, so a pump learns of messages that were queued
    // before it was installed.
    WakeQueue(q);
}

// For a pump that does its own waiting: INFINITE without timers, 0 when one is already due.
DWORD NextTimerDelayMs() {
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mu);
    return NextDelayLocked(*q);
}

bool HasPendingMessages() {
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mu);
    return AvailableLocked(*q);
}

void SetWindowShellHook(HWND hwnd, WindowShellHook hook, void* ctx) {
    auto w = FindLocal(hwnd);
    if (!w) return;
    std::lock_guard<std::mutex> lock(G().mu);
    // Hook and context change under one lock, so ShellLocal reads a matching pair. It calls them
    // after the unlock, so a command already under way may still use the old pair just after this
    // returns.
    w->shell = hook;
    w->shellCtx = ctx;
}

uint32_t ProcessSlot() {
    EnsureSlot();
    return MySlot();
}

DWORD WindowProcessId(HWND hwnd) {
    WindowInfo info;
    return InfoOf(hwnd, &info) ? info.pid : 0;
}

bool IsParentProcessWindow(HWND hwnd, DWORD* owner) {
    if (owner) *owner = 0;
    if (!hwnd || !::IsWindow(hwnd)) return false;
    const DWORD pid = WindowProcessId(hwnd);
    // Only the direct parent process counts; a window of this process or of a grandparent gives
    // false.
    if (!pid || pid == static_cast<DWORD>(::getpid()) || pid != static_cast<DWORD>(::getppid())) return false;
    struct stat st {};
    const std::string path = "/proc/" + std::to_string(pid);
    // The /proc entry must still exist and belong to the same user as this process. owner is set
    // only after that, so it stays 0 on each failure.
    if (::stat(path.c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
    if (owner) *owner = pid;
    return true;
}

}  // namespace zyv

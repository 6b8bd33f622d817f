// Windows Sockets on POSIX sockets; event selection through one epoll
// reactor thread per process.
//
// The reactor keeps, per selected socket, the network events recorded and
// which ones are enabled. It watches the socket (level-triggered) only for
// enabled events; recording an event disables it until the call that
// consumes it (recv, send that would block, accept) enables it again, so a
// socket with unread data records FD_READ once per recv, as Winsock does.
// Whether bytes remain after a recv on a TCP socket comes with the read
// itself (TCP_INQ), so re-enabling the read notice costs no call of its own.
// A stream socket that is neither listening nor connecting when selected
// (listen() is the POSIX call and cannot be seen) is probed every few
// milliseconds until it is.
//
// A thread that blocks on an event that sockets are selected onto takes
// those sockets over from the reactor for the length of its wait (Borrow,
// Return): it sleeps in poll() on them itself and records what they report,
// so a read notice wakes the reader directly instead of the reactor's thread
// first. Whoever changes what a borrowed socket is to be watched for (or
// closes it) wakes the borrower, which hands it back and borrows it anew.
#include "win/winsock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kobject.h"

using namespace zyv::kernel;

namespace {

constexpr int kWsaTag = 0x10000000;  // errno carrying a Winsock code set by WSASetLastError

DWORD SocketErrorFromErrno(int e) {
    if (e & kWsaTag) return static_cast<DWORD>(e & ~kWsaTag);
    switch (e) {
    case EBADF: return WSAENOTSOCK;
    case EINVAL: return WSAEINVAL;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EPIPE: return WSAESHUTDOWN;
    case ENOMEM: return WSAENOBUFS;
    default: return zyv::ErrorFromErrno(e);
    }
}

// Sets GetLastError() from errno after a failed call, leaving errno as it is.
int Fail() {
    int e = errno;
    SetLastError(SocketErrorFromErrno(e));
    errno = e;
    return SOCKET_ERROR;
}

enum class State { Unknown, Listening, Connecting, Connected, Datagram, Failed };

struct Entry {
    SOCKET fd = INVALID_SOCKET;
    uint64_t id = 0;
    std::shared_ptr<KEvent> event;
    LONG selected = 0;
    LONG pending = 0;
    int errors[FD_MAX_EVENTS] = {};
    State state = State::Unknown;
    bool readEnabled = false;
    bool writeEnabled = false;
    bool acceptEnabled = true;
    bool closeDone = false;
    bool hangupMuted = false;  // a hang-up report the connection's state did not bear out; until the next recv
    // FD_CONNECT went out. The reactor's own look may find a connect() done
    // before the caller's thread tells of it; that late word reports nothing
    // again (a second FD_CONNECT would start the caller's session twice).
    bool connectReported = false;
    uint32_t armed = 0;        // epoll events registered; 0: not in the epoll set
    // Counts the changes of the registration; a report the reactor's thread
    // took before a change is stale (the socket may have been watched by a
    // waiter and read meanwhile) and is dropped: the new registration reports
    // what is still there.
    uint32_t armGen = 0;
    // A waiting thread that watches the socket instead of the reactor: its
    // wake-up descriptor (-1: none), its id, and the events it polls for.
    int borrowerFd = -1;
    DWORD borrowerTid = 0;
    uint32_t borrowMask = 0;
};

void PostWake(int fd) {
    const uint64_t one = 1;
    ssize_t r = write(fd, &one, sizeof one);
    (void)r;
}

// An epoll report carries the entry's id and its registration count.
constexpr int kGenBits = 20;
constexpr uint32_t kGenMask = (1u << kGenBits) - 1;

int BitIndex(LONG bit) { return __builtin_ctz(static_cast<unsigned>(bit)); }

// The events to set once the reactor's lock is left: nearly always one or
// none, so they are kept without a heap allocation.
class EventList {
public:
    void push_back(std::shared_ptr<KEvent> e) {
        if (n_ < kInline) inline_[n_++] = std::move(e);
        else more_.push_back(std::move(e));
    }
    bool empty() const { return n_ == 0; }
    template <class F>
    void ForEach(F f) const {
        for (size_t i = 0; i < n_; ++i) f(inline_[i]);
        for (const auto& e : more_) f(e);
    }

private:
    static constexpr size_t kInline = 4;
    std::shared_ptr<KEvent> inline_[kInline];
    size_t n_ = 0;
    std::vector<std::shared_ptr<KEvent>> more_;
};

// Selected TCP sockets whose reads report the bytes left in the queue
// (TCP_INQ): a recv on one of them tells the reactor what remains without
// asking the kernel again. Indexed by descriptor; set while selected.
constexpr int kInqFds = 65536;
std::atomic<uint8_t> g_inqHint[kInqFds];

bool InqHinted(SOCKET s) { return s >= 0 && s < kInqFds && g_inqHint[s].load(std::memory_order_relaxed) != 0; }
void SetInqHint(SOCKET s, bool on) {
    if (s >= 0 && s < kInqFds) g_inqHint[s].store(on ? 1 : 0, std::memory_order_relaxed);
}

class Reactor final : public DirectSockets {
public:
    static Reactor& Get() {
        static Reactor* r = [] {
            auto* made = new Reactor;  // lives until the process ends
            created_.store(made, std::memory_order_release);
            return made;
        }();
        return *r;
    }
    // The reactor if one was started (no socket was ever selected otherwise).
    static Reactor* Peek() { return created_.load(std::memory_order_acquire); }

    int Select(SOCKET s, std::shared_ptr<KEvent> event, LONG mask) {
        EventList toSet;
        {
            std::lock_guard<std::mutex> g(m_);
            if (mask == 0) {
                RemoveLocked(s);
                return 0;
            }
            auto& e = byFd_[s];
            if (!e) {
                e = std::make_shared<Entry>();
                e->fd = s;
                e->id = nextId_++;
                byId_[e->id] = e;
                Probe(*e);
                if (e->state != State::Datagram) {
                    const int one = 1;
                    SetInqHint(s, setsockopt(s, IPPROTO_TCP, TCP_INQ, &one, sizeof one) == 0);
                }
            }
            if (e->event != event) {
                Unlink(e);
                e->event = std::move(event);
                Link(e);
                Kick(*e);
            }
            e->selected = mask;
            e->pending &= mask;
            if (e->pending) toSet.push_back(e->event);
            Rearm(*e);
        }
        Wake();
        SetEvents(toSet);
        return 0;
    }

    // selectedOnly: nothing is done for a socket that is not selected (false).
    bool Enumerate(SOCKET s, const std::shared_ptr<KEvent>& reset, WSANETWORKEVENTS* out, bool selectedOnly = false) {
        std::lock_guard<std::mutex> g(m_);
        auto it = byFd_.find(s);
        if (selectedOnly && it == byFd_.end()) return false;
        std::memset(out, 0, sizeof *out);
        if (it != byFd_.end()) {
            Entry& e = *it->second;
            out->lNetworkEvents = e.pending;
            for (int i = 0; i < FD_MAX_EVENTS; ++i)
                if (e.pending & (1 << i)) out->iErrorCode[i] = e.errors[i];
            e.pending = 0;
        }
        if (reset) {
            Guard d(DispatchLock());
            reset->Reset();
        }
        return true;
    }

    bool IsSelected(SOCKET s) {
        if (count_.load(std::memory_order_relaxed) == 0) return false;
        std::lock_guard<std::mutex> g(m_);
        return byFd_.count(s) != 0;
    }

    void Remove(SOCKET s) {
        if (count_.load(std::memory_order_relaxed) == 0) return;
        std::lock_guard<std::mutex> g(m_);
        RemoveLocked(s);
    }

    // Hooks of the consuming calls.
    enum class Hook { Read, Write, Accept, Connecting, Connected };
    // queued (Read): what the read reported left in the receive queue, the
    // end of the stream counting as one byte; -1 when it did not say.
    void Enable(SOCKET s, Hook hook, int queued = -1) {
        if (count_.load(std::memory_order_relaxed) == 0) return;
        EventList toSet;
        {
            std::lock_guard<std::mutex> g(m_);
            auto it = byFd_.find(s);
            if (it == byFd_.end()) return;
            Entry& e = *it->second;
            switch (hook) {
            case Hook::Read:
                if (e.readEnabled && !e.hangupMuted) return;
                e.readEnabled = true;
                e.hangupMuted = false;
                // Bytes left after this read: the next notice goes out at
                // once from here, as Windows posts it, rather than through
                // the reactor's thread. (Also after a short read: in a
                // fast stream more bytes have come by now.) Two or more
                // left mean data; one may be the end of the stream alone,
                // and that, like an unknown count, is asked of the kernel.
                if (e.state == State::Connected && (e.selected & FD_READ)) {
                    int avail = queued;
                    if (avail == 1 || avail < 0) {
                        avail = 0;
                        if (ioctl(e.fd, FIONREAD, &avail) != 0) avail = 0;
                    }
                    if (avail > 0) {
                        Record(e, FD_READ, 0, toSet);
                        e.readEnabled = false;  // until the next recv
                    }
                }
                break;
            case Hook::Write:
                if (e.writeEnabled) return;
                e.writeEnabled = true;
                break;
            case Hook::Accept:
                if (e.acceptEnabled) return;
                e.acceptEnabled = true;
                break;
            case Hook::Connecting:
                if (e.connectReported) return;
                e.state = State::Connecting;
                break;
            case Hook::Connected:
                if (e.connectReported) return;
                ConnectDone(e, 0, toSet);
                break;
            }
            Rearm(e);
        }
        SetEvents(toSet);
    }

    // An accepted socket takes over its listener's selection.
    void Inherit(SOCKET listener, SOCKET accepted) {
        std::shared_ptr<KEvent> event;
        LONG mask = 0;
        {
            std::lock_guard<std::mutex> g(m_);
            auto it = byFd_.find(listener);
            if (it == byFd_.end()) return;
            event = it->second->event;
            mask = it->second->selected;
        }
        int flags = fcntl(accepted, F_GETFL);
        fcntl(accepted, F_SETFL, flags | O_NONBLOCK);
        Select(accepted, event, mask);
    }

private:
    Reactor() {
        ep_ = epoll_create1(EPOLL_CLOEXEC);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (ep_ < 0 || wake_ < 0) {
            std::fprintf(stderr, "winsock: cannot create the event reactor: %s\n", std::strerror(errno));
            std::abort();
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = 0;  // id 0: the wake-up
        epoll_ctl(ep_, EPOLL_CTL_ADD, wake_, &ev);
        std::thread([this] { Run(); }).detach();
        SetDirectSockets(this);
    }

public:
    size_t Borrow(std::span<const KObjectPtr> objects, pollfd* fds, size_t max, int wakeFd) override {
        const DWORD me = CurrentThreadId();
        size_t n = 0;
        std::lock_guard<std::mutex> g(m_);
        for (const auto& o : objects) {
            if (o->directSockets.load(std::memory_order_relaxed) == 0) continue;
            auto it = byEvent_.find(o.get());
            if (it == byEvent_.end()) continue;
            for (const auto& e : it->second) {
                if (n == max) return n;            // the rest stay with the reactor
                if (e->borrowerFd >= 0) continue;  // another waiter watches it
                const uint32_t want = Wanted(*e);
                if (want == 0) continue;
                e->borrowerFd = wakeFd;
                e->borrowerTid = me;
                e->borrowMask = want;
                Rearm(*e);
                fds[n].fd = e->fd;
                fds[n].events = static_cast<short>(want);
                fds[n].revents = 0;
                ++n;
            }
        }
        return n;
    }

    void Return(pollfd* fds, size_t n) override {
        if (n == 0) return;
        const DWORD me = CurrentThreadId();
        EventList toSet;
        {
            std::lock_guard<std::mutex> g(m_);
            for (size_t i = 0; i < n; ++i) {
                auto it = byFd_.find(fds[i].fd);
                if (it == byFd_.end()) continue;  // closed meanwhile
                Entry& e = *it->second;
                if (e.borrowerFd < 0 || e.borrowerTid != me) continue;  // a socket selected anew on a reused descriptor
                e.borrowerFd = -1;
                e.borrowerTid = 0;
                e.borrowMask = 0;
                const uint32_t r = static_cast<uint16_t>(fds[i].revents) & ~static_cast<uint32_t>(POLLNVAL);
                if (r) Handle(e, r, toSet);  // ends with Rearm
                else Rearm(e);
            }
        }
        SetEvents(toSet);
    }

private:
    void Wake() {
        uint64_t one = 1;
        ssize_t r = write(wake_, &one, sizeof one);
        (void)r;
    }

    static void SetEvents(const EventList& events) {
        if (events.empty()) return;
        Guard d(DispatchLock());
        events.ForEach([](const std::shared_ptr<KEvent>& e) {
            if (e) e->Set();
        });
    }

    // The list of the sockets selected onto an event, and its count on the
    // event.
    void Link(const std::shared_ptr<Entry>& e) {
        if (!e->event) return;
        byEvent_[e->event.get()].push_back(e);
        e->event->directSockets.fetch_add(1, std::memory_order_relaxed);
    }
    void Unlink(const std::shared_ptr<Entry>& e) {
        if (!e->event) return;
        auto it = byEvent_.find(e->event.get());
        if (it != byEvent_.end()) {
            auto& v = it->second;
            v.erase(std::remove(v.begin(), v.end(), e), v.end());
            if (v.empty()) byEvent_.erase(it);
        }
        e->event->directSockets.fetch_sub(1, std::memory_order_relaxed);
    }

    // Wakes the thread that watches the socket (not the caller itself, who
    // is that thread handing it back), so that it looks again.
    static void Kick(const Entry& e) {
        if (e.borrowerFd >= 0 && e.borrowerTid != CurrentThreadId()) PostWake(e.borrowerFd);
    }

    void RemoveLocked(SOCKET s) {
        auto it = byFd_.find(s);
        if (it == byFd_.end()) return;
        Kick(*it->second);
        Unlink(it->second);
        if (it->second->armed) epoll_ctl(ep_, EPOLL_CTL_DEL, s, nullptr);
        byId_.erase(it->second->id);
        byFd_.erase(it);
        SetInqHint(s, false);
        count_.store(byFd_.size(), std::memory_order_relaxed);
    }

    // Works out what the socket is doing now.
    void Probe(Entry& e) {
        count_.store(byFd_.size(), std::memory_order_relaxed);
        int type = 0;
        socklen_t len = sizeof type;
        if (getsockopt(e.fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_DGRAM) {
            e.state = State::Datagram;
            e.readEnabled = e.writeEnabled = true;
            return;
        }
        int listening = 0;
        len = sizeof listening;
        if (getsockopt(e.fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening) {
            e.state = State::Listening;
            return;
        }
        struct tcp_info info {};
        len = sizeof info;
        if (getsockopt(e.fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0) {
            if (info.tcpi_state == TCP_SYN_SENT) {
                e.state = State::Connecting;
                return;
            }
            if (info.tcpi_state != TCP_CLOSE && info.tcpi_state != TCP_LISTEN) {
                SetConnected(e);
                return;
            }
            return;  // not yet connected nor listening
        }
        sockaddr_storage peer;
        len = sizeof peer;
        if (getpeername(e.fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) SetConnected(e);
    }

    static void SetConnected(Entry& e) {
        e.state = State::Connected;
        e.readEnabled = e.writeEnabled = true;
    }

    void Record(Entry& e, LONG bit, int error, EventList& toSet) {
        if (!(e.selected & bit)) return;
        e.pending |= bit;
        e.errors[BitIndex(bit)] = error;
        toSet.push_back(e.event);
    }

    void ConnectDone(Entry& e, int err, EventList& toSet) {
        e.connectReported = true;
        if (err == 0) {
            SetConnected(e);
            Record(e, FD_CONNECT, 0, toSet);
        } else {
            e.state = State::Failed;
            Record(e, FD_CONNECT, static_cast<int>(SocketErrorFromErrno(err)), toSet);
        }
    }

    uint32_t Wanted(const Entry& e) const {
        switch (e.state) {
        case State::Unknown:
        case State::Failed: return 0;
        case State::Listening:
            return (e.acceptEnabled && (e.selected & FD_ACCEPT)) ? static_cast<uint32_t>(EPOLLIN) : 0u;
        case State::Connecting: return static_cast<uint32_t>(EPOLLOUT);
        case State::Connected:
        case State::Datagram: {
            uint32_t w = 0;
            if (e.readEnabled && (e.selected & FD_READ)) w |= EPOLLIN;
            if (e.writeEnabled && (e.selected & FD_WRITE)) w |= EPOLLOUT;
            if (e.state == State::Connected && !e.closeDone && !e.hangupMuted && (e.selected & FD_CLOSE))
                w |= EPOLLRDHUP;
            return w;
        }
        }
        return 0;
    }

    void Rearm(Entry& e) {
        uint32_t want = Wanted(e);
        if (e.borrowerFd >= 0) {
            // Watched by a waiting thread: out of the epoll set; the thread
            // borrows it again when it is to be watched for something else.
            if (want != e.borrowMask) Kick(e);
            want = 0;
        }
        if (want == e.armed) return;
        e.armGen = (e.armGen + 1) & kGenMask;
        if (want == 0) {
            epoll_ctl(ep_, EPOLL_CTL_DEL, e.fd, nullptr);
        } else {
            epoll_event ev{};
            ev.events = want;
            ev.data.u64 = (e.id << kGenBits) | e.armGen;
            if (epoll_ctl(ep_, e.armed ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, e.fd, &ev) != 0 && errno == ENOENT)
                epoll_ctl(ep_, EPOLL_CTL_ADD, e.fd, &ev);
        }
        e.armed = want;
    }

    static int TakeSocketError(SOCKET fd) {
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
        return err;
    }

    static bool ConnectionEnded(SOCKET fd) {
        struct tcp_info info {};
        socklen_t len = sizeof info;
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return true;
        return info.tcpi_state != TCP_ESTABLISHED;
    }

    // The peer has ended its stream (its FIN came).
    static bool ReceiveEnded(SOCKET fd) {
        struct tcp_info info {};
        socklen_t len = sizeof info;
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return false;
        switch (info.tcpi_state) {
        case TCP_CLOSE_WAIT:
        case TCP_LAST_ACK:
        case TCP_CLOSING:
        case TCP_TIME_WAIT:
        case TCP_CLOSE: return true;
        default: return false;
        }
    }

    void Handle(Entry& e, uint32_t r, EventList& toSet) {
        const bool hangup = r & (EPOLLHUP | EPOLLERR | EPOLLRDHUP);
        switch (e.state) {
        case State::Listening:
            if (e.acceptEnabled) {
                Record(e, FD_ACCEPT, 0, toSet);
                e.acceptEnabled = false;
            }
            break;
        case State::Connecting: {
            int err = TakeSocketError(e.fd);
            if (err == 0 && (r & (EPOLLHUP | EPOLLERR))) err = ECONNREFUSED;
            ConnectDone(e, err, toSet);
            break;
        }
        case State::Connected:
        case State::Datagram: {
            if ((r & EPOLLIN) && e.readEnabled) {
                int avail = 0;
                ioctl(e.fd, FIONREAD, &avail);
                if (avail > 0 || e.state == State::Datagram) {
                    Record(e, FD_READ, 0, toSet);
                    e.readEnabled = false;  // until the next recv
                } else if (hangup || (e.state == State::Connected && ReceiveEnded(e.fd))) {
                    // Readable with nothing queued after the peer's end
                    // of the stream: nothing more can come, and a socket
                    // left armed would report it again and again.
                    e.readEnabled = false;
                }
                // Otherwise a recv took the bytes after the wake-up: no
                // notice went out, so the socket stays armed for the next
                // bytes (disarming here would leave the reader waiting for
                // a notice that never comes).
            }
            if ((r & EPOLLOUT) && e.writeEnabled && !(r & (EPOLLHUP | EPOLLERR))) {
                Record(e, FD_WRITE, 0, toSet);
                e.writeEnabled = false;  // until a send would block
            }
            if (hangup && e.state == State::Connected && !e.closeDone && !e.hangupMuted) {
                int err = (r & (EPOLLHUP | EPOLLERR)) ? TakeSocketError(e.fd) : 0;
                // The close is told only when the connection has really
                // ended: an error, or the peer's end of the stream (the
                // state has left ESTABLISHED). A hang-up report while the
                // connection is still established is not a close: the peer
                // may be in the middle of sending.
                if (err != 0 || ConnectionEnded(e.fd)) {
                    Record(e, FD_CLOSE, err ? static_cast<int>(SocketErrorFromErrno(err)) : 0, toSet);
                    e.closeDone = true;
                } else {
                    e.hangupMuted = true;
                }
            }
            if (r & (EPOLLHUP | EPOLLERR)) {
                if (e.state == State::Datagram) TakeSocketError(e.fd);  // clears a pending ICMP error
                else e.writeEnabled = false;
                if (!(r & EPOLLIN)) e.readEnabled = false;
            }
            break;
        }
        default: break;
        }
        Rearm(e);
    }

    void Run() {
        epoll_event events[64];
        for (;;) {
            int timeout = -1;
            {
                std::lock_guard<std::mutex> g(m_);
                for (auto& [fd, e] : byFd_)
                    if (e->state == State::Unknown) {
                        timeout = 5;
                        break;
                    }
            }
            int n = epoll_wait(ep_, events, 64, timeout);
            if (n < 0 && errno != EINTR) {
                std::fprintf(stderr, "winsock: epoll_wait failed: %s\n", std::strerror(errno));
                return;
            }
            EventList toSet;
            {
                std::lock_guard<std::mutex> g(m_);
                for (int i = 0; i < n; ++i) {
                    if (events[i].data.u64 == 0) {
                        uint64_t v;
                        while (read(wake_, &v, sizeof v) > 0) {}
                        continue;
                    }
                    const uint64_t key = events[i].data.u64;
                    auto it = byId_.find(key >> kGenBits);
                    if (it != byId_.end() && it->second->armGen == (key & kGenMask))
                        Handle(*it->second, events[i].events, toSet);
                }
                for (auto& [fd, e] : byFd_)
                    if (e->state == State::Unknown) {
                        Probe(*e);
                        Rearm(*e);
                    }
            }
            SetEvents(toSet);
        }
    }

    std::mutex m_;
    int ep_ = -1;
    int wake_ = -1;
    uint64_t nextId_ = 1;
    std::unordered_map<SOCKET, std::shared_ptr<Entry>> byFd_;
    std::unordered_map<uint64_t, std::shared_ptr<Entry>> byId_;
    std::unordered_map<KObject*, std::vector<std::shared_ptr<Entry>>> byEvent_;
    std::atomic<size_t> count_{0};
    static inline std::atomic<Reactor*> created_{nullptr};
};

// The consuming calls only matter for selected sockets.
void EnableIfSelected(SOCKET s, Reactor::Hook hook, int queued = -1) {
    if (Reactor* r = Reactor::Peek()) r->Enable(s, hook, queued);
}

std::atomic<int> g_startups{0};

}  // namespace

// ---- start-up and errors -----------------------------------------------------------
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    const BYTE major = LOBYTE(wVersionRequested), minor = HIBYTE(wVersionRequested);
    if (major == 0) return WSAVERNOTSUPPORTED;
    // Later versions than 2.2 are answered with 2.2, as Winsock does.
    const WORD version = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : wVersionRequested;
    if (lpWSAData) {
        std::memset(lpWSAData, 0, sizeof *lpWSAData);
        lpWSAData->wVersion = version;
        lpWSAData->wHighVersion = MAKEWORD(2, 2);
        lpWSAData->iMaxSockets = 0;
        lpWSAData->iMaxUdpDg = 0;
        std::strcpy(lpWSAData->szDescription, "POSIX sockets");
        std::strcpy(lpWSAData->szSystemStatus, "Running");
    }
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO))
        signal(SIGPIPE, SIG_IGN);
    ++g_startups;
    return 0;
}

int WSACleanup(void) {
    int v = g_startups.load();
    while (v > 0 && !g_startups.compare_exchange_weak(v, v - 1)) {}
    if (v <= 0) {
        WSASetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    return 0;
}

int WSAGetLastError(void) { return static_cast<int>(SocketErrorFromErrno(errno)); }

void WSASetLastError(int iError) {
    errno = iError == 0 ? 0 : (kWsaTag | iError);
    SetLastError(static_cast<DWORD>(iError));
}

// ---- calls --------------------------------------------------------------------------
int closesocket(SOCKET s) {
    if (Reactor* r = Reactor::Peek()) r->Remove(s);
    if (close(s) != 0) return Fail();
    return 0;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
    if (!argp) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (static_cast<unsigned long>(cmd) == static_cast<unsigned long>(FIONBIO)) {
        int flags = fcntl(s, F_GETFL);
        if (flags < 0) return Fail();
        if (*argp == 0 && Reactor::Peek() && Reactor::Peek()->IsSelected(s)) {
            WSASetLastError(WSAEINVAL);
            return SOCKET_ERROR;
        }
        flags = *argp ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        if (fcntl(s, F_SETFL, flags) != 0) return Fail();
        return 0;
    }
    if (static_cast<unsigned long>(cmd) == static_cast<unsigned long>(FIONREAD)) {
        int n = 0;
        if (ioctl(s, FIONREAD, &n) != 0) return Fail();
        *argp = static_cast<u_long>(n);
        return 0;
    }
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
}

namespace zyv::wsa {

namespace {
// A read of a socket whose reads report the bytes left (TCP_INQ).
int RecvHinted(SOCKET s, char* buf, int len, int flags) {
    iovec iov{buf, static_cast<size_t>(len < 0 ? 0 : len)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int)) * 2];
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t r = ::recvmsg(s, &m, flags);
    int e = errno;
    int queued = -1;
    if (r >= 0) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == SOL_TCP && c->cmsg_type == TCP_CM_INQ && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
                std::memcpy(&queued, CMSG_DATA(c), sizeof queued);
            } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                // Not a TCP socket after all (a descriptor reused behind
                // closesocket's back): descriptors passed with the bytes are
                // dropped, as a plain recv drops them.
                const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int fd;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    ::close(fd);
                }
            }
        }
    } else if (e == EAGAIN || e == EWOULDBLOCK) {
        queued = 0;
    }
    EnableIfSelected(s, Reactor::Hook::Read, queued);
    errno = e;
    return r < 0 ? Fail() : static_cast<int>(r);
}
}  // namespace

int Recv(SOCKET s, char* buf, int len, int flags) {
    if (InqHinted(s)) return RecvHinted(s, buf, len, flags);
    ssize_t r = ::recv(s, static_cast<void*>(buf), static_cast<size_t>(len < 0 ? 0 : len), flags);
    int e = errno;
    EnableIfSelected(s, Reactor::Hook::Read);
    errno = e;
    return r < 0 ? Fail() : static_cast<int>(r);
}

int RecvFrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen) {
    socklen_t sl = fromlen ? static_cast<socklen_t>(*fromlen) : 0;
    ssize_t r = ::recvfrom(s, static_cast<void*>(buf), static_cast<size_t>(len < 0 ? 0 : len), flags, from,
                           fromlen ? &sl : nullptr);
    int e = errno;
    EnableIfSelected(s, Reactor::Hook::Read);
    errno = e;
    if (r < 0) return Fail();
    if (fromlen) *fromlen = static_cast<int>(sl);
    return static_cast<int>(r);
}

int Send(SOCKET s, const char* buf, int len, int flags) {
    ssize_t r = ::send(s, static_cast<const void*>(buf), static_cast<size_t>(len < 0 ? 0 : len), flags | MSG_NOSIGNAL);
    if (r < 0) {
        int e = errno;
        if (e == EAGAIN || e == EWOULDBLOCK) EnableIfSelected(s, Reactor::Hook::Write);
        errno = e;
        return Fail();
    }
    return static_cast<int>(r);
}

int SendTo(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen) {
    ssize_t r = ::sendto(s, static_cast<const void*>(buf), static_cast<size_t>(len < 0 ? 0 : len), flags | MSG_NOSIGNAL,
                         to, static_cast<socklen_t>(tolen));
    if (r < 0) {
        int e = errno;
        if (e == EAGAIN || e == EWOULDBLOCK) EnableIfSelected(s, Reactor::Hook::Write);
        errno = e;
        return Fail();
    }
    return static_cast<int>(r);
}

SOCKET Accept(SOCKET s, struct sockaddr* addr, int* addrlen) {
    socklen_t sl = addrlen ? static_cast<socklen_t>(*addrlen) : 0;
    int r = ::accept4(s, addr, addrlen ? &sl : nullptr, SOCK_CLOEXEC);
    int e = errno;
    EnableIfSelected(s, Reactor::Hook::Accept);
    if (r < 0) {
        errno = e;
        Fail();
        return INVALID_SOCKET;
    }
    if (addrlen) *addrlen = static_cast<int>(sl);
    if (Reactor* reactor = Reactor::Peek()) reactor->Inherit(s, r);
    return r;
}

void NoteConnectResult(SOCKET s, int result, int error) {
    if (result == 0) EnableIfSelected(s, Reactor::Hook::Connected);
    else if (error == EINPROGRESS) EnableIfSelected(s, Reactor::Hook::Connecting);
}

int Connect(SOCKET s, const struct sockaddr* name, int namelen) {
    int r = ::connect(s, name, static_cast<socklen_t>(namelen));
    int e = errno;
    NoteConnectResult(s, r, e);
    errno = e;
    return r < 0 ? Fail() : 0;
}

int GetSockOpt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    if (!optval || !optlen || *optlen < 0) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO) && *optlen == sizeof(DWORD)) {
        struct timeval tv {};
        socklen_t sl = sizeof tv;
        if (::getsockopt(s, level, optname, &tv, &sl) != 0) return Fail();
        DWORD ms = static_cast<DWORD>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
        std::memcpy(optval, &ms, sizeof ms);
        return 0;
    }
    socklen_t sl = static_cast<socklen_t>(*optlen);
    if (::getsockopt(s, level, optname, static_cast<void*>(optval), &sl) != 0) return Fail();
    *optlen = static_cast<int>(sl);
    if (level == SOL_SOCKET && optname == SO_ERROR && sl == sizeof(int)) {
        int err;
        std::memcpy(&err, optval, sizeof err);
        err = err ? static_cast<int>(SocketErrorFromErrno(err)) : 0;  // Winsock reports WSAE* codes
        std::memcpy(optval, &err, sizeof err);
    }
    return 0;
}

int SetSockOpt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    if (!optval || optlen < 0) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    int r;
    if (level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO) && optlen == sizeof(DWORD)) {
        DWORD ms;
        std::memcpy(&ms, optval, sizeof ms);
        struct timeval tv;
        tv.tv_sec = ms / 1000;
        tv.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
        r = ::setsockopt(s, level, optname, &tv, sizeof tv);
    } else if (level == SOL_SOCKET && optname == SO_LINGER && optlen == 2 * sizeof(u_short)) {
        u_short parts[2];
        std::memcpy(parts, optval, sizeof parts);  // Winsock's linger: two u_short
        struct linger lg;
        lg.l_onoff = parts[0];
        lg.l_linger = parts[1];
        r = ::setsockopt(s, level, optname, &lg, sizeof lg);
    } else if (optlen == 1) {
        int v = static_cast<unsigned char>(*optval);  // a one-byte BOOL
        r = ::setsockopt(s, level, optname, &v, sizeof v);
    } else {
        r = ::setsockopt(s, level, optname, static_cast<const void*>(optval), static_cast<socklen_t>(optlen));
    }
    return r != 0 ? Fail() : 0;
}

int GetSockName(SOCKET s, struct sockaddr* name, int* namelen) {
    if (!namelen) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    socklen_t sl = static_cast<socklen_t>(*namelen);
    if (::getsockname(s, name, &sl) != 0) return Fail();
    *namelen = static_cast<int>(sl);
    return 0;
}

int GetPeerName(SOCKET s, struct sockaddr* name, int* namelen) {
    if (!namelen) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    socklen_t sl = static_cast<socklen_t>(*namelen);
    if (::getpeername(s, name, &sl) != 0) return Fail();
    *namelen = static_cast<int>(sl);
    return 0;
}

}  // namespace zyv::wsa

int WSAPoll(LPWSAPOLLFD fdArray, ULONG fds, INT timeout) {
    int r = poll(fdArray, static_cast<nfds_t>(fds), timeout);
    return r < 0 ? Fail() : r;
}

INT WSAStringToAddressA(LPSTR AddressString, INT AddressFamily, LPWSAPROTOCOL_INFOA, LPSOCKADDR lpAddress,
                        LPINT lpAddressLength) {
    if (!AddressString || !lpAddressLength) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::string text = AddressString;
    std::string host = text;
    long port = 0;
    auto parsePort = [&](const std::string& p) {
        if (p.empty() || p.size() > 5) return false;
        for (char c : p)
            if (c < '0' || c > '9') return false;
        port = std::strtol(p.c_str(), nullptr, 10);
        return port <= 65535;
    };
    if (AddressFamily == AF_INET) {
        auto colon = text.find(':');
        if (colon != std::string::npos) {
            host = text.substr(0, colon);
            if (!parsePort(text.substr(colon + 1))) {
                WSASetLastError(WSAEINVAL);
                return SOCKET_ERROR;
            }
        }
        struct in_addr a;
        if (inet_pton(AF_INET, host.c_str(), &a) != 1) {
            WSASetLastError(WSAEINVAL);
            return SOCKET_ERROR;
        }
        if (*lpAddressLength < static_cast<int>(sizeof(sockaddr_in)) || !lpAddress) {
            *lpAddressLength = sizeof(sockaddr_in);
            WSASetLastError(WSAEFAULT);
            return SOCKET_ERROR;
        }
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr = a;
        sin.sin_port = htons(static_cast<uint16_t>(port));
        std::memcpy(lpAddress, &sin, sizeof sin);
        *lpAddressLength = sizeof sin;
        return 0;
    }
    if (AddressFamily == AF_INET6) {
        if (!text.empty() && text[0] == '[') {
            auto close = text.find(']');
            if (close == std::string::npos) {
                WSASetLastError(WSAEINVAL);
                return SOCKET_ERROR;
            }
            host = text.substr(1, close - 1);
            std::string rest = text.substr(close + 1);
            if (!rest.empty() && (rest[0] != ':' || !parsePort(rest.substr(1)))) {
                WSASetLastError(WSAEINVAL);
                return SOCKET_ERROR;
            }
        }
        struct in6_addr a;
        if (inet_pton(AF_INET6, host.c_str(), &a) != 1) {
            WSASetLastError(WSAEINVAL);
            return SOCKET_ERROR;
        }
        if (*lpAddressLength < static_cast<int>(sizeof(sockaddr_in6)) || !lpAddress) {
            *lpAddressLength = sizeof(sockaddr_in6);
            WSASetLastError(WSAEFAULT);
            return SOCKET_ERROR;
        }
        sockaddr_in6 sin6{};
        sin6.sin6_family = AF_INET6;
        sin6.sin6_addr = a;
        sin6.sin6_port = htons(static_cast<uint16_t>(port));
        std::memcpy(lpAddress, &sin6, sizeof sin6);
        *lpAddressLength = sizeof sin6;
        return 0;
    }
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
}

INT WSAAddressToStringA(LPSOCKADDR lpsaAddress, DWORD dwAddressLength, LPWSAPROTOCOL_INFOA, LPSTR lpszAddressString,
                        LPDWORD lpdwAddressStringLength) {
    if (!lpsaAddress || !lpdwAddressStringLength) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    char host[INET6_ADDRSTRLEN] = {};
    char text[INET6_ADDRSTRLEN + 16];
    if (lpsaAddress->sa_family == AF_INET && dwAddressLength >= sizeof(sockaddr_in)) {
        auto* sin = reinterpret_cast<sockaddr_in*>(lpsaAddress);
        inet_ntop(AF_INET, &sin->sin_addr, host, sizeof host);
        if (sin->sin_port) std::snprintf(text, sizeof text, "%s:%u", host, ntohs(sin->sin_port));
        else std::snprintf(text, sizeof text, "%s", host);
    } else if (lpsaAddress->sa_family == AF_INET6 && dwAddressLength >= sizeof(sockaddr_in6)) {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(lpsaAddress);
        inet_ntop(AF_INET6, &sin6->sin6_addr, host, sizeof host);
        if (sin6->sin6_port) std::snprintf(text, sizeof text, "[%s]:%u", host, ntohs(sin6->sin6_port));
        else std::snprintf(text, sizeof text, "%s", host);
    } else {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    DWORD need = static_cast<DWORD>(std::strlen(text) + 1);
    if (!lpszAddressString || *lpdwAddressStringLength < need) {
        *lpdwAddressStringLength = need;
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::memcpy(lpszAddressString, text, need);
    *lpdwAddressStringLength = need;
    return 0;
}

// ---- events --------------------------------------------------------------------------
WSAEVENT WSACreateEvent(void) { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }
BOOL WSACloseEvent(WSAEVENT hEvent) { return CloseHandle(hEvent); }
BOOL WSASetEvent(WSAEVENT hEvent) { return SetEvent(hEvent); }
BOOL WSAResetEvent(WSAEVENT hEvent) { return ResetEvent(hEvent); }

DWORD WSAWaitForMultipleEvents(DWORD cEvents, const WSAEVENT* lphEvents, BOOL fWaitAll, DWORD dwTimeout, BOOL) {
    return WaitForMultipleObjects(cEvents, lphEvents, fWaitAll, dwTimeout);
}

int WSAEventSelect(SOCKET s, WSAEVENT hEventObject, LONG lNetworkEvents) {
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &len) != 0) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    std::shared_ptr<KEvent> event;
    if (lNetworkEvents != 0) {
        event = LookupAs<KEvent>(hEventObject);
        if (!event) {
            WSASetLastError(WSAEINVAL);
            return SOCKET_ERROR;
        }
    }
    int flags = fcntl(s, F_GETFL);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) return Fail();
    return Reactor::Get().Select(s, std::move(event), lNetworkEvents & FD_ALL_EVENTS);
}

int WSAEnumNetworkEvents(SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents) {
    if (!lpNetworkEvents) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    auto notSocket = [s] {
        int type = 0;
        socklen_t len = sizeof type;
        return getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &len) != 0;
    };
    std::shared_ptr<KEvent> reset;
    if (hEventObject) {
        reset = LookupAs<KEvent>(hEventObject);
        if (!reset) {
            WSASetLastError(notSocket() ? WSAENOTSOCK : WSA_INVALID_HANDLE);
            return SOCKET_ERROR;
        }
    }
    // A selected socket is known to be one (closesocket ends the selection).
    if (Reactor* r = Reactor::Peek(); r && r->Enumerate(s, reset, lpNetworkEvents, true)) return 0;
    if (notSocket()) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    Reactor::Get().Enumerate(s, reset, lpNetworkEvents);
    return 0;
}

// Messages between processes of one isolation root.
//
// Folder <runtime root>/win (0700):
//   proc.<slot>  one per process that owns windows: a lock on byte 0 held
//                while the process lives (open-file-description lock, so it
//                goes away with the process even after a crash), a header with
//                the slot's next window counter, and the records of the
//                process's top-level windows that FindWindow and EnumWindows
//                read;
//   sock.<slot>  the process's SOCK_SEQPACKET listening socket;
//   messages     the registered window message names, one a line.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "user/reactor.h"
#include "user/user_internal.h"
#include "win/error.h"
#include "win/roots.h"
#include "win/utf8text.h"

namespace zyv::detail {

// One socket to one peer process. mu guards dead and pending. The descriptor closes with the last
// shared_ptr, so its number cannot be reused while somebody still holds the Conn. Replies come
// back on the socket that carried the request.
struct Conn {
    int fd = -1;
    DWORD peerPid = 0;
    // Stays kMaxSlots on accepted connections, which Drop finds by pointer instead.
    uint32_t peerSlot = kMaxSlots;
    bool outgoing = false;
    std::mutex mu;
    bool dead = false;
    // Requests waiting for a reply, by the number sent in the header.
    std::unordered_map<uint64_t, std::shared_ptr<Pending>> pending;
    ~Conn() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

constexpr uint32_t kProcMagic = 0x50565A59u;
// Offset of nextCounter in ProcHeader, after four 4-byte fields. AllocateHwnd writes through it,
// so the two must change together.
constexpr off_t kHeaderCounter = 16;
// Records start well past byte 0, so that locking them does not touch the liveness lock.
constexpr off_t kRecordsOffset = 4096;

struct ProcHeader {
    uint32_t magic;
    uint32_t pid;
    uint32_t reserved[2];
    uint32_t nextCounter;
    uint32_t reserved2[3];
};

// One window as other processes read it from the file; the layout must therefore agree in every
// process that shares the folder. Record 3 lies at 4096 + 3 * 512 = 5632.
struct TopRecord {
    uint32_t hwnd;
    uint32_t flags;
    uint32_t tid;
    uint32_t pid;
    char title[256];
    char cls[128];
    uint8_t pad[112];
};
static_assert(sizeof(TopRecord) == 512, "window table record");

struct State {
    // Guards the slot, the counters, the record table and both connection lists. OnAccept reads
    // listenFd without it, which works because ClaimLocked sets that field before it registers the
    // callback.
    std::mutex mu;
    bool slotTried = false;
    uint32_t slot = kMaxSlots;
    int procFd = -1;
    int listenFd = -1;
    // The next window number to hand out; it starts at 1 so that slot 0 does not produce the value
    // 0.
    uint32_t counter = 1;
    uint32_t reserved = 1;  // the counter stored in the slot's file: values below it are taken
    // Entry i is true while record i of the file belongs to a window.
    std::vector<bool> recordUsed;
    std::unordered_map<uint32_t, std::shared_ptr<Conn>> out;  // by peer slot
    std::vector<std::shared_ptr<Conn>> in;
    std::atomic<uint64_t> nextReq{1};
};

// The state is not freed at exit, so threads and destructors that run late can still use it.
State& S() {
    static State* s = new State;
    return *s;
}

// Creates the folder on demand. The result of mkdir is not looked at, as it fails on each call
// after the first.
std::string Folder() {
    std::string dir = zyv::RuntimeRoot() + "/win";
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

// Locks or unlocks a byte range; a length of 0 reaches to the end of the file, however far it
// grows. These locks belong to the open file description, so two separate opens exclude each other
// even within one process. Without wait, a range held elsewhere gives false at once.
bool LockRange(int fd, short type, off_t start, off_t len, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Whether some process holds the liveness lock of a proc file.
bool FileAlive(int fd) {
    // Asks whether a write lock on byte 0 could be had, without taking it. The caller has opened
    // the file anew, so a lock held by this very process shows as well. A failed query counts as
    // not alive.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// Socket address for a path; long paths go through the folder's descriptor.
bool MakeAddr(const std::string& dir, const std::string& name, sockaddr_un* addr, int* dirFd) {
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    std::string full = dir + "/" + name;
    *dirFd = -1;
    // The path and its NUL must fit sun_path. A longer path is reached through
    // /proc/self/fd/<dirFd>/<name>, so the caller has to keep dirFd open until bind or connect is
    // done, and then close it, even when this returns false.
    if (full.size() < sizeof(addr->sun_path)) {
        std::memcpy(addr->sun_path, full.c_str(), full.size() + 1);
        return true;
    }
    *dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (*dirFd < 0) return false;
    std::string via = "/proc/self/fd/" + std::to_string(*dirFd) + "/" + name;
    if (via.size() >= sizeof(addr->sun_path)) return false;
    std::memcpy(addr->sun_path, via.c_str(), via.size() + 1);
    return true;
}

void SetBuffers(int fd) {
    int size = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    // A blocking send gives up after two seconds with EAGAIN, which RemoteStart reports as
    // ERROR_TIMEOUT.
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

// Sends header and data in one call, since SOCK_SEQPACKET keeps the boundaries and the receiver
// expects both in one packet. After a failed send errno is still set for the caller.
bool SendPacket(int fd, const Wire& hdr, const void* data, size_t n, bool dontWait) {
    iovec iov[2];
    iov[0].iov_base = const_cast<Wire*>(&hdr);
    iov[0].iov_len = sizeof(hdr);
    iov[1].iov_base = const_cast<void*>(data);
    iov[1].iov_len = n;
    msghdr mh{};
    mh.msg_iov = iov;
    mh.msg_iovlen = n ? 2 : 1;
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error where SIGPIPE would end the
        // process.
        ssize_t r = ::sendmsg(fd, &mh, MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0));
        if (r == static_cast<ssize_t>(sizeof(hdr) + n)) return true;
        if (r < 0 && errno == EINTR) continue;
        return false;
    }
}

// Completes each waiting request as if its window were gone. The entries are swapped out first, so
// that c->mu is released before a waiter's mutex is taken; OnReadable keeps the two locks apart in
// the same way.
void FailAll(const std::shared_ptr<Conn>& c) {
    std::unordered_map<uint64_t, std::shared_ptr<Pending>> pend;
    {
        std::lock_guard<std::mutex> lock(c->mu);
        // Set under the same lock that RemoteStart uses to add a request: a request is either in
        // the map and failed here, or its sender sees dead.
        c->dead = true;
        pend.swap(c->pending);
    }
    for (auto& [id, p] : pend) {
        {
            std::lock_guard<std::mutex> lock(p->waiter->mu);
            p->done = true;
            p->result = 0;
            p->error = ERROR_INVALID_WINDOW_HANDLE;
        }
        WakeQueue(p->waiter);
    }
}

// Ends a connection: no more callbacks, then no more waiters, then out of the state. Callers hold
// a shared_ptr, so the descriptor stays open until they are done.
void Drop(const std::shared_ptr<Conn>& c) {
    ReactorRemove(c->fd);
    FailAll(c);
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    if (c->outgoing) {
        auto it = s.out.find(c->peerSlot);
        // The slot may already have a newer connection, which must stay.
        if (it != s.out.end() && it->second == c) s.out.erase(it);
    } else {
        s.in.erase(std::remove(s.in.begin(), s.in.end(), c), s.in.end());
    }
}

// Large enough for a header with kMaxCopyData bytes, the most RemoteStart accepts, and kept per
// thread so that a wakeup needs no allocation.
std::vector<uint8_t>& RecvBuffer() {
    static thread_local std::vector<uint8_t> buf(sizeof(Wire) + kMaxCopyData + 16);
    return buf;
}

// Reads packets until the socket is empty. A reply completes the Pending with its number; requests
// are accepted just on connections that the peer opened.
void OnReadable(const std::shared_ptr<Conn>& c, unsigned events) {
    auto& buf = RecvBuffer();
    for (;;) {
        ssize_t r = ::recv(c->fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Zero means the peer closed its end; other errors end the connection too.
        if (r <= 0) {
            Drop(c);
            return;
        }
        if (static_cast<size_t>(r) < sizeof(Wire)) continue;
        Wire hdr;
        std::memcpy(&hdr, buf.data(), sizeof(hdr));
        // The length in the header must match what arrived. A packet that fails this is skipped,
        // and the connection goes on.
        if (hdr.magic != kWireMagic || hdr.cbData != static_cast<size_t>(r) - sizeof(Wire)) continue;
        const uint8_t* data = buf.data() + sizeof(Wire);
        if (hdr.kind == kReply) {
            std::shared_ptr<Pending> p;
            {
                std::lock_guard<std::mutex> lock(c->mu);
                auto it = c->pending.find(hdr.req);
                if (it == c->pending.end()) continue;  // late reply: the sender gave up
                p = it->second;
                // Taking the entry out makes sure that a request is completed by one reply at
                // most.
                c->pending.erase(it);
            }
            {
                std::lock_guard<std::mutex> lock(p->waiter->mu);
                p->done = true;
                p->result = hdr.result;
                p->error = hdr.error;
                p->payload.assign(data, data + hdr.cbData);
            }
            WakeQueue(p->waiter);
        } else if (!c->outgoing) {
            // A query is answered right here from LocalWindowInfo; other kinds go to
            // DeliverFromPeer together with the connection, on which RemoteReply can answer later.
            if (hdr.kind == kQuery) {
                WindowInfo info{};
                bool ok = LocalWindowInfo(HwndFromValue(hdr.hwnd), &info);
                Wire rep{};
                rep.magic = kWireMagic;
                rep.kind = kReply;
                rep.req = hdr.req;
                rep.result = ok ? 1 : 0;
                rep.error = ok ? 0 : ERROR_INVALID_WINDOW_HANDLE;
                rep.cbData = ok ? sizeof(info) : 0;
                // Sent without waiting, so a peer that does not read cannot hold up this callback.
                SendPacket(c->fd, rep, &info, rep.cbData, true);
            } else {
                DeliverFromPeer(c, c->peerPid, hdr, data, hdr.cbData);
            }
        }
    }
}

void Watch(const std::shared_ptr<Conn>& c) {
    // The callback holds a weak reference; a strong one would keep the connection and its
    // descriptor alive for as long as the reactor knows it.
    std::weak_ptr<Conn> weak = c;
    ReactorAdd(c->fd, [weak](unsigned ev) {
        if (auto c = weak.lock()) OnReadable(c, ev);
    });
}

void OnAccept(unsigned) {
    State& s = S();
    // Takes the whole backlog in one go; the listening socket does not block, so accept4 fails
    // when none is left.
    for (;;) {
        int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ucred cred{};
        socklen_t len = sizeof(cred);
        // The kernel supplies these credentials, so the process id does not depend on what the
        // peer writes. Peers of another user are turned away.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        // The socket goes back to blocking mode, and each send or receive chooses with
        // MSG_DONTWAIT.
        int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        SetBuffers(fd);
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        c->peerPid = static_cast<DWORD>(cred.pid);
        {
            std::lock_guard<std::mutex> lock(s.mu);
            s.in.push_back(c);
        }
        Watch(c);
    }
}

std::string ProcName(uint32_t slot) { return "proc." + std::to_string(slot); }
std::string SockName(uint32_t slot) { return "sock." + std::to_string(slot); }

// Takes the first free slot for this process; the caller holds s.mu. The lock on byte 0 decides
// ownership and lasts as long as procFd stays open, so that descriptor must not be closed.
bool ClaimLocked(State& s) {
    std::string dir = Folder();
    // Starting at the process id spreads processes over the slots: each usually finds a free one
    // at the first try. The search then wraps around through all the others.
    uint32_t start = static_cast<uint32_t>(::getpid()) % kMaxSlots;
    for (uint32_t k = 0; k < kMaxSlots; ++k) {
        uint32_t slot = (start + k) % kMaxSlots;
        std::string path = dir + "/" + ProcName(slot);
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (!LockRange(fd, F_WRLCK, 0, 1, false)) {
            ::close(fd);
            continue;
        }
        ProcHeader h{};
        uint32_t counter = 1;
        // Continues the counter of the slot's former holder, so that an old window handle does not
        // come to mean a new window. A new or unknown file starts at 1.
        if (::pread(fd, &h, sizeof(h), 0) == static_cast<ssize_t>(sizeof(h)) && h.magic == kProcMagic &&
            h.nextCounter > 0)
            counter = h.nextCounter;
        h = ProcHeader{};
        h.magic = kProcMagic;
        h.pid = static_cast<uint32_t>(::getpid());
        h.nextCounter = counter;
        // Cuts off the former holder's records, while the header area stays.
        if (::ftruncate(fd, kRecordsOffset) != 0 || ::pwrite(fd, &h, sizeof(h), 0) != sizeof(h)) {
            ::close(fd);
            continue;
        }
        int ls = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr;
        int dirFd = -1;
        if (ls < 0 || !MakeAddr(dir, SockName(slot), &addr, &dirFd)) {
            if (ls >= 0) ::close(ls);
            if (dirFd >= 0) ::close(dirFd);
            ::close(fd);
            return false;
        }
        ::unlink(addr.sun_path);
        // A socket file left by a former holder would make bind fail, so it is unlinked first.
        // That cannot hit a live owner, because the slot's lock is already held here.
        bool ok = ::bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(ls, 128) == 0;
        if (dirFd >= 0) ::close(dirFd);
        if (!ok) {
            ::close(ls);
            ::close(fd);
            return false;
        }
        s.slot = slot;
        s.procFd = fd;
        s.listenFd = ls;
        s.counter = counter;
        s.reserved = counter;
        // Comes last, since a connection may arrive as soon as the callback is registered.
        ReactorAdd(ls, OnAccept);
        return true;
    }
    return false;
}

// Returns the shared connection to a slot, opening it when there is none. The state is not locked
// during connect, so two threads may both get that far; the second lookup keeps the first one's
// connection.
std::shared_ptr<Conn> Connect(uint32_t slot) {
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(s.mu);
        auto it = s.out.find(slot);
        if (it != s.out.end()) return it->second;
    }
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    sockaddr_un addr;
    int dirFd = -1;
    if (!MakeAddr(Folder(), SockName(slot), &addr, &dirFd)) {
        ::close(fd);
        return nullptr;
    }
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    } while (r != 0 && errno == EINTR);
    if (dirFd >= 0) ::close(dirFd);
    ucred cred{};
    socklen_t len = sizeof(cred);
    // The process that listens on the slot's socket must belong to the same user.
    if (r != 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
        ::close(fd);
        return nullptr;
    }
    SetBuffers(fd);
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    c->peerPid = static_cast<DWORD>(cred.pid);
    c->peerSlot = slot;
    c->outgoing = true;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        auto it = s.out.find(slot);
        if (it != s.out.end()) return it->second;  // another thread was quicker; ours closes
        s.out[slot] = c;
    }
    Watch(c);
    return c;
}

// Writes one record under a lock on just its bytes, so a reader in another process does not see it
// half written. The caller holds s.mu.
void WriteRecord(State& s, int index, const TopRecord& rec) {
    off_t off = kRecordsOffset + static_cast<off_t>(index) * static_cast<off_t>(sizeof(TopRecord));
    LockRange(s.procFd, F_WRLCK, off, sizeof(rec), true);
    ssize_t w = ::pwrite(s.procFd, &rec, sizeof(rec), off);
    (void)w;
    LockRange(s.procFd, F_UNLCK, off, sizeof(rec), false);
}

}  // namespace

// Claims a slot at the first need and keeps it. After a failure slot is still kMaxSlots, so the
// next call tries again.
bool EnsureSlot() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.slot != kMaxSlots) return true;
    if (!ClaimLocked(s)) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    return true;
}

// Gives kMaxSlots until EnsureSlot has succeeded.
uint32_t MySlot() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.slot;
}

// Builds a handle from the slot in the high bits and a counter in the low ones, so any process can
// tell the owner from the value. Without a slot, or with the counter past kCounterMask, the result
// is a null HWND; a larger counter would run into the slot bits.
HWND AllocateHwnd() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.slot == kMaxSlots || s.counter > kCounterMask) return HWND();
    if (s.counter >= s.reserved) {
        // Counters are taken from the slot's file in blocks, so that making a
        // window costs no write; a later holder of the slot starts after the
        // block (the values this process leaves unused are never handed out).
        constexpr uint32_t kBlock = 64;
        // From counter 1 the file gets 65, and 1 to 64 go out without another write; at 65 it gets
        // 129. The file is written before a value is used, so a crash cannot lead to a repeat.
        uint32_t next = std::min<uint32_t>(s.counter + kBlock, kCounterMask + 1);
        if (::pwrite(s.procFd, &next, sizeof(next), kHeaderCounter) != sizeof(next)) return HWND();
        s.reserved = next;
    }
    uint32_t value = (s.slot << kCounterBits) | s.counter;
    ++s.counter;
    return HwndFromValue(value);
}

// Sends a request to the process that owns the slot. On success connOut gets the connection, which
// the caller needs for RemoteForget; p may be null when no reply is awaited. On failure the last
// error is set.
bool RemoteStart(uint32_t slot, Wire& hdr, const void* data, size_t n, const std::shared_ptr<Pending>& p,
                 std::shared_ptr<Conn>* connOut) {
    if (slot >= kMaxSlots) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (n > kMaxCopyData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    State& s = S();
    // A second attempt covers a cached connection whose process has ended: the first send fails,
    // Drop removes it, and Connect reaches the slot's present owner.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::shared_ptr<Conn> c = Connect(slot);
        if (!c) break;
        hdr.magic = kWireMagic;
        hdr.req = s.nextReq.fetch_add(1);
        hdr.cbData = static_cast<uint32_t>(n);
        {
            std::lock_guard<std::mutex> lock(c->mu);
            if (c->dead) continue;
            // Entered before sending, because the reply can arrive on another thread before
            // SendPacket returns.
            if (p) c->pending[hdr.req] = p;
        }
        if (SendPacket(c->fd, hdr, data, n, false)) {
            if (connOut) *connOut = c;
            return true;
        }
        // Saved first, as the calls that follow may change errno.
        int err = errno;
        RemoteForget(c, hdr.req);
        if (err == EAGAIN || err == EWOULDBLOCK) {
            SetLastError(ERROR_TIMEOUT);  // the receiver does not read
            return false;
        }
        Drop(c);  // the peer went away: a new process may own the slot now
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

// Withdraws a request; a reply that comes later finds no entry and is ignored.
void RemoteForget(const std::shared_ptr<Conn>& conn, uint64_t req) {
    std::lock_guard<std::mutex> lock(conn->mu);
    conn->pending.erase(req);
}

// Answers a request on the connection it came from, under its own number. It does not wait for
// room in the socket, so a peer that stops reading cannot block the answering thread.
void RemoteReply(const std::shared_ptr<Conn>& conn, uint64_t req, int64_t result, uint32_t error, const void* data,
                 size_t n) {
    Wire rep{};
    rep.magic = kWireMagic;
    rep.kind = kReply;
    rep.req = req;
    rep.result = result;
    rep.error = error;
    rep.cbData = static_cast<uint32_t>(n);
    SendPacket(conn->fd, rep, data, n, true);
}

// Gives the process id of a slot's holder, or 0 if the slot is free or its file cannot be read.
DWORD SlotProcessId(uint32_t slot) {
    if (slot >= kMaxSlots) return 0;
    if (slot == MySlot()) return static_cast<DWORD>(::getpid());
    std::string path = Folder() + "/" + ProcName(slot);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return 0;
    DWORD pid = 0;
    ProcHeader h{};
    // The header outlives its process, so the pid counts just while the lock is held.
    if (FileAlive(fd) && ::pread(fd, &h, sizeof(h), 0) == static_cast<ssize_t>(sizeof(h)) && h.magic == kProcMagic)
        pid = h.pid;
    ::close(fd);
    return pid;
}

// Publishes a window and returns the index that TableUpdate and TableRemove take, or -1 before a
// slot is claimed.
int TableAdd(HWND h, DWORD tid, uint32_t flags, const std::string& title, const std::string& cls) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.procFd < 0) return -1;
    // The lowest free record is used again, which keeps the file short; it grows when all are
    // taken.
    size_t i = 0;
    while (i < s.recordUsed.size() && s.recordUsed[i]) ++i;
    if (i == s.recordUsed.size()) s.recordUsed.push_back(true);
    s.recordUsed[i] = true;
    TopRecord rec{};
    rec.hwnd = HwndToValue(h);
    // kTopInUse sets a live record apart from a cleared one, whose bytes are all 0.
    rec.flags = flags | kTopInUse;
    rec.tid = tid;
    rec.pid = static_cast<uint32_t>(::getpid());
    zyv::Utf8CopyToField(rec.title, title.c_str());
    zyv::Utf8CopyToField(rec.cls, cls.c_str());
    WriteRecord(s, static_cast<int>(i), rec);
    return static_cast<int>(i);
}

// Rewrites the whole record, so the caller passes every value and not just the changed one. The -1
// of a failed TableAdd is accepted and does nothing.
void TableUpdate(int index, HWND h, DWORD tid, uint32_t flags, const std::string& title, const std::string& cls) {
    if (index < 0) return;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    TopRecord rec{};
    rec.hwnd = HwndToValue(h);
    rec.flags = flags | kTopInUse;
    rec.tid = tid;
    rec.pid = static_cast<uint32_t>(::getpid());
    zyv::Utf8CopyToField(rec.title, title.c_str());
    zyv::Utf8CopyToField(rec.cls, cls.c_str());
    WriteRecord(s, index, rec);
}

// Clears the record in the file and then frees its index, both under s.mu, so that no new window's
// record can be wiped by this write.
void TableRemove(int index) {
    if (index < 0) return;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    TopRecord rec{};
    WriteRecord(s, index, rec);
    if (static_cast<size_t>(index) < s.recordUsed.size()) s.recordUsed[index] = false;
}

// Collects the windows of all live processes, this one included, ordered by slot and then by
// record. Each file is locked by itself, so the list is not a snapshot of one moment across
// processes.
std::vector<TopEntry> TableReadAll() {
    std::vector<TopEntry> out;
    std::string dir = Folder();
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    std::vector<uint32_t> slots;
    while (dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, "proc.", 5) != 0) continue;
        char* end = nullptr;
        unsigned long v = std::strtoul(e->d_name + 5, &end, 10);
        // Refuses names with something after the number, such as proc.12x, and numbers beyond the
        // slots.
        if (end && *end == 0 && v < kMaxSlots) slots.push_back(static_cast<uint32_t>(v));
    }
    ::closedir(d);
    std::sort(slots.begin(), slots.end());
    std::vector<TopRecord> recs;
    for (uint32_t slot : slots) {
        std::string path = dir + "/" + ProcName(slot);
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        // A file stays behind when its process ends, and its records are then out of date.
        if (!FileAlive(fd)) {
            ::close(fd);
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > kRecordsOffset) {
            size_t count = static_cast<size_t>(st.st_size - kRecordsOffset) / sizeof(TopRecord);
            recs.assign(count, TopRecord{});
            // The shared lock covers all records up to the end of the file, so it waits for a
            // WriteRecord in progress and holds off the next.
            LockRange(fd, F_RDLCK, kRecordsOffset, 0, true);
            ssize_t r = ::pread(fd, recs.data(), count * sizeof(TopRecord), kRecordsOffset);
            LockRange(fd, F_UNLCK, kRecordsOffset, 0, false);
            // Counts whole records actually read; the file may have become shorter since fstat.
            size_t got = r > 0 ? static_cast<size_t>(r) / sizeof(TopRecord) : 0;
            for (size_t i = 0; i < got; ++i) {
                const TopRecord& rec = recs[i];
                // Passes over cleared records and any handle that does not belong to this slot.
                if (!(rec.flags & kTopInUse) || (rec.hwnd >> kCounterBits) != slot) continue;
                TopEntry te;
                te.hwnd = HwndFromValue(rec.hwnd);
                te.flags = rec.flags;
                te.tid = rec.tid;
                te.pid = rec.pid;
                // Bounded by the field size, in case the text fills it without a NUL.
                te.title.assign(rec.title, strnlen(rec.title, sizeof(rec.title)));
                te.cls.assign(rec.cls, strnlen(rec.cls, sizeof(rec.cls)));
                out.push_back(std::move(te));
            }
        }
        ::close(fd);
    }
    return out;
}

}  // namespace zyv::detail

// ---- registered messages --------------------------------------------------------
UINT RegisterWindowMessage(LPCSTR name) {
    using namespace zyv::detail;
    // A message number is 0xC000 plus the line index of the name in the shared file, so each
    // process that looks up the name gets the same number. Lines must therefore not be removed or
    // reordered.
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Names compare without regard to ASCII case; other bytes stay as they are.
    auto lower = [](std::string v) {
        for (char& ch : v)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return v;
    };
    std::string key = lower(name);
    // A newline separates names in the file, so a name containing one would shift the numbers of
    // all later names.
    if (key.find('\n') != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Guards the cache and is held through the file work, so threads of this process register one
    // at a time. Names already in the cache need no file access.
    static std::mutex mu;
    static auto* cache = new std::unordered_map<std::string, UINT>;
    std::lock_guard<std::mutex> lock(mu);
    auto it = cache->find(key);
    if (it != cache->end()) return it->second;
    std::string path = Folder() + "/messages";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        zyv::SetLastErrorFromErrno(errno);
        return 0;
    }
    // Held from reading to appending; otherwise two processes could give the same line to
    // different names.
    LockRange(fd, F_WRLCK, 0, 0, true);
    std::string all;
    char buf[4096];
    ssize_t r;
    off_t off = 0;
    while ((r = ::pread(fd, buf, sizeof(buf), off)) > 0) {
        all.append(buf, static_cast<size_t>(r));
        off += r;
    }
    UINT index = 0;
    UINT found = 0;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        if (nl == std::string::npos) break;  // a torn last line is ignored and overwritten
        // The third line has index 2 and gives 0xC002.
        if (all.compare(pos, nl - pos, key) == 0) found = 0xC000 + index;
        ++index;
        pos = nl + 1;
        if (found) break;
    }
    // Here index counts the complete lines and pos is the end of the last one. Numbers end at
    // 0xFFFF, which leaves room for 16384 names.
    if (!found && 0xC000 + index <= 0xFFFF) {
        std::string line = key + "\n";
        // The number counts once the whole line is written and the rest of a longer torn line is
        // cut off. A partly written line has no newline, so the next reader ignores it.
        if (::pwrite(fd, line.data(), line.size(), static_cast<off_t>(pos)) == static_cast<ssize_t>(line.size()) &&
            ::ftruncate(fd, static_cast<off_t>(pos + line.size())) == 0)
            found = 0xC000 + index;
    }
    LockRange(fd, F_UNLCK, 0, 0, false);
    ::close(fd);
    // A failure is not cached, so a later call tries again.
    if (found) (*cache)[key] = found;
    else SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return found;
}

// Named mutexes over open-file-description locks.
//
// Each name is a file in <runtime root>/mutex. Every process that has the
// mutex open keeps one open file description of it with a read lock on
// byte 0 (the mutex exists while anyone holds that lock; the kernel drops it
// when the process ends, however it ends). The owner holds a write lock on
// byte 1, and writes its process id at offset 8 while it owns the mutex, so
// the next owner sees that the previous one ended without releasing it.
// Within a process, one kernel object per name carries the per-thread,
// recursive ownership.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "kobject.h"
#include "win/error.h"
#include "win/mutex.h"
#include "win/roots.h"

namespace zyv::detail {
namespace {

using zyv::kernel::Guard;
using SteadyClock = std::chrono::steady_clock;

bool Lock(int fd, short type, off_t start, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

class NamedMutex;
void MarkWatched(const std::shared_ptr<NamedMutex>& m);

class NamedMutex : public zyv::kernel::KMutex {
public:
    explicit NamedMutex(int fd) : fd_(fd) {}
    ~NamedMutex() override { ::close(fd_); }  // drops both locks

    // All under the dispatcher lock.
    bool IsSignalled(DWORD tid) const override {
        if (owner_ == tid) return true;
        if (owner_ != 0) return false;
        if (fileHeld_) return true;
        if (Lock(fd_, F_WRLCK, 1, false)) {
            fileHeld_ = true;
            heldSince_ = SteadyClock::now();
            return true;
        }
        contended_ = true;
        MarkWatched(std::static_pointer_cast<NamedMutex>(std::const_pointer_cast<KObject>(shared_from_this())));
        return false;
    }
    bool Acquire(DWORD tid) override {
        if (owner_ == tid) {
            ++recursion_;
            return false;
        }
        owner_ = tid;
        recursion_ = 1;
        zyv::kernel::TrackOwnership(this);
        uint32_t prev = 0;
        bool abandoned = localAbandoned_;
        localAbandoned_ = false;
        if (::pread(fd_, &prev, sizeof(prev), 8) == sizeof(prev) && prev != 0) abandoned = true;
        uint32_t me = static_cast<uint32_t>(::getpid());
        ssize_t w = ::pwrite(fd_, &me, sizeof(me), 8);
        (void)w;
        return abandoned;
    }
    bool Release(DWORD tid) override {
        if (owner_ == 0 || owner_ != tid) return false;
        if (--recursion_ > 0) return true;
        owner_ = 0;
        zyv::kernel::UntrackOwnership(this);
        uint32_t none = 0;
        ssize_t w = ::pwrite(fd_, &none, sizeof(none), 8);
        (void)w;
        DropFile();
        WakeWaiters();
        return true;
    }
    void Abandon(DWORD tid) override {
        if (owner_ != tid) return;
        owner_ = 0;
        recursion_ = 0;
        localAbandoned_ = true;  // the process id stays written: abandoned for the others too
        DropFile();
        WakeWaiters();
    }

    // Called by the watcher under the dispatcher lock. Returns whether the
    // mutex still needs watching.
    bool Poll(SteadyClock::time_point now) {
        if (contended_) {
            contended_ = false;
            WakeWaiters();  // the waiters try the lock again
        }
        // Taken for a wait that did not complete (a wait for all objects
        // that timed out): give it back after a while.
        if (fileHeld_ && owner_ == 0 && now - heldSince_ > std::chrono::milliseconds(50)) DropFile();
        return contended_ || (fileHeld_ && owner_ == 0);
    }

    int fd_;
    std::string key_;

private:
    void DropFile() const {
        if (!fileHeld_) return;
        Lock(fd_, F_UNLCK, 1, false);
        fileHeld_ = false;
    }

    DWORD owner_ = 0;
    LONG recursion_ = 0;
    bool localAbandoned_ = false;
    mutable bool fileHeld_ = false;
    mutable bool contended_ = false;
    mutable SteadyClock::time_point heldSince_;
};

// A thread that, while some mutex is wanted by a waiter here but held by
// another process, lets the waiters try again every few milliseconds (a
// lock released in another process wakes nobody here).
struct Watcher {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::weak_ptr<NamedMutex>> list;
    bool started = false;

    void Run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mu);
                cv.wait(lock, [&] { return !list.empty(); });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::vector<std::weak_ptr<NamedMutex>> items;
            {
                std::lock_guard<std::mutex> lock(mu);
                items.swap(list);
            }
            std::vector<std::weak_ptr<NamedMutex>> keep;
            {
                Guard g(zyv::kernel::DispatchLock());
                auto now = SteadyClock::now();
                for (auto& wp : items)
                    if (auto m = wp.lock())
                        if (m->Poll(now)) keep.push_back(wp);
            }
            std::lock_guard<std::mutex> lock(mu);
            for (auto& wp : keep) list.push_back(wp);
        }
    }
};

Watcher& W() {
    static Watcher* w = new Watcher;
    return *w;
}

void MarkWatched(const std::shared_ptr<NamedMutex>& m) {
    Watcher& w = W();
    std::lock_guard<std::mutex> lock(w.mu);
    if (!w.started) {
        w.started = true;
        std::thread([&w] { w.Run(); }).detach();
    }
    for (auto& wp : w.list)
        if (wp.lock() == m) return;
    w.list.push_back(m);
    w.cv.notify_all();
}

std::mutex& NamesLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<std::string, std::weak_ptr<NamedMutex>>& Names() {
    static auto* m = new std::map<std::string, std::weak_ptr<NamedMutex>>;
    return *m;
}

std::string Key(const char* name) {
    std::string n = name;
    if (n.rfind("Global\\", 0) == 0) n = n.substr(7);
    else if (n.rfind("Local\\", 0) == 0) n = n.substr(6);
    return n;
}

// A file name that keeps the name readable and cannot leave the folder.
std::string FilePath(const std::string& key) {
    static const char* hex = "0123456789ABCDEF";
    std::string f = "m.";
    for (unsigned char c : key) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            f += static_cast<char>(c);
        } else {
            f += '%';
            f += hex[c >> 4];
            f += hex[c & 15];
        }
    }
    if (f.size() > 200) {
        // Long names: a prefix and a hash of the whole name.
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
        char buf[24];
        std::snprintf(buf, sizeof(buf), "#%016llx", static_cast<unsigned long long>(h));
        f = f.substr(0, 180) + buf;
    }
    std::string dir = zyv::RuntimeRoot() + "/mutex";
    ::mkdir(dir.c_str(), 0700);
    return dir + "/" + f;
}

// Joins the mutex's holders. created: whether no other process had it open.
// Returns false when the file cannot be opened (create false: does not exist).
bool Join(int fd, bool create, bool initialOwner, bool* created, bool* ownedNow) {
    *ownedNow = false;
    for (int spin = 0; spin < 10000; ++spin) {
        if (Lock(fd, F_WRLCK, 0, false)) {
            // Nobody else has it open.
            if (!create) {
                Lock(fd, F_UNLCK, 0, false);
                return false;
            }
            uint32_t none = 0;
            ssize_t w = ::pwrite(fd, &none, sizeof(none), 8);  // a fresh mutex is not abandoned
            (void)w;
            if (initialOwner) *ownedNow = Lock(fd, F_WRLCK, 1, false);
            Lock(fd, F_RDLCK, 0, false);  // downgrade: others may join now
            *created = true;
            return true;
        }
        if (Lock(fd, F_RDLCK, 0, false)) {
            *created = false;
            return true;
        }
        // Someone holds the write lock for the moment of its own creation.
        std::this_thread::yield();
    }
    return false;
}

HANDLE Open(LPCSTR name, bool create, BOOL initialOwner) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string key = Key(name);
    std::lock_guard<std::mutex> lock(NamesLock());
    auto& names = Names();
    auto it = names.find(key);
    if (it != names.end()) {
        if (auto m = it->second.lock()) {
            HANDLE h = zyv::kernel::InsertHandle(m);
            SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
            return h;
        }
        names.erase(it);
    }
    std::string path = FilePath(key);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        if (!create && errno == ENOENT) SetLastError(ERROR_FILE_NOT_FOUND);
        else zyv::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    bool created = false, owned = false;
    if (!Join(fd, create, create && initialOwner, &created, &owned)) {
        ::close(fd);
        SetLastError(create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto m = std::make_shared<NamedMutex>(fd);
    m->key_ = key;
    if (owned) {
        Guard g(zyv::kernel::DispatchLock());
        if (m->IsSignalled(zyv::kernel::CurrentThreadId())) m->Acquire(zyv::kernel::CurrentThreadId());
    }
    names[key] = m;
    HANDLE h = zyv::kernel::InsertHandle(m);
    SetLastError(created ? ERROR_SUCCESS : (create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS));
    return h;
}

HANDLE Factory(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) { return Open(name, true, initialOwner); }

const bool g_registered = (zyv::kernel::SetNamedMutexFactory(&Factory), true);

}  // namespace
}  // namespace zyv::detail

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
    (void)zyv::detail::g_registered;
    return zyv::detail::Open(name, false, FALSE);
}

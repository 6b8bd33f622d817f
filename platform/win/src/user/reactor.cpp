/*
 * Runs one background thread that waits on epoll and calls the callback registered for each ready
 * descriptor. Adding and removing edit a map shared with that thread under one mutex, which is
 * released while a callback runs. Removal from another thread also waits until no callback is
 * running for that descriptor.
 */
#include "user/reactor.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace zyv::detail {
namespace {

struct Entry {
    std::function<void(unsigned)> fn;
};

struct Reactor {
    int ep = -1;
    std::mutex mu;
    std::condition_variable idle;
    std::unordered_map<int, std::shared_ptr<Entry>> entries;
    std::thread::id tid;
    int running = -1;  // fd whose callback runs now, -1 none
    bool started = false;

    void Run() {
        epoll_event evs[32];
        for (;;) {
            int n = ::epoll_wait(ep, evs, 32, -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            for (int i = 0; i < n; ++i) {
                int fd = evs[i].data.fd;
                std::shared_ptr<Entry> e;
                {
                    std::lock_guard<std::mutex> lock(mu);
                    auto it = entries.find(fd);
                    // An earlier callback in this batch may have removed fd after epoll_wait
                    // reported it.
                    if (it == entries.end()) continue;
                    // This copy keeps the callback alive if its entry is erased while it runs.
                    e = it->second;
                    // Set under the lookup's lock, so a remover either erases the entry first or
                    // sees fd here and waits.
                    running = fd;
                }
                e->fn(evs[i].events);
                {
                    std::lock_guard<std::mutex> lock(mu);
                    running = -1;
                }
                idle.notify_all();
            }
        }
    }
};

// Never destroyed: the thread runs until the process ends.
Reactor& R() {
    static Reactor* r = [] {
        auto* x = new Reactor;
        x->ep = ::epoll_create1(EPOLL_CLOEXEC);
        std::thread t([x] { x->Run(); });
        x->tid = t.get_id();
        t.detach();
        return x;
    }();
    return *r;
}

}  // namespace

bool ReactorAdd(int fd, std::function<void(unsigned)> fn) {
    Reactor& r = R();
    auto e = std::make_shared<Entry>();
    e->fn = std::move(fn);
    {
        std::lock_guard<std::mutex> lock(r.mu);
        // Stored before epoll_ctl because an event can arrive at once, and Run skips descriptors
        // without an entry.
        r.entries[fd] = e;
    }
    epoll_event ev{};
    // Level-triggered, so unread input makes the callback run again.
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    if (::epoll_ctl(r.ep, EPOLL_CTL_ADD, fd, &ev) != 0) {
        std::lock_guard<std::mutex> lock(r.mu);
        r.entries.erase(fd);
        return false;
    }
    return true;
}

void ReactorRemove(int fd) {
    Reactor& r = R();
    ::epoll_ctl(r.ep, EPOLL_CTL_DEL, fd, nullptr);
    std::unique_lock<std::mutex> lock(r.mu);
    r.entries.erase(fd);
    // A callback removing its own fd must not wait, since running is cleared only after it
    // returns.
    if (std::this_thread::get_id() != r.tid) r.idle.wait(lock, [&] { return r.running != fd; });
}

bool OnReactorThread() { return std::this_thread::get_id() == R().tid; }

}  // namespace zyv::detail

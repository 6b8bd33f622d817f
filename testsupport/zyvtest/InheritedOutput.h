// What a program started by the code under test writes to the standard
// output it inherits: while an InheritedOutput is being handed on, this
// process's descriptor 1 is the write end of a pipe, so whatever is started
// in that time writes into it; a thread reads it until every writer is gone.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace zyvtest {

class InheritedOutput {
public:
    // Starts handing the pipe on as descriptor 1.
    InheritedOutput() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) return;
        saved_ = ::dup(1);
        ::dup2(fds_[1], 1);
    }
    ~InheritedOutput() {
        Stop();
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (fds_[0] >= 0) ::close(fds_[0]);
    }
    InheritedOutput(const InheritedOutput&) = delete;
    InheritedOutput& operator=(const InheritedOutput&) = delete;

    bool IsOpen() const { return fds_[0] >= 0; }
    // Puts this process's own output back; what was started meanwhile keeps
    // writing into the pipe, which is read from now on until those programs
    // have closed it (ended) or this is destroyed.
    void Stop() {
        if (saved_ < 0) return;
        ::dup2(saved_, 1);
        ::close(saved_);
        saved_ = -1;
        ::close(fds_[1]);
        fds_[1] = -1;
        reader_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                pollfd p{fds_[0], POLLIN, 0};
                if (::poll(&p, 1, 100) != 1) continue;
                const ssize_t n = ::read(fds_[0], buf, sizeof buf);
                if (n <= 0) break;
                std::lock_guard<std::mutex> g(lock_);
                text_.append(buf, static_cast<size_t>(n));
            }
        });
    }
    // Whether the text has been written so far.
    bool Holds(const std::string& text) {
        std::lock_guard<std::mutex> g(lock_);
        return text_.find(text) != std::string::npos;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::string text_;
    std::thread reader_;
};

}  // namespace zyvtest

// What a program started by the code under test writes to the standard
// output (or error output) it inherits: while an InheritedOutput is being
// handed on, this process's descriptor 1 (or 2) is the write end of a pipe, so
// whatever is started in that time writes into it; a thread reads it until
// every writer is gone.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace zyvtest {

class InheritedOutput {
public:
    // Starts handing the pipe on as descriptor 1 (the standard output) or 2.
    explicit InheritedOutput(int descriptor = 1) : descriptor_(descriptor) {
        if (::pipe2(fds_, O_CLOEXEC) != 0) return;
        saved_ = ::dup(descriptor_);
        ::dup2(fds_[1], descriptor_);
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
        ::dup2(saved_, descriptor_);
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
            ended_ = true;
        });
    }
    // Whether the text has been written so far.
    bool Holds(const std::string& text) {
        std::lock_guard<std::mutex> g(lock_);
        return text_.find(text) != std::string::npos;
    }
    // Waits until every writer has closed the pipe and all it wrote is read,
    // at most the time given: true when it has.
    bool WaitForEnd(int ms) {
        for (int waited = 0; !ended_ && waited < ms; waited += 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ended_;
    }
    // What has been written so far.
    std::string Text() {
        std::lock_guard<std::mutex> g(lock_);
        return text_;
    }

private:
    int descriptor_;
    int fds_[2] = {-1, -1};
    int saved_ = -1;
    std::atomic<bool> stop_{false}, ended_{false};
    std::mutex lock_;
    std::string text_;
    std::thread reader_;
};

}  // namespace zyvtest

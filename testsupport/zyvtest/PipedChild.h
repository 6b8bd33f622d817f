// A program started by a test with its standard input and output piped to
// the test: its output read line by line (each wait bounded), its input
// closed to end it, its exit status waited for.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zyvtest {

class PipedChild {
public:
    // Starts path with args; IsRunning() tells whether it was.
    PipedChild(const std::string& path, const std::vector<std::string>& args) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execv(path.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (pid_ < 0) CloseInput();
    }
    ~PipedChild() {
        CloseInput();
        Wait();
        if (output_ >= 0) ::close(output_);
    }
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    bool IsRunning() const { return pid_ > 0; }
    // A line of its output without its end, or "" when none comes within
    // waitMs of each character.
    std::string ReadLine(int waitMs = 60000) {
        std::string line;
        for (;;) {
            pollfd p{output_, POLLIN, 0};
            char c = 0;
            if (output_ < 0 || ::poll(&p, 1, waitMs) <= 0 || ::read(output_, &c, 1) != 1 || c == '\n') return line;
            line += c;
        }
    }
    // Its input ends (a program reading it then ends).
    void CloseInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    // Waits for it to end: its exit code, or -1 when it did not exit normally
    // (or was not started).
    int Wait() {
        if (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, 0) == pid_) exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            pid_ = 0;
        }
        return exit_;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    int exit_ = -1;
};

}  // namespace zyvtest

// The simulated recorder (the build's nvrsim) as a process of its own, for
// the benchmarks and the soak, so that its processor time is not counted as
// the measured process's. Its control port is derived from the process id,
// below the system's range of passing ports so that no client socket holds
// it; Start returns once the recorder listens there (another port is tried
// when one is taken) and the recorder ends when its input closes.
#pragma once

#include <zyvtest/BuildFolder.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zyvtest {

struct NvrSimOptions {
    int channels = 16;
    std::string videoSize = "704x480";
    int videoKbps = 1500;
    std::string mediaFolder;  // where it makes and keeps its clips
    std::string password = "4321";
    int portSalt = 0;  // a second recorder of the same process takes another
    std::vector<std::string> moreArgs;  // further options, e.g. "--zone", "540"
};

class NvrSimProcess {
public:
    NvrSimProcess() = default;
    NvrSimProcess(const NvrSimProcess&) = delete;
    NvrSimProcess& operator=(const NvrSimProcess&) = delete;
    ~NvrSimProcess() { Stop(); }

    // The first start looks for a free port; a later one (after Stop) takes
    // the same port again, waiting a little while it is still held. FALSE,
    // with the reason on stderr, when the recorder does not listen.
    bool Start(const NvrSimOptions& o) {
        Stop();
        const bool again = m_port != 0;
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (!again)
                m_port = static_cast<unsigned short>(10000 + (GetPid() * 7 + o.portSalt + attempt * 1009) % 20000);
            else if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (Spawn(o)) return true;
        }
        std::fprintf(stderr, "nvrsim did not start on port %u\n", m_port);
        return false;
    }
    // Ends the process (its input closes) and waits for it; Start makes a
    // new one on the same port.
    void Stop() {
        if (m_in >= 0) close(m_in);
        m_in = -1;
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    bool IsStarted() const { return m_pid > 0; }
    unsigned short Port() const { return m_port; }

private:
    static long GetPid() { return static_cast<long>(getpid()); }

    // One process on m_port: true once it says it listens, false (and the
    // process gone) when it ends without.
    bool Spawn(const NvrSimOptions& o) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return false;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return false;
        }
        const std::string exe = BuiltFile("nvrsim");
        std::vector<std::string> args = {exe,
                                          "--port",
                                          std::to_string(m_port),
                                          "--channels",
                                          std::to_string(o.channels),
                                          "--media",
                                          o.mediaFolder,
                                          "--video-size",
                                          o.videoSize,
                                          "--video-kbps",
                                          std::to_string(o.videoKbps)};
        args.insert(args.end(), o.moreArgs.begin(), o.moreArgs.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string password = "NVRSIM_PASSWORD=" + o.password;
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "NVRSIM_PASSWORD=", 16) != 0) env.push_back(*e);
        env.push_back(password.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        const int rc = posix_spawn(&m_pid, exe.c_str(), &fa, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        if (rc != 0) {
            m_pid = -1;
            close(out[0]);
            Stop();
            return false;
        }
        // Making the clips comes before listening: a loaded machine takes a while.
        std::string said;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[256];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;  // ended without listening
            said.append(buf, static_cast<size_t>(n));
        }
        close(out[0]);  // later replies are not read (the recorder ignores a closed pipe)
        if (said.rfind("nvrsim listening control=" + std::to_string(m_port) + " ", 0) == 0) return true;
        Stop();
        return false;
    }

    int m_in = -1;
    pid_t m_pid = -1;
    unsigned short m_port = 0;
};

}  // namespace zyvtest

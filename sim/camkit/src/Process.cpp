/*
 * Runs a child program with stdout and stderr joined in one pipe, collects that output until it
 * closes or the deadline passes, then reaps the child. The same deadline covers both loops, and a
 * child that overruns it is killed.
 */
#include "camkit/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace camkit {

ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
    ProgramResult result;
    if (argv.empty()) return result;
    int pipefd[2];
    // Close-on-exec keeps other children from inheriting the write end, which would hold the pipe
    // open after this program ends.
    if (pipe2(pipefd, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // No PATH search: argv[0] must be a path to the program.
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // While the parent held its write end, read would never report the end.
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        result.output = "cannot start " + argv[0];
        return result;
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    for (;;) {
        // Recomputed each pass, so interruptions and steady output cannot extend the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipefd[0], POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        const ssize_t n = read(pipefd[0], buf, sizeof buf);
        if (n <= 0) break;  // the program closed its output: it has ended or is ending
        // Past 1 MiB, output is read but discarded, so the child never blocks on a full pipe.
        if (result.output.size() < (1u << 20)) result.output.append(buf, static_cast<std::size_t>(n));
    }
    close(pipefd[0]);
    int status = 0;
    for (;;) {
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline && !result.timedOut) {
            result.timedOut = true;  // closed its output but went on running
            kill(pid, SIGKILL);
        }
        pollfd none{-1, 0, 0};
        // Polling no descriptor is a 10 ms sleep between checks.
        poll(&none, 0, 10);
    }
    // A child ended by a signal leaves exitCode at its initial value.
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace camkit

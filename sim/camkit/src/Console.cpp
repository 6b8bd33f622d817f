/*
 * Reads commands from descriptor 0 with poll and read, collects bytes until a line is whole and
 * runs it, and leaves the loop when the signal handler has set g_stop.
 */
#include "camkit/Console.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace camkit {
namespace {
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

void InstallStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void RunConsole(const std::function<std::string(const std::string& line, bool* quit)>& run) {
    std::string pending;
    char buf[1024];
    bool quit = false;
    while (!g_stop && !quit) {
        pollfd pfd{0, POLLIN, 0};
        // A timeout and a poll interrupted by a signal both go back to the loop test, so g_stop is
        // noticed within 500 ms even without input.
        if (poll(&pfd, 1, 500) <= 0) continue;
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        // One read may bring several lines or part of one; an unfinished line stays in pending for
        // the next read.
        while (!quit && (nl = pending.find('\n')) != std::string::npos) {
            const std::string reply = run(pending.substr(0, nl), &quit);
            pending.erase(0, nl + 1);
            if (!reply.empty()) std::printf("%s\n", reply.c_str());
            std::fflush(stdout);
        }
    }
}

}  // namespace camkit

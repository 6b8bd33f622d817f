// httpcamsim: a simulated Panasonic-style camera for other processes. Prints
// its ports and serves until stdin ends, "quit" is read, or SIGINT/SIGTERM.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Options.h"

namespace {
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    httpcam::Options opt;
    std::string error;
    if (!httpcam::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &opt, &error)) {
        std::fprintf(stderr, "httpcamsim: %s\n%s", error.c_str(), httpcam::Usage());
        return 2;
    }
    if (opt.help) {
        std::fputs(httpcam::Usage(), stdout);
        return 0;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    httpcam::HttpCam cam(opt.config);
    if (!cam.Start(&error)) {
        std::fprintf(stderr, "httpcamsim: cannot start: %s\n", error.c_str());
        return 1;
    }
    std::printf("httpcamsim listening http=%u rtsp=%u\n", cam.HttpPort(), cam.RtspPort());
    std::fflush(stdout);
    std::string pending;
    char buf[1024];
    bool quit = false;
    while (!g_stop && !quit) {
        pollfd pfd{0, POLLIN, 0};
        if (poll(&pfd, 1, 500) <= 0) continue;
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while (!quit && (nl = pending.find('\n')) != std::string::npos) {
            std::string reply;
            quit = !httpcam::RunConsoleCommand(cam, pending.substr(0, nl), &reply);
            pending.erase(0, nl + 1);
            if (!reply.empty()) std::printf("%s\n", reply.c_str());
            std::fflush(stdout);
        }
    }
    cam.Stop();
    return 0;
}

// nvrsim: a simulated NVR for other processes. Prints the ports it listens on
// and serves until stdin ends, "quit" is read, or SIGINT/SIGTERM arrives
// (with --no-console only the signals end it).
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Options.h"
#include "nvrcatalog/NvrCatalog.h"
#include "nvrsim/Segments.h"

namespace {
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    nvrsim::Options opt;
    std::string error;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!nvrsim::ParseOptions(args, &opt, &error)) {
        std::fprintf(stderr, "nvrsim: %s\n%s", error.c_str(), nvrsim::Usage());
        return 2;
    }
    // Nothing the starting process left open stays open here (its sockets to
    // other recorders would outlive its own close of them): the standard
    // streams only, once the options and the password file are read.
    ::close_range(3, ~0U, 0);
    if (opt.help) {
        std::fputs(nvrsim::Usage(), stdout);
        return 0;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // The NVR's catalogs: with NVRSIM_CATALOG_SERVER (an administrator's
    // connection string of a PostgreSQL server) the recorder makes the role
    // "sa" with the password NVRSIM_CATALOG_PASSWORD and both catalogs there,
    // and reports that server's port as its database port.
    if (const char* server = std::getenv("NVRSIM_CATALOG_SERVER")) {
        const char* saPassword = std::getenv("NVRSIM_CATALOG_PASSWORD");
        if (!saPassword || !*saPassword) {
            std::fprintf(stderr, "nvrsim: NVRSIM_CATALOG_SERVER needs NVRSIM_CATALOG_PASSWORD\n");
            return 2;
        }
        nvrcatalog::Seed seed;
        seed.channels = opt.config.channelCount;
        seed.nvrName = opt.config.deviceName;
        seed.adminPassword = opt.config.password;
        if (!nvrcatalog::CreateNvrCatalogs(server, saPassword, seed, error)) {
            std::fprintf(stderr, "nvrsim: cannot make the catalogs: %s\n", error.c_str());
            return 1;
        }
        opt.config.setupDbPort = static_cast<std::uint16_t>(nvrcatalog::ServerPort(server));
    }
    nvrsim::NvrSim sim(opt.config);
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "nvrsim: cannot start: %s\n", error.c_str());
        return 1;
    }
    if (!opt.segmentFolder.empty()) {
        // One segment a record range, named by channel and start.
        const nvrsim::NvrSimConfig cfg = sim.Config();
        for (const auto& r : cfg.records) {
            nvrsim::SegmentSpec s;
            s.folder = opt.segmentFolder;
            s.baseName = std::to_string(r.channel) + "_" + std::to_string(r.start);
            s.channel = r.channel;
            s.start = r.start;
            s.end = r.end;
            s.separateIndex = true;
            s.deviceName = cfg.deviceName;
            s.cameraId = r.channel;
            s.cameraName = "Camera " + std::to_string(r.channel);
            s.zone = cfg.zoneMinutes;
            s.dst = cfg.dstMinutes;
            if (!nvrsim::WriteSegment(*sim.Media(), s, &error)) {
                std::fprintf(stderr, "nvrsim: %s\n", error.c_str());
                sim.Stop();
                return 1;
            }
        }
    }
    std::printf("nvrsim listening control=%u live-video=%u live-audio=%u discovery=%u playback=%u\n", sim.ControlPort(),
                sim.LiveVideoPort(), sim.LiveAudioPort(), sim.DiscoveryPort(), sim.PlaybackPort());
    std::fflush(stdout);

    std::string pending;
    char buf[4096];
    while (!g_stop) {
        if (!opt.console) {
            poll(nullptr, 0, 500);
            continue;
        }
        pollfd pfd{0, POLLIN, 0};
        int r = poll(&pfd, 1, 500);
        if (r < 0) continue;  // EINTR from a signal
        if (r == 0) continue;
        ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) break;  // stdin ended
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        bool quit = false;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            std::string reply;
            if (!nvrsim::RunConsoleCommand(sim, line, &reply)) quit = true;
            if (!reply.empty()) {
                std::printf("%s\n", reply.c_str());
                std::fflush(stdout);
            }
            if (quit) break;
        }
        if (quit) break;
    }
    sim.Stop();
    return 0;
}

// httpcamsim: a simulated Panasonic-style camera for other processes. Prints
// its ports and serves until stdin ends, "quit" is read, or SIGINT/SIGTERM.

#include <cstdio>
#include <string>

#include "camkit/Console.h"
#include "Options.h"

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
    camkit::InstallStopSignals();
    httpcam::HttpCam cam(opt.config);
    if (!cam.Start(&error)) {
        std::fprintf(stderr, "httpcamsim: cannot start: %s\n", error.c_str());
        return 1;
    }
    std::printf("httpcamsim listening http=%u rtsp=%u\n", cam.HttpPort(), cam.RtspPort());
    std::fflush(stdout);
    camkit::RunConsole([&](const std::string& line, bool* quit) {
        std::string reply;
        *quit = !httpcam::RunConsoleCommand(cam, line, &reply);
        return reply;
    });
    cam.Stop();
    return 0;
}

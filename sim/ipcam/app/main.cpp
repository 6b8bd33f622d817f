// ipcamsim: a simulated IP camera of the maker for other processes. Prints its
// ports and serves until stdin ends, "quit" is read, or SIGINT/SIGTERM.
// Console: event A B C (three words of an event packet), raw HEX (bytes sent
// as they are), drop, back, clients, quit.

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "camkit/Console.h"
#include "ipcam/IpCam.h"

namespace {
const char kUsage[] =
    "usage: ipcamsim --media DIR [--rtsp-port N] [--event-port N] [--size WxH] [--clip-seconds N] [--no-audio]\n";

// Succeeds only when the whole string is a number within lo..hi, and leaves out untouched
// otherwise. Base 0 takes the base from the prefix: "16" and "0x10" both give 16, while "010"
// gives 8. The check for an empty string is needed because strtol reads nothing from it and stops
// at its end, which would pass as 0.
bool Number(const std::string& s, long lo, long hi, long* out) {
    char* e = nullptr;
    const long v = std::strtol(s.c_str(), &e, 0);
    if (s.empty() || *e || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Runs one console line against the camera and returns the reply; words beyond those a command
// reads are ignored.
std::string Run(ipcam::IpCam& cam, const std::string& line, bool* quit) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "quit") return *quit = true, "";
    if (cmd == "event") {
        std::string a, b, c;
        long v[3];
        in >> a >> b >> c;
        // A missing word leaves its string empty, which Number rejects, so "event 10 16" answers
        // "bad event" and sends nothing.
        if (!Number(a, 0, 0xFFFFFFFFL, &v[0]) || !Number(b, 0, 0xFFFFFFFFL, &v[1]) || !Number(c, 0, 0xFFFFFFFFL, &v[2]))
            return "bad event";
        return "sent to " +
               std::to_string(cam.SendEvent(static_cast<std::uint32_t>(v[0]), static_cast<std::uint32_t>(v[1]),
                                            static_cast<std::uint32_t>(v[2])));
    }
    if (cmd == "raw") {
        std::string hex, bytes;
        in >> hex;
        if (hex.size() % 2) return "bad hex";
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            long v;
            // With the prefix in front strtol reads each pair as hex: "5A59" gives 0x5A and 0x59,
            // the bytes "ZY". SendRaw comes after the loop, so one bad pair means nothing is sent.
            if (!Number("0x" + hex.substr(i, 2), 0, 255, &v)) return "bad hex";
            bytes.push_back(static_cast<char>(v));
        }
        return "sent to " + std::to_string(cam.SendRaw(bytes));
    }
    if (cmd == "drop") return cam.Drop(), "ok";
    if (cmd == "back") {
        std::string err;
        return cam.ComeBack(&err) ? "ok" : "error " + err;
    }
    if (cmd == "clients") return std::to_string(cam.EventClients());
    return cmd.empty() ? "" : "unknown command";
}
}  // namespace

int main(int argc, char** argv) {
    ipcam::IpCamConfig c;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option with its value missing or out of range matches none of the branches that need
        // one and ends in the last branch, with exit code 2.
        const bool hasValue = i + 1 < argc;
        long v = 0;
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--media" && hasValue) {
            c.mediaFolder = argv[++i];
        } else if ((a == "--rtsp-port" || a == "--event-port") && hasValue && Number(argv[i + 1], 0, 65535, &v)) {
            ++i;
            (a == "--rtsp-port" ? c.rtspPort : c.eventPort) = static_cast<std::uint16_t>(v);
        } else if (a == "--clip-seconds" && hasValue && Number(argv[i + 1], 1, 3600, &v)) {
            ++i;
            c.clipSeconds = static_cast<int>(v);
        } else if (a == "--size" && hasValue && std::sscanf(argv[i + 1], "%dx%d", &c.width, &c.height) == 2) {
            ++i;
        } else if (a == "--no-audio") {
            c.audio = false;
        } else {
            std::fprintf(stderr, "ipcamsim: bad option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    camkit::InstallStopSignals();
    ipcam::IpCam cam(c);
    std::string error;
    if (!cam.Start(&error)) {
        std::fprintf(stderr, "ipcamsim: cannot start: %s\n", error.c_str());
        return 1;
    }
    // The ports are asked for after Start, so one configured as 0 shows the port really in use.
    std::printf("ipcamsim listening rtsp=%u event=%u\n", cam.RtspPort(), cam.EventPort());
    // A pipe makes stdout fully buffered; without the flush a parent process waiting for the ports
    // would not see them.
    std::fflush(stdout);
    camkit::RunConsole([&](const std::string& line, bool* quit) { return Run(cam, line, quit); });
    cam.Stop();
    return 0;
}

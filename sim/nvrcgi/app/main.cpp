// nvrcgisim: the NVR's CGI mode for other processes. Prints its port and serves
// until stdin ends, "quit" is read, or SIGINT/SIGTERM arrives. The password
// comes from --password-file or NVRCGISIM_PASSWORD, never the command line.
// Console: fault none|garbage|stall|slow|reset [MATCH] [MS], release, drop,
// back, stats, quit.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "camkit/Console.h"
#include "nvrcgi/NvrCgi.h"

namespace {
const char kUsage[] =
    "usage: nvrcgisim [--port N] [--user NAME] [--password-file F] [--channels N] [--relays N]\n"
    "                 [--version V] [--fps N] [--stream-frames N]\n";

// Accepts a decimal number only if the whole string is used up and the value lies within lo and
// hi, both included: "80x" and "" are refused. An overflowing number is clamped by strtol to the
// limit of long, which the ranges used here exclude. On failure *out is left alone.
bool Number(const std::string& s, long lo, long hi, long* out) {
    char* e = nullptr;
    const long v = std::strtol(s.c_str(), &e, 10);
    if (s.empty() || *e || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Carries out one console line and returns the reply. Missing words stay empty and words after the
// fourth are ignored; an empty line gives an empty reply.
std::string Run(nvrcgi::NvrCgi& nvr, const std::string& line, bool* quit) {
    std::istringstream in(line);
    std::string cmd, a, b, c;
    in >> cmd >> a >> b >> c;
    if (cmd == "quit") return *quit = true, "";
    if (cmd == "fault") {
        camkit::HttpFault f;
        if (a == "none") f.kind = camkit::HttpFaultKind::None;
        else if (a == "garbage") f.kind = camkit::HttpFaultKind::Garbage;
        else if (a == "stall") f.kind = camkit::HttpFaultKind::Stall;
        else if (a == "slow") f.kind = camkit::HttpFaultKind::Slow;
        else if (a == "reset") f.kind = camkit::HttpFaultKind::Reset;
        else return "bad fault";
        // Without a MATCH word this is empty. As words are taken by position, a delay can only be
        // given after a match: "fault slow /x 500" sets match "/x" and 500 ms.
        f.match = b;
        long ms = 0;
        if (!c.empty()) {
            if (!Number(c, 0, 600000, &ms)) return "bad delay";
            f.delayMs = static_cast<int>(ms);
        }
        nvr.Http().SetFault(f);
        return "ok";
    }
    if (cmd == "release") return nvr.Http().ReleaseStalled(), "ok";
    if (cmd == "drop") return nvr.Http().Drop(), "ok";
    if (cmd == "back") {
        std::string err;
        return nvr.Http().ComeBack(&err) ? "ok" : "error " + err;
    }
    if (cmd == "stats") {
        const nvrcgi::NvrCgiState s = nvr.State();
        int opens = 0;
        // State counts opens per channel; the reply gives their sum, so 2 on one channel and 3 on
        // another print as 5.
        for (const auto& [ch, n] : s.streamOpens) opens += n;
        std::ostringstream o;
        o << "requests=" << nvr.Http().RequestCount() << " sysinfo=" << s.sysinfo << " stream-opens=" << opens
          << " stream-parts=" << s.streamParts << " ptz=" << s.ptz.size() << " relays=" << s.relays.size();
        return o.str();
    }
    return cmd.empty() ? "" : "unknown command";
}
}  // namespace

int main(int argc, char** argv) {
    nvrcgi::NvrCgiConfig c;
    std::string passwordFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        long v = 0;
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--port" && hasValue && Number(argv[i + 1], 0, 65535, &v)) {
            // The condition only looked at the next argument; it is consumed here, once it has
            // proved valid.
            ++i;
            c.port = static_cast<std::uint16_t>(v);
        } else if (a == "--user" && hasValue) {
            c.user = argv[++i];
        } else if (a == "--password-file" && hasValue) {
            passwordFile = argv[++i];
        } else if (a == "--channels" && hasValue && Number(argv[i + 1], 1, 64, &v)) {
            ++i;
            c.channels = static_cast<int>(v);
        } else if (a == "--relays" && hasValue && Number(argv[i + 1], 0, 16, &v)) {
            ++i;
            c.relayCount = static_cast<int>(v);
        } else if (a == "--version" && hasValue) {
            c.version = argv[++i];
        } else if (a == "--fps" && hasValue && Number(argv[i + 1], 1, 60, &v)) {
            ++i;
            c.streamFps = static_cast<int>(v);
        } else if (a == "--stream-frames" && hasValue && Number(argv[i + 1], 0, 1000000, &v)) {
            ++i;
            c.streamFrames = static_cast<int>(v);
        } else {
            // Also reached by a known option whose value is missing or out of range, such as
            // --channels 65, because its branch fails as a whole.
            std::fprintf(stderr, "nvrcgisim: bad option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    // The file takes precedence over the environment variable. Only its first line counts; an
    // empty file is an error, while a blank first line gives an empty password.
    if (!passwordFile.empty()) {
        std::ifstream f(passwordFile);
        if (!f || !std::getline(f, c.password)) {
            std::fprintf(stderr, "nvrcgisim: cannot read %s\n", passwordFile.c_str());
            return 2;
        }
        // A file with Windows line ends leaves a carriage return after getline, which would
        // otherwise become part of the password.
        if (!c.password.empty() && c.password.back() == '\r') c.password.pop_back();
    } else if (const char* env = std::getenv("NVRCGISIM_PASSWORD")) {
        c.password = env;
    }
    camkit::InstallStopSignals();
    nvrcgi::NvrCgi nvr(c);
    std::string error;
    if (!nvr.Start(&error)) {
        std::fprintf(stderr, "nvrcgisim: cannot start: %s\n", error.c_str());
        return 1;
    }
    std::printf("nvrcgisim listening http=%u\n", nvr.Port());
    // Output to a pipe is buffered, so without the flush a parent process waiting for the port
    // would not see this line yet.
    std::fflush(stdout);
    // Holds main here until the console ends. The lambda refers to nvr, which therefore has to
    // outlive this call.
    camkit::RunConsole([&](const std::string& line, bool* quit) { return Run(nvr, line, quit); });
    nvr.Stop();
    return 0;
}

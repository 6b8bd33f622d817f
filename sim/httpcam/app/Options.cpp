/*
 * Turns text into camera settings and camera actions. ParseOptions fills a local Options from the
 * argument list, adds the password from a file or the environment, and copies the result out only
 * when all of it was accepted. RunConsoleCommand splits one line into words and calls the matching
 * HttpCam method; its return value says whether to go on reading, while success or failure of the
 * command goes into the reply text. Both rely on small strict parsers that reject a bad value
 * instead of clamping it. The commands act on a camera that has already been started.
 */
#include "Options.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace httpcam {
namespace {

bool ToInt(const std::string& s, int lo, int hi, int* out) {
    // Nine digits at most, so the largest value atoi can see is 999999999, which fits in an int.
    // Leading zeros are accepted: "007" gives 7.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    const int v = std::atoi(s.c_str());
    // *out is written only on success, so a caller's default survives a rejected value.
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool ReadSecret(const std::string& file, std::string* out, std::string* error) {
    std::ifstream f(file);
    if (!f) {
        *error = "cannot read " + file;
        return false;
    }
    // Only the first line counts. An empty file leaves the password empty and is still a success.
    std::getline(f, *out);
    // getline strips the '\n' but leaves the '\r' of a file with Windows line ends, which would
    // otherwise become part of the password.
    if (!out->empty() && out->back() == '\r') out->pop_back();
    return true;
}

}  // namespace

const char* Usage() {
    return "usage: httpcamsim [options]\n"
           "  --http-port N        HTTP port (0 = free port, the default)\n"
           "  --rtsp-port N        RTSP port (0 = free port)\n"
           "  --user NAME          user of Basic authentication (default admin; empty = none)\n"
           "  --password-file F    the password (first line); or HTTPCAMSIM_PASSWORD\n"
           "  --format F           delivery format MPEG-4 | H.264 | JPEG\n"
           "  --lock-format        ignore requests to change the format\n"
           "  --max-resolution R   1280x960 | 640x480\n"
           "  --no-audio           audio input disabled\n"
           "  --relays N           digital outputs (default 1)\n"
           "  --fps N              Motion-JPEG pictures a second (default 10)\n"
           "  --push-frames N      pictures per push stream (0 = endless)\n"
           "  --media DIR          make the RTSP clips in DIR and serve RTSP\n"
           "  --clip-seconds N     length of the RTSP clips (default 20)\n"
           "console: sensor 1|2 on|off, motion on|off, format F, audio on|off,\n"
           "  push-fault none|negative|long|nolength, fault none|garbage|stall|slow|reset [MATCH] [MS],\n"
           "  release, drop, back, stats, quit\n";
}

// Matches the exact lower-case names; an unknown name returns false and leaves *kind untouched.
bool ParseHttpFault(const std::string& name, camkit::HttpFaultKind* kind) {
    if (name == "none") *kind = camkit::HttpFaultKind::None;
    else if (name == "garbage") *kind = camkit::HttpFaultKind::Garbage;
    else if (name == "stall") *kind = camkit::HttpFaultKind::Stall;
    else if (name == "slow") *kind = camkit::HttpFaultKind::Slow;
    else if (name == "reset") *kind = camkit::HttpFaultKind::Reset;
    else return false;
    return true;
}

bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error) {
    // Options are gathered in a local copy, so *out stays unchanged when any argument fails.
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value and moves i past it, so the loop does not read it
        // as an option. Whatever follows is taken, even text that starts with "--".
        auto value = [&](std::string* v) {
            if (i + 1 >= args.size()) {
                *error = a + " needs a value";
                return false;
            }
            *v = args[++i];
            return true;
        };
        std::string v;
        int n = 0;
        if (a == "--help" || a == "-h") {
            // Parsing goes on after --help, so a bad option later in the list still makes the call
            // fail.
            o.help = true;
        } else if (a == "--http-port" || a == "--rtsp-port") {
            // The assignment binds tighter than the comma, so the message is stored and false is
            // returned. It also replaces the "needs a value" text: a trailing --http-port reports
            // "bad --http-port". Port 0 is allowed and asks for a free port.
            if (!value(&v) || !ToInt(v, 0, 65535, &n)) return *error = "bad " + a, false;
            (a == "--http-port" ? o.config.httpPort : o.config.rtspPort) = static_cast<std::uint16_t>(n);
        } else if (a == "--user") {
            if (!value(&o.config.user)) return false;
        } else if (a == "--password-file") {
            // Only the path is stored here; the file is read after the loop, so with several
            // --password-file options the last one is used.
            if (!value(&o.passwordFile)) return false;
        } else if (a == "--password") {
            *error = "the password is read from --password-file or HTTPCAMSIM_PASSWORD";
            return false;
        } else if (a == "--format") {
            if (!value(&v) || (v != "MPEG-4" && v != "H.264" && v != "JPEG")) return *error = "bad --format", false;
            o.config.format = v;
        } else if (a == "--lock-format") {
            o.config.formatLocked = true;
        } else if (a == "--max-resolution") {
            if (!value(&v) || (v != "1280x960" && v != "640x480")) return *error = "bad --max-resolution", false;
            o.config.maxResolution = v;
        } else if (a == "--no-audio") {
            o.config.audioInput = false;
        } else if (a == "--relays") {
            // ToInt writes straight into the config, but only a number from 0 to 16; otherwise the
            // default stays and the call fails.
            if (!value(&v) || !ToInt(v, 0, 16, &o.config.relayCount)) return *error = "bad --relays", false;
        } else if (a == "--fps") {
            if (!value(&v) || !ToInt(v, 1, 60, &o.config.pushFps)) return *error = "bad --fps", false;
        } else if (a == "--push-frames") {
            if (!value(&v) || !ToInt(v, 0, 1000000, &o.config.pushFrames)) return *error = "bad --push-frames", false;
        } else if (a == "--media") {
            if (!value(&o.config.mediaFolder)) return false;
        } else if (a == "--clip-seconds") {
            if (!value(&v) || !ToInt(v, 1, 3600, &o.config.clipSeconds)) return *error = "bad --clip-seconds", false;
        } else {
            *error = "unknown option " + a;
            return false;
        }
    }
    // The file wins over the environment variable, which is looked up only when no file was named.
    // An unreadable file is an error and does not fall back to the variable. With neither source
    // the password stays empty.
    if (!o.passwordFile.empty()) {
        if (!ReadSecret(o.passwordFile, &o.config.password, error)) return false;
    } else if (const char* env = std::getenv("HTTPCAMSIM_PASSWORD")) {
        o.config.password = env;
    }
    *out = o;
    return true;
}

bool RunConsoleCommand(HttpCam& cam, const std::string& line, std::string* reply) {
    std::istringstream in(line);
    std::string cmd, a, b, c;
    in >> cmd >> a >> b >> c;
    reply->clear();
    // A blank line is no error: the reply is empty and the console goes on.
    if (cmd.empty()) return true;
    if (cmd == "quit") return false;
    // The arguments are part of the condition, so "sensor 3 on" matches no branch and ends as
    // "unknown command".
    if (cmd == "sensor" && (a == "1" || a == "2") && (b == "on" || b == "off")) {
        cam.SetSensor(a == "1" ? 1 : 2, b == "on");
        *reply = "ok";
    } else if (cmd == "motion" && (a == "on" || a == "off")) {
        cam.SetMotion(a == "on");
        *reply = "ok";
    } else if (cmd == "format" && (a == "MPEG-4" || a == "H.264" || a == "JPEG")) {
        cam.SetFormat(a);
        *reply = "ok";
    } else if (cmd == "audio" && (a == "on" || a == "off")) {
        cam.SetAudioInput(a == "on");
        *reply = "ok";
    } else if (cmd == "push-fault") {
        PushFault f;
        if (a == "none") f = PushFault::None;
        else if (a == "negative") f = PushFault::NegativeLength;
        else if (a == "long") f = PushFault::LongLength;
        else if (a == "nolength") f = PushFault::NoLength;
        else return *reply = "bad push fault", true;
        cam.SetPushFault(f);
        *reply = "ok";
    } else if (cmd == "fault") {
        camkit::HttpFault f;
        int ms = 0;
        if (!ParseHttpFault(a, &f.kind)) return *reply = "bad fault", true;
        // MATCH comes before MS: "fault slow /Get 500" sets match "/Get" and a delay of 500, while
        // "fault slow 500" sets match "500" and leaves the delay at its default.
        f.match = b;
        if (!c.empty()) {
            if (!ToInt(c, 0, 600000, &ms)) return *reply = "bad delay", true;
            f.delayMs = ms;
        }
        cam.SetFault(f);
        *reply = "ok";
    } else if (cmd == "release") {
        cam.ReleaseStalled();
        *reply = "ok";
    } else if (cmd == "drop") {
        cam.Drop();
        *reply = "ok";
    } else if (cmd == "back") {
        std::string err;
        *reply = cam.ComeBack(&err) ? "ok" : "error " + err;
    } else if (cmd == "stats") {
        // One snapshot taken under the camera's lock, so the state figures in the line belong
        // together. RequestCount is read separately from the HTTP server.
        const HttpCamState s = cam.State();
        std::ostringstream o;
        // relay1 is -1 when the camera has no outputs, which also avoids indexing an empty vector.
        o << "requests=" << cam.Http().RequestCount() << " format=" << s.format << " push-streams=" << s.pushStreams
          << " push-parts=" << s.pushParts << " audio-streams=" << s.audioStreams << " audio-parts=" << s.audioParts
          << " relay1=" << (s.relays.empty() ? -1 : s.relays[0]) << " preset=" << s.lastPreset
          << " ptz=" << s.ptz.size();
        *reply = o.str();
    } else {
        *reply = "unknown command";
    }
    return true;
}

}  // namespace httpcam

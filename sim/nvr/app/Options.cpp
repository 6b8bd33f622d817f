/*
 * Turns the program's arguments and console lines into checked settings and simulator calls.
 * ParseOptions fills an Options in one pass over the arguments, then checks how they combine and
 * fetches the password; main builds the simulator from that result. RunConsoleCommand works later,
 * on the running simulator, one line at a time, and puts its answer in a string for the caller to
 * print. Both rest on the same range-checked number parser and the same table of fault names, so
 * numbers and fault kinds are spelled alike in both places. The parsers report bad input through
 * their return value or a message and leave printing and exiting to main.
 */
#include "Options.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nvrsim {
namespace {

// Converts the whole of s to a number within lo..hi, both inclusive, and writes out only on
// success. Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8 and "10" is 10.
// Callers pass bounds that fit the type they cast to afterwards, so those casts lose nothing.
bool Number(const std::string& s, long long lo, long long hi, long long* out) {
    // An empty string would otherwise pass as 0, since strtoll converts nothing and leaves end on
    // the terminator.
    if (s.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    // errno catches values beyond long long, and *end catches text left over: "12ab" stops at 'a',
    // and "abc" stops at its first character. A minus sign parses, so lo decides whether negatives
    // are allowed.
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

struct FaultName {
    const char* name;
    FaultKind kind;
};
// Spellings for both --fault and the console's fault command. Usage() lists the same words by
// hand, so a new entry belongs there too. StallMidPacket and HalfClose have no spelling here and
// can be chosen only in code, through FaultConfig.
constexpr FaultName kFaults[] = {
    {"none", FaultKind::None},
    {"silent", FaultKind::Silent},
    {"slow", FaultKind::Slow},
    {"malformed", FaultKind::Malformed},
    {"garbage", FaultKind::GarbagePrefix},
    {"oversized", FaultKind::Oversized},
    {"wrong-length", FaultKind::WrongLength},
    {"disconnect", FaultKind::Disconnect},
    {"refuse-login", FaultKind::RefuseLogin},
};

// "KIND" or "KIND:COMMAND".
bool ParseFault(const std::string& v, FaultConfig* f) {
    // Without a colon the whole text is the kind and code stays empty. "slow:0x10" splits into
    // "slow" and "0x10", giving command 16.
    std::string kind = v, code;
    auto colon = v.find(':');
    if (colon != std::string::npos) {
        kind = v.substr(0, colon);
        code = v.substr(colon + 1);
    }
    // Sets only kind and command in f, so delay, length delta and refuse status keep their values
    // whichever order the options come in. The kind is stored before the code is checked, so after
    // a false return f may already be changed.
    if (!ParseFaultKind(kind, &f->kind)) return false;
    // Stays 0 when no code was given, and command 0 applies the fault to every packet the recorder
    // sends.
    long long c = 0;
    if (!code.empty() && !Number(code, 0, 0xFFFFFFFFll, &c)) return false;
    f->command = static_cast<std::uint32_t>(c);
    return true;
}

// "CH:START:END" in recorder seconds.
bool ParseRecord(const std::string& v, RecordRange* r) {
    std::stringstream ss(v);
    std::string a, b, c;
    // The third getline has no ':' delimiter and takes the rest, so a surplus field is not dropped
    // silently: "1:0:10:5" leaves "10:5" in c, which Number rejects.
    if (!std::getline(ss, a, ':') || !std::getline(ss, b, ':') || !std::getline(ss, c)) return false;
    long long ch, s, e;
    // The end is exclusive, so e equal to s would be an empty range. "1:100:160" is accepted and
    // covers 60 seconds, while "1:100:100" is refused.
    if (!Number(a, 1, 64, &ch) || !Number(b, 0, 0xFFFFFFFFll, &s) || !Number(c, 0, 0xFFFFFFFFll, &e) || e <= s)
        return false;
    *r = {static_cast<std::uint8_t>(ch), static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e)};
    return true;
}

}  // namespace

// Exact, case-sensitive lookup; kind is left untouched when the name is not in the table.
bool ParseFaultKind(const std::string& name, FaultKind* kind) {
    for (const auto& f : kFaults)
        if (name == f.name) {
            *kind = f.kind;
            return true;
        }
    return false;
}

// Shown on stdout for --help and on stderr after a bad option. The defaults in parentheses are
// plain text, not read from NvrSimConfig or MediaOptions, so a changed default there must be
// changed here as well.
const char* Usage() {
    return "usage: nvrsim [options]\n"
           "  --address A            listen address (127.0.0.1)\n"
           "  --port P               control port (0 = any free port)\n"
           "  --live-video-port P    --live-audio-port P    --playback-port P\n"
           "  --discovery-port P     answer the UDP discovery request on P (off by default)\n"
           "  --channels N           cameras (16)   --sensors N  --relays N  --audio-in N  --audio-out N\n"
           "  --zone MIN             time zone, minutes east of UTC   --dst MIN   --correction S\n"
           "  --fixed-time UTC       freeze the recorder's clock\n"
           "  --user NAME            login user (admin)\n"
           "  --password-file PATH   login password from the file's first line\n"
           "                         (or the environment variable NVRSIM_PASSWORD; empty otherwise)\n"
           "  --version TEXT         software version reported at login (1.8.0.0)\n"
           "  --model TEXT  --serial TEXT  --name TEXT  --mac TEXT  --model-code N\n"
           "  --setup-db-port P      port of the setup database (1433; with NVRSIM_CATALOG_SERVER,\n"
           "                         an administrator's connection string of a PostgreSQL server, and\n"
           "                         NVRSIM_CATALOG_PASSWORD, the catalogs are made there and its port\n"
           "                         is reported)\n"
           "  --heartbeat MS         send heartbeats every MS   --heartbeat-stall\n"
           "  --records-per-packet N split record lists\n"
           "  --record CH:START:END  recorded video of a channel (repeatable, recorder seconds)\n"
           "  --recent-hours N       every camera recorded over the last N hours up to the start\n"
           "  --fault KIND[:CODE]    none silent slow malformed garbage oversized wrong-length\n"
           "                         disconnect refuse-login, optionally only for request CODE\n"
           "  --fault-delay MS  --fault-length-delta N  --refuse-status N  --discovery-status N\n"
           "  --media DIR            make the streamed clip with ffmpeg in DIR (no frames without it)\n"
           "  --media-seconds N      clip length (2)   --video-kbps N  H.264 bit rate (256)\n"
           "  --video-size WxH       picture size of the clip (352x240)   --video-noise  grain over it\n"
           "  --fast                 live frames and paced playback as fast as the client reads\n"
           "  --segments DIR         write the segment files of every --record range into DIR\n"
           "  --no-console           do not read stdin (for a parent without one); SIGINT/SIGTERM end it\n"
           "Console (stdin): event CODE CH [TIME] | camera CH [removed] | reload | heartbeat N |\n"
           "  record CH START END | fault KIND [CODE] | drop | stats | quit. EOF ends the program.\n";
}

// Options take effect in the order given, straight into out, so a repeated option overrides the
// earlier one (only --record accumulates) and a false return leaves out partly filled. Options
// without a value are handled first; all others pass through the shared step that fetches the next
// argument.
bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error) {
    NvrSimConfig& c = out->config;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Parsing goes on after --help, so a bad option elsewhere on the line still makes the call
        // fail and main prints the error instead.
        if (a == "--help" || a == "-h") {
            out->help = true;
            continue;
        }
        if (a == "--heartbeat-stall") {
            c.heartbeatStall = true;
            continue;
        }
        if (a == "--fast") {
            c.fastStreams = true;
            continue;
        }
        if (a == "--video-noise") {
            c.mediaOptions.noise = true;
            continue;
        }
        if (a == "--no-console") {
            out->console = false;
            continue;
        }
        // Tested before a value is fetched, so the refusal is the same whether or not a password
        // follows, and the message does not repeat it.
        if (a == "--password") {
            *error = "--password is not taken on the command line; use --password-file or NVRSIM_PASSWORD";
            return false;
        }
        // The valueless options must stay above this check; below it, "--fast" as the last
        // argument would be reported as lacking a value.
        if (i + 1 >= args.size()) {
            *error = "missing value for " + a;
            return false;
        }
        // Advancing i here keeps the loop from reading the value as an option. Whatever comes next
        // is taken, even text that starts with dashes.
        const std::string& v = args[++i];
        long long n = 0;
        // Parses v into n and, on failure, writes the message naming option and value, so each
        // numeric branch only has to return false.
        auto num = [&](long long lo, long long hi) {
            if (Number(v, lo, hi, &n)) return true;
            *error = "bad value for " + a + ": " + v;
            return false;
        };
        if (a == "--address") c.address = v;
        else if (a == "--port") {
            if (!num(0, 65535)) return false;
            c.controlPort = static_cast<std::uint16_t>(n);
        } else if (a == "--live-video-port") {
            if (!num(0, 65535)) return false;
            c.liveVideoPort = static_cast<std::uint16_t>(n);
        } else if (a == "--playback-port") {
            if (!num(0, 65535)) return false;
            c.playbackPort = static_cast<std::uint16_t>(n);
        } else if (a == "--media") c.mediaFolder = v;
        else if (a == "--media-seconds") {
            if (!num(1, 60)) return false;
            c.mediaOptions.seconds = static_cast<int>(n);
        } else if (a == "--video-kbps") {
            if (!num(16, 100000)) return false;
            c.mediaOptions.videoKbps = static_cast<int>(n);
        } else if (a == "--video-size") {
            // WIDTHxHEIGHT, even numbers as the encoder's 4:2:0 pictures need.
            auto x = v.find('x');
            // Splits at the first 'x': "352x240" gives 352 and 240. A hexadecimal width cannot be
            // written, because "0x160x240" would split after "0", which is below 16.
            long long w = 0, h = 0;
            if (x == std::string::npos || !Number(v.substr(0, x), 16, 4096, &w) ||
                !Number(v.substr(x + 1), 16, 4096, &h) || (w & 1) || (h & 1)) {
                *error = "bad value for " + a + ": " + v;
                return false;
            }
            c.mediaOptions.width = static_cast<int>(w);
            c.mediaOptions.height = static_cast<int>(h);
        } else if (a == "--segments") out->segmentFolder = v;
        else if (a == "--live-audio-port") {
            if (!num(0, 65535)) return false;
            c.liveAudioPort = static_cast<std::uint16_t>(n);
        } else if (a == "--discovery-port") {
            // -1 is allowed here, unlike for the TCP ports, because it means no discovery answer
            // while 0 asks for any free port.
            if (!num(-1, 65535)) return false;
            c.discoveryPort = static_cast<int>(n);
        } else if (a == "--channels") {
            if (!num(0, 64)) return false;
            c.channelCount = static_cast<int>(n);
        } else if (a == "--sensors") {
            // The config's default of -1 makes the sensor count follow channelCount. That value
            // can't be typed, so leaving the option out keeps it, and an explicit 0 means no
            // sensors. --audio-in works the same way.
            if (!num(0, 64)) return false;
            c.sensorCount = static_cast<int>(n);
        } else if (a == "--relays") {
            if (!num(0, 64)) return false;
            c.relayCount = static_cast<int>(n);
        } else if (a == "--audio-in") {
            if (!num(0, 64)) return false;
            c.audioInCount = static_cast<int>(n);
        } else if (a == "--audio-out") {
            if (!num(0, 64)) return false;
            c.audioOutCount = static_cast<int>(n);
        } else if (a == "--zone") {
            // Offsets from UTC-12:00 (-720) to UTC+14:00 (840).
            if (!num(-720, 840)) return false;
            c.zoneMinutes = static_cast<std::int16_t>(n);
        } else if (a == "--dst") {
            if (!num(0, 120)) return false;
            c.dstMinutes = static_cast<std::uint8_t>(n);
        } else if (a == "--correction") {
            if (!num(-86400, 86400)) return false;
            c.correction = static_cast<std::int32_t>(n);
        } else if (a == "--fixed-time") {
            if (!num(0, 0xFFFFFFFFll)) return false;
            // fixedUtc is an optional, so giving 0 freezes the clock at the start of 1970 rather
            // than leaving it running.
            c.fixedUtc = static_cast<std::uint32_t>(n);
        } else if (a == "--user") c.user = v;
        else if (a == "--password-file") out->passwordFile = v;
        else if (a == "--version") c.version = v;
        else if (a == "--model") c.modelName = v;
        else if (a == "--serial") c.serial = v;
        else if (a == "--name") c.deviceName = v;
        else if (a == "--mac") c.mac = v;
        else if (a == "--model-code") {
            if (!num(0, 0xFFFFFFFFll)) return false;
            c.modelCode = static_cast<std::uint32_t>(n);
        } else if (a == "--setup-db-port") {
            if (!num(0, 65535)) return false;
            c.setupDbPort = static_cast<std::uint16_t>(n);
        } else if (a == "--heartbeat") {
            if (!num(0, 3600000)) return false;
            c.heartbeatIntervalMs = static_cast<std::uint32_t>(n);
        } else if (a == "--records-per-packet") {
            if (!num(0, 65535)) return false;
            c.recordsPerPacket = static_cast<int>(n);
        } else if (a == "--record") {
            RecordRange r;
            if (!ParseRecord(v, &r)) {
                *error = "bad --record (CH:START:END): " + v;
                return false;
            }
            c.records.push_back(r);
        } else if (a == "--recent-hours") {
            if (!num(0, 24 * 31)) return false;
            c.recentHours = static_cast<int>(n);
        } else if (a == "--fault") {
            if (!ParseFault(v, &c.fault)) {
                *error = "bad --fault: " + v;
                return false;
            }
        } else if (a == "--fault-delay") {
            if (!num(0, 600000)) return false;
            c.fault.delayMs = static_cast<std::uint32_t>(n);
        } else if (a == "--fault-length-delta") {
            if (!num(-65535, 65535)) return false;
            c.fault.lengthDelta = static_cast<std::int32_t>(n);
        } else if (a == "--refuse-status") {
            if (!num(0, 0xFFFFFFFFll)) return false;
            c.fault.refuseStatus = static_cast<std::uint32_t>(n);
        } else if (a == "--discovery-status") {
            if (!num(0, 0xFFFFFFFFll)) return false;
            c.discoveryStatus = static_cast<std::uint32_t>(n);
        } else {
            *error = "unknown option " + a;
            return false;
        }
    }
    // Checked after the loop so that --segments and --media may come in either order. main
    // dereferences the simulator's clip when it writes segments, and without a media folder no
    // clip is made.
    if (!out->segmentFolder.empty() && c.mediaFolder.empty()) {
        *error = "--segments needs --media";
        return false;
    }
    // The file takes precedence: once one is named the environment is not consulted, even if the
    // first line turns out empty. With neither source the password keeps its empty default.
    if (!out->passwordFile.empty()) {
        std::ifstream f(out->passwordFile);
        if (!f) {
            *error = "cannot read the password file";
            return false;
        }
        std::getline(f, c.password);
        // getline removes only '\n', so a file with CRLF line ends would leave a '\r' in the
        // password. The empty test comes first because back() on an empty string is undefined.
        if (!c.password.empty() && c.password.back() == '\r') c.password.pop_back();
    } else if (const char* env = std::getenv("NVRSIM_PASSWORD")) {
        c.password = env;
    }
    return true;
}

// Splits the line on whitespace into a verb and its words, then checks the words before calling
// the simulator. Malformed commands still return true, with an error as the reply, so a typing
// mistake does not end the program.
bool RunConsoleCommand(NvrSim& sim, const std::string& line, std::string* reply) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    long long a = 0, b = 0, c = 0;
    // Returns true so that a branch can leave with "return bad()" and keep the console running.
    auto bad = [&] {
        *reply = "error: " + line;
        return true;
    };
    // A blank line gets an empty reply, for which main prints nothing.
    if (verb.empty()) {
        reply->clear();
        return true;
    }
    if (verb == "quit" || verb == "exit") {
        *reply = "bye";
        return false;
    }
    if (verb == "event") {
        if (w.size() < 2 || !Number(w[0], 0, 0xFFFFFFFFll, &a) || !Number(w[1], 0, 255, &b)) return bad();
        // Stays empty when no time is typed, so InjectEvent can tell "not given" from an explicit
        // 0.
        std::optional<std::uint32_t> t;
        if (w.size() > 2) {
            if (!Number(w[2], 0, 0xFFFFFFFFll, &c)) return bad();
            t = static_cast<std::uint32_t>(c);
        }
        *reply =
            "sent " + std::to_string(sim.InjectEvent(static_cast<std::uint32_t>(a), static_cast<std::uint8_t>(b), t));
    } else if (verb == "camera") {
        if (w.empty() || !Number(w[0], 1, 64, &a)) return bad();
        // Only the exact word "removed" marks a removal; any other second word is ignored and the
        // camera is announced as changed.
        bool removed = w.size() > 1 && w[1] == "removed";
        *reply = "sent " + std::to_string(sim.NotifyCameraChanged(static_cast<int>(a), removed));
    } else if (verb == "reload") {
        *reply = "sent " + std::to_string(sim.NotifyReload());
    } else if (verb == "heartbeat") {
        if (w.empty() || !Number(w[0], 0, 0xFFFFFFFFll, &a)) return bad();
        *reply = "sent " + std::to_string(sim.SendHeartbeat(static_cast<std::uint32_t>(a)));
    } else if (verb == "record") {
        if (w.size() != 3 || !Number(w[0], 1, 64, &a) || !Number(w[1], 0, 0xFFFFFFFFll, &b) ||
            !Number(w[2], 0, 0xFFFFFFFFll, &c) || c <= b)
            return bad();
        // Config() returns a copy, so the push_back alone does not reach the simulator. The
        // extended list is handed back whole; passing just the new range would leave out those
        // already there.
        auto cfg = sim.Config();
        cfg.records.push_back(
            {static_cast<std::uint8_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c)});
        sim.SetRecordRanges(cfg.records);
        *reply = "ok";
    } else if (verb == "fault") {
        // Starting from the current fault keeps the delay, length delta and refuse status set by
        // options. The edits go to a copy, so a bad kind or code leaves the running fault as it
        // was.
        FaultConfig f = sim.Config().fault;
        if (w.empty() || !ParseFaultKind(w[0], &f.kind)) return bad();
        // Clears the code of an earlier command: after "fault slow 0x10", a plain "fault silent"
        // applies to every packet and not just to code 16. Here the code is a separate word, not
        // joined by a colon as in --fault.
        f.command = 0;
        if (w.size() > 1) {
            if (!Number(w[1], 0, 0xFFFFFFFFll, &a)) return bad();
            f.command = static_cast<std::uint32_t>(a);
        }
        sim.SetFault(f);
        *reply = "ok";
    } else if (verb == "drop") {
        sim.DropConnections();
        *reply = "ok";
    } else if (verb == "stats") {
        // One snapshot supplies all the numbers, so they belong to the same moment.
        auto s = sim.Stats();
        *reply = "accepted " + std::to_string(s.accepted) + " open " + std::to_string(s.open) + " logins " +
                 std::to_string(s.logins) + " refused " + std::to_string(s.refusedLogins) + " keepalives " +
                 std::to_string(s.keepAlives);
    } else {
        return bad();
    }
    return true;
}

}  // namespace nvrsim

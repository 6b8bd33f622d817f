/*
 * Answers an NVR's CGI requests from memory and logs them so that tests can check what arrived.
 * The HTTP server calls Handle, which sorts requests by path and channel, checks the arguments,
 * and either records the command in state_ or hands over to LiveVideo, whose callback writes the
 * JPEG parts. State and WaitFor read the same state_ under m_, and changes to it are signalled
 * through cv_. Start makes the pictures before the server runs, because the stream callback reads
 * them without a lock.
 */
#include "nvrcgi/NvrCgi.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "camkit/Media.h"

namespace nvrcgi {
namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

// Accepts decimal digits only and returns -1 for anything else, so lo must not be negative.
// Leading zeros pass: "007" gives 7.
int Number(const std::string& text, int lo, int hi) {
    // With six digits at most, atoi sees no more than 999999 and cannot overflow an int.
    if (text.empty() || text.size() > 6) return -1;
    for (char c : text)
        if (c < '0' || c > '9') return -1;
    const int v = std::atoi(text.c_str());
    return v >= lo && v <= hi ? v : -1;
}

camkit::HttpAnswer Text(int status, std::string body) {
    camkit::HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}
camkit::HttpAnswer Ok() { return Text(200, "OK\r\n"); }
camkit::HttpAnswer Error() { return Text(400, "ERROR\r\n"); }

const std::string kCgi = "/zyvora-cgi/";

}  // namespace

std::string NvrCgi::SysInfoBody(const NvrCgiConfig& c) {
    return "NVR_VERSSION=" + c.version + "\r\nMODEL=" + c.model + "\r\nCHANNELS=" + std::to_string(c.channels) + "\r\n";
}

// Compares whole commands, case included, so "move=up&speed=5" passes and "move=UP&speed=5" does
// not.
bool NvrCgi::ValidPtzCommand(const std::string& t) {
    static const char* fixed[] = {"move=stop",        "zoom=Zoom_in",    "zoom=Zoom_out",    "zoom=Zoom_stop",
                                  "focus=focus_near", "focus=focus_far", "focus=focus_stop", "iris=iris_start",
                                  "iris=iris_stop",   "tourstop"};
    for (const char* f : fixed)
        if (t == f) return true;
    static const char* moves[] = {"Left", "Right", "up", "down", "Upleft", "Upright", "Downleft", "Downright", "home"};
    for (const char* m : moves) {
        // Having "&speed=" in the head makes the speed mandatory: "move=up&speed=5" leaves "5" for
        // Number, while a bare "move=up" matches no head.
        const std::string head = std::string("move=") + m + "&speed=";
        if (t.compare(0, head.size(), head) == 0 && t.size() > head.size())
            return Number(t.substr(head.size()), 0, 255) >= 0;
    }
    for (const char* n : {"presetmove=", "tourstart="}) {
        const std::string head = n;
        if (t.compare(0, head.size(), head) == 0) return Number(t.substr(head.size()), 0, 255) >= 0;
    }
    return false;
}

NvrCgi::NvrCgi(NvrCgiConfig config) : config_(std::move(config)) {}
// Members die in reverse order, pictures_, m_ and state_ before http_, so the server is stopped
// while its callbacks can still use them.
NvrCgi::~NvrCgi() { Stop(); }

bool NvrCgi::Start(std::string* error) {
    if (http_) return true;
    // At least one picture is requested, since the stream picks one modulo the picture count.
    if (!camkit::MakeJpegFrames(320, 240, std::max(config_.jpegPictures, 1), &pictures_, error)) return false;
    camkit::HttpServerConfig hc;
    hc.address = config_.address;
    hc.port = config_.port;
    hc.user = config_.user;
    hc.password = config_.password;
    hc.realm = "NVR";
    http_ = std::make_unique<camkit::HttpServer>(hc, [this](const camkit::HttpRequest& r) { return Handle(r); });
    if (!http_->Start(error)) {
        // Dropping the failed server lets a later Start try again; a leftover one would make it
        // return true at once.
        http_.reset();
        return false;
    }
    return true;
}

void NvrCgi::Stop() {
    if (http_) http_->Stop();
}

NvrCgiState NvrCgi::State() const {
    std::lock_guard<std::mutex> lock(m_);
    return state_;
}

// The predicate runs with m_ held, so it must not call State, which would lock the same mutex
// again. On timeout the result is the predicate's last answer.
bool NvrCgi::WaitFor(const std::function<bool(const NvrCgiState&)>& pred, int ms) const {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(state_); });
}

camkit::HttpAnswer NvrCgi::Handle(const camkit::HttpRequest& req) {
    if (req.method != "GET") return Text(405, "ERROR\r\n");
    if (req.path == kCgi + "info/sysinfo.cgi") {
        std::lock_guard<std::mutex> lock(m_);
        ++state_.sysinfo;
        cv_.notify_all();
        return Text(200, SysInfoBody(config_));
    }
    // Every live request starts with its channel; the PTZ command follows the
    // channel after a second '?' (or, equally taken, after '&').
    const std::string chHead = "channelno=";
    // Without a leading channel, the three live paths answer 400 and other paths 404.
    if (req.query.compare(0, chHead.size(), chHead) != 0) {
        const bool live = req.path == kCgi + "live/livevideostream.cgi" || req.path == kCgi + "live/ptzcmd.cgi" ||
                          req.path == kCgi + "live/setrelay.cgi";
        return live ? Error() : Text(404, "404 Not Found\r\n");
    }
    // For "channelno=2?move=up&speed=5" the first separator is the second '?', giving channel 2
    // and rest "move=up&speed=5". Later '&' signs stay in rest.
    std::size_t end = req.query.find_first_of("?&", chHead.size());
    const int channel =
        Number(req.query.substr(chHead.size(), end == std::string::npos ? std::string::npos : end - chHead.size()), 1,
               config_.channels);
    const std::string rest = end == std::string::npos ? "" : req.query.substr(end + 1);
    if (req.path == kCgi + "live/livevideostream.cgi") {
        if (channel < 0 || !rest.empty()) return Error();
        return LiveVideo(channel);
    }
    if (req.path == kCgi + "live/ptzcmd.cgi") {
        if (channel < 0 || !ValidPtzCommand(rest)) return Error();
        std::lock_guard<std::mutex> lock(m_);
        state_.ptz.push_back(std::to_string(channel) + ":" + rest);
        cv_.notify_all();
        return Ok();
    }
    if (req.path == kCgi + "live/setrelay.cgi") {
        // An omitted relayno means relay 1, while state stays -1 until a switch value is seen, so
        // a request without one is refused below.
        int relay = 1;
        int state = -1;
        for (const auto& [k, v] : camkit::SplitQuery(rest)) {
            if (k == "setrealy" && (v == "On" || v == "Off")) state = v == "On";
            else if (k == "relayno") relay = Number(v, 1, config_.relayCount);
            else return Error();
        }
        // Everything is checked before the lock is taken, so a refused request leaves the relay
        // map untouched.
        if (channel < 0 || state < 0 || relay < 0) return Error();
        std::lock_guard<std::mutex> lock(m_);
        state_.relays[{channel, relay}] = state == 1;
        cv_.notify_all();
        return Ok();
    }
    return Text(404, "404 Not Found\r\n");
}

camkit::HttpAnswer NvrCgi::LiveVideo(int channel) {
    {
        std::lock_guard<std::mutex> lock(m_);
        ++state_.streamOpens[channel];
        cv_.notify_all();
    }
    camkit::HttpAnswer a;
    a.contentType = std::string("multipart/x-mixed-replace; boundary=") + kBoundary;
    // Captures this, so the object must outlive its running streams.
    a.stream = [this](camkit::HttpStream& out) {
        // Milliseconds between pictures: 50 pictures a second give 20. The max avoids a division
        // by zero.
        const int gap = 1000 / std::max(config_.streamFps, 1);
        for (std::uint64_t i = 0; config_.streamFrames == 0 || i < static_cast<std::uint64_t>(config_.streamFrames);
             ++i) {
            const std::string& jpeg = pictures_[i % pictures_.size()];
            const std::string part = std::string("--") + kBoundary +
                                     "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) +
                                     "\r\n\r\n" + jpeg + "\r\n";
            // Written without holding m_, so a slow client does not block other requests; the part
            // is counted only once the write has succeeded.
            if (!out.Write(part)) return;
            {
                std::lock_guard<std::mutex> lock(m_);
                ++state_.streamParts;
                cv_.notify_all();
            }
            if (!out.Pause(gap)) return;
        }
    };
    return a;
}

}  // namespace nvrcgi

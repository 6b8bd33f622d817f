/*
 * Simulates the camera: Start prepares pictures, audio and optional RTSP clips, then opens the
 * servers, and Handle routes each HTTP request to a method that reads or changes the device state.
 * Device setters, request handlers and running streams share state_, pushFault_ and audioInput_
 * under m_, and requests and stream parts signal cv_ so that WaitFor can check its condition
 * again. Streaming answers carry a callback that captures this and runs after the handler has
 * returned, so the camera must outlive its streams. The media buffers are filled before the HTTP
 * server starts and are only read by the streams.
 */
#include "httpcam/HttpCam.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "camkit/Media.h"
#include "camkit/RtspServer.h"

namespace httpcam {
namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

// Returns the first value for a repeated name and null for an absent one, so a missing argument
// differs from an empty one. The pointer refers into q and is valid only as long as q is.
const std::string* Arg(const Query& q, const std::string& name) {
    for (const auto& [k, v] : q)
        if (k == name) return &v;
    return nullptr;
}

// A decimal number without sign or padding in [lo, hi]; -1 otherwise.
int Number(const std::string* text, int lo, int hi) {
    // Six digits at most keep atoi within int. A null pointer is accepted, so the result of Arg
    // can be passed in unchecked; a missing argument simply gives -1. Since -1 means failure, lo
    // must not be negative.
    if (!text || text->empty() || text->size() > 6) return -1;
    for (char c : *text)
        if (c < '0' || c > '9') return -1;
    const int v = std::atoi(text->c_str());
    return v >= lo && v <= hi ? v : -1;
}

camkit::HttpAnswer Text(int status, std::string body) {
    camkit::HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}
camkit::HttpAnswer Ok() { return Text(200, "Return:0\r\n"); }
camkit::HttpAnswer Bad() { return Text(400, "Return:-1\r\n"); }
camkit::HttpAnswer NotFound() { return Text(404, "404 Not Found\r\n"); }

bool Exists(const std::string& path) {
    struct stat st {};
    // A file of zero bytes counts as missing, so an empty leftover is made again instead of being
    // served.
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

std::string HttpCam::DeliveryBody(const std::string& format, const std::string& maxResolution) {
    return "Kind:1\r\nFormat:" + format + "\r\nMaxResolution:" + maxResolution + "\r\n";
}
std::string HttpCam::SensorBody(int kind, int value) {
    return "Kind:" + std::to_string(kind) + "\r\nData:" + std::to_string(value) + "\r\n";
}
std::string HttpCam::PresetBody(int number, const std::string& name) {
    // Unlike the other bodies this one ends with an additional empty line. The name is inserted as
    // it is, without encoding or a length limit.
    return "Kind:" + std::to_string(number) + "\r\nData:" + name + "\r\n\r\n";
}
std::string HttpCam::AudioSetupBody(bool input) {
    return std::string("Kind:1\r\nInputEnable:") + (input ? "1" : "0") + "\r\nOutputEnable:0\r\n";
}

HttpCam::HttpCam(HttpCamConfig config) : config_(std::move(config)) {
    state_.format = config_.format;
    // A negative count becomes 0 first; cast directly to size_t, -1 would ask for a huge vector.
    state_.relays.assign(static_cast<std::size_t>(std::max(config_.relayCount, 0)), 0);
    audioInput_ = config_.audioInput;
}

HttpCam::~HttpCam() { Stop(); }

// Pictures and audio are made on every call because the HTTP streams need them; clips and the RTSP
// server only when a media folder is set. Without one, rtsp_ stays null and RtspPort reports 0.
bool HttpCam::MakeMedia(std::string* error) {
    if (!camkit::MakeJpegFrames(640, 480, config_.jpegPictures, &pictures640_, error)) return false;
    if (!camkit::MakeJpegFrames(320, 240, config_.jpegPictures, &pictures320_, error)) return false;
    const int audioSeconds = 4;
    if (!camkit::MakeG726(audioSeconds, &g726_, error)) return false;
    if (config_.mediaFolder.empty()) return true;
    // The result is not checked, so a folder that exists from an earlier run is accepted. Only the
    // last path level is created, with access for the owner alone.
    mkdir(config_.mediaFolder.c_str(), 0700);
    // Length and rate are part of the file name, since existing clips are reused by name alone: 20
    // seconds at 10 pictures give "mpeg4-640x480-20s10.mkv". Other settings lead to new files
    // instead of old clips with the wrong length.
    const std::string tag = std::to_string(config_.clipSeconds) + "s" + std::to_string(config_.clipFps);
    const std::string small = config_.mediaFolder + "/mpeg4-640x480-" + tag + ".mkv";
    const std::string large = config_.mediaFolder + "/mpeg4-1280x960-" + tag + ".mkv";
    const std::string tone = config_.mediaFolder + "/tone-" + std::to_string(config_.clipSeconds) + ".wav";
    camkit::ClipSpec spec{camkit::VideoCodec::Mpeg4, 640, 480, config_.clipFps, config_.clipSeconds};
    if (!Exists(small) && !camkit::MakeVideoClip(small, spec, error)) return false;
    spec.width = 1280;
    spec.height = 960;
    if (!Exists(large) && !camkit::MakeVideoClip(large, spec, error)) return false;
    if (!Exists(tone) && !camkit::MakeToneWav(tone, config_.clipSeconds, error)) return false;
    camkit::RtspServerConfig rc;
    rc.address = config_.address;
    rc.port = config_.rtspPort;
    rc.user = config_.user;
    rc.password = config_.password;
    // Both mounts use the same tone file; only the video differs. The server is just created here
    // and is started later by Start.
    rc.mounts = {{"nphMpeg4/g726-640x480/audio", camkit::ClipLaunch("mpeg4", small, "g726", tone)},
                 {"nphMpeg4/g726-1280x960/audio", camkit::ClipLaunch("mpeg4", large, "g726", tone)}};
    rtsp_ = std::make_unique<camkit::RtspServer>(rc);
    return true;
}

bool HttpCam::Start(std::string* error) {
    // A non-null http_ marks the camera as started, so a repeated call does nothing.
    if (http_) return true;
    if (!MakeMedia(error)) return false;
    camkit::HttpServerConfig hc;
    hc.address = config_.address;
    hc.port = config_.httpPort;
    hc.user = config_.user;
    hc.password = config_.password;
    hc.realm = "Network Camera";
    // The handler captures this, which is one reason why the class cannot be copied.
    http_ = std::make_unique<camkit::HttpServer>(hc, [this](const camkit::HttpRequest& r) { return Handle(r); });
    if (!http_->Start(error)) {
        // Clearing http_ lets a later Start try again instead of returning early.
        http_.reset();
        return false;
    }
    // HTTP is already serving at this point, so an RTSP failure has to undo it; Start leaves
    // either both servers running or neither.
    if (rtsp_ && !rtsp_->Start(error)) {
        http_->Stop();
        http_.reset();
        rtsp_.reset();
        return false;
    }
    return true;
}

void HttpCam::Stop() {
    // The null checks cover a camera that never started. The destructor calls Stop too, so after
    // an explicit Stop this runs a second time on the same servers.
    if (http_) http_->Stop();
    if (rtsp_) rtsp_->Stop();
}

std::uint16_t HttpCam::HttpPort() const { return http_ ? http_->Port() : 0; }
std::uint16_t HttpCam::RtspPort() const { return rtsp_ ? rtsp_->Port() : 0; }

void HttpCam::SetSensor(int input, bool active) {
    std::lock_guard<std::mutex> lock(m_);
    // Other input numbers are ignored. The array has three elements so that inputs 1 and 2 can
    // index it directly; element 0 is unused.
    if (input == 1 || input == 2) state_.sensorActive[static_cast<std::size_t>(input)] = active;
}
void HttpCam::SetMotion(bool on) {
    std::lock_guard<std::mutex> lock(m_);
    state_.motion = on;
}
void HttpCam::SetPresetName(int number, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_);
    if (number >= 1 && number <= 20) state_.presets[static_cast<std::size_t>(number)] = name;
}
void HttpCam::SetFormat(const std::string& format) {
    std::lock_guard<std::mutex> lock(m_);
    state_.format = format;
}
void HttpCam::SetAudioInput(bool enabled) {
    std::lock_guard<std::mutex> lock(m_);
    audioInput_ = enabled;
}
void HttpCam::SetPushFault(PushFault fault) {
    std::lock_guard<std::mutex> lock(m_);
    pushFault_ = fault;
}
// This and the next three methods use http_ without a null check, so they need a successful Start
// first.
void HttpCam::SetFault(const camkit::HttpFault& fault) { http_->SetFault(fault); }
void HttpCam::ReleaseStalled() { http_->ReleaseStalled(); }
void HttpCam::Drop() {
    http_->Drop();
    if (rtsp_) rtsp_->Drop();
}
bool HttpCam::ComeBack(std::string* error) {
    if (!http_->ComeBack(error)) return false;
    // RTSP comes back only after HTTP did; without RTSP the HTTP result alone decides.
    return !rtsp_ || rtsp_->ComeBack(error);
}

HttpCamState HttpCam::State() const {
    std::lock_guard<std::mutex> lock(m_);
    // Returns a copy made under the lock, so the caller can read it while requests go on changing
    // the camera.
    return state_;
}

bool HttpCam::WaitFor(const std::function<bool(const HttpCamState&)>& pred, int ms) const {
    std::unique_lock<std::mutex> lock(m_);
    // pred runs with m_ held, so it must look only at its argument: calling State or a setter from
    // it would lock the same mutex twice. It is checked once before waiting, and its last result
    // is returned when the time runs out.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(state_); });
}

camkit::HttpAnswer HttpCam::Handle(const camkit::HttpRequest& req) {
    if (req.method != "GET") return Text(405, "405 Method Not Allowed\r\n");
    const Query q = camkit::SplitQuery(req.query);
    if (req.path == "/Get" || req.path == "/Set") {
        const std::string* func = Arg(q, "Func");
        // A missing Func is a bad request (400), while an unknown Func gets 404 from Get or Set.
        if (!func) return Bad();
        return req.path == "/Get" ? Get(*func, q) : Set(*func, q);
    }
    if (req.path == "/nphControlCamera") return Control(q);
    if (req.path == "/nphMotionJpeg") return MotionJpeg(q);
    if (req.path == "/nphAudio") return Audio(q);
    return NotFound();
}

camkit::HttpAnswer HttpCam::Get(const std::string& func, const Query& q) {
    std::lock_guard<std::mutex> lock(m_);
    if (func == "VDelivery") {
        if (Number(Arg(q, "Kind"), 1, 1) != 1) return Bad();
        return Text(200, DeliveryBody(state_.format, config_.maxResolution));
    }
    if (func == "Sensor") {
        // Kind 3 passes the range check but matches neither branch below, so it ends in Bad like a
        // malformed number.
        const int kind = Number(Arg(q, "Kind"), 1, 4);
        if (kind == 1 || kind == 2)  // 0 while the input is active
            return Text(200, SensorBody(kind, state_.sensorActive[static_cast<std::size_t>(kind)] ? 0 : 1));
        // Motion has the opposite sense of the inputs: 1 means motion is on, whereas an active
        // input reports 0.
        if (kind == 4) return Text(200, SensorBody(4, state_.motion ? 1 : 0));
        return Bad();
    }
    if (func == "PresetNamePos") {
        const int n = Number(Arg(q, "Kind"), 1, 20);
        if (n < 0) return Bad();
        return Text(200, PresetBody(n, state_.presets[static_cast<std::size_t>(n)]));
    }
    if (func == "AudioSetup") {
        if (Number(Arg(q, "Kind"), 1, 1) != 1) return Bad();
        return Text(200, AudioSetupBody(audioInput_));
    }
    return NotFound();
}

camkit::HttpAnswer HttpCam::Set(const std::string& func, const Query& q) {
    std::lock_guard<std::mutex> lock(m_);
    // Branches that succeed fall through to the notify at the end. Rejected requests return early,
    // before any state is changed, so waiting threads are not woken for them.
    camkit::HttpAnswer answer = Ok();
    if (func == "VDelivery") {
        const std::string* format = Arg(q, "Format");
        if (Number(Arg(q, "Kind"), 1, 1) != 1 || !format) return Bad();
        if (*format != "MPEG-4" && *format != "H.264" && *format != "JPEG") return Bad();
        // A locked camera still answers "Return:0"; a client sees that the format did not change
        // only by reading VDelivery back.
        if (!config_.formatLocked) state_.format = *format;
    } else if (func == "Zoom") {
        const int mode = Number(Arg(q, "ZoomMode"), 4, 6);
        if (Number(Arg(q, "Kind"), 0, 0) != 0 || mode < 0) return Bad();
        state_.ptz.push_back("Zoom" + std::to_string(mode));
    } else if (func == "Focus") {
        const int mode = Number(Arg(q, "FocusMode"), 4, 6);
        const std::string* dist = Arg(q, "Dist");
        // Dist may be left out, but if present it must be 1 to 9. It is checked only; the recorded
        // command holds just the mode, for example "Focus4".
        if (Number(Arg(q, "Kind"), 0, 0) != 0 || mode < 0 || (dist && Number(dist, 1, 9) < 0)) return Bad();
        state_.ptz.push_back("Focus" + std::to_string(mode));
    } else if (func == "Doutput") {
        // Outputs count from 1 and the vector from 0, so Kind=2 sets relays[1]. With no outputs
        // the range 1..0 is empty and every Kind is refused, which keeps the index below valid.
        const int kind = Number(Arg(q, "Kind"), 1, config_.relayCount);
        const int data = Number(Arg(q, "Data"), 0, 1);
        if (kind < 0 || data < 0) return Bad();
        state_.relays[static_cast<std::size_t>(kind - 1)] = data;
    } else if (func == "PresetNamePos") {
        const int n = Number(Arg(q, "Kind"), 1, 20);
        const std::string* data = Arg(q, "Data");
        std::string name;
        // The limit of 32 bytes applies after decoding, so "%20" counts as one byte.
        if (n < 0 || !data || !camkit::PercentDecode(*data, &name) || name.size() > 32) return Bad();
        // unsigned char matters here: where char is signed, bytes from 0x80 up, as in UTF-8 names,
        // would be negative and fail the test for values below 0x20.
        for (unsigned char c : name)
            if (c < 0x20 || c == 0x7F) return Bad();  // no control characters in a stored name
        state_.presets[static_cast<std::size_t>(n)] = name;
        // Storing a name is answered with 204 and an empty body, not with "Return:0".
        answer = Text(204, "");
    } else {
        return NotFound();
    }
    cv_.notify_all();
    return answer;
}

camkit::HttpAnswer HttpCam::Control(const Query& q) {
    std::lock_guard<std::mutex> lock(m_);
    const std::string* dir = Arg(q, "Direction");
    if (!dir) return Bad();
    if (*dir == "Preset") {
        const std::string* op = Arg(q, "PresetOperation");
        const int n = Number(Arg(q, "Data"), 1, 20);
        // "Move" is the only operation accepted here; names are stored through Set with
        // PresetNamePos.
        if (!op || *op != "Move" || n < 0) return Bad();
        state_.lastPreset = n;
        // A move is recorded twice: lastPreset holds the newest number, and ptz keeps the whole
        // sequence, for example "Preset5" after "PanLeft".
        state_.ptz.push_back("Preset" + std::to_string(n));
    } else if (*dir == "PanLeft" || *dir == "PanRight" || *dir == "TiltUp" || *dir == "TiltDown" ||
               *dir == "HomePosition") {
        state_.ptz.push_back(*dir);
    } else {
        return Bad();
    }
    cv_.notify_all();
    return Ok();
}

camkit::HttpAnswer HttpCam::MotionJpeg(const Query& q) {
    const std::string* res = Arg(q, "Resolution");
    const std::string* quality = Arg(q, "Quality");
    if (!res || (*res != "640x480" && *res != "320x240")) return Bad();
    // Quality must be one of the three names but has no effect on the pictures sent.
    if (!quality || (*quality != "Standard" && *quality != "Clarity" && *quality != "Motion")) return Bad();
    const std::vector<std::string>* pictures = *res == "640x480" ? &pictures640_ : &pictures320_;
    {
        std::lock_guard<std::mutex> lock(m_);
        // Counted when the request is accepted, before the first part is written, so a stream that
        // breaks at once is still included.
        ++state_.pushStreams;
        cv_.notify_all();
    }
    camkit::HttpAnswer a;
    a.contentType = std::string("multipart/x-mixed-replace; boundary=") + kBoundary;
    // Runs after MotionJpeg has returned, so it must not refer to q or other locals. pictures is a
    // copied pointer to a member vector, which lives as long as the camera.
    a.stream = [this, pictures](camkit::HttpStream& out) {
        // Milliseconds between parts: 10 pictures a second give 100, and 60 give 16 after rounding
        // down. max prevents a division by zero. Writing time comes on top of the gap.
        const int gap = 1000 / std::max(config_.pushFps, 1);
        for (std::uint64_t i = 0; config_.pushFrames == 0 || i < static_cast<std::uint64_t>(config_.pushFrames); ++i) {
            // The pictures repeat: with 10 of them, i = 10 sends the first again. The vector must
            // not be empty, or the modulo would divide by zero.
            const std::string& jpeg = (*pictures)[i % pictures->size()];
            PushFault fault;
            {
                // The fault is read anew for each part, so a change also reaches streams that are
                // already open. The lock ends before Write, so a slow client does not hold up
                // other requests.
                std::lock_guard<std::mutex> lock(m_);
                fault = pushFault_;
            }
            std::string part = std::string("--") + kBoundary + "\r\nContent-type: image/jpeg\r\n";
            switch (fault) {
            case PushFault::None: part += "Content-length: " + std::to_string(jpeg.size()) + "\r\n"; break;
            case PushFault::NegativeLength: part += "Content-length: -1000\r\n"; break;
            // Announces too much while the data stays the same: a picture of 5000 bytes is sent
            // with a length of 5100.
            case PushFault::LongLength: part += "Content-length: " + std::to_string(jpeg.size() + 100) + "\r\n"; break;
            case PushFault::NoLength: break;
            }
            part += "\r\n" + jpeg + "\r\n";
            // A failed Write ends the stream before the part is counted, so pushParts holds only
            // parts whose Write succeeded.
            if (!out.Write(part)) return;
            {
                std::lock_guard<std::mutex> lock(m_);
                ++state_.pushParts;
                cv_.notify_all();
            }
            if (!out.Pause(gap)) return;
        }
    };
    return a;
}

camkit::HttpAnswer HttpCam::Audio(const Query& q) {
    const std::string* mode = Arg(q, "Mode");
    if (!mode || *mode != "Mixed") return Bad();
    {
        std::lock_guard<std::mutex> lock(m_);
        // Checked only when a stream is opened; switching the input off later refuses new requests
        // but does not end running streams.
        if (!audioInput_) return Text(403, "Return:-1\r\n");
        ++state_.audioStreams;
        cv_.notify_all();
    }
    camkit::HttpAnswer a;
    a.contentType = std::string("multipart/x-mixed-replace; boundary=") + kBoundary;
    a.stream = [this](camkit::HttpStream& out) {
        // 8000 samples of 4 bits are 4000 bytes a second, or 4 bytes a millisecond, so the default
        // 40 ms block holds 160 bytes.
        const std::size_t block =
            static_cast<std::size_t>(std::max(config_.audioBlockMs, 1)) * 4;  // 4000 bytes a second
        std::size_t pos = 0;
        for (;;) {
            // Starts over when less than a whole block is left. The short rest is skipped, so
            // parts keep the same size and duration.
            if (pos + block > g726_.size()) pos = 0;
            const std::string data = g726_.substr(pos, block);
            pos += block;
            const std::string part = std::string("--") + kBoundary +
                                     "\r\nContent-Type: audio/g726\r\nContent-Length: " + std::to_string(data.size()) +
                                     "\r\n\r\n" + data + "\r\n";
            if (!out.Write(part)) return;
            {
                std::lock_guard<std::mutex> lock(m_);
                ++state_.audioParts;
                cv_.notify_all();
            }
            // Pausing for the duration of one block keeps the stream near real time; a false
            // result ends it.
            if (!out.Pause(config_.audioBlockMs)) return;
        }
    };
    return a;
}

}  // namespace httpcam

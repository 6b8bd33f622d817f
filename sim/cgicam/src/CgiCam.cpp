/*
 * Plays an IP camera for tests: it answers CGI requests over HTTP, pushes video, audio and event
 * parts as endless multipart streams, and can serve clips over RTSP as well. Start makes the test
 * media first, then the RTSP server, then the HTTP server, which hands its requests to Handle to
 * be sent on by path. The settable answers, the stream fault, the event queues and the counters in
 * state_ are shared between callers and request handlers under m_. Streams look at that state on
 * each turn of their loop, so a setter also takes effect in the middle of a stream.
 */
#include "cgicam/CgiCam.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "camkit/Media.h"

namespace cgicam {
namespace {

// EventPart's header layout counts on these ten characters; a boundary of another length would
// move "Length: " away from byte 50.
constexpr char kBoundary[] = "myboundary";
constexpr std::size_t kAudioPart = 1024;  // mu-law bytes in one audio part
constexpr int kAudioRate = 8000;          // bytes a second

camkit::HttpAnswer Text(int status, std::string body) {
    camkit::HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

// Gives the first match when a name is repeated and null when it is absent. The pointer leads into
// q, so q must outlive it.
const std::string* Arg(const std::vector<std::pair<std::string, std::string>>& q, const std::string& name) {
    for (const auto& [k, v] : q)
        if (k == name) return &v;
    return nullptr;
}

// Bits of a byte string, most significant bit first.
class Bits {
public:
    // Keeps a reference, not a copy, so the string must outlive the reader and must not be a
    // temporary.
    explicit Bits(const std::string& bytes) : bytes_(bytes) {}
    std::size_t Size() const { return bytes_.size() * 8; }
    // There is no range check: i must be below Size(). For a first byte of 0xC4, 1100 0100, bits 0
    // and 1 are 1 and bit 2 is 0.
    int At(std::size_t i) const { return (static_cast<unsigned char>(bytes_[i / 8]) >> (7 - i % 8)) & 1; }
    unsigned Read(std::size_t from, int n) const {
        unsigned v = 0;
        for (int k = 0; k < n; ++k) v = (v << 1) | static_cast<unsigned>(At(from + static_cast<std::size_t>(k)));
        return v;
    }

private:
    const std::string& bytes_;
};

class BitWriter {
public:
    void Put(int bit) {
        // A fresh zero byte is added at each byte boundary, so a 0 bit only needs counting and a 1
        // bit is set in the last byte.
        if (count_ % 8 == 0) out_.push_back('\0');
        if (bit) out_.back() = static_cast<char>(static_cast<unsigned char>(out_.back()) | (0x80u >> (count_ % 8)));
        ++count_;
    }
    void Copy(const Bits& in, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) Put(in.At(i));
    }
    // next_start_code(): a zero bit, then ones up to the byte boundary.
    std::string Stuffed() {
        // At least one bit is added: 66 bits get a 0 and five 1s to reach 72, and a buffer that
        // ends on a full byte gets a whole 0x7F. This changes the buffer, so it may be called only
        // once, at the end.
        Put(0);
        while (count_ % 8) Put(1);
        return out_;
    }

private:
    std::string out_;
    std::size_t count_ = 0;
};

// Formats in the time zone of the process: 1700000000 gives 2023-11-14 22:13:20 under UTC.
std::string TimeText(long t) {
    std::time_t tt = t;
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace

// Takes a video object layer with its start code and drops the layer identifier and the control
// parameters. These fields are not byte-aligned, so the kept bit ranges are copied into a new
// buffer and stuffed afresh. A layer without the identifier comes back unchanged, so a second pass
// alters nothing.
std::string CameraVol(const std::string& vol) {
    if (vol.size() < 8) return vol;
    const std::string payload = vol.substr(4);
    const Bits in(payload);
    if (in.At(9) == 0) return vol;
    std::size_t pos = 17;  // after random access, type, identifier, verid, priority
    const unsigned aspect = in.Read(pos, 4);
    // Aspect code 15 is the extended form, which is followed by 8 bits of pixel width and 8 of
    // height.
    pos += 4 + (aspect == 15 ? 16 : 0);
    const std::size_t aspectEnd = pos;
    if (in.At(pos++)) {               // control parameters
        pos += 3;                     // chroma format, low delay
        if (in.At(pos++)) pos += 79;  // VBV parameters
    }
    // The payload ends in its stuffing: the last zero bit and the ones after it.
    std::size_t end = in.Size();
    while (end > pos && in.At(end - 1) == 1) --end;
    // Drops the 0 that opens the stuffing. When 10 payload bytes end in 0x1B, 00011011, the two 1s
    // and the 0 go and 77 of the 80 bits stay.
    if (end > pos) --end;
    BitWriter w;
    w.Copy(in, 0, 9);
    w.Put(0);  // no object layer identifier
    w.Copy(in, 17, aspectEnd);
    w.Put(0);  // no control parameters
    w.Copy(in, pos, end);
    // Without a VBV block, 7 identifier bits and 4 control bits are gone, so 77 bits become 66 and
    // the new stuffing fills them up to nine bytes.
    return vol.substr(0, 4) + w.Stuffed();
}

// Cuts an elementary stream at its start codes and regroups the segments so that each frame ends
// with one VOP. Headers travel with the VOP after them, so a key frame can hold video object,
// layer and VOP while another frame is the VOP alone. Bytes ahead of the first start code are
// dropped, and so are headers at the end with no VOP after them.
std::vector<std::string> CameraMpeg4Frames(const std::string& es) {
    std::vector<std::size_t> starts;
    // The limit i + 3 keeps the code byte after 00 00 01 inside the string, so seg[3] exists for
    // each start found.
    for (std::size_t i = 0; i + 3 < es.size(); ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) starts.push_back(i);
    std::vector<std::string> frames;
    std::string cur;
    bool hasVop = false;
    auto flush = [&] {
        if (hasVop) frames.push_back(cur);
        if (hasVop) cur.clear();
        hasVop = false;
    };
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : es.size();
        std::string seg = es.substr(starts[k], end - starts[k]);
        const unsigned code = static_cast<unsigned char>(seg[3]);
        // Whatever follows a VOP begins a new frame. This stands before the skip below, so even a
        // segment that is left out ends the frame.
        if (hasVop) flush();
        if (code == 0xB0 || code == 0xB1 || code == 0xB5) continue;  // visual object sequence, visual object
        if (code <= 0x1F) {
            seg[3] = 0x01;
        } else if (code >= 0x20 && code <= 0x2F) {
            seg = CameraVol(seg);
        } else if (code == 0xB6) {
            hasVop = true;
        }
        cur += seg;
    }
    flush();
    return frames;
}

// MakeRtsp finds the two RTSP port lines by their exact text, so they and that search must change
// together.
std::string CgiCam::DefaultIni(int width, int height, int fps) {
    return "title=CGI camera\n"
           "audioenable=1\n"
           "mpeg4xsize=" +
           std::to_string(width) +
           "\n"
           "mpeg4ysize=" +
           std::to_string(height) +
           "\n"
           "mp4framerate=" +
           std::to_string(fps) +
           "\n"
           "mjpegframerate=" +
           std::to_string(fps) +
           "\n"
           "sntptimezone=9\n"
           "imagesource=0\n"
           "giooutenable=1\n"
           "gioinenable=1\n"
           "motionenable=1\n"
           "ftpport=21\n"
           "rtspport1st=554\n"
           "rtspport2nd=8554\n";
}

std::string CgiCam::EventPart(const std::vector<std::string>& lines) {
    std::string body;
    for (const auto& l : lines) body += l + "\r\n";
    // 48 bytes between the leading CR LF and "Length: ": the boundary line,
    // the content type and "Content-".
    return "\r\n--" + std::string(kBoundary) +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Content-Length counts the body alone, not the CR LF that closes the part and puts the next
// boundary at the start of a line. Audio parts carry no frame rate or size, so callers may pass 0
// for these.
std::string CgiCam::MediaPart(const std::string& type, const std::string& body, long timeLocal, int tag, int width,
                              int height, int fps) {
    std::string p = "--" + std::string(kBoundary) + "\r\nContent-Type: " + type +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    p += "X-Status: 0\r\nX-Tag: " + std::to_string(tag) + "\r\nX-Flags: 0\r\nX-Alarm: 0\r\n";
    if (type != "audio/wav") {
        p += "X-Framerate: " + std::to_string(fps) + "\r\nX-Resolution: " + std::to_string(width) + "*" +
             std::to_string(height) + "\r\n";
    }
    p += "X-Audio: 1\r\nX-Time: " + TimeText(timeLocal) + "\r\nX-TimeLocal: " + std::to_string(timeLocal) + "\r\n\r\n";
    return p + body + "\r\n";
}

CgiCam::CgiCam(CgiCamConfig config) : config_(std::move(config)) {
    ini_ = config_.ini.empty() ? DefaultIni(config_.width, config_.height, config_.fps) : config_.ini;
    // Empty means that Vb builds the alarm status from state_.
    alarmAnswer_.clear();
}

CgiCam::~CgiCam() { Stop(); }

// Fills the frame lists and the audio that streams later read without the lock. That works because
// Start runs this before the HTTP server exists.
bool CgiCam::MakeMedia(std::string* error) {
    std::string es;
    if (!camkit::MakeMpeg4Elementary(config_.width, config_.height, config_.fps, config_.frames, config_.gop, &es,
                                     error))
        return false;
    mpeg4_ = CameraMpeg4Frames(es);
    if (mpeg4_.empty()) {
        if (error) *error = "no MPEG-4 frames";
        return false;
    }
    // At most 10 pictures are made; Media goes through them again and again.
    if (!camkit::MakeJpegFrames(config_.jpegWidth, config_.jpegHeight, std::min(config_.frames, 10), &jpeg_, error))
        return false;
    return camkit::MakeMulaw(4, &mulaw_, error);
}

// RTSP is optional: without a media folder this succeeds and leaves rtsp_ null, and RtspPort then
// gives 0.
bool CgiCam::MakeRtsp(std::string* error) {
    if (config_.mediaFolder.empty()) return true;
    // The result is not looked at, because a folder that is already there also counts as a
    // failure.
    mkdir(config_.mediaFolder.c_str(), 0700);
    const std::string tag = std::to_string(config_.width) + "x" + std::to_string(config_.height) + "-" +
                            std::to_string(config_.fps) + "-" + std::to_string(config_.clipSeconds);
    // The name holds the settings the clip is made from, so other settings give another file: 352
    // by 240 at 25 frames for 10 seconds is mpeg4-352x240-25-10.mkv.
    const std::string mpeg4 = config_.mediaFolder + "/mpeg4-" + tag + ".mkv";
    const std::string mjpeg = config_.mediaFolder + "/mjpeg-" + tag + ".mkv";
    const std::string tone = config_.mediaFolder + "/tone-" + std::to_string(config_.clipSeconds) + ".wav";
    struct stat st {};
    // An empty file counts as missing and is made again.
    auto exists = [&](const std::string& f) { return stat(f.c_str(), &st) == 0 && st.st_size > 0; };
    camkit::ClipSpec spec{camkit::VideoCodec::Mpeg4, config_.width, config_.height, config_.fps, config_.clipSeconds};
    if (!exists(mpeg4) && !camkit::MakeVideoClip(mpeg4, spec, error)) return false;
    spec.codec = camkit::VideoCodec::Mjpeg;
    spec.width = config_.jpegWidth;
    spec.height = config_.jpegHeight;
    if (!exists(mjpeg) && !camkit::MakeVideoClip(mjpeg, spec, error)) return false;
    if (!exists(tone) && !camkit::MakeToneWav(tone, config_.clipSeconds, error)) return false;
    camkit::RtspServerConfig rc;
    rc.address = config_.address;
    rc.user = config_.user;
    rc.password = config_.password;
    rc.digest = config_.rtspDigest;
    rc.mounts = {{"mpeg4", camkit::ClipLaunch("mpeg4", mpeg4, "pcmu", tone)},
                 {"mjpeg", camkit::ClipLaunch("mjpeg", mjpeg, "pcmu", tone)}};
    rtsp_ = std::make_unique<camkit::RtspServer>(rc);
    if (!rtsp_->Start(error)) {
        rtsp_.reset();
        return false;
    }
    // The settings page gives the RTSP port for both streams.
    if (config_.ini.empty()) {
        // The server's real port replaces 554 and 8554; 15 and 16 are the lengths of the two
        // default texts. An ini text from the config is left alone.
        const std::string port = std::to_string(rtsp_->Port());
        ini_.replace(ini_.find("rtspport1st=554"), 15, "rtspport1st=" + port);
        ini_.replace(ini_.find("rtspport2nd=8554"), 16, "rtspport2nd=" + port);
    }
    return true;
}

std::uint16_t CgiCam::RtspPort() const { return rtsp_ ? rtsp_->Port() : 0; }

void CgiCam::DropRtsp() {
    if (rtsp_) rtsp_->Drop();
}

// Returns at once when already running. Media and the RTSP port must be in place before the first
// HTTP request can ask for them.
bool CgiCam::Start(std::string* error) {
    if (http_) return true;
    if (!MakeMedia(error) || !MakeRtsp(error)) return false;
    camkit::HttpServerConfig hc;
    hc.address = config_.address;
    hc.port = config_.httpPort;
    hc.user = config_.user;
    hc.password = config_.password;
    hc.realm = "IP Camera";
    hc.maxConnections = config_.maxConnections;
    http_ = std::make_unique<camkit::HttpServer>(hc, [this](const camkit::HttpRequest& r) { return Handle(r); });
    {
        std::lock_guard<std::mutex> lock(m_);
        // Cleared before the server starts, since a stream that finds it set ends at once.
        stopping_ = false;
    }
    if (!http_->Start(error)) {
        http_.reset();
        return false;
    }
    return true;
}

// Raises the flag first so that stream loops leave, then stops the servers. The lock is given up
// before http_->Stop() because handlers and streams take m_ themselves. A second call finds null
// pointers, so the destructor may follow an explicit Stop.
void CgiCam::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stopping_ = true;
        cv_.notify_all();
    }
    if (http_) http_->Stop();
    http_.reset();
    if (rtsp_) rtsp_->Stop();
    rtsp_.reset();
}

std::uint16_t CgiCam::HttpPort() const { return http_ ? http_->Port() : 0; }

void CgiCam::SetIni(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_);
    ini_ = text;
}
void CgiCam::SetIniStatus(int status) {
    std::lock_guard<std::mutex> lock(m_);
    iniStatus_ = status;
}
void CgiCam::SetPauseStatus(int status) {
    std::lock_guard<std::mutex> lock(m_);
    pauseStatus_ = status;
}
void CgiCam::SetStreamFault(StreamFault fault) {
    std::lock_guard<std::mutex> lock(m_);
    fault_ = fault;
    cv_.notify_all();
}
void CgiCam::SetAlarmStatusAnswer(const std::string& body) {
    std::lock_guard<std::mutex> lock(m_);
    alarmAnswer_ = body;
}
// May be called only between a successful Start and Stop, as http_ is null otherwise.
void CgiCam::SetHttpFault(const camkit::HttpFault& fault) { http_->SetFault(fault); }

// Queues a copy for each open event stream and returns how many there were. With 0 the bytes are
// gone, since nothing is kept for a later stream. An empty string sends nothing, because the
// stream loop reads it as no event.
int CgiCam::SendEventRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_);
    for (auto& q : eventQueues_) q->push_back(bytes);
    cv_.notify_all();
    return static_cast<int>(eventQueues_.size());
}

int CgiCam::SendEventLines(const std::vector<std::string>& lines) { return SendEventRaw(EventPart(lines)); }

CgiCamState CgiCam::State() const {
    std::lock_guard<std::mutex> lock(m_);
    return state_;
}

// pred runs with m_ held, so it must look only at the state it is given; calling State() or a
// setter from it would lock m_ twice. It is tested again on a notify, so code that changes state_
// must notify cv_.
bool CgiCam::WaitFor(const std::function<bool(const CgiCamState&)>& pred, int ms) const {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(state_); });
}

std::vector<camkit::HttpLogEntry> CgiCam::Log() const {
    return http_ ? http_->Log() : std::vector<camkit::HttpLogEntry>{};
}

void CgiCam::Bump(const std::function<void(CgiCamState&)>& change) {
    std::lock_guard<std::mutex> lock(m_);
    change(state_);
    cv_.notify_all();
}

camkit::HttpAnswer CgiCam::Handle(const camkit::HttpRequest& req) {
    const std::string agent = req.Header("user-agent");
    // Noted before method and path are checked, so requests refused below leave their agent too.
    Bump([&](CgiCamState& s) { s.lastUserAgent = agent; });
    if (req.method != "GET") return Text(405, "405 Method Not Allowed\r\n");
    if (req.path == "/ini.htm") {
        std::lock_guard<std::mutex> lock(m_);
        camkit::HttpAnswer a = iniStatus_ == 200 ? Text(200, ini_) : Text(iniStatus_, "Not available\r\n");
        a.contentType = "text/html";
        return a;
    }
    if (req.path == "/vb.htm") return Vb(req);
    if (req.path == "/cgi-bin/event.cgi") return Events();
    if (req.path == "/ipcam/mpeg4.cgi") return Media(req, true);
    if (req.path == "/ipcam/mjpeg.cgi") return Media(req, false);
    return Text(404, "404 Not Found\r\n");
}

// Holds m_ for the whole answer, so checking a value and storing it are one step. Bump would lock
// m_ a second time here, hence the direct notify.
camkit::HttpAnswer CgiCam::Vb(const camkit::HttpRequest& req) {
    const auto q = camkit::SplitQuery(req.query);
    std::lock_guard<std::mutex> lock(m_);
    if (const std::string* v = Arg(q, "setalarmout")) {
        if (*v != "0" && *v != "1") return Text(400, "NG setalarmout\r\n");
        state_.alarmOut = *v == "1";
        cv_.notify_all();
        return Text(200, "OK setalarmout\r\n");
    }
    // The whole query must match; with another argument added it is not taken for a status
    // request.
    if (req.query == "getalarmstatus") {
        if (!alarmAnswer_.empty()) return Text(200, alarmAnswer_);
        return Text(200, "alarmstatus=000" + std::to_string(state_.alarmOut));
    }
    if (const std::string* v = Arg(q, "pause")) {
        if (*v != "0" && *v != "1") return Text(400, "NG pause\r\n");
        // Comes before any change, so a refused pause leaves paused and pauseRequests as they
        // were.
        if (pauseStatus_ != 200) return Text(pauseStatus_, "NG pause\r\n");
        state_.paused = *v == "1";
        ++state_.pauseRequests;
        cv_.notify_all();
        return Text(200, "OK pause\r\n");
    }
    return Text(404, "404 Not Found\r\n");
}

// Checks the request now and leaves the sending to the stream lambda. A wrong language gives 400
// ahead of the cookie check, so refusedStreams counts only requests that lacked VideoMode=2.
camkit::HttpAnswer CgiCam::Media(const camkit::HttpRequest& req, bool mpeg4) {
    const std::string cookie = req.Header("cookie");
    bool videoMode = false;
    for (const auto& [k, v] : camkit::SplitQuery(cookie, "; "))
        if (k == "VideoMode" && v == "2") videoMode = true;
    const auto q = camkit::SplitQuery(req.query);
    const std::string* lang = Arg(q, "language");
    if (!lang || *lang != "ie") return Text(400, "400 Bad Request\r\n");
    if (!videoMode) {
        Bump([](CgiCamState& s) { ++s.refusedStreams; });
        return Text(403, "403 Forbidden\r\n");
    }
    // A new stream starts playing: a pause belongs to the stream it was sent for.
    Bump([](CgiCamState& s) {
        ++s.mediaStreams;
        // There is one flag for all media streams, so opening a stream also resumes the others.
        s.paused = false;
    });
    camkit::HttpAnswer a;
    a.contentType = std::string("multipart/x-mixed-replace; boundary=") + kBoundary;
    a.stream = [this, mpeg4](camkit::HttpStream& out) {
        const std::vector<std::string>& frames = mpeg4 ? mpeg4_ : jpeg_;
        const int fps = std::max(config_.fps, 1);
        const int w = mpeg4 ? config_.width : config_.jpegWidth;
        const int h = mpeg4 ? config_.height : config_.jpegHeight;
        // At 25 frames a second this is 320 bytes. After four frames 1280 are due, one part of
        // 1024 goes out and 256 are carried over.
        const std::size_t audioPerFrame = static_cast<std::size_t>(kAudioRate / fps);
        std::size_t audioDue = 0, audioPos = 0;
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t i = 0;; ++i) {
            StreamFault fault;
            bool paused;
            {
                std::lock_guard<std::mutex> lock(m_);
                if (stopping_) return;
                fault = fault_;
                paused = state_.paused;
            }
            if (fault == StreamFault::End) return;
            if (paused || fault == StreamFault::Silence) {
                if (!out.Pause(50)) return;
                // Cancels the loop's ++i so that the same frame is next. At i = 0 the unsigned
                // value wraps round and comes back to 0.
                --i;
                continue;
            }
            const long now = static_cast<long>(std::time(nullptr));
            const std::string& frame = frames[i % frames.size()];
            std::string part =
                MediaPart(mpeg4 ? "image/mpeg4" : "image/jpeg", frame, now, static_cast<int>(i), w, h, fps);
            // The header keeps the full Content-Length while half the frame follows: of 1000
            // bytes, 500 are sent. The 2 stands for the closing CR LF.
            if (fault == StreamFault::Cut)
                part = part.substr(0, part.size() - frame.size() - 2) + frame.substr(0, frame.size() / 2) + "\r\n";
            // The stray bytes end in --my, only the beginning of a boundary, so a reader must
            // compare the whole of it to find the real part.
            if (fault == StreamFault::Garbage) part = "\x01garbage--\r\n\r\n--my\r\n" + part;
            if (!out.Write(part)) return;
            Bump([](CgiCamState& s) { ++s.videoParts; });
            audioDue += audioPerFrame;
            while (config_.audio && audioDue >= kAudioPart) {
                // Starts the audio again when less than a whole part is left, so each audio part
                // has its full 1024 bytes.
                if (audioPos + kAudioPart > mulaw_.size()) audioPos = 0;
                if (!out.Write(MediaPart("audio/wav", mulaw_.substr(audioPos, kAudioPart), now, 0, 0, 0, 0))) return;
                audioPos += kAudioPart;
                audioDue -= kAudioPart;
                Bump([](CgiCamState& s) { ++s.audioParts; });
            }
            // Frames go out on the camera's clock, not after a fixed gap.
            const auto due = start + std::chrono::microseconds(static_cast<long long>(i + 1) * 1000000 / fps);
            // At 25 frames a second, frame 0 is followed by a wait until 40 ms and frame 1 until
            // 80 ms. Time spent writing shortens the wait, and a late frame has none.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            if (left.count() > 0 && !out.Pause(static_cast<int>(left.count()))) return;
        }
    };
    return a;
}

// Registers the queue before the answer goes back, so an event sent once eventStreams has gone up
// is not missed. The list and the lambda share ownership of the queue.
camkit::HttpAnswer CgiCam::Events() {
    auto queue = std::make_shared<std::deque<std::string>>();
    {
        std::lock_guard<std::mutex> lock(m_);
        eventQueues_.push_back(queue);
        ++state_.eventStreams;
        cv_.notify_all();
    }
    camkit::HttpAnswer a;
    a.contentType = std::string("multipart/x-mixed-replace; boundary=") + kBoundary;
    a.stream = [this, queue](camkit::HttpStream& out) {
        // A keep-alive at once, then one every keepAliveMs.
        auto lastKeepAlive = std::chrono::steady_clock::now() - std::chrono::milliseconds(config_.keepAliveMs);
        for (;;) {
            std::string next;
            {
                std::unique_lock<std::mutex> lock(m_);
                // The loop is left by break, not return, so that the queue is taken out of
                // eventQueues_ below.
                if (stopping_) break;
                if (!queue->empty()) {
                    next = queue->front();
                    queue->pop_front();
                }
            }
            // Queued events go first; a keep-alive is made only when nothing is waiting.
            if (next.empty() &&
                std::chrono::steady_clock::now() - lastKeepAlive >= std::chrono::milliseconds(config_.keepAliveMs)) {
                next = EventPart({"action=event&keepalive=1&time=" + std::to_string(std::time(nullptr)) + "&on=0"});
                lastKeepAlive = std::chrono::steady_clock::now();
            }
            if (!next.empty()) {
                if (!out.Write(next)) break;
                Bump([](CgiCamState& s) { ++s.eventParts; });
                continue;
            }
            if (!out.Pause(20)) break;
        }
        std::lock_guard<std::mutex> lock(m_);
        eventQueues_.erase(std::remove(eventQueues_.begin(), eventQueues_.end(), queue), eventQueues_.end());
    };
    return a;
}

}  // namespace cgicam

// A simulated Panasonic-style network camera: the HTTP CGI ("/Get?Func=",
// "/Set?Func=", "/nph..."), Motion-JPEG server push, the audio stream, and
// MPEG-4 with G.726 audio over RTSP through GStreamer's RTSP server.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camkit/HttpServer.h"

namespace camkit {
class RtspServer;
}

namespace httpcam {

struct HttpCamConfig {
    std::string address = "127.0.0.1";
    std::uint16_t httpPort = 0;  // 0 = a free port
    std::uint16_t rtspPort = 0;  // 0 = a free port
    std::string user = "admin";  // empty = no authentication on HTTP and RTSP
    std::string password;

    std::string format = "MPEG-4";           // delivery format: "MPEG-4", "H.264" or "JPEG"
    bool formatLocked = false;               // the camera ignores requests to change the format
    std::string maxResolution = "1280x960";  // or "640x480"
    bool audioInput = true;                  // "InputEnable:1" in the audio set-up
    int relayCount = 1;                      // digital outputs ("Kind=1"...)

    int pushFps = 10;       // Motion-JPEG pictures a second
    int pushFrames = 0;     // pictures per push stream, then it ends; 0 = endless
    int jpegPictures = 10;  // distinct pictures made with ffmpeg (looped)
    int audioBlockMs = 40;  // one audio part per block: 4 bits a sample at 8 kHz

    std::string mediaFolder;  // RTSP clips made here at Start (kept for the next start); empty = no RTSP
    int clipSeconds = 20;
    int clipFps = 10;
};

enum class PushFault {
    None,
    NegativeLength,  // every part says "Content-length: -1000"
    LongLength,      // every part announces 100 bytes more than it holds
    NoLength,        // parts without a length line
};

struct HttpCamState {
    std::string format;
    std::array<bool, 3> sensorActive{};  // inputs 1 and 2 (index 1, 2)
    bool motion = false;
    std::vector<int> relays;                // state per output, index 0 = output 1
    std::array<std::string, 21> presets{};  // names of presets 1..20
    int lastPreset = 0;                     // last preset moved to
    std::vector<std::string> ptz;           // every camera command carried out, e.g. "PanLeft", "Zoom4"
    int pushStreams = 0;                    // Motion-JPEG streams opened
    int audioStreams = 0;
    std::uint64_t pushParts = 0;
    std::uint64_t audioParts = 0;
};

class HttpCam {
public:
    explicit HttpCam(HttpCamConfig config = {});
    ~HttpCam();
    HttpCam(const HttpCam&) = delete;
    HttpCam& operator=(const HttpCam&) = delete;

    bool Start(std::string* error);
    void Stop();
    std::uint16_t HttpPort() const;
    std::uint16_t RtspPort() const;  // 0 without RTSP
    const HttpCamConfig& Config() const { return config_; }

    // Device state the tests change.
    void SetSensor(int input, bool active);  // input 1 or 2
    void SetMotion(bool on);
    void SetFormat(const std::string& format);
    void SetAudioInput(bool enabled);
    // A preset name as the camera's own set-up pages store it (1..20), of any length.
    void SetPresetName(int number, const std::string& name);
    void SetPushFault(PushFault fault);
    // Faults of the HTTP side; Drop and ComeBack take RTSP along.
    void SetFault(const camkit::HttpFault& fault);
    void ReleaseStalled();
    void Drop();
    bool ComeBack(std::string* error);

    HttpCamState State() const;
    camkit::HttpServer& Http() { return *http_; }
    bool WaitFor(const std::function<bool(const HttpCamState&)>& pred, int ms) const;

    // The exact bodies of the fixed answers.
    static std::string DeliveryBody(const std::string& format, const std::string& maxResolution);
    static std::string SensorBody(int kind, int value);
    static std::string PresetBody(int number, const std::string& name);
    static std::string AudioSetupBody(bool input);
    static constexpr const char* kBoundary = "myboundary";

private:
    camkit::HttpAnswer Handle(const camkit::HttpRequest& req);
    camkit::HttpAnswer Get(const std::string& func, const std::vector<std::pair<std::string, std::string>>& q);
    camkit::HttpAnswer Set(const std::string& func, const std::vector<std::pair<std::string, std::string>>& q);
    camkit::HttpAnswer Control(const std::vector<std::pair<std::string, std::string>>& q);
    camkit::HttpAnswer MotionJpeg(const std::vector<std::pair<std::string, std::string>>& q);
    camkit::HttpAnswer Audio(const std::vector<std::pair<std::string, std::string>>& q);
    bool MakeMedia(std::string* error);

    HttpCamConfig config_;
    std::unique_ptr<camkit::HttpServer> http_;
    std::unique_ptr<camkit::RtspServer> rtsp_;
    std::vector<std::string> pictures640_, pictures320_;
    std::string g726_;
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    HttpCamState state_;
    PushFault pushFault_ = PushFault::None;
    bool audioInput_ = true;
};

}  // namespace httpcam

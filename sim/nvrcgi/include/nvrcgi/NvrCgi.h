// The maker's NVR in CGI mode: system information, live Motion-JPEG streams
// per channel, PTZ and relay commands over HTTP with Basic authentication.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camkit/HttpServer.h"

namespace nvrcgi {

struct NvrCgiConfig {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;      // 0 = a free port
    std::string user = "admin";  // empty = no authentication
    std::string password;
    int channels = 16;
    int relayCount = 4;  // relays of each channel, "relayno=1".."relayno=n"
    std::string version = "1.8.0.0";
    std::string model = "ZQK-NVR";
    int streamFps = 10;
    int streamFrames = 0;  // pictures per live stream, then it ends; 0 = endless
    int jpegPictures = 5;  // distinct 320x240 pictures made with ffmpeg (looped)
};

struct NvrCgiState {
    int sysinfo = 0;                 // system-information requests answered
    std::map<int, int> streamOpens;  // channel -> live streams opened
    std::uint64_t streamParts = 0;
    std::vector<std::string> ptz;                // "channel:command part" of every PTZ command
    std::map<std::pair<int, int>, bool> relays;  // (channel, relay) -> on
};

class NvrCgi {
public:
    explicit NvrCgi(NvrCgiConfig config = {});
    ~NvrCgi();
    NvrCgi(const NvrCgi&) = delete;
    NvrCgi& operator=(const NvrCgi&) = delete;

    bool Start(std::string* error);
    void Stop();
    std::uint16_t Port() const { return http_ ? http_->Port() : 0; }
    camkit::HttpServer& Http() { return *http_; }

    NvrCgiState State() const;
    bool WaitFor(const std::function<bool(const NvrCgiState&)>& pred, int ms) const;

    static std::string SysInfoBody(const NvrCgiConfig& config);
    // True when text is one of the PTZ command parts the recorder knows.
    static bool ValidPtzCommand(const std::string& text);
    static constexpr const char* kBoundary = "myboundary";

private:
    camkit::HttpAnswer Handle(const camkit::HttpRequest& req);
    camkit::HttpAnswer LiveVideo(int channel);

    NvrCgiConfig config_;
    std::unique_ptr<camkit::HttpServer> http_;
    std::vector<std::string> pictures_;
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    NvrCgiState state_;
};

}  // namespace nvrcgi

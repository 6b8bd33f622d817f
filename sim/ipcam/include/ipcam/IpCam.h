// A simulated IP camera of the maker: live video over RTSP on the paths
// "mjpeg", "mpeg4" and "h264" (each with G.711 mu-law audio) through
// GStreamer's RTSP server, and its TCP event channel, which sends 16-byte
// packets: "ZYV" and a zero byte, then three 32-bit big-endian words.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace camkit {
class RtspServer;
}

namespace ipcam {

struct IpCamConfig {
    std::string address = "127.0.0.1";
    std::uint16_t rtspPort = 0;   // 0 = a free port
    std::uint16_t eventPort = 0;  // 0 = a free port
    std::string mediaFolder;      // the clips are made here at Start (kept for the next start); required
    int width = 320, height = 240;
    int clipSeconds = 20;
    int clipFps = 10;
    bool audio = true;
    int maxEventClients = 16;
};

// The event kinds the camera sends (first, second word; the third is free
// except where given).
struct EventKind {
    std::uint32_t a, b, c;
};
constexpr EventKind kEventKinds[] = {{10, 16, 0}, {10, 32, 0}, {10, 48, 96}, {10, 64, 0}};

class IpCam {
public:
    explicit IpCam(IpCamConfig config);
    ~IpCam();
    IpCam(const IpCam&) = delete;
    IpCam& operator=(const IpCam&) = delete;

    bool Start(std::string* error);
    void Stop();
    std::uint16_t RtspPort() const;
    std::uint16_t EventPort() const { return eventPort_; }

    static std::string EventPacket(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Sends one event packet (or raw bytes: garbage, short blocks) to every
    // connected event client; the number of clients reached.
    int SendEvent(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    int SendRaw(const std::string& bytes);

    int EventClients() const;
    bool WaitEventClients(int n, int ms) const;
    std::uint64_t EventBytesReceived() const;  // what clients sent (read and dropped)

    // The camera goes off the network: RTSP sessions and event connections
    // close and both ports refuse until ComeBack listens again on them.
    void Drop();
    bool ComeBack(std::string* error);

private:
    bool ListenEvents(std::string* error);
    void EventLoop();
    void Wake();

    IpCamConfig config_;
    std::unique_ptr<camkit::RtspServer> rtsp_;
    std::uint16_t eventPort_ = 0;
    int eventListen_ = -1;
    int wake_[2] = {-1, -1};
    std::thread eventThread_;
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    std::vector<int> clients_;
    bool stopping_ = false;
    bool dropped_ = false;
    bool started_ = false;
    std::uint64_t received_ = 0;
};

}  // namespace ipcam

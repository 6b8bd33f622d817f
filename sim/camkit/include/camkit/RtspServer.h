// GStreamer's RTSP server on loopback, serving ffmpeg-made clips on given
// paths; optional Basic or Digest authentication; a server that drops off the network
// and comes back. No GStreamer header is needed by users of this class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace camkit {

struct RtspMount {
    std::string path;    // without the leading slash, e.g. "h264"
    std::string launch;  // a gst-launch description with payloaders pay0, pay1...
};

struct RtspServerConfig {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;  // 0 = a free port
    std::string user;        // empty = no authentication
    std::string password;
    bool digest = false;  // Digest authentication in place of Basic
    std::vector<RtspMount> mounts;
};

// Launch descriptions of the usual streams: a Matroska clip's video payloaded
// for its codec ("h264", "mpeg4" or "mjpeg") and an 8 kHz WAV tone as G.726
// (32 kbit/s) or G.711 mu-law ("g726", "pcmu"; empty = no audio).
std::string ClipLaunch(const std::string& videoCodec, const std::string& clipFile, const std::string& audioCodec,
                       const std::string& wavFile);

class RtspServer {
public:
    explicit RtspServer(RtspServerConfig config);
    ~RtspServer();
    RtspServer(const RtspServer&) = delete;
    RtspServer& operator=(const RtspServer&) = delete;

    bool Start(std::string* error);
    void Stop();
    std::uint16_t Port() const;
    std::string Url(const std::string& path) const;  // rtsp://127.0.0.1:port/path

    // The camera falls silent: every session's media stops (RTP over UDP as
    // well as inside the connection), every client connection closes, and the
    // port refuses connections until ComeBack listens again on the same port.
    void Drop();
    bool ComeBack(std::string* error);
    int ClientsSeen() const;  // RTSP connections accepted so far

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace camkit

// A simulated HTTP-CGI camera: its settings page "/ini.htm", the "/vb.htm"
// alarm-output and pause commands, the event channel "/cgi-bin/event.cgi"
// and the multipart media streams "/ipcam/mpeg4.cgi" and "/ipcam/mjpeg.cgi"
// (ffmpeg-made MPEG-4 or JPEG frames with G.711 mu-law audio), all behind the
// camera's credentials (Basic authentication). The streams answer only a
// request that carries the cookie VideoMode=2 (403 otherwise). With a media
// folder the camera also serves RTSP through GStreamer's RTSP server on
// "/mpeg4" (MP4V-ES with its configuration) and "/mjpeg", each with PCMU
// audio, behind the same credentials (Basic, or Digest), and its settings
// page gives that port as rtspport1st and rtspport2nd.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camkit/HttpServer.h"
#include "camkit/RtspServer.h"

namespace cgicam {

struct CgiCamConfig {
    std::string address = "127.0.0.1";
    std::uint16_t httpPort = 0;  // 0 = a free port
    std::string user = "admin";
    std::string password;           // required when user is set
    int width = 352, height = 240;  // the MPEG-4 picture size (even, at least 64)
    int jpegWidth = 320, jpegHeight = 240;
    int fps = 25;
    int frames = 50;    // frames made at Start and sent in a loop
    int gop = 25;       // a key frame every gop frames
    bool audio = true;  // 1024-byte mu-law parts (8000 bytes a second) between the frames
    int keepAliveMs = 1000;
    int maxConnections = 64;
    // The settings page; empty = DefaultIni() for the configured size and rate.
    std::string ini;
    // RTSP: clips are made here at Start (kept for the next start); empty = no RTSP.
    std::string mediaFolder;
    bool rtspDigest = false;
    int clipSeconds = 30;
};

enum class StreamFault {
    None,
    Silence,  // the connection stays open but nothing more is sent
    End,      // the camera closes the stream
    Garbage,  // bytes that are no part, then the parts go on
    Cut,      // parts lose the second half of their body (the length stays)
};

struct CgiCamState {
    int alarmOut = 0;        // last setalarmout value
    bool paused = false;     // pause=1 seen and not yet pause=0
    int pauseRequests = 0;   // pause=1 and pause=0 requests answered 200
    int mediaStreams = 0;    // media streams opened
    int refusedStreams = 0;  // media requests without the cookie
    int eventStreams = 0;    // event channels opened
    std::uint64_t videoParts = 0, audioParts = 0, eventParts = 0;
    std::string lastUserAgent;  // of the last request of any kind
};

class CgiCam {
public:
    explicit CgiCam(CgiCamConfig config);
    ~CgiCam();
    CgiCam(const CgiCam&) = delete;
    CgiCam& operator=(const CgiCam&) = delete;

    // Makes the media with ffmpeg (a few seconds) and starts listening.
    bool Start(std::string* error);
    void Stop();
    std::uint16_t HttpPort() const;
    std::uint16_t RtspPort() const;
    // The RTSP server drops off the network (its sessions go silent).
    void DropRtsp();

    // The settings page of a camera with the given picture size and frame rate.
    static std::string DefaultIni(int width, int height, int fps);
    void SetIni(const std::string& text);
    // The status "/ini.htm" answers with (200 by default).
    void SetIniStatus(int status);
    // The status "/vb.htm?pause=..." answers with (200 by default).
    void SetPauseStatus(int status);
    void SetStreamFault(StreamFault fault);
    void SetAlarmStatusAnswer(const std::string& body);  // replaces "alarmstatus=000N"
    void SetHttpFault(const camkit::HttpFault& fault);

    // One event part with these lines ("action=event&..." each) to every
    // open event channel; the number of channels reached.
    int SendEventLines(const std::vector<std::string>& lines);
    // Raw bytes to every open event channel (faults: cut or garbage parts).
    int SendEventRaw(const std::string& bytes);
    // The 64-byte header and body of one event part as the camera writes it.
    static std::string EventPart(const std::vector<std::string>& lines);
    // One media part: boundary, type, length, the X- headers, body, CR LF.
    static std::string MediaPart(const std::string& type, const std::string& body, long timeLocal, int tag, int width,
                                 int height, int fps);

    // The frames as the camera sends them (key frames first VO, VOL, then VOP).
    const std::vector<std::string>& Mpeg4Frames() const { return mpeg4_; }
    const std::vector<std::string>& JpegFrames() const { return jpeg_; }
    const std::string& Mulaw() const { return mulaw_; }

    CgiCamState State() const;
    bool WaitFor(const std::function<bool(const CgiCamState&)>& pred, int ms) const;
    std::vector<camkit::HttpLogEntry> Log() const;

private:
    camkit::HttpAnswer Handle(const camkit::HttpRequest& req);
    camkit::HttpAnswer Vb(const camkit::HttpRequest& req);
    camkit::HttpAnswer Media(const camkit::HttpRequest& req, bool mpeg4);
    camkit::HttpAnswer Events();
    bool MakeMedia(std::string* error);
    void Bump(const std::function<void(CgiCamState&)>& change);

    CgiCamConfig config_;
    bool MakeRtsp(std::string* error);
    std::unique_ptr<camkit::HttpServer> http_;
    std::unique_ptr<camkit::RtspServer> rtsp_;
    std::vector<std::string> mpeg4_, jpeg_;
    std::string mulaw_;
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    CgiCamState state_;
    std::string ini_;
    int pauseStatus_ = 200;
    int iniStatus_ = 200;
    StreamFault fault_ = StreamFault::None;
    std::string alarmAnswer_;
    std::vector<std::shared_ptr<std::deque<std::string>>> eventQueues_;
    bool stopping_ = false;
};

// The camera's MPEG-4 frames from an elementary stream as ffmpeg writes it:
// split before each VOP, headers kept with the VOP that follows them, the
// visual object sequence and visual object headers left out, the video
// object start code numbered 1 and every VOL rewritten without object layer
// identifier and control parameters (the form the camera sends).
std::vector<std::string> CameraMpeg4Frames(const std::string& elementary);
// One VOL (from its start code to the next start code) in the camera's form;
// the input unchanged when it has no object layer identifier.
std::string CameraVol(const std::string& vol);

}  // namespace cgicam

// A simulated network video recorder speaking the NVR protocol over TCP, and
// answering the recorder's UDP discovery request.
//
// The simulator serves the control connection (hello, login, device and
// channel information, server time, setup and event requests, events on
// demand, record ranges, month and day searches), the live video and live audio
// connections as far as their logins, start and stop requests, camera control
// and relay replies go, and the discovery answer. Faults can be switched on at
// any time to make it misbehave the ways a real recorder or network does.
//
// With a media clip (NvrSimConfig::media, or mediaFolder to have ffmpeg make
// one at Start) the recorder also streams: live H.264 video and G.711 audio on
// the live connections, and on the playback connection recorded video at every
// speed with go-to, thumbnails and backup streams; a recorded snapshot comes on
// the control connection. LiveStreamHooks is still told of every live start
// and stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "nvrsim/Media.h"

namespace nvrsim {

// One camera as the recorder describes it in its 416-byte channel record.
struct CameraInfo {
    std::string name;                 // at 4
    std::uint32_t modelId = 0x101;    // at 36
    std::uint32_t deviceChannel = 1;  // at 40: the camera's own channel
    std::string address;              // at 44
    std::uint8_t mark = 0;            // at 299: 255 = removed
    std::uint32_t ports[5] = {80, 554, 0, 0, 0};
    std::string text1, text2, text3;  // at 320, 352, 384
};

// Recorded video of one channel, [start, end) in seconds of the recorder's clock.
struct RecordRange {
    std::uint8_t channel = 1;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// One event-log entry (also the payload of an event notification).
struct LogEntry {
    std::uint32_t time = 0;  // recorder seconds
    std::uint32_t code = 0;  // event kind
    std::uint8_t channel = 0;
    std::uint16_t searchKind = 1;  // the log-search kind that finds it
};

enum class FaultKind {
    None,
    Silent,         // read everything, answer nothing (no heartbeats either)
    Slow,           // answer after delayMs
    Malformed,      // answer with a broken magic, so the whole packet is garbage
    GarbagePrefix,  // three stray bytes before every answer (a client must resynchronise)
    Oversized,      // the answer's payload padded with zeros to 65535 bytes
    WrongLength,    // the header announces payload length + lengthDelta
    Disconnect,     // reset the connection instead of answering
    RefuseLogin,    // refuse every login, also with the right user and password
    // Faults of the media streams: they apply only when command names the
    // stream's frame code (e.g. the live video frame), never to every packet.
    // Malformed above also breaks their packets' magic.
    StallMidPacket,  // half of a packet goes, the rest only once the fault is cleared
    HalfClose,       // the recorder ends its sending side (the client reads the end), still reading
};

struct FaultConfig {
    FaultKind kind = FaultKind::None;
    // The request (or notification) code the fault applies to; 0 = every packet
    // the recorder sends.
    std::uint32_t command = 0;
    std::uint32_t delayMs = 300;
    std::int32_t lengthDelta = 8;
    std::uint32_t refuseStatus = 0xE0000001;
};

struct NvrSimConfig {
    std::string address = "127.0.0.1";
    std::uint16_t controlPort = 0;    // 0 = any free port
    std::uint16_t liveVideoPort = 0;  // 0 = any free port
    std::uint16_t liveAudioPort = 0;  // 0 = any free port
    std::uint16_t playbackPort = 0;   // 0 = any free port
    int discoveryPort = -1;           // -1 = no discovery answer, 0 = any free port
    std::string discoveryAddress;     // bind address of the discovery socket; empty = address

    int channelCount = 16;  // cameras 1..n
    int sensorCount = -1;   // digital inputs; -1 = channelCount
    int relayCount = 4;     // digital outputs
    int audioInCount = -1;  // -1 = channelCount
    int audioOutCount = 1;
    std::vector<CameraInfo> cameras;  // overrides the generated camera n (index n-1) where given

    std::int16_t zoneMinutes = 0;           // the recorder's time zone, minutes east of UTC
    std::uint8_t dstMinutes = 0;            // daylight saving in force, minutes
    std::int32_t correction = 0;            // clock correction in the server-time answer
    std::optional<std::uint32_t> fixedUtc;  // a frozen clock (UTC seconds) for tests

    std::string user = "admin";
    std::string password;
    std::string version = "1.8.0.0";
    std::string modelName = "ZQK-NVR";
    std::string serial = "SIM000001";
    std::string deviceName = "NVR Simulator";
    std::uint32_t loginFirstValue = 0;
    std::uint32_t loginLastValue = 0;
    std::uint32_t helloValues[2] = {1, 0};
    std::uint32_t advancedLoginValue = 0;
    std::uint16_t setupDbPort = 1433;

    std::uint32_t heartbeatIntervalMs = 0;  // 0 = the recorder sends no heartbeats by itself
    bool heartbeatStall = false;            // heartbeats repeat one counter (a stuck recorder)
    int recordsPerPacket = 0;               // split record lists over packets of n; 0 = as many as fit

    std::vector<RecordRange> records;
    // Start adds, for every camera, recorded video over the last recentHours
    // hours of the recorder's clock, up to the start (0 = none).
    int recentHours = 0;
    std::vector<LogEntry> log;

    std::string mac = "00:1A:2B:3C:4D:5E";
    std::uint32_t modelCode = 0x00010016;
    std::string discoveryText = "NVR Simulator";
    std::uint32_t discoveryStatus = 1;

    FaultConfig fault;
    int maxConnections = 32;

    // Frames of live and recorded video. Without a clip and without a media
    // folder the recorder answers every media request but sends no frames, and
    // playback, thumbnail, snapshot and backup requests find nothing.
    std::shared_ptr<const MediaClip> media;
    std::string mediaFolder;  // Start makes the clip here with ffmpeg when media is null
    MediaOptions mediaOptions;
    // Live frames and paced playback as fast as the client reads instead of in
    // real time (benchmarks). Backups and thumbnails always go as fast as read.
    bool fastStreams = false;
};

struct SetupNotice {
    std::uint32_t a = 0, changeType = 0, b = 0;
};
struct ControlCommand {
    std::uint32_t channel = 0, function = 0, command = 0;
    std::uint16_t value = 0;
};

// What the recorder has seen; a snapshot is taken under the simulator's lock.
struct NvrSimStats {
    std::uint32_t accepted = 0;  // TCP connections accepted on every port
    std::uint32_t open = 0;      // connections still open
    std::uint32_t hellos = 0;
    std::uint32_t logins = 0;         // control logins accepted
    std::uint32_t refusedLogins = 0;  // control and live logins refused
    std::uint32_t liveVideoLogins = 0;
    std::uint32_t liveAudioLogins = 0;
    std::uint32_t keepAlives = 0;
    std::uint32_t heartbeatsSent = 0;
    std::uint32_t heartbeatAnswers = 0;
    std::uint32_t discoveryAnswers = 0;
    std::uint32_t discoveryDatagrams = 0;  // datagrams dealt with, answered or not
    std::uint32_t handled = 0;             // packets received and fully dealt with (answer sent)
    std::uint32_t badPackets = 0;          // wrong lengths, requests before login, unknown codes
    std::uint32_t droppedBytes = 0;        // bytes the scanners threw away
    std::uint32_t shutdownRequests = 0;
    std::map<std::uint32_t, std::uint32_t> requests;  // per command code received
    std::vector<SetupNotice> notices;
    std::vector<ControlCommand> controls;
    std::uint16_t eventFilter = 0;
    std::uint64_t liveChannels[2] = {0, 0};        // requested live video channels 1-64, 65-128
    std::map<std::uint32_t, std::uint8_t> relays;  // relay number -> state
    std::uint16_t liveAudioChannel = 0;
    std::uint32_t playbackLogins = 0;
    std::uint64_t liveVideoFrames = 0;  // whole frames sent on live video connections
    std::uint64_t liveAudioFrames = 0;
    std::uint64_t playbackFrames = 0;  // recorded video frames sent
    std::uint64_t playbackAudioFrames = 0;
    std::uint32_t playbackEnds = 0;  // start-or-end-of-recording packets sent
    std::uint32_t pacedGotos = 0;    // paced go-to requests (0x05010017) carried out
    std::uint32_t thumbnails = 0;
    std::uint32_t backupsDone = 0;  // backup streams that reached their end packet
    // The last start of recorded video asked for (0x05010007 or 0x05010018):
    // its channels, its period and its position, in the recorder's clock.
    std::uint64_t playbackSet[2] = {0, 0};
    std::uint32_t playbackFrom = 0, playbackTo = 0, playbackAt = 0;
};

// Told when a logged-in live connection asks for frames; the frame source of
// a later extension hangs here. Calls come on the connection's thread.
class LiveStreamHooks {
public:
    virtual ~LiveStreamHooks() = default;
    virtual void OnLiveVideoStart(const std::uint32_t words[4]) {}
    virtual void OnLiveVideoStop(const std::uint32_t words[4]) {}
    virtual void OnLiveAudioStart(std::uint16_t channel) {}
    virtual void OnLiveAudioStop(std::uint16_t channel) {}
};

class NvrSim {
public:
    explicit NvrSim(NvrSimConfig config = {});
    ~NvrSim();
    NvrSim(const NvrSim&) = delete;
    NvrSim& operator=(const NvrSim&) = delete;

    // Opens the listening sockets and starts serving. False with a reason in
    // error when a socket could not be set up.
    bool Start(std::string* error = nullptr);
    // Closes every socket and joins every thread. Safe to call twice.
    void Stop();
    bool Running() const;

    std::uint16_t ControlPort() const;
    std::uint16_t LiveVideoPort() const;
    std::uint16_t LiveAudioPort() const;
    std::uint16_t PlaybackPort() const;
    std::uint16_t DiscoveryPort() const;  // 0 when there is no discovery socket

    // Serves an already connected stream socket (a socketpair end, say) as one
    // of the recorder's connections; the simulator owns and closes fd. False
    // (fd closed) when the simulator is not running or is full.
    enum class ConnectionKind { Control, LiveVideo, LiveAudio, Playback };
    bool AdoptConnection(int fd, ConnectionKind kind);

    // Changes at run time (all thread-safe).
    void SetFault(const FaultConfig& fault);
    void SetRecordRanges(std::vector<RecordRange> ranges);
    void AddLogEntry(const LogEntry& entry);
    void SetChannelStatus(int channel, std::uint8_t status);  // byte of the channel-status answer
    // Conditions of the extended channel status: bytes 5..7 and the two words.
    void SetChannelConditions(int channel, std::uint8_t b5, std::uint8_t b6, std::uint8_t b7, std::uint16_t w8,
                              std::uint16_t w10);
    void SetCamera(int channel, const CameraInfo& info);
    void SetLiveStreamHooks(std::shared_ptr<LiveStreamHooks> hooks);

    // Pushes to every logged-in control connection; each returns how many got it.
    // An event is also written to the log (search kind 1).
    int InjectEvent(std::uint32_t code, std::uint8_t channel, std::optional<std::uint32_t> time = {});
    // Camera record changed (mark 255 sends it as removed).
    int NotifyCameraChanged(int channel, bool removed = false);
    int NotifyReload();
    int SendHeartbeat(std::uint32_t counter);
    // Resets every open TCP connection at once.
    void DropConnections();

    NvrSimStats Stats() const;
    // Waits until pred(stats) holds or the timeout passes (30 s unless told: a
    // loaded machine); true when it held.
    bool WaitFor(const std::function<bool(const NvrSimStats&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) const;

    // The recorder's clock: UTC plus zone and daylight saving, in seconds.
    std::uint32_t RecorderNow() const;
    NvrSimConfig Config() const;
    // The clip the recorder streams (null when it has none).
    std::shared_ptr<const MediaClip> Media() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nvrsim

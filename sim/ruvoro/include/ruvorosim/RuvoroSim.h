// A simulated RUVORO-family digital video recorder on loopback: the control
// connection (login, keep-alive, setup, month and day searches, play
// commands, audio selection) and the stream connection, on which it plays
// its recording of an ffmpeg-made clip: pictures per 40 ms of recorder time
// for every channel of a play request that recorded then, and the G.726
// sound of the selected audio channel. It serves one session at a time.
//
// Clocks: the recorder's wall clock is UTC plus wallOffset seconds; requests,
// setup record times, months and days are read and written in wall-clock
// time, frame information carries UTC seconds and the zone field of the
// configuration.
#pragma once

#include "ruvorosim/Media.h"
#include "ruvorosim/Wire.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ruvorosim {

// A channel's recording, wall-clock seconds [from, to).
struct Recording {
    int channel = 1;  // 1..16
    std::int64_t from = 0, to = 0;
};

// What the recorder does wrong, for the client's failure tests.
struct Faults {
    // Sent after the login reply instead of the device information: a reply
    // header whose length claims this many bytes (0: none).
    std::uint32_t hugeReplyLength = 0;
    // A frame of this channel (0-based; -1 none) with the first picture.
    int badChannel = -1;
    // The first picture's frame information claims this payload (0: none).
    std::uint32_t hugeFrameLength = 0;
    // An audio block claiming this many bytes before the first picture (0: none).
    std::uint32_t hugeAudioLength = 0;
    // A kind-5 block claiming this many bytes before the first picture (0: none).
    std::uint32_t hugeTimeBlockLength = 0;
    // A configuration block claiming this many bytes after login (0: none).
    std::uint32_t hugeConfigLength = 0;
    // Both connections are closed after this many pictures (0: never).
    int closeAfterFrames = 0;
};

struct RuvoroSimConfig {
    std::uint32_t model = 48;
    std::string user = "admin";
    std::string password = "1234";
    // The accepted login's reply: 0x0101 or 0x0105, 0x7201 or 0x7205.
    std::uint16_t acceptValue = 0x0101;
    // A refusal sent instead: 0x0102..0x0104, 0x7202..0x7204, 0x720A, or
    // 0x6000 for too many users (0: the password decides, 0x0103 when wrong).
    std::uint16_t refuseValue = 0;
    // When set, the stream connection is not accepted (its port refuses).
    bool refuseStream = false;
    // When set, a login gets no answer at all.
    bool ignoreLogin = false;
    std::int64_t wallOffset = 0;  // seconds east of UTC of the recorder's wall clock
    std::uint32_t frameZone = 0;  // zone field of the frame information
    std::vector<Recording> recordings;
    std::shared_ptr<const RuvoroMedia> media;
    // Pictures at the pace of the recorder time (times the speed); off: as
    // fast as the connection takes them.
    bool paced = true;
    Faults faults;
};

// One command the recorder received on the control connection.
struct Received {
    std::uint16_t command = 0, value = 0;
    std::vector<std::uint8_t> payload;
};

class RuvoroSim {
public:
    explicit RuvoroSim(RuvoroSimConfig config);
    ~RuvoroSim();
    RuvoroSim(const RuvoroSim&) = delete;
    RuvoroSim& operator=(const RuvoroSim&) = delete;

    // Listens on two free loopback ports. False with a reason on failure.
    bool Start(std::string* error = nullptr);
    // Closes the connections and joins every thread; safe to call twice.
    void Stop();
    std::uint16_t ControlPort() const { return controlPort_; }
    std::uint16_t DataPort() const { return dataPort_; }

    // Every command received so far, in order.
    std::vector<Received> ReceivedCommands() const;
    // Waits (up to ms) until a received command matches.
    bool WaitForCommand(const std::function<bool(const Received&)>& match, int ms) const;
    // The G.726 blocks sent on the stream connection, in order.
    std::vector<std::vector<std::uint8_t>> SentAudio() const;
    // Pictures sent per channel (0-based), and in all.
    int SentFrames(int channel) const;
    int SentFramesTotal() const;
    // Whether a stream connection is open now.
    bool StreamConnected() const;
    // The wall-clock millisecond of the next picture of the running play job.
    std::int64_t PlayPosition() const;
    // Sends a message on the control connection as it stands (tests of the
    // client's reading); false without a session.
    bool SendControl(const std::vector<std::uint8_t>& bytes);
    // The same on the stream connection; false without one.
    bool SendStreamBytes(const std::vector<std::uint8_t>& bytes);
    // Ends the session: both connections closed.
    void DropSession();

private:
    struct Job {
        bool active = false;
        bool backup = false;
        bool step = false;
        int dir = 1;
        int speed = 1;
        std::uint32_t channels = 0;
        std::int64_t pos = 0;  // wall-clock ms
        std::uint64_t generation = 0;
    };
    void AcceptLoop();
    void ServeControl(int fd);
    void StreamLoop();
    bool Handle(int fd, const Header& h, const std::vector<std::uint8_t>& payload);
    bool SendTo(int fd, const std::vector<std::uint8_t>& bytes);
    bool SendStream(const std::uint8_t* p, std::size_t n);
    bool Recorded(int channel, std::int64_t wallSeconds) const;
    std::pair<std::int64_t, std::int64_t> RecordedSpan() const;
    std::uint32_t MonthDays(int year, int month) const;
    std::vector<std::uint8_t> DayMap(int year, int month, int day) const;
    void StartJob(const Play& play, std::uint16_t value);
    bool SendPicture(int channel, std::int64_t ms, bool keyOnly);
    void CloseSession();

    RuvoroSimConfig cfg_;
    int controlListen_ = -1, dataListen_ = -1;
    std::uint16_t controlPort_ = 0, dataPort_ = 0;
    std::atomic<bool> running_{false};
    std::thread acceptor_, control_, streamer_;

    mutable std::mutex lock_;  // session state, logs, job
    mutable std::condition_variable changed_;
    int controlFd_ = -1, streamFd_ = -1;
    bool loggedIn_ = false;
    int audioChannel_ = 0;  // 1..16, 0 none
    Job job_;
    std::vector<Received> received_;
    std::vector<std::vector<std::uint8_t>> sentAudio_;
    int sentFrames_[16] = {};
    int lastAudioLength_[16] = {};
    bool faultsSent_ = false;
    std::mutex controlWrite_, streamWrite_;
};

}  // namespace ruvorosim

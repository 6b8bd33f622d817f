/*
 * Simulates a network video recorder on TCP and UDP: it answers requests, streams live and
 * recorded media from a clip, and can break the protocol on demand. One thread accepts sockets
 * from four listeners and gives each connection a reading thread; live and playback connections
 * also get a streamer thread when there is media. A request goes from Serve through Handle to its
 * handler, which answers through Emit, while streamers write frames through SendParts. Playback is
 * steered from the control connection, which edits a job kept in its linked playback connection.
 * Settings and counters are shared under one mutex.
 */
#include "nvrsim/NvrSim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/uio.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <list>
#include <optional>
#include <random>
#include <thread>

#include "nvrsim/Digest.h"
#include "nvrsim/Media.h"
#include "nvrsim/Records.h"
#include "nvrsim/Wire.h"

namespace nvrsim {
namespace {

// The numeric values serve as indexes: AcceptLoop turns listener i into Role i, and listenFd,
// ports and the want array in Start use the same order. AdoptConnection casts a ConnectionKind
// straight to a Role, so that enum has to keep this order as well.
enum class Role { Control, LiveVideo, LiveAudio, Playback };

// Extra state of one channel for the extended channel status answer. The number in a name is the
// byte offset inside that channel's 16-byte entry, so b5 lands in byte 5 and w10 in bytes 10 and
// 11. SetChannelConditions fills the fields by position, so their order matters.
struct Conditions {
    std::uint8_t b5 = 0, b6 = 0, b7 = 0;
    std::uint16_t w8 = 0, w10 = 0;
};

// What a playback connection is asked to send. Times in recorder milliseconds.
struct PlaybackJob {
    bool active = false;   // started and not stopped
    bool paced = true;     // the recorder keeps the pace (older request); else as fast as read
    bool sending = false;  // not paused and not at an end
    bool step = false;     // one picture, then pause
    int dir = 1;           // 1 forward, -1 backward
    int speed = 1;         // speed kind 0..5
    // Looks for pictures on a 1000 ms grid, one a second, in place of the 40 ms frame grid.
    // PlaybackLoop also leaves out the sound while this is set.
    bool keyOnly = false;
    std::uint64_t set[2] = {0, 0};
    std::uint32_t start = 0, end = 0;  // seconds, [start, end)
    std::int64_t cursor = 0;           // next picture time to look at
    std::int64_t last = -1;            // time of the last picture sent (pacing)
    std::uint16_t audio = 0;           // playback audio channel, 0 = none
    bool audioOnly = false;            // sound asked for without a video playback
    // Where the sound goes on when its start named a position behind the
    // pictures sent (a client buffering ahead); -1: with the pictures.
    std::int64_t audioCursor = -1;
    std::uint64_t generation = 0;      // bumped by every control
    // A paced go-to to the second the stream is at carries on (the client's
    // pacer resuming); the first one after a start always goes to its time.
    bool resumable = false;
    std::uint64_t stream = 0;  // another for every start and every move of the cursor
};
struct ThumbJob {
    // Times are in seconds: picture i is taken at start + i * interval, and RunThumbnails reads an
    // interval of 0 as 1.
    std::uint32_t channel = 0, start = 0, interval = 0, count = 0;
};
struct BackupJob {
    std::uint64_t set[2] = {0, 0};
    std::uint32_t start = 0, end = 0;
    bool blocks = false;  // data in blocks with the size record, else frame by frame
};

// State of one accepted socket, used by its reading thread, its streamer and handlers that run for
// another connection. The conns list and the threads hold shared_ptr copies, while a control
// connection and its playback connection point at each other weakly, so neither keeps the other
// alive. The flags are atomic because they are also read without the mutexes.
struct Conn {
    Role role = Role::Control;
    std::weak_ptr<Conn> self;
    // Held for a whole packet, so that packets from the reading thread, the streamer and a
    // broadcast do not mix on the wire. SendParts may take smu of the same connection through
    // wanted() while it holds this mutex, so do not lock writeMu with that connection's own smu
    // held.
    std::mutex writeMu;  // guards fd for writers and closing
    int fd = -1;
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> resetRequested{false};
    // Stored as the last act of Serve, after the socket is closed, so a join by ReapFinished does
    // not have to wait for a running connection.
    std::atomic<bool> finished{false};
    std::thread thread;
    // Number carried by the latest automatic heartbeat; the first one sent carries 1.
    std::uint32_t hbCounter = 0;
    std::chrono::steady_clock::time_point nextHeartbeat{};

    // Media streaming: one streamer thread per live or playback connection.
    std::mutex smu;
    std::condition_variable scv;
    std::atomic<bool> sstop{false};
    std::thread streamer;
    std::uint64_t liveSet[2] = {0, 0};  // live video: requested channels
    std::uint16_t audioChannel = 0;     // live audio: the channel sent
    PlaybackJob pb;
    // This and backup are slots for one waiting job each. PlaybackLoop empties the slot when it
    // takes the job, and a newer request overwrites one that has not been taken yet.
    std::optional<ThumbJob> thumbs;
    std::optional<BackupJob> backup;
    // Asks the running backup to end early. RunBackup and SendIndex look at it between frames and
    // index packets, and PlaybackLoop clears it when it takes the next backup.
    bool backupCancel = false;
    std::weak_ptr<Conn> playback;  // control: its logged-in playback connection
    std::weak_ptr<Conn> control;   // playback: the control connection it belongs to
};

// Adds close-on-exec and leaves the blocking mode as it was. This matters to WriteAll, which
// treats a send error other than EINTR as a lost connection and so counts on a blocking socket.
bool SetNonBlockingCloexec(int fd) {
    int fl = fcntl(fd, F_GETFD);
    if (fl < 0 || fcntl(fd, F_SETFD, fl | FD_CLOEXEC) < 0) return false;
    return true;
}

// Reads errno at the time of the call, so use it before close or another call that could overwrite
// the value, as OpenListener does.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

struct NvrSim::Impl {
    // The innermost lock: connMu, writeMu and smu may be held when it is taken, and no code here
    // takes one of those while holding it. Keep that order in new code, or two threads can
    // deadlock.
    mutable std::mutex mu;  // config, stats, channel tables
    mutable std::condition_variable cv;
    NvrSimConfig cfg;
    NvrSimStats stats;
    // Both tables have 64 entries whatever the channel count is, which matches the upper limit
    // that Start accepts and the range check in the setters.
    std::vector<std::uint8_t> channelStatus = std::vector<std::uint8_t>(64, 0);
    std::vector<Conditions> conditions = std::vector<Conditions>(64);
    std::shared_ptr<LiveStreamHooks> hooks;

    int listenFd[4] = {-1, -1, -1, -1};
    // Actual ports in Role order. Start writes them before it creates the threads, which is why
    // handlers read them without a lock.
    std::uint16_t ports[4] = {0, 0, 0, 0};
    std::map<std::uint16_t, std::weak_ptr<Conn>> playbackKeys;  // under connMu
    std::mt19937 keyRng{std::random_device{}()};                // under connMu
    // Null when no media was given or made. Then EnsureStreamer starts no thread, and playback,
    // thumbnail, snapshot and backup requests are refused; timeline searches still answer with
    // bare headers.
    std::shared_ptr<const MediaClip> clip;
    int udpFd = -1;
    std::uint16_t udpPort = 0;
    // A pipe watched by both the accept and the discovery thread. Stop writes one byte and nobody
    // reads it, so the pipe stays readable and wakes both of them.
    int wake[2] = {-1, -1};
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    std::thread acceptThread;
    std::thread udpThread;
    std::mutex connMu;
    std::list<std::shared_ptr<Conn>> conns;

    explicit Impl(NvrSimConfig c) : cfg(std::move(c)) {
        // Channels within the configured count start with status 1, the rest with 0.
        for (int i = 0; i < 64; ++i) channelStatus[i] = i < cfg.channelCount ? 1 : 0;
    }

    // ---- helpers under mu ----
    template <class F>
    void Update(F&& f) {
        {
            // The change is made under mu and waiters are notified once it is released. WaitFor
            // depends on this: a counter changed elsewhere without notify_all could go unnoticed
            // until its timeout. Do not call Update with mu held, since the mutex is not
            // recursive.
            std::lock_guard<std::mutex> g(mu);
            f(stats);
        }
        cv.notify_all();
    }
    // Returns a copy, taken anew for each packet, so SetFault affects connections that are already
    // open from their next packet on.
    FaultConfig Fault() const {
        std::lock_guard<std::mutex> g(mu);
        return cfg.fault;
    }
    // The caller holds mu. The result is recorder local time in seconds, not UTC: a zone of 60 and
    // a DST of 60 minutes add 7200. A negative zone works through unsigned wrap-around, so -300
    // minutes takes 18000 seconds off.
    std::uint32_t NowLocked() const {
        std::uint32_t utc = cfg.fixedUtc ? *cfg.fixedUtc : static_cast<std::uint32_t>(std::time(nullptr));
        return utc + static_cast<std::uint32_t>((static_cast<int>(cfg.zoneMinutes) + cfg.dstMinutes) * 60);
    }
    // A negative setting means as many as there are cameras; 0 stays 0.
    int Count(int configured) const { return configured < 0 ? cfg.channelCount : configured; }

    // Sleeps up to ms unless the simulator stops; false when it stopped.
    bool Pause(std::uint32_t ms) {
        // Stop sets stopping under mu, so the flag cannot change unseen between the test of the
        // predicate and the wait. mu is released while sleeping, and other threads go on.
        std::unique_lock<std::mutex> lk(mu);
        return !cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return stopping.load(); });
    }

    // ---- sending ----
    static bool WriteAll(Conn& c, const std::uint8_t* p, std::size_t n) {
        // The caller holds writeMu, which protects fd; -1 means the connection was closed. send
        // may take a part of the data, so the loop carries on with the rest. MSG_NOSIGNAL turns a
        // write to a closed peer into an error rather than a SIGPIPE that would end the process.
        if (c.fd < 0) return false;
        while (n) {
            ssize_t w = ::send(c.fd, p, n, MSG_NOSIGNAL);
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    // Resets the connection (RST): the connection's own thread closes it.
    static void RequestReset(Conn& c) {
        // The flag is set under writeMu, so a sender that gets the lock afterwards sees it.
        // Shutting the read side wakes Serve from poll, and that thread then leaves its loop and
        // closes the socket. Linger switched on with a time of 0 makes the close send RST instead
        // of an orderly FIN.
        std::lock_guard<std::mutex> g(c.writeMu);
        if (c.fd < 0) return;
        c.resetRequested = true;
        linger lg{1, 0};
        setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        ::shutdown(c.fd, SHUT_RD);
    }

    // Sends one packet through the fault switch. source is the request (or
    // notification) code the fault filter compares with. False when the
    // connection is gone or was reset by a fault.
    bool Emit(Conn& c, std::uint32_t source, std::vector<std::uint8_t> pkt) {
        FaultConfig f = Fault();
        // A fault command of 0 matches whatever is sent through here. Kinds without a case below,
        // such as StallMidPacket, leave the packet as it is; SendParts and CheckLogin act on
        // those.
        bool hit = f.kind != FaultKind::None && (f.command == 0 || f.command == source);
        bool prefix = false;
        if (hit) {
            switch (f.kind) {
            // Reports success although nothing is sent, so the connection goes on as if the client
            // had got the packet.
            case FaultKind::Silent: return true;
            case FaultKind::Slow:
                if (!Pause(f.delayMs)) return false;
                break;
            // Spoils the third of the marker bytes that open a packet; the length and the payload
            // stay right.
            case FaultKind::Malformed: pkt[2] = 'X'; break;
            case FaultKind::GarbagePrefix: prefix = true; break;
            case FaultKind::Oversized: {
                // The payload is padded with zeros to the largest size and the length field agrees
                // with it, so the packet is well formed but far longer than its command calls for.
                pkt.resize(kHeaderSize + kMaxPayload, 0);
                PutU16(&pkt[6], static_cast<std::uint16_t>(kMaxPayload));
                break;
            }
            case FaultKind::WrongLength: {
                // Only the length field changes, not the bytes sent: with a payload of 8 and a
                // delta of 4 the header announces 12 and 8 follow. The clamp keeps the value from
                // turning negative or passing the payload limit.
                long len = static_cast<long>(GetU16(&pkt[6])) + f.lengthDelta;
                len = std::clamp<long>(len, 0, static_cast<long>(kMaxPayload));
                PutU16(&pkt[6], static_cast<std::uint16_t>(len));
                break;
            }
            case FaultKind::Disconnect: RequestReset(c); return false;
            default: break;
            }
        }
        // Taken after the Slow delay, so a delayed packet does not block other senders on this
        // connection meanwhile. A reset requested during that delay is noticed by the test below.
        std::lock_guard<std::mutex> g(c.writeMu);
        if (c.resetRequested) return false;
        if (prefix) {
            static const std::uint8_t junk[3] = {0x01, 0x02, 0x03};
            if (!WriteAll(c, junk, sizeof junk)) return false;
        }
        return WriteAll(c, pkt.data(), pkt.size());
    }

    // The fault filter sees the request code, not the reply code, so a fault is aimed at an answer
    // by naming the request that causes it.
    bool Reply(Conn& c, std::uint32_t request, std::uint32_t status, const std::vector<std::uint8_t>& payload = {},
               std::uint8_t cont = kContOnly) {
        return Emit(c, request, BuildPacket(ReplyOf(request), status, payload, cont));
    }

    // A list of fixed-size records in as many packets as needed (continuation
    // 0x81, 0x82..., 0x83 on the last); one packet with 0 when it fits.
    bool ReplyRecords(Conn& c, std::uint32_t request, const std::vector<std::uint8_t>& all, std::size_t recSize,
                      int perPacket) {
        // The limit is lowered to whole records, so a record is never split between packets. With
        // 7 records and 3 per packet the packets hold 3, 3 and 1, marked first, more and last. An
        // empty list still gives one packet with an empty payload.
        std::size_t maxPer = kMaxPayload / recSize;
        std::size_t per = perPacket > 0 ? std::min<std::size_t>(perPacket, maxPer) : maxPer;
        std::size_t count = all.size() / recSize;
        if (count <= per) return Reply(c, request, kStatusOk, all);
        for (std::size_t i = 0; i < count; i += per) {
            std::size_t n = std::min(per, count - i);
            std::uint8_t cont = i == 0 ? kContFirst : (i + n >= count ? kContLast : kContMore);
            std::vector<std::uint8_t> part(all.begin() + static_cast<std::ptrdiff_t>(i * recSize),
                                           all.begin() + static_cast<std::ptrdiff_t>((i + n) * recSize));
            if (!Reply(c, request, kStatusOk, part, cont)) return false;
        }
        return true;
    }

    // ---- control connection ----
    bool CheckLogin(const std::vector<std::uint8_t>& p, std::uint32_t* refusal) {
        // The payload holds the digest of the user name in bytes 0 to 15 and that of the password
        // in bytes 16 to 31; Handle has already checked the length. A RefuseLogin fault wins over
        // right credentials and does not look at the fault's command filter.
        FaultConfig f = Fault();
        std::string user, pw;
        {
            std::lock_guard<std::mutex> g(mu);
            user = cfg.user;
            pw = cfg.password;
        }
        if (f.kind == FaultKind::RefuseLogin) {
            *refusal = f.refuseStatus;
            return false;
        }
        Digest16 du = LoginDigest(user), dp = LoginDigest(pw);
        // Compare the whole digests without an early exit.
        std::uint8_t diff = 0;
        for (int i = 0; i < 16; ++i) diff |= static_cast<std::uint8_t>((p[i] ^ du[i]) | (p[16 + i] ^ dp[i]));
        *refusal = kStatusBadLogin;
        return diff == 0;
    }

    // Expected request payload lengths; -1 = not a request this recorder knows.
    static int ExpectedLength(Role role, std::uint32_t code) {
        // Handle refuses a payload of another length before a handler runs, and the handlers index
        // into the payload without checks of their own. A new request therefore needs its exact
        // length here, and a changed layout needs a changed number, or the handler would read past
        // the end.
        if (role == Role::Control) {
            switch (code) {
            case cmd::kKeepAlive:
            case cmd::kHello:
            case cmd::kSessionClose:
            case cmd::kCameraInfo:
            case cmd::kDigitalInputInfo:
            case cmd::kDigitalOutputInfo:
            case cmd::kAudioInputInfo:
            case cmd::kAudioOutputInfo:
            case cmd::kServerTime:
            case cmd::kChannelStatus:
            case cmd::kChannelStatusEx:
            case cmd::kCameraInfoNew:
            case cmd::kSetupDbInfo:
            case cmd::kLiveMode:
            case cmd::kPlaybackConnect:
            case cmd::kRecordRange:
            case cmd::kLogSearchStop:
            case cmd::kTimelineSearchStop:
            case cmd::kAudioTimelineSearchStop:
            case cmd::kPlaybackClose:
            case cmd::kHeartbeatAnswer: return 0;
            case cmd::kLogin: return 32;
            case cmd::kAdvancedLogin: return 36;
            case cmd::kShutdown:
            case cmd::kLiveVideoInfo:
            case cmd::kEventFilter:
            case cmd::kRecordChannelRange: return 4;
            case cmd::kSetupChanged:
            case cmd::kLogSearch: return 12;
            case cmd::kRecordMonth:
            case cmd::kRecordDay: return 8;
            case cmd::kThumbnailSearch: return 24;
            case cmd::kTimelineSearch:
            case cmd::kAudioTimelineSearch: return 28;
            case cmd::kThumbnailStop:
            case cmd::kPlaybackStop:
            case cmd::kPlaybackAudioStop:
            case cmd::kBackupStop: return 0;
            case cmd::kPlaybackStart:
            case cmd::kPlaybackAudioStart: return 40;
            case cmd::kPlaybackStartEx: return 44;
            case cmd::kPlaybackStopEx:
            case cmd::kPlaybackMode: return 4;
            case cmd::kPlaybackControl:
            case cmd::kPlaybackGoto: return 16;
            case cmd::kBackup: return 32;
            case cmd::kBackupEx: return 36;
            case cmd::kRecordSnapshot: return 12;
            default: return -1;
            }
        }
        if (role == Role::Playback) return code == cmd::kPlaybackLogin ? 4 : -1;
        switch (code) {
        case cmd::kLiveLogin: return 32;
        case cmd::kLiveClose: return 0;
        default: break;
        }
        if (role == Role::LiveVideo) {
            switch (code) {
            case cmd::kLiveStart:
            case cmd::kLiveStop:
            case cmd::kLiveControl: return 16;
            case cmd::kLiveRelayStatus: return 12;
            default: return -1;
            }
        }
        switch (code) {
        case cmd::kLiveAudioStart:
        case cmd::kLiveAudioStop: return 4;
        default: return -1;
        }
    }

    // Returns false when the connection is to end.
    bool Handle(Conn& c, const Packet& pkt) {
        // Common entry for packets from the reading thread. The request is counted by code even if
        // it is refused later. Kind 1 requests get an error reply when they are unknown or have
        // the wrong length; kind 5 ones are dropped with a count in badPackets, as their sender
        // expects no answer.
        const std::uint32_t code = pkt.header.command;
        const auto& p = pkt.payload;
        Update([&](NvrSimStats& s) { ++s.requests[code]; });
        const std::uint32_t kind = CommandKind(code);
        // Tested before the kind, so an answer to a heartbeat is not taken for a stray packet.
        if (code == cmd::kHeartbeatAnswer && c.role == Role::Control) {
            Update([](NvrSimStats& s) { ++s.heartbeatAnswers; });
            return true;
        }
        if (kind != 1 && kind != 5) {  // replies to us or stray codes: nothing to answer
            Update([](NvrSimStats& s) { ++s.badPackets; });
            return true;
        }
        int expected = ExpectedLength(c.role, code);
        if (expected < 0) {
            Update([](NvrSimStats& s) { ++s.badPackets; });
            return kind == 5 ? true : Reply(c, code, kStatusNotSupported);
        }
        if (static_cast<int>(p.size()) != expected) {
            Update([](NvrSimStats& s) { ++s.badPackets; });
            return kind == 5 ? true : Reply(c, code, kStatusBadRequest);
        }
        if (c.role == Role::Control) return HandleControl(c, code, p);
        if (c.role == Role::Playback) return HandlePlaybackLogin(c, p);
        return HandleLive(c, code, p);
    }

    // Keep-alive, hello and login work before the login; the rest needs loggedIn. The version test
    // follows the login test, so a client that is not logged in learns nothing about which
    // requests this version knows.
    bool HandleControl(Conn& c, std::uint32_t code, const std::vector<std::uint8_t>& p) {
        if (code == cmd::kKeepAlive) {
            Update([](NvrSimStats& s) { ++s.keepAlives; });
            return true;
        }
        if (code == cmd::kHello) {
            std::vector<std::uint8_t> out(8, 0);
            {
                std::lock_guard<std::mutex> g(mu);
                PutU32(&out[0], cfg.helloValues[0]);
                PutU32(&out[4], cfg.helloValues[1]);
                ++stats.hellos;
            }
            cv.notify_all();
            return Reply(c, code, kStatusOk, out);
        }
        if (code == cmd::kLogin) {
            std::uint32_t refusal = 0;
            if (!CheckLogin(p, &refusal)) {
                Update([](NvrSimStats& s) { ++s.refusedLogins; });
                return Reply(c, code, refusal);
            }
            std::vector<std::uint8_t> info;
            {
                std::lock_guard<std::mutex> g(mu);
                info = BuildLoginInfo(cfg);
                if (cfg.heartbeatIntervalMs)
                    c.nextHeartbeat =
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(cfg.heartbeatIntervalMs);
            }
            // Logged in from the moment the recorder accepts, so that a client
            // holding the answer already gets events.
            c.loggedIn = true;
            Update([](NvrSimStats& s) { ++s.logins; });
            return Reply(c, code, kStatusOk, info);
        }
        if (!c.loggedIn) {
            Update([](NvrSimStats& s) { ++s.badPackets; });
            return CommandKind(code) == 5 ? true : Reply(c, code, kStatusNotLoggedIn);
        }
        // Requests that came with later software versions are unknown to older ones.
        std::uint32_t needs =
            code == cmd::kAdvancedLogin                                                                     ? 0x01070000
            : code == cmd::kChannelStatusEx                                                                 ? 0x01080000
            : code == cmd::kCameraInfoNew                                                                   ? 0x01090000
            : code == cmd::kBackupEx                                                                        ? 0x01050000
            : (code == cmd::kPlaybackStartEx || code == cmd::kPlaybackStopEx || code == cmd::kPlaybackGoto) ? 0x01080000
                                                                                                            : 0;
        // Version words compare as plain numbers with the major part on top: a recorder at
        // 0x01070000 takes the advanced login but answers not supported to the extended channel
        // status, which needs 0x01080000.
        if (needs) {
            std::uint32_t have;
            {
                std::lock_guard<std::mutex> g(mu);
                have = VersionWord(cfg.version);
            }
            if (have < needs) {
                Update([](NvrSimStats& s) { ++s.badPackets; });
                return Reply(c, code, kStatusNotSupported);
            }
        }
        switch (code) {
        case cmd::kAdvancedLogin: {
            std::uint32_t k = GetU32(&p[0]);
            // The word that was sent comes back in the answer; only 0x10000001 gets a second word,
            // the configured value.
            std::vector<std::uint8_t> out(k == 0x10000001 ? 8 : 4, 0);
            PutU32(&out[0], k);
            if (k == 0x10000001) {
                std::lock_guard<std::mutex> g(mu);
                PutU32(&out[4], cfg.advancedLoginValue);
            }
            return Reply(c, code, kStatusOk, out);
        }
        case cmd::kShutdown: Update([](NvrSimStats& s) { ++s.shutdownRequests; }); return Reply(c, code, kStatusOk);
        // The answer is written before false ends the loop in Serve, which then closes the
        // connection.
        case cmd::kSessionClose: Reply(c, code, kStatusOk); return false;
        case cmd::kCameraInfo:
        case cmd::kCameraInfoNew:
        case cmd::kDigitalInputInfo:
        case cmd::kDigitalOutputInfo:
        case cmd::kAudioInputInfo:
        case cmd::kAudioOutputInfo: {
            std::vector<std::uint8_t> all;
            int per;
            {
                std::lock_guard<std::mutex> g(mu);
                all = InfoList(code);
                per = cfg.recordsPerPacket;
            }
            return ReplyRecords(c, code, all, kChannelInfoSize, per);
        }
        case cmd::kServerTime: {
            std::vector<std::uint8_t> out;
            {
                std::lock_guard<std::mutex> g(mu);
                out = BuildServerTime(cfg.zoneMinutes, cfg.dstMinutes, cfg.correction, NowLocked());
            }
            return Reply(c, code, kStatusOk, out);
        }
        case cmd::kLiveVideoInfo: {
            std::uint32_t ch = GetU32(&p[0]);
            int n;
            {
                std::lock_guard<std::mutex> g(mu);
                n = cfg.channelCount;
            }
            // The test is done on the unsigned value, so a huge channel number is refused instead
            // of turning negative.
            if (ch < 1 || ch > static_cast<std::uint32_t>(n)) return Reply(c, code, kStatusBadRequest);
            std::vector<std::uint8_t> out(8, 0);
            PutU32(&out[0], ch);
            return Reply(c, code, kStatusOk, out);
        }
        case cmd::kChannelStatus: {
            std::vector<std::uint8_t> out;
            {
                std::lock_guard<std::mutex> g(mu);
                out = channelStatus;
            }
            return Reply(c, code, kStatusOk, out);
        }
        case cmd::kChannelStatusEx: {
            std::vector<std::uint8_t> out;
            {
                std::lock_guard<std::mutex> g(mu);
                int n = std::min(cfg.channelCount, 64);
                out.assign(static_cast<std::size_t>(n) * 16, 0);
                // Bytes 4 and 12 to 15 of an entry stay 0, from the assign above.
                for (int i = 0; i < n; ++i) {
                    std::uint8_t* e = &out[static_cast<std::size_t>(i) * 16];
                    PutU32(e, static_cast<std::uint32_t>(i + 1));
                    e[5] = conditions[i].b5;
                    e[6] = conditions[i].b6;
                    e[7] = conditions[i].b7;
                    PutU16(e + 8, conditions[i].w8);
                    PutU16(e + 10, conditions[i].w10);
                }
            }
            return Reply(c, code, kStatusOk, out);
        }
        case cmd::kSetupDbInfo: {
            std::vector<std::uint8_t> out(2, 0);
            {
                std::lock_guard<std::mutex> g(mu);
                PutU16(&out[0], cfg.setupDbPort);
            }
            return Reply(c, code, kStatusOk, out);
        }
        case cmd::kSetupChanged:
            // A one-way notice: its three words are kept in the statistics and no reply is sent.
            Update([&](NvrSimStats& s) { s.notices.push_back({GetU32(&p[0]), GetU32(&p[4]), GetU32(&p[8])}); });
            return true;
        case cmd::kLiveMode: {
            std::vector<std::uint8_t> out(4, 0);
            PutU16(&out[0], ports[1]);
            PutU16(&out[2], ports[2]);
            return Reply(c, code, kStatusOk, out);
        }
        case cmd::kRecordRange:
        case cmd::kRecordChannelRange:
        case cmd::kRecordMonth:
        case cmd::kRecordDay: return HandleRecords(c, code, p);
        case cmd::kEventFilter: {
            std::uint16_t filter = GetU16(&p[0]);
            Update([&](NvrSimStats& s) { s.eventFilter = filter; });
            std::vector<std::uint8_t> out(2, 0);
            PutU16(&out[0], filter);
            return Reply(c, code, kStatusOk, out);
        }
        case cmd::kLogSearch: return HandleLogSearch(c, code, p);
        case cmd::kLogSearchStop: return Reply(c, code, kStatusOk);
        case cmd::kTimelineSearch:
        case cmd::kAudioTimelineSearch: return HandleTimelineSearch(c, code, p);
        // A search's entries all go out while it is handled, so a stop finds
        // nothing left to cancel.
        case cmd::kTimelineSearchStop:
        case cmd::kAudioTimelineSearchStop: return Reply(c, code, kStatusOk);
        case cmd::kPlaybackClose: {
            // The playback connection belongs to another thread, so it is asked to reset rather
            // than closed here. Dropping the link at once makes later playback requests on this
            // connection answer not logged in, without waiting for that thread to end.
            if (auto pc = c.playback.lock()) RequestReset(*pc);
            c.playback.reset();
            return Reply(c, code, kStatusOk);
        }
        case cmd::kPlaybackConnect:
        case cmd::kThumbnailSearch:
        case cmd::kThumbnailStop:
        case cmd::kPlaybackStart:
        case cmd::kPlaybackStartEx:
        case cmd::kPlaybackStop:
        case cmd::kPlaybackStopEx:
        case cmd::kPlaybackControl:
        case cmd::kPlaybackGoto:
        case cmd::kPlaybackAudioStart:
        case cmd::kPlaybackAudioStop:
        case cmd::kBackup:
        case cmd::kBackupEx:
        case cmd::kBackupStop:
        case cmd::kPlaybackMode:
        case cmd::kRecordSnapshot: return HandleRecorded(c, code, p);
        default: return Reply(c, code, kStatusNotSupported);
        }
    }

    // Under mu.
    std::vector<std::uint8_t> InfoList(std::uint32_t code) const {
        int n = 0;
        switch (code) {
        case cmd::kCameraInfo:
        case cmd::kCameraInfoNew: n = cfg.channelCount; break;
        case cmd::kDigitalInputInfo: n = Count(cfg.sensorCount); break;
        case cmd::kDigitalOutputInfo: n = Count(cfg.relayCount); break;
        case cmd::kAudioInputInfo: n = Count(cfg.audioInCount); break;
        case cmd::kAudioOutputInfo: n = Count(cfg.audioOutCount); break;
        default: break;
        }
        // Records are zeroed first and lie in channel order: channel i starts at (i - 1) *
        // kChannelInfoSize. A count of 0 gives an empty vector, which ReplyRecords sends as one
        // empty packet.
        std::vector<std::uint8_t> all(static_cast<std::size_t>(n) * kChannelInfoSize, 0);
        for (int i = 1; i <= n; ++i) {
            std::uint8_t* rec = &all[static_cast<std::size_t>(i - 1) * kChannelInfoSize];
            if (code == cmd::kCameraInfo || code == cmd::kCameraInfoNew) {
                PutChannelInfo(rec, static_cast<std::uint32_t>(i), CameraFor(cfg, i));
            } else {
                // Inputs, outputs and sound channels use the camera record with a made-up name,
                // such as "Relay 03", and the ports set to 0.
                CameraInfo io;
                char buf[32];
                const char* what = code == cmd::kDigitalInputInfo    ? "Sensor"
                                   : code == cmd::kDigitalOutputInfo ? "Relay"
                                   : code == cmd::kAudioInputInfo    ? "Audio In"
                                                                     : "Audio Out";
                std::snprintf(buf, sizeof buf, "%s %02d", what, i);
                io.name = buf;
                io.modelId = 0;
                io.deviceChannel = 1;  // in use
                io.ports[0] = io.ports[1] = 0;
                PutChannelInfo(rec, static_cast<std::uint32_t>(i), io);
            }
        }
        return all;
    }

    // The settings are copied under mu and the answers built from the copies, since Reply takes mu
    // itself through Fault. The four requests share this method because they differ only in the
    // span they ask for: the whole disk, one channel, a month or a day.
    bool HandleRecords(Conn& c, std::uint32_t code, const std::vector<std::uint8_t>& p) {
        std::vector<RecordRange> ranges;
        std::uint16_t zone;
        std::uint8_t dst;
        int channels;
        {
            std::lock_guard<std::mutex> g(mu);
            ranges = cfg.records;
            zone = static_cast<std::uint16_t>(cfg.zoneMinutes);
            dst = cfg.dstMinutes;
            channels = cfg.channelCount;
        }
        auto channelOk = [&](int ch, bool anyAllowed) {
            return (anyAllowed && ch == 0) || (ch >= 1 && ch <= channels);
        };
        if (code == cmd::kRecordRange) {
            std::uint32_t s = 0, e = 0;
            if (!RangeSpan(ranges, 0, &s, &e)) return Reply(c, code, kStatusNoData);
            std::vector<std::uint8_t> out(16, 0);
            PutTime(&out[0], {s, zone, dst, 0});
            PutTime(&out[8], {e, zone, dst, 0});
            return Reply(c, code, kStatusOk, out);
        }
        if (code == cmd::kRecordChannelRange) {
            // One channel must be named here, while month and day requests also take 0 for the
            // channels together.
            int ch = p[0];
            if (!channelOk(ch, false)) return Reply(c, code, kStatusBadRequest);
            std::vector<std::uint8_t> out(kChannelRangeSize, 0);
            out[0] = static_cast<std::uint8_t>(ch);
            std::uint32_t s = 0, e = 0;
            // A channel without recordings still gets its number echoed in the record, next to the
            // no-data status. The request for the whole range sends an empty payload in that case.
            if (!RangeSpan(ranges, ch, &s, &e)) return Reply(c, code, kStatusNoData, out);
            PutTime(&out[4], {s, zone, dst, 0});
            PutTime(&out[12], {e, zone, dst, 0});
            return Reply(c, code, kStatusOk, out);
        }
        int ch = p[0];
        int year = GetU16(&p[4]);
        int month = p[6];
        // Recorder times are unsigned 32-bit seconds since 1970, which run out early in 2106, so
        // 2105 is the last whole year they can express.
        if (!channelOk(ch, true) || month < 1 || month > 12 || year < 1970 || year > 2105)
            return Reply(c, code, kStatusBadRequest);
        if (code == cmd::kRecordMonth) {
            std::vector<std::uint8_t> out(kMonthRecordSize, 0);
            out[0] = static_cast<std::uint8_t>(ch);
            PutU16(&out[4], static_cast<std::uint16_t>(year));
            out[6] = static_cast<std::uint8_t>(month);
            MonthFlags(ranges, ch, year, month, &out[8]);
            // Bytes 8 to 38 are the 31 day flags of the month. The status says no data when none
            // is set, but the record is sent either way.
            bool any = std::any_of(out.begin() + 8, out.begin() + 39, [](std::uint8_t b) { return b != 0; });
            return Reply(c, code, any ? kStatusOk : kStatusNoData, out);
        }
        int day = p[7];
        if (day < 1 || day > DaysInMonth(year, month)) return Reply(c, code, kStatusBadRequest);
        std::vector<std::uint8_t> out(kDayRecordSize, 0);
        out[0] = static_cast<std::uint8_t>(ch);
        PutU16(&out[4], static_cast<std::uint16_t>(year));
        out[6] = static_cast<std::uint8_t>(month);
        out[7] = static_cast<std::uint8_t>(day);
        std::uint32_t s = 0, e = 0;
        if (!DaySpan(ranges, ch, year, month, day, &s, &e)) return Reply(c, code, kStatusNoData, out);
        // DaySpan gives seconds within the day, split here into hour, minute and second: 3725
        // becomes 1, 2 and 5. Bytes 11 and 15 are left at 0.
        out[8] = static_cast<std::uint8_t>(s / 3600);
        out[9] = static_cast<std::uint8_t>(s / 60 % 60);
        out[10] = static_cast<std::uint8_t>(s % 60);
        out[12] = static_cast<std::uint8_t>(e / 3600);
        out[13] = static_cast<std::uint8_t>(e / 60 % 60);
        out[14] = static_cast<std::uint8_t>(e % 60);
        return Reply(c, code, kStatusOk, out);
    }

    // Differs from ReplyRecords in how a list ends: the last packet is empty, even when the
    // entries fit in one. With 5 entries and 2 per packet the packets hold 2, 2, 1 and 0, marked
    // first, more, more and last. No match at all gives a single no-data reply.
    bool HandleLogSearch(Conn& c, std::uint32_t code, const std::vector<std::uint8_t>& p) {
        WireTime from = GetTime(&p[0]);
        std::uint16_t kind = GetU16(&p[8]);
        std::uint16_t minutes = GetU16(&p[10]);
        std::vector<LogEntry> found;
        std::uint16_t zone;
        std::uint8_t dst;
        int per;
        {
            std::lock_guard<std::mutex> g(mu);
            found = SearchLog(cfg.log, cfg.records, kind, from.seconds, minutes);
            zone = static_cast<std::uint16_t>(cfg.zoneMinutes);
            dst = cfg.dstMinutes;
            per = cfg.recordsPerPacket;
        }
        if (found.empty()) return Reply(c, code, kStatusNoData);
        std::size_t maxPer = kMaxPayload / kEventEntrySize;
        std::size_t n = per > 0 ? std::min<std::size_t>(per, maxPer) : maxPer;
        // Entries in packets marked first / more, then an empty last packet.
        for (std::size_t i = 0; i < found.size(); i += n) {
            std::size_t m = std::min(n, found.size() - i);
            std::vector<std::uint8_t> out(m * kEventEntrySize, 0);
            for (std::size_t j = 0; j < m; ++j) PutEventEntry(&out[j * kEventEntrySize], found[i + j], zone, dst);
            if (!Reply(c, code, kStatusOk, out, i == 0 ? kContFirst : kContMore)) return false;
        }
        return Reply(c, code, kStatusOk, {}, kContLast);
    }

    // Timeline search of video (0x05010004) or sound (0x0501000A): both channel
    // sets, the start in recorder time and the span in seconds (a day at most).
    // One 40-byte index entry for every recorded second of every channel asked,
    // the key frame that opens that second (sound: its first block), channel by
    // channel in time order.
    bool HandleTimelineSearch(Conn& c, std::uint32_t code, const std::vector<std::uint8_t>& p) {
        std::uint64_t set[2];
        ReadSet(&p[0], set);
        const WireTime from = GetTime(&p[16]);
        // A longer span is cut to one day rather than refused, which bounds the size of the
        // answer. The value is widened to 64 bits for the sum in the loop below.
        const std::uint64_t span = std::min<std::uint32_t>(GetU32(&p[24]), 86400);
        const bool audio = code == cmd::kAudioTimelineSearch;
        auto ranges = Ranges();
        ZoneDst z = Zone();
        int per;
        {
            std::lock_guard<std::mutex> g(mu);
            per = cfg.recordsPerPacket;
        }
        std::vector<std::uint8_t> all;
        for (int ch = 1; ch <= 128; ++ch) {
            if (!InSet(set, ch)) continue;
            // sec has 64 bits so that a start near the top of the 32-bit range ends the loop at
            // 0xFFFFFFFF; in 32 bits the counter would wrap to 0 and go on.
            for (std::uint64_t sec = from.seconds; sec < from.seconds + span && sec <= 0xFFFFFFFFu; ++sec) {
                if (!Recorded(ranges, ch, static_cast<std::uint32_t>(sec))) continue;
                FrameHeader h;
                const auto chan = static_cast<std::uint16_t>(ch);
                // Without a clip the entry still names second, zone, channel and codec, so a
                // timeline can be tested without media.
                if (clip) {
                    h = audio ? AudioHeaderAt(*clip, sec * 1000, chan, z.zone, z.dst)
                              : VideoHeaderAt(*clip, sec * 1000, chan, z.zone, z.dst);
                } else {
                    h.time = static_cast<std::uint32_t>(sec);
                    h.zone = z.zone;
                    h.dst = z.dst;
                    h.channel = chan;
                    h.codec = audio ? kCodecMuLaw : kCodecH264;
                }
                all.resize(all.size() + kFrameHeaderSize);
                PutFrameHeader(&all[all.size() - kFrameHeaderSize], h);
            }
        }
        if (all.empty()) return Reply(c, code, kStatusNoData);
        return ReplyRecords(c, code, all, kFrameHeaderSize, per);
    }

    // ---- live connections ----
    bool HandleLive(Conn& c, std::uint32_t code, const std::vector<std::uint8_t>& p) {
        if (code == cmd::kLiveLogin) {
            std::uint32_t refusal = 0;
            if (!CheckLogin(p, &refusal)) {
                Update([](NvrSimStats& s) { ++s.refusedLogins; });
                return Reply(c, code, refusal);
            }
            c.loggedIn = true;
            bool video = c.role == Role::LiveVideo;
            Update([&](NvrSimStats& s) { ++(video ? s.liveVideoLogins : s.liveAudioLogins); });
            return Reply(c, code, kStatusOk);
        }
        if (!c.loggedIn) {
            Update([](NvrSimStats& s) { ++s.badPackets; });
            return Reply(c, code, kStatusNotLoggedIn);
        }
        // The hooks are copied under mu and called without it. They may therefore call back into
        // the simulator, and replacing them meanwhile does not destroy the object in use.
        std::shared_ptr<LiveStreamHooks> h;
        {
            std::lock_guard<std::mutex> g(mu);
            h = hooks;
        }
        switch (code) {
        case cmd::kLiveClose: Reply(c, code, kStatusOk); return false;
        case cmd::kLiveStart:
        case cmd::kLiveStop: {
            std::uint32_t w[4];
            // Four words, low word first in each half: w[0] and w[1] cover channels 1 to 64, w[2]
            // and w[3] channels 65 to 128.
            for (int i = 0; i < 4; ++i) w[i] = GetU32(&p[4 * i]);
            std::uint64_t lo = std::uint64_t(w[1]) << 32 | w[0];
            std::uint64_t hi = std::uint64_t(w[3]) << 32 | w[2];
            bool start = code == cmd::kLiveStart;
            Update([&](NvrSimStats& s) {
                if (start) {
                    s.liveChannels[0] |= lo;
                    s.liveChannels[1] |= hi;
                } else {
                    s.liveChannels[0] &= ~lo;
                    s.liveChannels[1] &= ~hi;
                }
            });
            if (h) start ? h->OnLiveVideoStart(w) : h->OnLiveVideoStop(w);
            // The order differs on purpose. A start is answered before its channels are set, so
            // the answer goes ahead of their first frame. A stop clears the channels first and
            // answers after, so the wanted() test already drops frames that have not begun when
            // the answer is written.
            if (start && !Reply(c, code, kStatusOk)) return false;
            {
                std::lock_guard<std::mutex> g(c.smu);
                if (start) {
                    c.liveSet[0] |= lo;
                    c.liveSet[1] |= hi;
                } else {
                    c.liveSet[0] &= ~lo;
                    c.liveSet[1] &= ~hi;
                }
            }
            c.scv.notify_all();
            if (!start) return Reply(c, code, kStatusOk);
            // Comes last because the thread is created once; later starts only wake it through scv
            // above.
            EnsureStreamer(c);
            return true;
        }
        case cmd::kLiveControl: {
            ControlCommand cc{GetU32(&p[0]), GetU32(&p[4]), GetU32(&p[8]), GetU16(&p[12])};
            std::uint32_t relays;
            {
                std::lock_guard<std::mutex> g(mu);
                relays = static_cast<std::uint32_t>(Count(cfg.relayCount));
            }
            // Function 6 switches a relay and takes its number from the channel field, so only
            // there the number is checked against the relays that exist. A refused command is
            // echoed back and not recorded.
            if (cc.function < 1 || cc.function > 7 || (cc.function == 6 && (cc.channel < 1 || cc.channel > relays)))
                return Reply(c, code, kStatusBadRequest, p);
            Update([&](NvrSimStats& s) {
                s.controls.push_back(cc);
                if (cc.function == 6) s.relays[cc.channel] = cc.value ? 1 : 0;
            });
            return Reply(c, code, kStatusOk, p);
        }
        case cmd::kLiveRelayStatus: {
            std::uint32_t relay = GetU32(&p[0]);
            std::uint32_t kind = GetU32(&p[4]);
            std::vector<std::uint8_t> out(12, 0);
            PutU32(&out[0], relay);
            PutU32(&out[4], kind);
            std::uint32_t relays;
            std::uint8_t state = 0;
            {
                std::lock_guard<std::mutex> g(mu);
                relays = static_cast<std::uint32_t>(Count(cfg.relayCount));
                // A relay that has not been switched yet has no entry and reads as 0. The state is
                // looked up before the number is checked, which does no harm because find adds no
                // entry.
                auto it = stats.relays.find(relay);
                if (it != stats.relays.end()) state = it->second;
            }
            if (relay < 1 || relay > relays || kind != 1) return Reply(c, code, kStatusBadRequest, out);
            PutU32(&out[8], state);
            return Reply(c, code, kStatusOk, out);
        }
        case cmd::kLiveAudioStart:
        case cmd::kLiveAudioStop: {
            std::uint16_t ch = GetU16(&p[0]);
            int n;
            {
                std::lock_guard<std::mutex> g(mu);
                n = Count(cfg.audioInCount);
            }
            std::vector<std::uint8_t> echo(4, 0);
            PutU16(&echo[0], ch);
            bool start = code == cmd::kLiveAudioStart;
            // Stop answers echo the channel and start answers are empty, for refusals as well as
            // successes.
            if (ch < 1 || ch > n) return Reply(c, code, kStatusBadRequest, start ? std::vector<std::uint8_t>{} : echo);
            Update([&](NvrSimStats& s) { s.liveAudioChannel = start ? ch : 0; });
            if (h) start ? h->OnLiveAudioStart(ch) : h->OnLiveAudioStop(ch);
            {
                std::lock_guard<std::mutex> g(c.smu);
                // One channel at a time: a start for another channel replaces the current one, and
                // LiveAudioLoop picks it up on its next turn.
                c.audioChannel = start ? ch : 0;
            }
            c.scv.notify_all();
            if (!Reply(c, code, kStatusOk, start ? std::vector<std::uint8_t>{} : echo)) return false;
            if (start) EnsureStreamer(c);
            return true;
        }
        default: return Reply(c, code, kStatusNotSupported);
        }
    }

    // ---- media streaming ----
    struct ZoneDst {
        std::int16_t zone;
        std::uint8_t dst;
    };
    ZoneDst Zone() const {
        std::lock_guard<std::mutex> g(mu);
        return {cfg.zoneMinutes, cfg.dstMinutes};
    }
    bool Fast() const {
        std::lock_guard<std::mutex> g(mu);
        return cfg.fastStreams;
    }
    // True when the simulator stops, when Serve is ending this connection or when a reset was
    // asked for. The three are atomics, so this may be called with or without smu.
    bool StreamStopped(const Conn& c) const { return stopping || c.sstop || c.resetRequested; }

    // Sends one packet made of the header and up to two payload parts, without
    // copying the parts. Waits for room in slices so that a stop is noticed.
    // A frame whose first packet finds wanted() false is not sent (true is
    // returned, and *skipped set where given): a stop answered on the
    // connection ends its frames before the answer.
    bool SendParts(Conn& c, std::uint32_t command, std::uint32_t status, std::uint8_t cont, const std::uint8_t* a,
                   std::size_t na, const std::uint8_t* b, std::size_t nb,
                   const std::function<bool()>* wanted = nullptr, bool* skipped = nullptr) {
        // na + nb has to fit the payload limit and the 16-bit length field; SendFrame and
        // SendIndex split larger data beforehand.
        std::uint8_t hdr[kHeaderSize] = {'Z', 'Q', 'K', 0, 0, cont, 0, 0};
        PutU16(hdr + 6, static_cast<std::uint16_t>(na + nb));
        PutU32(hdr + 8, command);
        PutU32(hdr + 12, status);
        iovec iov[3] = {{hdr, kHeaderSize}, {const_cast<std::uint8_t*>(a), na}, {const_cast<std::uint8_t*>(b), nb}};
        int first = 0;
        const FaultConfig f = Fault();
        // Unlike in Emit, the fault must name the command: a command of 0 does not touch packets
        // sent here, so a fault on the replies leaves the streams alone.
        const bool hit = f.command != 0 && f.command == command;
        std::size_t stallAt = SIZE_MAX;  // bytes of the packet sent before a stall
        if (hit && f.kind == FaultKind::Malformed) hdr[2] = 'X';
        // Half of the packet, header included. SIZE_MAX stands for no stall.
        if (hit && f.kind == FaultKind::StallMidPacket) stallAt = (kHeaderSize + na + nb) / 2;
        // Kept until the whole packet is out, a stall included, so replies on the same connection
        // wait for it as well. wanted() is asked under this lock, right before the first byte.
        std::lock_guard<std::mutex> g(c.writeMu);
        if (wanted && !(*wanted)()) {
            if (skipped) *skipped = true;
            return true;
        }
        if (hit && f.kind == FaultKind::HalfClose) {
            if (c.fd >= 0) ::shutdown(c.fd, SHUT_WR);
            return false;
        }
        std::size_t done = 0;
        while (first < 3) {
            // Once the fault is cleared or changed, stallAt is reset and the rest of the packet
            // follows, so the client gets the packet complete but late.
            if (done >= stallAt) {
                // Stalled in the middle of the packet until the fault is cleared.
                while (Fault().kind == FaultKind::StallMidPacket && c.fd >= 0 && !StreamStopped(c))
                    if (!Pause(50)) return false;
                stallAt = SIZE_MAX;
            }
            if (c.fd < 0 || StreamStopped(c)) return false;
            msghdr mh{};
            // Up to the stall point only, while one is due.
            iovec cut[3];
            // While a stall lies ahead the buffers are cut to the bytes before it. With 16, 40 and
            // 1000 bytes the stall comes at 528, so the first call offers 16, 40 and 472.
            std::size_t room = stallAt == SIZE_MAX ? SIZE_MAX : stallAt - done;
            std::size_t parts = 0;
            for (int i = first; i < 3 && room > 0; ++i, ++parts) {
                cut[parts] = iov[i];
                if (cut[parts].iov_len > room) cut[parts].iov_len = room;
                room -= std::min(room, cut[parts].iov_len);
            }
            mh.msg_iov = cut;
            mh.msg_iovlen = parts;
            // Does not block even on a blocking socket. When the buffer is full, poll waits 100 ms
            // at most and the loop tests for a stop again, so a client that has ceased reading
            // cannot hold this thread.
            ssize_t w = ::sendmsg(c.fd, &mh, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
                pollfd pfd{c.fd, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                continue;
            }
            done += static_cast<std::size_t>(w);
            auto left = static_cast<std::size_t>(w);
            // Skips the buffers sent in full and moves into the one that was cut. With 16, 40 and
            // 1000 bytes and w = 50, the header is done and 34 bytes of the second are gone, so 6
            // remain there. Empty buffers pass as well, since left >= 0 holds, so a packet without
            // payload ends the outer loop.
            while (first < 3 && left >= iov[first].iov_len) {
                left -= iov[first].iov_len;
                ++first;
            }
            if (first < 3) {
                iov[first].iov_base = static_cast<std::uint8_t*>(iov[first].iov_base) + left;
                iov[first].iov_len -= left;
            }
        }
        return true;
    }

    // One frame (40-byte header, then data) in as many packets as needed: 0x00
    // alone, else 0x81 first, 0x82 middle, 0x83 last. Without a header only the
    // data goes (backup data).
    bool SendFrame(Conn& c, std::uint32_t command, std::uint32_t status, const std::uint8_t* head,
                   const std::uint8_t* data, std::size_t size, const std::function<bool()>* wanted = nullptr,
                   bool* skipped = nullptr) {
        // The header counts towards the first packet. With a limit of 1000, a 40-byte header and
        // 2000 bytes of data, the packets carry 960, 1000 and 40 data bytes, because the data
        // offset is sent - headLen.
        std::size_t headLen = head ? kFrameHeaderSize : 0;
        std::size_t total = headLen + size;
        if (total <= kMaxPayload)
            return SendParts(c, command, status, kContOnly, head, headLen, data, size, wanted, skipped);
        std::size_t sent = 0;
        while (sent < total) {
            std::size_t n = std::min(kMaxPayload, total - sent);
            std::uint8_t cont = sent == 0 ? kContFirst : (sent + n == total ? kContLast : kContMore);
            bool ok;
            // Asked once, before the first packet of a split frame. After that the frame is
            // finished even if its channel is stopped, so the client is not left with a first
            // packet that has no last one.
            if (sent == 0 && wanted) {
                std::lock_guard<std::mutex> g(c.writeMu);
                if (!(*wanted)()) {
                    if (skipped) *skipped = true;
                    return true;
                }
            }
            if (sent == 0 && headLen) ok = SendParts(c, command, status, cont, head, headLen, data, n - headLen);
            else ok = SendParts(c, command, status, cont, data + (sent - headLen), n, nullptr, 0);
            if (!ok) return false;
            sent += n;
        }
        return true;
    }

    // The header and the picture are both looked up by the same ms, so the header describes the
    // data that follows. Needs a clip, which holds on streamer threads because EnsureStreamer
    // starts none without one.
    bool SendVideo(Conn& c, std::uint32_t command, std::uint32_t status, std::uint64_t ms, std::uint16_t ch, ZoneDst z,
                   const std::function<bool()>* wanted = nullptr, bool* skipped = nullptr) {
        std::uint8_t head[kFrameHeaderSize];
        PutFrameHeader(head, VideoHeaderAt(*clip, ms, ch, z.zone, z.dst));
        const auto& au = clip->VideoAt(ms);
        return SendFrame(c, command, status, head, au.data.data(), au.data.size(), wanted, skipped);
    }
    bool SendAudio(Conn& c, std::uint32_t command, std::uint32_t status, std::uint64_t ms, std::uint16_t ch, ZoneDst z,
                   const std::function<bool()>* wanted = nullptr) {
        std::uint8_t head[kFrameHeaderSize];
        PutFrameHeader(head, AudioHeaderAt(*clip, ms, ch, z.zone, z.dst));
        const auto& a = clip->AudioAt(ms);
        return SendFrame(c, command, status, head, a.data(), a.size(), wanted);
    }

    // Starts the streamer once per connection; later calls return at joinable(). The thread holds
    // a shared_ptr, so the connection outlives it. sstop is tested under smu, the lock Serve sets
    // it under, so no thread starts after Serve has looked for one to join.
    void EnsureStreamer(Conn& c) {
        if (!clip) return;
        std::shared_ptr<Conn> sp = c.self.lock();
        if (!sp) return;
        std::lock_guard<std::mutex> g(c.smu);
        if (c.streamer.joinable() || c.sstop) return;
        switch (c.role) {
        case Role::LiveVideo: c.streamer = std::thread([this, sp] { LiveVideoLoop(*sp); }); break;
        case Role::LiveAudio: c.streamer = std::thread([this, sp] { LiveAudioLoop(*sp); }); break;
        case Role::Playback: c.streamer = std::thread([this, sp] { PlaybackLoop(*sp); }); break;
        default: break;
        }
    }

    // The recorder's clock in milliseconds, on the 40 ms frame grid.
    std::uint64_t NowMsOnGrid() const {
        std::uint64_t ms;
        {
            std::lock_guard<std::mutex> g(mu);
            // NowLocked counts whole seconds, so the milliseconds of the system clock are added,
            // except with a fixed clock, which stands still. Rounding goes down: 1234567 becomes
            // 1234560.
            ms = std::uint64_t(NowLocked()) * 1000;
            if (!cfg.fixedUtc)
                ms += static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count() %
                                                 1000);
        }
        return ms - ms % kFrameMs;
    }

    // Waits until t unless the stream stops; false when it stopped.
    bool WaitUntil(Conn& c, std::chrono::steady_clock::time_point t) {
        // Sleeps on smu, so the notify in Serve ends the wait early. A change of channels also
        // notifies, but the predicate then sends it back to sleep until t.
        std::unique_lock<std::mutex> lk(c.smu);
        return !c.scv.wait_until(lk, t, [&] { return StreamStopped(c); });
    }

    // One turn sends the frame at ms for each wanted channel, then moves ms and next on by 40 ms.
    // Picture times advance by whole frames and are not read from the clock again until the stream
    // has been idle, so the time stamps stay even when sending is late.
    void LiveVideoLoop(Conn& c) {
        using clock = std::chrono::steady_clock;
        std::uint64_t ms = 0;
        clock::time_point next;
        std::uint64_t waiting[2] = {0, 0};  // channels that wait for their first key frame
        std::uint64_t was[2] = {0, 0};
        bool idle = true;
        while (true) {
            std::uint64_t set[2];
            {
                std::unique_lock<std::mutex> lk(c.smu);
                c.scv.wait(lk, [&] { return StreamStopped(c) || c.liveSet[0] || c.liveSet[1]; });
                if (StreamStopped(c)) return;
                set[0] = c.liveSet[0];
                set[1] = c.liveSet[1];
            }
            if (idle) {
                ms = NowMsOnGrid();
                next = clock::now();
                idle = false;
            }
            for (int i = 0; i < 2; ++i) {
                // A channel that was not in the set in the previous round waits for a key frame,
                // because a decoder cannot start in the middle of a group. Channels taken out of
                // the set stop waiting.
                waiting[i] |= set[i] & ~was[i];
                waiting[i] &= set[i];
                was[i] = set[i];
            }
            // A fast stream skips the wait and runs as quickly as the client reads.
            bool fast = Fast();
            if (!fast && !WaitUntil(c, next)) return;
            ZoneDst z = Zone();
            int channels;
            {
                std::lock_guard<std::mutex> g(mu);
                channels = cfg.channelCount;
            }
            bool key = clip->VideoAt(ms).key;
            // Whole frames that went out, counted also when the connection
            // ends in the middle of the round.
            std::uint32_t sent = 0;
            auto count = [&] {
                if (sent) Update([&](NvrSimStats& s) { s.liveVideoFrames += sent; });
            };
            for (int ch = 1; ch <= std::min(channels, 128); ++ch) {
                int w = (ch - 1) / 64;
                std::uint64_t bit = std::uint64_t(1) << ((ch - 1) % 64);
                if (!(set[w] & bit)) continue;
                if (waiting[w] & bit) {
                    if (!key) continue;
                    waiting[w] &= ~bit;
                }
                // Runs inside SendParts or SendFrame with writeMu held and takes smu after it. It
                // reads the current set, not the copy of this round, so a stop made during the
                // round still drops the channels not sent yet.
                std::function<bool()> wanted = [&c, w, bit] {
                    std::lock_guard<std::mutex> g(c.smu);
                    return (c.liveSet[w] & bit) != 0;
                };
                bool skipped = false;
                if (!SendVideo(c, cmd::kLiveVideoFrame, static_cast<std::uint32_t>(ch), ms,
                               static_cast<std::uint16_t>(ch), z, &wanted, &skipped)) {
                    count();
                    return;
                }
                // A frame dropped by wanted() is a success for the connection but is not counted.
                if (!skipped) ++sent;
            }
            count();
            ms += kFrameMs;
            next += std::chrono::milliseconds(kFrameMs);
            // A client that fell far behind is not flooded to catch up.
            if (!fast && clock::now() - next > std::chrono::seconds(1)) next = clock::now();
            std::lock_guard<std::mutex> g(c.smu);
            // When no channel is left the next start takes its time from the clock again; without
            // this the stream would resume in the past and run on to catch up.
            if (!c.liveSet[0] && !c.liveSet[1]) idle = true;
        }
    }

    // The sound counterpart of LiveVideoLoop, with the same pacing and idle rule. It follows a
    // single channel, and as there are no key frames for sound, a block goes out on the first
    // turn.
    void LiveAudioLoop(Conn& c) {
        using clock = std::chrono::steady_clock;
        std::uint64_t ms = 0;
        clock::time_point next;
        bool idle = true;
        while (true) {
            std::uint16_t ch;
            {
                std::unique_lock<std::mutex> lk(c.smu);
                c.scv.wait(lk, [&] { return StreamStopped(c) || c.audioChannel; });
                if (StreamStopped(c)) return;
                ch = c.audioChannel;
            }
            if (idle) {
                ms = NowMsOnGrid();
                next = clock::now();
                idle = false;
            }
            bool fast = Fast();
            if (!fast && !WaitUntil(c, next)) return;
            std::function<bool()> wanted = [&c, ch] {
                std::lock_guard<std::mutex> g(c.smu);
                return c.audioChannel == ch;
            };
            if (!SendAudio(c, cmd::kLiveAudioFrame, ch, ms, ch, Zone(), &wanted)) return;
            Update([](NvrSimStats& s) { ++s.liveAudioFrames; });
            ms += kFrameMs;
            next += std::chrono::milliseconds(kFrameMs);
            if (!fast && clock::now() - next > std::chrono::seconds(1)) next = clock::now();
            std::lock_guard<std::mutex> g(c.smu);
            if (!c.audioChannel) idle = true;
        }
    }

    // ---- recorded video ----
    static bool InSet(const std::uint64_t set[2], int ch) {
        // Channel 70 is bit 69, so it lies in set[1] at bit 5. Numbers outside 1 to 128 are not in
        // a set, which also keeps the shift and the index in range.
        return ch >= 1 && ch <= 128 && (set[(ch - 1) / 64] >> ((ch - 1) % 64) & 1);
    }
    std::vector<RecordRange> Ranges() const {
        std::lock_guard<std::mutex> g(mu);
        return cfg.records;
    }
    static bool Recorded(const std::vector<RecordRange>& rs, int ch, std::uint32_t sec) {
        // Ranges are half open: one of 100 to 200 covers 100 and ends with 199.
        for (const auto& r : rs)
            if (r.channel == ch && sec >= r.start && sec < r.end) return true;
        return false;
    }
    // The first recorded second at or after sec of any channel of the set.
    static std::optional<std::uint32_t> NextRecorded(const std::vector<RecordRange>& rs, const std::uint64_t set[2],
                                                     std::uint32_t sec) {
        std::optional<std::uint32_t> best;
        for (const auto& r : rs) {
            // Ranges that end at or before sec are behind. With a range of 100 to 200, sec 50
            // gives 100 and sec 150 gives 150.
            if (!InSet(set, r.channel) || r.end <= sec) continue;
            std::uint32_t s = std::max(r.start, sec);
            if (!best || s < *best) best = s;
        }
        return best;
    }
    // The last recorded second at or before sec.
    static std::optional<std::uint32_t> PrevRecorded(const std::vector<RecordRange>& rs, const std::uint64_t set[2],
                                                     std::uint32_t sec) {
        std::optional<std::uint32_t> best;
        for (const auto& r : rs) {
            // An empty range has no last second, and r.end - 1 would lie before its start, so it
            // is skipped. With a range of 100 to 200, sec 250 gives 199.
            if (!InSet(set, r.channel) || r.start > sec || r.end == r.start) continue;
            std::uint32_t s = std::min(r.end - 1, sec);
            if (!best || s > *best) best = s;
        }
        return best;
    }

    // The next picture time of a playback from its cursor, or none at the end.
    static std::optional<std::int64_t> NextPicture(const PlaybackJob& j, const std::vector<RecordRange>& rs) {
        // Works on a copy of the job and changes nothing, so a start can use it to find out
        // whether there is anything to play. The cursor need not lie on the grid: after a picture
        // at 1000 it stands at 1001, which rounds up to 1040, or to 2000 with key frames only.
        const std::int64_t grid = j.keyOnly ? 1000 : kFrameMs;
        const std::int64_t lo = std::int64_t(j.start) * 1000, hi = std::int64_t(j.end) * 1000;
        if (j.dir > 0) {
            std::int64_t t = (j.cursor + grid - 1) / grid * grid;
            t = std::max(t, lo);
            if (t >= hi) return std::nullopt;
            auto s = NextRecorded(rs, j.set, static_cast<std::uint32_t>(t / 1000));
            if (!s) return std::nullopt;
            // t falls in a gap, so playback jumps over it to the start of the next recorded
            // second. The end is tested again because that second may lie beyond the period.
            if (std::int64_t(*s) * 1000 > t) t = std::int64_t(*s) * 1000;
            if (t >= hi) return std::nullopt;
            return t;
        }
        // Going backward rounds down: after a picture at 1000 the cursor is 999, which gives 960.
        // A cursor below 0 stays at -1, because -1 / 40 * 40 is 0 and picture 0 would come again
        // without end.
        std::int64_t t = j.cursor < 0 ? -1 : j.cursor / grid * grid;
        t = std::min(t, hi - 1);
        if (t < lo) return std::nullopt;
        auto s = PrevRecorded(rs, j.set, static_cast<std::uint32_t>(t / 1000));
        if (!s) return std::nullopt;
        // A gap on the way back leads to the last picture of the recorded second before it: with
        // recordings up to second 20 and t at 25000, s is 19 and t becomes 19960, or 19000 with
        // key frames only.
        if (std::int64_t(*s) * 1000 + 999 < t) t = std::int64_t(*s) * 1000 + (j.keyOnly ? 0 : 1000 - kFrameMs);
        if (t < lo) return std::nullopt;
        return t;
    }

    // A factor on the waiting time, not on the speed: kind 0 doubles the wait and so plays at half
    // speed, kind 1 is normal and kind 5 plays 16 times as fast.
    static double SpeedFactor(int kind) {
        static const double f[6] = {2.0, 1.0, 0.5, 0.25, 0.125, 0.0625};
        return kind >= 0 && kind <= 5 ? f[kind] : 1.0;
    }

    // The streamer of a playback connection. Each turn takes the most urgent work: thumbnails,
    // then a backup, then one picture time of the playback. The job is copied under smu and
    // carried out without it, so control requests can change it meanwhile; the generation shows
    // afterwards whether they did.
    void PlaybackLoop(Conn& c) {
        using clock = std::chrono::steady_clock;
        while (true) {
            std::unique_lock<std::mutex> lk(c.smu);
            c.scv.wait(lk, [&] { return StreamStopped(c) || c.thumbs || c.backup || (c.pb.active && c.pb.sending); });
            if (StreamStopped(c)) return;
            if (c.thumbs) {
                ThumbJob t = *c.thumbs;
                c.thumbs.reset();
                lk.unlock();
                if (!RunThumbnails(c, t)) return;
                continue;
            }
            if (c.backup) {
                BackupJob b = *c.backup;
                c.backup.reset();
                c.backupCancel = false;
                lk.unlock();
                if (!RunBackup(c, b)) return;
                continue;
            }
            // The ranges are fetched anew for each picture as well, so SetRecordRanges also
            // changes a playback that is running.
            PlaybackJob j = c.pb;
            lk.unlock();
            auto ranges = Ranges();
            auto t = NextPicture(j, ranges);
            if (!t) {
                // The sound still behind the pictures comes before the end.
                if (j.audio && j.dir > 0 && !j.keyOnly && j.audioCursor >= 0) {
                    ZoneDst z = Zone();
                    const std::int64_t hi = std::int64_t(j.end) * 1000;
                    for (std::int64_t at = j.audioCursor; at < hi; at += kFrameMs) {
                        if (!Recorded(ranges, j.audio, static_cast<std::uint32_t>(at / 1000))) continue;
                        if (!SendAudio(c, cmd::kPlaybackAudioFrame, kStatusOk, static_cast<std::uint64_t>(at), j.audio, z))
                            return;
                        Update([](NvrSimStats& s) { ++s.playbackAudioFrames; });
                    }
                    lk.lock();
                    if (c.pb.generation == j.generation) c.pb.audioCursor = -1;
                    lk.unlock();
                }
                // An empty packet whose status tells which end was reached. For sound on its own
                // it goes under the audio command, as the client has no video stream there.
                bool ok = SendParts(c, j.audioOnly ? cmd::kPlaybackAudioFrame : cmd::kPlaybackVideoFrame,
                                    j.dir > 0 ? kStatusEndReached : kStatusStartReached,
                                    kContOnly, nullptr, 0, nullptr, 0);
                if (!ok) return;
                Update([](NvrSimStats& s) { ++s.playbackEnds; });
                lk.lock();
                // Left alone when a control came in the meantime, because that control may have
                // started the stream again. The job stays active, so a go-to can still revive it.
                if (c.pb.generation == j.generation) c.pb.sending = false;
                continue;
            }
            if (j.paced && j.last >= 0 && !Fast()) {
                // The wait is the distance between two picture times, times the speed factor. At
                // speed 3 with key frames 1000 ms apart this gives 250 ms. The cap of 3000 ms
                // keeps a jump over a gap in the recordings from becoming an equally long silence.
                double wait =
                    static_cast<double>(std::min<std::int64_t>(std::llabs(*t - j.last), 3000)) * SpeedFactor(j.speed);
                auto until = clock::now() + std::chrono::microseconds(static_cast<std::int64_t>(wait * 1000));
                lk.lock();
                bool changed =
                    c.scv.wait_until(lk, until, [&] { return StreamStopped(c) || c.pb.generation != j.generation; });
                if (StreamStopped(c)) return;
                lk.unlock();
                // The copied job is out of date, so nothing is sent from it and the next turn
                // reads the new one.
                if (changed) continue;
            }
            ZoneDst z = Zone();
            std::uint32_t sec = static_cast<std::uint32_t>(*t / 1000);
            std::uint32_t sent = 0;
            for (int ch = 1; ch <= 128 && !j.audioOnly; ++ch) {
                if (!InSet(j.set, ch) || !Recorded(ranges, ch, sec)) continue;
                if (!SendVideo(c, cmd::kPlaybackVideoFrame, kStatusOk, static_cast<std::uint64_t>(*t),
                               static_cast<std::uint16_t>(ch), z))
                    return;
                ++sent;
            }
            bool audio = false;
            std::int64_t audioCursor = j.audioCursor;
            if (j.audio && j.dir > 0 && !j.keyOnly) {
                // One block of sound a picture, from where the sound was asked.
                const std::int64_t at = audioCursor >= 0 && audioCursor < *t ? audioCursor : *t;
                if (Recorded(ranges, j.audio, static_cast<std::uint32_t>(at / 1000))) {
                    if (!SendAudio(c, cmd::kPlaybackAudioFrame, kStatusOk, static_cast<std::uint64_t>(at), j.audio, z))
                        return;
                    audio = true;
                }
                // Moves on even if that block was not recorded, or the sound would stay stuck at
                // the gap. Having caught up with the picture it becomes -1, and sound follows the
                // pictures from then on.
                audioCursor = at < *t ? at + kFrameMs : -1;
            }
            Update([&](NvrSimStats& s) {
                s.playbackFrames += sent;
                s.playbackAudioFrames += audio ? 1 : 0;
            });
            lk.lock();
            // The result is written back only to the job it came from. A start or go-to during the
            // sending has set its own cursor, which must not be overwritten with the old position.
            if (c.pb.generation == j.generation) {
                // One millisecond past the picture is enough, since NextPicture rounds to the next
                // grid point in the direction of play.
                c.pb.cursor = *t + (j.dir > 0 ? 1 : -1);
                c.pb.last = *t;
                c.pb.audioCursor = audioCursor;
                // A single step pauses after its picture; the job stays active for the next
                // control.
                if (c.pb.step) c.pb.sending = false;
                c.scv.notify_all();  // a start waits for its first picture
            } else if (c.pb.active && c.pb.stream == j.stream && c.pb.dir == j.dir) {
                // A control that did not move the stream (a pause) came while
                // the picture went: it was sent, and is not sent again.
                c.pb.cursor = *t + (j.dir > 0 ? 1 : -1);
                c.pb.last = *t;
            }
        }
    }

    // Returns false only when the connection is lost or stopping. Seconds without a recording are
    // skipped without notice, and the closing packet with its own status tells the client that no
    // more will come.
    bool RunThumbnails(Conn& c, const ThumbJob& t) {
        auto ranges = Ranges();
        ZoneDst z = Zone();
        std::uint32_t step = t.interval ? t.interval : 1;
        for (std::uint32_t i = 0; i < t.count; ++i) {
            {
                std::lock_guard<std::mutex> g(c.smu);
                // The waiting job is taken by PlaybackLoop after the return, so the replaced
                // search ends without its closing packet.
                if (c.thumbs || StreamStopped(c)) return !StreamStopped(c);  // a newer search or a stop replaces it
            }
            // Computed in 64 bits, so large values run past the 32-bit limit and end the loop
            // instead of wrapping to an early time.
            std::uint64_t sec = std::uint64_t(t.start) + std::uint64_t(i) * step;
            if (sec > 0xFFFFFFFFu) break;
            if (!Recorded(ranges, static_cast<int>(t.channel), static_cast<std::uint32_t>(sec))) continue;
            if (!SendVideo(c, cmd::kThumbnailFrame, kStatusOk, sec * 1000, static_cast<std::uint16_t>(t.channel), z))
                return false;
            Update([](NvrSimStats& s) { ++s.thumbnails; });
        }
        return SendParts(c, cmd::kThumbnailFrame, kStatusThumbnailsDone, kContOnly, nullptr, 0, nullptr, 0);
    }

    bool BackupCancelled(Conn& c) {
        std::lock_guard<std::mutex> g(c.smu);
        return c.backupCancel;
    }

    // Index entries in packets of whole entries.
    bool SendIndex(Conn& c, std::uint32_t sub, const std::vector<std::uint8_t>& entries) {
        // The limit is rounded down to a multiple of the entry size, so an entry does not cross
        // from one packet to the next.
        const std::size_t per = kMaxPayload / kFrameHeaderSize * kFrameHeaderSize;
        for (std::size_t at = 0; at < entries.size(); at += per) {
            // A cancelled backup is no lost connection, hence true; the caller meets the flag
            // again and stops there.
            if (BackupCancelled(c)) return true;
            std::size_t n = std::min(per, entries.size() - at);
            if (!SendParts(c, cmd::kBackupStream, sub, kContOnly, entries.data() + at, n, nullptr, 0)) return false;
        }
        return true;
    }

    // For each channel of the set with recordings in the range: the counts,
    // the video index, the video data, the audio index, the audio data; then
    // the end.
    bool RunBackup(Conn& c, const BackupJob& b) {
        // Ranges and zone are copied once, so the counts, the indexes and the data of one backup
        // agree even if the recordings are changed while it runs.
        auto ranges = Ranges();
        ZoneDst z = Zone();
        for (int ch = 1; ch <= 128; ++ch) {
            if (!InSet(b.set, ch)) continue;
            std::vector<std::uint64_t> times;
            for (std::uint64_t sec = b.start; sec < b.end; ++sec)
                if (Recorded(ranges, ch, static_cast<std::uint32_t>(sec)))
                    for (std::uint64_t ms = sec * 1000; ms < sec * 1000 + 1000; ms += kFrameMs) times.push_back(ms);
            if (times.empty()) continue;
            // Video and sound use the same list of times, so both indexes have the same number of
            // entries; 2 recorded seconds make 50 in each.
            std::vector<std::uint8_t> vIndex(times.size() * kFrameHeaderSize), aIndex(times.size() * kFrameHeaderSize);
            std::uint32_t vBytes = 0, aBytes = 0;
            for (std::size_t i = 0; i < times.size(); ++i) {
                FrameHeader v = VideoHeaderAt(*clip, times[i], static_cast<std::uint16_t>(ch), z.zone, z.dst);
                FrameHeader a = AudioHeaderAt(*clip, times[i], static_cast<std::uint16_t>(ch), z.zone, z.dst);
                PutFrameHeader(&vIndex[i * kFrameHeaderSize], v);
                PutFrameHeader(&aIndex[i * kFrameHeaderSize], a);
                vBytes += v.length;
                aBytes += a.length;
            }
            const auto n = static_cast<std::uint32_t>(times.size());
            std::uint8_t rec[20] = {};
            PutU16(rec, static_cast<std::uint16_t>(ch));
            PutU32(rec + 4, n);
            PutU32(rec + 8, n);
            PutU32(rec + 12, vBytes);
            PutU32(rec + 16, aBytes);
            // The first 12 bytes are the channel and the two counts. The form with blocks adds the
            // byte totals, 20 bytes in all.
            if (!SendParts(c, cmd::kBackupStream, b.blocks ? backup::kSizes : backup::kStart, kContOnly, rec,
                           b.blocks ? 20 : 12, nullptr, 0))
                return false;
            if (!SendIndex(c, backup::kVideoIndex, vIndex)) return false;
            // The first pass sends the video data, the second the sound index and the sound data,
            // which puts the packets in the order given above.
            for (int pass = 0; pass < 2; ++pass) {
                bool video = pass == 0;
                if (!video && !SendIndex(c, backup::kAudioIndex, aIndex)) return false;
                std::vector<std::uint8_t> block;
                // Sends what has been gathered and empties the block. Nothing is sent for an empty
                // one, so the call after the loop is right even when the data ended exactly at the
                // limit.
                auto flush = [&] {
                    bool ok = block.empty() ||
                              SendParts(c, cmd::kBackupStream, video ? backup::kVideoBlock : backup::kAudioBlock,
                                        kContOnly, block.data(), block.size(), nullptr, 0);
                    block.clear();
                    return ok;
                };
                for (std::uint64_t ms : times) {
                    // Looked at before each frame, so a stop takes effect in the middle of a
                    // channel. A cancelled backup ends without the end packet and is not counted
                    // as done.
                    if (BackupCancelled(c)) return true;
                    const std::vector<std::uint8_t>& d = video ? clip->VideoAt(ms).data : clip->AudioAt(ms);
                    if (!b.blocks) {
                        if (!SendFrame(c, cmd::kBackupStream, video ? backup::kVideoData : backup::kAudioData, nullptr,
                                       d.data(), d.size()))
                            return false;
                        continue;
                    }
                    std::size_t at = 0;
                    while (at < d.size()) {
                        // Frames are joined without gaps and may be cut between two blocks. With a
                        // limit of 1000 and 900 bytes gathered, a frame of 300 puts 100 into this
                        // block and 200 into the next. Flushing a full block also keeps n2 above
                        // 0, so the loop moves on.
                        std::size_t n2 = std::min(kMaxPayload - block.size(), d.size() - at);
                        block.insert(block.end(), d.begin() + static_cast<std::ptrdiff_t>(at),
                                     d.begin() + static_cast<std::ptrdiff_t>(at + n2));
                        at += n2;
                        if (block.size() == kMaxPayload && !flush()) return false;
                    }
                }
                if (!flush()) return false;
            }
        }
        if (BackupCancelled(c)) return true;
        // Counted before the end packet goes out: a client that has read it
        // must find the stream counted.
        Update([](NvrSimStats& s) { ++s.backupsDone; });
        return SendParts(c, cmd::kBackupStream, backup::kEnd, kContOnly, nullptr, 0, nullptr, 0);
    }

    // The playback connection's login: u16 0, u16 the key of a control session.
    bool HandlePlaybackLogin(Conn& c, const std::vector<std::uint8_t>& p) {
        // Ties this connection to the control connection that was given the key. The key is looked
        // up and erased under connMu in one go, so two logins with the same key cannot both
        // succeed.
        std::uint16_t key = GetU16(&p[2]);
        std::shared_ptr<Conn> control;
        {
            std::lock_guard<std::mutex> g(connMu);
            auto it = playbackKeys.find(key);
            if (key != 0 && it != playbackKeys.end()) {
                control = it->second.lock();
                playbackKeys.erase(it);  // a key serves one login
            }
        }
        // The control connection may have ended since it got the key; then the weak pointer is
        // empty or finished is set, and the login fails like one with a wrong key.
        if (!control || !control->loggedIn || control->finished) {
            Update([](NvrSimStats& s) { ++s.refusedLogins; });
            return Reply(c, cmd::kPlaybackLogin, kStatusBadLogin);
        }
        // A control connection has one playback connection at a time, and a new login pushes the
        // older one out.
        if (auto old = control->playback.lock(); old && old.get() != &c) RequestReset(*old);
        control->playback = c.self;
        c.control = control;
        c.loggedIn = true;
        Update([](NvrSimStats& s) { ++s.playbackLogins; });
        if (!Reply(c, cmd::kPlaybackLogin, kStatusOk)) return false;
        // Started after the answer was written, so the login reply comes before the first frame
        // even if the control connection has queued a job already.
        EnsureStreamer(c);
        return true;
    }

    static void ReadSet(const std::uint8_t* p, std::uint64_t set[2]) {
        // A channel set on the wire: the low word, then the high word.
        set[0] = std::uint64_t(GetU32(p)) | std::uint64_t(GetU32(p + 4)) << 32;
        set[1] = std::uint64_t(GetU32(p + 8)) | std::uint64_t(GetU32(p + 12)) << 32;
    }

    // Requests of the recorded-video group that need frames.
    bool HandleRecorded(Conn& c, std::uint32_t code, const std::vector<std::uint8_t>& p) {
        // Runs on the thread of the control connection c, while the work is done by the streamer
        // of its playback connection k. Handlers therefore change the job under k.smu, wake the
        // streamer and answer on c.
        if (code == cmd::kPlaybackConnect) {
            std::uint16_t key;
            {
                std::lock_guard<std::mutex> g(connMu);
                // Draws again until the key is not 0 and not in use; 0 is refused at login.
                do key = static_cast<std::uint16_t>(keyRng());
                while (key == 0 || playbackKeys.count(key));
                // Keys of control connections that ended are forgotten.
                for (auto it = playbackKeys.begin(); it != playbackKeys.end();)
                    it = it->second.expired() ? playbackKeys.erase(it) : std::next(it);
                // Stored as a weak pointer, so a key that is never used does not keep its
                // connection alive.
                playbackKeys[key] = c.self;
            }
            std::vector<std::uint8_t> out(4, 0);
            PutU16(&out[0], ports[3]);
            PutU16(&out[2], key);
            return Reply(c, code, kStatusOk, out);
        }
        if (code == cmd::kRecordSnapshot) return HandleSnapshot(c, code, p);
        if (code == cmd::kPlaybackMode) return Reply(c, code, kStatusOk);
        std::shared_ptr<Conn> pc = c.playback.lock();
        if (!pc || !pc->loggedIn || pc->finished) return Reply(c, code, kStatusNotLoggedIn);
        Conn& k = *pc;
        auto ranges = Ranges();
        // Call with k.smu held, after the job was changed. The new generation ends a pacing wait
        // and stops PlaybackLoop from writing back results of the old job as if nothing had
        // happened.
        auto changed = [&] {
            ++k.pb.generation;
            k.scv.notify_all();
        };
        switch (code) {
        case cmd::kThumbnailSearch: {
            ThumbJob t{GetU32(&p[0]), GetU32(&p[4]), GetU32(&p[12]), GetU32(&p[16])};
            if (!clip || t.channel < 1 || t.channel > 128) return Reply(c, code, kStatusBadRequest);
            // The answer is sent before the job is queued, so no thumbnail leaves ahead of it.
            if (!Reply(c, code, kStatusOk)) return false;
            std::lock_guard<std::mutex> g(k.smu);
            k.thumbs = t;
            k.scv.notify_all();
            return true;
        }
        case cmd::kThumbnailStop: {
            std::lock_guard<std::mutex> g(k.smu);
            k.thumbs.reset();
            return Reply(c, code, kStatusOk);
        }
        case cmd::kPlaybackStart:
        case cmd::kPlaybackStartEx: {
            PlaybackJob j;
            ReadSet(&p[0], j.set);
            j.start = GetU32(&p[16]);
            j.end = GetU32(&p[24]);
            std::uint32_t pos = GetU32(&p[32]);
            // Noted before the request is judged, so the statistics also show periods that are
            // refused.
            Update([&](NvrSimStats& s) {
                s.playbackSet[0] = j.set[0], s.playbackSet[1] = j.set[1];
                s.playbackFrom = j.start, s.playbackTo = j.end, s.playbackAt = pos;
            });
            j.active = j.sending = true;
            j.paced = code == cmd::kPlaybackStart;
            // The position is moved into the period. std::clamp requires its lower bound not to
            // exceed the upper, and the max ensures this for a period with its end before its
            // start, which is refused on the next line.
            j.cursor = std::int64_t(std::clamp(pos, j.start, std::max(j.start, j.end))) * 1000;
            if (!clip || j.end <= j.start || !NextPicture(j, ranges)) return Reply(c, code, kStatusNoData);
            {
                // The stream has started when the answer goes: its first
                // picture is on the playback connection before it.
                std::unique_lock<std::mutex> g(k.smu);
                // The sound channel is carried over, so sound asked for before the start begins
                // with it. The counters go on from the old job, since starting again from 0 could
                // make this job look like an earlier one.
                j.audio = k.pb.audio;
                j.generation = k.pb.generation;
                j.stream = k.pb.stream + 1;
                k.pb = j;
                changed();
                const std::uint64_t gen = k.pb.generation;
                // wait_for releases smu, which the streamer needs to take the job. The wait also
                // ends on a stop, a further control or a stream that ended at once, and after 5
                // seconds the answer goes out regardless.
                k.scv.wait_for(g, std::chrono::seconds(5), [&] {
                    return StreamStopped(k) || k.pb.generation != gen || k.pb.last >= 0 || !k.pb.sending;
                });
            }
            return Reply(c, code, kStatusOk);
        }
        case cmd::kPlaybackStop:
        case cmd::kPlaybackStopEx: {
            {
                std::lock_guard<std::mutex> g(k.smu);
                // The sound channel stays set and is taken over by the next start.
                k.pb.active = k.pb.sending = false;
                changed();
            }
            return Reply(c, code, kStatusOk);
        }
        case cmd::kPlaybackControl: {
            // The recorder keeps the pace: control 1 forward, 2 backward, 3 and 4
            // one picture forward or backward, 0 or 0x100 pause; bit 0x10000 goes
            // to the time first. Speed kinds 0 to 5.
            std::uint32_t control = GetU32(&p[0]), speed = GetU32(&p[4]);
            std::uint32_t to = GetU32(&p[8]);
            std::lock_guard<std::mutex> g(k.smu);
            if (!k.pb.active) return Reply(c, code, kStatusBadRequest);
            PlaybackJob& j = k.pb;
            if (control & 0x10000) {
                // Checked before the cursor is touched, so a refused go-to leaves the position as
                // it was.
                if (to < j.start || to >= j.end) return Reply(c, code, kStatusBadRequest);
                j.cursor = std::int64_t(to) * 1000;
                ++j.stream;
                // With no last picture the first one after the jump is sent at once; otherwise the
                // pacing would wait for the distance jumped.
                j.last = -1;
                j.audioCursor = -1;
            }
            if (speed <= 5) j.speed = static_cast<int>(speed);
            switch (control & 0xFFFF) {
            case 1:
                j.dir = 1;
                j.sending = true;
                j.step = false;
                break;
            case 2:
                j.dir = -1;
                j.sending = true;
                j.step = false;
                break;
            case 3:
                j.dir = 1;
                j.sending = true;
                j.step = true;
                break;
            case 4:
                j.dir = -1;
                j.sending = true;
                j.step = true;
                break;
            case 0:
            case 0x100: j.sending = false; break;
            default:
                if (!(control & 0x10000)) return Reply(c, code, kStatusBadRequest);
            }
            // A plain go-to, 0x10000 with nothing else, plays on from the new time, though the
            // switch above took its low part 0 for a pause. 0x10100 goes there and stays paused.
            if (control & 0x10000 && (control & 0xFFFF) == 0) j.sending = true;
            // Going backward, or at 4 times the normal speed and up, one key frame a second is
            // sent instead of the full picture rate.
            j.keyOnly = j.dir < 0 || j.speed >= 3;
            changed();
            // Written with k.smu still held, so the streamer does not see the changed job before
            // the answer has been written.
            return Reply(c, code, kStatusOk);
        }
        case cmd::kPlaybackGoto: {
            // The client's pacer steers a stream sent as fast as it reads:
            // 1 send forward, 2 send backward from the time, 256 pause sending.
            std::uint32_t to = GetU32(&p[0]);
            std::uint32_t control = GetU32(&p[8]);
            bool keyOnly = p[12] != 0;
            std::vector<std::uint8_t> out(12, 0);
            // Echoes the 7 bytes of the time, that is seconds, zone and DST, then the control word
            // in bytes 8 to 11. A refusal carries the same echo.
            std::memcpy(out.data(), p.data(), 7);
            PutU32(&out[8], control);
            std::lock_guard<std::mutex> g(k.smu);
            PlaybackJob& j = k.pb;
            if (!j.active || (control != 1 && control != 2 && control != 256))
                return Reply(c, code, kStatusBadRequest, out);
            if (control == 256) {
                j.sending = false;
            } else {
                int dir = control == 1 ? 1 : -1;
                // Example: after picture 12040 the cursor is 12041, so a forward go-to to second
                // 12 carries on with 12080 rather than sending 12000 again. A change of direction
                // or another second is a real move.
                bool resume = j.resumable && dir == j.dir && to == static_cast<std::uint32_t>(j.cursor / 1000);
                j.resumable = true;
                j.dir = dir;
                j.keyOnly = keyOnly || dir < 0;
                if (!resume) {
                    if (to < j.start || to >= j.end) return Reply(c, code, kStatusBadRequest, out);
                    // Going backward starts from the end of the second, so that second is
                    // included: with 12 the cursor is 12999, and on the key frame grid this gives
                    // 12000.
                    j.cursor = std::int64_t(to) * 1000 + (dir < 0 ? 999 : 0);
                    ++j.stream;
                    j.audioCursor = -1;
                }
                j.sending = true;
                j.step = false;
            }
            changed();
            Update([](NvrSimStats& s) { ++s.pacedGotos; });
            return Reply(c, code, kStatusOk, out);
        }
        case cmd::kPlaybackAudioStart: {
            std::uint64_t set[2];
            ReadSet(&p[0], set);
            int ch = 0;
            // The lowest channel of the set wins, as one playback carries one sound channel.
            for (int i = 1; i <= 128 && !ch; ++i)
                if (InSet(set, i)) ch = i;
            if (!ch) return Reply(c, code, kStatusBadRequest);
            const std::uint32_t pos = GetU32(&p[32]);
            std::lock_guard<std::mutex> g(k.smu);
            if (!k.pb.active || k.pb.audioOnly) {
                // Sound on its own: its own period, from the position asked.
                // Without a recorded period the channel waits for the next
                // video playback, as beside one.
                PlaybackJob j;
                // The channel is also put into the set, although no pictures are sent, because
                // NextPicture looks for recordings through the set.
                j.set[(ch - 1) / 64] = std::uint64_t(1) << ((ch - 1) % 64);
                j.start = GetU32(&p[16]);
                j.end = GetU32(&p[24]);
                j.cursor = std::int64_t(std::clamp(pos, j.start, std::max(j.start, j.end))) * 1000;
                j.audio = static_cast<std::uint16_t>(ch);
                j.audioOnly = j.active = j.sending = true;
                if (clip && j.end > j.start && NextPicture(j, ranges)) {
                    j.generation = k.pb.generation;
                    j.stream = k.pb.stream + 1;
                    k.pb = j;
                    changed();
                    return Reply(c, code, kStatusOk);
                }
                // An earlier stream with sound alone ends here, because the new request has no
                // period of its own to play.
                if (k.pb.audioOnly) k.pb.active = k.pb.sending = k.pb.audioOnly = false;
            }
            k.pb.audio = static_cast<std::uint16_t>(ch);
            // The sound starts at the position asked (the picture the client
            // shows), which may lie behind the pictures already sent.
            const std::int64_t at = std::int64_t(pos) * 1000;
            // Example: with pictures sent up to 20000, a position of 18 starts the sound at 18000,
            // behind them. A position of 25, or one outside the period, gives -1 and the sound
            // goes with the next picture.
            k.pb.audioCursor = k.pb.active && pos >= k.pb.start && pos < k.pb.end && at < k.pb.cursor ? at : -1;
            changed();
            return Reply(c, code, kStatusOk);
        }
        case cmd::kPlaybackAudioStop: {
            std::lock_guard<std::mutex> g(k.smu);
            k.pb.audio = 0;
            // With sound alone there is nothing left to send, so the stream ends; beside a video
            // playback the pictures go on.
            if (k.pb.audioOnly) k.pb.active = k.pb.sending = k.pb.audioOnly = false;
            changed();
            return Reply(c, code, kStatusOk);
        }
        case cmd::kBackup:
        case cmd::kBackupEx: {
            BackupJob b;
            // The newer request puts one word in front, so the rest of the layout moves by 4
            // bytes; a first byte of 1 asks for data in blocks.
            std::size_t at = code == cmd::kBackupEx ? 4 : 0;
            b.blocks = code == cmd::kBackupEx && p[0] == 1;
            ReadSet(&p[at], b.set);
            b.start = GetU32(&p[at + 16]);
            b.end = GetU32(&p[at + 24]);
            bool any = false;
            // Two half-open periods overlap when each starts before the other ends, so recordings
            // of 100 to 200 do not match a backup from 200 on.
            for (const auto& r : ranges) any |= InSet(b.set, r.channel) && r.start < b.end && r.end > b.start;
            if (!clip || b.end <= b.start || !any) return Reply(c, code, kStatusNoData);
            if (!Reply(c, code, kStatusOk)) return false;
            std::lock_guard<std::mutex> g(k.smu);
            // A backup that is already running is not interrupted; this one follows it.
            k.backup = b;
            k.scv.notify_all();
            return true;
        }
        case cmd::kBackupStop: {
            {
                std::lock_guard<std::mutex> g(k.smu);
                // Drops a waiting backup and tells a running one to end, since the handler does
                // not know which of the two applies.
                k.backup.reset();
                k.backupCancel = true;
            }
            return Reply(c, code, kStatusOk);
        }
        default: return Reply(c, code, kStatusNotSupported);
        }
    }

    // One recorded key frame of a channel, on the control connection, in as
    // many reply packets as it needs.
    bool HandleSnapshot(Conn& c, std::uint32_t code, const std::vector<std::uint8_t>& p) {
        int ch = p[0];
        std::uint32_t sec = GetU32(&p[4]);
        if (!clip || !Recorded(Ranges(), ch, sec)) return Reply(c, code, kStatusNoData);
        ZoneDst z = Zone();
        std::uint64_t ms = std::uint64_t(sec) * 1000;
        // The header and the picture are joined first and cut afterwards, so the 40 header bytes
        // open the first packet and the later ones hold picture data alone.
        std::vector<std::uint8_t> all(kFrameHeaderSize);
        PutFrameHeader(all.data(), VideoHeaderAt(*clip, ms, static_cast<std::uint16_t>(ch), z.zone, z.dst));
        const auto& au = clip->VideoAt(ms);
        all.insert(all.end(), au.data.begin(), au.data.end());
        if (all.size() <= kMaxPayload) return Reply(c, code, kStatusOk, all);
        for (std::size_t at = 0; at < all.size(); at += kMaxPayload) {
            std::size_t n = std::min(kMaxPayload, all.size() - at);
            std::uint8_t cont = at == 0 ? kContFirst : (at + n == all.size() ? kContLast : kContMore);
            std::vector<std::uint8_t> part(all.begin() + static_cast<std::ptrdiff_t>(at),
                                           all.begin() + static_cast<std::ptrdiff_t>(at + n));
            if (!Reply(c, code, kStatusOk, part, cont)) return false;
        }
        return true;
    }

    // ---- connection thread ----
    void Serve(std::shared_ptr<Conn> c) {
        // The reading state lives in this scope only: it is freed before the
        // connection counts as closed.
        {
            PacketScanner scanner;
            std::vector<std::uint8_t> buf(65536);
            std::vector<Packet> packets;
            bool keep = true;
            while (keep && !stopping && !c->resetRequested) {
                int timeout = 1000;
                std::uint32_t hbInterval;
                bool stall;
                {
                    std::lock_guard<std::mutex> g(mu);
                    hbInterval = cfg.heartbeatIntervalMs;
                    stall = cfg.heartbeatStall;
                }
                auto now = std::chrono::steady_clock::now();
                // Only control connections that have logged in get heartbeats, and an interval of
                // 0 turns them off. The setting is read on each turn.
                bool hbDue = c->role == Role::Control && c->loggedIn && hbInterval;
                if (hbDue) {
                    if (now >= c->nextHeartbeat) {
                        // With heartbeatStall the number freezes while heartbeats go on: 1, 1, 1
                        // in place of 1, 2, 3.
                        if (!stall || c->hbCounter == 0) ++c->hbCounter;
                        if (!SendHeartbeatTo(*c, c->hbCounter)) break;
                        c->nextHeartbeat = now + std::chrono::milliseconds(hbInterval);
                    }
                    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c->nextHeartbeat - now).count();
                    // At least 1 ms so that poll does not spin, and at most a second so that a
                    // stop or a changed interval is noticed on a quiet connection.
                    timeout = static_cast<int>(std::clamp<long long>(left, 1, 1000));
                }
                pollfd pfd{c->fd, POLLIN, 0};
                int r = ::poll(&pfd, 1, timeout);
                if (r < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                if (r == 0) continue;
                ssize_t n = ::recv(c->fd, buf.data(), buf.size(), 0);
                if (n < 0 && errno == EINTR) continue;
                // 0 means that the client closed its side, or that RequestReset shut down reading.
                if (n <= 0) break;
                packets.clear();
                std::size_t droppedBefore = scanner.DroppedBytes();
                // One read can hold several packets or a part of one. The scanner keeps the rest
                // for the next read, which is why it lives outside the loop.
                scanner.Feed(buf.data(), static_cast<std::size_t>(n), packets);
                if (scanner.DroppedBytes() != droppedBefore) {
                    auto d = static_cast<std::uint32_t>(scanner.DroppedBytes() - droppedBefore);
                    Update([&](NvrSimStats& s) { s.droppedBytes += d; });
                }
                for (const auto& pk : packets) {
                    keep = Handle(*c, pk);
                    // Counted after the handler returns, so a caller that waits for this number
                    // finds the effects of the request in place.
                    Update([](NvrSimStats& s) { ++s.handled; });
                    if (!keep) break;
                    if (c->resetRequested) break;
                }
            }
        }
        {
            std::lock_guard<std::mutex> g(c->smu);
            // Set under smu, so the streamer cannot test the flag, miss the notify and then sleep
            // on.
            c->sstop = true;
        }
        c->scv.notify_all();
        if (c->streamer.joinable()) c->streamer.join();
        {
            std::lock_guard<std::mutex> g(c->writeMu);
            if (c->fd >= 0) {
                if (c->resetRequested) {
                    linger lg{1, 0};
                    setsockopt(c->fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
                }
                ::close(c->fd);
                // Under writeMu, so a broadcast from another thread either finishes before the
                // close or finds -1 and gives up.
                c->fd = -1;
            }
        }
        c->loggedIn = false;
        // Comes after the close, so a caller that waits for open to drop finds the socket gone.
        Update([](NvrSimStats& s) { --s.open; });
        c->finished = true;
    }

    // Goes through Emit, so a fault that names the heartbeat command hits heartbeats too.
    // Returning false makes Serve end the connection.
    bool SendHeartbeatTo(Conn& c, std::uint32_t counter) {
        std::vector<std::uint8_t> p(4, 0);
        PutU32(&p[0], counter);
        bool ok = Emit(c, cmd::kHeartbeat, BuildPacket(cmd::kHeartbeat, kStatusOk, p));
        if (ok) Update([](NvrSimStats& s) { ++s.heartbeatsSent; });
        return ok;
    }

    // Sends to every logged-in control connection.
    int Broadcast(std::uint32_t code, const std::vector<std::uint8_t>& payload) {
        // The targets are copied under connMu and written to without it, so a slow client does not
        // block new connections. The copies keep the connections alive meanwhile. The result
        // counts the packets handed over, which includes those a Silent fault swallowed.
        std::vector<std::shared_ptr<Conn>> targets;
        {
            std::lock_guard<std::mutex> g(connMu);
            for (auto& c : conns)
                if (c->role == Role::Control && c->loggedIn && !c->finished) targets.push_back(c);
        }
        int n = 0;
        for (auto& c : targets)
            if (Emit(*c, code, BuildPacket(code, kStatusOk, payload))) ++n;
        return n;
    }

    // ---- accept and discovery threads ----
    void ReapFinished() {
        // Finished connections are moved out under connMu and joined after it is released, so the
        // lock is not held while a thread ends.
        std::list<std::shared_ptr<Conn>> done;
        {
            std::lock_guard<std::mutex> g(connMu);
            for (auto it = conns.begin(); it != conns.end();) {
                if ((*it)->finished) {
                    done.push_back(*it);
                    it = conns.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& c : done)
            if (c->thread.joinable()) c->thread.join();
    }

    // Starts serving a connected socket; closes it when the table is full.
    bool Adopt(int fd, Role role) {
        SetNonBlockingCloexec(fd);
        // Called before connMu is taken, because it locks that mutex itself.
        ReapFinished();  // ended connections do not count against the limit
        int limit;
        {
            std::lock_guard<std::mutex> g(mu);
            limit = cfg.maxConnections;
        }
        // Kept until the thread is stored in the connection. Stop sets stopping before it takes
        // this lock to empty the list, so a connection is either refused here or found by Stop
        // complete with its thread.
        std::lock_guard<std::mutex> g(connMu);
        if (stopping || static_cast<int>(conns.size()) >= limit) {
            ::close(fd);
            return false;
        }
        auto c = std::make_shared<Conn>();
        // Handlers get a plain reference and reach the owning pointer through this one, to hand it
        // to streamers and links.
        c->self = c;
        c->fd = fd;
        c->role = role;
        Update([](NvrSimStats& s) {
            ++s.accepted;
            ++s.open;
        });
        conns.push_back(c);
        c->thread = std::thread([this, c] { Serve(c); });
        return true;
    }

    void AcceptLoop() {
        while (!stopping) {
            pollfd pfd[5];
            for (int i = 0; i < 4; ++i) pfd[i] = {listenFd[i], POLLIN, 0};
            // The fifth entry is the wake pipe; it has no handler because a wake-up is enough to
            // test stopping.
            pfd[4] = {wake[0], POLLIN, 0};
            int r = ::poll(pfd, 5, 1000);
            if (stopping) break;
            // Runs at least about once a second, so ended connections are cleaned up even when no
            // new ones arrive.
            ReapFinished();
            if (r <= 0) continue;
            for (int i = 0; i < 4; ++i) {
                if (!(pfd[i].revents & POLLIN)) continue;
                int fd = ::accept(listenFd[i], nullptr, nullptr);
                if (fd < 0) continue;
                int one = 1;
                // Sends small replies at once instead of holding them back to join them with later
                // data.
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                Adopt(fd, static_cast<Role>(i));
            }
        }
    }

    void DiscoveryLoop() {
        std::vector<std::uint8_t> buf(65536);
        while (!stopping) {
            // The wake pipe is watched here too, so Stop does not have to wait for the timeout.
            pollfd pfd[2] = {{udpFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            int r = ::poll(pfd, 2, 1000);
            if (stopping) break;
            if (r <= 0 || !(pfd[0].revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            // The local address the request came in on (IP_PKTINFO): a recorder
            // listening on every address answers with the one the client reached.
            char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
            iovec iov{buf.data(), buf.size()};
            msghdr mh{};
            mh.msg_name = &from;
            mh.msg_namelen = fl;
            mh.msg_iov = &iov;
            mh.msg_iovlen = 1;
            mh.msg_control = control;
            mh.msg_controllen = sizeof control;
            ssize_t n = ::recvmsg(udpFd, &mh, 0);
            if (n <= 0) continue;
            fl = mh.msg_namelen;
            std::string arrival;
            for (cmsghdr* cm = CMSG_FIRSTHDR(&mh); cm; cm = CMSG_NXTHDR(&mh, cm))
                if (cm->cmsg_level == IPPROTO_IP && cm->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info{};
                    std::memcpy(&info, CMSG_DATA(cm), sizeof info);
                    char text[INET_ADDRSTRLEN] = {};
                    if (inet_ntop(AF_INET, &info.ipi_spec_dst, text, sizeof text)) arrival = text;
                }
            // Every datagram stands alone.
            PacketScanner scanner;
            std::vector<Packet> packets;
            scanner.Feed(buf.data(), static_cast<std::size_t>(n), packets);
            for (const auto& pk : packets) {
                if (pk.header.command != cmd::kDiscovery) continue;
                std::vector<std::uint8_t> out;
                FaultConfig f;
                {
                    std::lock_guard<std::mutex> g(mu);
                    f = cfg.fault;
                    std::string ip = cfg.discoveryAddress.empty() ? cfg.address : cfg.discoveryAddress;
                    if ((ip.empty() || ip == "0.0.0.0") && !arrival.empty()) ip = arrival;
                    if (cfg.discoveryStatus == kStatusOk) {
                        auto rec = BuildDiscoveryRecord(ip, ports[0], cfg.mac, cfg.modelCode, cfg.discoveryText,
                                                        static_cast<std::uint32_t>(cfg.channelCount));
                        out = BuildPacket(cmd::kDiscoveryReply, kStatusOk, rec);
                    } else {
                        out = BuildPacket(cmd::kDiscoveryReply, cfg.discoveryStatus, nullptr, 0);
                    }
                }
                // The fault has to name the discovery command; a filter of 0 does not reach these
                // answers.
                if (f.command == cmd::kDiscovery) {
                    if (f.kind == FaultKind::Silent) continue;  // still counted as a datagram below
                    if (f.kind == FaultKind::Malformed) out[2] = 'X';
                }
                if (::sendto(udpFd, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fl) > 0)
                    Update([](NvrSimStats& s) { ++s.discoveryAnswers; });
            }
            // Counted once for each datagram, after its answers, whether or not it held a
            // discovery request.
            Update([](NvrSimStats& s) { ++s.discoveryDatagrams; });
        }
    }

    bool OpenListener(const std::string& addr, std::uint16_t port, int type, int* fdOut, std::uint16_t* portOut,
                      std::string* error) {
        // Used for the TCP listeners and the UDP socket, with listen left out for the latter. The
        // outputs are written on success alone, and each failure closes the descriptor, so a
        // caller has nothing to tidy up for this one.
        int fd = ::socket(AF_INET, type, 0);
        if (fd < 0) {
            *error = Errno("socket");
            return false;
        }
        SetNonBlockingCloexec(fd);
        int one = 1;
        // Allows a restart on the same port while old connections are still in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        if (inet_pton(AF_INET, addr.c_str(), &sa.sin_addr) != 1) {
            *error = "not an IPv4 address: " + addr;
            ::close(fd);
            return false;
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
            *error = Errno("bind");
            ::close(fd);
            return false;
        }
        if (type == SOCK_STREAM && ::listen(fd, 16) < 0) {
            *error = Errno("listen");
            ::close(fd);
            return false;
        }
        socklen_t len = sizeof sa;
        // With port 0 the system picks a free one, so the real number is read back from the
        // socket.
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        *fdOut = fd;
        *portOut = ntohs(sa.sin_port);
        return true;
    }

    void CloseAll() {
        // Setting -1 after closing keeps a second call from closing a number that now belongs to
        // another file. Called when no accept or discovery thread is running.
        for (int& fd : listenFd) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        if (udpFd >= 0) ::close(udpFd);
        udpFd = -1;
        for (int& fd : wake) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
};

NvrSim::NvrSim(NvrSimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

NvrSim::~NvrSim() { Stop(); }

// Opens what the threads need and starts them last. On failure err says why, what was opened is
// closed and the simulator stays stopped, so Start can be tried again. A call while running
// changes nothing and returns true.
bool NvrSim::Start(std::string* error) {
    std::string err;
    Impl& d = *impl_;
    if (d.running) return true;
    d.stopping = false;
    NvrSimConfig cfg = Config();
    // The limit is the size of the status and condition tables, which are indexed by channel.
    if (cfg.channelCount < 0 || cfg.channelCount > 64) err = "channel count must be 0 to 64";
    if (cfg.recentHours < 0 || cfg.recentHours > 24 * 31) err = "recent hours must be 0 to 744";
    if (err.empty() && cfg.recentHours > 0) {
        std::lock_guard<std::mutex> g(d.mu);
        const std::uint32_t now = d.NowLocked();
        const std::uint32_t span = static_cast<std::uint32_t>(cfg.recentHours) * 3600u;
        // Example: with now at 1000000 and 2 hours, the range runs from 992800 to now. A clock
        // smaller than the span starts at 0 instead of wrapping to a huge value.
        const std::uint32_t from = now > span ? now - span : 0;
        for (int ch = 1; ch <= d.cfg.channelCount && from < now; ++ch)
            d.cfg.records.push_back({static_cast<std::uint8_t>(ch), from, now});
        d.cfg.recentHours = 0;  // a second start keeps these ranges and adds none
    }
    bool ok = err.empty() && ::pipe(d.wake) == 0;
    if (ok) {
        SetNonBlockingCloexec(d.wake[0]);
        SetNonBlockingCloexec(d.wake[1]);
    } else if (err.empty()) {
        err = Errno("pipe");
    }
    d.clip = cfg.media;
    // Media handed over in the settings wins; it is made from the folder only when there is none.
    // Without either, the recorder runs with no streams.
    if (ok && !d.clip && !cfg.mediaFolder.empty()) {
        d.clip = MediaClip::Generate(cfg.mediaOptions, cfg.mediaFolder, &err);
        ok = d.clip != nullptr;
    }
    const std::uint16_t want[4] = {cfg.controlPort, cfg.liveVideoPort, cfg.liveAudioPort, cfg.playbackPort};
    // ok in the condition stops at the first listener that fails, which keeps its message in err.
    for (int i = 0; ok && i < 4; ++i)
        ok = d.OpenListener(cfg.address, want[i], SOCK_STREAM, &d.listenFd[i], &d.ports[i], &err);
    // A negative discovery port turns discovery off, and 0 lets the system choose one.
    if (ok && cfg.discoveryPort >= 0) {
        std::string a = cfg.discoveryAddress.empty() ? cfg.address : cfg.discoveryAddress;
        ok = d.OpenListener(a, static_cast<std::uint16_t>(cfg.discoveryPort), SOCK_DGRAM, &d.udpFd, &d.udpPort, &err);
        if (ok) {
            // Makes the system report the local address with each datagram, which DiscoveryLoop
            // needs for its answer.
            const int on = 1;
            ::setsockopt(d.udpFd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
        }
    }
    if (!ok) {
        d.CloseAll();
        if (error) *error = err;
        return false;
    }
    // The threads start after the ports, the clip and the sockets are in place, because they read
    // those without a lock.
    d.running = true;
    d.acceptThread = std::thread([&d] { d.AcceptLoop(); });
    if (d.udpFd >= 0) d.udpThread = std::thread([&d] { d.DiscoveryLoop(); });
    return true;
}

void NvrSim::Stop() {
    Impl& d = *impl_;
    // Makes a second call, such as the one from the destructor after an explicit Stop, do nothing.
    if (!d.running) return;
    {
        std::lock_guard<std::mutex> g(d.mu);
        // Set under mu so that a thread in Pause cannot miss it between its test and its wait.
        d.stopping = true;
    }
    d.cv.notify_all();
    if (d.wake[1] >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t w = ::write(d.wake[1], &b, 1);
    }
    // The threads that add connections end first; after that the list can be emptied for good.
    if (d.acceptThread.joinable()) d.acceptThread.join();
    if (d.udpThread.joinable()) d.udpThread.join();
    std::list<std::shared_ptr<Conn>> all;
    {
        std::lock_guard<std::mutex> g(d.connMu);
        all.swap(d.conns);
    }
    for (auto& c : all) {
        std::lock_guard<std::mutex> g(c->writeMu);
        // Wakes the reading threads from poll, as recv then returns 0. The sockets are closed by
        // their own threads, not here.
        if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    }
    for (auto& c : all)
        if (c->thread.joinable()) c->thread.join();
    // Only now, because the threads joined above were still polling these descriptors.
    d.CloseAll();
    d.running = false;
}

bool NvrSim::Running() const { return impl_->running; }

// Takes over the descriptor in each case: it is closed here when the simulator is not running and
// in Adopt when the table is full, so the caller must not use or close it afterwards.
bool NvrSim::AdoptConnection(int fd, ConnectionKind kind) {
    if (!impl_->running) {
        ::close(fd);
        return false;
    }
    return impl_->Adopt(fd, static_cast<Role>(kind));
}
std::uint16_t NvrSim::ControlPort() const { return impl_->ports[0]; }
std::uint16_t NvrSim::LiveVideoPort() const { return impl_->ports[1]; }
std::uint16_t NvrSim::LiveAudioPort() const { return impl_->ports[2]; }
std::uint16_t NvrSim::PlaybackPort() const { return impl_->ports[3]; }
std::shared_ptr<const MediaClip> NvrSim::Media() const { return impl_->clip; }
// 0 when discovery is off or the simulator is stopped; the other ports keep their last values
// after a stop.
std::uint16_t NvrSim::DiscoveryPort() const { return impl_->udpFd >= 0 ? impl_->udpPort : 0; }

void NvrSim::SetFault(const FaultConfig& fault) {
    // No notify is needed, since senders read the fault for each packet and a stalled one looks
    // again every 50 ms.
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->cfg.fault = fault;
}

void NvrSim::SetRecordRanges(std::vector<RecordRange> ranges) {
    // Running playbacks use the new ranges from their next picture; a thumbnail search or backup
    // under way keeps the copy it began with.
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->cfg.records = std::move(ranges);
}

void NvrSim::AddLogEntry(const LogEntry& entry) {
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->cfg.log.push_back(entry);
}

void NvrSim::SetChannelStatus(int channel, std::uint8_t status) {
    if (channel < 1 || channel > 64) return;
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->channelStatus[channel - 1] = status;
}

void NvrSim::SetChannelConditions(int channel, std::uint8_t b5, std::uint8_t b6, std::uint8_t b7, std::uint16_t w8,
                                  std::uint16_t w10) {
    if (channel < 1 || channel > 64) return;
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->conditions[channel - 1] = {b5, b6, b7, w8, w10};
}

void NvrSim::SetCamera(int channel, const CameraInfo& info) {
    if (channel < 1 || channel > 64) return;
    std::lock_guard<std::mutex> g(impl_->mu);
    auto& cams = impl_->cfg.cameras;
    // Fills the list up to this channel with what CameraFor gives for the others, so they keep
    // their descriptions. Setting channel 5 in an empty list adds 1 to 5 and then replaces the
    // fifth.
    while (cams.size() < static_cast<std::size_t>(channel))
        cams.push_back(CameraFor(impl_->cfg, static_cast<int>(cams.size()) + 1));
    cams[channel - 1] = info;
}

void NvrSim::SetLiveStreamHooks(std::shared_ptr<LiveStreamHooks> hooks) {
    std::lock_guard<std::mutex> g(impl_->mu);
    impl_->hooks = std::move(hooks);
}

int NvrSim::InjectEvent(std::uint32_t code, std::uint8_t channel, std::optional<std::uint32_t> time) {
    std::vector<std::uint8_t> p(kEventEntrySize, 0);
    {
        std::lock_guard<std::mutex> g(impl_->mu);
        // The entry goes into the log before it is broadcast, so a client that searches the log on
        // hearing of the event finds it. It is kept even when no client is logged in. Broadcast
        // runs after the block because it takes mu itself.
        LogEntry e{time ? *time : impl_->NowLocked(), code, channel, 1};
        impl_->cfg.log.push_back(e);
        PutEventEntry(p.data(), e, static_cast<std::uint16_t>(impl_->cfg.zoneMinutes), impl_->cfg.dstMinutes);
    }
    return impl_->Broadcast(cmd::kEventNotify, p);
}

int NvrSim::NotifyCameraChanged(int channel, bool removed) {
    std::vector<std::uint8_t> p(kChannelInfoSize, 0);
    {
        std::lock_guard<std::mutex> g(impl_->mu);
        CameraInfo info = CameraFor(impl_->cfg, channel);
        // The mark is put on a copy, so the removal is announced but the stored settings still
        // hold the camera.
        if (removed) info.mark = 255;
        PutChannelInfo(p.data(), static_cast<std::uint32_t>(channel), info);
    }
    return impl_->Broadcast(cmd::kCameraChanged, p);
}

int NvrSim::NotifyReload() { return impl_->Broadcast(cmd::kReloadNotify, {}); }

int NvrSim::SendHeartbeat(std::uint32_t counter) {
    std::vector<std::uint8_t> p(4, 0);
    PutU32(p.data(), counter);
    int n = impl_->Broadcast(cmd::kHeartbeat, p);
    // This counter comes from the caller; the numbering of the automatic heartbeats in Serve goes
    // on unaffected.
    if (n) impl_->Update([n](NvrSimStats& s) { s.heartbeatsSent += static_cast<std::uint32_t>(n); });
    return n;
}

void NvrSim::DropConnections() {
    std::vector<std::shared_ptr<Conn>> all;
    {
        std::lock_guard<std::mutex> g(impl_->connMu);
        all.assign(impl_->conns.begin(), impl_->conns.end());
    }
    // Asks for resets without waiting: the reading threads close the sockets themselves, so wait
    // for the open count in the statistics to see them gone.
    for (auto& c : all) Impl::RequestReset(*c);
}

NvrSimStats NvrSim::Stats() const {
    std::lock_guard<std::mutex> g(impl_->mu);
    return impl_->stats;
}

bool NvrSim::WaitFor(const std::function<bool(const NvrSimStats&)>& pred, std::chrono::milliseconds timeout) const {
    // Tests the statistics at once and again after each Update, and returns the last result when
    // the time is up. pred runs with mu held, so it must not call methods of the simulator that
    // lock it, such as Stats.
    std::unique_lock<std::mutex> lk(impl_->mu);
    return impl_->cv.wait_for(lk, timeout, [&] { return pred(impl_->stats); });
}

std::uint32_t NvrSim::RecorderNow() const {
    std::lock_guard<std::mutex> g(impl_->mu);
    return impl_->NowLocked();
}

NvrSimConfig NvrSim::Config() const {
    std::lock_guard<std::mutex> g(impl_->mu);
    return impl_->cfg;
}

}  // namespace nvrsim

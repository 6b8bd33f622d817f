/*
 * Simulates a video recorder on two loopback TCP ports, one for control messages and one for
 * pictures and sound. The accept thread starts a control thread for each control connection. That
 * thread answers requests, and a play request becomes the current job, which the stream thread
 * turns into blocks on the data socket. lock_ guards the shared job, descriptors and logs, while
 * controlWrite_ and streamWrite_ keep messages whole on their sockets. Where several are taken,
 * the order is controlWrite_, streamWrite_, lock_.
 */
#include "ruvorosim/RuvoroSim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace ruvorosim {
namespace {

// The address keeps port 0, so the kernel picks a free port and getsockname reads back which one.
// Returns -1 on failure and leaves *port untouched.
int Listen(std::uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Reads exactly n bytes, waking every 100 ms to look at running; false on
// an error, the peer's close or a stop.
bool ReadAll(int fd, std::uint8_t* p, std::size_t n, const std::atomic<bool>& running) {
    while (n) {
        pollfd pfd{fd, POLLIN, 0};
        const int r = ::poll(&pfd, 1, 100);
        if (!running) return false;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) continue;
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) {
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return false;
        }
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n, const std::atomic<bool>& running) {
    while (n) {
        pollfd pfd{fd, POLLOUT, 0};
        const int r = ::poll(&pfd, 1, 100);
        if (!running) return false;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) continue;
        // MSG_DONTWAIT keeps a full send buffer from holding the thread past the next look at
        // running. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
        // SIGPIPE.
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent <= 0) return false;
        p += sent;
        n -= std::size_t(sent);
    }
    return true;
}

// Midnight in wall seconds. The wall clock is counted as if it were UTC, so the host's time zone
// plays no part: 2026-03-20 gives 1773964800. A day past the month's end rolls into the next
// month, which MonthDays relies on.
std::int64_t DayStart(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return std::int64_t(timegm(&t));
}

// The largest request the recorder reads; anything longer ends the session.
constexpr std::uint32_t kMaxRequest = 4096;

}  // namespace

RuvoroSim::RuvoroSim(RuvoroSimConfig config) : cfg_(std::move(config)) {}

RuvoroSim::~RuvoroSim() { Stop(); }

bool RuvoroSim::Start(std::string* error) {
    if (running_) return true;
    controlListen_ = Listen(&controlPort_);
    dataListen_ = Listen(&dataPort_);
    if (controlListen_ < 0 || dataListen_ < 0) {
        if (error) *error = std::string("listen: ") + std::strerror(errno);
        Stop();
        return false;
    }
    if (cfg_.refuseStream) {
        // The port stays known but nothing listens there any more.
        ::close(dataListen_);
        dataListen_ = -1;
    }
    // Must be set before the threads start, since both loops test it first and would return at
    // once.
    running_ = true;
    acceptor_ = std::thread([this] { AcceptLoop(); });
    streamer_ = std::thread([this] { StreamLoop(); });
    return true;
}

// Clearing running_ makes each loop leave at its next check. The acceptor is joined before
// control_ because it is the thread that assigns control_, and the listening sockets are closed
// once no thread polls them.
void RuvoroSim::Stop() {
    running_ = false;
    changed_.notify_all();
    if (acceptor_.joinable()) acceptor_.join();
    if (streamer_.joinable()) streamer_.join();
    if (control_.joinable()) control_.join();
    CloseSession();
    if (controlListen_ >= 0) ::close(controlListen_);
    if (dataListen_ >= 0) ::close(dataListen_);
    controlListen_ = dataListen_ = -1;
}

void RuvoroSim::AcceptLoop() {
    while (running_) {
        pollfd pfd[2] = {{controlListen_, POLLIN, 0}, {dataListen_, POLLIN, 0}};
        const int r = ::poll(pfd, dataListen_ >= 0 ? 2 : 1, 100);
        if (r <= 0) continue;
        // Control comes first in a pass: a new control connection drops the old stream socket, so
        // a data connection found in the same pass must be accepted afterwards to survive.
        if (pfd[0].revents & POLLIN) {
            const int fd = ::accept4(controlListen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // One session at a time: a new control connection replaces the old.
                DropSession();
                // The shutdown in DropSession ends the old thread's read, so this join returns.
                // Assigning control_ while it is still joinable would call std::terminate.
                if (control_.joinable()) control_.join();
                {
                    std::lock_guard<std::mutex> g(lock_);
                    controlFd_ = fd;
                    loggedIn_ = false;
                    audioChannel_ = 0;
                    job_ = Job{};
                    faultsSent_ = false;
                }
                control_ = std::thread([this, fd] { ServeControl(fd); });
            }
        }
        if (dataListen_ >= 0 && (pfd[1].revents & POLLIN)) {
            const int fd = ::accept4(dataListen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                std::lock_guard<std::mutex> sg(streamWrite_);
                std::lock_guard<std::mutex> g(lock_);
                if (streamFd_ >= 0) ::close(streamFd_);
                streamFd_ = fd;
                changed_.notify_all();
            }
        }
    }
}

void RuvoroSim::ServeControl(int fd) {
    std::vector<std::uint8_t> payload;
    for (;;) {
        std::uint8_t head[kHeaderSize];
        if (!ReadAll(fd, head, sizeof head, running_)) break;
        const Header h = GetHeader(head);
        if (h.length > kMaxRequest) break;
        payload.assign(h.length, 0);
        if (h.length && !ReadAll(fd, payload.data(), h.length, running_)) break;
        {
            // Logged before it is handled, so WaitForCommand also sees requests that are refused
            // or ignored, and can return before the reply is sent.
            std::lock_guard<std::mutex> g(lock_);
            received_.push_back(Received{h.command, h.value, payload});
        }
        changed_.notify_all();
        if (!Handle(fd, h, payload)) break;
    }
    // The session ends with its control connection.
    std::lock_guard<std::mutex> cg(controlWrite_);
    std::lock_guard<std::mutex> sg(streamWrite_);
    std::lock_guard<std::mutex> g(lock_);
    // Both write locks are held, so no SendTo or SendStream is in the middle of a write on a
    // descriptor closed here.
    if (controlFd_ == fd) {
        ::close(controlFd_);
        controlFd_ = -1;
        if (streamFd_ >= 0) ::close(streamFd_);
        streamFd_ = -1;
        loggedIn_ = false;
        job_.active = false;
    }
    changed_.notify_all();
}

bool RuvoroSim::SendTo(int fd, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> g(controlWrite_);
    return fd >= 0 && WriteAll(fd, bytes.data(), bytes.size(), running_);
}

// Answers one request; false ends the session. A malformed login, date or play payload gives
// false, while an unknown command is passed over without a reply.
bool RuvoroSim::Handle(int fd, const Header& h, const std::vector<std::uint8_t>& payload) {
    switch (h.command) {
    case kCmdLogin: {
        auto login = ParseLogin(payload.data(), payload.size());
        if (!login) return false;
        if (cfg_.ignoreLogin) return true;
        // The high byte of acceptValue selects the login family for refusals too: with 0x7205 a
        // wrong password gives 0x7203, with 0x0101 it gives 0x0103.
        const bool alt = (cfg_.acceptValue & 0xFF00) == kCmdAltLogin;
        std::uint16_t refuse = cfg_.refuseValue;
        if (!refuse && (login->user != cfg_.user)) refuse = alt ? 0x7202 : 0x0102;
        if (!refuse && (login->password != cfg_.password)) refuse = alt ? 0x7203 : 0x0103;
        if (refuse == kCmdTooMany) return SendTo(fd, Message(kCmdTooMany, 0));
        // The command is the refusal's high byte, so 0x7203 goes out under 0x7200. The connection
        // stays open and the client may try again.
        if (refuse) return SendTo(fd, Message(std::uint16_t(refuse & 0xFF00), refuse));
        if (!SendTo(fd, Message(alt ? kCmdAltLogin : kCmdLogin, cfg_.acceptValue))) return false;
        {
            std::lock_guard<std::mutex> g(lock_);
            loggedIn_ = true;
        }
        // A header alone, announcing a body that does not follow. The next fault does send its
        // announced bytes.
        if (cfg_.faults.hugeReplyLength) {
            std::vector<std::uint8_t> m(kHeaderSize);
            PutHeader(m.data(), Header{0x0200, 0, cfg_.faults.hugeReplyLength});
            return SendTo(fd, m);
        }
        if (cfg_.faults.hugeConfigLength) {
            std::vector<std::uint8_t> m(kHeaderSize);
            PutHeader(m.data(), Header{kCmdConfigBlock, 0, cfg_.faults.hugeConfigLength});
            m.resize(kHeaderSize + cfg_.faults.hugeConfigLength, 0x5A);
            return SendTo(fd, m);
        }
        return SendTo(fd, Message(kCmdDeviceInfo, 0, DeviceInfo(cfg_.model, ChannelsOfModel(cfg_.model))));
    }
    case kCmdSetup:
        if (h.value == kSetupRequest) {
            const auto span = RecordedSpan();
            return SendTo(fd, Message(kCmdSetup, kSetupRequest,
                                      SetupBlock(cfg_.model, std::uint32_t(span.first), std::uint32_t(span.second))));
        }
        return true;
    case kCmdSearch: {
        if (h.value == kSearchMonth || h.value == kSearchDay) {
            auto date = ParseDate(payload.data(), payload.size());
            if (!date) return false;
            if (h.value == kSearchMonth) return SendTo(fd, Message(kCmdSearch, kSearchMonth, MonthMask(MonthDays(date->year, date->month))));
            return SendTo(fd, Message(kCmdSearch, kSearchDay, DayMap(date->year, date->month, date->day)));
        }
        if (h.value >= kPlayForward && h.value <= kStepForward) {
            auto play = ParsePlay(payload.data(), payload.size());
            if (!play) return false;
            // The job starts before the reply is sent, so pictures can reach the data socket ahead
            // of this acknowledgement.
            StartJob(*play, h.value);
            return SendTo(fd, Message(kCmdSearch, h.value));
        }
        return true;
    }
    case kCmdAudio: {
        std::lock_guard<std::mutex> g(lock_);
        // Values kCmdAudio + 1 to + 16 choose channels 1 to 16. Any other gives 0, which matches
        // no channel.
        audioChannel_ = (h.value > kCmdAudio && h.value <= kCmdAudio + 16) ? h.value - kCmdAudio : 0;
        return true;
    }
    default: return true;  // keep-alive, the logged-on notice, the channel mask
    }
}

// Replaces the current job under lock_. The new generation tells StreamLoop, which works on a
// copy, that its job is out of date. A pause is stored as an inactive job, so PlayPosition then
// reports the time given in the pause request.
void RuvoroSim::StartJob(const Play& play, std::uint16_t value) {
    std::lock_guard<std::mutex> g(lock_);
    Job j;
    j.generation = job_.generation + 1;
    j.channels = play.channels & 0xFFFF;
    j.pos = FileTimeToWallSeconds(play.fileTime) * 1000;
    j.active = value != kPlayPause;
    switch (value) {
    case kPlayForward: j.backup = play.speed == kBackupSpeedWord; break;
    // StreamLoop divides by the speed, so it must not be 0: a request for 0 plays at 1, one for 40
    // at 16.
    case kPlayFast: j.speed = std::clamp<int>(int(play.speed), 1, 16); break;
    case kPlayBackward:
        j.dir = -1;
        j.speed = std::clamp<int>(int(play.speed), 1, 16);
        break;
    case kStepBackward:
    case kStepForward:
        j.step = true;
        j.dir = value == kStepForward ? 1 : -1;
        // Stepping forward from 10:00:00 begins at 10:00:01. StreamLoop then goes on second by
        // second until it finds something recorded.
        j.pos += j.dir * 1000;
        break;
    default: break;
    }
    std::memset(lastAudioLength_, 0, sizeof lastAudioLength_);
    job_ = j;
    changed_.notify_all();
}

bool RuvoroSim::Recorded(int channel, std::int64_t wallSeconds) const {
    for (const Recording& r : cfg_.recordings)
        if (r.channel == channel && r.from <= wallSeconds && wallSeconds < r.to) return true;
    return false;
}

// Earliest start and latest end over all channels. With no recordings both are 0, and a forward
// job after 1970 ends without a picture.
std::pair<std::int64_t, std::int64_t> RuvoroSim::RecordedSpan() const {
    std::int64_t first = 0, last = 0;
    for (const Recording& r : cfg_.recordings) {
        if (!first || r.from < first) first = r.from;
        if (r.to > last) last = r.to;
    }
    return {first, last};
}

// Bit d - 1 stands for day d. A recording that crosses midnight marks both days, but one that ends
// exactly at midnight does not mark the day beginning there.
std::uint32_t RuvoroSim::MonthDays(int year, int month) const {
    std::uint32_t mask = 0;
    for (int d = 1; d <= 31; ++d) {
        const std::int64_t start = DayStart(year, month, d);
        std::time_t t = std::time_t(start);
        std::tm check{};
        gmtime_r(&t, &check);
        // For April, day 31 becomes 1 May, so the loop stops after the 30th.
        if (check.tm_mon != month - 1) break;
        for (const Recording& r : cfg_.recordings)
            if (r.from < start + 86400 && r.to > start) mask |= 1u << (d - 1);
    }
    return mask;
}

// One byte a minute, channel after channel: with 1440 minutes to a day, 10:00 is index 600 for
// channel 1 and 2040 for channel 2. A partly covered minute counts as recorded.
std::vector<std::uint8_t> RuvoroSim::DayMap(int year, int month, int day) const {
    std::vector<std::uint8_t> map(16 * kDayMinutes, 0);
    const std::int64_t start = DayStart(year, month, day);
    for (const Recording& r : cfg_.recordings) {
        if (r.channel < 1 || r.channel > 16) continue;
        for (int m = 0; m < int(kDayMinutes); ++m) {
            const std::int64_t from = start + m * 60;
            if (r.from < from + 60 && r.to > from) map[std::size_t(r.channel - 1) * kDayMinutes + std::size_t(m)] = 1;
        }
    }
    return map;
}

// streamWrite_ is held for the whole write, so blocks cannot mix and the descriptor stays open.
// lock_ is held just to read streamFd_, so a slow client does not stall the getters.
bool RuvoroSim::SendStream(const std::uint8_t* p, std::size_t n) {
    std::lock_guard<std::mutex> g(streamWrite_);
    int fd;
    {
        std::lock_guard<std::mutex> l(lock_);
        fd = streamFd_;
    }
    return fd >= 0 && WriteAll(fd, p, n, running_);
}

// Puts a picture and its sound into one buffer, so nothing can come between them. channel counts
// from 0 here, and cfg_.media must be set, which StreamLoop checks first.
bool RuvoroSim::SendPicture(int channel, std::int64_t ms, bool keyOnly) {
    const RuvoroMedia& media = *cfg_.media;
    // Rounds down to the whole second, below zero too: 1500 becomes 1000 and -500 becomes -1000.
    const std::int64_t shown = keyOnly ? ms - ((ms % 1000) + 1000) % 1000 : ms;
    const nvrsim::AccessUnit& au = media.VideoAt(shown);
    bool backup;
    int audio;
    bool faults;
    {
        std::lock_guard<std::mutex> g(lock_);
        backup = job_.backup;
        audio = audioChannel_;
        faults = !faultsSent_;
        faultsSent_ = true;
    }
    std::vector<std::uint8_t> out;
    auto block = [&out](std::uint32_t kind, std::uint32_t length) {
        const std::size_t at = out.size();
        out.resize(at + kHeaderSize);
        PutBlockHeader(out.data() + at, kind, length);
    };
    const Faults& f = cfg_.faults;
    // These faults are bare headers; a client that believes the length takes the following picture
    // for the body.
    if (faults && f.hugeAudioLength) block(kBlockAudio, f.hugeAudioLength);
    if (faults && f.hugeTimeBlockLength) block(kBlockTime, f.hugeTimeBlockLength);

    FrameInfo info;
    // Whole seconds, so all pictures within one second carry the same time.
    info.time = std::uint64_t(shown / 1000 - cfg_.wallOffset);
    info.channel = std::uint16_t(channel);
    if (faults && f.badChannel >= 0) info.channel = std::uint16_t(f.badChannel);
    info.frameType = 1;
    info.resolution = ResolutionCode(media.Width(), media.Height());
    info.frameFlag = au.key ? 0 : 1;
    info.zone = cfg_.frameZone;
    info.length = std::uint32_t(au.data.size());
    if (faults && f.hugeFrameLength) info.length = f.hugeFrameLength;
    info.marker = au.key ? std::uint32_t(kMarkerComplete) : 0u;
    // The size of the sound sent with this channel's previous picture, since lastAudioLength_ is
    // updated after the send. The first picture of a job gives 0.
    info.audioLength = backup ? std::uint32_t(lastAudioLength_[channel]) : 0;
    block(kBlockFrame, std::uint32_t(kFrameInfoSize) + info.length);
    const std::size_t at = out.size();
    out.resize(at + kFrameInfoSize);
    PutFrameInfo(out.data() + at, info);
    out.insert(out.end(), au.data.begin(), au.data.end());
    // A backup carries sound for every channel it sends. Otherwise audio, counted from 1, must
    // match channel, counted from 0.
    const bool withAudio = backup || audio == channel + 1;
    const std::vector<std::uint8_t>& sound = media.AudioAt(shown);
    if (withAudio) {
        block(kBlockAudio, std::uint32_t(sound.size()));
        out.insert(out.end(), sound.begin(), sound.end());
    }
    if (!SendStream(out.data(), out.size())) return false;
    int total = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        ++sentFrames_[channel];
        if (withAudio) {
            sentAudio_.push_back(sound);
            lastAudioLength_[channel] = int(sound.size());
        }
        for (int c = 0; c < 16; ++c) total += sentFrames_[c];
    }
    // The total is not reset by a new session, so once the limit is reached a later session is
    // dropped after its first picture. DropSession takes lock_, which must be free here.
    if (f.closeAfterFrames && total >= f.closeAfterFrames) {
        DropSession();
        return false;
    }
    return true;
}

// Waits for a job, plays a copy of it, then waits again. Each change to job_ first compares
// generations under lock_, so a job that has replaced this one is left alone.
void RuvoroSim::StreamLoop() {
    using Clock = std::chrono::steady_clock;
    while (running_) {
        Job j;
        {
            std::unique_lock<std::mutex> g(lock_);
            // A play request that comes before the data connection stays active and starts once
            // the stream socket is there.
            changed_.wait_for(g, std::chrono::milliseconds(100),
                              [&] { return !running_ || (job_.active && streamFd_ >= 0 && cfg_.media); });
            if (!running_ || !job_.active || streamFd_ < 0 || !cfg_.media) continue;
            j = job_;
        }
        const bool keyOnly = j.dir < 0 || j.step;
        const std::int64_t tick = keyOnly ? 1000 : std::int64_t(kFrameMs);
        const auto t0 = Clock::now();
        const std::int64_t p0 = j.pos;
        std::int64_t pos = j.pos;
        const auto span = RecordedSpan();
        bool ended = false;
        for (;;) {
            {
                std::lock_guard<std::mutex> g(lock_);
                if (!running_ || job_.generation != j.generation || !job_.active) break;
                job_.pos = pos;
            }
            // Rounds down: -1 ms belongs to second -1, where plain division would give 0.
            const std::int64_t second = (pos >= 0 ? pos : pos - 999) / 1000;
            if ((j.dir > 0 && second >= span.second) || (j.dir < 0 && second < span.first)) {
                ended = true;
                break;
            }
            bool sent = false, failed = false;
            for (int c = 0; c < 16 && !failed; ++c)
                if ((j.channels & (1u << c)) && Recorded(c + 1, second)) {
                    failed = !SendPicture(c, pos, keyOnly);
                    sent = true;
                }
            if (failed) {
                std::lock_guard<std::mutex> g(lock_);
                if (job_.generation == j.generation) job_.active = false;
                break;
            }
            // A step ends at the first position with a picture; if nothing was recorded there, the
            // next second is tried.
            if (j.step && sent) {
                std::lock_guard<std::mutex> g(lock_);
                if (job_.generation == j.generation) job_.active = false;
                break;
            }
            pos += j.dir * tick;
            if (cfg_.paced && !j.backup && sent) {
                // Due times count from the job's start, so sending delays do not add up. At speed
                // 4, a position 3000 ms from the start is due after 750 ms.
                const auto due = t0 + std::chrono::milliseconds((std::abs(pos - p0)) / j.speed);
                std::unique_lock<std::mutex> g(lock_);
                changed_.wait_until(g, due, [&] { return !running_ || job_.generation != j.generation; });
            }
        }
        if (ended) {
            bool notify = false;
            {
                std::lock_guard<std::mutex> g(lock_);
                if (job_.generation == j.generation) {
                    job_.active = false;
                    notify = j.backup;
                }
            }
            // The end of a backup stream: the recorder reports the stop.
            if (notify) {
                int fd;
                {
                    std::lock_guard<std::mutex> g(lock_);
                    fd = controlFd_;
                }
                // lock_ is released by now, because SendTo takes controlWrite_, which comes before
                // it in the lock order.
                SendTo(fd, Message(kCmdSearch, kPlayPause));
            }
        }
    }
}

void RuvoroSim::CloseSession() {
    // A writer blocked on a peer that reads nothing fails at once.
    {
        std::lock_guard<std::mutex> g(lock_);
        if (controlFd_ >= 0) ::shutdown(controlFd_, SHUT_RDWR);
        if (streamFd_ >= 0) ::shutdown(streamFd_, SHUT_RDWR);
    }
    // A blocked writer holds one of these locks, so the shutdown above has to come first, under
    // lock_ alone.
    std::lock_guard<std::mutex> cg(controlWrite_);
    std::lock_guard<std::mutex> sg(streamWrite_);
    std::lock_guard<std::mutex> g(lock_);
    // Shut down but not closed: ServeControl may still be reading from this descriptor and closes
    // it itself when its read ends.
    if (controlFd_ >= 0) ::shutdown(controlFd_, SHUT_RDWR);
    if (streamFd_ >= 0) {
        ::close(streamFd_);
        streamFd_ = -1;
    }
    job_.active = false;
    changed_.notify_all();
}

void RuvoroSim::DropSession() { CloseSession(); }

std::vector<Received> RuvoroSim::ReceivedCommands() const {
    std::lock_guard<std::mutex> g(lock_);
    return received_;
}

// Searches the whole log, so commands that came before the call count too. match runs with lock_
// held and must not call methods that take it.
bool RuvoroSim::WaitForCommand(const std::function<bool(const Received&)>& match, int ms) const {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, std::chrono::milliseconds(ms), [&] {
        return std::any_of(received_.begin(), received_.end(), match);
    });
}

std::vector<std::vector<std::uint8_t>> RuvoroSim::SentAudio() const {
    std::lock_guard<std::mutex> g(lock_);
    return sentAudio_;
}

// channel counts from 0, unlike the channel of a Recording.
int RuvoroSim::SentFrames(int channel) const {
    std::lock_guard<std::mutex> g(lock_);
    return channel >= 0 && channel < 16 ? sentFrames_[channel] : 0;
}

int RuvoroSim::SentFramesTotal() const {
    std::lock_guard<std::mutex> g(lock_);
    int n = 0;
    for (int c : sentFrames_) n += c;
    return n;
}

bool RuvoroSim::StreamConnected() const {
    std::lock_guard<std::mutex> g(lock_);
    return streamFd_ >= 0;
}

// Wall-clock milliseconds, updated by StreamLoop before each round of pictures.
std::int64_t RuvoroSim::PlayPosition() const {
    std::lock_guard<std::mutex> g(lock_);
    return job_.pos;
}

bool RuvoroSim::SendControl(const std::vector<std::uint8_t>& bytes) {
    int fd;
    {
        std::lock_guard<std::mutex> g(lock_);
        fd = controlFd_;
    }
    return SendTo(fd, bytes);
}

// The bytes go out between pictures, not inside one, because SendStream holds streamWrite_
// throughout.
bool RuvoroSim::SendStreamBytes(const std::vector<std::uint8_t>& bytes) { return SendStream(bytes.data(), bytes.size()); }

}  // namespace ruvorosim

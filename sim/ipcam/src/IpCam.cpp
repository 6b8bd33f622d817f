/*
 * Makes the media clips, serves them through an RTSP server and runs the TCP event channel on a
 * thread of its own. Start prepares the clips, the wake pipe, the listener and the RTSP server,
 * then launches EventLoop, which accepts event clients and notices when they leave. Events are
 * sent straight from the caller's thread, not by the loop. The mutex m_ guards the client list,
 * the listening descriptor, the flags the loop reads and the byte count while the loop runs.
 * Whoever changes the descriptors from outside writes to the wake pipe, so that the loop polls the
 * new set.
 */
#include "ipcam/IpCam.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "camkit/Media.h"
#include "camkit/RtspServer.h"

namespace ipcam {
namespace {

// An empty file counts as missing, so Start makes that clip again.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Appends the highest byte first: 0x01020304 becomes 01 02 03 04. The cast keeps the low eight
// bits of each shifted value.
void PutBE(std::string* s, std::uint32_t v) {
    s->push_back(static_cast<char>(v >> 24));
    s->push_back(static_cast<char>(v >> 16));
    s->push_back(static_cast<char>(v >> 8));
    s->push_back(static_cast<char>(v));
}

}  // namespace

IpCam::IpCam(IpCamConfig config) : config_(std::move(config)) {}
IpCam::~IpCam() { Stop(); }

std::string IpCam::EventPacket(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    // The length is given because the literal holds a zero byte; without it the string would end
    // after "ZYV" and the packet would be 15 bytes long.
    std::string p("ZYV\0", 4);
    PutBE(&p, a);
    PutBE(&p, b);
    PutBE(&p, c);
    return p;
}

// Does not lock m_ itself: ComeBack calls it with the lock held, and Start before the event thread
// exists. On failure eventPort_ and eventListen_ keep their values.
bool IpCam::ListenEvents(std::string* error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets ComeBack bind the same port while connections closed by Drop still linger in the
    // kernel.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Once a port has been bound it is used again. With a configured 0 the first call may get
    // 40123, and later calls then ask for 40123, so clients find the camera where it was.
    sa.sin_port = htons(eventPort_ ? eventPort_ : config_.eventPort);
    if (fd < 0 || inet_pton(AF_INET, config_.address.c_str(), &sa.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 16) != 0) {
        if (error) *error = std::string("event port: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    eventPort_ = ntohs(sa.sin_port);
    eventListen_ = fd;
    return true;
}

bool IpCam::Start(std::string* error) {
    if (started_) return true;
    if (config_.mediaFolder.empty()) {
        if (error) *error = "no media folder";
        return false;
    }
    mkdir(config_.mediaFolder.c_str(), 0700);
    // The tag keeps clips of different settings apart in one folder: the defaults give
    // "h264-320x240-20s10.mkv". The tone depends on the length alone, hence "tone-20.wav".
    const std::string tag = std::to_string(config_.width) + "x" + std::to_string(config_.height) + "-" +
                            std::to_string(config_.clipSeconds) + "s" + std::to_string(config_.clipFps);
    const std::string tone = config_.mediaFolder + "/tone-" + std::to_string(config_.clipSeconds) + ".wav";
    if (config_.audio && !Exists(tone) && !camkit::MakeToneWav(tone, config_.clipSeconds, error)) return false;
    camkit::RtspServerConfig rc;
    rc.address = config_.address;
    rc.port = config_.rtspPort;
    const struct {
        const char* path;
        camkit::VideoCodec codec;
    } paths[] = {
        {"h264", camkit::VideoCodec::H264}, {"mpeg4", camkit::VideoCodec::Mpeg4}, {"mjpeg", camkit::VideoCodec::Mjpeg}};
    for (const auto& p : paths) {
        const std::string clip = config_.mediaFolder + "/" + p.path + "-" + tag + ".mkv";
        const camkit::ClipSpec spec{p.codec, config_.width, config_.height, config_.clipFps, config_.clipSeconds};
        if (!Exists(clip) && !camkit::MakeVideoClip(clip, spec, error)) return false;
        rc.mounts.push_back({p.path, camkit::ClipLaunch(p.path, clip, config_.audio ? "pcmu" : "", tone)});
    }
    // Non-blocking at both ends: EventLoop reads until the pipe is empty without hanging there,
    // and Wake cannot block while its caller holds m_.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    if (!ListenEvents(error)) return false;
    rtsp_ = std::make_unique<camkit::RtspServer>(rc);
    if (!rtsp_->Start(error)) {
        rtsp_.reset();
        close(eventListen_);
        eventListen_ = -1;
        return false;
    }
    started_ = true;
    // Cleared before the thread starts; left set by an earlier Stop, it would end EventLoop in its
    // first round.
    stopping_ = false;
    eventThread_ = std::thread([this] { EventLoop(); });
    return true;
}

// A full pipe loses this byte without harm, since the bytes already in it make poll return.
void IpCam::Wake() {
    const char b = 1;
    [[maybe_unused]] ssize_t w = write(wake_[1], &b, 1);
}

void IpCam::Stop() {
    if (!started_) return;
    {
        std::lock_guard<std::mutex> lock(m_);
        stopping_ = true;
        Wake();
    }
    // Joined without the lock, because EventLoop needs m_ to see stopping_. The descriptors are
    // closed only after the join, when the loop can no longer poll them.
    eventThread_.join();
    rtsp_->Stop();
    std::lock_guard<std::mutex> lock(m_);
    for (int fd : clients_) close(fd);
    clients_.clear();
    if (eventListen_ >= 0) close(eventListen_);
    eventListen_ = -1;
    close(wake_[0]);
    close(wake_[1]);
    started_ = false;
}

std::uint16_t IpCam::RtspPort() const { return rtsp_ ? rtsp_->Port() : 0; }

// Each round copies the descriptors under the lock, polls without it so that senders and Drop can
// go on, then takes it again to act on the result.
void IpCam::EventLoop() {
    std::vector<pollfd> fds;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (stopping_) return;
            fds.clear();
            fds.push_back({wake_[0], POLLIN, 0});
            // After a drop the descriptor is -1, which poll skips. The entry stays in place, so
            // clients start at index 2 in every round.
            fds.push_back({eventListen_, static_cast<short>(eventListen_ >= 0 ? POLLIN : 0), 0});
            for (int fd : clients_) fds.push_back({fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) return;
        std::lock_guard<std::mutex> lock(m_);
        if (stopping_) return;
        if (fds[0].revents & POLLIN) {
            char b[64];
            while (read(wake_[0], b, sizeof b) > 0) {}
            continue;  // the sets changed: drop, come back or stop
        }
        if (eventListen_ >= 0 && fds[1].fd == eventListen_ && (fds[1].revents & POLLIN)) {
            const int fd = accept4(eventListen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // A client over the limit is accepted and closed at once, so it sees its
                // connection end instead of waiting in the backlog.
                if (static_cast<int>(clients_.size()) >= config_.maxEventClients) close(fd);
                else clients_.push_back(fd);
                cv_.notify_all();
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // A connection that a drop closed meanwhile is no longer ours to read.
            if (std::find(clients_.begin(), clients_.end(), fds[i].fd) == clients_.end()) continue;
            char buf[1024];
            // Accepted sockets are blocking; this flag keeps recv from stalling the loop while it
            // holds the lock. A result of 0 means the client closed, and it is removed below, as
            // on a real error.
            const ssize_t n = recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                received_ += static_cast<std::uint64_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            auto it = std::find(clients_.begin(), clients_.end(), fds[i].fd);
            if (it != clients_.end()) {
                close(*it);
                clients_.erase(it);
                cv_.notify_all();
            }
        }
    }
}

int IpCam::SendRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_);
    int reached = 0;
    // Only a client that took the whole block counts as reached. One that fails stays in the list
    // until EventLoop sees its connection end; MSG_NOSIGNAL turns a broken connection into an
    // error instead of a SIGPIPE.
    for (int fd : clients_)
        if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) ++reached;
    return reached;
}

int IpCam::SendEvent(std::uint32_t a, std::uint32_t b, std::uint32_t c) { return SendRaw(EventPacket(a, b, c)); }

int IpCam::EventClients() const {
    std::lock_guard<std::mutex> lock(m_);
    return static_cast<int>(clients_.size());
}

// Waits for exactly n clients, not at least n, and returns false if the count still differs after
// ms.
bool IpCam::WaitEventClients(int n, int ms) const {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return static_cast<int>(clients_.size()) == n; });
}

std::uint64_t IpCam::EventBytesReceived() const {
    std::lock_guard<std::mutex> lock(m_);
    return received_;
}

void IpCam::Drop() {
    if (!started_) return;
    rtsp_->Drop();
    std::lock_guard<std::mutex> lock(m_);
    if (dropped_) return;
    dropped_ = true;
    // The event thread may be polling these descriptors, which keeps the
    // sockets alive past close: shut them down first so the port refuses at once.
    for (int fd : clients_) {
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
    clients_.clear();
    if (eventListen_ >= 0) {
        shutdown(eventListen_, SHUT_RDWR);
        close(eventListen_);
    }
    eventListen_ = -1;
    cv_.notify_all();
    // Makes the loop leave its poll and build a set without the closed descriptors.
    Wake();
}

// If listening fails, dropped_ stays set and a later call tries again. If only the RTSP side
// fails, the next call finds dropped_ cleared and retries just that side.
bool IpCam::ComeBack(std::string* error) {
    if (!started_) return false;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (dropped_) {
            if (!ListenEvents(error)) return false;
            dropped_ = false;
            Wake();
        }
    }
    return rtsp_->ComeBack(error);
}

}  // namespace ipcam

// A SIP peer for tests: sipp (Debian's sip-tester) runs a scenario file on
// 127.0.0.1 as the called party, on ports it finds free itself, writing its
// message log; and the far end's audio: a UDP socket of the test's that the
// scenario's SDP names, recording the RTP it gets and sending telephone
// events (RFC 4733) back. Both end with their objects.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace zyvtest {

class SippPeer {
public:
    SippPeer() = default;
    SippPeer(const SippPeer&) = delete;
    SippPeer& operator=(const SippPeer&) = delete;
    ~SippPeer() { Stop(); }

    // Runs the scenario for `calls` calls, with the "-key" values, its logs
    // in the folder; sipp ends by itself after `seconds`. False when it did
    // not start or bind its SIP socket within 30 s.
    bool Start(const std::string& scenario, const std::string& folder, int calls,
               const std::vector<std::pair<std::string, std::string>>& keys, int seconds = 150) {
        messages_ = folder + "/sipp-messages.log";
        errors_ = folder + "/sipp-errors.log";
        std::vector<std::string> args = {"/usr/bin/sipp", "-sf", scenario, "-i", "127.0.0.1", "-mi", "127.0.0.1",
                                         "-bind_local", "-m", std::to_string(calls), "-timeout",
                                         std::to_string(seconds) + "s", "-timeout_error", "-nostdin", "-trace_msg",
                                         "-message_file", messages_, "-trace_err", "-error_file", errors_};
        for (const auto& k : keys) {
            args.push_back("-key");
            args.push_back(k.first);
            args.push_back(k.second);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        const std::string screen = folder + "/sipp-screen.log";
        posix_spawn_file_actions_addopen(&fa, 1, screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        const int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            pid_ = -1;
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            port_ = BoundPort();
            if (port_ > 0) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The SIP port sipp listens on, 127.0.0.1.
    int Port() const { return port_; }

    // Waits up to ms for sipp's end: its exit code (0 when every call went as
    // scripted); -1 when it did not end (it is then ended).
    int Wait(int ms) {
        if (pid_ <= 0) return exit_;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return exit_;
            }
            if (std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop();
        return -1;
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    // What sipp logged of the messages it sent and received; its errors.
    std::string Messages() const { return Read(messages_); }
    std::string Errors() const { return Read(errors_); }
    // The first lines of the messages it received (requests and responses).
    std::vector<std::string> Received() const {
        std::vector<std::string> out;
        std::istringstream in(Messages());
        std::string line;
        bool next = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (next && !line.empty()) {
                out.push_back(line);
                next = false;
            }
            if (line.find("message received") != std::string::npos) next = true;
        }
        return out;
    }

private:
    static std::string Read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // The UDP socket on 127.0.0.1 that sipp made first (its SIP socket comes
    // before its media sockets); 0 while it has none.
    int BoundPort() const {
        std::set<unsigned long> inodes;
        const std::string dir = "/proc/" + std::to_string(pid_) + "/fd";
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                char target[64] = {};
                const std::string link = dir + "/" + e->d_name;
                const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
                unsigned long inode = 0;
                if (n > 0 && std::sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
            }
            closedir(d);
        }
        std::ifstream udp("/proc/net/udp");
        std::string line;
        unsigned long best = 0;
        int port = 0;
        std::getline(udp, line);
        while (std::getline(udp, line)) {
            unsigned addr = 0, p = 0;
            unsigned long inode = 0;
            char rest[256];
            if (std::sscanf(line.c_str(), " %*d: %8X:%4X %*s %*s %*s %*s %*s %*s %*s %lu %255s", &addr, &p, &inode,
                            rest) < 3)
                continue;
            if (addr != 0x0100007F || !inodes.count(inode)) continue;
            if (best == 0 || inode < best) {
                best = inode;
                port = static_cast<int>(p);
            }
        }
        return port;
    }

    pid_t pid_ = -1;
    int port_ = 0;
    int exit_ = -1;
    std::string messages_, errors_;
};

// The far end's audio: what arrives, cut into talkspurts at the marker bit.
class RtpPeer {
public:
    struct Packet {
        bool marker = false;
        int pt = 0;
        uint16_t seq = 0;
        uint32_t ts = 0;
        std::string payload;
    };
    struct Talkspurt {
        int pt = 0;
        std::string payload;  // the talkspurt's payloads, one after another
    };

    RtpPeer() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Receive(); });
    }
    RtpPeer(const RtpPeer&) = delete;
    RtpPeer& operator=(const RtpPeer&) = delete;
    ~RtpPeer() {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    int Port() const { return port_; }

    // Sends the key as a telephone event (payload type pt) once a talkspurt
    // begins after one of at least `samples` bytes of audio came whole.
    void SendKeyAfterTalkspurtOf(size_t samples, char key, int pt) {
        std::lock_guard<std::mutex> g(lock_);
        rule_ = Rule{samples, key, pt, false};
    }
    // Sends the key now, to where the audio comes from.
    bool SendKey(char key, int pt) {
        std::lock_guard<std::mutex> g(lock_);
        return SendKeyLocked(key, pt);
    }

    // Waits up to ms until the packets satisfy the condition.
    bool WaitFor(const std::function<bool(const std::vector<Packet>&)>& done, int ms) {
        std::unique_lock<std::mutex> g(lock_);
        return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return done(packets_); });
    }
    std::vector<Packet> Packets() const {
        std::lock_guard<std::mutex> g(lock_);
        return packets_;
    }
    std::vector<Talkspurt> Talkspurts() const {
        std::lock_guard<std::mutex> g(lock_);
        return Cut(packets_);
    }
    bool KeySent() const {
        std::lock_guard<std::mutex> g(lock_);
        return rule_.sent;
    }

private:
    struct Rule {
        size_t samples = 0;
        char key = 0;
        int pt = 0;
        bool sent = false;
    };

    static std::vector<Talkspurt> Cut(const std::vector<Packet>& packets) {
        std::vector<Talkspurt> out;
        for (const Packet& p : packets) {
            if (p.marker || out.empty() || out.back().pt != p.pt) out.push_back({p.pt, ""});
            out.back().payload += p.payload;
        }
        return out;
    }

    // RFC 4733: three packets while the key is held, three that end it, one
    // timestamp for the event.
    bool SendKeyLocked(char key, int pt) {
        if (from_.sin_port == 0) return false;
        static const char kKeys[] = "0123456789*#ABCD";
        const char* at = std::strchr(kKeys, key);
        if (!at || !key) return false;
        const uint8_t event = static_cast<uint8_t>(at - kKeys);
        const uint32_t ts = 0x10000000u + seq_ * 160u;
        bool ok = true;
        for (int i = 0; i < 6; ++i) {
            const bool end = i >= 3;
            const uint16_t duration = static_cast<uint16_t>(160 * (end ? 4 : i + 1));
            uint8_t b[16];
            b[0] = 0x80;
            b[1] = static_cast<uint8_t>((i == 0 ? 0x80 : 0) | pt);
            b[2] = static_cast<uint8_t>(seq_ >> 8);
            b[3] = static_cast<uint8_t>(seq_);
            ++seq_;
            b[4] = static_cast<uint8_t>(ts >> 24);
            b[5] = static_cast<uint8_t>(ts >> 16);
            b[6] = static_cast<uint8_t>(ts >> 8);
            b[7] = static_cast<uint8_t>(ts);
            b[8] = 0x5A;
            b[9] = 0x59;
            b[10] = 0x56;
            b[11] = 0x01;
            b[12] = event;
            b[13] = static_cast<uint8_t>((end ? 0x80 : 0) | 10);  // volume -10 dBm0
            b[14] = static_cast<uint8_t>(duration >> 8);
            b[15] = static_cast<uint8_t>(duration);
            ok = sendto(fd_, b, sizeof b, 0, reinterpret_cast<const sockaddr*>(&from_), sizeof from_) ==
                     static_cast<ssize_t>(sizeof b) &&
                 ok;
        }
        return ok;
    }

    void Receive() {
        uint8_t buf[2048];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 12 || (buf[0] >> 6) != 2) continue;
            const size_t header = 12 + 4 * (buf[0] & 0x0F);
            if (static_cast<size_t>(n) < header) continue;
            Packet pk;
            pk.marker = (buf[1] & 0x80) != 0;
            pk.pt = buf[1] & 0x7F;
            pk.seq = static_cast<uint16_t>(buf[2] << 8 | buf[3]);
            pk.ts = static_cast<uint32_t>(buf[4]) << 24 | static_cast<uint32_t>(buf[5]) << 16 |
                    static_cast<uint32_t>(buf[6]) << 8 | buf[7];
            pk.payload.assign(reinterpret_cast<const char*>(buf + header), static_cast<size_t>(n) - header);
            std::lock_guard<std::mutex> g(lock_);
            from_ = from;
            if (rule_.key && !rule_.sent && pk.marker) {
                for (const Talkspurt& t : Cut(packets_))
                    if (t.payload.size() >= rule_.samples) {
                        rule_.sent = SendKeyLocked(rule_.key, rule_.pt);
                        break;
                    }
            }
            packets_.push_back(std::move(pk));
            cv_.notify_all();
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::condition_variable cv_;
    std::vector<Packet> packets_;
    sockaddr_in from_{};
    uint16_t seq_ = 1;
    Rule rule_;
    std::thread thread_;
};

}  // namespace zyvtest

// A small SNTP replier on a loopback port for the internet-time tests.
#pragma once

#include <quorlan/InternetTime.h>
#include <zyvtest/Loopback.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace sntptest {

// A reply to a request sent at `sent`: the server times t2 and t3 (whole seconds).
inline std::vector<uint8_t> Reply(NtpTimestamp sent, uint32_t t2, uint32_t t3, uint8_t mode = 4, uint8_t stratum = 2) {
    std::vector<uint8_t> r(kSntpPacketSize, 0);
    r[0] = static_cast<uint8_t>(0x18 | mode);
    r[1] = stratum;
    auto put = [&](size_t at, uint32_t s, uint32_t f) {
        for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(s >> (24 - 8 * i));
        for (int i = 0; i < 4; ++i) r[at + 4 + i] = static_cast<uint8_t>(f >> (24 - 8 * i));
    };
    put(24, sent.seconds, sent.fraction);
    put(32, t2, 0);
    put(40, t3, 0);
    return r;
}

// A UDP socket on a loopback port; answers each request with what the
// function makes of it (nothing when it gives an empty reply).
class Replier {
public:
    explicit Replier(std::function<std::vector<uint8_t>(const uint8_t*, size_t)> answer) : answer_(std::move(answer)) {
        std::uint16_t port = 0;
        fd_ = zyvtest::BindLoopback(SOCK_DGRAM, &port);
        port_ = port;
        timeval tv{0, 100000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        thread_ = std::thread([this] {
            while (!stop_) {
                uint8_t buf[512];
                sockaddr_in from{};
                socklen_t fl = sizeof from;
                const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
                if (n <= 0) continue;
                ++requests_;
                const auto out = answer_(buf, static_cast<size_t>(n));
                if (!out.empty()) sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
            }
        });
    }
    ~Replier() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    WORD Port() const { return port_; }
    int Requests() const { return requests_; }

private:
    std::function<std::vector<uint8_t>(const uint8_t*, size_t)> answer_;
    int fd_ = -1;
    WORD port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

inline NtpTimestamp TransmitOf(const uint8_t* request) {
    auto get = [&](size_t at) {
        return (uint32_t(request[at]) << 24) | (uint32_t(request[at + 1]) << 16) | (uint32_t(request[at + 2]) << 8) |
               uint32_t(request[at + 3]);
    };
    return {get(40), get(44)};
}

}  // namespace sntptest

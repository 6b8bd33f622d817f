// A UDP peer on a loopback port that answers each datagram with what a
// function makes of it, for the tests of clients that ask a server over UDP.
#pragma once

#include <zyvtest/Loopback.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace zyvtest {

class UdpReplier {
public:
    // Nothing goes back for a datagram the function gives an empty reply.
    using Answer = std::function<std::vector<uint8_t>(const uint8_t*, size_t)>;

    explicit UdpReplier(Answer answer) : answer_(std::move(answer)) {
        fd_ = BindLoopback(SOCK_DGRAM, &port_);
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
    ~UdpReplier() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    UdpReplier(const UdpReplier&) = delete;
    UdpReplier& operator=(const UdpReplier&) = delete;

    std::uint16_t Port() const { return port_; }
    // Datagrams received so far.
    int Requests() const { return requests_; }

private:
    Answer answer_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace zyvtest

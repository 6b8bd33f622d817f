// A loopback server that answers one connection with fixed bytes, then closes
// its side and waits for the client to close: the request it read (up to the
// blank line that ends an HTTP or RTSP head) is kept for the test. Each wait is bounded, so a client that never connects or never
// sends ends the server too.
#pragma once

#include <zyvtest/Loopback.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

namespace zyvtest {

class OneShotServer {
public:
    static constexpr int kWaitMs = 30000;

    explicit OneShotServer(std::string answer) {
        fd_ = BindLoopback(SOCK_STREAM, &port_);
        ::listen(fd_, 1);
        thread_ = std::thread([this, answer = std::move(answer)] { Serve(answer); });
    }
    ~OneShotServer() {
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    OneShotServer(const OneShotServer&) = delete;
    OneShotServer& operator=(const OneShotServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // What the client sent before the answer; waits until the server is done.
    std::string Request() {
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    void Serve(const std::string& answer) {
        pollfd listening{fd_, POLLIN, 0};
        if (::poll(&listening, 1, kWaitMs) != 1) return;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[8192];
        pollfd peer{c, POLLIN, 0};
        while (request_.find("\r\n\r\n") == std::string::npos && ::poll(&peer, 1, kWaitMs) == 1) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request_.append(buf, static_cast<std::size_t>(n));
        }
        ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(c, SHUT_WR);
        while (::poll(&peer, 1, kWaitMs) == 1 && ::recv(c, buf, sizeof buf, 0) > 0) {
        }
        ::close(c);
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::string request_;
};

}  // namespace zyvtest

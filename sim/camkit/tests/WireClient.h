// A plain loopback client for the simulators' wire tests: raw bytes out, raw
// bytes back, every wait bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace wire {

// The ceiling of every read in the wire tests: reads end as soon as their
// bytes have come or the peer closes, so it is reached only when something is
// wrong, and it leaves a sanitizer build on a loaded machine room to answer.
constexpr int kWaitMs = 30000;

class Client {
public:
    Client() = default;
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connect(std::uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    bool Send(const std::string& s) {
        return send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
    // Reads until the peer closes, n bytes have come, or ms pass.
    std::string Read(std::size_t n, int ms) {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char buf[8192];
        while (out.size() < n) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
            const ssize_t r = recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
            if (r <= 0) {
                closed_ = true;
                break;
            }
            out.append(buf, static_cast<std::size_t>(r));
        }
        return out;
    }
    std::string ReadAll(int ms) { return Read(static_cast<std::size_t>(-1) / 2, ms); }
    // Reads until text has arrived (included), the peer closes, or ms pass.
    std::string ReadUntil(const std::string& text, int ms) {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.find(text) == std::string::npos && !closed_) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) break;
            out += Read(1, static_cast<int>(left));
        }
        return out;
    }
    bool Closed() const { return closed_; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool closed_ = false;
};

// One request with "Connection: close"; the whole answer.
inline std::string Exchange(std::uint16_t port, const std::string& request, int ms = kWaitMs) {
    Client c;
    if (!c.Connect(port) || !c.Send(request)) return {};
    return c.ReadAll(ms);
}

inline std::string Get(const std::string& target, const std::string& authBase64 = "") {
    std::string r = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!authBase64.empty()) r += "Authorization: Basic " + authBase64 + "\r\n";
    return r + "\r\n";
}

}  // namespace wire

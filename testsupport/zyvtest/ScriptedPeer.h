// A scripted RTSP peer on loopback for the client's wire tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zyvtest/Loopback.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A scripted RTSP peer on loopback: each step expects one request (bytes
// compared, "*" in the expectation matching a 32-digit digest) and sends its
// answer. Each wait for the client ends when its bytes come; the ceiling is
// for a client that never sends them.
class ScriptedPeer {
public:
    static constexpr int kWaitMs = 30000;
    struct Step {
        std::string expect;
        std::string answer;
    };
    ScriptedPeer() {
        std::uint16_t port = 0;
        listen_ = zyvtest::BindLoopback(SOCK_STREAM, &port);
        port_ = port;
        ::listen(listen_, 1);
    }
    ~ScriptedPeer() {
        if (thread_.joinable()) thread_.join();
        if (conn_ >= 0) close(conn_);
        close(listen_);
    }
    int Port() const { return port_; }
    void Run(std::vector<Step> steps) {
        thread_ = std::thread([this, steps] {
            std::string in;
            // The first connection that sends something (a port probe before it
            // connects and closes at once).
            while (conn_ < 0) {
                pollfd p{listen_, POLLIN, 0};
                if (poll(&p, 1, kWaitMs) != 1) return;
                const int c = accept(listen_, nullptr, nullptr);
                pollfd q{c, POLLIN, 0};
                char buf[4096];
                const ssize_t n = poll(&q, 1, kWaitMs) == 1 ? recv(c, buf, sizeof buf, 0) : 0;
                if (n <= 0) {
                    close(c);
                    continue;
                }
                in.append(buf, static_cast<std::size_t>(n));
                conn_ = c;
            }
            for (const auto& s : steps) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
                while (in.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
                    pollfd q{conn_, POLLIN, 0};
                    if (poll(&q, 1, 100) != 1) continue;
                    char buf[4096];
                    const ssize_t n = recv(conn_, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    in.append(buf, static_cast<std::size_t>(n));
                }
                const std::size_t end = in.find("\r\n\r\n");
                const std::string request = end == std::string::npos ? in : in.substr(0, end + 4);
                in.erase(0, request.size());
                std::lock_guard<std::mutex> lock(m_);
                if (!Matches(s.expect, request)) mismatches_.push_back("expected:\n" + s.expect + "\ngot:\n" + request);
                ++steps_;
                send(conn_, s.answer.data(), s.answer.size(), MSG_NOSIGNAL);
            }
        });
    }
    void Send(const std::string& bytes) { send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    int Steps() {
        std::lock_guard<std::mutex> lock(m_);
        return steps_;
    }
    std::vector<std::string> Mismatches() {
        std::lock_guard<std::mutex> lock(m_);
        return mismatches_;
    }

private:
    static bool Matches(const std::string& expect, const std::string& got) {
        const std::size_t star = expect.find('*');
        if (star == std::string::npos) return expect == got;
        return got.size() == expect.size() + 31 && got.compare(0, star, expect, 0, star) == 0 &&
               got.compare(star + 32, std::string::npos, expect, star + 1, std::string::npos) == 0;
    }
    int listen_ = -1, conn_ = -1, port_ = 0;
    std::thread thread_;
    std::mutex m_;
    int steps_ = 0;
    std::vector<std::string> mismatches_;
};

}  // namespace

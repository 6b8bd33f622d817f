// A bare loopback client for the wire tests: it sends hand-written bytes and
// reads raw bytes back, without going through the simulator's own framing.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "nvrsim/Wire.h"

namespace nvrsim::test {

inline constexpr int kWaitMs = 30000;  // waits end when the bytes come; the bound is for a loaded machine

class TestClient {
public:
    TestClient() = default;
    explicit TestClient(std::uint16_t port) { Connect(port); }
    ~TestClient() { Close(); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool Connect(std::uint16_t port) {
        Close();
        closed_ = false;
        error_ = 0;
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }

    bool Send(const std::vector<std::uint8_t>& b) {
        return ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
    }
    bool SendHex(const std::string& hex) { return Send(FromHex(hex)); }

    // Reads exactly n bytes within the wait; fewer on timeout, close or error
    // (error() then holds errno, 0 for an orderly close).
    std::vector<std::uint8_t> Read(std::size_t n, int waitMs = kWaitMs) {
        std::vector<std::uint8_t> out;
        out.reserve(n);
        std::uint8_t buf[65536];
        while (out.size() < n) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0) break;
            std::size_t want = std::min(sizeof buf, n - out.size());
            ssize_t r = ::recv(fd_, buf, want, 0);
            if (r < 0) {
                error_ = errno;
                closed_ = true;
                break;
            }
            if (r == 0) {
                error_ = 0;
                closed_ = true;
                break;
            }
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }

    // One whole packet as raw bytes (header and payload): reads the header,
    // then as many payload bytes as the header announces.
    std::vector<std::uint8_t> ReadPacket(int waitMs = kWaitMs) {
        std::vector<std::uint8_t> h = Read(16, waitMs);
        if (h.size() < 16) return h;
        std::size_t len = (std::size_t(h[6]) << 8) | h[7];
        std::vector<std::uint8_t> p = Read(len, waitMs);
        h.insert(h.end(), p.begin(), p.end());
        return h;
    }
    std::string ReadPacketHex(int waitMs = kWaitMs) { return ToHex(ReadPacket(waitMs)); }

    // True when bytes are waiting right now.
    bool Readable() {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    // Waits for the peer to close; true when it did (error() tells how).
    bool WaitClosed(int waitMs = kWaitMs) {
        while (!closed_) {
            std::vector<std::uint8_t> junk = Read(65536, waitMs);
            if (junk.empty() && !closed_) return false;
        }
        return true;
    }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
    bool closed_ = false;
};

// Header fixtures: magic, reserved, continuation, length, command, status.
inline std::string Hdr(const char* contAndLen, const char* command, const char* status) {
    return std::string("5A 51 4B 00 00 ") + contAndLen + " " + command + " " + status;
}

// The login's first answer: the challenge.
inline const std::string kHelloReply = Hdr("00 00 08", "01 02 00 01", "00 00 00 01") + " 00 00 00 01 00 00 00 00";

// Digests of the fixtures' texts under the protocol seed, computed apart from
// the simulator (an RFC 1321 routine with the seed put in its place).
inline const char* kDigestAdmin = "5F 56 9E 85 69 16 E5 F7 B3 2B FF BC B1 A0 C5 E9";
inline const char* kDigest4321 = "BD 77 4A 92 F1 91 1A 45 AF CC FB E5 B2 34 9E 6A";
inline const char* kDigestEmpty = "0E 09 88 74 26 E8 7B AC 37 38 A5 30 AA 6F F5 38";
inline const char* kDigestWrong = "2F 48 EE CC CB 46 3B E6 2D 48 B8 6C FC A6 E5 E4";

// Login request of admin / 4321: header with 32 payload bytes, then the digests.
inline std::string LoginAdmin4321(const char* command = "01 01 00 02") {
    return Hdr("00 00 20", command, "00 00 00 00") + " " + kDigestAdmin + " " + kDigest4321;
}

}  // namespace nvrsim::test

// A recorder played by the test itself on loopback: it accepts the library's
// connection, reads whole packets (parsed here by hand, not by the library)
// and sends the hand-written bytes the test gives it. Every wait is bounded.
#pragma once

#include <win/winsock.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace zyvitest {

struct PeerPacket {
    std::uint8_t continuation = 0;
    std::uint32_t command = 0;
    std::uint32_t status = 0;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> raw;
};

class ScriptedPeer {
public:
    ScriptedPeer() {
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        SOCKADDR_IN a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        // Port 0 lets the system choose a free port, so several peers can run side by side;
        // getsockname below reads the choice back.
        a.sin_port = 0;
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, (const char*)&one, sizeof one);
        bind(m_listen, (SOCKADDR*)&a, sizeof a);
        // From here a client can connect before Accept is called; the connection waits in the
        // backlog.
        listen(m_listen, 4);
        int len = sizeof a;
        getsockname(m_listen, (SOCKADDR*)&a, &len);
        m_port = ntohs(a.sin_port);
    }
    ~ScriptedPeer() {
        CloseClient();
        if (m_listen != INVALID_SOCKET) closesocket(m_listen);
    }
    std::uint16_t Port() const { return m_port; }

    bool Accept(int timeoutMs = 30000) {
        WSAPOLLFD p{};
        p.fd = m_listen;
        p.events = POLLIN;
        // Zero is a timeout and a negative value an error; both count as no client.
        if (WSAPoll(&p, 1, timeoutMs) <= 0) return false;
        m_client = accept(m_listen, nullptr, nullptr);
        return m_client != INVALID_SOCKET;
    }
    void CloseClient() {
        if (m_client != INVALID_SOCKET) closesocket(m_client);
        // Clearing the handle makes a second close harmless, as when the destructor follows a
        // test's own CloseClient.
        m_client = INVALID_SOCKET;
    }
    // An abortive close: the library sees a reset.
    void Reset() {
        LINGER lg{};
        // Linger switched on with a time of zero turns closesocket into a reset; an ordinary close
        // would end the stream in order.
        lg.l_onoff = 1;
        lg.l_linger = 0;
        setsockopt(m_client, SOL_SOCKET, SO_LINGER, (const char*)&lg, sizeof lg);
        CloseClient();
    }
    // A smaller receive buffer makes the library's sends come out short.
    void SetReceiveBuffer(int bytes) { setsockopt(m_client, SOL_SOCKET, SO_RCVBUF, (const char*)&bytes, sizeof bytes); }

    bool SendBytes(const std::vector<std::uint8_t>& b) {
        size_t sent = 0;
        while (sent < b.size()) {
            // send may take part of the bytes, so the loop goes on from what was accepted. An
            // empty vector sends nothing and gives true.
            int r = send(m_client, (const char*)b.data() + sent, (int)(b.size() - sent), 0);
            if (r <= 0) return false;
            sent += (size_t)r;
        }
        return true;
    }

    // The next whole packet, or false when none came in time or the peer closed.
    bool ReadPacket(PeerPacket* out, int timeoutMs = 30000) {
        // One deadline covers the whole packet, so bytes that trickle in do not prolong the wait.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (m_buf.size() >= 16) {
                if (!(m_buf[0] == 'Z' && m_buf[1] == 'Q' && m_buf[2] == 'K' && m_buf[3] == 0)) {
                    // The bad bytes stay at the front of m_buf, so later calls fail here as well.
                    m_bad = true;
                    return false;
                }
                // The length is big-endian and leaves out the 16 header bytes: 0x01 0x02 is 258, a
                // packet of 274 bytes.
                size_t len = (size_t)m_buf[6] << 8 | m_buf[7];
                if (m_buf.size() >= 16 + len) {
                    out->continuation = m_buf[5];
                    out->command = (std::uint32_t)m_buf[8] << 24 | m_buf[9] << 16 | m_buf[10] << 8 | m_buf[11];
                    out->status = (std::uint32_t)m_buf[12] << 24 | m_buf[13] << 16 | m_buf[14] << 8 | m_buf[15];
                    out->payload.assign(m_buf.begin() + 16, m_buf.begin() + 16 + len);
                    out->raw.assign(m_buf.begin(), m_buf.begin() + 16 + len);
                    // Bytes behind this packet stay for the next call, which looks at the buffer
                    // before it waits on the socket.
                    m_buf.erase(m_buf.begin(), m_buf.begin() + 16 + len);
                    return true;
                }
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            WSAPOLLFD p{};
            p.fd = m_client;
            p.events = POLLIN;
            if (WSAPoll(&p, 1, (int)left) <= 0) return false;
            char tmp[65536];
            int r = recv(m_client, tmp, (int)sizeof tmp, 0);
            if (r <= 0) return false;
            m_buf.insert(m_buf.end(), tmp, tmp + r);
        }
    }
    // Reads packets until one with this command came; the others are kept in skipped.
    bool Expect(std::uint32_t command, PeerPacket* out, int timeoutMs = 30000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            PeerPacket p;
            if (!ReadPacket(&p, (int)left)) return false;
            if (p.command == command) {
                *out = p;
                return true;
            }
            skipped.push_back(p);
        }
    }
    // Tells a bad header from a timeout or a close, for which ReadPacket also returns false.
    bool SawGarbage() const { return m_bad; }
    std::vector<PeerPacket> skipped;

private:
    SOCKET m_listen = INVALID_SOCKET;
    SOCKET m_client = INVALID_SOCKET;
    std::uint16_t m_port = 0;
    std::vector<std::uint8_t> m_buf;
    bool m_bad = false;
};

}  // namespace zyvitest

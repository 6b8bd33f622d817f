// Loopback ports that never answer, for connects that must end at their
// time-outs: one whose handshakes the kernel completes but on which nobody
// accepts, reads or writes, and one whose backlog is full so that a connect
// gets no answer at all.
#pragma once

#include <zyvtest/Loopback.h>

#include <cstdint>
#include <vector>

class SilentPort {
public:
    enum Kind { kAcceptsSilently, kAcceptsNothing };

    explicit SilentPort(Kind kind) {
        sockaddr_in sa{};
        std::uint16_t port = 0;
        m_listener = zyvtest::BindLoopback(SOCK_STREAM, &port, &sa);
        if (m_listener < 0 || listen(m_listener, kind == kAcceptsNothing ? 0 : 16) != 0) return;
        m_port = port;
        // A backlog of 0 holds one connection: these take it and queue behind it.
        if (kind == kAcceptsNothing)
            for (int i = 0; i < 4; ++i) {
                const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
                m_fill.push_back(c);
            }
    }
    ~SilentPort() { Close(); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    // 0 when the socket could not be made.
    int Port() const { return m_port; }
    // Closes the listener and the connects that filled it (the port then refuses).
    void Close() {
        for (int c : m_fill) close(c);
        m_fill.clear();
        if (m_listener >= 0) close(m_listener);
        m_listener = -1;
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fill;
};

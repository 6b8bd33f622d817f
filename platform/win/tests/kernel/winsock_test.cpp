// Sockets on loopback with event selection: connect, accept, read, write
// and close events, re-enabling, a peer closing abruptly, and the Winsock
// forms of socket options and addresses.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "win/windows.h"
#include "kernel_waits.h"

namespace {

constexpr DWORD kQuiet = 60;  // how long a test looks for an event that must not come

struct Recorded {
    LONG events = 0;
    int errors[FD_MAX_EVENTS] = {};
};

// Waits (bounded) until every event of `want` was recorded for the socket,
// collecting all that arrive on the way.
Recorded WaitFor(SOCKET s, WSAEVENT ev, LONG want, DWORD timeout = kLong) {
    Recorded r;
    const ULONGLONG deadline = GetTickCount64() + timeout;
    while ((r.events & want) != want) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        if (WSAWaitForMultipleEvents(1, &ev, FALSE, static_cast<DWORD>(deadline - now), FALSE) != WSA_WAIT_EVENT_0)
            break;
        WSANETWORKEVENTS ne;
        if (WSAEnumNetworkEvents(s, ev, &ne) != 0) break;
        for (int i = 0; i < FD_MAX_EVENTS; ++i)
            if (ne.lNetworkEvents & (1 << i)) r.errors[i] = ne.iErrorCode[i];
        r.events |= ne.lNetworkEvents;
    }
    return r;
}

// Events recorded within a short while (for events that must not come).
LONG Quiet(SOCKET s, WSAEVENT ev) { return WaitFor(s, ev, FD_ALL_EVENTS, kQuiet).events; }

class Sockets : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    }
    void TearDown() override {
        for (SOCKET s : sockets_) closesocket(s);
        for (WSAEVENT e : events_) WSACloseEvent(e);
        WSACleanup();
    }
    SOCKET Tcp() {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_NE(s, INVALID_SOCKET);
        sockets_.push_back(s);
        return s;
    }
    WSAEVENT Event() {
        WSAEVENT e = WSACreateEvent();
        EXPECT_NE(e, WSA_INVALID_EVENT);
        events_.push_back(e);
        return e;
    }
    void Forget(SOCKET s) { std::erase(sockets_, s); }
    // A listener on 127.0.0.1 whose FD_ACCEPT is selected before listen(),
    // as the system's server does.
    SOCKET Listener(WSAEVENT ev, sockaddr_in& addr) {
        SOCKET l = Tcp();
        addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        int len = sizeof addr;
        EXPECT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        EXPECT_EQ(WSAEventSelect(l, ev, FD_ACCEPT), 0);
        EXPECT_EQ(listen(l, SOMAXCONN), 0);
        return l;
    }
    SOCKET Accepted(SOCKET l, WSAEVENT lev) {
        Recorded r = WaitFor(l, lev, FD_ACCEPT);
        EXPECT_TRUE(r.events & FD_ACCEPT);
        SOCKET a = accept(l, nullptr, nullptr);
        EXPECT_NE(a, INVALID_SOCKET);
        sockets_.push_back(a);
        return a;
    }
    std::vector<SOCKET> sockets_;
    std::vector<WSAEVENT> events_;
};

TEST_F(Sockets, ConnectAcceptReadWriteAndGracefulClose) {
    WSAEVENT lev = Event(), cev = Event(), sev = Event();
    sockaddr_in addr;
    SOCKET l = Listener(lev, addr);
    SOCKET c = Tcp();
    ASSERT_EQ(WSAEventSelect(c, cev, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE), 0);
    int rc = connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0) {
        ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    Recorded r = WaitFor(c, cev, FD_CONNECT | FD_WRITE);
    ASSERT_EQ(r.events & (FD_CONNECT | FD_WRITE), FD_CONNECT | FD_WRITE);
    EXPECT_EQ(r.errors[FD_CONNECT_BIT], 0);

    SOCKET s = Accepted(l, lev);
    ASSERT_EQ(WSAEventSelect(s, sev, FD_READ | FD_WRITE | FD_CLOSE), 0);
    EXPECT_TRUE(WaitFor(s, sev, FD_WRITE).events & FD_WRITE);  // a connected socket is writable at once

    ASSERT_EQ(send(c, "hello", 5, 0), 5);
    ASSERT_TRUE(WaitFor(s, sev, FD_READ).events & FD_READ);
    // More data without a recv records nothing new.
    ASSERT_EQ(send(c, "world", 5, 0), 5);
    EXPECT_EQ(Quiet(s, sev) & FD_READ, 0);
    // A recv that leaves data behind re-enables FD_READ and it comes again.
    char buf[16] = {};
    ASSERT_EQ(recv(s, buf, 4, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "hell");
    ASSERT_TRUE(WaitFor(s, sev, FD_READ).events & FD_READ);
    u_long avail = 0;
    ASSERT_EQ(ioctlsocket(s, FIONREAD, &avail), 0);
    EXPECT_EQ(avail, 6u);
    ASSERT_EQ(recv(s, buf, sizeof buf, 0), 6);
    EXPECT_EQ(std::string(buf, 6), "oworld");
    // Everything read: nothing further.
    EXPECT_EQ(Quiet(s, sev) & FD_READ, 0);
    ASSERT_EQ(recv(s, buf, sizeof buf, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // The peer closes: FD_CLOSE without error, once.
    ASSERT_EQ(closesocket(c), 0);
    Forget(c);
    r = WaitFor(s, sev, FD_CLOSE);
    ASSERT_TRUE(r.events & FD_CLOSE);
    EXPECT_EQ(r.errors[FD_CLOSE_BIT], 0);
    EXPECT_EQ(recv(s, buf, sizeof buf, 0), 0);
    EXPECT_EQ(Quiet(s, sev) & (FD_CLOSE | FD_READ), 0);
}

TEST_F(Sockets, PeerResettingTheConnectionGivesCloseWithConnReset) {
    WSAEVENT lev = Event(), sev = Event();
    sockaddr_in addr;
    SOCKET l = Listener(lev, addr);
    SOCKET c = Tcp();
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);  // blocking connect
    SOCKET s = Accepted(l, lev);
    ASSERT_EQ(WSAEventSelect(s, sev, FD_READ | FD_CLOSE), 0);
    LINGER lg;
    lg.l_onoff = 1;
    lg.l_linger = 0;
    ASSERT_EQ(setsockopt(c, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg), sizeof lg), 0);
    ASSERT_EQ(closesocket(c), 0);  // sends a reset
    Forget(c);
    Recorded r = WaitFor(s, sev, FD_CLOSE);
    ASSERT_TRUE(r.events & FD_CLOSE);
    EXPECT_EQ(r.errors[FD_CLOSE_BIT], WSAECONNRESET);
    // Writing to it fails without killing the process.
    EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
}

TEST_F(Sockets, ConnectToAClosedPortReportsTheErrorInFdConnect) {
    sockaddr_in addr{};
    SOCKET probe = Tcp();
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int len = sizeof addr;
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    closesocket(probe);  // nobody listens on that port now
    Forget(probe);

    WSAEVENT cev = Event();
    SOCKET c = Tcp();
    ASSERT_EQ(WSAEventSelect(c, cev, FD_CONNECT | FD_READ | FD_CLOSE), 0);
    connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    Recorded r = WaitFor(c, cev, FD_CONNECT);
    ASSERT_TRUE(r.events & FD_CONNECT);
    EXPECT_EQ(r.errors[FD_CONNECT_BIT], WSAECONNREFUSED);
    EXPECT_EQ(r.events & FD_CLOSE, 0);
}

// A connect() that the selection finds done before the caller's thread tells
// of it is reported once: the caller's session starts once.
TEST_F(Sockets, AConnectFoundDoneBeforeTheCallersWordIsReportedOnce) {
    // A listener whose one-place queue is taken: the next connection's
    // handshake waits (in SYN_SENT, where the selection sees it) until the
    // queue has room.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SOCKET l = Tcp();
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int len = sizeof addr;
    ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ASSERT_EQ(listen(l, 0), 0);
    SOCKET first = Tcp();
    ASSERT_EQ(connect(first, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    WSAEVENT cev = Event();
    SOCKET c = Tcp();
    ASSERT_EQ(WSAEventSelect(c, cev, FD_CONNECT | FD_WRITE), 0);
    // The POSIX call alone, as if the caller's thread were held up after it.
    const int rc = ::connect(c, reinterpret_cast<const sockaddr*>(&addr), socklen_t{sizeof addr});
    const int error = errno;
    ASSERT_TRUE(rc == 0 || error == EINPROGRESS) << std::strerror(error);
    SOCKET a = accept(l, nullptr, nullptr);  // room in the queue: the handshake ends
    ASSERT_NE(a, INVALID_SOCKET);
    sockets_.push_back(a);
    Recorded r = WaitFor(c, cev, FD_CONNECT);
    zyv::wsa::NoteConnectResult(c, rc, error);
    // Had the selection not seen it connecting, the caller's word reports it.
    if (!(r.events & FD_CONNECT)) r = WaitFor(c, cev, FD_CONNECT);
    ASSERT_TRUE(r.events & FD_CONNECT);
    EXPECT_EQ(r.errors[FD_CONNECT_BIT], 0);
    EXPECT_EQ(Quiet(c, cev) & FD_CONNECT, 0) << "FD_CONNECT came twice";
}

TEST_F(Sockets, AcceptReEnablesFdAcceptWhileConnectionsWait) {
    WSAEVENT lev = Event();
    sockaddr_in addr;
    SOCKET l = Listener(lev, addr);
    SOCKET c1 = Tcp(), c2 = Tcp();
    ASSERT_EQ(connect(c1, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(connect(c2, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(WaitFor(l, lev, FD_ACCEPT).events & FD_ACCEPT);
    EXPECT_EQ(Quiet(l, lev), 0);  // recorded once until accept is called
    sockaddr_in peer{};
    int plen = sizeof peer;
    SOCKET a1 = accept(l, reinterpret_cast<sockaddr*>(&peer), &plen);
    ASSERT_NE(a1, INVALID_SOCKET);
    sockets_.push_back(a1);
    EXPECT_EQ(plen, static_cast<int>(sizeof peer));
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    ASSERT_TRUE(WaitFor(l, lev, FD_ACCEPT).events & FD_ACCEPT);  // the second one waits
    SOCKET a2 = accept(l, nullptr, nullptr);
    ASSERT_NE(a2, INVALID_SOCKET);
    sockets_.push_back(a2);
    EXPECT_EQ(Quiet(l, lev), 0);
    // The accepted socket took over the listener's selection: non-blocking.
    char b;
    EXPECT_EQ(recv(a2, &b, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(Sockets, FdWriteComesBackAfterASendWouldBlock) {
    WSAEVENT lev = Event(), cev = Event();
    sockaddr_in addr;
    SOCKET l = Listener(lev, addr);
    SOCKET c = Tcp();
    int small = 4096;
    ASSERT_EQ(setsockopt(c, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small), 0);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    SOCKET s = Accepted(l, lev);
    ASSERT_EQ(WSAEventSelect(c, cev, FD_WRITE), 0);
    ASSERT_TRUE(WaitFor(c, cev, FD_WRITE).events & FD_WRITE);
    std::string chunk(8192, 'x');
    long sent = 0;
    for (int i = 0; i < 100000; ++i) {
        int n = send(c, chunk.data(), static_cast<int>(chunk.size()), 0);
        if (n == SOCKET_ERROR) {
            ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
            break;
        }
        sent += n;
    }
    ASSERT_GT(sent, 0);
    // The peer drains everything; room comes back and FD_WRITE with it.
    std::string sink(65536, '\0');
    long got = 0;
    while (got < sent) {
        int n = recv(s, sink.data(), static_cast<int>(sink.size()), 0);
        if (n == SOCKET_ERROR) {
            ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
            WSAPOLLFD pfd{};
            pfd.fd = s;
            pfd.events = POLLIN;
            ASSERT_EQ(WSAPoll(&pfd, 1, static_cast<INT>(kLong)), 1);  // the rest is on its way
            continue;
        }
        got += n;
    }
    EXPECT_TRUE(WaitFor(c, cev, FD_WRITE).events & FD_WRITE);
    // Sends that do not block do not record FD_WRITE again.
    ASSERT_EQ(send(c, "x", 1, 0), 1);
    EXPECT_EQ(Quiet(c, cev) & FD_WRITE, 0);
}

TEST_F(Sockets, DatagramReadEvents) {
    SOCKET u = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(u, INVALID_SOCKET);
    sockets_.push_back(u);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(u, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int len = sizeof addr;
    ASSERT_EQ(getsockname(u, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    WSAEVENT ev = Event();
    ASSERT_EQ(WSAEventSelect(u, ev, FD_READ), 0);
    ASSERT_EQ(sendto(u, "ab", 2, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 2);
    ASSERT_EQ(sendto(u, "cde", 3, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 3);
    ASSERT_TRUE(WaitFor(u, ev, FD_READ).events & FD_READ);
    char buf[8];
    sockaddr_in from{};
    int flen = sizeof from;
    ASSERT_EQ(recvfrom(u, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen), 2);
    EXPECT_EQ(from.sin_port, addr.sin_port);
    ASSERT_TRUE(WaitFor(u, ev, FD_READ).events & FD_READ);  // the second datagram
    ASSERT_EQ(recvfrom(u, buf, sizeof buf, 0, nullptr, nullptr), 3);
    EXPECT_EQ(Quiet(u, ev), 0);
}

TEST_F(Sockets, WinsockFormsOfOptionsAndControls) {
    SOCKET s = Tcp();
    DWORD ms = 3000, back = 0;
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms), 0);
    int len = sizeof back;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&back), &len), 0);
    EXPECT_EQ(back, 3000u);
    char on = 1;  // a one-byte BOOL
    ASSERT_EQ(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, 1), 0);
    int nodelay = 0;
    len = sizeof nodelay;
    ASSERT_EQ(getsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&nodelay), &len), 0);
    EXPECT_NE(nodelay, 0);

    WSAEVENT ev = Event();
    ASSERT_EQ(WSAEventSelect(s, ev, FD_CONNECT), 0);
    u_long blocking = 0;
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &blocking), SOCKET_ERROR);  // while selected
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    ASSERT_EQ(WSAEventSelect(s, nullptr, 0), 0);
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &blocking), 0);

    WSANETWORKEVENTS ne;
    EXPECT_EQ(WSAEnumNetworkEvents(static_cast<SOCKET>(-5), nullptr, &ne), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(WSAEventSelect(s, reinterpret_cast<WSAEVENT>(static_cast<uintptr_t>(0x9999990)), FD_READ), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    WSASetLastError(WSAETIMEDOUT);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAETIMEDOUT));
    WSASetLastError(WSA_INVALID_HANDLE);  // below the socket error range
    EXPECT_EQ(WSAGetLastError(), WSA_INVALID_HANDLE);
}

TEST_F(Sockets, StringToAddress) {
    struct Case {
        const char* text;
        int family;
        int result;
        const char* back;
    } cases[] = {
        {"192.168.1.20", AF_INET, 0, "192.168.1.20"},
        {"10.0.0.1:8000", AF_INET, 0, "10.0.0.1:8000"},
        {"10.0.0.1:65536", AF_INET, SOCKET_ERROR, nullptr},
        {"10.0.0.1:", AF_INET, SOCKET_ERROR, nullptr},
        {"camera.local", AF_INET, SOCKET_ERROR, nullptr},
        {"1.2.3", AF_INET, SOCKET_ERROR, nullptr},
        {"[::1]:554", AF_INET6, 0, "[::1]:554"},
        {"::1", AF_INET6, 0, "::1"},
    };
    for (const auto& c : cases) {
        sockaddr_storage ss{};
        int len = sizeof ss;
        std::string text = c.text;
        int r = WSAStringToAddressA(text.data(), c.family, nullptr, reinterpret_cast<sockaddr*>(&ss), &len);
        EXPECT_EQ(r, c.result) << c.text;
        if (r != 0 || !c.back) continue;
        char out[64];
        DWORD olen = sizeof out;
        ASSERT_EQ(WSAAddressToStringA(reinterpret_cast<sockaddr*>(&ss), static_cast<DWORD>(len), nullptr, out, &olen),
                  0);
        EXPECT_STREQ(out, c.back);
    }
    // Too little room: WSAEFAULT and the size needed; the repeated call works.
    sockaddr_in sin{};
    int small = 4;
    std::string text = "127.0.0.1:80";
    EXPECT_EQ(WSAStringToAddressA(text.data(), AF_INET, nullptr, reinterpret_cast<sockaddr*>(&sin), &small),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(small, static_cast<int>(sizeof(sockaddr_in)));
    EXPECT_EQ(WSAStringToAddressA(text.data(), AF_INET, nullptr, reinterpret_cast<sockaddr*>(&sin), &small), 0);
    EXPECT_EQ(ntohs(sin.sin_port), 80);
}

}  // namespace

// Waits on events that sockets are selected onto: the waiting thread watches
// the sockets itself, so these check that nothing is lost on the way: a read
// on another thread while one waits, wait-all and wait-any with other
// objects, a socket closed (and its descriptor reused) while it is watched,
// the end of a stream, the read notice after a recv against what the queue
// still holds, and a reader taking a long stream through notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "win/windows.h"
#include "kernel_waits.h"

namespace {

template <class F>
struct WaitRunner {
    F fn;
    HANDLE thread = nullptr;
    explicit WaitRunner(F f) : fn(std::move(f)) {
        thread = CreateThread(nullptr, 0, &WaitRunner::Proc, this, 0, nullptr);
    }
    static DWORD WINAPI Proc(LPVOID p) {
        static_cast<WaitRunner*>(p)->fn();
        return 0;
    }
    bool Join() { return WaitForSingleObject(thread, kLong) == WAIT_OBJECT_0; }
    ~WaitRunner() {
        WaitForSingleObject(thread, kLong);
        CloseHandle(thread);
    }
};

class SocketWaits : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override {
        for (SOCKET s : sockets_) closesocket(s);
        for (HANDLE e : events_) CloseHandle(e);
        WSACleanup();
    }
    HANDLE Event(BOOL manual = TRUE) {
        HANDLE e = CreateEventA(nullptr, manual, FALSE, nullptr);
        EXPECT_NE(e, nullptr);
        events_.push_back(e);
        return e;
    }
    // A connected pair on loopback: the client end blocking, the accepted end
    // selected onto `ev` for `mask`.
    void Pair(SOCKET& client, SOCKET& accepted, HANDLE ev, LONG mask) {
        SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(l, INVALID_SOCKET);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        int len = sizeof addr;
        ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        ASSERT_EQ(listen(l, 4), 0);
        client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(client, INVALID_SOCKET);
        sockets_.push_back(client);
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        accepted = accept(l, nullptr, nullptr);
        closesocket(l);
        ASSERT_NE(accepted, INVALID_SOCKET);
        sockets_.push_back(accepted);
        ASSERT_EQ(WSAEventSelect(accepted, ev, mask), 0);
    }
    LONG Take(SOCKET s, HANDLE ev) {
        WSANETWORKEVENTS ne{};
        EXPECT_EQ(WSAEnumNetworkEvents(s, ev, &ne), 0);
        return ne.lNetworkEvents;
    }
    void Forget(SOCKET s) { std::erase(sockets_, s); }
    std::vector<SOCKET> sockets_;
    std::vector<HANDLE> events_;
};

// The waiter watches the socket for what was enabled when its wait began
// (no read notice until the next recv); a recv on another thread that empties
// the socket enables the notice again, and the next bytes must wake the
// waiter.
TEST_F(SocketWaits, RecvOnAnotherThreadReEnablesTheNoticeForAThreadAlreadyWaiting) {
    HANDLE ev = Event();
    SOCKET c, s;
    Pair(c, s, ev, FD_READ | FD_CLOSE);
    ASSERT_EQ(send(c, "ab", 2, 0), 2);
    ASSERT_EQ(WaitForSingleObject(ev, kLong), WAIT_OBJECT_0);
    ASSERT_EQ(Take(s, ev) & FD_READ, FD_READ);

    std::atomic<DWORD> result{WAIT_FAILED};
    WaitRunner waiter([&] { result = WaitForSingleObject(ev, kLong); });
    Sleep(50);  // most likely inside its wait by now
    char buf[16];
    ASSERT_EQ(recv(s, buf, sizeof buf, 0), 2);
    Sleep(20);
    ASSERT_EQ(send(c, "cd", 2, 0), 2);
    ASSERT_TRUE(waiter.Join());
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    EXPECT_EQ(Take(s, ev) & FD_READ, FD_READ);
    EXPECT_EQ(recv(s, buf, sizeof buf, 0), 2);
}

// A receive loop's wait (stop event first, then the socket's event): the stop
// set from another thread ends it while the socket is quiet; bytes end it
// with the socket's index; wait-all takes the socket's event only together
// with the other object.
TEST_F(SocketWaits, WaitAnyAndWaitAllWithASocketEventAndAnotherObject) {
    HANDLE ev = Event(FALSE);
    HANDLE stop = Event(FALSE);
    SOCKET c, s;
    Pair(c, s, ev, FD_READ | FD_CLOSE);
    HANDLE both[2] = {stop, ev};
    {
        WaitRunner setter([&] {
            Sleep(30);
            SetEvent(stop);
        });
        EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kLong), WAIT_OBJECT_0);
    }
    ASSERT_EQ(send(c, "x", 1, 0), 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kLong), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(Take(s, ev) & FD_READ, FD_READ);
    char buf[8];
    ASSERT_EQ(recv(s, buf, sizeof buf, 0), 1);

    // Wait-all: the bytes alone do not end it, and the socket's (auto-reset)
    // event is left set while the other object is not.
    ASSERT_EQ(send(c, "y", 1, 0), 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 100), WAIT_TIMEOUT);
    {
        WaitRunner setter([&] {
            Sleep(30);
            SetEvent(stop);
        });
        EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, kLong), WAIT_OBJECT_0);
    }
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_TIMEOUT);  // both taken
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    EXPECT_EQ(Take(s, ev) & FD_READ, FD_READ);
}

// A socket closed while a thread waits on its event, and a new socket that
// gets the same descriptor: the new one's notices come; the waiter is still
// released by its event.
TEST_F(SocketWaits, SocketClosedWhileWatchedAndItsDescriptorReused) {
    HANDLE ev = Event();
    SOCKET c, s;
    Pair(c, s, ev, FD_READ | FD_CLOSE);
    std::atomic<DWORD> result{WAIT_FAILED};
    WaitRunner waiter([&] { result = WaitForSingleObject(ev, kLong); });
    Sleep(50);
    ASSERT_EQ(closesocket(s), 0);
    Forget(s);

    HANDLE ev2 = Event();
    SOCKET c2, s2;
    Pair(c2, s2, ev2, FD_READ | FD_CLOSE);
    ASSERT_EQ(send(c2, "z", 1, 0), 1);
    EXPECT_EQ(WaitForSingleObject(ev2, kLong), WAIT_OBJECT_0);
    EXPECT_EQ(Take(s2, ev2) & FD_READ, FD_READ);
    // The first waiter saw nothing of the new socket.
    EXPECT_EQ(result.load(), WAIT_FAILED);
    SetEvent(ev);
    ASSERT_TRUE(waiter.Join());
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
}

// After the peer's close has been told and the end of the stream read, the
// socket stays readable for poll() with nothing to read: a timed wait on its
// event still times out, and no further notice comes.
TEST_F(SocketWaits, TimedWaitEndsAfterTheEndOfTheStreamWasRead) {
    HANDLE ev = Event();
    SOCKET c, s;
    Pair(c, s, ev, FD_READ | FD_CLOSE);
    ASSERT_EQ(closesocket(c), 0);
    Forget(c);
    LONG seen = 0;
    for (int i = 0; i < 10 && !(seen & FD_CLOSE); ++i) {
        ASSERT_EQ(WaitForSingleObject(ev, kLong), WAIT_OBJECT_0);
        seen |= Take(s, ev);
    }
    ASSERT_TRUE(seen & FD_CLOSE);
    char buf[4];
    EXPECT_EQ(recv(s, buf, sizeof buf, 0), 0);
    EXPECT_EQ(WaitForSingleObject(ev, 150), WAIT_TIMEOUT);
    EXPECT_EQ(Take(s, ev), 0);
}

// A receive thread in the system's pattern takes a long stream sent in
// pieces of many sizes: every byte arrives, in order, through notices alone.
TEST_F(SocketWaits, ReceiveLoopTakesALongStreamThroughNotices) {
    HANDLE ev = Event(FALSE);
    HANDLE stop = Event(FALSE);
    SOCKET c, s;
    Pair(c, s, ev, FD_READ | FD_CLOSE);
    constexpr size_t kTotal = 4u << 20;
    std::atomic<size_t> received{0};
    std::atomic<bool> inOrder{true}, closed{false};
    WaitRunner reader([&] {
        HANDLE both[2] = {stop, ev};
        std::vector<char> buf(7000);
        size_t at = 0;
        for (;;) {
            DWORD w = WaitForMultipleObjects(2, both, FALSE, kLong);
            if (w != WAIT_OBJECT_0 + 1) break;
            WSANETWORKEVENTS ne{};
            if (WSAEnumNetworkEvents(s, ev, &ne) != 0) break;
            if (ne.lNetworkEvents & (FD_READ | FD_CLOSE)) {
                for (;;) {
                    int n = recv(s, buf.data(), static_cast<int>(buf.size()), 0);
                    if (n <= 0) break;
                    for (int i = 0; i < n; ++i, ++at)
                        if (buf[i] != static_cast<char>(at * 7 + 1)) inOrder = false;
                    received += static_cast<size_t>(n);
                    // A short read emptied the queue; after the close the
                    // rest is read to its end.
                    if (n < static_cast<int>(buf.size()) && !(ne.lNetworkEvents & FD_CLOSE)) break;
                }
            }
            if (ne.lNetworkEvents & FD_CLOSE) {
                closed = true;
                break;
            }
        }
    });
    std::vector<char> data(kTotal);
    for (size_t i = 0; i < kTotal; ++i) data[i] = static_cast<char>(i * 7 + 1);
    size_t sent = 0;
    for (size_t piece = 1; sent < kTotal; piece = piece * 3 % 65521 + 1) {
        const size_t n = std::min(piece, kTotal - sent);
        int k = send(c, data.data() + sent, static_cast<int>(n), 0);
        ASSERT_GT(k, 0);
        sent += static_cast<size_t>(k);
    }
    ASSERT_EQ(shutdown(c, SD_SEND), 0);
    ASSERT_TRUE(reader.Join());
    SetEvent(stop);
    EXPECT_EQ(received.load(), kTotal);
    EXPECT_TRUE(inOrder.load());
    EXPECT_TRUE(closed.load());
}

// A recv re-enables the read notice, and the notice comes back at once only
// while bytes are left: after a read that leaves some (one byte too, and
// one byte before the peer's end of the stream), after a peek, but not after
// a read that took everything, nor when only the end of the stream is left
// (that is the close notice's). Every case has all its bytes queued before
// the read.
TEST_F(SocketWaits, ReadNoticeAfterARecvFollowsWhatIsLeftInTheQueue) {
    struct Case {
        const char* name;
        int take;
        bool peek;
        bool peerEnds;  // the peer has ended its stream behind the bytes
        bool noticeAgain;
    };
    const Case cases[] = {
        {"six left", 4, false, false, true},           {"one left", 9, false, false, true},
        {"all taken", 10, false, false, false},        {"peeked", 10, true, false, true},
        {"two left, then end", 8, false, true, true},  {"one left, then end", 9, false, true, true},
        {"only the end left", 10, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HANDLE ev = Event();
        SOCKET c, s;
        Pair(c, s, ev, FD_READ | FD_CLOSE);
        ASSERT_EQ(send(c, "0123456789", 10, 0), 10);
        if (k.peerEnds) ASSERT_EQ(shutdown(c, SD_SEND), 0);
        // Everything has come in before the read.
        for (int i = 0; i < 1000; ++i) {
            u_long queued = 0;
            ASSERT_EQ(ioctlsocket(s, FIONREAD, &queued), 0);
            bool ended = true;
            if (k.peerEnds) {
                tcp_info info{};
                int len = sizeof info;
                ASSERT_EQ(getsockopt(s, IPPROTO_TCP, TCP_INFO, reinterpret_cast<char*>(&info), &len), 0);
                ended = info.tcpi_state == TCP_CLOSE_WAIT;
            }
            if (queued == 10 && ended) break;
            Sleep(10);
        }
        ASSERT_EQ(WaitForSingleObject(ev, kLong), WAIT_OBJECT_0);
        LONG seen = Take(s, ev);
        ASSERT_EQ(seen & FD_READ, FD_READ);

        char buf[16];
        ASSERT_EQ(recv(s, buf, k.take, k.peek ? MSG_PEEK : 0), k.take);
        if (k.noticeAgain) {
            // Posted by the read itself: the event is set when it returns.
            EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
            EXPECT_EQ(Take(s, ev) & FD_READ, FD_READ);
            const int left = k.peek ? 10 : 10 - k.take;
            EXPECT_EQ(recv(s, buf, sizeof buf, 0), left);
        } else if (!k.peerEnds) {
            EXPECT_EQ(WaitForSingleObject(ev, 100), WAIT_TIMEOUT);
            EXPECT_EQ(Take(s, ev), 0);
            // The next bytes bring the notice.
            ASSERT_EQ(send(c, "ab", 2, 0), 2);
            ASSERT_EQ(WaitForSingleObject(ev, kLong), WAIT_OBJECT_0);
            EXPECT_EQ(Take(s, ev) & FD_READ, FD_READ);
            EXPECT_EQ(recv(s, buf, sizeof buf, 0), 2);
        } else {
            // The close notice may have come with the first notice already;
            // no read notice follows the read that took the last byte.
            LONG after = Take(s, ev);
            for (int i = 0; i < 10 && !((seen | after) & FD_CLOSE); ++i) {
                ASSERT_EQ(WaitForSingleObject(ev, kLong), WAIT_OBJECT_0);
                after |= Take(s, ev);
            }
            EXPECT_TRUE((seen | after) & FD_CLOSE);
            EXPECT_EQ(after & FD_READ, 0);
            EXPECT_EQ(recv(s, buf, sizeof buf, 0), 0);
        }
        closesocket(c);
        closesocket(s);
        Forget(c);
        Forget(s);
    }
}

// Taking the recorded events checks the socket and the event handle in the
// order Winsock does: not a socket first, then a bad event; a socket that
// was never selected has nothing recorded.
TEST_F(SocketWaits, EnumeratingNetworkEventsChecksTheSocketAndTheEvent) {
    HANDLE ev = Event();
    SOCKET c, s;
    Pair(c, s, ev, FD_READ | FD_CLOSE);
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFFFFF0));
    WSANETWORKEVENTS ne{};
    ne.lNetworkEvents = 0x55;
    EXPECT_EQ(WSAEnumNetworkEvents(c, nullptr, &ne), 0);  // never selected
    EXPECT_EQ(ne.lNetworkEvents, 0);
    EXPECT_EQ(WSAEnumNetworkEvents(s, bogus, &ne), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSA_INVALID_HANDLE);

    SOCKET gone = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(gone, INVALID_SOCKET);
    ASSERT_EQ(WSAEventSelect(gone, ev, FD_READ), 0);
    ASSERT_EQ(closesocket(gone), 0);
    EXPECT_EQ(WSAEnumNetworkEvents(gone, ev, &ne), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(WSAEnumNetworkEvents(gone, bogus, &ne), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

}  // namespace

// CSimpleTCPClient and CSimpleTCPServer against raw loopback peers.
#include <zyvcommon/SimpleTCP.h>

#include "../core/TestSupport.h"
#include "EchoServer.h"

#include <win/error.h>
#include <win/sync.h>
#include <win/thread.h>
#include <win/winsock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testsupport::Event;
using testsupport::WaitUntil;

// A blocking loopback socket peer.
struct Peer {
    // INVALID_SOCKET means that no socket is owned. Close() puts it back, so a test can close
    // early and the destructor then does nothing. Pass a Peer by reference, as the code here does:
    // a copy would hold the same handle and close it a second time.
    SOCKET s = INVALID_SOCKET;
    ~Peer() { Close(); }
    void Close() {
        if (s != INVALID_SOCKET) closesocket(s);
        s = INVALID_SOCKET;
    }
    // send may take only part of the data, so the loop goes on from the first byte not yet taken.
    // Empty data returns true without a call to send.
    bool SendAll(const std::string& data) {
        size_t at = 0;
        while (at < data.size()) {
            const int n = send(s, data.data() + at, static_cast<int>(data.size() - at), 0);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads exactly n bytes (bounded by a receive time-out).
    std::string Read(size_t n) {
        // The five seconds apply to each recv, not to the whole Read. When the peer closes, an
        // error occurs or the time runs out, the bytes gathered so far are returned, so callers
        // have to check the length or the content.
        DWORD ms = 5000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
        std::string out;
        char buf[65536];
        while (out.size() < n) {
            // The request is capped at what is still missing, so bytes beyond n stay in the socket
            // for the next Read.
            const int got = recv(s, buf, static_cast<int>(std::min(sizeof buf, n - out.size())), 0);
            if (got <= 0) break;
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }
    // Closes with a reset instead of an orderly close.
    void Abort() {
        // Linger switched on with a time of zero makes closesocket drop the connection with a
        // reset, which the other end sees as WSAECONNRESET.
        LINGER l{1, 0};
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
        Close();
    }
};

// Listens on a loopback port picked by the system, so tests do not collide over a fixed number.
// The constructor does not report failures; they show up later when a connect or Accept fails.
struct Listener {
    SOCKET s = INVALID_SOCKET;
    WORD port = 0;
    Listener() {
        s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(s, 16);
        // The port was left at zero for bind, so the system chose one. getsockname writes the real
        // address back into a, and ntohs turns its port into host order for the clients.
        int len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { closesocket(s); }
    // Waits up to five seconds, so a client that never connects fails the test instead of hanging
    // it in accept. The new socket overwrites p.s, so p must not own one already.
    bool Accept(Peer& p) {
        WSAPOLLFD f{s, POLLIN, 0};
        if (WSAPoll(&f, 1, 5000) != 1) return false;
        p.s = accept(s, nullptr, nullptr);
        return p.s != INVALID_SOCKET;
    }
};

// Returns true once the handshake is done, which can be before the server has accepted the
// connection. On failure the socket stays in p, and p's destructor closes it.
bool Connect(Peer& p, WORD port) {
    p.s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return connect(p.s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// Records the callbacks for the tests. They run on the worker while the test thread reads the
// records, so both sides take m.
class Client : public CSimpleTCPClient {
public:
    explicit Client(int receiveSize = 1024) : CSimpleTCPClient(receiveSize, 1024) {}
    // Disconnect has to come here and not be left to the base class: by the time the base
    // destructor runs, the mutex, the strings and the events used by the callbacks are already
    // gone.
    ~Client() override { Disconnect(); }

    std::mutex m;
    std::vector<int> connects, disconnects;
    std::string data;
    std::vector<std::string> order;  // "connect", "data", "disconnect"
    // connected is set by a successful connect; ended is set by a failed one or by a disconnect
    // that does not reconnect. A test waiting for ended therefore has its final records in place.
    Event connected, ended;
    bool reconnectOnce = false;
    WORD reconnectPort = 0;

    std::string Data() {
        std::lock_guard<std::mutex> g(m);
        return data;
    }

protected:
    void OnConnect(int error) override {
        {
            std::lock_guard<std::mutex> g(m);
            connects.push_back(error);
            order.push_back("connect");
        }
        // Signalled after the records are written and the lock is released, so the woken test
        // finds them complete and can take m at once.
        if (error == 0) connected.Set();
        else ended.Set();
    }
    void OnReceive(void* p, UINT n) override {
        std::lock_guard<std::mutex> g(m);
        data.append(static_cast<const char*>(p), n);
        // Consecutive reads are folded into one "data" entry, because the number of reads depends
        // on timing. Fifty small pieces and a burst still leave a single entry between "connect"
        // and "disconnect".
        if (order.empty() || order.back() != "data") order.push_back("data");
    }
    void OnDisconnect(int error) override {
        {
            std::lock_guard<std::mutex> g(m);
            disconnects.push_back(error);
            order.push_back("disconnect");
        }
        // The flag is cleared before the new Connect, so the next disconnect falls through and
        // sets ended. Nothing is signalled for the disconnect that leads to the reconnect.
        if (reconnectOnce) {
            reconnectOnce = false;
            Connect("127.0.0.1", reconnectPort);  // from the worker itself
            return;
        }
        ended.Set();
    }
};

TEST(SimpleTcpClient, ConnectsReceivesInOrderAndSeesTheCloseAfterTheLastBytes) {
    Listener l;
    Client c(256);  // small buffer: many reads per burst
    ASSERT_TRUE(c.Connect("127.0.0.1", l.port));
    EXPECT_EQ(c.GetPort(), l.port);
    Peer p;
    ASSERT_TRUE(l.Accept(p));
    ASSERT_TRUE(c.connected.Wait());
    EXPECT_TRUE(c.IsConnect());
    EXPECT_EQ(c.GetConnectionFlag(), TCP_FLAG_CONNECTED);
    // Partial packets, then a burst, then the close right behind the data.
    std::string expect;
    for (int i = 0; i < 50; ++i) {
        // Lengths run from 1 to 7 and letters from A to Z, so a lost or swapped piece changes the
        // text: i = 0 gives "A", i = 1 gives "BB", i = 26 gives "AAAAAA".
        const std::string piece(static_cast<size_t>(1 + i % 7), static_cast<char>('A' + i % 26));
        ASSERT_TRUE(p.SendAll(piece));
        expect += piece;
    }
    std::string burst(300000, '\0');
    // 31 is odd, so each run of 256 bytes holds every byte value once. That includes zero, which
    // would cut the data short if it were handled as a terminated string.
    for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<char>(i * 31);
    ASSERT_TRUE(p.SendAll(burst));
    expect += burst;
    p.Close();
    ASSERT_TRUE(c.ended.Wait());
    EXPECT_EQ(c.Data(), expect);
    std::lock_guard<std::mutex> g(c.m);
    // Exactly one disconnect with code 0: an orderly close is not an error.
    EXPECT_EQ(c.disconnects, std::vector<int>{0});
    EXPECT_EQ(c.order, (std::vector<std::string>{"connect", "data", "disconnect"}));
    EXPECT_EQ(c.GetConnectionFlag(), TCP_FLAG_NONE);
    // This is polled because ended is set from inside the callback, when the worker still has to
    // return from it and finish.
    EXPECT_TRUE(WaitUntil([&] { return !c.CThreadEx::IsRunning(); }));
}

TEST(SimpleTcpClient, FailedConnectsReportTheirErrorThroughOnConnect) {
    WORD closedPort;
    {
        // The listener lives only for this block. Its port was valid a moment ago and now has
        // nobody listening, so a connect to it is refused.
        Listener l;
        closedPort = l.port;
    }
    struct Case {
        const char* address;
        WORD port;
        int error;
    } cases[] = {
        {"127.0.0.1", closedPort, WSAECONNREFUSED},
        {".invalid-name", 80, WSAHOST_NOT_FOUND},  // a leading dot: looked up as a name
        {"no-such-host.invalid", 80, WSAHOST_NOT_FOUND},
        {"127.0.0.1.5", 80, WSAHOST_NOT_FOUND},  // digits first: taken as a dotted address
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.address);
        Client c;
        // Connect succeeds even for a name that cannot be resolved. Lookup and connection happen
        // later, and their error arrives through OnConnect.
        ASSERT_TRUE(c.Connect(t.address, t.port));
        ASSERT_TRUE(c.ended.Wait());
        std::lock_guard<std::mutex> g(c.m);
        EXPECT_EQ(c.connects, std::vector<int>{t.error});
        // A connection that never came up must not be reported as a disconnect too.
        EXPECT_TRUE(c.disconnects.empty());
        EXPECT_FALSE(c.IsConnect());
        EXPECT_TRUE(WaitUntil([&] { return c.GetConnectionFlag() == TCP_FLAG_NONE; }));
    }
}

// A server that never answers the connect: a loopback listener whose accept
// queue is full drops further handshakes, so the connect stays unanswered
// until the client's connection time-out.
TEST(SimpleTcpClient, UnansweredConnectEndsAtTheConnectionTimeOut) {
    Listener l;
    // A second listen on the same socket replaces the queue length of 16 given by the constructor.
    ASSERT_EQ(::listen(l.s, 0), 0);  // room for one connection waiting to be accepted
    Peer fillers[4];
    for (Peer& f : fillers) {
        f.s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Non-blocking, because the fillers that find the queue full get no answer and a blocking
        // connect would stall the test here. The result of connect is ignored for the same reason.
        // The sockets stay open until the test ends, which keeps the queue full.
        u_long on = 1;
        ioctlsocket(f.s, FIONBIO, &on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(l.port);
        connect(f.s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    Client c;
    c.SetConnectionTimeOut(400);
    ASSERT_TRUE(c.Connect("127.0.0.1", l.port));
    ASSERT_TRUE(c.ended.Wait());
    std::lock_guard<std::mutex> g(c.m);
    // The time-out takes the same route as any failed connect: one OnConnect with the error and no
    // OnDisconnect.
    EXPECT_EQ(c.connects, std::vector<int>{WSAETIMEDOUT});
    EXPECT_TRUE(c.disconnects.empty());
    EXPECT_FALSE(c.IsConnect());
    EXPECT_TRUE(WaitUntil([&] { return c.GetConnectionFlag() == TCP_FLAG_NONE; }));
}

TEST(SimpleTcpClient, NamesResolveAndOwnersDisconnectIsSilent) {
    Listener l;
    Client c;
    ASSERT_TRUE(c.Connect("localhost", l.port));
    Peer p;
    ASSERT_TRUE(l.Accept(p));
    ASSERT_TRUE(c.connected.Wait());
    char hundred[100] = {1};
    EXPECT_EQ(c.Send(hundred, 100), 100);
    EXPECT_EQ(p.Read(100).size(), 100u);
    // Disconnect is expected to finish the work before it returns: flag, port and worker are
    // checked right after it without polling. OnDisconnect stays silent because the owner itself
    // asked for the end.
    c.Disconnect();
    EXPECT_EQ(c.GetConnectionFlag(), TCP_FLAG_NONE);
    EXPECT_EQ(c.GetPort(), 0);
    EXPECT_FALSE(c.CThreadEx::IsRunning());
    EXPECT_EQ(c.Send(hundred, 100), SOCKET_ERROR);
    std::lock_guard<std::mutex> g(c.m);
    EXPECT_TRUE(c.disconnects.empty());
}

TEST(SimpleTcpClient, ResetByPeerAndReconnectFromTheCallback) {
    Listener l;
    Client c;
    // Both fields are set before Connect, since the worker later reads them without the lock.
    c.reconnectOnce = true;
    c.reconnectPort = l.port;
    ASSERT_TRUE(c.Connect("127.0.0.1", l.port));
    Peer first;
    ASSERT_TRUE(l.Accept(first));
    ASSERT_TRUE(c.connected.Wait());
    ResetEvent(c.connected);
    first.Abort();
    // OnDisconnect connects again, on the same worker.
    Peer second;
    ASSERT_TRUE(l.Accept(second));
    // Accept on the peer side can return before the client's worker has noticed that the
    // connection is up, so the state is polled.
    ASSERT_TRUE(WaitUntil([&] { return c.IsConnect(); }));
    ASSERT_TRUE(second.SendAll("again"));
    // Data gathers over all connections of the client. It equals "again" only because the first
    // peer was reset without sending anything.
    ASSERT_TRUE(WaitUntil([&] { return c.Data() == "again"; }));
    {
        std::lock_guard<std::mutex> g(c.m);
        // An assertion, not an expectation, because the next line reads element 0.
        ASSERT_EQ(c.disconnects.size(), 1u);
        EXPECT_EQ(c.disconnects[0], WSAECONNRESET);
        EXPECT_EQ(c.connects, (std::vector<int>{0, 0}));
    }
    // reconnectOnce is false by now, so this close makes OnDisconnect set ended.
    second.Close();
    ASSERT_TRUE(c.ended.Wait());
    // A plain Connect after the end works too.
    ASSERT_TRUE(c.Connect("127.0.0.1", l.port));
    Peer third;
    ASSERT_TRUE(l.Accept(third));
    ASSERT_TRUE(WaitUntil([&] { return c.IsConnect(); }));
}

// A long stream into a reader that takes its time with every piece: the
// close is reported only after the peer closed, behind the last byte.
class SlowReader : public CSimpleTCPClient {
public:
    SlowReader() : CSimpleTCPClient(4096, 1024) {}
    ~SlowReader() override { Disconnect(); }
    std::atomic<long long> got{0};
    std::atomic<bool> wrong{false};
    std::atomic<bool> peerClosed{false};
    std::atomic<bool> closedEarly{false};
    // -1 stands for no disconnect seen yet, which keeps it apart from 0, the orderly close.
    std::atomic<int> error{-1};
    Event ended;

protected:
    void OnReceive(void* p, UINT n) override {
        const auto* b = static_cast<const unsigned char*>(p);
        // The position of this piece's first byte in the whole stream, so the check does not
        // depend on how the stream is split into reads. Position 4096 must hold 4096 * 7 + 1 =
        // 28673, which is 1 as a byte. Without the shifted term the pattern would repeat every 256
        // bytes, and a lost block of 4096 would go unnoticed.
        long long at = got.load();
        // Slow on purpose: the byte check is repeated so that the sender
        // fills the socket buffers and the reader lags behind.
        for (int pass = 0; pass < 8; ++pass)
            for (UINT i = 0; i < n; ++i)
                if (b[i] != static_cast<unsigned char>((at + i) * 7 + ((at + i) >> 12))) wrong = true;
        got += n;
    }
    void OnDisconnect(int e) override {
        if (!peerClosed) closedEarly = true;
        error = e;
        ended.Set();
    }
};

TEST(SimpleTcpClient, LongStreamIntoASlowReaderArrivesWholeBeforeTheClose) {
    // 6 MiB is exactly 768 blocks of 8192 bytes, so the send loop stops at kTotal and the received
    // count can be compared with it.
    constexpr long long kTotal = 6LL << 20;
    Listener l;
    SlowReader c;
    ASSERT_TRUE(c.Connect("127.0.0.1", l.port));
    Peer p;
    ASSERT_TRUE(l.Accept(p));
    int small = 16384;
    // A small send buffer makes SendAll block soon once the reader lags, so the stream really is
    // held back by the reader.
    setsockopt(p.s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
    std::string block(8192, '\0');
    long long sent = 0;
    bool sendFailed = false;
    while (sent < kTotal) {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] =
                static_cast<char>((sent + static_cast<long long>(i)) * 7 + ((sent + static_cast<long long>(i)) >> 12));
        if (!p.SendAll(block)) {
            sendFailed = true;
            break;
        }
        sent += static_cast<long long>(block.size());
    }
    // Set before the close. The other way round, the worker could report the close before the flag
    // is up and closedEarly would be set wrongly.
    c.peerClosed = true;
    p.Close();
    ASSERT_TRUE(c.ended.Wait(20000));
    // A failed send only leaves the loop, so the peer is still closed and the remaining results
    // are checked as well.
    EXPECT_FALSE(sendFailed);
    EXPECT_FALSE(c.closedEarly);
    EXPECT_EQ(c.error.load(), 0);
    EXPECT_EQ(c.got.load(), kTotal);
    EXPECT_FALSE(c.wrong);
}

// ---- server ----------------------------------------------------------------------

using echotest::EchoServer;

TEST(SimpleTcpServer, ContextsServeTheirConnectionsAndRemoveThemselves) {
    {
        EchoServer server;
        // Port 0 lets the system choose, so the tests ask GetListenPort for the real number.
        ASSERT_TRUE(server.OpenServer(0));
        ASSERT_TRUE(server.IsOpen());
        ASSERT_NE(server.GetListenPort(), 0);
        Peer a, b;
        ASSERT_TRUE(Connect(a, server.GetListenPort()));
        ASSERT_TRUE(Connect(b, server.GetListenPort()));
        ASSERT_TRUE(a.SendAll("ping-a"));
        ASSERT_TRUE(b.SendAll("ping-b"));
        EXPECT_EQ(a.Read(6), "ping-a");
        EXPECT_EQ(b.Read(6), "ping-b");
        // Checked only after both echoes have come back, which proves that both contexts are
        // running.
        EXPECT_EQ(server.GetCtxCount(), 2);
        // A peer that leaves: its context ends and is deleted.
        a.Close();
        ASSERT_TRUE(WaitUntil([&] { return server.GetCtxCount() == 1; }));
        // The first peer left with an orderly close, this one with a reset; both have to end their
        // context.
        b.Abort();
        ASSERT_TRUE(WaitUntil([&] { return server.GetCtxCount() == 0; }));
        EXPECT_EQ(echotest::LiveContexts().load(), 0);
    }
    EXPECT_EQ(echotest::LiveContexts().load(), 0);
}

TEST(SimpleTcpServer, LimitRefusesConnectionsBeyondIt) {
    EchoServer server;
    server.SetMaxConn(1);
    ASSERT_TRUE(server.OpenServer(0));
    Peer first, second;
    ASSERT_TRUE(Connect(first, server.GetListenPort()));
    // The echoed byte proves that the first connection is already served, so the second one surely
    // meets the limit.
    ASSERT_TRUE(first.SendAll("x"));
    EXPECT_EQ(first.Read(1), "x");
    ASSERT_TRUE(Connect(second, server.GetListenPort()));  // the kernel accepts; the server closes it
    EXPECT_EQ(second.Read(1), "");
    EXPECT_EQ(server.GetCtxCount(), 1);
}

TEST(SimpleTcpServer, CloseServerDisconnectsEveryContextAndTheDestructorReturns) {
    auto* server = new EchoServer;
    ASSERT_TRUE(server->OpenServer(0));
    Peer peers[3];
    for (auto& p : peers) {
        ASSERT_TRUE(Connect(p, server->GetListenPort()));
        ASSERT_TRUE(p.SendAll("hi"));
        EXPECT_EQ(p.Read(2), "hi");
    }
    EXPECT_EQ(server->GetCtxCount(), 3);
    server->CloseServer();
    EXPECT_FALSE(server->IsOpen());
    // The contexts may still be ending when CloseServer returns, so their count is polled.
    ASSERT_TRUE(WaitUntil([&] { return server->GetCtxCount() == 0; }));
    for (auto& p : peers) EXPECT_EQ(p.Read(1), "");  // each peer sees the close
    delete server;
    EXPECT_EQ(echotest::LiveContexts().load(), 0);
    // The port can be opened again by a new server.
    EchoServer again;
    EXPECT_TRUE(again.OpenServer(0));
}

TEST(SimpleTcpServer, FloodingClientGetsEveryByteBackInOrder) {
    EchoServer server;
    ASSERT_TRUE(server.OpenServer(0));
    Peer p;
    ASSERT_TRUE(Connect(p, server.GetListenPort()));
    std::string flood(2 * 1024 * 1024, '\0');
    // The values repeat only every 2048 bytes, so a shift within the stream shows: the first four
    // bytes are 0, 16, 32 and 49.
    for (size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<char>((i * 131) >> 3);
    std::string back;
    // The echo must be read while the flood is still being sent. Otherwise the returning bytes
    // could fill the buffers in both directions and SendAll would block for good.
    testsupport::Thread reader([&] { back = p.Read(flood.size()); });
    ASSERT_TRUE(p.SendAll(flood));
    // After Join the thread no longer writes to back, so it can be read without a lock.
    ASSERT_TRUE(reader.Join());
    // Compared inside EXPECT_TRUE, so a failure does not print two strings of 2 MiB.
    EXPECT_TRUE(back == flood);
}

}  // namespace

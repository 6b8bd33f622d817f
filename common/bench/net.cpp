// Network engines against bare loops doing the same work in the same run:
// server-push parts through CAsyncHttp against a bare libcurl reader of the
// same stream; CSimpleTCPClient receive throughput against a raw recv loop
// (one after the other, and in turns);
// 256 clients on one CSimpleTCPServer, 10,000 messages each, checked for
// loss and order.
#include <zyvcommon/AsyncHttp.h>
#include <zyvcommon/SimpleTCP.h>

#include <httpsim/HttpSim.h>

#include "../tests/net/EchoServer.h"

#include <win/sync.h>
#include <win/thread.h>
#include <win/winsock.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each benchmark pairs an engine from the library with a traffic source on the loopback address
// and measures wall time, since most of the work runs on threads other than the benchmark's own.
// The engine subclasses count what their callbacks deliver and set a manual-reset event at the
// end, on which the benchmark thread waits for up to 60 seconds. The count is then compared with
// the expected total, so a failure, a time-out and a short stream all end in the same skip. The
// server benchmark turns this round, with plain blocking sockets as the clients and the library's
// class as the server.
constexpr long long kParts = 20000;
constexpr int kPartSize = 20000;

// Made and started on the first call, then shared by both push benchmarks. The object is never
// deleted, so no destructor of it runs during static teardown at exit.
httpsim::HttpSim& Sim() {
    static httpsim::HttpSim* sim = [] {
        auto* s = new httpsim::HttpSim;
        s->Start();
        return s;
    }();
    return *sim;
}

std::string PushTarget() { return "/push?count=0&size=" + std::to_string(kPartSize); }

class PushCounter : public CAsyncHttp {
public:
    // Stops the worker while the counters and the overridden callbacks still exist; by the time
    // the base destructor runs, both are gone.
    ~PushCounter() override { CloseAll(); }
    std::atomic<long long> parts{0};
    std::atomic<long long> bytes{0};
    long long target = 0;
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);

protected:
    void OnRequestComplete(CBuffer* data) override {
        if (!data) return;
        bytes += data->GetSize();
        // Equality makes this fire once, on the 20,000th part; parts that arrive after it are
        // counted but do not set the event again.
        if (++parts == target) SetEvent(done);
    }
    // Wakes the waiting thread at once instead of after the full time-out; the part count then
    // shows that the stream fell short.
    void OnRequestFail(LONGLONG) override { SetEvent(done); }
};

void BM_PushAsyncHttp(benchmark::State& state) {
    for (auto _ : state) {
        PushCounter engine;
        // Must be set before Open, because the worker compares against it from the first part on.
        engine.target = kParts;
        engine.SetServer("127.0.0.1");
        engine.SetPort(Sim().Port());
        engine.Open(CString(Sim().Url(PushTarget()).c_str()), 1, 0);
        WaitForSingleObject(engine.done, 60000);
        // Stops the worker before the event handle is closed, as a late callback could still set
        // it.
        engine.CloseAll();
        CloseHandle(engine.done);
        // More parts than asked may arrive before CloseAll takes effect, so only a smaller count
        // is an error.
        if (engine.parts < kParts) state.SkipWithError("stream ended early");
    }
    state.counters["parts/s"] =
        benchmark::Counter(static_cast<double>(kParts) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PushAsyncHttp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PushBareCurl(benchmark::State& state) {
    for (auto _ : state) {
        auto r = httpsim::CurlReadPush(Sim().Url(PushTarget()), "myboundary", kParts);
        if (r.parts < kParts) state.SkipWithError("stream ended early");
    }
    state.counters["parts/s"] =
        benchmark::Counter(static_cast<double>(kParts) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PushBareCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// ---- client receive ------------------------------------------------------------------

constexpr long long kStreamBytes = 256LL << 20;
// Goes to the client's constructor, to the raw loop's buffer and to its SO_RCVBUF, so a change
// here keeps the two sides comparable.
constexpr int kRecvSize = 65536;

// Serves one connection: sends kStreamBytes from its own thread, then closes. The port is known
// and listening when the constructor returns, so a client may connect before the thread reaches
// accept. A client has to connect, as the destructor waits for the thread.
struct Sender {
    SOCKET listen = INVALID_SOCKET;
    WORD port = 0;
    std::thread t;
    Sender() {
        listen = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The port stays zero, so the system picks a free one at bind and getsockname reads it
        // back below.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen, 4);
        int len = sizeof a;
        getsockname(listen, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        t = std::thread([this] {
            SOCKET s = accept(listen, nullptr, nullptr);
            std::vector<char> block(1 << 20, 'z');
            long long left = kStreamBytes;
            // send may take fewer bytes than offered, so left drops by what was really taken. Each
            // call can start at the front of the block again because all its bytes are alike.
            while (left > 0) {
                const int n =
                    send(s, block.data(),
                         static_cast<int>(std::min<long long>(left, static_cast<long long>(block.size()))), 0);
                if (n <= 0) {
                    std::fprintf(stderr, "sender stopped: %d\n", WSAGetLastError());
                    break;
                }
                left -= n;
            }
            closesocket(s);
        });
    }
    ~Sender() {
        // The thread uses the listening socket in accept, so it is joined before that socket is
        // closed.
        t.join();
        closesocket(listen);
    }
};

class CountingClient : public CSimpleTCPClient {
public:
    CountingClient() : CSimpleTCPClient(kRecvSize, 1024) {}
    ~CountingClient() override { Disconnect(); }
    std::atomic<long long> got{0};
    HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);

protected:
    void OnReceive(void*, UINT n) override { got += n; }
    void OnDisconnect(int error) override {
        if (error) std::fprintf(stderr, "disconnect %d\n", error);
        SetEvent(ended);
    }
    void OnConnect(int error) override {
        // A failed connection has to end the wait too.
        if (error) SetEvent(ended);
    }
};

// One stream of kStreamBytes through the client; false when bytes were lost.
bool ClientReceiveOnce() {
    // Declared before the client so that it is destroyed after it: the client's Disconnect comes
    // first, and a sender still blocked in send after a time-out can then fail and be joined.
    Sender sender;
    CountingClient c;
    c.Connect("127.0.0.1", sender.port);
    WaitForSingleObject(c.ended, 60000);
    const bool whole = c.got == kStreamBytes;
    if (!whole) std::fprintf(stderr, "got %lld of %lld\n", c.got.load(), kStreamBytes);
    CloseHandle(c.ended);
    return whole;
}

// The same stream through a blocking recv loop with the client's receive
// buffer.
bool RawReceiveOnce() {
    std::vector<char> buf(kRecvSize);
    Sender sender;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Set before connect, because TCP agrees its window scaling during the handshake.
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&kRecvSize), sizeof kRecvSize);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(sender.port);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    long long got = 0;
    for (;;) {
        const int n = recv(s, buf.data(), kRecvSize, 0);
        // Zero means the sender closed and a negative value an error; the byte count tells a whole
        // stream from a broken one.
        if (n <= 0) break;
        got += n;
    }
    closesocket(s);
    return got == kStreamBytes;
}

void BM_TcpClientReceive(benchmark::State& state) {
    for (auto _ : state)
        if (!ClientReceiveOnce()) state.SkipWithError("bytes lost");
    state.SetBytesProcessed(kStreamBytes * state.iterations());
}
BENCHMARK(BM_TcpClientReceive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_RawRecvLoop(benchmark::State& state) {
    for (auto _ : state)
        if (!RawReceiveOnce()) state.SkipWithError("bytes lost");
    state.SetBytesProcessed(kStreamBytes * state.iterations());
}
BENCHMARK(BM_RawRecvLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Both in turns, a stream each, so that both meet the same load (on two
// loaded cores the raw loop alone varies twofold between runs): ratio is the
// client's bytes a second over the raw loop's, summed over the turns.
void BM_TcpClientVsRawInTurns(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double client = 0, raw = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (!ClientReceiveOnce()) return state.SkipWithError("bytes lost");
        auto t1 = Clock::now();
        if (!RawReceiveOnce()) return state.SkipWithError("bytes lost");
        auto t2 = Clock::now();
        client += std::chrono::duration<double>(t1 - t0).count();
        raw += std::chrono::duration<double>(t2 - t1).count();
    }
    // Both sides move the same number of bytes, so the ratio of rates is the inverse ratio of
    // times: 2.0 s for the client and 1.5 s for the raw loop give 0.75.
    state.counters["ratio"] = client > 0 ? raw / client : 0;
    // Every turn carries two streams, 512 MiB together.
    state.SetBytesProcessed(2 * kStreamBytes * state.iterations());
}
BENCHMARK(BM_TcpClientVsRawInTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

// ---- server with 256 clients ------------------------------------------------------------

using echotest::EchoServer;

constexpr int kClients = 256;
constexpr int kMessages = 10000;
// A client sends a batch and reads its whole echo before the next one. 10,000 messages make 156
// batches of 64 and a last one of 16.
constexpr int kWindow = 64;  // messages in flight per client

// The fields fill 16 bytes without padding and travel as they lie in memory, which is enough as
// the same process writes and checks them.
struct Message {
    uint32_t client;
    uint32_t seq;
    uint64_t check;
};

void BM_Server256Clients(benchmark::State& state) {
    EchoServer server;
    if (!server.OpenServer(0)) {
        state.SkipWithError("no server");
        return;
    }
    const WORD port = server.GetListenPort();
    for (auto _ : state) {
        std::atomic<long long> wrong{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            // c is copied because the loop changes it; the rest is held by reference and stays
            // alive until the joins below.
            clients.emplace_back([&, c] {
                SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(port);
                if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                    // Counts all messages of a client that never connected, so its absence shows
                    // in the total.
                    wrong += kMessages;
                    closesocket(s);
                    return;
                }
                int next = 0;
                for (int sent = 0; sent < kMessages;) {
                    const int batch = std::min(kWindow, kMessages - sent);
                    std::vector<Message> out(static_cast<size_t>(batch));
                    // The check value is the client number in the high half, XORed with the 64-bit
                    // product of sequence number and constant: client 1, sequence 1 gives
                    // 4294967296 ^ 2654435761 = 6949403057. The comparison after the receive must
                    // use the same formula.
                    for (int i = 0; i < batch; ++i)
                        out[static_cast<size_t>(i)] = {
                            static_cast<uint32_t>(c), static_cast<uint32_t>(sent + i),
                            (static_cast<uint64_t>(c) << 32) ^ static_cast<uint64_t>(sent + i) * 2654435761u};
                    const char* p = reinterpret_cast<const char*>(out.data());
                    int left = static_cast<int>(out.size() * sizeof(Message));
                    while (left > 0) {
                        const int n = send(s, p, left, 0);
                        if (n <= 0) break;
                        p += n;
                        left -= n;
                    }
                    sent += batch;
                    std::vector<Message> in(static_cast<size_t>(batch));
                    char* q = reinterpret_cast<char*>(in.data());
                    int want = static_cast<int>(in.size() * sizeof(Message));
                    // TCP keeps no message borders, so the echo may arrive in pieces of any
                    // length; the loop gathers all 1,024 bytes of a full batch before messages are
                    // read from it.
                    while (want > 0) {
                        const int n = recv(s, q, want, 0);
                        if (n <= 0) break;
                        q += n;
                        want -= n;
                    }
                    for (const auto& m : in) {
                        const bool ok =
                            m.client == static_cast<uint32_t>(c) && m.seq == static_cast<uint32_t>(next) &&
                            m.check == ((static_cast<uint64_t>(c) << 32) ^ static_cast<uint64_t>(next) * 2654435761u);
                        if (!ok) ++wrong;
                        // Advances on a mismatch too, so one damaged message counts once and the
                        // following ones are still compared with their own numbers.
                        ++next;
                    }
                }
                closesocket(s);
            });
        }
        // All clients must have ended before the count is read and the variables they refer to go
        // out of scope.
        for (auto& t : clients) t.join();
        if (wrong != 0) state.SkipWithError("messages lost or out of order");
        state.counters["wrong"] = static_cast<double>(wrong.load());
    }
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(kClients) * kMessages * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Server256Clients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();

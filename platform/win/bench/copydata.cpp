// Cross-process WM_COPYDATA round trip of an 812-byte record against a raw
// Unix-domain SOCK_SEQPACKET ping-pong with the same record, both to the same
// peer process (this executable started again with --peer), one after the
// other and in turns.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "win/windows.h"
#include "zyvtest/ScratchFolder.h"

namespace {

// The executable plays both sides of the measurement. Started with --peer, it is diverted during
// static initialisation into RunPeer, which serves a socket echo from threads and a window from
// its message loop. Otherwise main runs the benchmarks, and the first of them to call ThePeer
// builds the one Peer they share, which starts the second process and holds its window and a
// connected socket. Both channels give the same answer, the record's first byte plus one, so
// records filled with 7 must bring back 8.
constexpr size_t kRecord = 812;

// The byte is read as unsigned, so the answer lies between 1 and 256 and can't be mistaken for the
// 0 of a message nobody handled.
LRESULT CALLBACK PeerProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
        return static_cast<unsigned char>(static_cast<char*>(cds->lpData)[0]) + 1;
    }
    return DefWindowProc(h, msg, w, l);
}

std::string RawPath() { return zyv::RuntimeRoot() + "/raw.sock"; }

// The order matters: the socket is bound and listening before the window is created, because Peer
// takes the window's appearance as the sign that it may connect. The main thread must be the one
// that creates the window and runs the loop, since messages go to the thread that owns the window.
int RunPeer() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The raw socket echo, on its own thread.
    int ls = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, RawPath().c_str(), sizeof(addr.sun_path) - 1);
    ::unlink(addr.sun_path);
    if (::bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(ls, 4) != 0) return 2;
    // Accepting blocks, so it has a thread of its own and leaves this one free for the message
    // loop.
    std::thread([ls] {
        for (;;) {
            int c = ::accept(ls, nullptr, nullptr);
            if (c < 0) return;
            std::thread([c] {
                char buf[2048];
                for (;;) {
                    // SOCK_SEQPACKET keeps record boundaries, so one recv takes a whole 812-byte
                    // record and no reassembly is needed. 0 means the other side has closed.
                    ssize_t n = ::recv(c, buf, sizeof(buf), 0);
                    if (n <= 0) break;
                    long long answer = static_cast<unsigned char>(buf[0]) + 1;
                    ::send(c, &answer, sizeof(answer), MSG_NOSIGNAL);
                }
                ::close(c);
            }).detach();
        }
    }).detach();
    WNDCLASS wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = "BenchPeer";
    RegisterClass(&wc);
    // The title is what Peer searches for, so the two strings must stay the same.
    HWND h = CreateWindowEx(0, "BenchPeer", "Bench Peer", 0, 0, 0, 1, 1, HWND(), nullptr, nullptr, nullptr);
    if (!h) return 3;
    MSG m;
    while (GetMessage(&m, HWND(), 0, 0) > 0) DispatchMessage(&m);
    return 0;
}

// Runs before main and, being defined above the BENCHMARK lines, before this file registers its
// benchmarks. The peer leaves through _Exit, so main and the exit handlers don't run in it.
const int g_peer = [] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string a0, a1;
    // Arguments in /proc/self/cmdline are separated by NUL bytes; the first is the program name,
    // the second the possible --peer.
    std::getline(in, a0, '\0');
    std::getline(in, a1, '\0');
    if (a1 == "--peer") std::_Exit(RunPeer());
    return 0;
}();

struct Peer {
    HANDLE process = nullptr;
    HWND hwnd;
    int raw = -1;
    // ZYV_ROOT is set before the start so that a child inheriting the environment works out the
    // same RawPath as this process.
    Peer() {
        const std::string root = zyvtest::NewScratchFolderRemovedAtExit("zyvbench-copydata");
        ::setenv("ZYV_ROOT", root.c_str(), 1);
        zyv::ResetRoots();
        char self[4096];
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
        // readlink writes no terminator; the buffer was passed one byte short to leave room for
        // it.
        self[n > 0 ? n : 0] = 0;
        zyv::ProcessStart s;
        s.path = self;
        s.args = {"--peer"};
        process = zyv::StartProcess(s);
        // The peer is ready once its window is listed (bounded).
        for (int i = 0; i < 5000 && !hwnd; ++i) {
            hwnd = FindWindow(nullptr, "Bench Peer");
            // At most 5000 tries with a pause of 1 ms after each miss, so a peer that failed to
            // start costs some seconds and not a hang.
            if (!hwnd) Sleep(1);
        }
        raw = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, RawPath().c_str(), sizeof(addr.sun_path) - 1);
        ::connect(raw, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    }
};

Peer& ThePeer() {
    // Made on first use and never deleted, so the process and its connection serve every benchmark
    // in the run.
    static Peer* p = new Peer;
    return *p;
}

void BM_CopyDataRoundTrip(benchmark::State& state) {
    Peer& p = ThePeer();
    std::vector<char> rec(kRecord, 7);
    // PeerProc looks only at lpData, so the 1207 has no effect on the answer.
    COPYDATASTRUCT cds{1207, kRecord, rec.data()};
    for (auto _ : state) {
        LRESULT r = SendMessage(p.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        if (r != 8) state.SkipWithError("no answer");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CopyDataRoundTrip);

void BM_RawSeqpacketPingPong(benchmark::State& state) {
    Peer& p = ThePeer();
    std::vector<char> rec(kRecord, 7);
    for (auto _ : state) {
        long long answer = 0;
        // The send must take the whole record and the reply must be exactly one long long.
        // MSG_NOSIGNAL turns a vanished peer into an error return, where SIGPIPE would end the
        // run.
        if (::send(p.raw, rec.data(), rec.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(rec.size()) ||
            ::recv(p.raw, &answer, sizeof(answer), 0) != sizeof(answer) || answer != 8)
            state.SkipWithError("no answer");
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_RawSeqpacketPingPong);

// Both round trips in turns of 2,000 each, so that both meet the same load
// and the same placement of the two processes on the cores (on two loaded
// cores either varies threefold between runs): ratio is the WM_COPYDATA round
// trip's time over the raw one's, summed over the turns.
void BM_CopyDataVsRawInTurns(benchmark::State& state) {
    Peer& p = ThePeer();
    std::vector<char> rec(kRecord, 7);
    COPYDATASTRUCT cds{1207, kRecord, rec.data()};
    constexpr int kTurn = 2000;
    double copyData = 0, raw = 0;
    using Clock = std::chrono::steady_clock;
    // One iteration is a full turn of each kind, 2,000 round trips apiece. A wrong answer returns
    // at once, so no counters are reported from a broken run.
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kTurn; ++i)
            if (SendMessage(p.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) != 8)
                return state.SkipWithError("no answer");
        auto t1 = Clock::now();
        for (int i = 0; i < kTurn; ++i) {
            long long answer = 0;
            if (::send(p.raw, rec.data(), rec.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(rec.size()) ||
                ::recv(p.raw, &answer, sizeof(answer), 0) != sizeof(answer) || answer != 8)
                return state.SkipWithError("no answer");
        }
        auto t2 = Clock::now();
        copyData += std::chrono::duration<double>(t1 - t0).count();
        raw += std::chrono::duration<double>(t2 - t1).count();
    }
    // Seconds become microseconds per round trip: with 3 iterations n is 6,000, and 0.06 s in
    // total gives 0.06 * 1e6 / 6000 = 10 us.
    const double n = static_cast<double>(state.iterations()) * kTurn;
    state.counters["copydata_us"] = copyData * 1e6 / n;
    state.counters["raw_us"] = raw * 1e6 / n;
    state.counters["ratio"] = raw > 0 ? copyData / raw : 0;
}
BENCHMARK(BM_CopyDataVsRawInTurns)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

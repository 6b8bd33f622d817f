// Sixteen channels of 704 x 480 H.264 from the simulated RUVORO recorder,
// sent as fast as they are read: pictures a second reaching the client's
// listener, against a bare loop that logs in the same way and reads the
// same blocks from the stream socket without looking at them (with the
// client's socket buffers of 102,400 bytes, and with the system's).
#include <playeradapters/RuvoroClient.h>
#include <playeradapters/RuvoroControl.h>

#include <ruvorosim/RuvoroSim.h>
#include <zyvtest/ScratchFolder.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int kFramesPerRound = 1600;  // a hundred a channel

std::shared_ptr<const ruvorosim::RuvoroMedia> Media() {
    // Generated on the first call and shared by every later simulator. Config asks for it before
    // the timed loops begin, so its cost is not measured.
    static auto media = [] {
        std::string error;
        return ruvorosim::RuvoroMedia::Generate(704, 480, 4, zyvtest::NewScratchFolderRemovedAtExit("listener16"), &error);
    }();
    return media;
}

ruvorosim::RuvoroSimConfig Config() {
    ruvorosim::RuvoroSimConfig cfg;
    cfg.model = 48;
    cfg.media = Media();
    cfg.paced = false;
    // Integer division rounds down to midnight UTC: 100,000 becomes 86,400. Each channel is then
    // recorded from yesterday's midnight to tomorrow's.
    const std::int64_t today = static_cast<std::int64_t>(time(nullptr)) / 86400 * 86400;
    for (int c = 1; c <= 16; ++c) cfg.recordings.push_back({c, today - 86400, today + 86400});
    return cfg;
}

std::vector<BYTE> PlayRequest() {
    // One minute past yesterday's midnight, which lies inside the recordings Config sets up.
    const time_t from = time(nullptr) / 86400 * 86400 - 86400 + 60;
    // The body follows the header without a gap, and the header's last field gives the body's
    // size.
    std::vector<BYTE> out(sizeof(RUVORO_HEADER) + sizeof(RUVORO_PLAY));
    RUVORO_HEADER h{RUVORO_CMD_SEARCH, RUVORO_PLAY_FORWARD, sizeof(RUVORO_PLAY)};
    RUVORO_PLAY p{0, 0xFFFF, ruvoro::ToFileTime(from)};
    std::memcpy(out.data(), &h, sizeof h);
    std::memcpy(out.data() + sizeof h, &p, sizeof p);
    return out;
}

// Counts frames of non-zero length. The fields are atomic so that the benchmark thread can poll
// them while callbacks arrive on another thread.
class Counter : public IRuvoroListener {
public:
    void OnLogin(DWORD, BYTE) override { loggedIn = true; }
    void OnLoginError(DWORD, int) override {}
    void OnDisconnected(DWORD) override {}
    void OnFrame(DWORD, int, RUVORO_FRAME* f) override {
        if (f && f->dwFrameLength) ++frames;
    }
    std::atomic<bool> loggedIn{false};
    std::atomic<long> frames{0};
};

void Listener(benchmark::State& state) {
    // Makes local time equal UTC, so that any local-time conversion in the process agrees with the
    // 86,400-second day arithmetic of Config and PlayRequest.
    setenv("TZ", "UTC", 1);
    tzset();
    ruvorosim::RuvoroSim sim(Config());
    if (!sim.Start()) return state.SkipWithError("simulator");
    Counter counter;
    CRuvoroClient client(&counter, nullptr, 0);
    if (!client.Login("admin", "1234", "127.0.0.1", sim.ControlPort(), sim.DataPort(), "bench"))
        return state.SkipWithError("login");
    // Waits up to 5 seconds (500 times 10 ms) for both the login callback and the stream
    // connection, since the play request's pictures travel over the latter.
    for (int i = 0; i < 500 && !(counter.loggedIn && sim.StreamConnected()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto play = PlayRequest();
    client.SendRaw(play.data(), static_cast<DWORD>(play.size()));
    for (auto _ : state) {
        // The target starts from the current count, so pictures that came before or between rounds
        // are not credited to this one.
        const long until = counter.frames + kFramesPerRound;
        while (counter.frames < until) std::this_thread::yield();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFramesPerRound);
    // The client closes before the simulator stops, and counter is declared before client so that
    // it outlives the object calling it.
    client.Close();
    sim.Stop();
}

// rcvbuf: the receive buffer the client sets on its sockets (102,400), or 0
// for the system's own (grown by the kernel as it reads).
int ConnectTo(int port, int rcvbuf = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Set before connect, because TCP agrees its window scaling during the handshake. On Linux an
    // explicit size also turns off the kernel's own tuning of the receive buffer.
    if (rcvbuf) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &rcvbuf, sizeof rcvbuf);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// recv may return fewer bytes than asked, so it loops until n are in. False means the peer closed
// or an error came; n of 0 succeeds without reading, which lets an empty block through.
bool ReadAll(int fd, void* p, size_t n) {
    auto* b = static_cast<BYTE*>(p);
    while (n) {
        const ssize_t r = recv(fd, b, n, 0);
        if (r <= 0) return false;
        b += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

void BareLoop(benchmark::State& state) {
    const int rcvbuf = static_cast<int>(state.range(0));
    setenv("TZ", "UTC", 1);
    tzset();
    ruvorosim::RuvoroSim sim(Config());
    if (!sim.Start()) return state.SkipWithError("simulator");
    const int control = ConnectTo(sim.ControlPort());
    if (control < 0) return state.SkipWithError("control");
    std::vector<BYTE> login(sizeof(RUVORO_HEADER) + sizeof(RUVORO_LOGIN), 0);
    RUVORO_HEADER h{RUVORO_CMD_LOGIN, 0, sizeof(RUVORO_LOGIN)};
    RUVORO_LOGIN l{};
    std::strcpy(l.szUserId, "admin");
    std::strcpy(l.szPassword, "1234");
    std::memcpy(login.data(), &h, sizeof h);
    std::memcpy(login.data() + sizeof h, &l, sizeof l);
    send(control, login.data(), login.size(), 0);
    RUVORO_HEADER reply{};
    // Waiting for the reply's header puts the login ahead of the stream connection. Its fields are
    // not looked at.
    if (!ReadAll(control, &reply, sizeof reply)) return state.SkipWithError("login reply");
    const int stream = ConnectTo(sim.DataPort(), rcvbuf);
    if (stream < 0) return state.SkipWithError("stream");
    for (int i = 0; i < 500 && !sim.StreamConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto play = PlayRequest();
    send(control, play.data(), play.size(), 0);
    std::vector<BYTE> buffer(1 << 20);
    for (auto _ : state) {
        int frames = 0;
        while (frames < kFramesPerRound) {
            RUVORO_BLOCK_HEADER b{};
            // The length is checked before the payload is read, so a block over 1,048,576 bytes
            // ends the run instead of overrunning the buffer.
            if (!ReadAll(stream, &b, sizeof b) || b.dwLength > buffer.size() ||
                !ReadAll(stream, buffer.data(), b.dwLength))
                return state.SkipWithError("stream ended");
            // Blocks of other kinds are read in full too, which keeps the next read on a header,
            // but they do not count towards the 1,600.
            if (b.dwKind == 1) ++frames;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFramesPerRound);
    close(stream);
    close(control);
    sim.Stop();
}

// Wall time, because much of the work runs on other threads and this one may sleep in recv; its
// CPU time alone would inflate the pictures a second.
BENCHMARK(Listener)->Unit(benchmark::kMillisecond)->UseRealTime();
// The bare loop with the client's socket buffers, and with the system's.
BENCHMARK(BareLoop)->Arg(102400)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

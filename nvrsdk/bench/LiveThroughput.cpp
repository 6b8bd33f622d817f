// Live video throughput: 64 channels at 2 Mbit/s each from the simulated
// recorder, which runs as its own process (nvrsim) so that its CPU time is not
// counted here. Two readers take the same streams in the same run:
//
//  RawSocket  logs in on the live video connection with the login digests,
//             starts channels 1-64 and only receives into a buffer, counting
//             bytes;
//  SDK        connects a session, starts the same 64 channels and receives
//             every frame in a handler (reading its header, as a player does).
//
// Each takes a warm-up second (the library's from the moment every channel
// plays) and then a measured window of wall time; the counters are the bytes
// received (the raw reader counts packet headers too, the library's side the
// frames delivered), the process CPU time per megabyte and, for the library,
// vs_raw: its CPU time per megabyte against that of the raw reader at the
// same rate run before it (vs_raw_same_buffer: against the raw reader with
// the library's receive buffer, SdkBuffer). The library runs with the calling
// thread only waiting and with it running its messages as a user-interface
// thread does (ui_cpu_ms: that thread's share). frames counts the frames
// delivered in the window, frames_due those a recorder keeping time sends in
// it, frames_lost the frames missing from the channels' runs. The _Fast ones
// take the same channels from a recorder that sends as fast as it is read.
#include <benchmark/benchmark.h>

#include <win/message.h>
#include <win/process.h>
#include <win/sync.h>
#include <win/winsock.h>
#include <zyvisdk/ZyviDigest.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviPacket.h>
#include <zyvisdk/ZyviSDK.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "zyvtest/InheritedOutput.h"
#include "zyvtest/ScratchFolder.h"

#ifndef NVRSIM_PROGRAM
#error "NVRSIM_PROGRAM names the simulator program"
#endif

namespace {

constexpr int kChannels = 64;
constexpr int kVideoKbps = 2000;
constexpr std::chrono::milliseconds kWarmup{1000};
constexpr std::chrono::milliseconds kWindow{5000};
const char* const kUser = "admin";

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The simulator process, started once for both readers.
struct Recorder {
    HANDLE process = nullptr;
    std::filesystem::path folder;
    std::string password;
    WORD control = 0, live = 0;
    std::string error;
    std::unique_ptr<zyvtest::InheritedOutput> output;  // what it says

    // fast: frames as fast as the reader takes them instead of in real time.
    static Recorder& Get(bool fast = false) {
        if (fast) {
            static Recorder f(true);
            return f;
        }
        static Recorder r(false);
        return r;
    }
    bool Ok() const { return process && error.empty(); }

    explicit Recorder(bool fast) {
        WSADATA wsa;
        WSAStartup(0x0202, &wsa);
        std::random_device rd;
        folder = zyvtest::NewScratchFolder("zyvi-live-bench");
        std::error_code ec;
        std::filesystem::create_directories(folder / "media", ec);
        password = "pw" + std::to_string(rd());
        {
            std::ofstream f(folder / "password");
            f << password << "\n";
        }
        // Its ports are the kernel's; it says them once it listens.
        zyv::ProcessStart start;
        start.path = NVRSIM_PROGRAM;
        start.args = {"--no-console",
                      "--channels",
                      std::to_string(kChannels),
                      "--media",
                      (folder / "media").string(),
                      "--video-kbps",
                      std::to_string(kVideoKbps),
                      "--video-size",
                      "704x480",
                      "--video-noise",
                      "--media-seconds",
                      "2",
                      "--password-file",
                      (folder / "password").string(),
                      "--port",
                      "0"};
        if (fast) start.args.push_back("--fast");
        output = std::make_unique<zyvtest::InheritedOutput>(1);
        process = zyv::StartProcess(start);
        output->Stop();
        if (!process) {
            error = "cannot start " + start.path;
            return;
        }
        // ffmpeg makes the clip before the recorder listens.
        const auto until = Clock::now() + std::chrono::seconds(120);
        while (Clock::now() < until) {
            unsigned c = 0, v = 0;
            const std::string said = output->Text();
            const std::size_t at = said.find("nvrsim listening ");
            if (at != std::string::npos && said.find('\n', at) != std::string::npos &&
                std::sscanf(said.c_str() + at, "nvrsim listening control=%u live-video=%u", &c, &v) == 2) {
                control = static_cast<WORD>(c);
                live = static_cast<WORD>(v);
                return;
            }
            if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) {
                error = "the simulator ended at start";
                return;
            }
        }
        error = "the simulator did not listen within 120 s";
    }
    ~Recorder() {
        if (process) {
            TerminateProcess(process, 0);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    static SOCKET Connect(WORD port, int receiveBuffer = 0) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        if (s == INVALID_SOCKET) return s;
        if (receiveBuffer) setsockopt(s, SOL_SOCKET, SO_RCVBUF, (const char*)&receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (connect(s, (sockaddr*)&a, sizeof a) != 0) {
            closesocket(s);
            return INVALID_SOCKET;
        }
        return s;
    }
};

// The raw reader's last figures, by rate (paced, fast) and receive buffer
// (the system's, the library's).
struct Result {
    double mbPerS = 0, cpuMsPerMb = 0;
};
Result g_raw[2][2];
Result& RawResult(bool fast, bool sdkBuffer) { return g_raw[fast ? 1 : 0][sdkBuffer ? 1 : 0]; }

void Report(benchmark::State& state, double bytes, double cpu, double wall) {
    const double mb = bytes / (1024.0 * 1024.0);
    state.counters["MB"] = mb;
    state.counters["MB_per_s"] = wall > 0 ? mb / wall : 0;
    state.counters["cpu_ms_per_MB"] = mb > 0 ? cpu * 1000.0 / mb : 0;
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
}

bool SendAll(SOCKET s, const BYTE* p, int n) {
    while (n > 0) {
        int k = send(s, (const char*)p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= k;
    }
    return true;
}
bool RecvAll(SOCKET s, BYTE* p, int n) {
    while (n > 0) {
        int k = recv(s, (char*)p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= k;
    }
    return true;
}

// receiveBuffer: SO_RCVBUF of the raw socket, 0 for the system's own
// (self-tuning) size.
void RawLive(benchmark::State& state, int receiveBuffer, bool fast = false) {
    Recorder& r = Recorder::Get(fast);
    if (!r.Ok()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    for (auto _ : state) {
        SOCKET s = Recorder::Connect(r.live, receiveBuffer);
        if (s == INVALID_SOCKET) {
            state.SkipWithError("no live video connection");
            return;
        }
        DWORD timeout = 3000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof timeout);
        CZyviPacketWriter login(ZyviCmd::LiveLogin, 32);
        ZyviDigest(kUser, login.Payload(), 16);
        ZyviDigest(r.password.c_str(), login.Payload() + 16, 16);
        BYTE head[ZYVI_HEADER_SIZE];
        std::vector<BYTE> payload;
        bool ok = SendAll(s, login.Data(), (int)login.Size()) && RecvAll(s, head, ZYVI_HEADER_SIZE);
        if (ok) {
            auto* h = (const ZYVI_PACKET_HEADER*)head;
            payload.resize(ZyviPayloadLength(h));
            ok = RecvAll(s, payload.data(), (int)payload.size()) && ZyviCommand(h) == 0x04020006 &&
                 ZyviStatus(h) == ZYVI_STATUS_OK;
        }
        CZyviPacketWriter start(ZyviCmd::LiveVideoStart, 16);
        start.Put32(0, 0xFFFFFFFFu);  // channels 1-32
        start.Put32(4, 0xFFFFFFFFu);  // channels 33-64
        ok = ok && SendAll(s, start.Data(), (int)start.Size());
        if (!ok) {
            closesocket(s);
            state.SkipWithError("raw live login or start failed");
            return;
        }
        std::vector<char> buf(ZYVI_RECEIVE_SIZE);
        double bytes = 0;
        const auto measureFrom = Clock::now() + kWarmup;
        const auto until = measureFrom + kWindow;
        bool measuring = false;
        double cpu0 = 0;
        Clock::time_point wall0;
        for (;;) {
            int k = recv(s, buf.data(), (int)buf.size(), 0);
            if (k <= 0) break;
            const auto now = Clock::now();
            if (!measuring && now >= measureFrom) {
                measuring = true;
                cpu0 = CpuSeconds();
                wall0 = now;
            } else if (measuring) {
                bytes += k;
            }
            if (now >= until) break;
        }
        const double cpu = CpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        closesocket(s);
        if (!measuring || bytes == 0) {
            state.SkipWithError("no live bytes");
            return;
        }
        Report(state, bytes, cpu, wall);
        const double mb = bytes / (1024.0 * 1024.0);
        RawResult(fast, receiveBuffer != 0) = {mb / wall, cpu * 1000.0 / mb};
    }
}

// Reads each frame's header and counts its bytes, as a player handing frames
// to its decoder would see them. Every live frame carries the recorder's time
// on its 40 ms grid, and a channel's frames follow each other on that grid
// from its first key frame on: a step of more than one frame is a frame the
// recorder sent (or skipped) and the library did not deliver, counted as lost
// over the whole run, warm-up included. Frames sent as fast as they are read
// keep the grid too.
struct CountingHandler : CZyviMessageHandler {
    static constexpr long long kFrameMs = 40;
    std::atomic<bool> counting{false};
    std::atomic<long long> bytes{0}, frames{0};
    std::atomic<long long> lost{0}, outOfOrder{0};
    std::atomic<int> channelsStarted{0};
    long long lastMs[kChannels] = {};  // the receive thread's; 0 before the channel's first frame
    std::atomic<int> connected{0};     // 1 logged in, -1 refused
    HANDLE wake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE idle = CreateEvent(nullptr, TRUE, FALSE, nullptr);  // never set: a plain wait
    ~CountingHandler() override {
        CloseHandle(wake);
        CloseHandle(idle);
    }
    void OnZyviMessage(int, int code, int result, void*) override {
        if ((DWORD)code == ZYVI_MSG_CONNECT) {
            connected = result == 1 ? 1 : -1;
            SetEvent(wake);
        }
    }
    void OnZyviStream(int, int code, void* data) override {
        if ((DWORD)code != ZYVI_MSG_LIVE_VIDEO_FRAME) return;
        auto* pair = (ZYVI_NVR_VIDEO_DATA*)data;
        if (!pair || !pair->pHeader) return;
        const BYTE* h = (const BYTE*)pair->pHeader;
        const WORD ch = ZyviFrameChannel(h);
        if (ch >= 1 && ch <= kChannels) {
            const long long ms = (long long)ZyviFrameTime(h) * 1000 + ZyviFrameMillisecond(h);
            long long& last = lastMs[ch - 1];
            if (!last) {
                channelsStarted.fetch_add(1, std::memory_order_relaxed);
                SetEvent(wake);
            } else if (ms > last + kFrameMs) {
                lost.fetch_add((ms - last) / kFrameMs - 1, std::memory_order_relaxed);
            } else if (ms <= last) {
                outOfOrder.fetch_add(1, std::memory_order_relaxed);
            }
            last = ms;
        }
        if (counting.load(std::memory_order_relaxed)) {
            bytes.fetch_add(ZYVI_FRAME_HEADER_SIZE + ZyviFrameLength(h), std::memory_order_relaxed);
            frames.fetch_add(1, std::memory_order_relaxed);
        }
    }
};

// Runs this thread's messages until the time point; counts the wake-ups and
// the messages run.
struct PumpCount {
    long long wakes = 0, messages = 0;
};
void PumpFor(Clock::time_point until, HANDLE wake, const std::function<bool()>& done = {}, PumpCount* count = nullptr) {
    for (;;) {
        MSG m;
        if (count) ++count->wakes;
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
            if (count) ++count->messages;
            DispatchMessage(&m);
        }
        if (done && done()) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return;
        MsgWaitForMultipleObjects(1, &wake, FALSE, (DWORD)(left < 100 ? left : 100), QS_ALLINPUT);
    }
}

// pumpMessages: the calling thread runs its messages during the window, as a
// client's user-interface thread does; otherwise it only waits, and only the
// library's own threads work.
void SdkLive(benchmark::State& state, bool pumpMessages, bool fast = false) {
    Recorder& r = Recorder::Get(fast);
    if (!r.Ok()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    for (auto _ : state) {
        CZyviSDK sdk;
        CountingHandler handler;
        sdk.AddHandler(&handler);
        long id = sdk.Connect("127.0.0.1", r.control, kUser, r.password.c_str());
        if (id) PumpFor(Clock::now() + std::chrono::seconds(10), handler.wake, [&] { return handler.connected != 0; });
        if (!id || handler.connected != 1 || !sdk.InitLiveMode(id) ||
            !sdk.GetLiveVideo(id, ZYVI_UINT64{0xFFFFFFFFu, 0xFFFFFFFFu}, ZYVI_UINT64{0, 0})) {
            if (id) sdk.Disconnect(id);
            sdk.RemoveHandler(&handler);
            state.SkipWithError("SDK login or live start failed");
            return;
        }
        // A channel's frames begin at the clip's next key frame (one a second)
        // once its start has reached the recorder: the window opens when every
        // channel plays, so that it holds 25 frames a second of each.
        PumpFor(Clock::now() + std::chrono::seconds(10), handler.wake,
                [&] { return handler.channelsStarted.load() == kChannels; });
        if (handler.channelsStarted.load() != kChannels) {
            sdk.Disconnect(id);
            sdk.RemoveHandler(&handler);
            state.SkipWithError("not every channel played within 10 s");
            return;
        }
        PumpFor(Clock::now() + kWarmup, handler.wake);
        const double cpu0 = CpuSeconds();
        const auto wall0 = Clock::now();
        handler.counting = true;
        PumpCount pumped;
        const double ui0 = ThreadCpuSeconds();
        if (pumpMessages) PumpFor(wall0 + kWindow, handler.wake, {}, &pumped);
        else WaitForSingleObject(handler.idle, (DWORD)kWindow.count());
        const double uiCpu = ThreadCpuSeconds() - ui0;
        handler.counting = false;
        const double cpu = CpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        sdk.Disconnect(id);
        PumpFor(Clock::now() + std::chrono::milliseconds(200), handler.wake);
        sdk.RemoveHandler(&handler);
        const double bytes = (double)handler.bytes.load();
        if (bytes == 0) {
            state.SkipWithError("no live frames");
            return;
        }
        Report(state, bytes, cpu, wall);
        state.counters["frames"] = (double)handler.frames.load();
        state.counters["ui_wakes"] = (double)pumped.wakes;
        state.counters["ui_messages"] = (double)pumped.messages;
        state.counters["ui_cpu_ms"] = uiCpu * 1000.0;
        // Frames a recorder keeping time sends in the window: 25 a second a channel.
        state.counters["frames_due"] = wall * kChannels * 1000.0 / CountingHandler::kFrameMs;
        state.counters["frames_lost"] = (double)handler.lost.load();
        state.counters["frames_out_of_order"] = (double)handler.outOfOrder.load();
        // Against the raw reader at the same rate run before it: its CPU time
        // per megabyte with the system's receive buffer (vs_raw) and with the
        // library's (vs_raw_same_buffer), and at the fast rate the share of its
        // megabytes a second.
        const double mb = bytes / (1024.0 * 1024.0);
        const Result& raw = RawResult(fast, false);
        const Result& same = RawResult(fast, true);
        if (raw.cpuMsPerMb > 0) state.counters["vs_raw"] = (cpu * 1000.0 / mb) / raw.cpuMsPerMb;
        if (same.cpuMsPerMb > 0) state.counters["vs_raw_same_buffer"] = (cpu * 1000.0 / mb) / same.cpuMsPerMb;
        if (fast && raw.mbPerS > 0) state.counters["MB_per_s_of_raw"] = mb / wall / raw.mbPerS;
        if (fast && same.mbPerS > 0) state.counters["MB_per_s_of_raw_same_buffer"] = mb / wall / same.mbPerS;
    }
}

}  // namespace

void BM_RawSocket(benchmark::State& state) { RawLive(state, 0); }
// The receive buffer the library's connections ask for.
void BM_RawSocket_SdkBuffer(benchmark::State& state) { RawLive(state, (int)ZYVI_RECEIVE_SIZE); }

BENCHMARK(BM_RawSocket_SdkBuffer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSocket)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_SDK(benchmark::State& state) { SdkLive(state, false); }
void BM_SDK_PumpingMessages(benchmark::State& state) { SdkLive(state, true); }

BENCHMARK(BM_SDK)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SDK_PumpingMessages)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same channels sent as fast as each reader takes them: the most either
// can read, and its cost per megabyte at that rate.
// The library's connections ask for a receive buffer of 64 KiB, which on
// Linux also fixes the TCP window (no autotuning): the raw reader with that
// buffer is the most a connection of the library can take.
void BM_RawSocket_Fast(benchmark::State& state) { RawLive(state, 0, true); }
void BM_RawSocket_SdkBuffer_Fast(benchmark::State& state) { RawLive(state, (int)ZYVI_RECEIVE_SIZE, true); }
void BM_SDK_Fast(benchmark::State& state) { SdkLive(state, true, true); }
BENCHMARK(BM_RawSocket_Fast)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSocket_SdkBuffer_Fast)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SDK_Fast)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();

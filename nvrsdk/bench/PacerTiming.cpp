// Playback pacer output against the wall clock: 60 seconds of recorded video
// (25 frames a second, a key frame each second) are queued, the recorder's end
// is reported, and the pacer plays them out at speed 1, 4 and 16, and of
// sixteen channels at once (their frames of one moment side by side) at speed 1. Reported:
// the wall time the play-out took, the time the stream asked for (stream time
// times the speed factor) and their difference in percent.
#include <benchmark/benchmark.h>

#include <win/sync.h>
#include <zyvisdk/ZyviDelivery.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviPacer.h>
#include <zyvisdk/ZyviSDK.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr DWORD kT0 = 1700000000;
constexpr int kSeconds = 60;

struct Clock : CZyviMessageHandler {
    std::atomic<int> frames{0};
    int expected = 0;
    std::chrono::steady_clock::time_point first, last;
    long long firstMs = 0, lastMs = 0;
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ~Clock() override { CloseHandle(done); }
    void OnZyviMessage(int, int, int, void*) override {}
    void OnZyviNotify(int, int, void*) override {}
    void OnZyviStream(int, int code, void* data) override {
        if ((DWORD)code != ZYVI_MSG_PLAYBACK_VIDEO_FRAME) return;
        auto now = std::chrono::steady_clock::now();
        const BYTE* h = (const BYTE*)((ZYVI_NVR_VIDEO_DATA*)data)->pHeader;
        const long long ms = (long long)ZyviFrameTime(h) * 1000 + ZyviFrameMillisecond(h);
        const int n = ++frames;
        if (n == 1) {
            first = now;
            firstMs = ms;
        }
        last = now;
        lastMs = ms;
        if (n == expected) SetEvent(done);
    }
};

void Run(benchmark::State& state, DWORD kind, double factor, int expected, int channels = 1) {
    for (auto _ : state) {
        CZyviSDK sdk;
        Clock clock;
        clock.expected = expected;
        sdk.AddHandler(&clock);
        CZyviSessionEntry entry(1, &sdk, 1);
        entry.CreateNotifier(sdk.GetMainWindow());
        CPBControl* pacer = entry.GetPacer();
        pacer->SetMarks(0xFFFFFFF0u, 0xFFFFFFF0u, 0, 0);
        const DWORD words[4] = {channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1, 0, 0, 0};
        pacer->Start(words, kT0, kT0 + kSeconds, kT0);
        BYTE keyOnly = 0;
        BOOL pauseFirst = FALSE;
        DWORD at = kT0;
        // The caller's play after the start: a pause, then forward; both answered.
        pacer->Control(1, kind, 0, &at, &keyOnly, &pauseFirst);
        pacer->NoteRequests(2);
        pacer->Accept(TRUE);
        pacer->Accept(TRUE);
        std::vector<BYTE> frame(ZYVI_FRAME_HEADER_SIZE + 1000, 0x55);
        for (int n = 0; n < kSeconds * 25 * channels; ++n) {
            const int i = n / channels;
            ZYVI_FRAME_HEADER h{};
            h.dwLength = 1000;
            h.dwTime = kT0 + i / 25;
            h.wMillisecond = (WORD)(i % 25 * 40);
            h.byType = i % 25 == 0 ? 0 : 1;
            h.wChannel = (WORD)(n % channels + 1);
            h.dwCodec = 28;
            ZyviPutFrameHeader(frame.data(), h);
            pacer->TakeVideoFrame(frame.data(), (DWORD)frame.size());
        }
        pacer->EndReached(2);
        const bool ok = WaitForSingleObject(clock.done, (DWORD)(kSeconds * 1000 * factor) + 20000) == WAIT_OBJECT_0;
        pacer->Stop();
        sdk.RemoveHandler(&clock);
        if (!ok) {
            state.SkipWithError("the pacer did not play every frame out");
            return;
        }
        const double wall = std::chrono::duration<double, std::milli>(clock.last - clock.first).count();
        const double asked = (double)(clock.lastMs - clock.firstMs) * factor;
        state.counters["wall_ms"] = wall;
        state.counters["stream_ms_x_factor"] = asked;
        state.counters["drift_pct"] = asked > 0 ? std::fabs(wall - asked) * 100.0 / asked : 0;
        state.counters["frames"] = clock.frames.load();
        state.SetIterationTime(wall / 1000.0);
    }
}

// Speed 1 (kind 1): every frame; speed 4 (kind 3): every second key frame;
// speed 16 (kind 5): every fourth key frame.
void BM_PacerSpeed1(benchmark::State& s) { Run(s, 1, 1.0, kSeconds * 25); }
void BM_PacerSpeed4(benchmark::State& s) { Run(s, 3, 0.25, kSeconds / 2); }
void BM_PacerSpeed16(benchmark::State& s) { Run(s, 5, 0.0625, kSeconds / 4); }
void BM_PacerSpeed1SixteenChannels(benchmark::State& s) { Run(s, 1, 1.0, kSeconds * 25 * 16, 16); }

}  // namespace

BENCHMARK(BM_PacerSpeed1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacerSpeed4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacerSpeed16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacerSpeed1SixteenChannels)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

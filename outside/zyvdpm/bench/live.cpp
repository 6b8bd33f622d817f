// Live video through the manager against the decoder library alone.
//
// Manager: 16 channels (four devices of the test plug-in, four channels each)
// of 704x480 H.264 at 25 frames a second, decoded per channel and drawn into
// 16 windows of the same size; CPU time of the whole process per frame drawn
// or dropped (by a net queue or a window), and the latency from the plug-in's
// post to the paint that converts the picture into the window.
// Baseline: the same frames, 16 times over, decoded and converted to RGB by
// the decoder library on one thread; CPU time per frame. Also the same 16
// decoders on one thread taking one frame each in turn (16 decoders sharing
// the caches, as live channels do), on 16 threads at once, and on 16
// threads paced at 25 frames a second as the manager's channels are.
#include <benchmark/benchmark.h>
#include <corrimat/Axis_Decoder.h>
#include <dlfcn.h>
#include <mfc/afxwin.h>
#include <win/roots.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvrender/ZyvVideoRender.h>
#include <zyvtest/Pump.h>
#include <zyvtest/CpuTime.h>
#include <zyvtest/PluginBench.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>
#include "zyvtest/ScratchFolder.h"

namespace {

constexpr int kW = 704, kH = 480, kChannels = 16, kFrames = 250;

std::string Dir() {
    static const std::string d = zyvtest::NewScratchFolderRemovedAtExit("zyv-dpm-bench");
    return d;
}

const std::string& Video() {
    static std::string f = [] {
        std::string path = Dir() + "/d4.h264";
        std::string cmd =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=704x480:rate=25 -frames:v " +
            std::to_string(kFrames) + " -c:v libx264 -preset veryfast -b:v 1500k -g 25 -pix_fmt yuv420p " + path;
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "ffmpeg failed\n");
        return path;
    }();
    return f;
}

std::vector<std::vector<uint8_t>> Packets() {
    std::vector<std::vector<uint8_t>> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, Video().c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(fmt, nullptr);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        out.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return out;
}

// The frames decoded and the processor time per frame.
void ReportFrames(benchmark::State& state, long frames, double cpu) {
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["cpu_us_per_frame"] = frames ? cpu * 1e6 / frames : 0;
}

// Decodes one packet and converts its picture, as a channel does; true when
// a picture came out.
bool DecodeConvert(CAxis_Decoder& d, const std::vector<uint8_t>& p) {
    int w = 0, h = 0;
    if (d.DecodeVideo(const_cast<BYTE*>(p.data()), static_cast<int>(p.size()), &w, &h, 0) <= 0) return false;
    benchmark::DoNotOptimize(d.ConvertVideo());
    return true;
}

void Pump(int ms) { zyvtest::PumpMessagesOnce(static_cast<DWORD>(ms)); }

void BM_CorrimatDecodeConvert(benchmark::State& state) {
    const auto packets = Packets();
    if (packets.empty()) {
        state.SkipWithError("no video");
        return;
    }
    long frames = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = zyvtest::ProcessCpuSeconds();
        for (int ch = 0; ch < kChannels; ++ch) {
            CAxis_Decoder d;
            d.OpenCodecVideo(CODEC_ID_H264);
            for (const auto& p : packets) {
                if (DecodeConvert(d, p)) ++frames;
            }
            d.CloseCodecVideo();
        }
        cpu += zyvtest::ProcessCpuSeconds() - c0;
    }
    ReportFrames(state, frames, cpu);
}

// The same work on 16 threads at once, as the manager's channels run: shows
// what decoding side by side costs by itself.
void BM_CorrimatDecodeConvert16Threads(benchmark::State& state) {
    const auto packets = Packets();
    if (packets.empty()) {
        state.SkipWithError("no video");
        return;
    }
    std::atomic<long> frames{0};
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = zyvtest::ProcessCpuSeconds();
        std::vector<std::thread> threads;
        for (int ch = 0; ch < kChannels; ++ch)
            threads.emplace_back([&] {
                CAxis_Decoder d;
                d.OpenCodecVideo(CODEC_ID_H264);
                for (const auto& p : packets) {
                    if (DecodeConvert(d, p)) frames.fetch_add(1);
                }
                d.CloseCodecVideo();
            });
        for (auto& t : threads) t.join();
        cpu += zyvtest::ProcessCpuSeconds() - c0;
    }
    ReportFrames(state, frames.load(), cpu);
}

// The same 16 decoders on one thread, one frame of each in turn as live
// channels deliver them: what 16 decoders sharing the caches cost.
void BM_CorrimatDecodeConvertInterleaved(benchmark::State& state) {
    const auto packets = Packets();
    if (packets.empty()) {
        state.SkipWithError("no video");
        return;
    }
    long frames = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = zyvtest::ProcessCpuSeconds();
        std::vector<std::unique_ptr<CAxis_Decoder>> d(kChannels);
        for (auto& one : d) {
            one = std::make_unique<CAxis_Decoder>();
            one->OpenCodecVideo(CODEC_ID_H264);
        }
        for (const auto& p : packets)
            for (auto& one : d) {
                if (DecodeConvert(*one, p)) ++frames;
            }
        for (auto& one : d) one->CloseCodecVideo();
        cpu += zyvtest::ProcessCpuSeconds() - c0;
    }
    ReportFrames(state, frames, cpu);
}

// The same decoding and conversion paced as the manager's channels get
// their frames: 16 decoders on 16 threads, each taking one frame every 40 ms
// (four at the same moment, as the four channels of one device), for the
// manager's measured time. What a decoder costs when it waits between
// frames (its data leaves the caches), without any of the manager's work.
void BM_CorrimatDecodeConvertPaced16(benchmark::State& state) {
    const auto packets = Packets();
    if (packets.empty()) {
        state.SkipWithError("no video");
        return;
    }
    constexpr int kPerChannel = 100;  // 4 seconds at 25 frames a second
    std::atomic<long> frames{0};
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = zyvtest::ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        std::vector<std::thread> threads;
        for (int ch = 0; ch < kChannels; ++ch)
            threads.emplace_back([&, ch] {
                CAxis_Decoder d;
                d.OpenCodecVideo(CODEC_ID_H264);
                // Each device's clip starts at its own moment within the frame period.
                auto tick = start + std::chrono::milliseconds(10 * (ch / 4));
                for (int i = 0; i < kPerChannel; ++i) {
                    std::this_thread::sleep_until(tick);
                    tick += std::chrono::milliseconds(40);
                    const auto& p = packets[static_cast<size_t>(i) % packets.size()];
                    if (DecodeConvert(d, p)) frames.fetch_add(1);
                }
                d.CloseCodecVideo();
            });
        for (auto& t : threads) t.join();
        cpu += zyvtest::ProcessCpuSeconds() - c0;
    }
    ReportFrames(state, frames.load(), cpu);
}

class LatencyLog : public CZyvVideoRenderHandler {
public:
    std::vector<int64_t> samples;
    void OnVideoDrawn(CZyvVideoRender*, int64_t posted, int64_t drawn) override { samples.push_back(drawn - posted); }
};

void BM_ManagerLive16(benchmark::State& state) {
    if (!zyvtest::StartWithPlugin(state, Dir() + "/root", "sim-plugins/ZyvTestDP.so")) return;
    std::error_code ec;
    std::vector<std::string> devices;
    for (int d = 0; d < kChannels / 4; ++d) {
        devices.push_back(Dir() + "/device" + std::to_string(d) + ".h264");
        std::filesystem::create_symlink(Video(), devices.back(), ec);
    }
    const double durationS = 4.0;
    for (auto _ : state) {
        CZyvDPM* dpm = CSingleTone<CZyvDPM>::Create();
        if (dpm->LoadAllDP() != 1) {
            state.SkipWithError("test plug-in not loaded (set ZYV_BIN_DIR)");
            CSingleTone<CZyvDPM>::Destroy();
            return;
        }
        std::vector<std::unique_ptr<CWnd>> windows;
        std::vector<std::unique_ptr<CZyvNotification>> tiles;
        LatencyLog log;
        for (int i = 0; i < kChannels; ++i) {
            auto w = std::make_unique<CWnd>();
            w->CreateEx(0, "ZyvWnd", "tile", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, HWND(), nullptr);
            auto n = std::make_unique<CZyvNotification>();
            n->SetChannel(i % 4 + 1);
            n->SetFilter(0x3233);
            n->Registeration(0x7E01, devices[i / 4].c_str(), 25, 1);
            n->EnableVideoRender(RECT{0, 0, kW, kH}, w.get());
            windows.push_back(std::move(w));
            tiles.push_back(std::move(n));
        }
        // Start-up (connect, the first key frame) is left out of the measure.
        for (int i = 0; i < 200 && dpm->GetDrawnCount() < kChannels * 2; ++i) Pump(10);
        for (auto& n : tiles) n->GetVideoRender()->SetHandler(&log);
        DWORD drawn0 = 0, dropped0 = 0, posted0 = 0;
        for (auto& n : tiles) {
            posted0 += n->GetSession()->GetZyvNetQueue(n->GetChannel())->GetPostedCount();
            dropped0 += n->GetSession()->GetZyvNetQueue(n->GetChannel())->GetDroppedCount();
            drawn0 += n->GetVideoRender()->GetDrawnCount();
            dropped0 += n->GetVideoRender()->GetDroppedCount();
        }
        const double c0 = zyvtest::ProcessCpuSeconds();
        // The user-interface thread's own loop for the measured time.
        zyvtest::RunMessageLoopFor(static_cast<DWORD>(durationS * 1000));
        const double cpu = zyvtest::ProcessCpuSeconds() - c0;
        if (std::getenv("DPM_THREADS")) {
            for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
                FILE* f = fopen((e.path().string() + "/stat").c_str(), "r");
                if (!f) continue;
                char buf[1024] = {};
                fread(buf, 1, sizeof buf - 1, f);
                fclose(f);
                const char* r = strrchr(buf, ')');
                unsigned long ut = 0, st = 0;
                if (r) sscanf(r + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st);
                if (ut + st > 5) std::fprintf(stderr, "%s %lu\n", e.path().filename().c_str(), ut + st);
            }
        }
        DWORD drawn = 0, dropped = 0, posted = 0;
        for (auto& n : tiles) {
            posted += n->GetSession()->GetZyvNetQueue(n->GetChannel())->GetPostedCount();
            dropped += n->GetSession()->GetZyvNetQueue(n->GetChannel())->GetDroppedCount();
            drawn += n->GetVideoRender()->GetDrawnCount();
            dropped += n->GetVideoRender()->GetDroppedCount();
            n->GetVideoRender()->SetHandler(nullptr);
        }
        dropped -= dropped0;
        drawn -= drawn0;
        posted -= posted0;
        tiles.clear();
        windows.clear();
        CSingleTone<CZyvDPM>::Destroy();
        Pump(0);

        std::sort(log.samples.begin(), log.samples.end());
        const auto at = [&](double q) {
            return log.samples.empty()
                       ? 0.0
                       : static_cast<double>(log.samples[static_cast<size_t>(q * (log.samples.size() - 1))]);
        };
        const double frames = drawn + dropped;
        state.counters["frames_drawn"] = drawn;
        state.counters["frames_dropped"] = dropped;
        state.counters["frames_posted"] = posted;
        state.counters["cpu_us_per_frame"] = frames ? cpu * 1e6 / frames : 0;
        state.counters["latency_p50_us"] = at(0.5);
        state.counters["latency_p99_us"] = at(0.99);
        state.counters["cpu_cores_used"] = cpu / durationS;
    }
}

}  // namespace

BENCHMARK(BM_CorrimatDecodeConvert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrimatDecodeConvertInterleaved)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrimatDecodeConvert16Threads)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrimatDecodeConvertPaced16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerLive16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

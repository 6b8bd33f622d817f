// Live video through the manager against the decoder library, the
// manager's own decoder alone, and ffmpeg.
//
// The clip: 704x480 H.264 at 25 frames a second as a recorder sends it.
// Manager: 16 channels (four devices of the test plug-in, four channels
// each) paced by the plug-in, decoded per channel on the channel's thread;
// without windows (decoding only), drawn into 16 windows of the picture's
// size, or into 16 windows of the size a tile of a 16-tile wall in a view
// of 1920 x 1080 draws its picture at. CPU time of the whole process per
// frame decoded, drawn or dropped (by a net queue or a window), and the
// latency from the plug-in's post to the paint that converts the picture
// into the window; vs_ffmpeg: that time over ffmpeg's of the same run.
// ffmpeg: 16 `ffmpeg -threads 1` processes decoding the clip (four times
// over) flat out at once on the same cores, to the null output, with and
// without conversion to BGRA; the children's CPU time per frame, less their
// start-up.
// The manager's decoder alone: 16 decoders on 16 threads flat out, and
// paced at 25 frames a second as the manager's channels are; and one
// decoder paced on a core kept busy, which tells the decoder's data coming
// back into the caches from a core waking up.
// The decoder library: the same frames, 16 times over, decoded and
// converted to RGB on one thread; the same 16 decoders on one thread taking
// one frame each in turn, on 16 threads at once, and on 16 threads paced.
#include <benchmark/benchmark.h>
#include <corrimat/Axis_Decoder.h>
#include <dlfcn.h>
#include <mfc/afxwin.h>
#include <win/roots.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvrender/ZyvVideoRender.h>
#include <zyvtest/Clip.h>
#include <zyvtest/CpuTime.h>
#include <zyvtest/PluginBench.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>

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

namespace {

constexpr int kW = 704, kH = 480, kChannels = 16, kFrames = 250;

std::string Dir() {
    static const std::string d = zyvtest::NewScratchFolderRemovedAtExit("zyv-dpm-bench");
    return d;
}

const std::string& Video() {
    static std::string f = [] {
        std::string path = Dir() + "/d4.h264";
        // A recorder's stream as the simulated recorder sends it: baseline
        // profile, no B-frames, a key frame every second, 1.5 Mbit/s.
        std::string cmd =
            "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=704x480:rate=25 -frames:v " +
            std::to_string(kFrames) +
            " -pix_fmt yuv420p -c:v libx264 -preset ultrafast -profile:v baseline -g 25 -keyint_min 25 "
            "-sc_threshold 0 -bf 0 -threads 1 -b:v 1500k -maxrate 1500k -bufsize 1500k " +
            path;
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

using Clip = std::vector<std::vector<uint8_t>>;

// Runs work(clip, channel, start) on `channels` threads at once, start a
// moment after the threads are made; the frames the calls return and the
// process's processor time per frame are reported.
template <typename Work>
void OnThreads(benchmark::State& state, int channels, Work work) {
    const Clip packets = Packets();
    if (packets.empty()) {
        state.SkipWithError("no video");
        return;
    }
    std::atomic<long> frames{0};
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = zyvtest::ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        std::vector<std::thread> threads;
        for (int ch = 0; ch < channels; ++ch)
            threads.emplace_back([&, ch] { frames.fetch_add(work(packets, ch, start)); });
        for (auto& t : threads) t.join();
        cpu += zyvtest::ProcessCpuSeconds() - c0;
    }
    ReportFrames(state, frames.load(), cpu);
}

// The paced channels' clock: each device's clip starts at its own moment
// within the frame period (the four channels of one device at the same
// moment), a frame every 40 ms.
std::chrono::steady_clock::time_point FirstTick(std::chrono::steady_clock::time_point start, int channel) {
    return start + std::chrono::milliseconds(10 * (channel / 4));
}
constexpr auto kPeriod = std::chrono::milliseconds(40);
constexpr int kPerChannel = 100;  // 4 seconds at 25 frames a second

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
    OnThreads(state, kChannels, [](const Clip& packets, int, auto) {
        long frames = 0;
        CAxis_Decoder d;
        d.OpenCodecVideo(CODEC_ID_H264);
        for (const auto& p : packets) frames += DecodeConvert(d, p);
        d.CloseCodecVideo();
        return frames;
    });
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
    OnThreads(state, kChannels, [](const Clip& packets, int ch, auto start) {
        long frames = 0;
        CAxis_Decoder d;
        d.OpenCodecVideo(CODEC_ID_H264);
        auto tick = FirstTick(start, ch);
        for (int i = 0; i < kPerChannel; ++i, tick += kPeriod) {
            std::this_thread::sleep_until(tick);
            frames += DecodeConvert(d, packets[static_cast<size_t>(i) % packets.size()]);
        }
        d.CloseCodecVideo();
        return frames;
    });
}

// The manager's own decoder without the manager: `channels` decoders on as
// many threads, each taking one frame every 40 ms as
// BM_CorrimatDecodeConvertPaced16 does, decoding only; also the processor
// time inside the decode calls alone. What pacing costs the decoding itself.
// busy: the threads wait by spinning instead of sleeping, so their core
// never idles between frames; what is left of the cost then is the
// decoder's data coming back into the caches.
void CodecDecodePaced(benchmark::State& state, int channels, bool busy) {
    std::atomic<long> inCall{0};
    OnThreads(state, channels, [&](const Clip& packets, int ch, auto start) {
        long frames = 0;
        CZyvCodec codec;
        codec.Open(ZYV_CODEC_H264, nullptr);
        auto tick = FirstTick(start, ch);
        for (int i = 0; i < kPerChannel; ++i, tick += kPeriod) {
            if (busy)
                while (std::chrono::steady_clock::now() < tick) {
                }
            else
                std::this_thread::sleep_until(tick);
            const auto& p = packets[static_cast<size_t>(i) % packets.size()];
            timespec a, b;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
            frames += codec.Decode(p.data(), static_cast<int>(p.size())) ? 1 : 0;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
            inCall.fetch_add((b.tv_sec - a.tv_sec) * 1000000000L + (b.tv_nsec - a.tv_nsec));
        }
        return frames;
    });
    if (!state.counters.count("frames")) return;  // skipped
    // Spinning threads' time says nothing: only the decode calls' is given.
    if (busy) state.counters.erase("cpu_us_per_frame");
    const double frames = state.counters["frames"];
    state.counters["in_decode_us_per_frame"] = frames > 0 ? static_cast<double>(inCall.load()) / 1e3 / frames : 0;
}

void BM_CodecDecodePaced16(benchmark::State& state) { CodecDecodePaced(state, kChannels, false); }
// One decoder alone on a core kept busy.
void BM_CodecDecodePaced1Busy(benchmark::State& state) { CodecDecodePaced(state, 1, true); }

// The same decoders flat out: each thread decodes its clip without waiting.
void BM_CodecDecode16Threads(benchmark::State& state) {
    OnThreads(state, kChannels, [](const Clip& packets, int, auto) {
        long frames = 0;
        CZyvCodec codec;
        codec.Open(ZYV_CODEC_H264, nullptr);
        for (const auto& p : packets) frames += codec.Decode(p.data(), static_cast<int>(p.size())) ? 1 : 0;
        return frames;
    });
}

class LatencyLog : public CZyvVideoRenderHandler {
public:
    std::vector<int64_t> samples;
    void OnVideoDrawn(CZyvVideoRender*, int64_t posted, int64_t drawn) override { samples.push_back(drawn - posted); }
};

// The clip four times over, for ffmpeg: its start-up weighs less.
constexpr int kFfmpegLoops = 4;
const std::string& LongVideo() {
    static const std::string f = [] {
        const std::string path = Dir() + "/d4x" + std::to_string(kFfmpegLoops) + ".h264";
        std::string cmd = "cat";
        for (int i = 0; i < kFfmpegLoops; ++i) cmd += " '" + Video() + "'";
        if (std::system((cmd + " > '" + path + "'").c_str()) != 0) std::fprintf(stderr, "no long clip\n");
        return path;
    }();
    return f;
}

// The long clip's frames decoded by 16 ffmpeg processes at once (inheriting
// this process's cores), with arguments between the input and the null
// output; processor time of the children per frame, less that of the same
// processes decoding one frame (their start-up and the probe of the input).
double FfmpegCpuPerFrame(const std::string& output) {
    const auto run = [&](const std::string& frames) {
        std::string cmd;
        for (int i = 0; i < kChannels; ++i)
            cmd += "ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i '" + LongVideo() + "' " + frames +
                   output + " -f null - & ";
        cmd += "wait";
        const double c0 = zyvtest::ChildrenCpuSeconds();
        zyvtest::RunShell(cmd);
        return zyvtest::ChildrenCpuSeconds() - c0;
    };
    const double start = run("-frames:v 1 ");
    const double all = run("");
    return (all - start) * 1e6 / (kChannels * (kFfmpegLoops * kFrames - 1));
}

// The two ffmpeg figures of this run, which the manager's are given against.
double g_ffmpegDecode = 0, g_ffmpegBgra = 0;

void BM_FfmpegDecode16(benchmark::State& state) {
    for (auto _ : state) state.counters["cpu_us_per_frame"] = g_ffmpegDecode = FfmpegCpuPerFrame("");
}

// The same with every picture converted to 32-bit BGRA at its own size.
void BM_FfmpegDecodeBgra16(benchmark::State& state) {
    for (auto _ : state) state.counters["cpu_us_per_frame"] = g_ffmpegBgra = FfmpegCpuPerFrame("-pix_fmt bgra");
}

// The manager's live path: 16 channels (four devices of the test plug-in,
// four channels each) paced at 25 frames a second by the plug-in, each
// decoded on its channel's thread. width x height > 0: each channel is drawn
// into a window of that size (the picture converted and scaled to it);
// 0 x 0: bare notifications without windows (decoding only).
void ManagerLive(benchmark::State& state, int width, int height) {
    if (!zyvtest::StartWithPlugin(state, Dir() + "/root", "sim-plugins/ZyvTestDP.so")) return;
    std::error_code ec;
    std::vector<std::string> devices;
    for (int d = 0; d < kChannels / 4; ++d) {
        devices.push_back(Dir() + "/device" + std::to_string(d) + ".h264");
        std::filesystem::create_symlink(Video(), devices.back(), ec);
    }
    const bool windowed = width > 0 && height > 0;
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
            auto n = std::make_unique<CZyvNotification>();
            n->SetChannel(i % 4 + 1);
            n->SetFilter(0x3233);
            n->Registeration(0x7E01, devices[i / 4].c_str(), 25, 1);
            if (windowed) {
                auto w = std::make_unique<CWnd>();
                w->CreateEx(0, "ZyvWnd", "tile", WS_POPUP | WS_VISIBLE, 0, 0, width, height, HWND(), nullptr);
                n->EnableVideoRender(RECT{0, 0, width, height}, w.get());
                windows.push_back(std::move(w));
            }
            tiles.push_back(std::move(n));
        }
        const auto decodedBy = [](CZyvNotification& n) -> DWORD {
            CZyvCodec* c = n.GetSession() ? n.GetSession()->GetZyvVCodec(n.GetChannel()) : nullptr;
            return c ? c->GetDecodeCount() : 0;
        };
        const auto decoded = [&] {
            DWORD count = 0;
            for (auto& n : tiles) count += decodedBy(*n);
            return count;
        };
        // Start-up (connect, each channel's first key frame) is left out of the measure.
        const auto going = [&] {
            for (auto& n : tiles)
                if ((windowed ? n->GetVideoRender()->GetDrawnCount() : decodedBy(*n)) < 2) return false;
            return true;
        };
        for (int i = 0; i < 500 && !going(); ++i) Pump(10);
        if (windowed)
            for (auto& n : tiles) n->GetVideoRender()->SetHandler(&log);
        const auto count = [&](DWORD* posted, DWORD* dropped, DWORD* drawn) {
            *posted = *dropped = *drawn = 0;
            for (auto& n : tiles) {
                CZyvNetQueue* q = n->GetSession()->GetZyvNetQueue(n->GetChannel());
                *posted += q->GetPostedCount();
                *dropped += q->GetDroppedCount();
                if (!windowed) continue;
                *drawn += n->GetVideoRender()->GetDrawnCount();
                *dropped += n->GetVideoRender()->GetDroppedCount();
            }
            if (!windowed) *drawn = decoded();
        };
        DWORD posted0, dropped0, drawn0;
        count(&posted0, &dropped0, &drawn0);
        const double c0 = zyvtest::ProcessCpuSeconds();
        // The user-interface thread's own loop for the measured time.
        zyvtest::RunMessageLoopFor(static_cast<DWORD>(durationS * 1000));
        const double cpu = zyvtest::ProcessCpuSeconds() - c0;
        DWORD posted, dropped, drawn;
        count(&posted, &dropped, &drawn);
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
        if (windowed)
            for (auto& n : tiles) n->GetVideoRender()->SetHandler(nullptr);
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
        state.counters[windowed ? "frames_drawn" : "frames_decoded"] = drawn;
        state.counters["frames_dropped"] = dropped;
        state.counters["frames_posted"] = posted;
        state.counters["cpu_us_per_frame"] = frames ? cpu * 1e6 / frames : 0;
        if (windowed) {
            state.counters["latency_p50_us"] = at(0.5);
            state.counters["latency_p99_us"] = at(0.99);
        }
        state.counters["cpu_cores_used"] = cpu / durationS;
        // Against ffmpeg decoding flat out: without windows, its decode; with
        // windows, its decode with the conversion to BGRA.
        const double ffmpeg = windowed ? g_ffmpegBgra : g_ffmpegDecode;
        if (ffmpeg > 0 && frames > 0) state.counters["vs_ffmpeg"] = cpu * 1e6 / frames / ffmpeg;
    }
}

void BM_ManagerLive16(benchmark::State& state) { ManagerLive(state, kW, kH); }
// The picture of a tile of a 16-tile wall in a view of 1920 x 1080 (its
// stream's shape kept, the tile's text strips beside it).
void BM_ManagerLive16Tiles(benchmark::State& state) { ManagerLive(state, 332, 227); }
void BM_ManagerDecode16(benchmark::State& state) { ManagerLive(state, 0, 0); }

}  // namespace

BENCHMARK(BM_CorrimatDecodeConvert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrimatDecodeConvertInterleaved)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrimatDecodeConvert16Threads)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrimatDecodeConvertPaced16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecDecode16Threads)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecDecodePaced16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecDecodePaced1Busy)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegDecode16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegDecodeBgra16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerDecode16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerLive16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerLive16Tiles)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Decoding and converting a 720p H.264 clip to RGB32 through CAxis_Decoder,
// against ffmpeg doing the same work (one decoding thread, conversion to bgra,
// output discarded) with the same libavcodec.
//
// ffmpeg's start-up is taken out: it runs on the clip and on the clip's first
// half, and the difference of the two times is the cost of the second half's
// frames.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "../tests/decoder/fixtures.h"
#include "corrimat/Axis_Decoder.h"

namespace {

constexpr int kFrames = 250;  // 10 s at 25 frames a second

struct Clip {
    std::string full, half;
    std::vector<std::vector<uint8_t>> frames;
};

const Clip& TheClip() {
    static Clip c = [] {
        Clip k;
        k.full = fixtures::PathOf("720p.h264");
        k.half = fixtures::PathOf("720p-half.h264");
        std::string enc = " -c:v libx264 -preset medium -bf 0 -pix_fmt yuv420p -b:v 3M -f h264 ";
        if (!fixtures::Ffmpeg("-f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v " + std::to_string(kFrames) + enc +
                              k.full) ||
            !fixtures::Ffmpeg("-i " + k.full + " -c copy -frames:v " + std::to_string(kFrames / 2) + " -f h264 " +
                              k.half))
            std::abort();
        k.frames = fixtures::SplitFrames(fixtures::ReadFile(k.full), AV_CODEC_ID_H264);
        return k;
    }();
    return c;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double RunFfmpeg(const std::string& file) {
    auto t0 = std::chrono::steady_clock::now();
    if (!fixtures::Ffmpeg("-threads 1 -filter_threads 1 -i " + file + " -pix_fmt bgra -f null -")) std::abort();
    return Seconds(std::chrono::steady_clock::now() - t0);
}

void BM_CorrimatDecodeToRgb32(benchmark::State& state) {
    const Clip& c = TheClip();
    long pictures = 0;
    for (auto _ : state) {
        CAxis_Decoder d;
        d.OpenCodecVideo(CODEC_ID_H264);
        for (auto& f : c.frames) {
            int w, h;
            if (d.DecodeVideo(const_cast<BYTE*>(f.data()), int(f.size()), &w, &h, 0)) {
                benchmark::DoNotOptimize(d.ConvertVideo());
                ++pictures;
            }
        }
    }
    state.counters["fps"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CorrimatDecodeToRgb32)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_FfmpegDecodeToBgra(benchmark::State& state) {
    const Clip& c = TheClip();
    double perHalf = 0;
    for (auto _ : state) {
        double full = RunFfmpeg(c.full);
        double half = RunFfmpeg(c.half);
        state.SetIterationTime(full - half);
        perHalf += full - half;
    }
    state.counters["fps"] = benchmark::Counter(double(kFrames - kFrames / 2) * double(state.iterations()) / perHalf);
}
BENCHMARK(BM_FfmpegDecodeToBgra)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();

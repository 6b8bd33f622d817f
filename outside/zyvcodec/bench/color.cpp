// Converting a 704x480 picture to BGRA at its own size, into 16 windows'
// worth of rows one after the other (as a wall of 16 tiles paints): the
// colour space's conversion against FFmpeg's scaler doing the same work.
// The wall's case: the 16 tiles' places in one window's buffer of 2826
// pixels a row (a row 8 bytes past a multiple of 32 bytes, so the rows of
// one tile start at four different places in their blocks). And the
// pictures a full wall shows smaller than the stream.
#include <benchmark/benchmark.h>
#include <zyvcodec/ZyvCodec.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kW = 704, kH = 480, kTargets = 16;

CZyvPicturePtr Picture() {
    CZyvPicturePtr p = CZyvPicture::Create(kW, kH);
    std::mt19937 rng(1);
    for (int plane = 0; plane < 3; ++plane) {
        int stride = 0;
        BYTE* d = p->GetPlane(plane, &stride);
        for (int y = 0; y < (plane ? kH / 2 : kH); ++y)
            for (int x = 0; x < (plane ? kW / 2 : kW); ++x) d[y * stride + x] = static_cast<BYTE>(rng());
    }
    return p;
}

std::vector<std::vector<uint8_t>>& Targets() {
    static std::vector<std::vector<uint8_t>> t(kTargets, std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 4 + 64));
    return t;
}

// The rows of target i, offset bytes past a 32-byte boundary (a tile's
// place in its window's buffer can be anywhere).
uint8_t* Rows(int i, int offset) {
    uint8_t* p = Targets()[static_cast<size_t>(i % kTargets)].data();
    return p + ((32 - reinterpret_cast<uintptr_t>(p) % 32) % 32) + offset;
}

void BM_ColorSpaceToBGRA(benchmark::State& state) {
    CZyvPicturePtr p = Picture();
    CZyvColorSpace cs;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cs.ToBGRA(*p, Rows(i++, static_cast<int>(state.range(0))), kW * 4, kW, kH));
    state.counters["vector_path"] = CZyvColorSpace::HasVectorPath() ? 1 : 0;
}

void BM_ScalerToBGRA(benchmark::State& state) {
    CZyvPicturePtr p = Picture();
    const AVFrame* f = p->GetFrame();
    SwsContext* sws =
        sws_getContext(kW, kH, AV_PIX_FMT_YUV420P, kW, kH, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    int i = 0;
    for (auto _ : state) {
        uint8_t* dst[4] = {Rows(i++, static_cast<int>(state.range(0))), nullptr, nullptr, nullptr};
        int strides[4] = {kW * 4, 0, 0, 0};
        benchmark::DoNotOptimize(sws_scale(sws, f->data, f->linesize, 0, kH, dst, strides));
    }
    sws_freeContext(sws);
}

// The tiles' pictures at their places in the wall's window: 4 x 4 tiles of
// 706 x 525 (a 2-pixel gap, 43 rows of text under each picture) from (2, 2).
constexpr int kWallW = 4 * (kW + 2) + 2, kWallH = 4 * (kH + 43 + 2) + 2;

uint8_t* WallTile(int i) {
    static std::vector<uint8_t> buf(static_cast<size_t>(kWallW) * kWallH * 4 + 64);
    uint8_t* base = buf.data() + ((32 - reinterpret_cast<uintptr_t>(buf.data()) % 32) % 32);
    const int x = 2 + (i % 4) * (kW + 2), y = 2 + (i / 4 % 4) * (kH + 43 + 2);
    return base + (static_cast<size_t>(y) * kWallW + x) * 4;
}

void BM_ColorSpaceToBGRAWall(benchmark::State& state) {
    CZyvPicturePtr p = Picture();
    CZyvColorSpace cs;
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cs.ToBGRA(*p, WallTile(i++), kWallW * 4, kW, kH));
}

// The same, each time another of 40 pictures (20 MB in all), as a wall's
// pictures come: decoded a while ago on other threads, seldom in this
// thread's cache any more.
void BM_ColorSpaceToBGRAWallCold(benchmark::State& state) {
    std::vector<CZyvPicturePtr> pictures;
    for (int k = 0; k < 40; ++k) pictures.push_back(Picture());
    CZyvColorSpace cs;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cs.ToBGRA(*pictures[static_cast<size_t>(i % 40)], WallTile(i), kWallW * 4, kW, kH));
        ++i;
    }
}

void BM_ScalerToBGRAWall(benchmark::State& state) {
    CZyvPicturePtr p = Picture();
    const AVFrame* f = p->GetFrame();
    SwsContext* sws =
        sws_getContext(kW, kH, AV_PIX_FMT_YUV420P, kW, kH, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    int i = 0;
    for (auto _ : state) {
        uint8_t* dst[4] = {WallTile(i++), nullptr, nullptr, nullptr};
        int strides[4] = {kWallW * 4, 0, 0, 0};
        benchmark::DoNotOptimize(sws_scale(sws, f->data, f->linesize, 0, kH, dst, strides));
    }
    sws_freeContext(sws);
}

// A tile of a full wall in a view of 1920 x 1080: the picture made smaller
// (16 tiles: 332 x 227; 64 tiles: 134 x 92 from 352 x 240) in the same
// conversion, against the scaler's bilinear scaling to BGRA.
void BM_ColorSpaceToBGRAScaled(benchmark::State& state) {
    CZyvPicturePtr p = Picture();
    CZyvColorSpace cs;
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cs.ToBGRA(*p, Rows(i++, 0), w * 4, w, h));
}

// The same, each time another of 40 pictures (as BM_ColorSpaceToBGRAWallCold):
// a wall's tile scaling the decoder's picture where it paints.
void BM_ColorSpaceToBGRAScaledCold(benchmark::State& state) {
    std::vector<CZyvPicturePtr> pictures;
    for (int k = 0; k < 40; ++k) pictures.push_back(Picture());
    CZyvColorSpace cs;
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cs.ToBGRA(*pictures[static_cast<size_t>(i % 40)], Rows(i, 0), w * 4, w, h));
        ++i;
    }
}

void BM_ScalerToBGRAScaled(benchmark::State& state) {
    CZyvPicturePtr p = Picture();
    const AVFrame* f = p->GetFrame();
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    SwsContext* sws =
        sws_getContext(kW, kH, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const int stride = (w + 7) / 8 * 8 * 4;
    int i = 0;
    for (auto _ : state) {
        uint8_t* dst[4] = {Rows(i++, 0), nullptr, nullptr, nullptr};
        int strides[4] = {stride, 0, 0, 0};
        benchmark::DoNotOptimize(sws_scale(sws, f->data, f->linesize, 0, kH, dst, strides));
    }
    sws_freeContext(sws);
}

}  // namespace

// Argument: bytes the rows start past a 32-byte boundary.
BENCHMARK(BM_ScalerToBGRA)->Arg(0)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorSpaceToBGRA)->Arg(0)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScalerToBGRAWall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorSpaceToBGRAWall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorSpaceToBGRAWallCold)->Unit(benchmark::kMicrosecond);
// Arguments: the size drawn.
BENCHMARK(BM_ScalerToBGRAScaled)->Args({332, 227})->Args({134, 92})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorSpaceToBGRAScaled)->Args({332, 227})->Args({134, 92})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorSpaceToBGRAScaledCold)->Args({332, 227})->Args({134, 92})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

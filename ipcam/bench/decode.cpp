// Decoding into YUY2: MPEG-4 704x480 through CVendrilacDecoder (XviD) and
// JPEG 640x480 (libjpeg-turbo), against libavcodec's decoders with sws_scale
// to YUYV422 on the same frames, one thread each; for MPEG-4 also with the
// decoders opened once.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
#include <libavutil/imgutils.h>
}

#include <cstdlib>
#include <string>
#include <vector>

#include "camkit/Media.h"
#include "cgicam/CgiCam.h"
#include "vendrilac/VendrilacDecoder.h"

namespace {

struct Frames {
    std::vector<std::string> mpeg4, jpeg;
};

const Frames& TheFrames() {
    static Frames f = [] {
        Frames k;
        std::string es, error;
        if (!camkit::MakeMpeg4Elementary(704, 480, 25, 100, 25, &es, &error)) std::abort();
        k.mpeg4 = cgicam::CameraMpeg4Frames(es);
        if (!camkit::MakeJpegFrames(640, 480, 20, &k.jpeg, &error)) std::abort();
        return k;
    }();
    return f;
}

using Bytes = std::vector<unsigned char>;

std::vector<Bytes> Copies(const std::vector<std::string>& frames) {
    std::vector<Bytes> data;
    for (const auto& f : frames) data.emplace_back(f.begin(), f.end());
    return data;
}

// Decodes every frame once; aborts on an error.
void DecodeAll(CVendrilacDecoder& d, std::vector<Bytes>& data, unsigned char* picture, std::size_t* count) {
    for (auto& f : data) {
        int type = 0;
        if (d.DecodeVideo(f.data(), static_cast<int>(f.size()), picture, &type) != 0) std::abort();
        ++*count;
    }
    benchmark::DoNotOptimize(picture);
}

void Ours(benchmark::State& state, bool mpeg4) {
    const int w = mpeg4 ? 704 : 640, h = 480;
    Bytes picture(static_cast<std::size_t>(w) * h * 2);
    auto data = Copies(mpeg4 ? TheFrames().mpeg4 : TheFrames().jpeg);
    std::size_t count = 0;
    for (auto _ : state) {
        CVendrilacDecoder d;
        if (d.Open(mpeg4 ? 1 : 2, w, h, 0) != 0) std::abort();
        DecodeAll(d, data, picture.data(), &count);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}

// The same with the decoder opened once before the iterations: the frames'
// decoding alone, without an open and its buffers' first use per pass.
void OursOpenOnce(benchmark::State& state) {
    Bytes picture(static_cast<std::size_t>(704) * 480 * 2);
    auto data = Copies(TheFrames().mpeg4);
    CVendrilacDecoder d;
    if (d.Open(1, 704, 480, 0) != 0) std::abort();
    std::size_t count = 0;
    for (auto _ : state) DecodeAll(d, data, picture.data(), &count);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}

// libavcodec's decoder with one thread and sws_scale to YUYV422.
struct Libav {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVCodecContext* ctx = nullptr;
    SwsContext* sws = nullptr;
    int w, h;
    Bytes picture;

    Libav(int width, int height) : w(width), h(height), picture(static_cast<std::size_t>(width) * height * 2) {}
    ~Libav() {
        Close();
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    void Open(AVCodecID id) {
        const AVCodec* codec = avcodec_find_decoder(id);
        ctx = avcodec_alloc_context3(codec);
        ctx->thread_count = 1;
        ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(ctx, codec, nullptr) < 0) std::abort();
    }
    void Close() {
        sws_freeContext(sws);
        sws = nullptr;
        avcodec_free_context(&ctx);
    }
    // Each frame decoded and converted; aborts on an error.
    void DecodeAll(const std::vector<std::string>& frames, std::size_t* count) {
        for (const auto& f : frames) {
            pkt->data = reinterpret_cast<uint8_t*>(const_cast<char*>(f.data()));
            pkt->size = static_cast<int>(f.size());
            if (avcodec_send_packet(ctx, pkt) < 0) std::abort();
            while (avcodec_receive_frame(ctx, frame) == 0) {
                sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           w, h, AV_PIX_FMT_YUYV422, SWS_POINT, nullptr, nullptr, nullptr);
                uint8_t* dst[1] = {picture.data()};
                int stride[1] = {w * 2};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                ++*count;
            }
        }
        benchmark::DoNotOptimize(picture.data());
    }
};

void Libavcodec(benchmark::State& state, bool mpeg4) {
    const auto& frames = mpeg4 ? TheFrames().mpeg4 : TheFrames().jpeg;
    Libav lav(mpeg4 ? 704 : 640, 480);
    std::size_t count = 0;
    for (auto _ : state) {
        lav.Open(mpeg4 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_MJPEG);
        lav.DecodeAll(frames, &count);
        avcodec_send_packet(lav.ctx, nullptr);
        while (avcodec_receive_frame(lav.ctx, lav.frame) == 0) ++count;
        lav.Close();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}

void LibavcodecOpenOnce(benchmark::State& state) {
    Libav lav(704, 480);
    lav.Open(AV_CODEC_ID_MPEG4);
    std::size_t count = 0;
    for (auto _ : state) lav.DecodeAll(TheFrames().mpeg4, &count);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}

void BM_Mpeg4_704x480_Vendrilac(benchmark::State& s) { Ours(s, true); }
void BM_Mpeg4_704x480_Libavcodec(benchmark::State& s) { Libavcodec(s, true); }
void BM_Jpeg_640x480_Vendrilac(benchmark::State& s) { Ours(s, false); }
void BM_Jpeg_640x480_Libavcodec(benchmark::State& s) { Libavcodec(s, false); }
BENCHMARK(BM_Mpeg4_704x480_Vendrilac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpeg4_704x480_Libavcodec)->Unit(benchmark::kMillisecond);
BENCHMARK(OursOpenOnce)->Name("BM_Mpeg4_704x480_OpenOnce_Vendrilac")->Unit(benchmark::kMillisecond);
BENCHMARK(LibavcodecOpenOnce)->Name("BM_Mpeg4_704x480_OpenOnce_Libavcodec")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_640x480_Vendrilac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_640x480_Libavcodec)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

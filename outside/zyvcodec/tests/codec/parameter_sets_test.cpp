// H.264 streams repeat their parameter sets before every key frame; the
// decoder is given them only when they differ from the ones it has, and
// decodes every picture as FFmpeg does from the whole stream.
#include <zyvtest/ScratchFolder.h>
#include <gtest/gtest.h>
#include <zyvcodec/ZyvCodec.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Frame = std::vector<BYTE>;

// One clip of the given size and x264 options, a key frame every third
// frame (each with its parameter sets), cut into access units at their
// delimiters.
std::vector<Frame> Clip(const std::string& dir, const std::string& size, const std::string& x264) {
    const std::string f = dir + "/clip-" + size + "-" + std::to_string(x264.size()) + ".h264";
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=" + size +
                            ":rate=25 -frames:v 12 -pix_fmt yuv420p -c:v libx264 -tune zerolatency -bf 0 -g 3 "
                            "-keyint_min 3 -sc_threshold 0 -x264-params " +
                            x264 + " -bsf:v h264_metadata=aud=insert -f h264 " + f;
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(f, std::ios::binary);
    const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<Frame> frames;
    const BYTE aud[] = {0, 0, 0, 1, 9};
    for (size_t at = 0; at < bytes.size();) {
        auto next = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1, bytes.end(), aud, aud + 5);
        const size_t end = static_cast<size_t>(next - bytes.begin());
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at), next);
        at = end;
    }
    return frames;
}

// A picture's three planes, row by row without their padding.
std::vector<BYTE> Planes(const AVFrame* f) {
    std::vector<BYTE> out;
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (f->width + 1) / 2 : f->width, h = p ? (f->height + 1) / 2 : f->height;
        for (int y = 0; y < h; ++y) {
            const BYTE* row = f->data[p] + static_cast<std::ptrdiff_t>(y) * f->linesize[p];
            out.insert(out.end(), row, row + w);
        }
    }
    return out;
}

// FFmpeg's own decode of the frames, each as it stands.
std::vector<std::vector<BYTE>> Reference(const std::vector<Frame>& frames) {
    std::vector<std::vector<BYTE>> pictures;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    ctx->flags2 |= AV_CODEC_FLAG2_FAST;
    if (avcodec_open2(ctx, codec, nullptr) < 0) return pictures;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    for (const Frame& frame : frames) {
        if (av_new_packet(pkt, static_cast<int>(frame.size())) < 0) break;
        std::memcpy(pkt->data, frame.data(), frame.size());
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(ctx, f) == 0) pictures.push_back(Planes(f));
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return pictures;
}

TEST(CodecParameterSets, RepeatedSetsAreGivenOnceAndChangedOnesAgain) {
    const std::string dir = zyvtest::NewScratchFolder("zyv-codec-sets");
    ASSERT_FALSE(dir.empty());
    struct Part {
        const char* size;
        const char* x264;
    };
    struct Case {
        const char* name;
        std::vector<Part> parts;  // clips one after another in one stream
    };
    const Case cases[] = {
        {"one clip", {{"320x240", "cabac=1"}}},
        {"another size and back", {{"320x240", "cabac=1"}, {"176x144", "cabac=1"}, {"320x240", "cabac=1"}}},
        // The same sequence set with another picture set (its entropy coding).
        {"another picture set and back", {{"320x240", "cabac=1"}, {"320x240", "cabac=0"}, {"320x240", "cabac=1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> stream;
        for (const Part& p : c.parts) {
            const std::vector<Frame> clip = Clip(dir, p.size, p.x264);
            ASSERT_EQ(clip.size(), 12u) << "ffmpeg could not make the clip " << p.size << " " << p.x264;
            stream.insert(stream.end(), clip.begin(), clip.end());
        }
        const std::vector<std::vector<BYTE>> reference = Reference(stream);
        ASSERT_EQ(reference.size(), stream.size());
        CZyvCodec codec;
        ASSERT_TRUE(codec.Open(ZYV_CODEC_H264, nullptr));
        size_t n = 0;
        for (const Frame& frame : stream) {
            CZyvPicturePtr picture;
            ASSERT_TRUE(codec.Decode(frame.data(), static_cast<int>(frame.size()), &picture)) << "frame " << n;
            ASSERT_TRUE(picture);
            EXPECT_TRUE(Planes(picture->GetFrame()) == reference[n]) << "frame " << n << " differs";
            ++n;
        }
        // Four key frames a clip, each with its sets: given once a clip.
        EXPECT_EQ(codec.GetParameterSetsGiven(), c.parts.size());
        EXPECT_EQ(codec.GetErrorCount(), 0u);
        // A decoder opened again is given the sets again.
        ASSERT_TRUE(codec.Open(ZYV_CODEC_H264, nullptr));
        EXPECT_TRUE(codec.Decode(stream[0].data(), static_cast<int>(stream[0].size())));
        EXPECT_EQ(codec.GetParameterSetsGiven(), c.parts.size() + 1);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

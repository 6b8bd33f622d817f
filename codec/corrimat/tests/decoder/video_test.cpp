// Video decoding and conversion against ffmpeg's own decoding of the same clips.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "corrimat/Axis_Decoder.h"
#include "deinterlace.h"
#include "fixtures.h"

namespace {

struct Clip {
    const char* name;
    CodecID id;
    AVCodecID parser;
    const char* encode;  // ffmpeg output options
    const char* file;
};

// Each clip is one second at 176x144 except where a size is given.
const Clip kClips[] = {
    {"h264", CODEC_ID_H264, AV_CODEC_ID_H264, "-c:v libx264 -preset veryfast -bf 0 -pix_fmt yuv420p -f h264", "c.h264"},
    {"mpeg4", CODEC_ID_MPEG4, AV_CODEC_ID_MPEG4, "-c:v mpeg4 -q:v 4 -f m4v", "c.m4v"},
    {"mjpeg420", CODEC_ID_MJPEG, AV_CODEC_ID_MJPEG, "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p -f mjpeg", "c420.mjpg"},
    {"mjpeg422", CODEC_ID_MJPEG, AV_CODEC_ID_MJPEG, "-c:v mjpeg -q:v 3 -pix_fmt yuvj422p -f mjpeg", "c422.mjpg"},
};

struct Made {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> reference;  // ffmpeg's BGRA frames, one after the other
};

Made MakeClip(const Clip& c, const char* size = "176x144", const char* src = "testsrc2") {
    Made m;
    std::string file = fixtures::PathOf(std::string(size) + "-" + src + "-" + c.file);
    std::string ref = file + ".bgra";
    if (!fixtures::Ffmpeg(std::string("-f lavfi -i ") + src + "=size=" + size + ":rate=25 -t 1 " + c.encode + " " +
                          file) ||
        !fixtures::Ffmpeg("-threads 1 -i " + file + " -pix_fmt bgra -f rawvideo " + ref))
        return m;
    m.frames = fixtures::SplitFrames(fixtures::ReadFile(file), c.parser);
    m.reference = fixtures::ReadFile(ref);
    return m;
}

class VideoClip : public ::testing::TestWithParam<Clip> {};

// Every frame decodes to the size of the clip, and its RGB picture matches
// ffmpeg's decoding and conversion of the same frame: PSNR at least 45 dB.
TEST_P(VideoClip, MatchesFfmpegDecoding) {
    const Clip& c = GetParam();
    Made m = MakeClip(c);
    ASSERT_FALSE(m.frames.empty());
    const size_t pictureBytes = 176 * 144 * 4;
    ASSERT_EQ(m.reference.size() % pictureBytes, 0u);
    size_t expected = m.reference.size() / pictureBytes;
    ASSERT_GE(expected, 20u);

    CAxis_Decoder d;
    ASSERT_EQ(d.OpenCodecVideo(c.id), 1);
    size_t pictures = 0;
    double worst = 1000;
    for (auto& f : m.frames) {
        int w = -1, h = -1;
        if (!d.DecodeVideo(f.data(), int(f.size()), &w, &h, 0)) {
            EXPECT_EQ(w, 0);
            EXPECT_EQ(h, 0);
            continue;
        }
        ASSERT_EQ(w, 176);
        ASSERT_EQ(h, 144);
        BYTE* rgb = d.ConvertVideo();
        ASSERT_NE(rgb, nullptr);
        ASSERT_LT(pictures, expected);
        worst = std::min(worst, fixtures::PsnrBgrx(rgb, m.reference.data() + pictures * pictureBytes, 176 * 144));
        ++pictures;
    }
    EXPECT_EQ(pictures, expected);
    EXPECT_GE(worst, 45.0) << c.name;
    d.CloseCodecVideo();
    EXPECT_EQ(d.ConvertVideo(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Clips, VideoClip, ::testing::ValuesIn(kClips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Video, RefusesCallsOutsideAnOpenDecoder) {
    Made m = MakeClip(kClips[0]);
    ASSERT_FALSE(m.frames.empty());
    auto& f = m.frames[0];
    int w = 5, h = 5;
    CAxis_Decoder d;
    EXPECT_EQ(d.DecodeVideo(f.data(), int(f.size()), &w, &h, 0), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(d.ConvertVideo(), nullptr);

    // An unknown codec id and an audio codec id both fail and leave the object closed.
    for (int bad : {0, 9999, int(CODEC_ID_PCM_MULAW)}) {
        EXPECT_EQ(d.OpenCodecVideo(CodecID(bad)), 0) << bad;
        w = h = 5;
        EXPECT_EQ(d.DecodeVideo(f.data(), int(f.size()), &w, &h, 0), 0);
        EXPECT_EQ(w + h, 0);
    }

    ASSERT_EQ(d.OpenCodecVideo(CODEC_ID_H264), 1);
    EXPECT_EQ(d.DecodeVideo(nullptr, 100, &w, &h, 0), 0);
    EXPECT_EQ(d.DecodeVideo(f.data(), 8, &w, &h, 0), 0);
    EXPECT_EQ(d.ConvertVideo(), nullptr);  // no picture yet
    EXPECT_EQ(d.DecodeVideo(f.data(), int(f.size()), &w, &h, 0), 1);
    EXPECT_NE(d.ConvertVideo(), nullptr);
    d.CloseCodecVideo();
    w = h = 5;
    EXPECT_EQ(d.DecodeVideo(f.data(), int(f.size()), &w, &h, 0), 0);
    EXPECT_EQ(w + h, 0);
    EXPECT_EQ(d.ConvertVideo(), nullptr);
}

// A Motion JPEG frame must end with the end-of-image marker; bytes after it
// (which the decoder itself would ignore) make the frame refused.
TEST(Video, MotionJpegNeedsTheEndMarkerLast) {
    Made m = MakeClip(kClips[2]);
    ASSERT_FALSE(m.frames.empty());
    std::vector<uint8_t> f = m.frames[0];
    ASSERT_EQ(f[f.size() - 2], 0xFF);
    ASSERT_EQ(f.back(), 0xD9);
    CAxis_Decoder d;
    ASSERT_EQ(d.OpenCodecVideo(CODEC_ID_MJPEG), 1);
    std::vector<uint8_t> trailing = f;
    trailing.push_back(0);
    int w, h;
    EXPECT_EQ(d.DecodeVideo(trailing.data(), int(trailing.size()), &w, &h, 0), 0);
    EXPECT_EQ(d.DecodeVideo(f.data(), int(f.size()), &w, &h, 0), 1);
    EXPECT_EQ(w, 176);
}

// A new picture size lays the buffers out again; the pictures after the
// change match ffmpeg's decoding of the second clip.
TEST(Video, FollowsASizeChange) {
    Made small = MakeClip(kClips[0]);
    Made large = MakeClip(kClips[0], "320x240");
    ASSERT_FALSE(small.frames.empty());
    ASSERT_FALSE(large.frames.empty());
    CAxis_Decoder d;
    ASSERT_EQ(d.OpenCodecVideo(CODEC_ID_H264), 1);
    int w, h;
    ASSERT_EQ(d.DecodeVideo(small.frames[0].data(), int(small.frames[0].size()), &w, &h, 0), 1);
    ASSERT_NE(d.ConvertVideo(), nullptr);
    ASSERT_EQ(d.DecodeVideo(large.frames[0].data(), int(large.frames[0].size()), &w, &h, 0), 1);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    BYTE* rgb = d.ConvertVideo();
    ASSERT_NE(rgb, nullptr);
    EXPECT_GE(fixtures::PsnrBgrx(rgb, large.reference.data(), 320 * 240), 45.0);
}

TEST(Deinterlace, KeepsEvenLinesAndFiltersOddOnes) {
    // 1 column, 6 lines: the odd lines are rebuilt from their neighbours,
    // with the edges repeated.
    const uint8_t src[6] = {10, 200, 20, 180, 30, 160};
    uint8_t dst[6] = {};
    corrimat::DeinterlacePlane(dst, 1, src, 1, 1, 6);
    EXPECT_EQ(dst[0], 10);
    EXPECT_EQ(dst[2], 20);
    EXPECT_EQ(dst[4], 30);
    // line 1: (-10 + 4*10 + 2*200 + 4*20 - 180 + 4) >> 3
    EXPECT_EQ(dst[1], (-10 + 40 + 400 + 80 - 180 + 4) >> 3);
    // line 3: (-200 + 4*20 + 2*180 + 4*30 - 160 + 4) >> 3
    EXPECT_EQ(dst[3], (-200 + 80 + 360 + 120 - 160 + 4) >> 3);
    // line 5: the lines below are the last line repeated.
    EXPECT_EQ(dst[5], (-180 + 4 * 30 + 2 * 160 + 4 * 160 - 160 + 4) >> 3);
}

// A picture whose fields differ (odd lines white, even lines black) loses its
// comb when deinterlacing is asked for, and keeps it otherwise.
TEST(Deinterlace, RemovesTheCombOfAnInterlacedPicture) {
    Clip c = kClips[0];
    c.encode =
        "-vf geq=lum='if(mod(Y\\,2)\\,235\\,16)':cb=128:cr=128 -c:v libx264 -qp 0 -bf 0 -pix_fmt yuv420p -f h264";
    c.file = "comb.h264";
    Made m = MakeClip(c, "64x64", "color");
    ASSERT_FALSE(m.frames.empty());
    for (int deint : {0, 1}) {
        CAxis_Decoder d;
        ASSERT_EQ(d.OpenCodecVideo(CODEC_ID_H264), 1);
        int w, h;
        ASSERT_EQ(d.DecodeVideo(m.frames[0].data(), int(m.frames[0].size()), &w, &h, deint), 1);
        BYTE* rgb = d.ConvertVideo();
        ASSERT_NE(rgb, nullptr);
        int even = rgb[(10 * 64 + 10) * 4 + 1], odd = rgb[(11 * 64 + 10) * 4 + 1];
        if (deint) EXPECT_NEAR(odd, even, 4);
        else EXPECT_GT(odd - even, 150);
    }
}

// Closing the decoder while another thread decodes makes that decode give up;
// nothing is used after it was freed.
TEST(Video, CloseWhileAnotherThreadDecodes) {
    Made m = MakeClip(kClips[0]);
    ASSERT_FALSE(m.frames.empty());
    CAxis_Decoder d;
    ASSERT_EQ(d.OpenCodecVideo(CODEC_ID_H264), 1);
    std::mutex mu;
    std::condition_variable cv;
    bool decoding = false;
    std::thread worker([&] {
        for (size_t i = 0;; i = (i + 1) % m.frames.size()) {
            int w, h;
            int ok = d.DecodeVideo(m.frames[i].data(), int(m.frames[i].size()), &w, &h, 1);
            if (ok) {
                d.ConvertVideo();
                std::lock_guard<std::mutex> g(mu);
                decoding = true;
                cv.notify_all();
            } else {
                std::lock_guard<std::mutex> g(mu);
                if (decoding) return;  // closed under us
            }
        }
    });
    {
        std::unique_lock<std::mutex> lk(mu);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(30), [&] { return decoding; }));
    }
    d.CloseCodecVideo();
    worker.join();
    int w = 1, h = 1;
    EXPECT_EQ(d.DecodeVideo(m.frames[0].data(), int(m.frames[0].size()), &w, &h, 0), 0);
}

}  // namespace

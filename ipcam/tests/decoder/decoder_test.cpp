// The decoder against ffmpeg's decoding of the same frames, and its header
// reading against hand-written headers.
#include <gtest/gtest.h>

#include <zyvtest/ScratchFolder.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Mpeg4Decoder.h"
#include "StreamHeader.h"
#include "camkit/Media.h"
#include "camkit/Process.h"
#include "cgicam/CgiCam.h"
#include "vendrilac/VendrilacDecoder.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Bits written out as text ("0 1 0011 ...") packed MSB first, zero padded.
Bytes Pack(std::string bits, std::size_t size) {
    std::string clean;
    for (char c : bits)
        if (c == '0' || c == '1') clean.push_back(c);
    Bytes out(size, 0);
    for (std::size_t i = 0; i < clean.size(); ++i)
        if (clean[i] == '1') out[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
    return out;
}

TEST(StreamHeaderTest, VolLayouts) {
    struct Case {
        const char* bits;
        int width, height;
    } cases[] = {
        // random access, type 1, no identifier, aspect 1, no control, shape 0,
        // marker, resolution 25, marker, no fixed rate, marker, 352, marker, 240, marker
        {"0 00000001 0 0001 0 00 1 0000000000011001 1 0 1 0000101100000 1 0000011110000 1", 352, 240},
        // with identifier (verid 1, priority 1), aspect 1, control parameters
        // with VBV parameters (79 bits), then the same fields: 704 x 480
        {"0 00000001 1 0001 001 0001 1 01 1 1 "
         "000000000000001 1 000000000000001 1 000000000000001 1 000 00000000001 1 000000000000001 1 "
         "00 1 0000000000011001 1 0 1 0001011000000 1 0000111100000 1",
         704, 480},
    };
    for (const auto& c : cases) {
        const Bytes vol = Pack(c.bits, 24);
        int w = 0, h = 0;
        ReadVolSize(vol.data(), &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

Bytes Vol352() {
    Bytes b = {0, 0, 1, 0x01, 0, 0, 1, 0x20};
    const Bytes vol = Pack("0 00000001 0 0001 0 00 1 0000000000011001 1 0 1 0000101100000 1 0000011110000 1", 24);
    b.insert(b.end(), vol.begin(), vol.end());
    return b;
}

Bytes Vop(int codingType) {
    Bytes b = {0, 0, 1, 0xB6, static_cast<unsigned char>(codingType << 6)};
    b.resize(30, 0x55);
    return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(StreamHeaderTest, Cases) {
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0,    16,   'J', 'F', 'I', 'F',  0,    1,    1,    0, 0, 1,
                  0,    1,    0,    0,    0xFF, 0xC0, 0,   17,  8,   0x01, 0xE0, 0x02, 0x80, 3};  // 480 high, 640 wide
    jpeg.resize(40, 0);
    Bytes cutJpeg(jpeg.begin(), jpeg.begin() + 26);  // the frame header ends past the buffer
    cutJpeg.resize(26);
    Bytes cutVol = Vol352();
    cutVol.resize(8 + 20);  // 20 of the VOL's 24 bytes
    cutVol = Cat({0, 0, 1, 0xB2, 'x', 'x'}, cutVol);
    struct Case {
        const char* name;
        Bytes data;
        int rc, codec, frameType, width, height;
    } cases[] = {
        {"key frame", Cat(Vol352(), Vop(0)), 0, 1, 1, 352, 240},
        {"VOL with a P-VOP", Cat(Vol352(), Vop(1)), -241, 1, -1, 0, 0},
        {"VOP first (fresh parser)", Vop(0), -241, 1, 1, 0, 0},
        {"B-VOP", Vop(2), -241, 1, 0, 0, 0},
        {"JPEG 640x480", jpeg, 0, 2, 1, 640, 480},
        {"JPEG header cut off", cutJpeg, -241, 2, 1, 0, 0},
        {"VOL cut off", cutVol, -241, 1, 0, 0, 0},
        {"short", Bytes(23, 0), -242, 0, 0, 0, 0},
        {"neither", Bytes(30, 0x47), -243, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CStreamHeaderParser p;
        int codec = 0, type = 0, w = 0, h = 0;
        EXPECT_EQ(p.Parse(c.data.data(), static_cast<int>(c.data.size()), &codec, &type, &w, &h), c.rc) << c.name;
        EXPECT_EQ(codec, c.codec) << c.name;
        EXPECT_EQ(type, c.frameType) << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
    }
    // A VOP after a VOL takes the remembered size.
    CStreamHeaderParser p;
    const Bytes key = Cat(Vol352(), Vop(0));
    ASSERT_EQ(p.Parse(key.data(), static_cast<int>(key.size()), nullptr, nullptr, nullptr, nullptr), 0);
    int type = 0, w = 0, h = 0;
    const Bytes pvop = Vop(1);
    EXPECT_EQ(p.Parse(pvop.data(), static_cast<int>(pvop.size()), nullptr, &type, &w, &h), 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 240);
    // The exported getters use a fresh parser every time.
    CVendrilacDecoder d;
    Bytes copy = pvop;
    int codec = 0;
    EXPECT_EQ(d.GetVideoInfo(copy.data(), static_cast<int>(copy.size()), &codec, &type, &w, &h), -241);
    EXPECT_EQ(d.GetVideoInfo(copy.data(), static_cast<int>(copy.size()), nullptr, &type, &w, &h), -223);
    Bytes j = jpeg;
    EXPECT_EQ(d.GetVideoResolution(j.data(), static_cast<int>(j.size()), &w, &h), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST(DecoderTest, OpenAndAudio) {
    struct Case {
        int type, width, height, rc;
    } cases[] = {
        {1, 81, 60, -206}, {1, 1920, 480, -204}, {1, 704, 1200, 0}, {1, 704, 1602, -205},
        {1, 78, 60, -204}, {3, 352, 240, -223},  {2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CVendrilacDecoder d;
        EXPECT_EQ(d.Open(c.type, c.width, c.height, 0), c.rc) << c.width << "x" << c.height;
        EXPECT_EQ(d.IsOpen(), c.rc == 0 ? 1 : 0);
    }
    CVendrilacDecoder d;
    unsigned char in[3] = {0xFF, 0x00, 0x80};
    short out[3] = {1, 1, 1};
    EXPECT_EQ(d.DecodeAudio(in, 3, out), -222);
    ASSERT_EQ(d.Open(2, 0, 0, 0), 0);
    EXPECT_EQ(d.DecodeAudio(in, 3, out), -228);
    d.Close();
    ASSERT_EQ(d.Open(2, 0, 0, 1), 0);
    EXPECT_EQ(d.DecodeAudio(in, 3, out), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], -32124);
    EXPECT_EQ(out[2], 32124);
    EXPECT_EQ(d.Close(), 0);
    EXPECT_EQ(d.Close(), -222);
}

// ffmpeg's decoding of a stream into YUYV422 frames.
std::vector<std::string> FfmpegYuyv(const std::string& input, const std::string& format, int width, int height) {
    // JPEG's YCbCr keeps its full range, as the decoder gives it.
    const std::string range = format == "mjpeg" ? "scale=in_range=full:out_range=full" : "null";
    const std::string folder = zyvtest::NewScratchFolder("vendrilac-dec");
    EXPECT_FALSE(folder.empty());
    const std::string name = folder + "/in", out = folder + "/out.yuv";
    camkit::WriteFile(name, input);
    const auto r = camkit::RunProgram({camkit::FfmpegPath(), "-nostdin", "-y", "-v", "error", "-f", format, "-i", name,
                                       "-vf", range, "-pix_fmt", "yuyv422", "-f", "rawvideo", out},
                                      60000);
    std::string raw;
    camkit::ReadFile(out, &raw);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> frames;
    const std::size_t size = static_cast<std::size_t>(width) * height * 2;
    for (std::size_t at = 0; at + size <= raw.size(); at += size) frames.push_back(raw.substr(at, size));
    return frames;
}

// Of two YUY2 pictures: the mean absolute difference of the luma bytes, the
// share of luma bytes further apart than 8, and the chroma bytes' mean
// difference (the 4:2:0 to 4:2:2 step of the two decoders differs).
struct Difference {
    double lumaMean = 0, lumaFar = 0, chromaMean = 0;
};
Difference Compare(const unsigned char* a, const std::string& b) {
    double luma = 0, chroma = 0;
    std::size_t far = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const int d = std::abs(a[i] - static_cast<unsigned char>(b[i]));
        if (i % 2 == 0) {
            luma += d;
            if (d > 8) ++far;
        } else {
            chroma += d;
        }
    }
    const double half = static_cast<double>(b.size()) / 2;
    return {luma / half, static_cast<double>(far) / half, chroma / half};
}

TEST(DecoderTest, Mpeg4MatchesFfmpeg) {
    constexpr int kW = 352, kH = 240;
    std::string es, error;
    ASSERT_TRUE(camkit::MakeMpeg4Elementary(kW, kH, 25, 20, 10, &es, &error)) << error;
    const auto frames = cgicam::CameraMpeg4Frames(es);
    ASSERT_EQ(frames.size(), 20u);
    std::string joined;
    for (const auto& f : frames) joined += f;
    const auto reference = FfmpegYuyv(joined, "m4v", kW, kH);
    ASSERT_EQ(reference.size(), frames.size());

    CVendrilacDecoder d;
    ASSERT_EQ(d.Open(1, kW, kH, 0), 0);
    std::vector<unsigned char> picture(kW * kH * 2);
    // A P-VOP before the first key frame.
    Bytes p = B(frames[1]);
    int type = 0;
    EXPECT_EQ(d.DecodeVideo(p.data(), static_cast<int>(p.size()), picture.data(), &type), -241);  // no VOL seen yet
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Bytes f = B(frames[i]);
        ASSERT_EQ(d.DecodeVideo(f.data(), static_cast<int>(f.size()), picture.data(), &type), 0) << i;
        EXPECT_EQ(type, i % 10 == 0 ? 1 : 2) << i;
        const Difference diff = Compare(picture.data(), reference[i]);
        EXPECT_LT(diff.lumaMean, 1.0) << "frame " << i;
        EXPECT_LT(diff.lumaFar, 0.001) << "frame " << i;
        EXPECT_LT(diff.chromaMean, 2.0) << "frame " << i;
    }
}

TEST(DecoderTest, Mpeg4SizeFaults) {
    std::string small, large, error;
    ASSERT_TRUE(camkit::MakeMpeg4Elementary(352, 240, 25, 2, 10, &small, &error)) << error;
    ASSERT_TRUE(camkit::MakeMpeg4Elementary(704, 480, 25, 2, 10, &large, &error)) << error;
    const auto smallFrames = cgicam::CameraMpeg4Frames(small);
    const auto largeFrames = cgicam::CameraMpeg4Frames(large);

    // A key frame of 352 x 240 on a decoder opened for 704 x 480, then a P-VOP.
    CVendrilacDecoder d;
    ASSERT_EQ(d.Open(1, 704, 480, 0), 0);
    std::vector<unsigned char> picture(704 * 480 * 2);
    Bytes key = B(smallFrames[0]);
    Bytes pvop = B(smallFrames[1]);
    int type = 0;
    EXPECT_EQ(d.DecodeVideo(key.data(), static_cast<int>(key.size()), picture.data(), &type), -229);
    EXPECT_EQ(d.DecodeVideo(pvop.data(), static_cast<int>(pvop.size()), picture.data(), &type), -225);
    EXPECT_EQ(type, 2);

    // A 704 x 480 key frame inside a frame whose last VOL says 352 x 240: the
    // header check passes, and the decode stops at the first VOL before a
    // picture of that size is written (the buffer holds 352 x 240 only).
    CVendrilacDecoder small352;
    ASSERT_EQ(small352.Open(1, 352, 240, 0), 0);
    Bytes mixed = B(largeFrames[0] + smallFrames[0]);
    std::vector<unsigned char> exact(352 * 240 * 2);
    EXPECT_EQ(small352.DecodeVideo(mixed.data(), static_cast<int>(mixed.size()), exact.data(), &type), -229);
    EXPECT_EQ(small352.DecodeVideo(key.data(), static_cast<int>(key.size()), exact.data(), &type), 0);
}

TEST(DecoderTest, JpegMatchesFfmpegAndSizeIsChecked) {
    std::vector<std::string> pictures, small;
    std::string error;
    ASSERT_TRUE(camkit::MakeJpegFrames(640, 480, 3, &pictures, &error)) << error;
    ASSERT_TRUE(camkit::MakeJpegFrames(320, 240, 1, &small, &error)) << error;
    CVendrilacDecoder d;
    ASSERT_EQ(d.Open_Jpeg(2), 0);
    std::vector<unsigned char> picture(640 * 480 * 2);
    for (const auto& jpeg : pictures) {
        const auto reference = FfmpegYuyv(jpeg, "mjpeg", 640, 480);
        ASSERT_EQ(reference.size(), 1u);
        Bytes data = B(jpeg);
        int type = 0;
        ASSERT_EQ(d.DecodeVideo(data.data(), static_cast<int>(data.size()), picture.data(), &type), 0);
        EXPECT_EQ(type, 1);
        const Difference diff = Compare(picture.data(), reference[0]);
        EXPECT_LT(diff.lumaMean, 1.0);
        EXPECT_LT(diff.lumaFar, 0.001);
        EXPECT_LT(diff.chromaMean, 2.0);
    }
    // The size of the first picture holds from then on.
    Bytes other = B(small[0]);
    int type = 0;
    EXPECT_EQ(d.DecodeVideo(other.data(), static_cast<int>(other.size()), picture.data(), &type), -229);

    // Decode_Jpeg takes a smaller picture but refuses a larger one.
    CVendrilacDecoder j;
    ASSERT_EQ(j.Open(2, 320, 240, 0), 0);
    std::vector<unsigned char> smallPicture(320 * 240 * 2);
    EXPECT_EQ(j.Decode_Jpeg(other.data(), static_cast<int>(other.size()), smallPicture.data(), &type), 0);
    Bytes large = B(pictures[0]);
    EXPECT_EQ(j.Decode_Jpeg(large.data(), static_cast<int>(large.size()), smallPicture.data(), &type), -229);

    // A header that cannot be read.
    Bytes broken = B(small[0]);
    broken.resize(200);
    std::fill(broken.begin() + 20, broken.end(), 0x11);
    const std::string sof("\xFF\xC0\x00\x11\x08\x00\xF0\x01\x40", 9);
    std::copy(sof.begin(), sof.end(), broken.begin() + 40);
    EXPECT_EQ(j.Decode_Jpeg(broken.data(), static_cast<int>(broken.size()), smallPicture.data(), &type), -226);
}

// A closed MPEG-4 decoder is kept for the next one of its size: what the
// reused one decodes, after another clip left its pictures behind, is the
// fresh decoder's picture byte for byte; other sizes do not take it, and the
// spares stay within their budget of pixels.
TEST(DecoderTest, ReusedMpeg4DecoderDecodesAsAFreshOne) {
    std::string clipA, clipB, error;
    ASSERT_TRUE(camkit::MakeMpeg4Elementary(352, 240, 10, 8, 4, &clipA, &error)) << error;
    ASSERT_TRUE(camkit::MakeMpeg4Elementary(352, 240, 25, 20, 10, &clipB, &error)) << error;
    const auto framesA = cgicam::CameraMpeg4Frames(clipA);
    const auto framesB = cgicam::CameraMpeg4Frames(clipB);
    ASSERT_EQ(framesA.size(), 8u);
    ASSERT_EQ(framesB.size(), 20u);
    auto decodeAll = [](CVendrilacDecoder& d, const std::vector<std::string>& frames, std::size_t count) {
        std::vector<std::string> pictures;
        std::vector<unsigned char> picture(352 * 240 * 2);
        for (std::size_t i = 0; i < count; ++i) {
            Bytes f = B(frames[i]);
            int type = 0;
            EXPECT_EQ(d.DecodeVideo(f.data(), static_cast<int>(f.size()), picture.data(), &type), 0) << i;
            pictures.emplace_back(picture.begin(), picture.end());
        }
        return pictures;
    };

    CMpeg4Decoder::DropSpares();
    std::vector<std::string> fresh;
    {
        CVendrilacDecoder d;
        ASSERT_EQ(d.Open(1, 352, 240, 0), 0);
        fresh = decodeAll(d, framesB, framesB.size());
    }
    EXPECT_EQ(CMpeg4Decoder::SpareCount(), 1);
    {
        CVendrilacDecoder d;
        ASSERT_EQ(d.Open(1, 352, 240, 0), 0);
        EXPECT_EQ(CMpeg4Decoder::SpareCount(), 0);
        // A new decoder waits for its first key frame, whatever the spare saw.
        Bytes p = B(framesB[1]);
        std::vector<unsigned char> picture(352 * 240 * 2);
        int type = 0;
        EXPECT_EQ(d.DecodeVideo(p.data(), static_cast<int>(p.size()), picture.data(), &type), -241);
        decodeAll(d, framesA, 7);  // ends on P-VOPs of another picture
    }
    {
        CVendrilacDecoder d;
        ASSERT_EQ(d.Open(1, 352, 240, 0), 0);
        EXPECT_EQ(CMpeg4Decoder::SpareCount(), 0);
        const auto again = decodeAll(d, framesB, framesB.size());
        ASSERT_EQ(again.size(), fresh.size());
        for (std::size_t i = 0; i < fresh.size(); ++i) EXPECT_TRUE(again[i] == fresh[i]) << "frame " << i;
    }
    EXPECT_EQ(CMpeg4Decoder::SpareCount(), 1);

    // Fourteen 704 x 480 decoders at once: one new spare each on closing
    // until the budget (two 1920 x 1088 pictures) is full, the rest destroyed.
    {
        std::vector<CVendrilacDecoder> many(14);
        for (auto& d : many) ASSERT_EQ(d.Open(1, 704, 480, 0), 0);
        EXPECT_EQ(CMpeg4Decoder::SpareCount(), 1);  // the 352 x 240 spare is not taken
    }
    EXPECT_EQ(CMpeg4Decoder::SpareCount(), 1 + 12);
    CMpeg4Decoder::DropSpares();
    EXPECT_EQ(CMpeg4Decoder::SpareCount(), 0);
}

}  // namespace

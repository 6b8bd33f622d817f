// The AVI writer: its frame pacing (the 30-a-second slots and the carry), an
// export of ffmpeg-made pictures and sound read back by ffprobe and ffmpeg
// (30 frames a second, every picture decoded, the repeats drop frames, the
// first upright and close to its source), every
// picture in order with its slots however fast they come, the gap filling of
// the sound, and the failures.
#include <playerrecorded/AviWriter.h>

#include <zyvtest/AviProbe.h>
#include <zyvtest/Clip.h>
#include <zyvtest/ScratchFolder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr time_t kT0 = 1774008000;  // 2026-03-20 12:00:00 UTC

struct Scratch {
    std::string dir = zyvtest::NewScratchFolder("zyv-aviwriter");
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

using zyvtest::Psnr;
using zyvtest::SoundSeconds;

std::vector<std::map<std::string, std::string>> Probe(const std::string& path, bool countFrames) {
    return zyvtest::ProbeStreams(path, countFrames);
}

// Test pictures made by ffmpeg: n frames of w x h as 32-bit pixels, rows bottom-up.
std::vector<std::vector<BYTE>> MakePictures(const std::string& dir, int w, int h, int n) {
    const std::string raw = dir + "/src-" + std::to_string(w) + "x" + std::to_string(h) + ".bgra";
    zyvtest::RunShell("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
                      std::to_string(h) + ":rate=25 -frames:v " + std::to_string(n) +
                      " -vf vflip -f rawvideo -pix_fmt bgra '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::vector<BYTE>> pictures;
    for (int i = 0; i < n; ++i) {
        std::vector<BYTE> p(static_cast<size_t>(w) * h * 4);
        if (!in.read(reinterpret_cast<char*>(p.data()), static_cast<std::streamsize>(p.size()))) break;
        pictures.push_back(std::move(p));
    }
    return pictures;
}

// A bottom-up 32-bit picture as packed RGB, top row first (flip: bottom row first).
std::vector<uint8_t> ToRgb(const std::vector<BYTE>& bgra, int w, int h, bool flip) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const int src = flip ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            const BYTE* p = &bgra[(static_cast<size_t>(src) * w + x) * 4];
            uint8_t* q = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    }
    return rgb;
}

TEST(AviPacing, SlotsAndCarry) {
    struct Step {
        int32_t sinceMs;  // after the previous picture
        int slots;
        int16_t carry;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"one second", {{1000, 30, 0}, {1000, 30, 0}}},
        {"100 ms", {{100, 3, 0}, {100, 3, 0}}},
        {"33 ms", {{33, 1, 0}, {33, 1, 0}, {33, 1, 0}}},
        {"40 ms: five pictures fill six slots", {{40, 1, 6}, {40, 1, 12}, {40, 2, -14}, {40, 1, -7}, {40, 1, 0}, {40, 1, 6}}},
        {"backwards", {{-500, 1, -533}}},
        {"same time", {{0, 1, -33}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t carry = 0;
        for (const Step& s : c.steps) {
            const AviSlots r = AviComputeSlots(s.sinceMs + carry);
            EXPECT_EQ(r.slots, s.slots) << s.sinceMs;
            EXPECT_EQ(r.carry, s.carry) << s.sinceMs;
            carry = r.carry;
        }
    }
}

TEST(AviWriter, ExportReadsBackAsMp43At30FpsWithItsSound) {
    Scratch scratch;
    const std::string dir = scratch.dir;
    const int w = 352, h = 240, n = 50;
    const auto pictures = MakePictures(dir, w, h, n);
    ASSERT_EQ(pictures.size(), static_cast<size_t>(n));
    const std::string path = dir + "/export.avi";
    CAviWriter writer;
    writer.m_nWidth = w;
    writer.m_nHeight = h;
    ASSERT_TRUE(writer.Open(path.c_str())) << std::hex << writer.GetLastResult();
    EXPECT_FALSE(writer.Open(path.c_str())) << "an open writer";
    ASSERT_TRUE(writer.StartThread());
    // Sound before the first picture is dropped.
    std::vector<BYTE> early(640, 0x55);
    writer.PutAudioFrame(early.data(), 640, kT0 - 1, 0);
    // 25 pictures a second for two seconds, each with its 40 ms of a 440 Hz tone.
    int sample = 0;
    for (int i = 0; i < n; ++i) {
        const int ms = i * 40;
        writer.PutVideoFrame(pictures[i].data(), static_cast<int>(pictures[i].size()), kT0 + ms / 1000,
                             static_cast<WORD>(ms % 1000));
        std::vector<BYTE> pcm(640);
        for (int k = 0; k < 320; ++k, ++sample) {
            const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * sample / 8000.0));
            pcm[2 * k] = static_cast<BYTE>(v & 0xFF);
            pcm[2 * k + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
        }
        writer.PutAudioFrame(pcm.data(), 640, kT0 + ms / 1000, static_cast<WORD>(ms % 1000));
    }
    writer.Stop();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.HasWriteError());
    EXPECT_EQ(writer.GetPicturesWritten(), static_cast<DWORD>(n));
    EXPECT_EQ(writer.GetVideoWrites(), 60u) << "first picture one slot, then 1,1,2,1,1 ...";
    EXPECT_EQ(writer.GetAudioBlocksWritten(), static_cast<DWORD>(n));
    EXPECT_EQ(writer.GetSilentBlocksWritten(), 0u);

    const auto streams = Probe(path, true);
    ASSERT_EQ(streams.size(), 2u);
    const auto& v = streams[0];
    const auto& a = streams[1];
    EXPECT_EQ(v.at("codec_type"), "video");
    EXPECT_EQ(v.at("codec_tag_string"), "MP43");
    EXPECT_EQ(v.at("codec_name"), "msmpeg4v3");
    EXPECT_EQ(v.at("r_frame_rate"), "30/1");
    EXPECT_EQ(v.at("width"), std::to_string(w));
    EXPECT_EQ(v.at("height"), std::to_string(h));
    EXPECT_EQ(v.at("nb_frames"), "60") << "30 frames a second";
    EXPECT_EQ(v.at("duration"), "2.000000");
    EXPECT_EQ(v.at("nb_read_frames"), "50") << "ffmpeg decodes every picture; the repeats are drop frames";
    EXPECT_EQ(a.at("codec_type"), "audio");
    EXPECT_EQ(a.at("codec_name"), "pcm_s16le");
    EXPECT_EQ(a.at("sample_rate"), "8000");
    EXPECT_EQ(a.at("channels"), "1");
    EXPECT_NEAR(SoundSeconds(path), 2.0, 0.001) << "the recording's length";

    // The first picture is upright and within 30 dB of its source.
    const auto decoded = zyvtest::DecodeRgb(path, dir, w, h);
    ASSERT_FALSE(decoded.empty());
    const double upright = Psnr(decoded, ToRgb(pictures[0], w, h, false));
    const double flipped = Psnr(decoded, ToRgb(pictures[0], w, h, true));
    EXPECT_GE(upright, 30.0);
    EXPECT_GT(upright, flipped + 5.0);
    std::filesystem::remove(path);
}

TEST(AviWriter, EveryPictureGoesInOrderWithItsSlotsAndGapsBecomeSilence) {
    Scratch scratch;
    const std::string dir = scratch.dir;
    const int w = 128, h = 96;
    const auto clip = MakePictures(dir, w, h, 30);
    ASSERT_EQ(clip.size(), 30u);
    // Three pictures far apart in the clip.
    const std::vector<BYTE>* pictures[] = {&clip[0], &clip[20], &clip[29]};
    const std::string path = dir + "\\order.avi";  // back-slashes become separators
    CAviWriter writer;
    writer.m_nWidth = w;
    writer.m_nHeight = h;
    ASSERT_TRUE(writer.Open(path.c_str()));
    EXPECT_EQ(writer.GetPath(), dir + "/order.avi");
    // Handed in before the thread ran: both are written, the second with its 30 slots.
    writer.PutVideoFrame(pictures[0]->data(), static_cast<int>(pictures[0]->size()), kT0, 0);
    writer.PutVideoFrame(pictures[1]->data(), static_cast<int>(pictures[1]->size()), kT0 + 1, 0);
    // A picture too big for the writer is ignored.
    std::vector<BYTE> big(pictures[0]->size() + 4);
    writer.PutVideoFrame(big.data(), static_cast<int>(big.size()), kT0 + 1, 500);
    // Sound at 12:00:01, then a gap of 1.5 s (one silent block), then one of 1.4 s (none).
    std::vector<BYTE> pcm(1600, 0x11);
    writer.PutAudioFrame(pcm.data(), 1600, kT0 + 1, 0);
    writer.PutAudioFrame(pcm.data(), 1600, kT0 + 2, 500);
    writer.PutAudioFrame(pcm.data(), 1600, kT0 + 3, 900);
    std::vector<BYTE> tooLong(CAviWriter::kAudioBufferSize + 2);
    writer.PutAudioFrame(tooLong.data(), static_cast<int>(tooLong.size()), kT0 + 4, 0);
    ASSERT_TRUE(writer.StartThread());
    // Many more than the queue holds: the caller waits for room, nothing is lost.
    for (int i = 0; i < 40; ++i)
        writer.PutVideoFrame(pictures[2]->data(), static_cast<int>(pictures[2]->size()), kT0 + 2 + i / 10,
                             static_cast<WORD>((i % 10) * 100));
    writer.Stop();
    EXPECT_EQ(writer.GetPicturesWritten(), 42u);
    EXPECT_EQ(writer.GetVideoWrites(), 1u + 30u + 30u + 39u * 3u);
    EXPECT_EQ(writer.GetAudioBlocksWritten(), 3u);
    EXPECT_EQ(writer.GetSilentBlocksWritten(), 1u);
    const auto streams = Probe(dir + "/order.avi", true);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("nb_frames"), std::to_string(1 + 30 + 30 + 39 * 3));
    EXPECT_EQ(streams[0].at("nb_read_frames"), "3") << "the same picture again is a drop frame";
    EXPECT_NEAR(SoundSeconds(dir + "/order.avi"), (3 * 1600 + 14400) / 16000.0, 0.001);
    // The first frame is the first picture, not the second.
    const auto decoded = zyvtest::DecodeRgb(dir + "/order.avi", dir, w, h);
    EXPECT_GT(Psnr(decoded, ToRgb(*pictures[0], w, h, false)), Psnr(decoded, ToRgb(*pictures[1], w, h, false)) + 3);
}

TEST(AviWriter, FailuresEndTheExportWithAnError) {
    Scratch scratch;
    const std::string dir = scratch.dir;
    CAviWriter writer;
    writer.m_nWidth = 64;
    writer.m_nHeight = 48;
    EXPECT_FALSE(writer.Open((dir + "/no/such/folder/x.avi").c_str()));
    EXPECT_EQ(writer.GetLastResult(), AVIERR_FILEOPEN);
    EXPECT_FALSE(writer.IsOpen());
    writer.m_nWidth = 63;  // the compressor wants even sizes
    EXPECT_FALSE(writer.Open((dir + "/odd.avi").c_str()));
    EXPECT_EQ(writer.GetLastResult(), AVIERR_BADFORMAT);
    // A picture shorter than the size cannot be compressed: the export ends with an error.
    writer.m_nWidth = 64;
    ASSERT_TRUE(writer.Open((dir + "/short.avi").c_str()));
    ASSERT_TRUE(writer.StartThread());
    std::vector<BYTE> part(64 * 48 * 4 - 64 * 4, 0x40);
    writer.PutVideoFrame(part.data(), static_cast<int>(part.size()), kT0, 0);
    writer.Stop();
    EXPECT_TRUE(writer.HasWriteError());
    EXPECT_EQ(writer.GetPicturesWritten(), 0u);

    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // A disk that is full: the write fails, the writer says so and nobody waits.
    writer.m_nWidth = 320;
    writer.m_nHeight = 240;
    ASSERT_TRUE(writer.Open("/dev/full"));
    ASSERT_TRUE(writer.StartThread());
    std::vector<BYTE> picture(320 * 240 * 4);
    for (int i = 0; i < 600 && !writer.HasWriteError(); ++i) {
        for (size_t k = 0; k < picture.size(); k += 4) picture[k] = static_cast<BYTE>(k * 13 + i * 7);
        writer.PutVideoFrame(picture.data(), static_cast<int>(picture.size()), kT0 + i / 10,
                             static_cast<WORD>((i % 10) * 100));
    }
    writer.Stop();
    EXPECT_TRUE(writer.HasWriteError());
    EXPECT_EQ(writer.GetLastResult(), AVIERR_FILEWRITE);
    EXPECT_FALSE(writer.IsOpen());
    // The writer opens again for the next export.
    writer.m_nWidth = 64;
    writer.m_nHeight = 48;
    ASSERT_TRUE(writer.Open((dir + "/again.avi").c_str()));
    EXPECT_FALSE(writer.HasWriteError());
    writer.Stop();
    EXPECT_TRUE(std::filesystem::exists(dir + "/again.avi"));
}

}  // namespace

// AVIFile over FFmpeg: the stream headers and formats read back from the
// file's RIFF chunks, the frames as ffprobe counts them, and the calls'
// failures.
#include <win/vfw.h>

#include <zyvtest/Clip.h>
#include <zyvtest/ScratchFolder.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Scratch {
    std::string dir = zyvtest::NewScratchFolder("zyv-avifile");
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

std::string Shell(const std::string& cmd) { return zyvtest::RunShell(cmd); }

// The chunks of one kind of a RIFF file, in file order (lists entered).
std::vector<std::vector<uint8_t>> Chunks(const std::vector<uint8_t>& f, const char* id) {
    std::vector<std::vector<uint8_t>> out;
    size_t p = 12;
    while (p + 8 <= f.size()) {
        uint32_t size;
        std::memcpy(&size, &f[p + 4], 4);
        if (std::memcmp(&f[p], "LIST", 4) == 0) {
            if (p + 12 > f.size() || std::memcmp(&f[p + 8], "movi", 4) == 0) break;  // the headers end there
            p += 12;  // into the list
            continue;
        }
        if (p + 8 + size > f.size()) break;
        if (std::memcmp(&f[p], id, 4) == 0) out.emplace_back(f.begin() + p + 8, f.begin() + p + 8 + size);
        p += 8 + size + (size & 1);
    }
    return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The entries of the file's index ("idx1" after the "movi" list): each
// chunk's id, flags and size, one line each (the offsets left out).
std::vector<std::string> IndexEntries(const std::vector<uint8_t>& f) {
    std::vector<std::string> out;
    for (size_t p = 12; p + 8 <= f.size();) {
        uint32_t size;
        std::memcpy(&size, &f[p + 4], 4);
        if (std::memcmp(&f[p], "idx1", 4) == 0) {
            for (size_t e = p + 8; e + 16 <= p + 8 + size && e + 16 <= f.size(); e += 16) {
                uint32_t flags, bytes;
                std::memcpy(&flags, &f[e + 4], 4);
                std::memcpy(&bytes, &f[e + 12], 4);
                out.push_back(std::string(reinterpret_cast<const char*>(&f[e]), 4) + " " + std::to_string(flags) +
                              " " + std::to_string(bytes));
            }
            break;
        }
        p += 8 + size + (size & 1);
    }
    return out;
}

template <class T>
T At(const std::vector<uint8_t>& c, size_t offset) {
    T v{};
    if (offset + sizeof v <= c.size()) std::memcpy(&v, &c[offset], sizeof v);
    return v;
}

struct Avi {
    PAVIFILE file = nullptr;
    PAVISTREAM video = nullptr, compressed = nullptr, audio = nullptr;
    ~Avi() { Release(); }
    void Release() {
        if (video) AVIStreamRelease(video);
        if (compressed) AVIStreamRelease(compressed);
        if (audio) AVIStreamRelease(audio);
        if (file) AVIFileRelease(file);
        video = compressed = audio = nullptr;
        file = nullptr;
    }
};

AVISTREAMINFOA VideoInfo(int w, int h) {
    AVISTREAMINFOA i{};
    i.fccType = streamtypeVIDEO;
    i.fccHandler = mmioFOURCC('M', 'P', '4', '3');
    i.dwScale = 1;
    i.dwRate = 30;
    i.rcFrame = RECT{0, 0, w, h};
    return i;
}

AVICOMPRESSOPTIONS Mp43() {
    AVICOMPRESSOPTIONS o{};
    o.fccType = streamtypeVIDEO;
    o.fccHandler = mmioFOURCC('M', 'P', '4', '3');
    o.dwKeyFrameEvery = 30;
    o.dwQuality = 10000;
    o.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
    return o;
}

BITMAPINFOHEADER Rgb32(int w, int h, int bits = 32) {
    BITMAPINFOHEADER b{};
    b.biSize = sizeof b;
    b.biWidth = w;
    b.biHeight = h;
    b.biPlanes = 1;
    b.biBitCount = static_cast<WORD>(bits);
    b.biCompression = BI_RGB;
    b.biSizeImage = w * h * 4;
    return b;
}

// A file with the MP43 stream of w x h pictures, 32-bit or I420 input (planar).
void OpenCompressed(Avi& a, const std::string& path, int w, int h, bool planar) {
    ASSERT_EQ(AVIFileOpen(&a.file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    AVISTREAMINFOA vi = VideoInfo(w, h);
    ASSERT_EQ(AVIFileCreateStream(a.file, &a.video, &vi), AVIERR_OK);
    AVICOMPRESSOPTIONS o = Mp43();
    ASSERT_EQ(AVIMakeCompressedStream(&a.compressed, a.video, &o, nullptr), AVIERR_OK);
    BITMAPINFOHEADER b = Rgb32(w, h);
    if (planar) {
        b.biBitCount = 12;
        b.biCompression = BI_I420;
        b.biSizeImage = AVIImageSizeI420(w, h);
    }
    ASSERT_EQ(AVIStreamSetFormat(a.compressed, 0, &b, sizeof b), AVIERR_OK);
}

WAVEFORMATEX Pcm8k() {
    WAVEFORMATEX w{};
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = 1;
    w.nSamplesPerSec = 8000;
    w.nAvgBytesPerSec = 16000;
    w.nBlockAlign = 2;
    w.wBitsPerSample = 16;
    return w;
}

TEST(AviFile, HeadersAsSetReadBackEveryWriteIsAFrameAndRepeatsDropFrames) {
    Scratch scratch;
    const std::string path = scratch.dir + "/headers.avi";
    const int w = 64, h = 48;
    {
        Avi a;
        ASSERT_EQ(AVIFileOpen(&a.file, path.c_str(), OF_CREATE | OF_WRITE | OF_SHARE_DENY_WRITE, nullptr), AVIERR_OK);
        AVISTREAMINFOA vi = VideoInfo(w, h);
        ASSERT_EQ(AVIFileCreateStream(a.file, &a.video, &vi), AVIERR_OK);
        AVICOMPRESSOPTIONS o = Mp43();
        ASSERT_EQ(AVIMakeCompressedStream(&a.compressed, a.video, &o, nullptr), AVIERR_OK);
        BITMAPINFOHEADER b = Rgb32(w, h);
        ASSERT_EQ(AVIStreamSetFormat(a.compressed, 0, &b, sizeof b), AVIERR_OK);
        AVISTREAMINFOA ai{};
        ai.fccType = streamtypeAUDIO;
        ai.dwScale = 2;
        ai.dwRate = 16000;
        ai.dwQuality = static_cast<DWORD>(-1);
        ai.dwSampleSize = 2;
        ASSERT_EQ(AVIFileCreateStream(a.file, &a.audio, &ai), AVIERR_OK);
        WAVEFORMATEX wf = Pcm8k();
        ASSERT_EQ(AVIStreamSetFormat(a.audio, 0, &wf, sizeof wf), AVIERR_OK);
        // Fifteen pictures, each written three times.
        std::vector<BYTE> picture(w * h * 4);
        LONG samples = 0, bytes = 0;
        for (LONG i = 0; i < 45; ++i) {
            for (size_t k = 0; k < picture.size(); ++k) picture[k] = static_cast<BYTE>(k * 7 + (i / 3) * 13);
            ASSERT_EQ(AVIStreamWrite(a.compressed, i, 1, picture.data(), static_cast<LONG>(picture.size()),
                                     AVIIF_KEYFRAME, &samples, &bytes),
                      AVIERR_OK);
            EXPECT_EQ(samples, 1);
            EXPECT_EQ(bytes, static_cast<LONG>(picture.size()));
        }
        std::vector<BYTE> pcm(12000, 0);  // 0.75 s
        for (LONG i = 0; i < 2; ++i)
            ASSERT_EQ(AVIStreamWrite(a.audio, i, 1, pcm.data(), static_cast<LONG>(pcm.size()), 0, nullptr, nullptr),
                      AVIERR_OK);
        // The muxer has begun the file: no stream or format after the first write.
        PAVISTREAM late = nullptr;
        EXPECT_EQ(AVIFileCreateStream(a.file, &late, &ai), AVIERR_UNSUPPORTED);
        EXPECT_EQ(late, nullptr);
        EXPECT_EQ(AVIStreamWrite(a.compressed, 3, 1, picture.data(), static_cast<LONG>(picture.size()), 0, nullptr,
                                 nullptr),
                  AVIERR_BADPARAM)
            << "positions only go forward";
        EXPECT_EQ(AVIStreamWrite(a.compressed, 50, 1, picture.data(), 10, 0, nullptr, nullptr), AVIERR_BADSIZE);
        a.Release();
    }
    const std::vector<uint8_t> f = ReadFile(path);
    ASSERT_GT(f.size(), 12u);
    ASSERT_EQ(std::memcmp(f.data(), "RIFF", 4), 0);
    ASSERT_EQ(std::memcmp(f.data() + 8, "AVI ", 4), 0);
    const auto strh = Chunks(f, "strh");
    const auto strf = Chunks(f, "strf");
    ASSERT_EQ(strh.size(), 2u);
    ASSERT_EQ(strf.size(), 2u);
    // Video: "vids" "MP43", scale 1, rate 30; its format a 40-byte header of the size.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(strh[0].data()), 8), "vidsMP43");
    EXPECT_EQ(At<uint32_t>(strh[0], 20), 1u);
    EXPECT_EQ(At<uint32_t>(strh[0], 24), 30u);
    EXPECT_EQ(At<uint32_t>(strh[0], 32), 45u) << "one frame a write";
    EXPECT_EQ(At<uint32_t>(strf[0], 0), 40u);
    EXPECT_EQ(At<int32_t>(strf[0], 4), w);
    EXPECT_EQ(At<int32_t>(strf[0], 8), h);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(strf[0].data()) + 16, 4), "MP43");
    // Audio: "auds", scale 2, rate 16,000, sample size 2; PCM, mono, 8 kHz, 16 bits.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(strh[1].data()), 4), "auds");
    EXPECT_EQ(At<uint32_t>(strh[1], 20), 2u);
    EXPECT_EQ(At<uint32_t>(strh[1], 24), 16000u);
    EXPECT_EQ(At<uint32_t>(strh[1], 44), 2u);
    EXPECT_EQ(At<uint16_t>(strf[1], 0), 1u);
    EXPECT_EQ(At<uint16_t>(strf[1], 2), 1u);
    EXPECT_EQ(At<uint32_t>(strf[1], 4), 8000u);
    EXPECT_EQ(At<uint32_t>(strf[1], 8), 16000u);
    EXPECT_EQ(At<uint16_t>(strf[1], 12), 2u);
    EXPECT_EQ(At<uint16_t>(strf[1], 14), 16u);
    // The index holds the 45 frames, each repeat a drop frame (no data, no key frame).
    const auto index = IndexEntries(f);
    EXPECT_EQ(std::count_if(index.begin(), index.end(), [](const std::string& e) { return e.rfind("00dc", 0) == 0; }),
              45);
    EXPECT_EQ(std::count(index.begin(), index.end(), "00dc 0 0"), 30);
    // ffprobe: 45 frames and 1.5 s of video; ffmpeg decodes each of the 15
    // pictures (every frame with data), and 1.5 s of sound.
    EXPECT_EQ(Shell("ffprobe -v error -count_frames -count_packets -select_streams v:0 -show_entries "
                    "stream=nb_frames,duration,nb_read_frames,nb_read_packets -of csv=p=0 '" + path + "'"),
              "1.500000,45,15,15\n");
    const std::string audio = Shell("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of "
                                    "csv=p=0 '" + path + "'");
    EXPECT_EQ(audio, "pcm_s16le\n");
    const std::string bytes = Shell("ffmpeg -v error -i '" + path + "' -map 0:a -f s16le - | wc -c");
    EXPECT_EQ(std::stol(bytes), 24000) << "1.5 s of sound";
}

// The same pictures written as 32-bit input and as I420 input converted by
// AVIConvertDibToI420 make the same file, byte for byte; the conversion's
// values and its row order; I420 input of the wrong size fails.
TEST(AviFile, PlanarInputMakesTheFileOf32BitInput) {
    Scratch scratch;
    const int w = 88, h = 64;  // lines not a multiple of the vector steps
    auto picture = [&](int i) {
        std::vector<BYTE> p(static_cast<size_t>(w) * h * 4);
        for (size_t k = 0; k < p.size(); ++k) p[k] = static_cast<BYTE>((k * 7 + (k / (w * 4)) * 5 + i * 11) % 251);
        return p;
    };
    auto write = [&](const std::string& path, bool planar) {
        Avi a;
        ASSERT_NO_FATAL_FAILURE(OpenCompressed(a, path, w, h, planar));
        std::vector<BYTE> i420(AVIImageSizeI420(w, h));
        for (LONG i = 0; i < 40; ++i) {
            std::vector<BYTE> p = picture(i / 2);
            if (planar) {
                ASSERT_TRUE(AVIConvertDibToI420(p.data(), w, h, i420.data()));
                p = i420;
            }
            ASSERT_EQ(AVIStreamWrite(a.compressed, i, 1, p.data(), static_cast<LONG>(p.size()), AVIIF_KEYFRAME, nullptr,
                                     nullptr),
                      AVIERR_OK);
        }
        if (planar)
            EXPECT_EQ(AVIStreamWrite(a.compressed, 40, 1, i420.data(), static_cast<LONG>(i420.size()) - 1, 0, nullptr,
                                     nullptr),
                      AVIERR_BADSIZE);
    };
    write(scratch.dir + "/rgb.avi", false);
    write(scratch.dir + "/i420.avi", true);
    const auto rgb = ReadFile(scratch.dir + "/rgb.avi");
    EXPECT_GT(rgb.size(), 1000u);
    EXPECT_TRUE(rgb == ReadFile(scratch.dir + "/i420.avi"));

    // A 4 x 2 DIB: its first line in memory is the bottom one (blue), the top
    // one red and white. Studio range: red 82/90/240, blue 41/240/110, white
    // 235; a block's chroma from its mean colour.
    const BYTE red[4] = {0, 0, 255, 0}, blue[4] = {255, 0, 0, 0}, white[4] = {255, 255, 255, 0};
    std::vector<BYTE> dib;
    for (const BYTE* p : {blue, blue, blue, blue, red, red, white, white}) dib.insert(dib.end(), p, p + 4);
    std::vector<BYTE> out(AVIImageSizeI420(4, 2), 0xEE);
    ASSERT_TRUE(AVIConvertDibToI420(dib.data(), 4, 2, out.data()));
    const std::vector<BYTE> want = {82, 82, 235, 235, 41, 41, 41, 41, /*U*/ 165, 184, /*V*/ 175, 119};
    EXPECT_EQ(out, want);
    EXPECT_FALSE(AVIConvertDibToI420(dib.data(), 3, 2, out.data()));
    EXPECT_FALSE(AVIConvertDibToI420(dib.data(), 4, 1, out.data()));
    EXPECT_FALSE(AVIConvertDibToI420(nullptr, 4, 2, out.data()));
}

// The compressor at quality 10,000 with a key frame every 30 frames makes
// the very packets that ffmpeg's own front end makes of the same pictures
// with its quantiser 2 and group of 30: the same settings, each picture
// handed in with its quality. Pictures of 25 a second repeated to fill 30
// frames a second (five pictures in six frames, the third twice) make the
// file ffmpeg makes of them at 30 a second: the repeats drop frames at the
// same places, the same index, frame count and length.
TEST(AviFile, CompressesAsFfmpegWithTheSameSettings) {
    Scratch scratch;
    const int w = 176, h = 144, n = 50;
    const std::string raw = scratch.dir + "/moving.yuv";
    Shell("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 50 "
          "-pix_fmt yuv420p -f rawvideo '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    std::vector<BYTE> picture(AVIImageSizeI420(w, h));
    const std::string ours = scratch.dir + "/ours.avi", theirs = scratch.dir + "/ffmpeg.avi";
    {
        Avi a;
        ASSERT_NO_FATAL_FAILURE(OpenCompressed(a, ours, w, h, true));
        LONG position = 0;
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(in.read(reinterpret_cast<char*>(picture.data()), static_cast<std::streamsize>(picture.size())));
            for (int k = 0; k < (i % 5 == 2 ? 2 : 1); ++k)
                ASSERT_EQ(AVIStreamWrite(a.compressed, position++, 1, picture.data(), static_cast<LONG>(picture.size()),
                                         AVIIF_KEYFRAME, nullptr, nullptr),
                          AVIERR_OK);
        }
        ASSERT_EQ(position, 60);
    }
    Shell("ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt yuv420p -s 176x144 -r 25 -i '" + raw +
          "' -r 30 -c:v msmpeg4 -q:v 2 -g 30 -threads 1 -vtag MP43 '" + theirs + "'");
    // One line a frame as ffmpeg reads it (copied: the packets, drop frames
    // too; or decoded): its position, size and hash (the header lines left out).
    auto frames = [](const std::string& path, const std::string& how) {
        return Shell("ffmpeg -v error -i '" + path + "' -map 0:v " + how +
                     " -f framemd5 - | grep -v '^#' | cut -d, -f3,5-");
    };
    const std::string want = frames(theirs, "-c copy");
    EXPECT_EQ(std::count(want.begin(), want.end(), '\n'), 60);
    EXPECT_EQ(frames(ours, "-c copy"), want);
    const auto index = IndexEntries(ReadFile(ours));
    EXPECT_EQ(index.size(), 60u);
    EXPECT_EQ(std::count(index.begin(), index.end(), "00dc 0 0"), 10) << "the repeats";
    EXPECT_EQ(index, IndexEntries(ReadFile(theirs)));
    auto stream = [](const std::string& path) {
        return Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                     "stream=r_frame_rate,nb_frames,duration,nb_read_frames -of csv=p=0 '" + path + "'");
    };
    EXPECT_EQ(stream(ours), "30/1,2.000000,60,50\n");
    EXPECT_EQ(stream(ours), stream(theirs));
    // ffmpeg decodes both into the same 60 pictures of 30 a second.
    const std::string pictures = frames(theirs, "-vsync cfr -r 30");
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), '\n'), 60);
    EXPECT_EQ(frames(ours, "-vsync cfr -r 30"), pictures);
}

TEST(AviFile, CallsFailAsVideoForWindowsDoes) {
    Scratch scratch;
    const std::string dir = scratch.dir;
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpen(&file, (dir + "/no/such/folder/x.avi").c_str(), OF_CREATE | OF_WRITE, nullptr),
              AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(AVIFileOpen(&file, (dir + "/x.avi").c_str(), OF_READ, nullptr), AVIERR_UNSUPPORTED);
    EXPECT_GE(HIWORD(VideoForWindowsVersion()), 0x010A);

    Avi a;
    ASSERT_EQ(AVIFileOpen(&a.file, (dir + "/fail.avi").c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    AVISTREAMINFOA vi = VideoInfo(64, 48);
    ASSERT_EQ(AVIFileCreateStream(a.file, &a.video, &vi), AVIERR_OK);
    AVICOMPRESSOPTIONS other = Mp43();
    other.fccHandler = mmioFOURCC('D', 'I', 'V', 'X');
    PAVISTREAM none = nullptr;
    EXPECT_EQ(AVIMakeCompressedStream(&none, a.video, &other, nullptr), AVIERR_NOCOMPRESSOR);
    EXPECT_EQ(none, nullptr);
    AVICOMPRESSOPTIONS o = Mp43();
    ASSERT_EQ(AVIMakeCompressedStream(&a.compressed, a.video, &o, nullptr), AVIERR_OK);
    BITMAPINFOHEADER bad = Rgb32(64, 48, 24);
    EXPECT_EQ(AVIStreamSetFormat(a.compressed, 0, &bad, sizeof bad), AVIERR_BADFORMAT);
    BITMAPINFOHEADER odd = Rgb32(63, 48);
    EXPECT_EQ(AVIStreamSetFormat(a.compressed, 0, &odd, sizeof odd), AVIERR_BADFORMAT);
    EXPECT_EQ(AVIStreamSetFormat(a.compressed, 0, &bad, 10), AVIERR_BADSIZE);
    std::vector<BYTE> picture(64 * 48 * 4);
    EXPECT_EQ(AVIStreamWrite(a.compressed, 0, 1, picture.data(), 12288, 0, nullptr, nullptr), AVIERR_BADHANDLE)
        << "no format yet";
    BITMAPINFOHEADER b = Rgb32(64, 48);
    ASSERT_EQ(AVIStreamSetFormat(a.compressed, 0, &b, sizeof b), AVIERR_OK);
    EXPECT_EQ(AVIStreamSetFormat(a.compressed, 0, &b, sizeof b), AVIERR_UNSUPPORTED) << "one format a stream";
    EXPECT_EQ(AVIStreamSetFormat(a.video, 0, &b, sizeof b), AVIERR_UNSUPPORTED)
        << "the uncompressed stream is written through its compressor";
}

TEST(AviFile, AFullDiskFailsTheWrite) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Avi a;
    ASSERT_EQ(AVIFileOpen(&a.file, "/dev/full", OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    AVISTREAMINFOA vi = VideoInfo(320, 240);
    ASSERT_EQ(AVIFileCreateStream(a.file, &a.video, &vi), AVIERR_OK);
    AVICOMPRESSOPTIONS o = Mp43();
    ASSERT_EQ(AVIMakeCompressedStream(&a.compressed, a.video, &o, nullptr), AVIERR_OK);
    BITMAPINFOHEADER b = Rgb32(320, 240);
    ASSERT_EQ(AVIStreamSetFormat(a.compressed, 0, &b, sizeof b), AVIERR_OK);
    std::vector<BYTE> picture(320 * 240 * 4);
    HRESULT last = AVIERR_OK;
    for (LONG i = 0; i < 300 && last == AVIERR_OK; ++i) {
        for (size_t k = 0; k < picture.size(); ++k) picture[k] = static_cast<BYTE>(k * 31 + i * 17);
        last = AVIStreamWrite(a.compressed, i, 1, picture.data(), static_cast<LONG>(picture.size()), 0, nullptr,
                              nullptr);
    }
    EXPECT_EQ(last, AVIERR_FILEWRITE);
}

}  // namespace

// Audio decoding: G.711 and ADPCM by the library's own decoders, any codec
// through FFmpeg, AAC through FAAD2; compared with ffmpeg's decoding.
#include <gtest/gtest.h>

#include <cstring>

#include "corrimat/Axis_Decoder.h"
#include "fixtures.h"

namespace {

const char* kSound = "0.4*sin(2*PI*(300+400*t)*t)*(0.6+0.4*sin(2*PI*3*t))";

// Two seconds of speech-like sound: a sweep with a slow tremolo, mono, at the rate given.
std::string MakeAudio(const std::string& name, const std::string& encode, int rate = 8000, int channels = 1,
                      bool secondTone = true) {
    std::string file = fixtures::PathOf(name);
    std::string src = std::string("-f lavfi -i \"aevalsrc=") + kSound + (secondTone ? "|0.3*sin(2*PI*500*t)" : "") +
                      ":s=" + std::to_string(rate) + ":d=2\" -ac " + std::to_string(channels) + " ";
    return fixtures::Ffmpeg(src + encode + " " + file) ? file : std::string();
}

// The sound itself, 8000 Hz mono.
std::vector<int16_t> Original() {
    std::string file = fixtures::PathOf("original.s16");
    if (!fixtures::Ffmpeg(std::string("-f lavfi -i \"aevalsrc=") + kSound + ":s=8000:d=2\" -f s16le " + file))
        return {};
    return fixtures::ToSamples(fixtures::ReadFile(file));
}

std::vector<int16_t> FfmpegPcm(const std::string& in, const std::string& inputOptions = "") {
    std::string out = in + ".s16";
    if (!fixtures::Ffmpeg(inputOptions + " -i " + in + " -f s16le -acodec pcm_s16le " + out)) return {};
    return fixtures::ToSamples(fixtures::ReadFile(out));
}

TEST(G711, ExpandsAndCompressesByTheStandard) {
    CAxis_Decoder d;
    EXPECT_EQ(d.DoUlaw2linear(0xFF), 0);
    EXPECT_EQ(d.DoUlaw2linear(0x00), -32124);
    EXPECT_EQ(d.DoUlaw2linear(0x80), 32124);
    EXPECT_EQ(d.DoAlaw2linear(0xD5), 8);
    EXPECT_EQ(d.DoAlaw2linear(0x55), -8);
    EXPECT_EQ(d.DoAlaw2linear(0xAA), 32256);
    // Every code but mu-law's negative zero survives expansion and compression.
    for (int c = 0; c < 256; ++c) {
        if (c != 0x7F) {
            EXPECT_EQ(d.DoLinear2ulaw(d.DoUlaw2linear(BYTE(c))), c) << c;
        }
        EXPECT_EQ(d.DoLinear2alaw(d.DoAlaw2linear(BYTE(c))), c) << c;
    }
    // Beyond the last segment: the largest code of the sign.
    EXPECT_EQ(d.DoLinear2ulaw(40000), 0x80);
    EXPECT_EQ(d.DoLinear2ulaw(-40000), 0x00);
    EXPECT_EQ(d.DoLinear2alaw(40000), 0xAA);
    EXPECT_EQ(d.DoLinear2alaw(-40000), 0x2A);
}

TEST(G711, DecodesStreamsLikeFfmpeg) {
    struct Case {
        const char* codec;
        bool ulaw;
    } cases[] = {{"pcm_mulaw", true}, {"pcm_alaw", false}};
    for (const Case& c : cases) {
        std::string file = MakeAudio(std::string(c.codec) + ".raw", std::string("-f ") + (c.ulaw ? "mulaw" : "alaw"));
        ASSERT_FALSE(file.empty());
        auto ref = FfmpegPcm(file, std::string("-f ") + (c.ulaw ? "mulaw" : "alaw") + " -ar 8000 -ac 1");
        auto in = fixtures::ReadFile(file);
        ASSERT_EQ(ref.size(), in.size());
        CAxis_Decoder d;
        std::vector<uint8_t> out(in.size() * 2);
        int bytes = -1;
        // Blocks of 160 codes, as a recorder sends them.
        for (size_t at = 0; at < in.size(); at += 160) {
            int n = int(std::min<size_t>(160, in.size() - at));
            if (c.ulaw) d.G711Decode(in.data() + at, n, out.data() + at * 2, &bytes);
            else d.G711ALawDecode(in.data() + at, n, out.data() + at * 2, &bytes);
            ASSERT_EQ(bytes, 2 * n);
        }
        EXPECT_EQ(fixtures::ToSamples(out), ref) << c.codec;
        d.G711uLawDecode(in.data(), 0, out.data(), &bytes);
        EXPECT_EQ(bytes, 0);
    }
}

// The library's G.726 decoders against ffmpeg's on ffmpeg-coded streams
// (codes packed least significant bits first). The two decoders are not
// bit-exact with each other, so the tolerance is: at least 25 dB alike, and
// against the original sound no more than 2 dB worse than ffmpeg's decoder.
TEST(G726, DecodesStreamsOfEveryRate) {
    auto original = Original();
    ASSERT_EQ(original.size(), 16000u);
    for (int rate : {16, 24, 32, 40}) {
        std::string file = MakeAudio("g726-" + std::to_string(rate) + ".raw",
                                     "-c:a g726le -b:a " + std::to_string(rate) + "k -f g726le", 8000, 1, false);
        ASSERT_FALSE(file.empty());
        auto ref = FfmpegPcm(file, "-f g726le -code_size " + std::to_string(rate / 8) + " -ar 8000 -ac 1");
        ASSERT_GT(ref.size(), 8000u);
        auto in = fixtures::ReadFile(file);

        CAxis_Decoder d;
        d.G726_Init(rate, 3);
        std::vector<uint8_t> pcm;
        std::vector<uint8_t> out(4096);
        for (size_t at = 0; at < in.size(); at += 33) {  // odd pieces: codes straddle calls
            int n = int(std::min<size_t>(33, in.size() - at)), bytes = 0;
            d.G726Decode(in.data() + at, n, out.data(), int(out.size()), &bytes);
            pcm.insert(pcm.end(), out.begin(), out.begin() + bytes);
        }
        auto got = fixtures::ToSamples(pcm);
        EXPECT_EQ(got.size(), in.size() * 8 / (rate / 8)) << rate;
        EXPECT_GE(fixtures::SnrDb(ref, got), 25.0) << rate;
        EXPECT_GE(fixtures::SnrDb(original, got), fixtures::SnrDb(original, ref) - 2.0) << rate;

        // The G.721 and G.723 24 kbit/s decoders decode the same codes alike.
        if (rate == 24 || rate == 32) {
            CAxis_Decoder e;
            if (rate == 24) e.G723_24Init();
            else e.G721Init();
            std::vector<uint8_t> all(in.size() * 6 + 16);
            int bytes = 0;
            e.G72XDecode(in.data(), int(in.size()), all.data(), int(all.size()), &bytes);
            all.resize(size_t(bytes));
            EXPECT_EQ(all, pcm) << rate;
        }
    }
}

TEST(G726, CountsCodesAndRoom) {
    CAxis_Decoder d;
    BYTE in[3] = {0x21, 0x43, 0x65};
    BYTE out[64];
    int bytes = -1;
    d.G721Init();
    d.G72XDecode(in, 1, out, sizeof out, &bytes);
    EXPECT_EQ(bytes, 4);  // two 4-bit codes
    d.G723_24Init();
    d.G72XDecode(in, 3, out, sizeof out, &bytes);
    EXPECT_EQ(bytes, 16);  // eight 3-bit codes
    d.G721Init();
    d.G72XDecode(in, 3, out, 5, &bytes);
    EXPECT_EQ(bytes, 4);  // room for an odd count: one byte short
    d.G726_Init(32, 1);
    d.G726Decode(in, 3, out, 5, &bytes);
    EXPECT_EQ(bytes, 5);  // mu-law bytes fill the room
    d.G726Decode(in, 0, out, 5, &bytes);
    EXPECT_EQ(bytes, 0);

    // Codes are read least significant bits first, and left-over bits carry over.
    d.G726_Init(24, 3);
    BYTE code = 0xEE;
    int pos = 0;
    BYTE bits[2] = {0xB5, 0x01};  // 1011 0101, 0000 0001
    EXPECT_EQ(d.unpack_input(&code, bits, &pos, 2), 1);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(d.unpack_input(&code, bits, &pos, 2), 1);
    EXPECT_EQ(code, 6);
    EXPECT_EQ(d.unpack_input(&code, bits, &pos, 2), 1);  // two bits held, one byte taken
    EXPECT_EQ(code, 6);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(d.unpack_input(&code, bits, &pos, 2), 1);  // seven bits held: 000 0000
    EXPECT_EQ(code, 0);
    EXPECT_EQ(d.unpack_input(&code, bits, &pos, 2), 1);
    EXPECT_EQ(d.unpack_input(&code, bits, &pos, 2), -1);  // one bit left, no input
    EXPECT_EQ(code, 0);
    // With 4-bit codes a byte gives two codes, the second leaving no bits.
    d.G726_Init(32, 3);
    pos = 0;
    EXPECT_EQ(d.unpack_input(&code, bits, &pos, 1), 1);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(d.unpack_input(&code, bits, &pos, 1), 0);
    EXPECT_EQ(code, 0xB);
}

TEST(G726, InitChangesOnlyWhatItMayChange) {
    std::string file = MakeAudio("g726-init.raw", "-c:a g726le -b:a 32k -f g726le");
    ASSERT_FALSE(file.empty());
    auto in = fixtures::ReadFile(file);
    in.resize(400);
    auto decode = [&](CAxis_Decoder& d) {
        std::vector<uint8_t> out(4096);
        int bytes = 0;
        d.G726Decode(in.data(), int(in.size()), out.data(), int(out.size()), &bytes);
        out.resize(size_t(bytes));
        return out;
    };
    CAxis_Decoder fresh;
    fresh.G726_Init(32, 3);
    auto expected = decode(fresh);

    // An unknown rate changes nothing.
    CAxis_Decoder a;
    a.G726_Init(32, 3);
    a.G726_Init(20, 3);
    EXPECT_EQ(decode(a), expected);

    // An unknown coding takes the new width but keeps the coding and the running state.
    CAxis_Decoder b;
    b.G726_Init(24, 3);
    auto first = decode(b);
    b.G726_Init(32, 4);
    auto second = decode(b);
    EXPECT_EQ(second.size(), expected.size());  // 4-bit codes, 16-bit output
    EXPECT_NE(second, expected);                // not reset
}

// A run of the largest positive code drives the reconstructed signal past the
// 16-bit range: the output holds at the limit instead of wrapping negative.
TEST(G726, LinearOutputSaturates) {
    for (int rate : {24, 32, 40}) {
        CAxis_Decoder d;
        d.G726_Init(rate, 3);
        int bits = rate / 8;
        // All codes are the largest positive one: 0 then ones.
        int code = (1 << (bits - 1)) - 1;
        std::vector<BYTE> in(300);
        uint32_t acc = 0;
        int held = 0;
        size_t k = 0;
        while (k < in.size()) {
            acc |= uint32_t(code) << held;
            held += bits;
            while (held >= 8 && k < in.size()) {
                in[k++] = BYTE(acc & 0xFF);
                acc >>= 8;
                held -= 8;
            }
        }
        std::vector<BYTE> out(8192);
        int bytes = 0;
        d.G726Decode(in.data(), int(in.size()), out.data(), int(out.size()), &bytes);
        auto s = fixtures::ToSamples(std::vector<uint8_t>(out.begin(), out.begin() + bytes));
        int peak = 0;
        size_t negative = 0;
        for (size_t i = 10; i < s.size(); ++i) {
            peak = std::max<int>(peak, s[i]);
            negative += s[i] < 0;
        }
        EXPECT_EQ(peak, 32767) << rate;
        EXPECT_EQ(negative, 0u) << rate;
    }
}

// The FFmpeg half: mu-law and G.726 (FFmpeg's own bit order) give exactly
// ffmpeg's samples.
TEST(FfmpegAudio, DecodesLikeFfmpeg) {
    struct Case {
        const char* name;
        CodecID id;
        int bitRate;
        const char* encode;
        const char* input;
    } cases[] = {
        {"mulaw.raw", CODEC_ID_PCM_MULAW, 64000, "-f mulaw", "-f mulaw -ar 8000 -ac 1"},
        {"g726be.raw", CODEC_ID_ADPCM_G726, 32000, "-c:a g726 -b:a 32k -f g726", "-f g726 -code_size 4 -ar 8000 -ac 1"},
    };
    for (const Case& c : cases) {
        std::string file = MakeAudio(c.name, c.encode);
        ASSERT_FALSE(file.empty());
        auto ref = FfmpegPcm(file, c.input);
        auto in = fixtures::ReadFile(file);
        CAxis_Decoder d;
        int bytes = -1;
        EXPECT_EQ(d.DecodeAudio(in.data(), 160, &bytes), nullptr);
        ASSERT_EQ(d.OpenCodecAudio(c.id, c.bitRate, 8000), 1) << c.name;
        std::vector<uint8_t> pcm;
        for (size_t at = 0; at < in.size(); at += 160) {
            int n = int(std::min<size_t>(160, in.size() - at));
            BYTE* out = d.DecodeAudio(in.data() + at, n, &bytes);
            ASSERT_NE(out, nullptr);
            pcm.insert(pcm.end(), out, out + bytes);
        }
        EXPECT_EQ(fixtures::ToSamples(pcm), ref) << c.name;
        d.CloseCodecAudio();
        EXPECT_EQ(d.DecodeAudio(in.data(), 160, &bytes), nullptr);
    }
    CAxis_Decoder d;
    EXPECT_EQ(d.OpenCodecAudio(CODEC_ID_H264, 0, 8000), 0);
}

struct AacCase {
    int rate, channels;
};

// AAC through FAAD2: the samples land in the caller's buffer, whose pointer
// stays the caller's; the byte count is samples (all channels) times two.
TEST(Aac, DecodesIntoTheCallersBuffer) {
    for (AacCase c : {AacCase{16000, 1}, AacCase{16000, 2}}) {
        std::string name = "aac-" + std::to_string(c.rate) + "-" + std::to_string(c.channels) + ".aac";
        std::string file = MakeAudio(name, "-c:a aac -b:a 64k -f adts", c.rate, c.channels);
        ASSERT_FALSE(file.empty());
        auto refAll = FfmpegPcm(file);
        std::vector<int16_t> ref;  // channel 0
        for (size_t i = 0; i < refAll.size(); i += size_t(c.channels)) ref.push_back(refAll[i]);
        auto frames = fixtures::SplitFrames(fixtures::ReadFile(file), AV_CODEC_ID_AAC);
        ASSERT_GT(frames.size(), 20u);

        CAxis_Decoder d;
        d.OpenAACDecoder();
        tagAACDecoderInfo info{};
        ASSERT_EQ(d.InitAACDecoder(&info, 1, 8000, frames[0].data(), DWORD(frames[0].size())), 1);
        EXPECT_GE(info.nInitResult, 0);
        EXPECT_EQ(info.nSampleRate, uint32_t(c.rate));  // the stream's rate, not the default
        // The AAC decoder gives mono streams as two equal channels (it
        // allows for parametric stereo).
        EXPECT_EQ(info.nChannels, 2u);

        std::vector<int16_t> got;
        for (auto& f : frames) {
            BYTE* buffer = new BYTE[CAxis_Decoder::kAACOutputBytes]();
            BYTE* mine = buffer;
            tagAACFrameInfo fi;
            d.DoAACDecoder(&mine, &fi, f.data(), DWORD(f.size()));
            EXPECT_EQ(mine, buffer);
            EXPECT_EQ(fi.error, 0);
            DWORD bytes = d.AACFrameBytes(&fi);
            EXPECT_EQ(bytes, fi.samples * 2);
            if (fi.samples) {
                EXPECT_EQ(fi.channels, 2);
                EXPECT_EQ(fi.samplerate, uint32_t(c.rate));
            }
            // Channel 0 of each sample pair.
            for (DWORD i = 0; i + 3 < bytes; i += 4) got.push_back(int16_t(buffer[i] | (buffer[i + 1] << 8)));
            delete[] buffer;  // the caller frees its own buffer
        }
        // FAAD2 may hold back the first frame; find the alignment, then compare.
        double best = -100;
        for (size_t off : {size_t(0), size_t(1024), size_t(2048)}) {
            if (off < got.size())
                best = std::max(best, fixtures::SnrDb(ref, std::vector<int16_t>(got.begin() + off, got.end())));
            if (off < ref.size())
                best = std::max(best, fixtures::SnrDb(std::vector<int16_t>(ref.begin() + off, ref.end()), got));
        }
        EXPECT_GE(best, 40.0) << name;
        d.CloseAACDecoder();
    }
}

TEST(Aac, ReportsBadInputThroughItsRecords) {
    CAxis_Decoder d;
    tagAACDecoderInfo info{};
    BYTE junk[64];
    std::memset(junk, 0x5A, sizeof junk);
    EXPECT_EQ(d.InitAACDecoder(&info, 1, 8000, junk, sizeof junk), 0);  // no decoder open
    d.OpenAACDecoder();
    d.OpenAACDecoder();  // a second open does not leak the first
    EXPECT_EQ(d.InitAACDecoder(&info, 1, 8000, junk, 0), 0);
    EXPECT_LT(info.nInitResult, 0);
    // Bytes without a header are taken as a raw stream at the default rate;
    // decoding them reports the error in the frame record.
    ASSERT_EQ(d.InitAACDecoder(&info, 1, 8000, junk, sizeof junk), 1);
    EXPECT_EQ(info.nSampleRate, 8000u);
    tagAACFrameInfo fi;
    BYTE* buffer = new BYTE[CAxis_Decoder::kAACOutputBytes]();
    d.DoAACDecoder(&buffer, &fi, junk, sizeof junk);
    EXPECT_NE(fi.error, 0);
    EXPECT_EQ(d.AACFrameBytes(&fi), 0u);
    delete[] buffer;
    d.ClearAACDecoder();
    std::memset(&fi, 0x77, sizeof fi);
    BYTE* none = nullptr;
    d.DoAACDecoder(&none, &fi, junk, sizeof junk);  // no decoder: an empty record
    EXPECT_EQ(fi.samples, 0u);
    EXPECT_EQ(fi.bytesconsumed, 0u);
}

}  // namespace

// The playback decoder: its locked buffers, the audio codecs of the other
// makers' recorders decoded through Corrimat and compared with ffmpeg's own
// decoding of the same ffmpeg-made streams, its refusals, the Truen controls
// (absent here; a stand-in control registered by the test), the picture
// matching by presentation time, and the IDIS kit's parameter block.
#include <playeradapters/PlaybackDecoder.h>

#include <corrimat/Axis_Decoder.h>
#include <zyvtest/ScratchFolder.h>

#include <mfc/app.h>
#include <mfc/ctlsite.h>
#include <mfc/frame.h>
#include <win/nullaudio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The folder is made on the first call and then shared by the tests of this run, so each stream
// needs a name of its own.
const std::string& Scratch() {
    static const std::string dir = zyvtest::NewScratchFolder("playback-decoder");
    return dir;
}

// A file that cannot be opened gives an empty vector, not an error. The tests notice it by
// checking sizes before they compare.
std::vector<BYTE> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The command goes through the shell, so arguments with parentheses or semicolons must bring their
// own quotes, as the tone formula in Source does. Only exit status 0 counts as success.
bool Ffmpeg(const std::string& args) {
    const std::string cmd = "/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " </dev/null";
    return std::system(cmd.c_str()) == 0;
}

// Two seconds of two tones at 8 kHz, mono, as the source of every stream.
const std::string& Source() {
    // The static initialiser runs ffmpeg once, however many streams are made. It uses EXPECT
    // because ASSERT cannot return from a function that has a value to give.
    static const std::string path = [] {
        const std::string p = Scratch() + "/source.wav";
        EXPECT_TRUE(Ffmpeg("-f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)+0.2*sin(2*PI*1234*t):s=8000:d=2\" -ac 1 "
                           "-acodec pcm_s16le " + p));
        return p;
    }();
    return path;
}

// An ffmpeg-made stream of the source and ffmpeg's decoding of it.
struct Stream {
    std::vector<BYTE> coded, pcm;
};
// The encoded files are read back with decodeInput placed before -i, since a raw mu-law, A-law or
// G.726 stream has no header to tell ffmpeg its format. If either run fails, both vectors stay
// empty.
Stream Make(const std::string& name, const std::string& encode, const std::string& decodeInput) {
    Stream s;
    const std::string coded = Scratch() + "/" + name + ".raw", pcm = coded + ".s16";
    if (!Ffmpeg("-i " + Source() + " " + encode + " " + coded)) return s;
    if (!Ffmpeg(decodeInput + " -i " + coded + " -f s16le -acodec pcm_s16le -ac 1 " + pcm)) return s;
    s.coded = ReadFile(coded);
    s.pcm = ReadFile(pcm);
    return s;
}

// Equal bytes, or where they part.
::testing::AssertionResult Same(const std::vector<BYTE>& got, const std::vector<BYTE>& want) {
    if (got == want) return ::testing::AssertionSuccess();
    // When one vector is the start of the other, the reported index is the shorter size: 638 good
    // bytes against 640 expected report 638.
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return ::testing::AssertionFailure() << got.size() << " bytes, " << want.size() << " expected; first difference at "
                                         << i;
}

// The length must include any head before the audio: a 320-byte frame after a 28-byte head is
// described as 348. Cameras count from 1, and fields not set here are zero.
ZYVI_FRAME_HEADER Descriptor(DWORD codec, DWORD length, int camera = 1, WORD rate = 0) {
    ZYVI_FRAME_HEADER d{};
    d.dwLength = length;
    d.dwCodec = codec;
    d.wChannel = static_cast<WORD>(camera);
    d.wWidth = rate;  // the sample rate field
    return d;
}

class PlaybackDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The null audio output is chosen and reset before the decoder is constructed, so the
        // decoder starts with it in place.
        setenv("ZYV_AUDIO", "null", 1);
        zyv::nullaudio::Reset();
        zyv::nullaudio::SetPacing(false);
        ASSERT_TRUE(AfxWinInit());
        decoder_ = new CPlaybackDecoder(nullptr);
    }
    void TearDown() override {
        // TearDown also runs when the ASSERT in SetUp has failed, and then no decoder was made.
        if (decoder_) decoder_->Release();
        zyv::nullaudio::Reset();
    }
    // Feeds the stream in frames of `frame` bytes (each after a head of
    // `head` bytes) and returns the PCM the buffer held after each.
    std::vector<BYTE> Decode(DWORD codec, const std::vector<BYTE>& coded, size_t frame, size_t head = 0,
                             WORD rate = 0, BOOL remap = FALSE, int* refused = nullptr) {
        std::vector<BYTE> out;
        CAudioFrameBuffer buffer;
        // Only whole frames are fed; a shorter rest at the end is dropped. Callers either pick a
        // frame size that divides the stream or cut the expected PCM to match.
        for (size_t at = 0; at + frame <= coded.size(); at += frame) {
            // The filler is 0xEE rather than silence, so a decoder that took the head for audio
            // would add samples and fail the comparison.
            std::vector<BYTE> data(head, 0xEE);
            data.insert(data.end(), coded.begin() + static_cast<long>(at), coded.begin() + static_cast<long>(at + frame));
            const ZYVI_FRAME_HEADER d = Descriptor(codec, static_cast<DWORD>(data.size()), 1, rate);
            // A refused frame adds nothing to the output and the loop goes on, so a caller that
            // passes no counter sees the refusal only as missing bytes.
            if (!decoder_->DecodeAudio(&d, data.data(), &buffer, TRUE, remap)) {
                if (refused) ++*refused;
                continue;
            }
            EXPECT_EQ(buffer.HasData(), 1u);
            // The buffer is not cleared between calls. The comparison therefore holds only if each
            // accepted call replaces the PCM of the frame before it.
            const auto bytes = buffer.Bytes();
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        return out;
    }
    // Gives the next codec a decoder without state left from the last one. This matters most for
    // G.726, whose predictor adapts from sample to sample, so old state would change the first
    // output. TearDown releases the last decoder made.
    void Fresh() {
        decoder_->Release();
        decoder_ = new CPlaybackDecoder(nullptr);
    }
    CPlaybackDecoder* decoder_ = nullptr;
};

TEST(LockedBuffer, GrowsByOneDoublingAndOverflowSticksUntilCleared) {
    CLockedBuffer b(16);
    const BYTE twenty[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    EXPECT_TRUE(b.Append(twenty, 16, FALSE));
    // Sixteen and sixteen fill the doubled block exactly, so the limit itself is still allowed.
    EXPECT_TRUE(b.Append(twenty, 16, TRUE));
    EXPECT_EQ(b.GetCapacity(), 32u);
    EXPECT_EQ(b.GetLength(), 32u);

    // Twenty bytes after twelve fit one doubling; after sixteen they would
    // not (36 > 32): the append fails rather than write past the block.
    CLockedBuffer part(16);
    EXPECT_TRUE(part.Append(twenty, 12, FALSE));
    EXPECT_TRUE(part.Append(twenty, 20, TRUE));
    EXPECT_EQ(part.GetCapacity(), 32u);
    EXPECT_EQ(part.Bytes().size(), 32u);
    CLockedBuffer full(16);
    EXPECT_TRUE(full.Append(twenty, 16, FALSE));
    EXPECT_FALSE(full.Append(twenty, 20, TRUE));
    EXPECT_TRUE(full.IsOverflow());
    EXPECT_EQ(full.GetCapacity(), 16u);
    CLockedBuffer noGrow(16);
    EXPECT_TRUE(noGrow.Append(twenty, 16, FALSE));
    EXPECT_FALSE(noGrow.Append(twenty, 20, FALSE));
    EXPECT_TRUE(noGrow.IsOverflow());
    // One byte would fit after a doubling (17 of 32) and growth is allowed here, so only the
    // sticky overflow can make this append fail.
    EXPECT_FALSE(noGrow.Append(twenty, 1, TRUE)) << "the overflow stays until Clear";
    noGrow.Clear();
    EXPECT_FALSE(noGrow.IsOverflow());
    EXPECT_EQ(noGrow.GetLength(), 0u);
    EXPECT_TRUE(noGrow.Append(twenty, 4, FALSE));
    // Setting a length past the capacity of 16 does not grow the buffer; it fails and marks the
    // overflow just as an append does.
    EXPECT_FALSE(noGrow.SetLength(17));
    EXPECT_TRUE(noGrow.IsOverflow());


    CVideoFrameBuffer video;
    EXPECT_EQ(video.GetCapacity(), 0x12C0000u);
    CAudioFrameBuffer audio;
    EXPECT_EQ(audio.GetCapacity(), 0x4000u);
    // Clear has to drop the data flag along with the bytes, or a reader would take an emptied
    // buffer for a waiting frame.
    audio.SetHasData(1);
    audio.Clear();
    EXPECT_EQ(audio.HasData(), 0u);
}

TEST_F(PlaybackDecoderTest, MuLawAndALawAsFfmpegDecodesThem) {
    const Stream mu = Make("mulaw", "-f mulaw -ar 8000 -ac 1", "-f mulaw -ar 8000 -ac 1");
    const Stream a = Make("alaw", "-f alaw -ar 8000 -ac 1", "-f alaw -ar 8000 -ac 1");
    // Two seconds at 8,000 samples of two bytes make 32,000 bytes. The 16,000 coded bytes split
    // into exactly 50 frames of 320, so no tail is lost in the comparisons below.
    ASSERT_EQ(mu.pcm.size(), 32000u);
    ASSERT_EQ(a.pcm.size(), 32000u);
    // FFmpeg's own mu-law through the decoder library, and the library's tables.
    EXPECT_TRUE(Same(Decode(0x30001, mu.coded, 320), mu.pcm));
    Fresh();
    EXPECT_TRUE(Same(Decode(0x40001, mu.coded, 320), mu.pcm));
    Fresh();
    // These codes carry a 28-byte head that the decoder must skip; the two codes above take the
    // audio from the first byte.
    EXPECT_TRUE(Same(Decode(0x60001, mu.coded, 320, 28), mu.pcm));
    Fresh();
    EXPECT_TRUE(Same(Decode(0xC0001, mu.coded, 320, 28), mu.pcm));
    Fresh();
    EXPECT_TRUE(Same(Decode(0x10006, mu.coded, 320, 28, 0, TRUE), mu.pcm)) << "remapped to 0xC0001";
    Fresh();
    EXPECT_TRUE(Same(Decode(0xC0002, a.coded, 320, 28), a.pcm));
    Fresh();
    EXPECT_TRUE(Same(Decode(0x10007, a.coded, 320, 28, 0, TRUE), a.pcm)) << "remapped to 0xC0002";
    Fresh();
    // Kept, not played.
    zyv::nullaudio::Reset();
    // The reset makes Played() report on the next decode alone, as the earlier ones may have left
    // sound there. Pacing is switched off again after it, in the same order as in SetUp.
    zyv::nullaudio::SetPacing(false);
    EXPECT_TRUE(Same(Decode(0xB0003, mu.coded, 320), mu.pcm));
    EXPECT_TRUE(zyv::nullaudio::Played().empty());
}

TEST_F(PlaybackDecoderTest, G726From16To40kAsFfmpegDecodesThem) {
    struct Rate {
        int kbit;
        DWORD code;
        DWORD remapped;  // the remapped family code, 0: none
        WORD field;      // the sample-rate field of 0x1100B, 0: none
    };
    const Rate rates[] = {{16, 0x80005, 0x3000D, 16000}, {24, 0x80004, 0x3000E, 24000}, {32, 0x80003, 0x3000F, 32000},
                          {40, 0x80002, 0, 0}};
    for (const Rate& r : rates) {
        SCOPED_TRACE(r.kbit);
        // At 8 kHz, the kilobits divided by 8 are the bits per sample, which ffmpeg wants as its
        // code size: 24 kbit/s gives 3.
        const std::string bits = std::to_string(r.kbit / 8);
        const Stream s = Make("g726-" + std::to_string(r.kbit), "-acodec g726 -b:a " + std::to_string(r.kbit) + "k -f g726",
                              "-f g726 -code_size " + bits + " -ar 8000 -ac 1");
        ASSERT_FALSE(s.coded.empty());
        ASSERT_GT(s.pcm.size(), 30000u);
        // Frames of 40 ms: 320 samples.
        const size_t frame = static_cast<size_t>(r.kbit) * 40 / 8;
        // Cuts the stream to whole frames, because Decode drops the tail and the expected PCM must
        // end at the same sample. At 24 kbit/s a frame is 24 * 40 / 8 = 120 bytes.
        const size_t whole = s.coded.size() / frame * frame;
        // Coded bytes become samples, then 16-bit PCM bytes: one frame of 120 bytes at 3 bits
        // gives 320 samples and so 640 bytes.
        const std::vector<BYTE> want(s.pcm.begin(), s.pcm.begin() + static_cast<long>(whole * 8 / (r.kbit / 8) * 2));
        Fresh();
        EXPECT_TRUE(Same(Decode(r.code, s.coded, frame), want));
        if (r.remapped) {
            Fresh();
            EXPECT_TRUE(Same(Decode(r.remapped, s.coded, frame, 0, 0, TRUE), want));
        }
        // With this code the bit rate comes from the descriptor's rate field: 24000 must decode
        // the same stream as the 24 kbit/s code does. There is no such value for 40 kbit/s in the
        // table.
        if (r.field) {
            Fresh();
            EXPECT_TRUE(Same(Decode(0x1100B, s.coded, frame, 0, r.field, TRUE), want)) << "by the sample-rate field";
        }
    }
    // 0x1100B at another rate is unknown.
    Fresh();
    int refused = 0;
    const std::vector<BYTE> some(120, 0x55);
    // The input is exactly one frame long, so one refusal and no PCM is the whole expected result.
    EXPECT_TRUE(Decode(0x1100B, some, 120, 0, 44100, TRUE, &refused).empty());
    EXPECT_EQ(refused, 1);
}

TEST_F(PlaybackDecoderTest, AacAsFfmpegDecodesIt) {
    const Stream s = Make("aac", "-acodec aac -b:a 24k -ar 8000 -ac 1 -f adts", "-f aac");
    ASSERT_FALSE(s.coded.empty());
    // The ADTS frames, one a call.
    std::vector<std::vector<BYTE>> frames;
    // Walks the stream by the length each ADTS header gives, needing seven bytes for a header to
    // be readable.
    for (size_t at = 0; at + 7 <= s.coded.size();) {
        ASSERT_EQ(s.coded[at], 0xFF);
        // The 13-bit frame length lies across three bytes and includes the header. With low bits 0
        // in the first, then 0x18 and 0x60, it is 192 + 3 = 195.
        const size_t len = ((s.coded[at + 3] & 3u) << 11) | (s.coded[at + 4] << 3) | (s.coded[at + 5] >> 5);
        // A length of zero would leave the loop standing still, and one of seven or less would
        // hold no audio.
        ASSERT_GT(len, 7u);
        frames.emplace_back(s.coded.begin() + static_cast<long>(at), s.coded.begin() + static_cast<long>(at + len));
        at += len;
    }
    ASSERT_GT(frames.size(), 10u);
    std::vector<BYTE> out;
    CAudioFrameBuffer buffer;
    for (const auto& f : frames) {
        std::vector<BYTE> data(28, 0);
        data.insert(data.end(), f.begin(), f.end());
        const ZYVI_FRAME_HEADER d = Descriptor(0x60005, static_cast<DWORD>(data.size()));
        // The first frame must also return 1 although it yields no samples; accepted does not mean
        // that PCM came out.
        ASSERT_EQ(decoder_->DecodeAudio(&d, data.data(), &buffer, TRUE, FALSE), 1);
        const auto b = buffer.Bytes();
        out.insert(out.end(), b.begin(), b.end());
    }
    EXPECT_TRUE(decoder_->IsRenderOpen());
    EXPECT_EQ(decoder_->RenderRate(), 8000u);
    ASSERT_GT(frames.size(), 2u);
    // The AAC library announces a mono stream as two channels (room for
    // parametric stereo) and gives nothing for the first frame; ffmpeg gives
    // that frame's 1,024 samples. Its left channel against ffmpeg's samples
    // from 1,024 on: two floating-point decoders agree within a few steps.
    const size_t rest = (frames.size() - 1) * 1024;
    // Tells one channel from two by the size alone. With 17 frames, rest is 16 * 1024 = 16,384
    // samples, so 32,768 bytes mean mono and 65,536 mean stereo.
    ASSERT_EQ(out.size() % (rest * 2), 0u) << out.size();
    const size_t channels = out.size() / (rest * 2);
    ASSERT_TRUE(channels == 1 || channels == 2) << channels;
    ASSERT_GE(s.pcm.size(), (1024 + rest) * 2);
    int worst = 0;
    double sum = 0;
    for (size_t i = 0; i < rest; ++i) {
        // Steps over whole sample groups in the output, so only the left channel is read, while
        // the mono reference starts 1,024 samples in.
        const size_t at = i * channels * 2, ref = (1024 + i) * 2;
        // Joins the low and the high byte, then narrows to 16 bits to get the sign back: 0xFF and
        // 0xFF give -1, not 65535.
        const int got = static_cast<int16_t>(out[at] | out[at + 1] << 8);
        const int want = static_cast<int16_t>(s.pcm[ref] | s.pcm[ref + 1] << 8);
        worst = std::max(worst, std::abs(got - want));
        sum += std::abs(got - want);
    }
    RecordProperty("aac_worst_difference", worst);
    RecordProperty("aac_channels", static_cast<int>(channels));
    EXPECT_LE(worst, 4) << "mean " << sum / static_cast<double>(rest);
}

TEST_F(PlaybackDecoderTest, PcmPassesThrough) {
    std::vector<BYTE> pcm(640);
    // The pattern does not restart with the frame: the first begins with 0 and the second with 320
    // * 7 mod 256 = 192. A repeated or swapped frame would therefore show.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<BYTE>(i * 7);
    EXPECT_TRUE(Same(Decode(0xA0001, pcm, 320), pcm));
    EXPECT_EQ(decoder_->RenderRate(), 8000u);
    EXPECT_EQ(decoder_->RenderBits(), 16);
    Fresh();
    EXPECT_TRUE(Same(Decode(0x30012, pcm, 320, 0, 0, TRUE), pcm)) << "remapped to 0xA0005";
    Fresh();
    EXPECT_TRUE(Same(Decode(0x70005, pcm, 320), pcm));
    // The descriptor's rate field is 0 in these calls, so the rate and the sample width must come
    // from the codec code.
    EXPECT_EQ(decoder_->RenderRate(), 22000u);
    EXPECT_EQ(decoder_->RenderBits(), 16);
    Fresh();
    EXPECT_TRUE(Same(Decode(0x70001, pcm, 320), pcm));
    EXPECT_EQ(decoder_->RenderRate(), 12000u);
    EXPECT_EQ(decoder_->RenderBits(), 8);
    // Codes that carry nothing to decode are accepted with nothing.
    Fresh();
    for (DWORD code : {1u, 0x10001u, 0x10003u, 0x20001u, 0x50001u}) {
        CAudioFrameBuffer b;
        const ZYVI_FRAME_HEADER d = Descriptor(code, 16);
        EXPECT_EQ(decoder_->DecodeAudio(&d, pcm.data(), &b, TRUE, FALSE), 1) << code;
        EXPECT_EQ(b.GetLength(), 0u);
    }
}

TEST_F(PlaybackDecoderTest, RefusedFrames) {
    // The vector really holds 9,000 bytes, so the length can be tested without a read past its
    // end. The same codec is accepted with 320.
    std::vector<BYTE> data(9000, 0x7F);
    CAudioFrameBuffer buffer;
    ASSERT_TRUE(buffer.Append("keep", 4, FALSE));
    ZYVI_FRAME_HEADER d = Descriptor(0xA0001, 9000);
    EXPECT_EQ(decoder_->DecodeAudio(&d, data.data(), &buffer, TRUE, FALSE), 0);
    EXPECT_EQ(buffer.Bytes(), (std::vector<BYTE>{'k', 'e', 'e', 'p'})) << "the buffer is not touched";
    EXPECT_EQ(decoder_->DecodeAudio(nullptr, data.data(), &buffer, TRUE, FALSE), 0);
    // Back to an accepted length, so that the null pointer is the only reason left for each of the
    // next refusals.
    d.dwLength = 320;
    EXPECT_EQ(decoder_->DecodeAudio(&d, nullptr, &buffer, TRUE, FALSE), 0);
    EXPECT_EQ(decoder_->DecodeAudio(&d, data.data(), nullptr, TRUE, FALSE), 0);
    // An unknown codec.
    d.dwCodec = 0x123456;
    EXPECT_EQ(decoder_->DecodeAudio(&d, data.data(), &buffer, TRUE, FALSE), 0);
    // Sixteen cameras take the sixteen channels; a seventeenth is refused.
    for (int camera = 1; camera <= 16; ++camera) {
        const ZYVI_FRAME_HEADER c = Descriptor(0xA0001, 320, camera);
        EXPECT_EQ(decoder_->DecodeAudio(&c, data.data(), &buffer, FALSE, FALSE), 1) << camera;
        // Channels are handed out in order of arrival and count from 0, while cameras count from
        // 1.
        EXPECT_EQ(decoder_->ChannelOfCamera(camera), camera - 1);
    }
    const ZYVI_FRAME_HEADER c17 = Descriptor(0xA0001, 320, 17);
    EXPECT_EQ(decoder_->DecodeAudio(&c17, data.data(), &buffer, FALSE, FALSE), 0);
    // The channels' G.726 needs its mode and its started word.
    decoder_->Reset(FALSE);
    EXPECT_EQ(decoder_->ChannelOfCamera(1), -1) << "assignments freed";
    const ZYVI_FRAME_HEADER g = Descriptor(0x60004, 28 + 120, 1);
    // The descriptor and data stay the same for both calls. Only SetChannelAudio between them
    // turns the refusal into success.
    EXPECT_EQ(decoder_->DecodeAudio(&g, data.data(), &buffer, FALSE, FALSE), 0);
    decoder_->SetChannelAudio(1, 1007, 1);
    EXPECT_EQ(decoder_->DecodeAudio(&g, data.data(), &buffer, FALSE, FALSE), 1);
    // The 120 bytes after the head hold 3-bit samples: 960 bits are 320 samples, or 640 bytes of
    // PCM.
    EXPECT_EQ(buffer.GetLength(), 120u * 8 / 3 * 2);
}

// ---- Truen ------------------------------------------------------------------------------

struct TruenCalls {
    // Calls are kept in the order made, over all controls together, so the test can check the
    // sequence by index. Handles start at 100, which makes 100 the key of the first control.
    std::vector<std::pair<DISPID, std::vector<LONG>>> calls;
    LONG nextHandle = 100;
};
// Global because the decoder creates the controls through the registered factory, and the test
// never holds a pointer to one.
TruenCalls g_truen;

class FakeTruen : public zyv::HostedControl {
public:
    // Records each call and accepts it. Only dispatch id 2 gives a value back, a new handle; other
    // calls leave the result as it was.
    bool Invoke(DISPID dispid, WORD, const std::vector<zyv::HostedValue>& args, zyv::HostedValue* result) override {
        std::vector<LONG> values;
        for (const auto& a : args) values.push_back(a.l);
        g_truen.calls.emplace_back(dispid, values);
        if (dispid == 2 && result) {
            result->vt = VT_I4;
            result->l = g_truen.nextHandle++;
        }
        return true;
    }
};

class PictureOwner : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Copies what the checks need while the message is being handled. The test runs no message
        // loop, so its checks right after OnDecodedPicture rely on the message being sent, not
        // posted.
        if (message == WM_PLAYBACK_PICTURE) {
            const auto* d = reinterpret_cast<const ZYVI_FRAME_HEADER*>(wParam);
            const auto* p = reinterpret_cast<const PLAYBACK_PICTURE*>(lParam);
            times.push_back(d->dwTime);
            width = p->header.biWidth;
            height = p->header.biHeight;
            kind = p->dwKind;
            if (p->pData) firstRow.assign(p->pData, p->pData + 16);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<DWORD> times;
    LONG width = 0, height = 0;
    DWORD kind = 0;
    std::vector<BYTE> firstRow;
};

TEST_F(PlaybackDecoderTest, TruenControlAbsentCountsNothing) {
    auto* owner = new CFrameWnd;  // deletes itself with its window
    ASSERT_TRUE(owner->Create(nullptr, "owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100)));
    CPlaybackDecoder* d = new CPlaybackDecoder(owner->m_hWnd);
    d->CreateTruenDecoder();
    EXPECT_EQ(d->GetTruenCount(), 0) << "the class id is registered by nobody";
    // The decoder was given the owner's window handle, so it goes first and the window after it.
    d->Release();
    owner->DestroyWindow();
}

TEST_F(PlaybackDecoderTest, TruenControlsAndPictureMatching) {
    zyv::RegisterHostedControl(CTVSDecodeControl::kClassId,
                               [](REFCLSID) -> std::unique_ptr<zyv::HostedControl> { return std::make_unique<FakeTruen>(); });
    // Starts the log empty and the handles at 100 again, as the checks below count on both.
    g_truen = TruenCalls{};
    PictureOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0));
    CPlaybackDecoder* d = new CPlaybackDecoder(owner.m_hWnd);
    for (int i = 0; i < 17; ++i) d->CreateTruenDecoder();
    EXPECT_EQ(d->GetTruenCount(), 16) << "a seventeenth creates nothing";
    ASSERT_GE(g_truen.calls.size(), 3u);
    EXPECT_EQ(g_truen.calls[0].first, 2);
    EXPECT_EQ(g_truen.calls[1].first, 7);
    // The second call passes on the handle that the first one returned.
    EXPECT_EQ(g_truen.calls[1].second, (std::vector<LONG>{100, 18}));
    EXPECT_EQ(g_truen.calls[2].first, 5);
    // Three calls for each of 16 controls make 48, so the refused seventeenth did not even reach
    // the factory's control.
    EXPECT_EQ(g_truen.calls.size(), 16u * 3);

    // The first control's pictures: 352 x 240 (code 3); frames at 10..14.
    d->SetPlayMode(1);
    for (DWORD pts = 10; pts < 15; ++pts) {
        ZYVI_FRAME_HEADER f{};
        // The header's time differs from the queue key, so a delivered 1012 proves that the header
        // stored under 12 came back, not just the number passed in.
        f.dwTime = 1000 + pts;
        d->QueuePts(0, pts, f);
    }
    std::vector<BYTE> pixels(3072 * 240, 0);
    // Marks each row with its own number, so the first byte delivered tells which source row it
    // came from.
    for (int y = 0; y < 240; ++y) pixels[static_cast<size_t>(y) * 3072] = static_cast<BYTE>(y);
    DWORD info[4] = {44, 0, 18, 8};
    d->OnDecodedPicture(100, 12, info, pixels.data());
    EXPECT_TRUE(owner.times.empty()) << "resolution code 8 changes nothing";
    EXPECT_EQ(d->PtsCount(0), 5u);
    info[3] = 3;
    info[0] = 43;
    d->OnDecodedPicture(100, 12, info, pixels.data());
    EXPECT_TRUE(owner.times.empty()) << "a picture that is not announced as 44/18";
    info[0] = 44;
    d->OnDecodedPicture(100, 12, info, pixels.data());
    ASSERT_EQ(owner.times, std::vector<DWORD>{1012});
    EXPECT_EQ(owner.kind, 2u);
    EXPECT_EQ(owner.width, 352);
    EXPECT_EQ(owner.height, 240);
    EXPECT_EQ(owner.firstRow[0], 239) << "the bottom row first";
    // Five were queued; 12 was delivered and 10 and 11 dropped, which leaves 13 and 14.
    EXPECT_EQ(d->PtsCount(0), 2u) << "the older 10 and 11 removed as stale in forward play";
    // Backward: larger ones are stale.
    d->SetPlayMode(2);
    d->OnDecodedPicture(100, 13, info, pixels.data());
    EXPECT_EQ(owner.times, (std::vector<DWORD>{1012, 1013}));
    // Only 13 is gone and 14 is still queued. The next two steps need it there as a picture that
    // could match.
    EXPECT_EQ(d->PtsCount(0), 1u);
    // Another control's key: nothing of channel 0 moves.
    d->OnDecodedPicture(999, 14, info, pixels.data());
    EXPECT_EQ(d->PtsCount(0), 1u);
    // A requested reset frees the pictures and delivers nothing.
    d->RequestPictureReset();
    // The key and time fit the entry left for 14, so without the request this call would deliver a
    // third picture.
    d->OnDecodedPicture(100, 14, info, pixels.data());
    EXPECT_EQ(owner.times.size(), 2u);

    // Empties the log so that the indexes below count from the first call of the teardown.
    g_truen.calls.clear();
    d->DestroyTruenDecoders();
    EXPECT_EQ(d->GetTruenCount(), 0);
    // Each of the 16 controls gets two calls, 6 and then 3.
    ASSERT_EQ(g_truen.calls.size(), 32u);
    EXPECT_EQ(g_truen.calls[0].first, 6);
    EXPECT_EQ(g_truen.calls[1].first, 3);
    d->Release();
    owner.DestroyWindow();
    // Takes the factory away again, because the test of the absent control needs the class id
    // unregistered whichever of the two runs first.
    zyv::RegisterHostedControl(CTVSDecodeControl::kClassId, nullptr);
}

// ---- IDIS --------------------------------------------------------------------------------

class FakeIdisKit : public IIdisDecoderKit {
public:
    DWORD Initialise(int channels) override {
        initialised = channels;
        // A value unlike any default, so the checks can tell that this very handle reaches
        // Decompress and Finalise.
        return 77;
    }
    void Finalise(DWORD handle) override { finalised = handle; }
    int Decompress(DWORD handle, const IDIS_DECOMPRESS_PARAM& p) override {
        this->handle = handle;
        param = p;
        // Eight marked bytes are enough to show which buffer the decoder passed as output.
        std::memset(p.pOutput, 0xAB, 8);
        // Wider than one byte on purpose of the check below, where DecodeIdisFrame is expected to
        // return only the low byte, 0x34.
        return 0x1234;
    }
    int initialised = 0;
    DWORD finalised = 0, handle = 0;
    IDIS_DECOMPRESS_PARAM param{};
};

TEST_F(PlaybackDecoderTest, IdisKitAbsentAndScripted) {
    BYTE header[32];
    // Each byte holds its offset plus one, so a value in the parameter block shows where it was
    // read from.
    for (int i = 0; i < 32; ++i) header[i] = static_cast<BYTE>(i + 1);
    CVideoFrameBuffer buffer;
    // The fixture's decoder was constructed before a kit was set, so it has no handle and its
    // decode returns 0.
    EXPECT_EQ(decoder_->IdisHandle(), 0u) << "no kit: no decoder";
    EXPECT_EQ(decoder_->DecodeIdisFrame(header, &buffer), 0);

    FakeIdisKit kit;
    // The kit must be set before the decoder is constructed, since the constructor is what calls
    // Initialise.
    SetIdisDecoderKit(&kit);
    CPlaybackDecoder* d = new CPlaybackDecoder(nullptr);
    EXPECT_EQ(kit.initialised, 16);
    EXPECT_EQ(d->DecodeIdisFrame(header, &buffer), 0x34);
    EXPECT_EQ(kit.handle, 77u);
    EXPECT_EQ(kit.param.dwSize, 32u);
    // Bytes 4 to 7 hold 5, 6, 7 and 8, read with the lowest byte first.
    EXPECT_EQ(kit.param.dwHeaderSize, 0x08070605u);
    EXPECT_EQ(kit.param.dwHeader8, 0x0C0B0A09u);
    // One byte, from offset 18, widened to a word; reading two would give 0x1413.
    EXPECT_EQ(kit.param.wHeader18, 19);
    EXPECT_EQ(kit.param.wTwo, 2);
    EXPECT_EQ(kit.param.wHeader12, 0x0E0D);
    EXPECT_EQ(kit.param.wHeader14, 0x100F);
    EXPECT_EQ(kit.param.byHeader17, 18);
    EXPECT_EQ(kit.param.byHeader29, 30);
    EXPECT_EQ(kit.param.byHeader30, 31);
    EXPECT_EQ(kit.param.byHeader31, 32);
    EXPECT_EQ(buffer.Data()[0], 0xAB) << "the kit wrote into the video buffer";
    // Releasing the decoder calls Finalise on the kit, so the kit has to outlive it.
    d->Release();
    EXPECT_EQ(kit.finalised, 77u);
    // The kit is a local object, so it is taken out before it goes out of scope; a decoder made
    // later would otherwise call into a dead one.
    SetIdisDecoderKit(nullptr);
}

}  // namespace

// Cutting frames out of server-push parts, the query encoding of preset
// names, and the G.726 decoder against ffmpeg's decoding of the same bytes.
#include <zyvtest/ScratchFolder.h>
#include <gtest/gtest.h>

#include "G726.h"
#include "IlbrentaParts.h"
#include "camkit/Media.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds a part the way the cutter receives it: header lines, a blank line, the payload as 'J'
// bytes, then line feeds as the tail. The announced length is free text, so a case can make it
// disagree with the payload or be no number at all.
std::string VideoPart(const std::string& lengthText, int payload, int tail = 2) {
    return "\r\nContent-type: image/jpeg\r\nContent-length: " + lengthText + "\r\n\r\n" +
           std::string(static_cast<size_t>(payload), 'J') + std::string(static_cast<size_t>(tail), '\n');
}

// Passes the frame pointer out even when the cut is refused. A caller interested only in the
// length can leave the last argument off.
BOOL CutVideo(const std::string& p, int* len, const BYTE** frame = nullptr) {
    const BYTE* f = nullptr;
    const BOOL ok =
        ilbrenta::CutVideoPart(reinterpret_cast<const BYTE*>(p.data()), static_cast<int>(p.size()), &f, len);
    if (frame) *frame = f;
    return ok;
}

// Each refused case breaks one rule of the length or the layout, and the accepted one holds the
// exact number of bytes needed. The value 99999999999 does not fit a 32-bit int, whose largest
// value is 2147483647, so it must not wrap into a plausible length.
TEST(IlbrentaParts, VideoPartLengthMustBePositiveAndHeld) {
    const struct {
        const char* name;
        std::string part;
        bool ok;
    } cases[] = {
        {"exact", VideoPart("1000", 1000), true},
        {"two bytes short of the tail", VideoPart("1000", 1000, 0), false},  // 1004 held, 1006 needed
        {"negative", VideoPart("-1000", 1000), false},
        {"negative larger than the part", VideoPart("-2147483648", 10), false},
        {"zero", VideoPart("0", 10), false},
        {"longer than held", VideoPart("1100", 1000), false},
        {"overflowing", VideoPart("99999999999", 1000), false},
        {"not a number", VideoPart("x12", 1000), false},
        {"no marker", "\r\nContent-type: image/jpeg\r\n\r\nJJJJ\r\n", false},
        {"no blank line", "\r\nContent-length: 4\r\nJJJJ\r\n", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Starts at -1 so that the accepted case passes only if the cutter really writes the
        // length.
        int len = -1;
        const BYTE* frame = nullptr;
        EXPECT_EQ(CutVideo(tc.part, &len, &frame), tc.ok ? TRUE : FALSE);
        if (tc.ok) {
            EXPECT_EQ(len, 1000);
            // The bytes on both sides of the payload are line feeds. A frame starting one byte
            // early fails the first check, and one starting a byte late fails the second.
            EXPECT_EQ(frame[0], 'J');
            EXPECT_EQ(frame[len - 1], 'J');
        }
    }
}

// A len of -1 in the table means the part must be refused. Unlike the video part, an audio part
// needs no tail: 160 bytes after the blank line satisfy a length of 160, and 159 do not. The image
// part holds all 4 of its bytes, so only its type can refuse it.
TEST(IlbrentaParts, AudioPartNeedsTypeAndAPositiveLength) {
    const struct {
        std::string part;
        int len;
    } cases[] = {
        {"\r\nContent-Type: audio/g726\r\nContent-Length: 160\r\n\r\n" + std::string(160, 'A'), 160},
        {"\r\nContent-Type: audio/g726\r\nContent-Length: 0\r\n\r\n", -1},
        {"\r\nContent-Type: audio/g726\r\nContent-Length: -5\r\n\r\nAAAAA", -1},
        {"\r\nContent-Type: audio/g726\r\nContent-Length: 160\r\n\r\n" + std::string(159, 'A'), -1},
        {"\r\nContent-Type: image/jpeg\r\nContent-Length: 4\r\n\r\nAAAA", -1},
    };
    for (const auto& tc : cases) {
        const BYTE* f = nullptr;
        int len = -1;
        const BOOL ok = ilbrenta::CutAudioPart(reinterpret_cast<const BYTE*>(tc.part.data()),
                                               static_cast<int>(tc.part.size()), &f, &len);
        EXPECT_EQ(ok, tc.len > 0 ? TRUE : FALSE) << tc.part.substr(0, 60);
        if (ok) EXPECT_EQ(len, tc.len);
    }
}

// Carriage return and line feed must come out as %0D%0A, or a name could end the request line and
// add a header of its own. Bytes above 127 are escaped one by one, so a two-byte letter becomes
// two escapes.
TEST(IlbrentaParts, PresetNamesAreEncodedForTheQuery) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Gate", "Gate"},
                 {"Gate & door 50%", "Gate%20%26%20door%2050%25"},
                 {"a=b\r\nHost: x", "a%3Db%0D%0AHost%3A%20x"},
                 {"\xD0\x94", "%D0%94"},
                 {"", ""}};
    for (const auto& tc : cases) {
        char out[256];
        ilbrenta::EncodeQueryValue(tc.in, out, sizeof out);
        EXPECT_STREQ(out, tc.out);
    }
    // The whole result "a%20" needs five bytes with its terminator and the buffer has four. The
    // output must stop before the escape rather than carry half of one.
    char small[4];
    ilbrenta::EncodeQueryValue("a b", small, sizeof small);  // "%20" does not fit after "a"
    EXPECT_STREQ(small, "a");
}

// The decoder follows ffmpeg's G.726 decoding of the same bytes closely.
TEST(IlbrentaG726, MatchesFfmpegDecoding) {
    std::string data, error;
    ASSERT_TRUE(camkit::MakeG726(1, &data, &error)) << error;
    const std::string dir = zyvtest::NewScratchFolder("zyv-g726");
    ASSERT_FALSE(dir.empty());
    const std::string in = dir + "/a.g726", out = dir + "/a.pcm";
    ASSERT_TRUE(camkit::WriteFile(in, data));
    const std::string cmd = camkit::FfmpegPath() + " -nostdin -y -v error -f g726 -code_size 4 -sample_rate 8000 -i " +
                            in + " -f s16le -ac 1 " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string ref;
    ASSERT_TRUE(camkit::ReadFile(out, &ref));
    // Each code is 4 bits wide, so one input byte gives two samples.
    std::vector<int16_t> ours(data.size() * 2);
    ilbrenta::CG726Decoder d;
    d.Decode32(reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size()), true, ours.data());
    const size_t n = std::min(ours.size(), ref.size() / 2);
    // Guards the comparison below: a decoding that came out empty or short would otherwise be
    // judged on almost nothing.
    ASSERT_GT(n, 7000u);
    // Sums the squared difference and the squared reference. 30 dB means the signal's energy is
    // over 1000 times that of the difference; the floor of 1.0 on the difference avoids dividing
    // by zero when both decodings agree exactly.
    double err = 0, sig = 0;
    for (size_t i = 0; i < n; ++i) {
        // The reference file is little-endian, so the low byte comes first whatever the byte order
        // of the machine.
        const int16_t r = static_cast<int16_t>(uint16_t(BYTE(ref[2 * i])) | (uint16_t(BYTE(ref[2 * i + 1])) << 8));
        err += (double(ours[i]) - r) * (double(ours[i]) - r);
        sig += double(r) * r;
    }
    // Signal to difference above 30 dB.
    EXPECT_GT(10 * std::log10(sig / std::max(err, 1.0)), 30.0);
}

}  // namespace

// The recorder's side of the RUVORO protocol against byte fixtures written by
// hand from the protocol's tables.
#include <ruvorosim/Wire.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits on whitespace and reads each token as one base-16 byte, so bytes must stay separated:
// "6164" would be one token, cut down to 0x64. A token that is not hex makes std::stoul throw,
// which fails the test.
std::vector<std::uint8_t> Hex(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string b;
    while (in >> b) out.push_back(std::uint8_t(std::stoul(b, nullptr, 16)));
    return out;
}

using namespace ruvorosim;

TEST(RuvoroWire, HeaderAndLoginBlock) {
    std::vector<std::uint8_t> login = Hex("61 64 6d 69 6e");
    // NUL padding to 64 puts the password at offset 64, and the second resize ends the block at
    // 128, the length the header below announces.
    login.resize(64, 0);
    const auto pass = Hex("31 32 33 34");
    login.insert(login.end(), pass.begin(), pass.end());
    login.resize(128, 0);
    // Two bytes of command, two of value, then a little-endian 32-bit length: 80 00 00 00 is 128.
    std::vector<std::uint8_t> wire = Hex("00 01 00 00 80 00 00 00");
    wire.insert(wire.end(), login.begin(), login.end());

    const Header h = GetHeader(wire.data());
    EXPECT_EQ(h.command, kCmdLogin);
    EXPECT_EQ(h.value, 0);
    EXPECT_EQ(h.length, 128u);
    auto parsed = ParseLogin(wire.data() + 8, h.length);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->user, "admin");
    EXPECT_EQ(parsed->password, "1234");
    // One byte short of the two 64-byte fields must be refused, although both strings would still
    // fit.
    EXPECT_FALSE(ParseLogin(wire.data() + 8, 127));
    // A field without its NUL is taken whole, not read beyond its 64 bytes.
    std::vector<std::uint8_t> full(128, 'x');
    parsed = ParseLogin(full.data(), full.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->user.size(), 64u);
    EXPECT_EQ(parsed->password.size(), 64u);

    // The recorder's own messages: the header, then the payload.
    EXPECT_EQ(Message(kCmdLogin, 0x0105), Hex("00 01 05 01 00 00 00 00"));
    // The length counts the payload alone: four bytes here, holding the mask 5 as a little-endian
    // word.
    EXPECT_EQ(Message(kCmdSearch, kSearchMonth, MonthMask(5)), Hex("00 05 09 05 04 00 00 00 05 00 00 00"));
}

TEST(RuvoroWire, PlayPayloadsCarryTheWallClockAsFileTime) {
    // 2026-03-20 12:00:00 on the recorder's clock; speed 4; channels 1 and 2.
    const auto play = Hex("04 00 00 00 03 00 00 00 00 60 ee 13 61 b8 dc 01");
    // The 16 bytes are a 32-bit speed, a 32-bit channel mask and a 64-bit file time, all
    // little-endian.
    auto p = ParsePlay(play.data(), play.size());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->speed, 4u);
    // Channel n is bit n-1, so channels 1 and 2 give 1 + 2 = 3.
    EXPECT_EQ(p->channels, 3u);
    EXPECT_EQ(FileTimeToWallSeconds(p->fileTime), 1774008000);
    // A file time counts 100 ns steps from 1601, and Unix time starts 11644473600 s later:
    // (1774008000 + 11644473600) * 10000000 = 0x01dcb86113ee6000. No time zone shift enters in
    // either direction.
    EXPECT_EQ(WallSecondsToFileTime(1774008000), 0x01dcb86113ee6000ULL);
    EXPECT_FALSE(ParsePlay(play.data(), 15));
    // The backup stream's speed word.
    const auto backup = Hex("21 05 00 00 00 80 00 00 00 60 ee 13 61 b8 dc 01");
    p = ParsePlay(backup.data(), backup.size());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->speed, kBackupSpeedWord);
    EXPECT_EQ(p->channels, 0x8000u);
}

TEST(RuvoroWire, MonthAndDayRequests) {
    // Three little-endian 16-bit words: ea 07 is 0x07ea, or 2026. A month request leaves the day
    // 0, so the parser must accept 0 there.
    const auto month = Hex("ea 07 03 00 00 00");
    auto d = ParseDate(month.data(), month.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->year, 2026);
    EXPECT_EQ(d->month, 3);
    EXPECT_EQ(d->day, 0);
    const auto day = Hex("ea 07 03 00 14 00");
    d = ParseDate(day.data(), day.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->day, 20);
    EXPECT_FALSE(ParseDate(day.data(), 5));
}

TEST(RuvoroWire, FrameInformationAndBlockHeader) {
    // The literals join into one string, so each one after the first starts with a space to keep
    // its first byte a separate token. The numbers in the remarks are byte offsets.
    const auto fixture = Hex(
        "c0 36 bd 69 00 00 00 00"  // 0 time
        " 02 00"                   // 8 channel
        " 00"                      // 10
        " 01 00"                   // 11 frame type
        " 00 00 00"                // 13
        " 03 11 22 00 33"          // 16 resolution, 17, first-frame value, frame flag, base value
        " 90 7e 00 00"             // 21 zone 32400 s
        " e8 03 00 00"             // 25 payload length
        " 78 00 00 00"             // 29 audio length
        " 00 00 00 00"             // 33
        " 00 00 00 80"             // 37 marker
        " 00 00 00 00 00 00 00 00" // 41
        " 40 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f"  // 49 copied
        " 00 00 00 00 00 00 00 00 00 00 00 00");            // 65
    // Stops here if the handwritten bytes miscount, before the comparison could blame the writer.
    ASSERT_EQ(fixture.size(), kFrameInfoSize);
    FrameInfo f;
    f.time = 1774008000;
    f.channel = 2;
    f.frameType = 1;
    f.resolution = 3;
    // Neighbouring one-byte fields get different values, so two swapped fields would show.
    f.byte17 = 0x11;
    f.firstFrame = 0x22;
    f.frameFlag = 0;
    f.base = 0x33;
    f.zone = 32400;
    f.length = 1000;
    f.audioLength = 120;
    f.marker = kMarkerComplete;
    for (int i = 0; i < 16; ++i) f.copied[i] = std::uint8_t(0x40 + i);
    // Filled with 0xEE rather than zero, so a gap that PutFrameInfo fails to clear differs from
    // the fixture's 00.
    std::vector<std::uint8_t> out(kFrameInfoSize, 0xEE);
    PutFrameInfo(out.data(), f);
    EXPECT_EQ(out, fixture);

    std::uint8_t head[8];
    PutBlockHeader(head, kBlockAudio, 120);
    EXPECT_EQ(std::vector<std::uint8_t>(head, head + 8), Hex("02 00 00 00 78 00 00 00"));
}

TEST(RuvoroWire, ModelsAndTheirBlocks) {
    // The flags vary independently: 33 takes block B without H.264, 35 is H.264 without block B,
    // and 46 is both. None can be derived from another.
    struct Case {
        std::uint32_t model;
        int channels;
        bool blockB, h264, hisilicon;
    } cases[] = {{3, 4, false, false, false},  {30, 4, false, false, false}, {6, 6, false, false, false},
                 {12, 12, false, false, false}, {9, 16, false, false, false}, {33, 8, true, false, false},
                 {35, 4, false, true, true},   {45, 8, false, true, true},   {46, 4, true, true, false},
                 {47, 8, true, true, false},   {48, 16, true, true, false},  {101, 8, false, false, false}};
    for (const Case& c : cases) {
        // The model is streamed into the message because a failed EXPECT lets the loop go on, and
        // the line alone would not tell which row failed.
        EXPECT_EQ(ChannelsOfModel(c.model), c.channels) << c.model;
        EXPECT_EQ(UsesSetupBlockB(c.model), c.blockB) << c.model;
        EXPECT_EQ(IsH264Model(c.model), c.h264) << c.model;
        EXPECT_EQ(IsHiSiliconAudioModel(c.model), c.hisilicon) << c.model;
    }
    // Model 48 uses block B and model 9 does not. The sizes differ, 116 against 104 bytes, but
    // both end with the two arguments as little-endian words.
    auto b = SetupBlock(48, 0x11223344, 0x55667788);
    ASSERT_EQ(b.size(), 116u);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 108, b.end()), Hex("44 33 22 11 88 77 66 55"));
    auto a = SetupBlock(9, 0x11223344, 0x55667788);
    ASSERT_EQ(a.size(), 104u);
    EXPECT_EQ(std::vector<std::uint8_t>(a.begin() + 96, a.end()), Hex("44 33 22 11 88 77 66 55"));
    auto info = DeviceInfo(48, 16);
    // A four-byte model number, then 12 bytes per channel: 4 + 16 * 12 = 196.
    ASSERT_EQ(info.size(), 4u + 16 * 12);
    EXPECT_EQ(std::vector<std::uint8_t>(info.begin(), info.begin() + 4), Hex("30 00 00 00"));
    EXPECT_EQ(ResolutionCode(704, 480), 3);
    EXPECT_EQ(ResolutionCode(352, 288), 4);
    EXPECT_EQ(ResolutionCode(640, 480), 1);
}

}  // namespace

// Control connection of the simulated recorder, checked byte by byte against
// hand-written packets.
#include <gtest/gtest.h>

#include "TestClient.h"
#include "nvrsim/NvrSim.h"

namespace nvrsim {
namespace {

using test::Hdr;
using test::TestClient;
using test::kHelloReply;

// Text as hex, zero-padded to a field of size bytes.
std::string Pad(const std::string& hex, std::size_t size) {
    // The size counts bytes, not characters, so the text is decoded to learn its length. Text
    // already as long as the field is returned unchanged.
    std::size_t have = FromHex(hex).size();
    std::string out = hex;
    // The separator is left out only at the very start, so the result has the exact spacing of
    // ToHex: Pad("", 2) is "00 00".
    for (std::size_t i = have; i < size; ++i) out += (out.empty() ? "00" : " 00");
    return out;
}

// A fixed clock makes replies that carry the time predictable. With zone 540 and daylight saving
// 60 the recorder's clock is 36000 seconds ahead, at 0x65008CA0.
constexpr std::uint32_t kFrozenUtc = 0x65000000;
// 2024-03-15 08:00:00 to 2024-03-16 00:00:00 and 2024-03-20 10:30:15 to 11:00:00 on channel 1;
// 2024-02-29 23:00:00 to 2024-03-01 01:00:00 on channel 2.
const std::vector<RecordRange> kRanges = {
    {1, 0x65F40000, 0x65F4E100}, {1, 0x65FABAB7, 0x65FAC1B0}, {2, 0x65E10C70, 0x65E12890}};

// The settings the expected bytes below are built on. Changing one means changing the packets that
// show it, for example channelCount, which sets the length of the camera and status replies.
NvrSimConfig TestConfig() {
    NvrSimConfig c;
    c.password = "4321";
    c.channelCount = 4;
    c.sensorCount = 2;
    c.relayCount = 2;
    c.audioInCount = 1;
    c.audioOutCount = 1;
    // Appears in replies as 02 1C, followed by 3C for the 60 minutes of daylight saving.
    c.zoneMinutes = 540;
    c.dstMinutes = 60;
    // Negative on purpose of coverage: the server time reply must show it as FF FF FF FB.
    c.correction = -5;
    c.fixedUtc = kFrozenUtc;
    // Appears as 15 39 in the setup database reply.
    c.setupDbPort = 5433;
    c.advancedLoginValue = 0x0000ABCD;
    c.records = kRanges;
    return c;
}

// The payload of 0xE8 = 232 bytes is 4 + 32 + 32 + 128 + 32 + 4. It holds for the version, names
// and serial that TestConfig leaves at their defaults, so tests that change the version compare
// only the reply's size.
std::string LoginReply() {
    return Hdr("00 00 E8", "01 02 00 02", "00 00 00 01") + " 00 00 00 00 " + Pad("5A 51 4B 2D 4E 56 52", 32) +
           " " +                                                // "ZQK-NVR"
           Pad("53 49 4D 30 30 30 30 30 31", 32) + " " +        // "SIM000001"
           Pad("31 2E 38 2E 30 2E 30", 128) + " " +             // "1.8.0.0"
           Pad("4E 56 52 20 53 69 6D 75 6C 61 74 6F 72", 32) +  // "NVR Simulator"
           " 00 00 00 00";
}

// Gives each test a started simulator with TestConfig. A test that needs other settings stops it
// and calls StartWith again, which replaces sim_; clients must then connect anew, as the port is
// asked from the new simulator.
class NvrControl : public ::testing::Test {
protected:
    void SetUp() override { StartWith(TestConfig()); }
    // A failed ASSERT leaves only this helper, not the test that called it. When it fails within
    // SetUp, the test body is not run.
    void StartWith(NvrSimConfig cfg) {
        sim_ = std::make_unique<NvrSim>(std::move(cfg));
        std::string err;
        ASSERT_TRUE(sim_->Start(&err)) << err;
    }
    // Hello and login on a fresh client.
    void LogIn(TestClient& c) {
        ASSERT_TRUE(c.Connect(sim_->ControlPort()));
        ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "01 01 00 01", "00 00 00 00")));
        // Both replies are read to their end, so the next read in a test begins at the first byte
        // of a new packet.
        ASSERT_EQ(c.ReadPacketHex(), kHelloReply);
        ASSERT_TRUE(c.SendHex(test::LoginAdmin4321()));
        ASSERT_EQ(c.ReadPacketHex(), LoginReply());
    }
    std::unique_ptr<NvrSim> sim_;
};

TEST_F(NvrControl, HelloAndLoginAnswerWithTheIdentityRecord) {
    TestClient c;
    LogIn(c);
    // LogIn has already compared the replies byte by byte; this adds that one hello and one login
    // were counted.
    EXPECT_TRUE(sim_->WaitFor([](const NvrSimStats& s) { return s.logins == 1 && s.hellos == 1; }));
}

// Each case has at least one digest in the wrong place or of the wrong text. The swapped pair
// shows that both values being known is not enough: their order counts too.
TEST_F(NvrControl, LoginIsRefusedForWrongDigestsAndChecksBoth) {
    struct {
        const char* name;
        std::string payload;
    } cases[] = {
        {"wrong password", std::string(test::kDigestAdmin) + " " + test::kDigestWrong},
        {"wrong user", std::string(test::kDigestWrong) + " " + test::kDigest4321},
        {"empty password", std::string(test::kDigestAdmin) + " " + test::kDigestEmpty},
        {"digests swapped", std::string(test::kDigest4321) + " " + test::kDigestAdmin},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh connection for each case keeps one refusal from affecting the next. The login is
        // sent without a hello, which the recorder accepts as a first request.
        TestClient c(sim_->ControlPort());
        ASSERT_TRUE(c.SendHex(Hdr("00 00 20", "01 01 00 02", "00 00 00 00") + " " + k.payload));
        // Status E0000001 is the refused login; the connection stays open, as the next request on
        // it is still answered.
        EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 00", "01 02 00 02", "E0 00 00 01"));
        // Still not logged in: a request is refused.
        ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "02 01 00 06", "00 00 00 00")));
        // Status E0000002 is the answer to a request made without a login.
        EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 00", "02 02 00 06", "E0 00 00 02"));
    }
    // One refusal for each of the four cases; the later requests refused for lack of a login do
    // not count here.
    EXPECT_EQ(sim_->Stats().refusedLogins, 4u);
    EXPECT_EQ(sim_->Stats().logins, 0u);
}

TEST_F(NvrControl, EmptyPasswordLogsInWhenConfiguredSo) {
    NvrSimConfig cfg = TestConfig();
    cfg.password.clear();
    // The simulator from SetUp is already running with the other password, so it is stopped before
    // a new one takes its place.
    sim_->Stop();
    StartWith(cfg);
    TestClient c(sim_->ControlPort());
    ASSERT_TRUE(
        c.SendHex(Hdr("00 00 20", "01 01 00 02", "00 00 00 00") + " " + test::kDigestAdmin + " " + test::kDigestEmpty));
    // The digest of the empty text, refused in the test above, is the right one here, and the
    // reply is the same as for any login.
    EXPECT_EQ(c.ReadPacketHex(), LoginReply());
}

// One request from each of three command groups. In the reply code the second byte changes from 01
// to 02 and the rest stays the same.
TEST_F(NvrControl, RequestsBeforeLoginAreRefused) {
    TestClient c(sim_->ControlPort());
    struct {
        const char* request;
        const char* reply;
    } cases[] = {
        {"02 01 00 01", "02 02 00 01"},  // camera information
        {"04 01 00 01", "04 02 00 01"},  // live mode
        {"05 01 00 03", "05 02 00 03"},  // record range
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(c.SendHex(Hdr("00 00 00", k.request, "00 00 00 00")));
        EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 00", k.reply, "E0 00 00 02"));
    }
    // A notice before login is dropped without an answer.
    ASSERT_TRUE(c.SendHex(Hdr("00 00 0C", "03 05 00 02", "00 00 00 00") + " 00 00 00 01 00 00 00 02 00 00 00 03"));
    // The hello shows that the notice got no answer: such an answer would be read here in place of
    // the hello reply. It also gives the recorder a reason to have passed the notice before the
    // statistics are read.
    ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "01 01 00 01", "00 00 00 00")));
    EXPECT_EQ(c.ReadPacketHex(), kHelloReply);
    EXPECT_TRUE(sim_->Stats().notices.empty());
}

TEST_F(NvrControl, CameraRecordsFollowTheChannelLayout) {
    TestClient c;
    LogIn(c);
    ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "02 01 00 01", "00 00 00 00")));
    auto pkt = c.ReadPacket();
    // The header's 16 bytes and one record of 416 bytes for each of the four channels.
    ASSERT_EQ(pkt.size(), 16u + 4 * 416u);
    // The length 0x0680 is 1664, or 4 * 416.
    EXPECT_EQ(ToHex(pkt.data(), 16), Hdr("00 06 80", "02 02 00 01", "00 00 00 01"));
    // In record order: number, name, model 0x0101, device channel 1, address, mark 0, five ports
    // (80, 554 and three zeros) and 96 zero bytes for the three empty texts.
    std::string first = "00 00 00 01 " + Pad("43 61 6D 65 72 61 20 30 31", 32) +  // "Camera 01"
                        " 00 00 01 01 00 00 00 01 " +
                        Pad("31 39 32 2E 31 36 38 2E 31 30 2E 31 30 31", 255) +  // "192.168.10.101"
                        " 00 00 00 00 50 00 00 02 2A 00 00 00 00 00 00 00 00 00 00 00 00 " + Pad("", 96);
    EXPECT_EQ(ToHex(pkt.data() + 16, 416), first);
    // Record 4 carries its own number and name.
    EXPECT_EQ(ToHex(pkt.data() + 16 + 3 * 416, 13), "00 00 00 04 43 61 6D 65 72 61 20 30 34");

    // A 1.9 recorder answers the newer request code with its own reply code.
    NvrSimConfig cfg = TestConfig();
    cfg.version = "1.9.0.0";
    sim_->Stop();
    StartWith(cfg);
    // Connect closes the client's former socket first, so the same client can be used with the new
    // simulator.
    ASSERT_TRUE(c.Connect(sim_->ControlPort()));
    ASSERT_TRUE(c.SendHex(test::LoginAdmin4321()));
    // Only the size is compared, since LoginReply spells out version 1.8.0.0.
    ASSERT_EQ(c.ReadPacket().size(), 16u + 232u);
    ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "02 01 00 0A", "00 00 00 00")));
    auto again = c.ReadPacket();
    ASSERT_EQ(again.size(), pkt.size());
    EXPECT_EQ(ToHex(again.data() + 8, 4), "02 02 00 0A");
    // The comparison starts after the header, because the command code in it is the one thing
    // expected to differ.
    EXPECT_TRUE(std::equal(again.begin() + 16, again.end(), pkt.begin() + 16));
}

// The four lists share the 416-byte record of the cameras, and their lengths come from the sensor,
// relay and audio counts in TestConfig.
TEST_F(NvrControl, InputOutputAndAudioListsHaveTheirCounts) {
    TestClient c;
    LogIn(c);
    struct {
        const char* request;
        const char* reply;
        std::size_t count;
        const char* firstName;  // text at 4 of record 1
    } cases[] = {
        {"02 01 00 02", "02 02 00 02", 2, "53 65 6E 73 6F 72 20 30 31"},        // "Sensor 01"
        {"02 01 00 03", "02 02 00 03", 2, "52 65 6C 61 79 20 30 31"},           // "Relay 01"
        {"02 01 00 04", "02 02 00 04", 1, "41 75 64 69 6F 20 49 6E 20 30 31"},  // "Audio In 01"
        {"02 01 00 05", "02 02 00 05", 1, "41 75 64 69 6F 20 4F 75 74 20 30 31"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.request);
        ASSERT_TRUE(c.SendHex(Hdr("00 00 00", k.request, "00 00 00 00")));
        auto pkt = c.ReadPacket();
        ASSERT_EQ(pkt.size(), 16 + k.count * 416);
        // Eight bytes from offset 8 cover the command and the status together.
        EXPECT_EQ(ToHex(pkt.data() + 8, 8), std::string(k.reply) + " 00 00 00 01");
        EXPECT_EQ(ToHex(pkt.data() + 16, 4), "00 00 00 01");
        EXPECT_EQ(ToHex(pkt.data() + 20, 32), Pad(k.firstName, 32));
        EXPECT_EQ(ToHex(pkt.data() + 16 + 40, 4), "00 00 00 01");  // in use
    }
}

TEST_F(NvrControl, LongListsAreSplitWithContinuationBytes) {
    NvrSimConfig cfg = TestConfig();
    // Seven channels at three per packet need three packets, so a first, a middle and a last one
    // all occur.
    cfg.recordsPerPacket = 3;
    cfg.channelCount = 7;
    sim_->Stop();
    StartWith(cfg);
    TestClient c;
    LogIn(c);
    ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "02 01 00 01", "00 00 00 00")));
    // Reserved byte, continuation and length: 81 opens the list, 82 continues it and 83 ends it.
    // 0x04E0 is 3 * 416 and 0x01A0 is 416.
    const char* heads[] = {"00 81 04 E0", "00 82 04 E0", "00 83 01 A0"};  // 3, 3 and 1 records
    std::uint32_t next = 1;
    for (const char* h : heads) {
        auto pkt = c.ReadPacket();
        EXPECT_EQ(ToHex(pkt.data() + 4, 4), h);
        // The counter runs on across packets, so a record that is lost, repeated or numbered anew
        // in each packet is noticed.
        for (std::size_t off = 16; off + 416 <= pkt.size(); off += 416) EXPECT_EQ(GetU32(&pkt[off]), next++);
    }
    // One past the seventh record, which shows that none is missing at the end.
    EXPECT_EQ(next, 8u);
}

// All cases run in order on one logged-in connection, so a refused request must not end it.
// E0000003 answers a wrong length or a missing channel, E0000004 an unknown request, and F000000A
// a search that finds nothing.
TEST_F(NvrControl, ServerTimeStatusAndSetupAnswers) {
    TestClient c;
    LogIn(c);
    struct {
        const char* name;
        std::string request;
        std::string reply;
    } cases[] = {
        // zone 540, daylight saving 60, correction -5, clock UTC + 600 minutes.
        {"server time", Hdr("00 00 00", "02 01 00 06", "00 00 00 00"),
         Hdr("00 00 10", "02 02 00 06", "00 00 00 01") + " 00 00 02 1C 3C 00 00 00 FF FF FF FB 65 00 8C A0"},
        {"channel status", Hdr("00 00 00", "02 01 00 08", "00 00 00 00"),
         Hdr("00 00 40", "02 02 00 08", "00 00 00 01") + " 01 01 01 01 " + Pad("", 60)},
        {"live video settings", Hdr("00 00 04", "02 01 00 07", "00 00 00 00") + " 00 00 00 03",
         Hdr("00 00 08", "02 02 00 07", "00 00 00 01") + " 00 00 00 03 00 00 00 00"},
        {"live video settings of a missing channel", Hdr("00 00 04", "02 01 00 07", "00 00 00 00") + " 00 00 00 05",
         Hdr("00 00 00", "02 02 00 07", "E0 00 00 03")},
        {"setup database port", Hdr("00 00 00", "03 01 00 01", "00 00 00 00"),
         Hdr("00 00 02", "03 02 00 01", "00 00 00 01") + " 15 39"},
        {"advanced login kind 1", Hdr("00 00 24", "01 01 00 04", "00 00 00 00") + " 00 00 00 01 02 " + Pad("", 31),
         Hdr("00 00 04", "01 02 00 04", "00 00 00 01") + " 00 00 00 01"},
        {"advanced login kind 0x10000001",
         Hdr("00 00 24", "01 01 00 04", "00 00 00 00") + " 10 00 00 01 " + Pad("", 32),
         Hdr("00 00 08", "01 02 00 04", "00 00 00 01") + " 10 00 00 01 00 00 AB CD"},
        {"event filter", Hdr("00 00 04", "06 01 00 01", "00 00 00 00") + " 00 3F 00 00",
         Hdr("00 00 02", "06 02 00 01", "00 00 00 01") + " 00 3F"},
        {"shutdown", Hdr("00 00 04", "01 01 00 05", "00 00 00 00") + " 01 00 00 00",
         Hdr("00 00 00", "01 02 00 05", "00 00 00 01")},
        {"wrong payload length", Hdr("00 00 02", "06 01 00 01", "00 00 00 00") + " 00 3F",
         Hdr("00 00 00", "06 02 00 01", "E0 00 00 03")},
        {"unknown request", Hdr("00 00 00", "02 01 00 77", "00 00 00 00"),
         Hdr("00 00 00", "02 02 00 77", "E0 00 00 04")},
        {"timeline search of no channel", Hdr("00 00 1C", "05 01 00 04", "00 00 00 00") + " " + Pad("", 28),
         Hdr("00 00 00", "05 02 00 04", "F0 00 00 0A")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(c.SendHex(k.request));
        // The whole packet is compared, so a reply that is too long or carries the wrong length
        // also fails.
        EXPECT_EQ(c.ReadPacketHex(), k.reply);
    }
    auto s = sim_->Stats();
    // The filter is the first two of the four bytes sent, 00 3F, and the reply repeats those two.
    EXPECT_EQ(s.eventFilter, 0x3F);
    // The shutdown is only counted: the cases after it are still answered on the same connection.
    EXPECT_EQ(s.shutdownRequests, 1u);
}

// Each channel has 16 bytes in the extended status, so four channels fill 0x40.
TEST_F(NvrControl, ExtendedStatusCarriesTheConditions) {
    // Channel 2 shows where each value goes: 1, 0 and 1 become single bytes at offsets 5 to 7 of
    // its record, and 0x0003 and 0x0100 follow as 16-bit numbers at 8 and 10.
    sim_->SetChannelConditions(2, 1, 0, 1, 0x0003, 0x0100);
    // Must show in the plain status only; channel 3's extended record keeps zeros after its
    // number.
    sim_->SetChannelStatus(3, 0);
    TestClient c;
    LogIn(c);
    ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "02 01 00 09", "00 00 00 00")));
    EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 40", "02 02 00 09", "00 00 00 01") +
                                     " 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00"
                                     " 00 00 00 02 00 01 00 01 00 03 01 00 00 00 00 00"
                                     " 00 00 00 03 00 00 00 00 00 00 00 00 00 00 00 00"
                                     " 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00 00");
    ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "02 01 00 08", "00 00 00 00")));
    // The plain status has one byte per channel, and only channel 3 is 0. The conditions set on
    // channel 2 leave its byte at 1.
    EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 40", "02 02 00 08", "00 00 00 01") + " 01 01 00 01 " + Pad("", 60));
}

TEST_F(NvrControl, LiveModeNamesTheTwoLivePorts) {
    TestClient c;
    LogIn(c);
    ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "04 01 00 01", "00 00 00 00")));
    auto pkt = c.ReadPacket();
    // The header and two 16-bit ports, video before audio.
    ASSERT_EQ(pkt.size(), 20u);
    EXPECT_EQ(ToHex(pkt.data(), 16), Hdr("00 00 04", "04 02 00 01", "00 00 00 01"));
    EXPECT_EQ(GetU16(&pkt[16]), sim_->LiveVideoPort());
    EXPECT_EQ(GetU16(&pkt[18]), sim_->LiveAudioPort());
    // Equal ports would let a swapped reply pass the two checks above.
    EXPECT_NE(sim_->LiveVideoPort(), sim_->LiveAudioPort());
}

// A request names the channel, then the year in two bytes (07 E8 is 2024), month and day, with
// channel 0 for any. An impossible date gets E0000003 and no payload, while a valid one without
// video gets F000000A and a payload that still repeats the request. Month replies add 32 bytes,
// one per day and a spare. Day replies add start and end as hour, minute, second and a zero, so 0A
// 1E 0F is 10:30:15 and a recording up to midnight ends at 17 3B 3B, 23:59:59.
TEST_F(NvrControl, RecordRangesMonthsAndDays) {
    TestClient c;
    LogIn(c);
    // Times carry zone 540 (02 1C) and daylight saving 60 (3C).
    struct {
        const char* name;
        std::string request;
        std::string reply;
    } cases[] = {
        {"whole range", Hdr("00 00 00", "05 01 00 03", "00 00 00 00"),
         Hdr("00 00 10", "05 02 00 03", "00 00 00 01") + " 65 E1 0C 70 02 1C 3C 00 65 FA C1 B0 02 1C 3C 00"},
        {"channel 1 range", Hdr("00 00 04", "05 01 00 15", "00 00 00 00") + " 01 00 00 00",
         Hdr("00 00 14", "05 02 00 15", "00 00 00 01") +
             " 01 00 00 00 65 F4 00 00 02 1C 3C 00 65 FA C1 B0 02 1C 3C 00"},
        {"channel 3 has no video", Hdr("00 00 04", "05 01 00 15", "00 00 00 00") + " 03 00 00 00",
         Hdr("00 00 14", "05 02 00 15", "F0 00 00 0A") + " 03 " + Pad("", 19)},
        {"March of channel 1", Hdr("00 00 08", "05 01 00 10", "00 00 00 00") + " 01 00 00 00 07 E8 03 00",
         Hdr("00 00 28", "05 02 00 10", "00 00 00 01") + " 01 00 00 00 07 E8 03 00" +
             " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"March of any channel", Hdr("00 00 08", "05 01 00 10", "00 00 00 00") + " 00 00 00 00 07 E8 03 00",
         Hdr("00 00 28", "05 02 00 10", "00 00 00 01") + " 00 00 00 00 07 E8 03 00" +
             " 01 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"February of channel 2 (leap day)", Hdr("00 00 08", "05 01 00 10", "00 00 00 00") + " 02 00 00 00 07 E8 02 00",
         Hdr("00 00 28", "05 02 00 10", "00 00 00 01") + " 02 00 00 00 07 E8 02 00 " + Pad("", 28) + " 01 00 00 00"},
        {"empty month still names itself", Hdr("00 00 08", "05 01 00 10", "00 00 00 00") + " 01 00 00 00 07 E8 04 00",
         Hdr("00 00 28", "05 02 00 10", "F0 00 00 0A") + " 01 00 00 00 07 E8 04 00 " + Pad("", 32)},
        {"month 13", Hdr("00 00 08", "05 01 00 10", "00 00 00 00") + " 01 00 00 00 07 E8 0D 00",
         Hdr("00 00 00", "05 02 00 10", "E0 00 00 03")},
        {"day that runs to midnight", Hdr("00 00 08", "05 01 00 11", "00 00 00 00") + " 01 00 00 00 07 E8 03 0F",
         Hdr("00 00 10", "05 02 00 11", "00 00 00 01") + " 01 00 00 00 07 E8 03 0F 08 00 00 00 17 3B 3B 00"},
        {"day inside the hour", Hdr("00 00 08", "05 01 00 11", "00 00 00 00") + " 01 00 00 00 07 E8 03 14",
         Hdr("00 00 10", "05 02 00 11", "00 00 00 01") + " 01 00 00 00 07 E8 03 14 0A 1E 0F 00 0B 00 00 00"},
        {"day after midnight on channel 2", Hdr("00 00 08", "05 01 00 11", "00 00 00 00") + " 02 00 00 00 07 E8 03 01",
         Hdr("00 00 10", "05 02 00 11", "00 00 00 01") + " 02 00 00 00 07 E8 03 01 00 00 00 00 01 00 00 00"},
        {"day without video", Hdr("00 00 08", "05 01 00 11", "00 00 00 00") + " 01 00 00 00 07 E8 03 10",
         Hdr("00 00 10", "05 02 00 11", "F0 00 00 0A") + " 01 00 00 00 07 E8 03 10 " + Pad("", 8)},
        {"30 February", Hdr("00 00 08", "05 01 00 11", "00 00 00 00") + " 01 00 00 00 07 E8 02 1E",
         Hdr("00 00 00", "05 02 00 11", "E0 00 00 03")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(c.SendHex(k.request));
        EXPECT_EQ(c.ReadPacketHex(), k.reply);
    }
}

TEST_F(NvrControl, NoRecordingsAtAllGivesNoRange) {
    // Replaces the ranges of the running simulator, so no restart is needed.
    sim_->SetRecordRanges({});
    TestClient c;
    LogIn(c);
    ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "05 01 00 03", "00 00 00 00")));
    // The search over all channels sends no payload when it finds nothing, unlike the one for a
    // single channel, which sends its zeroed record.
    EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 00", "05 02 00 03", "F0 00 00 0A"));
}

// The demo's recordings: every camera recorded over the last hours of the
// recorder's clock, up to the start.
TEST_F(NvrControl, RecentHoursRecordEveryCameraUpToTheStart) {
    NvrSimConfig cfg = TestConfig();
    cfg.records.clear();
    // The fixed ranges are cleared above so that the ranges found below can only come from this
    // setting.
    cfg.recentHours = 3;
    sim_.reset();
    StartWith(cfg);
    // Recordings are kept on the recorder's own clock, so zone and daylight saving are added to
    // UTC.
    const std::uint32_t now = kFrozenUtc + (540 + 60) * 60;  // 0x65008CA0
    const std::vector<RecordRange> got = sim_->Config().records;
    // One range for each of the four channels in TestConfig.
    ASSERT_EQ(got.size(), 4u);
    for (int ch = 1; ch <= 4; ++ch) {
        EXPECT_EQ(got[ch - 1].channel, ch);
        EXPECT_EQ(got[ch - 1].start, now - 3 * 3600);
        EXPECT_EQ(got[ch - 1].end, now);
    }
    TestClient c;
    LogIn(c);
    ASSERT_TRUE(c.SendHex(Hdr("00 00 04", "05 01 00 15", "00 00 00 00") + " 04 00 00 00"));
    // Three hours are 0x2A30 seconds, so the start is 0x65008CA0 - 0x2A30 = 0x65006270.
    EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 14", "05 02 00 15", "00 00 00 01") +
                                     " 04 00 00 00 65 00 62 70 02 1C 3C 00 65 00 8C A0 02 1C 3C 00");
    // Hours out of range are refused at the start.
    cfg.recentHours = 24 * 31 + 1;
    // 745 hours is one more than 31 days. A second simulator is used, so the one in sim_ keeps
    // running.
    NvrSim bad(cfg);
    std::string err;
    EXPECT_FALSE(bad.Start(&err));
    // The message must name the setting at fault, not just report a failure.
    EXPECT_NE(err.find("recent hours"), std::string::npos) << err;
}

TEST_F(NvrControl, EventsOnDemandReachEveryLoggedInSession) {
    TestClient a, b;
    LogIn(a);
    LogIn(b);
    TestClient idle(sim_->ControlPort());  // connected, never logged in
    // The idle connection has to be accepted before the event is sent; otherwise its silence would
    // prove nothing.
    ASSERT_TRUE(sim_->WaitFor([](const NvrSimStats& s) { return s.accepted == 3; }));
    // The result is the number of sessions reached: two of the three connections, as one has not
    // logged in.
    EXPECT_EQ(sim_->InjectEvent(3, 2, 0x65000000), 2);
    const std::string event =
        Hdr("00 00 10", "06 04 00 01", "00 00 00 01") + " 65 00 00 00 02 1C 3C 00 00 00 00 03 02 00 00 00";
    EXPECT_EQ(a.ReadPacketHex(), event);
    EXPECT_EQ(b.ReadPacketHex(), event);
    // The idle connection got nothing: its first packet is the answer to its hello.
    ASSERT_TRUE(idle.SendHex(Hdr("00 00 00", "01 01 00 01", "00 00 00 00")));
    EXPECT_EQ(idle.ReadPacketHex(), kHelloReply);

    // Both sessions are reached again, but only the packet of the first is read and checked.
    EXPECT_EQ(sim_->NotifyCameraChanged(2, true), 2);
    auto pkt = a.ReadPacket();
    ASSERT_EQ(pkt.size(), 16u + 416u);
    EXPECT_EQ(ToHex(pkt.data(), 20), Hdr("00 01 A0", "06 04 00 03", "00 00 00 01") + " 00 00 00 02");
    // Byte 299 of the record is the mark; the change notice sets it to FF, while the camera list
    // has 0 there.
    EXPECT_EQ(pkt[16 + 299], 0xFF);
    EXPECT_EQ(sim_->NotifyReload(), 2);
    // The reload notice is a bare header, and reading it next shows that nothing else was sent in
    // between.
    EXPECT_EQ(a.ReadPacketHex(), Hdr("00 00 00", "06 04 00 09", "00 00 00 01"));
}

TEST_F(NvrControl, LogSearchListsEventsInPacketsAndEndsWithAnEmptyOne) {
    NvrSimConfig cfg = TestConfig();
    // With two entries per packet, three events do not fit in one.
    cfg.recordsPerPacket = 2;
    sim_->Stop();
    StartWith(cfg);
    // Codes 5 to 7, channels 1 to 3 and times one second apart make each entry distinct, so a
    // wrong order shows.
    for (std::uint32_t i = 0; i < 3; ++i) sim_->InjectEvent(5 + i, static_cast<std::uint8_t>(1 + i), 0x66000000 + i);
    sim_->InjectEvent(9, 1, 0x67000000);  // outside the window
    TestClient c;
    LogIn(c);
    // From 0x66000000, kind 1, 60 minutes.
    ASSERT_TRUE(c.SendHex(Hdr("00 00 0C", "06 01 00 02", "00 00 00 00") + " 66 00 00 00 02 1C 3C 00 00 01 00 3C"));
    // The log's end differs from that of the camera list: packets with entries carry 81 and 82,
    // and 83 comes alone without a payload.
    EXPECT_EQ(c.ReadPacketHex(), Hdr("81 00 20", "06 02 00 02", "00 00 00 01") +
                                     " 66 00 00 00 02 1C 3C 00 00 00 00 05 01 00 00 00"
                                     " 66 00 00 01 02 1C 3C 00 00 00 00 06 02 00 00 00");
    EXPECT_EQ(c.ReadPacketHex(),
              Hdr("82 00 10", "06 02 00 02", "00 00 00 01") + " 66 00 00 02 02 1C 3C 00 00 00 00 07 03 00 00 00");
    EXPECT_EQ(c.ReadPacketHex(), Hdr("83 00 00", "06 02 00 02", "00 00 00 01"));
    // Kind 2 lists recorded video: begin, every 300 s, end (2024-03-20 10:30:15 to 11:00:00).
    ASSERT_TRUE(c.SendHex(Hdr("00 00 0C", "06 01 00 02", "00 00 00 00") + " 65 FA BA B7 02 1C 3C 00 00 02 00 3C"));
    auto first = c.ReadPacket();
    auto second = c.ReadPacket();
    // Two entries of 16 bytes, the most one packet may hold with this setting.
    ASSERT_EQ(first.size(), 16u + 32u);
    EXPECT_EQ(ToHex(first.data() + 16, 32),
              "65 FA BA B7 02 1C 3C 00 00 02 00 01 01 00 00 00"
              " 65 FA BB E3 02 1C 3C 00 00 02 00 02 01 00 00 00");
    ASSERT_GE(second.size(), 16u);
    // 10:30:15 + n*300 up to 10:55:15, then the end at 11:00:00: 1 + 5 + 1 entries in all.
    std::size_t total = 2;
    std::vector<std::uint8_t> pkt = second;
    // A packet without entries ends the loop. So does an empty result after a timeout, which the
    // comparison below then reports.
    while (pkt.size() > 16) {
        total += (pkt.size() - 16) / 16;
        pkt = c.ReadPacket();
    }
    EXPECT_EQ(ToHex(pkt), Hdr("83 00 00", "06 02 00 02", "00 00 00 01"));
    EXPECT_EQ(total, 7u);
    // Nothing in the window.
    ASSERT_TRUE(c.SendHex(Hdr("00 00 0C", "06 01 00 02", "00 00 00 00") + " 10 00 00 00 02 1C 3C 00 00 01 00 3C"));
    // An empty result is a single packet with continuation 00 and status F000000A, without the
    // closing 83.
    EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 00", "06 02 00 02", "F0 00 00 0A"));
}

TEST_F(NvrControl, NoticesKeepAlivesAndHeartbeatsAreCounted) {
    TestClient c;
    LogIn(c);
    ASSERT_TRUE(c.SendHex(Hdr("00 00 0C", "03 05 00 02", "00 00 00 00") + " 00 00 00 07 00 00 00 02 00 00 00 09"));
    ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "01 01 00 00", "00 00 00 00")));
    // Neither message has an answer that could be waited for, so the counters are the only sign
    // that both have been handled.
    ASSERT_TRUE(sim_->WaitFor([](const NvrSimStats& s) { return s.keepAlives == 1 && s.notices.size() == 1; }));
    auto s = sim_->Stats();
    EXPECT_EQ(s.notices[0].a, 7u);
    EXPECT_EQ(s.notices[0].changeType, 2u);
    EXPECT_EQ(s.notices[0].b, 9u);
    // Neither is answered: the next packet is the recorder's heartbeat.
    EXPECT_EQ(sim_->SendHeartbeat(0x11), 1);
    EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 04", "01 01 00 03", "00 00 00 01") + " 00 00 00 11");
    // The client's answer uses the reply form of the heartbeat code, 01 02 00 03, and is told
    // apart from a keep-alive by its own counter.
    ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "01 02 00 03", "00 00 00 00")));
    EXPECT_TRUE(sim_->WaitFor([](const NvrSimStats& s) { return s.heartbeatAnswers == 1; }));
}

TEST_F(NvrControl, PeriodicHeartbeatsCountUpOrStall) {
    for (bool stall : {false, true}) {
        SCOPED_TRACE(stall);
        NvrSimConfig cfg = TestConfig();
        // A short interval lets three heartbeats arrive quickly; the test waits for packets and
        // does not measure time.
        cfg.heartbeatIntervalMs = 20;
        cfg.heartbeatStall = stall;
        sim_->Stop();
        StartWith(cfg);
        TestClient c;
        LogIn(c);
        std::vector<std::uint32_t> counters;
        for (int i = 0; i < 3; ++i) {
            auto pkt = c.ReadPacket();
            ASSERT_EQ(pkt.size(), 20u);
            // Heartbeats are requests sent by the recorder, so the second byte of the code is 01
            // and not 02.
            ASSERT_EQ(GetU32(&pkt[8]), 0x01010003u);
            counters.push_back(GetU32(&pkt[16]));
        }
        if (stall) {
            // A stalled recorder goes on sending but repeats its first counter.
            EXPECT_EQ(counters, (std::vector<std::uint32_t>{1, 1, 1}));
        } else {
            // Beginning at 1 also shows that no heartbeat was sent ahead of the login, where LogIn
            // would have read it in place of a reply.
            EXPECT_EQ(counters, (std::vector<std::uint32_t>{1, 2, 3}));
        }
    }
}

TEST_F(NvrControl, SessionCloseAndStopEndTheConnection) {
    TestClient c;
    LogIn(c);
    ASSERT_TRUE(c.SendHex(Hdr("00 00 00", "01 01 FF FF", "00 00 00 00")));
    // The close request is answered first and the connection ends after that, so the reply is not
    // lost.
    EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 00", "01 02 FF FF", "00 00 00 01"));
    EXPECT_TRUE(c.WaitClosed());
    // The statistic is waited for, as the client may see the close before the count changes.
    EXPECT_TRUE(sim_->WaitFor([](const NvrSimStats& s) { return s.open == 0; }));

    TestClient d;
    LogIn(d);
    sim_->Stop();
    // Here the client has asked for nothing: stopping the simulator is what ends a logged-in
    // connection.
    EXPECT_TRUE(d.WaitClosed());
    EXPECT_FALSE(sim_->Running());
    sim_->Stop();  // twice is harmless
}

}  // namespace
}  // namespace nvrsim

namespace nvrsim {
namespace {

// Each request is tried on the version just below the one that introduced it, where E0000004 means
// unknown, and on that version itself, where status 1 means success.
TEST_F(NvrControl, OlderVersionsDoNotKnowLaterRequests) {
    struct {
        const char* version;
        const char* request;
        std::uint32_t status;
    } cases[] = {
        {"1.6.0.0", "01 01 00 04", 0xE0000004}, {"1.7.0.0", "01 01 00 04", 1},
        {"1.7.0.0", "02 01 00 09", 0xE0000004}, {"1.8.0.0", "02 01 00 09", 1},
        {"1.8.0.0", "02 01 00 0A", 0xE0000004}, {"1.9.0.0", "02 01 00 0A", 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.version) + " " + k.request);
        NvrSimConfig cfg = TestConfig();
        cfg.version = k.version;
        sim_->Stop();
        StartWith(cfg);
        TestClient c(sim_->ControlPort());
        ASSERT_TRUE(c.SendHex(test::LoginAdmin4321()));
        // Only the size is checked because the version text in the reply changes with each case.
        ASSERT_EQ(c.ReadPacket().size(), 16u + 232u);
        // This request needs 36 bytes of payload, the kind and 32 more; without them a wrong
        // length could be reported in place of the version's answer.
        bool advanced = std::string(k.request) == "01 01 00 04";
        ASSERT_TRUE(c.SendHex(advanced ? Hdr("00 00 24", k.request, "00 00 00 00") + " 00 00 00 01 " + Pad("", 32)
                                       : Hdr("00 00 00", k.request, "00 00 00 00")));
        auto r = c.ReadPacket();
        ASSERT_GE(r.size(), 16u);
        // The status is the last of the header's fields, at offset 12. The payload is not compared
        // here.
        EXPECT_EQ(GetU32(&r[12]), k.status);
    }
}

}  // namespace
}  // namespace nvrsim

namespace nvrsim {
namespace {

TEST_F(NvrControl, AdoptedSocketIsServedLikeAnAcceptedOne) {
    int sv[2];
    // A local socket pair takes the place of a TCP connection: sv[1] goes to the simulator and the
    // test speaks through sv[0].
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    ASSERT_TRUE(sim_->AdoptConnection(sv[1], NvrSim::ConnectionKind::Control));
    auto hello = FromHex(Hdr("00 00 00", "01 01 00 01", "00 00 00 00"));
    // A hello is a header alone, so all 16 bytes must be taken by one send.
    ASSERT_EQ(send(sv[0], hello.data(), hello.size(), MSG_NOSIGNAL), 16);
    std::vector<std::uint8_t> got(24);
    std::size_t have = 0;
    // A stream may deliver the 24 bytes of the reply, header and eight of payload, in pieces, so
    // reading goes on until all are there.
    while (have < got.size()) {
        pollfd p{sv[0], POLLIN, 0};
        ASSERT_GT(poll(&p, 1, test::kWaitMs), 0);
        ssize_t r = recv(sv[0], got.data() + have, got.size() - have, 0);
        ASSERT_GT(r, 0);
        have += static_cast<std::size_t>(r);
    }
    EXPECT_EQ(ToHex(got), kHelloReply);
    close(sv[0]);
    // Closing the test's end must end the adopted session as it would an accepted one.
    EXPECT_TRUE(sim_->WaitFor([](const NvrSimStats& s) { return s.open == 0; }));
    sim_->Stop();
    int late[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, late), 0);
    // After Stop there is nothing left to serve a connection, so the offer is refused.
    EXPECT_FALSE(sim_->AdoptConnection(late[1], NvrSim::ConnectionKind::Control));
    close(late[0]);
}

}  // namespace
}  // namespace nvrsim

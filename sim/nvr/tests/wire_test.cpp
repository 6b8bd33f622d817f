/*
 * Checks the packet layout, the scanner that cuts a byte stream into packets, and the login
 * digest, by comparing exact bytes. Packets have a 16-byte big-endian header that starts with 5A
 * 51 4B and carries the payload length, command and status. The scanner tests feed hand-written
 * packets in awkward pieces. The digest tests first prove the MD5 core with the standard initial
 * values and then the login variant with its own.
 */
#include <gtest/gtest.h>

#include "nvrsim/Digest.h"
#include "nvrsim/Wire.h"

namespace nvrsim {
namespace {

TEST(NvrWire, HeaderBytesFollowTheTable) {
    // Reply to camera information, one 416-byte record, middle fragment, status 1.
    std::vector<std::uint8_t> payload(416, 0xAB);
    auto pkt = BuildPacket(0x02020001, 1, payload, 0x82);
    ASSERT_EQ(pkt.size(), 16u + 416u);
    // The length 416 appears as 01 A0, after the continuation byte 82.
    EXPECT_EQ(ToHex(pkt.data(), 16), "5A 51 4B 00 00 82 01 A0 02 02 00 01 00 00 00 01");
    PacketHeader h = ParseHeader(pkt.data());
    EXPECT_EQ(h.continuation, 0x82);
    EXPECT_EQ(h.length, 416);
    EXPECT_EQ(h.command, 0x02020001u);
    EXPECT_EQ(h.status, 1u);
    // The reply code differs from the request only in its second byte, 01 becoming 02; the low 16
    // bits pass through, even FFFF.
    EXPECT_EQ(ReplyOf(0x05010010), 0x05020010u);
    EXPECT_EQ(ReplyOf(0x0401FFFF), 0x0402FFFFu);
    // The length field has 16 bits, so 65535 is the largest payload. The null pointer goes with a
    // size of 65536, so the size must be refused before any payload is read.
    EXPECT_THROW(BuildPacket(1, 1, nullptr, 65536), std::length_error);
}

TEST(NvrWire, FieldsAreBigEndianAndTextsStayTerminated) {
    std::uint8_t b[8] = {};
    // -540 in 16-bit two's complement is 65536 - 540 = 64996, or FDE4.
    PutTime(b, {0x01020304, 0xFDE4, 60, 7});  // zone -540 minutes
    EXPECT_EQ(ToHex(b, 8), "01 02 03 04 FD E4 3C 07");
    WireTime t = GetTime(b);
    EXPECT_EQ(t.seconds, 0x01020304u);
    EXPECT_EQ(static_cast<std::int16_t>(t.zone), -540);
    std::uint8_t f[4];
    // Four bytes hold three characters and the terminating zero, so longer text is cut.
    PutText(f, sizeof f, "ABCDEF");
    EXPECT_EQ(ToHex(f, 4), "41 42 43 00");
    EXPECT_EQ(GetText(f, 4), "ABC");
    std::uint8_t full[3] = {'x', 'y', 'z'};
    // A field filled to its end has no terminator, so GetText must stop at the given size.
    EXPECT_EQ(GetText(full, 3), "xyz");
}

std::vector<std::uint8_t> Hello() { return FromHex("5A 51 4B 00 00 00 00 00 01 01 00 01 00 00 00 00"); }
// Length 4 and four payload bytes, 20 bytes in all, unlike Hello, which is a bare header.
std::vector<std::uint8_t> Filter() { return FromHex("5A 51 4B 00 00 00 00 04 06 01 00 01 00 00 00 00 12 34 00 00"); }

struct ScanCase {
    const char* name;
    // Each element is passed to Feed as one separate read.
    std::vector<std::vector<std::uint8_t>> reads;
    std::vector<std::uint32_t> commands;  // packets expected, in order
    // Bytes the scanner must still hold after the last read.
    std::size_t leftBuffered;
};

std::vector<std::uint8_t> Cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Bytes before a magic are skipped, and a packet comes out only when its whole payload is there.
// In the partial magic case the first hello loses its first three bytes with the dropped block, so
// only the second hello is found.
TEST(NvrWire, ScannerResynchronisesAndWaitsForWholePackets) {
    auto hello = Hello();
    auto filter = Filter();
    std::vector<std::uint8_t> noMagic(20, 0x11);
    // 16 bytes ending in the start of a magic: dropped whole, the packet is lost.
    std::vector<std::uint8_t> partialTail = Cat(std::vector<std::uint8_t>(13, 0x22), {0x5A, 0x51, 0x4B});
    // FF FF announces a payload of 65535 bytes, the most the length field can express.
    std::vector<std::uint8_t> bigHeader = FromHex("5A 51 4B 00 00 00 FF FF 02 02 00 01 00 00 00 01");
    std::vector<std::uint8_t> bigBody(65535, 0);
    // One byte short, so 16 + 65534 bytes stay buffered until the last one arrives.
    std::vector<std::uint8_t> bigFirst(bigBody.begin(), bigBody.end() - 1);
    std::vector<ScanCase> cases = {
        {"three stray bytes then a packet", {Cat({1, 2, 3}, hello)}, {0x01010001}, 0},
        {"two packets in one read", {Cat(hello, filter)}, {0x01010001, 0x06010001}, 0},
        {"twenty bytes without magic, then a packet", {noMagic, hello}, {0x01010001}, 0},
        {"partial magic at the end of sixteen bytes",
         {partialTail, {0x00}, {hello.begin() + 4, hello.end()}, hello},
         {0x01010001},
         0},
        {"full-size payload waits for its last byte", {Cat(bigHeader, bigFirst)}, {}, 16 + 65534},
        {"full-size payload complete", {Cat(bigHeader, bigFirst), {0x00}}, {0x02020001}, 0},
        {"a header alone waits", {{filter.begin(), filter.begin() + 16}}, {}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacketScanner s;
        std::vector<Packet> got;
        // Feed appends to got, so packets from all reads of a case collect there in order.
        for (const auto& r : c.reads) s.Feed(r.data(), r.size(), got);
        ASSERT_EQ(got.size(), c.commands.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].header.command, c.commands[i]);
        EXPECT_EQ(s.Buffered(), c.leftBuffered);
    }
}

TEST(NvrWire, PacketSplitAtEveryByteIsHandledOnce) {
    auto pkt = Filter();
    // The cuts run from 1 to 19 and so fall inside the magic, the header and the payload. The
    // first piece must be kept, not dropped, even when it holds only part of the magic.
    for (std::size_t cut = 1; cut < pkt.size(); ++cut) {
        SCOPED_TRACE(cut);
        PacketScanner s;
        std::vector<Packet> got;
        s.Feed(pkt.data(), cut, got);
        EXPECT_TRUE(got.empty());
        s.Feed(pkt.data() + cut, pkt.size() - cut, got);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].header.command, 0x06010001u);
        EXPECT_EQ(ToHex(got[0].payload), "12 34 00 00");
    }
}

// With the standard initial values the core must give the published MD5 results. The 80-character
// text needs more than one 64-byte block, so the state carried between blocks is tested too.
TEST(NvrDigest, CoreMatchesRfc1321WithItsOwnInitialValues) {
    const std::uint32_t rfc[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    struct {
        std::string text;
        const char* md5;
    } cases[] = {
        {"", "D4 1D 8C D9 8F 00 B2 04 E9 80 09 98 EC F8 42 7E"},
        {"abc", "90 01 50 98 3C D2 4F B0 D6 96 3F 7D 28 E1 7F 72"},
        {"message digest", "F9 6B 69 7D 7C B7 93 8D 52 5A 2F 31 AA F1 61 D0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57 ED F4 A2 2B E3 C9 55 AC 49 DA 2E 21 07 B6 7A"},
    };
    for (const auto& c : cases) {
        auto d = Md5WithSeed(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size(), rfc);
        EXPECT_EQ(ToHex(d.data(), 16), c.md5) << c.text;
    }
}

TEST(NvrDigest, LoginDigestUsesTheProtocolSeed) {
    // Reference values computed apart from this code, with the seed in place of
    // the RFC 1321 values; 55, 56 and 64 bytes cross the padding boundaries.
    struct {
        // Padding adds one byte and an 8-byte length: 55 + 9 = 64 just fills a block, 56 spills
        // into a second, and 64 leaves a second block of padding only.
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "0E 09 88 74 26 E8 7B AC 37 38 A5 30 AA 6F F5 38"},
        {"admin", "5F 56 9E 85 69 16 E5 F7 B3 2B FF BC B1 A0 C5 E9"},
        {"4321", "BD 77 4A 92 F1 91 1A 45 AF CC FB E5 B2 34 9E 6A"},
        {std::string(55, 'a'), "B9 E6 39 B3 38 45 B5 5C C2 A5 A6 8B 11 52 A3 EE"},
        {std::string(56, 'a'), "4B DC DD 84 13 8D 26 3E 45 48 F5 4D 60 2C 0D DD"},
        {std::string(64, 'a'), "80 C3 CF B9 CA 92 B4 BF 10 7F C9 F0 48 68 B4 66"},
    };
    for (const auto& c : cases) {
        auto d = LoginDigest(c.text);
        EXPECT_EQ(ToHex(d.data(), 16), c.digest) << c.text.size();
    }
    // Not plain MD5.
    auto d = LoginDigest("abc");
    // This is the standard digest of abc from the test above, so a LoginDigest that used the
    // standard seed would fail here.
    EXPECT_NE(ToHex(d.data(), 16), "90 01 50 98 3C D2 4F B0 D6 96 3F 7D 28 E1 7F 72");
}

}  // namespace
}  // namespace nvrsim

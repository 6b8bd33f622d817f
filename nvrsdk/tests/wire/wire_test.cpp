// Bytes on the wire against fixtures written from the protocol's tables:
// headers and request payloads, the records parsed from replies, framing,
// the login digest and the version word.
#include <gtest/gtest.h>

#include <zyvisdk/NvrDigestSeed.h>
#include <zyvisdk/ZyviBuffer.h>
#include <zyvisdk/ZyviDigest.h>
#include <zyvisdk/ZyviPacket.h>
#include <zyvisdk/ZyviPayload.h>

#include "ZyviTestSupport.h"

using namespace zyvitest;

namespace {

// Compares hex fixtures with what the library builds and parses. For requests, Built passes an
// argument structure to the builder and turns the finished packet, or a refusal, into text; for
// replies, a payload is put together by hand, parsed into a record and read back field by field.
// The digest and version tests call their functions directly. Request fixtures go through Hex and
// ToHex, so their blanks do not matter. Numbers in the fixtures are big-endian, except the channel
// of a search entry.
std::string Built(DWORD command, const void* args, unsigned size) {
    CZyviPacketWriter* w = ZyviBuildControlRequest(command, args, size);
    // The text null lets a test expect a refused command in the same way as bytes.
    if (!w) return "null";
    std::string s = ToHex(w->Data(), w->Size());
    // The writer belongs to the caller, and s already holds its bytes as text.
    delete w;
    return s;
}

// Takes the fields in wire order: T(0x11223344, 0x0209, 1, 0xAB) stands for the 8 bytes 11223344
// 0209 01 AB.
ZYVI_TIME T(DWORD t, WORD zone, BYTE dst, BYTE spare) {
    ZYVI_TIME v;
    v.dwTime = t;
    v.wZone = zone;
    v.byDst = dst;
    v.bySpare = spare;
    return v;
}
// The low half comes first, here and on the wire: Set(3, 0x80000000) goes out as 00000003
// 80000000.
ZYVI_UINT64 Set(DWORD low, DWORD high) { return ZYVI_UINT64{low, high}; }

}  // namespace

// ---- requests ----------------------------------------------------------------------------

TEST(WireRequest, HeaderOnlyRequestsAreSixteenBytes) {
    // The header is 4 bytes of magic, 2 zero bytes, a 2-byte payload length, the 4-byte command
    // and a 4-byte status, which is zero in these requests.
    struct Case {
        DWORD command;
        const char* hex;
    } cases[] = {
        {0x01010000, "5A514B00 0000 0000 01010000 00000000"},  // keep-alive
        {0x01010001, "5A514B00 0000 0000 01010001 00000000"},  // hello
        {0x01020003, "5A514B00 0000 0000 01020003 00000000"},  // heartbeat answer
        {0x02010006, "5A514B00 0000 0000 02010006 00000000"}, {0x05010003, "5A514B00 0000 0000 05010003 00000000"},
        {0x0501FFFF, "5A514B00 0000 0000 0501FFFF 00000000"},
    };
    for (auto& c : cases) EXPECT_EQ(Built(c.command, nullptr, 0), ToHex(Hex(c.hex))) << std::hex << c.command;
}

TEST(WireRequest, PayloadsFollowTheirLayouts) {
    DWORD channel = 7;
    WORD filter = 0x1234;
    BYTE mode = 2;
    ZYVI_ARG_SETUP_CHANGED changed{1, 2, 3};
    ZYVI_ARG_LOG_SEARCH log{T(0x11223344, 0x0209, 1, 0xAB), 5, 6};
    ZYVI_ARG_ADVANCED_LOGIN adv1{};
    adv1.dwKind = 1;
    adv1.byData = 0x5A;
    ZYVI_ARG_ADVANCED_LOGIN adv2{};
    adv2.dwKind = 2;
    adv2.byData = 0x5A;  // only kind 1 carries the byte
    ZYVI_ARG_SEARCH search{Set(0x00000003, 0x80000000), Set(1, 0), T(0x5F000000, 0x021C, 0, 9), 0x77};
    // The day is filled in for both commands that use this, but 05010010 sends it as 00 and
    // 05010011 as 1D, which is 29.
    ZYVI_ARG_RECORD_DATE month{};
    month.byChannel = 3;
    month.wYear = 2024;
    month.byMonth = 2;
    month.byDay = 29;
    BYTE one = 4;
    // size counts the argument bytes, not the payload: short arguments are padded with zeros to 4
    // bytes, so the 2-byte filter 0x1234 gives length 4 and 1234 0000.
    struct Case {
        DWORD command;
        const void* args;
        unsigned size;
        std::string hex;
    } cases[] = {
        {0x02010007, &channel, 4, "5A514B00 0000 0004 02010007 00000000 00000007"},
        {0x06010001, &filter, 2, "5A514B00 0000 0004 06010001 00000000 1234 0000"},
        {0x01010005, &mode, 1, "5A514B00 0000 0004 01010005 00000000 02 000000"},
        {0x03050002, &changed, 12, "5A514B00 0000 000C 03050002 00000000 00000001 00000002 00000003"},
        {0x06010002, &log, 12, "5A514B00 0000 000C 06010002 00000000 11223344 0209 01 AB 0005 0006"},
        {0x01010004, &adv1, 36, "5A514B00 0000 0024 01010004 00000000 00000001 5A" + std::string(62, '0')},
        {0x01010004, &adv2, 36, "5A514B00 0000 0024 01010004 00000000 00000002 " + std::string(64, '0')},
        {0x05010004, &search, 28,
         "5A514B00 0000 001C 05010004 00000000 00000003 80000000 00000001 00000000 5F000000 021C 00 09 00000077"},
        {0x05010010, &month, 8, "5A514B00 0000 0008 05010010 00000000 03 000000 07E8 02 00"},
        {0x05010011, &month, 8, "5A514B00 0000 0008 05010011 00000000 03 000000 07E8 02 1D"},
        {0x05010015, &one, 1, "5A514B00 0000 0004 05010015 00000000 04 000000"},
    };
    for (auto& c : cases) EXPECT_EQ(Built(c.command, c.args, c.size), ToHex(Hex(c.hex))) << std::hex << c.command;
}

TEST(WireRequest, PlaybackAndBackupLayouts) {
    ZYVI_ARG_PLAYBACK pb{};
    pb.set1 = Set(1, 2);
    pb.set2 = Set(3, 4);
    pb.start = T(0x10, 1, 0, 0);
    pb.end = T(0x20, 2, 1, 0);
    pb.position = T(0x30, 3, 0, 7);
    // Two sets and three times of 8 bytes each, 40 or 0x28 in all. The last time keeps its spare
    // byte 07 here.
    const std::string body =
        "00000001 00000002 00000003 00000004 00000010 0001 00 00 00000020 0002 01 00 00000030 0003 00 07";
    EXPECT_EQ(Built(0x05010007, &pb, 40), ToHex(Hex("5A514B00 0000 0028 05010007 00000000" + body)));
    // The longer command adds 01 000000 behind the same body, 44 or 0x2C bytes; the test sets
    // nothing in pb for it.
    EXPECT_EQ(Built(0x05010018, &pb, 44), ToHex(Hex("5A514B00 0000 002C 05010018 00000000" + body + "01000000")));

    ZYVI_ARG_BACKUP bk{};
    bk.byKind = 9;
    bk.set1 = Set(1, 0);
    bk.set2 = Set(0, 0);
    bk.start = T(0x100, 0, 0, 0);
    bk.end = T(0x200, 0, 0, 0);
    EXPECT_EQ(Built(0x05010016, &bk, 36),
              ToHex(Hex("5A514B00 0000 0024 05010016 00000000 09000000 00000001 00000000 00000000 00000000"
                        "00000100 00000000 00000200 00000000")));
    ZYVI_ARG_PACED_CONTROL pc{T(0xAABBCCDD, 0x0102, 1, 0xEE), 256, 1, {}};
    // The goto time goes without its last byte.
    EXPECT_EQ(Built(0x05010017, &pc, 16),
              ToHex(Hex("5A514B00 0000 0010 05010017 00000000 AABBCCDD 0102 01 00 00000100 01 000000")));
    // A payload can exist without arguments: the length is 4 although nothing was passed in.
    EXPECT_EQ(Built(0x05010019, nullptr, 0), ToHex(Hex("5A514B00 0000 0004 05010019 00000000 01000000")));
    EXPECT_EQ(Built(0x04010002, nullptr, 0), "null");  // a live-connection request, not built here
}

TEST(WireRequest, LoginCarriesTheTwoDigests) {
    ZYVI_ARG_LOGIN login;
    ZyviDigest("admin", login.user, 16);
    ZyviDigest("", login.password, 16);  // an empty password still has its digest
    std::string built = Built(0x01010002, &login, sizeof login);
    // Two hex digits per byte: 16 header bytes and two digests of 16, so the user digest starts at
    // digit 32 and the password digest at 64.
    ASSERT_EQ(built.size(), 2u * 48);
    EXPECT_EQ(built.substr(0, 32), ToHex(Hex("5A514B00 0000 0020 01010002 00000000")));
    EXPECT_EQ(built.substr(32, 32), ToHex(login.user, 16));
    EXPECT_EQ(built.substr(64, 32), ToHex(login.password, 16));
    EXPECT_NE(built.substr(64, 32), std::string(32, '0'));
}

// ---- digest ---------------------------------------------------------------------------------

TEST(WireDigest, StandardSeedGivesTheRfcDigestsAndTheRecorderSeedDoesNot) {
    // The starting words of MD5. With them the routine must give the well-known digests, which
    // checks its steps apart from the recorder's seed.
    const std::uint32_t rfc[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    // Padding needs a marker byte and an 8-byte length: 55 + 1 + 8 = 64 just fits one block, while
    // 56 makes 65 and runs into a second.
    struct Case {
        std::string text;
        const char* md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},  // one block
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},  // two blocks
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},  // two blocks
    };
    for (auto& c : cases) {
        BYTE out[16];
        ZyviDigestBytes(c.text.data(), c.text.size(), rfc, out);
        EXPECT_EQ(ToHex(out, 16), ToHex(Hex(c.md5))) << c.text.size();
        BYTE ours[16];
        ZyviDigest(c.text.c_str(), ours, sizeof ours);
        BYTE direct[16];
        ZyviDigestBytes(c.text.data(), c.text.size(), zyvisdk::kNvrDigestSeed, direct);
        EXPECT_EQ(ToHex(ours, 16), ToHex(direct, 16));
        EXPECT_NE(ToHex(ours, 16), ToHex(out, 16));
    }
}

TEST(WireDigest, ShortOrMissingOutputIsLeftAlone) {
    BYTE out[16];
    // The pattern shows whether anything was written. All three calls return FALSE, so the result
    // alone cannot tell the refusal of 15 bytes from a finished digest.
    memset(out, 0xCC, sizeof out);
    EXPECT_FALSE(ZyviDigest("admin", out, 15));
    EXPECT_EQ(ToHex(out, 16), std::string(32, 'C'));
    EXPECT_FALSE(ZyviDigest("admin", nullptr, 16));
    EXPECT_FALSE(ZyviDigest("admin", out, 16));  // always FALSE, but written
    EXPECT_NE(ToHex(out, 16), std::string(32, 'C'));
}

// ---- reply records ------------------------------------------------------------------------------

TEST(WireRecord, LoginInfoKeepsItsTextsTerminated) {
    // 4 + 32 + 32 + 128 + 32 + 4 = 232 bytes. The second text fills its field with no room for a
    // terminator, so the parser has to put one in the last byte.
    Bytes payload = Cat({Hex("11223344"), Text("MODEL-X", 32), Text(std::string(32, 'S'), 32), Text("1.8.0.0", 128),
                         Text("name", 32), Hex("55667788")});
    ASSERT_EQ(payload.size(), 232u);
    ZYVI_LOGIN_INFO li;
    ZyviParseLoginInfo(payload.data(), (unsigned)payload.size(), &li);
    EXPECT_EQ(li.dwFirst, 0x11223344u);
    EXPECT_STREQ(li.szText1, "MODEL-X");
    EXPECT_EQ(std::string(li.szText2), std::string(31, 'S'));  // a full field loses its last byte
    EXPECT_STREQ(li.szVersion, "1.8.0.0");
    EXPECT_STREQ(li.szText3, "name");
    EXPECT_EQ(li.dwLast, 0x55667788u);
    EXPECT_EQ(ZyviParseVersion(li.szVersion, sizeof li.szVersion), 0x01080000u);
}

TEST(WireRecord, ChannelInfoFieldsAtTheirOffsets) {
    // The address has 255 bytes and the mark takes the next one, at offset 299, so the five values
    // start at 300 and the three texts at 320.
    Bytes wire = Cat({Hex("00000003"), Text(std::string(32, 'C'), 32), Hex("00000101"), Hex("00000002"),
                      Text("192.168.0.10", 255), Hex("FF"), Hex("00000050 0000022A 00000001 00000002 00000003"),
                      Text("t1", 32), Text("t2", 32), Text("t3", 32)});
    ASSERT_EQ(wire.size(), 416u);
    ZYVI_CHANNEL_INFO ci;
    ZyviParseChannelInfo(wire.data(), 416, &ci);
    EXPECT_EQ(ci.dwChannel, 3u);
    EXPECT_EQ(std::string(ci.szName), std::string(31, 'C'));
    EXPECT_EQ(ci.szName[31], 0);
    EXPECT_EQ(ci.dwModel, 0x101u);
    EXPECT_EQ(ci.dwDeviceChannel, 2u);
    EXPECT_STREQ(ci.szAddress, "192.168.0.10");
    EXPECT_EQ(ci.byMark, 255);
    EXPECT_EQ(ci.dwValues[0], 80u);
    EXPECT_EQ(ci.dwValues[1], 554u);
    EXPECT_EQ(ci.dwValues[4], 3u);
    EXPECT_STREQ(ci.szText1, "t1");
    EXPECT_STREQ(ci.szText3, "t3");
}

TEST(WireRecord, EventEntryAndServerTime) {
    ZYVI_EVENT_ENTRY e;
    // Byte 7 is 7F, so the zero expected in bySpare cannot have come from the wire.
    Bytes ev = Hex("5F5E1000 0219 01 7F 0000000D 05 AABBCC");
    ZyviParseEventEntry(ev.data(), (unsigned)ev.size(), &e);
    EXPECT_EQ(e.time.dwTime, 0x5F5E1000u);
    EXPECT_EQ(e.time.wZone, 0x0219);
    EXPECT_EQ(e.time.byDst, 1);
    EXPECT_EQ(e.time.bySpare, 0);  // byte 7 is 0 in the record
    EXPECT_EQ(e.dwCode, 13u);
    EXPECT_EQ(e.byChannel, 5);

    ZYVI_SERVER_TIME st;
    Bytes t = Hex("65000000 21 000000 00000007 FFFFFFF0");
    ZyviParseServerTime(t.data(), (unsigned)t.size(), &st);
    EXPECT_EQ(st.dwTime, 0x65000000u);
    EXPECT_EQ(st.byZone, 0x21);
    EXPECT_EQ(st.dwValue8, 7u);
    EXPECT_EQ(st.dwValue12, 0xFFFFFFF0u);

    ZYVI_ADVANCED_LOGIN a;
    // The first words of the two replies differ only in the bit 0x10000000: without it the second
    // word 99 reads as 0, with it the word is taken.
    Bytes k1 = Hex("00000001 00000099");
    ZyviParseAdvancedLogin(k1.data(), 8, &a);
    EXPECT_EQ(a.dwValue, 0u);
    Bytes k2 = Hex("10000001 00000099");
    ZyviParseAdvancedLogin(k2.data(), 8, &a);
    EXPECT_EQ(a.dwValue, 0x99u);
}

TEST(WireRecord, RecordedDaysHoursAndRanges) {
    // 8 bytes of head, 3 + 28 = 31 day flags and one byte of padding make 40. byDays counts from
    // 0, so 01 00 01 marks days 1 and 3.
    Bytes month = Cat({Hex("02 000000 07E8 0C 00"), Hex("01 00 01"), Zeros(28), Zeros(1)});
    ASSERT_EQ(month.size(), 40u);
    ZYVI_RECORD_MONTH m;
    ZyviParseRecordMonth(month.data(), 40, TRUE, &m);
    EXPECT_EQ(m.byChannel, 2);
    EXPECT_EQ(m.wYear, 2024);
    EXPECT_EQ(m.byMonth, 12);
    EXPECT_EQ(m.byDays[0], 1);
    EXPECT_EQ(m.byDays[1], 0);
    EXPECT_EQ(m.byDays[2], 1);
    // m still holds the flags of the first call, so the parser must clear them; the year is filled
    // in all the same.
    ZyviParseRecordMonth(month.data(), 40, FALSE, &m);  // refused: no day flags
    EXPECT_EQ(m.wYear, 2024);
    EXPECT_EQ(m.byDays[0], 0);

    // Start and end are hour, minute, second and one more byte: 11 1E 05 is 17:30:05. An end of 00
    // 00 00 left as it is would lie before the start at 08:00:00.
    struct DayCase {
        const char* hex;
        int endH, endM, endS;
    } days[] = {
        {"01 000000 07E8 0C 1F 08 00 00 00 00 00 00 00", 23, 59, 59},  // an end of midnight is the day's end
        {"01 000000 07E8 0C 1F 08 00 00 00 11 1E 05 00", 17, 30, 5},
    };
    for (auto& c : days) {
        Bytes b = Hex(c.hex);
        ZYVI_RECORD_DAY d;
        ZyviParseRecordDay(b.data(), (unsigned)b.size(), TRUE, &d);
        EXPECT_EQ(d.byDay, 31);
        EXPECT_EQ(d.byStartHour, 8);
        EXPECT_EQ(d.byEndHour, c.endH);
        EXPECT_EQ(d.byEndMinute, c.endM);
        EXPECT_EQ(d.byEndSecond, c.endS);
    }

    Bytes cr = Hex("04 000000 00001000 0000 00 00 00002000 0000 00 00");
    ZYVI_RECORD_CHANNEL_RANGE r;
    ZyviParseRecordChannelRange(cr.data(), 20, TRUE, &r);
    EXPECT_EQ(r.byChannel, 4);
    EXPECT_EQ(r.start.dwTime, 0x1000u);
    EXPECT_EQ(r.end.dwTime, 0x2000u);
    // The channel is still read, but the end time is zero although the payload carries 2000.
    ZyviParseRecordChannelRange(cr.data(), 20, FALSE, &r);
    EXPECT_EQ(r.byChannel, 4);
    EXPECT_EQ(r.end.dwTime, 0u);
}

TEST(WireRecord, SearchEntriesKeepTheirBytesAndChannelIsLittleEndian) {
    Bytes entry(40);
    for (int i = 0; i < 40; ++i) entry[i] = (std::uint8_t)(0xA0 + i);
    // Bytes 34 and 35 hold the channel, low byte first, and the cases probe the edges of 1 to 128.
    // 00 01 is 256 and refused, though read high byte first it would be 1.
    struct Case {
        std::uint8_t lo, hi;
        bool kept;
    } cases[] = {{0x01, 0x00, true}, {0x80, 0x00, true}, {0x00, 0x01, false}, {0x00, 0x00, false}, {0x81, 0x00, false}};
    for (auto& c : cases) {
        entry[34] = c.lo;
        entry[35] = c.hi;
        ZYVI_SEARCH_ENTRY v, a;
        EXPECT_EQ(ZyviParseVideoSearchEntry(entry.data(), &v) != 0, c.kept);
        EXPECT_EQ(ZyviParseAudioSearchEntry(entry.data(), &a) != 0, c.kept);
        if (!c.kept) continue;
        Bytes vexp = entry;
        // A video entry loses its first 8 bytes and keeps the other 32.
        memset(vexp.data(), 0, 8);
        EXPECT_EQ(ToHex(v.bytes, 40), ToHex(vexp));
        // An audio entry keeps only bytes 8 to 16 and 34 to 39; the rest is zero.
        Bytes aexp(40, 0);
        for (int i = 8; i <= 16; ++i) aexp[i] = entry[i];
        for (int i = 34; i <= 39; ++i) aexp[i] = entry[i];
        EXPECT_EQ(ToHex(a.bytes, 40), ToHex(aexp));
    }
}

TEST(WireRecord, ShortPayloadsReadAsZeroFilled) {
    // Only the first field has arrived; the name behind it must read as empty.
    Bytes b = Hex("00000005");
    ZYVI_CHANNEL_INFO ci;
    ZyviParseChannelInfo(b.data(), (unsigned)b.size(), &ci);
    EXPECT_EQ(ci.dwChannel, 5u);
    EXPECT_EQ(ci.szName[0], 0);
    ZYVI_LOGIN_INFO li;
    ZyviParseLoginInfo(nullptr, 0, &li);
    EXPECT_EQ(li.dwLast, 0u);
}

TEST(WireVersion, TextsToVersionWords) {
    // Each of the first four parts fills one byte, highest first, and missing parts are 0. 1234
    // counts only as 123 = 7B, and 300 = 12C keeps its low byte 2C. A fifth part after a dot is
    // dropped, but the 9 behind the blank in the last text lands in the fourth byte.
    struct Case {
        const char* text;
        DWORD word;
    } cases[] = {
        {"1.8.0.0", 0x01080000},
        {"1.8", 0x01080000},
        {"V1.9.0.1", 0x01090001},
        {"1.9.0.0", 0x01090000},
        {"2.0.0.0", 0x02000000},
        {"..1..7", 0x01070000},
        {"", 0},
        {"1.2.3.4.5", 0x01020304},
        {"1234.5", 0x7B050000},
        {"300.1", 0x2C010000},
        {"1.7.0.0 build 9", 0x01070009},
    };
    // 128 is only an upper limit: the texts are shorter, so the parser has to stop at their
    // terminator.
    for (auto& c : cases) EXPECT_EQ(ZyviParseVersion(c.text, 128), c.word) << c.text;
}

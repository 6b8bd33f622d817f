// Frame assembly of the live connections and the recorded-file formats,
// checked against byte fixtures written from the format tables.
#include <gtest/gtest.h>

#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviLive.h>

#include "ZyviLiveBufferPair.h"
#include "ZyviTestSupport.h"

using namespace zyvitest;

namespace {

// A frame header as it lies in a file or behind a packet header: little-endian.
Bytes FrameHeader(std::uint32_t offset, std::uint32_t length, std::uint32_t time, std::uint16_t ms, std::uint8_t type,
                  std::uint16_t channel, std::uint32_t codec = 28) {
    // The header is 40 bytes long and starts as zeros, so the fields not written below, such as
    // zone, flags and picture size, read as 0.
    Bytes b(40, 0);
    // Writes the lowest byte first by shifting, so the fixture comes out the same whatever the
    // byte order of the machine.
    auto le32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = (std::uint8_t)(v >> (8 * i));
    };
    le32(0, offset);
    le32(4, length);
    le32(8, time);
    b[12] = (std::uint8_t)ms;
    b[13] = (std::uint8_t)(ms >> 8);
    b[17] = type;
    b[34] = (std::uint8_t)channel;
    b[35] = (std::uint8_t)(channel >> 8);
    le32(36, codec);
    return b;
}

// The announced length counts the data without the header: a dataLength of 100 gives 140 bytes in
// all. Type 0 is a key frame and 1 a dependent one; time and channel are the same in each frame.
Bytes FormatFrame(std::uint32_t dataLength, std::uint8_t type, std::uint8_t fill = 0xAB) {
    return Cat({FrameHeader(0, dataLength, 1000, 0, type, 1), Bytes(dataLength, fill)});
}

}  // namespace

TEST(FrameHeader, ReadsTheFixtureLittleEndian) {
    // offset 0x01020304, length 0x100, time 0x5F000000, ms 999, zone -540, dst 60,
    // type 1, flags 0x0102, width 352, height 240, channel 1, codec 28
    Bytes fx = Hex("04030201 00010000 0000005F E703 E4FD 3C 01 0201 00000000 00000000 6001 F000 0000 0100 1C000000");
    // Checks the fixture itself first, since a slip in the hex text would otherwise look like a
    // parser error.
    ASSERT_EQ(fx.size(), 40u);
    ZYVI_FRAME_HEADER h;
    ZyviGetFrameHeader(fx.data(), &h);
    EXPECT_EQ(h.dwOffset, 0x01020304u);
    EXPECT_EQ(h.dwLength, 0x100u);
    EXPECT_EQ(h.dwTime, 0x5F000000u);
    EXPECT_EQ(h.wMillisecond, 999);
    // The bytes E4 FD are 0xFDE4, or 64996 unsigned. Read as a signed 16-bit value that is 64996 -
    // 65536 = -540, so the field must keep its sign.
    EXPECT_EQ(h.nZone, -540);
    EXPECT_EQ(h.byDst, 60);
    EXPECT_EQ(h.byType, 1);
    EXPECT_EQ(h.wFlags, 0x0102);
    EXPECT_EQ(h.wWidth, 352);
    EXPECT_EQ(h.wHeight, 240);
    EXPECT_EQ(h.wChannel, 1);
    EXPECT_EQ(h.dwCodec, 28u);
    // Writing the parsed header back must give the same 40 bytes. This catches a field put at the
    // wrong place or with the wrong width even where reading it looked right.
    BYTE back[40];
    ZyviPutFrameHeader(back, h);
    EXPECT_EQ(ToHex(back, 40), ToHex(fx));
}

// Fragments of one connection, in order: marker, payload; what the buffer says.
TEST(LiveBuffer, PutsFramesTogether) {
    // Marker 0x00 is a whole frame in one fragment; 0x81, 0x82 and 0x83 are the first, middle and
    // last fragments of a frame. complete says whether this fragment finishes a frame.
    struct Step {
        BYTE marker;
        Bytes payload;
        bool complete;
    };
    Bytes f = FormatFrame(100, 0);
    // Cuts the 140 bytes into 50, 40 and 50. The first piece carries the whole 40-byte header and
    // ten bytes of data, so the length is known from the first fragment on.
    Bytes first(f.begin(), f.begin() + 50), middle(f.begin() + 50, f.begin() + 90), last(f.begin() + 90, f.end());
    Bytes p1 = FormatFrame(100, 1);
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"whole frame", {{0x00, f, true}}},
        {"first, middle, last", {{0x81, first, false}, {0x82, middle, false}, {0x83, last, true}}},
        {"last fragment short of the announced length", {{0x81, first, false}, {0x83, last, false}}},
        {"a new first fragment abandons the frame under way", {{0x81, first, false}, {0x00, f, true}}},
        {"dependent frame before any key frame is skipped", {{0x00, p1, false}, {0x00, f, true}, {0x00, p1, true}}},
        {"more bytes than announced", {{0x00, Cat({f, Bytes(3, 0)}), false}}},
        {"fragment without a frame header", {{0x00, Bytes(20, 0), false}}},
    };
    for (auto& c : cases) {
        // A new buffer for each case, as it remembers whether a key frame has come through; a
        // leftover from the case before would change what happens to a dependent frame.
        CZyviLiveBuffer b(TRUE, 4096, 4096);
        b.Enable(TRUE);
        std::vector<BYTE> out(4096);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            auto& s = c.steps[i];
            BOOL done = b.PutFragment(s.marker, s.payload.data(), (DWORD)s.payload.size());
            EXPECT_EQ(done != 0, s.complete) << c.name << " step " << i;
            if (done) {
                // ReadFrame() returns header and data together, 40 + 100 bytes, while the length
                // in the header stays 100.
                DWORD n = b.ReadFrame(out.data(), (DWORD)out.size());
                EXPECT_EQ(n, 140u) << c.name;
                EXPECT_EQ(ZyviFrameLength(out.data()), 100u) << c.name;
            }
        }
        // Holds for the failed cases too: whatever an unfinished or refused frame had put into the
        // ring must have been taken back.
        EXPECT_EQ(b.GetUnread(), 0u) << c.name << ": abandoned bytes left in the ring";
    }
}

TEST(LiveBuffer, OverflowSkipsToTheNextKeyFrameAndDisabledIgnores) {
    // The ring holds 300 bytes and a frame may have 1000. The big frame of 440 bytes is within the
    // frame limit but not within the ring, so it is lack of room that refuses it.
    CZyviLiveBuffer b(TRUE, 300, 1000);
    std::vector<BYTE> out(1000);
    Bytes key = FormatFrame(100, 0), dep = FormatFrame(100, 1), big = FormatFrame(400, 0);
    EXPECT_FALSE(b.PutFragment(0x00, key.data(), (DWORD)key.size())) << "disabled buffer takes nothing";
    b.Enable(TRUE);
    EXPECT_FALSE(b.PutFragment(0x00, big.data(), (DWORD)big.size())) << "no room in the ring";
    // This frame would fit in the empty ring. It is refused because the one before was dropped and
    // it could not be decoded without it; the key frame on the next line ends the skipping.
    EXPECT_FALSE(b.PutFragment(0x00, dep.data(), (DWORD)dep.size())) << "dependent frame after a drop";
    EXPECT_TRUE(b.PutFragment(0x00, key.data(), (DWORD)key.size()));
    EXPECT_EQ(b.ReadFrame(out.data(), (DWORD)out.size()), 140u);
    EXPECT_TRUE(b.PutFragment(0x00, dep.data(), (DWORD)dep.size())) << "the frame after a complete frame";
    EXPECT_EQ(b.ReadFrame(out.data(), (DWORD)out.size()), 140u);
    // Disabled and emptied, the buffer refuses even a key frame, just as it did before it was
    // first enabled.
    b.Enable(FALSE);
    b.Empty();
    EXPECT_FALSE(b.PutFragment(0x00, key.data(), (DWORD)key.size()));
}

// A whole frame in one packet is handed on from the packet when the ring holds
// nothing older. Fed the same fragments, a buffer that does so and one that
// copies every frame through its ring must give the same frames, in the same
// order, and be in the same state after every fragment: lost fragments, frames
// interrupted by others, overflows, frames too large, short and overlong ones,
// stops and restarts included.
TEST(LiveBuffer, WholeFramesTakenInPlaceMatchTheRing) {
    for (BOOL video : {TRUE, FALSE}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            // An xorshift generator, so a failure can be repeated from the seed in the message.
            // Its state must not be zero, or it would stay zero; the seeds 1 to 4 times this odd
            // constant never give that.
            std::uint32_t x = seed * 2654435761u;
            // Returns a number from 0 to below - 1. For a below of 0 it returns 0 rather than
            // dividing by zero, but the state still moves on.
            auto next = [&](std::uint32_t below) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                return below ? x % below : 0;
            };
            // Ring of 600 bytes, frames of at most 800: some frames find no room.
            zyvitest::LiveBufferPair pair(video, 600, 800);
            for (unsigned frame = 0; frame < 1500; ++frame) {
                // Of the forty values, 0 stops the pair, 1 enables it, and 2 to 5 spoil the frame
                // in one way each; the rest leave it as an ordinary frame. After a stop, frames
                // are still fed, which exercises the disabled state.
                const unsigned what = next(40);
                if (what == 0) pair.Stop();
                else if (what == 1) pair.Enable(TRUE);
                // Mostly frames that fit; some announce more than the frame buffer.
                const std::uint32_t length = what == 2 ? 800 + next(200) : next(700);
                // About one frame in four is a key frame. The data bytes carry the low byte of the
                // frame number, so stale bytes of an earlier frame would differ from the expected
                // ones.
                Bytes f = FormatFrame(length, next(4) == 0 ? 0 : 1, (std::uint8_t)frame);
                // Removes 1 to 20 bytes. A frame has at least its 40 header bytes here, so the
                // subtraction cannot wrap, but the result may be shorter than a header.
                if (what == 3) f.resize(f.size() - 1 - next(20));  // short of the announced length
                if (what == 4) f.push_back(0xEE);                  // a byte more than announced
                // Leaves 0 to 39 bytes, so an empty fragment is among the cases.
                if (what == 5) f.resize(next(40));                 // no whole frame header
                // One piece for about half of the frames, and for those under four bytes;
                // otherwise two to four pieces. Only a frame in one piece can be handed on in
                // place, so both paths get their share.
                const unsigned pieces = f.size() < 4 || next(2) ? 1 : 2 + next(3);
                const auto parts = zyvitest::SplitLiveFrame(f, pieces, what, 0x00, next);
                // Feed() gives an empty text when the two buffers agree. The check comes after
                // every fragment and stops the test at the first difference, since later ones
                // would only follow from it.
                for (size_t i = 0; i < parts.size(); ++i)
                    ASSERT_EQ(pair.Feed(parts[i]), "")
                        << "video " << video << " seed " << seed << " frame " << frame << " fragment " << i;
            }
            // The run went through both ways and dropped frames on the way.
            EXPECT_GT(pair.inPlace, 100u) << "video " << video << " seed " << seed;
            // Without these lower limits the comparison could pass with one of the two paths
            // hardly used.
            EXPECT_GT(pair.copied, 50u) << "video " << video << " seed " << seed;
            // Fewer frames delivered than fed shows that the run did include losses.
            EXPECT_LT(pair.delivered, 1500u);
        }
    }
}

// The audio ring holds 320 KiB but the connection's frame buffer 32 KiB: a
// frame announcing more is refused instead of being copied past the buffer.
TEST(LiveBuffer, AudioFrameLargerThanTheFrameBufferIsRefused) {
    CZyviLiveAudioBuffer b(HWND(), 1);
    b.Enable(TRUE);
    const DWORD dataLength = ZYVI_LIVE_AUDIO_FRAME;  // 40 + this does not fit
    Bytes head = FrameHeader(0, dataLength, 1000, 0, 0, 1);
    Bytes chunk(60000, 0x11);
    // 20040 bytes: the header and the first 20000 data bytes. The chunk is larger than needed and
    // only part of it is used.
    Bytes first = Cat({head, Bytes(chunk.begin(), chunk.begin() + 20000)});
    // A first fragment returns FALSE in either case, as no frame is complete yet. The refusal
    // shows in the last fragment and in the empty ring after it.
    EXPECT_FALSE(b.PutFragment(0x81, first.data(), (DWORD)first.size()));
    // Exactly the missing data. With a frame buffer of 32768 bytes this is 12768, and the whole
    // frame would come to 32808, too large by just the header.
    Bytes rest(dataLength - 20000, 0x22);
    EXPECT_FALSE(b.PutFragment(0x83, rest.data(), (DWORD)rest.size()));
    EXPECT_EQ(b.GetUnread(), 0u);
    // The largest frame that fits still goes through.
    Bytes fits = Cat({FrameHeader(0, ZYVI_LIVE_AUDIO_FRAME - 40, 1000, 0, 0, 1), Bytes(ZYVI_LIVE_AUDIO_FRAME - 40, 3)});
    // 30000 bytes now and the rest in the last fragment, which together fill the frame buffer to
    // the byte.
    EXPECT_FALSE(b.PutFragment(0x81, fits.data(), 30000));
    std::vector<BYTE> out(ZYVI_LIVE_AUDIO_FRAME);
    EXPECT_TRUE(b.PutFragment(0x83, fits.data() + 30000, (DWORD)fits.size() - 30000));
    EXPECT_EQ(b.ReadFrame(out.data(), (DWORD)out.size()), ZYVI_LIVE_AUDIO_FRAME);
    // A destination smaller than the frame gets nothing, and nothing is left behind.
    EXPECT_TRUE(b.PutFragment(0x81, fits.data(), 30000) == FALSE);
    EXPECT_TRUE(b.PutFragment(0x83, fits.data() + 30000, (DWORD)fits.size() - 30000));
    // The read returns 0 rather than a part of the frame, and the frame is gone from the ring
    // afterwards, so the caller cannot try again with a larger buffer.
    EXPECT_EQ(b.ReadFrame(out.data(), 1000), 0u);
    EXPECT_EQ(b.GetUnread(), 0u);
}

// ---- segment files -------------------------------------------------------------------------------

namespace {
// Builds the 176 header bytes in file order: fixed-width texts, with numbers in little-endian hex
// between them. The widths have to add up to 176, which HeaderFixture checks.
Bytes SegmentHeaderFixture(const char* version = "NVR File System Ver.2.1") {
    Bytes h = Cat({Text("Zyvora Technologies, Inc.", 32), Text(version, 24), Zeros(8), Hex("07000000"),
                   Text("Recorder A", 32), Hex("03000000"), Text("Gate", 32),
                   Hex("00E1F505 0500 1C02 10EFF505 0600 0000 3C"), Zeros(11), Hex("E8030000 B0000000 50000000")});
    return h;
}
}  // namespace

TEST(SegmentFile, HeaderFixture) {
    Bytes h = SegmentHeaderFixture();
    ASSERT_EQ(h.size(), 176u);
    ZYVI_SEGMENT_HEADER s;
    ASSERT_EQ(ZyviParseSegmentHeader(h.data(), h.size(), &s), ZYVI_FILE_OK);
    // The version text ends in 2.1 and becomes one number, with the major part in the upper 16
    // bits and the minor part in the lower: 0x20001.
    EXPECT_EQ(s.dwVersion, 0x20001u);
    EXPECT_EQ(s.dwDeviceId, 7u);
    EXPECT_STREQ(s.szDeviceName, "Recorder A");
    EXPECT_EQ(s.dwCameraId, 3u);
    EXPECT_STREQ(s.szCameraName, "Gate");
    EXPECT_EQ(s.dwStart, 0x05F5E100u);
    EXPECT_EQ(s.wStartExtra, 5);
    EXPECT_EQ(s.nZone, 540);
    EXPECT_EQ(s.dwEnd, 0x05F5EF10u);
    EXPECT_EQ(s.wEndExtra, 6);
    EXPECT_EQ(s.byDst, 60);
    EXPECT_EQ(s.dwDataSize, 1000u);
    // The index starts at 176, directly behind the header, and its 80 bytes are two entries of 40.
    EXPECT_EQ(s.dwIndexOffset, 176u);
    EXPECT_EQ(s.dwIndexSize, 80u);
    BYTE back[176];
    // The parsed header keeps the version as a number, so the text to write is passed in
    // separately.
    ZyviBuildSegmentHeader(back, s, "NVR File System Ver.2.1");
    EXPECT_EQ(ToHex(back, 176), ToHex(h));
}

// Each row changes one thing in a fresh good header, so the expected code can only come from that
// change. Byte 24 is the company text's final full stop and byte 25 its closing zero; byte 52 is
// the major digit of the version text that starts at 32.
TEST(SegmentFile, RefusedHeaders) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;
        int expect;
    } cases[] = {
        {"short", [](Bytes& b) { b.resize(175); }, ZYVI_FILE_SHORT},
        {"last character of the company text", [](Bytes& b) { b[24] = ','; }, ZYVI_FILE_COMPANY},
        {"company text without its zero", [](Bytes& b) { b[25] = ' '; }, ZYVI_FILE_COMPANY},
        {"unknown version", [](Bytes& b) { b[52] = '9'; }, ZYVI_FILE_VERSION},
        {"version 1.0", [](Bytes& b) { memcpy(&b[32], "NVR File System Ver.1.0", 24); }, ZYVI_FILE_OK},
    };
    for (auto& c : cases) {
        Bytes h = SegmentHeaderFixture();
        c.edit(h);
        ZYVI_SEGMENT_HEADER s;
        EXPECT_EQ(ZyviParseSegmentHeader(h.data(), h.size(), &s), c.expect) << c.name;
    }
}

TEST(SegmentFile, IndexBoundsComeFromTheFileSize) {
    // 176 + 40 + 40 + 7 makes 263 bytes: two whole entries and seven odd bytes at the end. A size
    // of 87 therefore reaches exactly to the end, while 120 would need 296 bytes.
    Bytes file = Cat(
        {SegmentHeaderFixture(), FrameHeader(176, 10, 100, 0, 1, 1), FrameHeader(186, 10, 100, 40, 2, 1), Bytes(7, 0)});
    CZyviMemorySource src(file.data(), file.size());
    // Shared by the cases, so the 39-byte one passes only if the call clears the two entries left
    // by the case before it.
    std::vector<ZYVI_FRAME_HEADER> v;
    // The last two rows are chosen for their sums. In 32 bits, 0xFFFFFFF0 + 80 would wrap to 64
    // and 176 + 0xFFFFFFFF to 175, both inside the file, so the bounds have to be compared without
    // wrapping.
    struct Case {
        ULONGLONG offset;
        DWORD size;
        bool ok;
        size_t count;
    } cases[] = {
        {176, 80, true, 2},          {176, 87, true, 2},    // not a multiple of 40: whole entries only
        {176, 39, true, 0},          {176, 120, false, 0},  // runs past the end
        {0xFFFFFFF0u, 80, false, 0}, {176, 0xFFFFFFFFu, false, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ZyviReadIndex(src, c.offset, c.size, v) != 0, c.ok) << c.offset << "/" << c.size;
        EXPECT_EQ(v.size(), c.count);
    }
}

TEST(SegmentFile, ExtensionsAnyCase) {
    EXPECT_TRUE(ZyviHasExtension("/d/a.vtp", ".VTP"));
    EXPECT_FALSE(ZyviHasExtension("/d/a.NFV", ".VTP"));
    char out[64];
    ZyviReplaceExtension("/d/a.VTP", ".NFV", out, sizeof out);
    EXPECT_STREQ(out, "/d/a.NFV");
    // The result needs nine bytes with its closing zero and five are offered. The output must then
    // be an empty string, not a cut-off path that could name some other file.
    ZyviReplaceExtension("/d/a.VTP", ".NFV", out, 5);
    EXPECT_STREQ(out, "");
}

// ---- backup files --------------------------------------------------------------------------------

namespace {
// Builds 1536 bytes: a fixed part of 128, a table of sixteen 76-byte entries, and 192 bytes behind
// it. count goes into the header as given, but at most sixteen entries are filled, so a count of
// 17 makes a header that claims more than its table holds.
Bytes TalHeaderFixture(std::uint32_t count, const char* version = "Talvora File System Ver. 2.1") {
    Bytes channel = Cat({Hex("05 000000"), Text("Gate", 32), Zeros(8),
                         Hex("00060000 50000000 50060000 E8030000 38000000 28000000 60000000 40010000")});
    Bytes table;
    // Unused entries are zeros, so the table keeps its full size whatever the count.
    for (int i = 0; i < 16; ++i) table = Cat({table, i < (int)count && i < 16 ? channel : Zeros(76)});
    return Cat({Text("Zyvora Technologies, Inc.", 32), Text(version, 32), Text("Recorder A", 32), Hex("7F000001"),
                Zeros(16), Hex("01F000F0"), Hex("C4FFFFFF"),
                Bytes{(std::uint8_t)count, (std::uint8_t)(count >> 8), 0, 0}, table,
                Hex("10000000 20000000 30000000 02000000"), Zeros(176)});
}
// Takes its argument by value, so shortening it leaves the caller's bytes alone.
Bytes Cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}
}  // namespace

TEST(BackupFile, HeaderFixture) {
    Bytes h = TalHeaderFixture(1);
    ASSERT_EQ(h.size(), 1536u);
    ZYVI_TAL_HEADER t;
    ASSERT_EQ(ZyviParseTalHeader(h.data(), h.size(), &t), ZYVI_FILE_OK);
    EXPECT_EQ(t.dwVersion, 0x20001u);
    EXPECT_STREQ(t.szDeviceName, "Recorder A");
    EXPECT_EQ(t.dwType, ZYVI_TAL_TYPE_NVR);
    // Stored as C4 FF FF FF, which is -60 as a signed 32-bit number.
    EXPECT_EQ(t.nCorrection, -60);
    EXPECT_EQ(t.dwChannels, 1u);
    EXPECT_EQ(t.channel[0].byChannel, 5);
    EXPECT_STREQ(t.channel[0].szCameraName, "Gate");
    // The first index begins where the 1536-byte header ends; its 80 bytes put the video data at
    // 1616.
    EXPECT_EQ(t.channel[0].dwVideoIndexOffset, 1536u);
    EXPECT_EQ(t.channel[0].dwVideoIndexSize, 80u);
    EXPECT_EQ(t.channel[0].dwVideoDataOffset, 1616u);
    EXPECT_EQ(t.channel[0].dwVideoDataSize, 1000u);
    EXPECT_EQ(t.channel[0].dwAudioIndexOffset, 56u);
    EXPECT_EQ(t.channel[0].dwAudioDataSize, 320u);
    EXPECT_EQ(t.dwSequence, 2u);
    BYTE back[1536];
    ZyviBuildTalHeader(back, t);
    EXPECT_EQ(ToHex(back, 1536), ToHex(h));
}

TEST(BackupFile, RefusedHeaders) {
    // The two short rows sit at the edges: 127 is one byte less than the fixed part, and 128 + 3 *
    // 76 = 356 holds three entries where a count of 4 needs 432 bytes.
    struct Case {
        const char* name;
        Bytes bytes;
        int expect;
    } cases[] = {
        {"no channel", TalHeaderFixture(0), ZYVI_FILE_CHANNELS},
        {"16 channels", TalHeaderFixture(16), ZYVI_FILE_OK},
        // The table holds sixteen entries; a count of 17 would read the bytes after it.
        {"17 channels", TalHeaderFixture(17), ZYVI_FILE_CHANNELS},
        {"65535 channels", TalHeaderFixture(65535), ZYVI_FILE_CHANNELS},
        {"segment version text", TalHeaderFixture(1, "NVR File System Ver.2.1"), ZYVI_FILE_VERSION},
        {"version 2.0", TalHeaderFixture(1, "Talvora File System Ver. 2.0"), ZYVI_FILE_OK},
        {"first 127 bytes", Cut(TalHeaderFixture(1), 127), ZYVI_FILE_SHORT},
        {"table cut short", Cut(TalHeaderFixture(4), 128 + 3 * 76), ZYVI_FILE_SHORT},
    };
    for (auto& c : cases) {
        ZYVI_TAL_HEADER t;
        EXPECT_EQ(ZyviParseTalHeader(c.bytes.data(), c.bytes.size(), &t), c.expect) << c.name;
    }
    ZYVI_TAL_HEADER t;
    // The fixture still has the bytes for -60 in the correction field and only the version text
    // differs, so the 0 shows that the parser does not take the field from a version 2.0 file.
    Bytes v20 = TalHeaderFixture(1, "Talvora File System Ver. 2.0");
    ASSERT_EQ(ZyviParseTalHeader(v20.data(), v20.size(), &t), ZYVI_FILE_OK);
    EXPECT_EQ(t.nCorrection, 0) << "version 2.0 files carry no correction";
}

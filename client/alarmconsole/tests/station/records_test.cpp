// The station's records and its pure helpers: the request's parts and the
// device and camera it points at, the data file of an alarm's PC time, the
// snapshot rectangle and printed size, and the checked bitmap reader.
#include <alarmconsole/AlarmStill.h>
#include <alarmconsole/DialogAlarmControl.h>
#include <clientdb/snapshotfile.h>
#include <instantviewer/InstantViewer.h>
#include <shell/ProgramRecords.h>
#include <zyvtest/TempRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// The tests below read and write these records at raw byte offsets, so the sizes are pinned at
// compile time. A member added or a packing changed stops the build here instead of shifting every
// offset silently.
static_assert(sizeof(tagPlugInDeviceInfo) == 1576 && sizeof(tagSmallCameraInfo) == 6216, "the viewer's records");
static_assert(sizeof(tagInstantPlayerRequest) == 8080, "the player's request");
static_assert(sizeof(tagAlarmControlRequest) == 9276, "the station's request");

// Zeroing the whole record makes each text field an empty string and each number 0, so a test sets
// only what it checks. This holds only while the record stays plain data that memset may
// overwrite.
std::unique_ptr<tagAlarmControlRequest> Empty(int kind) {
    auto r = std::make_unique<tagAlarmControlRequest>();
    std::memset(r.get(), 0, sizeof *r);
    r->nKind = kind;
    return r;
}

// Values go in at literal byte offsets and come out through the request helpers, so a field that
// moves inside the record fails here even if the total size stays the same.
TEST(StationRecordsTest, TheRequestsPartsSitWhereThePagesReadThem) {
    auto tile = Empty(kRequestTile);
    const int device = 41, camera = 7;
    std::memcpy(reinterpret_cast<BYTE*>(tile.get()) + 540, &device, 4);
    std::memcpy(reinterpret_cast<BYTE*>(tile.get()) + 6228, &camera, 4);
    std::strcpy(reinterpret_cast<char*>(tile.get()) + 548, "Склад");
    std::strcpy(reinterpret_cast<char*>(tile.get()) + 6232, "Двор");
    const tagMonitorConnectionInfo t = RequestTile(*tile);
    EXPECT_EQ(t.nDeviceID, 41);
    EXPECT_EQ(t.nCameraNumber, 7);
    EXPECT_STREQ(t.DeviceInfo.Name, "Склад");
    EXPECT_STREQ(t.szCameraName, "Двор");
    int d = 0, c = 0, code = 0;
    ASSERT_TRUE(RequestDeviceAndCamera(*tile, d, c, code));
    EXPECT_EQ(d, 41);
    EXPECT_EQ(c, 7);
    // A tile carries no event, and -1 says so in place of an event item.
    EXPECT_EQ(code, -1);

    // An event: a video item names its channel, another item camera 1.
    auto event = Empty(kRequestEvent);
    // Offsets count from the start of the whole request, not from its event part. Copying the
    // bytes avoids writing through a cast int pointer.
    auto put = [&](int offset, int v) { std::memcpy(reinterpret_cast<BYTE*>(event.get()) + offset, &v, 4); };
    put(7320, 17);
    put(7580, 12);
    put(7840, 3);
    put(7308, 1765961400);
    std::strcpy(reinterpret_cast<char*>(event.get()) + 7324, "Движение");
    std::strcpy(reinterpret_cast<char*>(event.get()) + 7844, "Ворота");
    tagRequestEventFields f;
    ASSERT_TRUE(RequestEventFields(*event, f));
    EXPECT_EQ(f.EventItemID, 17);
    EXPECT_EQ(f.DeviceID, 12);
    EXPECT_EQ(f.Channel, 3);
    EXPECT_EQ(f.DeviceTime, 1765961400);
    EXPECT_EQ(std::string(f.EventText), "Движение");
    EXPECT_EQ(std::string(f.ChannelText), "Ворота");
    ASSERT_TRUE(RequestDeviceAndCamera(*event, d, c, code));
    EXPECT_EQ(d, 12);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(code, 17);
    // Only the item changes between rounds; device 12 and channel 3 stay in the record from above.
    // The listed items must therefore give back the stored channel.
    for (int item : {18, 24, 29, 31, 57, 59, 60}) {
        put(7320, item);
        ASSERT_TRUE(RequestDeviceAndCamera(*event, d, c, code));
        EXPECT_EQ(c, 3) << item;
    }
    // The record still says channel 3, so the 1 comes from the item alone. The two lists meet at
    // close neighbours: 24 keeps the channel and 25 does not, 31 and 32 likewise, and 58 falls
    // between 57 and 59, so the rule is not one simple range.
    for (int item : {25, 32, 56, 58}) {
        put(7320, item);
        ASSERT_TRUE(RequestDeviceAndCamera(*event, d, c, code));
        EXPECT_EQ(c, 1) << item;
    }

    // An alarm: its record at 8100.
    auto alarm = Empty(kRequestAlarm);
    // The record is filled through its own type and then copied in, which ties its layout to the
    // request's. The comment must lie 852 bytes into it, as 8100 + 852 = 8952.
    tagAlarmInfo a;
    std::memset(&a, 0, sizeof a);
    a.AlarmEventID = 5;
    a.EventItemID = 17;
    a.DeviceID = 10;
    a.EventChannelNumber = 2;
    std::strcpy(a.Comment, "Проверено");
    std::memcpy(alarm->AlarmRecord, &a, sizeof a);
    EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(alarm.get()) + 8952, "Проверено", std::strlen("Проверено")), 0);
    EXPECT_EQ(RequestAlarm(*alarm).AlarmEventID, 5);
    ASSERT_TRUE(RequestDeviceAndCamera(*alarm, d, c, code));
    EXPECT_EQ(d, 10);
    EXPECT_EQ(c, 2);

    // The temporary request lives until the end of the full expression, so passing a reference
    // into it is valid. A request of no kind has no device to give, and a tile is refused as an
    // event although its event bytes exist and are zero.
    EXPECT_FALSE(RequestDeviceAndCamera(*Empty(kRequestEmpty), d, c, code));
    EXPECT_FALSE(RequestEventFields(*tile, f));
}

TEST(StationRecordsTest, AnAlarmsDataFileIsTheOneWhoseRangeHoldsItsTime) {
    // The last two numbers are the first and last second of each file. The third row ends at 0,
    // which leaves it open: it takes 3000 and everything later. The result is an index into this
    // list, or -1.
    const std::vector<tagAlarmIndexRow> rows = {
        {"QHistory[20261201-000000].mdb", -1, 1000, 1999},
        {"QHistory[20261202-000000].mdb", 1, 2000, 2999},
        {"QHistory[20261203-000000].mdb", 0, 3000, 0},
    };
    // Both ends of a range belong to the file, so 1000 and 1999 give the same row.
    EXPECT_EQ(MatchAlarmDataFile(rows, 1000), 0);
    EXPECT_EQ(MatchAlarmDataFile(rows, 1999), 0);
    EXPECT_EQ(MatchAlarmDataFile(rows, 2500), 1);
    EXPECT_EQ(MatchAlarmDataFile(rows, 3000), 2);
    EXPECT_EQ(MatchAlarmDataFile(rows, 9000), 2);
    EXPECT_EQ(MatchAlarmDataFile(rows, 999), -1) << "before every file: none, not the file handled last";
    EXPECT_EQ(MatchAlarmDataFile({}, 1500), -1);
    // A gap between two closed files, with no current file.
    EXPECT_EQ(MatchAlarmDataFile({rows[0], rows[1]}, 5000), -1);

    // Only acceptance is checked here, not the parsed value. Month and day may have one digit, but
    // month 13, an empty text and a text that is no date are refused.
    int64_t t = 0;
    EXPECT_TRUE(ParseStillDateTime("2025/12/17 11:50:00", t));
    EXPECT_TRUE(ParseStillDateTime("2025/1/7 01:02:03", t));
    EXPECT_FALSE(ParseStillDateTime("", t));
    EXPECT_FALSE(ParseStillDateTime("2025/13/17 11:50:00", t));
    EXPECT_FALSE(ParseStillDateTime("вчера", t));
}

TEST(StationRecordsTest, TheSnapshotRectangleAndThePrintedSize) {
    // Less a margin of 10 on each side, 372 x 260 leaves exactly 352 x 240, so neither side limits
    // the other. Mode 2 drops the margin and the proportions and takes the whole area.
    RECT r = ComputeSnapshotRect(372, 260, 0);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right - r.left, 352);
    EXPECT_EQ(r.bottom - r.top, 240);
    r = ComputeSnapshotRect(372, 260, 2);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 372);
    EXPECT_EQ(r.bottom, 260);
    // A wide area: the height decides, centred across.
    r = ComputeSnapshotRect(500, 140, 1);
    // The height left is 140 - 20 = 120, and 120 * 352 / 240 = 176 across. Filling the width
    // instead would need far more height than there is.
    EXPECT_EQ(r.bottom - r.top, 120);
    EXPECT_EQ(r.right - r.left, 176);
    EXPECT_EQ(r.left, (500 - 176) / 2);

    // Both sides double for 704 x 480 and 352 x 240. For 720 x 576 the width doubles to 1440, but
    // the height comes to 972 and not 1152.
    SIZE s = PrintedPictureSize(704, 480);
    EXPECT_EQ(s.cx, 1408);
    EXPECT_EQ(s.cy, 960);
    s = PrintedPictureSize(720, 576);
    EXPECT_EQ(s.cx, 1440);
    EXPECT_EQ(s.cy, 972);
    s = PrintedPictureSize(352, 240);
    EXPECT_EQ(s.cx, 704);
    EXPECT_EQ(s.cy, 480);
}

// A bitmap file's bytes: w x h, bits per pixel, the bits at offBits.
std::vector<BYTE> Bmp(int w, int h, int bpp, uint32_t offBits = 54, uint32_t compression = 0,
                      uint32_t headerSize = 40) {
    // Rows are padded to four bytes, and a negative height counts by its absolute value. The
    // header fields are written as given, even when they make the file invalid; offBits must leave
    // room for the fields below.
    const size_t row = DibRowBytes(w, bpp);
    std::vector<BYTE> b(offBits + row * static_cast<size_t>(h > 0 ? h : -h), 0);
    auto u32 = [&](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    auto u16 = [&](size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
    b[0] = 'B';
    b[1] = 'M';
    u32(2, static_cast<uint32_t>(b.size()));
    u32(10, offBits);
    u32(14, headerSize);
    u32(18, static_cast<uint32_t>(w));
    u32(22, static_cast<uint32_t>(h));
    u16(26, 1);
    u16(28, static_cast<uint16_t>(bpp));
    u32(30, compression);
    // The pattern makes a wrong offset visible: byte 54 holds 122 (378 mod 256) and byte 80 holds
    // 48, while a gap between the headers and the bits stays zero.
    for (size_t i = offBits; i < b.size(); ++i) b[i] = static_cast<BYTE>(i * 7);
    return b;
}

TEST(StationRecordsTest, TheBitmapReaderChecksEveryFieldBeforeItKeepsAnything) {
    tagStillPicture p;
    std::vector<BYTE> good = Bmp(3, 2, 24);
    ASSERT_TRUE(ReadStillBitmap(good.data(), good.size(), p));
    EXPECT_EQ(p.Header.biWidth, 3);
    EXPECT_EQ(p.Header.biHeight, 2);
    EXPECT_EQ(p.Bits.size(), 24u) << "rows padded to 12 bytes";
    EXPECT_EQ(p.Bits[0], good[54]);
    // The bits are read at the offset the file header gives.
    std::vector<BYTE> later = Bmp(3, 2, 24, 80);
    ASSERT_TRUE(ReadStillBitmap(later.data(), later.size(), p));
    EXPECT_EQ(p.Bits[0], later[80]);
    std::vector<BYTE> wide = Bmp(5, 3, 32);
    EXPECT_TRUE(ReadStillBitmap(wide.data(), wide.size(), p));

    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    // Each entry starts from a well-formed file and spoils one thing. The lambdas patch the bytes
    // in place: the bits' offset is at 10, the width at 18 and the height at 22.
    std::vector<Case> bad = {
        {"type",
         [] {
             auto b = Bmp(3, 2, 24);
             b[0] = 'X';
             return b;
         }()},
        {"header size", Bmp(3, 2, 24, 54, 0, 12)},
        {"8 bits", Bmp(3, 2, 8)},
        {"compressed", Bmp(3, 2, 24, 54, 1)},
        {"zero width", Bmp(0, 2, 24)},
        {"too wide",
         [] {
             auto b = Bmp(3, 2, 24);
             uint32_t w = 20000;
             std::memcpy(b.data() + 18, &w, 4);
             return b;
         }()},
        {"negative width",
         [] {
             auto b = Bmp(3, 2, 24);
             int32_t w = -3;
             std::memcpy(b.data() + 18, &w, 4);
             return b;
         }()},
        {"rows beyond the file",
         [] {
             // The byte cut off is padding, since a row has 9 bytes of pixels and 3 of filler. The
             // last row must be present with its padding too.
             const auto b = Bmp(3, 2, 24);
             return std::vector<BYTE>(b.begin(), b.end() - 1);
         }()},
        {"offset beyond the file",
         [] {
             auto b = Bmp(3, 2, 24);
             // Adding the 24 bytes of pixels gives 0x80000008, past the largest signed 32-bit
             // value, so a bounds check that wrapped there would let this file through.
             uint32_t o = 0x7FFFFFF0;
             std::memcpy(b.data() + 10, &o, 4);
             return b;
         }()},
        {"offset inside the headers",
         [] {
             auto b = Bmp(3, 2, 24);
             // From byte 20 there are still 58 bytes, more than the 24 needed, so the length alone
             // would not refuse this file; the offset has to clear the headers.
             uint32_t o = 20;
             std::memcpy(b.data() + 10, &o, 4);
             return b;
         }()},
        {"huge height",
         [] {
             auto b = Bmp(3, 2, 24);
             uint32_t h = 16385;
             std::memcpy(b.data() + 22, &h, 4);
             return b;
         }()},
        {"headers only", std::vector<BYTE>(good.begin(), good.begin() + 54)},
        {"short", std::vector<BYTE>(good.begin(), good.begin() + 20)},
    };
    for (const Case& c : bad) {
        p = tagStillPicture{};
        // The picture is filled beforehand so that IsEmpty proves the reader cleared it. A failed
        // read must not leave the previous picture behind.
        p.Bits.assign(5, 1);
        EXPECT_FALSE(ReadStillBitmap(c.bytes.data(), c.bytes.size(), p)) << c.what;
        EXPECT_TRUE(p.IsEmpty()) << c.what;
    }
    EXPECT_FALSE(ReadStillBitmap(nullptr, 100, p));
}

// The snapshot writer's file header counts the padded rows.
TEST(StationRecordsTest, AWrittenBitmapsFileSizeCountsItsRowPadding) {
    zyvtest::TempRoot root;
    const std::string path = root.path() + "/odd.bmp";
    // Three pixels take 9 bytes and pad to 12, so the file is 54 + 60 = 114 bytes. A size counted
    // without padding would say 99.
    std::vector<BYTE> src = Bmp(3, 5, 24);
    tagStillPicture p;
    ASSERT_TRUE(ReadStillBitmap(src.data(), src.size(), p));
    ASSERT_TRUE(clientdb::WriteSnapshotBmp(p.Header, p.Bits.data(), p.Bits.size(), path.c_str()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<BYTE> b{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(b.size(), 54u + 12u * 5u);
    uint32_t size = 0, off = 0;
    std::memcpy(&size, b.data() + 2, 4);
    std::memcpy(&off, b.data() + 10, 4);
    EXPECT_EQ(size, b.size());
    EXPECT_EQ(off, 54u);
    // Reading the written file back closes the loop: the reader must accept the writer's headers,
    // and the pixels must match byte for byte, padding included.
    tagStillPicture back;
    ASSERT_TRUE(ReadStillBitmap(b.data(), b.size(), back));
    EXPECT_EQ(back.Bits, p.Bits);
}

}  // namespace

// Frames of the simulated recorder: the frame header's bytes, the cutting of
// H.264 into pictures, live video and audio streams, and the segment files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <iterator>
#include <thread>
#include <vector>

#include "MediaSupport.h"
#include "nvrsim/Segments.h"

namespace nvrsim {
namespace {

using test::FrameReader;
using test::Hdr;
using test::TestClient;
using test::Unit;

// The 40-byte frame header, little-endian as in the recorder's files, from
// the field table: length 0x1234, time 0x5F5E1000, 999 ms, zone 540, 60 min
// daylight saving, key frame, flags 0x21, the two carried words, 352 x 240,
// channel 1, codec 28.
constexpr const char* kFrameHeaderFixture =
    "00 00 00 00 34 12 00 00 00 10 5E 5F E7 03 1C 02 3C 00 21 00 "
    "44 33 22 11 88 77 66 55 60 01 F0 00 00 00 01 00 1C 00 00 00";

// Encoding and decoding are checked separately against the same hand-written bytes, so an error
// made alike in both directions still shows. The offset is not set here, and the fixture's first
// four bytes expect it to default to 0.
TEST(NvrFrameHeader, BytesMatchTheFieldTable) {
    FrameHeader h;
    h.length = 0x1234;
    h.time = 0x5F5E1000;
    h.ms = 999;
    h.zone = 540;
    h.dst = 60;
    h.type = 0;
    h.flags = 0x21;
    h.carried[0] = 0x11223344;
    h.carried[1] = 0x55667788;
    h.width = 352;
    h.height = 240;
    h.channel = 1;
    h.codec = kCodecH264;
    std::uint8_t b[kFrameHeaderSize];
    PutFrameHeader(b, h);
    EXPECT_EQ(ToHex(b, sizeof b), kFrameHeaderFixture);
    // FromHex returns a temporary vector that lives until the end of this statement, so the
    // decoding has to be finished within it.
    FrameHeader r = GetFrameHeader(FromHex(kFrameHeaderFixture).data());
    EXPECT_EQ(r.length, 0x1234u);
    EXPECT_EQ(r.time, 0x5F5E1000u);
    EXPECT_EQ(r.ms, 999);
    EXPECT_EQ(r.zone, 540);
    EXPECT_EQ(r.dst, 60);
    EXPECT_EQ(r.flags, 0x21);
    EXPECT_EQ(r.carried[1], 0x55667788u);
    EXPECT_EQ(r.width, 352);
    EXPECT_EQ(r.height, 240);
    EXPECT_EQ(r.channel, 1);
    EXPECT_EQ(r.codec, 28u);
}

// Bytes 34 and 35 hold the channel, low byte first: 00 01 is 0x0100, or 256. The 80 00 case has
// the top bit of the low byte set and must give 128, not a sign-extended value.
TEST(NvrFrameHeader, ChannelFieldReadsLittleEndian) {
    // Search replies carry these records unconverted: 01 00 is channel 1 and
    // 00 01 is 256.
    struct Case {
        const char* bytes;
        std::uint16_t channel;
    } cases[] = {{"01 00", 1}, {"00 01", 256}, {"80 00", 128}};
    for (const auto& k : cases) {
        // The other 38 bytes stay zero, so a wrong offset would read 0 and fail in each case.
        std::vector<std::uint8_t> rec(kFrameHeaderSize, 0);
        auto ch = FromHex(k.bytes);
        rec[34] = ch[0];
        rec[35] = ch[1];
        EXPECT_EQ(GetFrameHeader(rec.data()).channel, k.channel) << k.bytes;
    }
}

// Each picture takes in the parameter sets and delimiter before it, and its size counts the start
// codes. In the first stream four units of 6 bytes make 24, then 6 + 5 make 11. Without delimiters
// a slice whose first_mb is 0 opens a new picture: 9A and 9B begin with a 1 bit, which codes 0,
// while 40 begins 010, which codes 1, so that slice joins the one before it, 5 + 5 = 10.
TEST(NvrAnnexB, SplitsIntoPictures) {
    struct Case {
        const char* name;
        const char* stream;
        // Sizes and keys run in parallel, one entry for each expected picture; both are empty
        // where the stream holds no slice.
        std::vector<std::size_t> sizes;
        std::vector<bool> keys;
    } cases[] = {
        // AUD, SPS, PPS, IDR | AUD, slice
        {"delimited",
         "00 00 00 01 09 10 00 00 00 01 67 42 00 00 00 01 68 CE 00 00 01 65 88 84 "
         "00 00 00 01 09 30 00 00 01 41 9A",
         {24, 11},
         {true, false}},
        // No delimiters: SPS, PPS, IDR | slice (first_mb 0) | slice of two parts
        // (the second has first_mb != 0 and stays with its picture).
        {"undelimited",
         "00 00 00 01 67 42 00 00 00 01 68 CE 00 00 01 65 88 84 "
         "00 00 01 41 9A 00 00 01 41 9B 00 00 01 41 40",
         {18, 5, 10},
         {true, false, false}},
        {"no pictures", "00 00 00 01 67 42 00 00 00 01 68 CE", {}, {}},
        {"garbage", "12 34 56", {}, {}},
    };
    for (const auto& k : cases) {
        auto bytes = FromHex(k.stream);
        auto aus = SplitAnnexB(bytes.data(), bytes.size());
        // This must be an ASSERT, because the loop below indexes the expected values by the number
        // of pictures that came back.
        ASSERT_EQ(aus.size(), k.sizes.size()) << k.name;
        for (std::size_t i = 0; i < aus.size(); ++i) {
            EXPECT_EQ(aus[i].data.size(), k.sizes[i]) << k.name << " " << i;
            EXPECT_EQ(aus[i].key, k.keys[i]) << k.name << " " << i;
        }
    }
}

// Fifty pictures at 25 a second make two seconds, so the key pictures are numbers 0 and 25. Other
// tests build on this: they expect a key picture at each whole second.
TEST(NvrMediaClip, FfmpegClipHasKeyFrameEverySecond) {
    auto clip = test::SharedClip();
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->FrameCount(), 50u);
    for (std::size_t i = 0; i < clip->FrameCount(); ++i) {
        EXPECT_EQ(clip->Video()[i].key, i % 25 == 0) << i;
        // Every picture opens with a four-byte start code and an access unit delimiter, NAL type
        // 9, so a picture's border can be found without parsing its slices.
        EXPECT_EQ(ToHex(clip->Video()[i].data.data(), 5), "00 00 00 01 09") << i;
    }
    // There is one sound block for each picture, both covering 40 ms.
    EXPECT_EQ(clip->Audio().size(), 50u);
    // A time far beyond the clip's two seconds still finds a picture. 1234000 ms is a whole second
    // and gives a key picture; 40 ms later comes the picture after it.
    EXPECT_TRUE(clip->VideoAt(1234000).key);
    EXPECT_FALSE(clip->VideoAt(1234040).key);
}

// Test processes share media folders and each makes its clip on start: a clip
// made while another is being made beside it loads whole, and no scratch file
// is left behind.
TEST(NvrMediaClip, ClipsMadeSideBySideInOneFolderLoadWhole) {
    const std::string folder = test::TempFolder("shared");
    ASSERT_FALSE(folder.empty());
    MediaOptions o;
    o.width = 64;
    o.height = 48;
    o.seconds = 1;
    constexpr int kMakers = 3, kEach = 8;
    std::vector<std::string> errors(kMakers);
    // Both vectors get their full size before the threads start, and each thread writes its own
    // elements, so no lock is needed. Maker 1 in its round 3 writes element 1 * 8 + 3 = 11.
    std::vector<std::size_t> frames(kMakers * kEach);
    std::vector<std::thread> makers;
    // The lambda takes t by value because the loop goes on changing it while the threads run; what
    // it takes by reference outlives them thanks to the joins below.
    for (int t = 0; t < kMakers; ++t)
        makers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string err;
                auto clip = MediaClip::Generate(o, folder, &err);
                // A failed clip is stored as 0 frames, which the check after the joins reports
                // together with its maker's error text.
                frames[t * kEach + i] = clip ? clip->FrameCount() : 0;
                if (!clip) errors[t] = err;
            }
        });
    for (auto& m : makers) m.join();
    // One second makes 25 frames. Dividing the index by kEach finds the maker again: element 11
    // belongs to maker 1.
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], 25u) << i << " " << errors[i / kEach];
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    // The whole list is compared: 24 generated clips must leave just one sound file and one
    // picture file, and a leftover scratch file would show as a third name.
    EXPECT_EQ(names, (std::vector<std::string>{"clip-1.ul", "clip-64x48-256k-1.h264"}));
    std::filesystem::remove_all(folder);
}

// ---- live streams ----

class NvrLiveMedia : public ::testing::Test {
protected:
    // Starts a recorder for one test. The clip is taken by value and moved on, so the test keeps
    // its own pointer for comparing frames. With fast unset, the streams keep real time.
    void StartSim(std::shared_ptr<const MediaClip> clip, bool fast = true) {
        NvrSimConfig c;
        c.password = "4321";
        c.channelCount = 4;
        c.audioInCount = 4;
        c.zoneMinutes = 540;
        c.media = std::move(clip);
        c.fastStreams = fast;
        sim_ = std::make_unique<NvrSim>(c);
        ASSERT_TRUE(sim_->Start());
    }
    // Serves the video and the audio port alike, since both take the same login command. The
    // password set in StartSim has to agree with the login packet built here. A failed ASSERT
    // leaves this helper, not the test that called it.
    void Login(TestClient& c, std::uint16_t port) {
        ASSERT_TRUE(c.Connect(port));
        ASSERT_TRUE(c.SendHex(test::LoginAdmin4321("04 01 00 06")));
        ASSERT_EQ(c.ReadPacketHex(), Hdr("00 00 00", "04 02 00 06", "00 00 00 01"));
    }
    std::unique_ptr<NvrSim> sim_;
};

TEST_F(NvrLiveMedia, SeveralChannelsCarryDecodableH264) {
    auto clip = test::SharedClip();
    ASSERT_TRUE(clip);
    StartSim(clip);
    TestClient v;
    Login(v, sim_->LiveVideoPort());
    // Channels 1, 2 and 4.
    ASSERT_TRUE(
        v.SendHex(Hdr("00 00 10", "04 01 00 02", "00 00 00 00") + " 00 00 00 0B 00 00 00 00 00 00 00 00 00 00 00 00"));
    // The reader puts fragments together into units, and the same one is used until the test ends,
    // so what it reads stays in order.
    FrameReader r(v);
    // Frames are sorted by channel. Indexing a map creates the entry, and the loop below does so
    // for 1, 2 and 4 alone, which is why an entry for 3 would prove that a frame of it came.
    std::map<int, std::vector<Unit>> got;
    bool replied = false;
    Unit u;
    while (got[1].size() < 30 || got[2].size() < 30 || got[4].size() < 30) {
        ASSERT_TRUE(r.Next(&u));
        // The start's reply is accepted at any point among the first frames, as the test does not
        // fix their order.
        if (u.header.command == 0x04020002) {
            EXPECT_EQ(u.header.status, 1u);
            replied = true;
            continue;
        }
        ASSERT_EQ(u.header.command, 0x04030001u);
        // In a live frame the packet header's status word carries the channel number, not a
        // result.
        got[static_cast<int>(u.header.status)].push_back(u);
    }
    EXPECT_TRUE(replied);
    EXPECT_EQ(got.count(3), 0u);
    for (int ch : {1, 2, 4}) {
        const auto& frames = got[ch];
        FrameHeader first = GetFrameHeader(frames[0].payload.data());
        EXPECT_EQ(first.type, 0) << "channel " << ch << " starts with a key frame";
        // Zero stands for no frame yet, so the first one is not compared with a predecessor.
        std::uint64_t prev = 0;
        for (const auto& f : frames) {
            ASSERT_GE(f.payload.size(), kFrameHeaderSize);
            FrameHeader h = GetFrameHeader(f.payload.data());
            EXPECT_EQ(h.offset, 0u);
            EXPECT_EQ(h.channel, ch);
            EXPECT_EQ(h.codec, kCodecH264);
            EXPECT_EQ(h.zone, 540);
            EXPECT_EQ(h.width, 352);
            EXPECT_EQ(h.height, 240);
            // The length field counts the picture alone, without the 40 header bytes.
            ASSERT_EQ(f.payload.size(), kFrameHeaderSize + h.length);
            // Widened to 64 bits before multiplying, since seconds of this size times 1000 do not
            // fit in 32.
            std::uint64_t ms = std::uint64_t(h.time) * 1000 + h.ms;
            if (prev) {
                // Time stamps advance by exactly one frame even though the fast setting sends them
                // quicker than real time.
                EXPECT_EQ(ms, prev + kFrameMs);
            }
            prev = ms;
            // Type 0 marks a key picture in a stream. The clip is asked for the same millisecond,
            // so stream and clip must agree on which picture belongs to which time.
            EXPECT_EQ(h.type == 0, clip->VideoAt(ms).key);
        }
    }
    // ffmpeg decodes what channel 1 carried.
    std::string dir = test::TempFolder("live");
    std::string path = dir + "/ch1.h264";
    {
        // The inner block closes the file before ffprobe opens it; otherwise its last bytes could
        // still sit in the buffer.
        std::ofstream f(path, std::ios::binary);
        for (const auto& fr : got[1])
            f.write(reinterpret_cast<const char*>(fr.payload.data() + kFrameHeaderSize),
                    static_cast<std::streamsize>(fr.payload.size() - kFrameHeaderSize));
    }
    // With -count_frames ffprobe decodes the stream and counts what comes out. It prints the
    // fields in its own order, width and height first, whatever order they are asked in.
    std::string probe =
        "/usr/bin/ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames,width,height -of csv=p=0 " +
        path;
    FILE* pp = ::popen(probe.c_str(), "r");
    ASSERT_TRUE(pp);
    char line[128] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, pp));
    ::pclose(pp);
    // The count must equal the frames written, so a picture that was cut short or lost its start
    // would show here.
    EXPECT_EQ(std::string(line), "352,240," + std::to_string(got[1].size()) + "\n");
    std::remove(path.c_str());
    ::rmdir(dir.c_str());

    // Stopping every channel ends the frames: the stop's reply is the last
    // packet after the frames in flight.
    ASSERT_TRUE(
        v.SendHex(Hdr("00 00 10", "04 01 00 03", "00 00 00 00") + " 00 00 00 0B 00 00 00 00 00 00 00 00 00 00 00 00"));
    while (r.Next(&u) && u.header.command != 0x04020003) ASSERT_EQ(u.header.command, 0x04030001u);
    // The loop above also ends when a read fails, so the reply is checked on its own.
    EXPECT_EQ(u.header.command, 0x04020003u);
    // The counter is read after the stop's reply and again after one more exchange; an equal value
    // shows that no frame was sent in between.
    std::uint64_t sent = sim_->Stats().liveVideoFrames;
    // A packet sent on the same connection after the stop comes back next.
    ASSERT_TRUE(v.SendHex(Hdr("00 00 0C", "04 01 00 08", "00 00 00 00") + " 00 00 00 01 00 00 00 01 00 00 00 00"));
    ASSERT_TRUE(r.Next(&u));
    EXPECT_EQ(u.header.command, 0x04020008u);
    EXPECT_EQ(sim_->Stats().liveVideoFrames, sent);
}

// Five blocks are compared byte for byte with the clip's sound at each block's own time stamp, so
// content and clock are tested together. The sound travels behind the same 40-byte header as
// pictures.
TEST_F(NvrLiveMedia, AudioChannelCarriesMuLawBlocks) {
    auto clip = test::SharedClip();
    ASSERT_TRUE(clip);
    StartSim(clip, /*fast=*/false);  // real-time pacing
    TestClient a;
    Login(a, sim_->LiveAudioPort());
    ASSERT_TRUE(a.SendHex(Hdr("00 00 04", "04 01 00 04", "00 00 00 00") + " 00 02 00 00"));
    FrameReader r(a);
    Unit u;
    // Unlike in the video test, the reply has to come before the first block.
    ASSERT_TRUE(r.Next(&u));
    EXPECT_EQ(u.header.command, 0x04020004u);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(r.Next(&u));
        ASSERT_EQ(u.header.command, 0x04030002u);
        EXPECT_EQ(u.header.status, 2u);
        // The size check must precede the comparison below, which takes its length from the clip's
        // block and does not look at the payload's end.
        ASSERT_EQ(u.payload.size(), kFrameHeaderSize + kAudioBlockBytes);
        FrameHeader h = GetFrameHeader(u.payload.data());
        EXPECT_EQ(h.channel, 2);
        EXPECT_EQ(h.codec, kCodecMuLaw);
        EXPECT_EQ(h.length, kAudioBlockBytes);
        std::uint64_t ms = std::uint64_t(h.time) * 1000 + h.ms;
        const auto& want = clip->AudioAt(ms);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), u.payload.begin() + kFrameHeaderSize));
    }
}

// Checks that a picture too big for one packet arrives as two fragments under a single frame
// header, and that a small one stays whole.
TEST_F(NvrLiveMedia, LargePicturesTravelInFragments) {
    // A made-up stream with a 70,000-byte key picture: more than one packet.
    std::string dir = test::TempFolder("big");
    std::vector<std::uint8_t> h264 = FromHex("00 00 00 01 09 10 00 00 01 65 88");
    // The filler holds no zero byte and so cannot form a start code. The key picture becomes 6 + 5
    // + 70000 = 70011 bytes.
    h264.resize(h264.size() + 70000, 0x5A);
    auto tail = FromHex("00 00 00 01 09 30 00 00 01 41 9A");
    h264.insert(h264.end(), tail.begin(), tail.end());
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before Load reads it.
        std::ofstream(dir + "/v.h264", std::ios::binary).write(reinterpret_cast<const char*>(h264.data()), h264.size());
        std::vector<char> ul(kAudioBlockBytes, 0x7F);
        std::ofstream(dir + "/a.ul", std::ios::binary).write(ul.data(), ul.size());
    }
    std::string err;
    auto clip = MediaClip::Load(dir + "/v.h264", dir + "/a.ul", 352, 240, &err);
    ASSERT_TRUE(clip) << err;
    // Two pictures, key and slice, confirm that the filler was not cut up.
    ASSERT_EQ(clip->FrameCount(), 2u);
    StartSim(clip);
    TestClient v;
    Login(v, sim_->LiveVideoPort());
    ASSERT_TRUE(
        v.SendHex(Hdr("00 00 10", "04 01 00 02", "00 00 00 00") + " 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00"));
    FrameReader r(v);
    Unit u;
    int keys = 0;
    // The clip has a single key picture, so the second one can come only after the stream has
    // started the clip over.
    while (keys < 2) {
        ASSERT_TRUE(r.Next(&u));
        if (u.header.command != 0x04030001) continue;
        FrameHeader h = GetFrameHeader(u.payload.data());
        // The header is counted once although the payload came in two packets.
        ASSERT_EQ(u.payload.size(), kFrameHeaderSize + h.length);
        if (h.type == 0) {
            ++keys;
            EXPECT_EQ(u.fragments, 2);
            EXPECT_EQ(h.length, clip->Video()[0].data.size());
        } else {
            EXPECT_EQ(u.fragments, 1);
        }
    }
    std::remove((dir + "/v.h264").c_str());
    std::remove((dir + "/a.ul").c_str());
    ::rmdir(dir.c_str());
}

// ---- segment files ----

std::vector<std::uint8_t> Slurp(const std::string& path) {
    // A file that cannot be opened gives an empty vector, which the size checks in the test then
    // catch.
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Two seconds of channel 1 are written, and four files are read back: picture and sound data, each
// with a separate index. The data file ends with an index of its own, which must equal the
// separate one.
TEST(NvrSegments, FilesMatchTheirLayout) {
    auto clip = test::SharedClip();
    ASSERT_TRUE(clip);
    SegmentSpec s;
    s.folder = test::TempFolder("seg");
    s.baseName = "0001";
    s.channel = 1;
    s.start = 0x60000000;
    s.end = 0x60000002;
    s.separateIndex = true;
    s.deviceId = 7;
    s.deviceName = "NVR";
    s.cameraId = 3;
    s.cameraName = "Cam";
    s.zone = 540;
    s.dst = 60;
    std::string err;
    ASSERT_TRUE(WriteSegment(*clip, s, &err)) << err;
    auto nfv = Slurp(s.folder + "/0001.NFV");
    auto vtp = Slurp(s.folder + "/0001.VTP");
    auto nfa = Slurp(s.folder + "/0001.NFA");
    auto atp = Slurp(s.folder + "/0001.ATP");
    ASSERT_GE(nfv.size(), kSegmentHeaderSize);
    // Bytes 0..163 of the header, from its table.
    std::string z29(29 * 3 - 1, ' ');
    // Builds 29 zero bytes as text, three characters to a byte. After a three-letter name they
    // fill its field to 32 bytes.
    for (int i = 0; i < 29; ++i) z29.replace(i * 3, 2, "00");
    // The parts add up to 164 bytes: 32 and 32 of text, twice a 4-byte number with a 32-byte name,
    // and 28 of times. The numbers are little-endian, so the zone 540 reads 1C 02.
    const std::string fixture =
        "5A 79 76 6F 72 61 20 54 65 63 68 6E 6F 6C 6F 67 69 65 73 2C 20 49 6E 63 2E 00 00 00 00 00 00 00 "
        "4E 56 52 20 46 69 6C 65 20 53 79 73 74 65 6D 20 56 65 72 2E 32 2E 31 00 00 00 00 00 00 00 00 00 "
        "07 00 00 00 4E 56 52 " +
        z29 + " 03 00 00 00 43 61 6D " + z29 +
        " 00 00 00 60 00 00 1C 02 02 00 00 60 00 00 00 00 3C 00 00 00 00 00 00 00 00 00 00 00";
    EXPECT_EQ(ToHex(nfv.data(), 164), fixture);
    std::uint32_t dataSize = 0;
    for (const auto& au : clip->Video()) dataSize += static_cast<std::uint32_t>(au.data.size());
    // Three words follow the compared bytes: the size of the data, the index's position from the
    // start of the file, and the index's size, 50 entries of 40 bytes.
    EXPECT_EQ(GetLE32(&nfv[164]), dataSize);
    EXPECT_EQ(GetLE32(&nfv[168]), kSegmentHeaderSize + dataSize);
    EXPECT_EQ(GetLE32(&nfv[172]), 50u * 40u);
    // The exact size guards the comparisons further down, which read the data file's index up to
    // its end.
    ASSERT_EQ(nfv.size(), kSegmentHeaderSize + dataSize + 2000);
    // The index file: the same header fields, entries from byte 176 equal to
    // the data file's own index.
    ASSERT_EQ(vtp.size(), kSegmentHeaderSize + 2000);
    EXPECT_EQ(ToHex(vtp.data(), 164), fixture);
    EXPECT_TRUE(std::equal(vtp.begin() + 176, vtp.end(), nfv.begin() + 176 + dataSize));
    for (int i = 0; i < 50; ++i) {
        FrameHeader e = GetFrameHeader(&vtp[176 + 40 * i]);
        // Frame 30, for example, is an ordinary picture (2) in second 30 / 25 = 1, at 5 * 40 = 200
        // ms.
        EXPECT_EQ(e.type, i % 25 == 0 ? 1 : 2) << i;  // 1 marks a key frame in segment indexes
        EXPECT_EQ(e.time, 0x60000000u + i / 25);
        EXPECT_EQ(e.ms, (i % 25) * 40);
        EXPECT_EQ(e.channel, 1);
        // Offset and length are added as size_t so that the sum cannot wrap, and they are checked
        // before the picture is read from that place.
        ASSERT_LE(std::size_t(e.offset) + e.length, nfv.size());
        EXPECT_TRUE(std::equal(clip->Video()[i].data.begin(), clip->Video()[i].data.end(), nfv.begin() + e.offset));
    }
    ASSERT_EQ(atp.size(), kSegmentHeaderSize + 2000);
    FrameHeader a0 = GetFrameHeader(&atp[176]);
    EXPECT_EQ(a0.codec, kCodecMuLaw);
    // The first block lies directly behind the header of the sound file; offsets in a separate
    // index point into the data file.
    EXPECT_EQ(a0.offset, kSegmentHeaderSize);
    EXPECT_EQ(GetLE32(&nfa[164]), 50u * kAudioBlockBytes);
    // All four files have to go first, since rmdir removes empty folders only.
    for (const char* ext : {".NFV", ".VTP", ".NFA", ".ATP"}) std::remove((s.folder + "/0001" + ext).c_str());
    ::rmdir(s.folder.c_str());
}

}  // namespace
}  // namespace nvrsim

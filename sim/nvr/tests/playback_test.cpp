// The playback connection: its login with the key, recorded video at every
// speed kind with go-to, the client-paced stream, playback audio,
// thumbnails, snapshots and backup streams.
#include <gtest/gtest.h>

#include <functional>

#include "MediaSupport.h"

namespace nvrsim {
namespace {

using test::FrameReader;
using test::Hdr;
using test::TestClient;
using test::Unit;

// Records and requests are laid out relative to this second. It is 60 00 00 00 in the packets'
// big-endian fields and 00 00 00 60 in the little-endian frame headers.
constexpr std::uint32_t T = 0x60000000;  // recorder seconds

// The command ends up at bytes 8 to 11 of the packet, where Ask reads it to work out which reply
// to expect.
std::vector<std::uint8_t> Request(std::uint32_t code, std::vector<std::uint8_t> payload) {
    return BuildPacket(code, 0, payload);
}
// Writes a channel set as two 32-bit words, the low one first; channel n is bit n - 1. Channels 1
// and 2 are 3, written 00 00 00 03 00 00 00 00, and channel 4 alone is 8. The caller provides the
// eight bytes.
void PutSet(std::uint8_t* p, std::uint64_t lo) {
    PutU32(p, static_cast<std::uint32_t>(lo));
    PutU32(p + 4, static_cast<std::uint32_t>(lo >> 32));
}
// Start playback: channel set, start, end, position (times as seconds, zone 0).
std::vector<std::uint8_t> PlaybackStart(std::uint32_t code, std::uint64_t set, std::uint32_t s, std::uint32_t e,
                                        std::uint32_t pos) {
    // The set starts at byte 0 and the three times at 16, 24 and 32; the zeros after each time
    // leave its zone and daylight saving at 0.
    std::vector<std::uint8_t> p(code == cmd::kPlaybackStartEx ? 44 : 40, 0);
    PutSet(&p[0], set);
    PutU32(&p[16], s);
    PutU32(&p[24], e);
    PutU32(&p[32], pos);
    // Byte 40 exists in the 44-byte form alone; writing it in the other would run past the end.
    if (code == cmd::kPlaybackStartEx) p[40] = 1;
    return Request(code, p);
}

class NvrPlayback : public ::testing::Test {
protected:
    // Logs in on the control connection but leaves the playback connection to Open, so that a test
    // can see what happens without one. Channel 1 has three recorded seconds, 75 pictures, and
    // channel 2 the last two of them, 50.
    void SetUp() override {
        auto clip = test::SharedClip();
        ASSERT_TRUE(clip);
        NvrSimConfig c;
        c.password = "4321";
        c.channelCount = 4;
        c.media = clip;
        // Frames are sent without waiting for real time, so reading a recording to its end takes
        // little time.
        c.fastStreams = true;
        c.records = {{1, T, T + 3}, {2, T + 1, T + 3}};
        sim_ = std::make_unique<NvrSim>(c);
        ASSERT_TRUE(sim_->Start());
        ASSERT_TRUE(ctl_.Connect(sim_->ControlPort()));
        ASSERT_TRUE(ctl_.SendHex(test::LoginAdmin4321()));
        auto login = ctl_.ReadPacket();
        // Each byte takes three characters in the hex text, so position 24 is byte 8: the command
        // and the status are compared, and the packet length before them is not.
        ASSERT_EQ(ToHex(login.data(), 16).substr(24), "01 02 00 02 00 00 00 01");
    }
    // The playback connection's port and key.
    std::pair<std::uint16_t, std::uint16_t> Connect() {
        // The control connection hands out the port and a key; the key is then presented on a
        // connection to that port, which ties the two together.
        EXPECT_TRUE(ctl_.SendHex(Hdr("00 00 00", "05 01 00 01", "00 00 00 00")));
        auto r = ctl_.ReadPacket();
        EXPECT_EQ(r.size(), 20u);
        // ASSERT cannot be used in a function that returns a value, so a reply of the wrong size
        // is turned away here before its bytes 16 to 19 are read.
        if (r.size() != 20) return {0, 0};
        EXPECT_EQ(ToHex(r.data(), 16), Hdr("00 00 04", "05 02 00 01", "00 00 00 01"));
        return {GetU16(&r[16]), GetU16(&r[18])};
    }
    // Brings up the second connection. From then on requests and their replies go over ctl_, and
    // frames arrive on pb_. Tests that expect frames must call this first.
    void Open() {
        auto [port, key] = Connect();
        ASSERT_EQ(port, sim_->PlaybackPort());
        ASSERT_TRUE(pb_.Connect(port));
        std::vector<std::uint8_t> p(4, 0);
        // The key takes the last two bytes of the four-byte payload; the first two stay zero.
        PutU16(&p[2], key);
        ASSERT_TRUE(pb_.Send(Request(cmd::kPlaybackLogin, p)));
        ASSERT_EQ(pb_.ReadPacketHex(), Hdr("00 00 00", "05 02 00 02", "00 00 00 01"));
    }
    // Paced go-to: time, zone, daylight saving, control, key frames only.
    std::uint32_t Goto(std::uint32_t to, std::uint32_t control, bool keyOnly = false,
                       std::vector<std::uint8_t>* reply = nullptr) {
        std::vector<std::uint8_t> p(16, 0);
        PutU32(&p[0], to);
        // The zone is sent along but does not shift the time: a go-to T + 2 with 540 still reaches
        // the picture stamped T + 2.
        PutU16(&p[4], 540);
        PutU32(&p[8], control);
        p[12] = keyOnly ? 1 : 0;
        return Ask(Request(cmd::kPlaybackGoto, p), reply);
    }
    // Sends one request and returns the reply's status, after checking that the reply's command
    // belongs to the request. A reply shorter than the 16-byte header gives 0, which no caller
    // accepts as success, and leaves the payload argument untouched.
    std::uint32_t Ask(const std::vector<std::uint8_t>& req, std::vector<std::uint8_t>* payload = nullptr) {
        EXPECT_TRUE(ctl_.Send(req));
        auto r = ctl_.ReadPacket();
        if (r.size() < 16) return 0;
        EXPECT_EQ(GetU32(&r[8]), ReplyOf(GetU32(&req[8])));
        if (payload) payload->assign(r.begin() + 16, r.end());
        return GetU32(&r[12]);
    }
    // Units of the playback connection up to and including one whose status
    // is not 1 (an end) or count frames.
    std::vector<Unit> ReadUntilEnd(std::uint32_t command = cmd::kPlaybackVideoFrame) {
        // The closing unit is kept as the last element, so callers can look at the reason for the
        // end. If reading fails, the list just stops, perhaps empty, and callers have to check its
        // last status.
        std::vector<Unit> out;
        FrameReader r(pb_);
        Unit u;
        while (r.Next(&u)) {
            out.push_back(u);
            // Just the given command can end the reading. Units of other commands are collected on
            // the way, which lets a caller pick out sound from a run that ended with the pictures.
            if (u.header.command == command && u.header.status != kStatusOk) break;
        }
        return out;
    }
    // What the tests compare of a frame, for pictures and sound alike; ms joins the header's
    // seconds and milliseconds into one number.
    struct Pic {
        std::uint16_t ch;
        std::uint64_t ms;
        bool key;
    };
    // Keeps the frames of one command with an OK status, so the end marker does not count as a
    // picture. It also checks that each payload is just as long as its header says.
    static std::vector<Pic> Pictures(const std::vector<Unit>& units, std::uint32_t command = cmd::kPlaybackVideoFrame) {
        std::vector<Pic> out;
        for (const auto& u : units) {
            if (u.header.command != command || u.header.status != kStatusOk) continue;
            FrameHeader h = GetFrameHeader(u.payload.data());
            EXPECT_EQ(u.payload.size(), kFrameHeaderSize + h.length);
            out.push_back({h.channel, std::uint64_t(h.time) * 1000 + h.ms, h.type == 0});
        }
        return out;
    }
    std::unique_ptr<NvrSim> sim_;
    TestClient ctl_, pb_;
};

// Three logins in this order: a wrong key is refused, the right one is accepted although a wrong
// try came before it, and the same key is refused the second time. Reordering the cases would
// change their results.
TEST_F(NvrPlayback, LoginNeedsTheIssuedKeyOnce) {
    // Without a playback connection nothing plays.
    EXPECT_EQ(Ask(PlaybackStart(cmd::kPlaybackStart, 1, T, T + 3, T)), kStatusNotLoggedIn);
    auto [port, key] = Connect();
    struct Case {
        // The sum is an int and is cast back to 16 bits, so a key of 65535 gives 0, still a
        // different key.
        std::uint16_t key;
        const char* status;
    } cases[] = {{static_cast<std::uint16_t>(key + 1), "E0 00 00 01"}, {key, "00 00 00 01"}, {key, "E0 00 00 01"}};
    for (const auto& k : cases) {
        // A new connection for each try, closed at the end of the round; closing does not make the
        // key valid again.
        TestClient c(port);
        std::vector<std::uint8_t> p(4, 0);
        PutU16(&p[2], k.key);
        ASSERT_TRUE(c.Send(Request(cmd::kPlaybackLogin, p)));
        EXPECT_EQ(c.ReadPacketHex(), Hdr("00 00 00", "05 02 00 02", k.status)) << k.key;
    }
}

TEST_F(NvrPlayback, RecorderPacedPlaybackAtEverySpeedAndGoto) {
    Open();
    // Set 3 asks for channels 1 and 2 in a single stream.
    ASSERT_EQ(Ask(PlaybackStart(cmd::kPlaybackStart, 3, T, T + 3, T)), kStatusOk);
    auto all = ReadUntilEnd();
    EXPECT_EQ(all.back().header.status, kStatusEndReached);
    auto pics = Pictures(all);
    ASSERT_EQ(pics.size(), 75u + 50u);
    // Equal times are allowed, because from T + 1 on both channels have a picture at each step.
    for (std::size_t i = 1; i < pics.size(); ++i) EXPECT_LE(pics[i - 1].ms, pics[i].ms);
    EXPECT_EQ(pics.front().ms, std::uint64_t(T) * 1000);
    EXPECT_TRUE(pics.front().key);

    // Control word, speed, go-to time -> the pictures that follow, then the end.
    struct Case {
        const char* name;
        std::uint32_t control, speed, to;
        // Channel 2 starts at T + 1, so T appears once and later seconds twice. Backward from T +
        // 2 gives two pictures at T + 2, two at T + 1 and one at T.
        std::vector<std::uint32_t> keySeconds;  // key pictures only, in order (channel 1 and 2 by time)
        // Used when keySeconds is empty: from T + 2 to the end each channel has 25 pictures, 50
        // together.
        std::size_t count;                      // pictures when not key-only
        std::uint32_t end;
    } cases[] = {
        {"backward from T+2", 0x10002, 1, T + 2, {T + 2, T + 2, T + 1, T + 1, T}, 0, kStatusStartReached},
        {"forward at kind 3 from T", 0x10001, 3, T, {T, T + 1, T + 1, T + 2, T + 2}, 0, kStatusEndReached},
        {"forward at kind 0 from T+2", 0x10001, 0, T + 2, {}, 50, kStatusEndReached},
        {"sixteen times backward", 0x10002, 5, T + 1, {T + 1, T + 1, T}, 0, kStatusStartReached},
    };
    // A playback that reached its end still takes controls, so each case sets it going again from
    // its own time. Reading up to the end marker in each round keeps one case's pictures out of
    // the next.
    for (const auto& k : cases) {
        std::vector<std::uint8_t> p(16, 0);
        PutU32(&p[0], k.control);
        PutU32(&p[4], k.speed);
        PutU32(&p[8], k.to);
        ASSERT_EQ(Ask(Request(cmd::kPlaybackControl, p)), kStatusOk) << k.name;
        auto units = ReadUntilEnd();
        ASSERT_FALSE(units.empty()) << k.name;
        EXPECT_EQ(units.back().header.status, k.end) << k.name;
        auto got = Pictures(units);
        if (k.keySeconds.empty()) {
            EXPECT_EQ(got.size(), k.count) << k.name;
            continue;
        }
        // The sizes must agree before the loop indexes the expected seconds.
        ASSERT_EQ(got.size(), k.keySeconds.size()) << k.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i].key) << k.name;
            EXPECT_EQ(got[i].ms, std::uint64_t(k.keySeconds[i]) * 1000) << k.name << " " << i;
        }
    }
    // A go-to outside the range is refused; a stop ends the playback.
    std::vector<std::uint8_t> bad(16, 0);
    PutU32(&bad[0], 0x10001);
    // T + 9 lies behind the end of the playback at T + 3.
    PutU32(&bad[8], T + 9);
    EXPECT_EQ(Ask(Request(cmd::kPlaybackControl, bad)), kStatusBadRequest);
    EXPECT_EQ(Ask(Request(cmd::kPlaybackStop, {})), kStatusOk);
    // Nothing recorded at the position of a new start.
    EXPECT_EQ(Ask(PlaybackStart(cmd::kPlaybackStart, 4, T, T + 3, T)), kStatusNoData);
}

TEST_F(NvrPlayback, ClientPacedStreamFollowsPacedGotos) {
    Open();
    ASSERT_EQ(Ask(PlaybackStart(cmd::kPlaybackStartEx, 1, T, T + 3, T)), kStatusOk);
    // The stream set off by the start runs to its end and is read completely, so that the pictures
    // after each go-to can be counted from zero.
    EXPECT_EQ(Pictures(ReadUntilEnd()).size(), 75u);
    auto go = [&](std::uint32_t to, std::uint32_t control, bool keyOnly, std::vector<std::uint8_t>* reply) {
        return Goto(to, control, keyOnly, reply);
    };
    std::vector<std::uint8_t> reply;
    // Backward with key pictures only, from T + 2 down to T, leaves one picture for each second.
    ASSERT_EQ(go(T + 2, 2, true, &reply), kStatusOk);
    // The reply repeats the request: the time, the zone 540 as 02 1C, daylight saving 0 and the
    // control word 2. The key-only byte is not sent back.
    EXPECT_EQ(ToHex(reply), "60 00 00 02 02 1C 00 00 00 00 00 02");
    auto back = Pictures(ReadUntilEnd());
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].ms, std::uint64_t(T + 2) * 1000);
    EXPECT_EQ(back[2].ms, std::uint64_t(T) * 1000);
    // Control 256 pauses and sends nothing to read here; the forward go-to after it starts at its
    // own time, T + 1, and gives two seconds, 50 pictures.
    ASSERT_EQ(go(T, 256, false, &reply), kStatusOk);
    ASSERT_EQ(go(T + 1, 1, false, &reply), kStatusOk);
    auto fwd = Pictures(ReadUntilEnd());
    ASSERT_EQ(fwd.size(), 50u);
    EXPECT_EQ(fwd[0].ms, std::uint64_t(T + 1) * 1000);
    EXPECT_EQ(fwd[1].ms, std::uint64_t(T + 1) * 1000 + 40);
    // Control 5 is refused, and the refused go-to is not counted: the three are backward, pause
    // and forward.
    EXPECT_EQ(go(T, 5, false, &reply), kStatusBadRequest);
    EXPECT_EQ(sim_->Stats().pacedGotos, 3u);
}

// A client pacer's play after a start, as it sends it: the start's stream has
// begun when its answer comes; a pause, then forward from the position sends
// the position again, whatever the stream had got to. Later, forward from the
// second the stream is at carries on (the pacer resuming).
TEST_F(NvrPlayback, TheFirstPacedForwardAfterAStartGoesToItsTime) {
    // An hour of records keeps the fast stream from coming to its end while the test pauses and
    // resumes it.
    sim_->SetRecordRanges({{1, T, T + 3600}});
    Open();
    ASSERT_EQ(Ask(PlaybackStart(cmd::kPlaybackStartEx, 1, T, T + 3600, T)), kStatusOk);
    // One reader serves the whole test, because pictures sent before a pause are still waiting to
    // be read after it.
    FrameReader r(pb_);
    Unit u;
    // Reading the picture at T here matters for later: when T shows up again, it can only have
    // been sent a second time.
    ASSERT_TRUE(r.Next(&u));
    ASSERT_EQ(u.header.command, cmd::kPlaybackVideoFrame);
    EXPECT_EQ(GetFrameHeader(u.payload.data()).time, T) << "the start's first picture";
    auto go = [&](std::uint32_t to, std::uint32_t control) { return Goto(to, control); };
    // Whether or not the stream had left the position's second, it starts there again.
    ASSERT_EQ(go(T, 256), kStatusOk);
    ASSERT_EQ(go(T, 1), kStatusOk);
    // Skips the pictures already under way before the go-to until one stamped from turns up, then
    // collects n, counting that one. The limit of 100000 units is above the 90000 pictures of an
    // hour, so the loop also ends if the time never comes.
    auto nextPictures = [&](int n, std::uint64_t from) {
        std::vector<std::uint64_t> ms;
        bool seen = false;
        for (int i = 0; i < 100000 && (int)ms.size() < n && r.Next(&u); ++i) {
            if (u.header.command != cmd::kPlaybackVideoFrame || u.header.status != kStatusOk) continue;
            const FrameHeader h = GetFrameHeader(u.payload.data());
            const std::uint64_t t = std::uint64_t(h.time) * 1000 + h.ms;
            seen = seen || t == from;
            if (seen) ms.push_back(t);
        }
        return ms;
    };
    auto again = nextPictures(3, std::uint64_t(T) * 1000);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1], std::uint64_t(T) * 1000 + 40);
    // Paused and resumed at the second it is at: no picture twice (a picture
    // still on its way when the pictures read stop counts as read).
    ASSERT_EQ(go(T, 256), kStatusOk);
    std::uint64_t last = again.back();
    auto msOf = [](const Unit& x) {
        const FrameHeader h = GetFrameHeader(x.payload.data());
        return std::uint64_t(h.time) * 1000 + h.ms;
    };
    // Drains what was sent before the pause took effect, until nothing arrives within the limit;
    // last is then the final picture the client has seen.
    while (r.Next(&u, 300))
        if (u.header.command == cmd::kPlaybackVideoFrame) last = msOf(u);
    // The go-to knows whole seconds only. With last at T + 2 and 360 ms it asks for T + 2, and the
    // stream must go on behind the 360 ms instead of starting the second over.
    ASSERT_EQ(go(static_cast<std::uint32_t>(last / 1000), 1), kStatusOk);
    ASSERT_TRUE(r.Next(&u));
    const std::uint64_t first = msOf(u);
    // Later than last is all that is asked, not exactly 40 ms later; the step after it must be a
    // regular one.
    EXPECT_GT(first, last);
    ASSERT_TRUE(r.Next(&u));
    EXPECT_EQ(msOf(u), first + 40);
    EXPECT_EQ(Ask(Request(cmd::kPlaybackStopEx, std::vector<std::uint8_t>{1, 0, 0, 0})), kStatusOk);
}

TEST_F(NvrPlayback, AudioPlaysAlongForward) {
    Open();
    // The times stay zero: the sound takes its position from the playback started next, at T + 2,
    // and not from this request.
    std::vector<std::uint8_t> a(40, 0);
    PutSet(&a[0], 1);
    ASSERT_EQ(Ask(Request(cmd::kPlaybackAudioStart, a)), kStatusOk);
    ASSERT_EQ(Ask(PlaybackStart(cmd::kPlaybackStart, 1, T, T + 3, T + 2)), kStatusOk);
    auto units = ReadUntilEnd();
    auto audio = Pictures(units, cmd::kPlaybackAudioFrame);
    // One second is left from T + 2 to T + 3, so 25 blocks go with 25 pictures. They are taken
    // from units read up to the pictures' end, so they must all come before it.
    ASSERT_EQ(audio.size(), 25u);
    EXPECT_EQ(audio[0].ms, std::uint64_t(T + 2) * 1000);
    EXPECT_EQ(Pictures(units).size(), 25u);
}

// A client that buffers ahead asks for the sound of the picture it shows,
// behind the pictures already sent: the sound starts there, one block with
// every picture, in order.
TEST_F(NvrPlayback, AudioStartsAtTheAskedPositionBehindTheSentPictures) {
    // The long recording leaves pictures to send for as long as the sound is being compared.
    sim_->SetRecordRanges({{1, T, T + 3600}});
    Open();
    ASSERT_EQ(Ask(PlaybackStart(cmd::kPlaybackStartEx, 1, T, T + 3600, T)), kStatusOk);
    FrameReader r(pb_);
    Unit u;
    int pictures = 0;
    // Fifty pictures bring the stream to T + 1 and 960 ms, well ahead of the position asked for
    // below.
    while (pictures < 50 && r.Next(&u))
        if (u.header.command == cmd::kPlaybackVideoFrame && u.header.status == kStatusOk) ++pictures;
    ASSERT_EQ(pictures, 50);
    std::vector<std::uint8_t> a(40, 0);
    PutSet(&a[0], 1);
    PutU32(&a[16], T);
    PutU32(&a[24], T + 3600);
    PutU32(&a[32], T);  // the position shown
    ASSERT_EQ(Ask(Request(cmd::kPlaybackAudioStart, a)), kStatusOk);
    std::vector<std::uint64_t> sound;
    std::uint64_t lastPicture = 0;
    while (sound.size() < 25 && r.Next(&u)) {
        // An end of either stream breaks off here, and the count below then fails.
        if (u.header.status != kStatusOk) break;
        const FrameHeader h = GetFrameHeader(u.payload.data());
        const std::uint64_t ms = std::uint64_t(h.time) * 1000 + h.ms;
        if (u.header.command == cmd::kPlaybackAudioFrame) sound.push_back(ms);
        else if (u.header.command == cmd::kPlaybackVideoFrame) lastPicture = ms;
    }
    ASSERT_EQ(sound.size(), 25u);
    // The sound starts at T itself and runs on without a gap or a repeat: block 10 is at 400 ms.
    for (size_t i = 0; i < sound.size(); ++i) EXPECT_EQ(sound[i], std::uint64_t(T) * 1000 + i * 40) << i;
    EXPECT_GT(lastPicture, std::uint64_t(T + 2) * 1000);  // the pictures went on from where they were
    EXPECT_EQ(Ask(Request(cmd::kPlaybackStopEx, std::vector<std::uint8_t>{1, 0, 0, 0})), kStatusOk);
}

TEST_F(NvrPlayback, ThumbnailsAndSnapshot) {
    Open();
    // The request asks for three pictures one second apart, T, T + 1 and T + 2. With the first
    // skipped, two are left.
    std::vector<std::uint8_t> p(24, 0);
    PutU32(&p[0], 2);
    PutU32(&p[4], T);  // channel 2 begins at T+1: the first picture is skipped
    PutU32(&p[12], 1);
    PutU32(&p[16], 3);
    ASSERT_EQ(Ask(Request(cmd::kThumbnailSearch, p)), kStatusOk);
    auto units = ReadUntilEnd(cmd::kThumbnailFrame);
    // The thumbnails have an end status of their own, different from the one that ends a playback.
    EXPECT_EQ(units.back().header.status, kStatusThumbnailsDone);
    auto pics = Pictures(units, cmd::kThumbnailFrame);
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_EQ(pics[0].ms, std::uint64_t(T + 1) * 1000);
    EXPECT_TRUE(pics[1].key);
    EXPECT_EQ(pics[1].ch, 2);

    // The snapshot comes back in the reply on the control connection, header and picture together,
    // not as a frame on the playback connection.
    std::vector<std::uint8_t> s(12, 0);
    s[0] = 1;
    PutU32(&s[4], T + 1);
    std::vector<std::uint8_t> snap;
    ASSERT_EQ(Ask(Request(cmd::kRecordSnapshot, s), &snap), kStatusOk);
    ASSERT_GE(snap.size(), kFrameHeaderSize);
    FrameHeader h = GetFrameHeader(snap.data());
    EXPECT_EQ(h.type, 0);
    EXPECT_EQ(h.time, T + 1);
    EXPECT_EQ(snap.size(), kFrameHeaderSize + h.length);
    // T + 5 is behind the last record, so there is no picture to give; the rest of the request
    // stays as it was.
    PutU32(&s[4], T + 5);
    EXPECT_EQ(Ask(Request(cmd::kRecordSnapshot, s)), kStatusNoData);
}

// Runs the same two seconds of channel 1 through both commands and puts the parts back together.
// Both must yield the same pictures as the clip; they differ in how the data is cut and in the
// first unit.
TEST_F(NvrPlayback, BackupStreamsFrameByFrameAndInBlocks) {
    Open();
    auto clip = sim_->Media();
    struct Case {
        const char* name;
        std::uint32_t code;
        std::uint8_t kind;
    } cases[] = {{"frame by frame", cmd::kBackup, 0}, {"blocks", cmd::kBackupEx, 1}};
    for (const auto& k : cases) {
        bool ex = k.code == cmd::kBackupEx;
        std::vector<std::uint8_t> p(ex ? 36 : 32, 0);
        // The extended request puts four bytes with the kind in front, which moves the set and the
        // times from 0, 16 and 24 to 4, 20 and 28.
        std::size_t at = ex ? 4 : 0;
        p[0] = ex ? k.kind : 0;
        PutSet(&p[at], 1);
        PutU32(&p[at + 16], T + 1);
        PutU32(&p[at + 24], T + 3);
        ASSERT_EQ(Ask(Request(k.code, p)), kStatusOk) << k.name;
        std::vector<Unit> units;
        FrameReader r(pb_);
        Unit u;
        while (r.Next(&u)) {
            ASSERT_EQ(u.header.command, cmd::kBackupStream) << k.name;
            units.push_back(u);
            if (u.header.status == backup::kEnd) break;
        }
        ASSERT_FALSE(units.empty());
        EXPECT_EQ(units.back().header.status, backup::kEnd) << k.name;
        // Counts first, then video index, video data, audio index, audio data.
        const Unit& first = units.front();
        EXPECT_EQ(first.header.status, ex ? backup::kSizes : backup::kStart) << k.name;
        ASSERT_EQ(first.payload.size(), ex ? 20u : 12u);
        // Hex 32 is 50: that many pictures and that many sound blocks in two seconds. The longer
        // first unit goes on with further words, and the one at byte 12 is the total of picture
        // bytes.
        EXPECT_EQ(ToHex(first.payload.data(), 12), "00 01 00 00 00 00 00 32 00 00 00 32") << k.name;
        std::vector<std::uint8_t> vIndex, aIndex, vData, aData;
        std::vector<std::size_t> vFrames;
        std::uint32_t order = 0;
        // Leaves out the first unit with the counts and the last with the end.
        for (std::size_t i = 1; i + 1 < units.size(); ++i) {
            std::uint32_t sub = units[i].header.status;
            const auto& pl = units[i].payload;
            std::uint32_t rank = sub == backup::kVideoIndex                                ? 1
                                 : sub == backup::kVideoData || sub == backup::kVideoBlock ? 2
                                 : sub == backup::kAudioIndex                              ? 3
                                                                                           : 4;
            // Ranks may repeat but not fall, so all parts of one kind come together, in the order
            // index before data and pictures before sound.
            EXPECT_GE(rank, order) << k.name;
            order = rank;
            // A reference to the buffer for this kind, so that the payloads are joined in the
            // order of arrival.
            auto& dst = rank == 1 ? vIndex : rank == 2 ? vData : rank == 3 ? aIndex : aData;
            dst.insert(dst.end(), pl.begin(), pl.end());
            if (sub == backup::kVideoData) vFrames.push_back(pl.size());
            if (rank == 2 || rank == 4) {
                // Data units must be blocks for the extended command and frames for the other,
                // never a mixture.
                EXPECT_EQ(sub == backup::kVideoBlock || sub == backup::kAudioBlock, ex) << k.name;
            }
        }
        ASSERT_EQ(vIndex.size(), 50u * 40u);
        ASSERT_EQ(aIndex.size(), 50u * 40u);
        std::vector<std::uint8_t> want;
        std::uint32_t vBytes = 0;
        for (int i = 0; i < 50; ++i) {
            FrameHeader e = GetFrameHeader(&vIndex[40 * i]);
            // Entry 30, for example, is 1200 ms after T + 1, that is T + 2 and 200 ms.
            std::uint64_t ms = std::uint64_t(T + 1) * 1000 + 40u * i;
            EXPECT_EQ(std::uint64_t(e.time) * 1000 + e.ms, ms);
            EXPECT_EQ(e.channel, 1);
            if (!ex) {
                // Frame by frame, each unit holds just the bytes its index entry states; blocks
                // are not bound to pictures, so this is not asked of them.
                EXPECT_EQ(vFrames.at(i), e.length);
            }
            const auto& au = clip->VideoAt(ms).data;
            want.insert(want.end(), au.begin(), au.end());
            vBytes += e.length;
        }
        // The joined bytes are compared, so it does not matter where the blocks were cut.
        EXPECT_EQ(vData, want) << k.name;
        EXPECT_EQ(aData.size(), 50u * kAudioBlockBytes) << k.name;
        if (ex) {
            EXPECT_EQ(GetU32(&first.payload[12]), vBytes);
        }
    }
    // Read before the refused request below; the two cases above are the ones counted.
    EXPECT_EQ(sim_->Stats().backupsDone, 2u);
    // Nothing recorded in the range.
    std::vector<std::uint8_t> none(32, 0);
    // Set 8 is channel 4, which has no records.
    PutSet(&none[0], 8);
    PutU32(&none[16], T);
    PutU32(&none[24], T + 3);
    EXPECT_EQ(Ask(Request(cmd::kBackup, none)), kStatusNoData);
}

}  // namespace
}  // namespace nvrsim

namespace nvrsim {
namespace {

// Timeline searches of pictures and of sound: channels 1 and 2 over three
// seconds from T, in packets of three entries.
TEST_F(NvrPlayback, TimelineSearchesListEveryRecordedSecond) {
    NvrSimConfig c;
    c.password = "4321";
    c.channelCount = 4;
    c.media = test::SharedClip();
    c.records = {{1, T, T + 3}, {2, T + 1, T + 3}};
    // Five entries are due, so a limit of three forces a second packet. The limit is part of the
    // configuration, which is why the fixture's recorder is replaced by a new one.
    c.recordsPerPacket = 3;
    sim_->Stop();
    sim_ = std::make_unique<NvrSim>(c);
    ASSERT_TRUE(sim_->Start());
    // The fixture's ctl_ was connected to the recorder just stopped, so the new one needs its own
    // connection and login.
    TestClient ctl;
    ASSERT_TRUE(ctl.Connect(sim_->ControlPort()));
    ASSERT_TRUE(ctl.SendHex(test::LoginAdmin4321()));
    ASSERT_EQ(ToHex(ctl.ReadPacket().data(), 16).substr(24), "01 02 00 02 00 00 00 01");
    // 28 bytes, 1C in the packet header: sixteen for the channel set, the start T with its zone,
    // and the span of three seconds.
    const std::string ask = " 00 00 00 03 00 00 00 00  00 00 00 00 00 00 00 00  60 00 00 00 00 00 00 00  00 00 00 03";
    auto le32 = [](std::size_t v) {
        std::uint8_t b[4];
        PutLE32(b, static_cast<std::uint32_t>(v));
        return ToHex(b, 4);
    };
    // Index entries: offset 0, length, time and ms, zone, dst, type 0, no
    // event flags, width and height (sound: rate and bits), channel, codec.
    auto video = [&](int ch, int sec) {
        return "00 00 00 00 " + le32(c.media->VideoAt(std::uint64_t(T + sec) * 1000).data.size()) + " 0" +
               std::to_string(sec) + " 00 00 60 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 60 01 F0 00 00 00 0" +
               std::to_string(ch) + " 00 1C 00 00 00";
    };
    // The same layout for sound, with the rate 8000 as 40 1F and 8 bits in the places of width and
    // height.
    auto sound = [&](int ch, int sec) {
        return "00 00 00 00 " + le32(c.media->AudioAt(std::uint64_t(T + sec) * 1000).size()) + " 0" +
               std::to_string(sec) + " 00 00 60 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40 1F 08 00 00 00 0" +
               std::to_string(ch) + " 00 06 00 01 00";
    };
    struct {
        const char* request;
        const char* reply;
        // The two lambdas have different types; std::function lets one table hold both.
        std::function<std::string(int, int)> entry;
    } cases[] = {{"05 01 00 04", "05 02 00 04", video}, {"05 01 00 0A", "05 02 00 0A", sound}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.request);
        ASSERT_TRUE(ctl.SendHex(Hdr("00 00 1C", k.request, "00 00 00 00") + ask));
        // The entries are listed channel by channel, not by time. Three of 40 bytes make 120, hex
        // 78; the remaining two make 80, hex 50. The first packet is marked 81 and the last one
        // 83.
        EXPECT_EQ(ctl.ReadPacketHex(), Hdr("81 00 78", k.reply, "00 00 00 01") + " " + k.entry(1, 0) + " " +
                                           k.entry(1, 1) + " " + k.entry(1, 2));
        EXPECT_EQ(ctl.ReadPacketHex(),
                  Hdr("83 00 50", k.reply, "00 00 00 01") + " " + k.entry(2, 1) + " " + k.entry(2, 2));
    }
    // Nothing recorded in the span; the stops.
    ASSERT_TRUE(ctl.SendHex(Hdr("00 00 1C", "05 01 00 04", "00 00 00 00") +
                            " 00 00 00 03 00 00 00 00  00 00 00 00 00 00 00 00  60 00 00 10 00 00 00 00  00 00 00 03"));
    // The search starts at T + 16, behind all records, and is answered by one packet without
    // entries whose status says so.
    EXPECT_EQ(ctl.ReadPacketHex(), Hdr("00 00 00", "05 02 00 04", "F0 00 00 0A"));
    // Both stops are acknowledged although the searches have nothing left to send.
    ASSERT_TRUE(ctl.SendHex(Hdr("00 00 00", "05 01 00 13", "00 00 00 00")));
    EXPECT_EQ(ctl.ReadPacketHex(), Hdr("00 00 00", "05 02 00 13", "00 00 00 01"));
    ASSERT_TRUE(ctl.SendHex(Hdr("00 00 00", "05 01 00 14", "00 00 00 00")));
    EXPECT_EQ(ctl.ReadPacketHex(), Hdr("00 00 00", "05 02 00 14", "00 00 00 01"));
}

// Sound asked for without a video playback plays alone over its own period,
// from the position, then ends; pictures started later carry it along.
TEST_F(NvrPlayback, AudioPlaysOnItsOwn) {
    Open();
    std::vector<std::uint8_t> a(40, 0);
    // Set 2 is channel 2. Sound with no pictures running needs its own period and position, which
    // are therefore filled in here.
    PutSet(&a[0], 2);
    PutU32(&a[16], T);
    PutU32(&a[24], T + 3);
    PutU32(&a[32], T + 2);
    ASSERT_EQ(Ask(Request(cmd::kPlaybackAudioStart, a)), kStatusOk);
    // With no pictures running, the end has to be looked for on the sound command.
    auto units = ReadUntilEnd(cmd::kPlaybackAudioFrame);
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units.back().header.status, kStatusEndReached);
    EXPECT_TRUE(Pictures(units).empty());
    auto sound = Pictures(units, cmd::kPlaybackAudioFrame);
    // From T + 2 to T + 3 there are 25 blocks, although the period itself begins at T.
    ASSERT_EQ(sound.size(), 25u);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        EXPECT_EQ(sound[i].ch, 2);
        EXPECT_EQ(sound[i].ms, std::uint64_t(T + 2) * 1000 + i * 40) << i;
    }
    // The same request after the end starts the sound again, and this time a playback of channel 1
    // joins it.
    ASSERT_EQ(Ask(Request(cmd::kPlaybackAudioStart, a)), kStatusOk);
    ASSERT_EQ(Ask(PlaybackStart(cmd::kPlaybackStart, 1, T, T + 3, T + 2)), kStatusOk);
    units = ReadUntilEnd();
    EXPECT_EQ(Pictures(units).size(), 25u);
    // Here the sound belongs to channel 2 and the pictures to channel 1. The number of blocks is
    // left open, since the sound was already running when the pictures began.
    EXPECT_FALSE(Pictures(units, cmd::kPlaybackAudioFrame).empty());
}

}  // namespace
}  // namespace nvrsim

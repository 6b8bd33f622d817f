// The player's RUVORO client against the simulated recorder: the bytes it
// sends (hand-written fixtures), the login families and their refusals, the
// stream's frames as the markers and the sequence check place them, and the
// limits it holds a broken or hostile recorder to.
#include "Support.h"

#include <playeradapters/RuvoroControl.h>
#include <playeradapters/RuvoroProtocol.h>

#include <cstring>
#include <filesystem>

namespace {

using namespace ruvorotest;
using ruvorosim::RuvoroSim;
using ruvorosim::RuvoroSimConfig;

// One recorder, one listener and one client, used in the order Start, then LoggedIn or a wait on
// the listener. Each test builds its own, so counts in the listener start at zero.
struct Session {
    explicit Session(RuvoroSimConfig cfg) : sim(std::move(cfg)) {}
    // The recorder starts first because the login needs its two ports. True means only that the
    // attempt got under way: with a recorder that ignores the login, Start still succeeds and the
    // client stays in state 1.
    bool Start(const char* password = "1234") {
        if (!sim.Start()) return false;
        client = std::make_unique<CRuvoroClient>(&listener, nullptr, 7);
        client->SetConfigFolder(Scratch());
        return client->Login("admin", password, "127.0.0.1", sim.ControlPort(), sim.DataPort(), "test");
    }
    // True once the login has been answered either way, so a refusal counts too. Tests that care
    // look at logins and errors afterwards.
    bool LoggedIn() {
        return WaitUntil([&] { return !listener.Get(listener.logins).empty() || !listener.Get(listener.errors).empty(); });
    }
    RuvoroSim sim;
    Listener listener;
    // Declared last, so it is destroyed first, while the listener it reports to and the recorder
    // it talks to still exist.
    std::unique_ptr<CRuvoroClient> client;
};

// These structs are sent and received as raw bytes, so a changed size or a padding byte would
// shift every field after it.
TEST(RuvoroClient, RecordSizesAndOffsets) {
    static_assert(sizeof(RUVORO_HEADER) == 8 && sizeof(RUVORO_LOGIN) == 128 && sizeof(RUVORO_PLAY) == 16 &&
                  sizeof(RUVORO_BLOCK_HEADER) == 8 && sizeof(RUVORO_FRAME_INFO) == 77);
    // 37 is not a multiple of four, so this holds only while the struct is packed.
    EXPECT_EQ(offsetof(RUVORO_FRAME_INFO, dwMarker), 37u);
    // Codes 6 and 12 give their own number as the channel count, while 30, 9 and 101 map to 4, 16
    // and 8.
    EXPECT_EQ(ruvoro::ChannelsOfModel(30), 4);
    EXPECT_EQ(ruvoro::ChannelsOfModel(9), 16);
    EXPECT_EQ(ruvoro::ChannelsOfModel(6), 6);
    EXPECT_EQ(ruvoro::ChannelsOfModel(12), 12);
    EXPECT_EQ(ruvoro::ChannelsOfModel(101), 8);
}

TEST(RuvoroClient, LoginBlockAndRequestsAsTheRecorderReadsThem) {
    // A fixed zone, nine hours ahead of UTC without daylight saving, makes the expected time bytes
    // the same on each machine. tzset makes the C library take up the change.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    Session s(RuvoroSimConfig{});
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.LoggedIn());
    // A month and a day request, and a forward play at 12:00 of the recorder's
    // (the PC's) wall clock, 2026-03-20, channels 1 and 2, speed 4.
    const RUVORO_DATE month{2026, 3, 0}, day{2026, 3, 20};
    // A month request leaves the day at 0; the day request fills it in.
    ASSERT_TRUE(s.client->SendCommand(RUVORO_CMD_SEARCH, RUVORO_SEARCH_MONTH, &month, sizeof month));
    ASSERT_TRUE(s.client->SendCommand(RUVORO_CMD_SEARCH, RUVORO_SEARCH_DAY, &day, sizeof day));
    // 1773975600 is 03:00 UTC, which is 12:00 in Tokyo. The second field is a channel mask: 3 has
    // bits 0 and 1 set.
    const RUVORO_PLAY play{4, 3, ruvoro::ToFileTime(1773975600)};
    ASSERT_TRUE(s.client->SendCommand(RUVORO_CMD_SEARCH, RUVORO_PLAY_FAST, &play, sizeof play));
    // The play is sent last, so once it has arrived the two searches before it should be in the
    // list as well.
    ASSERT_TRUE(s.sim.WaitForCommand([](const ruvorosim::Received& r) { return r.value == RUVORO_PLAY_FAST; }, 30000));
    const auto got = s.sim.ReceivedCommands();
    // The login and the three requests. Only the login's place is relied on; the others are looked
    // up by value, so further commands in between do no harm.
    ASSERT_GE(got.size(), 4u);
    // The login payload is two zero-padded fields of 64 bytes: "admin" at offset 0 and "1234" at
    // offset 64.
    std::vector<std::uint8_t> login = Hex("61 64 6d 69 6e");
    login.resize(64, 0);
    for (auto b : Hex("31 32 33 34")) login.push_back(b);
    login.resize(128, 0);
    EXPECT_EQ(got[0].command, 0x0100);
    EXPECT_EQ(got[0].payload, login);
    const ruvorosim::Received* m = nullptr;
    const ruvorosim::Received* d = nullptr;
    const ruvorosim::Received* p = nullptr;
    for (const auto& r : got) {
        if (r.value == RUVORO_SEARCH_MONTH) m = &r;
        if (r.value == RUVORO_SEARCH_DAY) d = &r;
        if (r.value == RUVORO_PLAY_FAST) p = &r;
    }
    ASSERT_TRUE(m && d && p);
    // Three little-endian 16-bit words: ea 07 is 0x07ea, or 2026, then month 3 and day 0. In the
    // day request below, 14 is hex for 20.
    EXPECT_EQ(m->payload, Hex("ea 07 03 00 00 00"));
    EXPECT_EQ(d->payload, Hex("ea 07 03 00 14 00"));
    // Speed 4, mask 3, then the time as a little-endian count of 100 ns steps since 1601. It
    // carries the wall clock, not UTC: 1773975600 + 32400 = 1774008000, and adding 11644473600
    // seconds and multiplying by 10,000,000 gives 0x01dcb86113ee6000.
    EXPECT_EQ(p->payload, Hex("04 00 00 00 03 00 00 00 00 60 ee 13 61 b8 dc 01"));
    // A time before 1970 becomes 0 instead of wrapping round.
    EXPECT_EQ(ruvoro::ToFileTime(-1), 0u);
    // The zone belongs to the whole process, so it is taken back for the tests that follow.
    unsetenv("TZ");
    tzset();
}

TEST(RuvoroClient, LoginFamiliesAndRefusals) {
    // A refuse value of 0 lets the login through; then login is the extended flag the listener
    // should get, 0 for 0x0101 and 0x7201, 1 for 0x0105 and 0x7205. Otherwise error is the code
    // expected for that refusal, and no login may be reported.
    struct Case {
        std::uint16_t accept, refuse;
        int login, error;  // -1 none
    } cases[] = {{0x0101, 0, 0, -1},      {0x0105, 0, 1, -1},      {0x7201, 0, 0, -1},
                 {0x7205, 0, 1, -1},      {0x0101, 0x0102, -1, 1}, {0x0101, 0x0104, -1, 3},
                 {0x7201, 0x7203, -1, 2}, {0x7201, 0x720A, -1, 5}, {0x0101, 0x6000, -1, 4}};
    for (const Case& c : cases) {
        // Puts both values into one number to name the failing case: 0x0101 with 0x0102 is
        // 0x01010102, printed as 16843010.
        SCOPED_TRACE(c.accept * 65536 + c.refuse);
        RuvoroSimConfig cfg;
        cfg.acceptValue = c.accept;
        cfg.refuseValue = c.refuse;
        Session s(cfg);
        ASSERT_TRUE(s.Start());
        ASSERT_TRUE(s.LoggedIn());
        if (c.login >= 0) {
            EXPECT_EQ(s.listener.Get(s.listener.logins), std::vector<int>{c.login});
            EXPECT_TRUE(s.listener.Get(s.listener.errors).empty());
            EXPECT_EQ(s.client->GetState(), 2);
            // The model code may come after the login report, so it is waited for; the channel
            // count is checked only once it is known.
            ASSERT_TRUE(WaitUntil([&] { return s.client->GetModelCode() == 48; }));
            EXPECT_EQ(s.client->GetChannelCount(), 16);
        } else {
            // The error can be seen before the session has finished closing, so the state is read
            // only after the disconnect report.
            ASSERT_TRUE(WaitUntil([&] { return s.listener.Get(s.listener.disconnects) == 1; }));
            EXPECT_EQ(s.listener.Get(s.listener.errors), std::vector<int>{c.error});
            EXPECT_TRUE(s.listener.Get(s.listener.logins).empty());
            EXPECT_EQ(s.client->GetState(), 0);
        }
    }
}

// A stream connection that cannot be made ends the session for both login
// families, reported as error 6 and never followed by a login.
TEST(RuvoroClient, StreamFailureEndsTheSessionInBothFamilies) {
    // One accept value from each family, 0x01xx and 0x72xx.
    for (std::uint16_t accept : {std::uint16_t(0x0101), std::uint16_t(0x7205)}) {
        RuvoroSimConfig cfg;
        cfg.acceptValue = accept;
        cfg.refuseStream = true;
        Session s(cfg);
        ASSERT_TRUE(s.Start());
        // Waits for the end of the session and not for LoggedIn, so a login reported on the way
        // would already be in the list when it is checked.
        ASSERT_TRUE(WaitUntil([&] { return s.listener.Get(s.listener.disconnects) == 1; }));
        EXPECT_EQ(s.listener.Get(s.listener.errors), std::vector<int>{RUVORO_LOGIN_STREAM_FAILED}) << accept;
        EXPECT_TRUE(s.listener.Get(s.listener.logins).empty()) << accept;
        EXPECT_EQ(s.client->GetState(), 0);
    }
}

// A recorder that closes both connections together: the session's end is
// reported once, not once per connection.
TEST(RuvoroClient, BothConnectionsEndingReportTheSessionOnce) {
    // The two connections end at nearly the same moment on both sides of a race, so one round
    // could pass by luck.
    for (int round = 0; round < 5; ++round) {
        Session s(RuvoroSimConfig{});
        ASSERT_TRUE(s.Start());
        // Both connections must be up before the drop, or there would be only one end to report.
        ASSERT_TRUE(WaitUntil([&] { return s.sim.StreamConnected() && s.listener.Get(s.listener.logins).size() == 1; }));
        s.sim.DropSession();
        ASSERT_TRUE(WaitUntil([&] { return s.client->GetState() == 0; }));
        // A second report that must not come cannot be waited for, so it is given 200 ms to show
        // up before the count is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(s.listener.Get(s.listener.disconnects), 1) << round;
    }
}

// With the login left unanswered the client stays in state 1, between 0 (closed) and 2 (logged
// in). There a setup request may go out, but a keep-alive may not.
TEST(RuvoroClient, KeepAliveOnlyOnceLoggedIn) {
    RuvoroSimConfig cfg;
    cfg.ignoreLogin = true;
    Session s(cfg);
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(s.client->GetState(), 1);
    EXPECT_FALSE(s.client->SendCommand(RUVORO_CMD_KEEPALIVE, 0, nullptr, 0));
    // The same command as a ready-made header: the raw path must refuse it too, and not only
    // SendCommand.
    const RUVORO_HEADER h{RUVORO_CMD_KEEPALIVE, 0, 0};
    EXPECT_FALSE(s.client->SendRaw(&h, sizeof h));
    EXPECT_TRUE(s.client->SendCommand(RUVORO_CMD_SETUP, RUVORO_SETUP_REQUEST, nullptr, 0));
    // The setup request was sent after both keep-alive attempts, so its arrival gives a point from
    // which the list can be searched for 0x5000.
    ASSERT_TRUE(s.sim.WaitForCommand([](const ruvorosim::Received& r) { return r.command == 0x2000; }, 30000));
    for (const auto& r : s.sim.ReceivedCommands()) EXPECT_NE(r.command, 0x5000);
    s.client->Close();
    EXPECT_EQ(s.client->GetState(), 0);
    EXPECT_FALSE(s.client->SendCommand(RUVORO_CMD_SETUP, RUVORO_SETUP_REQUEST, nullptr, 0));
}

// The eight-byte block header, kind then length, in the machine's byte order. The caller appends
// the payload, and the length is taken as given, so it must match what follows.
std::vector<std::uint8_t> Block(std::uint32_t kind, std::uint32_t length) {
    std::vector<std::uint8_t> b(8);
    std::memcpy(b.data(), &kind, 4);
    std::memcpy(b.data() + 4, &length, 4);
    return b;
}

// The block length covers the info record and the payload: 77 + 40 = 117. The record's own
// dwLength counts the payload alone, and the caller has to set it.
std::vector<std::uint8_t> FrameBlock(std::uint32_t kind, const RUVORO_FRAME_INFO& info,
                                     const std::vector<std::uint8_t>& payload) {
    auto out = Block(kind, static_cast<std::uint32_t>(sizeof info + payload.size()));
    const auto* p = reinterpret_cast<const std::uint8_t*>(&info);
    out.insert(out.end(), p, p + sizeof info);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A payload whose bytes 4..6 carry a sequence number (bit 0x20 of byte 4 clear).
std::vector<std::uint8_t> Sequenced(int sequence, size_t size = 64) {
    std::vector<std::uint8_t> p(size, 0x11);
    p[0] = 0, p[1] = 0, p[2] = 1, p[3] = 0xB6;
    // Fifteen bits are spread as 4, 8 and 3 over bytes 4, 5 and 6, so the range is 0 to 32767. For
    // 1234 they are 0, 0x9a (154 x 8 = 1232) and 2 << 5 = 0x40. The mask of 15 also keeps bit 0x20
    // of byte 4 clear.
    p[4] = static_cast<std::uint8_t>((sequence >> 11) & 15);
    p[5] = static_cast<std::uint8_t>((sequence >> 3) & 0xFF);
    p[6] = static_cast<std::uint8_t>((sequence & 7) << 5);
    return p;
}

// Builds the whole stream as one byte string, so the order of the blocks is fixed: sound, a frame
// with inserted sets, four sequenced frames, an empty frame, and sound again. The last sound marks
// the point where the earlier blocks have been handled.
TEST(RuvoroClient, FrameMarkersSequenceAndKinds) {
    Session s(RuvoroSimConfig{});
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.LoggedIn());
    ASSERT_TRUE(WaitUntil([&] { return s.sim.StreamConnected() && s.client->GetModelCode() == 48; }));
    EXPECT_EQ(ruvoro::FrameSequence(Sequenced(1234).data()), 1234);

    // Sound before any frame names no channel: dropped.
    auto bytes = Block(2, 4);
    for (int i = 0; i < 4; ++i) bytes.push_back(0x55);
    // Parameter sets for 352 x 288 in front of a frame of 40 bytes.
    RUVORO_FRAME_INFO info{};
    info.wChannel = 2;
    info.wFrameType = 1;
    info.byResolution = 4;
    info.nTime = 1000;
    info.dwMarker = RUVORO_MARKER_INSERT_SETS;
    std::vector<std::uint8_t> payload(40, 0x22);
    info.dwLength = 40;
    auto b = FrameBlock(8, info, payload);
    bytes.insert(bytes.end(), b.begin(), b.end());
    // The sequence: a first frame of a run, then steps of 550 (dropped) and 600.
    info.dwMarker = 0;
    info.wChannel = 1;
    // Pairs of frame flag and sequence number. 5550 is 550 past 5000 and is dropped, 5600 is 600
    // past 5000, and 6100 is 500 past 5600.
    const int steps[][2] = {{0, 5000}, {1, 5550}, {1, 5600}, {1, 6100}};
    for (auto [flag, seq] : steps) {
        // A new time for each frame sent, the dropped one included, so the times tell later which
        // frames came through: 1001, 1003 and 1004, with 1002 missing.
        info.nTime++;
        info.byFrameFlag = static_cast<BYTE>(flag);
        auto p = Sequenced(seq);
        info.dwLength = static_cast<DWORD>(p.size());
        auto f = FrameBlock(8, info, p);
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    // An empty kind-0 frame.
    info.nTime++;
    info.wChannel = 3;
    info.dwMarker = RUVORO_MARKER_COMPLETE;
    info.byCopied[15] = 1;
    info.dwLength = 0;
    auto e = FrameBlock(0, info, {});
    bytes.insert(bytes.end(), e.begin(), e.end());
    // Then sound of channel 3's last frame.
    auto a = Block(2, 6);
    for (int i = 0; i < 6; ++i) a.push_back(static_cast<std::uint8_t>(i));
    bytes.insert(bytes.end(), a.begin(), a.end());
    ASSERT_TRUE(s.sim.SendStreamBytes(bytes));
    // Sound is the last block sent, so by now the frames before it have been reported.
    ASSERT_TRUE(WaitUntil([&] { return s.listener.Get(s.listener.audios).size() == 1; }));
    const auto frames = s.listener.Get(s.listener.frames);
    // Six frames were sent and one was dropped.
    ASSERT_EQ(frames.size(), 5u);
    // The inserted sets: the 352 x 288 bytes of the table, then zeros to 30 bytes.
    const auto sets = Hex("00 00 00 01 67 42 00 1e 9a 74 0b 04 b2 00 00 00 01 68 ce 32 28");
    // 30 leading bytes and the 40 of the payload. The sets take 21 of the 30, which leaves nine
    // zeros.
    ASSERT_EQ(frames[0].data.size(), 70u);
    EXPECT_EQ(std::vector<std::uint8_t>(frames[0].data.begin(), frames[0].data.begin() + 21), sets);
    EXPECT_EQ(std::vector<std::uint8_t>(frames[0].data.begin() + 21, frames[0].data.begin() + 30),
              std::vector<std::uint8_t>(9, 0));
    EXPECT_EQ(frames[0].record.dwWidth, 352u);
    EXPECT_EQ(frames[0].record.dwHeight, 288u);
    // 5550 was dropped; 5600 and 6100 follow 5000.
    EXPECT_EQ(frames[1].record.nTime, 1001u);
    EXPECT_EQ(frames[2].record.nTime, 1003u);
    EXPECT_EQ(frames[3].record.nTime, 1004u);
    EXPECT_EQ(frames[2].data.size(), 64u + 30u);  // an ordinary frame keeps its 30 leading bytes
    EXPECT_EQ(frames[4].record.dwFrameLength, 0u);
    EXPECT_EQ(frames[4].record.wChannel, 3);
    // The width is 0 although byResolution still holds the 4 set for the first frame.
    EXPECT_EQ(frames[4].record.dwWidth, 0u);
    const auto audio = s.listener.Get(s.listener.audios);
    // A sound block names no channel itself; it takes that of the frame before it, here the empty
    // one on channel 3.
    EXPECT_EQ(audio[0].channel, 3);
    // Finding these bytes first also shows that the early 0x55 sound was not reported.
    EXPECT_EQ(audio[0].audio, Hex("00 01 02 03 04 05"));
}

// The same reply, 0x0502, has two outcomes: with no channel filter set it is passed on as search
// reply 2, and with one set it ends the stream and clears the filter.
TEST(RuvoroClient, PauseReplyEndsTheBackupStream) {
    Session s(RuvoroSimConfig{});
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.LoggedIn());
    ASSERT_TRUE(WaitUntil([&] { return s.client->GetStream() != nullptr; }));
    ASSERT_TRUE(s.sim.SendControl(ruvorosim::Message(0x0500, 0x0502)));
    ASSERT_TRUE(WaitUntil([&] { return !s.listener.Get(s.listener.searchKinds).empty(); }));
    EXPECT_EQ(s.listener.Get(s.listener.searchKinds), std::vector<int>{2});
    s.client->GetStream()->SetChannelFilter(1u << 4);
    ASSERT_TRUE(s.sim.SendControl(ruvorosim::Message(0x0500, 0x0502)));
    ASSERT_TRUE(WaitUntil([&] { return s.listener.Get(s.listener.streamStopped) == 1; }));
    // Still one entry: the second reply was reported as the stream's stop and not as a search
    // reply too.
    EXPECT_EQ(s.listener.Get(s.listener.searchKinds).size(), 1u);
    EXPECT_FALSE(s.client->GetStream()->IsFilterOn());
    // The month reply: the day mask's four bytes.
    ASSERT_TRUE(s.sim.SendControl(ruvorosim::Message(0x0500, 0x0509, Hex("05 00 00 00 ff ff"))));
    ASSERT_TRUE(WaitUntil([&] { return s.listener.Get(s.listener.searchKinds).size() == 2; }));
    EXPECT_EQ(s.listener.Get(s.listener.searchKinds)[1], 9);
    EXPECT_EQ(s.listener.Get(s.listener.searchData)[1], Hex("05 00 00 00"));
}

// The configuration files are written whole each time, never over the tail
// of a longer old file; a reply without payload writes none.
TEST(RuvoroClient, ConfigurationFilesWrittenWhole) {
    namespace fs = std::filesystem;
    Session s(RuvoroSimConfig{});
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.LoggedIn());
    const std::string setup = Scratch() + "/setup.cfg", log = Scratch() + "/log.cfg";
    // Both old files are longer than what replaces them, so leftover X or Y bytes would show in
    // the comparison.
    WriteFile(setup, std::vector<std::uint8_t>(100, 'X'));
    WriteFile(log, std::vector<std::uint8_t>(100, 'Y'));
    // A header of 0x0600 without payload (length -1), then a block and an image.
    std::vector<std::uint8_t> none = Hex("00 06 00 00 ff ff ff ff");
    ASSERT_TRUE(s.sim.SendControl(none));
    ASSERT_TRUE(s.sim.SendControl(ruvorosim::Message(0x3000, 0, Hex("01 02 03"))));
    ASSERT_TRUE(s.sim.SendControl(ruvorosim::Message(0x0600, 0, Hex("0a 0b 0c 0d 0e"))));
    // The 0x0600 image is sent last, so its report comes after log.cfg has been handled. The
    // 0x3000 block adds no report of its own.
    ASSERT_TRUE(WaitUntil([&] { return s.listener.Get(s.listener.configSaved) == 1; }));
    EXPECT_EQ(ReadFile(setup), Hex("0a 0b 0c 0d 0e"));
    EXPECT_EQ(ReadFile(log), Hex("01 02 03"));
    // No setup.cfg.new may be left beside the finished file.
    EXPECT_FALSE(fs::exists(setup + ".new"));
    EXPECT_EQ(s.listener.Get(s.listener.configSaved), 1);
}

// A recorder that claims more than a buffer holds ends the connection
// concerned, as a short read does, and nothing of it reaches the listener.
TEST(RuvoroClient, WireSizesBeyondTheBuffersEndTheConnection) {
    struct Case {
        const char* name;
        ruvorosim::Faults faults;
        bool stream;  // the stream ends, the control session stays
    };
    // Makes a Faults with a single field changed, so each case breaks one thing and the table can
    // stay const.
    auto fault = [](auto set) {
        ruvorosim::Faults f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {"reply", fault([](ruvorosim::Faults& f) { f.hugeReplyLength = 131073; }), false},
        {"config", fault([](ruvorosim::Faults& f) { f.hugeConfigLength = 10241; }), false},
        {"frame", fault([](ruvorosim::Faults& f) { f.hugeFrameLength = 153571; }), true},
        {"channel", fault([](ruvorosim::Faults& f) { f.badChannel = 16; }), true},
        {"audio", fault([](ruvorosim::Faults& f) { f.hugeAudioLength = 32769; }), true},
        {"time", fault([](ruvorosim::Faults& f) { f.hugeTimeBlockLength = 4097; }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuvoroSimConfig cfg;
        cfg.faults = c.faults;
        cfg.media = Media();
        // One hour starting at the very time the play below asks for, so the recorder has
        // something to send and the stream faults get their chance.
        cfg.recordings = {{1, 1773964800, 1773964800 + 3600}};
        Session s(cfg);
        ASSERT_TRUE(s.Start());
        // A control fault strikes without a play request, so the loop waits straight for the end.
        // It does not wait for a login, and no setup may have been reported.
        if (!c.stream) {
            ASSERT_TRUE(WaitUntil([&] { return s.listener.Get(s.listener.disconnects) == 1; }));
            EXPECT_EQ(s.client->GetState(), 0);
            EXPECT_EQ(s.listener.Get(s.listener.setups), 0);
            continue;
        }
        ASSERT_TRUE(s.LoggedIn());
        ASSERT_TRUE(WaitUntil([&] { return s.sim.StreamConnected(); }));
        const RUVORO_PLAY play{0, 1, ruvorosim::WallSecondsToFileTime(1773964800)};
        ASSERT_TRUE(s.client->SendCommand(RUVORO_CMD_SEARCH, RUVORO_PLAY_FORWARD, &play, sizeof play));
        // The end of the stream alone also arrives as a disconnect report, while the state stays
        // 2; the count by itself does not tell which connection ended.
        ASSERT_TRUE(WaitUntil([&] { return s.listener.Get(s.listener.disconnects) == 1; }));
        EXPECT_TRUE(s.listener.Get(s.listener.frames).empty());
        EXPECT_TRUE(s.listener.Get(s.listener.audios).empty());
        EXPECT_EQ(s.client->GetState(), 2);
        // The stream object outlives its connection, so it can still be asked for its refused
        // count.
        ASSERT_TRUE(s.client->GetStream());
        EXPECT_FALSE(s.client->GetStream()->IsConnected());
        EXPECT_GE(s.client->GetStream()->GetRefusedCount(), 1u);
    }
}

}  // namespace

// The control connection and the facade against a recorder played by the
// test: the bytes the library sends, and what the handlers get for the bytes
// the recorder sends.
#include <gtest/gtest.h>

#include <win/thread.h>
#include <zyvisdk/ZyviControl.h>
#include <zyvisdk/ZyviDigest.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviPacer.h>
#include <zyvisdk/ZyviPlayback.h>
#include <zyvisdk/ZyviSDK.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ZyviScriptedPeer.h"
#include "ZyviTestSupport.h"

using namespace zyvitest;

namespace {

Bytes LoginPayload(const std::string& version) {
    return Cat({Hex("00000001"), Text("MODEL", 32), Text("SERIAL", 32), Text(version, 128), Text("NAME", 32),
                Hex("00000002")});
}

Bytes Entry40(std::uint16_t channel, std::uint8_t fill) {
    Bytes e(40, fill);
    e[34] = (std::uint8_t)channel;
    e[35] = (std::uint8_t)(channel >> 8);
    return e;
}

// An SDK object with a recording handler and one session logged in to a
// scripted recorder.
struct Fixture {
    CZyviSDK sdk;
    RecordingHandler handler;
    ScriptedPeer peer;
    long id = 0;

    Fixture() { sdk.AddHandler(&handler); }
    ~Fixture() { sdk.RemoveHandler(&handler); }

    bool Pump(const std::function<bool()>& pred, DWORD ms = 30000) { return PumpUntil(pred, handler.Event(), ms); }

    // Connects and answers hello and login; returns the login delivery's result.
    void Login(const std::string& version = "1.8.0.0", std::uint32_t loginStatus = 1, const char* user = "admin",
               const char* password = "1234") {
        id = sdk.Connect("127.0.0.1", peer.Port(), user, password);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(peer.Accept());
        PeerPacket p;
        ASSERT_TRUE(peer.Expect(0x01010001, &p));
        EXPECT_EQ(ToHex(p.raw), ToHex(Hex("5A514B00 0000 0000 01010001 00000000")));
        ASSERT_TRUE(peer.SendBytes(Packet(0x01020001, 1, Hex("00000001 00000000"))));
        ASSERT_TRUE(peer.Expect(0x01010002, &p));
        BYTE du[16], dp[16];
        ZyviDigest(user, du, 16);
        ZyviDigest(password, dp, 16);
        EXPECT_EQ(ToHex(p.payload), ToHex(du, 16) + ToHex(dp, 16));
        ASSERT_TRUE(peer.SendBytes(Packet(0x01020002, loginStatus, LoginPayload(version))));
        ASSERT_TRUE(Pump([&] { return handler.CountOf(ZYVI_MSG_CONNECT) > 0; }));
    }
    CZyviControl* Control() { return sdk.FindSession(id)->GetControl(); }
};

}  // namespace

TEST(ControlLogin, DeliversTheLoginRecordOnTheConnectingThread) {
    Fixture f;
    f.Login("1.8.0.0");
    auto d = f.handler.Of(ZYVI_MSG_CONNECT);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kind, (int)ZYVI_MSG_REPLY);
    EXPECT_EQ(d[0].session, f.id);
    EXPECT_EQ(d[0].thread, GetCurrentThreadId());
    ASSERT_EQ(d[0].copy.size(), sizeof(ZYVI_LOGIN_INFO));
    ZYVI_LOGIN_INFO li;
    memcpy(&li, d[0].copy.data(), sizeof li);
    EXPECT_STREQ(li.szVersion, "1.8.0.0");
    EXPECT_STREQ(li.szText2, "SERIAL");
    EXPECT_EQ(f.Control()->GetVersion(), 0x01080000u);
}

TEST(ControlLogin, RefusalsAndVersionsOutsideTheRange) {
    struct Case {
        std::uint32_t status;
        const char* version;
        bool accepted;
        std::uint32_t result;
    } cases[] = {
        {0xE0000001, "1.8.0.0", false, 0xE0000001},
        {1, "1.9.0.1", false, 0xF000001F},
        {1, "2.0.0.0", false, 0xF000001F},
        {1, "1.9.0.0", true, 1},
    };
    for (auto& c : cases) {
        Fixture f;
        f.Login(c.version, c.status);
        auto d = f.handler.Of(ZYVI_MSG_CONNECT);
        ASSERT_EQ(d.size(), 1u) << c.version;
        EXPECT_EQ((std::uint32_t)d[0].result, c.result) << c.version;
        EXPECT_EQ(d[0].kind, c.accepted ? (int)ZYVI_MSG_REPLY : (int)ZYVI_MSG_ERROR);
        // A refused session is disconnected and removed by the main window.
        long id = f.id;
        EXPECT_TRUE(f.Pump([&] { return (f.sdk.FindSession(id) == nullptr) != c.accepted; })) << c.version;
    }
}

TEST(ControlLogin, RefusedTcpConnectReportsAndRemovesTheSession) {
    CZyviSDK sdk;
    RecordingHandler h;
    sdk.AddHandler(&h);
    std::uint16_t port;
    {
        ScriptedPeer gone;  // a port that was free a moment ago and now has no listener
        port = gone.Port();
    }
    long id = sdk.Connect("127.0.0.1", port, "admin", "x");
    ASSERT_NE(id, 0);
    ASSERT_TRUE(PumpUntil([&] { return h.CountOf(ZYVI_MSG_CONNECT) > 0 && !sdk.FindSession(id); }, h.Event()));
    auto d = h.Of(ZYVI_MSG_CONNECT);
    EXPECT_EQ(d[0].kind, (int)ZYVI_MSG_ERROR);
    EXPECT_EQ(d[0].result, (int)WSAECONNREFUSED);
    EXPECT_EQ(sdk.Connect("not an address", 1, "a", "b"), 0);  // cannot resolve: nothing queued
    sdk.RemoveHandler(&h);
}

TEST(ControlInformation, DeviceInformationChainAndItsRefusal) {
    Fixture f;
    f.Login();
    auto rec = [](std::uint32_t ch) { return Cat({Hex("0000000" + std::to_string(ch)), Zeros(412)}); };
    ASSERT_EQ(f.sdk.GetDeviceInformation(f.id), 1);
    PeerPacket p;
    ASSERT_TRUE(f.peer.Expect(0x02010001, &p));
    // Two cameras in two packets: first 0x81, last 0x83.
    ASSERT_TRUE(f.peer.SendBytes(Cat({Packet(0x02020001, 1, rec(1), 0x81), Packet(0x02020001, 1, rec(2), 0x83)})));
    ASSERT_TRUE(f.peer.Expect(0x02010002, &p));
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x02020002, 1, Cat({rec(1), rec(2), rec(3)}))));
    ASSERT_TRUE(f.peer.Expect(0x02010003, &p));
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x02020003, 1, rec(1))));
    ASSERT_TRUE(f.peer.Expect(0x02010004, &p));
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x02020004, 1, Bytes())));
    ASSERT_TRUE(f.peer.Expect(0x02010005, &p));
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x02020005, 1, rec(1))));
    ASSERT_TRUE(f.Pump([&] { return f.handler.CountOf(ZYVI_MSG_DEVICE_INFORMATION) > 0; }));
    auto d = f.handler.Of(ZYVI_MSG_DEVICE_INFORMATION)[0];
    EXPECT_EQ(d.kind, (int)ZYVI_MSG_REPLY);
    EXPECT_EQ(d.channels, (std::vector<std::uint32_t>{2, 3, 1, 0, 1}));
    EXPECT_EQ(f.handler.CountOf(ZYVI_MSG_CAMERA_INFORMATION), 0u);  // the chain reports once

    // The same chain refused at the digital outputs.
    ASSERT_EQ(f.sdk.GetDeviceInformation(f.id), 1);
    ASSERT_TRUE(f.peer.Expect(0x02010001, &p));
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x02020001, 1, rec(1))));
    ASSERT_TRUE(f.peer.Expect(0x02010002, &p));
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x02020002, 1, rec(1))));
    ASSERT_TRUE(f.peer.Expect(0x02010003, &p));
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x02020003, 0xE0000005, Bytes())));
    ASSERT_TRUE(f.Pump([&] { return f.handler.CountOf(ZYVI_MSG_DEVICE_INFORMATION) > 1; }));
    d = f.handler.Of(ZYVI_MSG_DEVICE_INFORMATION)[1];
    EXPECT_EQ(d.kind, (int)ZYVI_MSG_ERROR);
    EXPECT_EQ((std::uint32_t)d.result, 0xE0000005u);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(f.Control()->GetInfoArray(k).GetSize(), 0) << k;

    // Outside the chain a camera request delivers its own code.
    ASSERT_EQ(f.sdk.GetCameraInfo(f.id), 1);
    ASSERT_TRUE(f.peer.Expect(0x02010001, &p));
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x02020001, 1, Cat({rec(4), rec(5)}))));
    ASSERT_TRUE(f.Pump([&] { return f.handler.CountOf(ZYVI_MSG_CAMERA_INFORMATION) > 0; }));
    EXPECT_EQ(f.handler.Of(ZYVI_MSG_CAMERA_INFORMATION)[0].channels, (std::vector<std::uint32_t>{4, 5}));
}

TEST(ControlInformation, VersionGatesAnswerWithoutSending) {
    Fixture f;
    f.Login("1.7.0.0");
    ASSERT_EQ(f.sdk.GetChannelStatusEx(f.id), 1);
    ASSERT_EQ(f.sdk.GetServerTimeInformation(f.id), 1);
    PeerPacket p;
    ASSERT_TRUE(f.peer.Expect(0x02010006, &p));
    for (auto& s : f.peer.skipped) EXPECT_NE(s.command, 0x02010009u);
    ASSERT_TRUE(f.Pump([&] { return f.handler.CountOf(ZYVI_MSG_CHANNEL_STATUS_EX) > 0; }));
    auto d = f.handler.Of(ZYVI_MSG_CHANNEL_STATUS_EX)[0];
    EXPECT_EQ(d.kind, (int)ZYVI_MSG_ERROR);
    EXPECT_EQ((std::uint32_t)d.result, 0xF2000001u);
    // The setup database's port comes as the data value itself.
    ASSERT_EQ(f.sdk.GetKessimorConnInfo(f.id), 1);
    ASSERT_TRUE(f.peer.Expect(0x03010001, &p));
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x03020001, 1, Hex("0599"))));
    ASSERT_TRUE(f.Pump([&] { return f.handler.CountOf(ZYVI_MSG_SETUP_DB_CONNECTION) > 0; }));
    EXPECT_EQ((uintptr_t)f.handler.Of(ZYVI_MSG_SETUP_DB_CONNECTION)[0].data, 1433u);
}

// A queued delivery of length 0 used to carry a pointer into the connection's
// result storage: when the next reply of the same kind arrived before the
// handler ran, the handler read the newer reply's data (or a half-written one).
TEST(ControlDelivery, QueuedResultsKeepTheirOwnData) {
    Fixture f;
    f.Login();
    // Two server-time answers before the handlers run.
    ASSERT_EQ(f.sdk.GetServerTimeInformation(f.id), 1);
    PeerPacket p;
    ASSERT_TRUE(f.peer.Expect(0x02010006, &p));
    ASSERT_TRUE(f.peer.SendBytes(Cat({Packet(0x02020006, 1, Hex("00000111 00000000 00000000 00000000")),
                                      Packet(0x02020006, 1, Hex("00000222 00000000 00000000 00000000"))})));
    // A video search in two packets (3 and 2 entries) and its end.
    ZYVI_ARG_SEARCH none{};
    ASSERT_EQ(f.sdk.GetTimelineVideoSearch(f.id, none.set1, none.set2, none.time, 0), 1);
    ASSERT_TRUE(f.peer.Expect(0x05010004, &p));
    ASSERT_TRUE(
        f.peer.SendBytes(Cat({Packet(0x05020004, 1, Cat({Entry40(1, 1), Entry40(2, 1), Entry40(3, 1)}), 0x81),
                              Packet(0x05020004, 1, Cat({Entry40(4, 1), Entry40(256, 1), Entry40(5, 1)}), 0x83)})));
    // The end of a log search goes to the handlers at once on the receive
    // thread, so once it is seen every reply before it has been queued; only
    // then do the queued ones run.
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x06020002, 1, Bytes())));
    for (int i = 0; i < 300 && f.handler.CountOf(ZYVI_MSG_LOG_SEARCH) == 0; ++i)  // 30 s at least
        WaitForSingleObject(f.handler.Event(), 100);
    ASSERT_EQ(f.handler.CountOf(ZYVI_MSG_LOG_SEARCH), 1u);
    EXPECT_NE(f.handler.Of(ZYVI_MSG_LOG_SEARCH)[0].thread, GetCurrentThreadId());
    EXPECT_EQ(f.handler.CountOf(ZYVI_MSG_SERVER_TIME_INFORMATION), 0u);  // still queued
    ASSERT_TRUE(f.Pump([&] { return f.handler.CountOf(ZYVI_MSG_TIMELINE_VIDEO_SEARCH) >= 3; }));
    auto times = f.handler.Of(ZYVI_MSG_SERVER_TIME_INFORMATION);
    ASSERT_EQ(times.size(), 2u);
    ZYVI_SERVER_TIME st;
    memcpy(&st, times[0].copy.data(), sizeof st);
    EXPECT_EQ(st.dwTime, 0x111u);
    memcpy(&st, times[1].copy.data(), sizeof st);
    EXPECT_EQ(st.dwTime, 0x222u);
    auto s = f.handler.Of(ZYVI_MSG_TIMELINE_VIDEO_SEARCH);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].channels, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(s[1].channels, (std::vector<std::uint32_t>{4, 5}));  // channel 256 is left out
    EXPECT_EQ(s[2].data, nullptr);
    EXPECT_EQ(s[2].result, 1);
}

namespace {
// Calls back into the library from a reply that reaches it on the receive
// thread (the end of a log search): takes itself off the handler list, puts
// another handler on, asks for a video search and waits until the recorder
// has the request.
class CallingBackHandler : public CZyviMessageHandler {
public:
    CZyviSDK* sdk = nullptr;
    long session = 0;
    CZyviMessageHandler* next = nullptr;
    HANDLE requestArrived = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> calls{0};
    std::atomic<bool> returned{false};
    std::atomic<bool> requestSeen{false};
    ~CallingBackHandler() override { CloseHandle(requestArrived); }

    void OnZyviMessage(int, int code, int, void*) override {
        if (code != (int)ZYVI_MSG_LOG_SEARCH || calls++ != 0) return;
        sdk->RemoveHandler(this);
        sdk->AddHandler(next);
        ZYVI_ARG_SEARCH none{};
        sdk->GetTimelineVideoSearch(session, none.set1, none.set2, none.time, 0);
        requestSeen = WaitForSingleObject(requestArrived, 15000) == WAIT_OBJECT_0;
        returned = true;
    }
};
}  // namespace

// The reply's handler ran while the connection held its result storage and
// the handler list: taking a handler off the list waited for ever, and a
// request it made waited in the sender for the storage the handler's caller held.
TEST(ControlDelivery, HandlerCallsBackIntoTheLibraryFromAReply) {
    Fixture f;
    f.Login();
    RecordingHandler next;
    CallingBackHandler back;
    back.sdk = &f.sdk;
    back.session = f.id;
    back.next = &next;
    f.sdk.AddHandler(&back);
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x06020002, 1, Bytes())));
    PeerPacket p;
    if (f.peer.Expect(0x05010004, &p, 20000)) SetEvent(back.requestArrived);
    for (int i = 0; i < 300 && !back.returned; ++i) Sleep(100);
    if (!back.returned) {
        // The receive thread is stuck inside the handler: nothing can be torn down.
        ADD_FAILURE() << "the handler's calls back into the library did not return";
        fflush(stdout);
        std::_Exit(1);
    }
    EXPECT_TRUE(back.requestSeen);
    EXPECT_EQ(back.calls, 1);
    // The handler put on from inside the call gets the replies after it.
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x05020004, 1, Bytes(), 0x83)));
    ASSERT_TRUE(f.Pump([&] { return next.CountOf(ZYVI_MSG_TIMELINE_VIDEO_SEARCH) > 0; }, 30000));
    EXPECT_EQ(back.calls, 1);
    f.sdk.RemoveHandler(&next);
}

namespace {
// A recorded video frame packet as the recorder sends it on the playback connection.
Bytes PlaybackFrame(DWORD seconds, WORD ms, BYTE type) {
    Bytes f(40 + 8, 0x33);
    ZYVI_FRAME_HEADER h{};
    h.dwLength = 8;
    h.dwTime = seconds;
    h.wMillisecond = ms;
    h.byType = type;
    h.wChannel = 1;
    h.dwCodec = 28;
    ZyviPutFrameHeader(f.data(), h);
    return Packet(0x05030002, 1, f);
}
}  // namespace

// A playback of a recorder from 1.8.0.0: the start sends its request and no
// control; the caller's first play sends the pause and then the play from the
// position, each byte as laid out; frames are left out until the recorder
// has answered both, and then the play's own start is the first one taken.
// A second play in the same direction sends nothing and is answered at once.
TEST(ControlPlayback, StartThenThePlayRestartsAtThePosition) {
    Fixture f;
    f.sdk.InitSDKOption(1, 0);
    f.Login();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    CZyviSessionEntry* e = f.sdk.FindSession(f.id);
    ASSERT_TRUE(e && e->GetPlayback() && e->GetPacer());
    e->GetPlayback()->SetLoginDelay(0);
    ScriptedPeer pb;
    // 0x6553F100 = 1700000000; the position ten seconds in.
    const ZYVI_TIME start{0x6553F100, 540, 0, 0}, end{0x6553F13C, 540, 0, 0}, pos{0x6553F10A, 540, 0, 0};
    ASSERT_EQ(f.sdk.GetPlaybackVideo(f.id, ZYVI_UINT64{1, 0}, ZYVI_UINT64{0, 0}, start, end, pos), 1);

    std::vector<PeerPacket> sent;  // the recorded-video requests, in order
    auto next = [&](std::uint32_t command) {
        PeerPacket p;
        while (f.peer.ReadPacket(&p))
            if ((p.command >> 16) == 0x0501) {
                sent.push_back(p);
                return p.command == command;
            }
        return false;
    };
    ASSERT_TRUE(next(0x05010001));
    const Bytes port{(std::uint8_t)(pb.Port() >> 8), (std::uint8_t)pb.Port()};
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x05020001, 1, Cat({port, Hex("1234")}))));
    ASSERT_TRUE(pb.Accept());
    PeerPacket login;
    ASSERT_TRUE(pb.Expect(0x05010002, &login));
    EXPECT_EQ(ToHex(login.raw), ToHex(Hex("5A514B00 0000 0004 05010002 00000000 0000 1234")));
    ASSERT_TRUE(pb.SendBytes(Packet(0x05020002, 1, Bytes())));
    ASSERT_TRUE(next(0x05010018));
    ASSERT_TRUE(f.peer.SendBytes(Packet(0x05020018, 1, Bytes())));
    ASSERT_TRUE(f.Pump([&] { return f.handler.CountOf(ZYVI_MSG_PLAYBACK_VIDEO) > 0; }));
    // The stream the start began: left out.
    ASSERT_TRUE(pb.SendBytes(Cat({PlaybackFrame(0x6553F10A, 0, 0), PlaybackFrame(0x6553F10A, 40, 1)})));

    ASSERT_EQ(f.sdk.PlaybackVideoControl(f.id, 1, 1, pos, 0), 1);
    ASSERT_TRUE(next(0x05010017));
    ASSERT_TRUE(next(0x05010017));
    const char* want[] = {
        "5A514B00 0000 0000 05010001 00000000",
        "5A514B00 0000 002C 05010018 00000000 00000001 00000000 00000000 00000000"
        " 6553F100 021C 00 00 6553F13C 021C 00 00 6553F10A 021C 00 00 01000000",
        "5A514B00 0000 0010 05010017 00000000 6553F10A 021C 00 00 00000100 00 000000",
        "5A514B00 0000 0010 05010017 00000000 6553F10A 021C 00 00 00000001 00 000000",
    };
    ASSERT_EQ(sent.size(), std::size(want));
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(ToHex(sent[i].raw), ToHex(Hex(want[i]))) << i;
    EXPECT_EQ(f.handler.CountOf(ZYVI_MSG_PLAYBACK_VIDEO_CONTROL), 0u) << "answered by the recorder, not at once";
    CPBControl* pacer = e->GetPacer();
    EXPECT_FALSE(pacer->IsKeyFramesOnly());

    // More of the old stream, then both answers, then the new stream from the position.
    ASSERT_TRUE(pb.SendBytes(PlaybackFrame(0x6553F10A, 80, 1)));
    ASSERT_TRUE(f.peer.SendBytes(Cat({Packet(0x05020017, 1, Hex("6553F10A 021C 00 00 00000100")),
                                      Packet(0x05020017, 1, Hex("6553F10A 021C 00 00 00000001"))})));
    ASSERT_TRUE(f.Pump([&] { return f.handler.CountOf(ZYVI_MSG_PLAYBACK_VIDEO_CONTROL) >= 2; }));
    ASSERT_TRUE(pb.SendBytes(Cat({PlaybackFrame(0x6553F10A, 120, 1), PlaybackFrame(0x6553F10A, 0, 0),
                                  PlaybackFrame(0x6553F10A, 40, 1), PlaybackFrame(0x6553F10A, 80, 1)})));
    ASSERT_TRUE(f.Pump([&] { return pacer->GetQueuedVideoFrames() >= 3; }));
    EXPECT_EQ(pacer->GetQueuedVideoFrames(), 3);

    // Playing on in the same direction: nothing sent, answered at once.
    ASSERT_EQ(f.sdk.PlaybackVideoControl(f.id, 1, 1, pos, 0), 1);
    ASSERT_TRUE(f.Pump([&] { return f.handler.CountOf(ZYVI_MSG_PLAYBACK_VIDEO_CONTROL) >= 3; }));
    PeerPacket p;
    while (f.peer.ReadPacket(&p, 300)) EXPECT_NE(p.command >> 16, 0x0501u) << std::hex << p.command;
    f.sdk.Disconnect(f.id);
}

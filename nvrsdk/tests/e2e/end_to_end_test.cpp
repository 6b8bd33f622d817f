// The facade, sessions and handlers against the simulated recorder.
#include <gtest/gtest.h>

#include <nvrsim/NvrSim.h>
#include <zyvisdk/ZyviControl.h>
#include <zyvisdk/ZyviSDK.h>

#include "ZyviTestSupport.h"

using namespace zyvitest;

namespace {

// Runs the SDK over loopback against a recorder simulated in the same process and compares what
// the handler received with what the simulator counted. The fixture holds the configuration,
// simulator, SDK object and handler of one session. A test first changes cfg, then calls Start,
// which builds the simulator from it, and then Login, which needs the simulator's port. Results
// come back through the handler, so a test checks a request's return value, pumps messages until
// the code has arrived, and then looks at the recorded delivery.
struct E2E {
    nvrsim::NvrSimConfig cfg;
    std::unique_ptr<nvrsim::NvrSim> sim;
    CZyviSDK sdk;
    RecordingHandler handler;
    // The session to be closed by the destructor, 0 for none. Tests that end the session
    // themselves set it back to 0.
    long id = 0;

    E2E() {
        cfg.password = "4321";
        cfg.channelCount = 4;
    }
    ~E2E() {
        if (id) sdk.Disconnect(id);
        // The handler is declared after sdk and so is destroyed before it; it has to be taken out
        // of the SDK object here, or that object would keep a pointer to a dead handler.
        sdk.RemoveHandler(&handler);
        if (sim) sim->Stop();
    }
    void Start() {
        sim = std::make_unique<nvrsim::NvrSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(&err)) << err;
        sdk.AddHandler(&handler);
    }
    bool Pump(const std::function<bool()>& pred, DWORD ms = 30000) { return PumpUntil(pred, handler.Event(), ms); }
    bool Wait(std::uint32_t code, size_t count = 1) {
        // Counts everything recorded so far, so a delivery that came before the call satisfies it
        // too. To await a further one, pass a higher count.
        return Pump([&] { return handler.CountOf(code) >= count; });
    }
    // Connects and waits for the login result; true when it succeeded.
    bool Login(const char* user = "admin", const char* password = "4321") {
        id = sdk.Connect("127.0.0.1", sim->ControlPort(), user, password);
        if (!id) return false;
        if (!Wait(ZYVI_MSG_CONNECT)) return false;
        // The kind is REPLY just when the result is 1, so a refusal, which is also delivered under
        // this code, gives false.
        return handler.Of(ZYVI_MSG_CONNECT)[0].kind == (int)ZYVI_MSG_REPLY;
    }
};

}  // namespace

TEST(EndToEnd, LoginWithTheRightAndTheWrongPassword) {
    struct Case {
        const char* user;
        const char* password;
        bool ok;
    } cases[] = {{"admin", "4321", true}, {"admin", "1234", false}, {"guest", "4321", false}, {"admin", "", false}};
    for (auto& c : cases) {
        // A fresh simulator and SDK object for each case keep the login counter and the recorded
        // deliveries of one case out of the next.
        E2E t;
        t.Start();
        EXPECT_EQ(t.Login(c.user, c.password), c.ok) << c.user << "/" << c.password;
        if (!c.ok) {
            long id = t.id;
            // The SDK drops a refused session by itself, but not necessarily by the time the
            // refusal is delivered, hence the wait. After that there is nothing left to
            // disconnect, so the id is cleared.
            EXPECT_TRUE(t.Pump([&] { return t.sdk.FindSession(id) == nullptr; })) << "refused session stays";
            t.id = 0;
            EXPECT_EQ(t.sim->Stats().logins, 0u);
        } else {
            // The simulator keeps its own count, which is awaited rather than read at once.
            EXPECT_TRUE(t.sim->WaitFor([](const nvrsim::NvrSimStats& s) { return s.logins == 1; }));
        }
    }
}

TEST(EndToEnd, RefusedLoginFaultAndNewerRecorder) {
    {
        E2E t;
        t.cfg.fault.kind = nvrsim::FaultKind::RefuseLogin;
        t.Start();
        EXPECT_FALSE(t.Login());
        // Results are signed ints, and codes with the top bit set are negative there; the cast
        // allows comparison with the unsigned constant.
        EXPECT_EQ((std::uint32_t)t.handler.Of(ZYVI_MSG_CONNECT)[0].result, 0xE0000001u);
    }
    {
        E2E t;
        // User and password are right here, so the version alone causes the refusal, and it has a
        // code of its own.
        t.cfg.version = "2.0.0.0";
        t.Start();
        EXPECT_FALSE(t.Login());
        EXPECT_EQ((std::uint32_t)t.handler.Of(ZYVI_MSG_CONNECT)[0].result, 0xF000001Fu);
    }
}

TEST(EndToEnd, InformationChainServerTimeAndStatus) {
    E2E t;
    t.cfg.channelCount = 6;
    t.cfg.relayCount = 2;
    t.cfg.audioOutCount = 1;
    t.cfg.version = "1.8.0.0";
    t.Start();
    ASSERT_TRUE(t.Login());
    ASSERT_EQ(t.sdk.GetDeviceInformation(t.id), 1);
    ASSERT_TRUE(t.Wait(ZYVI_MSG_DEVICE_INFORMATION));
    auto d = t.handler.Of(ZYVI_MSG_DEVICE_INFORMATION)[0];
    ASSERT_EQ(d.kind, (int)ZYVI_MSG_REPLY);
    // The order is cameras, digital inputs, digital outputs, audio inputs, audio outputs. The 2
    // comes from relayCount and the 1 from audioOutCount; the other three follow the channel count
    // of 6.
    EXPECT_EQ(d.channels, (std::vector<std::uint32_t>{6, 6, 2, 6, 1}));

    ASSERT_EQ(t.sdk.GetCameraInfo(t.id), 1);
    ASSERT_TRUE(t.Wait(ZYVI_MSG_CAMERA_INFORMATION));
    EXPECT_EQ(t.handler.Of(ZYVI_MSG_CAMERA_INFORMATION)[0].channels, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));

    // Both requests go out before either reply is awaited, so the replies have to be told apart by
    // their codes.
    ASSERT_EQ(t.sdk.GetServerTimeInformation(t.id), 1);
    ASSERT_EQ(t.sdk.GetChannelStatusEx(t.id), 1);  // 1.8.0.0 has it
    ASSERT_TRUE(t.Wait(ZYVI_MSG_SERVER_TIME_INFORMATION));
    ASSERT_TRUE(t.Wait(ZYVI_MSG_CHANNEL_STATUS_EX));
    EXPECT_EQ(t.handler.Of(ZYVI_MSG_SERVER_TIME_INFORMATION)[0].kind, (int)ZYVI_MSG_REPLY);
    EXPECT_EQ(t.handler.Of(ZYVI_MSG_CHANNEL_STATUS_EX)[0].kind, (int)ZYVI_MSG_REPLY);
}

TEST(EndToEnd, EventsAndSetupNotices) {
    E2E t;
    t.Start();
    ASSERT_TRUE(t.Login());
    ASSERT_EQ(t.sdk.SetEventNotifyFilter(t.id, 0x00FF), 1);
    ASSERT_TRUE(t.Wait(ZYVI_MSG_EVENT_NOTIFY_FILTER));
    // The filter must be in force in the simulator before the event is injected, otherwise the
    // event could run ahead of it.
    ASSERT_TRUE(t.sim->WaitFor([](const nvrsim::NvrSimStats& s) { return s.eventFilter == 0x00FF; }));
    ASSERT_EQ(t.sim->InjectEvent(13, 3, 0x60000000u), 1);
    ASSERT_TRUE(t.Wait(ZYVI_MSG_EVENT));
    auto e = t.handler.Of(ZYVI_MSG_EVENT)[0];
    // The event answers no request, so it arrives through OnZyviNotify.
    EXPECT_EQ(e.kind, (int)ZYVI_MSG_NOTIFY);
    ZYVI_EVENT_ENTRY entry;
    memcpy(&entry, e.copy.data(), sizeof entry);
    EXPECT_EQ(entry.dwCode, 13u);
    EXPECT_EQ(entry.byChannel, 3);
    EXPECT_EQ(entry.time.dwTime, 0x60000000u);

    ASSERT_EQ(t.sim->NotifyCameraChanged(2, true), 1);
    ASSERT_TRUE(t.Wait(ZYVI_MSG_CAMERA_INFO_CHANGED));
    ZYVI_CHANNEL_INFO ci;
    memcpy(&ci, t.handler.Of(ZYVI_MSG_CAMERA_INFO_CHANGED)[0].copy.data(), sizeof ci);
    EXPECT_EQ(ci.dwChannel, 2u);
    EXPECT_EQ(ci.byMark, 255);

    // Three different numbers, so that swapped fields would show up in the simulator's notice.
    ASSERT_EQ(t.sdk.KessimorInfoChanged(t.id, 7, 3, 9), 1);
    ASSERT_TRUE(t.sim->WaitFor([](const nvrsim::NvrSimStats& s) {
        return s.notices.size() == 1 && s.notices[0].a == 7 && s.notices[0].changeType == 3 && s.notices[0].b == 9;
    }));
    ASSERT_EQ(t.sdk.GetKessimorConnInfo(t.id), 1);
    ASSERT_TRUE(t.Wait(ZYVI_MSG_SETUP_DB_CONNECTION));
    // This reply carries a number in the pointer itself; it must not be dereferenced.
    EXPECT_EQ((uintptr_t)t.handler.Of(ZYVI_MSG_SETUP_DB_CONNECTION)[0].data, 1433u);
}

TEST(EndToEnd, RecordSearches) {
    E2E t;
    // 2024-03-05 08:00:00 to 12:00:00 recorder time, channel 2.
    const std::uint32_t start = 1709625600u, end = start + 4 * 3600;
    t.cfg.records = {{2, start, end}};
    // Two log entries, 10 and 20 seconds into the recording, which the log search at the end has
    // to find.
    t.cfg.log = {{start + 10, 5, 2, 1}, {start + 20, 6, 2, 1}};
    t.Start();
    ASSERT_TRUE(t.Login());
    ASSERT_EQ(t.sdk.GetRecordVideoRange(t.id), 1);
    ASSERT_TRUE(t.Wait(ZYVI_MSG_RECORD_VIDEO_RANGE));
    ZYVI_RECORD_RANGE r;
    auto rd = t.handler.Of(ZYVI_MSG_RECORD_VIDEO_RANGE)[0];
    // Checked before the copy is used: a delivery without data leaves copy empty, and memcpy would
    // then read past it.
    ASSERT_EQ(rd.kind, (int)ZYVI_MSG_REPLY);
    memcpy(&r, rd.copy.data(), sizeof r);
    EXPECT_EQ(r.start.dwTime, start);
    EXPECT_EQ(r.end.dwTime, end);

    ASSERT_EQ(t.sdk.GetRecordVideoRangeMonth(t.id, 2, 2024, 3), 1);
    ASSERT_TRUE(t.Wait(ZYVI_MSG_RECORD_VIDEO_RANGE_MONTH));
    ZYVI_RECORD_MONTH m;
    memcpy(&m, t.handler.Of(ZYVI_MSG_RECORD_VIDEO_RANGE_MONTH)[0].copy.data(), sizeof m);
    EXPECT_EQ(m.byChannel, 2);
    EXPECT_EQ(m.wYear, 2024);
    EXPECT_EQ(m.byMonth, 3);
    // byDays counts from zero, so day d is at index d - 1.
    EXPECT_EQ(m.byDays[4], 1);  // the 5th
    EXPECT_EQ(m.byDays[5], 0);

    ASSERT_EQ(t.sdk.GetRecordVideoRangeDay(t.id, 2, 2024, 3, 5), 1);
    ASSERT_TRUE(t.Wait(ZYVI_MSG_RECORD_VIDEO_RANGE_DAY));
    ZYVI_RECORD_DAY d;
    memcpy(&d, t.handler.Of(ZYVI_MSG_RECORD_VIDEO_RANGE_DAY)[0].copy.data(), sizeof d);
    EXPECT_EQ(d.byDay, 5);
    EXPECT_EQ(d.byStartHour, 8);
    EXPECT_EQ(d.byEndHour, 12);

    ZYVI_TIME from{start, 0, 0, 0};
    ASSERT_EQ(t.sdk.GetLogSearch(t.id, from, 1, 0), 1);
    // Entries come with data (direct, on the receive thread), then the end without data.
    ASSERT_TRUE(t.Pump([&] {
        for (auto& x : t.handler.Of(ZYVI_MSG_LOG_SEARCH))
            if (!x.data) return true;
        return false;
    }));
    // The closing delivery has no data and a count of -1, so it is left out of the sum. Adding up
    // also makes the result independent of how the entries were split into deliveries.
    int entries = 0;
    for (auto& x : t.handler.Of(ZYVI_MSG_LOG_SEARCH))
        if (x.data) entries += x.count;
    EXPECT_EQ(entries, 2);
}

// The timeline searches of pictures and of sound come back from the recorder's
// recordings: one entry a recorded second of the channels asked, within the span.
TEST(EndToEnd, TimelineSearchesOfPicturesAndSound) {
    E2E t;
    const std::uint32_t start = 1709625600u;
    // Channel 2 is recorded for four hours, channel 3 for five minutes that lie within the first
    // hour.
    t.cfg.records = {{2, start, start + 4 * 3600}, {3, start + 600, start + 900}};
    // Small enough that the result has to be spread over several packets.
    t.cfg.recordsPerPacket = 500;
    t.Start();
    ASSERT_TRUE(t.Login());
    // A channel mask in which channel n is bit n - 1: 0x6 has bits 1 and 2 set, for channels 2 and
    // 3.
    const ZYVI_UINT64 twoThree{0x6, 0}, none{0, 0};
    ZYVI_TIME from{start, 0, 0, 0};
    ASSERT_EQ(t.sdk.GetTimelineVideoSearch(t.id, twoThree, none, from, 3600), 1);
    ASSERT_TRUE(t.Pump([&] {
        for (auto& x : t.handler.Of(ZYVI_MSG_TIMELINE_VIDEO_SEARCH))
            if (!x.data) return true;
        return false;
    }));
    int entries = 0, batches = 0;
    for (auto& x : t.handler.Of(ZYVI_MSG_TIMELINE_VIDEO_SEARCH)) {
        ASSERT_EQ(x.kind, (int)ZYVI_MSG_REPLY);
        if (x.data) entries += x.count, ++batches;
    }
    // The span is one hour, so channel 2 gives 3600 of its 14400 seconds, and channel 3 gives all
    // of its 300.
    EXPECT_EQ(entries, 3600 + 300);
    // 3900 entries at 500 a packet make seven full batches and one of 400. The closing delivery
    // without data is not counted.
    EXPECT_EQ(batches, 8);
    ASSERT_EQ(t.sdk.GetTimelineAudioSearch(t.id, twoThree, none, from, 3600), 1);
    ASSERT_TRUE(t.Wait(ZYVI_MSG_TIMELINE_AUDIO_SEARCH));
    // Sound comes in one delivery, whose count is already the sum over all slots.
    EXPECT_EQ(t.handler.Of(ZYVI_MSG_TIMELINE_AUDIO_SEARCH)[0].count, 3600 + 300);
    ASSERT_EQ(t.sdk.TimelineVideoSearchStop(t.id), 1);
    ASSERT_TRUE(t.Wait(ZYVI_MSG_TIMELINE_VIDEO_SEARCH_STOP));
    EXPECT_EQ(t.handler.Of(ZYVI_MSG_TIMELINE_VIDEO_SEARCH_STOP)[0].kind, (int)ZYVI_MSG_REPLY);
    // Nothing recorded: the search is refused with "no data".
    ZYVI_TIME later{start + 5 * 3600, 0, 0, 0};
    // The recording ends four hours after start and this search begins at five.
    ASSERT_EQ(t.sdk.GetTimelineVideoSearch(t.id, twoThree, none, later, 600), 1);
    // Waits for an error and not just for the code, because the replies of the first search are
    // still in the list under the same code.
    ASSERT_TRUE(t.Pump([&] {
        for (auto& x : t.handler.Of(ZYVI_MSG_TIMELINE_VIDEO_SEARCH))
            if (x.kind == (int)ZYVI_MSG_ERROR) return true;
        return false;
    }));
}

// The recorded-range reply used to be taken only while one flag shared by the
// whole process was set: with two sessions asking, the first reply cleared it
// and the second session's reply was ignored.
TEST(EndToEnd, EverySessionGetsItsRecordRange) {
    E2E a, b;
    a.cfg.records = {{1, 1000, 2000}};
    b.cfg.records = {{1, 5000, 9000}};
    a.Start();
    b.Start();
    ASSERT_TRUE(a.Login());
    ASSERT_TRUE(b.Login());
    // Both requests are sent before any reply is awaited, so that the two sessions are asking at
    // the same time.
    ASSERT_EQ(a.sdk.GetRecordVideoRange(a.id), 1);
    ASSERT_EQ(b.sdk.GetRecordVideoRange(b.id), 1);
    // Only a's event wakes this wait. Deliveries to b are noticed because PumpUntil checks the
    // condition again at least about every 50 ms.
    ASSERT_TRUE(a.Pump([&] {
        return a.handler.CountOf(ZYVI_MSG_RECORD_VIDEO_RANGE) && b.handler.CountOf(ZYVI_MSG_RECORD_VIDEO_RANGE);
    }));
    ZYVI_RECORD_RANGE ra, rb;
    memcpy(&ra, a.handler.Of(ZYVI_MSG_RECORD_VIDEO_RANGE)[0].copy.data(), sizeof ra);
    memcpy(&rb, b.handler.Of(ZYVI_MSG_RECORD_VIDEO_RANGE)[0].copy.data(), sizeof rb);
    // The two recorders have different ranges, so a reply that reached the wrong session would
    // show here.
    EXPECT_EQ(ra.end.dwTime, 2000u);
    EXPECT_EQ(rb.end.dwTime, 9000u);
}

// The results of an SDK object of the caller's own used to reach only the
// handlers registered with the process-wide instance.
TEST(EndToEnd, ResultsGoToTheHandlersOfTheirOwnObject) {
    CZyviSDK* single = CSTZyviSDK::Create();
    RecordingHandler singleHandler;
    // Registered before the other object is used, so that it would record any result that strayed
    // to the process-wide instance.
    single->AddHandler(&singleHandler);
    {
        E2E t;
        t.Start();
        ASSERT_TRUE(t.Login());
        ASSERT_EQ(t.sdk.GetServerTimeInformation(t.id), 1);
        ASSERT_TRUE(t.Wait(ZYVI_MSG_SERVER_TIME_INFORMATION));
    }
    // Looked at after the inner scope has closed its session, so results delivered during the
    // disconnect are covered too.
    EXPECT_TRUE(singleHandler.All().empty());
    // Has to come before Destroy, after which the pointer is no longer valid.
    single->RemoveHandler(&singleHandler);
    CSTZyviSDK::Destroy();
}

TEST(EndToEnd, HeartbeatsStallAndSilence) {
    {
        E2E t;
        t.Start();
        ASSERT_TRUE(t.Login());
        // The counter moves from 5 to 6 and then stands still for two more heartbeats, which is
        // reported as a stall. All four are answered nevertheless.
        for (std::uint32_t c : {5u, 6u, 6u, 6u}) ASSERT_EQ(t.sim->SendHeartbeat(c), 1);
        ASSERT_TRUE(t.sim->WaitFor([](const nvrsim::NvrSimStats& s) { return s.heartbeatAnswers >= 4; }));
        ASSERT_TRUE(t.Pump([&] { return t.handler.CountOf(ZYVI_MSG_SYSTEM) > 0; }));
        auto d = t.handler.Of(ZYVI_MSG_SYSTEM);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ((std::uint32_t)d[0].result, 0xF000001Du);
        // Once failed, most replies are not delivered until the next login.
        ASSERT_EQ(t.sim->InjectEvent(3, 1), 1);
        ASSERT_EQ(t.sdk.GetServerTimeInformation(t.id), 1);  // still delivered
        ASSERT_TRUE(t.Wait(ZYVI_MSG_SERVER_TIME_INFORMATION));
        // The server time was asked for after the event was injected, so its reply marks a point
        // by which the event would have been expected.
        EXPECT_EQ(t.handler.CountOf(ZYVI_MSG_EVENT), 0u);
    }
    {
        E2E t;
        t.Start();
        ASSERT_TRUE(t.Login());
        // A single repeat is tolerated: the counter stands still once and no system message
        // follows.
        for (std::uint32_t c : {5u, 5u}) ASSERT_EQ(t.sim->SendHeartbeat(c), 1);
        ASSERT_TRUE(t.sim->WaitFor([](const nvrsim::NvrSimStats& s) { return s.heartbeatAnswers >= 2; }));
        ASSERT_EQ(t.sdk.GetServerTimeInformation(t.id), 1);
        ASSERT_TRUE(t.Wait(ZYVI_MSG_SERVER_TIME_INFORMATION));
        EXPECT_EQ(t.handler.CountOf(ZYVI_MSG_SYSTEM), 0u);
    }
    {
        // A silent recorder: no heartbeat within the watch (shortened here).
        E2E t;
        t.Start();
        // Connects directly instead of through Login, because the shorter timing has to be set
        // before the login result is awaited.
        t.id = t.sdk.Connect("127.0.0.1", t.sim->ControlPort(), "admin", "4321");
        ASSERT_NE(t.id, 0);
        t.sdk.FindSession(t.id)->GetControl()->SetKeepAliveTiming(20, 60);
        ASSERT_TRUE(t.Wait(ZYVI_MSG_CONNECT));
        ASSERT_TRUE(t.Wait(ZYVI_MSG_SYSTEM));
        // Silence has its own code, different from the one for a counter that stands still.
        EXPECT_EQ((std::uint32_t)t.handler.Of(ZYVI_MSG_SYSTEM)[0].result, 0xF000001Cu);
        EXPECT_TRUE(t.sim->WaitFor([](const nvrsim::NvrSimStats& s) { return s.keepAlives >= 3; }));
        EXPECT_EQ(t.handler.CountOf(ZYVI_MSG_SYSTEM), 1u);  // once
    }
}

TEST(EndToEnd, DisconnectByTheRecorderAndByTheCaller) {
    E2E t;
    t.Start();
    ASSERT_TRUE(t.Login());
    t.sim->DropConnections();  // a reset
    ASSERT_TRUE(t.Wait(ZYVI_MSG_DISCONNECT));
    EXPECT_EQ(t.handler.Of(ZYVI_MSG_DISCONNECT)[0].kind, (int)ZYVI_MSG_ERROR);
    // A session whose connection was lost stays in the SDK, unlike one whose login was refused. It
    // goes when the caller disconnects it, and a second Disconnect with the same id then returns
    // 0.
    EXPECT_FALSE(t.sdk.FindSession(t.id)->GetControl()->IsConnected());
    EXPECT_EQ(t.sdk.GetServerTimeInformation(t.id), 0);  // nothing goes to a closed connection
    EXPECT_EQ(t.sdk.Disconnect(t.id), 1);
    EXPECT_EQ(t.sdk.Disconnect(t.id), 0);
    t.id = 0;
    ASSERT_TRUE(t.Login());
    EXPECT_EQ(t.sdk.Disconnect(t.id), 1);
    t.id = 0;
    // The simulator notices the close on its own side, so the number of open connections is
    // awaited.
    EXPECT_TRUE(t.sim->WaitFor([](const nvrsim::NvrSimStats& s) { return s.open == 0; }));
}

TEST(EndToEnd, FaultyRecorderRepliesAreSurvived) {
    struct Case {
        nvrsim::FaultKind kind;
        // Whether the server-time reply is expected to reach the handler in spite of the fault.
        bool delivered;
    } cases[] = {{nvrsim::FaultKind::GarbagePrefix, true},
                 {nvrsim::FaultKind::Oversized, true},
                 {nvrsim::FaultKind::Slow, true},
                 {nvrsim::FaultKind::Malformed, false},
                 {nvrsim::FaultKind::Silent, false}};
    for (auto& c : cases) {
        E2E t;
        t.Start();
        ASSERT_TRUE(t.Login());
        nvrsim::FaultConfig f;
        f.kind = c.kind;
        // Limits the fault to the server-time command, so the channel status request below gets an
        // ordinary answer.
        f.command = 0x02010006;
        f.delayMs = 50;
        // Set after the login, which therefore runs undisturbed.
        t.sim->SetFault(f);
        ASSERT_EQ(t.sdk.GetServerTimeInformation(t.id), 1);
        ASSERT_EQ(t.sdk.GetChannelStatus(t.id), 1);  // answered normally afterwards
        ASSERT_TRUE(t.Wait(ZYVI_MSG_CHANNEL_STATUS)) << (int)c.kind;
        if (c.delivered) {
            // Where no delivery is expected, the other branch can check at once: the channel
            // status, asked for later, has already arrived, so the session has got past the faulty
            // reply.
            EXPECT_TRUE(t.Wait(ZYVI_MSG_SERVER_TIME_INFORMATION)) << (int)c.kind;
        } else EXPECT_EQ(t.handler.CountOf(ZYVI_MSG_SERVER_TIME_INFORMATION), 0u) << (int)c.kind;
    }
}

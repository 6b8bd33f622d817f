// The NVR plug-in's recorded data through the plug-in manager, against the
// simulated NVR: month and event-log searches, playback drawn offscreen,
// playback control, backups and camera changes.
#include <zyvtest/PluginTest.h>
#include <zyvtest/ScratchFolder.h>
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <nvrsim/NvrSim.h>
#include <win/roots.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvisdk/ZyviPayload.h>
#include <zyvisdk/ZyviSDK.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kModel = 0x00010016;
constexpr int kW = 352, kH = 240;
constexpr std::uint32_t kT0 = 1796126400;  // 2026-12-01 12:00:00 UTC
constexpr int kHigh = 40;                  // a channel in the upper half of the set

std::string TempDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-ulvrec");
    return dir;
}

std::string ModulePath() { return zyvtest::BuiltFile("plugins/Ulvastre.so"); }

ZYV_DATETIME At(std::uint32_t t) { return ZyvTimeToDateTime(static_cast<int>(t)); }
ZYV_DATETIME_SECTION Section(std::uint32_t from, std::uint32_t to) { return {At(from), At(to)}; }

class RecNotification : public zyvtest::LoggingNotification {
public:
    int draws = 0;
    ZYV_DATETIME playFrom{};
    ZYV_PLAY_CONTROL control = 0;
    struct Result {
        ZYV_RESULT result;
        std::vector<int> kinds;
        std::shared_ptr<CZyvSRMap> map;
    };
    std::vector<Result> searches;
    struct Frame {
        int channel, live, time;
        std::string head;
    };
    std::vector<Frame> frames;
    std::vector<int> times;
    unsigned first = 0, last = 0;

    void OnRequireAuthentication(CString& u, CString& p) override {
        u = "admin";
        p = "4321";
    }
    void OnRequirePlayTime(ZYV_DATETIME* t) override { *t = playFrom; }
    void OnRequireControlPlayback(ZYV_PLAY_CONTROL* c) override { *c = control; }
    void OnConnect(ZYV_RESULT r) override { log.push_back("connect " + Hex(r)); }
    void OnRecordTime(ZYV_RESULT r, unsigned f, unsigned l) override {
        log.push_back("range " + Hex(r));
        first = f;
        last = l;
    }
    void OnSearch(ZYV_RESULT r, CZyvSRMap* map) override {
        Result x{r, {}, nullptr};
        if (map) {
            x.kinds = map->GetKinds();
            x.map = std::make_shared<CZyvSRMap>(*map);
        }
        searches.push_back(x);
    }
    void OnPlayVideoStart(ZYV_RESULT r) override { log.push_back("play " + Hex(r)); }
    void OnPlayVideoStop(ZYV_RESULT r) override { log.push_back("playstop " + Hex(r)); }
    void OnPlayEOF(ZYV_RESULT r) override { log.push_back("eof " + Hex(r)); }
    void OnZyvNVRStatus(ZYV_RESULT r) override { log.push_back("status " + Hex(r)); }
    void OnBackupStop(ZYV_RESULT r) override { log.push_back("backupstop " + Hex(r)); }
    void OnBackupStrart(ZYV_RESULT r) override { log.push_back("backup " + Hex(r)); }
    void OnPlayTimeChaned(int t) override { times.push_back(t); }
    void OnLiveVideoStart(ZYV_RESULT r) override { log.push_back("video " + Hex(r)); }
    void OnLiveVideoEncData(ZYV_ENC_DATA* d) override {
        frames.push_back({d->wChannel, d->bLive, d->nTime,
                          std::string(reinterpret_cast<const char*>(d->pEncData), d->nEncSize > 4 ? 4 : 0)});
    }
    void OnRedraw() override { ++draws; }
};

class RecordedTest : public zyvtest::PluginTest {
protected:
    RecordedTest() : PluginTest(ModulePath()) {}
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        cfg.password = "4321";
        cfg.channelCount = 48;
        cfg.fastStreams = true;
    }
    void StopPeers() override {
        if (sim) sim->Stop();
    }
    void StartSim(bool media) {
        if (media) cfg.mediaFolder = TempDir() + "/media";
        sim = std::make_unique<nvrsim::NvrSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(&err)) << err;
    }
    void MakeHost() { PluginTest::MakeHost(kW, kH, "played"); }
    ZYV_RESULT Register(RecNotification& n, int kind, int channel, int filter, const ZYV_DATETIME_SECTION& section) {
        n.SetSessionKind(kind);
        n.SetChannel(channel);
        n.SetFilter(filter);
        n.SetTimeSection(section);
        return n.Registeration(kModel, "127.0.0.1", sim->ControlPort(), 1);
    }
    // What the NVR saw, for failure messages.
    std::string Seen() const {
        auto st = sim->Stats();
        std::string out = "playback logins " + std::to_string(st.playbackLogins) + ", frames " +
                          std::to_string(st.playbackFrames) + ", gotos " + std::to_string(st.pacedGotos) + ";";
        char b[32];
        for (const auto& r : st.requests) {
            snprintf(b, sizeof b, " %x:%u", r.first, r.second);
            out += b;
        }
        return out;
    }
    std::uint32_t Requests(std::uint32_t code) const {
        auto st = sim->Stats();
        auto it = st.requests.find(code);
        return it == st.requests.end() ? 0 : it->second;
    }

    nvrsim::NvrSimConfig cfg;
    std::unique_ptr<nvrsim::NvrSim> sim;
};

constexpr int kConnectStatus = ZYV_FILTER_CONNECT | ZYV_FILTER_STATUS;

// A recorded-data session connects once the NVR's recorded range is in; a
// month search gives one result of recorded days for channel 0.
TEST_F(RecordedTest, MonthSearchMarksRecordedDays) {
    const std::uint32_t day3 = kT0 + 2 * 86400, day17 = kT0 + 16 * 86400;
    cfg.records = {{1, day3, day3 + 600}, {kHigh, day17, day17 + 60}};
    StartSim(false);
    RecNotification n;
    const std::uint32_t month = kT0 - 12 * 3600;  // 2026-12-01 00:00:00
    ASSERT_EQ(Register(n, ZYV_SESSION_RECORDED, 1, kConnectStatus, Section(month, month + 31 * 86400 - 1)), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); })) << ::testing::PrintToString(n.log);
    ASSERT_TRUE(n.Has("range 0"));
    EXPECT_EQ(n.first, day3);
    EXPECT_EQ(n.last, day17 + 60);

    ASSERT_EQ(n.Search(ZyvChannelBit(1), 2, Section(month, month + 31 * 86400 - 1)), 0);
    ASSERT_TRUE(PumpUntil([&] { return !n.searches.empty(); }));
    const auto& r = n.searches.front();
    EXPECT_EQ(r.result, 0);
    ASSERT_EQ(r.kinds, std::vector<int>{0});
    const CZyvSR* sr = r.map->Lookup(0);
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(sr->GetUnit(), 2);
    EXPECT_EQ(sr->GetStep(), 86400);
    EXPECT_EQ(sr->GetMarkedCount(), 2);
    EXPECT_EQ(sr->GetAt(2), 1) << "day 3";
    EXPECT_EQ(sr->GetAt(16), 1) << "day 17";
    n.UnRegisteration();
}

// Playing a channel above 32 of a section no month search covered: the
// event-log search marks its recordings, and its recorded frames are decoded
// and drawn, each the channel's own recorded frame, until the recording ends.
TEST_F(RecordedTest, PlaybackOfAnUpperChannelIsDrawn) {
    cfg.records = {{kHigh, kT0, kT0 + 1}, {kHigh, kT0 + 3, kT0 + 4}};
    StartSim(true);
    MakeHost();
    RecNotification n;
    ASSERT_EQ(Register(n, ZYV_SESSION_PLAYBACK, kHigh, kConnectStatus | ZYV_FILTER_VIDEO | ZYV_FILTER_ENCDATA,
                       Section(kT0, kT0 + 6)),
              0);
    n.EnableVideoRender(RECT{0, 0, kW, kH}, host);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("play 0"); })) << ::testing::PrintToString(n.log);
    EXPECT_TRUE(n.Has("connect 0"));
    // The channel's event-log result: recordings open at their start and close at their end.
    ASSERT_FALSE(n.searches.empty());
    const auto& r = n.searches.front();
    ASSERT_EQ(r.kinds, std::vector<int>{0});
    const CZyvSR* sr = r.map->Lookup(0);
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(sr->GetBegin(), static_cast<int>(kT0));
    EXPECT_EQ(sr->GetMarkedCount(), 2);
    for (std::uint32_t t : {kT0, kT0 + 3}) EXPECT_EQ(sr->Get(static_cast<int>(t)), 1) << t - kT0;
    for (std::uint32_t t : {kT0 + 1, kT0 + 2, kT0 + 4}) EXPECT_EQ(sr->Get(static_cast<int>(t)), 0) << t - kT0;

    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 3 && n.frames.size() >= 3; }))
        << "drawn " << n.draws << " frames " << n.frames.size();
    EXPECT_EQ(n.GetVideoSize().cx, kW);
    for (const auto& f : n.frames) {
        EXPECT_EQ(f.channel, kHigh);
        EXPECT_EQ(f.live, 0);
        EXPECT_GE(f.time, static_cast<int>(kT0));
        EXPECT_TRUE(f.head == std::string("\0\0\0\1", 4) || f.head.compare(0, 3, std::string("\0\0\1", 3)) == 0);
    }
    ASSERT_FALSE(n.times.empty());
    EXPECT_GE(n.times.front(), static_cast<int>(kT0));
    n.DisableVideoRender();
    n.UnRegisteration();
}

// The end of the recording is reported once, with the playback buffer's state.
TEST_F(RecordedTest, PlaybackEndIsReportedOnce) {
    cfg.records = {{3, kT0, kT0 + 1}};
    StartSim(true);
    RecNotification n;
    ASSERT_EQ(Register(n, ZYV_SESSION_PLAYBACK, 3, kConnectStatus | ZYV_FILTER_VIDEO | ZYV_FILTER_ENCDATA,
                       Section(kT0, kT0 + 1)),
              0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("eof 0"); })) << ::testing::PrintToString(n.log);
    ASSERT_FALSE(n.frames.empty());
    EXPECT_LE(n.frames.size(), 25u) << "one second of frames at most";
    for (const auto& f : n.frames) EXPECT_EQ(f.time, static_cast<int>(kT0));
    ASSERT_TRUE(PumpUntil([&] { return n.Has("status 90000264"); })) << ::testing::PrintToString(n.log);
    EXPECT_EQ(n.Count("eof 0"), 1);
    n.UnRegisteration();
}

// Playback starts where the client's play time says, and a go-to goes back
// to the section start plus its offset.
TEST_F(RecordedTest, PlaybackStartsAtThePlayTimeAndGoesTo) {
    // A long recording: the recorder stops at the library's high mark long
    // before the end, so no end of the first position comes after the go-to.
    cfg.records = {{2, kT0, kT0 + 600}};
    StartSim(true);
    RecNotification n;
    n.playFrom = At(kT0 + 20);
    ASSERT_EQ(Register(n, ZYV_SESSION_PLAYBACK, 2, kConnectStatus | ZYV_FILTER_VIDEO | ZYV_FILTER_ENCDATA,
                       Section(kT0, kT0 + 600)),
              0);
    ASSERT_TRUE(PumpUntil([&] { return n.frames.size() >= 3; })) << ::testing::PrintToString(n.log) << Seen();
    EXPECT_EQ(n.frames.front().time, static_cast<int>(kT0 + 20)) << "the first frame is the play time's";
    for (const auto& f : n.frames) EXPECT_GE(f.time, static_cast<int>(kT0 + 20));
    const size_t before = n.frames.size();
    ASSERT_EQ(n.ControlPlayback(ZyvPlayControl(0, false, true, 0, 1)), 0);
    auto back = [&] {
        for (size_t i = before; i < n.frames.size(); ++i)
            if (n.frames[i].time < static_cast<int>(kT0 + 20)) return n.frames[i].time;
        return 0;
    };
    ASSERT_TRUE(PumpUntil([&] { return back() != 0; })) << "no frame from before the play time; seconds seen:" << [&] {
        std::string t;
        int last = -1;
        for (const auto& f : n.frames)
            if (f.time != last) t += " " + std::to_string((last = f.time) - static_cast<int>(kT0));
        return t;
    }() << "; " << Seen() << ::testing::PrintToString(n.log);
    EXPECT_GE(back(), static_cast<int>(kT0 + 1)) << "not before the go-to time";
    EXPECT_GE(sim->Stats().pacedGotos, 1u);
    n.UnRegisteration();
}

// Event-log lists as the library hands them over: an opening and a closing
// entry mark the seconds between them in their class; with bit 0x80 every
// entry goes to channel 1's result, reported once for all channels.
TEST_F(RecordedTest, EventLogEntriesMarkTheirClass) {
    cfg.records = {{1, kT0 + 86400, kT0 + 86460}};  // far from the section: the NVR's own list is empty
    StartSim(false);
    RecNotification n;
    const std::uint32_t ten = kT0 - 2 * 3600;  // 10:00:00
    const auto section = Section(ten, ten + 600);
    ASSERT_EQ(Register(n, ZYV_SESSION_RECORDED, 2, kConnectStatus, section), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); })) << ::testing::PrintToString(n.log);
    // The plug-in's receiver of the library's results.
    auto* handler = dynamic_cast<CZyviMessageHandler*>(n.GetDP()->GetNotifier());
    ASSERT_NE(handler, nullptr);
    const int id = static_cast<int>(n.GetSession()->GetDeviceSession());
    auto entry = [](std::uint32_t t, DWORD kind, BYTE channel) {
        ZYVI_EVENT_ENTRY e{};
        e.time.dwTime = t;
        e.dwCode = kind;
        e.byChannel = channel;
        return e;
    };
    struct Case {
        int kind;
        std::vector<ZYVI_EVENT_ENTRY> entries;
        int resultKind;
        std::vector<std::uint32_t> marked;  // offsets from 10:00:00
    } cases[] = {
        {5, {entry(ten, 0x20004, 2), entry(ten + 5, 0x20006, 2)}, 1, {0, 1, 2, 3, 4}},
        // A continuing entry without an opening one marks from the section start.
        {5, {entry(ten + 3, 0x20008, 2), entry(ten + 4, 0x20009, 2), entry(ten + 9, 0x20001, 0)}, 2, {0, 1, 2, 3}},
        {5 | 0x80, {entry(ten + 7, 0x2000A, 3), entry(ten + 9, 0x2000C, 4)}, 32, {7, 8}},
    };
    std::uint32_t searches = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        n.searches.clear();
        ASSERT_EQ(n.Search(ZyvChannelBit(2), c.kind, section), 0);
        // The search has begun (results emptied) once the NVR was asked.
        ++searches;
        ASSERT_TRUE(sim->WaitFor([&](const nvrsim::NvrSimStats& s) {
            auto it = s.requests.find(0x06010002);
            return it != s.requests.end() && it->second >= searches;
        }));
        CZyviEventArray list;
        for (const auto& e : c.entries) list.Add(e);
        handler->OnZyviMessage(id, static_cast<int>(ZYVI_MSG_LOG_SEARCH), 1, &list);
        handler->OnZyviMessage(id, static_cast<int>(ZYVI_MSG_LOG_SEARCH), 1, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return !n.searches.empty(); }));
        ASSERT_EQ(n.searches.size(), 1u) << "one result for the notification's channel";
        const auto& r = n.searches.front();
        ASSERT_EQ(r.kinds, std::vector<int>{c.resultKind});
        const CZyvSR* sr = r.map->Lookup(c.resultKind);
        ASSERT_NE(sr, nullptr);
        EXPECT_EQ(sr->GetUnit(), 5);
        EXPECT_EQ(sr->GetMarkedCount(), static_cast<int>(c.marked.size()));
        for (std::uint32_t off : c.marked) EXPECT_EQ(sr->Get(static_cast<int>(ten + off)), 1) << off;
    }
    n.UnRegisteration();
}

// A backup of an upper channel reaches the NVR; stopping one of two backed-up
// channels leaves the NVR's backup running, stopping the last ends it.
TEST_F(RecordedTest, BackupStopsWithItsLastChannel) {
    cfg.records = {{kHigh, kT0, kT0 + 2}};
    StartSim(true);
    RecNotification low, high, watch;
    const auto section = Section(kT0, kT0 + 2);
    ASSERT_EQ(Register(low, ZYV_SESSION_RECORDED, 2, kConnectStatus | ZYV_FILTER_BACKUP, section), 0);
    ASSERT_EQ(Register(high, ZYV_SESSION_RECORDED, kHigh, kConnectStatus | ZYV_FILTER_BACKUP, section), 0);
    ASSERT_EQ(Register(watch, ZYV_SESSION_RECORDED, 2, kConnectStatus, section), 0);
    ASSERT_EQ(low.GetSession(), high.GetSession());
    ASSERT_TRUE(PumpUntil([&] { return low.Has("backup 0") && high.Has("backup 0"); }))
        << ::testing::PrintToString(low.log) << ::testing::PrintToString(high.log);
    EXPECT_FALSE(watch.Has("backup 0")) << "a window that asked for no backup";
    // Only the upper channel has recordings: the NVR backs up only when it was asked for it.
    ASSERT_TRUE(
        sim->WaitFor([](const nvrsim::NvrSimStats& s) { return s.backupsDone >= 1; }, std::chrono::milliseconds(30000)))
        << "backup requests " << Requests(0x05010016);
    low.UnRegisteration();
    ASSERT_TRUE(PumpUntil([&] { return watch.Has("backupstop 0"); })) << ::testing::PrintToString(watch.log);
    EXPECT_EQ(Requests(0x0501000E), 0u) << "the other channel's backup still runs";
    high.RemoveFilter(ZYV_FILTER_BACKUP);
    ASSERT_TRUE(PumpUntil([&] { return high.Has("backupstop 0"); })) << ::testing::PrintToString(high.log);
    EXPECT_TRUE(sim->WaitFor([](const nvrsim::NvrSimStats& s) {
        auto it = s.requests.find(0x0501000E);
        return it != s.requests.end() && it->second == 1;
    }));
    high.UnRegisteration();
    watch.UnRegisteration();
}

// A camera that changes under a live channel is started again.
TEST_F(RecordedTest, ChangedCameraRestartsLiveVideo) {
    cfg.channelCount = 4;
    StartSim(false);
    RecNotification n;
    n.SetChannel(3);
    n.SetFilter(0x3233);
    ASSERT_EQ(n.Registeration(kModel, "127.0.0.1", sim->ControlPort(), 1), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("video 0"); })) << ::testing::PrintToString(n.log);
    nvrsim::CameraInfo cam;
    cam.name = "Yard";
    cam.address = "10.0.0.7";
    sim->SetCamera(3, cam);
    ASSERT_EQ(sim->NotifyCameraChanged(3), 1);
    ASSERT_TRUE(PumpUntil([&] { return n.Count("video 0") >= 2; })) << ::testing::PrintToString(n.log);
    EXPECT_EQ(std::string(n.GetDP()->NVRAssignName(n.GetSession(), 3)), "Yard");
    n.UnRegisteration();
}

}  // namespace

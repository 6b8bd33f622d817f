// The NVR plug-in through the plug-in manager, against the simulated NVR:
// loading, connecting, live video drawn offscreen and events.
#include <zyvtest/PluginTest.h>
#include <zyvtest/ScratchFolder.h>
#include <win/module.h>
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <nvrsim/NvrSim.h>
#include <win/nullaudio.h>
#include <win/roots.h>
#include <zyvdpm/ZyvDPM.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kModel = 0x00010016;
constexpr int kW = 352, kH = 240;

std::string TempDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-ulvastre");
    return dir;
}

std::string ModulePath() { return zyvtest::BuiltFile("plugins/Ulvastre.so"); }

// A setting of the loaded module.
void SetConnectTimeoutMs(int ms) {
    HMODULE m = GetModuleHandleA(ModulePath().c_str());
    ASSERT_NE(m, nullptr);
    auto fn = zyv::GetProc<void (*)(int)>(m, "UlvastreSetConnectTimeoutMs");
    ASSERT_NE(fn, nullptr);
    fn(ms);
}

class LogNotification : public zyvtest::LoggingNotification {
public:
    std::string user = "admin", password = "4321";
    std::vector<std::pair<int, int>> events;  // code, argument
    int draws = 0;

    void OnRequireAuthentication(CString& u, CString& p) override {
        u = user.c_str();
        p = password.c_str();
    }
    void OnConnect(ZYV_RESULT r) override { log.push_back("connect " + Hex(r)); }
    void OnDisconnect(ZYV_RESULT r) override { log.push_back("disconnect " + Hex(r)); }
    void OnLiveVideoStart(ZYV_RESULT r) override { log.push_back("video " + Hex(r)); }
    void OnLiveVideoStop(ZYV_RESULT r) override { log.push_back("videostop " + Hex(r)); }
    void OnZyvNVRStatus(ZYV_RESULT r) override { log.push_back("status " + Hex(r)); }
    void OnRelayOut(ZYV_RESULT r) override { log.push_back("relay " + Hex(r)); }
    void OnEvent(int, unsigned short, int code, int argument) override { events.emplace_back(code, argument); }
    void OnRedraw() override { ++draws; }
    // Encoded frames as the manager hands them on (its own copies).
    struct Frame {
        int channel, live, type, flags;
        std::string head;
    };
    std::vector<Frame> frames;
    void OnLiveVideoEncData(ZYV_ENC_DATA* d) override {
        frames.push_back({d->wChannel, d->bLive, d->bFrameType, d->wEventFlag,
                          std::string(reinterpret_cast<const char*>(d->pEncData), d->nEncSize > 4 ? 4 : 0)});
    }
    bool HasFlag(int flag) const {
        for (const auto& f : frames)
            if (f.flags & flag) return true;
        return false;
    }
    bool HasEvent(int code) const {
        for (const auto& e : events)
            if (e.first == code) return true;
        return false;
    }
};

class UlvastreTest : public zyvtest::PluginTest {
protected:
    UlvastreTest() : PluginTest(ModulePath()) {}
    void SetUp() override {
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        cfg.password = "4321";
        cfg.channelCount = 4;
        cfg.relayCount = 2;
    }
    void StopPeers() override {
        if (sim) sim->Stop();
    }
    void StartSim(bool media = false) {
        if (media) cfg.mediaFolder = TempDir() + "/media";
        sim = std::make_unique<nvrsim::NvrSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(&err)) << err;
    }
    ZYV_RESULT Register(LogNotification& n, int channel, int filter) {
        n.SetChannel(channel);
        n.SetFilter(filter);
        return n.Registeration(kModel, "127.0.0.1", sim->ControlPort(), 1);
    }

    nvrsim::NvrSimConfig cfg;
    std::unique_ptr<nvrsim::NvrSim> sim;
};

TEST_F(UlvastreTest, LoadsAndServesTheNvrModel) {
    ASSERT_EQ(m_dpm->GetCount(), 1);
    EXPECT_TRUE(m_dpm->GetLoadErrors().empty());
    const int index = m_dpm->FindFromModelID(kModel);
    ASSERT_GE(index, 0);
    CZyvDP* dp = m_dpm->GetAt(index);
    ASSERT_NE(dp, nullptr);
    CZyvModelSpec* spec = dp->GetDPModelSpec().Get(kModel);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->GetBasicSpec().GetModelID(), kModel);
    EXPECT_EQ(spec->GetChannelSpec().GetCountChannel(), 64);
    // Described once, so the model lists show it once; the id the client's
    // device manager composes for it (vendor code 0, a type-1 model, number
    // 0x16) names the same description.
    EXPECT_EQ(dp->GetDPModelSpec().GetCount(), 1);
    EXPECT_EQ(dp->GetDPModelSpec().GetAt(0), spec);
    EXPECT_EQ(dp->GetDPModelSpec().Get(0x816), spec);
    EXPECT_EQ(m_dpm->FindFromModelID(0x816), index);
    EXPECT_EQ(dp->GetDPModelSpec().Get(0x817), nullptr);
    // Preset and tour operations are not served by the NVR.
    ZYV_PTZ_PRESET preset{};
    EXPECT_EQ(dp->SetPTZPreset(nullptr, 1, preset), (long)ZYV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(dp->GetPTZTourInfo(nullptr, 1), (long)ZYV_ERR_NOT_SUPPORTED);
}

// The connect chain ends in one connect report: success with the right login,
// the login refusal otherwise, a failure when the NVR refuses every login or
// never answers; none of them leaves the session connecting.
TEST_F(UlvastreTest, ConnectResults) {
    struct Case {
        const char* name;
        const char* password;
        nvrsim::FaultKind fault;
        const char* expect;
    } cases[] = {
        {"right login", "4321", nvrsim::FaultKind::None, "connect 0"},
        {"wrong password", "1234", nvrsim::FaultKind::None, "connect 80000001"},
        {"login refused", "4321", nvrsim::FaultKind::RefuseLogin, "connect 80000001"},
        {"silent NVR", "4321", nvrsim::FaultKind::Silent, "connect 80000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the silent NVR is to run into the timeout; the others answer,
        // however long a loaded machine takes for it.
        SetConnectTimeoutMs(c.fault == nvrsim::FaultKind::Silent ? 1500 : 30000);
        cfg.fault.kind = c.fault;
        StartSim();
        {
            LogNotification n;
            n.password = c.password;
            ASSERT_EQ(Register(n, 1, 0x30), 0);
            ASSERT_TRUE(PumpUntil([&] { return !n.log.empty(); })) << "no connect report";
            EXPECT_EQ(n.log.front(), c.expect);
            if (std::string(c.expect) == "connect 0") {
                EXPECT_EQ(n.GetConnectionFlag(), ZYV_CONN_CONNECTED);
                CZyvDP* dp = n.GetDP();
                CZyvSession* s = n.GetSession();
                // The assignment table of the NVR: cameras 1..4 only.
                EXPECT_NE(dp->NVRAssignModelID(s, 1), 0xFFFBFF);
                EXPECT_EQ(dp->NVRAssignModelID(s, 5), 0xFFFBFF);
                EXPECT_EQ(dp->NVRAssignChannel(s, 2), 1);
                ZYV_CONNECTION_INFO info;
                EXPECT_EQ(dp->NVRAssignConnectionInfo(s, 3, info), 0);
                EXPECT_EQ(dp->NVRAssignConnectionInfo(s, 9, info), (long)ZYV_ERR_CHANNEL_NOT_AVAILABLE);
                EXPECT_EQ(dp->IsRelayEnable(s, 2), 0);
                EXPECT_EQ(dp->IsRelayEnable(s, 3), (long)ZYV_ERR_CHANNEL_NOT_AVAILABLE);
            } else {
                EXPECT_NE(n.GetConnectionFlag(), ZYV_CONN_CONNECTING);
            }
            n.UnRegisteration();
        }
        sim->Stop();
        sim.reset();
    }
}

// Live video of a channel is decoded and drawn into a window; a channel the
// NVR has no camera on is answered as not available.
TEST_F(UlvastreTest, LiveVideoIsDrawnAndAMissingCameraIsRefused) {
    StartSim(true);
    MakeHost(kW, kH);
    LogNotification n, missing;
    ASSERT_EQ(Register(n, 2, 0x3233), 0);
    n.EnableVideoRender(RECT{0, 0, kW, kH}, host);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("video 0"); })) << ::testing::PrintToString(n.log);
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 3; })) << "frames drawn: " << n.draws;
    EXPECT_EQ(n.GetVideoSize().cx, kW);
    // Each frame is its channel's own live frame, its data the H.264 stream
    // behind the NVR's frame header, with key frames marked.
    ASSERT_TRUE(PumpUntil([&] { return n.frames.size() >= 3; }));
    bool key = false;
    for (const auto& f : n.frames) {
        EXPECT_EQ(f.channel, 2);
        EXPECT_EQ(f.live, 1);
        EXPECT_TRUE(f.head == std::string("\0\0\0\1", 4) || f.head.compare(0, 3, std::string("\0\0\1", 3)) == 0);
        key |= f.type == 1;
    }
    EXPECT_TRUE(key);
    // A motion condition of the channel travels in its frames' event flags.
    EXPECT_FALSE(n.HasFlag(0x1));
    ASSERT_EQ(sim->InjectEvent(1, 2), 1);
    ASSERT_TRUE(PumpUntil([&] { return n.HasFlag(0x1); }));
    ASSERT_EQ(Register(missing, 7, 0x3233), 0);
    ASSERT_TRUE(PumpUntil([&] { return missing.Has("video 800003EA"); })) << ::testing::PrintToString(missing.log);
    missing.UnRegisteration();
    n.DisableVideoRender();
    n.UnRegisteration();
}

// NVR events come as the manager's event codes; camera changes as 103.
TEST_F(UlvastreTest, EventsAreTranslated) {
    StartSim();
    LogNotification n;
    ASSERT_EQ(Register(n, 3, 0x30), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); })) << ::testing::PrintToString(n.log);
    // Each NVR event kind with the reports it gives, in order. The camera-off
    // kind (13) first ends every condition still on for the channel.
    typedef std::vector<std::pair<int, int>> Reports;
    struct Case {
        std::uint32_t kind;
        Reports reports;
    } cases[] = {
        {1, {{19, 0}}},   {2, {{20, 0}}}, {3, {{25, 3}}},
        {7, {{21, 0}}},   {9, {{23, 0}}}, {13, {{26, 3}, {24, 0}, {22, 0}, {100, 0}}},
        {14, {{101, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        n.events.clear();
        ASSERT_EQ(sim->InjectEvent(c.kind, 3), 1);
        ASSERT_TRUE(PumpUntil([&] { return n.events.size() >= c.reports.size(); }));
        EXPECT_EQ(n.events, c.reports);
    }
    n.events.clear();
    nvrsim::CameraInfo cam;
    cam.name = "Gate";
    cam.address = "10.0.0.9";
    sim->SetCamera(3, cam);
    ASSERT_EQ(sim->NotifyCameraChanged(3), 1);
    ASSERT_TRUE(PumpUntil([&] { return n.HasEvent(103); }));
    EXPECT_EQ(std::string(n.GetDP()->NVRAssignName(n.GetSession(), 3)), "Gate");
    n.UnRegisteration();
}

}  // namespace

namespace {

// Camera commands reach the NVR with the tile's channel and the command code
// unchanged; a relay switch is answered by the NVR's reply.
TEST_F(UlvastreTest, CameraControlAndRelay) {
    StartSim();
    LogNotification n;
    ASSERT_EQ(Register(n, 2, 0x30), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); })) << ::testing::PrintToString(n.log);
    struct Case {
        int code, speed, preset;
        std::uint32_t command;
        std::uint16_t value;
    } cases[] = {{3, 5, 0, 3, 5},   {10, 2, 0, 10, 2}, {14, 1, 0, 14, 1}, {17, 0, 0, 17, 0},
                 {19, 0, 7, 19, 7}, {20, 0, 2, 20, 2}, {0, 4, 0, 0, 4},   {99, 4, 0, 0, 4}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.code);
        EXPECT_EQ(n.ControlPTZ(c.code, c.speed, c.preset), 0);
        ASSERT_TRUE(sim->WaitFor([&](const nvrsim::NvrSimStats& s) { return s.controls.size() > i; }));
        const nvrsim::ControlCommand got = sim->Stats().controls[i];
        EXPECT_EQ(got.channel, 2u);
        EXPECT_EQ(got.command, c.command);
        EXPECT_EQ(got.value, c.value);
    }
    EXPECT_EQ(n.RelayOut(2, 1, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("relay 0"); })) << ::testing::PrintToString(n.log);
    auto relays = sim->Stats().relays;
    EXPECT_EQ(relays[2], 1);
    n.UnRegisteration();
}

// An NVR that drops every connection is reconnected, and its live video comes back.
TEST_F(UlvastreTest, ReconnectsAfterADrop) {
    m_dpm->SetReconnectOption(0x80);
    StartSim(true);
    MakeHost(kW, kH);
    LogNotification n;
    ASSERT_EQ(Register(n, 1, 0x3233), 0);
    n.EnableVideoRender(RECT{0, 0, kW, kH}, host);
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 2; })) << ::testing::PrintToString(n.log);
    sim->DropConnections();
    ASSERT_TRUE(PumpUntil([&] { return n.Has("disconnect 80000001"); })) << ::testing::PrintToString(n.log);
    const int before = n.draws;
    ASSERT_TRUE(PumpUntil([&] {
        int connects = 0;
        for (const auto& l : n.log) connects += l == "connect 0";
        return connects >= 2 && n.draws >= before + 2;
    })) << ::testing::PrintToString(n.log);
    EXPECT_GE(sim->Stats().logins, 2u);
    n.DisableVideoRender();
    n.UnRegisteration();
}

// An NVR that stops (closing its connections in order) and starts again on
// its port: the session is reported lost, then connects and plays again.
TEST_F(UlvastreTest, ReconnectsAfterTheNvrStopsAndStartsAgain) {
    m_dpm->SetReconnectOption(0x81);
    StartSim(true);
    MakeHost(kW, kH);
    LogNotification n;
    ASSERT_EQ(Register(n, 1, 0x3233), 0);
    n.EnableVideoRender(RECT{0, 0, kW, kH}, host);
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 2; })) << ::testing::PrintToString(n.log);
    cfg.controlPort = sim->ControlPort();
    sim->Stop();
    ASSERT_TRUE(PumpUntil([&] { return n.Has("disconnect 80000001"); })) << ::testing::PrintToString(n.log);
    const int before = n.draws;
    StartSim(true);
    ASSERT_TRUE(PumpUntil([&] {
        int connects = 0;
        for (const auto& l : n.log) connects += l == "connect 0";
        return connects >= 2 && n.draws >= before + 2;
    })) << ::testing::PrintToString(n.log);
    n.DisableVideoRender();
    n.UnRegisteration();
}

}  // namespace

namespace {

// G.711 mu-law as the standard gives it.
int16_t MuLaw(uint8_t u) {
    u = static_cast<uint8_t>(~u);
    const int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

// The NVR's live sound of a channel, decoded by the plug-in, is what the speaker plays.
TEST_F(UlvastreTest, LiveSoundIsDecodedAndPlayed) {
    setenv("ZYV_AUDIO", "null", 1);
    zyv::nullaudio::Reset();
    zyv::nullaudio::SetPacing(false);
    StartSim(true);
    LogNotification n;
    ASSERT_EQ(Register(n, 2, 0x30), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); })) << ::testing::PrintToString(n.log);
    ASSERT_EQ(n.EnableAudioRender(), ZYV_OK);
    ASSERT_TRUE(zyv::nullaudio::WaitPlayed(4000, 30000));
    const auto played = zyv::nullaudio::Played();
    // The clip's sound, decoded here, twice over for the wrap of the loop.
    std::vector<int16_t> clip;
    for (int round = 0; round < 2; ++round)
        for (const auto& frame : sim->Media()->Audio())
            for (uint8_t u : frame) clip.push_back(MuLaw(u));
    std::vector<int16_t> got(played.size() / 2);
    std::memcpy(got.data(), played.data(), got.size() * 2);
    ASSERT_GE(got.size(), 256u);
    bool found = false;
    for (size_t at = 0; !found && at + 256 <= clip.size(); ++at)
        found = std::equal(got.begin(), got.begin() + 256, clip.begin() + static_cast<long>(at));
    EXPECT_TRUE(found) << "the played samples are not the clip's sound";
    n.DisableAudioRender();
    n.UnRegisteration();
    zyv::nullaudio::Reset();
}

}  // namespace

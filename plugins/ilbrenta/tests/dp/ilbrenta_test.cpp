// The Panasonic-style camera plug-in through the plug-in manager, against
// the simulated camera on loopback: the connection check and the format
// switch, Motion-JPEG and MPEG-4 live video drawn, audio decoded, camera
// control, presets, the relay, sensor events, a camera that drops and comes
// back, and cameras that answer garbage or nothing.
#include <zyvtest/PluginTest.h>
#include <zyvtest/ScratchFolder.h>
#include <win/module.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mfc/afxwin.h>
#include <win/roots.h>
#include <zyvdpm/ZyvDPM.h>

#include "camkit/Media.h"
#include "httpcam/HttpCam.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kCamera = 0x00000501;
constexpr int kJpegCamera = 0x00000502;
constexpr int kW = 320, kH = 240;
constexpr const char* kPassword = "s3cret";

std::string TempDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-ilbrenta");
    return dir;
}

std::string ModulePath() { return zyvtest::BuiltFile("plugins/Ilbrenta.so"); }

template <class F>
F Export(const char* name) {
    HMODULE m = GetModuleHandleA(ModulePath().c_str());
    return m ? zyv::GetProc<F>(m, name) : nullptr;
}

class LogNotification : public zyvtest::LoggingNotification {
public:
    unsigned short rtspPort = 0;
    std::string password = kPassword;
    std::vector<std::string> jpegs;  // Motion-JPEG frames as they reached the manager
    std::vector<int> codecs;
    std::vector<ZYV_PTZ_PRESET> presets;
    int draws = 0;

    void OnRequireAuthentication(CString& user, CString& pw) override {
        user = "admin";
        pw = password.c_str();
    }
    void OnRequirePort(unsigned short* ports, int count) override {
        if (count > 0) ports[0] = rtspPort;
    }
    void OnConnect(ZYV_RESULT r) override { log.push_back("connect " + Hex(r)); }
    void OnDisconnect(ZYV_RESULT r) override { log.push_back("disconnect " + Hex(r)); }
    void OnLiveVideoStart(ZYV_RESULT r) override { log.push_back("video " + Hex(r)); }
    void OnLiveAudioStart(ZYV_RESULT r) override { log.push_back("audio " + Hex(r)); }
    void OnMicStart(ZYV_RESULT r) override { log.push_back("mic " + Hex(r)); }
    void OnLiveVideoEncData(ZYV_ENC_DATA* d) override {
        codecs.push_back(d->nCodecID);
        if (d->nCodecID == 8 && jpegs.size() < 4)
            jpegs.emplace_back(reinterpret_cast<const char*>(d->pEncData), static_cast<size_t>(d->nEncSize));
    }
    void OnControlPTZ(ZYV_RESULT r) override { log.push_back("ptz " + Hex(r)); }
    void OnRelayOut(ZYV_RESULT r) override { log.push_back("relay " + Hex(r)); }
    void OnSetPTZPreset(ZYV_RESULT r) override { log.push_back("store " + Hex(r)); }
    void OnRemovePTZPreset(ZYV_RESULT r) override { log.push_back("clear " + Hex(r)); }
    void OnGetPTZPresetInfo(ZYV_RESULT r, int, CDequeue<ZYV_PTZ_PRESET>* list) override {
        presets.clear();
        for (int i = 0; list && i < list->GetCount(); ++i) presets.push_back(*list->GetAt(i));
        log.push_back("presets " + Hex(r));
    }
    void OnEvent(int, unsigned short, int code, int argument) override {
        log.push_back("event " + std::to_string(code) + " " + std::to_string(argument));
    }
    void OnRedraw() override { ++draws; }
};

struct AudioTap {
    std::mutex lock;
    std::vector<int16_t> pcm;
    static void On(void* self, int, const int16_t* p, int n) {
        auto* t = static_cast<AudioTap*>(self);
        std::lock_guard<std::mutex> g(t->lock);
        if (t->pcm.size() < 16000) t->pcm.insert(t->pcm.end(), p, p + n);
    }
    size_t Size() {
        std::lock_guard<std::mutex> g(lock);
        return pcm.size();
    }
};

class IlbrentaTest : public zyvtest::PluginTest {
protected:
    IlbrentaTest() : PluginTest(ModulePath()) {}
    static void SetUpTestSuite() {
        httpcam::HttpCamConfig c;
        c.password = kPassword;
        c.mediaFolder = TempDir() + "/media";
        c.clipSeconds = 8;
        c.jpegPictures = 1;  // every pushed picture the same: any frame compares with any
        c.pushFps = 20;
        cam_ = new httpcam::HttpCam(c);
        started_ = cam_->Start(&error_);
    }
    static void TearDownTestSuite() {
        delete cam_;
        cam_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << error_;
        cam_->SetFault(camkit::HttpFault{});
        cam_->ReleaseStalled();
        cam_->SetPushFault(httpcam::PushFault::None);
        cam_->SetFormat("MPEG-4");
        cam_->SetAudioInput(true);
        cam_->SetSensor(1, false);
        cam_->SetSensor(2, false);
        cam_->SetMotion(false);
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        auto timeout = Export<void (*)(int)>("IlbrentaSetTimeoutMs");
        ASSERT_NE(timeout, nullptr);
        timeout(10000);  // above what a sanitizer build on a loaded machine takes to answer
        MakeHost(kW, kH);
    }
    void TearDown() override {
        if (auto tap = Export<void (*)(void (*)(void*, int, const int16_t*, int), void*)>("IlbrentaSetAudioTap"))
            tap(nullptr, nullptr);
        PluginTest::TearDown();
    }
    void StopPeers() override { cam_->ReleaseStalled(); }
    CZyvModelSpec* Spec(int model) {
        CZyvDP* dp = m_dpm->GetAt(m_dpm->FindFromModelID(model));
        return dp ? dp->GetDPModelSpec().Get(model) : nullptr;
    }
    ZYV_RESULT Show(LogNotification& n, int model, int filter = 0x1033, unsigned short httpPort = 0) {
        n.rtspPort = cam_->RtspPort();
        n.SetChannel(1);
        n.SetFilter(filter);
        const ZYV_RESULT r = n.Registeration(model, "127.0.0.1", httpPort ? httpPort : cam_->HttpPort(), 1);
        if (r == 0 && (filter & ZYV_FILTER_VIDEO)) n.EnableVideoRender(RECT{0, 0, kW, kH}, host);
        return r;
    }
    // The manager has let go of every session (a new notification makes a new one).
    bool Gone() {
        return PumpUntil([&] { return m_dpm->GetSessionCount() == 0; });
    }
    static bool SeenPtz(const std::string& what) {
        return cam_->WaitFor(
            [&](const httpcam::HttpCamState& s) {
                for (const auto& p : s.ptz)
                    if (p == what) return true;
                return false;
            },
            30000);
    }

    static httpcam::HttpCam* cam_;
    static bool started_;
    static std::string error_;
};
httpcam::HttpCam* IlbrentaTest::cam_ = nullptr;
bool IlbrentaTest::started_ = false;
std::string IlbrentaTest::error_;

TEST_F(IlbrentaTest, LoadsWithItsModels) {
    EXPECT_TRUE(m_dpm->GetLoadErrors().empty());
    // A copy in any folder finds the suite's libraries (the RTSP client among them).
    EXPECT_EQ(zyvtest::UnresolvedLibrariesElsewhere(Module()), std::vector<std::string>{});
    for (int model : {kCamera, kJpegCamera}) {
        SCOPED_TRACE(model);
        CZyvModelSpec* spec = Spec(model);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->GetBasicSpec().GetModelID(), model);
        EXPECT_EQ(spec->GetChannelSpec().GetCountChannel(), 1);
        EXPECT_EQ(spec->GetChannelSpec().GetMaxSensor(), 2);
        EXPECT_TRUE(spec->GetPTZSpec().EnablePreset());
    }
}

// Pictures of the push stream reach the manager, are decoded and drawn; the
// picture shown matches ffmpeg's decoding of the same JPEG within 2 levels
// on average.
TEST_F(IlbrentaTest, MotionJpegIsDrawnAsFfmpegDecodesIt) {
    cam_->SetFormat("JPEG");
    const DWORD drawnBefore = m_dpm->GetDrawnCount();
    LogNotification n;
    ASSERT_EQ(Show(n, kJpegCamera, 0x1033), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); })) << (n.log.empty() ? "" : n.log[0]);
    ASSERT_TRUE(PumpUntil([&] { return n.draws > 3 && !n.jpegs.empty(); }));
    EXPECT_TRUE(n.Has("video 0"));
    EXPECT_EQ(n.codecs[0], 8);
    EXPECT_GT(m_dpm->GetDrawnCount(), drawnBefore);
    // The largest resolution 1280x960 asks for the 320x240 stream.
    BITMAPINFOHEADER h{};
    CBuffer bits;
    ASSERT_EQ(n.SnapShot(nullptr, &h, &bits), 0);
    ASSERT_EQ(h.biWidth, 320);
    ASSERT_EQ(h.biHeight, 240);

    const std::string jpg = TempDir() + "/frame.jpg", raw = TempDir() + "/frame.bgr";
    ASSERT_TRUE(camkit::WriteFile(jpg, n.jpegs[0]));
    const std::string cmd =
        camkit::FfmpegPath() + " -nostdin -y -v error -i " + jpg + " -f rawvideo -pix_fmt bgr24 " + raw;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string ref;
    ASSERT_TRUE(camkit::ReadFile(raw, &ref));
    ASSERT_EQ(ref.size(), size_t(320 * 240 * 3));
    const int stride = (320 * 3 + 3) & ~3;
    const BYTE* ours = static_cast<const BYTE*>(bits.GetBuffer());
    double sum = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320 * 3; ++x)
            sum += std::abs(int(ours[(239 - y) * stride + x]) - int(BYTE(ref[size_t(y) * 960 + x])));
    EXPECT_LT(sum / (320.0 * 240 * 3), 2.0);
}

// A preset video that names no codec fails the channel, and the camera
// takes no microphone: both are reported failed and nothing streams.
TEST_F(IlbrentaTest, PresetVideoWithoutCodecAndMicFail) {
    cam_->SetFormat("JPEG");
    CZyvModelPresetVideoSpec& p = Spec(kJpegCamera)->GetPresetVideoSpec();
    p.m_bEnable = TRUE;
    p.m_bCodec = TRUE;
    p.m_nCodecID = 0;
    LogNotification n;
    ASSERT_EQ(Show(n, kJpegCamera, 0x103B), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("video 80000001") && n.Has("mic 80000001"); }));
    EXPECT_FALSE(n.Has("video 0"));
    EXPECT_TRUE(n.codecs.empty());
    p = CZyvModelPresetVideoSpec();
}

// A camera delivering H.264 is switched to MPEG-4 and reported failed; the
// next attempt finds MPEG-4 and plays it over RTSP. The JPEG model too: its
// format is the one its delivery reply names.
TEST_F(IlbrentaTest, H264CameraIsSwitchedThenMpeg4PlaysOverRtsp) {
    m_dpm->SetReconnectOption(0x80 | 1);
    for (int model : {kCamera, kJpegCamera}) {
        SCOPED_TRACE(model);
        cam_->SetFormat("H.264");
        LogNotification n;
        ASSERT_EQ(Show(n, model, 0x1033), 0);
        ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); }));
        EXPECT_EQ(n.log[0], "connect 80000001");
        EXPECT_EQ(cam_->State().format, "MPEG-4");
        ASSERT_TRUE(PumpUntil([&] { return n.draws > 2 && n.codecs.size() > 2; }));
        EXPECT_TRUE(n.Has("video 0"));
        EXPECT_EQ(n.codecs[0], 13);
        BITMAPINFOHEADER h{};
        CBuffer bits;
        ASSERT_EQ(n.SnapShot(nullptr, &h, &bits), 0);
        EXPECT_EQ(h.biWidth, 1280);
        n.UnRegisteration();
        ASSERT_TRUE(Gone());
    }
}

// Over RTSP the session's own G.726 audio is played: the same tone.
TEST_F(IlbrentaTest, RtspAudioIsDecoded) {
    AudioTap tap;
    auto set = Export<void (*)(void (*)(void*, int, const int16_t*, int), void*)>("IlbrentaSetAudioTap");
    ASSERT_NE(set, nullptr);
    set(&AudioTap::On, &tap);
    LogNotification n;
    ASSERT_EQ(Show(n, kCamera, 0x1037), 0);
    ASSERT_TRUE(PumpUntil([&] { return tap.Size() >= 9600; }));
    EXPECT_EQ(cam_->State().audioStreams, 0);  // no HTTP audio stream besides
    std::lock_guard<std::mutex> g(tap.lock);
    int crossings = 0;
    for (size_t i = 801; i < 8800; ++i) crossings += (tap.pcm[i - 1] < 0) != (tap.pcm[i] < 0);
    EXPECT_NEAR(crossings, 880, 40);
}

// The audio stream's G.726 parts are decoded into the camera's 440 Hz tone.
TEST_F(IlbrentaTest, AudioIsDecodedAndADisabledInputFails) {
    cam_->SetFormat("JPEG");
    AudioTap tap;
    auto set = Export<void (*)(void (*)(void*, int, const int16_t*, int), void*)>("IlbrentaSetAudioTap");
    ASSERT_NE(set, nullptr);
    set(&AudioTap::On, &tap);
    {
        LogNotification n;
        ASSERT_EQ(Show(n, kJpegCamera, 0x1037), 0);
        ASSERT_TRUE(PumpUntil([&] { return n.Has("audio 0") && tap.Size() >= 9600; }));
    }
    ASSERT_TRUE(Gone());
    std::vector<int16_t> pcm;
    {
        std::lock_guard<std::mutex> g(tap.lock);
        pcm.assign(tap.pcm.begin() + 800, tap.pcm.begin() + 8800);  // one second past the decoder's settling
    }
    int crossings = 0;
    double energy = 0;
    for (size_t i = 1; i < pcm.size(); ++i) {
        crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
        energy += double(pcm[i]) * pcm[i];
    }
    EXPECT_NEAR(crossings, 880, 40);
    EXPECT_GT(std::sqrt(energy / pcm.size()), 1000.0);

    cam_->SetAudioInput(false);
    LogNotification off;
    ASSERT_EQ(Show(off, kJpegCamera, 0x1035), 0);
    ASSERT_TRUE(PumpUntil([&] { return off.Has("audio 80000001"); }));
    EXPECT_FALSE(off.Has("audio 0"));
}

// Camera control, the output and presets reach the camera and each is
// reported with the camera's answer; a preset name with spaces and '&' is
// carried as it was typed.
TEST_F(IlbrentaTest, ControlOutputAndPresetsReachTheCamera) {
    LogNotification n;
    ASSERT_EQ(Show(n, kCamera, 0x11), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); }));
    CZyvDP* dp = n.GetDP();
    CZyvSession* s = n.GetSession();
    const struct {
        int command, preset;
        const char* seen;
    } moves[] = {{1, 0, "PanLeft"}, {4, 0, "TiltDown"}, {9, 0, "HomePosition"}, {10, 0, "Zoom4"}, {19, 3, "Preset3"}};
    int reports = 0;
    for (const auto& m : moves) {
        SCOPED_TRACE(m.seen);
        EXPECT_EQ(dp->ControlPTZ(s, 1, m.command, 5, m.preset), 0);
        ++reports;
        ASSERT_TRUE(PumpUntil([&] { return n.Count("ptz 0") == reports; }));
    }
    for (const auto& m : moves) EXPECT_TRUE(SeenPtz(m.seen)) << m.seen;
    // Each call's request as it reached the camera (request line, query,
    // headers). Stop goes to the bare address and is not reported; the relay
    // request always names output 1, whatever relay number is given.
    const struct {
        bool ptz;
        int code, state;
        const char* target;
        const char* report;
    } requests[] = {
        {true, 2, 0, "/nphControlCamera?Direction=PanRight", "ptz 0"},
        {true, 13, 0, "/Set?Func=Focus&Kind=0&FocusMode=4&Dist=1", "ptz 0"},
        {true, 19, 0, "/nphControlCamera?Direction=Preset&PresetOperation=Move&Data=7", "ptz 0"},
        {true, 0, 0, "/", nullptr},
        {true, 17, 0, "/", nullptr},
        {false, 1, 1, "/Set?Func=Doutput&Kind=1&Data=1", "relay 0"},
        {false, 2, 0, "/Set?Func=Doutput&Kind=1&Data=0", "relay 0"},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.target);
        const size_t before = cam_->Http().Log().size();
        const std::string log = n.log.empty() ? "" : n.log.back();
        const size_t logged = n.log.size();
        EXPECT_EQ(r.ptz ? dp->ControlPTZ(s, 1, r.code, 5, 7) : dp->RelayOut(s, 1, r.code, r.state, 0), 0);
        ASSERT_TRUE(cam_->Http().WaitFor(
            [&](const std::vector<camkit::HttpLogEntry>& l) { return l.size() > before && l.back().status != 401; },
            30000));
        const auto e = cam_->Http().Log().back();
        EXPECT_EQ(e.method + " " + e.target + " " + e.version, std::string("GET ") + r.target + " HTTP/1.0");
        std::vector<std::string> names;
        for (const auto& [name, value] : e.headers) {
            names.push_back(name);
            if (name == "user-agent") EXPECT_EQ(value, "Zyvora Tech HTTP Module");
            if (name == "pragma") EXPECT_EQ(value, "no-cache");
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"authorization", "host", "pragma", "user-agent"}));
        if (r.report) {
            ASSERT_TRUE(PumpUntil([&] { return n.log.size() > logged; }));
            EXPECT_EQ(n.log.back(), r.report);
        }
    }
    // A request that raised no report left nothing behind either.
    EXPECT_EQ(n.Count("ptz 0"), reports + 3);
    EXPECT_FALSE(n.Has("ptz 80000005"));
    EXPECT_FALSE(cam_->State().relays.at(0));

    ZYV_PTZ_PRESET p{};
    p.nNumber = 0;
    EXPECT_EQ(dp->SetPTZPreset(s, 1, p), ZYV_ERR_INVALID_ARG);
    p.nNumber = 4;
    std::strcpy(p.szName, "Gate & door 50%");
    EXPECT_EQ(dp->SetPTZPreset(s, 1, p), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("store 0") || n.Has("store 80000001"); }));
    EXPECT_TRUE(n.Has("store 0"));
    EXPECT_EQ(cam_->State().presets[4], "Gate & door 50%");

    EXPECT_EQ(dp->GetPTZPresetInfo(s, 1, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("presets 0"); }));
    ASSERT_EQ(n.presets.size(), 20u);
    EXPECT_EQ(n.presets[3].nNumber, 4);
    EXPECT_STREQ(n.presets[3].szName, "Gate & door 50%");

    EXPECT_EQ(dp->RemovePTZPreset(s, 1, p), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("clear 0"); }));
    EXPECT_EQ(cam_->State().presets[4], "");

    // A name longer than the field, set on the camera's own pages, is cut at
    // a character boundary: 40 two-byte letters keep 31 of them, not 31 and a half.
    std::string letters;
    for (int i = 0; i < 40; ++i) letters += "Ж";
    cam_->SetPresetName(5, letters);
    EXPECT_EQ(dp->GetPTZPresetInfo(s, 1, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Count("presets 0") == 2; }));
    ASSERT_EQ(n.presets.size(), 20u);
    EXPECT_EQ(std::string(n.presets[4].szName), letters.substr(0, 62));
}

// The poll raises each change of a sensor input or of motion detection once.
TEST_F(IlbrentaTest, SensorAndMotionChangesRaiseEventsOnce) {
    LogNotification n;
    ASSERT_EQ(Show(n, kCamera, 0x31), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); }));
    cam_->SetSensor(1, true);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("event 25 1"); }));
    cam_->SetMotion(true);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("event 19 0"); }));
    cam_->SetSensor(1, false);
    cam_->SetMotion(false);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("event 26 1") && n.Has("event 20 0"); }));
    EXPECT_EQ(n.Count("event 25 1"), 1);
    EXPECT_EQ(n.Count("event 19 0"), 1);
    EXPECT_FALSE(n.Has("event 25 2"));
}

// A camera that drops while its video plays is reported lost and, once it
// listens again, reconnected with its video.
TEST_F(IlbrentaTest, CameraThatDropsAndComesBackIsReconnected) {
    m_dpm->SetReconnectOption(0x80 | 1);
    for (int model : {kJpegCamera, kCamera}) {
        SCOPED_TRACE(model == kCamera ? "MPEG-4 over RTSP" : "Motion-JPEG");
        cam_->SetFormat(model == kCamera ? "MPEG-4" : "JPEG");
        LogNotification n;
        ASSERT_EQ(Show(n, model, 0x1033), 0);
        ASSERT_TRUE(PumpUntil([&] { return n.codecs.size() > 2; }));
        cam_->Drop();
        ASSERT_TRUE(PumpUntil([&] { return n.Has("disconnect 80000001"); }));
        ASSERT_TRUE(cam_->ComeBack(&error_)) << error_;
        const size_t before = n.codecs.size();
        ASSERT_TRUE(PumpUntil([&] { return n.Count("connect 0") >= 2 && n.codecs.size() > before + 2; }));
        n.UnRegisteration();
        ASSERT_TRUE(Gone());
    }
}

// Garbage, a stalled answer and a refused connection each give a failed
// connect within the timeout; a wrong password as well.
TEST_F(IlbrentaTest, GarbageSilenceOrRefusalGiveAFailedConnect) {
    Export<void (*)(int)>("IlbrentaSetTimeoutMs")(500);
    const struct {
        const char* name;
        camkit::HttpFaultKind fault;
        const char* password;
    } cases[] = {{"garbage", camkit::HttpFaultKind::Garbage, kPassword},
                 {"stall", camkit::HttpFaultKind::Stall, kPassword},
                 {"reset", camkit::HttpFaultKind::Reset, kPassword},
                 {"password", camkit::HttpFaultKind::None, "wrong"}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        camkit::HttpFault f;
        f.kind = tc.fault;
        cam_->SetFault(f);
        LogNotification n;
        n.password = tc.password;
        ASSERT_EQ(Show(n, kCamera, 0x11), 0);
        ASSERT_TRUE(PumpUntil([&] { return !n.log.empty(); }));
        EXPECT_EQ(n.log[0], "connect 80000001");
        EXPECT_NE(n.GetConnectionFlag(), ZYV_CONN_CONNECTED);
        n.UnRegisteration();
        cam_->ReleaseStalled();
        ASSERT_TRUE(Gone());
    }
}

// Parts announcing a negative length, or more than they hold, are dropped
// and the stream goes on; sound parts afterwards play again.
TEST_F(IlbrentaTest, BadPushLengthsAreDropped) {
    cam_->SetFormat("JPEG");
    for (auto fault : {httpcam::PushFault::NegativeLength, httpcam::PushFault::LongLength}) {
        SCOPED_TRACE(fault == httpcam::PushFault::NegativeLength ? "negative" : "long");
        cam_->SetPushFault(fault);
        LogNotification n;
        ASSERT_EQ(Show(n, kJpegCamera, 0x1033), 0);
        ASSERT_TRUE(PumpUntil([&] { return n.Has("video 0"); }));
        const uint64_t parts = cam_->State().pushParts;
        ASSERT_TRUE(cam_->WaitFor([&](const httpcam::HttpCamState& s) { return s.pushParts >= parts + 5; }, 30000));
        PumpUntil([] { return false; }, 4);
        EXPECT_TRUE(n.codecs.empty());
        EXPECT_EQ(n.draws, 0);
        cam_->SetPushFault(httpcam::PushFault::None);
        ASSERT_TRUE(PumpUntil([&] { return !n.codecs.empty(); }));
        n.UnRegisteration();
        ASSERT_TRUE(Gone());
    }
}

}  // namespace

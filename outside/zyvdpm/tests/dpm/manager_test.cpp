// The manager with the test plug-in: loading, sessions, callbacks, live video
// drawn into a window, reconnects, events, snapshots, recording, drop rules.
#include <cstdlib>
#include <mfc/afxwin.h>
#include <win/nullaudio.h>
#include <zyvrender/ZyvAudioRender.h>
#include <zyvrender/ZyvVideoRender.h>

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>

#include "dpm/dpm_fixture.h"
#include "ui/ui.h"

using namespace dpmtest;

namespace {

// Mean and worst absolute channel difference of a BGRA picture against the reference.
struct Diff {
    double mean = 1e9;
    int worst = 1 << 30;
    double within24 = 0;  // share of samples off by at most 24
};

template <class Get>
Diff Compare(const std::vector<uint8_t>& ref, Get get) {
    Diff d;
    if (ref.empty()) return d;
    double sum = 0;
    long near = 0, n = 0;
    d.worst = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c) {
                const int a = ref[(static_cast<size_t>(y) * kW + x) * 4 + c];
                const int e = std::abs(a - get(x, y, c));
                sum += e;
                d.worst = std::max(d.worst, e);
                near += e <= 24;
                ++n;
            }
    d.mean = sum / n;
    d.within24 = static_cast<double>(near) / n;
    return d;
}

}  // namespace

// ---- loading ----

TEST_F(DpmTest, LoaderReportsBrokenModulesAndKeepsTheOthers) {
    const std::string dir = m_dpm->GetPluginFolder();
    { std::ofstream(dir + "/broken.so") << "not a module"; }
    // A real shared library without the export.
    std::filesystem::create_symlink(std::string(std::getenv("ZYV_BIN_DIR")) + "/libZyvCodec.so", dir + "/noexport.so");
    std::filesystem::create_symlink(dir + "/missing-target.so", dir + "/dangling.so");
    EXPECT_EQ(m_dpm->LoadAllDP(), 1);
    const auto errors = m_dpm->GetLoadErrors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("broken.so"), std::string::npos);
    EXPECT_NE(errors[1].find("dangling.so"), std::string::npos);
    EXPECT_NE(errors[2].find("noexport.so"), std::string::npos);
    EXPECT_NE(errors[2].find("GetZyvDPInterface"), std::string::npos);

    // The same module loaded again is one plug-in.
    CZyvDP* dp = m_dpm->GetAt(0);
    EXPECT_EQ(m_dpm->LoadDP(PluginModule().c_str()), dp);
    EXPECT_EQ(m_dpm->GetCount(), 1);
    EXPECT_EQ(m_dpm->LoadDP(kModel), dp);
    EXPECT_EQ(m_dpm->GetAt(1), nullptr);
    EXPECT_NE(dp->GetDPInstance(), nullptr);
    // Each module's own version record; the flag follows the build.
    EXPECT_STREQ(dp->GetModVersion().GetFileVersion(), "1,0,0,7");
    EXPECT_STREQ(m_dpm->GetModVersion().GetFileVersion(), "1,0,2,15");
#ifdef NDEBUG
    EXPECT_TRUE(m_dpm->GetModVersion().IsReleaseModule());
#else
    EXPECT_FALSE(m_dpm->GetModVersion().IsReleaseModule());
#endif
}

TEST_F(DpmTest, ModelSpecsAndUnknownModels) {
    CZyvDP* dp = m_dpm->GetAt(0);
    ASSERT_NE(dp, nullptr);
    CZyvModelSpec* spec = dp->GetDPModelSpec().Get(kModel);
    ASSERT_NE(spec, nullptr);
    EXPECT_STREQ(spec->GetBasicSpec().GetModelName(), "Test camera");
    EXPECT_EQ(spec->GetBasicSpec().GetModelID(), kModel);
    EXPECT_EQ(dp->GetDPModelSpec().GetAt(0), spec);
    EXPECT_EQ(dp->GetDPModelSpec().Get(0x1234), nullptr);
    EXPECT_EQ(m_dpm->FindFromModelID(0x1234), -1);

    LogNotification n;
    n.SetFilter(0x3233);
    EXPECT_EQ(n.Registeration(0x1234, "x", 1, 1), ZYV_ERR_NO_MODELSPEC);
    EXPECT_EQ(n.GetSession(), nullptr);
    EXPECT_EQ(n.GetModelID(), ZYV_MODELID_NONE);
}

// ---- live video ----

TEST_F(DpmTest, LiveVideoIsDrawnIntoTheWindowWithTheSourcePixels) {
    LogNotification n;
    ASSERT_EQ(Show(n), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 5; }));
    const std::vector<std::string> head(n.log.begin(), n.log.begin() + std::min<size_t>(4, n.log.size()));
    EXPECT_EQ(head, (std::vector<std::string>{"reg", "try", "connect 0", "video 0"}));
    for (auto id : n.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(n.osdInits, 1);
    EXPECT_EQ(n.GetConnectionFlag(), ZYV_CONN_CONNECTED);
    EXPECT_TRUE(n.GetSession()->GetChannelState(1) & ZYV_CHSTATE_VIDEO);
    EXPECT_EQ(n.GetDiagCodecID(), 28);
    EXPECT_EQ(n.GetVideoSize().cx, kW);
    EXPECT_STREQ(CZyvCodec::CodecID2String(n.GetDiagCodecID()), "H.264");

    // What the window shows: grab the render window's widget.
    QWidget* w = zyv::ui::WidgetOf(n.GetVideoRenderWnd()->GetSafeHwnd());
    ASSERT_NE(w, nullptr);
    QImage shot = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shot.width(), kW);
    ASSERT_EQ(shot.height(), kH);
    const auto ref = BarsReference();
    ASSERT_FALSE(ref.empty());
    // Tolerance: the same decoder, different YUV to RGB paths (chroma upsampling).
    const Diff d = Compare(ref, [&](int x, int y, int c) {
        const QRgb p = shot.pixel(x, y);
        return c == 0 ? qBlue(p) : c == 1 ? qGreen(p) : qRed(p);
    });
    EXPECT_LT(d.mean, 4.0);
    EXPECT_GT(d.within24, 0.98);

    n.UnRegisteration();
    EXPECT_EQ(n.log.back(), "unreg");
    EXPECT_EQ(n.GetVideoRenderWnd(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_dpm->GetSessionCount() == 0; }));
}

TEST_F(DpmTest, ScaledWindowShowsTheBarsInPlace) {
    LogNotification n;
    n.SetChannel(2);
    n.SetFilter(0x3233);
    ASSERT_EQ(n.Registeration(kModel, BarsFile().c_str(), 50, 1), ZYV_OK);
    ASSERT_TRUE(n.EnableVideoRender(RECT{0, 0, kW / 2, kH / 2}, host));
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 3; }));
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(n.GetVideoRender()->CopyDrawn(px, w, h));
    ASSERT_EQ(w, kW / 2);
    ASSERT_EQ(h, kH / 2);
    // The picture came scaled down to the window by the decoding thread, and numbered.
    const CZyvPicturePtr last = n.GetVideoRender()->GetLastPicture();
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last->GetShrunk(kW / 2, kH / 2), nullptr);
    EXPECT_GT(last->m_nFrame, 0u);
    const auto ref = BarsReference();
    // Bar centres (away from the edges) keep their colour when scaled down.
    for (int bar = 0; bar < 7; ++bar) {
        const int rx = kW * (2 * bar + 1) / 14, ry = kH / 3;
        const uint32_t p = px[static_cast<size_t>(ry / 2) * w + rx / 2];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(static_cast<int>((p >> (8 * c)) & 0xFF), ref[(static_cast<size_t>(ry) * kW + rx) * 4 + c], 12)
                << "bar " << bar << " channel " << c;
    }
}

TEST_F(DpmTest, NotificationsOfOneDeviceShareOneSession) {
    LogNotification a, b, c;
    ASSERT_EQ(Show(a, 1), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return a.draws >= 2; }));
    b.SetChannel(1);
    b.SetFilter(0x3233);
    ASSERT_EQ(b.Registeration(kModel, BarsFile().c_str(), 50, 1), ZYV_OK);
    c.SetChannel(3);
    c.SetFilter(0x30);
    ASSERT_EQ(c.Registeration(a.GetSession()), ZYV_OK);
    EXPECT_EQ(b.GetSession(), a.GetSession());
    EXPECT_EQ(c.GetSession(), a.GetSession());
    EXPECT_EQ(m_dpm->GetSessionCount(), 1);
    // Joining a connected session: its own registration, connect and video start.
    ASSERT_TRUE(PumpUntil([&] { return b.Has("video 0") && c.Has("connect 0"); }));
    EXPECT_EQ(b.log, (std::vector<std::string>{"reg", "connect 0", "video 0"}));
    EXPECT_EQ(c.log, (std::vector<std::string>{"reg", "connect 0"}));
    EXPECT_EQ(Control(BarsFile(), 4), 1);  // one device connection

    CZyvSession* s = a.GetSession();
    a.UnRegisteration();
    ASSERT_TRUE(b.EnableVideoRender(RECT{0, 0, kW, kH}, host));
    const int before = b.draws;
    ASSERT_TRUE(PumpUntil([&] { return b.draws >= before + 3; }));
    EXPECT_TRUE(CZyvSession::IsValidSession(s));
    b.UnRegisteration();
    c.UnRegisteration();
    ASSERT_TRUE(PumpUntil([&] { return m_dpm->GetSessionCount() == 0; }));
    EXPECT_FALSE(CZyvSession::IsValidSession(s));
    EXPECT_EQ(c.Registeration(s), ZYV_ERR_NO_SESSION);
}

namespace {
// Runs a step of the test's own once, from its next event or draw.
class HookNotification : public LogNotification {
public:
    std::function<void()> onEvent, onRedraw;
    void OnEvent(int time, unsigned short ms, int code, int extra) override {
        LogNotification::OnEvent(time, ms, code, extra);
        if (onEvent) std::exchange(onEvent, nullptr)();
    }
    void OnRedraw() override {
        LogNotification::OnRedraw();
        if (onRedraw) std::exchange(onRedraw, nullptr)();
    }
};
}  // namespace

// A round of deliveries or draws notes its notifications at once; a callback
// that lets others of the round go (deleted, unregistered, refiltered, their
// render let go) leaves them out of the rest of it, and the others still get
// theirs. The sanitizer reports a call into one deleted.
TEST_F(DpmTest, NotificationsLetGoByACallbackAreLeftOutOfTheRestOfItsRound) {
    HookNotification first;
    auto deleted = std::make_unique<LogNotification>();
    LogNotification refiltered, unrendered;
    ASSERT_EQ(Show(first), ZYV_OK);
    for (LogNotification* n : {deleted.get(), &refiltered, &unrendered}) ASSERT_EQ(Show(*n), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return refiltered.draws >= 2 && unrendered.draws >= 2; }));
    ASSERT_EQ(unrendered.GetSession(), first.GetSession());

    first.onEvent = [&] {
        deleted.reset();
        refiltered.RemoveFilter(ZYV_FILTER_EVENT);
    };
    ASSERT_EQ(Control(BarsFile(), 3, 19, 1), 0);
    ASSERT_EQ(Control(BarsFile(), 3, 20, 1), 0);
    ASSERT_TRUE(PumpUntil([&] { return first.events.size() == 2 && unrendered.events.size() == 2; }));
    EXPECT_TRUE(refiltered.events.empty());

    int refilteredAt = -1, unrenderedAt = -1;
    first.onRedraw = [&] {
        unrendered.DisableVideoRender();
        refiltered.UnRegisteration();
        refilteredAt = refiltered.draws;
        unrenderedAt = unrendered.draws;
    };
    const int firstAt = first.draws;
    ASSERT_TRUE(PumpUntil([&] { return first.draws >= firstAt + 5; }));
    EXPECT_EQ(refiltered.draws, refilteredAt);
    EXPECT_EQ(unrendered.draws, unrenderedAt);
    ASSERT_EQ(Control(BarsFile(), 3, 19, 1), 0);
    EXPECT_TRUE(PumpUntil([&] { return unrendered.events.size() == 3; }));
}

// A live tile asks for the encoded frames (0x3233) and most leave the
// callback as it is: after its first call such a notification gets no more
// copies, while one that takes them goes on getting them.
TEST_F(DpmTest, EncodedFramesAreCopiedOnlyForNotificationsThatTakeThem) {
    LogNotification taker;
    CZyvNotification plain;
    ASSERT_EQ(Show(taker, 1), ZYV_OK);
    plain.SetChannel(1);
    plain.SetFilter(0x3233);
    ASSERT_EQ(plain.Registeration(kModel, BarsFile().c_str(), 50, 1), ZYV_OK);
    // Deliveries run in report order: once the taker has had a few frames
    // that reached both, the plain one has had its first call.
    ASSERT_TRUE(PumpUntil([&] { return plain.GetEncDataCopies() >= 1 && taker.frames.size() >= 3; }));
    const DWORD plainCopies = plain.GetEncDataCopies();
    const size_t seen = taker.frames.size();
    ASSERT_TRUE(PumpUntil([&] { return taker.frames.size() >= seen + 10; }));
    EXPECT_EQ(plain.GetEncDataCopies(), plainCopies);
    EXPECT_GE(taker.GetEncDataCopies(), taker.frames.size());
    for (const std::string& f : taker.frames) EXPECT_FALSE(f.empty());
    plain.UnRegisteration();
    taker.UnRegisteration();
}

TEST_F(DpmTest, DroppedDeviceIsReconnectedAfterARefusal) {
    LogNotification n;
    ASSERT_EQ(Show(n), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 2; }));
    n.log.clear();
    ASSERT_EQ(Control(BarsFile(), 2, 1), 0);  // refuse the next connect
    ASSERT_EQ(Control(BarsFile(), 1), 0);     // drop now
    ASSERT_TRUE(PumpUntil([&] { return n.Has("video 0"); }));
    EXPECT_EQ(n.log, (std::vector<std::string>{"disconnect 80000001", "try", "connect 800003ED", "try", "connect 0",
                                               "video 0"}));
    const int before = n.draws;
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= before + 3; }));
    EXPECT_EQ(Control(BarsFile(), 4), 2);
}

TEST_F(DpmTest, DeviceWithoutItsFileFailsToConnectAndIsRetried) {
    LogNotification n;
    n.SetFilter(0x3233);
    ASSERT_EQ(n.Registeration(kModel, (TempDir() + "/absent.h264").c_str(), 50, 1), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return n.Count("connect 800003ED") >= 2; }));
    EXPECT_NE(n.GetConnectionFlag(), ZYV_CONN_CONNECTED);
    EXPECT_FALSE(n.Has("video 0"));
}

TEST_F(DpmTest, ChannelsTheDeviceLacksAreAnsweredPerChannel) {
    LogNotification n;
    ASSERT_EQ(Show(n, 9), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("video 800003EA"); }));
    EXPECT_FALSE(n.GetSession()->GetChannelState(9) & ZYV_CHSTATE_VIDEO);
}

TEST_F(DpmTest, EventsReachNotificationsThatAskForThemAndSetChannelState) {
    LogNotification ev, quiet;
    ASSERT_EQ(Show(ev, 1), ZYV_OK);
    quiet.SetChannel(1);
    quiet.SetFilter(ZYV_FILTER_VIDEO);
    ASSERT_EQ(quiet.Registeration(ev.GetSession()), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return ev.Has("video 0"); }));
    struct Case {
        int code;
        int bit;
        bool on;
    };
    const Case cases[] = {{19, 0x10000, true},  {23, 0x80000, true},  {20, 0x10000, false},
                          {24, 0x80000, false}, {61, 0x400000, true}, {62, 0x400000, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(Control(BarsFile(), 3, c.code, 1), 0);
        EXPECT_EQ((ev.GetSession()->GetChannelState(1) & c.bit) != 0, c.on) << c.code;
    }
    ASSERT_TRUE(PumpUntil([&] { return ev.events.size() == std::size(cases); }));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(ev.events[i], cases[i].code);
    // A different channel and a notification without the event bit get none.
    ASSERT_EQ(Control(BarsFile(), 3, 19, 2), 0);
    PumpUntil([&] { return false; }, 4);
    EXPECT_EQ(ev.events.size(), std::size(cases));
    EXPECT_TRUE(quiet.events.empty());
}

TEST_F(DpmTest, DeviceCallsAnswerThroughTheirCallbacks) {
    LogNotification n;
    EXPECT_EQ(n.ControlPTZ(1, 3, 0), ZYV_ERR_NO_SESSION);  // not registered
    ASSERT_EQ(Show(n), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("video 0"); }));
    const struct {
        std::function<ZYV_RESULT()> call;
        std::string answer;
    } cases[] = {
        {[&] { return n.RelayOut(1, 1, -1); }, "relay 0"},
        {[&] { return n.GetVideoInfo(); }, "videoinfo 0 28"},
        {[&] { return n.ControlPTZ(1, 3, 0); }, "ptz 80000005"},  // the head does not pan
        {[&] { return n.GetPTZPresetInfo(0); }, "presets 0"},     // an empty store
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), ZYV_OK) << c.answer;
        EXPECT_TRUE(PumpUntil([&] { return n.Has(c.answer); })) << c.answer;
    }
    EXPECT_EQ(n.IsRelayEnable(1), 0);
    EXPECT_NE(n.IsRelayEnable(2), 0);
    EXPECT_EQ(n.IsSensorEnable(1), 0);
    EXPECT_NE(n.IsSensorEnable(0), 0);
}

// The device stores presets and guard tours through the binding's calls and
// answers each through its callback; scripted failures change nothing.
TEST_F(DpmTest, PresetsAndToursAreStoredAndScriptedFailuresAnswered) {
    LogNotification n;
    ASSERT_EQ(Show(n), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("video 0"); }));
    auto preset = [](int number, const char* name, int viewTime = 0) {
        ZYV_PTZ_PRESET p{};
        p.nNumber = number;
        std::snprintf(p.szName, sizeof p.szName, "%s", name);
        p.nViewTime = viewTime;
        return p;
    };
    auto answered = [&](const std::string& s) { return PumpUntil([&] { return n.Has(s); }); };
    ASSERT_EQ(n.SetPTZPreset(preset(2, "Gate")), ZYV_OK);
    ASSERT_TRUE(answered("setpreset 0"));
    ASSERT_EQ(n.SetPTZPreset(preset(9, "Beyond")), ZYV_OK);  // outside 1..8
    ASSERT_TRUE(answered("setpreset 80000001"));
    ZYV_PTZ_TOUR tour{};
    tour.nNumber = 1;
    std::snprintf(tour.szName, sizeof tour.szName, "%s", "Round");
    ASSERT_EQ(n.SetPTZTour(tour, {preset(2, "Gate", 5), preset(3, "Yard", 10)}), ZYV_OK);
    ASSERT_TRUE(answered("settour 0"));
    EXPECT_EQ(Control(BarsFile(), 9, 1), 2);
    ASSERT_EQ(n.GetPTZPresetInfo(0), ZYV_OK);
    EXPECT_TRUE(answered("presets 0 2:Gate"));
    ASSERT_EQ(n.GetPTZPresetInfo(1), ZYV_OK);
    EXPECT_TRUE(answered("presets 0 tour 1 2:Gate 3:Yard"));
    ASSERT_EQ(n.GetPTZTourInfo(), ZYV_OK);
    EXPECT_TRUE(answered("tours 0 1:Round"));

    // A scripted failure, late: the store keeps what it had.
    ASSERT_EQ(Control(BarsFile(), 6, 1), 0);
    ASSERT_EQ(Control(BarsFile(), 7, 200), 0);
    ASSERT_EQ(n.RemovePTZTour(tour), ZYV_OK);
    ASSERT_TRUE(answered("removetour 80000001"));
    EXPECT_EQ(Control(BarsFile(), 8, 1), 1);
    ASSERT_EQ(Control(BarsFile(), 7, 0), 0);
    ASSERT_EQ(n.RemovePTZTour(tour), ZYV_OK);
    ASSERT_TRUE(answered("removetour 0"));
    ASSERT_EQ(n.RemovePTZPreset(preset(2, "Gate")), ZYV_OK);
    ASSERT_TRUE(answered("removepreset 0"));
    EXPECT_EQ(Control(BarsFile(), 8, 0), 0);
    EXPECT_EQ(Control(BarsFile(), 8, 1), 0);
}

namespace {
// Sound played into the null device as soon as it comes; n shown (channel 1)
// and connected.
class DpmSound : public DpmTest {
protected:
    void SetUp() override {
        setenv("ZYV_AUDIO", "null", 1);
        zyv::nullaudio::Reset();
        zyv::nullaudio::SetPacing(false);
        DpmTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Show(n), ZYV_OK);
        ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); }));
    }
    void TearDown() override {
        n.UnRegisteration();
        DpmTest::TearDown();
    }
    LogNotification n;
};
}  // namespace

TEST_F(DpmSound, ReportedSoundIsPlayedWhileTheSpeakerIsOn) {
    ASSERT_EQ(Control(BarsFile(), 5, 1, 400), 0);  // speaker off: not played
    ASSERT_EQ(n.EnableAudioRender(), ZYV_OK);
    EXPECT_TRUE(n.GetFilter() & ZYV_FILTER_AUDIO);
    ASSERT_EQ(Control(BarsFile(), 5, 2, 400), 0);  // another channel
    ASSERT_EQ(Control(BarsFile(), 5, 1, 1000), 0);
    ASSERT_TRUE(zyv::nullaudio::WaitPlayed(1000, 30000));
    const auto played = zyv::nullaudio::Played();
    ASSERT_EQ(played.size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(played[i], static_cast<uint8_t>(i * 7 + 3)) << i;
    n.DisableAudioRender();
    EXPECT_FALSE(n.GetFilter() & ZYV_FILTER_AUDIO);
    zyv::nullaudio::Reset();
    ASSERT_EQ(Control(BarsFile(), 5, 1, 400), 0);
    EXPECT_FALSE(zyv::nullaudio::WaitPlayed(1, 100));
}

// A stream thread writes its samples after the manager's lock, so it may
// still hold a render that its window lets go: the render is closed then and
// what comes after is not played. The sanitizer reports a render freed under
// a write.
TEST_F(DpmSound, SoundStreamedWhileTheSpeakerIsSwitchedPlaysOnlyWhileItIsOn) {
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread stream([&] {
        while (!stop) {
            Control(BarsFile(), 5, 1, 160);
            ++sent;
        }
    });
    struct Join {
        std::atomic<bool>& stop;
        std::thread& t;
        ~Join() {
            stop = true;
            t.join();
        }
    } join{stop, stream};
    const auto moreSent = [&] {
        const int at = sent.load();
        return PumpUntil([&] { return sent.load() >= at + 2; });
    };
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(n.EnableAudioRender(), ZYV_OK);
        ASSERT_TRUE(moreSent());
        n.DisableAudioRender();
    }
    EXPECT_FALSE(zyv::nullaudio::Played().empty());
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
    zyv::nullaudio::Reset();
    zyv::nullaudio::SetPacing(false);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(moreSent());
    EXPECT_TRUE(zyv::nullaudio::Played().empty());
}

TEST(AudioRender, AStalledOutputDropsInsteadOfQueueing) {
    setenv("ZYV_AUDIO", "null", 1);
    zyv::nullaudio::Reset();
    zyv::nullaudio::Hold(true);
    CZyvAudioRender a;
    ASSERT_TRUE(a.Open(8000, 16, 1));
    std::vector<char> block(CZyvAudioRender::kBlockBytes, 1);
    for (int i = 0; i < CZyvAudioRender::kBlocks; ++i)
        EXPECT_TRUE(a.Write(block.data(), static_cast<int>(block.size()))) << i;
    EXPECT_FALSE(a.Write(block.data(), 100));
    EXPECT_EQ(a.GetDroppedBytes(), 100u);
    zyv::nullaudio::SetPacing(false);
    zyv::nullaudio::Hold(false);
    ASSERT_TRUE(zyv::nullaudio::WaitPlayed(block.size() * CZyvAudioRender::kBlocks, 30000));
    a.Close();
    zyv::nullaudio::Reset();
}

// ---- snapshots, recording, on-screen text ----

TEST_F(DpmTest, SnapshotIsABottomUpBitmapOfTheLastPicture) {
    LogNotification n;
    BITMAPINFOHEADER bih{};
    CBuffer bits;
    EXPECT_NE(n.SnapShot(nullptr, &bih, &bits), ZYV_OK);  // nothing shown yet
    ASSERT_EQ(Show(n), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 2; }));
    CZyvTime t;
    ASSERT_EQ(n.SnapShot(&t, &bih, &bits), ZYV_OK);
    EXPECT_EQ(bih.biWidth, kW);
    EXPECT_EQ(bih.biHeight, kH);
    EXPECT_EQ(bih.biBitCount, 24);
    EXPECT_EQ(bits.GetSize(), kW * 3 * kH);
    EXPECT_GT(t.GetTime(), 1600000000);
    const auto ref = BarsReference();
    const BYTE* b = static_cast<const BYTE*>(bits.GetBuffer());
    const Diff d =
        Compare(ref, [&](int x, int y, int c) { return b[static_cast<size_t>(kH - 1 - y) * kW * 3 + x * 3 + c]; });
    EXPECT_LT(d.mean, 4.0);
}

TEST_F(DpmTest, InstantRecordingWritesADecodableStreamUntilTheFilterGoes) {
    LogNotification n;
    ASSERT_EQ(Show(n), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 1; }));
    const std::string path = TempDir() + "/rec-" + std::to_string(s_n) + ".h264";
    EXPECT_NE(n.StartInstantRecording(path.c_str(), "dev", 1, "cam"), ZYV_OK);  // filter bit missing
    n.AddFilter(ZYV_FILTER_RECORDING);
    ASSERT_EQ(n.StartInstantRecording(path.c_str(), "dev", 1, "cam"), ZYV_OK);
    EXPECT_TRUE(n.IsInstantRecording());
    const int start = n.draws;
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= start + 25; }));
    n.RemoveFilter(ZYV_FILTER_RECORDING);
    EXPECT_FALSE(n.IsInstantRecording());
    const std::string out = Shell(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,nb_read_frames -of csv=p=0 " +
        path);
    int frames = 0;
    char codec[32] = {};
    int width = 0;
    ASSERT_EQ(sscanf(out.c_str(), "%31[^,],%d,%d", codec, &width, &frames), 3) << out;
    EXPECT_STREQ(codec, "h264");
    EXPECT_EQ(width, kW);
    EXPECT_GE(frames, 10);
    EXPECT_EQ(n.StartInstantRecording((TempDir() + "/no/such/dir/x.h264").c_str(), "d", 1, "c"), ZYV_ERR_FAIL);
}

// A recording whose file takes nothing more (a pipe nobody reads) holds up
// its own channel's thread in the write; the other windows go on being
// drawn, since the write is done outside the manager's lock that their
// drawing takes. A watchdog ends the write should they not, so that the
// test fails instead of hanging.
TEST_F(DpmTest, ARecordingWriteThatHangsHoldsUpNoOtherWindow) {
    const std::string fifo = TempDir() + "/rec-fifo-" + std::to_string(s_n);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<int> reader{open(fifo.c_str(), O_RDONLY | O_NONBLOCK)};
    ASSERT_GE(reader.load(), 0);
    fcntl(reader, F_SETPIPE_SZ, 4096);
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    const auto endWrite = [&reader] {
        const int fd = reader.exchange(-1);
        if (fd >= 0) close(fd);  // the blocked write fails
    };
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> g(m);
        if (!cv.wait_for(g, std::chrono::seconds(90), [&] { return done; })) endWrite();
    });
    signal(SIGPIPE, SIG_IGN);

    LogNotification rec, other;
    ASSERT_EQ(Show(rec), ZYV_OK);
    ASSERT_EQ(Show(other, 1, 25), ZYV_OK);  // a session of its own
    ASSERT_TRUE(PumpUntil([&] { return rec.draws >= 1 && other.draws >= 1; }));
    rec.AddFilter(ZYV_FILTER_RECORDING);
    ASSERT_EQ(rec.StartInstantRecording(fifo.c_str(), "dev", 1, "cam"), ZYV_OK);
    EXPECT_TRUE(PumpUntil([&] {
        int queued = 0;
        const int fd = reader.load();
        return fd >= 0 && ioctl(fd, FIONREAD, &queued) == 0 && queued >= capacity;
    }));
    // The pipe is full: the recording channel's writes block once the file's
    // own buffer is full too. Meanwhile the other window (25 pictures a
    // second) gets 150 pictures, the recording one (50 a second) a few
    // dozen at most.
    const int recAt = rec.draws, otherAt = other.draws;
    EXPECT_TRUE(PumpUntil([&] { return other.draws >= otherAt + 150; }));
    EXPECT_LT(rec.draws - recAt, 75) << "the recording's writes did not block";
    EXPECT_GE(reader.load(), 0) << "the watchdog had to end the write";
    {
        std::lock_guard<std::mutex> g(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    // The write fails once nobody can read: the recording ends, the channel goes on.
    endWrite();
    EXPECT_TRUE(PumpUntil([&] { return !rec.IsInstantRecording(); }));
    const int after = rec.draws;
    EXPECT_TRUE(PumpUntil([&] { return rec.draws >= after + 5; }));
    signal(SIGPIPE, SIG_DFL);
}

TEST_F(DpmTest, OnScreenTextIsDrawnOverTheVideo) {
    LogNotification n;
    ASSERT_EQ(Show(n), ZYV_OK);
    n.SetOSDText(0, "REC 00:01", RGB(255, 0, 0), 4, 200);
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 3; }));
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(n.GetVideoRender()->CopyDrawn(px, w, h));
    auto redCount = [&] {
        int red = 0;
        for (int y = 195; y < 225; ++y)
            for (int x = 0; x < 100; ++x) {
                const uint32_t p = px[static_cast<size_t>(y) * w + x];
                red += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
            }
        return red;
    };
    EXPECT_GT(redCount(), 10);
    n.SetEnableOSD(FALSE);
    const int before = n.draws;
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= before + 2; }));
    ASSERT_TRUE(n.GetVideoRender()->CopyDrawn(px, w, h));
    EXPECT_EQ(redCount(), 0);
}

TEST_F(DpmTest, ZoomFillsTheWindowWithThePartAndAnEmptyZoomShowsAll) {
    LogNotification n;
    ASSERT_EQ(Show(n), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 3; }));
    CZyvVideoRender* r = n.GetVideoRender();
    const auto ref = BarsReference();
    ASSERT_FALSE(ref.empty());
    // Window pixel (x, y) shows source pixel (x0 + x * sw / kW, y0 + y * sh / kH).
    auto expectBars = [&](int x0, int y0, int sw, int sh, const char* what) {
        const int before = n.draws;
        ASSERT_TRUE(PumpUntil([&] { return n.draws >= before + 2; }));
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(r->CopyDrawn(px, w, h));
        ASSERT_EQ(w, kW);
        for (int bar = 0; bar < 7; ++bar) {
            const int sx = kW * (2 * bar + 1) / 14, sy = kH / 3;
            if (sx < x0 || sx >= x0 + sw || sy < y0 || sy >= y0 + sh) continue;
            const int wx = (sx - x0) * kW / sw, wy = (sy - y0) * kH / sh;
            const uint32_t p = px[static_cast<size_t>(wy) * w + wx];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(static_cast<int>((p >> (8 * c)) & 0xFF), ref[(static_cast<size_t>(sy) * kW + sx) * 4 + c],
                            12)
                    << what << " bar " << bar << " channel " << c;
        }
    };
    struct Case {
        RECT zoom;
        int x0, y0, sw, sh;
        const char* what;
    } cases[] = {
        {{0, 0, kW / 2, kH / 2}, 0, 0, kW / 2, kH / 2, "top left quarter"},
        {{kW / 2, kH / 4, kW, kH}, kW / 2, kH / 4, kW / 2, kH * 3 / 4, "right half"},
        {{-50, -50, kW * 2, kH * 2}, 0, 0, kW, kH, "clipped to the picture"},
        {{0, 0, 0, 0}, 0, 0, kW, kH, "no zoom"},
    };
    for (const Case& c : cases) {
        r->SetZoom(c.zoom);
        expectBars(c.x0, c.y0, c.sw, c.sh, c.what);
    }
    // Drawing the codec's last picture again shows it at once.
    const CZyvPicturePtr last = n.GetSession()->GetZyvVCodec(1)->GetLastDecode();
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(r->Draw(last));
    EXPECT_FALSE(r->Draw(CZyvPicturePtr()));
}

TEST_F(DpmTest, DrawingContextShowsWhatIsNotBlackOverTheVideo) {
    LogNotification n;
    ASSERT_EQ(Show(n), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 3; }));
    CZyvVideoRender* r = n.GetVideoRender();
    CZyvVRDC* dc = r->GetDC(0, nullptr);
    ASSERT_NE(dc, nullptr);
    const RECT full = dc->GetFullRect();
    EXPECT_EQ(full.right - full.left, kW);
    EXPECT_EQ(full.bottom - full.top, kH);
    dc->FillSolidRect(&full, RGB(0, 0, 0));
    RECT band{0, kH - 32, kW, kH - 16};
    dc->FillSolidRect(&band, RGB(0x80, 0x18, 0x18));
    r->ReleaseDC(dc);
    const auto ref = BarsReference();
    auto at = [&](int x, int y) {
        const int before = n.draws;
        EXPECT_TRUE(PumpUntil([&] { return n.draws >= before + 2; }));
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(r->CopyDrawn(px, w, h));
        return px.empty() ? 0u : px[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
    };
    EXPECT_EQ(at(kW / 2, kH - 24), 0x801818u);
    // Outside the band the video shows through the black.
    const int sx = kW / 14, sy = kH / 3;
    const uint32_t v = at(sx, sy);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(static_cast<int>((v >> (8 * c)) & 0xFF), ref[(static_cast<size_t>(sy) * kW + sx) * 4 + c], 12);
    // Hidden with the on-screen display, and gone once cleared to black.
    n.SetEnableOSD(FALSE);
    EXPECT_NE(at(kW / 2, kH - 24), 0x801818u);
    n.SetEnableOSD(TRUE);
    EXPECT_EQ(at(kW / 2, kH - 24), 0x801818u);
    dc = r->GetDC(0, nullptr);
    ASSERT_NE(dc, nullptr);
    dc->FillSolidRect(&full, RGB(0, 0, 0));
    r->ReleaseDC(dc);
    EXPECT_NE(at(kW / 2, kH - 24), 0x801818u);
}

TEST_F(DpmTest, DeinterlacedChannelShowsOneFieldMergedAcrossRows) {
    // Lossless stripes one row high: light even rows, dark odd rows.
    const std::string comb = TempDir() + "/comb.h264";
    Shell(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i \"color=gray:size=64x48:rate=25,"
        "geq=lum='if(mod(Y\\,2)\\,40\\,200)':cb=128:cr=128\" -frames:v 20 -c:v libx264 -qp 0 -g 5 "
        "-pix_fmt yuv420p " +
        comb);
    LogNotification n;
    n.SetChannel(1);
    n.SetFilter(0x3233);
    ASSERT_EQ(n.Registeration(kModel, comb.c_str(), 50, 1), ZYV_OK);
    ASSERT_TRUE(n.EnableVideoRender(RECT{0, 0, 64, 48}, host));
    CZyvVideoRender* r = n.GetVideoRender();
    // Mean brightness difference between neighbouring rows in the middle column.
    auto combDepth = [&] {
        const int before = n.draws;
        EXPECT_TRUE(PumpUntil([&] { return n.draws >= before + 3; }));
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(r->CopyDrawn(px, w, h));
        if (w != 64 || h != 48) return -1;
        int sum = 0;
        for (int y = 2; y < 44; y += 2) {
            const int a = px[static_cast<size_t>(y) * w + 32] & 0xFF,
                      b = px[static_cast<size_t>(y + 1) * w + 32] & 0xFF;
            sum += std::abs(a - b);
        }
        return sum / 21;
    };
    EXPECT_GT(combDepth(), 100);
    n.SetVideoDeInteraced(TRUE);
    EXPECT_TRUE(n.OnRequireDeInteraced());
    EXPECT_LT(combDepth(), 8);
    n.SetVideoDeInteraced(FALSE);
    EXPECT_GT(combDepth(), 100);
}

// ---- drop rules ----

TEST(NetQueue, FullQueueDropsUpToTheNextKeyFrame) {
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        bool entered = false;
        std::vector<int> seen;
        std::vector<DWORD> numbers;
    } gate;
    CZyvNetQueue q(4);
    EXPECT_EQ(CZyvNetQueue::GetHandledFrame(), 0u);
    q.Start(
        [](void* ctx, ZYV_ENC_DATA* d, int64_t) {
            auto* g = static_cast<Gate*>(ctx);
            std::unique_lock<std::mutex> l(g->m);
            g->seen.push_back(d->pEncData[0]);
            g->numbers.push_back(CZyvNetQueue::GetHandledFrame());
            g->entered = true;
            g->cv.notify_all();
            g->cv.wait_for(l, std::chrono::seconds(30), [g] { return g->open; });
        },
        &gate);
    BYTE payload[1];
    ZYV_ENC_DATA r{};
    r.wChannel = 1;
    r.nCodecID = 28;
    r.pEncData = payload;
    r.nEncSize = 1;
    auto post = [&](int id, bool key) {
        payload[0] = static_cast<BYTE>(id);
        r.bFrameType = key ? 1 : 2;
        return q.PostQueue(&r) == TRUE;
    };
    ASSERT_TRUE(post(0, true));
    {
        std::unique_lock<std::mutex> l(gate.m);
        ASSERT_TRUE(gate.cv.wait_for(l, std::chrono::seconds(30), [&] { return gate.entered; }));
    }
    // The handler holds frame 0; four fit, the fifth is dropped, and so is
    // everything after it up to the next key frame.
    const struct {
        int id;
        bool key;
        bool queued;
    } steps[] = {{1, false, true},  {2, false, true},  {3, false, true}, {4, false, true},
                 {5, false, false}, {6, false, false}, {7, true, false}, {8, false, false}};
    for (const auto& s : steps) EXPECT_EQ(post(s.id, s.key), s.queued) << s.id;
    EXPECT_EQ(q.GetCount(), 4);
    {
        std::lock_guard<std::mutex> l(gate.m);
        gate.open = true;
    }
    gate.cv.notify_all();
    // Room again once frame 4 has been taken: non-key frames still wait for a key frame.
    {
        std::unique_lock<std::mutex> l(gate.m);
        ASSERT_TRUE(gate.cv.wait_for(l, std::chrono::seconds(30), [&] { return gate.seen.size() == 5; }));
    }
    EXPECT_EQ(q.GetCount(), 0);
    EXPECT_FALSE(post(9, false));
    EXPECT_TRUE(post(10, true));
    EXPECT_TRUE(post(11, false));
    {
        std::unique_lock<std::mutex> l(gate.m);
        EXPECT_TRUE(gate.cv.wait_for(l, std::chrono::seconds(30), [&] { return gate.seen.size() == 7; }));
    }
    q.Stop();
    EXPECT_EQ(gate.seen, (std::vector<int>{0, 1, 2, 3, 4, 10, 11}));
    // Every frame offered has its number, the dropped ones too: the handler
    // sees the gap where frames 5 to 9 went.
    EXPECT_EQ(gate.numbers, (std::vector<DWORD>{1, 2, 3, 4, 5, 11, 12}));
    EXPECT_EQ(q.GetDroppedCount(), 5u);
    ZYV_ENC_DATA empty{};
    EXPECT_FALSE(q.PostQueue(&empty));
    EXPECT_FALSE(q.PostQueue(nullptr));
}

TEST_F(DpmTest, RenderKeepsOnlyTheNewestUndrawnPicture) {
    LogNotification n;
    ASSERT_EQ(Show(n), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return n.draws >= 1; }));
    CZyvVideoRender* r = n.GetVideoRender();
    CZyvPicturePtr p = r->GetLastPicture();
    ASSERT_NE(p, nullptr);
    n.UnRegisteration();  // stops the feed; the render is gone with it
    CZyvVideoRender own;
    ASSERT_TRUE(own.Create(host->GetSafeHwnd(), RECT{0, 0, 64, 48}));
    EXPECT_FALSE(own.SetPicture(p));
    EXPECT_TRUE(own.SetPicture(p));  // replaced the undrawn one
    EXPECT_TRUE(own.SetPicture(p));
    EXPECT_EQ(own.GetDroppedCount(), 2u);
    EXPECT_TRUE(own.Draw());
    EXPECT_FALSE(own.Draw());  // nothing new
    // Shown twice before the window painted: the first of the two is dropped.
    own.SetPicture(p);
    EXPECT_TRUE(own.Draw());
    EXPECT_EQ(own.GetDroppedCount(), 3u);
    ASSERT_TRUE(PumpUntil([&] { return own.GetDrawnCount() == 1; }));
    PumpUntil([&] { return false; }, 3);
    EXPECT_EQ(own.GetDrawnCount(), 1u);
}

// The reconnect option's bit keeps its number (stored settings carry it).
TEST(ManagerNumbers, TheReconnectBit) { EXPECT_EQ(ZYV_RECONNECT, 0x80); }

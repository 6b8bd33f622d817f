// The view against the simulated recorder (zone +540, the PC in UTC): the
// reply chain from the login to the calendar and the day's timeline, the
// playback in the tiles with the stream gate under seeks, and the failures
// with the boxes they show; scripted answers for the dispatch's edge cases.
#include <playershell/DialogPlayerBackupPage.h>
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerExportPage.h>
#include <playershell/DialogPlayerLocalPage.h>
#include <playershell/DialogPlayerQuery.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WaitingDlg.h>
#include <playershell/resource.h>
#include <playershell/WndPlayerMonitorManager.h>

#include "ViewForwarder.h"

#include <nvrsim/Media.h>
#include <nvrsim/NvrSim.h>
#include <zyvcodec/G711.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviFilePlayer.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvisdk/ZyviTypes.h>
#include <zyvtest/Clip.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/frame.h>
#include <mfc/menu.h>
#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <mfc/winuser.h>
#include <win/nullaudio.h>
#include <win/roots.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kZone = 540;
// 2026-03-20 12:00 UTC: the recorder's clock reads 21:00.
constexpr uint32_t kNowUtc = 1774008000u;
constexpr uint32_t kNowRecorder = kNowUtc + kZone * 60;

class ViewNvr : public ::testing::Test {
protected:
    void SetUp() override {
        static zyvtest::TempRoot root;
        setenv("ZYV_AUDIO", "null", 1);  // the view's sound plays into the null device
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(AfxWinInit());
        host_ = new CFrameWnd;
        ASSERT_TRUE(host_->Create(nullptr, "Player", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1024, 748)));
        host_->ShowWindow(SW_SHOW);
        view_ = new CTalPlayerView;
        ASSERT_TRUE(view_->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1024, 748), host_, 0xE900));
        view_->SetCommandWait(10);
        static_cast<CView*>(view_)->OnInitialUpdate();  // as the frame does: the view lays out
        sdk_ = CSingleTone<CZyviSDK>::Create();
        sdk_->SetParentWnd(host_->m_hWnd);
        sdk_->InitSDKOption(1, 1);
        sdk_->AddHandler(&forward_);
        forward_.view = view_;
    }
    void TearDown() override {
        if (sdk_) {
            if (forward_.session) sdk_->Disconnect(forward_.session);
            sdk_->RemoveHandler(&forward_);
            CSingleTone<CZyviSDK>::Destroy();
        }
        if (view_) view_->StopTiles();
        if (host_) host_->DestroyWindow();
    }

    // Opens the recorder for the channels as the tree panel's choice would.
    // The recorder plays a two-second test clip made in the run's folder.
    static ::testing::AssertionResult WithClip(nvrsim::NvrSimConfig& cfg, const std::string& folder) {
        nvrsim::MediaOptions options;
        options.seconds = 2;
        std::string error;
        cfg.media = nvrsim::MediaClip::Generate(options, zyv::RuntimeRoot() + folder, &error);
        if (!cfg.media) return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    void Open(nvrsim::NvrSim& sim, const std::vector<int>& channels) {
        tagPlayerCameraBlock block{};
        DWORD masks[4] = {};
        for (size_t i = 0; i < channels.size(); ++i) {
            AddChannelToMask(channels[i], masks, masks + 2);
            block.Cameras[i].Channel = channels[i];
        }
        block.ChannelCount = static_cast<uint32_t>(channels.size());
        view_->ResetSession();
        view_->SetChannelMasks(masks[0], masks[1], masks[2], masks[3]);
        view_->ApplyCameraInfo(block);
        for (size_t i = 0; i < channels.size(); ++i)
            view_->Monitors()->GetMonitor(static_cast<int>(i))->SetCameraInfo(
                reinterpret_cast<const BYTE*>(block.DeviceName), &block.Cameras[i]);
        view_->ApplyTileLayout();
        view_->SetRecorderType(RECORDER_NVR);
        std::strcpy(view_->m_select.Name, "Simulated NVR");
        ASSERT_TRUE(view_->RemotePage()->ShowDeviceAndCameras(view_->m_select.Name, masks));
        forward_.session = static_cast<int>(sdk_->Connect("127.0.0.1", sim.ControlPort(), "admin", "4321"));
        ASSERT_GT(forward_.session, 0);
        view_->m_nSession = forward_.session;
        view_->ShowWaiting(WAIT_CONNECT, 60000);
    }
    bool Pump(const std::function<bool()>& done, int seconds = 60) {
        return zyvtest::PumpMessagesUntil(done, seconds * 40);
    }
    // Cameras 1 and 2 of an NVR whose clock is the PC's, in a query from
    // 1000 to 5000; no recorder: the test hands the frames over itself.
    void ScriptCameras12() {
        DWORD masks[4] = {};
        AddChannelToMask(1, masks);
        AddChannelToMask(2, masks);
        view_->SetChannelMasks(masks[0], masks[1], masks[2], masks[3]);
        view_->ApplyTileLayout();
        view_->SetRecorderType(RECORDER_NVR);
        view_->SetCurrentQuery(0, 1000, 5000, 3600, 0);
        view_->m_recorderZone = tagPlayerTimeZone{0, 0, 0, 0};
    }
    // A 16-byte H.264 frame of the channel, as the SDK's receive thread
    // hands it to the view.
    void ScriptFrame(int channel, DWORD time, WORD flags = 0) {
        std::vector<BYTE> frame(ZYVI_FRAME_HEADER_SIZE + 16, 0);
        ZYVI_FRAME_HEADER h{};
        h.dwLength = 16;
        h.dwTime = time;
        h.dwCodec = 28;
        h.wChannel = static_cast<WORD>(channel);
        h.wFlags = flags;
        std::memcpy(frame.data(), &h, sizeof h);
        ZYVI_NVR_VIDEO_DATA p{frame.data(), frame.data() + ZYVI_FRAME_HEADER_SIZE};
        view_->OnNvrStream(0x30007, &p);
    }
    static nvrsim::NvrSimConfig Config() {
        nvrsim::NvrSimConfig cfg;
        cfg.password = "4321";
        cfg.zoneMinutes = kZone;
        cfg.fixedUtc = kNowUtc;
        return cfg;
    }

    CFrameWnd* host_ = nullptr;
    CTalPlayerView* view_ = nullptr;
    CZyviSDK* sdk_ = nullptr;
    CViewForwarder forward_;
};

// Recorder time of a day in March 2026 at an hour.
uint32_t March(int day, int hour) { return 1772323200u + (day - 1) * 86400u + hour * 3600u; }

TEST_F(ViewNvr, LoginToCalendarAndDayTimelineWithUnionOfChannels) {
    nvrsim::NvrSimConfig cfg = Config();
    // Channel 1 recorded only in February: its March has no data, and the
    // next channels are still asked.
    cfg.records = {{1, March(1, 0) - 86400 * 10, March(1, 0) - 86400 * 9},
                   {2, March(5, 10), March(5, 11)},
                   {3, March(12, 8), March(20, 20)}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {1, 2, 3});
    ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));
    EXPECT_EQ(view_->m_recorderZone.Zone, kZone);
    // The range in PC time: the recorder's clock less nine hours.
    EXPECT_EQ(view_->m_lastRecord, static_cast<time_t>(March(20, 20)) - kZone * 60);
    EXPECT_EQ(view_->m_tPeriodEnd, view_->m_lastRecord);
    EXPECT_EQ(view_->m_browseYear, 2026);
    EXPECT_EQ(view_->m_browseMonth, 3);
    EXPECT_EQ(view_->m_selDay, 20);
    std::vector<int> days;
    for (int d = 1; d <= 31; ++d)
        if (view_->m_dayFlags[d - 1]) days.push_back(d);
    EXPECT_EQ(days, (std::vector<int>{5, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    // The day's log search: channel 3's recording of the 20th.
    ASSERT_FALSE(view_->m_dayEntries.empty());
    for (const ZYVI_EVENT_ENTRY& e : view_->m_dayEntries) EXPECT_EQ(e.byChannel, 3);
    // The page shows them: the range, the calendar's recorded days, the day's
    // recorded minutes (the 20th until 20:00 on the recorder, 11:00 here),
    // and the period ending at the last record, ready to play.
    CDialogPlayerRemotePage* page = view_->RemotePage();
    ASSERT_TRUE(page);
    const std::string endText = (const char*)page->RangeBar().GetEndText();
    EXPECT_NE(endText.find("2026-03-20"), std::string::npos) << endText;
    EXPECT_NE(endText.find("11:00:00"), std::string::npos) << endText;
    EXPECT_EQ(page->Calendar().ShownMonth(), 3);
    std::vector<int> marked;
    for (int c = 0; c < 42; ++c)
        if (page->Calendar().CellRecorded(c) && page->Calendar().CellDay(c)) marked.push_back(page->Calendar().CellDay(c));
    EXPECT_EQ(marked, days);
    const auto& day = page->DayTimeline().Record();
    EXPECT_EQ(day.day, 20);
    EXPECT_EQ(day.minutes[0], 1);
    EXPECT_EQ(day.minutes[10 * 60 + 59], 1);
    EXPECT_EQ(day.minutes[11 * 60 + 1], 0);
    EXPECT_EQ(page->GetState(), 1);
    // Each time label stands on its box's row, left of it, its text within it.
    for (const auto& [label, box] : {std::pair<UINT, UINT>{1350, IDC_RP_FROM_TIME}, {1287, IDC_RP_DURATION}}) {
        CRect l, b;
        page->GetDlgItem(label)->GetWindowRect(&l);
        page->GetDlgItem(box)->GetWindowRect(&b);
        EXPECT_LE(l.right, b.left) << label;
        EXPECT_EQ(l.top, b.top) << label;
        CString text;
        page->GetDlgItem(label)->GetWindowText(text);
        // In the page's font (the template's 8-point "MS Sans Serif").
        CClientDC dc(page->GetDlgItem(label));
        CFont font;
        ASSERT_TRUE(font.CreatePointFont(80, "MS Sans Serif", &dc));
        CFont* old = dc.SelectObject(&font);
        EXPECT_LE(dc.GetTextExtent(text).cx, l.Width()) << label;
        dc.SelectObject(old);
    }

    // A day's span over the channels: only channel 3 recorded on the 12th.
    view_->RequestRecordDay(2026, 3, 12);
    ASSERT_TRUE(Pump([&] { return view_->m_daySpanEnd != 0 && !view_->m_bRangeRequestPending; }));
    EXPECT_EQ(view_->m_daySpanStart, 8 * 3600);
    EXPECT_EQ(view_->m_daySpanEnd, 86399);
}

// The pictures every playing tile draws after a go-to must be of the new
// position: none of the stream it replaced.
TEST_F(ViewNvr, PlaybackInTilesAndSeeksNeverShowTheReplacedStream) {
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg, "/media"));
    for (uint8_t ch = 1; ch <= 4; ++ch) cfg.records.push_back({ch, kNowRecorder - 3 * 3600, kNowRecorder});
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {1, 2, 3, 4});
    ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));
    const time_t end = view_->m_lastRecord, start = end - 3600;
    view_->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(end), 3600, 0);
    view_->BeginSearch(start, false);
    auto shown = [&](int i) { return view_->Monitors()->GetMonitor(i)->GetShownCount(); };
    ASSERT_TRUE(Pump([&] {
        for (int i = 0; i < 4; ++i)
            if (shown(i) < 5) return false;
        return true;
    }));
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(view_->Monitors()->GetMonitor(i)->GetFrameTime(), start);
        EXPECT_LT(view_->Monitors()->GetMonitor(i)->GetFrameTime(), start + 60);
    }
    EXPECT_GE(view_->m_tPlayPosition, start);

    // Go-tos back and forth twenty minutes apart while the frames come: a
    // frame of the stream a go-to replaced would show a time far from its
    // target.
    for (int round = 0; round < 4; ++round) {
        const time_t target = start + (round % 2 ? 300 : 1500) + round;
        DWORD before[4];
        for (int i = 0; i < 4; ++i) before[i] = shown(i);
        view_->SeekTo(target);
        int seen = 0;
        ASSERT_TRUE(Pump([&] {
            seen = 0;
            for (int i = 0; i < 4; ++i) {
                if (shown(i) == before[i]) continue;
                ++seen;
                const time_t t = view_->Monitors()->GetMonitor(i)->GetFrameTime();
                EXPECT_GE(t, target - 1) << "round " << round << " tile " << i;
                EXPECT_LT(t, target + 30) << "round " << round << " tile " << i;
            }
            return seen == 4;
        })) << "round " << round;
        if (HasFailure()) return;
    }

    // Pause: the tiles stop; a step forward shows exactly one more picture.
    view_->PausePlayback();
    ASSERT_TRUE(Pump([&] { return view_->IsStreamAccepted() == false && view_->m_nPlayControl == 0x100; }));
    zyvtest::PumpMessagesUntil([] { return false; }, 20);
    DWORD paused[4];
    for (int i = 0; i < 4; ++i) paused[i] = shown(i);
    zyvtest::PumpMessagesUntil([] { return false; }, 20);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shown(i), paused[i]) << i;
    view_->Monitors()->SetDivision(1);
    view_->StepForward();
    ASSERT_TRUE(Pump([&] { return shown(0) > paused[0]; }));
    zyvtest::PumpMessagesUntil([] { return false; }, 40);
    EXPECT_EQ(shown(0), paused[0] + 1);

    // Stop: no more pictures.
    view_->StopNvrVideo();
    ASSERT_TRUE(Pump([&] { return !view_->m_bStopPending; }));
    const DWORD stopped = shown(0);
    zyvtest::PumpMessagesUntil([] { return false; }, 20);
    EXPECT_EQ(shown(0), stopped);
}

// The query as the page starts it: the log search marks the control bar's
// timeline and its end starts the playback; the previous period, a go-to
// beyond the query inside a zoomed-out bar, and the end of the recording.
TEST_F(ViewNvr, QueryThroughTheControlBarPeriodsAndTheEnd) {
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg, "/media2"));
    // Channel 2 recorded only the first half hour of the last: its tile has no
    // marks in the later half hour.
    cfg.records = {{1, kNowRecorder - 3 * 3600, kNowRecorder}, {2, kNowRecorder - 3 * 3600, kNowRecorder - 1800}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {1, 2});
    ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));
    CDialogPlayerControl* bar = view_->Control();
    ASSERT_TRUE(bar);
    const time_t end = view_->m_lastRecord, start = end - 1800;
    auto shown = [&](int i) { return view_->Monitors()->GetMonitor(i)->GetShownCount(); };
    auto play = [&](time_t from) {
        view_->SetCurrentQuery(0, static_cast<int>(from), static_cast<int>(from + 1800), 1800, 0);
        view_->RefreshControlBarChannels();
        view_->StartPlayback();
    };
    // The page's play button with its start time and 30 minutes.
    CDialogPlayerRemotePage* page = view_->RemotePage();
    struct tm from{};
    localtime_r(&start, &from);
    page->SetFromTime(from.tm_hour, from.tm_min, from.tm_sec);
    page->SetDuration(1);
    page->OnStartPlayback();
    EXPECT_EQ(view_->m_query[1], start);
    EXPECT_EQ(view_->m_query[3], 1800);
    EXPECT_EQ(page->GetState(), 3);
    ASSERT_TRUE(Pump([&] { return shown(0) >= 3; }));
    EXPECT_EQ(bar->Timeline().GetMarkAt(1, static_cast<int>(start + 600)), 1);
    EXPECT_EQ(bar->Timeline().GetMarkAt(2, static_cast<int>(start + 600)), 0);
    EXPECT_EQ(view_->Monitors()->GetMonitor(1)->GetStatusCode(), 65);
    EXPECT_EQ(bar->GetPlayState(), 4);
    EXPECT_TRUE(bar->GetDlgItem(IDC_CTL_PAUSE)->IsWindowEnabled());

    // The previous period: the half hour before, both channels recorded.
    view_->PreviousPeriod();
    EXPECT_EQ(view_->m_query[1], start - 1800);
    const DWORD before1 = shown(1);
    ASSERT_TRUE(Pump([&] { return shown(1) >= before1 + 3; }));
    EXPECT_GE(view_->Monitors()->GetMonitor(1)->GetFrameTime(), start - 1800);
    EXPECT_LT(view_->Monitors()->GetMonitor(1)->GetFrameTime(), start);
    EXPECT_EQ(bar->Timeline().GetMarkAt(2, static_cast<int>(start - 900)), 1);

    // The bar zoomed out to three hours: a go-to before the query moves it
    // by whole hours from the bar's start.
    const DWORD masks[4] = {0x3, 0, 0, 0};
    bar->SetPlayRange(static_cast<int>(end - 3 * 3600), 3 * 3600, masks, static_cast<int>(start - 1800));
    const time_t target = end - 3 * 3600 + 600;
    view_->SeekTo(target);
    EXPECT_EQ(view_->m_query[1], end - 3 * 3600);
    EXPECT_EQ(view_->m_query[2], end - 2 * 3600);
    const DWORD before0 = shown(0);
    ASSERT_TRUE(Pump([&] { return shown(0) >= before0 + 3; }));
    EXPECT_GE(view_->Monitors()->GetMonitor(0)->GetFrameTime(), target - 1);

    // The end of the recording, from a position four seconds before it:
    // paused, the slider at the end.
    view_->SetCurrentQuery(0, static_cast<int>(end - 1800), static_cast<int>(end), 1800, 0);
    view_->RefreshControlBarChannels();
    view_->BeginSearch(end - 4, false);
    ASSERT_TRUE(Pump([&] { return view_->m_nPlayControl == 0x100; }));
    EXPECT_EQ(view_->m_tPlayPosition, end);
    EXPECT_EQ(bar->SliderPos(), 1800);
    EXPECT_FALSE(view_->IsStreamAccepted());
}

// Backward, a speed change and the next period through the control bar: the
// pictures run back in time, the status box follows mode and speed, and the
// next period plays the ten minutes after.
TEST_F(ViewNvr, BackwardSpeedsAndTheNextPeriod) {
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg, "/media-back"));
    cfg.recentHours = 3;
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {1});
    ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));
    CDialogPlayerControl* bar = view_->Control();
    const time_t end = view_->m_lastRecord, start = end - 2 * 3600;
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
    view_->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(start + 600), 600, 0);
    view_->RefreshControlBarChannels();
    view_->BeginSearch(start + 300, false);
    ASSERT_TRUE(Pump([&] { return tile->GetShownCount() >= 3 && view_->IsStreamAccepted(); }));
    EXPECT_EQ(bar->StatusBox().GetPlayMode(), 1);
    EXPECT_GE(bar->StatusBox().GetPositionTime(), start + 299);

    // Backward: every picture after the turn is earlier than the one before.
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CTL_PLAY_BACK, BN_CLICKED), 0);
    EXPECT_EQ(bar->StatusBox().GetPlayMode(), 2);
    const time_t turned = tile->GetFrameTime();
    ASSERT_TRUE(Pump([&] { return tile->GetFrameTime() > 0 && tile->GetFrameTime() < turned - 2; }));
    time_t last = tile->GetFrameTime();
    const DWORD shown = tile->GetShownCount();
    ASSERT_TRUE(Pump([&] {
        const time_t t = tile->GetFrameTime();
        EXPECT_LE(t, last);
        last = t;
        return tile->GetShownCount() >= shown + 3;
    }));

    // Forward at x16: the mode and speed in the box, the pictures going on.
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CTL_PLAY, BN_CLICKED), 0);
    for (int i = 0; i < 4; ++i) bar->SpeedUp();
    EXPECT_EQ(bar->SpeedIndex(), 5);
    EXPECT_EQ(view_->m_nPlaySpeed, 5);
    EXPECT_EQ(bar->StatusBox().GetPlayMode(), 1);
    EXPECT_EQ(bar->StatusBox().GetSpeed(), 5);
    EXPECT_STREQ((const char*)bar->StatusBox().Texts().speed, "x16");
    const DWORD fast = tile->GetShownCount();
    ASSERT_TRUE(Pump([&] { return tile->GetShownCount() >= fast + 3; }));

    // The next period: the ten minutes after, from their start.
    view_->NextPeriod();
    EXPECT_EQ(view_->m_query[1], start + 600);
    EXPECT_EQ(view_->m_query[2], start + 1200);
    ASSERT_TRUE(Pump([&] { return tile->GetFrameTime() >= start + 600 && tile->GetFrameTime() < start + 660; }));
}

// The bar's channel menu and timeline zoom: CH1 lists all cameras and each
// of the query's, and the one chosen is the timeline's; Z+ and Z- step the
// scale around the position, which keeps its place, up to the shortest and
// longest scale; the re-query's marks do not restart the playback.
struct MenuChooser {
    UINT choose = 0;
    std::vector<std::string> items;
    int x = 0, y = 0;
    static UINT Pick(void* self, const zyv::PopupRequest& r) {
        auto* c = static_cast<MenuChooser*>(self);
        c->items.clear();
        for (int i = 0; i < GetMenuItemCount(r.menu); ++i) {
            char text[64] = {};
            GetMenuString(r.menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            c->items.push_back(text);
        }
        c->x = r.x;
        c->y = r.y;
        return c->choose;
    }
};

TEST_F(ViewNvr, ChannelMenuAndTimelineZoom) {
    DWORD masks[4] = {};
    AddChannelToMask(2, masks);
    AddChannelToMask(5, masks);
    view_->SetChannelMasks(masks[0], masks[1], masks[2], masks[3]);
    tagPlayerCameraBlock block{};
    block.ChannelCount = 2;
    block.Cameras[0].Channel = 2;
    block.Cameras[1].Channel = 5;
    view_->ApplyCameraInfo(block);
    view_->SetRecorderType(RECORDER_NVR);
    const int start = 1774004400;  // a whole hour
    view_->SetCurrentQuery(0, start, start + 1800, 1800, 0);
    view_->RefreshControlBarChannels();
    CDialogPlayerControl* bar = view_->Control();
    bar->SetPlayState(4);
    EXPECT_TRUE(bar->GetDlgItem(IDC_CTL_CHANNEL)->IsWindowEnabled());
    EXPECT_TRUE(bar->GetDlgItem(IDC_CTL_ZOOM_IN)->IsWindowEnabled());
    EXPECT_TRUE(bar->GetDlgItem(IDC_CTL_ZOOM_OUT)->IsWindowEnabled());

    MenuChooser chooser;
    void* previous = nullptr;
    zyv::PopupMenuHook hook = zyv::SetPopupMenuHook(&MenuChooser::Pick, &chooser, &previous);
    chooser.choose = 4096 + 5;
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CTL_CHANNEL, BN_CLICKED), 0);
    EXPECT_EQ(chooser.items, (std::vector<std::string>{"Все камеры", "", "Камера 2", "Камера 5"}));
    CRect button;
    bar->GetDlgItem(IDC_CTL_CHANNEL)->GetWindowRect(&button);
    EXPECT_EQ(chooser.x, button.right);
    EXPECT_EQ(chooser.y, button.top);
    EXPECT_EQ(bar->Timeline().GetSelectedChannel(), 5);
    chooser.choose = 0;  // dismissed: no change
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CTL_CHANNEL, BN_CLICKED), 0);
    EXPECT_EQ(bar->Timeline().GetSelectedChannel(), 5);
    chooser.choose = 4096;
    bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CTL_CHANNEL, BN_CLICKED), 0);
    EXPECT_EQ(bar->Timeline().GetSelectedChannel(), 0);
    zyv::SetPopupMenuHook(hook, previous);

    // Zoom around a position three quarters into the half hour.
    bar->Timeline().SetPosition(start + 1350);
    const struct {
        bool in;
        int result, scale, from, length;
    } steps[] = {
        {true, 1, 0, start + 1350 - 450, 600},    // 10 minutes, the position at 3/4
        {true, 0, 0, start + 1350 - 450, 600},    // the shortest already
        {false, 1, 1, start + 1350 - 1350, 1800},
        {false, 1, 2, start + 1350 - 2700, 3600},
        {false, 1, 3, start + 1350 - 8100, 10800},
        {false, 1, 4, start + 1350 - 16200, 21600},
        {false, 1, 5, start + 1350 - 32400, 43200},
        {false, 1, 6, start + 1350 - 64800, 86400},
        {false, 0, 6, start + 1350 - 64800, 86400},  // the longest already
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(bar->ZoomTimeline(c.in), c.result);
        EXPECT_EQ(bar->ScaleIndex(), c.scale);
        EXPECT_EQ(bar->RangeStart(), c.from);
        EXPECT_EQ(bar->RangeEnd(), c.from + c.length);
        EXPECT_EQ(bar->Timeline().GetPosition(), start + 1350);
        EXPECT_EQ(bar->GetDlgItem(IDC_CTL_ZOOM_IN)->IsWindowEnabled() != FALSE, c.scale > 0);
        EXPECT_EQ(bar->GetDlgItem(IDC_CTL_ZOOM_OUT)->IsWindowEnabled() != FALSE, c.scale < 6);
    }

    // A re-query's marks end without starting the playback; the next list does.
    bar->RequeryTimeline();
    EXPECT_TRUE(bar->IsRequeryPending());
    view_->m_nPlayControl = 0x100;
    bar->Timeline().AddMark(2, 0, start + 100);
    bar->OnSearchResult(nullptr, 0);
    EXPECT_EQ(view_->m_nPlayControl, 0x100);
    EXPECT_FALSE(bar->IsRequeryPending());
    bar->OnSearchResult(nullptr, 0);
    EXPECT_EQ(view_->m_nPlayControl, 1);

    // A reset leaves CH1, Z+ and Z- off.
    bar->ResetControls();
    for (UINT id : {IDC_CTL_CHANNEL, IDC_CTL_ZOOM_IN, IDC_CTL_ZOOM_OUT})
        EXPECT_FALSE(bar->GetDlgItem(id)->IsWindowEnabled()) << id;
}

// The page panel: the tabs and their pages; leaving the remote tab forgets
// the open recorder, and leaving the backup tab while a backup runs asks
// first (Cancel keeps the run and the tab, OK stops it and goes on).
TEST_F(ViewNvr, PagePanelTabsAndTheirChanges) {
    CDialogPlayerQuery* panel = view_->PagePanel();
    ASSERT_TRUE(panel && panel->m_hWnd);
    CTabCtrl& tabs = panel->Tabs();
    ASSERT_EQ(tabs.GetItemCount(), 4);
    const char* texts[] = {"Удаленный", "Локальный", "Фон", "Экспорт"};
    for (int i = 0; i < 4; ++i) {
        char text[64] = {};
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ASSERT_TRUE(tabs.GetItem(i, &item));
        EXPECT_STREQ(text, texts[i]);
    }
    EXPECT_TRUE(view_->RemotePage()->IsWindowVisible());
    EXPECT_FALSE(view_->LocalPage()->IsWindowVisible());
    EXPECT_FALSE(view_->BackupPage()->IsWindowVisible());
    EXPECT_FALSE(view_->ExportPage()->IsWindowVisible());
    // The page lies in the tab control's body, under the tabs.
    CRect page, tab;
    view_->RemotePage()->GetWindowRect(&page);
    panel->ScreenToClient(&page);
    tabs.GetItemRect(0, &tab);
    EXPECT_EQ(page.left, 2);
    EXPECT_EQ(page.top, tab.bottom + 1);
    EXPECT_EQ(page.Width(), 243);

    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg, "/media-tabs"));
    cfg.recentHours = 2;
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {1});
    ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));
    EXPECT_GT(view_->m_nSession, 0);

    // The operator picks the local tab: the recorder is forgotten.
    tabs.SetCurFocus(1);
    EXPECT_EQ(view_->GetPageTab(), 1);
    EXPECT_EQ(panel->CurrentTab(), 1);
    EXPECT_EQ(view_->m_nSession, 0);
    EXPECT_EQ(view_->m_select.Name[0], 0);
    EXPECT_TRUE(view_->LocalPage()->IsWindowVisible());
    EXPECT_FALSE(view_->RemotePage()->IsWindowVisible());

    // The backup tab while a run goes on: asked, and Cancel keeps it.
    tabs.SetCurFocus(2);
    ASSERT_EQ(view_->GetPageTab(), 2);
    CDialogPlayerBackupPage* backup = view_->BackupPage();
    view_->SetRecorderType(RECORDER_NVR);  // a run of the maker's NVR, as the page shows it
    backup->UpdateControls(CDialogPlayerBackupPage::kStateRunning);
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Хотите прекратить резервное копирование?", IDCANCEL);
        tabs.SetCurFocus(0);
        EXPECT_TRUE(boxes.Done());
        EXPECT_EQ(tabs.GetCurSel(), 2);
        EXPECT_EQ(view_->GetPageTab(), 2);
        EXPECT_EQ(backup->GetControlsState(), CDialogPlayerBackupPage::kStateRunning);
        EXPECT_TRUE(backup->IsWindowVisible());
    }
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Хотите прекратить резервное копирование?", IDOK);
        tabs.SetCurFocus(0);
        EXPECT_TRUE(boxes.Done());
        EXPECT_EQ(tabs.GetCurSel(), 0);
        EXPECT_EQ(view_->GetPageTab(), 0);
        EXPECT_NE(backup->GetControlsState(), CDialogPlayerBackupPage::kStateRunning);
    }
    // Back on the remote tab, nothing is open: the page waits for a device.
    EXPECT_TRUE(view_->RemotePage()->IsWindowVisible());
    EXPECT_EQ(view_->RemotePage()->GetState(), 2);
    EXPECT_EQ(view_->Control()->GetPlayState(), 0);
}

// For a look (ZYV_PLAYER_PNG names the picture): sixteen tiles playing
// under the control bar, the page with its calendar and day timeline.
TEST_F(ViewNvr, SixteenTilesPlayingForALook) {
    const char* png = std::getenv("ZYV_PLAYER_PNG");
    if (!png) GTEST_SKIP() << "ZYV_PLAYER_PNG is not set";
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg, "/media16"));
    std::vector<int> channels;
    for (uint8_t ch = 1; ch <= 16; ++ch) {
        cfg.records.push_back({ch, kNowRecorder - 86400 * 3 - ch * 600, kNowRecorder - 86400 * 3 + 3600});
        cfg.records.push_back({ch, kNowRecorder - 4 * 3600 + ch * 300, kNowRecorder});
        channels.push_back(ch);
    }
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, channels);
    ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));
    CDialogPlayerRemotePage* page = view_->RemotePage();
    const time_t start = view_->m_lastRecord - 1800;
    struct tm from{};
    localtime_r(&start, &from);
    page->SetFromTime(from.tm_hour, from.tm_min, from.tm_sec);
    page->SetDuration(2);
    page->OnStartPlayback();
    ASSERT_TRUE(Pump([&] {
        for (int i = 0; i < 16; ++i)
            if (view_->Monitors()->GetMonitor(i)->GetShownCount() < 5) return false;
        return true;
    }));
    host_->ShowWindow(SW_SHOW);
    zyvtest::PumpMessagesUntil([] { return false; }, 20);
    zyv::PumpUiEvents();
    EXPECT_TRUE(zyv::GrabWindowToPng(host_->GetSafeHwnd(), png));
}

TEST_F(ViewNvr, SilentLoginTimesOutAndForgetsTheDevice) {
    nvrsim::NvrSimConfig cfg = Config();
    cfg.fault = {nvrsim::FaultKind::Silent, 0};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {1});
    zyv::MessageBoxScript boxes;
    boxes.Expect("Ошибка соединения.", IDOK);
    view_->SendMessage(WM_TIMER, 200, 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Failures().empty());
    EXPECT_EQ(view_->m_nSession, 0);
    EXPECT_EQ(view_->GetRecorderType(), 0);
}

TEST_F(ViewNvr, RefusedLoginShowsTheResultText) {
    nvrsim::NvrSimConfig cfg = Config();
    cfg.fault = {nvrsim::FaultKind::RefuseLogin, 0};
    cfg.fault.refuseStatus = 0xF0000005;
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    zyv::MessageBoxScript boxes;
    boxes.Expect("Неправильный пароль", IDOK);
    Open(sim, {1});
    ASSERT_TRUE(Pump([&] { return !boxes.Boxes().empty(); }));
    EXPECT_TRUE(boxes.Failures().empty());
    EXPECT_EQ(view_->m_nSession, 0);
}

// Scripted answers: the recorder closing the connection, replies that do not
// belong to the request, frames the gate or the masks keep out.
TEST_F(ViewNvr, ScriptedAnswers) {
    ScriptCameras12();
    view_->m_nSession = 7;

    // The month of another month or of channel 0 changes nothing.
    view_->m_browseYear = 2026;
    view_->m_browseMonth = 3;
    ZYVI_RECORD_MONTH month{};
    month.byChannel = 1;
    month.wYear = 2026;
    month.byMonth = 4;
    month.byDays[2] = 1;
    view_->OnNvrReply(0x3000B, &month);
    month.byMonth = 3;
    month.byChannel = 0;
    view_->OnNvrReply(0x3000B, &month);
    for (BYTE d : view_->m_dayFlags) EXPECT_EQ(d, 0);

    // Frames: only through the open gate, and only of the query's channels.
    DWORD time = 2000;
    auto send = [&](int channel) { ScriptFrame(channel, time); };
    CWndPlayerMonitor* tile1 = view_->Monitors()->GetMonitor(1);
    const unsigned epoch = tile1->GetEpoch();
    auto pushed = [&] { return zyvtest::PumpMessagesUntil([&] { return view_->m_tPlayPosition == 2000; }, 40); };
    send(2);
    EXPECT_FALSE(pushed()) << "gate closed";
    view_->SetStreamAccepted();
    send(5);  // not in the query: would name tile 1 by its index
    EXPECT_FALSE(pushed());
    send(2);
    EXPECT_TRUE(pushed());
    EXPECT_EQ(tile1->GetEpoch(), epoch);
    // A stream replaced: the position update still on its way is dropped.
    view_->m_tPlayPosition = 0;
    time = 3000;
    send(2);
    view_->ClearStreamAccepted(true);
    EXPECT_NE(tile1->GetEpoch(), epoch);
    zyvtest::PumpMessagesUntil([] { return false; }, 8);
    EXPECT_EQ(view_->m_tPlayPosition, 0);

    // An event after the last record extends the range while idle, not while
    // a stream is accepted.
    view_->ClearStreamAccepted();
    view_->m_lastRecord = 4000;
    BYTE note[12] = {};
    auto notify = [&](uint32_t time, uint32_t kind) {
        std::memcpy(note, &time, 4);
        std::memcpy(note + 8, &kind, 4);
        view_->OnNvrNotify(0x20002, note);
    };
    notify(4500, 0x20004);
    EXPECT_EQ(view_->m_lastRecord, 4500);
    notify(4400, 0x20004);  // earlier: no change
    notify(4600, 0x20010);  // no recording or event kind
    EXPECT_EQ(view_->m_lastRecord, 4500);
    view_->SetStreamAccepted();
    notify(4700, 0x20001);
    EXPECT_EQ(view_->m_lastRecord, 4500);

    // The recorder closing its command socket: the box, the device forgotten.
    zyv::MessageBoxScript boxes;
    boxes.Expect("Сокет команд закрыт.", IDOK);
    view_->OnNvrFailure(-1, static_cast<int>(0xF1000001), nullptr);
    EXPECT_TRUE(boxes.Failures().empty());
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(view_->m_nSession, 0);
    EXPECT_EQ(view_->m_masks[0], 0u);
}

TEST(ViewResultText, Table) {
    const struct {
        DWORD result;
        UINT id;
    } cases[] = {{0xF0000001, 399}, {0xF0000005, 403}, {0xF000000A, 408}, {0xF000000C, 410}, {0xF000000D, 0},
                 {0xF000000F, 411}, {0xF0000012, 414}, {0xF000001F, 414}, {0xF1000001, 398}, {10061, 0}};
    for (const auto& c : cases) EXPECT_EQ(CTalPlayerView::ResultTextId(c.result), c.id) << std::hex << c.result;
}

}  // namespace

TEST(ViewSeekAnchor, Table) {
    const time_t g = 100000;
    const struct {
        time_t t;
        bool key;
        time_t from;
        bool backward;
        DWORD waited;
        bool anchor;
    } cases[] = {
        {g, true, g - 600, false, 0, true},          // the key frame at the target
        {g, false, g - 600, false, 0, false},        // a dependent frame never anchors
        {g - 1, true, g - 600, false, 0, true},      // forward: one second early
        {g + 2, true, g - 600, false, 0, true},      // and two late
        {g + 3, true, g - 600, false, 0, false},     // farther: not yet
        {g + 400, true, g - 600, false, 9999, false},
        {g + 400, true, g - 600, false, 10000, true},  // a gap: later on, forward of the target
        {g - 5, true, g - 600, false, 10000, false},   // never before it
        {g + 700, true, g + 600, false, 10000, false},  // a jump back: not beyond the old position
        {g + 300, true, g + 600, false, 10000, true},
        {g + 1, true, g + 600, true, 0, true},       // backward: the mirror
        {g - 2, true, g + 600, true, 0, true},
        {g + 2, true, g + 600, true, 0, false},
        {g - 300, true, g - 600, true, 10000, true},
        {g - 700, true, g - 600, true, 10000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(talplayer::IsSeekAnchorFrame(c.t, c.key, g, c.from, c.backward, c.waited), c.anchor)
            << (c.t - g) << " from " << (c.from - g) << (c.backward ? " backward" : " forward") << " " << c.waited;
}

// The tiles' frames of one second share a message to the user-interface
// thread for the play position and the event bits: a frame that changes
// either goes at once, the others at the latest a quarter of a second after
// the last message, so that a position the view set itself meanwhile is
// the stream's again soon.
TEST_F(ViewNvr, FramesOfOneSecondShareThePositionMessage) {
    ScriptCameras12();
    view_->SetStreamAccepted();
    auto send = [&](int channel, DWORD time, WORD flags) { ScriptFrame(channel, time, flags); };
    send(1, 2000, 0);
    ASSERT_TRUE(Pump([&] { return view_->m_tPlayPosition == 2000; }));

    // Forty frames of that second, each handled before the next: few messages.
    const unsigned posts = view_->GetStreamStatePosts();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 40; ++i) {
        send(1 + i % 2, 2000, 0);
        zyvtest::PumpMessagesOnce(0);
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(view_->GetStreamStatePosts() - posts, 1 + static_cast<unsigned>(ms / 250) + 1);

    // A tile's new event bits and a new second go without any frame after them.
    CWndPlayerMonitor* tile1 = view_->Monitors()->GetMonitor(1);
    send(2, 2000, 0x04);
    EXPECT_TRUE(Pump([&] { return tile1->GetVideoFlags() == 0x04u; }, 10));
    send(1, 2001, 0);
    EXPECT_TRUE(Pump([&] { return view_->m_tPlayPosition == 2001; }, 10));

    // A position the view set itself: the stream's frames of the same second
    // bring theirs back.
    view_->m_tPlayPosition = 1500;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (view_->m_tPlayPosition != 2001 && std::chrono::steady_clock::now() < until) {
        send(1, 2001, 0);
        zyvtest::PumpMessagesOnce(10);
    }
    EXPECT_EQ(view_->m_tPlayPosition, 2001);
    EXPECT_EQ(tile1->GetVideoFlags(), 0x04u);
}

namespace {
// Pictures for the search pages: decoded into the caller's fixed buffer, and
// a picture larger than that buffer refused instead of written past it.
TEST_F(ViewNvr, PicturesFitTheCallersBufferOrAreRefused) {
    const struct {
        int width, height, result;
    } cases[] = {{352, 240, 1}, {2592, 1952, 0}};
    std::vector<BYTE> pixels(CTalPlayerView::kPictureBufferSize + 64, 0xEE);
    for (const auto& c : cases) {
        nvrsim::MediaOptions options;
        options.seconds = 1;
        options.width = c.width;
        options.height = c.height;
        std::string error;
        auto clip = nvrsim::MediaClip::Generate(
            options, zyv::RuntimeRoot() + "/pic" + std::to_string(c.width), &error);
        ASSERT_TRUE(clip) << error;
        const nvrsim::AccessUnit& au = clip->Video()[0];
        BITMAPINFOHEADER h{};
        std::fill(pixels.begin(), pixels.end(), 0xEE);
        EXPECT_EQ(view_->DecodeFrameToBitmap(0xA0003, static_cast<int>(au.data.size()), au.data.data(), &h,
                                             pixels.data(), 1),
                  c.result)
            << c.width;
        // Nothing is written past the caller's buffer either way.
        EXPECT_EQ(pixels[CTalPlayerView::kPictureBufferSize], 0xEE);
        if (c.result) {
            EXPECT_EQ(h.biWidth, c.width);
            EXPECT_EQ(h.biHeight, c.height);
            EXPECT_EQ(h.biSizeImage, static_cast<DWORD>(c.width * c.height * 4));
            EXPECT_NE(pixels[0], 0xEE);
            // The rows come top first, as the search pages turn them: the
            // picture is ffmpeg's decoding of the frame, not its mirror.
            const std::string file = zyv::RuntimeRoot() + "/pic" + std::to_string(c.width) + "/first.h264";
            std::FILE* out = std::fopen(file.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(au.data.data(), 1, au.data.size(), out);
            std::fclose(out);
            const std::vector<uint8_t> want =
                zyvtest::DecodeRgb(file, zyv::RuntimeRoot() + "/pic" + std::to_string(c.width), c.width, c.height);
            ASSERT_FALSE(want.empty());
            std::vector<uint8_t> got(want.size()), mirrored(want.size());
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    for (int k = 0; k < 3; ++k) {
                        const BYTE v = pixels[(static_cast<size_t>(y) * c.width + x) * 4 + 2 - k];
                        got[(static_cast<size_t>(y) * c.width + x) * 3 + k] = v;
                        mirrored[(static_cast<size_t>(c.height - 1 - y) * c.width + x) * 3 + k] = v;
                    }
            EXPECT_LT(zyvtest::MeanAbsDiff(got, want), 4.0);
            EXPECT_GT(zyvtest::MeanAbsDiff(mirrored, want), 3 * zyvtest::MeanAbsDiff(got, want) + 4.0);
        } else {
            EXPECT_EQ(h.biWidth, 0);
        }
    }
    EXPECT_EQ(view_->DecodeFrameToBitmap(28, 0, nullptr, nullptr, pixels.data(), 0), 0);
    const struct {
        DWORD recorder;
        int library;
    } ids[] = {{0xA0001, 13}, {0xC0002, 13}, {0xA0002, 8}, {0xC0001, 8}, {0xA0003, 28}, {28, 28}};
    for (const auto& c : ids) EXPECT_EQ(CTalPlayerView::MapCodecId(c.recorder), c.library) << std::hex << c.recorder;
}
}  // namespace

namespace {
// A camera's sound: its mu-law frames of the accepted stream are decoded and
// played through the view's wave output at the volume chosen; frames of
// another channel or a closed gate are not.
TEST_F(ViewNvr, CamerasSoundAtTheChosenVolume) {
    zyv::nullaudio::Reset();
    zyv::nullaudio::SetPacing(false);
    DWORD masks[4] = {};
    AddChannelToMask(3, masks);
    view_->SetChannelMasks(masks[0], masks[1], masks[2], masks[3]);
    view_->SetRecorderType(RECORDER_NVR);
    view_->SetVolume(30);
    EXPECT_EQ(zyv::nullaudio::LastDevice().volume, (0xFFFFu * 30 / 100) * 0x10001u);
    view_->SetVolume(-1);  // ignored
    view_->SetVolume(101);
    EXPECT_EQ(zyv::nullaudio::LastDevice().volume, (0xFFFFu * 30 / 100) * 0x10001u);
    std::vector<BYTE> frame(ZYVI_FRAME_HEADER_SIZE + 320);
    ZYVI_FRAME_HEADER h{};
    h.dwLength = 320;
    h.dwTime = 2000;
    h.dwCodec = 0x10006;
    for (int i = 0; i < 320; ++i) frame[ZYVI_FRAME_HEADER_SIZE + i] = static_cast<BYTE>(i);
    auto send = [&](int channel) {
        h.wChannel = static_cast<WORD>(channel);
        std::memcpy(frame.data(), &h, sizeof h);
        ZYVI_NVR_VIDEO_DATA p{frame.data(), frame.data() + ZYVI_FRAME_HEADER_SIZE};
        view_->OnNvrStream(0x30103, &p);
    };
    send(3);  // the gate is closed
    view_->SetStreamAccepted();
    send(4);  // not in the query
    send(3);
    ASSERT_TRUE(zyv::nullaudio::WaitPlayed(640, 20000));
    const std::vector<uint8_t> played = zyv::nullaudio::Played();
    ASSERT_EQ(played.size(), 640u);
    int16_t first, last;
    std::memcpy(&first, played.data(), 2);
    std::memcpy(&last, played.data() + 638, 2);
    // The samples as heard: decoded, at 30 % of the full volume.
    const double gain = (0xFFFF * 30 / 100) / 65535.0;
    EXPECT_NEAR(first, ZyvMuLawToPcm(0) * gain, 2);
    EXPECT_NEAR(last, ZyvMuLawToPcm(319 & 0xFF) * gain, 2);
    zyv::nullaudio::Reset();
}

// One camera's recorded sound end to end: the query of a single camera starts
// its sound with the pictures, the recorder's mu-law blocks reach the null
// device decoded and at the volume chosen, a go-to keeps them coming, and a
// stop ends them.
TEST_F(ViewNvr, OneCamerasRecordedSoundReachesTheDeviceAtTheVolume) {
    zyv::nullaudio::Reset();
    zyv::nullaudio::SetPacing(false);
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg, "/media-sound"));
    cfg.recentHours = 3;  // as the demo recorder: every camera's last hours
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2});
    ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));
    view_->SetVolume(40);
    // A 10-minute query: the SDK buffers what it can of the window before the first picture.
    const time_t end = view_->m_lastRecord, start = end - 600;
    view_->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(end), 600, 0);
    view_->BeginSearch(start, false);
    auto playedAtLeast = [&](size_t n) { return Pump([&] { return zyv::nullaudio::Played().size() >= n; }); };
    ASSERT_TRUE(playedAtLeast(8 * 640))
        << zyv::nullaudio::Played().size() << " bytes played; the recorder took "
        << sim.Stats().requests[0x0501000B] << " sound starts and sent " << sim.Stats().playbackAudioFrames
        << " sound and " << sim.Stats().playbackFrames << " video frames";
    EXPECT_GE(sim.Stats().playbackAudioFrames, 8u);
    // Every block heard is one of the clip's blocks, decoded at 40 %.
    const std::vector<uint8_t> played = zyv::nullaudio::Played();
    const double gain = (0xFFFF * 40 / 100) / 65535.0;
    auto heard = [&](size_t at) {
        for (const std::vector<uint8_t>& block : sim.Media()->Audio()) {
            if (block.size() * 2 > played.size() - at) continue;
            bool same = true;
            for (size_t i = 0; i < block.size() && same; ++i) {
                int16_t v;
                std::memcpy(&v, played.data() + at + i * 2, 2);
                same = std::abs(v - ZyvMuLawToPcm(block[i]) * gain) <= 2;
            }
            if (same) return true;
        }
        return false;
    };
    EXPECT_TRUE(heard(0));
    EXPECT_TRUE(heard(640 * 4));
    // A go-to: the sound of the new position still comes.
    const size_t before = zyv::nullaudio::Played().size();
    view_->SeekTo(start + 300);
    ASSERT_TRUE(playedAtLeast(before + 8 * 640));
    // Stop: no more sound.
    view_->StopNvrVideo();
    ASSERT_TRUE(Pump([&] { return !view_->m_bStopPending; }));
    const size_t stopped = zyv::nullaudio::Played().size();
    zyvtest::PumpMessagesUntil([] { return false; }, 20);
    EXPECT_LE(zyv::nullaudio::Played().size(), stopped + 2 * 16384u);  // what the device still held
    zyv::nullaudio::Reset();
}

// A backup run through the view: each part of each camera asked in recorder
// time, its stream handed from the receive thread to the run and the next
// part started on the UI thread; the files hold the recorder's frames of
// the part in recorder time, named by the PC's clock; the local tab plays
// one of them in its tile.
TEST_F(ViewNvr, BackupRunWritesEachPartOfEachCameraIntoItsFile) {
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg, "/media-backup"));
    cfg.records = {{2, kNowRecorder - 3600, kNowRecorder}, {3, kNowRecorder - 3600, kNowRecorder}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2, 3});
    ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));

    // 11:28:58 to 11:31:02 on the PC (UTC): two parts a camera, cut at 11:30.
    const time_t mark = kNowUtc - 1800, t0 = mark - 62, t1 = mark + 62;
    std::strcpy(view_->m_select.Connection, "127.0.0.1");
    const BackupRunSettings s = view_->MakeBackupRunSettings(t0, t1, (zyv::RuntimeRoot() + "/backups").c_str());
    EXPECT_EQ(s.deviceName, "Simulated NVR");
    EXPECT_EQ(s.channels, (std::vector<BYTE>{2, 3}));
    EXPECT_EQ(s.address, 0x0100007Fu) << "the four bytes as they stand";
    EXPECT_EQ(s.correction, view_->m_recorderZone.Correction);
    view_->SetPageTab(0);
    EXPECT_EQ(view_->StartBackup(0, t0, t1, 0), 0) << "only on the backup tab";
    view_->SetPageTab(2);
    ASSERT_TRUE(view_->BeginNvrBackupRun(s)) << view_->BackupRun()->GetError();
    ASSERT_TRUE(Pump([&] { return view_->BackupRun()->GetState() != kBackupRunning; }, 120));
    ASSERT_EQ(view_->BackupRun()->GetState(), kBackupCompleted) << view_->BackupRun()->GetError();
    const auto files = view_->BackupRun()->GetFilesWritten();
    ASSERT_EQ(files.size(), 4u);
    const char* names[] = {"Simulated NVR_CH02_20260320_112858.tal", "Simulated NVR_CH02_20260320_113000.tal",
                           "Simulated NVR_CH03_20260320_112858.tal", "Simulated NVR_CH03_20260320_113000.tal"};
    const int zoneSeconds = kZone * 60;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(files[i].substr(files[i].rfind('/') + 1), names[i]);
        CZyviFileSource f;
        ASSERT_TRUE(f.Open(files[i].c_str()));
        BYTE head[ZYVI_TAL_HEADER_SIZE];
        ASSERT_EQ(f.ReadAt(0, head, sizeof head), ZYVI_TAL_HEADER_SIZE);
        ZYVI_TAL_HEADER h{};
        ASSERT_EQ(ZyviParseTalHeader(head, sizeof head, &h), ZYVI_FILE_OK);
        EXPECT_EQ(h.channel[0].byChannel, i < 2 ? 2 : 3);
        std::vector<ZYVI_FRAME_HEADER> video;
        ASSERT_TRUE(ZyviReadIndex(f, h.channel[0].dwVideoIndexOffset, h.channel[0].dwVideoIndexSize, video));
        const time_t from = (i % 2 ? mark : t0) + zoneSeconds, to = (i % 2 ? t1 : mark) + zoneSeconds;
        EXPECT_NEAR(static_cast<double>(video.size()), (to - from) * 25.0, 26.0);
        for (const ZYVI_FRAME_HEADER& e : video) {
            ASSERT_GE(static_cast<time_t>(e.dwTime), from);
            ASSERT_LE(static_cast<time_t>(e.dwTime), to);
            std::vector<BYTE> data(e.dwLength);
            ASSERT_EQ(f.ReadAt(e.dwOffset, data.data(), e.dwLength), e.dwLength);
            ASSERT_TRUE(data == cfg.media->VideoAt(static_cast<uint64_t>(e.dwTime) * 1000 + e.wMillisecond).data);
        }
    }

    // The local tab plays channel 2's second file in tile 0 by the file's own
    // clock, to its end.
    view_->SetPageTab(1);
    DWORD masks[4] = {};
    MakeChannelMask(2, masks, masks + 2);
    view_->SetFileInfo(mark, static_cast<int>(t1 - mark), masks, kZone, 0, 0);
    ASSERT_EQ(view_->RequestFileTimeline(files[1].c_str(), ZYVI_FILE_FORMAT_BACKUP), 1);
    EXPECT_EQ(view_->RequestFileTimeline("/nonexistent.tal", ZYVI_FILE_FORMAT_BACKUP), 0);
    ASSERT_EQ(view_->RequestFileTimeline(files[1].c_str(), ZYVI_FILE_FORMAT_BACKUP), 1);
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
    const DWORD before = tile->GetShownCount();
    ASSERT_EQ(view_->StartFilePlay(), 1);
    EXPECT_TRUE(view_->IsStreamAccepted());
    ASSERT_EQ(sdk_->FilePlayVideoControl(1, 5, ZYVI_TIME{}), 1) << "sixteen times";
    ASSERT_TRUE(Pump([&] { return !view_->IsStreamAccepted(); }, 120)) << "the end of the file";
    EXPECT_EQ(view_->m_nPlayControl.load(), 0x100);
    EXPECT_GE(tile->GetShownCount(), before + 3);
    EXPECT_GE(tile->GetFrameTime(), mark);
    EXPECT_LE(tile->GetFrameTime(), t1);
    EXPECT_EQ(view_->StopFilePlay(), 1);
}

// ---- the backup page -------------------------------------------------------------------------------

TEST(BackupPageDuration, StoredSecondsChooseTheItemThatHoldsThem) {
    const struct {
        int seconds, item;
    } cases[] = {{0, 0},      {60, 0},     {61, 1},     {180, 1},    {300, 2},     {600, 3},
                 {1200, 4},   {1800, 5},   {1801, 6},   {3600, 6},   {10800, 7},   {21600, 8},
                 {43200, 9},  {86400, 10}, {90000, 10}, {-5, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CDialogPlayerBackupPage::DurationItemForSeconds(c.seconds), c.item) << c.seconds;
        if (c.seconds > 0 && c.seconds <= 86400) {
            EXPECT_GE(CDialogPlayerBackupPage::DurationSecondsOfItem(c.item), c.seconds) << c.seconds;
        }
    }
    EXPECT_EQ(CDialogPlayerBackupPage::DurationSecondsOfItem(11), 0);
}

class BackupPage : public ViewNvr {
protected:
    void SetUp() override {
        ViewNvr::SetUp();
        if (HasFatalFailure()) return;
        view_->SetPageTab(2);
        page_ = view_->BackupPage();
        ASSERT_NE(page_, nullptr);
        ASSERT_NE(page_->m_hWnd, nullptr);
        folder_ = zyv::RuntimeRoot() + "/page-backups-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder_);
        page_->SetBackupFolder(folder_.c_str());
    }
    bool Enabled(UINT id) const { return page_->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    CString Text(UINT id) const {
        CString t;
        page_->GetDlgItemText(id, t);
        return t;
    }
    std::vector<std::string> FolderFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder_, ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    CDialogPlayerBackupPage* page_ = nullptr;
    std::string folder_;
};

TEST_F(BackupPage, StatesEnableTheirControlsAndTheCameraLabelsShowTheMask) {
    view_->SetRecorderType(RECORDER_NVR);
    const UINT inputs[] = {IDC_BP_TYPE, IDC_BP_FROM_TIME, IDC_BP_PREVIEW, IDC_BP_START, IDC_BP_DEVICE, IDC_BP_CHOOSE};
    page_->UpdateControls(7);
    for (UINT id : inputs) EXPECT_FALSE(Enabled(id)) << id;
    for (UINT id : {IDC_BP_CANCEL, IDC_BP_PROGRESS, IDC_BP_PROGRESS_TEXT}) EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(page_->Calendar().IsWindowEnabled());
    page_->UpdateControls(9);
    for (UINT id : inputs) EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(IDC_BP_CANCEL));
    // Type "go to": the from time and the duration; "between": both times.
    page_->SetType(0);
    EXPECT_TRUE(Enabled(IDC_BP_DURATION));
    EXPECT_FALSE(Enabled(IDC_BP_TO_TIME));
    page_->SetType(1);
    EXPECT_FALSE(Enabled(IDC_BP_DURATION));
    EXPECT_TRUE(Enabled(IDC_BP_TO_TIME));
    page_->UpdateControls(0);
    for (UINT id : {IDC_BP_TYPE, IDC_BP_START, IDC_BP_CANCEL, IDC_BP_PROGRESS}) EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(IDC_BP_CHOOSE));
    page_->UpdateControls(5);
    EXPECT_EQ(page_->GetControlsState(), 0) << "states 5 and 6 change nothing";
    // No preview for a Rifatron recorder.
    view_->SetRecorderType(RECORDER_RIFATRON);
    page_->UpdateControls(1);
    EXPECT_FALSE(Enabled(IDC_BP_PREVIEW));
    EXPECT_TRUE(Enabled(IDC_BP_START));

    DWORD masks[4] = {};
    AddChannelToMask(3, masks, masks + 2);
    AddChannelToMask(17, masks, masks + 2);
    ASSERT_TRUE(page_->ShowChannels("Dev", masks));
    EXPECT_EQ(Text(IDC_BP_CAMERA_FIRST), "3");
    EXPECT_EQ(Text(IDC_BP_CAMERA_SECOND), "17");
    for (int i = 1; i < 15; ++i) EXPECT_EQ(Text(IDC_BP_CAMERA_SECOND + i), "") << i;
    EXPECT_EQ(Text(IDC_BP_DEVICE), "Dev");
    const DWORD none[4] = {};
    EXPECT_FALSE(page_->ShowChannels("Dev", none));
    EXPECT_EQ(Text(IDC_BP_DEVICE), "");
    EXPECT_EQ(Text(IDC_BP_CAMERA_FIRST), "");

    // A stored hour reads back as an hour.
    page_->SetQuery(0, kNowUtc - 3600, kNowUtc, 3600);
    EXPECT_EQ(page_->GetDurationSeconds(), 3600);
}

TEST_F(BackupPage, RequestsAreCheckedAndARunFromTheStartButtonWritesItsFiles) {
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg, "/media-backup"));
    cfg.records = {{2, kNowRecorder - 3600, kNowRecorder}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2});
    ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));
    std::strcpy(view_->m_select.Connection, "127.0.0.1");
    // The page took the recorder's range and its day from the view.
    EXPECT_EQ(page_->RangeFirst(), static_cast<time_t>(kNowUtc - 3600));
    EXPECT_EQ(page_->RangeLast(), static_cast<time_t>(kNowUtc));
    ASSERT_EQ(view_->m_selDay, 20);
    page_->SyncWithView(1);
    ASSERT_EQ(page_->GetControlsState(), 1);
    EXPECT_EQ(Text(IDC_BP_DEVICE), "Simulated NVR");
    EXPECT_EQ(Text(IDC_BP_CAMERA_FIRST), "2");

    page_->SetType(1);
    struct Refused {
        int from[3], to[3];
        const char* why;
    } refused[] = {{{11, 10, 0}, {11, 10, 59}, "shorter than a minute"},
                   {{9, 0, 0}, {9, 30, 0}, "before the recorded range"},
                   {{11, 40, 0}, {11, 30, 0}, "the end before the start"}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.why);
        zyv::MessageBoxScript boxes;
        boxes.Expect("За пределами временного диапазона", IDOK);
        page_->SetFromTime(r.from[0], r.from[1], r.from[2]);
        page_->SetToTime(r.to[0], r.to[1], r.to[2]);
        page_->OnStartBackup();
        EXPECT_TRUE(boxes.Done());
        EXPECT_EQ(page_->GetControlsState(), 1);
        EXPECT_TRUE(FolderFiles().empty());
    }

    // 11:28:58 to 11:31:02: two parts, cut at 11:30, preview on.
    page_->SetPreview(true);
    page_->SetFromTime(11, 28, 58);
    page_->SetToTime(11, 31, 2);
    zyv::MessageBoxScript boxes;
    boxes.Expect("Резервное копирование завершено", IDOK);
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
    const DWORD shownBefore = tile->GetShownCount();
    page_->OnStartBackup();
    ASSERT_EQ(page_->GetControlsState(), 7) << view_->BackupRun()->GetError();
    // While it runs (a short run can end before the preview's pictures are drawn).
    EXPECT_TRUE(Enabled(IDC_BP_CANCEL));
    EXPECT_FALSE(Enabled(IDC_BP_START));
    // The recorder sends the parts faster than they play: the run can be over
    // before the user-interface thread's first round of drawing, which then
    // draws the last picture the tile decoded; at least that one is shown.
    EXPECT_TRUE(Pump([&] { return tile->GetShownCount() > shownBefore; })) << "the preview on tile 0";
    EXPECT_EQ(view_->m_query[1], static_cast<int>(kNowUtc - 1862));
    EXPECT_EQ(view_->m_query[2], static_cast<int>(kNowUtc - 1738));
    ASSERT_TRUE(Pump([&] { return page_->GetControlsState() != 7; }, 120));
    EXPECT_EQ(page_->GetControlsState(), 9) << view_->BackupRun()->GetError();
    EXPECT_TRUE(boxes.Done());
    EXPECT_EQ(page_->GetProgressPercent(), 100);
    EXPECT_EQ(Text(IDC_BP_PROGRESS_TEXT), "Выполняется резервное копирование : 100 %");
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"Simulated NVR_CH02_20260320_112858.tal",
                                                      "Simulated NVR_CH02_20260320_113000.tal"}));
    for (const std::string& name : FolderFiles()) {
        CZyviFileSource f;
        ASSERT_TRUE(f.Open((folder_ + "/" + name).c_str()));
        BYTE head[ZYVI_TAL_HEADER_SIZE];
        ASSERT_EQ(f.ReadAt(0, head, sizeof head), ZYVI_TAL_HEADER_SIZE);
        ZYVI_TAL_HEADER h{};
        ASSERT_EQ(ZyviParseTalHeader(head, sizeof head, &h), ZYVI_FILE_OK);
        EXPECT_EQ(h.channel[0].byChannel, 2);
        EXPECT_GT(h.channel[0].dwVideoIndexSize, 0u);
    }

    // The same range again, without the preview: the names are taken, so "_1" follows.
    page_->SetPreview(false);
    {
        zyv::MessageBoxScript again;
        again.Expect("Резервное копирование завершено", IDOK);
        page_->OnStartBackup();
        ASSERT_TRUE(Pump([&] { return page_->GetControlsState() != 7; }, 120));
        EXPECT_TRUE(again.Done());
    }
    EXPECT_EQ(FolderFiles().size(), 4u);
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/Simulated NVR_CH02_20260320_112858_1.tal"));
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/Simulated NVR_CH02_20260320_113000_1.tal"));
}

TEST_F(BackupPage, CancelStopsTheRunAndLeavesNoPartialFile) {
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg, "/media-backup"));
    cfg.records = {{2, kNowRecorder - 3600, kNowRecorder}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2});
    ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));
    page_->SyncWithView(1);
    // Type "go to" from 11:00:00 for 30 minutes: one part, long enough to be
    // cancelled while it is written.
    page_->SetType(0);
    page_->SetDurationItem(5);
    page_->SetFromTime(11, 0, 0);
    zyv::MessageBoxScript boxes;  // a cancel shows nothing
    page_->OnStartBackup();
    ASSERT_EQ(page_->GetControlsState(), 7) << view_->BackupRun()->GetError();
    ASSERT_TRUE(Pump([&] { return FolderFiles().size() == 1; })) << "the part's file is made";
    page_->OnCancelButton();
    EXPECT_EQ(page_->GetControlsState(), 8);
    EXPECT_EQ(view_->BackupRun()->GetState(), kBackupStopped);
    EXPECT_TRUE(FolderFiles().empty()) << "the partial file is deleted";
    EXPECT_EQ(Text(IDC_BP_PROGRESS_TEXT), "Выполняется резервное копирование : 0 %");
    EXPECT_TRUE(Enabled(IDC_BP_START));
    // Whatever the recorder still sends makes no file.
    zyvtest::PumpMessagesUntil([] { return false; }, 20);
    EXPECT_TRUE(FolderFiles().empty());
    EXPECT_TRUE(boxes.Done());
}


// For a look (ZYV_PLAYER_PNG names the picture): the backup page while a run
// goes on, its preview on tile 0.
TEST_F(BackupPage, RunningForALook) {
    const char* png = std::getenv("ZYV_PLAYER_PNG");
    if (!png) GTEST_SKIP() << "ZYV_PLAYER_PNG is not set";
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg, "/media-backup"));
    cfg.records = {{2, kNowRecorder - 3600, kNowRecorder}, {5, kNowRecorder - 3600, kNowRecorder}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2, 5});
    ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));
    page_->SyncWithView(1);
    page_->SetType(0);
    page_->SetDurationItem(4);
    page_->SetFromTime(11, 20, 0);
    page_->SetPreview(true);
    zyv::MessageBoxScript boxes;
    page_->OnStartBackup();
    ASSERT_EQ(page_->GetControlsState(), 7);
    ASSERT_TRUE(Pump([&] { return page_->GetProgressPercent() >= 5; }));
    host_->ShowWindow(SW_SHOW);
    zyvtest::PumpMessagesUntil([] { return false; }, 20);
    zyv::PumpUiEvents();
    EXPECT_TRUE(zyv::GrabWindowToPng(host_->GetSafeHwnd(), png));
    page_->OnCancelButton();
}


// ---- the local page ---------------------------------------------------------------------------------

// A backup file of one channel with frames from..to (recorder time), bytes
// as the header and index say unless a test spoils them.
std::vector<BYTE> MakeTalFile(DWORD from, DWORD to, BYTE channel = 2) {
    ZYVI_TAL_HEADER h{};
    h.dwVersion = 0x20001;
    std::snprintf(h.szDeviceName, sizeof h.szDeviceName, "Dev");
    h.dwType = ZYVI_TAL_TYPE_NVR;
    h.dwChannels = 1;
    h.channel[0].byChannel = channel;
    std::snprintf(h.channel[0].szCameraName, sizeof h.channel[0].szCameraName, "Gate");
    const DWORD frames = to - from + 1;
    h.channel[0].dwVideoIndexOffset = ZYVI_TAL_HEADER_SIZE;
    h.channel[0].dwVideoIndexSize = frames * ZYVI_INDEX_ENTRY_SIZE;
    h.channel[0].dwVideoDataOffset = ZYVI_TAL_HEADER_SIZE + frames * ZYVI_INDEX_ENTRY_SIZE;
    h.channel[0].dwVideoDataSize = frames * 4;
    std::vector<BYTE> f(ZYVI_TAL_HEADER_SIZE + frames * (ZYVI_INDEX_ENTRY_SIZE + 4));
    ZyviBuildTalHeader(f.data(), h);
    for (DWORD i = 0; i < frames; ++i) {
        ZYVI_FRAME_HEADER e{};
        e.dwOffset = h.channel[0].dwVideoDataOffset + i * 4;
        e.dwLength = 4;
        e.dwTime = from + i;
        e.nZone = kZone;
        e.wChannel = channel;
        ZyviPutFrameHeader(&f[ZYVI_TAL_HEADER_SIZE + i * ZYVI_INDEX_ENTRY_SIZE], e);
    }
    return f;
}

TEST_F(ViewNvr, LocalPageRefusesCraftedBackupFilesWithTheirTraces) {
    view_->SetPageTab(1);
    CDialogPlayerLocalPage* page = view_->LocalPage();
    ASSERT_NE(page, nullptr);
    const std::string dir = zyv::RuntimeRoot() + "/crafted";
    std::filesystem::create_directories(dir);
    const std::vector<BYTE> good = MakeTalFile(kNowRecorder - 60, kNowRecorder);
    struct Case {
        const char* name;
        std::function<void(std::vector<BYTE>&)> spoil;
        const char* trace;
    } cases[] = {
        {"short", [](std::vector<BYTE>& f) { f.resize(100); }, "Failed to Read TalHeader."},
        {"company", [](std::vector<BYTE>& f) { f[0] ^= 0x20; }, "Unsupported file system."},
        {"version", [](std::vector<BYTE>& f) { f[32 + 27] = '9'; }, "Unsupported file system."},
        {"no channel table", [](std::vector<BYTE>& f) { f.resize(150); }, "Failed to Read TalChannelInfo."},
        {"index beyond the file", [](std::vector<BYTE>& f) { f.resize(ZYVI_TAL_HEADER_SIZE + 20); },
         "Failed to Read VideoHeader[0]-Start."},
        {"last entry beyond the file",
         [](std::vector<BYTE>& f) { f.resize(ZYVI_TAL_HEADER_SIZE + 30 * ZYVI_INDEX_ENTRY_SIZE); },
         "Failed to Read VideoHeader[0]-End."},
        {"one frame: no range", [](std::vector<BYTE>& f) { f = MakeTalFile(kNowRecorder, kNowRecorder); },
         "Error occurred in GetFileInfo."},
    };
    ASSERT_EQ(page->GetState(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = good;
        c.spoil(bytes);
        const std::string path = dir + "/crafted.tal";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        EXPECT_FALSE(page->OpenBackupFile(path.c_str()));
        EXPECT_EQ(page->GetReadError().rfind(c.trace, 0), 0u) << page->GetReadError();
        EXPECT_EQ(page->FileInfo().start, 0);
        EXPECT_EQ(page->GetState(), 0);
        EXPECT_FALSE(view_->IsStreamAccepted());
    }
    EXPECT_FALSE(page->OpenBackupFile((dir + "/missing.tal").c_str()));
    EXPECT_EQ(page->GetReadError().rfind("Failed to CreateFile.", 0), 0u) << page->GetReadError();
    // Only ".tal" files are backup files.
    const std::string other = dir + "/good.avi";
    FILE* f = std::fopen(other.c_str(), "wb");
    std::fwrite(good.data(), 1, good.size(), f);
    std::fclose(f);
    EXPECT_FALSE(page->OpenBackupFile(other.c_str()));
    // The good file reads: its range in PC time, channel 2, the camera's name.
    const std::string ok = dir + "/good.tal";
    std::filesystem::rename(other, ok);
    LocalFileInfo info;
    std::string trace;
    ASSERT_TRUE(ReadBackupFileInfo(ok.c_str(), [](time_t t, int zone, int dst) { return t - (zone + dst) * 60; },
                                   &info, &trace))
        << trace;
    EXPECT_EQ(info.start, static_cast<time_t>(kNowUtc - 60));
    EXPECT_EQ(info.end, static_cast<time_t>(kNowUtc));
    EXPECT_EQ(info.masks[0], 2u);
    ASSERT_EQ(info.channels.size(), 1u);
    EXPECT_EQ(info.channels[0].camera, "Gate");
    EXPECT_EQ(info.zone, kZone);
    EXPECT_EQ(info.recorderCode, ZYVI_TAL_TYPE_NVR);
}

TEST_F(ViewNvr, LocalPagePlaysABackupFileOfTheSimulatorToItsEnd) {
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg, "/media-backup"));
    cfg.records = {{2, kNowRecorder - 3600, kNowRecorder}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2});
    ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));
    const time_t t0 = kNowUtc - 1000, t1 = t0 + 40;
    const std::string folder = zyv::RuntimeRoot() + "/local-backups";
    std::filesystem::remove_all(folder);
    view_->SetPageTab(2);
    ASSERT_TRUE(view_->BeginNvrBackupRun(view_->MakeBackupRunSettings(t0, t1, folder.c_str())));
    ASSERT_TRUE(Pump([&] { return view_->BackupRun()->GetState() != kBackupRunning; }, 120));
    ASSERT_EQ(view_->BackupRun()->GetFilesWritten().size(), 1u);
    const std::string path = view_->BackupRun()->GetFilesWritten()[0];

    view_->SetPageTab(1);
    CDialogPlayerLocalPage* page = view_->LocalPage();
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
    const DWORD before = tile->GetShownCount();
    ASSERT_TRUE(page->OpenBackupFile(path.c_str())) << page->GetReadError();
    EXPECT_EQ(page->GetState(), 10);
    EXPECT_GE(page->FileInfo().start, t0);
    EXPECT_LE(page->FileInfo().start, t0 + 1);
    EXPECT_GE(page->FileInfo().end, t1 - 1);
    EXPECT_LE(page->FileInfo().end, t1);
    EXPECT_EQ(page->CameraInfo().Cameras[0].Channel, 2);
    EXPECT_EQ(view_->GetRecorderType(), RECORDER_NVR);
    EXPECT_EQ(view_->m_fileInfo.masks[0], 2u);
    ASSERT_TRUE(view_->IsStreamAccepted()) << "the file plays";
    ASSERT_EQ(sdk_->FilePlayVideoControl(1, 5, ZYVI_TIME{}), 1) << "sixteen times";
    ASSERT_TRUE(Pump([&] { return !view_->IsStreamAccepted(); }, 120)) << "the end of the file";
    EXPECT_GE(tile->GetShownCount(), before + 3);
    EXPECT_GE(tile->GetFrameTime(), t0);
    EXPECT_LE(tile->GetFrameTime(), t1);
    // A new query stops it and goes back to state 4.
    page->OnNewQuery();
    EXPECT_EQ(page->GetState(), 4);
}

}  // namespace

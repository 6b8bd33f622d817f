// The remote page's search sub-pages against the simulated recorder (zone
// +540, the PC in UTC). The timeline search: the query's rows marked as the
// recorder recorded, the previews of the cameras marked at a chosen moment,
// and PLAY playing from that moment in the tiles. The thumbnail search: one
// camera's pictures in time order, PLAY at the end, a double click playing.
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogPlayerThumbnailSearch.h>
#include <playershell/DialogPlayerTimelineSearch.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/Timelines.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WaitingDlg.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>
#include <playershell/WndTimelinePreview.h>
#include <playershell/resource.h>
#include <playeradapters/PlaybackDecoder.h>
#include <playeradapters/RifaControl.h>

#include "../ViewTestHost.h"
#include "ViewForwarder.h"

#include <nvrsim/Media.h>
#include <nvrsim/NvrSim.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvtest/ModalScript.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/dialog.h>
#include <mfc/winuser.h>
#include <win/roots.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace search_pages_test {

constexpr int kZone = 540;
constexpr uint32_t kNowUtc = 1774008000u;  // 2026-03-20 12:00 UTC
// 2026-03-20 10:00 on the recorder's clock, 01:00 here.
constexpr uint32_t kHour = 1774000800u;
constexpr time_t kPcHour = kHour - kZone * 60;

bool Pump(const std::function<bool()>& done, int seconds = 60) {
    return zyvtest::PumpMessagesUntil(done, seconds * 40);
}


class SearchPages : public ::testing::Test {
protected:
    void SetUp() override {
        static zyvtest::TempRoot root;
        setenv("ZYV_AUDIO", "null", 1);
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(AfxWinInit());
        prevBoxHook_ = zyv::SetMessageBoxHook(&playertest::Boxes::Hook, &boxes_, &prevBoxContext_);
        view_ = playertest::MakeView(host_);
        ASSERT_TRUE(view_);
        host_->ShowWindow(SW_SHOW);
        view_->SetCommandWait(10);
        sdk_ = CSingleTone<CZyviSDK>::Create();
        sdk_->SetParentWnd(host_->m_hWnd);
        sdk_->InitSDKOption(1, 1);
        sdk_->AddHandler(&forward_);
        forward_.view = view_;
    }
    void TearDown() override {
        zyv::SetMessageBoxHook(prevBoxHook_, prevBoxContext_);
        if (sdk_) {
            if (forward_.session) sdk_->Disconnect(forward_.session);
            sdk_->RemoveHandler(&forward_);
            CSingleTone<CZyviSDK>::Destroy();
        }
        if (view_) view_->StopTiles();
        if (host_) host_->DestroyWindow();
    }
    // The cameras chosen as the tree panel would, each named "Cam <n>".
    void Open(nvrsim::NvrSim& sim, const std::vector<int>& channels) {
        tagPlayerCameraBlock block{};
        DWORD masks[4] = {};
        for (size_t i = 0; i < channels.size(); ++i) {
            AddChannelToMask(channels[i], masks, masks + 2);
            block.Cameras[i].Channel = channels[i];
            std::snprintf(block.Cameras[i].Name, sizeof block.Cameras[i].Name, "Cam %d", channels[i]);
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
        ASSERT_TRUE(Pump([&] { return view_->m_bRecordRangeApplied && !view_->m_bRangeRequestPending; }));
    }
    static ::testing::AssertionResult WithClip(nvrsim::NvrSimConfig& cfg) {
        nvrsim::MediaOptions options;
        options.seconds = 2;
        std::string error;
        cfg.media = nvrsim::MediaClip::Generate(options, zyv::RuntimeRoot() + "/media", &error);
        if (!cfg.media) return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    static nvrsim::NvrSimConfig Config() {
        nvrsim::NvrSimConfig cfg;
        cfg.password = "4321";
        cfg.zoneMinutes = kZone;
        cfg.fixedUtc = kNowUtc;
        return cfg;
    }
    // ZYV_KEEP_GRAB names a folder for pictures of the pages (to look at them).
    static void Keep(CWnd* page, const char* name) {
        if (const char* keep = std::getenv("ZYV_KEEP_GRAB")) {
            page->UpdateWindow();
            zyv::GrabWindowToPng(page->GetSafeHwnd(), (std::string(keep) + "/" + name + ".png").c_str());
        }
    }
    static void Click(CWnd* dlg, UINT id) { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    CFrameWnd* host_ = nullptr;
    CTalPlayerView* view_ = nullptr;
    CZyviSDK* sdk_ = nullptr;
    CViewForwarder forward_;
    playertest::Boxes boxes_;
    zyv::MessageBoxHook prevBoxHook_ = nullptr;
    void* prevBoxContext_ = nullptr;
};

// Three cameras over an hour: rows marked as recorded, previews of the
// cameras marked at the chosen moment (none for a camera off the query),
// then PLAY plays the tiles from that moment.
TEST_F(SearchPages, RowsAsRecordedPreviewsOfTheMarkedCamerasAndPlayFromTheMoment) {
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg));
    cfg.records = {{2, kHour + 300, kHour + 3600}, {3, kHour + 600, kHour + 900}, {7, kHour, kHour + 3600}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2, 3, 5});
    CDialogPlayerRemotePage* remote = view_->RemotePage();
    ASSERT_EQ(view_->m_selDay, 20);
    remote->SetFromTime(1, 0, 0);

    time_t played = 0;
    zyvtest::ModalScript script;
    script.Allow(IDD_PROGRESS);  // the buffering box of a play started
    script.On(IDD_TIMELINE_SEARCH, [&](CDialog&) {
        CDialogPlayerTimelineSearch* page = view_->TimelineSearchPage();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->GetState(), 1);
        page->SetDurationItem(2);  // 60 minutes
        page->SetFromTime(1, 0, 0);
        // QUERY asks the recorder's time, its range, the stop of a running
        // log search and the search, each once, though the range and the stop
        // go out before the time reply.
        constexpr uint32_t kTime = 0x02010006, kRange = 0x05010003, kStop = 0x06010008, kSearch = 0x06010002;
        auto asked = [&](uint32_t code) {
            const nvrsim::NvrSimStats st = sim.Stats();
            const auto it = st.requests.find(code);
            return it == st.requests.end() ? 0u : it->second;
        };
        const uint32_t before[4] = {asked(kTime), asked(kRange), asked(kStop), asked(kSearch)};
        Click(page, IDC_TS_QUERY);
        ASSERT_TRUE(Pump([&] { return page->GetState() == 6; }));
        ASSERT_TRUE(Pump([&] { return asked(kSearch) > before[3]; }));
        EXPECT_EQ(asked(kTime), before[0] + 1);
        EXPECT_EQ(asked(kRange), before[1] + 1);
        EXPECT_EQ(asked(kStop), before[2] + 1);
        EXPECT_EQ(asked(kSearch), before[3] + 1);
        EXPECT_EQ(page->RangeStart(), kPcHour);
        EXPECT_EQ(page->RangeEnd(), kPcHour + 3600);
        CWndMultiTimeline& tl = page->Timeline();
        struct Case {
            int channel, offset, mark;
        };
        for (const Case& c : {Case{2, 299, 0}, Case{2, 300, 1}, Case{2, 1800, 1}, Case{2, 3599, 1}, Case{3, 599, 0},
                              Case{3, 600, 1}, Case{3, 900, 1}, Case{3, 901, 0}, Case{5, 1000, 0}, Case{7, 100, 0}})
            EXPECT_EQ(tl.GetMarkAt(c.channel, static_cast<int>(kPcHour + c.offset)), c.mark)
                << "channel " << c.channel << " at +" << c.offset;
        EXPECT_EQ(tl.GetFirstMarkTime(), kPcHour + 300);
        Keep(page, "timeline");

        // Cameras 2 and 3 recorded at +700: their pictures, named, in their cells.
        page->SetPreviewOn(true);
        page->SendMessage(WM_MULTITIMELINE_CLICK, 0, static_cast<LPARAM>(kPcHour + 700));
        ASSERT_TRUE(Pump([&] { return page->PreviewFramesTaken() == 2 && !tl.IsBusy(); }));
        CWndTimelinePreview& grid = page->PreviewGrid();
        ASSERT_TRUE(grid.HasPicture(0));
        EXPECT_EQ(grid.GetFlag(0), 2);
        EXPECT_EQ(grid.GetCaption(0), "Cam 2");
        EXPECT_EQ(grid.GetTime(0), kPcHour + 700);
        ASSERT_TRUE(grid.GetHeader(0));
        EXPECT_EQ(grid.GetHeader(0)->biWidth, 352);
        EXPECT_EQ(grid.GetHeader(0)->biSizeImage, 352u * 240u * 4u);
        ASSERT_TRUE(grid.HasPicture(1));
        EXPECT_EQ(grid.GetFlag(1), 3);
        EXPECT_EQ(grid.GetCaption(1), "Cam 3");
        EXPECT_FALSE(grid.HasPicture(2));
        Keep(page, "previews");
        // A click on the second cell selects camera 3's row.
        CRect gridRect;
        grid.GetClientRect(&gridRect);
        const talplayer::PreviewLayout l = talplayer::ComputePreviewLayout(gridRect.Width(), gridRect.Height());
        ASSERT_TRUE(grid.ClickAt(talplayer::kPreviewGridX + l.cellWidth + l.cellWidth / 2,
                                 talplayer::kPreviewGridY + l.cellHeight / 2));
        ASSERT_TRUE(Pump([&] { return tl.GetSelectedRow() == 1; }));

        // At +100 no camera of the query is marked: nothing is asked. A
        // picture of camera 7 (recorded, not in the query) has no cell.
        page->SendMessage(WM_MULTITIMELINE_CLICK, 0, static_cast<LPARAM>(kPcHour + 100));
        EXPECT_FALSE(tl.IsBusy());
        ASSERT_EQ(view_->RequestSnapshot(7, kPcHour + 100), 1);
        ASSERT_TRUE(Pump([&] { return page->PreviewFramesTaken() == 3; }));
        for (int cell = 0; cell < 16; ++cell) EXPECT_FALSE(grid.HasPicture(cell)) << cell;
        EXPECT_EQ(grid.GetSelected(), 1);  // a new moment keeps the selection

        // At +1000 only camera 2 is marked: exactly one picture.
        page->SendMessage(WM_MULTITIMELINE_CLICK, 0, static_cast<LPARAM>(kPcHour + 1000));
        ASSERT_TRUE(Pump([&] { return page->PreviewFramesTaken() == 4 && !tl.IsBusy(); }));
        EXPECT_EQ(grid.GetFlag(0), 2);
        EXPECT_FALSE(grid.HasPicture(1));
        // Preview off: the grid is disabled and lets its pictures go.
        page->SetPreviewOn(false);
        EXPECT_FALSE(grid.IsPreviewEnabled());
        EXPECT_FALSE(grid.HasPicture(0));
        EXPECT_EQ(tl.GetSelectedRow(), -1);
        played = page->GetChosenTime();
        Click(page, IDC_TS_PLAY);
    });
    Click(remote, IDC_RP_TIMELINE_SEARCH);
    EXPECT_EQ(view_->TimelineSearchPage(), nullptr);
    ASSERT_EQ(played, kPcHour + 1000);
    // The remote page plays from the moment: camera 2's tile shows it.
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
    ASSERT_TRUE(Pump([&] { return tile->GetShownCount() >= 5; }));
    EXPECT_GE(tile->GetFrameTime(), played);
    EXPECT_LT(tile->GetFrameTime(), played + 60);
    EXPECT_EQ(view_->m_query[1], kPcHour);
    EXPECT_EQ(remote->GetDurationSeconds(), 3600);
}

// A period without recordings: "no data" and the dialog starts over; the
// close box ends the dialog without playing.
TEST_F(SearchPages, APeriodWithoutRecordingsSaysSoAndTheCloseBoxPlaysNothing) {
    nvrsim::NvrSimConfig cfg = Config();
    cfg.records = {{1, kHour + 7200, kHour + 9000}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {1});
    playertest::Boxes& boxes = boxes_;
    zyvtest::ModalScript script;
    script.Allow(IDD_PROGRESS);  // the buffering box of a play started
    script.On(IDD_TIMELINE_SEARCH, [&](CDialog&) {
        CDialogPlayerTimelineSearch* page = view_->TimelineSearchPage();
        ASSERT_TRUE(page);
        page->SetDurationItem(0);  // 10 minutes at 01:00, before the recording
        page->SetFromTime(1, 0, 0);
        Click(page, IDC_TS_QUERY);
        ASSERT_TRUE(Pump([&] { return !boxes.texts.empty(); }));
        EXPECT_EQ(boxes.texts[0], "Данные не существуют");
        EXPECT_EQ(page->GetState(), 4);  // ClearSearch: as after NEW QUERY
        EXPECT_EQ(page->GetChosenTime(), 0);
        page->SendMessage(WM_CLOSE);
    });
    Click(view_->RemotePage(), IDC_RP_TIMELINE_SEARCH);
    EXPECT_FALSE(view_->m_bQueryInProgress);
    EXPECT_FALSE(view_->m_bPlayFromSearch);
}

// A day double-clicked: its 24 hours searched once its span is known; Z+
// halves the period around the cursor, keeping the cursor's place in it;
// PLAY past one-hour scales plays from the first mark when the moment
// lies before it, the hour from there.
TEST_F(SearchPages, ADayDoubleClickSearchesTheDayZoomKeepsTheCursorAndPlayStartsAtTheFirstMark) {
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg));
    cfg.records = {{2, kHour + 300, kHour + 3600}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2});
    const time_t day = talplayer::LocalDayStart(2026, 3, 20);
    time_t played = 0;
    zyvtest::ModalScript script;
    script.Allow(IDD_PROGRESS);  // the buffering box of a play started
    script.On(IDD_TIMELINE_SEARCH, [&](CDialog&) {
        CDialogPlayerTimelineSearch* page = view_->TimelineSearchPage();
        ASSERT_TRUE(page);
        page->SendMessage(WM_CALENDAR_DBLCLK, 2026, 3 | (20 << 8));
        ASSERT_TRUE(Pump([&] { return page->GetState() == 6; }));
        CWndMultiTimeline& tl = page->Timeline();
        EXPECT_EQ(page->RangeStart(), day);
        EXPECT_EQ(page->RangeEnd(), day + 86400);
        EXPECT_EQ(page->GetScaleIndex(), 6);
        EXPECT_EQ(page->GetDurationSeconds(), 86400);
        EXPECT_EQ(tl.GetMarkAt(2, static_cast<int>(kPcHour + 299)), 0);
        EXPECT_EQ(tl.GetMarkAt(2, static_cast<int>(kPcHour + 300)), 1);
        EXPECT_EQ(tl.GetMarkAt(2, static_cast<int>(kPcHour + 3599)), 1);

        // The cursor a 24th of the way in, then Z+: 12 hours around it.
        const int x = 52 + tl.BarWidth() / 24;
        tl.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(x, 30));
        const int a = tl.GetCursorTime();
        ASSERT_GT(a, day);
        const double r = static_cast<double>(a - day) / 86400;
        page->SendMessage(WM_MULTITIMELINE_ZOOM_IN);
        ASSERT_TRUE(Pump([&] { return page->GetState() == 6; }));
        EXPECT_EQ(page->GetScaleIndex(), 5);
        EXPECT_EQ(page->RangeStart(), static_cast<time_t>(a - 43200 * r));
        EXPECT_EQ(page->RangeEnd(), page->RangeStart() + 43200);
        EXPECT_EQ(tl.GetCursorTime(), a);
        EXPECT_EQ(tl.GetMarkAt(2, static_cast<int>(kPcHour + 300)), 1);

        // The moment at the range start, before any mark.
        page->SendMessage(WM_MULTITIMELINE_CLICK, 0, static_cast<LPARAM>(page->RangeStart()));
        Click(page, IDC_TS_PLAY);
        played = page->GetChosenTime();
    });
    Click(view_->RemotePage(), IDC_RP_TIMELINE_SEARCH);
    EXPECT_TRUE(boxes_.texts.empty());
    ASSERT_EQ(played, kPcHour + 300);
    EXPECT_EQ(view_->m_query[1], kPcHour + 300);
    EXPECT_EQ(view_->m_query[3], 3600);
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
    ASSERT_TRUE(Pump([&] { return tile->GetShownCount() >= 5; }));
    EXPECT_GE(tile->GetFrameTime(), played);
    EXPECT_LT(tile->GetFrameTime(), played + 60);
}

// The recorder's timeline search (one entry a recorded second) while the
// dialog is open: its rows marked second by second as recorded.
TEST_F(SearchPages, TheRecordersTimelineSearchMarksTheRowsSecondBySecond) {
    nvrsim::NvrSimConfig cfg = Config();
    cfg.records = {{2, kHour + 100, kHour + 400}, {3, kHour + 250, kHour + 260}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2, 3});
    zyvtest::ModalScript script;
    script.Allow(IDD_PROGRESS);  // the buffering box of a play started
    script.On(IDD_TIMELINE_SEARCH, [&](CDialog&) {
        CDialogPlayerTimelineSearch* page = view_->TimelineSearchPage();
        ASSERT_TRUE(page);
        page->SetDurationItem(0);  // 10 minutes
        page->SetFromTime(1, 0, 0);
        Click(page, IDC_TS_QUERY);
        ASSERT_TRUE(Pump([&] { return page->GetState() == 6; }));
        // The rows emptied, then filled by the recorder's own timeline search.
        CWndMultiTimeline& tl = page->Timeline();
        tl.SetRange(static_cast<int>(page->RangeStart()), static_cast<int>(page->RangeEnd()), page->Masks(),
                    static_cast<int>(page->RangeStart()), static_cast<int>(view_->m_firstRecord),
                    static_cast<int>(view_->m_lastRecord));
        ASSERT_FALSE(tl.HasAnyMarks());
        const ZYVI_UINT64 twoThree{0x6, 0}, none{0, 0};
        ZYVI_TIME at{kHour, 0, 0, 0};
        ASSERT_EQ(sdk_->GetTimelineVideoSearch(forward_.session, twoThree, none, at, 600), 1);
        ASSERT_TRUE(Pump([&] { return tl.GetMarkAt(3, static_cast<int>(kPcHour + 259)) != 0 && !page->IsSearchRunning(); }));
        struct Case {
            int channel, offset, mark;
        };
        for (const Case& c : {Case{2, 99, 0}, Case{2, 100, 1}, Case{2, 399, 1}, Case{2, 400, 0}, Case{3, 249, 0},
                              Case{3, 250, 1}, Case{3, 259, 1}, Case{3, 260, 0}})
            EXPECT_EQ(tl.GetMarkAt(c.channel, static_cast<int>(kPcHour + c.offset)), c.mark)
                << "channel " << c.channel << " at +" << c.offset;
        EXPECT_EQ(page->GetState(), 6);
        page->SendMessage(WM_CLOSE);
    });
    Click(view_->RemotePage(), IDC_RP_TIMELINE_SEARCH);
}

// Four cameras chosen: the search is of the first, in the view too. Ten
// minutes every minute: ten pictures in time order with the progress, PLAY
// only at the recorder's end, no picture file left; a double click plays
// from its picture.
TEST_F(SearchPages, ThumbnailsOfTheFirstCameraInOrderPlayAtTheEndAndADoubleClickPlays) {
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg));
    cfg.records = {{2, kHour, kHour + 3600}, {3, kHour, kHour + 3600}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2, 3, 5, 9});
    view_->m_select.CameraCount = 4;
    const std::string folder = zyv::RuntimeRoot() + "/thumbs";
    view_->RemotePage()->SetThumbnailFolder(folder.c_str());
    view_->RemotePage()->SetFromTime(1, 0, 0);
    time_t chosen = 0;
    zyvtest::ModalScript script;
    script.Allow(IDD_PROGRESS);  // the buffering box of a play started
    script.On(IDD_THUMBNAIL_SEARCH, [&](CDialog&) {
        CDialogPlayerThumbnailSearch* page = view_->ThumbnailSearchPage();
        ASSERT_TRUE(page);
        const DWORD two[4] = {0x2, 0, 0, 0};
        EXPECT_EQ(std::memcmp(view_->m_masks, two, sizeof two), 0);
        EXPECT_EQ(std::memcmp(page->Masks(), two, sizeof two), 0);
        EXPECT_EQ(view_->m_cameraBlock.ChannelCount, 1u);
        EXPECT_EQ(view_->m_select.CameraCount, 1u);
        CString camera;
        page->GetDlgItemText(IDC_TH_CAMERA, camera);
        EXPECT_STREQ(camera, "2");
        EXPECT_EQ(page->GetState(), 1);
        page->SetDurationItem(0);  // 10 minutes
        page->SetIntervalItem(3);  // every 60 seconds
        page->SetFromTime(1, 0, 0);
        Click(page, IDC_TH_QUERY);
        CThumbNailControl& panel = page->Panel();
        ASSERT_TRUE(Pump([&] { return page->GetState() == 6 || panel.GetCount() > 0; }));
        if (page->GetState() != 6) EXPECT_FALSE(page->GetDlgItem(IDC_TH_PLAY)->IsWindowEnabled());
        ASSERT_TRUE(Pump([&] { return page->GetState() == 6; }));
        EXPECT_TRUE(page->GetDlgItem(IDC_TH_PLAY)->IsWindowEnabled());
        ASSERT_EQ(panel.GetCount(), 10);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(panel.GetButton(i)->GetTime(), kPcHour + 60 * i) << i;
        EXPECT_STREQ(panel.GetButton(3)->GetCaption(), "01:03:00");
        EXPECT_EQ(page->GetProgress(), 100);
        Keep(page, "thumbnails");
        int left = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder)) left += e.path().extension() == ".bmp";
        EXPECT_EQ(left, 0);
        // A picture that does not decode gives no thumbnail and changes nothing.
        ZYVI_FRAME_HEADER bad{};
        bad.dwLength = 16;
        bad.dwCodec = 0x70001;
        bad.wChannel = 2;
        const BYTE junk[16] = {0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        page->OnThumbnailFrame(bad, junk);
        EXPECT_EQ(panel.GetCount(), 10);
        chosen = panel.GetButton(3)->GetTime();
        page->SendMessage(WM_THUMBNAIL_DBLCLK, reinterpret_cast<WPARAM>(panel.GetButton(3)), 0);
    });
    Click(view_->RemotePage(), IDC_RP_THUMBNAIL_SEARCH);
    EXPECT_EQ(view_->ThumbnailSearchPage(), nullptr);
    ASSERT_EQ(chosen, kPcHour + 180);
    const DWORD two[4] = {0x2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(view_->m_masks, two, sizeof two), 0);
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(0);
    ASSERT_TRUE(Pump([&] { return tile->GetShownCount() >= 5; }));
    EXPECT_GE(tile->GetFrameTime(), chosen);
    EXPECT_LT(tile->GetFrameTime(), chosen + 60);
}

// The close box stops the recorder's search; Escape leaves the page as it
// is, and what still comes is dropped.
TEST_F(SearchPages, TheThumbnailCloseBoxStopsTheSearchAndEscapeDoesNot) {
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg));
    cfg.records = {{2, kHour, kHour + 3600}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2});
    view_->RemotePage()->SetThumbnailFolder((zyv::RuntimeRoot() + "/thumbs").c_str());
    view_->RemotePage()->SetFromTime(1, 0, 0);
    auto stops = [&] {
        const auto st = sim.Stats();
        auto it = st.requests.find(0x05010006);
        return it == st.requests.end() ? 0u : it->second;
    };
    for (const UINT ending : {UINT(WM_KEYDOWN), UINT(WM_CLOSE)}) {
        zyvtest::ModalScript script;
        script.Allow(IDD_PROGRESS);
    script.Allow(IDD_PROGRESS);  // the buffering box of a play started
        script.On(IDD_THUMBNAIL_SEARCH, [&](CDialog&) {
            CDialogPlayerThumbnailSearch* page = view_->ThumbnailSearchPage();
            ASSERT_TRUE(page);
            Click(page, IDC_TH_QUERY);
            ASSERT_EQ(page->GetState(), 5);
            if (ending == WM_CLOSE) page->SendMessage(WM_CLOSE);
            else page->SendMessage(WM_COMMAND, IDCANCEL);  // Escape
        });
        Click(view_->RemotePage(), IDC_RP_THUMBNAIL_SEARCH);
        if (ending == WM_CLOSE) {
            ASSERT_TRUE(Pump([&] { return stops() == 1; }));
            EXPECT_FALSE(view_->IsStreamAccepted());
        } else {
            EXPECT_EQ(stops(), 0u);
        }
        EXPECT_FALSE(view_->m_bPlayFromSearch);
    }
}

// The thumbnail page's own calendar and day timeline: the remote page's
// month, day and minutes when it opens; a day clicked is loaded again into
// its day timeline and gives the calendar back; a time clicked on the day
// timeline becomes the start of the query on both pages.
TEST_F(SearchPages, TheThumbnailPagesCalendarAndDayTimelineFollowTheRecorder) {
    nvrsim::NvrSimConfig cfg = Config();
    cfg.records = {{2, kHour, kHour + 3600}, {2, kHour - 86400 + 7200, kHour - 86400 + 9000}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2});
    view_->RemotePage()->SetThumbnailFolder((zyv::RuntimeRoot() + "/thumbs").c_str());
    ASSERT_EQ(view_->m_selDay, 20);
    zyvtest::ModalScript script;
    script.On(IDD_THUMBNAIL_SEARCH, [&](CDialog&) {
        CDialogPlayerThumbnailSearch* page = view_->ThumbnailSearchPage();
        ASSERT_TRUE(page);
        CWndCalendar& cal = page->Calendar();
        EXPECT_EQ(cal.ShownYear(), 2026);
        EXPECT_EQ(cal.ShownMonth(), 3);
        auto recorded = [&](int day) { return cal.CellRecorded(cal.FirstCell() + day - 1) != 0; };
        EXPECT_TRUE(recorded(19));
        EXPECT_TRUE(recorded(20));
        EXPECT_FALSE(recorded(21));
        CString caption;
        page->GetDlgItemText(IDC_TH_MONTH, caption);
        EXPECT_FALSE(caption.IsEmpty());
        // The remote page's day (PC 01:00 to 02:00 recorded) came with it.
        const tagDayTimelineRecord& today = page->DayTimeline().Record();
        EXPECT_EQ(today.day, 20);
        EXPECT_EQ(today.minutes[59], 0);
        EXPECT_EQ(today.minutes[90], 1);
        EXPECT_TRUE(cal.IsWindowEnabled());
        Keep(page, "thumbnail-calendar");

        // The 19th: recorded from 12:00 to 12:30 on the recorder's clock,
        // 03:00 to 03:30 here.
        page->SendMessage(WM_CALENDAR_CLICK, 2026, 3 | (19 << 8));
        EXPECT_FALSE(cal.IsWindowEnabled());
        ASSERT_TRUE(Pump([&] { return cal.IsWindowEnabled() && !view_->m_bRangeRequestPending; }));
        const tagDayTimelineRecord& day = page->DayTimeline().Record();
        EXPECT_EQ(day.day, 19);
        EXPECT_EQ(view_->m_selDay, 19);
        EXPECT_EQ(day.minutes[179], 0);
        EXPECT_EQ(day.minutes[190], 1);
        EXPECT_EQ(day.minutes[90], 0) << "the 20th's minutes went with its date";
        EXPECT_EQ(page->GetState(), 1);

        // A time on the day timeline: the query's start on both pages.
        page->SendMessage(WM_DAYTIMELINE_CLICK, 0, static_cast<LPARAM>(kPcHour - 86400 + 1800));
        const time_t at = kPcHour - 86400 + 1800;
        ASSERT_TRUE(view_->RemotePage()->StoreQuery());
        EXPECT_EQ(view_->m_query[1], at);
        ASSERT_TRUE(page->StoreQuery());
        EXPECT_EQ(view_->m_query[1], at);
        page->SendMessage(WM_CLOSE);
    });
    Click(view_->RemotePage(), IDC_RP_THUMBNAIL_SEARCH);
}

// A picture a Truen decoder control decoded (the playback decoder's message
// to the view) goes to the open search page: a thumbnail, or a preview in
// its camera's cell; other kinds, and cameras without a cell, give nothing.
TEST_F(SearchPages, TruenPicturesReachTheOpenSearchPage) {
    nvrsim::NvrSimConfig cfg = Config();
    cfg.records = {{2, kHour, kHour + 3600}, {3, kHour, kHour + 3600}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    Open(sim, {2, 3});
    view_->RemotePage()->SetThumbnailFolder((zyv::RuntimeRoot() + "/truen").c_str());
    // 4 x 2, 32 bits, rows bottom first as the decoder hands them.
    BYTE pixels[32];
    for (int i = 0; i < 32; ++i) pixels[i] = static_cast<BYTE>(i < 16 ? 10 : 200);
    PLAYBACK_PICTURE picture{};
    picture.dwKind = 2;
    picture.header.biSize = 40;
    picture.header.biWidth = 4;
    picture.header.biHeight = 2;
    picture.header.biPlanes = 1;
    picture.header.biBitCount = 32;
    picture.header.biSizeImage = 32;
    picture.dwDataSize = 32;
    picture.pData = pixels;
    auto send = [&](int channel, DWORD kind) {
        ZYVI_FRAME_HEADER d{};
        d.dwTime = kHour + 120;
        d.wChannel = static_cast<WORD>(channel);
        picture.dwKind = kind;
        view_->SendMessage(WM_PLAYBACK_PICTURE, reinterpret_cast<WPARAM>(&d), reinterpret_cast<LPARAM>(&picture));
    };
    zyvtest::ModalScript script;
    script.On(IDD_THUMBNAIL_SEARCH, [&](CDialog&) {
        CDialogPlayerThumbnailSearch* page = view_->ThumbnailSearchPage();
        ASSERT_TRUE(page);
        view_->ClearStreamAccepted();
        send(2, 2);
        EXPECT_EQ(page->Panel().GetCount(), 0) << "not while the stream is not accepted";
        view_->SetStreamAccepted();
        send(2, 1);
        EXPECT_EQ(page->Panel().GetCount(), 0) << "only kind 2";
        send(2, 2);
        ASSERT_EQ(page->Panel().GetCount(), 1);
        EXPECT_EQ(page->Panel().GetButton(0)->GetTime(), kPcHour + 120);
        page->SendMessage(WM_CLOSE);
    });
    Click(view_->RemotePage(), IDC_RP_THUMBNAIL_SEARCH);
    script.On(IDD_TIMELINE_SEARCH, [&](CDialog&) {
        CDialogPlayerTimelineSearch* page = view_->TimelineSearchPage();
        ASSERT_TRUE(page);
        page->SetPreviewOn(true);
        view_->SetStreamAccepted();
        // The thumbnail page left camera 2 alone in the query: camera 3 has
        // no cell now.
        send(3, 2);
        CWndTimelinePreview& grid = page->PreviewGrid();
        for (int cell = 0; cell < 16; ++cell) EXPECT_FALSE(grid.HasPicture(cell)) << cell;
        send(2, 2);
        ASSERT_TRUE(grid.HasPicture(0));
        EXPECT_EQ(grid.GetFlag(0), 2);
        EXPECT_EQ(grid.GetTime(0), kPcHour + 120);
        EXPECT_EQ(grid.GetPixels(0)[0], 10) << "the decoder's rows as they are";
        page->SendMessage(WM_CLOSE);
    });
    Click(view_->RemotePage(), IDC_RP_TIMELINE_SEARCH);
}

// A Rifatron recorder's thumbnail search: asked of its SDK for the first
// camera over the period at the interval, its pictures (re-sent by the
// adapter as the NVR's thumbnail stream) fill the panel, PLAY comes only
// with the SDK's completion (31), and the close box stops the search.
class ThumbnailRifa : public IRifaSdk {
public:
    DWORD ThumbnailSearch(int session, const RIFA_DATETIME& from, const RIFA_DATETIME& to, int zero, int channel,
                          int interval, int last) override {
        ++searches;
        asked = {session, zero, channel, interval, last};
        start = from;
        end = to;
        return RIFA_OK;
    }
    DWORD ThumbnailSearchStop(int) override {
        ++stops;
        return RIFA_OK;
    }
    int searches = 0, stops = 0;
    std::vector<int> asked;
    RIFA_DATETIME start, end;
};

TEST_F(SearchPages, RifatronThumbnailsComeFromItsSdkAndPlayWaitsForItsCompletion) {
    nvrsim::NvrSimConfig cfg = Config();
    ASSERT_TRUE(WithClip(cfg));  // only its pictures: no recorder of this family here
    ThumbnailRifa rifaSdk;
    SetRifaSdk(&rifaSdk);
    ASSERT_TRUE(CreateRifaControl());
    tagPlayerCameraBlock block{};
    DWORD masks[4] = {};
    for (int ch : {1, 2}) AddChannelToMask(ch, masks, masks + 2);
    block.Cameras[0].Channel = 1;
    block.Cameras[1].Channel = 2;
    block.ChannelCount = 2;
    view_->ResetSession();
    view_->SetChannelMasks(masks[0], masks[1], masks[2], masks[3]);
    view_->ApplyCameraInfo(block);
    view_->SetRecorderType(RECORDER_RIFATRON);
    std::strcpy(view_->m_select.Name, "Rifatron");
    view_->m_select.CameraCount = 2;
    view_->m_select.Open = 1;
    view_->m_nSession = 5;
    view_->m_selYear = 2026;
    view_->m_selMonth = 3;
    view_->m_selDay = 19;
    ASSERT_TRUE(view_->RemotePage()->ShowDeviceAndCameras(view_->m_select.Name, masks));
    view_->RemotePage()->SetThumbnailFolder((zyv::RuntimeRoot() + "/rifathumbs").c_str());
    constexpr time_t from = 1773882000;  // 2026-03-19 01:00 (UTC here)
    const nvrsim::AccessUnit* key = nullptr;
    for (const nvrsim::AccessUnit& au : cfg.media->Video())
        if (au.key && !key) key = &au;
    ASSERT_TRUE(key);
    zyvtest::ModalScript script;
    script.On(IDD_THUMBNAIL_SEARCH, [&](CDialog&) {
        CDialogPlayerThumbnailSearch* page = view_->ThumbnailSearchPage();
        ASSERT_TRUE(page);
        ASSERT_EQ(page->GetState(), 1);
        page->SetDurationItem(0);  // 10 minutes
        page->SetIntervalItem(3);  // every 60 seconds
        page->SetFromTime(1, 0, 0);
        Click(page, IDC_TH_QUERY);
        ASSERT_EQ(rifaSdk.searches, 1);
        EXPECT_EQ(rifaSdk.asked, (std::vector<int>{5, 0, 1, 60, 0}));
        EXPECT_EQ(rifaSdk.start, (RIFA_DATETIME{2026, 3, 19, 1, 0, 0}));
        EXPECT_EQ(rifaSdk.end, (RIFA_DATETIME{2026, 3, 19, 1, 10, 0}));
        EXPECT_EQ(page->GetState(), 5);
        EXPECT_TRUE(view_->IsStreamAccepted());
        // Three pictures as the adapter hands them on (camera 1, codec 28).
        for (int i = 0; i < 3; ++i) {
            ZYVI_FRAME_HEADER d{};
            d.dwLength = static_cast<DWORD>(key->data.size());
            d.dwTime = static_cast<DWORD>(from + 60 * i);
            d.wChannel = 1;
            d.dwCodec = 28;
            std::thread([&] { view_->OnNvrStream(0x30004u, d, key->data.data()); }).join();
        }
        CThumbNailControl& panel = page->Panel();
        ASSERT_TRUE(Pump([&] { return panel.GetCount() == 3; }));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(panel.GetButton(i)->GetTime(), from + 60 * i) << i;
        EXPECT_EQ(page->GetProgress(), 20);
        EXPECT_FALSE(page->GetDlgItem(IDC_TH_PLAY)->IsWindowEnabled());
        const RIFA_RESULT done{5, 31, RIFA_OK};
        view_->OnRifaNotify(31, &done);
        EXPECT_TRUE(page->GetDlgItem(IDC_TH_PLAY)->IsWindowEnabled());
        page->SendMessage(WM_CLOSE);
    });
    Click(view_->RemotePage(), IDC_RP_THUMBNAIL_SEARCH);
    EXPECT_EQ(rifaSdk.stops, 1);
    EXPECT_FALSE(view_->IsStreamAccepted());
    // With no thumbnail page open the completion changes nothing.
    const RIFA_RESULT late{5, 31, RIFA_OK};
    view_->OnRifaNotify(31, &late);
    DestroyRifaControl();
    SetRifaSdk(nullptr);
}

}  // namespace search_pages_test

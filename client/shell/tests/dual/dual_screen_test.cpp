// The second screen and the panorama window through the real frame, on two
// offscreen screens (1280 x 1024, and 1024 x 768 to its right), against the
// simulated NVR: both walls at sixteen tiles, tree clicks that fill the
// second screen and hand the selection on, layouts, whole devices, drops,
// disconnects, events on grids 2 and 14, the strip under the user's rights,
// full screen on the second monitor, and the placement across a restart.
#include "../wall/site_fixture.h"

#include <panes/DialogDualScreen.h>
#include <panes/DialogPanorama.h>
#include <shell/ScreenConfig.h>
#include <videowall/DialogDigitalZoom.h>
#include <zyvtest/TwoScreens.h>

#include <mfc/tooltipctrl.h>
#include <mfc/winuser.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

const bool g_screens = zyvtest::UseTwoOffscreenScreens();

const CRect kSecondScreen(1280, 0, 2304, 768);

class DualScreenTest : public walltest::SiteTreeWallTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_screens);
        SiteTreeWallTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(Dual(), nullptr);
        ASSERT_TRUE(Dual()->GetSafeHwnd());
        ASSERT_FALSE(Dual()->IsWindowVisible()) << "made hidden with the frame";
        ASSERT_NE(frame_->m_pPanorama, nullptr);
    }
    CDialogDualScreen* Dual() { return frame_->m_pDualScreen; }
    CWndMonitorManager* DualGrid() { return Dual()->GetGrid(); }
    CWndMonitor* DualTile(int t) { return DualGrid()->m_pMonitors[t]; }
    bool PlayingOn(CWndMonitor* tile) {
        if (tile->m_nStatus != 17 || !tile->m_bLive || !tile->GetVideoRender()) return false;
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        return tile->GetVideoRender()->CopyDrawn(px, w, h) && w > 0;
    }
    // The operator's menu command "Второй экран", and the window dragged
    // onto the second monitor.
    void ShowOnSecondMonitor() {
        frame_->SendMessage(WM_COMMAND, ID_VIEW_DUALSCREEN, 0);
        ASSERT_TRUE(Dual()->IsWindowVisible());
        Dual()->MoveWindow(1300, 40, 800, 600);
        zyv::PumpUiEvents();
    }
    CRect WindowRect(CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        return r;
    }
    CDialogMonitorControlPanel* Strip() { return dynamic_cast<CDialogMonitorControlPanel*>(Dual()->m_pControlPanel); }
};

TEST_F(DualScreenTest, BothWallsPlaySixteenTilesOfTheDemoRecorder) {
    // The demo folder's wall with a second line for the second screen.
    const fs::path demo = fs::path(root_->path()) / "demo";
    fs::create_directories(demo);
    std::ofstream(demo / "wall") << "device " << device_ << " division 16\nsecond device " << device_
                                 << " division 16\n";
    ASSERT_TRUE(frame_->OpenDemoWall());
    ASSERT_TRUE(Dual()->IsWindowVisible()) << "the second line shows the second screen";
    Dual()->MoveWindow(1280, 0, 1024, 768);
    EXPECT_EQ(View()->GetConnectionCount(), 16);
    EXPECT_EQ(Dual()->GetConnectionCount(), 16);
    EXPECT_EQ(DualGrid()->m_nDivision, 16);
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int t = 0; t < 16; ++t)
                if (!Playing(t) || !PlayingOn(DualTile(t))) return false;
            return true;
        },
        3600))
        << "thirty-two streams decoded: 90 s on a loaded machine";
    // One key counter across both walls: thirty-two different keys.
    std::set<int> keys;
    for (int t = 0; t < 16; ++t) {
        keys.insert(Tile(t)->m_info.lMonitorKey);
        keys.insert(DualTile(t)->m_info.lMonitorKey);
        EXPECT_EQ(DualTile(t)->m_nOwnerKind, GRID_SECOND);
        EXPECT_EQ(DualTile(t)->m_info.nCameraNumber, t + 1);
        EXPECT_EQ(std::string(DualTile(t)->m_strTitle), "NVR.Камера " + std::to_string(t + 1));
    }
    EXPECT_EQ(keys.size(), 32u);
    // The second screen's tiles lie on the second monitor.
    CRect inner;
    DualTile(15)->GetWindowRect(&inner);
    EXPECT_TRUE(kSecondScreen.PtInRect(inner.CenterPoint())) << inner.left << "," << inner.top;
    // Both walls grabbed: ZYV_DUAL_PNG names a folder to keep them in.
    const char* keep = std::getenv("ZYV_DUAL_PNG");
    const std::string folder = keep ? keep : root_->path();
    zyv::PumpUiEvents();
    EXPECT_TRUE(zyv::GrabWindowToPng(frame_->m_hWnd, (folder + "/main-wall.png").c_str()));
    EXPECT_TRUE(zyv::GrabWindowToPng(Dual()->m_hWnd, (folder + "/second-wall.png").c_str()));
    EXPECT_GT(fs::file_size(folder + "/second-wall.png"), 10000u);
    for (int t = 0; t < 16; ++t) {
        ExpectPicture(t);
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(DualTile(t)->GetVideoRender()->CopyDrawn(px, w, h));
        const uint32_t grey = px[size_t(h / 10 * w + w * 25 / walltest::kW)];
        EXPECT_GT((grey >> 16) & 0xFF, 150u) << "second screen tile " << t;
    }
    // Hiding the window closes its cameras; the main view keeps its own.
    frame_->SendMessage(WM_COMMAND, ID_VIEW_DUALSCREEN, 0);
    EXPECT_FALSE(Dual()->IsWindowVisible());
    EXPECT_EQ(Dual()->GetConnectionCount(), 0);
    for (int t = 0; t < 16; ++t) EXPECT_LT(DualTile(t)->m_info.lMonitorKey, 0);
    EXPECT_EQ(View()->GetConnectionCount(), 16);
    EXPECT_EQ(DualGrid()->m_nDivision, 16) << "shown again it keeps its division";
}

TEST_F(DualScreenTest, TreeClicksFillTheSecondScreenAndHandTheSelectionToTheMainView) {
    ShowOnSecondMonitor();
    // A tile click there: the second screen holds the only selection.
    DualTile(0)->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    DualTile(0)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    zyv::PumpUiEvents();
    ASSERT_EQ(DualGrid()->m_nSelected, 0);
    EXPECT_EQ(View()->GetGrid()->m_nSelected, -1);
    // Four clicks fill the division of four; the fifth goes to the main view.
    for (int n = 1; n <= 5; ++n) ASSERT_TRUE(ClickStateImage(Item(n))) << n;
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(DualTile(t)->m_info.nCameraNumber, t + 1);
        EXPECT_EQ(DualTile(t)->m_nOwnerKind, GRID_SECOND);
    }
    EXPECT_EQ(Tile(0)->m_info.nCameraNumber, 5);
    EXPECT_EQ(DualGrid()->m_nSelected, -1);
    EXPECT_EQ(View()->GetGrid()->m_nSelected, 1);
    ASSERT_TRUE(PumpUntil([&] {
        for (int t = 0; t < 4; ++t)
            if (!PlayingOn(DualTile(t))) return false;
        return Playing(0) && Mark(1) == 3 && Mark(4) == 3 && Mark(5) == 3;
    }));
    EXPECT_EQ(Mark(6), 1);
    // A division of one: the tiles beyond it are marked 4 on the tree.
    Dual()->ApplyDivision(1);
    EXPECT_EQ(Mark(1), 3);
    EXPECT_EQ(Mark(2), 4);
    Dual()->ApplyDivision(4);
    EXPECT_EQ(Mark(2), 3);
    // A click on a marked camera closes it wherever it is shown.
    ASSERT_TRUE(ClickStateImage(Item(2)));
    EXPECT_LT(DualTile(1)->m_info.lMonitorKey, 0);
    EXPECT_EQ(Mark(2), 1);
    EXPECT_EQ(Dual()->GetConnectionCount(), 3);
    // A disconnect from the tile's menu.
    Dual()->SendMessage(WM_MONITORDISCONNECT, 2, 0);
    EXPECT_LT(DualTile(2)->m_info.lMonitorKey, 0);
    EXPECT_EQ(Mark(3), 1);
    // A drop onto a tile of the second screen: the camera is moved there.
    ASSERT_TRUE(DragTo(Item(6), DualTile(3)));
    ASSERT_TRUE(PumpUntil([&] { return DualTile(3)->m_info.nCameraNumber == 6 && PlayingOn(DualTile(3)); }));
    EXPECT_EQ(DualGrid()->m_nSelected, 3);
    EXPECT_EQ(View()->GetGrid()->m_nSelected, -1);
    EXPECT_EQ(Mark(4), 1) << "the camera it replaced";
    EXPECT_EQ(Mark(6), 3);
    // A request for a key the wall does not hold does nothing.
    Dual()->ShowConnectionStatus(998, 32);
    EXPECT_EQ(Dual()->FindConnection(998), nullptr);
}

TEST_F(DualScreenTest, LayoutsAndWholeDevicesOpenAndCloseOnTheSecondScreen) {
    const int layout = AddLayout("Схема", device_, 4);
    ASSERT_GE(layout, 0);
    _Sites.clear();
    ASSERT_TRUE(coretest::App().LoadSites(_UserInfo.UserID));
    pane_->RefreshSiteTree();
    HTREEITEM layoutItem = Tree().FindScreenLayoutItem("Объект", "Схема");
    ASSERT_NE(layoutItem, nullptr);
    ShowOnSecondMonitor();
    frame_->SendMessage(WM_SELECTSECONDMONITOR, 0, 0);
    ASSERT_TRUE(ClickStateImage(Item(5)));
    ASSERT_EQ(DualTile(0)->m_info.nCameraNumber, 5);
    // The layout replaces the single camera with one open list.
    ASSERT_TRUE(ClickStateImage(layoutItem));
    EXPECT_EQ(Dual()->m_nViewMode, 2);
    EXPECT_EQ(Dual()->m_strViewSource, CString("Custom Salvo"));
    EXPECT_EQ(Dual()->GetConnectionCount(), 4);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(DualTile(t)->m_info.nScreenLayoutID, layout);
    EXPECT_FALSE(DualTile(0)->m_bEditable);
    ASSERT_TRUE(PumpUntil([&] { return PlayingOn(DualTile(3)) && Tree().GetStateImage(layoutItem) == 3; }));
    ASSERT_TRUE(ClickStateImage(layoutItem));
    EXPECT_EQ(Dual()->GetConnectionCount(), 0);
    EXPECT_EQ(Dual()->m_nViewMode, 1);
    // The whole device: its six cameras over a division of nine.
    frame_->SendMessage(WM_SELECTSECONDMONITOR, 0, 0);
    ASSERT_TRUE(ClickStateImage(Device()));
    EXPECT_EQ(Dual()->m_nViewMode, 3);
    EXPECT_EQ(DualGrid()->m_nDivision, 9);
    EXPECT_EQ(Dual()->GetConnectionCount(), 6);
    EXPECT_EQ(Dual()->m_nConnectedTiles, 6);
    ASSERT_TRUE(PumpUntil([&] { return PlayingOn(DualTile(5)); }));
    // Relay events (29) concern every tile of the device, whatever the relay's number.
    auto* relay = new tagDeviceEventInfo{};
    relay->nDeviceID = device_;
    relay->nEventCode = EVENT_CODE_RELAY_ON;
    relay->nChannel = 2;
    frame_->DispatchEventToMonitors(relay);
    for (int t = 0; t < 6; ++t) EXPECT_EQ(DualTile(t)->m_indicators[5][1], 1) << t;
    EXPECT_EQ(Dual()->m_nEventTiles, 6);
    // Closing the device closes its six cameras.
    ASSERT_TRUE(ClickStateImage(Device()));
    EXPECT_EQ(Dual()->GetConnectionCount(), 0);
    for (int t = 0; t < 6; ++t) EXPECT_LT(DualTile(t)->m_info.lMonitorKey, 0);
}

TEST_F(DualScreenTest, FullScreenFillsTheSecondMonitorAndThePlacementSurvivesARestart) {
    ShowOnSecondMonitor();
    const CRect windowed = WindowRect(Dual());
    // The platform's window rectangle counts the frame's border on top of the size asked.
    ASSERT_EQ(windowed.TopLeft(), CPoint(1300, 40));
    ASSERT_GE(windowed.Width(), 800);
    ASSERT_LE(windowed.Width(), 810);
    frame_->SendMessage(WM_SELECTSECONDMONITOR, 0, 0);
    ASSERT_TRUE(ClickStateImage(Item(1)));
    // "F": the window fills the monitor it is on, without its strip.
    Dual()->SendMessage(WM_COMMAND, CDialogDualScreen::IDC_FULLSCREEN, 0);
    zyv::PumpUiEvents();
    EXPECT_TRUE(Dual()->m_bFullScreen);
    EXPECT_EQ(_bDualScreenFullScreen, 1);
    EXPECT_EQ(WindowRect(Dual()), kSecondScreen);
    CRect grid, client;
    DualGrid()->GetWindowRect(&grid);
    Dual()->GetClientRect(&client);
    EXPECT_EQ(grid.Height(), client.Height()) << "the grid takes the strip's band";
    EXPECT_FALSE(Strip()->GetDlgItem(IDC_PANEL_SNAPSHOT)->IsWindowVisible());
    // A move in full screen leaves the saved placement as it was.
    EXPECT_EQ(CRect(_wpDualScreen.rcNormalPosition).TopLeft(), windowed.TopLeft());
    // Return does not end the window; Esc with a selected tile ends full screen.
    MSG key{Dual()->m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_TRUE(Dual()->PreTranslateMessage(&key));
    EXPECT_TRUE(Dual()->IsWindowVisible());
    key.wParam = VK_ESCAPE;
    EXPECT_TRUE(Dual()->PreTranslateMessage(&key));
    zyv::PumpUiEvents();
    EXPECT_FALSE(Dual()->m_bFullScreen);
    EXPECT_EQ(WindowRect(Dual()), windowed);
    EXPECT_TRUE(Strip()->GetDlgItem(IDC_PANEL_SNAPSHOT)->IsWindowVisible());
    // Esc outside full screen does nothing.
    EXPECT_TRUE(Dual()->PreTranslateMessage(&key));
    EXPECT_TRUE(Dual()->IsWindowVisible());
    EXPECT_FALSE(Dual()->m_bFullScreen);
    // Full screen again, then the program ends: the row of window type 2 keeps it.
    Dual()->SendMessage(WM_COMMAND, CDialogDualScreen::IDC_FULLSCREEN, 0);
    frame_->SaveWindowPositions();
    // The next start reads the rows for this screen configuration.
    coretest::App().LoadWindowPlacements();
    EXPECT_EQ(_bDualScreenShownStart, 1);
    EXPECT_EQ(_bDualScreenFullScreenStart, 1);
    EXPECT_EQ(CRect(_wpDualScreenStart.rcNormalPosition).TopLeft(), windowed.TopLeft());
    View()->UnregisterAllMonitors();
    frame_->DestroyWindow();
    frame_ = new CMainFrame;
    ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, nullptr));
    coretest::App().m_pMainWnd = frame_;
    frame_->OpenMainView();
    // As start-up does it: the second screen first, then the frame's own placement.
    frame_->RestoreDualScreen();
    frame_->ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    ASSERT_TRUE(Dual()->IsWindowVisible());
    EXPECT_TRUE(Dual()->m_bFullScreen);
    EXPECT_EQ(WindowRect(Dual()), kSecondScreen);
    EXPECT_EQ(Dual()->GetConnectionCount(), 0) << "its cameras do not come back";
    Dual()->SendMessage(WM_COMMAND, CDialogDualScreen::IDC_FULLSCREEN, 0);
    EXPECT_EQ(WindowRect(Dual()), windowed);
    // The menu item is checked while the window shows; the close box hides it.
    Dual()->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_FALSE(Dual()->IsWindowVisible());
    EXPECT_EQ(_bDualScreenShown, 0);
    EXPECT_TRUE(::IsWindow(Dual()->m_hWnd)) << "hidden, not destroyed";
}

TEST_F(DualScreenTest, AnotherScreenConfigurationStartsFromTheDefaults) {
    ShowOnSecondMonitor();
    frame_->SaveWindowPositions();
    coretest::App().LoadWindowPlacements();
    ASSERT_EQ(_bDualScreenShownStart, 1) << "the same configuration brings it back";
    // The stored configuration was taken on another virtual screen.
    CRSScreensInfo rs(&Db());
    rs.m_strFilter.Format("[UserID] = %d", _UserInfo.UserID);
    ASSERT_TRUE(rs.Open());
    ASSERT_FALSE(rs.IsEOF());
    rs.Edit();
    rs.m_VirtualScreenWidth = rs.m_VirtualScreenWidth - 1024;
    ASSERT_TRUE(rs.Update());
    rs.Close();
    coretest::App().LoadWindowPlacements();
    EXPECT_EQ(_bDualScreenShownStart, 0);
    EXPECT_EQ(_wpDualScreenStart.rcNormalPosition.right - _wpDualScreenStart.rcNormalPosition.left, 1024);
    EXPECT_EQ(_wpDualScreenStart.rcNormalPosition.left, (1280 - 1024) / 2 + 20);
}

// The strip follows the selected camera under the user's channel rights,
// as the main view's panel does: an operator without rights on the camera
// gets no speaker, mic, relay, PTZ or instant playback.
TEST_F(DualScreenTest, TheStripAppliesTheUsersChannelRights) {
    ShowOnSecondMonitor();
    frame_->SendMessage(WM_SELECTSECONDMONITOR, 0, 0);
    ASSERT_TRUE(ClickStateImage(Item(1)));
    frame_->SendMessage(WM_SELECTSECONDMONITOR, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return PlayingOn(DualTile(0)); }));
    Dual()->UpdateControlsForSelectedMonitor();
    EXPECT_TRUE(Dual()->m_panel.video);
    EXPECT_TRUE(Strip()->GetDlgItem(IDC_PANEL_SNAPSHOT)->IsWindowEnabled());
    const bool adminAudio = Dual()->m_panel.audioIn;
    // The same camera for an operator of another group without rights.
    _UserInfo.UserGroupID = 2;
    Dual()->UpdateControlsForSelectedMonitor();
    EXPECT_TRUE(Dual()->m_panel.video) << "seeing needs no channel right";
    EXPECT_FALSE(Dual()->m_panel.audioIn);
    EXPECT_FALSE(Dual()->m_panel.audioOut);
    EXPECT_FALSE(Dual()->m_panel.relay);
    EXPECT_FALSE(Dual()->m_panel.ptz);
    EXPECT_FALSE(Dual()->m_panel.instantPlay);
    EXPECT_FALSE(Strip()->GetDlgItem(IDC_PANEL_AUDIO_ON)->IsWindowEnabled());
    EXPECT_FALSE(Strip()->GetDlgItem(IDC_PANEL_RELAY)->IsWindowEnabled());
    _UserInfo.UserGroupID = 1;
    Dual()->UpdateControlsForSelectedMonitor();
    EXPECT_EQ(Dual()->m_panel.audioIn, adminAudio);
    // Go to preset from the frame reaches the second screen's tile (grid 2).
    View()->GetGrid()->m_nSelected = -1;
    EXPECT_EQ(frame_->m_nSelectedGrid, GRID_SECOND);
}

// The mouse resting on a button of either strip shows its tip, enabled or
// not; between the buttons no tip shows.
TEST_F(DualScreenTest, TheStripsButtonsShowTheirTips) {
    ShowOnSecondMonitor();
    auto* main = dynamic_cast<CDialogMonitorControlPanel*>(View()->m_pControlPanel);
    ASSERT_NE(main, nullptr);
    const struct {
        UINT id;
        const char* text;
    } cases[] = {{IDC_PANEL_FULLSCREEN, "Полный экран"},
                 {IDC_PANEL_PATTERNS, "Схема экрана"},
                 {IDC_PANEL_ORIGINAL, "Исходный размер"},
                 {IDC_PANEL_SNAPSHOT, "Скопировать экран"},
                 {IDC_PANEL_AUDIO_OFF, "Громкоговоритель выкл."},
                 {IDC_PANEL_MIC_ON, "Микрофон вкл."},
                 {IDC_PANEL_RELAY, "Выход реле"},
                 {IDC_PANEL_INSTANT, "Мгновенное воспроизведение"},
                 {IDC_PANEL_RECORD, "Начало / конец записи"},
                 {IDC_PANEL_ZOOM, "Зум"}};
    for (CDialogMonitorControlPanel* strip : {main, Strip()}) {
        ASSERT_NE(strip, nullptr);
        ASSERT_FALSE(strip->GetDlgItem(IDC_PANEL_SNAPSHOT)->IsWindowEnabled()) << "no tile selected";
        for (const auto& c : cases) {
            CWnd* button = strip->GetDlgItem(c.id);
            ASSERT_NE(button, nullptr) << c.id;
            CRect r;
            button->GetWindowRect(&r);
            strip->ScreenToClient(&r);
            ASSERT_TRUE(zyv::HoverWindow(strip->GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y));
            EXPECT_TRUE(PumpUntil([&] { return zyv::ShownToolTipText() == c.text; }))
                << c.id << " shows \"" << zyv::ShownToolTipText().GetString() << "\"";
        }
        // The gap between Original View (ending at 100) and Snapshot (at 107).
        ASSERT_TRUE(zyv::HoverWindow(strip->GetSafeHwnd(), 103, 20));
        EXPECT_TRUE(PumpUntil([&] { return zyv::ShownToolTipText().IsEmpty(); }));
    }
    // Hidden controls keep their texts for when they show.
    EXPECT_EQ(CDialogMonitorControlPanel::ToolTipStringOf(IDC_PANEL_DISCONNECT), 125u);
    EXPECT_EQ(CDialogMonitorControlPanel::ToolTipStringOf(1209), 0u);
}

TEST(MonitorPanel, RightsAndModelDecideTheButtons) {
    MonitorPanelInputs base;
    base.live = true;
    base.sessionModel = 0x00010816;  // a recorder: kind 1
    base.blockModel = 0x00010816;
    base.videoChannel = base.audioInCodecs = base.audioOutCodecs = base.relayOutputs = true;
    base.ptzRight = base.audioInRight = base.audioOutRight = base.relayRight = base.hardDiskRight = true;
    struct Case {
        const char* name;
        void (*change)(MonitorPanelInputs&);
        MonitorPanelState expected;
    };
    auto S = [](bool v, bool rec, bool ain, bool aout, bool relay, bool ptz, bool ip, bool zoom) {
        MonitorPanelState s;
        s.video = v, s.record = rec, s.audioIn = ain, s.audioOut = aout, s.relay = relay, s.ptz = ptz,
        s.instantPlay = ip, s.zoom = zoom;
        return s;
    };
    const Case cases[] = {
        {"all", [](MonitorPanelInputs&) {}, S(1, 1, 1, 1, 1, 1, 1, 1)},
        {"not live", [](MonitorPanelInputs& i) { i.live = false; }, S(0, 0, 0, 0, 0, 0, 0, 0)},
        {"no rights",
         [](MonitorPanelInputs& i) {
             i.ptzRight = i.audioInRight = i.audioOutRight = i.relayRight = i.hardDiskRight = false;
         },
         S(1, 1, 0, 0, 0, 0, 0, 1)},
        {"no speaker right", [](MonitorPanelInputs& i) { i.audioInRight = false; }, S(1, 1, 0, 1, 1, 1, 1, 1)},
        {"no relay outputs", [](MonitorPanelInputs& i) { i.relayOutputs = false; }, S(1, 1, 1, 1, 0, 1, 1, 1)},
        {"no video channel", [](MonitorPanelInputs& i) { i.videoChannel = false; }, S(0, 0, 0, 0, 1, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        MonitorPanelInputs in = base;
        c.change(in);
        const MonitorPanelState s = DecideMonitorPanel(in);
        EXPECT_EQ(s.video, c.expected.video) << c.name;
        EXPECT_EQ(s.record, c.expected.record) << c.name;
        EXPECT_EQ(s.audioIn, c.expected.audioIn) << c.name;
        EXPECT_EQ(s.audioOut, c.expected.audioOut) << c.name;
        EXPECT_EQ(s.relay, c.expected.relay) << c.name;
        EXPECT_EQ(s.ptz, c.expected.ptz) << c.name;
        EXPECT_EQ(s.instantPlay, c.expected.instantPlay) << c.name;
        EXPECT_EQ(s.zoom, c.expected.zoom) << c.name;
    }
}

TEST(PanoramaPlacement, TheRowSpansTheScreenAtFourThirds) {
    EXPECT_EQ(CRect(PanoramaPlacement(1920, 1080, 4, 4)), CRect(0, 360, 1920, 720));  // 480 wide: 360 high
    // Division 0 (no tile width) and a division the grid lacks take the grid's.
    EXPECT_EQ(CRect(PanoramaPlacement(1920, 1080, 0, 9)), PanoramaPlacement(1920, 1080, 9, 9));
    EXPECT_EQ(CRect(PanoramaPlacement(1920, 1080, 7, 4)), PanoramaPlacement(1920, 1080, 4, 4));
}

class PanoramaTest : public DualScreenTest {
protected:
    CDialogPanorama* Panorama() { return frame_->m_pPanorama; }
    CWndMonitor* PanoramaTile(int t) { return Panorama()->GetGrid()->m_pMonitors[t]; }
};

TEST_F(PanoramaTest, OpensTheSelectedTilesDeviceInARowAndClosesWithOneList) {
    // Camera 1 plays on the main view's selected tile; its hidden Panorama button.
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 1));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0); }));
    frame_->SendMessage(WM_SELECTMAINMONITOR, 0, 0);
    View()->m_pControlPanel->SendMessage(WM_COMMAND, IDC_PANEL_PANORAMA, 0);
    ASSERT_TRUE(Panorama()->IsWindowVisible());
    EXPECT_EQ(frame_->m_nPanoramaSource, GRID_MAIN);
    // Six cameras: a division of nine across the primary screen's width.
    EXPECT_TRUE(Panorama()->GetGrid()->m_bPanorama);
    EXPECT_EQ(Panorama()->GetGrid()->m_nDivision, 9);
    const CRect row = WindowRect(Panorama()), placed(PanoramaPlacement(1280, 1024, 9, 9));
    EXPECT_EQ(row.TopLeft(), placed.TopLeft());
    EXPECT_NEAR(row.Width(), placed.Width(), 8);
    EXPECT_NEAR(row.Height(), placed.Height(), 8);
    EXPECT_EQ(Panorama()->GetConnectionCount(), 6);
    ASSERT_TRUE(PumpUntil([&] {
        for (int t = 0; t < 6; ++t)
            if (!PlayingOn(PanoramaTile(t))) return false;
        return true;
    }));
    for (int t = 0; t < 6; ++t) EXPECT_EQ(PanoramaTile(t)->m_nOwnerKind, GRID_PANORAMA);
    EXPECT_EQ(PanoramaTile(0)->m_nPanoramaSource, 0) << "camera 1 shares the main view's tile";
    // Events reach the panorama's tiles as they reach the other walls'.
    auto* relay = new tagDeviceEventInfo{};
    relay->nDeviceID = device_;
    relay->nEventCode = EVENT_CODE_RELAY_ON;
    relay->nChannel = 1;
    frame_->DispatchEventToMonitors(relay);
    for (int t = 0; t < 6; ++t) EXPECT_EQ(PanoramaTile(t)->m_indicators[5][0], 1) << t;
    EXPECT_EQ(Tile(0)->m_indicators[5][0], 1);
    // The zoom of a panorama tile zooms that tile, not the second screen's of that index.
    Panorama()->SendMessage(WM_MONITORZOOM, 2, 0);
    ASSERT_NE(frame_->m_pDigitalZoom, nullptr);
    EXPECT_TRUE(frame_->m_pDigitalZoom->IsWindowVisible());
    EXPECT_EQ(frame_->m_nSelectedGrid, GRID_PANORAMA);
    EXPECT_EQ(frame_->m_nSelectedTile, 2);
    frame_->ApplyDigitalZoom(GRID_PANORAMA, 2);
    EXPECT_TRUE(PanoramaTile(2)->m_bZoomSet);
    EXPECT_FALSE(DualTile(2)->m_bZoomSet);
    frame_->m_pDigitalZoom->ShowWindow(SW_HIDE);
    // A single camera dropped on the panorama does nothing.
    ASSERT_TRUE(DragTo(Item(3), PanoramaTile(1)));
    EXPECT_EQ(PanoramaTile(1)->m_info.nCameraNumber, 2);
    // Closing: the source word cleared, every tile disconnected.
    Panorama()->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_FALSE(Panorama()->IsWindowVisible());
    EXPECT_EQ(frame_->m_nPanoramaSource, -1);
    EXPECT_EQ(Panorama()->GetConnectionCount(), 0);
    for (int t = 0; t < 6; ++t) EXPECT_LT(PanoramaTile(t)->m_info.lMonitorKey, 0);
    EXPECT_TRUE(Playing(0)) << "the main view's camera plays on";
}

}  // namespace

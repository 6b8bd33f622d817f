// The frame driving the wall: a setup database holding one NVR of sixteen
// cameras, the simulated NVR on loopback, the NVR plug-in loaded by the
// plug-in manager, the real main frame with its main view. The frame's
// commands open a camera on a chosen tile and a whole device over the wall;
// the tiles connect through the frame's device table and draw pictures.
#include "wall_fixture.h"

#include <admin/OptionRows.h>
#include <alarms/DialogEventView.h>
#include <alarms/DialogFtpMsg.h>
#include <panes/DialogDockWindow4.h>
#include <videowall/WndMonitorEventView.h>

#include <atomic>
#include <thread>

namespace {

namespace fs = std::filesystem;
using walltest::Clip;
using walltest::kH;
using walltest::kModel;
using walltest::kW;
using walltest::RandomPassword;
using walltest::TheClip;
using walltest::WallFrameTest;

TEST_F(WallFrameTest, TheFrameOpensACameraOnTheChosenTileAndItPlays) {
    // Tile 2 of the four-way wall shows camera 6.
    ASSERT_TRUE(frame_->OpenCameraOnTile(2, device_, 6));
    ASSERT_TRUE(PumpUntil([&] { return Playing(2) && dpm_->GetDrawnCount() >= 3; }))
        << "status " << Tile(2)->m_nStatus << " drawn " << dpm_->GetDrawnCount() << " caption "
        << (const char*)Tile(2)->m_strCaption;
    EXPECT_EQ(Tile(2)->m_info.nCameraNumber, 6);
    EXPECT_EQ(std::string(Tile(2)->m_strTitle), "NVR.Камера 6");
    ExpectPicture(2);
    // The frame's device table holds the tile's request; the other tiles stay empty.
    tagMonitorCommandInfo rec{};
    tagDeviceInfo dev{};
    EXPECT_TRUE(GetWallHost()->FindMonitorRequest(Tile(2)->m_nRequestOrigin, Tile(2)->m_info.lMonitorKey, &rec, &dev));
    EXPECT_EQ(rec.Block().nMonitorNumber, 2);
    EXPECT_EQ(dev.DeviceID, device_);
    for (int t : {0, 1, 3}) EXPECT_LT(Tile(t)->m_info.lMonitorKey, 0) << t;
    // Refusals: a tile beyond the grid, a camera without a row, an unknown device.
    EXPECT_FALSE(frame_->OpenCameraOnTile(64, device_, 1));
    EXPECT_FALSE(frame_->OpenCameraOnTile(-1, device_, 1));
    EXPECT_FALSE(frame_->OpenCameraOnTile(0, device_, 17));
    EXPECT_FALSE(frame_->OpenCameraOnTile(0, device_ + 100, 1));
    EXPECT_LT(Tile(0)->m_info.lMonitorKey, 0);
}

// A running instant recording keeps to the limit in force: two minutes in,
// it goes on under the limit of five, and stops once the recording page's
// save has set a limit of one.
TEST_F(WallFrameTest, ARunningRecordingStopsAtTheNewLimit) {
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 1));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0); })) << "status " << Tile(0)->m_nStatus;
    const int limit = _nRecordTime;
    _nRecordTime = 5;
    Tile(0)->OnRecord();
    ASSERT_TRUE(Tile(0)->m_bRecording);
    Tile(0)->m_recordStart -= 120;  // started two minutes ago
    ASSERT_TRUE(PumpUntil([&] { return Tile(0)->m_strElapsed.Find("02:") >= 0; }))
        << (const char*)Tile(0)->m_strElapsed;
    EXPECT_TRUE(Tile(0)->m_bRecording);
    _nRecordTime = 1;  // what the recording page's save leaves in force
    EXPECT_TRUE(PumpUntil([&] { return !Tile(0)->m_bRecording; }));
    _nRecordTime = limit;
}

// Saved window options reach a playing tile through the frame: mode 2
// turns its OSD on, YUV-RGB 2 picks the render's second pixel format; the
// defaults turn them back.
TEST_F(WallFrameTest, APlayingTileTakesTheSavedWindowOptions) {
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 2));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0); })) << "status " << Tile(0)->m_nStatus;
    tagWindowOptInfo row{-1, _UserInfo.UserID, 2, 2, 1, 0, 0};
    ASSERT_EQ(admin::SaveOptionRow(Db(), row), admin::StoreResult::Stored);
    frame_->SendMessage(WM_WINDOWOPTIONSCHANGED, 0, 0);
    EXPECT_TRUE(Tile(0)->GetEnableOSD());
    EXPECT_EQ(Tile(0)->GetVideoRender()->GetPixelFormat(), 6);
    row.WindowMode = 1;
    row.YUVRGB = 1;
    ASSERT_EQ(admin::SaveOptionRow(Db(), row), admin::StoreResult::Stored);
    frame_->SendMessage(WM_WINDOWOPTIONSCHANGED, 0, 0);
    EXPECT_FALSE(Tile(0)->GetEnableOSD());
    EXPECT_EQ(Tile(0)->GetVideoRender()->GetPixelFormat(), 1);
}

// The frame routes a PTZ command record to the tile it names and a relay
// command of the device to its first shown tile; the tile's session carries
// both to the recorder through the NVR plug-in.
TEST_F(WallFrameTest, PtzAndRelayCommandsReachTheRecorderThroughTheTile) {
    ASSERT_TRUE(frame_->OpenCameraOnTile(1, device_, 5));
    ASSERT_TRUE(PumpUntil([&] { return Playing(1); })) << "status " << Tile(1)->m_nStatus;
    auto ptz = [&](int grid, int command, int argument, int speed) {
        tagMonitorCommandInfo rec{};
        rec.nType = MONITOR_CMD_PTZ;
        rec.nSelector = grid;
        rec.SetBlock(Tile(1)->m_info);
        tagPTZCommandParam param{Tile(1)->m_info.nCameraNumber, command, argument, speed};
        frame_->SendMessage(WM_PTZCOMMAND, reinterpret_cast<WPARAM>(&rec), reinterpret_cast<LPARAM>(&param));
    };
    const auto wait = std::chrono::seconds(30);
    // Pan up at speed 3, then go to preset 5.
    ptz(GRID_MAIN, 1, 0, 3);
    ASSERT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.controls.size() >= 1; }, wait));
    ptz(GRID_MAIN, 21, 5, 2);
    ASSERT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.controls.size() >= 2; }, wait));
    // A record of a grid the frame does not route, and a record of a device
    // outside the table, reach nobody: the next command is the one counted.
    ptz(14, 2, 0, 1);
    {
        tagMonitorCommandInfo rec{};
        rec.nType = MONITOR_CMD_PTZ;
        rec.nSelector = GRID_MAIN;
        tagMonitorConnectionInfo other = Tile(1)->m_info;
        other.nDeviceID = device_ + 100;
        rec.SetBlock(other);
        tagPTZCommandParam param{5, 2, 0, 1};
        frame_->SendMessage(WM_PTZCOMMAND, reinterpret_cast<WPARAM>(&rec), reinterpret_cast<LPARAM>(&param));
    }
    ptz(GRID_MAIN, 0, 0, 0);  // stop
    ASSERT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.controls.size() >= 3; }, wait));
    std::vector<nvrsim::ControlCommand> controls = sim_->Stats().controls;
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0].channel, 5u);
    EXPECT_EQ(controls[0].command, 3u);  // the plug-in's "up"
    EXPECT_EQ(controls[0].value, 4u);    // speeds 0..6 travel as 1..7
    EXPECT_EQ(controls[1].channel, 5u);
    EXPECT_EQ(controls[1].command, 19u);  // the plug-in's "go to preset"
    EXPECT_EQ(controls[1].value, 5u);
    EXPECT_EQ(controls[2].command, 0u);

    // Relays: only in event mode 2, through the device's first shown tile.
    const int mode = _nEventConnectionMode;
    _nEventConnectionMode = 1;
    frame_->SendMessage(WM_RELAYON, static_cast<WPARAM>(device_), 2);
    _nEventConnectionMode = 2;
    frame_->SendMessage(WM_RELAYON, static_cast<WPARAM>(device_), 1);
    ASSERT_TRUE(
        sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.relays.count(1) && s.relays.at(1) == 1; }, wait));
    EXPECT_EQ(sim_->Stats().relays.count(2), 0u) << "a relay command outside event mode 2 was sent";
    frame_->SendMessage(WM_RELAYOFF, static_cast<WPARAM>(device_), 1);
    ASSERT_TRUE(
        sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.relays.count(1) && s.relays.at(1) == 0; }, wait));
    frame_->SendMessage(WM_RELAYON, static_cast<WPARAM>(device_), 2);
    ASSERT_TRUE(
        sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.relays.count(2) && s.relays.at(2) == 1; }, wait));
    // The map viewer's requests: 0x506 switches off, 0x505 on.
    frame_->SendMessage(WM_RELAYOFFNOTICE2, static_cast<WPARAM>(device_), 2);
    ASSERT_TRUE(
        sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.relays.count(2) && s.relays.at(2) == 0; }, wait));
    frame_->SendMessage(WM_RELAYOFFNOTICE, static_cast<WPARAM>(device_), 2);
    ASSERT_TRUE(
        sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return s.relays.count(2) && s.relays.at(2) == 1; }, wait));
    _nEventConnectionMode = mode;
}

// A window that keeps the commands and messages it is sent.
class KeptWnd : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> got;
    BOOL CreateHidden() { return CreateEx(0, nullptr, "kept", WS_POPUP, CRect(0, 0, 40, 40), nullptr, 0); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND || message >= WM_USER) got.emplace_back(message, wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

MSG KeyMsg(HWND to, UINT message, UINT vk, bool repeat = false) {
    MSG m{};
    m.hwnd = to;
    m.message = message;
    m.wParam = vk;
    m.lParam = 1 | (repeat ? (1 << 30) : 0);
    return m;
}

// Keys over the main view drive its selected tile through the frame: the
// PTZ pane's buttons say which keys act and show the pressed look, its
// slider gives the speed, a keypad digit goes to that preset and selects it
// in the pane's list; repeats, disabled buttons and unmapped keys send
// nothing but are consumed. Esc in full screen hides the PTZ and video
// option windows and presses the control panel's full-screen button.
TEST_F(WallFrameTest, KeyboardPtzDrivesTheSelectedTileThroughThePane) {
    ASSERT_TRUE(frame_->OpenCameraOnTile(1, device_, 7));
    ASSERT_TRUE(PumpUntil([&] { return Playing(1); })) << "status " << Tile(1)->m_nStatus;
    View()->GetGrid()->m_nSelected = 1;
    CDialogDockWindow7* pane = frame_->GetPtzPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->GetPtzButton(1215), nullptr);
    ASSERT_EQ(pane->GetSpeedSlider().GetPos(), 6);
    for (const char* item : {"Нет", "1", "2", "3", "4"}) pane->GetPresetCombo().AddString(item);
    pane->GetPtzButton(1219)->EnableWindow(FALSE);  // the model cannot turn right
    const HWND view = View()->GetSafeHwnd();
    const auto wait = std::chrono::seconds(30);
    size_t sent = 0;
    auto expectNext = [&](unsigned command, unsigned value) {
        ++sent;
        ASSERT_TRUE(sim_->WaitFor([&](const nvrsim::NvrSimStats& s) { return s.controls.size() >= sent; }, wait));
        const nvrsim::ControlCommand c = sim_->Stats().controls[sent - 1];
        EXPECT_EQ(c.channel, 7u);
        EXPECT_EQ(c.command, command);
        EXPECT_EQ(c.value, value);
    };

    MSG m = KeyMsg(view, WM_KEYDOWN, VK_UP);
    EXPECT_EQ(HandlePtzKeyMessage(&m), 1);
    expectNext(3, 7);                                           // up at the slider's 6
    EXPECT_EQ(pane->GetPtzButton(1215)->GetBitmapID(0), 417u);  // pressed look
    EXPECT_EQ(pane->GetPtzButton(1215)->GetBitmapID(1), 415u);
    EXPECT_EQ(pane->GetPtzButton(1215)->GetBitmapID(3), 416u);
    m = KeyMsg(view, WM_KEYDOWN, VK_UP, true);
    EXPECT_EQ(HandlePtzKeyMessage(&m), 1);  // a repeat: nothing
    m = KeyMsg(view, WM_KEYUP, VK_UP);
    EXPECT_EQ(HandlePtzKeyMessage(&m), 1);
    expectNext(0, 7);  // stop
    EXPECT_EQ(pane->GetPtzButton(1215)->GetBitmapID(0), 415u);
    m = KeyMsg(view, WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(HandlePtzKeyMessage(&m), 1);  // disabled button: nothing
    m = KeyMsg(view, WM_KEYDOWN, VK_NUMPAD9);
    EXPECT_EQ(HandlePtzKeyMessage(&m), 1);  // not mapped
    pane->GetSpeedSlider().SetPos(2);
    m = KeyMsg(view, WM_KEYDOWN, VK_NUMPAD0 + 3);
    EXPECT_EQ(HandlePtzKeyMessage(&m), 1);
    expectNext(19, 3);  // go to preset 3
    EXPECT_EQ(pane->GetPresetCombo().GetCurSel(), 3);
    m = KeyMsg(view, WM_KEYDOWN, VK_ADD);
    EXPECT_EQ(HandlePtzKeyMessage(&m), 1);
    expectNext(10, 3);  // zoom in at speed 2
    // Not a key message, or a window without a window object: not consumed.
    m = KeyMsg(view, WM_CHAR, 'a');
    EXPECT_EQ(HandlePtzKeyMessage(&m), 0);
    KeptWnd other;
    ASSERT_TRUE(other.CreateHidden());
    m = KeyMsg(other.GetSafeHwnd(), WM_KEYDOWN, VK_UP);
    EXPECT_EQ(HandlePtzKeyMessage(&m), 1);  // another window of the client: no tile
    // Without a selected tile the key is consumed and nothing goes out.
    View()->GetGrid()->m_nSelected = -1;
    m = KeyMsg(view, WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(HandlePtzKeyMessage(&m), 1);
    View()->GetGrid()->m_nSelected = 1;

    // Full screen: the PTZ control window's slider; Esc hides the windows.
    CDialogPTZControl* window = frame_->GetPtzControl();
    CDialogVideoOptions* video = frame_->GetVideoOptions();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(video, nullptr);
    EXPECT_FALSE(window->IsWindowVisible());
    window->GetSpeedSlider().SetPos(0);
    window->ShowWindow(SW_SHOW);
    video->ShowWindow(SW_SHOW);
    View()->m_bFullScreen = true;
    KeptWnd panel;
    ASSERT_TRUE(panel.CreateHidden());
    CWnd* const ownPanel = View()->m_pControlPanel;
    View()->m_pControlPanel = &panel;
    m = KeyMsg(view, WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(HandlePtzKeyMessage(&m), 1);
    expectNext(4, 1);  // down at the window's 0
    m = KeyMsg(window->GetSafeHwnd(), WM_KEYUP, VK_DOWN);
    EXPECT_EQ(HandlePtzKeyMessage(&m), 1);  // the window itself drives the main view's tile
    expectNext(0, 1);
    // A key pressed in the PTZ control window (on one of its buttons) goes
    // the same way, with the window's slider.
    window->GetSpeedSlider().SetPos(3);
    m = KeyMsg(window->GetPtzButton(1217)->GetSafeHwnd(), WM_KEYDOWN, VK_LEFT);
    EXPECT_TRUE(window->PreTranslateMessage(&m));
    expectNext(1, 4);  // left at the window's 3
    m = KeyMsg(window->GetPtzButton(1217)->GetSafeHwnd(), WM_CHAR, 'x');
    EXPECT_FALSE(window->PreTranslateMessage(&m));
    m = KeyMsg(view, WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(HandlePtzKeyMessage(&m), 1);
    EXPECT_FALSE(window->IsWindowVisible());
    EXPECT_FALSE(video->IsWindowVisible());
    EXPECT_EQ(panel.got, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 1122}}));
    View()->m_pControlPanel = ownPanel;
    View()->m_bFullScreen = false;
    PumpUntil([] { return false; }, 4);
    EXPECT_EQ(sim_->Stats().controls.size(), sent);
    other.DestroyWindow();
    panel.DestroyWindow();
}

// The PTZ description of the recorder's model, set for one test and put back.
class ModelPtz {
public:
    explicit ModelPtz(CWndMonitor* tile) {
        CZyvDP* dp = tile->GetDP();
        spec_ = dp ? dp->GetDPModelSpec().Get(tile->GetModelID()) : nullptr;
        if (spec_) kept_ = spec_->GetPTZSpec();
    }
    ~ModelPtz() {
        if (spec_) spec_->GetPTZSpec() = kept_;
    }
    CZyvModelPTZSpec* operator->() { return &spec_->GetPTZSpec(); }
    bool found() const { return spec_ != nullptr; }

private:
    CZyvModelSpec* spec_ = nullptr;
    CZyvModelPTZSpec kept_;
};

std::vector<std::string> ListTexts(CComboBox& list) {
    std::vector<std::string> v;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString t;
        list.GetLBText(i, t);
        v.emplace_back((const char*)t);
    }
    return v;
}

// A tile's "PTZ control" opens the frame's window on that tile: its header
// names the camera, and of its controls those the camera's model offers are
// enabled for a user who may steer the camera; without that right (another
// group without the camera's PTZ flag) everything stays disabled, and so for
// a tile without live video. A selection change and full screen hide it.
TEST_F(WallFrameTest, ThePtzControlWindowOpensOnTheTileWithTheModelsControls) {
    ASSERT_TRUE(frame_->OpenCameraOnTile(1, device_, 5));
    ASSERT_TRUE(PumpUntil([&] { return Playing(1); })) << "status " << Tile(1)->m_nStatus;
    ModelPtz ptz(Tile(1));
    ASSERT_TRUE(ptz.found());
    ptz->SetPanTilt(TRUE);
    ptz->m_bZoom = TRUE;
    ptz->m_bFocus = ptz->m_bIris = FALSE;
    ptz->m_bPreset = ptz->m_bTour = TRUE;
    ptz->m_nMaxPreset = 3;
    ptz->m_nMaxTour = 2;
    CDialogPTZControl* window = frame_->GetPtzControl();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->IsWindowVisible());
    // The preset and tour row stays hidden.
    for (UINT id : {1504u, 1339u, 1225u, 1334u, 1505u, 1506u})
        EXPECT_FALSE(window->GetDlgItem(id)->IsWindowVisible()) << id;

    const std::vector<UINT> moving = {1214, 1215, 1216, 1217, 1218, 1219, 1220, 1221, 1222, 1233, 1234};
    const std::vector<UINT> still = {1231, 1232, 1229, 1230};
    auto enabled = [&](UINT id) { return window->GetPtzButton(id)->IsWindowEnabled() != FALSE; };
    const int group = _UserInfo.UserGroupID;
    const std::vector<tagDeviceAccessInfo> rights = _PTZAccess;
    struct Case {
        const char* name;
        int group;
        int flaggedCamera;  // the camera of the device that has the PTZ flag, 0 none
        bool steer;
    };
    for (const Case& c : {Case{"administrators", 1, 0, true}, Case{"operator with the flag", 2, 5, true},
                          Case{"operator without rights", 2, 0, false}, Case{"flag of another camera", 2, 4, false}}) {
        SCOPED_TRACE(c.name);
        _UserInfo.UserGroupID = c.group;
        _PTZAccess.clear();
        if (c.flaggedCamera) {
            tagDeviceAccessInfo row{};
            row.DeviceID = device_;
            row.FlagCount = 16;
            row.Flags[c.flaggedCamera - 1] = 1;
            _PTZAccess.push_back(row);
        }
        window->ShowWindow(SW_HIDE);
        View()->SendMessage(WM_MONITORPTZCONTROL, 1, 0);
        EXPECT_TRUE(window->IsWindowVisible());
        EXPECT_EQ(window->m_nMonitorIndex, 1);
        EXPECT_EQ(window->m_nSelector, GRID_MAIN);
        EXPECT_EQ(window->m_pMonitor, Tile(1));
        EXPECT_EQ(window->m_MonitorInfo.nCameraNumber, 5);
        CString header;
        window->GetDlgItem(1586)->GetWindowText(header);
        EXPECT_EQ(std::string(header), "NVR.Камера 5");
        for (UINT id : moving) EXPECT_EQ(enabled(id), c.steer) << id;
        for (UINT id : still) EXPECT_FALSE(enabled(id)) << id;
        EXPECT_EQ(window->GetSpeedSlider().IsWindowEnabled() != FALSE, c.steer);
        EXPECT_EQ(window->GetPresetCombo().IsWindowEnabled() != FALSE, c.steer);
        EXPECT_EQ(window->GetTourCombo().IsWindowEnabled() != FALSE, c.steer);
        EXPECT_EQ(window->GetDlgItem(1506)->IsWindowEnabled() != FALSE, c.steer);
        if (c.steer) {
            EXPECT_EQ(ListTexts(window->GetPresetCombo()), (std::vector<std::string>{"Нет", "1", "2", "3"}));
            EXPECT_EQ(ListTexts(window->GetTourCombo()), (std::vector<std::string>{"Нет", "1", "2"}));
            EXPECT_EQ(window->GetPresetCombo().GetCurSel(), 0);
        }
    }
    _UserInfo.UserGroupID = group;
    _PTZAccess = rights;

    // A model with nothing to steer but zoom: only the zoom pair and the slider.
    ptz->SetPanTilt(FALSE);
    ptz->m_bPreset = ptz->m_bTour = FALSE;
    View()->SendMessage(WM_MONITORPTZCONTROL, 1, 0);
    for (UINT id : moving) EXPECT_EQ(enabled(id), id == 1233 || id == 1234) << id;
    EXPECT_TRUE(window->GetSpeedSlider().IsWindowEnabled());
    EXPECT_FALSE(window->GetPresetCombo().IsWindowEnabled());

    // A selection change of the wall hides the window; an empty tile opens
    // it with everything disabled and no header; a negative tile opens nothing.
    View()->SendMessage(WM_MONITORSELCHANGED, 1, 0);
    EXPECT_FALSE(window->IsWindowVisible());
    ptz->SetPanTilt(TRUE);
    View()->SendMessage(WM_MONITORPTZCONTROL, 3, 0);
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(window->m_pMonitor, Tile(3));
    for (UINT id : moving) EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(window->m_strHeader.IsEmpty());
    window->ShowWindow(SW_HIDE);
    View()->SendMessage(WM_MONITORPTZCONTROL, WPARAM(-1), 0);
    EXPECT_FALSE(window->IsWindowVisible());
    // A tile's full-screen request hides it too.
    View()->SendMessage(WM_MONITORPTZCONTROL, 1, 0);
    ASSERT_TRUE(window->IsWindowVisible());
    View()->SendMessage(WM_MONITORFULLSCREEN, 1, 0);
    EXPECT_FALSE(window->IsWindowVisible());
}

// A tile's "video options" binds the frame's window to the tile's camera
// (its model, its number and its row in the setup database) and shows it;
// full screen and a selection change hide it.
TEST_F(WallFrameTest, TheVideoOptionsWindowOpensOnTheTilesCamera) {
    ASSERT_TRUE(frame_->OpenCameraOnTile(2, device_, 9));
    ASSERT_TRUE(PumpUntil([&] { return Playing(2); })) << "status " << Tile(2)->m_nStatus;
    int cameraID = -1;
    {
        CRSCamera rs(&Db());
        rs.m_strFilter.Format("[DeviceID] = %d AND [CameraNumber] = 9", device_);
        ASSERT_TRUE(rs.Open());
        ASSERT_FALSE(rs.IsEOF());
        cameraID = rs.m_CameraID;
        rs.Close();
    }
    CDialogVideoOptions* video = frame_->GetVideoOptions();
    ASSERT_NE(video, nullptr);
    ASSERT_FALSE(video->IsWindowVisible());
    View()->SendMessage(WM_MONITORVIDEOOPTIONS, 2, 7);
    EXPECT_TRUE(video->IsWindowVisible());
    EXPECT_EQ(video->m_nCameraID, cameraID);
    EXPECT_EQ(video->m_VideoOpt.CameraID, cameraID);
    EXPECT_EQ(video->m_nCameraNumber, 9);
    EXPECT_EQ(video->m_nModelID, kModel);
    EXPECT_EQ(video->m_VideoOpt.UserID, _UserInfo.UserID);
    EXPECT_EQ(video->m_pMonitor, Tile(2));
    EXPECT_EQ(video->m_nMonitorIndex, 2);
    EXPECT_EQ(video->m_nValue, 7);
    View()->SendMessage(WM_MONITORFULLSCREEN, 2, 0);
    EXPECT_FALSE(video->IsWindowVisible());
    View()->SendMessage(WM_MONITORVIDEOOPTIONS, WPARAM(-1), 0);
    EXPECT_FALSE(video->IsWindowVisible());
    View()->SendMessage(WM_MONITORVIDEOOPTIONS, 2, 0);
    ASSERT_TRUE(video->IsWindowVisible());
    View()->SendMessage(WM_MONITORSELCHANGED, 2, 0);
    EXPECT_FALSE(video->IsWindowVisible());
    // Refilling the wall closes every camera: the windows of a tile that is
    // not the selected one close with them.
    View()->GetGrid()->m_nSelected = 0;
    View()->SendMessage(WM_MONITORVIDEOOPTIONS, 2, 0);
    View()->SendMessage(WM_MONITORPTZCONTROL, 2, 0);
    ASSERT_TRUE(video->IsWindowVisible());
    ASSERT_TRUE(frame_->GetPtzControl()->IsWindowVisible());
    View()->CloseAllConnections();
    EXPECT_FALSE(video->IsWindowVisible());
    EXPECT_FALSE(frame_->GetPtzControl()->IsWindowVisible());
}

// The camera's preset list, as the plug-in manager delivers it to the tile,
// fills the PTZ pane's preset list ("Нет" first, then the names) and its
// preset table (at most 128 numbers, position 0 for "Нет"); the PTZ control
// window's list only while the window is shown. The tour list likewise.
TEST_F(WallFrameTest, ACamerasPresetAndTourListsFillThePaneAndTheShownWindow) {
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 2));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0); })) << "status " << Tile(0)->m_nStatus;
    CDialogDockWindow7* pane = frame_->GetPtzPane();
    CDialogPTZControl* window = frame_->GetPtzControl();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(window, nullptr);
    CZyvDP* dp = Tile(0)->GetDP();
    ASSERT_NE(dp, nullptr);
    auto presets = [&](const std::vector<std::pair<int, std::string>>& list) {
        CDequeue<ZYV_PTZ_PRESET> q;
        for (const auto& [number, name] : list) {
            ZYV_PTZ_PRESET* p = q.AddTail();
            std::memset(p, 0, sizeof *p);
            p->nNumber = number;
            std::snprintf(p->szName, sizeof p->szName, "%s", name.c_str());
        }
        dp->FireOnGetPTZPresetInfo(Tile(0)->GetSession(), Tile(0)->GetChannel(), 0, 0, &q);
    };
    // A reply reaches only the lists that serve its tile (no selection, so
    // that the view does not retarget the pane meanwhile).
    View()->GetGrid()->m_nSelected = -1;
    pane->m_pMonitor = window->m_pMonitor = Tile(1);
    const std::vector<std::string> before = ListTexts(pane->GetPresetCombo());
    presets({{3, "Чужой"}});
    PumpUntil([] { return false; }, 4);
    EXPECT_EQ(ListTexts(pane->GetPresetCombo()), before);
    pane->m_pMonitor = window->m_pMonitor = Tile(0);
    window->GetPresetCombo().ResetContent();
    window->GetPresetCombo().AddString("старое");
    pane->GetPresetCombo().AddString("старое");
    pane->m_ptz.m_nPresetNumbers[5] = 99;
    presets({{7, "Ворота"}, {12, "Двор"}});
    ASSERT_TRUE(PumpUntil([&] { return pane->GetPresetCombo().GetCount() == 3; }));
    EXPECT_EQ(ListTexts(pane->GetPresetCombo()), (std::vector<std::string>{"Нет", "Ворота", "Двор"}));
    EXPECT_EQ(pane->GetPresetCombo().GetCurSel(), 0);
    EXPECT_EQ(pane->m_ptz.m_nPresetNumbers[0], 0);
    EXPECT_EQ(pane->m_ptz.m_nPresetNumbers[1], 7);
    EXPECT_EQ(pane->m_ptz.m_nPresetNumbers[2], 12);
    EXPECT_EQ(pane->m_ptz.m_nPresetNumbers[5], 0) << "an older camera's number was kept";
    EXPECT_EQ(ListTexts(window->GetPresetCombo()), (std::vector<std::string>{"старое"}))
        << "the hidden window was filled";

    // With the window shown, and more presets than the table holds.
    window->ShowWindow(SW_SHOW);
    std::vector<std::pair<int, std::string>> many;
    for (int i = 1; i <= 130; ++i) many.emplace_back(1000 + i, "P" + std::to_string(i));
    presets(many);
    ASSERT_TRUE(PumpUntil([&] { return window->GetPresetCombo().GetCount() == 131; }));
    EXPECT_EQ(pane->GetPresetCombo().GetCount(), 131);
    EXPECT_EQ(ListTexts(window->GetPresetCombo())[130], "P130");
    EXPECT_EQ(window->GetPresetCombo().GetCurSel(), 0);
    EXPECT_EQ(pane->m_ptz.m_nPresetNumbers[1], 1001);
    EXPECT_EQ(pane->m_ptz.m_nPresetNumbers[128], 1128);

    // An empty reply leaves "Нет" alone.
    presets({});
    ASSERT_TRUE(PumpUntil([&] { return pane->GetPresetCombo().GetCount() == 1; }));
    EXPECT_EQ(ListTexts(window->GetPresetCombo()), (std::vector<std::string>{"Нет"}));
    EXPECT_EQ(pane->m_ptz.m_nPresetNumbers[1], 0);

    // Tours.
    CDequeue<ZYV_PTZ_TOUR> tours;
    for (const char* name : {"Периметр", "Склад"}) {
        ZYV_PTZ_TOUR* t = tours.AddTail();
        std::memset(t, 0, sizeof *t);
        std::snprintf(t->szName, sizeof t->szName, "%s", name);
    }
    dp->FireOnGetPTZTourInfo(Tile(0)->GetSession(), Tile(0)->GetChannel(), 0, &tours);
    ASSERT_TRUE(PumpUntil([&] { return pane->GetTourCombo().GetCount() == 3; }));
    EXPECT_EQ(ListTexts(pane->GetTourCombo()), (std::vector<std::string>{"Нет", "Периметр", "Склад"}));
    EXPECT_EQ(ListTexts(window->GetTourCombo()), (std::vector<std::string>{"Нет", "Периметр", "Склад"}));
    EXPECT_EQ(window->GetTourCombo().GetCurSel(), 0);
    window->ShowWindow(SW_HIDE);
}

// A key that reaches the main view, or one of its tiles, goes first to the
// keyboard PTZ handling with the view as its window: the selected tile's
// camera moves and the message counts as handled.
TEST_F(WallFrameTest, TheMainViewHandsKeysToTheKeyboardPtzFirst) {
    ASSERT_TRUE(frame_->OpenCameraOnTile(1, device_, 6));
    ASSERT_TRUE(PumpUntil([&] { return Playing(1); })) << "status " << Tile(1)->m_nStatus;
    View()->GetGrid()->m_nSelected = 1;
    CDialogDockWindow7* pane = frame_->GetPtzPane();
    ASSERT_NE(pane, nullptr);
    pane->GetPtzButton(1215)->EnableWindow(TRUE);
    pane->GetSpeedSlider().SetPos(4);
    MSG m = KeyMsg(Tile(1)->GetSafeHwnd(), WM_KEYDOWN, VK_UP);
    EXPECT_TRUE(View()->PreTranslateMessage(&m));
    EXPECT_EQ(m.hwnd, Tile(1)->GetSafeHwnd());  // the caller's message is left as it was
    ASSERT_TRUE(
        sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return !s.controls.empty(); }, std::chrono::seconds(30)));
    const nvrsim::ControlCommand c = sim_->Stats().controls[0];
    EXPECT_EQ(c.channel, 6u);
    EXPECT_EQ(c.command, 3u);
    EXPECT_EQ(c.value, 5u);
    // Other messages go on to the view's own handling.
    m = KeyMsg(View()->GetSafeHwnd(), WM_CHAR, 'a');
    EXPECT_FALSE(View()->PreTranslateMessage(&m));
}

// Go to preset asks the main view's control panel for its selected tile;
// without a selected tile nothing goes out.
TEST_F(WallFrameTest, GoToPresetReachesTheMainViewsSelectedTile) {
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 3));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0); }));
    ASSERT_NE(dynamic_cast<CDialogMonitorControlPanel*>(View()->m_pControlPanel), nullptr);
    View()->GetGrid()->m_nSelected = -1;
    frame_->GoToPreset(9, 1);
    View()->GetGrid()->m_nSelected = 0;
    frame_->GoToPreset(4, 1);
    ASSERT_TRUE(
        sim_->WaitFor([](const nvrsim::NvrSimStats& s) { return !s.controls.empty(); }, std::chrono::seconds(30)));
    PumpUntil([] { return false; }, 4);
    const std::vector<nvrsim::ControlCommand> c = sim_->Stats().controls;
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].channel, 3u);
    EXPECT_EQ(c[0].command, 19u);
    EXPECT_EQ(c[0].value, 4u);
}

// The senders' progress window: created hidden with the frame as its owner,
// it takes a job's lines from a sender thread while the frame's thread pumps.
TEST_F(WallFrameTest, TheFrameKeepsTheSendersProgressWindowHidden) {
    CDialogFtpMsg* progress = frame_->GetFtpMessageWindow();
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->IsWindowVisible());
    EXPECT_EQ(progress->GetOwner(), frame_);
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        progress->ClearMessages();
        progress->AddMessage("Соединение");
        progress->AddMessage("Отключение");
        sent = true;
    });
    const bool done = PumpUntil([&] { return sent.load(); });
    sender.join();
    ASSERT_TRUE(done);
    CString shown;
    progress->GetDlgItemText(1363, shown);
    EXPECT_STREQ(shown.GetString(), "Соединение\r\nОтключение");
    progress->ClearMessages();
}

// "Spot Screen" shows the event view at its first place and hides it again;
// hidden, it stays ready with its grid.
TEST_F(WallFrameTest, SpotScreenTogglesTheEventView) {
    CDialogEventView* view = frame_->GetEventView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->IsWindowVisible());
    EXPECT_EQ(view->GetOwner(), frame_);
    frame_->SendMessage(WM_COMMAND, ID_VIEW_SPOTSCREEN);
    ASSERT_TRUE(view->IsWindowVisible());
    EXPECT_TRUE(frame_->m_bSpotScreen);
    CWndMonitorManagerEventView* grid = view->GetGrid();
    ASSERT_NE(grid, nullptr);
    frame_->SendMessage(WM_COMMAND, ID_VIEW_SPOTSCREEN);
    EXPECT_FALSE(view->IsWindowVisible());
    EXPECT_FALSE(frame_->m_bSpotScreen);
    EXPECT_EQ(grid->m_nSelected, -1);
    frame_->SendMessage(WM_COMMAND, ID_VIEW_SPOTSCREEN);
    EXPECT_TRUE(view->IsWindowVisible());
    EXPECT_EQ(view->GetGrid(), grid);
    // Getting ready for a configuration empties the shown view's tiles.
    grid->m_pMonitors[2]->m_info.lMonitorKey = 12;
    frame_->PrepareConfiguration();
    EXPECT_EQ(grid->m_pMonitors[2]->m_info.lMonitorKey, -1);
    frame_->ReloadAfterConfiguration();
    frame_->SendMessage(WM_COMMAND, ID_VIEW_SPOTSCREEN);
}

// The alarm control station: a request is copied and shown with the detail
// panel open; an update replaces it for an alarm only.
TEST_F(WallFrameTest, TheAlarmStationTakesRequestsThroughTheFrame) {
    CDialogAlarmControl* station = frame_->GetAlarmControl();
    ASSERT_NE(station, nullptr);
    EXPECT_FALSE(station->IsWindowVisible());
    EXPECT_EQ(station->m_bPanelCollapsed, 1);
    auto request = std::make_unique<tagAlarmControlRequest>();
    std::memset(request.get(), 0, sizeof *request);
    request->nKind = 2;
    request->EventRecord[0] = 0x5A;
    _bAlarmControlFromHistory = 1;
    frame_->ShowAlarmControl(request.get());
    EXPECT_TRUE(station->IsWindowVisible());
    EXPECT_EQ(_bAlarmControlFromHistory, 0);
    EXPECT_EQ(station->m_bPanelCollapsed, 0);
    EXPECT_EQ(station->m_Request.nKind, 2);
    EXPECT_EQ(station->m_Request.EventRecord[0], 0x5A);
    EXPECT_FALSE(station->GetDlgItem(CDialogAlarmControl::IDC_CONFIRMATION)->IsWindowEnabled());
    EXPECT_TRUE(station->GetDlgItem(CDialogAlarmControl::IDC_COLLAPSE)->IsWindowVisible());
    request->EventRecord[0] = 0x11;  // the station kept its own copy
    EXPECT_EQ(station->m_Request.EventRecord[0], 0x5A);
    frame_->UpdateAlarmControl(request.get());  // kind 2: no update
    EXPECT_EQ(station->m_Request.EventRecord[0], 0x5A);
    std::memset(request.get(), 0, sizeof *request);
    request->nKind = 3;
    request->AlarmRecord[4] = 0x33;
    frame_->UpdateAlarmControl(request.get());
    EXPECT_EQ(station->m_Request.nKind, 3);
    EXPECT_EQ(station->m_Request.AlarmRecord[4], 0x33);
    EXPECT_EQ(station->m_Request.EventRecord[0], 0);
    frame_->ShowAlarmControl(nullptr);  // nothing
    EXPECT_EQ(station->m_Request.nKind, 3);
    frame_->ShowAlarmControl(request.get());
    EXPECT_TRUE(station->GetDlgItem(CDialogAlarmControl::IDC_CONFIRMATION)->IsWindowEnabled());
    // New font and window options reach the station's caption lines.
    CDialogDockWindow4* status = frame_->GetStatusPane();
    ASSERT_TRUE(status && status->GetSafeHwnd());
    status->Label(1022)->SetMainTextColour(RGB(1, 2, 3));
    station->GetPromptLine(1).SetMainTextColour(RGB(1, 2, 3));
    frame_->SendMessage(WM_FONTOPTIONSCHANGED, 0, 0);
    EXPECT_EQ(station->GetPromptLine(1).GetMainTextColour(), _FontOptInfo.TextColor);
    EXPECT_EQ(status->Label(1022)->GetMainTextColour(), _FontOptInfo.TextColor) << "and the status pane";
    frame_->SendMessage(WM_WINDOWOPTIONSCHANGED, 0, 0);
    station->ShowWindow(SW_HIDE);
}

// 0x808A opens the options sheet; a second request while it is open does
// nothing (the sheet is found by its title).
class SheetCloser : public CWnd {
public:
    int sheetsSeen = 0, secondRequests = 0;
    HWND frame{};
    // It looks for the sheet until it shows, for a minute at most.
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    BOOL CreateHidden() { return CreateEx(0, nullptr, "closer", WS_POPUP, CRect(0, 0, 40, 40), nullptr, 0); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_USER + 77) {
            HWND sheet = ::FindWindow(nullptr, "Опции");
            if (!sheet) {
                if (std::chrono::steady_clock::now() < until) PostMessage(WM_USER + 77);
                return 0;
            }
            ++sheetsSeen;
            ::SendMessage(frame, 0x808A, 0, 0);  // returns at once: the sheet is open
            ++secondRequests;
            ::PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(WallFrameTest, AnOutsideOptionsRequestOpensTheSheetOnce) {
    SheetCloser closer;
    ASSERT_TRUE(closer.CreateHidden());
    // The window table is the one of the root the process started in: a
    // later test of the same process (with a root of its own) does not see
    // its own windows by title, and this test needs that.
    if (::FindWindow(nullptr, "closer") != closer.GetSafeHwnd()) {
        closer.DestroyWindow();
        GTEST_SKIP() << "windows by title are seen only in the process's first root";
    }
    closer.frame = frame_->GetSafeHwnd();
    closer.PostMessage(WM_USER + 77);
    frame_->SendMessage(0x808A, 0, 0);
    // runs the sheet until the closer ends it
    EXPECT_EQ(closer.sheetsSeen, 1);
    EXPECT_EQ(closer.secondRequests, 1);
    EXPECT_EQ(::FindWindow(nullptr, "Опции"), HWND{});
    closer.DestroyWindow();
}

TEST_F(WallFrameTest, TheFrameFillsSixteenTilesWithTheRecordersCameras) {
    // The demo folder's wall, as start-up opens it: refused while the file
    // is missing or names no division the grid has.
    const fs::path demo = fs::path(root_->path()) / "demo";
    EXPECT_FALSE(frame_->OpenDemoWall());
    fs::create_directories(demo);
    std::ofstream(demo / "wall") << "device " << device_ << " division 15\n";
    EXPECT_FALSE(frame_->OpenDemoWall());
    EXPECT_EQ(View()->GetConnectionCount(), 0);
    std::ofstream(demo / "wall") << "device " << device_ << " division 16\n";
    ASSERT_TRUE(frame_->OpenDemoWall());
    EXPECT_EQ(View()->GetConnectionCount(), 16);
    EXPECT_EQ(View()->GetGrid()->m_nDivision, 16);
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int t = 0; t < 16; ++t)
                if (!Playing(t)) return false;
            return dpm_->GetDrawnCount() >= 48;
        },
        2400))
        << "drawn " << dpm_->GetDrawnCount();  // sixteen streams decoded: 60 s on a loaded machine
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(Tile(t)->m_info.nCameraNumber, t + 1);
        EXPECT_EQ(std::string(Tile(t)->m_strTitle), "NVR.Камера " + std::to_string(t + 1));
        ExpectPicture(t);
    }
    PumpUntil([&] { return false; }, 8);
    const std::string png = root_->path() + "/wall16.png";
    EXPECT_TRUE(zyv::GrabWindowToPng(frame_->GetSafeHwnd(), png.c_str()));
    EXPECT_GT(fs::file_size(png), 5000u);
    if (const char* keep = std::getenv("ZYV_WALL_PNG")) fs::copy_file(png, keep, fs::copy_options::overwrite_existing);
}

}  // namespace

namespace {

// The demo data folder made by zyv-dbinit: a fresh folder gets the recorder
// (its password sealed), its sixteen cameras in the administrator's site, an
// owner-only password file and the wall; a second
// run and a folder the operator has set up are left as they are.
TEST(DemoFolderTest, ZyvDbinitRegistersTheRecorderOnAFreshFolderOnly) {
    zyvtest::TempRoot root;
    const std::string tool = std::string(std::getenv("ZYV_BIN_DIR")) + "/zyv-dbinit";
    const std::string run = "ZYV_ROOT='" + root.path() + "' '" + tool + "' --demo-recorder 45001 >/dev/null";
    ASSERT_EQ(std::system(run.c_str()), 0);
    const fs::path demo = fs::path(zyv::InstallRoot()) / "demo";
    ASSERT_TRUE(fs::exists(demo / "recorder.password"));
    EXPECT_EQ(fs::status(demo / "recorder.password").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream pw(demo / "recorder.password");
    std::string password;
    std::getline(pw, password);
    EXPECT_GE(password.size(), 16u);
    clientdb::ConnectStrings c =
        clientdb::BuildConnectStrings(zyv::InstallRoot() + "/", "", clientdb::DatabaseSettings{});
    auto devices = [&] {
        CDatabase db;
        EXPECT_TRUE(db.OpenEx(c.setup.c_str()));
        std::vector<std::string> rows;
        CRSDevice rs(&db);
        EXPECT_TRUE(rs.Open());
        for (; !rs.IsEOF(); rs.MoveNext())
            rows.push_back(std::string(rs.m_ConnectionType) + " " + std::string(rs.m_Connection) + ":" +
                           std::to_string(rs.m_Port) + ":" +
                           (clientdb::IsSealedCredential(rs.m_Password.GetString()) &&
                                    clientdb::OpenCredential(rs.m_Password.GetString()) == password
                                ? "pw"
                                : "other"));
        rs.Close();
        CRSCamera cams(&db);
        EXPECT_TRUE(cams.Open());
        int n = 0;
        for (; !cams.IsEOF(); cams.MoveNext()) ++n;
        cams.Close();
        rows.push_back("cameras " + std::to_string(n));
        // The administrator's site holds the recorder's cameras, for the sites pane.
        CRSUser admin(&db);
        admin.m_strFilter = "[UserName] = 'Администратор'";
        EXPECT_TRUE(admin.Open());
        const long adminID = admin.IsEOF() ? -1 : admin.m_UserID;
        admin.Close();
        CRSSite sites(&db);
        EXPECT_TRUE(sites.Open());
        for (; !sites.IsEOF(); sites.MoveNext()) {
            CRSSubSiteDevice in(&db);
            in.m_strFilter.Format("[SiteID] = %ld", static_cast<long>(sites.m_SiteID));
            EXPECT_TRUE(in.Open());
            int held = 0;
            for (; !in.IsEOF(); in.MoveNext()) held += in.m_DeviceID == 1 && in.m_CameraNumber == held + 1;
            in.Close();
            rows.push_back(std::string("site ") + sites.m_Name.GetString() +
                           (sites.m_UserID == adminID ? " of the administrator: " : " of another: ") +
                           std::to_string(held));
        }
        sites.Close();
        db.Close();
        return rows;
    };
    EXPECT_EQ(devices(), (std::vector<std::string>{"Статический IP-адрес 127.0.0.1:45001:pw", "cameras 16",
                                                   "site Сайт of the administrator: 16"}));
    std::ifstream wall(demo / "wall");
    std::string line;
    std::getline(wall, line);
    EXPECT_EQ(line, "device 1 division 16");
    // A second run with another port changes nothing.
    ASSERT_EQ(std::system(("ZYV_ROOT='" + root.path() + "' '" + tool + "' --demo-recorder 45002 >/dev/null").c_str()),
              0);
    EXPECT_EQ(devices(), (std::vector<std::string>{"Статический IP-адрес 127.0.0.1:45001:pw", "cameras 16",
                                                   "site Сайт of the administrator: 16"}));
    // A folder whose operator has registered a device gets no demo.
    zyvtest::TempRoot other;
    ASSERT_EQ(std::system(("ZYV_ROOT='" + other.path() + "' '" + tool + "' >/dev/null").c_str()), 0);
    clientdb::ConnectStrings c2 =
        clientdb::BuildConnectStrings(zyv::InstallRoot() + "/", "", clientdb::DatabaseSettings{});
    {
        CDatabase db;
        ASSERT_TRUE(db.OpenEx(c2.setup.c_str()));
        CRSDevice rs(&db);
        rs.m_strFilter = "[DeviceID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_Name = "Своё";
        rs.m_ModelID = kModel;
        rs.m_Connection = "10.0.0.9";
        ASSERT_TRUE(rs.Update());
        rs.Close();
        db.Close();
    }
    ASSERT_EQ(std::system(("ZYV_ROOT='" + other.path() + "' '" + tool + "' --demo-recorder 45003 >/dev/null").c_str()),
              0);
    EXPECT_FALSE(fs::exists(fs::path(zyv::InstallRoot()) / "demo"));
    // Nor a folder without devices whose administrator has his password.
    zyvtest::TempRoot third;
    ASSERT_EQ(std::system(("ZYV_ROOT='" + third.path() + "' '" + tool + "' >/dev/null").c_str()), 0);
    {
        FILE* p =
            popen(("ZYV_ROOT='" + third.path() + "' '" + std::getenv("ZYV_BIN_DIR") + "/Talvora' --set-first-password")
                      .c_str(),
                  "w");
        ASSERT_NE(p, nullptr);
        std::fprintf(p, "%s\n", RandomPassword().c_str());
        ASSERT_EQ(pclose(p), 0);
    }
    ASSERT_EQ(std::system(("ZYV_ROOT='" + third.path() + "' '" + tool + "' --demo-recorder 45004 >/dev/null").c_str()),
              0);
    EXPECT_FALSE(fs::exists(fs::path(zyv::InstallRoot()) / "demo"));
}

}  // namespace

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The whole program on a fresh demo folder, as the run command starts it:
// zyv-dbinit registers the recorder, the administrator gets his first
// password, the simulated recorder listens on the folder's port with the
// folder's password, and Talvora logs in, opens the wall and plays sixteen
// tiles; the wall is grabbed to PNG.
TEST(DemoRunTest, TheProgramLogsInAndPlaysSixteenTilesOfTheDemoRecorder) {
    ASSERT_TRUE(TheClip().clip) << TheClip().error;
    zyvtest::TempRoot root;
    const std::string bin = std::getenv("ZYV_BIN_DIR");
    shelltest::DemoFolder demo;
    ASSERT_NO_FATAL_FAILURE(shelltest::MakeDemoFolder(root.path(), bin, &demo));
    const fs::path install = demo.install;
    const std::string admin = demo.password;
    nvrsim::NvrSimConfig cfg;
    std::getline(std::ifstream(install / "demo" / "recorder.password"), cfg.password);
    ASSERT_FALSE(cfg.password.empty());
    cfg.controlPort = static_cast<std::uint16_t>(std::stoi(ReadAll(install / "demo" / "recorder.port")));
    cfg.channelCount = 16;
    cfg.media = TheClip().clip;
    nvrsim::NvrSim sim(cfg);
    std::string err;
    ASSERT_TRUE(sim.Start(&err)) << err;

    const fs::path script = fs::path(root.path()) / "run.script", log = fs::path(root.path()) / "run.log";
    const fs::path png = fs::path(root.path()) / "wall.png";
    std::ofstream(script) << "box 1\n"
                          << "dialog 152 user=Администратор password=" << admin << " button=1\n"
                          << "size 1024 768\n"
                          << "waitplaying 16\n"
                          << "grab " << png.string() << "\n"
                          << "close\n";
    fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    setenv("ZYV_UI_SCRIPT", script.c_str(), 1);
    setenv("ZYV_UI_LOG", log.c_str(), 1);
    zyv::ProcessStart start;
    start.path = bin + "/Talvora";
    HANDLE h = zyv::StartProcess(start);
    unsetenv("ZYV_UI_SCRIPT");
    unsetenv("ZYV_UI_LOG");
    ASSERT_NE(h, nullptr);
    DWORD code = 99;
    // Start, log-in, sixteen decoders and the end of a sanitizer build: minutes
    // on a loaded machine.
    if (WaitForSingleObject(h, 180000) != WAIT_OBJECT_0) {
        TerminateProcess(h, 9);
        WaitForSingleObject(h, 30000);
        ADD_FAILURE() << "Talvora did not end";
    } else {
        GetExitCodeProcess(h, &code);
    }
    CloseHandle(h);
    sim.Stop();
    const std::string text = ReadAll(log);
    EXPECT_NE(text.find("frame-shown"), std::string::npos) << text;
    EXPECT_NE(text.find("size 10"), std::string::npos) << text;
    EXPECT_NE(text.find("playing 16"), std::string::npos) << text;
    EXPECT_NE(text.find("grab ok"), std::string::npos) << text;
    EXPECT_EQ(code, 0u) << text;
    ASSERT_TRUE(fs::exists(png));
    EXPECT_GT(fs::file_size(png), 20000u);
    if (const char* keep = std::getenv("ZYV_DEMO_PNG")) fs::copy_file(png, keep, fs::copy_options::overwrite_existing);
}

}  // namespace

// The live controls on a Panasonic-style camera through its plug-in: the
// PTZ window's buttons, presets stored and deleted from the settings window,
// and the relay window, checked at the simulated camera.
#include "wall_fixture.h"

#include <panes/DialogPTZSettings.h>
#include <panes/DialogRelayControl.h>
#include <shell/UserCache.h>

#include <httpcam/HttpCam.h>
#include <zyvtest/TestDevice.h>

#include <gtest/gtest.h>

namespace {

constexpr int kCameraModel = 0x00000501;

class CameraControlsTest : public walltest::WallFrameTest {
protected:
    void SetUp() override {
        WallFrameTest::SetUp();
        if (HasFatalFailure()) return;
        httpcam::HttpCamConfig c;
        c.password = "s3cret";
        c.mediaFolder = zyvtest::NewScratchFolder("zyv-camctl") + "/media";
        c.clipSeconds = 4;
        cam_ = std::make_unique<httpcam::HttpCam>(c);
        std::string err;
        ASSERT_TRUE(cam_->Start(&err)) << err;
        cam_->SetPresetName(3, "Двор");
        // Loaded where it was built, beside the libraries it finds there.
        const std::string plugin = std::string(std::getenv("ZYV_BIN_DIR")) + "/plugins/Ilbrenta.so";
        ASSERT_NE(dpm_->LoadDP(plugin.c_str()), nullptr);
        // The camera's answers may take seconds on a loaded machine: a
        // request timed out would drop the connection in the middle of a test.
        auto setTimeout = zyvtest::LoadedFunction<void (*)(int)>(plugin, "IlbrentaSetTimeoutMs");
        ASSERT_NE(setTimeout, nullptr);
        setTimeout(20000);
        AddModel(kCameraModel, "[Panasonic] Camera", 1, 2, 1);
        camera_ = AddDevice("Камера П", kCameraModel, cam_->HttpPort(), "s3cret");
        ASSERT_GE(camera_, 0);
        {
            CRSDevice rs(&Db());
            rs.m_strFilter.Format("[DeviceID] = %d", camera_);
            ASSERT_TRUE(rs.Open());
            rs.Edit();
            rs.m_Port2 = cam_->RtspPort();
            ASSERT_TRUE(rs.Update());
            rs.Close();
        }
        AddCamera(camera_, 1, "Ворота");
        ASSERT_TRUE(coretest::App().LoadDeviceCache());
        frame_->ReloadEventDevices();
        ASSERT_TRUE(frame_->OpenCameraOnTile(2, camera_, 1));
        ASSERT_TRUE(PumpUntil([&] { return Tile(2)->m_nStatus == 17 && Tile(2)->m_bLive; }, 2400))
            << "status " << Tile(2)->m_nStatus;
        View()->GetGrid()->m_nSelected = 2;
        View()->SendMessage(WM_MONITORSELCHANGED, 2, 0);
    }
    void TearDown() override {
        WallFrameTest::TearDown();
        cam_.reset();
    }
    bool CamWait(const std::function<bool(const httpcam::HttpCamState&)>& pred) {
        for (int i = 0; i < 300; ++i) {
            if (cam_->WaitFor(pred, 100)) return true;
            zyv::PumpUiEvents();
        }
        return false;
    }
    std::unique_ptr<httpcam::HttpCam> cam_;
    int camera_ = -1;
};

TEST_F(CameraControlsTest, PtzPresetsAndRelaysReachTheCamera) {
    // A held direction: the camera turns.
    View()->SendMessage(WM_MONITORPTZCONTROL, 2, 0);
    CDialogPTZControl* w = frame_->GetPtzControl();
    ASSERT_TRUE(w->GetPtzButton(1215)->IsWindowEnabled());
    Click(w, w->GetPtzButton(1215));
    // The camera has no stop command: the press moves it, the release sends nothing there.
    ASSERT_TRUE(CamWait([](const httpcam::HttpCamState& s) { return !s.ptz.empty(); }));
    EXPECT_EQ(cam_->State().ptz, (std::vector<std::string>{"TiltUp"}));

    // Presets: named on the camera, stored, reached and deleted from the settings window.
    auto settings = std::make_unique<CDialogPTZSettings>(frame_);
    ASSERT_TRUE(settings->OpenForMonitor(PTZ_SETTINGS_PRESETS, Tile(2)));
    ASSERT_TRUE(settings->Create(CDialogPTZSettings::IDD, frame_));
    settings->ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return settings->m_rows.size() == 20u && !settings->m_bBusy; }, 2400));
    EXPECT_EQ(std::string(settings->m_rows[2].strName), "Двор");
    settings->SelectRow(2);  // moves the camera to preset 3
    ASSERT_TRUE(CamWait([](const httpcam::HttpCamState& s) { return s.lastPreset == 3; }));
    settings->SelectRow(6);
    CDialogPTZPresetPositions* page = settings->m_pPresetPage.get();
    page->SetDlgItemText(IDC_PTZPAGE_NAME, "Склад");
    page->Save();
    ASSERT_TRUE(CamWait([](const httpcam::HttpCamState& s) { return s.presets[7] == "Склад"; }));
    ASSERT_TRUE(
        PumpUntil([&] { return std::string(settings->m_rows[6].strName) == "Склад" && !settings->m_bBusy; }, 2400));
    settings->SelectRow(2);
    settings->DeleteSelected();
    ASSERT_TRUE(CamWait([](const httpcam::HttpCamState& s) { return s.presets[3].empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return settings->m_rows[2].strName.IsEmpty() && !settings->m_bBusy; }, 2400));
    settings->DestroyWindow();
    settings.reset();

    // The relay, in the event-source mode that switches relays.
    const int mode = _nEventConnectionMode;
    _nEventConnectionMode = 2;
    View()->SendMessage(WM_MONITORRELAY, 2, 0);
    CDialogRelayControl* relay = frame_->GetRelayControl();
    ASSERT_TRUE(relay->IsWindowVisible());
    ASSERT_TRUE(relay->GetDlgItem(IDC_RELAY_ON_FIRST)->IsWindowEnabled());
    EXPECT_FALSE(relay->GetDlgItem(IDC_RELAY_ON_FIRST + 1)->IsWindowEnabled());
    relay->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RELAY_ON_FIRST, BN_CLICKED), 0);
    ASSERT_TRUE(CamWait([](const httpcam::HttpCamState& s) { return !s.relays.empty() && s.relays[0] == 1; }));
    relay->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RELAY_OFF_FIRST, BN_CLICKED), 0);
    ASSERT_TRUE(CamWait([](const httpcam::HttpCamState& s) { return !s.relays.empty() && s.relays[0] == 0; }));
    relay->ShowWindow(SW_HIDE);
    _nEventConnectionMode = mode;
}

// The video options of the camera: its delivery format and largest size,
// read from the camera; the camera keeps the format the plug-in streams, so
// nothing can be set.
TEST_F(CameraControlsTest, VideoOptionsShowTheCamerasDelivery) {
    CDialogVideoOptions* w = frame_->GetVideoOptions();
    auto list = [&](UINT id) { return static_cast<CComboBox*>(w->GetDlgItem(id)); };
    auto selected = [&](UINT id) {
        CString t;
        if (list(id)->GetCurSel() >= 0) list(id)->GetLBText(list(id)->GetCurSel(), t);
        return std::string(t);
    };
    View()->SendMessage(WM_MONITORVIDEOOPTIONS, 2, 0);
    ASSERT_TRUE(w->IsWindowVisible());
    ASSERT_TRUE(PumpUntil([&] { return list(IDC_VIDEO_RESOLUTION)->GetCount() == 2; }, 2400));
    EXPECT_EQ(list(IDC_VIDEO_FORMAT)->GetCount(), 1);
    EXPECT_EQ(list(IDC_VIDEO_FORMAT)->GetCurSel(), 0);
    EXPECT_EQ(selected(IDC_VIDEO_RESOLUTION), "1280x960");
    EXPECT_FALSE(w->GetDlgItem(IDOK)->IsWindowEnabled());
    EXPECT_FALSE(list(IDC_VIDEO_RESOLUTION)->IsWindowEnabled());
    w->ShowWindow(SW_HIDE);
}

}  // namespace

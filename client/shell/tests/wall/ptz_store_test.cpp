// A camera that keeps its presets, guard tours and video options itself
// (the test device plug-in): presets named, stored, deleted, composed into a
// tour and run from the real settings window, PTZ control window and PTZ
// pane; video options read and set from the video options window; each
// change checked in the device's own store.
#include "wall_fixture.h"

#include <panes/DialogPTZSettings.h>
#include <shell/UserCache.h>

#include <array>

#include <zyvtest/TestDevice.h>

#include <gtest/gtest.h>

namespace {

constexpr int kStoreModel = 0x7E01;  // the test device plug-in's camera

class PtzStoreTest : public walltest::WallFrameTest {
protected:
    void SetUp() override {
        WallFrameTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(dpm_->LoadDP(zyvtest::TestDevicePlugin().c_str()), nullptr);
        AddModel(kStoreModel, "Test camera", 4);
        camera_ = AddDevice("Купол", kStoreModel, 0, "s3cret");
        ASSERT_GE(camera_, 0);
        // The device plays the clip its address names.
        address_ = walltest::TheClip().h264;
        CString sql;
        sql.Format("UPDATE Device SET Connection = '%s' WHERE DeviceID = %d", address_.c_str(), camera_);
        Db().ExecuteSQL(sql);
        AddCamera(camera_, 1, "Купол 1");
        ASSERT_TRUE(coretest::App().LoadDeviceCache());
        frame_->ReloadEventDevices();
        ASSERT_TRUE(frame_->OpenCameraOnTile(2, camera_, 1));
        ASSERT_TRUE(PumpUntil([&] { return Playing(2); })) << "status " << Tile(2)->m_nStatus;
        View()->GetGrid()->m_nSelected = 2;
        View()->SendMessage(WM_MONITORSELCHANGED, 2, 0);
    }
    void TearDown() override {
        if (dialog_ && dialog_->GetSafeHwnd()) dialog_->DestroyWindow();
        dialog_.reset();
        WallFrameTest::TearDown();
    }
    // The device's controls (see the plug-in's ZyvTestDPControl).
    int Device(int command, int value = 0) { return zyvtest::TestDeviceControl(address_, command, value); }
    // Waits until the device's answer to command (value) is want.
    bool DeviceSays(int command, int value, int want) {
        return PumpUntil([&] { return Device(command, value) == want; });
    }
    // The settings window, modeless for tile 2, once its first lists are in.
    CDialogPTZSettings* Open(int mode) {
        dialog_ = std::make_unique<CDialogPTZSettings>(frame_);
        EXPECT_TRUE(dialog_->OpenForMonitor(mode, Tile(2)));
        EXPECT_TRUE(dialog_->Create(CDialogPTZSettings::IDD, frame_));
        dialog_->ShowWindow(SW_SHOW);
        EXPECT_TRUE(PumpUntil([&] { return dialog_->m_nListsPending == 0 && !dialog_->m_bBusy; }));
        return dialog_.get();
    }
    // Names the slot's position through the preset page and waits for the
    // window to have read the slots again.
    void StorePreset(CDialogPTZSettings* w, int row, const char* name) {
        w->SelectRow(row);
        w->m_pPresetPage->SetDlgItemText(IDC_PTZPAGE_NAME, name);
        w->m_pPresetPage->SendMessage(WM_COMMAND, IDC_PTZPAGE_APPLY, 0);
        EXPECT_TRUE(w->m_bBusy) << name;
        EXPECT_TRUE(PumpUntil([&] { return !w->m_bBusy && w->m_nListsPending == 0; })) << name;
    }
    static std::string Name(const CDialogPTZSettings* w, int row) {
        return row < int(w->m_rows.size()) ? std::string(w->m_rows[size_t(row)].strName) : "?";
    }
    std::string address_;
    int camera_ = -1;
    std::unique_ptr<CDialogPTZSettings> dialog_;
};

// Presets: two named and stored, a refused store and a slow delete each end
// the busy bar with the slots read again from the camera; a named slot moves
// the camera to it.
TEST_F(PtzStoreTest, PresetsAreNamedStoredAndDeletedOnTheCamera) {
    CDialogPTZSettings* w = Open(PTZ_SETTINGS_PRESETS);
    ASSERT_EQ(w->m_rows.size(), 8u);
    StorePreset(w, 2, "Ворота");
    StorePreset(w, 4, "Двор");
    EXPECT_EQ(Device(8, 0), 2);
    EXPECT_EQ(Name(w, 2), "Ворота");
    EXPECT_EQ(Name(w, 4), "Двор");

    ASSERT_EQ(Device(6, 1), 0);  // the next store is refused
    StorePreset(w, 6, "Склад");
    EXPECT_EQ(Device(8, 0), 2);
    EXPECT_EQ(Name(w, 6), "");

    ASSERT_EQ(Device(7, 300), 0);  // every answer comes late
    w->SelectRow(4);
    ASSERT_TRUE(DeviceSays(11, 0, 5)) << "the camera did not move to the named slot";
    ASSERT_TRUE(w->GetDlgItem(IDC_PTZSET_DELETE)->IsWindowEnabled());
    w->SendMessage(WM_COMMAND, IDC_PTZSET_DELETE, 0);
    EXPECT_TRUE(w->m_bBusy);
    ASSERT_TRUE(PumpUntil([&] { return !w->m_bBusy && w->m_nListsPending == 0; }));
    EXPECT_EQ(Device(8, 0), 1);
    EXPECT_EQ(Name(w, 4), "");
    EXPECT_EQ(Name(w, 2), "Ворота");
    w->SelectRow(2);
    Grab(w, "ptz-settings-presets");
}

// Tours: composed from the camera's named presets on the tour page, stored
// on the camera with their steps, then started by name and stopped from the
// PTZ control window and the pane; the camera runs the tour's own number.
TEST_F(PtzStoreTest, ATourComposedOnThePageRunsByItsNumber) {
    CDialogPTZSettings* w = Open(PTZ_SETTINGS_PRESETS);
    StorePreset(w, 0, "Ворота");
    StorePreset(w, 4, "Двор");
    w->SetMode(PTZ_SETTINGS_TOURS);
    CDialogPTZGuardTour* page = w->m_pTourPage.get();
    ASSERT_TRUE(PumpUntil([&] { return w->m_nListsPending == 0 && page->m_available.size() == 2u; }));
    ASSERT_EQ(w->m_rows.size(), 4u);

    w->SelectRow(2);  // tour 3, a free slot
    ASSERT_EQ(page->m_nEditAction, PTZ_EDIT_ADD);
    page->SetDlgItemText(IDC_PTZPAGE_NAME, "Периметр");
    auto* presets = static_cast<CComboBox*>(page->GetDlgItem(IDC_TOUR_PRESETS));
    auto* times = static_cast<CComboBox*>(page->GetDlgItem(IDC_TOUR_VIEWTIME));
    presets->SetCurSel(1);  // "Двор"
    times->SetCurSel(3);    // 10 s
    page->SendMessage(WM_COMMAND, IDC_TOUR_ADD, 0);
    presets->SetCurSel(0);  // "Ворота"
    page->SendMessage(WM_COMMAND, IDC_TOUR_ADD, 0);
    ASSERT_EQ(page->m_steps.size(), 2u);
    page->SendMessage(WM_COMMAND, IDC_PTZPAGE_APPLY, 0);
    ASSERT_TRUE(PumpUntil([&] { return !w->m_bBusy && w->m_nListsPending == 0 && Name(w, 2) == "Периметр"; }));
    EXPECT_EQ(Device(8, 1), 1);
    EXPECT_EQ(Device(9, 3), 2);

    // Editing the stored tour reads its steps back from the camera.
    w->SelectRow(2);
    ASSERT_TRUE(PumpUntil([&] { return !page->m_bStepsPending && page->m_steps.size() == 2u; }));
    EXPECT_EQ(page->m_steps[0].nPreset, 5);
    EXPECT_EQ(page->m_steps[1].nPreset, 1);
    EXPECT_EQ(std::string(page->m_steps[0].strViewTime), "10");
    Grab(w, "ptz-settings-tours");
    w->DestroyWindow();

    // The PTZ control window lists the camera's tours by name: "Нет", "Периметр".
    const int before = Device(12);
    View()->SendMessage(WM_MONITORPTZCONTROL, 2, 0);
    CDialogPTZControl* control = frame_->GetPtzControl();
    ASSERT_TRUE(control->IsWindowVisible());
    ASSERT_TRUE(PumpUntil([&] { return control->GetTourCombo().GetCount() == 2; }));
    control->GetTourCombo().SetCurSel(1);
    control->ToggleTour();
    ASSERT_TRUE(DeviceSays(10, 0, 3)) << "the camera was not told tour 3";
    control->ToggleTour();
    ASSERT_TRUE(DeviceSays(10, 0, 0));
    // Presets by name reach their own numbers.
    ASSERT_TRUE(PumpUntil([&] { return control->GetPresetCombo().GetCount() == 3; }));
    control->GetPresetCombo().SetCurSel(2);  // "Двор"
    control->GoToSelectedPreset();
    ASSERT_TRUE(DeviceSays(11, 0, 5));
    control->GetTourCombo().SetCurSel(0);
    control->ToggleTour();  // "Нет": nothing is sent
    Grab(control, "ptz-control");

    // The pane serves the selected tile with the same lists.
    CDialogDockWindow7* pane = frame_->GetPtzPane();
    ASSERT_EQ(pane->m_pMonitor, Tile(2));
    ASSERT_TRUE(PumpUntil([&] { return pane->GetTourCombo().GetCount() == 2; }));
    pane->GetTourCombo().SetCurSel(1);
    pane->ToggleTour();
    ASSERT_TRUE(DeviceSays(10, 0, 3));
    EXPECT_TRUE(Tile(2)->m_bPtzToggle);
    pane->ToggleTour();
    ASSERT_TRUE(DeviceSays(10, 0, 0));

    // The camera heard exactly: start 3, stop, go to 5, start 3, stop.
    ASSERT_TRUE(DeviceSays(12, 0, before + 5));
    const std::vector<std::pair<int, int>> want = {{20, 3}, {21, 0}, {19, 5}, {20, 3}, {21, 0}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(Device(13, before + int(i)), want[i].first) << i;
        if (want[i].first != 21) EXPECT_EQ(Device(14, before + int(i)), want[i].second) << i;
    }
}

// Video options: the camera's values selected in the lists it offers; the
// user's choice reaches the camera and its VideoOpt2 row; a choice the
// camera refuses leaves it as it was and the window reads it again.
TEST_F(PtzStoreTest, VideoOptionsAreReadAndSetOnTheCamera) {
    CDialogVideoOptions* w = frame_->GetVideoOptions();
    auto list = [&](UINT id) { return static_cast<CComboBox*>(w->GetDlgItem(id)); };
    auto pick = [&](UINT id, int at) {
        list(id)->SetCurSel(at);
        w->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
    };
    auto selected = [&](UINT id) {
        CString t;
        if (list(id)->GetCurSel() >= 0) list(id)->GetLBText(list(id)->GetCurSel(), t);
        return std::string(t);
    };
    auto rows = [&](int cameraID) {
        std::vector<std::array<int, 5>> v;
        CRSVideoOpt2 rs(&Db());
        rs.m_strFilter.Format("[UserID] = %d AND [CameraID] = %d", _UserInfo.UserID, cameraID);
        if (!rs.Open()) return v;
        for (; !rs.IsEOF(); rs.MoveNext())
            v.push_back(
                {rs.m_VideoFormatValue, rs.m_ResolutionValue, rs.m_QualityValue, rs.m_FrameRateValue, rs.m_ModelID});
        rs.Close();
        return v;
    };
    View()->SendMessage(WM_MONITORVIDEOOPTIONS, 2, 0);
    ASSERT_TRUE(w->IsWindowVisible());
    ASSERT_TRUE(PumpUntil([&] { return w->GetDlgItem(IDOK)->IsWindowEnabled(); }));
    EXPECT_EQ(list(IDC_VIDEO_FORMAT)->GetCount(), 2);
    EXPECT_EQ(selected(IDC_VIDEO_RESOLUTION), "352x240");
    EXPECT_EQ(selected(IDC_VIDEO_FRAMERATE), "25");
    EXPECT_EQ(selected(IDC_VIDEO_QUALITY), "Высокое");
    for (UINT id : {IDC_VIDEO_FORMAT, IDC_VIDEO_RESOLUTION, IDC_VIDEO_FRAMERATE, IDC_VIDEO_QUALITY})
        EXPECT_TRUE(list(id)->IsWindowEnabled()) << id;
    Grab(w, "video-options");

    pick(IDC_VIDEO_RESOLUTION, 1);  // 704x480
    pick(IDC_VIDEO_FRAMERATE, 1);   // 15
    pick(IDC_VIDEO_QUALITY, 1);     // Низкое
    w->SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(w->IsWindowVisible());
    ASSERT_TRUE(DeviceSays(16, 0, 1));
    EXPECT_EQ(Device(15, 0), 28);
    EXPECT_EQ(Device(15, 1), 2);
    EXPECT_EQ(Device(15, 2), 1);
    EXPECT_EQ(Device(15, 3), 15);
    ASSERT_GT(w->m_nCameraID, 0);
    EXPECT_EQ(rows(w->m_nCameraID), (std::vector<std::array<int, 5>>{{28, 2, 1, 15, kStoreModel}}));

    // Opened again: the camera's new values. A value the camera does not
    // list is refused; the camera keeps its own and the window reads them back.
    View()->SendMessage(WM_MONITORVIDEOOPTIONS, 2, 0);
    // A late answer to the setting before enables nothing until the camera's
    // values have come.
    w->OnSetVideoInfo(ZYV_OK);
    EXPECT_FALSE(w->GetDlgItem(IDOK)->IsWindowEnabled());
    ASSERT_TRUE(PumpUntil([&] { return w->GetDlgItem(IDOK)->IsWindowEnabled(); }));
    EXPECT_EQ(selected(IDC_VIDEO_RESOLUTION), "704x480");
    EXPECT_EQ(selected(IDC_VIDEO_FRAMERATE), "15");
    w->m_VideoOpt.FrameRateValue = 7;
    w->Apply();
    ASSERT_TRUE(PumpUntil([&] { return w->m_VideoOpt.FrameRateValue == 15; })) << "the refusal was not read back";
    EXPECT_EQ(selected(IDC_VIDEO_FRAMERATE), "15");
    EXPECT_EQ(Device(16), 1);
    EXPECT_EQ(Device(15, 3), 15);
    w->ShowWindow(SW_HIDE);
}

}  // namespace

// A recorder registered through the add-device dialog of the device manager
// plays on the wall: the frame's reload after the manager takes the new
// Device, Camera and site rows, opens the sealed password and connects to
// the simulated NVR through the NVR plug-in.
#include "../../../shell/tests/wall/wall_fixture.h"
#include "dialog_driver.h"

#include <devices/DialogAddDevice.h>
#include <devices/DialogDVRProperty.h>
#include <devices/DialogDeviceManager.h>

#include <mfc/controls.h>

namespace {

using walltest::kModel;
using walltest::WallFrameTest;

TEST_F(WallFrameTest, ADeviceAddedThroughTheDialogPlaysOnATile) {
    // What an installation holds for the plug-in's recorder: its label and
    // firmware, and a site of the operator's.
    AddModel(kModel, "[Zyv] NVR", 16);
    CRSFirmware fw(&Db());
    fw.m_strFilter = "[FirmwareID] = 0";
    ASSERT_TRUE(fw.Open());
    fw.AddNew();
    fw.m_ModelID = kModel;
    fw.m_FirmwareName = "1.0";
    ASSERT_TRUE(fw.Update());
    fw.Close();
    Db().ExecuteSQL(
        "INSERT INTO [Site] ([UserID], [Name], [Description], [TreeStatusSiteTitle], [TreeStatusDeviceTitle], "
        "[TreeStatusScreenLayoutTitle]) VALUES (1, 'Главный', '', 1, 1, 1)");

    auto* manager = new CDialogDeviceManager;
    ASSERT_TRUE(manager->CreateManager(nullptr));
    {
        CDialogAddDevice dlg;
        dlg.SetOwner(manager, FALSE);
        ASSERT_TRUE(dlg.Create(IDD_ADD_DEVICE));
        dlg.ShowWindow(SW_SHOW);
        auto choose = [&](UINT id, const char* text) { devicetest::Choose(dlg, id, text); };
        choose(IDC_AD_MANUFACTURER, "Zyv");
        choose(IDC_AD_MODEL, "NVR");
        dlg.GetDlgItem(IDC_AD_NAME)->SetWindowText("Второй");
        static_cast<CIPAddressCtrl*>(dlg.GetDlgItem(IDC_AD_IP))->SetAddress(127, 0, 0, 1);
        dlg.GetDlgItem(IDC_AD_PORT)->SetWindowText(std::to_string(sim_->ControlPort()).c_str());
        dlg.GetDlgItem(IDC_AD_USER)->SetWindowText("admin");
        dlg.GetDlgItem(IDC_AD_PASSWORD)->SetWindowText(password_.c_str());
        dlg.GetDlgItem(IDC_AD_CONFIRM)->SetWindowText(password_.c_str());
        dlg.SendMessage(WM_COMMAND, IDOK);
        dlg.DestroyWindow();
    }
    ASSERT_EQ(manager->Devices().size(), 2u);
    const int added = manager->Devices().back().DeviceID;
    EXPECT_NE(added, device_);
    manager->DestroyWindow();
    delete manager;
    // The frame's reload after the manager closed.
    ASSERT_TRUE(coretest::App().LoadDeviceCache());
    frame_->ReloadAfterConfigurationParts();
    frame_->ReloadEventDevices();
    ASSERT_GE(frame_->FindDeviceEntry(added), 0);
    ASSERT_TRUE(frame_->OpenCameraOnTile(1, added, 5));
    ASSERT_TRUE(PumpUntil([&] { return Playing(1); })) << "status " << Tile(1)->m_nStatus;
    EXPECT_EQ(std::string(Tile(1)->m_strTitle), "Второй.Камера 5");
    ExpectPicture(1);
}

}  // namespace

namespace {

// What the properties dialog showed when the timer closed it.
std::string g_shownName;

void CALLBACK CloseProperties(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dlg = ::FindWindow(nullptr, "Свойства устройства");
    if (!dlg) return;
    ::KillTimer(HWND(), id);
    char name[256] = "";
    ::GetDlgItemText(dlg, IDC_DP_NAME, name, sizeof name);
    g_shownName = name;
    ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
}

TEST_F(WallFrameTest, ATilesPropertiesShowItsDevice) {
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 2));
    g_shownName.clear();
    const UINT_PTR timer = ::SetTimer(HWND(), 0, 50, CloseProperties);
    View()->SendMessage(WM_MONITORPROPERTIES, 0, 0);
    ::KillTimer(HWND(), timer);
    EXPECT_EQ(g_shownName, "NVR") << "the tile's device, in the frame's properties dialog";
}

}  // namespace

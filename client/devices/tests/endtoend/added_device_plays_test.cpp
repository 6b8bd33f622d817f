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

// The installation's Model row of the recorder's label is under the
// plug-in's own id or under the id the manager composes for it (as the demo
// set-up stores it); the device is stored under the row's id and plays.
TEST_F(WallFrameTest, ADeviceAddedThroughTheDialogPlaysOnATile) {
    Db().ExecuteSQL(
        "INSERT INTO [Site] ([UserID], [Name], [Description], [TreeStatusSiteTitle], [TreeStatusDeviceTitle], "
        "[TreeStatusScreenLayoutTitle]) VALUES (1, 'Главный', '', 1, 1, 1)");
    const struct {
        int model;
        const char* name;
        int tile;
    } cases[] = {{kModel, "Второй", 1}, {0x816, "Третий", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What an installation holds for the plug-in's recorder: its label and firmware.
        Db().ExecuteSQL("DELETE FROM [Model] WHERE [ModelName] = '[Zyv] NVR'");
        AddModel(c.model, "[Zyv] NVR", 16);
        CRSFirmware fw(&Db());
        fw.m_strFilter = "[FirmwareID] = 0";
        ASSERT_TRUE(fw.Open());
        fw.AddNew();
        fw.m_ModelID = c.model;
        fw.m_FirmwareName = "1.0";
        ASSERT_TRUE(fw.Update());
        fw.Close();

        auto* manager = new CDialogDeviceManager;
        ASSERT_TRUE(manager->CreateManager(nullptr));
        const size_t before = manager->Devices().size();
        {
            CDialogAddDevice dlg;
            dlg.SetOwner(manager, FALSE);
            ASSERT_TRUE(dlg.Create(IDD_ADD_DEVICE));
            dlg.ShowWindow(SW_SHOW);
            auto choose = [&](UINT id, const char* text) { devicetest::Choose(dlg, id, text); };
            choose(IDC_AD_MANUFACTURER, "Zyv");
            choose(IDC_AD_MODEL, "NVR");
            dlg.GetDlgItem(IDC_AD_NAME)->SetWindowText(c.name);
            static_cast<CIPAddressCtrl*>(dlg.GetDlgItem(IDC_AD_IP))->SetAddress(127, 0, 0, 1);
            dlg.GetDlgItem(IDC_AD_PORT)->SetWindowText(std::to_string(sim_->ControlPort()).c_str());
            dlg.GetDlgItem(IDC_AD_USER)->SetWindowText("admin");
            dlg.GetDlgItem(IDC_AD_PASSWORD)->SetWindowText(password_.c_str());
            dlg.GetDlgItem(IDC_AD_CONFIRM)->SetWindowText(password_.c_str());
            dlg.SendMessage(WM_COMMAND, IDOK);
            dlg.DestroyWindow();
        }
        ASSERT_EQ(manager->Devices().size(), before + 1);
        const int added = manager->Devices().back().DeviceID;
        EXPECT_EQ(manager->Devices().back().ModelID, c.model);
        EXPECT_NE(added, device_);
        manager->DestroyWindow();
        delete manager;
        // The frame's reload after the manager closed.
        ASSERT_TRUE(coretest::App().LoadDeviceCache());
        frame_->ReloadAfterConfigurationParts();
        frame_->ReloadEventDevices();
        ASSERT_GE(frame_->FindDeviceEntry(added), 0);
        ASSERT_TRUE(frame_->OpenCameraOnTile(c.tile, added, 5));
        ASSERT_TRUE(PumpUntil([&] { return Playing(c.tile); })) << "status " << Tile(c.tile)->m_nStatus;
        EXPECT_EQ(std::string(Tile(c.tile)->m_strTitle), std::string(c.name) + ".Камера 5");
        ExpectPicture(c.tile);
    }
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

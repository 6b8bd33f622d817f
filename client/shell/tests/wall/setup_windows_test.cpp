// A setup window of the frame's menu takes the live video off the wall while
// it is open; once it closes (with its OK or its Cancel), the cameras the
// wall showed play again, as the rebuilt tree and the reloaded devices give
// them: a renamed camera shows its new name, a camera that is gone leaves
// its tile empty. Through the frame's menu commands, with the simulated NVR.
#include "site_fixture.h"

#include <devices/DialogDeviceManager.h>
#include <devices/DialogSiteManager.h>

#include <zyvtest/ModalScript.h>

#include <ostream>
#include <string>

namespace {

struct SetupWindowCase {
    const char* name;
    UINT command;
    UINT dialog;
    UINT message;  // how the dialog is closed: WM_COMMAND IDOK or IDCANCEL, or WM_CLOSE (its close box)
    WPARAM wParam;
};

void PrintTo(const SetupWindowCase& c, std::ostream* os) { *os << c.name; }

class SetupWindowTest : public walltest::SiteTreeWallTest, public ::testing::WithParamInterface<SetupWindowCase> {};

TEST_P(SetupWindowTest, TheWallPlaysAgainOnceTheWindowCloses) {
    const SetupWindowCase& c = GetParam();
    // The administrators' rights, which open both windows.
    ASSERT_TRUE(coretest::App().ReloadUserSettings(TRUE, TRUE, FALSE));
    ASSERT_TRUE(frame_->HasCommandRight(c.command));
    // The recorder's first four cameras on the wall, as a click on it puts them.
    ASSERT_TRUE(Tree().SelectDevice(_UserInfo.UserID, site_, device_));
    ASSERT_EQ(frame_->OpenDeviceOnWall(device_, 4), 4);
    for (int t = 0; t < 4; ++t) ASSERT_TRUE(PumpUntil([&] { return Playing(t); })) << "tile " << t;

    boxes_->Expect("Во время настройки наблюдение живого видео и звука не возможно. Продолжить?", IDOK);
    {
        zyvtest::ModalScript steps;
        steps.On(c.dialog, [&](CDialog& d) {
            // While the window is open nothing is connected.
            EXPECT_TRUE(frame_->m_vDeviceEntries.empty());
            for (int t = 0; t < 4; ++t) EXPECT_LT(Tile(t)->m_info.lMonitorKey, 0) << "tile " << t;
            // Meanwhile camera 2 was renamed and camera 4 taken off the recorder.
            Db().ExecuteSQL(("UPDATE [Camera] SET [Name] = 'Ворота' WHERE [DeviceID] = " + std::to_string(device_) +
                             " AND [CameraNumber] = 2")
                                .c_str());
            Db().ExecuteSQL(
                ("DELETE FROM [Camera] WHERE [DeviceID] = " + std::to_string(device_) + " AND [CameraNumber] = 4")
                    .c_str());
            d.SendMessage(c.message, c.wParam, 0);
        });
        frame_->SendMessage(WM_COMMAND, c.command, 0);
    }
    EXPECT_TRUE(boxes_->Done()) << (boxes_->Failures().empty() ? "" : boxes_->Failures()[0]);

    for (int t = 0; t < 3; ++t)
        ASSERT_TRUE(PumpUntil([&] { return Playing(t); }))
            << "tile " << t << " status " << Tile(t)->m_nStatus << " key " << Tile(t)->m_info.lMonitorKey;
    ExpectPicture(0);
    EXPECT_EQ(std::string(Tile(1)->m_info.szCameraName), "Ворота") << "the camera as the tree gives it now";
    EXPECT_LT(Tile(3)->m_info.lMonitorKey, 0) << "a camera that is gone leaves its tile empty";
    EXPECT_EQ(View()->GetConnectionCount(), 3);
    EXPECT_EQ(View()->m_nViewMode, 1) << "the cameras are back as single cameras";
    // The tree marks what is shown again; a click on a marked camera takes it off.
    EXPECT_EQ(Mark(1), 3);
    EXPECT_EQ(Mark(3), 3);
    EXPECT_EQ(Mark(5), 1);
    ASSERT_TRUE(ClickStateImage(Item(3)));
    ASSERT_TRUE(PumpUntil([&] { return Tile(2)->m_info.lMonitorKey < 0 && Mark(3) == 1; }));
    Grab(frame_, (std::string("after-") + c.name).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Setup, SetupWindowTest,
    ::testing::Values(SetupWindowCase{"DeviceManagerClosed", ID_DEVICE_MANAGER, IDD_DEVICE_MANAGER, WM_COMMAND, IDOK},
                      SetupWindowCase{"DeviceManagerCloseBox", ID_DEVICE_MANAGER, IDD_DEVICE_MANAGER, WM_CLOSE, 0},
                      SetupWindowCase{"SiteManagerOk", ID_SITE_MANAGER, IDD_SITE_MANAGER, WM_COMMAND, IDOK},
                      SetupWindowCase{"SiteManagerCancel", ID_SITE_MANAGER, IDD_SITE_MANAGER, WM_COMMAND, IDCANCEL}),
    [](const ::testing::TestParamInfo<SetupWindowCase>& info) { return std::string(info.param.name); });

}  // namespace

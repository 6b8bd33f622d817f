// End to end through the real main frame: the administrator opens the
// manager with its command, gives a group cameras 1 and 2, sensor input 1
// and the hard drive of the recorder, and adds O'Brien to it; a new run as
// O'Brien finds the menu following the group's flags, the rights view
// showing exactly the stored rights and the cache holding only them.
#include "../../../shell/tests/core/core_fixture.h"

#include <admin/DialogUserGroup.h>
#include <admin/DialogUserGroupManager.h>
#include <admin/DialogViewRights.h>
#include <admin/RightsStore.h>

#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <zyvtest/ModalScript.h>
#include <shell/DialogLogin.h>
#include <shell/resource.h>

#include <cstdlib>

namespace {

using zyvtest::ModalScript;

// Stores a sixteen-channel recorder and its cameras, then drives the main frame through two runs
// that share one database and one set of global caches. In the first run the scripted dialogs
// create a group and a user. In between, the frame is closed and _UserInfo is filled again by a
// login. The second run reads the stored rights back through the commands, the access caches and
// the rights tree. StartRun has to follow the login or the storing of devices, since it is what
// reloads the caches the frame works from.
class RightsThroughTheFrame : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (HasFatalFailure()) return;
        AddModel(kRecorder, "NVR-16", 16);
        nvr_ = AddDevice("Демо NVR", kRecorder);
        for (int n = 1; n <= 16; ++n) AddCamera(nvr_, n, ("Камера " + std::to_string(n)).c_str());
        // A WM_QUIT still in the queue would end the first modal loop that fetched it, so any
        // pending one is removed before dialogs are run.
        MSG quit;
        while (PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    }
    void TearDown() override {
        // Closes the frame while the base fixture is still up, which matters when a failed ASSERT
        // has left the test body early.
        CloseFrame();
        CoreTest::TearDown();
    }
    // The frame as a run after its login makes it.
    void StartRun() {
        // Both caches are emptied before the reload so that the second run cannot show rights or
        // devices held over from the first user.
        coretest::App().FreeDeviceCache();
        coretest::App().FreeGroupRights();
        ASSERT_TRUE(coretest::App().ReloadUserSettings(FALSE, FALSE, FALSE));
        frame_ = new CMainFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, nullptr));
        coretest::App().m_pMainWnd = frame_;
        frame_->ShowWindow(SW_SHOW);
    }
    void CloseFrame() {
        // The null check lets the test close the frame between its runs and TearDown call this
        // again without harm.
        if (!frame_) return;
        frame_->DestroyWindow();  // the frame deletes itself
        // Both pointers are cleared before the pump runs, because after DestroyWindow they would
        // point at a deleted object.
        frame_ = nullptr;
        coretest::App().m_pMainWnd = nullptr;
        zyv::PumpUiEvents();
    }
    // Works out to 2049. The same value goes to AddModel and AddDevice, which ties the device to
    // its model.
    static constexpr int kRecorder = (1 << 11) | 1;
    int nvr_ = -1;
    CMainFrame* frame_ = nullptr;
};

// Rights are set and read only through dialogs and commands, so the test covers the whole way from
// a ticked box to a stored row, a cache entry and a tree mark.
TEST_F(RightsThroughTheFrame, ANewUserSeesExactlyTheRightsHisGroupWasGiven) {
    StartRun();
    ASSERT_TRUE(frame_->HasCommandRight(ID_USERGROUP_MANAGER));
    // The administrators' group holds every device right without a row.
    EXPECT_TRUE(_CameraAccess.empty());
    {
        // Steps are registered before the command is sent, because SendMessage does not return
        // until the modal dialog has closed.
        ModalScript steps;
        steps.On(IDD_VIEW_RIGHTS, [&](CDialog& d) {
            CTreeCtrlUserGroupPermissions& tree = static_cast<CDialogViewRights&>(d).Tree();
            // In these checks state 3 is a right that is held, 1 one that is not, and 2 a node
            // with only part of its rights.
            EXPECT_EQ(tree.GetCheckState(tree.FindRoot(IDS_PT_DEVICES)), 3u);
            // Channel indexes count from 0, so 15 is the last of the recorder's sixteen.
            EXPECT_EQ(tree.GetCheckState(tree.FindChannelItem(nvr_, kKindPTZ, 15)), 3u);
        });
        frame_->SendMessage(WM_COMMAND, ID_VIEW_USERGROUP_RIGHTS, 0);
    }
    int group = -1;
    {
        ModalScript steps;
        // Each SendMessage returns after the dialog it opens has closed. The group therefore
        // exists before the user dialog looks for it in its list.
        steps.On(IDD_USERGROUP_MANAGER, [&](CDialog& manager) {
            manager.SendMessage(WM_COMMAND, IDC_UGM_ADD_GROUP, 0);
            manager.SendMessage(WM_COMMAND, IDC_UGM_ADD_USER, 0);
            manager.SendMessage(WM_COMMAND, IDOK, 0);
        });
        steps.On(IDD_USERGROUP_EDIT, [&](CDialog& d) {
            auto& dlg = static_cast<CDialogAddUserGroup&>(d);
            CTreeCtrlUserGroupPermissions& tree = dlg.Tree();
            dlg.SetDlgItemText(IDC_UGE_NAME, "Охрана");
            // Indexes 0 and 1 are cameras 1 and 2. The toggles rely on a new group starting with
            // these boxes clear.
            tree.ToggleCheck(tree.FindChannelItem(nvr_, kKindCamera, 0));
            tree.ToggleCheck(tree.FindChannelItem(nvr_, kKindCamera, 1));
            tree.ToggleCheck(tree.FindChannelItem(nvr_, kKindSensorInput, 0));
            tree.ToggleCheck(tree.FindGroupItem(nvr_, kKindHardDrive));
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        });
        steps.On(IDD_USER_EDIT, [&](CDialog& dlg) {
            // The apostrophes in name and password would break any statement that pasted them in
            // as plain text.
            dlg.SetDlgItemText(IDC_UE_NAME, "O'Brien");
            dlg.SetDlgItemText(IDC_UE_PASSWORD, "Пароль'1");
            dlg.SetDlgItemText(IDC_UE_CONFIRM, "Пароль'1");
            auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_UE_GROUP));
            combo->SetCurSel(combo->FindStringExact(-1, "Охрана"));
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        });
        frame_->SendMessage(WM_COMMAND, ID_USERGROUP_MANAGER, 0);
    }
    group = admin::FindGroupID(Db(), "Охрана");
    ASSERT_GT(group, 1);
    int obrien = -1;
    {
        CRSUser rs(&Db());
        // The name is bound as a parameter, so its apostrophe needs no doubling.
        rs.m_strFilter = "[UserName] = ?";
        rs.AddFilterParam(CString("O'Brien"));
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        obrien = rs.m_UserID;
        EXPECT_EQ(rs.m_UserGroupID, group);
    }
    CloseFrame();

    // A new run: O'Brien logs in with his password.
    _UserInfo = tagLoginUserInfo{};
    {
        ModalScript steps;
        steps.On(IDD_DIALOG_LOGIN, [&](CDialog& dlg) {
            auto* users = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_LOGIN_USER));
            ASSERT_NE(users, nullptr);
            const int row = users->FindStringExact(-1, "O'Brien");
            ASSERT_GE(row, 0) << "the login lists the new user";
            users->SetCurSel(row);
            dlg.SetDlgItemText(IDC_LOGIN_PASSWORD, "Пароль'1");
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
        });
        CDialogLogin login;
        EXPECT_EQ(login.DoModal(), IDOK);
    }
    // _UserInfo was zeroed before the login, so matching ids can only have come from the login
    // dialog.
    ASSERT_EQ(_UserInfo.UserID, obrien);
    ASSERT_EQ(_UserInfo.UserGroupID, group);
    StartRun();
    struct Command {
        UINT id;
        bool enabled;
    } commands[] = {{ID_USERGROUP_MANAGER, false},
                    {ID_DEVICE_MANAGER, false},
                    {ID_SITE_MANAGER, true},
                    {ID_SCREENLAYOUT_MANAGER, true},
                    {ID_VIEW_USERGROUP_RIGHTS, true}};
    for (const Command& c : commands) EXPECT_EQ(frame_->HasCommandRight(c.id) != FALSE, c.enabled) << c.id;
    // The cache holds only the stored channels.
    ASSERT_EQ(_CameraAccess.size(), 1u);
    EXPECT_EQ(_CameraAccess[0].DeviceID, nvr_);
    EXPECT_EQ(_CameraAccess[0].FlagCount, 16);
    // The loop covers the whole Flags array rather than the first FlagCount entries: Flags[0] and
    // Flags[1] must be 1 and everything after them 0.
    for (int i = 0; i < kAccessFlags; ++i) EXPECT_EQ(_CameraAccess[0].Flags[i], i < 2 ? 1 : 0) << i;
    ASSERT_EQ(_SensorInputAccess.size(), 1u);
    for (int i = 0; i < kAccessFlags; ++i) EXPECT_EQ(_SensorInputAccess[0].Flags[i], i == 0 ? 1 : 0) << i;
    // A kind without a ticked channel has no entry at all, rather than an entry full of zeros.
    EXPECT_TRUE(_RelayOutputAccess.empty());
    EXPECT_TRUE(_AudioInAccess.empty());
    EXPECT_TRUE(_AudioOutAccess.empty());
    EXPECT_TRUE(_PTZAccess.empty());
    ASSERT_EQ(_HardDriveAccess.size(), 1u);
    EXPECT_EQ(_HardDriveAccess[0].HardDrive, 1);
    // The manager command is refused; the rights view shows the stored rights.
    {
        ModalScript steps;
        steps.On(IDD_VIEW_RIGHTS, [&](CDialog& d) {
            CTreeCtrlUserGroupPermissions& tree = static_cast<CDialogViewRights&>(d).Tree();
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(tree.GetCheckState(tree.FindChannelItem(nvr_, kKindCamera, i)), i < 2 ? 3u : 1u) << i;
            EXPECT_EQ(tree.GetCheckState(tree.FindChannelItem(nvr_, kKindSensorInput, 0)), 3u);
            EXPECT_EQ(tree.GetCheckState(tree.FindChannelItem(nvr_, kKindSensorInput, 1)), 1u);
            EXPECT_EQ(tree.GetCheckState(tree.FindGroupItem(nvr_, kKindRelayOutput)), 1u);
            EXPECT_EQ(tree.GetCheckState(tree.FindGroupItem(nvr_, kKindPTZ)), 1u);
            EXPECT_EQ(tree.GetCheckState(tree.FindGroupItem(nvr_, kKindHardDrive)), 3u);
            // The device is in the mixed state because cameras 1 and 2, one sensor input and the
            // hard drive are ticked while relays and PTZ are not.
            EXPECT_EQ(tree.GetCheckState(tree.FindDeviceItem(nvr_)), 2u);
            // These two flags match the command table above: the user and group manager is
            // disabled, the site manager enabled.
            EXPECT_EQ(tree.GetCheckState(tree.FindFlagItem(&tagUserGroupInfo::SetupUserUserGroup)), 1u);
            EXPECT_EQ(tree.GetCheckState(tree.FindFlagItem(&tagUserGroupInfo::SetupSite)), 3u);
            // Saves a picture of the dialog only when the environment variable names a file; the
            // rights checks do not depend on it.
            if (const char* keep = std::getenv("ZYV_RIGHTS_PNG")) {
                tree.Expand(tree.FindGroupItem(nvr_, kKindCamera), TVE_EXPAND);
                zyv::PumpUiEvents();
                EXPECT_TRUE(zyv::GrabWindowToPng(d.m_hWnd, keep));
            }
        });
        // The script holds no step for the manager dialog, so this command is expected to open
        // nothing.
        frame_->SendMessage(WM_COMMAND, ID_USERGROUP_MANAGER, 0);
        frame_->SendMessage(WM_COMMAND, ID_VIEW_USERGROUP_RIGHTS, 0);
    }
}

}  // namespace

// The manager and its dialogs on a fresh installation, driven as an
// administrator would: the protection rules, the permission tree's states,
// adding a group with rights and a user to it, editing without touching the
// password, the property views, the password change, and failures that keep
// what was typed.
#include "../../../shell/tests/core/core_fixture.h"

#include <admin/DialogChangePassword.h>
#include <admin/DialogUser.h>
#include <admin/DialogUserGroup.h>
#include <admin/DialogUserGroupManager.h>
#include <admin/DialogUserGroupProperty.h>
#include <admin/DialogUserProperty.h>
#include <admin/DialogViewRights.h>
#include <admin/RightsStore.h>

#include <db/password.h>
#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <zyvtest/ModalScript.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using coretest::CoreTest;

using zyvtest::ModalScript;

// Replaces the whole text of the control at once; no single keystrokes are simulated.
void Type(CWnd& dlg, UINT id, const char* text) { dlg.SetDlgItemText(id, text); }
// A WM_COMMAND with a zero high word is BN_CLICKED. SendMessage returns after the handler has run,
// so the result can be checked on the next line, but a message box expected from the handler must
// be announced beforehand. A disabled button is not respected.
void Press(CWnd& dlg, UINT id) { dlg.SendMessage(WM_COMMAND, id, 0); }
// Both tests are needed: a modal dialog that has ended is hidden first and its window may still
// exist while the script runs.
bool Open(CWnd& dlg) { return ::IsWindow(dlg.m_hWnd) && ::IsWindowVisible(dlg.m_hWnd); }

// Every text shown by the dialog and its controls.
std::vector<std::string> AllTexts(CWnd& dlg) {
    std::vector<std::string> texts;
    CString text;
    dlg.GetWindowText(text);
    texts.push_back(text.GetString());
    // GetDlgItem returns null for ids the dialog does not have. Controls with an id of 1200 or
    // more, or with IDC_STATIC, are not looked at, so a new control outside this range would
    // escape the searches for the hash below.
    for (UINT id = 1; id < 1200; ++id)
        if (CWnd* c = dlg.GetDlgItem(id)) {
            c->GetWindowText(text);
            texts.push_back(text.GetString());
        }
    return texts;
}

// Grabs a shown dialog when the variable names a file.
void GrabIfAsked(CWnd& dlg, const char* variable) {
    if (const char* keep = std::getenv(variable)) {
        // Lets queued events, painting among them, run before the picture is taken.
        zyv::PumpUiEvents();
        EXPECT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, keep));
    }
}

// The states used in these tests: 1 is not granted, 2 is mixed, 3 is granted.
UINT State(CTreeCtrlUserGroupPermissions& tree, HTREEITEM item) { return tree.GetCheckState(item); }

TEST(ManagerRules, TheProtectedUsersAndGroupsKeepTheirButtons) {
    // For a user row both numbers are user ids; for a group row they are group ids, loggedIn being
    // the group of the logged-in user.
    struct Case {
        int selected, loggedIn;
        bool group;
        bool edit, remove, properties;
    } cases[] = {
        {-1, 5, false, false, false, false},  // nothing selected
        {1, 5, false, true, false, true},     // the built-in administrator
        {5, 5, false, true, false, true},     // the logged-in user
        {6, 5, false, true, true, true},     {-1, 2, true, false, false, false},
        {1, 2, true, false, false, true},  // the administrators' group
        {2, 2, true, true, false, true},   // the logged-in user's group
        {3, 2, true, true, true, true},
    };
    for (const Case& c : cases) {
        // The same table drives both rule functions: a group row with 1 selected goes to
        // GroupButtonsFor and loses edit, while a user row with 1 selected goes to UserButtonsFor
        // and keeps it.
        const admin::ManagerButtons b =
            c.group ? admin::GroupButtonsFor(c.selected, c.loggedIn) : admin::UserButtonsFor(c.selected, c.loggedIn);
        // The streamed values name the table row, since a failure inside the loop would otherwise
        // point to the same line for each of them.
        EXPECT_EQ(b.edit, c.edit) << c.selected << " group " << c.group;
        EXPECT_EQ(b.remove, c.remove) << c.selected << " group " << c.group;
        EXPECT_EQ(b.properties, c.properties) << c.selected << " group " << c.group;
    }
}

// Gives the tests two devices with one name but different models, so that rights looked up or
// stored by device name instead of id would get mixed up and show.
class Admin : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A failed ASSERT in the base SetUp ends only that function, so this one has to stop by
        // itself before it touches the database.
        if (HasFatalFailure()) return;
        // A recorder of kind 1 (hard drive item) with 16 cameras, 4 inputs,
        // 2 relays and one audio in and out, and a camera of kind 3 with the
        // same name.
        AddModel(kRecorder, "NVR-16", 16);
        AddModel(kCamera, "IP", 1, 1, 0);
        nvr_ = AddDevice("Демо NVR", kRecorder);
        twin_ = AddDevice("Демо NVR", kCamera);
        // Camera numbers and names start at 1, while the channels of the permission tree start at
        // 0: channel 0 is "Камера 1".
        for (int n = 1; n <= 16; ++n) AddCamera(nvr_, n, ("Камера " + std::to_string(n)).c_str());
        AddCamera(twin_, 1, "Камера");
    }
    // The kind sits in the bits from 11 up: this is 2049, and 2049 >> 11 = 1. The camera model
    // below is 6146, and 6146 >> 11 = 3.
    static constexpr int kRecorder = (1 << 11) | 1;
    static constexpr int kCamera = (3 << 11) | 2;
    // Set by SetUp to the ids of the two devices.
    int nvr_ = -1, twin_ = -1;
};

// Works on one tree from start to end, so each block builds on the states the previous one left;
// moving a block changes what the later ones must expect.
TEST_F(Admin, ThePermissionTreeTogglesBranchesAndReadsBackByDevice) {
    CDialogUserGroupManager manager;
    // The manager's window is not created here. Its device list and current group are filled
    // before the dialog is created with it as owner, because the tree shows both.
    manager.RebuildDeviceList();
    manager.ResetUserGroup();
    ASSERT_EQ(manager.DeviceList.size(), 2u);
    CDialogAddUserGroup dlg;
    dlg.SetOwnerWnd(&manager);
    // Created modeless, so the test goes on without a message loop and has to destroy the window
    // itself at the end.
    ASSERT_TRUE(dlg.Create(CDialogAddUserGroup::IDD, nullptr));
    CTreeCtrlUserGroupPermissions& tree = dlg.Tree();
    // The six settings items and the two program items carry the new
    // group's flags: all granted but the device and user managers.
    struct Flag {
        // A pointer to member identifies the tree item of a setting, so the test depends neither
        // on captions nor on positions.
        BYTE tagUserGroupInfo::*flag;
        UINT state;
    } flags[] = {{&tagUserGroupInfo::SetupDevice, 1},    {&tagUserGroupInfo::SetupUserUserGroup, 1},
                 {&tagUserGroupInfo::SetupSite, 3},      {&tagUserGroupInfo::SetupViewSet, 3},
                 {&tagUserGroupInfo::SetupMap, 3},       {&tagUserGroupInfo::SetupViewRights, 3},
                 {&tagUserGroupInfo::SetupGoWebpage, 3}, {&tagUserGroupInfo::SetupLogHistory, 3}};
    for (const Flag& f : flags) {
        ASSERT_NE(tree.FindFlagItem(f.flag), nullptr);
        EXPECT_EQ(State(tree, tree.FindFlagItem(f.flag)), f.state);
    }
    // Two of the six settings are not granted, so their root is mixed; both program items are
    // granted, so theirs is fully checked.
    EXPECT_EQ(State(tree, tree.FindRoot(IDS_PT_SETTINGS)), 2u);
    EXPECT_EQ(State(tree, tree.FindRoot(IDS_PT_PROGRAM)), 3u);
    // The recorder: cameras, inputs, relays, audio, PTZ and hard drive; the
    // camera of the same name: one camera, one input, one audio each way, PTZ.
    EXPECT_NE(tree.FindGroupItem(nvr_, kKindHardDrive), nullptr);
    // Null means that the group does not exist at all, which differs from state 1: the camera has
    // neither a hard drive nor relays to grant.
    EXPECT_EQ(tree.FindGroupItem(twin_, kKindHardDrive), nullptr);
    EXPECT_EQ(tree.FindGroupItem(twin_, kKindRelayOutput), nullptr);
    // Channel 2 is shown as number 3, because the tree counts from 0 and the texts from 1. With 16
    // cameras the channels are 0 to 15, so 16 is the first one that must be missing.
    EXPECT_EQ(tree.GetItemText(tree.FindChannelItem(nvr_, kKindSensorInput, 2)), CString("Вход датчика 3"));
    EXPECT_EQ(tree.GetItemText(tree.FindChannelItem(nvr_, kKindCamera, 1)), CString("Камера 2"));
    EXPECT_EQ(tree.FindChannelItem(nvr_, kKindCamera, 16), nullptr);

    // One camera granted: its group and the devices above it are mixed.
    tree.ToggleCheck(tree.FindChannelItem(nvr_, kKindCamera, 0));
    EXPECT_EQ(State(tree, tree.FindChannelItem(nvr_, kKindCamera, 0)), 3u);
    // One of 16 cameras is granted, which makes every level above it mixed, up to the root.
    EXPECT_EQ(State(tree, tree.FindGroupItem(nvr_, kKindCamera)), 2u);
    EXPECT_EQ(State(tree, tree.FindDeviceItem(nvr_)), 2u);
    EXPECT_EQ(State(tree, tree.FindRoot(IDS_PT_DEVICES)), 2u);
    EXPECT_EQ(State(tree, tree.FindDeviceItem(twin_)), 1u) << "the device of the same name keeps its own state";
    // A whole device granted, then its PTZ group taken back.
    tree.ToggleCheck(tree.FindDeviceItem(twin_));
    // Toggling the device reached its channels. Taking back the PTZ group clears that branch
    // alone, and the device drops from 3 to 2.
    EXPECT_EQ(State(tree, tree.FindChannelItem(twin_, kKindPTZ, 0)), 3u);
    tree.ToggleCheck(tree.FindGroupItem(twin_, kKindPTZ));
    EXPECT_EQ(State(tree, tree.FindChannelItem(twin_, kKindPTZ, 0)), 1u);
    EXPECT_EQ(State(tree, tree.FindDeviceItem(twin_)), 2u);
    // The mouse toggles in the editable tree only.
    tree.SetMode(CTreeCtrlSiteViewableEntities::kModeReadOnly);
    CRect r;
    HTREEITEM hd = tree.FindGroupItem(nvr_, kKindHardDrive);
    // GetItemRect fails for an item that is not visible, so it is scrolled into view first. TRUE
    // asks for the rectangle of the text alone, so its centre is on the label.
    tree.EnsureVisible(hd);
    ASSERT_TRUE(tree.GetItemRect(hd, &r, TRUE));
    // The two calls together stand for one mouse click at that point; in read-only mode the item
    // must still be at 1 afterwards.
    tree.PressAt(r.CenterPoint());
    tree.ClickPressed();
    EXPECT_EQ(State(tree, hd), 1u);
    // The tooltip of an item is its whole text; away from the items, none.
    EXPECT_EQ(tree.TipTextAt(r.CenterPoint()), CString("Жесткий диск"));
    // Same height as the item but 400 to the right of its text, so the point is in the row and
    // still off the label.
    EXPECT_TRUE(tree.TipTextAt(CPoint(r.right + 400, r.top)).IsEmpty());
    tree.SetMode(CTreeCtrlSiteViewableEntities::kModeEditable);
    // The rectangle measured above is used again, which holds as long as nothing scrolls or
    // expands the tree in between.
    tree.PressAt(r.CenterPoint());
    tree.ClickPressed();
    EXPECT_EQ(State(tree, hd), 3u);

    // A copy, so that ReadBack changes this group and not the manager's current one.
    tagUserGroupInfo g = manager.CurrentGroup;
    tree.ToggleCheck(tree.FindFlagItem(&tagUserGroupInfo::SetupDevice));
    tree.ReadBack(g, manager.DeviceList);
    EXPECT_EQ(g.SetupDevice, 1);
    EXPECT_EQ(g.SetupSite, 1);
    // Both devices have a granted camera and appear in the order of the device list. A device with
    // nothing granted in a category gets no entry there, as the single hard drive and sensor
    // entries below show.
    ASSERT_EQ(g.CameraAccess.size(), 2u);
    EXPECT_EQ(g.CameraAccess[0].DeviceID, nvr_);
    // FlagCount is the number of channels of the model, not of the granted ones: 16 here, although
    // just camera 0 is set.
    EXPECT_EQ(g.CameraAccess[0].FlagCount, 16);
    EXPECT_EQ(g.CameraAccess[0].Flags[0], 1);
    EXPECT_EQ(g.CameraAccess[0].Flags[1], 0);
    EXPECT_EQ(g.CameraAccess[1].DeviceID, twin_);
    EXPECT_TRUE(g.PTZAccess.empty()) << "no node without a granted channel";
    ASSERT_EQ(g.HardDriveAccess.size(), 1u);
    EXPECT_EQ(g.HardDriveAccess[0].DeviceID, nvr_);
    ASSERT_EQ(g.SensorInputAccess.size(), 1u);
    EXPECT_EQ(g.SensorInputAccess[0].DeviceID, twin_);

    // Marking stored rights shows them under their own device only, and
    // ignores a right beyond the model's count.
    tagUserGroupInfo stored{};
    stored.UserGroupID = 5;
    tagDeviceAccessInfo n{};
    n.DeviceID = twin_;
    // The count is 1, so Flags[5] lies beyond it and must have no effect.
    n.FlagCount = 1;
    n.Flags[0] = 1;
    n.Flags[5] = 1;
    stored.CameraAccess.push_back(n);
    stored.HardDriveAccess.push_back({9, nvr_, 1, 1});
    tree.Fill(stored, manager.DeviceList, false);
    EXPECT_EQ(State(tree, tree.FindChannelItem(twin_, kKindCamera, 0)), 3u);
    // The only camera of this device is granted but its input, audio and PTZ are not, so the
    // device is mixed.
    EXPECT_EQ(State(tree, tree.FindDeviceItem(twin_)), 2u);
    // This camera was granted by a toggle above; its being clear now shows that Fill starts afresh
    // and does not add to the old states.
    EXPECT_EQ(State(tree, tree.FindChannelItem(nvr_, kKindCamera, 0)), 1u);
    EXPECT_EQ(State(tree, tree.FindGroupItem(nvr_, kKindHardDrive)), 3u);
    // The administrators' fill grants every device item.
    tree.Fill(stored, manager.DeviceList, true);
    // With true as the last argument the stored rights do not matter: even the audio output, which
    // no entry of the group names, is granted.
    EXPECT_EQ(State(tree, tree.FindRoot(IDS_PT_DEVICES)), 3u);
    EXPECT_EQ(State(tree, tree.FindChannelItem(nvr_, kKindAudioOut, 0)), 3u);
    dlg.DestroyWindow();
}

TEST_F(Admin, AnAdministratorAddsAGroupWithRightsAndAUserToIt) {
    CDialogUserGroupManager manager;
    ASSERT_TRUE(manager.Create(CDialogUserGroupManager::IDD, nullptr));
    // The stock layouts title the columns: no message about missing lists.
    char title[256] = {};
    LVCOLUMN c{};
    // The mask limits the query to the text, which GetColumn copies into the buffer given by
    // pszText and cchTextMax. sizeof is right because title is an array, not a pointer.
    c.mask = LVCF_TEXT;
    c.pszText = title;
    c.cchTextMax = sizeof title;
    ASSERT_TRUE(manager.UserList().GetColumn(1, &c));
    EXPECT_STREQ(title, "Группа пользователей");
    // A fresh installation has one group and one user, so the entries added below are at index 1.
    ASSERT_EQ(manager.UserGroups.size(), 1u);
    ASSERT_EQ(manager.Users.size(), 1u);
    EXPECT_STREQ(manager.Users[0].Password, "") << "no password is set yet";

    // Each callback is registered before the call that opens its dialog, because that call is
    // modal and returns only after the dialog has closed.
    ModalScript script;
    script.On(IDD_USERGROUP_EDIT, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddUserGroup&>(d);
        CTreeCtrlUserGroupPermissions& tree = dlg.Tree();
        // An empty name is refused and the dialog stays.
        boxes_->Expect("Введите имя группы пользователей.", IDOK);
        Press(dlg, IDOK);
        // An ASSERT inside the callback leaves the callback alone; the test itself goes on after
        // OnAddGroup.
        ASSERT_TRUE(Open(dlg));
        // A name of 256 bytes does not fit its field: refused, kept as typed.
        std::string longName;
        // The letter takes two bytes in UTF-8, so 128 of them make 256 bytes, one more than the
        // 255 the message allows. A check that counted letters would let the name pass.
        for (int i = 0; i < 128; ++i) longName += "Ж";
        Type(dlg, IDC_UGE_NAME, longName.c_str());
        boxes_->Expect("255", IDOK);
        Press(dlg, IDOK);
        ASSERT_TRUE(Open(dlg));
        CString kept;
        dlg.GetDlgItemText(IDC_UGE_NAME, kept);
        // The comparison covers the full 256 bytes, so a silently shortened name would fail here.
        EXPECT_EQ(std::string(kept.GetString()), longName);
        Type(dlg, IDC_UGE_NAME, "Охрана");
        Type(dlg, IDC_UGE_DESCRIPTION, "ночная смена");
        tree.ToggleCheck(tree.FindChannelItem(nvr_, kKindCamera, 0));
        tree.ToggleCheck(tree.FindChannelItem(nvr_, kKindCamera, 1));
        tree.ToggleCheck(tree.FindChannelItem(nvr_, kKindSensorInput, 0));
        tree.ToggleCheck(tree.FindGroupItem(nvr_, kKindHardDrive));
        // Toggled twice, this flag ends where it began; SetupUserUserGroup is therefore expected
        // to be 0 in the stored group.
        tree.ToggleCheck(tree.FindFlagItem(&tagUserGroupInfo::SetupUserUserGroup));
        tree.ToggleCheck(tree.FindFlagItem(&tagUserGroupInfo::SetupUserUserGroup));
        GrabIfAsked(dlg, "ZYV_GROUP_PNG");
        Press(dlg, IDOK);
        EXPECT_FALSE(Open(dlg));
    });
    manager.OnAddGroup();
    ASSERT_EQ(manager.UserGroups.size(), 2u);
    // Taken from the refreshed list, since the id is not known before the group is stored.
    const int group = manager.UserGroups[1].UserGroupID;
    EXPECT_STREQ(manager.UserGroups[1].Name, "Охрана");
    CString f;
    f.Format("[UserGroupID] = %d AND [DeviceID] = %d", group, nvr_);
    // One row holds all cameras of a device, so two granted cameras still give one row.
    EXPECT_EQ(CountRows<CRSCameraAccess>(f), 1);
    EXPECT_EQ(CountRows<CRSSensorInputAccess>(f), 1);
    EXPECT_EQ(CountRows<CRSHardDriveAccess>(f), 1);
    EXPECT_EQ(CountRows<CRSPTZAccess>(f), 0);
    f.Format("[UserGroupID] = %d", group);
    // The filter now names the group alone; a row for the second device would make this 2.
    EXPECT_EQ(CountRows<CRSCameraAccess>(f), 1) << "the twin device got nothing";
    {
        tagUserGroupInfo g{};
        // Reads the group back from the database and not from the manager's list. Stored is also
        // the success value for reading.
        ASSERT_EQ(admin::ReadUserGroup(Db(), group, nullptr, manager.DeviceList, g), admin::StoreResult::Stored);
        EXPECT_EQ(g.SetupSite, 1) << "the new group's defaults are stored as shown";
        EXPECT_EQ(g.SetupDevice, 0);
        EXPECT_EQ(g.SetupUserUserGroup, 0);
        EXPECT_STREQ(g.AccessLevel, "Level 1");
        // Cameras 0 and 1 were granted and 2 was not, so the sum of the three flags is 2.
        EXPECT_EQ(g.CameraAccess[0].Flags[0] + g.CameraAccess[0].Flags[1] + g.CameraAccess[0].Flags[2], 2);
    }
    // A second group of that name is refused and keeps the dialog open.
    script.On(IDD_USERGROUP_EDIT, [&](CDialog& dlg) {
        Type(dlg, IDC_UGE_NAME, "Охрана");
        boxes_->Expect("Данное имя группы пользователей уже используется.", IDOK);
        Press(dlg, IDOK);
        EXPECT_TRUE(Open(dlg));
        CString name;
        dlg.GetDlgItemText(IDC_UGE_NAME, name);
        EXPECT_EQ(name, CString("Охрана")) << "nothing typed is lost";
    });
    manager.OnAddGroup();
    EXPECT_EQ(manager.UserGroups.size(), 2u);

    // The user O'Brien joins it.
    script.On(IDD_USER_EDIT, [&](CDialog& dlg) {
        // The apostrophe in the name and in the password would break an SQL statement that did not
        // quote its values properly.
        Type(dlg, IDC_UE_NAME, "O'Brien");
        Type(dlg, IDC_UE_PASSWORD, "Пароль'1");
        // Differs from the password in the case of the first letter only, so the comparison has to
        // be case-sensitive.
        Type(dlg, IDC_UE_CONFIRM, "пароль'1");
        boxes_->Expect("Пароль неправильный.", IDOK);
        Press(dlg, IDOK);
        ASSERT_TRUE(Open(dlg));
        CString confirm;
        dlg.GetDlgItemText(IDC_UE_CONFIRM, confirm);
        EXPECT_TRUE(confirm.IsEmpty()) << "the confirmation is cleared";
        // Just the confirmation is typed again: the password field has kept its text after the
        // refusal.
        Type(dlg, IDC_UE_CONFIRM, "Пароль'1");
        auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_UE_GROUP));
        // -1 starts the search at the top of the list. If the group were missing, the result would
        // clear the selection.
        combo->SetCurSel(combo->FindStringExact(-1, "Охрана"));
        GrabIfAsked(dlg, "ZYV_USER_PNG");
        Press(dlg, IDOK);
        EXPECT_FALSE(Open(dlg));
    });
    manager.OnAddUser();
    ASSERT_EQ(manager.Users.size(), 2u);
    // A copy, because the edit and the deletion below change the manager's list.
    const tagUserInfo obrien = manager.Users[1];
    EXPECT_STREQ(obrien.UserName, "O'Brien");
    EXPECT_EQ(obrien.UserGroupID, group);
    // The list holds the fixed mask, neither the password nor its hash.
    EXPECT_STREQ(obrien.Password, kPasswordMask);
    EXPECT_EQ(admin::CheckPassword(Db(), obrien.UserID, "Пароль'1"), admin::PasswordCheck::Match);
    f.Format("[UserID] = %d", obrien.UserID);
    EXPECT_EQ(CountRows<CRSWorkingHours>(f), 1);

    // Editing opens with both password fields empty and keeps the hash.
    std::string hash;
    {
        // The inner scope closes this recordset before the dialogs write to the same table. The
        // filter still names O'Brien's id.
        CRSUser rs(&Db());
        rs.m_strFilter = f;
        rs.Open();
        hash = rs.m_Password.GetString();
    }
    // An index into Users, not a user id; 0 is the built-in administrator.
    manager.SelectedUser = 1;
    script.On(IDD_USER_EDIT, [&](CDialog& dlg) {
        for (const std::string& t : AllTexts(dlg)) EXPECT_EQ(t.find(hash), std::string::npos);
        CString password;
        dlg.GetDlgItemText(IDC_UE_PASSWORD, password);
        EXPECT_TRUE(password.IsEmpty());
        CString group;
        dlg.GetDlgItemText(IDC_UE_GROUP, group);
        EXPECT_EQ(group, CString("Охрана"));
        // Only the phone number is changed. Empty password fields mean that the password stays,
        // which the check after OnEditUser confirms.
        Type(dlg, IDC_UE_PHONE, "+7 342 000");
        Press(dlg, IDOK);
        EXPECT_FALSE(Open(dlg));
    });
    manager.OnEditUser();
    EXPECT_STREQ(manager.Users[1].PhoneNumber, "+7 342 000");
    EXPECT_EQ(admin::CheckPassword(Db(), obrien.UserID, "Пароль'1"), admin::PasswordCheck::Match);
    // The property view shows the mask, not a length.
    script.On(IDD_USER_PROPERTY, [&](CDialog& dlg) {
        CString shown;
        dlg.GetDlgItemText(IDC_UP_PASSWORD, shown);
        EXPECT_EQ(shown, CString(kPasswordMask));
        dlg.GetDlgItemText(IDC_UP_GROUP, shown);
        EXPECT_EQ(shown, CString("Охрана"));
        for (const std::string& t : AllTexts(dlg)) EXPECT_EQ(t.find(hash), std::string::npos);
    });
    manager.OnUserProperties();
    // The group's property view lists O'Brien and shows the stored rights.
    manager.SelectedUserGroup = 1;
    script.On(IDD_USERGROUP_PROPERTY, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogUserGroupProperty&>(d);
        // Must hold before the first member is read, or the next line would index an empty list.
        ASSERT_EQ(dlg.Members().size(), 1u);
        EXPECT_STREQ(dlg.Members()[0].UserName, "O'Brien");
        CTreeCtrlUserGroupPermissions& tree = dlg.Tree();
        EXPECT_EQ(State(tree, tree.FindChannelItem(nvr_, kKindCamera, 1)), 3u);
        EXPECT_EQ(State(tree, tree.FindChannelItem(nvr_, kKindCamera, 2)), 1u);
        EXPECT_EQ(State(tree, tree.FindGroupItem(nvr_, kKindHardDrive)), 3u);
        // The new width is not saved by hand; the row counted after OnGroupProperties shows that
        // closing the view stored it under list 2.
        dlg.MemberList().SetColumnWidth(1, 171);
    });
    manager.OnGroupProperties();
    EXPECT_EQ(CountRows<CRSUserGroupMemberList>("[ListID] = 2 AND [Width] = 171"), 1);

    // Protected entries.
    manager.SelectedUser = 0;
    // The handlers are called directly, past the disabled buttons, so they have to refuse the
    // protected entries themselves.
    boxes_->Expect("Данный пользователь - администратор.", IDOK);
    manager.OnDeleteUser();
    manager.SelectedUserGroup = 0;
    boxes_->Expect("Эту Группу пользователей нельзя изменять.", IDOK);
    manager.OnEditGroup();
    boxes_->Expect("Эту Группу пользователей нельзя удалять.", IDOK);
    manager.OnDeleteGroup();
    // Deleting O'Brien after the confirmation.
    manager.SelectedUser = 1;
    // IDOK is the answer to the question, so here it confirms the deletion.
    boxes_->Expect("удалить пользователя под именем O'Brien?", IDOK);
    manager.OnDeleteUser();
    EXPECT_EQ(manager.Users.size(), 1u);
    // The selection must be reset, since index 1 no longer exists once the list has one entry.
    EXPECT_EQ(manager.SelectedUser, -1);
    // The doubled apostrophe is the SQL form of a single one inside a quoted text.
    EXPECT_EQ(CountRows<CRSUser>("[UserName] = 'O''Brien'"), 0);
    // Checked here as well as in GrabIfAsked, so that a normal run does not put the window on the
    // screen.
    if (std::getenv("ZYV_USERS_PNG")) {
        manager.ShowWindow(SW_SHOW);
        GrabIfAsked(manager, "ZYV_USERS_PNG");
    }
    manager.UserList().SetColumnWidth(0, 133);
    manager.DestroyWindow();
    // Counted after DestroyWindow, because the widths are written when the window goes away.
    EXPECT_EQ(CountRows<CRSUserList>("[ListID] = 1 AND [Width] = 133"), 1);
}

TEST_F(Admin, EditingAGroupKeepsTheRightsOfBothDevicesOfOneNameAndItsHiddenRights) {
    // Stored before: camera 3 of the recorder, the camera of the same name,
    // and the site manager right.
    tagUserGroupInfo g{};
    admin::ResetUserGroup(g);
    std::strcpy(g.Name, "Смена");
    tagDeviceAccessInfo n{};
    n.DeviceID = nvr_;
    // Index 2 is camera 3 of the recorder.
    n.Flags[2] = 1;
    g.CameraAccess.push_back(n);
    n.DeviceID = twin_;
    // The list holds its own copy of the first entry, so n can be used again, but the old flag
    // must be cleared or the second device would get it too.
    n.Flags[2] = 0;
    n.Flags[0] = 1;
    g.CameraAccess.push_back(n);
    g.SetupSite = 1;
    // The id in g is used further down to read the group back, so this call has to have filled it
    // in.
    ASSERT_EQ(admin::InsertUserGroup(Db(), g), admin::StoreResult::Stored);
    CDialogUserGroupManager manager;
    ASSERT_TRUE(manager.Create(CDialogUserGroupManager::IDD, nullptr));
    ASSERT_EQ(manager.UserGroups.size(), 2u);
    manager.SelectedUserGroup = 1;
    ModalScript script;
    script.On(IDD_USERGROUP_EDIT, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogEditUserGroup&>(d);
        CTreeCtrlUserGroupPermissions& tree = dlg.Tree();
        CString name;
        dlg.GetDlgItemText(IDC_UGE_NAME, name);
        EXPECT_EQ(name, CString("Смена"));
        EXPECT_EQ(State(tree, tree.FindChannelItem(nvr_, kKindCamera, 2)), 3u);
        EXPECT_EQ(State(tree, tree.FindChannelItem(nvr_, kKindCamera, 0)), 1u);
        EXPECT_EQ(State(tree, tree.FindChannelItem(twin_, kKindCamera, 0)), 3u);
        EXPECT_EQ(State(tree, tree.FindFlagItem(&tagUserGroupInfo::SetupSite)), 3u);
        // The device manager right, once hidden, is given; the site right taken.
        tree.ToggleCheck(tree.FindFlagItem(&tagUserGroupInfo::SetupDevice));
        tree.ToggleCheck(tree.FindFlagItem(&tagUserGroupInfo::SetupSite));
        tree.ToggleCheck(tree.FindChannelItem(nvr_, kKindCamera, 3));
        Type(dlg, IDC_UGE_NAME, "Смена 2");
        Press(dlg, IDOK);
        EXPECT_FALSE(Open(dlg));
    });
    manager.OnEditGroup();
    EXPECT_STREQ(manager.UserGroups[1].Name, "Смена 2");
    tagUserGroupInfo read{};
    // Read from the database under the new name, so that the manager's own copy cannot hide a
    // failed write.
    ASSERT_EQ(admin::ReadUserGroup(Db(), g.UserGroupID, "Смена 2", manager.DeviceList, read),
              admin::StoreResult::Stored);
    EXPECT_EQ(read.SetupDevice, 1);
    EXPECT_EQ(read.SetupSite, 0);
    ASSERT_EQ(read.CameraAccess.size(), 2u);
    // Looks at the device id instead of the position, as the order of the rows is not part of what
    // is tested.
    for (const tagDeviceAccessInfo& a : read.CameraAccess) {
        if (a.DeviceID == nvr_) {
            // The flags of cameras 3 and 4, the old right and the new one, must both be set.
            EXPECT_EQ(a.Flags[2] + a.Flags[3], 2);
            EXPECT_EQ(a.Flags[0], 0);
        } else {
            EXPECT_EQ(a.DeviceID, twin_);
            EXPECT_EQ(a.Flags[0], 1) << "the second device of the name keeps its rows";
        }
    }
    manager.DestroyWindow();
}

TEST_F(Admin, TheListsAnswerTheirCellsClicksActivationsAndPageChanges) {
    tagUserGroupInfo g{};
    admin::ResetUserGroup(g);
    std::strcpy(g.Name, "Охрана");
    ASSERT_EQ(admin::InsertUserGroup(Db(), g), admin::StoreResult::Stored);
    tagUserInfo u{};
    std::strcpy(u.UserName, "Иванов");
    u.UserGroupID = g.UserGroupID;
    ASSERT_EQ(admin::InsertUser(Db(), u, "1", "Всегда"), admin::StoreResult::Stored);
    CDialogUserGroupManager manager;
    ASSERT_TRUE(manager.Create(CDialogUserGroupManager::IDD, nullptr));
    auto enabled = [&](UINT id) { return manager.GetDlgItem(id)->IsWindowEnabled() != FALSE; };
    auto click = [&](UINT list, int row, UINT message) {
        // The hit names the row and column 0. It may live on the stack because SendMessage returns
        // only after the handler has finished with it.
        CQuickList::CListHitInfo hit{row, 0};
        manager.SendMessage(message, list, reinterpret_cast<LPARAM>(&hit));
    };
    CQuickList::CListItemData cell;
    // The lists ask the manager for the contents of a cell, here row 1, column 0: the user added
    // above, after the administrator.
    manager.UserList().GetCellData(1, 0, &cell);
    EXPECT_EQ(cell.m_text, CString("Иванов"));
    EXPECT_EQ(cell.m_image.m_imageID, 0);
    manager.UserList().GetCellData(1, 1, &cell);
    EXPECT_EQ(cell.m_text, CString("Охрана"));
    EXPECT_EQ(cell.m_tooltip, CString("Охрана"));
    // Nothing is selected yet, so the three buttons that need a user are off.
    for (UINT id : {IDC_UGM_EDIT_USER, IDC_UGM_DELETE_USER, IDC_UGM_USER_PROPERTIES}) EXPECT_FALSE(enabled(id));
    click(IDC_UGM_USERS, 0, WM_QUICKLIST_CLICK);  // the logged-in administrator
    EXPECT_TRUE(enabled(IDC_UGM_EDIT_USER));
    // The administrator may be edited but not deleted, the same rule that ManagerRules checks
    // without a window.
    EXPECT_FALSE(enabled(IDC_UGM_DELETE_USER));
    click(IDC_UGM_USERS, 1, WM_QUICKLIST_CLICK);
    EXPECT_TRUE(enabled(IDC_UGM_DELETE_USER));
    // Row -1 is a click beside the rows and must clear the selection.
    click(IDC_UGM_USERS, -1, WM_QUICKLIST_CLICK);
    EXPECT_EQ(manager.SelectedUser, -1);
    EXPECT_FALSE(enabled(IDC_UGM_EDIT_USER));
    // The groups page; activating group 1 is refused with its message.
    auto* tab = static_cast<CTabCtrl*>(manager.GetDlgItem(IDC_UGM_TAB));
    tab->SetCurSel(1);
    // SetCurSel does not send TCN_SELCHANGE, so the notification of a user's click on the tab is
    // sent by hand.
    NMHDR change{manager.GetDlgItem(IDC_UGM_TAB)->m_hWnd, IDC_UGM_TAB, TCN_SELCHANGE};
    manager.SendMessage(WM_NOTIFY, IDC_UGM_TAB, reinterpret_cast<LPARAM>(&change));
    // CurrentTab counts from 1, the tab control from 0.
    EXPECT_EQ(manager.CurrentTab, 2);
    // Reads the control's own style bit, since IsWindowVisible would also be false whenever the
    // manager itself is hidden.
    auto shown = [&](UINT id) { return (GetWindowLong(manager.GetDlgItem(id)->m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0; };
    EXPECT_TRUE(shown(IDC_UGM_GROUPS));
    EXPECT_TRUE(shown(IDC_UGM_ADD_GROUP));
    EXPECT_FALSE(shown(IDC_UGM_USERS));
    EXPECT_FALSE(shown(IDC_UGM_ADD_USER));
    manager.GroupList().GetCellData(1, 0, &cell);
    EXPECT_EQ(cell.m_text, CString("Охрана"));
    boxes_->Expect("Эту Группу пользователей нельзя изменять.", IDOK);
    // The double click selects the group and tries to edit it. The edit is refused, but the
    // selection stays, and so the properties button is on.
    click(IDC_UGM_GROUPS, 0, WM_QUICKLIST_DBLCLK);
    EXPECT_FALSE(enabled(IDC_UGM_EDIT_GROUP));
    EXPECT_FALSE(enabled(IDC_UGM_DELETE_GROUP));
    EXPECT_TRUE(enabled(IDC_UGM_GROUP_PROPERTIES));
    click(IDC_UGM_GROUPS, 1, WM_QUICKLIST_CLICK);
    EXPECT_TRUE(enabled(IDC_UGM_DELETE_GROUP));
    // Deleting the group takes its rows; its user stays in the table.
    boxes_->Expect("удалить группу пользователей под именем Охрана?", IDOK);
    manager.OnDeleteGroup();
    EXPECT_EQ(manager.UserGroups.size(), 1u);
    // Deleting a group does not cascade to its users.
    EXPECT_EQ(CountRows<CRSUser>("[UserName] = 'Иванов'"), 1);
    manager.DestroyWindow();
}

TEST_F(Admin, AFailedSaveKeepsTheDialogOpenAndTheManagersEntries) {
    CDialogUserGroupManager manager;
    ASSERT_TRUE(manager.Create(CDialogUserGroupManager::IDD, nullptr));
    // Dropped after the manager has loaded, so that only the save meets the missing table.
    Db().ExecuteSQL("DROP TABLE [HardDriveAccess]");
    ModalScript script;
    script.On(IDD_USERGROUP_EDIT, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddUserGroup&>(d);
        Type(dlg, IDC_UGE_NAME, "Склад");
        // This right makes the save write to the dropped table; without it the failure might not
        // occur.
        dlg.Tree().ToggleCheck(dlg.Tree().FindGroupItem(nvr_, kKindHardDrive));
        boxes_->Expect("Не установлен ODBC-драйвер для доступа.", IDOK);
        Press(dlg, IDOK);
        EXPECT_TRUE(Open(dlg));
        CString name;
        dlg.GetDlgItemText(IDC_UGE_NAME, name);
        EXPECT_EQ(name, CString("Склад"));
    });
    manager.OnAddGroup();
    EXPECT_EQ(manager.UserGroups.size(), 1u);
    // The group's own row must be gone as well: a save that fails on the rights may not leave a
    // group without them behind.
    EXPECT_EQ(CountRows<CRSUserGroup>("[Name] = 'Склад'"), 0);
    manager.DestroyWindow();
}

TEST_F(Admin, ThePasswordChangeChecksTheStoredPasswordAndWritesItsHash) {
    // The logged-in user 1 still has an old clear password.
    {
        CRSUser rs(&Db());
        rs.m_strFilter = "[UserID] = 1";
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        // The recordset must be in edit mode before a field is set, and nothing reaches the table
        // until Update.
        rs.Edit();
        rs.m_Password = "1234";
        rs.Update();
    }
    ModalScript script;
    script.On(IDD_CHANGE_PASSWORD, [&](CDialog& dlg) {
        boxes_->Expect("Введите текущий пароль.", IDOK);
        // The steps follow the order of the checks: current password missing, current password
        // wrong, new password missing, confirmation different, accepted.
        Press(dlg, IDOK);
        Type(dlg, IDC_CP_CURRENT, "12345");
        boxes_->Expect("Неправильный пароль.", IDOK);
        Press(dlg, IDOK);
        CString current;
        dlg.GetDlgItemText(IDC_CP_CURRENT, current);
        EXPECT_TRUE(current.IsEmpty());
        Type(dlg, IDC_CP_CURRENT, "1234");
        boxes_->Expect("Введите новый пароль.", IDOK);
        Press(dlg, IDOK);
        // The current password is typed again after the refusal, so the next step depends on the
        // confirmation alone.
        Type(dlg, IDC_CP_CURRENT, "1234");
        Type(dlg, IDC_CP_NEW, "Новый'2");
        Type(dlg, IDC_CP_CONFIRM, "новый'2");
        boxes_->Expect("Пароль неправильный.", IDOK);
        Press(dlg, IDOK);
        // The current and the new password have stayed in their fields, so correcting the
        // confirmation is enough.
        Type(dlg, IDC_CP_CONFIRM, "Новый'2");
        Press(dlg, IDOK);
        EXPECT_FALSE(Open(dlg));
        // The window is closed, but the object is the local variable of the block below and lives
        // until DoModal returns, so its members can still be read.
        auto& cp = static_cast<CDialogChangePassword&>(dlg);
        EXPECT_TRUE(cp.m_strCurrent.IsEmpty() && cp.m_strNew.IsEmpty() && cp.m_strConfirm.IsEmpty())
            << "typed texts are wiped";
    });
    {
        CDialogChangePassword dlg;
        dlg.DoModal();
    }
    EXPECT_EQ(admin::CheckPassword(Db(), 1, "Новый'2"), admin::PasswordCheck::Match);
    // The old password must stop working, which would not follow from the new one matching.
    EXPECT_EQ(admin::CheckPassword(Db(), 1, "1234"), admin::PasswordCheck::Mismatch);
    CRSUser rs(&Db());
    rs.m_strFilter = "[UserID] = 1";
    rs.Open();
    // CheckPassword alone would not reveal a password stored in clear, so the form of the stored
    // value is tested too.
    EXPECT_TRUE(zyv::db::IsPasswordHash(rs.m_Password.GetString()));
}

}  // namespace

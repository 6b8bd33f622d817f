// The rights and settings cache filled from the rows of a real setup
// database: devices with their cameras and models, the group's access
// lists, layouts, captions and the per-user settings with their defaults.
#include "core_fixture.h"

#include <shell/Helpers.h>

namespace {

using coretest::App;

// The helpers write group and access rows straight into the setup database. The tests then call
// the application's loaders and check the global caches these fill, so a row added after a load
// stays unseen until the next one.
class Rights : public coretest::CoreTest {
protected:
    void AddGroup(int groupID) {
        CRSUserGroup g(&Db());
        g.m_strFilter.Format("[UserGroupID] = %d", groupID);
        ASSERT_TRUE(g.Open());
        if (g.IsEOF()) {
            // The new row gets no id here, so groupID only decides whether a group has to be
            // added. Callers find the real id by name through GroupOf.
            g.AddNew();
            g.m_Name = "Операторы";
            g.m_SetupDevice = FALSE;
            g.m_SetupMap = TRUE;
            g.m_FunctionPrintImage = TRUE;
            ASSERT_TRUE(g.Update());
        }
        g.Close();
    }
    void AddCameraAccess(int groupID, int deviceID, std::initializer_list<int> channels) {
        CRSCameraAccess rs(&Db());
        rs.m_strFilter = "[CameraID] = 0";
        ASSERT_TRUE(rs.Open());
        // AddNew resets the bound fields, so the ids and channel flags have to be set after it and
        // before Update.
        rs.AddNew();
        rs.m_UserGroupID = groupID;
        rs.m_DeviceID = deviceID;
        const auto& f = rs.GetBoundFields();
        // Flags are reached by their position among the bound fields: channel 1 is at index 3 and
        // channel 2 at index 4. A field inserted ahead of them in the recordset would shift every
        // flag.
        for (int ch : channels) *static_cast<BOOL*>(f[2 + ch].ptr) = TRUE;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    int GroupOf(const char* name) {
        CRSUserGroup g(&Db());
        g.m_strFilter = "[Name] = ?";
        g.AddFilterParam(CString(name));
        EXPECT_TRUE(g.Open());
        // -1 means that no group has this name; the caller's check for an id above 1 catches it.
        int id = g.IsEOF() ? -1 : g.m_UserGroupID;
        g.Close();
        return id;
    }
};

TEST_F(Rights, DeviceCacheTakesCamerasByNumberAndModelCounts) {
    AddModel(0x70007, "Камера ACTi", 4, 2, 1);
    int dev = AddDevice("Вход", 0x70007);
    AddCamera(dev, 1, "Ворота");
    AddCamera(dev, 4, "Склад");
    AddCamera(dev, 0, "ноль");  // outside 1..64: ignored
    AddCamera(dev, 65, "лишняя");
    int bare = AddDevice("Без камер", 0x70007);
    zyv::MessageBoxScript boxes;
    boxes.Expect("камер", IDOK);

    ASSERT_TRUE(App().LoadDeviceCache());
    const tagDeviceCameraInfo* d = FindCachedDevice(dev);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->Name, "Вход");
    EXPECT_STREQ(d->ModelName, "Камера ACTi");
    EXPECT_EQ(d->NumberOfChannels, 4);
    EXPECT_EQ(d->NumberOfSensorInputs, 2);
    // Camera n is stored at index n - 1, so camera 4 lands at index 3, and the numbers without a
    // camera keep empty names.
    EXPECT_STREQ(d->CameraName[0], "Ворота");
    EXPECT_STREQ(d->CameraName[3], "Склад");
    EXPECT_STREQ(d->CameraName[1], "");
    EXPECT_EQ(App().GetCachedCameraName(dev, 4), CString("Склад"));
    EXPECT_EQ(App().GetCachedCameraName(dev, 5), CString(""));  // beyond the channel count
    ASSERT_NE(FindCachedDevice(bare), nullptr);
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "one box for the one device without cameras";
}

TEST_F(Rights, GroupRightsAndAccessCountsFromTheCache) {
    AddModel(0x70007, "Камера", 4);
    int dev = AddDevice("Вход", 0x70007);
    AddCamera(dev, 1, "Ворота");
    AddGroup(7);
    int group = GroupOf("Операторы");
    ASSERT_GT(group, 1);
    AddCameraAccess(group, dev, {2, 3});
    AddCameraAccess(group, 999, {1});  // a device that is not in the Device table

    // The device cache has to be loaded first, because the access lists take their flag counts
    // from it.
    ASSERT_TRUE(App().LoadDeviceCache());
    ASSERT_TRUE(App().LoadGroupRights(group));
    EXPECT_STREQ(_UserGroupInfo.Name, "Операторы");
    EXPECT_EQ(_UserGroupInfo.SetupMap, 1);
    EXPECT_EQ(_UserGroupInfo.FunctionPrintImage, 1);
    EXPECT_EQ(_UserGroupInfo.SetupDevice, 0);
    ASSERT_EQ(_CameraAccess.size(), 2u);
    EXPECT_EQ(_CameraAccess[0].DeviceID, dev);
    EXPECT_EQ(_CameraAccess[0].FlagCount, 4);
    EXPECT_EQ(_CameraAccess[0].Flags[1], 1);
    EXPECT_EQ(_CameraAccess[0].Flags[0], 0);
    // The row for device 999 is kept, but with no cached device to give a channel count its count
    // is 0. Code that walks the flags must go by FlagCount, not by the row being there.
    EXPECT_EQ(_CameraAccess[1].FlagCount, 0);
    EXPECT_TRUE(_PTZAccess.empty());
    // All five start as TRUE, so the check below passes only if the call clears each one. The
    // camera access to channel 2 grants none of them.
    BOOL ptz = TRUE, ain = TRUE, aout = TRUE, relay = TRUE, hd = TRUE;
    GetUserChannelRights(dev, 2, &ptz, &ain, &aout, &relay, &hd);
    EXPECT_FALSE(ptz || ain || aout || relay || hd);
}

TEST_F(Rights, AUserTakenOutOfTheGroupFailsTheReload) {
    // Only the cached group changes; the user's row still says 1, and the reload fails on the
    // mismatch.
    _UserInfo.UserGroupID = 5;  // the stock user is in group 1
    zyv::MessageBoxScript boxes;
    boxes.Expect("", IDOK);
    EXPECT_FALSE(App().ReloadUserSettings(TRUE, TRUE, TRUE));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // With cache and row in agreement again the reload succeeds, which also leaves the global user
    // record as later tests expect it.
    _UserInfo.UserGroupID = 1;
    EXPECT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
}

TEST_F(Rights, LayoutItemsOfMissingCamerasAreDroppedAndFourCaptionsRead) {
    AddModel(0x70007, "Камера", 2);
    int dev = AddDevice("Вход", 0x70007);
    AddCamera(dev, 1, "Ворота");
    AddCamera(dev, 2, "Двор");
    {
        CRSScreenLayout l(&Db());
        l.m_strFilter = "[ScreenLayoutID] = 0";
        ASSERT_TRUE(l.Open());
        l.AddNew();
        l.m_UserID = 1;
        l.m_Name = "Периметр";
        l.m_ScreenType = 4;
        ASSERT_TRUE(l.Update());
        l.Close();
    }
    int layout = 0;
    {
        CRSScreenLayout l(&Db());
        l.m_strFilter = "[UserID] = 1";
        ASSERT_TRUE(l.Open());
        // The database assigned the layout's id, so it is read back through the user before the
        // items can refer to it.
        layout = l.m_ScreenLayoutID;
        l.Close();
    }
    // The camera that does not exist sits in the middle, so the test also shows the list closing
    // up: 1, 3, 2 loads as 1, 2 and camera 2 becomes item 1.
    for (int cam : {1, 3, 2}) {
        CRSSubScreenLayout s(&Db());
        s.m_strFilter = "[SubScreenLayoutID] = 0";
        ASSERT_TRUE(s.Open());
        s.AddNew();
        s.m_ScreenLayoutID = layout;
        s.m_DeviceID = dev;
        s.m_CameraNumber = cam;
        // This stored name is out of date on purpose; the loaded item must show the device's
        // current name instead.
        s.m_DeviceName = "старое имя";
        ASSERT_TRUE(s.Update());
        s.Close();
    }
    {
        // A fifth row after the stock database's four is not read.
        CRSCustomCaption c(&Db());
        c.m_strFilter = "[CustomCaptionID] = 0";
        ASSERT_TRUE(c.Open());
        c.AddNew();
        c.m_CustomCaptionID = 5;
        c.m_CustomCaption = "Надпись 5";
        ASSERT_TRUE(c.Update());
        c.Close();
    }
    zyv::MessageBoxScript boxes;
    ASSERT_TRUE(App().ReloadUserSettings(TRUE, TRUE, TRUE));
    EXPECT_TRUE(boxes.Boxes().empty()) << "a fresh database has its captions: no message 304";
    ASSERT_EQ(_ScreenLayouts.size(), 1u);
    ASSERT_EQ(_ScreenLayouts[0].Items.size(), 2u) << "camera 3 of a 2-channel device is dropped";
    EXPECT_STREQ(_ScreenLayouts[0].Items[0].DeviceName, "Вход");
    EXPECT_STREQ(_ScreenLayouts[0].Items[1].CameraName, "Двор");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(_CustomCaptions[i].CustomCaptionID, i + 1);
        EXPECT_STREQ(_CustomCaptions[i].CustomCaption, (std::string("Настройка ") + std::to_string(i + 1)).c_str());
    }
    EXPECT_EQ(CountRows<CRSSubScreenLayout>(""), 3) << "the rows stay in the database";
}

TEST_F(Rights, SettingsDefaultsWithoutRows) {
    ASSERT_TRUE(App().LoadFontOptions());
    // -1 tells that the values are defaults and belong to no row.
    EXPECT_EQ(_FontOptInfo.FontID, -1);
    // Colours are held as 0x00BBGGRR, so this is blue 60 with no red or green.
    EXPECT_EQ(_FontOptInfo.TextColor, 0x3C0000u);
    EXPECT_EQ(_FontOptInfo.BackColor, 0xD2D2D2u);
    EXPECT_EQ(_FontOptInfo.Shadow, 0);
    ASSERT_TRUE(App().LoadWindowOptions());
    EXPECT_EQ(_WindowOptInfo.WindowMode, 1);
    EXPECT_EQ(_WindowOptInfo.YUVRGB, 2);
    // Record times and phone data have no defaults: without a row these loads return FALSE, unlike
    // the font and window options above.
    EXPECT_FALSE(App().LoadRecordTime(1));
    EXPECT_FALSE(App().LoadDevicePhoneInfo(1));
    {
        CRSFont f(&Db());
        f.m_strFilter = "[FontID] = 0";
        ASSERT_TRUE(f.Open());
        f.AddNew();
        f.m_UserID = 1;
        f.m_TextColorR = 255;
        f.m_TextColorG = 1;
        f.m_TextColorB = 2;
        f.m_Shadow = TRUE;
        ASSERT_TRUE(f.Update());
        f.Close();
    }
    ASSERT_TRUE(App().LoadFontOptions());
    // The three columns are packed with red lowest: 255 + 1 * 256 + 2 * 65536 = 0x0201FF.
    EXPECT_EQ(_FontOptInfo.TextColor, RGB(255, 1, 2));
    EXPECT_EQ(_FontOptInfo.Shadow, 1);
}

TEST_F(Rights, DefaultSiteIsWrittenForTheUser) {
    // The count is compared with its earlier value, so the test holds whether or not the user
    // already has sites.
    int before = App().CountUserSites(1);
    ASSERT_TRUE(App().AddDefaultSite(1));
    EXPECT_EQ(App().CountUserSites(1), before + 1);
    ASSERT_TRUE(App().LoadSites(1));
    ASSERT_FALSE(_Sites.empty());
    // The new site is expected last in the loaded list, after sites the user had before.
    EXPECT_STREQ(_Sites.back().Name, "Сайт");
    EXPECT_EQ(_Sites.back().TreeStatusSiteTitle, 1);
}

}  // namespace

// The user's filter rows kept in step with the devices and event kinds, the
// caches they feed, option rows and records that name a user.
#include "core_fixture.h"
#include "frame_fakes.h"

namespace {

using coretest::App;

class Filters : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (HasFatalFailure()) return;
        AddModel(0x70007, "Камера", 4);
        a_ = AddDevice("Ворота", 0x70007);
        AddCamera(a_, 1, "Въезд");
        b_ = AddDevice("Склад", 0x70007);
        AddCamera(b_, 1, "Рампа");
        ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    }
    template <class RS>
    bool RowSelected(int deviceID) {
        RS rs(&Db());
        rs.m_strFilter.Format("[UserID] = 1 AND [DeviceID] = %d", deviceID);
        EXPECT_TRUE(rs.Open());
        bool sel = !rs.IsEOF() && rs.m_Select;
        rs.Close();
        return sel;
    }
    void DeleteDevice(int id) {
        CRSDevice rs(&Db());
        rs.m_strFilter.Format("[DeviceID] = %d", id);
        ASSERT_TRUE(rs.Open());
        rs.Delete();
        rs.Close();
    }
    int a_ = 0, b_ = 0;
    CMainFrame frame_;
};

TEST_F(Filters, SyncAddsSelectedRowsRenamesAndDropsDeletedDevices) {
    frame_.SyncEventFilters();
    frame_.SyncAlarmFilters();
    EXPECT_TRUE(RowSelected<CRSFilterDevice>(a_));
    EXPECT_TRUE(RowSelected<CRSFilterDevice>(b_));
    EXPECT_TRUE(RowSelected<CRSAlarmFilterDevice>(b_));
    EXPECT_EQ(_FilterDeviceCache.size(), 2u);
    EXPECT_GT(CountRows<CRSFilterEvent>("[UserID] = 1"), 0);

    {   // the device is renamed, the other one deleted
        CRSDevice rs(&Db());
        rs.m_strFilter.Format("[DeviceID] = %d", a_);
        ASSERT_TRUE(rs.Open());
        rs.Edit();
        rs.m_Name = "Главные ворота";
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    DeleteDevice(b_);
    ASSERT_TRUE(App().ReloadUserSettings(FALSE, FALSE, FALSE));
    frame_.SyncEventFilters();
    frame_.SyncAlarmFilters();
    CRSFilterDevice fd(&Db());
    fd.m_strFilter.Format("[DeviceID] = %d", a_);
    ASSERT_TRUE(fd.Open());
    EXPECT_EQ(fd.m_DeviceName, CString("Главные ворота"));
    fd.Close();
    EXPECT_EQ(CountRows<CRSFilterDevice>("[UserID] = 1"), 1) << "the deleted device's row goes";
    EXPECT_EQ(CountRows<CRSAlarmFilterDevice>("[UserID] = 1"), 2) << "its alarm filter row stays";
    EXPECT_EQ(CountRows<CRSAlarmFilterDevice>("[DeviceName] = 'Главные ворота'"), 1);
}

TEST_F(Filters, AnEmptyDeviceCacheDeletesNoFilterRow) {
    frame_.SyncEventFilters();
    int events = CountRows<CRSFilterEvent>("[UserID] = 1");
    ASSERT_EQ(CountRows<CRSFilterDevice>("[UserID] = 1"), 2);
    App().FreeDeviceCache();   // a cache that could not be loaded
    frame_.SyncEventFilters();
    EXPECT_EQ(CountRows<CRSFilterDevice>("[UserID] = 1"), 2);
    EXPECT_EQ(CountRows<CRSFilterEvent>("[UserID] = 1"), events);
}

TEST_F(Filters, EventKindsOutsideTheFilteredRangeAreKept) {
    tagFilterRow other{};
    other.bSelect = true;
    other.nUserID = 1;
    other.nKeyID = 40;
    std::strcpy(other.szName, "Другое");
    ASSERT_EQ(frame_.AddFilterEvent(&other), 1);
    frame_.SyncEventFilters();
    EXPECT_EQ(CountRows<CRSFilterEvent>("[EventItemID] = 40"), 1);
    bool cached = false;
    for (const tagFilterRow& r : _FilterEventCache) cached |= r.nKeyID == 40;
    EXPECT_TRUE(cached);
}

TEST_F(Filters, RowOperationsKeepToTheUserTheRowNames) {
    frame_.SyncEventFilters();
    tagFilterRow mine{};
    mine.nUserID = 1;
    mine.nKeyID = a_;
    int id = frame_.GetFilterDeviceID(&mine);
    ASSERT_GT(id, 0);
    // A record claiming that row for another user changes nothing.
    tagFilterRow forged{};
    forged.nRowID = id;
    forged.nUserID = 2;
    forged.nKeyID = a_;
    forged.bSelect = false;
    zyv::MessageBoxScript boxes;
    boxes.Expect("фильтров", IDOK);
    EXPECT_EQ(frame_.UpdateFilterDevice(&forged), 0);
    EXPECT_TRUE(RowSelected<CRSFilterDevice>(a_));
    EXPECT_EQ(frame_.DeleteFilterDevice(987654), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "deleting a missing row shows nothing";
    mine.nRowID = id;
    mine.bSelect = false;
    std::strcpy(mine.szName, "Ворота");
    EXPECT_EQ(frame_.UpdateFilterDevice(&mine), 1);
    EXPECT_FALSE(RowSelected<CRSFilterDevice>(a_));
}

TEST_F(Filters, VideoOptionRecordsOfAnotherUserAreRefused) {
    tagVideoOpt2Info rec{};
    rec.UserID = 2;
    rec.CameraID = 5;
    rec.ResolutionValue = 3;
    frame_.StoreVideoOptionRecord(&rec);
    EXPECT_EQ(CountRows<CRSVideoOpt2>(""), 0);
    rec.UserID = 1;
    frame_.StoreVideoOptionRecord(&rec);
    ASSERT_EQ(CountRows<CRSVideoOpt2>("[UserID] = 1 AND [CameraID] = 5"), 1);
    rec.ResolutionValue = 4;
    rec.VideoOpt2ID = 999;   // names no row: nothing changes, nothing is added
    frame_.StoreVideoOptionRecord(&rec);
    EXPECT_EQ(CountRows<CRSVideoOpt2>("[ResolutionValue] = 3"), 1);
    EXPECT_EQ(CountRows<CRSVideoOpt2>(""), 1);
}

TEST_F(Filters, AudioDefaultsFromTheModelAudioRows) {
    {
        CRSModelAudio rs(&Db());
        rs.m_strFilter = "[ModelID] = 458759";
        ASSERT_TRUE(rs.Open());
        bool have = !rs.IsEOF();
        if (!have) {
            rs.AddNew();
            rs.m_ModelID = 0x70007;
        } else {
            rs.Edit();
        }
        rs.m_SpeakerDefault = 7;
        rs.m_MicDefault = 3;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    frame_.SyncAudioOptions();
    EXPECT_EQ(CountRows<CRSAudioOpt>("[UserID] = 1 AND [SpeakerValue] = 7 AND [MicValue] = 3"), 2);
    ASSERT_EQ(_AudioOptionCache.size(), 2u);
    frame_.SyncAudioOptions();
    EXPECT_EQ(CountRows<CRSAudioOpt>("[UserID] = 1"), 2) << "a second sync adds nothing";
}

TEST_F(Filters, OptionReloadsFallBackToTheDefaults) {
    frame_.ReloadInstantPlayerOptions();
    EXPECT_EQ(_InstantPlayerOptInfo.InstantPlayerOptID, -1);
    EXPECT_EQ(_InstantPlayerOptInfo.PreSeconds, 180);
    EXPECT_EQ(_InstantPlayerOptInfo.PostSeconds3, 60);
    frame_.ReloadScreenSaverOptions();
    EXPECT_EQ(_ScreenSaverOptInfo.WaitTime, 5);
    frame_.ReloadSnapshotOptions();
    EXPECT_EQ(_SnapshotOptInfo.FileFormat, 1);
    EXPECT_NE(std::string(_SnapshotOptInfo.FolderName).find("Snapshots"), std::string::npos);
}

}  // namespace

namespace {

class Announcements : public coretest::CoreTest {};

TEST_F(Announcements, BackupFolderReachesOnlyThePlayerAndSnapshotsReload) {
    coretest::RecordingWnd player;
    ASSERT_TRUE(player.CreateHidden("Плеер"));
    _hPlayerWnd = player.GetSafeHwnd();
    CMainFrame frame;
    frame.OnBackupFolderChanged(0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, player.GetSafeHwnd(), WM_OPTIONSCHANGED, WM_OPTIONSCHANGED, PM_REMOVE));
    EXPECT_EQ(msg.lParam, OPTIONS_BACKUPFOLDER);
    EXPECT_FALSE(PeekMessage(&msg, player.GetSafeHwnd(), WM_OPTIONSCHANGED, WM_OPTIONSCHANGED, PM_REMOVE));
    {
        CRSSnapshot rs(&Db());
        rs.m_strFilter = "[SnapshotID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserID = 1;
        rs.m_FolderName = "/srv/снимки";
        rs.m_FileFormat = 2;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    frame.ReloadSnapshotOptions();
    EXPECT_STREQ(_SnapshotOptInfo.FolderName, "/srv/снимки");
    EXPECT_EQ(_SnapshotOptInfo.FileFormat, 2);
    _hPlayerWnd = HWND{};
    player.DestroyWindow();
}

}  // namespace

// The user's filter rows kept in step with the devices and event kinds, the
// caches they feed, option rows and records that name a user.
#include "core_fixture.h"
#include "frame_fakes.h"

namespace {

using coretest::App;

// Covers what the frame keeps per user in the setup database: event and alarm filters, video,
// audio, player and snapshot options, alarm rules, and the user's rows in the event log. The
// filter tests change device rows, reload the application's caches and then sync, because the sync
// compares the filter rows with the caches and not with the device table. Later fixtures in their
// own namespaces check the message sent when the backup folder changes, and the loading of alarm
// rules with their actions. The logged-in user is number 1 throughout, and rows of user 2 serve to
// show that other users are left alone.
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
    // False means either no row or a row that is not selected, so a test that needs to know the
    // row exists has to count rows as well. The open is checked with EXPECT because ASSERT can be
    // used only in functions that return void.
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

    {  // the device is renamed, the other one deleted
        CRSDevice rs(&Db());
        rs.m_strFilter.Format("[DeviceID] = %d", a_);
        ASSERT_TRUE(rs.Open());
        rs.Edit();
        rs.m_Name = "Главные ворота";
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    DeleteDevice(b_);
    // Without this reload the sync would still see the old name and the deleted device in the
    // cache.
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
    // Of the two alarm filter rows left, one has taken the new name; the other is the row of the
    // deleted device.
    EXPECT_EQ(CountRows<CRSAlarmFilterDevice>("[DeviceName] = 'Главные ворота'"), 1);
}

TEST_F(Filters, AnEmptyDeviceCacheDeletesNoFilterRow) {
    frame_.SyncEventFilters();
    int events = CountRows<CRSFilterEvent>("[UserID] = 1");
    ASSERT_EQ(CountRows<CRSFilterDevice>("[UserID] = 1"), 2);
    App().FreeDeviceCache();  // a cache that could not be loaded
    // Compared with an empty cache, every device row would look like that of a deleted device. The
    // sync must leave the rows alone, or one failed load would lose the user's choices.
    frame_.SyncEventFilters();
    EXPECT_EQ(CountRows<CRSFilterDevice>("[UserID] = 1"), 2);
    EXPECT_EQ(CountRows<CRSFilterEvent>("[UserID] = 1"), events);
}

TEST_F(Filters, EventKindsOutsideTheFilteredRangeAreKept) {
    tagFilterRow other{};
    other.bSelect = true;
    other.nUserID = 1;
    // The sync manages only a certain range of event kinds. Kind 40 lies outside it, so its row
    // must neither be dropped as unknown nor be left out of the cache.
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
    // The row is looked up by user and device; its ID is then what the update and delete calls
    // work by.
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
    // The ID is a real one but belongs to user 1, while the record names user 2. The update must
    // match both, so it finds nothing, shows its message and returns 0.
    EXPECT_EQ(frame_.UpdateFilterDevice(&forged), 0);
    EXPECT_TRUE(RowSelected<CRSFilterDevice>(a_));
    EXPECT_EQ(frame_.DeleteFilterDevice(987654), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "deleting a missing row shows nothing";
    // The same row ID with the right user goes through, which shows that the refusal above was due
    // to the user alone.
    mine.nRowID = id;
    mine.bSelect = false;
    std::strcpy(mine.szName, "Ворота");
    EXPECT_EQ(frame_.UpdateFilterDevice(&mine), 1);
    EXPECT_FALSE(RowSelected<CRSFilterDevice>(a_));
}

// A look-up of a row the table lacks answers -1 and the frame shows the
// message of the row's kind, once.
TEST_F(Filters, LookUpsOfMissingRowsShowTheirKindsMessage) {
    tagFilterRow absent{};
    absent.nUserID = 1;
    absent.nKeyID = 987654;
    const struct {
        int (CMainFrame::*lookUp)(const tagFilterRow*);
        const char* message;
    } cases[] = {
        {&CMainFrame::GetFilterDeviceID, "База данных не содержит фильтров."},
        {&CMainFrame::GetFilterEventID, "База данных не содержит фильтра событий."},
        {&CMainFrame::GetAlarmFilterDeviceID, "База данных не содержит фильтров тревог."},
        {&CMainFrame::GetAlarmFilterEventID, "В Базе данных нет фильтров событий тревоги."},
    };
    for (const auto& c : cases) {
        // A new script for each look-up starts the count of boxes at zero, so a message shown
        // twice, or one of another kind, is laid to the right look-up.
        zyv::MessageBoxScript boxes;
        boxes.Expect(c.message, IDOK);
        // The call operator binds tighter than the pointer-to-member operator, hence the brackets
        // around frame_.*c.lookUp.
        EXPECT_EQ((frame_.*c.lookUp)(&absent), -1) << c.message;
        EXPECT_EQ(boxes.Boxes().size(), 1u) << c.message;
        EXPECT_TRUE(boxes.Failures().empty()) << c.message;
    }
}

TEST_F(Filters, VideoOptionRecordsOfAnotherUserAreRefused) {
    tagVideoOpt2Info rec{};
    rec.UserID = 2;
    rec.CameraID = 5;
    rec.ResolutionValue = 3;
    frame_.StoreVideoOptionRecord(&rec);
    EXPECT_EQ(CountRows<CRSVideoOpt2>(""), 0);
    // The record's own ID is still 0 from the initialiser, and such a record is stored as a new
    // row once its user is the logged-in one.
    rec.UserID = 1;
    frame_.StoreVideoOptionRecord(&rec);
    ASSERT_EQ(CountRows<CRSVideoOpt2>("[UserID] = 1 AND [CameraID] = 5"), 1);
    rec.ResolutionValue = 4;
    rec.VideoOpt2ID = 999;  // names no row: nothing changes, nothing is added
    frame_.StoreVideoOptionRecord(&rec);
    // The stored value is still 3 and not 4, and the table still has one row: a nonzero ID means
    // an update, and an update never turns into an insert.
    EXPECT_EQ(CountRows<CRSVideoOpt2>("[ResolutionValue] = 3"), 1);
    EXPECT_EQ(CountRows<CRSVideoOpt2>(""), 1);
}

TEST_F(Filters, AudioDefaultsFromTheModelAudioRows) {
    {
        CRSModelAudio rs(&Db());
        // 458759 is 0x70007 in decimal (7 * 65536 + 7), the model that both devices of the fixture
        // have.
        rs.m_strFilter = "[ModelID] = 458759";
        ASSERT_TRUE(rs.Open());
        bool have = !rs.IsEOF();
        // The setup database may or may not hold an audio row for this model already; either way
        // one ends up with the defaults 7 and 3.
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
    // One row for each of the two devices, both taking speaker 7 and microphone 3 from the model
    // they share.
    EXPECT_EQ(CountRows<CRSAudioOpt>("[UserID] = 1 AND [SpeakerValue] = 7 AND [MicValue] = 3"), 2);
    ASSERT_EQ(_AudioOptionCache.size(), 2u);
    frame_.SyncAudioOptions();
    EXPECT_EQ(CountRows<CRSAudioOpt>("[UserID] = 1"), 2) << "a second sync adds nothing";
}

TEST_F(Filters, OptionReloadsFallBackToTheDefaults) {
    frame_.ReloadInstantPlayerOptions();
    // No option row was written for the user, and the ID -1 shows that the values are defaults and
    // not a stored row.
    EXPECT_EQ(_InstantPlayerOptInfo.InstantPlayerOptID, -1);
    EXPECT_EQ(_InstantPlayerOptInfo.PreSeconds, 180);
    EXPECT_EQ(_InstantPlayerOptInfo.PostSeconds3, 60);
    frame_.ReloadScreenSaverOptions();
    EXPECT_EQ(_ScreenSaverOptInfo.WaitTime, 5);
    frame_.ReloadSnapshotOptions();
    EXPECT_EQ(_SnapshotOptInfo.FileFormat, 1);
    // Only part of the path is compared, as the folder in front of it depends on the machine.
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
    // The first look took the message off the queue, so finding nothing now proves that the player
    // was told once and not twice.
    EXPECT_FALSE(PeekMessage(&msg, player.GetSafeHwnd(), WM_OPTIONSCHANGED, WM_OPTIONSCHANGED, PM_REMOVE));
    {
        CRSSnapshot rs(&Db());
        // No row is meant to match: the recordset is opened empty, just to add to it. The alarm
        // helpers below do the same with their own IDs.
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
    // The player's handle is a global, so it is cleared before the window is destroyed and later
    // tests do not post to it.
    _hPlayerWnd = HWND{};
    player.DestroyWindow();
}

}  // namespace

namespace {

// The alarm rules of the logged-in user: rules in use only, each with its
// device and application actions, newest read first; rules of another user
// and rules switched off stay out. A reload replaces what was there.
class AlarmRules : public coretest::CoreTest {
protected:
    // Adds a rule and returns its ID. The ID is not set here but given by the database, so the
    // table is read again in ID order and the last one taken, which relies on IDs that grow. The
    // result is -1 if the table is empty.
    int AddAlarm(int user, int use, int deviceID, const char* deviceName, int priority) {
        CRSAlarm rs(&Db());
        rs.m_strFilter = "[AlarmID] = 0";
        EXPECT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserID = user;
        rs.m_Use = use;
        rs.m_Mode = 1;
        rs.m_DeviceID = deviceID;
        rs.m_DeviceName = deviceName;
        rs.m_EventItemID = 7;
        rs.m_EventChannelNumber = 3;
        rs.m_Priority = priority;
        rs.m_AcknowledgmentTime = 30;
        EXPECT_TRUE(rs.Update());
        rs.Close();
        CRSAlarm q(&Db());
        q.m_strSort = "[AlarmID]";
        EXPECT_TRUE(q.Open());
        int id = -1;
        for (; !q.IsEOF(); q.MoveNext()) id = q.m_AlarmID;
        q.Close();
        return id;
    }
    void AddAction(int alarm, int actionItem, const char* name, int preset) {
        CRSSubAlarmAction rs(&Db());
        rs.m_strFilter = "[SubAlarmActionID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_AlarmID = alarm;
        rs.m_ActionItemID = actionItem;
        rs.m_ActionName = name;
        rs.m_PresetID = preset;
        rs.m_RelayOn = TRUE;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    void AddAppAction(int alarm, int actionItem, const char* file) {
        CRSSubAlarmAppAction rs(&Db());
        rs.m_strFilter = "[SubAlarmAppActionID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_AlarmID = alarm;
        rs.m_ActionItemID = actionItem;
        rs.m_FileName = file;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    // Opens the log table on a user number that no test uses, so nothing is read before the row is
    // added. The connection is passed in because the event log is a database apart from the setup
    // one.
    template <class RS>
    static void AddLogRow(CDatabase& log, int user) {
        RS rs(&log);
        rs.m_strFilter = "[UserID] = -1";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserID = user;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    template <class RS>
    static int CountLog(CDatabase& log, int user) {
        RS rs(&log);
        rs.m_strFilter.Format("[UserID] = %d", user);
        EXPECT_TRUE(rs.Open());
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) ++n;
        rs.Close();
        return n;
    }
    CMainFrame frame_;
};

TEST_F(AlarmRules, ReloadKeepsTheUsersRulesInUseWithTheirActions) {
    const int gate = AddAlarm(1, 1, 5, "Ворота", 2);
    AddAlarm(1, 0, 5, "Ворота", 1);  // switched off
    AddAlarm(2, 1, 6, "Чужой", 1);   // another user's
    // Use is 2 here and 1 for the gate, and both rules are expected back: anything but the 0 above
    // counts as in use in this test.
    const int yard = AddAlarm(1, 2, 6, "Двор", 3);
    AddAction(gate, 7, "Пресет", 4);
    AddAction(gate, 9, "Реле", 0);
    AddAction(yard, 1, "Видео", 0);
    AddAppAction(gate, 11, "/srv/звук.wav");
    // If the reload appended to the list and did not replace it, this empty rule would make the
    // count three.
    frame_.m_vAlarmRules.push_back(tagAlarmRule{});  // what an earlier load left

    frame_.ReloadAlarmRules();
    ASSERT_EQ(frame_.m_vAlarmRules.size(), 2u);
    // The rules come in the order they were added, gate before yard, unlike the actions inside a
    // rule, which come in reverse.
    const tagAlarmRule& a = frame_.m_vAlarmRules[0];
    const tagAlarmRule& b = frame_.m_vAlarmRules[1];
    EXPECT_EQ(a.AlarmID, gate);
    EXPECT_EQ(a.AlarmID2, gate);
    EXPECT_EQ(a.UserID, 1);
    EXPECT_EQ(a.Use, 1);
    EXPECT_EQ(a.DeviceID, 5);
    EXPECT_STREQ(a.DeviceName, "Ворота");
    EXPECT_EQ(a.EventItemID, 7);
    EXPECT_EQ(a.EventChannelNumber, 3);
    EXPECT_EQ(a.Priority, 2);
    EXPECT_EQ(a.AcknowledgmentTime, 30);
    // Newest read first.
    ASSERT_EQ(a.Actions.size(), 2u);
    EXPECT_STREQ(a.Actions[0].ActionName, "Реле");
    EXPECT_STREQ(a.Actions[1].ActionName, "Пресет");
    EXPECT_EQ(a.Actions[1].PresetID, 4);
    EXPECT_EQ(a.Actions[1].RelayOn, 1);
    ASSERT_EQ(a.AppActions.size(), 1u);
    EXPECT_STREQ(a.AppActions[0].FileName, "/srv/звук.wav");
    EXPECT_EQ(a.AppActions[0].ActionItemID, 11);
    EXPECT_EQ(b.AlarmID, yard);
    EXPECT_STREQ(b.DeviceName, "Двор");
    ASSERT_EQ(b.Actions.size(), 1u);
    EXPECT_TRUE(b.AppActions.empty());

    // The reload message reads the rows again: a rule switched off goes.
    {
        CRSAlarm rs(&Db());
        rs.m_strFilter.Format("[AlarmID] = %d", gate);
        ASSERT_TRUE(rs.Open());
        rs.Edit();
        rs.m_Use = 0;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    // The rule was switched off and not deleted, so its row and its actions are still in the
    // tables; the reload must drop it by its Use value.
    frame_.OnReloadUserSettings(0, 0);
    ASSERT_EQ(frame_.m_vAlarmRules.size(), 1u);
    EXPECT_EQ(frame_.m_vAlarmRules[0].AlarmID, yard);
}

// The journal rows of the logged-in user's panes are removed at start-up;
// another user's rows stay.
TEST_F(AlarmRules, ClearingTheUsersEventRowsLeavesOtherUsersRows) {
    CDatabase log;
    // The test writes and counts through a connection of its own. Using the application's would
    // open it and spoil the check below that it is still closed.
    ASSERT_TRUE(log.OpenEx(_strEventLogDBConnect));
    for (int i = 0; i < 3; ++i) {
        AddLogRow<CELRSNormalEvent>(log, 1);
        AddLogRow<CELRSAlarmEvent>(log, 1);
    }
    AddLogRow<CELRSNormalEvent>(log, 2);
    AddLogRow<CELRSAlarmEvent>(log, 2);
    ASSERT_EQ(CountLog<CELRSNormalEvent>(log, 1), 3);
    ASSERT_FALSE(App().m_dbEventLog.IsOpen());

    // The application's event-log connection is opened on first use.
    frame_.ClearUserNormalEvents(1);
    EXPECT_TRUE(App().m_dbEventLog.IsOpen());
    EXPECT_EQ(CountLog<CELRSNormalEvent>(log, 1), 0);
    // The two journals are cleared separately: after the normal events of user 1 are gone, his
    // three alarm events are still there until the second call.
    EXPECT_EQ(CountLog<CELRSAlarmEvent>(log, 1), 3);
    frame_.ClearUserAlarmEvents(1);
    EXPECT_EQ(CountLog<CELRSAlarmEvent>(log, 1), 0);
    EXPECT_EQ(CountLog<CELRSNormalEvent>(log, 2), 1);
    EXPECT_EQ(CountLog<CELRSAlarmEvent>(log, 2), 1);
    log.Close();
}

}  // namespace

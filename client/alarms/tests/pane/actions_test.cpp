// The alarm pane's actions through the real action manager and the
// recording plug-in: one snapshot serves the pop-up video, the e-mail and
// the FTP upload; the still reaches the pop-up queue and the journal row;
// the targets are looked up as stored; schedules gate every action; a
// telephone job reaches a sender thread.
#include "actions_fixture.h"

#include <videowall/DialogDiskSpaceWarning.h>
#include <win/message.h>

#include <atomic>
#include <thread>

namespace alarmtest {
namespace {

// Sends alarms to the pane and checks what their actions do, in most tests with a plug-in that
// records each action it is given. The usual order is to add action rows, load the plug-in, script
// its answers, send the alarm, and then read the log, the host's records and the journal rows. The
// item number in an action row is not the type in the log: item 1 is logged as 3, item 7 as 6 and
// item 12 as 7.
TEST_F(ActionsTest, OneSnapshotServesPopupEMailAndFtpAndTheStillReachesQueueAndRow) {
    AddAction(1, schedule_);
    AddFtpAction();
    AddEMailAction();
    LoadRecordingActions();
    script_->stillTime = kAlarmTime;
    Send(Alarm(17, 1, kAlarmTime));
    const int id = Pane().m_dataAlarmList[0].info.AlarmEventID;
    ASSERT_GT(id, 0);

    ASSERT_EQ(log_->size(), 3u);
    const RecordedAction& snap = (*log_)[0];
    EXPECT_EQ(snap.ActionType, 3);
    EXPECT_EQ(snap.PopupVideo, 1);
    EXPECT_EQ(snap.EMail, 1);
    EXPECT_EQ(snap.Ftp, 1);
    EXPECT_EQ(snap.ActionKey, 1001);
    EXPECT_EQ(snap.DeviceName, "NVR");
    EXPECT_EQ(snap.Password, "dev-pass");
    EXPECT_EQ(snap.FtpPassword, "s3cret") << "opened only into the action record";
    // 40000 is below 65536, so the mask leaves it as it is; read as signed 16-bit it would be
    // 40000 - 65536 = -25536 and fail here.
    EXPECT_EQ(snap.FtpPort, 40000 & 0xFFFF);
    EXPECT_EQ(snap.FtpUploadPath, "/incoming");
    EXPECT_EQ(snap.ToAddress, "guard@example.org");
    EXPECT_EQ(snap.Subject, "Тревога у ворот");
    EXPECT_EQ(snap.MessageText, "Движение у ворот");
    EXPECT_EQ(snap.SourceText, "NVR.Ворота");
    EXPECT_EQ((*log_)[1].ActionType, 4) << "the e-mail follows the still";
    EXPECT_EQ((*log_)[2].ActionType, 5) << "then the upload";

    // The still's folder under the install folder, named by the hour and the ten-minute slot.
    std::filesystem::path still(snap.StillPath);
    EXPECT_TRUE(std::filesystem::exists(still));
    EXPECT_EQ(still.filename().string(), "PopupVideo" + std::to_string(id) + ".JPG");
    // The path has the form PopupVideo/20251217-11/50/PopupVideo1.JPG. The hour folder is eight
    // date digits, a dash at index 8 and two hour digits, 11 characters in all; minutes 50 to 59
    // share slot 50.
    std::string slot = still.parent_path().filename().string();
    std::string hour = still.parent_path().parent_path().filename().string();
    EXPECT_EQ(still.parent_path().parent_path().parent_path().string(), install_ + "PopupVideo");
    EXPECT_EQ(hour.size(), 11u);
    EXPECT_EQ(hour[8], '-');
    EXPECT_EQ(std::stoi(slot) % 10, 0);

    tagAlarmActionRecord queued;
    ASSERT_EQ(Pane().PopPopupVideoRecord(&queued), 1);
    EXPECT_EQ(queued.ActionKey, 1001);
    EXPECT_EQ(queued.SnapshotResult1, 11);
    EXPECT_STREQ(queued.StillPath, snap.StillPath.c_str());
    EXPECT_EQ(reinterpret_cast<tagAlarmInfo*>(queued.Alarm)->AlarmEventID, id);
    EXPECT_EQ(Pane().PopPopupVideoRecord(&queued), 0);
    EXPECT_EQ(Pane().m_dataAlarmEvent[0].info.HasPopupVideo, 1);

    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].stillName, "PopupVideo" + std::to_string(id));
    EXPECT_EQ(rows[0].stillLocation, still.parent_path().string() + "/");

    // A second result for the same key finds the record taken.
    Pane().DeliverPopupVideoStill(1001, 1, 2, kAlarmTime, "/x/y.JPG");
    EXPECT_EQ(Pane().PopPopupVideoRecord(&queued), 0);
}

// An upload needs a still too, so the FTP action alone causes a snapshot, with the pop-up flag at
// 0. The upload waits for the result and is dropped when the snapshot fails, which leaves one log
// entry.
TEST_F(ActionsTest, FtpOnlyAlarmsTakeAStillWithoutAPopupRecordAndAFailedSnapshotStopsTheUpload) {
    AddFtpAction();
    LoadRecordingActions();
    script_->snapshotResult = 1;
    script_->snapshotStatus = 2;
    Send(Alarm(17, 1, kAlarmTime));
    ASSERT_EQ(log_->size(), 1u);
    EXPECT_EQ((*log_)[0].ActionType, 3);
    EXPECT_EQ((*log_)[0].PopupVideo, 0);
    EXPECT_TRUE(Pane().m_dataActionsPopupVideo.empty()) << "no zero pop-up record";
    EXPECT_EQ(CountType(5), 0);
    ASSERT_EQ(host_.trays.size(), 1u);
    EXPECT_EQ(host_.trays[0], "Drive Full");
}

// The thirtieth record pushes out the oldest, which leaves 29. With alarms 0 to 30 sent, records 2
// to 30 remain, while the alarm list, newest first, holds alarms 1 to 30. Its last entry, alarm 1,
// has therefore lost its mark but not its place.
TEST_F(ActionsTest, ThirtiethPopupRecordDropsOnlyTheRecordAndItsMark) {
    AddAction(1, schedule_);
    LoadRecordingActions();
    for (int i = 0; i < 31; ++i) Send(Alarm(17, 1, kAlarmTime + i));
    EXPECT_EQ(Pane().m_dataActionsPopupVideo.size(), 29u);
    EXPECT_EQ(Pane().m_dataAlarmList.size(), 30u) << "no alarm leaves the list with its record";
    EXPECT_EQ(Pane().m_dataAlarmList.back().info.HasPopupVideo, 0);
    EXPECT_EQ(Pane().m_dataAlarmList.front().info.HasPopupVideo, 1);
    EXPECT_EQ(CountType(3), 31);
}

// The alarm falls on a Wednesday, so only the preset action may run, logged as type 6 once for
// each of the two alarms. Items 12 and 2 would be logged as types 7 and 1.
TEST_F(ActionsTest, SchedulesGateEveryActionAndAMissingOneIsReportedOnce) {
    int tuesday = Add<CRSWorkingHours>([](CRSWorkingHours& rs) {
        rs.m_UserID = 1;
        rs.m_Name = "Вторник";
    });
    AddRange(tuesday, 3, 0, 0, 24, 0);
    AddAction(12, tuesday);   // a sound outside its schedule
    AddAction(7, schedule_);  // a preset inside
    AddAction(12, 4242);      // a schedule the user no longer has
    AddAction(2, 4242);
    LoadRecordingActions();
    // Has to be set before the first alarm, which raises the box. Two actions with the missing
    // schedule and two alarms make four occasions for it, but a single box is expected.
    boxes_->Expect("расписаний", IDOK);
    Send(Alarm(17, 1, kAlarmTime));
    Send(Alarm(17, 1, kAlarmTime + 1));
    EXPECT_EQ(CountType(7), 0);
    EXPECT_EQ(CountType(1), 0);
    ASSERT_EQ(CountType(6), 2);
    EXPECT_EQ((*log_)[0].PtzArg2, 7);
    EXPECT_TRUE(boxes_->Done()) << "353 once for the schedule, not per action and alarm";
}

// Sends one alarm without an access row and one with it, to show that the right is read when the
// action runs. The final count of 1 covers both alarms.
TEST_F(ActionsTest, TheViewerActionShowsOnlyCamerasTheGroupMaySee) {
    AddAction(2, schedule_);
    LoadRecordingActions();
    _UserInfo.UserGroupID = 2;
    Send(Alarm(17, 1, kAlarmTime));
    EXPECT_EQ(CountType(1), 0) << "no CameraAccess row for the device";
    tagDeviceAccessInfo row{};
    row.DeviceID = kDevice;
    row.FlagCount = 4;
    // Flags are indexed from 0, so this grants channel 1 alone of the four.
    row.Flags[0] = 1;
    _CameraAccess = {row};
    Send(Alarm(17, 1, kAlarmTime + 1));
    ASSERT_EQ(CountType(1), 1);
    EXPECT_EQ(log_->back().ChannelName, "Ворота") << "the action camera's name";
}

TEST_F(ActionsTest, ANearlyFullStillDiskTakesNoStillAndNamesItsFolder) {
    const std::string small = install_ + "small";
    if (!MountSmallFileSystem(small)) GTEST_SKIP() << "no private mount namespace or tmpfs here";
    AddAction(1, schedule_);
    AddAction(7, schedule_);
    AddFtpAction();
    LoadRecordingActions();
    // 3 MiB and 700 KiB are 3772 KiB; disk_test.cpp shows that about 85 % is still accepted and
    // about 92 % is not.
    FillFile(small + "/filler", 3 * 1024 * 1024 + 700 * 1024);  // about 92 %
    // Moves the still folder onto the small disk; the path has to end in a slash, as install_
    // does.
    Pane().m_strInstallPath = (small + "/").c_str();
    Send(Alarm(17, 1, kAlarmTime));
    EXPECT_EQ(CountType(3), 0) << "no snapshot, e-mail or upload";
    EXPECT_EQ(CountType(6), 1) << "the other actions run";
    ASSERT_NE(Pane().GetDiskSpaceWarning(), nullptr);
    EXPECT_NE(std::string(Pane().GetDiskSpaceWarning()->GetWarningText()).find(small + "/PopupVideo"),
              std::string::npos);
    DestroyPane();
    umount2(small.c_str(), MNT_DETACH);
}

TEST_F(ActionsTest, PlaybackAndSoundCarryTheirTimesAndFiles) {
    AddAction(3, schedule_);
    AddAction(12, schedule_);
    LoadRecordingActions();
    // The playback times are split into local hours and minutes, so the zone is fixed to make them
    // comparable; tzset has the C library read the variable again.
    setenv("TZ", "UTC", 1);
    tzset();
    const int64_t before = std::time(nullptr);
    Send(Alarm(17, 1, kAlarmTime));  // device time 08:49:55 UTC
    // Undone before the first ASSERT, which would leave the test at once and keep the zone set.
    unsetenv("TZ");
    tzset();
    ASSERT_EQ(log_->size(), 2u);
    const RecordedAction& play = (*log_)[0];
    EXPECT_EQ(play.ActionType, 2);
    EXPECT_EQ(play.ChannelName, "Cam 1") << "the alarm's channel name";
    // No InstantPlayerOpt row: 180 s before and 60 s after the device time.
    EXPECT_EQ(play.PlayStart.hour, 8);
    // 08:49:55 less 180 seconds is 08:46:55, and 60 seconds more is 08:50:55.
    EXPECT_EQ(play.PlayStart.minute, 46);
    EXPECT_EQ(play.PlayStart.second, 55);
    EXPECT_EQ(play.PlayEnd.minute, 50);
    EXPECT_EQ(play.PlayEnd.second, 55);
    EXPECT_EQ(play.EventTime.year, 2025);
    EXPECT_EQ(play.EventTime.day, 17);
    const RecordedAction& sound = (*log_)[1];
    EXPECT_EQ(sound.ActionType, 7);
    EXPECT_EQ(sound.SoundPath, "/snd/bell.wav");
    EXPECT_EQ(sound.DwellTime, 5);
    EXPECT_GE(sound.SoundEnd, before + 5);
}

// Clicks the row, then sends each button's command. SendMessage returns only after the pane has
// handled the message, so passing the address of a local is fine and host_ can be read at once.
TEST_F(ActionsTest, TheViewerAndPlayerButtonsHandTheSelectedAlarmsCamera) {
    Send(Alarm(17, 1, kAlarmTime));
    int row = 0;
    Pane().SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&row));
    EXPECT_TRUE(Pane().GetDlgItem(CDialogDockWindow2::IDC_INSTANT_VIEWER)->IsWindowEnabled());
    Pane().SendMessage(WM_COMMAND, CDialogDockWindow2::IDC_INSTANT_VIEWER);
    ASSERT_EQ(host_.viewers, 1);
    EXPECT_EQ(host_.viewerRequest.DeviceID, kDevice);
    EXPECT_STREQ(host_.viewerRequest.Address, "127.0.0.1");
    EXPECT_STREQ(host_.viewerRequest.Password, "dev-pass");
    EXPECT_EQ(host_.viewerRequest.Reserved2, -1);
    EXPECT_EQ(host_.viewerRequest.CameraNumber, 1);
    EXPECT_STREQ(host_.viewerContext.CameraName, "Ворота");
    EXPECT_EQ(host_.viewerContext.UserID, 1);
    Pane().SendMessage(WM_COMMAND, CDialogDockWindow2::IDC_INSTANT_PLAYER);
    ASSERT_EQ(host_.players.size(), 1u);
    EXPECT_EQ(host_.players[0].EventTime, kAlarmTime - 5);
    EXPECT_EQ(host_.players[0].DeviceInfo.DeviceID, 0) << "the block's own id stays 0";
    EXPECT_STREQ(host_.players[0].DeviceInfo.Name, "NVR");
    EXPECT_STREQ(host_.players[0].CameraName2, "Ворота");
    // A group without the camera's right gets no viewer.
    _UserInfo.UserGroupID = 2;
    Pane().SendMessage(WM_UPDATEALARMBUTTONS);
    EXPECT_FALSE(Pane().GetDlgItem(CDialogDockWindow2::IDC_INSTANT_VIEWER)->IsWindowEnabled());
    EXPECT_FALSE(Pane().GetDlgItem(CDialogDockWindow2::IDC_INSTANT_PLAYER)->IsWindowEnabled()) << "no hard-drive right";
}

// The playback action through the manager's own plug-in: the instant player
// gets the request the Instant Player button sends, for the action's camera
// (without its password, which the frame clears), and whether the instant
// player took it is the action's result.
TEST_F(ActionsTest, ThePlaybackActionHandsTheInstantPlayerTheButtonsRequest) {
    AddAction(3, schedule_);
    const std::filesystem::path dir = std::filesystem::path(zyv::InstallRoot()) / "Actions";
    std::filesystem::create_directories(dir);
    // This is the one plug-in linked into the folder, which is why the load must report exactly 1.
    // ZYV_BIN_DIR has to be set.
    std::filesystem::create_symlink(std::string(std::getenv("ZYV_BIN_DIR")) + "/Actions/ZyvActViewer.so",
                                    dir / "ZyvActViewer.so");
    CActionMng* m = CSingleTone<CActionMng>::Create();
    ASSERT_EQ(m->LoadAllAction(), 1);
    // Stands between the manager and the pane: it notes each result code and passes the call on,
    // so the pane still handles the result.
    struct Results : CActionHandler {
        CDialogDockWindow2* pane = nullptr;
        std::vector<int> codes;
        void OnAction(int result, ACTION_PARAM& p, void* info) override {
            codes.push_back(result);
            pane->OnAction(result, p, info);
        }
    } results;
    results.pane = &Pane();
    m->SetHandler(&results);
    // What the pane returns here decides the action's result: 0 when the player took the request,
    // another value when it did not.
    m->SetInstantPlayer([this](const ACTION_PARAM& p) { return Pane().SendActionPlayerRequest(p); });
    Send(Alarm(17, 1, kAlarmTime));
    ASSERT_EQ(host_.players.size(), 1u) << "handed over inside the runner";
    const tagInstantPlayerRequest& r = host_.players[0];
    EXPECT_EQ(r.Source, 0);
    EXPECT_EQ(r.EventItemID, 17);
    EXPECT_EQ(r.EventTime, kAlarmTime - 5) << "the alarm's device time";
    EXPECT_EQ(r.DeviceID, kDevice);
    EXPECT_EQ(r.DeviceID2, kDevice);
    EXPECT_STREQ(r.DeviceName, "NVR");
    EXPECT_EQ(r.CameraNumber, 1);
    EXPECT_EQ(r.CameraNumber2, 1);
    EXPECT_STREQ(r.CameraName2, "Ворота");
    EXPECT_EQ(r.UserID, 1);
    EXPECT_EQ(r.DeviceInfo.DeviceID, 0) << "the block's own id stays 0";
    EXPECT_STREQ(r.DeviceInfo.Name, "NVR");
    // The request is made during Send, but the result arrives later, so messages have to be pumped
    // before the code can be read.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return results.codes.size() == 1; }, 1200));
    EXPECT_EQ(results.codes[0], 0);
    // No instant player took it: a failed result.
    host_.playerReached = false;
    Send(Alarm(17, 1, kAlarmTime + 10));
    ASSERT_EQ(host_.players.size(), 2u);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return results.codes.size() == 2; }, 1200));
    EXPECT_NE(results.codes[1], 0);
    // The manager's own way in, outside a running action, sends nothing.
    ACTION_PARAM stray;
    stray.ActionType = 2;
    stray.ChannelNumber = 1;
    EXPECT_NE(Pane().SendActionPlayerRequest(stray), 0);
    EXPECT_EQ(host_.players.size(), 2u);
    // results is a local object and the callback holds this, so the manager lets go of the handler
    // and is destroyed before the test ends.
    m->SetHandler(nullptr);
    CSingleTone<CActionMng>::Destroy();
}

// An alarm sent during rotation gets a temporary id below -1 and no row. The timer tick after
// rotation writes the row and gives the alarm its real id, which the still's name must then match.
TEST_F(ActionsTest, AnAlarmDuringRotationRunsItsActionsAndItsRowGetsTheStillAfterwards) {
    AddAction(1, schedule_);
    LoadRecordingActions();
    SetHistoryRotating(1);
    Send(Alarm(17, 1, kAlarmTime));
    ASSERT_EQ(CountType(3), 1) << "actions run while the journal rotates";
    EXPECT_TRUE(Rows().empty());
    SetHistoryRotating(0);
    Pane().SendMessage(WM_TIMER, CDialogDockWindow2::kAckTimer);
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Pane().m_dataAlarmList[0].info.AlarmEventID, rows[0].id);
    std::filesystem::path still((*log_)[0].StillPath);
    EXPECT_EQ(rows[0].stillLocation, still.parent_path().string() + "/");
    EXPECT_EQ(rows[0].stillName, "PopupVideo" + std::to_string(rows[0].id));
    EXPECT_TRUE(std::filesystem::exists(still.parent_path() / (rows[0].stillName + ".JPG")))
        << "the still answers to the name its row gives";
    // The thumbnail was made while the alarm had no row; its click still opens it.
    tagAlarmActionRecord queued;
    ASSERT_EQ(Pane().PopPopupVideoRecord(&queued), 1);
    // The queued record was copied before the row existed and still holds the temporary id, yet
    // the click must find the alarm under its new one.
    EXPECT_LT(reinterpret_cast<const tagAlarmInfo*>(queued.Alarm)->AlarmEventID, -1);
    Pane().SendMessage(WM_OPENALARM, reinterpret_cast<WPARAM>(queued.Alarm));
    EXPECT_EQ(Pane().m_dataAlarmList[0].info.AckState, kAlarmSemiAcknowledged);
    EXPECT_EQ(host_.shown.size(), 1u);
}

// Starts a second journal file so that two listed alarms share one id, then checks that the still
// and the click go to the older alarm, at index 1, and not to the newer one at index 0.
TEST_F(ActionsTest, ALateStillAndAThumbnailClickReachTheirAlarmWhenANewFileReusesItsKey) {
    AddAction(1, schedule_);
    LoadRecordingActions();
    script_->snapshotResult = 1;  // no still yet: it is handed over later
    Send(Alarm(17, 1, kAlarmTime));
    const int id = Pane().m_dataAlarmList[0].info.AlarmEventID;
    const char* next = "QHistory[20261217-100000].mdb";
    SetHistoryCurrentFile(next, AddDataFile(next));
    // The fixture's rule takes event 17, so this alarm of event 32 adds no pop-up record of its
    // own.
    Send(Alarm(32, 0, kAlarmTime + 60));
    ASSERT_EQ(Pane().m_dataAlarmList[0].info.AlarmEventID, id) << "the new file counts from 1 again";

    const std::string still = install_ + "PopupVideo/20251217-11/50/PopupVideo" + std::to_string(id) + ".JPG";
    // 1001 is the action key of the first alarm's snapshot, not an event id.
    Pane().DeliverPopupVideoStill(1001, 11, 22, kAlarmTime, still.c_str());
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].stillName, "PopupVideo" + std::to_string(id));
    ASSERT_EQ(Rows(next).size(), 1u);
    EXPECT_EQ(Rows(next)[0].stillName, "") << "the newer alarm of the same key has no still";
    EXPECT_EQ(Pane().m_dataAlarmEvent[1].info.HasPopupVideo, 1);
    EXPECT_EQ(Pane().m_dataAlarmEvent[0].info.HasPopupVideo, 0);

    // The thumbnail's click opens its own alarm, not the newer one.
    tagAlarmActionRecord queued;
    ASSERT_EQ(Pane().PopPopupVideoRecord(&queued), 1);
    Pane().SendMessage(WM_OPENALARM, reinterpret_cast<WPARAM>(queued.Alarm));
    EXPECT_EQ(Pane().m_dataAlarmList[1].info.AckState, kAlarmSemiAcknowledged);
    EXPECT_EQ(Pane().m_dataAlarmList[0].info.AckState, kAlarmNew);
    ASSERT_EQ(host_.shown.size(), 1u);
    tagAlarmInfo opened;
    // Copied out of the raw bytes before its fields are read; the time and event tell the two
    // alarms apart, which the shared id can't.
    std::memcpy(&opened, host_.shown[0].AlarmRecord, sizeof opened);
    EXPECT_EQ(opened.PCTime, kAlarmTime);
    EXPECT_EQ(opened.EventItemID, 17);
}

// The range runs from 09:00 up to but not including 09:30, so adjoining ranges do not share a
// minute. Day 2 at 09:15 fails on the day alone.
TEST(AlarmSchedule, RangesAdmitTheirStartAndNotTheirEnd) {
    TimeRange r{};
    r.FormDayOfWeek = r.ToDayOfWeek = 1;
    r.FromHour = 9;
    r.ToHour = 9;
    r.ToMinute = 30;
    struct Case {
        int day, h, m;
        bool in;
    } cases[] = {{1, 9, 0, true}, {1, 9, 29, true}, {1, 9, 30, false}, {2, 9, 15, false}, {1, 8, 59, false}};
    for (const Case& c : cases) EXPECT_EQ(RangeAdmits(r, c.day, c.h, c.m), c.in) << c.h << ":" << c.m;
    TimeRange always = r;
    always.FromHour = 0;
    // An end of 24:00 is minute 1440, one past 23:59 at 1439, so the last minute of the day is
    // admitted.
    always.ToHour = 24;
    always.ToMinute = 0;
    EXPECT_TRUE(RangeAdmits(always, 1, 23, 59));
}

// The manager exists but no plug-in is loaded. The pop-up record is still made, but no result
// completes it, so there is nothing to take from the queue.
TEST_F(ActionsTest, NoPluginRefusesEveryActionAndTheRestStillRuns) {
    AddAction(1, schedule_);
    AddAction(7, schedule_);
    CSingleTone<CActionMng>::Create();
    CSingleTone<CActionMng>::GetInstance()->SetHandler(&Pane());
    Send(Alarm(17, 1, kAlarmTime));
    EXPECT_EQ(Pane().m_dataActionsPopupVideo.size(), 1u);
    tagAlarmActionRecord r;
    EXPECT_EQ(Pane().PopPopupVideoRecord(&r), 0) << "no still without a result";
}

TEST_F(ActionsTest, ATelephoneJobReachesTheSenderThread) {
    Add<CRSPhone>([](CRSPhone& rs) {
        rs.m_UserID = 1;
        rs.m_Name = "Охрана";
        rs.m_Default = TRUE;
        rs.m_Tel1 = "112";
    });
    Add<CRSSubAlarmPhoneAction>([&](CRSSubAlarmPhoneAction& rs) {
        rs.m_AlarmID = alarmID_;
        rs.m_ActionItemID = 15;
        rs.m_WorkingHoursID = schedule_;
        rs.m_PhoneDefault = TRUE;
        rs.m_PhoneMessageFileType = 1;
        rs.m_PhoneMessageFullName = "/msg/alarm.wav";
        rs.m_PhoneMessageFileName = "alarm.wav";
    });
    std::atomic<DWORD> id{0};
    std::atomic<bool> got{false};
    tagPhoneJob job{};
    std::thread sender([&] {
        MSG m;
        // The queue must exist before the id is published on the next line, because posting to a
        // thread without a queue fails.
        PeekMessage(&m, HWND(), 0, 0, PM_NOREMOVE);  // the thread's queue
        id = GetCurrentThreadId();
        while (GetMessage(&m, HWND(), 0, 0) > 0) {
            if (m.message != WM_PHONEJOB) continue;
            auto* p = reinterpret_cast<tagPhoneJob*>(m.lParam);
            // The receiver owns the job: it copies it, deletes it and only then sets got, so the
            // test reads job after the copy is complete.
            job = *p;
            delete p;
            got = true;
        }
    });
    while (!id) std::this_thread::yield();
    host_.phoneThread = id;
    Send(Alarm(17, 1, kAlarmTime));
    bool arrived = zyvtest::PumpMessagesUntil([&] { return got.load(); }, 1200);
    // Quits and joins before any ASSERT can leave the test, because destroying a std::thread that
    // is still joinable ends the program.
    PostThreadMessage(id, WM_QUIT, 0, 0);
    sender.join();
    ASSERT_TRUE(arrived);
    EXPECT_STREQ(job.Phone.Name, "Охрана");
    EXPECT_STREQ(job.Phone.Tel1, "112");
    EXPECT_STREQ(job.Line.AreaCode, _strPhoneAreaCode.GetString()) << "the start-up line settings";
    EXPECT_EQ(job.PhoneMessageFileType, 1);
    EXPECT_STREQ(job.PhoneMessageFileName, "alarm.wav");
}

}  // namespace
}  // namespace alarmtest

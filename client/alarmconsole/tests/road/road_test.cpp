// The alarm control station as the operator reaches it on the real frame:
// the simulated NVR raises a sensor input, a tile showing the recorder
// reports it, the frame's dispatch finds the user's rule and the real alarm
// pane lists and journals the alarm, and its pop-up action takes the
// camera's still through the action manager's camera plug-in. "Alarm
// Control" in the pane opens the frame's station on the alarm; its
// confirmation page acknowledges and comments it through the pane into the
// journal row. A normal event of the normal-event pane opens it as an event.
#include "wall/wall_fixture.h"

#include "JournalFile.h"
#include "rule_rows.h"

#include <actionmng/ActionMng.h>
#include <alarmconsole/AlarmControlPages.h>
#include <alarmconsole/AlarmDialogs.h>
#include <alarmconsole/AlarmStill.h>
#include <alarmconsole/DialogAlarmControl.h>
#include <alarms/DialogDockWindow2.h>
#include <alarms/DialogDockWindow3.h>
#include <clientdb/connect.h>
#include <instantviewer/InstantViewer.h>
#include <journal/ADOHistory.h>
#include <shell/ProgramRecords.h>
#include <zyvtest/ModalScript.h>
#include <zyvtest/ViewerCloser.h>

#include <cstddef>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr const char* kFile = "QHistory[20261217-090000].mdb";
constexpr int kSensorOn = 25;         // the event item of a sensor input switched on
constexpr int kSimSensorOn = 3;       // the recorder's event kind for it
constexpr int kPlayerModel = 0x7E01;  // a model of vendor 0

class StationRoadTest : public walltest::WallFrameTest {
protected:
    void SetUp() override {
        WallFrameTest::SetUp();
        if (HasFatalFailure()) return;
        UseInstallationJournal(history_, kFile);
        if (HasFatalFailure()) return;
        alarms_ = frame_->GetAlarmPane();
        events_ = frame_->GetEventsPane();
        station_ = frame_->GetAlarmControl();
        ASSERT_NE(alarms_, nullptr);
        ASSERT_NE(events_, nullptr);
        ASSERT_NE(station_, nullptr);
        alarms_->m_strDataFolder = _strDataFolder;
        events_->m_strDataFolder = _strDataFolder;
        alarms_->m_strInstallPath = (zyv::InstallRoot() + "/").c_str();
        frame_->SyncEventFilters();
        frame_->SyncAlarmFilters();
        keptMode_ = _nEventConnectionMode;
        _nEventConnectionMode = 1;  // the user's mode: alarms run their actions
    }
    void TearDown() override {
        _nEventConnectionMode = keptMode_;
        if (station_ && station_->GetSafeHwnd()) station_->ShowWindow(SW_HIDE);
        ClearHistoryFileName();
        WallFrameTest::TearDown();
    }
    // The user's rule for the recorder's sensor input, always in use, with a
    // pop-up still of the input's camera.
    void AddRuleWithPopup(int channel) {
        const int always = ruletest::AddAlwaysSchedule(Db(), _UserInfo.UserID, "Всегда");
        const int alarm = ruletest::AddRule(
            Db(), {_UserInfo.UserID, device_, "NVR", walltest::kModel, kSensorOn, channel, 1, always});
        ASSERT_FALSE(HasFailure());
        CRSSubAlarmAction action(&Db());
        action.m_strFilter = "[SubAlarmActionID] = 0";
        ASSERT_TRUE(action.Open());
        action.AddNew();
        action.m_AlarmID = alarm;
        action.m_DeviceID = device_;
        action.m_ActionItemID = 1;
        action.m_ChannelNumber = channel;
        action.m_WorkingHoursID = always;
        action.m_ActionName = "Всплывающее видео";
        ASSERT_TRUE(action.Update());
    }
    // The action manager with its camera plug-in, as start-up loads it.
    void LoadCameraAction() {
        const fs::path dir = fs::path(zyv::InstallRoot()) / "Actions";
        fs::create_directories(dir);
        fs::create_symlink(std::string(std::getenv("ZYV_BIN_DIR")) + "/Actions/ZyvActCamera.so",
                           dir / "ZyvActCamera.so");
        CActionMng* m = CSingleTone<CActionMng>::Create();
        ASSERT_EQ(m->LoadAllAction(), 1);
        m->SetHandler(alarms_);
    }
    struct AlarmRow {
        int ack = 0, ackTime = 0;
        std::string comment, stillName;
    };
    AlarmRow Row(int id) {
        CADODataBase data;
        EXPECT_TRUE(history_.OpenDataFile(data, kFile));
        CADORecordSet rs(&data);
        rs.Open("SELECT Acknowledgement, AckTime, Comment, StillImageName FROM AlarmEvent WHERE AlarmEventID = ?",
                std::vector<LONG>{id});
        AlarmRow r;
        if (!rs.IsEOF())
            r = {rs.GetShort(0), static_cast<int>(rs.GetLong(1)), rs.GetString(2).GetString(),
                 rs.GetString(3).GetString()};
        return r;
    }
    static void Press(CWnd* w, UINT id) { w->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static std::string Selected(CComboBox& c) {
        CString s;
        if (c.GetCurSel() >= 0) c.GetLBText(c.GetCurSel(), s);
        return s.GetString();
    }
    CADOHistory history_;
    CDialogDockWindow2* alarms_ = nullptr;
    CDialogDockWindow3* events_ = nullptr;
    CDialogAlarmControl* station_ = nullptr;
    int keptMode_ = 2;
    int store_ = -1;
};

TEST_F(StationRoadTest, TheRecordersAlarmOpensInTheStationAndIsAcknowledgedIntoTheJournal) {
    AddRuleWithPopup(3);
    ASSERT_FALSE(HasFatalFailure());
    // A second device, of a model the instant player plays.
    AddModel(kPlayerModel, "Test camera", 2, 1, 1);
    store_ = AddDevice("Склад", kPlayerModel, 9001, "store-secret");
    ASSERT_GT(store_, 0);
    AddCamera(store_, 2, "Рампа");
    ASSERT_TRUE(coretest::App().LoadDeviceCache());
    LoadCameraAction();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 3));
    ASSERT_TRUE(frame_->OpenCameraOnTile(1, device_, 4));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0) && Playing(1); }));

    // Input 4 first (no rule: a normal event), then input 3 (an alarm): once
    // the alarm is in, input 4 has been dispatched.
    ASSERT_GE(sim_->InjectEvent(kSimSensorOn, 4), 1);
    ASSERT_GE(sim_->InjectEvent(kSimSensorOn, 3), 1);
    ASSERT_TRUE(PumpUntil([&] { return !alarms_->m_dataAlarmList.empty(); }))
        << events_->m_dataEventList.size() << " normal events";
    const int id = alarms_->m_dataAlarmList.front().info.AlarmEventID;
    ASSERT_GT(id, 0) << "journaled";
    // The pop-up action's still, named in the alarm's journal row.
    ASSERT_TRUE(PumpUntil([&] { return !Row(id).stillName.empty(); }))
        << "the camera plug-in took no still of the recorder's camera";
    EXPECT_EQ(Row(id).stillName, "PopupVideo" + std::to_string(id));

    // "Alarm Control" of the pane, on its selected alarm.
    int row = 0;
    alarms_->SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&row));
    Press(alarms_, CDialogDockWindow2::IDC_ALARM_CONTROL);
    ASSERT_TRUE(station_->IsWindowVisible());
    EXPECT_EQ(station_->m_Request.nKind, kRequestAlarm);
    EXPECT_EQ(station_->GetCurrentPageId(), CDialogAlarmControl::kPageVideo);
    EXPECT_TRUE(station_->GetDlgItem(CDialogAlarmControl::IDC_CONFIRMATION)->IsWindowEnabled());
    CDialogACVideoVerification* video = station_->GetVideoPage();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(Selected(video->m_viewDevice), "NVR");
    EXPECT_EQ(Selected(video->m_viewCamera), "Камера 1") << "a sensor input is no camera: camera 1";
    const tagAlarmInfo shown = alarms_->m_dataAlarmList.front().info;

    // Instant view through the frame: the viewer window opens for the chosen
    // camera (closed again as soon as it is up).
    {
        zyvtest::ViewerCloser closer;
        Press(video, CDialogACVideoVerification::IDC_VIEW_BUTTON);
    }
    EXPECT_EQ(zyvtest::ViewerCloser::ClosedTitle(), "Мгновенный просмотр");
    EXPECT_FALSE(IsWindow(CRunInstantViewer::LastWindow()));

    // Instant playback through the frame: the recorder's model is not one
    // the player plays, so its list offers the other device; the record
    // reaches the player's window without the device's password.
    EXPECT_EQ(video->m_playDevice.FindStringExact(-1, "NVR"), CB_ERR);
    {
        walltest::CopyDataSink player;
        ASSERT_TRUE(player.CreateTitled(INSTANT_PLAYER_TITLE));
        video->m_playDevice.SetCurSel(video->m_playDevice.FindStringExact(-1, "Склад"));
        video->SendMessage(WM_COMMAND, MAKEWPARAM(CDialogACVideoVerification::IDC_PLAY_DEVICE, CBN_SELCHANGE),
                           static_cast<LPARAM>(HwndToValue(video->m_playDevice.GetSafeHwnd())));
        EXPECT_EQ(Selected(video->m_playCamera), "Рампа");
        Press(video, CDialogACVideoVerification::IDC_PLAY_BUTTON);
        ASSERT_TRUE(PumpUntil([&] { return !player.got.empty(); }));
        const std::vector<BYTE>& b = player.got[0].second;
        ASSERT_EQ(b.size(), 8148u);
        tagInstantPlayerRequest r;
        std::memcpy(&r, b.data() + offsetof(tagInstantPlayerMessage, Request), sizeof r);
        EXPECT_EQ(r.Source, 0);
        EXPECT_EQ(r.EventItemID, kSensorOn);
        EXPECT_EQ(r.EventTime, shown.DeviceTime);
        EXPECT_EQ(r.DeviceID, store_);
        EXPECT_STREQ(r.DeviceName, "Склад");
        EXPECT_EQ(r.CameraNumber, 2);
        EXPECT_STREQ(r.CameraName, "Рампа");
        EXPECT_STREQ(r.DeviceInfo.Password, "");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), b.size()).find("store-secret"),
                  std::string::npos);
        player.DestroyWindow();
    }

    // The panel beside it: the alarm's facts and its still.
    CDialogSubAlarmControl& panel = station_->GetPanel();
    ASSERT_TRUE(panel.IsWindowVisible());
    CRect sr, pr;
    station_->GetWindowRect(&sr);
    panel.GetWindowRect(&pr);
    EXPECT_EQ(pr.left, sr.right);
    CAlarmFactsView& facts = panel.Facts();
    EXPECT_EQ(std::string(facts.GetField(CAlarmFactsView::kType)), std::string(alarms_->FormatAlarmField(shown, 1)));
    EXPECT_FALSE(facts.GetField(CAlarmFactsView::kTime).IsEmpty());
    EXPECT_EQ(std::string(facts.GetField(CAlarmFactsView::kSource)), "NVR." + std::string(shown.EventChannelName));
    EXPECT_FALSE(facts.IsNoImageShown()) << "the still is drawn";

    // The action page finds the same still through the journal row: the
    // recorder's picture, of the alarm's device and channel.
    CDialogACAction* action = station_->GetActionPage();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->m_bStillExists, 1);
    tagUsableStill still;
    ASSERT_TRUE(action->LoadUsableStill(still));
    EXPECT_EQ(still.Info.DataFile, kFile);
    EXPECT_EQ(still.Info.DeviceID, device_);
    EXPECT_EQ(still.Info.Channel, 3) << "the pop-up action's camera";
    EXPECT_EQ(still.Picture.Header.biWidth, walltest::kW);
    EXPECT_EQ(std::abs(still.Picture.Header.biHeight), walltest::kH);
    EXPECT_EQ(std::string(still.CameraName), "Камера 3");

    // The confirmation page: acknowledged through the pane into the journal
    // row, the panel shows who and when.
    Press(station_, CDialogAlarmControl::IDC_CONFIRMATION);
    CDialogACConfirmation* confirm = station_->GetConfirmationPage();
    ASSERT_NE(confirm, nullptr);
    Press(confirm, CDialogACConfirmation::IDC_ACK);
    EXPECT_EQ(alarms_->m_dataAlarmList.front().info.AckState, kAlarmAcknowledged);
    const AlarmRow acked = Row(id);
    EXPECT_EQ(acked.ack, -1);
    EXPECT_GT(acked.ackTime, 0);
    EXPECT_EQ(std::string(facts.GetField(CAlarmFactsView::kUser)), std::string(LoadUserName(_UserInfo.UserID)));
    EXPECT_FALSE(facts.GetField(CAlarmFactsView::kUser).IsEmpty());
    EXPECT_FALSE(facts.GetField(CAlarmFactsView::kAckTime).IsEmpty());
    EXPECT_EQ(station_->GetCurrentPageId(), CDialogAlarmControl::kPageConfirmation) << "the page stays";

    // The comment, in Cyrillic, through the pane's comment dialog.
    zyvtest::ModalScript script;
    script.On(CDialogAlarmEventComment::IDD, [&](CDialog& dlg) {
        dlg.SetDlgItemText(CDialogAlarmEventComment::IDC_COMMENT_TEXT, "Ложная тревога: кошка");
        dlg.SendMessage(WM_COMMAND, IDOK);
    });
    Press(confirm, CDialogACConfirmation::IDC_COMMENT);
    EXPECT_EQ(Row(id).comment, "Ложная тревога: кошка");
    EXPECT_EQ(std::string(facts.GetField(CAlarmFactsView::kComment)), "Ложная тревога: кошка");
    EXPECT_EQ(Row(id).ackTime, acked.ackTime) << "the comment leaves the acknowledgement";

    // A normal event of the normal-event pane (input 4) opens the station as
    // an event: its camera preselected, no confirmation, no still.
    tagDeviceEventInfo input4{};
    int index = 0, at = -1;
    for (const tagDeviceEventInfo& e : events_->m_dataEventList) {
        if (e.nChannel == 4 && e.nEventCode == kSensorOn) {
            input4 = e;
            at = index;
        }
        ++index;
    }
    ASSERT_GE(at, 0) << "input 4 is a normal event";
    events_->SendMessage(WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&at));
    Press(events_, CDialogDockWindow3::IDC_ALARM_CONTROL);
    EXPECT_EQ(station_->m_Request.nKind, kRequestEvent);
    EXPECT_EQ(station_->GetCurrentPageId(), CDialogAlarmControl::kPageVideo);
    EXPECT_FALSE(station_->GetDlgItem(CDialogAlarmControl::IDC_CONFIRMATION)->IsWindowEnabled());
    EXPECT_EQ(Selected(video->m_viewCamera), "Камера 1") << "a sensor input is no camera: camera 1";
    EXPECT_EQ(std::string(facts.GetField(CAlarmFactsView::kSource)), "NVR." + std::string(input4.szChannelText));
    EXPECT_TRUE(facts.GetField(CAlarmFactsView::kComment).IsEmpty());
    EXPECT_TRUE(facts.IsNoImageShown());
    EXPECT_EQ(action->m_bStillExists, 0);
    if (const char* keep = std::getenv("ZYV_STATION_ROAD_PNG")) {
        zyv::PumpUiEvents();
        EXPECT_TRUE(zyv::GrabWindowToPng(station_->GetSafeHwnd(), keep));
    }
}

}  // namespace

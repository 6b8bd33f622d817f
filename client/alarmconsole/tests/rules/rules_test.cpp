// The alarm rules at work: a rule row of the setup database turns the
// matching device event, dispatched by the real frame, into an alarm of the
// real alarm pane; other signals, rules not in use and times outside the
// rule's schedule raise nothing.
#include "wall/wall_fixture.h"

#include "JournalFile.h"

#include <alarmconsole/AlarmRuleEvaluation.h>
#include <alarms/DialogDockWindow2.h>
#include <alarms/DialogDockWindow3.h>
#include <clientdb/connect.h>
#include <journal/ADOHistory.h>

#include <cstddef>
#include <cstring>

namespace {

constexpr const char* kFile = "QHistory[20261217-090000].mdb";
constexpr int kSensorOn = 25;
constexpr int kMonday1000Utc = 1797242400;  // 2026-12-14 10:00:00

class AlarmRulesTest : public walltest::WallFrameTest {
protected:
    void SetUp() override {
        WallFrameTest::SetUp();
        if (HasFatalFailure()) return;
        UseInstallationJournal(history_, kFile);
        if (HasFatalFailure()) return;
        alarms_ = frame_->GetAlarmPane();
        events_ = frame_->GetEventsPane();
        ASSERT_NE(alarms_, nullptr);
        ASSERT_NE(events_, nullptr);
        alarms_->m_strDataFolder = _strDataFolder;
        events_->m_strDataFolder = _strDataFolder;
    }
    void TearDown() override {
        ClearHistoryFileName();
        WallFrameTest::TearDown();
    }
    // An Alarm row of the user's; its key.
    int AddRule(int device, int item, int channel, int use, int workingHours, int ackMode = 0, int ackTime = 0) {
        CRSAlarm rs(&Db());
        rs.m_strFilter = "[AlarmID] = 0";
        EXPECT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserID = _UserInfo.UserID;
        rs.m_Mode = 1;
        rs.m_Use = use;
        rs.m_DeviceID = device;
        rs.m_DeviceName = "Камера у ворот";
        rs.m_ModelID = kTestModel;
        rs.m_EventID = 0;
        rs.m_EventItemID = item;
        rs.m_EventChannelNumber = channel;
        rs.m_WorkingHoursID = workingHours;
        rs.m_Priority = 1;
        rs.m_AcknowledgmentMode = ackMode;
        rs.m_AcknowledgmentTime = ackTime;
        EXPECT_TRUE(rs.Update());
        const int key = rs.GetInsertedKey();
        rs.Close();
        return key;
    }
    // A schedule of the user's with one range on one weekday; its key.
    int AddSchedule(int weekday, int fromHour, int fromMinute, int toHour, int toMinute) {
        int id = 0;
        {
            CRSWorkingHours rs(&Db());
            rs.m_strFilter = "[WorkingHoursID] = 0";
            EXPECT_TRUE(rs.Open());
            rs.AddNew();
            rs.m_UserID = _UserInfo.UserID;
            rs.m_Name = "Днём";
            EXPECT_TRUE(rs.Update());
            id = rs.GetInsertedKey();
        }
        CRSSubWorkingHours rs(&Db());
        rs.m_strFilter = "[SubWorkingHoursID] = 0";
        EXPECT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_WorkingHoursID = id;
        rs.m_FormDayOfWeek = weekday;
        rs.m_FromHour = fromHour;
        rs.m_FromMinute = fromMinute;
        rs.m_ToDayOfWeek = weekday;
        rs.m_ToHour = toHour;
        rs.m_ToMinute = toMinute;
        EXPECT_TRUE(rs.Update());
        return id;
    }
    int AlarmRows(int item, int channel) {
        CADODataBase data;
        EXPECT_TRUE(history_.OpenDataFile(data, kFile));
        CADORecordSet rs(&data);
        rs.Open("SELECT COUNT(*) FROM AlarmEvent WHERE EventItemID = ? AND EventChannelNumber = ?",
                std::vector<LONG>{item, channel});
        return rs.IsEOF() ? -1 : static_cast<int>(rs.GetLong(0));
    }
    static tagDeviceEventInfo Event(int device, int item, int channel, int pcTime) {
        tagDeviceEventInfo e{};
        e.nPcTime = pcTime;
        e.nDeviceTime = pcTime - 5;
        e.nDeviceZone = 180;
        e.nDeviceDst = 60;
        e.nEventCode = item;
        e.nDeviceID = device;
        e.nChannel = channel;
        std::strcpy(e.szEventText, "Датчик");
        std::strcpy(e.szDeviceName, "Камера у ворот");
        std::strcpy(e.szChannelText, "Вход 3");
        return e;
    }
    static constexpr int kTestModel = 0x7E01;
    CADOHistory history_;
    CDialogDockWindow2* alarms_ = nullptr;
    CDialogDockWindow3* events_ = nullptr;
};

// The record an event makes under its rule, byte for byte: every field the
// rule and the event give at its place, every other byte zero.
TEST_F(AlarmRulesTest, TheAlarmRecordCarriesTheRuleAndTheEvent) {
    AddRule(41, kSensorOn, 3, 1, -1, 1, 30);
    const tagDeviceEventInfo e = Event(41, kSensorOn, 3, kMonday1000Utc);
    tagAlarmInfo a;
    std::memset(&a, 0xAB, sizeof a);
    ASSERT_TRUE(MakeAlarmFromEvent(_UserInfo.UserID, e, a));
    const auto* b = reinterpret_cast<const unsigned char*>(&a);
    auto at = [&](size_t off) {
        int v;
        std::memcpy(&v, b + off, sizeof v);
        return v;
    };
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(at(4), _UserInfo.UserID);
    EXPECT_EQ(at(8), 1);
    EXPECT_EQ(at(12), 30);
    EXPECT_EQ(at(48), kMonday1000Utc);
    EXPECT_EQ(at(60), kMonday1000Utc - 5);
    EXPECT_EQ(at(64), 180);
    EXPECT_EQ(at(68), 60);
    EXPECT_EQ(at(72), kSensorOn);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 76), "Датчик");
    EXPECT_EQ(at(332), 41);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 336), "Камера у ворот");
    EXPECT_EQ(at(592), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 596), "Вход 3");
    // Past each text's zero, and everything from the comment on, zero.
    auto zeroFrom = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (b[i] != 0) return i;
        return to;
    };
    EXPECT_EQ(zeroFrom(16, 48), 48u);
    EXPECT_EQ(zeroFrom(76 + std::strlen("Датчик"), 332), 332u);
    EXPECT_EQ(zeroFrom(596 + std::strlen("Вход 3"), 1176), 1176u);
}

// Which events a rule admits: its key (the channel only for per-channel
// items), its Use flag, and its schedule's From <= t < To on the weekday; a
// schedule that is gone admits nothing.
TEST_F(AlarmRulesTest, TheRuleAdmitsItsSignalInUseAndInItsSchedule) {
    const int monday10to11 = AddSchedule(2, 10, 0, 11, 0);
    AddRule(41, kSensorOn, 3, 1, monday10to11);
    AddRule(41, kSensorOn, 5, 0, -1);    // not in use
    AddRule(41, 40, 0, 1, -1);           // not a per-channel item
    AddRule(41, kSensorOn, 6, 1, 9999);  // its schedule is gone
    struct Case {
        int item, channel, time;
        bool alarm;
    } cases[] = {
        {kSensorOn, 3, kMonday1000Utc, true},
        {kSensorOn, 3, kMonday1000Utc + 59 * 60 + 59, true},
        {kSensorOn, 3, kMonday1000Utc + 60 * 60, false},  // To is not in
        {kSensorOn, 3, kMonday1000Utc - 60, false},       // before From
        {kSensorOn, 3, kMonday1000Utc + 86400, false},    // Tuesday
        {kSensorOn, 4, kMonday1000Utc, false},            // no rule
        {kSensorOn, 5, kMonday1000Utc, false},
        {kSensorOn, 6, kMonday1000Utc, false},
        {40, 7, kMonday1000Utc, true},  // whatever the channel
        {26, 3, kMonday1000Utc, false},
    };
    for (const Case& c : cases) {
        tagAlarmInfo a;
        EXPECT_EQ(MakeAlarmFromEvent(_UserInfo.UserID, Event(41, c.item, c.channel, c.time), a), c.alarm)
            << c.item << " ch " << c.channel << " t " << c.time;
    }
    tagAlarmInfo a;
    EXPECT_FALSE(MakeAlarmFromEvent(_UserInfo.UserID + 1, Event(41, kSensorOn, 3, kMonday1000Utc), a))
        << "another user's rule";
}

// The simulated recorder's sensor inputs through a tile and the frame's
// dispatch: input 3, which has a rule, is listed and journaled by the alarm
// pane; input 4 is only a normal event.
TEST_F(AlarmRulesTest, ASensorEventWithARuleReachesTheAlarmPane) {
    constexpr int kSimSensorOn = 3;  // the recorder's event kind
    frame_->SyncEventFilters();
    frame_->SyncAlarmFilters();
    AddRule(device_, kSensorOn, 3, 1, -1);
    // A recorder's channel reports its events to the tiles that show it.
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 3));
    ASSERT_TRUE(frame_->OpenCameraOnTile(1, device_, 4));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0) && Playing(1); }));

    ASSERT_GE(sim_->InjectEvent(kSimSensorOn, 3), 1);
    ASSERT_TRUE(PumpUntil([&] { return !alarms_->m_dataAlarmList.empty(); }))
        << events_->m_dataEventList.size() << " normal events";
    const tagAlarmInfo& a = alarms_->m_dataAlarmList.front().info;
    EXPECT_EQ(a.EventItemID, kSensorOn);
    EXPECT_EQ(a.DeviceID, device_);
    EXPECT_EQ(a.EventChannelNumber, 3);
    EXPECT_STREQ(a.DeviceName, "NVR");
    EXPECT_GT(a.AlarmEventID, 0) << "journaled";
    EXPECT_EQ(AlarmRows(kSensorOn, 3), 1);

    // Input 4, then input 3 again: the recorder's events keep their order,
    // so once the second alarm is in, input 4 has been dispatched and raised
    // none.
    ASSERT_GE(sim_->InjectEvent(kSimSensorOn, 4), 1);
    ASSERT_GE(sim_->InjectEvent(kSimSensorOn, 3), 1);
    ASSERT_TRUE(PumpUntil([&] { return alarms_->m_dataAlarmList.size() >= 2; }));
    EXPECT_EQ(alarms_->m_dataAlarmList.size(), 2u);
    for (const auto& entry : alarms_->m_dataAlarmList) EXPECT_EQ(entry.info.EventChannelNumber, 3);
    EXPECT_EQ(AlarmRows(kSensorOn, 4), 0);
    EXPECT_EQ(AlarmRows(kSensorOn, 3), 2);
    bool input4Listed = false;
    for (const tagDeviceEventInfo& e : events_->m_dataEventList) input4Listed |= e.nChannel == 4;
    EXPECT_TRUE(input4Listed) << "a normal event all the same";
    if (const char* keep = std::getenv("ZYV_ALARM_RULES_PNG")) {
        zyv::PumpUiEvents();
        EXPECT_TRUE(zyv::GrabWindowToPng(frame_->GetSafeHwnd(), keep));
    }
}

}  // namespace

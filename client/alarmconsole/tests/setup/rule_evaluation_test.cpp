// The rules' evaluation on both engines: the user's rule of a signal, its
// Use flag and its schedule (From <= t < To on the weekday) decide whether
// an event becomes an alarm.
#include "setup_fixture.h"

#include <alarmconsole/AlarmRuleEvaluation.h>
#include <alarms/WorkingHoursEditors.h>

namespace setuptest {
namespace {

constexpr int kMonday1000Utc = 1797242400;  // 2026-12-14 10:00:00

class RuleEvaluationTest : public SetupTest {
protected:
    // A sensor-input rule of the administrator's; its key.
    int AddRule(int channel, int use, int schedule, int priority = 1) {
        return Insert<CRSAlarm>([&](CRSAlarm& rs) {
            rs.m_UserID = 1;
            rs.m_Mode = 1;
            rs.m_Use = use;
            rs.m_DeviceID = kDevice;
            rs.m_DeviceName = "NVR 'Север'";
            rs.m_ModelID = kModel;
            rs.m_EventItemID = 25;
            rs.m_EventChannelNumber = channel;
            rs.m_WorkingHoursID = schedule;
            rs.m_Priority = priority;
        });
    }
};

TEST_P(RuleEvaluationTest, TheRulesKeyUseAndScheduleDecide) {
    Insert<CRSSubWorkingHours>([&](CRSSubWorkingHours& rs) {
        rs.m_WorkingHoursID = schedule_;
        rs.m_FormDayOfWeek = 2;
        rs.m_FromHour = 10;
        rs.m_FromMinute = 0;
        rs.m_ToDayOfWeek = 2;
        rs.m_ToHour = 10;
        rs.m_ToMinute = 30;
    });
    AddRule(3, 1, schedule_);
    AddRule(5, 0, -1);
    AddRule(6, 1, -1);
    struct Case {
        int channel, time;
        bool alarm;
    } cases[] = {
        {3, kMonday1000Utc, true},      {3, kMonday1000Utc + 29 * 60, true}, {3, kMonday1000Utc + 30 * 60, false},
        {3, kMonday1000Utc - 1, false}, {4, kMonday1000Utc, false},          {5, kMonday1000Utc, false},
        {6, kMonday1000Utc + 7, true},
    };
    for (const Case& c : cases) {
        tagDeviceEventInfo e{};
        e.nPcTime = c.time;
        e.nEventCode = 25;
        e.nDeviceID = kDevice;
        e.nChannel = c.channel;
        tagAlarmInfo a;
        EXPECT_EQ(MakeAlarmFromEvent(1, e, a), c.alarm) << "channel " << c.channel << " t " << c.time;
        if (c.alarm) EXPECT_EQ(a.EventChannelNumber, c.channel);
    }

    // The schedules are kept between events; this station's schedule manager
    // makes the rules read them again when it closes.
    auto at = [&](int time) {
        tagDeviceEventInfo e{};
        e.nPcTime = time;
        e.nEventCode = 25;
        e.nDeviceID = kDevice;
        e.nChannel = 3;
        tagAlarmInfo a;
        return MakeAlarmFromEvent(1, e, a);
    };
    EXPECT_FALSE(at(kMonday1000Utc + 45 * 60));
    Run("UPDATE [SubWorkingHours] SET [ToHour] = 11");
    zyvtest::ModalScript script;
    script.On(CDialogWorkingHoursManager::IDD, [](CDialog& d) { d.SendMessage(WM_COMMAND, IDCANCEL, 0); });
    {
        CDialogWorkingHoursManager manager;
        manager.DoModal();
    }
    EXPECT_TRUE(at(kMonday1000Utc + 45 * 60)) << "the changed range applies at once";
    Run("DELETE FROM [WorkingHours]");
    ForgetAlarmSchedules();
    EXPECT_FALSE(at(kMonday1000Utc)) << "a schedule that is gone admits nothing";
}

// Rows written outside this client: two rules of one key, two action rows of
// one item and one of an item no action kind has. The older rule is the rule
// on both engines, even once it was rewritten (PostgreSQL then returns it
// last); the newer of the two action rows is the one found; the unknown
// item's row is carried as read; reading them all stores nothing.
TEST_P(RuleEvaluationTest, RowsOfOneKeyAreTakenInTheOrderTheyWereWritten) {
    const int first = AddRule(7, 1, -1, 3);
    AddRule(7, 0, -1, 5);
    auto action = [&](int item, const char* name) {
        return Insert<CRSSubAlarmAction>([&](CRSSubAlarmAction& rs) {
            rs.m_AlarmID = first;
            rs.m_DeviceID = kDevice;
            rs.m_DeviceName = "NVR 'Север'";
            rs.m_ActionItemID = item;
            rs.m_ChannelNumber = 1;
            rs.m_ActionName = name;
        });
    };
    const int older = action(7, "older");
    const int newer = action(7, "newer");
    action(99, "unknown");
    CString sql;
    sql.Format("UPDATE [Alarm] SET [Priority] = 2 WHERE [AlarmID] = %d", first);
    Run(sql);
    sql.Format("UPDATE [SubAlarmAction] SET [PresetID] = 4 WHERE [SubAlarmActionID] = %d", older);
    Run(sql);

    tagDeviceEventInfo e{};
    e.nPcTime = kMonday1000Utc;
    e.nEventCode = 25;
    e.nDeviceID = kDevice;
    e.nChannel = 7;
    tagAlarmInfo a;
    EXPECT_TRUE(MakeAlarmFromEvent(1, e, a)) << "the older rule decides, and it is in use";
    ASSERT_TRUE(manager_->LoadRule(1, kDevice, 25, 7));
    EXPECT_EQ(manager_->m_AlarmInfo.AlarmID, first);
    EXPECT_EQ(manager_->m_AlarmInfo.Priority, 2);
    EXPECT_EQ(manager_->m_AlarmInfo.Use, 1);
    EXPECT_EQ(manager_->m_listSubAlarmAction.size(), 3u);
    ASSERT_TRUE(manager_->FindSubAlarmAction(first, 7));
    EXPECT_EQ(manager_->CurrentSubAlarmAction()->SubAlarmActionID, newer);
    EXPECT_TRUE(manager_->FindSubAlarmAction(first, 99));

    EXPECT_EQ(Count<CRSAlarm>(), 2);
    EXPECT_EQ(Count<CRSAlarm>("[Priority] = 2 AND [Use] = 1"), 1);
    EXPECT_EQ(Count<CRSAlarm>("[Priority] = 5 AND [Use] = 0"), 1);
    EXPECT_EQ(Count<CRSSubAlarmAction>(), 3);
}

ZYV_BOTH_ENGINES(RuleEvaluationTest);

}  // namespace
}  // namespace setuptest

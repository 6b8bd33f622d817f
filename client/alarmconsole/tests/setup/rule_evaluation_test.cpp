// The rules' evaluation on both engines: the user's rule of a signal, its
// Use flag and its schedule (From <= t < To on the weekday) decide whether
// an event becomes an alarm.
#include "setup_fixture.h"

#include <alarmconsole/AlarmRuleEvaluation.h>
#include <alarms/WorkingHoursEditors.h>

namespace setuptest {
namespace {

constexpr int kMonday1000Utc = 1797242400;  // 2026-12-14 10:00:00

class RuleEvaluationTest : public SetupTest {};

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
    auto rule = [&](int channel, int use, int schedule) {
        Insert<CRSAlarm>([&](CRSAlarm& rs) {
            rs.m_UserID = 1;
            rs.m_Mode = 1;
            rs.m_Use = use;
            rs.m_DeviceID = kDevice;
            rs.m_DeviceName = "NVR 'Север'";
            rs.m_ModelID = kModel;
            rs.m_EventItemID = 25;
            rs.m_EventChannelNumber = channel;
            rs.m_WorkingHoursID = schedule;
            rs.m_Priority = 1;
        });
    };
    rule(3, 1, schedule_);
    rule(5, 0, -1);
    rule(6, 1, -1);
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

ZYV_BOTH_ENGINES(RuleEvaluationTest);

}  // namespace
}  // namespace setuptest

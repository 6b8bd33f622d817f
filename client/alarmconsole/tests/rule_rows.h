// Rows of the user's alarm rules in a setup database, as the tests on the
// real frame write them: schedules (Working Hours with their ranges) and
// Alarm rows.
#pragma once

#include <clientdb/recordsets.h>

#include <gtest/gtest.h>

namespace ruletest {

// A range of schedule id from (fromDay, fromHour:fromMinute) to
// (toDay, toHour:toMinute).
inline void AddRange(CDatabase& db, int id, int fromDay, int fromHour, int fromMinute, int toDay, int toHour,
                     int toMinute) {
    CRSSubWorkingHours rs(&db);
    rs.m_strFilter = "[SubWorkingHoursID] = 0";
    EXPECT_TRUE(rs.Open());
    rs.AddNew();
    rs.m_WorkingHoursID = id;
    rs.m_FormDayOfWeek = fromDay;
    rs.m_FromHour = fromHour;
    rs.m_FromMinute = fromMinute;
    rs.m_ToDayOfWeek = toDay;
    rs.m_ToHour = toHour;
    rs.m_ToMinute = toMinute;
    EXPECT_TRUE(rs.Update());
}

// A schedule of the user's, named name, without ranges; its key.
inline int AddSchedule(CDatabase& db, int user, const char* name) {
    CRSWorkingHours rs(&db);
    rs.m_strFilter = "[WorkingHoursID] = 0";
    EXPECT_TRUE(rs.Open());
    rs.AddNew();
    rs.m_UserID = user;
    rs.m_Name = name;
    EXPECT_TRUE(rs.Update());
    return rs.GetInsertedKey();
}

// A schedule of the user's that admits every minute of the week; its key.
inline int AddAlwaysSchedule(CDatabase& db, int user, const char* name) {
    const int id = AddSchedule(db, user, name);
    for (int day = 1; day <= 7; ++day) AddRange(db, id, day, 0, 0, day, 24, 0);
    return id;
}

// An Alarm row of the user's: the device's event item on a channel, in use
// or not, under a schedule (-1: none), with its acknowledgment mode and time.
struct Rule {
    int user = 0;
    int device = 0;
    const char* deviceName = "";
    int model = 0;
    int item = 0;
    int channel = 0;
    int use = 1;
    int workingHours = -1;
    int ackMode = 0;
    int ackTime = 0;
};

// The row of rule; its key.
inline int AddRule(CDatabase& db, const Rule& r) {
    CRSAlarm rs(&db);
    rs.m_strFilter = "[AlarmID] = 0";
    EXPECT_TRUE(rs.Open());
    rs.AddNew();
    rs.m_UserID = r.user;
    rs.m_Mode = 1;
    rs.m_Use = r.use;
    rs.m_DeviceID = r.device;
    rs.m_DeviceName = r.deviceName;
    rs.m_ModelID = r.model;
    rs.m_EventID = 0;
    rs.m_EventItemID = r.item;
    rs.m_EventChannelNumber = r.channel;
    rs.m_WorkingHoursID = r.workingHours;
    rs.m_Priority = 1;
    rs.m_AcknowledgmentMode = r.ackMode;
    rs.m_AcknowledgmentTime = r.ackTime;
    EXPECT_TRUE(rs.Update());
    const int key = rs.GetInsertedKey();
    rs.Close();
    return key;
}

}  // namespace ruletest

// The alarm rules at work: every accepted, named live event the frame
// dispatches is looked up among the logged-in user's rules, and an event
// whose rule is in use and in its schedule goes to the alarm pane as an alarm.
#pragma once

#include <alarms/AlarmRecords.h>
#include <videowall/MonitorRecords.h>

#include <mfc/afxwin.h>

// The user's rules and the schedules they refer to are kept between events
// for at most this long (milliseconds), so a rule or schedule changed at
// another station of a shared configuration applies here within that time.
// Changes made at this station apply at once: the windows that write
// schedules or rules call ForgetAlarmSchedules, which forgets both.
constexpr unsigned kAlarmScheduleKeepMs = 5000;
void ForgetAlarmSchedules();

// The alarm an event raises under the user's rule, into the zeroed record;
// false when the signal has no rule, the rule is not in use, the event's PC
// time lies outside the rule's schedule, or the schedule no longer exists
// (traced, no box).
bool MakeAlarmFromEvent(int nUserID, const tagDeviceEventInfo& event, tagAlarmInfo& alarm);

// The alarm of the event, when its rule raises one, sent to the alarm pane
// (0x495); true when sent.
bool RaiseAlarmFromEvent(int nUserID, const tagDeviceEventInfo& event, HWND hAlarmPane);

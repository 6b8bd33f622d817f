#include <alarmconsole/AlarmRuleEvaluation.h>

#include <alarmconsole/DialogAlarmManager.h>
#include <alarms/DialogDockWindow2.h>
#include <clientdb/recordsets.h>
#include <zyvcommon/Console.h>

#include "FirstRow.h"

#include <cstring>

namespace {

// The schedule's test: none (0 or less) admits every time; one the user no
// longer has admits none.
bool RuleScheduleAdmits(int nUserID, int nWorkingHoursID, const tagDeviceEventInfo& e) {
    if (nWorkingHoursID <= 0) return true;
    CString f;
    f.Format("[WorkingHoursID] = %d AND [UserID] = %d", nWorkingHoursID, nUserID);
    if (!alarmconsole::ReadFirstRow<CRSWorkingHours>(f, [](CRSWorkingHours&) {})) {
        CConsole::Trace("alarm rule: schedule %d of user %d is gone, no alarm\n", nWorkingHoursID, nUserID);
        return false;
    }
    TimeRangeList ranges;
    LoadTimeRanges(nWorkingHoursID, ranges);
    return ScheduleAdmitsTime(ranges, e.nPcTime, e.nPcZone, e.nPcDst);
}

}  // namespace

bool MakeAlarmFromEvent(int nUserID, const tagDeviceEventInfo& e, tagAlarmInfo& a) {
    std::memset(&a, 0, sizeof a);
    tagAlarmRuleInfo rule{};
    if (!LoadAlarmRuleRow(nUserID, e.nDeviceID, e.nEventCode, e.nChannel, rule)) return false;
    if (rule.Use == 0 || !RuleScheduleAdmits(nUserID, rule.WorkingHoursID, e)) return false;
    a.UserID = nUserID;
    a.AutoAckMode = rule.AcknowledgmentMode;
    a.AutoAckDelay = rule.AcknowledgmentTime;
    a.PCTime = e.nPcTime;
    a.PCTimezone = e.nPcZone;
    a.PCDST = e.nPcDst;
    a.DeviceTime = e.nDeviceTime;
    a.DeviceTimezone = e.nDeviceZone;
    a.DeviceDST = e.nDeviceDst;
    a.EventItemID = e.nEventCode;
    a.DeviceID = e.nDeviceID;
    a.EventChannelNumber = e.nChannel;
    // The event's texts are fields of the same size, each ending in a zero.
    static_assert(sizeof a.EventItemName == sizeof e.szEventText && sizeof a.DeviceName == sizeof e.szDeviceName &&
                  sizeof a.EventChannelName == sizeof e.szChannelText);
    std::memcpy(a.EventItemName, e.szEventText, sizeof a.EventItemName);
    std::memcpy(a.DeviceName, e.szDeviceName, sizeof a.DeviceName);
    std::memcpy(a.EventChannelName, e.szChannelText, sizeof a.EventChannelName);
    a.EventItemName[sizeof a.EventItemName - 1] = 0;
    a.DeviceName[sizeof a.DeviceName - 1] = 0;
    a.EventChannelName[sizeof a.EventChannelName - 1] = 0;
    return true;
}

bool RaiseAlarmFromEvent(int nUserID, const tagDeviceEventInfo& e, HWND hAlarmPane) {
    if (!hAlarmPane) return false;
    tagAlarmInfo alarm;
    if (!MakeAlarmFromEvent(nUserID, e, alarm)) return false;
    ::SendMessage(hAlarmPane, WM_ALARMRECORD, reinterpret_cast<WPARAM>(&alarm), 0);
    return true;
}

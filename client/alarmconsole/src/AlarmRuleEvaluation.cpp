#include <alarmconsole/AlarmRuleEvaluation.h>

#include <alarmconsole/DialogAlarmManager.h>
#include <alarms/DialogDockWindow2.h>
#include <clientdb/recordsets.h>
#include <shell/Talvora.h>
#include <zyvcommon/Console.h>

#include "DbUse.h"
#include "FirstRow.h"

#include <win/time.h>

#include <cstring>
#include <string>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

// The rules of one user, read at once and kept between events for the
// keeping time: an event then costs a look-up in memory, not a query. Rows
// of one key are kept as the look-up of one rule finds them: the oldest one
// is the rule, and the channel is part of the key only for per-channel
// event items.
struct RuleKey {
    int device, item, channel;
    bool operator<(const RuleKey& o) const {
        return std::tie(device, item, channel) < std::tie(o.device, o.item, o.channel);
    }
};
RuleKey KeyOf(int nDeviceID, int nEventItemID, int nChannel) {
    return RuleKey{nDeviceID, nEventItemID, IsChannelEventItem(nEventItemID) ? nChannel : 0};
}

// What is kept for one user, read on one setup connection, for at most the
// keeping time.
template <class Map>
struct KeptForUser {
    std::mutex lock;
    std::string database;  // the setup connection it was read on
    int user = -1;
    ULONGLONG loadedMs = 0;
    Map kept;
    bool Fresh(int nUserID, ULONGLONG now) const {
        return user == nUserID && database == _strSetupDBConnect.GetString() && now - loadedMs < kAlarmScheduleKeepMs;
    }
    void Keep(int nUserID, ULONGLONG now) {
        user = nUserID;
        database = _strSetupDBConnect.GetString();
        loadedMs = now;
    }
    void Forget() {
        std::lock_guard<std::mutex> guard(lock);
        kept.clear();
        user = -1;
    }
};

using RuleCache = KeptForUser<std::map<RuleKey, tagAlarmRuleInfo>>;
RuleCache& Rules() {
    static RuleCache cache;
    return cache;
}

// The user's rule of the event's signal; false when there is none or the
// setup database could not be read (nothing is kept then).
bool FindRule(int nUserID, const tagDeviceEventInfo& e, tagAlarmRuleInfo& rule) {
    RuleCache& c = Rules();
    std::lock_guard<std::mutex> guard(c.lock);
    const ULONGLONG now = GetTickCount64();
    if (!c.Fresh(nUserID, now)) {
        c.kept.clear();
        c.user = -1;
        std::vector<tagAlarmRuleInfo> rows;
        if (!LoadUserAlarmRules(nUserID, rows)) return false;
        for (const tagAlarmRuleInfo& r : rows)
            c.kept.emplace(KeyOf(r.DeviceID, r.EventItemID, r.EventChannelNumber), r);
        c.Keep(nUserID, now);
    }
    const auto it = c.kept.find(KeyOf(e.nDeviceID, e.nEventCode, e.nChannel));
    if (it == c.kept.end()) return false;
    rule = it->second;
    return true;
}

// The schedules the rules of one user refer to, kept between events: read
// only when they are not kept or older than the keeping time.
struct KeptSchedule {
    bool exists;
    TimeRangeList ranges;
};
using ScheduleCache = KeptForUser<std::map<int, KeptSchedule>>;
ScheduleCache& Schedules() {
    static ScheduleCache cache;
    return cache;
}

// Reads the schedule: whether the user still has it, and its ranges; false
// when the setup database could not be read (nothing is kept then).
bool ReadSchedule(int nUserID, int nWorkingHoursID, KeptSchedule& out) {
    CString f;
    f.Format("[WorkingHoursID] = %d AND [UserID] = %d", nWorkingHoursID, nUserID);
    bool exists = false;
    if (!shell::UseRecordset<CRSWorkingHours>(shell::SetupDb(), f, nullptr,
                                              [&](CRSWorkingHours& rs) { exists = !rs.IsEOF(); }))
        return false;
    out.exists = exists;
    out.ranges.clear();
    if (exists) LoadTimeRanges(nWorkingHoursID, out.ranges);
    return true;
}

// The schedule's test: none (0 or less) admits every time; one the user no
// longer has admits none.
bool RuleScheduleAdmits(int nUserID, int nWorkingHoursID, const tagDeviceEventInfo& e) {
    if (nWorkingHoursID <= 0) return true;
    ScheduleCache& c = Schedules();
    std::lock_guard<std::mutex> guard(c.lock);
    const ULONGLONG now = GetTickCount64();
    if (!c.Fresh(nUserID, now)) {
        c.kept.clear();
        c.Keep(nUserID, now);
    }
    auto it = c.kept.find(nWorkingHoursID);
    if (it == c.kept.end()) {
        KeptSchedule read;
        if (!ReadSchedule(nUserID, nWorkingHoursID, read)) return false;
        it = c.kept.emplace(nWorkingHoursID, std::move(read)).first;
    }
    if (!it->second.exists) {
        CConsole::Trace("alarm rule: schedule %d of user %d is gone, no alarm\n", nWorkingHoursID, nUserID);
        return false;
    }
    return ScheduleAdmitsTime(it->second.ranges, e.nPcTime, e.nPcZone, e.nPcDst);
}

}  // namespace

void ForgetAlarmSchedules() {
    Schedules().Forget();
    Rules().Forget();
}

bool MakeAlarmFromEvent(int nUserID, const tagDeviceEventInfo& e, tagAlarmInfo& a) {
    std::memset(&a, 0, sizeof a);
    tagAlarmRuleInfo rule{};
    if (!FindRule(nUserID, e, rule)) return false;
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

// 1,000 sensor events through the rules' evaluation (the rule row by its
// key, the rule's schedule as kept between events, the alarm record built
// and sent to a window standing for the alarm pane), measured against the
// same 1,000 keyed Alarm-row look-ups through the data layer alone, in the
// same run; and once more with the schedule read for every event. The
// frame's dispatch and the pane's own work are not part of any.
#include <zyvtest/ScratchFolder.h>

#include <alarmconsole/AlarmRuleEvaluation.h>
#include <alarms/AlarmRecords.h>
#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <win/roots.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kEvents = 1000, kDevice = 10, kTime = 1797242400;  // a Monday, 10:00 UTC

CTalvoraApp& App() {
    static CTalvoraApp app;
    return app;
}

class CountingWnd : public CWnd {
public:
    long alarms = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ALARMRECORD) {
            ++alarms;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

template <class RS, class Fn>
int Add(Fn&& fn) {
    RS rs(&App().m_dbSetup);
    rs.m_strFilter = "1 = 0";
    rs.Open();
    rs.AddNew();
    fn(rs);
    rs.Update();
    const int key = rs.GetInsertedKey();
    rs.Close();
    return key;
}

struct Setup {
    bool ok = false;
    CountingWnd pane;
};

Setup& Made() {
    static Setup s;
    static bool once = [] {
        const std::string root = zyvtest::NewScratchFolder("talvora-rules-bench");
        setenv("ZYV_ROOT", root.c_str(), 1);
        zyv::ResetRoots();
        if (!AfxWinInit()) return false;
        clientdb::ConnectStrings c;
        std::string err;
        if (!clientdb::EnsureInstallationDatabases(c, err)) return false;
        _strSetupDBConnect = c.setup.c_str();
        _UserInfo.UserID = 1;
        if (!App().m_dbSetup.OpenEx(_strSetupDBConnect)) return false;
        const int schedule = Add<CRSWorkingHours>([](CRSWorkingHours& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "Днём";
        });
        Add<CRSSubWorkingHours>([&](CRSSubWorkingHours& rs) {
            rs.m_WorkingHoursID = schedule;
            rs.m_FormDayOfWeek = rs.m_ToDayOfWeek = 2;
            rs.m_FromHour = 8;
            rs.m_ToHour = 20;
        });
        // Rules of the other inputs, so the key picks one of several.
        for (int ch = 1; ch <= 16; ++ch)
            Add<CRSAlarm>([&](CRSAlarm& rs) {
                rs.m_UserID = 1;
                rs.m_Use = 1;
                rs.m_DeviceID = kDevice;
                rs.m_EventItemID = 25;
                rs.m_EventChannelNumber = ch;
                rs.m_WorkingHoursID = schedule;
                rs.m_Priority = 1;
            });
        return s.pane.CreateEx(0, nullptr, "pane", WS_POPUP, CRect(0, 0, 20, 20), nullptr, 0) != FALSE;
    }();
    s.ok = once;
    return s;
}

tagDeviceEventInfo Event(int i) {
    tagDeviceEventInfo e;
    std::memset(&e, 0, sizeof e);
    e.nUserID = 1;
    e.nPcTime = kTime + i % 3600;
    e.nEventCode = 25;
    e.nDeviceID = kDevice;
    e.nChannel = 1 + i % 16;
    std::strcpy(e.szEventText, "Вход датчика включён");
    std::strcpy(e.szDeviceName, "NVR");
    return e;
}

void BM_RuleEvaluation(benchmark::State& state) {
    Setup& s = Made();
    if (!s.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    const long before = s.pane.alarms;
    for (auto _ : state)
        for (int i = 0; i < kEvents; ++i) RaiseAlarmFromEvent(1, Event(i), s.pane.GetSafeHwnd());
    if (s.pane.alarms - before != static_cast<long>(state.iterations()) * kEvents)
        state.SkipWithError("alarms missing");
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// The same with the schedule read again for every event (as before the
// schedules were kept): the rule, the schedule's existence and its ranges.
void BM_RuleEvaluationReadingTheSchedule(benchmark::State& state) {
    Setup& s = Made();
    if (!s.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state)
        for (int i = 0; i < kEvents; ++i) {
            ForgetAlarmSchedules();
            RaiseAlarmFromEvent(1, Event(i), s.pane.GetSafeHwnd());
        }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// The keyed look-ups alone.
void BM_KeyedLookups(benchmark::State& state) {
    Setup& s = Made();
    if (!s.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    long found = 0;
    for (auto _ : state)
        for (int i = 0; i < kEvents; ++i) {
            const tagDeviceEventInfo e = Event(i);
            CRSAlarm rs(&App().m_dbSetup);
            rs.m_strFilter.Format(
                "[UserID] = %d AND [DeviceID] = %d AND [EventItemID] = %d AND [EventChannelNumber] = %d", 1,
                e.nDeviceID, e.nEventCode, e.nChannel);
            if (rs.Open() && !rs.IsEOF()) ++found;
            rs.Close();
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kEvents);
}

BENCHMARK(BM_RuleEvaluation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuleEvaluationReadingTheSchedule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyedLookups)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

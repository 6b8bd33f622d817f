// The alarm rules at work, on four cameras of the test device plug-in shown
// on tiles of the real frame (TileEventWorld.h); each camera's sensor input 1
// has a rule in use under a schedule of the whole week, and every camera has
// rules of fifteen other inputs, so the key picks one of several.
//
// - Through the frame: 1,000 sensor events raised on the plug-in go through
//   the tiles, the frame's dispatch (the normal-event pane's copy first) and
//   the rule evaluation to the alarm pane's window; timed from the first
//   event raised to the last alarm at that window. The panes' windows take
//   the records and do nothing more (their own work has benchmarks of its
//   own); a second run lets the normal-event pane journal and list its copy.
// - The evaluation alone: the same 1,000 events handed straight to it, with
//   the rules and schedule kept between events and with them read for each.
// - The baseline: the same 1,000 keyed Alarm-row look-ups through the data
//   layer alone, in the same run.
#include "TileEventWorld.h"

#include <alarmconsole/AlarmRuleEvaluation.h>
#include <alarms/AlarmRecords.h>
#include <alarms/DialogDockWindow2.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

using namespace tileworld;

constexpr int kEvents = 1000, kSensorOn = 25, kInputs = 16;
using Clock = std::chrono::steady_clock;

// A pane window's own procedure with a tap in front of it: the tap counts the
// records of its message and passes them on only when asked to.
struct PaneTap {
    UINT message;
    WNDPROC own = nullptr;
    HWND window{};
    bool pass = false;
    long seen = 0, wrong = 0;
};
PaneTap g_alarmTap{WM_ALARMRECORD}, g_eventTap{WM_NORMALEVENT};

template <PaneTap* T>
LRESULT CALLBACK TapProc(HWND h, UINT m, WPARAM wParam, LPARAM lParam) {
    if (m == T->message) {
        ++T->seen;
        if (T == &g_alarmTap) {
            const auto* a = reinterpret_cast<const tagAlarmInfo*>(wParam);
            if (!a || a->EventItemID != kSensorOn || a->EventChannelNumber != 1 || a->UserID != 1) ++T->wrong;
        }
        if (!T->pass) return 0;
    }
    return CallWindowProc(T->own, h, m, wParam, lParam);
}

template <PaneTap* T>
void Tap(HWND window) {
    T->window = window;
    T->own = reinterpret_cast<WNDPROC>(SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TapProc<T>)));
}
void Untap(PaneTap& t) {
    if (t.window && t.own) SetWindowLongPtr(t.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(t.own));
    t.window = HWND{};
}

template <class RS, class Fn>
int Add(CDatabase& db, Fn&& fn) {
    RS rs(&db);
    rs.m_strFilter = "1 = 0";
    rs.Open();
    rs.AddNew();
    fn(rs);
    rs.Update();
    const int key = rs.GetInsertedKey();
    rs.Close();
    return key;
}

bool AddRules(World& w) {
    CDatabase& db = w.app.m_dbSetup;
    const int schedule = Add<CRSWorkingHours>(db, [](CRSWorkingHours& rs) {
        rs.m_UserID = 1;
        rs.m_Name = "Всегда";
    });
    for (int day = 1; day <= 7; ++day)
        Add<CRSSubWorkingHours>(db, [&](CRSSubWorkingHours& rs) {
            rs.m_WorkingHoursID = schedule;
            rs.m_FormDayOfWeek = rs.m_ToDayOfWeek = day;
            rs.m_FromHour = rs.m_FromMinute = rs.m_ToMinute = 0;
            rs.m_ToHour = 24;
        });
    for (int device : w.devices)
        for (int input = 1; input <= kInputs; ++input)
            Add<CRSAlarm>(db, [&](CRSAlarm& rs) {
                rs.m_UserID = 1;
                rs.m_Mode = 1;
                rs.m_Use = 1;
                rs.m_DeviceID = device;
                rs.m_ModelID = kModel;
                rs.m_EventItemID = kSensorOn;
                rs.m_EventChannelNumber = input;
                rs.m_WorkingHoursID = schedule;
                rs.m_Priority = 1;
            });
    return schedule > 0;
}

World& TheWorld() {
    static World& w = [&]() -> World& {
        World& made = tileworld::TheWorld("talvora-rules-bench", 0);
        if (made.ok) made.ok = AddRules(made);
        if (made.ok) {
            made.frame->SyncAlarmFilters();
            CDialogDockWindow2* alarms = made.frame->GetAlarmPane();
            made.ok = alarms && alarms->GetSafeHwnd() && made.pane->GetSafeHwnd();
            if (made.ok) {
                Tap<&g_alarmTap>(alarms->GetSafeHwnd());
                Tap<&g_eventTap>(made.pane->GetSafeHwnd());
            }
        }
        return made;
    }();
    return w;
}

// Raises kEvents sensor events across the cameras from a thread of its own,
// pumps the frame's messages until the alarm pane's window has had them all,
// and returns the seconds from the first event to that; negative when
// alarms went missing or carried the wrong signal.
double RaiseAndWait(World& w) {
    // The plug-in's control, looked up once as a device's code is there once.
    using Control = int (*)(const char*, int, int, int);
    static const Control control = zyvtest::LoadedFunction<Control>(zyvtest::TestDevicePlugin(), "ZyvTestDPControl");
    if (!control) {
        std::fprintf(stderr, "the test plug-in's controls are not reachable (set ZYV_BIN_DIR)\n");
        return -1;
    }
    const long target = g_alarmTap.seen + kEvents;
    const long wrong = g_alarmTap.wrong;
    const Clock::time_point start = Clock::now();
    std::thread device([&] {
        for (int i = 0; i < kEvents; ++i) control(w.addresses[size_t(i % kCameras)].c_str(), 17, kSensorOn, 1);
    });
    const bool all = zyvtest::PumpMessagesUntil([&] { return g_alarmTap.seen >= target; }, 2400);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    device.join();
    zyvtest::PumpMessagesUntil([&] { return g_alarmTap.seen >= target; }, 400);
    if (g_alarmTap.seen != target || g_alarmTap.wrong != wrong)
        std::fprintf(stderr, "alarms %ld of %d (%ld with another signal), normal events %ld\n",
                     g_alarmTap.seen - (target - kEvents), kEvents, g_alarmTap.wrong - wrong, g_eventTap.seen);
    return all && g_alarmTap.seen == target && g_alarmTap.wrong == wrong ? seconds : -1;
}

void RunThroughFrame(benchmark::State& state, bool normalPaneWorks) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    g_eventTap.pass = normalPaneWorks;
    for (auto _ : state) {
        const long events = g_eventTap.seen;
        const double s = RaiseAndWait(w);
        if (s < 0) {
            state.SkipWithError("the alarm pane did not get every alarm");
            break;
        }
        if (g_eventTap.seen - events != kEvents) {
            state.SkipWithError("the normal-event pane did not get every event");
            break;
        }
        state.SetIterationTime(s);
    }
    g_eventTap.pass = false;
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_SensorsThroughFrameToAlarmPane(benchmark::State& state) { RunThroughFrame(state, false); }
void BM_SensorsThroughFrameWithNormalEventPaneAtWork(benchmark::State& state) { RunThroughFrame(state, true); }

tagDeviceEventInfo Event(const World& w, int i) {
    tagDeviceEventInfo e;
    std::memset(&e, 0, sizeof e);
    e.nUserID = 1;
    e.nPcTime = kTime + i % 3600;
    e.nEventCode = kSensorOn;
    e.nDeviceID = w.devices[size_t(i % kCameras)];
    e.nChannel = 1;
    std::strcpy(e.szEventText, "Вход датчика");
    std::strcpy(e.szDeviceName, "Камера у ворот");
    std::strcpy(e.szChannelText, "Вход датчика 1");
    return e;
}

void RunEvaluation(benchmark::State& state, bool readSchedule) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    const long before = g_alarmTap.seen;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kEvents; ++i) {
            if (readSchedule) ForgetAlarmSchedules();
            RaiseAlarmFromEvent(1, Event(w, i), g_alarmTap.window);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (g_alarmTap.seen - before != static_cast<long>(state.iterations()) * kEvents)
        state.SkipWithError("alarms missing");
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_RuleEvaluation(benchmark::State& state) { RunEvaluation(state, false); }
void BM_RuleEvaluationReadingTheSchedule(benchmark::State& state) { RunEvaluation(state, true); }

// The keyed look-ups alone.
void BM_KeyedLookups(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    long found = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kEvents; ++i) {
            const tagDeviceEventInfo e = Event(w, i);
            CRSAlarm rs(&w.app.m_dbSetup);
            rs.m_strFilter.Format(
                "[UserID] = %d AND [DeviceID] = %d AND [EventItemID] = %d AND [EventChannelNumber] = %d", 1,
                e.nDeviceID, e.nEventCode, e.nChannel);
            if (rs.Open() && !rs.IsEOF()) ++found;
            rs.Close();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (found != static_cast<long>(state.iterations()) * kEvents) state.SkipWithError("rules missing");
    state.SetItemsProcessed(state.iterations() * kEvents);
}

BENCHMARK(BM_SensorsThroughFrameToAlarmPane)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();
BENCHMARK(BM_KeyedLookups)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();
BENCHMARK(BM_RuleEvaluation)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();
BENCHMARK(BM_RuleEvaluationReadingTheSchedule)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();
BENCHMARK(BM_SensorsThroughFrameWithNormalEventPaneAtWork)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Untap(g_alarmTap);
    Untap(g_eventTap);
    EndWorld(TheWorld());
    return 0;
}

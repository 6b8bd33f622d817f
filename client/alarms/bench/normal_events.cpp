// Device events from four cameras of the test device plug-in, each shown on
// a tile of the real frame's main view: the plug-in raises motion on the
// camera (from a thread of its own, as a device's thread does), the manager
// hands it to the tile on the user-interface thread, the tile reports it to
// the frame, whose dispatch passes it to the normal-event pane, which
// filters, journals and lists it; the data file already holds 9,000
// NormalEvent rows. Timed from the first event raised to the last one's row
// key in the pane. The baseline inserts the same rows with their keys
// straight through the wrapper, by the call the pane makes. A third run
// raises 1,000 events a second and tells how far the pane falls behind.
#include "TileEventWorld.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

using namespace tileworld;

constexpr int kEvents = 1000, kExistingRows = 9000;
constexpr int kCode = 19;  // motion on the tile's camera
const char* const kFile = kJournalFile;

using Clock = std::chrono::steady_clock;

World& TheWorld() { return tileworld::TheWorld("talvora-events-bench", kExistingRows); }

// The newest row's key the pane holds, as the runs leave it.
int& LastKey() {
    static int key = kExistingRows;
    return key;
}

int NewestKey(World& w) { return w.pane->m_dataEventList.empty() ? 0 : w.pane->m_dataEventList.front().nZero; }

// Raises kEvents motions across the cameras, one every `gap` (none: as fast
// as the plug-in takes them) from a thread of its own, pumps the frame's
// messages until the pane holds the last one's row, and returns the seconds
// from the first event to that; negative when events went missing.
double RaiseAndWait(World& w, std::chrono::microseconds gap) {
    const int target = LastKey() + kEvents;
    const Clock::time_point start = Clock::now();
    std::thread device([&] {
        for (int i = 0; i < kEvents; ++i) {
            if (gap.count() > 0) std::this_thread::sleep_until(start + gap * i);
            zyvtest::TestDeviceControl(w.addresses[size_t(i % kCameras)], 3, kCode, 1);
        }
    });
    const bool all = zyvtest::PumpMessagesUntil([&] { return NewestKey(w) >= target; }, 2400);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    device.join();
    // Whatever came late still lands before the next run starts.
    zyvtest::PumpMessagesUntil([&] { return NewestKey(w) >= target; }, 400);
    LastKey() = NewestKey(w);
    return all && LastKey() == target ? seconds : -1;
}

// gap 0: as fast as the path takes them; 1 ms: 1,000 events a second for a
// second, which the pane keeps up with when the last one's row is in shortly
// after it was raised.
void RunTiles(benchmark::State& state, std::chrono::microseconds gap) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        const double s = RaiseAndWait(w, gap);
        if (s < 0) {
            state.SkipWithError("the pane did not journal every event");
            return;
        }
        state.SetIterationTime(s);
        if (gap.count() == 0) state.counters["events_per_s"] = kEvents / s;
        else state.counters["behind_ms"] = (s - (kEvents - 1) * std::chrono::duration<double>(gap).count()) * 1000.0;
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_TilesThroughFrameIntoPane(benchmark::State& state) { RunTiles(state, std::chrono::microseconds(0)); }
void BM_TilesAtThousandASecond(benchmark::State& state) { RunTiles(state, std::chrono::microseconds(1000)); }

void BM_DirectInsert(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    CADOHistory history;
    history.SetFolder(_strDataFolder);
    CADODataBase data;
    history.OpenDataFile(data, kFile);
    long n = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kEvents; ++i, ++n) {
            std::vector<zyv::db::BoundValue> v;
            for (int x : {1, 1, 1, kTime + int(n), 180, 0, kTime + int(n), 180, 0, kCode, 1, 1})
                v.push_back(zyv::db::BoundValue::OfInt(x));
            v.push_back(zyv::db::BoundValue::OfText("Ворота"));
            benchmark::DoNotOptimize(data.InsertRow(
                "INSERT INTO NormalEvent (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, DeviceTime, "
                "DeviceTimezone, DeviceDST, EventItemID, DeviceID, EventChannelNumber, EventChannelName) "
                "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                std::move(v), "NormalEventID"));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
    // The pane's next key follows the rows written here.
    LastKey() += int(n);
}

BENCHMARK(BM_TilesThroughFrameIntoPane)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();
BENCHMARK(BM_DirectInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();
BENCHMARK(BM_TilesAtThousandASecond)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndWorld(TheWorld());
    return 0;
}

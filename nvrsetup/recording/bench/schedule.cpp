// The schedule page's two database works on a 64-camera NVR whose cameras
// all have a full week (336 half hours, four modes each), on the PostgreSQL
// server of ZYV_PG_* over loopback, each beside its baseline on the same
// connection:
// - saving one camera's week (the schedule row, the old slots deleted, 336
//   slot rows, one transaction) against the same delete and 336 rows through
//   one prepared INSERT in one transaction;
// - loading the page's rows (every camera with its schedule and slots, and
//   the camera mappings) against plain SELECTs of the same tables' rows.
#include <recording/RecordingData.h>

#include <nvrcatalog/NvrCatalog.h>

#include <benchmark/benchmark.h>

#include "CatalogBench.h"

#include <string>
#include <vector>

namespace {

using namespace catalogbench;
using zyv::db::BoundValue;

constexpr int kCameras = 64;
constexpr int kModesPerCamera = 4;
constexpr int kModel = (6 << 15) | 1;

// The first mode id of a camera (mapping ids and mode ids are given here).
int FirstMode(int camera) { return (camera - 1) * kModesPerCamera + 1; }

bool Prepare() {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    ready = 0;
    CADODataBase db;
    if (!MakeCatalogs(kCameras, db)) return false;
    db.BeginTransaction();
    bool ok = true;
    for (int c = 1; c <= kCameras && ok; ++c) {
        CString sql;
        sql.Format("INSERT INTO Device (DeviceID, NVRID, Name, DeviceModelID, VideoFormat) VALUES (%d, 1, "
                   "'server %d', %d, 13)",
                   c, c, kModel);
        ok = db.Execute(sql);
        sql.Format("INSERT INTO CameraMapping (CameraMappingID, CameraMappingNumber, Name, Description, NVRID, "
                   "DeviceID, CameraID, SendMessage) VALUES (%d, %d, 'camera %d', '', 1, %d, %d, 1)",
                   c, c, c, c, c);
        ok = ok && db.Execute(sql);
        for (int m = 0; m < kModesPerCamera && ok; ++m) {
            sql.Format("INSERT INTO RecordingMode (RecordingModeID, NVRID, DeviceModelID, CameraMappingID, Name, "
                       "Description, NormalRecording) VALUES (%d, 1, %d, %d, 'mode %d', '', 1)",
                       FirstMode(c) + m, kModel, c, m);
            ok = db.Execute(sql);
        }
        sql.Format("INSERT INTO RecordingSchedule (RecordingScheduleID, CameraMappingID, ActiveRecordingSchedule) "
                   "VALUES (%d, %d, 1)",
                   c, c);
        ok = ok && db.Execute(sql);
        for (int s = 0; s < kScheduleSlots && ok; ++s)
            ok = db.Execute("INSERT INTO SubRecordingScheduleMode (RecordingScheduleID, DayOfWeekIndex, TimeIndex, "
                            "RecordingMode, RecordingModeID) VALUES (?, ?, ?, 1, ?)",
                            std::vector<BoundValue>{BoundValue::OfInt(c), BoundValue::OfInt(s / kScheduleTimes + 1),
                                                    BoundValue::OfInt(s % kScheduleTimes + 1),
                                                    BoundValue::OfInt(FirstMode(c) + (s / 12) % kModesPerCamera)});
    }
    if (!ok || !db.CommitTransaction()) return false;
    ready = 1;
    return true;
}

bool Open(benchmark::State& state, CADODataBase& db) {
    if (!Prepare() || !db.Open(SetupConnectString(Source().c_str(), "sa", kPassword))) {
        state.SkipWithError("PostgreSQL not available");
        return false;
    }
    return true;
}

// Camera 1's week as the page holds it after a stroke: every half hour a mode.
CAMERA_SCHEDULE_INFO FullWeek(CRecordingData& data, int shift) {
    std::vector<CAMERA_SCHEDULE_INFO> rows = data.LoadCameraRows(1, 1);
    CAMERA_SCHEDULE_INFO row = rows.empty() ? CAMERA_SCHEDULE_INFO::New(1) : rows.front();
    for (int d = 1; d <= kScheduleDays; ++d)
        for (int t = 1; t <= kScheduleTimes; ++t) {
            SCHEDULE_SLOT_INFO& s = row.Slot(d, t);
            s.RecordingMode = 1;
            s.RecordingModeID = FirstMode(1) + (d + t + shift) % kModesPerCamera;
        }
    return row;
}

void BM_SaveFullWeek(benchmark::State& state) {
    CADODataBase db;
    if (!Open(state, db)) return;
    CRecordingData data(&db);
    int shift = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CAMERA_SCHEDULE_INFO row = FullWeek(data, ++shift), stored{};
        state.ResumeTiming();
        bool hadStored = false;
        if (!data.SaveSchedule(row, stored, hadStored)) {
            state.SkipWithError(data.LastError().GetString());
            return;
        }
    }
}

void BM_SameSlotsOnePreparedInsert(benchmark::State& state) {
    CADODataBase db;
    if (!Open(state, db)) return;
    int shift = 0;
    for (auto _ : state) {
        ++shift;
        bool ok = db.BeginTransaction() &&
                  db.Execute("DELETE FROM SubRecordingScheduleMode WHERE RecordingScheduleID = ?",
                             std::vector<BoundValue>{BoundValue::OfInt(1)});
        for (int s = 0; s < kScheduleSlots && ok; ++s) {
            const int d = s / kScheduleTimes + 1, t = s % kScheduleTimes + 1;
            ok = db.Execute("INSERT INTO SubRecordingScheduleMode (RecordingScheduleID, DayOfWeekIndex, TimeIndex, "
                            "RecordingMode, RecordingModeID) VALUES (?, ?, ?, 1, ?)",
                            std::vector<BoundValue>{BoundValue::OfInt(1), BoundValue::OfInt(d), BoundValue::OfInt(t),
                                                    BoundValue::OfInt(FirstMode(1) + (d + t + shift) % kModesPerCamera)});
        }
        if (!ok || !db.CommitTransaction()) {
            state.SkipWithError(db.GetLastErrorString().GetString());
            return;
        }
    }
}

void BM_LoadPage(benchmark::State& state) {
    CADODataBase db;
    if (!Open(state, db)) return;
    CRecordingData data(&db);
    for (auto _ : state) {
        std::vector<CAMERA_SCHEDULE_INFO> rows = data.LoadCameraRows(1, kCameras);
        std::vector<CAMERA_MAPPING_INFO> mappings = data.LoadCameraMappings(1);
        if (data.Failed() || rows.size() != static_cast<size_t>(kCameras) || mappings.size() != rows.size() ||
            rows.back().Slot(kScheduleDays, kScheduleTimes).RecordingModeID <= 0) {
            state.SkipWithError("the page's rows were not read");
            return;
        }
        benchmark::DoNotOptimize(rows.data());
    }
}

// Every row the page reads, every column of it, through plain SELECTs.
void BM_SameRowsPlainSelects(benchmark::State& state) {
    CADODataBase db;
    if (!Open(state, db)) return;
    const char* const tables[] = {"CameraMapping", "Device", "RecordingSchedule", "SubRecordingScheduleMode",
                                  "CameraMapping"};
    for (auto _ : state) {
        long long sum = 0;
        for (const char* table : tables) {
            CADORecordSet rs;
            if (!db.OpenRecordSet((std::string("SELECT * FROM ") + table).c_str(), rs)) {
                state.SkipWithError(db.GetLastErrorString().GetString());
                return;
            }
            // The names and texts as text, the numbers as numbers, as the page reads them.
            std::vector<bool> text;
            for (int f = 0; f < rs.GetFieldCount(); ++f) {
                const CString name = rs.GetFieldName(f);
                text.push_back(name.CompareNoCase("Name") == 0 || name.CompareNoCase("Description") == 0 ||
                               name.CompareNoCase("Connection") == 0);
            }
            for (; !rs.IsEOF(); rs.MoveNext())
                for (size_t f = 0; f < text.size(); ++f) {
                    if (text[f]) {
                        sum += rs.GetString(static_cast<int>(f)).GetLength();
                    } else {
                        sum += rs.GetLong(static_cast<int>(f));
                    }
                }
        }
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(BM_SameSlotsOnePreparedInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFullWeek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameRowsPlainSelects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

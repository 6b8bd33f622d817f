// Assigning one camera to a channel (mapping, mapping device, sensor and
// relay mappings, four recording modes with their event links, the schedule
// and its 336 half hours: about 350 statements in one transaction) on the
// PostgreSQL server of ZYV_PG_* over loopback, against its baseline: the
// same number of rows inserted with one prepared statement in one
// transaction, through the same wrapper.
#include <quorlan/CameraAssign.h>

#include <nvrcatalog/NvrCatalog.h>

#include <benchmark/benchmark.h>

#include "CatalogBench.h"

#include <string>
#include <vector>

namespace {

using namespace catalogbench;

// The value is 196609: vendor code 6 in the bits from 15 up (6 * 32768 = 196608) and model number
// 1 below them.
constexpr int kModel = (6 << 15) | 1;

// Builds the catalogs once per process and remembers the outcome: -1 is not tried, 0 failed, 1
// ready. The library may call a benchmark function several times while it settles the number of
// rounds, and ready goes to 0 before the work starts, so an early return makes later calls give up
// at once instead of building again.
bool Prepare() {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    ready = 0;
    CADODataBase db;
    if (!MakeCatalogs(16, db)) return false;
    const std::string m = std::to_string(kModel);
    // The model goes in before the device that names it, and the device before its camera. Device
    // 40 and the camera name 'Port 1' must stay equal to deviceId and cameraEntry in
    // BM_AssignOneCamera.
    const std::string rows[] = {
        "INSERT INTO DeviceModel (ID, DeviceModelID, Name, NumberOfCameras) VALUES (1, " + m + ", 'VS-2', 2)",
          "INSERT INTO DeviceModelVideo (DeviceModelID, ResolutionDefault, QualityDefault, FrameRateDefault, "
          "BitRateDefault, CompressionDefault) VALUES (" + m + ", 5, 4, 20, 2048, 7)",
          "INSERT INTO Event (DeviceModelID, EventItemID) VALUES (" + m + ", 19), (" + m + ", 21), (" + m + ", 25), (" +
              m + ", 29)",
          "INSERT INTO Device (DeviceID, NVRID, Name, DeviceModelID, VideoFormat) VALUES (40, 1, 'bench', " + m +
              ", 13)",
          std::string("INSERT INTO Camera (CameraID, DeviceID, Name, CameraNumber) VALUES (401, 40, 'Port 1', 1)")};
    for (const std::string& sql : rows)
        if (!db.Execute(sql.c_str())) return false;
    ready = 1;
    return true;
}

void BM_AssignOneCamera(benchmark::State& state) {
    CADODataBase db;
    if (!OpenPreparedSetup(Prepare(), db, state)) return;
    CameraAssignRequest r;
    r.nvrId = 1;
    r.channel = 1;
    r.deviceId = 40;
    r.mappingName = "bench";
    r.cameraEntry = "Port 1";
    r.sensorEntry = "Sensor Input 1";
    r.relayEntry = "Relay Output 1";
    CCameraAssignment a(&db);
    for (auto _ : state) {
        CAMERA_MAPPING_INFO row{};
        std::vector<SetupChangeNotice> notices;
        if (!a.AssignCamera(r, row, notices)) {
            state.SkipWithError(a.LastError().GetString());
            return;
        }
        // The assignment is undone outside the measured time, so that channel 1 is free again for
        // the next round. row.CameraMappingID is the key AssignCamera has just filled in; the
        // three deletes have no WHERE and empty their tables.
        state.PauseTiming();
        CString sql;
        sql.Format("EXEC RemoveDBCameraMapping %d", row.CameraMappingID);
        db.Execute(sql);
        db.Execute("DELETE FROM SensorInputMapping");
        db.Execute("DELETE FROM RelayOutputMapping");
        db.Execute("DELETE FROM CameraMappingDevice");
        state.ResumeTiming();
    }
}

void BM_SameRowsOnePreparedInsert(benchmark::State& state) {
    CADODataBase db;
    if (!OpenPreparedSetup(Prepare(), db, state)) return;
    using zyv::db::BoundValue;
    for (auto _ : state) {
        db.BeginTransaction();
        // These are the 336 half hours (7 days of 48) and 16 rows more. Row 0 gives day 1, time 1;
        // row 335 gives day 7, time 48; row 351 gives day 8, time 16, so no pair repeats within a
        // round.
        for (int i = 0; i < 352; ++i)
            db.Execute("INSERT INTO SubRecordingScheduleMode (RecordingScheduleID, DayOfWeekIndex, TimeIndex, "
                       "RecordingMode, RecordingModeID) VALUES (?, ?, ?, 1, ?)",
                       std::vector<BoundValue>{BoundValue::OfInt(99999), BoundValue::OfInt(i / 48 + 1),
                                               BoundValue::OfInt(i % 48 + 1), BoundValue::OfInt(1)});
        db.CommitTransaction();
        // The id 99999 marks this benchmark's rows, so the untimed delete finds them and the table
        // does not grow from round to round.
        state.PauseTiming();
        db.Execute("DELETE FROM SubRecordingScheduleMode WHERE RecordingScheduleID = 99999");
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_SameRowsOnePreparedInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssignOneCamera)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

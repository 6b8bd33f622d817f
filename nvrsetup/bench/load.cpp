// The data load after the login (the NVR's rows, the mapping clean-ups and
// the custom captions) for an NVR of 64 channels with 500 registered devices,
// on the PostgreSQL server of ZYV_PG_* over loopback, against its baseline:
// one SELECT of each table the load reads, through the same wrapper.
#include <quorlan/SetupData.h>

#include <nvrcatalog/NvrCatalog.h>

#include <benchmark/benchmark.h>

#include "CatalogBench.h"

#include <cstdlib>
#include <string>

namespace {

using namespace catalogbench;


// Fills the catalogs once per process. ready is -1 before the first call and 0 from its start
// until the rows are committed, so a failed first try is not repeated.
bool Prepare() {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    ready = 0;
    if (Env("ZYV_PG_PORT").empty()) return false;
    const std::string admin = AdminConnect();
    nvrcatalog::Seed seed;
    seed.channels = 64;
    seed.adminPassword = "bench";
    std::string error;
    if (!nvrcatalog::CreateNvrCatalogs(admin, kPassword, seed, error)) return false;
    CADODataBase db;
    if (!db.Open(SetupConnectString(Source().c_str(), "sa", kPassword))) return false;
    // One transaction around the 596 inserts (500 devices, 64 mappings, 32 device links) saves a
    // commit for each of them.
    db.BeginTransaction();
    for (int d = 1; d <= 500; ++d) {
        CString sql;
        sql.Format("INSERT INTO Device (DeviceID, NVRID, Name, DeviceModelID) VALUES (%d, 1, 'device %d', 257)", d, d);
        db.Execute(sql);
    }
    // 64 channels on 32 devices of two cameras each.
    for (int ch = 1; ch <= 64; ++ch) {
        // The division pairs the channels: 1 and 2 give device 1, 63 and 64 give device 32.
        // Devices 33 to 500 stay registered without a channel.
        const int device = (ch + 1) / 2;
        CString sql;
        sql.Format(
            "INSERT INTO CameraMapping (CameraMappingNumber, Name, Description, NVRID, DeviceID, CameraID, "
            "SendMessage) VALUES (%d, 'channel %d', '', 1, %d, %d, %d)",
            ch, ch, device, ch, ch % 2);
        db.Execute(sql);
        // The odd channel is the first of its device's pair, so a mapped device gets one
        // CameraMappingDevice row and not two.
        if (ch % 2) {
            sql.Format("INSERT INTO CameraMappingDevice (NVRID, DeviceID) VALUES (1, %d)", device);
            db.Execute(sql);
        }
    }
    db.CommitTransaction();
    ready = 1;
    return true;
}

// The catalogs are opened before the loop, so a round times LoadRows without the connecting.
// Nothing restores the rows between rounds: what the clean-ups change in the first one, the later
// ones find already changed.
void BM_LoadWithCleanUps(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("PostgreSQL not available");
        return;
    }
    CNvrSetupData data;
    if (!data.OpenDatabases(Source().c_str(), "sa", kPassword)) {
        state.SkipWithError("catalogs do not open");
        return;
    }
    for (auto _ : state) data.LoadRows("");
    benchmark::DoNotOptimize(_NVRInfo.NumberOfCameras);
}

void BM_OneSelectOfEachTable(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("PostgreSQL not available");
        return;
    }
    CADODataBase db;
    if (!db.Open(SetupConnectString(Source().c_str(), "sa", kPassword))) {
        state.SkipWithError("catalog does not open");
        return;
    }
    for (auto _ : state) {
        // Device is not in the list, so its 500 rows add nothing to the baseline. rs lives for one
        // table, which ends each result before the next query.
        for (const char* table :
             {"NVR", "NVRSoftware", "NVRModel", "CameraMappingDevice", "CameraMapping", "CustomCaption"}) {
            CADORecordSet rs;
            db.OpenRecordSet((std::string("SELECT * FROM ") + table).c_str(), rs);
            benchmark::DoNotOptimize(rs.GetRecordCount());
        }
    }
}

}  // namespace

// Benchmarks run in the order of registration by default, so the selects read the tables as
// Prepare left them, before the load's clean-ups run.
BENCHMARK(BM_OneSelectOfEachTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithCleanUps)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// The storage page's totals (one drive in use, its recorded size summed from
// the file catalog) over 1,000,000 DeviceRecord rows, on the PostgreSQL
// server of ZYV_PG_* over loopback, against its baseline: the same SUM query
// run directly through ODBC.
#include <quorlan/SetupData.h>
#include <quorlan/StoragePage.h>

#include <nvrcatalog/NvrCatalog.h>
#include <win/roots.h>

#include <benchmark/benchmark.h>

#include "CatalogBench.h"

#include "odbc/direct.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include "zyvtest/ScratchFolder.h"

namespace {

using namespace catalogbench;

// In decimal this is 2882343476, above the signed 32-bit limit of 2147483647, hence the long long
// here and the %lld in Prepare. It must stay equal to the ABCD1234 written into drives.map.
constexpr long long kSerial = 0xABCD1234LL;

// Sets up the root, the drive map and the file catalog once per process; a failed first try leaves
// ready at 0 and is not repeated. The root is set and reset before InstallRoot is asked, so that
// the map is written under the scratch folder.
bool Prepare() {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    ready = 0;
    if (Env("ZYV_PG_PORT").empty()) return false;
    // A root of its own with a drive map that gives D: its serial.
    const std::string root = zyvtest::NewScratchFolderRemovedAtExit("quorlan-storage-bench");
    std::filesystem::create_directories(root + "/d");
    setenv("ZYV_ROOT", root.c_str(), 1);
    zyv::ResetRoots();
    std::filesystem::create_directories(zyv::InstallRoot());
    // The stream is a temporary, closed at the end of this statement, so the map is complete on
    // disk before the benchmark uses it.
    std::ofstream(zyv::InstallRoot() + "/drives.map") << "D:\tfixed\t" << root << "/d\tData\tABCD1234\text4\n";
    const std::string admin = AdminConnect();
    nvrcatalog::Seed seed;
    seed.adminPassword = "bench";
    std::string error;
    if (!nvrcatalog::CreateNvrCatalogs(admin, kPassword, seed, error)) return false;
    CADODataBase files;
    if (!files.Open(FileConnectString(Source().c_str(), "sa", kPassword))) return false;
    // A million recorded files, a tenth of them on D:.
    CString sql;
    // Each %% becomes one % in the SQL. Rows 10, 20 and so on get kSerial, 100,000 in all with
    // sizes adding up to 104,857,600,000; the others get a DiskID from 0 to 6, which the sum for
    // D: has to pass over.
    sql.Format("INSERT INTO DeviceRecord (DiskID, DeviceID, CameraNumber, FileName, FileSize) SELECT CASE WHEN n %% 10 "
               "= 0 THEN %lld ELSE n %% 7 END, 1, 1, 'f', 1048576 FROM generate_series(1, 1000000) AS n",
               kSerial);
    if (!files.Execute(sql)) return false;
    // Fresh statistics let the server plan for the million new rows. The result is not tested,
    // since the rows are complete without them.
    files.Execute("ANALYZE DeviceRecord");
    ready = 1;
    return true;
}

void BM_StorageTotals(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("PostgreSQL not available");
        return;
    }
    CADODataBase files;
    if (!files.Open(FileConnectString(Source().c_str(), "sa", kPassword))) {
        state.SkipWithError("catalog does not open");
        return;
    }
    // The struct is cleared first, so the fields not set below are zero. The name D: is what ties
    // this drive to the serial in the map, and through it to the rows Prepare made.
    tagDiskInfo d;
    std::memset(&d, 0, sizeof d);
    d.DiskUse = 1;
    d.AllocatedSpace = 1 << 20;
    std::strcpy(d.DiskName, "D:");
    const std::vector<tagDiskInfo> drives{d};
    for (auto _ : state) {
        StorageTotals t = ComputeStorageTotals(drives, &files);
        benchmark::DoNotOptimize(t.free);
    }
}

void BM_SumQueryThroughOdbc(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("PostgreSQL not available");
        return;
    }
    const std::string connect = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + Env("ZYV_PG_PORT") +
                                ";Database=nvrfileinfo;UID=sa;PWD=" + kPassword + ";";
    // Connecting stays outside the loop, so a round times the query alone, as BM_StorageTotals
    // does with its open catalog.
    DirectOdbc* c = DirectOdbcOpen(connect);
    if (!c) {
        state.SkipWithError("ODBC does not connect");
        return;
    }
    // The sum has to stay the second column, the one DirectOdbcSecondColumn reads. The WHERE
    // leaves one diskid, so the grouping returns a single row.
    const std::string sql = "SELECT diskid, SUM(CAST(filesize AS bigint)) AS filesize FROM devicerecord WHERE diskid = " +
                            std::to_string(kSerial) + " GROUP BY diskid";
    for (auto _ : state) benchmark::DoNotOptimize(DirectOdbcSecondColumn(c, sql));
    DirectOdbcClose(c);
}

}  // namespace

BENCHMARK(BM_SumQueryThroughOdbc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorageTotals)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

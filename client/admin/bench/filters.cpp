// The device filter page on 5,000 devices, every line toggled, then OK: the
// page's load and save (LoadFilterRows, SaveFilterRows) against one
// recordset reading and updating the same rows, on a SQLite setup database.
#include <admin/FilterEntries.h>

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <zyvtest/ScratchFolder.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kDevices = 5000;
constexpr int kUser = 5;

// Set by main before any benchmark runs; Database() reads it only once, on its first call.
std::string g_root;

// Builds and seeds the database on the first call and hands the same connection to later callers,
// so the seeding is normally paid outside the timed loops of all but the first caller. Both
// benchmarks work on the same rows, and the flags one leaves behind are what the next one starts
// from.
CDatabase* Database() {
    static std::unique_ptr<CDatabase> db = [] {
        auto d = std::make_unique<CDatabase>();
        const std::string connect = "Engine=SQLite;Database=" + g_root + "/setup.db;Create=1;";
        d->OpenEx(connect.c_str());
        zyv::db::CreateSchema(*d, clientdb::SetupDatabaseDef());
        d->BeginTrans();
        CRSFilterDevice rs(d.get());
        rs.m_strFilter = "[FilterDeviceID] = 0";
        rs.Open();
        rs.AddRows(kDevices, [&](size_t i) {
            rs.m_UserID = kUser;
            rs.m_Select = TRUE;
            // Device numbers start at 1 and names at 0: i = 0 gives device 1 named with 0000, i =
            // 4999 gives device 5000 named with 4999.
            rs.m_DeviceID = static_cast<LONG>(i + 1);
            rs.m_DeviceName.Format("Регистратор %04d", static_cast<int>(i));
        });
        rs.Close();
        d->CommitTrans();
        return d;
    }();
    return db.get();
}

void BM_DevicePageLoadToggleSave(benchmark::State& state) {
    CDatabase& db = *Database();
    for (auto _ : state) {
        std::vector<admin::tagFilterRow> rows;
        if (!admin::LoadFilterRows(db, admin::FilterTable::Device, kUser, rows) || rows.size() != kDevices)
            return state.SkipWithError("load failed");
        // Flipping every flag means each save carries 5,000 real changes: the seeded 1 becomes 0
        // in the first pass and 1 again in the second.
        for (admin::tagFilterRow& r : rows) r.Select = r.Select ? 0 : 1;
        if (admin::SaveFilterRows(db, admin::FilterTable::Device, kUser, rows) != admin::StoreResult::Stored)
            return state.SkipWithError("save failed");
    }
}

void BM_OneRecordsetReadAndUpdate(benchmark::State& state) {
    CDatabase& db = *Database();
    for (auto _ : state) {
        // Reading and all the updates share one transaction, so an iteration pays for a single
        // commit.
        db.BeginTrans();
        CRSFilterDevice rs(&db);
        rs.m_strFilter.Format("[UserID] = %d", kUser);
        rs.m_strSort = "[FilterDeviceID]";
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.Edit();
            rs.m_Select = rs.m_Select ? FALSE : TRUE;
            rs.Update();
        }
        rs.Close();
        db.CommitTrans();
    }
}

BENCHMARK(BM_DevicePageLoadToggleSave)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OneRecordsetReadAndUpdate)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    g_root = zyvtest::NewScratchFolder("talvora-bench-filters");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed before the folder holding its file is removed. If no benchmark was selected, this
    // call creates the database first, so g_root must still exist here.
    if (CDatabase* db = Database()) db->Close();
    std::error_code ec;
    // With the error code passed in, a failed removal neither throws nor changes the exit status.
    std::filesystem::remove_all(g_root, ec);
    return 0;
}

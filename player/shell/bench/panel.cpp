// The selection panel's reload and tree for 1,000 devices of 16 cameras
// (the user's caches reloaded, the devices listed and the tree window built
// offscreen), against three plain SELECTs of the same Device, Camera and
// Model rows over the same connection. On SQLite, and on PostgreSQL when
// ZYV_PG_HOST and ZYV_PG_PORT name a server.
#include <playershell/DialogTreePanel.h>
#include <playershell/TalPlayer.h>
#include <playershell/resource.h>

#include <clientdb/connect.h>
#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <mfc/winuser.h>
#include <win/roots.h>
#include <zyvtest/BenchRows.h>
#include <zyvtest/ScratchFolder.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kDevices = 1000;
constexpr int kCameras = 16;
// Works out to 4096 + 2017 = 6113. Fill looks the model up by this ID and passes the same ID to
// AddRecorders, so both must use this constant.
constexpr long kModel = (0 << 15) | (2 << 11) | 0x7E1;  // a recorder of the maker's NVR

// Points at the application object on main's stack. main sets it before the benchmarks run, and
// the functions here use it without a null check.
CTalPlayerApp* g_app = nullptr;
std::string g_folder;

// Leaves m_dbSetup open on the setup database, whatever it was open on before. All rows of Camera
// and Device there are deleted, so a server named for the benchmark must not hold data worth
// keeping.
bool Fill(const std::string& setup, const std::string& eventLog) {
    if (g_app->m_dbSetup.IsOpen()) g_app->m_dbSetup.Close();
    std::string err;
    if (!clientdb::EnsureDatabases(setup, eventLog, err)) {
        std::fprintf(stderr, "databases: %s\n", err.c_str());
        return false;
    }
    if (!g_app->m_dbSetup.OpenEx(setup.c_str())) return false;
    CDatabase& db = g_app->m_dbSetup;
    db.ExecuteSQL("DELETE FROM [Camera]");
    db.ExecuteSQL("DELETE FROM [Device]");
    // One transaction spans all the inserts, which spares a commit for each of the thousands of
    // rows.
    db.BeginTrans();
    {
        // A server database outlives the run, so the model row may already be there; it is added
        // only when the filter finds none. The block ends the recordset's life before the
        // recorders are added.
        CRSModel m(&db);
        m.m_strFilter.Format("[ModelID] = %ld", kModel);
        m.Open();
        if (m.IsEOF()) {
            m.AddNew();
            m.m_ModelID = kModel;
            m.m_ModelName = "NVR-16";
            m.m_NumberOfChannels = kCameras;
            m.Update();
        }
    }
    zyvtest::AddRecorders(db, kDevices, kCameras, kModel);
    db.CommitTrans();
    return true;
}

// Makes engine 0 or 1 the one behind g_app; the number also indexes the arrays, so no other value
// is allowed. The first use creates and fills the database, later ones only reopen it, and a call
// for the current engine returns at once.
bool UseEngine(int engine) {
    static int current = -1;
    static std::string connect[2], eventLog[2];
    static bool filled[2] = {false, false};
    if (current == engine) return true;
    if (!filled[engine]) {
        clientdb::ConnectStrings c;
        if (engine == 0) {
            g_folder = zyvtest::NewScratchFolder("talvora-bench-panel");
            c = clientdb::BuildConnectStrings(g_folder + "/", "", clientdb::DatabaseSettings{});
        } else {
            clientdb::DatabaseSettings s;
            s.server = zyvtest::BenchServerConnect();
            // Returns before m_dbSetup is touched, so a missing server only makes the caller skip
            // its benchmark.
            if (s.server.empty()) return false;
            c = clientdb::BuildConnectStrings("/", "", s);
        }
        connect[engine] = c.setup;
        eventLog[engine] = c.eventLog;
        if (!Fill(connect[engine], eventLog[engine])) return false;
        filled[engine] = true;
    } else {
        if (g_app->m_dbSetup.IsOpen()) g_app->m_dbSetup.Close();
        if (!g_app->m_dbSetup.OpenEx(connect[engine].c_str())) return false;
    }
    g_app->m_strSetupConnect = connect[engine].c_str();
    g_app->m_caches.SetDatabase(&g_app->m_dbSetup, g_app->m_strSetupConnect);
    if (!g_app->m_caches.LoadUser(1)) return false;
    current = engine;
    return true;
}

void BM_PanelReloadAndTree(benchmark::State& state) {
    if (!UseEngine(static_cast<int>(state.range(0)))) return state.SkipWithError("no database");
    for (auto _ : state) {
        CDialogTreePanel panel;
        panel.SetSelectMode(1);
        panel.SetPopupRect(0, 0, 300, 420);
        panel.Create(IDD_TREE_PANEL);
        // The size check and the window's destruction are kept off the clock. The panel's
        // destructor runs after ResumeTiming and is therefore timed.
        state.PauseTiming();
        if (g_app->m_caches.m_devices.size() < static_cast<size_t>(kDevices)) state.SkipWithError("devices missing");
        panel.DestroyWindow();
        state.ResumeTiming();
    }
}

void BM_ThreePlainSelects(benchmark::State& state) {
    if (!UseEngine(static_cast<int>(state.range(0)))) return state.SkipWithError("no database");
    CDatabase& db = g_app->m_dbSetup;
    for (auto _ : state) {
        // Summing a number and a name length from every row gives the reads a result, which
        // DoNotOptimize keeps the compiler from discarding.
        int64_t sink = 0;
        {
            CRSDevice rs(&db);
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext()) sink += rs.m_DeviceID + rs.m_Name.GetLength();
        }
        {
            CRSCamera rs(&db);
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext()) sink += rs.m_CameraID + rs.m_Name.GetLength();
        }
        {
            CRSModel rs(&db);
            rs.Open();
            for (; !rs.IsEOF(); rs.MoveNext()) sink += rs.m_ModelID + rs.m_ModelName.GetLength();
        }
        benchmark::DoNotOptimize(sink);
    }
}

// Argument: 0 SQLite, 1 PostgreSQL.
BENCHMARK(BM_ThreePlainSelects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
// Run in the order registered, the engines go 0, 1, 0, 1, so each is filled once and reopened
// once.
BENCHMARK(BM_PanelReloadAndTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string root = zyvtest::NewScratchFolder("talvora-bench-root");
    setenv("ZYV_ROOT", root.c_str(), 1);
    zyv::ResetRoots();
    CTalPlayerApp app;
    g_app = &app;
    if (!AfxWinInit()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed before the folders go, since the SQLite database lies in g_folder. That name stays
    // empty if SQLite was never prepared.
    if (app.m_dbSetup.IsOpen()) app.m_dbSetup.Close();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ec);
    return 0;
}

// The device manager on 2,000 devices with 32,000 cameras, opened offscreen
// to its first screen drawn, against reading the same Device, Model and
// Firmware rows with three plain SELECTs over the same connection; and 1,000
// discovery results through the handlers against one Model look-up each. On
// SQLite, and on PostgreSQL when ZYV_PG_HOST and ZYV_PG_PORT name a server.
#include <devices/DialogDeviceManager.h>

#include <clientdb/connect.h>
#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <win/roots.h>
#include <zyvtest/BenchRows.h>
#include <zyvtest/ScratchFolder.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kDevices = 2000;
constexpr int kCameras = 16;
constexpr int kResults = 1000;
constexpr long kModel = 0x10400;

CTalvoraApp* g_app = nullptr;
std::string g_folder;  // the SQLite files, removed at the end

// Points the application's setup connection at a filled database.
bool UseDatabase(const std::string& setup, const std::string& eventLog) {
    if (g_app->m_dbSetup.IsOpen()) g_app->m_dbSetup.Close();
    std::string err;
    if (!clientdb::EnsureDatabases(setup, eventLog, err)) {
        std::fprintf(stderr, "databases: %s\n", err.c_str());
        return false;
    }
    _strSetupDBConnect = setup.c_str();
    if (!g_app->m_dbSetup.OpenEx(_strSetupDBConnect)) return false;
    CDatabase& db = g_app->m_dbSetup;
    db.ExecuteSQL("DELETE FROM [SubSiteDevice]");
    db.ExecuteSQL("DELETE FROM [Camera]");
    db.ExecuteSQL("DELETE FROM [Device]");
    db.ExecuteSQL("DELETE FROM [Model] WHERE [ModelID] = 66560");
    db.BeginTrans();
    {
        CRSModel m(&db);
        m.Open();
        m.AddNew();
        m.m_ModelID = kModel;
        m.m_ModelName = "[Sony] SNC-CH140";
        m.m_NumberOfChannels = kCameras;
        m.Update();
    }
    LONG firmware = 0;
    {
        CRSFirmware f(&db);
        f.Open();
        f.AddNew();
        f.m_ModelID = kModel;
        f.m_FirmwareName = "1.0";
        f.Update();
        firmware = f.GetInsertedKey();
    }
    const std::string sealed = clientdb::SealCredential("4321");
    zyvtest::AddRecorders(db, kDevices, kCameras, kModel, firmware, sealed.c_str());
    db.CommitTrans();
    return true;
}

// Each engine's database is filled once; switching reconnects the
// application's setup connection.
bool UseEngine(int engine) {
    static int current = -1;
    static std::string connect[2], eventLog[2];
    static bool filled[2] = {false, false};
    if (current == engine) return true;
    if (!filled[engine]) {
        if (engine == 0) {
            g_folder = zyvtest::NewScratchFolder("talvora-bench-manager");
            clientdb::ConnectStrings c =
                clientdb::BuildConnectStrings(g_folder + "/", "", clientdb::DatabaseSettings{});
            connect[0] = c.setup;
            eventLog[0] = c.eventLog;
        } else {
            clientdb::DatabaseSettings s;
            s.server = zyvtest::BenchServerConnect();
            if (s.server.empty()) return false;
            clientdb::ConnectStrings c = clientdb::BuildConnectStrings("/", "", s);
            connect[1] = c.setup;
            eventLog[1] = c.eventLog;
        }
        if (!UseDatabase(connect[engine], eventLog[engine])) return false;
        filled[engine] = true;
    } else {
        if (g_app->m_dbSetup.IsOpen()) g_app->m_dbSetup.Close();
        _strSetupDBConnect = connect[engine].c_str();
        if (!g_app->m_dbSetup.OpenEx(_strSetupDBConnect)) return false;
    }
    current = engine;
    return true;
}

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The opening's three steps apart, in milliseconds: building the dialog (the
// reads within it), showing it, the first paint.
struct Opening {
    double built = 0, shown = 0, painted = 0;
    double Total() const { return built + shown + painted; }
    void Add(const Opening& o) {
        built += o.built;
        shown += o.shown;
        painted += o.painted;
    }
};

Opening OpenOnce(benchmark::State& state) {
    Opening o;
    const Clock::time_point t0 = Clock::now();
    auto dlg = std::make_unique<CDialogDeviceManager>();
    dlg->CreateManager(nullptr);
    const Clock::time_point t1 = Clock::now();
    dlg->ShowWindow(SW_SHOW);
    const Clock::time_point t2 = Clock::now();
    zyv::PumpUiEvents();
    const Clock::time_point t3 = Clock::now();
    o.built = Ms(t1 - t0);
    o.shown = Ms(t2 - t1);
    o.painted = Ms(t3 - t2);
    state.PauseTiming();
    if (dlg->Devices().size() != static_cast<size_t>(kDevices)) state.SkipWithError("devices missing");
    // Closing is not timed: the dialog and its widgets go before the next opening.
    dlg->DestroyWindow();
    dlg.reset();
    zyv::PumpUiEvents();
    state.ResumeTiming();
    return o;
}

void ReportSteps(benchmark::State& state, const Opening& sum, double n) {
    state.counters["create_ms"] = sum.built / n;
    state.counters["show_ms"] = sum.shown / n;
    state.counters["paint_ms"] = sum.painted / n;
}

void BM_OpenManager(benchmark::State& state) {
    if (!UseEngine(static_cast<int>(state.range(0)))) return state.SkipWithError("no database");
    Opening sum;
    for (auto _ : state) sum.Add(OpenOnce(state));
    if (state.iterations() == 0) return;
    ReportSteps(state, sum, static_cast<double>(state.iterations()));
}

void ReadThreePlain(CDatabase& db) {
    int64_t sink = 0;
    {
        CRSDevice rs(&db);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) sink += rs.m_DeviceID + rs.m_Name.GetLength() + rs.m_Password.GetLength();
    }
    {
        CRSModel rs(&db);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) sink += rs.m_ModelID + rs.m_ModelName.GetLength();
    }
    {
        CRSFirmware rs(&db);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) sink += rs.m_FirmwareID + rs.m_FirmwareName.GetLength();
    }
    benchmark::DoNotOptimize(sink);
}

void BM_ThreePlainSelects(benchmark::State& state) {
    if (!UseEngine(static_cast<int>(state.range(0)))) return state.SkipWithError("no database");
    CDatabase& db = g_app->m_dbSetup;
    for (auto _ : state) ReadThreePlain(db);
}

// The two above in turns, each opening right after a plain read: this
// machine's speed changes within seconds, and two cases run one after the
// other compare different moments. The counters give each side's mean and
// their ratio; the time is the pair's.
void BM_OpenManagerBesideSelects(benchmark::State& state) {
    if (!UseEngine(static_cast<int>(state.range(0)))) return state.SkipWithError("no database");
    CDatabase& db = g_app->m_dbSetup;
    Opening sum;
    double selects = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        ReadThreePlain(db);
        selects += Ms(Clock::now() - t0);
        sum.Add(OpenOnce(state));
    }
    if (state.iterations() == 0) return;
    const double n = static_cast<double>(state.iterations());
    ReportSteps(state, sum, n);
    state.counters["selects_ms"] = selects / n;
    state.counters["open_ms"] = sum.Total() / n;
    state.counters["ratio"] = selects > 0 ? sum.Total() / selects : 0;
}

tagDiscoveredCameraInfo Result(int i) {
    tagDiscoveredCameraInfo r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.IPAddress, sizeof r.IPAddress, "10.0.%d.%d", i / 250, i % 250 + 1);
    std::strcpy(r.ModelName, "SNC-CH140");
    std::snprintf(r.MACAddress, sizeof r.MACAddress, "08-00-46-00-%02x-%02x", i / 256, i % 256);
    return r;
}

void BM_DiscoveryResults(benchmark::State& state) {
    if (!UseEngine(static_cast<int>(state.range(0)))) return state.SkipWithError("no database");
    CDialogDeviceManager dlg;
    dlg.CreateManager(nullptr);
    for (auto _ : state) {
        dlg.SetManufacturer("None");
        dlg.StartDiscovery();  // empties the list
        dlg.SetManufacturer("All");
        for (int i = 0; i < kResults; ++i) dlg.OnSonyDeviceFound(Result(i));
        if (dlg.DiscoveryList().size() != static_cast<size_t>(kResults)) state.SkipWithError("results dropped");
    }
    dlg.DestroyWindow();
}

void BM_ModelLookups(benchmark::State& state) {
    if (!UseEngine(static_cast<int>(state.range(0)))) return state.SkipWithError("no database");
    CDatabase& db = g_app->m_dbSetup;
    for (auto _ : state) {
        int64_t sink = 0;
        for (int i = 0; i < kResults; ++i) {
            CRSModel rs(&db);
            rs.m_strFilter = "[ModelName] = ?";
            rs.AddFilterParam(CString("[Sony] SNC-CH140"));
            rs.Open();
            if (!rs.IsEOF()) sink += rs.m_ModelID;
        }
        benchmark::DoNotOptimize(sink);
    }
}

// Argument: 0 SQLite, 1 PostgreSQL.
BENCHMARK(BM_ThreePlainSelects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OpenManager)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OpenManagerBesideSelects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_ModelLookups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DiscoveryResults)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    // The client always runs threads besides its UI thread, and the manager's
    // drawing starts helper threads of its own. Until a process has started a
    // thread the C library takes its locks without atomic instructions: the
    // plain reads, measured first, would take the driver's locks (several for
    // every value) cheaper than the manager after them.
    std::thread([] {}).join();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string root = zyvtest::NewScratchFolder("talvora-bench-root");
    setenv("ZYV_ROOT", root.c_str(), 1);
    zyv::ResetRoots();
    if (!AfxWinInit()) return 1;
    CTalvoraApp app;
    g_app = &app;
    for (int i = 0; i < 4; ++i) std::snprintf(_CustomCaptions[i].CustomCaption, 256, "Настройка %d", i + 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (app.m_dbSetup.IsOpen()) app.m_dbSetup.Close();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ec);
    return 0;
}

// Start-up of the real program to its main frame shown: an installation with
// 1,000 devices and 16,000 cameras against an empty one, in the same run; and
// when ZYV_PG_HOST and ZYV_PG_PORT name a PostgreSQL server (the cluster of
// scripts/pg-cluster.sh), the installation of 1,000 devices with its
// databases on that server (a database of its own, dropped at the end)
// against the same installation on SQLite.
// Each iteration starts Talvora, logs in by script and times from the start
// of the process to the frame being shown; the program is then closed. The
// first pair starts installations that have been started before; the second
// pair is the first start after the devices were added, when the user's
// filter and option rows for them are written.
#include <win/thread.h>
#include <shell/FirstPassword.h>

#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <db/afxdb.h>
#include <db/ado.h>
#include <win/process.h>
#include <win/roots.h>
#include <win/sync.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "zyvtest/ScratchFolder.h"
#include <zyvtest/BenchRows.h>
#include <zyvtest/BuildFolder.h>

namespace fs = std::filesystem;

namespace {

const char kPassword[] = "bench-password-1";

// The folders made by this run, removed at its end.
std::vector<std::string> g_roots;

struct Installation {
    std::string root;
    bool ok = false;
};

// The benchmark server's connection without a database, and the databases
// this run made on it.
std::string Server(const std::string& database) {
    return zyvtest::BenchServerConnect(database);
}
std::vector<std::string> g_databases;

// A fresh isolation root with the databases, the administrator's password
// and `devices` devices of 16 cameras each; with `onServer`, the databases
// on the benchmark server.
Installation Make(const char* name, int devices, bool onServer = false) {
    Installation inst;
    inst.root = zyvtest::NewScratchFolder("talvora-bench-" + std::string(name));
    g_roots.push_back(inst.root);
    setenv("ZYV_ROOT", inst.root.c_str(), 1);
    zyv::ResetRoots();
    if (onServer) {
        if (zyvtest::EnvText("ZYV_PG_HOST").empty() || zyvtest::EnvText("ZYV_PG_PORT").empty()) return inst;
        const std::string database = "talvora_bench_" + std::to_string(GetCurrentProcessId()) + "_" + name;
        if (!zyvtest::BenchServerExec("CREATE DATABASE " + database)) return inst;
        g_databases.push_back(database);
        clientdb::DatabaseSettings settings = clientdb::LoadDatabaseSettings();
        settings.server = Server(database);
        if (!clientdb::StoreDatabaseSettings(settings)) return inst;
    }
    clientdb::ConnectStrings strings;
    std::string error;
    if (!clientdb::EnsureInstallationDatabases(strings, error)) return inst;
    if (shell::SetFirstAdministratorPassword(kPassword) != 0) return inst;
    if (devices > 0) {
        CADODataBase db;
        if (!db.Open(strings.setup.c_str())) return inst;
        // Sixteen-channel recorders of a stock model, with its firmware.
        LONG model = 0, firmware = 0;
        {
            CADORecordSet rs(&db);
            rs.Open(
                "SELECT Model.ModelID, Firmware.FirmwareID FROM Model, Firmware WHERE Firmware.ModelID = "
                "Model.ModelID AND Model.NumberOfChannels = 16 ORDER BY Model.ModelID");
            if (rs.GetRecordCount() > 0) {
                model = rs.GetLong(0);
                firmware = rs.GetLong(1);
            }
        }
        if (!model) return inst;
        db.BeginTransaction();
        for (int d = 1; d <= devices; ++d) {
            CString name;
            name.Format("Регистратор %04d", d);
            db.Execute("INSERT INTO Device (ModelID, FirmwareID, Port, Name, Connection) VALUES (?, ?, ?, ?, ?)",
                       std::vector<LONG>{model, firmware, 9000 + d}, std::vector<CString>{name, CString("127.0.0.1")});
            LONG id = 0;
            {
                CADORecordSet rs(&db);
                rs.Open("SELECT MAX(DeviceID) FROM Device");
                id = rs.GetLong(0);
            }
            for (int c = 1; c <= 16; ++c) {
                CString camera;
                camera.Format("Камера %d", c);
                db.Execute("INSERT INTO Camera (DeviceID, CameraNumber, Favorite, Name) VALUES (?, ?, ?, ?)",
                           std::vector<LONG>{id, c, 0}, std::vector<CString>{camera});
            }
        }
        db.CommitTransaction();
        db.Close();
    }
    inst.ok = true;
    return inst;
}

// Starts the program in the installation and returns the seconds to its frame.
double StartToFrame(const Installation& inst, int index) {
    setenv("ZYV_ROOT", inst.root.c_str(), 1);
    fs::path script = fs::path(inst.root) / ("script" + std::to_string(index));
    fs::path log = fs::path(inst.root) / ("log" + std::to_string(index));
    std::ofstream(script) << "dialog 152 password=" << kPassword << " button=1\nbox 1\nclose\n";
    setenv("ZYV_UI_SCRIPT", script.c_str(), 1);
    setenv("ZYV_UI_LOG", log.c_str(), 1);
    zyv::ProcessStart start;
    start.path = zyvtest::BuiltFile("Talvora");
    auto t0 = std::chrono::steady_clock::now();
    HANDLE h = zyv::StartProcess(start);
    double seconds = -1;
    for (int i = 0; h && i < 60000; ++i) {
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str().find("frame-shown") != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            break;
        }
        if (WaitForSingleObject(h, 1) == WAIT_OBJECT_0) break;
    }
    if (h) {
        if (WaitForSingleObject(h, 30000) != WAIT_OBJECT_0) TerminateProcess(h, 9);
        CloseHandle(h);
    }
    return seconds;
}

// The rows a start writes when it first sees the devices (the user's event
// and alarm filters and audio options), removed so the next start is a first
// start again.
bool ForgetFirstStart(const Installation& inst) {
    setenv("ZYV_ROOT", inst.root.c_str(), 1);
    zyv::ResetRoots();
    clientdb::ConnectStrings strings;
    std::string error;
    if (!clientdb::EnsureInstallationDatabases(strings, error)) return false;
    CADODataBase db;
    if (!db.Open(strings.setup.c_str())) return false;
    bool ok = true;
    for (const char* table : {"FilterDevice", "FilterEvent", "AlarmFilterDevice", "AlarmFilterEvent", "AudioOpt"})
        ok = db.Execute((std::string("DELETE FROM ") + table).c_str()) && ok;
    db.Close();
    return ok;
}

enum class Start { Again, First };

// Again: the installation has been started once before (untimed), as at
// every start of an operator's day. First: the first start after the
// devices were added, which writes their filter and option rows.
void Run(benchmark::State& state, const Installation& inst, Start kind) {
    if (!inst.ok) {
        state.SkipWithError("installation could not be prepared");
        return;
    }
    static int runs = 0;
    if (kind == Start::Again && StartToFrame(inst, runs++) < 0) {
        state.SkipWithError("the frame was not shown");
        return;
    }
    for (auto _ : state) {
        if (kind == Start::First && !ForgetFirstStart(inst)) {
            state.SkipWithError("the first-start rows could not be removed");
            return;
        }
        double s = StartToFrame(inst, runs++);
        if (s < 0) {
            state.SkipWithError("the frame was not shown");
            return;
        }
        state.SetIterationTime(s);
    }
}

const Installation& Empty() {
    static Installation inst = Make("empty", 0);
    return inst;
}
const Installation& Large() {
    static Installation inst = Make("large", 1000);
    return inst;
}

const Installation& LargeOnServer() {
    static Installation inst = Make("server", 1000, true);
    return inst;
}

void BM_StartupEmptyInstallation(benchmark::State& state) { Run(state, Empty(), Start::Again); }
void BM_Startup1000Devices16000Cameras(benchmark::State& state) { Run(state, Large(), Start::Again); }
void BM_FirstStartupEmptyInstallation(benchmark::State& state) { Run(state, Empty(), Start::First); }
void BM_FirstStartup1000Devices16000Cameras(benchmark::State& state) { Run(state, Large(), Start::First); }

// The same installation of 1,000 devices with its databases on the server:
// the start of a station that shares its configuration, against the SQLite
// starts above.
void BM_Startup1000Devices16000CamerasPostgreSQL(benchmark::State& state) { Run(state, LargeOnServer(), Start::Again); }
void BM_FirstStartup1000Devices16000CamerasPostgreSQL(benchmark::State& state) {
    Run(state, LargeOnServer(), Start::First);
}

BENCHMARK(BM_StartupEmptyInstallation)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup1000Devices16000Cameras)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStartupEmptyInstallation)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStartup1000Devices16000Cameras)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup1000Devices16000CamerasPostgreSQL)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStartup1000Devices16000CamerasPostgreSQL)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The program started shows its frame without a display, as in the tests.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& root : g_roots) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    for (const std::string& database : g_databases)
        zyvtest::BenchServerExec("DROP DATABASE " + database + " WITH (FORCE)");
    return 0;
}

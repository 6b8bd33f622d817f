// Start-up of the real program to its main frame shown: an installation with
// 1,000 devices and 16,000 cameras against an empty one, in the same run.
// Each iteration starts Talvora, logs in by script and times from the start
// of the process to the frame being shown; the program is then closed.
#include <shell/FirstPassword.h>

#include <clientdb/connect.h>
#include <clientdb/schema.h>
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

namespace fs = std::filesystem;

namespace {

const char kPassword[] = "bench-password-1";

struct Installation {
    std::string root;
    bool ok = false;
};

// A fresh isolation root with the databases, the administrator's password
// and `devices` devices of 16 cameras each.
Installation Make(const char* name, int devices) {
    Installation inst;
    inst.root = (fs::temp_directory_path() / ("talvora-bench-" + std::string(name) + "-" +
                                               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                    .string();
    fs::create_directories(inst.root);
    setenv("ZYV_ROOT", inst.root.c_str(), 1);
    zyv::ResetRoots();
    clientdb::ConnectStrings strings;
    std::string error;
    if (!clientdb::EnsureInstallationDatabases(strings, error)) return inst;
    if (shell::SetFirstAdministratorPassword(kPassword) != 0) return inst;
    if (devices > 0) {
        CADODataBase db;
        std::string file = strings.dataFolder + "QBSetup_rsa.mdb";
        if (!db.Open(("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file).c_str())) return inst;
        LONG model = 0;
        {
            CADORecordSet rs(&db);
            rs.Open("SELECT ModelID FROM Model ORDER BY ModelID");
            if (rs.GetRecordCount() > 0) model = rs.GetLong(0);
        }
        db.BeginTransaction();
        for (int d = 1; d <= devices; ++d) {
            CString name;
            name.Format("Регистратор %04d", d);
            db.Execute("INSERT INTO Device (ModelID, Port, Name, Connection) VALUES (?, ?, ?, ?)",
                       std::vector<LONG>{model, 9000 + d}, std::vector<CString>{name, CString("127.0.0.1")});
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
    start.path = std::string(std::getenv("ZYV_BIN_DIR")) + "/Talvora";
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

void Run(benchmark::State& state, const Installation& inst) {
    if (!inst.ok) {
        state.SkipWithError("installation could not be prepared");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        double s = StartToFrame(inst, i++);
        if (s < 0) {
            state.SkipWithError("the frame was not shown");
            return;
        }
        state.SetIterationTime(s);
    }
}

void BM_StartupEmptyInstallation(benchmark::State& state) {
    static Installation inst = Make("empty", 0);
    Run(state, inst);
}

void BM_Startup1000Devices16000Cameras(benchmark::State& state) {
    static Installation inst = Make("large", 1000);
    Run(state, inst);
}

BENCHMARK(BM_StartupEmptyInstallation)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup1000Devices16000Cameras)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// A site of 64 maps with 2,000 components and their linking spots (rights of
// a group other than 1).
// - Loading and linking it against reading the seven tables once, row by row,
//   through the same recordsets. SQLite always, PostgreSQL when ZYV_PG_HOST
//   and ZYV_PG_PORT name the test server.
// - 1,000 event records sent to the real Brisvane started by this process (its
//   client) against the same records' round trips to a window of another
//   process that only copies them (the build's Brisvane and brisvanetest-peer,
//   or the programs BRISVANE_PROGRAM and PEER_PROGRAM name).
#include <benchmark/benchmark.h>

#include <siteviewer/SiteMaps.h>

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <db/files.h>
#include <win/message.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/roots.h>
#include <win/thread.h>
#include <win/window.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include <cstdlib>
#include <functional>
#include <vector>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// LoadAndLink compares its result with kComponents, so Fill has to create exactly that many spots.
// Spread over 64 maps, the first 16 get 32 and the others 31.
constexpr int kMaps = 64, kComponents = 2000;

std::string Env(const char* n) {
    const char* v = std::getenv(n);
    // An unset variable reads as empty, since a std::string must not be built from null.
    return v ? v : "";
}

template <class RS, class Fill>
void Add(CDatabase& db, Fill fill) {
    // Opens a recordset for each row and sets no row id. Fill relies on ids counting up from 1 in
    // the order of insertion, which is why the tables must start out empty.
    RS rs(&db);
    rs.Open();
    rs.AddNew();
    fill(rs);
    rs.Update();
    rs.Close();
}

// Owns a database from creation to removal. Either schema or dir is set, and the destructor tells
// from that what to remove.
struct Site {
    std::filesystem::path dir;
    std::string connect, schema;
    CDatabase db;
    explicit Site(bool postgres, const std::filesystem::path& folder = {}) {
        if (postgres) {
            // The process id keeps runs that go on at the same time out of each other's schema,
            // and below out of each other's folder.
            schema = "bench" + std::to_string(GetCurrentProcessId());
            connect = "Engine=PostgreSQL;Server=" + Env("ZYV_PG_HOST") + ";Port=" + Env("ZYV_PG_PORT") +
                      ";Database=" + Env("ZYV_PG_DATABASE") + ";UID=" + Env("ZYV_PG_USER") +
                      ";PWD=" + Env("ZYV_PG_PASSWORD") + ";Schema=" + schema + ";";
        } else {
            dir = !folder.empty() ? folder
                                  : std::filesystem::temp_directory_path() /
                                        ("zyv-bench-site-" + std::to_string(GetCurrentProcessId()));
            // Wipes a folder passed in as well, so the caller must hand over one that holds
            // nothing worth keeping.
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            connect = "DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + (dir / "QBSetup_rsa.mdb").string() + ";UID=;PWD=;";
        }
        if (!postgres) {
            std::string err;
            if (!zyv::db::CreateDatabaseFile((dir / "QBSetup_rsa.mdb").string(), err)) throw std::runtime_error(err);
        }
        db.OpenEx(connect.c_str());
        zyv::db::CreateSchema(db, clientdb::SetupDatabaseDef());
        Fill();
    }
    ~Site() {
        // The schema is dropped through the connection, so this comes before Close. The exception
        // arrives as a pointer that must be released with Delete, and it must not leave a
        // destructor, which would end the process.
        if (!schema.empty()) {
            try {
                db.ExecuteSQL(("DROP SCHEMA \"" + schema + "\" CASCADE").c_str());
            } catch (CDBException* e) {
                e->Delete();
            }
        }
        db.Close();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    void Fill() {
        // User 1 of group 2; one 8 x 8 layer of 64 maps, each map leading to
        // the next; devices of 16 channels with every flag set.
        for (int g = 1; g <= 2; ++g) Add<CRSUserGroup>(db, [&](CRSUserGroup& rs) { rs.m_Name.Format("G%d", g); });
        Add<CRSUser>(db, [](CRSUser& rs) {
            rs.m_UserName = "bench";
            rs.m_UserGroupID = 2;
        });
        Add<CRSModel>(db, [](CRSModel& rs) {
            rs.m_ModelID = 0x800;
            rs.m_ModelName = "NVR-16";
            rs.m_NumberOfChannels = rs.m_NumberOfSensorInputs = rs.m_NumberOfRelayOutputs = 16;
        });
        for (int d = 1; d <= 8; ++d) {
            Add<CRSDevice>(db, [&](CRSDevice& rs) {
                rs.m_Name.Format("NVR %d", d);
                rs.m_ModelID = 0x800;
            });
            Add<CRSCameraAccess>(db, [&](CRSCameraAccess& rs) {
                rs.m_UserGroupID = 2;
                rs.m_DeviceID = d;
                // Walks from the first flag over the next fifteen members, so the record must keep
                // its sixteen camera flags side by side and in order.
                BOOL* f = &rs.m_Camera1;
                for (int i = 0; i < 16; ++i) f[i] = TRUE;
            });
        }
        Add<CRSMapGroup>(db, [](CRSMapGroup& rs) {
            rs.m_Name = "Site";
            rs.m_UserGroupID = 2;
            rs.m_UserID = 1;
        });
        Add<CRSMapGroupLayer>(db, [](CRSMapGroupLayer& rs) {
            rs.m_MapGroupID = 1;
            rs.m_LayerNumber = 1;
            rs.m_LastLayer = TRUE;
            // Size 8 gives 64 screens, which the numbers 0 to 63 below fill exactly; change it
            // together with kMaps.
            rs.m_LayoutSize = 8;
        });
        for (int m = 0; m < kMaps; ++m) {
            Add<CRSMapImage>(db, [&](CRSMapImage& rs) {
                rs.m_MapGroupLayerID = 1;
                rs.m_ScreenNumber = m;
                rs.m_Name.Format("Map %d", m);
            });
            Add<CRSMapComponents>(db, [&](CRSMapComponents& rs) {
                rs.m_UserID = 1;
                rs.m_MapImageID = m + 1;
            });
            // The last map has no successor: m = 62 links components row 63 to map 64, and m = 63
            // would need a map 65. Each link row is written one turn before the map it points to.
            if (m + 1 < kMaps)
                Add<CRSSubMapComponentsLink>(db, [&](CRSSubMapComponentsLink& rs) {
                    rs.m_MapComponentsID = m + 1;
                    rs.m_Abbreviation = "next";
                    rs.m_SpotChildMapImageID = m + 2;
                });
        }
        for (int c = 0; c < kComponents; ++c)
            Add<CRSSubMapComponentsDevice>(db, [&](CRSSubMapComponentsDevice& rs) {
                // Spot 1999 lands on map 16 at position 19, 22, with device 8 and channel 16.
                // Since 16 is a multiple of 8, device d occurs only with channels d and d + 8.
                rs.m_MapComponentsID = c % kMaps + 1;
                rs.m_Abbreviation.Format("C%d", c);
                rs.m_PositionX = c % 90;
                rs.m_PositionY = c / 90 % 90;
                rs.m_DeviceID = c % 8 + 1;
                rs.m_ComponentsType = 1;
                rs.m_ComponentsNumber = rs.m_ComponentsNumber2 = c % 16 + 1;
            });
    }
};

// Index 0 is the file database, 1 the PostgreSQL one. main resets both before static destruction
// begins.
std::unique_ptr<Site> g_sites[2];

// Builds the site on first use, so a run that selects other benchmarks does not pay for it.
// Callers get here before their timed loop and after Skip.
Site& TheSite(bool postgres) {
    auto& s = g_sites[postgres ? 1 : 0];
    if (!s) s = std::make_unique<Site>(postgres);
    return *s;
}

// SkipWithError does not leave the benchmark function, so callers must return on true; otherwise
// TheSite would try to connect without a server.
bool Skip(benchmark::State& state, bool postgres) {
    if (postgres && (Env("ZYV_PG_HOST").empty() || Env("ZYV_PG_PORT").empty())) {
        state.SkipWithError("no PostgreSQL server (ZYV_PG_HOST, ZYV_PG_PORT)");
        return true;
    }
    return false;
}

void LoadAndLink(benchmark::State& state) {
    const bool postgres = state.range(0) != 0;
    if (Skip(state, postgres)) return;
    Site& site = TheSite(postgres);
    // The user and group must match the rows of Fill, which gives group 2 its camera rights.
    brisvane::CSiteMaps maps([&] { return &site.db; }, 1, 2);
    for (auto _ : state) {
        maps.Reload();
        // Guards against a good time that comes from loading only part of the site.
        if (maps.Devices().size() != kComponents) state.SkipWithError("not every component loaded");
    }
}

template <class RS>
size_t ReadAll(CDatabase& db) {
    size_t n = 0;
    RS rs(&db);
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) ++n;
    rs.Close();
    return n;
}

void ReadSevenTablesOnce(benchmark::State& state) {
    const bool postgres = state.range(0) != 0;
    if (Skip(state, postgres)) return;
    Site& site = TheSite(postgres);
    for (auto _ : state) {
        size_t n = ReadAll<CRSDevice>(site.db) + ReadAll<CRSMapGroup>(site.db) + ReadAll<CRSMapGroupLayer>(site.db) +
                   ReadAll<CRSMapImage>(site.db) + ReadAll<CRSMapComponents>(site.db) +
                   ReadAll<CRSSubMapComponentsDevice>(site.db) + ReadAll<CRSSubMapComponentsLink>(site.db);
        // Keeps the compiler from dropping the otherwise unused sum.
        benchmark::DoNotOptimize(n);
    }
}

// ---- event records ----------------------------------------------------------------

HWND g_announced{};
// Stands in for the client's main window. The announced handle travels as a 32-bit value and goes
// into g_announced, which the Partners constructor waits for.
LRESULT CALLBACK ClientProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == 0x8064) {  // the map viewer announces its frame
        g_announced = HwndFromValue(static_cast<uint32_t>(l));
        return 0;
    }
    // Takes records sent to the client without looking into them.
    if (m == WM_COPYDATA) return 1;
    return DefWindowProc(h, m, w, l);
}

// The announcement arrives as a message to this thread, so waiting has to dispatch messages. The
// 20 ms limit also rechecks conditions that no message signals, such as a file appearing. The
// final call decides the result, even when the time has run out.
bool PumpUntil(const std::function<bool()>& done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
    return done();
}

// The map viewer and the copying window, started once: the viewer on the
// site in an isolated root's install folder.
struct Partners {
    std::string root;
    std::unique_ptr<Site> site;
    HWND client{}, viewer{}, copier{};
    std::vector<HANDLE> processes;
    // Not empty when the partners cannot be used; EventRecords checks it before touching the
    // windows.
    std::string error;
    Partners() {
        // The build's programs unless the environment names others.
        const char* program = std::getenv("BRISVANE_PROGRAM");
        const char* peer = std::getenv("PEER_PROGRAM");
        if (!program) program = BRISVANE_BUILT;
        if (!peer) peer = PEER_BUILT;
        // A variable set to an empty string counts as no program.
        if (!*program || !*peer) {
            error = "BRISVANE_PROGRAM and PEER_PROGRAM name the programs";
            return;
        }
        // mkdtemp replaces the X characters in place, so it needs a writable string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zyv-bench-root-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return;
        root = tmpl;
        // Set before the roots are reset and before the programs start, because child processes
        // inherit the environment as it is at that moment.
        setenv("ZYV_ROOT", root.c_str(), 1);
        zyv::ResetRoots();
        const std::string install = zyv::InstallRoot() + "/";
        site = std::make_unique<Site>(false, install);
        // The rows are written by now, and this process keeps no connection open while the viewer
        // uses the file.
        site->db.Close();
        HKEY key = nullptr;
        DWORD disposition = 0;
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Weskomar\\Weskomar CMS", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                       &key, &disposition);
        // The size includes the terminating null, which a REG_SZ value is expected to carry.
        RegSetValueEx(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                      static_cast<DWORD>(install.size() + 1));
        RegCloseKey(key);
        WNDCLASS wc{};
        wc.lpfnWndProc = ClientProc;
        wc.lpszClassName = "BenchSiteClient";
        RegisterClass(&wc);
        // Created before the viewer starts, because the handle is part of its command line.
        client = CreateWindowEx(0, "BenchSiteClient", "client", WS_OVERLAPPED, 0, 0, 10, 10, HWND(), nullptr, nullptr,
                                nullptr);
        zyv::ProcessStart v;
        v.path = program;
        v.args = {"1", "2", std::to_string(HwndToValue(client))};
        if (HANDLE h = zyv::StartProcess(v)) processes.push_back(h);
        if (!PumpUntil([] { return g_announced != HWND{}; }, 60000)) {
            error = "the map viewer did not announce itself";
            return;
        }
        viewer = g_announced;
        const std::string file = root + "/peer.handle";
        zyv::ProcessStart p;
        p.path = peer;
        p.args = {"owner", file};
        if (HANDLE h = zyv::StartProcess(p)) processes.push_back(h);
        std::string value;
        // Opens the file afresh on each try, since it may not exist yet or still be empty.
        PumpUntil([&] { return static_cast<bool>(std::ifstream(file) >> value); }, 30000);
        if (value.empty()) {
            error = "the copying window did not come up";
            return;
        }
        copier = HwndFromValue(static_cast<uint32_t>(std::stoul(value)));
    }
    // Asks both windows to close, then waits up to ten seconds for each process before ending it
    // by force. The folders go last, when no partner is left to use them.
    ~Partners() {
        if (viewer) PostMessage(viewer, 0x806A, 0, 0);
        if (copier) PostMessage(copier, WM_CLOSE, 0, 0);
        for (HANDLE h : processes) {
            if (WaitForSingleObject(h, 10000) != WAIT_OBJECT_0) TerminateProcess(h, 1);
            CloseHandle(h);
        }
        site.reset();
        if (!root.empty()) std::filesystem::remove_all(root);
    }
};

std::unique_ptr<Partners> g_partners;

// A constructor that returns with an error still leaves the object in place, so later runs report
// that error without waiting again.
Partners& ThePartners() {
    if (!g_partners) g_partners = std::make_unique<Partners>();
    return *g_partners;
}

void EventRecords(benchmark::State& state) {
    Partners& p = ThePartners();
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    // 0: the copying window; 1: the map viewer; 2: the map viewer, records of
    // a device no map has (its message path alone).
    const HWND target = state.range(0) ? p.viewer : p.copier;
    const int deviceBase = state.range(0) == 2 ? 100 : 1;
    char record[812];
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            std::memset(record, 0, sizeof record);
            // Codes alternate, the device changes every 2 records and the channel every 16. With
            // base 1, i = 37 gives code 20, device 3 and channel 3. All 128 pairs come round
            // within 256 records, though Fill places spots for only 16 of them.
            const int code = i % 2 ? 20 : 19, device = i / 2 % 8 + deviceBase, channel = i / 16 % 16 + 1;
            std::memcpy(record + 32, &code, 4);
            std::memcpy(record + 292, &device, 4);
            std::memcpy(record + 552, &channel, 4);
            COPYDATASTRUCT cds{1207, sizeof record, record};
            // SendMessage returns only when the target has handled the record, so each turn is a
            // full round trip and the buffer can be used again.
            SendMessage(target, WM_COPYDATA, static_cast<WPARAM>(HwndToValue(p.client)), reinterpret_cast<LPARAM>(&cds));
        }
    }
}

// Real time, because much of the work happens in the other process while this one waits; its own
// CPU time would miss that.
BENCHMARK(EventRecords)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadAndLink)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSevenTablesOnce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of using the library's ready-made main, so that the clean-up below runs at a
// fixed point. The 0 passed to setenv keeps a platform the user has already chosen.
int main(int argc, char** argv) {
    // The map viewer started shows its windows without a display, as in the tests.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The partners end and the databases go before the process's own state.
    g_partners.reset();
    for (auto& s : g_sites) s.reset();
    return 0;
}

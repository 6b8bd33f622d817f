// Device events from four cameras of the test device plug-in, each shown on
// a tile of the real frame's main view: the plug-in raises motion on the
// camera (from a thread of its own, as a device's thread does), the manager
// hands it to the tile on the user-interface thread, the tile reports it to
// the frame, whose dispatch passes it to the normal-event pane, which
// filters, journals and lists it; the data file already holds 9,000
// NormalEvent rows. Timed from the first event raised to the last one's row
// key in the pane. The baseline inserts the same rows and reads their keys
// straight through the wrapper. A third run raises 1,000 events a second and
// tells how far the pane falls behind.
#include <zyvtest/Clip.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/TestDevice.h>

#include <alarms/DialogDockWindow3.h>

#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <journal/ADOHistory.h>
#include <shell/ChildFrame.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <shell/resource.h>
#include <videowall/TalvoraDoc.h>
#include <videowall/TalvoraView.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>
#include <mfc/msgbox.h>
#include <win/roots.h>
#include <zyvcommon/SingleTone.h>
#include <zyvdpm/ZyvDPM.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kEvents = 1000, kExistingRows = 9000, kCameras = 4, kTime = 1765961400;
constexpr int kModel = 0x7E01;  // the test device plug-in's
constexpr int kCode = 19;       // motion on the tile's camera
const char* const kFile = "QHistory[20261217-090000].mdb";

using Clock = std::chrono::steady_clock;

struct World {
    bool ok = false;
    CTalvoraApp app;
    CMainFrame* frame = nullptr;  // deletes itself when its window goes
    CDialogDockWindow3* pane = nullptr;
    std::vector<std::string> addresses;  // one clip file per camera
    int lastKey = kExistingRows;         // the newest row's key the pane holds
};

CTalvoraView* View(World& w) { return dynamic_cast<CTalvoraView*>(w.frame->m_pMainView); }
CWndMonitor* Tile(World& w, int t) { return View(w)->GetGrid()->m_pMonitors[t]; }
bool Live(World& w, int t) {
    CWndMonitor* m = Tile(w, t);
    return m && m->m_nStatus == 17 && m->m_bLive;
}

bool Fail(const char* what) {
    std::fprintf(stderr, "set-up: %s\n", what);
    return false;
}

bool Make(World& w) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string root = zyvtest::NewScratchFolder("talvora-events-bench");
    setenv("ZYV_ROOT", root.c_str(), 1);
    zyv::ResetRoots();
    if (!AfxWinInit()) return Fail("no user-interface thread");
    // A box would wait for a person: the run fails instead.
    static zyv::MessageBoxScript boxes;
    clientdb::ConnectStrings c;
    std::string err;
    if (!clientdb::EnsureInstallationDatabases(c, err)) return Fail(err.c_str());
    _strDataFolder = c.dataFolder.c_str();
    _strSetupDBConnect = c.setup.c_str();
    _strEventLogDBConnect = c.eventLog.c_str();
    _UserInfo.UserID = 1;
    _UserInfo.UserGroupID = 1;
    if (!w.app.m_dbSetup.OpenEx(_strSetupDBConnect)) return Fail("setup database");
    CDatabase& db = w.app.m_dbSetup;

    // The cameras: the test plug-in plays a clip file as a camera, one file each.
    const std::string clip = zyvtest::MakeBarsClip(root);
    if (!std::filesystem::exists(clip)) return Fail("ffmpeg made no clip");
    for (int i = 0; i < kCameras; ++i) {
        w.addresses.push_back(root + "/camera-" + std::to_string(i + 1) + ".h264");
        std::error_code ec;
        std::filesystem::create_symlink(clip, w.addresses.back(), ec);
        if (ec) return Fail("clip link");
    }
    {
        CRSModel m(&db);
        m.m_strFilter.Format("[ModelID] = %d", kModel);
        m.Open();
        if (m.IsEOF()) {
            m.AddNew();
            m.m_ModelID = kModel;
            m.m_ModelName = "Test camera";
            m.m_NumberOfChannels = 1;
            m.m_NumberOfSensorInputs = 1;
            m.m_NumberOfRelayOutputs = 1;
            m.Update();
        }
        m.Close();
    }
    int firmware = 0;
    {
        CRSFirmware f(&db);
        f.m_strFilter = "[FirmwareID] = 0";
        f.Open();
        f.AddNew();
        f.m_ModelID = kModel;
        f.m_FirmwareName = "ПО";
        f.Update();
        firmware = f.GetInsertedKey();
        f.Close();
    }
    std::vector<int> devices;
    for (int i = 0; i < kCameras; ++i) {
        CRSDevice d(&db);
        d.m_strFilter = "[DeviceID] = 0";
        d.Open();
        d.AddNew();
        d.m_Name.Format("Камера у ворот %d", i + 1);
        d.m_ModelID = kModel;
        d.m_FirmwareID = firmware;
        d.m_Connection = w.addresses[size_t(i)].c_str();
        d.Update();
        devices.push_back(d.GetInsertedKey());
        d.Close();
        CRSCamera cam(&db);
        cam.m_strFilter = "[CameraID] = 0";
        cam.Open();
        cam.AddNew();
        cam.m_DeviceID = devices.back();
        cam.m_CameraNumber = 1;
        cam.m_Name = "Ворота";
        cam.Update();
        cam.Close();
    }

    // The journal: the current data file with its 9,000 rows.
    CADOHistory history;
    history.SetFolder(_strDataFolder);
    if (!history.CreateDataFile(kFile)) return Fail("data file");
    {
        CADODataBase index;
        if (!history.OpenIndex(index)) return Fail("journal index");
        tagHistoryFileRow row{};
        std::strcpy(row.FileName, kFile);
        if (!history.InsertFileRow(index, row)) return Fail("index row");
    }
    SetHistoryCurrentFile(kFile, 1);
    SetHistoryRotating(0);
    {
        CADODataBase data;
        history.OpenDataFile(data, kFile);
        data.BeginTransaction();
        for (int i = 0; i < kExistingRows; ++i)
            data.Execute("INSERT INTO NormalEvent (FileID, UserID, PCTime, EventItemID, DeviceID) VALUES (1, 1, ?, 19, 1)",
                         std::vector<LONG>{kTime - kExistingRows + i}, {});
        data.CommitTransaction();
    }
    w.app.ReloadUserSettings(FALSE, FALSE, FALSE);
    if (!w.app.LoadDeviceCache()) return Fail("device cache");

    // The plug-in manager with the test plug-in.
    const std::string plugins = zyv::InstallRoot() + "/plugins";
    std::filesystem::create_directories(plugins);
    std::error_code ec;
    std::filesystem::create_symlink(std::filesystem::absolute(zyvtest::TestDevicePlugin()), plugins + "/ZyvTestDP.so", ec);
    CZyvDPM* dpm = CSingleTone<CZyvDPM>::Create();
    dpm->SetReconnectOption(0);
    if (dpm->LoadAllDP() != 1) return Fail("test plug-in not loaded (set ZYV_BIN_DIR)");

    // The frame with its main view, as start-up makes them.
    w.app.m_pLiveViewTemplate = new CMultiDocTemplate(IDR_LIVEVIEW, RUNTIME_CLASS(CTalvoraDoc),
                                                      RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CTalvoraView));
    w.app.AddDocTemplate(w.app.m_pLiveViewTemplate);
    w.frame = new CMainFrame;
    if (!w.frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, nullptr)) return Fail("frame");
    w.app.m_pMainWnd = w.frame;
    w.frame->OpenMainView();
    if (!View(w)) return Fail("main view");
    w.frame->MoveWindow(0, 0, 1024, 768);
    w.frame->ShowWindow(SW_SHOW);
    w.frame->RecalcLayout();
    w.frame->ReloadEventDevices();
    w.frame->SyncEventFilters();
    w.pane = w.frame->GetEventsPane();
    if (!w.pane || w.frame->m_hNormalEventPane != w.pane->GetSafeHwnd()) return Fail("normal-event pane");
    w.pane->m_strDataFolder = _strDataFolder;
    for (int t = 0; t < kCameras; ++t)
        if (!w.frame->OpenCameraOnTile(t, devices[size_t(t)], 1)) return Fail("camera on tile");
    if (!zyvtest::PumpMessagesUntil(
            [&] {
                for (int t = 0; t < kCameras; ++t)
                    if (!Live(w, t)) return false;
                return true;
            },
            2400))
        return Fail("tiles not live");
    for (const std::string& f : boxes.Failures()) std::fprintf(stderr, "box: %s\n", f.c_str());
    return boxes.Failures().empty();
}

World& TheWorld() {
    static World* w = [] {
        auto* made = new World();  // lives to the end of the run
        made->ok = Make(*made);
        return made;
    }();
    return *w;
}

void EndWorld() {
    World& w = TheWorld();
    if (w.frame) {
        if (CTalvoraView* v = View(w)) v->UnregisterAllMonitors();
        w.frame->DestroyWindow();
        w.app.m_pMainWnd = nullptr;
    }
    CSingleTone<CZyvDPM>::Destroy();
    zyvtest::PumpMessagesOnce(0);
}

int NewestKey(World& w) { return w.pane->m_dataEventList.empty() ? 0 : w.pane->m_dataEventList.front().nZero; }

// Raises kEvents motions across the cameras, one every `gap` (none: as fast
// as the plug-in takes them) from a thread of its own, pumps the frame's
// messages until the pane holds the last one's row, and returns the seconds
// from the first event to that; negative when events went missing.
double RaiseAndWait(World& w, std::chrono::microseconds gap) {
    const int target = w.lastKey + kEvents;
    const Clock::time_point start = Clock::now();
    std::thread device([&] {
        for (int i = 0; i < kEvents; ++i) {
            if (gap.count() > 0) std::this_thread::sleep_until(start + gap * i);
            zyvtest::TestDeviceControl(w.addresses[size_t(i % kCameras)], 3, kCode, 1);
        }
    });
    const bool all = zyvtest::PumpMessagesUntil([&] { return NewestKey(w) >= target; }, 2400);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    device.join();
    // Whatever came late still lands before the next run starts.
    zyvtest::PumpMessagesUntil([&] { return NewestKey(w) >= target; }, 400);
    w.lastKey = NewestKey(w);
    return all && w.lastKey == target ? seconds : -1;
}

// gap 0: as fast as the path takes them; 1 ms: 1,000 events a second for a
// second, which the pane keeps up with when the last one's row is in shortly
// after it was raised.
void RunTiles(benchmark::State& state, std::chrono::microseconds gap) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        const double s = RaiseAndWait(w, gap);
        if (s < 0) {
            state.SkipWithError("the pane did not journal every event");
            return;
        }
        state.SetIterationTime(s);
        if (gap.count() == 0) state.counters["events_per_s"] = kEvents / s;
        else state.counters["behind_ms"] = (s - (kEvents - 1) * std::chrono::duration<double>(gap).count()) * 1000.0;
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_TilesThroughFrameIntoPane(benchmark::State& state) { RunTiles(state, std::chrono::microseconds(0)); }
void BM_TilesAtThousandASecond(benchmark::State& state) { RunTiles(state, std::chrono::microseconds(1000)); }

void BM_DirectInsert(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    CADOHistory history;
    history.SetFolder(_strDataFolder);
    CADODataBase data;
    history.OpenDataFile(data, kFile);
    long n = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kEvents; ++i, ++n) {
            std::vector<zyv::db::BoundValue> v;
            for (int x : {1, 1, 1, kTime + int(n), 180, 0, kTime + int(n), 180, 0, kCode, 1, 1})
                v.push_back(zyv::db::BoundValue::OfInt(x));
            v.push_back(zyv::db::BoundValue::OfText("Ворота"));
            data.Execute(
                "INSERT INTO NormalEvent (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, DeviceTime, "
                "DeviceTimezone, DeviceDST, EventItemID, DeviceID, EventChannelNumber, EventChannelName) "
                "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                std::move(v));
            benchmark::DoNotOptimize(data.ReadInsertedKey());
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
    // The pane's next key follows the rows written here.
    w.lastKey += int(n);
}

BENCHMARK(BM_TilesThroughFrameIntoPane)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();
BENCHMARK(BM_DirectInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseManualTime();
BENCHMARK(BM_TilesAtThousandASecond)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndWorld();
    return 0;
}

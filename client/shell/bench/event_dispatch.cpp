// Device events from 64 tiles through the frame's dispatch to the
// normal-event pane, the tiles of the device and the map viewer's record,
// against a loop that only builds the 812-byte records the tiles raise.
#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <mfc/afxwin.h>
#include <mfc/msgbox.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/Programs.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <win/roots.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include "zyvtest/ScratchFolder.h"

namespace {

// Measures what it costs to carry a device event through a frame to its receivers, beside the cost
// of merely filling and copying the record. A single World, built on first use, holds a scratch
// database, the frame, two hidden receiver windows and the connected tiles, and both benchmarks
// share it. The dispatch benchmark calls RaiseEvent and counts arrivals in the TileFrame overrides
// and the CountingWnd windows; the baseline looks up the same device entries but sends nothing.
constexpr int kDevices = 16;
constexpr int kChannels = 4;  // 16 devices x 4 channels = 64 tiles

// Stands in for a receiving window: it takes a full copy of each event record, as a real receiver
// would have to, and counts it.
class CountingWnd : public CWnd {
public:
    long events = 0;
    BOOL CreateHidden(const char* title) {
        return CreateEx(0, nullptr, title, WS_POPUP, CRect(0, 0, 20, 20), nullptr, 0);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NORMALEVENT || message == WM_COPYDATA) {
            tagDeviceEventInfo copy;
            // The two messages carry the record differently: WM_NORMALEVENT has its address in
            // wParam, while WM_COPYDATA has it behind the COPYDATASTRUCT in lParam. Either way a
            // whole tagDeviceEventInfo must be readable there.
            const void* src = message == WM_NORMALEVENT ? reinterpret_cast<const void*>(wParam)
                                                        : reinterpret_cast<const COPYDATASTRUCT*>(lParam)->lpData;
            std::memcpy(&copy, src, sizeof copy);
            // Keeps the compiler from dropping the copy, whose contents are never read.
            benchmark::DoNotOptimize(copy);
            ++events;
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The frame with 64 tiles: grid 1, connection key k for tile k.
class TileFrame : public CMainFrame {
public:
    long tileEvents = 0;
    // Connection key to tile index; World fills it, and both overrides answer from it instead of
    // from a real grid.
    std::map<int, int> keys;
    BOOL GridApplyEvent(int, int key, const tagDeviceEventInfo* p) override {
        // An event for an unregistered key is refused and not counted, so it shows up as lost in
        // the benchmark's final check.
        if (!keys.count(key)) return FALSE;
        benchmark::DoNotOptimize(p->nEventCode);
        ++tileEvents;
        return TRUE;
    }
    int GridFindTile(int, int key) override {
        auto it = keys.find(key);
        return it == keys.end() ? -1 : it->second;
    }
};

// The order of the constructor matters: the root is set before anything uses it, the databases
// exist before they are opened, and the rows are written before the frame loads its devices.
struct World {
    CTalvoraApp app;
    std::unique_ptr<TileFrame> frame;
    CountingWnd pane, map;
    // Device ids in ascending order, read back by Fill; the benchmarks index this with 0 to
    // kDevices - 1.
    std::vector<int> devices;

    World() {
        const std::string rootFolder = zyvtest::NewScratchFolderRemovedAtExit("zyv-bench-shell");
        const char* root = rootFolder.c_str();
        setenv("ZYV_ROOT", root, 1);
        // Roots are looked up afresh, so that the ZYV_ROOT just set takes effect.
        zyv::ResetRoots();
        // The last argument 0 leaves a platform already chosen in the environment alone.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);  // windows without a display, as the tests make them
        AfxWinInit();
        std::string folder = std::string(root) + "/";
        clientdb::ConnectStrings c = clientdb::BuildConnectStrings(folder, "", clientdb::DatabaseSettings{});
        std::string err;
        if (!clientdb::EnsureDatabases(c.setup, c.eventLog, err)) std::abort();
        _strSetupDBConnect = c.setup.c_str();
        _strEventLogDBConnect = c.eventLog.c_str();
        _UserInfo.UserID = 1;
        _UserInfo.UserGroupID = 1;
        app.m_dbSetup.OpenEx(_strSetupDBConnect);
        Fill();
        app.ReloadUserSettings(FALSE, FALSE, FALSE);
        frame = std::make_unique<TileFrame>();
        frame->SyncEventFilters();
        frame->ReloadEventDevices();
        pane.CreateHidden("События");
        map.CreateHidden("Карты");
        // The handles exist only once CreateHidden has run, so the windows are hooked up to the
        // frame after it.
        frame->m_hNormalEventPane = pane.GetSafeHwnd();
        _hSiteMapWnd = map.GetSafeHwnd();
        // Keys run from 1 to 64 across devices and channels, and the monitor number is one less.
        // The third device's channel 2, for example, gets key 2 * 4 + 2 = 10 and monitor 9.
        int key = 1;
        for (int d : devices)
            for (int ch = 1; ch <= kChannels; ++ch, ++key) {
                int e = frame->FindDeviceEntry(d);
                tagMonitorCommandInfo cmd;
                std::memset(&cmd, 0, sizeof cmd);
                cmd.nType = MONITOR_CMD_CONNECT;
                cmd.nSelector = GRID_MAIN;
                tagMonitorConnectionInfo b;
                ClearMonitorConnectionInfo(b);
                b.lMonitorKey = key;
                b.nMonitorNumber = key - 1;
                b.nDeviceID = d;
                b.DeviceInfo = frame->m_vDeviceEntries[e].DeviceInfo;
                b.nCameraNumber = ch;
                cmd.SetBlock(b);
                // Registered before the connect request, so a tile lookup made while it is
                // processed already finds the key.
                frame->keys[key] = key - 1;
                frame->ProcessConnectRequest(&cmd);
            }
    }

    void Fill() {
        CDatabase& db = app.m_dbSetup;
        {
            CRSModel m(&db);
            // 458759 is 0x70007 in decimal, the ModelID written below; the model is added only if
            // the database has none with that id.
            m.m_strFilter = "[ModelID] = 458759";
            m.Open();
            if (m.IsEOF()) {
                m.AddNew();
                m.m_ModelID = 0x70007;
                m.m_ModelName = "Камера";
                m.m_NumberOfChannels = kChannels;
                m.Update();
            }
            m.Close();
            CRSFirmware f(&db);
            f.m_strFilter = "[FirmwareID] = 0";
            f.Open();
            f.AddNew();
            f.m_ModelID = 0x70007;
            f.m_FirmwareName = "ПО";
            f.Update();
            f.Close();
        }
        int firmware = 0;
        {
            CRSFirmware f(&db);
            // The firmware's id is not set when the row is added, so it is read back by name for
            // the device rows.
            f.m_strFilter = "[FirmwareName] = 'ПО'";
            f.Open();
            firmware = f.m_FirmwareID;
            f.Close();
        }
        for (int i = 0; i < kDevices; ++i) {
            CRSDevice d(&db);
            d.m_strFilter = "[DeviceID] = 0";
            d.Open();
            d.AddNew();
            d.m_Name.Format("Устройство %d", i + 1);
            d.m_ModelID = 0x70007;
            d.m_FirmwareID = firmware;
            d.Update();
            d.Close();
        }
        // Collects the ids the database gave the devices; the camera rows and the tiles are both
        // built from this list.
        CRSDevice all(&db);
        all.m_strSort = "[DeviceID]";
        all.Open();
        while (!all.IsEOF()) {
            devices.push_back(all.m_DeviceID);
            all.MoveNext();
        }
        all.Close();
        for (int id : devices)
            for (int ch = 1; ch <= kChannels; ++ch) {
                CRSCamera c(&db);
                c.m_strFilter = "[CameraID] = 0";
                c.Open();
                c.AddNew();
                c.m_DeviceID = id;
                c.m_CameraNumber = ch;
                c.m_Name.Format("Камера %d", ch);
                c.Update();
                c.Close();
            }
    }
};

// The benchmark library may call a benchmark function several times while it settles the iteration
// count; the static keeps one World for all calls. Each benchmark calls this ahead of its timed
// loop, so the set-up is not measured.
World& TheWorld() {
    static World* w = new World();  // lives to the end of the run
    return *w;
}

// Motion on and off, round robin over the 64 tiles' devices and channels.
void BM_DispatchThroughFrame(benchmark::State& state) {
    World& w = TheWorld();
    // The tile count carries over between calls, so only the difference belongs to this one.
    long before = w.frame->tileEvents;
    long i = 0;
    for (auto _ : state) {
        // The device changes on each step and the channel after every 16, so the pattern repeats
        // after 64. For i = 37, d is 5, ch is 37 / 16 % 4 + 1 = 3 and the code is 20.
        int d = static_cast<int>(i % kDevices), ch = static_cast<int>((i / kDevices) % kChannels) + 1;
        int e = w.frame->FindDeviceEntry(w.devices[d]);
        w.frame->RaiseEvent(w.frame->m_vDeviceEntries[e].DeviceInfo, (i & 1) ? 20 : 19, ch, 1700000000, 540, 0);
        ++i;
    }
    // Each raised event must reach exactly one tile; a speed gained by dropping events would mean
    // nothing.
    if (w.frame->tileEvents - before != static_cast<long>(state.iterations())) state.SkipWithError("events lost");
    state.SetItemsProcessed(state.iterations());
    // Unlike the tile check, these are running totals since the World was built.
    state.counters["pane"] = static_cast<double>(w.pane.events);
    state.counters["map"] = static_cast<double>(w.map.events);
}

// The baseline: the record a tile's event makes, nothing dispatched.
void BM_BuildRecordsOnly(benchmark::State& state) {
    World& w = TheWorld();
    long i = 0;
    for (auto _ : state) {
        int d = static_cast<int>(i % kDevices), ch = static_cast<int>((i / kDevices) % kChannels) + 1;
        // The same lookup as in the dispatch loop, so its cost is in both results.
        int e = w.frame->FindDeviceEntry(w.devices[d]);
        const tagDeviceInfo& dev = w.frame->m_vDeviceEntries[e].DeviceInfo;
        tagDeviceEventInfo rec;
        std::memset(&rec, 0, sizeof rec);
        rec.nUserID = _UserInfo.UserID;
        rec.nPcTime = CurrentPcEventTime();
        UpdateTimeZoneBias();
        rec.nPcZone = PcTimeZoneInfo.nBias;
        rec.nPcDst = PcTimeZoneInfo.nDaylight;
        rec.nDeviceTime = 1700000000;
        rec.nDeviceZone = 540;
        rec.nEventCode = (i & 1) ? 20 : 19;
        rec.nChannel = ch;
        rec.nDeviceID = dev.DeviceID;
        // Copies the full size of the target field, so dev.Name must be at least that large.
        std::memcpy(rec.szDeviceName, dev.Name, sizeof rec.szDeviceName);
        // The heap copy is part of the baseline, so allocating and freeing a record is timed too.
        auto copy = std::make_unique<tagDeviceEventInfo>(rec);
        benchmark::DoNotOptimize(copy.get());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// Each benchmark runs for at least two seconds, which steadies the averages.
BENCHMARK(BM_DispatchThroughFrame)->MinTime(2.0);
BENCHMARK(BM_BuildRecordsOnly)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

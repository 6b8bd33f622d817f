// 1,000 device events raised by the tiles of four recorders (the frame's
// RaiseEvent, as a tile calls it) through the frame's dispatch into the
// normal-event pane, which filters, journals and lists each; the data file
// already holds 9,000 NormalEvent rows. The baseline inserts the same rows
// and reads their keys straight through the wrapper.
#include <zyvtest/ScratchFolder.h>

#include <alarms/DialogDockWindow3.h>

#include "NoHost.h"
#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <journal/ADOHistory.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <mfc/msgbox.h>
#include <win/roots.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kEvents = 1000, kExistingRows = 9000, kDevices = 4, kChannels = 4, kTime = 1765961400;
constexpr int kModel = 0x70007, kCode = 19;  // motion on a channel
const char* const kFile = "QHistory[20261217-090000].mdb";


struct World {
    bool ok = false;
    CTalvoraApp app;
    std::unique_ptr<CMainFrame> frame;
    CWnd bar;
    std::unique_ptr<CDialogDockWindow3> pane;
    NoHost host;
    std::vector<int> entries;  // the frame's device-table entries
};

bool Make(World& w) {
    const std::string root = zyvtest::NewScratchFolder("talvora-events-bench");
    setenv("ZYV_ROOT", root.c_str(), 1);
    zyv::ResetRoots();
    if (!AfxWinInit()) return false;
    // A box would wait for a person: the run fails instead.
    static zyv::MessageBoxScript boxes;
    clientdb::ConnectStrings c;
    std::string err;
    if (!clientdb::EnsureInstallationDatabases(c, err)) return false;
    _strDataFolder = c.dataFolder.c_str();
    _strSetupDBConnect = c.setup.c_str();
    _strEventLogDBConnect = c.eventLog.c_str();
    _UserInfo.UserID = 1;
    _UserInfo.UserGroupID = 1;
    if (!w.app.m_dbSetup.OpenEx(_strSetupDBConnect)) return false;
    CDatabase& db = w.app.m_dbSetup;
    {
        CRSModel m(&db);
        m.m_strFilter.Format("[ModelID] = %d", kModel);
        m.Open();
        if (m.IsEOF()) {
            m.AddNew();
            m.m_ModelID = kModel;
            m.m_ModelName = "Рекордер";
            m.m_NumberOfChannels = kChannels;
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
    for (int i = 0; i < kDevices; ++i) {
        CRSDevice d(&db);
        d.m_strFilter = "[DeviceID] = 0";
        d.Open();
        d.AddNew();
        d.m_Name.Format("NVR %d", i + 1);
        d.m_ModelID = kModel;
        d.m_FirmwareID = firmware;
        d.Update();
        const int device = d.GetInsertedKey();
        d.Close();
        for (int ch = 1; ch <= kChannels; ++ch) {
            CRSCamera cam(&db);
            cam.m_strFilter = "[CameraID] = 0";
            cam.Open();
            cam.AddNew();
            cam.m_DeviceID = device;
            cam.m_CameraNumber = ch;
            cam.m_Name.Format("Камера %d", ch);
            cam.Update();
            cam.Close();
        }
    }
    CADOHistory history;
    history.SetFolder(_strDataFolder);
    if (!history.CreateDataFile(kFile)) return false;
    {
        CADODataBase index;
        if (!history.OpenIndex(index)) return false;
        tagHistoryFileRow row{};
        std::strcpy(row.FileName, kFile);
        if (!history.InsertFileRow(index, row)) return false;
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
    w.frame = std::make_unique<CMainFrame>();
    w.frame->SyncEventFilters();
    w.frame->ReloadEventDevices();
    for (size_t e = 0; e < w.frame->m_vDeviceEntries.size(); ++e) w.entries.push_back(static_cast<int>(e));
    if (w.entries.size() != kDevices) {
        std::fprintf(stderr, "%zu device entries\n", w.entries.size());
        return false;
    }
    SetAlarmPaneHost(&w.host);
    if (!w.bar.CreateEx(0, nullptr, "bar3", WS_POPUP, CRect(0, 0, 700, 300), nullptr, 0)) return false;
    w.pane = std::make_unique<CDialogDockWindow3>();
    if (!w.pane->CreatePane(&w.bar)) return false;
    w.frame->m_hNormalEventPane = w.pane->GetSafeHwnd();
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

void BM_TilesThroughFrameIntoPane(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    long n = 0;
    for (auto _ : state)
        for (int i = 0; i < kEvents; ++i, ++n) {
            const tagDeviceInfo& d = w.frame->m_vDeviceEntries[size_t(n % kDevices)].DeviceInfo;
            w.frame->RaiseEvent(d, kCode, int(n / kDevices % kChannels) + 1, kTime + int(n), 180, 0);
        }
    // Every event must have been journaled: the newest record holds its key.
    if (w.pane->m_dataEventList.empty() || w.pane->m_dataEventList.front().nZero <= kExistingRows)
        state.SkipWithError("the pane did not journal the events");
    state.SetItemsProcessed(state.iterations() * kEvents);
}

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
    for (auto _ : state)
        for (int i = 0; i < kEvents; ++i, ++n) {
            std::vector<zyv::db::BoundValue> v;
            for (int x : {1, 1, 1, kTime + int(n), 180, 0, kTime + int(n), 180, 0, kCode, 1, int(n % kChannels) + 1})
                v.push_back(zyv::db::BoundValue::OfInt(x));
            v.push_back(zyv::db::BoundValue::OfText("Камера 1"));
            data.Execute(
                "INSERT INTO NormalEvent (FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, DeviceTime, "
                "DeviceTimezone, DeviceDST, EventItemID, DeviceID, EventChannelNumber, EventChannelName) "
                "values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                std::move(v));
            benchmark::DoNotOptimize(data.ReadInsertedKey());
        }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

BENCHMARK(BM_TilesThroughFrameIntoPane)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_DirectInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();

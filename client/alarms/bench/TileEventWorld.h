// The world of the benchmarks that take device events the way a running
// client does: four cameras of the test device plug-in, each shown on a tile
// of the real frame's main view, the frame's panes, the setup database of a
// fresh installation and the journal's current data file. A camera's events
// are raised on the plug-in (from a thread of the caller's, as a device's
// thread does); the manager hands them to the tile on the user-interface
// thread, the tile reports them to the frame and the frame dispatches them.
#pragma once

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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tileworld {

constexpr int kCameras = 4;
constexpr int kModel = 0x7E01;  // the test device plug-in's
constexpr int kTime = 1765961400;
inline const char* const kJournalFile = "QHistory[20261217-090000].mdb";

struct World {
    bool ok = false;
    CTalvoraApp app;
    CMainFrame* frame = nullptr;  // deletes itself when its window goes
    CDialogDockWindow3* pane = nullptr;  // the normal-event pane
    std::vector<std::string> addresses;  // one clip file per camera
    std::vector<int> devices;            // their DeviceIDs, in tile order
};

inline CTalvoraView* View(World& w) { return dynamic_cast<CTalvoraView*>(w.frame->m_pMainView); }
inline CWndMonitor* Tile(World& w, int t) { return View(w)->GetGrid()->m_pMonitors[t]; }
inline bool Live(World& w, int t) {
    CWndMonitor* m = Tile(w, t);
    return m && m->m_nStatus == 17 && m->m_bLive;
}

inline bool Fail(const char* what) {
    std::fprintf(stderr, "set-up: %s\n", what);
    return false;
}

// Builds the world in a scratch folder of the name; the journal's data file
// already holds `existingRows` NormalEvent rows (keys 1 to that number).
inline bool Make(World& w, const char* scratchName, int existingRows) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string root = zyvtest::NewScratchFolderRemovedAtExit(scratchName);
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
        w.devices.push_back(d.GetInsertedKey());
        d.Close();
        CRSCamera cam(&db);
        cam.m_strFilter = "[CameraID] = 0";
        cam.Open();
        cam.AddNew();
        cam.m_DeviceID = w.devices.back();
        cam.m_CameraNumber = 1;
        cam.m_Name = "Ворота";
        cam.Update();
        cam.Close();
    }

    // The journal: the current data file with its rows.
    CADOHistory history;
    history.SetFolder(_strDataFolder);
    if (!history.CreateDataFile(kJournalFile)) return Fail("data file");
    {
        CADODataBase index;
        if (!history.OpenIndex(index)) return Fail("journal index");
        tagHistoryFileRow row{};
        std::strcpy(row.FileName, kJournalFile);
        if (!history.InsertFileRow(index, row)) return Fail("index row");
    }
    SetHistoryCurrentFile(kJournalFile, 1);
    SetHistoryRotating(0);
    if (existingRows > 0) {
        CADODataBase data;
        history.OpenDataFile(data, kJournalFile);
        data.BeginTransaction();
        for (int i = 0; i < existingRows; ++i)
            data.Execute("INSERT INTO NormalEvent (FileID, UserID, PCTime, EventItemID, DeviceID) VALUES (1, 1, ?, 19, 1)",
                         std::vector<LONG>{kTime - existingRows + i}, {});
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
        if (!w.frame->OpenCameraOnTile(t, w.devices[size_t(t)], 1)) return Fail("camera on tile");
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

// The world of the run, made on first use; it lives to the end of the run.
inline World& TheWorld(const char* scratchName, int existingRows) {
    static World* w = [&] {
        auto* made = new World();
        made->ok = Make(*made, scratchName, existingRows);
        return made;
    }();
    return *w;
}

inline void EndWorld(World& w) {
    if (w.frame) {
        if (CTalvoraView* v = View(w)) v->UnregisterAllMonitors();
        w.frame->DestroyWindow();
        w.app.m_pMainWnd = nullptr;
    }
    CSingleTone<CZyvDPM>::Destroy();
    zyvtest::PumpMessagesOnce(0);
}

}  // namespace tileworld

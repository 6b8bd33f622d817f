// A fresh installation per test for the alarm pane: the setup and event-log
// databases, the journal's index with one current data file, the logged-in
// administrator with alarm filters for device 10, a recording host in place
// of the frame, the pane created offscreen, and the recording action
// plug-in loaded through the real action manager when a test asks for it.
#pragma once

#include <alarmconsole/DialogAlarmControl.h>
#include <alarms/DialogDockWindow2.h>
#include <clientdb/connect.h>
#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <journal/ADOHistory.h>
#include <mfc/msgbox.h>
#include <shell/Helpers.h>
#include <shell/ProgramRecords.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <instantviewer/InstantViewer.h>
#include <win/module.h>
#include <win/roots.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include "JournalFile.h"
#include "RecordingActions.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace alarmtest {

// A 4 MB tmpfs at a folder of the test's, in the process's own mount
// namespace (made once); false when the machine allows neither.
inline bool MountSmallFileSystem(const std::string& folder) {
    static const bool isolated =
        unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    std::filesystem::create_directories(folder);
    return isolated && mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m") == 0;
}
// Writes a file until the file system is full, or until it holds bytes.
inline void FillFile(const std::string& path, long long bytes = -1) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out.is_open());
    const std::vector<char> block(4096, 'x');
    for (long long n = 0; bytes < 0 || n < bytes; n += (long long)block.size())
        if (!out.write(block.data(), static_cast<std::streamsize>(block.size())) || !out.flush()) break;
}

// A pane's button tips: one per button, each the text given.
// Each button is drawn by the pane from its up, pressed and disabled pictures.
inline void ExpectPictureButtons(CWnd& pane, std::initializer_list<UINT> ids) {
    for (UINT id : ids) {
        CWnd* item = pane.GetDlgItem(id);
        ASSERT_NE(item, nullptr) << id;
        auto* button = dynamic_cast<CBitmapButton*>(CWnd::FromHandlePermanent(item->GetSafeHwnd()));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(item->GetStyle() & BS_TYPEMASK, DWORD(BS_OWNERDRAW)) << id;
        EXPECT_NE(button->m_bitmap.m_hObject, nullptr) << id;
        EXPECT_NE(button->m_bitmapSel.m_hObject, nullptr) << id;
        EXPECT_NE(button->m_bitmapDisabled.m_hObject, nullptr) << id;
    }
}

inline void ExpectButtonTips(CWnd& pane, CToolTipCtrl* tip, std::initializer_list<std::pair<UINT, const char*>> tips) {
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetToolCount(), static_cast<int>(tips.size()));
    for (const auto& [id, text] : tips) {
        CString shown;
        tip->GetText(shown, pane.GetDlgItem(id));
        EXPECT_STREQ(shown, text) << id;
    }
}

inline CTalvoraApp& App() {
    static CTalvoraApp app;
    return app;
}

class RecordingHost : public CAlarmPaneHost {
public:
    void ShowTrayNotification(const char* text) override { trays.push_back(text); }
    void ShowAlarmControl(const tagAlarmControlRequest& r) override { shown.push_back(r); }
    void UpdateAlarmControl(const tagAlarmControlRequest& r) override { updated.push_back(r); }
    CString GetEventItemName(int id) override { return id == 17 ? "Движение" : id == 32 ? "Сеть" : ""; }
    int NextPhoneThreadIndex() override { return phoneThread ? 0 : -1; }
    DWORD GetPhoneThreadId(int) override { return phoneThread; }
    HWND GetPopupPaneWindow() override { return popup; }
    HWND popup{};  // the pop-up video pane a test made
    BOOL OpenEventViewer(const tagPlugInDeviceInfo& r, const tagSmallCameraInfo& c) override {
        ++viewers;
        viewerRequest = r;
        viewerContext = c;
        return TRUE;
    }
    tagPlugInDeviceInfo viewerRequest{};
    tagSmallCameraInfo viewerContext{};
    void CloseMonitors(int n, tagMonitorCommandNode*) override { closed += n; }
    bool SendInstantPlayerRequest(const tagInstantPlayerRequest& r) override {
        players.push_back(r);
        return playerReached;
    }
    void ShowHistory() override {}
    std::vector<tagInstantPlayerRequest> players;
    bool playerReached = true;

    std::vector<std::string> trays;
    std::vector<tagAlarmControlRequest> shown, updated;
    DWORD phoneThread = 0;
    int viewers = 0, closed = 0;
};

constexpr int kDevice = 10;
constexpr const char* kFileName = "QHistory[20261217-090000].mdb";

class PaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxWinInit());
        App();
        root_ = std::make_unique<zyvtest::TempRoot>();
        clientdb::ConnectStrings c;
        std::string err;
        ASSERT_TRUE(clientdb::EnsureInstallationDatabases(c, err)) << err;
        _strDataFolder = c.dataFolder.c_str();
        _strSetupDBConnect = c.setup.c_str();
        _strEventLogDBConnect = c.eventLog.c_str();
        install_ = zyv::InstallRoot() + "/";
        _strInstallPath = install_.c_str();
        _UserInfo = tagLoginUserInfo{};
        _UserInfo.UserID = 1;
        _UserInfo.UserGroupID = 1;
        _nEventConnectionMode = 1;
        _AlarmFilterDeviceCache = {{1, true, 1, kDevice, "NVR"}, {2, false, 1, 11, "Other"}};
        _AlarmFilterEventCache = {{1, true, 1, 17, "Движение"}, {2, true, 1, 32, "Сеть"}, {3, false, 1, 25, "Вход"}};
        ASSERT_TRUE(App().m_dbSetup.OpenEx(_strSetupDBConnect));
        history_.SetFolder(_strDataFolder);
        SetHistoryRotating(0);
        AlarmEventStartRecorded = 0;
        fileID_ = AddDataFile(kFileName);
        SetHistoryCurrentFile(kFileName, fileID_);
        ResetActionKeys();
        boxes_ = std::make_unique<zyv::MessageBoxScript>();
        SetAlarmPaneHost(&host_);
    }
    void TearDown() override {
        DestroyPane();
        SetAlarmPaneHost(nullptr);
        CSingleTone<CActionMng>::Destroy();
        if (boxes_) {
            for (const std::string& f : boxes_->Failures()) ADD_FAILURE() << "unexpected box: " << f;
            boxes_.reset();
        }
        if (App().m_dbSetup.IsOpen()) App().m_dbSetup.Close();
        if (App().m_dbEventLog.IsOpen()) App().m_dbEventLog.Close();
        _AlarmFilterDeviceCache.clear();
        _AlarmFilterEventCache.clear();
        _HardDriveAccess.clear();
        _CameraAccess.clear();
        ClearHistoryFileName();
        root_.reset();
    }

    // A data file made by the journal writer and listed in the index; its FileID.
    int AddDataFile(const char* name) { return AddJournalDataFile(history_, name, _strDataFolder); }

    CDialogDockWindow2& Pane() {
        if (!pane_) {
            if (!parent_.GetSafeHwnd())
                EXPECT_TRUE(parent_.CreateEx(0, nullptr, "bar", WS_POPUP, CRect(0, 0, 700, 300), nullptr, 0));
            pane_ = std::make_unique<CDialogDockWindow2>();
            EXPECT_TRUE(pane_->CreatePane(&parent_));
        }
        return *pane_;
    }
    void DestroyPane() {
        if (pane_ && pane_->GetSafeHwnd()) pane_->DestroyWindow();
        pane_.reset();
        if (parent_.GetSafeHwnd()) parent_.DestroyWindow();
    }

    // The recording plug-in in the root's Actions folder, loaded by the manager.
    void LoadRecordingActions() {
        std::filesystem::path dir = std::filesystem::path(zyv::InstallRoot()) / "Actions";
        std::filesystem::create_directories(dir);
        std::string tests = std::string(std::getenv("ZYV_BIN_DIR")) + "/../tests/zyvtest-recording-actions.so";
        std::filesystem::copy_file(tests, dir / "recording.so", std::filesystem::copy_options::overwrite_existing);
        CActionMng* m = CSingleTone<CActionMng>::Create();
        ASSERT_EQ(m->LoadAllAction(), 1);
        m->SetHandler(&Pane());
        // The manager's module (its count raised and dropped again).
        HMODULE h = LoadLibraryA((dir / "recording.so").c_str());
        ASSERT_NE(h, nullptr);
        log_ = zyv::GetProc<std::vector<RecordedAction>* (*)()>(h, "ZyvTestActionLog")();
        script_ = zyv::GetProc<ActionScript* (*)()>(h, "ZyvTestActionScript")();
        FreeLibrary(h);
        log_->clear();
        *script_ = ActionScript{};
    }

    static tagAlarmInfo Alarm(int item, int channel, int pcTime, const char* channelName = "Cam 1") {
        tagAlarmInfo a;
        std::memset(&a, 0, sizeof a);
        a.UserID = 1;
        a.PCTime = pcTime;
        a.PCTimezone = 180;
        a.DeviceTime = pcTime - 5;
        a.DeviceTimezone = 180;
        a.EventItemID = item;
        std::strcpy(a.EventItemName, item == 17 ? "Движение" : "Сеть");
        a.DeviceID = kDevice;
        std::strcpy(a.DeviceName, "NVR");
        a.EventChannelNumber = channel;
        zyv::Utf8CopyToField(a.EventChannelName, channelName);
        return a;
    }
    void Send(const tagAlarmInfo& a) { Pane().SendMessage(WM_ALARMRECORD, reinterpret_cast<WPARAM>(&a)); }

    // The AlarmEvent rows of a data file, read back through a connection of their own.
    struct Row {
        int id, ack, ackTime;
        std::string channelName, comment, stillName, stillLocation;
    };
    std::vector<Row> Rows(const char* file = kFileName) {
        CADODataBase db;
        EXPECT_TRUE(history_.OpenDataFile(db, file));
        CADORecordSet rs(&db);
        rs.Open(
            "SELECT AlarmEventID, Acknowledgement, AckTime, EventChannelName, Comment, StillImageName, "
            "StillImageLocation FROM AlarmEvent ORDER BY AlarmEventID");
        std::vector<Row> rows;
        for (; !rs.IsEOF(); rs.MoveNext())
            rows.push_back({(int)rs.GetLong(0), rs.GetShort(1), (int)rs.GetLong(2), rs.GetString(3).GetString(),
                            rs.GetString(4).GetString(), rs.GetString(5).GetString(), rs.GetString(6).GetString()});
        return rows;
    }

    CDatabase& Db() { return App().m_dbSetup; }
    // A row of any setup table, filled by fn; its key.
    template <class RS, class Fn>
    int Add(Fn&& fn) {
        RS rs(&Db());
        EXPECT_TRUE(rs.Open());
        rs.AddNew();
        fn(rs);
        EXPECT_TRUE(rs.Update());
        int key = rs.GetInsertedKey();
        rs.Close();
        return key;
    }

    std::unique_ptr<zyvtest::TempRoot> root_;
    std::unique_ptr<zyv::MessageBoxScript> boxes_;
    CWnd parent_;  // the docking bar's stand-in
    std::unique_ptr<CDialogDockWindow2> pane_;
    RecordingHost host_;
    CADOHistory history_;
    std::string install_;
    int fileID_ = 0;
    std::vector<RecordedAction>* log_ = nullptr;
    ActionScript* script_ = nullptr;
};

}  // namespace alarmtest

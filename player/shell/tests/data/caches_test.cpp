// The player's caches and the selection panel's lists and selection block on
// both engines: the user's devices by group, the hard-drive right, maker
// group 4 never, cameras by number, the 16-camera limit, devices of equal
// names, and the settings' defaults.
#include <playershell/DialogTreePanel.h>
#include <playershell/MainFrame.h>
#include <playershell/PlayerCaches.h>
#include <playershell/TalPlayer.h>
#include <playershell/TalPlayerView.h>
#include <playershell/resource.h>
#include <playershell/TreePanelRules.h>

#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>

#include "odbc/engines.h"
#include <zyvisdk/ZyviSDK.h>
#include <zyvtest/Pump.h>

#include <mfc/app.h>
#include <mfc/msgbox.h>
#include <win/window.h>
#include <uictrls/treelistctrl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using talplayer::PanelDevice;

constexpr int Model(int group, int kind, int sub) { return (group << 15) | (kind << 11) | sub; }
// Sub-model numbers no stock model uses.
constexpr int kRecorder = Model(0, 2, 0x7E1);  // the maker's NVR
constexpr int kGroup4 = Model(4, 2, 0x7E2);    // never listed
constexpr int kCamera = Model(0, 0, 0x7E3);    // a camera: local and export pages only
constexpr int kRifatron = Model(1, 1, 0x7E4);  // not on the backup page

// One application object for every test that needs the frame.
CTalPlayerApp& App() {
    static CTalPlayerApp app;
    return app;
}

class PlayerData : public zyvtest::RootedEngines {
protected:
    void SetUp() override {
        RootedEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        db_.Close();
        std::string err;
        ASSERT_TRUE(clientdb::CreateSetupDatabaseAt(scratch_->Connect(), clientdb::kSetupRevisionLatest, err)) << err;
        ASSERT_TRUE(db_.OpenEx(scratch_->Connect().c_str()));
        caches_.SetDatabase(&db_, scratch_->Connect().c_str());
        AddModel(kRecorder, "NVR-16", 40);
        AddModel(kGroup4, "Intellix", 8);
        AddModel(kCamera, "Cam", 1);
        AddModel(kRifatron, "Rifa", 4);
    }

    void AddModel(int id, const char* name, int channels) {
        CRSModel rs(&db_);
        rs.m_strFilter = "[ModelID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_ModelID = id;
        rs.m_ModelName = name;
        rs.m_NumberOfChannels = channels;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    // Returns the new DeviceID.
    int AddDevice(const char* name, int model, const char* address, const char* password = "", int port = 9000) {
        CRSDevice rs(&db_);
        rs.m_strFilter = "[DeviceID] = 0";
        EXPECT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_Name = name;
        rs.m_ModelID = model;
        rs.m_Connection = address;
        rs.m_Port = port;
        rs.m_Password = clientdb::SealCredential(password).c_str();
        EXPECT_TRUE(rs.Update());
        const int id = static_cast<int>(rs.GetInsertedKey());
        rs.Close();
        return id;
    }
    void AddCamera(int device, int number, const char* name) {
        CRSCamera rs(&db_);
        rs.m_strFilter = "[CameraID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_DeviceID = device;
        rs.m_CameraNumber = number;
        rs.m_Name = name;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    void AddGroupAndUser(int* group, int* user) {
        {
            CRSUserGroup rs(&db_);
            rs.m_strFilter = "[UserGroupID] = 0";
            ASSERT_TRUE(rs.Open());
            rs.AddNew();
            rs.m_Name = "Операторы";
            ASSERT_TRUE(rs.Update());
            *group = static_cast<int>(rs.GetInsertedKey());
            rs.Close();
        }
        CRSUser rs(&db_);
        rs.m_strFilter = "[UserID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserName = "Оператор";
        rs.m_UserGroupID = *group;
        ASSERT_TRUE(rs.Update());
        *user = static_cast<int>(rs.GetInsertedKey());
        rs.Close();
    }
    void GrantCameras(int group, int device, std::vector<int> cameras, bool hardDrive) {
        {
            CRSCameraAccess rs(&db_);
            rs.m_strFilter = "[CameraID] = 0";
            ASSERT_TRUE(rs.Open());
            rs.AddNew();
            rs.m_UserGroupID = group;
            rs.m_DeviceID = device;
            BOOL* flags = &rs.m_Camera1;
            for (int n : cameras) flags[n - 1] = TRUE;
            ASSERT_TRUE(rs.Update());
            rs.Close();
        }
        CRSHardDriveAccess rs(&db_);
        rs.m_strFilter = "[HardDriveID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserGroupID = group;
        rs.m_DeviceID = device;
        rs.m_HardDrive = hardDrive;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    // The player's frame over the scratch setup database, for a client window.
    void OpenFrame(CMainFrame** out) {
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "PlayerDataClient";
        RegisterClass(&wc);
        App().m_hClientWnd = CreateWindowEx(0, "PlayerDataClient", "Weskomar CMS", WS_OVERLAPPED, 0, 0, 100, 100,
                                            HWND(), nullptr, nullptr, nullptr);
        ASSERT_TRUE(App().m_hClientWnd);
        App().m_strSetupConnect = scratch_->Connect().c_str();
        ASSERT_TRUE(App().OpenSetupDatabase());
        auto* frame = new CMainFrame;
        ASSERT_TRUE(frame->Create(nullptr, "TalPlayer"));
        *out = frame;
    }
    // The close procedure ends the senders and destroys the frame.
    void CloseFrame(HWND hwnd) {
        ::PostMessage(hwnd, WM_CLOSE, 0, 0);
        EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return !IsWindow(hwnd); }, 600));
        DestroyWindow(App().m_hClientWnd);
        App().m_hClientWnd = HWND();
        App().m_dbSetup.Close();
    }
    void LoadAs(int user) {
        ASSERT_TRUE(caches_.LoadUser(user));
        ASSERT_TRUE(caches_.ReloadUserSettings(true, true, true));
    }
    static std::vector<int> Ids(const std::vector<PanelDevice>& list) {
        std::vector<int> ids;
        for (const PanelDevice& d : list) ids.push_back(d.deviceId);
        return ids;
    }

    talplayer::PlayerCaches caches_;
};

TEST_P(PlayerData, PanelListsByGroupModeAndRights) {
    const int nvr = AddDevice("NVR & Co", kRecorder, "10.0.0.1");
    AddCamera(nvr, 1, "Вход");
    AddCamera(nvr, 2, "Склад");
    AddCamera(nvr, 9, "Ворота");
    const int never = AddDevice("Group four", kGroup4, "10.0.0.2");
    const int cam = AddDevice("Камера", kCamera, "10.0.0.3");
    const int rifa = AddDevice("Rifa", kRifatron, "10.0.0.4");
    const int locked = AddDevice("No drive", kRecorder, "10.0.0.5");
    AddCamera(locked, 1, "Один");

    // Group 1: every cached device the mode takes, cameras by number.
    LoadAs(1);
    using V = std::vector<int>;
    EXPECT_EQ(Ids(talplayer::ListPanelDevices(1, caches_)), (V{nvr, rifa, locked}));
    EXPECT_EQ(Ids(talplayer::ListPanelDevices(2, caches_)), (V{nvr, cam, rifa, locked}));
    EXPECT_EQ(Ids(talplayer::ListPanelDevices(3, caches_)), (V{nvr, locked}));  // no Rifatron on the backup page
    for (int mode = 1; mode <= 6; ++mode)
        for (int id : Ids(talplayer::ListPanelDevices(mode, caches_))) EXPECT_NE(id, never) << mode;
    std::vector<PanelDevice> list = talplayer::ListPanelDevices(1, caches_);
    ASSERT_EQ(list[0].cameras.size(), 40u);  // the model's channel count
    EXPECT_STREQ(list[0].name.GetString(), "NVR & Co");
    EXPECT_STREQ(list[0].cameras[8].name.GetString(), "Ворота");
    EXPECT_EQ(list[0].cameras[8].number, 9);
    EXPECT_TRUE(list[0].cameras[2].name.IsEmpty());

    // Another group: devices with camera access and the hard-drive right,
    // and only their permitted, named cameras.
    int group = 0, user = 0;
    AddGroupAndUser(&group, &user);
    GrantCameras(group, nvr, {1, 3, 9}, true);  // camera 3 has no row
    GrantCameras(group, locked, {1}, false);
    GrantCameras(group, never, {1}, true);
    LoadAs(user);
    list = talplayer::ListPanelDevices(1, caches_);
    ASSERT_EQ(Ids(list), (V{nvr}));
    ASSERT_EQ(list[0].cameras.size(), 2u);
    EXPECT_EQ(list[0].cameras[0].number, 1);
    EXPECT_EQ(list[0].cameras[1].number, 9);
    EXPECT_STREQ(list[0].name.GetString(), "NVR & Co");

    // A group moved away from the user: the next reload fails.
    CRSUser rs(&db_);
    rs.m_strFilter.Format("[UserID] = %d", user);
    ASSERT_TRUE(rs.Open());
    rs.Edit();
    rs.m_UserGroupID = 1;
    ASSERT_TRUE(rs.Update());
    rs.Close();
    EXPECT_FALSE(caches_.ReloadUserSettings(true, true, true));
}

TEST_P(PlayerData, SelectionBlockByIdsAndTheSixteenCameraLimit) {
    // Two devices of one name: the chosen one's row fills the block.
    const int first = AddDevice("Twin", kRecorder, "10.0.0.1", "first-secret");
    const int second = AddDevice("Twin", kRecorder, "10.0.0.2", "second-secret");
    for (int n = 1; n <= 20; ++n) AddCamera(second, n, ("Cam " + std::to_string(n)).c_str());
    AddCamera(first, 1, "Cam 1");
    LoadAs(1);
    std::vector<int> chosen;
    for (int n = 20; n >= 1; --n) chosen.push_back(n);
    tagDeviceSelectInfo block;
    DWORD mask[4];
    CString names[129];
    ASSERT_TRUE(talplayer::BuildSelection(caches_, second, chosen, &block, mask, names));
    EXPECT_EQ(block.DeviceID, second);
    EXPECT_STREQ(block.Connection, "10.0.0.2");
    EXPECT_STREQ(block.Password, "second-secret");  // opened from its sealed form
    EXPECT_EQ(block.ModelID, kRecorder);
    ASSERT_EQ(block.CameraCount, 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(block.Cameras[i].CameraNumber, static_cast<int>(i + 1));
        EXPECT_EQ(block.Cameras[i].EntryIndex, static_cast<int>(i));
        EXPECT_NE(block.Cameras[i].CameraID, 0);
    }
    EXPECT_STREQ(block.Cameras[15].Name, "Cam 16");
    EXPECT_EQ(mask[0], 0xFFFFFu);  // all twenty chosen channels
    EXPECT_STREQ(names[16].GetString(), "Cam 16");
    EXPECT_TRUE(names[17].IsEmpty());
    EXPECT_FALSE(talplayer::BuildSelection(caches_, 9999, {1}, &block, mask, names));
    EXPECT_EQ(block.DeviceID, 0);

    EXPECT_EQ(talplayer::CameraRangeLines(40), (std::vector<std::string>{"1 - 16", "17 - 32", "33 - 40"}));
    EXPECT_TRUE(talplayer::MayCheckAnother(15));
    EXPECT_FALSE(talplayer::MayCheckAnother(16));
}

TEST_P(PlayerData, SettingsDefaultsCaptionsAndCameraSlots) {
    const int nvr = AddDevice("NVR", kRecorder, "10.0.0.1");
    AddCamera(nvr, 1, "A");
    AddCamera(nvr, 2, "B");
    AddCamera(nvr, 9, "C");
    AddCamera(nvr, 70, "out of range");
    for (int i = 0; i < 5; ++i) {
        CRSCustomCaption rs(&db_);
        rs.m_strFilter = "[CustomCaptionID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_CustomCaption = ("Caption " + std::to_string(i + 1)).c_str();
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    LoadAs(1);
    const talplayer::PlayerDevice* d = caches_.FindDevice(nvr);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Channels, 40);
    EXPECT_STREQ(d->ModelName.GetString(), "NVR-16");
    EXPECT_STREQ(d->Cameras[8].Name.GetString(), "C");
    EXPECT_EQ(d->Cameras[2].CameraID, 0);
    // The stock captions stand first; at most four are kept.
    int kept = 0;
    for (const auto& c : caches_.m_captions) kept += c.CustomCaptionID != 0;
    EXPECT_EQ(kept, 4);
    // A rewritten first caption still stands first (PostgreSQL moves the row).
    const int first = caches_.m_captions[0].CustomCaptionID;
    {
        CRSCustomCaption rs(&db_);
        rs.m_strFilter.Format("[CustomCaptionID] = %d", first);
        ASSERT_TRUE(rs.Open());
        rs.Edit();
        rs.m_CustomCaption = "Renamed";
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    LoadAs(1);
    EXPECT_EQ(caches_.m_captions[0].CustomCaptionID, first);
    EXPECT_STREQ(caches_.m_captions[0].Caption.GetString(), "Renamed");
    caches_.LoadSnapshotSettings("/opt/cms/");
    EXPECT_EQ(caches_.m_snapshot.SnapshotID, -1);
    EXPECT_STREQ(caches_.m_snapshot.FolderName.GetString(), "/opt/cms/Snapshots");
    EXPECT_EQ(caches_.m_snapshot.FileFormat, 1);
    caches_.LoadBackupSettings("/opt/cms/");
    EXPECT_STREQ(caches_.m_backup.FolderName.GetString(), "/opt/cms/Backup/");
    caches_.LoadWindowOptions();
    EXPECT_EQ(caches_.m_windowOptions.WindowMode, 1);
    EXPECT_FALSE(caches_.m_windowOptions.OSD);
}

// The frame connects a device only through its family's library: a family
// without one, a library that is absent here and a device without a row are
// failures that leave no connection and no session (the maker's NVR answers
// its login later, through the view).
TEST_P(PlayerData, FrameConnectsOnlyThroughItsFamilysLibrary) {
    App();
    ASSERT_TRUE(AfxWinInit());
    constexpr int kNoAdapter = Model(2, 2, 0x7E5);  // family 2: no library drives it
    AddModel(kNoAdapter, "Family 2", 4);
    const int none = AddDevice("No library", kNoAdapter, "127.0.0.1");
    const int rifatron = AddDevice("Rifa", kRifatron, "127.0.0.1");
    CMainFrame* frame = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFrame(&frame));
    const HWND hwnd = frame->GetSafeHwnd();
    const struct {
        const char* what;
        int device;
        int family;
    } cases[] = {{"no library", none, 2}, {"library absent", rifatron, 1}, {"no row", 999999, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frame->m_nRecorderType = 0;
        EXPECT_FALSE(frame->ConnectDevice(c.device));
        EXPECT_FALSE(frame->m_bConnected);
        EXPECT_EQ(frame->m_nSession, 0);
        EXPECT_EQ(frame->m_nRecorderType, c.family);
        EXPECT_FALSE(frame->DisconnectDevice());
    }
    CloseFrame(hwnd);
}

// Connects that fail: an address the SDK refuses at once shows "Ошибка
// соединения." before anything else happens (no waiting box, no minute's
// wait for the login); a recorder refusing the TCP connection is told by the
// SDK's connect result, its socket error's text shown as soon as it comes.
// Either way the device stays closed and is forgotten, and a later time-out
// says nothing more.
TEST_P(PlayerData, RefusedConnectsSaySoAtOnceAndForgetTheDevice) {
    App();
    ASSERT_TRUE(AfxWinInit());
    // A bound socket that never listens: a connect to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int badAddress = AddDevice("No address", kRecorder, "256.1.1.1", "4321");
    const int refusing = AddDevice("Refusing NVR", kRecorder, "127.0.0.1", "4321", ntohs(a.sin_port));
    CMainFrame* frame = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenFrame(&frame));
    const HWND hwnd = frame->GetSafeHwnd();
    frame->ShowWindow(SW_SHOW);  // the waiting box shows over it
    auto* view = new CTalPlayerView;
    ASSERT_TRUE(view->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1024, 748), frame, 0xE900));
    static_cast<CView*>(view)->OnInitialUpdate();

    const struct {
        const char* what;
        int device;
        bool atOnce;
        const char* text;
    } cases[] = {{"refused by the SDK", badAddress, true, "Ошибка соединения."},
                 {"refused by the peer", refusing, false, "Подключение отклонено"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tagDeviceSelectInfo select{};
        select.DeviceID = c.device;
        select.ModelID = kRecorder;
        std::strcpy(select.Name, c.what);
        select.CameraCount = 1;
        select.Cameras[0].CameraNumber = 1;
        const DWORD mask1[2] = {1, 0}, mask2[2] = {0, 0};
        zyv::MessageBoxScript boxes;
        boxes.Expect(c.text, IDOK);
        view->OpenDevice(select, mask1, mask2);
        const long session = frame->m_nSession;
        if (c.atOnce) {
            // Said before anything is pumped: the connect's own answer.
            EXPECT_EQ(session, 0);
            EXPECT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(view->GetWaitingKind(), 0);
        } else {
            // The SDK's session ends too, not only the view's memory of it.
            ASSERT_GT(session, 0);
            EXPECT_TRUE(zyvtest::PumpMessagesUntil(
                [&] { return !boxes.Boxes().empty() && !frame->m_bConnected; }, 1200));
            EXPECT_EQ(frame->m_pSDK->FindSession(session), nullptr);
        }
        EXPECT_TRUE(boxes.Failures().empty());
        EXPECT_EQ(view->m_select.Open, 0);
        EXPECT_EQ(view->m_select.DeviceID, 0);
        EXPECT_EQ(view->m_nSession, 0);
        EXPECT_EQ(view->GetRecorderType(), 0);
        EXPECT_FALSE(frame->m_bConnected);
        EXPECT_EQ(frame->m_nSession, 0);
        view->SendMessage(WM_TIMER, 200, 0);
        EXPECT_EQ(boxes.Boxes().size(), 1u);
    }
    ::close(fd);

    CloseFrame(hwnd);
}

// The panel's window: the tree by the mode, the first 16 cameras checked, a
// 17th refused, and OK choosing the device its item stands for.
TEST_P(PlayerData, PanelWindowChoosesByTheItemsIds) {
    App();
    ASSERT_TRUE(AfxWinInit());
    const int first = AddDevice("Twin", kRecorder, "10.0.0.1");
    const int second = AddDevice("Twin", kRecorder, "10.0.0.2");
    for (int n = 1; n <= 20; ++n) AddCamera(second, n, ("Cam " + std::to_string(n)).c_str());
    App().m_caches.SetDatabase(&db_, scratch_->Connect().c_str());
    ASSERT_TRUE(App().m_caches.LoadUser(1));
    CDialogTreePanel panel;
    panel.SetSelectMode(1);
    panel.SetPopupRect(0, 0, 300, 420);
    ASSERT_TRUE(panel.Create(IDD_TREE_PANEL));
    panel.ShowWindow(SW_SHOW);
    CTreeListCtrl* tree = panel.Tree();
    ASSERT_TRUE(tree);
    CTreeListItem* a = tree->GetRootItem();
    ASSERT_TRUE(a);
    CTreeListItem* b = tree->GetNextSiblingItem(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(panel.ItemDevice(a), first);
    EXPECT_EQ(panel.ItemDevice(b), second);
    int checked = 0;
    CTreeListItem* last = nullptr;
    for (CTreeListItem* c = tree->GetChildItem(b); c; c = tree->GetNextSiblingItem(c)) {
        checked += tree->GetCheck(c) ? 1 : 0;
        last = c;
    }
    EXPECT_EQ(checked, 16);
    EXPECT_FALSE(panel.CheckCamera(last, true));  // a 17th camera of the device
    EXPECT_FALSE(tree->GetCheck(last));
    panel.ClickItem(b);
    panel.OnOK();
    EXPECT_EQ(panel.GetDeviceId(), second);
    EXPECT_EQ(panel.GetSelection().DeviceID, second);
    EXPECT_STREQ(panel.GetSelection().Connection, "10.0.0.2");
    EXPECT_EQ(panel.GetSelection().CameraCount, 16u);
    EXPECT_STREQ(panel.GetCameraName(16).GetString(), "Cam 16");
    if (panel.m_hWnd) panel.DestroyWindow();
    App().m_caches.SetDatabase(nullptr, "");
}

INSTANTIATE_TEST_SUITE_P(Engines, PlayerData,
                         testing::Values(zyvtest::TestEngine::SQLite, zyvtest::TestEngine::PostgreSQL),
                         zyvtest::EngineName);

}  // namespace

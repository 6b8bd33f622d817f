// The player's caches and the selection panel's lists and selection block on
// both engines: the user's devices by group, the hard-drive right, maker
// group 4 never, cameras by number, the 16-camera limit, devices of equal
// names, and the settings' defaults; the demo database the run command
// makes offers its recorder on the remote page.
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogPlayerThumbnailSearch.h>
#include <playershell/DialogTreePanel.h>
#include <playershell/MainFrame.h>
#include <playershell/PlayerCaches.h>
#include <playershell/TalPlayer.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>
#include <zyvisdk/ZyviSDK.h>
#include <mfc/msgbox.h>
#include <playershell/resource.h>
#include <playeradapters/RifaControl.h>
#include <playeradapters/RuvoroControl.h>
#include <ruvorosim/RuvoroSim.h>
#include <playershell/TreePanelRules.h>

#include "../RifaFileTest.h"

#include <clientdb/connect.h>
#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>

#include "odbc/engines.h"
#include <zyvtest/ModalScript.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/msgbox.h>
#include <win/roots.h>
#include <win/window.h>
#include <uictrls/treelistctrl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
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
constexpr int kRuvoro = Model(10, 2, 0x7E6);   // the RUVORO family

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
    // The client's window, the setup database and the main frame, as the
    // player has them once started.
    CMainFrame* OpenFrame();
    // The close procedure ends the senders and destroys the frame.
    void CloseFrame(HWND hwnd) {
        ::PostMessage(hwnd, WM_CLOSE, 0, 0);
        EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return !IsWindow(hwnd); }, 600));
        DestroyWindow(App().m_hClientWnd);
        App().m_hClientWnd = HWND();
        App().m_dbSetup.Close();
    }
    // The playback view in the frame, made as the frame's client.
    static CTalPlayerView* OpenView(CMainFrame* frame) {
        auto* view = new CTalPlayerView;
        if (!view->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1024, 748), frame, 0xE900)) return nullptr;
        static_cast<CView*>(view)->OnInitialUpdate();
        return view;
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

CMainFrame* PlayerData::OpenFrame() {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "PlayerDataClient";
    RegisterClass(&wc);
    App().m_hClientWnd = CreateWindowEx(0, "PlayerDataClient", "Weskomar CMS", WS_OVERLAPPED, 0, 0, 100, 100, HWND(),
                                        nullptr, nullptr, nullptr);
    EXPECT_TRUE(App().m_hClientWnd);
    App().m_strSetupConnect = scratch_->Connect().c_str();
    EXPECT_TRUE(App().OpenSetupDatabase());
    auto* frame = new CMainFrame;
    if (!App().m_hClientWnd || !frame->Create(nullptr, "TalPlayer")) return nullptr;
    return frame;
}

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
    CMainFrame* frame = OpenFrame();
    ASSERT_TRUE(frame);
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

// The frame connects a device only through its family's library: a family
// without one, each maker's library absent here and a device without a row are
// failures that leave no connection and no session (the maker's NVR answers
// its login later, through the view).
TEST_P(PlayerData, FrameConnectsOnlyThroughItsFamilysLibrary) {
    App();
    ASSERT_TRUE(AfxWinInit());
    constexpr int kNoAdapter = Model(2, 2, 0x7E5);  // family 2: no library drives it
    AddModel(kNoAdapter, "Family 2", 4);
    const int none = AddDevice("No library", kNoAdapter, "127.0.0.1");
    const int rifatron = AddDevice("Rifa", kRifatron, "127.0.0.1");
    constexpr int kNadatel = Model(3, 2, 0x7E7), kIdis = Model(5, 2, 0x7E8);
    AddModel(kNadatel, "Nadatel", 8);
    AddModel(kIdis, "Idis", 16);
    const int nadatel = AddDevice("Nadatel", kNadatel, "127.0.0.1");
    const int intellix = AddDevice("Intellix", kGroup4, "127.0.0.1");
    const int idis = AddDevice("Idis", kIdis, "127.0.0.1");
    CMainFrame* frame = OpenFrame();
    ASSERT_TRUE(frame);
    const HWND hwnd = frame->GetSafeHwnd();
    // The view the makers' adapters live in.
    CTalPlayerView* view = OpenView(frame);
    ASSERT_TRUE(view);
    const struct {
        const char* what;
        int device;
        int family;
    } cases[] = {{"no library", none, 2},         {"Rifatron library absent", rifatron, 1},
                 {"NADATEL library absent", nadatel, 4}, {"Intellix library absent", intellix, 5},
                 {"IDIS kit absent", idis, 6},     {"no row", 999999, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frame->m_nRecorderType = 0;
        EXPECT_FALSE(frame->ConnectDevice(c.device));
        EXPECT_FALSE(frame->m_bConnected);
        EXPECT_EQ(frame->m_nSession, 0);
        EXPECT_EQ(frame->m_nRecorderType, c.family);
        EXPECT_EQ(view->GetWaitingKind(), 0) << "no wait left running";
        EXPECT_FALSE(frame->DisconnectDevice());
    }
    // The close procedure ends the senders and destroys the frame.
    CloseFrame(hwnd);
}

// A Rifatron device of the setup database through a scripted Rifatron SDK:
// the frame is the SDK's cooperative window, connects with the row's
// address, port and opened credentials, and a failed connect result coming
// back from the SDK drops the session.
TEST_P(PlayerData, FrameConnectsARifatronDeviceThroughItsLibrary) {
    App();
    ASSERT_TRUE(AfxWinInit());
    struct Sdk : IRifaSdk {
        int Connect(const char* address, int port, const char* user, const char* password) override {
            seen = std::string(address) + ":" + std::to_string(port) + " " + user + "/" + password;
            return 7;
        }
        std::string seen;
    } sdk;
    SetRifaSdk(&sdk);
    const int rifatron = AddDevice("Rifa", kRifatron, "10.0.0.4", "rifa-secret");
    CMainFrame* frame = OpenFrame();
    ASSERT_TRUE(frame);
    const HWND hwnd = frame->GetSafeHwnd();
    ASSERT_TRUE(GetRifaControl());
    EXPECT_EQ(GetRifaControl()->GetCooperativeWindow(), hwnd);
    ASSERT_TRUE(frame->ConnectDevice(rifatron));
    EXPECT_EQ(frame->m_nRecorderType, RECORDER_RIFATRON);
    EXPECT_EQ(frame->m_nSession, 7);
    EXPECT_EQ(sdk.seen, "10.0.0.4:9000 /rifa-secret");
    EXPECT_EQ(GetRifaControl()->GetSessionCount(), 1);
    RIFA_RESULT failed{7, RIFA_KIND_CONNECT, RIFA_FAILED};
    ::SendMessage(hwnd, WM_RIFA_ERROR, reinterpret_cast<WPARAM>(&failed), 0);
    EXPECT_EQ(GetRifaControl()->GetSessionCount(), 0);
    ::PostMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return !IsWindow(hwnd); }, 600));
    EXPECT_FALSE(GetRifaControl());
    SetRifaSdk(nullptr);
    DestroyWindow(App().m_hClientWnd);
    App().m_hClientWnd = HWND();
    App().m_dbSetup.Close();
}

// A Rifatron H.264 key frame of camera 1 on 20 January 2027 at the time.
RIFA_FRAME RifaKeyFrame(const std::vector<BYTE>& bytes, int hour, int minute, int second) {
    RIFA_FRAME f{};
    f.channel = 1;
    f.year = 2027;
    f.month = 1;
    f.day = 20;
    f.hour = static_cast<BYTE>(hour);
    f.minute = static_cast<BYTE>(minute);
    f.second = static_cast<BYTE>(second);
    f.size = static_cast<DWORD>(bytes.size());
    f.data = bytes.data();
    f.type = 2;
    f.key = 1;
    return f;
}

// A Rifatron recorder's search through the frame and the view: the SDK's
// results (5024, 5025) arrive at the frame, the adapter asks again where it
// must and passes the ends on; the view then shows the range and the month,
// searches the last day hour by hour and turns the hours into the day's
// timeline. The played frames (5030) reach the view re-sent.
TEST_P(PlayerData, RifatronSearchFromTheYearToTheDaysTimeline) {
    App();
    ASSERT_TRUE(AfxWinInit());
    setenv("TZ", "UTC", 1);
    tzset();
    struct Sdk : IRifaSdk {
        int Connect(const char*, int, const char*, const char*) override { return 7; }
        DWORD GetDeviceInfo(int, RIFA_DEVICE_INFO* info) override {
            *info = RIFA_DEVICE_INFO{2027, 2027, {'X', 'X'}};
            return RIFA_OK;
        }
        DWORD Search(int, int year, int, int month, int day, int) override {
            asked.push_back("date " + std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(day));
            return RIFA_OK;
        }
        DWORD SearchVideo(int, int, int, int, int day, int hour, DWORD, int) override {
            asked.push_back("video " + std::to_string(day) + " " + std::to_string(hour));
            return RIFA_OK;
        }
        bool GetDateAnswer(int, RIFA_DATE_ANSWER* a) override {
            *a = date;
            return true;
        }
        bool GetHourAnswer(int, DWORD, RIFA_HOUR_ANSWER* a) override {
            *a = hour;
            return true;
        }
        std::vector<std::string> asked;
        RIFA_DATE_ANSWER date;
        RIFA_HOUR_ANSWER hour;
    } sdk;
    SetRifaSdk(&sdk);
    const int rifatron = AddDevice("Rifa", kRifatron, "10.0.0.4", "rifa-secret");
    CMainFrame* frame = OpenFrame();
    ASSERT_TRUE(frame);
    const HWND hwnd = frame->GetSafeHwnd();
    CTalPlayerView* view = OpenView(frame);
    ASSERT_TRUE(view);
    ASSERT_TRUE(frame->ConnectDevice(rifatron));
    view->AdoptFrameRecorderType();
    view->SetChannelMasks(0x1, 0, 0, 0);
    auto result = [&](DWORD kind) {
        RIFA_RESULT_NOTICE n{7, kind};
        ::SendMessage(hwnd, WM_RIFA_RESULT, reinterpret_cast<WPARAM>(&n), 0);
    };
    auto failure = [&](DWORD kind) {
        RIFA_RESULT r{7, kind, RIFA_FAILED};
        ::SendMessage(hwnd, WM_RIFA_ERROR, reinterpret_cast<WPARAM>(&r), 0);
    };
    auto utc = [](int d, int h, int m) {
        struct tm t {};
        t.tm_year = 2027 - 1900;
        t.tm_mon = 0;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = m;
        return timegm(&t);
    };

    result(RIFA_KIND_CONNECT);
    ASSERT_EQ(sdk.asked, std::vector<std::string>{"date 2027 255 255"}) << "the connection starts the date search";
    sdk.date = {2027, -1, -1, {1}};
    result(RIFA_KIND_DATE);
    ASSERT_EQ(sdk.asked.back(), "date 2027 1 255") << "one year only: its first month is refined";
    EXPECT_EQ(view->m_lastRecord, 0) << "a step that asks again stays in the adapter";
    sdk.date = {2027, 1, -1, {3, 20}};
    result(RIFA_KIND_DATE);
    EXPECT_EQ(view->m_firstRecord, utc(3, 0, 0));
    EXPECT_EQ(view->m_lastRecord, utc(20, 23, 59) + 59);
    EXPECT_EQ(view->m_dayFlags[2] + view->m_dayFlags[19], 2);
    EXPECT_EQ(view->m_selDay, 20);
    // The last day, from hour 23 down: only 10:00 to 10:02 is recorded.
    for (int h = 23; h >= 0; --h) {
        ASSERT_EQ(sdk.asked.back(), "video 20 " + std::to_string(h));
        sdk.hour = {};
        if (h == 10) {
            RIFA_MINUTE_RECORD m{};
            m.start = static_cast<DWORD>(utc(20, 10, 0));
            m.end = static_cast<DWORD>(utc(20, 10, 1));
            sdk.hour.channels[0].push_back(m);
            m.start = m.end;
            m.end = static_cast<DWORD>(utc(20, 10, 2));
            sdk.hour.channels[0].push_back(m);
            result(RIFA_KIND_VIDEO);
        } else {
            failure(RIFA_KIND_VIDEO);
        }
        if (h > 0) {
            EXPECT_TRUE(view->m_dayEntries.empty()) << h;
        }
    }
    ASSERT_EQ(view->m_dayEntries.size(), 2u);
    EXPECT_EQ(view->m_dayEntries[0].dwCode, 0x20001u);
    EXPECT_EQ(view->m_dayEntries[0].time.dwTime, static_cast<DWORD>(utc(20, 10, 0)));
    EXPECT_EQ(view->m_dayEntries[1].dwCode, 0x20003u);
    EXPECT_EQ(view->m_dayEntries[1].time.dwTime, static_cast<DWORD>(utc(20, 10, 2)));
    EXPECT_EQ(view->m_dayEntries[0].byChannel, 1);
    EXPECT_EQ(view->GetWaitingKind(), 0);

    // A frame of the played hour (5030) reaches the view re-sent and moves
    // the position; one of another session does not.
    view->SetCurrentQuery(0, static_cast<int>(utc(20, 10, 0)), static_cast<int>(utc(20, 11, 0)), 3600, 0);
    view->SetStreamAccepted();
    std::vector<BYTE> bytes(64, 0);
    RIFA_FRAME f = RifaKeyFrame(bytes, 10, 0, 30);
    ::SendMessage(hwnd, WM_RIFA_LIVE_FRAME, 8, reinterpret_cast<LPARAM>(&f));
    zyvtest::PumpMessagesUntil([] { return false; }, 4);
    EXPECT_NE(view->m_tPlayPosition, utc(20, 10, 0) + 30);
    ::SendMessage(hwnd, WM_RIFA_LIVE_FRAME, 7, reinterpret_cast<LPARAM>(&f));
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return view->m_tPlayPosition == utc(20, 10, 0) + 30; }, 1200));

    // A picture of the SDK's file player (5027) reaches the view through the
    // frame; a failed one moves nothing.
    const BYTE grey[3] = {90, 90, 90};
    rifatest::FilePicture picture = rifatest::MakeFilePicture(1, utc(20, 10, 40), 32, 16, 8, grey, grey);
    ::SendMessage(hwnd, WM_RIFA_FILE_FRAME, RIFA_FAILED, reinterpret_cast<LPARAM>(&picture.record));
    EXPECT_EQ(view->LastRifaFileFrameTime(), 0);
    ::SendMessage(hwnd, WM_RIFA_FILE_FRAME, RIFA_OK, reinterpret_cast<LPARAM>(&picture.record));
    EXPECT_EQ(view->LastRifaFileFrameTime(), utc(20, 10, 40));
    EXPECT_EQ(view->m_tPlayPosition, utc(20, 10, 40));

    // A click on the 3rd searches that day.
    view->RequestRecordDay(2027, 1, 3);
    EXPECT_EQ(sdk.asked.back(), "video 3 23");
    EXPECT_EQ(view->m_selDay, 3);

    CloseFrame(hwnd);
    SetRifaSdk(nullptr);
    unsetenv("TZ");
    tzset();
}

// A Rifatron query played through the frame and the view: the start
// searches the query's first recorded hour, each searched hour's marks go to
// the control bar, and the end of the search plays the first of the query's
// blocks within clock hours (10:40-11:00, 11:00-11:10). The commands reach
// the SDK in its codes and speeds; a go-to pauses first and is sent on timer
// 16, into the other block by a new play of it; the SDK's block end (19)
// backward into a block from the full hour starts two seconds before it;
// its lost play (21) is sent again; the next period plays its own hour and
// a new query stops the play. The recorded pictures (5033) are the
// thumbnail search's: they reach no tile. A query with nothing recorded
// says 193.
TEST_P(PlayerData, RifatronQueryPlaysInBlocksWithinClockHours) {
    App();
    ASSERT_TRUE(AfxWinInit());
    setenv("TZ", "UTC", 1);
    tzset();
    auto utc = [](int h, int m, int s = 0) {
        struct tm t {};
        t.tm_year = 2027 - 1900;
        t.tm_mon = 0;
        t.tm_mday = 20;
        t.tm_hour = h;
        t.tm_min = m;
        t.tm_sec = s;
        return timegm(&t);
    };
    auto hms = [](const RIFA_DATETIME& f) {
        char b[16];
        std::snprintf(b, sizeof b, "%02d:%02d:%02d", f.hour, f.minute, f.second);
        return std::string(b);
    };
    struct Sdk : IRifaSdk {
        int Connect(const char*, int, const char*, const char*) override { return 7; }
        DWORD GetDeviceInfo(int, RIFA_DEVICE_INFO* info) override {
            *info = RIFA_DEVICE_INFO{2027, 2027, {'X', 'X'}};
            return RIFA_OK;
        }
        DWORD Search(int, int, int, int, int, int) override { return RIFA_OK; }
        DWORD SearchVideo(int, int, int, int, int day, int hour, DWORD value, int) override {
            asked.push_back("video " + std::to_string(day) + " " + std::to_string(hour) + " " + std::to_string(value));
            searched = hour;
            return RIFA_OK;
        }
        DWORD SearchAudio(int, int, int, int, int, int hour, DWORD, int) override {
            asked.push_back("audio " + std::to_string(hour));
            return RIFA_OK;
        }
        // Camera 1 records 10:45-10:50 and 11:00-11:20.
        bool GetHourAnswer(int, DWORD kind, RIFA_HOUR_ANSWER* a) override {
            *a = {};
            if (kind != RIFA_KIND_VIDEO) return true;
            RIFA_MINUTE_RECORD m{};
            m.start = static_cast<DWORD>(hourStart(searched) + (searched == 10 ? 45 * 60 : 0));
            m.end = m.start + (searched == 10 ? 300 : 1200);
            a->channels[0].push_back(m);
            return true;
        }
        DWORD PlayVideoStart(int, const RIFA_DATETIME& s, const RIFA_DATETIME& e, const RIFA_DATETIME& go, int,
                             DWORD channels) override {
            played.push_back("start " + hms(s) + "-" + hms(e) + " at " + hms(go) + " " + std::to_string(channels));
            return RIFA_OK;
        }
        DWORD PlayControl(int, int control, int speed) override {
            played.push_back("control " + std::to_string(control) + " " + std::to_string(speed));
            return RIFA_OK;
        }
        DWORD PlaySpeed(int, int speed) override {
            played.push_back("speed " + std::to_string(speed));
            return RIFA_OK;
        }
        DWORD PlayGoto(int, const RIFA_DATETIME& at) override {
            played.push_back("goto " + hms(at));
            return RIFA_OK;
        }
        DWORD DisconnectPlay(int) override {
            played.push_back("disconnect");
            return RIFA_OK;
        }
        std::string Played() {
            std::string all;
            for (const auto& p : played) all += (all.empty() ? "" : ", ") + p;
            played.clear();
            return all;
        }
        std::function<time_t(int)> hourStart;
        std::function<std::string(const RIFA_DATETIME&)> hms;
        std::vector<std::string> asked, played;
        int searched = -1;
    } sdk;
    sdk.hourStart = [&](int h) { return utc(h, 0); };
    sdk.hms = hms;
    SetRifaSdk(&sdk);
    const int rifatron = AddDevice("Rifa", kRifatron, "10.0.0.4", "rifa-secret");
    CMainFrame* frame = OpenFrame();
    ASSERT_TRUE(frame);
    const HWND hwnd = frame->GetSafeHwnd();
    CTalPlayerView* view = OpenView(frame);
    ASSERT_TRUE(view);
    view->SetCommandWait(0);
    ASSERT_TRUE(frame->ConnectDevice(rifatron));
    view->AdoptFrameRecorderType();
    auto result = [&](DWORD kind) {
        RIFA_RESULT_NOTICE n{7, kind};
        ::SendMessage(hwnd, WM_RIFA_RESULT, reinterpret_cast<WPARAM>(&n), 0);
    };
    result(RIFA_KIND_CONNECT);
    ASSERT_EQ(view->m_nSession, 7);
    // What the date search found: the 20th's hours 10 and 11.
    RifaSession* session = GetRifaControl()->FindSession(7);
    ASSERT_NE(session, nullptr);
    for (int h : {10, 11}) {
        RifaDateEntry e;
        e.key = RifaKey{2027, 1, 20, h};
        session->dates.InsertAt(session->dates.GetCount(), e);
    }
    view->SetRecordRange(utc(10, 0), utc(11, 59, 59));
    tagPlayerCameraBlock cameras{};
    cameras.ChannelCount = 1;
    cameras.Cameras[0].Channel = 1;
    view->ApplyCameraInfo(cameras);
    view->SetChannelMasks(0x1, 0, 0, 0);

    // Nothing recorded in the query: 193, no search.
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("За пределами временного диапазона", IDOK);
        view->SetCurrentQuery(0, static_cast<int>(utc(12, 0)), static_cast<int>(utc(13, 0)), 3600, 0);
        view->StartPlayback();
        EXPECT_TRUE(boxes.Done());
        EXPECT_TRUE(sdk.asked.empty());
    }

    view->SetCurrentQuery(0, static_cast<int>(utc(10, 40)), static_cast<int>(utc(11, 10)), 1800, 0);
    view->RefreshControlBarChannels();
    view->StartPlayback();
    ASSERT_EQ(sdk.asked, std::vector<std::string>{"video 20 10 1"});
    result(RIFA_KIND_VIDEO);
    EXPECT_EQ(sdk.asked.back(), "audio 10");
    result(RIFA_KIND_AUDIO);
    EXPECT_EQ(sdk.asked.back(), "video 20 11 1") << "the next hour before the query end";
    EXPECT_EQ(sdk.Played(), "");
    result(RIFA_KIND_VIDEO);
    result(RIFA_KIND_AUDIO);
    EXPECT_EQ(sdk.asked.size(), 4u) << "hour 12 lies past the query end";
    ASSERT_EQ(view->RifaBlocks().size(), 2u);
    EXPECT_EQ(view->RifaBlocks()[0].start, utc(10, 40));
    EXPECT_EQ(view->RifaBlocks()[0].end, utc(11, 0));
    EXPECT_EQ(view->RifaBlocks()[1].end, utc(11, 10));
    EXPECT_EQ(sdk.Played(), "start 10:40:00-11:00:00 at 10:40:00 1");
    EXPECT_EQ(view->m_nPlayControl.load(), 1);
    ASSERT_TRUE(view->IsStreamAccepted());

    // The played pictures (5030) reach camera 1's tile; the thumbnail
    // search's (5033) do not.
    CWndPlayerMonitor* tile = view->Monitors()->GetMonitor(0);
    const DWORD received = tile->GetReceivedCount();
    std::vector<BYTE> bytes(64, 0);
    RIFA_FRAME f = RifaKeyFrame(bytes, 10, 46, 0);
    ::SendMessage(hwnd, WM_RIFA_RECORDED_FRAME, 7, reinterpret_cast<LPARAM>(&f));
    f.minute = 47;
    ::SendMessage(hwnd, WM_RIFA_LIVE_FRAME, 7, reinterpret_cast<LPARAM>(&f));
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return view->m_tPlayPosition == utc(10, 47); }, 1200));
    EXPECT_EQ(tile->GetReceivedCount(), received + 1);

    // Commands in the SDK's codes and speeds (percent).
    const struct {
        std::function<void()> command;
        const char* sent;
    } commands[] = {
        {[&] { view->PausePlayback(); }, "control 256 100, speed 100"},
        {[&] { view->SetPlaySpeed(3); }, "control 256 400, speed 400"},
        {[&] { view->PlayBackward(); }, "control 4 400, speed 400"},
        {[&] { view->StepForward(); }, "control 3 400, speed 400"},
        {[&] { view->StepBackward(); }, "control 6 400, speed 400"},
        {[&] { view->SetPlaySpeed(5); }, "control 6 65535, speed 65535"},
        {[&] { view->SetPlaySpeed(1); }, "control 6 100, speed 100"},
        {[&] { view->PlayForward(); }, "control 1 100, speed 100"},
    };
    for (const auto& c : commands) {
        c.command();
        EXPECT_EQ(sdk.Played(), c.sent);
    }

    // A go-to into the other block: paused, then on timer 16 that block plays.
    view->SeekTo(utc(11, 5));
    EXPECT_EQ(sdk.Played(), "control 256 100");
    EXPECT_TRUE(view->IsRifaGotoTimerRunning());
    view->SendMessage(WM_TIMER, 16, 0);
    EXPECT_FALSE(view->IsRifaGotoTimerRunning());
    EXPECT_EQ(sdk.Played(), "disconnect, start 11:00:00-11:10:00 at 11:05:00 1");
    EXPECT_EQ(view->CurrentRifaBlock(), 1);
    EXPECT_EQ(view->m_nPlayControl.load(), 1);
    // Inside the playing block: the mode again, then the go-to.
    view->SeekTo(utc(11, 8));
    sdk.Played();
    view->SendMessage(WM_TIMER, 16, 0);
    EXPECT_EQ(sdk.Played(), "control 1 100, speed 100, goto 11:08:00");
    EXPECT_EQ(view->m_nPlayControl.load(), 1);

    // Backward, the SDK's block end at 11:00:00: the first block from 10:59:58.
    view->PlayBackward();
    sdk.Played();
    view->SetCurrentPosition(utc(11, 0));
    result(19);
    EXPECT_EQ(sdk.Played(), "start 10:40:00-11:00:00 at 10:59:58 1");
    EXPECT_EQ(view->CurrentRifaBlock(), 0);
    result(19);
    EXPECT_EQ(sdk.Played(), "") << "the block plays already";
    // The SDK lost the play: the mode again.
    result(21);
    EXPECT_EQ(sdk.Played(), "control 4 100, speed 100");

    // The next period: its hour searched again, then played as one block.
    view->NextPeriod();
    EXPECT_EQ(view->GetWaitingKind(), 5);
    EXPECT_EQ(sdk.asked.back(), "video 20 11 1");
    result(RIFA_KIND_VIDEO);
    result(RIFA_KIND_AUDIO);
    EXPECT_EQ(sdk.Played(), "start 11:10:00-11:40:00 at 11:10:00 1");
    EXPECT_EQ(view->RifaBlocks().size(), 1u);
    EXPECT_EQ(view->GetWaitingKind(), 0);
    // A new query stops the play.
    view->RemotePage()->OnNewQuery();
    EXPECT_EQ(sdk.Played(), "disconnect");
    EXPECT_EQ(view->m_tPlayPosition, 0);

    CloseFrame(hwnd);
    SetRifaSdk(nullptr);
    unsetenv("TZ");
    tzset();
}

// A RUVORO device of the setup database: the frame connects the view to the
// simulated recorder at the row's address, ports and sealed credentials, the
// recorded range arrives, and closing the player ends the session.
TEST_P(PlayerData, FrameConnectsARuvoroDeviceOfTheSetupDatabase) {
    App();
    ASSERT_TRUE(AfxWinInit());
    setenv("ZYV_AUDIO", "null", 1);
    struct Boxes {
        static int Hook(void* ctx, const ZYV_MESSAGEBOX& box) {
            static_cast<std::vector<std::string>*>(ctx)->push_back(box.text ? box.text : "");
            return IDOK;
        }
    };
    std::vector<std::string> boxes;
    void* prevCtx = nullptr;
    const zyv::MessageBoxHook prevHook = zyv::SetMessageBoxHook(&Boxes::Hook, &boxes, &prevCtx);
    ruvorosim::RuvoroSimConfig cfg;
    const std::int64_t today = static_cast<std::int64_t>(time(nullptr)) / 86400 * 86400;
    cfg.recordings = {{1, today, today + 3600}};
    cfg.password = "sealed-4321";
    ruvorosim::RuvoroSim sim(cfg);
    ASSERT_TRUE(sim.Start());
    AddModel(kRuvoro, "Ruvoro", 16);
    const int device = AddDevice("Ruvoro", kRuvoro, "127.0.0.1", "sealed-4321");
    {
        CRSDevice rs(&db_);
        rs.m_strFilter.Format("[DeviceID] = %d", device);
        ASSERT_TRUE(rs.Open());
        rs.Edit();
        rs.m_UserName = "admin";
        rs.m_Port = sim.ControlPort();
        rs.m_Port2 = sim.DataPort();
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    CMainFrame* frame = OpenFrame();
    ASSERT_TRUE(frame);
    const HWND hwnd = frame->GetSafeHwnd();
    CTalPlayerView* view = OpenView(frame);
    ASSERT_TRUE(view);
    ASSERT_EQ(frame->GetView(), view);

    ASSERT_TRUE(frame->ConnectDevice(device));
    EXPECT_EQ(frame->m_nRecorderType, RECORDER_RUVORO);
    EXPECT_TRUE(frame->m_bConnected);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] { return view->Ruvoro()->IsConnected() && view->m_lastRecord != 0; }, 2400));
    const auto got = sim.ReceivedCommands();
    ASSERT_FALSE(got.empty());
    ASSERT_EQ(got[0].command, 0x0100);
    ASSERT_EQ(got[0].payload.size(), 128u);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[0].payload.data()), "admin");
    EXPECT_STREQ(reinterpret_cast<const char*>(got[0].payload.data() + 64), "sealed-4321");
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    ::PostMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return !IsWindow(hwnd); }, 600));
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return !sim.StreamConnected(); }, 2400));
    sim.Stop();
    DestroyWindow(App().m_hClientWnd);
    App().m_hClientWnd = HWND();
    zyv::SetMessageBoxHook(prevHook, prevCtx);
    App().m_dbSetup.Close();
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

// The thumbnail search page's "...": the panel under the button; the camera
// clicked is the page's and the remote page's, and
// the view opens its device (here one the SDK refuses at once).
TEST_P(PlayerData, ThumbnailPageChoosesOneCameraAndOpensItsDevice) {
    App();
    ASSERT_TRUE(AfxWinInit());
    const int nvr = AddDevice("Склад NVR", kRecorder, "256.1.1.1", "4321");
    AddCamera(nvr, 2, "Вход");
    AddCamera(nvr, 3, "Ворота");
    CMainFrame* frame = OpenFrame();
    ASSERT_TRUE(frame);
    const HWND hwnd = frame->GetSafeHwnd();
    App().m_caches.SetDatabase(&db_, scratch_->Connect().c_str());
    ASSERT_TRUE(App().m_caches.LoadUser(1));
    CTalPlayerView* view = OpenView(frame);
    ASSERT_TRUE(view);
    auto* page = new CDialogPlayerThumbnailSearch(view);
    ASSERT_TRUE(page->Create(IDD_THUMBNAIL_SEARCH, view));
    view->SetThumbnailSearchPage(page);
    zyvtest::ModalScript script;
    script.On(IDD_TREE_PANEL, [&](CDialog& d) {
        auto& panel = static_cast<CDialogTreePanel&>(d);
        CTreeListCtrl* tree = panel.Tree();
        ASSERT_TRUE(tree);
        CTreeListItem* device = tree->GetRootItem();
        ASSERT_TRUE(device);
        EXPECT_EQ(panel.ItemDevice(device), nvr);
        for (CTreeListItem* c = tree->GetChildItem(device); c; c = tree->GetNextSiblingItem(c))
            if (panel.ItemCamera(c) == 3) panel.ClickItem(c);
        panel.OnOK();
    });
    zyv::MessageBoxScript boxes;
    boxes.Expect("Ошибка соединения.", IDOK);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TH_CHOOSE, BN_CLICKED), 0);
    CString camera, name, remoteName;
    page->GetDlgItemText(IDC_TH_CAMERA, camera);
    page->GetDlgItemText(IDC_TH_DEVICE, name);
    EXPECT_STREQ(camera, "3");
    EXPECT_STREQ(name, "Склад NVR");
    const DWORD three[4] = {0x4, 0, 0, 0};
    EXPECT_EQ(std::memcmp(page->Masks(), three, sizeof three), 0);
    ASSERT_TRUE(view->RemotePage());
    view->RemotePage()->GetDlgItemText(IDC_RP_DEVICE, remoteName);
    EXPECT_STREQ(remoteName, "Склад NVR");
    // The view tried the device: the SDK refused it at once and said so.
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Failures().empty());
    view->SetThumbnailSearchPage(nullptr);
    page->DestroyWindow();
    delete page;
    App().m_caches.SetDatabase(nullptr, "");
    CloseFrame(hwnd);
}

// The thumbnail page's "..." when the panel closes with OK but no channel:
// string 362 is shown; the page, the remote page and the view keep what
// they had, and no device is opened. (The panel itself answers OK only with
// a camera of 1 to 64 chosen, so the script closes it without a choice.)
TEST_P(PlayerData, ThumbnailPageShows362ForAChoiceWithoutAChannel) {
    App();
    ASSERT_TRUE(AfxWinInit());
    const int nvr = AddDevice("Склад NVR", kRecorder, "256.1.1.1", "4321");
    AddCamera(nvr, 2, "Вход");
    CMainFrame* frame = OpenFrame();
    ASSERT_TRUE(frame);
    const HWND hwnd = frame->GetSafeHwnd();
    App().m_caches.SetDatabase(&db_, scratch_->Connect().c_str());
    ASSERT_TRUE(App().m_caches.LoadUser(1));
    CTalPlayerView* view = OpenView(frame);
    ASSERT_TRUE(view);
    auto* page = new CDialogPlayerThumbnailSearch(view);
    ASSERT_TRUE(page->Create(IDD_THUMBNAIL_SEARCH, view));
    view->SetThumbnailSearchPage(page);
    const DWORD before[4] = {0x8, 0, 0, 0};
    page->ShowDeviceAndCamera("Прежний", before);
    zyvtest::ModalScript script;
    script.On(IDD_TREE_PANEL, [&](CDialog& d) { d.EndDialog(IDOK); });
    zyv::MessageBoxScript boxes;
    boxes.Expect("Выберите устройство и камеру", IDOK);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TH_CHOOSE, BN_CLICKED), 0);
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "no box" : boxes.Failures()[0]);
    EXPECT_EQ(boxes.Boxes().size(), 1u) << "no device was tried";
    CString camera, name, remoteName;
    page->GetDlgItemText(IDC_TH_CAMERA, camera);
    page->GetDlgItemText(IDC_TH_DEVICE, name);
    EXPECT_STREQ(camera, "");
    EXPECT_STREQ(name, "");
    EXPECT_EQ(std::memcmp(page->Masks(), before, sizeof before), 0) << "the page's cameras stay";
    ASSERT_TRUE(view->RemotePage());
    view->RemotePage()->GetDlgItemText(IDC_RP_DEVICE, remoteName);
    EXPECT_STREQ(remoteName, "");
    view->SetThumbnailSearchPage(nullptr);
    page->DestroyWindow();
    delete page;
    App().m_caches.SetDatabase(nullptr, "");
    CloseFrame(hwnd);
}

INSTANTIATE_TEST_SUITE_P(Engines, PlayerData,
                         testing::Values(zyvtest::TestEngine::SQLite, zyvtest::TestEngine::PostgreSQL),
                         zyvtest::EngineName);

// The setup database zyv-dbinit makes for the run command's demo recorder,
// read as the player reads it: the administrator's remote page lists the
// recorder with its sixteen cameras, and its model is the maker's NVR, which
// the player reaches through the NVR library.
TEST(DemoDatabase, TheDemoRecorderIsOnTheRemotePageAsTheMakersNvr) {
    zyvtest::TempRoot root;
    const char* bin = std::getenv("ZYV_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string run = "ZYV_ROOT='" + root.path() + "' '" + bin + "/zyv-dbinit' --demo-recorder 45011 >/dev/null";
    ASSERT_EQ(std::system(run.c_str()), 0);
    const clientdb::ConnectStrings c =
        clientdb::BuildConnectStrings(zyv::InstallRoot() + "/", "", clientdb::DatabaseSettings{});
    CDatabase db;
    ASSERT_TRUE(db.OpenEx(c.setup.c_str()));
    int admin = 0;
    {
        CRSUser rs(&db);
        rs.m_strFilter = "[UserName] = ?";
        rs.AddFilterParam(CString("Администратор"));
        ASSERT_TRUE(rs.Open());
        ASSERT_FALSE(rs.IsEOF());
        admin = rs.m_UserID;
        rs.Close();
    }
    talplayer::PlayerCaches caches;
    caches.SetDatabase(&db, c.setup.c_str());
    ASSERT_TRUE(caches.LoadUser(admin));
    ASSERT_TRUE(caches.ReloadUserSettings(true, true, true));
    const std::vector<PanelDevice> list = talplayer::ListPanelDevices(1, caches);
    ASSERT_EQ(list.size(), 1u) << "the recorder on the remote page";
    EXPECT_STREQ(list[0].name.GetString(), "Демо NVR");
    ASSERT_EQ(list[0].cameras.size(), 16u);
    EXPECT_STREQ(list[0].cameras[15].name.GetString(), "Камера 16");
    EXPECT_EQ(talplayer::ListPanelDevices(3, caches).size(), 1u) << "and on the backup page";
    EXPECT_EQ(RecorderTypeFromModelId(list[0].modelId), RECORDER_NVR);
    tagDeviceSelectInfo block;
    DWORD mask[4];
    ASSERT_TRUE(talplayer::BuildSelection(caches, list[0].deviceId, {1, 16}, &block, mask, nullptr));
    EXPECT_STREQ(block.Connection, "127.0.0.1");
    EXPECT_EQ(block.Port, 45011);
    EXPECT_EQ(block.CameraCount, 2u);
    caches.SetDatabase(nullptr, "");
    db.Close();
}

}  // namespace

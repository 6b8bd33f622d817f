// Preset video: a tile whose user stored video options for its camera has the
// channel started with them. Tiles play the simulated IP camera through the
// IP camera plug-in; the options are VideoOpt2 rows of a SQLite setup
// database.
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/Pump.h>
#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <db/afxdb.h>
#include <gtest/gtest.h>
#include <ipcam/IpCam.h>
#include <mfc/afxwin.h>
#include <mfc/msgbox.h>
#include <win/roots.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvtest/TempRoot.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kCamera = 0x00000401;  // the maker's single-channel IP camera
constexpr int kServer = 0x00000404;  // its four-channel video server
constexpr int kUser = 7;
constexpr int kCameraID = 40;

std::string Module() { return std::string(std::getenv("ZYV_BIN_DIR")) + "/plugins/Nethrimo.so"; }

class Host : public CWallHost {
public:
    tagDeviceInfo device{};
    std::vector<tagMonitorCommandInfo> requests;
    CDatabase* db = nullptr;
    CString connect;
    BOOL FindMonitorRequest(int origin, int key, tagMonitorCommandInfo* record, tagDeviceInfo* dev) override {
        for (const auto& r : requests)
            if (r.nOrigin == origin && r.Key() == key) {
                *record = r;
                *dev = device;
                return TRUE;
            }
        return FALSE;
    }
    int GetUserID() override { return kUser; }
    CDatabase* GetSetupDatabase() override { return db; }
    CString GetSetupConnectString() override { return connect; }
};

struct Row {
    int user, camera, codec, resolution, framerate, quality, model;
};

class PresetTileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The camera's media are made through GStreamer: the build's registry.
        if (!std::getenv("GST_REGISTRY") && std::getenv("ZYV_TEST_DIR"))
            setenv("GST_REGISTRY", (std::string(std::getenv("ZYV_TEST_DIR")) + "/gst-registry.bin").c_str(), 1);
        s_dir = zyvtest::NewScratchFolder("zyv-wall-preset");
        ipcam::IpCamConfig c;
        c.mediaFolder = s_dir + "/media";
        c.clipSeconds = 20;
        s_cam = new ipcam::IpCam(c);
        s_started = s_cam->Start(&s_error);
    }
    static void TearDownTestSuite() {
        delete s_cam;
        s_cam = nullptr;
        std::error_code ec;
        fs::remove_all(s_dir, ec);
    }
    void SetUp() override {
        ASSERT_TRUE(s_started) << s_error;
        ASSERT_TRUE(AfxWinInit());
        fs::create_directories(zyv::InstallRoot() + "/plugins");
        fs::create_symlink(Module(), zyv::InstallRoot() + "/plugins/Nethrimo.so");
        dpm = CSingleTone<CZyvDPM>::Create();
        dpm->SetReconnectOption(0);
        ASSERT_EQ(dpm->LoadAllDP(), 1);
        clientdb::ConnectStrings c = clientdb::BuildConnectStrings(root.path() + "/", "", clientdb::DatabaseSettings{});
        std::string err;
        ASSERT_TRUE(clientdb::EnsureDatabases(c.setup, c.eventLog, err)) << err;
        host.connect = c.setup.c_str();
        host.db = &db;
        host.device.DeviceID = 12;
        std::strcpy(host.device.Name, "Camera");
        host.device.ModelID = kCamera;
        std::strcpy(host.device.Connection, "127.0.0.1");
        host.device.Port2 = s_cam->RtspPort();
        SetWallHost(&host);
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "view", WS_POPUP | WS_VISIBLE, 0, 0, 324, 287, HWND(), nullptr));
        grid = new CWndMonitorManager();
        ASSERT_TRUE(grid->Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 324, 287), &owner, 1));
        grid->CreateMonitors(4);
        grid->SetDivision(1);
        tile = grid->m_pMonitors[0];
    }
    void TearDown() override {
        EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
        if (grid) {
            grid->UnregisterAllMonitors();
            grid->DestroyWindow();
            delete grid;
        }
        owner.DestroyWindow();
        SetWallHost(nullptr);
        if (db.IsOpen()) db.Close();
        for (int model : {kCamera, kServer})
            if (CZyvModelSpec* spec = Spec(model)) spec->GetPresetVideoSpec() = CZyvModelPresetVideoSpec();
        CSingleTone<CZyvDPM>::Destroy();
        zyv::PumpUiEvents();
    }
    template <class F>
    static bool PumpUntil(F&& done, int rounds = 1200) {  // a ceiling of 30 s for a loaded machine
        return zyvtest::PumpMessagesUntil(done, rounds);
    }
    CZyvModelSpec* Spec(int model) {
        if (!dpm) return nullptr;
        CZyvDP* dp = dpm->GetAt(dpm->FindFromModelID(model));
        return dp ? dp->GetDPModelSpec().Get(model) : nullptr;
    }
    void AddRow(const Row& r) {
        if (!db.IsOpen()) {
            ASSERT_TRUE(db.OpenEx(host.connect, 0));
        }
        CRSVideoOpt2 rs(&db);
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserID = r.user;
        rs.m_CameraID = r.camera;
        rs.m_ResolutionValue = r.resolution;
        rs.m_QualityValue = r.quality;
        rs.m_FrameRateValue = r.framerate;
        rs.m_BitRateValue = 0;
        rs.m_ATC = 0;
        rs.m_VideoFormatValue = r.codec;
        rs.m_CompressionValue = -1;
        rs.m_ModelID = r.model;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    // Fills tile 0 with the camera as the main view does and has the frame
    // connect it; each call is a device of its own (its own first port).
    void Open() {
        host.device.Port = 8180 + ++m_nDevices;
        tagMonitorConnectionInfo info;
        ClearMonitorConnectionInfo(info);
        info.lMonitorKey = TakeConnectionKey();
        info.nMonitorNumber = 0;
        info.nScreenLayoutID = -1;
        info.nDeviceID = host.device.DeviceID;
        info.DeviceInfo = host.device;
        info.nCameraID = kCameraID;
        info.nCameraNumber = 1;
        std::strcpy(info.szCameraName, "Camera 1");
        tagMonitorCommandInfo cmd{};
        cmd.nType = 5;
        cmd.nSelector = 1;
        cmd.SetBlock(info);
        host.requests.push_back(cmd);
        tile->m_info = info;
        tile->m_nOwnerKind = 1;
        tile->ConnectCamera(info.lMonitorKey, nullptr, 0);
    }
    bool Playing() { return tile->m_nStatus == 17 && tile->GetDiagCodecID() != 0; }

    zyvtest::TempRoot root;
    // No box may show unless a test expects it.
    zyv::MessageBoxScript boxes;
    CZyvDPM* dpm = nullptr;
    CDatabase db;
    Host host;
    CWnd owner;
    CWndMonitorManager* grid = nullptr;
    CWndMonitor* tile = nullptr;
    int m_nDevices = 0;

    static ipcam::IpCam* s_cam;
    static bool s_started;
    static std::string s_error;
    static std::string s_dir;
};
ipcam::IpCam* PresetTileTest::s_cam = nullptr;
bool PresetTileTest::s_started = false;
std::string PresetTileTest::s_error;
std::string PresetTileTest::s_dir;

// The camera starts with the codec of the user's row for the tile's camera,
// and the channel's preset holds the row's resolution, frame rate and
// quality. Rows of other users or cameras, no row, or a model that takes no
// preset video leave the preset as the model gives it (H.264, nothing set).
TEST_F(PresetTileTest, TheUsersRowForTheCameraChoosesTheCodec) {
    const struct {
        const char* name;
        std::vector<Row> rows;
        BOOL modelPreset;
        int codec;  // the codec the camera plays
        bool set;   // the row's values are in the channel's preset
    } cases[] = {
        {"the user's row", {{kUser, kCameraID, 13, 3, 15, 2, kCamera}}, TRUE, 13, true},
        {"the user's row, Motion JPEG", {{kUser, kCameraID, 8, 5, 10, 4, kCamera}}, TRUE, 8, true},
        {"no row", {}, TRUE, 28, false},
        {"rows of another user and another camera",
         {{kUser + 1, kCameraID, 13, 3, 15, 2, kCamera}, {kUser, kCameraID + 1, 8, 3, 15, 2, kCamera}},
         TRUE,
         28,
         false},
        {"a model without preset video", {{kUser, kCameraID, 13, 3, 15, 2, kCamera}}, FALSE, 28, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        {
            if (!db.IsOpen()) {
                ASSERT_TRUE(db.OpenEx(host.connect, 0));
            }
            db.ExecuteSQL("DELETE FROM [VideoOpt2]");
        }
        for (const Row& r : tc.rows) AddRow(r);
        CZyvModelPresetVideoSpec& model = Spec(kCamera)->GetPresetVideoSpec();
        model.m_bEnable = tc.modelPreset;
        // The tile opens the database itself when it is closed.
        db.Close();
        Open();
        ASSERT_TRUE(tile->m_bRegistered);
        ASSERT_TRUE(PumpUntil([&] { return Playing(); }))
            << "status " << tile->m_nStatus << " caption " << (const char*)tile->m_strCaption;
        EXPECT_EQ(tile->GetDiagCodecID(), tc.codec);
        CZyvSession* s = tile->GetSession();
        ASSERT_NE(s, nullptr);
        const CZyvModelPresetVideoSpec* p = s->GetZyvPresetVideoInfo(1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->EnablePresetVideo(), tc.modelPreset);
        if (tc.set) {
            const Row& r = tc.rows[0];
            EXPECT_TRUE(p->EnablePresetVideoCodec());
            EXPECT_EQ(p->GetCodecID(), r.codec);
            EXPECT_EQ(p->GetResolutionID(), r.resolution);
            EXPECT_EQ(p->GetFramerateID(), r.framerate);
            EXPECT_EQ(p->GetQualityID(), r.quality);
            EXPECT_EQ(tile->m_videoOpt.CameraID, kCameraID);
            EXPECT_EQ(tile->m_videoOpt.ModelID, kCamera);
        } else {
            EXPECT_FALSE(p->EnablePresetVideoCodec());
            EXPECT_EQ(p->GetCodecID(), 0);
            EXPECT_EQ(p->GetResolutionID(), 0);
            EXPECT_EQ(p->GetFramerateID(), 0);
            EXPECT_EQ(p->GetQualityID(), 0);
        }
        tile->CloseMonitor();
        EXPECT_FALSE(tile->m_bRegistered);
    }
}

// A setup database that cannot be opened shows string 285 once and the
// camera plays as the model gives it.
TEST_F(PresetTileTest, AnUnreachableDatabaseShowsTheDriverTextAndPresetsNothing) {
    Spec(kCamera)->GetPresetVideoSpec().m_bEnable = TRUE;
    host.connect = "Driver={No Such Driver};Database=/nonexistent/setup.mdb;";
    boxes.Expect("Не установлен ODBC-драйвер для доступа.", IDOK);
    Open();
    ASSERT_TRUE(PumpUntil([&] { return Playing(); })) << "status " << tile->m_nStatus;
    EXPECT_EQ(tile->GetDiagCodecID(), 28);
    EXPECT_TRUE(boxes.Done()) << boxes.Boxes().size();
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    const CZyvModelPresetVideoSpec* p = tile->GetSession()->GetZyvPresetVideoInfo(1);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->EnablePresetVideoCodec());
}

// The loaded options are set only for a model that takes preset video, and
// for a camera behind the maker's NVR only when the NVR's camera on the
// channel is of the row's model.
TEST_F(PresetTileTest, OptionsAreSetOnlyForTheRowsModelBehindAnNvr) {
    Spec(kCamera)->GetPresetVideoSpec().m_bEnable = TRUE;
    CZyvDP* dp = dpm->GetAt(dpm->FindFromModelID(kCamera));
    ASSERT_NE(dp, nullptr);
    tile->m_videoOpt = tagVideoOpt2Info{};
    tile->m_videoOpt.VideoFormatValue = 13;
    tile->m_videoOpt.ResolutionValue = 3;
    tile->m_videoOpt.FrameRateValue = 15;
    tile->m_videoOpt.QualityValue = 2;
    const struct {
        const char* name;
        BOOL nvr;
        int rowModel, model;
        CZyvDP* dp;
        bool set;
    } cases[] = {
        {"behind the NVR, the row's model", TRUE, kCamera, kCamera, dp, true},
        {"behind the NVR, another model", TRUE, kServer, kCamera, dp, false},
        {"own session, the row's model does not matter", FALSE, kServer, kCamera, dp, true},
        {"no model", FALSE, kCamera, ZYV_MODELID_NONE, dp, false},
        {"no plug-in", FALSE, kCamera, kCamera, nullptr, false},
        {"a model without preset video", FALSE, kServer, kServer, dp, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        tile->m_videoOpt.ModelID = tc.rowModel;
        CZyvModelPresetVideoSpec spec;
        tile->ApplyVideoOptions(&spec, tc.nvr, tc.model, tc.dp);
        EXPECT_EQ(spec.EnablePresetVideoCodec(), tc.set ? TRUE : FALSE);
        EXPECT_EQ(spec.GetCodecID(), tc.set ? 13 : 0);
        EXPECT_EQ(spec.GetResolutionID(), tc.set ? 3 : 0);
        EXPECT_EQ(spec.GetFramerateID(), tc.set ? 15 : 0);
        EXPECT_EQ(spec.GetQualityID(), tc.set ? 2 : 0);
    }
}

}  // namespace

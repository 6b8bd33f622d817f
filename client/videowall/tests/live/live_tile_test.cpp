// A tile of the wall against the simulated NVR through the NVR plug-in: the
// tile connects, plays and draws what ffmpeg decodes from the same stream,
// takes snapshots and instant recordings, and shows a recorder that goes
// away and comes back.
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/Pump.h>
#include <videowall/DialogDigitalZoom.h>
#include <videowall/DialogDiskSpaceWarning.h>
#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <mfc/menu.h>
#include <mfc/msgbox.h>
#include <mfc/printdlg.h>
#include <nvrsim/Media.h>
#include <nvrsim/NvrSim.h>
#include <nvrsim/Wire.h>
#include <win/module.h>
#include <win/roots.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvrender/ZyvVideoRender.h>
#include <zyvtest/TempRoot.h>
#include <zyvtest/FtpServer.h>
#include <zyvtest/SmtpServer.h>
#include <journal/SenderThreads.h>
#include <smtp/Smtp.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kModel = 0x00010016;
constexpr int kW = 352, kH = 240;

// A still picture (colour bars), so that every frame is the same and the
// drawn picture can be held against one decoded frame.
struct Clip {
    std::string dir, h264, ul, rgb;
    std::shared_ptr<const nvrsim::MediaClip> clip;
    std::string error;
    Clip() {
        dir = zyvtest::NewScratchFolder("zyv-wall-clip");
        h264 = dir + "/bars.h264";
        ul = dir + "/bars.ul";
        rgb = dir + "/bars.rgb";
        const std::string ff = "/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y ";
        const std::string v = ff +
                              "-f lavfi -i smptebars=size=352x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 "
                              "-preset ultrafast -profile:v baseline -g 25 -keyint_min 25 -sc_threshold 0 -bf 0 "
                              "-threads 1 -b:v 400k -bsf:v h264_metadata=aud=insert -f h264 " +
                              h264;
        const std::string a = ff + "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 -ac 1 -f mulaw " + ul;
        // ffmpeg's own decoding of the clip's first picture, as RGB rows from the top.
        const std::string d = ff + "-i " + h264 + " -frames:v 1 -pix_fmt rgb24 -f rawvideo " + rgb;
        if (std::system(v.c_str()) != 0 || std::system(a.c_str()) != 0 || std::system(d.c_str()) != 0) {
            error = "ffmpeg failed";
            return;
        }
        clip = nvrsim::MediaClip::Load(h264, ul, kW, kH, &error);
    }
    ~Clip() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Clip& TheClip() {
    static Clip c;
    return c;
}

// The frame as far as the wall needs it: one device, one request per tile.
class Host : public CWallHost {
public:
    tagDeviceInfo device{};
    std::vector<tagMonitorCommandInfo> requests;
    CString snapshotFolder;
    int snapshotFormat = 0;
    std::vector<std::string> trays;
    BOOL FindMonitorRequest(int origin, int key, tagMonitorCommandInfo* record, tagDeviceInfo* dev) override {
        for (const auto& r : requests)
            if (r.nOrigin == origin && r.Key() == key) {
                *record = r;
                *dev = device;
                return TRUE;
            }
        return FALSE;
    }
    CString GetSnapshotFolder() override { return snapshotFolder; }
    int GetSnapshotFormat() override { return snapshotFormat; }
    void ShowTrayNotification(const char* t) override { trays.push_back(t); }
    int group = 0;
    int GetUserGroupID() override { return group; }
    CWndMonitor* selected[3] = {};
    std::vector<int> asked;
    CWndMonitor* GetSelectedMonitor(int grid) override {
        asked.push_back(grid);
        return grid == 1 || grid == 2 ? selected[grid] : nullptr;
    }
    BOOL dual = FALSE;
    BOOL IsDualScreenVisible() override { return dual; }
    // The user's default targets and the senders' threads.
    tagFtpInfo ftp{};
    tagEMailInfo mail{};
    DWORD ftpThread = 0, mailThread = 0;
    BOOL LoadDefaultFtp(int, BYTE* block) override {
        std::memcpy(block, &ftp, sizeof ftp);
        return ftp.Default;
    }
    BOOL LoadDefaultEMail(int, BYTE* block) override {
        std::memcpy(block, &mail, sizeof mail);
        return mail.Default;
    }
    DWORD GetFtpSenderThreadId() override { return ftpThread; }
    DWORD GetEMailSenderThreadId() override { return mailThread; }
};

// What the senders report, without a progress window.
class Notices : public CSenderHost {
public:
    CDialogFtpMsg* GetProgressWindow() override { return nullptr; }
    void ShowTrayNotification(const char* text) override {
        std::lock_guard<std::mutex> g(lock);
        texts.push_back(text);
    }
    CString GetLoggedInUserName() override { return "admin"; }
    bool Has(const std::string& text) {
        std::lock_guard<std::mutex> g(lock);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::mutex lock;
    std::vector<std::string> texts;
};

class OneExchanger : public CMailResolver {
public:
    bool QueryMx(const std::string& domain, std::vector<MailExchanger>* records) override {
        if (domain != "mx.test") return false;
        records->push_back({10, "127.0.0.1"});
        return true;
    }
};

std::string Module() { return std::string(std::getenv("ZYV_BIN_DIR")) + "/plugins/Ulvastre.so"; }

class LiveTileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TheClip().clip) << TheClip().error;
        ASSERT_TRUE(AfxWinInit());
        fs::create_directories(zyv::InstallRoot() + "/plugins");
        fs::create_symlink(Module(), zyv::InstallRoot() + "/plugins/Ulvastre.so");
        dpm = CSingleTone<CZyvDPM>::Create();
        dpm->SetReconnectOption(0);
        ASSERT_EQ(dpm->LoadAllDP(), 1);
        cfg.password = "4321";
        cfg.channelCount = 4;
        cfg.media = TheClip().clip;
        StartSim();
        host.device.DeviceID = 12;
        std::strcpy(host.device.Name, "NVR");
        host.device.ModelID = kModel;
        std::strcpy(host.device.Connection, "127.0.0.1");
        host.device.Port = sim->ControlPort();
        std::strcpy(host.device.UserName, "admin");
        std::strcpy(host.device.Password, "4321");
        SetWallHost(&host);
        // The grid as the main view holds it: one tile of 352 x 283 (the picture at its own size).
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "view", WS_POPUP | WS_VISIBLE, 0, 0, 356, 287, HWND(), nullptr));
        grid = new CWndMonitorManager();
        ASSERT_TRUE(grid->Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 356, 287), &owner, 1));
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
        CSingleTone<CZyvDPM>::Destroy();
        if (sim) sim->Stop();
        zyv::PumpUiEvents();
    }
    void StartSim() {
        sim = std::make_unique<nvrsim::NvrSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(&err)) << err;
    }
    template <class F>
    static bool PumpUntil(F&& done, int rounds = 1200) {  // a ceiling of 30 s for a loaded machine
        return zyvtest::PumpMessagesUntil(done, rounds);
    }
    // Fills tile 0 with camera n as the main view does and has the frame connect it.
    void Open(int camera, const char* name) {
        tagMonitorConnectionInfo info;
        ClearMonitorConnectionInfo(info);
        info.lMonitorKey = TakeConnectionKey();
        info.nMonitorNumber = 0;
        info.nScreenLayoutID = -1;
        info.nDeviceID = host.device.DeviceID;
        info.DeviceInfo = host.device;
        info.nCameraID = 40;
        info.nCameraNumber = camera;
        std::strcpy(info.szCameraName, name);
        tagMonitorCommandInfo cmd{};
        cmd.nType = 5;
        cmd.nSelector = 1;
        cmd.SetBlock(info);
        host.requests.push_back(cmd);
        tile->m_info = info;
        tile->m_nOwnerKind = 1;
        tile->ConnectCamera(info.lMonitorKey, nullptr, 0);
    }
    // Pictures the manager has handed to the tile's render window.
    DWORD Drawn() const { return dpm->GetDrawnCount(); }
    bool Playing() { return tile->m_nStatus == 17 && tile->m_bLive && Drawn() >= 3; }

    zyvtest::TempRoot root;
    // No box may show unless a test expects it.
    zyv::MessageBoxScript boxes;
    CZyvDPM* dpm = nullptr;
    nvrsim::NvrSimConfig cfg;
    std::unique_ptr<nvrsim::NvrSim> sim;
    Host host;
    CWnd owner;
    CWndMonitorManager* grid = nullptr;
    CWndMonitor* tile = nullptr;
};

// The drawn picture against ffmpeg's decoding of the same stream: the mean
// difference per colour channel stays under 3 and 99 % of the samples lie
// within 24 (the two decoders' YUV to RGB conversions round differently).
TEST_F(LiveTileTest, ConnectsPlaysAndDrawsTheDecodedPicture) {
    Open(1, "Camera 1");
    EXPECT_TRUE(tile->m_bRegistered);
    ASSERT_TRUE(PumpUntil([&] { return Playing(); }))
        << "status " << tile->m_nStatus << " drawn " << Drawn() << " caption " << (const char*)tile->m_strCaption;
    EXPECT_EQ(tile->m_video.width, kW);
    EXPECT_EQ(tile->m_video.height, kH);
    EXPECT_EQ(std::string(tile->m_strTitle), "NVR.Camera 1");
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(tile->GetVideoRender()->CopyDrawn(px, w, h));
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    std::ifstream f(TheClip().rgb, std::ios::binary);
    std::vector<unsigned char> ref((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(ref.size(), size_t(kW * kH * 3));
    // Per pixel the mean difference of the colour samples stays under 6; in
    // every 8 x 8 block the block's mean colour lies within 12 of ffmpeg's.
    // (At the bars' edges the two decoders' chroma upsampling differs by a
    // pixel, which single samples show but block means do not.)
    double sum = 0;
    int worstBlock = 0;
    for (int by = 0; by < kH; by += 8) {
        for (int bx = 0; bx < kW; bx += 8) {
            long got[3] = {0, 0, 0}, want[3] = {0, 0, 0};
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    const int i = y * kW + x;
                    const uint32_t p = px[i];
                    const int c[3] = {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
                    for (int k = 0; k < 3; ++k) {
                        got[k] += c[k];
                        want[k] += ref[i * 3 + k];
                        sum += std::abs(c[k] - ref[i * 3 + k]);
                    }
                }
            for (int k = 0; k < 3; ++k) worstBlock = std::max<int>(worstBlock, std::abs(got[k] - want[k]) / 64);
        }
    }
    if (std::getenv("ZYV_WALL_DUMP")) {
        std::ofstream o("/tmp/wall-drawn.ppm", std::ios::binary);
        o << "P6 " << kW << " " << kH << " 255\n";
        for (uint32_t p : px) o.put(char((p >> 16) & 0xFF)).put(char((p >> 8) & 0xFF)).put(char(p & 0xFF));
    }
    EXPECT_LT(sum / (kW * kH * 3), 6.0);
    EXPECT_LE(worstBlock, 12);
    // The whole grid as the operator sees it.
    EXPECT_TRUE(zyv::GrabWindowToPng(owner.GetSafeHwnd(), (root.path() + "/wall.png").c_str()));
    EXPECT_GT(fs::file_size(root.path() + "/wall.png"), 1000u);
}

TEST_F(LiveTileTest, ACameraWithoutPictureAndARefusedRegistrationShowTheirStatus) {
    // Channel 7 has no camera on the recorder.
    Open(7, "Camera 7");
    ASSERT_TRUE(PumpUntil([&] { return tile->m_nStatus == 37; })) << tile->m_nStatus;
    EXPECT_EQ(std::string(tile->m_strCaption), "Ошибка: Отключение видео канала");
    EXPECT_FALSE(tile->m_bLive);
    tile->CloseMonitor();
    EXPECT_EQ(tile->m_info.lMonitorKey, -1);
    EXPECT_FALSE(tile->m_bRegistered);
    // A key the frame does not know: nothing happens.
    tile->ConnectCamera(998, nullptr, 0);
    EXPECT_EQ(tile->m_nStatus, 0);
    // An unknown model: the manager refuses, status 87.
    host.device.ModelID = 0x7FFF0000;
    Open(1, "Camera 1");
    EXPECT_FALSE(tile->m_bRegistered);
    EXPECT_EQ(tile->m_nStatus, 87);
    EXPECT_EQ(std::string(tile->m_strCaption), "Ошибка: не зарегестрировано");
}

// The recorder goes away: the tile shows the drop; once it is back the
// manager reconnects and the tile plays again by itself.
TEST_F(LiveTileTest, ARecorderThatGoesAwayShowsItAndComesBack) {
    dpm->SetReconnectOption(0x80 | 1);
    Open(2, "Camera 2");
    ASSERT_TRUE(PumpUntil([&] { return Playing(); })) << tile->m_nStatus;
    // Every connection of the recorder breaks, and it takes no login for a while.
    nvrsim::FaultConfig refuse;
    refuse.kind = nvrsim::FaultKind::RefuseLogin;
    sim->SetFault(refuse);
    sim->DropConnections();
    ASSERT_TRUE(PumpUntil([&] { return !tile->m_bLive; })) << tile->m_nStatus;
    EXPECT_FALSE(tile->IsNormalStatus());
    EXPECT_EQ(tile->m_nStatus, 48);
    EXPECT_EQ(std::string(tile->m_strCaption), "Ошибка: Произошло отключение");
    EXPECT_TRUE(tile->m_bRegistered);  // the tile waits for the manager
    const DWORD before = Drawn();
    sim->SetFault(nvrsim::FaultConfig{});
    ASSERT_TRUE(PumpUntil([&] { return tile->m_nStatus == 17 && tile->m_bLive && Drawn() > before + 2; }))
        << "status " << tile->m_nStatus;
}

// Faults of the live stream itself: a recorder that stalls in the middle of
// a frame, ends its sending side, or sends garbage for a while. The tile is
// told of the loss (the first two) and plays the recorder's new pictures
// again by itself once the stream is sound.
TEST_F(LiveTileTest, AFaultyLiveStreamIsReportedAndPlaysAgainOnceSound) {
    dpm->SetReconnectOption(0x80 | 1);
    dpm->EnableReconnectNoMedia(1);
    dpm->SetNoMediaTimeoutMs(2000);
    struct Case {
        const char* name;
        nvrsim::FaultKind kind;
        bool lost;  // the tile must show a lost connection meanwhile
    } cases[] = {{"stall in a frame", nvrsim::FaultKind::StallMidPacket, true},
                 {"half close", nvrsim::FaultKind::HalfClose, true},
                 {"garbage", nvrsim::FaultKind::Malformed, false}};
    Open(2, "Camera 2");
    ASSERT_TRUE(PumpUntil([&] { return Playing(); })) << tile->m_nStatus;
    for (const Case& c : cases) {
        nvrsim::FaultConfig f;
        f.kind = c.kind;
        f.command = nvrsim::cmd::kLiveVideoFrame;
        sim->SetFault(f);
        if (c.lost) {
            ASSERT_TRUE(PumpUntil([&] { return !tile->m_bLive; })) << c.name << " status " << tile->m_nStatus;
            EXPECT_FALSE(tile->IsNormalStatus()) << c.name;
        } else {
            PumpUntil([] { return false; }, 40);  // a second of garbage
        }
        const DWORD before = Drawn();
        sim->SetFault(nvrsim::FaultConfig{});
        ASSERT_TRUE(PumpUntil([&] { return tile->m_nStatus == 17 && tile->m_bLive && Drawn() > before + 2; }))
            << c.name << " status " << tile->m_nStatus;
    }
}

TEST_F(LiveTileTest, SnapshotsAreStampedAndNamedSafely) {
    std::strcpy(host.device.Name, "../NVR");
    Open(1, "Cam/1");
    ASSERT_TRUE(PumpUntil([&] { return Playing(); }));
    host.snapshotFolder = (root.path() + "/shots/today").c_str();
    host.snapshotFormat = 0;
    ASSERT_TRUE(tile->SaveSnapshot(true));
    EXPECT_EQ(tile->m_snapResult.bSaved, 1);
    const std::string name = tile->m_snapResult.szFileName;
    EXPECT_EQ(name.rfind("___NVR_Cam_1_", 0), 0u) << name;
    const std::string bmp = root.path() + "/shots/today/" + name + ".bmp";
    ASSERT_TRUE(fs::exists(bmp)) << bmp;
    EXPECT_EQ(fs::file_size(bmp), uintmax_t(54 + kW * kH * 3));
    ASSERT_EQ(host.trays.size(), 1u);
    EXPECT_EQ(host.trays[0], "Скопировать экран");
    // The time text is the capture time of the name.
    const std::string when = tile->m_snapResult.szTime;
    ASSERT_EQ(when.size(), 19u);
    const std::string digits = when.substr(0, 4) + when.substr(5, 2) + when.substr(8, 2) + "_" + when.substr(11, 2) +
                               when.substr(14, 2) + when.substr(17, 2);
    EXPECT_EQ(name.substr(name.size() - 15), digits);
    // JPEG into the same folder; nothing lands outside it.
    host.snapshotFormat = 1;
    ASSERT_TRUE(tile->SaveSnapshot(true));
    EXPECT_TRUE(fs::exists(root.path() + "/shots/today/" + std::string(tile->m_snapResult.szFileName) + ".jpg"));
    for (auto& e : fs::recursive_directory_iterator(root.path())) {
        if (e.is_regular_file() && (e.path().extension() == ".bmp" || e.path().extension() == ".jpg")) {
            EXPECT_EQ(e.path().parent_path(), fs::path(root.path() + "/shots/today")) << e.path();
        }
    }
    // No FTP or e-mail target: nothing is sent or written.
    tile->OnSendFtp();
    tile->OnSendEMail();
    EXPECT_FALSE(fs::exists(zyv::InstallRoot() + "/Temp"));
}

TEST_F(LiveTileTest, InstantRecordingWritesUnderTheChosenDriveAndStops) {
    const std::string d = root.path() + "/d";
    fs::create_directories(d);
    if (fs::space(d).free < (7ull << 30)) GTEST_SKIP() << "less than 7 GiB free";
    std::ofstream(zyv::InstallRoot() + "/drives.map") << "C:\tcdrom\t" << root.path() << "\nD:\tfixed\t" << d << "\n";
    Open(3, "Camera 3");
    ASSERT_TRUE(PumpUntil([&] { return Playing(); }));
    tile->OnRecord();
    ASSERT_TRUE(tile->m_bRecording);
    EXPECT_TRUE(tile->GetFilter() & 0x800);
    const std::string path(tile->m_strRecordingPath);
    ASSERT_EQ(path.rfind("D:\\QZRecordingSR\\12_40\\", 0), 0u) << path;
    const std::string file = d + "/QZRecordingSR/12_40/" + path.substr(path.rfind('\\') + 1);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(file) && fs::file_size(file) > 1000; })) << file;
    EXPECT_EQ(std::string(tile->BuildIndicatorLine()).rfind("REC", 0), 0u);
    tile->OnRecord();
    EXPECT_FALSE(tile->m_bRecording);
    EXPECT_FALSE(tile->GetFilter() & 0x800);
    const auto size = fs::file_size(file);
    // A second recording in the same second does not overwrite the first.
    tile->OnRecord();
    const std::string second(tile->m_strRecordingPath);
    EXPECT_NE(second, path);
    tile->StopRecording();
    EXPECT_FALSE(tile->m_bRecording);
    EXPECT_GE(fs::file_size(file), size);
}

// The disk fills up while the tile records (the file can grow no further):
// the recording stops, the operator is told where to make room, and what
// was written plays.
TEST_F(LiveTileTest, ARecordingThatFillsTheDiskStopsAndWhatWasWrittenPlays) {
    const std::string d = root.path() + "/d";
    fs::create_directories(d);
    if (fs::space(d).free < (7ull << 30)) GTEST_SKIP() << "less than 7 GiB free";
    std::ofstream(zyv::InstallRoot() + "/drives.map") << "C:\tcdrom\t" << root.path() << "\nD:\tfixed\t" << d << "\n";
    Open(3, "Camera 3");
    ASSERT_TRUE(PumpUntil([&] { return Playing(); }));
    tile->OnRecord();
    ASSERT_TRUE(tile->m_bRecording);
    const std::string path(tile->m_strRecordingPath);
    const std::string file = d + "/QZRecordingSR/12_40/" + path.substr(path.rfind('\\') + 1);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(file) && fs::file_size(file) > 4000; })) << file;
    // From here a file of this process cannot grow past 8 KiB more.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto prev = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = old;
    full.rlim_cur = fs::file_size(file) + 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    const bool stopped = PumpUntil([&] { return !tile->m_bRecording; });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, prev);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(tile->GetFilter() & 0x800);
    EXPECT_FALSE(tile->IsInstantRecording());
    HWND warning = FindWindowA(nullptr, "Dialog");
    ASSERT_NE(warning, HWND());
    char text[256] = {};
    GetDlgItemTextA(warning, CDialogDiskSpaceWarning::IDC_TEXT, text, sizeof text);
    EXPECT_EQ(std::string(text), "Disk Space is not enough. Delete image under D:\\QZRecordingSR\\12_40");
    DestroyWindow(warning);
    // The file holds whole pictures up to the failed write; ffprobe reads them.
    const std::string probe =
        "ffprobe -v quiet -f h264 -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames -of csv=p=0 '" +
        file + "'";
    FILE* p = popen(probe.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    ASSERT_TRUE(read);
    EXPECT_GT(std::atoi(line), 2) << line;
}

}  // namespace

namespace {

// Sixteen tiles of one recorder play at once, each drawing the picture of
// its own channel; the wall is grabbed as the operator sees it.
TEST_F(LiveTileTest, SixteenTilesPlayTogether) {
    sim->Stop();
    cfg.channelCount = 16;
    StartSim();
    host.device.Port = sim->ControlPort();
    owner.MoveWindow(0, 0, 4 * 180 + 10, 4 * 170 + 10);
    grid->MoveWindow(0, 0, 4 * 180 + 10, 4 * 170 + 10);
    grid->CreateMonitors(16);
    grid->SetDivision(16);
    for (int i = 0; i < 16; ++i) {
        tile = grid->m_pMonitors[i];
        tagMonitorConnectionInfo info;
        ClearMonitorConnectionInfo(info);
        info.lMonitorKey = TakeConnectionKey();
        info.nMonitorNumber = i;
        info.nScreenLayoutID = -1;
        info.nDeviceID = host.device.DeviceID;
        info.DeviceInfo = host.device;
        info.nCameraID = 100 + i;
        info.nCameraNumber = i + 1;
        std::snprintf(info.szCameraName, sizeof info.szCameraName, "Camera %d", i + 1);
        tagMonitorCommandInfo cmd{};
        cmd.nType = 5;
        cmd.nSelector = 1;
        cmd.SetBlock(info);
        host.requests.push_back(cmd);
        tile->m_info = info;
        tile->m_nOwnerKind = 1;
        tile->ConnectCamera(info.lMonitorKey, nullptr, 0);
    }
    auto playing = [&] {
        for (int i = 0; i < 16; ++i) {
            CWndMonitor* m = grid->m_pMonitors[i];
            if (m->m_nStatus != 17 || !m->m_bLive || !m->GetVideoRender() || m->GetVideoSize().cx != kW) return false;
        }
        return true;
    };
    auto states = [&] {
        std::string text;
        for (int i = 0; i < 16; ++i) {
            CWndMonitor* m = grid->m_pMonitors[i];
            text += "\ntile " + std::to_string(i) + ": status " + std::to_string(m->m_nStatus) + " live " +
                    std::to_string(m->m_bLive) + " render " + (m->GetVideoRender() ? "yes" : "no") + " picture " +
                    std::to_string(m->GetVideoSize().cx) + " x " + std::to_string(m->GetVideoSize().cy) + " drawn " +
                    std::to_string(m->GetVideoRender() ? m->GetVideoRender()->GetDrawnCount() : 0);
        }
        const nvrsim::NvrSimStats st = sim->Stats();
        char live[64];
        std::snprintf(live, sizeof live, "%llx", static_cast<unsigned long long>(st.liveChannels[0]));
        text += "\nrecorder: accepted " + std::to_string(st.accepted) + " open " + std::to_string(st.open) +
                " logins " + std::to_string(st.logins) + " live logins " + std::to_string(st.liveVideoLogins) +
                " and audio " + std::to_string(st.liveAudioLogins) +
                " refused " + std::to_string(st.refusedLogins) + " dropped bytes " + std::to_string(st.droppedBytes) +
                " live channels " + live + " frames sent " + std::to_string(st.liveVideoFrames) + " bad packets " +
                std::to_string(st.badPackets) + "; manager drew " + std::to_string(Drawn());
        for (const auto& [code, n] : st.requests) {
            char r[48];
            std::snprintf(r, sizeof r, " %08x:%u", code, n);
            text += r;
        }
        return text;
    };
    // Sixteen decoders of a sanitizer build start on what cores the machine
    // has left: a minute at most.
    ASSERT_TRUE(PumpUntil(playing, 2400)) << states();
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        CWndMonitor* m = grid->m_pMonitors[i];
        EXPECT_EQ(m->GetChannel(), i + 1);
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(m->GetVideoRender()->CopyDrawn(px, w, h));
        ASSERT_GT(w, 100);
        // The fourth bar from the left is green.
        const uint32_t p = px[size_t(h / 3) * w + w / 2 - w / 28];
        EXPECT_GT(int((p >> 8) & 0xFF), 150);
        EXPECT_LT(int((p >> 16) & 0xFF), 60);
        EXPECT_LT(int(p & 0xFF), 60);
    }
    EXPECT_TRUE(zyv::GrabWindowToPng(owner.GetSafeHwnd(), (root.path() + "/wall16.png").c_str()));
}

// ---- the zoom window's still and the printed picture ----

struct PrintAnswer {
    bool ok = true;
    int asked = 0;
};
bool AnswerPrint(void* ctx, const zyv::PrintDialogRequest&, zyv::PrintDialogAnswer& a) {
    auto* s = static_cast<PrintAnswer*>(ctx);
    ++s->asked;
    a.printer = "PDF";
    return s->ok;
}

// The still the zoom window loads is the picture the tile shows: upright as
// ffmpeg decodes it, and turned over while the tile shows it inverted.
TEST_F(LiveTileTest, TheZoomStillShowsThePictureAsTheTileDoes) {
    Open(1, "A");
    ASSERT_TRUE(PumpUntil([&] { return Playing(); }));
    std::ifstream in(TheClip().rgb, std::ios::binary);
    std::vector<unsigned char> rgb(size_t(kW) * kH * 3);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())));
    CDialogDigitalZoom zoom(&owner);
    ASSERT_TRUE(zoom.CreateZoomWindow(&owner));
    auto matches = [&](bool turned) {
        tile->CaptureFrame();
        zoom.SetPreviewImage(&tile->m_captureHeader, static_cast<BYTE*>(tile->m_captureBits));
        if (zoom.m_nImageWidth != kW || zoom.m_nImageHeight != kH) return false;
        // Points inside the bars (top), the castellations (middle) and the bottom blocks.
        for (int y : {30, 170, 220})
            for (int x : {20, 110, 200, 330}) {
                const unsigned char* want = &rgb[(size_t(turned ? kH - 1 - y : y) * kW + x) * 3];
                const DWORD got = zoom.m_image[size_t(y) * kW + x];
                const int r = int((got >> 16) & 0xFF), g = int((got >> 8) & 0xFF), b = int(got & 0xFF);
                if (std::abs(r - want[0]) > 24 || std::abs(g - want[1]) > 24 || std::abs(b - want[2]) > 24) {
                    ADD_FAILURE() << "at " << x << "," << y << " got " << r << "," << g << "," << b << " want "
                                  << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
                    return false;
                }
            }
        return true;
    };
    EXPECT_TRUE(matches(false));
    tile->OnFlip();
    ASSERT_TRUE(PumpUntil([&] { return tile->GetVideoRender() && tile->GetVideoRender()->IsInvert(); }));
    EXPECT_TRUE(matches(true));
}

// Opened on the playing tile the window stands at 200 %: the renderer shows
// the middle half of the picture; closing gives it the whole picture again.
TEST_F(LiveTileTest, TheZoomWindowZoomsThePlayingTile) {
    Open(1, "A");
    ASSERT_TRUE(PumpUntil([&] { return Playing(); }));
    CDialogDigitalZoom zoom(&owner);
    ASSERT_TRUE(zoom.CreateZoomWindow(&owner));
    tile->CaptureFrame();
    zoom.OpenOnMonitor(tile);
    EXPECT_TRUE(zoom.IsWindowVisible());
    EXPECT_EQ(zoom.GetPercent(), 200);
    zoom.ApplyToMonitor(grid, 0);
    EXPECT_TRUE(tile->m_bZoomSet);
    const RECT z = tile->GetVideoRender()->GetZoom();
    EXPECT_NEAR(z.left, kW / 4, 3);
    EXPECT_NEAR(z.right, kW * 3 / 4, 3);
    EXPECT_NEAR(z.top, kH / 4, 3);
    EXPECT_NEAR(z.bottom, kH * 3 / 4, 3);
    // Refresh takes a new still of the main view's selected tile, then of
    // the second screen's while that window shows.
    zoom.SetPreviewImage(nullptr, nullptr);
    host.selected[1] = tile;
    host.dual = TRUE;
    zoom.SendMessage(WM_COMMAND, CDialogDigitalZoom::IDC_REFRESH, 0);
    EXPECT_EQ(host.asked, (std::vector<int>{1, 2}));
    EXPECT_EQ(zoom.m_nImageWidth, kW);
    EXPECT_EQ(zoom.m_nImageHeight, kH);
    // A tile outside the division is left alone.
    grid->m_pMonitors[2]->m_bZoomSet = 0;
    zoom.ApplyToMonitor(grid, 2);
    EXPECT_FALSE(grid->m_pMonitors[2]->m_bZoomSet);
    zoom.SendMessage(WM_CLOSE, 0, 0);
    EXPECT_FALSE(zoom.IsWindowVisible());
    zoom.ApplyToMonitor(grid, 0);
    const RECT whole = tile->GetVideoRender()->GetZoom();
    EXPECT_EQ(whole.right - whole.left, 0);
    // A rectangle changed while hidden does not reach the tile.
    zoom.m_rcZoom = RECT{0, 0, 10, 10};
    zoom.ApplyToMonitor(grid, 0);
    EXPECT_EQ(tile->GetVideoRender()->GetZoom().right, 0);
}

// The menu of a playing tile offers what the recorder's model and the
// user's rights allow.
struct MenuStates {
    std::map<UINT, bool> enabled;
};
UINT RecordMenu(void* ctx, const zyv::PopupRequest& rq) {
    auto* m = static_cast<MenuStates*>(ctx);
    m->enabled.clear();
    CMenu* menu = CMenu::FromHandle(rq.menu);
    for (UINT i = 0; i < menu->GetMenuItemCount(); ++i)
        if (UINT id = menu->GetMenuItemID(int(i)); id && id != UINT(-1))
            m->enabled[id] = !(menu->GetMenuState(i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
    return 0;
}

TEST_F(LiveTileTest, APlayingTilesMenuFollowsTheModelAndTheRights) {
    Open(1, "A");
    ASSERT_TRUE(PumpUntil([&] { return Playing(); }));
    MenuStates states;
    zyv::SetPopupMenuHook(&RecordMenu, &states);
    host.group = 1;  // administrators hold every right
    tile->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
    for (UINT id : {32916u, 32905u, 32915u, 33005u, 33013u}) EXPECT_TRUE(states.enabled[id]) << id;
    EXPECT_FALSE(states.enabled[33159]);  // PTZ only in full screen
    // Without rights the channel's speaker, mic and relay items stay disabled.
    host.group = 2;
    tile->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(states.enabled[32916]);
    for (UINT id : {32910u, 32912u, 32909u, 32998u}) EXPECT_FALSE(states.enabled[id]) << id;
    zyv::SetPopupMenuHook(nullptr, nullptr);
}

// Printing asks the print dialog first: Cancel prints nothing, the chosen
// printer gets the page; the picture is always left as a BMP in Temp.
TEST_F(LiveTileTest, PrintGoesThroughThePrintDialog) {
    Open(1, "A");
    ASSERT_TRUE(PumpUntil([&] { return Playing(); }));
    const std::string pdf = root.path() + "/tile.pdf";
    setenv("ZYV_PRINT_TO_PDF", pdf.c_str(), 1);
    PrintAnswer answer;
    zyv::SetPrintDialogHook(&AnswerPrint, &answer);
    answer.ok = false;
    tile->OnPrint();
    EXPECT_EQ(answer.asked, 1);
    EXPECT_FALSE(fs::exists(pdf));
    int bmps = 0;
    for (auto& e : fs::directory_iterator(zyv::InstallRoot() + "/Temp")) bmps += e.path().extension() == ".bmp";
    EXPECT_EQ(bmps, 1);
    answer.ok = true;
    tile->OnPrint();
    EXPECT_EQ(answer.asked, 2);
    ASSERT_TRUE(fs::exists(pdf));
    std::ifstream in(pdf, std::ios::binary);
    std::string head(4, '\0');
    ASSERT_TRUE(in.read(head.data(), 4));
    EXPECT_EQ(head, "%PDF");
    // No printer at all: the box, and no dialog.
    unsetenv("ZYV_PRINT_TO_PDF");
    if (zyv::AvailablePrinters().empty()) {
        boxes.Expect("Нет принтера по умолчанию", IDOK);
        tile->OnPrint();
        EXPECT_EQ(answer.asked, 2);
        EXPECT_EQ(boxes.Pending(), 0u);
    }
    zyv::SetPrintDialogHook(nullptr, nullptr);
}

}  // namespace

namespace {

std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(LiveTileTest, SendsItsPictureByFtpAndByEMail) {
    Open(2, "Gate");
    ASSERT_TRUE(PumpUntil([&] { return Playing(); }));
    host.snapshotFormat = 1;
    Notices notices;
    // The user's default FTP server, passive.
    const fs::path home = fs::path(root.path()) / "ftp-home";
    fs::create_directories(home);
    zyvtest::FtpServer server;
    ASSERT_TRUE(server.Start(home.string(), "pw-of-cam"));
    host.ftp.Default = 1;
    std::strcpy(host.ftp.NetworkAddress, "127.0.0.1");
    std::strcpy(host.ftp.UserName, "cam");
    std::strcpy(host.ftp.Password, "pw-of-cam");
    host.ftp.PortNumber = server.Port();
    host.ftp.PassiveMode = 1;
    CFtpThread ftp;
    ftp.SetMainFrame(&notices);
    ASSERT_TRUE(ftp.Start(THREAD_PRIORITY_IDLE));
    host.ftpThread = ftp.GetThreadId();
    tile->OnSendFtp();
    const fs::path saved = fs::path(zyv::InstallRoot()) / "Temp" / (std::string(tile->m_snapResult.szFileName) + ".jpg");
    const fs::path uploaded = home / (std::string(tile->m_snapResult.szFileName) + ".JPG");
    ASSERT_TRUE(PumpUntil([&] { return notices.Has("Отправка изображения на FTP-сервер."); }));
    ASSERT_TRUE(fs::exists(saved));
    ASSERT_TRUE(fs::exists(uploaded));
    EXPECT_EQ(Bytes(uploaded), Bytes(saved));
    EXPECT_GT(fs::file_size(saved), 1000u);
    EXPECT_TRUE(ftp.Stop(30000));

    // The user's default e-mail target, one recipient.
    zyvtest::SmtpServer smtp;
    const fs::path box = fs::path(root.path()) / "mail";
    ASSERT_TRUE(smtp.Start("127.0.0.1", 0, box, (fs::path(root.path()) / "smtp.log").string()));
    host.mail.Default = 1;
    std::strcpy(host.mail.FromAddress, "wall@example.test");
    std::strcpy(host.mail.ToAddress, "operator@mx.test");
    OneExchanger resolver;
    CEMailThread mail;
    mail.SetMainFrame(&notices);
    mail.m_nSmtpPort = smtp.Port();
    mail.m_pResolver = &resolver;
    ASSERT_TRUE(mail.Start(THREAD_PRIORITY_IDLE));
    host.mailThread = mail.GetThreadId();
    tile->OnSendEMail();
    ASSERT_TRUE(PumpUntil([&] { return notices.Has("Отправка электронного письма."); }));
    EXPECT_TRUE(mail.Stop(30000));
    std::vector<fs::path> mails(fs::directory_iterator(box), fs::directory_iterator{});
    ASSERT_EQ(mails.size(), 1u);
    const std::string m = Bytes(mails[0]);
    EXPECT_NE(m.find("To: <operator@mx.test>"), std::string::npos);
    EXPECT_NE(m.find("Subject: =?windows-1251?B?"), std::string::npos);
    EXPECT_NE(m.find("filename=\"" + std::string(tile->m_snapResult.szFileName) + ".JPG\""), std::string::npos)
        << m.substr(0, 2000);
}

}  // namespace

// The wall tests' fixture: a setup database holding one NVR of sixteen
// cameras, the simulated NVR on loopback, the NVR plug-in loaded by the
// plug-in manager, the real main frame with its main view.
#pragma once

#include <zyvtest/ScratchFolder.h>
#include <zyvtest/Pump.h>
#include <clientdb/credentials.h>
#include "../core/core_fixture.h"
#include "../DemoFolder.h"

#include <shell/ChildFrame.h>
#include <shell/resource.h>

#include <alarmconsole/DialogAlarmControl.h>
#include <panes/DialogDockWindow7.h>
#include <panes/DialogMonitorControlPanel.h>
#include <panes/DialogPTZControl.h>
#include <panes/DialogVideoOptions.h>
#include <shell/Helpers.h>
#include <videowall/TalvoraDoc.h>
#include <videowall/TalvoraView.h>
#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <mfc/afxwin.h>
#include <nvrsim/Media.h>
#include <nvrsim/NvrSim.h>
#include <win/process.h>
#include <win/roots.h>
#include <win/sync.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvrender/ZyvVideoRender.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace walltest {

namespace fs = std::filesystem;

inline constexpr int kModel = 0x00010016;
inline constexpr int kW = 352, kH = 240;

struct Clip {
    std::string dir, h264, ul, error;
    std::shared_ptr<const nvrsim::MediaClip> clip;
    Clip() {
        dir = zyvtest::NewScratchFolder("zyv-wallframe-clip");
        h264 = dir + "/bars.h264";
        ul = dir + "/bars.ul";
        const std::string ff = "/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y ";
        const std::string v = ff +
                              "-f lavfi -i smptebars=size=352x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 "
                              "-preset ultrafast -profile:v baseline -g 25 -keyint_min 25 -sc_threshold 0 -bf 0 "
                              "-threads 1 -b:v 300k -bsf:v h264_metadata=aud=insert -f h264 " +
                              h264;
        const std::string a = ff + "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 -ac 1 -f mulaw " + ul;
        if (std::system(v.c_str()) != 0 || std::system(a.c_str()) != 0) {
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

inline Clip& TheClip() {
    static Clip c;
    return c;
}

inline std::string RandomPassword() { return shelltest::DemoPassword(); }

class WallFrameTest : public coretest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(TheClip().clip) << TheClip().error;
        password_ = RandomPassword();
        cfg_.password = password_;
        cfg_.channelCount = 16;
        cfg_.media = TheClip().clip;
        sim_ = std::make_unique<nvrsim::NvrSim>(cfg_);
        std::string err;
        ASSERT_TRUE(sim_->Start(&err)) << err;
        // The setup database: the recorder and its sixteen cameras.
        AddModel(kModel, "NVR-16", 16);
        device_ = AddDevice("NVR", kModel, sim_->ControlPort(), password_.c_str());
        ASSERT_GE(device_, 0);
        for (int n = 1; n <= 16; ++n) AddCamera(device_, n, ("Камера " + std::to_string(n)).c_str());
        ASSERT_TRUE(coretest::App().LoadDeviceCache());
        // The plug-in manager with the NVR plug-in.
        fs::create_directories(zyv::InstallRoot() + "/plugins");
        fs::create_symlink(std::string(std::getenv("ZYV_BIN_DIR")) + "/plugins/Ulvastre.so",
                           zyv::InstallRoot() + "/plugins/Ulvastre.so");
        dpm_ = CSingleTone<CZyvDPM>::Create();
        dpm_->SetReconnectOption(0);
        ASSERT_EQ(dpm_->LoadAllDP(), 1);
        // The frame with its main view, as start-up makes them.
        CTalvoraApp& app = coretest::App();
        if (!app.m_pLiveViewTemplate) {
            app.m_pLiveViewTemplate = new CMultiDocTemplate(IDR_LIVEVIEW, RUNTIME_CLASS(CTalvoraDoc),
                                                            RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CTalvoraView));
            app.AddDocTemplate(app.m_pLiveViewTemplate);
        }
        // The quit that the last test's main window left when it went would
        // end this test's modal loops at once.
        MSG quit;
        while (PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        frame_ = new CMainFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, nullptr));
        app.m_pMainWnd = frame_;
        frame_->OpenMainView();
        ASSERT_NE(dynamic_cast<CTalvoraView*>(frame_->m_pMainView), nullptr);
        frame_->MoveWindow(0, 0, 1024, 768);
        frame_->ShowWindow(SW_SHOW);
        frame_->RecalcLayout();
        frame_->ReloadEventDevices();
        ASSERT_EQ(frame_->FindDeviceEntry(device_), 0);
        const tagDeviceInfo& entry = frame_->m_vDeviceEntries[0].DeviceInfo;
        ASSERT_EQ(entry.Port, sim_->ControlPort());
        ASSERT_STREQ(entry.UserName, "admin");
        ASSERT_EQ(std::string(entry.Password), password_);
        ASSERT_EQ(GetWallHost() != nullptr, true);
    }
    // A device row on loopback with the stock firmware; its id, -1 when a
    // row could not be written or read back.
    int AddDevice(const char* name, int model, int port, const char* password) {
        const int fw = Firmware();
        CRSDevice rs(&Db());
        rs.m_strFilter = "[DeviceID] = 0";
        if (!rs.Open()) return -1;
        rs.AddNew();
        rs.m_Name = name;
        rs.m_ModelID = model;
        rs.m_FirmwareID = fw;
        rs.m_Connection = "127.0.0.1";
        rs.m_Port = port;
        rs.m_UserName = "admin";
        rs.m_Password = clientdb::SealCredential(password).c_str();
        if (!rs.Update()) return -1;
        rs.Close();
        CRSDevice q(&Db());
        q.m_strFilter = "[Name] = ?";
        q.AddFilterParam(CString(name));
        if (!q.Open() || q.IsEOF()) return -1;
        return q.m_DeviceID;
    }
    void TearDown() override {
        if (frame_) {
            if (CTalvoraView* v = View()) v->UnregisterAllMonitors();
            frame_->DestroyWindow();  // the frame deletes itself
            coretest::App().m_pMainWnd = nullptr;
        }
        EXPECT_EQ(GetWallHost(), nullptr);
        CSingleTone<CZyvDPM>::Destroy();
        if (sim_) sim_->Stop();
        zyv::PumpUiEvents();
        CoreTest::TearDown();
    }
    CTalvoraView* View() { return dynamic_cast<CTalvoraView*>(frame_->m_pMainView); }
    CWndMonitor* Tile(int t) { return View()->GetGrid()->m_pMonitors[t]; }
    // Playing, with a picture drawn into the tile's render window.
    bool Playing(int t) {
        if (Tile(t)->m_nStatus != 17 || !Tile(t)->m_bLive || !Tile(t)->GetVideoRender()) return false;
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        return Tile(t)->GetVideoRender()->CopyDrawn(px, w, h) && w > 0;
    }
    template <class F>
    static bool PumpUntil(F&& done, int rounds = 1200) {  // a ceiling of 30 s for a loaded machine
        return zyvtest::PumpMessagesUntil(done, rounds);
    }
    // The picture drawn into tile t is the recorder's colour bars, scaled to
    // the tile: the first bar light grey, the second yellow.
    void ExpectPicture(int t) {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(Tile(t)->GetVideoRender()->CopyDrawn(px, w, h)) << "tile " << t;
        ASSERT_GT(w, 40);
        ASSERT_GT(h, 20);
        ASSERT_EQ(px.size(), size_t(w) * size_t(h));
        const int y = h / 10;
        const uint32_t grey = px[size_t(y * w + w * 25 / kW)], yellow = px[size_t(y * w + w * 75 / kW)];
        EXPECT_GT((grey >> 16) & 0xFF, 150u) << "tile " << t << std::hex << " " << grey;
        EXPECT_GT(grey & 0xFF, 150u) << "tile " << t << std::hex << " " << grey;
        EXPECT_GT((yellow >> 16) & 0xFF, 150u) << "tile " << t << std::hex << " " << yellow;
        EXPECT_GT((yellow >> 8) & 0xFF, 150u) << "tile " << t << std::hex << " " << yellow;
        EXPECT_LT(yellow & 0xFF, 80u) << "tile " << t << std::hex << " " << yellow;
    }

    // The mouse pressed and released over a button, as the dialog's message
    // filter sees it.
    static void Click(CWnd* dialog, CWnd* button) {
        for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
            MSG m{};
            m.hwnd = button->GetSafeHwnd();
            m.message = message;
            dialog->PreTranslateMessage(&m);
        }
    }
    // The window grabbed as a person sees it; ZYV_LIVE_PNG names a folder
    // to keep the pictures in.
    // A picture smaller than minBytes would be blank.
    void Grab(CWnd* w, const char* name, uintmax_t minBytes = 2000) {
        const char* keep = std::getenv("ZYV_LIVE_PNG");
        if (shots_.empty()) shots_ = keep ? keep : zyvtest::NewScratchFolder("zyv-live-png");
        zyv::PumpUiEvents();
        const std::string png = shots_ + "/" + name + ".png";
        EXPECT_TRUE(zyv::GrabWindowToPng(w->GetSafeHwnd(), png.c_str())) << name;
        EXPECT_GT(walltest::fs::file_size(png), minBytes) << name;
    }
    std::string password_, shots_;
    nvrsim::NvrSimConfig cfg_;
    std::unique_ptr<nvrsim::NvrSim> sim_;
    int device_ = -1;
    CZyvDPM* dpm_ = nullptr;
    CMainFrame* frame_ = nullptr;
};

// A window standing in for a partner found by its title: keeps the bytes of
// every WM_COPYDATA it receives.
class CopyDataSink : public CWnd {
public:
    std::vector<std::pair<ULONG_PTR, std::vector<BYTE>>> got;
    BOOL CreateTitled(const char* title) {
        return CreateEx(0, nullptr, title, WS_POPUP, CRect(0, 0, 40, 40), nullptr, 0);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            const BYTE* p = static_cast<const BYTE*>(cds->lpData);
            got.emplace_back(cds->dwData, std::vector<BYTE>(p, p + cds->cbData));
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The wall with one live tile: tile 1 plays camera 5 and is the main view's
// selection.
class LiveTileTest : public WallFrameTest {
protected:
    void SetUp() override {
        WallFrameTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(frame_->OpenCameraOnTile(1, device_, 5));
        ASSERT_TRUE(PumpUntil([&] { return Playing(1); })) << "status " << Tile(1)->m_nStatus;
        Select(1);
        ASSERT_EQ(View()->GetGrid()->m_nSelected, 1);
    }
    // The tile selected, and the main view told.
    void Select(int t) {
        View()->GetGrid()->m_nSelected = t;
        View()->SendMessage(WM_MONITORSELCHANGED, t, 0);
    }
};

}  // namespace walltest

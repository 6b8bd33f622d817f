// The IP camera plug-in through the plug-in manager, against the simulated
// camera on loopback: loading with its models, the connection check, live
// video drawn offscreen for each codec path, and cameras that stay silent or
// refuse.
#include <win/module.h>
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <win/roots.h>
#include <win/winsock.h>
#include <zyvdpm/ZyvDPM.h>

#include "ipcam/IpCam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// GLib keeps its load-time allocations until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

namespace {

// These two ids repeat NETHRIMO_MODEL_CAMERA and NETHRIMO_MODEL_SERVER of the plug-in's header,
// which is not included here, so a changed id has to be changed in both places.
constexpr int kCamera = 0x00000401;
constexpr int kServer = 0x00000404;
constexpr int kW = 320, kH = 240;

// The folder is made at the first call and shared by the whole process. mkdtemp writes the unique
// name over the X's, so the template has to be a writable array; if it fails, plain /tmp is used.
std::string TempDir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/zyv-nethrimo-XXXXXX";
        char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

// ZYV_BIN_DIR has to be set in the environment, since a std::string cannot be made from a null
// pointer.
std::string Module() { return std::string(std::getenv("ZYV_BIN_DIR")) + "/plugins/Nethrimo.so"; }

// The handle lookup finds only a module that is already loaded, so this has to come after
// LoadAllDP. A failed ASSERT here leaves this function only; the calling test goes on.
void SetTimeoutMs(int ms) {
    HMODULE m = GetModuleHandleA(Module().c_str());
    ASSERT_NE(m, nullptr);
    auto fn = zyv::GetProc<void (*)(int)>(m, "NethrimoSetTimeoutMs");
    ASSERT_NE(fn, nullptr);
    fn(ms);
}

// Upper case without padding: success gives "0" and 0x80000001 gives "80000001", the forms the
// tests compare with.
std::string Hex(ZYV_RESULT r) {
    char b[16];
    snprintf(b, sizeof b, "%X", static_cast<unsigned>(r));
    return b;
}

// Turns the manager's callbacks into a log of "event result" strings in order of arrival, plus the
// codec id of each video frame and a count of redraws. Tests pump messages until the entries they
// wait for are there.
class LogNotification : public CZyvNotification {
public:
    unsigned short rtspPort = 0;
    std::vector<std::string> log;
    std::vector<int> codecs;
    int draws = 0;

    void OnRequirePort(unsigned short* ports, int count) override {
        // This is how the simulated camera's port reaches the session, so rtspPort has to be set
        // before registration.
        if (count > 0) ports[0] = rtspPort;
    }
    void OnConnect(ZYV_RESULT r) override { log.push_back("connect " + Hex(r)); }
    void OnDisconnect(ZYV_RESULT r) override { log.push_back("disconnect " + Hex(r)); }
    void OnLiveVideoStart(ZYV_RESULT r) override { log.push_back("video " + Hex(r)); }
    void OnLiveVideoStop(ZYV_RESULT r) override { log.push_back("videostop " + Hex(r)); }
    void OnLiveVideoEncData(ZYV_ENC_DATA* d) override { codecs.push_back(d->nCodecID); }
    void OnRedraw() override { ++draws; }
    // Compares whole entries, so "video 0" does not match "video 80000001".
    bool Has(const std::string& s) const {
        for (const auto& l : log)
            if (l == s) return true;
        return false;
    }
};

// One simulated camera serves the whole suite, while each test gets its own install root, plug-in
// manager and host window.
class NethrimoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ipcam::IpCamConfig c;
        c.mediaFolder = TempDir() + "/media";
        c.clipSeconds = 20;
        cam_ = new ipcam::IpCam(c);
        // The result is only kept here; SetUp asserts it, so every test reports a camera that did
        // not start.
        started_ = cam_->Start(&error_);
    }
    static void TearDownTestSuite() {
        delete cam_;
        cam_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << error_;
        // A new root for each test, as create_symlink throws when the link already exists.
        const std::string root = TempDir() + "/root-" + std::to_string(++s_n);
        setenv("ZYV_ROOT", root.c_str(), 1);
        zyv::ResetRoots();
        ASSERT_TRUE(AfxWinInit());
        std::filesystem::create_directories(zyv::InstallRoot() + "/plugins");
        std::filesystem::create_symlink(Module(), zyv::InstallRoot() + "/plugins/Nethrimo.so");
        m_dpm = CSingleTone<CZyvDPM>::Create();
        m_dpm->SetReconnectOption(0);
        // The new root holds just the one link, hence exactly one plug-in.
        ASSERT_EQ(m_dpm->LoadAllDP(), 1);
        SetTimeoutMs(3000);
        host = new CWnd();
        ASSERT_TRUE(host->CreateEx(0, "ZyvWnd", "video", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, HWND(), nullptr));
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that stopped early, when there may be no window yet.
        if (host) {
            host->DestroyWindow();
            delete host;
        }
        CSingleTone<CZyvDPM>::Destroy();
        zyv::PumpUiEvents();
    }
    // Runs the message loop until done() holds. A round waits at most 25 ms, so 400 quiet rounds
    // take about 10 s; arriving messages end a round sooner. The last check also counts what the
    // final round delivered.
    template <class F>
    static bool PumpUntil(F&& done, int rounds = 400) {
        for (int i = 0; i < rounds && !done(); ++i) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT);
            MSG m;
            while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
        return done();
    }
    // Returns the loaded plug-in's own spec, not a copy, so a test can change the preset that the
    // next session will use.
    CZyvModelSpec* Spec(int model) {
        CZyvDP* dp = m_dpm->GetAt(m_dpm->FindFromModelID(model));
        return dp ? dp->GetDPModelSpec().Get(model) : nullptr;
    }
    // The first port tells devices apart: each call makes a device of its own.
    ZYV_RESULT Show(LogNotification& n, int model, unsigned short rtspPort, int channel = 1) {
        n.rtspPort = rtspPort;
        n.SetChannel(channel);
        n.SetFilter(0x3233);
        // A result of 0 only means the device was registered; the outcome of the connection comes
        // later through OnConnect. The ports run 8081, 8082 and so on within a test.
        const ZYV_RESULT r = n.Registeration(model, "127.0.0.1", static_cast<unsigned short>(8080 + ++m_nDevices), 1);
        if (r == 0) n.EnableVideoRender(RECT{0, 0, kW, kH}, host);
        return r;
    }

    static ipcam::IpCam* cam_;
    static bool started_;
    static std::string error_;
    static int s_n;
    CZyvDPM* m_dpm = nullptr;
    CWnd* host = nullptr;
    int m_nDevices = 0;
};
ipcam::IpCam* NethrimoTest::cam_ = nullptr;
bool NethrimoTest::started_ = false;
std::string NethrimoTest::error_;
int NethrimoTest::s_n = 0;

TEST_F(NethrimoTest, LoadsWithItsModels) {
    EXPECT_TRUE(m_dpm->GetLoadErrors().empty());
    const struct {
        int model, channels;
    } cases[] = {{kCamera, 1}, {kServer, 4}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.model);
        CZyvModelSpec* spec = Spec(tc.model);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->GetBasicSpec().GetModelID(), tc.model);
        EXPECT_EQ(spec->GetChannelSpec().GetCountChannel(), tc.channels);
        EXPECT_TRUE(spec->GetBasicSpec().IsRtpTCP());
    }
    // An id that no loaded plug-in serves gives a negative index.
    EXPECT_LT(m_dpm->FindFromModelID(0x7E01), 0);
}

// Live video of each codec path, chosen by the model's preset video, reaches
// the manager's queue, is decoded and drawn; a codec without a path fails the
// channel at once.
TEST_F(NethrimoTest, LiveVideoOfEachCodecIsDrawnAndAnUnknownCodecFails) {
    const struct {
        BOOL preset;
        int codec;
        bool works;
    } cases[] = {{FALSE, 0, true}, {TRUE, 13, true}, {TRUE, 8, true}, {TRUE, 17, false}, {TRUE, 0, false}};
    for (const auto& tc : cases) {
        SCOPED_TRACE("codec " + std::to_string(tc.codec) + (tc.preset ? " preset" : ""));
        CZyvModelPresetVideoSpec& p = Spec(kCamera)->GetPresetVideoSpec();
        p.m_bEnable = tc.preset;
        p.m_bCodec = tc.preset;
        p.m_nCodecID = tc.codec;
        // The manager's count runs on over the cases, so each one compares with its own starting
        // value.
        const DWORD drawnBefore = m_dpm->GetDrawnCount();
        {
            // The inner block ends the notification before the preset is put back and the next
            // case begins.
            LogNotification n;
            ASSERT_EQ(Show(n, kCamera, cam_->RtspPort()), 0);
            ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); })) << n.log.size();
            if (tc.works) {
                ASSERT_TRUE(PumpUntil([&] { return n.draws > 2 && n.codecs.size() > 2; }));
                EXPECT_TRUE(n.Has("video 0"));
                EXPECT_EQ(n.codecs[0], tc.preset ? tc.codec : 28);
                EXPECT_GT(m_dpm->GetDrawnCount(), drawnBefore);
            } else {
                // The connection has already succeeded by now: a bad codec fails the channel, not
                // the device.
                ASSERT_TRUE(PumpUntil([&] { return n.Has("video 80000001"); }));
                EXPECT_TRUE(n.codecs.empty());
                EXPECT_FALSE(n.Has("video 0"));
            }
        }
        p = CZyvModelPresetVideoSpec();
    }
}

// The connection is reported only once the camera answered: a camera that
// takes the connection and says nothing, or one that refuses, gives a failed
// connect within the timeout, never success.
TEST_F(NethrimoTest, SilentOrRefusingCameraReportsFailedConnect) {
    SetTimeoutMs(500);
    WSADATA wsa;
    WSAStartup(0x0202, &wsa);
    SOCKET silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(silent, INVALID_SOCKET);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one and getsockname reads it back.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(silent, 4), 0);   // the kernel takes the connection; nobody answers
    int len = sizeof a;
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const unsigned short silentPort = ntohs(a.sin_port);

    // A port nobody listens on: take one and close it again.
    SOCKET gone = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(gone, reinterpret_cast<sockaddr*>(&b), sizeof b), 0);
    // getsockname overwrites the length, so it is set again before the second use.
    len = sizeof b;
    ASSERT_EQ(getsockname(gone, reinterpret_cast<sockaddr*>(&b), &len), 0);
    const unsigned short refusedPort = ntohs(b.sin_port);
    // This socket was bound but never listened, and after closing nothing holds the port, so a
    // connection to it is refused.
    closesocket(gone);

    for (unsigned short port : {silentPort, refusedPort}) {
        SCOPED_TRACE(port == silentPort ? "silent" : "refusing");
        LogNotification n;
        ASSERT_EQ(Show(n, kCamera, port), 0);
        ASSERT_TRUE(PumpUntil([&] { return !n.log.empty(); }));
        // The failure has to be the very first entry, so an early success followed by a loss would
        // not pass.
        EXPECT_EQ(n.log[0], "connect 80000001");
        EXPECT_FALSE(n.Has("connect 0"));
        EXPECT_NE(n.GetConnectionFlag(), ZYV_CONN_CONNECTED);
        EXPECT_TRUE(n.codecs.empty());
    }
    // Kept open until both cases are done; closed earlier, the silent camera would turn into a
    // refusing one.
    closesocket(silent);
}

// Camera control is not offered: every such request fails at once with no report.
TEST_F(NethrimoTest, ControlRequestsFailAtOnce) {
    LogNotification n;
    ASSERT_EQ(Show(n, kCamera, cam_->RtspPort()), 0);
    // Waiting for the connection shows that the requests fail on a working session, not for want
    // of one.
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); }));
    CZyvDP* dp = n.GetDP();
    CZyvSession* s = n.GetSession();
    ASSERT_NE(dp, nullptr);
    int64_t set = 0;
    EXPECT_EQ(dp->ControlPTZ(s, 1, 1, 0, 0), ZYV_ERR_FAIL);
    EXPECT_EQ(dp->RelayOut(s, 1, 1, 1, 0), ZYV_ERR_FAIL);
    EXPECT_EQ(dp->GetVideoInfo(s, 1), ZYV_ERR_FAIL);
    EXPECT_EQ(dp->SetVideoInfo(s, 1, 28, 0, 0, 0), ZYV_ERR_FAIL);
    EXPECT_EQ(dp->SetMic(s, set), ZYV_ERR_FAIL);
    // SetMic takes the set by reference and has to leave it as it was.
    EXPECT_EQ(set, 0);
}

}  // namespace

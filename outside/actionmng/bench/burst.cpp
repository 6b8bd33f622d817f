// A burst of 200 alarms with a snapshot and an FTP upload each, through the
// action manager and its plug-ins, against a plain loop that takes the same
// snapshots and uploads the same files with libcurl.
//
// Both run against one camera kept live by a wall notification (the test
// device plug-in playing an H.264 clip at 25 frames a second, 320x240 unless
// ZYV_BURST_SIZE=WxH gives another size) and a pyftpdlib server on loopback.
// Manager: each alarm arrives as a window message of its own (as the alarm
// pane gets them) and asks for a snapshot with Ftp set; the handler chains the
// upload from the snapshot's result, as the pane does. Time until every
// upload reported; ui_max_block_ms is the longest the user-interface thread
// spent in one message or one round of toolkit events (the goal: under one
// frame, 40 ms at 25 frames a second), ui_max_own_ms the longest it was held
// up itself (that time less its wait for a core, which on a loaded machine
// other processes and the scene's own threads take) and ui_max_cpu_ms the
// most processor time one piece took.
// Baseline: one thread, for each alarm: the wall notification's snapshot,
// JPEG encoding and the file written, then a libcurl upload of the file.
#include "../plugins/camera/JpegWriter.h"

#include <actionmng/ActionMng.h>
#include <benchmark/benchmark.h>
#include <mfc/afxwin.h>
#include <win/message.h>
#include <win/roots.h>
#include <zyvcommon/Buffer.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvtest/BuildFolder.h>
#include <zyvtest/Clip.h>
#include <zyvtest/FtpServer.h>
#include <zyvtest/Pump.h>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kAlarms = 200;
constexpr int kModel = 0x7E01;
const UINT WM_BENCH_ALARM = WM_APP + 0x77;

using Clock = std::chrono::steady_clock;

// The camera's picture size: ZYV_BURST_SIZE=WxH, else 320x240.
SIZE PictureSize() {
    int w = 320, h = 240;
    if (const char* e = std::getenv("ZYV_BURST_SIZE"))
        if (std::sscanf(e, "%dx%d", &w, &h) != 2 || w < 16 || h < 16 || w > 4096 || h > 4096) w = 320, h = 240;
    return SIZE{w, h};
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The user-interface thread's pieces of work: each message it dispatches and
// each round of toolkit events (paints, the toolkit's timers) its PeekMessage
// runs. Of each piece: wall time, the time the thread was held up itself
// (wall time less the time it was ready but waited for a core: a loaded
// machine's share) and its processor time. ZYV_BURST_BLOCKS_MS=n lists the
// pieces longer than n ms.
class UiBlocks {
public:
    double worstWall = 0, worstOwn = 0, worstCpu = 0;

    void Begin() {
        m_t0 = Clock::now();
        m_cpu0 = CpuMs();
        m_wait0 = WaitMs();
    }
    void End(const MSG* m) {
        const double wall = Ms(Clock::now() - m_t0), cpu = CpuMs() - m_cpu0, own = wall - (WaitMs() - m_wait0);
        worstWall = std::max(worstWall, wall);
        worstOwn = std::max(worstOwn, own);
        worstCpu = std::max(worstCpu, cpu);
        if (m_list >= 0 && wall > m_list) {
            char title[64] = "";
            if (m && m->hwnd) ::GetWindowTextA(m->hwnd, title, sizeof title);
            std::fprintf(stderr, "block %.1f ms (own %.1f, cpu %.1f): %s 0x%04x %s\n", wall, own, cpu,
                         m ? "message" : "toolkit events", m ? m->message : 0u, title);
        }
    }
    ~UiBlocks() {
        if (m_stat >= 0) close(m_stat);
    }

private:
    static double CpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    }
    // The calling thread's time spent ready to run but waiting for a core.
    double WaitMs() const {
        char b[128];
        const ssize_t n = m_stat >= 0 ? pread(m_stat, b, sizeof b - 1, 0) : -1;
        if (n <= 0) return 0;
        b[n] = 0;
        unsigned long long run = 0, wait = 0;
        return std::sscanf(b, "%llu %llu", &run, &wait) == 2 ? wait / 1e6 : 0;
    }

    int m_stat = open("/proc/thread-self/schedstat", O_RDONLY);
    double m_list = std::getenv("ZYV_BURST_BLOCKS_MS") ? std::atof(std::getenv("ZYV_BURST_BLOCKS_MS")) : -1;
    Clock::time_point m_t0;
    double m_cpu0 = 0, m_wait0 = 0;
};

// The shared scene: roots, the plug-in managers, the wall, the FTP server.
struct Scene {
    std::string root, clip, ftpHome;
    zyvtest::FtpServer ftp;
    CZyvDPM* dpm = nullptr;
    CWnd host;
    CZyvNotification wall;
    bool ok = false;

    Scene() {
        char tmpl[] = "/tmp/zyv-action-bench-XXXXXX";
        root = mkdtemp(tmpl) ? tmpl : "/tmp";
        setenv("ZYV_ROOT", root.c_str(), 1);
        zyv::ResetRoots();
        setenv("QT_QPA_PLATFORM", "offscreen", 0);  // windows without a display, as the tests make them
        if (!AfxWinInit()) return;
        const std::string install = zyv::InstallRoot();
        fs::create_directories(install + "/plugins");
        fs::create_directories(install + "/Actions");
        fs::create_symlink(fs::absolute(zyvtest::BuiltFile("sim-plugins/ZyvTestDP.so")),
                           install + "/plugins/ZyvTestDP.so");
        for (const char* m : {"ZyvActCamera", "ZyvActTransfer"})
            fs::create_symlink(fs::absolute(zyvtest::BuiltFile(std::string("Actions/") + m + ".so")),
                               install + "/Actions/" + m + ".so");
        const SIZE size = PictureSize();
        clip = zyvtest::MakeBarsClip(root, size.cx, size.cy);
        ftpHome = root + "/ftp";
        fs::create_directories(ftpHome);
        if (!ftp.Start(ftpHome, "bench-secret")) return;
        dpm = CSingleTone<CZyvDPM>::Create();
        if (dpm->LoadAllDP() != 1) return;
        host.CreateEx(0, "ZyvWnd", "wall", WS_POPUP, 0, 0, size.cx, size.cy, HWND(), nullptr);
        wall.SetChannel(1);
        wall.SetFilter(0x3233);
        if (wall.Registeration(kModel, clip.c_str(), 25, 1) != 0) return;
        wall.EnableVideoRender(RECT{0, 0, size.cx, size.cy}, &host);
        CZyvTime t;
        BITMAPINFOHEADER h{};
        CBuffer bits;
        ok = zyvtest::PumpMessagesUntil([&] { return wall.SnapShot(&t, &h, &bits) == 0; }, 1200);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    }
    ~Scene() {
        wall.DisableVideoRender();
        wall.UnRegisteration();
        host.DestroyWindow();
        CSingleTone<CZyvDPM>::Destroy();
        ftp.Stop();
        fs::remove_all(root);
    }
    std::string Still(const char* kind, int i) const {
        return zyv::InstallRoot() + "/" + kind + std::to_string(i) + ".JPG";
    }
};

Scene& TheScene() {
    static Scene s;
    return s;
}

// The alarm pane's part: a snapshot's success asks for the upload.
class Chain : public CActionHandler {
public:
    int uploads = 0, failed = 0;
    void OnAction(int result, ACTION_PARAM& p, void*) override {
        if (result != 0) {
            ++failed;
            return;
        }
        if (p.ActionType == 3 && p.Ftp == 1) {
            ACTION_PARAM up = p;
            up.ActionType = 5;
            if (CSingleTone<CActionMng>::GetInstance()->DoAction(up) != 0) ++failed;
        } else if (p.ActionType == 5) {
            ++uploads;
        }
    }
};

// Each alarm: one message to this window, one snapshot request.
class AlarmWnd : public CWnd {
public:
    Scene* scene = nullptr;
    int round = 0;
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m != WM_BENCH_ALARM) return CWnd::WindowProc(m, w, l);
        ACTION_PARAM p;
        p.ActionType = 3;
        p.ModelID = kModel;
        p.Connection = scene->clip.c_str();
        p.Port = 25;
        p.ChannelNumber = 1;
        p.DeviceName = "Gate";
        p.Snapshot = 1;
        p.StillPath = scene->Still("PopupVideo", round * kAlarms + static_cast<int>(w)).c_str();
        p.Ftp = 1;
        p.FtpAddress = "127.0.0.1";
        p.FtpPort = static_cast<uint16_t>(scene->ftp.Port());
        p.FtpUserName = "cam";
        p.FtpPassword = "bench-secret";
        p.FtpUploadPath = "/manager";
        CSingleTone<CActionMng>::GetInstance()->DoAction(p);
        return 0;
    }
};

void BM_ManagerSnapshotFtpBurst(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ok) return state.SkipWithError("no scene");
    CActionMng* mng = CSingleTone<CActionMng>::Create();
    if (mng->LoadAllAction() != 2) return state.SkipWithError("action plug-ins not loaded");
    Chain chain;
    mng->SetHandler(&chain);
    AlarmWnd alarms;
    alarms.scene = &s;
    alarms.CreateEx(0, "ZyvWnd", "alarms", WS_POPUP, 0, 0, 1, 1, HWND(), nullptr);
    UiBlocks blocks;
    int failed = 0;
    for (auto _ : state) {
        chain = Chain{};
        for (int i = 0; i < kAlarms; ++i) ::PostMessage(alarms.GetSafeHwnd(), WM_BENCH_ALARM, i, 0);
        const auto until = Clock::now() + std::chrono::seconds(300);
        while (chain.uploads + chain.failed < kAlarms && Clock::now() < until) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            MSG m;
            for (;;) {
                blocks.Begin();
                const bool got = PeekMessage(&m, HWND(), 0, 0, PM_REMOVE);
                blocks.End(nullptr);
                if (!got) break;
                blocks.Begin();
                DispatchMessage(&m);
                blocks.End(&m);
            }
        }
        failed += chain.failed + (kAlarms - chain.uploads - chain.failed);
        ++alarms.round;
    }
    alarms.DestroyWindow();
    CSingleTone<CActionMng>::Destroy();
    state.counters["ui_max_block_ms"] = blocks.worstWall;
    state.counters["ui_max_own_ms"] = blocks.worstOwn;
    state.counters["ui_max_cpu_ms"] = blocks.worstCpu;
    state.counters["failed"] = failed;
    state.counters["alarms_per_s"] = benchmark::Counter(kAlarms, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LoopSnapshotCurlUpload(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ok) return state.SkipWithError("no scene");
    int failed = 0, round = 0;
    for (auto _ : state) {
        for (int i = 0; i < kAlarms; ++i) {
            CZyvTime t;
            BITMAPINFOHEADER h{};
            CBuffer bits;
            if (s.wall.SnapShot(&t, &h, &bits) != 0) {
                ++failed;
                continue;
            }
            const std::string still = s.Still("Loop", round * kAlarms + i);
            if (zyvact::WriteJpeg(h, static_cast<const BYTE*>(bits.GetBuffer()), still.c_str()) != 0) {
                ++failed;
                continue;
            }
            FILE* f = std::fopen(still.c_str(), "rb");
            CURL* c = curl_easy_init();
            const std::string url =
                "ftp://127.0.0.1:" + std::to_string(s.ftp.Port()) + "/loop/" + fs::path(still).filename().string();
            curl_easy_setopt(c, CURLOPT_URL, url.c_str());
            curl_easy_setopt(c, CURLOPT_USERNAME, "cam");
            curl_easy_setopt(c, CURLOPT_PASSWORD, "bench-secret");
            curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(c, CURLOPT_READDATA, f);
            curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, (long)CURLFTP_CREATE_DIR_RETRY);
            if (curl_easy_perform(c) != CURLE_OK) ++failed;
            curl_easy_cleanup(c);
            std::fclose(f);
            // The wall keeps playing meanwhile.
            zyvtest::PumpMessagesOnce(0);
        }
        ++round;
    }
    state.counters["failed"] = failed;
    state.counters["alarms_per_s"] = benchmark::Counter(kAlarms, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_LoopSnapshotCurlUpload)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerSnapshotFtpBurst)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

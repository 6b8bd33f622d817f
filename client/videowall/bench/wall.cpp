// The live wall against the plug-in manager alone.
//
// Wall: a grid of tiles (the main view's grid and its video tiles) showing
// the simulated NVR's cameras through the NVR plug-in: each tile registers
// as the frame asks it, the manager decodes and hands every picture to the
// tile's render window, the tiles draw their captions and text strips.
// Baseline: the same streams from the same NVR registered with the same
// filter by bare notifications that have no windows, so the manager only
// receives and decodes. Both run in this process, one after the other, over
// the same seconds; the NVR runs as its own process (not counted). A third
// run has the manager draw into plain windows, which tells the drawing's
// cost from the tiles' own.
// The two-wall case is the main view and the second screen at once: two
// grids of 16 tiles in views of their own (grid selectors 1 and 2), showing
// 32 cameras of one NVR, against the manager decoding the same 32 streams;
// BM_TwoWallsInTurnsWithManager32 measures the two in turns, a few seconds
// each, and gives the ratio of the sums.
// Figures: pictures painted in the windows per second (wall), pictures
// decoded per second (baseline), CPU time of the whole process per decoded
// frame, and frames dropped: with windows, the frames each window's stream
// received and the window never painted (dropped from a full queue, not
// decoded, or handed to the window and replaced by a newer one before its
// paint; the last counted apart as frames_replaced), summed over the
// windows; without windows, the frames dropped from full queues.
#include <benchmark/benchmark.h>
#include <mfc/afxwin.h>
#include <videowall/WallHost.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>
#include <win/roots.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvtest/BuildFolder.h>
#include <zyvtest/CpuTime.h>
#include <zyvtest/NvrSimProcess.h>
#include <zyvtest/PluginBench.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvrender/ZyvVideoRender.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kSeconds = 5.0;

std::string Dir() {
    static std::string d = [] {
        const std::string p = zyvtest::NewScratchFolderRemovedAtExit("zyv-wall-bench");
        return p.empty() ? std::string("/tmp") : p;
    }();
    return d;
}

void Pump(int ms) { zyvtest::PumpMessagesOnce(static_cast<DWORD>(ms)); }

// The frame's part: one device (the NVR) and one request per tile.
class Host : public CWallHost {
public:
    tagDeviceInfo device{};
    std::vector<tagMonitorCommandInfo> requests;
    BOOL FindMonitorRequest(int origin, int key, tagMonitorCommandInfo* record, tagDeviceInfo* dev) override {
        for (const auto& r : requests)
            if (r.nOrigin == origin && r.Key() == key) {
                *record = r;
                *dev = device;
                return TRUE;
            }
        return FALSE;
    }
};

class Bare : public CZyvNotification {
public:
    void OnRequireAuthentication(CString& u, CString& p) override {
        u = "admin";
        p = "4321";
    }
};

bool Setup(benchmark::State& state) { return zyvtest::StartWithPlugin(state, Dir() + "/root", "plugins/Ulvastre.so"); }

struct Counts {
    double received = 0, queueDropped = 0, shown = 0, painted = 0, lost = 0;
};

Counts Tally(const std::vector<CZyvNotification*>& list, CZyvDPM* dpm) {
    Counts c;
    for (CZyvNotification* n : list) {
        CZyvSession* s = n->GetSession();
        if (!CZyvSession::IsValidSession(s)) continue;
        if (CZyvNetQueue* q = s->GetZyvNetQueue(n->GetChannel())) {
            c.received += q->GetPostedCount();
            c.queueDropped += q->GetDroppedCount();
        }
        if (CZyvVideoRender* r = n->GetVideoRender()) {
            c.painted += r->GetDrawnCount();
            c.lost += r->GetLostCount();
        }
    }
    c.shown = dpm->GetDrawnCount();
    return c;
}

// What one measuring of the user-interface loop saw.
struct Figures {
    double seconds = 0, cpu = 0, received = 0, queueDropped = 0, frames = 0, lost = 0, replaced = 0;
    double Decoded() const { return received - queueDropped; }
    double CpuPerFrame() const { return Decoded() > 0 ? cpu * 1e6 / Decoded() : 0; }
};

// Runs the user-interface loop for `seconds`.
Figures Measure(const std::vector<CZyvNotification*>& list, CZyvDPM* dpm, bool wall, double seconds) {
    const Counts a = Tally(list, dpm);
    const double c0 = zyvtest::ProcessCpuSeconds();
    zyvtest::RunMessageLoopFor(static_cast<DWORD>(seconds * 1000));
    Figures f;
    f.seconds = seconds;
    f.cpu = zyvtest::ProcessCpuSeconds() - c0;
    const Counts b = Tally(list, dpm);
    f.received = b.received - a.received;
    f.queueDropped = b.queueDropped - a.queueDropped;
    f.frames = wall ? b.painted - a.painted : f.Decoded();
    f.lost = wall ? b.lost - a.lost : f.queueDropped;
    f.replaced = wall ? (b.shown - a.shown) - f.frames : 0;
    return f;
}

void Report(benchmark::State& state, const Figures& f, bool wall) {
    state.counters["frames_per_s"] = f.frames / f.seconds;
    state.counters["received_per_s"] = f.received / f.seconds;
    state.counters["frames_dropped"] = f.lost;
    if (wall) state.counters["frames_replaced"] = f.replaced;
    state.counters["cpu_us_per_frame"] = f.CpuPerFrame();
    state.counters["cpu_cores_used"] = f.cpu / f.seconds;
}

// Runs the loop for kSeconds and reports the figures; or, given `out`,
// measures for `seconds` into it without reporting.
void Run(benchmark::State& state, const std::vector<CZyvNotification*>& list, CZyvDPM* dpm, bool wall,
         Figures* out = nullptr, double seconds = kSeconds) {
    if (out) {
        *out = Measure(list, dpm, wall, seconds);
        return;
    }
    for (auto _ : state) Report(state, Measure(list, dpm, wall, kSeconds), wall);
}

CZyvDPM* StartManager(benchmark::State& state) {
    CZyvDPM* dpm = CSingleTone<CZyvDPM>::Create();
    dpm->SetReconnectOption(0x81);  // the NVR may still be making its clip
    if (dpm->LoadAllDP() != 1) {
        state.SkipWithError("plug-in not loaded (set ZYV_BIN_DIR)");
        CSingleTone<CZyvDPM>::Destroy();
        return nullptr;
    }
    return dpm;
}

bool WaitForVideo(CZyvDPM* dpm, const std::vector<CZyvNotification*>& list, int tiles, bool wall) {
    for (int i = 0; i < 3000; ++i) {
        if (wall && dpm->GetDrawnCount() >= DWORD(tiles * 5)) return true;
        if (!wall) {
            int going = 0;
            for (CZyvNotification* n : list) {
                CZyvSession* s = n->GetSession();
                CZyvNetQueue* q = CZyvSession::IsValidSession(s) ? s->GetZyvNetQueue(n->GetChannel()) : nullptr;
                going += q && q->GetPostedCount() >= 5;
            }
            if (going == tiles) return true;
        }
        Pump(10);
    }
    return false;
}

// The grid fills a view of viewW x viewH; each tile draws its picture at
// the size the picture layout gives it there.
void Wall(benchmark::State& state, zyvtest::NvrSimProcess& nvr, int tiles, int division, int viewW, int viewH,
          int walls = 1, Figures* out = nullptr, double seconds = kSeconds) {
    if (!Setup(state)) return;
    CZyvDPM* dpm = StartManager(state);
    if (!dpm) return;
    Host host;
    host.device.DeviceID = 1;
    std::strcpy(host.device.Name, "NVR");
    host.device.ModelID = 0x00010016;
    std::strcpy(host.device.Connection, "127.0.0.1");
    host.device.Port = nvr.Port();
    std::strcpy(host.device.UserName, "admin");
    std::strcpy(host.device.Password, "4321");
    SetWallHost(&host);
    std::vector<CWnd*> owners;
    std::vector<CWndMonitorManager*> grids;
    std::vector<CZyvNotification*> list;
    for (int w = 0; w < walls; ++w) {
        auto* owner = new CWnd();
        owner->CreateEx(0, nullptr, "view", WS_POPUP | WS_VISIBLE, w * viewW, 0, viewW, viewH, HWND(), nullptr);
        auto* grid = new CWndMonitorManager();
        CRect rc;
        owner->GetClientRect(&rc);
        grid->Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, rc, owner, 1);
        grid->CreateMonitors(64);
        grid->SetDivision(division);
        owners.push_back(owner);
        grids.push_back(grid);
        for (int i = 0; i < tiles; ++i) {
            const int camera = w * tiles + i;
            tagMonitorConnectionInfo info;
            ClearMonitorConnectionInfo(info);
            info.lMonitorKey = TakeConnectionKey();
            info.nMonitorNumber = i;
            info.nScreenLayoutID = -1;
            info.nDeviceID = 1;
            info.DeviceInfo = host.device;
            info.nCameraID = 100 + camera;
            info.nCameraNumber = camera + 1;
            std::snprintf(info.szCameraName, sizeof info.szCameraName, "Camera %d", camera + 1);
            tagMonitorCommandInfo cmd{};
            cmd.nType = 5;
            cmd.nSelector = w + 1;
            cmd.SetBlock(info);
            host.requests.push_back(cmd);
            CWndMonitor* m = grid->m_pMonitors[i];
            m->m_info = info;
            m->m_nOwnerKind = w + 1;
            m->ConnectCamera(info.lMonitorKey, nullptr, 0);
            list.push_back(m);
        }
    }
    tiles *= walls;
    if (!WaitForVideo(dpm, list, tiles, true)) state.SkipWithError("no video on the wall");
    else Run(state, list, dpm, true, out, seconds);
    for (size_t w = 0; w < grids.size(); ++w) {
        grids[w]->UnregisterAllMonitors();
        grids[w]->DestroyWindow();
        delete grids[w];
        owners[w]->DestroyWindow();
        delete owners[w];
    }
    SetWallHost(nullptr);
    CSingleTone<CZyvDPM>::Destroy();
    Pump(0);
}

// windows: the manager draws each stream into a plain window of the
// picture's size (no tile around it), to tell the tile's own cost apart.
void Manager(benchmark::State& state, zyvtest::NvrSimProcess& nvr, int tiles, bool windows = false, int width = 0,
             int height = 0, Figures* out = nullptr, double seconds = kSeconds) {
    if (!Setup(state)) return;
    CZyvDPM* dpm = StartManager(state);
    if (!dpm) return;
    std::vector<std::unique_ptr<Bare>> bare;
    std::vector<std::unique_ptr<CWnd>> wnds;
    std::vector<CZyvNotification*> list;
    for (int i = 0; i < tiles; ++i) {
        auto n = std::make_unique<Bare>();
        n->SetChannel(i + 1);
        n->SetFilter(0x3233);
        n->Registeration(0x00010016, "127.0.0.1", nvr.Port(), 1);
        if (windows) {
            auto w = std::make_unique<CWnd>();
            w->CreateEx(0, nullptr, "video", WS_POPUP | WS_VISIBLE, 0, 0, width, height, HWND(), nullptr);
            n->EnableVideoRender(RECT{0, 0, width, height}, w.get());
            wnds.push_back(std::move(w));
        }
        list.push_back(n.get());
        bare.push_back(std::move(n));
    }
    if (!WaitForVideo(dpm, list, tiles, windows)) state.SkipWithError("no video to the manager");
    else Run(state, list, dpm, windows, out, seconds);
    bare.clear();
    wnds.clear();
    CSingleTone<CZyvDPM>::Destroy();
    Pump(0);
}

zyvtest::NvrSimProcess& Nvr(int channels, const char* size, int kbps, int salt) {
    static zyvtest::NvrSimProcess p[3];
    zyvtest::NvrSimProcess& n = p[salt];
    if (!n.IsStarted()) n.Start({channels, size, kbps, Dir() + "/media", "4321", salt});
    return n;
}
zyvtest::NvrSimProcess& Nvr16() { return Nvr(16, "704x480", 1500, 0); }
zyvtest::NvrSimProcess& Nvr64() { return Nvr(64, "352x240", 256, 1); }
zyvtest::NvrSimProcess& Nvr32() { return Nvr(32, "704x480", 1500, 2); }

// A view whose tiles show each picture at the stream's own size.
int NativeView(int division, int size) { return (division == 16 ? 4 : 8) * (size + 2) + 2; }

void BM_Wall16x704x480(benchmark::State& s) { Wall(s, Nvr16(), 16, 16, NativeView(16, 704), NativeView(16, 480 + 43)); }
// The same streams in a view of 1920 x 1080: every picture is scaled down
// (16 tiles: 332 x 227, 64 tiles: 134 x 92) in the one conversion into its
// rectangle.
void BM_Wall16In1920x1080(benchmark::State& s) { Wall(s, Nvr16(), 16, 16, 1920, 1080); }
// The main view and the second screen, 16 tiles each at the pictures' own size.
void BM_TwoWalls16x704x480(benchmark::State& s) {
    Wall(s, Nvr32(), 16, 16, NativeView(16, 704), NativeView(16, 480 + 43), 2);
}
void BM_Manager32x704x480(benchmark::State& s) { Manager(s, Nvr32(), 32); }
// The two above in turns, kRounds of each: this machine's speed changes
// within seconds, and two cases run one after the other compare different
// moments. The ratio is of the sums; each round's ratio is given too.
void BM_TwoWallsInTurnsWithManager32(benchmark::State& s) {
    constexpr int kRounds = 4;
    constexpr double kRoundSeconds = 2.5;
    for (auto _ : s) {
        Figures wall, manager;
        double least = 0, most = 0, lost = 0;
        for (int r = 0; r < kRounds; ++r) {
            Figures w, m;
            Wall(s, Nvr32(), 16, 16, NativeView(16, 704), NativeView(16, 480 + 43), 2, &w, kRoundSeconds);
            Manager(s, Nvr32(), 32, false, 0, 0, &m, kRoundSeconds);
            if (w.Decoded() <= 0 || m.Decoded() <= 0) return s.SkipWithError("no video");
            const double ratio = w.CpuPerFrame() / m.CpuPerFrame();
            least = r ? std::min(least, ratio) : ratio;
            most = r ? std::max(most, ratio) : ratio;
            wall.cpu += w.cpu;
            wall.received += w.received;
            wall.queueDropped += w.queueDropped;
            manager.cpu += m.cpu;
            manager.received += m.received;
            manager.queueDropped += m.queueDropped;
            lost += w.lost;
        }
        s.counters["wall_cpu_us_per_frame"] = wall.CpuPerFrame();
        s.counters["manager_cpu_us_per_frame"] = manager.CpuPerFrame();
        s.counters["ratio"] = wall.CpuPerFrame() / manager.CpuPerFrame();
        s.counters["round_ratio_least"] = least;
        s.counters["round_ratio_most"] = most;
        s.counters["frames_dropped"] = lost;
    }
}
void BM_ManagerWindows32x704x480(benchmark::State& s) { Manager(s, Nvr32(), 32, true, 704, 480); }
void BM_Wall64In1920x1080(benchmark::State& s) { Wall(s, Nvr64(), 64, 64, 1920, 1080); }
void BM_Manager16x704x480(benchmark::State& s) { Manager(s, Nvr16(), 16); }
void BM_ManagerWindows16x704x480(benchmark::State& s) { Manager(s, Nvr16(), 16, true, 704, 480); }
void BM_Wall64x352x240(benchmark::State& s) { Wall(s, Nvr64(), 64, 64, NativeView(64, 352), NativeView(64, 240 + 43)); }
void BM_Manager64x352x240(benchmark::State& s) { Manager(s, Nvr64(), 64); }
void BM_ManagerWindows64x352x240(benchmark::State& s) { Manager(s, Nvr64(), 64, true, 352, 240); }

}  // namespace

BENCHMARK(BM_Wall16x704x480)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manager16x704x480)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerWindows16x704x480)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wall16In1920x1080)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wall64x352x240)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manager64x352x240)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerWindows64x352x240)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wall64In1920x1080)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoWalls16x704x480)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manager32x704x480)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerWindows32x704x480)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoWallsInTurnsWithManager32)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

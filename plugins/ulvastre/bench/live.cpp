// Live video through the NVR plug-in against the manager's test plug-in.
//
// NVR: 16 channels of 704x480 H.264 at 25 frames a second from the simulated
// NVR (its own process, so its work is not counted), through the plug-in and
// the manager, decoded and drawn into 16 windows. Test plug-in: the same clip
// from four devices of four channels each, fed to the same manager. Both
// report the CPU time of the whole process per frame drawn or dropped.
#include <benchmark/benchmark.h>
#include <mfc/afxwin.h>
#include <win/roots.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvrender/ZyvVideoRender.h>
#include <zyvtest/CpuTime.h>
#include <zyvtest/BuildFolder.h>
#include <zyvtest/NvrSimProcess.h>
#include <zyvtest/PluginBench.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 704, kH = 480, kChannels = 16;
constexpr double kSeconds = 4.0;

std::string Dir() {
    static std::string d = [] {
        const std::string p = zyvtest::NewScratchFolderRemovedAtExit("zyv-ulvastre-bench");
        return p.empty() ? std::string("/tmp") : p;
    }();
    return d;
}

void Pump(int ms) { zyvtest::PumpMessagesOnce(static_cast<DWORD>(ms)); }

// The simulated NVR as its own process, and the clip it streams.
zyvtest::NvrSimProcess& Nvr() {
    static zyvtest::NvrSimProcess p;
    return p;
}
std::string NvrClip() { return Dir() + "/media/clip-704x480-1500k-2.h264"; }

bool Setup(benchmark::State& state, const std::string& module) {
    return zyvtest::StartWithPlugin(state, Dir() + "/root-" + std::filesystem::path(module).stem().string(), module);
}

class Tile : public CZyvNotification {
public:
    void OnRequireAuthentication(CString& u, CString& p) override {
        u = "admin";
        p = "4321";
    }
};

// 16 tiles registered by make(i); measures kSeconds of the user-interface loop.
template <class Make>
void Measure(benchmark::State& state, Make&& make) {
    CZyvDPM* dpm = CSingleTone<CZyvDPM>::Create();
    dpm->SetReconnectOption(0x81);  // the NVR may still be starting: try again every second
    if (dpm->LoadAllDP() != 1) {
        std::string why = "plug-in not loaded (set ZYV_BIN_DIR):";
        for (const auto& e : dpm->GetLoadErrors()) why += " " + e;
        state.SkipWithError(why.c_str());
        CSingleTone<CZyvDPM>::Destroy();
        return;
    }
    std::vector<std::unique_ptr<CWnd>> windows;
    std::vector<std::unique_ptr<Tile>> tiles;
    for (int i = 0; i < kChannels; ++i) {
        auto w = std::make_unique<CWnd>();
        w->CreateEx(0, "ZyvWnd", "tile", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, HWND(), nullptr);
        auto n = std::make_unique<Tile>();
        make(*n, i);
        n->EnableVideoRender(RECT{0, 0, kW, kH}, w.get());
        windows.push_back(std::move(w));
        tiles.push_back(std::move(n));
    }
    // Start-up (connect, the first key frames) is left out of the measure.
    for (int i = 0; i < 1000 && dpm->GetDrawnCount() < kChannels * 3; ++i) Pump(10);
    if (dpm->GetDrawnCount() < kChannels * 3) state.SkipWithError("no video");
    auto count = [&](DWORD& drawn, DWORD& dropped) {
        drawn = dropped = 0;
        for (auto& n : tiles) {
            CZyvNetQueue* q = n->GetSession() ? n->GetSession()->GetZyvNetQueue(n->GetChannel()) : nullptr;
            if (q) dropped += q->GetDroppedCount();
            if (n->GetVideoRender()) {
                drawn += n->GetVideoRender()->GetDrawnCount();
                dropped += n->GetVideoRender()->GetDroppedCount();
            }
        }
    };
    for (auto _ : state) {
        DWORD drawn0, dropped0, drawn, dropped;
        count(drawn0, dropped0);
        const double c0 = zyvtest::ProcessCpuSeconds();
        zyvtest::RunMessageLoopFor(static_cast<DWORD>(kSeconds * 1000));
        const double cpu = zyvtest::ProcessCpuSeconds() - c0;
        count(drawn, dropped);
        const double frames = (drawn - drawn0) + (dropped - dropped0);
        state.counters["frames_drawn"] = drawn - drawn0;
        state.counters["frames_dropped"] = dropped - dropped0;
        state.counters["cpu_us_per_frame"] = frames ? cpu * 1e6 / frames : 0;
        state.counters["cpu_cores_used"] = cpu / kSeconds;
    }
    tiles.clear();
    windows.clear();
    CSingleTone<CZyvDPM>::Destroy();
    Pump(0);
}

void BM_UlvastreLive16(benchmark::State& state) {
    if (!Nvr().IsStarted() && !Nvr().Start({16, "704x480", 1500, Dir() + "/media", "4321", 0})) {
        state.SkipWithError("nvrsim did not start");
        return;
    }
    if (!Setup(state, "plugins/Ulvastre.so")) return;
    const std::string port = std::to_string(Nvr().Port());
    Measure(state, [&](Tile& n, int i) {
        n.SetChannel(i + 1);
        n.SetFilter(0x3233);
        // The NVR may still be making its clip: retried by the manager.
        n.Registeration(0x00010016, "127.0.0.1", Nvr().Port(), 1);
    });
}

void BM_TestPluginLive16(benchmark::State& state) {
    if (!Nvr().IsStarted() && !Nvr().Start({16, "704x480", 1500, Dir() + "/media", "4321", 0})) {
        state.SkipWithError("nvrsim did not start");
        return;
    }
    for (int i = 0; i < 600 && !std::filesystem::exists(NvrClip()); ++i) Sleep(50);
    if (!Setup(state, "sim-plugins/ZyvTestDP.so")) return;
    std::vector<std::string> devices;
    std::error_code ec;
    for (int d = 0; d < kChannels / 4; ++d) {
        devices.push_back(Dir() + "/device" + std::to_string(d) + ".h264");
        std::filesystem::create_symlink(NvrClip(), devices.back(), ec);
    }
    Measure(state, [&](Tile& n, int i) {
        n.SetChannel(i % 4 + 1);
        n.SetFilter(0x3233);
        n.Registeration(0x7E01, devices[i / 4].c_str(), 25, 1);
    });
}

}  // namespace

// The NVR's run first: its clip is complete once its video is drawn.
BENCHMARK(BM_UlvastreLive16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestPluginLive16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

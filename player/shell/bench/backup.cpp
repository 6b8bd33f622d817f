// One hour (ZYV_BENCH_BACKUP_SECONDS, 3600 by default) of one 2 Mbit/s
// channel backed up from the simulated recorder on loopback through the
// view and the backup run into backup files, wall time, against ffmpeg
// remuxing (-c copy) the same hour of the channel's stream from a local file
// onto the same disk, in the same run; without the preview (as ffmpeg shows
// nothing either) and with it (tile 0 showing the pictures as they go in).
#include "BenchView.h"

#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>

#include <nvrsim/Media.h>
#include <nvrsim/NvrSim.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvtest/Clip.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr uint32_t kNowUtc = 1774008000u;
constexpr int kZone = 540;

void BM_BackupOneChannel(benchmark::State& state) {
    setenv("TZ", "UTC", 1);
    tzset();
    const char* env = std::getenv("ZYV_BENCH_BACKUP_SECONDS");
    const int seconds = env && std::atoi(env) > 0 ? std::atoi(env) : 3600;
    const std::string folder = zyvtest::NewScratchFolder("bench_backup");
    nvrsim::MediaOptions options;
    options.width = 704;
    options.height = 480;
    options.seconds = 2;
    options.videoKbps = 2000;
    options.noise = true;
    std::string error;
    auto clip = nvrsim::MediaClip::Generate(options, folder + "/media", &error);
    if (!clip) {
        state.SkipWithError(error.c_str());
        return;
    }
    BenchView bench(1024, 748);
    CTalPlayerView* view = bench.view;
    CZyviSDK* sdk = bench.sdk;
    CViewForwarder& forward = bench.forward;
    nvrsim::NvrSimConfig cfg;
    cfg.password = "4321";
    cfg.zoneMinutes = kZone;
    cfg.fixedUtc = kNowUtc;
    cfg.media = clip;
    const uint32_t now = kNowUtc + kZone * 60;
    cfg.records.push_back({1, now - 2 * 3600 - seconds, now});
    nvrsim::NvrSim sim(cfg);
    sim.Start();
    DWORD masks[4] = {};
    AddChannelToMask(1, masks, masks + 2);
    tagPlayerCameraBlock block{};
    block.Cameras[0].Channel = 1;
    block.ChannelCount = 1;
    view->ResetSession();
    view->SetChannelMasks(masks[0], masks[1], masks[2], masks[3]);
    view->ApplyCameraInfo(block);
    view->ApplyTileLayout();
    view->SetRecorderType(RECORDER_NVR);
    std::strcpy(view->m_select.Name, "Simulated NVR");
    forward.session = static_cast<int>(sdk->Connect("127.0.0.1", sim.ControlPort(), "admin", "4321"));
    view->m_nSession = forward.session;
    zyvtest::PumpMessagesUntil([&] { return view->m_bRecordRangeApplied && !view->m_bRangeRequestPending; }, 2400);
    view->SetPageTab(2);
    // The same hour's stream as a local file, for ffmpeg.
    const std::string stream = folder + "/hour.h264";
    if (FILE* f = std::fopen(stream.c_str(), "wb")) {
        for (uint64_t ms = 0; ms < static_cast<uint64_t>(seconds) * 1000; ms += nvrsim::kFrameMs) {
            const auto& unit = clip->VideoAt(ms);
            std::fwrite(unit.data.data(), 1, unit.data.size(), f);
        }
        std::fclose(f);
    }
    double ours = 0, ffmpeg = 0, bytes = 0;
    for (auto _ : state) {
        const time_t t0 = kNowUtc - 3600 - seconds;
        const auto w0 = std::chrono::steady_clock::now();
        // Without the preview, as ffmpeg shows nothing either.
        BackupRunSettings settings = view->MakeBackupRunSettings(t0, t0 + seconds, (folder + "/tal").c_str());
        settings.preview = state.range(0) != 0;
        if (!view->BeginNvrBackupRun(settings) ||
            !zyvtest::PumpMessagesUntil([&] { return view->BackupRun()->GetState() != kBackupRunning; },
                                        40 * (120 + seconds))) {
            state.SkipWithError("backup did not end");
            break;
        }
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        for (const std::string& p : view->BackupRun()->GetFilesWritten()) bytes += std::filesystem::file_size(p);
        const auto w1 = std::chrono::steady_clock::now();
        zyvtest::RunShell("ffmpeg -hide_banner -loglevel error -y -f h264 -framerate 25 -i '" + stream +
                          "' -c copy '" + folder + "/remux.mkv'");
        ffmpeg = std::chrono::duration<double>(std::chrono::steady_clock::now() - w1).count();
    }
    state.counters["backup_s"] = ours;
    state.counters["ffmpeg_s"] = ffmpeg;
    state.counters["ratio"] = ffmpeg > 0 ? ours / ffmpeg : 0;
    state.counters["files"] = static_cast<double>(view->BackupRun()->GetFilesWritten().size());
    state.counters["MB"] = bytes / 1e6;
    state.counters["preview"] = static_cast<double>(state.range(0));
    state.counters["decoded"] = view->Monitors()->GetMonitor(0)->GetDecodedCount();
    state.counters["shown"] = view->Monitors()->GetMonitor(0)->GetShownCount();
    sdk->Disconnect(forward.session);  // while the recorder still answers
    forward.session = 0;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BackupOneChannel)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

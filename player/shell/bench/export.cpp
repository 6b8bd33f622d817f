// A backup file of 704 x 480 H.264 at 25 pictures a second (the simulated
// recorder's clip looped; ZYV_BENCH_EXPORT_SECONDS long, 60 by default, 3600
// for the hour) exported at its own size through the export page, the view,
// the tile's queue and the SDK's unpaced file player, wall time, against
// ffmpeg decoding the same stream and encoding it as msmpeg4v3 at 30 a second
// into AVI with one thread each, in the same run; wall and processor time of
// both (ffmpeg's as the children's time its run adds). The seconds of
// recording in the AVI file are checked (30 frames a second, within one a
// minute).
#include "../tests/export/ClipBackupFile.h"
#include "BenchView.h"

#include <playershell/DialogPlayerExportPage.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitorManager.h>

#include <nvrsim/Media.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvtest/AviProbe.h>
#include <zyvtest/CpuTime.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr uint32_t kStartRecorder = 1774008000u + 540 * 60;

int Seconds() {
    const char* s = std::getenv("ZYV_BENCH_EXPORT_SECONDS");
    const int n = s ? std::atoi(s) : 0;
    return n > 0 ? n : 60;
}

void BM_ExportBackupFile(benchmark::State& state) {
    setenv("TZ", "UTC", 1);
    tzset();
    const int seconds = Seconds();
    const std::string folder = zyvtest::NewScratchFolder("bench_export");
    nvrsim::MediaOptions options;
    options.width = 704;
    options.height = 480;
    options.seconds = 2;
    std::string error;
    auto clip = nvrsim::MediaClip::Generate(options, folder + "/media", &error);
    const std::string tal = folder + "/NVR_20260320_210000.tal", stream = folder + "/stream.h264";
    if (!clip || !exporttest::WriteClipBackupFile(*clip, tal, kStartRecorder, seconds, 2, 540, "", stream)) {
        state.SkipWithError(clip ? "backup file not written" : error.c_str());
        return;
    }
    BenchView bench(1024, 748);
    CTalPlayerView* view = bench.view;
    CDialogPlayerExportPage* page = view->ExportPage();
    page->SetOutputFolder(folder + "/avi");
    page->SetMessageBox([](UINT, UINT) { return IDOK; });
    view->SetPageTab(3);
    double ours = 0, oursCpu = 0, ffmpeg = 0, ffmpegCpu = 0, recorded = 0, oursMb = 0, ffmpegMb = 0;
    for (auto _ : state) {
        if (!page->OpenBackupFile(tal.c_str()) || page->GetProbedWidth() != 704) {
            state.SkipWithError("backup file not read");
            break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = zyvtest::ProcessCpuSeconds();
        if (!page->StartConversion() ||
            !zyvtest::PumpMessagesUntil([&] { return page->GetState() == 12; }, 40 * (60 + seconds * 4))) {
            state.SkipWithError("conversion did not end");
            break;
        }
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        oursCpu = zyvtest::ProcessCpuSeconds() - c0;
        const auto streams = zyvtest::ProbeStreams(page->GetAviPath(), false);
        for (const auto& s : streams)
            if (s.count("codec_type") && s.at("codec_type") == "video" && s.count("nb_frames"))
                recorded = std::stod(s.at("nb_frames")) / 30.0;
        const auto t1 = std::chrono::steady_clock::now();
        const double f0 = zyvtest::ChildrenCpuSeconds();
        zyvtest::RunShell("ffmpeg -hide_banner -loglevel error -y -threads 1 -i '" + stream +
                          "' -r 30 -c:v msmpeg4 -q:v 2 -g 30 -threads 1 -vtag MP43 '" + folder + "/ffmpeg.avi'");
        ffmpeg = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        ffmpegCpu = zyvtest::ChildrenCpuSeconds() - f0;
        std::error_code ec;
        oursMb = static_cast<double>(std::filesystem::file_size(page->GetAviPath(), ec)) / 1e6;
        ffmpegMb = static_cast<double>(std::filesystem::file_size(folder + "/ffmpeg.avi", ec)) / 1e6;
    }
    state.counters["export_s"] = ours;
    state.counters["export_cpu_s"] = oursCpu;
    state.counters["ffmpeg_s"] = ffmpeg;
    state.counters["ffmpeg_cpu_s"] = ffmpegCpu;
    state.counters["ratio"] = ffmpeg > 0 ? ours / ffmpeg : 0;
    state.counters["cpu_ratio"] = ffmpegCpu > 0 ? oursCpu / ffmpegCpu : 0;
    state.counters["recorded_s"] = recorded;
    state.counters["avi_MB"] = oursMb;
    state.counters["ffmpeg_avi_MB"] = ffmpegMb;
    state.counters["source_s"] = seconds;
    state.counters["refused"] = view->Monitors()->GetMonitor(0)->GetRefusedCount();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ExportBackupFile)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Sixteen tiles of 704 x 480 H.264 at 25 pictures a second played from the
// simulated recorder at normal speed through the view (the SDK's receive
// thread, the tiles' queues, their decoding and drawing), CPU per picture
// painted in a tile, against decoding and converting the same streams to
// 32-bit RGB with the same libavcodec, one thread a stream, in the same run
// (and the user-interface thread's own share, its paints). The
// frames the tiles' queues refused, and the pictures a newer one replaced
// before they were painted, are counted too.
//
// The reference (ratio) takes each stream's pictures as the tiles do, 25 a
// second on every thread: a player of these streams cannot decode a picture
// before it has come, so between two pictures of one stream the other
// fifteen streams' data go through the caches. The same decoding flat out
// (ratio_to_flat), each thread running through many pictures of its stream
// in a row with its data still cached, costs far less per picture on the
// same code and is reported beside it.
#include "BenchView.h"

#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WaitingDlg.h>
#include <playershell/WndPlayerMonitorManager.h>

#include <nvrsim/Media.h>
#include <zyvcodec/ZyvCodec.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvtest/CpuTime.h>
#include <zyvtest/NvrSimProcess.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>

#include <mfc/app.h>
#include <mfc/frame.h>
#include <win/roots.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kNowUtc = 1774008000u;
constexpr int kZone = 540;
constexpr int kSeconds = 10;

// One count summed over the sixteen tiles.
template <class Count>
DWORD Sum(CTalPlayerView* v, Count count) {
    DWORD n = 0;
    for (int i = 0; i < 16; ++i) n += count(*v->Monitors()->GetMonitor(i));
    return n;
}
// The pictures the tiles' render windows painted, the frames the tiles took
// into their queues, decoded and refused, and the pictures a newer one
// replaced before they were painted.
DWORD Painted(CTalPlayerView* v) {
    return Sum(v, [](CWndPlayerMonitor& m) { return m.Render().GetDrawnCount(); });
}
DWORD Received(CTalPlayerView* v) {
    return Sum(v, [](CWndPlayerMonitor& m) { return m.GetReceivedCount(); });
}
DWORD Decoded(CTalPlayerView* v) {
    return Sum(v, [](CWndPlayerMonitor& m) { return m.GetDecodedCount(); });
}
DWORD Refused(CTalPlayerView* v) {
    return Sum(v, [](CWndPlayerMonitor& m) { return m.GetRefusedCount(); });
}
DWORD RenderDropped(CTalPlayerView* v) {
    return Sum(v, [](CWndPlayerMonitor& m) { return m.Render().GetDroppedCount(); });
}

// The reference's processor time per picture: sixteen threads, each
// decoding the clip's first frames and converting every picture to 32-bit
// RGB at its size, flat out or at 25 pictures a second from a common start.
// Either way it is the threads' own time once their decoders are open, as
// the tiles' decoders are when they are measured: neither opening nor
// closing a decoder, nor starting a thread, is counted.
double ReferenceCpuPerPicture(const nvrsim::MediaClip& clip, int perStream, bool paced) {
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
    std::mutex lock;
    double threadsCpu = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&] {
            CZyvCodec codec;
            const int params[2] = {0, 0};
            codec.Open(28, params);
            const double own0 = zyvtest::ThreadCpuSeconds();
            const int w = clip.Width(), h = clip.Height();
            std::vector<BYTE> rgb(static_cast<size_t>(w) * h * 4);
            CZyvColorSpace converter;
            const auto& au = clip.Video();
            for (int f = 0; f < perStream; ++f) {
                if (paced) std::this_thread::sleep_until(start + std::chrono::milliseconds(40) * f);
                const auto& a = au[static_cast<size_t>(f) % au.size()];
                if (codec.Decode(a.data.data(), static_cast<int>(a.data.size())))
                    if (CZyvPicturePtr p = codec.GetLastDecode()) converter.ToBGRA(*p, rgb.data(), w * 4, w, h, TRUE);
            }
            std::lock_guard<std::mutex> g(lock);
            threadsCpu += zyvtest::ThreadCpuSeconds() - own0;
        });
    for (auto& t : threads) t.join();
    return threadsCpu / (16.0 * perStream);
}

void BM_SixteenTiles(benchmark::State& state) {
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string folder = zyvtest::NewScratchFolderRemovedAtExit("bench_tiles16");
    nvrsim::MediaOptions options;
    options.width = 704;
    options.height = 480;
    options.seconds = 2;
    std::string error;
    auto clip = nvrsim::MediaClip::Generate(options, folder + "/media", &error);
    if (!clip) {
        state.SkipWithError(error.c_str());
        return;
    }
    BenchView bench(1418, 978);
    bench.host->ShowWindow(SW_SHOW);
    CTalPlayerView* view = bench.view;
    CZyviSDK* sdk = bench.sdk;
    CViewForwarder& forward = bench.forward;

    // The recorder runs as a process of its own, so that its sending is not
    // counted as the player's processor time; it makes the same clip in the
    // same folder.
    const uint32_t now = kNowUtc + kZone * 60;
    zyvtest::NvrSimOptions nvr;
    nvr.videoKbps = options.videoKbps;
    nvr.mediaFolder = folder + "/media";
    nvr.moreArgs = {"--zone",          std::to_string(kZone),          "--fixed-time", std::to_string(kNowUtc),
                    "--media-seconds", std::to_string(options.seconds)};
    DWORD masks[4] = {};
    tagPlayerCameraBlock block{};
    for (uint8_t ch = 1; ch <= 16; ++ch) {
        nvr.moreArgs.push_back("--record");
        nvr.moreArgs.push_back(std::to_string(ch) + ":" + std::to_string(now - 3 * 3600) + ":" + std::to_string(now));
        AddChannelToMask(ch, masks, masks + 2);
        block.Cameras[ch - 1].Channel = ch;
    }
    block.ChannelCount = 16;
    zyvtest::NvrSimProcess sim;
    if (!sim.Start(nvr)) {
        state.SkipWithError("the simulated recorder did not start (set ZYV_BIN_DIR)");
        return;
    }
    view->ResetSession();
    view->SetChannelMasks(masks[0], masks[1], masks[2], masks[3]);
    view->ApplyCameraInfo(block);
    view->ApplyTileLayout();
    view->SetRecorderType(RECORDER_NVR);
    forward.session = static_cast<int>(sdk->Connect("127.0.0.1", sim.Port(), "admin", "4321"));
    view->m_nSession = forward.session;
    zyvtest::PumpMessagesUntil([&] { return view->m_bRecordRangeApplied && !view->m_bRangeRequestPending; }, 2400);
    const time_t start = view->m_lastRecord - 1800;
    view->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(start + 1800), 1800, 0);
    view->BeginSearch(start, false);
    zyvtest::PumpMessagesUntil([&] { return Painted(view) >= 16 * 25; }, 2400);

    double cpu = 0, uiCpu = 0, refFlat = 0, refPaced = 0;
    DWORD pictures = 0, refused = 0, received = 0, decoded = 0, dropped = 0;
    for (auto _ : state) {
        const DWORD painted0 = Painted(view), received0 = Received(view), decoded0 = Decoded(view),
                    dropped0 = RenderDropped(view);
        const DWORD refused0 = Refused(view);
        const double cpu0 = zyvtest::ProcessCpuSeconds(), ui0 = zyvtest::ThreadCpuSeconds();
        // The program's own message loop, which sleeps until a message comes
        // (a pump waking every few milliseconds would count its wake-ups).
        zyvtest::RunMessageLoopFor(kSeconds * 1000);
        cpu = zyvtest::ProcessCpuSeconds() - cpu0;
        uiCpu = zyvtest::ThreadCpuSeconds() - ui0;
        pictures = Painted(view) - painted0;
        received = Received(view) - received0;
        decoded = Decoded(view) - decoded0;
        dropped = RenderDropped(view) - dropped0;
        refused = Refused(view) - refused0;
        // The stream stops before the reference runs, so that its CPU is not
        // counted in the reference's.
        view->StopNvrVideo();
        zyvtest::PumpMessagesUntil([&] { return !view->m_bStopPending; }, 400);
        view->StopTiles();

        // The reference: as many seconds of the same streams decoded and
        // converted at their pace, a thread a stream; then as many pictures
        // flat out.
        refPaced = ReferenceCpuPerPicture(*clip, kSeconds * 25, true);
        refFlat = ReferenceCpuPerPicture(*clip, static_cast<int>(pictures / 16) + 1, false);
    }
    state.counters["pictures"] = pictures;
    state.counters["received"] = received;
    state.counters["decoded"] = decoded;
    state.counters["refused_by_queues"] = refused;
    state.counters["dropped_by_render"] = dropped;
    state.counters["cpu_us_per_picture"] = pictures ? cpu * 1e6 / pictures : 0;
    state.counters["ui_cpu_us_per_picture"] = pictures ? uiCpu * 1e6 / pictures : 0;
    state.counters["ref_cpu_us_per_picture"] = refPaced * 1e6;
    state.counters["ratio"] = pictures && refPaced > 0 ? cpu / pictures / refPaced : 0;
    state.counters["ref_flat_cpu_us_per_picture"] = refFlat * 1e6;
    state.counters["ratio_to_flat"] = pictures && refFlat > 0 ? cpu / pictures / refFlat : 0;

    sdk->Disconnect(forward.session);  // while the recorder still answers
    forward.session = 0;
    sim.Stop();
}
BENCHMARK(BM_SixteenTiles)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

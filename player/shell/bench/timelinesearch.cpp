// The timeline search of a whole day of 16 cameras from the simulated
// recorder through the view: from QUERY to the multi-channel timeline drawn
// with its rows, against the SDK handing the same log search's entries to a
// handler that only counts them, on a second session to the same recorder.
// The third figure, the one the dialog is held against, sends the requests
// QUERY sends (the recorder's time, its recorded range, the stop of a
// running log search and, after the view's wait, the search) at once, the
// least any client of the SDK's paced request queue spends on them.
#include "../tests/nvr/ViewForwarder.h"

#include <playershell/DialogPlayerTimelineSearch.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/Timelines.h>
#include <playershell/WndPlayerMonitorManager.h>

#include <nvrsim/NvrSim.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvisdk/ZyviPayload.h>
#include <zyvisdk/ZyviTypes.h>
#include <zyvtest/Pump.h>

#include <mfc/app.h>
#include <mfc/frame.h>
#include <mfc/msgbox.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

constexpr uint32_t kNowUtc = 1774008000u;  // 2026-03-20 12:00 UTC
constexpr int kZone = 540;
// 2026-03-19 00:00 here (UTC), 09:00 on the recorder; its 16 cameras
// recorded from a day before to a day after.
constexpr uint32_t kDay = 1773878400u;

int NoBoxes(void*, const ZYV_MESSAGEBOX&) { return IDOK; }

struct World {
    std::unique_ptr<nvrsim::NvrSim> sim;
    CFrameWnd* host = nullptr;
    CTalPlayerView* view = nullptr;
    CZyviSDK* sdk = nullptr;
    CViewForwarder forward;
    CDialogPlayerTimelineSearch* page = nullptr;
    bool Make() {
        setenv("TZ", "UTC", 1);
        tzset();
        zyv::SetMessageBoxHook(&NoBoxes, nullptr);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);  // windows without a display, as the tests make them
        AfxWinInit();
        host = new CFrameWnd;
        host->Create(nullptr, "Player", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1280, 960));
        host->ShowWindow(SW_SHOW);
        view = new CTalPlayerView;
        view->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1280, 960), host, 0xE900);
        static_cast<CView*>(view)->OnInitialUpdate();
        view->SetCommandWait(10);
        sdk = CSingleTone<CZyviSDK>::Create();
        sdk->SetParentWnd(host->m_hWnd);
        sdk->InitSDKOption(1, 1);
        forward.view = view;
        sdk->AddHandler(&forward);
        nvrsim::NvrSimConfig cfg;
        cfg.password = "4321";
        cfg.zoneMinutes = kZone;
        cfg.fixedUtc = kNowUtc;
        DWORD masks[4] = {};
        tagPlayerCameraBlock block{};
        for (uint8_t ch = 1; ch <= 16; ++ch) {
            cfg.records.push_back({ch, kDay - 86400, kDay + 2 * 86400});
            AddChannelToMask(ch, masks, masks + 2);
            block.Cameras[ch - 1].Channel = ch;
        }
        block.ChannelCount = 16;
        sim = std::make_unique<nvrsim::NvrSim>(cfg);
        if (!sim->Start()) return false;
        view->ResetSession();
        view->SetChannelMasks(masks[0], masks[1], masks[2], masks[3]);
        view->ApplyCameraInfo(block);
        view->ApplyTileLayout();
        view->SetRecorderType(RECORDER_NVR);
        std::strcpy(view->m_select.Name, "Simulated NVR");
        forward.session = static_cast<int>(sdk->Connect("127.0.0.1", sim->ControlPort(), "admin", "4321"));
        view->m_nSession = forward.session;
        if (!zyvtest::PumpMessagesUntil(
                [&] { return view->m_bRecordRangeApplied && !view->m_bRangeRequestPending; }, 2400))
            return false;
        // The dialog as the remote page opens it, here without its modal loop.
        page = new CDialogPlayerTimelineSearch(view);
        if (!page->Create(IDD_TIMELINE_SEARCH, view)) return false;
        page->ShowWindow(SW_SHOW);
        view->SetTimelineSearchPage(page);
        view->SelectDay(2026, 3, 19);
        return zyvtest::PumpMessagesUntil([&] { return !view->m_bRangeRequestPending; }, 2400);
    }
};

World& TheWorld() {
    static World w;
    static const bool made = w.Make();
    if (!made) w.page = nullptr;
    return w;
}

void BM_TimelineSearchThroughTheDialog(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.page) {
        state.SkipWithError("no recorder or dialog");
        return;
    }
    int marked = 0;
    for (auto _ : state) {
        w.page->ClearSearch();
        w.page->SetDurationItem(6);
        w.page->SetFromTime(0, 0, 0);
        const auto t0 = std::chrono::steady_clock::now();
        w.page->OnQuery();
        if (!zyvtest::PumpMessagesUntil([&] { return w.page->GetState() == 6; }, 2400)) {
            state.SkipWithError("the search did not end");
            return;
        }
        w.page->Timeline().Invalidate(FALSE);
        w.page->Timeline().UpdateWindow();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        marked = 0;
        const time_t from = w.page->RangeStart();
        for (int ch = 1; ch <= 16; ++ch)
            for (int s = 0; s < 86400; s += 3600) marked += w.page->Timeline().HasMarkAt(ch, static_cast<int>(from + s));
    }
    state.counters["marked_hours"] = marked;
}

// The same log search on a session of its own: the entries only counted.
// The list's end comes on the SDK's network thread; the waiting thread is
// woken at once, as the view's hand-over wakes the dialog's.
class Counter : public CZyviMessageHandler {
public:
    int session = 0;
    DWORD waiter = GetCurrentThreadId();
    std::atomic<int> entries{0};
    std::atomic<bool> ended{false}, logged{false};
    void OnZyviMessage(int s, int code, int result, void* data) override {
        if (s == session && static_cast<DWORD>(code) == ZYVI_MSG_CONNECT && result == 1) logged = true;
        if (s != session || static_cast<DWORD>(code) != ZYVI_MSG_LOG_SEARCH) return;
        if (result == 1 && data) {
            entries += static_cast<int>(static_cast<const CZyviEventArray*>(data)->GetSize());
            return;
        }
        ended = true;
        PostThreadMessage(waiter, WM_NULL, 0, 0);
    }
    void OnZyviNotify(int, int, void*) override {}
    void OnZyviStream(int, int, void*) override {}
};

void LogSearchCounted(benchmark::State& state, bool asQuery) {
    World& w = TheWorld();
    if (!w.page) {
        state.SkipWithError("no recorder");
        return;
    }
    Counter counter;
    w.sdk->AddHandler(&counter);
    counter.session = static_cast<int>(w.sdk->Connect("127.0.0.1", w.sim->ControlPort(), "admin", "4321"));
    zyvtest::PumpMessagesUntil([&] { return counter.logged.load(); }, 2400);
    for (auto _ : state) {
        counter.entries = 0;
        counter.ended = false;
        const auto t0 = std::chrono::steady_clock::now();
        if (asQuery) {
            w.sdk->GetServerTimeInformation(counter.session);
            w.sdk->GetRecordVideoRange(counter.session);
            w.sdk->LogSearchStop(counter.session);
            Sleep(w.view->CommandWait() / 3);
        }
        ZYVI_TIME at{kDay + kZone * 60, 0, 0, 0};
        w.sdk->GetLogSearch(counter.session, at, 2, 1440);
        if (!zyvtest::PumpMessagesUntil([&] { return counter.ended.load(); }, 2400)) {
            state.SkipWithError("the search did not end");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["entries"] = counter.entries.load();
    w.sdk->Disconnect(counter.session);
    w.sdk->RemoveHandler(&counter);
}

void BM_LogSearchCountedOnly(benchmark::State& state) { LogSearchCounted(state, false); }
void BM_QueryRequestsAndLogSearchCountedOnly(benchmark::State& state) { LogSearchCounted(state, true); }

}  // namespace

BENCHMARK(BM_TimelineSearchThroughTheDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LogSearchCountedOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_QueryRequestsAndLogSearchCountedOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_MAIN();

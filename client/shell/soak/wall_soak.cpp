// soak_talvora_wall: the real main frame's live wall against several
// simulated recorders, each a process of its own, for a given time. At a
// fixed interval one recorder in turn is killed, stays away a few seconds
// and is started again on the same port; the wall must find every one of
// its cameras again by itself.
//
// Printed per minute: resident memory, open descriptors, threads, tiles
// playing and pictures painted; per return: the seconds until every tile of
// that recorder plays again, and the pictures its tiles painted while it was
// away (anything drawn then would come from before the drop).
//
// Goals checked (the exit code is 1 when one fails):
//   - every tile of a returning recorder plays again within --return-limit;
//   - nothing is painted on its tiles while it is away;
//   - at every minute's line every tile plays (the recorders not dropped
//     keep theirs playing);
//   - descriptors and threads come back to (or below) their steady counts
//     after each return (within --settle seconds): start-up's own short-lived
//     threads may still be counted in the steady counts;
//   - over a run of ten minutes or more, resident memory grows by less than
//     5 % after the first five minutes.
//
//   soak_talvora_wall [--seconds 1800] [--recorders 4] [--cameras 16]
//                     [--drop-every 30] [--away 3] [--return-limit 15]
//                     [--settle 20] [--size 352x240] [--kbps 256]
//
// ZYV_BIN_DIR names the build's output folder (the NVR plug-in and the
// simulator are taken from it). ZYV_SOAK_HEAP_REPORT, when set, names a file
// the allocator's report of its arenas is appended to at every minute's line
// (to tell where held memory sits).
#include <clientdb/connect.h>
#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <shell/ChildFrame.h>
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/resource.h>
#include <videowall/TalvoraDoc.h>
#include <videowall/TalvoraView.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <mfc/afxwin.h>
#include <win/process.h>
#include <win/roots.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvrender/ZyvVideoRender.h>
#include <zyvtest/BuildFolder.h>
#include <zyvtest/LeakSuppressions.h>
#include <zyvtest/NvrSimProcess.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kModel = 0x00010016;
constexpr const char* kPassword = "soak-4321";

struct Options {
    int seconds = 1800, recorders = 4, cameras = 16, dropEvery = 30, away = 3, returnLimit = 15, settle = 20;
    int kbps = 256;
    std::string size = "352x240";
};

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", a.c_str());
            return false;
        }
        const std::string v = argv[++i];
        int* n = a == "--seconds"        ? &o.seconds
                 : a == "--recorders"    ? &o.recorders
                 : a == "--cameras"      ? &o.cameras
                 : a == "--drop-every"   ? &o.dropEvery
                 : a == "--away"         ? &o.away
                 : a == "--return-limit" ? &o.returnLimit
                 : a == "--settle"       ? &o.settle
                 : a == "--kbps"         ? &o.kbps
                                         : nullptr;
        if (a == "--size") {
            o.size = v;
            continue;
        }
        char* end = nullptr;
        const long x = std::strtol(v.c_str(), &end, 10);
        if (!n || !end || *end || x < 0 || x > 1000000) {
            std::fprintf(stderr, "bad option %s %s\n", a.c_str(), v.c_str());
            return false;
        }
        *n = static_cast<int>(x);
    }
    const int tiles = o.recorders * o.cameras;
    if (o.recorders < 1 || o.cameras < 1 || o.cameras > 64 || tiles > 64 || o.dropEvery <= o.away) {
        std::fprintf(stderr, "at most 64 tiles, and the drop interval longer than the absence\n");
        return false;
    }
    return true;
}

// ---- the process's own counts ---------------------------------------------

long StatusField(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = -1;
    while (in >> key) {
        if (key == name) {
            in >> value;
            return value;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return -1;
}
long ResidentKb() { return StatusField("VmRSS:"); }
long Threads() { return StatusField("Threads:"); }
long Descriptors() {
    std::error_code ec;
    long n = 0;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n - 1;  // the iterator's own
}

// ---- the setup database -----------------------------------------------------

int FirmwareRow(CDatabase& db) {
    CRSFirmware rs(&db);
    rs.m_strFilter = "[FirmwareID] = 0";
    if (!rs.Open()) return -1;
    rs.AddNew();
    rs.m_ModelID = kModel;
    rs.m_FirmwareName = "soak";
    if (!rs.Update()) return -1;
    const int id = static_cast<int>(rs.GetInsertedKey());
    rs.Close();
    return id;
}

bool ModelRow(CDatabase& db, int channels) {
    CRSModel rs(&db);
    rs.m_strFilter.Format("[ModelID] = %d", kModel);
    if (!rs.Open()) return false;
    if (rs.IsEOF()) {
        rs.AddNew();
        rs.m_ModelID = kModel;
        rs.m_ModelName = "NVR-soak";
        rs.m_NumberOfChannels = channels;
        rs.m_NumberOfSensorInputs = 4;
        rs.m_NumberOfRelayOutputs = 2;
        rs.m_NumberOfAudioInputs = 1;
        rs.m_NumberOfAudioOutputs = 1;
        if (!rs.Update()) return false;
    }
    return true;
}

int DeviceRow(CDatabase& db, const std::string& name, int firmware, int port, int cameras) {
    CRSDevice rs(&db);
    rs.m_strFilter = "[DeviceID] = 0";
    if (!rs.Open()) return -1;
    rs.AddNew();
    rs.m_Name = name.c_str();
    rs.m_ModelID = kModel;
    rs.m_FirmwareID = firmware;
    rs.m_Connection = "127.0.0.1";
    rs.m_Port = port;
    rs.m_UserName = "admin";
    rs.m_Password = clientdb::SealCredential(kPassword).c_str();
    if (!rs.Update()) return -1;
    const int id = static_cast<int>(rs.GetInsertedKey());
    rs.Close();
    for (int n = 1; n <= cameras; ++n) {
        CRSCamera c(&db);
        c.m_strFilter = "[CameraID] = 0";
        if (!c.Open()) return -1;
        c.AddNew();
        c.m_DeviceID = id;
        c.m_CameraNumber = n;
        c.m_Name = ("Камера " + std::to_string(n)).c_str();
        if (!c.Update()) return -1;
    }
    return id;
}

// ---- the run ----------------------------------------------------------------

struct Recorder {
    zyvtest::NvrSimProcess process;
    zyvtest::NvrSimOptions options;
    int device = -1;
    std::vector<int> tiles;
};

class Soak {
public:
    explicit Soak(const Options& o) : o_(o) {}

    ~Soak() { TearDown(); }

    int Run() {
        if (!SetUp()) return 2;
        const int tiles = o_.recorders * o_.cameras;
        std::printf("soak: %d recorders x %d cameras at %s, %d s, a drop every %d s for %d s\n", o_.recorders,
                    o_.cameras, o_.size.c_str(), o_.seconds, o_.dropEvery, o_.away);
        const auto start = Clock::now();
        if (!Pump([&] { return PlayingTiles() == tiles; }, 120)) {
            std::printf("soak: only %d of %d tiles play after 120 s\n", PlayingTiles(), tiles);
            for (int t = 0; t < tiles; ++t)
                if (!Playing(t))
                    std::printf("soak: tile %d status %d live %d\n", t, int(Tile(t)->m_nStatus), int(Tile(t)->m_bLive));
            return 1;
        }
        std::printf("soak: every tile plays after %.1f s\n", Seconds(start));
        // The steady counts: taken once the wall plays and has settled.
        Pump([] { return false; }, 5);
        steadyFds_ = Descriptors();
        steadyThreads_ = Threads();
        const auto begin = Clock::now();
        begin_ = begin;
        auto nextDrop = begin + std::chrono::seconds(o_.dropEvery);
        auto nextMinute = begin + std::chrono::seconds(60);
        long rssAt5 = -1, rssMax = 0;
        int victim = 0, drops = 0;
        bool failed = false;
        const auto end = begin + std::chrono::seconds(o_.seconds);
        while (Clock::now() < end) {
            const auto wake = std::min({nextDrop, nextMinute, end});
            Pump([&] { return Clock::now() >= wake; }, 3600);
            const double t = Seconds(begin);
            if (Clock::now() >= nextMinute) {
                const int playing = Report(t);
                if (playing < tiles) {
                    std::printf("soak: only %d of %d tiles play at %.0f s\n", playing, tiles, t);
                    failed = true;
                }
                nextMinute += std::chrono::seconds(60);
            }
            if (t >= 300 && rssAt5 < 0) rssAt5 = ResidentKb();
            if (rssAt5 >= 0) rssMax = std::max(rssMax, ResidentKb());
            if (Clock::now() >= nextDrop && Clock::now() + std::chrono::seconds(o_.away) < end) {
                failed |= !DropAndReturn(*recorders_[static_cast<size_t>(victim)], victim);
                victim = (victim + 1) % o_.recorders;
                ++drops;
                nextDrop = Clock::now() + std::chrono::seconds(o_.dropEvery);
            } else if (Clock::now() >= nextDrop) {
                nextDrop = end;
            }
        }
        if (Clock::now() - (nextMinute - std::chrono::seconds(60)) > std::chrono::seconds(2)) Report(Seconds(begin));
        if (rssAt5 > 0) {
            const double growth = 100.0 * double(rssMax - rssAt5) / double(rssAt5);
            std::printf("soak: resident memory after 5 min %ld kB, highest later %ld kB: %+.1f %% (goal < 5 %%)\n",
                        rssAt5, rssMax, growth);
            if (o_.seconds >= 600 && growth >= 5.0) failed = true;
        }
        std::printf("soak: %d drops, %s\n", drops, failed ? "a goal FAILED" : "every goal met");
        return failed ? 1 : 0;
    }

private:
    template <class F>
    bool Pump(F&& done, int seconds) {
        return zyvtest::PumpMessagesUntil(done, seconds * 40);
    }
    static double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }
    CTalvoraView* View() { return dynamic_cast<CTalvoraView*>(frame_->m_pMainView); }
    CWndMonitor* Tile(int t) { return View()->GetGrid()->m_pMonitors[t]; }
    bool Playing(int t) {
        CWndMonitor* m = Tile(t);
        return m->m_nStatus == TILE_STATUS_LIVE && m->m_bLive && m->GetVideoRender() &&
               m->GetVideoRender()->GetDrawnCount() > 0;
    }
    int PlayingTiles() {
        int n = 0;
        for (int t = 0; t < o_.recorders * o_.cameras; ++t) n += Playing(t);
        return n;
    }
    // Where a tile's picture count stood: the render may be made again when
    // the tile reconnects, which starts a new count.
    struct Mark {
        CZyvVideoRender* render = nullptr;
        DWORD drawn = 0;
    };
    Mark MarkOf(int t) {
        CZyvVideoRender* r = Tile(t)->GetVideoRender();
        return {r, r ? r->GetDrawnCount() : 0};
    }
    DWORD DrawnSince(int t, const Mark& m) {
        const Mark now = MarkOf(t);
        if (!now.render) return 0;
        return now.render == m.render ? now.drawn - m.drawn : now.drawn;
    }
    DWORD Painted(const std::vector<int>& tiles) {
        DWORD n = 0;
        for (int t : tiles)
            if (CZyvVideoRender* r = Tile(t)->GetVideoRender()) n += r->GetDrawnCount();
        return n;
    }
    // Prints the minute's line; answers the tiles playing.
    int Report(double t) {
        std::vector<int> all;
        for (int i = 0; i < o_.recorders * o_.cameras; ++i) all.push_back(i);
        const zyv::HeapFigures heap = zyv::CurrentHeapFigures();
        const int playing = PlayingTiles();
        std::printf(
            "soak: %6.0f s  rss %ld kB (anon %ld)  heap %zu kB of %zu  fds %ld  threads %ld  playing %d  painted %lu\n",
            t, ResidentKb(), StatusField("RssAnon:"), heap.inUse / 1024, heap.held / 1024, Descriptors(), Threads(),
            playing, static_cast<unsigned long>(Painted(all)));
        std::fflush(stdout);
        if (const char* report = std::getenv("ZYV_SOAK_HEAP_REPORT"); report && *report) {
            if (FILE* f = std::fopen(report, "a")) {
                std::fprintf(f, "<minute t=\"%.0f\" rss_kb=\"%ld\"/>\n", t, ResidentKb());
                std::fclose(f);
            }
            if (!zyv::AppendHeapReport(report)) std::fprintf(stderr, "soak: no heap report written to %s\n", report);
        }
        return playing;
    }

    // Kills the recorder, keeps it away, starts it again on its port and
    // waits for its tiles; false when a goal failed.
    bool DropAndReturn(Recorder& r, int index) {
        r.process.Stop();
        const auto killed = Clock::now();
        Pump([&] { return Clock::now() >= killed + std::chrono::seconds(1); }, 2);
        std::vector<Mark> away;
        for (int t : r.tiles) away.push_back(MarkOf(t));
        Pump([&] { return Clock::now() >= killed + std::chrono::seconds(o_.away); }, o_.away + 1);
        DWORD stale = 0;
        for (size_t i = 0; i < r.tiles.size(); ++i) stale += DrawnSince(r.tiles[i], away[i]);
        int lost = 0;
        for (int t : r.tiles) lost += !Playing(t);
        if (!r.process.Start(r.options)) {
            std::printf("soak: recorder %d could not be started again\n", index + 1);
            return false;
        }
        const auto back = Clock::now();
        // Playing again means new pictures painted on every tile since the return.
        std::vector<Mark> at;
        for (int t : r.tiles) at.push_back(MarkOf(t));
        auto freshOnEvery = [&] {
            for (size_t i = 0; i < r.tiles.size(); ++i)
                if (!Playing(r.tiles[i]) || DrawnSince(r.tiles[i], at[i]) == 0) return false;
            return true;
        };
        const bool returned = Pump(freshOnEvery, o_.returnLimit);
        const double took = Seconds(back);
        // The counts settle once the old sessions' threads and sockets are
        // gone: none above the steady counts (fewer is nothing kept; every
        // tile playing again is checked above).
        const bool settled =
            Pump([&] { return Descriptors() <= steadyFds_ && Threads() <= steadyThreads_; }, o_.settle);
        std::printf(
            "soak: %6.0f s  recorder %d away %d s: %d of %zu tiles lost, %s after %.1f s, %lu pictures painted while away, "
            "fds %ld (steady %ld), threads %ld (steady %ld)\n",
            Seconds(begin_), index + 1, o_.away, lost, r.tiles.size(),
            returned ? "all playing again" : "NOT all playing", took, static_cast<unsigned long>(stale), Descriptors(),
            steadyFds_, Threads(), steadyThreads_);
        std::fflush(stdout);
        return returned && stale == 0 && lost == static_cast<int>(r.tiles.size()) && settled;
    }

    bool SetUp() {
        folder_ = zyvtest::NewScratchFolder("zyv-wall-soak");
        if (folder_.empty()) return Fail("no scratch folder");
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("ZYV_ROOT", (folder_ + "/root").c_str(), 1);
        zyv::ResetRoots();
        fs::create_directories(folder_ + "/root");
        if (!AfxWinInit()) return Fail("no user-interface thread");
        app_ = std::make_unique<CTalvoraApp>();
        clientdb::ConnectStrings c =
            clientdb::BuildConnectStrings(zyv::InstallRoot() + "/", "", clientdb::DatabaseSettings{});
        std::string err;
        if (!clientdb::EnsureDatabases(c.setup, c.eventLog, err)) return Fail(err);
        _strDataFolder = c.dataFolder.c_str();
        _strSetupDBConnect = c.setup.c_str();
        _strEventLogDBConnect = c.eventLog.c_str();
        _UserInfo = tagLoginUserInfo{};
        _UserInfo.UserID = 1;
        _UserInfo.UserGroupID = 1;
        std::strcpy(_UserInfo.UserName, "Оператор");
        if (!app_->m_dbSetup.OpenEx(_strSetupDBConnect)) return Fail("setup database");
        _nEventDeviceKey = 10000;
        CDatabase& db = app_->m_dbSetup;
        const int firmware = FirmwareRow(db);
        if (firmware < 0 || !ModelRow(db, o_.cameras)) return Fail("model rows");
        // The recorders, each with clips of its own, started before the frame.
        for (int i = 0; i < o_.recorders; ++i) {
            recorders_.push_back(std::make_unique<Recorder>());
            Recorder& r = *recorders_.back();
            r.options = {o_.cameras, o_.size, o_.kbps, folder_ + "/media" + std::to_string(i), kPassword, i * 11};
            if (!r.process.Start(r.options)) return Fail("the simulated recorder did not start");
            r.device = DeviceRow(db, "NVR " + std::to_string(i + 1), firmware, r.process.Port(), o_.cameras);
            if (r.device < 0) return Fail("device rows");
        }
        if (!app_->LoadDeviceCache()) return Fail("device cache");
        fs::create_directories(zyv::InstallRoot() + "/plugins");
        std::error_code ec;
        fs::create_symlink(zyvtest::BuiltFile("plugins/Ulvastre.so"), zyv::InstallRoot() + "/plugins/Ulvastre.so", ec);
        dpm_ = CSingleTone<CZyvDPM>::Create();
        // As the program sets it: a lost recorder is tried again every 3 s.
        dpm_->SetReconnectOption(ZYV_RECONNECT | 3);
        if (dpm_->LoadAllDP() != 1) return Fail("the NVR plug-in did not load (set ZYV_BIN_DIR)");
        app_->m_pLiveViewTemplate = new CMultiDocTemplate(IDR_LIVEVIEW, RUNTIME_CLASS(CTalvoraDoc),
                                                          RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CTalvoraView));
        app_->AddDocTemplate(app_->m_pLiveViewTemplate);
        frame_ = new CMainFrame;
        if (!frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, nullptr)) return Fail("main frame");
        app_->m_pMainWnd = frame_;
        frame_->OpenMainView();
        if (!View()) return Fail("main view");
        const int tiles = o_.recorders * o_.cameras;
        const bool big = tiles > 16;
        frame_->MoveWindow(0, 0, big ? 1920 : 1024, big ? 1080 : 768);
        frame_->ShowWindow(SW_SHOW);
        frame_->RecalcLayout();
        frame_->ReloadEventDevices();
        // The first recorder's set gives the grid its division; every tile is
        // then given its camera as the operator places one.
        const int division = tiles <= 1    ? 1
                             : tiles <= 4  ? 4
                             : tiles <= 9  ? 9
                             : tiles <= 16 ? 16
                             : tiles <= 25 ? 25
                             : tiles <= 36 ? 36
                             : tiles <= 49 ? 49
                                           : 64;
        if (frame_->OpenDeviceOnWall(recorders_[0]->device, division) != o_.cameras)
            return Fail("the first recorder's cameras did not open");
        for (int i = 0; i < o_.recorders; ++i) {
            Recorder& r = *recorders_[static_cast<size_t>(i)];
            for (int n = 1; n <= o_.cameras; ++n) {
                const int t = i * o_.cameras + n - 1;
                r.tiles.push_back(t);
                if (!frame_->OpenCameraOnTile(t, r.device, n)) return Fail("a camera did not open");
            }
        }
        return true;
    }

    void TearDown() {
        if (!app_) return;
        if (frame_) {
            if (CTalvoraView* v = View()) v->UnregisterAllMonitors();
            frame_->DestroyWindow();
            app_->m_pMainWnd = nullptr;
        }
        CSingleTone<CZyvDPM>::Destroy();
        for (auto& r : recorders_) r->process.Stop();
        zyv::PumpUiEvents();
        if (app_->m_dbSetup.IsOpen()) app_->m_dbSetup.Close();
        app_->FreeDeviceCache();
        frame_ = nullptr;
        app_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    bool Fail(const std::string& why) {
        std::fprintf(stderr, "soak: %s\n", why.c_str());
        return false;
    }

    Options o_;
    std::unique_ptr<CTalvoraApp> app_;
    std::string folder_;
    std::vector<std::unique_ptr<Recorder>> recorders_;
    CZyvDPM* dpm_ = nullptr;
    CMainFrame* frame_ = nullptr;
    long steadyFds_ = 0, steadyThreads_ = 0;
    Clock::time_point begin_;
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o;
    if (!ParseOptions(argc, argv, o)) return 2;
    Soak soak(o);
    return soak.Run();
}

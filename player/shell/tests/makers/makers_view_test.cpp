// TalPlayer's view with IDIS, NADATEL and Rifatron recorders behind scripted
// fakes of their libraries, offscreen. The IDIS fake answers on a thread of
// its own, as the kit does: connecting finds the recorded range, the month's
// days and the last day's minutes; a play, a go-to and the end of the query
// window run through the search's steps; its pictures reach the tiles only
// through the UI thread. NADATEL: the connection shows range, month and day;
// frames outside the range pause. Rifatron: the results fill the range, the
// calendar and the day's timeline; unknown types change nothing.
#include <playershell/DialogPlayerBackupPage.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogPlayerTimelineSearch.h>
#include <playershell/DialogStatistics.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/TalPlayerViewIdis.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>

#include "../ViewTestHost.h"

#include <instantviewer/InstantViewer.h>
#include <playeradapters/PlaybackDecoder.h>
#include <playeradapters/RifaControl.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviFilePlayer.h>
#include <zyvisdk/ZyviTypes.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/frame.h>
#include <mfc/msgbox.h>

#include <zyvcommon/Console.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace makersview {

time_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return timegm(&t);
}

// A backup part's file opened, with its first channel's video index.
::testing::AssertionResult ReadPart(const std::string& path, CZyviFileSource& f,
                                    std::vector<ZYVI_FRAME_HEADER>* video) {
    if (!f.Open(path.c_str())) return ::testing::AssertionFailure() << "cannot open " << path;
    BYTE head[ZYVI_TAL_HEADER_SIZE];
    ZYVI_TAL_HEADER h{};
    if (f.ReadAt(0, head, sizeof head) != ZYVI_TAL_HEADER_SIZE ||
        ZyviParseTalHeader(head, sizeof head, &h) != ZYVI_FILE_OK)
        return ::testing::AssertionFailure() << "no backup header in " << path;
    if (!ZyviReadIndex(f, h.channel[0].dwVideoIndexOffset, h.channel[0].dwVideoIndexSize, *video))
        return ::testing::AssertionFailure() << "no video index in " << path;
    return ::testing::AssertionSuccess();
}

// A thread of the library's: jobs run in order, away from the UI thread.
class LibraryThread {
public:
    LibraryThread() : thread_([this] { Run(); }) {}
    ~LibraryThread() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void Post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> g(lock_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_all();
    }
    // True once every job posted so far has run (without the UI thread).
    bool WaitIdle(int ms) {
        std::unique_lock<std::mutex> g(lock_);
        return idle_.wait_for(g, std::chrono::milliseconds(ms), [&] { return jobs_.empty() && !busy_; });
    }

private:
    void Run() {
        std::unique_lock<std::mutex> g(lock_);
        for (;;) {
            cv_.wait(g, [&] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            g.unlock();
            job();
            g.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }
    std::mutex lock_;
    std::condition_variable cv_, idle_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false, busy_ = false;
    std::thread thread_;
};

// An IDIS recorder with four cameras, recording on 3, 4 and 20 January 2027
// from 10:00 to 18:00 (UTC).
class ScriptedIdis : public IIdisSearchKit {
public:
    const time_t first = Utc(2027, 1, 3, 10), last = Utc(2027, 1, 20, 18);

    IDIS_SEARCH_HANDLE search_initialize() override { return 0x77; }
    int search_startup(int, int) override { return 0; }
    int search_register_callback(IDIS_SEARCH_HANDLE, IdisSearchCallback cb, void* ctx) override {
        std::lock_guard<std::mutex> g(lock);
        callback = cb;
        context = ctx;
        return 0;
    }
    int search_connect(IDIS_SEARCH_HANDLE, const wchar_t* a, const wchar_t* u, const wchar_t* p, const wchar_t*,
                       int port) override {
        Log("connect " + std::string(a, a + wcslen(a)) + " " + std::to_string(port));
        if (std::wstring(u) != L"admin" || std::wstring(p) != L"1234") return -1;
        Report(IDIS_CB_CONNECTED, Data(3));
        return 3;
    }
    int search_getCameraCount(IDIS_SEARCH_HANDLE, int) override { return 4; }
    int search_getProductId(IDIS_SEARCH_HANDLE, int) override { return 1; }
    int search_setCameraList(IDIS_SEARCH_HANDLE, int, const int*, int count) override {
        Log("cameras " + std::to_string(count));
        return 0;
    }
    int search_loadRecDates(IDIS_SEARCH_HANDLE, int16_t v) override {
        Log("dates");
        auto stamps = std::make_shared<std::vector<int32_t>>();
        for (int day : {3, 4, 20}) stamps->push_back(static_cast<int32_t>(Utc(2027, 1, day, 12)));
        thread.Post([this, stamps, v] {
            IDIS_CALLBACK_DATA d = Data(v);
            d.count = static_cast<int>(stamps->size());
            d.block = stamps->data();
            d.size = d.count * 4;
            Call(IDIS_CB_RECORDED_DATES, d);
        });
        return 0;
    }
    int search_loadRecTimes(IDIS_SEARCH_HANDLE, int16_t v, int date) override {
        Log("times " + std::to_string(date));
        thread.Post([this, v] {
            BYTE minutes[1440] = {};
            std::memset(minutes + 600, 1, 480);
            IDIS_CALLBACK_DATA d = Data(v);
            d.block = minutes;
            d.size = sizeof minutes;
            Call(IDIS_CB_RECORDED_MINUTES, d);
        });
        return 0;
    }
    int search_playback(IDIS_SEARCH_HANDLE, int, int command, int time) override {
        Log("playback " + std::to_string(command) + " " + std::to_string(time));
        // Go to the end (7), the start (6) or a time (9): the picture there.
        if (command == 7) SendPicture(0, last, true);
        if (command == 6) SendPicture(0, first, true);
        if (command == 9) SendPicture(0, time, true);
        return 0;
    }
    int search_playbackEx(IDIS_SEARCH_HANDLE, int, int command, int time, int, int camera) override {
        Log("hold " + std::to_string(command) + " " + std::to_string(time) + " " + std::to_string(camera));
        return 0;
    }
    int search_changeSearchMode(IDIS_SEARCH_HANDLE, int, int mode) override {
        Log("mode " + std::to_string(mode));
        return 0;
    }
    int search_queryEvent(IDIS_SEARCH_HANDLE, int, const void* query) override {
        const auto* q = static_cast<const IDIS_EVENT_QUERY*>(query);
        Log("query " + std::to_string(q->channel) + " " + std::to_string(q->tail[0]));
        return 0;
    }
    int search_loadEventImage(IDIS_SEARCH_HANDLE, int channel, int, int) override {
        Log("event image " + std::to_string(channel));
        return 0;
    }
    int search_notifyEndOfPlay(IDIS_SEARCH_HANDLE, int channel) override {
        Log("end " + std::to_string(channel));
        return 0;
    }
    int search_disconnect(IDIS_SEARCH_HANDLE, int) override {
        Log("disconnect");
        return 0;
    }

    // A picture of a channel from the library's thread.
    void SendPicture(int channel, time_t t, bool key, DWORD tick = 0, std::vector<BYTE> payload = {}) {
        thread.Post([=, this] {
            std::vector<BYTE> all(IDIS_PICTURE_RECORD_SIZE + payload.size(), 0);
            BYTE* record = all.data();
            const DWORD size = static_cast<DWORD>(payload.size());
            std::memcpy(record + 4, &size, 4);
            std::memcpy(record + 8, &size, 4);
            if (!payload.empty()) std::memcpy(record + IDIS_PICTURE_RECORD_SIZE, payload.data(), payload.size());
            const WORD w = 16, h = 8;
            std::memcpy(record + 12, &w, 2);
            std::memcpy(record + 14, &h, 2);
            record[16] = key ? 0 : 1;
            record[18] = static_cast<BYTE>(channel);
            const DWORD t32 = static_cast<DWORD>(t);
            std::memcpy(record + 19, &t32, 4);
            std::memcpy(record + 23, &tick, 4);
            record[27] = 1;
            record[28] = 1;
            IDIS_CALLBACK_DATA d = Data(channel);
            d.block = record;
            d.size = static_cast<int>(all.size());
            Call(IDIS_CB_FRAME, d);
        });
    }
    void Report(int code, IDIS_CALLBACK_DATA d) {
        thread.Post([=, this] { Call(code, d); });
    }
    static IDIS_CALLBACK_DATA Data(int channel) {
        IDIS_CALLBACK_DATA d;
        d.channel = channel;
        return d;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> g(lock);
        return calls;
    }
    bool Called(const std::string& call) {
        for (const auto& c : Calls())
            if (c == call) return true;
        return false;
    }

    LibraryThread thread;

private:
    void Call(int code, const IDIS_CALLBACK_DATA& d) {
        IdisSearchCallback cb;
        void* ctx;
        {
            std::lock_guard<std::mutex> g(lock);
            cb = callback;
            ctx = context;
        }
        if (cb) cb(0x77, code, const_cast<IDIS_CALLBACK_DATA*>(&d), ctx);
    }
    void Log(const std::string& s) {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(s);
    }
    std::mutex lock;
    std::vector<std::string> calls;
    IdisSearchCallback callback = nullptr;
    void* context = nullptr;
};

// The IDIS decoder: every picture a grey 16 x 8.
class GreyDecoder : public IIdisDecoderKit {
public:
    DWORD Initialise(int) override { return 1; }
    int Decompress(DWORD, const IDIS_DECOMPRESS_PARAM& p) override {
        std::memset(p.pOutput, 0x80, 16 * 8 * 4);
        return 1;
    }
};

using playertest::Boxes;

class ViewMakers : public ::testing::Test {
protected:
    void SetUp() override {
        // One isolation root for the executable: the top-level window table
        // the viewer count reads belongs to the first.
        if (!std::getenv("ZYV_ROOT")) static zyvtest::TempRoot root;
        setenv("ZYV_AUDIO", "null", 1);
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(AfxWinInit());
        prevHook_ = zyv::SetMessageBoxHook(&Boxes::Hook, &boxes_, &prevCtx_);
        SetIdisSearchKit(&idis_);
        SetIdisDecoderKit(&decoder_);
        view_ = playertest::MakeView(host_);
        ASSERT_NE(view_, nullptr);
        view_->SetIdisWaitScale(0);
        view_->SetCommandWait(0);
    }
    void TearDown() override {
        idis_.thread.WaitIdle(5000);
        if (host_) host_->DestroyWindow();
        SetIdisSearchKit(nullptr);
        SetIdisDecoderKit(nullptr);
        zyv::SetMessageBoxHook(prevHook_, prevCtx_);
        unsetenv("TZ");
        tzset();
    }
    bool Pump(const std::function<bool()>& until) { return zyvtest::PumpMessagesUntil(until, 1200); }

    // Connected, with the range, the month and the last day shown.
    void ConnectIdis() {
        ASSERT_EQ(view_->IdisConnect("10.0.0.7", "admin", "1234", 8016), 1);
        ASSERT_TRUE(Pump([&] { return view_->IdisState()->recordInfoReady && idis_.Calls().size() >= 8; }));
        ASSERT_TRUE(idis_.thread.WaitIdle(5000));
        zyvtest::PumpMessagesUntil([] { return false; }, 4);
    }
    // Playing forward from the query start: cameras 1 and 2, one hour.
    void PlayIdis() {
        ConnectIdis();
        view_->SetChannelMasks(0x3, 0, 0, 0);
        view_->m_query[1] = static_cast<int>(idis_.first);
        view_->m_query[2] = static_cast<int>(idis_.first + 3600);
        view_->StartPlayback();
        ASSERT_TRUE(Pump([&] { return idis_.Called("playback 1 -1") && view_->IsStreamAccepted(); }));
        ASSERT_EQ(view_->m_nPlayControl.load(), 1);
    }

    ScriptedIdis idis_;
    GreyDecoder decoder_;
    CFrameWnd* host_ = nullptr;
    CTalPlayerView* view_ = nullptr;
    Boxes boxes_;
    zyv::MessageBoxHook prevHook_ = nullptr;
    void* prevCtx_ = nullptr;
};

TEST_F(ViewMakers, IdisConnectFindsTheRangeTheMonthAndTheLastDay) {
    ConnectIdis();
    EXPECT_EQ(view_->m_firstRecord, idis_.first);
    EXPECT_EQ(view_->m_lastRecord, idis_.last);
    EXPECT_EQ(view_->GetRecorderType(), RECORDER_IDIS);
    // The steps: the dates, the latest date's minutes and its end, the
    // earliest date's minutes and its start, then the last day for display.
    const std::vector<std::string> expected = {"connect 10.0.0.7 8016",
                                               "cameras 4",
                                               "dates",
                                               "times " + std::to_string(Utc(2027, 1, 20)),
                                               "playback 7 -1",
                                               "times " + std::to_string(Utc(2027, 1, 3)),
                                               "playback 6 -1",
                                               "times " + std::to_string(Utc(2027, 1, 20))};
    EXPECT_EQ(idis_.Calls(), expected);
    EXPECT_EQ(view_->m_selDay, 20);
    CDialogPlayerRemotePage* page = view_->RemotePage();
    ASSERT_TRUE(Pump([&] {
        int marked = 0;
        for (int c = 0; c < 42; ++c)
            if (page->Calendar().CellRecorded(c)) {
                const int day = page->Calendar().CellDay(c);
                if (day != 3 && day != 4 && day != 20) return false;
                ++marked;
            }
        return marked == 3;
    }));
    EXPECT_TRUE(boxes_.texts.empty());
}

// The kit's calls are traced in the order the view makes them, the
// credentials never.
TEST_F(ViewMakers, IdisConnectIsTracedWithoutItsCredentials) {
    const std::string dir = zyvtest::NewScratchFolder("idis-view-trace");
    InitializeLogSystem((dir + "/trace-").c_str());
    ConnectIdis();
    DeinitializeLogSystem();
    std::string text;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        if (std::string(e->d_name).rfind("trace-", 0) != 0) continue;
        std::ifstream f(dir + "/" + e->d_name);
        std::stringstream all;
        all << f.rdbuf();
        text += all.str();
    }
    if (d) closedir(d);
    size_t at = 0;
    for (const std::string& line : std::vector<std::string>{
             "[SEARCH] connect \n", "[SEARCH] setCameraList \n", "[SEARCH] loadRecDates \n",
          "[SEARCH] loadRecTimes --- date=" + std::to_string(Utc(2027, 1, 20)) + " \n",
          "[SEARCH] playback --- CMD=7, Time=-1 \n",
          "[SEARCH] loadRecTimes --- date=" + std::to_string(Utc(2027, 1, 3)) + " \n",
          "[SEARCH] playback --- CMD=6, Time=-1 \n"}) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "in\n" << text;
        at = found + line.size();
    }
    EXPECT_EQ(text.find("1234"), std::string::npos);
    EXPECT_EQ(text.find("admin"), std::string::npos);
}

TEST_F(ViewMakers, IdisWrongPasswordOrNoKitConnectsNothing) {
    EXPECT_EQ(view_->IdisConnect("10.0.0.7", "admin", "wrong", 8016), 0);
    SetIdisSearchKit(nullptr);  // no kit: every call fails
    EXPECT_EQ(view_->IdisConnect("10.0.0.7", "admin", "1234", 8016), 0);
    EXPECT_EQ(view_->m_lastRecord, 0);
    EXPECT_NE(view_->GetRecorderType(), RECORDER_IDIS);
}

// The kit's thread copies and posts: while the UI thread is busy its
// callbacks finish, and the pictures and the position wait for the UI.
TEST_F(ViewMakers, IdisPicturesReachTheTilesOnlyThroughTheUiThread) {
    PlayIdis();
    const unsigned before = view_->RenderedFrames();
    const time_t t = idis_.first + 5;
    idis_.SendPicture(0, t, true, 1000);
    idis_.SendPicture(1, t, false, 1000);  // camera 2 has not started with a key frame
    ASSERT_TRUE(idis_.thread.WaitIdle(5000)) << "the callbacks returned without the UI thread";
    EXPECT_EQ(view_->RenderedFrames(), before);
    CWndPlayerMonitor* tile1 = view_->Monitors()->GetMonitor(1);
    const DWORD shown1 = tile1->GetShownCount();
    ASSERT_TRUE(Pump([&] { return view_->RenderedFrames() > before && view_->m_tPlayPosition == t; }));
    EXPECT_EQ(tile1->GetShownCount(), shown1) << "a picture before the channel's key frame is dropped";
    idis_.SendPicture(1, t + 1, true, 1040);
    ASSERT_TRUE(Pump([&] { return view_->m_tPlayPosition == t + 1; }));
    ASSERT_TRUE(Pump([&] { return view_->RenderedFrames() >= before + 2; }));
}

TEST_F(ViewMakers, IdisGoToHoldsThenPlaysFromTheNewTime) {
    PlayIdis();
    idis_.SendPicture(0, idis_.first + 2, true, 500);
    ASSERT_TRUE(Pump([&] { return view_->m_tPlayPosition == idis_.first + 2; }));
    const time_t target = idis_.first + 1800;
    view_->SeekTo(target);
    // The library holds at the last picture; its speed report resumes at the target.
    EXPECT_TRUE(idis_.Called("hold 0 " + std::to_string(idis_.first + 2) + " 0"));
    IDIS_CALLBACK_DATA speed = ScriptedIdis::Data(0);
    speed.value2 = 0;
    idis_.Report(IDIS_CB_PLAY_SPEED, speed);
    ASSERT_TRUE(Pump([&] { return idis_.Called("playback 9 " + std::to_string(target)); }));
    ASSERT_TRUE(Pump([&] {
        const auto calls = idis_.Calls();
        return calls.back() == "playback 1 -1" && view_->IsStreamAccepted();
    }));
}

TEST_F(ViewMakers, IdisPictureBeyondTheQueryWindowPauses) {
    PlayIdis();
    idis_.SendPicture(0, idis_.first + 3601, true, 100);
    ASSERT_TRUE(Pump([&] { return view_->m_nPlayControl.load() == 0x100; }));
    EXPECT_FALSE(view_->IsStreamAccepted());
}

// The event search: a mode change queries the events, a result with
// records loads the first picture; the end of play pauses the view.
TEST_F(ViewMakers, IdisEventSearchAndEndOfPlay) {
    PlayIdis();
    IDIS_CALLBACK_DATA mode = ScriptedIdis::Data(3);
    mode.value2 = 1;
    idis_.Report(IDIS_CB_SEARCH_MODE, mode);
    ASSERT_TRUE(Pump([&] { return idis_.Called("query -1 10"); }));
    std::vector<BYTE> records(2 * IDIS_EVENT_RECORD_SIZE, 0x11);
    IDIS_CALLBACK_DATA result = ScriptedIdis::Data((2 << 16) | 1);
    result.block = records.data();
    result.size = static_cast<int>(records.size());
    idis_.Report(IDIS_CB_EVENT_QUERY_RESULT, result);
    ASSERT_TRUE(Pump([&] { return idis_.Called("event image 1"); }));
    EXPECT_EQ(view_->IdisState()->eventCount, 2);
    idis_.Report(IDIS_CB_END_OF_PLAY, ScriptedIdis::Data(0));
    ASSERT_TRUE(Pump([&] { return view_->m_nPlayControl.load() == 0x100; }));
    EXPECT_TRUE(idis_.Called("end 0")) << "the kit is told on its own thread";
    EXPECT_FALSE(view_->IsStreamAccepted());
}

TEST_F(ViewMakers, IdisDisconnectReasonsAndUnknownReports) {
    ConnectIdis();
    const size_t calls = idis_.Calls().size();
    // Ids the kit does not define, and a picture record too short, change nothing.
    for (int code : {6, 23, -1, 99}) idis_.Report(code, ScriptedIdis::Data(0));
    IDIS_CALLBACK_DATA shortFrame = ScriptedIdis::Data(0);
    BYTE few[8] = {};
    shortFrame.block = few;
    shortFrame.size = sizeof few;
    idis_.Report(IDIS_CB_FRAME, shortFrame);
    ASSERT_TRUE(idis_.thread.WaitIdle(5000));
    zyvtest::PumpMessagesUntil([] { return false; }, 4);
    EXPECT_EQ(idis_.Calls().size(), calls);
    EXPECT_EQ(view_->m_lastRecord, idis_.last);

    IDIS_CALLBACK_DATA d = ScriptedIdis::Data(3);
    d.value2 = 1;  // logged out normally: nothing more
    idis_.Report(IDIS_CB_DISCONNECTED, d);
    d.value2 = 2;  // all of the recorder's channels in use
    idis_.Report(IDIS_CB_DISCONNECTED, d);
    ASSERT_TRUE(Pump([&] { return !boxes_.texts.empty(); }));
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(boxes_.texts[0], "Количество Tal-пользователей превышает допустимое");
    d.value2 = 14;
    idis_.Report(IDIS_CB_DISCONNECTED, d);
    ASSERT_TRUE(Pump([&] { return boxes_.texts.size() == 2; }));
    EXPECT_EQ(boxes_.texts[1], "Сокет команд закрыт.");
}

// On the backup tab the pictures go into the backup part with their
// frame headers (size code, kinds, channel from 1, the IDIS code).
TEST_F(ViewMakers, IdisBackupWritesThePicturesIntoThePart) {
    PlayIdis();
    view_->SetPageTab(2);
    CDialogPlayerBackupPage* backup = view_->BackupPageObject();
    const std::string path = zyvtest::NewScratchFolder("idis-backup") + "/idis-ch01.tal";
    ASSERT_TRUE(backup->BeginPart(path, "IDIS", "Camera 1", 1, idis_.first, idis_.first + 60, false, nullptr));
    const time_t t = idis_.first + 10;
    idis_.SendPicture(0, t, true, 100, {1, 2, 3, 4, 5});
    idis_.SendPicture(0, t, false, 140, {6, 7, 8});
    idis_.SendPicture(0, t + 1, false, 180, {9});
    ASSERT_TRUE(idis_.thread.WaitIdle(5000));
    backup->FinishBackupPart(0, 0);
    ASSERT_TRUE(Pump([&] { return backup->GetFilesWritten() == std::vector<std::string>{path}; }));
    CZyviFileSource f;
    std::vector<ZYVI_FRAME_HEADER> video;
    ASSERT_TRUE(ReadPart(path, f, &video));
    ASSERT_EQ(video.size(), 3u);
    const WORD counters[3] = {0, 34, 0};  // 34 more for each picture of the same second
    const std::vector<BYTE> payloads[3] = {{1, 2, 3, 4, 5}, {6, 7, 8}, {9}};
    for (size_t i = 0; i < 3; ++i) {
        const ZYVI_FRAME_HEADER& e = video[i];
        EXPECT_EQ(static_cast<time_t>(e.dwTime), i < 2 ? t : t + 1) << i;
        EXPECT_EQ(e.wMillisecond, counters[i]) << i;
        EXPECT_EQ(e.byType, i == 0 ? 0 : 1) << i;
        EXPECT_EQ(e.wWidth, 0xFFFF) << "16 x 8 has no size code";
        EXPECT_EQ(e.wHeight, 0x0101);
        EXPECT_EQ(e.wChannel, 1);
        EXPECT_EQ(e.dwCodec, 0x50001u);
        std::vector<BYTE> data(e.dwLength);
        ASSERT_EQ(f.ReadAt(e.dwOffset, data.data(), e.dwLength), e.dwLength);
        EXPECT_EQ(data, payloads[i]) << i;
    }
}

// The kit's stop (speed 0) on the backup tab writes the part: its file
// holds the pictures and the part is complete; a stop with no part running
// changes nothing.
TEST_F(ViewMakers, IdisStopOnTheBackupTabWritesThePart) {
    PlayIdis();
    view_->SetPageTab(2);
    CDialogPlayerBackupPage* backup = view_->BackupPageObject();
    IDIS_CALLBACK_DATA stop = ScriptedIdis::Data(0);
    stop.value2 = 0;
    idis_.Report(IDIS_CB_PLAY_SPEED, stop);
    ASSERT_TRUE(idis_.thread.WaitIdle(5000));
    zyvtest::PumpMessagesUntil([] { return false; }, 20);
    EXPECT_TRUE(backup->GetFilesWritten().empty());

    const std::string path = zyvtest::NewScratchFolder("idis-stop") + "/idis-ch01.tal";
    ASSERT_TRUE(backup->BeginPart(path, "IDIS", "Camera 1", 1, idis_.first, idis_.first + 60, false, nullptr));
    idis_.SendPicture(0, idis_.first + 10, true, 100, {1, 2, 3});
    idis_.SendPicture(0, idis_.first + 11, false, 140, {4, 5});
    idis_.Report(IDIS_CB_PLAY_SPEED, stop);
    ASSERT_TRUE(idis_.thread.WaitIdle(5000));
    ASSERT_TRUE(Pump([&] { return backup->GetFilesWritten() == std::vector<std::string>{path}; }));
    EXPECT_TRUE(backup->IsCompleted());
    CZyviFileSource f;
    std::vector<ZYVI_FRAME_HEADER> video;
    ASSERT_TRUE(ReadPart(path, f, &video));
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(static_cast<time_t>(video[1].dwTime), idis_.first + 11);
}

TEST(IdisPacing, WaitsTheTickDifferenceTimesTheSpeedFactor) {
    struct Case {
        DWORD tick, last;
        int speed;
        DWORD elapsed, wait;
    } cases[] = {
        {1040, 1000, 0, 0, 1280},    // slowest: 32 times
        {1000, 1040, 0, 280, 1000},  // backward ticks count by their distance, less what passed
        {1040, 1000, 5, 0, 40},     {1040, 1000, 3, 500, 0},  // already late
        {5000, 1000, 0, 0, 3000},                             // at most 3 s
        {1040, 1000, 9, 0, 40},                               // an index past the table is its end
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTalPlayerView::IdisPacingDelay(c.tick, c.last, c.speed, c.elapsed), c.wait)
            << c.tick << " " << c.last << " " << c.speed;
}

// ---- NADATEL --------------------------------------------------------------------------

// Recorder seconds are UTC here (the PC's zone is UTC): recordings from the
// 3rd (10:00) to the 20th (18:00) of January 2027, on the 3rd, 4th and 20th.
class ScriptedNadatel : public INadatelClient {
public:
    const time_t first = Utc(2027, 1, 3, 10), last = Utc(2027, 1, 20, 18);
    int CNM_CliConnectToServer(const char*, int, const char* password) override {
        return std::strcmp(password, "1234") == 0 ? 0 : -1;
    }
    int CNM_CliGetSysInfo(const char*, NADATEL_SYS_INFO* info) override {
        *info = NADATEL_SYS_INFO{};
        info->dwChannels = channels;
        info->dwFirstId = firstId;
        return 0;
    }
    void CNM_CliStreamParser(const char*, NadatelStreamCallback cb, void* c) override {
        stream = cb;
        streamContext = c;
    }
    int CNM_CliGetDLSInfo(const char*, DWORD* b, DWORD* e) override {
        *b = dlsBegin;
        *e = dlsEnd;
        return 0;
    }
    // A packet of the recorder's stream, on the library's thread.
    void Send(DWORD id, DWORD time) {
        std::thread([&] {
            const BYTE data[16] = {0, 0, 1, 0xB6};
            NADATEL_PACKET_INFO info{};
            info.dwStreamId = id;
            info.dwSize = sizeof data;
            info.dwTime = time;
            stream(streamContext, &info, data);
        }).join();
    }
    DWORD channels = 4, firstId = 0, dlsBegin = 0, dlsEnd = 0;
    NadatelStreamCallback stream = nullptr;
    void* streamContext = nullptr;
    int CNM_CliGetStorLimits(const char*, DWORD* f, DWORD* l) override {
        *f = static_cast<DWORD>(first);
        *l = static_cast<DWORD>(last);
        return 0;
    }
    int CNM_CliGetDateInfo(const char*, DWORD, DWORD* mask) override {
        *mask = (1u << 2) | (1u << 3) | (1u << 19);
        return 0;
    }
    void CNM_CliSetStorSpeed(const char*, DWORD, int speed) override {
        std::lock_guard<std::mutex> g(lock);
        speeds.push_back(speed);
    }
    std::vector<int> Speeds() {
        std::lock_guard<std::mutex> g(lock);
        return speeds;
    }
    std::mutex lock;
    std::vector<int> speeds;
};

TEST_F(ViewMakers, NadatelConnectShowsRangeMonthAndDayAndOutsideFramesPause) {
    ScriptedNadatel nadatel;
    SetNadatelClient(&nadatel);
    // The adapter takes its library when it is made: a view of its own.
    CTalPlayerView* view = playertest::MakeView(host_, 0xE901);
    ASSERT_NE(view, nullptr);
    const int result = view->Nadatel().Connect("10.0.0.8", "1234", 9000);
    view->OnNadatelConnected(result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(view->GetRecorderType(), RECORDER_NADATEL);
    EXPECT_EQ(view->m_firstRecord, nadatel.first);
    EXPECT_EQ(view->m_lastRecord, nadatel.last);
    EXPECT_EQ(view->m_selDay, 20);
    EXPECT_EQ(view->m_dayFlags[2] + view->m_dayFlags[3] + view->m_dayFlags[19], 3);
    EXPECT_EQ(view->m_dayFlags[0] + view->m_dayFlags[30], 0);

    view->SetChannelMasks(0x3, 0, 0, 0);
    view->m_query[1] = static_cast<int>(nadatel.first);
    view->m_query[2] = static_cast<int>(nadatel.first + 3600);
    view->m_nPlayControl = 1;
    // A frame of camera 2 inside the window moves the position (the
    // adapter's thread; the position on the UI thread).
    ZYVI_FRAME_HEADER d{};
    const BYTE data[16] = {0, 0, 1, 0xB6};
    d.dwLength = sizeof data;
    d.wChannel = 2;
    d.dwCodec = 13;
    d.dwTime = static_cast<DWORD>(nadatel.first + 60);
    std::thread([&] { view->PlayNadatelFrame(d, data); }).join();
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return view->m_tPlayPosition == nadatel.first + 60; }, 1200));
    // Beyond the window: the playback stops (speed 0) and the view pauses.
    d.dwTime = static_cast<DWORD>(nadatel.first + 3700);
    std::thread([&] { view->PlayNadatelFrame(d, data); }).join();
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return view->m_nPlayControl.load() == 0x100; }, 1200));
    ASSERT_FALSE(nadatel.Speeds().empty());
    EXPECT_EQ(nadatel.Speeds().back(), 0);
    // Paused: frames are not taken.
    d.dwTime = static_cast<DWORD>(nadatel.first + 120);
    view->PlayNadatelFrame(d, data);
    zyvtest::PumpMessagesUntil([] { return false; }, 4);
    EXPECT_EQ(view->m_tPlayPosition, nadatel.first + 60);
    view->DestroyWindow();
    SetNadatelClient(nullptr);
}

// Eight channels from stream id 100: the first eight ids are not played,
// the next eight are cameras 1 to 8 on their tiles, the rest is sound. In
// the daylight interval the recorder's times are an hour ahead.
TEST_F(ViewMakers, NadatelEightChannelsReachTheirTilesInDaylightTime) {
    ScriptedNadatel nadatel;
    nadatel.channels = 8;
    nadatel.firstId = 100;
    nadatel.dlsBegin = static_cast<DWORD>(Utc(2027, 1, 1) + 3600);
    nadatel.dlsEnd = static_cast<DWORD>(Utc(2027, 2, 1) + 3600);
    SetNadatelClient(&nadatel);
    CTalPlayerView* view = playertest::MakeView(host_, 0xE902);
    ASSERT_NE(view, nullptr);
    const int result = view->Nadatel().Connect("10.0.0.8", "1234", 9000);
    view->OnNadatelConnected(result);
    ASSERT_EQ(result, 1);
    ASSERT_NE(nadatel.stream, nullptr);
    EXPECT_EQ(view->m_firstRecord, nadatel.first + 3600);
    view->SetChannelMasks(0xFF, 0, 0, 0);
    view->m_query[1] = static_cast<int>(view->m_firstRecord);
    view->m_query[2] = static_cast<int>(view->m_firstRecord + 3600);
    view->m_nPlayControl = 1;
    CWndPlayerMonitorManager* tiles = view->Monitors();
    auto received = [&] {
        std::vector<DWORD> counts;
        for (int i = 0; i < 16; ++i) counts.push_back(tiles->GetMonitor(i)->GetReceivedCount());
        return counts;
    };
    const std::vector<DWORD> before = received();
    const DWORD t = static_cast<DWORD>(nadatel.first + 60);
    for (DWORD id : {100u, 107u, 116u, 123u}) nadatel.Send(id, t);  // not pictures
    zyvtest::PumpMessagesUntil([] { return false; }, 4);
    EXPECT_EQ(received(), before);
    EXPECT_EQ(view->m_tPlayPosition, 0);
    nadatel.Send(113, t);  // camera 6
    ASSERT_TRUE(Pump([&] { return view->m_tPlayPosition == static_cast<time_t>(t) + 3600; }));
    std::vector<DWORD> expected = before;
    ++expected[5];
    EXPECT_EQ(received(), expected);
    view->DestroyWindow();
    SetNadatelClient(nullptr);
}

TEST_F(ViewMakers, AdapterAudioDecodesKnownCodesOnly) {
    BYTE mulaw[320];
    std::memset(mulaw, 0xFF, sizeof mulaw);
    DWORD size = 0, value = 0;
    BYTE key = 0;
    EXPECT_EQ(view_->DecodeAdapterAudio(0x30001, mulaw, &size, &value, &key, sizeof mulaw), 1);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(key, 1);
    size = 0;
    key = 0;
    EXPECT_EQ(view_->DecodeAdapterAudio(0x7777, mulaw, &size, &value, &key, sizeof mulaw), 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(view_->InvokeTruenChannel(1), 0) << "no Truen control is installed";
}

// The query window moved on: the recorder stops and plays the new window;
// frames of the old window still coming are dropped without pausing, until
// one of the new window comes; after it, a frame outside pauses again.
TEST_F(ViewMakers, NadatelNextPeriodDropsTheOldWindowsFramesUntilTheNew) {
    ScriptedNadatel nadatel;
    SetNadatelClient(&nadatel);
    CTalPlayerView* view = playertest::MakeView(host_, 0xE903);
    ASSERT_NE(view, nullptr);
    view->SetCommandWait(0);
    ASSERT_EQ(view->Nadatel().Connect("10.0.0.8", "1234", 9000), 1);
    view->OnNadatelConnected(1);
    view->SetChannelMasks(0x3, 0, 0, 0);
    const time_t start = nadatel.first + 3600;
    view->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(start + 3600), 3600, 0);
    view->m_nPlayControl = 1;
    view->NextPeriod();
    EXPECT_EQ(view->m_query[1], start + 3600);
    ASSERT_FALSE(nadatel.Speeds().empty());
    EXPECT_EQ(nadatel.Speeds().back(), 0) << "the old window's play stops";
    const size_t stops = nadatel.Speeds().size();
    EXPECT_EQ(view->GetWaitingKind(), 0) << "the move's wait ends with it";

    ZYVI_FRAME_HEADER d{};
    const BYTE data[16] = {0, 0, 1, 0xB6};
    d.dwLength = sizeof data;
    d.wChannel = 1;
    d.dwCodec = 13;
    auto send = [&](time_t t) {
        d.dwTime = static_cast<DWORD>(t);
        std::thread([&] { view->PlayNadatelFrame(d, data); }).join();
    };
    send(start + 600);  // the old window
    zyvtest::PumpMessagesUntil([] { return false; }, 20);
    EXPECT_NE(view->m_nPlayControl.load(), 0x100);
    EXPECT_EQ(nadatel.Speeds().size(), stops);
    send(start + 3660);  // the new one
    ASSERT_TRUE(Pump([&] { return view->m_tPlayPosition == start + 3660; }));
    send(start + 600);
    ASSERT_TRUE(Pump([&] { return view->m_nPlayControl.load() == 0x100; }));
    EXPECT_EQ(nadatel.Speeds().back(), 0);
    EXPECT_GT(nadatel.Speeds().size(), stops);
    view->DestroyWindow();
    SetNadatelClient(nullptr);
}

// ---- the instant viewer -------------------------------------------------------------------

// Four viewers at a time: with four open the fifth is refused with the
// message; with three the command goes on (here it finds no device list and
// opens nothing, silently).
TEST_F(ViewMakers, InstantViewerRefusesAFifthWindow) {
    std::vector<CFrameWnd*> viewers;
    for (int i = 0; i < 4; ++i) {
        auto* w = new CFrameWnd;
        ASSERT_TRUE(w->Create(nullptr, "Мгновенный просмотр", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100)));
        viewers.push_back(w);
    }
    EXPECT_EQ(CTalPlayerView::CountInstantViewers(), 4);
    EXPECT_FALSE(view_->OpenInstantViewer());
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(boxes_.texts[0], "Можно просмотреть за раз  до 4 событий");
    EXPECT_EQ(CRunInstantViewer::LastWindow(), nullptr);
    viewers.back()->DestroyWindow();
    viewers.pop_back();
    EXPECT_FALSE(view_->OpenInstantViewer());
    EXPECT_EQ(boxes_.texts.size(), 1u);
    for (CFrameWnd* w : viewers) w->DestroyWindow();
}

// ---- frame statistics -----------------------------------------------------------------------

// The tiles' counts reach the open window as message 9024; a channel past
// 15 or another kind changes nothing; within the first second the last
// second's fields show "-"; opening it again starts over at 0.
TEST_F(ViewMakers, StatisticsWindowTakesTheTilesCounts) {
    view_->ShowStatistics();
    CDialogStatistics* dialog = view_->Statistics();
    ASSERT_NE(dialog, nullptr);
    char text[32] = {};
    ::GetDlgItemText(dialog->m_hWnd, 1792, text, sizeof text);
    EXPECT_STREQ(text, "-");
    CWndPlayerMonitor* tile = view_->Monitors()->GetMonitor(2);
    BITMAPINFOHEADER h{};
    h.biWidth = 4;
    h.biHeight = 2;
    h.biBitCount = 32;
    std::vector<BYTE> pixels(4 * 2 * 4, 0x40);
    ASSERT_TRUE(tile->ShowReadyPicture(h, pixels.data(), pixels.size(), 1000));
    ASSERT_TRUE(tile->ShowReadyPicture(h, pixels.data(), pixels.size(), 1001));
    ASSERT_TRUE(Pump([&] { return dialog->Counter(2, CDialogStatistics::kDecoded) == 2; }));
    EXPECT_EQ(dialog->Counter(2, CDialogStatistics::kReceived), 2);
    ::SendMessage(dialog->m_hWnd, WM_FRAME_STATISTICS, MAKEWPARAM(16, 2), 5);
    ::SendMessage(dialog->m_hWnd, WM_FRAME_STATISTICS, MAKEWPARAM(1, 5), 5);
    ::SendMessage(dialog->m_hWnd, WM_FRAME_STATISTICS, MAKEWPARAM(1, 4), 3);
    EXPECT_EQ(dialog->Counter(1, CDialogStatistics::kRendered), 3);
    EXPECT_EQ(dialog->Counter(1, CDialogStatistics::kReceived), 0);
    dialog->Refresh();
    ::GetDlgItemText(dialog->m_hWnd, 1741 + 2, text, sizeof text);
    EXPECT_STREQ(text, "2");
    EXPECT_EQ(CDialogStatistics::FormatElapsed(25 * 3600), "01:00:00");
    view_->ShowStatistics();
    ASSERT_NE(view_->Statistics(), nullptr);
    EXPECT_EQ(view_->Statistics()->Counter(1, CDialogStatistics::kRendered), 0);
    view_->Statistics()->DestroyWindow();
    EXPECT_EQ(view_->Statistics(), nullptr) << "the view forgets a closed window";
}

// The remote page's "Stat" button (8700), made hidden, opens the window.
TEST_F(ViewMakers, StatisticsOpenFromTheRemotePagesHiddenButton) {
    CDialogPlayerRemotePage* page = view_->RemotePage();
    ASSERT_NE(page, nullptr);
    CWnd* button = page->GetDlgItem(8700);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->IsWindowVisible());
    EXPECT_EQ(view_->Statistics(), nullptr);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(8700, BN_CLICKED), 0);
    ASSERT_NE(view_->Statistics(), nullptr);
    view_->Statistics()->DestroyWindow();
}

// ---- Rifatron -------------------------------------------------------------------------

class ScriptedRifa : public IRifaSdk {
public:
    int Connect(const char*, int, const char*, const char*) override { return 5; }
    DWORD GetDeviceInfo(int, RIFA_DEVICE_INFO* info) override {
        *info = RIFA_DEVICE_INFO{2027, 2027, {'X', 'Y'}};
        return deviceOk ? RIFA_OK : RIFA_FAILED;
    }
    DWORD Search(int, int year, int, int, int, int) override {
        ++searches;
        return RIFA_OK;
    }
    void SetCallbacks(RifaDataCallback d, RifaOtherCallback, RifaOtherCallback) override { data = d; }
    bool deviceOk = true;
    int searches = 0;
    RifaDataCallback data = nullptr;
};

TEST_F(ViewMakers, RifatronResultsFillRangeCalendarAndDayTimeline) {
    ScriptedRifa sdk;
    SetRifaSdk(&sdk);
    CRifaControl* rifa = CreateRifaControl();
    ASSERT_EQ(rifa->Connect("10.0.0.9", 7000, "admin", "1234", 0), 5);
    view_->SetRecorderType(RECORDER_RIFATRON);
    view_->SetChannelMasks(0x1, 0, 0, 0);
    // Unknown types change nothing.
    for (int type : {0, 39, -4}) {
        RIFA_RESULT r{5, static_cast<DWORD>(type), RIFA_OK};
        view_->OnRifaNotify(type, &r);
    }
    EXPECT_EQ(view_->m_lastRecord, 0);
    EXPECT_EQ(sdk.searches, 0);

    RIFA_RESULT device{5, 1, RIFA_OK};
    view_->OnRifaNotify(1, &device);
    EXPECT_EQ(sdk.searches, 1) << "the date search starts";

    // What the date search found.
    RifaSession* s = rifa->FindSession(5);
    ASSERT_NE(s, nullptr);
    for (int day : {3, 20}) {
        RifaDateEntry e;
        e.key = RifaKey{2027, 1, day, -1};
        s->dates.InsertAt(s->dates.GetCount(), e);
    }
    RifaDateEntry hour;
    hour.key = RifaKey{2027, 1, 20, 10};
    RifaChannelRecords camera1;
    camera1.camera = 1;
    RIFA_MINUTE_RECORD m{};
    m.start = static_cast<DWORD>(Utc(2027, 1, 20, 10, 0));
    m.end = static_cast<DWORD>(Utc(2027, 1, 20, 10, 1));
    camera1.minutes.push_back(m);
    m.start = m.end;
    m.end = static_cast<DWORD>(Utc(2027, 1, 20, 10, 2));
    camera1.minutes.push_back(m);
    hour.video.push_back(camera1);
    s->dates.InsertAt(s->dates.GetCount(), hour);

    RIFA_RESULT range{5, 12, RIFA_OK};
    view_->OnRifaNotify(12, &range);
    EXPECT_EQ(view_->m_firstRecord, Utc(2027, 1, 3));
    EXPECT_EQ(view_->m_lastRecord, Utc(2027, 1, 20, 10, 59, 59)) << "the last entry is an hour of the 20th";
    EXPECT_EQ(view_->m_dayFlags[2] + view_->m_dayFlags[19], 2);
    EXPECT_EQ(view_->m_dayFlags[3], 0);
    EXPECT_EQ(view_->m_selDay, 20);

    RIFA_RESULT hours{5, 28, RIFA_OK};
    view_->OnRifaNotify(28, &hours);
    ASSERT_FALSE(view_->m_dayEntries.empty());
    EXPECT_EQ(view_->m_dayEntries.front().dwCode, 0x20001u);
    EXPECT_EQ(view_->m_dayEntries.front().byChannel, 1);
    EXPECT_EQ(view_->m_dayEntries.front().time.dwTime, static_cast<DWORD>(Utc(2027, 1, 20, 10)));

    // Without the device information no date search starts.
    sdk.deviceOk = false;
    view_->OnRifaNotify(1, &device);
    EXPECT_EQ(sdk.searches, 1);

    // The data callback's blocks are taken.
    rifa->SetDataMode(0);
    ASSERT_NE(sdk.data, nullptr);
    BYTE frame[64] = {};
    RIFA_DATA_RECORD record{};
    record.size = sizeof frame;
    record.data = frame;
    std::thread([&] {
        for (int i = 0; i < 3; ++i) sdk.data(1, 2, &record);
    }).join();
    EXPECT_EQ(view_->TakeRifaBlocks(), 3);
    EXPECT_EQ(rifa->GetQueuedCount(), 0);
    DestroyRifaControl();
    SetRifaSdk(nullptr);
}

// A Rifatron timeline search: the hours of the query's day from its start's
// hour to its end's, as the session recorded them, mark the cameras' rows,
// and the search ends at once; a period the session holds nothing of stays
// searching (the recorder sends nothing).
TEST_F(ViewMakers, RifatronTimelineSearchMarksTheQuerysHoursFromTheSession) {
    ScriptedRifa sdk;
    SetRifaSdk(&sdk);
    CRifaControl* rifa = CreateRifaControl();
    ASSERT_EQ(rifa->Connect("10.0.0.9", 7000, "admin", "1234", 0), 5);
    RifaSession* s = rifa->FindSession(5);
    ASSERT_NE(s, nullptr);
    // Camera 1 from 10:00 to 10:02, camera 2 from 12:30 to 12:31, camera 1
    // again in hour 14 (after the query).
    struct Rec {
        int hour, camera, from, to;  // minutes of the hour
    };
    for (const Rec& r : {Rec{10, 1, 0, 2}, Rec{12, 2, 30, 31}, Rec{14, 1, 0, 5}}) {
        RifaDateEntry e;
        e.key = RifaKey{2026, 1, 20, r.hour};
        RifaChannelRecords c;
        c.camera = r.camera;
        for (int m = r.from; m < r.to; ++m) {
            RIFA_MINUTE_RECORD rec{};
            rec.start = static_cast<DWORD>(Utc(2026, 1, 20, r.hour, m));
            rec.end = static_cast<DWORD>(Utc(2026, 1, 20, r.hour, m + 1));
            c.minutes.push_back(rec);
        }
        e.video.push_back(c);
        s->dates.InsertAt(s->dates.GetCount(), e);
    }
    view_->SetRecorderType(RECORDER_RIFATRON);
    view_->SetChannelMasks(0x3, 0, 0, 0);
    view_->m_nSession = 5;
    view_->m_select.Open = 1;
    std::strcpy(view_->m_select.Name, "Rifatron");
    view_->m_selYear = 2026;
    view_->m_selMonth = 1;
    view_->m_selDay = 20;
    auto* page = new CDialogPlayerTimelineSearch(view_);
    ASSERT_TRUE(page->Create(IDD_TIMELINE_SEARCH, view_));
    view_->SetTimelineSearchPage(page);
    page->SyncWithView(1);
    ASSERT_EQ(page->GetState(), 1);
    page->SetDurationItem(3);  // 3 hours
    page->SetFromTime(10, 0, 0);
    page->OnQuery();
    EXPECT_EQ(page->GetState(), 6) << "the session's hours end the search at once";
    EXPECT_EQ(page->RangeStart(), Utc(2026, 1, 20, 10));
    CWndMultiTimeline& tl = page->Timeline();
    struct Case {
        int camera, hour, minute, second, mark;
    };
    for (const Case& c : {Case{1, 10, 0, 0, 1}, Case{1, 10, 1, 30, 1}, Case{1, 10, 3, 0, 0}, Case{2, 12, 29, 59, 0},
                          Case{2, 12, 30, 30, 1}, Case{2, 10, 0, 30, 0}})
        EXPECT_EQ(tl.GetMarkAt(c.camera, static_cast<int>(Utc(2026, 1, 20, c.hour, c.minute, c.second))), c.mark)
            << "camera " << c.camera << " at " << c.hour << ":" << c.minute << ":" << c.second;

    // 15:00 to 15:10: nothing recorded then; the dialog waits.
    page->ClearSearch();
    page->SetDurationItem(0);
    page->SetFromTime(15, 0, 0);
    page->OnQuery();
    EXPECT_EQ(page->GetState(), 5);
    EXPECT_FALSE(tl.HasAnyMarks());
    view_->SetTimelineSearchPage(nullptr);
    page->DestroyWindow();
    delete page;
    DestroyRifaControl();
    SetRifaSdk(nullptr);
}

}  // namespace makersview

// The Rifatron adapter against a scripted Rifatron SDK on a cooperative
// window: the results it takes first and passes on (5024, 5025), the frames
// it re-sends (5030, 5031, 5033), the live channels, the year-to-hour
// search into the date list, the failed single-hour search ending as 5025,
// the timeline segments of minute records, and the default SDK that
// connects nothing; the data callback's queue with its notifications, and
// the two-way sound recorded from the (null) sound input.
#include <playeradapters/RifaControl.h>

#include <win/nullaudio.h>
#include <zyvtest/Pump.h>

#include <mfc/app.h>
#include <mfc/wnd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Month and day count from 1, and timegm ignores the local zone. Expected record and frame times
// can therefore be written as plain calendar dates.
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

// The end is exclusive in the way the tests use it: a record ending at t + 60 and one starting at
// t + 60 are adjacent with no gap. Fields not set here stay zero.
RIFA_MINUTE_RECORD Minute(time_t start, time_t end, BYTE flags = 0) {
    RIFA_MINUTE_RECORD m{};
    m.start = static_cast<DWORD>(start);
    m.end = static_cast<DWORD>(end);
    m.flags = flags;
    return m;
}

// The cooperative window: what passes the adapter reaches it.
class Cooperative : public CWnd {
public:
    // Messages arrive here after the adapter has had its turn, so an empty results vector means
    // that the adapter kept a result to itself. Other messages go on to CWnd, which creation and
    // destruction of the window rely on.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_RIFA_RESULT || message == WM_RIFA_ERROR) {
            // Both messages are read as a RIFA_RESULT, although the tests send successes as a
            // RIFA_RESULT_NOTICE. The adapter passes on the fuller structure, with the result code
            // filled in.
            const auto* r = reinterpret_cast<const RIFA_RESULT*>(wParam);
            results.push_back({message, r->kind, r->result});
            return 0;
        }
        if (message == WM_RIFA_QUEUED) {
            // The notice is only counted; the block itself stays in the adapter's queue until
            // TakeQueued fetches it.
            ++queuedNotices;
            return 0;
        }
        if (message == WM_RIFA_STREAM) {
            const auto* c = reinterpret_cast<const RIFA_STREAM_CODE*>(wParam);
            const auto* f = reinterpret_cast<const RIFA_STREAM_FRAME*>(lParam);
            // The header is copied, but the data is kept as a bare pointer. It is good for
            // comparing addresses and must not be read once the sender's buffer is gone.
            streams.push_back({c->code, *f->descriptor, f->data});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    struct Passed {
        UINT message;
        DWORD kind, result;
    };
    struct Stream {
        DWORD code;
        ZYVI_FRAME_HEADER d;
        const BYTE* data;
    };
    std::vector<Passed> results;
    std::vector<Stream> streams;
    int queuedNotices = 0;
};

// Searches here are asynchronous: each call records its request and returns RIFA_OK at once. The
// outcome comes later, when a test fills date or hour and sends the result message, upon which the
// adapter fetches the answer.
class ScriptedSdk : public IRifaSdk {
public:
    struct Request {
        DWORD kind;  // 12, 28, 29
        int year, month, day, hour;
    };
    // Session 7 is fixed, and the tests put the same number into the notices they send.
    int Connect(const char*, int, const char*, const char*) override { return 7; }
    void Disconnect(int) override { ++disconnects; }
    // The model is copied from a field at each call, so a test can change it while connected.
    DWORD GetDeviceInfo(int, RIFA_DEVICE_INFO* info) override {
        info->firstYear = 2026;
        info->lastYear = 2027;
        info->model[0] = model[0];
        info->model[1] = model[1];
        return RIFA_OK;
    }
    void SetCallbacks(RifaDataCallback d, RifaOtherCallback second, RifaOtherCallback third) override {
        data = d;
        // True only when both of the other callbacks were given, so a half-done registration
        // counts as none.
        others = second != nullptr && third != nullptr;
    }
    // Recorded sound may arrive on a thread other than the test's, so the vector is touched only
    // under the lock. The bytes are copied because the buffer belongs to the caller.
    void DuplexAudioData(int session, const BYTE* bytes, DWORD size) override {
        std::lock_guard<std::mutex> g(soundLock);
        EXPECT_EQ(session, 7);
        sound.emplace_back(bytes, bytes + size);
    }
    // Gives a locked count that is suitable as a pump condition while sound is still arriving.
    size_t SoundBlocks() {
        std::lock_guard<std::mutex> g(soundLock);
        return sound.size();
    }
    DWORD Search(int, int year, int, int month, int day, int) override {
        // A date search has no hour, so -1 marks the field as not applicable. Month and day are
        // kept as sent, including the 255 that asks for all of them.
        requests.push_back({RIFA_KIND_DATE, year, month, day, -1});
        return RIFA_OK;
    }
    DWORD SearchVideo(int, int year, int, int month, int day, int hour, DWORD value, int) override {
        lastValue = value;
        requests.push_back({RIFA_KIND_VIDEO, year, month, day, hour});
        return RIFA_OK;
    }
    DWORD SearchAudio(int, int year, int, int month, int day, int hour, DWORD, int) override {
        requests.push_back({RIFA_KIND_AUDIO, year, month, day, hour});
        return RIFA_OK;
    }
    // The scripted answer is given whichever session asks. It stays in place until a test replaces
    // it, so a stale one would be served again.
    bool GetDateAnswer(int, RIFA_DATE_ANSWER* a) override {
        *a = date;
        return true;
    }
    bool GetHourAnswer(int, DWORD, RIFA_HOUR_ANSWER* a) override {
        *a = hour;
        return true;
    }
    // Channels count from 1, so 1 and 3 running give bits 0 and 2 of the live mask, which is 0x5.
    bool LiveVideoIsStart(int, int channel) override { return channel == 1 || channel == 3; }

    std::vector<Request> requests;
    RIFA_DATE_ANSWER date;
    RIFA_HOUR_ANSWER hour;
    DWORD lastValue = 0;
    int disconnects = 0;
    BYTE model[2] = {'X', 'X'};
    RifaDataCallback data = nullptr;
    bool others = false;
    std::mutex soundLock;
    std::vector<std::vector<BYTE>> sound;
};

class Rifa : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(AfxWinInit());
        // The SDK is installed before the control exists and the window is set before Connect, so
        // that callbacks and results have somewhere to go from the first call on.
        SetRifaSdk(&sdk_);
        ASSERT_TRUE(window_.CreateEx(0, nullptr, "cooperative", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
        rifa_ = CreateRifaControl();
        rifa_->SetCooperativeWindow(window_.m_hWnd);
        ASSERT_EQ(rifa_->GetCooperativeWindow(), window_.m_hWnd);
        ASSERT_EQ(rifa_->Connect("10.0.0.5", 9000, "admin", "1234", 2), 7);
    }
    void TearDown() override {
        // The control goes first, while the window and the SDK it works with are still there.
        DestroyRifaControl();
        window_.DestroyWindow();
        SetRifaSdk(nullptr);
        unsetenv("TZ");
        tzset();
    }
    // Delivers a result of the last request: success (5024) or failure (5025).
    void Answer(DWORD kind, bool ok) {
        // SendMessage returns only after the adapter has handled the result, so any follow-up
        // request is already recorded when Answer returns, and the structure on the stack lives
        // long enough. A success carries no result code, while a failure carries RIFA_FAILED.
        if (ok) {
            RIFA_RESULT_NOTICE n{7, kind};
            window_.SendMessage(WM_RIFA_RESULT, reinterpret_cast<WPARAM>(&n), 0);
        } else {
            RIFA_RESULT r{7, kind, RIFA_FAILED};
            window_.SendMessage(WM_RIFA_ERROR, reinterpret_cast<WPARAM>(&r), 0);
        }
    }
    // Copies the keys in list order, so one comparison checks both the contents and the sorting of
    // the session's dates.
    std::vector<RifaKey> Keys() {
        std::vector<RifaKey> out;
        const CRifaDateList& l = rifa_->FindSession(7)->dates;
        for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.At(i).key);
        return out;
    }
    ScriptedSdk sdk_;
    Cooperative window_;
    CRifaControl* rifa_ = nullptr;
};

TEST(RifaDefault, ConnectsNothingAndKeepsOneInstance) {
    SetRifaSdk(nullptr);
    CRifaControl* a = CreateRifaControl();
    // The default SDK answers with a negative session, where a working one gives a number such as
    // 7.
    EXPECT_LT(a->Connect("10.0.0.5", 9000, "admin", "1234", 2), 0);
    EXPECT_EQ(CreateRifaControl(), a) << "the second creation keeps the first";
    EXPECT_EQ(GetRifaControl(), a);
    DestroyRifaControl();
    EXPECT_EQ(GetRifaControl(), nullptr);
}

TEST(RifaDates, ListKeysAndOrder) {
    CRifaDateList l;
    l.InsertAt(0, RifaDateEntry{{2010, 5, 3, -1}, {}, {}});
    // Position 9 lies far beyond a list of one entry, and the entry is appended, so Find below
    // gives 1.
    l.InsertAt(9, RifaDateEntry{{2011, 1, -1, -1}, {}, {}});
    // Contains takes -1 as an open field: the year alone, or the year and month, match an entry
    // filed under 3 May 2010. A key of nothing but -1 matches nothing, and an hour is not found
    // under an entry that knows only its day.
    EXPECT_TRUE(l.Contains({2010, -1, -1, -1}));
    EXPECT_TRUE(l.Contains({2010, 5, -1, -1}));
    EXPECT_TRUE(l.Contains({2010, 5, 3, -1}));
    EXPECT_FALSE(l.Contains({2010, 5, 4, -1}));
    EXPECT_FALSE(l.Contains({-1, -1, -1, -1}));
    EXPECT_FALSE(l.Contains({2010, 5, 3, 7}));
    EXPECT_EQ(l.Find({2011, 1, -1, -1}), 1);
    // June 2010 sorts after 3 May 2010 and before January 2011, so it belongs at position 1. A key
    // later than every entry gives -1, which means to append.
    EXPECT_EQ(l.FindInsertPos({2010, 6, -1, -1}), 1);
    EXPECT_EQ(l.FindInsertPos({2012, 1, -1, -1}), -1);
    EXPECT_EQ(l.GetHead(), (RifaKey{2010, 5, 3, -1}));
    EXPECT_EQ(l.GetTail(), (RifaKey{2011, 1, -1, -1}));
}

// The recorder's years, months and days, then one day's hours.
TEST_F(Rifa, YearToHourSearch) {
    ASSERT_TRUE(rifa_->StartDateSearch(7));
    ASSERT_EQ(sdk_.requests.size(), 1u);
    // The search starts at the first year the device reported, and 255 asks for all its months at
    // once.
    EXPECT_EQ(sdk_.requests[0].year, 2026);
    EXPECT_EQ(sdk_.requests[0].month, 255);
    // 2026: nothing; 2027: months 3 and 5; 2028 fails.
    sdk_.date = {2026, -1, -1, {}};
    Answer(RIFA_KIND_DATE, true);
    ASSERT_EQ(sdk_.requests.back().year, 2027);
    // Each month found becomes an entry whose day and hour are still -1. Those open entries are
    // what the later steps refine.
    sdk_.date = {2027, -1, -1, {3, 5}};
    Answer(RIFA_KIND_DATE, true);
    EXPECT_EQ(Keys(), (std::vector<RifaKey>{{2027, 3, -1, -1}, {2027, 5, -1, -1}}));
    ASSERT_EQ(sdk_.requests.back().year, 2028);
    sdk_.date = {2028, -1, -1, {}};
    // The failure in 2028, past the last year the device reported, ends the pass over the years
    // but not the search, which goes on to the days of the first month.
    Answer(RIFA_KIND_DATE, false);
    // The first month refined: days 2 and 9 in its place.
    ASSERT_EQ(sdk_.requests.back().month, 3);
    EXPECT_EQ(sdk_.requests.back().day, 255);
    sdk_.date = {2027, 3, -1, {2, 9}};
    Answer(RIFA_KIND_DATE, true);
    // The two days take the place of the open March entry, and the untouched May entry moves back
    // by one. The next request is for May, the first entry that is still open.
    EXPECT_EQ(Keys(), (std::vector<RifaKey>{{2027, 3, 2, -1}, {2027, 3, 9, -1}, {2027, 5, -1, -1}}));
    ASSERT_EQ(sdk_.requests.back().month, 5);
    sdk_.date = {2027, 5, -1, {1}};
    EXPECT_TRUE(window_.results.empty()) << "every step that asks again is swallowed";
    Answer(RIFA_KIND_DATE, true);
    EXPECT_EQ(Keys(), (std::vector<RifaKey>{{2027, 3, 2, -1}, {2027, 3, 9, -1}, {2027, 5, 1, -1}}));
    ASSERT_EQ(window_.results.size(), 1u) << "the end passes on";
    EXPECT_EQ(window_.results[0].message, WM_RIFA_RESULT);
    EXPECT_EQ(window_.results[0].result, RIFA_OK);

    // The 9th, all hours: 23 down to 0; hours 10 and 11 recorded.
    sdk_.requests.clear();
    // An hour of -1 asks for the whole day. The adapter sends one request at a time and the next
    // only after an answer, so the loop checks each request before it replies.
    EXPECT_EQ(rifa_->SearchDate(7, 2027, 3, 9, -1, 0x55), 1);
    EXPECT_EQ(sdk_.lastValue, 0x55u);
    for (int h = 23; h >= 0; --h) {
        ASSERT_EQ(sdk_.requests.back().kind, RIFA_KIND_VIDEO);
        ASSERT_EQ(sdk_.requests.back().hour, h);
        // Cleared for each hour, or the records of hour 11 would be handed out again for the hours
        // below it.
        sdk_.hour = {};
        if (h == 10 || h == 11) {
            const time_t t = Utc(2027, 3, 9, h);
            // The index counts from 0, so channels[1] comes out as camera 2 in the date list.
            sdk_.hour.channels[1] = {Minute(t, t + 60), Minute(t + 60, t + 120)};
        }
        // An hour without records is answered as a failure. That must not stop the run, which goes
        // on down to hour 0.
        Answer(RIFA_KIND_VIDEO, h == 10 || h == 11);
    }
    EXPECT_EQ(sdk_.requests.size(), 24u) << "no sound search for a whole day";
    // The open entry for the 9th is replaced by its two recorded hours. They stand in ascending
    // order although they were found from 23 downwards.
    EXPECT_EQ(Keys(), (std::vector<RifaKey>{{2027, 3, 2, -1}, {2027, 3, 9, 10}, {2027, 3, 9, 11}, {2027, 5, 1, -1}}));
    ASSERT_EQ(window_.results.size(), 2u);
    // Hour 0 itself failed, yet the whole-day search ends as a success.
    EXPECT_EQ(window_.results[1].message, WM_RIFA_RESULT);
    const RifaDateEntry& ten = rifa_->FindSession(7)->dates.At(1);
    ASSERT_EQ(ten.video.size(), 1u);
    EXPECT_EQ(ten.video[0].camera, 2);
    EXPECT_EQ(ten.video[0].minutes[1].end, static_cast<DWORD>(Utc(2027, 3, 9, 10, 2)));

    // One hour (30 is taken as 23) with its sound.
    sdk_.requests.clear();
    // A single hour is searched in two steps, video and then sound, and the window hears of it
    // once, after the second.
    EXPECT_EQ(rifa_->SearchDate(7, 2027, 3, 2, 30, 1), 1);
    EXPECT_EQ(sdk_.requests.back().hour, 23);
    Answer(RIFA_KIND_VIDEO, true);
    ASSERT_EQ(sdk_.requests.back().kind, RIFA_KIND_AUDIO);
    Answer(RIFA_KIND_AUDIO, true);
    ASSERT_EQ(window_.results.size(), 3u);
    EXPECT_EQ(window_.results[2].result, RIFA_OK);
}

// A single hour whose video search fails: the window hears of the failure.
TEST_F(Rifa, FailedSingleHourEndsAs5025) {
    // The video failure ends the search at once: the window gets the kind and the code of the
    // video step.
    EXPECT_EQ(rifa_->SearchDate(7, 2027, 3, 2, 14, 1), 1);
    Answer(RIFA_KIND_VIDEO, false);
    ASSERT_EQ(window_.results.size(), 1u);
    EXPECT_EQ(window_.results[0].message, WM_RIFA_ERROR);
    EXPECT_EQ(window_.results[0].kind, RIFA_KIND_VIDEO);
    EXPECT_EQ(window_.results[0].result, RIFA_FAILED);
    EXPECT_EQ(rifa_->SearchDate(99, 2027, 3, 2, 14, 1), 0) << "an unknown session";
}

TEST_F(Rifa, ResultsTakenFirstAndPassedOn) {
    // A result the dispatcher turns into a failure reaches the window as 5025.
    RIFA_RESULT_NOTICE n{99, RIFA_KIND_DATE};
    window_.SendMessage(WM_RIFA_RESULT, reinterpret_cast<WPARAM>(&n), 0);
    ASSERT_EQ(window_.results.size(), 1u);
    EXPECT_EQ(window_.results[0].message, WM_RIFA_ERROR);
    // Live start with channels 1 and 3 running.
    RIFA_RESULT_NOTICE live{7, RIFA_KIND_LIVE_VIDEO_START};
    window_.SendMessage(WM_RIFA_RESULT, reinterpret_cast<WPARAM>(&live), 0);
    // The notice names no channel. The adapter finds the mask by asking the SDK which channels
    // run, so a stop notice leaves 0x5 as long as 1 and 3 still do.
    EXPECT_EQ(rifa_->FindSession(7)->liveVideo, 0x5u);
    RIFA_RESULT_NOTICE stop{7, RIFA_KIND_LIVE_VIDEO_STOP};
    window_.SendMessage(WM_RIFA_RESULT, reinterpret_cast<WPARAM>(&stop), 0);
    EXPECT_EQ(rifa_->FindSession(7)->liveVideo, 0x5u) << "1 and 3 still run";
    // A disconnection removes the session.
    RIFA_RESULT_NOTICE gone{7, RIFA_KIND_DISCONNECTED};
    window_.SendMessage(WM_RIFA_RESULT, reinterpret_cast<WPARAM>(&gone), 0);
    // The session object is gone at this point, so a pointer taken from FindSession earlier must
    // not be used after a disconnection.
    EXPECT_EQ(rifa_->FindSession(7), nullptr);
}

TEST_F(Rifa, FramesResentInTheStreamFormat) {
    rifa_->SetZone(540, 0);
    // One buffer serves all the frames below and is as large as the largest of them, the 1,003
    // bytes of the last sound frame.
    std::vector<BYTE> data(1003, 0x11);
    RIFA_FRAME f{};
    f.channel = 2;
    f.year = 2027;
    f.month = 3;
    f.day = 9;
    f.hour = 10;
    f.millisecond = 120;
    f.flags = 0x02 | 0x08;
    f.value = 0x1234;
    f.size = 500;
    f.data = data.data();
    f.type = 1;
    f.key = 1;
    // The session travels in wParam and the frame in lParam. The frame is handled before
    // SendMessage returns, so f can be changed and sent again.
    window_.SendMessage(WM_RIFA_LIVE_FRAME, 7, reinterpret_cast<LPARAM>(&f));
    ASSERT_EQ(window_.streams.size(), 1u);
    EXPECT_EQ(window_.streams[0].code, 0x30007u);
    EXPECT_EQ(window_.streams[0].d.dwCodec, 8u) << "type 1";
    EXPECT_EQ(window_.streams[0].d.wFlags, 9);
    EXPECT_EQ(window_.streams[0].d.wChannel, 2);
    // The frame's 10:00 is not shifted by the zone of 540 minutes, which travels beside it in
    // nZone.
    EXPECT_EQ(window_.streams[0].d.dwTime, static_cast<DWORD>(Utc(2027, 3, 9, 10)));
    EXPECT_EQ(window_.streams[0].d.nZone, 540);
    f.type = 3;
    // The type decides the codec and the message decides the stream code: recorded frames carry
    // 0x30004 where live ones carry 0x30007. A type without a codec sends nothing, so the count
    // stays at 1.
    window_.SendMessage(WM_RIFA_RECORDED_FRAME, 7, reinterpret_cast<LPARAM>(&f));
    EXPECT_EQ(window_.streams.size(), 1u) << "type 3 is dropped";
    f.type = 2;
    window_.SendMessage(WM_RIFA_RECORDED_FRAME, 7, reinterpret_cast<LPARAM>(&f));
    EXPECT_EQ(window_.streams.back().code, 0x30004u);
    EXPECT_EQ(window_.streams.back().d.dwCodec, 28u);
    // Sound: five parts, the last with what is left over.
    window_.streams.clear();
    f.type = 4;
    f.size = 1000;
    window_.SendMessage(WM_RIFA_AUDIO_FRAME, 7, reinterpret_cast<LPARAM>(&f));
    ASSERT_EQ(window_.streams.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(window_.streams[i].code, 0x30103u);
        EXPECT_EQ(window_.streams[i].d.dwLength, 200u);
        EXPECT_EQ(window_.streams[i].d.dwCodec, 0x30003u);
        // The same channel value of 2 stays 2 for video but becomes 3 for sound.
        EXPECT_EQ(window_.streams[i].d.wChannel, 3);
        // The parts point into the frame's own buffer at steps of 200 bytes; nothing is copied, so
        // they are good only during the message.
        EXPECT_EQ(window_.streams[i].data, data.data() + i * 200);
    }
    window_.streams.clear();
    f.size = 1003;
    window_.SendMessage(WM_RIFA_AUDIO_FRAME, 7, reinterpret_cast<LPARAM>(&f));
    ASSERT_EQ(window_.streams.size(), 5u);
    DWORD total = 0;
    for (const auto& s : window_.streams) total += s.d.dwLength;
    EXPECT_EQ(total, 1003u) << "no byte dropped";
    // 1003 / 5 is 200, so four parts take 800 bytes and the last takes the remaining 203.
    EXPECT_EQ(window_.streams[4].d.dwLength, 203u);
}

// The data callback runs on the SDK's thread: each block is copied (the SDK
// reuses its buffer), queued while at most 64 wait and announced to the
// cooperative window through the message thread.
TEST_F(Rifa, DataCallbackBlocksQueuedAndAnnounced) {
    ASSERT_NE(sdk_.data, nullptr) << "data mode 0 queues";
    EXPECT_FALSE(sdk_.others);
    std::thread sdkThread([&] {
        std::vector<BYTE> buffer(300);
        for (int i = 0; i < 70; ++i) {
            // The one buffer is refilled for each block and overwritten with 0xEE at the end. A
            // queue that kept the pointer instead of a copy would show the wrong bytes below.
            std::fill(buffer.begin(), buffer.end(), static_cast<BYTE>(i));
            RIFA_DATA_RECORD r{};
            r.bytes0[0] = static_cast<BYTE>(0x40 + i);
            r.size = static_cast<DWORD>(100 + i);
            r.data = buffer.data();
            sdk_.data(static_cast<DWORD>(i), 0x55, &r);
        }
        std::fill(buffer.begin(), buffer.end(), 0xEE);
    });
    // The test thread waits here without pumping, so the callback must not wait for the message
    // thread, or neither thread would go on.
    sdkThread.join();
    // A block is accepted while the queue holds at most 64, so the 65th still goes in and the last
    // 5 of the 70 are dropped without a notice.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return window_.queuedNotices == 65; }, 1200));
    ASSERT_EQ(rifa_->GetQueuedCount(), 65) << "blocks beyond 64 waiting are dropped";
    for (int i = 0; i < 65; ++i) {
        auto b = rifa_->TakeQueued();
        // Blocks come out in the order they went in, and number i has a size, first byte and fill
        // of its own, so a mix-up between blocks would show.
        ASSERT_TRUE(b);
        EXPECT_EQ(b->value1, static_cast<DWORD>(i));
        EXPECT_EQ(b->value2, 0x55u);
        EXPECT_EQ(b->record.bytes0[0], 0x40 + i);
        ASSERT_EQ(b->record.size, static_cast<DWORD>(100 + i));
        EXPECT_EQ(b->record.data, b->data.data()) << "the record points at the block's own data";
        EXPECT_EQ(b->data, std::vector<BYTE>(static_cast<size_t>(100 + i), static_cast<BYTE>(i)));
    }
    EXPECT_FALSE(rifa_->TakeQueued());
    // Data mode 1: no data callback, the other two set.
    rifa_->SetDataMode(1);
    EXPECT_EQ(sdk_.data, nullptr);
    EXPECT_TRUE(sdk_.others);
}

// Two-way sound: ready (52) opens the sound input at 8 kHz 16-bit mono with
// three buffers of 3,200 bytes (2,560 for 'M' 'V' models); every whole
// buffer goes to the session, on and on; ended (53) closes the input.
TEST_F(Rifa, DuplexSoundRecordedUntilEnded) {
    // Selects the null sound device, which needs no hardware and takes its input from Feed. It has
    // to be set before the first ready notice opens the input.
    setenv("ZYV_AUDIO", "null", 1);
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "M V" : "other model");
        zyv::nullaudio::Reset();
        // Set before the ready notice, since the model decides the buffer size. Both letters are
        // replaced in each pass, so the first pass does not match.
        sdk_.model[0] = small ? 'M' : 'X';
        sdk_.model[1] = small ? 'V' : 'X';
        {
            std::lock_guard<std::mutex> g(sdk_.soundLock);
            sdk_.sound.clear();
        }
        Answer(RIFA_KIND_DUPLEX_READY, true);
        ASSERT_TRUE(rifa_->DuplexAudio().IsOpen());
        EXPECT_EQ(zyv::nullaudio::OpenInputs(), 1);
        const DWORD size = small ? 2560 : 3200;
        EXPECT_EQ(rifa_->DuplexAudio().GetBufferSize(), size);
        EXPECT_EQ(rifa_->DuplexAudio().GetSession(), 7);
        // Ten buffers' worth: more than the three first queued.
        std::vector<BYTE> spoken(size * 10);
        // Neighbouring bytes differ, so a byte lost or doubled between two buffers shifts the rest
        // and fails the comparison with what was sent.
        for (size_t i = 0; i < spoken.size(); ++i) spoken[i] = static_cast<BYTE>(i * 7 + 1);
        zyv::nullaudio::Feed(spoken.data(), spoken.size());
        // Sound goes out only as buffers are filled and handed back, so messages are pumped until
        // all ten blocks have reached the SDK.
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return sdk_.SoundBlocks() == 10; }, 1200));
        {
            std::lock_guard<std::mutex> g(sdk_.soundLock);
            std::vector<BYTE> sent;
            for (const auto& b : sdk_.sound) {
                EXPECT_EQ(b.size(), size);
                sent.insert(sent.end(), b.begin(), b.end());
            }
            // The blocks joined together must equal the input, which shows that buffers are used
            // again in order and without a gap after the first three.
            EXPECT_EQ(sent, spoken);
        }
        // A second ready while capturing opens nothing more; a part buffer
        // left at the end is not sent.
        Answer(RIFA_KIND_DUPLEX_READY, true);
        EXPECT_EQ(zyv::nullaudio::OpenInputs(), 1);
        zyv::nullaudio::Feed(spoken.data(), 100);
        Answer(RIFA_KIND_DUPLEX_END, true);
        EXPECT_FALSE(rifa_->DuplexAudio().IsOpen());
        // Closing also forgets the session, with -1 meaning none, and the count of 10 below shows
        // that the 100 loose bytes were not sent.
        EXPECT_EQ(rifa_->DuplexAudio().GetSession(), -1);
        EXPECT_EQ(zyv::nullaudio::OpenInputs(), 0);
        EXPECT_EQ(sdk_.SoundBlocks(), 10u);
    }
    // A failed ready opens nothing.
    Answer(RIFA_KIND_DUPLEX_READY, false);
    EXPECT_FALSE(rifa_->DuplexAudio().IsOpen());
    zyv::nullaudio::Reset();
}

TEST(RifaTimeline, SegmentsOfMinuteRecords) {
    // The low word, 0x3C21, is what each segment carries as its zone.
    const DWORD zone[3] = {0x00003C21, 0, 0};
    CRifaTimelineBuilder b(zone, nullptr);
    const time_t t = Utc(2027, 3, 9, 10);
    RifaDateEntry e;
    e.video.push_back({2, {Minute(t, t + 60), Minute(t + 60, t + 120)}});
    // Bit 1 of the mask selects camera 2. The two zeros leave the time range open.
    b.AddChannelRecords(e, 0x2, true, 0, 0);
    ASSERT_EQ(b.Segments().size(), 2u) << "adjacent records: one interval";
    // An interval yields a segment with 0x20001 at its start and one with 0x20003 at its end. The
    // two records meet at t + 60, so nothing is emitted there.
    EXPECT_EQ(b.Segments()[0].code, 0x20001u);
    EXPECT_EQ(b.Segments()[0].time, static_cast<DWORD>(t));
    EXPECT_EQ(b.Segments()[0].camera, 2u);
    EXPECT_EQ(b.Segments()[0].zone, 0x3C21);
    EXPECT_EQ(b.Segments()[1].code, 0x20003u);
    EXPECT_EQ(b.Segments()[1].time, static_cast<DWORD>(t + 120));

    // Ten minutes, an event of kind 2 in minutes 3-5, a gap after minute 8.
    RifaDateEntry ten;
    RifaChannelRecords ch{1, {}};
    for (int m = 0; m < 10; ++m) {
        // Records 8 and 9 start 30 seconds late: record 7 ends at 480 and record 8 begins at 510,
        // which splits the recording in two.
        const time_t s = t + m * 60 + (m >= 8 ? 30 : 0);
        ch.minutes.push_back(Minute(s, s + 60, (m >= 3 && m <= 5) ? 0x02 : 0));
    }
    ten.video.push_back(ch);
    b.AddChannelRecords(ten, 0x1, true, 0, 0);
    std::vector<std::pair<DWORD, DWORD>> got;
    for (const auto& s : b.Segments()) got.emplace_back(s.code, s.time - static_cast<DWORD>(t));
    // Times are seconds after t. The recording opens at 0 and closes at 480, then runs again from
    // 510 to 630. The flagged records cover 180 to 360: 0x20004 comes at their start and 0x20002
    // at 300, where the last of them begins, while 0x20006 follows at 420, a minute after they
    // end.
    EXPECT_EQ(got, (std::vector<std::pair<DWORD, DWORD>>{{0x20001, 0},
                                                          {0x20004, 180},
                                                          {0x20002, 300},
                                                          {0x20006, 420},
                                                          {0x20003, 480},
                                                          {0x20001, 510},
                                                          {0x20003, 630}}));
    // A camera outside the mask, and records before the from-time, give nothing.
    b.AddChannelRecords(ten, 0x2, true, 0, 0);
    // Each call starts from an empty list, so the seven segments of the call before are gone even
    // when nothing new is added.
    EXPECT_TRUE(b.Segments().empty());
    // The from-time lies an hour after t, and the last record ends at t + 630.
    b.AddChannelRecords(ten, 0x1, true, static_cast<DWORD>(t + 3600), 0);
    EXPECT_TRUE(b.Segments().empty());
}

}  // namespace

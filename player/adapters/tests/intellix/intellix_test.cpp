// The Intellix adapter against a scripted Intellix library and a fake view:
// the recorded range, the month's calendar and its day bounds, event log
// pages of 100 and 99 entries, the event states, the fetch thread's pictures
// and sound, a thread stuck in the library stopped within a bounded wait,
// the backup notices, and the default library that opens nothing.
#include <playeradapters/IntellixControl.h>

#include "FakeHost.h"

#include <zyvtest/Pump.h>

#include <mfc/app.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

namespace {

// timegm reads the fields as UTC whatever TZ says, so expected times do not depend on the machine.
// struct tm counts years from 1900 and months from 0: January 2027 becomes 127 and 0.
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

// The channel counts from 0, so camera 2 is channel 1. The defaults describe an event that begins,
// class 16 with code 1. The time is converted by the adapter's own MakeDvrTime, so tests that
// compare it with Utc() need TZ set to UTC.
DVR_LOG_ENTRY Entry(time_t t, int channel, WORD cls = 16, WORD code = 1, WORD source = 0) {
    DVR_LOG_ENTRY e{};
    e.time = CIntellixControl::MakeDvrTime(t);
    e.dwChannel = static_cast<DWORD>(channel);
    e.wClass = cls;
    e.wCode = code;
    e.wSource = source;
    return e;
}

// A library driven by the test: the logs function answers log queries, the frames queue feeds the
// fetch thread, and counters record the rest. The queue is guarded by the lock, and the fields
// that the fetch path touches outside it are atomic.
class ScriptedSdk : public IIntellixSdk {
public:
    struct LogCall {
        int kind, order, limit;
        time_t from, to;
    };
    int dvrOpen(const char*, int port, const char*, const char*, HWND, int timeout) override {
        openTimeout = timeout;
        return openResult;
    }
    int dvrGetLog(int, const DVR_DATETIME* from, const DVR_DATETIME* to, int kind, int order, BYTE** result,
                  int limit) override {
        // Stored before logs is asked, so a query that fails is still listed, and calls.back() is
        // the query being answered.
        calls.push_back({kind, order, limit, CIntellixControl::DvrTimeToLocal(*from), CIntellixControl::DvrTimeToLocal(*to)});
        std::vector<DVR_LOG_ENTRY> entries;
        // A failure returns before anything is allocated: result stays untouched and there is no
        // block to free.
        if (!logs(calls.back(), &entries)) return 1;
        // Lays out the block as the adapter reads it, with a 4-byte count at one offset and the
        // entries packed from another. The trailing () zeroes the bytes between them.
        BYTE* block = new BYTE[DVR_LOG_ENTRIES_OFFSET + entries.size() * sizeof(DVR_LOG_ENTRY)]();
        const DWORD n = static_cast<DWORD>(entries.size());
        std::memcpy(block + DVR_LOG_COUNT_OFFSET, &n, 4);
        // An empty vector may give a null data pointer, which memcpy must not receive even for 0
        // bytes.
        if (n) std::memcpy(block + DVR_LOG_ENTRIES_OFFSET, entries.data(), n * sizeof(DVR_LOG_ENTRY));
        // Goes up for each block handed out and down in dvrFreeMemory, so TearDown finds 0 if each
        // one came back exactly once.
        ++blocks;
        *result = block;
        return 0;
    }
    void dvrFreeMemory(BYTE* block) override {
        // Must be the array form, matching the new[] in dvrGetLog.
        delete[] block;
        --blocks;
    }
    int dvrPlaySearchStream(int, const DVR_DATETIME*, const DVR_DATETIME*, int, int, int, int) override {
        ++plays;
        return playResult;
    }
    void dvrStopStream(int) override { ++streamStops; }
    int dvrGetFrame(int, BYTE* buffer, DVR_FRAME_INFO* info, int, int, int) override {
        if (blockFetchMs > 0) {
            insideFetch = true;
            // exchange(0) takes the delay and clears it in one step, so one fetch is held up and
            // later ones run freely. The lock is not held during the sleep, so AddFrame and
            // FramesLeft do not wait for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(blockFetchMs.exchange(0)));
            insideFetch = false;
        }
        std::lock_guard<std::mutex> g(lock);
        // An empty queue also returns 0 and leaves buffer and info as they were, so the return
        // value alone does not tell a picture from none.
        if (frames.empty()) return 0;
        *info = frames.front().first;
        // The caller's buffer must hold the whole frame; a 352 x 240 picture takes 352 * 240 * 4 =
        // 337920 bytes.
        std::memcpy(buffer, frames.front().second.data(), frames.front().second.size());
        frames.pop_front();
        return 0;
    }
    void dvrStopSearchBackup(int) override { ++backupStops; }
    void ilAudioCreate(int a, int b, int c, int d) override { audioCreated = {a, b, c, d}; }
    void ilAudioSetVolume(int l, int r) override { volume = {l, r}; }
    void ilAudioPlay(const BYTE*, DWORD size, int) override { audioBytes += size; }

    // Type 10 is sound and gets 320 bytes whatever the size given. Other types get four bytes per
    // pixel, so w and h must not be 0, because first is written into byte 0.
    void AddFrame(int channel, int type, time_t t, int w, int h, BYTE first) {
        DVR_FRAME_INFO info{};
        info.byChannel = static_cast<BYTE>(channel);
        info.byFrameType = static_cast<BYTE>(type);
        info.wWidth = static_cast<WORD>(w);
        info.wHeight = static_cast<WORD>(h);
        std::vector<BYTE> data(type == 10 ? 320 : static_cast<size_t>(w) * h * 4, 0);
        data[0] = first;
        info.dwDataSize = static_cast<DWORD>(data.size());
        info.time = CIntellixControl::MakeDvrTime(t);
        std::lock_guard<std::mutex> g(lock);
        // The data is built before the lock is taken and then moved in, so the fetch thread is
        // held up only for the queue step.
        frames.emplace_back(info, std::move(data));
    }
    size_t FramesLeft() {
        std::lock_guard<std::mutex> g(lock);
        return frames.size();
    }

    int openResult = 0, playResult = 0, openTimeout = 0;
    // Unless a test replaces it, a log query succeeds with no entries.
    std::function<bool(const LogCall&, std::vector<DVR_LOG_ENTRY>*)> logs = [](const LogCall&, auto*) { return true; };
    std::vector<LogCall> calls;
    int blocks = 0, plays = 0, streamStops = 0, backupStops = 0;
    std::atomic<int> blockFetchMs{0};
    std::atomic<bool> insideFetch{false};
    std::atomic<DWORD> audioBytes{0};
    std::vector<int> audioCreated;
    std::pair<int, int> volume{};
    std::mutex lock;
    std::deque<std::pair<DVR_FRAME_INFO, std::vector<BYTE>>> frames;
};

// Sets up one adapter between the scripted library and the fake view. control_ is the last member,
// so even without TearDown it would be destroyed before the library and host it points to.
class Intellix : public ::testing::Test {
protected:
    void SetUp() override {
        // The adapter converts through local time, so the zone is fixed to UTC to make its results
        // match Utc(). tzset makes the C library take up the change.
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(AfxWinInit());
        // The library is put in place before the control is made, so the control never starts on
        // the default one.
        SetIntellixSdk(&sdk_);
        control_ = std::make_unique<CIntellixControl>();
        control_->SetHost(&host_);
        ASSERT_TRUE(control_->CreateHidden(nullptr));
    }
    void TearDown() override {
        // The control goes first, while its library and host still exist. The global library
        // pointer is then reset because sdk_ ends with this test, and the block count is read last
        // so that blocks freed by the destructor are included.
        control_.reset();
        SetIntellixSdk(nullptr);
        EXPECT_EQ(sdk_.blocks, 0) << "every log block freed";
        unsetenv("TZ");
        tzset();
    }
    bool Pump(const std::function<bool()>& done, int seconds = 30) {
        // The second argument is the seconds times 40, so the default of 30 passes 1200.
        return zyvtest::PumpMessagesUntil(done, seconds * 40);
    }
    ScriptedSdk sdk_;
    fakehost::Host host_;
    std::unique_ptr<CIntellixControl> control_;
};

TEST(IntellixRecords, SizesAndOffsets) {
    // ScriptedSdk copies these records byte for byte into the blocks and frames the adapter reads,
    // so a change of size would move the fields that follow.
    EXPECT_EQ(sizeof(DVR_DATETIME), 20u);
    EXPECT_EQ(sizeof(DVR_FRAME_INFO), 48u);
    EXPECT_EQ(sizeof(DVR_LOG_ENTRY), 104u);
}

TEST(IntellixTimes, MakeDvrTime) {
    setenv("TZ", "UTC", 1);
    tzset();
    const DVR_DATETIME d = CIntellixControl::MakeDvrTime(Utc(2027, 3, 14, 15, 9, 26));
    EXPECT_EQ(d.wYear, 2027);
    EXPECT_EQ(d.byMonth, 3);
    EXPECT_EQ(d.byDay, 14);
    EXPECT_EQ(d.byHour, 15);
    EXPECT_EQ(d.byMinute, 9);
    EXPECT_EQ(d.bySecond, 26);
    EXPECT_EQ(CIntellixControl::DvrTimeToLocal(d), Utc(2027, 3, 14, 15, 9, 26));
    // -1 means no time: the date fields become 0 and the time fields 255, which midnight with its
    // zeros cannot be confused with.
    const DVR_DATETIME none = CIntellixControl::MakeDvrTime(-1);
    EXPECT_EQ(none.wYear, 0);
    EXPECT_EQ(none.byMonth, 0);
    EXPECT_EQ(none.byDay, 0);
    EXPECT_EQ(none.byHour, 255);
    EXPECT_EQ(none.byMinute, 255);
    EXPECT_EQ(none.bySecond, 255);
    unsetenv("TZ");
    tzset();
}

// States run in threes, 0x20001 to 0x20003 for source 0 and 0x20004 to 0x20006 for source 4. Code
// 1 gives the first of a group, 0x8000 the middle one and 2 the last.
TEST(IntellixStates, EntriesAndTheirPairs) {
    DWORD marker = 0;
    EXPECT_EQ(CIntellixControl::NextEventState(0, Entry(0, 0, 16, 1, 4), &marker), 0x20004u);
    // One marker variable goes through all these calls: it is 1 after the source 4 event begins
    // and back to 0 once that event ends.
    EXPECT_EQ(marker, 1u);
    EXPECT_EQ(CIntellixControl::NextEventState(0, Entry(0, 0, 16, 1, 0), &marker), 0x20001u);
    EXPECT_EQ(CIntellixControl::NextEventState(0x20004, Entry(0, 0, 16, 2, 4), &marker), 0x20006u);
    EXPECT_EQ(marker, 0u);
    EXPECT_EQ(CIntellixControl::NextEventState(0x20001, Entry(0, 0, 16, 2, 0), &marker), 0x20003u);
    EXPECT_EQ(CIntellixControl::NextEventState(0x20001, Entry(0, 0, 16, 0x8000), &marker), 0x20002u);
    // With no earlier state, 0x8000 gives the middle state of the first group; from 0x20004 it
    // stays in the second group and gives 0x20005.
    EXPECT_EQ(CIntellixControl::NextEventState(0, Entry(0, 0, 16, 0x8000), &marker), 0x20002u);
    EXPECT_EQ(CIntellixControl::NextEventState(0x20004, Entry(0, 0, 16, 0x8000), &marker), 0x20005u);
    // An event that has ended stays ended: 0x8000 leaves the last state of either group unchanged.
    EXPECT_EQ(CIntellixControl::NextEventState(0x20003, Entry(0, 0, 16, 0x8000), &marker), 0x20003u);
    EXPECT_EQ(CIntellixControl::NextEventState(0x20006, Entry(0, 0, 16, 0x8000), &marker), 0x20006u);
    // Class 1 has codes of its own, 16 for the first state and 32 for the last.
    EXPECT_EQ(CIntellixControl::NextEventState(0, Entry(0, 0, 1, 16), &marker), 0x20001u);
    EXPECT_EQ(CIntellixControl::NextEventState(0, Entry(0, 0, 1, 32), &marker), 0x20003u);
    EXPECT_EQ(CIntellixControl::NextEventState(0x20005, Entry(0, 0, 7, 1), &marker), 0x20005u) << "other classes";
    int kind = 0, phase = 0;
    // In these cases the phase is the state's low part modulo 3: 0xB is 11 and gives 2, 6 gives 0
    // and 7 gives 1. The flag changes the kind for 0x2000B, 7 without it and 4 with it.
    ASSERT_TRUE(CIntellixControl::EventPairOf(0x2000B, false, &kind, &phase));
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(phase, 2);
    ASSERT_TRUE(CIntellixControl::EventPairOf(0x2000B, true, &kind, &phase));
    EXPECT_EQ(kind, 4);
    ASSERT_TRUE(CIntellixControl::EventPairOf(0x20006, false, &kind, &phase));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(phase, 0);
    ASSERT_TRUE(CIntellixControl::EventPairOf(0x20007, true, &kind, &phase));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(phase, 1);
    EXPECT_FALSE(CIntellixControl::EventPairOf(0, false, &kind, &phase));
    // 0x2000D is one past the fourth group of three, and 0 means no state yet; neither has a pair.
    EXPECT_FALSE(CIntellixControl::EventPairOf(0x2000D, false, &kind, &phase));
}

// Without the library nothing opens, and the view hears of it as a failure.
TEST_F(Intellix, DefaultLibraryOpensNothing) {
    // Takes away the library that SetUp installed, which leaves the default one in use.
    SetIntellixSdk(nullptr);
    EXPECT_EQ(control_->Open("10.0.0.9", 7000, "admin", "1234"), 0);
    // 0 is a usable handle, so a failed Open has to leave something else in the host.
    EXPECT_NE(host_.handle, 0);
    EXPECT_EQ(host_.waitsEnded, 0);
    EXPECT_FALSE(control_->PlaySearchStream(host_.handle, 0, 100, 0, 1, 1));
    EXPECT_FALSE(control_->IsStreamRunning());
}

TEST_F(Intellix, OpenShowsTheRangeAndTheMonth) {
    const time_t first = Utc(2027, 1, 3, 10), last = Utc(2027, 1, 20, 18);
    // Answers two sorts of recording query, told apart by their limit: 100 for the ends of the
    // range and 10 for the probe of a single day. Other kinds succeed with no entries.
    sdk_.logs = [&](const ScriptedSdk::LogCall& c, std::vector<DVR_LOG_ENTRY>* out) {
        if (c.kind != DVR_LOG_RECORDINGS) return true;
        if (c.limit == 100) {
            if (c.order == 1) out->push_back(Entry(first, 0));
            else {
                // Two entries, oldest first, so the test shows that the end of the range is taken
                // from the last entry and not from the first.
                out->push_back(Entry(last - 3600, 0));
                out->push_back(Entry(last, 0));
            }
            return true;
        }
        // Day probes: the days recorded are the 3rd, 4th and 20th.
        const int day = gmtime(&c.from)->tm_mday;
        // One entry is enough to mark the day as recorded; a day without entries stays 0 in the
        // calendar.
        if (day == 3 || day == 4 || day == 20) out->push_back(Entry(c.from, 0));
        return true;
    };
    ASSERT_EQ(control_->Open("10.0.0.9", 7000, "admin", "1234"), 1);
    EXPECT_EQ(sdk_.openTimeout, 3000);
    EXPECT_EQ(host_.handle, 0);
    EXPECT_EQ(host_.waitsEnded, 1);
    EXPECT_EQ(host_.recordStart, first);
    EXPECT_EQ(host_.recordEnd, last);
    EXPECT_EQ(host_.remote.records, std::make_pair(first, last));
    EXPECT_EQ(host_.appliedMonth, std::make_pair(2027, 1));
    EXPECT_EQ(host_.monthPendingCleared, 1);
    // One flag for each day of January, so day d is at index d - 1 below.
    ASSERT_EQ(host_.remote.calendar.size(), 31u);
    for (int d = 1; d <= 31; ++d)
        EXPECT_EQ(host_.remote.calendar[d - 1], (d == 3 || d == 4 || d == 20) ? 1 : 0) << d;
    // Day probes from the record start's day to the record end's.
    int probes = 0;
    for (const auto& c : sdk_.calls)
        if (c.limit == 10) {
            ++probes;
            // Each probe runs from one midnight to the next.
            EXPECT_EQ(c.to - c.from, 86400);
        }
    // The probes follow the recorded range and not the whole month: 20 - 3 + 1 = 18.
    EXPECT_EQ(probes, 18) << "days 3 to 20";
    EXPECT_EQ(host_.remote.controls, std::vector<int>{1});
    EXPECT_EQ(sdk_.audioCreated, (std::vector<int>{1, 8160, 8, 7}));
    EXPECT_EQ(sdk_.volume, std::make_pair(100, 100));
}

TEST_F(Intellix, MonthBoundsAndAFailedProbe) {
    // Puts a usable handle in the host, so the search can run without Open.
    host_.handle = 0;
    // Records from before the month to beyond its end: days 1 to 31.
    host_.recordStart = Utc(2026, 12, 20);
    host_.recordEnd = Utc(2027, 3, 1);
    int probes = 0;
    sdk_.logs = [&](const ScriptedSdk::LogCall&, std::vector<DVR_LOG_ENTRY>* out) {
        ++probes;
        out->push_back(Entry(0, 0));
        return true;
    };
    control_->SearchMonth(2027, 1);
    // The record range covers all of January and more, so the probes are held to the month itself,
    // days 1 to 31.
    EXPECT_EQ(probes, 31);
    EXPECT_EQ(sdk_.calls.front().from, Utc(2027, 1, 1));
    EXPECT_EQ(sdk_.calls.back().from, Utc(2027, 1, 31));
    EXPECT_EQ(host_.remote.calendars, 1);
    // A failing probe ends the search without a calendar.
    sdk_.logs = [&](const ScriptedSdk::LogCall& c, std::vector<DVR_LOG_ENTRY>*) { return gmtime(&c.from)->tm_mday < 5; };
    // The script now succeeds for days 1 to 4 and fails on the 5th, so the search breaks off after
    // good answers. The calendar count stays at the 1 from the search before.
    control_->SearchMonth(2027, 1);
    EXPECT_EQ(host_.remote.calendars, 1);
    // No recorder: nothing asked.
    host_.handle = -1;
    sdk_.calls.clear();
    control_->SearchMonth(2027, 1);
    EXPECT_TRUE(sdk_.calls.empty());
}

TEST_F(Intellix, EventLogPagesOf100And99) {
    host_.handle = 0;
    host_.recordEnd = Utc(2027, 1, 20, 23);
    const time_t from = Utc(2027, 1, 20, 10), to = Utc(2027, 1, 20, 12);
    // Camera 2 (channel 1) alarms on and off every minute; camera 9 (no row) as well.
    std::vector<DVR_LOG_ENTRY> all;
    // Entries run from 09:00, an hour before the asked start, to 12:18. Even ones begin an event
    // and odd ones end it. Every tenth, i = 9, 19 up to 189, belongs to channel 8: 19 entries,
    // which leaves 180 for camera 2.
    for (int i = 0; i < 199; ++i) {
        const int channel = i % 10 == 9 ? 8 : 1;
        all.push_back(Entry(from - 3600 + i * 60, channel, 16, i % 2 ? 2 : 1, 4));
    }
    int pages = 0;
    sdk_.logs = [&](const ScriptedSdk::LogCall& c, std::vector<DVR_LOG_ENTRY>* out) {
        EXPECT_EQ(c.kind, DVR_LOG_EVENTS);
        EXPECT_EQ(c.order, 1);
        EXPECT_EQ(c.limit, 100);
        // The query reaches an hour beyond the asked end, and the check on the first page's start
        // shows the same hour before it.
        EXPECT_EQ(c.to, to + 3600);
        // The first page holds entries 0 to 99 and is full; the second holds 100 to 198, which is
        // 99 entries.
        const size_t begin = pages == 0 ? 0 : 100;
        const size_t end = pages == 0 ? 100 : 199;
        if (pages == 0) EXPECT_EQ(c.from, from - 3600);
        else EXPECT_EQ(c.from, CIntellixControl::DvrTimeToLocal(all[99].time)) << "from the last entry of the full page";
        ++pages;
        out->assign(all.begin() + static_cast<long>(begin), all.begin() + static_cast<long>(end));
        return true;
    };
    control_->SearchEventLog(0, from, to);
    // A full page of 100 means there may be more, so the search asks again from the time of its
    // last entry, here 10:39. Fewer than 100 means the log is finished.
    EXPECT_EQ(pages, 2) << "a page of 99 ends the paging";
    size_t expected = 0;
    for (const auto& e : all)
        if (e.dwChannel == 1) ++expected;
    ASSERT_EQ(host_.bar.codes.size(), expected) << "camera 9 has no row";
    // Channel 1 becomes camera 2. Source 4 turns the begin and end entries into 0x20004 and
    // 0x20006, one minute apart.
    EXPECT_EQ(host_.bar.codes[0], (fakehost::Bar::Code{2, 0x20004, from - 3600}));
    EXPECT_EQ(host_.bar.codes[1], (fakehost::Bar::Code{2, 0x20006, from - 3540}));
    // Open intervals are closed at the end of the records, 23:00, and not at the end of the query,
    // 12:00.
    EXPECT_EQ(host_.bar.closedAt, std::vector<time_t>{host_.recordEnd});
    EXPECT_EQ(host_.bar.states, std::vector<int>{3});

    // A failed query ends the search, nothing closed.
    sdk_.logs = [](const ScriptedSdk::LogCall&, auto*) { return false; };
    control_->SearchEventLog(0, from, to);
    // The one entry is from the successful search above; the failed one added none.
    EXPECT_EQ(host_.bar.closedAt.size(), 1u);
}

TEST_F(Intellix, DayMarksWithTheDayPairs) {
    host_.handle = 0;
    // A time in the middle of the day, to show that the search widens it to the whole day,
    // 00:00:00 to 23:59:59.
    const time_t day = Utc(2027, 1, 20, 13, 30);
    sdk_.logs = [&](const ScriptedSdk::LogCall& c, std::vector<DVR_LOG_ENTRY>* out) {
        EXPECT_EQ(c.from, Utc(2027, 1, 20));
        EXPECT_EQ(c.to, Utc(2027, 1, 20, 23, 59, 59));
        out->push_back(Entry(Utc(2027, 1, 20, 8), 0, 16, 1, 4));
        // Follows the 08:00 entry on the same channel, so its state moves from 0x20004 to 0x20005
        // and its mark has kind 2, phase 2.
        out->push_back(Entry(Utc(2027, 1, 20, 8, 1), 0, 16, 0x8000));
        out->push_back(Entry(Utc(2027, 1, 20, 9), 12, 1, 16));  // camera 13: marked too
        // Class 7 leaves the state of channel 3 at 0, which has no pair, so three marks come from
        // four entries.
        out->push_back(Entry(Utc(2027, 1, 20, 9), 3, 7, 7));    // no state: no mark
        return true;
    };
    control_->SearchDay(0, day);
    EXPECT_EQ(host_.dayPendingCleared, 1);
    EXPECT_EQ(host_.dayMarks, (std::vector<fakehost::Host::Mark>{{1, Utc(2027, 1, 20, 8), 2, 1},
                                                                  {1, Utc(2027, 1, 20, 8, 1), 2, 2},
                                                                  {13, Utc(2027, 1, 20, 9), 1, 1}}));
    EXPECT_EQ(host_.dayRedraws, 1);
}

TEST_F(Intellix, FetchedPicturesAndSound) {
    host_.handle = 0;
    host_.queryStart = Utc(2027, 1, 20, 10);
    host_.queryEnd = Utc(2027, 1, 20, 11);
    host_.bar.mark = 2;
    control_->SetAudioOn(true);
    // Channel 1 is camera 2, which CameraTile puts on tile 1. The last argument becomes the first
    // pixel byte, by which the picture is recognised below.
    sdk_.AddFrame(1, 0, Utc(2027, 1, 20, 10, 0, 1), 352, 240, 0x11);
    sdk_.AddFrame(1, 10, Utc(2027, 1, 20, 10, 0, 1), 0, 0, 0);
    sdk_.AddFrame(7, 1, Utc(2027, 1, 20, 10, 0, 2), 352, 240, 0x22);  // camera 8: no tile of its own
    sdk_.AddFrame(1, 5, Utc(2027, 1, 20, 10, 0, 3), 352, 240, 0x33);  // ignored type
    ASSERT_TRUE(control_->PlaySearchStream(0, host_.queryStart, host_.queryEnd, 1, 2, 1));
    // Waits for both conditions, because the queue can be empty before the last picture has
    // reached the view. The frame of type 5 has to leave the queue too, without adding a position.
    ASSERT_TRUE(Pump([&] { return sdk_.FramesLeft() == 0 && host_.played.size() == 2; }));
    const auto r = host_.Rendered_();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].tile, 1);
    EXPECT_EQ(r[0].width, 352);
    EXPECT_EQ(r[0].first, 0x11);
    // Camera 8 has no tile in the host, yet its picture is shown, on tile 0.
    EXPECT_EQ(r[1].tile, 0);
    EXPECT_EQ(r[1].first, 0x22);
    EXPECT_EQ(sdk_.audioBytes.load(), 320u);
    EXPECT_EQ(host_.flags.front(), std::make_pair(1, 1)) << "mark 2: flags 1";
    // The time of the second picture, 10:00:02; the ignored frame at 10:00:03 does not move the
    // position.
    EXPECT_EQ(host_.position, Utc(2027, 1, 20, 10, 0, 2));
    EXPECT_FALSE(control_->IsOutOfRange());
    // A picture after the query end: not shown, the flag set.
    sdk_.AddFrame(1, 0, Utc(2027, 1, 20, 12), 352, 240, 0x44);
    // The picture is from 12:00 and the query ends at 11:00, so the flag is set and the list of
    // pictures does not grow.
    ASSERT_TRUE(Pump([&] { return control_->IsOutOfRange(); }));
    EXPECT_EQ(host_.Rendered_().size(), 2u);
    // Paused: nothing fetched.
    host_.playCommand = PLAY_COMMAND_PAUSE;
    sdk_.AddFrame(1, 0, Utc(2027, 1, 20, 10, 5), 352, 240, 0x55);
    // Gives the fetch thread time to take the frame if it were going to; the frame still being
    // queued afterwards shows that a pause stops fetching.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sdk_.FramesLeft(), 1u);
    // Stopping has to work from the paused state as well, and it tells the library once.
    control_->StopStream(0);
    EXPECT_FALSE(control_->IsStreamRunning());
    EXPECT_TRUE(control_->LastStopWasClean());
    EXPECT_EQ(sdk_.streamStops, 1);
}

// A fetch that does not come back from the library: the stop waits its three
// seconds, says so and goes on; the thread ends once the library returns.
TEST_F(Intellix, StuckFetchIsStoppedWithinTheBound) {
    host_.handle = 0;
    // Set before the play starts, so that the first fetch is the one held up. The delay is longer
    // than the stop's wait, so the stop has to give up first.
    sdk_.blockFetchMs = 5000;
    ASSERT_TRUE(control_->PlaySearchStream(0, 0, 0x7FFFFFFF, 1, 1, 1));
    // Without this wait the stop could reach the thread before it entered the library and end it
    // cleanly.
    ASSERT_TRUE(Pump([&] { return sdk_.insideFetch.load(); }));
    const auto began = std::chrono::steady_clock::now();
    control_->StopStream(0);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_GE(waited.count(), CIntellixControl::kStopWaitMs);
    // With a wait of 3000 ms the limit is 4500 ms, still below the 5000 ms fetch, so passing shows
    // that the stop did not simply wait for the library to return.
    EXPECT_LT(waited.count(), CIntellixControl::kStopWaitMs + 1500);
    EXPECT_FALSE(control_->LastStopWasClean());
    EXPECT_TRUE(control_->IsStreamRunning()) << "still inside the library";
    // The unclean stop leaves the thread running, so the test waits for it to end before starting
    // another play.
    ASSERT_TRUE(Pump([&] { return !control_->IsStreamRunning(); }, 30)) << "it ends when the library returns";
    // The next play starts a new thread.
    sdk_.AddFrame(0, 0, 100, 16, 16, 1);
    // The delay was used up by the first fetch, so this play runs freely. Its one frame has time
    // 100, inside the range from 0 to 0x7FFFFFFF.
    ASSERT_TRUE(control_->PlaySearchStream(0, 0, 0x7FFFFFFF, 1, 1, 1));
    ASSERT_TRUE(Pump([&] { return host_.Rendered_().size() == 1; }));
    control_->StopStream(0);
    // The result belongs to the latest stop, so the earlier unclean one no longer shows.
    EXPECT_TRUE(control_->LastStopWasClean());
}

TEST_F(Intellix, BackupNotices) {
    host_.handle = 0;
    // SendMessage returns after the handler has run, so the checks can follow at once. Notice 2
    // stops the library's backup, marks the page completed and ends it with 1.
    control_->SendMessage(WM_INTELLIX_BACKUP, 2, 0);
    EXPECT_EQ(sdk_.backupStops, 1);
    EXPECT_TRUE(host_.backup.completed);
    EXPECT_EQ(host_.backup.ends, std::vector<int>{1});
    control_->SendMessage(WM_INTELLIX_BACKUP, 4, 0);
    control_->SendMessage(WM_INTELLIX_BACKUP, 5, 0);
    control_->SendMessage(WM_INTELLIX_BACKUP, 3, 0);
    // The three notices 4, 5 and 3 together lead to two StopBackup calls on the page, and none of
    // them stops the library's backup again.
    EXPECT_EQ(host_.backup.stops, 2);
    EXPECT_EQ(sdk_.backupStops, 1);
}

}  // namespace

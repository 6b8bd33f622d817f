// The NADATEL adapter against a scripted NADATEL library and a fake view:
// the connection (and the default library that connects nothing), the
// daylight-saving interval, the storage speeds, the month mask, the record
// log's flags and day map, timeline marks over whole dates, and the stream
// ids of an 8-channel recorder routed to playback, sound and backup.
#include <playeradapters/NadatelControl.h>

#include "../intellix/FakeHost.h"

#include <zyvtest/Pump.h>

#include <mfc/app.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Takes the full year and a month from 1 to 12 and reads the fields as UTC through timegm, so the
// expected values stay the same whatever TZ is set to.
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

// Setters append their arguments to vectors and getters answer from public fields, so a test fills
// the fields before the adapter call and reads the vectors after it. A new test should compare the
// last element, because connecting already adds entries of its own, such as a channel mask.
class ScriptedClient : public INadatelClient {
public:
    struct Mask {
        DWORD video, audio;
        int a, mode;
        // The defaulted comparison lets a test check video, audio, a and mode in one EXPECT_EQ
        // against a whole Mask.
        bool operator==(const Mask&) const = default;
    };
    void CNM_CliRegistParser(NadatelNotifyCallback n, void* c) override {
        notify = n;
        notifyContext = c;
    }
    // The result is scripted: 0 makes the adapter report a connection and 5 makes it report a
    // refusal.
    int CNM_CliConnectToServer(const char* key, int, const char*) override {
        connectedKey = key;
        return connectResult;
    }
    int CNM_CliDisconnectFromServer(const char*) override { return ++disconnects; }
    int CNM_CliGetSysInfo(const char*, NADATEL_SYS_INFO* info) override {
        *info = sys;
        return 0;
    }
    // The callback and its context are kept so that Send can play the recorder's part. Both stay
    // null until the adapter registers them, so Send needs a successful Connect first.
    void CNM_CliStreamParser(const char*, NadatelStreamCallback cb, void* c) override {
        stream = cb;
        streamContext = c;
    }
    void CNM_CliSetChannelMask(const char*, DWORD v, DWORD a, int x, int mode) override { masks.push_back({v, a, x, mode}); }
    void CNM_CliSetStorSpeed(const char*, DWORD mask, int speed) override { speeds.push_back({mask, speed}); }
    void CNM_CliSetStorTime(const char*, DWORD t) override { storTimes.push_back(t); }
    // Both limits are in recorder seconds, which run ahead of UTC by the host's zone, here 3600.
    int CNM_CliGetStorLimits(const char*, DWORD* f, DWORD* l) override {
        *f = first;
        *l = last;
        return 0;
    }
    int CNM_CliGetDLSInfo(const char*, DWORD* b, DWORD* e) override {
        *b = dlsBegin;
        *e = dlsEnd;
        return 0;
    }
    // Bit 0 of the mask stands for day 1 and bit 30 for day 31. The month start asked for is
    // recorded so a test can check how the adapter rounds a time down.
    int CNM_CliGetDateInfo(const char*, DWORD monthStart, DWORD* mask) override {
        monthStarts.push_back(monthStart);
        *mask = dayMask;
        return 0;
    }
    // The buffer is written only through the log hook. Without a hook it is left as the adapter
    // passed it in, and the call still reports success.
    int CNM_CliGetLogInfo2(const char*, DWORD dayStart, BYTE* buffer, int size, int) override {
        logDays.push_back(dayStart);
        logSize = size;
        if (log) log(dayStart, buffer, size);
        return 0;
    }
    void CNM_CliSetBackupMask(const char*, DWORD v, DWORD a) override { backupMasks.push_back({v, a}); }
    void CNM_CliSetBackupSpeed(const char*, int s) override { backupSpeeds.push_back(s); }

    // Delivers one packet synchronously on the calling thread, so its effects on the view and the
    // page can be checked right after the call. The bytes live only until the callback returns.
    void Send(DWORD id, DWORD time, std::vector<BYTE> data) {
        NADATEL_PACKET_INFO info{};
        info.dwStreamId = id;
        info.dwSize = static_cast<DWORD>(data.size());
        info.dwTime = time;
        stream(streamContext, &info, data.data());
    }

    int connectResult = 0, disconnects = 0, logSize = 0;
    std::string connectedKey;
    NADATEL_SYS_INFO sys{};
    DWORD first = 0, last = 0, dlsBegin = 0, dlsEnd = 0, dayMask = 0;
    std::vector<Mask> masks;
    std::vector<std::pair<DWORD, int>> speeds;
    std::vector<std::pair<DWORD, DWORD>> backupMasks;
    std::vector<int> backupSpeeds;
    std::vector<DWORD> storTimes, monthStarts, logDays;
    // Called once for each day requested, with the day's start in recorder seconds, the buffer to
    // fill and its size in bytes.
    std::function<void(DWORD, BYTE*, int)> log;
    NadatelStreamCallback stream = nullptr;
    void* streamContext = nullptr;
    NadatelNotifyCallback notify = nullptr;
    void* notifyContext = nullptr;
};

// Stores or counts what the adapter hands to the screen. Frames are reduced to the channel or
// codec of their header, since the tests check where a packet is routed and not how it is decoded.
class FakeView : public INadatelView {
public:
    bool HasPlaybackDecoder() const override { return true; }
    void ResetPlaybackDecoder() override { ++decoderResets; }
    void SetNadatelPlaying(bool on) override { playing = on; }
    bool IsAudioOn() const override { return audioOn; }
    void SetViewPlayState(int s) override { playState = s; }
    void OnNvrStream(DWORD code, const ZYVI_FRAME_HEADER& d, const BYTE*) override { thumbnails.push_back(d.wChannel); }
    void PlayNadatelFrame(const ZYVI_FRAME_HEADER& d, const BYTE*) override {
        videoCameras.push_back(d.wChannel);
        codecs.push_back(d.dwCodec);
    }
    // Every sound frame must arrive with an audio argument of 1; the check sits here so that it
    // covers each test that plays sound.
    void DecodeTruenFrame(const ZYVI_FRAME_HEADER& d, const BYTE*, int audio) override {
        audioCodes.push_back(d.dwCodec);
        EXPECT_EQ(audio, 1);
    }
    void ShowNadatelBackupFrame(const ZYVI_FRAME_HEADER&, const BYTE*) override { ++backupShown; }
    bool IsBackupPartRunning() const override { return false; }

    int decoderResets = 0, playState = 0, backupShown = 0;
    bool playing = false, audioOn = true;
    std::vector<int> thumbnails, videoCameras, audioCodes;
    std::vector<DWORD> codecs;
};

// A backup page that keeps its frames.
struct BackupPage : fakehost::Page {
    // The header is copied because the reference belongs to the caller. TRUE tells the adapter
    // that the frame was written.
    BOOL WriteBackupVideoFrame(const ZYVI_FRAME_HEADER& e, const BYTE*) override {
        video.push_back(e);
        return TRUE;
    }
    BOOL WriteBackupAudioFrame(const ZYVI_FRAME_HEADER& e, const BYTE*) override {
        audio.push_back(e);
        return TRUE;
    }
    std::vector<ZYVI_FRAME_HEADER> video, audio;
};

// Adds a backup page and a settable zone to the shared fake host. The zone is in minutes, so 60
// becomes the offset of 3600 seconds seen throughout these tests.
class Host : public fakehost::Host {
public:
    IPlayerBackupPage* GetBackupPage() override { return &page; }
    int PcZoneMinutes() const override { return zone; }
    BackupPage page;
    int zone = 60;  // an hour east of UTC
};

// The control is declared last and so would be destroyed first, while the client, view and host it
// points to still exist.
class Nadatel : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(AfxWinInit());
        // With 8 channels and a first id of 100 the stream ids fall into groups of eight: 100-107,
        // 108-115 for video and 116 onwards for sound. The values must be set before a test
        // connects, because the adapter reads them from there.
        client_.sys.dwChannels = 8;
        client_.sys.dwFirstId = 100;
        client_.sys.dwCodec = 2;
        SetNadatelClient(&client_);
        control_ = std::make_unique<CNadatelControl>();
        control_->SetHost(&host_, &view_);
        ASSERT_TRUE(control_->CreateHidden(nullptr));
    }
    void TearDown() override {
        // The control goes before the scripted client is taken out, so a library call made while
        // it is destroyed still reaches the script.
        control_.reset();
        SetNadatelClient(nullptr);
        unsetenv("TZ");
        tzset();
    }
    ScriptedClient client_;
    FakeView view_;
    Host host_;
    std::unique_ptr<CNadatelControl> control_;
};

TEST(NadatelDefault, ConnectsNothing) {
    ASSERT_TRUE(AfxWinInit());
    // Passing null puts the default library back, which makes this test independent of a client
    // that an earlier one installed.
    SetNadatelClient(nullptr);
    CNadatelControl control;
    fakehost::Host host;
    control.SetHost(&host, nullptr);
    EXPECT_EQ(control.Connect("10.0.0.7", "1234", 9000), 0);
    EXPECT_FALSE(control.IsConnected());
}

TEST_F(Nadatel, ConnectReadsTheChannelCount) {
    ASSERT_EQ(control_->Connect("10.0.0.7", "1234", 9000), 1);
    EXPECT_TRUE(control_->IsConnected());
    EXPECT_EQ(client_.connectedKey, "10.0.0.7");
    EXPECT_EQ(control_->GetChannelCount(), 8);
    EXPECT_EQ(control_->AllChannels(), 0xFFu);
    // The host's zone of 60 minutes times 60 gives 3600 seconds.
    EXPECT_EQ(control_->GetTimeOffset(), 3600);
    ASSERT_FALSE(client_.masks.empty());
    // Connecting leaves both masks at zero, so no channel streams until something is asked for.
    EXPECT_EQ(client_.masks.back(), (ScriptedClient::Mask{0, 0, 0, 0}));
    // The control is still connected here, so the refusal also shows that a failed second attempt
    // does not leave the old connected state behind.
    client_.connectResult = 5;
    EXPECT_EQ(control_->Connect("10.0.0.7", "1234", 9000), 0) << "a refused connection";
    EXPECT_FALSE(control_->IsConnected());
}

TEST_F(Nadatel, DaylightSavingInterval) {
    ASSERT_EQ(control_->Connect("10.0.0.7", "1234", 9000), 1);
    const time_t begin = Utc(2027, 3, 28, 2), end = Utc(2027, 10, 31, 3);
    client_.dlsBegin = static_cast<DWORD>(begin + 3600);  // recorder seconds
    client_.dlsEnd = static_cast<DWORD>(end + 3600);
    client_.first = static_cast<DWORD>(begin + 3600);
    client_.last = static_cast<DWORD>(Utc(2027, 12, 1) + 3600);
    time_t first = 0, last = 0;
    // This call reads the daylight-saving interval as well as the limits, so DaylightBegin and
    // DaylightEnd are checked only after it.
    control_->GetRecordRange(&first, &last);
    EXPECT_EQ(client_.masks.back(), (ScriptedClient::Mask{0xFF, 0xFF, 0, 2})) << "all eight channels";
    EXPECT_EQ(control_->DaylightBegin(), begin);
    EXPECT_EQ(control_->DaylightEnd(), end);
    // The recorder's begin + 3600 first loses the zone offset and becomes begin, which lies inside
    // the interval and so gains an hour. The last record, on 1 December, lies outside and loses
    // the offset only.
    EXPECT_EQ(first, begin + 3600) << "the first record inside the interval";
    EXPECT_EQ(last, Utc(2027, 12, 1));
    // The interval is half open: its first second is moved by an hour, while the end itself and
    // the second before the beginning stay as they are.
    EXPECT_EQ(control_->AdjustForDaylightSaving(begin), begin + 3600);
    EXPECT_EQ(control_->AdjustForDaylightSaving(end), end);
    EXPECT_EQ(control_->AdjustForDaylightSaving(begin - 1), begin - 1);
    // A seek inside goes an hour back, in recorder seconds.
    control_->Seek(0x3, 0, begin + 100);
    // The daylight hour taken off and the zone offset added cancel out, so the recorder is asked
    // for begin + 100.
    EXPECT_EQ(client_.storTimes.back(), static_cast<DWORD>(begin + 100 - 3600 + 3600));
    EXPECT_EQ(client_.masks.back(), (ScriptedClient::Mask{0x3, 0x3, 0, 2}));
}

TEST_F(Nadatel, StorageSpeeds) {
    // The result depends on both arguments: 3 gives 12 beside a first argument of 1 but 9 beside
    // 2. A second argument of 6 gives 1 for both. The function is static, so these checks need no
    // connection.
    EXPECT_EQ(CNadatelControl::StorageSpeed(1, 3), 12);
    EXPECT_EQ(CNadatelControl::StorageSpeed(2, 4), 10);
    EXPECT_EQ(CNadatelControl::StorageSpeed(0, 3), 0);
    EXPECT_EQ(CNadatelControl::StorageSpeed(1, 0), 1);
    EXPECT_EQ(CNadatelControl::StorageSpeed(1, 6), 1);
    EXPECT_EQ(CNadatelControl::StorageSpeed(1, 2), 11);
    EXPECT_EQ(CNadatelControl::StorageSpeed(1, 5), 13);
    EXPECT_EQ(CNadatelControl::StorageSpeed(2, 1), 2);
    EXPECT_EQ(CNadatelControl::StorageSpeed(2, 2), 8);
    EXPECT_EQ(CNadatelControl::StorageSpeed(2, 3), 9);
    EXPECT_EQ(CNadatelControl::StorageSpeed(2, 6), 1);
    EXPECT_EQ(CNadatelControl::StorageSpeed(3, 0), 4);
    EXPECT_EQ(CNadatelControl::StorageSpeed(4, 0), 5);
    // The pair (1, 3) becomes speed 12 as in the table above, and mask 0x5 goes through unchanged
    // for cameras 1 and 3. The same call resets the decoder once and marks the view as playing.
    control_->ControlPlayback(1, 3, 0x5);
    EXPECT_EQ(client_.speeds.back(), std::make_pair(DWORD(5), 12));
    EXPECT_EQ(view_.decoderResets, 1);
    EXPECT_TRUE(view_.playing);
}

TEST_F(Nadatel, MonthMask) {
    // Bits 0 and 30 are the two ends of a 31-day month, where an index that is off by one would
    // show.
    client_.dayMask = (1u << 0) | (1u << 30);
    control_->SearchMonth(Utc(2027, 1, 17, 12));
    EXPECT_EQ(client_.monthStarts.back(), static_cast<DWORD>(Utc(2027, 1, 1) + 0)) << "no offset before connecting";
    for (int d = 1; d <= 31; ++d) EXPECT_EQ(host_.dayFlags[d - 1], (d == 1 || d == 31) ? 1 : 0) << d;
    // A mask of all ones means no recorded day, not 31 of them. The flags for days 1 and 31 are
    // still set from the first search, so this also shows that they are cleared.
    client_.dayMask = 0xFFFFFFFF;
    control_->SearchMonth(Utc(2027, 1, 17, 12));
    for (int d = 1; d <= 31; ++d) EXPECT_EQ(host_.dayFlags[d - 1], 0) << d;
}

TEST_F(Nadatel, RecordLogFlagsAndDayMap) {
    // The two top bits of the log byte move to the top of the 32-bit value and the low bits stay:
    // 0x41 gives bit 30 and bit 0, and 0x80 gives bit 31. Bit 31 alone does not count as recorded.
    EXPECT_EQ(CNadatelControl::LogFlags(0x41), 0x40000001u);
    EXPECT_EQ(CNadatelControl::LogFlags(0x80), 0x80000000u);
    EXPECT_FALSE(CNadatelControl::IsRecordedFlag(0x80000000u));
    EXPECT_TRUE(CNadatelControl::IsRecordedFlag(0x40000001u));
    ASSERT_EQ(control_->Connect("10.0.0.7", "1234", 9000), 1);
    // Camera 2 recorded entries 8..11 (minute 2) and 100 (minute 25) of the first day; camera 7 entry 40.
    client_.log = [&](DWORD dayStart, BYTE* buffer, int size) {
        // The log holds one byte per channel for each entry, so camera c of entry i is at i * 8 +
        // c - 1. An entry covers 15 seconds: entry 8 begins at second 120, which is minute 2.
        EXPECT_EQ(size, 8 * CNadatelControl::kEntries);
        if (dayStart != static_cast<DWORD>(Utc(2027, 1, 20) + 3600)) return;
        for (int i = 8; i < 12; ++i) buffer[i * 8 + 1] = 1;
        buffer[100 * 8 + 1] = 0x41;
        buffer[40 * 8 + 6] = 2;
        buffer[60 * 8 + 1] = 0x80;  // marked but not recorded
    };
    // Both times are at 09:00, but the log is asked for by whole days, from the midnight of each.
    control_->LoadDayRecordLog(Utc(2027, 1, 20, 9), Utc(2027, 1, 21, 9));
    EXPECT_EQ(client_.logDays, (std::vector<DWORD>{DWORD(Utc(2027, 1, 20) + 3600), DWORD(Utc(2027, 1, 21) + 3600)}));
    EXPECT_EQ(control_->EntryFlags(1, 100), 0x40000001u);
    // Second 1514 is the last one of entry 100 (1500 to 1514), and 1515 already belongs to the
    // empty entry 101. The arguments are the day, the camera from 0 and the second of the day.
    EXPECT_EQ(control_->SecondFlags(0, 1, 100 * 15 + 14), 0x40000001u);
    EXPECT_EQ(control_->SecondFlags(0, 1, 100 * 15 + 15), 0u);
    host_.remote.minutes.clear();
    control_->ShowDayRecordMap();  // the fake view's cameras 1-4
    ASSERT_EQ(host_.remote.minutes.size(), 1440u);
    // The range up to minute 39 takes in minute 10, where only camera 7 recorded, and minute 15,
    // where entry 60 has just the 0x80 mark. Both must stay 0.
    for (int m = 0; m < 40; ++m) EXPECT_EQ(host_.remote.minutes[m], (m == 2 || m == 25) ? 1 : 0) << m;
    EXPECT_EQ(host_.remote.minutes[10], 0) << "camera 7 is not among the cameras";
}

// A month apart on the same day of the month is two days, not one.
TEST_F(Nadatel, TimelineMarksCompareWholeDates) {
    ASSERT_EQ(control_->Connect("10.0.0.7", "1234", 9000), 1);
    client_.log = [&](DWORD, BYTE* buffer, int) {
        buffer[0 * 8 + 0] = 1;  // camera 1, seconds 0-14 of each day
    };
    // Loads the tables of two days, the 20th and the 21st, which the mark calls below then read.
    control_->LoadDayRecordLog(Utc(2027, 1, 20), Utc(2027, 1, 21));
    host_.bar.codes.clear();
    struct Marks : fakehost::Bar {
        void TimelineAddMark(int camera, time_t t) override { marks.emplace_back(camera, t); }
        std::vector<std::pair<int, time_t>> marks;
    };
    // Same date: from 00:00:05 to 00:00:20, seconds 5..14 marked.
    Marks* marks = nullptr;
    struct BarHost : Host {
        IPlayerControlBar* GetControlBar() override { return &bar2; }
        Marks bar2;
    };
    BarHost host;
    // The bar that collects the marks belongs to a host local to this test, so the control is
    // given the fixture's host again at the end, before the local one goes out of scope.
    control_->SetHost(&host, &view_);
    marks = &host.bar2;
    control_->MarkRecordedTime(Utc(2027, 1, 20, 0, 0, 5), Utc(2027, 1, 20, 0, 0, 20));
    ASSERT_EQ(marks->marks.size(), 10u);
    EXPECT_EQ(marks->marks.front(), std::make_pair(1, Utc(2027, 1, 20, 0, 0, 5)));
    marks->marks.clear();
    // From the 20th 23:59:50 to the 20th of the next month 00:00:10: two days'
    // tables, the second day's seconds at its own date.
    control_->MarkRecordedTime(Utc(2027, 1, 20, 23, 59, 50), Utc(2027, 2, 20, 0, 0, 10));
    ASSERT_EQ(marks->marks.size(), 10u) << "seconds 0-9 of the second day";
    EXPECT_EQ(marks->marks.front(), std::make_pair(1, Utc(2027, 1, 21, 0, 0, 0)));
    control_->SetHost(&host_, &view_);
}

TEST_F(Nadatel, StreamIdsOfEightChannels) {
    ASSERT_EQ(control_->Connect("10.0.0.7", "1234", 9000), 1);
    ASSERT_NE(client_.stream, nullptr);
    // The 25 ids run past the last sound channel: 116 to 124 are nine ids, which is why nine sound
    // frames are expected below and not eight.
    for (DWORD id = 100; id < 125; ++id) client_.Send(id, 1000, {0, 0, 0, 1, 0x65});
    // 100-107 ignored, 108-115 video of cameras 1-8, 116 on sound.
    EXPECT_EQ(view_.videoCameras, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(view_.codecs.front(), 28u);
    EXPECT_EQ(view_.audioCodes.size(), 9u);
    EXPECT_EQ(view_.audioCodes.front(), 0x30001);
    // Another tab: nothing played.
    host_.tab = 1;
    // Id 110 was played as camera 3 before, so the unchanged count comes from the tab and not from
    // the id.
    client_.Send(110, 1000, {1});
    EXPECT_EQ(view_.videoCameras.size(), 8u);
}

TEST_F(Nadatel, BackupOfCameraSixOnEightChannels) {
    ASSERT_EQ(control_->Connect("10.0.0.7", "1234", 9000), 1);
    // The query end is in UTC seconds, while packets carry recorder seconds, so the backup ends at
    // a packet time of 5000 + 3600.
    host_.queryEnd = 5000;
    control_->SetBackupChannel(6);
    control_->StartBackup(2000, 1u << 5);
    EXPECT_EQ(client_.speeds.back(), std::make_pair(DWORD(0xFF), 0)) << "all eight channels paused";
    EXPECT_EQ(view_.playState, 1);
    const time_t t = 4000 + 3600;  // recorder seconds
    // The low five bits of the byte after the start code give the H.264 unit type: 0x67 is 7, a
    // sequence set, and 0x41 is 1, an ordinary slice. They become byType 0 and 1 on the page.
    client_.Send(108 + 5, static_cast<DWORD>(t), {0, 0, 0, 1, 0x67});  // camera 6, a sequence set: key frame
    client_.Send(108 + 5, static_cast<DWORD>(t), {0, 0, 0, 1, 0x41});  // camera 6, not a key
    client_.Send(108 + 2, static_cast<DWORD>(t), {0, 0, 0, 1, 0x67});  // camera 3: not the backup's
    client_.Send(116 + 5, static_cast<DWORD>(t), {1, 2, 3});           // camera 6's sound
    client_.Send(116 + 4, static_cast<DWORD>(t), {1, 2, 3});           // camera 5's sound
    ASSERT_EQ(host_.page.video.size(), 2u);
    EXPECT_EQ(host_.page.video[0].wChannel, 6);
    EXPECT_EQ(host_.page.video[0].byType, 0);
    EXPECT_EQ(host_.page.video[1].byType, 1);
    // The zone offset has been taken off again, so the page gets UTC seconds, with the zone beside
    // them in nZone.
    EXPECT_EQ(host_.page.video[0].dwTime, 4000u);
    EXPECT_EQ(host_.page.video[0].nZone, 60);
    ASSERT_EQ(host_.page.audio.size(), 1u);
    EXPECT_EQ(host_.page.audio[0].wChannel, 6);
    EXPECT_EQ(host_.page.audio[0].dwCodec, 0x30001u);
    // At the query end the backup ends, on the UI thread.
    client_.Send(108 + 5, 5000 + 3600, {0, 0, 0, 1, 0x41});
    // The backup flag drops inside the callback, but the library's backup speed is set to 0 only
    // once messages are pumped, so that check has to wait.
    EXPECT_FALSE(control_->IsBackup());
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !client_.backupSpeeds.empty() && client_.backupSpeeds.back() == 0; }, 400));
    EXPECT_EQ(client_.masks.back(), (ScriptedClient::Mask{0xFF, 1, 0, 2}));
}

}  // namespace

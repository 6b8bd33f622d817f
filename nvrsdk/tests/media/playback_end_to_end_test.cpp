// Recorded video through the playback connection and the pacer against the
// simulated recorder streaming its ffmpeg-made clip: start,
// the end of the recording, water marks, thumbnails and the recorded snapshot.
#include <algorithm>
#include <gtest/gtest.h>

#include <nvrsim/NvrSim.h>
#include <zyvisdk/ZyviControl.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviPacer.h>
#include <zyvisdk/ZyviPlayback.h>
#include <zyvisdk/ZyviSDK.h>

#include <filesystem>
#include <map>

#include "ZyviClips.h"
#include "ZyviTestSupport.h"

using namespace zyvitest;

namespace {

constexpr std::uint32_t kT0 = 1700000000;  // start of the recording, recorder seconds

// Holds plain copies of the header fields, so a test can look at them after the call that
// delivered the frame has returned.
struct Frame {
    std::uint32_t code;
    std::uint16_t channel;
    std::uint8_t type;
    std::uint32_t time, ms, length, codec;
};

// Reads the header of every recorded frame during the call.
struct PlaybackHandler : RecordingHandler {
    // Guards frames, which is filled inside the callback and copied or cleared from the test body.
    std::mutex m;
    std::vector<Frame> frames;
    // The frame is stored before the base class gets the delivery, so whatever the base records of
    // it can only be seen once the frame is in the list. A delivery without data or header adds no
    // Frame but still reaches the base.
    void OnZyviStream(int session, int code, void* data) override {
        auto* pair = (ZYVI_NVR_VIDEO_DATA*)data;
        if (pair && pair->pHeader &&
            (code == (int)ZYVI_MSG_PLAYBACK_VIDEO_FRAME || code == (int)ZYVI_MSG_PLAYBACK_AUDIO_FRAME ||
             code == (int)ZYVI_MSG_THUMBNAIL_FRAME || code == (int)ZYVI_MSG_RECORD_VIDEO_SNAPSHOT)) {
            const BYTE* h = (const BYTE*)pair->pHeader;
            Frame f{(std::uint32_t)code,     ZyviFrameChannel(h), ZyviFrameType(h), ZyviFrameTime(h),
                    ZyviFrameMillisecond(h), ZyviFrameLength(h),  ZyviFrameCodec(h)};
            std::lock_guard<std::mutex> g(m);
            frames.push_back(f);
        }
        RecordingHandler::OnZyviStream(session, code, data);
    }
    // Hides the base class's Of, which returns whole deliveries; that is why the tests spell out
    // RecordingHandler::Of when they want a result or a data value. The list returned is a copy
    // made under the lock, so a caller can walk it while more frames arrive.
    std::vector<Frame> Of(std::uint32_t code) {
        std::lock_guard<std::mutex> g(m);
        std::vector<Frame> r;
        for (auto& f : frames)
            if (f.code == code) r.push_back(f);
        return r;
    }
    size_t Count(std::uint32_t code) { return Of(code).size(); }
    // Empties the frame list only. The deliveries the base class has recorded stay, so CountOf and
    // Errors go on counting from the beginning of the test.
    void ClearFrames() {
        std::lock_guard<std::mutex> g(m);
        frames.clear();
    }
    // Error deliveries (result other than 1) of a code.
    size_t Errors(std::uint32_t code, int result) {
        // A delivery with the frame's own code, kind ZYVI_MSG_ERROR and result 4 is what the tests
        // wait for as the end of playback.
        size_t n = 0;
        for (auto& d : RecordingHandler::Of(code))
            if (d.kind == (int)ZYVI_MSG_ERROR && d.result == result) ++n;
        return n;
    }
};

// One simulated recorder with one SDK session logged in to it. The configuration has to be
// complete before Start, which hands it to the simulator; id stays 0 until Connect has given a
// session.
struct Playback {
    nvrsim::NvrSimConfig cfg;
    std::unique_ptr<nvrsim::NvrSim> sim;
    CZyviSDK sdk;
    PlaybackHandler handler;
    long id = 0;

    // Channels 1 and 2 get a recording over the same range. The tests derive their frame counts
    // from this length: at 25 frames a second, 3 seconds make 75 frames per channel and 6 seconds
    // make 150.
    explicit Playback(std::uint32_t seconds = 3) {
        cfg.password = "4321";
        cfg.channelCount = 4;
        cfg.media = TwoSecondClip();
        cfg.fastStreams = true;
        cfg.records = {{1, kT0, kT0 + seconds}, {2, kT0, kT0 + seconds}};
    }
    // Also runs after a Start that failed half way, hence the checks of id and sim. The handler
    // has to leave the list here: members are destroyed in reverse order, so handler goes before
    // sdk, which would be left with a pointer to it.
    ~Playback() {
        if (id) sdk.Disconnect(id);
        sdk.RemoveHandler(&handler);
        if (sim) sim->Stop();
    }
    // Returns false at the first step that fails, a clip that could not be had included. The
    // handler is added before Connect so that the answer to the login cannot be missed.
    bool Start() {
        if (!cfg.media) return false;
        sim = std::make_unique<nvrsim::NvrSim>(cfg);
        if (!sim->Start(nullptr)) return false;
        sdk.InitSDKOption(1, 0);
        sdk.AddHandler(&handler);
        id = sdk.Connect("127.0.0.1", sim->ControlPort(), "admin", "4321");
        // A session id other than 0 only says that the connect is under way. The outcome comes as
        // a ZYVI_MSG_CONNECT delivery, whose kind tells a login from a refusal; reading element 0
        // is possible because the wait before it has seen at least one.
        if (!id || !Pump([&] { return handler.CountOf(ZYVI_MSG_CONNECT) >= 1; }) ||
            handler.RecordingHandler::Of(ZYVI_MSG_CONNECT)[0].kind != (int)ZYVI_MSG_REPLY)
            return false;
        // Checked once here, because Pacer() later follows the same pointers without a check.
        CZyviSessionEntry* e = sdk.FindSession(id);
        if (!e || !e->GetPlayback() || !e->GetPacer()) return false;
        e->GetPlayback()->SetLoginDelay(0);
        return true;
    }
    // Only to be called after Start has returned true and while the session exists.
    CPBControl* Pacer() { return sdk.FindSession(id)->GetPacer(); }
    bool Pump(const std::function<bool()>& pred, DWORD ms = 30000) { return PumpUntil(pred, handler.Event(), ms); }
    static ZYVI_TIME At(std::uint32_t t) { return ZYVI_TIME{t, 0, 0, 0}; }
    // As a caller plays: the start, and once the recorder has answered it, play forward.
    int Play(std::uint64_t channels, std::uint32_t from, std::uint32_t to, std::uint32_t pos) {
        // Counted before the request goes out, so the wait below is for an answer to this start
        // and not satisfied by that of an earlier one.
        const size_t answers = handler.CountOf(ZYVI_MSG_PLAYBACK_VIDEO);
        // The 64-bit channel mask is split into its low and high halves. Bit 0 stands for channel
        // 1: a mask of 0x3 becomes {3, 0} and plays channels 1 and 2.
        if (!sdk.GetPlaybackVideo(id, ZYVI_UINT64{(DWORD)channels, (DWORD)(channels >> 32)}, ZYVI_UINT64{0, 0},
                                  At(from), At(to), At(pos)) ||
            !Pump([&] { return handler.CountOf(ZYVI_MSG_PLAYBACK_VIDEO) > answers; }))
            return 0;
        return sdk.PlaybackVideoControl(id, 1, 1, At(pos), 0);
    }
};

// Text for failure messages: every recorded delivery as kind, code in hex and result, then the
// recorder's own counts. It reads sim, so Start must have created the simulator.
std::string Dump(Playback& t) {
    std::string s;
    char b[64];
    for (auto& d : t.handler.All()) {
        snprintf(b, sizeof b, " [%d %x %d]", d.kind, d.code, d.result);
        s += b;
    }
    auto st = t.sim->Stats();
    snprintf(b, sizeof b, " pblogins %u frames %llu", st.playbackLogins, (unsigned long long)st.playbackFrames);
    s += b;
    for (auto& r : st.requests) {
        snprintf(b, sizeof b, " %x:%u", r.first, r.second);
        s += b;
    }
    return s;
}
// The seconds are widened before the multiplication, since 1700000000 * 1000 does not fit in 32
// bits.
long long Ms(const Frame& f) { return (long long)f.time * 1000 + f.ms; }

}  // namespace

// A recording shorter than the buffer: nothing plays until the recorder
// reports its end, then every frame comes out in order, then the end.
TEST(PlaybackMedia, ShortRecordingPlaysOutInOrderAtItsEnd) {
    Playback t(3);
    ASSERT_TRUE(t.Start());
    ASSERT_EQ(t.Play(0x1, kT0, kT0 + 3, kT0), 1);
    // The end is delivered after the last frame, so the frame list copied below is complete.
    ASSERT_TRUE(t.Pump([&] { return t.handler.Errors(ZYVI_MSG_PLAYBACK_VIDEO_FRAME, 4) >= 1; }))
        << "frames " << t.handler.Count(ZYVI_MSG_PLAYBACK_VIDEO_FRAME) << Dump(t);
    EXPECT_GE(t.handler.CountOf(ZYVI_MSG_PLAYBACK_CONNECT), 1u);
    EXPECT_EQ(t.handler.RecordingHandler::Of(ZYVI_MSG_PLAYBACK_CONNECT)[0].result, 1);
    ASSERT_TRUE(t.Pump([&] { return t.handler.CountOf(ZYVI_MSG_PLAYBACK_VIDEO) >= 1; }));
    EXPECT_EQ(t.handler.RecordingHandler::Of(ZYVI_MSG_PLAYBACK_VIDEO)[0].result, 1);

    auto frames = t.handler.Of(ZYVI_MSG_PLAYBACK_VIDEO_FRAME);
    const auto stats = t.sim->Stats();
    EXPECT_EQ(stats.playbackLogins, 1u);
    EXPECT_GE(stats.pacedGotos, 2u) << "the play: a pause, then forward from the position";
    EXPECT_EQ(frames.size(), 75u) << "3 s of 25 frames a second, each once";
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].type, 0) << "starts with a key frame";
    EXPECT_EQ(Ms(frames[0]), (long long)kT0 * 1000);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].channel, 1);
        EXPECT_EQ(frames[i].codec, nvrsim::kCodecH264);
        EXPECT_GT(frames[i].length, 0u);
        // The first frame has no predecessor to compare with. At 25 frames a second the step is
        // 1000 / 25 = 40 ms, so a dropped frame would show as 80 and a repeated one as 0.
        if (i) {
            EXPECT_EQ(Ms(frames[i]) - Ms(frames[i - 1]), 40) << i;
        }
        // The end of the range is exclusive: the last of the 75 frames lies at 74 * 40 = 2960 ms,
        // still in second kT0 + 2.
        EXPECT_LT(frames[i].time, kT0 + 3);
    }
    // The buffer reported filling and then the end (state 2, percent 100).
    bool sawEnd = false;
    // The status travels in the data value itself, not behind a pointer: the state in the low 16
    // bits and the percentage above them, here 2 + 100 * 65536 = 6553602.
    for (auto& d : t.handler.RecordingHandler::Of(ZYVI_MSG_PLAYBACK_BUFFER_STATUS))
        if ((DWORD)(uintptr_t)d.data == (2u | (100u << 16))) sawEnd = true;
    EXPECT_TRUE(sawEnd);
}

// Two channels with small water marks: the pacer pauses the recorder at the
// high mark, and both channels arrive interleaved in time order.
TEST(PlaybackMedia, HighWaterMarkPausesTheRecorder) {
    Playback t(6);
    ASSERT_TRUE(t.Start());
    // Set before the play so that the marks already hold when the first frames come in.
    t.Pacer()->SetMarks(200000, 100000, 60000, 30000);
    ASSERT_EQ(t.Play(0x3, kT0, kT0 + 6, kT0), 1);
    ASSERT_TRUE(t.Pump([&] { return t.handler.Errors(ZYVI_MSG_PLAYBACK_VIDEO_FRAME, 4) >= 1; }, 30000))
        << "frames " << t.handler.Count(ZYVI_MSG_PLAYBACK_VIDEO_FRAME);
    auto frames = t.handler.Of(ZYVI_MSG_PLAYBACK_VIDEO_FRAME);
    // Reading a channel that delivered nothing gives 0, so a missing channel fails the count below
    // like any other wrong number.
    std::map<int, int> per;
    for (size_t i = 0; i < frames.size(); ++i) {
        per[frames[i].channel]++;
        if (i) {
            // Equal times are allowed, because both channels have a frame at the same 40 ms steps;
            // only going back in time is an error.
            EXPECT_GE(Ms(frames[i]), Ms(frames[i - 1])) << i;
        }
    }
    // 6 s at 25 frames a second for each channel: a frame lost or sent twice around a pause would
    // change the count.
    EXPECT_EQ(per[1], 150);
    EXPECT_EQ(per[2], 150);
    EXPECT_GE(t.sim->Stats().pacedGotos, 1u) << "a pause at the high mark";
    bool full = false;
    for (auto& d : t.handler.RecordingHandler::Of(ZYVI_MSG_PLAYBACK_BUFFER_STATUS))
        if ((DWORD)(uintptr_t)d.data == (2u | (100u << 16))) full = true;
    EXPECT_TRUE(full);
}

// Speed kinds above 2 ask for key frames only and thin them per channel; a
// go-to restarts at the new time.
TEST(PlaybackMedia, SpeedsAndGoto) {
    Playback t(12);
    ASSERT_TRUE(t.Start());
    t.Pacer()->SetMarks(150000, 20000, 60000, 8000);
    ASSERT_EQ(t.Play(0x1, kT0, kT0 + 12, kT0), 1);
    // Some frames have to be shown at normal speed first, since the change of speed resumes from
    // the last one shown.
    ASSERT_TRUE(t.Pump([&] { return t.handler.Count(ZYVI_MSG_PLAYBACK_VIDEO_FRAME) >= 10; }));

    // Speed kind 4 (8 times): crossing from kind 1 restarts with a pause first,
    // then resumes from the last frame shown.
    const auto gotosBefore = t.sim->Stats().pacedGotos;
    ASSERT_EQ(t.sdk.PlaybackVideoControl(t.id, 1, 4, Playback::At(0), 0), 1);
    EXPECT_TRUE(t.Pacer()->IsKeyFramesOnly());
    // The factor is the inverse of the speed: 8 times gives 1 / 8 = 0.125.
    EXPECT_DOUBLE_EQ(t.Pacer()->GetFactor(), 0.125);
    // Two more go-tos are expected, the pause and the resume. They reach the recorder on its own
    // time, so the test waits for the count instead of reading it once.
    EXPECT_TRUE(t.sim->WaitFor([&](const nvrsim::NvrSimStats& s) { return s.pacedGotos >= gotosBefore + 2; }))
        << Dump(t) << " before " << gotosBefore;
    // The frames collected so far were played at normal speed and include ones that are not key
    // frames, which would fail the checks below.
    t.handler.ClearFrames();
    ASSERT_TRUE(t.Pump([&] { return t.handler.Errors(ZYVI_MSG_PLAYBACK_VIDEO_FRAME, 4) >= 1; }, 30000))
        << "frames " << t.handler.Count(ZYVI_MSG_PLAYBACK_VIDEO_FRAME);
    auto fast = t.handler.Of(ZYVI_MSG_PLAYBACK_VIDEO_FRAME);
    ASSERT_FALSE(fast.empty());
    for (size_t i = 0; i < fast.size(); ++i) {
        EXPECT_EQ(fast[i].type, 0) << "key frames only at kind 4";
        if (i) {
            EXPECT_GE(fast[i].time - fast[i - 1].time, 3u) << "every third key frame (one a second)";
        }
    }

    // Go-to back to the second second at normal speed: frames restart there.
    ASSERT_EQ(t.sdk.PlaybackVideoControl(t.id, 1, 1, Playback::At(0), 0), 1);
    t.handler.ClearFrames();
    // The 0x10000 in place of the play's 1 makes this a go-to, and here the time passed is the
    // position to start from.
    ASSERT_EQ(t.sdk.PlaybackVideoControl(t.id, 0x10000, 1, Playback::At(kT0 + 2), 0), 1);
    // Frames the pacer handed over before the go-to may still be on their way
    // to this thread; the go-to's own frames start at its time with a key frame
    // and nothing older follows them.
    const long long gotoMs = (long long)(kT0 + 2) * 1000;
    // Drops everything before the first frame at exactly the go-to time, 1700000002000 ms. While
    // that frame has not arrived, find_if returns the end and the result is an empty list, so the
    // wait simply goes on.
    auto fromGoto = [&] {
        auto all = t.handler.Of(ZYVI_MSG_PLAYBACK_VIDEO_FRAME);
        auto first = std::find_if(all.begin(), all.end(), [&](const auto& f) { return Ms(f) == gotoMs; });
        return decltype(all)(first, all.end());
    };
    // The lambda after the assertion runs only if it fails. It lists the frames as milliseconds
    // from the start of the recording and type, so the go-to's key frame reads 2000/0, and stops
    // adding once the text has reached 400 characters.
    ASSERT_TRUE(t.Pump([&] { return fromGoto().size() >= 5; }, 30000)) << [&] {
        std::string seen;
        for (auto& f : t.handler.Of(ZYVI_MSG_PLAYBACK_VIDEO_FRAME))
            if (seen.size() < 400)
                seen += std::to_string(Ms(f) - (long long)kT0 * 1000) + "/" + std::to_string(f.type) + " ";
        return seen;
    }();
    // Taken afresh and possibly longer than the list the wait saw, but not shorter, as nothing
    // clears the frames in between; element 0 therefore exists.
    auto after = fromGoto();
    EXPECT_EQ(after[0].type, 0) << "the go-to time, a key frame";
    for (size_t i = 1; i < after.size(); ++i) EXPECT_GE(Ms(after[i]), Ms(after[i - 1])) << i;

    ASSERT_EQ(t.sdk.PlaybackVideoStop(t.id), 1);
    ASSERT_TRUE(t.Pump([&] { return t.handler.CountOf(ZYVI_MSG_PLAYBACK_VIDEO_STOP) >= 1; }));
    // Once the stop has been answered, no video frame may be left waiting in the pacer.
    EXPECT_EQ(t.Pacer()->GetQueuedVideoFrames(), 0);
}

// Thumbnails come straight from the playback connection, the recorded
// snapshot from the control connection; neither goes through the pacer.
TEST(PlaybackMedia, ThumbnailsAndSnapshot) {
    Playback t(6);
    ASSERT_TRUE(t.Start());
    // Asks for channel 2 from kT0, three thumbnails two seconds apart: kT0, kT0 + 2 and kT0 + 4,
    // which all lie inside the 6 s recording.
    ASSERT_EQ(t.sdk.GetThumbnailVideoSearch(t.id, 2, Playback::At(kT0), 2, 3, 0), 1);
    ASSERT_TRUE(t.Pump([&] { return t.handler.Count(ZYVI_MSG_THUMBNAIL_FRAME) >= 3; }))
        << t.handler.Count(ZYVI_MSG_THUMBNAIL_FRAME);
    auto th = t.handler.Of(ZYVI_MSG_THUMBNAIL_FRAME);
    // Goes over whatever arrived and not just the first three, so a surplus thumbnail is held to
    // the same channel, type and spacing.
    for (size_t i = 0; i < th.size(); ++i) {
        EXPECT_EQ(th[i].channel, 2);
        EXPECT_EQ(th[i].type, 0) << "a thumbnail is a key frame";
        EXPECT_EQ(th[i].time, kT0 + 2 * i);
    }
    EXPECT_TRUE(t.sim->WaitFor([](const nvrsim::NvrSimStats& s) { return s.thumbnails >= 1; }));

    // The clip has a key frame every second, so one lies exactly at the time asked for and the
    // snapshot's time can be compared for equality.
    ASSERT_EQ(t.sdk.GetRecordVideoSnapshot(t.id, 1, Playback::At(kT0 + 1)), 1);
    ASSERT_TRUE(t.Pump([&] { return t.handler.Count(ZYVI_MSG_RECORD_VIDEO_SNAPSHOT) >= 1; }));
    auto snap = t.handler.Of(ZYVI_MSG_RECORD_VIDEO_SNAPSHOT)[0];
    EXPECT_EQ(snap.channel, 1);
    EXPECT_EQ(snap.type, 0);
    EXPECT_EQ(snap.time, kT0 + 1);
    EXPECT_GT(snap.length, 0u);
}

namespace {
// Feeds one backup stream into a backup-file writer during the calls.
struct BackupHandler : RecordingHandler {
    // Guards writer, which the stream callbacks fill.
    std::mutex m;
    CZyviTalWriter writer{ZYVI_TAL_HEADER{}};
    int videoIndexBatches = 0;
    // The writer gets the data before the base class records the delivery. A test that sees the
    // end of the backup recorded therefore knows that this call, and those completed before it,
    // have already reached the writer.
    void OnZyviStream(int session, int code, void* data) override {
        {
            // Held for the writer only; the inner block releases it before the base class is
            // called.
            std::lock_guard<std::mutex> g(m);
            switch ((DWORD)code) {
            case ZYVI_MSG_BACKUP_VIDEO_INDEX:
                writer.AddVideoIndex(*(CZyviIndexList*)data);
                ++videoIndexBatches;
                break;
            case ZYVI_MSG_BACKUP_AUDIO_INDEX: writer.AddAudioIndex(*(CZyviIndexList*)data); break;
            case ZYVI_MSG_BACKUP_VIDEO_DATA: {
                auto* b = (ZYVI_DATA_BLOCK*)data;
                writer.AddVideoData((const BYTE*)b->pData, (size_t)b->nLength);
                break;
            }
            case ZYVI_MSG_BACKUP_AUDIO_DATA: {
                auto* b = (ZYVI_DATA_BLOCK*)data;
                writer.AddAudioData((const BYTE*)b->pData, (size_t)b->nLength);
                break;
            }
            default: break;
            }
        }
        RecordingHandler::OnZyviStream(session, code, data);
    }
};
}  // namespace

// A backup stream of three seconds written into a backup file and read back:
// header, channel table, both indexes with absolute offsets, and every video
// frame's bytes equal to the recorder's clip.
TEST(PlaybackMedia, BackupStreamIntoABackupFile) {
    Playback t(3);
    BackupHandler backup;
    ASSERT_TRUE(t.Start());
    t.sdk.AddHandler(&backup);
    // The mask {1, 0} selects channel 1 alone, although channel 2 has a recording too.
    ASSERT_EQ(
        t.sdk.GetBackupData(t.id, ZYVI_UINT64{1, 0}, ZYVI_UINT64{0, 0}, Playback::At(kT0), Playback::At(kT0 + 3), 0),
        1);
    ASSERT_TRUE(t.Pump([&] { return backup.CountOf(ZYVI_MSG_BACKUP_END) >= 1; }));
    EXPECT_TRUE(t.sim->WaitFor([](const nvrsim::NvrSimStats& s) { return s.backupsDone == 1; }));
    // The handler is declared after t and so destroyed first; it has to be off the list before
    // that. From here on the test uses the writer directly, without its lock.
    t.sdk.RemoveHandler(&backup);

    const std::filesystem::path dir = zyvtest::NewScratchFolder("zyvi-tal");
    const std::string path = (dir / "backup.tal").string();
    ASSERT_EQ(backup.writer.GetVideoFrames(), 75u);
    ASSERT_TRUE(backup.writer.Finish(path.c_str(), 1, "Camera 01"));

    CZyviFileSource f;
    ASSERT_TRUE(f.Open(path.c_str()));
    BYTE head[ZYVI_TAL_HEADER_SIZE];
    ASSERT_EQ(f.ReadAt(0, head, sizeof head), ZYVI_TAL_HEADER_SIZE);
    ZYVI_TAL_HEADER h{};
    ASSERT_EQ(ZyviParseTalHeader(head, sizeof head, &h), ZYVI_FILE_OK);
    ASSERT_EQ(h.dwChannels, 1u);
    EXPECT_EQ(h.channel[0].byChannel, 1);
    EXPECT_EQ(h.channel[0].dwVideoIndexOffset, ZYVI_TAL_HEADER_SIZE) << "video index right after the header";
    // The video data follows the index: 75 entries of 40 bytes each put it 3000 bytes behind the
    // header.
    EXPECT_EQ(h.channel[0].dwVideoDataOffset, ZYVI_TAL_HEADER_SIZE + 75 * 40);
    std::vector<ZYVI_FRAME_HEADER> video, audio;
    ASSERT_TRUE(ZyviReadIndex(f, h.channel[0].dwVideoIndexOffset, h.channel[0].dwVideoIndexSize, video));
    ASSERT_EQ(video.size(), 75u);
    auto clip = t.sim->Media();
    for (size_t i = 0; i < video.size(); ++i) {
        const auto& e = video[i];
        // The time expected of frame i: for i = 26 that is 1040 ms, stored as second kT0 + 1 and
        // millisecond 40.
        const std::uint64_t ms = (std::uint64_t)kT0 * 1000 + i * 40;
        EXPECT_EQ((std::uint64_t)e.dwTime * 1000 + e.wMillisecond, ms) << i;
        EXPECT_EQ(e.wChannel, 1);
        EXPECT_EQ(e.byType == 0, clip->VideoAt(ms).key) << i;
        ASSERT_GE(e.dwOffset, h.channel[0].dwVideoDataOffset);
        // Offsets count from the start of the file, so both bounds use the data block's own file
        // offset. The sums are made in 64 bits so that they cannot wrap.
        ASSERT_LE((unsigned long long)e.dwOffset + e.dwLength,
                  (unsigned long long)h.channel[0].dwVideoDataOffset + h.channel[0].dwVideoDataSize);
        Bytes data(e.dwLength);
        ASSERT_EQ(f.ReadAt(e.dwOffset, data.data(), e.dwLength), e.dwLength);
        // Comparing the two byte arrays also compares their lengths, so an index entry with a
        // wrong length fails here.
        EXPECT_TRUE(data == clip->VideoAt(ms).data) << "frame " << i;
    }
    // Audio is optional: an index size of 0 means there is none to check.
    if (h.channel[0].dwAudioIndexSize) {
        ASSERT_TRUE(ZyviReadIndex(f, h.channel[0].dwAudioIndexOffset, h.channel[0].dwAudioIndexSize, audio));
        for (auto& e : audio) {
            EXPECT_EQ(e.dwLength, nvrsim::kAudioBlockBytes);
            EXPECT_GE(e.dwOffset, h.channel[0].dwAudioDataOffset);
        }
    }
    // Closed before the folder is removed, because Windows does not normally delete a file that is
    // still open.
    f.Close();
    std::filesystem::remove_all(dir);
}

// Streams the writer refuses leave no file behind.
TEST(BackupWriter, RefusesStreamsItCannotPlace) {
    const std::filesystem::path dir = zyvtest::NewScratchFolder("zyvi-talw");
    const std::string path = (dir / "x.tal").string();
    // Every index entry in the table below is a copy of this one and claims 10 bytes of data. Two
    // video entries need 20 and are refused with 16 bytes present; one audio entry is refused with
    // 4 bytes and accepted with exactly 10.
    ZYVI_FRAME_HEADER e{};
    e.dwLength = 10;
    e.wChannel = 1;
    e.dwTime = kT0;
    // As large as the biggest byte count in the table; a case that asks for more needs a larger
    // array.
    const BYTE data[16] = {};
    struct Case {
        const char* name;
        size_t entries, videoBytes, audioEntries, audioBytes;
        bool ok;
    } cases[] = {
        {"no video index", 0, 16, 0, 0, false},
        {"no video data", 1, 0, 0, 0, false},
        {"index longer than the data", 2, 16, 0, 0, false},
        {"audio index longer than its data", 1, 16, 1, 4, false},
        {"one frame and one audio block", 1, 16, 1, 10, true},
    };
    for (auto& c : cases) {
        // A new writer for each case, since the Add calls accumulate.
        CZyviTalWriter w{ZYVI_TAL_HEADER{}};
        w.AddVideoIndex(std::vector<ZYVI_FRAME_HEADER>(c.entries, e));
        w.AddVideoData(data, c.videoBytes);
        w.AddAudioIndex(std::vector<ZYVI_FRAME_HEADER>(c.audioEntries, e));
        w.AddAudioData(data, c.audioBytes);
        // Clears what an earlier case may have left, so that the check for the file speaks of this
        // Finish alone. Removing a file that does not exist is not an error.
        std::filesystem::remove(path);
        EXPECT_EQ(w.Finish(path.c_str(), 1, "c") != 0, c.ok) << c.name;
        EXPECT_EQ(std::filesystem::exists(path), c.ok) << c.name;
        if (c.ok) {
            // Behind the header come two index entries of 40 bytes, one video and one audio, then
            // 16 bytes of video and 10 of audio. All 16 video bytes are written even though the
            // entry covers only 10 of them.
            EXPECT_EQ(std::filesystem::file_size(path), ZYVI_TAL_HEADER_SIZE + 80 + 16 + 10u);
        }
    }
    std::filesystem::remove_all(dir);
}

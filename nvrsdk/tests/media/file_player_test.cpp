// The local file player on a backup file made from the simulated recorder's
// backup stream and on the segment files the simulator writes: index loading,
// play to the end, step and go-to.
#include <gtest/gtest.h>

#include <nvrsim/NvrSim.h>
#include <nvrsim/Segments.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviFilePlayer.h>
#include <zyvisdk/ZyviPlayback.h>
#include <zyvisdk/ZyviSDK.h>

#include <filesystem>

#include "ZyviClips.h"
#include "ZyviTestSupport.h"

using namespace zyvitest;

namespace {

// Start of the recordings in these tests, in whole seconds. Frame times are compared in
// milliseconds, so a key frame that opens a second satisfies ms % 1000 == 0.
constexpr std::uint32_t kFileT0 = 1700000000;

// One delivered frame, with its whole data copied so that it can be compared with the clip byte
// for byte. ms is the absolute time: seconds * 1000 plus the header's millisecond part.
struct Seen {
    std::uint32_t code;
    std::uint16_t channel;
    std::uint8_t type;
    long long ms;
    Bytes data;
};

// Keeps frames and index counts next to what the base class records. Both callbacks store their
// own part first and then call the base, so a wait that the base's record ends finds the data in
// place.
struct FileHandler : RecordingHandler {
    std::mutex m;
    std::vector<Seen> frames;
    // Entry 0 counts video index entries, entry 1 audio. The counts add up over the loads of a
    // test and are not reset between them.
    size_t indexEntries[2] = {0, 0};
    void OnZyviMessage(int session, int code, int result, void* data) override {
        if (data && (code == (int)ZYVI_MSG_FILE_VIDEO_INDEX || code == (int)ZYVI_MSG_FILE_AUDIO_INDEX)) {
            std::lock_guard<std::mutex> g(m);
            // The comparison serves as the array index: false is 0 for video, true is 1 for audio.
            // The index arrives in batches, hence the sum.
            indexEntries[code == (int)ZYVI_MSG_FILE_AUDIO_INDEX] += ((CZyviFileIndexBatch*)data)->GetSize();
        }
        RecordingHandler::OnZyviMessage(session, code, result, data);
    }
    void OnZyviStream(int session, int code, void* data) override {
        auto* pair = (ZYVI_NVR_VIDEO_DATA*)data;
        if (pair && pair->pHeader) {
            const BYTE* h = (const BYTE*)pair->pHeader;
            const BYTE* d = (const BYTE*)pair->pData;
            std::lock_guard<std::mutex> g(m);
            frames.push_back(Seen{(std::uint32_t)code, ZyviFrameChannel(h), ZyviFrameType(h),
                                  (long long)ZyviFrameTime(h) * 1000 + ZyviFrameMillisecond(h),
                                  Bytes(d, d + ZyviFrameLength(h))});
        }
        RecordingHandler::OnZyviStream(session, code, data);
    }
    // Returns copies of the frames with this code. The name hides the base class's Of(), which
    // lists recorded messages instead, so code that wants those has to name RecordingHandler.
    std::vector<Seen> Of(std::uint32_t code) {
        std::lock_guard<std::mutex> g(m);
        std::vector<Seen> r;
        for (auto& f : frames)
            if (f.code == code) r.push_back(f);
        return r;
    }
    // Forgets the frames only. The base class's records stay, so Ends() and CountOf() go on
    // counting from the start of the test.
    void ClearFrames() {
        std::lock_guard<std::mutex> g(m);
        frames.clear();
    }
    // Counts the error messages with this result that came under the video frame code. The tests
    // wait for result 4 as the sign that play has reached its end.
    size_t Ends(int result) {
        size_t n = 0;
        // Qualified on purpose: the plain name would pick the frame list above, whose entries have
        // neither kind nor result.
        for (auto& d : RecordingHandler::Of(ZYVI_MSG_FILE_VIDEO_FRAME))
            if (d.kind == (int)ZYVI_MSG_ERROR && d.result == result) ++n;
        return n;
    }
};

// The SDK with its file player and a scratch folder of its own. Init() has to succeed before a
// file is loaded; Control() and Pump() then carry a test from command to visible effect.
struct Player {
    CZyviSDK sdk;
    FileHandler handler;
    std::filesystem::path dir;
    Player() {
        dir = zyvtest::NewScratchFolder("zyvi-files");
        sdk.AddHandler(&handler);
    }
    // The file is closed first, while the handler is still registered and the folder exists; the
    // folder is removed last, when nothing should have a file in it open.
    ~Player() {
        sdk.CloseFilePlay();
        sdk.RemoveHandler(&handler);
        std::filesystem::remove_all(dir);
    }
    // The parent window has to be set before the option call, which otherwise returns 0 and leaves
    // no player, as NeedsAParentWindowAndRefusesBadStarts shows.
    bool Init() {
        sdk.SetParentWnd(HwndFromValue(1));
        return sdk.InitSDKOption(1, 1) == 1 && sdk.GetFilePlayer();
    }
    bool Pump(const std::function<bool()>& pred, DWORD ms = 30000) { return PumpUntil(pred, handler.Event(), ms); }
    static ZYVI_TIME At(std::uint32_t t) { return ZYVI_TIME{t, 0, 0, 0}; }
    // One command carried out (its confirmation delivered).
    bool Control(unsigned type, unsigned speed, std::uint32_t t = 0) {
        // Counted before the command is sent. A confirmation that arrives before the wait begins
        // is then still seen as a new one.
        const size_t before = handler.CountOf(ZYVI_MSG_PLAYBACK_VIDEO_CONTROL);
        if (sdk.FilePlayVideoControl(type, speed, At(t)) != 1) return false;
        return Pump([&] { return handler.CountOf(ZYVI_MSG_PLAYBACK_VIDEO_CONTROL) > before; });
    }
    // A three-second backup of channel 1 from the simulator, written to a file.
    std::string MakeBackupFile() {
        nvrsim::NvrSimConfig cfg;
        cfg.password = "4321";
        cfg.channelCount = 2;
        cfg.media = TwoSecondClip();
        cfg.fastStreams = true;
        // One recording, on channel 1 from kFileT0 to kFileT0 + 3. The backup request below asks
        // for the same channel (mask bit 0) and the same span.
        cfg.records = {{1, kFileT0, kFileT0 + 3}};
        nvrsim::NvrSim sim(cfg);
        // An empty path tells the caller that no file was made; here because the clip is missing
        // or the simulator did not start.
        if (!cfg.media || !sim.Start(nullptr)) return "";
        // Passes the blocks of the backup stream straight to the file writer: index lists and data
        // blocks come under different codes and are cast accordingly.
        struct Collect : RecordingHandler {
            std::mutex m;
            CZyviTalWriter writer{ZYVI_TAL_HEADER{}};
            void OnZyviStream(int s, int code, void* data) override {
                {
                    // The lock covers the writer only and is released before the base class is
                    // called.
                    std::lock_guard<std::mutex> g(m);
                    // Just a cast at this point: for the two index codes data is a CZyviIndexList,
                    // and b is not used in those cases.
                    auto* b = (ZYVI_DATA_BLOCK*)data;
                    switch ((DWORD)code) {
                    case ZYVI_MSG_BACKUP_VIDEO_INDEX: writer.AddVideoIndex(*(CZyviIndexList*)data); break;
                    case ZYVI_MSG_BACKUP_AUDIO_INDEX: writer.AddAudioIndex(*(CZyviIndexList*)data); break;
                    case ZYVI_MSG_BACKUP_VIDEO_DATA:
                        writer.AddVideoData((const BYTE*)b->pData, (size_t)b->nLength);
                        break;
                    case ZYVI_MSG_BACKUP_AUDIO_DATA:
                        writer.AddAudioData((const BYTE*)b->pData, (size_t)b->nLength);
                        break;
                    default: break;
                    }
                }
                RecordingHandler::OnZyviStream(s, code, data);
            }
        } collect;
        CZyviSDK net;
        // A second SDK object, for the network side. It is given no parent window, and unlike
        // Init() it passes 0 as the second argument, so it does not ask for the file player.
        net.InitSDKOption(1, 0);
        net.AddHandler(&collect);
        long id = net.Connect("127.0.0.1", sim.ControlPort(), "admin", "4321");
        std::string path = (dir / "backup.tal").string();
        // The chain stops at the first step that fails: login answered, backup accepted, end
        // message received, file written. Finish() must come after the end message, since index
        // and data blocks are still being added until then.
        bool ok = id && PumpUntil([&] { return collect.CountOf(ZYVI_MSG_CONNECT) >= 1; }, collect.Event(), 30000) &&
                  net.GetBackupData(id, ZYVI_UINT64{1, 0}, ZYVI_UINT64{0, 0}, At(kFileT0), At(kFileT0 + 3), 0) == 1 &&
                  PumpUntil([&] { return collect.CountOf(ZYVI_MSG_BACKUP_END) >= 1; }, collect.Event(), 30000) &&
                  collect.writer.Finish(path.c_str(), 1, "Camera 01");
        // Runs whether or not the chain succeeded, so the session, the handler and the simulator
        // are also cleaned up after a failure.
        if (id) net.Disconnect(id);
        net.RemoveHandler(&collect);
        sim.Stop();
        return ok ? path : "";
    }
};

}  // namespace

// The waits between frames: counted from when the frame before was due, none
// within one moment, a recording's gap cut to 3 s, the speed's factor, and a
// clock that starts again once the play is far behind (a pause).
TEST(FilePlayer, WaitsFollowTheRecordedPaceWhateverTheChannels) {
    // Clock values are in microseconds, frame delays and waits in milliseconds. The start is an
    // arbitrary point well above zero.
    const long long t0 = 10000000;
    // In the first row the frame is due at t0 + 40 ms and the clock stands at t0 + 5 ms, leaving a
    // wait of 35 ms. The due time moves by the full 40 ms, so a late wake-up is made good instead
    // of adding up. The factor multiplies the delay: 40 ms at 0.25 becomes 10 ms.
    const struct {
        long long due, now, delay;
        double factor;
        long long wait, nextDue;
    } cases[] = {
        {t0, t0 + 5000, 40, 1.0, 35, t0 + 40000},        // woke 5 ms after the due time
        {t0, t0 + 2000, 0, 1.0, 0, t0},                  // another channel's frame of one moment
        {t0, t0 + 1000, -40, 1.0, 0, t0},                // out of order: no wait
        {t0, t0, 40, 2.0, 80, t0 + 80000},               // half speed
        {t0, t0, 40, 0.25, 10, t0 + 10000},              // four times
        {t0, t0, 600000, 1.0, 3000, t0 + 3000000},       // a gap waits at most 3 s
        {t0, t0 + 50000, 40, 1.0, 0, t0 + 40000},        // behind: at once, the clock kept
        {t0, t0 + 250000, 40, 1.0, 0, t0 + 250000},      // far behind: the clock starts again
    };
    for (const auto& c : cases) {
        // The function reads the old due time and writes the new one through the same pointer, so
        // it works on a copy.
        long long due = c.due;
        EXPECT_EQ(ZyviFilePlayWaitMs(&due, c.now, c.delay, c.factor), c.wait) << c.delay << " " << c.factor;
        EXPECT_EQ(due, c.nextDue) << c.delay << " " << c.factor;
    }
    // Sixteen channels of one second at 25 frames a second, each delivery
    // taking 0.1 ms: the last moment starts 960 ms after the first, however
    // many frames each moment holds.
    long long due = t0, now = t0;
    // Only channel 0 carries a delay, and not in the first moment, so 24 of the 400 calls ask for
    // 40 ms. The other fifteen channels of a moment pass 0 and must go out without a wait.
    for (int moment = 0; moment < 25; ++moment)
        for (int channel = 0; channel < 16; ++channel)
            now += ZyviFilePlayWaitMs(&due, now, channel == 0 && moment > 0 ? 40 : 0, 1.0) * 1000 + 100;
    // 24 * 40 ms is 960 ms, and the last moment's sixteen deliveries add 1.6 ms. If the time spent
    // on deliveries were added to the waits instead of taken off them, 400 * 0.1 ms would bring
    // the total to 1000 ms.
    EXPECT_NEAR((now - t0) / 1000.0, 960 + 16 * 0.1, 1.0);
}

TEST(FilePlayer, NeedsAParentWindowAndRefusesBadStarts) {
    CZyviSDK sdk;
    EXPECT_EQ(sdk.InitSDKOption(0, 1), 0) << "no parent window";
    EXPECT_EQ(sdk.GetFilePlayer(), nullptr);
    // Without a player the call returns 0; the same call is repeated below with a player, where
    // the missing file has to give 0 as well.
    EXPECT_EQ(sdk.GetFileTimelineInfo("/nonexistent.tal", ZYVI_FILE_FORMAT_BACKUP), 0);
    sdk.SetParentWnd(HwndFromValue(1));
    ASSERT_EQ(sdk.InitSDKOption(0, 1), 1);
    ASSERT_NE(sdk.GetFilePlayer(), nullptr);
    EXPECT_EQ(sdk.GetFileTimelineInfo("/nonexistent.tal", ZYVI_FILE_FORMAT_BACKUP), 0);
    auto at = [](std::uint32_t t) { return ZYVI_TIME{t, 0, 0, 0}; };
    // Each row breaks one condition for a start: at least one channel bit set, a position inside
    // start and end, and no zero time. The position may be neither one second before the start nor
    // one after the end.
    struct Case {
        const char* name;
        ZYVI_UINT64 set1;
        std::uint32_t start, end, pos;
    } cases[] = {
        {"no channel", {0, 0}, kFileT0, kFileT0 + 3, kFileT0},
        {"position before start", {1, 0}, kFileT0, kFileT0 + 3, kFileT0 - 1},
        {"position after end", {1, 0}, kFileT0, kFileT0 + 3, kFileT0 + 4},
        {"zero time", {1, 0}, 0, kFileT0 + 3, kFileT0},
    };
    for (auto& c : cases)
        EXPECT_EQ(sdk.FilePlayStart(c.set1, ZYVI_UINT64{0, 0}, at(c.start), at(c.end), at(c.pos)), 0) << c.name;
}

TEST(FilePlayer, BackupFilePlaysStepsAndGoesTo) {
    Player p;
    ASSERT_TRUE(p.Init());
    const std::string path = p.MakeBackupFile();
    ASSERT_FALSE(path.empty()) << "backup from the simulator";
    ASSERT_EQ(p.sdk.GetFileTimelineInfo(path.c_str(), ZYVI_FILE_FORMAT_BACKUP), 1);
    // Three seconds at 25 frames a second make 75 entries. The handler's sum over the batches and
    // the player's own count must agree on it.
    EXPECT_EQ(p.handler.indexEntries[0], 75u) << "entries delivered in batches";
    EXPECT_EQ(p.sdk.GetFilePlayer()->GetVideoIndexSize(), 75u);
    // The same file under the wrong format is refused. It is then loaded again under the right
    // one, so the play below does not depend on what a refused load leaves behind.
    EXPECT_EQ(p.sdk.GetFileTimelineInfo(path.c_str(), ZYVI_FILE_FORMAT_SEGMENT), 0) << "not a segment file";
    ASSERT_EQ(p.sdk.GetFileTimelineInfo(path.c_str(), ZYVI_FILE_FORMAT_BACKUP), 1);

    // Play from the start at sixteen times: key frames only, then the end.
    ASSERT_EQ(p.sdk.FilePlayStart(ZYVI_UINT64{1, 0}, ZYVI_UINT64{0, 0}, Player::At(kFileT0), Player::At(kFileT0 + 3),
                                  Player::At(kFileT0)),
              1);
    // Play starts at normal speed; from the confirmation on, key frames only.
    ASSERT_TRUE(p.Control(1, 5));
    // Frames sent at normal speed before the confirmation may include dependent ones, which would
    // fail the key-frame checks below.
    p.handler.ClearFrames();
    // Waits for the end of play, so the frames gathered here are the whole remainder of the run.
    ASSERT_TRUE(p.Pump([&] { return p.handler.Ends(4) >= 1; })) << p.handler.Of(ZYVI_MSG_FILE_VIDEO_FRAME).size();
    auto clip = TwoSecondClip();
    auto frames = p.handler.Of(ZYVI_MSG_FILE_VIDEO_FRAME);
    ASSERT_FALSE(frames.empty());
    for (auto& f : frames) {
        EXPECT_EQ(f.type, 0);
        EXPECT_EQ(f.channel, 1);
        EXPECT_EQ(f.ms % 1000, 0) << "key frames open each second";
        // The clip is asked for the frame at the same absolute time, so both the content and its
        // place in time are checked after the way through stream, backup file and player.
        EXPECT_TRUE(f.data == clip->VideoAt((std::uint64_t)f.ms).data) << f.ms;
    }

    // Go to the second second at normal speed, then step one frame at a time.
    p.handler.ClearFrames();
    // Command 0 pauses, 0x10000 goes to the given time, 1 plays, 3 steps forward and 4 steps back.
    // The second argument is the speed: 1 is normal, 5 is sixteen times.
    ASSERT_TRUE(p.Control(0, 1));
    ASSERT_TRUE(p.Control(0x10000, 1, kFileT0 + 1));
    // Paused again after the go-to and cleared afterwards, so frames that the go-to itself
    // delivers are not taken for steps.
    ASSERT_TRUE(p.Control(0, 1));
    p.handler.ClearFrames();
    ASSERT_TRUE(p.Control(3, 1));
    ASSERT_TRUE(p.Pump([&] { return p.handler.Of(ZYVI_MSG_FILE_VIDEO_FRAME).size() >= 1; }));
    ASSERT_TRUE(p.Control(3, 1));
    ASSERT_TRUE(p.Pump([&] { return p.handler.Of(ZYVI_MSG_FILE_VIDEO_FRAME).size() >= 2; }));
    // The count is taken only when the player reports that it is paused; until then a step that
    // ran on could still deliver another frame.
    ASSERT_TRUE(p.Pump([&] { return p.sdk.GetFilePlayer()->IsPaused(); }));
    frames = p.handler.Of(ZYVI_MSG_FILE_VIDEO_FRAME);
    ASSERT_EQ(frames.size(), 2u) << "one frame a step";
    // One frame at 25 a second is 40 ms, so the second step neither repeated a frame nor skipped
    // one.
    EXPECT_EQ(frames[1].ms - frames[0].ms, 40);
    EXPECT_TRUE(frames[1].data == clip->VideoAt((std::uint64_t)frames[1].ms).data);

    // Stepping backward shows the key frame before.
    p.handler.ClearFrames();
    ASSERT_TRUE(p.Control(4, 1));
    ASSERT_TRUE(p.Pump([&] { return p.handler.Of(ZYVI_MSG_FILE_VIDEO_FRAME).size() >= 1; }));
    frames = p.handler.Of(ZYVI_MSG_FILE_VIDEO_FRAME);
    EXPECT_EQ(frames[0].type, 0);
    EXPECT_EQ(frames[0].ms % 1000, 0);

    ASSERT_EQ(p.sdk.FilePlayStop(), 1);
    // The emptied index is waited for rather than read at once after FilePlayStop() returns.
    ASSERT_TRUE(p.Pump([&] { return p.sdk.GetFilePlayer()->GetVideoIndexSize() == 0; }));
}

// Segment files as the recorder leaves them, with the index inside the data
// file or in index files beside it.
TEST(FilePlayer, SegmentFilesFoundAndPlayed) {
    auto clip = TwoSecondClip();
    ASSERT_TRUE(clip);
    // Both layouts must give the same index counts and the same frames. Each pass has its own
    // Player, and so an empty folder, so files of the first pass cannot help the second.
    for (bool separate : {false, true}) {
        Player p;
        ASSERT_TRUE(p.Init());
        nvrsim::SegmentSpec spec;
        spec.folder = p.dir.string();
        spec.baseName = "seg";
        spec.channel = 3;
        spec.start = kFileT0;
        spec.end = kFileT0 + 2;
        spec.separateIndex = separate;
        std::string err;
        ASSERT_TRUE(nvrsim::WriteSegment(*clip, spec, &err)) << err;
        // With separate index files the .VTP file is opened, otherwise the .NFV file, which then
        // holds its index itself.
        const std::string path = (p.dir / (separate ? "seg.VTP" : "seg.NFV")).string();
        ASSERT_EQ(p.sdk.GetFileTimelineInfo(path.c_str(), ZYVI_FILE_FORMAT_SEGMENT), 1) << separate;
        // Two seconds at 25 frames a second make 50 video entries. For audio it is enough that
        // some were found.
        EXPECT_EQ(p.sdk.GetFilePlayer()->GetVideoIndexSize(), 50u);
        EXPECT_GT(p.sdk.GetFilePlayer()->GetAudioIndexSize(), 0u);
        // Channel 3 is bit 2 of the mask, the same rule by which the backup test asks for channel
        // 1 with the value 1.
        ASSERT_EQ(p.sdk.FilePlayStart(ZYVI_UINT64{1u << 2, 0}, ZYVI_UINT64{0, 0}, Player::At(kFileT0),
                                      Player::At(kFileT0 + 2), Player::At(kFileT0)),
                  1);
        // Paused before the first step, so that every frame is seen at sixteen times.
        ASSERT_TRUE(p.Control(0, 5));
        // Play began at normal speed, so frames may have come before the pause. They are dropped
        // here, and the go-to below returns to the start so that the first key frame is delivered
        // again.
        p.handler.ClearFrames();
        ASSERT_TRUE(p.Control(0x10000, 5, kFileT0));
        ASSERT_TRUE(p.Control(1, 5));
        ASSERT_TRUE(p.Pump([&] { return p.handler.Ends(4) >= 1; }));
        auto frames = p.handler.Of(ZYVI_MSG_FILE_VIDEO_FRAME);
        ASSERT_EQ(frames.size(), 2u) << "the two key frames of two seconds";
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].channel, 3);
            EXPECT_EQ(frames[i].type, 0) << "segment key frames (1) read as 0";
            // Key frames open each second: kFileT0 for i = 0 and kFileT0 + 1 for i = 1, times 1000
            // for milliseconds.
            EXPECT_EQ(frames[i].ms, (long long)(kFileT0 + i) * 1000);
            EXPECT_TRUE(frames[i].data == clip->VideoAt((std::uint64_t)frames[i].ms).data);
        }
    }
}

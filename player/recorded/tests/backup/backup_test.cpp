// Backup runs: the part plan and the file names of a run, the part writer's
// layout with frames whose size differs from their index record, write and
// folder failures, and two channels backed up from the simulated recorder
// and read back with the client library's own readers.
#include <playerrecorded/BackupRun.h>

#include <nvrsim/Media.h>
#include <nvrsim/NvrSim.h>
#include <zyvisdk/ZyviDelivery.h>
#include <zyvisdk/ZyviFilePlayer.h>
#include <zyvisdk/ZyviPlayback.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvtest/ScratchFolder.h>

#include <win/message.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// Local seconds of a day in May 2007 at h:m:s.
time_t At(int h, int m, int s = 0) {
    // Fields follow struct tm: years count from 1900 and months from 0, so 107 and 4 give May
    // 2007.
    struct tm t {};
    t.tm_year = 107;
    t.tm_mon = 4;
    t.tm_mday = 14;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    // With -1 mktime works out daylight saving itself, so the clock times hold in whatever zone
    // the test runs.
    t.tm_isdst = -1;
    return mktime(&t);
}

// The arguments of one accepted StartBackup call. The channel is an index into the run's channel
// list, not a channel number.
struct Request {
    int channelIndex;
    time_t start, end;
};

// Records what the run asks of the recorder; refuses when told to.
struct FakeRequester : IBackupRequester {
    std::vector<Request> requests;
    int stops = 0;
    // A refused call returns before it is recorded, so requests holds just the parts the run was
    // granted.
    bool refuse = false;
    std::vector<DWORD> shown;  // lengths of the frames handed to the preview
    bool StartBackup(int channelIndex, time_t start, time_t end) override {
        if (refuse) return false;
        requests.push_back({channelIndex, start, end});
        return true;
    }
    void StopNvrBackup() override { ++stops; }
    void ShowBackupFrame(const ZYVI_FRAME_HEADER& h, const BYTE*) override { shown.push_back(h.dwLength); }
};

// An index record as the recorder would send it. dwOffset stays zero, so an offset read back from
// a file later must have been filled in by the part writer.
ZYVI_FRAME_HEADER Entry(DWORD length, DWORD time, WORD channel = 1) {
    ZYVI_FRAME_HEADER e{};
    e.dwLength = length;
    e.dwTime = time;
    e.wChannel = channel;
    e.nZone = 540;
    return e;
}

// Feeds one part's stream: the counts, the video index and frames of the
// given sizes (each filled with its number), the audio index and blocks.
void FeedPart(const std::function<void(DWORD, const void*)>& handle, WORD channel, std::vector<DWORD> indexSizes,
              std::vector<DWORD> sentSizes, std::vector<DWORD> audioSizes = {}) {
    // The counts announced come from the index sizes, not from the sent sizes, so a test can
    // announce more or fewer frames than it then delivers.
    ZYVI_BACKUP_START start{};
    start.wChannel = channel;
    start.dwVideo = (DWORD)indexSizes.size();
    start.dwAudio = (DWORD)audioSizes.size();
    handle(ZYVI_MSG_BACKUP_START, &start);
    CZyviIndexList video, audio;
    // Times count up from 1000, which is why the header's first time is expected to be 1000.
    for (size_t i = 0; i < indexSizes.size(); ++i) video.push_back(Entry(indexSizes[i], 1000 + (DWORD)i, channel));
    handle(ZYVI_MSG_BACKUP_VIDEO_INDEX, &video);
    for (size_t i = 0; i < sentSizes.size(); ++i) {
        // Numbering starts at 1 so no frame is filled with zeros, and the writer's zero padding
        // can be told from frame data.
        std::vector<BYTE> data(sentSizes[i], (BYTE)(i + 1));
        ZYVI_DATA_BLOCK b{(int)data.size(), data.data()};
        handle(ZYVI_MSG_BACKUP_VIDEO_DATA, &b);
    }
    // Without audio sizes no audio index message is sent at all, as for a part that has video
    // alone.
    if (!audioSizes.empty()) {
        for (size_t i = 0; i < audioSizes.size(); ++i) audio.push_back(Entry(audioSizes[i], 1000 + (DWORD)i, channel));
        handle(ZYVI_MSG_BACKUP_AUDIO_INDEX, &audio);
        for (size_t i = 0; i < audioSizes.size(); ++i) {
            // Audio bytes start at 0xA0, well away from the small video numbers, so a block
            // written at the wrong place shows up.
            std::vector<BYTE> data(audioSizes[i], (BYTE)(0xA0 + i));
            ZYVI_DATA_BLOCK b{(int)data.size(), data.data()};
            handle(ZYVI_MSG_BACKUP_AUDIO_DATA, &b);
        }
    }
    handle(ZYVI_MSG_BACKUP_END, nullptr);
}

// What a finished backup file holds according to its own header and indexes, together with its
// total size for checks that nothing follows the last block.
struct ReadBack {
    ZYVI_TAL_HEADER header{};
    std::vector<ZYVI_FRAME_HEADER> video, audio;
    ULONGLONG size = 0;
};

// Reads a backup file with the client library's bounded readers.
::testing::AssertionResult ReadBackupFile(const std::string& path, ReadBack& out, CZyviFileSource& f) {
    // The caller owns the file source and it stays open after return, so a test can go on to read
    // frame bytes at the offsets found here.
    if (!f.Open(path.c_str())) return ::testing::AssertionFailure() << "cannot open " << path;
    out.size = f.GetSize();
    BYTE head[ZYVI_TAL_HEADER_SIZE];
    if (f.ReadAt(0, head, sizeof head) != sizeof head) return ::testing::AssertionFailure() << "short header";
    int check = ZyviParseTalHeader(head, sizeof head, &out.header);
    if (check != ZYVI_FILE_OK) return ::testing::AssertionFailure() << "header check " << check;
    // Only the first channel entry is read, because the backups in these tests put one channel in
    // each file.
    const ZYVI_TAL_CHANNEL& c = out.header.channel[0];
    if (!ZyviReadIndex(f, c.dwVideoIndexOffset, c.dwVideoIndexSize, out.video))
        return ::testing::AssertionFailure() << "video index";
    // A zero audio index size means the part has no sound, and the audio list is then left empty.
    // With a size given, an unreadable index is a failure.
    if (c.dwAudioIndexSize && !ZyviReadIndex(f, c.dwAudioIndexOffset, c.dwAudioIndexSize, out.audio))
        return ::testing::AssertionFailure() << "audio index";
    return ::testing::AssertionSuccess();
}

}  // namespace

// Gives each test its own scratch folder and removes it afterwards, so files left by one test
// cannot change the unique names or empty-folder checks of another.
struct BackupTest : ::testing::Test {
    void SetUp() override { dir = zyvtest::NewScratchFolder("player-backup"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Settings for a run that writes to "out" below the scratch folder, with the scratch folder
    // itself as the program folder to fall back on. Camera names are built in step with the
    // channels, since the two lists are matched by position.
    BackupRunSettings Settings(time_t start, time_t end, std::vector<BYTE> channels = {1}) {
        BackupRunSettings s;
        s.deviceName = "Dev";
        s.folder = dir + "/out";
        s.programFolder = dir;
        s.channels = channels;
        for (BYTE c : channels) s.cameraNames.push_back("Camera " + std::to_string(c));
        s.runStart = start;
        s.runEnd = end;
        return s;
    }
    std::string dir;
};

// The parts of a run by the half-hour marks of the clock, channel after
// channel, each channel starting at the run start again.
TEST_F(BackupTest, RunIsCutIntoHalfHourPartsPerChannel) {
    // Parts end at the clock's :00 and :30 marks, but a mark too near either end of the run makes
    // no cut. From 10:29 the 10:30 mark is 60 s away and is passed over, so the first part runs to
    // 11:00. A mark 30 s before the end is folded into the last part as well. The recorder test
    // below uses 62 s on both sides of its mark, which is enough for a cut.
    struct Case {
        const char* name;
        time_t start, end;
        std::vector<std::pair<time_t, time_t>> parts;
    } cases[] = {
        {"10:10 to 11:40",
         At(10, 10),
         At(11, 40),
         {{At(10, 10), At(10, 30)}, {At(10, 30), At(11, 0)}, {At(11, 0), At(11, 30)}, {At(11, 30), At(11, 40)}}},
        {"10:29 to 10:45", At(10, 29), At(10, 45), {{At(10, 29), At(10, 45)}}},
        {"10:29 to 12:00", At(10, 29), At(12, 0), {{At(10, 29), At(11, 0)}, {At(11, 0), At(11, 30)}, {At(11, 30), At(12, 0)}}},
        {"from 10:59", At(10, 59), At(11, 45), {{At(10, 59), At(11, 30)}, {At(11, 30), At(11, 45)}}},
        {"mark 30 s before the end", At(10, 10), At(10, 30, 30), {{At(10, 10), At(10, 30, 30)}}},
    };
    for (auto& c : cases) {
        FakeRequester fake;
        CNvrBackupRun run(&fake);
        ASSERT_TRUE(run.Start(Settings(c.start, c.end))) << c.name;
        // Ends the parts one by one without feeding any data. The loop stops after the expected
        // number, so a run that plans too many parts leaves an extra request and fails the count
        // below instead of looping on.
        for (size_t i = 0; i < c.parts.size() && run.GetState() == kBackupRunning; ++i) run.OnPartEnded();
        ASSERT_EQ(fake.requests.size(), c.parts.size()) << c.name;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(fake.requests[i].start, c.parts[i].first) << c.name << " part " << i;
            EXPECT_EQ(fake.requests[i].end, c.parts[i].second) << c.name << " part " << i;
        }
        EXPECT_EQ(run.GetState(), kBackupStopped) << c.name << ": parts without data are not a completed run";
    }

    FakeRequester fake;
    CNvrBackupRun run(&fake);
    ASSERT_TRUE(run.Start(Settings(At(10, 10), At(11, 0), {1, 2})));
    // The newest request is the part in progress. Ending it either makes the run ask for the next
    // part, which the next turn picks up, or takes the run out of the running state.
    while (run.GetState() == kBackupRunning) {
        const Request& r = fake.requests.back();
        // The run lists channels 1 and 2, so index plus one is the channel number here. One frame
        // of 10 bytes is enough to make a part count as having data.
        FeedPart([&](DWORD code, const void* d) { run.HandleBackupNotify(code, d); }, (WORD)(r.channelIndex + 1),
                 {10}, {10});
        run.OnPartEnded();
    }
    ASSERT_EQ(fake.requests.size(), 4u);
    const int order[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fake.requests[i].channelIndex, order[i]) << i;
    // The third request is the second channel's first part, and it goes back to the start of the
    // run instead of carrying on from 11:00.
    EXPECT_EQ(fake.requests[2].start, At(10, 10));
    EXPECT_EQ(run.GetState(), kBackupCompleted);
    std::vector<std::string> names;
    for (auto& f : run.GetFilesWritten()) names.push_back(fs::path(f).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"Dev_CH01_20070514_101000.tal", "Dev_CH01_20070514_103000.tal",
                                               "Dev_CH02_20070514_101000.tal", "Dev_CH02_20070514_103000.tal"}));
}

TEST_F(BackupTest, FileNamesAreUniqueInTheFolderAndSafe) {
    const std::string name = FormatBackupFileName("Dev", 1, At(10, 29));
    EXPECT_EQ(name, "Dev_CH01_20070514_102900.tal");
    // A name nobody uses yet comes back unchanged. The number is added before the extension only
    // when the file exists, and it counts up until a free name is found.
    EXPECT_EQ(MakeUniqueFileName(dir, name), name);
    std::ofstream(dir + "/" + name) << "x";
    EXPECT_EQ(MakeUniqueFileName(dir, name), "Dev_CH01_20070514_102900_1.tal");
    std::ofstream(dir + "/Dev_CH01_20070514_102900_1.tal") << "x";
    EXPECT_EQ(MakeUniqueFileName(dir, name), "Dev_CH01_20070514_102900_2.tal");

    // Separators, characters reserved in file names and control characters each become one
    // underscore, while spaces and single dots stay. A stem that is empty or just ".." would not
    // name a file, so it becomes "NVR".
    struct {
        const char* device;
        const char* stem;
    } cases[] = {{"Lobby NVR", "Lobby NVR"}, {"../../etc/x", ".._.._etc_x"}, {"a\\b:c*?\"<>|", "a_b_c______"},
                 {"..", "NVR"},             {"", "NVR"},                   {"tab\there", "tab_here"}};
    for (auto& c : cases) EXPECT_EQ(MakeSafeFileStem(c.device), c.stem) << c.device;
    // An empty parent path shows that a device name with "../" in it cannot move the file out of
    // the backup folder.
    EXPECT_EQ(fs::path(FormatBackupFileName("../x", 3, At(1, 2, 3))).parent_path(), fs::path());
}

// Index first, then the frames at the sizes their records give: a frame the
// recorder sends longer is cut, a shorter one zero-filled, so every offset
// still meets its frame; audio follows the video data.
TEST_F(BackupTest, PartWriterKeepsOffsetsOnFramesOfTheWrongSize) {
    CNvrBackupPartWriter w;
    // The type, version and correction come from the caller. The channel entry with its offsets
    // and sizes is filled in by the writer from the stream.
    ZYVI_TAL_HEADER h{};
    h.dwVersion = 0x20001;
    h.dwType = ZYVI_TAL_TYPE_NVR;
    h.nCorrection = -3600;
    const std::string path = dir + "/part.tal";
    ASSERT_TRUE(w.Open(path, h, 1, "Door"));
    FakeRequester preview;
    w.SetPreview(&preview);
    // The first frame matches its record, the second is 50 bytes too long and the third 20 too
    // short, which gives the two mismatches. Both audio blocks fit.
    FeedPart([&](DWORD code, const void* d) { w.Handle(code, d); }, 1, {100, 200, 300}, {100, 250, 280}, {8, 4});
    EXPECT_EQ(w.GetSizeMismatches(), 2u);
    EXPECT_EQ(preview.shown, std::vector<DWORD>{100}) << "only a frame of its record's size is previewed";
    ASSERT_TRUE(w.Finish());

    ReadBack r;
    CZyviFileSource f;
    ASSERT_TRUE(ReadBackupFile(path, r, f));
    const ZYVI_TAL_CHANNEL& c = r.header.channel[0];
    EXPECT_EQ(r.header.dwType, ZYVI_TAL_TYPE_NVR);
    EXPECT_EQ(r.header.nCorrection, -3600);
    EXPECT_EQ(r.header.dwChannels, 1u);
    EXPECT_EQ(c.byChannel, 1);
    EXPECT_STREQ(c.szCameraName, "Door");
    EXPECT_EQ(c.dwFirstTime, 1000u);
    EXPECT_EQ(c.nFirstZone, 540);
    // The layout adds up from the 1536-byte header: three index records of 40 bytes take 120, so
    // video data starts at 1656 and its 600 bytes end at 2256. Two audio records take 80 bytes, so
    // the sound starts at 2336.
    EXPECT_EQ(c.dwVideoIndexOffset, 1536u);
    EXPECT_EQ(c.dwVideoIndexSize, 120u);
    EXPECT_EQ(c.dwVideoDataOffset, 1656u);
    EXPECT_EQ(c.dwVideoDataSize, 600u);
    ASSERT_EQ(r.video.size(), 3u);
    // Each offset is the one before plus the size in the index, not the size sent: 1656 + 100 =
    // 1756, then 1756 + 200 = 1956. Using the sent 250 bytes would put the third frame at 2006.
    const DWORD offsets[] = {1656, 1756, 1956};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.video[i].dwOffset, offsets[i]) << i;
    std::vector<BYTE> third(300);
    ASSERT_EQ(f.ReadAt(1956, third.data(), 300), 300u);
    EXPECT_EQ(third[0], 3);
    // Byte 279 is the last one the recorder sent for this frame. The 20 bytes from 280 on are
    // padding up to the 300 its record gives.
    EXPECT_EQ(third[279], 3);
    EXPECT_EQ(third[280], 0) << "the short frame is zero-filled";
    std::vector<BYTE> second(200);
    ASSERT_EQ(f.ReadAt(1756, second.data(), 200), 200u);
    EXPECT_EQ(second[199], 2) << "the long frame is cut at its record's size";

    EXPECT_EQ(c.dwAudioIndexOffset, 2256u);
    EXPECT_EQ(c.dwAudioIndexSize, 80u);
    EXPECT_EQ(c.dwAudioDataOffset, 2336u);
    EXPECT_EQ(c.dwAudioDataSize, 12u);
    ASSERT_EQ(r.audio.size(), 2u);
    EXPECT_EQ(r.audio[0].dwOffset, c.dwAudioDataOffset);
    EXPECT_EQ(r.audio[1].dwOffset, c.dwAudioDataOffset + 8);
    BYTE a = 0;
    ASSERT_EQ(f.ReadAt(r.audio[1].dwOffset, &a, 1), 1u);
    EXPECT_EQ(a, 0xA1);
    // 2336 plus the 12 bytes of sound: the file ends with the last audio block.
    EXPECT_EQ(r.size, 2348u);
}

// Frames the stream announced but never sent, frames beyond the index, and a
// part without video.
TEST_F(BackupTest, PartWriterPadsShortStreamsAndDropsEmptyParts) {
    // The blocks below share this path. Each one closes its writer and reader at the end of its
    // scope before the next opens the file anew.
    const std::string path = dir + "/short.tal";
    {
        CNvrBackupPartWriter w;
        ASSERT_TRUE(w.Open(path, ZYVI_TAL_HEADER{}, 2, "c"));
        // Two frames are announced and one is sent, with sound after it. The missing 20 bytes must
        // be padded before the audio index is written, or every audio offset would be 20 too low.
        FeedPart([&](DWORD code, const void* d) { w.Handle(code, d); }, 2, {10, 20}, {10}, {4});
        ASSERT_TRUE(w.Finish());
        ReadBack r;
        CZyviFileSource f;
        ASSERT_TRUE(ReadBackupFile(path, r, f));
        EXPECT_EQ(r.header.channel[0].dwVideoDataSize, 30u);
        EXPECT_EQ(r.header.channel[0].dwAudioIndexOffset, 1536u + 80 + 30);
        // Header 1536, two video records 80, video data 30 and one audio record 40 put the sound
        // at 1686.
        EXPECT_EQ(r.audio.at(0).dwOffset, 1536u + 80 + 30 + 40);
    }
    {
        CNvrBackupPartWriter w;
        ASSERT_TRUE(w.Open(path, ZYVI_TAL_HEADER{}, 2, "c"));
        // The second frame has no index record to belong to. It counts as a mismatch and none of
        // its 99 bytes reach the file, whose size stays at header, one record and 10 bytes.
        FeedPart([&](DWORD code, const void* d) { w.Handle(code, d); }, 2, {10}, {10, 99});
        EXPECT_EQ(w.GetSizeMismatches(), 1u);
        ASSERT_TRUE(w.Finish());
        EXPECT_EQ(fs::file_size(path), 1536u + 40 + 10);
    }
    {
        // Data in blocks: as they come, up to what the index holds, the rest
        // dropped; a short audio block zero-filled.
        CNvrBackupPartWriter w;
        ASSERT_TRUE(w.Open(path, ZYVI_TAL_HEADER{}, 2, "c"));
        ZYVI_BACKUP_START start{2, {}, 2, 1};
        w.Handle(ZYVI_MSG_BACKUP_START, &start);
        // The index promises 300 bytes of video and 8 of sound. The blocks below bring 350 and 5,
        // and their borders do not fall on the frame borders.
        CZyviIndexList video{Entry(100, 1), Entry(200, 2)}, audio{Entry(8, 1)};
        w.Handle(ZYVI_MSG_BACKUP_VIDEO_INDEX, &video);
        std::vector<BYTE> a(250, 1), b(100, 2), c(5, 3);
        ZYVI_DATA_BLOCK ba{250, a.data()}, bb{100, b.data()}, bc{5, c.data()};
        w.Handle(ZYVI_MSG_BACKUP_BLOCK_VIDEO, &ba);
        // The first block filled 250 of the 300 bytes, so only the first 50 bytes of this one are
        // kept.
        w.Handle(ZYVI_MSG_BACKUP_BLOCK_VIDEO, &bb);
        w.Handle(ZYVI_MSG_BACKUP_AUDIO_INDEX, &audio);
        w.Handle(ZYVI_MSG_BACKUP_BLOCK_AUDIO, &bc);
        // The surplus video and the short audio block add up to one counted mismatch, not two.
        EXPECT_EQ(w.GetSizeMismatches(), 1u);
        // No end message was handed in here, yet Finish must still leave a complete file that can
        // be read back.
        ASSERT_TRUE(w.Finish());
        ReadBack r;
        CZyviFileSource f;
        ASSERT_TRUE(ReadBackupFile(path, r, f));
        const ZYVI_TAL_CHANNEL& ch = r.header.channel[0];
        EXPECT_EQ(ch.dwVideoDataSize, 300u);
        // The second frame starts 100 bytes into the data, as the index says, although the block
        // holding its start ran on to byte 250.
        EXPECT_EQ(r.video.at(1).dwOffset, 1536u + 80 + 100);
        EXPECT_EQ(ch.dwAudioIndexOffset, 1536u + 80 + 300);
        EXPECT_EQ(ch.dwAudioDataSize, 8u);
        BYTE last[2] = {};
        // Bytes 298 and 299 are the last two of the video data and come from the second block,
        // which covers 250 to 299.
        ASSERT_EQ(f.ReadAt(1536 + 80 + 298, last, 2), 2u);
        EXPECT_EQ(last[1], 2) << "the second block fills the index's bytes";
        EXPECT_EQ(r.size, 1536u + 80 + 300 + 40 + 8);
    }
    {
        CNvrBackupPartWriter w;
        ASSERT_TRUE(w.Open(path, ZYVI_TAL_HEADER{}, 2, "c"));
        FeedPart([&](DWORD code, const void* d) { w.Handle(code, d); }, 2, {}, {});
        // A part with no video is not kept: Finish reports false and removes the file that Open
        // had created.
        EXPECT_FALSE(w.Finish());
        EXPECT_FALSE(fs::exists(path));
    }
}

// A write that fails (here the process's file size limit) fails the run and
// deletes the partial file; a folder that cannot be made stops the run with
// an error instead of silently.
TEST_F(BackupTest, WriteErrorsAndUncreatableFoldersFailTheRun) {
    {
        FakeRequester fake;
        CNvrBackupRun run(&fake);
        ASSERT_TRUE(run.Start(Settings(At(10, 10), At(11, 0))));
        // The file exists as soon as the run starts, before any data arrives, so its absence at
        // the end proves that it was deleted.
        const std::string file = run.GetFolder() + "/Dev_CH01_20070514_101000.tal";
        ASSERT_TRUE(fs::exists(file));
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        // Going over the file size limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored the write returns an error instead, and that is the path under test.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Header and index take 1616 bytes and the first frame ends at 7616, below the limit. The
        // second would end at 13616, so the failure comes in the middle of the video data. Only
        // the soft limit is lowered, which lets the process raise it again.
        small.rlim_cur = 8192;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        FeedPart([&](DWORD code, const void* d) { run.HandleBackupNotify(code, d); }, 1, {6000, 6000}, {6000, 6000});
        run.OnPartEnded();
        // The limit holds for the whole process, so it is put back before the checks and before
        // later blocks write their files.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(run.GetState(), kBackupStopped);
        EXPECT_NE(run.GetError().find("write failed"), std::string::npos) << run.GetError();
        EXPECT_EQ(fake.stops, 1);
        // From 10:10 to 11:00 there would be a second part from 10:30, so a single request shows
        // that the run gave up after the failure.
        EXPECT_EQ(fake.requests.size(), 1u) << "no further part after a failed write";
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(run.GetFilesWritten().empty());
    }
    {
        std::ofstream(dir + "/plain") << "x";
        FakeRequester fake;
        CNvrBackupRun run(&fake);
        BackupRunSettings s = Settings(At(10, 10), At(11, 0));
        // A folder cannot be created below a plain file. The program folder is a plain file too,
        // so the fallback to its "Backup" folder fails as well and the run has nowhere to write.
        s.folder = dir + "/plain/sub";
        s.programFolder = dir + "/plain";
        EXPECT_FALSE(run.Start(s));
        EXPECT_EQ(run.GetState(), kBackupStopped);
        EXPECT_NE(run.GetError().find("folder"), std::string::npos) << run.GetError();
        EXPECT_TRUE(fake.requests.empty());
    }
    {
        // The setting cannot be made, the program folder's Backup can.
        std::ofstream(dir + "/plain2") << "x";
        EXPECT_EQ(CNvrBackupRun::ResolveFolder(dir + "/plain2/sub", dir), dir + "/Backup");
        EXPECT_TRUE(fs::is_directory(dir + "/Backup"));
    }
    {
        FakeRequester fake;
        fake.refuse = true;
        CNvrBackupRun run(&fake);
        EXPECT_FALSE(run.Start(Settings(At(10, 10), At(11, 0))));
        EXPECT_EQ(run.GetState(), kBackupStopped);
        // The first block used the same "out" folder, so this also depends on that block's partial
        // file having been deleted.
        EXPECT_TRUE(fs::is_empty(dir + "/out")) << "refused parts leave no file";
    }
    {
        FakeRequester fake;
        CNvrBackupRun run(&fake);
        ASSERT_TRUE(run.Start(Settings(At(10, 10), At(11, 0))));
        run.Stop();
        EXPECT_EQ(run.GetState(), kBackupStopped);
        // Stopping the run must also stop the recorder's stream, and do so once.
        EXPECT_EQ(fake.stops, 1);
        EXPECT_TRUE(fs::is_empty(run.GetFolder())) << "a stop deletes the part being written";
    }
}

namespace {

// Hands the SDK's backup stream to the run on the network thread and tells
// the test's thread when a part has ended.
struct StreamForwarder : CZyviMessageHandler {
    CNvrBackupRun* run = nullptr;
    // Atomic because the stream callback and the test's thread both use them. The connected value
    // is 0 until an answer comes, then 1 for success or -1 for a refusal.
    std::atomic<int> ends{0}, connected{0}, refusals{0};
    void OnZyviStream(int, int code, void* data) override {
        // A true result means the part's stream has ended. It is only counted here; the test's
        // thread calls OnPartEnded from its wait loop, which finishes the file and asks for the
        // next part.
        if (run && run->HandleBackupNotify((DWORD)code, data)) ++ends;
    }
    void OnZyviMessage(int, int code, int result, void*) override {
        if (code == (int)ZYVI_MSG_CONNECT) connected = result == 1 ? 1 : -1;
        // Counts a backup request the recorder turned down. No stream follows such a request, so
        // the waiting test must look at this to give up early.
        if (code == (int)ZYVI_MSG_BACKUP_DATA && result != 1) ++refusals;
    }
};

// The view's part in a test: the recorder's clock is the PC's.
struct SdkRequester : IBackupRequester {
    CZyviSDK* sdk = nullptr;
    long id = 0;
    std::vector<BYTE> channels;
    bool StartBackup(int channelIndex, time_t start, time_t end) override {
        // The run passes an index into its channel list, so this list must hold the same channels
        // in the same order as the run's settings.
        const BYTE ch = channels.at(channelIndex);
        // One bit per channel, counted from 1: channel 3 sets bit 2 of the first word, value 4,
        // and channel 33 sets bit 0 of the second. The range checks keep each shift below 32, and
        // a channel above 64 sets no bit.
        ZYVI_UINT64 low{ch <= 32 ? 1u << (ch - 1) : 0u, ch > 32 && ch <= 64 ? 1u << (ch - 33) : 0u};
        return sdk->GetBackupData(id, low, ZYVI_UINT64{0, 0}, ZYVI_TIME{(DWORD)start, 0, 0, 0},
                                  ZYVI_TIME{(DWORD)end, 0, 0, 0}, 0) == 1;
    }
    void StopNvrBackup() override { sdk->BackupDataStop(id); }
};

// The local file player's deliveries: the video frames played and the end.
struct FilePlayWatcher : CZyviMessageHandler {
    // Guards frames, which the player's callback fills while the test's thread may be reading.
    std::mutex m;
    std::vector<std::pair<std::uint64_t, std::vector<BYTE>>> frames;
    std::atomic<int> ends{0};
    void OnZyviStream(int, int code, void* data) override {
        auto* pair = (ZYVI_NVR_VIDEO_DATA*)data;
        // The data is taken for a video pair only once the code says so; for other codes the cast
        // pointer is never followed.
        if (code != (int)ZYVI_MSG_FILE_VIDEO_FRAME || !pair || !pair->pHeader) return;
        const BYTE* h = (const BYTE*)pair->pHeader;
        const BYTE* d = (const BYTE*)pair->pData;
        std::lock_guard<std::mutex> g(m);
        // The key is the frame's time in milliseconds, by which the test later finds the matching
        // clip picture. The bytes are copied, so they can be compared after the callback has
        // returned.
        frames.emplace_back((std::uint64_t)ZyviFrameTime(h) * 1000 + ZyviFrameMillisecond(h),
                            std::vector<BYTE>(d, d + ZyviFrameLength(h)));
    }
    void OnZyviMessage(int, int code, int result, void*) override {
        if (code == (int)ZYVI_MSG_FILE_VIDEO_FRAME && result == 4) ++ends;
    }
};

// Waits on the calling thread while still handling its window messages. The condition is tested
// before the clock, so one that already holds succeeds at once, and it may do work of its own, as
// the backup loop's does. Returns false when the time runs out.
bool PumpUntil(const std::function<bool()>& done, int seconds = 120) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        // Wakes for a message or after 20 ms. The short timeout is needed because the counters can
        // change on another thread without any message arriving here.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG m;
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    return true;
}

}  // namespace

// Two channels from 10:28:58 to 10:31:02 of the simulated recorder: two
// parts each (to the half-hour mark, then to the end), every frame of every
// file at its record's offset with the bytes the recorder's clip holds.
TEST_F(BackupTest, TwoChannelsFromTheSimulatedRecorder) {
    nvrsim::MediaOptions o;
    // The clip lasts two seconds while each part covers 62, so VideoAt must give a picture for
    // times far beyond the clip's length.
    o.seconds = 2;
    std::string err;
    const std::string clipDir = dir + "/clip";
    fs::create_directories(clipDir);
    auto clip = nvrsim::MediaClip::Generate(o, clipDir, &err);
    ASSERT_TRUE(clip) << err;
    // The half-hour mark lies 62 s from either end, just far enough to be a cut, which keeps both
    // parts short.
    const time_t t0 = At(10, 28, 58), t1 = At(10, 31, 2);

    nvrsim::NvrSimConfig cfg;
    cfg.password = "4321";
    cfg.channelCount = 4;
    cfg.media = clip;
    cfg.fastStreams = true;
    // Channel 1 has a minute more on both sides than is asked for, so its files also show that
    // nothing outside the range gets in. Channel 3 has exactly the range.
    cfg.records = {{1, (std::uint32_t)t0 - 60, (std::uint32_t)t1 + 60}, {3, (std::uint32_t)t0, (std::uint32_t)t1}};
    nvrsim::NvrSim sim(cfg);
    ASSERT_TRUE(sim.Start(nullptr));

    CZyviSDK sdk;
    sdk.InitSDKOption(1, 0);
    StreamForwarder forward;
    // Added before Connect so that the answer to the login is not missed. The id returned says
    // nothing about that answer, which is why the test waits for connected.
    sdk.AddHandler(&forward);
    const long id = sdk.Connect("127.0.0.1", sim.ControlPort(), "admin", "4321");
    ASSERT_NE(id, 0);
    ASSERT_TRUE(PumpUntil([&] { return forward.connected != 0; }));
    ASSERT_EQ(forward.connected, 1);

    SdkRequester requester;
    requester.sdk = &sdk;
    requester.id = id;
    // The same list as in the settings below: index 0 is channel 1 and index 1 is channel 3.
    requester.channels = {1, 3};
    CNvrBackupRun run(&requester);
    BackupRunSettings s = Settings(t0, t1, {1, 3});
    s.correction = 540 * 60;
    // Set before Start, because data for the first part can arrive as soon as the request is out.
    forward.run = &run;
    ASSERT_TRUE(run.Start(s));
    int handled = 0;
    // Catches up with the ended parts on this thread, calling OnPartEnded once for each. A refusal
    // ends the wait too, so the test does not sit out the whole timeout.
    ASSERT_TRUE(PumpUntil([&] {
        while (handled < forward.ends) {
            ++handled;
            run.OnPartEnded();
        }
        return run.GetState() != kBackupRunning || forward.refusals > 0;
    })) << "parts ended: " << handled;
    // The run is over, so later stream messages are kept from it before the connection and the
    // recorder are shut down.
    forward.run = nullptr;
    sdk.RemoveHandler(&forward);
    sdk.Disconnect(id);
    sim.Stop();
    ASSERT_EQ(forward.refusals, 0);
    ASSERT_EQ(run.GetState(), kBackupCompleted) << run.GetError();

    const auto& files = run.GetFilesWritten();
    ASSERT_EQ(files.size(), 4u);
    const time_t mark = At(10, 30);
    struct {
        BYTE channel;
        time_t from, to;
        const char* name;
    } expect[] = {{1, t0, mark, "Dev_CH01_20070514_102858.tal"},
                  {1, mark, t1, "Dev_CH01_20070514_103000.tal"},
                  {3, t0, mark, "Dev_CH03_20070514_102858.tal"},
                  {3, mark, t1, "Dev_CH03_20070514_103000.tal"}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(fs::path(files[i]).filename().string(), expect[i].name);
        ReadBack r;
        CZyviFileSource f;
        ASSERT_TRUE(ReadBackupFile(files[i], r, f));
        const ZYVI_TAL_CHANNEL& c = r.header.channel[0];
        EXPECT_EQ(r.header.dwType, ZYVI_TAL_TYPE_NVR);
        EXPECT_EQ(r.header.dwVersion, 0x20001u);
        EXPECT_EQ(r.header.nCorrection, 540 * 60);
        EXPECT_STREQ(r.header.szDeviceName, "Dev");
        EXPECT_EQ(r.header.dwFileStart, (DWORD)expect[i].from);
        // Every part carries the end of the whole run here, not its own end, while dwFileStart is
        // the part's own start.
        EXPECT_EQ(r.header.dwRunEnd, (DWORD)t1);
        EXPECT_EQ(c.byChannel, expect[i].channel);
        EXPECT_EQ(c.dwVideoIndexOffset, ZYVI_TAL_HEADER_SIZE);
        EXPECT_EQ(c.dwVideoDataOffset, ZYVI_TAL_HEADER_SIZE + c.dwVideoIndexSize);
        // 25 frames a second over the part, give or take the frames at its bounds.
        const size_t seconds = (size_t)(expect[i].to - expect[i].from);
        // A part of 62 s should hold about 1550 frames; the tolerance is one second's worth and
        // one more.
        EXPECT_NEAR((double)r.video.size(), seconds * 25.0, 26.0);
        EXPECT_EQ(c.dwFirstTime, r.video.at(0).dwTime);
        // Runs along the video data: each record must start where the one before ended, so the
        // index has no gaps or overlaps, and the sum must meet the data size in the header.
        ULONGLONG next = c.dwVideoDataOffset;
        for (size_t k = 0; k < r.video.size(); ++k) {
            const ZYVI_FRAME_HEADER& e = r.video[k];
            ASSERT_EQ(e.dwOffset, next) << "frame " << k;
            next += e.dwLength;
            ASSERT_EQ(e.wChannel, expect[i].channel);
            const std::uint64_t ms = (std::uint64_t)e.dwTime * 1000 + e.wMillisecond;
            ASSERT_GE(e.dwTime, (DWORD)expect[i].from);
            // The end second itself is allowed, so a frame on the half-hour mark may close one
            // part.
            ASSERT_LE(e.dwTime, (DWORD)expect[i].to);
            std::vector<BYTE> data(e.dwLength);
            ASSERT_EQ(f.ReadAt(e.dwOffset, data.data(), e.dwLength), e.dwLength);
            // The picture is looked up by the time in the index record, so this fails when bytes,
            // offset and time do not belong together.
            ASSERT_TRUE(data == clip->VideoAt(ms).data) << "frame " << k;
        }
        EXPECT_EQ(next, (ULONGLONG)c.dwVideoDataOffset + c.dwVideoDataSize);
        if (c.dwAudioIndexSize) {
            EXPECT_EQ(c.dwAudioIndexOffset, next);
            EXPECT_EQ(r.audio.at(0).dwOffset, c.dwAudioDataOffset);
            EXPECT_EQ(c.dwAudioDataOffset, c.dwAudioIndexOffset + c.dwAudioIndexSize);
        }
        // The file must end right after its sound, or after the video data when there is no sound.
        EXPECT_EQ(r.size, c.dwAudioIndexSize ? (ULONGLONG)c.dwAudioDataOffset + c.dwAudioDataSize : next);
    }

    // The client library's local file player takes every file, and plays the
    // last one to its end with the recorder's frames.
    CZyviSDK local;
    FilePlayWatcher watch;
    local.AddHandler(&watch);
    local.SetParentWnd(HwndFromValue(1));
    ASSERT_EQ(local.InitSDKOption(1, 1), 1);
    for (const std::string& file : files) {
        ASSERT_EQ(local.GetFileTimelineInfo(file.c_str(), ZYVI_FILE_FORMAT_BACKUP), 1) << file;
        // A part of 62 s has about 1550 frames, so more than 1500 shows that the player took in
        // the whole index.
        EXPECT_GT(local.GetFilePlayer()->GetVideoIndexSize(), 25u * 60) << file;
    }
    // Plays the file taken last in the loop: mask 4 is channel 3, and the times are those of its
    // second part, from 10:30 to the end of the run.
    ASSERT_EQ(local.FilePlayStart(ZYVI_UINT64{4, 0}, ZYVI_UINT64{0, 0}, ZYVI_TIME{(DWORD)mark, 0, 0, 0},
                                  ZYVI_TIME{(DWORD)t1, 0, 0, 0}, ZYVI_TIME{(DWORD)mark, 0, 0, 0}),
              1);
    ASSERT_EQ(local.FilePlayVideoControl(1, 5, ZYVI_TIME{}), 1) << "sixteen times: key frames only";
    EXPECT_TRUE(PumpUntil([&] { return watch.ends > 0; }, 180));
    local.FilePlayStop();
    local.CloseFilePlay();
    local.RemoveHandler(&watch);
    std::lock_guard<std::mutex> g(watch.m);
    // Key frames alone are played at this speed, so the count is far below the file's 1550 or so.
    // More than ten is enough to show that it really played.
    ASSERT_GT(watch.frames.size(), 10u);
    for (auto& [ms, data] : watch.frames) ASSERT_TRUE(data == clip->VideoAt(ms).data) << ms;
}

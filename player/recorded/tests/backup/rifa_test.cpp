// A Rifatron recorder's backup file from its blocks: a split run's two part
// files merged channel by channel (each block the first half's bytes, then
// the second half's; the video data right after its index), the table of a
// single run with a 17th channel refused, a run without channels failed, and
// the files a stop or a failure leaves behind (none).
#include <playerrecorded/RifaBackup.h>

#include <zyvtest/ScratchFolder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The constructor makes the folder and the destructor removes it with all its files. Each test
// declares its Scratch before any writer, so the writers are destroyed first and the folder is
// only removed after them.
struct Scratch {
    std::string dir = zyvtest::NewScratchFolder("zyv-rifabackup");
    ~Scratch() {
        // With an error_code, remove_all reports a failure in ec instead of throwing it; an
        // exception leaving the destructor would end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// n video index records of a channel (its number in the first word), marked.
std::vector<BYTE> VideoIndex(int channel, int n, BYTE mark) {
    // Every byte starts as the mark and only the channel word is overwritten, so a record's
    // remaining bytes tell in the merged file which half and channel it came from.
    std::vector<BYTE> b(n * kRifaIndexRecordSize, mark);
    for (int i = 0; i < n; ++i) {
        b[i * kRifaIndexRecordSize] = static_cast<BYTE>(channel);
        // The word's high byte must be cleared: with the mark 0xA1 left in it, channel 1 would
        // read as 0xA101.
        b[i * kRifaIndexRecordSize + 1] = 0;
    }
    return b;
}
// n audio index records of a channel (its number in byte 1).
std::vector<BYTE> AudioIndex(int channel, int n, BYTE mark) {
    std::vector<BYTE> b(n * kRifaIndexRecordSize, mark);
    // Byte 0 keeps the mark here, unlike in a video record, so a reader that took an audio
    // record's channel from the first word would get a wrong number.
    for (int i = 0; i < n; ++i) b[i * kRifaIndexRecordSize + 1] = static_cast<BYTE>(channel);
    return b;
}

std::vector<BYTE> FileBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, which the header parse in the tests then
    // has to refuse.
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Only the version and the device name are set. The type 1 and the channel count checked in the
// finished files are therefore not taken from this header.
ZYVI_TAL_HEADER Header() {
    ZYVI_TAL_HEADER h{};
    h.dwVersion = 0x20001;
    std::strcpy(h.szDeviceName, "Rifa");
    return h;
}

// Shortens calls to Handle with the byte and record counts taken from the block itself. It holds a
// reference, so the writer must outlive it; a temporary Feed for one call is enough.
struct Feed {
    CRifaBackupWriter& w;
    CRifaBackupWriter::Result Index(const std::vector<BYTE>& b, DWORD notice = RIFA_BACKUP_VIDEO_INDEX) {
        // The record count follows from the size, 24 bytes a record: two records are 48 bytes. A
        // block whose count and size disagree has to go to Handle directly.
        return w.Handle(notice, b.data(), static_cast<DWORD>(b.size()), static_cast<DWORD>(b.size() / 24));
    }
    CRifaBackupWriter::Result Data(const std::vector<BYTE>& b, DWORD notice = RIFA_BACKUP_VIDEO_DATA) {
        // A data block names no channel and passes no record count, so it can only belong to the
        // index block fed before it.
        return w.Handle(notice, b.data(), static_cast<DWORD>(b.size()), 0);
    }
    CRifaBackupWriter::Result End() { return w.Handle(RIFA_BACKUP_END, nullptr, 0, 0); }
};

// Pointers are taken because an initializer_list of vectors would copy each one. The order of the
// list is the order of the bytes.
std::vector<BYTE> Cat(std::initializer_list<const std::vector<BYTE>*> parts) {
    std::vector<BYTE> out;
    for (const auto* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}

TEST(RifaBackup, ASplitRunMergesItsHalvesChannelByChannel) {
    Scratch s;
    const std::string path = s.dir + "/Rifa_CH01.tal";
    CRifaBackupWriter w;
    // The mask 0x3 has a bit each for channels 1 and 2, and the last argument asks for a split
    // run, which opens the two part files at once.
    ASSERT_TRUE(w.Begin(path, Header(), 0x3, true));
    EXPECT_TRUE(std::filesystem::exists(path + ".pre"));
    EXPECT_TRUE(std::filesystem::exists(path + ".nxt"));
    Feed f{w};
    // First half: channel 1 with sound, channel 2 without (an audio index of
    // channel 1 after it is dropped).
    const auto i1a = VideoIndex(1, 2, 0xA1), d1a = std::vector<BYTE>(100, 0xD1), a1a = AudioIndex(1, 1, 0xE1),
               s1a = std::vector<BYTE>(16, 0x51);
    const auto i2a = VideoIndex(2, 1, 0xA2), d2a = std::vector<BYTE>(50, 0xD2);
    EXPECT_EQ(f.Index(i1a), CRifaBackupWriter::kGoOn);
    EXPECT_NEAR(w.GetProgress(), 25.0f / 3 * 0.033333335f, 1e-5) << "100 / (2 channels x 2 halves), 2 records";
    // A channel's data may come in several blocks: 60 and 40 bytes here add up, with the second
    // half's 30, to the 130 expected below.
    f.Data({d1a.begin(), d1a.begin() + 60});
    f.Data({d1a.begin() + 60, d1a.end()});
    f.Index(a1a, RIFA_BACKUP_AUDIO_INDEX);
    f.Data(s1a, RIFA_BACKUP_AUDIO_DATA);
    f.Index(i2a);
    f.Data(d2a);
    f.Index(AudioIndex(1, 1, 0xEE), RIFA_BACKUP_AUDIO_INDEX);
    // Channel 1 has its full 25. Channel 2 has one record, so its share is divided by 2 where
    // channel 1's two records gave 3: 25 + 2 * 0.4167 is about 25.83.
    EXPECT_NEAR(w.GetProgress(), 25.0f + 2 * (25.0f / 2 * 0.033333335f), 1e-4);
    // The same writer goes on with the second half, so the feeds below make sense only after this
    // result.
    ASSERT_EQ(f.End(), CRifaBackupWriter::kStartSecondHalf);
    EXPECT_FALSE(w.IsFirstHalf());
    EXPECT_EQ(w.Table(0)[0].dwVideoIndexOffset, 0u) << "a part file's table counts from its own start";
    EXPECT_EQ(w.Table(0)[1].dwAudioIndexSize, 0u) << "the other channel's sound dropped";
    // Second half: both channels.
    const auto i1b = VideoIndex(1, 3, 0xB1), d1b = std::vector<BYTE>(30, 0xC1);
    const auto i2b = VideoIndex(2, 1, 0xB2), d2b = std::vector<BYTE>(20, 0xC2);
    f.Index(i1b);
    f.Data(d1b);
    f.Index(i2b);
    f.Data(d2b);
    ASSERT_EQ(f.End(), CRifaBackupWriter::kCompleted);
    EXPECT_FLOAT_EQ(w.GetProgress(), 100.0f);
    EXPECT_FALSE(std::filesystem::exists(path + ".pre"));
    EXPECT_FALSE(std::filesystem::exists(path + ".nxt"));

    const auto file = FileBytes(path);
    ZYVI_TAL_HEADER h{};
    ASSERT_EQ(ZyviParseTalHeader(file.data(), file.size(), &h), ZYVI_FILE_OK);
    EXPECT_EQ(h.dwType, 1u);
    ASSERT_EQ(h.dwChannels, 2u);
    const ZYVI_TAL_CHANNEL& c1 = h.channel[0];
    EXPECT_EQ(c1.byChannel, 1);
    // The offsets chain without gaps: 1536 + 120 = 1656, + 130 = 1786, + 24 = 1810, + 16 = 1826,
    // where channel 2 starts. Its 48 and 70 bytes end the file at 1944.
    EXPECT_EQ(c1.dwVideoIndexOffset, 1536u);
    EXPECT_EQ(c1.dwVideoIndexSize, 5u * 24) << "both halves' records";
    EXPECT_EQ(c1.dwVideoDataOffset, 1536u + 120) << "the data right after the index";
    EXPECT_EQ(c1.dwVideoDataSize, 130u);
    EXPECT_EQ(c1.dwAudioIndexOffset, 1656u + 130);
    EXPECT_EQ(c1.dwAudioIndexSize, 24u);
    EXPECT_EQ(c1.dwAudioDataOffset, 1786u + 24);
    EXPECT_EQ(c1.dwAudioDataSize, 16u);
    const ZYVI_TAL_CHANNEL& c2 = h.channel[1];
    EXPECT_EQ(c2.byChannel, 2);
    EXPECT_EQ(c2.dwVideoIndexOffset, 1826u);
    EXPECT_EQ(c2.dwVideoIndexSize, 48u);
    EXPECT_EQ(c2.dwVideoDataOffset, 1874u);
    EXPECT_EQ(c2.dwVideoDataSize, 70u);
    EXPECT_EQ(c2.dwAudioIndexSize, 0u);
    EXPECT_EQ(c2.dwAudioDataSize, 0u);
    // Within a channel each kind of block is joined across the halves before the next kind starts.
    // Channel 1's sound comes from the first half alone, as the second brought none.
    const auto want = Cat({&i1a, &i1b, &d1a, &d1b, &a1a, &s1a, &i2a, &i2b, &d2a, &d2b});
    ASSERT_EQ(file.size(), 1536u + want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + 1536));
}

TEST(RifaBackup, ASingleRunKeepsSixteenChannelsAndFailsWithoutAny) {
    Scratch s;
    const std::string path = s.dir + "/single.tal";
    {
        CRifaBackupWriter w;
        ASSERT_TRUE(w.Begin(path, Header(), 0xFFFF, false));
        Feed f{w};
        for (int c = 1; c <= 17; ++c) {
            // Each channel takes 24 index bytes and 10 data bytes, hence the step of 34 in the
            // offsets below.
            f.Index(VideoIndex(c, 1, static_cast<BYTE>(c)));
            f.Data(std::vector<BYTE>(10, static_cast<BYTE>(0x80 + c)));
        }
        // A block shorter than its records is dropped.
        const auto cut = VideoIndex(3, 2, 0x33);
        // Two records need 48 bytes and only 30 are given. Even the one whole record among them is
        // not kept, as the file size below shows.
        EXPECT_EQ(w.Handle(RIFA_BACKUP_VIDEO_INDEX, cut.data(), 30, 2), CRifaBackupWriter::kGoOn);
        EXPECT_EQ(w.Handle(RIFA_BACKUP_OTHER, nullptr, 0, 0), CRifaBackupWriter::kGoOn);
        ASSERT_EQ(f.End(), CRifaBackupWriter::kCompleted);
    }
    const auto file = FileBytes(path);
    ZYVI_TAL_HEADER h{};
    ASSERT_EQ(ZyviParseTalHeader(file.data(), file.size(), &h), ZYVI_FILE_OK);
    ASSERT_EQ(h.dwChannels, 16u) << "the 17th channel has no record and does not overwrite the first";
    EXPECT_EQ(h.channel[0].byChannel, 1);
    EXPECT_EQ(h.channel[15].byChannel, 16);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h.channel[i].dwVideoIndexOffset, 1536u + i * 34);
        EXPECT_EQ(h.channel[i].dwVideoDataOffset, 1536u + i * 34 + 24);
        EXPECT_EQ(h.channel[i].dwVideoDataSize, 10u);
    }
    EXPECT_EQ(file.size(), 1536u + 16 * 34) << "nothing of the 17th channel";

    // No channel: a failure, and no file.
    CRifaBackupWriter none;
    // The path still holds the finished file from above, so the failed run must remove that one
    // too and not just its own parts.
    ASSERT_TRUE(none.Begin(path, Header(), 0x1, false));
    EXPECT_EQ(Feed{none}.End(), CRifaBackupWriter::kFailed);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(RifaBackup, AStopOrAnUncreatableFileLeavesNothing) {
    Scratch s;
    const std::string path = s.dir + "/stopped.tal";
    {
        CRifaBackupWriter w;
        ASSERT_TRUE(w.Begin(path, Header(), 0x1, true));
        Feed{w}.Index(VideoIndex(1, 1, 1));
        w.Abort();
        EXPECT_FALSE(w.IsOpen());
    }
    for (const char* ext : {"", ".pre", ".nxt"}) EXPECT_FALSE(std::filesystem::exists(path + ext)) << ext;
    CRifaBackupWriter w;
    EXPECT_FALSE(w.Begin(s.dir + "/no/such/folder/x.tal", Header(), 0x1, true));
    EXPECT_FALSE(w.IsOpen());
    // Without an open file even the end notice gives kGoOn, not kFailed, so a caller learns of the
    // failure from Begin and not from here.
    EXPECT_EQ(w.Handle(RIFA_BACKUP_END, nullptr, 0, 0), CRifaBackupWriter::kGoOn) << "nothing open";
}

}  // namespace

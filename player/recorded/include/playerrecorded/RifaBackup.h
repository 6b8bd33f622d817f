// The backup file of a Rifatron recorder's run: the recorder's blocks (its
// own 24-byte index records and the data after them) go into the file as they
// arrive, channel after channel, each channel's blocks recorded in a table of
// 16 channel records. A run whose start and end lie in different hours comes
// in two halves: each goes into a part file of its own (".pre", ".nxt") with
// its own table, and the end of the second half merges them into the backup
// file, each block the first half's bytes directly followed by the second's.
#pragma once

#include <zyvisdk/ZyviFileFormat.h>

#include <cstddef>
#include <cstdio>
#include <string>

#pragma pack(push, 1)
// One channel of a table (68 bytes); offsets count from the start of the
// table's file. Channel 0: a free record.
struct RifaBackupChannel {
    DWORD dwChannel;
    char szCameraName[32];
    DWORD dwVideoIndexOffset, dwVideoIndexSize;
    DWORD dwVideoDataOffset, dwVideoDataSize;
    DWORD dwAudioIndexOffset, dwAudioIndexSize;
    DWORD dwAudioDataOffset, dwAudioDataSize;
};
#pragma pack(pop)
static_assert(sizeof(RifaBackupChannel) == 68);
static_assert(offsetof(RifaBackupChannel, szCameraName) == 4 && offsetof(RifaBackupChannel, dwVideoIndexOffset) == 36 &&
              offsetof(RifaBackupChannel, dwAudioIndexOffset) == 52 &&
              offsetof(RifaBackupChannel, dwAudioDataSize) == 64);

// The recorder's backup notifications (the second value of the record that
// message 5024 points at).
enum RifaBackupNotice : DWORD {
    RIFA_BACKUP_END = 33,
    RIFA_BACKUP_VIDEO_INDEX = 34,  // count records of 24 bytes
    RIFA_BACKUP_VIDEO_DATA = 35,
    RIFA_BACKUP_OTHER = 36,  // ignored
    RIFA_BACKUP_AUDIO_INDEX = 37,
    RIFA_BACKUP_AUDIO_DATA = 38,
};
constexpr DWORD kRifaIndexRecordSize = 24;

class CRifaBackupWriter {
public:
    enum Result {
        kGoOn,             // the block went in (or was dropped with a trace)
        kStartSecondHalf,  // the first half ended: the view asks for the second
        kCompleted,        // the file is written with at least one channel
        kFailed,           // no channel, or a write failed: the file is deleted
    };

    CRifaBackupWriter() = default;
    ~CRifaBackupWriter();
    CRifaBackupWriter(const CRifaBackupWriter&) = delete;
    CRifaBackupWriter& operator=(const CRifaBackupWriter&) = delete;

    // Creates the backup file (and for a split run path + ".pre" and
    // path + ".nxt"); the header (type 1, its channel count set at the end)
    // is written at the end. channelMask: the run's cameras (low 32 bits),
    // which give each channel's share of the progress. FALSE when a file
    // cannot be created (nothing is left behind).
    bool Begin(const std::string& path, const ZYVI_TAL_HEADER& header, DWORD channelMask, bool split);
    // One notification with its block (count index records, or size bytes).
    Result Handle(DWORD notice, const BYTE* data, DWORD size, DWORD count);
    // A stop: the files are closed, the part files and the backup file deleted.
    void Abort();

    bool IsOpen() const { return m_target[0].file != nullptr; }
    bool IsFirstHalf() const { return m_bFirstHalf; }
    float GetProgress() const { return m_fProgress; }
    const ZYVI_TAL_HEADER& GetHeader() const { return m_header; }
    // The table of the single file, or of a part file (0 ".pre", 1 ".nxt").
    const RifaBackupChannel* Table(int part = -1) const { return m_target[part + 1].table; }

private:
    struct Target {
        std::FILE* file = nullptr;
        std::string path;
        RifaBackupChannel table[ZYVI_TAL_MAX_CHANNELS] = {};
        DWORD offset = 0;  // where the next block goes
        int current = -1;  // the record the blocks go to
    };
    Target& Current() { return m_target[m_bSplit ? (m_bFirstHalf ? 1 : 2) : 0]; }
    bool Append(Target& t, const BYTE* data, DWORD size);
    Result VideoIndex(const BYTE* data, DWORD count);
    Result Finish();
    bool MergePartFiles();
    void SetHeaderChannel(int slot, const RifaBackupChannel& record);
    void CloseAll();
    Result Fail(const char* why);

    Target m_target[3];  // the backup file, ".pre", ".nxt"
    ZYVI_TAL_HEADER m_header{};
    bool m_bSplit = false, m_bFirstHalf = false;
    float m_fPerChannel = 0, m_fStep = 0, m_fProgress = 0;
    int m_nIndexBlocks = 0;
};

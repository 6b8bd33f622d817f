// Recorded-file formats shared by the client library and the player: the
// 40-byte frame header (also every index entry), the recorder's segment files
// (.NFV/.NFA with their own index, or .VTP/.ATP index files beside them) and
// the player's backup file (.tal). All numbers in these records are
// little-endian, also the frame header that travels inside the big-endian
// packets of the stream connections.
//
// Readers take every length and offset from the file as untrusted: an index
// is read only where it lies wholly inside the file, and a backup file with
// more channels than its table holds is refused.
#pragma once

#include <win/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- little-endian access ------------------------------------------------------------------------
inline WORD ZyviGetLE16(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }
inline DWORD ZyviGetLE32(const BYTE* p) {
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}
inline void ZyviPutLE16(BYTE* p, WORD v) {
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}
inline void ZyviPutLE32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = (BYTE)(v >> (8 * i));
}

// ---- frame header / index entry --------------------------------------------------------------------
constexpr unsigned ZYVI_INDEX_ENTRY_SIZE = 40;
constexpr DWORD ZYVI_FRAME_HEADER_SIZE = 40;

struct ZYVI_FRAME_HEADER {
    DWORD dwOffset;      // 0: data offset in the data file; 0 on the wire
    DWORD dwLength;      // 4: bytes of frame data
    DWORD dwTime;        // 8: seconds, recorder time
    WORD wMillisecond;   // 12
    SHORT nZone;         // 14: zone minutes of the clock of dwTime
    BYTE byDst;          // 16: daylight-saving minutes
    BYTE byType;         // 17: 0 key frame (wire, backup files); segment indexes 1 key, 2 other
    WORD wFlags;         // 18: event flags
    DWORD dwCarried[2];  // 20
    WORD wWidth;         // 28
    WORD wHeight;        // 30
    WORD wExtra;         // 32
    WORD wChannel;       // 34: 1..128
    DWORD dwCodec;       // 36
};
static_assert(sizeof(ZYVI_FRAME_HEADER) == 40);
static_assert(offsetof(ZYVI_FRAME_HEADER, byType) == 17 && offsetof(ZYVI_FRAME_HEADER, wChannel) == 34 &&
              offsetof(ZYVI_FRAME_HEADER, dwCodec) == 36);

void ZyviGetFrameHeader(const BYTE* p, ZYVI_FRAME_HEADER* out);
void ZyviPutFrameHeader(BYTE* p, const ZYVI_FRAME_HEADER& h);
inline DWORD ZyviFrameLength(const BYTE* header) { return ZyviGetLE32(header + 4); }
inline DWORD ZyviFrameTime(const BYTE* header) { return ZyviGetLE32(header + 8); }
inline WORD ZyviFrameMillisecond(const BYTE* header) { return ZyviGetLE16(header + 12); }
inline BYTE ZyviFrameType(const BYTE* header) { return header[17]; }
inline WORD ZyviFrameChannel(const BYTE* header) { return ZyviGetLE16(header + 34); }
inline DWORD ZyviFrameCodec(const BYTE* header) { return ZyviGetLE32(header + 36); }
// Orders by (seconds, milliseconds).
inline bool ZyviFrameBefore(const ZYVI_FRAME_HEADER& a, const ZYVI_FRAME_HEADER& b) {
    return a.dwTime != b.dwTime ? a.dwTime < b.dwTime : a.wMillisecond < b.wMillisecond;
}

// ---- byte sources -------------------------------------------------------------------------------
// What a reader reads from: a file or, in tests and fuzzing, memory.
class IZyviByteSource {
public:
    virtual ~IZyviByteSource() = default;
    // Bytes copied (fewer at the end of the source, 0 past it).
    virtual DWORD ReadAt(ULONGLONG offset, void* destination, DWORD n) = 0;
    virtual ULONGLONG GetSize() = 0;
};

class CZyviMemorySource : public IZyviByteSource {
public:
    CZyviMemorySource(const BYTE* data, size_t size) : m_pData(data), m_nSize(size) {}
    DWORD ReadAt(ULONGLONG offset, void* destination, DWORD n) override;
    ULONGLONG GetSize() override { return m_nSize; }

private:
    const BYTE* m_pData;
    size_t m_nSize;
};

// A file opened for reading (the path is taken as the platform's file calls take it).
class CZyviFileSource : public IZyviByteSource {
public:
    CZyviFileSource();
    ~CZyviFileSource() override;
    CZyviFileSource(const CZyviFileSource&) = delete;
    CZyviFileSource& operator=(const CZyviFileSource&) = delete;
    BOOL Open(const char* path);
    void Close();
    BOOL IsOpen() const;
    DWORD ReadAt(ULONGLONG offset, void* destination, DWORD n) override;
    ULONGLONG GetSize() override;

private:
    void* m_pFile;  // CFile
};

// Reads count whole 40-byte entries from offset; the entries must lie inside
// the source. FALSE (out emptied) when they do not or a read comes short.
BOOL ZyviReadIndex(IZyviByteSource& src, ULONGLONG offset, DWORD sizeBytes, std::vector<ZYVI_FRAME_HEADER>& out);

// ---- segment files -----------------------------------------------------------------------------
constexpr unsigned ZYVI_SEGMENT_HEADER_SIZE = 176;
constexpr char ZYVI_COMPANY_TEXT[] = "Zyvora Technologies, Inc.";

struct ZYVI_SEGMENT_HEADER {
    DWORD dwVersion;  // 0x10000, 0x10001, 0x20000 or 0x20001; 0 for an unknown version text
    DWORD dwDeviceId;
    char szDeviceName[32];
    DWORD dwCameraId;
    char szCameraName[32];
    DWORD dwStart;
    WORD wStartExtra;
    SHORT nZone;
    DWORD dwEnd;
    WORD wEndExtra;
    BYTE byDst;
    DWORD dwDataSize;
    DWORD dwIndexOffset;
    DWORD dwIndexSize;
};

enum ZyviFileCheck {
    ZYVI_FILE_OK = 0,
    ZYVI_FILE_SHORT = 1,     // fewer bytes than the header
    ZYVI_FILE_COMPANY = 2,   // company text differs
    ZYVI_FILE_VERSION = 3,   // version text is none of the known ones
    ZYVI_FILE_CHANNELS = 4,  // backup file: channel count 0 or above 16
};

// Checks and reads the 176-byte header. The company text is compared with its
// terminating zero; an unknown version text gives ZYVI_FILE_VERSION with the
// rest of the header still read.
int ZyviParseSegmentHeader(const BYTE* p, size_t n, ZYVI_SEGMENT_HEADER* out);
// Writes a header (for tests and tools); texts are cut to their fields.
void ZyviBuildSegmentHeader(BYTE* p, const ZYVI_SEGMENT_HEADER& h, const char* versionText);

// True when the path ends in the extension (4 characters with the dot, any case).
BOOL ZyviHasExtension(const char* path, const char* ext);
// path with its last 4 characters replaced by ext.
void ZyviReplaceExtension(const char* path, const char* ext, char* out, size_t outSize);

// ---- backup files ---------------------------------------------------------------------------------
constexpr unsigned ZYVI_TAL_HEADER_SIZE = 1536;
constexpr unsigned ZYVI_TAL_CHANNEL_SIZE = 76;
constexpr unsigned ZYVI_TAL_MAX_CHANNELS = 16;
constexpr char ZYVI_TAL_VERSION_20[] = "Talvora File System Ver. 2.0";
constexpr char ZYVI_TAL_VERSION_21[] = "Talvora File System Ver. 2.1";
constexpr DWORD ZYVI_TAL_TYPE_NVR = 0xF000F001;

struct ZYVI_TAL_CHANNEL {
    BYTE byChannel;
    char szCameraName[32];
    DWORD dwFirstTime;
    WORD wFirstMillisecond;
    SHORT nFirstZone;
    DWORD dwVideoIndexOffset, dwVideoIndexSize;
    DWORD dwVideoDataOffset, dwVideoDataSize;
    DWORD dwAudioIndexOffset, dwAudioIndexSize;
    DWORD dwAudioDataOffset, dwAudioDataSize;
};

struct ZYVI_TAL_HEADER {
    DWORD dwVersion;  // 0x20000 or 0x20001
    char szDeviceName[32];
    DWORD dwAddress;  // as the four bytes stand, network order
    DWORD dwType;
    LONG nCorrection;  // 0 for version 2.0 files whatever the bytes hold
    DWORD dwChannels;
    ZYVI_TAL_CHANNEL channel[ZYVI_TAL_MAX_CHANNELS];
    DWORD dwCreated, dwFileStart, dwRunEnd, dwSequence;
};

// Checks and reads a backup-file header: 128 bytes give the texts and the
// count; the channel table needs 128 + count * 76 bytes (the whole header for
// n >= 1536). A count of 0 or above 16 is refused.
int ZyviParseTalHeader(const BYTE* p, size_t n, ZYVI_TAL_HEADER* out);
void ZyviBuildTalHeader(BYTE* p, const ZYVI_TAL_HEADER& h);
// The index record size of a recorder family: 24 for type 1, else 40.
inline DWORD ZyviTalRecordSize(DWORD type) { return type == 1 ? 24 : 40; }

// Puts one channel of a recorder backup stream into a backup file: the index
// entries and data blocks are collected as they arrive and Finish writes the
// file in the recorder's arrangement (header, video index, video data, audio
// index, audio data), every index entry carrying the absolute file offset of
// its frame. Frames lie in their data block in index order, each entry's
// length after the previous one. A stream without video index or video data
// leaves no file.
class CZyviTalWriter {
public:
    explicit CZyviTalWriter(const ZYVI_TAL_HEADER& header) : m_header(header) {}
    void AddVideoIndex(const std::vector<ZYVI_FRAME_HEADER>& entries);
    void AddAudioIndex(const std::vector<ZYVI_FRAME_HEADER>& entries);
    void AddVideoData(const BYTE* data, size_t n);
    void AddAudioData(const BYTE* data, size_t n);
    // FALSE when there is no video, the index lengths add up to more data than
    // was received, the file would pass 4 GiB, or the file cannot be written.
    BOOL Finish(const char* path, BYTE channel, const char* cameraName);
    size_t GetVideoFrames() const { return m_videoIndex.size(); }

private:
    ZYVI_TAL_HEADER m_header;
    std::vector<ZYVI_FRAME_HEADER> m_videoIndex, m_audioIndex;
    std::vector<BYTE> m_videoData, m_audioData;
};

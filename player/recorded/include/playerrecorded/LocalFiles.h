// What the local and export pages read of a local recorded file before it
// plays: a backup file's recorder code, time correction, channels and their
// cameras, its range in PC time and its zone. Every read goes through the
// SDK's bounded readers, so a crafted file is refused with the read's trace.
#pragma once

#include <zyvisdk/ZyviFileFormat.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

struct LocalFileChannel {
    BYTE channel = 0;      // 1..128
    std::string camera;    // at most 31 bytes
};

struct LocalFileInfo {
    DWORD recorderCode = 0;  // the backup header's type
    LONG correction = 0;     // version 2.1 files only
    time_t start = 0, end = 0;  // PC time
    int zone = 0, dst = 0;   // the (last) channel's first frame's zone and daylight saving
    DWORD masks[4] = {};     // channels 1-64 and 65-128 in two 64-bit halves
    DWORD channelCount = 0;
    std::string deviceName;
    std::vector<LocalFileChannel> channels;
    ZYVI_FRAME_HEADER firstVideo{};  // the first channel's first video index entry
};

// Puts a channel (1..128) into four 32-bit mask words; others are ignored.
void AddChannelToFileMask(DWORD masks[4], int channel);

// A recorder time of a zone and daylight saving as PC time.
using RecorderToLocal = std::function<time_t(time_t t, int zoneMinutes, int dstMinutes)>;

// Reads a backup file's information. FALSE (info cleared, the reason in
// trace) when it cannot be read or is not a backup file of a known version,
// has no channel, or its channels' first and last index entries give no
// range. A Rifatron-made file (code 1) is read no further than its header.
BOOL ReadBackupFileInfo(IZyviByteSource& src, const RecorderToLocal& toLocal, LocalFileInfo* info,
                        std::string* trace);
BOOL ReadBackupFileInfo(const char* path, const RecorderToLocal& toLocal, LocalFileInfo* info, std::string* trace);

// Reads the range and channels of a Rifatron-made backup file (code 1):
// its header, then its first channel's video index of 24-byte records, the
// first one's time at +8 the start and the last one's at +16 the end (UTC
// seconds whose calendar fields are the PC's, as the recorder's file player
// gives its pictures' times). FALSE (info cleared) with the reason in trace:
// the open's error, "File is corrupted.", "Unsupported file system.", "No
// channel" or "Index error.".
BOOL ReadRifaFileRange(IZyviByteSource& src, LocalFileInfo* info, std::string* trace);
BOOL ReadRifaFileRange(const char* path, LocalFileInfo* info, std::string* trace);

// The frame of an index entry (its data offset, size and codec id), read to
// learn the picture size. FALSE when the size is 0 or above 1 MB or the read
// comes short.
BOOL ReadProbeFrame(IZyviByteSource& src, const ZYVI_FRAME_HEADER& entry, std::vector<BYTE>* data);

// What the pages keep of one recorder segment after reading it.
struct SegmentFileInfo {
    DWORD version = 0;          // 0x10000, 0x10001, 0x20000 or 0x20001
    time_t start = 0, end = 0;  // PC time
    int zone = 0, dst = 0;      // the header's
    DWORD masks[4] = {};        // the first index entry's channel
    DWORD deviceId = 0, cameraId = 0;
    std::string deviceName, cameraName;
    ZYVI_FRAME_HEADER first{};  // the first index entry, as read
};

// Reads a segment's header and first index entry: from byte 176 of an index
// file (.VTP), else from the index offset of a data file (.NFV). FALSE (info
// cleared, the reason in trace; no trace for an index without an entry) when
// the header is foreign or of an unknown version, the index is empty or lies
// outside the file, or the converted range is empty.
BOOL ReadSegmentFileInfo(IZyviByteSource& src, BOOL indexFile, const RecorderToLocal& toLocal, SegmentFileInfo* info,
                         std::string* trace);
// The same for a path, an index file when it ends in ".VTP" (any case).
BOOL ReadSegmentFileInfo(const char* path, const RecorderToLocal& toLocal, SegmentFileInfo* info, std::string* trace);

// Reads and checks the header of a segment found by a catalogue scan. FALSE
// when it is short, foreign, of an unknown version, or says that the file has
// no index or no data (trace set for all but a short header).
BOOL ReadSegmentCatalogHeader(IZyviByteSource& src, ZYVI_SEGMENT_HEADER* header, std::string* trace);

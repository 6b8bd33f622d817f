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
};

// A recorder time of a zone and daylight saving as PC time.
using RecorderToLocal = std::function<time_t(time_t t, int zoneMinutes, int dstMinutes)>;

// Reads a backup file's information. FALSE (info cleared, the reason in
// trace) when it cannot be read or is not a backup file of a known version,
// has no channel, or its channels' first and last index entries give no
// range. A Rifatron-made file (code 1) is read no further than its header.
BOOL ReadBackupFileInfo(IZyviByteSource& src, const RecorderToLocal& toLocal, LocalFileInfo* info,
                        std::string* trace);
BOOL ReadBackupFileInfo(const char* path, const RecorderToLocal& toLocal, LocalFileInfo* info, std::string* trace);

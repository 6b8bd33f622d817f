// Segment files as the recorder leaves them on its disks: a video data file
// (.NFV) and an audio data file (.NFA), each with a 176-byte header and its own
// index of 40-byte entries behind the data, and optionally the separate index
// files (.VTP, .ATP) holding the same header and the entries from byte 176.
// All numbers little-endian.
#pragma once

#include <cstdint>
#include <string>

#include "nvrsim/Media.h"

namespace nvrsim {

inline constexpr std::size_t kSegmentHeaderSize = 176;
inline constexpr const char* kCompanyText = "Zyvora Technologies, Inc.";

struct SegmentSpec {
    std::string folder;
    std::string baseName;  // files folder/baseName.NFV, .NFA, .VTP, .ATP
    std::uint16_t channel = 1;
    std::uint32_t start = 0, end = 0;  // recorder seconds, [start, end)
    bool separateIndex = false;        // also write .VTP and .ATP
    bool audio = true;
    std::uint32_t deviceId = 1;
    std::string deviceName = "NVR Simulator";
    std::uint32_t cameraId = 1;
    std::string cameraName = "Camera 01";
    std::int16_t zone = 0;
    std::uint8_t dst = 0;
    std::string version = "NVR File System Ver.2.1";
};

// Writes the segment's files; false with a reason when a file cannot be
// written or the range is empty.
bool WriteSegment(const MediaClip& clip, const SegmentSpec& spec, std::string* error);

}  // namespace nvrsim

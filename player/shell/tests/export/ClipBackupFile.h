// A backup file of the simulated recorder's clip, as the backup page writes
// it: one channel, the clip looped for the given seconds from a recorder
// time, its mu-law sound with it; the clip's first access unit beside it for
// ffmpeg, and, when asked, the whole stream as Annex-B.
#pragma once

#include <nvrsim/Media.h>
#include <zyvisdk/ZyviFileFormat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace exporttest {

inline ZYVI_FRAME_HEADER ToZyvi(const nvrsim::FrameHeader& h) {
    BYTE bytes[ZYVI_FRAME_HEADER_SIZE];
    nvrsim::PutFrameHeader(bytes, h);
    ZYVI_FRAME_HEADER z{};
    ZyviGetFrameHeader(bytes, &z);
    return z;
}

inline bool WriteBytes(const std::string& path, const std::vector<BYTE>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// FALSE when the file cannot be written.
inline bool WriteClipBackupFile(const nvrsim::MediaClip& clip, const std::string& path, uint32_t startRecorder,
                                int seconds, BYTE channel, int16_t zone, const std::string& firstFrame,
                                const std::string& stream = std::string()) {
    ZYVI_TAL_HEADER h{};
    h.dwVersion = 0x20001;
    std::snprintf(h.szDeviceName, sizeof h.szDeviceName, "NVR");
    h.dwType = ZYVI_TAL_TYPE_NVR;
    CZyviTalWriter writer(h);
    std::vector<ZYVI_FRAME_HEADER> video, audio;
    std::vector<BYTE> first, all;
    for (uint64_t ms = 0; ms < static_cast<uint64_t>(seconds) * 1000; ms += nvrsim::kFrameMs) {
        const uint64_t at = static_cast<uint64_t>(startRecorder) * 1000 + ms;
        const nvrsim::AccessUnit& unit = clip.VideoAt(at);
        video.push_back(ToZyvi(nvrsim::VideoHeaderAt(clip, at, channel, zone, 0)));
        writer.AddVideoData(unit.data.data(), unit.data.size());
        if (first.empty()) first = unit.data;
        if (!stream.empty()) all.insert(all.end(), unit.data.begin(), unit.data.end());
        const std::vector<uint8_t>& block = clip.AudioAt(at);
        audio.push_back(ToZyvi(nvrsim::AudioHeaderAt(clip, at, channel, zone, 0)));
        writer.AddAudioData(block.data(), block.size());
    }
    writer.AddVideoIndex(video);
    writer.AddAudioIndex(audio);
    if (!writer.Finish(path.c_str(), channel, "Gate")) return false;
    if (!firstFrame.empty() && !WriteBytes(firstFrame, first)) return false;
    return stream.empty() || WriteBytes(stream, all);
}

}  // namespace exporttest

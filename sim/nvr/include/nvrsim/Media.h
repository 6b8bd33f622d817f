// What the simulated recorder records and streams: a short H.264 clip and a
// G.711 mu-law sound track made with ffmpeg, cut into frames, and the 40-byte
// frame header that precedes every frame on the stream connections and every
// entry of the recorder's segment-file indexes.
//
// The frame header keeps the byte order of the recorder's recording files,
// little-endian, also on the wire: the packet header around it is big-endian,
// the frame header inside the payload is not converted. (Search replies carry
// the same records and their channel field reads 0x01 0x00 as channel 1.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nvrsim {

inline constexpr std::size_t kFrameHeaderSize = 40;
inline constexpr std::uint32_t kCodecH264 = 28;        // codec id of the codec library for H.264
inline constexpr std::uint32_t kCodecMuLaw = 0x10006;  // G.711 mu-law
inline constexpr std::uint32_t kFrameMs = 40;          // one video frame and one audio block: 25 a second
inline constexpr std::size_t kAudioBlockBytes = 320;   // 40 ms of 8 kHz mu-law

struct FrameHeader {
    std::uint32_t offset = 0;           // at 0: data offset in a data file; 0 on the wire
    std::uint32_t length = 0;           // at 4: bytes of frame data after the header
    std::uint32_t time = 0;             // at 8: recorder seconds
    std::uint16_t ms = 0;               // at 12
    std::int16_t zone = 0;              // at 14: zone minutes of the clock of time
    std::uint8_t dst = 0;               // at 16: daylight-saving minutes
    std::uint8_t type = 0;              // at 17: 0 key frame on the wire (segment indexes: 1 key, 2 other)
    std::uint16_t flags = 0;            // at 18: event flags
    std::uint32_t carried[2] = {0, 0};  // at 20
    std::uint16_t width = 0;            // at 28: picture width (audio: sample rate)
    std::uint16_t height = 0;           // at 30: picture height (audio: bits per sample)
    std::uint16_t extra = 0;            // at 32
    std::uint16_t channel = 0;          // at 34
    std::uint32_t codec = 0;            // at 36
};

inline void PutLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t GetLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t GetLE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void PutFrameHeader(std::uint8_t* p, const FrameHeader& h);
FrameHeader GetFrameHeader(const std::uint8_t* p);

struct AccessUnit {
    std::vector<std::uint8_t> data;  // Annex-B bytes of one picture, start codes included
    bool key = false;                // holds an IDR slice
};

// Splits an Annex-B H.264 stream into access units at its access-unit
// delimiters (NAL type 9); a stream without delimiters is split before every
// SPS or slice whose first_mb_in_slice is 0.
std::vector<AccessUnit> SplitAnnexB(const std::uint8_t* data, std::size_t size);

struct MediaOptions {
    int width = 352;
    int height = 240;
    int seconds = 2;      // clip length; a key frame opens every second
    int videoKbps = 256;  // encoder bit rate
    // Grain over the test picture: without it the picture is so plain that the
    // encoder stays far below a high bit rate.
    bool noise = false;
    std::string ffmpeg = "/usr/bin/ffmpeg";
};

// Runs ffmpeg (no shell) with its output, the last argument, replaced by a
// scratch name beside file, then renames the scratch into file. Test processes
// running side by side share media folders: a file there is absent or whole,
// never half-written while another process reads it. False with a reason.
bool RunFfmpegInto(std::vector<std::string> args, const std::string& file, std::string* error);

// The looped recording. Frame n of the clip is shown at every recorder time
// whose millisecond count since 1970 is a multiple of 40 and whose frame number
// (ms / 40) modulo the clip's frame count is n; since the clip holds whole
// seconds and its key frames open each second, every whole second of any
// recording starts with a key frame.
class MediaClip {
public:
    // Runs ffmpeg (no shell, output to folder) and loads the result. Null with a
    // reason in error when ffmpeg is missing or fails.
    static std::shared_ptr<const MediaClip> Generate(const MediaOptions& opt, const std::string& folder,
                                                     std::string* error);
    // Loads an Annex-B file and a raw mu-law file (8 kHz mono).
    static std::shared_ptr<const MediaClip> Load(const std::string& h264, const std::string& mulaw, int width,
                                                 int height, std::string* error);

    std::size_t FrameCount() const { return video_.size(); }
    const AccessUnit& VideoAt(std::uint64_t ms) const { return video_[(ms / kFrameMs) % video_.size()]; }
    const std::vector<std::uint8_t>& AudioAt(std::uint64_t ms) const { return audio_[(ms / kFrameMs) % audio_.size()]; }
    const std::vector<AccessUnit>& Video() const { return video_; }
    const std::vector<std::vector<std::uint8_t>>& Audio() const { return audio_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Mean video bytes a second of the clip.
    double VideoBytesPerSecond() const;

private:
    std::vector<AccessUnit> video_;
    std::vector<std::vector<std::uint8_t>> audio_;
    int width_ = 0, height_ = 0;
};

// The frame header of the clip's frame at recorder time ms on a channel; the
// type is 0 for a key frame and 1 otherwise (wire and backup sense).
FrameHeader VideoHeaderAt(const MediaClip& clip, std::uint64_t ms, std::uint16_t channel, std::int16_t zone,
                          std::uint8_t dst);
FrameHeader AudioHeaderAt(const MediaClip& clip, std::uint64_t ms, std::uint16_t channel, std::int16_t zone,
                          std::uint8_t dst);

}  // namespace nvrsim

// What the simulated RUVORO recorder plays: an ffmpeg-made H.264 clip (one
// IDR with its parameter sets opening every second, 25 pictures a second)
// and an ffmpeg-made G.726 24 kbit/s sound track (codes packed least
// significant bits first, ffmpeg's g726le), cut into 40 ms blocks of 120
// bytes, one per picture.
#pragma once

#include <nvrsim/Media.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ruvorosim {

inline constexpr std::uint32_t kFrameMs = 40;
inline constexpr std::size_t kAudioBlockBytes = 120;  // 40 ms of G.726 at 24 kbit/s

class RuvoroMedia {
public:
    // Runs ffmpeg into folder. Null with the reason in error on failure.
    static std::shared_ptr<const RuvoroMedia> Generate(int width, int height, int seconds, const std::string& folder,
                                                       std::string* error);

    std::size_t FrameCount() const { return video_.size(); }
    // The picture and the sound block shown at a recorder millisecond: the
    // clip loops, picture n at every (ms / 40) mod count = n.
    const nvrsim::AccessUnit& VideoAt(std::int64_t ms) const { return video_[Index(ms, video_.size())]; }
    const std::vector<std::uint8_t>& AudioAt(std::int64_t ms) const { return audio_[Index(ms, audio_.size())]; }
    const std::vector<nvrsim::AccessUnit>& Video() const { return video_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::string& H264Path() const { return h264_; }

private:
    static std::size_t Index(std::int64_t ms, std::size_t n) {
        const std::int64_t f = ms / std::int64_t(kFrameMs);
        return std::size_t(((f % std::int64_t(n)) + std::int64_t(n)) % std::int64_t(n));
    }
    std::vector<nvrsim::AccessUnit> video_;
    std::vector<std::vector<std::uint8_t>> audio_;
    int width_ = 0, height_ = 0;
    std::string h264_;
};

}  // namespace ruvorosim

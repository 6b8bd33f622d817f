/*
 * Builds the recorder's looping material by running ffmpeg: a video clip through nvrsim, then a
 * G.726 track cut into blocks of equal size. Each step can fail and then yields null, so a
 * returned object has at least one sound block.
 */
#include "ruvorosim/Media.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace ruvorosim {
namespace {
// A file that cannot be opened gives an empty vector, which the size check in Generate turns into
// an error.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
}  // namespace

std::shared_ptr<const RuvoroMedia> RuvoroMedia::Generate(int width, int height, int seconds,
                                                         const std::string& folder, std::string* error) {
    nvrsim::MediaOptions options;
    options.width = width;
    options.height = height;
    options.seconds = seconds;
    options.videoKbps = 512;
    auto clip = nvrsim::MediaClip::Generate(options, folder, error);
    if (!clip) return nullptr;
    const std::string secs = std::to_string(seconds);
    const std::string g726 = folder + "/ruvoro-" + secs + ".g726";
    // A sweep with a slow tremolo: no two blocks alike.
    if (!nvrsim::RunFfmpegInto({"/usr/bin/ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "aevalsrc=0.4*sin(2*PI*(300+400*t)*t)*(0.6+0.4*sin(2*PI*3*t)):s=8000:d=" + secs, "-ac", "1", "-c:a",
              "g726le", "-b:a", "24k", "-f", "g726le", g726},
                               g726, error))
        return nullptr;
    auto sound = ReadFile(g726);
    // Less than one block would leave audio_ empty, and AudioAt would then take a remainder by
    // zero.
    if (sound.size() < kAudioBlockBytes) {
        if (error) *error = "no G.726 sound";
        return nullptr;
    }
    auto media = std::make_shared<RuvoroMedia>();
    media->video_ = clip->Video();
    media->width_ = clip->Width();
    media->height_ = clip->Height();
    // The 512 in the name repeats videoKbps above, so change both together.
    media->h264_ = folder + "/clip-" + std::to_string(width) + "x" + std::to_string(height) + "-512k-" + secs + ".h264";
    // An incomplete last block is dropped: 250 bytes give two blocks and leave 10 unused.
    for (std::size_t at = 0; at + kAudioBlockBytes <= sound.size(); at += kAudioBlockBytes)
        media->audio_.emplace_back(sound.begin() + std::ptrdiff_t(at),
                                   sound.begin() + std::ptrdiff_t(at + kAudioBlockBytes));
    return media;
}

}  // namespace ruvorosim

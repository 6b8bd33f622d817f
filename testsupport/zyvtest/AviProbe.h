// What ffprobe and ffmpeg read of a written AVI (or any media) file: its
// streams as key=value fields, the seconds of its sound as 8 kHz mono, and
// the peak signal-to-noise ratio of two pictures of the same size.
#pragma once

#include <zyvtest/Clip.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zyvtest {

// The streams ffprobe finds, each as its key=value lines.
inline std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path, bool countFrames) {
    const std::string out = RunShell(std::string("ffprobe -v error ") + (countFrames ? "-count_frames " : "") +
                                     "-show_streams -of flat=s=_ '" + path + "'");
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // streams_stream_N_key="value"
        if (line.rfind("streams_stream_", 0) != 0) continue;
        const size_t a = 15, b = line.find('_', a), eq = line.find('=');
        if (b == std::string::npos || eq == std::string::npos) continue;
        const size_t index = std::stoul(line.substr(a, b - a));
        if (streams.size() <= index) streams.resize(index + 1);
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        streams[index][line.substr(b + 1, eq - b - 1)] = value;
    }
    return streams;
}

// Seconds of sound ffmpeg decodes from a file's audio stream (8 kHz 16-bit mono).
inline double SoundSeconds(const std::string& path) {
    const std::string bytes = RunShell("ffmpeg -v error -i '" + path + "' -map 0:a -f s16le -ac 1 -ar 8000 - | wc -c");
    return std::stod(bytes) / 16000.0;
}

inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double mse = 0;
    for (size_t i = 0; i < a.size(); ++i) mse += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    mse /= static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace zyvtest

// Test pictures made and read back by ffmpeg: a still test picture as an
// H.264 clip (for the test device plug-in, which plays a file as a camera),
// any picture file decoded to packed RGB, and the mean difference of two.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace zyvtest {

inline std::string RunShell(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// SMPTE bars of w x h as H.264 at 25 frames a second (a key frame every 10) in folder; its path.
inline std::string MakeBarsClip(const std::string& folder, int w = 320, int h = 240) {
    const std::string f = folder + "/bars-" + std::to_string(w) + "x" + std::to_string(h) + ".h264";
    if (!std::filesystem::exists(f))
        RunShell("ffmpeg -hide_banner -loglevel error -y -f lavfi -i smptebars=size=" + std::to_string(w) + "x" +
                 std::to_string(h) + ":rate=25 -frames:v 30 -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p " +
                 f);
    return f;
}

// The first picture of a file decoded by ffmpeg as packed RGB of w x h; empty when it cannot be.
inline std::vector<uint8_t> DecodeRgb(const std::string& file, const std::string& scratch, int w, int h) {
    const std::string raw = scratch + "/decoded.rgb";
    std::filesystem::remove(raw);
    RunShell("ffmpeg -hide_banner -loglevel error -y -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -s " +
             std::to_string(w) + "x" + std::to_string(h) + " " + raw);
    std::vector<uint8_t> v(static_cast<size_t>(w) * h * 3);
    FILE* f = fopen(raw.c_str(), "rb");
    if (!f) return {};
    const size_t n = fread(v.data(), 1, v.size(), f);
    fclose(f);
    if (n != v.size()) return {};
    return v;
}

// The mean absolute difference of two pictures' bytes (huge when they differ in size or are empty).
inline double MeanAbsDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return sum / static_cast<double>(a.size());
}

}  // namespace zyvtest

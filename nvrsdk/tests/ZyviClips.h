// Recorded clips of the simulated recorder's media generator for the media
// tests, each made in a scratch folder of its own that goes once it is made
// (the clip holds its frames).
#pragma once

#include <nvrsim/NvrSim.h>
#include <zyvtest/ScratchFolder.h>

#include <filesystem>
#include <memory>
#include <string>

namespace zyvitest {

// Null when the generator fails.
inline std::shared_ptr<const nvrsim::MediaClip> MakeClip(const nvrsim::MediaOptions& o, const char* prefix) {
    const std::string dir = zyvtest::NewScratchFolder(prefix);
    if (dir.empty()) return nullptr;
    std::string err;
    auto c = nvrsim::MediaClip::Generate(o, dir, &err);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return c;
}

// A clip of two seconds of the generator's defaults, made once per process.
inline std::shared_ptr<const nvrsim::MediaClip> TwoSecondClip() {
    static std::shared_ptr<const nvrsim::MediaClip> clip = [] {
        nvrsim::MediaOptions o;
        o.seconds = 2;
        return MakeClip(o, "zyvi-clip");
    }();
    return clip;
}

}  // namespace zyvitest

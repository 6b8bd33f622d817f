// Helpers of the media tests: a clip made once per test run with ffmpeg, a
// logged-in control session with its playback connection, and a reader that
// puts fragmented frames back together.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "TestClient.h"
#include "nvrsim/Media.h"
#include "nvrsim/NvrSim.h"

namespace nvrsim::test {

inline std::string TempFolder(const char* what) {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/nvrsim-" + what + "-XXXXXX";
    if (!::mkdtemp(t.data())) return {};
    return t;
}

// 2 s of 352x240 H.264 and mu-law, made once.
inline std::shared_ptr<const MediaClip> SharedClip() {
    static std::shared_ptr<const MediaClip> clip = [] {
        std::string err;
        MediaOptions o;
        o.videoKbps = 128;
        auto c = MediaClip::Generate(o, TempFolder("clip"), &err);
        EXPECT_TRUE(c) << err;
        return c;
    }();
    return clip;
}

// A packet, or a whole frame put together from its fragments.
struct Unit {
    PacketHeader header;
    std::vector<std::uint8_t> payload;
    int fragments = 0;
};

class FrameReader {
public:
    explicit FrameReader(TestClient& c) : c_(c) {}
    // The next unit; stream packets (kind 3) are put together by continuation
    // byte. False on timeout or close.
    bool Next(Unit* out, int waitMs = kWaitMs) {
        while (true) {
            std::vector<std::uint8_t> raw = c_.ReadPacket(waitMs);
            if (raw.size() < kHeaderSize) return false;
            PacketHeader h = ParseHeader(raw.data());
            std::vector<std::uint8_t> p(raw.begin() + kHeaderSize, raw.end());
            if (CommandKind(h.command) != 3) {
                *out = {h, std::move(p), 1};
                return true;
            }
            if (h.continuation == kContOnly || h.continuation == kContFirst) {
                cur_ = {h, {}, 0};
            }
            cur_.payload.insert(cur_.payload.end(), p.begin(), p.end());
            ++cur_.fragments;
            if (h.continuation == kContOnly || h.continuation == kContLast) {
                *out = std::move(cur_);
                cur_ = {};
                return true;
            }
        }
    }

private:
    TestClient& c_;
    Unit cur_;
};

}  // namespace nvrsim::test

// Frame fragments, drawn from the input, into two live buffers: one copies every
// completed frame out of its ring, the other takes whole one-packet frames in
// place. Both must give the same frames in the same order and be in the same
// state after every fragment.
#include "../tests/ZyviLiveBufferPair.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Input {
    const std::uint8_t* p;
    size_t n;
    bool Empty() const { return n == 0; }
    unsigned Next(unsigned below) {
        if (!n || !below) return 0;
        unsigned v = *p++;
        --n;
        if (below > 256 && n) {
            v = v << 8 | *p++;
            --n;
        }
        return v % below;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Input in{data + 1, size - 1};
    const BOOL video = data[0] & 1;
    // A ring smaller than the largest frame, so that some frames find no room.
    zyvitest::LiveBufferPair pair(video, 600, 800);
    while (!in.Empty()) {
        const unsigned what = in.Next(16);
        if (what == 0) pair.Stop();
        else if (what == 1) pair.Enable(TRUE);
        const std::uint32_t length = what == 2 ? 800 + in.Next(300) : in.Next(760);
        zyvitest::LiveBytes f = zyvitest::LiveFrame(length, in.Next(2) ? 0 : 1, (BYTE)in.Next(256));
        if (what == 3) f.resize(f.size() - 1 - in.Next(20));
        if (what == 4) f.push_back(0xEE);
        if (what == 5) f.resize(in.Next(40));
        const unsigned pieces = f.size() < 4 ? 1 : 1 + in.Next(4);
        const auto parts = zyvitest::SplitLiveFrame(f, pieces, what, (BYTE)(what == 6 ? 0x83 : 0x00),
                                                    [&](unsigned below) { return in.Next(below); });
        for (const zyvitest::LiveFragment& p : parts)
            if (!pair.Feed(p).empty()) abort();
    }
    return 0;
}

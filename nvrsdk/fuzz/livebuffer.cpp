// Frame fragments, drawn from the input, into two live buffers: one copies every
// completed frame out of its ring, the other takes whole one-packet frames in
// place. Both must give the same frames in the same order and be in the same
// state after every fragment.
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviLive.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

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

Bytes Frame(std::uint32_t length, BYTE type, BYTE fill) {
    Bytes f(ZYVI_FRAME_HEADER_SIZE + length, fill);
    memset(f.data(), 0, ZYVI_FRAME_HEADER_SIZE);
    for (int i = 0; i < 4; ++i) f[4 + i] = (BYTE)(length >> (8 * i));
    f[17] = type;
    return f;
}

void Check(bool ok) {
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Input in{data + 1, size - 1};
    const BOOL video = data[0] & 1;
    // A ring smaller than the largest frame, so that some frames find no room.
    CZyviLiveBuffer ring(video, 600, 800), direct(video, 600, 800);
    ring.Enable(TRUE);
    direct.Enable(TRUE);
    Bytes outRing(800), outDirect(800);
    while (!in.Empty()) {
        const unsigned what = in.Next(16);
        if (what == 0) {
            ring.Enable(FALSE);
            ring.Empty();
            direct.Enable(FALSE);
            direct.Empty();
        } else if (what == 1) {
            ring.Enable(TRUE);
            direct.Enable(TRUE);
        }
        const std::uint32_t length = what == 2 ? 800 + in.Next(300) : in.Next(760);
        Bytes f = Frame(length, in.Next(2) ? 0 : 1, (BYTE)in.Next(256));
        if (what == 3) f.resize(f.size() - 1 - in.Next(20));
        if (what == 4) f.push_back(0xEE);
        if (what == 5) f.resize(in.Next(40));
        struct Fragment {
            BYTE marker;
            Bytes payload;
        };
        std::vector<Fragment> parts;
        const unsigned pieces = f.size() < 4 ? 1 : 1 + in.Next(4);
        if (pieces == 1) {
            parts.push_back({(BYTE)(what == 6 ? 0x83 : 0x00), f});
        } else {
            size_t at = 0;
            for (unsigned i = 0; i < pieces; ++i) {
                size_t end = i + 1 == pieces ? f.size() : at + (f.size() - at) / (pieces - i);
                BYTE m = i == 0 ? 0x81 : (i + 1 == pieces ? 0x83 : 0x82);
                parts.push_back({m, Bytes(f.begin() + (long)at, f.begin() + (long)end)});
                at = end;
            }
            if (what == 6) parts.erase(parts.begin() + (long)in.Next((unsigned)parts.size()));
            if (what == 7) parts.pop_back();
        }
        for (const Fragment& p : parts) {
            const DWORD n = (DWORD)p.payload.size();
            Bytes gotRing, gotDirect;
            if (ring.PutFragment(p.marker, p.payload.data(), n)) {
                DWORD k = ring.ReadFrame(outRing.data(), (DWORD)outRing.size());
                gotRing.assign(outRing.begin(), outRing.begin() + k);
            }
            BOOL here = TRUE;
            if (direct.PutFragment(p.marker, p.payload.data(), n, &here)) {
                if (here) {
                    Check(p.marker == 0x00);
                    gotDirect = p.payload;
                } else {
                    DWORD k = direct.ReadFrame(outDirect.data(), (DWORD)outDirect.size());
                    gotDirect.assign(outDirect.begin(), outDirect.begin() + k);
                }
            } else {
                Check(!here);
            }
            Check(gotDirect == gotRing);
            Check(direct.GetUnread() == ring.GetUnread());
            Check(direct.GetCounted() == ring.GetCounted());
            Check(direct.GetAnnounced() == ring.GetAnnounced());
            Check(direct.IsAccepting() == ring.IsAccepting());
            Check(direct.IsEnabled() == ring.IsEnabled());
        }
    }
    return 0;
}

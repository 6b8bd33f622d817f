// Two live buffers fed the same fragments: one copies every completed frame
// out of its ring, the other takes whole one-packet frames in place. They
// must give the same frames in the same order and be in the same state after
// every fragment. Shared by the live-buffer test and its fuzz target.
#pragma once

#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviLive.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zyvitest {

using LiveBytes = std::vector<BYTE>;

struct LiveFragment {
    BYTE marker;
    LiveBytes payload;
};

// A frame: its header (announced length, frame type) and the data bytes.
inline LiveBytes LiveFrame(std::uint32_t length, BYTE type, BYTE fill) {
    LiveBytes f(ZYVI_FRAME_HEADER_SIZE + length, fill);
    memset(f.data(), 0, ZYVI_FRAME_HEADER_SIZE);
    for (int i = 0; i < 4; ++i) f[4 + i] = (BYTE)(length >> (8 * i));
    f[17] = type;
    return f;
}

// The frame as one packet (marker 0x00, or markerOfOne) or in pieces (first
// 0x81, middle 0x82, last 0x83); what 6 loses one piece, what 7 the last
// (the next frame interrupts it). next(n) draws a number below n.
template <class Next>
std::vector<LiveFragment> SplitLiveFrame(const LiveBytes& f, unsigned pieces, unsigned what, BYTE markerOfOne,
                                         Next&& next) {
    std::vector<LiveFragment> parts;
    if (pieces <= 1) {
        parts.push_back({markerOfOne, f});
        return parts;
    }
    size_t at = 0;
    for (unsigned i = 0; i < pieces; ++i) {
        size_t end = i + 1 == pieces ? f.size() : at + (f.size() - at) / (pieces - i);
        BYTE m = i == 0 ? 0x81 : (i + 1 == pieces ? 0x83 : 0x82);
        parts.push_back({m, LiveBytes(f.begin() + (long)at, f.begin() + (long)end)});
        at = end;
    }
    if (what == 6) parts.erase(parts.begin() + (long)next((unsigned)parts.size()));
    if (what == 7) parts.pop_back();
    return parts;
}

struct LiveBufferPair {
    CZyviLiveBuffer ring, direct;
    LiveBytes outRing, outDirect;
    unsigned inPlace = 0, copied = 0, delivered = 0;

    LiveBufferPair(BOOL video, DWORD ringSize, DWORD frameSize)
        : ring(video, ringSize, frameSize),
          direct(video, ringSize, frameSize),
          outRing(frameSize),
          outDirect(frameSize) {
        Enable(TRUE);
    }
    void Enable(BOOL on) {
        ring.Enable(on);
        direct.Enable(on);
    }
    void Stop() {
        Enable(FALSE);
        ring.Empty();
        direct.Empty();
    }
    // One fragment into both; the first difference, or empty when none.
    std::string Feed(const LiveFragment& p) {
        const DWORD n = (DWORD)p.payload.size();
        LiveBytes gotRing, gotDirect;
        if (ring.PutFragment(p.marker, p.payload.data(), n)) {
            DWORD k = ring.ReadFrame(outRing.data(), (DWORD)outRing.size());
            gotRing.assign(outRing.begin(), outRing.begin() + k);
        }
        BOOL here = TRUE;
        if (direct.PutFragment(p.marker, p.payload.data(), n, &here)) {
            if (here) {
                if (p.marker != 0x00) return "a fragment of a frame in pieces was taken in place";
                gotDirect = p.payload;
                ++inPlace;
            } else {
                DWORD k = direct.ReadFrame(outDirect.data(), (DWORD)outDirect.size());
                gotDirect.assign(outDirect.begin(), outDirect.begin() + k);
                ++copied;
            }
        } else if (here) {
            return "no frame, yet something in place";
        }
        if (gotDirect != gotRing) return "different frames";
        if (!gotRing.empty()) ++delivered;
        if (direct.GetUnread() != ring.GetUnread()) return "different unread bytes";
        if (direct.GetCounted() != ring.GetCounted()) return "different counts";
        if (direct.GetAnnounced() != ring.GetAnnounced()) return "different announced lengths";
        if (direct.IsAccepting() != ring.IsAccepting()) return "different accepting states";
        if (direct.IsEnabled() != ring.IsEnabled()) return "different enabled states";
        return {};
    }
};

}  // namespace zyvitest

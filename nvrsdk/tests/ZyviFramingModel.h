// The framing written the plain way, for comparison with the scanner: every
// read is appended to one buffer of unread bytes and the packets are cut from
// that buffer. The scanner hands out the same packets, drops the same bytes
// in the same call and keeps the same unread bytes.
#pragma once

#include <zyvisdk/ZyviPacket.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace zyvitest {

struct FramingModel {
    std::vector<std::uint8_t> unread;

    // Calls packet(header, length of the whole packet) for every whole
    // packet; returns the bytes dropped.
    template <class OnPacket>
    unsigned Feed(const std::uint8_t* data, size_t n, OnPacket&& packet) {
        unread.insert(unread.end(), data, data + n);
        unsigned dropped = 0;
        size_t at = 0;
        while (unread.size() - at >= ZYVI_HEADER_SIZE) {
            size_t i = at;
            bool found = false;
            for (; i + 4 <= unread.size(); ++i)
                if (memcmp(unread.data() + i, ZYVI_MAGIC, 4) == 0) {
                    found = true;
                    break;
                }
            if (!found) {
                size_t left = unread.size() - at, keep = 0;
                for (size_t k = left < 3 ? left : 3; k > 0 && !keep; --k)
                    if (memcmp(unread.data() + unread.size() - k, ZYVI_MAGIC, k) == 0) keep = k;
                dropped += (unsigned)(left - keep);
                at = unread.size() - keep;
                break;
            }
            if (i > at) {
                dropped += (unsigned)(i - at);
                at = i;
                continue;
            }
            const size_t whole = ZYVI_HEADER_SIZE + ((unread[at + 6] << 8) | unread[at + 7]);
            if (unread.size() - at < whole) break;
            packet(reinterpret_cast<const ZYVI_PACKET_HEADER*>(unread.data() + at), whole);
            at += whole;
        }
        unread.erase(unread.begin(), unread.begin() + (std::ptrdiff_t)at);
        return dropped;
    }
};

}  // namespace zyvitest

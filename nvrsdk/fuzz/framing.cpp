// Received bytes, cut into reads at positions taken from the input, through
// the packet scanner; every packet handed out must lie inside the buffer, and
// every read must give the packets, the dropped count and the unread bytes
// that the plain framing (one buffer of all unread bytes) gives.
#include <zyvisdk/ZyviBuffer.h>
#include <zyvisdk/ZyviPacket.h>

#include "../tests/ZyviFramingModel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
struct Sink : IZyviPacketSink {
    unsigned long long sum = 0;
    std::vector<std::vector<BYTE>> packets;
    void OnScannedPacket(const ZYVI_PACKET_HEADER* h, unsigned available) override {
        unsigned len = ZyviPayloadLength(h);
        if (available < 16 + len || memcmp(h->magic, ZYVI_MAGIC, 4) != 0) abort();
        const BYTE* p = ZyviPayload(h);
        for (unsigned i = 0; i < len; ++i) sum += p[i];  // touches every byte
        const BYTE* b = reinterpret_cast<const BYTE*>(h);
        packets.emplace_back(b, b + 16 + len);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    unsigned step = 1 + data[0] % 97;
    CZyviRecvAccumulator acc;
    zyvitest::FramingModel model;
    Sink sink;
    size_t expected = 0;
    for (size_t at = 1; at < size; at += step) {
        size_t n = size - at < step ? size - at : step;
        // Each read in a block of its own, so that a read past it is seen.
        std::vector<BYTE> read(data + at, data + at + n);
        unsigned dropped = ZyviScanPackets(acc, read.data(), (unsigned)n, sink);
        unsigned droppedModel = model.Feed(read.data(), n, [&](const ZYVI_PACKET_HEADER* h, size_t whole) {
            const BYTE* b = reinterpret_cast<const BYTE*>(h);
            if (expected >= sink.packets.size() || sink.packets[expected] != std::vector<BYTE>(b, b + whole)) abort();
            ++expected;
        });
        if (dropped != droppedModel || expected != sink.packets.size()) abort();
        DWORD unread = 0;
        const BYTE* left = acc.Peek(&unread);
        if (unread != model.unread.size() || (unread && memcmp(left, model.unread.data(), unread) != 0)) abort();
        if (acc.GetUnread() > 65551 + step) abort();  // never more than one packet and one read
    }
    return 0;
}

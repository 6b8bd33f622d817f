// Received bytes, cut into reads at positions taken from the input, through
// the packet scanner; every packet handed out must lie inside the buffer.
#include <zyvisdk/ZyviBuffer.h>
#include <zyvisdk/ZyviPacket.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
struct Sink : IZyviPacketSink {
    unsigned long long sum = 0;
    void OnScannedPacket(const ZYVI_PACKET_HEADER* h, unsigned available) override {
        unsigned len = ZyviPayloadLength(h);
        if (available < 16 + len || memcmp(h->magic, ZYVI_MAGIC, 4) != 0) abort();
        const BYTE* p = ZyviPayload(h);
        for (unsigned i = 0; i < len; ++i) sum += p[i];  // touches every byte
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    unsigned step = 1 + data[0] % 97;
    CZyviRecvAccumulator acc;
    Sink sink;
    for (size_t at = 1; at < size; at += step) {
        size_t n = size - at < step ? size - at : step;
        ZyviScanPackets(acc, data + at, (unsigned)n, sink);
        if (acc.GetUnread() > 65551 + step) abort();  // never more than one packet and one read
    }
    return 0;
}

// Received bytes of any shape, cut into datagrams, through the packet scan.
#include <cstddef>
#include <cstdint>

#include "DeviceBroadCast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No parent window: deliveries go nowhere, the scan and the records run.
    CRecorderSearch search(HWND{});
    size_t at = 0;
    while (at < size) {
        // The first byte of each piece gives the length of the datagram.
        size_t len = 1 + data[at] * 4;
        ++at;
        if (at + len > size) len = size - at;
        if (len) search.OnReceive(data + at, int(len));
        at += len;
    }
    return 0;
}

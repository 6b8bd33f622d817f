// Any bytes as an event part: the 64-byte header, then the rest as its body.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "EventChannel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= kEventHeaderSize) {
        char header[kEventHeaderSize];
        std::memcpy(header, data, sizeof header);
        ParseEventHeaderBytes(header);
    }
    // The body in a buffer of its own size, so a read past it is caught.
    const size_t n = size > kEventHeaderSize ? size - kEventHeaderSize : size;
    std::vector<char> body(data + (size - n), data + size);
    CameraEventEntry items[kMaxEventItems];
    int count = 0;
    ParseEventBodyBytes(body.data(), static_cast<int>(body.size()), items, &count);
    return 0;
}

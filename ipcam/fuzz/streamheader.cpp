// Any frame through the stream header parser, in a buffer of its own size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "StreamHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> frame(data, data + size);
    CStreamHeaderParser parser;
    int codec, type, width, height;
    parser.Parse(frame.data(), static_cast<int>(frame.size()), &codec, &type, &width, &height);
    parser.Parse(frame.data(), static_cast<int>(frame.size()), nullptr, nullptr, nullptr, nullptr);
    return 0;
}

// Any stream through the multipart feeder in chunks whose sizes the input
// gives, every delivered part checked against its own header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "HttpMedia.h"

namespace {
void Check(StreamSession*, const unsigned char* part, int length, const PartInfo& info) {
    PartInfo again;
    if (ParsePartHeader(part, length, &again) != 0 || again.bodyLength != info.bodyLength) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* parser = new CMultipartParser();
    parser->Reset(&Check);
    size_t at = 0;
    while (at < size) {
        size_t n = 1 + (data[at] % 64) * 32;  // 1..2017 bytes
        if (at + n > size) n = size - at;
        parser->FeedMultipart(nullptr, data + at, static_cast<int>(n));
        at += n;
    }
    return 0;
}

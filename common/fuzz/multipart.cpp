// The multipart splitter and the boundary taken from a content type, on
// arbitrary bytes cut into arbitrary chunks.
#include <zyvcommon/AsyncHttp.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // First byte: chunk length; up to the first newline: the content type.
    const size_t chunk = static_cast<size_t>(data[0] % 64) + 1;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t rest = size - 1;
    const void* nl = std::memchr(text, '\n', rest);
    const size_t typeLen = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text) : rest;
    CString type(std::string(text, typeLen).c_str());
    CString boundary;
    if (!zyv::http::BoundaryFromContentType(type, boundary) || boundary.IsEmpty()) return 0;
    const char* body = text + typeLen;
    const size_t bodyLen = rest - typeLen;
    CBuffer backlog;
    size_t total = 0;
    for (size_t at = 0; at < bodyLen; at += chunk) {
        const size_t n = bodyLen - at < chunk ? bodyLen - at : chunk;
        backlog.AddBuffer(body + at, static_cast<int>(n));
        zyv::http::SplitParts(
            backlog, static_cast<int>(n), boundary.GetString(), boundary.GetLength(), [&](CBuffer* part) {
                // Every part lies inside the backlog and never holds the boundary.
                if (part->GetSize() < 0 || part->GetSize() > backlog.GetSize()) __builtin_trap();
                const std::string p(
                    static_cast<const char*>(part->GetBuffer()) ? static_cast<const char*>(part->GetBuffer()) : "",
                    static_cast<size_t>(part->GetSize()));
                if (p.find(boundary.GetString()) != std::string::npos) __builtin_trap();
                total += p.size() + static_cast<size_t>(boundary.GetLength());
                return true;
            });
    }
    if (total + static_cast<size_t>(backlog.GetSize()) != bodyLen) __builtin_trap();
    return 0;
}

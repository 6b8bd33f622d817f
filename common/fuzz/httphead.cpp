// The answer head as the internet calls collect it, line by line, and the
// queries the engine makes of it (status, content type, raw headers).
#include <win/wininet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zyv::inet::ResponseHead head;
    const char* p = reinterpret_cast<const char*>(data);
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && p[end] != '\n') ++end;
        head.Feed(p + at, (end < size ? end + 1 : end) - at);
        at = end + 1;
    }
    const DWORD levels[] = {HTTP_QUERY_STATUS_CODE,      HTTP_QUERY_STATUS_TEXT,
                            HTTP_QUERY_VERSION,          HTTP_QUERY_CONTENT_TYPE,
                            HTTP_QUERY_CONTENT_LENGTH,   HTTP_QUERY_RAW_HEADERS,
                            HTTP_QUERY_RAW_HEADERS_CRLF, HTTP_QUERY_WWW_AUTHENTICATE,
                            HTTP_QUERY_CUSTOM,           12345};
    for (DWORD level : levels) {
        for (size_t index = 0; index < 3; ++index) {
            auto v = head.Query(level, index, "X-Custom");
            if (level == HTTP_QUERY_STATUS_CODE && v) {
                const unsigned long code = std::strtoul(v->c_str(), nullptr, 10);
                if (code != head.StatusCode() || code < 100 || code > 999) __builtin_trap();
            }
        }
    }
    // The URL parser on the same bytes.
    zyv::inet::UrlParts parts;
    DWORD error = 0;
    const std::string url(p, size);
    if (zyv::inet::CrackUrl(url.c_str(), parts, &error) && parts.host.empty()) __builtin_trap();
    return 0;
}

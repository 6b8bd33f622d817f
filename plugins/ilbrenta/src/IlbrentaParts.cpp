/*
 * Parses length-prefixed push parts and marked text fields held in memory, and percent-encodes
 * query values. The two part cutters share one routine, which finds the length line, then the
 * blank line after it, and checks that the part holds the payload. Results are pointers into the
 * caller's buffer, so they last only as long as it does. Outputs are written only on success.
 */
#include "IlbrentaParts.h"

#include <cstring>

namespace ilbrenta {

namespace {

// Compares raw bytes, case included, so zero bytes in a payload don't end the search. An empty
// marker finds nothing.
const BYTE* Find(const BYTE* p, const BYTE* end, const char* what) {
    const size_t n = std::strlen(what);
    if (n == 0 || static_cast<size_t>(end - p) < n) return nullptr;
    for (const BYTE* q = p; q + n <= end; ++q)
        if (std::memcmp(q, what, n) == 0) return q;
    return nullptr;
}

// The decimal number starting one byte after the colon (the space of
// "Content-length: "): digits only up to the line end, at most 9 of them.
BOOL LengthAt(const BYTE* p, const BYTE* end, int* value) {
    if (p < end && (*p == ' ' || *p == '\t')) ++p;
    int v = 0, digits = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // Nine digits top out at 999999999, which keeps v inside an int.
        if (++digits > 9) return FALSE;
        v = v * 10 + (*p - '0');
        ++p;
    }
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (digits == 0 || p >= end || *p != '\r') return FALSE;
    *value = v;
    return TRUE;
}

BOOL Cut(const BYTE* part, int size, const char* marker, int tail, const BYTE** frame, int* frameLength) {
    if (!part || size <= 0) return FALSE;
    const BYTE* end = part + size;
    const BYTE* m = Find(part, end, marker);
    if (!m) return FALSE;
    const BYTE* blank = Find(m, end, "\r\n\r\n");
    if (!blank) return FALSE;
    int length = 0;
    // The limit takes in the CR LF ending the last head line, so a length on that line still meets
    // the '\r' that LengthAt requires.
    if (!LengthAt(m + std::strlen(marker), blank + 2, &length) || length <= 0) return FALSE;
    // Bytes from the blank line's start: 4 for the blank line, the frame, the tail.
    const long long held = end - blank;
    // With length 1000 and tail 2, at least 1006 bytes must remain from blank.
    if (held < 4LL + length + tail) return FALSE;
    *frame = blank + 4;
    *frameLength = length;
    return TRUE;
}

}  // namespace

BOOL CutVideoPart(const BYTE* part, int size, const BYTE** frame, int* frameLength) {
    return Cut(part, size, "Content-length:", 2, frame, frameLength);
}

BOOL CutAudioPart(const BYTE* part, int size, const BYTE** frame, int* frameLength) {
    if (!part || size <= 0) return FALSE;
    const BYTE* end = part + size;
    const BYTE* type = Find(part, end, "audio/");
    if (!type || !Find(type, end, "\r\n")) return FALSE;
    // Searches from the part's start again, so the length line may come before or after the type
    // line.
    return Cut(part, size, "Content-Length:", 0, frame, frameLength);
}

BOOL FieldOf(const char* text, int size, const char* marker, const char* endMark, const char** value,
             int* valueLength) {
    if (!text || size <= 0) return FALSE;
    const BYTE* b = reinterpret_cast<const BYTE*>(text);
    const BYTE* m = Find(b, b + size, marker);
    if (!m) return FALSE;
    // The value is not zero-terminated and may have length 0.
    const BYTE* v = m + std::strlen(marker);
    const BYTE* e = Find(v, b + size, endMark);
    if (!e) return FALSE;
    *value = reinterpret_cast<const char*>(v);
    *valueLength = static_cast<int>(e - v);
    return TRUE;
}

void EncodeQueryValue(const char* text, char* out, int outSize) {
    static const char kHex[] = "0123456789ABCDEF";
    if (!out || outSize <= 0) return;
    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        const unsigned char c = *p;
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        const int need = plain ? 1 : 3;
        // Keeps room for the terminator and never splits an escape: "a b" with outSize 4 gives
        // "a", with 5 "a%20".
        if (n + need >= outSize) break;
        if (plain) {
            out[n++] = static_cast<char>(c);
        } else {
            out[n++] = '%';
            out[n++] = kHex[c >> 4];
            out[n++] = kHex[c & 15];
        }
    }
    out[n] = 0;
}

}  // namespace ilbrenta

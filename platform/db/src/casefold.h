// Case folding for Jet-style text comparison: Latin, Greek and Cyrillic
// letters compare without regard to case, as the Access engine did under its
// General sort order. Pure functions on UTF-8, shared by the SQLite collation
// and the recordset layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyv::db::fold {

inline uint32_t FoldChar(uint32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // Latin-1
    if (c >= 0x100 && c <= 0x17F) {                          // Latin Extended-A
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
        if (c == 0x178) return 0xFF;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
    if (c >= 0x400 && c <= 0x40F) return c + 80;                // Cyrillic Ѐ..Џ
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // А..Я
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return (c & 1) ? c : c + 1;
    if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c + 1 : c;
    if (c == 0x4C0) return 0x4CF;
    return c;
}

// Decodes one UTF-8 character at p (n bytes left); an invalid byte counts as
// itself so that every input compares deterministically.
inline uint32_t Next(const unsigned char*& p, const unsigned char* end) {
    uint32_t c = *p++;
    if (c < 0x80) return c;
    int extra = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : 0;
    if (extra == 0 || end - p < extra) return 0xDC00 + c;  // lone byte
    uint32_t v = c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0xDC00 + c;
        v = (v << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return v;
}

// <0, 0, >0 like memcmp, comparing folded characters.
inline int Compare(const void* a, size_t na, const void* b, size_t nb) {
    auto pa = static_cast<const unsigned char*>(a), ea = pa + na;
    auto pb = static_cast<const unsigned char*>(b), eb = pb + nb;
    while (pa < ea && pb < eb) {
        uint32_t ca = FoldChar(Next(pa, ea)), cb = FoldChar(Next(pb, eb));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (pa < ea) return 1;
    if (pb < eb) return -1;
    return 0;
}

// Number of characters (code points) of a UTF-8 text.
inline size_t Length(const char* s, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace zyv::db::fold

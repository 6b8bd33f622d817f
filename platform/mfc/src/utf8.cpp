/*
 * Decodes and encodes UTF-8 one character at a time, and builds case mapping and set lookup on top
 * of that. A byte that does not belong to a well-formed sequence becomes kInvalid plus its value,
 * which the encoder turns back into the same byte, so damaged text survives a round trip. Case
 * mapping uses a UTF-8 locale if there is one and small built-in ranges otherwise.
 */
#include "utf8.h"

#include <clocale>
#include <cstring>
#include <locale.h>
#include <wctype.h>

namespace zyv::mfcimpl {

// Needs p < end, since the first byte is read unchecked. It consumes at least one byte, so loops
// over it end.
size_t DecodeUtf8(const char* p, const char* end, char32_t& cp) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    size_t avail = static_cast<size_t>(end - p);
    unsigned char c = s[0];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t len;
    char32_t v;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        len = 2, v = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, v = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, v = c & 0x07, min = 0x10000;
    } else {
        cp = kInvalid + c;
        return 1;
    }
    if (avail < len) {
        cp = kInvalid + c;
        return 1;
    }
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            cp = kInvalid + c;
            return 1;
        }
        v = (v << 6) | (s[i] & 0x3F);
    }
    // Rejects values written in more bytes than needed, surrogates and anything above U+10FFFF.
    // The bytes C0 80 decode to 0, below the minimum 0x80, so C0 is kept as a single raw byte.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        cp = kInvalid + c;
        return 1;
    }
    cp = v;
    return len;
}

// U+0416 takes the two-byte branch and gives D0 96.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp >= kInvalid) {
        out.push_back(static_cast<char>(cp - kInvalid));
    } else if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Needs begin < end, because the last byte is read.
const char* PrevChar(const char* begin, const char* end) {
    // Step back over up to three continuation bytes to a lead byte whose
    // sequence ends exactly at end; otherwise the last byte alone.
    const char* p = end - 1;
    for (int i = 0; i < 3 && p > begin && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++i) --p;
    char32_t cp;
    if (DecodeUtf8(p, end, cp) == static_cast<size_t>(end - p)) return p;
    return end - 1;
}

namespace {
// The locale is looked up once and kept. If both names fail, the null result is kept too, and
// callers use the fallback tables.
locale_t Utf8Locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

// Used when the C.UTF-8 locale is missing: ASCII, Latin-1 and Cyrillic.
char32_t FallbackUpper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // 0xF7 is the division sign and has no upper case.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    // These letters sit 80 above their capitals: U+0451 becomes U+0401.
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}
char32_t FallbackLower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}
}  // namespace

char32_t ToUpper(char32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    // Raw bytes must not reach the locale functions, which would take them for characters.
    if (cp >= kInvalid) return cp;
    if (locale_t l = Utf8Locale()) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), l));
    return FallbackUpper(cp);
}

char32_t ToLower(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    if (cp >= kInvalid) return cp;
    if (locale_t l = Utf8Locale()) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), l));
    return FallbackLower(cp);
}

// The result may differ in length from the input, so n is only a first reservation.
std::string MapChars(const char* p, size_t n, char32_t (*fn)(char32_t)) {
    std::string out;
    out.reserve(n);
    const char* end = p + n;
    while (p < end) {
        char32_t cp;
        p += DecodeUtf8(p, end, cp);
        AppendUtf8(out, fn(cp));
    }
    return out;
}

// Compares whole characters, so a shared byte inside two different letters is no match. A null set
// contains nothing.
bool InSet(char32_t cp, const char* set) {
    if (set == nullptr) return false;
    const char* end = set + std::strlen(set);
    while (set < end) {
        char32_t c;
        set += DecodeUtf8(set, end, c);
        if (c == cp) return true;
    }
    return false;
}

}  // namespace zyv::mfcimpl

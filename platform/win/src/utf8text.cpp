#include <win/utf8text.h>

#include <cstring>

namespace zyv {

size_t Utf8CutLength(const char* text, size_t length, size_t maxBytes) {
    if (length <= maxBytes) return length;
    size_t cut = maxBytes;
    // Step back to the lead byte of a character that crosses the cut.
    size_t back = 0;
    while (cut > 0 && back < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
        ++back;
    }
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) return maxBytes;  // not UTF-8 here: cut where asked
    return cut;
}

size_t Utf8CopyToField(char* field, size_t fieldSize, const char* text) {
    if (field == nullptr || fieldSize == 0) return 0;
    size_t len = text ? std::strlen(text) : 0;
    size_t n = Utf8CutLength(text ? text : "", len, fieldSize - 1);
    if (n) std::memcpy(field, text, n);
    std::memset(field + n, 0, fieldSize - n);
    return n;
}

void Utf8ToUtf16Field(const char* text, char16_t* field, size_t fieldUnits) {
    if (!fieldUnits) return;
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p && n + 1 < fieldUnits;) {
        char32_t c = *p++;
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) c = (c << 6) | (*p & 0x3F);
        if (c >= 0x10000) {
            if (n + 2 >= fieldUnits) break;
            c -= 0x10000;
            field[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
            field[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            field[n++] = static_cast<char16_t>(c);
        }
    }
    for (size_t i = n; i < fieldUnits; ++i) field[i] = 0;
}

std::string Utf16ToUtf8(const char16_t* text, size_t maxUnits) {
    std::string out;
    for (size_t i = 0; text && i < maxUnits && text[i]; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < maxUnits && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace zyv

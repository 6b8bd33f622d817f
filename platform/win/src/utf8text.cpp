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

}  // namespace zyv

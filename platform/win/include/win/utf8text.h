// Cutting UTF-8 text to a byte limit at a character boundary, and copying it
// into a fixed char field. Every fixed field of the system is filled through
// these two, never cut by bytes.
#pragma once

#include <cstddef>
#include <string>

namespace zyv {

// The length of the longest prefix of text[0..maxBytes) that ends at a
// character boundary (length itself when it fits; maxBytes when the bytes
// there are not UTF-8).
size_t Utf8CutLength(const char* text, size_t length, size_t maxBytes);
// Copies text into a fixed char field of fieldSize bytes: at most
// fieldSize - 1 bytes, cut at a character boundary, NUL-terminated, the rest
// of the field zero-filled. Returns the bytes copied.
size_t Utf8CopyToField(char* field, size_t fieldSize, const char* text);
template <size_t N>
size_t Utf8CopyToField(char (&field)[N], const char* text) {
    return Utf8CopyToField(field, N, text);
}

// UTF-8 into a fixed UTF-16 field of fieldUnits units: at most
// fieldUnits - 1, a pair never split, NUL-terminated, the rest zero-filled.
void Utf8ToUtf16Field(const char* text, char16_t* field, size_t fieldUnits);
// UTF-16 (up to its NUL or maxUnits units) as UTF-8.
std::string Utf16ToUtf8(const char16_t* text, size_t maxUnits);

}  // namespace zyv

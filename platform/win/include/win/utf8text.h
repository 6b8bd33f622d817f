// Cutting UTF-8 text to a byte limit at a character boundary, and copying it
// into a fixed char field. Every fixed field of the system is filled through
// these two, never cut by bytes.
#pragma once

#include <cstddef>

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

}  // namespace zyv

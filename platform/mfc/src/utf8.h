// UTF-8 stepping and case mapping shared by the string classes.
#pragma once

#include <cstddef>
#include <string>

namespace zyv::mfcimpl {

// Decodes the character at p (p < end). Returns its length in bytes (1 for an
// invalid byte, whose code is then kInvalid + the byte).
constexpr char32_t kInvalid = 0x110000;
size_t DecodeUtf8(const char* p, const char* end, char32_t& cp);
void AppendUtf8(std::string& out, char32_t cp);
// The start of the character that ends at end (end > begin).
const char* PrevChar(const char* begin, const char* end);

char32_t ToUpper(char32_t cp);
char32_t ToLower(char32_t cp);
// Re-encodes text with every character mapped by fn (invalid bytes kept).
std::string MapChars(const char* p, size_t n, char32_t (*fn)(char32_t));

// True when the character cp occurs in the UTF-8 set.
bool InSet(char32_t cp, const char* set);

}  // namespace zyv::mfcimpl

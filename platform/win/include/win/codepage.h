// The system ANSI code page, at the boundary to peers that expect it (files
// another program reads, such as the device-model definition files). Text is
// UTF-8 everywhere else. The code page is Windows-1251, the one of the
// suite's Russian installations (ASCII is the same in both).
#pragma once

#include <string>

namespace zyv {

// UTF-8 to the code page; a character the code page lacks becomes '?', and
// a byte that is not UTF-8 as well.
std::string Utf8ToAnsi(const std::string& utf8);
// The code page to UTF-8 (every byte has a character, but 0x98, which becomes '?').
std::string AnsiToUtf8(const std::string& ansi);

}  // namespace zyv

#include <win/codepage.h>

#include <iconv.h>

#include <cerrno>

namespace zyv {

namespace {

// Converts with iconv, replacing what cannot be converted: the bytes of one
// input character are skipped and '?' written in their place.
std::string Convert(const char* to, const char* from, const std::string& in, bool utf8Input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    std::string out;
    char buffer[256];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // A character without a place here, or a broken sequence: skip it.
        size_t skip = 1;
        if (utf8Input) {
            unsigned char c = static_cast<unsigned char>(*src);
            skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (skip > left) skip = left;
        }
        out += '?';
        src += skip;
        left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Utf8ToAnsi(const std::string& utf8) { return Convert("WINDOWS-1251", "UTF-8", utf8, true); }

std::string AnsiToUtf8(const std::string& ansi) { return Convert("UTF-8", "WINDOWS-1251", ansi, false); }

}  // namespace zyv

// _bstr_t: a counted wide string as COM passes text, with its narrow (UTF-8)
// form made on demand.
#pragma once

#include <win/types.h>

#include <cstring>
#include <string>

// Text is held once, as UTF-16 in m_wide, and length and comparison work on that alone. Narrow
// input is decoded from UTF-8 by Assign, while wide input is taken over unchanged. Narrow encodes
// back to UTF-8 each time a const char* is asked for, and m_narrow merely keeps that result alive
// for the caller.
typedef WCHAR OLECHAR;
typedef OLECHAR* BSTR;

class _bstr_t {
public:
    _bstr_t() = default;
    // A null pointer gives an empty string, as it does in the wide constructor.
    _bstr_t(const char* s) { Assign(s ? s : "", s ? std::strlen(s) : 0); }
    _bstr_t(const std::string& s) { Assign(s.data(), s.size()); }
    _bstr_t(const WCHAR* s) : m_wide(s ? s : u"") {}

    // Characters in UTF-16 units, as SysStringLen counts them.
    unsigned int length() const { return static_cast<unsigned int>(m_wide.size()); }
    operator const WCHAR*() const { return m_wide.c_str(); }
    // The pointer holds until the next narrow conversion of this object or its end. Although
    // const, this writes m_narrow, so threads sharing an object must take turns.
    operator const char*() const {
        m_narrow = Narrow();
        return m_narrow.c_str();
    }
    // Points into m_wide: the object keeps ownership, and the caller must not free it.
    BSTR GetBSTR() { return m_wide.data(); }
    bool operator==(const _bstr_t& o) const { return m_wide == o.m_wide; }
    bool operator!=(const _bstr_t& o) const { return m_wide != o.m_wide; }

private:
    void Assign(const char* s, size_t n) {
        m_wide.clear();
        for (size_t i = 0; i < n;) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            char32_t cp;
            // The lead byte's high bits give the length: 0xD0 >> 5 is 6, so 2 bytes. A stray
            // continuation byte such as 0x80 gives 0.
            size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (len == 0 || i + len > n) {
                cp = 0xFFFD;  // a broken sequence becomes the replacement character
                len = 1;
            } else {
                // The mask drops the length bits: for D0 96, 0xD0 & 0x1F is 0x10, and the loop
                // makes (0x10 << 6) | 0x16 = 0x416.
                cp = len == 1 ? c : c & (0x7F >> len);
                for (size_t k = 1; k < len; ++k) {
                    unsigned char cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        cp = 0xFFFD;
                        // Skips only the bytes before the offending one, which is then decoded
                        // afresh: E2 41 42 becomes U+FFFD, A, B.
                        len = k;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
            }
            i += len;
            if (cp >= 0x10000) {
                // Splits into a surrogate pair: 0x1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
                cp -= 0x10000;
                m_wide.push_back(static_cast<WCHAR>(0xD800 + (cp >> 10)));
                m_wide.push_back(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
            } else {
                m_wide.push_back(static_cast<WCHAR>(cp));
            }
        }
    }
    std::string Narrow() const {
        std::string out;
        for (size_t i = 0; i < m_wide.size(); ++i) {
            char32_t cp = m_wide[i];
            // Joins a high half with the low half after it, and ++i steps over the latter: D83D
            // DE00 becomes 0x1F600 again.
            if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < m_wide.size() && m_wide[i + 1] >= 0xDC00 &&
                m_wide[i + 1] < 0xE000)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (m_wide[++i] - 0xDC00);
            if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (cp >> 18));
                out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        return out;
    }
    std::u16string m_wide;
    mutable std::string m_narrow;
};

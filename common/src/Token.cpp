/*
 * Cuts a text into tokens at the characters of a separator set, once for UTF-8 and once for
 * UTF-16. The first GetNext copies the text into m_buffer, and m_pos carries the scan from call to
 * call. An empty token marks the end, and since an empty m_token also means a fresh start, the
 * call after it begins again at the first token. Copying or assigning empties m_token, so the
 * target starts its own scan.
 */
#include "zyvcommon/Token.h"

#include <cstring>

namespace {

// Length of the UTF-8 character that begins with `lead`.
size_t CharLen(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    // A stray continuation byte or invalid lead counts as one character, so a scan moves on over
    // malformed text too.
    return 1;
}

// Whether the character at p (of length n) is one of the separator set's
// characters.
bool IsSeparator(const char* p, size_t n, const char* set, size_t setLen) {
    for (size_t i = 0; i < setLen;) {
        size_t m = CharLen(static_cast<unsigned char>(set[i]));
        // Whole characters are compared, so a byte inside a longer character cannot pass for a
        // separator.
        if (m == n && std::memcmp(set + i, p, n) == 0) return true;
        i += m;
    }
    return false;
}

}  // namespace

CTokenStringA::CTokenStringA(const CString& text) : ITokenString<CStringA>(text) {}

CTokenStringA::CTokenStringA(const CString& text, const CString& separator) : ITokenString<CStringA>(text, separator) {}

CTokenStringA::CTokenStringA(const CTokenStringA& other) : ITokenString<CStringA>(other) { m_token.Empty(); }

CTokenStringA& CTokenStringA::operator=(const CTokenStringA& other) {
    if (this != &other) {
        ITokenString<CStringA>::operator=(other);
        m_token.Empty();
        delete[] m_buffer;
        // The null pointer makes the next GetNext copy the newly assigned text.
        m_buffer = nullptr;
        m_pos = 0;
    }
    return *this;
}

CTokenStringA::~CTokenStringA() { delete[] m_buffer; }

// Leading separators are skipped, so a run of them yields no empty token: "a,,b" split at ","
// gives "a", "b", an empty string, and then "a" again.
CString CTokenStringA::GetNext() {
    const size_t len = static_cast<size_t>(m_text.GetLength());
    if (!m_buffer) {
        m_buffer = new char[len + 1];
        std::memcpy(m_buffer, m_text.GetString(), len + 1);
    }
    if (m_token.IsEmpty()) m_pos = 0;
    const char* set = m_separator.GetString();
    const size_t setLen = static_cast<size_t>(m_separator.GetLength());
    auto sepAt = [&](size_t pos, size_t& n) {
        n = CharLen(static_cast<unsigned char>(m_buffer[pos]));
        // A character cut off at the end of the text is shortened to the bytes left, which keeps
        // m_pos from passing len.
        if (pos + n > len) n = len - pos;
        return IsSeparator(m_buffer + pos, n, set, setLen);
    };
    size_t n = 0;
    while (m_pos < len && sepAt(m_pos, n)) m_pos += n;
    size_t start = m_pos;
    while (m_pos < len && !sepAt(m_pos, n)) m_pos += n;
    m_token = CString(m_buffer + start, static_cast<int>(m_pos - start));
    return m_token;
}

CTokenStringW::CTokenStringW(const std::u16string& text) : ITokenString<std::u16string>(text) {}

CTokenStringW::CTokenStringW(const std::u16string& text, const std::u16string& separator)
    : ITokenString<std::u16string>(text, separator) {}

CTokenStringW::CTokenStringW(const CTokenStringW& other) : ITokenString<std::u16string>(other) { m_token.clear(); }

CTokenStringW& CTokenStringW::operator=(const CTokenStringW& other) {
    if (this != &other) {
        ITokenString<std::u16string>::operator=(other);
        m_token.clear();
        delete[] m_buffer;
        m_buffer = nullptr;
        m_pos = 0;
    }
    return *this;
}

CTokenStringW::~CTokenStringW() { delete[] m_buffer; }

std::u16string CTokenStringW::GetNext() {
    const size_t len = m_text.size();
    if (!m_buffer) {
        m_buffer = new char16_t[len + 1];
        std::memcpy(m_buffer, m_text.c_str(), (len + 1) * sizeof(char16_t));
    }
    if (m_token.empty()) m_pos = 0;
    // Separators are matched by single 16-bit units, unlike the UTF-8 class, which compares whole
    // characters.
    auto isSep = [&](char16_t c) { return m_separator.find(c) != std::u16string::npos; };
    while (m_pos < len && isSep(m_buffer[m_pos])) ++m_pos;
    size_t start = m_pos;
    while (m_pos < len && !isSep(m_buffer[m_pos])) ++m_pos;
    m_token.assign(m_buffer + start, m_pos - start);
    return m_token;
}

// The text side of the internet calls: URL parts and the answer's head.
// Pure string work, no network.
#include "win/wininet.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "win/error.h"

namespace zyv::inet {

namespace {

// Compares without regard to ASCII case. The length test comes first, so the loop can index both
// strings up to n. The casts matter because tolower is undefined for negative char values.
bool IEquals(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The size test covers a b with an embedded NUL: c_str() is measured only up to it, so "ab" would
// otherwise equal "ab\0c".
bool IEquals(const std::string& a, const std::string& b) { return IEquals(a, b.c_str()) && a.size() == b.size(); }

// Strips spaces and tabs only, at both ends. Blank input returns early, since there is no first
// character to cut from.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The header name HttpQueryInfo gives for a level; null for the levels that are not headers.
const char* LevelName(DWORD level) {
    switch (level) {
    case HTTP_QUERY_MIME_VERSION: return "MIME-Version";
    case HTTP_QUERY_CONTENT_TYPE: return "Content-Type";
    case HTTP_QUERY_CONTENT_TRANSFER_ENCODING: return "Content-Transfer-Encoding";
    case HTTP_QUERY_CONTENT_ID: return "Content-ID";
    case HTTP_QUERY_CONTENT_DESCRIPTION: return "Content-Description";
    case HTTP_QUERY_CONTENT_LENGTH: return "Content-Length";
    case HTTP_QUERY_CONTENT_LANGUAGE: return "Content-Language";
    case HTTP_QUERY_ALLOW: return "Allow";
    case HTTP_QUERY_PUBLIC: return "Public";
    case HTTP_QUERY_DATE: return "Date";
    case HTTP_QUERY_EXPIRES: return "Expires";
    case HTTP_QUERY_LAST_MODIFIED: return "Last-Modified";
    case HTTP_QUERY_CONNECTION: return "Connection";
    case HTTP_QUERY_LOCATION: return "Location";
    case HTTP_QUERY_SERVER: return "Server";
    case HTTP_QUERY_WWW_AUTHENTICATE: return "WWW-Authenticate";
    case HTTP_QUERY_CONTENT_ENCODING: return "Content-Encoding";
    case HTTP_QUERY_TRANSFER_ENCODING: return "Transfer-Encoding";
    default: return nullptr;
    }
}

}  // namespace

// Splits the URL from left to right: scheme, authority, then path and query. On false, out may
// already hold the parts read before the failure, so it is meaningful only on true.
bool CrackUrl(const char* url, UrlParts& out, DWORD* error) {
    auto fail = [&](DWORD e) {
        if (error) *error = e;
        return false;
    };
    out = UrlParts{};
    if (!url) return fail(ERROR_INTERNET_INVALID_URL);
    const std::string u(url);
    const size_t colon = u.find("://");
    if (colon == std::string::npos || colon == 0) return fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    out.schemeName = u.substr(0, colon);
    for (char ch : out.schemeName)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '+' && ch != '-' && ch != '.')
            return fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    INTERNET_PORT defPort = 0;
    if (IEquals(out.schemeName, "http")) {
        out.scheme = INTERNET_SCHEME_HTTP;
        defPort = INTERNET_DEFAULT_HTTP_PORT;
    } else if (IEquals(out.schemeName, "https")) {
        out.scheme = INTERNET_SCHEME_HTTPS;
        defPort = INTERNET_DEFAULT_HTTPS_PORT;
    } else if (IEquals(out.schemeName, "ftp")) {
        out.scheme = INTERNET_SCHEME_FTP;
        defPort = INTERNET_DEFAULT_FTP_PORT;
    } else {
        return fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    }
    const size_t authStart = colon + 3;
    size_t authEnd = u.find_first_of("/?#", authStart);
    if (authEnd == std::string::npos) authEnd = u.size();
    std::string auth = u.substr(authStart, authEnd - authStart);
    // The last '@' splits off the credentials, so they may contain one themselves: "a@b:c@host"
    // gives user "a@b", password "c" and host "host".
    const size_t at = auth.rfind('@');
    if (at != std::string::npos) {
        const std::string cred = auth.substr(0, at);
        auth.erase(0, at + 1);
        // The first colon ends the user name, so a password may contain more colons. Without one,
        // substr with npos takes everything as the user.
        const size_t c = cred.find(':');
        out.user = cred.substr(0, c);
        if (c != std::string::npos) out.password = cred.substr(c + 1);
    }
    std::string portText;
    // A bracketed host has colons of its own, so the port is looked for only after the ']'.
    // "[::1]:8080" gives host "::1", without brackets, and port text "8080".
    if (!auth.empty() && auth.front() == '[') {
        const size_t close = auth.find(']');
        if (close == std::string::npos) return fail(ERROR_INTERNET_INVALID_URL);
        out.host = auth.substr(1, close - 1);
        const std::string rest = auth.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return fail(ERROR_INTERNET_INVALID_URL);
            portText = rest.substr(1);
        }
    } else {
        const size_t c = auth.rfind(':');
        out.host = auth.substr(0, c);
        if (c != std::string::npos) portText = auth.substr(c + 1);
    }
    if (out.host.empty()) return fail(ERROR_INTERNET_INVALID_URL);
    for (char ch : out.host)
        if (static_cast<unsigned char>(ch) <= ' ' || ch == '@' || ch == '\\') return fail(ERROR_INTERNET_INVALID_URL);
    out.port = defPort;
    if (!portText.empty()) {
        // Digits only and at most five of them, so stoul can neither throw nor overflow. "99999"
        // passes here and is refused by the range test below.
        if (portText.size() > 5 ||
            !std::all_of(portText.begin(), portText.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            return fail(ERROR_INTERNET_INVALID_URL);
        const unsigned long p = std::stoul(portText);
        if (p == 0 || p > 65535) return fail(ERROR_INTERNET_INVALID_URL);
        out.port = static_cast<INTERNET_PORT>(p);
    }
    std::string rest = u.substr(authEnd);
    // The fragment goes before the query is looked for, so a '?' inside it is not taken as one:
    // "/a?b#c?d" gives path "/a" and query "?b".
    const size_t hash = rest.find('#');
    if (hash != std::string::npos) rest.erase(hash);
    const size_t q = rest.find('?');
    out.path = rest.substr(0, q);
    // The query keeps its leading '?', so path + query gives the request target.
    if (q != std::string::npos) out.query = rest.substr(q);
    if (out.path.empty()) out.path = "/";
    return true;
}

void ResponseHead::Clear() {
    complete_ = started_ = false;
    status_ = 0;
    version_.clear();
    reason_.clear();
    statusLine_.clear();
    headers_.clear();
}

// Takes one line per call, with or without its line end. Returns true only for the blank line that
// completes a started head; a null line counts as blank.
bool ResponseHead::Feed(const char* line, size_t length) {
    std::string l(line ? line : "", line ? length : 0);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    // A status line starts afresh at any time, even after a complete head. When an interim 100
    // answer is followed by the final one, only the latter remains.
    if (l.size() >= 5 && l.compare(0, 5, "HTTP/") == 0) {
        Clear();
        started_ = true;
        statusLine_ = l;
        const size_t sp = l.find(' ');
        version_ = l.substr(0, sp);
        if (sp != std::string::npos) {
            const size_t codeStart = l.find_first_not_of(' ', sp);
            // Three digits, the first 1 to 9: "000" to "099" are no status codes.
            if (codeStart != std::string::npos && codeStart + 3 <= l.size() && l[codeStart] >= '1' &&
                l[codeStart] <= '9' && std::isdigit(static_cast<unsigned char>(l[codeStart + 1])) &&
                std::isdigit(static_cast<unsigned char>(l[codeStart + 2])) &&
                (codeStart + 3 == l.size() || l[codeStart + 3] == ' ')) {
                // Stays 0 when the code is malformed, which Query reports as no value.
                status_ = static_cast<DWORD>((l[codeStart] - '0') * 100 + (l[codeStart + 1] - '0') * 10 +
                                             (l[codeStart + 2] - '0'));
                // For "HTTP/1.1 200" codeStart is 9 and the size 12, so substr(13) would throw.
                // With a trailing space the size is 13 and the reason is empty.
                if (codeStart + 4 <= l.size()) reason_ = l.substr(codeStart + 4);
            }
        }
        return false;
    }
    if (!started_ || complete_) return false;
    if (l.empty()) {
        complete_ = true;
        return true;
    }
    // A line that starts with a blank continues the previous header's value, joined by a single
    // space.
    if ((l.front() == ' ' || l.front() == '\t') && !headers_.empty()) {
        headers_.back().second += " " + Trim(l);
        return false;
    }
    const size_t colon = l.find(':');
    if (colon == std::string::npos || colon == 0) return false;  // not a header line: dropped
    // Splits at the first colon, so values may contain others. Repeated names stay separate
    // entries in arrival order, which Header's index relies on.
    headers_.emplace_back(Trim(l.substr(0, colon)), Trim(l.substr(colon + 1)));
    return false;
}

// The index counts from zero among headers of the same name. It drops only on a name match,
// because && skips the decrement otherwise.
std::optional<std::string> ResponseHead::Header(const std::string& name, size_t index) const {
    for (auto& h : headers_)
        if (IEquals(h.first, name) && index-- == 0) return h.second;
    return std::nullopt;
}

std::string ResponseHead::RawCrlf() const {
    std::string out = statusLine_ + "\r\n";
    for (auto& h : headers_) out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    return out;
}

// An empty optional means no such item, while an empty string is a present but blank value. The
// single-valued levels answer only index 0.
std::optional<std::string> ResponseHead::Query(DWORD level, size_t index, const std::string& custom) const {
    if (!started_) return std::nullopt;
    switch (level) {
    case HTTP_QUERY_STATUS_CODE:
        if (index || status_ == 0) return std::nullopt;
        return std::to_string(status_);
    case HTTP_QUERY_STATUS_TEXT:
        if (index) return std::nullopt;
        return reason_;
    case HTTP_QUERY_VERSION:
        if (index) return std::nullopt;
        return version_;
    case HTTP_QUERY_RAW_HEADERS_CRLF:
        if (index) return std::nullopt;
        return RawCrlf();
    case HTTP_QUERY_RAW_HEADERS: {
        if (index) return std::nullopt;
        std::string out = statusLine_;
        // push_back is needed here, since appending the literal "\0" would add nothing. Each line
        // ends in its own NUL, so the result must be handled by size, not as a C string.
        out.push_back('\0');
        for (auto& h : headers_) {
            out += h.first + ": " + h.second;
            out.push_back('\0');
        }
        return out;
    }
    case HTTP_QUERY_CUSTOM:
        if (custom.empty()) return std::nullopt;
        return Header(custom, index);
    default: {
        // The level must match exactly; one with extra flag bits set finds no name and yields no
        // value.
        const char* name = LevelName(level);
        if (!name) return std::nullopt;
        return Header(name, index);
    }
    }
}

}  // namespace zyv::inet

/*
 * Checks digit strings, parses port numbers and the four-part command line, and works out the
 * local offset from UTC.
 */
#include <quorlan/Texts.h>

#include <cctype>
#include <ctime>

// An empty text passes, and signs or blanks fail.
bool IsDigitString(const CString& text) {
    for (char c : text.View())
        if (c < '0' || c > '9') return false;
    return true;
}

// Keeps the low 16 bits and stops at the first non-digit: "80x" gives 80, "65537" gives 1 and "-1"
// gives 65535.
WORD ParsePortText(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    unsigned long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = (value * 10 + static_cast<unsigned>(*p - '0')) & 0xFFFFFFFFu;
    if (negative) value = 0u - value;
    return static_cast<WORD>(value & 0xFFFF);
}

bool ParseQuorlanCommandLine(const std::string& commandLine, QuorlanCommandLine* out) {
    *out = QuorlanCommandLine{};
    if (commandLine.empty()) return false;
    CString* fields[] = {&out->address, &out->portText, &out->user, &out->password};
    size_t n = 0, at = 0;
    while (at < commandLine.size() && n < 4) {
        size_t end = commandLine.find(' ', at);
        if (end == std::string::npos) end = commandLine.size();
        // Runs of spaces yield no field, and words after the fourth are ignored.
        if (end > at) *fields[n++] = CString(commandLine.substr(at, end - at).c_str());
        at = end + 1;
    }
    out->port = ParsePortText(out->portText);
    return true;
}

// mktime reads both times as local, so their difference is the offset. Summer time's hour is
// removed: 120 minutes becomes 60.
int GetLocalUtcOffsetMinutes() {
    time_t now = time(nullptr);
    struct tm utc {
    }, local{};
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    const bool dst = local.tm_isdst > 0;
    utc.tm_isdst = -1;
    local.tm_isdst = -1;
    time_t u = mktime(&utc), l = mktime(&local);
    if (dst) l -= 3600;
    return static_cast<int>((l - u) / 60);
}

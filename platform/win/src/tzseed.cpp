// The stock "Time Zones" key from the system's time-zone database.
#include "win/tzseed.h"

#include "win/registry.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace zyv {
namespace {

// A reader over the rule text.
struct Cursor {
    // Held by reference, so the text must outlive the cursor.
    const std::string& s;
    size_t i = 0;
    bool End() const { return i >= s.size(); }
    // NUL stands for the end of the text, so callers can test the next character without a bounds
    // check of their own.
    char Peek() const { return End() ? '\0' : s[i]; }
};

// Reads a zone abbreviation in either POSIX form: quoted as in <+03>, with the brackets dropped,
// or at least three bare letters as in CET. An empty <> or a shorter run of letters fails.
bool ReadName(Cursor& c, std::string* name) {
    if (c.Peek() == '<') {
        const size_t close = c.s.find('>', c.i);
        if (close == std::string::npos || close == c.i + 1) return false;
        *name = c.s.substr(c.i + 1, close - c.i - 1);
        c.i = close + 1;
        return true;
    }
    const size_t start = c.i;
    while (!c.End() && std::isalpha(static_cast<unsigned char>(c.Peek()))) ++c.i;
    if (c.i - start < 3) return false;
    *name = c.s.substr(start, c.i - start);
    return true;
}

// [+-]h[h[h]][:mm[:ss]] in seconds.
bool ReadTime(Cursor& c, long* seconds) {
    int sign = 1;
    if (c.Peek() == '+' || c.Peek() == '-') sign = c.s[c.i++] == '-' ? -1 : 1;
    long parts[3] = {0, 0, 0};
    // Minutes and seconds left out stay 0, but a colon needs a digit after it: "5:30" gives 19800
    // and "5:" fails.
    for (int p = 0; p < 3; ++p) {
        if (p > 0) {
            if (c.Peek() != ':') break;
            ++c.i;
        }
        const size_t start = c.i;
        while (!c.End() && std::isdigit(static_cast<unsigned char>(c.Peek())) && c.i - start < 3)
            parts[p] = parts[p] * 10 + (c.s[c.i++] - '0');
        if (c.i == start) return false;
    }
    // Hours go up to 167 because a rule time in a zone file may lie up to a week away from its
    // named day.
    if (parts[0] > 167 || parts[1] > 59 || parts[2] > 59) return false;
    *seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
}

// "Mm.w.d[/time]" as a registry rule date; `byMonth` false for the day-of-year forms.
bool ReadRule(Cursor& c, SYSTEMTIME* rule, bool* byMonth) {
    std::memset(rule, 0, sizeof *rule);
    *byMonth = c.Peek() == 'M';
    if (*byMonth) {
        ++c.i;
        long v[3] = {0, 0, 0};
        for (int p = 0; p < 3; ++p) {
            if (p > 0) {
                if (c.Peek() != '.') return false;
                ++c.i;
            }
            const size_t start = c.i;
            while (!c.End() && std::isdigit(static_cast<unsigned char>(c.Peek())) && c.i - start < 2)
                v[p] = v[p] * 10 + (c.s[c.i++] - '0');
            if (c.i == start) return false;
        }
        // M3.5.0 is the last Sunday of March. Week 5 means the last such weekday and day 0 means
        // Sunday in both POSIX and SYSTEMTIME, so the three numbers go across unchanged.
        if (v[0] < 1 || v[0] > 12 || v[1] < 1 || v[1] > 5 || v[2] > 6) return false;
        rule->wMonth = static_cast<WORD>(v[0]);
        rule->wDay = static_cast<WORD>(v[1]);
        rule->wDayOfWeek = static_cast<WORD>(v[2]);
    } else {
        // The forms Jn and n are stepped over to reach the time; the date fields stay 0, and the
        // false byMonth tells the caller not to use the rule.
        if (c.Peek() == 'J') ++c.i;
        const size_t start = c.i;
        while (!c.End() && std::isdigit(static_cast<unsigned char>(c.Peek()))) ++c.i;
        if (c.i == start) return false;
    }
    // POSIX changes the clock at 02:00 when the rule names no time.
    long at = 2 * 3600;
    if (c.Peek() == '/') {
        ++c.i;
        if (!ReadTime(c, &at)) return false;
    }
    // The registry's rule holds a time of day only.
    if (at < 0) at = 0;
    // A rule at /24 becomes 23:59:59 of the same day.
    if (at > 24 * 3600 - 1) at = 24 * 3600 - 1;
    rule->wHour = static_cast<WORD>(at / 3600);
    rule->wMinute = static_cast<WORD>(at / 60 % 60);
    rule->wSecond = static_cast<WORD>(at % 60);
    return true;
}

// Turns a bias, which counts minutes west of UTC, into the usual sign: -60 gives "+01:00" and 210
// gives "-03:30".
std::string Hours(LONG biasMinutes) {
    const long east = -biasMinutes;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", east < 0 ? '-' : '+', (east < 0 ? -east : east) / 60,
                  (east < 0 ? -east : east) % 60);
    return text;
}

}  // namespace

// Parses a whole rule such as CET-1CEST,M3.5.0,M10.5.0/3. The text must be used up to its end, and
// *rule is written on success alone.
bool ParsePosixZoneRule(const std::string& text, ZoneRule* rule) {
    ZoneRule r;
    Cursor c{text};
    long stdOffset = 0;
    if (!ReadName(c, &r.standardName) || !ReadTime(c, &stdOffset)) return false;
    // POSIX offsets and Bias both count westward as positive, so the sign stays: CET-1 is -3600
    // seconds and a Bias of -60.
    r.tzi.Bias = static_cast<LONG>(stdOffset / 60);
    // A zone without daylight time shows its standard name in both places.
    r.daylightName = r.standardName;
    if (!c.End()) {
        std::string dst;
        if (!ReadName(c, &dst)) return false;
        // Daylight time defaults to one hour ahead of standard time, which is 3600 less when west
        // is positive.
        long dstOffset = stdOffset - 3600;
        if (!c.End() && c.Peek() != ',' && !ReadTime(c, &dstOffset)) return false;
        SYSTEMTIME start{}, end{};
        bool startByMonth = false, endByMonth = false;
        if (c.Peek() != ',') return false;
        ++c.i;
        if (!ReadRule(c, &start, &startByMonth) || c.Peek() != ',') return false;
        ++c.i;
        if (!ReadRule(c, &end, &endByMonth) || !c.End()) return false;
        r.daylightName = dst;
        // The registry dates need a month, so with a day-of-year rule on either side the dates and
        // DaylightBias are left alone and just the daylight name is kept. For CEST the bias is
        // (-7200 + 3600) / 60 = -60.
        if (startByMonth && endByMonth) {
            r.tzi.DaylightBias = static_cast<LONG>((dstOffset - stdOffset) / 60);
            r.tzi.DaylightDate = start;
            r.tzi.StandardDate = end;
        }
    }
    *rule = r;
    return true;
}

bool ReadZoneFileRule(const std::string& path, ZoneRule* rule) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Files of version 2 and later end with the POSIX rule between two newlines; version 1 has no
    // such line.
    if (data.size() < 6 || data.compare(0, 4, "TZif") != 0 || data[4] < '2' || data.back() != '\n') return false;
    // The search starts before the final newline and finds the one that opens the rule. An empty
    // rule gives an empty string, which the parser refuses.
    const size_t open = data.rfind('\n', data.size() - 2);
    if (open == std::string::npos) return false;
    return ParsePosixZoneRule(data.substr(open + 1, data.size() - open - 2), rule);
}

// Writes four values for each zone whose file yields a rule and returns the number of such zones,
// or -1 when there is no table, no usable zone or a registry failure.
int SeedTimeZones(const std::string& zoneinfoDir) {
    std::ifstream table(zoneinfoDir + "/zone1970.tab");
    if (!table) table.open(zoneinfoDir + "/zone.tab");
    if (!table) return -1;
    std::vector<std::string> zones;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string codes, place, zone;
        if (std::getline(fields, codes, '\t') && std::getline(fields, place, '\t') && std::getline(fields, zone, '\t'))
            zones.push_back(zone);
    }
    // The tables list zones by country, so UTC has to be added by hand.
    zones.push_back("Etc/UTC");
    std::vector<RegValueItem> items;
    int written = 0;
    for (const std::string& zone : zones) {
        ZoneRule rule;
        if (zone.find("..") != std::string::npos || !ReadZoneFileRule(zoneinfoDir + "/" + zone, &rule)) continue;
        const std::string display = "(UTC" + Hours(rule.tzi.Bias) + ") " + zone;
        // REG_SZ data counts its terminator, hence the NUL added to each string.
        items.push_back({zone, "Display", REG_SZ, display + '\0'});
        items.push_back({zone, "Dlt", REG_SZ, rule.daylightName + '\0'});
        items.push_back({zone, "Std", REG_SZ, rule.standardName + '\0'});
        items.push_back({zone, "TZI", REG_BINARY, std::string(reinterpret_cast<const char*>(&rule.tzi), sizeof rule.tzi)});
        ++written;
    }
    // Leaves the registry untouched when no zone could be read.
    if (written == 0) return -1;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTimeZonesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return -1;
    const LSTATUS rc = RegSetValues(key, items);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? written : -1;
}

}  // namespace zyv

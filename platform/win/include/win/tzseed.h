// The stock "Time Zones" key of the machine registry, made from the system's
// time-zone database (Debian's tzdata under /usr/share/zoneinfo): one sub-key
// per zone of the database's zone table, named by the zone ("Europe/Moscow"),
// with "Display" ("(UTC+03:00) Europe/Moscow"), "Std" and "Dlt" (the
// database's abbreviations of standard and daylight time) and the 44-byte
// "TZI" of the zone's current rule (the rule string at the end of its file).
#pragma once

#include "win/time.h"

#include <string>

namespace zyv {

inline constexpr char kTimeZonesKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
inline constexpr char kSystemZoneInfo[] = "/usr/share/zoneinfo";

struct ZoneRule {
    REG_TZI_FORMAT tzi{};
    std::string standardName;
    std::string daylightName;  // the standard name when the zone keeps no daylight time
};

// A POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3", "<+03>-3"); false for text
// that does not read as one. Rules by day of the year (Jn, n), which the
// registry's rules cannot hold, give a zone without daylight time; a change
// time outside 0 to 24 hours is kept within the day.
bool ParsePosixZoneRule(const std::string& text, ZoneRule* rule);
// The rule at the end of a zone file of the database (version 2 or later).
bool ReadZoneFileRule(const std::string& path, ZoneRule* rule);
// Writes the key from the database in `zoneinfoDir` (its zone1970.tab, else
// zone.tab, and "Etc/UTC"); returns the number of zones written, -1 when the
// database cannot be read.
int SeedTimeZones(const std::string& zoneinfoDir = kSystemZoneInfo);

}  // namespace zyv

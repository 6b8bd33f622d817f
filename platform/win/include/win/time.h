// Tick counts, performance counter, system and local time, file times and
// time zones. Local time comes from the system time-zone database (TZ is
// honoured, and a change of TZ is seen by the next call).
#pragma once

#include "win/types.h"

#include <cstddef>

// Milliseconds since the system started (monotonic; DWORD wraps after 49.7 days).
DWORD GetTickCount(void);
ULONGLONG GetTickCount64(void);
DWORD timeGetTime(void);
// Frequency 10 MHz, as on current Windows.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

// FALSE with ERROR_INVALID_PARAMETER for a field out of range (wDayOfWeek is
// ignored) or a year outside 1601..30827.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
// Fills wDayOfWeek too. FALSE for times at or above 0x8000000000000000.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// UTC <-> local with the offset in force at that time (time-zone database).
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
// -1, 0, 1.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// ---- time zones ---------------------------------------------------------------
struct TIME_ZONE_INFORMATION {
    LONG Bias;  // minutes; UTC = local time + Bias
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;  // when daylight time ends (wYear 0: wMonth, wDayOfWeek, wDay = week 1..5 (5 = last))
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;  // when daylight time begins; wMonth 0: the zone has no daylight time
    LONG DaylightBias;
};
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172, "TIME_ZONE_INFORMATION layout");
typedef TIME_ZONE_INFORMATION* LPTIME_ZONE_INFORMATION;
typedef TIME_ZONE_INFORMATION* PTIME_ZONE_INFORMATION;

// The registry's 44-byte "TZI" value of a zone under HKLM
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Time Zones\<zone>"
// (little-endian, no padding).
struct REG_TZI_FORMAT {
    LONG Bias;
    LONG StandardBias;
    LONG DaylightBias;
    SYSTEMTIME StandardDate;
    SYSTEMTIME DaylightDate;
};
static_assert(sizeof(REG_TZI_FORMAT) == 44, "REG_TZI_FORMAT layout");
static_assert(offsetof(REG_TZI_FORMAT, StandardDate) == 12 && offsetof(REG_TZI_FORMAT, DaylightDate) == 28,
              "REG_TZI_FORMAT layout");

#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2
#define TIME_ZONE_ID_INVALID ((DWORD)0xFFFFFFFF)

// The current zone's rules for the current year, from the time-zone
// database; returns TIME_ZONE_ID_STANDARD or _DAYLIGHT for what is in force
// now, TIME_ZONE_ID_UNKNOWN for a zone without daylight time.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);
// lpTimeZoneInformation NULL: the current zone with the database's rules
// for that very time (historic changes included); otherwise the rules given.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                     const SYSTEMTIME* lpUniversalTime, LPSYSTEMTIME lpLocalTime);
BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation, const SYSTEMTIME* lpLocalTime,
                                     LPSYSTEMTIME lpUniversalTime);

// ---- setting the machine's clock and zone ------------------------------------------
// The host's own clock and zone belong to its time service: without a moved
// root (ZYV_ROOT, see win/roots.h) these fail with ERROR_PRIVILEGE_NOT_HELD.
// Under a moved root they set that root's machine clock and zone, kept in
// its machine registry, and every program of the root reads them:
//   HKLM "SYSTEM\CurrentControlSet\Control\MachineClock", "Offset" (REG_QWORD,
//     100-ns units added to the host's clock);
//   HKLM "SYSTEM\CurrentControlSet\Control\TimeZoneInformation": "Bias",
//     "StandardBias", "DaylightBias" (REG_DWORD), "StandardName",
//     "DaylightName" (REG_SZ), "StandardStart", "DaylightStart" (REG_BINARY
//     SYSTEMTIME); with "DisableAutoDaylightTimeSet" = 1 daylight time is not
//     kept. A root whose zone was never set keeps the host's zone.
// Invalid times give ERROR_INVALID_PARAMETER.
BOOL SetSystemTime(const SYSTEMTIME* lpSystemTime);
BOOL SetLocalTime(const SYSTEMTIME* lpSystemTime);
BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* lpTimeZoneInformation);

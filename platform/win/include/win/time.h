// Tick counts, performance counter, system and local time, file times and
// time zones. Local time comes from the system time-zone database (TZ is
// honoured, and a change of TZ is seen by the next call).
#pragma once

#include "win/types.h"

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

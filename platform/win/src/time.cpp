// Tick counts, clocks, file times and time zones on the system time-zone
// database.
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "win/error.h"
#include "win/registry.h"
#include "win/time.h"
#include "win/utf8text.h"

namespace {

// Converts between FILETIME ticks, calendar fields and local time, and reads or sets the clock and
// zone behind them. Current time is the host's real-time clock plus an offset kept in the registry
// when ZYV_ROOT names a moved root. Local conversions follow the zone rules in that registry if a
// zone is set there, and the C library's zone otherwise. Setting the clock or zone works only in a
// moved root: it writes the registry and drops the remembered zone answer, so the next query works
// it out afresh. Tick counts and the performance counter use the monotonic clock and ignore the
// offset.
constexpr LONGLONG kTicksPerSecond = 10000000;            // FILETIME units
// 134774 days lie between 1601-01-01 and 1970-01-01; times 86400 seconds and 10000000 ticks this
// gives the constant.
constexpr LONGLONG kUnixEpochTicks = 116444736000000000;  // 1970-01-01 in FILETIME units
[[maybe_unused]] constexpr LONGLONG kMaxFileTime = 0x7FFFFFFFFFFFFFFF;

// The monotonic clock does not jump when the wall clock is set, so intervals measured with it stay
// meaningful.
LONGLONG MonotonicNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<LONGLONG>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

LONGLONG HostNowTicks() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return kUnixEpochTicks + static_cast<LONGLONG>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

// ---- the moved root's machine clock and zone (kept in its machine registry) ----

constexpr char kClockKey[] = "SYSTEM\\CurrentControlSet\\Control\\MachineClock";
constexpr char kZoneKey[] = "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation";

bool RootMoved() {
    const char* v = std::getenv("ZYV_ROOT");
    // A variable that is set but empty counts as no moved root.
    return v && *v;
}


// Clears *ok on failure but never sets it, so the caller must start it as true and can collect
// several reads in one flag. A value that cannot be read comes back as 0 unless the call stored
// something.
DWORD ZoneDword(const char* name, bool* ok) {
    DWORD v = 0, size = sizeof v;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kZoneKey, name, RRF_RT_REG_DWORD, nullptr, &v, &size) != ERROR_SUCCESS)
        *ok = false;
    return v;
}

void ZoneName(const char* name, WCHAR (&out)[32]) {
    char text[256] = {};
    // One byte less than the zeroed buffer, which leaves a terminator whatever the length of the
    // stored text.
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kZoneKey, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        text[0] = 0;
    zyv::Utf8ToUtf16Field(text, out, 32);
}

// Accepts only a value of exactly one SYSTEMTIME. Anything else becomes an all-zero date, whose
// month 0 HasDaylight takes as no daylight time.
void ZoneDate(const char* name, SYSTEMTIME* out) {
    SYSTEMTIME st{};
    DWORD size = sizeof st;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kZoneKey, name, RRF_RT_REG_BINARY, nullptr, &st, &size) == ERROR_SUCCESS &&
        size == sizeof st)
        *out = st;
    else
        std::memset(out, 0, sizeof *out);
}

// What a moved root's registry says of its clock and zone.
struct RootTime {
    // Ticks to add to the host's clock; negative when the root's clock runs behind it.
    LONGLONG offset = 0;
    bool zoneSet = false;
    bool keepsDaylight = true;
    TIME_ZONE_INFORMATION tz{};
};

RootTime ReadRootTime() {
    RootTime r;
    ULONGLONG offset = 0;
    DWORD size = sizeof offset;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kClockKey, "Offset", RRF_RT_REG_QWORD, nullptr, &offset, &size) ==
        ERROR_SUCCESS)
        r.offset = static_cast<LONGLONG>(offset);
    bool ok = true;
    TIME_ZONE_INFORMATION& tz = r.tz;
    tz.Bias = static_cast<LONG>(ZoneDword("Bias", &ok));
    // Bias alone decides whether a zone is set. Without it the result still carries the clock
    // offset; the values read after it are optional.
    if (!ok) return r;
    r.zoneSet = true;
    tz.StandardBias = static_cast<LONG>(ZoneDword("StandardBias", &ok));
    tz.DaylightBias = static_cast<LONG>(ZoneDword("DaylightBias", &ok));
    ZoneName("StandardName", tz.StandardName);
    ZoneName("DaylightName", tz.DaylightName);
    ZoneDate("StandardStart", &tz.StandardDate);
    ZoneDate("DaylightStart", &tz.DaylightDate);
    bool present = true;
    const DWORD disabled = ZoneDword("DisableAutoDaylightTimeSet", &present);
    // Daylight time is kept when the value is missing or is anything other than 1.
    r.keepsDaylight = !(present && disabled == 1);
    return r;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The moved root's reading, read again only when its machine hive changed
// (every change replaces the file, so its identity tells).
RootTime CurrentRootTime() {
    if (!RootMoved()) return RootTime{};
    static std::mutex mutex;
    static std::string cachedHive;
    static struct stat cachedId {};
    static bool cachedExists = false, have = false;
    static RootTime cached;
    const std::string hive = zyv::RegistryHivePathFor(HKEY_LOCAL_MACHINE);
    // The identity is taken before the registry is read. If the hive changes in between, the
    // cached identity is the older one, and the next call sees the difference and reads again.
    struct stat id {};
    const bool exists = ::stat(hive.c_str(), &id) == 0;
    {
        // Held only for the comparison, not while the registry is read, so two threads may both
        // read after a change; each returns its own reading.
        std::lock_guard<std::mutex> lock(mutex);
        if (have && hive == cachedHive && exists == cachedExists && (!exists || SameFile(id, cachedId))) return cached;
    }
    const RootTime now = exists ? ReadRootTime() : RootTime{};
    std::lock_guard<std::mutex> lock(mutex);
    cachedHive = hive;
    cachedId = id;
    cachedExists = exists;
    cached = now;
    have = true;
    return now;
}

LONGLONG NowTicks() { return HostNowTicks() + CurrentRootTime().offset; }

// The zone set in a moved root, when one was set; `keepsDaylight` false when
// its automatic daylight time is switched off.
bool RootZone(TIME_ZONE_INFORMATION* tz, bool* keepsDaylight) {
    const RootTime r = CurrentRootTime();
    // Leaves both outputs untouched, so callers must check the result before using them.
    if (!r.zoneSet) return false;
    *tz = r.tz;
    *keepsDaylight = r.keepsDaylight;
    return true;
}

// A set top bit makes the result negative; the conversion functions reject such input first, and
// CompareFileTime casts back to unsigned.
LONGLONG FromFileTime(const FILETIME& ft) {
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
FILETIME ToFileTime(LONGLONG t) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(t) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(t) >> 32);
    return ft;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last, so January and February belong
    // to the year before. For 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306 and doe =
    // 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * n + 2) / 5 counts the days before the n-th month after March: 31 for April (n = 1),
    // 306 for January (n = 10).
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}
void CivilFromDays(LONGLONG z, LONGLONG& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Rounds down for days before the epoch of this count, so doe stays within 0 to 146096.
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far before dividing by 365. For day 0, doe = 135080
    // gives (135080 - 92 + 3 - 0) / 365 = 369, the yoe that DaysFromCivil started from.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<LONGLONG>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    // January and February go back to the following calendar year: 1969 becomes 1970 for day 0.
    y += m <= 2;
}
bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
unsigned DaysInMonth(unsigned y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12, as it indexes the table.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// The month is tested before DaysInMonth uses it, so the order of the conditions matters.
// wDayOfWeek is not looked at, and second 60 is refused.
bool ValidSystemTime(const SYSTEMTIME& st) {
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
           st.wMilliseconds < 1000;
}

// SYSTEMTIME (already checked) -> FILETIME units.
LONGLONG TicksOf(const SYSTEMTIME& st) {
    LONGLONG days = DaysFromCivil(st.wYear, st.wMonth, st.wDay);
    LONGLONG secs = days * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    return kUnixEpochTicks + secs * kTicksPerSecond + static_cast<LONGLONG>(st.wMilliseconds) * 10000;
}

// Division truncates toward zero, so times before 1970 need a borrow to keep the fields positive.
// One tick before 1970 gives frac = 9999999 and secs = -1, then sod = 86399 and days = -1:
// 1969-12-31 23:59:59.999.
SYSTEMTIME SystemTimeOf(LONGLONG ticks) {
    LONGLONG rel = ticks - kUnixEpochTicks;
    LONGLONG secs = rel / kTicksPerSecond;
    LONGLONG frac = rel % kTicksPerSecond;
    if (frac < 0) {
        frac += kTicksPerSecond;
        --secs;
    }
    LONGLONG days = secs / 86400;
    LONGLONG sod = secs % 86400;
    if (sod < 0) {
        sod += 86400;
        --days;
    }
    LONGLONG y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // days % 7 may be as low as -6, and adding 11 keeps the sum positive: day 0 gives 4, Thursday,
    // and day -1 gives 3, Wednesday.
    st.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    st.wHour = static_cast<WORD>(sod / 3600);
    st.wMinute = static_cast<WORD>(sod / 60 % 60);
    st.wSecond = static_cast<WORD>(sod % 60);
    st.wMilliseconds = static_cast<WORD>(frac / 10000);
    return st;
}

LONGLONG FloorDiv(LONGLONG a, LONGLONG b) {
    LONGLONG q = a / b;
    // C++ division truncates toward zero, so a quotient with a remainder and operands of different
    // sign goes down by one: -1 / 10000000 yields -1, not 0.
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The zone's offset from UTC (seconds east) at a UTC instant, from the database.
long OffsetAt(LONGLONG ticks, struct tm* out = nullptr) {
    // Rounding down picks the second that contains the instant, also before 1970.
    time_t t = static_cast<time_t>(FloorDiv(ticks - kUnixEpochTicks, kTicksPerSecond));
    struct tm tm;
    if (!localtime_r(&t, &tm)) {
        if (out) *out = {};  // a time the C library cannot place: no offset, no daylight
        return 0;
    }
    if (out) *out = tm;
    return tm.tm_gmtoff;
}

bool InDaylight(const TIME_ZONE_INFORMATION& tz, LONGLONG utc, unsigned year);
LONGLONG RuleUtcToLocal(const TIME_ZONE_INFORMATION& tz, LONGLONG utc, bool keepsDaylight);
LONGLONG RuleLocalToUtc(const TIME_ZONE_INFORMATION& tz, LONGLONG local, bool keepsDaylight);

LONGLONG UtcToLocal(LONGLONG utc) {
    TIME_ZONE_INFORMATION root;
    bool keeps = true;
    if (RootZone(&root, &keeps)) return RuleUtcToLocal(root, utc, keeps);
    // localtime_r is not required to reread TZ, so tzset makes a change of the variable take
    // effect.
    tzset();
    return utc + static_cast<LONGLONG>(OffsetAt(utc)) * kTicksPerSecond;
}

// A wall-clock time that does not exist (skipped forward) moves forward by
// the change; one that occurs twice is taken as the later (standard) one.
LONGLONG LocalToUtc(LONGLONG local) {
    TIME_ZONE_INFORMATION root;
    bool keeps = true;
    if (RootZone(&root, &keeps)) return RuleLocalToUtc(root, local, keeps);
    tzset();
    LONGLONG t = local - static_cast<LONGLONG>(OffsetAt(local)) * kTicksPerSecond;
    t = local - static_cast<LONGLONG>(OffsetAt(t)) * kTicksPerSecond;
    return t;
}

// dst must hold 32 units: at most 31 characters and the terminator. A null src, as in the zeroed
// tm from OffsetAt, gives an empty name.
void CopyName(WCHAR* dst, const char* src) {
    size_t i = 0;
    if (src)
        for (; src[i] && i < 31; ++i) dst[i] = static_cast<unsigned char>(src[i]);  // zone abbreviations are ASCII
    dst[i] = 0;
}

// A transition of the zone as its rule date: wYear 0, month, weekday, week
// of the month (5 = last) and the wall-clock time before the change.
SYSTEMTIME RuleDate(LONGLONG utcTicks, long offsetBefore) {
    SYSTEMTIME st = SystemTimeOf(utcTicks + static_cast<LONGLONG>(offsetBefore) * kTicksPerSecond);
    WORD week = static_cast<WORD>((st.wDay - 1) / 7 + 1);
    // A weekday with no further occurrence in the month is recorded as the last one. The 25th of a
    // 31-day month would be week 4, but 25 + 7 exceeds 31, so it becomes 5.
    if (st.wDay + 7u > DaysInMonth(st.wYear, st.wMonth)) week = 5;
    st.wDay = week;
    st.wYear = 0;
    st.wMilliseconds = 0;
    return st;
}

// The instant (FILETIME units, in the zone's wall-clock time) a rule date
// falls on in `year`.
LONGLONG RuleInstant(const SYSTEMTIME& rule, unsigned year) {
    SYSTEMTIME st = rule;
    // wYear 0 marks a weekday rule; any other rule keeps its month and day and is moved to the
    // given year.
    if (rule.wYear == 0) {
        LONGLONG first = DaysFromCivil(year, rule.wMonth, 1);
        unsigned dow1 = static_cast<unsigned>(((first % 7) + 11) % 7);
        // First matching weekday, then whole weeks. March 2024 starts on a Friday (5), so the
        // second Sunday is 1 + 2 + 7 = 10. For the last Sunday of November 2024, also starting on
        // a Friday, 1 + 2 + 28 = 31 exceeds 30 and steps back to 24.
        unsigned day = 1 + (rule.wDayOfWeek + 7 - dow1) % 7 + 7 * (rule.wDay - 1u);
        while (day > DaysInMonth(year, rule.wMonth)) day -= 7;
        st.wDay = static_cast<WORD>(day);
    }
    st.wYear = static_cast<WORD>(year);
    if (!ValidSystemTime(st)) return 0;
    return TicksOf(st);
}

bool HasDaylight(const TIME_ZONE_INFORMATION& tz) { return tz.DaylightDate.wMonth != 0 && tz.StandardDate.wMonth != 0; }

// Whether a UTC instant is in daylight time under the given rules.
bool InDaylight(const TIME_ZONE_INFORMATION& tz, LONGLONG utc, unsigned year) {
    if (!HasDaylight(tz)) return false;
    const LONGLONG minute = 60 * kTicksPerSecond;
    // Each rule is written in the wall-clock time in force before its change, so the start uses
    // the standard bias and the end the daylight bias. With Bias 300, StandardBias 0 and
    // DaylightBias -60, a start at 02:00 is 07:00 UTC and an end at 02:00 is 06:00 UTC.
    LONGLONG start = RuleInstant(tz.DaylightDate, year) + (tz.Bias + tz.StandardBias) * minute;
    LONGLONG end = RuleInstant(tz.StandardDate, year) + (tz.Bias + tz.DaylightBias) * minute;
    if (start < end) return utc >= start && utc < end;
    return utc >= start || utc < end;  // southern hemisphere: daylight time spans the new year
}

LONGLONG RuleUtcToLocal(const TIME_ZONE_INFORMATION& tz, LONGLONG utc, bool keepsDaylight) {
    const bool dst = keepsDaylight && InDaylight(tz, utc, SystemTimeOf(utc).wYear);
    // A bias is the minutes to add to local time to reach UTC, so it is subtracted here: 300 - 60
    // = 240 minutes in daylight time under the same rules.
    return utc - static_cast<LONGLONG>(tz.Bias + (dst ? tz.DaylightBias : tz.StandardBias)) * 60 * kTicksPerSecond;
}

LONGLONG RuleLocalToUtc(const TIME_ZONE_INFORMATION& tz, LONGLONG local, bool keepsDaylight) {
    const LONGLONG minute = 60 * kTicksPerSecond;
    // Both readings are tried because the wall clock alone does not say which bias applied. With
    // Bias 300 and DaylightBias -60, 02:30 on the spring change day reads as 06:30 or 07:30 UTC
    // around a change at 07:00; they disagree, so 07:30 is used, which shows as 03:30 local time.
    const LONGLONG asDst = local + (tz.Bias + tz.DaylightBias) * minute;
    const LONGLONG asStd = local + (tz.Bias + tz.StandardBias) * minute;
    if (!keepsDaylight) return asStd;
    const unsigned year = SystemTimeOf(local).wYear;
    // Daylight time only when both readings agree; a skipped wall-clock
    // time moves forward, a repeated one is taken as standard time.
    return InDaylight(tz, asDst, year) && InDaylight(tz, asStd, year) ? asDst : asStd;
}

}  // namespace

// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
DWORD GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }
ULONGLONG GetTickCount64(void) { return static_cast<ULONGLONG>(MonotonicNs() / 1000000); }
DWORD timeGetTime(void) { return GetTickCount(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    // Counts in 100 ns steps, which has to match the frequency that QueryPerformanceFrequency
    // reports.
    lpPerformanceCount->QuadPart = MonotonicNs() / 100;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (!lpFrequency) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    lpFrequency->QuadPart = kTicksPerSecond;
    return TRUE;
}

void GetSystemTimeAsFileTime(LPFILETIME ft) { *ft = ToFileTime(NowTicks()); }
void GetSystemTime(LPSYSTEMTIME st) { *st = SystemTimeOf(NowTicks()); }
void GetLocalTime(LPSYSTEMTIME st) { *st = SystemTimeOf(UtcToLocal(NowTicks())); }

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
    if (!st || !ft || !ValidSystemTime(*st)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *ft = ToFileTime(TicksOf(*st));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
    // The top bit would turn the value negative in the signed tick arithmetic.
    if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *st = SystemTimeOf(FromFileTime(*ft));
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
    if (!ft || !local || (ft->dwHighDateTime & 0x80000000u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *local = ToFileTime(UtcToLocal(FromFileTime(*ft)));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
    if (!local || !ft || (local->dwHighDateTime & 0x80000000u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *ft = ToFileTime(LocalToUtc(FromFileTime(*local)));
    return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    // Compared unsigned, so values with the top bit set sort last instead of first.
    ULONGLONG x = static_cast<ULONGLONG>(FromFileTime(*a));
    ULONGLONG y = static_cast<ULONGLONG>(FromFileTime(*b));
    return x < y ? -1 : x > y ? 1 : 0;
}

namespace {

// Declared ahead because CurrentZone falls back on it when no root zone is set.
DWORD ReadHostZone(LPTIME_ZONE_INFORMATION tzi, LONGLONG now);

// The host's zone is worked out from the C library's rules by stepping through
// the year, which costs some hundred conversions, and a moved root's zone is
// read from its registry; callers that ask for every event they stamp get the
// answer worked out at most a second before, for the same TZ and root. A zone
// or clock set by this process applies at once, one set elsewhere (another
// program, the host's administrator) within that second.
struct ZoneMemo {
    std::mutex lock;
    bool valid = false;
    std::string tz, root;  // "=" and the variable's value, empty without one
    // Taken without the root's offset, so setting the root's clock does not distort the age of the
    // answer.
    LONGLONG at = 0;       // the host's clock
    TIME_ZONE_INFORMATION info{};
    DWORD result = 0;
};

ZoneMemo& TheZoneMemo() {
    static ZoneMemo memo;
    return memo;
}

// The leading "=" separates a variable set to nothing ("=") from one that is not set (""), which
// may select different zones.
std::string EnvKey(const char* value) { return value ? std::string("=") + value : std::string(); }
bool SameEnv(const std::string& key, const char* value) {
    return value ? !key.empty() && key.compare(1, std::string::npos, value) == 0 : key.empty();
}

DWORD CurrentZone(LPTIME_ZONE_INFORMATION tzi) {
    // One reading supplies both offset and zone, so the two cannot come from different states of
    // the hive.
    const RootTime root = CurrentRootTime();
    const LONGLONG now = HostNowTicks() + root.offset;
    if (!root.zoneSet) return ReadHostZone(tzi, now);
    *tzi = root.tz;
    if (!HasDaylight(*tzi)) return TIME_ZONE_ID_UNKNOWN;
    // With automatic daylight time switched off the result stays STANDARD, although the daylight
    // rules are still in *tzi.
    return root.keepsDaylight && InDaylight(*tzi, now, SystemTimeOf(now).wYear) ? TIME_ZONE_ID_DAYLIGHT
                                                                                : TIME_ZONE_ID_STANDARD;
}

// Called after the registry write; an answer worked out earlier would otherwise stay in use for up
// to a second.
void ForgetZone() {
    ZoneMemo& memo = TheZoneMemo();
    std::lock_guard<std::mutex> guard(memo.lock);
    memo.valid = false;
}

}  // namespace

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tzi) {
    if (!tzi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    ZoneMemo& memo = TheZoneMemo();
    const char* tz = std::getenv("TZ");
    const char* root = std::getenv("ZYV_ROOT");
    const LONGLONG now = HostNowTicks();
    std::lock_guard<std::mutex> guard(memo.lock);
    // A host clock that was set back makes now smaller than memo.at; without that test the old
    // answer would last until the clock caught up.
    if (!memo.valid || !SameEnv(memo.tz, tz) || !SameEnv(memo.root, root) || now < memo.at ||
        now - memo.at >= kTicksPerSecond) {
        // Worked out with the lock held, so concurrent callers wait for one result instead of each
        // repeating the scan.
        memo.result = CurrentZone(&memo.info);
        memo.valid = true;
        memo.tz = EnvKey(tz);
        memo.root = EnvKey(root);
        memo.at = now;
    }
    *tzi = memo.info;
    return memo.result;
}

namespace {

DWORD ReadHostZone(LPTIME_ZONE_INFORMATION tzi, LONGLONG now) {
    tzset();
    std::memset(tzi, 0, sizeof *tzi);
    struct tm nowTm;
    const long nowOffset = OffsetAt(now, &nowTm);
    const unsigned year = SystemTimeOf(now).wYear;

    // Find this year's changes of offset: day steps, then a bisection to the second.
    const LONGLONG day = 86400 * kTicksPerSecond;
    // The fields are year, month, weekday, day and time, so this is 1 January, 00:00 UTC; TicksOf
    // ignores the weekday.
    const LONGLONG yearStart = TicksOf(SYSTEMTIME{static_cast<WORD>(year), 1, 0, 1, 0, 0, 0, 0});
    bool haveStart = false, haveEnd = false;
    long stdOffset = 0, dstOffset = 0;
    struct tm stdTm {
    }, dstTm{};
    LONGLONG prev = yearStart;
    struct tm prevTm;
    long prevOffset = OffsetAt(prev, &prevTm);
    // 366 steps cover a leap year, and the scan stops once both changes are found.
    for (int i = 1; i <= 366 && !(haveStart && haveEnd); ++i) {
        LONGLONG cur = yearStart + i * day;
        struct tm curTm;
        long curOffset = OffsetAt(cur, &curTm);
        // The daylight flag is compared as well, since it can change while the offset stays the
        // same.
        if (curOffset != prevOffset || curTm.tm_isdst != prevTm.tm_isdst) {
            LONGLONG lo = prev, hi = cur;  // offset(lo) = prevOffset, change at or before hi
            // Halves the day until lo and hi are one second apart, about 17 rounds for 86400
            // seconds. hi is then the first second under the new offset.
            while (hi - lo > kTicksPerSecond) {
                LONGLONG mid = lo + (hi - lo) / 2 / kTicksPerSecond * kTicksPerSecond;
                // mid has to move past lo, or the loop would not end.
                if (mid == lo) mid = lo + kTicksPerSecond;
                struct tm midTm;
                long midOffset = OffsetAt(mid, &midTm);
                if (midOffset == prevOffset && midTm.tm_isdst == prevTm.tm_isdst) lo = mid;
                else hi = mid;
            }
            // Only the first change into daylight time and the first one out of it count; a change
            // of offset with the same daylight state is passed over. South of the equator the way
            // out usually comes first, so either branch can fill the offsets and names.
            if (curTm.tm_isdst > 0 && prevTm.tm_isdst <= 0 && !haveStart) {
                haveStart = true;
                stdOffset = prevOffset;
                dstOffset = curOffset;
                stdTm = prevTm;
                dstTm = curTm;
                tzi->DaylightDate = RuleDate(hi, prevOffset);
            } else if (curTm.tm_isdst <= 0 && prevTm.tm_isdst > 0 && !haveEnd) {
                haveEnd = true;
                stdOffset = curOffset;
                dstOffset = prevOffset;
                stdTm = curTm;
                dstTm = prevTm;
                tzi->StandardDate = RuleDate(hi, prevOffset);
            }
        }
        prev = cur;
        prevTm = curTm;
        prevOffset = curOffset;
    }
    if (haveStart && haveEnd) {
        // tm_gmtoff counts seconds east of UTC and Bias minutes west, hence the sign: -18000 gives
        // 300. A daylight offset of -14400 then gives a DaylightBias of -60.
        tzi->Bias = static_cast<LONG>(-stdOffset / 60);
        tzi->StandardBias = 0;
        tzi->DaylightBias = static_cast<LONG>(-(dstOffset - stdOffset) / 60);
        CopyName(tzi->StandardName, stdTm.tm_zone);
        CopyName(tzi->DaylightName, dstTm.tm_zone);
        return nowTm.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
    }
    // No daylight time this year (or a one-off change): the offset in force now.
    std::memset(&tzi->StandardDate, 0, sizeof tzi->StandardDate);
    // One of the two dates may have been filled during the scan; both must be zero for HasDaylight
    // to report no daylight time.
    std::memset(&tzi->DaylightDate, 0, sizeof tzi->DaylightDate);
    tzi->Bias = static_cast<LONG>(-nowOffset / 60);
    CopyName(tzi->StandardName, nowTm.tm_zone);
    CopyName(tzi->DaylightName, nowTm.tm_zone);
    return TIME_ZONE_ID_UNKNOWN;
}

}  // namespace

namespace {

// A valid SYSTEMTIME converted through `shift` (on its ticks) into another
// valid one; ERROR_INVALID_PARAMETER for a missing or invalid one either side.
template <class Shift>
BOOL ShiftSystemTime(const SYSTEMTIME* in, LPSYSTEMTIME out, Shift&& shift) {
    if (!in || !out || !ValidSystemTime(*in)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A valid input can leave the accepted range: the first hours of 1601 moved back by a zone
    // fall in 1600. The result is checked before *out is written, so a failure leaves *out alone.
    const SYSTEMTIME shifted = SystemTimeOf(shift(TicksOf(*in)));
    if (!ValidSystemTime(shifted)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *out = shifted;
    return TRUE;
}

}  // namespace

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* tzi, const SYSTEMTIME* utc, LPSYSTEMTIME local) {
    // A null tzi means the current zone. Given rules are applied with daylight time on, whatever
    // the root's own switch says.
    return ShiftSystemTime(utc, local, [tzi](LONGLONG t) { return tzi ? RuleUtcToLocal(*tzi, t, true) : UtcToLocal(t); });
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* tzi, const SYSTEMTIME* local, LPSYSTEMTIME utc) {
    return ShiftSystemTime(local, utc, [tzi](LONGLONG l) { return tzi ? RuleLocalToUtc(*tzi, l, true) : LocalToUtc(l); });
}

// ---- setting the machine's clock and zone ------------------------------------------

namespace {

BOOL SetRootClock(LONGLONG utcTicks) {
    if (!RootMoved()) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);  // the host's clock is its time service's
        return FALSE;
    }
    // Storing the difference rather than the time lets the root's clock run on with the host's. A
    // clock set one hour back stores -36000000000 as an unsigned value, which ReadRootTime casts
    // back to signed.
    const ULONGLONG offset = static_cast<ULONGLONG>(utcTicks - HostNowTicks());
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kClockKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExA(key, "Offset", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&offset), sizeof offset);
        RegCloseKey(key);
    }
    ForgetZone();  // what was worked out from the root's former clock or zone
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return FALSE;
    }
    return TRUE;
}

LSTATUS SetZoneName(HKEY key, const char* name, const WCHAR* text) {
    const std::string utf8 = zyv::Utf16ToUtf8(text, 32);
    // The size includes the terminating zero, as REG_SZ data expects.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(utf8.c_str()),
                          static_cast<DWORD>(utf8.size() + 1));
}

}  // namespace

BOOL SetSystemTime(const SYSTEMTIME* st) {
    if (!st || !ValidSystemTime(*st)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SetRootClock(TicksOf(*st));
}

BOOL SetLocalTime(const SYSTEMTIME* st) {
    if (!st || !ValidSystemTime(*st)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Read in the zone in force at the time of the call, so when both are to change, the zone has
    // to be set before the local time.
    return SetRootClock(LocalToUtc(TicksOf(*st)));
}

BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* tz) {
    if (!tz) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!RootMoved()) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);  // the host's zone is its administrator's
        return FALSE;
    }
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kZoneKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        const DWORD biases[3] = {static_cast<DWORD>(tz->Bias), static_cast<DWORD>(tz->StandardBias),
                                 static_cast<DWORD>(tz->DaylightBias)};
        const char* names[3] = {"StandardBias", "DaylightBias", "Bias"};  // Bias last: it marks the zone as set
        // Follows the order of names, not that of biases; the two arrays must be changed together.
        const DWORD order[3] = {biases[1], biases[2], biases[0]};
        for (int i = 0; i < 3 && rc == ERROR_SUCCESS; ++i)
            rc = RegSetValueExA(key, names[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&order[i]), sizeof(DWORD));
        // Each write runs only if the ones before it succeeded, so rc keeps the first error for
        // SetLastError below.
        if (rc == ERROR_SUCCESS) rc = SetZoneName(key, "StandardName", tz->StandardName);
        if (rc == ERROR_SUCCESS) rc = SetZoneName(key, "DaylightName", tz->DaylightName);
        // Both dates are stored as raw SYSTEMTIME bytes, the exact size ZoneDate insists on. The
        // switch for automatic daylight time is not written here and keeps its former state.
        if (rc == ERROR_SUCCESS)
            rc = RegSetValueExA(key, "StandardStart", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&tz->StandardDate),
                                sizeof(SYSTEMTIME));
        if (rc == ERROR_SUCCESS)
            rc = RegSetValueExA(key, "DaylightStart", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&tz->DaylightDate),
                                sizeof(SYSTEMTIME));
        RegCloseKey(key);
    }
    ForgetZone();  // what was worked out from the root's former clock or zone
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return FALSE;
    }
    return TRUE;
}

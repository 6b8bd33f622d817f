/*
 * Converts between calendar fields, time_t, FILETIME, SYSTEMTIME, DOS date words and the OLE DATE
 * number, and formats and parses them as text. CTime holds seconds since 1970 and gets its fields
 * from the C library in the local time zone. COleDateTime holds a DATE without a zone and does its
 * own calendar arithmetic: MakeDate builds the number and SplitDate takes it apart. strftime
 * patterns of both classes end in FormatTm, and both span classes share FormatSpan. The OLE
 * classes carry a status beside the value, and null outranks invalid when two operands are
 * combined.
 */
#include "mfc/ctime.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The Windows "%#d" flag (no leading zero) is "%-d" here.
std::string PortableFormat(const char* fmt) {
    std::string out;
    for (const char* p = fmt; *p; ++p) {
        out.push_back(*p);
        // The '#' is replaced by '-' and skipped, so "%#d" leaves as "%-d".
        if (*p == '%' && p[1] == '#') {
            out.push_back('-');
            ++p;
        } else if (*p == '%' && p[1] == '%') {
            // A literal "%%" is consumed as a pair. Otherwise its second '%' would be taken for
            // the start of a new specifier, and "%%#d" would change into "%%-d".
            out.push_back('%');
            ++p;
        }
    }
    return out;
}

CString FormatTm(const char* pszFormat, const struct tm& t) {
    // Null and empty patterns give an empty string without calling strftime.
    if (pszFormat == nullptr || *pszFormat == '\0') return CString();
    std::string fmt = PortableFormat(pszFormat);
    // strftime gives 0 both for an empty result and a short buffer: a marker
    // character at the end tells the two apart.
    fmt.push_back('\x01');
    std::string buf(256, '\0');
    // The buffer grows fourfold on each failed try, from 256 bytes to 4 MiB on the eighth. A
    // result that still does not fit comes back as an empty string.
    for (int i = 0; i < 8; ++i) {
        size_t n = std::strftime(buf.data(), buf.size(), fmt.c_str(), &t);
        // n counts the marker character, so one less is copied. A pattern that expands to nothing
        // gives n == 1 and an empty string at the first try.
        if (n > 0) return CString(buf.data(), static_cast<int>(n - 1));
        buf.resize(buf.size() * 4);
    }
    return CString();
}

bool LocalTm(__time64_t t, struct tm& out) {
    tzset();  // honour a TZ changed since the last call
    time_t tt = static_cast<time_t>(t);
    // localtime_r writes to the caller's struct and not to shared static storage. It returns null
    // when the year does not fit into tm_year.
    return localtime_r(&tt, &out) != nullptr;
}

constexpr int64_t kFileTimeEpoch = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is taken to start in March, which puts the leap day at its very end. January and
    // February therefore belong to the year before.
    y -= m <= 2;
    // Floor division into 400-year eras. Plain division would round towards zero and put year -1
    // into era 0 instead of era -1, and yoe must stay within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year. (153 * month + 2) / 5 gives the days before a month counted
    // from March = 0: April gives 155 / 5 = 31, January gives 1532 / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 moves day 0 to 1970-01-01. For that date era is 4, yoe
    // 369 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // Undoes DaysFromCivil step by step, so the shift and the March-based year must stay the same
    // in both functions.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before dividing by 365, otherwise the last days of a later year
    // in the era would spill into the next one. For 1970-01-01, doe 135080 gives (135080 - 92 + 3
    // - 0) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the following civil year, which reverses the first step of
    // DaysFromCivil.
    y = static_cast<int>(yy + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12, as it indexes the table unchecked. ValidFields tests the month before it
    // calls this.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

constexpr int64_t kOleEpochDays = 25569;    // 1970-01-01 is day 25569 of 1899-12-30
constexpr double kMinDate = -657434.0;      // 0100-01-01
constexpr double kMaxDate = 2958465.99999;  // 9999-12-31 23:59:59

// DATE counts the time of day away from zero before day 0: -1.25 is
// 1899-12-29 06:00. Linear day values make arithmetic and ordering plain.
double LinearFromDate(double dt) {
    if (dt >= 0) return dt;
    // For -1.25 the whole part is -1 and the fraction 0.25 is added back, giving -0.75. A DATE
    // between -1 and 0 becomes its positive mirror, so -0.75 and 0.75 both mean 18:00 on day 0.
    double whole = std::trunc(dt);
    return whole + (whole - dt);
}
double DateFromLinear(double lin) {
    if (lin >= 0) return lin;
    // The reverse of LinearFromDate: -0.75 has day -1 and fraction 0.25, which gives -1.25. A
    // result strictly between -1 and 0 cannot come out, because a negative value belongs to day -1
    // or earlier.
    double day = std::floor(lin);
    double frac = lin - day;
    if (frac == 0) return day;
    return day - frac;
}

struct Fields {
    // Month, day and doy count from 1, and dow runs from 1 for Sunday to 7 for Saturday. struct tm
    // counts month, weekday and day of the year from 0, so TmFromFields has to shift them.
    int year, month, day, hour, minute, second, dow, doy;
};

// Splits a DATE, rounded to the second; false when out of range.
bool SplitDate(double dt, Fields& f) {
    // The test is written as a negated range so that NaN, which fails both comparisons, is
    // rejected too. The small margin lets in the fraction of a second after 23:59:59 on the last
    // day.
    if (!(dt >= kMinDate && dt <= kMaxDate + 0.00001)) return false;
    double lin = LinearFromDate(dt);
    // Rounding the whole value before splitting lets a carry run through minutes, hours and days.
    // Rounding the seconds alone could produce a 60.
    int64_t secs = static_cast<int64_t>(std::llround(lin * 86400.0));
    // Floor division, so that the time of day is never negative. Linear -0.75 is -64800 seconds:
    // day -1 with 21600 seconds left, which is 06:00.
    int64_t day = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t tod = secs - day * 86400;
    CivilFromDays(day - kOleEpochDays, f.year, f.month, f.day);
    // A value inside the margin can round up to midnight of 10000-01-01, which is refused here.
    if (f.year > 9999) return false;
    f.hour = static_cast<int>(tod / 3600);
    f.minute = static_cast<int>(tod / 60 % 60);
    f.second = static_cast<int>(tod % 60);
    // Day 0 was a Saturday: (0 + 6) % 7 + 1 = 7. The second modulo is needed because % gives
    // negative remainders for days before it.
    f.dow = static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
    // The distance from 1 January of the same year, with both ends counted from 1970, plus one so
    // that 1 January is day 1.
    f.doy = static_cast<int>(day - kOleEpochDays - DaysFromCivil(f.year, 1, 1)) + 1;
    return true;
}

bool ValidFields(int y, int mo, int d, int h, int mi, int s) {
    // The order of the tests matters, since DaysInMonth may only see a month already known to be
    // in range. Second 60 is refused, so a leap second does not pass.
    return y >= 100 && y <= 9999 && mo >= 1 && mo <= 12 && d >= 1 && d <= DaysInMonth(y, mo) && h >= 0 && h <= 23 &&
           mi >= 0 && mi <= 59 && s >= 0 && s <= 59;
}

double MakeDate(int y, int mo, int d, int h, int mi, int s) {
    // The fields must have passed ValidFields, because month and day are cast to unsigned without
    // a check.
    double day =
        static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) + kOleEpochDays);
    // The time is added on the linear scale and converted afterwards. For 1899-12-29 06:00 this is
    // -1 + 0.25 = -0.75, stored as -1.25.
    double lin = day + (h * 3600 + mi * 60 + s) / 86400.0;
    return DateFromLinear(lin);
}

struct tm TmFromFields(const Fields& f) {
    struct tm t {};
    t.tm_year = f.year - 1900;
    t.tm_mon = f.month - 1;
    t.tm_mday = f.day;
    t.tm_hour = f.hour;
    t.tm_min = f.minute;
    t.tm_sec = f.second;
    t.tm_wday = f.dow - 1;
    t.tm_yday = f.doy - 1;
    // A negative flag leaves it to mktime to find out whether daylight saving time applies on that
    // date.
    t.tm_isdst = -1;
    return t;
}

CString FormatSpan(const char* pszFormat, LONGLONG days, LONG hours, LONG minutes, LONG seconds) {
    CString out;
    if (pszFormat == nullptr) return out;
    for (const char* p = pszFormat; *p; ++p) {
        // A '%' at the very end has no letter after it and is copied as plain text, which also
        // keeps the switch from stepping past the terminator.
        if (*p != '%' || p[1] == '\0') {
            out += *p;
            continue;
        }
        switch (*++p) {
        // %D is the day count without padding, the other parts have at least two digits. With 1
        // day, 2 hours and 3 minutes, "%D %H:%M" gives "1 02:03".
        case 'D': out.AppendFormat("%lld", static_cast<long long>(days)); break;
        case 'H': out.AppendFormat("%02d", static_cast<int>(hours)); break;
        case 'M': out.AppendFormat("%02d", static_cast<int>(minutes)); break;
        case 'S': out.AppendFormat("%02d", static_cast<int>(seconds)); break;
        case '%': out += '%'; break;
        default:
            // An unknown specifier is kept with its percent sign, so "%X" stays "%X".
            out += '%';
            out += *p;
            break;
        }
    }
    return out;
}

}  // namespace

// ---- CTimeSpan --------------------------------------------------------------
CTimeSpan::CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept
    : m_timeSpan(static_cast<__time64_t>(lDays) * 86400 + static_cast<__time64_t>(nHours) * 3600 + nMins * 60LL +
                 nSecs) {}

CString CTimeSpan::Format(const char* pszFormat) const {
    return FormatSpan(pszFormat, GetDays(), GetHours(), GetMinutes(), GetSeconds());
}

// ---- CTime ------------------------------------------------------------------
CTime CTime::GetCurrentTime() { return CTime(static_cast<__time64_t>(::time(nullptr))); }

// m_time starts as -1 and keeps that value when a field is out of range or mktime fails; nothing
// is thrown. The fields are read as local time.
CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) : m_time(-1) {
    // The day is only tested against 31, not against the length of the month. mktime carries the
    // excess over, so 2023-02-30 becomes 2 March 2023.
    if (nYear < 1900 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour < 0 || nHour > 23 || nMin < 0 ||
        nMin > 59 || nSec < 0 || nSec > 59)
        return;
    struct tm t {};
    t.tm_year = nYear - 1900;
    t.tm_mon = nMonth - 1;
    t.tm_mday = nDay;
    t.tm_hour = nHour;
    t.tm_min = nMin;
    t.tm_sec = nSec;
    // Any negative nDST lets the C library decide, 0 means standard time and any positive value
    // means daylight saving time.
    t.tm_isdst = nDST < 0 ? -1 : (nDST > 0 ? 1 : 0);
    tzset();
    time_t r = mktime(&t);
    if (r == static_cast<time_t>(-1) && !(t.tm_year == 69 && t.tm_mon == 11 && t.tm_mday == 31)) return;
    m_time = r;
}

// The date word holds years since 1980 in the top 7 bits, then 4 bits of month and 5 of day:
// 0x5821 is 2024-01-01. The time word holds 5 bits of hour, 6 of minute and 5 of seconds halved,
// so 0x645C is 12:34:56 and odd seconds cannot occur.
CTime::CTime(WORD wDosDate, WORD wDosTime, int nDST)
    : CTime((wDosDate >> 9) + 1980, (wDosDate >> 5) & 0x0F, wDosDate & 0x1F, wDosTime >> 11, (wDosTime >> 5) & 0x3F,
            (wDosTime & 0x1F) * 2, nDST) {}

// The fields are taken as local time. Milliseconds and the day of the week are ignored.
CTime::CTime(const SYSTEMTIME& st, int nDST)
    : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST) {}

CTime::CTime(const FILETIME& ft, int /*nDST*/) {
    int64_t v = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // FILETIME counts in UTC, so no zone conversion is needed and the daylight argument has no
    // effect. Fractions of a second are cut off.
    m_time = (v - kFileTimeEpoch) / 10000000;
}

BOOL CTime::IsValidFILETIME(const FILETIME& ft) {
    int64_t v = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Valid here means not before 1970, although FILETIME itself reaches back to 1601.
    return v >= kFileTimeEpoch;
}

struct tm* CTime::GetLocalTm(struct tm* ptm) const {
    // The result is the caller's own buffer, or null when no buffer was given or the conversion
    // failed.
    if (ptm == nullptr || !LocalTm(m_time, *ptm)) return nullptr;
    return ptm;
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const {
    time_t tt = static_cast<time_t>(m_time);
    if (ptm == nullptr || gmtime_r(&tt, ptm) == nullptr) return nullptr;
    return ptm;
}

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const {
    struct tm t;
    // SYSTEMTIME is defined for the years 1601 to 30827. Outside them st is left untouched.
    if (!LocalTm(m_time, t) || t.tm_year + 1900 < 1601 || t.tm_year + 1900 > 30827) return false;
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    st.wMilliseconds = 0;
    return true;
}

// Each getter converts m_time to local time again and returns -1 when that fails. The expression
// is evaluated inside the function and refers to its local variable t.
#define ZYV_CTIME_FIELD(name, expr)              \
    int CTime::name() const {                    \
        struct tm t;                             \
        return LocalTm(m_time, t) ? (expr) : -1; \
    }
ZYV_CTIME_FIELD(GetYear, t.tm_year + 1900)
ZYV_CTIME_FIELD(GetMonth, t.tm_mon + 1)
ZYV_CTIME_FIELD(GetDay, t.tm_mday)
ZYV_CTIME_FIELD(GetHour, t.tm_hour)
ZYV_CTIME_FIELD(GetMinute, t.tm_min)
ZYV_CTIME_FIELD(GetSecond, t.tm_sec)
ZYV_CTIME_FIELD(GetDayOfWeek, t.tm_wday + 1)
#undef ZYV_CTIME_FIELD

CString CTime::Format(const char* pszFormat) const {
    struct tm t;
    return LocalTm(m_time, t) ? FormatTm(pszFormat, t) : CString();
}

CString CTime::FormatGmt(const char* pszFormat) const {
    struct tm t;
    return GetGmtTm(&t) ? FormatTm(pszFormat, t) : CString();
}

CString CTime::Format(UINT nFormatID) const {
    CString f;
    // The pattern comes from the string resources, and an empty one yields an empty result through
    // FormatTm.
    f.LoadString(nFormatID);
    return Format(f.GetString());
}

CString CTime::FormatGmt(UINT nFormatID) const {
    CString f;
    f.LoadString(nFormatID);
    return FormatGmt(f.GetString());
}

// ---- COleDateTimeSpan -------------------------------------------------------
namespace {
// Rounds to the nearest second, so that one hour stored as the inexact 1/24 counts as 3600 seconds
// and is not cut to 3599.
int64_t SpanSeconds(double span) { return static_cast<int64_t>(std::llround(span * 86400.0)); }
}  // namespace

COleDateTimeSpan::COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept {
    SetDateTimeSpan(lDays, nHours, nMins, nSecs);
}

void COleDateTimeSpan::SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept {
    // The products are computed in double, so large hour or minute counts do not overflow int.
    // Parts may exceed their usual range: 36 hours make 1.5 days.
    m_span = lDays + (nHours * 3600.0 + nMins * 60.0 + nSecs) / 86400.0;
    m_status = valid;
}

LONG COleDateTimeSpan::GetDays() const noexcept { return static_cast<LONG>(SpanSeconds(m_span) / 86400); }
LONG COleDateTimeSpan::GetHours() const noexcept { return static_cast<LONG>(SpanSeconds(m_span) / 3600 % 24); }
LONG COleDateTimeSpan::GetMinutes() const noexcept { return static_cast<LONG>(SpanSeconds(m_span) / 60 % 60); }
LONG COleDateTimeSpan::GetSeconds() const noexcept { return static_cast<LONG>(SpanSeconds(m_span) % 60); }

CString COleDateTimeSpan::Format(const char* pszFormat) const {
    if (m_status != valid) return CString();
    return FormatSpan(pszFormat, GetDays(), GetHours(), GetMinutes(), GetSeconds());
}

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& s) const noexcept {
    COleDateTimeSpan r(m_span + s.m_span);
    // One null operand makes the sum null, even when the other one is invalid.
    if (m_status != valid || s.m_status != valid)
        r.m_status = (m_status == null || s.m_status == null) ? null : invalid;
    return r;
}

// Negation keeps the status, so the rules of operator+ hold for subtraction too.
COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& s) const noexcept { return *this + (-s); }

COleDateTimeSpan COleDateTimeSpan::operator-() const noexcept {
    COleDateTimeSpan r(-m_span);
    r.m_status = m_status;
    return r;
}

bool COleDateTimeSpan::operator==(const COleDateTimeSpan& s) const noexcept {
    // Valid spans are equal when they agree after rounding to the millisecond, which absorbs the
    // noise of double arithmetic. For other states the status alone decides and the stored value
    // is ignored.
    return m_status == s.m_status && (m_status != valid || SpanSeconds(m_span * 1000) == SpanSeconds(s.m_span * 1000));
}

// ---- COleDateTime -----------------------------------------------------------
COleDateTime COleDateTime::GetCurrentTime() { return COleDateTime(static_cast<__time64_t>(::time(nullptr))); }

// The members get values first because the assignment may replace the status by invalid.
COleDateTime::COleDateTime(__time64_t timeSrc) : m_dt(0), m_status(valid) { *this = timeSrc; }
COleDateTime::COleDateTime(const SYSTEMTIME& systimeSrc) : m_dt(0), m_status(valid) { *this = systimeSrc; }
COleDateTime::COleDateTime(const FILETIME& filetimeSrc) : m_dt(0), m_status(valid) { *this = filetimeSrc; }

COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) : m_dt(0), m_status(valid) {
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
}

COleDateTime::COleDateTime(WORD wDosDate, WORD wDosTime) : m_dt(0), m_status(valid) {
    SetDateTime((wDosDate >> 9) + 1980, (wDosDate >> 5) & 0x0F, wDosDate & 0x1F, wDosTime >> 11, (wDosTime >> 5) & 0x3F,
                (wDosTime & 0x1F) * 2);
}

COleDateTime& COleDateTime::operator=(DATE dtSrc) noexcept {
    // The number is stored without a range check. One that SplitDate refuses still counts as valid
    // here, but the field getters return -1 for it and Format says "Invalid DateTime".
    m_dt = dtSrc;
    m_status = valid;
    return *this;
}

COleDateTime& COleDateTime::operator=(__time64_t timeSrc) {
    struct tm t;
    if (!LocalTm(timeSrc, t)) {
        m_dt = 0;
        m_status = invalid;
        return *this;
    }
    // The local wall clock fields are stored, so the DATE no longer knows which zone or offset it
    // came from.
    SetDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return *this;
}

COleDateTime& COleDateTime::operator=(const SYSTEMTIME& st) {
    // The fields are taken as they are, without a zone conversion, and milliseconds are dropped.
    SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return *this;
}

COleDateTime& COleDateTime::operator=(const FILETIME& ft) {
    int64_t v = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Both terms are cut to whole seconds before subtracting, so a fraction is dropped downwards
    // for times before 1970 as well. The result then goes through the conversion to local time.
    int64_t secs = v / 10000000 - kFileTimeEpoch / 10000000;
    return *this = static_cast<__time64_t>(secs);
}

// Returns 0 on success and 1 on failure, not a boolean. A failure discards the former value.
int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    if (!ValidFields(nYear, nMonth, nDay, nHour, nMin, nSec)) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    m_dt = MakeDate(nYear, nMonth, nDay, nHour, nMin, nSec);
    m_status = valid;
    return 0;
}

int COleDateTime::SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
// A time alone sits on day 0, so the DATE is just the fraction: 12:00 is 0.5.
int COleDateTime::SetTime(int nHour, int nMin, int nSec) { return SetDateTime(1899, 12, 30, nHour, nMin, nSec); }

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
    Fields f;
    if (m_status != valid || !SplitDate(m_dt, f) || f.year < 1601) return false;
    st.wYear = static_cast<WORD>(f.year);
    st.wMonth = static_cast<WORD>(f.month);
    st.wDayOfWeek = static_cast<WORD>(f.dow - 1);
    st.wDay = static_cast<WORD>(f.day);
    st.wHour = static_cast<WORD>(f.hour);
    st.wMinute = static_cast<WORD>(f.minute);
    st.wSecond = static_cast<WORD>(f.second);
    st.wMilliseconds = 0;
    return true;
}

bool COleDateTime::GetAsTime64(__time64_t& out) const {
    Fields f;
    if (m_status != valid || !SplitDate(m_dt, f)) return false;
    struct tm t = TmFromFields(f);
    tzset();
    time_t r = mktime(&t);
    // mktime's failure value is also the real time one second before 1970 UTC, so -1 is let
    // through when the date is 1969-12-31.
    if (r == static_cast<time_t>(-1) && !(f.year == 1969 && f.month == 12 && f.day == 31)) return false;
    out = r;
    return true;
}

// Each getter splits the DATE again and returns -1 when the status is not valid or the number is
// out of range.
#define ZYV_OLE_FIELD(name, member)                                       \
    int COleDateTime::name() const {                                      \
        Fields f;                                                         \
        return (m_status == valid && SplitDate(m_dt, f)) ? f.member : -1; \
    }
ZYV_OLE_FIELD(GetYear, year)
ZYV_OLE_FIELD(GetMonth, month)
ZYV_OLE_FIELD(GetDay, day)
ZYV_OLE_FIELD(GetHour, hour)
ZYV_OLE_FIELD(GetMinute, minute)
ZYV_OLE_FIELD(GetSecond, second)
ZYV_OLE_FIELD(GetDayOfWeek, dow)
ZYV_OLE_FIELD(GetDayOfYear, doy)
#undef ZYV_OLE_FIELD

CString COleDateTime::Format(DWORD dwFlags, LCID /*lcid*/) const {
    if (m_status == null) return CString();
    Fields f;
    if (m_status != valid || !SplitDate(m_dt, f)) return CString("Invalid DateTime");
    bool midnight = f.hour == 0 && f.minute == 0 && f.second == 0;
    bool dayZero = f.year == 1899 && f.month == 12 && f.day == 30;
    // Without flags, a time on day 0 is shown without its date, and midnight without its time: 0.5
    // gives "12:00:00" and 2.0 gives "01.01.1900". Day 0 at midnight still shows its date, so the
    // text is not empty. With both flags set, both parts are shown.
    bool date = (dwFlags & VAR_DATEVALUEONLY) || (!(dwFlags & VAR_TIMEVALUEONLY) && !(dayZero && !midnight));
    bool time = (dwFlags & VAR_TIMEVALUEONLY) || (!(dwFlags & VAR_DATEVALUEONLY) && !midnight);
    CString out;
    if (date) out.Format("%02d.%02d.%04d", f.day, f.month, f.year);
    if (time) out.AppendFormat("%s%02d:%02d:%02d", date ? " " : "", f.hour, f.minute, f.second);
    return out;
}

CString COleDateTime::Format(const char* pszFormat) const {
    // Null gives an empty string, while an invalid value gives a visible text.
    if (m_status == null) return CString();
    Fields f;
    if (m_status != valid || !SplitDate(m_dt, f)) return CString("Invalid DateTime");
    return FormatTm(pszFormat, TmFromFields(f));
}

namespace {
// A cursor over a terminated string. Copying the struct saves the position, and assigning the copy
// back rewinds it.
struct Parser {
    const char* p;
    void Blanks() {
        while (*p == ' ' || *p == '\t') ++p;
    }
    bool Number(int minDigits, int maxDigits, int& v) {
        int n = 0;
        v = 0;
        while (n < maxDigits && std::isdigit(static_cast<unsigned char>(p[n]))) {
            v = v * 10 + (p[n] - '0');
            ++n;
        }
        // A digit after the longest allowed run is a failure too, so "12345" is not read as a
        // four-digit year with a 5 left over. The cursor moves only on success, but v is
        // overwritten either way.
        if (n < minDigits || std::isdigit(static_cast<unsigned char>(p[n]))) return false;
        p += n;
        return true;
    }
    bool Char(char c) {
        if (*p != c) return false;
        ++p;
        return true;
    }
};

bool ParseDate(Parser& ps, int& y, int& m, int& d) {
    // The separator decides the order of the fields: 2024-03-05, 05.03.2024 and 03/05/2024 all
    // mean 5 March 2024. The outputs are set only on a match, and their ranges are left to
    // SetDateTime.
    Parser save = ps;
    int a, b, c;
    if (ps.Number(4, 4, a) && ps.Char('-') && ps.Number(1, 2, b) && ps.Char('-') && ps.Number(1, 2, c)) {
        y = a, m = b, d = c;
        return true;
    }
    ps = save;
    if (ps.Number(1, 2, a) && ps.Char('.') && ps.Number(1, 2, b) && ps.Char('.') && ps.Number(4, 4, c)) {
        d = a, m = b, y = c;
        return true;
    }
    ps = save;
    if (ps.Number(1, 2, a) && ps.Char('/') && ps.Number(1, 2, b) && ps.Char('/') && ps.Number(4, 4, c)) {
        m = a, d = b, y = c;
        return true;
    }
    ps = save;
    return false;
}

bool ParseTime(Parser& ps, int& h, int& mi, int& s) {
    Parser save = ps;
    s = 0;
    // Hour and minute are required, and the minute needs two digits. h and mi may already be
    // overwritten when this fails.
    if (!(ps.Number(1, 2, h) && ps.Char(':') && ps.Number(2, 2, mi))) {
        ps = save;
        return false;
    }
    if (*ps.p == ':') {
        ++ps.p;
        if (!ps.Number(2, 2, s)) {
            ps = save;
            return false;
        }
    }
    Parser beforeAmPm = ps;
    ps.Blanks();
    char c0 = static_cast<char>(std::toupper(static_cast<unsigned char>(ps.p[0])));
    // The second character is read only if the first is not the terminator, which keeps the access
    // inside the string.
    char c1 = c0 ? static_cast<char>(std::toupper(static_cast<unsigned char>(ps.p[1]))) : '\0';
    if ((c0 == 'A' || c0 == 'P') && c1 == 'M') {
        // With AM or PM the hour must be 1 to 12. 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes
        // 13.
        if (h < 1 || h > 12) return false;
        if (c0 == 'A' && h == 12) h = 0;
        else if (c0 == 'P' && h != 12) h += 12;
        ps.p += 2;
    } else {
        // Without AM or PM the skipped blanks are given back, and the caller deals with what
        // follows.
        ps = beforeAmPm;
    }
    return true;
}
}  // namespace

bool COleDateTime::ParseDateTime(const char* lpszDate, DWORD dwFlags, LCID /*lcid*/) {
    // The object is made invalid first, so every early return leaves it in that state.
    m_dt = 0;
    m_status = invalid;
    if (lpszDate == nullptr) return false;
    Parser ps{lpszDate};
    ps.Blanks();
    // Parts missing from the text keep these defaults: day 0 for the date and midnight for the
    // time.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0;
    bool haveDate = ParseDate(ps, y, mo, d);
    bool haveTime = false;
    if (haveDate) {
        if (*ps.p == 'T' || *ps.p == ' ' || *ps.p == '\t') {
            Parser save = ps;
            if (*ps.p == 'T') ++ps.p;
            ps.Blanks();
            haveTime = ParseTime(ps, h, mi, s);
            // The cursor returns to just behind the date. Trailing blanks are then accepted, while
            // a lone 'T' or other text fails the end test below.
            if (!haveTime) ps = save;
        }
    } else {
        haveTime = ParseTime(ps, h, mi, s);
    }
    ps.Blanks();
    if ((!haveDate && !haveTime) || *ps.p != '\0') return false;
    // The unwanted part is dropped before SetDateTime checks ranges. With the date flag,
    // "2024-03-05 25:00" is therefore accepted as that day.
    if (dwFlags & VAR_DATEVALUEONLY) h = mi = s = 0;
    if (dwFlags & VAR_TIMEVALUEONLY) y = 1899, mo = 12, d = 30;
    return SetDateTime(y, mo, d, h, mi, s) == 0;
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& s) const {
    COleDateTime r;
    if (m_status != valid || s.m_status != COleDateTimeSpan::valid) {
        r.m_status = (m_status == null || s.m_status == COleDateTimeSpan::null) ? null : invalid;
        return r;
    }
    // Added on the linear scale: -1.25 plus half a day is -0.75 + 0.5 = -0.25, which becomes
    // -1.75, 18:00 on the same day. Adding to the raw DATE would give -0.75, a time on day 0.
    r.m_dt = DateFromLinear(LinearFromDate(m_dt) + s.m_span);
    if (!(r.m_dt >= kMinDate && r.m_dt <= kMaxDate + 0.00001)) {
        r.m_dt = 0;
        r.m_status = invalid;
    }
    return r;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& s) const { return *this + (-s); }

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& date) const {
    // Both operands are made linear first, so a difference across day 0 has the right length.
    COleDateTimeSpan r(LinearFromDate(m_dt) - LinearFromDate(date.m_dt));
    if (m_status != valid || date.m_status != valid)
        r.m_status = (m_status == null || date.m_status == null) ? COleDateTimeSpan::null : COleDateTimeSpan::invalid;
    return r;
}

bool COleDateTime::operator==(const COleDateTime& d) const noexcept {
    return m_status == d.m_status && (m_status != valid || m_dt == d.m_dt);
}

bool COleDateTime::operator<(const COleDateTime& d) const noexcept {
    // Raw DATE values would be in the wrong order before day 0: -1.25 is 06:00 and -1.75 is 18:00
    // of the same day, yet -1.75 is the smaller number.
    return LinearFromDate(m_dt) < LinearFromDate(d.m_dt);
}

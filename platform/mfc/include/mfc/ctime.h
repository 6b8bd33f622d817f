// CTime / CTimeSpan (seconds since 1970-01-01 UTC) and COleDateTime /
// COleDateTimeSpan (days since 1899-12-30 as a double, local calendar time).
//
// Local time comes from the system's time-zone database (TZ is honoured and
// re-read, so tests may set it). Format takes strftime codes.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>

#include <cstdint>

struct tm;
typedef int64_t __time64_t;
typedef double DATE;

// ---- CTimeSpan ------------------------------------------------------------
class CTimeSpan {
public:
    CTimeSpan() noexcept : m_timeSpan(0) {}
    CTimeSpan(__time64_t time) noexcept : m_timeSpan(time) {}
    CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept;

    LONGLONG GetDays() const noexcept { return m_timeSpan / 86400; }
    LONGLONG GetTotalHours() const noexcept { return m_timeSpan / 3600; }
    LONG GetHours() const noexcept { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
    LONGLONG GetTotalMinutes() const noexcept { return m_timeSpan / 60; }
    LONG GetMinutes() const noexcept { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
    LONGLONG GetTotalSeconds() const noexcept { return m_timeSpan; }
    LONG GetSeconds() const noexcept { return static_cast<LONG>(GetTotalSeconds() - GetTotalMinutes() * 60); }
    __time64_t GetTimeSpan() const noexcept { return m_timeSpan; }

    // %D days, %H hours (0-23), %M minutes, %S seconds, %% a percent sign.
    CString Format(const char* pszFormat) const;

    CTimeSpan operator+(CTimeSpan s) const noexcept { return CTimeSpan(m_timeSpan + s.m_timeSpan); }
    CTimeSpan operator-(CTimeSpan s) const noexcept { return CTimeSpan(m_timeSpan - s.m_timeSpan); }
    CTimeSpan& operator+=(CTimeSpan s) noexcept {
        m_timeSpan += s.m_timeSpan;
        return *this;
    }
    CTimeSpan& operator-=(CTimeSpan s) noexcept {
        m_timeSpan -= s.m_timeSpan;
        return *this;
    }
    CTimeSpan operator-() const noexcept { return CTimeSpan(-m_timeSpan); }
    friend auto operator<=>(const CTimeSpan&, const CTimeSpan&) = default;
    friend bool operator==(const CTimeSpan&, const CTimeSpan&) = default;

private:
    __time64_t m_timeSpan;
};

// ---- CTime ----------------------------------------------------------------
class CTime {
public:
    static CTime GetCurrentTime();
    static BOOL IsValidFILETIME(const FILETIME& ft);

    CTime() noexcept : m_time(0) {}
    CTime(__time64_t time) noexcept : m_time(time) {}
    // Local calendar time. nDST: 0 standard time, > 0 daylight time, < 0 let
    // the time-zone database decide. An impossible date gives the time -1.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
    CTime(WORD wDosDate, WORD wDosTime, int nDST = -1);
    CTime(const SYSTEMTIME& st, int nDST = -1);  // local time
    CTime(const FILETIME& ft, int nDST = -1);    // UTC instant

    CTime& operator=(__time64_t time) noexcept {
        m_time = time;
        return *this;
    }

    __time64_t GetTime() const noexcept { return m_time; }
    struct tm* GetLocalTm(struct tm* ptm) const;  // null when it cannot be converted
    struct tm* GetGmtTm(struct tm* ptm) const;
    bool GetAsSystemTime(SYSTEMTIME& st) const;  // local time

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday

    CString Format(const char* pszFormat) const;     // local time
    CString FormatGmt(const char* pszFormat) const;  // UTC
    CString Format(UINT nFormatID) const;
    CString FormatGmt(UINT nFormatID) const;

    CTimeSpan operator-(CTime t) const noexcept { return CTimeSpan(m_time - t.m_time); }
    CTime operator-(CTimeSpan s) const noexcept { return CTime(m_time - s.GetTimeSpan()); }
    CTime operator+(CTimeSpan s) const noexcept { return CTime(m_time + s.GetTimeSpan()); }
    CTime& operator+=(CTimeSpan s) noexcept {
        m_time += s.GetTimeSpan();
        return *this;
    }
    CTime& operator-=(CTimeSpan s) noexcept {
        m_time -= s.GetTimeSpan();
        return *this;
    }
    friend auto operator<=>(const CTime&, const CTime&) = default;
    friend bool operator==(const CTime&, const CTime&) = default;

private:
    __time64_t m_time;
};

// ---- COleDateTimeSpan -----------------------------------------------------
class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() noexcept : m_span(0), m_status(valid) {}
    COleDateTimeSpan(double dblSpanSrc) noexcept : m_span(dblSpanSrc), m_status(valid) {}
    COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept;

    DateTimeSpanStatus GetStatus() const noexcept { return m_status; }
    void SetStatus(DateTimeSpanStatus status) noexcept { m_status = status; }
    void SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept;

    double GetTotalDays() const noexcept { return m_span; }
    double GetTotalHours() const noexcept { return m_span * 24; }
    double GetTotalMinutes() const noexcept { return m_span * 24 * 60; }
    double GetTotalSeconds() const noexcept { return m_span * 24 * 60 * 60; }
    LONG GetDays() const noexcept;   // whole days, towards zero
    LONG GetHours() const noexcept;  // 0-23 of the rest (negative for a negative span)
    LONG GetMinutes() const noexcept;
    LONG GetSeconds() const noexcept;

    CString Format(const char* pszFormat) const;  // %D %H %M %S %%

    COleDateTimeSpan operator+(const COleDateTimeSpan& s) const noexcept;
    COleDateTimeSpan operator-(const COleDateTimeSpan& s) const noexcept;
    COleDateTimeSpan& operator+=(const COleDateTimeSpan& s) noexcept { return *this = *this + s; }
    COleDateTimeSpan& operator-=(const COleDateTimeSpan& s) noexcept { return *this = *this - s; }
    COleDateTimeSpan operator-() const noexcept;
    bool operator==(const COleDateTimeSpan& s) const noexcept;
    bool operator<(const COleDateTimeSpan& s) const noexcept { return m_span < s.m_span; }
    bool operator>(const COleDateTimeSpan& s) const noexcept { return m_span > s.m_span; }
    bool operator<=(const COleDateTimeSpan& s) const noexcept { return m_span <= s.m_span; }
    bool operator>=(const COleDateTimeSpan& s) const noexcept { return m_span >= s.m_span; }

    double m_span;
    DateTimeSpanStatus m_status;
};

// ---- COleDateTime ---------------------------------------------------------
// Flags of Format(DWORD) and ParseDateTime.
#ifndef VAR_TIMEVALUEONLY
#define VAR_TIMEVALUEONLY ((DWORD)0x00000001)
#define VAR_DATEVALUEONLY ((DWORD)0x00000002)
#endif
#ifndef LOCALE_NOUSEROVERRIDE
#define LOCALE_NOUSEROVERRIDE 0x80000000
#endif
typedef DWORD LCID;
#ifndef LANG_USER_DEFAULT
#define LANG_USER_DEFAULT ((LCID)0x0400)
#endif

class COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    static COleDateTime GetCurrentTime();  // local time, to the second

    COleDateTime() noexcept : m_dt(0), m_status(valid) {}
    COleDateTime(DATE dtSrc) noexcept : m_dt(dtSrc), m_status(valid) {}
    COleDateTime(__time64_t timeSrc);  // local time of the instant
    COleDateTime(const CTime& timeSrc) : COleDateTime(timeSrc.GetTime()) {}
    COleDateTime(const SYSTEMTIME& systimeSrc);
    COleDateTime(const FILETIME& filetimeSrc);  // UTC instant, shown as local time
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    COleDateTime(WORD wDosDate, WORD wDosTime);

    COleDateTime& operator=(DATE dtSrc) noexcept;
    COleDateTime& operator=(__time64_t timeSrc);
    COleDateTime& operator=(const SYSTEMTIME& systimeSrc);
    COleDateTime& operator=(const FILETIME& filetimeSrc);

    DateTimeStatus GetStatus() const noexcept { return m_status; }
    void SetStatus(DateTimeStatus status) noexcept { m_status = status; }
    operator DATE() const noexcept { return m_dt; }

    bool GetAsSystemTime(SYSTEMTIME& st) const;
    // Seconds since 1970-01-01 UTC of this local time; false when invalid.
    bool GetAsTime64(__time64_t& t) const;

    // Each returns 0 and sets the value on success, 1 and the status invalid
    // for an impossible date or time (years 100-9999).
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    int SetDate(int nYear, int nMonth, int nDay);
    int SetTime(int nHour, int nMin, int nSec);

    // -1 for a value that is not valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday
    int GetDayOfYear() const;  // 1 = 1 January

    // The default form: "dd.mm.yyyy hh:mm:ss", without the time part at
    // midnight and without the date part on day 0 (VAR_DATEVALUEONLY /
    // VAR_TIMEVALUEONLY force one part); "" for a null, "Invalid DateTime"
    // for an invalid value.
    CString Format(DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT) const;
    // strftime codes. (There is no Format(UINT nFormatID): DWORD and UINT
    // are one type here; load the format with CString::LoadString.)
    CString Format(const char* pszFormat) const;
    // Reads "yyyy-mm-dd[ hh:mm[:ss]]", "dd.mm.yyyy[ ...]", "mm/dd/yyyy[ ...]"
    // and a time alone ("hh:mm[:ss]" with optional AM/PM). Returns false and
    // sets the status invalid when the text is not a date.
    bool ParseDateTime(const char* lpszDate, DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT);

    COleDateTime operator+(const COleDateTimeSpan& s) const;
    COleDateTime operator-(const COleDateTimeSpan& s) const;
    COleDateTime& operator+=(const COleDateTimeSpan& s) { return *this = *this + s; }
    COleDateTime& operator-=(const COleDateTimeSpan& s) { return *this = *this - s; }
    COleDateTimeSpan operator-(const COleDateTime& date) const;

    // Compared on the time line (so that dates before 1899-12-30, whose time
    // of day counts away from zero, order correctly).
    bool operator==(const COleDateTime& d) const noexcept;
    bool operator!=(const COleDateTime& d) const noexcept { return !(*this == d); }
    bool operator<(const COleDateTime& d) const noexcept;
    bool operator>(const COleDateTime& d) const noexcept { return d < *this; }
    bool operator<=(const COleDateTime& d) const noexcept { return !(d < *this); }
    bool operator>=(const COleDateTime& d) const noexcept { return !(*this < d); }

    DATE m_dt;
    DateTimeStatus m_status;
};

// Tick counts, file times, local time and time zones (TZ set per test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "win/windows.h"

#include "kernel_systime.h"

namespace {

using kerneltest::St;

// Renders a whole time as one fixed-width string, so a single comparison covers seven fields and a
// failure prints readable dates. The weekday is not part of the text and has to be checked on its
// own. Even seven five-digit WORDs with six separators and the terminator take 42 bytes, so
// out-of-range fields fit the buffer too.
std::string Str(const SYSTEMTIME& st) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wMilliseconds);
    return buf;
}

// Keeps the low byte of each character up to the terminator, which is enough for ASCII zone names
// such as "CET".
std::string Narrow(const WCHAR* w) {
    std::string s;
    for (; *w; ++w) s += static_cast<char>(*w);
    return s;
}

// TZ belongs to the whole process, so each test selects its zone through Zone() and TearDown drops
// the variable again; otherwise the last zone would leak into later tests.
class ZoneTest : public ::testing::Test {
protected:
    void Zone(const char* tz) {
        // The last argument allows overwriting, which the tests that switch zones in a loop depend
        // on.
        setenv("TZ", tz, 1);
        // Makes the C library read TZ again; POSIX does not require localtime_r to do so by
        // itself.
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
};

TEST(FileTimes, SystemTimeRoundTripsAndKnownPoints) {
    FILETIME ft;
    SYSTEMTIME epoch = St(1601, 1, 1);
    ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
    EXPECT_EQ(ft.dwLowDateTime, 0u);
    EXPECT_EQ(ft.dwHighDateTime, 0u);
    SYSTEMTIME unix = St(1970, 1, 1);
    ASSERT_TRUE(SystemTimeToFileTime(&unix, &ft));
    // 1601 to 1970 is 134774 days, or 11644473600 seconds, counted in units of 100 ns. The high
    // half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, 116444736000000000ULL);

    SYSTEMTIME leap = St(2024, 2, 29, 23, 59, 58, 999), back{};
    ASSERT_TRUE(SystemTimeToFileTime(&leap, &ft));
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(Str(back), "2024-02-29 23:59:58.999");
    EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday
    SYSTEMTIME first = St(1601, 1, 1);
    ASSERT_TRUE(SystemTimeToFileTime(&first, &ft));
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wDayOfWeek, 1);  // a Monday

    // The low half comes first in the initializer: a is 1 * 2^32 + 5 and b is 2 * 2^32 + 4. A
    // comparison that looked at the low halves first would get the order wrong.
    FILETIME a = {5, 1}, b = {4, 2};
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST(FileTimes, OutOfRangeFieldsAreRefused) {
    // Each entry breaks one rule: month too high or zero, 29 February outside a leap year, 31
    // April, then hour, minute, second and millisecond one past their maximum. The last is a real
    // date, but one day before the point where file times start.
    const SYSTEMTIME bad[] = {
        St(2023, 13, 1),    St(2023, 0, 1),        St(2023, 2, 29),          St(2023, 4, 31),
        St(2023, 1, 1, 24), St(2023, 1, 1, 0, 60), St(2023, 1, 1, 0, 0, 60), St(2023, 1, 1, 0, 0, 0, 1000),
        St(1600, 12, 31)};
    for (const auto& st : bad) {
        FILETIME ft{};
        // Clears the code left by the previous entry, which would otherwise satisfy the check
        // below.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << Str(st);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << Str(st);
    }
    // The top bit of the 64-bit value is set, which would make it negative as a signed number;
    // such file times are refused.
    FILETIME huge = {0, 0x80000000u};
    SYSTEMTIME out;
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &out));
}

TEST(Ticks, CountersAdvanceAndAgree) {
    LARGE_INTEGER f, c1, c2;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    // Ten million counts a second make one count 100 ns, which is why the difference below is
    // divided by 10000 to get milliseconds.
    EXPECT_EQ(f.QuadPart, 10000000);
    ASSERT_TRUE(QueryPerformanceCounter(&c1));
    ULONGLONG t1 = GetTickCount64();
    // Nobody signals this event, so the wait runs to its timeout.
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(ev, 30);  // a timed-out wait of 30 ms
    CloseHandle(ev);
    ASSERT_TRUE(QueryPerformanceCounter(&c2));
    ULONGLONG t2 = GetTickCount64();
    // One millisecond of slack is left for rounding. There is no upper limit, because a busy
    // machine may wake the thread much later.
    EXPECT_GE(t2 - t1, 29u);
    EXPECT_GE((c2.QuadPart - c1.QuadPart) / 10000, 29);
    // The 32-bit count is the low half of the 64-bit one: read between two
    // 32-bit reads it lies between them (a preempted thread widens the gap,
    // never the order).
    DWORD before = GetTickCount();
    DWORD low = static_cast<DWORD>(GetTickCount64() & 0xFFFFFFFF);
    DWORD after = GetTickCount();
    // Comparing distances from the first read survives a wrap of the 32-bit count: with before =
    // 0xFFFFFFFE, low = 1 and after = 3 the distances are 3 and 5, while a plain low >= before
    // would fail.
    EXPECT_LE(static_cast<DWORD>(low - before), static_cast<DWORD>(after - before));
}

// One pair of matching times, used in either direction. The zone stays empty where a test passes
// the rules explicitly.
struct Conversion {
    const char* zone;
    SYSTEMTIME utc;
    const char* local;
};

// The offset must be the one in force at the converted date, not today's: noon UTC in July gives
// 16:00 in Moscow for 2010 but 15:00 for June 2023. The Berlin rows sit on both sides of 01:00
// UTC, where local time jumps from 01:59:59 to 03:00 in March and falls from 02:59:59 back to
// 02:00 in October.
TEST_F(ZoneTest, UtcToLocalFollowsTheDatabaseAcrossChanges) {
    const Conversion cases[] = {
        {"Europe/Moscow", St(2023, 6, 1, 12), "2023-06-01 15:00:00.000"},
        {"Europe/Moscow", St(2023, 12, 1, 12), "2023-12-01 15:00:00.000"},
        {"Europe/Moscow", St(2010, 7, 1, 12), "2010-07-01 16:00:00.000"},  // daylight time then
        {"Europe/Berlin", St(2023, 3, 26, 0, 59, 59), "2023-03-26 01:59:59.000"},
        {"Europe/Berlin", St(2023, 3, 26, 1, 0, 0), "2023-03-26 03:00:00.000"},
        {"Europe/Berlin", St(2023, 10, 29, 0, 59, 59, 500), "2023-10-29 02:59:59.500"},
        {"Europe/Berlin", St(2023, 10, 29, 1, 0, 0), "2023-10-29 02:00:00.000"},
        {"Australia/Sydney", St(2023, 1, 15), "2023-01-15 11:00:00.000"},
        {"Australia/Sydney", St(2023, 7, 15), "2023-07-15 10:00:00.000"},
    };
    for (const auto& c : cases) {
        Zone(c.zone);
        FILETIME ft, lft;
        SYSTEMTIME out;
        ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &ft));
        ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &lft));
        ASSERT_TRUE(FileTimeToSystemTime(&lft, &out));
        EXPECT_EQ(Str(out), c.local) << c.zone << " " << Str(c.utc);
        // A null zone means the current one, so this direct route must agree with the one through
        // file times above.
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &out));
        EXPECT_EQ(Str(out), c.local) << c.zone << " " << Str(c.utc);
    }
}

// Berlin's 02:30 on 26 March does not exist; read with the standard offset of one hour it is 01:30
// UTC, which shows as 03:30. On 29 October 02:30 happens at 00:30 and at 01:30 UTC, and the later,
// standard reading is expected.
TEST_F(ZoneTest, LocalToUtcIncludingSkippedAndRepeatedHours) {
    const Conversion cases[] = {
        // utc field holds the expected UTC, local the wall-clock input
        {"Europe/Berlin", St(2023, 7, 1, 10), "2023-07-01 12:00:00.000"},
        {"Europe/Berlin", St(2023, 1, 1, 11), "2023-01-01 12:00:00.000"},
        {"Europe/Berlin", St(2023, 3, 26, 1, 30), "2023-03-26 02:30:00.000"},   // skipped: moves on an hour
        {"Europe/Berlin", St(2023, 10, 29, 1, 30), "2023-10-29 02:30:00.000"},  // repeated: standard time
        {"Europe/Moscow", St(2023, 7, 1, 9), "2023-07-01 12:00:00.000"},
    };
    for (const auto& c : cases) {
        Zone(c.zone);
        SYSTEMTIME local{};
        // Reading stops at the minutes; seconds and milliseconds keep the zeros of the
        // initializer, as in the rows.
        std::sscanf(c.local, "%hu-%hu-%hu %hu:%hu", &local.wYear, &local.wMonth, &local.wDay, &local.wHour,
                    &local.wMinute);
        FILETIME lft, ft;
        SYSTEMTIME out;
        // This step shifts nothing: lft carries the wall-clock digits as they are, and the offset
        // is applied by the next call.
        ASSERT_TRUE(SystemTimeToFileTime(&local, &lft));
        ASSERT_TRUE(LocalFileTimeToFileTime(&lft, &ft));
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &out));
        EXPECT_EQ(Str(out), Str(c.utc)) << c.zone << " " << c.local;
        ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &out));
        EXPECT_EQ(Str(out), Str(c.utc)) << c.zone << " " << c.local;
    }
}

// The description is kept for a second between calls, but never across a
// change of TZ.
TEST_F(ZoneTest, AChangedZoneIsDescribedAtOnce) {
    // The bias is the number of minutes to add to local time to get UTC, so zones east of
    // Greenwich are negative. Berlin returns at the end to cover going back to a zone already
    // described.
    const struct {
        const char* zone;
        LONG bias;
    } zones[] = {{"Europe/Berlin", -60}, {"Asia/Tokyo", -540}, {"America/Sao_Paulo", 180}, {"Europe/Berlin", -60}};
    for (const auto& z : zones) {
        Zone(z.zone);
        TIME_ZONE_INFORMATION tzi;
        GetTimeZoneInformation(&tzi);
        EXPECT_EQ(tzi.Bias, z.bias) << z.zone;
        GetTimeZoneInformation(&tzi);
        EXPECT_EQ(tzi.Bias, z.bias) << z.zone << ", asked again";
    }
}

TEST_F(ZoneTest, TimeZoneInformationDescribesTheRules) {
    Zone("Europe/Berlin");
    TIME_ZONE_INFORMATION tzi;
    DWORD id = GetTimeZoneInformation(&tzi);
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    // Whether daylight time is in force depends on the day the test runs, so the expected value is
    // taken from the C library.
    EXPECT_EQ(id,
              tm.tm_isdst > 0 ? static_cast<DWORD>(TIME_ZONE_ID_DAYLIGHT) : static_cast<DWORD>(TIME_ZONE_ID_STANDARD));
    EXPECT_EQ(tzi.Bias, -60);
    EXPECT_EQ(tzi.StandardBias, 0);
    // Added to Bias: -60 - 60 = -120, which is UTC+2 in summer.
    EXPECT_EQ(tzi.DaylightBias, -60);
    EXPECT_EQ(Narrow(tzi.StandardName), "CET");
    EXPECT_EQ(Narrow(tzi.DaylightName), "CEST");
    // Last Sunday of March at 02:00, last Sunday of October at 03:00.
    EXPECT_EQ(tzi.DaylightDate.wMonth, 3);
    EXPECT_EQ(tzi.DaylightDate.wDayOfWeek, 0);
    // In a yearly rule, day 5 stands for the last such weekday of the month, even if there are
    // just four.
    EXPECT_EQ(tzi.DaylightDate.wDay, 5);
    EXPECT_EQ(tzi.DaylightDate.wHour, 2);
    EXPECT_EQ(tzi.StandardDate.wMonth, 10);
    EXPECT_EQ(tzi.StandardDate.wDayOfWeek, 0);
    EXPECT_EQ(tzi.StandardDate.wDay, 5);
    // Each hour is given in the local time in force before the change: 02:00 CET and 03:00 CEST
    // are both 01:00 UTC.
    EXPECT_EQ(tzi.StandardDate.wHour, 3);

    // The rules convert like the database for any year they hold in.
    const Conversion cases[] = {
        {"", St(2021, 3, 28, 0, 59), "2021-03-28 01:59:00.000"},
        {"", St(2021, 3, 28, 1, 0), "2021-03-28 03:00:00.000"},
        {"", St(2024, 10, 27, 0, 59), "2024-10-27 02:59:00.000"},
        {"", St(2024, 10, 27, 1, 0), "2024-10-27 02:00:00.000"},
        {"", St(2024, 8, 1, 8), "2024-08-01 10:00:00.000"},
    };
    for (const auto& c : cases) {
        SYSTEMTIME out, back;
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&tzi, &c.utc, &out));
        EXPECT_EQ(Str(out), c.local) << Str(c.utc);
        ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&tzi, &out, &back));
        // 00:59 UTC becomes 02:59 local, and reading that as standard time gives 01:59 UTC, so
        // this row cannot come back to where it started.
        if (Str(c.utc) != "2024-10-27 00:59:00.000") {  // the repeated hour reads as standard time
            EXPECT_EQ(Str(back), Str(c.utc)) << c.local;
        }
    }

    Zone("Europe/Moscow");
    // A zone without daylight rules is reported as UNKNOWN, and month 0 in the dates marks that
    // there is no change to apply.
    EXPECT_EQ(GetTimeZoneInformation(&tzi), static_cast<DWORD>(TIME_ZONE_ID_UNKNOWN));
    EXPECT_EQ(tzi.Bias, -180);
    EXPECT_EQ(tzi.DaylightDate.wMonth, 0);
    EXPECT_EQ(Narrow(tzi.StandardName), "MSK");
    // The current rules know nothing of 2010's daylight time; the database does.
    SYSTEMTIME utc = St(2010, 7, 1, 12), out;
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&tzi, &utc, &out));
    EXPECT_EQ(Str(out), "2010-07-01 15:00:00.000");

    Zone("Australia/Sydney");
    // Standard or daylight both fit, depending on the date of the run.
    ASSERT_NE(GetTimeZoneInformation(&tzi), TIME_ZONE_ID_INVALID);
    EXPECT_EQ(tzi.Bias, -600);
    EXPECT_EQ(tzi.DaylightDate.wMonth, 10);
    EXPECT_EQ(tzi.StandardDate.wMonth, 4);
    // In the south daylight time runs from October to April, across the new year, so a plain
    // "between start and end" check on the months would be inverted. The last row also carries
    // into the next year: 13:00 plus eleven hours is midnight on 1 January.
    const Conversion south[] = {{"", St(2023, 1, 15), "2023-01-15 11:00:00.000"},
                                {"", St(2023, 7, 15), "2023-07-15 10:00:00.000"},
                                {"", St(2023, 12, 31, 13), "2024-01-01 00:00:00.000"}};
    for (const auto& c : south) {
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&tzi, &c.utc, &out));
        EXPECT_EQ(Str(out), c.local) << Str(c.utc);
    }
}

TEST_F(ZoneTest, LocalTimeSeesAChangeOfZone) {
    struct Case {
        const char* zone;
        int minutes;  // local minus UTC; neither zone has daylight time
    } cases[] = {{"UTC", 0}, {"Asia/Kolkata", 330}, {"Europe/Moscow", 180}};
    for (const auto& c : cases) {
        Zone(c.zone);
        SYSTEMTIME utc, local;
        // UTC is read first, so a minute that passes in between can only make the difference
        // larger.
        GetSystemTime(&utc);
        GetLocalTime(&local);
        int diff = (local.wHour * 60 + local.wMinute) - (utc.wHour * 60 + utc.wMinute);
        // The two times may fall on different days: 20:00 UTC is 01:30 in Kolkata, 90 - 1200 =
        // -1110, and adding a day gives 330. The day is added before the remainder, which would
        // otherwise stay negative.
        diff = (diff + 24 * 60) % (24 * 60);
        // A minute may tick over between the two calls.
        EXPECT_TRUE(diff == c.minutes || diff == c.minutes + 1) << c.zone << " " << diff;
    }
}

}  // namespace

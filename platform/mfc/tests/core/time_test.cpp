/*
 * Checks the two time classes against fixed values: CTime, which counts seconds since 1970 in UTC
 * and shows local fields, and COleDateTime, which holds a local calendar date as a count of days
 * from 30 December 1899. Most cases go both ways, from fields to the stored value and back. Tests
 * that depend on local time use TimeZoneTest, which sets TZ for the process and restores it
 * afterwards.
 */
#include <mfc/afx.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        hadTz_ = old != nullptr;
        // Copied into a string, because the pointer from getenv may not survive the setenv below.
        if (old) oldTz_ = old;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        // An unset TZ is not the same as an empty one, so the variable is removed again if it was
        // not there before.
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(TimeZoneTest, CTimeLocalFieldsAndDaylightSaving) {
    struct Case {
        int y, mo, d, h, mi, s, dst;
        int64_t utc;
    };
    // The dst column is -1 to let the library decide, 1 for summer time and 0 for winter time.
    // Only the repeated hour needs it: 02:30 on that night happens twice, and the two values lie
    // 3600 seconds apart.
    const Case cases[] = {
        {2023, 7, 1, 12, 0, 0, -1, 1688205600},   // summer time, UTC+2
        {2023, 1, 15, 12, 0, 0, -1, 1673780400},  // winter time, UTC+1
        {2023, 10, 29, 2, 30, 0, 1, 1698539400},  // the repeated hour, first (summer) pass
        {2023, 10, 29, 2, 30, 0, 0, 1698543000},  // the repeated hour, second (winter) pass
    };
    for (const auto& c : cases) {
        CTime t(c.y, c.mo, c.d, c.h, c.mi, c.s, c.dst);
        EXPECT_EQ(t.GetTime(), c.utc) << c.y << "-" << c.mo << "-" << c.d << " " << c.h << " dst " << c.dst;
        EXPECT_EQ(t.GetYear(), c.y);
        EXPECT_EQ(t.GetMonth(), c.mo);
        EXPECT_EQ(t.GetDay(), c.d);
        EXPECT_EQ(t.GetHour(), c.h);
        EXPECT_EQ(t.GetMinute(), c.mi);

        SYSTEMTIME st{};
        ASSERT_TRUE(t.GetAsSystemTime(st));
        EXPECT_EQ(st.wHour, c.h);
        // SYSTEMTIME has no daylight saving field, so the flag must be passed again or the
        // repeated hour could not be told apart.
        EXPECT_EQ(CTime(st, c.dst).GetTime(), c.utc);
    }
    CTime summer(1688205600);
    EXPECT_EQ(summer.Format("%Y-%m-%d %H:%M:%S"), "2023-07-01 12:00:00");
    EXPECT_EQ(summer.FormatGmt("%H:%M"), "10:00");
    // The # flag drops leading zeros, so day 01 and month 07 become 1 and 7.
    EXPECT_EQ(summer.Format("%#d.%#m"), "1.7");
    EXPECT_EQ(summer.Format(""), "");
    EXPECT_EQ(summer.GetDayOfWeek(), 7);  // a Saturday

    // Fields that cannot be converted, a year too early or a month 13, give the time value -1.
    EXPECT_EQ(CTime(1899, 1, 1, 0, 0, 0).GetTime(), -1);
    EXPECT_EQ(CTime(2023, 13, 1, 0, 0, 0).GetTime(), -1);

    // The zone is read afresh when TZ changes.
    setenv("TZ", "Asia/Yekaterinburg", 1);
    // The object holds only the instant, 10:00 UTC, so the same value reads 15 in a zone five
    // hours ahead.
    EXPECT_EQ(summer.GetHour(), 15);
}

TEST_F(TimeZoneTest, CTimeFileTimeAndSpans) {
    // 1970-01-01 00:00:01 UTC in 100 ns units since 1601.
    ULONGLONG v = 116444736000000000ULL + 10000000ULL;
    // FILETIME keeps the 64-bit count as a low and a high half of 32 bits each. The ten million
    // units added above are one second, hence the expected 1.
    FILETIME ft{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
    EXPECT_TRUE(CTime::IsValidFILETIME(ft));
    EXPECT_EQ(CTime(ft).GetTime(), 1);

    CTime a(2024, 2, 28, 23, 0, 0);
    // One day leads to 29 February 23:00, and 2:30:15 more crosses midnight into March.
    CTime b = a + CTimeSpan(1, 2, 30, 15);
    EXPECT_EQ(b.Format("%Y-%m-%d %H:%M:%S"), "2024-03-01 01:30:15");  // 2024 is a leap year
    CTimeSpan d = b - a;
    EXPECT_EQ(d.GetDays(), 1);
    EXPECT_EQ(d.GetHours(), 2);
    EXPECT_EQ(d.GetMinutes(), 30);
    EXPECT_EQ(d.GetSeconds(), 15);
    // GetHours and GetMinutes return what is left after the larger units, here 2 and 30, while the
    // total counts the whole span: 1440 + 150 = 1590 minutes.
    EXPECT_EQ(d.GetTotalMinutes(), 24 * 60 + 150);
    EXPECT_EQ(d.Format("%D days %H:%M:%S %%"), "1 days 02:30:15 %");
    EXPECT_TRUE(a < b);
    b -= d;
    EXPECT_EQ(a, b);
}

TEST(COleDateTimeValue, DaysSince1899) {
    struct Case {
        int y, mo, d, h, mi, s;
        double dt;
        // Days of the week count from Sunday as 1, so 7 is a Saturday.
        int dow;
    };
    // The whole part is the day and the fraction the time of day, also for negative values:
    // -36522.75 is day -36522 at 0.75 of a day, 18:00. It must not be read as a quarter day after
    // day -36523.
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0, 7},
        {1900, 1, 1, 0, 0, 0, 2.0, 2},
        {2000, 1, 1, 12, 0, 0, 36526.5, 7},
        {1899, 12, 29, 6, 0, 0, -1.25, 6},  // before day 0 the time counts away from zero
        {1800, 1, 1, 18, 0, 0, -36522.75, 4},
        {100, 1, 1, 0, 0, 0, -657434.0, 6},
        {9999, 12, 31, 0, 0, 0, 2958465.0, 6},
        {2024, 2, 29, 23, 59, 59, 45351.0 + 86399.0 / 86400.0, 5},
    };
    for (const auto& c : cases) {
        COleDateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(t.GetStatus(), COleDateTime::valid) << c.y;
        // The tolerance of 1e-9 days is under a tenth of a millisecond, so a value off by one
        // second still fails.
        EXPECT_NEAR(t.m_dt, c.dt, 1e-9) << c.y << "-" << c.mo << "-" << c.d;
        // The way back starts from the table's number and not from t, so an error in one direction
        // cannot hide one in the other.
        COleDateTime back(c.dt);
        EXPECT_EQ(back.GetYear(), c.y);
        EXPECT_EQ(back.GetMonth(), c.mo);
        EXPECT_EQ(back.GetDay(), c.d);
        EXPECT_EQ(back.GetHour(), c.h);
        EXPECT_EQ(back.GetMinute(), c.mi);
        EXPECT_EQ(back.GetSecond(), c.s);
        EXPECT_EQ(back.GetDayOfWeek(), c.dow) << c.y << "-" << c.mo << "-" << c.d;
        SYSTEMTIME st{};
        // SYSTEMTIME covers years from 1601 on, so the row for year 100 leaves out this round
        // trip.
        if (c.y >= 1601) {
            ASSERT_TRUE(back.GetAsSystemTime(st));
            EXPECT_EQ(COleDateTime(st), t);
        }
    }
    EXPECT_EQ(COleDateTime(2024, 12, 31, 0, 0, 0).GetDayOfYear(), 366);

    // Wrong days for the month, a month 0, an hour 24, and the years just outside the range of 100
    // to 9999.
    const int invalid[][6] = {{2023, 2, 29, 0, 0, 0}, {2023, 4, 31, 0, 0, 0}, {99, 1, 1, 0, 0, 0},
                              {2023, 1, 1, 24, 0, 0}, {2023, 0, 1, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}};
    for (const auto& f : invalid) {
        COleDateTime t;
        // SetDateTime returns 1 for failure and also marks the object invalid, which the field
        // getters answer with -1.
        EXPECT_EQ(t.SetDateTime(f[0], f[1], f[2], f[3], f[4], f[5]), 1) << f[0] << "-" << f[1] << "-" << f[2];
        EXPECT_EQ(t.GetStatus(), COleDateTime::invalid);
        EXPECT_EQ(t.GetYear(), -1);
        EXPECT_EQ(t.Format(), "Invalid DateTime");
    }
    COleDateTime nullValue;
    // Null means no value and formats as an empty string, whereas an invalid value formats as a
    // message.
    nullValue.SetStatus(COleDateTime::null);
    EXPECT_EQ(nullValue.Format(), "");
}

TEST(COleDateTimeValue, FormatAndParse) {
    // The default format leaves out what is zero: midnight drops the time, and day 0 drops the
    // date. A value with both parts shows both.
    EXPECT_EQ(COleDateTime(2024, 3, 5, 0, 0, 0).Format(), "05.03.2024");
    EXPECT_EQ(COleDateTime(2024, 3, 5, 7, 8, 9).Format(), "05.03.2024 07:08:09");
    EXPECT_EQ(COleDateTime(1899, 12, 30, 7, 8, 9).Format(), "07:08:09");
    EXPECT_EQ(COleDateTime(2024, 3, 5, 7, 8, 9).Format(VAR_DATEVALUEONLY), "05.03.2024");
    EXPECT_EQ(COleDateTime(2024, 3, 5, 7, 8, 9).Format(VAR_TIMEVALUEONLY), "07:08:09");
    EXPECT_EQ(COleDateTime(2024, 3, 5, 7, 8, 9).Format("%Y/%m/%d %H-%M-%S %A"), "2024/03/05 07-08-09 Tuesday");

    struct Case {
        const char* text;
        bool ok;
        // The rejected rows leave these at zero, and the loop moves on before reading them.
        int y, mo, d, h, mi, s;
    };
    // The separator decides the order: dots put the day first, slashes the month, dashes the year.
    // A time alone falls on day 0, and 12:30 am is half past midnight, hour 0.
    const Case cases[] = {
        {"2024-02-29 13:05:07", true, 2024, 2, 29, 13, 5, 7},
        {"2024-02-29T13:05", true, 2024, 2, 29, 13, 5, 0},
        {" 29.02.2024 ", true, 2024, 2, 29, 0, 0, 0},
        {"05.03.2024 07:08:09", true, 2024, 3, 5, 7, 8, 9},
        {"02/29/2024 1:05 PM", true, 2024, 2, 29, 13, 5, 0},
        {"12:30 am", true, 1899, 12, 30, 0, 30, 0},
        {"13:05", true, 1899, 12, 30, 13, 5, 0},
        {"2023-02-29", false},
        {"2024-01-01 25:00", false},
        {"2024-01-01 10:00 garbage", false},
        {"garbage", false},
        {"", false},
    };
    for (const auto& c : cases) {
        COleDateTime t;
        EXPECT_EQ(t.ParseDateTime(c.text), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(t.GetStatus(), COleDateTime::invalid) << c.text;
            continue;
        }
        EXPECT_EQ(t, COleDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.text;
        COleDateTime again;
        // Whatever Format leaves out has to come back as its zero value, so its text must parse to
        // the same moment.
        ASSERT_TRUE(again.ParseDateTime(t.Format())) << "own format of " << c.text;
        EXPECT_EQ(again, t);
    }
    COleDateTime dateOnly;
    // The flag discards the time even though the text contains one.
    ASSERT_TRUE(dateOnly.ParseDateTime("2024-02-29 13:05:07", VAR_DATEVALUEONLY));
    EXPECT_EQ(dateOnly, COleDateTime(2024, 2, 29, 0, 0, 0));
}

TEST(COleDateTimeValue, ArithmeticAndOrderAcrossDayZero) {
    COleDateTime evening(1899, 12, 29, 18, 0, 0);
    // The stored value of evening is -1.75. Adding 0.5 to it directly would give -1.25, which is
    // 06:00 on the same day, so the sum must be made on a continuous time line to reach 0.25,
    // 06:00 on the next day.
    COleDateTime next = evening + COleDateTimeSpan(0, 12, 0, 0);
    EXPECT_EQ(next, COleDateTime(1899, 12, 30, 6, 0, 0));
    EXPECT_EQ(next - COleDateTimeSpan(0, 12, 0, 0), evening);

    COleDateTime early(1899, 12, 29, 1, 0, 0);
    COleDateTime late(1899, 12, 29, 23, 0, 0);
    EXPECT_TRUE(early < late);  // the raw values compare the other way round
    EXPECT_TRUE(late < COleDateTime(1899, 12, 30, 1, 0, 0));
    // The raw values are about -1.04 and -1.96, less than one day apart but in reverse order; the
    // true difference is 22 hours.
    EXPECT_NEAR((late - early).GetTotalHours(), 22.0, 1e-9);

    COleDateTimeSpan span = COleDateTime(2024, 3, 2, 6, 30, 15) - COleDateTime(2024, 2, 28, 0, 0, 0);
    // From 28 February over the leap day to 2 March is three days.
    EXPECT_EQ(span.GetDays(), 3);
    EXPECT_EQ(span.GetHours(), 6);
    EXPECT_EQ(span.GetMinutes(), 30);
    EXPECT_EQ(span.GetSeconds(), 15);
    EXPECT_EQ(span.Format("%D %H:%M:%S"), "3 06:30:15");

    COleDateTime bad;
    bad.SetStatus(COleDateTime::invalid);
    // An invalid operand makes the result invalid, and so does a sum that runs past the last day
    // of year 9999.
    EXPECT_EQ((bad + span).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ((COleDateTime(9999, 12, 31, 0, 0, 0) + COleDateTimeSpan(2.0)).GetStatus(), COleDateTime::invalid);
}

TEST_F(TimeZoneTest, COleDateTimeFromInstantsIsLocal) {
    // The cast chooses the constructor for seconds since 1970; a double would be taken as a number
    // of days.
    COleDateTime summer(static_cast<__time64_t>(1688205600));
    EXPECT_EQ(summer, COleDateTime(2023, 7, 1, 12, 0, 0));
    COleDateTime winter(CTime(1673780400));
    EXPECT_EQ(winter, COleDateTime(2023, 1, 15, 12, 0, 0));
    __time64_t back = 0;
    ASSERT_TRUE(summer.GetAsTime64(back));
    EXPECT_EQ(back, 1688205600);

    // Seconds times ten million gives 100 ns units, added to the distance between 1601 and 1970.
    ULONGLONG v = 116444736000000000ULL + 1688205600ULL * 10000000ULL;
    FILETIME ft{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
    EXPECT_EQ(COleDateTime(ft), summer);

    // Across the spring change the calendar difference stays one day.
    COleDateTime before(2023, 3, 25, 12, 0, 0), after(2023, 3, 26, 12, 0, 0);
    // The object holds local calendar values without a zone, so noon to noon is one full day.
    EXPECT_NEAR((after - before).GetTotalDays(), 1.0, 1e-9);
    __time64_t t1 = 0, t2 = 0;
    ASSERT_TRUE(before.GetAsTime64(t1));
    ASSERT_TRUE(after.GetAsTime64(t2));
    // The clocks skip an hour during that night, so only 23 hours pass between the same two noons
    // as instants.
    EXPECT_EQ(t2 - t1, 23 * 3600);

    COleDateTime now = COleDateTime::GetCurrentTime();
    EXPECT_EQ(now.GetStatus(), COleDateTime::valid);
    EXPECT_GE(now.GetYear(), 2023);
}

}  // namespace

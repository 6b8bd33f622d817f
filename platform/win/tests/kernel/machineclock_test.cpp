// Setting the machine's clock and zone (only ever a moved root's), the zone
// rules of the time-zone database and the stock "Time Zones" key made from it.
#include <gtest/gtest.h>
#include <zyvtest/TempRoot.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "win/registry.h"
#include "win/time.h"
#include "win/token.h"
#include "win/tzseed.h"
#include "win/utf8text.h"
#include "win/windows.h"

#include "kernel_systime.h"

namespace machine_clock_test {

// The tests check that changes to clock and zone stay within a moved root, and that POSIX rules
// and the system's zone database become registry-style zone records. Times are compared as counts
// of 100 nanoseconds since 1601: NowTicks reads the clock the root sees, HostTicks the real one,
// and their difference is the root's offset. MachineClock pins the host zone to UTC so that
// expected hours don't depend on the computer. Rule and Berlin build zone data, and SameRule
// compares it.
LONGLONG Ticks(const FILETIME& ft) {
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
LONGLONG NowTicks() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return Ticks(ft);
}
// Reads the system clock directly, past any shift the root applies. The constant is the span from
// 1601 to 1970 in 100-nanosecond units; one second and 500 ns after 1970 adds 10,000,005 to it.
LONGLONG HostTicks() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return 116444736000000000LL + static_cast<LONGLONG>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}
// The year stays 0, which marks a yearly rule: wDay then holds the week of the month, where 5
// means the last, and not a date. Rule(3, 5, 0, 2) is the last Sunday of March at 02:00.
SYSTEMTIME Rule(WORD month, WORD week, WORD dow, WORD hour) {
    SYSTEMTIME st{};
    st.wMonth = month;
    st.wDay = week;
    st.wDayOfWeek = dow;
    st.wHour = hour;
    return st;
}
using kerneltest::St;

// Milliseconds are not compared. Two all-zero rules are equal, which is how a zone without
// daylight time is matched.
bool SameRule(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wDayOfWeek == b.wDayOfWeek &&
           a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

// A bias is the number of minutes added to local time to get UTC, so UTC+1 is -60, and the
// daylight bias comes on top: -60 - 60 = -120, or UTC+2. Each change is given in the wall time in
// force just before it, hence 02:00 in spring and 03:00 in autumn.
TIME_ZONE_INFORMATION Berlin() {
    TIME_ZONE_INFORMATION tz{};
    tz.Bias = -60;
    tz.DaylightBias = -60;
    tz.DaylightDate = Rule(3, 5, 0, 2);
    tz.StandardDate = Rule(10, 5, 0, 3);
    zyv::Utf8ToUtf16Field("CET", tz.StandardName, 32);
    zyv::Utf8ToUtf16Field("CEST", tz.DaylightName, 32);
    return tz;
}

class MachineClock : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        // TZ belongs to the whole process and the C library rereads it at tzset(), so both calls
        // are needed here and in TearDown.
        setenv("TZ", "UTC", 1);  // the host's zone, which a root keeps until its own is set
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
        RootFixture::TearDown();
    }
};

TEST_F(MachineClock, WithoutAMovedRootTheHostsClockAndZoneAreRefused) {
    // Held in an optional so that reset() can end the switch in the middle of the test, before the
    // token check.
    std::optional<zyvtest::RootSwitch> unmoved(std::in_place, "");
    SYSTEMTIME st = St(2030, 1, 1, 0);
    SetLastError(0);
    EXPECT_FALSE(SetSystemTime(&st));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
    EXPECT_FALSE(SetLocalTime(&st));
    const TIME_ZONE_INFORMATION tz = Berlin();
    EXPECT_FALSE(SetTimeZoneInformation(&tz));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
    unmoved.reset();
    // Nor has a token to lift the right with.
    HANDLE token = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_EQ(token, nullptr);
}

TEST_F(MachineClock, TheRootsClockMovesWhileTheHostsStays) {
    SYSTEMTIME target = St(2031, 6, 15, 12, 30);
    FILETIME targetFt;
    ASSERT_TRUE(SystemTimeToFileTime(&target, &targetFt));
    // Taken before the clock is set. The root's lead over the host must still be the same
    // afterwards, give or take 60 seconds (600,000,000 ticks), whatever today's date is.
    const LONGLONG aheadBy = Ticks(targetFt) - HostTicks();
    ASSERT_TRUE(SetSystemTime(&target));
    SYSTEMTIME now{};
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2031);
    EXPECT_EQ(now.wMonth, 6);
    EXPECT_EQ(now.wDay, 15);
    EXPECT_LT(std::llabs(NowTicks() - HostTicks() - aheadBy), 60LL * 10000000)
        << "the root's clock runs on from the time set";
    // Another root (another machine) keeps the host's time.
    {
        // While this root lives, the clock read is the host's; after the block the first root's
        // 2031 is back, as the last check of the test relies on.
        zyvtest::TempRoot other;
        EXPECT_LT(std::llabs(NowTicks() - HostTicks()), 60LL * 10000000);
    }
    // Bad fields are refused and change nothing.
    SYSTEMTIME bad = St(2031, 13, 1, 0);
    EXPECT_FALSE(SetSystemTime(&bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2031);
}

TEST_F(MachineClock, TheRootsZoneAndItsDaylightSettingRuleLocalTime) {
    TIME_ZONE_INFORMATION got{};
    GetTimeZoneInformation(&got);  // the host's, kept for a second, but not past the root's own
    EXPECT_EQ(got.Bias, 0);
    const TIME_ZONE_INFORMATION set = Berlin();
    ASSERT_TRUE(SetTimeZoneInformation(&set));
    // Whether standard or daylight time is reported depends on the day the test runs, so only
    // failure is ruled out.
    EXPECT_NE(GetTimeZoneInformation(&got), TIME_ZONE_ID_INVALID);
    EXPECT_EQ(got.Bias, -60);
    EXPECT_EQ(got.DaylightBias, -60);
    EXPECT_EQ(zyv::Utf16ToUtf8(got.StandardName, 32), "CET");
    EXPECT_EQ(zyv::Utf16ToUtf8(got.DaylightName, 32), "CEST");
    EXPECT_TRUE(SameRule(got.DaylightDate, set.DaylightDate));

    // Summer: UTC+2; winter: UTC+1 (the host itself is on UTC).
    SYSTEMTIME summer = St(2031, 7, 1, 12), winter = St(2031, 1, 10, 12);
    FILETIME ft, local;
    SYSTEMTIME out;
    SystemTimeToFileTime(&summer, &ft);
    ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
    FileTimeToSystemTime(&local, &out);
    EXPECT_EQ(out.wHour, 14);
    SystemTimeToFileTime(&winter, &ft);
    FileTimeToLocalFileTime(&ft, &local);
    FileTimeToSystemTime(&local, &out);
    EXPECT_EQ(out.wHour, 13);

    // Daylight time switched off: standard time all year.
    const DWORD one = 1;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation", 0,
                              nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The summer time that gave 14 above must give 13 right after this write, so an earlier
    // reading of the zone must not outlive the change.
    ASSERT_EQ(RegSetValueExA(key, "DisableAutoDaylightTimeSet", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                             sizeof one),
              ERROR_SUCCESS);
    RegCloseKey(key);
    SystemTimeToFileTime(&summer, &ft);
    FileTimeToLocalFileTime(&ft, &local);
    FileTimeToSystemTime(&local, &out);
    EXPECT_EQ(out.wHour, 13);

    // Setting the local time goes through the root's zone: 10:00 local is 09:00 UTC.
    SYSTEMTIME wall = St(2032, 2, 1, 10);
    ASSERT_TRUE(SetLocalTime(&wall));
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    EXPECT_EQ(utc.wYear, 2032);
    EXPECT_EQ(utc.wHour == 9 || (utc.wHour == 10 && utc.wMinute == 0), true) << utc.wHour << ":" << utc.wMinute;
}

struct RuleCase {
    const char* text;
    bool ok;
    // Same signs as in TIME_ZONE_INFORMATION; daylightBias is relative to bias, and 0 where no
    // daylight rule results.
    LONG bias, daylightBias;
    SYSTEMTIME daylight, standard;
    const char* std;
    const char* dlt;
};

// POSIX offsets count westwards like Bias, so only the unit changes: CET-1 gives -60. A missing
// daylight offset means one hour ahead and a missing change time means 02:00. LHST-10:30 with
// LHDT-11 gives -630 and -660, a daylight bias of -30. A change time before midnight, such as /-2,
// comes out as hour 0 of the same rule.
TEST(ZoneRules, PosixRulesBecomeRegistryRules) {
    const RuleCase cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", true, -60, -60, Rule(3, 5, 0, 2), Rule(10, 5, 0, 3), "CET", "CEST"},
        {"EST5EDT,M3.2.0,M11.1.0", true, 300, -60, Rule(3, 2, 0, 2), Rule(11, 1, 0, 2), "EST", "EDT"},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", true, -600, -60, Rule(10, 1, 0, 2), Rule(4, 1, 0, 3), "AEST", "AEDT"},
        {"MSK-3", true, -180, 0, {}, {}, "MSK", "MSK"},
        {"<+0530>-5:30", true, -330, 0, {}, {}, "+0530", "+0530"},
        {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", true, 180, -60, Rule(3, 5, 0, 0), Rule(10, 5, 0, 0), "-03", "-02"},
        {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", true, -630, -30, Rule(10, 1, 0, 2), Rule(4, 1, 0, 2), "LHST", "LHDT"},
        {"XST5XDT,J60,J300", true, 300, 0, {}, {}, "XST", "XDT"},  // day-of-year rules: no registry rule
        {"", false, 0, 0, {}, {}, "", ""},
        {"AB-1", false, 0, 0, {}, {}, "", ""},
        {"CET-1CEST,M13.5.0,M10.5.0", false, 0, 0, {}, {}, "", ""},
        {"CET-1CEST,M3.5.0", false, 0, 0, {}, {}, "", ""},
        {"CET", false, 0, 0, {}, {}, "", ""},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.text);
        zyv::ZoneRule r;
        ASSERT_EQ(zyv::ParsePosixZoneRule(c.text, &r), c.ok);
        // For rejected text only the result counts; the other columns of such a row are fillers.
        if (!c.ok) continue;
        EXPECT_EQ(r.tzi.Bias, c.bias);
        EXPECT_EQ(r.tzi.StandardBias, 0);
        EXPECT_EQ(r.tzi.DaylightBias, c.daylightBias);
        EXPECT_TRUE(SameRule(r.tzi.DaylightDate, c.daylight));
        EXPECT_TRUE(SameRule(r.tzi.StandardDate, c.standard));
        EXPECT_EQ(r.standardName, c.std);
        // A zone without daylight time repeats its standard name here, while XST5XDT keeps XDT
        // although its rule was dropped.
        EXPECT_EQ(r.daylightName, c.dlt);
    }
}

TEST_F(MachineClock, TheStockTimeZonesKeyComesFromTheSystemsDatabase) {
    const int n = zyv::SeedTimeZones();
    ASSERT_GT(n, 200) << "Debian's tzdata lists some 300 zones";
    // The registry separates keys by backslashes, so the slash in "Europe/Berlin" is part of a
    // single key name.
    const std::string base = std::string(zyv::kTimeZonesKey) + "\\";
    struct Expect {
        const char* zone;
        const char* display;
        const char* std;
        LONG bias;
        WORD daylightMonth;
    };
    // The display text and the bias have opposite signs: UTC+05:30 goes with -330. A daylight
    // month of 0 means the zone has no daylight rule.
    for (const Expect& e : {Expect{"Europe/Berlin", "(UTC+01:00) Europe/Berlin", "CET", -60, 3},
                            Expect{"America/New_York", "(UTC-05:00) America/New_York", "EST", 300, 3},
                            Expect{"Asia/Kolkata", "(UTC+05:30) Asia/Kolkata", "IST", -330, 0},
                            Expect{"Etc/UTC", "(UTC+00:00) Etc/UTC", "UTC", 0, 0}}) {
        SCOPED_TRACE(e.zone);
        char text[256] = {};
        DWORD size = sizeof text;
        ASSERT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, (base + e.zone).c_str(), "Display", RRF_RT_REG_SZ, nullptr, text,
                               &size),
                  ERROR_SUCCESS);
        EXPECT_STREQ(text, e.display);
        // The size is overwritten with the length of the data read, so it is set again before each
        // query.
        size = sizeof text;
        RegGetValueA(HKEY_LOCAL_MACHINE, (base + e.zone).c_str(), "Std", RRF_RT_REG_SZ, nullptr, text, &size);
        EXPECT_STREQ(text, e.std);
        REG_TZI_FORMAT tzi{};
        size = sizeof tzi;
        ASSERT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, (base + e.zone).c_str(), "TZI", RRF_RT_REG_BINARY, nullptr, &tzi,
                               &size),
                  ERROR_SUCCESS);
        // Three 4-byte biases and two 16-byte SYSTEMTIMEs: 12 + 32 = 44.
        EXPECT_EQ(size, 44u);
        EXPECT_EQ(tzi.Bias, e.bias);
        EXPECT_EQ(tzi.DaylightDate.wMonth, e.daylightMonth);
    }
    // A folder that can't be read gives -1, which callers can tell from a count of zones.
    EXPECT_EQ(zyv::SeedTimeZones("/nonexistent-zoneinfo"), -1);
}

}  // namespace machine_clock_test

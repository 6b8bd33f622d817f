// The time-zone list: the 44-byte TZI record, the registry's zones read,
// sorted and matched with the machine's zone, a zone applied and the
// automatic daylight setting (all in a moved root's registry).
#include <quorlan/DateTimePage.h>

#include <zyvtest/TempRoot.h>

#include <win/registry.h>
#include <win/tzseed.h>
#include <win/utf8text.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

SYSTEMTIME Rule(WORD month, WORD week, WORD hour) {
    SYSTEMTIME st{};
    st.wMonth = month;
    st.wDay = week;
    st.wHour = hour;
    return st;
}

std::string Bytes(const REG_TZI_FORMAT& t) { return std::string(reinterpret_cast<const char*>(&t), sizeof t); }

// One registry zone: the values given (a missing one stays out).
struct Zone {
    const char* key;
    const char* display;
    const char* std;
    const char* dlt;
    std::string tzi;
};

void WriteZones(const std::vector<Zone>& zones) {
    std::vector<zyv::RegValueItem> items;
    for (const Zone& z : zones) {
        if (z.display) items.push_back({z.key, "Display", REG_SZ, std::string(z.display) + '\0'});
        if (z.std) items.push_back({z.key, "std", REG_SZ, std::string(z.std) + '\0'});  // names match in any case
        if (z.dlt) items.push_back({z.key, "Dlt", REG_SZ, std::string(z.dlt) + '\0'});
        if (!z.tzi.empty()) items.push_back({z.key, "TZI", REG_BINARY, z.tzi});
        if (!z.display && !z.std && !z.dlt && z.tzi.empty()) items.push_back({z.key, "Other", REG_DWORD, "\1\0\0\0"});
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, zyv::kTimeZonesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(zyv::RegSetValues(key, items), ERROR_SUCCESS);
    RegCloseKey(key);
}

REG_TZI_FORMAT Tzi(LONG bias, LONG daylightBias = 0, SYSTEMTIME standard = {}, SYSTEMTIME daylight = {}) {
    REG_TZI_FORMAT t{};
    t.Bias = bias;
    t.DaylightBias = daylightBias;
    t.StandardDate = standard;
    t.DaylightDate = daylight;
    return t;
}

class TimeZoneList : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
        RootFixture::TearDown();
    }
    static std::vector<std::string> Keys(const CTimeZoneList& list) {
        std::vector<std::string> v;
        for (int i = 0; i < list.GetCount(); ++i) v.push_back(list.GetKeyName(i).GetString());
        return v;
    }
};

TEST(TziRecord, FortyFourBytesInTheirOrder) {
    const REG_TZI_FORMAT full = Tzi(-60, -60, Rule(10, 5, 3), Rule(3, 5, 2));
    const std::string bytes = Bytes(full);
    // Bias, StandardBias, DaylightBias little-endian, then the two rules.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xC4\xFF\xFF\xFF", 4));
    EXPECT_EQ(static_cast<unsigned char>(bytes[12 + 2]), 10u) << "StandardDate.wMonth at 14";
    EXPECT_EQ(static_cast<unsigned char>(bytes[28 + 2]), 3u) << "DaylightDate.wMonth at 30";
    struct Case {
        const char* what;
        std::string data;
        LONG bias;
        LONG daylightBias;
        WORD standardMonth, daylightMonth;
    } cases[] = {
        {"the whole record", bytes, -60, -60, 10, 3},
        {"a short record fills what it holds", bytes.substr(0, 30), -60, -60, 10, 0},
        {"a longer value is not read", bytes + "XXXX", 0, 0, 0, 0},
        {"no value", std::string(), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tagTimeZoneEntry e{};
        e.Bias = 77;  // overwritten in every case
        ReadTziValue(reinterpret_cast<const BYTE*>(c.data.data()), static_cast<DWORD>(c.data.size()), &e);
        EXPECT_EQ(e.Bias, c.bias);
        EXPECT_EQ(e.DaylightBias, c.daylightBias);
        EXPECT_EQ(e.StandardDate.wMonth, c.standardMonth);
        EXPECT_EQ(e.DaylightDate.wMonth, c.daylightMonth);
        EXPECT_EQ(e.HasDaylight(), c.daylightMonth != 0);
    }
}

TEST_F(TimeZoneList, ZonesRunWestToEastEqualBiasesByStandardName) {
    WriteZones({{"Berlin", "(UTC+01:00) Berlin", "W. Europe Standard Time", "W. Europe Daylight Time",
                 Bytes(Tzi(-60, -60, Rule(10, 5, 3), Rule(3, 5, 2)))},
                {"Paris", "(UTC+01:00) Paris", "Romance Standard Time", "Romance Daylight Time",
                 Bytes(Tzi(-60, -60, Rule(10, 5, 3), Rule(3, 5, 2)))},
                {"Hawaii", "(UTC-10:00) Hawaii", "Hawaiian Standard Time", "Hawaiian Daylight Time", Bytes(Tzi(600))},
                {"UTC", "(UTC) Coordinated Universal Time", "UTC", "UTC", Bytes(Tzi(0))},
                {"Moscow", "(UTC+03:00) Moscow", "Russia TZ 2 Standard Time", "Russia TZ 2 Daylight Time",
                 Bytes(Tzi(-180))},
                {"Broken", nullptr, nullptr, nullptr, std::string()}});
    CTimeZoneList list;
    list.Load();
    // The unreadable zone is listed with zero fields (bias 0, empty name: before "UTC").
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"Hawaii", "Broken", "UTC", "Paris", "Berlin", "Moscow"}));
    EXPECT_STREQ(list.GetAt(0)->Display, "(UTC-10:00) Hawaii");
    EXPECT_STREQ(list.GetAt(1)->Display, "");
    EXPECT_EQ(list.GetAt(4)->DaylightDate.wMonth, 3);

    // The machine on UTC: the entry whose biases and standard name match.
    EXPECT_EQ(list.FindCurrent(), 2);
    // Berlin applied: the machine's zone is now that entry.
    ASSERT_TRUE(list.Apply(4));
    TIME_ZONE_INFORMATION tz{};
    GetTimeZoneInformation(&tz);
    EXPECT_EQ(tz.Bias, -60);
    EXPECT_EQ(zyv::Utf16ToUtf8(tz.StandardName, 32), "W. Europe Standard Time");
    EXPECT_EQ(zyv::Utf16ToUtf8(tz.DaylightName, 32), "W. Europe Daylight Time");
    EXPECT_EQ(list.FindCurrent(), 4);
    EXPECT_FALSE(list.Apply(6));
    EXPECT_FALSE(list.Apply(-1));
}

TEST_F(TimeZoneList, NoMatchSelectsTheFirstAndLongTextsAreCut) {
    const std::string longName(300, 'x');
    WriteZones({{"A", longName.c_str(), "Nowhere Standard Time", "Nowhere Daylight Time", Bytes(Tzi(-345))},
                {"B", "(UTC+06:00) B", "B Standard Time", "B Daylight Time", Bytes(Tzi(-360))}});
    CTimeZoneList list;
    list.Load();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.FindCurrent(), 0);
    EXPECT_EQ(std::strlen(list.GetAt(0)->Display), 254u);
}

TEST_F(TimeZoneList, AMachineWithoutTheKeyGetsItFromTheZoneDatabase) {
    CTimeZoneList list;
    list.Load();
    ASSERT_GT(list.GetCount(), 200);
    // West to east, and the machine's UTC found.
    for (int i = 1; i < list.GetCount(); ++i) ASSERT_GE(list.GetAt(i - 1)->Bias, list.GetAt(i)->Bias);
    EXPECT_STREQ(list.GetAt(list.FindCurrent())->Display, "(UTC+00:00) Etc/UTC");
}

TEST_F(TimeZoneList, TheDaylightSettingIsWrittenOnlyWhenItChanges) {
    HKEY key = nullptr;
    const auto present = [&] {
        DWORD v = 0, size = sizeof v;
        return RegGetValueA(HKEY_LOCAL_MACHINE, kTimeZoneInformationKey, "DisableAutoDaylightTimeSet", RRF_RT_ANY,
                            nullptr, &v, &size) == ERROR_SUCCESS;
    };
    EXPECT_TRUE(CTimeZoneList::IsAutoDaylightOn());
    CTimeZoneList::SetAutoDaylight(true);
    EXPECT_FALSE(present()) << "on while on: nothing written";
    CTimeZoneList::SetAutoDaylight(false);
    EXPECT_FALSE(CTimeZoneList::IsAutoDaylightOn());
    EXPECT_TRUE(present());
    CTimeZoneList::SetAutoDaylight(true);
    EXPECT_TRUE(CTimeZoneList::IsAutoDaylightOn());
    EXPECT_FALSE(present());
    // A value other than 1 counts as on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTimeZoneInformationKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD two = 2;
    RegSetValueExA(key, "DisableAutoDaylightTimeSet", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two);
    RegCloseKey(key);
    EXPECT_TRUE(CTimeZoneList::IsAutoDaylightOn());
}

}  // namespace

/*
 * Checks the date arithmetic, recorded spans, log search and version parsing on fixed tables held
 * in memory. Days are counted from 1970-01-01, and the span tests build their times from such a
 * day number times 86400. The searches take the ranges and log entries as arguments, so no
 * simulator is started.
 */
#include <gtest/gtest.h>

#include "nvrsim/Records.h"

namespace nvrsim {
namespace {

// The last row is the day on which unsigned 32-bit seconds run out: 49710 * 86400 = 4294944000,
// less than a day below 2^32.
TEST(NvrRecords, CalendarRoundTrips) {
    struct {
        int y, m, d;
        std::int64_t days;
    } cases[] = {{1970, 1, 1, 0}, {2000, 2, 29, 11016}, {2024, 3, 15, 19797}, {2106, 2, 7, 49710}};
    for (const auto& c : cases) {
        EXPECT_EQ(DaysFromCivil(c.y, c.m, c.d), c.days);
        CivilDate back = CivilFromDays(c.days);
        EXPECT_EQ(back.year, c.y);
        EXPECT_EQ(back.month, c.m);
        EXPECT_EQ(back.day, c.d);
    }
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    // 1900 divides by 100 but not by 400, so it is no leap year, while 2000 is.
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(NvrRecords, SpansIgnoreEmptyRangesAndClipToTheDay) {
    const std::uint32_t day = 19797u * 86400;                 // 2024-03-15
    std::vector<RecordRange> r = {{1, day + 100, day + 100},  // empty
                                  {1, day - 50, day + 60},    // from the day before
                                  {2, day + 3600, day + 2 * 86400}};
    std::uint32_t s = 0, e = 0;
    // Results are seconds within the day. The range that began 50 seconds before midnight is cut
    // to 0, and counting the empty one would have moved the end from 60 to 100.
    ASSERT_TRUE(DaySpan(r, 1, 2024, 3, 15, &s, &e));
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(e, 60u);
    ASSERT_TRUE(DaySpan(r, 2, 2024, 3, 15, &s, &e));
    EXPECT_EQ(s, 3600u);
    EXPECT_EQ(e, 86399u);
    EXPECT_FALSE(DaySpan(r, 1, 2024, 3, 16, &s, &e));
    // Channel 0 takes all channels together: the start comes from channel 1 and the end from
    // channel 2.
    ASSERT_TRUE(RangeSpan(r, 0, &s, &e));
    EXPECT_EQ(s, day - 50);
    EXPECT_EQ(e, day + 2 * 86400);
    std::uint8_t flags[31];
    MonthFlags(r, 2, 2024, 3, flags);
    // Index 14 is the 15th, as the flags start at day 1.
    EXPECT_EQ(flags[14], 1);
    EXPECT_EQ(flags[15], 1);
    EXPECT_EQ(flags[16], 0);  // ends exactly at midnight
}

TEST(NvrRecords, LogSearchWindowAndKinds) {
    std::vector<LogEntry> log = {{100, 5, 1, 1}, {159, 6, 1, 1}, {160, 7, 1, 1}, {120, 8, 1, 3}};
    std::vector<RecordRange> ranges = {{4, 0, 1000}};
    // The arguments are kind, start and length in minutes. The entry at 120 lies inside the window
    // but is of kind 3, so it is left out.
    auto one = SearchLog(log, ranges, 1, 100, 1);  // [100, 160)
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[1].code, 6u);
    EXPECT_EQ(SearchLog(log, ranges, 3, 0, 0).size(), 1u);  // no end
    // Kind 2 entries are made from the recorded ranges, not taken from the log. The range 0 to
    // 1000 is cut to the window, so its first entry is at 200 and its last at 800.
    auto rec = SearchLog(log, ranges, 2, 200, 10);          // [200, 800)
    std::vector<std::uint32_t> codes, times;
    for (const auto& e : rec) {
        codes.push_back(e.code);
        times.push_back(e.time);
    }
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{0x20001, 0x20002, 0x20003}));
    EXPECT_EQ(times, (std::vector<std::uint32_t>{200, 500, 800}));
}

}  // namespace
}  // namespace nvrsim

namespace nvrsim {
namespace {

// Each part fills one byte from the top, and missing parts are zero. A leading V is skipped, and
// an empty part still holds its place, so 1..7 puts 7 in the third byte.
TEST(NvrRecords, VersionTextsGiveTheirWord) {
    struct {
        const char* text;
        std::uint32_t word;
    } cases[] = {
        {"1.8.0.0", 0x01080000}, {"1.8", 0x01080000}, {"V1.9.0.1", 0x01090001}, {"2.0.0.0", 0x02000000}, {"", 0},
        {"1..7", 0x01070000}};
    for (const auto& c : cases) EXPECT_EQ(VersionWord(c.text), c.word) << c.text;
}

}  // namespace
}  // namespace nvrsim

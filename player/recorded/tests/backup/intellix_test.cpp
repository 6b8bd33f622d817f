// The request block of an Intellix backup, byte by byte: a slot per selected
// channel in selection order, each with the part's times, the flags, the
// folder, a file name made unique there and the value 2000.
#include <playerrecorded/BackupRun.h>
#include <playerrecorded/IntellixBackup.h>

#include <zyvtest/TempRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

}  // namespace

TEST(IntellixBackup, SlotsInSelectionOrderWithUniqueNames) {
    zyvtest::TempRoot root;
    const std::string program = root.path();
    const time_t start = 1767261600, end = start + 1800;  // 2026-01-01 10:00 UTC
    std::filesystem::create_directories(program + "/Backup");
    const std::string taken = FormatBackupFileName("Hall 2", 2, start);
    std::ofstream(program + "/Backup/" + taken) << "x";

    IntellixBackupRequest r;
    ASSERT_TRUE(BuildIntellixBackupRequest({5, 2, 9}, "Hall 2", start, end, program, &r));
    const BYTE* b = reinterpret_cast<const BYTE*>(r.slot);
    struct tm s{}, e{};
    localtime_r(&start, &s);
    localtime_r(&end, &e);
    const int order[] = {5, 2, 9};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const BYTE* slot = b + i * 560;
        EXPECT_EQ(Le16(slot), s.tm_year + 1900);
        EXPECT_EQ(slot[4], s.tm_mon + 1);
        EXPECT_EQ(slot[6], s.tm_hour);
        EXPECT_EQ(slot[16], s.tm_sec);
        EXPECT_EQ(slot[20 + 6], e.tm_hour);
        EXPECT_EQ(slot[20 + 7], e.tm_min);
        EXPECT_EQ(slot[40], 1);
        EXPECT_EQ(slot[41], 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot + 46)), program + "/Backup/");
        std::string name = FormatBackupFileName("Hall 2", order[i], start);
        if (order[i] == 2) name = name.substr(0, name.size() - 4) + "_1.tal";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot + 306)), program + "/Backup/" + name);
        EXPECT_EQ(r.paths[i], program + "/Backup/" + name);
        EXPECT_EQ(Le16(slot + 558), 2000);
        for (int k : {42, 43, 44, 45}) EXPECT_EQ(slot[k], 0) << k;
    }
    EXPECT_EQ(r.paths.size(), 3u);
    for (size_t k = 3 * 560; k < 16 * 560; ++k) ASSERT_EQ(b[k], 0) << k;

    // More than sixteen channels fill the sixteen slots; none, or a folder
    // too long for its field, fill nothing.
    std::vector<int> many;
    for (int c = 1; c <= 17; ++c) many.push_back(c);
    ASSERT_TRUE(BuildIntellixBackupRequest(many, "Hall", start, end, program, &r));
    EXPECT_EQ(r.paths.size(), 16u);
    EXPECT_EQ(r.slot[15].wValue, 2000);
    EXPECT_FALSE(BuildIntellixBackupRequest({}, "Hall", start, end, program, &r));
    EXPECT_TRUE(r.paths.empty());
    EXPECT_EQ(r.slot[0].wValue, 0);
    EXPECT_FALSE(BuildIntellixBackupRequest({1}, "Hall", start, end, "/" + std::string(300, 'x'), &r));
    EXPECT_EQ(r.slot[0].wValue, 0);
}

// Pimbrosk on a drive map of fixed, removable and network drives.
#include <pimbrosk/PimbroskApp.h>

#include <win/files.h>

#include <zyvtest/TempRoot.h>

#include <filesystem>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

// The second date has one-digit month, day, hour, minute and second: each must be padded to two
// digits, and month 0 must print as 01.
TEST(PimbroskName, DateAndTimeSuffix) {
    std::tm t{};
    t.tm_year = 2009 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    EXPECT_EQ(pimbrosk::RenamedPath("D:\\QNRecordingPE", t), "D:\\QNRecordingPE(20091231_235958)");
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    EXPECT_EQ(pimbrosk::RenamedPath("C:\\QNRecordingPE", t), "C:\\QNRecordingPE(20090102_030405)");
}

class Pimbrosk : public zyvtest::RootFixture {};

// The five drives mix three types, so the run must skip D and F while still reaching E and G
// behind them.
TEST_F(Pimbrosk, RenamesOnFixedDrivesOnlyWithOneSuffix) {
    const char* drives[] = {"C", "D", "E", "F", "G"};
    const char* types[] = {"fixed", "removable", "fixed", "remote", "fixed"};
    std::string map;
    for (int i = 0; i < 5; ++i) {
        const std::string dir = root() + "/drive" + drives[i];
        fs::create_directories(dir);
        // One line of the map is the letter with a colon, the drive type and the host folder,
        // parted by tabs, as in "C:", "fixed" and the folder's path.
        map += std::string(drives[i]) + ":\t" + types[i] + "\t" + dir + "\n";
        // G: holds a file of that name, which counts like a folder.
        if (i == 4) zyvtest::WriteFile(dir + "/QNRecordingPE", "x");
        else fs::create_directories(dir + "/QNRecordingPE/2009");
    }
    zyvtest::WriteFile(zyv::DriveMapPath(), map);
    pimbrosk::CPimbroskApp app;
    app.InitInstance();
    // regex_match needs the whole name to fit: eight digits, an underscore and six digits in
    // brackets, with nothing after them.
    const std::regex renamed("QNRecordingPE\\(\\d{8}_\\d{6}\\)");
    std::set<std::string> suffixes;
    for (int i = 0; i < 5; ++i) {
        const std::string dir = root() + "/drive" + drives[i];
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // A single entry shows that the folder was moved, not copied beside the old one.
        ASSERT_EQ(names.size(), 1u) << dir;
        if (std::string(types[i]) == "fixed") {
            EXPECT_TRUE(std::regex_match(names[0], renamed)) << names[0];
            suffixes.insert(names[0]);
        } else {
            EXPECT_EQ(names[0], "QNRecordingPE") << dir;
        }
    }
    // The set drops equal names, so three renamed entries leave one element only when they share
    // the same suffix.
    EXPECT_EQ(suffixes.size(), 1u) << "one date and time for all";
    // The inner folder made during setup must have moved along with its parent.
    EXPECT_TRUE(fs::exists(root() + "/driveC/" + *suffixes.begin() + "/2009"));
    // Nothing left to rename: a second run changes nothing.
    app.InitInstance();
    for (const auto& e : fs::directory_iterator(root() + "/driveC"))
        EXPECT_EQ(e.path().filename().string(), *suffixes.begin());
}

}  // namespace

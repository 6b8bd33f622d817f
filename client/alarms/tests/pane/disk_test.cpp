// The alarm pane on a small file system of its own (a tmpfs in a private
// mount namespace): a full journal disk shows "Drive Full" and keeps the
// alarm, and the still folder's file system decides whether stills are taken.
#include "pane_fixture.h"

namespace alarmtest {
namespace {

class DiskTest : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        small_ = install_ + "small";
        if (!MountSmallFileSystem(small_)) GTEST_SKIP() << "no private mount namespace or tmpfs here";
        mounted_ = true;
    }
    void TearDown() override {
        DestroyPane();
        if (mounted_) umount2(small_.c_str(), MNT_DETACH);
        PaneTest::TearDown();
    }
    void Fill(const std::string& name, long long bytes = -1) { FillFile(small_ + "/" + name, bytes); }
    std::string small_;
    bool mounted_ = false;
};

TEST_F(DiskTest, AFullJournalDiskShowsDriveFullAndTheAlarmStaysListed) {
    const std::string folder = small_ + "/";
    _strDataFolder = folder.c_str();
    history_.SetFolder(_strDataFolder);
    const char* name = "QHistory[20261217-110000].mdb";
    ASSERT_TRUE(history_.CreateDataFile(name));
    SetHistoryCurrentFile(name, 7);
    Send(Alarm(32, 0, 1765960000));
    ASSERT_GT(Pane().m_dataAlarmList[0].info.AlarmEventID, 0) << "the file takes rows while there is room";
    Fill("filler");
    tagAlarmInfo big = Alarm(32, 0, 1765960001);
    for (int i = 0; i < 20 && host_.trays.empty(); ++i) {
        std::memset(big.Comment, 'a' + i, 255);
        Send(big);
    }
    ASSERT_FALSE(host_.trays.empty());
    EXPECT_EQ(host_.trays[0], "Drive Full");
    EXPECT_LT(Pane().m_dataAlarmList[0].info.AlarmEventID, -1) << "listed without a row";
}

TEST_F(DiskTest, TheStillFolderFileSystemDecidesWhetherStillsAreTaken) {
    Pane().m_strInstallPath = (small_ + "/").c_str();
    EXPECT_TRUE(Pane().IsDiskUsageBelowLimit()) << "an empty file system, folder not made yet";
    Fill("filler", 3 * 1024 * 1024 + 700 * 1024);  // about 92 %
    EXPECT_FALSE(Pane().IsDiskUsageBelowLimit());
    std::filesystem::remove(small_ + "/filler");
    Fill("filler", 3 * 1024 * 1024 + 400 * 1024);  // about 85 %
    EXPECT_TRUE(Pane().IsDiskUsageBelowLimit());
}

}  // namespace
}  // namespace alarmtest

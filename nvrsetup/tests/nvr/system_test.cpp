// The "System" tab against the catalogs and partner programs under the NVR's
// program names: the option row read and written back, the watchdog
// restarted and the NVR told only after a save, and the upgrade started only
// from a regular file on the USB memory.
#include <quorlan/MainFrame.h>
#include <quorlan/Programs.h>
#include <quorlan/Quorlan.h>
#include <quorlan/SystemPage.h>

#include <nvrsim/Wire.h>
#include <zyvtest/Registry.h>

#include <mfc/msgbox.h>
#include <win/files.h>
#include <win/process.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "NvrFixture.h"

namespace {

namespace fs = std::filesystem;

// Fixture for the System tab. SetUp builds a private install folder, registers it as InstallDir
// and fills it with copies of one partner program under four program names. A test then drives the
// page through RunProgram and checks three places: the NVROption row, the partner programs' logs,
// and the change notices counted by the simulator.
class QuorlanSystem : public QuorlanNvr {
protected:
    void SetUp() override {
        QuorlanNvr::SetUp();
        // An ASSERT or skip inside the base SetUp leaves only that function, so its result is
        // checked here before root() and the registry are used.
        if (IsSkipped() || HasFatalFailure()) return;
        install_ = root() + "/install";
        fs::create_directories(install_);
        zyvtest::SetMachineText(kQuorlanProductKey, "InstallDir", install_);
        for (const char* name : {"Ostlaver.exe", "Progress.exe", "Zyvora Kelvane.exe", "Hollacet.exe"})
            Install(install_ + "/" + name);
        SetHelperRestartPause(10);
        SetUpgradePause(10);
    }
    void TearDown() override {
        // KelvaneUpgrade2.exe is listed although SetUp does not install it, because the upgrade
        // test starts it from the USB folder. The call is repeated for as long as it answers 0,
        // which covers several processes of one name.
        for (const char* name :
             {"Ostlaver.exe", "Progress.exe", "Zyvora Kelvane.exe", "Hollacet.exe", "KelvaneUpgrade2.exe"})
            while (TerminateProcessByName(name) == 0) {}
        // The pauses are set through free functions, not through the fixture, so the short value
        // of 10 must be replaced here or later tests in the same program would run with it.
        SetHelperRestartPause(500);
        SetUpgradePause(1000);
        QuorlanNvr::TearDown();
    }
    // Overwriting lets a test put a program where one already lies. A failed copy throws, since no
    // error code is passed, and so ends the test.
    static void Install(const std::string& path) {
        fs::copy_file(TestsDir() + "/quorlan-partner", path, fs::copy_options::overwrite_existing);
    }
    // Counts the notices of one kind; the comparison adds 1 or 0. Comparing with an exact number
    // shows a second notice as well as a missing one.
    size_t Notices(DWORD changeType) const {
        size_t n = 0;
        for (const auto& x : sim_->Stats().notices) n += x.changeType == changeType;
        return n;
    }
    static int Sel(CWnd* page, UINT id) { return static_cast<CComboBox*>(page->GetDlgItem(id))->GetCurSel(); }
    static CNVROptionSystemDlg* Page(CPropertySheet* sheet) {
        // The page is made active before its controls are touched, because a property sheet
        // creates a page's window when the page is first shown. The cast gives null if page 4 is
        // of another type, hence the callers' ASSERT_NE.
        sheet->SetActivePage(4);
        return dynamic_cast<CNVROptionSystemDlg*>(sheet->GetPage(4));
    }
    std::string install_;
};

TEST_F(QuorlanSystem, ApplyWritesTheRowBackRestartsTheWatchdogAndTellsTheNvr) {
    // Values the page does not edit, other than the ones it used to force.
    Exec(Setup(), "UPDATE NVROption SET StreamType = 2, Language = 3, AudioVolume = 70, PeriodicRestartInterval = 7, "
                  "RestartTime = 13, ReconnectInterval = 1, WatchdogInterval = 0");
    StartSim();
    zyv::MessageBoxScript boxes;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        CNVROptionSystemDlg* page = Page(sheet);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->m_bLoaded);
        EXPECT_EQ(Sel(page, IDC_SYS_WATCHDOG_INTERVAL), 0) << "stored index 0: one minute";
        EXPECT_EQ(Sel(page, IDC_SYS_RECOVERY_INTERVAL), 0) << "stored 1: one minute";
        EXPECT_EQ(Sel(page, IDC_SYS_RESTART_DAY), 7) << "every day";
        CString hour;
        // The list has one entry per hour starting at midnight, so index 13 is hour 13, and 13 -
        // 12 gives "PM 01:00". The stored RestartTime is that index itself.
        static_cast<CComboBox*>(page->GetDlgItem(IDC_SYS_RESTART_TIME))->GetLBText(13, hour);
        EXPECT_STREQ(hour, "PM 01:00");
        EXPECT_EQ(Sel(page, IDC_SYS_RESTART_TIME), 13);
        EXPECT_TRUE(page->GetDlgItem(IDC_SYS_WATCHDOG_INTERVAL)->IsWindowEnabled());
        EXPECT_FALSE(page->GetDlgItem(IDC_SYS_RESTART_DAY)->IsWindowEnabled()) << "periodic restart off";

        page->CheckDlgButton(IDC_SYS_RESTART, BST_CHECKED);
        // CheckDlgButton changes the mark without sending a click, so the click is sent by hand;
        // the page's handler for it enables the restart lists.
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SYS_RESTART, BN_CLICKED), 0);
        EXPECT_TRUE(page->GetDlgItem(IDC_SYS_RESTART_DAY)->IsWindowEnabled());
        static_cast<CComboBox*>(page->GetDlgItem(IDC_SYS_WATCHDOG_INTERVAL))->SetCurSel(3);
        static_cast<CComboBox*>(page->GetDlgItem(IDC_SYS_RECOVERY_TIMEOUT))->SetCurSel(4);
        static_cast<CComboBox*>(page->GetDlgItem(IDC_SYS_DISPLAY))->SetCurSel(1);
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);

        EXPECT_EQ(Column(Setup(), "SELECT StreamType FROM NVROption"), "2") << "written back as read";
        EXPECT_EQ(Column(Setup(), "SELECT Language FROM NVROption"), "3");
        EXPECT_EQ(Column(Setup(), "SELECT AudioVolume FROM NVROption"), "70");
        // The watchdog list is stored by index, so selection 3 is written as 3. The recovery
        // timeout is stored counting from one, so selection 4 is written as 5.
        EXPECT_EQ(Column(Setup(), "SELECT WatchdogInterval FROM NVROption"), "3");
        EXPECT_EQ(Column(Setup(), "SELECT ReconnectLimit FROM NVROption"), "5");
        EXPECT_EQ(Column(Setup(), "SELECT PeriodicRestartUse FROM NVROption"), "1");
        EXPECT_EQ(Column(Setup(), "SELECT Display FROM NVROption"), "1");
        // The watchdog is a separate process and writes its log in its own time, so messages are
        // pumped until the first line is there.
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !PartnerLog("Ostlaver.exe").empty(); }, 2400))
            << "the watchdog restarted";
        EXPECT_EQ(PartnerLog("Ostlaver.exe")[0], "start " + install_ + " |");
        // The notice may reach the simulator after the save has returned, so it is waited for
        // instead of counted at once.
        ASSERT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) {
            for (const auto& n : s.notices)
                if (n.changeType == NVR_CHANGE_SYSTEM_OPTIONS) return true;
            return false;
        }));

        // A save that fails: said so, the watchdog left alone, the NVR not told.
        Exec(Setup(), "ALTER TABLE NVROption RENAME TO NVROptionGone");
        // The boxes are queued in the order they will appear, before Apply, which does not return
        // until the last one is answered.
        boxes.Expect("does not exist", IDOK);  // the server refuses the update
        boxes.Expect("does not exist", IDOK);  // and the reading again
        boxes.Expect("could not be saved", IDOK);
        EXPECT_FALSE(page->Apply());
        Exec(Setup(), "ALTER TABLE NVROptionGone RENAME TO NVROption");
        // Still one start and one notice, both from the successful save above.
        EXPECT_EQ(PartnerLog("Ostlaver.exe").size(), 1u);
        EXPECT_EQ(Notices(NVR_CHANGE_SYSTEM_OPTIONS), 1u);
    }));
    // Done() is also false when an expected box did not appear. Failures() may then be empty, so
    // its first entry is read only after the check.
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "expectations left" : boxes.Failures()[0]);
}

TEST_F(QuorlanSystem, WithoutTheRowTheListsStayEmptyAndNothingIsWritten) {
    Exec(Setup(), "DELETE FROM NVROption");
    StartSim();
    zyv::MessageBoxScript boxes;
    // This single box belongs to the Apply call below; opening the page without a row shows none.
    boxes.Expect("nothing was saved", IDOK);
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        CNVROptionSystemDlg* page = Page(sheet);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->m_bLoaded);
        EXPECT_EQ(static_cast<CComboBox*>(page->GetDlgItem(IDC_SYS_DISPLAY))->GetCount(), 0);
        EXPECT_FALSE(page->Apply());
        EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT COUNT(*) FROM NVROption"), 0);
        EXPECT_TRUE(PartnerLog("Ostlaver.exe").empty());
    }));
    EXPECT_EQ(Notices(NVR_CHANGE_SYSTEM_OPTIONS), 0u);
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "expectations left" : boxes.Failures()[0]);
}

TEST_F(QuorlanSystem, UpgradeStartsOnlyARegularFileOnTheUsbMemory) {
    // C: fixed; E: and G: removable, the later one offered.
    const std::string e = root() + "/usb-e", g = root() + "/usb-g", c = root() + "/disk-c";
    for (const auto& d : {e, g, c}) fs::create_directories(d);
    {
        // The inner block closes the stream, so the map is written out before FindUpgradeDrive
        // reads it. A line holds the drive letter, the kind and the folder behind it, separated by
        // tabs, and a label for the removable ones.
        std::ofstream map(zyv::DriveMapPath());
        map << "C:\tfixed\t" << c << "\n"
            << "E:\tremovable\t" << e << "\tUSB1\n"
            << "G:\tremovable\t" << g << "\tUSB2\n";
    }
    EXPECT_STREQ(FindUpgradeDrive(), "G:");
    Install(g + "/KelvaneUpgrade2.exe");
    // The link and the ".." path both lead to this existing program, so they are refused for where
    // the file lies and not because it is missing.
    Install(c + "/KelvaneUpgrade9.exe");
    fs::create_symlink(c + "/KelvaneUpgrade9.exe", g + "/KelvaneUpgradeLink.exe");
    fs::create_directories(g + "/KelvaneUpgradeDir.exe");
    // The fourth path begins with "G:" but leaves the drive: G: is usb-g, ".." goes up to the
    // root, and disk-c is the fixed disk. Comparing the first letters would therefore not be
    // enough.
    struct Case {
        const char* path;
        bool onDrive;
    } cases[] = {{"G:\\KelvaneUpgrade2.exe", true},
                 {"G:\\KelvaneUpgradeLink.exe", false},  // a link to the fixed disk
                 {"G:\\KelvaneUpgradeDir.exe", false},   // not a file
                 {"G:\\..\\disk-c\\KelvaneUpgrade9.exe", false},
                 {"E:\\KelvaneUpgrade2.exe", false}};
    for (const Case& k : cases) EXPECT_EQ(IsUpgradeFileOnDrive(k.path, "G:"), k.onDrive) << k.path;

    StartSim();
    zyv::MessageBoxScript boxes;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        CNVROptionSystemDlg* page = Page(sheet);
        ASSERT_NE(page, nullptr);
        // The name must start with the prefix, letter case counting.
        boxes.Expect("Upgrade file not found.", IDOK);
        EXPECT_FALSE(page->ChooseUpgradeFile("G:\\kelvaneUpgrade2.exe"));
        boxes.Expect("Upgrade file not found.", IDOK);
        EXPECT_FALSE(page->ChooseUpgradeFile("G:\\xKelvaneUpgrade2.exe"));
        EXPECT_TRUE(page->m_strFilePath.IsEmpty());
        page->m_strDrive = FindUpgradeDrive();

        // A link off the stick: the NVR's programs are ended, nothing started.
        for (const char* name : {"Zyvora Kelvane.exe", "Hollacet.exe"}) {
            zyv::ProcessStart start;
            start.path = install_ + "/" + name;
            // Closing the handle does not end the process. Waiting for its log line makes sure the
            // program really ran before the upgrade is expected to end it.
            HANDLE h = zyv::StartProcess(start);
            ASSERT_NE(h, nullptr) << name;
            CloseHandle(h);
            ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !PartnerLog(name).empty(); }, 2400)) << name;
        }
        // Choosing looks at the name, so the link is accepted here. Where the file really lies is
        // checked in CarryOutUpgrade, by which time the NVR's programs have been ended.
        ASSERT_TRUE(page->ChooseUpgradeFile("G:\\KelvaneUpgradeLink.exe"));
        boxes.Expect("not a file on the USB memory", IDOK);
        EXPECT_FALSE(page->CarryOutUpgrade());
        EXPECT_TRUE(PartnerLog("KelvaneUpgrade9.exe").empty());
        EXPECT_TRUE(zyv::FindProcessesByName("Zyvora Kelvane.exe").empty()) << "the NVR's programs are ended";
        EXPECT_TRUE(zyv::FindProcessesByName("Hollacet.exe").empty());

        // The file on the stick: the progress program, the NVR told, then the
        // upgrade started as a program of its own.
        ASSERT_TRUE(page->ChooseUpgradeFile("G:\\KelvaneUpgrade2.exe"));
        page->StartUpgrade();
        EXPECT_TRUE(page->m_bUpgradePending);
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !PartnerLog("Progress.exe").empty(); }, 2400));
        EXPECT_TRUE(page->CarryOutUpgrade());
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !PartnerLog("KelvaneUpgrade2.exe").empty(); }, 2400));
        // The log line puts the arguments after the bar. If the last " |" starts two characters
        // before the end, nothing follows it: in a line of 10 characters it must start at 8.
        EXPECT_EQ(PartnerLog("KelvaneUpgrade2.exe")[0].rfind(" |"), PartnerLog("KelvaneUpgrade2.exe")[0].size() - 2)
            << "no arguments";
    }));
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "expectations left" : boxes.Failures()[0]);
    // Two upgrades were attempted, and the count of 1 leaves no notice for the refused one.
    EXPECT_EQ(Notices(NVR_CHANGE_UPGRADE), 1u);
}

}  // namespace

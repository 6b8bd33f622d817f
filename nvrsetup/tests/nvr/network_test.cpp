// The "Network" tab against the catalogs: the ports' checks, each with its
// own text and focus, the NVR row written and the NVR told only when
// something changed, the PC's new address kept until Apply, the web-server
// control program restarted with a new HTTP port, and the desktop tools.
#include <quorlan/Drives.h>
#include <quorlan/MainFrame.h>
#include <quorlan/NetworkPage.h>
#include <quorlan/Programs.h>
#include <quorlan/Quorlan.h>

#include <zyvtest/Registry.h>

#include <mfc/msgbox.h>
#include <win/process.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "NvrFixture.h"

namespace {

namespace fs = std::filesystem;

// CheckPortText answers 0 for a text it accepts, and otherwise the string id of the message to
// show. The accepted range runs from 0 to 32767. The player flag changes the id and not the rule:
// "32768" is refused both ways, once with the general text and once with the player's.
TEST(NetworkPorts, EachTextGetsItsOwnAnswer) {
    struct Case {
        const char* text;
        bool player;
        UINT answer;
        // Compared just for the accepted rows. "00080" must give 80, so leading zeros neither fail
        // nor switch the reading to octal.
        LONG value;
    } cases[] = {{"", false, IDS_ENTER_PORT, 0},          {"", true, IDS_ENTER_PLAYER_PORT, 0},
                 {"32767", false, 0, 32767},              {"0", true, 0, 0},
                 {"32768", false, IDS_PORT_RANGE, 0},     {"32768", true, IDS_PLAYER_PORT_RANGE, 0},
                 {"-1", false, IDS_PORT_RANGE, 0},        {"8o", false, IDS_PORT_RANGE, 0},
                 {"99999999999", false, IDS_PORT_RANGE, 0}, {"00080", false, 0, 80}};
    for (const Case& c : cases) {
        // No accepted row expects -5, so a check that answers 0 without writing the value is
        // caught, even for the text "0".
        LONG v = -5;
        EXPECT_EQ(CheckPortText(c.text, c.player, &v), c.answer) << c.text;
        if (!c.answer) EXPECT_EQ(v, c.value) << c.text;
    }
}

// Adds to the NVR fixture an install folder holding a helper program under the name the setup
// program starts, and an NVR row whose ports are all different.
class QuorlanNetwork : public QuorlanNvr {
protected:
    void SetUp() override {
        QuorlanNvr::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone. Without
        // this test the code below would go on with a half-built fixture.
        if (IsSkipped() || HasFatalFailure()) return;
        install_ = root() + "/install";
        fs::create_directories(install_);
        zyvtest::SetMachineText(kQuorlanProductKey, "InstallDir", install_);
        // The same partner program is copied under several names in these tests. PartnerLog is
        // then asked by program name, which tells the started tools apart.
        fs::copy_file(TestsDir() + "/quorlan-partner", install_ + "/Cressomir.exe");
        // Shortens the pause around a helper restart for the test. TearDown sets 500 again,
        // because the setting is not held by the fixture object.
        SetHelperRestartPause(10);
        local_ = GetLocalIpAddress().GetString();
        // The row must hold this PC's own address before the program loads it. Otherwise the page
        // would see a changed address at once, and the first Apply would have something to save.
        Exec(Setup(), "UPDATE NVR SET Port3 = 6102, Port4 = 6103, Port5 = 80, Connection = '" + local_ + "'");
        StartSim();
    }
    void TearDown() override {
        // The inner loop calls again as long as the answer is 0, so several running copies of one
        // program are ended too.
        for (const char* name : {"Cressomir.exe", "DynUpConfig.exe", "nettool.exe"})
            while (TerminateProcessByName(name) == 0) {}
        SetHelperRestartPause(500);
        QuorlanNvr::TearDown();
    }
    // Adds up comparison results, true counting as 1. It reads the simulator's present state
    // without waiting, so a notice still on its way is not in the number.
    size_t Notices() const {
        size_t n = 0;
        for (const auto& x : sim_->Stats().notices) n += x.changeType == NVR_CHANGE_NETWORK;
        return n;
    }
    // Index 5 is the sixth tab, counted from 0. The page has to be made active first, since a
    // property sheet creates a page's window when the page is first shown and the controls do not
    // exist before that. The result is null if another kind of page stands there.
    static CNVRInforDlg* Page(CPropertySheet* sheet) {
        sheet->SetActivePage(5);
        return dynamic_cast<CNVRInforDlg*>(sheet->GetPage(5));
    }
    // Reads the columns from the catalog and not from the page, so it shows what was really saved.
    std::string Ports() const { return Column(Setup(), "SELECT Port FROM NVR") + "," +
                                       Column(Setup(), "SELECT Port2 FROM NVR") + "," +
                                       Column(Setup(), "SELECT Port3 FROM NVR") + "," +
                                       Column(Setup(), "SELECT Port4 FROM NVR") + "," +
                                       Column(Setup(), "SELECT Port5 FROM NVR"); }
    std::string install_, local_;
};

TEST_F(QuorlanNetwork, PortsAreCheckedSavedAndTheWebControlRestarted) {
    if (local_.empty()) GTEST_SKIP() << "the host name does not resolve";
    zyv::MessageBoxScript boxes;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        CNVRInforDlg* page = Page(sheet);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->m_bLoaded);
        CString text;
        page->GetDlgItemText(IDC_NET_HTTP_PORT, text);
        EXPECT_STREQ(text, "80");
        page->GetDlgItemText(IDC_NET_MODEL, text);
        EXPECT_STREQ(text, "NVR Setup");
        EXPECT_FALSE(page->GetDlgItem(IDC_NET_CONFIG_PORT)->IsWindowEnabled());
        EXPECT_FALSE(page->m_bAddressChanged);
        // Apply answers false both when there is nothing to save and when a port is refused, so
        // the row is compared separately.
        EXPECT_FALSE(page->Apply()) << "nothing changed: nothing written";
        EXPECT_EQ(Ports(), "6100,6101,6102,6103,80");

        // Each wrong port: its own text, the focus on it, nothing written.
        struct Case {
            UINT field;
            const char* text;
            const char* box;
            // Usually the edited field, but not for a duplicate: 6100 typed as the HTTP port
            // repeats the row's first port, and the focus is expected on the player port.
            UINT focus;
        } cases[] = {
            {IDC_NET_CONTROL_PORT, "", "Please enter a port number.", IDC_NET_CONTROL_PORT},
            {IDC_NET_PLAYER_PORT, "", "Please enter a player port number.", IDC_NET_PLAYER_PORT},
            {IDC_NET_PLAYER_PORT, "32768", "Please enter a player port number(0 ~ 32767).", IDC_NET_PLAYER_PORT},
            {IDC_NET_VIDEO_PORT, "-1", "Please enter a port number(0 ~ 32767).", IDC_NET_VIDEO_PORT},
            {IDC_NET_AUDIO_PORT, "x", "Please enter a port number(0 ~ 32767).", IDC_NET_AUDIO_PORT},
            {IDC_NET_HTTP_PORT, "6100", "Two or more of the same port is in use.", IDC_NET_PLAYER_PORT},
        };
        for (const Case& c : cases) {
            CString before;
            // The old text is put back after the check, so that one wrong port at a time is on the
            // page and the next row gets its own message.
            page->GetDlgItemText(c.field, before);
            page->SetDlgItemText(c.field, c.text);
            boxes.Expect(c.box, IDOK);
            EXPECT_FALSE(page->Apply()) << c.box;
            // With no focused window the value is 0, so the comparison fails instead of using a
            // null pointer.
            EXPECT_EQ(CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0, static_cast<int>(c.focus)) << c.box;
            page->SetDlgItemText(c.field, before);
            EXPECT_EQ(Ports(), "6100,6101,6102,6103,80") << c.box;
        }
        EXPECT_EQ(Notices(), 0u);
        EXPECT_TRUE(PartnerLog("Cressomir.exe").empty());

        // A new HTTP port: saved, the NVR told, Cressomir started with it.
        page->SetDlgItemText(IDC_NET_HTTP_PORT, "8080");
        // Setting the text from code raises the edit flag just as typing would. Index 4 belongs to
        // the fifth port, Port5 in the row.
        EXPECT_TRUE(page->m_bEdited[4]);
        EXPECT_TRUE(page->Apply());
        EXPECT_EQ(Ports(), "6100,6101,6102,6103,8080");
        EXPECT_EQ(_NVRInfo.Port5, 8080);
        // The program starts some time after Apply returns, so messages are pumped until its log
        // has a line. The ASSERT also protects the [0] below.
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !PartnerLog("Cressomir.exe").empty(); }, 2400));
        EXPECT_EQ(PartnerLog("Cressomir.exe")[0], "start " + install_ + " | [8080]");

        // The PC's address changes: kept over later ticks until Apply.
        std::snprintf(page->m_info.Connection, sizeof page->m_info.Connection, "%s", "10.9.9.9");
        // The PC's address cannot be changed here, so the loaded copy was altered instead. The
        // comparison differs just the same.
        page->CheckAddress();
        EXPECT_TRUE(page->m_bAddressChanged);
        page->CheckAddress();
        EXPECT_TRUE(page->m_bAddressChanged) << "a later tick keeps the change";
        // Puts the foreign address in the row as well. Without this the column would already hold
        // the local address, and the check after Apply would pass even if nothing were written.
        Exec(Setup(), "UPDATE NVR SET Connection = '10.9.9.9'");
        // With the HTTP flag cleared, the address is the one change left, so a true answer from
        // Apply must come from it.
        page->m_bEdited[4] = false;
        EXPECT_TRUE(page->Apply());
        EXPECT_EQ(Column(Setup(), "SELECT Connection FROM NVR"), local_);
        EXPECT_FALSE(page->m_bAddressChanged);
    }));
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "expectations left" : boxes.Failures()[0]);
    // Two Apply calls saved something, the HTTP port and the address, so two network notices are
    // due. They arrive over a connection, hence the wait.
    EXPECT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& s) {
        size_t n = 0;
        for (const auto& x : s.notices) n += x.changeType == NVR_CHANGE_NETWORK;
        return n == 2;
    })) << "one notice for each save";
}

TEST_F(QuorlanNetwork, DesktopToolsComeFromTheSettingsTable) {
    EXPECT_FALSE(OpenControlPanelItem("ncpa.cpl")) << "no entry: nothing opens";
    const std::string tools = root() + "/tools";
    fs::create_directories(tools);
    fs::copy_file(TestsDir() + "/quorlan-partner", tools + "/nettool.exe");
    // The entry is a whole command line. The quotes bound the program's path, and what follows is
    // passed on as arguments, which is why the log shows --connections alone.
    zyvtest::SetMachineText(kDesktopToolsKey, "ncpa.cpl", "\"" + tools + "/nettool.exe\" --connections");
    zyvtest::SetMachineText(kDesktopToolsKey, "diskmgmt.msc", "");
    EXPECT_FALSE(OpenControlPanelItem("diskmgmt.msc")) << "an empty entry fails";
    EXPECT_TRUE(OpenControlPanelItem("ncpa.cpl"));
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !PartnerLog("nettool.exe").empty(); }, 2400));
    // Searches for the arguments part and leaves the folder in front of the bar unchecked.
    EXPECT_NE(PartnerLog("nettool.exe")[0].find("| [--connections]"), std::string::npos) << PartnerLog("nettool.exe")[0];

    // The DDNS updater from its folder setting.
    const std::string ddns = root() + "/ddns";
    fs::create_directories(ddns);
    fs::copy_file(TestsDir() + "/quorlan-partner", ddns + "/DynUpConfig.exe");
    zyvtest::SetMachineText(kQuorlanProductKey, kDdnsFolderValue, ddns);
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        CNVRInforDlg* page = Page(sheet);
        ASSERT_NE(page, nullptr);
        // Sends the command a click on the button would send, so the page's own message handling
        // runs.
        page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NET_DDNS_SETTING, BN_CLICKED), 0);
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !PartnerLog("DynUpConfig.exe").empty(); }, 2400));
        // The updater starts in its own folder and with no arguments, so nothing follows the bar.
        EXPECT_EQ(PartnerLog("DynUpConfig.exe")[0], "start " + ddns + " |");
    }));
}

}  // namespace

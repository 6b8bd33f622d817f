// The helper programs and the discovery relay while the setup sheet runs:
// the launchers against the partner programs that stand in for the UPnP and
// camera search helpers, the records they send, the process helper's exact
// names, and the ACTi search against simulated devices in a network
// namespace.
#include <quorlan/MainFrame.h>
#include <quorlan/Pages.h>
#include <quorlan/Programs.h>
#include <quorlan/Quorlan.h>

#include <actisim/ActiSim.h>
#include <netns/NetNs.h>
#include <zyvcommon/ActiSearch.h>
#include <zyvtest/Pump.h>
#include <zyvtest/Registry.h>

#include <win/process.h>
#include <win/registry.h>
#include <win/roots.h>

#include "NvrFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class QuorlanHelpers : public QuorlanNvr {
protected:
    void SetUp() override {
        QuorlanNvr::SetUp();
        if (IsSkipped()) return;
        install_ = root() + "/install";
        fs::create_directories(install_ + "/Common");
        zyvtest::SetMachineText(kQuorlanProductKey, "InstallDir", install_);
        const std::string libs = TestsDir() + "/../bin";
        const char* old = std::getenv("LD_LIBRARY_PATH");
        setenv("LD_LIBRARY_PATH", (libs + (old ? ":" + std::string(old) : "")).c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {"Ostrabel.exe", "Pelandro.exe", "xmmc.exe", "mmc.exe"})
            while (TerminateProcessByName(name) == 0) {}
        QuorlanNvr::TearDown();
    }
    void Install(const std::string& relative) {
        fs::copy_file(TestsDir() + "/zyvtest-partner", install_ + "/" + relative, fs::copy_options::overwrite_existing);
    }
    std::string install_;
};

TEST_F(QuorlanHelpers, LaunchersStartThePartnersHiddenAndRelayTheirRecords) {
    Install("Ostrabel.exe");
    Install("Common/Pelandro.exe");
    StartSim();
    bool checked = false;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet*) {
        CDeviceAssignDlg* page = theMainFrame->m_pDeviceAssignDlg;
        ASSERT_NE(page, nullptr);
        const std::string window = std::to_string(HwndToValue(theMainFrame->GetSafeHwnd()));
        theMainFrame->StartUPnPDiscovery();
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return page->m_nDiscoveryEnds == 1; }, 2400))
            << theInstallFolder.GetString() << " " << LogLines(root() + "/partner-upnp.log").size() << " "
            << page->m_upnp.size();
        ASSERT_EQ(page->m_upnp.size(), 2u);
        EXPECT_STREQ(page->m_upnp[0].ManufacturerName, "D-Link");
        EXPECT_STREQ(page->m_upnp[1].ModelNumber, "DCS-932");
        EXPECT_NE(theMainFrame->m_hSenderWnd, HWND()) << "the sender window is kept";
        std::vector<std::string> log = LogLines(root() + "/partner-upnp.log");
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], "start " + window + " 30 show=0") << "hidden, with the frame's window and 30";

        // Again: the running copy is ended first, then the pause.
        const auto before = std::chrono::steady_clock::now();
        theMainFrame->StartUPnPDiscovery();
        EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return page->m_nDiscoveryEnds == 2; }, 2400));
        EXPECT_EQ(zyv::FindProcessesByName("Ostrabel.exe").size(), 1u) << "one copy at a time";

        theMainFrame->StartSonyCameraDiscovery();
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return page->m_sony.size() == 1; }, 2400));
        log = LogLines(root() + "/partner-camera.log");
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], "start " + window + " show=0");

        // A record of the wrong size and one of an unknown code change nothing.
        std::vector<BYTE> shortRecord(700, 0);
        COPYDATASTRUCT bad{CD_CAMERADISCOVERED, 700, shortRecord.data()};
        ::SendMessage(theMainFrame->GetSafeHwnd(), WM_COPYDATA, (WPARAM)HwndToValue(page->GetSafeHwnd()),
                      reinterpret_cast<LPARAM>(&bad));
        COPYDATASTRUCT other{32899, 0, nullptr};
        ::SendMessage(theMainFrame->GetSafeHwnd(), WM_COPYDATA, (WPARAM)HwndToValue(page->GetSafeHwnd()),
                      reinterpret_cast<LPARAM>(&other));
        EXPECT_EQ(page->m_sony.size(), 1u);
        EXPECT_EQ(page->m_nDiscoveryEnds, 2);
        ::SendMessage(theMainFrame->GetSafeHwnd(), WM_DISCOVERYEND, 0, 0);
        EXPECT_EQ(page->m_nDiscoveryEnds, 3);
        checked = true;
    }));
    EXPECT_TRUE(checked);
}

TEST_F(QuorlanHelpers, TerminateProcessByNameMatchesTheWholeName) {
    Install("xmmc.exe");
    zyv::ProcessStart s;
    s.path = install_ + "/xmmc.exe";
    HANDLE h = zyv::StartProcess(s);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return !zyv::FindProcessesByName("xmmc.exe").empty(); }, 1200));
    EXPECT_EQ(TerminateProcessByName("mmc.exe"), 2) << "a name that only contains the text is not ended";
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(TerminateProcessByName("XMMC.exe"), 2) << "the letters' case counts";
    EXPECT_EQ(TerminateProcessByName("xmmc.exe"), 0);
    EXPECT_EQ(WaitForSingleObject(h, 30000), WAIT_OBJECT_0);
    CloseHandle(h);
    EXPECT_EQ(TerminateProcessByName("xmmc.exe"), 2);
}

TEST_F(QuorlanHelpers, ActiSearchThatFindsNothingDoesNotBlockTheNext) {
    std::string why;
    auto veth = netns::VethPair::Create(&why);
    if (!veth) GTEST_SKIP() << why;
    actisim::ActiSim acti;
    actisim::Device camera;
    camera.model = "ACM4200";
    camera.address = "";
    camera.address2 = veth->Address(netns::VethPair::A);
    camera.mac = "00:0F:7C:11:22:33";
    camera.port = 8080;
    acti.AddDevice(camera);
    const DWORD oldTimeout = GetActiReceiveTimeout();
    SetActiReceiveTimeout(500);
    StartSim();
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet*) {
        CDeviceAssignDlg* page = theMainFrame->m_pDeviceAssignDlg;
        ASSERT_NE(page, nullptr);
        {
            auto inB = veth->Enter(netns::VethPair::B);
            ASSERT_TRUE(inB.ok());
            theMainFrame->StartActiDiscovery();
            EXPECT_TRUE(theMainFrame->IsActiSearchRunning());
        }
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return !theMainFrame->IsActiSearchRunning(); }, 2400));
        EXPECT_TRUE(page->m_acti.empty()) << "nobody answered";
        {
            auto inA = veth->Enter(netns::VethPair::A);
            ASSERT_TRUE(acti.Start(&why)) << why;
        }
        {
            auto inB = veth->Enter(netns::VethPair::B);
            theMainFrame->StartActiDiscovery();
        }
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return page->m_acti.size() == 1; }, 2400))
            << "the second search runs after an empty one: " << page->m_acti.size() << " results, " << acti.Requests()
            << " requests, running " << theMainFrame->IsActiSearchRunning();
        EXPECT_STREQ(page->m_acti[0].IPAddress, veth->Address(netns::VethPair::A).c_str());
        EXPECT_STREQ(page->m_acti[0].MACAddress, "00:0F:7C:11:22:33");
        EXPECT_EQ(std::string(page->m_acti[0].ModelCode, 7), "ACM4200");
        EXPECT_EQ(page->m_acti[0].Port, 8080u);
        EXPECT_EQ(acti.Requests(), 2) << "one request per receiver of the second search";
        // A search still running when the sheet closes: the page goes first,
        // the frame waits for the search before it ends.
        {
            auto inB = veth->Enter(netns::VethPair::B);
            theMainFrame->StartActiDiscovery();
        }
        EXPECT_TRUE(theMainFrame->IsActiSearchRunning());
    }));
    EXPECT_EQ(theMainFrame, nullptr);
    acti.Stop();
    SetActiReceiveTimeout(oldTimeout);
}

}  // namespace

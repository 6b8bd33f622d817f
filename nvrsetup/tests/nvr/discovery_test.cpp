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

#include "ModelCatalog.h"
#include "NvrFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, because the first getline fails at once.
// Callers therefore assert that the result is not empty before they read its first line.
std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Fixture with an install folder of its own below root(), named to the program by the InstallDir
// value. No helper is there at first: a test puts in the ones it needs with Install, and a test
// that calls it for none runs without helpers.
class QuorlanHelpers : public QuorlanNvr {
protected:
    void SetUp() override {
        QuorlanNvr::SetUp();
        // A skip in the base class only returns from the base's SetUp, so it has to be asked for
        // here before anything is built on top.
        if (IsSkipped()) return;
        install_ = root() + "/install";
        fs::create_directories(install_ + "/Common");
        zyvtest::SetMachineText(kQuorlanProductKey, "InstallDir", install_);
        // The environment is inherited by started programs, and the loader reads this variable
        // when a program starts. The libraries' folder goes in front and the previous value stays
        // behind it, separated by a colon only if there was one.
        const std::string libs = TestsDir() + "/../bin";
        const char* old = std::getenv("LD_LIBRARY_PATH");
        setenv("LD_LIBRARY_PATH", (libs + (old ? ":" + std::string(old) : "")).c_str(), 1);
    }
    void TearDown() override {
        // TerminateProcessByName returns 0 when it ended something and 2 when no process has the
        // name, so the loop repeats until no copy is left. This also catches helpers that outlive
        // the sheet, as Ostrabel.exe does in the launcher test.
        for (const char* name : {"Ostrabel.exe", "Pelandro.exe", "xmmc.exe", "mmc.exe"})
            while (TerminateProcessByName(name) == 0) {}
        QuorlanNvr::TearDown();
    }
    // The same partner program serves for each helper; the file name it is copied to decides under
    // which process name it is found later. The target's folder must exist already, and SetUp
    // makes only the install folder and Common.
    void Install(const std::string& relative) {
        fs::copy_file(TestsDir() + "/zyvtest-partner", install_ + "/" + relative, fs::copy_options::overwrite_existing);
    }
    // Set in SetUp after the skip check, without a trailing slash.
    std::string install_;
};

TEST_F(QuorlanHelpers, LaunchersStartThePartnersHiddenAndRelayTheirRecords) {
    Install("Ostrabel.exe");
    Install("Common/Pelandro.exe");
    StartSim();
    // A failed ASSERT inside the callback leaves only the callback, and RunProgram could still
    // succeed. The flag is set on the callback's last line, so checking it afterwards proves that
    // the whole body ran.
    bool checked = false;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet*) {
        CDeviceAssignDlg* page = theMainFrame->m_pDeviceAssignDlg;
        ASSERT_NE(page, nullptr);
        // The frame's handle as decimal text, the form in which the partner's log shows the
        // argument it was given.
        const std::string window = std::to_string(HwndToValue(theMainFrame->GetSafeHwnd()));
        theMainFrame->StartUPnPDiscovery();
        // The helper's records arrive as window messages, so the test must pump while it waits. It
        // waits for the end report, not for the first record, so that the count of two below is
        // final.
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return page->m_nDiscoveryEnds == 1; }, 2400))
            << theInstallFolder.GetString() << " " << LogLines(root() + "/partner-upnp.log").size() << " "
            << page->m_upnp.size();
        ASSERT_EQ(page->m_upnp.size(), 2u);
        EXPECT_STREQ(page->m_upnp[0].ManufacturerName, "D-Link");
        EXPECT_STREQ(page->m_upnp[1].ModelNumber, "DCS-932");
        EXPECT_NE(theMainFrame->m_hSenderWnd, HWND()) << "the sender window is kept";
        // The partner logs its start before anything else, so entry 0 holds the arguments and the
        // show state; 0 is SW_HIDE.
        std::vector<std::string> log = LogLines(root() + "/partner-upnp.log");
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], "start " + window + " 30 show=0") << "hidden, with the frame's window and 30";

        // Again: the running copy is ended first, then the pause.
        const auto before = std::chrono::steady_clock::now();
        theMainFrame->StartUPnPDiscovery();
        // The pause lies inside the call itself, so the time measured around it must reach the
        // default of 500 ms. The filter test sets this pause to 0 and has to put it back for this
        // check to hold.
        EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
        // The counter runs on across searches: 1 after the first, 2 after this one.
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return page->m_nDiscoveryEnds == 2; }, 2400));
        EXPECT_EQ(zyv::FindProcessesByName("Ostrabel.exe").size(), 1u) << "one copy at a time";

        theMainFrame->StartSonyCameraDiscovery();
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return page->m_sony.size() == 1; }, 2400));
        log = LogLines(root() + "/partner-camera.log");
        ASSERT_FALSE(log.empty());
        // The camera helper gets the window only; the 30 of the UPnP helper is missing from its
        // start line.
        EXPECT_EQ(log[0], "start " + window + " show=0");

        // A record of the wrong size and one of an unknown code change nothing.
        std::vector<BYTE> shortRecord(700, 0);
        // The code is a known one, so only the size of 700 bytes can be the reason for dropping
        // this record. SendMessage returns after the frame has handled it, so the checks below
        // need no pumping.
        COPYDATASTRUCT bad{CD_CAMERADISCOVERED, 700, shortRecord.data()};
        ::SendMessage(theMainFrame->GetSafeHwnd(), WM_COPYDATA, (WPARAM)HwndToValue(page->GetSafeHwnd()),
                      reinterpret_cast<LPARAM>(&bad));
        // An unknown code with no data at all: size 0 and a null pointer.
        COPYDATASTRUCT other{32899, 0, nullptr};
        ::SendMessage(theMainFrame->GetSafeHwnd(), WM_COPYDATA, (WPARAM)HwndToValue(page->GetSafeHwnd()),
                      reinterpret_cast<LPARAM>(&other));
        EXPECT_EQ(page->m_sony.size(), 1u);
        EXPECT_EQ(page->m_nDiscoveryEnds, 2);
        ::SendMessage(theMainFrame->GetSafeHwnd(), WM_DISCOVERYEND, 0, 0);
        // The end message counts by itself, with no search behind it: 2 becomes 3.
        EXPECT_EQ(page->m_nDiscoveryEnds, 3);
        // The camera helper must still run at this point, or finding it gone after the sheet
        // closes would prove nothing.
        EXPECT_EQ(zyv::FindProcessesByName("Pelandro.exe").size(), 1u);
        // The helper that reported last shows no window (it is gone): the
        // camera search helper is ended when the page closes.
        theMainFrame->m_hSenderWnd = HwndFromValue(0x7ffffff0u);
        checked = true;
    }));
    EXPECT_TRUE(checked);
    // RunProgram has returned, so the sheet and its page are closed by now.
    EXPECT_TRUE(zyv::FindProcessesByName("Pelandro.exe").empty()) << "ended with the page";
    EXPECT_EQ(zyv::FindProcessesByName("Ostrabel.exe").size(), 1u) << "the UPnP helper is not";
}

TEST_F(QuorlanHelpers, TerminateProcessByNameMatchesTheWholeName) {
    Install("xmmc.exe");
    zyv::ProcessStart s;
    s.path = install_ + "/xmmc.exe";
    // The handle is kept so that the test can ask about this very process, independently of the
    // search by name.
    HANDLE h = zyv::StartProcess(s);
    ASSERT_NE(h, nullptr);
    // The process may not be listed under its name right after the start; ending it by name before
    // that would report 2 for the wrong reason.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return !zyv::FindProcessesByName("xmmc.exe").empty(); }, 1200));
    // "mmc.exe" is the tail of "xmmc.exe", so a comparison by substring would end the wrong
    // program here. The result 2 means that no process matched.
    EXPECT_EQ(TerminateProcessByName("mmc.exe"), 2) << "a name that only contains the text is not ended";
    // A wait of 0 only polls: WAIT_TIMEOUT says that the process is still running.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(TerminateProcessByName("XMMC.exe"), 2) << "the letters' case counts";
    EXPECT_EQ(TerminateProcessByName("xmmc.exe"), 0);
    // The end of a process may complete after the call that asked for it, hence a real wait of up
    // to 30 seconds.
    EXPECT_EQ(WaitForSingleObject(h, 30000), WAIT_OBJECT_0);
    CloseHandle(h);
    EXPECT_EQ(TerminateProcessByName("xmmc.exe"), 2);
}

TEST_F(QuorlanHelpers, ActiSearchThatFindsNothingDoesNotBlockTheNext) {
    std::string why;
    // The simulated camera lives at end A and the program searches from end B, so the search
    // reaches no real network. Where the pair cannot be created, the test is skipped with the
    // reason.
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
    // The timeout is a program-wide setting. It is lowered so that a search without answers ends
    // soon, and the old value is put back on the last line.
    const DWORD oldTimeout = GetActiReceiveTimeout();
    SetActiReceiveTimeout(500);
    StartSim();
    // The camera reports "ACM4200" while the catalog row says "[ACTi] ACM-4200". The label
    // expected further down is the catalog's spelling, so the row must be there before the program
    // starts.
    Exec(Setup(), "INSERT INTO DeviceModel (ID, DeviceModelID, Name, NumberOfCameras) VALUES (1, " +
                      std::to_string(devtest::ModelId(14, 2)) + ", '[ACTi] ACM-4200', 1)");
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet*) {
        CDeviceAssignDlg* page = theMainFrame->m_pDeviceAssignDlg;
        ASSERT_NE(page, nullptr);
        // SetCurSel sends no CBN_SELCHANGE, so this sets the filter without starting a search; the
        // test starts each search itself.
        static_cast<CComboBox*>(page->GetDlgItem(IDC_ASSIGN_VENDOR))->SetCurSel(kFilterActi);
        {
            // The guard holds the namespace for this block only. The search must be started inside
            // the block to go out at end B, while the pumping afterwards runs outside it.
            auto inB = veth->Enter(netns::VethPair::B);
            ASSERT_TRUE(inB.ok());
            theMainFrame->StartActiDiscovery();
            EXPECT_TRUE(theMainFrame->IsActiSearchRunning());
        }
        // The simulator has not been started yet, so the first search surely gets no answer. The
        // running state must clear by itself, or the next start would be blocked.
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return !theMainFrame->IsActiSearchRunning(); }, 2400));
        EXPECT_TRUE(page->m_arrFound.empty()) << "nobody answered";
        {
            // The simulator is started from within end A, so that it listens on the camera's side
            // of the pair.
            auto inA = veth->Enter(netns::VethPair::A);
            ASSERT_TRUE(acti.Start(&why)) << why;
        }
        {
            auto inB = veth->Enter(netns::VethPair::B);
            theMainFrame->StartActiDiscovery();
        }
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return page->m_arrFound.size() == 1; }, 2400))
            << "the second search runs after an empty one: " << page->m_arrFound.size() << " rows, "
            << acti.Requests() << " requests, running " << theMainFrame->IsActiSearchRunning();
        EXPECT_STREQ(page->m_arrFound[0].Address, veth->Address(netns::VethPair::A).c_str());
        EXPECT_STREQ(page->m_arrFound[0].MAC, "00:0F:7C:11:22:33");
        EXPECT_STREQ(page->m_arrFound[0].Label, "[ACTi] ACM-4200");
        EXPECT_EQ(page->m_arrFound[0].Port, 8080);
        EXPECT_FALSE(page->IsDiscoveryBusy()) << "under \"ACTi\" the results end the busy state";
        // The simulator was not up during the first search, so its count holds the second search's
        // requests alone.
        EXPECT_EQ(acti.Requests(), 2) << "one request per receiver of the second search";
        // A search still running when the sheet closes: the page goes first,
        // the frame waits for the search before it ends.
        {
            auto inB = veth->Enter(netns::VethPair::B);
            theMainFrame->StartActiDiscovery();
        }
        // The callback ends with the search still running on purpose; the sheet then closes on top
        // of it.
        EXPECT_TRUE(theMainFrame->IsActiSearchRunning());
    }));
    // The frame is gone once RunProgram returns, so nothing after this line may use it.
    EXPECT_EQ(theMainFrame, nullptr);
    acti.Stop();
    SetActiReceiveTimeout(oldTimeout);
}

// The KT&C bridge control as a stand-in: a search reports one device by its
// event 9 (and a record too short, which is dropped).
class KtncStandIn : public zyv::HostedControl {
public:
    // The frame creates the control through Make and the test never holds the object, so the calls
    // are collected in a list shared by all instances. It outlives a test, so a test clears it
    // before use.
    static std::vector<DISPID>& Calls() {
        static std::vector<DISPID> calls;
        return calls;
    }
    static std::unique_ptr<zyv::HostedControl> Make(REFCLSID) { return std::make_unique<KtncStandIn>(); }
    // Only start and stop are known; other ids return false and are not recorded. The events are
    // fired from inside the start call, so the receiver gets them before Invoke has returned.
    bool Invoke(DISPID id, WORD, const std::vector<zyv::HostedValue>&, zyv::HostedValue* result) override {
        if (id != KTNC_START_DISCOVERY && id != KTNC_STOP_DISCOVERY) return false;
        Calls().push_back(id);
        if (result) result->vt = VT_I4;
        if (id == KTNC_START_DISCOVERY) {
            zyv::HostedValue record;
            record.vt = VT_ARRAY | VT_UI1;
            // The zero fill also ends the strings: the copies below take the characters only, such
            // as 7 for "KNC-100", without a terminator.
            record.bytes.assign(KTNC_RECORD_SIZE, 0);
            std::memcpy(record.bytes.data(), "KNC-100", 7);
            std::memcpy(record.bytes.data() + KTNC_RECORD_ADDRESS, "10.0.0.10", 9);
            const LONG port = 8000;
            std::memcpy(record.bytes.data() + KTNC_RECORD_PORT, &port, 4);
            std::memcpy(record.bytes.data() + KTNC_RECORD_MAC, "00-1C-63-01-02-03", 17);
            zyv::HostedValue cut = record;
            // The copy stops exactly where the MAC would begin: name, address and port are in
            // place, only the length is wrong. It is fired first, so a receiver that took it would
            // end up with a row too many.
            cut.bytes.resize(KTNC_RECORD_MAC);
            Fire(KTNC_DEVICE_FOUND, {cut});
            Fire(KTNC_DEVICE_FOUND, {record});
        }
        return true;
    }
};

// The found-device list as the relay fills it: the vendor filter, the
// duplicate and catalog tests, the count label, the busy bar and the
// buttons. Searches of the filters used here start no network traffic (no
// helper programs are installed, the KT&C control is absent).
TEST_F(QuorlanHelpers, FoundDeviceListFollowsTheFilter) {
    StartSim();
    devtest::SeedModelCatalog([&](const std::string& sql) { Exec(Setup(), sql); });
    long id = 900;
    for (const char* name : {"[Axis] P1343", "[Sony] SNC-RZ25", "[KT&C] KNC-100", "[Weskomar] WSK-i2110C"}) {
        // The id is raised before the model number is made from it: the first row gets 901 and
        // 100901, the fourth 904 and 100904.
        const std::string row = std::to_string(++id), model = std::to_string(id + 100000);
        Exec(Setup(), "INSERT INTO DeviceModel (ID, DeviceModelID, Name, NumberOfCameras) VALUES (" + row + ", " +
                          model + ", '" + name + "', 1)");
    }
    SetHelperRestartPause(0);
    zyv::RegisterHostedControl(CLSID_KtncNcbridgeaCtrl, &KtncStandIn::Make);
    KtncStandIn::Calls().clear();
    // The brand's model names are an installation setting.
    EXPECT_STREQ(NormalizeOemModelName("WSKI4100"), "WSK-i4100");
    zyvtest::SetMachineText(kQuorlanProductKey, "OemModelNames", "ABC-i100C, ABC-i200");
    zyvtest::SetMachineText(kQuorlanProductKey, "OemModelNamesShortC", "ABC-i100C");
    // The name given lacks both the hyphen and the final C. It is found because ABC-i100C also
    // stands in the second list, whose names match without their C.
    EXPECT_STREQ(NormalizeOemModelName("ABCI100"), "ABC-i100C");
    // Here the hyphen is present and only the letter's case differs.
    EXPECT_STREQ(NormalizeOemModelName("ABC-I200"), "ABC-i200");
    // The installation's list replaces the built-in one: the name that was converted above now
    // comes back unchanged.
    EXPECT_STREQ(NormalizeOemModelName("WSKI4100"), "WSKI4100");
    // Both settings are emptied before the program runs, since the Weskomar step below needs
    // "WSKI2110" to be turned into the catalog's name.
    zyvtest::SetMachineText(kQuorlanProductKey, "OemModelNames", "");
    zyvtest::SetMachineText(kQuorlanProductKey, "OemModelNamesShortC", "");
    bool checked = false;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
        CDeviceAssignDlg* page = theMainFrame->m_pDeviceAssignDlg;
        ASSERT_NE(page, nullptr);
        const HWND frame = theMainFrame->GetSafeHwnd();
        auto enabled = [&](UINT control) { return page->GetDlgItem(static_cast<int>(control))->IsWindowEnabled() != 0; };
        auto label = [&] {
            CString s;
            page->GetDlgItemText(IDC_ASSIGN_DEVICE_COUNT, s);
            return std::string(s.GetString());
        };
        // SendMessage returns only after the frame has handled the record, so local records may be
        // passed and the result checked on the next line. The cast is needed because
        // COPYDATASTRUCT takes a pointer to non-const data.
        auto send = [&](ULONG_PTR code, const void* record, DWORD size) {
            COPYDATASTRUCT cd{code, size, const_cast<void*>(record)};
            ::SendMessage(frame, WM_COPYDATA, (WPARAM)HwndToValue(page->GetSafeHwnd()), reinterpret_cast<LPARAM>(&cd));
        };
        // Setting the selection from code sends no notification, so the CBN_SELCHANGE that a
        // user's choice would cause is sent by hand. Without it the page would not react to the
        // new filter.
        auto filter = [&](int index) {
            auto* box = static_cast<CComboBox*>(page->GetDlgItem(IDC_ASSIGN_VENDOR));
            box->SetCurSel(index);
            page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ASSIGN_VENDOR, CBN_SELCHANGE),
                              static_cast<LPARAM>(HwndToValue(box->GetSafeHwnd())));
        };
        auto upnp = [](const char* maker, const char* model, const char* serial) {
            tagUPnPDeviceInfo r{};
            std::snprintf(r.ManufacturerName, sizeof r.ManufacturerName, "%s", maker);
            std::snprintf(r.ModelName, sizeof r.ModelName, "%s", model);
            std::snprintf(r.PresentationURL, sizeof r.PresentationURL, "http://10.0.0.5:8080/");
            std::snprintf(r.SerialNumber, sizeof r.SerialNumber, "%s", serial);
            return r;
        };
        // After the first fill the filter and the view mode are open; the
        // filter stands at "None", "Refresh" waits for a search's end.
        auto* vendors = static_cast<CComboBox*>(page->GetDlgItem(IDC_ASSIGN_VENDOR));
        ASSERT_EQ(vendors->GetCount(), kFilterCount);
        EXPECT_EQ(vendors->GetCurSel(), kFilterNone);
        EXPECT_TRUE(enabled(IDC_ASSIGN_VENDOR));
        EXPECT_TRUE(enabled(IDC_ASSIGN_DEVICE_VIEW));
        EXPECT_FALSE(enabled(IDC_ASSIGN_REFRESH));
        EXPECT_EQ(label(), "");

        // Under "None" only a search result is taken.
        const tagUPnPDeviceInfo axis = upnp("AXIS", "AXIS P1343 Camera", "00:40:8C:1A:2B:3C");
        send(CD_UPNPDEVICE, &axis, sizeof axis);
        EXPECT_TRUE(page->m_arrFound.empty());
        tagSearchResultInfo search{};
        std::snprintf(search.IPAddress, sizeof search.IPAddress, "10.0.0.4");
        std::snprintf(search.Name, sizeof search.Name, "AXIS Q7401 - 00408C112233");
        std::snprintf(search.SerialNumber, sizeof search.SerialNumber, "00408C112233");
        send(CD_SEARCHRESULT, &search, sizeof search);
        ASSERT_EQ(page->m_arrFound.size(), 1u) << "a search result needs no catalog row";
        EXPECT_EQ(label(), " 1 Item");
        // A free channel and a found device open "Assign".
        page->SelectChannel(0);
        EXPECT_FALSE(enabled(IDC_ASSIGN_ASSIGN));
        // Writing the index alone does not update the buttons; the message that follows makes the
        // page look at the selection again.
        page->m_nSelectedDevice = 0;
        page->SendMessage(WM_ASSIGN_DEVICESELECTED);
        EXPECT_TRUE(enabled(IDC_ASSIGN_ASSIGN));

        // "Axis": the list is emptied, the busy bar sweeps until the search ends.
        filter(kFilterAxis);
        EXPECT_TRUE(page->m_arrFound.empty());
        EXPECT_EQ(label(), "");
        EXPECT_FALSE(enabled(IDC_ASSIGN_ASSIGN)) << "the found device is gone";
        EXPECT_TRUE(page->IsDiscoveryBusy());
        EXPECT_FALSE(enabled(IDC_ASSIGN_REFRESH));
        // The style bit tells the control's own state. IsWindowVisible would also depend on the
        // windows above it.
        EXPECT_TRUE((page->GetDlgItem(IDC_ASSIGN_BUSY)->GetStyle() & WS_VISIBLE));
        EXPECT_FALSE((page->GetDlgItem(IDC_ASSIGN_DEVICE_COUNT)->GetStyle() & WS_VISIBLE));
        // The sweep may already have begun, so progress is measured from the current position and
        // not from zero.
        const int start = page->BusyBarPosition();
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return page->BusyBarPosition() >= start + 4; }, 2400));
        // Five records follow and one row must remain. The first makes the row and the second
        // repeats it; the third has the same MAC in another spelling, the fourth a model not in
        // the catalog, the fifth another vendor.
        send(CD_UPNPDEVICE, &axis, sizeof axis);
        send(CD_UPNPDEVICE, &axis, sizeof axis);
        // The same MAC without separators: 00:40:8C:1A:2B:3C and 00408C1A2B3C must count as one
        // device.
        const tagUPnPDeviceInfo colons = upnp("Axis", "AXIS P1343", "00408C1A2B3C");
        send(CD_UPNPDEVICE, &colons, sizeof colons);
        // The MAC ends in 3D, and the next record's in 3E, so neither can be dropped as a
        // duplicate; the catalog and the vendor test must do it.
        const tagUPnPDeviceInfo unknown = upnp("AXIS", "AXIS X9", "00408C1A2B3D");
        send(CD_UPNPDEVICE, &unknown, sizeof unknown);
        const tagUPnPDeviceInfo cnb = upnp("CNB", "M-9", "00408C1A2B3E");
        send(CD_UPNPDEVICE, &cnb, sizeof cnb);
        ASSERT_EQ(page->m_arrFound.size(), 1u) << "one row a MAC, a catalog model, the filter's vendor";
        // "AXIS P1343 Camera" was reported; the row shows the catalog's name.
        EXPECT_STREQ(page->m_arrFound[0].Label, "[Axis] P1343");
        EXPECT_STREQ(page->m_arrFound[0].Address, "10.0.0.5");
        EXPECT_EQ(page->m_arrFound[0].Port, 8080);
        EXPECT_EQ(label(), " 1 Item");
        // The end record has no data. It stops the busy state, which swaps the bar for the count
        // label and opens "Refresh" again.
        send(CD_UPNPSEARCHEND, nullptr, 0);
        EXPECT_FALSE(page->IsDiscoveryBusy());
        EXPECT_TRUE(enabled(IDC_ASSIGN_REFRESH));
        EXPECT_TRUE((page->GetDlgItem(IDC_ASSIGN_DEVICE_COUNT)->GetStyle() & WS_VISIBLE));
        EXPECT_FALSE((page->GetDlgItem(IDC_ASSIGN_BUSY)->GetStyle() & WS_VISIBLE));
        tagDiscoveredCameraInfo sony{};
        std::snprintf(sony.IPAddress, sizeof sony.IPAddress, "10.0.0.9");
        std::snprintf(sony.ModelName, sizeof sony.ModelName, "SNC-RZ25");
        std::snprintf(sony.MACAddress, sizeof sony.MACAddress, "08-00-46-11-22-33");
        // This model is in the catalog, so only the filter can keep it out. The same record is
        // accepted once the filter stands at "Sony".
        send(CD_CAMERADISCOVERED, &sony, sizeof sony);
        tagKtncDeviceInfo ktnc{};
        std::snprintf(ktnc.Name, sizeof ktnc.Name, "KNC-100");
        std::snprintf(ktnc.Address, sizeof ktnc.Address, "10.0.0.10");
        std::snprintf(ktnc.MAC, sizeof ktnc.MAC, "00-1C-63-01-02-03");
        page->AddKtncDevice(ktnc);
        EXPECT_EQ(page->m_arrFound.size(), 1u) << "other sources are not taken under \"Axis\"";

        // "Sony" and "KT&C" run without the busy bar.
        filter(kFilterSony);
        EXPECT_FALSE(page->IsDiscoveryBusy());
        EXPECT_TRUE(enabled(IDC_ASSIGN_REFRESH));
        send(CD_CAMERADISCOVERED, &sony, sizeof sony);
        std::snprintf(sony.ModelName, sizeof sony.ModelName, "SNC-XX");
        // A new MAC, so that the record is refused for its unknown model and not as a duplicate.
        std::snprintf(sony.MACAddress, sizeof sony.MACAddress, "08-00-46-11-22-34");
        send(CD_CAMERADISCOVERED, &sony, sizeof sony);
        ASSERT_EQ(page->m_arrFound.size(), 1u);
        EXPECT_STREQ(page->m_arrFound[0].Label, "[Sony] SNC-RZ25");
        // The record came with dashes; the list keeps MACs with colons.
        EXPECT_STREQ(page->m_arrFound[0].MAC, "08:00:46:11:22:33");
        // "KT&C": the frame's control stops and starts its search; its
        // event hands the device.
        filter(kFilterKtnc);
        // The comparison covers the whole list since it was cleared, so it also shows that the
        // filters chosen before did not call the control. The stop comes before the start.
        EXPECT_EQ(KtncStandIn::Calls(), (std::vector<DISPID>{KTNC_STOP_DISCOVERY, KTNC_START_DISCOVERY}));
        ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !page->m_arrFound.empty(); }, 2400));
        // This has the MAC of the device that the control has just reported, so no second row may
        // appear.
        page->AddKtncDevice(ktnc);
        ASSERT_EQ(page->m_arrFound.size(), 1u) << "the short record is dropped, the same MAC listed once";
        EXPECT_STREQ(page->m_arrFound[0].Label, "[KT&C] KNC-100");
        // The port comes from the control's event; the record added by hand sets none.
        EXPECT_EQ(page->m_arrFound[0].Port, 8000);
        EXPECT_EQ(label(), "") << "the KT&C adder leaves the label";
        filter(kFilterWeskomar);
        // The name passes through the model name conversion first: "WSKI2110" becomes
        // "WSK-i2110C", which the catalog holds with the vendor in front.
        const tagUPnPDeviceInfo wesko = upnp("Weskomar", "WSKI2110", "0011223344CC");
        send(CD_UPNPDEVICE, &wesko, sizeof wesko);
        ASSERT_EQ(page->m_arrFound.size(), 1u);
        EXPECT_STREQ(page->m_arrFound[0].Label, "[Weskomar] WSK-i2110C");

        // "Large Icon" gives the lists 32 by 32 images.
        auto iconSize = [](CCellListCtrl& list) {
            int cx = 0, cy = 0;
            CImageList* images = list.GetImageList(LVSIL_SMALL);
            if (images) ImageList_GetIconSize(*images, &cx, &cy);
            return cx;
        };
        // The width before the switch, so that the 32 below is shown to come from the view mode; a
        // list without images would give 0.
        EXPECT_EQ(iconSize(page->m_listDevices), 17);
        for (UINT box : {IDC_ASSIGN_DEVICE_VIEW, IDC_ASSIGN_CAMERA_VIEW}) {
            auto* combo = static_cast<CComboBox*>(page->GetDlgItem(static_cast<int>(box)));
            // Entry 1 is "Large Icon". As with the filter, the notification has to be sent by hand
            // after it.
            combo->SetCurSel(1);
            page->SendMessage(WM_COMMAND, MAKEWPARAM(box, CBN_SELCHANGE),
                              static_cast<LPARAM>(HwndToValue(combo->GetSafeHwnd())));
        }
        EXPECT_EQ(iconSize(page->m_listDevices), 32);
        EXPECT_EQ(iconSize(page->m_listCameras), 32);
        // For a look: grabbed into $ZYV_DEVICE_PNG_DIR when set.
        if (const char* dir = std::getenv("ZYV_DEVICE_PNG_DIR"))
            EXPECT_TRUE(zyv::GrabWindowToPng(sheet->GetSafeHwnd(), (std::string(dir) + "/found-large.png").c_str()));
        checked = true;
    }));
    // The pause and the control's registration are program-wide and would carry over into tests
    // run later in the same process, so both are put back here.
    SetHelperRestartPause(500);
    zyv::RegisterHostedControl(CLSID_KtncNcbridgeaCtrl, nullptr);
    EXPECT_TRUE(checked);
}

}  // namespace

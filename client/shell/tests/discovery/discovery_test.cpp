// The finders the frame relays: ACTi discovery against simulated devices and
// the LAN recorder search against the simulated NVR, each inside a pair of
// private network namespaces (nothing is broadcast beyond them), and the
// hosted discovery controls with a scripted control object.
#include "PartnerFixture.h"

#include <actisim/ActiSim.h>
#include <netns/NetNs.h>
#include <nvrsim/NvrSim.h>
#include <shell/ActiSearch.h>
#include <wendabri/Wendabri.h>

#include <mfc/ctlsite.h>
#include <mfc/msgbox.h>

#include <cstring>

using shelltest::PumpUntil;

namespace {

std::string Hex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back((char)std::stoi(hex.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// A reply to port 6005 written byte by byte from the wire format: header,
// then a 256-byte payload with the model code at 24, addresses at 32 and 48,
// the MAC at 80 and the port at 148.
std::string LongReplyFixture() {
    std::string r = Hex("41 43 54 69  00 00 00 00  00 01 00 00");  // "ACTi", -, 256
    std::string payload(256, '\0');
    payload.replace(24, 8, Hex("54 43 4D 34 33 30 31 00"));                              // "TCM4301"
    payload.replace(32, 10, Hex("31 30 2E 30 2E 30 2E 39 39 00"));                       // "10.0.0.99"
    payload.replace(48, 10, Hex("31 30 2E 32 33 31 2E 37 2E 32"));                       // "10.231.7.2"
    payload.replace(80, 17, Hex("30 30 30 46 37 43 30 31 30 32 30 33 00 00 00 00 00"));  // "000F7C010203"
    payload.replace(148, 2, Hex("90 1F"));                                               // 8080
    return r + payload;
}

class NetFixture : public shelltest::FrameFixture {
protected:
    void SetUp() override {
        shelltest::FrameFixture::SetUp();
        std::string why;
        net = netns::VethPair::Create(&why);
        if (!net) GTEST_SKIP() << "cannot make private network namespaces here: " << why;
        SetActiReceiveTimeout(2000);
    }
    void TearDown() override {
        SetActiReceiveTimeout(3000);
        shelltest::FrameFixture::TearDown();
    }
    std::unique_ptr<netns::VethPair> net;
};

class ActiSearchTest : public NetFixture {
protected:
    bool StartSim(std::string* why) {
        auto inB = net->Enter(netns::VethPair::B);
        return inB.ok() && sim.Start(why);
    }
    actisim::ActiSim sim;
};

TEST_F(ActiSearchTest, RepliesOnBothPortsBecomeDeviceRecordsInOrder) {
    sim.AddRawReply(6005, LongReplyFixture());
    actisim::Device server;
    server.model = "ACD2100";
    server.address2 = "10.231.7.20";  // the preferred address field is empty
    server.mac = "00:0F:7C:AA:BB:CC";
    server.port = 6002;
    server.answerLong = false;
    server.answerShort = true;
    sim.AddDevice(server);
    sim.AddRawReply(6005, "ACTi but not a reply");
    sim.AddRawReply(6006, Hex("41 43 54 69 00 00 00 00 00 01 00 00") + std::string(164, 'x'));  // wrong length
    std::string why;
    ASSERT_TRUE(StartSim(&why)) << why;

    auto inA = net->Enter(netns::VethPair::A);
    std::unique_ptr<tagActiSearchResult[]> results(new tagActiSearchResult[ACTI_MAX_RESULTS]);
    int count = -1;
    EXPECT_EQ(SearchActiDevices(results.get(), ACTI_MAX_RESULTS, &count), count);
    EXPECT_EQ(sim.Requests(), 2);
    // The first request's 6005 reply; the 6006 replies to both requests.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::string(results[0].Tag, 4), "6005");
    EXPECT_EQ(std::string(results[1].Tag, 4), "6006");
    EXPECT_EQ(std::string(results[2].Tag, 4), "6006");

    tagActiDeviceInfo info;
    MakeActiDeviceInfo(results[0], &info);
    EXPECT_STREQ(info.IPAddress, "10.231.7.2");
    EXPECT_STREQ(info.MACAddress, "000F7C010203");
    EXPECT_EQ(std::string(info.ModelCode, 7), "TCM4301");
    EXPECT_EQ(info.Port, 8080u);
    MakeActiDeviceInfo(results[1], &info);
    EXPECT_STREQ(info.IPAddress, "10.231.7.20");
    EXPECT_STREQ(info.MACAddress, "00:0F:7C:AA:BB:CC");
    EXPECT_EQ(info.Port, 6002u);
    // A short payload is followed by zeros.
    for (int i = ACTI_SHORT_PAYLOAD; i < 256; ++i) ASSERT_EQ(results[1].Payload[i], 0) << i;
}

TEST_F(ActiSearchTest, MoreRepliesThanTheResultTableHoldsStopAtItsEnd) {
    for (int i = 0; i < 400; ++i) {
        actisim::Device d;
        d.model = "KCM5111";
        d.address = "10.231.7." + std::to_string(i % 250);
        d.mac = std::to_string(i);
        sim.AddDevice(d);
    }
    sim.SetPacing(25, 5000);
    std::string why;
    ASSERT_TRUE(StartSim(&why)) << why;
    auto inA = net->Enter(netns::VethPair::A);
    std::unique_ptr<tagActiSearchResult[]> results(new tagActiSearchResult[ACTI_MAX_RESULTS]);
    int count = 0;
    SearchActiDevices(results.get(), ACTI_MAX_RESULTS, &count);
    EXPECT_EQ(count, ACTI_MAX_RESULTS);
    // A caller's smaller table is respected too.
    SearchActiDevices(results.get(), 10, &count);
    EXPECT_EQ(count, 10);
}

TEST_F(ActiSearchTest, FramesThreadHandsTheRecordsToTheDeviceManagerOnce) {
    actisim::Device cam;
    cam.model = "ACM4200";
    cam.address = "10.231.7.2";
    cam.mac = "00:0F:7C:00:00:01";
    cam.port = 80;
    sim.AddDevice(cam);
    std::string why;
    ASSERT_TRUE(StartSim(&why)) << why;
    auto inA = net->Enter(netns::VethPair::A);
    OpenDeviceManager("ACTi", {{"[ACTi] ACM-4200", 0x30400}});

    frame->StartActiDiscoveryThread();
    ASSERT_NE(frame->m_hActiSearchThread, nullptr);
    // A second request while a search runs: the handle is let go and a new
    // thread finds the search busy and ends without results.
    ASSERT_TRUE(PumpUntil([&] { return frame->m_lActiSearchBusy == 1; }));
    frame->CloseActiDiscoveryThread();
    frame->StartActiDiscoveryThread();
    ASSERT_TRUE(PumpUntil([&] { return frame->m_lActiThreads == 0 && !manager->DiscoveryList().empty(); }));
    PumpUntil([] { return false; }, 4);
    ASSERT_EQ(manager->DiscoveryList().size(), 1u);
    const tagDiscoveredDevice& found = manager->DiscoveryList()[0];
    EXPECT_STREQ(found.Label, "[ACTi] ACM-4200");
    EXPECT_EQ(found.ModelID, 0x30400);
    EXPECT_STREQ(found.IPAddress, "10.231.7.2");
    EXPECT_STREQ(found.MACAddress, "00:0F:7C:00:00:01");
    EXPECT_EQ(found.Port, 80);
    // The device manager took the array and let the handle go.
    EXPECT_EQ(frame->m_hActiSearchThread, nullptr);
    int left = -1;
    EXPECT_EQ(frame->TakeActiSearchResults(&left), nullptr);
    EXPECT_EQ(left, 0);

    // Without the device manager a search leaves nothing behind.
    frame->m_pDialogDeviceManager = nullptr;
    frame->StartActiDiscoveryThread();
    ASSERT_TRUE(PumpUntil([&] { return frame->m_lActiThreads == 0; }));
    EXPECT_EQ(frame->TakeActiSearchResults(&left), nullptr);
}

class RecorderSearchTest : public NetFixture {};

TEST_F(RecorderSearchTest, EverySearchOfTheRunFindsTheRecorder) {
    nvrsim::NvrSimConfig cfg;
    cfg.address = net->Address(netns::VethPair::B);
    cfg.discoveryAddress = "0.0.0.0";
    cfg.discoveryPort = 12345;
    cfg.channelCount = 4;
    cfg.mac = "00:0B:0C:0D:0E:0F";
    cfg.modelCode = 0x1000800;  // the maker's family
    nvrsim::NvrSim nvr(cfg);
    std::string why;
    {
        auto inB = net->Enter(netns::VethPair::B);
        ASSERT_TRUE(nvr.Start(&why)) << why;
    }
    auto inA = net->Enter(netns::VethPair::A);
    OpenDeviceManager("Zyvora", {{"[Zyvora] NVR-4", 0x1000800}});
    ASSERT_EQ(frame->CreateRecorderSearch(), 1);
    frame->m_pRecorderSearch->SetCompletionDelay(2000);
    for (size_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Each search starts over with an empty list; its end stops the busy bar.
        manager->StartDiscovery();
        EXPECT_TRUE(manager->IsBusy());
        ASSERT_TRUE(PumpUntil([&] { return !manager->IsBusy(); }));
        ASSERT_EQ(manager->DiscoveryList().size(), 1u);
        const tagDiscoveredDevice& found = manager->DiscoveryList().back();
        EXPECT_STREQ(found.MACAddress, "00:0B:0C:0D:0E:0F");
        EXPECT_STREQ(found.Label, "[Zyvora] NVR-4");
        EXPECT_STREQ(found.Name, "NVR-4 - 000B0C0D0E0F");
        EXPECT_STREQ(found.IPAddress, cfg.address.c_str());
    }
    // The maker's second recorder brand runs the same search, and its end
    // stops the busy bar as well (not only the time-out, five minutes on).
    manager->SetManufacturer("Ferrowyn");
    manager->StartDiscovery();
    EXPECT_TRUE(manager->IsBusy());
    ASSERT_TRUE(PumpUntil([&] { return !manager->IsBusy(); }));
    ASSERT_EQ(manager->DiscoveryList().size(), 1u);
    EXPECT_STREQ(manager->DiscoveryList()[0].MACAddress, "00:0B:0C:0D:0E:0F");
    CString count;
    manager->GetDlgItem(IDC_DM_COUNT)->GetWindowText(count);
    EXPECT_STREQ(count, " 1 Item");
    EXPECT_TRUE(manager->GetDlgItem(IDC_DM_REFRESH)->IsWindowEnabled());
    manager->SetManufacturer("Zyvora");
    // A second answer of the same recorder is listed once.
    frame->StartNvrSearch();
    ASSERT_TRUE(PumpUntil([&] { return nvr.Stats().discoveryAnswers == 4; }));
    PumpUntil([] { return false; }, 10);
    EXPECT_EQ(manager->DiscoveryList().size(), 1u);
    // An answer while the device manager is closed is dropped.
    frame->m_pDialogDeviceManager = nullptr;
    frame->StartNvrSearch();
    ASSERT_TRUE(PumpUntil([&] { return nvr.Stats().discoveryAnswers == 5; }));
    PumpUntil([] { return false; }, 10);
    EXPECT_EQ(manager->DiscoveryList().size(), 1u);
    frame->StopNvrSearch();
    nvr.Stop();
}

// ---- hosted controls ---------------------------------------------------------------

struct ScriptedControl : zyv::HostedControl {
    static std::vector<std::pair<DISPID, std::vector<zyv::HostedValue>>>* calls;
    static LONG initResult;
    bool Invoke(DISPID id, WORD, const std::vector<zyv::HostedValue>& args, zyv::HostedValue* result) override {
        calls->push_back({id, args});
        result->vt = VT_I4;
        result->l = id == 4 ? initResult : 1;
        return true;
    }
    static std::unique_ptr<zyv::HostedControl> Make(REFCLSID) { return std::make_unique<ScriptedControl>(); }
};
std::vector<std::pair<DISPID, std::vector<zyv::HostedValue>>>* ScriptedControl::calls = nullptr;
LONG ScriptedControl::initResult = 0;

class ControlsTest : public shelltest::FrameFixture {
protected:
    void TearDown() override {
        zyv::RegisterHostedControl(CLSID_SfiDiscoveryNeCtrl, nullptr);
        zyv::RegisterHostedControl(CLSID_STWNetFinder, nullptr);
        shelltest::FrameFixture::TearDown();
    }
    std::vector<std::pair<DISPID, std::vector<zyv::HostedValue>>> calls;
};

zyv::HostedValue Text(const char* s) { return {VT_BSTR, 0, s}; }
zyv::HostedValue Number(LONG l) { return {VT_I4, l, ""}; }

TEST_F(ControlsTest, ControlsThatAreNotInstalledLeaveTheFrameWithoutThem) {
    frame->CreateDiscoveryControls();
    EXPECT_EQ(frame->m_NetFinder.m_hWnd, HWND{});
    ASSERT_NE(frame->m_pFlexWatch, nullptr);
    EXPECT_EQ(frame->m_pFlexWatch->m_hWnd, HWND{});
    EXPECT_EQ(frame->m_nFlexWatchInit, 0);
    frame->StartKtncDiscovery();  // no window: nothing is called
    frame->DestroyDiscoveryControls();
    EXPECT_EQ(frame->m_pFlexWatch, nullptr);
}

TEST_F(ControlsTest, FlexWatchIsInitialisedAndItsFoundDevicesReachTheDeviceManager) {
    ScriptedControl::calls = &calls;
    ScriptedControl::initResult = -1;  // the engine already runs for another program
    zyv::RegisterHostedControl(CLSID_SfiDiscoveryNeCtrl, &ScriptedControl::Make);
    zyv::RegisterHostedControl(CLSID_STWNetFinder, &ScriptedControl::Make);
    frame->CreateDiscoveryControls();
    ASSERT_NE(frame->m_pFlexWatch->m_hWnd, HWND{});
    EXPECT_FALSE(frame->m_pFlexWatch->IsWindowVisible());
    EXPECT_EQ(frame->m_pFlexWatch->GetDlgCtrlID(), IDC_FLEXWATCH_DISCOVERY);
    EXPECT_EQ(frame->m_NetFinder.GetDlgCtrlID(), IDC_STW_NETFINDER);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 4);
    ASSERT_EQ(calls[0].second.size(), 3u);
    EXPECT_EQ(calls[0].second[0].l, 51001);
    EXPECT_EQ(calls[0].second[1].l, 51000);
    EXPECT_EQ(calls[0].second[2].l, 0);
    EXPECT_EQ(frame->m_nFlexWatchInit, -1);

    OpenDeviceManager("Weskomar", {{"[WK] WK-D100", 0x1040400}});
    auto* flex = zyv::HostedControlOf(frame->m_pFlexWatch->m_hWnd);
    flex->Fire(1, {Text("000FAA010203"), Number(0), Text("10.0.0.50"), Text("cam"), Text("wk-d100"), Text(""), Text(""),
                   Text(""), Text(""), Number(80), Number(0)});
    // Not of the brand: never listed.
    flex->Fire(1, {Text("000FAA010204"), Number(0), Text("10.0.0.51"), Text("cam"), Text("FW-3470"), Text(""), Text(""),
                   Text(""), Text(""), Number(80), Number(0)});
    flex->Fire(1, {Text("FindServerEnd"), Number(0), Text(""), Text(""), Text(""), Text(""), Text(""), Text(""),
                   Text(""), Number(0), Number(0)});
    ASSERT_EQ(manager->DiscoveryList().size(), 1u);
    const tagDiscoveredDevice& found = manager->DiscoveryList()[0];
    EXPECT_STREQ(found.IPAddress, "10.0.0.50");
    EXPECT_STREQ(found.ModelText, "WK-D100");
    EXPECT_STREQ(found.MACAddress, "00:0F:AA:01:02:03");
    EXPECT_EQ(found.Port, 80);

    // The network finder's event carries no device object here: nothing is added.
    auto* finder = zyv::HostedControlOf(frame->m_NetFinder.m_hWnd);
    manager->SetManufacturer("All");
    finder->Fire(1, {Number(7), Number(0)});
    EXPECT_EQ(manager->DiscoveryList().size(), 1u);

    // The KT&C wrapper never has a window: its search calls nothing.
    const size_t before = calls.size();
    frame->StartKtncDiscovery();
    frame->StopKtncDiscovery();
    EXPECT_EQ(calls.size(), before);
}

// The pane under the list while searches run: the bar in place of the count,
// "Обновить" disabled, each search ended by its own rule or its time-out, and
// the count text that follows.
TEST_F(ControlsTest, TheBusyBarEndsByEachSearchsRuleAndTheCountFollows) {
    OpenDeviceManager("KT&C", {{"[KT&C] KPC-HD", 0x40400}});
    auto count = [&] {
        CString text;
        manager->GetDlgItem(IDC_DM_COUNT)->GetWindowText(text);
        return std::string(text.GetString());
    };
    auto idle = [&] {
        return !manager->IsBusy() && manager->GetDlgItem(IDC_DM_COUNT)->IsWindowVisible() &&
               !manager->GetDlgItem(IDC_DM_BUSY)->IsWindowVisible() &&
               manager->GetDlgItem(IDC_DM_REFRESH)->IsWindowEnabled();
    };
    manager->StartDiscovery();
    ASSERT_TRUE(manager->IsBusy());
    EXPECT_FALSE(manager->GetDlgItem(IDC_DM_COUNT)->IsWindowVisible());
    EXPECT_TRUE(manager->GetDlgItem(IDC_DM_BUSY)->IsWindowVisible());
    EXPECT_FALSE(manager->GetDlgItem(IDC_DM_REFRESH)->IsWindowEnabled());
    // The control's record, posted twice as heap copies the manager frees:
    // listed once.
    for (int i = 0; i < 2; ++i) {
        auto* info = new tagKtncDeviceInfo{};
        std::strcpy(info->Model, "KPC-HD");
        std::strcpy(info->IPAddress, "10.0.0.7");
        info->Port = 8000;
        std::strcpy(info->MACAddress, "001A2B3C4D5E");
        ASSERT_TRUE(manager->PostMessage(WM_KTNCDEVICEFOUND, reinterpret_cast<WPARAM>(info), 0));
    }
    manager->PostMessage(WM_KTNCDEVICEFOUND, 0, 0);  // nothing to take
    ASSERT_TRUE(PumpUntil([&] { return count() == " 1 Item"; }));
    PumpUntil([] { return false; }, 4);
    ASSERT_EQ(manager->DiscoveryList().size(), 1u);
    EXPECT_STREQ(manager->DiscoveryList()[0].MACAddress, "00:1A:2B:3C:4D:5E");
    EXPECT_STREQ(manager->DiscoveryList()[0].Manufacturer, "KT&C");
    EXPECT_TRUE(manager->IsBusy()) << "the control reports no end: only the time-out ends it";
    manager->SendMessage(WM_TIMER, 2);  // the time-out timer
    EXPECT_TRUE(idle());
    EXPECT_EQ(count(), " 1 Item");
    // The recorder search's end is not this selection's end.
    manager->StartDiscovery();
    ASSERT_TRUE(manager->IsBusy());
    manager->SendMessage(WM_NVRSEARCHDONE);
    EXPECT_TRUE(manager->IsBusy());
    // A new selection ends the busy state and empties the list; "None" starts
    // nothing and leaves the count empty.
    manager->SelectManufacturer("None");
    EXPECT_TRUE(idle());
    EXPECT_TRUE(manager->DiscoveryList().empty());
    EXPECT_EQ(count(), "");
    // The camera program (not installed here) finds nothing: the time-out
    // says so.
    manager->SelectManufacturer("Sony");
    ASSERT_TRUE(manager->IsBusy());
    manager->SendMessage(WM_TIMER, 2);
    EXPECT_TRUE(idle());
    EXPECT_EQ(count(), "No device found.");
    // The FlexWATCH engine that did not start at the frame's start-up: its
    // message, no busy bar for it.
    frame->m_nFlexWatchInit = -1;
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Automated camera detection program is already running from another application.", IDOK);
        manager->SelectManufacturer("Seyeon");
        EXPECT_TRUE(boxes.Done());
    }
    EXPECT_TRUE(idle());
}

}  // namespace

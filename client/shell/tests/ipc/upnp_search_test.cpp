// The frame starts the real UPnP search program: in two private network
// namespaces joined by a veth pair, simulated devices answer on one side and
// the search runs on the other; its records reach the device manager.
#include "PartnerFixture.h"

#include <netns/NetNs.h>
#include <upnpsim/UpnpSim.h>

namespace {

class UpnpSearchTest : public shelltest::FrameFixture {};

upnpsim::Device Camera(const std::string& model, const std::string& serial, int i) {
    upnpsim::Device d;
    d.udn = "uuid:5a5a5a5a-0000-1000-8000-0000000000" + std::to_string(10 + i);
    d.manufacturer = "D-Link";
    d.modelName = "Camera " + std::to_string(i);
    d.modelNumber = model;
    d.serialNumber = serial;
    d.friendlyName = "Network camera";
    d.presentationUrl = "http://10.231.7.1/";
    return d;
}

}  // namespace

TEST_F(UpnpSearchTest, TheRealSearchProgramReportsTheDevicesItReadsThenEnds) {
    std::string why;
    auto net = netns::VethPair::Create(&why);
    if (!net) GTEST_SKIP() << "cannot make private network namespaces here: " << why;
    setenv("ZYV_UPNP_SEARCH_SECONDS", "2", 1);
    upnpsim::UpnpSim sim;
    sim.AddDevice(Camera("DCS-931", "00055d010203", 0));
    sim.AddDevice(Camera("DCS-932", "", 1));
    upnpsim::Device broken = Camera("DCS-933", "", 2);
    broken.fault = upnpsim::Fault::No200;
    sim.AddDevice(broken);
    {
        auto inA = net->Enter(netns::VethPair::A);
        ASSERT_TRUE(inA.ok());
        ASSERT_TRUE(sim.Start(net->Address(netns::VethPair::A)));
        ASSERT_TRUE(sim.StartSsdp());
    }
    std::filesystem::copy_file(shelltest::TestsDir() + "/../bin/Ostrabel", install_ + "Ostrabel",
                               std::filesystem::copy_options::overwrite_existing);
    OpenDeviceManager("D-Link",
                      {{"[D-Link] DCS-931", 0x60400}, {"[D-Link] DCS-932", 0x60401}, {"[D-Link] DCS-933", 0x60402}});
    {
        // The program starts in the namespace of the thread that starts it.
        auto inB = net->Enter(netns::VethPair::B);
        ASSERT_TRUE(inB.ok());
        frame->LaunchUpnpSearchHelper();
    }
    EXPECT_TRUE(manager->IsBusy());
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !manager->IsBusy(); }));
    ASSERT_EQ(manager->DiscoveryList().size(), 2u) << "the device whose description does not read is not reported";
    std::vector<std::string> names;
    for (const auto& d : manager->DiscoveryList()) {
        names.push_back(d.Name);
        EXPECT_STREQ(d.IPAddress, "10.231.7.1");
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DCS-931 - 00055D010203", "DCS-932"}));
    ASSERT_TRUE(shelltest::PumpUntil([&] { return zyv::FindProcessesByName(UPNP_HELPER_EXE).empty(); }));
    sim.Stop();
}

// The broadcast search as the client runs it (limited broadcast to port 12345,
// answers on port 12346), inside two private network namespaces joined by a
// veth pair: the search on one side, the simulated NVR on the other.
#include <string>
#include <gtest/gtest.h>

#include <netns/NetNs.h>
#include <nvrsim/NvrSim.h>

#include "Support.h"

using namespace wbtest;

TEST(WendabriBroadcast, FindsTheRecorderAcrossTheVethPair) {
    std::string why;
    auto net = netns::VethPair::Create(&why);
    if (!net) GTEST_SKIP() << "cannot make private network namespaces here: " << why;

    nvrsim::NvrSimConfig cfg;
    cfg.address = net->Address(netns::VethPair::B);
    cfg.discoveryAddress = "0.0.0.0";  // the limited broadcast reaches only an unbound socket
    cfg.discoveryPort = 12345;
    cfg.channelCount = 4;
    cfg.mac = "00:0B:0C:0D:0E:0F";
    nvrsim::NvrSim sim(cfg);
    {
        auto inB = net->Enter(netns::VethPair::B);
        ASSERT_TRUE(inB.ok());
        ASSERT_TRUE(sim.Start(&why)) << why;
    }

    auto inA = net->Enter(netns::VethPair::A);
    ASSERT_TRUE(inA.ok());
    ReportWindow window;
    CWendabri search;
    search.SetParentWnd(window.hwnd());
    search.SetCompletionDelay(2000);
    window.onReport = [&](const Report& r) {
        if (r.code == LANSEARCH_COMPLETE) search.Cleanup();
    };
    // Two searches in a row, each one found by its own broadcast.
    for (size_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(search.Send(), 1);
        ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_LANSEARCHRESULT, LANSEARCH_COMPLETE) == round; }));
        ASSERT_EQ(window.Count(WM_LANSEARCHRESULT, LANSEARCH_REPLY), round);
        const tagLanRecorderInfo& info = window.reports[window.reports.size() - 2].info;
        // The recorder listens on every address and names the one the search reached.
        EXPECT_EQ(std::string(info.IP), net->Address(netns::VethPair::B));
        EXPECT_STREQ(info.MAC, "00:0B:0C:0D:0E:0F");
        EXPECT_EQ(info.CameraCnt, 4u);
        EXPECT_EQ(sim.Stats().discoveryAnswers, round);
    }
    sim.Stop();
}

// Searches over real sockets on 127.0.0.1: a hand-written responder that
// checks the request bytes and answers with fixtures, and the simulated NVR.
#include <gtest/gtest.h>

#include <memory>

#include <nvrsim/NvrSim.h>

#include "Support.h"

using namespace wbtest;

namespace {

const std::vector<BYTE> kRequest = Hex("5A514B00 0000 0000 07010001 00000000");

class WendabriLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        search.SetParentWnd(window.hwnd());
        ASSERT_EQ(search.SetDestination("127.0.0.1", peer.port(), 0), 1);
        search.SetCompletionDelay(2000);  // replies of a loaded machine come well inside it
    }
    // Starts a search and takes its request at the responder.
    sockaddr_in StartAndTakeRequest() {
        sockaddr_in from{};
        EXPECT_EQ(search.Send(), 1);
        std::vector<BYTE> got;
        EXPECT_TRUE(peer.Receive(&got, &from));
        EXPECT_EQ(got, kRequest);
        return from;
    }
    bool WaitComplete(size_t n) {
        return PumpUntil([&] { return window.Count(WM_LANSEARCHRESULT, LANSEARCH_COMPLETE) >= n; });
    }

    ReportWindow window;
    UdpPeer peer;
    CWendabri search;
};

}  // namespace

TEST_F(WendabriLoopback, RepliesThenCompletionInOrder) {
    sockaddr_in to = StartAndTakeRequest();
    peer.SendTo(to, Concat({ReplyRecord("10.0.0.5", 5000, "00:11:22:33:44:55", 7, 8),
                            ReplyRecord("10.0.0.6", 5001, "00:11:22:33:44:56", 9, 32)}));
    ASSERT_TRUE(WaitComplete(1));
    ASSERT_EQ(window.reports.size(), 3u);
    EXPECT_STREQ(window.reports[0].info.IP, "10.0.0.5");
    EXPECT_EQ(window.reports[0].info.Port, 5000);
    EXPECT_EQ(window.reports[0].info.CameraCnt, 8u);
    EXPECT_STREQ(window.reports[1].info.IP, "10.0.0.6");
    EXPECT_STREQ(window.reports[1].info.MAC, "00:11:22:33:44:56");
    EXPECT_EQ(window.reports[2].code, DWORD(LANSEARCH_COMPLETE));
    EXPECT_FALSE(window.reports[2].hasInfo);
}

TEST_F(WendabriLoopback, WithoutRepliesTheSearchStillCompletes) {
    StartAndTakeRequest();
    ASSERT_TRUE(WaitComplete(1));
    ASSERT_EQ(window.reports.size(), 1u);
    EXPECT_EQ(window.reports[0].msg, UINT(WM_LANSEARCHRESULT));
}

// Every search of a run works, the way the client drives it: the handling of
// the completion cleans up, and the next search starts later.
TEST_F(WendabriLoopback, EverySearchOfARunWorks) {
    window.onReport = [&](const Report& r) {
        if (r.code == LANSEARCH_COMPLETE) search.Cleanup();
    };
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        sockaddr_in to = StartAndTakeRequest();
        peer.SendTo(to, ReplyRecord("10.0.0." + std::to_string(round), 1, "m", 1, 1));
        ASSERT_TRUE(WaitComplete(size_t(round)));
        ASSERT_EQ(window.Count(WM_LANSEARCHRESULT, LANSEARCH_REPLY), size_t(round));
        EXPECT_EQ(std::string(window.reports[window.reports.size() - 2].info.IP), "10.0.0." + std::to_string(round));
    }
}

// A new search started from inside the handling of the completion message
// (the library's own thread is waiting for that handling) runs normally.
TEST_F(WendabriLoopback, SearchStartedInsideTheCompletionHandling) {
    int restarts = 0;
    window.onReport = [&](const Report& r) {
        if (r.code == LANSEARCH_COMPLETE && restarts < 2) {
            ++restarts;
            search.Cleanup();
            EXPECT_EQ(search.Send(), 1);
        }
    };
    sockaddr_in to = StartAndTakeRequest();
    peer.SendTo(to, ReplyRecord("10.0.1.1", 1, "m", 1, 1));
    ASSERT_TRUE(WaitComplete(1));
    for (int i = 2; i <= 3; ++i) {
        std::vector<BYTE> got;
        ASSERT_TRUE(peer.Receive(&got, &to));
        EXPECT_EQ(got, kRequest);
        peer.SendTo(to, ReplyRecord("10.0.1." + std::to_string(i), 1, "m", 1, 1));
        ASSERT_TRUE(WaitComplete(size_t(i)));
    }
    EXPECT_EQ(window.Count(WM_LANSEARCHRESULT, LANSEARCH_REPLY), 3u);
    EXPECT_STREQ(window.reports.back().info.IP, "");
    EXPECT_STREQ(window.reports[window.reports.size() - 2].info.IP, "10.0.1.3");
}

// A reply that arrives while the parent's thread is inside Stop (which waits
// for the search threads) is handled without a deadlock; after Stop the search
// is silent, and a new Send reopens the socket.
TEST_F(WendabriLoopback, StopThenSendAgain) {
    sockaddr_in to = StartAndTakeRequest();
    peer.SendTo(to, ReplyRecord("10.0.2.1", 1, "m", 1, 1));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_LANSEARCHRESULT, LANSEARCH_REPLY) == 1; }));
    EXPECT_EQ(search.Stop(), 1);
    size_t before = window.reports.size();
    sockaddr_in again = StartAndTakeRequest();
    peer.SendTo(again, ReplyRecord("10.0.2.2", 1, "m", 1, 1));
    ASSERT_TRUE(WaitComplete(1));
    ASSERT_EQ(window.reports.size(), before + 2);
    EXPECT_STREQ(window.reports[before].info.IP, "10.0.2.2");
}

// A search restarted from inside the handling of a reply: the receive
// thread that delivers it waits for that handling, and its socket is replaced.
TEST_F(WendabriLoopback, SearchRestartedInsideAReplyHandling) {
    bool restarted = false;
    window.onReport = [&](const Report& r) {
        if (r.code == LANSEARCH_REPLY && !restarted) {
            restarted = true;
            EXPECT_EQ(search.Send(), 1);
        }
    };
    sockaddr_in to = StartAndTakeRequest();
    peer.SendTo(to, ReplyRecord("10.0.4.1", 1, "m", 1, 1));
    std::vector<BYTE> got;
    sockaddr_in again{};
    ASSERT_TRUE(PumpUntil([&] { return restarted; }));
    ASSERT_TRUE(peer.Receive(&got, &again));
    EXPECT_EQ(got, kRequest);
    EXPECT_NE(again.sin_port, to.sin_port);  // a new socket
    peer.SendTo(again, ReplyRecord("10.0.4.2", 1, "m", 1, 1));
    ASSERT_TRUE(WaitComplete(1));
    ASSERT_EQ(window.Count(WM_LANSEARCHRESULT, LANSEARCH_REPLY), 2u);
    EXPECT_STREQ(window.reports[1].info.IP, "10.0.4.2");
}

// Ending the object in the middle of a search, with replies arriving, stops
// both threads before anything is freed.
TEST_F(WendabriLoopback, DestroyedDuringASearch) {
    auto early = std::make_unique<CWendabri>();
    early->SetParentWnd(window.hwnd());
    early->SetDestination("127.0.0.1", peer.port(), 0);
    ASSERT_EQ(early->Send(), 1);
    std::vector<BYTE> got;
    sockaddr_in to{};
    ASSERT_TRUE(peer.Receive(&got, &to));
    for (int i = 0; i < 20; ++i) peer.SendTo(to, ReplyRecord("10.0.5.1", 1, "m", 1, 1));
    ASSERT_TRUE(PumpUntil([&] { return !window.reports.empty(); }));
    early.reset();
    size_t n = window.reports.size();
    for (const auto& r : window.reports) EXPECT_EQ(r.code, DWORD(LANSEARCH_REPLY));
    PumpUntil([] { return false; }, 0);
    EXPECT_EQ(window.reports.size(), n);
}

TEST_F(WendabriLoopback, LargestDatagramIsReadWhole) {
    sockaddr_in to = StartAndTakeRequest();
    // 65,507 bytes, the most one IPv4 datagram carries: filler, then a reply.
    auto reply = ReplyRecord("10.0.3.1", 1, "m", 1, 1);
    std::vector<BYTE> big(65507 - reply.size(), 0x20);
    big.insert(big.end(), reply.begin(), reply.end());
    ASSERT_TRUE(peer.SendTo(to, big));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_LANSEARCHRESULT, LANSEARCH_REPLY) == 1; }));
    EXPECT_STREQ(window.reports[0].info.IP, "10.0.3.1");
}

TEST_F(WendabriLoopback, FailedOpenReportsNothing) {
    // A socket on the local port without address reuse: the bind fails.
    UdpPeer holder;
    ASSERT_EQ(search.SetDestination("127.0.0.1", peer.port(), holder.port()), 1);
    EXPECT_EQ(search.InitSocket(), 0);
    EXPECT_EQ(search.Send(), 0);
    std::vector<BYTE> got;
    sockaddr_in from{};
    EXPECT_FALSE(peer.Receive(&got, &from, 0));
    EXPECT_TRUE(window.reports.empty());
    EXPECT_EQ(search.SetDestination("not an address", 1, 0), 0);
}

// The simulated NVR answers the request with its record.
TEST(WendabriSimulator, FindsTheRecorder) {
    nvrsim::NvrSimConfig cfg;
    cfg.discoveryPort = 0;
    cfg.channelCount = 9;
    cfg.mac = "00:AA:BB:CC:DD:EE";
    cfg.modelCode = 0x00030042;
    nvrsim::NvrSim sim(cfg);
    std::string why;
    ASSERT_TRUE(sim.Start(&why)) << why;
    ReportWindow window;
    CWendabri search;
    search.SetParentWnd(window.hwnd());
    search.SetDestination("127.0.0.1", sim.DiscoveryPort(), 0);
    search.SetCompletionDelay(2000);
    ASSERT_EQ(search.Send(), 1);
    ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_LANSEARCHRESULT, LANSEARCH_COMPLETE) == 1; }));
    ASSERT_EQ(window.Count(WM_LANSEARCHRESULT, LANSEARCH_REPLY), 1u);
    const tagLanRecorderInfo& info = window.reports[0].info;
    EXPECT_STREQ(info.IP, "127.0.0.1");
    EXPECT_STREQ(info.MAC, "00:AA:BB:CC:DD:EE");
    EXPECT_EQ(info.Model, 0x00030042u);
    EXPECT_EQ(info.CameraCnt, 9u);
    EXPECT_EQ(info.Port, sim.ControlPort());
    EXPECT_EQ(sim.Stats().discoveryAnswers, 1u);
}

TEST(WendabriSimulator, StatusAnswerAndResynchronisation) {
    struct Case {
        const char* name;
        std::uint32_t status;
        nvrsim::FaultKind fault;
    };
    for (const Case& c : {Case{"status", 0x80000003u, nvrsim::FaultKind::None},
                          Case{"garbage before the answer", 1u, nvrsim::FaultKind::GarbagePrefix}}) {
        SCOPED_TRACE(c.name);
        nvrsim::NvrSimConfig cfg;
        cfg.discoveryPort = 0;
        cfg.discoveryStatus = c.status;
        cfg.fault.kind = c.fault;
        cfg.fault.command = 0x07010001;
        nvrsim::NvrSim sim(cfg);
        std::string why;
        ASSERT_TRUE(sim.Start(&why)) << why;
        ReportWindow window;
        CWendabri search;
        search.SetParentWnd(window.hwnd());
        search.SetDestination("127.0.0.1", sim.DiscoveryPort(), 0);
        search.SetCompletionDelay(2000);  // replies of a loaded machine come well inside it
        ASSERT_EQ(search.Send(), 1);
        if (c.status == 1) {
            ASSERT_TRUE(PumpUntil([&] { return window.Count(WM_LANSEARCHRESULT, LANSEARCH_COMPLETE) == 1; }));
            ASSERT_EQ(window.Count(WM_LANSEARCHRESULT, LANSEARCH_REPLY), 1u);
            EXPECT_STREQ(window.reports[0].info.MAC, cfg.mac.c_str());
        } else {
            ASSERT_TRUE(PumpUntil([&] { return !window.reports.empty(); }));
            ASSERT_EQ(window.reports[0].msg, UINT(WM_LANSEARCHSTATUS));
            EXPECT_EQ(window.reports[0].code, DWORD(LANSEARCH_REPLY));
            EXPECT_EQ(window.reports[0].status, c.status);
            // No completion follows a status answer.
            EXPECT_FALSE(PumpUntil([&] { return window.reports.size() > 1; }, 6000));  // three completion delays
        }
    }
}

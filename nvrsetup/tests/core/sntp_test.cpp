// The internet-time exchange: the request's bytes, the checks of a reply,
// chrony (serving its local clock on a loopback port) as the time server,
// and a replier of bad answers and one that never answers.
#include <quorlan/InternetTime.h>

#include <zyvtest/Loopback.h>
#include <zyvtest/TempRoot.h>

#include <win/process.h>
#include <win/sync.h>

#include <gtest/gtest.h>

#include "SntpReplier.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using namespace sntptest;

TEST(SntpRecords, RequestIs48BytesWithTheTransmitTimeAt40) {
    uint8_t r[kSntpPacketSize];
    std::memset(r, 0xEE, sizeof r);
    BuildSntpRequest(r, NtpTimestamp{0xE1234567u, 0x89ABCDEFu});
    const uint8_t expected[kSntpPacketSize] = {
        0x1B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE1, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::memcmp(r, expected, sizeof r), 0);
}

// A server's reply to a request sent at `sent`, received at 24, 32 and 40.
TEST(SntpRecords, RepliesAreCheckedBeforeTheirTimeCounts) {
    const NtpTimestamp sent{1000, 0}, arrival{1002, 0};
    double offset = 0;
    // The server's clock 100 s ahead, 1 s each way: offset 100.
    auto good = Reply(sent, 1101, 1101);
    ASSERT_TRUE(ParseSntpReply(good.data(), good.size(), sent, arrival, &offset));
    EXPECT_DOUBLE_EQ(offset, 100.0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"47 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"client mode", Reply(sent, 1101, 1101, 3)},
        {"stratum 0", Reply(sent, 1101, 1101, 4, 0)},
        {"stratum 16", Reply(sent, 1101, 1101, 4, 16)},
        {"another originate time", Reply(NtpTimestamp{1000, 1}, 1101, 1101)},
        {"no transmit time", Reply(sent, 1101, 0)},
    };
    for (const Case& c : bad) EXPECT_FALSE(ParseSntpReply(c.bytes.data(), c.bytes.size(), sent, arrival, &offset)) << c.what;
    // The 68 bytes a server may send with an authenticator pass.
    good.resize(68, 0);
    EXPECT_TRUE(ParseSntpReply(good.data(), good.size(), sent, arrival, &offset));
}

TEST(SntpRecords, ServerNamesMayCarryAPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        WORD port;
    } cases[] = {{"time.example", true, "time.example", 123},
                 {"127.0.0.1:10123", true, "127.0.0.1", 10123},
                 {"host:", false, "host", 123},
                 {"host:0", false, "host", 123},
                 {"host:65536", false, "host", 123},
                 {"host:12a", false, "host", 123},
                 {"", false, "", 123}};
    for (const Case& c : cases) {
        CString host;
        WORD port = 0;
        EXPECT_EQ(SplitServerPort(c.text, &host, &port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_STREQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

TEST(SntpExchange, BadOrMissingAnswersFail) {
    double offset = 0;
    {
        // Echoes the request's transmit time, but as another client would.
        Replier r([](const uint8_t* req, size_t) {
            auto now = NtpNow();
            return Reply(TransmitOf(req), now.seconds, now.seconds, 3);
        });
        EXPECT_FALSE(GetServerTime("127.0.0.1", r.Port(), 3000, &offset));
        EXPECT_EQ(r.Requests(), 1);
    }
    {
        // Answers a request that was not ours.
        Replier r([](const uint8_t*, size_t) {
            auto now = NtpNow();
            return Reply(NtpTimestamp{now.seconds - 7, 0}, now.seconds, now.seconds);
        });
        EXPECT_FALSE(GetServerTime("127.0.0.1", r.Port(), 3000, &offset));
    }
    {
        // A good server, one hour ahead.
        Replier r([](const uint8_t* req, size_t) {
            auto now = NtpNow();
            return Reply(TransmitOf(req), now.seconds + 3600, now.seconds + 3600);
        });
        ASSERT_TRUE(GetServerTime("127.0.0.1", r.Port(), 3000, &offset));
        EXPECT_NEAR(offset, 3600.0, 2.0);
    }
    {
        // No answer: a failure once the time-out has passed, not before.
        Replier r([](const uint8_t*, size_t) { return std::vector<uint8_t>(); });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(GetServerTime("127.0.0.1", r.Port(), 300, &offset));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));  // whole milliseconds
    }
    EXPECT_FALSE(GetServerTime("", 123, 300, &offset)) << "no server chosen";
    EXPECT_FALSE(GetServerTime("no-such-host.invalid", 123, 300, &offset));
}

class SntpChrony : public zyvtest::RootFixture {};

TEST_F(SntpChrony, ChronyServingItsLocalClockAnswers) {
    const char* chronyd = "/usr/sbin/chronyd";
    if (!std::filesystem::exists(chronyd)) GTEST_SKIP() << "chrony not installed";
    // chronyd binds the port itself: one no datagram socket of another
    // program takes meanwhile.
    const WORD port = zyvtest::FreePortBelowPassingRange(SOCK_DGRAM);
    ASSERT_NE(port, 0);
    const std::string conf = root() + "/chrony.conf";
    {
        std::ofstream c(conf);
        c << "port " << port << "\nbindaddress 127.0.0.1\nallow 127.0.0.1\nlocal stratum 8\ncmdport 0\n"
          << "pidfile " << root() << "/chronyd.pid\n";
    }
    zyv::ProcessStart start;
    start.path = chronyd;
    start.args = {"-x", "-d", "-u", "root", "-f", conf};
    HANDLE h = zyv::StartProcess(start);
    ASSERT_NE(h, nullptr);
    double offset = 99999;
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        answered = GetServerTime("127.0.0.1", port, 1000, &offset);
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    TerminateProcess(h, 0);
    WaitForSingleObject(h, 10000);
    CloseHandle(h);
    ASSERT_TRUE(answered) << "chronyd on port " << port;
    EXPECT_LT(std::fabs(offset), 5.0) << "the same machine's clock";
}

}  // namespace

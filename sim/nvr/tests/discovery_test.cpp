// The recorder's answer to the UDP discovery request, on loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestClient.h"
#include "nvrsim/NvrSim.h"

namespace nvrsim {
namespace {

// A bare 16-byte header: the magic 5A 51 4B, a payload length ending at byte 7 (zero here), the
// code 07 01 00 01 at bytes 8-11 and a zero status. The answer carries 07 02 00 01 in the code's
// place.
const char* kRequest = "5A 51 4B 00 00 00 00 00 07 01 00 01 00 00 00 00";

// Holds one socket for its whole life, so answers queue there between calls and each test reads
// them in arrival order.
class UdpPeer {
public:
    UdpPeer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        // The port stays zero from the initialiser, so the kernel picks a free one.
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    ~UdpPeer() { ::close(fd_); }
    // True means the kernel took the whole datagram, not that the recorder has read it.
    bool SendTo(std::uint16_t port, const std::vector<std::uint8_t>& b) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) ==
               static_cast<ssize_t>(b.size());
    }
    // One datagram, or empty after the wait.
    std::vector<std::uint8_t> Receive(int waitMs = test::kWaitMs) {
        pollfd p{fd_, POLLIN, 0};
        // A timeout and a poll error both end as an empty result.
        if (::poll(&p, 1, waitMs) <= 0) return {};
        // Larger than any UDP payload, so recv cannot cut a datagram short.
        std::vector<std::uint8_t> b(65536);
        ssize_t n = ::recv(fd_, b.data(), b.size(), 0);
        b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return b;
    }
    // The zero timeout only reports what has already arrived, so wait for the recorder to finish
    // before relying on false.
    bool Pending() {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    int fd_ = -1;
};

// Uses EXPECT because gtest's ASSERT macros need a void function; after a failed start the test
// still gets the object.
std::unique_ptr<NvrSim> StartDiscovering(std::uint32_t status = 1) {
    NvrSimConfig c;
    c.channelCount = 9;
    // Zero still turns discovery on; the port really in use comes from DiscoveryPort().
    c.discoveryPort = 0;
    c.mac = "00:1A:2B:3C:4D:5E";
    c.modelCode = 0x00010016;
    c.discoveryText = "Lobby";
    c.discoveryStatus = status;
    auto sim = std::make_unique<NvrSim>(c);
    EXPECT_TRUE(sim->Start());
    return sim;
}

// Record: address text[18], u16 port, MAC text[20], u32 model, text[32], u32 cameras.
std::string ExpectedRecord(std::uint16_t port) {
    char p[8];
    std::snprintf(p, sizeof p, "%02X %02X", port >> 8, port & 0xFF);
    return std::string("5A 51 4B 00 00 00 00 50 07 02 00 01 00 00 00 01 ") +
           "31 32 37 2E 30 2E 30 2E 31 00 00 00 00 00 00 00 00 00 " + p +    // "127.0.0.1"
           " 30 30 3A 31 41 3A 32 42 3A 33 43 3A 34 44 3A 35 45 00 00 00" +  // MAC
           " 00 01 00 16" +
           " 4C 6F 62 62 79 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" +
           " 00 00 00 09";
}

TEST(NvrDiscovery, AnswersTheRequestWithItsRecord) {
    auto sim = StartDiscovering();
    ASSERT_NE(sim->DiscoveryPort(), 0);
    UdpPeer peer;
    ASSERT_TRUE(peer.SendTo(sim->DiscoveryPort(), FromHex(kRequest)));
    EXPECT_EQ(ToHex(peer.Receive()), ExpectedRecord(sim->ControlPort()));
}

TEST(NvrDiscovery, ARecorderListeningOnEveryAddressAnswersWithTheOneReached) {
    NvrSimConfig c;
    c.channelCount = 9;
    c.discoveryPort = 0;
    c.discoveryAddress = "0.0.0.0";
    c.mac = "00:1A:2B:3C:4D:5E";
    c.discoveryText = "Lobby";
    auto sim = std::make_unique<NvrSim>(c);
    ASSERT_TRUE(sim->Start());
    UdpPeer peer;
    ASSERT_TRUE(peer.SendTo(sim->DiscoveryPort(), FromHex(kRequest)));
    EXPECT_EQ(ToHex(peer.Receive()), ExpectedRecord(sim->ControlPort()));
}

TEST(NvrDiscovery, EveryRequestInADatagramIsAnsweredAndOthersIgnored) {
    auto sim = StartDiscovering();
    UdpPeer peer;
    // Stray bytes, a request, an unrelated packet, another request.
    auto d =
        FromHex(std::string("01 02 03 ") + kRequest + " 5A 51 4B 00 00 00 00 00 01 01 00 01 00 00 00 00 " + kRequest);
    ASSERT_TRUE(peer.SendTo(sim->DiscoveryPort(), d));
    // Two requests in one datagram give two separate answer datagrams, so each needs its own
    // Receive.
    EXPECT_EQ(ToHex(peer.Receive()), ExpectedRecord(sim->ControlPort()));
    EXPECT_EQ(ToHex(peer.Receive()), ExpectedRecord(sim->ControlPort()));
    // A datagram without a request is not answered: the next answer belongs to the next request.
    ASSERT_TRUE(peer.SendTo(sim->DiscoveryPort(), FromHex("5A 51 4B 00 00 00 00 00 07 02 00 01 00 00 00 01")));
    ASSERT_TRUE(peer.SendTo(sim->DiscoveryPort(), FromHex(kRequest)));
    ASSERT_FALSE(peer.Receive().empty());
    // Two answers from the first datagram plus one from the last make 3. Waiting for the count
    // first gives the Pending check below its meaning.
    EXPECT_TRUE(sim->WaitFor([](const NvrSimStats& s) { return s.discoveryAnswers == 3; }));
    EXPECT_FALSE(peer.Pending());
}

TEST(NvrDiscovery, StatusAndFaults) {
    auto sim = StartDiscovering(0xE0000009);
    UdpPeer peer;
    ASSERT_TRUE(peer.SendTo(sim->DiscoveryPort(), FromHex(kRequest)));
    // With a status other than 1 the answer is the header alone: length zero, no record.
    EXPECT_EQ(ToHex(peer.Receive()), "5A 51 4B 00 00 00 00 00 07 02 00 01 E0 00 00 09");

    FaultConfig f;
    f.kind = FaultKind::Silent;
    // The fault is keyed by the request's code, bytes 8-11 of kRequest, not by the answer's.
    f.command = 0x07010001;
    sim->SetFault(f);
    ASSERT_TRUE(peer.SendTo(sim->DiscoveryPort(), FromHex(kRequest)));
    // Waits on datagrams because a silenced request adds no answer. Switching the fault sooner
    // could let this request meet the malformed one.
    ASSERT_TRUE(sim->WaitFor([](const NvrSimStats& s) { return s.discoveryDatagrams == 2; }));
    EXPECT_EQ(sim->Stats().discoveryAnswers, 1u);
    f.kind = FaultKind::Malformed;
    sim->SetFault(f);
    ASSERT_TRUE(peer.SendTo(sim->DiscoveryPort(), FromHex(kRequest)));
    // The silenced request left nothing; the next datagram is the malformed answer.
    EXPECT_EQ(ToHex(peer.Receive()), "5A 51 58 00 00 00 00 00 07 02 00 01 E0 00 00 09");
}

TEST(NvrDiscovery, OffUnlessAsked) {
    NvrSim sim;
    ASSERT_TRUE(sim.Start());
    EXPECT_EQ(sim.DiscoveryPort(), 0);
}

}  // namespace
}  // namespace nvrsim

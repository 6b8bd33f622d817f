// The maker's IP camera: RTSP paths read with ffprobe, the event channel byte by byte.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "Probe.h"
#include "WireClient.h"
#include "ipcam/IpCam.h"

namespace {

// One RTSP request on c; the whole reply (head and body), empty when none came.
std::string Rtsp(wire::Client& c, const std::string& request) {
    if (!c.Send(request)) return {};
    // The read may already hold part of the body. With a Content-Length of 300 and 100 bytes
    // present after the blank line, 200 more are read.
    std::string reply = c.ReadUntil("\r\n\r\n", wire::kWaitMs);
    const std::size_t head = reply.find("\r\n\r\n");
    if (head == std::string::npos) return {};
    const std::size_t at = reply.find("Content-Length: ");
    // Only a match inside the head counts, not the same text in a body. The 16 added below is the
    // length of "Content-Length: ".
    if (at != std::string::npos && at < head) {
        const std::size_t length = std::strtoul(reply.c_str() + at + 16, nullptr, 10);
        const std::size_t have = reply.size() - head - 4;
        if (have < length) reply += c.Read(length - have, wire::kWaitMs);
    }
    return reply;
}

// A UDP socket bound to a free loopback port, for the RTP a session sends.
struct UdpPort {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // Stays 0 when the socket could not be made or bound, which the test checks before using it.
    std::uint16_t port = 0;
    UdpPort() {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
            port = ntohs(sa.sin_port);
    }
    ~UdpPort() {
        if (fd >= 0) close(fd);
    }
    // True when a datagram comes within ms.
    bool Receive(int ms) {
        // Waiting in poll first bounds the time; recv alone would block for as long as nothing
        // came.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[2048];
        return recv(fd, buf, sizeof buf, 0) > 0;
    }
};

// One camera serves all tests of the suite, so the clips are prepared and the ports opened once.
// Tests share its client list and must allow for connections that an earlier test left behind.
class IpCamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ipcam::IpCamConfig c;
        c.mediaFolder = wire::MediaFolder("ipcam-media");
        c.clipSeconds = 10;
        cam_ = new ipcam::IpCam(c);
        // The result is only stored here; SetUp asserts it, so each test reports the reason when
        // the camera did not start.
        started_ = cam_->Start(&error_);
    }
    static void TearDownTestSuite() {
        delete cam_;
        cam_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started_) << error_; }
    // Asks for the port on each call, because the configured 0 means it is known only after Start.
    static std::string Url(const std::string& path) {
        return "rtsp://127.0.0.1:" + std::to_string(cam_->RtspPort()) + "/" + path;
    }
    static ipcam::IpCam* cam_;
    static bool started_;
    static std::string error_;
};
ipcam::IpCam* IpCamTest::cam_ = nullptr;
bool IpCamTest::started_ = false;
std::string IpCamTest::error_;

// The expected text has a line for the video stream with codec, width and height, then one for the
// audio. 320x240 is the default of IpCamConfig, and pcm_mulaw is ffprobe's name for G.711 mu-law.
TEST_F(IpCamTest, EachCodecHasItsPath) {
    const struct {
        const char* path;
        const char* streams;
    } cases[] = {{"h264", "h264,320,240\npcm_mulaw\n"},
                 {"mpeg4", "mpeg4,320,240\npcm_mulaw\n"},
                 {"mjpeg", "mjpeg,320,240\npcm_mulaw\n"}};
    for (const auto& tc : cases) {
        const camkit::ProgramResult r = wire::Probe(Url(tc.path));
        EXPECT_EQ(r.output, tc.streams) << tc.path;
    }
    // The camera asks for no credentials; a client that sends some is served too.
    EXPECT_EQ(wire::Probe("rtsp://user:pw@127.0.0.1:" + std::to_string(cam_->RtspPort()) + "/h264").output,
              "h264,320,240\npcm_mulaw\n");
    const camkit::ProgramResult unknown = wire::Probe(Url("h265"));
    // A path without a mount must be refused with an error, not leave the client waiting until its
    // time runs out.
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_FALSE(unknown.timedOut);
}

TEST_F(IpCamTest, EventPacketsAreSixteenBytesBigEndian) {
    wire::Client c;
    ASSERT_TRUE(c.Connect(cam_->EventPort()));
    // Connect can succeed as soon as the kernel completes the handshake, before EventLoop has
    // accepted the client. Without this wait SendEvent could find an empty list and return 0.
    ASSERT_TRUE(cam_->WaitEventClients(1, 30000));
    // The explicit 16 keeps the zero bytes in the literals. In the first row 10, 16 and 3 appear
    // as 0A, 10 and 03, each after three zero bytes; 0x01020304 in the second shows the byte order
    // within a word.
    const struct {
        std::uint32_t a, b, c;
        std::string bytes;
    } cases[] = {
        {10, 16, 3, std::string("ZYV\0\0\0\0\x0A\0\0\0\x10\0\0\0\x03", 16)},
        {10, 32, 0x01020304, std::string("ZYV\0\0\0\0\x0A\0\0\0\x20\x01\x02\x03\x04", 16)},
        {10, 48, 96, std::string("ZYV\0\0\0\0\x0A\0\0\0\x30\0\0\0\x60", 16)},
        {10, 64, 0, std::string("ZYV\0\0\0\0\x0A\0\0\0\x40\0\0\0\0", 16)},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(cam_->SendEvent(tc.a, tc.b, tc.c), 1);
        EXPECT_EQ(c.Read(16, wire::kWaitMs), tc.bytes);
    }
    EXPECT_EQ(cam_->SendRaw("ZY"), 1);  // a block shorter than a packet
    EXPECT_EQ(c.Read(2, wire::kWaitMs), "ZY");
    // The camera reads and discards what a client sends, and that must not disturb noticing the
    // close that follows. The wait for zero clients also leaves the list empty for the next test.
    ASSERT_TRUE(c.Send("hello"));
    c.Close();
    ASSERT_TRUE(cam_->WaitEventClients(0, 30000));
}

TEST_F(IpCamTest, ADroppedCameraComesBackOnBothPorts) {
    wire::Client events;
    ASSERT_TRUE(events.Connect(cam_->EventPort()));
    ASSERT_TRUE(cam_->WaitEventClients(1, 30000));
    // Kept from before the drop, to show that the camera returns on the same ports although both
    // were chosen freely.
    const std::uint16_t rtsp = cam_->RtspPort(), event = cam_->EventPort();
    cam_->Drop();
    events.ReadAll(wire::kWaitMs);
    EXPECT_TRUE(events.Closed());
    wire::Client refused;
    EXPECT_FALSE(refused.Connect(event));
    EXPECT_NE(wire::Probe(Url("h264")).exitCode, 0);
    std::string error;
    ASSERT_TRUE(cam_->ComeBack(&error)) << error;
    EXPECT_EQ(cam_->RtspPort(), rtsp);
    EXPECT_EQ(cam_->EventPort(), event);
    EXPECT_EQ(wire::Probe(Url("h264")).output, "h264,320,240\npcm_mulaw\n");
    wire::Client again;
    EXPECT_TRUE(again.Connect(event));
    // Drop cleared the first connection from the list, so the count is exactly one again.
    EXPECT_TRUE(cam_->WaitEventClients(1, 30000));
}

TEST(IpCamDropTest, ADropSilencesASessionPlayingOverUdp) {
    // RTP over UDP does not end with the RTSP connection: the drop must stop
    // the media itself. The clip outlasts every wait below, so the quiet
    // cannot come from its end.
    ipcam::IpCamConfig config;
    config.mediaFolder = wire::MediaFolder("ipcam-media");
    // Size and length are part of the clip's name, so this clip lies beside the suite's in the
    // same folder without replacing it.
    config.width = 160;
    config.height = 120;
    config.clipSeconds = 150;
    config.audio = false;
    ipcam::IpCam cam(config);
    std::string error;
    ASSERT_TRUE(cam.Start(&error)) << error;
    UdpPort rtp, rtcp;
    ASSERT_NE(rtp.port, 0);
    ASSERT_NE(rtcp.port, 0);
    wire::Client c;
    ASSERT_TRUE(c.Connect(cam.RtspPort()));
    const std::string base = "rtsp://127.0.0.1:" + std::to_string(cam.RtspPort()) + "/h264";
    const std::string sdp = Rtsp(c, "DESCRIBE " + base + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n");
    ASSERT_NE(sdp.find("RTSP/1.0 200"), std::string::npos) << sdp;
    // The SETUP request below addresses the video as "/stream=0", so the description has to offer
    // that control name.
    ASSERT_NE(sdp.find("a=control:stream=0"), std::string::npos) << sdp;
    const std::string setup =
        Rtsp(c, "SETUP " + base + "/stream=0 RTSP/1.0\r\nCSeq: 2\r\nTransport: RTP/AVP;unicast;client_port=" +
                    std::to_string(rtp.port) + "-" + std::to_string(rtcp.port) + "\r\n\r\n");
    ASSERT_NE(setup.find("RTSP/1.0 200"), std::string::npos) << setup;
    const std::size_t at = setup.find("Session: ");
    ASSERT_NE(at, std::string::npos) << setup;
    // Takes the id between the 9 characters of "Session: " and the first ";" or line end. For
    // "Session: 8F2A;timeout=60" the ";" is 13 past at, and 13 - 9 leaves the 4 characters "8F2A".
    const std::string session = setup.substr(at + 9, setup.find_first_of(";\r", at) - at - 9);
    const std::string play =
        Rtsp(c, "PLAY " + base + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + session + "\r\nRange: npt=0.000-\r\n\r\n");
    ASSERT_NE(play.find("RTSP/1.0 200"), std::string::npos) << play;
    // Media must be arriving before the drop, or the silence afterwards would prove nothing.
    ASSERT_TRUE(rtp.Receive(30000));

    cam.Drop();
    c.ReadAll(wire::kWaitMs);
    EXPECT_TRUE(c.Closed());
    // What was under way drains; then no packet for three seconds, well before the clip ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Each Receive takes one datagram off the socket; the first that waits three seconds in vain
    // sets quiet. If packets keep coming, the deadline ends the loop with quiet still false.
    bool quiet = false;
    while (!quiet && std::chrono::steady_clock::now() < deadline) quiet = !rtp.Receive(3000);
    EXPECT_TRUE(quiet);
}

}  // namespace

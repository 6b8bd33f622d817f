// The maker's IP camera: RTSP paths read with ffprobe, the event channel byte by byte.
#include <gtest/gtest.h>

#include "Probe.h"
#include "WireClient.h"
#include "ipcam/IpCam.h"

namespace {

class IpCamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ipcam::IpCamConfig c;
        c.mediaFolder = wire::MediaFolder("ipcam-media");
        c.clipSeconds = 10;
        cam_ = new ipcam::IpCam(c);
        started_ = cam_->Start(&error_);
    }
    static void TearDownTestSuite() {
        delete cam_;
        cam_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started_) << error_; }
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
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_FALSE(unknown.timedOut);
}

TEST_F(IpCamTest, EventPacketsAreSixteenBytesBigEndian) {
    wire::Client c;
    ASSERT_TRUE(c.Connect(cam_->EventPort()));
    ASSERT_TRUE(cam_->WaitEventClients(1, 30000));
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
        EXPECT_EQ(c.Read(16, 5000), tc.bytes);
    }
    EXPECT_EQ(cam_->SendRaw("ZY"), 1);  // a block shorter than a packet
    EXPECT_EQ(c.Read(2, 5000), "ZY");
    ASSERT_TRUE(c.Send("hello"));
    c.Close();
    ASSERT_TRUE(cam_->WaitEventClients(0, 30000));
}

TEST_F(IpCamTest, ADroppedCameraComesBackOnBothPorts) {
    wire::Client events;
    ASSERT_TRUE(events.Connect(cam_->EventPort()));
    ASSERT_TRUE(cam_->WaitEventClients(1, 30000));
    const std::uint16_t rtsp = cam_->RtspPort(), event = cam_->EventPort();
    cam_->Drop();
    events.ReadAll(5000);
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
    EXPECT_TRUE(cam_->WaitEventClients(1, 30000));
}

}  // namespace

// The simulated camera against the bytes its protocol gives: event part
// headers, media parts, the camera's VOL form, and its answers on loopback.
#include <gtest/gtest.h>

#include "WireClient.h"
#include "camkit/HttpServer.h"
#include "cgicam/CgiCam.h"

namespace {

TEST(CgiCamWire, EventPartHeaderLayout) {
    // Two and three length digits: "Length: " at byte 50, CR after the digits,
    // byte 63 CR or LF.
    struct Case {
        std::vector<std::string> lines;
        std::size_t digits;
    } cases[] = {
        {{"action=event&motion=1&time=1700000000&area=3&on=1"}, 2},
        {{"action=event&motion=1&time=1700000000&area=3&on=1", "action=event&sensor=2&time=1700000000&on=1",
          "action=event&alarm=1&time=1700000000&on=0"},
         3},
    };
    for (const auto& c : cases) {
        const std::string p = cgicam::CgiCam::EventPart(c.lines);
        ASSERT_GE(p.size(), 64u);
        EXPECT_EQ(p.substr(0, 2), "\r\n");
        EXPECT_EQ(p.substr(50, 8), "Length: ");
        EXPECT_EQ(p[58 + c.digits], '\r');
        EXPECT_TRUE(p[63] == '\r' || p[63] == '\n');
        const int length = std::stoi(p.substr(58, c.digits));
        // The header is 64 bytes with two digits, 65 with three.
        EXPECT_EQ(p.size(), 62 + c.digits + static_cast<std::size_t>(length));
    }
}

TEST(CgiCamWire, MediaPartBytes) {
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string expected =
        "--myboundary\r\n"
        "Content-Type: image/jpeg\r\n"
        "Content-Length: 4\r\n"
        "X-Status: 0\r\n"
        "X-Tag: 7\r\n"
        "X-Flags: 0\r\n"
        "X-Alarm: 0\r\n"
        "X-Framerate: 25\r\n"
        "X-Resolution: 640*480\r\n"
        "X-Audio: 1\r\n"
        "X-Time: 2023-11-14 22:13:20\r\n"
        "X-TimeLocal: 1700000000\r\n"
        "\r\n"
        "\xFF\xD8\xFF\xD9\r\n";
    EXPECT_EQ(cgicam::CgiCam::MediaPart("image/jpeg", "\xFF\xD8\xFF\xD9", 1700000000, 7, 640, 480, 25), expected);
}

TEST(CgiCamWire, VolLosesLayerIdentifierAndControlParameters) {
    // A VOL with is_object_layer_identifier = 1 (verid 1, priority 1), square
    // pixels, control parameters (4:2:0, low delay, no VBV), rectangular shape,
    // time increment resolution 25, no fixed rate, 352 x 240, then "1" and its
    // stuffing. Bits written out by hand:
    // 0 00000001 1 0001 001 0001 1 01 1 0 00 1 0000000000011001 1 0 1
    // 0000101100000 1 0000011110000 1 1 | 0 111...
    const std::string in(
        "\x00\x00\x01\x20"
        "\x00\xC4\x8D\x88\x00\xCD\x0B\x04\x1E\x1B",
        14);
    // The camera's form: 0 00000001 0 0001 0 00 1 0000000000011001 1 0 1
    // 0000101100000 1 0000011110000 1 1 | 0 1111 (stuffing).
    const std::string out(
        "\x00\x00\x01\x20"
        "\x00\x84\x40\x06\x68\x58\x20\xF0\xDF",
        13);
    EXPECT_EQ(cgicam::CameraVol(in), out);
    EXPECT_EQ(cgicam::CameraVol(out), out);
}

class CgiCamLive : public ::testing::Test {
protected:
    void SetUp() override {
        cgicam::CgiCamConfig c;
        c.password = "secret";
        c.frames = 6;
        c.gop = 3;
        cam_ = std::make_unique<cgicam::CgiCam>(c);
        std::string error;
        ASSERT_TRUE(cam_->Start(&error)) << error;
    }
    std::string Get(const std::string& target, const std::string& extra, std::size_t n) {
        wire::Client client;
        EXPECT_TRUE(client.Connect(cam_->HttpPort()));
        client.Send("GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n");
        return client.Read(n, wire::kWaitMs);
    }
    std::unique_ptr<cgicam::CgiCam> cam_;
};

TEST_F(CgiCamLive, CredentialsCookieAndFrames) {
    const std::string auth = "Authorization: Basic " + camkit::Base64Encode("admin:secret") + "\r\n";
    EXPECT_EQ(Get("/ini.htm", "", 12).substr(0, 12), "HTTP/1.1 401");
    const std::string ini = Get("/ini.htm", auth + "Connection: close\r\n", 100000);
    EXPECT_NE(ini.find("mpeg4xsize=352\n"), std::string::npos);
    EXPECT_EQ(Get("/ipcam/mpeg4.cgi?language=ie", auth, 12).substr(0, 12), "HTTP/1.1 403");
    const std::string stream = Get("/ipcam/mpeg4.cgi?language=ie", auth + "Cookie: VideoMode=2\r\n", 4000);
    const std::size_t part = stream.find("--myboundary\r\nContent-Type: image/mpeg4\r\n");
    ASSERT_NE(part, std::string::npos);
    // The first frame is a key frame: video object 1, then the VOL.
    const std::size_t body = stream.find("\r\n\r\n", part) + 4;
    EXPECT_EQ(stream.substr(body, 4), std::string("\x00\x00\x01\x01", 4));
    EXPECT_EQ(stream.substr(body + 4, 4), std::string("\x00\x00\x01\x20", 4));
    ASSERT_FALSE(cam_->Mpeg4Frames().empty());
    EXPECT_EQ(cam_->Mpeg4Frames()[1].substr(0, 4), std::string("\x00\x00\x01\xB6", 4));
}

TEST_F(CgiCamLive, AlarmAndPause) {
    const std::string auth =
        "Authorization: Basic " + camkit::Base64Encode("admin:secret") + "\r\nConnection: close\r\n";
    Get("/vb.htm?setalarmout=1", auth, 1000);
    EXPECT_NE(Get("/vb.htm?getalarmstatus", auth, 1000).find("alarmstatus=0001"), std::string::npos);
    cam_->SetPauseStatus(404);
    EXPECT_EQ(Get("/vb.htm?pause=1", auth, 12).substr(0, 12), "HTTP/1.1 404");
    EXPECT_FALSE(cam_->State().paused);
    cam_->SetPauseStatus(200);
    Get("/vb.htm?pause=1", auth, 1000);
    EXPECT_TRUE(cam_->State().paused);
}

}  // namespace

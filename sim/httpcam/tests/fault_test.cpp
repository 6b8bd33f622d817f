// A camera that misbehaves: garbage, no answer, slow answers, resets, and one
// that drops off the network and comes back.
#include <gtest/gtest.h>

#include "WireClient.h"
#include "httpcam/HttpCam.h"

namespace {

// The tests switch faults on in a running camera and check what a client sees on the wire, then
// mostly ask for the same sensor value again to prove that the camera has recovered. A fault stays
// set until the next SetFault replaces it. Where a test depends on the server having reached some
// point, it waits on the server's own counters, not on a fixed sleep.
const std::string kSensorAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 16\r\nConnection: close\r\n\r\nKind:4\r\nData:0\r\n";

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        httpcam::HttpCamConfig c;
        c.user = "";
        c.jpegPictures = 2;
        cam_ = std::make_unique<httpcam::HttpCam>(c);
        std::string error;
        ASSERT_TRUE(cam_->Start(&error)) << error;
    }
    std::string Ask(const std::string& t) { return wire::Exchange(cam_->HttpPort(), wire::Get(t)); }
    std::unique_ptr<httpcam::HttpCam> cam_;
};

TEST_F(FaultTest, AnswersFollowTheFault) {
    const struct {
        camkit::HttpFaultKind kind;
        std::string answer;
    } cases[] = {
        {camkit::HttpFaultKind::Garbage, camkit::kGarbageAnswer},
        {camkit::HttpFaultKind::Reset, ""},
        {camkit::HttpFaultKind::Slow, kSensorAnswer},
        {camkit::HttpFaultKind::None, kSensorAnswer},
    };
    for (const auto& tc : cases) {
        // Each row replaces the fault of the row before, and None comes last to show normal
        // service again. Slow must deliver the same bytes as None, while Reset must deliver none.
        cam_->SetFault({tc.kind, "", 50});
        EXPECT_EQ(Ask("/Get?Func=Sensor&Kind=4"), tc.answer) << static_cast<int>(tc.kind);
    }
}

TEST_F(FaultTest, AFaultHitsOnlyTheMatchingRequests) {
    // The second field is text looked for in the request, so the VDelivery request is hit and the
    // Sensor request passes.
    cam_->SetFault({camkit::HttpFaultKind::Garbage, "Func=VDelivery"});
    EXPECT_EQ(Ask("/Get?Func=VDelivery&Kind=1"), camkit::kGarbageAnswer);
    EXPECT_EQ(Ask("/Get?Func=Sensor&Kind=4"), kSensorAnswer);
}

TEST_F(FaultTest, AStalledRequestGetsNothingUntilReleased) {
    cam_->SetFault({camkit::HttpFaultKind::Stall});
    wire::Client c;
    ASSERT_TRUE(c.Connect(cam_->HttpPort()));
    ASSERT_TRUE(c.Send(wire::Get("/Get?Func=Sensor&Kind=4")));
    // The release must not come before the server holds the request, or there would be nothing to
    // release.
    ASSERT_TRUE(cam_->Http().WaitStalled(1, 30000));
    cam_->ReleaseStalled();
    // Releasing ends the connection without an answer; it doesn't resume the request.
    EXPECT_EQ(c.ReadAll(wire::kWaitMs), "");
    EXPECT_TRUE(c.Closed());
    // Stall is still set after the release, so without this the next request would hang as well.
    cam_->SetFault({});
    EXPECT_EQ(Ask("/Get?Func=Sensor&Kind=4"), kSensorAnswer);
}

TEST_F(FaultTest, ADroppedCameraRefusesAndComesBackOnItsPort) {
    const std::uint16_t port = cam_->HttpPort();
    wire::Client stream;
    ASSERT_TRUE(stream.Connect(port));
    ASSERT_TRUE(stream.Send(wire::Get("/nphMotionJpeg?Resolution=320x240&Quality=Standard")));
    // Makes sure the stream is running before the drop, so that the test covers cutting off an
    // open connection.
    ASSERT_TRUE(cam_->Http().WaitStreams(1, 30000));
    cam_->Drop();
    // Reads away pictures already on their way, so that the close behind them can be seen.
    stream.ReadAll(wire::kWaitMs);
    EXPECT_TRUE(stream.Closed());
    ASSERT_TRUE(cam_->Http().WaitStreams(0, 30000));
    wire::Client refused;
    EXPECT_FALSE(refused.Connect(port));
    std::string error;
    ASSERT_TRUE(cam_->ComeBack(&error)) << error;
    EXPECT_EQ(cam_->HttpPort(), port);
    EXPECT_EQ(Ask("/Get?Func=Sensor&Kind=4"), kSensorAnswer);
}

TEST_F(FaultTest, OversizedAndBrokenRequestsAreRefused) {
    const std::string big = "GET /Get?Func=Sensor&Kind=4 HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n";
    EXPECT_EQ(wire::Exchange(cam_->HttpPort(), big).substr(0, 12), "HTTP/1.1 431");
    EXPECT_EQ(wire::Exchange(cam_->HttpPort(), "HELLO\r\n\r\n").substr(0, 12), "HTTP/1.1 400");
    EXPECT_EQ(wire::Exchange(cam_->HttpPort(), "GET /Get?Func=Sensor&Kind=4 SPDY/9\r\n\r\n").substr(0, 12),
              "HTTP/1.1 400");
    // Only the head is sent, so the 413 has to come from the announced length without waiting for
    // a body.
    EXPECT_EQ(wire::Exchange(cam_->HttpPort(), "POST /Set?Func=Zoom HTTP/1.1\r\nContent-Length: 999999\r\n\r\n")
                  .substr(0, 12),
              "HTTP/1.1 413");
    EXPECT_EQ(Ask("/Get?Func=Sensor&Kind=4"), kSensorAnswer);
}

}  // namespace

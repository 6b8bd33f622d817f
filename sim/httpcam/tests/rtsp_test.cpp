// MPEG-4 with G.726 audio over RTSP on the camera's two paths, read with ffprobe.
#include <gtest/gtest.h>

#include "Probe.h"
#include "httpcam/HttpCam.h"

namespace {

// One camera serves the whole suite, and each test points a probe program at its RTSP port and
// compares the streams it reports. SetUpTestSuite starts the camera and keeps the result, which
// SetUp checks before each test. Because the camera is shared, a test that drops it has to bring
// it back for the others.
class RtspTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        httpcam::HttpCamConfig c;
        // The space is deliberate: URLs must carry it as %20, so the login only works if it is
        // decoded on the way.
        c.password = "cam pass";
        c.jpegPictures = 1;
        c.mediaFolder = wire::MediaFolder("httpcam-media");
        c.clipSeconds = 10;
        cam_ = new httpcam::HttpCam(c);
        std::string error;
        started_ = cam_->Start(&error);
        error_ = error;
    }
    static void TearDownTestSuite() {
        delete cam_;
        cam_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started_) << error_; }
    // Credentials must end with "@" when given, as in "admin:wrong@", because they are put
    // directly before the host.
    static std::string Url(const std::string& credentials, const std::string& path) {
        return "rtsp://" + credentials + "127.0.0.1:" + std::to_string(cam_->RtspPort()) + "/" + path;
    }
    static httpcam::HttpCam* cam_;
    static bool started_;
    static std::string error_;
};
httpcam::HttpCam* RtspTest::cam_ = nullptr;
bool RtspTest::started_ = false;
std::string RtspTest::error_;

// The expected output has one line per stream: codec, width and height for video, then the codec
// alone for audio.
TEST_F(RtspTest, BothPathsCarryMpeg4AndG726) {
    const struct {
        const char* path;
        const char* streams;
    } cases[] = {{"nphMpeg4/g726-640x480/audio", "mpeg4,640,480\nadpcm_g726le\n"},
                 {"nphMpeg4/g726-1280x960/audio", "mpeg4,1280,960\nadpcm_g726le\n"}};
    for (const auto& tc : cases) {
        const camkit::ProgramResult r = wire::Probe(Url("admin:cam%20pass@", tc.path));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, tc.streams) << tc.path;
    }
}

TEST_F(RtspTest, WrongCredentialsAndUnknownPathsGetNoStream) {
    // The last URL has the right password but a size that isn't served, so its failure comes from
    // the path.
    const std::string urls[] = {Url("", "nphMpeg4/g726-640x480/audio"),
                                Url("admin:wrong@", "nphMpeg4/g726-640x480/audio"),
                                Url("admin:cam%20pass@", "nphMpeg4/g726-320x240/audio")};
    for (const auto& u : urls) {
        const camkit::ProgramResult r = wire::Probe(u);
        // A refusal has to end the probe by itself; a probe that hangs until its time limit
        // doesn't count.
        EXPECT_FALSE(r.timedOut) << u;
        EXPECT_NE(r.exitCode, 0) << u << " " << r.output;
    }
}

TEST_F(RtspTest, ADroppedCameraComesBackOnTheSamePort) {
    const std::uint16_t port = cam_->RtspPort();
    cam_->Drop();
    const camkit::ProgramResult down = wire::Probe(Url("admin:cam%20pass@", "nphMpeg4/g726-640x480/audio"));
    EXPECT_NE(down.exitCode, 0);
    EXPECT_FALSE(down.timedOut);
    std::string error;
    ASSERT_TRUE(cam_->ComeBack(&error)) << error;
    EXPECT_EQ(cam_->RtspPort(), port);
    const camkit::ProgramResult up = wire::Probe(Url("admin:cam%20pass@", "nphMpeg4/g726-640x480/audio"));
    EXPECT_EQ(up.output, "mpeg4,640,480\nadpcm_g726le\n");
}

}  // namespace

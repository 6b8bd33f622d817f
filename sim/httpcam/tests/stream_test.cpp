// Motion-JPEG server push and the audio stream, part by part.
#include <gtest/gtest.h>

#include "WireClient.h"
#include "httpcam/HttpCam.h"

namespace {

// The tests read multipart streams from a running camera and take them apart by hand. Start
// launches the camera with each test's own settings, and the client first reads exactly this
// response head, so that what follows begins at a part boundary. ReadPart then uses the announced
// length to cut out one part at a time. The fault test can't use it, since it checks lengths that
// are wrong or absent, and searches for the picture's end marker instead.
const std::string kHead =
    "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\nConnection: close\r\n\r\n";

struct Part {
    std::string head;  // up to and with the blank line
    std::string data;
};

// Reads one part that announces its length.
bool ReadPart(wire::Client& c, std::string& pending, Part* part) {
    // Pending may already hold the next head from an earlier read, so the socket is read only when
    // no blank line is there yet.
    if (pending.find("\r\n\r\n") == std::string::npos) pending += c.ReadUntil("\r\n\r\n", wire::kWaitMs);
    const std::size_t blank = pending.find("\r\n\r\n");
    if (blank == std::string::npos) return false;
    part->head = pending.substr(0, blank + 4);
    // Pictures are sent with "Content-length" and audio with "Content-Length". Both spellings are
    // 16 characters with the colon and space, so the offset below fits either.
    std::size_t lp = part->head.find("Content-length: ");
    if (lp == std::string::npos) lp = part->head.find("Content-Length: ");
    if (lp == std::string::npos) return false;
    const long len = std::strtol(part->head.c_str() + lp + 16, nullptr, 10);
    // Must come before the cast below, which would turn a negative length into a huge one.
    if (len < 0) return false;
    // Head, data and the line break that closes the part. An audio part has its blank line at 59,
    // so it needs 59 + 4 + 160 + 2 = 225 bytes.
    const std::size_t need = blank + 4 + static_cast<std::size_t>(len) + 2;
    if (pending.size() < need) pending += c.Read(need - pending.size(), wire::kWaitMs);
    if (pending.size() < need || pending.compare(need - 2, 2, "\r\n") != 0) return false;
    part->data = pending.substr(blank + 4, static_cast<std::size_t>(len));
    // Bytes beyond this part stay in pending for the next call.
    pending.erase(0, need);
    return true;
}

// Width and height from a JPEG's baseline frame header.
std::pair<int, int> JpegSize(const std::string& j) {
    const std::size_t sof = j.find("\xFF\xC0");
    // The last byte read is sof + 8, so the picture must hold at least sof + 9 bytes. A size of
    // 0x0 stands for no usable header.
    if (sof == std::string::npos || sof + 9 > j.size()) return {0, 0};
    // Without the cast, bytes from 0x80 up could be negative where char is signed and spoil the
    // result. The low byte of 640 is 0x80.
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(j[i]); };
    // The header stores height before width, each with the high byte first: 0x02 and 0x80 give 2 *
    // 256 + 128 = 640.
    return {b(sof + 7) << 8 | b(sof + 8), b(sof + 5) << 8 | b(sof + 6)};
}

class StreamTest : public ::testing::Test {
protected:
    // Called by each test instead of SetUp, so that a test can pass its own settings. The three
    // fields set here override the caller's; others, such as pushFrames, are kept.
    void Start(httpcam::HttpCamConfig c) {
        c.user = "";
        c.jpegPictures = 3;
        c.pushFps = 50;
        cam_ = std::make_unique<httpcam::HttpCam>(c);
        std::string error;
        ASSERT_TRUE(cam_->Start(&error)) << error;
    }
    std::unique_ptr<httpcam::HttpCam> cam_;
};

TEST_F(StreamTest, ServerPushSendsWholePicturesOfTheAskedSize) {
    Start({});
    const struct {
        const char* target;
        int width, height;
    } cases[] = {{"/nphMotionJpeg?Resolution=640x480&Quality=Standard", 640, 480},
                 {"/nphMotionJpeg?Resolution=320x240&Quality=Standard", 320, 240}};
    for (const auto& tc : cases) {
        wire::Client c;
        ASSERT_TRUE(c.Connect(cam_->HttpPort()));
        ASSERT_TRUE(c.Send(wire::Get(tc.target)));
        std::string pending = c.Read(kHead.size(), wire::kWaitMs);
        ASSERT_EQ(pending, kHead);
        pending.clear();
        for (int i = 0; i < 4; ++i) {  // past the loop of three pictures
            Part p;
            ASSERT_TRUE(ReadPart(c, pending, &p)) << tc.target << " part " << i;
            // Building the expected head from the received data checks the length and the header
            // spelling together.
            EXPECT_EQ(p.head, "--myboundary\r\nContent-type: image/jpeg\r\nContent-length: " +
                                  std::to_string(p.data.size()) + "\r\n\r\n");
            // A whole JPEG starts with the marker FF D8 and ends with FF D9, so a cut or shifted
            // picture fails here or on the next line.
            EXPECT_EQ(p.data.substr(0, 2), "\xFF\xD8");
            EXPECT_EQ(p.data.substr(p.data.size() - 2), "\xFF\xD9");
            EXPECT_EQ(JpegSize(p.data), std::make_pair(tc.width, tc.height));
        }
    }
    EXPECT_EQ(cam_->State().pushStreams, 2);
}

TEST_F(StreamTest, BadArgumentsOpenNoStream) {
    Start({});
    // A size that the push stream doesn't offer, a missing Quality and a Mode that isn't accepted.
    const char* targets[] = {"/nphMotionJpeg?Resolution=1280x960&Quality=Standard", "/nphMotionJpeg?Resolution=640x480",
                             "/nphAudio?Mode=Single"};
    for (const char* t : targets)
        EXPECT_EQ(wire::Exchange(cam_->HttpPort(), wire::Get(t)).substr(0, 24), "HTTP/1.1 400 Bad Request") << t;
    EXPECT_EQ(cam_->State().pushStreams, 0);
}

TEST_F(StreamTest, PushFaultsBreakThePartHeads) {
    Start({});
    const struct {
        httpcam::PushFault fault;
        const char* lengthLine;  // what the part head holds for its length; "" = none
        int extra;               // bytes announced beyond the picture
    } cases[] = {{httpcam::PushFault::NegativeLength, "Content-length: -1000\r\n", 0},
                 {httpcam::PushFault::LongLength, "Content-length: ", 100},
                 {httpcam::PushFault::NoLength, "", 0}};
    for (const auto& tc : cases) {
        // Set before the request, so that the first part already carries the fault.
        cam_->SetPushFault(tc.fault);
        wire::Client c;
        ASSERT_TRUE(c.Connect(cam_->HttpPort()));
        ASSERT_TRUE(c.Send(wire::Get("/nphMotionJpeg?Resolution=320x240&Quality=Standard")));
        // Reads up to the next boundary, so the first picture is complete whatever length its head
        // announces.
        std::string got = c.ReadUntil("\xFF\xD9\r\n--myboundary", wire::kWaitMs);
        ASSERT_EQ(got.substr(0, kHead.size()), kHead);
        got.erase(0, kHead.size());
        const std::size_t blank = got.find("\r\n\r\n");
        ASSERT_NE(blank, std::string::npos);
        const std::string head = got.substr(0, blank + 4);
        const std::size_t eoi = got.find("\xFF\xD9", blank);
        ASSERT_NE(eoi, std::string::npos);
        // From the first byte after the blank line through the end marker. With blank at 90 and
        // eoi at 5000 this is 5002 - 94 = 4908, and the LongLength row then expects 5008.
        const std::size_t picture = eoi + 2 - (blank + 4);
        std::string expected = "--myboundary\r\nContent-type: image/jpeg\r\n";
        // With extra bytes, lengthLine is only the start of the line and the number is added.
        // Otherwise it is the complete line, or nothing for NoLength.
        if (tc.extra) expected += tc.lengthLine + std::to_string(picture + tc.extra) + "\r\n";
        else expected += tc.lengthLine;
        EXPECT_EQ(head, expected + "\r\n");
    }
}

TEST_F(StreamTest, AStreamOfCountedPicturesEnds) {
    httpcam::HttpCamConfig c;
    c.pushFrames = 2;
    Start(c);
    wire::Client cl;
    ASSERT_TRUE(cl.Connect(cam_->HttpPort()));
    ASSERT_TRUE(cl.Send(wire::Get("/nphMotionJpeg?Resolution=640x480&Quality=Standard")));
    // Returns everything up to the close, which the camera itself must bring about after the
    // second picture.
    const std::string all = cl.ReadAll(wire::kWaitMs);
    EXPECT_TRUE(cl.Closed());
    std::size_t parts = 0;
    // The line break in the search text keeps a closing "--myboundary--" from being counted as a
    // part.
    for (std::size_t p = all.find("--myboundary\r\n"); p != std::string::npos; p = all.find("--myboundary\r\n", p + 1))
        ++parts;
    EXPECT_EQ(parts, 2u);
}

TEST_F(StreamTest, AudioComesInLengthCountedG726Parts) {
    Start({});
    wire::Client c;
    ASSERT_TRUE(c.Connect(cam_->HttpPort()));
    ASSERT_TRUE(c.Send(wire::Get("/nphAudio?Mode=Mixed")));
    std::string pending = c.Read(kHead.size(), wire::kWaitMs);
    ASSERT_EQ(pending, kHead);
    pending.clear();
    std::string joined;
    for (int i = 0; i < 3; ++i) {
        Part p;
        ASSERT_TRUE(ReadPart(c, pending, &p));
        EXPECT_EQ(p.head, "--myboundary\r\nContent-Type: audio/g726\r\nContent-Length: 160\r\n\r\n");
        joined += p.data;
    }
    // Three parts of 160 bytes each.
    EXPECT_EQ(joined.size(), 480u);
    EXPECT_NE(joined, std::string(480, '\0'));  // a tone, not silence of zeros

    // Switching the input off makes a new audio request fail with 403, not with the 400 given for
    // a bad argument.
    cam_->SetAudioInput(false);
    EXPECT_EQ(
        wire::Exchange(cam_->HttpPort(), wire::Get("/nphAudio?Mode=Mixed")),
        "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 11\r\nConnection: close\r\n\r\nReturn:-1\r\n");
}

}  // namespace

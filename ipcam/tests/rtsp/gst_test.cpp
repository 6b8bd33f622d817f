// Sessions over RTSP against the simulated camera (GStreamer's RTSP server): MPEG-4 and JPEG with PCMU, over TCP and
// UDP, Basic and Digest authentication, the camera's X_PAUSE answered with
// an error, and a server that falls silent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zyvtest/ScriptedPeer.h>
#include "Session.h"
#include "cgicam/CgiCam.h"
#include "vendrilac/VendrilacDecoder.h"
#include "vendrilac/VendrilacStreamer.h"
#include "zyvtest/ScratchFolder.h"

namespace {

constexpr int kWaitMs = 30000;

struct Recorder {
    std::mutex m;
    std::vector<std::pair<std::string, int>> frames;
    std::vector<long> times;
    std::vector<int> audio;
    std::atomic<int> closes{0};
    bool WaitFor(const std::function<bool()>& pred, int ms = kWaitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard<std::mutex> lock(m);
                if (pred()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::lock_guard<std::mutex> lock(m);
        return pred();
    }
};

void OnVideo(int, void* user, long t, unsigned char* data, int length, int type) {
    auto* r = static_cast<Recorder*>(user);
    std::lock_guard<std::mutex> lock(r->m);
    r->frames.emplace_back(std::string(reinterpret_cast<char*>(data), static_cast<std::size_t>(length)), type);
    r->times.push_back(t);
}
void OnAudioEx(int, unsigned char*, unsigned int length, SYSTEMTIME, void* user, unsigned long) {
    auto* r = static_cast<Recorder*>(user);
    std::lock_guard<std::mutex> lock(r->m);
    r->audio.push_back(static_cast<int>(length));
}
void OnClose(int, SYSTEMTIME, void* user, unsigned long) { ++static_cast<Recorder*>(user)->closes; }

StreamSession* Record(int key) {
    for (auto& s : Library().sessions)
        if (s.inUse && s.key == key) return &s;
    return nullptr;
}

struct Case {
    int stream;
    int useTcp;
    bool digest;
};

class RtspCameraTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (const char* dir = std::getenv("ZYV_TEST_DIR"))
            setenv("GST_REGISTRY", (std::string(dir) + "/gst-registry.bin").c_str(), 0);
        static const std::string folder = zyvtest::NewScratchFolder("vendrilac-rtsp");
        cgicam::CgiCamConfig cc;
        cc.password = "secret";
        cc.frames = 2;
        cc.fps = 10;
        cc.mediaFolder = folder;
        cc.rtspDigest = GetParam().digest;
        cam_ = std::make_unique<cgicam::CgiCam>(cc);
        std::string error;
        ASSERT_TRUE(cam_->Start(&error)) << error;
    }
    void TearDown() override { cam_.reset(); }
    std::unique_ptr<cgicam::CgiCam> cam_;
};

TEST_P(RtspCameraTest, PlaysPausesAndReportsSilence) {
    const Case c = GetParam();
    Recorder r;
    CVendrilacStreamer s;
    ASSERT_EQ(s.Open(40, &r), 0);
    s.SetCbFuncReceiveVideoData(&OnVideo);
    s.SetCbFuncReceiveAudioDataEx(&OnAudioEx, 1024);
    s.SetCbFuncCloseSession(&OnClose);
    s.SetTimeout(5, 3, 0, 0);
    std::string url = "rtsp://admin:secret@127.0.0.1:" + std::to_string(cam_->RtspPort()) + "/";
    ASSERT_EQ(s.Connect(url.data(), c.stream, c.useTcp, cam_->HttpPort()), 0);
    int port = 0;
    s.GetRtspPortNum(&port);
    EXPECT_EQ(port, cam_->RtspPort());
    ASSERT_EQ(s.Play(), 0);
    ASSERT_TRUE(r.WaitFor([&] { return r.frames.size() >= 15 && r.audio.size() >= 2; }));
    {
        std::lock_guard<std::mutex> lock(r.m);
        const long now = static_cast<long>(std::time(nullptr));
        EXPECT_NEAR(r.times.back(), now, 5);
        for (int a : r.audio) EXPECT_EQ(a, 1024);
        bool key = false, p = false;
        CVendrilacDecoder d;
        if (c.stream == 2) {
            ASSERT_EQ(d.Open_Jpeg(2), 0);
        }
        std::vector<unsigned char> picture(352 * 240 * 2);
        for (auto& [bytes, type] : r.frames) {
            if (c.stream == 1) {
                // Key frames carry their configuration first; P-VOPs begin with their start code.
                const bool vop = bytes.compare(0, 4, std::string("\x00\x00\x01\xB6", 4)) == 0;
                EXPECT_EQ(type, vop ? 2 : 1);
                key |= type == 1;
                p |= type == 2;
            } else {
                // The JPEG pictures rebuilt from their RTP headers decode at their size.
                EXPECT_EQ(type, 1);
                int ft = 0;
                EXPECT_EQ(d.DecodeVideo(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                        picture.data(), &ft),
                          0);
                key = p = true;
            }
        }
        EXPECT_TRUE(key);
        EXPECT_TRUE(p);
    }
    // The server answers X_PAUSE with an error; the stream goes on.
    ASSERT_EQ(s.Pause(), 0);
    EXPECT_EQ(Record(40)->paused, 1);
    std::size_t seen = 0;
    {
        std::lock_guard<std::mutex> lock(r.m);
        seen = r.frames.size();
    }
    EXPECT_TRUE(r.WaitFor([&] { return r.frames.size() >= seen + 10; }));
    ASSERT_EQ(s.Play(), 0);  // the same toggle resumes
    EXPECT_EQ(Record(40)->paused, 0);

    // The server goes silent: reported once, within two packet-gap limits.
    cam_->DropRtsp();
    EXPECT_TRUE(r.WaitFor([&] { return r.closes.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    EXPECT_EQ(r.closes.load(), 1);
    EXPECT_EQ(s.Disconnect(), 0);
    EXPECT_EQ(s.Close(), 0);
}

TEST(RtspSessionTest, FailedPlayLeavesTheSessionNotStreaming) {
    ScriptedPeer peer;
    const std::string port = std::to_string(peer.Port());
    const std::string ua = "User-Agent: RTSP_TFT_000 (Vendrilac RTSP client 1.0)\r\n";
    const std::string base = "rtsp://127.0.0.1:" + port + "/mpeg4";
    const std::string sdp = "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\na=control:*\r\n";
    peer.Run({
        {"DESCRIBE " + base + " RTSP/1.0\r\nCSeq: 1\r\n" + ua + "Accept: application/sdp\r\n\r\n",
         "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp},
        {"SETUP " + base + " RTSP/1.0\r\nCSeq: 2\r\n" + ua + "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n",
         "RTSP/1.0 200 OK\r\nCSeq: 2\r\nSession: 9\r\n\r\n"},
        {"PLAY " + base + " RTSP/1.0\r\nCSeq: 3\r\n" + ua + "Session: 9\r\nRange: npt=0.000-\r\n\r\n",
         "RTSP/1.0 454 Session Not Found\r\nCSeq: 3\r\n\r\n"},
        {"TEARDOWN " + base + " RTSP/1.0\r\nCSeq: 4\r\n" + ua + "Session: 9\r\n\r\n",
         "RTSP/1.0 200 OK\r\nCSeq: 4\r\n\r\n"},
    });
    cgicam::CgiCamConfig cc;
    cc.password = "secret";
    cc.frames = 2;
    cc.ini = "rtspport1st=" + port + "\nmotionenable=0\n";
    cgicam::CgiCam cam(cc);
    std::string error;
    ASSERT_TRUE(cam.Start(&error)) << error;
    CVendrilacStreamer s;
    ASSERT_EQ(s.Open(41, nullptr), 0);
    // The camera's user name and password reach the RTSP URL but no request
    // line: the peer here asks for none.
    std::string url = "rtsp://admin:secret@127.0.0.1:" + port + "/";
    ASSERT_EQ(s.Connect(url.data(), 1, 1, cam.HttpPort()), 0);
    EXPECT_EQ(s.Play(), -269);
    EXPECT_EQ(Record(41)->streaming, 0);
    EXPECT_EQ(s.Pause(), VENDRILAC_E_NOT_STREAMING);
    EXPECT_EQ(s.Close(), 0);
    EXPECT_EQ(peer.Steps(), 4);
    for (const auto& m : peer.Mismatches()) ADD_FAILURE() << m;
}

INSTANTIATE_TEST_SUITE_P(Transports, RtspCameraTest,
                         ::testing::Values(Case{1, 1, false}, Case{1, 0, true}, Case{2, 1, true}, Case{2, 0, false}),
                         [](const auto& info) {
                             return std::string(info.param.stream == 1 ? "Mpeg4" : "Mjpeg") +
                                    (info.param.useTcp ? "Tcp" : "Udp") + (info.param.digest ? "Digest" : "Basic");
                         });

}  // namespace

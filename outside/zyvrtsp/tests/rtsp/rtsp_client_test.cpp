// The RTSP client against the simulated camera on loopback: sessions on each
// codec path, frames and their timestamps, audio, stop, a camera that drops,
// and a second session started from inside a callback.
#include <gtest/gtest.h>

#include <zyvcodec/ZyvCodec.h>
#include <zyvrtsp/ZyvRTSP.h>

#include "ipcam/IpCam.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The receive timeout of sessions that must play: it bounds the whole RTSP
// exchange, so it stays above what a sanitizer build on a loaded machine takes.
constexpr int kPlayTimeoutMs = 10000;

struct Frame {
    int codec, flag, length;
    DWORD ts;
    int width, height;
    std::vector<BYTE> bytes;
};

// Records every callback in order; waits are bounded.
class Recorder : public CZyvRTSP {
public:
    ~Recorder() override { Disconnect(); }

    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> l(m_);
        return log_;
    }
    std::vector<Frame> Video() {
        std::lock_guard<std::mutex> l(m_);
        return video_;
    }
    std::vector<Frame> Audio() {
        std::lock_guard<std::mutex> l(m_);
        return audio_;
    }
    bool WaitVideo(size_t n) {
        return Wait([&] { return video_.size() >= n; });
    }
    bool WaitAudio(size_t n) {
        return Wait([&] { return audio_.size() >= n; });
    }
    bool WaitLog(const std::string& entry) {
        return Wait([&] {
            for (const auto& e : log_)
                if (e == entry) return true;
            return false;
        });
    }
    bool WaitLogPrefix(const std::string& prefix, std::string* found) {
        return Wait([&] {
            for (const auto& e : log_)
                if (e.rfind(prefix, 0) == 0) {
                    *found = e;
                    return true;
                }
            return false;
        });
    }

    // Connect again from inside OnConnect when it fails (with the tunnel port cleared).
    bool retryPlainOnError = false;

protected:
    void OnConnect(int error) override {
        Add("connect " + std::to_string(error));
        if (error && retryPlainOnError && m_wHttpTunnelPort) {
            m_wHttpTunnelPort = 0;
            Connect(m_strAddress.c_str(), m_wPort, "", "", m_strPath.c_str());
        }
    }
    void OnDisconnect(int reason) override { Add("disconnect " + std::to_string(reason)); }
    void OnVideoStart(int r) override { Add("video start " + std::to_string(r)); }
    void OnAudioStart(int r) override { Add("audio start " + std::to_string(r)); }
    void OnVideoStop(int r) override { Add("video stop " + std::to_string(r)); }
    void OnAudioStop(int r) override { Add("audio stop " + std::to_string(r)); }
    void OnRecvVideo(BYTE* d, int n, int codec, int flag, DWORD ts, int w, int h) override {
        std::lock_guard<std::mutex> l(m_);
        if (video_.size() < 200) video_.push_back({codec, flag, n, ts, w, h, std::vector<BYTE>(d, d + n)});
        if (video_.size() == 1) log_.push_back("first video");
        cv_.notify_all();
    }
    void OnRecvAudio(BYTE* d, int n, int codec, int param, int open) override {
        std::lock_guard<std::mutex> l(m_);
        if (audio_.size() < 200) audio_.push_back({codec, open, n, DWORD(param), 0, 0, {}});
        cv_.notify_all();
    }

private:
    void Add(const std::string& s) {
        std::lock_guard<std::mutex> l(m_);
        log_.push_back(s);
        cv_.notify_all();
    }
    template <typename P>
    bool Wait(P p) {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, 30s, p);  // a sanitizer build on a loaded machine
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> log_;
    std::vector<Frame> video_, audio_;
};

class RtspClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* dir = std::getenv("ZYV_TEST_DIR");
        const std::string base = dir && *dir ? dir : "/tmp";
        setenv("GST_REGISTRY", (base + "/gst-registry.bin").c_str(), 0);
        ipcam::IpCamConfig c;
        c.mediaFolder = base + "/zyvrtsp-media";
        c.clipSeconds = 6;
        cam_ = new ipcam::IpCam(c);
        started_ = cam_->Start(&error_);
    }
    static void TearDownTestSuite() {
        delete cam_;
        cam_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started_) << error_; }
    static WORD Port() { return cam_->RtspPort(); }

    static ipcam::IpCam* cam_;
    static bool started_;
    static std::string error_;
};
ipcam::IpCam* RtspClientTest::cam_ = nullptr;
bool RtspClientTest::started_ = false;
std::string RtspClientTest::error_;

TEST_F(RtspClientTest, EachPathDeliversDecodableFramesWithRisingTimestamps) {
    const struct {
        const char* path;
        int codec;
        int tcp;
    } cases[] = {{"h264", ZYV_CODEC_H264, 1},
                 {"mpeg4", ZYV_CODEC_MPEG4, 1},
                 {"mjpeg", ZYV_CODEC_MJPEG, 1},
                 {"h264", ZYV_CODEC_H264, 0}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.path) + (tc.tcp ? " tcp" : " udp"));
        Recorder r;
        r.m_bRtpOverTcp = tc.tcp;
        ASSERT_TRUE(r.Connect("127.0.0.1", Port(), "", "", tc.path));
        ASSERT_TRUE(r.WaitVideo(12));
        r.Disconnect();
        const auto log = r.Log();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[0], "connect 0");
        EXPECT_EQ(log[1], "video start 0");
        EXPECT_EQ(log[2], "first video");
        EXPECT_EQ(log.back(), "video stop 0");  // asked for: no disconnect report

        const auto frames = r.Video();
        EXPECT_EQ(frames[0].flag, 1) << "a session starts with a key frame";
        CZyvCodec dec;
        ASSERT_TRUE(dec.Open(tc.codec, nullptr));
        int pictures = 0;
        DWORD lastTs = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].codec, tc.codec);
            EXPECT_GE(frames[i].ts, lastTs) << i;
            lastTs = frames[i].ts;
            if (dec.Decode(frames[i].bytes.data(), frames[i].length)) ++pictures;
        }
        EXPECT_GT(pictures, 0);
        // Over TCP nothing is lost: every frame is a whole picture (a
        // decoder fed slices one by one would conceal or drop them).
        if (tc.tcp) {
            EXPECT_GE(pictures, int(frames.size()) - 1) << "errors " << dec.GetErrorCount();
        }
        EXPECT_EQ(dec.GetWidth(), 320);
        EXPECT_EQ(dec.GetHeight(), 240);
        // Twelve frames of a 10 fps clip span about a second of stream time.
        EXPECT_GE(frames[11].ts, 500u);
        EXPECT_LE(frames[11].ts, 3000u);
    }
}

TEST_F(RtspClientTest, AudioComesWhenEnabledAndStopsWhenSwitchedOff) {
    Recorder r;
    r.EnableAudio(TRUE);
    ASSERT_TRUE(r.Connect("127.0.0.1", Port(), "", "", "h264"));
    ASSERT_TRUE(r.WaitAudio(5));
    ASSERT_TRUE(r.WaitLog("audio start 0"));
    const auto a = r.Audio();
    EXPECT_EQ(a[0].codec, ZYV_CODEC_PCM_MULAW);
    EXPECT_EQ(a[0].ts, 8000u);  // sample rate
    EXPECT_EQ(a[0].flag, 1);    // channels
    r.EnableAudio(FALSE);
    ASSERT_TRUE(r.WaitLog("audio stop 0"));
    const size_t n = r.Audio().size();
    ASSERT_TRUE(r.WaitVideo(r.Video().size() + 5));  // the session goes on
    EXPECT_EQ(r.Audio().size(), n) << "no audio after it was switched off";
}

TEST_F(RtspClientTest, NoSuchPathOrNoServerReportsAConnectError) {
    const struct {
        WORD port;
        const char* path;
    } cases[] = {{0, "h265"}, {1, "h264"}};
    for (const auto& tc : cases) {
        Recorder r;
        r.SetTimeoutMs(3000);
        ASSERT_TRUE(r.Connect("127.0.0.1", tc.port ? tc.port : Port(), "", "", tc.path));
        std::string e;
        ASSERT_TRUE(r.WaitLogPrefix("connect", &e)) << tc.path;
        EXPECT_EQ(e, "connect " + std::to_string(CZyvRTSP::ERR_CONNECT));
        r.Disconnect();
        EXPECT_TRUE(r.Video().empty());
        EXPECT_EQ(r.Log().size(), 1u);
    }
    Recorder bad;
    EXPECT_FALSE(bad.Connect("", Port(), "", "", "h264"));
    EXPECT_FALSE(bad.Connect("127.0.0.1", 0, "", "", "h264"));
}

TEST_F(RtspClientTest, FailedTunnelFallsBackToPlainRtspFromInsideTheCallback) {
    Recorder r;
    r.retryPlainOnError = true;
    r.SetTimeoutMs(kPlayTimeoutMs);
    r.m_wHttpTunnelPort = 1;  // nothing listens there
    ASSERT_TRUE(r.Connect("127.0.0.1", Port(), "", "", "mjpeg"));
    ASSERT_TRUE(r.WaitVideo(3));
    const auto log = r.Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "connect " + std::to_string(CZyvRTSP::ERR_CONNECT));
    EXPECT_EQ(log[1], "connect 0");
    EXPECT_EQ(log[2], "video start 0");
}

TEST_F(RtspClientTest, StreamEndAndCameraDropAreReportedAndItCanBeReachedAgain) {
    {
        // The clip ends after a few seconds: the session ends with it.
        Recorder r;
        ASSERT_TRUE(r.Connect("127.0.0.1", Port(), "", "", "mjpeg"));
        std::string e;
        ASSERT_TRUE(r.WaitLogPrefix("disconnect", &e));
        EXPECT_NE(e, "disconnect 0");
        EXPECT_TRUE(r.WaitLog("video stop " + e.substr(11)));
        EXPECT_FALSE(r.IsConnected());
    }
    Recorder r;
    r.SetTimeoutMs(kPlayTimeoutMs);
    ASSERT_TRUE(r.Connect("127.0.0.1", Port(), "", "", "h264"));
    ASSERT_TRUE(r.WaitVideo(3));
    cam_->Drop();
    std::string e;
    ASSERT_TRUE(r.WaitLogPrefix("disconnect", &e));
    EXPECT_NE(e, "disconnect 0");
    ASSERT_TRUE(cam_->ComeBack(&error_)) << error_;
    Recorder again;
    ASSERT_TRUE(again.Connect("127.0.0.1", Port(), "", "", "h264"));
    EXPECT_TRUE(again.WaitVideo(3));
}

// A Disconnect right after Connect ends the session whatever the client's
// thread had got to: the request is never lost, so the session does not run
// on to the end of the stream (and report that end) while Disconnect waits.
TEST_F(RtspClientTest, DisconnectRightAfterConnectEndsTheSession) {
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        Recorder r;
        ASSERT_TRUE(r.Connect("127.0.0.1", Port(), "", "", "mjpeg"));
        r.Disconnect();
        for (const auto& e : r.Log()) EXPECT_NE(e.rfind("disconnect", 0), 0u) << e;
        EXPECT_FALSE(r.IsConnected());
    }
}

}  // namespace

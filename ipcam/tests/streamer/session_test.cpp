// Sessions end to end against the simulated HTTP-CGI camera: connect codes,
// getters, frames, audio, events, pause, silence and the end of a stream.
#include <gtest/gtest.h>

#include <win/message.h>
#include <win/thread.h>
#include <win/window.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CameraUrl.h"
#include "RtspStream.h"
#include "Session.h"
#include <zyvtest/SilentPort.h>
#include "cgicam/CgiCam.h"
#include "vendrilac/VendrilacStreamer.h"
#include "zyvtest/Pump.h"

namespace {

constexpr int kWaitMs = 30000;  // generous: sanitizer builds on a loaded machine
// The silence limit (seconds) of the sessions that provoke it: a loaded
// machine's pause between two parts must not pass for a silent camera.
constexpr int kDataTimeoutS = 5;

struct Recorder {
    std::mutex m;
    std::vector<std::pair<std::string, int>> frames;  // bytes, frame type
    std::vector<long> frameTimes;
    std::vector<std::string> audio;
    std::vector<std::string> events;  // "motion a on", "sensor on", "alarm on"
    std::atomic<int> closes{0};
    std::function<void()> onFrame;  // run on the media thread after a frame is kept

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
    std::size_t Frames() {
        std::lock_guard<std::mutex> lock(m);
        return frames.size();
    }
};

void OnVideo(int, void* user, long t, unsigned char* data, int length, int type) {
    auto* r = static_cast<Recorder*>(user);
    {
        std::lock_guard<std::mutex> lock(r->m);
        r->frames.emplace_back(std::string(reinterpret_cast<char*>(data), static_cast<std::size_t>(length)), type);
        r->frameTimes.push_back(t);
    }
    if (r->onFrame) r->onFrame();
}
void OnAudio(int, void* user, long, unsigned char* data, int length) {
    auto* r = static_cast<Recorder*>(user);
    std::lock_guard<std::mutex> lock(r->m);
    r->audio.emplace_back(reinterpret_cast<char*>(data), static_cast<std::size_t>(length));
}
void OnClose(int, SYSTEMTIME, void* user, unsigned long) { ++static_cast<Recorder*>(user)->closes; }
void OnMotion(int, SYSTEMTIME, int area, void* user, unsigned long on) {
    auto* r = static_cast<Recorder*>(user);
    std::lock_guard<std::mutex> lock(r->m);
    r->events.push_back("motion " + std::to_string(area) + " " + std::to_string(on));
}
void OnSensor(int, SYSTEMTIME, int on, void* user, unsigned long reserved) {
    auto* r = static_cast<Recorder*>(user);
    std::lock_guard<std::mutex> lock(r->m);
    r->events.push_back("sensor " + std::to_string(on) + " " + std::to_string(reserved));
}
void OnAlarm(int, SYSTEMTIME, int on, void* user, unsigned long) {
    auto* r = static_cast<Recorder*>(user);
    std::lock_guard<std::mutex> lock(r->m);
    r->events.push_back("alarm " + std::to_string(on));
}

StreamSession* Record(int key) {
    for (auto& s : Library().sessions)
        if (s.inUse && s.key == key) return &s;
    return nullptr;
}

class CameraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cgicam::CgiCamConfig c;
        c.password = "secret";
        c.frames = 25;
        c.gop = 10;
        c.keepAliveMs = 300;
        cam_ = new cgicam::CgiCam(c);
        std::string error;
        ASSERT_TRUE(cam_->Start(&error)) << error;
    }
    static void TearDownTestSuite() {
        delete cam_;
        cam_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(cam_, nullptr);
        cam_->SetStreamFault(cgicam::StreamFault::None);
        cam_->SetPauseStatus(200);
        cam_->SetIniStatus(200);
        cam_->SetIni(cgicam::CgiCam::DefaultIni(352, 240, 25));
    }
    std::string Url(const char* user = "admin", const char* password = "secret", const char* scheme = "http") {
        std::string u = std::string(scheme) + "://";
        if (user) u += std::string(user) + ":" + password + "@";
        return u + "127.0.0.1:" + std::to_string(cam_->HttpPort()) + "/";
    }
    int Connect(CVendrilacStreamer& s, const std::string& url, int stream = 1) {
        std::string copy = url;
        return s.Connect(copy.data(), stream, 1, cam_->HttpPort());
    }
    void Hook(CVendrilacStreamer& s, Recorder& r) {
        s.SetCbFuncReceiveVideoData(&OnVideo);
        s.SetCbFuncReceiveAudioData(&OnAudio, 1024);
        s.SetCbFuncCloseSession(&OnClose);
        s.SetcbFuncMotion(&OnMotion);
        s.SetcbFuncSensor(&OnSensor);
        s.SetcbFuncAlarm(&OnAlarm);
    }
    static cgicam::CgiCam* cam_;
};
cgicam::CgiCam* CameraTest::cam_ = nullptr;

TEST(StreamerTest, OpenCloseAndArguments) {
    CVendrilacStreamer a, b;
    EXPECT_EQ(a.Close(), VENDRILAC_E_NO_SESSION);
    EXPECT_EQ(a.Play(), VENDRILAC_E_NO_SESSION);
    ASSERT_EQ(a.Open(7, nullptr), 0);
    EXPECT_EQ(b.Open(7, nullptr), VENDRILAC_E_KEY_OPEN);
    EXPECT_EQ(b.Open(8, nullptr), 0);  // the lock was left free
    StreamSession* s = Record(7);
    ASSERT_NE(s, nullptr);

    EXPECT_EQ(a.SetTimeout(0, 0, -5, 99999), 0);
    EXPECT_EQ(s->connectTimeout, 5);
    EXPECT_EQ(s->dataTimeout, 10);
    EXPECT_EQ(s->thirdTimeout, 0);
    EXPECT_EQ(s->fourthTimeout, 3600);
    a.SetTimeout(99, 99, 101, -1);
    EXPECT_EQ(s->connectTimeout, 30);
    EXPECT_EQ(s->dataTimeout, 30);
    EXPECT_EQ(s->thirdTimeout, 100);
    EXPECT_EQ(s->fourthTimeout, 0);
    a.SetCbFuncReceiveAudioData(&OnAudio, 500);
    EXPECT_EQ(s->audioBlockSize, 1024);
    a.SetCbFuncReceiveAudioDataEx(nullptr, 9000);
    EXPECT_EQ(s->audioBlockSize, 8000);

    char good[] = "http://10.0.0.1/";
    char shortUrl[] = "http://a/";
    std::string longUrl = "http://" + std::string(121, 'h');  // 128 characters
    char user[] = "admin";
    char longName[] = "a-user-name-of-24-chars!";
    char caps[] = "RTSP://10.0.0.1";
    char address[] = "10.0.0.1";
    struct Case {
        std::function<int()> call;
        int rc;
    } cases[] = {
        {[&] { return a.Connect(nullptr, 1, 1, 80); }, VENDRILAC_E_NULL},
        {[&] { return a.Connect(shortUrl, 1, 1, 80); }, VENDRILAC_E_URL},
        {[&] { return a.Connect(longUrl.data(), 1, 1, 80); }, VENDRILAC_E_URL},
        {[&] { return a.Connect(good, 3, 1, 80); }, VENDRILAC_E_STREAM_SELECTION},
        {[&] { return a.Connect(good, 1, 1, 0); }, VENDRILAC_E_WEB_PORT},
        {[&] { return a.Connect(good, 1, 1, 65536); }, VENDRILAC_E_WEB_PORT},
        {[&] { return a.Connect2(good, nullptr, user, 1, 1, 80); }, VENDRILAC_E_NULL},
        {[&] { return a.Connect2(good, longName, user, 1, 1, 80); }, VENDRILAC_E_NULL},
        {[&] { return a.Connect2(good, user, longName, 1, 1, 80); }, VENDRILAC_E_NULL},
        {[&] { return a.Connect3(caps, user, user, 2, 1, 1, 80); }, VENDRILAC_E_URL},
        {[&] { return a.Connect3(address, user, user, 3, 1, 1, 80); }, VENDRILAC_E_URL},
        {[&] { return a.Connect3(nullptr, user, user, 1, 1, 1, 80); }, VENDRILAC_E_NULL},
        {[&] { return a.Disconnect(); }, VENDRILAC_E_NOT_CONNECTED},
        {[&] { return a.Pause(); }, VENDRILAC_E_NOT_CONNECTED},
        {[&] {
             int v;
             return a.GetFrameRate(&v);
         },
         VENDRILAC_E_NOT_CONNECTED},
        {[&] { return a.GetFrameRate(nullptr); }, VENDRILAC_E_NULL},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].call(), cases[i].rc) << "case " << i;
    EXPECT_EQ(s->connectState, 0);  // refused arguments start nothing

    EXPECT_EQ(a.Close(), 0);
    EXPECT_EQ(s->key, -1);
    EXPECT_EQ(s->webPort, 80);
    EXPECT_EQ(s->dataTimeout, 10);
    EXPECT_EQ(s->fourthTimeout, 10);
    EXPECT_EQ(s->timeZone, -1);
    EXPECT_EQ(s->videoSourceFormat, 1);
    EXPECT_EQ(s->audioBlockSize, 0);
    EXPECT_EQ(s->index, -1);
    EXPECT_EQ(b.Close(), 0);
}

TEST(StreamerTest, TableHoldsOneHundredThirtyTwo) {
    std::vector<CVendrilacStreamer> all(133);
    for (int i = 0; i < 132; ++i) ASSERT_EQ(all[static_cast<std::size_t>(i)].Open(1000 + i, nullptr), 0) << i;
    EXPECT_EQ(all[132].Open(5000, nullptr), VENDRILAC_E_NO_RECORD);
    EXPECT_EQ(all[0].Close(), 0);
    EXPECT_EQ(all[132].Open(5000, nullptr), 0);
    for (auto& s : all) s.Close();
}

TEST_F(CameraTest, ConnectFailures) {
    struct Case {
        std::function<void()> setup;
        std::string url;
        int rc;
    } cases[] = {
        {[] {}, Url("admin", "wrong"), VENDRILAC_E_UNAUTHORIZED},
        {[] { cam_->SetIniStatus(404); }, Url(), VENDRILAC_E_SETTINGS_REQUEST},
        {[] { cam_->SetIni(""); }, Url(), VENDRILAC_E_SETTINGS_EMPTY},
        {[] {}, Url(nullptr), VENDRILAC_E_NO_CREDENTIALS},
        {[] {}, Url("admin", "secret", "ftp"), VENDRILAC_E_SCHEME},
    };
    for (const auto& c : cases) {
        SetUp();
        c.setup();
        CVendrilacStreamer s;
        ASSERT_EQ(s.Open(1, nullptr), 0);
        EXPECT_EQ(Connect(s, c.url), c.rc) << c.url;
        EXPECT_EQ(Record(1)->connected, 0);
        EXPECT_EQ(Record(1)->connectState, CONNECT_DONE);
        s.Close();
    }
    // A port that refuses: the URL's own probe, then the web port's (ten times).
    CVendrilacStreamer s;
    ASSERT_EQ(s.Open(1, nullptr), 0);
    char refused[] = "http://admin:secret@127.0.0.1:1/";
    const int first = s.Connect(refused, 1, 1, cam_->HttpPort());
    EXPECT_TRUE(first == -104 || first == -105) << first;
    std::string webRefused = Url("admin", "secret", "rtsp");  // an rtsp URL keeps the web port given
    EXPECT_EQ(s.Connect(webRefused.data(), 1, 1, 1), first * 10);
    s.Close();
}

// Runs call on a thread of its own and gives its result; a call that has not
// returned within the generous bound ends the test program (it hangs).
int ReturnsInTime(std::function<int()> call, const char* what) {
    auto done = std::make_shared<std::promise<int>>();
    std::future<int> result = done->get_future();
    std::thread([done, call] { done->set_value(call()); }).detach();
    if (result.wait_for(std::chrono::milliseconds(3 * kWaitMs)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not return within %d ms\n", what, 3 * kWaitMs);
        std::abort();
    }
    return result.get();
}

// Ports that stay silent: the probes' time-out (one second here), the settings
// request's and the RTSP description's time-outs end each connect with its
// code; a non-blocking connect stuck on one is ended by Close.
TEST_F(CameraTest, SilentPortsEndConnectsWithTheirCodes) {
    SilentPort nothing(SilentPort::kAcceptsNothing), quiet(SilentPort::kAcceptsSilently);
    ASSERT_NE(nothing.Port(), 0);
    ASSERT_NE(quiet.Port(), 0);
    const auto url = [](const char* scheme, int port) {
        return std::string(scheme) + "://admin:secret@127.0.0.1:" + std::to_string(port) + "/";
    };
    std::string ini = cgicam::CgiCam::DefaultIni(352, 240, 25);
    ini.replace(ini.find("rtspport1st=554"), 15, "rtspport1st=" + std::to_string(quiet.Port()));
    struct Case {
        const char* what;
        std::string url;
        int webPort;
        int rc;
    } cases[] = {
        {"no answer to the connect", url("http", nothing.Port()), 80, PROBE_E_TIMEOUT},
        {"no answer on the web port", url("rtsp", quiet.Port()), nothing.Port(), PROBE_E_TIMEOUT * 10},
        {"no settings page", url("http", quiet.Port()), 80, VENDRILAC_E_SETTINGS_REQUEST},
        {"no RTSP description", url("rtsp", quiet.Port()), cam_->HttpPort(), RTSP_E_DESCRIBE},
    };
    cam_->SetIni(ini);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CVendrilacStreamer s;
        ASSERT_EQ(s.Open(28, nullptr), 0);
        ASSERT_EQ(s.SetTimeout(1, 10, 0, 0), 0);
        std::string copy = c.url;
        EXPECT_EQ(ReturnsInTime([&] { return s.Connect(copy.data(), 1, 1, c.webPort); }, c.what), c.rc);
        EXPECT_EQ(Record(28)->connected, 0);
        EXPECT_EQ(Record(28)->connectState, CONNECT_DONE);
        EXPECT_EQ(s.Close(), 0);
    }

    // A non-blocking connect waiting for the settings page: Close ends it.
    CVendrilacStreamer s;
    ASSERT_EQ(s.Open(28, nullptr), 0);
    std::string copy = url("http", quiet.Port());
    ASSERT_EQ(s.ConnectNonBlock(copy.data(), 1, 1, 80), 0);
    StreamSession* rec = Record(28);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(ReturnsInTime([&] { return s.Close(); }, "Close during a connect"), 0);
    EXPECT_EQ(rec->connected, 0);
    EXPECT_EQ(rec->key, -1);
}

TEST_F(CameraTest, Mpeg4StreamEndToEnd) {
    Recorder r;
    CVendrilacStreamer s;
    ASSERT_EQ(s.Open(21, &r), 0);
    Hook(s, r);
    const long before = static_cast<long>(std::time(nullptr));
    ASSERT_EQ(Connect(s, Url()), 0);
    EXPECT_EQ(Connect(s, Url()), VENDRILAC_E_CONNECTED);

    char text[32] = {};
    EXPECT_EQ(s.GetVideoCodecName(text), 0);
    EXPECT_STREQ(text, "MPEG4");
    EXPECT_EQ(s.GetAudioCodecName(text), 0);
    EXPECT_STREQ(text, "G.711U");
    EXPECT_EQ(s.GetDeviceName(text), 0);
    EXPECT_STREQ(text, "CGI camera");
    SIZE size{};
    EXPECT_EQ(s.GetVideoResolution(&size), 0);
    EXPECT_EQ(size.cx, 352);
    EXPECT_EQ(size.cy, 240);
    int v = 0;
    s.GetTimeZone(&v);
    EXPECT_EQ(v, 9);
    s.GetFrameRate(&v);
    EXPECT_EQ(v, 25);
    s.GetRtspPortNum(&v);
    EXPECT_EQ(v, 554);
    s.GetWebPortNum(&v);
    EXPECT_EQ(v, cam_->HttpPort());
    char value[8192] = {};
    int length = -1;
    char key[] = "TITLE";
    EXPECT_EQ(s.GetCameraInfo(key, value, &length), 0);
    EXPECT_STREQ(value, "CGI camera");
    EXPECT_EQ(length, 10);
    char missing[] = "nosuchkey";
    length = 77;
    EXPECT_EQ(s.GetCameraInfo(missing, value, &length), 0);
    EXPECT_EQ(length, 77);

    EXPECT_EQ(s.SetAlarmState(1), 0);
    EXPECT_EQ(cam_->State().alarmOut, 1);
    int alarm = -1;
    EXPECT_EQ(s.GetAlarmState(&alarm), 0);
    EXPECT_EQ(alarm, 1);
    cam_->SetAlarmStatusAnswer("1");  // shorter than four characters
    EXPECT_EQ(s.GetAlarmState(&alarm), 0);
    EXPECT_EQ(alarm, 0);
    cam_->SetAlarmStatusAnswer("");
    s.SetAlarmState(0);

    ASSERT_EQ(s.Play(), 0);
    EXPECT_EQ(s.Play(), VENDRILAC_E_NOT_PAUSED);
    ASSERT_TRUE(r.WaitFor([&] { return r.frames.size() >= 30 && r.audio.size() >= 3; }));
    ASSERT_TRUE(cam_->WaitFor([](const cgicam::CgiCamState& st) { return st.eventStreams > 0; }, kWaitMs));
    ASSERT_TRUE(r.WaitFor([&] {
        return cam_->SendEventLines({"action=event&motion=1&time=1700000000&area=3&on=1",
                                     "action=event&sensor=2&time=1700000000&on=1",
                                     "action=event&alarm=1&time=1700000000&on=0"}) > 0;
    }));
    ASSERT_TRUE(r.WaitFor([&] { return r.events.size() >= 3; }));
    {
        std::lock_guard<std::mutex> lock(r.m);
        EXPECT_EQ(r.events[0], "motion 3 1");
        EXPECT_EQ(r.events[1], "sensor 1 0");
        EXPECT_EQ(r.events[2], "alarm 0");
        EXPECT_EQ(r.events.size(), 3u);  // keep-alives call nothing
        // The frames arrive whole and in the camera's order, key frames as type 1.
        const auto& sent = cam_->Mpeg4Frames();
        std::size_t first = 0;
        while (first < sent.size() && sent[first] != r.frames[0].first) ++first;
        ASSERT_LT(first, sent.size());
        for (std::size_t i = 0; i < 30; ++i) {
            const std::string& expected = sent[(first + i) % sent.size()];
            EXPECT_EQ(r.frames[i].first, expected) << i;
            EXPECT_EQ(r.frames[i].second, expected[3] == '\x01' ? 1 : 2) << i;
        }
        EXPECT_GE(r.frameTimes[0], before);
        const std::string& mulaw = cam_->Mulaw();
        for (const auto& block : r.audio) {
            EXPECT_EQ(block.size(), 1024u);
            EXPECT_NE(mulaw.find(block), std::string::npos);
        }
    }

    // Pause and resume over HTTP.
    ASSERT_EQ(s.Pause(), 0);
    EXPECT_TRUE(cam_->State().paused);
    EXPECT_EQ(Record(21)->paused, 1);
    ASSERT_EQ(s.Pause(), 0);
    EXPECT_FALSE(cam_->State().paused);
    EXPECT_EQ(Record(21)->paused, 0);
    ASSERT_EQ(s.Pause(), 0);
    EXPECT_EQ(s.Play(), 0);  // resumes
    EXPECT_FALSE(cam_->State().paused);
    const std::size_t now = r.Frames();
    EXPECT_TRUE(r.WaitFor([&] { return r.frames.size() >= now + 10; }));

    cam_->SetPauseStatus(404);
    ASSERT_EQ(s.Pause(), 0);
    EXPECT_EQ(Record(21)->paused, 0);  // the camera refused: still playing

    EXPECT_EQ(s.Disconnect(), 0);
    EXPECT_EQ(s.Disconnect(), VENDRILAC_E_NOT_CONNECTED);
    EXPECT_EQ(r.closes.load(), 0);
    EXPECT_EQ(s.Close(), 0);
}

TEST_F(CameraTest, MjpegStreamAndFaults) {
    Recorder r;
    CVendrilacStreamer s;
    ASSERT_EQ(s.Open(22, &r), 0);
    Hook(s, r);
    ASSERT_EQ(Connect(s, Url(), 2), 0);
    char codec[8];
    s.GetVideoCodecName(codec);
    EXPECT_STREQ(codec, "JPEG");
    ASSERT_EQ(s.Play(), 0);
    ASSERT_TRUE(r.WaitFor([&] { return r.frames.size() >= 5; }));
    for (auto fault : {cgicam::StreamFault::Garbage, cgicam::StreamFault::Cut, cgicam::StreamFault::None}) {
        cam_->SetStreamFault(fault);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const std::size_t now = r.Frames();
    ASSERT_TRUE(r.WaitFor([&] { return r.frames.size() >= now + 5; }));
    {
        std::lock_guard<std::mutex> lock(r.m);
        for (const auto& [bytes, type] : r.frames) {
            EXPECT_EQ(type, 1);
            EXPECT_NE(std::find(cam_->JpegFrames().begin(), cam_->JpegFrames().end(), bytes), cam_->JpegFrames().end());
        }
    }
    // Close on a connected session disconnects it.
    EXPECT_EQ(s.Close(), 0);
    EXPECT_EQ(r.closes.load(), 0);
}

constexpr UINT kConnectResult = WM_USER + 58;
std::atomic<int> g_connectResults{0};
std::atomic<WPARAM> g_connectCode{12345};

constexpr UINT kCloseSession = WM_USER + 59;
std::vector<std::pair<WPARAM, LPARAM>> g_closeMessages;  // handled on the test's thread

LRESULT CALLBACK ResultProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == kConnectResult) {
        g_connectCode = w;
        ++g_connectResults;
        return 0;
    }
    if (msg == kCloseSession) {
        g_closeMessages.emplace_back(w, l);
        return 0;
    }
    return DefWindowProc(h, msg, w, l);
}

// A message-only window of the test's thread, handled by ResultProc.
HWND ResultWindow() {
    WNDCLASS wc{};
    wc.lpfnWndProc = &ResultProc;
    wc.lpszClassName = "VendrilacConnectResult";
    RegisterClass(&wc);  // fails harmlessly the second time
    return CreateWindowEx(0, "VendrilacConnectResult", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// Reported once to the close-session callback and once to its window
// (wParam the key, lParam the user pointer).
TEST_F(CameraTest, SilenceAndEndAreReportedOnce) {
    HWND window = ResultWindow();
    ASSERT_TRUE(window != nullptr);
    for (auto fault : {cgicam::StreamFault::Silence, cgicam::StreamFault::End}) {
        SetUp();
        g_closeMessages.clear();
        Recorder r;
        CVendrilacStreamer s;
        ASSERT_EQ(s.Open(23, &r), 0);
        Hook(s, r);
        ASSERT_EQ(s.SetMsgCloseSession(window, kCloseSession), 0);
        s.SetTimeout(5, kDataTimeoutS, 0, 0);
        ASSERT_EQ(Connect(s, Url()), 0);
        ASSERT_EQ(s.Play(), 0);
        ASSERT_TRUE(r.WaitFor([&] { return r.frames.size() >= 3; }));
        cam_->SetStreamFault(fault);
        ASSERT_TRUE(r.WaitFor([&] { return r.closes.load() == 1; }));
        EXPECT_EQ(Record(23)->streaming, 0);
        EXPECT_EQ(s.Pause(), VENDRILAC_E_NOT_STREAMING);
        // Past the point where the watchdog would report the silence again.
        zyvtest::PumpMessagesUntil([] { return false; }, (kDataTimeoutS + 2) * 40);
        EXPECT_EQ(r.closes.load(), 1);
        ASSERT_EQ(g_closeMessages.size(), 1u);
        EXPECT_EQ(g_closeMessages[0].first, 23u);
        EXPECT_EQ(g_closeMessages[0].second, reinterpret_cast<LPARAM>(&r));
        EXPECT_EQ(s.Disconnect(), 0);
        EXPECT_EQ(s.Close(), 0);
    }
    DestroyWindow(window);
}

TEST_F(CameraTest, PausedSessionIsNeverReportedSilent) {
    Recorder r;
    CVendrilacStreamer s;
    ASSERT_EQ(s.Open(24, &r), 0);
    Hook(s, r);
    s.SetTimeout(5, kDataTimeoutS, 0, 0);
    ASSERT_EQ(Connect(s, Url()), 0);
    ASSERT_EQ(s.Play(), 0);
    ASSERT_TRUE(r.WaitFor([&] { return r.frames.size() >= 3; }));
    ASSERT_EQ(s.Pause(), 0);
    std::this_thread::sleep_for(std::chrono::seconds(kDataTimeoutS + 2));  // longer than the silence limit
    EXPECT_EQ(r.closes.load(), 0);
    EXPECT_EQ(s.Close(), 0);
}

TEST_F(CameraTest, CallbackMayDisconnectAndCloseItsOwnSession) {
    Recorder r;
    CVendrilacStreamer s;
    ASSERT_EQ(s.Open(25, &r), 0);
    Hook(s, r);
    std::atomic<int> rc{1};
    r.onFrame = [&] {
        if (rc.load() != 1) return;
        rc = s.Disconnect() * 1000 + s.Close();
    };
    ASSERT_EQ(Connect(s, Url()), 0);
    // A stop that waited for its own thread would wait out its bound and say
    // so; a time limit would not tell that from a loaded machine's slowness.
    ::testing::internal::CaptureStderr();
    const int played = s.Play();
    const bool stopped = played == 0 && r.WaitFor([&] { return rc.load() != 1; });
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(played, 0);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(rc.load(), 0);
    EXPECT_EQ(said.find("the media thread did not stop"), std::string::npos) << said;
    EXPECT_EQ(Record(25), nullptr);
}

TEST_F(CameraTest, NonBlockingConnectPostsItsResult) {
    HWND window = ResultWindow();
    ASSERT_TRUE(window != nullptr);
    g_connectResults = 0;  // a repeated run starts afresh
    g_connectCode = 12345;
    Recorder r;
    CVendrilacStreamer s;
    ASSERT_EQ(s.Open(26, &r), 0);
    s.SetMsgConnectResult(window, kConnectResult);
    std::string url = Url();
    char user[] = "admin";
    char password[] = "secret";
    std::string address = "127.0.0.1:" + std::to_string(cam_->HttpPort()) + "/";
    ASSERT_EQ(s.ConnectNonBlock3(address.data(), user, password, VENDRILAC_SCHEME_HTTP, 1, 1, cam_->HttpPort()), 0);
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([] { return g_connectResults.load() == 1; }, kWaitMs / 25));
    EXPECT_EQ(g_connectCode.load(), 0u);
    int rate = 0;
    EXPECT_EQ(s.GetFrameRate(&rate), 0);
    EXPECT_EQ(rate, 25);
    EXPECT_EQ(s.Close(), 0);
    DestroyWindow(window);
}

}  // namespace

#include "camkit/Process.h"

namespace {

TEST_F(CameraTest, SampleProgramPlaysAndDecodes) {
    setenv("VENDRILAC_USER", "admin", 1);
    setenv("VENDRILAC_PASSWORD", "secret", 1);
    const std::string port = std::to_string(cam_->HttpPort());
    for (const char* stream : {"1", "2"}) {
        const auto r =
            camkit::RunProgram({VENDRILAC_SAMPLE, "http://127.0.0.1:" + port + "/", stream, port, "5"}, 60000);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("connect: 0"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("decode errors 0"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("secret"), std::string::npos);
    }
}

}  // namespace

namespace {

TEST_F(CameraTest, CloseDisconnectsAConnectedSessionAndResetsTheRecord) {
    Recorder r;
    CVendrilacStreamer s;
    ASSERT_EQ(s.Open(27, &r), 0);
    Hook(s, r);
    ASSERT_EQ(Connect(s, Url()), 0);
    StreamSession* rec = Record(27);
    ASSERT_NE(rec, nullptr);
    ASSERT_NE(rec->eventChannel, nullptr);  // the camera enables motion: the channel is open
    EXPECT_NE(rec->url, nullptr);
    EXPECT_EQ(s.Close(), 0);  // connected, not streaming
    EXPECT_EQ(rec->connected, 0);
    EXPECT_EQ(rec->eventChannel, nullptr);
    EXPECT_EQ(rec->httpStream, nullptr);
    EXPECT_EQ(rec->url, nullptr);
    EXPECT_EQ(rec->settings, nullptr);
    EXPECT_EQ(rec->frameBuffer, nullptr);
    EXPECT_EQ(rec->key, -1);
    EXPECT_EQ(rec->webPort, 80);
    EXPECT_EQ(rec->timeZone, -1);
    EXPECT_EQ(rec->useTcp, 0);
    EXPECT_EQ(rec->transport, 0);
    EXPECT_EQ(rec->deviceName[0], '\0');
    EXPECT_EQ(rec->connectTimeout, 5);
    EXPECT_EQ(rec->owner, nullptr);
}

}  // namespace

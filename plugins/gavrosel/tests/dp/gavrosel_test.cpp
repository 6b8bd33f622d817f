// The NVR-in-CGI-mode plug-in through the plug-in manager, against the
// simulated recorder on loopback: the connection check, live video drawn,
// the requests PTZ and relay calls send and their reports, streams that
// end, and recorders that refuse or answer garbage or nothing.
#include <zyvtest/PluginTest.h>
#include <win/module.h>
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <win/roots.h>
#include <win/winsock.h>
#include <zyvdpm/ZyvDPM.h>

#include "nvrcgi/NvrCgi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kNvr16 = 0x00010610;
constexpr int kW = 320, kH = 240;
constexpr const char* kPassword = "nvr-pw";

class LogNotification : public zyvtest::LoggingNotification {
public:
    std::string password = kPassword;
    std::vector<int> codecs;
    int draws = 0;

    void OnRequireAuthentication(CString& user, CString& pw) override {
        user = "admin";
        pw = password.c_str();
    }
    void OnConnect(ZYV_RESULT r) override { log.push_back("connect " + Hex(r)); }
    void OnLiveVideoStart(ZYV_RESULT r) override { log.push_back("video " + Hex(r)); }
    void OnLiveAudioStart(ZYV_RESULT r) override { log.push_back("audio " + Hex(r)); }
    void OnLiveVideoEncData(ZYV_ENC_DATA* d) override { codecs.push_back(d->nCodecID); }
    void OnControlPTZ(ZYV_RESULT r) override { log.push_back("ptz " + Hex(r)); }
    void OnRelayOut(ZYV_RESULT r) override { log.push_back("relay " + Hex(r)); }
    void OnRedraw() override { ++draws; }
};

class GavroselTest : public zyvtest::PluginTest {
protected:
    GavroselTest() : PluginTest(zyvtest::BuiltFile("plugins/Gavrosel.so")) {}
    static void SetUpTestSuite() {
        nvrcgi::NvrCgiConfig c;
        c.password = kPassword;
        c.streamFps = 20;
        nvr_ = new nvrcgi::NvrCgi(c);
        started_ = nvr_->Start(&error_);
    }
    static void TearDownTestSuite() {
        delete nvr_;
        nvr_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << error_;
        nvr_->Http().SetFault(camkit::HttpFault{});
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        HMODULE m = GetModuleHandleA(Module().c_str());
        ASSERT_NE(m, nullptr);
        setTimeout_ = zyv::GetProc<void (*)(int)>(m, "GavroselSetTimeoutMs");
        ASSERT_NE(setTimeout_, nullptr);
        setTimeout_(10000);  // above what a sanitizer build on a loaded machine takes to answer
        MakeHost(kW, kH);
    }
    void StopPeers() override {
        nvr_->Http().SetFault(camkit::HttpFault{});
        nvr_->Http().ReleaseStalled();
    }
    ZYV_RESULT Show(LogNotification& n, int channel, int filter) {
        n.SetChannel(channel);
        n.SetFilter(filter);
        const ZYV_RESULT r = n.Registeration(kNvr16, "127.0.0.1", nvr_->Port(), 1);
        if (r == 0 && (filter & ZYV_FILTER_VIDEO)) n.EnableVideoRender(RECT{0, 0, kW, kH}, host);
        return r;
    }
    bool Gone() {
        return PumpUntil([&] { return m_dpm->GetSessionCount() == 0; });
    }
    // When the recorder took each live-stream request of the channel up.
    static std::vector<std::chrono::steady_clock::time_point> LiveRequestTimes(int channel) {
        const std::string path = "livevideostream.cgi?channelno=" + std::to_string(channel);
        std::vector<std::chrono::steady_clock::time_point> times;
        for (const auto& e : nvr_->Http().Log())
            if (e.target.find(path) != std::string::npos) times.push_back(e.time);
        return times;
    }
    static size_t LiveRequests(int channel) { return LiveRequestTimes(channel).size(); }
    // What the HTTP engine puts beside every request: its agent name, the
    // no-cache pragma, the recorder's address and the credentials; no
    // accept types.
    static void ExpectEngineHeaders(const camkit::HttpLogEntry& e) {
        std::vector<std::string> names;
        for (const auto& [name, value] : e.headers) {
            names.push_back(name);
            if (name == "user-agent") EXPECT_EQ(value, "Zyvora Tech HTTP Module");
            if (name == "pragma") EXPECT_EQ(value, "no-cache");
            if (name == "host") EXPECT_EQ(value, "127.0.0.1:" + std::to_string(nvr_->Port()));
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"authorization", "host", "pragma", "user-agent"}));
    }

    static nvrcgi::NvrCgi* nvr_;
    static bool started_;
    static std::string error_;
    void (*setTimeout_)(int) = nullptr;
};
nvrcgi::NvrCgi* GavroselTest::nvr_ = nullptr;
bool GavroselTest::started_ = false;
std::string GavroselTest::error_;

// The recorder's pictures of the channel reach the manager's queue, are
// decoded and drawn; audio, which the CGI mode does not carry, fails.
TEST_F(GavroselTest, LiveVideoIsDrawnAndAudioFails) {
    const DWORD drawnBefore = m_dpm->GetDrawnCount();
    LogNotification n;
    ASSERT_EQ(Show(n, 2, 0x1037), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); })) << (n.log.empty() ? "" : n.log[0]);
    ASSERT_TRUE(PumpUntil([&] { return n.draws > 2 && n.codecs.size() > 2; }));
    EXPECT_TRUE(n.Has("video 0"));
    EXPECT_EQ(n.codecs[0], 8);
    EXPECT_GT(m_dpm->GetDrawnCount(), drawnBefore);
    EXPECT_EQ(n.GetVideoSize().cx, 320);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("audio 80000005"); }));
    EXPECT_FALSE(n.Has("audio 0"));
    EXPECT_EQ(nvr_->State().streamOpens[2], 1);
}

// Each call sends exactly its request (request line, query, headers) and is
// reported with the recorder's answer, not when queued: a command the
// recorder refuses is no success. The relay request names the channel and
// On/Off only, whatever relay number is given; a PTZ code without a command
// part still sends the bare command address.
TEST_F(GavroselTest, PtzAndRelaySendTheirRequestsAndReportTheRecordersAnswer) {
    LogNotification n;
    ASSERT_EQ(Show(n, 2, 0x11), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); }));
    CZyvDP* dp = n.GetDP();
    CZyvSession* s = n.GetSession();
    const struct {
        bool ptz;
        int channel, code, a1, a2;
        const char* target;
        const char* report;
    } cases[] = {
        {true, 2, 3, 5, 0, "/zyvora-cgi/live/ptzcmd.cgi?channelno=2?move=up&speed=5", "ptz 0"},
        {true, 2, 0, 0, 0, "/zyvora-cgi/live/ptzcmd.cgi?channelno=2?move=stop", "ptz 0"},
        {true, 2, 10, 0, 0, "/zyvora-cgi/live/ptzcmd.cgi?channelno=2?zoom=Zoom_in", "ptz 0"},
        {true, 2, 19, 0, 7, "/zyvora-cgi/live/ptzcmd.cgi?channelno=2?presetmove=7", "ptz 0"},
        {true, 2, 21, 0, 0, "/zyvora-cgi/live/ptzcmd.cgi?channelno=2?tourstop", "ptz 0"},
        // no such preset: the recorder refuses
        {true, 2, 19, 0, -5, "/zyvora-cgi/live/ptzcmd.cgi?channelno=2?presetmove=-5", "ptz 80000001"},
        {true, 2, 17, 0, 0, "/zyvora-cgi/live/ptzcmd.cgi?channelno=2?", "ptz 80000001"},
        {false, 1, 3, 1, 0, "/zyvora-cgi/live/setrelay.cgi?channelno=1&setrealy=On", "relay 0"},
        {false, 2, 9, 0, 0, "/zyvora-cgi/live/setrelay.cgi?channelno=2&setrealy=Off", "relay 0"},
        {false, 20, 1, 1, 0, "/zyvora-cgi/live/setrelay.cgi?channelno=20&setrealy=On", "relay 80000001"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.target);
        const size_t before = nvr_->Http().Log().size();
        const int reports = n.Count(tc.report);
        EXPECT_EQ(tc.ptz ? dp->ControlPTZ(s, tc.channel, tc.code, tc.a1, tc.a2)
                         : dp->RelayOut(s, tc.channel, tc.code, tc.a1, tc.a2),
                  0);
        ASSERT_TRUE(PumpUntil([&] { return n.Count(tc.report) == reports + 1; }));
        const auto log = nvr_->Http().Log();
        ASSERT_GT(log.size(), before);
        const auto& e = log.back();
        EXPECT_EQ(e.method + " " + e.target + " " + e.version, std::string("GET ") + tc.target + " HTTP/1.0");
        ExpectEngineHeaders(e);
    }
    auto relays = nvr_->State().relays;
    EXPECT_TRUE(relays[std::make_pair(1, 1)]);
    EXPECT_FALSE(relays[std::make_pair(2, 1)]);
    EXPECT_EQ(relays.size(), 2u);
}

// A refused login, garbage and silence each end the connect with a failure.
TEST_F(GavroselTest, FailedConnectionCheckIsReported) {
    setTimeout_(500);
    const struct {
        const char* name;
        camkit::HttpFaultKind fault;
        const char* password;
    } cases[] = {{"password", camkit::HttpFaultKind::None, "wrong"},
                 {"garbage", camkit::HttpFaultKind::Garbage, kPassword},
                 {"stall", camkit::HttpFaultKind::Stall, kPassword}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        camkit::HttpFault f;
        f.kind = tc.fault;
        nvr_->Http().SetFault(f);
        LogNotification n;
        n.password = tc.password;
        ASSERT_EQ(Show(n, 1, 0x11), 0);
        ASSERT_TRUE(PumpUntil([&] { return !n.log.empty(); }));
        EXPECT_EQ(n.log[0], "connect 80000001");
        EXPECT_EQ(n.Count("connect 80000001"), 1);
        n.UnRegisteration();
        nvr_->Http().ReleaseStalled();
        ASSERT_TRUE(Gone());
    }
}

// A server that answers the check with 200 but without the version mark is
// no recorder: the connect fails.
TEST_F(GavroselTest, AnswerWithoutVersionMarkFailsTheConnect) {
    WSADATA wsa;
    WSAStartup(0x0202, &wsa);
    SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(l, INVALID_SOCKET);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(l, 4), 0);
    int len = sizeof a;
    ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&a), &len), 0);
    std::thread server([l] {
        // One answer, then the listener closes (bounded by the client's timeout).
        fd_set r;
        FD_ZERO(&r);
        FD_SET(l, &r);
        timeval tv{30, 0};
        if (select(l + 1, &r, nullptr, nullptr, &tv) != 1) return;
        SOCKET c = accept(l, nullptr, nullptr);
        if (c == INVALID_SOCKET) return;
        char buf[2048];
        recv(c, buf, sizeof buf, 0);
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nMODEL=other";
        send(c, answer, sizeof answer - 1, 0);
        closesocket(c);
    });
    LogNotification n;
    n.SetChannel(1);
    n.SetFilter(0x11);
    EXPECT_EQ(n.Registeration(kNvr16, "127.0.0.1", ntohs(a.sin_port), 1), 0);
    EXPECT_TRUE(PumpUntil([&] { return !n.log.empty(); }));
    EXPECT_EQ(n.log.empty() ? "" : n.log[0], "connect 80000001");
    n.UnRegisteration();
    server.join();
    closesocket(l);
}

// A stream the recorder keeps cutting off before any picture is opened again
// at once the first time, then after growing pauses, not in a tight loop;
// once it serves again, pictures come back.
TEST_F(GavroselTest, EndedStreamIsReopenedWithGrowingPauses) {
    camkit::HttpFault f;
    f.kind = camkit::HttpFaultKind::Reset;
    f.match = "livevideostream.cgi?channelno=3";
    nvr_->Http().SetFault(f);
    LogNotification n;
    ASSERT_EQ(Show(n, 3, 0x1033), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); }));
    const size_t base = LiveRequests(3);
    ASSERT_TRUE(PumpUntil([&] { return LiveRequests(3) >= base + 5; }));
    // The first end is answered at once, then pauses of 200, 400 and 800 ms
    // lie between the second and the fifth attempt, as the recorder saw
    // them come (the test's thread may notice late).
    const auto attempts = LiveRequestTimes(3);
    ASSERT_GE(attempts.size(), base + 5);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(attempts[base + 4] - attempts[base + 1]).count();
    EXPECT_GE(ms, 1400);
    EXPECT_TRUE(n.codecs.empty());
    nvr_->Http().SetFault(camkit::HttpFault{});
    ASSERT_TRUE(PumpUntil([&] { return n.codecs.size() > 2; }));
}

// A stream that ends after its pictures is opened again while wanted.
TEST_F(GavroselTest, StreamThatEndsIsOpenedAgain) {
    nvrcgi::NvrCgiConfig c;
    c.password = kPassword;
    c.streamFrames = 3;
    c.streamFps = 20;
    nvrcgi::NvrCgi shortStreams(c);
    ASSERT_TRUE(shortStreams.Start(&error_)) << error_;
    LogNotification n;
    n.SetChannel(1);
    n.SetFilter(0x1033);
    ASSERT_EQ(n.Registeration(kNvr16, "127.0.0.1", shortStreams.Port(), 1), 0);
    n.EnableVideoRender(RECT{0, 0, kW, kH}, host);
    ASSERT_TRUE(shortStreams.WaitFor(
        [](const nvrcgi::NvrCgiState& st) {
            auto it = st.streamOpens.find(1);
            return it != st.streamOpens.end() && it->second >= 3;
        },
        30000));
    ASSERT_TRUE(PumpUntil([&] { return n.codecs.size() >= 7; }));
    n.UnRegisteration();
    ASSERT_TRUE(Gone());
}

}  // namespace

// The IP camera plug-in through the plug-in manager, against the simulated
// camera on loopback: loading with its models, the connection check, live
// video drawn offscreen for each codec path and each channel's preset, sound
// decoded and played, a camera that drops and comes back, the tunnel
// fall-back, and cameras that stay silent, refuse or answer garbage.
#include <zyvtest/PluginTest.h>
#include <zyvtest/ScratchFolder.h>
#include <win/module.h>
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <win/roots.h>
#include <win/winsock.h>
#include <zyvdpm/ZyvDPM.h>

#include "camkit/Media.h"
#include "camkit/Process.h"
#include "ipcam/IpCam.h"
#include <win/nullaudio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCamera = 0x00000401;
constexpr int kServer = 0x00000404;
constexpr int kW = 320, kH = 240;
// The plug-in's receive timeout in these tests: it bounds the whole RTSP
// exchange and every gap between packets, so it stays above what a sanitizer
// build on a loaded machine takes for them.
constexpr int kTimeoutMs = 10000;
// A wait that includes the timeout running out: 60 s.
constexpr int kLossRounds = 2400;

std::string TempDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-nethrimo");
    return dir;
}

std::string ModulePath() { return zyvtest::BuiltFile("plugins/Nethrimo.so"); }

void SetTimeoutMs(int ms) {
    HMODULE m = GetModuleHandleA(ModulePath().c_str());
    ASSERT_NE(m, nullptr);
    auto fn = zyv::GetProc<void (*)(int)>(m, "NethrimoSetTimeoutMs");
    ASSERT_NE(fn, nullptr);
    fn(ms);
}

class LogNotification : public zyvtest::LoggingNotification {
public:
    unsigned short rtspPort = 0;
    std::vector<int> codecs;
    int draws = 0;

    void OnRequirePort(unsigned short* ports, int count) override {
        if (count > 0) ports[0] = rtspPort;
    }
    void OnConnect(ZYV_RESULT r) override { log.push_back("connect " + Hex(r)); }
    void OnDisconnect(ZYV_RESULT r) override { log.push_back("disconnect " + Hex(r)); }
    void OnLiveVideoStart(ZYV_RESULT r) override { log.push_back("video " + Hex(r)); }
    void OnLiveVideoStop(ZYV_RESULT r) override { log.push_back("videostop " + Hex(r)); }
    void OnLiveVideoEncData(ZYV_ENC_DATA* d) override { codecs.push_back(d->nCodecID); }
    void OnLiveAudioStart(ZYV_RESULT r) override { log.push_back("audio " + Hex(r)); }
    void OnRequirePresetVideoInfo(CZyvModelPresetVideoSpec* spec) override {
        if (preset) preset(spec);
    }
    std::function<void(CZyvModelPresetVideoSpec*)> preset;
    void OnRedraw() override { ++draws; }
};

class NethrimoTest : public zyvtest::PluginTest {
protected:
    NethrimoTest() : PluginTest(ModulePath()) {}
    static void SetUpTestSuite() {
        ipcam::IpCamConfig c;
        c.mediaFolder = TempDir() + "/media";
        c.clipSeconds = 20;
        cam_ = new ipcam::IpCam(c);
        started_ = cam_->Start(&error_);
    }
    static void TearDownTestSuite() {
        delete cam_;
        cam_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << error_;
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        SetTimeoutMs(kTimeoutMs);
        MakeHost(kW, kH);
    }
    CZyvModelSpec* Spec(int model) {
        CZyvDP* dp = m_dpm->GetAt(m_dpm->FindFromModelID(model));
        return dp ? dp->GetDPModelSpec().Get(model) : nullptr;
    }
    // The first port tells devices apart: each call makes a device of its own.
    // The first port is also the HTTP-tunnel port; port0 0 takes a fresh one.
    ZYV_RESULT Show(LogNotification& n, int model, unsigned short rtspPort, int channel = 1, unsigned short port0 = 0) {
        n.rtspPort = rtspPort;
        n.SetChannel(channel);
        n.SetFilter(0x3233);
        if (!port0) port0 = static_cast<unsigned short>(8080 + ++m_nDevices);
        const ZYV_RESULT r = n.Registeration(model, "127.0.0.1", port0, 1);
        if (r == 0) n.EnableVideoRender(RECT{0, 0, kW, kH}, host);
        return r;
    }

    static ipcam::IpCam* cam_;
    static bool started_;
    static std::string error_;
    int m_nDevices = 0;
};
ipcam::IpCam* NethrimoTest::cam_ = nullptr;
bool NethrimoTest::started_ = false;
std::string NethrimoTest::error_;

TEST_F(NethrimoTest, LoadsWithItsModels) {
    EXPECT_TRUE(m_dpm->GetLoadErrors().empty());
    // A copy in any folder finds the suite's libraries (the RTSP client among them).
    EXPECT_EQ(zyvtest::UnresolvedLibrariesElsewhere(Module()), std::vector<std::string>{});
    const struct { int model, channels; } cases[] = {{kCamera, 1}, {kServer, 4}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.model);
        CZyvModelSpec* spec = Spec(tc.model);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->GetBasicSpec().GetModelID(), tc.model);
        EXPECT_EQ(spec->GetChannelSpec().GetCountChannel(), tc.channels);
        EXPECT_TRUE(spec->GetBasicSpec().IsRtpTCP());
    }
    EXPECT_LT(m_dpm->FindFromModelID(0x7E01), 0);
}

// Live video of each codec path, chosen by the model's preset video, reaches
// the manager's queue, is decoded and drawn; a codec without a path fails the
// channel at once.
TEST_F(NethrimoTest, LiveVideoOfEachCodecIsDrawnAndAnUnknownCodecFails) {
    const struct {
        BOOL preset;
        int codec;
        bool works;
    } cases[] = {{FALSE, 0, true}, {TRUE, 13, true}, {TRUE, 8, true}, {TRUE, 17, false}, {TRUE, 0, false}};
    for (const auto& tc : cases) {
        SCOPED_TRACE("codec " + std::to_string(tc.codec) + (tc.preset ? " preset" : ""));
        CZyvModelPresetVideoSpec& p = Spec(kCamera)->GetPresetVideoSpec();
        p.m_bEnable = tc.preset;
        p.m_bCodec = tc.preset;
        p.m_nCodecID = tc.codec;
        const DWORD drawnBefore = m_dpm->GetDrawnCount();
        {
            LogNotification n;
            ASSERT_EQ(Show(n, kCamera, cam_->RtspPort()), 0);
            ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); })) << n.log.size();
            if (tc.works) {
                ASSERT_TRUE(PumpUntil([&] { return n.draws > 2 && n.codecs.size() > 2; }));
                EXPECT_TRUE(n.Has("video 0"));
                EXPECT_EQ(n.codecs[0], tc.preset ? tc.codec : 28);
                EXPECT_GT(m_dpm->GetDrawnCount(), drawnBefore);
            } else {
                ASSERT_TRUE(PumpUntil([&] { return n.Has("video 80000001"); }));
                EXPECT_TRUE(n.codecs.empty());
                EXPECT_FALSE(n.Has("video 0"));
            }
        }
        p = CZyvModelPresetVideoSpec();
    }
}

// The connection is reported only once the camera answered: a camera that
// takes the connection and says nothing, or one that refuses, gives a failed
// connect within the timeout, never success.
TEST_F(NethrimoTest, SilentOrRefusingCameraReportsFailedConnect) {
    SetTimeoutMs(500);
    WSADATA wsa;
    WSAStartup(0x0202, &wsa);
    SOCKET silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(silent, INVALID_SOCKET);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(silent, 4), 0);  // the kernel takes the connection; nobody answers
    int len = sizeof a;
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const unsigned short silentPort = ntohs(a.sin_port);

    // A port nobody listens on: take one and close it again.
    SOCKET gone = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(gone, reinterpret_cast<sockaddr*>(&b), sizeof b), 0);
    len = sizeof b;
    ASSERT_EQ(getsockname(gone, reinterpret_cast<sockaddr*>(&b), &len), 0);
    const unsigned short refusedPort = ntohs(b.sin_port);
    closesocket(gone);

    for (unsigned short port : {silentPort, refusedPort}) {
        SCOPED_TRACE(port == silentPort ? "silent" : "refusing");
        LogNotification n;
        ASSERT_EQ(Show(n, kCamera, port), 0);
        ASSERT_TRUE(PumpUntil([&] { return !n.log.empty(); }));
        EXPECT_EQ(n.log[0], "connect 80000001");
        EXPECT_FALSE(n.Has("connect 0"));
        EXPECT_NE(n.GetConnectionFlag(), ZYV_CONN_CONNECTED);
        EXPECT_TRUE(n.codecs.empty());
    }
    closesocket(silent);
}

// Camera control is not offered: every such request fails at once with no report.
TEST_F(NethrimoTest, ControlRequestsFailAtOnce) {
    LogNotification n;
    ASSERT_EQ(Show(n, kCamera, cam_->RtspPort()), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 0"); }));
    CZyvDP* dp = n.GetDP();
    CZyvSession* s = n.GetSession();
    ASSERT_NE(dp, nullptr);
    int64_t set = 0;
    EXPECT_EQ(dp->ControlPTZ(s, 1, 1, 0, 0), ZYV_ERR_FAIL);
    EXPECT_EQ(dp->RelayOut(s, 1, 1, 1, 0), ZYV_ERR_FAIL);
    EXPECT_EQ(dp->GetVideoInfo(s, 1), ZYV_ERR_FAIL);
    EXPECT_EQ(dp->SetVideoInfo(s, 1, 28, 0, 0, 0), ZYV_ERR_FAIL);
    EXPECT_EQ(dp->SetMic(s, set), ZYV_ERR_FAIL);
    EXPECT_EQ(set, 0);
}

// ---- sound ----

std::string ReadAll(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

bool Ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {camkit::FfmpegPath(), "-nostdin", "-y", "-v", "error"});
    const camkit::ProgramResult r = camkit::RunProgram(args, 60000);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.exitCode == 0;
}

// The camera's tone (the wav its clips are made with) put into G.711 by
// ffmpeg: the coded bytes, and ffmpeg's decoding of them.
struct CodedTone {
    std::string coded;
    std::vector<int16_t> pcm;
};
CodedTone FfmpegTone(const std::string& law, int seconds) {
    const std::string wav = TempDir() + "/media/tone-20.wav";
    const std::string coded = TempDir() + "/tone." + law, pcm = TempDir() + "/tone-" + law + ".raw";
    CodedTone t;
    if (!Ffmpeg({"-i", wav, "-t", std::to_string(seconds), "-c:a", "pcm_" + law, "-f", law, coded}) ||
        !Ffmpeg({"-f", law, "-ar", "8000", "-ac", "1", "-i", coded, "-c:a", "pcm_s16le", "-f", "s16le", pcm}))
        return t;
    t.coded = ReadAll(coded);
    t.pcm = Samples(ReadAll(pcm));
    return t;
}

// The mu-law step between neighbouring codes at a level: 8 in the lowest
// segment, doubling with each.
int MuLawStep(int m) {
    int step = 8;
    for (int e = 0; e < 7 && m + 132 >= (264 << e); ++e) step <<= 1;
    return step;
}

// Where got (whole) lies in ref with each sample at most one code from
// ref's; -1 when nowhere.
long FindWithinOneCode(const std::vector<int16_t>& got, const std::vector<int16_t>& ref) {
    for (size_t at = 0; at + got.size() <= ref.size(); ++at) {
        size_t i = 0;
        for (; i < got.size(); ++i) {
            const int r = ref[at + i], g = got[i];
            const int d = std::abs(g - r);
            if (d > MuLawStep(std::max(std::abs(g), std::abs(r)))) break;
        }
        if (i == got.size()) return static_cast<long>(at);
    }
    return -1;
}

class NethrimoSoundTest : public NethrimoTest {
protected:
    void SetUp() override {
        setenv("ZYV_AUDIO", "null", 1);
        zyv::nullaudio::Reset();
        zyv::nullaudio::SetPacing(false);
        NethrimoTest::SetUp();
    }
    void TearDown() override {
        NethrimoTest::TearDown();
        zyv::nullaudio::Reset();
    }
};

// The camera's mu-law sound comes over RTSP, is decoded by the plug-in and
// played: what the speaker got is the camera's tone as ffmpeg codes and
// decodes it, each sample at most one code off (the camera's coder rounds
// some levels the other way), and it is the tone, not silence.
TEST_F(NethrimoSoundTest, LiveSoundIsDecodedAndPlayed) {
    const CodedTone ref = FfmpegTone("mulaw", 2);
    ASSERT_GE(ref.pcm.size(), 16000u);
    LogNotification n;
    ASSERT_EQ(Show(n, kCamera, cam_->RtspPort()), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("video 0"); })) << ::testing::PrintToString(n.log);
    ASSERT_EQ(n.EnableAudioRender(), ZYV_OK);
    ASSERT_TRUE(PumpUntil([&] { return n.Has("audio 0") && zyv::nullaudio::Played().size() >= 4000; }))
        << ::testing::PrintToString(n.log);
    const std::vector<int16_t> played = Samples(std::string([] {
        auto b = zyv::nullaudio::Played();
        return std::string(b.begin(), b.end());
    }()));
    const std::vector<int16_t> got(played.begin(), played.begin() + 1600);
    int peak = 0;
    for (int16_t v : got) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 1000) << "silence was played";
    EXPECT_GE(FindWithinOneCode(got, ref.pcm), 0) << "the played samples are not the camera's tone";
    EXPECT_EQ(zyv::nullaudio::LastDevice().samplesPerSec, 8000u);
    // Starting sound is never answered with success (its start is reported by
    // the stream), and the caller's failed set is left alone.
    int64_t failed = 0x5;
    EXPECT_EQ(n.GetDP()->SetLiveAudio(n.GetSession(), failed), ZYV_ERR_FAIL);
    EXPECT_EQ(failed, 0x5);
    n.DisableAudioRender();
}

// Both laws the plug-in decodes, against ffmpeg's decoding of the same bytes:
// sample for sample. The device here has no camera, so the speaker plays only
// what the test hands the plug-in.
TEST_F(NethrimoSoundTest, MuLawAndALawDecodeAsFfmpegDoes) {
    const struct {
        const char* law;
        int codec;
    } cases[] = {{"mulaw", ZYV_CODEC_PCM_MULAW}, {"alaw", ZYV_CODEC_PCM_ALAW}};
    WSADATA wsa;
    WSAStartup(0x0202, &wsa);
    SOCKET gone = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(gone, reinterpret_cast<sockaddr*>(&b), sizeof b), 0);
    int len = sizeof b;
    ASSERT_EQ(getsockname(gone, reinterpret_cast<sockaddr*>(&b), &len), 0);
    closesocket(gone);
    SetTimeoutMs(300);
    LogNotification n;
    ASSERT_EQ(Show(n, kCamera, ntohs(b.sin_port)), 0);
    ASSERT_EQ(n.EnableAudioRender(), ZYV_OK);
    CZyvSession* s = n.GetSession();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return (s->GetDecAudio() & 1) != 0; }));
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.law);
        const CodedTone t = FfmpegTone(tc.law, 1);
        ASSERT_EQ(t.coded.size(), 8000u);
        ASSERT_EQ(t.pcm.size(), 8000u);
        zyv::nullaudio::Reset();
        zyv::nullaudio::SetPacing(false);
        std::vector<BYTE> coded(t.coded.begin(), t.coded.end());
        // In blocks the speaker's ring holds at once (it drops what does not fit).
        for (size_t at = 0; at < coded.size(); at += 1600) {
            ZYV_ENC_DATA d{};
            d.wChannel = 1;
            d.nCodecID = tc.codec;
            d.pEncData = coded.data() + at;
            d.nEncSize = 1600;
            n.GetDP()->OnNetReceived(s, &d);
        }
        ASSERT_TRUE(zyv::nullaudio::WaitPlayed(16000, 30000));
        const auto b = zyv::nullaudio::Played();
        const std::vector<int16_t> got = Samples(std::string(b.begin(), b.end()));
        ASSERT_EQ(got.size(), t.pcm.size());
        EXPECT_EQ(got, t.pcm);
    }
    n.DisableAudioRender();
}

// ---- cameras that drop, answer garbage, or need the tunnel fall-back ----

// A camera that goes off the network is reported lost; with the manager's
// reconnect option the session keeps trying (and fails) while it is away,
// and plays again once it is back.
TEST_F(NethrimoTest, DroppedCameraIsReconnectedAndPlaysAgain) {
    m_dpm->SetReconnectOption(0x80);  // at once, again and again
    // The fixture's timeout: a shorter one takes a loaded machine's pause for
    // a second loss.
    LogNotification n;
    ASSERT_EQ(Show(n, kCamera, cam_->RtspPort()), 0);
    ASSERT_TRUE(PumpUntil([&] { return n.draws > 2; })) << ::testing::PrintToString(n.log);
    cam_->Drop();
    struct Back {
        ~Back() {
            std::string e;
            if (!cam->ComeBack(&e)) ADD_FAILURE() << e;
        }
        ipcam::IpCam* cam;
    };
    {
        Back back{cam_};
        ASSERT_TRUE(PumpUntil([&] { return n.Has("disconnect 80000001"); })) << ::testing::PrintToString(n.log);
        ASSERT_TRUE(PumpUntil([&] { return n.Has("connect 80000001"); })) << ::testing::PrintToString(n.log);
        EXPECT_FALSE(n.Has("disconnect 3") || n.Has("disconnect 4") || n.Has("disconnect 5"));
    }
    const int before = n.draws;
    ASSERT_TRUE(PumpUntil([&] { return n.Count("connect 0") >= 2 && n.draws > before + 2; }))
        << ::testing::PrintToString(n.log);
    EXPECT_GE(n.Count("video 0"), 2);
}

// Both channels of a server that drops lose their sessions at once: the
// device is reported lost once, and both channels play again once it is back.
TEST_F(NethrimoTest, DroppedServerIsReportedLostOnceAndBothChannelsPlayAgain) {
    m_dpm->SetReconnectOption(0x80);  // the fixture's timeout, as above
    const unsigned short port0 = static_cast<unsigned short>(8080 + ++m_nDevices);
    LogNotification a, b;
    ASSERT_EQ(Show(a, kServer, cam_->RtspPort(), 1, port0), 0);
    ASSERT_EQ(Show(b, kServer, cam_->RtspPort(), 2, port0), 0);
    ASSERT_TRUE(PumpUntil([&] { return a.draws > 2 && b.draws > 2; })) << ::testing::PrintToString(a.log);
    cam_->Drop();
    {
        struct Back {
            ~Back() {
                std::string e;
                if (!cam->ComeBack(&e)) ADD_FAILURE() << e;
            }
            ipcam::IpCam* cam;
        } back{cam_};
        // Lost, then at least one attempt failed while the server is away.
        ASSERT_TRUE(PumpUntil([&] { return a.Has("disconnect 80000001") && a.Has("connect 80000001"); }))
            << ::testing::PrintToString(a.log);
    }
    const int beforeA = a.draws, beforeB = b.draws;
    ASSERT_TRUE(PumpUntil([&] { return a.draws > beforeA + 2 && b.draws > beforeB + 2; }))
        << ::testing::PrintToString(a.log);
    EXPECT_EQ(a.Count("disconnect 80000001"), 1) << ::testing::PrintToString(a.log);
    EXPECT_EQ(b.Count("disconnect 80000001"), 1) << ::testing::PrintToString(b.log);
    EXPECT_EQ(a.Count("connect 0"), 2) << ::testing::PrintToString(a.log);
}

// A relay on loopback between the plug-in and the camera that can stop
// passing the camera's bytes on (the camera falls silent with its connection
// open) or pass garbage in their place.
class Relay {
public:
    enum Mode { kPass, kSilent, kGarbage };
    explicit Relay(unsigned short target) : m_target(target) {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listen, 8) != 0) return;
        int len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~Relay() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (auto& p : m_pairs) {
            closesocket(p.first);
            closesocket(p.second);
        }
        closesocket(m_listen);
    }
    unsigned short Port() const { return m_port; }
    void SetMode(Mode m) { m_mode = m; }

private:
    void Run() {
        std::vector<char> buf(65536);
        while (!m_stop) {
            std::vector<WSAPOLLFD> fds{{m_listen, POLLIN, 0}};
            for (auto& p : m_pairs) {
                fds.push_back({p.first, POLLIN, 0});
                fds.push_back({p.second, POLLIN, 0});
            }
            if (WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), 20) <= 0) continue;
            std::vector<size_t> ended;
            for (size_t i = 0; i < m_pairs.size(); ++i) {
                auto& p = m_pairs[i];
                for (int side = 0; side < 2; ++side) {
                    if (!(fds[1 + 2 * i + side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    SOCKET from = side ? p.second : p.first, to = side ? p.first : p.second;
                    const int n = recv(from, buf.data(), static_cast<int>(buf.size()), 0);
                    if (n <= 0) {
                        ended.push_back(i);
                        break;
                    }
                    const Mode m = side ? m_mode.load() : kPass;  // only the camera's side changes
                    if (m == kSilent) continue;
                    if (m == kGarbage) std::fill(buf.begin(), buf.begin() + n, char(0xA5));
                    send(to, buf.data(), n, MSG_NOSIGNAL);
                }
            }
            // Either end closing closes both.
            for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
                closesocket(m_pairs[*it].first);
                closesocket(m_pairs[*it].second);
                m_pairs.erase(m_pairs.begin() + static_cast<long>(*it));
            }
            if (fds[0].revents & POLLIN) Join();
        }
    }
    void Join() {
        SOCKET c = accept(m_listen, nullptr, nullptr);
        if (c == INVALID_SOCKET) return;
        SOCKET u = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(m_target);
        if (connect(u, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            closesocket(u);
            closesocket(c);
            return;
        }
        m_pairs.emplace_back(c, u);
    }

    unsigned short m_target, m_port = 0;
    SOCKET m_listen = INVALID_SOCKET;
    std::atomic<bool> m_stop{false};
    std::atomic<Mode> m_mode{kPass};
    std::vector<std::pair<SOCKET, SOCKET>> m_pairs;  // relay thread only
    std::thread m_thread;
};

// A camera that falls silent while playing, or starts sending garbage, is
// reported lost within the timeout, once, and nothing hangs. The fixture's
// timeout stands: a shorter one lets a loaded machine's pause between two
// frames pass for a silent camera before the first pictures are drawn.
TEST_F(NethrimoTest, CameraFallingSilentOrSendingGarbageWhilePlayingIsReportedLost) {
    WSADATA wsa;
    WSAStartup(0x0202, &wsa);
    for (Relay::Mode mode : {Relay::kSilent, Relay::kGarbage}) {
        SCOPED_TRACE(mode == Relay::kSilent ? "silent" : "garbage");
        Relay relay(cam_->RtspPort());
        ASSERT_NE(relay.Port(), 0);
        LogNotification n;
        ASSERT_EQ(Show(n, kCamera, relay.Port()), 0);
        ASSERT_TRUE(PumpUntil([&] { return n.draws > 2; })) << ::testing::PrintToString(n.log);
        relay.SetMode(mode);
        ASSERT_TRUE(PumpUntil([&] { return n.Has("disconnect 80000001"); }, kLossRounds))
            << ::testing::PrintToString(n.log);
        EXPECT_EQ(n.Count("disconnect 80000001"), 1);
        EXPECT_EQ(n.GetConnectionFlag(), ZYV_CONN_NONE);
    }
}

// A peer that answers the RTSP request with garbage: a failed connect within
// the timeout, no video and no crash.
TEST_F(NethrimoTest, CameraAnsweringGarbageReportsFailedConnect) {
    SetTimeoutMs(500);
    WSADATA wsa;
    WSAStartup(0x0202, &wsa);
    SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(l, 8), 0);
    int len = sizeof a;
    ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&a), &len), 0);
    std::atomic<bool> stop{false};
    std::vector<SOCKET> peers;
    std::thread t([&] {
        static const char junk[] = "\x16\x03\x01 garbage \xff\xfe\r\nRTSP/9 x\r\n\r\n\x01\x02\x03";
        for (int i = 0; i < 8; ++i) {
            SOCKET c = accept(l, nullptr, nullptr);
            if (c == INVALID_SOCKET || stop) {
                if (c != INVALID_SOCKET) closesocket(c);
                return;
            }
            send(c, junk, sizeof junk - 1, 0);
            peers.push_back(c);  // kept open: the client has to judge the answer
        }
    });
    {
        // No ASSERT here: the peer's thread is joined below whatever happens.
        LogNotification n;
        EXPECT_EQ(Show(n, kCamera, ntohs(a.sin_port)), 0);
        EXPECT_TRUE(PumpUntil([&] { return !n.log.empty(); }));
        EXPECT_EQ(n.log.empty() ? std::string() : n.log[0], "connect 80000001");
        EXPECT_FALSE(n.Has("connect 0"));
        EXPECT_TRUE(n.codecs.empty());
    }
    stop = true;
    SOCKET wake = socket(AF_INET, SOCK_STREAM, 0);
    connect(wake, reinterpret_cast<sockaddr*>(&a), sizeof a);
    t.join();
    closesocket(wake);
    for (SOCKET c : peers) closesocket(c);
    closesocket(l);
}

// A model that tunnels RTSP over HTTP. With the camera on the tunnel port the
// tunnel carries the session (the plain port has nothing); with nothing on the
// tunnel port the check and the channel fall back to plain RTSP and play.
TEST_F(NethrimoTest, TunnelledModelPlaysThroughTheTunnelOrFallsBackToPlainRtsp) {
    WSADATA wsa;
    WSAStartup(0x0202, &wsa);
    SOCKET gone = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(gone, reinterpret_cast<sockaddr*>(&b), sizeof b), 0);
    int len = sizeof b;
    ASSERT_EQ(getsockname(gone, reinterpret_cast<sockaddr*>(&b), &len), 0);
    closesocket(gone);
    const unsigned short nothing = ntohs(b.sin_port);
    const struct {
        const char* name;
        unsigned short tunnel, plain;
    } cases[] = {{"tunnel", cam_->RtspPort(), nothing}, {"fall-back", nothing, cam_->RtspPort()}};
    CZyvModelBasicSpec& basic = Spec(kCamera)->GetBasicSpec();
    basic.m_nRtp = 4;
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        LogNotification n;
        ASSERT_EQ(Show(n, kCamera, tc.plain, 1, tc.tunnel), 0);
        EXPECT_TRUE(PumpUntil([&] { return n.draws > 2 && n.codecs.size() > 2; })) << ::testing::PrintToString(n.log);
        EXPECT_TRUE(n.Has("connect 0"));
        EXPECT_TRUE(n.Has("video 0"));
        EXPECT_FALSE(n.Has("connect 80000001"));
        EXPECT_FALSE(n.Has("video 80000001"));
        EXPECT_FALSE(n.Has("disconnect 80000001"));
    }
    basic.m_nRtp = 2;
}

// ---- channels ----

// Each channel of a four-channel server asks for its own preset codec; one
// whose preset enables the codec with id 0 fails alone. While it all plays the
// camera's event port has no client: these cameras report no device events.
TEST_F(NethrimoTest, EachChannelPlaysItsPresetCodecAndNoEventChannelIsOpened) {
    CZyvModelPresetVideoSpec& model = Spec(kServer)->GetPresetVideoSpec();
    model.m_bEnable = TRUE;
    model.m_bCodec = FALSE;
    const struct {
        int channel;
        BOOL codecSet;
        int codec;
        int expect;  // 0: fails
    } cases[] = {{1, FALSE, 0, 28}, {2, TRUE, 13, 13}, {3, TRUE, 8, 8}, {4, TRUE, 0, 0}};
    std::vector<std::unique_ptr<LogNotification>> ns;
    const unsigned short port0 = static_cast<unsigned short>(8080 + ++m_nDevices);
    for (const auto& tc : cases) {
        auto n = std::make_unique<LogNotification>();
        n->preset = [tc](CZyvModelPresetVideoSpec* p) {
            p->m_bCodec = tc.codecSet;
            p->m_nCodecID = tc.codec;
        };
        ASSERT_EQ(Show(*n, kServer, cam_->RtspPort(), tc.channel, port0), 0);
        ns.push_back(std::move(n));
    }
    EXPECT_EQ(ns[0]->GetSession(), ns[3]->GetSession());
    for (size_t i = 0; i < ns.size(); ++i) {
        SCOPED_TRACE("channel " + std::to_string(cases[i].channel));
        LogNotification& n = *ns[i];
        if (cases[i].expect) {
            ASSERT_TRUE(PumpUntil([&] { return n.codecs.size() > 2; })) << ::testing::PrintToString(n.log);
            EXPECT_EQ(n.codecs[0], cases[i].expect);
            EXPECT_TRUE(n.Has("video 0"));
        } else {
            ASSERT_TRUE(PumpUntil([&] { return n.Has("video 80000001"); })) << ::testing::PrintToString(n.log);
            EXPECT_TRUE(n.codecs.empty());
        }
    }
    EXPECT_EQ(cam_->EventClients(), 0);
    EXPECT_EQ(cam_->SendEvent(10, 16, 1), 0);
    ns.clear();
    model = CZyvModelPresetVideoSpec();
}

}  // namespace

// Live and recorded media against the simulated recorder streaming an
// ffmpeg-made H.264 clip and a mu-law track.
#include <gtest/gtest.h>

#include <nvrsim/NvrSim.h>
#include <win/roots.h>
#include <zyvisdk/ZyviControl.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviLive.h>
#include <zyvisdk/ZyviSDK.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "ZyviTestSupport.h"

using namespace zyvitest;

namespace {

// The function-local static makes the clip once per process, and later callers share that same
// object. The error text is dropped here; a clip that could not be made shows up as null, which
// Media::Start() tests before it starts the simulator.
std::shared_ptr<const nvrsim::MediaClip> SharedClip() {
    static std::shared_ptr<const nvrsim::MediaClip> clip = [] {
        // The process id in the folder name keeps test programs running at the same time out of
        // each other's scratch folder.
        auto dir = std::filesystem::temp_directory_path() / ("zyvi-media-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        nvrsim::MediaOptions o;
        o.seconds = 2;
        std::string err;
        auto c = nvrsim::MediaClip::Generate(o, dir.string(), &err);
        // The folder is deleted before anyone uses the clip, so nothing may go back to the
        // generated files later.
        std::filesystem::remove_all(dir);
        return c;
    }();
    return clip;
}

// Reads every frame during the call: channel, type, codec, length, the first data bytes.
struct FrameHandler : RecordingHandler {
    struct Seen {
        std::uint16_t channel;
        std::uint8_t type;
        std::uint32_t codec, length;
        // A copy of at most five bytes, fewer for a shorter frame: enough to look at the start
        // code after the callback's buffers are gone.
        Bytes head;
    };
    // Guards frames, which the stream callback fills while a test's wait predicate reads it.
    std::mutex m;
    std::map<std::uint32_t, std::vector<Seen>> frames;  // by code
    void OnZyviStream(int session, int code, void* data) override {
        auto* pair = (ZYVI_NVR_VIDEO_DATA*)data;
        // A call without a pair or a header records nothing here but is still passed on to the
        // base class below.
        if (pair && pair->pHeader) {
            const BYTE* h = (const BYTE*)pair->pHeader;
            const BYTE* d = (const BYTE*)pair->pData;
            Seen s{ZyviFrameChannel(h), ZyviFrameType(h), ZyviFrameCodec(h), ZyviFrameLength(h),
                   Bytes(d, d + (ZyviFrameLength(h) < 5 ? ZyviFrameLength(h) : 5))};
            // The frame is stored before the base class hears of the call, so a predicate run
            // after that notification already finds it. The lock ends with this block and is not
            // held during the base call.
            std::lock_guard<std::mutex> g(m);
            frames[(std::uint32_t)code].push_back(s);
        }
        RecordingHandler::OnZyviStream(session, code, data);
    }
    // Returns a copy, so the caller can loop over it while more frames arrive. A code never seen
    // gives an empty vector, because operator[] creates the entry.
    std::vector<Seen> Frames(std::uint32_t code) {
        std::lock_guard<std::mutex> g(m);
        return frames[code];
    }
};

// One simulator, one SDK and one handler per test. A test may change cfg between construction and
// Start(), which hands it to the simulator.
struct Media {
    nvrsim::NvrSimConfig cfg;
    std::unique_ptr<nvrsim::NvrSim> sim;
    CZyviSDK sdk;
    FrameHandler handler;
    long id = 0;

    Media() {
        cfg.password = "4321";
        cfg.channelCount = 8;
        cfg.media = SharedClip();
    }
    // The order matters. The session is closed while the handler is still registered, and the
    // simulator stops last. The handler is declared after sdk and therefore destroyed before it,
    // so it has to be removed here or the SDK would keep a pointer to a dead object.
    ~Media() {
        if (id) sdk.Disconnect(id);
        sdk.RemoveHandler(&handler);
        if (sim) sim->Stop();
    }
    // True only once the login has been answered. It fails on a missing clip, a simulator that
    // does not start, a session id of 0, a wait that runs out, or a first connect message that is
    // not a reply.
    bool Start() {
        if (!cfg.media) return false;
        sim = std::make_unique<nvrsim::NvrSim>(cfg);
        std::string err;
        if (!sim->Start(&err)) return false;
        // Registered before Connect(), so that the reply to the login cannot arrive unheard.
        sdk.AddHandler(&handler);
        id = sdk.Connect("127.0.0.1", sim->ControlPort(), "admin", "4321");
        return id && Pump([&] { return handler.CountOf(ZYVI_MSG_CONNECT) >= 1; }) &&
               handler.Of(ZYVI_MSG_CONNECT)[0].kind == (int)ZYVI_MSG_REPLY;
    }
    bool Pump(const std::function<bool()>& pred, DWORD ms = 8000) { return PumpUntil(pred, handler.Event(), ms); }
};

}  // namespace

TEST(LiveMedia, SeveralChannelsOfVideoAndOneOfAudio) {
    Media t;
    ASSERT_TRUE(t.Start()) << "simulator with its clip, and the login";
    ASSERT_TRUE(t.sdk.InitLiveMode(t.id));
    // Requested before the live connections exist: they wait in the queue.
    ASSERT_TRUE(t.sdk.GetLiveVideo(t.id, ZYVI_UINT64{0x7, 0}, ZYVI_UINT64{0, 0}));
    // Video channels are chosen by bit mask, audio by number: 0x7 sets bits 0 to 2 and means
    // channels 1, 2 and 3, while the 2 here is channel 2 itself.
    ASSERT_TRUE(t.sdk.GetLiveAudio(t.id, 2));
    // Satisfied when channels 1, 2 and 3 have five video frames each and audio has five. A total
    // alone would not do, since one busy channel could reach it while another stayed silent.
    auto enough = [&] {
        auto v = t.handler.Frames(ZYVI_MSG_LIVE_VIDEO_FRAME);
        std::map<int, int> per;
        for (auto& f : v) per[f.channel]++;
        return per[1] >= 5 && per[2] >= 5 && per[3] >= 5 && t.handler.Frames(ZYVI_MSG_LIVE_AUDIO_FRAME).size() >= 5;
    };
    ASSERT_TRUE(t.Pump(enough)) << "video " << t.handler.Frames(ZYVI_MSG_LIVE_VIDEO_FRAME).size() << " audio "
                                << t.handler.Frames(ZYVI_MSG_LIVE_AUDIO_FRAME).size();
    EXPECT_GE(t.handler.CountOf(ZYVI_MSG_LIVE_CONNECT), 1u);
    EXPECT_GE(t.handler.CountOf(ZYVI_MSG_LIVE_AUDIO_CONNECT), 1u);
    // operator[] gives false for a channel not met before, so the key-frame check below runs on
    // the first frame of each channel only.
    std::map<int, bool> firstSeen;
    for (auto& f : t.handler.Frames(ZYVI_MSG_LIVE_VIDEO_FRAME)) {
        EXPECT_TRUE(f.channel >= 1 && f.channel <= 3) << f.channel;
        EXPECT_EQ(f.codec, nvrsim::kCodecH264);
        // An ASSERT rather than an EXPECT, because the next line builds a range of three bytes
        // from head and would run past a shorter one.
        ASSERT_GE(f.head.size(), 4u);
        EXPECT_EQ(ToHex(Bytes(f.head.begin(), f.head.begin() + 3)), "000000") << "Annex-B start code";
        if (!firstSeen[f.channel]) {
            EXPECT_EQ(f.type, 0) << "a channel starts with a key frame";
            firstSeen[f.channel] = true;
        }
    }
    for (auto& f : t.handler.Frames(ZYVI_MSG_LIVE_AUDIO_FRAME)) {
        EXPECT_EQ(f.channel, 2);
        EXPECT_EQ(f.codec, nvrsim::kCodecMuLaw);
        EXPECT_EQ(f.length, nvrsim::kAudioBlockBytes);
    }
    // Three video channels were requested, yet exactly one video login is expected: they share a
    // connection, and audio has its own.
    EXPECT_TRUE(t.sim->WaitFor([](const nvrsim::NvrSimStats& s) { return s.liveVideoLogins == 1 && s.liveAudioLogins == 1; }));

    // Stopping every channel: the stop reply comes and frames stop.
    ASSERT_TRUE(t.sdk.LiveVideoStop(t.id, ZYVI_UINT64{0x7, 0}, ZYVI_UINT64{0, 0}));
    ASSERT_TRUE(t.Pump([&] { return t.handler.CountOf(ZYVI_MSG_LIVE_VIDEO_STOP) >= 1; }));
    EXPECT_EQ(t.handler.Of(ZYVI_MSG_LIVE_VIDEO_STOP)[0].result, 1);
    // The end of the stream is checked on the buffer's state: once the stop is answered, the live
    // buffer must be disabled, and a disabled buffer takes no fragments.
    CZyviLiveVideoConn* v = t.sdk.FindSession(t.id)->GetLiveVideo();
    ASSERT_TRUE(v->GetBuffer());
    EXPECT_FALSE(v->GetBuffer()->IsEnabled());
}

// The same calls are made on both sides of InitLiveMode(): they return 0 while there is no live
// connection and 1 once it is up, when a reply message with the call's own code must also follow.
TEST(LiveMedia, ControlAndRelayRepliesBeforeAndAfterTheConnection) {
    Media t;
    ASSERT_TRUE(t.Start());
    EXPECT_EQ(t.sdk.LiveControlPanTilt(t.id, 1, 3, 5), 0) << "live video connection not up";
    EXPECT_EQ(t.sdk.LiveVideoStop(t.id, ZYVI_UINT64{1, 0}, ZYVI_UINT64{0, 0}), 0);
    ASSERT_TRUE(t.sdk.InitLiveMode(t.id));
    ASSERT_TRUE(t.Pump([&] { return t.handler.CountOf(ZYVI_MSG_LIVE_CONNECT) >= 1; }));
    ASSERT_EQ(t.handler.Of(ZYVI_MSG_LIVE_CONNECT)[0].result, 1);
    struct Case {
        std::function<int()> call;
        std::uint32_t code;
    } cases[] = {
        {[&] { return t.sdk.LiveControlPanTilt(t.id, 1, 3, 5); }, ZYVI_MSG_LIVE_CONTROL_PANTILT},
        {[&] { return t.sdk.LiveControlZoom(t.id, 1, 1, 2); }, ZYVI_MSG_LIVE_CONTROL_ZOOM},
        {[&] { return t.sdk.LiveControlPreset(t.id, 2, 1, 7); }, ZYVI_MSG_LIVE_CONTROL_PRESET},
        {[&] { return t.sdk.LiveControlRelay(t.id, 2, 1); }, ZYVI_MSG_LIVE_CONTROL_RELAY},
        {[&] { return t.sdk.LiveStatusRelay(t.id, 2); }, ZYVI_MSG_LIVE_STATUS_RELAY},
    };
    // Each call waits for its reply before the next one is sent. That keeps the order of arrival
    // at the simulator fixed, which the check of controls[0] below relies on.
    for (auto& c : cases) {
        ASSERT_EQ(c.call(), 1);
        EXPECT_TRUE(t.Pump([&] { return t.handler.CountOf(c.code) >= 1; })) << std::hex << c.code;
    }
    // The first recorded control must be the pan/tilt call from the table; its value 5 is that
    // call's last argument. The two calls refused before the connection existed must not appear
    // ahead of it.
    EXPECT_TRUE(t.sim->WaitFor([](const nvrsim::NvrSimStats& s) {
        return s.controls.size() >= 4 && s.controls[0].function == 1 && s.controls[0].value == 5;
    }));
}

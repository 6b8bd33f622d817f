// Live and recorded media against the simulated recorder streaming an
// ffmpeg-made H.264 clip and a mu-law track.
#include <gtest/gtest.h>

#include <nvrsim/NvrSim.h>
#include <nvrsim/Wire.h>
#include <win/roots.h>
#include <zyvisdk/ZyviControl.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviLive.h>
#include <zyvisdk/ZyviSDK.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "ZyviClips.h"
#include "ZyviTestSupport.h"

using namespace zyvitest;

namespace {

std::shared_ptr<const nvrsim::MediaClip> SharedClip() {
    static std::shared_ptr<const nvrsim::MediaClip> clip = [] {
        nvrsim::MediaOptions o;
        o.seconds = 2;
        return MakeClip(o, "zyvi-media-");
    }();
    return clip;
}

// A clip whose key frames take several packets and whose other frames one.
std::shared_ptr<const nvrsim::MediaClip> LargeFrameClip() {
    static std::shared_ptr<const nvrsim::MediaClip> clip = [] {
        nvrsim::MediaOptions o;
        o.width = 704;
        o.height = 480;
        o.seconds = 1;
        o.videoKbps = 2000;
        o.noise = true;
        return MakeClip(o, "zyvi-media-large-");
    }();
    return clip;
}

// Reads every frame during the call: channel, type, codec, length, the first data bytes.
struct FrameHandler : RecordingHandler {
    struct Seen {
        std::uint16_t channel;
        std::uint8_t type;
        std::uint32_t codec, length;
        Bytes head;
    };
    std::mutex m;
    std::map<std::uint32_t, std::vector<Seen>> frames;  // by code
    // Called first for every frame, on the thread that delivers it.
    std::function<void(int code, const BYTE* header, const BYTE* data)> onFrame;
    void OnZyviStream(int session, int code, void* data) override {
        auto* pair = (ZYVI_NVR_VIDEO_DATA*)data;
        if (pair && pair->pHeader) {
            const BYTE* h = (const BYTE*)pair->pHeader;
            const BYTE* d = (const BYTE*)pair->pData;
            if (onFrame) onFrame(code, h, d);
            Seen s{ZyviFrameChannel(h), ZyviFrameType(h), ZyviFrameCodec(h), ZyviFrameLength(h),
                   Bytes(d, d + (ZyviFrameLength(h) < 5 ? ZyviFrameLength(h) : 5))};
            std::lock_guard<std::mutex> g(m);
            frames[(std::uint32_t)code].push_back(s);
        }
        RecordingHandler::OnZyviStream(session, code, data);
    }
    std::vector<Seen> Frames(std::uint32_t code) {
        std::lock_guard<std::mutex> g(m);
        return frames[code];
    }
};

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
    ~Media() {
        if (id) sdk.Disconnect(id);
        sdk.RemoveHandler(&handler);
        if (sim) sim->Stop();
    }
    bool Start() {
        if (!cfg.media) return false;
        sim = std::make_unique<nvrsim::NvrSim>(cfg);
        std::string err;
        if (!sim->Start(&err)) return false;
        sdk.AddHandler(&handler);
        id = sdk.Connect("127.0.0.1", sim->ControlPort(), "admin", "4321");
        return id && Pump([&] { return handler.CountOf(ZYVI_MSG_CONNECT) >= 1; }) &&
               handler.Of(ZYVI_MSG_CONNECT)[0].kind == (int)ZYVI_MSG_REPLY;
    }
    bool Pump(const std::function<bool()>& pred, DWORD ms = 30000) { return PumpUntil(pred, handler.Event(), ms); }
};

}  // namespace

TEST(LiveMedia, SeveralChannelsOfVideoAndOneOfAudio) {
    Media t;
    ASSERT_TRUE(t.Start()) << "simulator with its clip, and the login";
    ASSERT_TRUE(t.sdk.InitLiveMode(t.id));
    // Requested before the live connections exist: they wait in the queue.
    ASSERT_TRUE(t.sdk.GetLiveVideo(t.id, ZYVI_UINT64{0x7, 0}, ZYVI_UINT64{0, 0}));
    ASSERT_TRUE(t.sdk.GetLiveAudio(t.id, 2));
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
    std::map<int, bool> firstSeen;
    for (auto& f : t.handler.Frames(ZYVI_MSG_LIVE_VIDEO_FRAME)) {
        EXPECT_TRUE(f.channel >= 1 && f.channel <= 3) << f.channel;
        EXPECT_EQ(f.codec, nvrsim::kCodecH264);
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
    EXPECT_TRUE(
        t.sim->WaitFor([](const nvrsim::NvrSimStats& s) { return s.liveVideoLogins == 1 && s.liveAudioLogins == 1; }));

    // Stopping every channel: the stop reply comes and frames stop.
    ASSERT_TRUE(t.sdk.LiveVideoStop(t.id, ZYVI_UINT64{0x7, 0}, ZYVI_UINT64{0, 0}));
    ASSERT_TRUE(t.Pump([&] { return t.handler.CountOf(ZYVI_MSG_LIVE_VIDEO_STOP) >= 1; }));
    EXPECT_EQ(t.handler.Of(ZYVI_MSG_LIVE_VIDEO_STOP)[0].result, 1);
    CZyviLiveVideoConn* v = t.sdk.FindSession(t.id)->GetLiveVideo();
    ASSERT_TRUE(v->GetBuffer());
    EXPECT_FALSE(v->GetBuffer()->IsEnabled());
}

// Every frame the recorder sends on the live video connection reaches the
// handler: after some seconds of sixteen channels (key frames in several
// packets, the others in one) the recorder ends its sending side, and once
// the library has read that end it has delivered as many frames as the
// recorder counts sent, each channel's from its first key frame on the
// recorder's 40 ms grid without a gap.
TEST(LiveMedia, EveryFrameTheRecorderSendsIsDelivered) {
    Media t;
    t.cfg.channelCount = 16;
    t.cfg.media = LargeFrameClip();
    ASSERT_TRUE(t.cfg.media);
    std::mutex m;
    std::map<int, std::vector<std::pair<long long, int>>> runs;  // channel -> (recorder ms, type)
    std::atomic<unsigned long long> delivered{0};
    t.handler.onFrame = [&](int code, const BYTE* h, const BYTE*) {
        if ((DWORD)code != ZYVI_MSG_LIVE_VIDEO_FRAME) return;
        const long long ms = (long long)ZyviFrameTime(h) * 1000 + ZyviFrameMillisecond(h);
        std::lock_guard<std::mutex> g(m);
        runs[ZyviFrameChannel(h)].emplace_back(ms, ZyviFrameType(h));
        ++delivered;
    };
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.sdk.InitLiveMode(t.id));
    ASSERT_TRUE(t.sdk.GetLiveVideo(t.id, ZYVI_UINT64{0xFFFF, 0}, ZYVI_UINT64{0, 0}));
    auto shortest = [&] {
        std::lock_guard<std::mutex> g(m);
        size_t least = runs.size() == 16 ? SIZE_MAX : 0;
        for (auto& [ch, run] : runs) least = std::min(least, run.size());
        return least;
    };
    ASSERT_TRUE(t.Pump([&] { return shortest() >= 60; }, 60000)) << "each channel played " << shortest();
    nvrsim::FaultConfig end;
    end.kind = nvrsim::FaultKind::HalfClose;
    end.command = nvrsim::cmd::kLiveVideoFrame;
    t.sim->SetFault(end);
    CZyviLiveVideoConn* v = t.sdk.FindSession(t.id)->GetLiveVideo();
    ASSERT_TRUE(v);
    ASSERT_TRUE(t.Pump([&] { return !v->IsConnected(); }, 30000)) << "the library did not read the end";
    // The recorder counts a round's frames once its sending stops.
    const bool same =
        t.sim->WaitFor([&](const nvrsim::NvrSimStats& s) { return s.liveVideoFrames == delivered.load(); });
    EXPECT_TRUE(same) << "sent " << t.sim->Stats().liveVideoFrames << ", delivered " << delivered.load();
    std::lock_guard<std::mutex> g(m);
    ASSERT_EQ(runs.size(), 16u);
    for (auto& [ch, run] : runs) {
        EXPECT_EQ(run.front().second, 0) << "channel " << ch << " starts with a key frame";
        for (size_t i = 1; i < run.size(); ++i)
            ASSERT_EQ(run[i].first - run[i - 1].first, 40) << "channel " << ch << " frame " << i;
    }
}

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
    for (auto& c : cases) {
        ASSERT_EQ(c.call(), 1);
        EXPECT_TRUE(t.Pump([&] { return t.handler.CountOf(c.code) >= 1; })) << std::hex << c.code;
    }
    EXPECT_TRUE(t.sim->WaitFor([](const nvrsim::NvrSimStats& s) {
        return s.controls.size() >= 4 && s.controls[0].function == 1 && s.controls[0].value == 5;
    }));
}

// Channels stopped and started again and again while their frames arrive, by
// the caller and by the handler from inside a frame's call, and the session
// disconnected while frames still come: every frame a handler is given holds,
// during the call, the bytes the recorder sent, and frames come again after
// every start.
TEST(LiveMedia, StopsAndStartsRaceTheFrames) {
    Media t;
    t.cfg.media = LargeFrameClip();
    ASSERT_TRUE(t.cfg.media);
    size_t whole = 0, fragmented = 0;
    for (auto& au : t.cfg.media->Video())
        ++(au.data.size() + ZYVI_FRAME_HEADER_SIZE > ZYVI_MAX_PAYLOAD ? fragmented : whole);
    ASSERT_TRUE(whole && fragmented) << "frames in one packet and in several: " << whole << " " << fragmented;
    std::atomic<bool> callIn{false};
    std::atomic<int> inCall{0};
    std::atomic<long> video{0}, audio{0}, bad{0}, calledIn{0};
    const nvrsim::MediaClip& clip = *t.cfg.media;
    t.handler.onFrame = [&](int code, const BYTE* h, const BYTE* d) {
        ++inCall;
        const DWORD length = ZyviFrameLength(h);
        // Every byte of the frame is read during the call and is the clip's.
        const std::uint64_t ms = (std::uint64_t)ZyviFrameTime(h) * 1000 + ZyviFrameMillisecond(h);
        const std::vector<std::uint8_t>& sent =
            (DWORD)code == ZYVI_MSG_LIVE_VIDEO_FRAME ? clip.VideoAt(ms).data : clip.AudioAt(ms);
        if (d != h + ZYVI_FRAME_HEADER_SIZE || length != sent.size() || memcmp(d, sent.data(), length) != 0) ++bad;
        if ((DWORD)code == ZYVI_MSG_LIVE_VIDEO_FRAME) {
            const WORD ch = ZyviFrameChannel(h);
            if (ch < 1 || ch > 4 || ZyviFrameCodec(h) != nvrsim::kCodecH264 || length < 4 || d[0] || d[1]) ++bad;
            if (++video % 40 == 0 && callIn) {
                // The handler stops its channel and starts it again from inside the call.
                t.sdk.LiveVideoStop(t.id, ZYVI_UINT64{1u << (ch - 1), 0}, ZYVI_UINT64{0, 0});
                t.sdk.GetLiveVideo(t.id, ZYVI_UINT64{1u << (ch - 1), 0}, ZYVI_UINT64{0, 0});
                ++calledIn;
            }
        } else if ((DWORD)code == ZYVI_MSG_LIVE_AUDIO_FRAME) {
            if (ZyviFrameChannel(h) != 1 || length != nvrsim::kAudioBlockBytes) ++bad;
            ++audio;
        }
        --inCall;
    };
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.sdk.InitLiveMode(t.id));
    const ZYVI_UINT64 four{0xF, 0}, none{0, 0};
    ASSERT_TRUE(t.sdk.GetLiveVideo(t.id, four, none));
    ASSERT_TRUE(t.sdk.GetLiveAudio(t.id, 1));
    ASSERT_TRUE(t.Pump([&] { return video >= 20 && audio >= 5; }, 30000)) << video << " " << audio;
    callIn = true;
    for (int round = 0; round < 8; ++round) {
        // Stop and start at once: the stop empties the buffers while frames are
        // being put together and handed on.
        EXPECT_TRUE(t.sdk.LiveVideoStop(t.id, four, none));
        EXPECT_TRUE(t.sdk.LiveAudioStop(t.id, 1));
        EXPECT_TRUE(t.sdk.GetLiveVideo(t.id, four, none));
        EXPECT_TRUE(t.sdk.GetLiveAudio(t.id, 1));
        const long v = video, a = audio;
        ASSERT_TRUE(t.Pump([&] { return video >= v + 10 && audio >= a + 2; }, 30000))
            << "frames after start " << round << ": video " << video - v << " audio " << audio - a;
    }
    // The handler calls in no more before the session goes.
    callIn = false;
    bool outside = false;
    for (int i = 0; i < 3000 && !(outside = inCall == 0); ++i) Sleep(10);
    ASSERT_TRUE(outside) << "the handler's calls did not end";
    EXPECT_GT(calledIn, 0);
    // Disconnected while frames still arrive.
    t.sdk.Disconnect(t.id);
    t.id = 0;
    EXPECT_EQ(bad, 0);
}

// A wall's tiles ask for their channels one request each, before the live
// connection is up: the requests wait for its login without holding the
// login back, and every channel plays soon after. (A queue that tried only
// its first request each round kept the login behind them, taking 5 s per
// waiting request: over a minute for sixteen.)
TEST(LiveMedia, ChannelsAskedOneByOneBeforeTheLiveConnectionAllPlay) {
    Media t;
    t.cfg.channelCount = 16;
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.sdk.InitLiveMode(t.id));
    for (int ch = 1; ch <= 16; ++ch)
        ASSERT_TRUE(t.sdk.GetLiveVideo(t.id, ZYVI_UINT64{1u << (ch - 1), 0}, ZYVI_UINT64{0, 0}));
    auto channels = [&] {
        std::map<int, int> per;
        for (auto& f : t.handler.Frames(ZYVI_MSG_LIVE_VIDEO_FRAME)) per[f.channel]++;
        return per;
    };
    ASSERT_TRUE(t.Pump([&] { return channels().size() == 16; }, 45000))
        << channels().size() << " channels play; the recorder has "
        << t.sim->Stats().liveVideoLogins << " live logins";
    EXPECT_EQ(t.sim->Stats().liveVideoLogins, 1u);
}

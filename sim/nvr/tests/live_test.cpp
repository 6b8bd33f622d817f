// Live video and live audio connections: logins, start and stop, camera
// control and relay answers.
#include <gtest/gtest.h>

#include <mutex>

#include "TestClient.h"
#include "nvrsim/NvrSim.h"

namespace nvrsim {
namespace {

using test::Hdr;
using test::TestClient;

// Turns each callback into a line such as "video start 5", so a test can compare calls and their
// order in one step. The list is guarded by a mutex because the recorder may call in while the
// test reads.
class RecordingHooks : public LiveStreamHooks {
public:
    // Keeps only the first of the four mask words, so channels above 32 do not show in the text.
    void OnLiveVideoStart(const std::uint32_t w[4]) override { Add("video start", w[0]); }
    void OnLiveVideoStop(const std::uint32_t w[4]) override { Add("video stop", w[0]); }
    void OnLiveAudioStart(std::uint16_t ch) override { Add("audio start", ch); }
    void OnLiveAudioStop(std::uint16_t ch) override { Add("audio stop", ch); }
    // Returns a copy made under the lock, so a later callback cannot change the list being
    // compared.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> g(mu_);
        return calls_;
    }

private:
    void Add(const char* what, std::uint32_t v) {
        std::lock_guard<std::mutex> g(mu_);
        calls_.push_back(std::string(what) + " " + std::to_string(v));
    }
    std::mutex mu_;
    std::vector<std::string> calls_;
};

class NvrLive : public ::testing::Test {
protected:
    void SetUp() override {
        NvrSimConfig c;
        c.password = "4321";
        c.channelCount = 4;
        c.relayCount = 2;
        c.audioInCount = 2;
        sim_ = std::make_unique<NvrSim>(c);
        // Shared, so the fixture can still read the calls after handing the hooks to the recorder.
        hooks_ = std::make_shared<RecordingHooks>();
        // Set before Start, so the hooks are in place before any client can connect.
        sim_->SetLiveStreamHooks(hooks_);
        ASSERT_TRUE(sim_->Start());
    }
    // Serves both live ports, with no hello beforehand. The accepted reply is a bare header,
    // unlike the control login with its 232 bytes of payload.
    void LiveLogin(TestClient& c, std::uint16_t port) {
        ASSERT_TRUE(c.Connect(port));
        ASSERT_TRUE(c.SendHex(test::LoginAdmin4321("04 01 00 06")));
        ASSERT_EQ(c.ReadPacketHex(), Hdr("00 00 00", "04 02 00 06", "00 00 00 01"));
    }
    std::unique_ptr<NvrSim> sim_;
    std::shared_ptr<RecordingHooks> hooks_;
};

TEST_F(NvrLive, VideoConnectionStartsStopsAndControls) {
    TestClient v;
    LiveLogin(v, sim_->LiveVideoPort());
    // The rows share one connection and build on each other, so their order matters: "relay 2
    // state" reads on only because an earlier row switched it on. Start and stop carry four mask
    // words, lowest bit first: 5 in the first word is channels 1 and 3, and 1 in the second is
    // channel 33. Control requests get their payload echoed, even when refused with E0 00 00 03.
    struct {
        const char* name;
        std::string request;
        std::string reply;
    } cases[] = {
        {"start channels 1 and 3, and 33",
         Hdr("00 00 10", "04 01 00 02", "00 00 00 00") + " 00 00 00 05 00 00 00 01 00 00 00 00 00 00 00 00",
         Hdr("00 00 00", "04 02 00 02", "00 00 00 01")},
        {"stop channel 1",
         Hdr("00 00 10", "04 01 00 03", "00 00 00 00") + " 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00",
         Hdr("00 00 00", "04 02 00 03", "00 00 00 01")},
        // pan-tilt: channel 2, function 1, command 3, speed 5; echoed, function at 4-7
        {"pan-tilt", Hdr("00 00 10", "04 01 00 07", "00 00 00 00") + " 00 00 00 02 00 00 00 01 00 00 00 03 00 05 00 00",
         Hdr("00 00 10", "04 02 00 07", "00 00 00 01") + " 00 00 00 02 00 00 00 01 00 00 00 03 00 05 00 00"},
        {"preset 7", Hdr("00 00 10", "04 01 00 07", "00 00 00 00") + " 00 00 00 02 00 00 00 05 00 00 00 13 00 07 00 00",
         Hdr("00 00 10", "04 02 00 07", "00 00 00 01") + " 00 00 00 02 00 00 00 05 00 00 00 13 00 07 00 00"},
        // relay 2 on: relay, function 6, 0, on
        {"relay 2 on",
         Hdr("00 00 10", "04 01 00 07", "00 00 00 00") + " 00 00 00 02 00 00 00 06 00 00 00 00 00 01 00 00",
         Hdr("00 00 10", "04 02 00 07", "00 00 00 01") + " 00 00 00 02 00 00 00 06 00 00 00 00 00 01 00 00"},
        {"relay 3 does not exist",
         Hdr("00 00 10", "04 01 00 07", "00 00 00 00") + " 00 00 00 03 00 00 00 06 00 00 00 00 00 01 00 00",
         Hdr("00 00 10", "04 02 00 07", "E0 00 00 03") + " 00 00 00 03 00 00 00 06 00 00 00 00 00 01 00 00"},
        {"unknown function 8",
         Hdr("00 00 10", "04 01 00 07", "00 00 00 00") + " 00 00 00 01 00 00 00 08 00 00 00 00 00 00 00 00",
         Hdr("00 00 10", "04 02 00 07", "E0 00 00 03") + " 00 00 00 01 00 00 00 08 00 00 00 00 00 00 00 00"},
        {"relay 2 state", Hdr("00 00 0C", "04 01 00 08", "00 00 00 00") + " 00 00 00 02 00 00 00 01 00 00 00 00",
         Hdr("00 00 0C", "04 02 00 08", "00 00 00 01") + " 00 00 00 02 00 00 00 01 00 00 00 01"},
        {"relay 1 state", Hdr("00 00 0C", "04 01 00 08", "00 00 00 00") + " 00 00 00 01 00 00 00 01 00 00 00 00",
         Hdr("00 00 0C", "04 02 00 08", "00 00 00 01") + " 00 00 00 01 00 00 00 01 00 00 00 00"},
        {"audio request on the video connection", Hdr("00 00 04", "04 01 00 04", "00 00 00 00") + " 00 01 00 00",
         Hdr("00 00 00", "04 02 00 04", "E0 00 00 04")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(v.SendHex(k.request));
        EXPECT_EQ(v.ReadPacketHex(), k.reply);
    }
    auto s = sim_->Stats();
    // The request's first word is the low half. Starting gave 0x100000005; stopping channel 1
    // clears bit 0, which leaves bit 2 for channel 3 and bit 32 for channel 33. Channel 33 is kept
    // although the recorder has only 4 channels.
    EXPECT_EQ(s.liveChannels[0], 0x100000004ull);  // 3 and 33 still running
    // Pan-tilt, preset and relay 2. The two refused requests and the relay state queries are not
    // recorded.
    ASSERT_EQ(s.controls.size(), 3u);
    EXPECT_EQ(s.controls[1].function, 5u);
    // The value comes from payload bytes 12-13, 00 07 in the preset row.
    EXPECT_EQ(s.controls[1].value, 7);
    EXPECT_EQ(s.relays.at(2), 1);
    // One call per request, not per channel: the start of three channels gives a single line with
    // the mask 5.
    EXPECT_EQ(hooks_->Calls(), (std::vector<std::string>{"video start 5", "video stop 1"}));

    // This code is answered first, and then the recorder closes the connection itself.
    ASSERT_TRUE(v.SendHex(Hdr("00 00 00", "04 01 FF FF", "00 00 00 00")));
    EXPECT_EQ(v.ReadPacketHex(), Hdr("00 00 00", "04 02 FF FF", "00 00 00 01"));
    EXPECT_TRUE(v.WaitClosed());
}

TEST_F(NvrLive, AudioConnectionStartsAndStopsOneChannel) {
    TestClient a;
    LiveLogin(a, sim_->LiveAudioPort());
    // The channel is a plain number in the first two payload bytes, not a mask as on the video
    // connection.
    ASSERT_TRUE(a.SendHex(Hdr("00 00 04", "04 01 00 04", "00 00 00 00") + " 00 02 00 00"));
    EXPECT_EQ(a.ReadPacketHex(), Hdr("00 00 00", "04 02 00 04", "00 00 00 01"));
    // Read without waiting, so the recorder must have stored the channel before its reply went
    // out.
    EXPECT_EQ(sim_->Stats().liveAudioChannel, 2);
    ASSERT_TRUE(a.SendHex(Hdr("00 00 04", "04 01 00 05", "00 00 00 00") + " 00 02 00 00"));
    // The stop reply repeats the channel, while the start reply above is a bare header.
    EXPECT_EQ(a.ReadPacketHex(), Hdr("00 00 04", "04 02 00 05", "00 00 00 01") + " 00 02 00 00");
    // Channel 3 is beyond the two audio inputs set in SetUp. The refusal must not reach the hooks,
    // as the list below shows.
    ASSERT_TRUE(a.SendHex(Hdr("00 00 04", "04 01 00 04", "00 00 00 00") + " 00 03 00 00"));
    EXPECT_EQ(a.ReadPacketHex(), Hdr("00 00 00", "04 02 00 04", "E0 00 00 03"));
    EXPECT_EQ(hooks_->Calls(), (std::vector<std::string>{"audio start 2", "audio stop 2"}));
    EXPECT_EQ(sim_->Stats().liveAudioLogins, 1u);
}

TEST_F(NvrLive, LiveConnectionsNeedTheirOwnLogin) {
    TestClient v(sim_->LiveVideoPort());
    ASSERT_TRUE(
        v.SendHex(Hdr("00 00 10", "04 01 00 02", "00 00 00 00") + " 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00"));
    // The status E0 00 00 02 refuses a start without a login. The connection stays open, so the
    // next steps can use it.
    EXPECT_EQ(v.ReadPacketHex(), Hdr("00 00 00", "04 02 00 02", "E0 00 00 02"));
    // The length 0x20 covers two digests, name then password; only the second one is wrong here.
    ASSERT_TRUE(
        v.SendHex(Hdr("00 00 20", "04 01 00 06", "00 00 00 00") + " " + test::kDigestAdmin + " " + test::kDigestWrong));
    EXPECT_EQ(v.ReadPacketHex(), Hdr("00 00 00", "04 02 00 06", "E0 00 00 01"));
    // Neither the early start nor the failed login may leave a channel running.
    EXPECT_EQ(sim_->Stats().liveChannels[0], 0u);
    EXPECT_TRUE(hooks_->Calls().empty());
    // A control-connection hello means nothing on a live connection.
    ASSERT_TRUE(v.SendHex(Hdr("00 00 00", "01 01 00 01", "00 00 00 00")));
    // Still not logged in, yet the status is 04 and not 02: a code that does not belong on this
    // connection is refused as such before the login matters. The reply keeps the request's own
    // code, with 02 as its second byte.
    EXPECT_EQ(v.ReadPacketHex(), Hdr("00 00 00", "01 02 00 01", "E0 00 00 04"));
}

}  // namespace
}  // namespace nvrsim

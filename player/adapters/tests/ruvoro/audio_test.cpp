// The RUVORO sound player: G.726-24 as ffmpeg decodes it, sample for sample,
// in pieces its buffers hold; the queue that starts the device with its 16th
// block and keeps at most 60; what reaches the null audio device; the
// HiSilicon kit that is not here.
#include "Support.h"

#include <playeradapters/RuvoroAudio.h>

#include <win/nullaudio.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace ruvorotest;

std::vector<std::uint8_t> Concat(const std::vector<std::vector<std::uint8_t>>& blocks) {
    std::vector<std::uint8_t> all;
    for (const auto& b : blocks) all.insert(all.end(), b.begin(), b.end());
    return all;
}

TEST(RuvoroAudio, G726DecodesAsFfmpegSampleForSample) {
    auto media = Media();
    ASSERT_TRUE(media);
    std::vector<std::vector<std::uint8_t>> blocks;
    for (int i = 0; i < 100; ++i) blocks.push_back(media->AudioAt(i * 40));
    const auto all = Concat(blocks);
    const auto ref = FfmpegG726(all, "decode");
    ASSERT_EQ(ref.size(), all.size() * 8 / 3);
    CRuvoroAudioPlayer player;
    std::vector<std::int16_t> got;
    std::vector<short> out(65536);
    for (const auto& b : blocks) {
        const int n = player.DecodeG726(b.data(), static_cast<DWORD>(b.size()), out.data(), 65536);
        ASSERT_EQ(n, 320);
        got.insert(got.end(), out.begin(), out.begin() + n);
    }
    EXPECT_EQ(got, ref);
    // 48 bytes are 128 samples.
    CRuvoroAudioPlayer fresh;
    EXPECT_EQ(fresh.DecodeG726(all.data(), 48, out.data(), 65536), 128);
    EXPECT_EQ(fresh.DecodeG726(all.data(), 0, out.data(), 65536), 0);
    EXPECT_EQ(fresh.DecodeG726(all.data(), 24577, out.data(), 65536), 0) << "beyond one piece";
}

class RuvoroAudioQueue : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZYV_AUDIO", "null", 1);
        zyv::nullaudio::Reset();
        ASSERT_TRUE(zyv::nullaudio::Active());
    }
    void TearDown() override { zyv::nullaudio::Reset(); }
};

TEST_F(RuvoroAudioQueue, StartsWithTheSixteenthBlockAndKeepsSixty) {
    auto media = Media();
    ASSERT_TRUE(media);
    zyv::nullaudio::Hold(true);
    CRuvoroAudioPlayer player;
    for (int i = 0; i < 15; ++i) player.PlayAudio(media->AudioAt(i * 40).data(), 120, 0);
    EXPECT_EQ(player.GetQueuedCount(), 15);
    EXPECT_FALSE(player.Output().IsRunning());
    player.PlayAudio(media->AudioAt(15 * 40).data(), 120, 0);
    EXPECT_TRUE(player.Output().IsRunning());
    EXPECT_EQ(player.Output().GetPending(), 6);
    EXPECT_EQ(player.GetQueuedCount(), 10) << "six blocks went into the primed buffers";
    for (int i = 0; i < 80; ++i) player.PlayAudio(media->AudioAt(i * 40).data(), 120, 0);
    EXPECT_EQ(player.GetQueuedCount(), CRuvoroAudioPlayer::kMaxBlocks);
    // Stop empties the queue; the device closes once its buffers are back.
    player.Stop();
    EXPECT_EQ(player.GetQueuedCount(), 0);
    zyv::nullaudio::Hold(false);
    ASSERT_TRUE(WaitUntil([&] { return !player.Output().IsDeviceOpen() && player.Output().GetPending() == 0; }));
}

// A block too long for one decode goes in pieces of at most 24,576 bytes,
// each its own queued block, every sample kept.
TEST_F(RuvoroAudioQueue, LongBlocksAreDecodedInPieces) {
    auto media = Media();
    ASSERT_TRUE(media);
    std::vector<std::vector<std::uint8_t>> blocks;
    for (int i = 0; i < 250; ++i) blocks.push_back(media->AudioAt(i * 40));
    const auto all = Concat(blocks);  // 30,000 bytes
    ASSERT_EQ(all.size(), 30000u);
    zyv::nullaudio::Hold(true);
    CRuvoroAudioPlayer player;
    player.PlayAudio(all.data(), static_cast<DWORD>(all.size()), 0);
    EXPECT_EQ(player.GetQueuedCount(), 2);
    EXPECT_FALSE(player.Output().IsRunning());
    // Fourteen more make sixteen: playing starts, and everything is heard.
    for (int i = 0; i < 14; ++i) player.PlayAudio(all.data(), 120, 0);
    ASSERT_TRUE(player.Output().IsRunning());
    zyv::nullaudio::SetPacing(false);
    zyv::nullaudio::Hold(false);
    const size_t expected = (30000 * 8 / 3 + 14 * 320) * 2;
    ASSERT_TRUE(zyv::nullaudio::WaitPlayed(expected, 60000));
    const auto played = zyv::nullaudio::Played();
    // The first 80,000 samples are the long block's, whole and in order.
    const auto ref = FfmpegG726(all, "long");
    ASSERT_EQ(ref.size(), 80000u);
    std::vector<std::int16_t> head(80000);
    std::memcpy(head.data(), played.data(), head.size() * 2);
    EXPECT_EQ(head, ref);
    player.Stop();
}

class FakeHiVoice : public IHiVoiceKit {
public:
    int DecReset(HI_VOICE_DEC_STATE*, int mode) override {
        resetMode = mode;
        return 0;
    }
    int DecodeFrame(HI_VOICE_DEC_STATE*, const BYTE* frame, short* out, int* samples) override {
        // One state for the program: two decodes never overlap.
        EXPECT_EQ(inside.fetch_add(1), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const int n = std::min(*samples, 160);
        for (int i = 0; i < n; ++i) out[i] = static_cast<short>(frame[0] * 100 + i);
        *samples = n;
        inside.fetch_sub(1);
        ++decoded;
        return frame[0] == 0xEE ? 1 : 0;
    }
    std::atomic<int> inside{0}, decoded{0};
    int resetMode = 0;
};

TEST_F(RuvoroAudioQueue, HiSiliconFramesThroughTheKit) {
    zyv::nullaudio::Hold(true);
    std::vector<BYTE> frame(HI_VOICE_FRAME_BYTES, 3);
    {
        // The kit is not here: every frame is dropped.
        CRuvoroAudioPlayer player;
        player.PlayAudio(frame.data(), HI_VOICE_FRAME_BYTES, 1);
        EXPECT_EQ(player.GetQueuedCount(), 0);
    }
    FakeHiVoice kit;
    IHiVoiceKit* old = SetHiVoiceKit(&kit);
    {
        CRuvoroAudioPlayer a, b;
        EXPECT_EQ(kit.resetMode, HI_VOICE_RESET_MODE);
        std::thread other([&] {
            for (int i = 0; i < 10; ++i) b.PlayAudio(frame.data(), HI_VOICE_FRAME_BYTES, 1);
        });
        for (int i = 0; i < 10; ++i) a.PlayAudio(frame.data(), HI_VOICE_FRAME_BYTES, 1);
        other.join();
        EXPECT_EQ(a.GetQueuedCount(), 10);
        EXPECT_EQ(b.GetQueuedCount(), 10);
        std::vector<BYTE> bad(HI_VOICE_FRAME_BYTES, 0xEE);
        a.PlayAudio(bad.data(), HI_VOICE_FRAME_BYTES, 1);
        EXPECT_EQ(a.GetQueuedCount(), 10) << "a frame that fails is dropped";
    }
    SetHiVoiceKit(old);
}

}  // namespace

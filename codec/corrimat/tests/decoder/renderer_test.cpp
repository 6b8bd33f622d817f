// The wave-out renderer over the null audio device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>

#include "corrimat/Axis_Decoder.h"
#include "win/nullaudio.h"

namespace {

// Sends PCM blocks through a CAxis_Decoder and checks what the null audio device received, how the
// slot index moved and whether the device was closed. The environment variable is set before the
// first test runs, and the fixture resets the device state around each test. Blocks go in through
// SetBuffer, WaitPlayed waits for a byte count, and Played is then compared with the expected
// stream.
class NullAudioEnv : public ::testing::Environment {
public:
    void SetUp() override { setenv("ZYV_AUDIO", "null", 1); }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new NullAudioEnv);

class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        zyv::nullaudio::Reset();
        zyv::nullaudio::SetPacing(false);
    }
    void TearDown() override { zyv::nullaudio::Reset(); }

    // The step of 13 is taken modulo 256, so seed 3 gives 3, 16, 29 and so on. Blocks of different
    // seeds differ at each position, which exposes a swapped or repeated block.
    static std::vector<uint8_t> Block(size_t n, uint8_t seed) {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 13);
        return b;
    }
};

TEST_F(Renderer, PlaysBlocksUpToTheSlotSize) {
    CAxis_Decoder d;
    ASSERT_EQ(d.BeginAudioRender(8000, 16, 1), 1);
    ASSERT_TRUE(d.Renderer().IsOpen());
    auto s = zyv::nullaudio::LastDevice();
    EXPECT_EQ(s.samplesPerSec, 8000u);
    EXPECT_EQ(s.bitsPerSample, 16);
    EXPECT_EQ(s.channels, 1);

    // 10240 bytes still get through, while one byte more is dropped whole. The wait below
    // therefore counts 10240 + 320 = 10560 bytes.
    auto big = Block(10240, 1), tooBig = Block(10241, 2), small = Block(320, 3);
    d.SetBuffer(big.data(), DWORD(big.size()));
    d.SetBuffer(tooBig.data(), DWORD(tooBig.size()));
    d.SetBuffer(small.data(), DWORD(small.size()));
    ASSERT_TRUE(zyv::nullaudio::WaitPlayed(big.size() + small.size(), 30000));
    std::vector<uint8_t> expected = big;
    expected.insert(expected.end(), small.begin(), small.end());
    d.EndAudioRender();
    EXPECT_EQ(zyv::nullaudio::Played(), expected);
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
}

// With every slot queued and none finished, a block is dropped and the ring
// does not move; the queued blocks play in order once the device goes on.
TEST_F(Renderer, DropsABlockWhenTheRingIsFull) {
    CAxis_Decoder d;
    ASSERT_EQ(d.BeginAudioRender(8000, 16, 1), 1);
    zyv::nullaudio::Hold(true);
    std::vector<uint8_t> expected;
    for (int i = 0; i < CWaveOutRenderer::kSlots; ++i) {
        auto b = Block(100, uint8_t(i));
        expected.insert(expected.end(), b.begin(), b.end());
        d.SetBuffer(b.data(), DWORD(b.size()));
    }
    // After kSlots blocks the index has wrapped round to 0, the slot of the oldest block still
    // queued.
    EXPECT_EQ(d.Renderer().NextSlot(), 0);
    auto extra = Block(100, 200);
    d.SetBuffer(extra.data(), DWORD(extra.size()));
    EXPECT_EQ(d.Renderer().NextSlot(), 0);
    zyv::nullaudio::Hold(false);
    ASSERT_TRUE(zyv::nullaudio::WaitPlayed(expected.size(), 30000));
    EXPECT_EQ(zyv::nullaudio::Played(), expected);

    // Slots come free again as blocks finish.
    zyv::nullaudio::Reset();
    zyv::nullaudio::SetPacing(false);
    d.SetBuffer(extra.data(), DWORD(extra.size()));
    ASSERT_TRUE(zyv::nullaudio::WaitPlayed(extra.size(), 30000));
    EXPECT_EQ(d.Renderer().NextSlot(), 1);
}

// Ending the renderer returns queued blocks, so it can be begun again at once.
TEST_F(Renderer, EndReturnsQueuedBlocks) {
    CAxis_Decoder d;
    d.EndAudioRender();  // closed: nothing happens
    ASSERT_EQ(d.BeginAudioRender(8000, 16, 1), 1);
    zyv::nullaudio::Hold(true);
    auto b = Block(640, 9);
    for (int i = 0; i < 5; ++i) d.SetBuffer(b.data(), DWORD(b.size()));
    // Called while the device is still held, so ending must not depend on the queued blocks being
    // played out.
    d.EndAudioRender();
    EXPECT_FALSE(d.Renderer().IsOpen());
    EXPECT_EQ(d.Renderer().NextSlot(), 0);
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
    zyv::nullaudio::Hold(false);
    ASSERT_EQ(d.BeginAudioRender(16000, 16, 2), 1);
    d.SetBuffer(b.data(), DWORD(b.size()));
    ASSERT_TRUE(zyv::nullaudio::WaitPlayed(b.size(), 30000));
    // Only the new block counts as played; the five held ones, 3200 bytes together, must not show
    // up here.
    EXPECT_EQ(zyv::nullaudio::Played(), b);
}

TEST_F(Renderer, RefusedFormatStillAnswersOneAndDropsBlocks) {
    CAxis_Decoder d;
    EXPECT_EQ(d.BeginAudioRender(8000, 12, 1), 1);
    EXPECT_FALSE(d.Renderer().IsOpen());
    auto b = Block(320, 1);
    d.SetBuffer(b.data(), DWORD(b.size()));
    d.SetVolume(50);
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
    EXPECT_TRUE(zyv::nullaudio::Played().empty());
}

TEST_F(Renderer, VolumeIsClampedAndSetOnBothChannels) {
    CAxis_Decoder d;
    ASSERT_EQ(d.BeginAudioRender(8000, 16, 1), 1);
    struct Case {
        // The low and high words are the two channels. Each is 0xFFFF * percent / 100 rounded
        // down: 50 gives 32767 (0x7FFF), 1 gives 655 (0x028F), and 150 is treated as 100. The 0
        // case stays last because the check after closing expects that volume.
        DWORD percent, device;
    } cases[] = {{150, 0xFFFFFFFFu}, {100, 0xFFFFFFFFu}, {50, 0x7FFF7FFFu}, {1, 0x028F028Fu}, {0, 0}};
    for (const Case& c : cases) {
        d.SetVolume(c.percent);
        EXPECT_EQ(zyv::nullaudio::LastDevice().volume, c.device) << c.percent;
    }
    d.EndAudioRender();
    d.SetVolume(80);  // closed: the device's last volume stays
    EXPECT_EQ(zyv::nullaudio::LastDevice().volume, 0u);
}

}  // namespace

// The wave-out stand-in over the null device.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "win/mmsystem.h"
#include "win/nullaudio.h"
#include "pcm_format.h"

namespace {

class NullAudioEnv : public ::testing::Environment {
public:
    void SetUp() override { setenv("ZYV_AUDIO", "null", 1); }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new NullAudioEnv);

// Records what the device's callback reports.
struct Events {
    std::mutex m;
    std::condition_variable cv;
    std::vector<UINT> messages;
    std::vector<WAVEHDR*> done;
    bool WaitDone(size_t n) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::seconds(30), [&] { return done.size() >= n; });
    }
};

void CALLBACK OnWave(HWAVEOUT, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR) {
    auto* e = reinterpret_cast<Events*>(inst);
    std::lock_guard<std::mutex> g(e->m);
    e->messages.push_back(msg);
    if (msg == WOM_DONE) e->done.push_back(reinterpret_cast<WAVEHDR*>(p1));
    e->cv.notify_all();
}

class WaveOut : public ::testing::Test {
protected:
    void SetUp() override {
        zyv::nullaudio::Reset();
        zyv::nullaudio::SetPacing(false);
    }
    void TearDown() override { zyv::nullaudio::Reset(); }

    HWAVEOUT Open(const WAVEFORMATEX& f) {
        HWAVEOUT h = nullptr;
        EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR),
                  waveOutOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(&OnWave), DWORD_PTR(&events), CALLBACK_FUNCTION));
        return h;
    }

    Events events;
};

TEST_F(WaveOut, PlaysBlocksInOrderAndReportsEachDone) {
    ASSERT_TRUE(zyv::nullaudio::Active());
    HWAVEOUT h = Open(Pcm(2, 48000, 16));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(zyv::nullaudio::LastDevice().samplesPerSec, 48000u);

    std::vector<std::vector<char>> data(3);
    std::vector<WAVEHDR> hdr(3);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 3; ++i) {
        data[i].resize(400 * (i + 1));
        for (size_t k = 0; k < data[i].size(); ++k) data[i][k] = char(k * 7 + i);
        expected.insert(expected.end(), data[i].begin(), data[i].end());
        hdr[i] = WAVEHDR{};
        hdr[i].lpData = data[i].data();
        hdr[i].dwBufferLength = DWORD(data[i].size());
        ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutPrepareHeader(h, &hdr[i], sizeof(WAVEHDR)));
        ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutWrite(h, &hdr[i], sizeof(WAVEHDR)));
    }
    ASSERT_TRUE(events.WaitDone(3));
    EXPECT_EQ(zyv::nullaudio::Played(), expected);
    {
        std::lock_guard<std::mutex> g(events.m);
        EXPECT_EQ(events.done, (std::vector<WAVEHDR*>{&hdr[0], &hdr[1], &hdr[2]}));
    }
    for (auto& x : hdr) {
        EXPECT_EQ(x.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutUnprepareHeader(h, &x, sizeof(WAVEHDR)));
    }
    EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutClose(h));
    EXPECT_EQ(events.messages.front(), UINT(WOM_OPEN));
    EXPECT_EQ(events.messages.back(), UINT(WOM_CLOSE));
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
}

TEST_F(WaveOut, ResetReturnsEveryQueuedBlockBeforeItReturns) {
    HWAVEOUT h = Open(Pcm(1, 8000, 16));
    ASSERT_NE(h, nullptr);
    zyv::nullaudio::Hold(true);
    std::vector<char> pcm(320, 1);
    std::vector<WAVEHDR> hdr(5);
    for (auto& x : hdr) {
        x = WAVEHDR{};
        x.lpData = pcm.data();
        x.dwBufferLength = DWORD(pcm.size());
        ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutPrepareHeader(h, &x, sizeof(WAVEHDR)));
        ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutWrite(h, &x, sizeof(WAVEHDR)));
    }
    // Queued blocks can be neither unprepared nor closed away.
    EXPECT_EQ(MMRESULT(WAVERR_STILLPLAYING), waveOutUnprepareHeader(h, &hdr[4], sizeof(WAVEHDR)));
    EXPECT_EQ(MMRESULT(WAVERR_STILLPLAYING), waveOutClose(h));
    EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutReset(h));
    {
        std::lock_guard<std::mutex> g(events.m);
        EXPECT_EQ(events.done.size(), 5u);
    }
    EXPECT_TRUE(zyv::nullaudio::Played().empty());
    for (auto& x : hdr) EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutUnprepareHeader(h, &x, sizeof(WAVEHDR)));
    EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutClose(h));
    // The handle is stale now.
    EXPECT_EQ(MMRESULT(MMSYSERR_INVALHANDLE), waveOutReset(h));
    EXPECT_EQ(MMRESULT(MMSYSERR_INVALHANDLE), waveOutClose(h));
}

TEST_F(WaveOut, RefusesUnpreparedHeadersAndBadFormats) {
    HWAVEOUT h = Open(Pcm(1, 8000, 16));
    ASSERT_NE(h, nullptr);
    char buf[16] = {};
    WAVEHDR x{};
    x.lpData = buf;
    x.dwBufferLength = sizeof buf;
    EXPECT_EQ(MMRESULT(WAVERR_UNPREPARED), waveOutWrite(h, &x, sizeof(WAVEHDR)));
    EXPECT_EQ(MMRESULT(MMSYSERR_INVALPARAM), waveOutPrepareHeader(h, &x, 4));
    EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutClose(h));

    struct Case {
        WORD tag, channels;
        DWORD rate;
        WORD bits, align;
    } cases[] = {
        {2, 1, 8000, 16, 2},   // not PCM
        {1, 0, 8000, 16, 0},   // no channels
        {1, 9, 8000, 16, 18},  // too many channels
        {1, 1, 8000, 12, 1},   // odd sample size
        {1, 1, 100, 16, 2},    // rate out of range
        {1, 2, 8000, 16, 2},   // block alignment does not match
    };
    for (const Case& c : cases) {
        WAVEFORMATEX f{c.tag, c.channels, c.rate, c.rate * c.align, c.align, c.bits, 0};
        HWAVEOUT bad = nullptr;
        EXPECT_EQ(MMRESULT(WAVERR_BADFORMAT), waveOutOpen(&bad, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL))
            << c.tag << " " << c.channels << " " << c.bits;
        EXPECT_EQ(bad, nullptr);
    }
    WAVEFORMATEX ok = Pcm(2, 44100, 16);
    EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutOpen(nullptr, WAVE_MAPPER, &ok, 0, 0, WAVE_FORMAT_QUERY));
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
}

TEST_F(WaveOut, VolumeScalesEachChannel) {
    HWAVEOUT h = Open(Pcm(2, 8000, 16));
    ASSERT_NE(h, nullptr);
    // Left at half, right muted.
    ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutSetVolume(h, 0x00008000));
    DWORD v = 0;
    ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutGetVolume(h, &v));
    EXPECT_EQ(v, 0x00008000u);
    EXPECT_EQ(zyv::nullaudio::LastDevice().volume, 0x00008000u);
    int16_t in[4] = {10000, 10000, -20000, -20000};
    WAVEHDR x{};
    x.lpData = reinterpret_cast<char*>(in);
    x.dwBufferLength = sizeof in;
    ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutPrepareHeader(h, &x, sizeof x));
    ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutWrite(h, &x, sizeof x));
    ASSERT_TRUE(events.WaitDone(1));
    auto played = zyv::nullaudio::Played();
    ASSERT_EQ(played.size(), sizeof in);
    int16_t out[4];
    std::memcpy(out, played.data(), sizeof out);
    EXPECT_EQ(out[0], 5000);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], -10000);
    EXPECT_EQ(out[3], 0);
    // The caller's block is left as it was.
    EXPECT_EQ(in[0], 10000);
    waveOutUnprepareHeader(h, &x, sizeof x);
    EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveOutClose(h));
}

}  // namespace

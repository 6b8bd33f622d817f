// The wave-in stand-in over the null input: buffers filled in order with
// what was fed, stop returning the partial buffer, reset returning the rest,
// buffers added again from the callback.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "pcm_format.h"
#include "win/mmsystem.h"
#include "win/nullaudio.h"

namespace {

struct Recorded {
    std::mutex m;
    std::condition_variable cv;
    std::vector<UINT> messages;
    std::vector<std::vector<char>> blocks;  // each returned buffer's recorded bytes
    std::vector<WAVEHDR*> done;
    bool requeue = false;
    bool WaitBlocks(size_t n) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::seconds(30), [&] { return blocks.size() >= n; });
    }
};

void CALLBACK OnWaveIn(HWAVEIN h, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR) {
    auto* r = reinterpret_cast<Recorded*>(inst);
    std::lock_guard<std::mutex> g(r->m);
    r->messages.push_back(msg);
    if (msg == WIM_DATA) {
        auto* hdr = reinterpret_cast<WAVEHDR*>(p1);
        EXPECT_EQ(hdr->dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        r->done.push_back(hdr);
        r->blocks.emplace_back(hdr->lpData, hdr->lpData + hdr->dwBytesRecorded);
        if (r->requeue && hdr->dwBytesRecorded == hdr->dwBufferLength)
            EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInAddBuffer(h, hdr, sizeof(WAVEHDR)));
    }
    r->cv.notify_all();
}

std::vector<uint8_t> Ramp(size_t bytes, int seed) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = uint8_t(i * 13 + seed);
    return v;
}

class WaveIn : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZYV_AUDIO", "null", 1);
        zyv::nullaudio::Reset();
    }
    void TearDown() override { zyv::nullaudio::Reset(); }

    HWAVEIN Open(const WAVEFORMATEX& f) {
        HWAVEIN h = nullptr;
        EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR),
                  waveInOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(&OnWaveIn), DWORD_PTR(&rec), CALLBACK_FUNCTION));
        return h;
    }
    void Add(HWAVEIN h, std::vector<WAVEHDR>& hdr, std::vector<std::vector<char>>& data, size_t bytes) {
        for (size_t i = 0; i < hdr.size(); ++i) {
            data[i].assign(bytes, 0);
            hdr[i] = WAVEHDR{};
            hdr[i].lpData = data[i].data();
            hdr[i].dwBufferLength = DWORD(bytes);
            ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInPrepareHeader(h, &hdr[i], sizeof(WAVEHDR)));
            ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInAddBuffer(h, &hdr[i], sizeof(WAVEHDR)));
        }
    }

    Recorded rec;
};

TEST_F(WaveIn, FillsBuffersInOrderAndStopAndResetReturnThem) {
    HWAVEIN h = Open(Pcm(1, 8000, 16));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(zyv::nullaudio::OpenInputs(), 1);
    std::vector<WAVEHDR> hdr(3);
    std::vector<std::vector<char>> data(3);
    Add(h, hdr, data, 320);

    // Nothing is recorded before the start.
    const auto fed = Ramp(320 * 2 + 100, 3);
    zyv::nullaudio::Feed(fed.data(), fed.size());
    ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInStart(h));
    ASSERT_TRUE(rec.WaitBlocks(2));
    // Stop gives back the third buffer with the 100 bytes it holds.
    std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (zyv::nullaudio::FedPending() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInStop(h));
    ASSERT_TRUE(rec.WaitBlocks(3));
    {
        std::lock_guard<std::mutex> g(rec.m);
        EXPECT_EQ(rec.done, (std::vector<WAVEHDR*>{&hdr[0], &hdr[1], &hdr[2]}));
        std::vector<char> all;
        for (const auto& b : rec.blocks) all.insert(all.end(), b.begin(), b.end());
        EXPECT_EQ(std::vector<char>(fed.begin(), fed.end()), all);
        EXPECT_EQ(rec.blocks[2].size(), 100u);
    }

    // Queued buffers hold the device open; reset returns them empty.
    std::vector<WAVEHDR> more(2);
    std::vector<std::vector<char>> moreData(2);
    Add(h, more, moreData, 320);
    EXPECT_EQ(MMRESULT(WAVERR_STILLPLAYING), waveInUnprepareHeader(h, &more[0], sizeof(WAVEHDR)));
    EXPECT_EQ(MMRESULT(WAVERR_STILLPLAYING), waveInClose(h));
    ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInReset(h));
    {
        std::lock_guard<std::mutex> g(rec.m);
        ASSERT_EQ(rec.blocks.size(), 5u);
        EXPECT_TRUE(rec.blocks[3].empty());
        EXPECT_TRUE(rec.blocks[4].empty());
    }
    for (auto& x : hdr) EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInUnprepareHeader(h, &x, sizeof(WAVEHDR)));
    EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInClose(h));
    EXPECT_EQ(rec.messages.front(), UINT(WIM_OPEN));
    EXPECT_EQ(rec.messages.back(), UINT(WIM_CLOSE));
    EXPECT_EQ(zyv::nullaudio::OpenInputs(), 0);
    EXPECT_EQ(MMRESULT(MMSYSERR_INVALHANDLE), waveInStart(h));
}

TEST_F(WaveIn, BuffersAddedAgainFromTheCallbackKeepRecording) {
    HWAVEIN h = Open(Pcm(1, 8000, 16));
    ASSERT_NE(h, nullptr);
    rec.requeue = true;
    std::vector<WAVEHDR> hdr(3);
    std::vector<std::vector<char>> data(3);
    Add(h, hdr, data, 640);
    ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInStart(h));
    // Ten buffers' worth through three buffers.
    const auto fed = Ramp(640 * 10, 1);
    zyv::nullaudio::Feed(fed.data(), fed.size());
    ASSERT_TRUE(rec.WaitBlocks(10));
    {
        std::lock_guard<std::mutex> g(rec.m);
        rec.requeue = false;
        std::vector<char> all;
        for (const auto& b : rec.blocks) all.insert(all.end(), b.begin(), b.end());
        EXPECT_EQ(std::vector<char>(fed.begin(), fed.end()), all);
    }
    ASSERT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInReset(h));
    EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInClose(h));
}

TEST_F(WaveIn, RefusesBadFormatsAndAnswersQueries) {
    HWAVEIN h = nullptr;
    WAVEFORMATEX ok = Pcm(1, 8000, 16);
    EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInOpen(nullptr, WAVE_MAPPER, &ok, 0, 0, WAVE_FORMAT_QUERY));
    EXPECT_EQ(zyv::nullaudio::OpenInputs(), 0) << "a query opens nothing";
    WAVEFORMATEX odd = ok;
    odd.nBlockAlign = 3;
    EXPECT_EQ(MMRESULT(WAVERR_BADFORMAT), waveInOpen(&h, WAVE_MAPPER, &odd, 0, 0, CALLBACK_NULL));
    WAVEFORMATEX notPcm = ok;
    notPcm.wFormatTag = 2;
    EXPECT_EQ(MMRESULT(WAVERR_BADFORMAT), waveInOpen(&h, WAVE_MAPPER, &notPcm, 0, 0, CALLBACK_NULL));
    EXPECT_EQ(MMRESULT(MMSYSERR_BADDEVICEID), waveInOpen(&h, 5, &ok, 0, 0, CALLBACK_NULL));
    h = Open(ok);
    ASSERT_NE(h, nullptr);
    char buf[16] = {};
    WAVEHDR x{};
    x.lpData = buf;
    x.dwBufferLength = sizeof buf;
    EXPECT_EQ(MMRESULT(WAVERR_UNPREPARED), waveInAddBuffer(h, &x, sizeof(WAVEHDR)));
    EXPECT_EQ(MMRESULT(MMSYSERR_NOERROR), waveInClose(h));
}

}  // namespace

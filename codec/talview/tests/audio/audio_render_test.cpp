// The audio renderer over the null audio device. The device is held and let
// through one chunk at a time, so each refill of the play thread is a step
// the test waits for.
#include <zyvtest/TempRoot.h>
#include <memory>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "talview/TalView.h"
#include "win/nullaudio.h"
#include "win/roots.h"
#include "win/window.h"

namespace {

constexpr DWORD kChunk = 320;  // 20 ms of 8 kHz mono 16-bit
constexpr DWORD kChunks = 4;

// Hands out a distinct pattern per call and keeps what it gave. One call can
// be made to wait for an event.
class Source final : public CTalAudioSource {
public:
    Source() : entered(CreateEvent(nullptr, TRUE, FALSE, nullptr)), go(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
    ~Source() {
        CloseHandle(entered);
        CloseHandle(go);
    }

    int GetAudioData(void* buffer, DWORD bytes) override {
        size_t call;
        {
            std::lock_guard<std::mutex> g(m);
            call = sizes.size() + 1;
            auto* out = static_cast<uint8_t*>(buffer);
            for (DWORD i = 0; i < bytes; ++i) out[i] = uint8_t(call * 37 + i * 7);
            sizes.push_back(bytes);
            produced.insert(produced.end(), out, out + bytes);
            cv.notify_all();
        }
        if (int(call) == waitOnCall) {
            SetEvent(entered);
            WaitForSingleObject(go, 30000);
        }
        return 0;
    }

    bool WaitCalls(size_t n) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::seconds(30), [&] { return sizes.size() >= n; });
    }
    std::vector<DWORD> Sizes() {
        std::lock_guard<std::mutex> g(m);
        return sizes;
    }
    std::vector<uint8_t> Produced(size_t from, size_t bytes) {
        std::lock_guard<std::mutex> g(m);
        return std::vector<uint8_t>(produced.begin() + from, produced.begin() + from + bytes);
    }

    std::atomic<int> waitOnCall{-1};
    HANDLE entered;  // set when the waiting call begins
    HANDLE go;       // lets it return

private:
    std::mutex m;
    std::condition_variable cv;
    std::vector<DWORD> sizes;
    std::vector<uint8_t> produced;
};

// A sound buffer that passes every call on to the real one, failing locks
// from a given call on and setting an event when stopped.
class ScriptedBuffer final : public IDirectSoundBuffer8 {
public:
    explicit ScriptedBuffer(IDirectSoundBuffer8* real) : real_(real) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return real_->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (left == 0) {
            real_->Release();
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS c) override { return real_->GetCaps(c); }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD p, LPDWORD w) override {
        return real_->GetCurrentPosition(p, w);
    }
    HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX f, DWORD s, LPDWORD w) override {
        return real_->GetFormat(f, s, w);
    }
    HRESULT STDMETHODCALLTYPE GetVolume(LPLONG v) override { return real_->GetVolume(v); }
    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD s) override { return real_->GetStatus(s); }
    HRESULT STDMETHODCALLTYPE Lock(DWORD o, DWORD b, LPVOID* p1, LPDWORD n1, LPVOID* p2, LPDWORD n2, DWORD f) override {
        if (++locks >= failLocksFrom.load()) return DSERR_GENERIC;
        return real_->Lock(o, b, p1, n1, p2, n2, f);
    }
    HRESULT STDMETHODCALLTYPE Play(DWORD r, DWORD p, DWORD f) override { return real_->Play(r, p, f); }
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD p) override { return real_->SetCurrentPosition(p); }
    HRESULT STDMETHODCALLTYPE SetVolume(LONG v) override { return real_->SetVolume(v); }
    HRESULT STDMETHODCALLTYPE Stop() override {
        HRESULT hr = real_->Stop();
        if (onStop) SetEvent(onStop);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID p1, DWORD n1, LPVOID p2, DWORD n2) override {
        return real_->Unlock(p1, n1, p2, n2);
    }
    HRESULT STDMETHODCALLTYPE Restore() override { return real_->Restore(); }

    // What the real buffer holds at offset.
    std::vector<uint8_t> Read(DWORD offset, DWORD bytes) {
        void* p1 = nullptr;
        DWORD n1 = 0;
        if (real_->Lock(offset, bytes, &p1, &n1, nullptr, nullptr, 0) != DS_OK) return {};
        std::vector<uint8_t> out(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
        real_->Unlock(p1, n1, nullptr, 0);
        return out;
    }

    std::atomic<int> locks{0};
    std::atomic<int> failLocksFrom{INT_MAX};
    HANDLE onStop = nullptr;

private:
    IDirectSoundBuffer8* real_;
    std::atomic<ULONG> refs_{1};
};

// Reaches the renderer's state as a derived class may.
class Render : public CTalAudioRender {
public:
    // Puts a scripted buffer in front of the real one.
    ScriptedBuffer* Script() {
        auto* s = new ScriptedBuffer(m_pBuffer);
        m_pBuffer = s;
        return s;
    }
    bool ThreadRuns() const { return m_hThread != nullptr; }
    HWND Window() const { return m_hWnd; }
};

class AudioRender : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZYV_AUDIO", "null", 1);
        root_ = std::make_unique<zyvtest::TempRoot>();
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "ZyvTestTalView";
        RegisterClass(&wc);
        hwnd_ = CreateWindowEx(0, "ZyvTestTalView", "view", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_TRUE(IsWindow(hwnd_));
        zyv::nullaudio::Reset();
        zyv::nullaudio::SetPacing(false);
        zyv::nullaudio::Hold(true);

        desc_.format.wFormatTag = WAVE_FORMAT_PCM;
        desc_.format.nChannels = 1;
        desc_.format.nSamplesPerSec = 8000;
        desc_.format.wBitsPerSample = 16;
        desc_.format.nBlockAlign = 2;
        desc_.format.nAvgBytesPerSec = 16000;
        desc_.bufferSize = kChunk * kChunks;
        desc_.chunkSize = kChunk;
        desc_.source = &source_;
    }
    void TearDown() override {
        render_.Detach();
        zyv::nullaudio::Reset();
        DestroyWindow(hwnd_);
        root_.reset();
    }

    std::unique_ptr<zyvtest::TempRoot> root_;
    HWND hwnd_;
    Source source_;
    CTalAudioRender::DESCRIPTION desc_{};
    Render render_;
};

void ExpectResult(const TALRESULT& r, LONG code, LONG detail = 0) {
    EXPECT_EQ(r.code, code) << std::hex << r.code;
    EXPECT_EQ(r.detail, detail) << std::hex << r.detail;
}

TEST_F(AudioRender, AttachChecksTheDescriptionAndTheState) {
    ExpectResult(render_.Play(), TALERR_NOTATTACHED);
    ExpectResult(render_.Stop(), TALERR_NOTATTACHED);

    struct Case {
        const char* what;
        DWORD buffer, chunk;
        bool source;
    };
    const Case bad[] = {
        {"no buffer size", 0, kChunk, true},
        {"no chunk size", kChunk * 4, 0, true},
        {"not a multiple", kChunk * 4 + 2, kChunk, true},
        {"one chunk", kChunk, kChunk, true},
        {"no source", kChunk * 4, kChunk, false},
    };
    ExpectResult(render_.Attach(hwnd_, nullptr), TALERR_INVALID);
    for (const Case& c : bad) {
        CTalAudioRender::DESCRIPTION d = desc_;
        d.bufferSize = c.buffer;
        d.chunkSize = c.chunk;
        d.source = c.source ? &source_ : nullptr;
        TALRESULT r = render_.Attach(hwnd_, &d);
        EXPECT_EQ(r.code, TALERR_INVALID) << c.what;
    }

    // A window that does not exist: the cooperative level is refused and
    // nothing stays attached.
    TALRESULT r = render_.Attach(HwndFromValue(0x7FFFFFF0u), &desc_);
    EXPECT_EQ(r.code, TALERR_COOPLEVEL);
    EXPECT_EQ(r.detail, DSERR_INVALIDPARAM);
    EXPECT_FALSE(render_.Window());
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);

    // A format the output does not take.
    CTalAudioRender::DESCRIPTION odd = desc_;
    odd.format.wBitsPerSample = 12;
    r = render_.Attach(hwnd_, &odd);
    EXPECT_EQ(r.code, TALERR_CREATEBUFFER);
    EXPECT_EQ(r.detail, DSERR_BADFORMAT);
    EXPECT_FALSE(render_.Window());

    ExpectResult(render_.Attach(hwnd_, &desc_), TAL_OK);
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 1);
    EXPECT_EQ(zyv::nullaudio::LastDevice().samplesPerSec, 8000u);
    ExpectResult(render_.Attach(hwnd_, &desc_), TALERR_ALREADY);
    EXPECT_EQ(render_.Window(), hwnd_);
    ExpectResult(render_.Stop(), TAL_OK);  // attached, not playing

    // A copy is a renderer of its own, detached.
    CTalAudioRender copy(render_);
    ExpectResult(copy.Stop(), TALERR_NOTATTACHED);
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 1);

    render_.Detach();
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
    EXPECT_FALSE(render_.Window());
    ExpectResult(render_.Play(), TALERR_NOTATTACHED);
    ExpectResult(render_.Attach(hwnd_, &desc_), TAL_OK);
    EXPECT_TRUE(source_.Sizes().empty());
}

TEST_F(AudioRender, PlayKeepsTheWrittenChunkOneAheadOfThePlayedOne) {
    ASSERT_EQ(render_.Attach(hwnd_, &desc_).code, TAL_OK);
    ASSERT_EQ(render_.Play().code, TAL_OK);
    ExpectResult(render_.Play(), TALERR_ALREADY);
    // Every chunk but the last at once; the notification at 0 asks for the last.
    ASSERT_TRUE(source_.WaitCalls(2));

    // Six chunks played, one let through at a time: each boundary asks for
    // exactly one more chunk, and what plays is what the source gave, in order.
    for (size_t step = 1; step <= 6; ++step) {
        zyv::nullaudio::Allow(kChunk);
        ASSERT_TRUE(source_.WaitCalls(2 + step)) << "step " << step;
        EXPECT_EQ(zyv::nullaudio::Played(), source_.Produced(0, step * kChunk)) << "step " << step;
    }
    std::vector<DWORD> sizes = source_.Sizes();
    ASSERT_GE(sizes.size(), 8u);
    EXPECT_EQ(sizes[0], (kChunks - 1) * kChunk);
    for (size_t i = 1; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], kChunk) << "call " << i + 1;

    ExpectResult(render_.Stop(), TAL_OK);
    EXPECT_FALSE(render_.ThreadRuns());

    // Play again starts from the beginning of the buffer.
    const size_t before = source_.Sizes().size();
    zyv::nullaudio::Reset();
    zyv::nullaudio::SetPacing(false);
    zyv::nullaudio::Hold(true);
    ASSERT_EQ(render_.Play().code, TAL_OK);
    ASSERT_TRUE(source_.WaitCalls(before + 2));
    EXPECT_EQ(source_.Sizes()[before], (kChunks - 1) * kChunk);
    zyv::nullaudio::Allow(kChunk);
    ASSERT_TRUE(source_.WaitCalls(before + 3));
    size_t given = 0;
    for (DWORD n : sizes) given += n;
    EXPECT_EQ(zyv::nullaudio::Played(), source_.Produced(given, kChunk));

    // Detached while playing: the thread ends and the output is closed.
    render_.Detach();
    EXPECT_FALSE(render_.ThreadRuns());
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
}

// The play thread is between asking the source for a chunk and writing it
// (which takes the renderer's lock) when Stop stops the buffer. Stop must not
// hold the lock while it waits for the thread: the thread finishes its chunk
// and ends, and Stop reports success.
TEST_F(AudioRender, StopReturnsWhileThePlayThreadWaitsForTheLock) {
    ASSERT_EQ(render_.Attach(hwnd_, &desc_).code, TAL_OK);
    ScriptedBuffer* buffer = render_.Script();
    source_.waitOnCall = 2;
    buffer->onStop = source_.go;  // the source returns once Stop holds the lock

    ASSERT_EQ(render_.Play().code, TAL_OK);
    ASSERT_EQ(WaitForSingleObject(source_.entered, 30000), WAIT_OBJECT_0);
    ExpectResult(render_.Stop(), TAL_OK);
    EXPECT_FALSE(render_.ThreadRuns());

    // The chunk the thread was writing (the last one) reached the buffer.
    EXPECT_EQ(buffer->Read((kChunks - 1) * kChunk, kChunk), source_.Produced((kChunks - 1) * kChunk, kChunk));
    EXPECT_EQ(source_.Sizes().size(), 2u);

    ResetEvent(source_.go);
    source_.waitOnCall = -1;
    ExpectResult(render_.Play(), TAL_OK);
    ASSERT_TRUE(source_.WaitCalls(4));
}

// A thread that does not end within the bound (its source does not return) is
// reported and not forgotten: Play refuses, and the next Stop ends it.
TEST_F(AudioRender, AThreadThatDoesNotStopIsReportedAndWaitedForAgain) {
    ASSERT_EQ(render_.Attach(hwnd_, &desc_).code, TAL_OK);
    source_.waitOnCall = 2;
    ASSERT_EQ(render_.Play().code, TAL_OK);
    ASSERT_EQ(WaitForSingleObject(source_.entered, 30000), WAIT_OBJECT_0);

    ExpectResult(render_.Stop(), TALERR_SOUND, ERROR_TIMEOUT);
    EXPECT_TRUE(render_.ThreadRuns());
    ExpectResult(render_.Play(), TALERR_ALREADY);

    SetEvent(source_.go);
    ExpectResult(render_.Stop(), TAL_OK);
    EXPECT_FALSE(render_.ThreadRuns());
    ExpectResult(render_.Play(), TAL_OK);
}

TEST_F(AudioRender, AFailedChunkWriteStopsPlayback) {
    ASSERT_EQ(render_.Attach(hwnd_, &desc_).code, TAL_OK);
    ScriptedBuffer* buffer = render_.Script();
    HANDLE stopped = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    buffer->onStop = stopped;
    buffer->failLocksFrom = 2;  // Play's own write succeeds, the thread's first one fails

    ASSERT_EQ(render_.Play().code, TAL_OK);
    ASSERT_EQ(WaitForSingleObject(stopped, 30000), WAIT_OBJECT_0);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_FALSE(status & DSBSTATUS_PLAYING);
    EXPECT_EQ(source_.Sizes().size(), 2u);

    ExpectResult(render_.Stop(), TAL_OK);
    EXPECT_FALSE(render_.ThreadRuns());

    // Play's write failing is Play's answer.
    buffer->locks = 0;
    buffer->failLocksFrom = 1;
    TALRESULT r = render_.Play();
    EXPECT_EQ(r.code, TALERR_LOCKSOUND);
    EXPECT_EQ(r.detail, DSERR_GENERIC);
    EXPECT_FALSE(render_.ThreadRuns());

    buffer->failLocksFrom = INT_MAX;
    ExpectResult(render_.Play(), TAL_OK);
    render_.Detach();
    CloseHandle(stopped);
}

TEST_F(AudioRender, ALostBufferIsRestoredWhenWritten) {
    ASSERT_EQ(render_.Attach(hwnd_, &desc_).code, TAL_OK);
    zyv::dsound::LoseBuffers();
    ASSERT_EQ(render_.Play().code, TAL_OK);
    ASSERT_TRUE(source_.WaitCalls(2));
    for (DWORD i = 1; i < kChunks; ++i) {
        zyv::nullaudio::Allow(kChunk);
        ASSERT_TRUE(source_.WaitCalls(2 + i));
    }
    EXPECT_EQ(zyv::nullaudio::Played(), source_.Produced(0, (kChunks - 1) * kChunk));
}

}  // namespace

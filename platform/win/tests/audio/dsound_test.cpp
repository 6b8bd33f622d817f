// Sound buffers over the null device: creation checks, locking, cursors,
// notifications, volume and lost buffers. The null device is held and let
// through a given number of bytes at a time, so every step is deterministic.
#include <zyvtest/TempRoot.h>
#include <memory>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "win/dsound.h"
#include "win/nullaudio.h"
#include "pcm_format.h"
#include "win/roots.h"
#include "win/sync.h"
#include "win/window.h"

namespace {

// Fixture shared by the tests below: SetUp brings up a device on the null output, Make and Fill
// put known bytes into a buffer, and a test then plays it and compares what zyv::nullaudio
// recorded. Tests release their own buffers and notify interfaces, while events and the device are
// left to TearDown.
class DirectSound : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be set before DirectSoundCreate8 below, so that the tests run against the null
        // output.
        setenv("ZYV_AUDIO", "null", 1);
        root_ = std::make_unique<zyvtest::TempRoot>();
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "ZyvTestSound";
        RegisterClass(&wc);
        hwnd_ = CreateWindowEx(0, "ZyvTestSound", "sound", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_TRUE(IsWindow(hwnd_));
        zyv::nullaudio::Reset();
        zyv::nullaudio::SetPacing(false);
        ASSERT_EQ(DirectSoundCreate8(nullptr, &ds_, nullptr), DS_OK);
        ASSERT_EQ(ds_->SetCooperativeLevel(hwnd_, DSSCL_NORMAL), DS_OK);
    }
    // Also runs when an ASSERT in SetUp has failed, so ds_ may still be null here. The temporary
    // root goes last, after the device and window that were created while it existed.
    void TearDown() override {
        for (HANDLE e : events_) CloseHandle(e);
        if (ds_) ds_->Release();
        DestroyWindow(hwnd_);
        zyv::nullaudio::Reset();
        root_.reset();
    }

    // A buffer of `bytes` bytes of the format, filled with 1, 2, 3, ...
    IDirectSoundBuffer* Make(const WAVEFORMATEX& f, DWORD bytes, DWORD flags) {
        // The descriptor takes a non-const format pointer, so the const argument is copied into a
        // local that outlives the create call.
        WAVEFORMATEX format = f;
        DSBUFFERDESC d{};
        d.dwSize = sizeof(d);
        d.dwFlags = flags;
        d.dwBufferBytes = bytes;
        d.lpwfxFormat = &format;
        IDirectSoundBuffer* b = nullptr;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a pointer. Callers check the result for null instead.
        EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        if (!b) return nullptr;
        content_.resize(bytes);
        // The cast wraps at 256: index 254 holds 255, index 255 holds 0 and index 256 holds 1
        // again. The pattern thus repeats every 256 bytes in larger buffers.
        for (DWORD i = 0; i < bytes; ++i) content_[i] = uint8_t(i + 1);
        Fill(b, content_);
        return b;
    }
    static void Fill(IDirectSoundBuffer* b, const std::vector<uint8_t>& data) {
        void* p1 = nullptr;
        DWORD n1 = 0;
        // With DSBLOCK_ENTIREBUFFER the offset and size arguments are ignored. Without the flag, a
        // size of 0 is refused, as the lock test shows.
        ASSERT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        // Has to hold before the copy, which writes n1 bytes and reads as many from data.
        ASSERT_EQ(n1, data.size());
        std::memcpy(p1, data.data(), n1);
        ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
    }
    // The events are auto-reset and start unsignaled. A successful wait consumes the signal, so
    // one event can serve several playbacks, and a wait of 0 ms shows whether a signal is pending.
    HANDLE Event() {
        HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        events_.push_back(e);
        return e;
    }
    // The returned interface carries its own reference, which the test has to release in addition
    // to the buffer's.
    IDirectSoundNotify* Notify(IDirectSoundBuffer* b) {
        IDirectSoundNotify* n = nullptr;
        EXPECT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&n)), S_OK);
        return n;
    }
    // Builds the expected output of a looping buffer by reading content_ as a ring: for 1600 bytes
    // of content, Repeat(2400) is the whole buffer followed by its first 800 bytes. Make must have
    // run first, since the length of content_ is the divisor.
    std::vector<uint8_t> Repeat(size_t bytes) const {
        std::vector<uint8_t> out;
        while (out.size() < bytes) out.push_back(content_[out.size() % content_.size()]);
        return out;
    }

    std::unique_ptr<zyvtest::TempRoot> root_;
    HWND hwnd_;
    IDirectSound8* ds_ = nullptr;
    std::vector<HANDLE> events_;
    // Bytes written by the latest Make. A direct call to Fill does not update it, so after one it
    // no longer describes the buffer.
    std::vector<uint8_t> content_;
};

TEST_F(DirectSound, RefusesWhatItCannotCreate) {
    IDirectSound8* other = nullptr;
    GUID unknown = DSDEVID_DefaultPlayback;
    // Flipping one bit guarantees an id that differs from the default device's.
    unknown.Data1 ^= 1;
    EXPECT_EQ(DirectSoundCreate8(&unknown, &other, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(DirectSoundCreate8(&DSDEVID_DefaultPlayback, &other, nullptr), DS_OK);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->SetCooperativeLevel(HWND(), DSSCL_NORMAL), DSERR_INVALIDPARAM);
    EXPECT_EQ(other->SetCooperativeLevel(hwnd_, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(other->SetCooperativeLevel(hwnd_, 5), DSERR_INVALIDPARAM);

    // Made before a cooperative level is set, a buffer does not play.
    WAVEFORMATEX f = Pcm(1, 8000, 16);
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0, 1600, 0, &f, {}};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(other->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    EXPECT_EQ(b->Play(0, 0, 0), DSERR_PRIOLEVELNEEDED);
    // The level is set after the buffer was made and still counts for it: the next Play gets past
    // the level check and fails on its reserved first argument instead.
    EXPECT_EQ(other->SetCooperativeLevel(hwnd_, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(b->Play(1, 0, 0), DSERR_INVALIDPARAM);
    b->Release();
    other->Release();

    struct Case {
        const char* what;
        WAVEFORMATEX format;
        // Selects between passing a null format pointer and passing the row's format.
        bool withFormat;
        DWORD size;
        DWORD flags;
        DWORD descSize;
        HRESULT expected;
    };
    WAVEFORMATEX badTag = Pcm(1, 8000, 16);
    badTag.wFormatTag = 2;
    WAVEFORMATEX badAlign = Pcm(2, 8000, 16);
    // Stereo 16-bit frames take 2 * 2 = 4 bytes, so 2 contradicts the other fields.
    badAlign.nBlockAlign = 2;
    WAVEFORMATEX badRate = Pcm(1, 8000, 16);
    // 8000 frames of 2 bytes make 16000 bytes per second, so 8000 does not match the rate.
    badRate.nAvgBytesPerSec = 8000;
    // The sizes sit just outside the limits: 3 is below the 4-byte minimum, DSBSIZE_MAX + 1 is one
    // too many, and 1602 is 400 stereo frames of 4 bytes plus 2 bytes left over.
    const Case cases[] = {
        {"no format", {}, false, 1600, 0, sizeof(DSBUFFERDESC), DSERR_INVALIDPARAM},
        {"wrong record size", Pcm(1, 8000, 16), true, 1600, 0, sizeof(DSBUFFERDESC) - 4, DSERR_INVALIDPARAM},
        {"primary buffer", Pcm(1, 8000, 16), true, 0, DSBCAPS_PRIMARYBUFFER, sizeof(DSBUFFERDESC), DSERR_UNSUPPORTED},
        {"3D control", Pcm(1, 8000, 16), true, 1600, DSBCAPS_CTRL3D, sizeof(DSBUFFERDESC), DSERR_UNSUPPORTED},
        {"not PCM", badTag, true, 1600, 0, sizeof(DSBUFFERDESC), DSERR_BADFORMAT},
        {"block alignment", badAlign, true, 1600, 0, sizeof(DSBUFFERDESC), DSERR_BADFORMAT},
        {"byte rate", badRate, true, 1600, 0, sizeof(DSBUFFERDESC), DSERR_BADFORMAT},
        {"12 bits", Pcm(1, 8000, 12), true, 1600, 0, sizeof(DSBUFFERDESC), DSERR_BADFORMAT},
        {"too small", Pcm(1, 8000, 8), true, 3, 0, sizeof(DSBUFFERDESC), DSERR_INVALIDPARAM},
        {"too large", Pcm(1, 8000, 8), true, DSBSIZE_MAX + 1u, 0, sizeof(DSBUFFERDESC), DSERR_INVALIDPARAM},
        {"part of a frame", Pcm(2, 8000, 16), true, 1602, 0, sizeof(DSBUFFERDESC), DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        WAVEFORMATEX format = c.format;
        DSBUFFERDESC desc{c.descSize, c.flags, c.size, 0, c.withFormat ? &format : nullptr, {}};
        IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(&desc);  // must be cleared
        EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &buffer, nullptr), c.expected) << c.what;
        EXPECT_EQ(buffer, nullptr) << c.what;
    }
    EXPECT_EQ(ds_->CreateSoundBuffer(nullptr, &b, nullptr), DSERR_INVALIDPARAM);
    // The description is the valid one from above, so the non-null outer object is the sole reason
    // for refusal.
    EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, reinterpret_cast<LPUNKNOWN>(ds_)), DSERR_NOAGGREGATION);
    // Neither the refused creations nor the buffer released earlier may leave an output open.
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
}

TEST_F(DirectSound, LockGivesTheRegionsOfTheRing) {
    IDirectSoundBuffer* b = Make(Pcm(1, 8000, 8), 100, 0);
    ASSERT_NE(b, nullptr);
    void* start = nullptr;
    DWORD all = 0;
    ASSERT_EQ(b->Lock(0, 0, &start, &all, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(all, 100u);
    ASSERT_EQ(b->Unlock(start, all, nullptr, 0), DS_OK);
    // Kept after Unlock to compare addresses, which relies on the buffer's memory staying in place
    // between locks.
    uint8_t* base = static_cast<uint8_t*>(start);

    struct Case {
        DWORD offset, bytes;
        bool second;  // pass a second region
        HRESULT expected;
        DWORD off1, n1, n2;  // first region's offset and both lengths
    };
    // For 90+30 in a ring of 100 bytes, 10 bytes remain before the end and the other 20 start
    // again at offset 0. Offset 100 is already outside, and a length may equal the buffer size but
    // not exceed it.
    const Case cases[] = {
        {0, 100, true, DS_OK, 0, 100, 0},
        {10, 20, true, DS_OK, 10, 20, 0},
        {90, 30, true, DS_OK, 90, 10, 20},  // wraps around the end
        {90, 30, false, DS_OK, 90, 10, 0},  // without a second region only the first part
        {99, 100, true, DS_OK, 99, 1, 99},
        {100, 1, true, DSERR_INVALIDPARAM, 0, 0, 0},
        {0, 101, true, DSERR_INVALIDPARAM, 0, 0, 0},
        {5, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
    };
    for (const Case& c : cases) {
        void* p1 = nullptr;
        // Seeded with values that are neither null nor 0, so a lock that does not wrap has to
        // write null and 0 itself to pass.
        void* p2 = reinterpret_cast<void*>(1);
        DWORD n1 = 0, n2 = 77;
        HRESULT hr = b->Lock(c.offset, c.bytes, &p1, &n1, c.second ? &p2 : nullptr, c.second ? &n2 : nullptr, 0);
        ASSERT_EQ(hr, c.expected) << c.offset << "+" << c.bytes;
        // A refused lock holds nothing, so there is nothing to compare or unlock.
        if (FAILED(hr)) continue;
        EXPECT_EQ(p1, base + c.off1);
        EXPECT_EQ(n1, c.n1);
        if (c.second) {
            EXPECT_EQ(n2, c.n2);
            EXPECT_EQ(p2, c.n2 ? static_cast<void*>(base) : nullptr);
        }
        EXPECT_EQ(b->Unlock(p1, n1, c.second ? p2 : nullptr, c.second ? n2 : 0), DS_OK);
    }
    uint8_t outside[4];
    EXPECT_EQ(b->Unlock(outside, 4, nullptr, 0), DSERR_INVALIDPARAM);
    // The pointer is inside the buffer, but 90 + 11 = 101 runs one byte past its end.
    EXPECT_EQ(b->Unlock(base + 90, 11, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 10, nullptr, nullptr, nullptr, nullptr, 0), DSERR_INVALIDPARAM);

    DSBCAPS caps{sizeof(DSBCAPS)};
    ASSERT_EQ(b->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwBufferBytes, 100u);
    EXPECT_TRUE(caps.dwFlags & DSBCAPS_LOCSOFTWARE);
    WAVEFORMATEX f{};
    DWORD written = 0;
    ASSERT_EQ(b->GetFormat(&f, sizeof(f), &written), DS_OK);
    EXPECT_EQ(written, sizeof(WAVEFORMATEX));
    EXPECT_EQ(f.nSamplesPerSec, 8000u);
    b->Release();
}

TEST_F(DirectSound, PlayedOnceItPlaysTheBufferAndStops) {
    IDirectSoundBuffer* b = Make(Pcm(2, 8000, 16), 4000, DSBCAPS_CTRLPOSITIONNOTIFY);
    ASSERT_NE(b, nullptr);
    // The output is opened when the buffer is created, before any Play.
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 1);
    EXPECT_EQ(zyv::nullaudio::LastDevice().channels, 2);
    IDirectSoundNotify* n = Notify(b);
    ASSERT_NE(n, nullptr);
    HANDLE stopped = Event();
    DSBPOSITIONNOTIFY pos{DSBPN_OFFSETSTOP, stopped};
    ASSERT_EQ(n->SetNotificationPositions(1, &pos), DS_OK);

    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // The signal is the synchronization point: after it the recorded bytes and the status are
    // final. The 30 seconds merely bound a failing run.
    ASSERT_EQ(WaitForSingleObject(stopped, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(zyv::nullaudio::Played(), content_);
    // The cursors start at 1 so that the zeros expected below must have been written by the call.
    // Running to the end puts both back to 0 rather than leaving them at 4000.
    DWORD status = 0, play = 1, write = 1;
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_FALSE(status & DSBSTATUS_PLAYING);
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);

    // From a position in the middle, once more to the end.
    zyv::nullaudio::Reset();
    // Reset has dropped the bytes of the first run, so Played can be compared with the last 1000
    // bytes alone.
    zyv::nullaudio::SetPacing(false);
    ASSERT_EQ(b->SetCurrentPosition(3001), DS_OK);  // the frame holding it: 3000
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(WaitForSingleObject(stopped, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(zyv::nullaudio::Played(), std::vector<uint8_t>(content_.begin() + 3000, content_.end()));
    EXPECT_EQ(b->SetCurrentPosition(4000), DSERR_INVALIDPARAM);
    n->Release();
    b->Release();
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
}

TEST_F(DirectSound, LoopingSignalsEachPositionAndKeepsTheCursorOnStop) {
    // A block of 160 bytes is 80 frames or 10 ms, so half a buffer is exactly five blocks and each
    // step below ends on a block boundary.
    const DWORD size = 1600, half = 800;  // 8 kHz mono 16 bits: 100 ms, blocks of 160 bytes
    IDirectSoundBuffer* b = Make(Pcm(1, 8000, 16), size, DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2);
    ASSERT_NE(b, nullptr);
    IDirectSoundNotify* n = Notify(b);
    ASSERT_NE(n, nullptr);
    HANDLE atStart = Event(), atHalf = Event(), stopped = Event();
    // Offset 801 is the second byte of the frame at 800. Its event is expected once the cursor
    // stands at 800.
    DSBPOSITIONNOTIFY pos[3] = {{0, atStart}, {half + 1, atHalf}, {DSBPN_OFFSETSTOP, stopped}};
    ASSERT_EQ(n->SetNotificationPositions(3, pos), DS_OK);
    // The two refused calls must leave the three positions above in force, since the rest of the
    // test waits on them.
    DSBPOSITIONNOTIFY outside{size, atHalf};
    EXPECT_EQ(n->SetNotificationPositions(1, &outside), DSERR_INVALIDPARAM);
    DSBPOSITIONNOTIFY noEvent{0, nullptr};
    EXPECT_EQ(n->SetNotificationPositions(1, &noEvent), DSERR_INVALIDPARAM);

    // Held before Play, as an unpaced loop would otherwise run on freely and the steps could not
    // be counted.
    zyv::nullaudio::Hold(true);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(n->SetNotificationPositions(3, pos), DSERR_INVALIDCALL);
    // Position 0 is signaled before any byte is let through. This wait also consumes the signal,
    // which step 1 would otherwise find pending.
    ASSERT_EQ(WaitForSingleObject(atStart, 30000), WAIT_OBJECT_0);
    DWORD status = 0;
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));

    // Two loops and a half, half a buffer at a time.
    for (int step = 1; step <= 5; ++step) {
        // Odd steps end at 800 and signal atHalf, even steps wrap to 0 and signal atStart. After
        // step 5, 4000 bytes have been played and the cursor is at 800.
        zyv::nullaudio::Allow(half);
        HANDLE expected = step % 2 ? atHalf : atStart;
        ASSERT_EQ(WaitForSingleObject(expected, 30000), WAIT_OBJECT_0) << "step " << step;
        EXPECT_EQ(WaitForSingleObject(step % 2 ? atStart : atHalf, 0), DWORD(WAIT_TIMEOUT)) << "step " << step;
        DWORD play = 0, write = 0;
        ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
        EXPECT_EQ(play, step % 2 ? half : 0u);
        EXPECT_EQ(write, play + 160);  // the block the device holds
        EXPECT_EQ(zyv::nullaudio::Played(), Repeat(step * half));
    }

    ASSERT_EQ(b->Stop(), DS_OK);
    // A wait of 0 ms suffices because Stop signals the event before it returns.
    EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_OBJECT_0);
    DWORD play = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
    // Unlike running to the end, Stop leaves the cursor where it was.
    EXPECT_EQ(play, half);
    EXPECT_EQ(zyv::nullaudio::Played().size(), 5u * half);  // the held block was dropped

    // Play goes on where it stopped.
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Starting at 800 signals that position again at once, just as starting at 0 did. The output
    // is still held, so nothing has been added to the recording yet.
    ASSERT_EQ(WaitForSingleObject(atHalf, 30000), WAIT_OBJECT_0);
    zyv::nullaudio::Allow(half);
    ASSERT_EQ(WaitForSingleObject(atStart, 30000), WAIT_OBJECT_0);
    // 4800 bytes are three full loops without a gap: the block dropped by Stop is played again
    // after resuming.
    EXPECT_EQ(zyv::nullaudio::Played(), Repeat(6 * half));
    n->Release();
    b->Release();  // released while playing: its thread and output end
    EXPECT_EQ(zyv::nullaudio::OpenDevices(), 0);
}

TEST_F(DirectSound, VolumeAttenuatesTheSamples) {
    IDirectSoundBuffer* plain = Make(Pcm(1, 8000, 16), 16, 0);
    ASSERT_NE(plain, nullptr);
    LONG v = 0;
    EXPECT_EQ(plain->SetVolume(-600), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->GetVolume(&v), DSERR_CONTROLUNAVAIL);
    plain->Release();

    IDirectSoundBuffer* b = Make(Pcm(1, 8000, 16), 16, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY);
    ASSERT_NE(b, nullptr);
    std::vector<uint8_t> pcm(16);
    for (size_t i = 0; i < 16; i += 2) {
        // Samples alternate in sign, so the attenuation is checked on both sides of zero.
        int16_t s = (i / 2) % 2 ? -20000 : 20000;
        std::memcpy(&pcm[i], &s, 2);
    }
    Fill(b, pcm);
    IDirectSoundNotify* n = Notify(b);
    HANDLE stopped = Event();
    DSBPOSITIONNOTIFY pos{DSBPN_OFFSETSTOP, stopped};
    ASSERT_EQ(n->SetNotificationPositions(1, &pos), DS_OK);
    // Volumes run from DSBVOLUME_MIN up to 0, which is full level, so a positive value would
    // amplify and is refused.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(DSBVOLUME_MIN - 1), DSERR_INVALIDPARAM);

    struct Case {
        LONG volume;
        int expected;  // the positive sample after attenuation
    };
    // Volume is in hundredths of a decibel, which gives a factor of 10^(volume / 2000). For -600
    // that is about 0.5012, and 20000 becomes 10024; for -2000 it is 0.1. At the minimum, 0.2 is
    // left, which counts as silence.
    const Case cases[] = {{0, 20000}, {-600, 10024}, {-2000, 2000}, {DSBVOLUME_MIN, 0}};
    for (const Case& c : cases) {
        // Clears the recording between cases, or the size check below would see the earlier 16
        // bytes too.
        zyv::nullaudio::Reset();
        zyv::nullaudio::SetPacing(false);
        ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(b->GetVolume(&v), DS_OK);
        EXPECT_EQ(v, c.volume);
        ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
        ASSERT_EQ(WaitForSingleObject(stopped, 30000), WAIT_OBJECT_0);
        std::vector<uint8_t> played = zyv::nullaudio::Played();
        ASSERT_EQ(played.size(), 16u);
        for (size_t i = 0; i < 16; i += 2) {
            int16_t s;
            std::memcpy(&s, &played[i], 2);
            int want = (i / 2) % 2 ? -c.expected : c.expected;
            // The tolerance of 1 accepts either rounding or truncation of the scaled sample.
            EXPECT_NEAR(s, want, 1) << "volume " << c.volume << " sample " << i / 2;
        }
    }
    n->Release();
    b->Release();
}

TEST_F(DirectSound, NotificationsNeedTheirFlagAndLostBuffersNeedRestoring) {
    IDirectSoundBuffer* plain = Make(Pcm(1, 8000, 8), 800, 0);
    ASSERT_NE(plain, nullptr);
    void* n = reinterpret_cast<void*>(1);
    EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify, &n), E_NOINTERFACE);
    EXPECT_EQ(n, nullptr);
    IDirectSoundBuffer8* b8 = nullptr;
    ASSERT_EQ(plain->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&b8)), S_OK);
    EXPECT_EQ(static_cast<IDirectSoundBuffer*>(b8), plain);
    // QueryInterface added a reference, so this leaves plain alive.
    b8->Release();

    // Keeps the looping playback in progress until the buffers are lost.
    zyv::nullaudio::Hold(true);
    ASSERT_EQ(plain->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    zyv::dsound::LoseBuffers();
    DWORD status = 0;
    ASSERT_EQ(plain->GetStatus(&status), DS_OK);
    // Losing the buffer also ends playback: of the two masked bits, the lost one alone may remain.
    EXPECT_EQ(status & (DSBSTATUS_PLAYING | DSBSTATUS_BUFFERLOST), DWORD(DSBSTATUS_BUFFERLOST));
    void* p1 = nullptr;
    DWORD n1 = 0;
    EXPECT_EQ(plain->Lock(0, 10, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(plain->Play(0, 0, 0), DSERR_BUFFERLOST);
    ASSERT_EQ(plain->Restore(), DS_OK);
    // 8-bit PCM is unsigned with its midpoint at 0x80, so silence is that value and not 0.
    ASSERT_EQ(plain->Lock(0, 10, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    // The content is gone: silence until written again.
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + 10),
              std::vector<uint8_t>(10, 0x80));
    EXPECT_EQ(plain->Unlock(p1, n1, nullptr, 0), DS_OK);
    EXPECT_EQ(plain->Play(0, 0, 0), DS_OK);
    // The output is still held, so the buffer is released during an unfinished playback.
    plain->Release();
}

}  // namespace

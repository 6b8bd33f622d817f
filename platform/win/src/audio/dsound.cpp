// Sound buffers: a ring of PCM per buffer, played by one thread per buffer
// into an output of its own.
#include "win/dsound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "pcm_sink.h"
#include "win/nullaudio.h"
#include "win/sync.h"
#include "win/window.h"

namespace {

using zyv::audio::PcmFormat;
using zyv::audio::PcmSink;

class SoundDevice;
class SoundBuffer;

// Guards the set of live buffers. LoseBuffers holds it while Lose takes a buffer's m_, so the
// order is this lock first, then m_. Code that holds m_ must not take this one.
std::mutex g_buffersLock;
// The set is allocated once and not freed, so a buffer released while statics are being destroyed
// still finds it.
std::set<SoundBuffer*>& Buffers() {
    static auto* s = new std::set<SoundBuffer*>;
    return *s;
}

// Block size and byte rate must agree with the other fields, since the buffer later takes offsets
// modulo nBlockAlign and divides by nAvgBytesPerSec.
bool FormatUsable(const WAVEFORMATEX& f) {
    PcmFormat p{f.nChannels, f.nSamplesPerSec, f.wBitsPerSample};
    return f.wFormatTag == WAVE_FORMAT_PCM && zyv::audio::PcmFormatSupported(p) && f.nBlockAlign == p.FrameBytes() &&
           f.nAvgBytesPerSec == p.BytesPerSecond();
}

// The count starts at one for the creator, and each buffer adds a reference of its own, so the
// device outlives the buffers that ask it for its level.
class SoundDevice final : public IDirectSound8 {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDirectSound && iid != IID_IDirectSound8) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDirectSound8*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = refs_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer,
                                                LPUNKNOWN outer) override;

    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) override {
        // Zero is refused with the other levels out of range, because level_ uses it to mean that
        // no level was set.
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY || !IsWindow(window)) return DSERR_INVALIDPARAM;
        level_.store(level);
        return DS_OK;
    }

    DWORD Level() const { return level_.load(); }

private:
    ~SoundDevice() = default;
    std::atomic<ULONG> refs_{1};
    std::atomic<DWORD> level_{0};
};

// Two threads meet here: the callers, who change the state under m_, and the buffer's own thread
// in Run, which plays from the ring. Both interfaces share one reference count.
class SoundBuffer final : public IDirectSoundBuffer8, public IDirectSoundNotify {
public:
    // Expects what CreateSoundBuffer has checked: a usable format that is not null, and a size
    // that is a whole number of frames.
    SoundBuffer(SoundDevice* device, const DSBUFFERDESC& desc, std::unique_ptr<PcmSink> sink, std::vector<uint8_t> ring)
        : device_(device),
          flags_(desc.dwFlags | DSBCAPS_LOCSOFTWARE),
          format_(*desc.lpwfxFormat),
          sink_(std::move(sink)),
          ring_(std::move(ring)),
          size_(desc.dwBufferBytes) {
        // GetFormat hands out a bare WAVEFORMATEX, so no extra bytes may be announced behind it.
        format_.cbSize = 0;
        frame_ = format_.nBlockAlign;
        // A block is 10 ms of sound: at 44100 Hz that is 441 frames, or 1764 bytes with four-byte
        // frames. Rates under 100 Hz still get one frame, and a small ring caps the block at its
        // own size.
        DWORD frames = std::max<DWORD>(1, format_.nSamplesPerSec / 100);
        maxBlock_ = std::min<DWORD>(frames * frame_, size_);
        device_->AddRef();
        {
            std::lock_guard<std::mutex> g(g_buffersLock);
            Buffers().insert(this);
        }
        // Started last, because Run reads the members set above. It sleeps until Play is called.
        thread_ = std::thread([this] { Run(); });
    }

    // ---- IUnknown (through both interfaces) ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // IUnknown is answered with the same pointer whichever interface is asked, as COM's
        // identity rule demands. The notify interface exists only for buffers created with the
        // position-notify flag.
        if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer || iid == IID_IDirectSoundBuffer8) {
            *object = static_cast<IDirectSoundBuffer8*>(this);
        } else if (iid == IID_IDirectSoundNotify && (flags_ & DSBCAPS_CTRLPOSITIONNOTIFY)) {
            *object = static_cast<IDirectSoundNotify*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = refs_.fetch_sub(1) - 1;
        // Destroy joins the play thread, so the last Release can take as long as that thread needs
        // to end.
        if (left == 0) Destroy();
        return left;
    }

    // ---- IDirectSoundBuffer ----
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS caps) override {
        if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
        caps->dwFlags = flags_;
        caps->dwBufferBytes = size_;
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override {
        std::lock_guard<std::mutex> g(m_);
        if (playCursor) *playCursor = play_;
        if (writeCursor) *writeCursor = WriteCursor();
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, LPDWORD written) override {
        if (!format) {
            if (!written) return DSERR_INVALIDPARAM;
            *written = sizeof(WAVEFORMATEX);
            return DS_OK;
        }
        // A smaller allocation gets a truncated copy, and the count written tells how much of it
        // was filled.
        DWORD n = std::min<DWORD>(sizeAllocated, sizeof(WAVEFORMATEX));
        std::memcpy(format, &format_, n);
        if (written) *written = n;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE GetVolume(LPLONG volume) override {
        if (!volume) return DSERR_INVALIDPARAM;
        if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> g(m_);
        *volume = volume_;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override {
        if (!status) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> g(m_);
        DWORD s = DSBSTATUS_LOCSOFTWARE;
        // Looping is reported only while the buffer plays, although looping_ keeps its value after
        // a stop.
        if (playing_) s |= DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
        if (lost_) s |= DSBSTATUS_BUFFERLOST;
        *status = s;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD bytes1, LPVOID* audio2,
                                   LPDWORD bytes2, DWORD flags) override {
        // The pointers lead straight into ring_, which is not resized after construction, so they
        // stay valid as long as the buffer lives. m_ is held only for the length of this call.
        if (!audio1 || !bytes1) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> g(m_);
        // The flags replace the caller's numbers before the range check, so an ignored offset or
        // length cannot fail it.
        if (flags & DSBLOCK_FROMWRITECURSOR) offset = WriteCursor();
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = size_;
        if (offset >= size_ || bytes == 0 || bytes > size_) return DSERR_INVALIDPARAM;
        if (lost_) return DSERR_BUFFERLOST;
        // A range past the end is split in two. In a ring of 1000 bytes, offset 900 with 300 bytes
        // gives 100 at the end and 200 at the start. Without audio2 the caller gets the first part
        // alone.
        DWORD first = std::min(bytes, size_ - offset);
        *audio1 = ring_.data() + offset;
        *bytes1 = first;
        if (audio2) *audio2 = first < bytes ? ring_.data() : nullptr;
        if (bytes2) *bytes2 = (audio2 && first < bytes) ? bytes - first : 0;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE Play(DWORD reserved1, DWORD priority, DWORD flags) override {
        if (reserved1 != 0) return DSERR_INVALIDPARAM;
        if (device_->Level() == 0) return DSERR_PRIOLEVELNEEDED;
        std::lock_guard<std::mutex> g(m_);
        if (lost_) return DSERR_BUFFERLOST;
        // On a buffer that already plays, this is all that changes: the cursor stays, and Run sees
        // the new looping mode when it next takes m_.
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
        if (!playing_) {
            playing_ = true;
            cv_.notify_all();
        }
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD newPosition) override {
        std::lock_guard<std::mutex> g(m_);
        if (newPosition >= size_) return DSERR_INVALIDPARAM;
        // Rounded down to a whole frame, as Run relies on play_ being a frame start: with
        // four-byte frames 1003 becomes 1000.
        play_ = newPosition - newPosition % frame_;
        ++epoch_;  // a block being played does not move the cursor any more
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) override {
        if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> g(m_);
        // Heard from the next block on, since Run scales its copy of the samples and leaves the
        // ring unchanged.
        volume_ = volume;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE Stop() override {
        // A unique_lock, because StopLocked has to let go of m_ while it waits for the play
        // thread.
        std::unique_lock<std::mutex> lk(m_);
        StopLocked(lk);
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) override {
        // The caller has written into the ring itself, so nothing is copied here; the pointers are
        // only checked. That needs no lock, as the ring's address and size stay fixed.
        const uint8_t* begin = ring_.data();
        const uint8_t* end = begin + size_;
        auto inside = [&](LPVOID p, DWORD n) {
            auto* b = static_cast<const uint8_t*>(p);
            // Compares the length with the bytes left instead of adding it to the pointer, which
            // could run past the end.
            return b >= begin && b < end && n <= size_t(end - b);
        };
        if (!audio1 || !inside(audio1, bytes1)) return DSERR_INVALIDPARAM;
        // A second part can only begin at the start of the ring, since Lock hands out no other.
        if (audio2 && (audio2 != ring_.data() || bytes2 > size_)) return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE Restore() override {
        std::lock_guard<std::mutex> g(m_);
        // Only a lost buffer is filled with silence; on others the call leaves the sound alone.
        if (lost_) {
            lost_ = false;
            std::fill(ring_.begin(), ring_.end(), Silence());
        }
        return DS_OK;
    }

    // ---- IDirectSoundNotify ----
    HRESULT STDMETHODCALLTYPE SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override {
        if (count && !positions) return DSERR_INVALIDPARAM;
        // The new list is built and checked first and swapped in whole, so one bad entry leaves
        // the old list in force. A count of zero clears it.
        std::vector<DSBPOSITIONNOTIFY> list;
        for (DWORD i = 0; i < count; ++i) {
            const DSBPOSITIONNOTIFY& p = positions[i];
            if ((p.dwOffset >= size_ && p.dwOffset != DSBPN_OFFSETSTOP) || !p.hEventNotify) return DSERR_INVALIDPARAM;
            list.push_back(p);
        }
        std::lock_guard<std::mutex> g(m_);
        if (playing_) return DSERR_INVALIDCALL;
        notes_.swap(list);
        return DS_OK;
    }

    // From here on Lock and Play answer DSERR_BUFFERLOST until Restore is called.
    void Lose() {
        std::unique_lock<std::mutex> lk(m_);
        StopLocked(lk);
        lost_ = true;
    }

private:
    ~SoundBuffer() = default;

    void Destroy() {
        {
            // Leaves the set first, so that LoseBuffers cannot reach a buffer that is being taken
            // down. If it is at work, this waits for it.
            std::lock_guard<std::mutex> g(g_buffersLock);
            Buffers().erase(this);
        }
        {
            std::lock_guard<std::mutex> g(m_);
            quit_ = true;
            playing_ = false;
            // Cancelled before the join, so that the thread is not left waiting in the output.
            sink_->Cancel();
            cv_.notify_all();
        }
        // Joined without m_, which Run must take again before it can see quit_. The sink goes only
        // afterwards, when no thread uses it.
        thread_.join();
        sink_.reset();
        device_->Release();
        delete this;
    }

    // Eight-bit PCM is unsigned with its middle at 128; the wider formats are signed around zero.
    uint8_t Silence() const { return format_.wBitsPerSample == 8 ? 0x80 : 0x00; }

    DWORD WriteCursor() const {
        // Needs m_. While a block plays, the write cursor is just behind it, since those bytes are
        // already copied: in a ring of 1000, a block of 200 at 900 puts it at 100.
        if (!playing_) return play_;
        return (play_ + block_) % size_;
    }

    // A notification inside a frame counts as one at the frame's start; play_ only stands on frame
    // starts and would otherwise never match it.
    DWORD FrameStart(DWORD offset) const { return offset - offset % frame_; }

    // Stops playing; the output drops what it holds, the cursor stays at the
    // start of the block that was playing.
    void StopLocked(std::unique_lock<std::mutex>& lk) {
        // A buffer that is not playing returns here, so its stop events are not set a second time.
        if (!playing_) return;
        playing_ = false;
        clockRunning_ = false;
        // Tells Run that the block in the output no longer counts, even if Play is called again
        // before Run has looked.
        ++epoch_;
        sink_->Cancel();
        // The wait releases m_, which Run needs to come back from the sink and clear inSink_.
        // Resuming earlier could let the output go on with the cancelled block.
        cv_.wait(lk, [&] { return !inSink_; });
        sink_->Resume();
        block_ = 0;
        SignalStop();
    }

    // Called with m_ held, both for a stop on request and when a buffer played once reaches its
    // end.
    void SignalStop() {
        for (const DSBPOSITIONNOTIFY& n : notes_)
            if (n.dwOffset == DSBPN_OFFSETSTOP) SetEvent(n.hEventNotify);
    }

    // Each round waits for its time, signals the notifications at the cursor, copies a block under
    // m_, plays it without the lock and then moves the cursor, if nothing changed meanwhile.
    void Run() {
        std::vector<uint8_t> block;
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            cv_.wait(lk, [&] { return quit_ || playing_; });
            if (quit_) return;
            if (paced_) {
                // An output that takes blocks ahead of time (ALSA keeps a
                // buffer of its own) is fed at the format's rate, a little
                // ahead, so the play cursor follows what is heard.
                auto now = std::chrono::steady_clock::now();
                if (!clockRunning_) {
                    clockRunning_ = true;
                    clockStart_ = now;
                    clockBytes_ = 0;
                }
                // The time at which the bytes fed so far run out, less the lead. With 10 ms blocks
                // the first five are due at 0 to 40 ms and go out at once; after that one follows
                // every 10 ms.
                auto due =
                    clockStart_ + std::chrono::microseconds(clockBytes_ * 1000000ull / format_.nAvgBytesPerSec) - kLead;
                if (due > now) {
                    cv_.wait_until(lk, due, [&] { return quit_ || !playing_; });
                    // Starts the round again, as the buffer may have been stopped, moved or ended
                    // during the wait.
                    continue;
                }
                // Small delays are made up by feeding without a wait. After more than 200 ms that
                // would be a long burst, so the lost time is dropped.
                if (now - due > kLateness) {
                    clockStart_ = now;  // fell behind: the clock starts again
                    clockBytes_ = 0;
                }
            }
            const DWORD pos = play_;
            // Set as the block at that offset is about to be played. No offset is skipped, because
            // the length below ends a block at the next one.
            for (const DSBPOSITIONNOTIFY& n : notes_)
                if (n.dwOffset != DSBPN_OFFSETSTOP && FrameStart(n.dwOffset) == pos) SetEvent(n.hEventNotify);

            // The block ends at the next notification, at the end of a buffer
            // played once, and after 10 ms at most.
            DWORD len = maxBlock_;
            if (!looping_) len = std::min(len, size_ - pos);
            for (const DSBPOSITIONNOTIFY& n : notes_) {
                if (n.dwOffset == DSBPN_OFFSETSTOP) continue;
                DWORD o = FrameStart(n.dwOffset);
                // A notification at or behind the cursor is reached after the wrap: in a ring of
                // 1000 with the cursor at 900, offset 100 is 200 away. One at the cursor itself is
                // a full ring away, so the length never becomes zero.
                DWORD dist = o > pos ? o - pos : o + size_ - pos;
                len = std::min(len, dist);
            }
            block.resize(len);
            // A looping block may run over the end of the ring and is then copied in two pieces.
            DWORD first = std::min(len, size_ - pos);
            std::memcpy(block.data(), ring_.data() + pos, first);
            if (first < len) std::memcpy(block.data() + first, ring_.data(), len - first);
            if (volume_ != DSBVOLUME_MAX) Scale(block, volume_);

            const unsigned epoch = epoch_;
            block_ = len;
            inSink_ = true;
            // The sink may take as long as the block lasts, so callers must be able to get m_
            // meanwhile. It plays from this thread's own copy, which they cannot touch.
            lk.unlock();
            bool played = sink_->Play(block.data(), block.size());
            lk.lock();
            inSink_ = false;
            // StopLocked may be waiting for inSink_ to clear.
            cv_.notify_all();
            clockBytes_ += len;
            if (!played || epoch != epoch_ || !playing_) continue;  // stopped or moved meanwhile
            block_ = 0;
            DWORD next = pos + len;
            if (next >= size_) {
                // A buffer played once ends with its cursor back at the start, so the next Play
                // begins from there.
                if (!looping_) {
                    playing_ = false;
                    clockRunning_ = false;
                    play_ = 0;
                    SignalStop();
                    continue;
                }
                next -= size_;
            }
            play_ = next;
        }
    }

    // Attenuation in hundredths of a decibel; the lowest setting is silence.
    void Scale(std::vector<uint8_t>& pcm, LONG volume) const {
        // Volume -2000 is 20 dB down, a gain of 0.1. The lowest setting would still give a very
        // small gain by the formula, so it is set to zero apart.
        double gain = volume <= DSBVOLUME_MIN ? 0.0 : std::pow(10.0, double(volume) / 2000.0);
        auto clampRound = [](double v, double lo, double hi) { return std::lround(std::clamp(v, lo, hi)); };
        switch (format_.wBitsPerSample) {
        case 8:
            // Scaled around the middle value 128: at half gain, 200 is 72 above it and becomes 128
            // + 36 = 164.
            for (uint8_t& b : pcm) b = uint8_t(128 + clampRound((int(b) - 128) * gain, -128, 127));
            break;
        case 16:
            for (size_t i = 0; i + 2 <= pcm.size(); i += 2) {
                int16_t s;
                std::memcpy(&s, &pcm[i], 2);
                s = int16_t(clampRound(s * gain, -32768, 32767));
                std::memcpy(&pcm[i], &s, 2);
            }
            break;
        case 24:
            for (size_t i = 0; i + 3 <= pcm.size(); i += 3) {
                // The three bytes go into the upper part of the word and are shifted back down,
                // which carries the sign along: FF FF FF becomes -1, not 16777215.
                int32_t s =
                    int32_t(uint32_t(pcm[i]) << 8 | uint32_t(pcm[i + 1]) << 16 | uint32_t(pcm[i + 2]) << 24) >> 8;
                s = int32_t(clampRound(s * gain, -8388608, 8388607));
                pcm[i] = uint8_t(s);
                pcm[i + 1] = uint8_t(s >> 8);
                pcm[i + 2] = uint8_t(s >> 16);
            }
            break;
        case 32:
            for (size_t i = 0; i + 4 <= pcm.size(); i += 4) {
                int32_t s;
                std::memcpy(&s, &pcm[i], 4);
                s = int32_t(clampRound(s * gain, -2147483648.0, 2147483647.0));
                std::memcpy(&pcm[i], &s, 4);
            }
            break;
        }
    }

    SoundDevice* device_;
    const DWORD flags_;
    WAVEFORMATEX format_;
    std::unique_ptr<PcmSink> sink_;
    std::vector<uint8_t> ring_;
    const DWORD size_;
    DWORD frame_ = 1;
    DWORD maxBlock_ = 1;
    std::atomic<ULONG> refs_{1};

    // Guards the cursor, the flags, the notifications and the clock below.
    std::mutex m_;
    // Serves two waits, Run's for play or quit and StopLocked's for the sink, hence notify_all
    // throughout.
    std::condition_variable cv_;
    std::vector<DSBPOSITIONNOTIFY> notes_;
    DWORD play_ = 0;   // start of the block the output plays
    DWORD block_ = 0;  // its length while it plays
    // Raised by every stop and every move of the cursor; Run compares it before and after a block.
    unsigned epoch_ = 0;
    LONG volume_ = DSBVOLUME_MAX;
    bool playing_ = false;
    bool looping_ = false;
    bool lost_ = false;
    bool inSink_ = false;
    bool quit_ = false;
    // Feeding an output at the format's rate (every output but the null
    // device, which keeps time itself).
    static constexpr std::chrono::milliseconds kLead{40};
    static constexpr std::chrono::milliseconds kLateness{200};
    const bool paced_ = !zyv::nullaudio::Active();
    bool clockRunning_ = false;
    std::chrono::steady_clock::time_point clockStart_;
    unsigned long long clockBytes_ = 0;
    std::thread thread_;
};

HRESULT SoundDevice::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (!desc || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
    if (desc->dwFlags & (DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLFX | DSBCAPS_LOCHARDWARE))
        return DSERR_UNSUPPORTED;
    if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    if (!FormatUsable(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
    const WAVEFORMATEX& f = *desc->lpwfxFormat;
    // Whole frames only: the cursor and the block lengths move in frames and would not meet the
    // end of the ring otherwise.
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes % f.nBlockAlign != 0)
        return DSERR_INVALIDPARAM;
    std::vector<uint8_t> ring;
    try {
        // Allocated before the output is opened, so that running out of memory here leaves no
        // output behind.
        ring.assign(desc->dwBufferBytes, f.wBitsPerSample == 8 ? 0x80 : 0x00);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    auto sink = zyv::audio::OpenPcmSink(PcmFormat{f.nChannels, f.nSamplesPerSec, f.wBitsPerSample});
    if (!sink) return DSERR_ALLOCATED;
    // The buffer starts with one reference, which passes to the caller.
    auto* b = new SoundBuffer(this, *desc, std::move(sink), std::move(ring));
    *buffer = static_cast<IDirectSoundBuffer8*>(b);
    return DS_OK;
}

}  // namespace

HRESULT WINAPI DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* directSound, LPUNKNOWN outer) {
    if (!directSound) return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (device && *device != DSDEVID_DefaultPlayback && *device != DSDEVID_DefaultVoicePlayback) return DSERR_NODRIVER;
    // Without the null device, ALSA has to be usable, or no device is created at all.
    if (!zyv::nullaudio::Active() && !zyv::audio::AlsaUsable()) return DSERR_NODRIVER;
    *directSound = new SoundDevice;
    return DS_OK;
}

HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer) {
    if (!directSound) return DSERR_INVALIDPARAM;
    LPDIRECTSOUND8 ds = nullptr;
    // On failure ds stays null, and so does the caller's pointer.
    HRESULT hr = DirectSoundCreate8(device, &ds, outer);
    *directSound = ds;
    return hr;
}

namespace zyv::dsound {

void LoseBuffers() {
    // Under the list's lock, so no buffer is destroyed meanwhile.
    std::lock_guard<std::mutex> g(g_buffersLock);
    // Lose waits for each buffer's play thread to leave its sink. That thread does not take the
    // list's lock, so the wait can end.
    for (SoundBuffer* b : Buffers()) b->Lose();
}

}  // namespace zyv::dsound

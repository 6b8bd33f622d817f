// Output and capture through ALSA's default device. libasound is loaded when first needed,
// so a machine without it (or without a sound card) falls back to the null device.
#include <algorithm>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "alsa_library.h"
#include "pcm_sink.h"

namespace zyv::audio {
namespace {

// Plays and records PCM through ALSA's "default" device, opened non-blocking so that a transfer
// can be cancelled from another thread. The open functions check the format, open the stream and
// hand it to a sink or source object, which closes it when destroyed. Both transfer loops move
// whole frames, hold the mutex only around the read or write itself, and look at the cancel flag
// on each pass. After a cancel, transfers stop early until the stream is resumed, which also
// empties the device.
struct Alsa {
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) set_params = nullptr;
    decltype(&snd_pcm_writei) writei = nullptr;
    decltype(&snd_pcm_readi) readi = nullptr;
    decltype(&snd_pcm_start) start = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_drop) drop = nullptr;
    decltype(&snd_pcm_prepare) prepare = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
    decltype(&snd_pcm_wait) wait = nullptr;
    bool loaded = false;
};

using zyv::audio::AlsaLoad;

// Resolved once; loaded is true only if every function was found. OpenDefault checks it, so code
// that already holds a stream can call through the table directly.
const Alsa& Lib() {
    static Alsa a = [] {
        Alsa r;
        void* lib = zyv::audio::AlsaLibrary();
        if (!lib) return r;
        r.loaded = AlsaLoad(lib, "snd_pcm_open", r.open) && AlsaLoad(lib, "snd_pcm_set_params", r.set_params) &&
                   AlsaLoad(lib, "snd_pcm_writei", r.writei) && AlsaLoad(lib, "snd_pcm_readi", r.readi) &&
                   AlsaLoad(lib, "snd_pcm_start", r.start) && AlsaLoad(lib, "snd_pcm_recover", r.recover) &&
                   AlsaLoad(lib, "snd_pcm_drop", r.drop) && AlsaLoad(lib, "snd_pcm_prepare", r.prepare) &&
                   AlsaLoad(lib, "snd_pcm_close", r.close) && AlsaLoad(lib, "snd_pcm_wait", r.wait);
        return r;
    }();
    return a;
}

// 8-bit samples are unsigned and the wider ones signed little-endian. 24-bit means three packed
// bytes, so a stereo frame takes 6 bytes, not 8. Any other depth is treated as 32-bit, so callers
// check the format first.
snd_pcm_format_t AlsaFormat(unsigned bits) {
    switch (bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_S32_LE;
    }
}

// One open ALSA stream: closed with the object; a cancel makes the reads or
// writes in progress return, and the resume after it drops what the device
// held.
class AlsaStream {
public:
    explicit AlsaStream(snd_pcm_t* pcm) : pcm_(pcm) {}
    ~AlsaStream() {
        std::lock_guard<std::mutex> g(m_);
        // Discards what is still queued, so closing doesn't wait for it to play out.
        Lib().drop(pcm_);
        Lib().close(pcm_);
    }
    AlsaStream(const AlsaStream&) = delete;
    AlsaStream& operator=(const AlsaStream&) = delete;
    // Takes no lock, so it returns at once even while a transfer holds the mutex; the loop sees
    // the flag on its next pass.
    void CancelStream() { cancel_.store(true); }
    void ResumeStream() {
        std::lock_guard<std::mutex> g(m_);
        // Clears the flag and tells whether it was set. Without a preceding cancel nothing
        // happens, so a running stream isn't interrupted. After a drop the device must be prepared
        // before it accepts transfers again.
        if (cancel_.exchange(false)) {
            Lib().drop(pcm_);
            Lib().prepare(pcm_);
        }
    }

protected:
    std::mutex m_;
    snd_pcm_t* pcm_;
    std::atomic<bool> cancel_{false};
};

class AlsaSink final : public PcmSink, private AlsaStream {
public:
    AlsaSink(snd_pcm_t* pcm, const PcmFormat& f) : AlsaStream(pcm), format_(f) {}

    // Returns true once all whole frames are handed to the device, which may be before they are
    // heard, and false on a cancel or an unrecoverable error. Bytes beyond the last whole frame
    // are not played.
    bool Play(const uint8_t* data, size_t bytes) override {
        const Alsa& a = Lib();
        size_t fb = format_.FrameBytes();
        snd_pcm_uframes_t frames = bytes / fb;
        while (frames) {
            if (cancel_.load()) return false;
            snd_pcm_sframes_t n;
            {
                std::lock_guard<std::mutex> g(m_);
                n = a.writei(pcm_, data, frames);
                // Recover handles errors such as an underrun; success becomes 0 frames written, so
                // the loop offers the same data again. -EAGAIN only means the buffer is full and
                // is left for the wait below, outside the lock.
                if (n < 0 && n != -EAGAIN) n = a.recover(pcm_, int(n), 1) < 0 ? -1 : 0;
            }
            if (n == -EAGAIN) {
                a.wait(pcm_, 20);  // wakes at least every 20 ms to see a cancel
                continue;
            }
            if (n < 0) return false;
            // A write may be partial: with 4-byte frames, 1000 of 4800 accepted moves data on by
            // 4000 bytes and leaves 3800 frames.
            data += size_t(n) * fb;
            frames -= snd_pcm_uframes_t(n);
        }
        return true;
    }

    void Cancel() override { CancelStream(); }
    void Resume() override { ResumeStream(); }
    void SetVolume(DWORD) override {}  // the wave-out layer scales the samples

private:
    PcmFormat format_;
};

snd_pcm_t* OpenDefault(const PcmFormat& f, snd_pcm_stream_t stream = SND_PCM_STREAM_PLAYBACK) {
    const Alsa& a = Lib();
    if (!a.loaded) return nullptr;
    snd_pcm_t* pcm = nullptr;
    if (a.open(&pcm, "default", stream, SND_PCM_NONBLOCK) < 0) return nullptr;
    // Interleaved samples, with resampling by ALSA allowed (1) and a latency of 200000
    // microseconds, about 9600 frames at 48000 Hz.
    if (a.set_params(pcm, AlsaFormat(f.bits), SND_PCM_ACCESS_RW_INTERLEAVED, f.channels, f.rate, 1, 200000) < 0) {
        a.close(pcm);
        return nullptr;
    }
    return pcm;
}

class AlsaSource final : public PcmSource, private AlsaStream {
public:
    AlsaSource(snd_pcm_t* pcm, const PcmFormat& f) : AlsaStream(pcm), format_(f) {}

    // Returns the bytes read, fewer than asked after a cancel or an error; the count doesn't tell
    // which of the two it was.
    size_t Read(uint8_t* data, size_t bytes) override {
        const Alsa& a = Lib();
        // At least 1, so that the division below can't be by zero.
        const size_t fb = std::max<size_t>(1, format_.FrameBytes());
        snd_pcm_uframes_t frames = bytes / fb;
        size_t got = 0;
        while (frames) {
            if (cancel_.load()) break;
            snd_pcm_sframes_t n;
            {
                std::lock_guard<std::mutex> g(m_);
                n = a.readi(pcm_, data + got, frames);
                // -EBADFD means the stream is not in a state to be read, so it is started here and
                // then treated as having no data yet.
                if (n == -EBADFD) n = a.start(pcm_) < 0 ? -1 : -EAGAIN;
                else if (n < 0 && n != -EAGAIN) n = a.recover(pcm_, int(n), 1) < 0 ? -1 : 0;
            }
            if (n == -EAGAIN) {
                a.wait(pcm_, 20);  // wakes at least every 20 ms to see a cancel
                continue;
            }
            if (n < 0) break;
            got += size_t(n) * fb;
            frames -= snd_pcm_uframes_t(n);
        }
        return got;
    }

    void Cancel() override { CancelStream(); }
    void Resume() override { ResumeStream(); }

private:
    PcmFormat format_;
};

}  // namespace

// Null when the format is unsupported or the device can't be opened.
std::unique_ptr<PcmSource> OpenAlsaSource(const PcmFormat& f) {
    if (!PcmFormatSupported(f)) return nullptr;
    snd_pcm_t* pcm = OpenDefault(f, SND_PCM_STREAM_CAPTURE);
    if (!pcm) return nullptr;
    return std::make_unique<AlsaSource>(pcm, f);
}

// Tries the default output once with a common stereo format and keeps the answer, so a device that
// appears later isn't noticed. Capture is not tested.
bool AlsaUsable() {
    static bool usable = [] {
        PcmFormat probe{2, 48000, 16};
        snd_pcm_t* pcm = OpenDefault(probe);
        if (!pcm) return false;
        Lib().close(pcm);
        return true;
    }();
    return usable;
}

// The playback counterpart of OpenAlsaSource; it relies on OpenDefault's default stream direction.
std::unique_ptr<PcmSink> OpenAlsaSink(const PcmFormat& f) {
    if (!PcmFormatSupported(f)) return nullptr;
    snd_pcm_t* pcm = OpenDefault(f);
    if (!pcm) return nullptr;
    return std::make_unique<AlsaSink>(pcm, f);
}

}  // namespace zyv::audio

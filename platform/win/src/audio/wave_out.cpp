// Wave-out devices: a queue of headers played in order by one thread per device.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "wave_device.h"

namespace {

using zyv::audio::PcmFormat;
using zyv::audio::PcmSink;

// Write queues headers, and the device's own thread plays them in Run, one at a time. The mutex
// guards the queue, the flags and the volume, but is released while a block plays and during
// callbacks. Headers and their data stay the caller's and must live until WOM_DONE.
class WaveOutDevice {
public:
    WaveOutDevice(std::unique_ptr<PcmSink> sink, const PcmFormat& f,
                  const zyv::audio::WaveCallback<HWAVEOUT>& callback)
        : sink_(std::move(sink)), format_(f), callback_(callback) {}

    HWAVEOUT Handle() { return reinterpret_cast<HWAVEOUT>(this); }

    void Start() {
        thread_ = std::thread([this] { Run(); });
    }

    void Notify(UINT msg, DWORD_PTR p1) { callback_.Notify(Handle(), msg, p1); }

    MMRESULT Write(WAVEHDR* h) {
        std::lock_guard<std::mutex> g(m_);
        if (MMRESULT r = zyv::audio::EnterWaveQueue(h)) return r;
        queue_.push_back(h);
        cv_.notify_all();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Reset() {
        std::deque<WAVEHDR*> returned;
        {
            std::unique_lock<std::mutex> lk(m_);
            // Set before the cancel, so that Run neither removes the block cut short nor starts
            // the next one.
            resetting_ = true;
            sink_->Cancel();
            cv_.wait(lk, [&] { return !busy_; });
            // The block cut short is still at the front, so it comes back with the others, once
            // each and in the order written.
            returned.swap(queue_);
            for (WAVEHDR* h : returned) zyv::audio::LeaveWaveQueue(h);
        }
        // The lock is free here, so a callback may write again. Such a block is queued but not
        // played until resetting_ is cleared below.
        for (WAVEHDR* h : returned) Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(h));
        // Must come before resetting_ is cleared, or Run could play a new block into a sink that
        // is still cancelled.
        sink_->Resume();
        std::lock_guard<std::mutex> g(m_);
        resetting_ = false;
        // A reset also ends a pause, so blocks written afterwards play without waveOutRestart.
        paused_ = false;
        cv_.notify_all();
        return MMSYSERR_NOERROR;
    }

    // Takes effect between blocks: the one being played runs to its end, and Write still queues
    // while paused.
    void SetPaused(bool on) {
        std::lock_guard<std::mutex> g(m_);
        paused_ = on;
        cv_.notify_all();
    }

    bool Idle() {
        std::lock_guard<std::mutex> g(m_);
        // Blocks held back by a pause keep the device from being idle, so waveOutClose refuses
        // until they are played or reset.
        return queue_.empty() && !busy_;
    }

    // Run looks at quit_ only between blocks, so the join waits for a block in progress. It must
    // come before the delete, since destroying a running std::thread ends the program.
    void Stop() {
        {
            std::lock_guard<std::mutex> g(m_);
            quit_ = true;
            cv_.notify_all();
        }
        thread_.join();
    }

    void SetVolume(DWORD v) {
        std::lock_guard<std::mutex> g(m_);
        volume_ = v;
        // The sink is told at once, but the software scaling in PlayBlock uses the new value from
        // the next block on.
        sink_->SetVolume(v);
    }
    DWORD Volume() {
        std::lock_guard<std::mutex> g(m_);
        return volume_;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            cv_.wait(lk, [&] { return quit_ || (!queue_.empty() && !paused_ && !resetting_); });
            if (quit_) return;
            WAVEHDR* h = queue_.front();
            // Copied under the lock, so a block keeps one volume from start to end.
            DWORD volume = volume_;
            busy_ = true;
            lk.unlock();
            PlayBlock(h, volume);
            lk.lock();
            busy_ = false;
            cv_.notify_all();
            // Back at the wait the mutex is released, which lets Reset go on and take the queue.
            if (resetting_) continue;  // the reset returns the block
            // The lock has been held since busy_ was cleared, so Idle and Reset cannot see a
            // finished block still in the queue.
            queue_.pop_front();
            zyv::audio::LeaveWaveQueue(h);
            lk.unlock();
            Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(h));
            lk.lock();
        }
    }

    void PlayBlock(WAVEHDR* h, DWORD volume) {
        // An incomplete last frame is left out: with 4-byte frames, 1023 bytes play as 1020.
        size_t bytes = h->dwBufferLength - h->dwBufferLength % std::max<size_t>(1, format_.FrameBytes());
        const uint8_t* data = reinterpret_cast<const uint8_t*>(h->lpData);
        // Full volume needs no scaling, and 24-bit and 32-bit samples go out unscaled. The others
        // are scaled in a copy, which leaves the caller's buffer as it was. Only the device thread
        // uses scaled_, so it needs no lock.
        if (volume != 0xFFFFFFFFu && (format_.bits == 16 || format_.bits == 8)) {
            scaled_.assign(data, data + bytes);
            Scale(scaled_, volume);
            data = scaled_.data();
        }
        sink_->Play(data, bytes);
    }

    // Software volume: the low word scales the left (or only) channel, the high word the right.
    void Scale(std::vector<uint8_t>& pcm, DWORD volume) const {
        // A volume of 0x80004000 gives left 16384 and right 32768, where 65535 is full.
        unsigned left = volume & 0xFFFF, right = volume >> 16;
        unsigned ch = format_.channels;
        if (format_.bits == 16) {
            size_t n = pcm.size() / 2;
            for (size_t i = 0; i < n; ++i) {
                int16_t s;
                std::memcpy(&s, &pcm[i * 2], 2);
                // Only the second channel of a frame takes the right volume; with more than two
                // channels, the rest follow the left.
                unsigned v = (ch >= 2 && i % ch == 1) ? right : left;
                // A sample of 10000 at 32768 becomes 5000. The largest product, 32768 times 65535,
                // is 2147450880 and still fits in 32 bits.
                s = int16_t(int32_t(s) * int32_t(v) / 65535);
                std::memcpy(&pcm[i * 2], &s, 2);
            }
        } else {
            for (size_t i = 0; i < pcm.size(); ++i) {
                unsigned v = (ch >= 2 && i % ch == 1) ? right : left;
                // 8-bit samples are unsigned with silence at 128, so the distance from 128 is
                // scaled: at 32768, 228 becomes 178 and 28 becomes 78.
                pcm[i] = uint8_t(128 + (int(pcm[i]) - 128) * int(v) / 65535);
            }
        }
    }

    std::unique_ptr<PcmSink> sink_;
    PcmFormat format_;
    zyv::audio::WaveCallback<HWAVEOUT> callback_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<WAVEHDR*> queue_;
    bool busy_ = false;
    bool resetting_ = false;
    bool paused_ = false;
    bool quit_ = false;
    DWORD volume_ = 0xFFFFFFFFu;
    std::vector<uint8_t> scaled_;
    std::thread thread_;
};

// Never freed, so handle lookups during exit still find a live set.
zyv::audio::DeviceSet<WaveOutDevice>& Devices() {
    static auto* s = new zyv::audio::DeviceSet<WaveOutDevice>;
    return *s;
}

WaveOutDevice* Find(HWAVEOUT h) { return Devices().Find(h); }

}  // namespace

UINT WINAPI waveOutGetNumDevs() { return 1; }

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                            DWORD_PTR dwInstance, DWORD fdwOpen) {
    PcmFormat f;
    if (MMRESULT r = zyv::audio::CheckWaveOpen(uDeviceID, pwfx, fdwOpen, &f)) return r;
    // Placed before the test of phwo, because a query opens nothing and needs no place for a
    // handle.
    if (fdwOpen & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
    if (!phwo) return MMSYSERR_INVALPARAM;
    auto sink = zyv::audio::OpenPcmSink(f);
    if (!sink) return MMSYSERR_ALLOCATED;
    auto* d = new WaveOutDevice(std::move(sink), f, {dwCallback, dwInstance, fdwOpen & CALLBACK_TYPEMASK});
    Devices().Add(d);
    d->Start();
    *phwo = d->Handle();
    // Sent on the opening thread after the handle is stored, so the callback can already write to
    // the device.
    d->Notify(WOM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT hwo) {
    WaveOutDevice* d = Find(hwo);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!d->Idle()) return WAVERR_STILLPLAYING;
    // Removed first, so later calls with the handle are refused. The thread is then joined before
    // WOM_CLOSE, and the delete comes last because Notify uses the device.
    Devices().Remove(d);
    d->Stop();
    d->Notify(WOM_CLOSE, 0);
    delete d;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    return zyv::audio::PrepareWaveHeader(Find(hwo) != nullptr, pwh, cbwh);
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    return zyv::audio::UnprepareWaveHeader(Find(hwo) != nullptr, pwh, cbwh);
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    WaveOutDevice* d = Find(hwo);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!zyv::audio::ValidWaveHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    return d->Write(pwh);
}

MMRESULT WINAPI waveOutReset(HWAVEOUT hwo) {
    WaveOutDevice* d = Find(hwo);
    return d ? d->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT WINAPI waveOutPause(HWAVEOUT hwo) {
    WaveOutDevice* d = Find(hwo);
    if (!d) return MMSYSERR_INVALHANDLE;
    d->SetPaused(true);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutRestart(HWAVEOUT hwo) {
    WaveOutDevice* d = Find(hwo);
    if (!d) return MMSYSERR_INVALHANDLE;
    d->SetPaused(false);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume) {
    WaveOutDevice* d = Find(hwo);
    if (!d) return MMSYSERR_INVALHANDLE;
    d->SetVolume(dwVolume);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutGetVolume(HWAVEOUT hwo, LPDWORD pdwVolume) {
    WaveOutDevice* d = Find(hwo);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!pdwVolume) return MMSYSERR_INVALPARAM;
    *pdwVolume = d->Volume();
    return MMSYSERR_NOERROR;
}

// Wave-in devices: the added buffers filled in order by one thread per device.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "pcm_sink.h"
#include "win/mmsystem.h"

namespace zyv::wavein {
namespace {

using zyv::audio::PcmFormat;
using zyv::audio::PcmSource;

class WaveInDevice {
public:
    WaveInDevice(std::unique_ptr<PcmSource> source, const PcmFormat& f, DWORD_PTR callback, DWORD_PTR instance,
                 DWORD kind)
        : source_(std::move(source)), format_(f), callback_(callback), instance_(instance), kind_(kind) {}

    HWAVEIN Handle() { return reinterpret_cast<HWAVEIN>(this); }

    void Begin() {
        thread_ = std::thread([this] { Run(); });
    }

    void Notify(UINT msg, DWORD_PTR p1) {
        if (kind_ == CALLBACK_FUNCTION && callback_)
            reinterpret_cast<LPWAVEINCALLBACK>(callback_)(Handle(), msg, instance_, p1, 0);
    }

    MMRESULT Add(WAVEHDR* h) {
        std::lock_guard<std::mutex> g(m_);
        if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
        if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
        h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        h->dwBytesRecorded = 0;
        queue_.push_back(h);
        cv_.notify_all();
        return MMSYSERR_NOERROR;
    }

    void Start() {
        std::lock_guard<std::mutex> g(m_);
        started_ = true;
        cv_.notify_all();
    }

    // Ends the recording of the buffer being filled (it comes back with what
    // it holds) and waits until the device thread is out of its callback.
    void Stop() {
        std::unique_lock<std::mutex> lk(m_);
        started_ = false;
        source_->Cancel();
        cv_.wait(lk, [&] { return !busy_; });
        source_->Resume();
    }

    void Reset() {
        Stop();
        std::deque<WAVEHDR*> returned;
        {
            std::lock_guard<std::mutex> g(m_);
            returned.swap(queue_);
            for (WAVEHDR* h : returned) h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        }
        for (WAVEHDR* h : returned) Notify(WIM_DATA, reinterpret_cast<DWORD_PTR>(h));
    }

    bool Idle() {
        std::lock_guard<std::mutex> g(m_);
        return queue_.empty() && !busy_;
    }

    void End() {
        {
            std::lock_guard<std::mutex> g(m_);
            quit_ = true;
            cv_.notify_all();
        }
        thread_.join();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            cv_.wait(lk, [&] { return quit_ || (started_ && !queue_.empty()); });
            if (quit_) return;
            WAVEHDR* h = queue_.front();
            busy_ = true;
            lk.unlock();
            const size_t got = source_->Read(reinterpret_cast<uint8_t*>(h->lpData), h->dwBufferLength);
            lk.lock();
            // A buffer cut short by a stop comes back with what it holds; one
            // that holds nothing stays queued for the next start.
            if (got == 0) {
                busy_ = false;
                cv_.notify_all();
                // A device that failed gets a pause before the next try.
                if (started_) cv_.wait_for(lk, std::chrono::milliseconds(20), [&] { return quit_ || !started_; });
                continue;
            }
            queue_.pop_front();
            h->dwBytesRecorded = static_cast<DWORD>(got);
            h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            lk.unlock();
            Notify(WIM_DATA, reinterpret_cast<DWORD_PTR>(h));
            lk.lock();
            busy_ = false;
            cv_.notify_all();
        }
    }

    std::unique_ptr<PcmSource> source_;
    PcmFormat format_;
    DWORD_PTR callback_;
    DWORD_PTR instance_;
    DWORD kind_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<WAVEHDR*> queue_;
    bool started_ = false;
    bool busy_ = false;  // a buffer is being filled or returned
    bool quit_ = false;
    std::thread thread_;
};

std::mutex g_devicesLock;
std::set<WaveInDevice*>& Devices() {
    static auto* s = new std::set<WaveInDevice*>;
    return *s;
}

WaveInDevice* Find(HWAVEIN h) {
    std::lock_guard<std::mutex> g(g_devicesLock);
    auto* d = reinterpret_cast<WaveInDevice*>(h);
    return Devices().count(d) ? d : nullptr;
}

bool ValidHeader(LPWAVEHDR h, UINT cb) { return h && cb >= sizeof(WAVEHDR); }

}  // namespace
}  // namespace zyv::wavein


UINT WINAPI waveInGetNumDevs() { return 1; }

MMRESULT WINAPI waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                           DWORD_PTR dwInstance, DWORD fdwOpen) {
    if (uDeviceID != WAVE_MAPPER && uDeviceID != 0) return MMSYSERR_BADDEVICEID;
    if (!pwfx) return MMSYSERR_INVALPARAM;
    DWORD kind = fdwOpen & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) return MMSYSERR_NOTSUPPORTED;
    zyv::audio::PcmFormat f{pwfx->nChannels, pwfx->nSamplesPerSec, pwfx->wBitsPerSample};
    if (pwfx->wFormatTag != WAVE_FORMAT_PCM || !zyv::audio::PcmFormatSupported(f) ||
        pwfx->nBlockAlign != f.FrameBytes())
        return WAVERR_BADFORMAT;
    if (fdwOpen & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
    if (!phwi) return MMSYSERR_INVALPARAM;
    auto source = zyv::audio::OpenPcmSource(f);
    if (!source) return MMSYSERR_ALLOCATED;
    auto* d = new zyv::wavein::WaveInDevice(std::move(source), f, dwCallback, dwInstance, kind);
    {
        std::lock_guard<std::mutex> g(zyv::wavein::g_devicesLock);
        zyv::wavein::Devices().insert(d);
    }
    d->Begin();
    *phwi = d->Handle();
    d->Notify(WIM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInClose(HWAVEIN hwi) {
    zyv::wavein::WaveInDevice* d = zyv::wavein::Find(hwi);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!d->Idle()) return WAVERR_STILLPLAYING;
    {
        std::lock_guard<std::mutex> g(zyv::wavein::g_devicesLock);
        zyv::wavein::Devices().erase(d);
    }
    d->End();
    d->Notify(WIM_CLOSE, 0);
    delete d;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    if (!zyv::wavein::Find(hwi)) return MMSYSERR_INVALHANDLE;
    if (!zyv::wavein::ValidHeader(pwh, cbwh) || !pwh->lpData) return MMSYSERR_INVALPARAM;
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    if (!zyv::wavein::Find(hwi)) return MMSYSERR_INVALHANDLE;
    if (!zyv::wavein::ValidHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    zyv::wavein::WaveInDevice* d = zyv::wavein::Find(hwi);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!zyv::wavein::ValidHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    return d->Add(pwh);
}

MMRESULT WINAPI waveInStart(HWAVEIN hwi) {
    zyv::wavein::WaveInDevice* d = zyv::wavein::Find(hwi);
    if (!d) return MMSYSERR_INVALHANDLE;
    d->Start();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInStop(HWAVEIN hwi) {
    zyv::wavein::WaveInDevice* d = zyv::wavein::Find(hwi);
    if (!d) return MMSYSERR_INVALHANDLE;
    d->Stop();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInReset(HWAVEIN hwi) {
    zyv::wavein::WaveInDevice* d = zyv::wavein::Find(hwi);
    if (!d) return MMSYSERR_INVALHANDLE;
    d->Reset();
    return MMSYSERR_NOERROR;
}

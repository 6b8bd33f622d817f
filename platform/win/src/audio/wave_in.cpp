// Wave-in devices: the added buffers filled in order by one thread per device.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "wave_device.h"

namespace zyv::wavein {
namespace {

using zyv::audio::PcmSource;

// Callers add buffers and start or stop the device, while its own thread fills the front buffer in
// Run. The mutex guards the queue and the flags, but is released during Read and during callbacks,
// with busy_ marking that time. The buffers stay the caller's and must live until they are
// returned.
class WaveInDevice {
public:
    WaveInDevice(std::unique_ptr<PcmSource> source, const zyv::audio::WaveCallback<HWAVEIN>& callback)
        : source_(std::move(source)), callback_(callback) {}

    HWAVEIN Handle() { return reinterpret_cast<HWAVEIN>(this); }

    void Begin() {
        thread_ = std::thread([this] { Run(); });
    }

    void Notify(UINT msg, DWORD_PTR p1) { callback_.Notify(Handle(), msg, p1); }

    MMRESULT Add(WAVEHDR* h) {
        std::lock_guard<std::mutex> g(m_);
        if (MMRESULT r = zyv::audio::EnterWaveQueue(h)) return r;
        // A buffer that Reset hands back unfilled then reports zero bytes.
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
        // started_ is cleared first, so Run cannot take up another buffer once Cancel has ended
        // its Read. Waiting releases the mutex, which Run needs to finish. As Run clears busy_
        // only after the callback, Stop must not be called from WIM_DATA.
        source_->Cancel();
        cv_.wait(lk, [&] { return !busy_; });
        // The cancel lasts until this call; without it the reads after the next Start would return
        // nothing.
        source_->Resume();
    }

    void Reset() {
        // Stopping first lets Run return a partly filled buffer with its data, ahead of the
        // untouched ones returned below.
        Stop();
        std::deque<WAVEHDR*> returned;
        {
            std::lock_guard<std::mutex> g(m_);
            returned.swap(queue_);
            for (WAVEHDR* h : returned) zyv::audio::LeaveWaveQueue(h);
        }
        // Called without the lock and after the flags are updated, so the callback may add the
        // same buffer again.
        for (WAVEHDR* h : returned) Notify(WIM_DATA, reinterpret_cast<DWORD_PTR>(h));
    }

    bool Idle() {
        std::lock_guard<std::mutex> g(m_);
        // Run takes a buffer off the queue before its callback, so an empty queue alone does not
        // mean the device is done.
        return queue_.empty() && !busy_;
    }

    // Cancels no Read, and so relies on waveInClose having found the device idle. The join must
    // come before the delete, since destroying a running std::thread ends the program.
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
            // The buffer stays at the front while it is filled without the lock. Add only appends
            // and Reset waits for busy_ to clear, so pop_front below removes this same buffer.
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
            zyv::audio::LeaveWaveQueue(h);
            lk.unlock();
            Notify(WIM_DATA, reinterpret_cast<DWORD_PTR>(h));
            lk.lock();
            // Cleared only after the callback, so that Stop returns with no WIM_DATA still
            // running.
            busy_ = false;
            cv_.notify_all();
        }
    }

    std::unique_ptr<PcmSource> source_;
    zyv::audio::WaveCallback<HWAVEIN> callback_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<WAVEHDR*> queue_;
    bool started_ = false;
    bool busy_ = false;  // a buffer is being filled or returned
    bool quit_ = false;
    std::thread thread_;
};

// Allocated once and never freed, so it is not destroyed at exit while calls may still look up
// handles.
zyv::audio::DeviceSet<WaveInDevice>& Devices() {
    static auto* s = new zyv::audio::DeviceSet<WaveInDevice>;
    return *s;
}

}  // namespace
}  // namespace zyv::wavein

namespace {
zyv::wavein::WaveInDevice* FindInput(HWAVEIN h) { return zyv::wavein::Devices().Find(h); }
}  // namespace

UINT WINAPI waveInGetNumDevs() { return 1; }

MMRESULT WINAPI waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                           DWORD_PTR dwInstance, DWORD fdwOpen) {
    zyv::audio::PcmFormat f;
    if (MMRESULT r = zyv::audio::CheckWaveOpen(uDeviceID, pwfx, fdwOpen, &f)) return r;
    // A query ends before phwi is tested, so it may pass null there.
    if (fdwOpen & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
    if (!phwi) return MMSYSERR_INVALPARAM;
    auto source = zyv::audio::OpenPcmSource(f);
    if (!source) return MMSYSERR_ALLOCATED;
    auto* d = new zyv::wavein::WaveInDevice(std::move(source), {dwCallback, dwInstance, fdwOpen & CALLBACK_TYPEMASK});
    zyv::wavein::Devices().Add(d);
    d->Begin();
    *phwi = d->Handle();
    // Runs on the opening thread once the handle is stored, so the callback can already use it.
    // Nothing is recorded until waveInStart.
    d->Notify(WIM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInClose(HWAVEIN hwi) {
    zyv::wavein::WaveInDevice* d = FindInput(hwi);
    if (!d) return MMSYSERR_INVALHANDLE;
    // Buffers still queued, even on a stopped device, refuse the close; waveInReset returns them
    // first.
    if (!d->Idle()) return WAVERR_STILLPLAYING;
    // Out of the set first, so new calls with this handle fail. WIM_CLOSE follows the join, which
    // puts it after the device thread's last callback, and precedes the delete because the
    // callback is stored in the device.
    zyv::wavein::Devices().Remove(d);
    d->End();
    d->Notify(WIM_CLOSE, 0);
    delete d;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    return zyv::audio::PrepareWaveHeader(FindInput(hwi) != nullptr, pwh, cbwh);
}

MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    return zyv::audio::UnprepareWaveHeader(FindInput(hwi) != nullptr, pwh, cbwh);
}

MMRESULT WINAPI waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    zyv::wavein::WaveInDevice* d = FindInput(hwi);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!zyv::audio::ValidWaveHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    return d->Add(pwh);
}

MMRESULT WINAPI waveInStart(HWAVEIN hwi) {
    zyv::wavein::WaveInDevice* d = FindInput(hwi);
    if (!d) return MMSYSERR_INVALHANDLE;
    d->Start();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInStop(HWAVEIN hwi) {
    zyv::wavein::WaveInDevice* d = FindInput(hwi);
    if (!d) return MMSYSERR_INVALHANDLE;
    // Buffers not yet begun stay queued for the next waveInStart; waveInReset returns them
    // instead.
    d->Stop();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInReset(HWAVEIN hwi) {
    zyv::wavein::WaveInDevice* d = FindInput(hwi);
    if (!d) return MMSYSERR_INVALHANDLE;
    d->Reset();
    return MMSYSERR_NOERROR;
}

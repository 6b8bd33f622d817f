// What the wave-out and wave-in devices share: the set of open devices
// behind their handles, the completion callback, the checks of an open and
// the headers' flags.
#pragma once

#include <mutex>
#include <set>

#include "pcm_sink.h"
#include "win/mmsystem.h"

namespace zyv::audio {

// The open devices of one kind; a handle is its device's address.
template <class Device>
class DeviceSet {
public:
    void Add(Device* d) {
        std::lock_guard<std::mutex> g(m_);
        devices_.insert(d);
    }
    void Remove(Device* d) {
        std::lock_guard<std::mutex> g(m_);
        devices_.erase(d);
    }
    // The device of a handle, or null for one that is not (or no longer) open.
    template <class Handle>
    Device* Find(Handle h) {
        std::lock_guard<std::mutex> g(m_);
        auto* d = reinterpret_cast<Device*>(h);
        return devices_.count(d) ? d : nullptr;
    }

private:
    std::mutex m_;
    std::set<Device*> devices_;
};

// The callback a device was opened with (CALLBACK_FUNCTION or none).
template <class Handle>
struct WaveCallback {
    DWORD_PTR function = 0;
    DWORD_PTR instance = 0;
    DWORD kind = CALLBACK_NULL;
    void Notify(Handle h, UINT msg, DWORD_PTR p1) const {
        typedef void(CALLBACK * Function)(Handle, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);
        if (kind == CALLBACK_FUNCTION && function) reinterpret_cast<Function>(function)(h, msg, instance, p1, 0);
    }
};

// The checks of waveOutOpen and waveInOpen: the device, the callback kind
// and the PCM format (stored in *format). A query stops after these.
inline MMRESULT CheckWaveOpen(UINT deviceId, LPCWAVEFORMATEX pwfx, DWORD fdwOpen, PcmFormat* format) {
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    if (!pwfx) return MMSYSERR_INVALPARAM;
    const DWORD kind = fdwOpen & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION)
        return MMSYSERR_NOTSUPPORTED;  // window, thread and event callbacks are not offered here
    PcmFormat f{pwfx->nChannels, pwfx->nSamplesPerSec, pwfx->wBitsPerSample};
    if (pwfx->wFormatTag != WAVE_FORMAT_PCM || !PcmFormatSupported(f) || pwfx->nBlockAlign != f.FrameBytes())
        return WAVERR_BADFORMAT;
    *format = f;
    return MMSYSERR_NOERROR;
}

inline bool ValidWaveHeader(LPWAVEHDR h, UINT cb) { return h && cb >= sizeof(WAVEHDR); }

inline MMRESULT PrepareWaveHeader(bool open, LPWAVEHDR h, UINT cb) {
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!ValidWaveHeader(h, cb) || !h->lpData) return MMSYSERR_INVALPARAM;
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

inline MMRESULT UnprepareWaveHeader(bool open, LPWAVEHDR h, UINT cb) {
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!ValidWaveHeader(h, cb)) return MMSYSERR_INVALPARAM;
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// A header entering a device's queue: prepared and not queued already.
inline MMRESULT EnterWaveQueue(WAVEHDR* h) {
    if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    return MMSYSERR_NOERROR;
}

// A header leaving it, done.
inline void LeaveWaveQueue(WAVEHDR* h) { h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE; }

}  // namespace zyv::audio

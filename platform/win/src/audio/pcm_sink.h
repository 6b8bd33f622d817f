// Where the audio outputs of platform/win play their samples, and where its
// audio inputs take them from: ALSA's default device or the null device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "win/types.h"

namespace zyv::audio {

struct PcmFormat {
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;
    size_t FrameBytes() const { return size_t(channels) * (bits / 8); }
    size_t BytesPerSecond() const { return FrameBytes() * rate; }
};

// PCM formats an output accepts: 8/16/24/32 bits, 1 to 8 channels, 1 kHz to 384 kHz.
bool PcmFormatSupported(const PcmFormat& f);

class PcmSink {
public:
    virtual ~PcmSink() = default;
    // Plays the bytes (whole frames) and returns when the device took them.
    // False when Cancel cut the block short.
    virtual bool Play(const uint8_t* data, size_t bytes) = 0;
    // From any thread: a Play in progress returns soon, and later ones at once,
    // until Resume. What the device holds but has not played is dropped.
    virtual void Cancel() = 0;
    virtual void Resume() = 0;
    // The output volume set on the device (low word left, high word right).
    virtual void SetVolume(DWORD volume) = 0;
};

// A capture device: whole frames of the opened format, in recording order.
class PcmSource {
public:
    virtual ~PcmSource() = default;
    // Fills the buffer and returns its size, or returns early with the
    // bytes taken so far (whole frames) once Cancel is called.
    virtual size_t Read(uint8_t* data, size_t bytes) = 0;
    // From any thread: a Read in progress returns soon, and later ones at
    // once, until Resume.
    virtual void Cancel() = 0;
    virtual void Resume() = 0;
};

// Opens an input of the given format, chosen as the outputs are; null when
// no device takes it.
std::unique_ptr<PcmSource> OpenPcmSource(const PcmFormat& f);
std::unique_ptr<PcmSource> OpenNullSource(const PcmFormat& f);
std::unique_ptr<PcmSource> OpenAlsaSource(const PcmFormat& f);

// Opens an output of the given format; null when no device takes it.
std::unique_ptr<PcmSink> OpenPcmSink(const PcmFormat& f);

// The two devices.
std::unique_ptr<PcmSink> OpenNullSink(const PcmFormat& f);
std::unique_ptr<PcmSink> OpenAlsaSink(const PcmFormat& f);
bool AlsaUsable();

}  // namespace zyv::audio

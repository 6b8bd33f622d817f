// CWaveOutRenderer: PCM blocks into a fixed ring of wave headers; a block that
// finds no free slot is dropped, so a producer that outruns the device loses
// sound instead of waiting.
#include <cstring>

#include "corrimat/Axis_Decoder.h"

// The sample buffers are allocated once and keep their addresses for the object's life, since a
// queued header points the device at them until the block is done.
CWaveOutRenderer::CWaveOutRenderer() {
    slots_ = new Slot[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        std::memset(&slots_[i].header, 0, sizeof(WAVEHDR));
        slots_[i].header.lpData = new char[kSlotBytes]();
        slots_[i].inUse = 0;
    }
}

CWaveOutRenderer::~CWaveOutRenderer() {
    // The device must let go of the buffers before they are deleted.
    End();
    for (int i = 0; i < kSlots; ++i) delete[] slots_[i].header.lpData;
    delete[] slots_;
}

// Called by the wave device; instance is the this pointer given to waveOutOpen and p1 the finished
// header. It takes no lock_, because End holds that lock while waveOutReset hands queued blocks
// back through here.
void CALLBACK CWaveOutRenderer::Done(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    if (msg != WOM_DONE) return;
    auto* self = reinterpret_cast<CWaveOutRenderer*>(instance);
    auto* hdr = reinterpret_cast<WAVEHDR*>(p1);
    for (int i = 0; i < self->count_; ++i)
        if (&self->slots_[i].header == hdr) {
            self->slots_[i].inUse = 0;
            break;
        }
}

int CWaveOutRenderer::Begin(DWORD samplesPerSec, WORD bitsPerSample, int channels) {
    // Must run before lock_ is taken below: End locks the same non-recursive mutex.
    End();
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(channels);
    f.nSamplesPerSec = samplesPerSec;
    f.wBitsPerSample = bitsPerSample;
    // 16 bits and 2 channels give 16 / 8 * 2 = 4 bytes per sample frame, so 8000 frames a second
    // make 32000 bytes.
    f.nBlockAlign = WORD(bitsPerSample / 8 * channels);
    f.nAvgBytesPerSec = samplesPerSec * f.nBlockAlign;
    f.cbSize = 0;
    std::lock_guard<std::mutex> g(lock_);
    format_ = f;
    HWAVEOUT h = nullptr;
    if (waveOutOpen(&h, deviceId_, &format_, DWORD_PTR(&Done), DWORD_PTR(this), CALLBACK_FUNCTION) == MMSYSERR_NOERROR)
        device_ = h;
    return 1;
}

void CWaveOutRenderer::End() {
    std::lock_guard<std::mutex> g(lock_);
    if (device_) {
        // Queued headers can be neither unprepared nor closed over, so the reset comes first.
        if (waveOutReset(device_) == MMSYSERR_NOERROR) {
            for (int i = 0; i < count_; ++i) waveOutUnprepareHeader(device_, &slots_[i].header, sizeof(WAVEHDR));
            waveOutClose(device_);
            device_ = nullptr;
        }
    }
    next_ = 0;
}

void CWaveOutRenderer::Write(const void* pcm, DWORD length) {
    std::lock_guard<std::mutex> g(lock_);
    if (!device_ || !slots_ || count_ <= 0 || !pcm || length > kSlotBytes) return;
    Slot& s = slots_[next_];
    // Slots fill in ring order, so this is the oldest one; next_ stays put and the next call tries
    // it again.
    if (s.inUse) return;
    next_ = (next_ + 1) % count_;
    // Marked before the write, as Done may clear it before waveOutWrite returns.
    s.inUse = 1;
    s.header.dwBufferLength = length;
    s.header.dwFlags = 0;
    std::memcpy(s.header.lpData, pcm, length);
    if (waveOutPrepareHeader(device_, &s.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        return;  // stays in use: no completion will come for it
    if (waveOutWrite(device_, &s.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) s.inUse = 0;
}

void CWaveOutRenderer::SetVolume(DWORD percent) {
    HWAVEOUT h = device_;
    if (!h) return;
    if (percent > 100) percent = 100;
    // The low word is the left channel, the high word the right: 50 percent gives 32767, or
    // 0x7FFF7FFF for both. The cap at 100 keeps the value within 16 bits.
    DWORD v = percent * 65535 / 100;
    waveOutSetVolume(h, v | (v << 16));
}

int CAxis_Decoder::BeginAudioRender(DWORD samplesPerSec, WORD bitsPerSample, int channels) {
    return renderer_.Begin(samplesPerSec, bitsPerSample, channels);
}
void CAxis_Decoder::EndAudioRender() { renderer_.End(); }
void CAxis_Decoder::SetBuffer(void* pcm, DWORD length) { renderer_.Write(pcm, length); }
void CAxis_Decoder::SetVolume(DWORD percent) { renderer_.SetVolume(percent); }

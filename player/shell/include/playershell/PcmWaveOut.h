// Recorded sound out of the view: 8000 Hz mono 16-bit PCM through the wave
// output device in four buffers of 16384 bytes used in turn. A block longer
// than a buffer is played as several; a buffer the device still plays when
// its turn comes is waited for (a bounded wait) and, when it stays busy, the
// rest of the block is left out, so a buffer is never refilled while the
// device owns it.
#pragma once

#include <win/mmsystem.h>
#include <win/types.h>

class CPcmWaveOut {
public:
    static constexpr int kBuffers = 4;
    static constexpr DWORD kBufferSize = 16384;

    CPcmWaveOut() = default;
    virtual ~CPcmWaveOut();
    CPcmWaveOut(const CPcmWaveOut&) = delete;
    CPcmWaveOut& operator=(const CPcmWaveOut&) = delete;

    bool Open(int userValue);
    // Plays a block; returns the index of the last buffer used plus 1 (1..4),
    // 0 when nothing was queued.
    int Write(const BYTE* pcm, DWORD length);
    void Close();
    // The volume of the sound heard, 0 to 100.
    void SetVolume(int volume);
    bool IsOpen() const { return m_hWave != nullptr; }
    int NextIndex() const { return m_nNext; }
    // The longest wait for a busy buffer (1000 ms; tests shorten it).
    void SetRefillWait(DWORD ms) { m_nRefillWaitMs = ms; }

private:
    bool TakeBuffer(int index);
    int m_nUser = 0;
    HWAVEOUT m_hWave = nullptr;
    WAVEHDR m_headers[kBuffers] = {};
    BYTE* m_data[kBuffers] = {};
    WAVEFORMATEX m_format{};
    DWORD m_nBufferSize = 0;
    int m_nNext = 0;
    DWORD m_nRefillWaitMs = 1000;
};

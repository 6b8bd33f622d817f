// The view's PCM wave output.
#include <playershell/PcmWaveOut.h>

#include <playeradapters/DebugTrace.h>
#include <win/thread.h>
#include <win/time.h>

#include <cstring>

namespace {
CDebugTrace s_trace;
}

CPcmWaveOut::~CPcmWaveOut() { Close(); }

// Closes first, so a repeated call does not leak the old buffers or handle. On failure the buffers
// stay allocated until the next Close, while the null handle makes Write and SetVolume do nothing.
bool CPcmWaveOut::Open(int userValue) {
    Close();
    m_nUser = userValue;
    m_nBufferSize = kBufferSize;
    m_nNext = 0;
    m_format = WAVEFORMATEX{};
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = 1;
    m_format.nSamplesPerSec = 8000;
    m_format.wBitsPerSample = 16;
    m_format.nBlockAlign = 2;
    // Must equal rate times block size: 8000 samples of 2 bytes give 16000.
    m_format.nAvgBytesPerSec = 16000;
    for (int i = 0; i < kBuffers; ++i) {
        m_data[i] = new BYTE[kBufferSize]();
        m_headers[i] = WAVEHDR{};
        m_headers[i].lpData = reinterpret_cast<LPSTR>(m_data[i]);
        m_headers[i].dwBufferLength = kBufferSize;
    }
    // With CALLBACK_NULL no completion message arrives, so TakeBuffer has to poll the header
    // flags.
    if (waveOutOpen(&m_hWave, WAVE_MAPPER, &m_format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        m_hWave = nullptr;
        CDebugTrace::Trace(s_trace, "waveOutOpen Failed!");
        return false;
    }
    return true;
}

// Waits until the driver has finished with a buffer, then unprepares it so it can be refilled.
// False means the wait ran out and the buffer still belongs to the driver. A header not yet
// prepared passes at once.
bool CPcmWaveOut::TakeBuffer(int index) {
    WAVEHDR& h = m_headers[index];
    if (h.dwFlags & WHDR_PREPARED) {
        const DWORD start = GetTickCount();
        while ((h.dwFlags & WHDR_INQUEUE) && !(h.dwFlags & WHDR_DONE)) {
            if (GetTickCount() - start >= m_nRefillWaitMs) return false;
            Sleep(5);
        }
        waveOutUnprepareHeader(m_hWave, &h, sizeof h);
    }
    return true;
}

// Splits the data over the ring of buffers and returns the one-based index of the last one queued,
// or 0 if none was. A timeout drops the rest but keeps what was queued.
int CPcmWaveOut::Write(const BYTE* pcm, DWORD length) {
    if (!m_hWave || !pcm || !m_data[0]) return 0;
    int last = 0;
    for (DWORD done = 0; done < length;) {
        const int index = m_nNext;
        if (!TakeBuffer(index)) {
            CDebugTrace::Trace(s_trace, "Wave buffer %d still playing: %u bytes left out.", index,
                               (unsigned)(length - done));
            break;
        }
        const DWORD n = length - done < m_nBufferSize ? length - done : m_nBufferSize;
        WAVEHDR& h = m_headers[index];
        std::memcpy(m_data[index], pcm + done, n);
        h.dwBufferLength = n;
        // Clears the old WHDR_DONE, since waveOutPrepareHeader expects zeroed flags.
        h.dwFlags = 0;
        waveOutPrepareHeader(m_hWave, &h, sizeof h);
        waveOutWrite(m_hWave, &h, sizeof h);
        m_nNext = (index + 1) % kBuffers;
        last = index + 1;
        done += n;
    }
    return last;
}

void CPcmWaveOut::SetVolume(int volume) {
    if (!m_hWave || volume < 0 || volume > 100) return;
    // Scales 0..100 to 0..0xFFFF: 50 gives 32767. The same level then goes into the low word
    // (left) and the high word (right).
    const DWORD level = static_cast<DWORD>(volume) * 0xFFFF / 100;
    waveOutSetVolume(m_hWave, level | (level << 16));
}

void CPcmWaveOut::Close() {
    m_format = WAVEFORMATEX{};
    if (m_hWave) {
        // Takes queued buffers back from the driver; without it they could not be unprepared, and
        // the deletes below would free memory still being played.
        waveOutReset(m_hWave);
        for (WAVEHDR& h : m_headers)
            if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(m_hWave, &h, sizeof h);
        waveOutClose(m_hWave);
        m_hWave = nullptr;
    }
    for (int i = 0; i < kBuffers; ++i) {
        delete[] m_data[i];
        m_data[i] = nullptr;
        m_headers[i] = WAVEHDR{};
    }
}

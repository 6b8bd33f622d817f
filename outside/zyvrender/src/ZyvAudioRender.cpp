/*
 * Feeds sound to the output device: Open prepares the blocks once, Write fills them in ring order,
 * and the device's callback marks them free again. The callback shares only the busy flags and
 * takes no lock, while m_lock keeps Open, Close and Write apart. Samples are accepted only between
 * a successful Open and the next Close.
 */
#include "zyvrender/ZyvAudioRender.h"

#include <algorithm>
#include <cstring>

CZyvAudioRender::~CZyvAudioRender() { Close(); }

void CALLBACK CZyvAudioRender::Done(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (msg != WOM_DONE) return;
    auto* h = reinterpret_cast<WAVEHDR*>(param1);
    // Open stored the block's address in dwUser.
    auto* b = reinterpret_cast<Block*>(h->dwUser);
    (void)instance;
    if (b) b->busy = false;
}

BOOL CZyvAudioRender::Open(DWORD samplesPerSec, WORD bitsPerSample, WORD channels) {
    // Done before m_lock is taken, since Close locks it too and std::mutex is not recursive.
    Close();
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = samplesPerSec;
    f.wBitsPerSample = bitsPerSample;
    f.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    f.nAvgBytesPerSec = samplesPerSec * f.nBlockAlign;
    std::lock_guard<std::mutex> g(m_lock);
    if (waveOutOpen(&m_hOut, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Done), reinterpret_cast<DWORD_PTR>(this),
                    CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        m_hOut = nullptr;
        return FALSE;
    }
    for (Block& b : m_blocks) {
        b.bytes.resize(kBlockBytes);
        b.header = WAVEHDR{};
        b.header.lpData = b.bytes.data();
        b.header.dwBufferLength = kBlockBytes;
        b.header.dwUser = reinterpret_cast<DWORD_PTR>(&b);
        b.busy = false;
        waveOutPrepareHeader(m_hOut, &b.header, sizeof(WAVEHDR));
    }
    m_nNext = 0;
    return TRUE;
}

void CZyvAudioRender::Close() {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_hOut) return;
    // Hands queued blocks back first; a header still queued cannot be unprepared.
    waveOutReset(m_hOut);
    for (Block& b : m_blocks) waveOutUnprepareHeader(m_hOut, &b.header, sizeof(WAVEHDR));
    waveOutClose(m_hOut);
    m_hOut = nullptr;
}

BOOL CZyvAudioRender::Write(const void* pcm, int size) {
    if (!pcm || size <= 0) return FALSE;
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_hOut) {
        m_nDropped += static_cast<DWORD>(size);
        return FALSE;
    }
    const char* p = static_cast<const char*>(pcm);
    BOOL all = TRUE;
    while (size > 0) {
        Block& b = m_blocks[m_nNext];
        // 20000 bytes go out as 8192, 8192 and 3616.
        const DWORD n = std::min<DWORD>(static_cast<DWORD>(size), kBlockBytes);
        if (b.busy) {
            // Every block still playing: this sound goes.
            m_nDropped += static_cast<DWORD>(size);
            // Blocks queued earlier in this call still play; only the remainder counts as dropped.
            all = FALSE;
            break;
        }
        std::memcpy(b.bytes.data(), p, n);
        b.header.dwBufferLength = n;
        // Set before the hand-over: Done may run before waveOutWrite returns, and a later store
        // would leave the block busy for good.
        b.busy = true;
        if (waveOutWrite(m_hOut, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            b.busy = false;
            m_nDropped += static_cast<DWORD>(size);
            all = FALSE;
            break;
        }
        m_nNext = (m_nNext + 1) % kBlocks;
        p += n;
        size -= static_cast<int>(n);
    }
    return all;
}

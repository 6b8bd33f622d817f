#include <playeradapters/RuvoroAudio.h>

#include <corrimat/Axis_Decoder.h>
#include <zyvcommon/Console.h>

#include <win/thread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

// ---- the HiSilicon voice kit ------------------------------------------------------------

namespace {
// The kit is not here: nothing decodes.
class CAbsentHiVoiceKit : public IHiVoiceKit {
public:
    int DecReset(HI_VOICE_DEC_STATE*, int) override { return -1; }
    int DecodeFrame(HI_VOICE_DEC_STATE*, const BYTE*, short*, int* samples) override {
        if (samples) *samples = 0;
        return -1;
    }
};
CAbsentHiVoiceKit g_absentKit;
std::atomic<IHiVoiceKit*> g_kit{nullptr};
// The one decoder state of the program, shared by every player: decoding
// from two players at once goes one after the other.
std::mutex g_hiVoiceLock;
HI_VOICE_DEC_STATE g_hiVoiceState;
IHiVoiceKit* Kit() {
    IHiVoiceKit* k = g_kit.load();
    return k ? k : &g_absentKit;
}
}  // namespace

IHiVoiceKit* SetHiVoiceKit(IHiVoiceKit* kit) { return g_kit.exchange(kit); }
int HI_VOICE_DecReset(HI_VOICE_DEC_STATE* state, int mode) { return Kit()->DecReset(state, mode); }
int HI_VOICE_DecodeFrame(HI_VOICE_DEC_STATE* state, const BYTE* frame, short* out, int* samples) {
    return Kit()->DecodeFrame(state, frame, out, samples);
}

// ---- SoundOut -----------------------------------------------------------------------------

namespace {
constexpr int kPrimedBuffers = 6;
constexpr UINT kDoneMessage = MM_WOM_DONE;
}  // namespace

SoundOut::SoundOut() {
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = 1;
    m_format.nSamplesPerSec = 8000;
    m_format.wBitsPerSample = 16;
    m_format.nBlockAlign = 2;
    m_format.nAvgBytesPerSec = 16000;
    m_format.cbSize = 0;
    CreateThread();
}

SoundOut::~SoundOut() {
    Stop();
    // The returned buffers are freed on the thread; a bounded wait for them.
    for (int i = 0; i < 300 && m_nPending.load() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    DestroyThread();
    std::lock_guard<std::mutex> g(m_deviceLock);
    if (m_hWaveOut) {
        waveOutReset(m_hWaveOut);
        waveOutClose(m_hWaveOut);
        m_hWaveOut = nullptr;
    }
}

void SoundOut::SetChannels(WORD channels) {
    m_format.nChannels = channels;
    m_format.nBlockAlign = static_cast<WORD>(channels * m_format.wBitsPerSample / 8);
    m_format.nAvgBytesPerSec = m_format.wBitsPerSample / 8 * m_format.nSamplesPerSec;
}
void SoundOut::SetBitsPerSample(WORD bits) {
    m_format.wBitsPerSample = bits;
    SetChannels(m_format.nChannels);
}
void SoundOut::SetSamplesPerSec(DWORD rate) {
    m_format.nSamplesPerSec = rate;
    SetChannels(m_format.nChannels);
}

bool SoundOut::IsDeviceOpen() const {
    std::lock_guard<std::mutex> g(m_deviceLock);
    return m_hWaveOut != nullptr;
}

void CALLBACK SoundOut::DeviceCallback(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    // The device's thread: the returned buffer is handled on SoundOut's own.
    if (msg == WOM_DONE)
        reinterpret_cast<SoundOut*>(instance)->PostMessageA(kDoneMessage, 0, static_cast<LPARAM>(p1));
}

bool SoundOut::Queue(BYTE* area, DWORD room) {
    SOUND_BUFFER b{area, room, 0};
    if (!m_fill(m_pUser, &b) || b.dwLength == 0) return false;
    auto* h = new WAVEHDR{};
    h->lpData = reinterpret_cast<LPSTR>(area);
    h->dwBufferLength = std::min(b.dwLength, room);
    h->dwUser = room;
    std::lock_guard<std::mutex> g(m_deviceLock);
    if (!m_hWaveOut || waveOutPrepareHeader(m_hWaveOut, h, sizeof *h) != MMSYSERR_NOERROR) {
        delete h;
        return false;
    }
    ++m_nPending;
    if (waveOutWrite(m_hWaveOut, h, sizeof *h) != MMSYSERR_NOERROR) {
        --m_nPending;
        waveOutUnprepareHeader(m_hWaveOut, h, sizeof *h);
        delete h;
        return false;
    }
    return true;
}

BOOL SoundOut::Start(const WAVEFORMATEX* format) {
    std::lock_guard<std::mutex> starting(m_startLock);
    if (m_bRunning || !m_fill || !m_pUser) return FALSE;
    if (m_nPending.load() > 0 || IsDeviceOpen()) return FALSE;  // the last run still drains
    if (format) m_format = *format;
    {
        std::lock_guard<std::mutex> g(m_deviceLock);
        if (waveOutOpen(&m_hWaveOut, WAVE_MAPPER, &m_format, reinterpret_cast<DWORD_PTR>(&DeviceCallback),
                        reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
            m_hWaveOut = nullptr;
            // The sound thread shows no box of its own: it would hold the stream.
            CConsole::Trace("in start() error\n");
            return FALSE;
        }
    }
    m_bRunning = true;
    const DWORD bytes = BufferBytes();
    for (int i = 0; i < kPrimedBuffers; ++i) {
        BYTE* area = new BYTE[bytes];
        if (!Queue(area, bytes)) delete[] area;
    }
    if (m_nPending.load() == 0) {
        // Nothing went out: nothing will come back to close the device.
        m_bRunning = false;
        std::lock_guard<std::mutex> g(m_deviceLock);
        waveOutClose(m_hWaveOut);
        m_hWaveOut = nullptr;
        return FALSE;
    }
    return TRUE;
}

void SoundOut::Stop() {
    std::lock_guard<std::mutex> starting(m_startLock);
    if (!m_bRunning.exchange(false)) return;
    // Under the device lock: the sound thread closes the device once the
    // last buffer is back, and the reset must not meet a closed device. The
    // device's callback only posts to the sound thread, so nothing waits on
    // this lock from inside the reset.
    std::lock_guard<std::mutex> g(m_deviceLock);
    if (m_hWaveOut && waveOutReset(m_hWaveOut) != MMSYSERR_NOERROR) CConsole::Trace("in stop() Error\n");
}

void SoundOut::OnMessage(UINT message, WPARAM, LPARAM lParam) {
    if (message == kDoneMessage) OnBufferDone(reinterpret_cast<WAVEHDR*>(lParam));
}

void SoundOut::OnBufferDone(WAVEHDR* h) {
    if (!h) return;
    if (m_nPending.load() == 0 && !m_bRunning) return;
    {
        std::lock_guard<std::mutex> g(m_deviceLock);
        if (!m_hWaveOut || waveOutUnprepareHeader(m_hWaveOut, h, sizeof *h) != MMSYSERR_NOERROR) return;
    }
    BYTE* area = reinterpret_cast<BYTE*>(h->lpData);
    const DWORD room = static_cast<DWORD>(h->dwUser);
    delete h;
    --m_nPending;
    if (m_bRunning && Queue(area, room)) return;
    delete[] area;
    if (!m_bRunning && m_nPending.load() == 0) {
        std::lock_guard<std::mutex> g(m_deviceLock);
        if (m_hWaveOut) waveOutClose(m_hWaveOut);
        m_hWaveOut = nullptr;
    }
}

// ---- CRuvoroAudioPlayer ----------------------------------------------------------------------

CRuvoroAudioPlayer::CRuvoroAudioPlayer()
    : m_pG726(std::make_unique<CAxis_Decoder>()), m_pcm(kPcmBufferBytes), m_packed(kMaxG726Piece) {
    m_bEnabled = true;
    m_out.SetCallback(&CRuvoroAudioPlayer::Fill, this);
    m_out.SetBitsPerSample(16);
    m_out.SetChannels(1);
    m_out.SetSamplesPerSec(8000);
    m_out.SetBufferFrames(80000);
    std::lock_guard<std::mutex> g(g_hiVoiceLock);
    HI_VOICE_DecReset(&g_hiVoiceState, HI_VOICE_RESET_MODE);
}

CRuvoroAudioPlayer::~CRuvoroAudioPlayer() {
    m_bEnabled = false;
    Stop();
    m_out.Stop();
}

int CRuvoroAudioPlayer::GetQueuedCount() {
    std::lock_guard<std::mutex> g(m_lock);
    return static_cast<int>(m_queue.size());
}

int CRuvoroAudioPlayer::DecodeG726(const BYTE* data, DWORD length, short* out, int room) {
    if (!data || !out || length == 0 || length > kMaxG726Piece) return 0;
    const DWORD samples = length * 8 / 3;
    // The codes, least significant bits first in every group of three bytes,
    // repacked most significant bits first for the standard decoder.
    std::memset(m_packed.data(), 0, length);
    for (DWORD k = 0; k < samples; ++k) {
        const DWORD bit = k * 3;
        unsigned code = 0;
        for (int b = 0; b < 3; ++b) {
            const DWORD at = bit + DWORD(b);
            code |= ((data[at / 8] >> (at % 8)) & 1u) << b;
        }
        for (int b = 0; b < 3; ++b) {
            const DWORD at = bit + DWORD(b);
            if (code & (4u >> b)) m_packed[at / 8] |= BYTE(0x80u >> (at % 8));
        }
    }
    if (!m_bG726Open) m_bG726Open = m_pG726->OpenCodecAudio(CODEC_ID_ADPCM_G726, 24000, 8000) != 0;
    if (!m_bG726Open) return 0;
    int bytes = 0;
    BYTE* pcm = m_pG726->DecodeAudio(m_packed.data(), static_cast<int>(length), &bytes);
    if (!pcm || bytes <= 0) return 0;
    const int n = std::min<int>(bytes / 2, room);
    std::memcpy(out, pcm, static_cast<size_t>(n) * 2);
    return n;
}

void CRuvoroAudioPlayer::Append(const BYTE* pcm, DWORD bytes) {
    if (bytes == 0) return;
    bool start;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_queue.size() > static_cast<size_t>(kMaxBlocks - 1)) m_queue.pop_front();
        m_queue.emplace_back(pcm, pcm + bytes);
        start = m_queue.size() > static_cast<size_t>(kStartBlocks - 1);
    }
    // Outside the lock: priming the buffers fills them from the queue.
    if (start) m_out.Start();
}

void CRuvoroAudioPlayer::PlayAudio(const BYTE* data, DWORD length, int kind) {
    if (!m_bEnabled || !data || length == 0) return;
    short* pcm = reinterpret_cast<short*>(m_pcm.data());
    const int room = static_cast<int>(m_pcm.size() / 2);
    if (kind == 0) {
        // Pieces of whole three-byte groups, each within the PCM buffer.
        for (DWORD at = 0; at < length;) {
            const DWORD n = std::min<DWORD>(length - at, kMaxG726Piece);
            const int samples = DecodeG726(data + at, n, pcm, room);
            Append(m_pcm.data(), static_cast<DWORD>(samples) * 2);
            at += n;
        }
        return;
    }
    int samples = room;
    int result;
    {
        std::lock_guard<std::mutex> g(g_hiVoiceLock);
        result = HI_VOICE_DecodeFrame(&g_hiVoiceState, data, pcm, &samples);
    }
    if (result != 0 || samples <= 0) return;  // a frame that fails to decode is dropped
    Append(m_pcm.data(), static_cast<DWORD>(std::min(samples, room)) * 2);
}

void CRuvoroAudioPlayer::Stop() {
    // The device is reset outside the queue's lock: priming a start fills
    // under it, and a start holds the device's side first.
    m_out.Stop();
    Sleep(100);
    std::lock_guard<std::mutex> g(m_lock);
    m_queue.clear();
}

int CRuvoroAudioPlayer::Fill(void* user, SOUND_BUFFER* b) {
    auto* self = static_cast<CRuvoroAudioPlayer*>(user);
    std::lock_guard<std::mutex> g(self->m_lock);
    if (!self->m_queue.empty()) {
        std::vector<BYTE>& block = self->m_queue.front();
        const DWORD n = std::min<DWORD>(static_cast<DWORD>(block.size()), b->dwLength);
        std::memcpy(b->pData, block.data(), n);
        b->dwLength = n;
        // A block larger than the area leaves its rest at the head.
        if (n < block.size()) block.erase(block.begin(), block.begin() + n);
        else self->m_queue.pop_front();
    } else if (self->m_bEnabled) {
        const DWORD n = std::min<DWORD>(256, b->dwLength);
        std::memset(b->pData, 0, n);
        b->dwLength = n;
    } else {
        b->dwLength = 0;
    }
    return 1;
}

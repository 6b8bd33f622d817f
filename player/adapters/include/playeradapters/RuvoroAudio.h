// The sound of RUVORO-family recorders: CRuvoroAudioPlayer decodes each block
// (G.726 at 24 kbit/s, or a HiSilicon voice frame) to 16-bit PCM at 8,000 Hz,
// keeps at most 60 decoded blocks, and plays them through SoundOut, a worker
// thread that owns one wave-output device and refills each buffer the device
// returns from the queue (silence while the queue is empty).
#pragma once

#include <zyvcommon/MsgThread.h>

#include <win/mmsystem.h>
#include <win/types.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CAxis_Decoder;

// ---- the HiSilicon voice codec kit ----------------------------------------------------
// Another firm's kit that is not here: the player reaches it only through
// these functions. The default kit decodes nothing (every frame fails, so it
// is dropped); tests install a kit of their own.
struct HI_VOICE_DEC_STATE {
    BYTE opaque[64];
};
class IHiVoiceKit {
public:
    virtual ~IHiVoiceKit() = default;
    virtual int DecReset(HI_VOICE_DEC_STATE* state, int mode) = 0;
    // 0 on success; *samples holds the room in, the samples out.
    virtual int DecodeFrame(HI_VOICE_DEC_STATE* state, const BYTE* frame, short* out, int* samples) = 0;
};
// The kit in use (null: the default); returns the one it replaces.
IHiVoiceKit* SetHiVoiceKit(IHiVoiceKit* kit);
int HI_VOICE_DecReset(HI_VOICE_DEC_STATE* state, int mode);
int HI_VOICE_DecodeFrame(HI_VOICE_DEC_STATE* state, const BYTE* frame, short* out, int* samples);
// The HiSilicon frame size the recorders send.
constexpr DWORD HI_VOICE_FRAME_BYTES = 168;
constexpr int HI_VOICE_RESET_MODE = 35;

// ---- SoundOut ---------------------------------------------------------------------------
struct SOUND_BUFFER {
    BYTE* pData;
    DWORD dwLength;   // in: the room of the area; out: the bytes filled
    BYTE bOwnsData;
};

class SoundOut : public CMsgThread {
public:
    // Fills a buffer; returns 1 when it is to be played.
    typedef int (*FillCallback)(void* user, SOUND_BUFFER* buffer);

    SoundOut();
    ~SoundOut() override;

    void SetCallback(FillCallback fill, void* user) {
        m_fill = fill;
        m_pUser = user;
    }
    void SetChannels(WORD channels);
    void SetBitsPerSample(WORD bits);
    void SetSamplesPerSec(DWORD rate);
    void SetBufferFrames(DWORD frames) { m_nBufferFrames = frames; }
    const WAVEFORMATEX& Format() const { return m_format; }
    DWORD BufferBytes() const { return m_format.nBlockAlign * m_nBufferFrames; }

    // Opens the default wave output and primes six buffers. FALSE when it
    // runs, when buffers of the last run are still out (the device has not
    // closed yet), without a fill callback or user data, or when the device
    // cannot be opened (message box "in start() error").
    BOOL Start(const WAVEFORMATEX* format = nullptr);
    // Resets the device; the buffers it returns close it.
    void Stop();
    bool IsRunning() const { return m_bRunning.load(); }
    int GetPending() const { return m_nPending.load(); }
    bool IsDeviceOpen() const;

protected:
    void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static void CALLBACK DeviceCallback(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR);
    void OnBufferDone(WAVEHDR* header);
    bool Queue(BYTE* area, DWORD room);

    WAVEFORMATEX m_format{};
    DWORD m_nBufferFrames = 20;
    FillCallback m_fill = nullptr;
    void* m_pUser = nullptr;
    std::atomic<bool> m_bRunning{false};
    std::mutex m_startLock;  // Start and Stop one at a time
    mutable std::mutex m_deviceLock;
    HWAVEOUT m_hWaveOut = nullptr;
    std::atomic<int> m_nPending{0};
};

// ---- CRuvoroAudioPlayer --------------------------------------------------------------------
class CRuvoroAudioPlayer {
public:
    static constexpr int kMaxBlocks = 60;
    static constexpr int kStartBlocks = 16;  // playing starts with the 16th queued block
    // The largest G.726 piece decoded at once (65,536 samples), and the PCM
    // buffer it is decoded into.
    static constexpr DWORD kMaxG726Piece = 24576;
    static constexpr DWORD kPcmBufferBytes = 131072;

    CRuvoroAudioPlayer();
    ~CRuvoroAudioPlayer();
    CRuvoroAudioPlayer(const CRuvoroAudioPlayer&) = delete;
    CRuvoroAudioPlayer& operator=(const CRuvoroAudioPlayer&) = delete;

    // kind 0: G.726-24 block, any other kind: one HiSilicon voice frame. A
    // long G.726 block is decoded and queued in pieces of at most 24,576 bytes.
    void PlayAudio(const BYTE* data, DWORD length, int kind);
    // Stops playing and empties the queue.
    void Stop();

    int GetQueuedCount();
    SoundOut& Output() { return m_out; }
    // Decodes G.726-24 codes packed least significant bits first (three bytes
    // hold eight codes) with this player's decoder state; the samples written.
    int DecodeG726(const BYTE* data, DWORD length, short* out, int room);

private:
    static int Fill(void* user, SOUND_BUFFER* buffer);
    void Append(const BYTE* pcm, DWORD bytes);

    std::mutex m_lock;  // the queue
    SoundOut m_out;
    std::unique_ptr<CAxis_Decoder> m_pG726;
    bool m_bG726Open = false;
    std::deque<std::vector<BYTE>> m_queue;
    std::vector<BYTE> m_pcm;
    std::vector<BYTE> m_packed;
    std::atomic<bool> m_bEnabled{false};
};

// The playback view's decoding back end for recorders whose streams the
// maker's own codec libraries do not decode: audio frames of many codecs to
// 16-bit PCM at 8,000 Hz through Corrimat's CAxis_Decoder, IDIS pictures
// through the IDIS decoder kit, and up to 16 Truen decoder controls whose
// pictures come back later and are matched to the frames sent by their
// presentation time stamps. What it produces goes into two locked buffers
// the view owns.
//
// Neither the IDIS decoder kit nor the Truen control exists here. The kit is
// an interface of our own (IIdisDecoderKit) whose default has no decoder
// (initialise gives handle 0, decompress decodes nothing); the Truen control's
// class id is registered by nobody, so its creation fails and no control is
// counted.
#pragma once

#include <zyvisdk/ZyviFileFormat.h>

#include <mfc/wnd.h>
#include <win/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CAxis_Decoder;

// A growable byte buffer guarded by its own lock.
class CLockedBuffer {
public:
    explicit CLockedBuffer(DWORD capacity);
    virtual ~CLockedBuffer();
    CLockedBuffer(const CLockedBuffer&) = delete;
    CLockedBuffer& operator=(const CLockedBuffer&) = delete;

    // Appends when it fits; otherwise, when may-grow and one doubling of the
    // capacity suffices, doubles it first; otherwise sets the overflow flag
    // and fails. Fails while the overflow flag is set.
    BOOL Append(const void* data, DWORD length, BOOL mayGrow);
    // Sets the length when it does not exceed the capacity, else sets the
    // overflow flag and fails.
    BOOL SetLength(DWORD length);
    // Zeroes the data; length 0, overflow flag 0.
    virtual void Clear();

    DWORD GetCapacity() const;
    DWORD GetLength() const;
    bool IsOverflow() const;
    // A copy of the bytes held.
    std::vector<BYTE> Bytes() const;
    // The data itself, for a decoder that writes a picture into it.
    BYTE* Data() { return m_pData; }

protected:
    mutable std::mutex m_lock;
    DWORD m_nCapacity;
    BYTE* m_pData;
    DWORD m_nLength = 0;
    DWORD m_bOverflow = 0;
};

class CVideoFrameBuffer : public CLockedBuffer {
public:
    static constexpr DWORD kCapacity = 0x12C0000;
    CVideoFrameBuffer() : CLockedBuffer(kCapacity) {}
    void Clear() override;
    BYTE m_header[42] = {};  // frame header state
};

class CAudioFrameBuffer : public CLockedBuffer {
public:
    static constexpr DWORD kCapacity = 0x4000;
    CAudioFrameBuffer() : CLockedBuffer(kCapacity) {}
    void Clear() override;
    DWORD HasData() const { return m_bHasData.load(); }
    void SetHasData(DWORD v) { m_bHasData = v; }

private:
    std::atomic<DWORD> m_bHasData{0};
};

// The IDIS decoder kit's parameter block of a picture. On the kit's 32-bit
// platform it is 28 bytes; the buffer pointer keeps its native width here,
// the record never leaves the process.
struct IDIS_DECOMPRESS_PARAM {
    DWORD dwSize;        // 32
    DWORD dwHeaderSize;  // the frame header's word at 4
    DWORD dwHeader8;     // the frame header's word at 8
    WORD wHeader18;      // the frame header's byte at 18
    WORD wTwo;           // 2
    BYTE* pOutput;       // the video buffer's data
    WORD wHeader12;      // the frame header's word at 12
    WORD wHeader14;      // ... and at 14
    BYTE byHeader17, byHeader29, byHeader30, byHeader31;
};

// The IDIS decoder kit (idisdecoder). The default has no decoder: handle 0,
// nothing decompressed (result 0).
class IIdisDecoderKit {
public:
    virtual ~IIdisDecoderKit() = default;
    virtual DWORD Initialise(int channels) { return 0; }
    virtual void Finalise(DWORD handle) {}
    virtual int Decompress(DWORD handle, const IDIS_DECOMPRESS_PARAM& param) { return 0; }
};
// The kit the decoders use (the default when none is set); a test's fake may
// take its place before a decoder is made.
IIdisDecoderKit* GetIdisDecoderKit();
void SetIdisDecoderKit(IIdisDecoderKit* kit);

// The window wrapper of the Truen decoder control.
class CTVSDecodeControl : public CWnd {
    DECLARE_DYNCREATE(CTVSDecodeControl)
public:
    static const CLSID kClassId;  // {CA1B836A-156F-40BD-A2F5-F7AABEFAD692}
    // A hidden child of the owner with the id; FALSE when the control is not
    // installed.
    BOOL CreateHidden(CWnd* owner, UINT id);
};

// The message that hands a matched picture to the owner: wParam the frame
// descriptor (const ZYVI_FRAME_HEADER*), lParam the picture record.
constexpr UINT WM_PLAYBACK_PICTURE = 2825;

struct PLAYBACK_PICTURE {
    DWORD dwKind;  // 2: a Truen picture
    BITMAPINFOHEADER header;
    DWORD dwDataSize;
    BYTE* pData;  // 32-bit pixels, bottom row first
};

class CPlaybackDecoder {
public:
    explicit CPlaybackDecoder(HWND owner);
    CPlaybackDecoder(const CPlaybackDecoder&) = delete;
    CPlaybackDecoder& operator=(const CPlaybackDecoder&) = delete;

    // Reference counting: the last release deletes the decoder.
    ULONG AddRef();
    ULONG Release();

    void Reset(BOOL keepAssignment);
    void SetVolume(int volume);
    void SetPlayCommand(int command);
    void ResetAudioCodec() { m_bCodecOpen = false; }
    void RestartAudioRender();
    // 1 decoded (or accepted without output), 0 refused.
    int DecodeAudio(const ZYVI_FRAME_HEADER* descriptor, const BYTE* data, CAudioFrameBuffer* buffer, BOOL playThrough,
                    BOOL remap);
    // The low byte of the kit's result.
    BYTE DecodeIdisFrame(const BYTE* header, CVideoFrameBuffer* buffer);
    void CreateTruenDecoder();
    void DestroyTruenDecoders();
    int GetTruenCount() const { return m_nTruen; }

    // The G.726 mode of a camera's channel (1007: 24 kbit/s, 751: 32 kbit/s)
    // and its audio-started word, as the view sets them.
    void SetChannelAudio(int camera, WORD mode, DWORD started);
    // The play direction of the picture matching (1, 3 forward; 2, 4 backward).
    void SetPlayMode(int mode) { m_nPlayMode = mode; }
    // A frame sent to a channel's Truen control, waiting for its picture.
    void QueuePts(int channel, DWORD pts, const ZYVI_FRAME_HEADER& descriptor);
    size_t PtsCount(int channel) const;
    void RequestPictureReset() { m_bResetPictures = true; }
    // The Truen control's decoded-picture event (the control's thread).
    // info: words 0 (44), 2 (18), the resolution code at word 3; pixels:
    // rows of 3,072 bytes, top first.
    void OnDecodedPicture(LONG key, DWORD pts, const DWORD* info, const BYTE* pixels);

    // State the tests read.
    int ChannelOfCamera(int camera) const;
    const PLAYBACK_PICTURE& Picture() const { return m_picture; }
    CAxis_Decoder* AudioDecoder() { return m_pAudio.get(); }
    bool IsRenderOpen() const { return m_bRenderOpen; }
    DWORD RenderRate() const { return m_nRenderRate; }
    WORD RenderBits() const { return m_nRenderBits; }
    DWORD IdisHandle() const { return m_nIdisHandle; }

private:
    ~CPlaybackDecoder();
    struct PtsEntry {
        DWORD pts;
        ZYVI_FRAME_HEADER descriptor;
    };
    struct Channel {
        BYTE camera = 0;
        BYTE flag = 0;
        CTVSDecodeControl* truen = nullptr;
        LONG handle = 0;
        std::unique_ptr<CAxis_Decoder> decoder;
        std::vector<PtsEntry> pts;
        WORD g726Mode = 0;
        DWORD audioStarted = 0;
        bool g726Ready = false;
        WORD g726ReadyMode = 0;
        DWORD words[4] = {};
        std::vector<BYTE> picture;  // the channel's picture memory
    };
    int SlotOf(int camera);
    bool OpenRender(DWORD rate, WORD bits, int channels);
    bool OpenCodec(int codec, int bitRate);
    int Output(const BYTE* pcm, DWORD length, CAudioFrameBuffer* buffer, bool render);

    std::atomic<ULONG> m_nRef{1};
    HWND m_hOwner;
    PLAYBACK_PICTURE m_picture{};
    std::vector<BYTE> m_pictureBuffer, m_spareBuffer;
    Channel m_channels[16];
    int m_nTruen = 0;
    int m_nPlayCommand = 0;
    bool m_bCommandChanged = false;
    int m_nPlayMode = 1;
    std::unique_ptr<CAxis_Decoder> m_pAudio;
    bool m_bRenderOpen = false, m_bCodecOpen = false, m_bAacOpen = false, m_bPlayThrough = false;
    bool m_bG723Ready = false;
    DWORD m_nRenderRate = 0;
    WORD m_nRenderBits = 0;
    std::vector<BYTE> m_work;
    std::vector<BYTE> m_pcm;
    DWORD m_nIdisHandle = 0;
    IIdisDecoderKit* m_pIdis;
    std::atomic<bool> m_bResetPictures{false};
    mutable std::mutex m_eventLock;
};

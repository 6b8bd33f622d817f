// Corrimat: one CAxis_Decoder decodes the media of one stream for its caller.
//
// Video: compressed frames to packed 32-bit RGB pictures (B, G, R, unused in
// memory order, top row first, no row padding). Audio: FFmpeg, FAAD2 (AAC),
// G.711 and G.721/G.723/G.726 ADPCM to 16-bit linear PCM. A wave-out renderer
// plays PCM on the default output.
//
// Results are 1/0 or a pointer/null; nothing is thrown or logged. One object is
// used from one thread at a time, except CloseCodecVideo, which may be called
// while another thread decodes (that decode then gives up).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "win/mmsystem.h"
#include "win/types.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Codec ids as the callers give them (the numbering of the FFmpeg generation
// the system was written for). Corrimat maps them to today's ids in one table.
enum CodecID : int {
    CODEC_ID_NONE = 0,
    CODEC_ID_MPEG1VIDEO = 1,
    CODEC_ID_MPEG2VIDEO = 2,
    CODEC_ID_MPEG2VIDEO_XVMC = 3,
    CODEC_ID_H261 = 4,
    CODEC_ID_H263 = 5,
    CODEC_ID_RV10 = 6,
    CODEC_ID_RV20 = 7,
    CODEC_ID_MJPEG = 8,
    CODEC_ID_MJPEGB = 9,
    CODEC_ID_LJPEG = 10,
    CODEC_ID_SP5X = 11,
    CODEC_ID_JPEGLS = 12,
    CODEC_ID_MPEG4 = 13,
    CODEC_ID_RAWVIDEO = 14,
    CODEC_ID_MSMPEG4V1 = 15,
    CODEC_ID_MSMPEG4V2 = 16,
    CODEC_ID_MSMPEG4V3 = 17,
    CODEC_ID_WMV1 = 18,
    CODEC_ID_WMV2 = 19,
    CODEC_ID_H263P = 20,
    CODEC_ID_H263I = 21,
    CODEC_ID_FLV1 = 22,
    CODEC_ID_SVQ1 = 23,
    CODEC_ID_SVQ3 = 24,
    CODEC_ID_DVVIDEO = 25,
    CODEC_ID_HUFFYUV = 26,
    CODEC_ID_CYUV = 27,
    CODEC_ID_H264 = 28,
    CODEC_ID_INDEO3 = 29,
    CODEC_ID_VP3 = 30,
    CODEC_ID_THEORA = 31,

    CODEC_ID_PCM_S16LE = 0x10000,
    CODEC_ID_PCM_S16BE = 0x10001,
    CODEC_ID_PCM_U16LE = 0x10002,
    CODEC_ID_PCM_U16BE = 0x10003,
    CODEC_ID_PCM_S8 = 0x10004,
    CODEC_ID_PCM_U8 = 0x10005,
    CODEC_ID_PCM_MULAW = 0x10006,
    CODEC_ID_PCM_ALAW = 0x10007,

    CODEC_ID_ADPCM_IMA_QT = 0x11000,
    CODEC_ID_ADPCM_IMA_WAV = 0x11001,
    CODEC_ID_ADPCM_MS = 0x11006,
    CODEC_ID_ADPCM_G726 = 0x1100B,

    CODEC_ID_MP2 = 0x15000,
    CODEC_ID_MP3 = 0x15001,
    CODEC_ID_AAC = 0x15002,
};

// Filled by InitAACDecoder.
struct tagAACDecoderInfo {
    int32_t nInitResult;   // bytes of the configuration header consumed; negative on error
    uint32_t nSampleRate;  // output sample rate of the stream
    uint32_t nChannels;    // channel count of the stream
};
static_assert(sizeof(tagAACDecoderInfo) == 12, "tagAACDecoderInfo layout");

// Filled by DoAACDecoder: the AAC decoder's frame information in its record
// layout of 88 bytes with 32-bit counts.
struct tagAACFrameInfo {
    uint32_t bytesconsumed;
    uint32_t samples;  // samples of all channels together delivered to the output
    uint8_t channels;
    uint8_t error;
    uint8_t pad_[2];
    uint32_t samplerate;
    uint8_t sbr;
    uint8_t object_type;
    uint8_t header_type;
    uint8_t num_front_channels;
    uint8_t num_side_channels;
    uint8_t num_back_channels;
    uint8_t num_lfe_channels;
    uint8_t channel_position[64];
    uint8_t ps;
};
static_assert(sizeof(tagAACFrameInfo) == 88, "tagAACFrameInfo layout");
static_assert(offsetof(tagAACFrameInfo, samplerate) == 12 && offsetof(tagAACFrameInfo, channel_position) == 23,
              "tagAACFrameInfo offsets");

// The video half.
class CVideoDecoderCore {
public:
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    AVFrame* decoded = nullptr;       // receives each decoded frame
    AVFrame* deinterlaced = nullptr;  // planes over the deinterlace buffer
    uint8_t* deinterlaceBuffer = nullptr;
    int deinterlaceBufferSize = 0;
    int width = 0, height = 0;
    int layout = -1;  // pixel format the buffers were laid out for
    std::atomic<bool> closed{false};
    AVFrame* rgb = nullptr;  // plane over the RGB buffer
    uint8_t* rgbBuffer = nullptr;
    bool deinterlace = false;
    bool haveDeinterlaced = false;  // the last picture was deinterlaced into the buffer
    int codecId = 0;
    std::vector<uint8_t> packet;  // the caller's frame with the decoder's padding
    AVPacket* pkt = nullptr;
    SwsContext* scaler = nullptr;  // RGB conversion of the current size and format
    std::mutex use;                // held by decode, convert and close
};

// The FFmpeg audio half.
class CAudioDecoderCore {
public:
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    std::vector<uint8_t> packet;
    std::vector<uint8_t> output;  // 288,000 bytes of PCM
};

// State of one ADPCM decoder (the standard's variables).
struct tagG72xState {
    int32_t yl;
    int16_t yu, dms, dml, ap;
    int16_t a[2], b[6], pk[2], dq[6], sr[2];
    int8_t td;
};

// Plays 16-bit PCM on the default output through a ring of 48 wave headers.
class CWaveOutRenderer {
public:
    static constexpr int kSlots = 48;
    static constexpr DWORD kSlotBytes = 10240;
    struct Slot {
        WAVEHDR header;
        std::atomic<DWORD> inUse;  // cleared by the completion callback
    };

    CWaveOutRenderer();
    ~CWaveOutRenderer();
    CWaveOutRenderer(const CWaveOutRenderer&) = delete;
    CWaveOutRenderer& operator=(const CWaveOutRenderer&) = delete;

    int Begin(DWORD samplesPerSec, WORD bitsPerSample, int channels);
    void End();
    void Write(const void* pcm, DWORD length);
    void SetVolume(DWORD percent);

    // For tests: the index the next block goes to, and whether the device is open.
    int NextSlot() const { return next_; }
    bool IsOpen() const { return device_ != nullptr; }

private:
    static void CALLBACK Done(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR);

    UINT deviceId_ = WAVE_MAPPER;
    HWAVEOUT device_ = nullptr;
    Slot* slots_ = nullptr;
    WAVEFORMATEX format_{};
    std::mutex lock_;
    int next_ = 0;
    int count_ = kSlots;
};

class CAxis_Decoder {
public:
    CAxis_Decoder();
    virtual ~CAxis_Decoder();
    CAxis_Decoder(const CAxis_Decoder&) = delete;
    CAxis_Decoder& operator=(const CAxis_Decoder&) = delete;

    // Video.
    int OpenCodecVideo(CodecID codec);
    int DecodeVideo(BYTE* data, int length, int* width, int* height, int deinterlace);
    BYTE* ConvertVideo();
    void CloseCodecVideo();

    // FFmpeg audio: PCM goes into this object's buffer of 288,000 bytes,
    // valid until its next DecodeAudio.
    int OpenCodecAudio(CodecID codec, int bitRate, int sampleRate);
    BYTE* DecodeAudio(BYTE* data, int length, int* bytes);
    void CloseCodecAudio();

    // AAC.
    void OpenAACDecoder();
    int InitAACDecoder(tagAACDecoderInfo* info, BYTE outputFormat, DWORD defaultSampleRate, BYTE* data, DWORD length);
    // `output` is the address of the caller's pointer to its buffer of
    // kAACOutputBytes bytes; the decoded samples are copied into that buffer
    // (the pointer itself is left alone) and AACFrameBytes tells how many bytes.
    void DoAACDecoder(void* output, tagAACFrameInfo* info, BYTE* data, DWORD length);
    void CloseAACDecoder();
    void ClearAACDecoder();
    static constexpr DWORD kAACOutputBytes = 16384;
    // Bytes of PCM the last DoAACDecoder put into the caller's buffer for this
    // frame information: samples (all channels) times the sample size.
    DWORD AACFrameBytes(const tagAACFrameInfo* info) const;

    // G.711.
    void G711uLawDecode(BYTE* in, int count, BYTE* out, int* bytes);
    void G711ALawDecode(BYTE* in, int count, BYTE* out, int* bytes);
    void G711Decode(BYTE* in, int count, BYTE* out, int* bytes);
    BYTE DoLinear2alaw(int sample);
    int DoAlaw2linear(BYTE code);
    BYTE DoLinear2ulaw(int sample);
    int DoUlaw2linear(BYTE code);

    // G.721, G.723 and G.726 ADPCM (codes packed least significant bits first).
    void G721Init();
    void G723_24Init();
    void G723_40Init();
    void G726_Init(int rate, int outputCoding);
    void G72XDecode(BYTE* in, int length, BYTE* out, int room, int* bytes);
    void G726Decode(BYTE* in, int length, BYTE* out, int room, int* bytes);
    int unpack_input(BYTE* code, BYTE* in, int* position, int length);

    // Wave-out.
    int BeginAudioRender(DWORD samplesPerSec, WORD bitsPerSample, int channels);
    void EndAudioRender();
    void SetBuffer(void* pcm, DWORD length);
    void SetVolume(DWORD percent);

    CWaveOutRenderer& Renderer() { return renderer_; }

private:
    typedef int (*G72xRoutine)(int code, int coding, tagG72xState* state);
    void Decode72x(G72xRoutine routine, tagG72xState* state, BYTE* in, int length, BYTE* out, int room, int* bytes);
    void ResetBits();

    CVideoDecoderCore video_;
    CAudioDecoderCore audio_;
    CWaveOutRenderer renderer_;
    void* aac_ = nullptr;        // the AAC decoder
    void* aacConfig_ = nullptr;  // its configuration record (owned by the decoder)
    int aacSampleBytes_ = 2;

    // ADPCM.
    G72xRoutine g72x_ = nullptr;
    G72xRoutine g726_ = nullptr;
    int codeBits_ = 4;
    int outCoding_ = 3;
    int outSize_ = 2;
    tagG72xState stateG72x_{};
    tagG72xState stateG726_{};
    int16_t lastSample_ = 0;
    BYTE code_ = 0;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

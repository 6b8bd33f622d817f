// ZyvCodec: one decoder of one session channel.
//
// Open takes the codec id and the two opening parameters of the frame record;
// Decode takes one encoded frame and keeps the decoded picture in its YUV
// planes (CZyvPicture, shared and reference-counted, so a render can hold the
// last picture while the decoder goes on). Conversion to RGB happens where the
// picture is drawn (CZyvColorSpace: one sws_scale converts and scales; a
// 4:2:0 picture drawn at its own size goes through vector code that gives
// the scaler's bytes in less time; one drawn at most half as wide and high
// is scaled plane by plane by vector code and then converted the same way).
// One object is used from one thread at a time.
#pragma once

#include <vector>

#include <win/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Codec ids of the frame records (video below 0x10000, audio 0x10000 to 0x3FFFF).
enum ZYV_CODEC_ID : int {
    ZYV_CODEC_NONE = 0,
    ZYV_CODEC_MPEG2 = 2,
    ZYV_CODEC_H263 = 5,
    ZYV_CODEC_MJPEG = 8,
    ZYV_CODEC_MPEG4 = 13,
    ZYV_CODEC_H264 = 28,
    ZYV_CODEC_PCM_S16LE = 0x10000,
    ZYV_CODEC_PCM_MULAW = 0x10006,
    ZYV_CODEC_PCM_ALAW = 0x10007,
    ZYV_CODEC_G726 = 0x1100B,
    ZYV_CODEC_AAC = 0x15002,
};

inline bool ZyvIsVideoCodec(int id) { return (id > 0 && id < 0x10000) || id > 0x3FFFF; }

// A decoded picture: planar YUV as the decoder gave it (an FFmpeg frame reference).
class CZyvPicture {
public:
    explicit CZyvPicture(AVFrame* frame);  // takes the reference
    ~CZyvPicture();
    // A new 8-bit 4:2:0 picture of its own planes (null on a bad size).
    static std::shared_ptr<CZyvPicture> Create(int width, int height);
    // Plane 0 (Y), 1 (U) or 2 (V): its first row and the bytes a row; null
    // when there is no such 8-bit plane. Writable only for a picture of its own.
    BYTE* GetPlane(int plane, int* stride) const;
    CZyvPicture(const CZyvPicture&) = delete;
    CZyvPicture& operator=(const CZyvPicture&) = delete;

    int GetWidth() const;
    int GetHeight() const;
    int GetPixelFormat() const;  // FFmpeg's pixel format number
    const AVFrame* GetFrame() const { return frame_; }

    // A copy of this 4:2:0 picture's planes scaled to width x height, at
    // most half as wide and high, as CZyvColorSpace::ToBGRA scales them
    // before it converts (so ToBGRA at that size converts the copy and gives
    // the same bytes). Made by the thread that decoded the picture, while
    // the picture is still in that thread's cache, before it hands the
    // picture on (its decoder may show it already: a copy is added whole,
    // under the picture's lock). FALSE when ToBGRA does not scale this
    // picture to this size plane by plane.
    BOOL MakeShrunk(int width, int height);
    // The copy of that size, or null; a copy stays as long as the picture.
    const CZyvPicture* GetShrunk(int width, int height) const;

    // Steady-clock time (microseconds) the encoded frame was posted; carried
    // through so the draw can tell the latency.
    int64_t m_nPostedUs = 0;
    int m_nChannel = 0;
    int m_nTime = 0;  // the frame's time stamp, seconds
    unsigned short m_wMilliSec = 0;
    // The frame's number in its channel's stream as the manager received it
    // (1, 2, ...; frames the manager dropped keep their numbers), 0 when the
    // picture was not numbered.
    DWORD m_nFrame = 0;

private:
    AVFrame* frame_;
    mutable std::mutex shrunkLock_;
    std::vector<std::shared_ptr<CZyvPicture>> shrunk_;
};
using CZyvPicturePtr = std::shared_ptr<CZyvPicture>;

// Colour conversion with scaling to 32-bit BGRA (B, G, R, A in memory order).
class CZyvColorSpace {
public:
    CZyvColorSpace() = default;
    ~CZyvColorSpace();
    CZyvColorSpace(const CZyvColorSpace&) = delete;
    CZyvColorSpace& operator=(const CZyvColorSpace&) = delete;

    // Converts and scales the picture into dst (stride bytes a row) of
    // width x height; FALSE on a bad size or an unknown format. A 4:2:0
    // picture drawn at most half as wide and high is scaled plane by plane
    // (halved, then bilinear) into a buffer kept for the next picture and
    // converted from there (from the picture's own scaled copy, when its
    // decoder made one of this size: MakeShrunk); other sizes and formats go
    // through FFmpeg's scaler in one pass.
    // source, when given and not empty, is the part of the picture (in its
    // pixels) that fills dst; it is clipped to the picture.
    BOOL ToBGRA(const CZyvPicture& picture, BYTE* dst, int stride, int width, int height, BOOL flip = FALSE,
                const RECT* source = nullptr);
    // 24-bit BGR rows (for bitmaps); flip writes the bottom row first.
    BOOL ToBGR24(const CZyvPicture& picture, BYTE* dst, int stride, int width, int height, BOOL flip);

    // TRUE when same-size 4:2:0 pictures with an even number of rows go to
    // BGRA through vector code here (giving the scaler's bytes, faster).
    static BOOL HasVectorPath();

private:
    BOOL Convert(const CZyvPicture& picture, int dstFormat, BYTE* dst, int stride, int width, int height, BOOL flip,
                 const RECT* source);
    SwsContext* sws_ = nullptr;
    std::vector<uint8_t> rows_;     // scaled rows whose width is not a whole number of the scaler's blocks
    std::vector<uint8_t> planes_;   // a scaled 4:2:0 picture, before its conversion
    std::vector<uint8_t> scratch_;  // the plane scaler's halved planes and rows
};

class CZyvCodec {
public:
    CZyvCodec();
    virtual ~CZyvCodec();
    CZyvCodec(const CZyvCodec&) = delete;
    CZyvCodec& operator=(const CZyvCodec&) = delete;

    // params points at the two opening values of the frame record (may be null).
    // Open, Close, Decode and GetLastDecode may be called from different
    // threads (a plug-in closes the decoder of a stopped channel on the
    // manager's thread while the channel's own thread may be decoding).
    BOOL Open(int codecId, const int* params);
    void Close();
    BOOL IsOpen() const {
        std::lock_guard<std::mutex> g(lock_);
        return ctx_ != nullptr;
    }
    int GetCodecID() const {
        std::lock_guard<std::mutex> g(lock_);
        return codecId_;
    }

    // Decodes one encoded frame; TRUE when a picture came out (GetLastDecode).
    // The picture is also given in *picture when it is not null: the one this
    // call made, even when another thread closes the decoder right after
    // (GetLastDecode would then answer null).
    BOOL Decode(const BYTE* data, int size, CZyvPicturePtr* picture = nullptr);
    CZyvPicturePtr GetLastDecode() const {
        std::lock_guard<std::mutex> g(lock_);
        return last_;
    }
    // Pictures decoded from now on are deinterlaced (Deinterlace).
    void SetDeinterlace(BOOL on) { deinterlace_ = on; }
    BOOL GetDeinterlace() const { return deinterlace_; }
    // A new picture with the fields merged: every odd row of every plane is
    // the mean of the even rows around it (the last copies the one above).
    // Null for a picture that is not planar 8-bit YUV.
    static CZyvPicturePtr Deinterlace(const CZyvPicture& picture);
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    DWORD GetDecodeCount() const { return decoded_; }
    DWORD GetErrorCount() const { return errors_; }
    // How often H.264 parameter sets went to the decoder: sets equal to the
    // ones it was given last are left out of the frames it gets.
    DWORD GetParameterSetsGiven() const { return setsGiven_; }

    static const char* CodecID2String(int codecId);

private:
    void CloseLocked();

    // The sequence and picture parameter sets at the head of an H.264
    // access unit (Annex B), before its first slice.
    struct ParameterSets {
        static constexpr size_t kMaxUnits = 8;
        struct Unit {
            size_t begin, end;  // its start code up to the next unit's
        };
        // Finds them in the frame: their units, and their bytes in found;
        // answers how many. None, and whole false, when the frame has a set
        // after a slice or more than kMaxUnits sets: those are not left out.
        size_t Find(const BYTE* data, size_t size);
        Unit units[kMaxUnits] = {};
        size_t count = 0;
        bool whole = true;
        std::string found;  // the sets of the frame looked at last
        std::string taken;  // the sets the decoder was given last
    };

    mutable std::mutex lock_;
    AVCodecContext* ctx_ = nullptr;
    AVPacket* pkt_ = nullptr;
    AVBufferRef* pktBuf_ = nullptr;  // the padded copy of the frame, kept from frame to frame
    AVFrame* spare_ = nullptr;       // the empty frame of the last vain receive, for the next
    int codecId_ = 0;
    int width_ = 0, height_ = 0;
    DWORD decoded_ = 0, errors_ = 0, setsGiven_ = 0;
    BOOL deinterlace_ = FALSE;
    ParameterSets sets_;
    CZyvPicturePtr last_;
};

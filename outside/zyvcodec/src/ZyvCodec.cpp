#include "zyvcodec/ZyvCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FastColor_p.h"

namespace {

AVCodecID ToAv(int id) {
    switch (id) {
    case ZYV_CODEC_MPEG2: return AV_CODEC_ID_MPEG2VIDEO;
    case ZYV_CODEC_H263: return AV_CODEC_ID_H263;
    case ZYV_CODEC_MJPEG: return AV_CODEC_ID_MJPEG;
    case ZYV_CODEC_MPEG4: return AV_CODEC_ID_MPEG4;
    case ZYV_CODEC_H264: return AV_CODEC_ID_H264;
    case 1: return AV_CODEC_ID_MPEG1VIDEO;
    default: return AV_CODEC_ID_NONE;
    }
}

// Where the next Annex B start code (00 00 01) begins at or after from; size
// when there is none.
size_t NextStartCode(const BYTE* data, size_t size, size_t from) {
    for (size_t i = from; i + 2 < size; ++i)
        if (data[i + 2] <= 1 && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
    return size;
}

}  // namespace

size_t CZyvCodec::ParameterSets::Find(const BYTE* data, size_t size) {
    found.clear();
    count = 0;
    whole = true;
    bool sliced = false;
    for (size_t at = NextStartCode(data, size, 0); at + 3 < size;) {
        const size_t payload = at + 3;
        const int type = data[payload] & 0x1F;
        const size_t next = NextStartCode(data, size, payload);
        if (type >= 1 && type <= 5) sliced = true;
        if (type == 7 || type == 8) {
            // A set after a slice or more sets than kept here: every set
            // of this frame goes to the decoder, and the next ones too.
            if (sliced || count == kMaxUnits) {
                whole = false;
                count = 0;
                found.clear();
                return 0;
            }
            // A four-byte start code's first zero belongs to the next unit's code.
            size_t end = next;
            while (end > payload && data[end - 1] == 0) --end;
            units[count++] = {at, next};
            const uint32_t length = static_cast<uint32_t>(end - payload);
            found.append(reinterpret_cast<const char*>(&length), sizeof length);
            found.append(reinterpret_cast<const char*>(data + payload), end - payload);
        }
        at = next;
    }
    return count;
}

// ---- CZyvPicture ----

CZyvPicture::CZyvPicture(AVFrame* frame) : frame_(frame) {}
CZyvPicture::~CZyvPicture() { av_frame_free(&frame_); }
int CZyvPicture::GetWidth() const { return frame_ ? frame_->width : 0; }
int CZyvPicture::GetHeight() const { return frame_ ? frame_->height : 0; }
int CZyvPicture::GetPixelFormat() const { return frame_ ? frame_->format : -1; }

CZyvPicturePtr CZyvPicture::Create(int width, int height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    AVFrame* f = av_frame_alloc();
    if (!f) return nullptr;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return nullptr;
    }
    return std::make_shared<CZyvPicture>(f);
}

namespace {

// Planar formats of 8-bit samples without a palette: what the row arithmetic handles.
const AVPixFmtDescriptor* Planar8(const AVFrame* f) {
    const AVPixFmtDescriptor* d = f ? av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format)) : nullptr;
    if (!d || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) ||
        (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
        return nullptr;
    for (int i = 0; i < d->nb_components; ++i)
        if (d->comp[i].depth != 8 || d->comp[i].step != 1) return nullptr;
    return d;
}

}  // namespace

BYTE* CZyvPicture::GetPlane(int plane, int* stride) const {
    const AVPixFmtDescriptor* d = Planar8(frame_);
    if (!d || plane < 0 || plane >= d->nb_components || !frame_->data[plane]) return nullptr;
    if (stride) *stride = frame_->linesize[plane];
    return frame_->data[plane];
}

// ---- CZyvColorSpace ----

namespace {

// The vector conversion of same-size 4:2:0 pictures is used only where it
// gives what the scaler gives on this machine: checked once on a picture
// holding every luma and every U value (V scattered), at a width that uses
// its vector and its tail code.
// ZYV_COLOR=scaler: every picture goes through FFmpeg's scaler (to compare).
bool ScalerOnly() {
    static const bool only = [] {
        const char* c = std::getenv("ZYV_COLOR");
        return c && std::strcmp(c, "scaler") == 0;
    }();
    return only;
}

bool FastColorMatchesScaler() {
    static const bool ok = [] {
        if (ScalerOnly()) return false;
        constexpr int w = 80, h = 26;
        AVFrame* f = av_frame_alloc();
        if (!f) return false;
        f->format = AV_PIX_FMT_YUV420P;
        f->width = w;
        f->height = h;
        bool same = false;
        if (av_frame_get_buffer(f, 0) >= 0) {
            uint32_t seed = 12345;
            auto next = [&] {
                seed = seed * 1103515245u + 12345u;
                return static_cast<uint8_t>(seed >> 16);
            };
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>((y * w + x) & 0xFF);
            for (int y = 0; y < h / 2; ++y)
                for (int x = 0; x < w / 2; ++x) {
                    f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>((y * w / 2 + x) & 0xFF);
                    f->data[2][y * f->linesize[2] + x] = next();
                }
            std::vector<uint8_t> a(static_cast<size_t>(w) * h * 4), b(a.size(), 0);
            SwsContext* sws =
                sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
            uint8_t* planes[4] = {a.data(), nullptr, nullptr, nullptr};
            int strides[4] = {w * 4, 0, 0, 0};
            const int lines[3] = {f->linesize[0], f->linesize[1], f->linesize[2]};
            if (sws && sws_scale(sws, f->data, f->linesize, 0, h, planes, strides) == h &&
                zyvcodec::FastYuv420ToBgra(f->data, lines, w, h, b.data(), w * 4, false))
                same = a == b;
            sws_freeContext(sws);
        }
        av_frame_free(&f);
        return same;
    }();
    return ok;
}

// ToBGRA scales a 4:2:0 picture plane by plane when it is made at most half
// as wide and high.
bool Shrinks(int format, int srcW, int srcH, int width, int height) {
    return format == AV_PIX_FMT_YUV420P && width > 0 && height > 0 && srcW >= 2 * width && srcH >= 2 * height &&
           !ScalerOnly();
}

// The three planes of srcW x srcH scaled to width x height (chroma at half
// of each, rounded up).
void ShrinkPlanes(const uint8_t* const src[], const int srcStrides[], int srcW, int srcH, uint8_t* const out[3],
                  const int outStrides[3], int width, int height, std::vector<uint8_t>& scratch) {
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const int sizes[3][4] = {{srcW, srcH, width, height},
                             {(srcW + 1) / 2, (srcH + 1) / 2, cw, ch},
                             {(srcW + 1) / 2, (srcH + 1) / 2, cw, ch}};
    // The chroma of an odd size spans the picture's width (height), not its
    // own samples' doubled: its last sample lies half past the edge.
    for (int i = 0; i < 3; ++i)
        zyvcodec::ScalePlane(src[i], srcStrides[i], sizes[i][0], sizes[i][1], out[i], outStrides[i], sizes[i][2],
                             sizes[i][3], scratch, i ? width : 0, i ? height : 0);
}

}  // namespace

BOOL CZyvPicture::MakeShrunk(int width, int height) {
    if (!frame_ || !Shrinks(frame_->format, frame_->width, frame_->height, width, height)) return FALSE;
    if (GetShrunk(width, height)) return TRUE;
    // The thread's copies are used again once no picture holds them: a
    // picture's size costs no allocation a frame.
    thread_local std::vector<CZyvPicturePtr> kept;
    CZyvPicturePtr made;
    for (const CZyvPicturePtr& k : kept)
        if (k.use_count() == 1 && k->GetWidth() == width && k->GetHeight() == height) {
            std::atomic_thread_fence(std::memory_order_acquire);  // the last reader's conversion is over
            made = k;
            break;
        }
    if (!made) {
        made = Create(width, height);
        if (!made) return FALSE;
        if (kept.size() >= 8) kept.erase(kept.begin());
        kept.push_back(made);
    }
    thread_local std::vector<uint8_t> scratch;
    ShrinkPlanes(frame_->data, frame_->linesize, frame_->width, frame_->height, made->frame_->data,
                 made->frame_->linesize, width, height, scratch);
    std::lock_guard<std::mutex> g(shrunkLock_);
    shrunk_.push_back(std::move(made));
    return TRUE;
}

const CZyvPicture* CZyvPicture::GetShrunk(int width, int height) const {
    std::lock_guard<std::mutex> g(shrunkLock_);
    for (const auto& s : shrunk_)
        if (s->GetWidth() == width && s->GetHeight() == height) return s.get();
    return nullptr;
}

CZyvColorSpace::~CZyvColorSpace() { sws_freeContext(sws_); }

BOOL CZyvColorSpace::HasVectorPath() { return zyvcodec::FastColorAvailable() && FastColorMatchesScaler(); }

BOOL CZyvColorSpace::Convert(const CZyvPicture& picture, int dstFormat, BYTE* dst, int stride, int width, int height,
                             BOOL flip, const RECT* source) {
    const AVFrame* f = picture.GetFrame();
    if (!f || !dst || width <= 0 || height <= 0 || f->width <= 0 || f->height <= 0) return FALSE;
    const uint8_t* src[4] = {f->data[0], f->data[1], f->data[2], f->data[3]};
    int srcW = f->width, srcH = f->height;
    bool whole = true;  // the whole picture fills dst
    if (source && source->right > source->left && source->bottom > source->top) {
        // A part of the picture: the planes start at its corner, rounded down
        // to whole chroma samples.
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
        if (!d || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) || (d->flags & AV_PIX_FMT_FLAG_HWACCEL)) return FALSE;
        const int cw = 1 << d->log2_chroma_w, chh = 1 << d->log2_chroma_h;
        const int l = std::clamp<int>(source->left, 0, f->width - 1) / cw * cw;
        const int t = std::clamp<int>(source->top, 0, f->height - 1) / chh * chh;
        const int r = std::clamp<int>(source->right, l + 1, f->width);
        const int b = std::clamp<int>(source->bottom, t + 1, f->height);
        srcW = r - l;
        srcH = b - t;
        whole = l == 0 && t == 0 && srcW == f->width && srcH == f->height;
        for (int i = 0; i < d->nb_components && i < 4; ++i) {
            const int plane = d->comp[i].plane;
            const bool chroma = i == 1 || i == 2;
            const int x = chroma ? l >> d->log2_chroma_w : l, y = chroma ? t >> d->log2_chroma_h : t;
            src[plane] = f->data[plane] + static_cast<ptrdiff_t>(y) * f->linesize[plane] + x * d->comp[i].step;
        }
    }
    // Same size from 4:2:0: the vector conversion where it matches the
    // scaler here. The scaler's own same-size path works in blocks of 8
    // pixels: a row of another width gets its last pixels unconverted, or
    // written past its end over whatever lies beside it when the rows are
    // farther apart (a window's part of its window's buffer); those go to
    // the same arithmetic pixel by pixel.
    // (An odd number of rows the scaler takes through its general path,
    // which spreads the chroma rows over all the rows: left to it.)
    if (dstFormat == AV_PIX_FMT_BGRA && f->format == AV_PIX_FMT_YUV420P && width == srcW && height == srcH &&
        height % 2 == 0 && (width % 8 != 0 || (zyvcodec::FastColorAvailable() && FastColorMatchesScaler()))) {
        const int strides[3] = {f->linesize[0], f->linesize[1], f->linesize[2]};
        if (zyvcodec::FastYuv420ToBgra(src, strides, width, height, dst, stride, flip != FALSE)) return TRUE;
    }
    // Made at most half as wide and high from 4:2:0 (a tile of a full wall):
    // each plane halved and then scaled on its own, then the same-size
    // conversion. FFmpeg's scaler converts its bilinear output pixel by pixel
    // in plain code, several times the cost of decoding the picture. Smaller
    // changes of size, where a two-sample filter would show its steps, and
    // enlargements stay with the scaler. The decoder's thread may have made
    // the scaled planes already (MakeShrunk): then only the conversion is left.
    if (dstFormat == AV_PIX_FMT_BGRA && Shrinks(f->format, srcW, srcH, width, height)) {
        if (const CZyvPicture* made = whole ? picture.GetShrunk(width, height) : nullptr) {
            const AVFrame* m = made->GetFrame();
            const uint8_t* planes[3] = {m->data[0], m->data[1], m->data[2]};
            const int strides[3] = {m->linesize[0], m->linesize[1], m->linesize[2]};
            if (zyvcodec::FastYuv420ToBgra(planes, strides, width, height, dst, stride, flip != FALSE)) return TRUE;
        }
        const int cw = (width + 1) / 2, ch = (height + 1) / 2;
        const int yStride = (width + 31) & ~31, cStride = (cw + 31) & ~31;
        const size_t ySize = static_cast<size_t>(yStride) * height, cSize = static_cast<size_t>(cStride) * ch;
        if (planes_.size() < ySize + 2 * cSize + 32) planes_.resize(ySize + 2 * cSize + 32);
        uint8_t* base = planes_.data() + ((32 - reinterpret_cast<uintptr_t>(planes_.data()) % 32) % 32);
        uint8_t* out[3] = {base, base + ySize, base + ySize + cSize};
        const int outStrides[3] = {yStride, cStride, cStride};
        ShrinkPlanes(src, f->linesize, srcW, srcH, out, outStrides, width, height, scratch_);
        const uint8_t* planes[3] = {out[0], out[1], out[2]};
        if (zyvcodec::FastYuv420ToBgra(planes, outStrides, width, height, dst, stride, flip != FALSE)) return TRUE;
    }
    // Same sizes: a point filter is exact and cheapest; scaled: bilinear.
    const int flags = (width == srcW && height == srcH) ? SWS_POINT : SWS_BILINEAR;
    sws_ = sws_getCachedContext(sws_, srcW, srcH, static_cast<AVPixelFormat>(f->format), width, height,
                                static_cast<AVPixelFormat>(dstFormat), flags, nullptr, nullptr, nullptr);
    if (!sws_) return FALSE;
    // The scaler writes its rows in whole blocks of 8 pixels: a row of
    // another width would be written past its end, over the pixels beside
    // it (in a window's buffer, the window's own drawing; after the last row,
    // past the buffer). Such rows are scaled into rows of their own with room
    // for the whole blocks and copied.
    const int bpp = dstFormat == AV_PIX_FMT_BGRA ? 4 : 3;
    const bool own = width % 8 != 0;
    const int ownStride = (width + 7) / 8 * 8 * bpp;
    if (own) rows_.resize(static_cast<size_t>(ownStride) * height);
    uint8_t* out = own ? rows_.data() : dst;
    const int outStride = own ? ownStride : stride;
    uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
    int strides[4] = {outStride, 0, 0, 0};
    if (flip && !own) {
        planes[0] = dst + static_cast<ptrdiff_t>(height - 1) * stride;
        strides[0] = -stride;
    }
    if (sws_scale(sws_, src, f->linesize, 0, srcH, planes, strides) != height) return FALSE;
    if (own)
        for (int y = 0; y < height; ++y)
            std::memcpy(dst + static_cast<ptrdiff_t>(flip ? height - 1 - y : y) * stride,
                        rows_.data() + static_cast<ptrdiff_t>(y) * ownStride, static_cast<size_t>(width) * bpp);
    return TRUE;
}

BOOL CZyvColorSpace::ToBGRA(const CZyvPicture& picture, BYTE* dst, int stride, int width, int height, BOOL flip,
                            const RECT* source) {
    return Convert(picture, AV_PIX_FMT_BGRA, dst, stride, width, height, flip, source);
}

BOOL CZyvColorSpace::ToBGR24(const CZyvPicture& picture, BYTE* dst, int stride, int width, int height, BOOL flip) {
    return Convert(picture, AV_PIX_FMT_BGR24, dst, stride, width, height, flip, nullptr);
}

// ---- CZyvCodec ----

CZyvCodec::CZyvCodec() = default;
CZyvCodec::~CZyvCodec() { Close(); }

BOOL CZyvCodec::Open(int codecId, const int* params) {
    std::lock_guard<std::mutex> g(lock_);
    CloseLocked();
    const AVCodec* codec = avcodec_find_decoder(ToAv(codecId));
    if (!codec) return FALSE;
    ctx_ = avcodec_alloc_context3(codec);
    pkt_ = av_packet_alloc();
    if (!ctx_ || !pkt_) {
        CloseLocked();
        return FALSE;
    }
    // One decoding thread per channel: the manager runs one channel per thread.
    ctx_->thread_count = 1;
    ctx_->flags2 |= AV_CODEC_FLAG2_FAST;
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
        CloseLocked();
        return FALSE;
    }
    codecId_ = codecId;
    return TRUE;
}

void CZyvCodec::Close() {
    std::lock_guard<std::mutex> g(lock_);
    CloseLocked();
}

void CZyvCodec::CloseLocked() {
    if (ctx_) avcodec_free_context(&ctx_);
    if (pkt_) av_packet_free(&pkt_);
    av_frame_free(&spare_);
    av_buffer_unref(&pktBuf_);
    codecId_ = 0;
    last_.reset();
    sets_.taken.clear();
}

BOOL CZyvCodec::Decode(const BYTE* data, int size, CZyvPicturePtr* picture) {
    std::lock_guard<std::mutex> g(lock_);
    if (!ctx_ || !data || size <= 0) return FALSE;
    // The decoder reads a little past the end: copy into a padded buffer.
    // The buffer is kept for the next frame once the decoder holds no
    // reference to it, so a frame costs no allocation of its size.
    const size_t need = static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!pktBuf_ || pktBuf_->size < need || !av_buffer_is_writable(pktBuf_)) {
        av_buffer_unref(&pktBuf_);
        pktBuf_ = av_buffer_alloc(need + need / 4);
        if (!pktBuf_) return FALSE;
    }
    // An H.264 stream repeats its parameter sets before every key frame. The
    // decoder keeps the sets it was given, and each picture parameter set it
    // parses again is a new block of some 170 KB freed at the next one: at a
    // key frame a second on every channel of a wall, the largest blocks the
    // process makes and frees, which break its heap up. Sets equal to the
    // ones this decoder was given last are left out of its copy.
    size_t kept = static_cast<size_t>(size);
    bool leftOut = false;
    if (codecId_ == ZYV_CODEC_H264) {
        if (sets_.Find(data, kept) > 0) {
            leftOut = sets_.found == sets_.taken;
            if (!leftOut) {
                sets_.taken.swap(sets_.found);
                ++setsGiven_;
            }
        } else if (!sets_.whole) {
            sets_.taken.clear();
            ++setsGiven_;
        }
    }
    if (leftOut) {
        size_t from = 0;
        kept = 0;
        for (size_t i = 0; i <= sets_.count; ++i) {
            const size_t to = i < sets_.count ? sets_.units[i].begin : static_cast<size_t>(size);
            std::memcpy(pktBuf_->data + kept, data + from, to - from);
            kept += to - from;
            if (i < sets_.count) from = sets_.units[i].end;
        }
    } else {
        std::memcpy(pktBuf_->data, data, kept);
    }
    std::memset(pktBuf_->data + kept, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    pkt_->buf = av_buffer_ref(pktBuf_);
    if (!pkt_->buf) return FALSE;
    pkt_->data = pktBuf_->data;
    pkt_->size = static_cast<int>(kept);
    int rc = avcodec_send_packet(ctx_, pkt_);
    av_packet_unref(pkt_);
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
        // Whatever it took of the sets, the next ones go to it whole.
        sets_.taken.clear();
        ++errors_;
        return FALSE;
    }
    BOOL got = FALSE;
    for (;;) {
        // The frame the last call asked for in vain is asked for again: a
        // decoded frame costs one AVFrame, not two.
        AVFrame* f = spare_ ? spare_ : av_frame_alloc();
        spare_ = nullptr;
        if (!f) break;
        rc = avcodec_receive_frame(ctx_, f);
        if (rc < 0) {
            spare_ = f;  // left clean by the decoder
            break;
        }
        width_ = f->width;
        height_ = f->height;
        last_ = std::make_shared<CZyvPicture>(f);
        if (deinterlace_)
            if (CZyvPicturePtr merged = Deinterlace(*last_)) last_ = std::move(merged);
        ++decoded_;
        got = TRUE;
    }
    if (got && picture) *picture = last_;
    return got;
}

CZyvPicturePtr CZyvCodec::Deinterlace(const CZyvPicture& picture) {
    const AVFrame* src = picture.GetFrame();
    const AVPixFmtDescriptor* d = Planar8(src);
    if (!d || src->width <= 0 || src->height <= 0) return nullptr;
    AVFrame* f = av_frame_alloc();
    if (!f) return nullptr;
    f->format = src->format;
    f->width = src->width;
    f->height = src->height;
    if (av_frame_get_buffer(f, 0) < 0 || av_frame_copy_props(f, src) < 0) {
        av_frame_free(&f);
        return nullptr;
    }
    f->interlaced_frame = 0;
    for (int p = 0; p < d->nb_components; ++p) {
        const bool chroma = p == 1 || p == 2;
        const int w = chroma ? AV_CEIL_RSHIFT(src->width, d->log2_chroma_w) : src->width;
        const int h = chroma ? AV_CEIL_RSHIFT(src->height, d->log2_chroma_h) : src->height;
        const uint8_t* in = src->data[p];
        uint8_t* out = f->data[p];
        const int is = src->linesize[p], os = f->linesize[p];
        for (int y = 0; y < h; ++y) {
            uint8_t* o = out + static_cast<ptrdiff_t>(y) * os;
            const uint8_t* above = in + static_cast<ptrdiff_t>(y & ~1) * is;
            if (!(y & 1) || y + 1 >= h) {
                std::memcpy(o, (y & 1) ? above : in + static_cast<ptrdiff_t>(y) * is, static_cast<size_t>(w));
                continue;
            }
            const uint8_t* below = above + 2 * static_cast<ptrdiff_t>(is);
            for (int x = 0; x < w; ++x) o[x] = static_cast<uint8_t>((above[x] + below[x] + 1) >> 1);
        }
    }
    auto out = std::make_shared<CZyvPicture>(f);
    out->m_nPostedUs = picture.m_nPostedUs;
    out->m_nChannel = picture.m_nChannel;
    out->m_nTime = picture.m_nTime;
    out->m_wMilliSec = picture.m_wMilliSec;
    return out;
}

const char* CZyvCodec::CodecID2String(int codecId) {
    switch (codecId) {
    case ZYV_CODEC_MPEG2: return "MPEG-2";
    case ZYV_CODEC_H263: return "H.263";
    case ZYV_CODEC_MJPEG: return "MJPEG";
    case ZYV_CODEC_MPEG4: return "MPEG-4";
    case ZYV_CODEC_H264: return "H.264";
    case ZYV_CODEC_PCM_MULAW: return "G.711u";
    case ZYV_CODEC_PCM_ALAW: return "G.711a";
    case ZYV_CODEC_G726: return "G.726";
    case ZYV_CODEC_AAC: return "AAC";
    default: return "Unknown";
    }
}

#include "zyvcodec/ZyvCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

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

}  // namespace

// ---- CZyvPicture ----

CZyvPicture::CZyvPicture(AVFrame* frame) : frame_(frame) {}
CZyvPicture::~CZyvPicture() { av_frame_free(&frame_); }
int CZyvPicture::GetWidth() const { return frame_ ? frame_->width : 0; }
int CZyvPicture::GetHeight() const { return frame_ ? frame_->height : 0; }
int CZyvPicture::GetPixelFormat() const { return frame_ ? frame_->format : -1; }

// ---- CZyvColorSpace ----

CZyvColorSpace::~CZyvColorSpace() { sws_freeContext(sws_); }

BOOL CZyvColorSpace::Convert(const CZyvPicture& picture, int dstFormat, BYTE* dst, int stride, int width,
                             int height, BOOL flip, const RECT* source) {
    const AVFrame* f = picture.GetFrame();
    if (!f || !dst || width <= 0 || height <= 0 || f->width <= 0 || f->height <= 0) return FALSE;
    const uint8_t* src[4] = {f->data[0], f->data[1], f->data[2], f->data[3]};
    int srcW = f->width, srcH = f->height;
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
        for (int i = 0; i < d->nb_components && i < 4; ++i) {
            const int plane = d->comp[i].plane;
            const bool chroma = i == 1 || i == 2;
            const int x = chroma ? l >> d->log2_chroma_w : l, y = chroma ? t >> d->log2_chroma_h : t;
            src[plane] = f->data[plane] + static_cast<ptrdiff_t>(y) * f->linesize[plane] + x * d->comp[i].step;
        }
    }
    // Same sizes: a point filter is exact and cheapest; scaled: bilinear.
    const int flags = (width == srcW && height == srcH) ? SWS_POINT : SWS_BILINEAR;
    sws_ = sws_getCachedContext(sws_, srcW, srcH, static_cast<AVPixelFormat>(f->format), width, height,
                                static_cast<AVPixelFormat>(dstFormat), flags, nullptr, nullptr, nullptr);
    if (!sws_) return FALSE;
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (flip) {
        planes[0] = dst + static_cast<ptrdiff_t>(height - 1) * stride;
        strides[0] = -stride;
    }
    return sws_scale(sws_, src, f->linesize, 0, srcH, planes, strides) == height;
}

BOOL CZyvColorSpace::ToBGRA(const CZyvPicture& picture, BYTE* dst, int stride, int width, int height, BOOL flip,
                            const RECT* source) {
    return Convert(picture, AV_PIX_FMT_BGRA, dst, stride, width, height, flip, source);
}

BOOL CZyvColorSpace::ToBGR24(const CZyvPicture& picture, BYTE* dst, int stride, int width, int height,
                             BOOL flip) {
    return Convert(picture, AV_PIX_FMT_BGR24, dst, stride, width, height, flip, nullptr);
}

// ---- CZyvCodec ----

CZyvCodec::CZyvCodec() = default;
CZyvCodec::~CZyvCodec() { Close(); }

BOOL CZyvCodec::Open(int codecId, const int* params) {
    Close();
    const AVCodec* codec = avcodec_find_decoder(ToAv(codecId));
    if (!codec) return FALSE;
    ctx_ = avcodec_alloc_context3(codec);
    pkt_ = av_packet_alloc();
    if (!ctx_ || !pkt_) {
        Close();
        return FALSE;
    }
    // One decoding thread per channel: the manager runs one channel per thread.
    ctx_->thread_count = 1;
    ctx_->flags2 |= AV_CODEC_FLAG2_FAST;
    if (avcodec_open2(ctx_, codec, nullptr) < 0) {
        Close();
        return FALSE;
    }
    codecId_ = codecId;
    return TRUE;
}

void CZyvCodec::Close() {
    if (ctx_) avcodec_free_context(&ctx_);
    if (pkt_) av_packet_free(&pkt_);
    codecId_ = 0;
    last_.reset();
}

BOOL CZyvCodec::Decode(const BYTE* data, int size) {
    if (!ctx_ || !data || size <= 0) return FALSE;
    // The decoder reads a little past the end: copy into a padded packet.
    if (av_new_packet(pkt_, size) < 0) return FALSE;
    std::memcpy(pkt_->data, data, static_cast<size_t>(size));
    int rc = avcodec_send_packet(ctx_, pkt_);
    av_packet_unref(pkt_);
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
        ++errors_;
        return FALSE;
    }
    BOOL got = FALSE;
    for (;;) {
        AVFrame* f = av_frame_alloc();
        if (!f) break;
        rc = avcodec_receive_frame(ctx_, f);
        if (rc < 0) {
            av_frame_free(&f);
            break;
        }
        width_ = f->width;
        height_ = f->height;
        last_ = std::make_shared<CZyvPicture>(f);
        ++decoded_;
        got = TRUE;
    }
    return got;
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

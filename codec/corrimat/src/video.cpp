// CAxis_Decoder's video half: one compressed frame in, one RGB32 picture out.
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "codec_ids.h"
#include "corrimat/Axis_Decoder.h"
#include "deinterlace.h"

namespace {

// The deinterlacer works on planar 8-bit pictures; the buffers are laid out
// in the decoder's own output format so that every plane has its true size.
bool Deinterlaceable(int fmt) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(fmt));
    if (!d || (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL))) return false;
    // A single-component format such as 8-bit gray needs no planar flag.
    if (d->nb_components > 1 && !(d->flags & AV_PIX_FMT_FLAG_PLANAR)) return false;
    // A step of 1 means that samples of a plane lie side by side: YUV420P passes, while NV12 fails
    // for its interleaved chroma (step 2) and 10-bit formats fail on depth.
    for (int i = 0; i < d->nb_components; ++i)
        if (d->comp[i].depth != 8 || d->comp[i].step != 1) return false;
    return true;
}

// The full-range "J" formats are today the plain formats with a range flag.
AVPixelFormat PlainFormat(AVPixelFormat f, bool* fullRange) {
    // fullRange is only ever raised here, so the caller sets its starting value and a range
    // already marked full stays so.
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return f;
    }
}

// Zero sizes and a layout of -1 match no decoded picture, so the next one makes DecodeVideo
// allocate again. av_freep also clears the pointers, which makes repeated calls harmless.
void FreeBuffers(CVideoDecoderCore& v) {
    av_freep(&v.deinterlaceBuffer);
    av_freep(&v.rgbBuffer);
    v.deinterlaceBufferSize = 0;
    v.width = v.height = 0;
    v.layout = -1;
    v.haveDeinterlaced = false;
}

// The caller holds v.use. The free calls accept null, so this also cleans up a half-finished open
// or a decoder that is already closed.
void CloseLocked(CVideoDecoderCore& v) {
    v.closed = true;
    FreeBuffers(v);
    avcodec_free_context(&v.context);
    av_frame_free(&v.decoded);
    av_frame_free(&v.deinterlaced);
    av_frame_free(&v.rgb);
    av_packet_free(&v.pkt);
    sws_freeContext(v.scaler);
    // sws_freeContext gets the pointer by value and cannot clear it, unlike the calls above.
    v.scaler = nullptr;
    v.codec = nullptr;
}

}  // namespace

int CAxis_Decoder::OpenCodecVideo(CodecID codec) {
    CVideoDecoderCore& v = video_;
    std::lock_guard<std::mutex> g(v.use);
    // Opening again first discards the earlier decoder; from here until the end of a successful
    // open, closed stays true.
    CloseLocked(v);
    v.codecId = 0;
    AVCodecID id = corrimat::ModernCodecId(codec);
    if (id == AV_CODEC_ID_NONE || avcodec_get_type(id) != AVMEDIA_TYPE_VIDEO) return 0;
    v.codec = avcodec_find_decoder(id);
    if (!v.codec) return 0;
    v.context = avcodec_alloc_context3(v.codec);
    v.decoded = av_frame_alloc();
    v.deinterlaced = av_frame_alloc();
    v.rgb = av_frame_alloc();
    v.pkt = av_packet_alloc();
    if (!v.context || !v.decoded || !v.deinterlaced || !v.rgb || !v.pkt) {
        CloseLocked(v);
        return 0;
    }
    v.context->codec_id = id;
    v.context->codec_type = AVMEDIA_TYPE_VIDEO;
    // With one thread there is no frame-threading delay between a frame going in and its picture
    // coming out.
    v.context->thread_count = 1;
    if (avcodec_open2(v.context, v.codec, nullptr) < 0) {
        CloseLocked(v);
        return 0;
    }
    v.codecId = codec;
    FreeBuffers(v);
    v.deinterlace = false;
    // Cleared last, because DecodeVideo and ConvertVideo read it before they take the lock.
    v.closed = false;
    return 1;
}

int CAxis_Decoder::DecodeVideo(BYTE* data, int length, int* width, int* height, int deinterlace) {
    CVideoDecoderCore& v = video_;
    // Zeroed before any check, so each failing return leaves 0 x 0 with the caller.
    if (width) *width = 0;
    if (height) *height = 0;
    if (v.closed) return 0;
    std::lock_guard<std::mutex> g(v.use);
    v.deinterlace = deinterlace != 0;
    // closed is tested again because the decoder may have been closed while this call waited for
    // the lock.
    if (!data || length <= 8 || v.closed || !v.context || !v.decoded || !v.deinterlaced || !v.rgb) return 0;
    // A JPEG picture ends with the marker FF D9; a frame cut short, or one with bytes after the
    // marker, is refused. The length test above keeps both indexes in range.
    if (v.codecId == CODEC_ID_MJPEG && !(data[length - 2] == 0xFF && data[length - 1] == 0xD9)) return 0;

    // The decoder may read a little past the end of a frame: give it a padded copy.
    if (v.packet.size() < size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE)
        v.packet.resize(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(v.packet.data(), data, size_t(length));
    // The buffer only grows and is reused, so bytes of an earlier, longer frame could otherwise
    // follow this one.
    std::memset(v.packet.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    v.pkt->data = v.packet.data();
    v.pkt->size = length;

    int sent = avcodec_send_packet(v.context, v.pkt);
    bool resend = false;
    if (sent == AVERROR(EAGAIN)) resend = true;  // a picture is waiting: take it first, then hand the frame over
    else if (sent < 0) return 0;
    // At most one picture is taken per call. A decoder that needs more input gives a negative
    // result, and the call returns 0 although the frame was accepted.
    int got = avcodec_receive_frame(v.context, v.decoded);
    if (resend) avcodec_send_packet(v.context, v.pkt);
    // The bytes belong to v.packet, whose storage may move when it grows, so the packet keeps no
    // pointer between calls. The resend above still needs it.
    v.pkt->data = nullptr;
    v.pkt->size = 0;
    if (got < 0 || v.closed) return 0;

    int w = v.decoded->width, h = v.decoded->height, fmt = v.decoded->format;
    if (w <= 0 || h <= 0) return 0;
    // A stream may change size or format midway; the buffers are rebuilt only then.
    if (w != v.width || h != v.height || fmt != v.layout) {
        FreeBuffers(v);
        if (v.closed) return 0;
        v.width = w;
        v.height = h;
        v.layout = fmt;
        if (Deinterlaceable(fmt)) {
            v.deinterlaceBufferSize = av_image_get_buffer_size(AVPixelFormat(fmt), w, h, 1);
            v.deinterlaceBuffer = static_cast<uint8_t*>(av_mallocz(size_t(v.deinterlaceBufferSize)));
        }
        if (v.closed) return 0;
        // Four bytes a pixel with alignment 1, so rows have no padding: 704 x 576 takes 1622016
        // bytes.
        int rgbSize = av_image_get_buffer_size(AV_PIX_FMT_BGRA, w, h, 1);
        v.rgbBuffer = rgbSize > 0 ? static_cast<uint8_t*>(av_mallocz(size_t(rgbSize))) : nullptr;
        if (!v.rgbBuffer || (Deinterlaceable(fmt) && !v.deinterlaceBuffer)) {
            FreeBuffers(v);
            return 0;
        }
        if (v.deinterlaceBuffer)
            av_image_fill_arrays(v.deinterlaced->data, v.deinterlaced->linesize, v.deinterlaceBuffer,
                                 AVPixelFormat(fmt), w, h, 1);
        av_image_fill_arrays(v.rgb->data, v.rgb->linesize, v.rgbBuffer, AV_PIX_FMT_BGRA, w, h, 1);
        if (v.closed) return 0;
    }

    v.haveDeinterlaced = false;
    if (v.deinterlace && v.deinterlaceBuffer) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(fmt));
        int planes = av_pix_fmt_count_planes(AVPixelFormat(fmt));
        for (int p = 0; p < planes; ++p) {
            bool chroma = (p == 1 || p == 2);
            // Chroma sizes round up, so that an odd last column or row is kept: a 4:2:0 picture 35
            // wide has chroma planes 18 wide. Planes 0 and 3 (alpha) have full size.
            int pw = chroma ? AV_CEIL_RSHIFT(w, d->log2_chroma_w) : w;
            int ph = chroma ? AV_CEIL_RSHIFT(h, d->log2_chroma_h) : h;
            corrimat::DeinterlacePlane(v.deinterlaced->data[p], v.deinterlaced->linesize[p], v.decoded->data[p],
                                       v.decoded->linesize[p], pw, ph);
        }
        v.haveDeinterlaced = true;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 1;
}

// Converts the picture last decoded. The returned buffer stays the decoder's: the next conversion
// overwrites it, and a change of size or format, a reopening or a close frees it.
BYTE* CAxis_Decoder::ConvertVideo() {
    CVideoDecoderCore& v = video_;
    if (v.closed) return nullptr;
    std::lock_guard<std::mutex> g(v.use);
    // avcodec_receive_frame empties the frame before it tries to fill it, so after a failed
    // receive the width is 0 and no longer matches v.width.
    if (v.closed || !v.context || !v.rgbBuffer || !v.decoded || v.decoded->width != v.width ||
        v.decoded->height != v.height)
        return nullptr;
    v.rgb->data[0] = v.rgbBuffer;
    v.rgb->linesize[0] = v.width * 4;

    bool fullRange = v.decoded->color_range == AVCOL_RANGE_JPEG;
    AVPixelFormat src = PlainFormat(AVPixelFormat(v.layout), &fullRange);
    // The scaler is kept while the size and format stay (getting it again
    // for an unchanged picture returns the same one).
    SwsContext* sws = sws_getCachedContext(v.scaler, v.width, v.height, src, v.width, v.height, AV_PIX_FMT_BGRA,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr);
    // Stored even when null: sws_getCachedContext frees the old context when the parameters
    // differ, so the earlier pointer may be dead.
    v.scaler = sws;
    if (sws) {
        int cs = v.decoded->colorspace;
        // Unspecified, RGB and values above SMPTE240M, such as BT.2020, use the default
        // coefficients.
        if (cs == AVCOL_SPC_UNSPECIFIED || cs == AVCOL_SPC_RGB || cs > AVCOL_SPC_SMPTE240M) cs = SWS_CS_DEFAULT;
        const int* coeffs = sws_getCoefficients(cs);
        // The output is always full range. Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed
        // point, for contrast and saturation leave the picture unadjusted.
        sws_setColorspaceDetails(sws, coeffs, fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                                 1 << 16);
        // The flag alone is not enough: a format the deinterlacer cannot take has no deinterlaced
        // copy, and the decoded picture is used.
        const AVFrame* from = (v.deinterlace && v.haveDeinterlaced) ? v.deinterlaced : v.decoded;
        sws_scale(sws, from->data, from->linesize, 0, v.height, v.rgb->data, v.rgb->linesize);
    }
    return v.closed ? nullptr : v.rgbBuffer;
}

void CAxis_Decoder::CloseCodecVideo() {
    CVideoDecoderCore& v = video_;
    v.closed = true;  // a decode in progress on another thread gives up
    // Waiting here keeps the buffers alive until a running decode or conversion has returned.
    std::lock_guard<std::mutex> g(v.use);
    CloseLocked(v);
}

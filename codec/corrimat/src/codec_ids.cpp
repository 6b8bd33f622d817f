/*
 * Translates the callers' old codec and pixel-format numbers into the values of the FFmpeg headers
 * in use. Codec ids are looked up in one constant table, pixel formats in a short switch. An
 * unknown number gives the NONE value of its kind, which callers must test before going on;
 * OpenCodecAudio does so and refuses the codec. Nothing here is modified after start-up, so
 * lookups do not affect one another.
 */
#include "codec_ids.h"

#include "corrimat/Axis_Decoder.h"

namespace corrimat {

namespace {
// The old id is a plain int, so a number outside the CodecID enumeration can be looked up too and
// simply finds no row.
struct IdPair {
    int legacy;
    AVCodecID modern;
};

// Every id the library accepts. The old numbering had one more video id
// (MPEG-2 with XvMC, 3), so the video ids after it are one higher than today.
constexpr IdPair kCodecs[] = {
    {CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG1VIDEO},
    {CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG2VIDEO},
    {CODEC_ID_MPEG2VIDEO_XVMC, AV_CODEC_ID_MPEG2VIDEO},
    {CODEC_ID_H261, AV_CODEC_ID_H261},
    {CODEC_ID_H263, AV_CODEC_ID_H263},
    {CODEC_ID_RV10, AV_CODEC_ID_RV10},
    {CODEC_ID_RV20, AV_CODEC_ID_RV20},
    {CODEC_ID_MJPEG, AV_CODEC_ID_MJPEG},
    {CODEC_ID_MJPEGB, AV_CODEC_ID_MJPEGB},
    {CODEC_ID_LJPEG, AV_CODEC_ID_LJPEG},
    {CODEC_ID_SP5X, AV_CODEC_ID_SP5X},
    {CODEC_ID_JPEGLS, AV_CODEC_ID_JPEGLS},
    {CODEC_ID_MPEG4, AV_CODEC_ID_MPEG4},
    {CODEC_ID_RAWVIDEO, AV_CODEC_ID_RAWVIDEO},
    {CODEC_ID_MSMPEG4V1, AV_CODEC_ID_MSMPEG4V1},
    {CODEC_ID_MSMPEG4V2, AV_CODEC_ID_MSMPEG4V2},
    {CODEC_ID_MSMPEG4V3, AV_CODEC_ID_MSMPEG4V3},
    {CODEC_ID_WMV1, AV_CODEC_ID_WMV1},
    {CODEC_ID_WMV2, AV_CODEC_ID_WMV2},
    {CODEC_ID_H263P, AV_CODEC_ID_H263P},
    {CODEC_ID_H263I, AV_CODEC_ID_H263I},
    {CODEC_ID_FLV1, AV_CODEC_ID_FLV1},
    {CODEC_ID_SVQ1, AV_CODEC_ID_SVQ1},
    {CODEC_ID_SVQ3, AV_CODEC_ID_SVQ3},
    {CODEC_ID_DVVIDEO, AV_CODEC_ID_DVVIDEO},
    {CODEC_ID_HUFFYUV, AV_CODEC_ID_HUFFYUV},
    {CODEC_ID_CYUV, AV_CODEC_ID_CYUV},
    {CODEC_ID_H264, AV_CODEC_ID_H264},
    {CODEC_ID_INDEO3, AV_CODEC_ID_INDEO3},
    {CODEC_ID_VP3, AV_CODEC_ID_VP3},
    {CODEC_ID_THEORA, AV_CODEC_ID_THEORA},
    {CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16LE},
    {CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S16BE},
    {CODEC_ID_PCM_U16LE, AV_CODEC_ID_PCM_U16LE},
    {CODEC_ID_PCM_U16BE, AV_CODEC_ID_PCM_U16BE},
    {CODEC_ID_PCM_S8, AV_CODEC_ID_PCM_S8},
    {CODEC_ID_PCM_U8, AV_CODEC_ID_PCM_U8},
    {CODEC_ID_PCM_MULAW, AV_CODEC_ID_PCM_MULAW},
    {CODEC_ID_PCM_ALAW, AV_CODEC_ID_PCM_ALAW},
    {CODEC_ID_ADPCM_IMA_QT, AV_CODEC_ID_ADPCM_IMA_QT},
    {CODEC_ID_ADPCM_IMA_WAV, AV_CODEC_ID_ADPCM_IMA_WAV},
    {CODEC_ID_ADPCM_MS, AV_CODEC_ID_ADPCM_MS},
    {CODEC_ID_ADPCM_G726, AV_CODEC_ID_ADPCM_G726},
    {CODEC_ID_MP2, AV_CODEC_ID_MP2},
    {CODEC_ID_MP3, AV_CODEC_ID_MP3},
    {CODEC_ID_AAC, AV_CODEC_ID_AAC},
};
}  // namespace

// Searches linearly and takes the first match. Old ids 2 and 3 both give MPEG-2 video, so the
// mapping cannot be reversed; 0 has no row and gives AV_CODEC_ID_NONE.
AVCodecID ModernCodecId(int legacy) {
    for (const IdPair& p : kCodecs)
        if (p.legacy == legacy)
            return p.modern;
    return AV_CODEC_ID_NONE;
}

AVPixelFormat ModernPixelFormat(int legacy) {
    switch (legacy) {
    case 0: return AV_PIX_FMT_YUV420P;
    case 4: return AV_PIX_FMT_YUV422P;
    case 6: return AV_PIX_FMT_BGRA;  // 32-bit RGB in native (little-endian) order: B, G, R, A
    default: return AV_PIX_FMT_NONE;
    }
}

}  // namespace corrimat

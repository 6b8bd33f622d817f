// The codec and pixel-format ids of the callers, mapped to today's FFmpeg.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

namespace corrimat {

// AV_CODEC_ID_NONE for an id the table does not know.
AVCodecID ModernCodecId(int legacy);

// Pixel formats by their old numbers: 0 planar 4:2:0, 4 planar 4:2:2, 6 packed 32-bit RGB.
AVPixelFormat ModernPixelFormat(int legacy);

}  // namespace corrimat

#include "corrimat/Axis_Decoder.h"

CAxis_Decoder::CAxis_Decoder() = default;

// The renderer stops first, then the audio and video decoders close. The AAC
// decoder is the caller's to close (CloseAACDecoder); one still held here is
// released rather than leaked.
CAxis_Decoder::~CAxis_Decoder() {
    renderer_.End();
    CloseCodecAudio();
    CloseCodecVideo();
    ClearAACDecoder();
}

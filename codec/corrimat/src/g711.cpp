// The decoder's G.711 calls, over the codec library's expanders.
#include "corrimat/Axis_Decoder.h"
#include <zyvcodec/G711.h>

namespace {
// The expander is a template argument, so both laws share one loop. The output needs 2 * count
// bytes, which is not checked here; refused input reports 0 bytes.
template <int (*Expand)(uint8_t)>
void Expand16(BYTE* in, int count, BYTE* out, int* bytes) {
    if (bytes) *bytes = 0;
    if (!in || !out || count <= 0) return;
    for (int i = 0; i < count; ++i) {
        int s = Expand(in[i]);
        // Low byte first whatever the host order: -2 is stored as FE FF.
        out[2 * i] = BYTE(s & 0xFF);
        out[2 * i + 1] = BYTE((s >> 8) & 0xFF);
    }
    if (bytes) *bytes = 2 * count;
}
}  // namespace

void CAxis_Decoder::G711uLawDecode(BYTE* in, int count, BYTE* out, int* bytes) {
    Expand16<ZyvMuLawToPcm>(in, count, out, bytes);
}
void CAxis_Decoder::G711ALawDecode(BYTE* in, int count, BYTE* out, int* bytes) {
    Expand16<ZyvALawToPcm>(in, count, out, bytes);
}
// Plain G711Decode means mu-law; A-law streams must use G711ALawDecode.
void CAxis_Decoder::G711Decode(BYTE* in, int count, BYTE* out, int* bytes) { G711uLawDecode(in, count, out, bytes); }
BYTE CAxis_Decoder::DoLinear2alaw(int sample) { return ZyvPcmToALaw(sample); }
int CAxis_Decoder::DoAlaw2linear(BYTE code) { return ZyvALawToPcm(code); }
BYTE CAxis_Decoder::DoLinear2ulaw(int sample) { return ZyvPcmToMuLaw(sample); }
int CAxis_Decoder::DoUlaw2linear(BYTE code) { return ZyvMuLawToPcm(code); }

// G.711 mu-law and A-law expanders and compressors.
#include <zyvcodec/G711.h>

namespace {
constexpr int kSegEnd[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};
constexpr int kBias = 0x84;

int Segment(int value) {
    for (int i = 0; i < 8; ++i)
        if (value <= kSegEnd[i]) return i;
    // Above 0x7FFF there is no segment; both compressors turn 8 into the largest magnitude of that
    // sign.
    return 8;
}
}  // namespace

uint8_t ZyvPcmToALaw(int pcm) {
    int mask;
    if (pcm >= 0) {
        mask = 0xD5;
    } else {
        mask = 0x55;
        pcm = -pcm - 8;
    }
    int seg = Segment(pcm);
    if (seg >= 8) return uint8_t(0x7F ^ mask);
    int aval = seg << 4;
    // Segments 0 and 1 share a step of 16; from segment 2 on, each doubles it.
    aval |= (seg < 2) ? ((pcm >> 4) & 0x0F) : ((pcm >> (seg + 3)) & 0x0F);
    return uint8_t(aval ^ mask);
}

int ZyvALawToPcm(uint8_t a) {
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int seg = (a & 0x70) >> 4;
    switch (seg) {
    case 0: t += 8; break;
    case 1: t += 0x108; break;
    // 0x108 is the leading bit dropped by the compressor plus half a step: 1000 packs to 0xFA and
    // expands to 1008.
    default: t += 0x108; t <<= seg - 1;
    }
    return (a & 0x80) ? t : -t;
}

uint8_t ZyvPcmToMuLaw(int pcm) {
    int mask;
    if (pcm < 0) {
        pcm = kBias - pcm;
        mask = 0x7F;
    } else {
        pcm += kBias;
        mask = 0xFF;
    }
    // The bias puts the smallest magnitude at 0x84, so bit 7 or higher always leads and the shift
    // starts at 3.
    int seg = Segment(pcm);
    if (seg >= 8) return uint8_t(0x7F ^ mask);
    int uval = (seg << 4) | ((pcm >> (seg + 3)) & 0x0F);
    return uint8_t(uval ^ mask);
}

int ZyvMuLawToPcm(uint8_t u) {
    u = uint8_t(~u);
    int t = ((u & 0x0F) << 3) + kBias;
    t <<= (u & 0x70) >> 4;
    // Removing the bias after the shift makes 0xFF exactly 0.
    return (u & 0x80) ? (kBias - t) : (t - kBias);
}

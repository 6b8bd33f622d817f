/*
 * Repacks a run of pixels from one of the 8, 16, 24 and 32-bit layouts into another. Each pixel
 * passes through an Rgb with 8-bit channels: Read widens it and Write narrows it, so no pair of
 * depths needs code of its own. Nothing is kept between calls, and rows are taken as packed,
 * without padding.
 */
#include <cstring>

#include "talview/TalView.h"

namespace {

struct Rgb {
    unsigned r, g, b;  // 8 bits each
};

// Reads one pixel as 8-bit channels; widened channels have their low bits set.
Rgb Read(const BYTE* p, int bits) {
    switch (bits) {
    case 8: {
        unsigned v = p[0];
        // 0xE0 gives r 255, g 31, b 63: the missing low bits are filled with ones.
        return {((v >> 5) << 5) | 31, (((v >> 2) & 7) << 5) | 31, ((v & 3) << 6) | 63};
    }
    case 16: {
        unsigned v = unsigned(p[0]) | (unsigned(p[1]) << 8);
        return {((v >> 11) << 3) | 7, (((v >> 5) & 63) << 2) | 3, ((v & 31) << 3) | 7};
    }
    default: return {p[2], p[1], p[0]};
    }
}

void Write(BYTE* p, int bits, const Rgb& c) {
    switch (bits) {
    case 8: p[0] = BYTE(((c.r >> 5) << 5) | ((c.g >> 5) << 2) | (c.b >> 6)); break;
    case 16: {
        unsigned v = ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3);
        p[0] = BYTE(v & 0xFF);
        p[1] = BYTE(v >> 8);
        break;
    }
    case 24:
        p[0] = BYTE(c.b);
        p[1] = BYTE(c.g);
        p[2] = BYTE(c.r);
        break;
    default:
        p[0] = BYTE(c.b);
        p[1] = BYTE(c.g);
        p[2] = BYTE(c.r);
        p[3] = 0;
    }
}

bool Known(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

void ConvRGBtoRGB(void* source, void* destination, DWORD sourceBytes, BYTE sourceBits, BYTE destinationBits) {
    // Equal depths also return here, leaving the destination untouched.
    if (!source || !destination || !Known(sourceBits) || !Known(destinationBits) || sourceBits == destinationBits)
        return;
    const BYTE* s = static_cast<const BYTE*>(source);
    BYTE* d = static_cast<BYTE*>(destination);
    int in = sourceBits / 8, out = destinationBits / 8;
    // A trailing partial pixel is dropped: 7 bytes at 24 bits make 2 pixels, which need 8 bytes at
    // 32 bits.
    DWORD pixels = sourceBytes / DWORD(in);
    for (DWORD i = 0; i < pixels; ++i) {
        Rgb c = Read(s + size_t(i) * in, sourceBits);
        Write(d + size_t(i) * out, destinationBits, c);
    }
}

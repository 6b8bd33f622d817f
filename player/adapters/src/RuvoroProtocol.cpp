/*
 * Stateless helpers that turn a model number into a channel count and a resolution code into a
 * picture size and H.264 parameter sets. Both resolution lookups read the same table row, so size
 * and sets match. The sequence reader and the step check work as a pair on 15-bit numbers.
 */
#include <playeradapters/RuvoroProtocol.h>

namespace ruvoro {

int ChannelsOfModel(DWORD model) {
    switch (model) {
    case 3: case 4: case 18: case 21: case 24: case 27: case 30: case 32: case 35: case 38: case 41: case 46:
    case 100:
        return 4;
    case 6: return 6;
    case 7: case 8: case 19: case 22: case 25: case 28: case 31: case 33: case 36: case 39: case 42: case 43:
    case 45: case 47: case 101:
        return 8;
    case 12: return 12;
    default: return 16;
    }
}

bool UsesSetupBlockB(DWORD model) { return (model >= 32 && model <= 34) || (model >= 46 && model <= 48); }

namespace {
struct Resolution {
    DWORD width, height;
    // Rows of length 21 end in a padding zero that is not part of the sets.
    BYTE sets[22];
    DWORD length;
};
// Index 0: code 1 and every code outside 1-6.
const Resolution kResolutions[6] = {
    {352, 240, {0, 0, 0, 1, 0x67, 0x42, 0, 0x1e, 0x9a, 0x74, 0x0b, 0x0f, 0xc8, 0, 0, 0, 1, 0x68, 0xce, 0x32, 0x28}, 21},
    {704, 240, {0, 0, 0, 1, 0x67, 0x42, 0, 0x1e, 0x9a, 0x74, 0x05, 0x83, 0xf2, 0, 0, 0, 1, 0x68, 0xce, 0x32, 0x28}, 21},
    {704, 480, {0, 0, 0, 1, 0x67, 0x42, 0, 0x1e, 0x9a, 0x74, 0x05, 0x81, 0xec, 0x80, 0, 0, 0, 1, 0x68, 0xce, 0x32, 0x28}, 22},
    {352, 288, {0, 0, 0, 1, 0x67, 0x42, 0, 0x1e, 0x9a, 0x74, 0x0b, 0x04, 0xb2, 0, 0, 0, 1, 0x68, 0xce, 0x32, 0x28}, 21},
    {704, 288, {0, 0, 0, 1, 0x67, 0x42, 0, 0x1e, 0x9a, 0x74, 0x05, 0x81, 0x2c, 0x80, 0, 0, 0, 1, 0x68, 0xce, 0x32, 0x28}, 22},
    {704, 576, {0, 0, 0, 1, 0x67, 0x42, 0, 0x1e, 0x9a, 0x74, 0x05, 0x80, 0x93, 0x20, 0, 0, 0, 1, 0x68, 0xce, 0x32, 0x28}, 22},
};
const Resolution& Of(BYTE code) { return kResolutions[(code >= 1 && code <= 6) ? code - 1 : 0]; }
}  // namespace

void ResolutionSize(BYTE code, DWORD* width, DWORD* height) {
    const Resolution& r = Of(code);
    if (width) *width = r.width;
    if (height) *height = r.height;
}

// The pointer leads into the static table, so the caller must not free it.
const BYTE* ParameterSets(BYTE code, DWORD* length) {
    const Resolution& r = Of(code);
    if (length) *length = r.length;
    return r.sets;
}

// Both layouts give 0 to 32767 and need seven readable bytes. With 0x21, 0x02, 0x30 at p[4], the
// result is 258 * 16 + 3 = 4131.
int FrameSequence(const BYTE* p) {
    if (p[4] & 0x20) return ((p[4] & 7) * 256 + p[5]) * 16 + (p[6] >> 4);
    return ((p[4] & 15) * 256 + p[5]) * 8 + (p[6] >> 5);
}

// Adding 32768 undoes the 15-bit wrap: 32500 followed by 332 gives -32168, which becomes 600.
bool IsSequenceStep(int d) {
    auto fits = [](int v) { return v == 600 || v == 500 || v == -29500; };
    return fits(d) || (d < 0 && fits(d + 32768));
}

}  // namespace ruvoro

// G.721 (32 kbit/s), G.723 (24 and 40 kbit/s) and G.726 (16 to 40 kbit/s)
// ADPCM decoders: adaptive quantiser scale, pole-zero predictor and, for
// mu-law or A-law output, the synchronous coding adjustment.
#include <algorithm>
#include <cstdlib>

#include "corrimat/Axis_Decoder.h"
#include <zyvcodec/G711.h>

namespace {

// The values G726_Init accepts as outputCoding; DecodeCode switches on them.
enum { kUlaw = 1, kAlaw = 2, kLinear = 3 };

// With Quan this table gives a value's bit length: 5 passes 1, 2 and 4, so the result is 3.
constexpr int kPower2[15] = {1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};

// Counts the leading entries not above val, so the table must ascend. The result runs from 0 to
// size.
int Quan(int val, const int* table, int size) {
    int i = 0;
    while (i < size && val >= table[i]) ++i;
    return i;
}

// Floating-point style multiply of a predictor coefficient and a sample.
int Fmult(int an, int srn) {
    // srn is in the small float form made by FloatOf: a sign, four exponent bits and a six-bit
    // mantissa. The coefficient is brought to the same form here.
    int anmag = an > 0 ? an : ((-an) & 0x1FFF);
    int anexp = Quan(anmag, kPower2, 15) - 6;
    // Normalises to six bits: 100 has seven bits, so anexp is 1 and the mantissa 50. Zero takes
    // 32, the mantissa that form uses for zero.
    int anmant = anmag == 0 ? 32 : (anexp >= 0 ? anmag >> anexp : anmag << -anexp);
    int wanexp = anexp + ((srn >> 6) & 0xF) - 13;
    int wanmant = (anmant * (srn & 077) + 0x30) >> 4;
    int retval = wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp);
    return ((an ^ srn) < 0) ? -retval : retval;
}

void InitState(tagG72xState* s) {
    // 34816 is 544 * 64: yl holds the slow scale with six more fraction bits than yu, and both
    // start at the lower limit.
    s->yl = 34816;
    s->yu = 544;
    s->dms = s->dml = s->ap = 0;
    for (int i = 0; i < 2; ++i) {
        s->a[i] = 0;
        s->pk[i] = 0;
        // 32 is zero in the float form (exponent 0, mantissa 32), not a sample value of 32.
        s->sr[i] = 32;
    }
    for (int i = 0; i < 6; ++i) {
        s->b[i] = 0;
        s->dq[i] = 32;
    }
    s->td = 0;
}

// Sums the six difference taps. The result has one extra fraction bit, which DecodeCode shifts
// out.
int PredictorZero(const tagG72xState* s) {
    int sezi = Fmult(s->b[0] >> 2, s->dq[0]);
    for (int i = 1; i < 6; ++i) sezi += Fmult(s->b[i] >> 2, s->dq[i]);
    return sezi;
}

int PredictorPole(const tagG72xState* s) { return Fmult(s->a[1] >> 2, s->sr[1]) + Fmult(s->a[0] >> 2, s->sr[0]); }

// Blends the slow scale with the fast one by ap. With yl >> 6 = 600, yu = 800 and ap = 128, al is
// 32 and y is 600 + (200 * 32 >> 6) = 700. From ap 256 on, the fast scale is used alone.
int StepSize(const tagG72xState* s) {
    if (s->ap >= 256) return s->yu;
    int y = s->yl >> 6;
    int dif = s->yu - y;
    int al = s->ap >> 2;
    if (dif > 0) y += (dif * al) >> 6;
    else if (dif < 0) y += (dif * al + 0x3F) >> 6;
    return y;
}

// Adds the scale in the log domain and converts back to linear. For dqln 425 and y 544, dql is
// 561, dex 4, dqt 177, and the magnitude 22. A negative result is sign and magnitude, not two's
// complement: 22 - 0x8000.
int Reconstruct(int sign, int dqln, int y) {
    int dql = dqln + (y >> 2);
    if (dql < 0) return sign ? -0x8000 : 0;
    int dex = (dql >> 7) & 15;
    int dqt = 128 + (dql & 127);
    // y is at most 5120 and dqln at most 566, so dql stays within 1846, dex within 14, and the
    // shift count is never negative.
    int dq = (dqt << 7) >> (14 - dex);
    return sign ? (dq - 0x8000) : dq;
}

// Packs a positive magnitude for Fmult: 22 has five bits, so it becomes 5 * 64 + 44 = 364.
// Subtracting 0x400 marks a negative value and leaves the low ten bits alone. Zero would lose its
// mantissa, so Update handles it separately.
int FloatOf(int mag, bool negative) {
    int e = Quan(mag, kPower2, 15);
    int v = (e << 6) + ((mag << 6) >> e);
    return negative ? v - 0x400 : v;
}

// Adapts the whole state after one sample. dq comes in sign-and-magnitude form, sr as a normal
// integer, and dqsez is the difference plus the zero-predictor part, of which only the sign and
// zero matter.
void Update(bool leak9, int y, int wi, int fi, int dq, int sr, int dqsez, tagG72xState* s) {
    int pk0 = dqsez < 0 ? 1 : 0;
    int mag = dq & 0x7FFF;

    // Transition detector.
    int ylint = s->yl >> 15;
    int ylfrac = (s->yl >> 10) & 0x1F;
    // Turns the slow log scale into a linear threshold. At the initial yl of 34816, ylint is 1 and
    // ylfrac 2, so thr1 is 68 and dqthr 51; a larger difference counts as a transition if a tone
    // was flagged before.
    int thr1 = (32 + ylfrac) << ylint;
    int thr2 = ylint > 9 ? 31 << 10 : thr1;
    int dqthr = (thr2 + (thr2 >> 1)) >> 1;
    int tr = (s->td != 0 && mag > dqthr) ? 1 : 0;

    // Quantiser scale factor adaptation.
    int yu = y + ((wi - y) >> 5);
    s->yu = int16_t(std::clamp(yu, 544, 5120));
    // Leaks by 1/64 per sample, so yl settles at 64 times yu; at 544 and 34816 it stands still.
    s->yl += s->yu + ((-s->yl) >> 6);

    int a2p = 0;
    if (tr == 1) {
        // On a transition the old predictor no longer fits the signal, so its coefficients restart
        // from zero.
        s->a[0] = s->a[1] = 0;
        for (int i = 0; i < 6; ++i) s->b[i] = 0;
    } else {
        int pks1 = pk0 ^ s->pk[0];
        a2p = s->a[1] - (s->a[1] >> 7);
        if (dqsez != 0) {
            int fa1 = pks1 ? s->a[0] : -s->a[0];
            if (fa1 < -8191) a2p -= 0x100;
            else if (fa1 > 8191) a2p += 0xFF;
            else a2p += fa1 >> 5;
            if (pk0 ^ s->pk[1]) {
                // Bounds the second pole coefficient to 12288, or 0.75 with 14 fraction bits. The
                // tests include the coming step of 0x80: 12416 - 128 is exactly 12288.
                if (a2p <= -12160) a2p = -12288;
                else if (a2p >= 12416) a2p = 12288;
                else a2p -= 0x80;
            } else if (a2p <= -12416) {
                a2p = -12288;
            } else if (a2p >= 12160) {
                a2p = 12288;
            } else {
                a2p += 0x80;
            }
        }
        s->a[1] = int16_t(a2p);

        int a0 = s->a[0] - (s->a[0] >> 8);
        if (dqsez != 0) a0 += pks1 == 0 ? 192 : -192;
        // The limit of the first pole coefficient depends on the new second one, so a2p must be
        // final here. As a2p is at most 12288, the limit is at least 3072 and the clamp range
        // stays valid.
        int a1ul = 15360 - a2p;
        s->a[0] = int16_t(std::clamp(a0, -a1ul, a1ul));

        for (int i = 0; i < 6; ++i) {
            int b = s->b[i];
            b -= leak9 ? (b >> 9) : (b >> 8);
            // Each coefficient moves by the sign agreement of the new difference with an older
            // one. This needs the delay line as it was, so the shift below must come after it.
            if (dq & 0x7FFF) b += ((dq ^ s->dq[i]) >= 0) ? 128 : -128;
            s->b[i] = int16_t(b);
        }
    }

    for (int i = 5; i > 0; --i) s->dq[i] = s->dq[i - 1];
    if (mag == 0) s->dq[0] = int16_t(dq >= 0 ? 0x20 : 0xFC20);
    else s->dq[0] = int16_t(FloatOf(mag, dq < 0));

    s->sr[1] = s->sr[0];
    if (sr == 0) s->sr[0] = 0x20;
    else if (sr > 0) s->sr[0] = int16_t(FloatOf(sr, false));
    else if (sr > -32768) s->sr[0] = int16_t(FloatOf(-sr, true));
    else s->sr[0] = int16_t(0xFC20);

    s->pk[1] = s->pk[0];
    s->pk[0] = int16_t(pk0);

    // Tone detector and speed control.
    if (tr == 1) s->td = 0;
    else s->td = a2p < -11776 ? 1 : 0;
    // Short and long averages of fi, moving by 1/32 and 1/128. dml is kept four times larger,
    // hence the shift of dms where they are compared.
    s->dms = int16_t(s->dms + ((fi - s->dms) >> 5));
    s->dml = int16_t(s->dml + (((fi << 2) - s->dml) >> 7));
    // ap rises towards 0x200 while the signal changes, is very quiet or looks like a tone, and
    // decays towards 0 when it is steady. This picks the fast or slow scale in StepSize.
    if (tr == 1) s->ap = 256;
    else if (y < 1536 || s->td == 1 || std::abs((s->dms << 2) - s->dml) >= (s->dml >> 3))
        s->ap = int16_t(s->ap + ((0x200 - s->ap) >> 4));
    else s->ap = int16_t(s->ap + ((-s->ap) >> 4));
}

// The code a quantiser of `size` levels per sign would give for difference d.
int Quantize(int d, int y, const int* table, int size) {
    int dqm = std::abs(d);
    int e = Quan(dqm >> 1, kPower2, 15);
    int mant = ((dqm << 7) >> e) & 0x7F;
    // The reverse of Reconstruct: the base-2 logarithm with seven fraction bits, less the scale.
    int dln = (e << 7) + mant - (y >> 2);
    int i = Quan(dln, table, size);
    if (size == 1)  // the 2-bit quantiser has no zero level: 0, 1 positive, 2, 3 negative
        return d < 0 ? 3 - i : i;
    // Negative codes count down from the top: with size 7, level 2 gives 13. A positive difference
    // below the first level gives 15.
    if (d < 0) return (size << 1) + 1 - i;
    return i == 0 ? (size << 1) + 1 : i;
}

// Re-encodes the output and checks that a following ADPCM coder would produce the same code i. If
// not, the mu-law code moves one step, so repeated transcoding does not add up errors.
int TandemUlaw(int sr, int se, int y, int i, int sign, const int* qtab) {
    if (sr <= -32768) sr = 0;
    int sp = ZyvPcmToMuLaw(sr << 2);
    int dx = (ZyvMuLawToPcm(uint8_t(sp)) >> 2) - se;
    int id = Quantize(dx, y, qtab, sign - 1);
    if (id == i) return sp;
    // Flipping the sign bit puts the codes in rising order: of the 4-bit codes, 8 (most negative)
    // becomes 0 and 7 (most positive) becomes 15.
    int im = i ^ sign, imx = id ^ sign;
    // The re-encoded value is too high, so go one step down. Positive codes fall as the number
    // rises, 0xFF crosses to 0x7E, and the most negative code 0 stays.
    if (imx > im) return (sp & 0x80) ? (sp == 0xFF ? 0x7E : sp + 1) : (sp == 0 ? 0 : sp - 1);
    return (sp & 0x80) ? (sp == 0x80 ? 0x80 : sp - 1) : (sp == 0x7F ? 0xFE : sp + 1);
}

int TandemAlaw(int sr, int se, int y, int i, int sign, const int* qtab) {
    if (sr <= -32768) sr = -1;
    // Clears the lowest bit of sr before scaling to 16 bits: 5 becomes 16, not 20.
    int sp = ZyvPcmToALaw((sr >> 1) << 3);
    int dx = (ZyvALawToPcm(uint8_t(sp)) >> 2) - se;
    int id = Quantize(dx, y, qtab, sign - 1);
    if (id == i) return sp;
    int im = i ^ sign, imx = id ^ sign;
    if (imx > im) {
        // A-law codes have alternate bits inverted, so 0x55 is removed before stepping and put
        // back afterwards. 0xD5 and 0x55 are the neighbours across zero.
        if (sp & 0x80) return sp == 0xD5 ? 0x55 : (((sp ^ 0x55) - 1) ^ 0x55);
        return sp == 0x2A ? 0x2A : (((sp ^ 0x55) + 1) ^ 0x55);
    }
    if (sp & 0x80) return sp == 0xAA ? 0xAA : (((sp ^ 0x55) + 1) ^ 0x55);
    return sp == 0x55 ? 0xD5 : (((sp ^ 0x55) - 1) ^ 0x55);
}

// One coder's constants. The three code tables have 2^bits entries; qtab has 2^(bits-1) - 1
// ascending levels, the size the tandem functions pass on as sign - 1.
struct Tables {
    int bits;
    const int* dqln;
    const int* wi;
    const int* fi;
    const int* qtab;
};

// The standards' reconstruction (log magnitude), scale-factor multiplier and
// transition tables per code, and the quantiser decision levels.
constexpr int kDqln16[4] = {116, 365, 365, 116};
constexpr int kWi16[4] = {-704, 14048, 14048, -704};
constexpr int kFi16[4] = {0, 0xE00, 0xE00, 0};
constexpr int kQ16[1] = {261};

// A code and its bitwise complement differ only in sign, so the tables read the same in both
// directions. -2048 stays negative whatever the scale adds and makes Reconstruct return zero
// magnitude.
constexpr int kDqln24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr int kWi24[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
constexpr int kFi24[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};
constexpr int kQ24[3] = {8, 218, 331};

constexpr int kDqln32[16] = {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048};
constexpr int kWi32[16] = {-12 << 5,  18 << 5,  41 << 5,  64 << 5,  112 << 5, 198 << 5, 355 << 5, 1122 << 5,
                           1122 << 5, 355 << 5, 198 << 5, 112 << 5, 64 << 5,  41 << 5,  18 << 5,  -12 << 5};
constexpr int kFi32[16] = {0, 0, 0, 0x200, 0x200, 0x200, 0x600, 0xE00, 0xE00, 0x600, 0x200, 0x200, 0x200, 0, 0, 0};
constexpr int kQ32[7] = {-124, 80, 178, 246, 300, 349, 400};

constexpr int kDqln40[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566,
                             566,   539, 514, 488, 459, 429, 395, 358, 318, 274, 224, 169, 104, 28,  -66, -2048};
constexpr int kWi40[32] = {448,  448,   768,   1248,  1280,  1312,  1856,  3200,  4512,  5728, 7008,
                           8960, 11456, 14080, 16928, 22272, 22272, 16928, 14080, 11456, 8960, 7008,
                           5728, 4512,  3200,  1856,  1312,  1280,  1248,  768,   448,   448};
constexpr int kFi40[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200, 0x200, 0x200, 0x400,
                           0x600, 0x800, 0xA00, 0xC00, 0xC00, 0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400,
                           0x200, 0x200, 0x200, 0x200, 0x200, 0,     0,     0,     0,     0};
constexpr int kQ40[15] = {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553};

constexpr Tables k16{2, kDqln16, kWi16, kFi16, kQ16};
constexpr Tables k24{3, kDqln24, kWi24, kFi24, kQ24};
constexpr Tables k32{4, kDqln32, kWi32, kFi32, kQ32};
constexpr Tables k40{5, kDqln40, kWi40, kFi40, kQ40};

// The 40 kbit/s coder of G.723 lets its zero-predictor coefficients leak by
// 2^-9 per sample; G.726 (all rates) and the other G.723/G.721 coders by 2^-8.
template <const Tables& T, bool Leak9 = false>
int DecodeCode(int code, int coding, tagG72xState* s) {
    const int sign = 1 << (T.bits - 1);
    int i = code & ((1 << T.bits) - 1);
    // Both predictions and the step size must come from the state before Update, since the encoder
    // used that same state for this code.
    int sezi = PredictorZero(s);
    int sez = sezi >> 1;
    int se = (sezi + PredictorPole(s)) >> 1;
    int y = StepSize(s);
    int dq = Reconstruct(i & sign, T.dqln[i], y);
    // Converts from sign and magnitude: -32746 has magnitude 22, so sr is se - 22.
    int sr = dq < 0 ? se - (dq & 0x3FFF) : se + dq;
    int dqsez = sr - se + sez;
    Update(Leak9, y, T.wi[i], T.fi[i], dq, sr, dqsez, s);
    switch (coding) {
    case kUlaw: return TandemUlaw(sr, se, y, i, sign, T.qtab);
    case kAlaw: return TandemAlaw(sr, se, y, i, sign, T.qtab);
    default:
        // The reconstructed signal is 14 bits and more; linear output is it
        // times four, held to the 16-bit range instead of wrapping over.
        return std::clamp(sr * 4, -32768, 32767);
    }
}

}  // namespace

// The bit buffer serves both decoders. Bits left over from another code width would misalign the
// next stream, so each completed init discards them.
void CAxis_Decoder::ResetBits() {
    lastSample_ = 0;
    code_ = 0;
    bitBuffer_ = 0;
    bitCount_ = 0;
}

// The code width and output form set here are also read by G726Decode, so the latest init applies
// to both decode calls.
void CAxis_Decoder::G721Init() {
    codeBits_ = 4;
    outCoding_ = kLinear;
    outSize_ = 2;
    g72x_ = &DecodeCode<k32>;
    InitState(&stateG72x_);
    ResetBits();
}

void CAxis_Decoder::G723_24Init() {
    codeBits_ = 3;
    outCoding_ = kLinear;
    outSize_ = 2;
    g72x_ = &DecodeCode<k24>;
    InitState(&stateG72x_);
    ResetBits();
}

void CAxis_Decoder::G723_40Init() {
    codeBits_ = 5;
    outCoding_ = kLinear;
    outSize_ = 2;
    g72x_ = &DecodeCode<k40, true>;
    InitState(&stateG72x_);
    ResetBits();
}

// The rate is in kbit/s and the width is rate / 8 bits. Any other rate returns without changing
// anything.
void CAxis_Decoder::G726_Init(int rate, int outputCoding) {
    switch (rate) {
    case 16:
        codeBits_ = 2;
        g726_ = &DecodeCode<k16>;
        break;
    case 24:
        codeBits_ = 3;
        g726_ = &DecodeCode<k24>;
        break;
    case 32:
        codeBits_ = 4;
        g726_ = &DecodeCode<k32>;
        break;
    case 40:
        codeBits_ = 5;
        g726_ = &DecodeCode<k40>;
        break;
    default: return;
    }
    switch (outputCoding) {
    case kUlaw:
    case kAlaw: outSize_ = 1; break;
    case kLinear: outSize_ = 2; break;
    default: return;  // width and decoder changed; coding and state left as they were
    }
    outCoding_ = outputCoding;
    InitState(&stateG726_);
    ResetBits();
}

// Returns -1 when the input runs out, 1 if bits remain in the buffer and 0 if it is empty.
// Leftover bits stay for the next call, so a code may span two input buffers.
int CAxis_Decoder::unpack_input(BYTE* code, BYTE* in, int* position, int length) {
    if (bitCount_ < codeBits_) {
        if (*position >= length) {
            *code = 0;
            return -1;
        }
        // One byte is enough, as codes have at most five bits. New bits go above the old: after a
        // 5-bit code three remain, and the next byte makes eleven.
        bitBuffer_ |= uint32_t(in[(*position)++]) << bitCount_;
        bitCount_ += 8;
    }
    *code = BYTE(bitBuffer_ & ((1u << codeBits_) - 1));
    bitBuffer_ >>= codeBits_;
    bitCount_ -= codeBits_;
    return bitCount_ > 0 ? 1 : 0;
}

void CAxis_Decoder::Decode72x(G72xRoutine routine, tagG72xState* state, BYTE* in, int length, BYTE* out, int room,
                              int* bytes) {
    if (bytes) *bytes = 0;
    // The routine is null until a matching init has run; the call then reports 0 bytes.
    if (!routine || !in || !out) return;
    int position = 0, written = 0;
    for (;;) {
        if (unpack_input(&code_, in, &position, length) < 0) break;
        int sample = routine(code_, outCoding_, state);
        lastSample_ = int16_t(sample);
        // Linear output takes two bytes per code, low byte first, so one input byte of 4-bit codes
        // yields four bytes; mu-law and A-law take one byte per code.
        if (outSize_ == 2) {
            if (room - written < 2) break;
            out[written++] = BYTE(sample & 0xFF);
            out[written++] = BYTE((sample >> 8) & 0xFF);
        } else {
            if (written >= room) break;
            out[written++] = BYTE(sample & 0xFF);
        }
    }
    if (bytes) *bytes = written;
}

void CAxis_Decoder::G72XDecode(BYTE* in, int length, BYTE* out, int room, int* bytes) {
    Decode72x(g72x_, &stateG72x_, in, length, out, room, bytes);
}

void CAxis_Decoder::G726Decode(BYTE* in, int length, BYTE* out, int room, int* bytes) {
    Decode72x(g726_, &stateG726_, in, length, out, room, bytes);
}

/*
 * Turns 4-bit ADPCM codes into 16-bit PCM, one sample per code. For a code, DecodeCode estimates
 * the signal from the two predictors, takes the step size, rebuilds the coded difference, adds it
 * to the estimate and lets Update adapt the state for the next code. Because that state carries
 * over, one decoder object serves one stream and needs its codes in stream order; Reset brings
 * back the starting state.
 */
#include "G726.h"

#include <cstdlib>

namespace ilbrenta {

namespace {

const short kPower2[15] = {1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};
// Log-scale magnitudes by code; code c and code 15 - c share one. -2048 outweighs the largest y >>
// 2 (5120 / 4 = 1280), so codes 0 and 15 give magnitude zero.
const short kDqln[16] = {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048};
const short kWi[16] = {-12, 18, 41, 64, 112, 198, 355, 1122, 1122, 355, 198, 112, 64, 41, 18, -12};
const short kFi[16] = {0, 0, 0, 0x200, 0x200, 0x200, 0x600, 0xE00, 0xE00, 0x600, 0x200, 0x200, 0x200, 0, 0, 0};

// Index of the first entry above value, or size if there is none. With kPower2 this is the bit
// length: 100 gives 7, 0 gives 0.
int Quan(int value, const short* table, int size) {
    int i = 0;
    for (; i < size; ++i)
        if (value < table[i]) break;
    return i;
}

// Multiplies a predictor coefficient by a value in the codec's floating form.
int FMult(int an, int srn) {
    const short anmag = static_cast<short>(an > 0 ? an : ((-an) & 0x1FFF));
    // Scales the coefficient to a 6-bit mantissa: 100 has bit length 7, so the exponent is 1 and
    // the mantissa 50.
    const short anexp = static_cast<short>(Quan(anmag, kPower2, 15) - 6);
    const short anmant = static_cast<short>(anmag == 0 ? 32 : anexp >= 0 ? anmag >> anexp : anmag << -anexp);
    const short wanexp = static_cast<short>(anexp + ((srn >> 6) & 0xF) - 13);
    const short wanmant = static_cast<short>((anmant * (srn & 077) + 0x30) >> 4);
    const short r = static_cast<short>(wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp));
    return ((an ^ srn) < 0) ? -r : r;
}

// Adds the step size to the log magnitude and converts back to linear: dqln 425 and y 544 give 425
// + 136 = 561, exponent 4, mantissa 128 + 49 = 177, result 22. A negative result is in sign and
// magnitude form, here 22 - 0x8000.
int Reconstruct(int sign, int dqln, int y) {
    const short dql = static_cast<short>(dqln + (y >> 2));
    if (dql < 0) return sign ? -0x8000 : 0;
    const short dex = static_cast<short>((dql >> 7) & 15);
    const short dqt = static_cast<short>(128 + (dql & 127));
    const short d = static_cast<short>((dqt << 7) >> (14 - dex));
    return sign ? d - 0x8000 : d;
}

}  // namespace

void CG726Decoder::Reset() {
    // 34816 is 64 * 544, so the slow and the fast scale start equal. The 32 set below is zero in
    // the floating form.
    yl = 34816;
    yu = 544;
    dms = dml = ap = 0;
    for (int i = 0; i < 2; ++i) {
        a[i] = 0;
        pk[i] = 0;
        sr[i] = 32;
    }
    for (int i = 0; i < 6; ++i) {
        b[i] = 0;
        dq[i] = 32;
    }
    td = 0;
}

int CG726Decoder::PredictorZero() const {
    int s = FMult(b[0] >> 2, dq[0]);
    for (int i = 1; i < 6; ++i) s += FMult(b[i] >> 2, dq[i]);
    return s;
}

int CG726Decoder::PredictorPole() const { return FMult(a[1] >> 2, sr[1]) + FMult(a[0] >> 2, sr[0]); }

int CG726Decoder::StepSize() const {
    if (ap >= 256) return yu;
    int y = static_cast<int>(yl >> 6);
    const int dif = yu - y;
    // Weight of the fast scale in 64ths: yl >> 6 = 544, yu = 1000 and ap = 128 give al = 32 and y
    // = 544 + 228 = 772.
    const int al = ap >> 2;
    if (dif > 0) y += (dif * al) >> 6;
    else if (dif < 0) y += (dif * al + 0x3F) >> 6;
    return y;
}

void CG726Decoder::Update(int y, int wi, int fi, int dqv, int srv, int dqsez) {
    const short pk0 = dqsez < 0 ? 1 : 0;
    short mag = static_cast<short>(dqv & 0x7FFF);
    const short ylint = static_cast<short>(yl >> 15);
    const short ylfrac = static_cast<short>((yl >> 10) & 0x1F);
    const short thr1 = static_cast<short>((32 + ylfrac) << ylint);
    // From ylint 10 on the shifted threshold no longer fits a short (32 << 10 is 32768), so a
    // fixed ceiling replaces it.
    const short thr2 = static_cast<short>(ylint > 9 ? 31 << 10 : thr1);
    const short dqthr = static_cast<short>((thr2 + (thr2 >> 1)) >> 1);
    const char tr = (td == 0 || mag <= dqthr) ? 0 : 1;

    yu = static_cast<short>(y + ((wi - y) >> 5));
    if (yu < 544) yu = 544;
    else if (yu > 5120) yu = 5120;
    yl += yu + ((-yl) >> 6);

    short a2p = 0;
    if (tr == 1) {
        a[0] = a[1] = 0;
        for (short& v : b) v = 0;
    } else {
        const short pks1 = static_cast<short>(pk0 ^ pk[0]);
        a2p = static_cast<short>(a[1] - (a[1] >> 7));
        if (dqsez != 0) {
            const short fa1 = pks1 ? a[0] : static_cast<short>(-a[0]);
            if (fa1 < -8191) a2p = static_cast<short>(a2p - 0x100);
            else if (fa1 > 8191) a2p = static_cast<short>(a2p + 0xFF);
            else a2p = static_cast<short>(a2p + (fa1 >> 5));
            if (pk0 ^ pk[1]) {
                if (a2p <= -12160) a2p = -12288;
                else if (a2p >= 12416) a2p = 12288;
                else a2p = static_cast<short>(a2p - 0x80);
            } else if (a2p <= -12416) {
                a2p = -12288;
            } else if (a2p >= 12160) {
                a2p = 12288;
            } else {
                a2p = static_cast<short>(a2p + 0x80);
            }
        }
        a[1] = a2p;
        a[0] = static_cast<short>(a[0] - (a[0] >> 8));
        if (dqsez != 0) a[0] = static_cast<short>(pks1 == 0 ? a[0] + 192 : a[0] - 192);
        // The limit of a[0] depends on the new a[1], which is why a[1] is settled first: 12288
        // leaves a[0] within 3072 either way.
        const short a1ul = static_cast<short>(15360 - a2p);
        if (a[0] < -a1ul) a[0] = static_cast<short>(-a1ul);
        else if (a[0] > a1ul) a[0] = a1ul;
        for (int i = 0; i < 6; ++i) {
            b[i] = static_cast<short>(b[i] - (b[i] >> 8));
            // The signs are compared with the earlier differences, so dq may be shifted only after
            // this loop.
            if (dqv & 0x7FFF) b[i] = static_cast<short>((dqv ^ dq[i]) >= 0 ? b[i] + 128 : b[i] - 128);
        }
    }

    for (int i = 5; i > 0; --i) dq[i] = dq[i - 1];
    if (mag == 0) {
        dq[0] = static_cast<short>(dqv >= 0 ? 0x20 : 0xFC20);
    } else {
        const short e = static_cast<short>(Quan(mag, kPower2, 15));
        // The exponent sits above a 6-bit mantissa: 22 gives e = 5 and 320 + 44 = 364. Subtracting
        // 0x400 makes the value negative and keeps its low ten bits.
        dq[0] = static_cast<short>(dqv >= 0 ? (e << 6) + ((mag << 6) >> e) : (e << 6) + ((mag << 6) >> e) - 0x400);
    }

    sr[1] = sr[0];
    if (srv == 0) {
        sr[0] = 0x20;
    } else if (srv > 0) {
        const short e = static_cast<short>(Quan(srv, kPower2, 15));
        sr[0] = static_cast<short>((e << 6) + ((srv << 6) >> e));
    } else if (srv > -32768) {
        mag = static_cast<short>(-srv);
        const short e = static_cast<short>(Quan(mag, kPower2, 15));
        sr[0] = static_cast<short>((e << 6) + ((mag << 6) >> e) - 0x400);
    } else {
        sr[0] = static_cast<short>(0xFC20);
    }

    pk[1] = pk[0];
    pk[0] = pk0;
    td = (tr == 1) ? 0 : (a2p < -11776 ? 1 : 0);

    dms = static_cast<short>(dms + ((fi - dms) >> 5));
    dml = static_cast<short>(dml + (((fi << 2) - dml) >> 7));

    if (tr == 1) ap = 256;
    else if (y < 1536 || td == 1 || std::abs((dms << 2) - dml) >= (dml >> 3))
        ap = static_cast<short>(ap + ((0x200 - ap) >> 4));
    else ap = static_cast<short>(ap + ((-ap) >> 4));
}

int16_t CG726Decoder::DecodeCode(int code) {
    code &= 0x0F;
    const int sezi = PredictorZero();
    const short sez = static_cast<short>(sezi >> 1);
    const int sei = sezi + PredictorPole();
    const short se = static_cast<short>(sei >> 1);
    const int y = StepSize();
    const short dqv = static_cast<short>(Reconstruct(code & 0x08, kDqln[code], y));
    // Undoes the sign and magnitude form: for 22 - 0x8000 the mask yields 22, which is subtracted
    // from se.
    const short srv = static_cast<short>(dqv < 0 ? se - (dqv & 0x3FFF) : se + dqv);
    const short dqsez = static_cast<short>(srv - se + sez);
    Update(y, kWi[code] << 5, kFi[code], dqv, srv, dqsez);
    const int out = srv << 2;
    return static_cast<int16_t>(out > 32767 ? 32767 : out < -32768 ? -32768 : out);
}

void CG726Decoder::Decode32(const BYTE* data, int size, bool highFirst, int16_t* out) {
    for (int i = 0; i < size; ++i) {
        const int hi = data[i] >> 4, lo = data[i] & 0x0F;
        *out++ = DecodeCode(highFirst ? hi : lo);
        *out++ = DecodeCode(highFirst ? lo : hi);
    }
}

}  // namespace ilbrenta

#include "FastColor_p.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZYV_FAST_COLOR_X86 1
#endif

namespace zyvcodec {

namespace {

// The scaler's coefficients: 1.0 is 1 << 13 after the samples are shifted
// up by three bits; luma starts at 16, chroma at 128.
struct Coefficients {
    int16_t y, vr, ub, ug, vg;
};

int16_t Round16(int64_t f) {
    const int64_t r = (f + (1 << 15)) >> 16;
    return static_cast<int16_t>(r < -0x7FFF ? -0x8000 : r > 0x7FFF ? 0x7FFF : r);
}

const Coefficients& Coeffs() {
    static const Coefficients c = [] {
        const int* t = sws_getCoefficients(SWS_CS_DEFAULT);  // cr->r, cb->b, cb->g, cr->g
        const int64_t cy = (int64_t{1} << 16) * 255 / 219;   // limited range luma
        return Coefficients{Round16(cy * 8192), Round16(int64_t{t[0]} * 8192), Round16(int64_t{t[1]} * 8192),
                            Round16(-int64_t{t[2]} * 8192), Round16(-int64_t{t[3]} * 8192)};
    }();
    return c;
}

inline int MulHigh(int a, int b) { return (a * b) >> 16; }
inline uint8_t Clip(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One pixel, as the vector code computes it.
inline void Pixel(const Coefficients& k, int Y, int U, int V, uint8_t* d) {
    const int y = MulHigh((Y << 3) - 128, k.y), u = (U << 3) - 1024, v = (V << 3) - 1024;
    d[0] = Clip(y + MulHigh(u, k.ub));
    d[1] = Clip(y + MulHigh(u, k.ug) + MulHigh(v, k.vg));
    d[2] = Clip(y + MulHigh(v, k.vr));
    d[3] = 255;
}

void TailRow(const Coefficients& k, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* d, int from,
             int width) {
    for (int x = from; x < width; ++x) Pixel(k, y[x], u[x / 2], v[x / 2], d + static_cast<ptrdiff_t>(x) * 4);
}

#ifdef ZYV_FAST_COLOR_X86

// Writes one row's BGRA pixels, 8 at a time, in aligned 32-byte blocks (a
// store across two cache lines costs about twice one within a line), all
// past the caches (the window's buffer is not read again before it is
// shown): whole blocks with 32-byte streaming stores, the part blocks at
// the row's two ends pixel by pixel with 4-byte ones. So no line of the
// buffer is read in to be written: a row's first and last lines are shared
// with what lies beside it (a neighbouring tile, the grid's gaps), and with
// plain stores each would be fetched from memory first, which in a wall of
// tiles cost more than the rest of the row. A row that does not start on a
// block boundary has its pixels shifted across blocks, so nothing outside
// the row is touched.
struct RowWriter {
    uint8_t* block;  // the aligned block the next eight go to
    int shift;       // pixels the row starts after a block boundary
    bool first = true;
    __m256i carry, index, upper;

    __attribute__((target("avx2"))) explicit RowWriter(uint8_t* row) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(row);
        shift = static_cast<int>((at & 31) >> 2);
        block = row - (at & 31);
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        // Lane i of a block takes pixel i - shift of the new eight, the lanes
        // below it the last ones of the eight before.
        index = _mm256_and_si256(_mm256_sub_epi32(lanes, _mm256_set1_epi32(shift)), _mm256_set1_epi32(7));
        upper = _mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(shift - 1));
        carry = _mm256_setzero_si256();
    }
    // Lanes from..to-1 of v to the block at (the other lanes' bytes are
    // neither read nor written).
    __attribute__((target("avx2"))) static void Part(uint8_t* at, __m256i v, int from, int to) {
        alignas(32) int lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
        for (int i = from; i < to; ++i) _mm_stream_si32(reinterpret_cast<int*>(at) + i, lanes[i]);
    }
    __attribute__((target("avx2"))) void Whole(__m256i v) { _mm256_stream_si256(reinterpret_cast<__m256i*>(block), v); }
    __attribute__((target("avx2"))) void Put(__m256i v) {
        if (!shift) {
            Whole(v);
            block += 32;
            return;
        }
        const __m256i mixed =
            _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(carry, index), _mm256_permutevar8x32_epi32(v, index), upper);
        if (first) Part(block, mixed, shift, 8);
        else Whole(mixed);
        first = false;
        carry = v;
        block += 32;
    }
    // The last pixels still held go to the start of the next block.
    __attribute__((target("avx2"))) void Finish() {
        if (shift && !first) Part(block, _mm256_permutevar8x32_epi32(carry, index), 0, shift);
    }
};

// 32 pixels of B, G, R (16-bit, even and odd pixels apart) to 128 BGRA bytes.
__attribute__((target("avx2"))) inline void Store32(RowWriter& out, __m256i be, __m256i bo, __m256i ge, __m256i go,
                                                    __m256i re, __m256i ro) {
    const __m256i alpha = _mm256_set1_epi8(-1);
    const __m256i bere = _mm256_packus_epi16(be, re), boro = _mm256_packus_epi16(bo, ro);
    const __m256i gg = _mm256_packus_epi16(ge, ge), hh = _mm256_packus_epi16(go, go);
    const __m256i b = _mm256_unpacklo_epi8(bere, boro), r = _mm256_unpackhi_epi8(bere, boro);
    const __m256i g = _mm256_unpacklo_epi8(gg, hh);
    const __m256i bg0 = _mm256_unpacklo_epi8(b, g), bg1 = _mm256_unpackhi_epi8(b, g);
    const __m256i ra0 = _mm256_unpacklo_epi8(r, alpha), ra1 = _mm256_unpackhi_epi8(r, alpha);
    const __m256i p0 = _mm256_unpacklo_epi16(bg0, ra0), p1 = _mm256_unpackhi_epi16(bg0, ra0);
    const __m256i p2 = _mm256_unpacklo_epi16(bg1, ra1), p3 = _mm256_unpackhi_epi16(bg1, ra1);
    // Each 128-bit lane held 16 pixels; put the four quarters back in order.
    out.Put(_mm256_permute2x128_si256(p0, p1, 0x20));
    out.Put(_mm256_permute2x128_si256(p2, p3, 0x20));
    out.Put(_mm256_permute2x128_si256(p0, p1, 0x31));
    out.Put(_mm256_permute2x128_si256(p2, p3, 0x31));
}

// rows luma rows (1 or 2) sharing one chroma row.
__attribute__((target("avx2"))) void Rows(const Coefficients& k, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                          const uint8_t* v, uint8_t* d0, uint8_t* d1, int rows, int width) {
    const __m256i cy = _mm256_set1_epi16(k.y), cvr = _mm256_set1_epi16(k.vr), cub = _mm256_set1_epi16(k.ub);
    const __m256i cug = _mm256_set1_epi16(k.ug), cvg = _mm256_set1_epi16(k.vg);
    const __m256i yoff = _mm256_set1_epi16(128), coff = _mm256_set1_epi16(1024), low = _mm256_set1_epi16(0xFF);
    RowWriter out[2] = {RowWriter(d0), RowWriter(rows > 1 ? d1 : d0)};
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        // 16 chroma samples: lane 0 serves pixels 0..15, lane 1 pixels 16..31.
        __m256i U = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2)));
        __m256i V = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2)));
        U = _mm256_subs_epi16(_mm256_slli_epi16(U, 3), coff);
        V = _mm256_subs_epi16(_mm256_slli_epi16(V, 3), coff);
        const __m256i G = _mm256_adds_epi16(_mm256_mulhi_epi16(U, cug), _mm256_mulhi_epi16(V, cvg));
        const __m256i B = _mm256_mulhi_epi16(U, cub), R = _mm256_mulhi_epi16(V, cvr);
        for (int r = 0; r < rows; ++r) {
            const __m256i Y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>((r ? y1 : y0) + x));
            __m256i ye = _mm256_and_si256(Y, low), yo = _mm256_srli_epi16(Y, 8);
            ye = _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_slli_epi16(ye, 3), yoff), cy);
            yo = _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_slli_epi16(yo, 3), yoff), cy);
            Store32(out[r], _mm256_adds_epi16(B, ye), _mm256_adds_epi16(B, yo), _mm256_adds_epi16(G, ye),
                    _mm256_adds_epi16(G, yo), _mm256_adds_epi16(R, ye), _mm256_adds_epi16(R, yo));
        }
    }
    for (int r = 0; r < rows; ++r) out[r].Finish();
    TailRow(k, y0, u, v, d0, x, width);
    if (rows > 1) TailRow(k, y1, u, v, d1, x, width);
}

__attribute__((target("avx2"))) void Convert(const uint8_t* const planes[3], const int strides[3], int width,
                                             int height, uint8_t* dst, int dstStride, bool flip) {
    const Coefficients& k = Coeffs();
    auto out = [&](int row) { return dst + static_cast<ptrdiff_t>(flip ? height - 1 - row : row) * dstStride; };
    auto luma = [&](int row) { return planes[0] + static_cast<ptrdiff_t>(row) * strides[0]; };
    for (int r = 0; r < height; r += 2) {
        const int c = r / 2;
        const int rows = r + 1 < height ? 2 : 1;
        Rows(k, luma(r), rows > 1 ? luma(r + 1) : nullptr, planes[1] + static_cast<ptrdiff_t>(c) * strides[1],
             planes[2] + static_cast<ptrdiff_t>(c) * strides[2], out(r), rows > 1 ? out(r + 1) : nullptr, rows, width);
    }
    _mm_sfence();
}

#endif

}  // namespace

bool FastColorAvailable() {
#ifdef ZYV_FAST_COLOR_X86
    static const bool ok = __builtin_cpu_supports("avx2");
    return ok;
#else
    return false;
#endif
}

bool FastYuv420ToBgra(const uint8_t* const planes[3], const int strides[3], int width, int height, uint8_t* dst,
                      int dstStride, bool flip) {
    if (width <= 0 || height <= 0 || !dst || !planes[0] || !planes[1] || !planes[2]) return false;
#ifdef ZYV_FAST_COLOR_X86
    // The vector writer places whole pixels in aligned blocks: rows that do
    // not all start on a 4-byte boundary go pixel by pixel.
    const bool whole = (reinterpret_cast<uintptr_t>(dst) & 3) == 0 && (dstStride & 3) == 0;
    if (FastColorAvailable() && whole) {
        Convert(planes, strides, width, height, dst, dstStride, flip);
        return true;
    }
#endif
    const Coefficients& k = Coeffs();
    for (int r = 0; r < height; ++r)
        TailRow(k, planes[0] + static_cast<ptrdiff_t>(r) * strides[0],
                planes[1] + static_cast<ptrdiff_t>(r / 2) * strides[1],
                planes[2] + static_cast<ptrdiff_t>(r / 2) * strides[2],
                dst + static_cast<ptrdiff_t>(flip ? height - 1 - r : r) * dstStride, 0, width);
    return true;
}

}  // namespace zyvcodec

#include "FastColor_p.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZYV_FAST_COLOR_X86 1
#endif

namespace zyvcodec {

namespace {

// Pairs of source rows (for the conversion: two luma rows and their chroma
// row) read ahead into the cache while a picture is converted or halved: a
// picture decoded a while ago, on another thread, is seldom in this one's.
// (Measured in a wall: 8 pairs ahead halve a little faster than 4, which
// convert as fast as 8.)
constexpr int kAhead = 4, kHalveAhead = 8;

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
// the row's two ends pixel by pixel with 4-byte ones. So the lines wholly
// inside the row are not read in to be written; a row's first and last
// lines are shared with what lies beside it (a neighbouring tile, the
// grid's gaps), and the caller fetches them for writing a pair of rows
// ahead (plain stores into them, fetched only when written, cost more than
// the rest of the row in a wall of tiles). A row that does not start on a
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

// Plain aligned stores into a block of the caller's (the row's last pixels, copied out after).
struct BlockWriter {
    uint8_t* at;
    __attribute__((target("avx2"))) void Put(__m256i v) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), v);
        at += 32;
    }
};

// 32 pixels of B, G, R (16-bit, even and odd pixels apart) to 128 BGRA
// bytes, every step within the 128-bit lanes: B and R packed and their even
// and odd pixels interleaved, G the same with one byte shuffle, then the
// bytes paired into BG and RA words and those into pixels.
template <typename Writer>
__attribute__((target("avx2"))) inline void Store32(Writer& out, __m256i be, __m256i bo, __m256i ge, __m256i go,
                                                    __m256i re, __m256i ro) {
    const __m256i alpha = _mm256_set1_epi8(-1);
    // Byte i of a lane's even pixels beside byte i of its odd ones.
    const __m256i pairs = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3,
                                           11, 4, 12, 5, 13, 6, 14, 7, 15);
    const __m256i bere = _mm256_packus_epi16(be, re), boro = _mm256_packus_epi16(bo, ro);
    const __m256i b = _mm256_unpacklo_epi8(bere, boro), r = _mm256_unpackhi_epi8(bere, boro);
    const __m256i g = _mm256_shuffle_epi8(_mm256_packus_epi16(ge, go), pairs);
    const __m256i bg0 = _mm256_unpacklo_epi8(b, g), bg1 = _mm256_unpackhi_epi8(b, g);
    const __m256i ra0 = _mm256_unpacklo_epi8(r, alpha), ra1 = _mm256_unpackhi_epi8(r, alpha);
    // ThirtyTwo arranged the pixels so that these come out in order.
    out.Put(_mm256_unpacklo_epi16(bg0, ra0));
    out.Put(_mm256_unpackhi_epi16(bg0, ra0));
    out.Put(_mm256_unpacklo_epi16(bg1, ra1));
    out.Put(_mm256_unpackhi_epi16(bg1, ra1));
}

// The conversion's constants.
struct Vectors {
    __m256i cy, cvr, cub, cug, cvg, yoff, coff, low;
    __attribute__((target("avx2"))) explicit Vectors(const Coefficients& k)
        : cy(_mm256_set1_epi16(k.y)), cvr(_mm256_set1_epi16(k.vr)), cub(_mm256_set1_epi16(k.ub)),
          cug(_mm256_set1_epi16(k.ug)), cvg(_mm256_set1_epi16(k.vg)), yoff(_mm256_set1_epi16(128)),
          coff(_mm256_set1_epi16(1024)), low(_mm256_set1_epi16(0xFF)) {}
};

// 32 pixels of rows luma rows (1 or 2) from 32 luma samples each and the 16
// chroma samples they share.
template <typename Writer>
__attribute__((target("avx2"))) inline void ThirtyTwo(const Vectors& c, const uint8_t* const y[2], const uint8_t* u,
                                                      const uint8_t* v, Writer* out, int rows) {
    // Four pixels (two luma words, two chroma words) a 32-bit element;
    // element 4k + j takes the step's element 2j + k: lane k holds pixels
    // 4k.., 8 + 4k.., 16 + 4k.. and 24 + 4k.., and each of Store32's four
    // results comes out as eight pixels in order.
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    __m256i U =
        _mm256_permutevar8x32_epi32(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))), order);
    __m256i V =
        _mm256_permutevar8x32_epi32(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))), order);
    U = _mm256_subs_epi16(_mm256_slli_epi16(U, 3), c.coff);
    V = _mm256_subs_epi16(_mm256_slli_epi16(V, 3), c.coff);
    const __m256i G = _mm256_adds_epi16(_mm256_mulhi_epi16(U, c.cug), _mm256_mulhi_epi16(V, c.cvg));
    const __m256i B = _mm256_mulhi_epi16(U, c.cub), R = _mm256_mulhi_epi16(V, c.cvr);
    for (int r = 0; r < rows; ++r) {
        const __m256i Y =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y[r])), order);
        __m256i ye = _mm256_and_si256(Y, c.low), yo = _mm256_srli_epi16(Y, 8);
        ye = _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_slli_epi16(ye, 3), c.yoff), c.cy);
        yo = _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_slli_epi16(yo, 3), c.yoff), c.cy);
        Store32(out[r], _mm256_adds_epi16(B, ye), _mm256_adds_epi16(B, yo), _mm256_adds_epi16(G, ye),
                _mm256_adds_epi16(G, yo), _mm256_adds_epi16(R, ye), _mm256_adds_epi16(R, yo));
    }
}

// rows luma rows (1 or 2) sharing one chroma row. next: the output rows
// of the pair after these (null where there is none).
__attribute__((target("avx2"))) void Rows(const Coefficients& k, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                          const uint8_t* v, uint8_t* d0, uint8_t* d1, int rows, int width,
                                          const uint8_t* const* ahead, uint8_t* const next[2]) {
    const Vectors c(k);
    // The first and last lines of the next pair's rows, which they share
    // with what lies beside them, taken into the cache for writing now: the
    // streaming stores of a part of a line that is not in the cache cost
    // far more than those of whole lines (about a third of a wall tile's
    // conversion), into one that is, no more.
    for (int r = 0; r < 2; ++r)
        if (next[r]) {
            _mm_prefetch(reinterpret_cast<const char*>(next[r]), _MM_HINT_ET0);
            _mm_prefetch(reinterpret_cast<const char*>(next[r] + static_cast<ptrdiff_t>(width) * 4 - 1), _MM_HINT_ET0);
        }
    RowWriter out[2] = {RowWriter(d0), RowWriter(rows > 1 ? d1 : d0)};
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        // The rows kAhead chroma rows on, one line of 64 bytes of each at a time.
        if (ahead && !(x & 63)) {
            _mm_prefetch(reinterpret_cast<const char*>(ahead[0] + x), _MM_HINT_T0);
            if (ahead[1]) _mm_prefetch(reinterpret_cast<const char*>(ahead[1] + x), _MM_HINT_T0);
            if (!(x & 127)) {
                _mm_prefetch(reinterpret_cast<const char*>(ahead[2] + x / 2), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(ahead[3] + x / 2), _MM_HINT_T0);
            }
        }
        const uint8_t* const y[2] = {y0 + x, rows > 1 ? y1 + x : nullptr};
        ThirtyTwo(c, y, u + x / 2, v + x / 2, out, rows);
    }
    for (int r = 0; r < rows; ++r) out[r].Finish();
    if (x == width) return;
    const int n = width - x, nc = (width + 1) / 2 - x / 2;
    // Fewer than 8 last pixels cost less one by one than a whole step.
    if (n < 8) {
        TailRow(k, y0, u, v, d0, x, width);
        if (rows > 1) TailRow(k, y1, u, v, d1, x, width);
        return;
    }
    // The last pixels (8 to 31): their samples copied into blocks of a
    // whole step, converted there, and the pixels copied into the rows.
    alignas(32) uint8_t ys[2][32] = {}, us[16] = {}, vs[16] = {};
    alignas(32) uint8_t px[2][128];
    std::memcpy(ys[0], y0 + x, static_cast<size_t>(n));
    if (rows > 1) std::memcpy(ys[1], y1 + x, static_cast<size_t>(n));
    std::memcpy(us, u + x / 2, static_cast<size_t>(nc));
    std::memcpy(vs, v + x / 2, static_cast<size_t>(nc));
    const uint8_t* const y[2] = {ys[0], ys[1]};
    BlockWriter blocks[2] = {BlockWriter{px[0]}, BlockWriter{px[1]}};
    ThirtyTwo(c, y, us, vs, blocks, rows);
    std::memcpy(d0 + static_cast<ptrdiff_t>(x) * 4, px[0], static_cast<size_t>(n) * 4);
    if (rows > 1) std::memcpy(d1 + static_cast<ptrdiff_t>(x) * 4, px[1], static_cast<size_t>(n) * 4);
}

// rows: the step of a pair of rows (Rows, or Rows512 where the machine has it).
using RowsStep = void (*)(const Coefficients&, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*,
                          uint8_t*, int, int, const uint8_t* const*, uint8_t* const[2]);

__attribute__((target("avx2"))) void Convert(const uint8_t* const planes[3], const int strides[3], int width,
                                             int height, uint8_t* dst, int dstStride, bool flip, RowsStep step) {
    const Coefficients& k = Coeffs();
    auto out = [&](int row) { return dst + static_cast<ptrdiff_t>(flip ? height - 1 - row : row) * dstStride; };
    auto luma = [&](int row) { return planes[0] + static_cast<ptrdiff_t>(row) * strides[0]; };
    for (int r = 0; r < height; r += 2) {
        const int c = r / 2;
        const int rows = r + 1 < height ? 2 : 1;
        // The rows to come, read into the cache while these convert.
        const int next = c + kAhead;
        const bool more = 2 * next < height;
        const uint8_t* ahead[4] = {more ? luma(2 * next) : nullptr,
                                   2 * next + 1 < height ? luma(2 * next + 1) : nullptr,
                                   planes[1] + static_cast<ptrdiff_t>(next) * strides[1],
                                   planes[2] + static_cast<ptrdiff_t>(next) * strides[2]};
        uint8_t* const after[2] = {r + 2 < height ? out(r + 2) : nullptr, r + 3 < height ? out(r + 3) : nullptr};
        step(k, luma(r), rows > 1 ? luma(r + 1) : nullptr, planes[1] + static_cast<ptrdiff_t>(c) * strides[1],
             planes[2] + static_cast<ptrdiff_t>(c) * strides[2], out(r), rows > 1 ? out(r + 1) : nullptr, rows, width,
             more ? ahead : nullptr, after);
    }
    _mm_sfence();
}

// The same conversion 64 pixels a step, where the machine has 512-bit
// vectors of bytes and words: half the instructions a pixel. A 64-byte
// block is one cache line, so every whole block is a line written past the
// caches in one store.
#define ZYV_AVX512 __attribute__((target("avx512f,avx512bw")))

// As RowWriter, with blocks of 16 pixels; the part blocks at the row's two
// ends are written with masked stores into their lines (fetched for
// writing ahead, as for the narrower writer).
struct RowWriter512 {
    uint8_t* block;
    int shift;
    bool first = true;
    __m512i carry, index;
    __mmask16 head, tail;

    ZYV_AVX512 explicit RowWriter512(uint8_t* row) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(row);
        shift = static_cast<int>((at & 63) >> 2);
        block = row - (at & 63);
        // Lane i takes lane 16 - shift + i of the eight before and the new
        // sixteen side by side: the last shift of the old, then the new.
        index = _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                 _mm512_set1_epi32(16 - shift));
        tail = static_cast<__mmask16>((1u << shift) - 1);
        head = static_cast<__mmask16>(~tail);
        carry = _mm512_setzero_si512();
    }
    ZYV_AVX512 void Put(__m512i v) {
        if (!shift) {
            _mm512_stream_si512(reinterpret_cast<__m512i*>(block), v);
            block += 64;
            return;
        }
        const __m512i mixed = _mm512_permutex2var_epi32(carry, index, v);
        if (first) _mm512_mask_storeu_epi32(block, head, mixed);
        else _mm512_stream_si512(reinterpret_cast<__m512i*>(block), mixed);
        first = false;
        carry = v;
        block += 64;
    }
    ZYV_AVX512 void Finish() {
        if (shift && !first) _mm512_mask_storeu_epi32(block, tail, _mm512_permutex2var_epi32(carry, index, carry));
    }
};

struct BlockWriter512 {
    uint8_t* at;
    ZYV_AVX512 void Put(__m512i v) {
        _mm512_storeu_si512(at, v);
        at += 64;
    }
};

// 64 pixels of B, G, R (16-bit, even and odd pixels apart) to 256 BGRA
// bytes, every step within the 128-bit lanes: B and R packed and their even
// and odd pixels interleaved, G the same with one byte shuffle, then
// the bytes paired into BG and RA words and those into pixels. SixtyFour
// arranged the pixel pairs so that lane k's four groups of four pixels
// are pixels 4k..4k+3 of each of the four results: they come out in order.
template <typename Writer>
ZYV_AVX512 inline void Store64(Writer& out, __m512i be, __m512i bo, __m512i ge, __m512i go, __m512i re, __m512i ro) {
    const __m512i alpha = _mm512_set1_epi8(-1);
    // Byte i of a lane's even pixels beside byte i of its odd ones: bytes
    // 0, 8, 1, 9, .. 7, 15 of each lane.
    const __m512i pairs = _mm512_setr4_epi32(0x09010800, 0x0B030A02, 0x0D050C04, 0x0F070E06);
    const __m512i bere = _mm512_packus_epi16(be, re), boro = _mm512_packus_epi16(bo, ro);
    const __m512i b = _mm512_unpacklo_epi8(bere, boro), r = _mm512_unpackhi_epi8(bere, boro);
    const __m512i g = _mm512_shuffle_epi8(_mm512_packus_epi16(ge, go), pairs);
    const __m512i bg0 = _mm512_unpacklo_epi8(b, g), bg1 = _mm512_unpackhi_epi8(b, g);
    const __m512i ra0 = _mm512_unpacklo_epi8(r, alpha), ra1 = _mm512_unpackhi_epi8(r, alpha);
    out.Put(_mm512_unpacklo_epi16(bg0, ra0));
    out.Put(_mm512_unpackhi_epi16(bg0, ra0));
    out.Put(_mm512_unpacklo_epi16(bg1, ra1));
    out.Put(_mm512_unpackhi_epi16(bg1, ra1));
}

struct Vectors512 {
    __m512i cy, cvr, cub, cug, cvg, yoff, coff, low;
    ZYV_AVX512 explicit Vectors512(const Coefficients& k)
        : cy(_mm512_set1_epi16(k.y)),
          cvr(_mm512_set1_epi16(k.vr)),
          cub(_mm512_set1_epi16(k.ub)),
          cug(_mm512_set1_epi16(k.ug)),
          cvg(_mm512_set1_epi16(k.vg)),
          yoff(_mm512_set1_epi16(128)),
          coff(_mm512_set1_epi16(1024)),
          low(_mm512_set1_epi16(0xFF)) {}
};

template <typename Writer>
ZYV_AVX512 inline void SixtyFour(const Vectors512& c, const uint8_t* const y[2], const uint8_t* u, const uint8_t* v,
                                 Writer* out, int rows) {
    // Four pixels (two luma words, two chroma words) a 32-bit element;
    // element 4k + j takes the step's element 4j + k, so that lane k holds
    // pixels 4k.., 16 + 4k.., 32 + 4k.. and 48 + 4k.. (see Store64). (The
    // zeroing form only because the plain one warns in this compiler.)
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    auto ordered = [&](__m512i x) ZYV_AVX512 { return _mm512_maskz_permutexvar_epi32(0xFFFF, order, x); };
    __m512i U = ordered(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u))));
    __m512i V = ordered(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v))));
    U = _mm512_subs_epi16(_mm512_slli_epi16(U, 3), c.coff);
    V = _mm512_subs_epi16(_mm512_slli_epi16(V, 3), c.coff);
    const __m512i G = _mm512_adds_epi16(_mm512_mulhi_epi16(U, c.cug), _mm512_mulhi_epi16(V, c.cvg));
    const __m512i B = _mm512_mulhi_epi16(U, c.cub), R = _mm512_mulhi_epi16(V, c.cvr);
    for (int r = 0; r < rows; ++r) {
        const __m512i Y = ordered(_mm512_loadu_si512(y[r]));
        __m512i ye = _mm512_and_si512(Y, c.low), yo = _mm512_srli_epi16(Y, 8);
        ye = _mm512_mulhi_epi16(_mm512_sub_epi16(_mm512_slli_epi16(ye, 3), c.yoff), c.cy);
        yo = _mm512_mulhi_epi16(_mm512_sub_epi16(_mm512_slli_epi16(yo, 3), c.yoff), c.cy);
        Store64(out[r], _mm512_adds_epi16(B, ye), _mm512_adds_epi16(B, yo), _mm512_adds_epi16(G, ye),
                _mm512_adds_epi16(G, yo), _mm512_adds_epi16(R, ye), _mm512_adds_epi16(R, yo));
    }
}

// The fetches ahead and the last pixels as in Rows, written out again: with
// them in helpers shared by both widths the conversion of pictures not in
// the cache took about twice as long (the colour bench's cold wall case).
ZYV_AVX512 void Rows512(const Coefficients& k, const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                        uint8_t* d0, uint8_t* d1, int rows, int width, const uint8_t* const* ahead,
                        uint8_t* const next[2]) {
    const Vectors512 c(k);
    for (int r = 0; r < 2; ++r)
        if (next[r]) {
            _mm_prefetch(reinterpret_cast<const char*>(next[r]), _MM_HINT_ET0);
            _mm_prefetch(reinterpret_cast<const char*>(next[r] + static_cast<ptrdiff_t>(width) * 4 - 1), _MM_HINT_ET0);
        }
    RowWriter512 out[2] = {RowWriter512(d0), RowWriter512(rows > 1 ? d1 : d0)};
    int x = 0;
    for (; x + 64 <= width; x += 64) {
        if (ahead) {
            _mm_prefetch(reinterpret_cast<const char*>(ahead[0] + x), _MM_HINT_T0);
            if (ahead[1]) _mm_prefetch(reinterpret_cast<const char*>(ahead[1] + x), _MM_HINT_T0);
            if (!(x & 127)) {
                _mm_prefetch(reinterpret_cast<const char*>(ahead[2] + x / 2), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(ahead[3] + x / 2), _MM_HINT_T0);
            }
        }
        const uint8_t* const y[2] = {y0 + x, rows > 1 ? y1 + x : nullptr};
        SixtyFour(c, y, u + x / 2, v + x / 2, out, rows);
    }
    for (int r = 0; r < rows; ++r) out[r].Finish();
    if (x == width) return;
    const int n = width - x, nc = (width + 1) / 2 - x / 2;
    if (n < 8) {
        TailRow(k, y0, u, v, d0, x, width);
        if (rows > 1) TailRow(k, y1, u, v, d1, x, width);
        return;
    }
    // The last pixels (8 to 63), converted in blocks of a whole step.
    alignas(64) uint8_t ys[2][64] = {}, us[32] = {}, vs[32] = {};
    alignas(64) uint8_t px[2][256];
    std::memcpy(ys[0], y0 + x, static_cast<size_t>(n));
    if (rows > 1) std::memcpy(ys[1], y1 + x, static_cast<size_t>(n));
    std::memcpy(us, u + x / 2, static_cast<size_t>(nc));
    std::memcpy(vs, v + x / 2, static_cast<size_t>(nc));
    const uint8_t* const y[2] = {ys[0], ys[1]};
    BlockWriter512 blocks[2] = {BlockWriter512{px[0]}, BlockWriter512{px[1]}};
    SixtyFour(c, y, us, vs, blocks, rows);
    std::memcpy(d0 + static_cast<ptrdiff_t>(x) * 4, px[0], static_cast<size_t>(n) * 4);
    if (rows > 1) std::memcpy(d1 + static_cast<ptrdiff_t>(x) * 4, px[1], static_cast<size_t>(n) * 4);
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

bool FastColorVectorsAvailable(int bits) {
#ifdef ZYV_FAST_COLOR_X86
    static const bool wide =
        FastColorAvailable() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return bits == 256 ? FastColorAvailable() : bits == 512 && wide;
#else
    return false;
#endif
}

bool FastYuv420ToBgra(const uint8_t* const planes[3], const int strides[3], int width, int height, uint8_t* dst,
                      int dstStride, bool flip, int vectorBits) {
    if (width <= 0 || height <= 0 || !dst || !planes[0] || !planes[1] || !planes[2]) return false;
    if (vectorBits && !FastColorVectorsAvailable(vectorBits)) return false;
#ifdef ZYV_FAST_COLOR_X86
    // The vector writer places whole pixels in aligned blocks: rows that do
    // not all start on a 4-byte boundary go pixel by pixel.
    const bool whole = (reinterpret_cast<uintptr_t>(dst) & 3) == 0 && (dstStride & 3) == 0;
    if (FastColorAvailable() && whole) {
        const bool wide = vectorBits ? vectorBits == 512 : FastColorVectorsAvailable(512);
        Convert(planes, strides, width, height, dst, dstStride, flip, wide ? Rows512 : Rows);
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

namespace zyvcodec {

namespace {

#ifdef ZYV_FAST_COLOR_X86
// 32 halved samples at a time from rows a and b: each pair of a row summed
// by one multiply-add, the two rows' sums added and rounded. Returns the
// samples done.
__attribute__((target("avx2"))) inline __m256i HalvedSixteen(const uint8_t* a, const uint8_t* b) {
    const __m256i ones = _mm256_set1_epi8(1), two = _mm256_set1_epi16(2);
    const __m256i ra = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i rb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(ra, ones), _mm256_maddubs_epi16(rb, ones));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, two), 2);
}

// next: the rows of a pair kHalveAhead pairs on, read into the cache
// meanwhile (null: none).
__attribute__((target("avx2"))) int HalveRow(const uint8_t* a, const uint8_t* b, const uint8_t* const next[2],
                                             uint8_t* o, int w) {
    int x = 0;
    for (; x + 32 <= w; x += 32) {
        if (next[0]) {
            _mm_prefetch(reinterpret_cast<const char*>(next[0] + 2 * x), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(next[1] + 2 * x), _MM_HINT_T0);
        }
        // The pack interleaves the two halves' 128-bit lanes: put them back in order.
        const __m256i packed =
            _mm256_packus_epi16(HalvedSixteen(a + 2 * x, b + 2 * x), HalvedSixteen(a + 2 * x + 32, b + 2 * x + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + x), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return x;
}
#endif

// Halves sw x sh into (sw / 2) x (sh / 2): the last column or row of an odd
// size is left out, which moves the picture by less than a sample.
void Halve(const uint8_t* src, int srcStride, int sw, int sh, uint8_t* dst, int dstStride) {
    const int w = sw / 2, h = sh / 2;
    for (int y = 0; y < h; ++y) {
        const uint8_t* a = src + static_cast<ptrdiff_t>(2 * y) * srcStride;
        const uint8_t* b = a + srcStride;
        uint8_t* o = dst + static_cast<ptrdiff_t>(y) * dstStride;
        int x = 0;
#ifdef ZYV_FAST_COLOR_X86
        const bool more = y + kHalveAhead < h;
        const uint8_t* const next[2] = {more ? a + static_cast<ptrdiff_t>(2 * kHalveAhead) * srcStride : nullptr,
                                        more ? b + static_cast<ptrdiff_t>(2 * kHalveAhead) * srcStride : nullptr};
        if (FastColorAvailable()) x = HalveRow(a, b, next, o, w);
        const __m128i low = _mm_set1_epi16(0x00FF), two = _mm_set1_epi16(2);
        auto eight = [&](int at) {
            const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * at));
            const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * at));
            __m128i sum = _mm_add_epi16(_mm_and_si128(ra, low), _mm_srli_epi16(ra, 8));
            sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_and_si128(rb, low), _mm_srli_epi16(rb, 8)));
            return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
        };
        for (; x + 16 <= w; x += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(eight(x), eight(x + 8)));
#endif
        for (; x < w; ++x)
            o[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
    }
}

// Source positions of n destination samples, the m source samples spanning
// halves / 2 of them, bits of fraction: index of the first sample and the
// next one's weight.
void Taps(int m, int n, int halves, int bits, std::vector<int>& at, std::vector<int>& frac) {
    at.resize(static_cast<size_t>(n));
    frac.resize(static_cast<size_t>(n));
    const int64_t step = (static_cast<int64_t>(m) << 17) / halves;
    int64_t pos = step / 2 - (1 << 15);  // centre of destination sample 0
    for (int i = 0; i < n; ++i, pos += step) {
        const int64_t p = std::max<int64_t>(pos, 0);
        int idx = static_cast<int>(p >> 16);
        int f = static_cast<int>(((p & 0xFFFF) + (1 << (15 - bits))) >> (16 - bits));
        if (f == 1 << bits) {
            ++idx;
            f = 0;
        }
        if (idx >= m - 1) {
            idx = m - 1;
            f = 0;
        }
        at[static_cast<size_t>(i)] = idx;
        frac[static_cast<size_t>(i)] = f;
    }
}

#ifdef ZYV_FAST_COLOR_X86
// Eight destination samples at a time (two such groups at once) from the 16
// source bytes at at[x]: a shuffle puts each sample's two source bytes side
// by side, one multiply weighs and adds them. The first inside groups take
// their bytes from the row; the groups after them up to count (each
// groups[g] telling 1: inside the row, 2: running past its end, 0: not from
// 16 bytes) come one at a time, those running past the end from tail (the
// row's last 32 bytes at tail + 16, the bytes after them repeating the last
// one). shuffles and weights hold 16 bytes a group; group count, when
// groups[count] is not 0, is the last eight samples of a row that is not a
// whole number of groups (from at[n - 8]), done over the samples before it
// again. Returns the samples done.
__attribute__((target("avx2"))) inline void AcrossGroup(const uint8_t* from, const uint8_t* shuffle,
                                                        const int8_t* weight, int16_t* out) {
    const __m128i pairs = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_maddubs_epi16(pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight))));
}

__attribute__((target("avx2"))) int AcrossShuffle(const uint8_t* r, int m, const uint8_t* tail, const int* at,
                                                  const uint8_t* groups, int inside, int count, const uint8_t* shuffles,
                                                  const int8_t* weights, int16_t* out, int n) {
    auto load = [](const uint8_t* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); };
    auto from = [&](int kind, int x) { return kind == 1 ? r + at[x] : tail + 16 + (at[x] - (m - 32)); };
    auto group = [&](int g, int x, const uint8_t* src) {
        AcrossGroup(src, shuffles + 16 * g, weights + 16 * g, out + x);
    };
    int x = 0;
    // Two groups at a time, one in each 128-bit lane (the shuffle and the
    // multiply work within the lanes; the groups' shuffles and weights lie
    // one after the other).
    for (; x + 16 <= 8 * inside; x += 16) {
        const int g = x / 8;
        const __m256i src = _mm256_inserti128_si256(_mm256_castsi128_si256(load(r + at[x])), load(r + at[x + 8]), 1);
        const __m256i pairs =
            _mm256_shuffle_epi8(src, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffles + 16 * g)));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + x),
            _mm256_maddubs_epi16(pairs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 16 * g))));
    }
    for (; x / 8 < count; x += 8) {
        const int kind = groups[x / 8];
        if (!kind) return x;
        group(x / 8, x, from(kind, x));
    }
    if (x < n && groups[count]) {
        group(count, n - 8, from(groups[count], n - 8));
        x = n;
    }
    return x;
}
#endif

// One destination row from two filtered rows (6 bits of fraction across,
// 7 down).
#ifdef ZYV_FAST_COLOR_X86
// 16 weighed sums of a and b, rounded (Blend's arithmetic).
__attribute__((target("avx2"))) inline __m256i BlendSixteen(const int16_t* a, const int16_t* b, __m256i w) {
    const __m256i half = _mm256_set1_epi32(1 << 12);
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(va, vb), w);
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(va, vb), w);
    const __m256i rlo = _mm256_srai_epi32(_mm256_add_epi32(lo, half), 13);
    const __m256i rhi = _mm256_srai_epi32(_mm256_add_epi32(hi, half), 13);
    return _mm256_packs_epi32(rlo, rhi);  // in order: both steps work within the 128-bit lanes
}

__attribute__((target("avx2"))) int BlendRow(const int16_t* a, const int16_t* b, int weight, uint8_t* o, int n) {
    const __m256i w = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(weight) << 16 | (128u - weight)));
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i first = BlendSixteen(a + x, b + x, w), second = BlendSixteen(a + x + 16, b + x + 16, w);
        const __m256i packed = _mm256_packus_epi16(first, second);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + x), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    // The last samples of a row that is not a whole number of steps: the
    // last 32, those before them written again with the same bytes.
    if (x < n && n >= 32) {
        x = n - 32;
        const __m256i first = BlendSixteen(a + x, b + x, w), second = BlendSixteen(a + x + 16, b + x + 16, w);
        const __m256i packed = _mm256_packus_epi16(first, second);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + x), _mm256_permute4x64_epi64(packed, 0xD8));
        x = n;
    }
    return x;
}
#endif

void Blend(const int16_t* a, const int16_t* b, int weight, uint8_t* o, int n) {
    int x = 0;
#ifdef ZYV_FAST_COLOR_X86
    if (FastColorAvailable()) x = BlendRow(a, b, weight, o, n);
    const __m128i w = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(weight) << 16 | (128u - weight)));
    const __m128i half = _mm_set1_epi32(1 << 12);
    for (; x + 16 <= n; x += 16) {
        __m128i out[2];
        for (int k = 0; k < 2; ++k) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x + 8 * k));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x + 8 * k));
            const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(va, vb), w), half), 13);
            const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(va, vb), w), half), 13);
            out[k] = _mm_packs_epi32(lo, hi);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(out[0], out[1]));
    }
#endif
    for (; x < n; ++x) o[x] = static_cast<uint8_t>((a[x] * (128 - weight) + b[x] * weight + (1 << 12)) >> 13);
}

// The horizontal filter of one size: per destination sample the first
// source sample and the next one's weight (6 bits), and the same in the
// vector code's groups of 8 (AcrossShuffle).
struct Across {
    std::vector<int> at, frac;
    std::vector<uint8_t> groups, shuffles;
    std::vector<int8_t> weights;
    int sw = 0, dw = 0, halves = 0;
    int inside = 0;        // the first groups, all inside the row
    bool pastEnd = false;  // a group reads from the copy of the row's end

    void Make(int m, int n, int h) {
        if (m == sw && n == dw && h == halves) return;
        sw = m;
        dw = n;
        halves = h;
        Taps(m, n, h, 6, at, frac);
        const int count = n / 8;
        groups.assign(static_cast<size_t>(count) + 1, 0);
        shuffles.assign((static_cast<size_t>(count) + 1) * 16, 0);
        weights.assign((static_cast<size_t>(count) + 1) * 16, 0);
        // Group g's samples from x on; group count, the row's last eight
        // where it is not a whole number of groups.
        auto make = [&](int g, int x) {
            const int base = at[static_cast<size_t>(x)];
            // Past the row's end only from a row of 32 samples or more (the tail copy).
            bool fits = base + 16 <= m || m >= 32;
            for (int k = 0; k < 8 && fits; ++k) {
                const int i = at[static_cast<size_t>(x + k)] - base, f = frac[static_cast<size_t>(x + k)];
                const int next = at[static_cast<size_t>(x + k)] + 1 < m ? i + 1 : i;
                fits = next < 16;
                shuffles[static_cast<size_t>(16 * g + 2 * k)] = static_cast<uint8_t>(i);
                shuffles[static_cast<size_t>(16 * g + 2 * k + 1)] = static_cast<uint8_t>(next);
                weights[static_cast<size_t>(16 * g + 2 * k)] = static_cast<int8_t>(64 - f);
                weights[static_cast<size_t>(16 * g + 2 * k + 1)] = static_cast<int8_t>(f);
            }
            groups[static_cast<size_t>(g)] = !fits ? 0 : base + 16 <= m ? 1 : 2;
        };
        for (int g = 0; g < count; ++g) make(g, 8 * g);
        if (count > 0 && n % 8) make(count, n - 8);
        inside = 0;
        while (inside < count && groups[static_cast<size_t>(inside)] == 1) ++inside;
        pastEnd = std::find(groups.begin(), groups.end(), 2) != groups.end();
    }

    // out[x] = r[at[x]] * (64 - f) + r[at[x] + 1] * f, the row's last sample
    // standing in for the one past it.
    void Row(const uint8_t* r, int16_t* out) const {
        int x = 0;
#ifdef ZYV_FAST_COLOR_X86
        if (FastColorAvailable()) {
            // The row's last samples with room after them, for the groups that end past it.
            uint8_t tail[64];
            if (pastEnd) {
                std::memcpy(tail + 16, r + sw - 32, 32);
                std::memset(tail + 48, r[sw - 1], 16);
            }
            x = AcrossShuffle(r, sw, tail, at.data(), groups.data(), inside, dw / 8, shuffles.data(), weights.data(),
                              out, dw);
        }
#endif
        for (; x < dw; ++x) {
            const int i = at[static_cast<size_t>(x)], f = frac[static_cast<size_t>(x)];
            out[x] = static_cast<int16_t>(r[i] * (64 - f) + r[i + (i + 1 < sw)] * f);
        }
    }
};

}  // namespace

void ScalePlane(const uint8_t* src, int srcStride, int sw, int sh, uint8_t* dst, int dstStride, int dw, int dh,
                std::vector<uint8_t>& scratch, int halvesW, int halvesH) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    if (halvesW <= 0) halvesW = 2 * dw;
    if (halvesH <= 0) halvesH = 2 * dh;
    // Halved planes one after the other in scratch, each of its own width,
    // then the two filtered rows.
    size_t need = 0;
    for (int w = sw, h = sh; w >= 2 * dw && h >= 2 * dh; w /= 2, h /= 2) need += static_cast<size_t>(w / 2) * (h / 2);
    const size_t rowsAt = (need + 15) & ~size_t(15);
    need = rowsAt + static_cast<size_t>(dw) * 2 * sizeof(int16_t);
    if (scratch.size() < need) scratch.resize(need);
    size_t at = 0;
    while (sw >= 2 * dw && sh >= 2 * dh) {
        uint8_t* half = scratch.data() + at;
        Halve(src, srcStride, sw, sh, half, sw / 2);
        src = half;
        sw /= 2;
        sh /= 2;
        srcStride = sw;
        at += static_cast<size_t>(sw) * sh;
    }
    if (sw == dw && sh == dh && halvesW == 2 * dw && halvesH == 2 * dh) {
        for (int y = 0; y < dh; ++y)
            std::memcpy(dst + static_cast<ptrdiff_t>(y) * dstStride, src + static_cast<ptrdiff_t>(y) * srcStride,
                        static_cast<size_t>(dw));
        return;
    }
    // A picture's luma and chroma planes take two sizes of filter: each
    // kept, so neither is made again for every plane.
    thread_local Across kept[2];
    thread_local int lastUsed = 0;
    auto fits = [&](const Across& a) { return a.sw == sw && a.dw == dw && a.halves == halvesW; };
    const int pick = fits(kept[0]) ? 0 : fits(kept[1]) ? 1 : 1 - lastUsed;
    lastUsed = pick;
    Across& xs = kept[pick];
    thread_local std::vector<int> yAt, yFrac;
    xs.Make(sw, dw, halvesW);
    Taps(sh, dh, halvesH, 7, yAt, yFrac);
    // Two source rows filtered across, reused while the destination rows
    // fall between the same two.
    auto* rowA = reinterpret_cast<int16_t*>(scratch.data() + rowsAt);
    int16_t* rowB = rowA + dw;
    auto across = [&](int y, int16_t* out) { xs.Row(src + static_cast<ptrdiff_t>(y) * srcStride, out); };
    int haveA = -1, haveB = -1;
    for (int y = 0; y < dh; ++y) {
        const int top = yAt[static_cast<size_t>(y)], f = yFrac[static_cast<size_t>(y)];
        const int bottom = std::min(top + 1, sh - 1);
        if (haveA != top) {
            if (haveB == top) {
                std::swap(rowA, rowB);
                std::swap(haveA, haveB);
            } else {
                across(top, rowA);
                haveA = top;
            }
        }
        if (f && haveB != bottom) {
            across(bottom, rowB);
            haveB = bottom;
        }
        Blend(rowA, f ? rowB : rowA, f, dst + static_cast<ptrdiff_t>(y) * dstStride, dw);
    }
}

}  // namespace zyvcodec

// Colour conversion of pictures drawn at their own size gives, byte for
// byte, what FFmpeg's scaler gives for the same picture, whatever the
// size, the row order, the alignment of the rows or the part of the
// picture shown, and writes nothing outside the rows it was given (where
// the scaler itself would, at widths that are not a multiple of 8); scaled
// pictures of any width stay inside their rows and look as the scaler's
// bilinear scaling does.
#include <gtest/gtest.h>
#include <zyvcodec/ZyvCodec.h>

#include "FastColor_p.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A picture whose samples sample(plane, x, y) gives, x and y in the plane's
// own samples.
template <typename Sample>
CZyvPicturePtr Painted(int w, int h, Sample sample) {
    CZyvPicturePtr p = CZyvPicture::Create(w, h);
    if (!p) return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        int stride = 0;
        BYTE* d = p->GetPlane(plane, &stride);
        const int rows = plane ? (h + 1) / 2 : h, cols = plane ? (w + 1) / 2 : w;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) d[y * stride + x] = static_cast<BYTE>(sample(plane, x, y));
    }
    return p;
}

CZyvPicturePtr Noise(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    return Painted(w, h, [&](int, int, int) { return rng(); });
}

// The scaler's own conversion of the picture's part at (left, top).
std::vector<uint8_t> Scaler(const CZyvPicture& p, int left, int top, int w, int h, bool flip) {
    const AVFrame* f = p.GetFrame();
    const uint8_t* src[4] = {f->data[0] + top * f->linesize[0] + left, f->data[1] + top / 2 * f->linesize[1] + left / 2,
                             f->data[2] + top / 2 * f->linesize[2] + left / 2, nullptr};
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    SwsContext* sws =
        sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    EXPECT_NE(sws, nullptr);
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    int strides[4] = {w * 4, 0, 0, 0};
    if (flip) {
        dst[0] = out.data() + static_cast<size_t>(h - 1) * w * 4;
        strides[0] = -w * 4;
    }
    EXPECT_EQ(sws_scale(sws, src, f->linesize, 0, h, dst, strides), h);
    sws_freeContext(sws);
    return out;
}

// Converts into rows offset bytes into a buffer with a guard band around
// them (gap bytes between one row's end and the next row's start); checks
// the guard and returns the rows.
std::vector<uint8_t> Converted(const CZyvPicture& p, int w, int h, bool flip, const RECT* source, int offset,
                               int gap = 96) {
    const int stride = w * 4 + gap;
    std::vector<uint8_t> buf(static_cast<size_t>(stride) * (h + 2) + 256, 0xA5);
    uint8_t* rows = buf.data() + stride + offset;
    CZyvColorSpace cs;
    EXPECT_TRUE(cs.ToBGRA(p, rows, stride, w, h, flip ? TRUE : FALSE, source));
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    size_t spoiled = 0;
    for (size_t i = 0; i < buf.size(); ++i) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(i) - (stride + offset);
        const bool inside = at >= 0 && at / stride < h && at % stride < w * 4;
        if (inside) out[static_cast<size_t>(at / stride) * w * 4 + at % stride] = buf[i];
        else spoiled += buf[i] != 0xA5;
    }
    EXPECT_EQ(spoiled, 0u) << "bytes written outside the rows";
    return out;
}

size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return SIZE_MAX;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST(ColorSpace, SameSizeConversionMatchesTheScalerExactly) {
#if defined(__x86_64__)
    // Where the vector instructions exist the vector code is in use (it
    // passed its check against the scaler), so the cases below test it.
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_TRUE(CZyvColorSpace::HasVectorPath());
    }
#endif
    struct Case {
        int w, h;
        bool flip;
        int offset;  // bytes from a 32-byte boundary where the rows start
    };
    const Case cases[] = {
        {704, 480, false, 0},
        {704, 480, true, 0},
        {704, 480, false, 4},
        {352, 240, false, 12},
        {160, 120, true, 4},
        {48, 8, false, 0},
        {16, 2, false, 8},
        {1920, 36, false, 0},
        {64, 2, true, 28},
        {96, 34, true, 0},
        {704, 16, false, 16},
        {704, 6, true, 20},
        {352, 4, false, 24},
        {736, 2, false, 60},
        // Odd numbers of rows.
        {704, 481, false, 0},
        {48, 7, true, 4},
        {16, 1, false, 0},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << (c.flip ? " flipped" : "") << " at +" << c.offset);
        CZyvPicturePtr p = Noise(c.w, c.h, seed++);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Differing(Converted(*p, c.w, c.h, c.flip, nullptr, c.offset), Scaler(*p, 0, 0, c.w, c.h, c.flip)),
                  0u);
    }
}

TEST(ColorSpace, TilesInAWiderWindowMatchTheScaler) {
    // A tile's picture in a window's buffer whose rows are not a multiple
    // of 32 bytes apart (a wall of 4 x 706-pixel tiles is 2826 pixels a
    // row): consecutive rows start at different places in their blocks, and
    // what lies between them (the neighbours' pixels) stays as it was.
    struct Case {
        int w, h;
        bool flip;
        int offset, gap;
    };
    const Case cases[] = {
        {704, 12, false, 8, 8}, {704, 12, true, 16, 4}, {704, 9, false, 0, 8488}, {352, 9, false, 24, 20},
        {160, 7, true, 4, 12},  {48, 6, false, 28, 36}, {96, 5, false, 8, 8},     {736, 4, true, 12, 4},
    };
    unsigned seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << (c.flip ? " flipped" : "") << " at +" << c.offset
                                          << ", rows " << c.gap << " bytes apart");
        CZyvPicturePtr p = Noise(c.w, c.h, seed++);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(
            Differing(Converted(*p, c.w, c.h, c.flip, nullptr, c.offset, c.gap), Scaler(*p, 0, 0, c.w, c.h, c.flip)),
            0u);
    }
}

TEST(ColorSpace, RowsOffAWholePixelBoundaryAreConvertedInPlace) {
    // Rows that do not start on a 4-byte boundary (a caller's byte buffer at
    // any offset, rows any number of bytes apart) get every pixel where it
    // belongs and nothing before or after them.
    struct Case {
        int w, h, offset, gap;
    };
    const Case cases[] = {{704, 6, 1, 96}, {64, 4, 2, 1}, {96, 5, 3, 6}, {48, 2, 0, 3}};
    unsigned seed = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.w << "x" << c.h << " at +" << c.offset << ", rows " << c.gap << " bytes apart");
        CZyvPicturePtr p = Noise(c.w, c.h, seed++);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(
            Differing(Converted(*p, c.w, c.h, false, nullptr, c.offset, c.gap), Scaler(*p, 0, 0, c.w, c.h, false)), 0u);
    }
}

TEST(ColorSpace, PartOfThePictureAtItsOwnSizeMatchesTheScaler) {
    CZyvPicturePtr p = Noise(160, 96, 7);
    ASSERT_NE(p, nullptr);
    // The corner is rounded down to whole chroma samples: 64 x 48 from (32, 8).
    const RECT part{33, 9, 96, 56};
    EXPECT_EQ(Differing(Converted(*p, 64, 48, false, &part, 0), Scaler(*p, 32, 8, 64, 48, false)), 0u);
}

TEST(ColorSpace, RowsOfAnyWidthAreConvertedToTheirLastPixelAndNoFurther) {
    // The scaler's same-size path works in blocks of 8 pixels: it would
    // leave a row's last pixels unconverted, or write past the row into
    // what lies beside it. Each pixel is what the scaler gives for it in a
    // wider picture; the guard band around the rows stays untouched.
    for (int w : {100, 33, 2, 1, 721}) {
        SCOPED_TRACE(w);
        const int wide = (w + 15) / 16 * 16, h = 12;
        CZyvPicturePtr p = Noise(wide, h, static_cast<unsigned>(w));
        ASSERT_NE(p, nullptr);
        const RECT part{0, 0, w, h};
        const std::vector<uint8_t> got = Converted(*p, w, h, w % 2 == 1, &part, 4);
        const std::vector<uint8_t> all = Scaler(*p, 0, 0, wide, h, w % 2 == 1);
        std::vector<uint8_t> want;
        for (int y = 0; y < h; ++y)
            want.insert(want.end(), all.begin() + static_cast<ptrdiff_t>(y) * wide * 4,
                        all.begin() + static_cast<ptrdiff_t>(y) * wide * 4 + w * 4);
        EXPECT_EQ(Differing(got, want), 0u);
    }
}

TEST(ColorSpace, EachWidthOfVectorsGivesTheScalersBytesAndStaysInItsRows) {
    // The conversion in 256-bit steps of 32 pixels and, where the machine
    // has them, in 512-bit steps of 64: rows of any width (whole steps, a
    // step and a few pixels, fewer than a step) starting anywhere in a
    // 64-byte line, each row what the scaler gives for the first pixels of
    // a wider picture, and nothing written beside the rows.
    struct Case {
        int w, offset;  // offset: bytes past a 64-byte boundary where the rows start
    };
    const Case cases[] = {{704, 0}, {704, 8}, {704, 60}, {64, 4},  {65, 32}, {127, 0}, {128, 28}, {136, 12},
                          {100, 4}, {72, 56}, {63, 16},  {40, 36}, {7, 8},   {1, 0},   {721, 20}, {192, 44}};
    constexpr int kH = 6, kGap = 72;  // an even number of rows, as the conversion is given them
    int widths = 0;
    for (int bits : {256, 512}) {
        if (!zyvcodec::FastColorVectorsAvailable(bits)) continue;
        ++widths;
        unsigned seed = 90;
        for (const Case& c : cases) {
            for (bool flip : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << bits << "-bit steps, " << c.w << " wide at +" << c.offset << (flip ? ", flipped" : ""));
                const int wide = (c.w + 15) / 16 * 16;
                CZyvPicturePtr p = Noise(wide, kH, seed++);
                ASSERT_NE(p, nullptr);
                const AVFrame* f = p->GetFrame();
                const int stride = c.w * 4 + kGap;
                std::vector<uint8_t> buf(static_cast<size_t>(stride) * (kH + 2) + 192, 0xA5);
                const uintptr_t base = reinterpret_cast<uintptr_t>(buf.data()) + stride;
                uint8_t* rows = buf.data() + stride + ((64 - base % 64) % 64) + c.offset;
                const int strides[3] = {f->linesize[0], f->linesize[1], f->linesize[2]};
                ASSERT_TRUE(zyvcodec::FastYuv420ToBgra(f->data, strides, c.w, kH, rows, stride, flip, bits));
                const std::vector<uint8_t> all = Scaler(*p, 0, 0, wide, kH, flip);
                size_t wrong = 0, spoiled = 0;
                for (size_t i = 0; i < buf.size(); ++i) {
                    const ptrdiff_t at = buf.data() + i - rows;
                    if (at >= 0 && at / stride < kH && at % stride < c.w * 4) {
                        wrong += buf[i] != all[static_cast<size_t>(at / stride) * wide * 4 + at % stride];
                    } else {
                        spoiled += buf[i] != 0xA5;
                    }
                }
                EXPECT_EQ(wrong, 0u);
                EXPECT_EQ(spoiled, 0u) << "bytes written outside the rows";
            }
        }
    }
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_GE(widths, 1);
    }
#endif
}

}  // namespace

namespace {

// The scaler's bilinear scaling of the whole picture to w x h, into rows
// with room for its blocks of 8 pixels; the first w pixels of each row.
std::vector<uint8_t> ScaledByScaler(const CZyvPicture& p, int w, int h, bool flip) {
    const AVFrame* f = p.GetFrame();
    const int stride = (w + 7) / 8 * 8 * 4 + 64;
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * h), out;
    SwsContext* sws = sws_getContext(f->width, f->height, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    EXPECT_NE(sws, nullptr);
    uint8_t* dst[4] = {rows.data(), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    EXPECT_EQ(sws_scale(sws, f->data, f->linesize, 0, f->height, dst, strides), h);
    sws_freeContext(sws);
    for (int y = 0; y < h; ++y) {
        const uint8_t* r = rows.data() + static_cast<size_t>(flip ? h - 1 - y : y) * stride;
        out.insert(out.end(), r, r + w * 4);
    }
    return out;
}

// A camera-like picture: soft gradients and edges, a little grain.
CZyvPicturePtr Scene(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    return Painted(w, h, [&](int plane, int x, int y) {
        const int k = plane ? 2 : 1, X = x * k, Y = y * k;
        int v = plane ? 128 + (plane == 1 ? (X - w / 2) / 8 : (Y - h / 2) / 6) : 40 + X * 150 / w + Y * 40 / h;
        if (!plane && X > w / 3 && X < w / 2 && Y > h / 4 && Y < h * 3 / 4) v += 50;  // a bright block
        return std::clamp(v + static_cast<int>(rng() % 5) - 2, 0, 255);
    });
}

// Mean difference per colour sample, and the largest difference of the
// mean colours of 8 x 8 blocks.
void Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, double* mean, int* block) {
    double sum = 0;
    *block = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3) sum += std::abs(a[i] - b[i]);
    *mean = sum / (static_cast<double>(w) * h * 3);
    for (int by = 0; by < h; by += 8)
        for (int bx = 0; bx < w; bx += 8)
            for (int c = 0; c < 3; ++c) {
                int sa = 0, sb = 0, n = 0;
                for (int y = by; y < std::min(h, by + 8); ++y)
                    for (int x = bx; x < std::min(w, bx + 8); ++x, ++n) {
                        sa += a[(static_cast<size_t>(y) * w + x) * 4 + c];
                        sb += b[(static_cast<size_t>(y) * w + x) * 4 + c];
                    }
                *block = std::max(*block, std::abs(sa - sb) / n);
            }
}

TEST(ColorSpace, ScaledPicturesOfAnyWidthStayInsideTheirRows) {
    // A tile's picture made smaller or larger than the stream, at widths
    // where whole blocks of 8 pixels would run over the pixels beside the
    // rows (a tile's own drawing in the window's buffer): the guard band
    // around the rows gets nothing, and the picture is the scaler's bilinear
    // scaling within what two filters differ by (mean per sample under 3,
    // every 8 x 8 block's mean colour within 6). A flat picture stays flat,
    // within 2 of the scaler's colour (the scaler's own same-size and scaled
    // conversions differ by that much). A single pixel is only checked for
    // where it is written: the filters take different parts of the picture.
    CZyvPicturePtr p = Scene(352, 240, 11);
    ASSERT_NE(p, nullptr);
    const struct {
        int w, h;
        bool flip;
    } cases[] = {{42, 29, false}, {134, 92, true},   {206, 141, false}, {332, 227, false}, {15, 10, true},
                 {1, 1, false},   {176, 120, false}, {704, 480, false}, {353, 241, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::vector<uint8_t> got = Converted(*p, c.w, c.h, c.flip, nullptr, 4, 8);
        if (c.w * c.h == 1) continue;
        double mean = 0;
        int block = 0;
        Compare(got, ScaledByScaler(*p, c.w, c.h, c.flip), c.w, c.h, &mean, &block);
        EXPECT_LT(mean, 3.0);
        EXPECT_LE(block, 6);
    }
    CZyvPicturePtr flat = Painted(350, 238, [](int plane, int, int) { return plane ? 90 : 170; });
    ASSERT_NE(flat, nullptr);
    const std::vector<uint8_t> want = ScaledByScaler(*flat, 1, 1, false);
    for (const auto& c : cases) {
        const std::vector<uint8_t> got = Converted(*flat, c.w, c.h, c.flip, nullptr, 4, 8);
        size_t off = 0;
        for (size_t i = 0; i < got.size(); ++i) off += std::abs(got[i] - want[i % 4]) > 2;
        EXPECT_EQ(off, 0u) << c.w << "x" << c.h;
    }
}

TEST(ColorSpace, AScaledPartOfThePictureIsThatPartScaled) {
    // A zoomed tile: the part (left, top, right, bottom) drawn larger or
    // smaller is what the same part cut out as a picture of its own gives.
    CZyvPicturePtr p = Scene(352, 240, 5);
    ASSERT_NE(p, nullptr);
    const RECT part{100, 60, 276, 180};
    CZyvPicturePtr cut = CZyvPicture::Create(176, 120);
    ASSERT_NE(cut, nullptr);
    for (int plane = 0; plane < 3; ++plane) {
        int from = 0, to = 0;
        const BYTE* s = p->GetPlane(plane, &from);
        BYTE* d = cut->GetPlane(plane, &to);
        const int k = plane ? 2 : 1;
        for (int y = 0; y < 120 / k; ++y)
            std::memcpy(d + y * to, s + (part.top / k + y) * from + part.left / k, static_cast<size_t>(176 / k));
    }
    for (const auto& size : {std::pair{332, 227}, std::pair{88, 60}}) {
        const std::vector<uint8_t> got = Converted(*p, size.first, size.second, false, &part, 0);
        EXPECT_EQ(Differing(got, Converted(*cut, size.first, size.second, false, nullptr, 0)), 0u);
    }
}

TEST(ColorSpace, APictureShrunkByItsDecoderIsDrawnFromItsCopyWithTheSameBytes) {
    // The decoder's thread scales a picture down for the windows that show
    // it smaller (MakeShrunk); drawing it at that size converts the copy and
    // gives the bytes of scaling it at the paint, row order and alignment
    // alike. Sizes more than half the picture's, other formats and a part of
    // the picture (a zoom) are not taken from the copy.
    CZyvPicturePtr source = Scene(704, 480, 3);
    ASSERT_NE(source, nullptr);
    const struct {
        int w, h;
        bool flip;
        int offset;
    } cases[] = {{332, 227, false, 0}, {134, 92, true, 4}, {352, 240, false, 8}, {15, 9, false, 4}, {1, 1, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        CZyvPicturePtr p = Scene(704, 480, 3);
        ASSERT_NE(p, nullptr);
        const std::vector<uint8_t> want = Converted(*p, c.w, c.h, c.flip, nullptr, c.offset);
        ASSERT_TRUE(p->MakeShrunk(c.w, c.h));
        EXPECT_TRUE(p->MakeShrunk(c.w, c.h));  // once a size
        const CZyvPicture* copy = p->GetShrunk(c.w, c.h);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetWidth(), c.w);
        EXPECT_EQ(copy->GetHeight(), c.h);
        EXPECT_EQ(Differing(Converted(*p, c.w, c.h, c.flip, nullptr, c.offset), want), 0u);
        // What is drawn is the copy: its luma made white shows white.
        int stride = 0;
        BYTE* y = copy->GetPlane(0, &stride);
        ASSERT_NE(y, nullptr);
        for (int r = 0; r < c.h; ++r) std::memset(y + r * stride, 235, static_cast<size_t>(c.w));
        const std::vector<uint8_t> white = Converted(*p, c.w, c.h, c.flip, nullptr, c.offset);
        EXPECT_NE(Differing(white, want), 0u);
        const RECT all{0, 0, 704, 480}, part{0, 0, 700, 480};
        EXPECT_EQ(Differing(Converted(*p, c.w, c.h, c.flip, &all, c.offset), white), 0u);
        EXPECT_EQ(Differing(Converted(*p, c.w, c.h, c.flip, &part, c.offset),
                            Converted(*source, c.w, c.h, c.flip, &part, c.offset)),
                  0u);
    }
    CZyvPicturePtr p = Scene(704, 480, 3);
    ASSERT_NE(p, nullptr);
    for (const auto& size : {std::pair{353, 240}, std::pair{352, 241}, std::pair{704, 480}, std::pair{0, 0}})
        EXPECT_FALSE(p->MakeShrunk(size.first, size.second)) << size.first << "x" << size.second;
    EXPECT_EQ(p->GetShrunk(353, 240), nullptr);
    AVFrame* f = av_frame_alloc();
    ASSERT_NE(f, nullptr);
    f->format = AV_PIX_FMT_YUV422P;
    f->width = 704;
    f->height = 480;
    ASSERT_GE(av_frame_get_buffer(f, 0), 0);
    CZyvPicture other(f);
    EXPECT_FALSE(other.MakeShrunk(332, 227));
}

TEST(ColorSpace, AShrunkPicturesColoursStayUnderItsLumaAtOddSizesToo) {
    // Chroma sample j of a picture w wide stands for pixels 2j and 2j + 1,
    // whose centre lies at (j + 0.5) * sourceWidth / w of the source's
    // pixels, w odd or even: a ramp across the chroma (and down it) must
    // be met there. Scaling the (w + 1) / 2 samples over the source's own
    // chroma width would move an odd width's colours by up to half a
    // chroma sample to the left of their pixels (visible at every edge of
    // colour in a small tile).
    const int sw = 352, sh = 240;
    CZyvPicturePtr p = Painted(sw, sh, [](int plane, int x, int y) {
        return plane == 0 ? 128 : plane == 1 ? x : 16 + y;
    });
    ASSERT_NE(p, nullptr);
    for (const auto& [w, h] : {std::pair{39, 27}, std::pair{38, 26}, std::pair{101, 69}, std::pair{45, 119}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        ASSERT_TRUE(p->MakeShrunk(w, h));
        const CZyvPicture* small = p->GetShrunk(w, h);
        ASSERT_NE(small, nullptr);
        int us = 0, vs = 0;
        const BYTE* u = small->GetPlane(1, &us);
        const BYTE* v = small->GetPlane(2, &vs);
        auto centre = [](int j, int source, int size) { return (j + 0.5) * source / size - 0.5; };
        // (An odd size's last sample, half past the edge, is left out.)
        for (int j = 0; j < w / 2; ++j) EXPECT_NEAR(u[(h / 4) * us + j], centre(j, sw, w), 1.5) << "column " << j;
        for (int i = 0; i < h / 2; ++i) EXPECT_NEAR(v[i * vs + (w / 4)], 16 + centre(i, sh, h), 1.5) << "row " << i;
    }
}

TEST(ColorSpace, APictureDrawnAtHalfItsSizeIsTheMeanOfEachTwoByTwoBlock) {
    // Halved exactly, each plane's sample is the rounded mean of its 2 x 2
    // block, then converted as a picture of that size is: byte for byte.
    // Noise, so that a sample taken from the wrong place shows; widths that
    // run through the wide vector steps, the narrow ones and the last few
    // samples one by one (halves a multiple of 8 wide, which the scaler's
    // own same-size conversion converts whole).
    for (const auto& [w, h] : {std::pair{352, 240}, std::pair{704, 96}, std::pair{240, 20}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        CZyvPicturePtr p = Noise(w, h, static_cast<unsigned>(w + h));
        ASSERT_NE(p, nullptr);
        CZyvPicturePtr half = Painted(w / 2, h / 2, [&](int plane, int x, int y) {
            int stride = 0;
            const BYTE* s = p->GetPlane(plane, &stride);
            const BYTE* a = s + static_cast<ptrdiff_t>(2 * y) * stride + 2 * x;
            return (a[0] + a[1] + a[stride] + a[stride + 1] + 2) >> 2;
        });
        ASSERT_NE(half, nullptr);
        const std::vector<uint8_t> got = Converted(*p, w / 2, h / 2, false, nullptr, 4);
        EXPECT_EQ(Differing(got, Scaler(*half, 0, 0, w / 2, h / 2, false)), 0u);
    }
}

}  // namespace

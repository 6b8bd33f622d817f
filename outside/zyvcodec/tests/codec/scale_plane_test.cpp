// Scaling one plane down: whatever the widths, the vector steps (groups of
// 8 and 16 samples, the last samples of a row that is not a whole number
// of them, the groups that read past the end of the row) give the halved
// plane filtered bilinearly, and nothing is written beside the rows.
#include <gtest/gtest.h>

#include "FastColor_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Noise: a sample taken from the wrong place, or weighed wrongly, is off by
// far more than the filter's rounding.
std::vector<uint8_t> NoisePlane(int w, int h, int stride, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(rng());
    return p;
}

// The plane halved (each sample the rounded mean of its 2 x 2 block) while
// it is at least twice the destination's size both ways.
std::vector<int> Halved(const std::vector<uint8_t>& src, int stride, int& w, int& h, int dw, int dh) {
    std::vector<int> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = src[static_cast<size_t>(y) * stride + x];
    while (w >= 2 * dw && h >= 2 * dh) {
        const int hw = w / 2, hh = h / 2;
        std::vector<int> q(static_cast<size_t>(hw) * hh);
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < hw; ++x) {
                const int* a = &p[static_cast<size_t>(2 * y) * w + 2 * x];
                q[static_cast<size_t>(y) * hw + x] = (a[0] + a[1] + a[w] + a[w + 1] + 2) >> 2;
            }
        p.swap(q);
        w = hw;
        h = hh;
    }
    return p;
}

// Where destination sample i of n lies among m source samples spread over
// halves / 2 destination samples, centres aligned: the first source sample
// and the next one's weight, at the plane's edges its own sample.
void Position(int i, int m, int halves, int& at, double& weight) {
    const double pos = std::max(0.0, (i + 0.5) * 2.0 * m / halves - 0.5);
    at = static_cast<int>(pos);
    weight = pos - at;
    if (at >= m - 1) {
        at = m - 1;
        weight = 0;
    }
}

TEST(ScalePlane, AnyWidthIsTheHalvedPlaneFilteredBilinearlyInsideItsRows) {
    // Widths through every remainder of the vector steps, rows shorter than
    // one step, twice or four times as large as wanted (halved once or
    // twice first) and between; an odd chroma's span (halves).
    const struct {
        int sw, sh, dw, dh, halvesW, halvesH;
    } cases[] = {
        {704, 480, 332, 227, 0, 0},  {352, 240, 166, 114, 332, 227}, {704, 480, 134, 92, 0, 0},
        {352, 240, 67, 46, 133, 91}, {352, 240, 176, 120, 0, 0},     {352, 240, 300, 200, 0, 0},
        {40, 30, 19, 14, 0, 0},      {40, 30, 7, 5, 0, 0},           {33, 17, 31, 16, 61, 31},
        {100, 60, 45, 27, 0, 0},     {64, 20, 33, 9, 0, 0},          {16, 8, 3, 3, 0, 0},
        {1280, 720, 633, 355, 0, 0}, {353, 241, 169, 117, 0, 0},     {90, 50, 41, 23, 81, 45},
    };
    std::vector<uint8_t> scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh));
        const int srcStride = c.sw + 5;
        const std::vector<uint8_t> src = NoisePlane(c.sw, c.sh, srcStride, static_cast<unsigned>(c.sw * 7 + c.dw));
        const int guard = 37, dstStride = c.dw + guard;
        std::vector<uint8_t> dst(static_cast<size_t>(dstStride) * c.dh, 0xA5);
        zyvcodec::ScalePlane(src.data(), srcStride, c.sw, c.sh, dst.data(), dstStride, c.dw, c.dh, scratch, c.halvesW,
                             c.halvesH);
        int m = c.sw, rows = c.sh;
        const std::vector<int> half = Halved(src, srcStride, m, rows, c.dw, c.dh);
        // halves counts half samples of the destination over the source as
        // given; halving leaves that span as it is.
        const int hw = c.halvesW > 0 ? c.halvesW : 2 * c.dw, hh = c.halvesH > 0 ? c.halvesH : 2 * c.dh;
        int worst = 0;
        size_t spoiled = 0;
        for (int y = 0; y < c.dh; ++y) {
            int top = 0;
            double wy = 0;
            Position(y, rows, hh, top, wy);
            const int bottom = std::min(top + 1, rows - 1);
            for (int x = 0; x < c.dw; ++x) {
                int left = 0;
                double wx = 0;
                Position(x, m, hw, left, wx);
                const int right = std::min(left + 1, m - 1);
                auto across = [&](int r) {
                    const int* row = &half[static_cast<size_t>(r) * m];
                    return row[left] * (1 - wx) + row[right] * wx;
                };
                const double want = across(top) * (1 - wy) + across(bottom) * wy;
                const int got = dst[static_cast<size_t>(y) * dstStride + x];
                worst = std::max(worst, static_cast<int>(std::lround(std::abs(got - want))));
            }
            for (int x = c.dw; x < dstStride; ++x) spoiled += dst[static_cast<size_t>(y) * dstStride + x] != 0xA5;
        }
        // The weights are kept to 1/64 across and 1/128 down: off by at
        // most 255/128 + 255/256 and the rounding.
        EXPECT_LE(worst, 3);
        EXPECT_EQ(spoiled, 0u) << "bytes written beside the rows";
    }
}

TEST(ScalePlane, OnePassConversionGivesThePlanesScaledAndThenConvertedAndNothingBeside) {
    // The scaled conversion makes the rows a few at a time: its bytes must
    // be those of scaling each plane whole (the chroma of an odd size over
    // the picture's span) and converting the scaled picture, at rows that
    // start anywhere (off a 4-byte boundary: pixel by pixel), either way
    // up, with nothing written around the rectangle. One state serves all
    // the cases, sizes changing and coming back, and a second picture of a
    // size just drawn (rows kept from the first must not be taken).
    const struct {
        int sw, sh, dw, dh, offset;
        bool flip;
    } cases[] = {
        {704, 480, 332, 227, 0, false},   {704, 480, 332, 227, 4, true},  {352, 240, 134, 92, 8, false},
        {704, 480, 88, 60, 12, true},     {352, 240, 176, 120, 0, false}, {705, 481, 39, 27, 4, false},
        {353, 241, 169, 117, 2, true},    {64, 64, 1, 1, 0, false},       {704, 480, 332, 227, 6, false},
        {1280, 720, 633, 355, 20, false}, {40, 30, 19, 14, 0, true},
    };
    auto state = zyvcodec::NewScaleState();
    std::vector<uint8_t> scratch;
    for (const auto& c : cases)
        for (unsigned picture = 0; picture < 2; ++picture) {
            SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                         std::to_string(c.dh) + " at " + std::to_string(c.offset) + (c.flip ? " flipped" : "") +
                         " picture " + std::to_string(picture));
            const int cw = (c.sw + 1) / 2, ch = (c.sh + 1) / 2, dcw = (c.dw + 1) / 2, dch = (c.dh + 1) / 2;
            const int strides[3] = {c.sw + 11, cw + 3, cw + 7};
            const std::vector<uint8_t> planes[3] = {
                NoisePlane(c.sw, c.sh, strides[0], 3 * picture + 1 + static_cast<unsigned>(c.sw)),
                NoisePlane(cw, ch, strides[1], 3 * picture + 2 + static_cast<unsigned>(c.sh)),
                NoisePlane(cw, ch, strides[2], 3 * picture + 3 + static_cast<unsigned>(c.dw))};
            const uint8_t* const src[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
            // What the two steps give.
            const int outStrides[3] = {c.dw, dcw, dcw};
            std::vector<uint8_t> scaled[3] = {std::vector<uint8_t>(static_cast<size_t>(c.dw) * c.dh),
                                              std::vector<uint8_t>(static_cast<size_t>(dcw) * dch),
                                              std::vector<uint8_t>(static_cast<size_t>(dcw) * dch)};
            zyvcodec::ScalePlane(src[0], strides[0], c.sw, c.sh, scaled[0].data(), c.dw, c.dw, c.dh, scratch);
            for (int i = 1; i < 3; ++i)
                zyvcodec::ScalePlane(src[i], strides[i], cw, ch, scaled[i].data(), dcw, dcw, dch, scratch, c.dw, c.dh);
            const uint8_t* const small[3] = {scaled[0].data(), scaled[1].data(), scaled[2].data()};
            // A window's buffer wider than the rectangle, a guard row above and below.
            const int stride = c.dw * 4 + 64 + 8, size = stride * (c.dh + 2) + 64;
            std::vector<uint8_t> want(static_cast<size_t>(size), 0x5A), got(want);
            const int at = stride + ((32 - reinterpret_cast<uintptr_t>(want.data()) % 32) % 32) + c.offset;
            const int gotAt = stride + ((32 - reinterpret_cast<uintptr_t>(got.data()) % 32) % 32) + c.offset;
            ASSERT_TRUE(zyvcodec::FastYuv420ToBgra(small, outStrides, c.dw, c.dh, want.data() + at, stride, c.flip));
            ASSERT_TRUE(zyvcodec::ScaleYuv420ToBgra(src, strides, c.sw, c.sh, got.data() + gotAt, stride, c.dw, c.dh,
                                                    c.flip, *state));
            size_t differing = 0, beside = 0;
            for (int j = 0; j < size; ++j) {
                const int off = j - gotAt;
                if (off >= 0 && off / stride < c.dh && off % stride < c.dw * 4)
                    differing += got[static_cast<size_t>(j)] != want[static_cast<size_t>(at + off)];
                else beside += got[static_cast<size_t>(j)] != 0x5A;  // the buffer's fill outside the rectangle
            }
            EXPECT_EQ(differing, 0u);
            EXPECT_EQ(beside, 0u) << "bytes written beside the rectangle";
        }
    std::vector<uint8_t> any(64);
    const uint8_t* const none[3] = {any.data(), nullptr, any.data()};
    const int strides[3] = {8, 4, 4};
    EXPECT_FALSE(zyvcodec::ScaleYuv420ToBgra(none, strides, 8, 8, any.data(), 16, 4, 4, false, *state));
    const uint8_t* const some[3] = {any.data(), any.data(), any.data()};
    EXPECT_FALSE(zyvcodec::ScaleYuv420ToBgra(some, strides, 8, 8, any.data(), 16, 0, 4, false, *state));
}

}  // namespace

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

}  // namespace

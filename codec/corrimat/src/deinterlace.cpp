/*
 * Copies the even rows of one plane and filters the odd ones from source rows, so dst must not
 * overlap src.
 */
#include "deinterlace.h"

#include <algorithm>
#include <cstring>

namespace corrimat {

void DeinterlacePlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width, int height) {
    // Clamping repeats edge rows where the filter reaches outside the picture.
    auto row = [&](int y) { return src + size_t(std::clamp(y, 0, height - 1)) * srcStride; };
    for (int y = 0; y < height; ++y) {
        uint8_t* d = dst + size_t(y) * dstStride;
        if ((y & 1) == 0) {
            std::memcpy(d, row(y), size_t(width));
            continue;
        }
        const uint8_t *m2 = row(y - 2), *m1 = row(y - 1), *c = row(y), *p1 = row(y + 1), *p2 = row(y + 2);
        for (int x = 0; x < width; ++x) {
            int sum = -m2[x] + 4 * m1[x] + 2 * c[x] + 4 * p1[x] - p2[x];
            // The weights sum to 8, so flat 100 gives (800 + 4) >> 3 = 100.
            d[x] = uint8_t(std::clamp((sum + 4) >> 3, 0, 255));
        }
    }
}

}  // namespace corrimat

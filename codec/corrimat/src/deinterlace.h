// Line-doubling deinterlacer for planar 8-bit pictures: even lines are kept,
// each odd line is rebuilt from its five vertical neighbours with the filter
// (-1, 4, 2, 4, -1) / 8, which suppresses the comb of the other field.
#pragma once

#include <cstdint>

namespace corrimat {

void DeinterlacePlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width, int height);

}  // namespace corrimat

// Pictures decoded back through the platform's own picture library, in a
// unit of their own.
#pragma once

#include <win/types.h>

#include <string>

namespace stationtest {

struct DecodedPicture {
    int width = 0, height = 0;
    bool ok = false;
};
DecodedPicture DecodeSize(const std::string& path);
// 0xAARRGGBB of a pixel of the file; 0 outside or when it cannot be read.
DWORD PixelOf(const std::string& path, int x, int y);
// The pixels of [x0, x1) x [y0, y1) within tolerance of a 0xRRGGBB colour.
int CountNear(const std::string& path, int x0, int y0, int x1, int y1, DWORD rgb, int tolerance);

}  // namespace stationtest

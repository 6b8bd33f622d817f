/*
 * Decodes saved picture files for the station tests and reports their size, one pixel's colour, or
 * how many pixels of a rectangle are near a colour, loading the file anew on each call.
 */
#include "picture_check.h"

#include <zyvtest/Picture.h>

#include <cstdlib>

namespace stationtest {

DecodedPicture DecodeSize(const std::string& path) {
    zyvtest::Picture p(path);
    return {p.Width(), p.Height(), !p.IsNull()};
}

DWORD PixelOf(const std::string& path, int x, int y) {
    zyvtest::Picture p(path);
    return p.Pixel(x, y);
}

int CountNear(const std::string& path, int x0, int y0, int x1, int y1, DWORD rgb, int tolerance) {
    zyvtest::Picture p(path);
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const DWORD c = p.Pixel(x, y);
            bool near = true;
            // Each colour channel is compared by itself, so one beyond the tolerance rules the
            // pixel out.
            for (int shift : {0, 8, 16})
                if (std::abs(int((c >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance) near = false;
            n += near;
        }
    return n;
}

}  // namespace stationtest

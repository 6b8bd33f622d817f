/*
 * Works out how a tile looks from plain values: the picture's area, the tile's place in the grid,
 * and the status string, band colour and time line. The functions keep no state and draw nothing,
 * so the same input gives the same result, apart from the local time zone in the time line.
 */
#include <playershell/TileRules.h>

#include <playershell/PlayerTime.h>

#include <algorithm>
#include <cmath>

namespace talplayer {

const char kNoVideoText[] = "Error : No Video";

// Fits a 352 by 240 shape above the text band at the smaller of the two scales. A width of 800 and
// a band of 480 give scale 2, so 704 by 480 at x 48, against the top edge. With no room the
// default rectangle is returned.
TileRect ComputeVideoArea(int w, int h, bool originalSize, int decodedWidth, int decodedHeight) {
    TileRect r;
    const int band = h - kTileTextBand;
    if (w <= 0 || band <= 0) return r;
    if (!originalSize) {
        const double sx = w / 352.0, sy = band / 240.0;
        const double s = sx <= sy ? sx : sy;
        r.width = static_cast<int>(352 * s);
        r.height = static_cast<int>(240 * s);
        r.x = static_cast<int>((w - r.width) * 0.5);
        r.y = 0;
        return r;
    }
    // Original size is cut to the area but not enlarged, and is centred both ways.
    r.width = std::min(decodedWidth, w);
    r.height = std::min(decodedHeight, band);
    r.x = std::max(0, static_cast<int>((w - r.width) * 0.5));
    r.y = std::max(0, static_cast<int>((band - r.height) * 0.5));
    return r;
}

TileRect GridTileRect(int index, int division, int w, int h, int gapX, int gapY) {
    TileRect r;
    if (division <= 1) return {gapX, gapY, w - 2 * gapX, h - 2 * gapY};
    // Becomes the smallest square side that holds the division: 6 tiles use a 3 by 3 grid.
    int k = 1;
    while (k * k < division) ++k;
    const double cw = (w - (k + 1) * gapX) / static_cast<double>(k);
    const double ch = (h - (k + 1) * gapY) / static_cast<double>(k);
    const int c = index % k, row = index / k;
    // Edges are cut to whole pixels, and each left edge starts one gap after the previous right
    // edge. Gaps thus stay exact and rounding goes into the widths: width 100, gap 2 and three
    // columns give 30, 30 and 31.
    auto right = [&](int col) { return static_cast<int>((col + 1) * gapX + col * cw) + static_cast<int>(cw); };
    auto bottom = [&](int rw) { return static_cast<int>((rw + 1) * gapY + rw * ch) + static_cast<int>(ch); };
    const int left = c == 0 ? gapX : right(c - 1) + gapX;
    const int top = row == 0 ? gapY : bottom(row - 1) + gapY;
    return {left, top, right(c) - left, bottom(row) - top};
}

UINT TileStatusStringId(int code) {
    switch (code) {
    case 1: return 259;
    case 2: return 192;
    case 3: return 260;
    case 4: return 261;
    case 5: return 262;
    case 22: return 264;
    case 27: return 265;
    case 32: return 206;
    case 33: return 207;
    case 65: return 351;
    // Codes 34 to 64 map in order to ids 266 to 296. Zero means that the code has no text.
    default: return (code >= 34 && code <= 64) ? static_cast<UINT>(266 + code - 34) : 0;
    }
}

// Flag 0x10 is left out of the test, so alone it keeps the grey band although TileTimeLine adds
// its "VL".
COLORREF TileBandColor(unsigned flags) { return (flags & (0x01 | 0x02 | 0x04 | 0x08 | 0x20)) ? 0x100772 : 0x808080; }

CString TileTimeLine(time_t frameTime, unsigned flags) {
    CString line;
    if (frameTime > 0) line = FormatLocalTime(frameTime, "%H:%M:%S");
    if (flags & 0x01) line += " MD";
    if (flags & 0x02) line += " SI";
    if (flags & 0x04) line += " PD";
    if (flags & 0x08) line += " SD";
    if (flags & 0x20) line += " RO";
    if (flags & 0x10) line += " VL";
    return line;
}

}  // namespace talplayer

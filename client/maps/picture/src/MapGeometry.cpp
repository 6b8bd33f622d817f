// Map screen and grid geometry.
#include "mappicture/MapGeometry.h"

#include <cmath>
#include <cstdio>

#include "mappicture/MapPicture.h"
#include "trace.h"

namespace mappicture {

// Converts between the percent positions stored for symbols and pixels on a screen, and lays out
// the cells of a picture grid. SymbolCorner turns percent into a pixel corner, HitsSymbol tests a
// point against that corner, and DragPosition goes the other way, from the pointer to a percent.
// The functions keep no state; SymbolDirection alone has a side effect, a trace.
POINT SymbolCorner(int positionX, int positionY, int clientWidth, int clientHeight) {
    const long long x = static_cast<long long>(positionX) * clientWidth / 100;
    const long long y = static_cast<long long>(positionY) * clientHeight / 100;
    return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

bool HitsSymbol(POINT corner, int x, int y) {
    // Both ends count, so a symbol at x 100 is hit from 100 to 124, one pixel more than its 24
    // drawn columns.
    return corner.x <= x && x <= corner.x + kSymbolSize && corner.y <= y && y <= corner.y + kSymbolSize;
}

DragTarget DragPosition(int x, int y, int clientWidth, int clientHeight, int windowWidth, int windowHeight) {
    DragTarget t;
    if (clientWidth <= 0 || clientHeight <= 0) return t;
    // Half a symbol in hundredths, ready to be divided into a percent: 1200 / 400 gives dx 3, and
    // 1200 / 300 gives dy 4.
    const int half = kSymbolSize / 2 * 100;
    const int dx = static_cast<int>(static_cast<double>(half) / clientWidth);
    const int dy = static_cast<int>(static_cast<double>(half) / clientHeight);
    const int px = static_cast<int>(static_cast<double>(x) * 100 / clientWidth);
    const int py = static_cast<int>(static_cast<double>(y) * 100 / clientHeight);
    const int maxX = static_cast<int>(static_cast<double>(windowWidth) * 100 / clientWidth) - dx;
    const int maxY = static_cast<int>(static_cast<double>(windowHeight) * 100 / clientHeight) - dy;
    // The comparison uses truncated percents: on a width of 400 with dx 3, x 391 gives 97 and
    // passes, while x 392 gives 98 and is refused.
    if (px < dx || px > maxX || py < dy || py > maxY) return t;
    t.moved = true;
    // The pointer is over the symbol's middle but the stored position is its corner, hence the
    // subtraction: x 112 of 400 is 28 %, stored as 25.
    t.positionX = px - dx;
    t.positionY = py - dy;
    return t;
}

int SymbolDirection(int rotate) {
    if (rotate >= 0 && rotate < kDirections) return rotate;
    char text[64];
    std::snprintf(text, sizeof text, "Rotate %d out of range, direction 0\n", rotate);
    Trace(text);
    return 0;
}

bool GridCell(int index, int shown, int width, int height, RECT& cell) {
    if (index < 0 || index >= shown) return false;
    if (shown == 1) {
        cell = RECT{kGridGap, kGridGap, width - kGridGap, height - kGridGap};
        return true;
    }
    const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(shown))));
    // The rounded root is squared again to refuse counts that are no square: 5 gives n 2, and 4 is
    // not 5.
    if (n < 2 || n > 8 || n * n != shown) return false;
    const float w = static_cast<float>(width - (n + 1) * kGridGap) / n;
    const float h = static_cast<float>(height - (n + 1) * kGridGap) / n;
    // Column c starts 2 pixels after column c - 1 ends; the last one ends 2 pixels before the edge.
    auto span = [n](int slot, float size, int total, LONG& from, LONG& to) {
        LONG start = kGridGap, end = 0;
        // Each start depends on the previous truncated end, so the slots are walked from 0. With
        // width 402 and n 3 the size is 131.33: slot 0 is 2 to 133, slot 1 is 135 to 266, slot 2
        // is 268 to 400 and takes up the rounding.
        for (int c = 0; c <= slot; ++c) {
            if (c > 0) start = end + kGridGap;
            end = c == n - 1 ? total - kGridGap
                             : static_cast<LONG>((c + 1) * kGridGap + c * size) + static_cast<LONG>(size);
        }
        from = start;
        to = end;
    };
    span(index % n, w, width, cell.left, cell.right);
    span(index / n, h, height, cell.top, cell.bottom);
    return true;
}

}  // namespace mappicture

// Where things lie on a map screen and in the grid of screens: the symbols'
// squares (24 x 24 pixels at a position in percent of the screen), hits and
// drags, and the cells of the grid's n x n divisions.
#pragma once

#include <win/types.h>

namespace mappicture {

inline constexpr int kSymbolSize = 24;
inline constexpr int kGridGap = 2;
inline constexpr int kDirections = 8;

// The top-left corner of a symbol at (positionX, positionY) percent of a
// screen of clientWidth x clientHeight pixels (integer arithmetic, truncated).
POINT SymbolCorner(int positionX, int positionY, int clientWidth, int clientHeight);

// Whether (x, y) lies on the symbol with that corner: the bounds are
// included, so the square hit is 25 x 25 pixels.
bool HitsSymbol(POINT corner, int x, int y);

// A drag of a symbol to the pointer (x, y): the new position in percent that
// keeps the pointer over the symbol's middle, or moved = false when the
// middle would come within half a symbol of an edge (or the screen is empty).
struct DragTarget {
    bool moved = false;
    int positionX = 0;
    int positionY = 0;
};
DragTarget DragPosition(int x, int y, int clientWidth, int clientHeight, int windowWidth, int windowHeight);

// The symbol direction of a stored Rotate: 0 to 7 as they stand, anything
// else direction 0 (traced, see SetTraceSink).
int SymbolDirection(int rotate);

// The cell of screen index in a grid of width x height pixels showing shown
// screens (1, or a square 4 to 64); false for other counts, or an index
// outside the division.
bool GridCell(int index, int shown, int width, int height, RECT& cell);

}  // namespace mappicture

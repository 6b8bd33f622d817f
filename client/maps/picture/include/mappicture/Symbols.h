// The symbols drawn for placed components on a map screen, shared by the
// client's map dialogs and the map viewer: 24 x 24 images with their masks,
// the four-blit transparent draw, the outlined label under a symbol and the
// selection marker.
#pragma once

#include <mfc/gdi.h>

namespace mappicture {

// Symbol kinds: a device component of ComponentsType 1 camera, 2 sensor
// input, 3 relay output, 4 audio input; 0 a linking spot.
inline constexpr int kLinkSymbol = 0;

// The image and mask of a kind; cameras and sensor inputs point in their
// direction (0 right, then 45 degrees clockwise per step; out-of-range
// values use direction 0), the other kinds have one symbol. The image is
// black wherever its mask is black. Made once, kept for the process.
const CBitmap* SymbolImage(int kind, int direction);
const CBitmap* SymbolMask(int kind, int direction);
// The body colour of a kind's symbol.
COLORREF SymbolColour(int kind);

// Draws the symbol's square at (x, y): (destination AND NOT mask) OR image,
// in four transfers (invert, OR the mask, invert, OR the image). imageDc and
// maskDc are memory contexts compatible with dc.
void DrawSymbol(CDC* dc, CDC* imageDc, CDC* maskDc, int kind, int direction, int x, int y);

// A label with its top-left corner at (x, y): white at the four one-pixel
// offsets, then black on top, in the context's current font.
void DrawOutlinedText(CDC* dc, const char* text, int x, int y);

// A one-pixel frame just inside the rectangle.
void FrameBox(CDC* dc, const RECT& r, COLORREF colour);

// The selection marker of the symbol at (x, y): a black frame around its
// square and a white 4 x 4 handle framed in black on each corner.
void DrawSelectionMarker(CDC* dc, int x, int y);

}  // namespace mappicture

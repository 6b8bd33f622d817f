// The component symbols, drawn by the program.
#include "mappicture/Symbols.h"

#include "mappicture/MapGeometry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace mappicture {

namespace {

// Draws the component symbols from formulas instead of stored images, and paints them with their
// labels and selection marks. Symbol builds an image and mask pair on first use by asking InSymbol
// about each pixel, then keeps it in a map shared by all callers. DrawSymbol combines such a pair
// with the destination, while the text and marker functions draw straight into the context they
// are given.
constexpr int kSize = kSymbolSize;

// Whether pixel (x, y) belongs to the symbol: a round body for cameras,
// sensor inputs and audio inputs, a square for relays, a diamond for linking
// spots, and for the first two a pointer towards their direction.
bool InSymbol(int kind, int direction, int x, int y) {
    // Offsets from the centre pixel (12, 12); in a 24-pixel image they run from -12 to 11.
    const int cx = x - 12, cy = y - 12;
    switch (kind) {
    case 3: return x >= 3 && x <= 20 && y >= 3 && y <= 20;
    case kLinkSymbol: return std::abs(cx) + std::abs(cy) <= 11;
    default: break;
    }
    // The round body has radius 7, as 49 is 7 squared.
    if (cx * cx + cy * cy <= 49) return true;
    if (kind != 1 && kind != 2) return false;
    // 0 right, 1 down-right, 2 down ... 7 up-right (screen y grows down).
    static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    // The pointer is a row of 3 x 3 blocks centred 7 to 11 steps from the middle, so it starts at
    // the body's rim. Direction 0 covers columns 6 to 11 right of the centre, where the image
    // ends; a diagonal steps on both axes and runs into the corner.
    for (int step = 7; step <= 11; ++step) {
        const int px = dx[direction] * step, py = dy[direction] * step;
        if (std::abs(cx - px) <= 1 && std::abs(cy - py) <= 1) return true;
    }
    return false;
}

struct SymbolPair {
    CBitmap image, mask;
};

SymbolPair* Symbol(int kind, int direction) {
    static std::mutex lock;
    static std::map<int, std::unique_ptr<SymbolPair>> symbols;
    // Directions that make no difference become 0, so they share one cached pair, and InSymbol
    // never indexes its tables out of range.
    direction = (kind == 1 || kind == 2) && direction >= 0 && direction < kDirections ? direction : 0;
    // Unique because direction stays below kDirections: with 8 directions, kind 2 and direction 3
    // give 19.
    const int key = kind * kDirections + direction;
    // Held while the pair is made, so two threads cannot build the same one. Entries are not
    // removed, which keeps the returned pointer valid after the lock is gone.
    std::lock_guard<std::mutex> hold(lock);
    auto& slot = symbols[key];
    if (!slot) {
        slot = std::make_unique<SymbolPair>();
        std::vector<uint32_t> image(kSize * kSize, 0), mask(kSize * kSize, 0);
        const COLORREF c = SymbolColour(kind);
        // A COLORREF has red in its low byte while a 32-bit bitmap pixel has blue there, so the
        // channels are swapped: RGB(30, 90, 200) becomes 0x1E5AC8.
        const uint32_t body = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (InSymbol(kind, direction, x, y)) {
                    image[y * kSize + x] = body;
                    mask[y * kSize + x] = 0xFFFFFF;
                }
        slot->image.CreateBitmap(kSize, kSize, 1, 32, image.data());
        slot->mask.CreateBitmap(kSize, kSize, 1, 32, mask.data());
    }
    return slot.get();
}

}  // namespace

COLORREF SymbolColour(int kind) {
    switch (kind) {
    case 1: return RGB(30, 90, 200);
    case 2: return RGB(20, 150, 60);
    case 3: return RGB(230, 130, 20);
    case 4: return RGB(140, 60, 170);
    default: return RGB(230, 200, 30);
    }
}

const CBitmap* SymbolImage(int kind, int direction) { return &Symbol(kind, direction)->image; }
const CBitmap* SymbolMask(int kind, int direction) { return &Symbol(kind, direction)->mask; }

void DrawSymbol(CDC* dc, CDC* imageDc, CDC* maskDc, int kind, int direction, int x, int y) {
    SymbolPair* s = Symbol(kind, direction);
    CBitmap* oldImage = imageDc->SelectObject(&s->image);
    CBitmap* oldMask = maskDc->SelectObject(&s->mask);
    // For a destination D and mask M, the first three transfers give NOT(NOT D OR M), which is D
    // AND NOT M. White mask pixels turn black and then take the image's colour; black ones keep D,
    // since the image is black there too.
    dc->BitBlt(x, y, kSize, kSize, nullptr, 0, 0, DSTINVERT);
    dc->BitBlt(x, y, kSize, kSize, maskDc, 0, 0, SRCPAINT);
    dc->BitBlt(x, y, kSize, kSize, nullptr, 0, 0, DSTINVERT);
    dc->BitBlt(x, y, kSize, kSize, imageDc, 0, 0, SRCPAINT);
    // The old bitmaps go back because a bitmap can be selected into only one memory context at a
    // time; the cached pair must be free for the next caller.
    imageDc->SelectObject(oldImage);
    maskDc->SelectObject(oldMask);
}

void DrawOutlinedText(CDC* dc, const char* text, int x, int y) {
    const int n = static_cast<int>(std::strlen(text));
    // The background mode is left to the caller: in opaque mode each pass would paint over the one
    // before. The text colour is black on return.
    dc->SetTextColor(RGB(255, 255, 255));
    dc->TextOut(x - 1, y, text, n);
    dc->TextOut(x + 1, y, text, n);
    dc->TextOut(x, y - 1, text, n);
    dc->TextOut(x, y + 1, text, n);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->TextOut(x, y, text, n);
}

void FrameBox(CDC* dc, const RECT& r, COLORREF colour) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    dc->FillSolidRect(r.left, r.top, w, 1, colour);
    // The right and bottom of a RECT lie outside it, so the last row and column are at minus 1.
    dc->FillSolidRect(r.left, r.bottom - 1, w, 1, colour);
    dc->FillSolidRect(r.left, r.top, 1, h, colour);
    dc->FillSolidRect(r.right - 1, r.top, 1, h, colour);
}

void DrawSelectionMarker(CDC* dc, int x, int y) {
    FrameBox(dc, RECT{x, y, x + kSize, y + kSize}, RGB(0, 0, 0));
    const POINT corners[4] = {{x, y}, {x + kSize, y}, {x, y + kSize}, {x + kSize, y + kSize}};
    for (const POINT& c : corners) {
        // Handles are centred on the corners and reach 2 pixels beyond the square: for a symbol at
        // (100, 150) they span 98 to 126 across and 148 to 176 down. A repaint of the symbol's
        // square alone would leave parts of them behind.
        const RECT handle{c.x - 2, c.y - 2, c.x + 2, c.y + 2};
        dc->FillSolidRect(&handle, RGB(255, 255, 255));
        FrameBox(dc, handle, RGB(0, 0, 0));
    }
}

}  // namespace mappicture

// A still picture held in memory and the checked reader of bitmap stills,
// apart from the rest of the still handling so that it stands alone (the
// fuzz target feeds it).
#pragma once

#include <win/types.h>

#include <cstddef>
#include <vector>

// A still held in memory: its 40-byte header and its bottom-up rows.
struct tagStillPicture {
    BITMAPINFOHEADER Header{};
    std::vector<BYTE> Bits;
    bool IsEmpty() const { return Bits.empty(); }
    void Clear() {
        Header = BITMAPINFOHEADER{};
        Bits.clear();
    }
};

// Row bytes of a DIB row (padded to 32 bits).
size_t DibRowBytes(int width, int bitCount);

// Reads a bitmap file's bytes into the picture: the file header's type
// ("BM") and bits offset, the 40-byte header's size, 24 or 32 bits per
// pixel without compression, a width and height of 1 to 16384 and the
// padded rows must fit the file before anything is kept; the rows are read
// at the bits offset. False (picture cleared) otherwise.
bool ReadStillBitmap(const BYTE* data, size_t size, tagStillPicture& picture);

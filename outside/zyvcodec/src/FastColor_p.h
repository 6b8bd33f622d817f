// Same-size conversion of 8-bit 4:2:0 pictures to 32-bit BGRA with vector
// instructions, for the pictures drawn at their own size (the common live
// tile). It does the arithmetic of the scaler's own unscaled path (16-bit
// fixed-point coefficients of the default colour space, limited range), so
// the rows come out byte for byte as the scaler writes them; the caller
// checks that once on this machine before using it. Unlike the scaler it
// converts the last pixels of a row whose width is not a multiple of 8 and
// writes nothing past the row.
#pragma once

#include <cstdint>
#include <vector>

namespace zyvcodec {

// The machine has the instructions the fast path needs.
bool FastColorAvailable();

// The machine has vectors of bits (256, or 512 with byte and word
// instructions) for the conversion.
bool FastColorVectorsAvailable(int bits);

// Converts width x height pixels: planes are Y, U and V (U and V at half the
// width and height, rounded up), strides their bytes a row; dst gets
// height rows of width BGRA pixels, dstStride bytes apart, the bottom row
// first when flip. It works in the widest vectors the machine has, or in
// vectorBits (256 or 512) when given. Without the instructions, or for rows
// that do not all start on a 4-byte boundary, it converts pixel by pixel
// with the same arithmetic. FALSE (nothing written) on a bad argument or
// vectors the machine does not have.
bool FastYuv420ToBgra(const uint8_t* const planes[3], const int strides[3], int width, int height, uint8_t* dst,
                      int dstStride, bool flip, int vectorBits = 0);

// Scales one 8-bit plane of sw x sh samples (srcStride bytes a row) to
// dw x dh (dstStride bytes a row). A picture at least twice the size in
// both directions is first halved (each sample the rounded mean of its 2 x 2
// block) as often as that holds, which filters out what a smaller picture
// cannot show; the rest is bilinear, sample centres aligned. scratch holds
// the halved planes and the filtered rows between calls. halvesW and
// halvesH, when given, say over how many half destination samples the
// whole source spans (by default 2 dw and 2 dh): the chroma of a picture of
// odd width w spans w / 2 of its (w + 1) / 2 samples, the last one lying
// half past the picture's edge.
void ScalePlane(const uint8_t* src, int srcStride, int sw, int sh, uint8_t* dst, int dstStride, int dw, int dh,
                std::vector<uint8_t>& scratch, int halvesW = 0, int halvesH = 0);

}  // namespace zyvcodec

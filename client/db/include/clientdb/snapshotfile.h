// Snapshot files and their print page, shared by the wall's tiles and the
// player's tiles: the time stamp drawn into the picture, the BMP and JPEG
// files and the one-page print form. Pictures are bottom-up DIB rows of 24 or
// 32 bits with their BITMAPINFOHEADER.
#pragma once

#include <mfc/gdi.h>
#include <win/types.h>

#include <cstddef>

namespace clientdb {

// Draws text white with a black one-pixel outline 20 pixels above the
// picture's bottom edge, 5 from its left (upright: the rows are bottom-up).
void StampSnapshotText(const BITMAPINFOHEADER& header, void* bits, size_t size, const char* text, bool upright);

// Writes the BMP file (file header, info header, the rows); FALSE and no
// file when the picture is empty or the file cannot be written whole.
BOOL WriteSnapshotBmp(const BITMAPINFOHEADER& header, const void* bits, size_t size, const char* nativePath);

// Writes the picture as JPEG through the picture library; the failures
// show their message boxes. TRUE when the file was written.
BOOL SaveSnapshotJpeg(const BITMAPINFOHEADER& header, const void* bits, const char* nativePath);

// The texts and the picture's height limit of a print page.
struct SnapshotPrintForm {
    const char* title;
    const char* timeLabel;
    const char* cameraLabel;
    int maxPictureHeight;  // in 0.1 mm
};
// Prints one page on a printer context: a frame with the title, the picture
// (twice its size, at most 1440 wide and maxPictureHeight high) and the time
// and camera lines. The context stays the caller's.
void PrintSnapshotPage(CDC& dc, const BITMAPINFOHEADER& header, const void* bits, const SnapshotPrintForm& form,
                       const char* timeText, const char* cameraText, const char* documentName);

}  // namespace clientdb

// JPEG writing of a snapshot (24-bit bottom-up rows); the failures show the
// tile's messages. TRUE when the file was written.
#pragma once

#include <win/types.h>

BOOL WallSaveJpeg(const BITMAPINFOHEADER& header, const void* bits, const char* path);

// What the picture library needs of the device contexts: a bitmap's picture,
// a bitmap made from a picture, and a context's painter with its mapping.
#pragma once

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QColor>

#include "mfc/gdi.h"

class QPainter;

namespace zyv::gdi {
// The picture of a bitmap handle made here (rows top-down); null otherwise.
QImage BitmapImage(HBITMAP h);
// A new bitmap handle holding a copy of the picture.
HBITMAP BitmapFromImage(const QImage& image);
// A new monochrome bitmap of a picture's black and white pixels.
HBITMAP MaskFromImage(const QImage& image);
// A new bitmap handle of the size in one colour; its pixels are written only
// when it is first drawn into or read.
HBITMAP BitmapOfColour(const QSize& size, const QColor& colour);
// The painter of a context (null when it draws nothing) and a logical
// rectangle in device pixels.
QPainter* PainterOfDc(HDC hdc);
QRect DeviceRect(HDC hdc, int l, int t, int r, int b);
// The toolkit font of a font handle made here; false for any other handle.
bool FontOfHandle(HFONT h, QFont* font);
// Checks a bitmap file's headers against its size; the reason when it fails.
bool CheckBmp(const uchar* data, size_t size, const char** why);
}  // namespace zyv::gdi

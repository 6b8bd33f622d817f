// The picture library over the toolkit's images: JPEG, BMP and PNG files,
// bitmaps from device-independent bits and bitmap handles, drawing onto a
// device context.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "mfc/gdiplus.h"
#include "ui/gdi_p.h"
#include "ui/ui.h"
#include "win/error.h"

namespace Gdiplus {

// Wraps pictures and drawing contexts in small heap objects behind flat calls that return a
// Status. Creation calls check their arguments, then that the library has been started, and write
// the out pointer last, so a failed call leaves it alone. A picture read from a file or from raw
// pixels is stored as RGB32 or ARGB32. Drawing looks up the painter of the stored device context
// each time. The Image, Bitmap and Graphics classes at the end forward to these calls, keep the
// latest status in m_last and free their object in the destructor.
class GpImage {
public:
    QImage image;
};
// Holds just the handle, not a painter and not ownership: deleting this object leaves the device
// context alone, and the context has to outlive it.
class GpGraphics {
public:
    HDC hdc;
};

// Compared byte for byte with each parameter's Guid in Save to find the quality setting.
const GUID EncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

namespace {

// True while at least one startup token is counted. The calls that create, load, save or list
// encoders ask this; disposing, measuring and drawing do not, so an object can still be freed
// after shutdown.
bool Started() { return ZyvGdiplusTokenCount() > 0; }

struct Codec {
    CLSID clsid;
    const char16_t* name;
    const char16_t* description;
    const char16_t* extensions;
    const char16_t* mime;
    // The format name handed to QImageWriter; Save also compares it to decide whether alpha has to
    // be dropped.
    const char* qtFormat;
};
// Encoder ids of this library (callers find them by their MIME type).
const Codec kCodecs[] = {
    {{0x5a790001, 0x7a79, 0x4c01, {0x80, 0x01, 0x5a, 0x59, 0x56, 0x49, 0x4d, 0x47}},
     u"Built-in BMP Codec",
     u"BMP",
     u"*.BMP;*.DIB;*.RLE",
     u"image/bmp",
     "BMP"},
    {{0x5a790002, 0x7a79, 0x4c01, {0x80, 0x01, 0x5a, 0x59, 0x56, 0x49, 0x4d, 0x47}},
     u"Built-in JPEG Codec",
     u"JPEG",
     u"*.JPG;*.JPEG;*.JPE;*.JFIF",
     u"image/jpeg",
     "JPEG"},
    {{0x5a790003, 0x7a79, 0x4c01, {0x80, 0x01, 0x5a, 0x59, 0x56, 0x49, 0x4d, 0x47}},
     u"Built-in PNG Codec",
     u"PNG",
     u"*.PNG",
     u"image/png",
     "PNG"},
};

size_t Len16(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}
// Bytes the four strings of a codec take in the caller's buffer: the 4 is one terminating zero for
// each, the 2 the size of a UTF-16 unit. For PNG that is (18 + 3 + 5 + 9 + 4) * 2 = 78. It has to
// agree with what GdipGetImageEncoders copies, or the text would run past the announced size.
UINT TextBytes(const Codec& c) {
    return static_cast<UINT>((Len16(c.name) + Len16(c.description) + Len16(c.extensions) + Len16(c.mime) + 4) * 2);
}

// A path as the system gives it: a backslash is the native separator.
QString PathOf(const WCHAR* w) {
    QString s = QString::fromUtf16(w);
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

// Gives null for a null or unknown id. The result points into the static table, so nobody frees
// it.
const Codec* CodecOf(const CLSID* id) {
    if (!id) return nullptr;
    for (const Codec& c : kCodecs)
        if (std::memcmp(&c.clsid, id, sizeof(CLSID)) == 0) return &c;
    return nullptr;
}

// Pairs the general Win32Error status with a thread error code, so a caller seeing that status can
// ask GetLastError for the cause.
Status Win32(DWORD err) {
    SetLastError(err);
    return Win32Error;
}

// Reads a picture file; bitmap files are checked before they are decoded.
Status Load(const QString& path, QImage* out) {
    QFile f(path);
    if (!f.exists()) return Win32(ERROR_FILE_NOT_FOUND);
    if (!f.open(QIODevice::ReadOnly)) return Win32(ERROR_ACCESS_DENIED);
    // 256 MiB, tested before readAll so that a huge file is never brought into memory.
    const qint64 kMax = 256LL << 20;
    if (f.size() > kMax) return OutOfMemory;
    QByteArray data = f.readAll();
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    size_t n = static_cast<size_t>(data.size());
    // The format comes from the leading bytes, not from the file name, so a JPEG named x.bmp still
    // loads. Each length test comes before the bytes are read, which keeps empty and very short
    // files in bounds; they end as UnknownImageFormat.
    const char* format = nullptr;
    if (n >= 2 && p[0] == 'B' && p[1] == 'M') {
        if (!zyv::gdi::CheckBmp(p, n, nullptr)) return OutOfMemory;  // as the library reports a bad picture
        format = "BMP";
    } else if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) {
        format = "JPEG";
    } else if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) {
        format = "PNG";
    } else {
        return UnknownImageFormat;
    }
    QImage img;
    // Passing the detected format keeps Qt from trying its other readers. The conversion below
    // leaves two pixel layouts for the rest of the library, with alpha kept where the file had it.
    if (!img.loadFromData(data, format) || img.isNull()) return OutOfMemory;
    *out = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return Ok;
}

Status Save(const QImage& img, const QString& path, const Codec& c, const EncoderParameters* params) {
    // The target is checked before it is opened, because opening truncates: an existing file loses
    // its content from that point on, even if encoding fails later.
    if (path.isEmpty()) return Win32(ERROR_INVALID_NAME);
    QFileInfo fi(path);
    if (!fi.absoluteDir().exists()) return Win32(ERROR_PATH_NOT_FOUND);
    if (fi.isDir()) return Win32(ERROR_ACCESS_DENIED);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        switch (f.error()) {
        case QFileDevice::PermissionsError: return Win32(ERROR_ACCESS_DENIED);
        default: return Win32(ERROR_ACCESS_DENIED);
        }
    }
    QImageWriter w(&f, c.qtFormat);
    if (params) {
        // Reads at most 16 parameters, whatever Count says. Entries other than quality are
        // skipped, the last quality entry wins, and values above 100 are cut, so 250 becomes 100.
        for (UINT i = 0; i < params->Count && i < 16; ++i) {
            const EncoderParameter& p = params->Parameter[i];
            if (std::memcmp(&p.Guid, &EncoderQuality, sizeof(GUID)) == 0 && p.NumberOfValues >= 1 && p.Value)
                w.setQuality(static_cast<int>(std::min<ULONG>(*static_cast<const ULONG*>(p.Value), 100)));
        }
    }
    // JPEG and BMP are written from 24-bit pixels without alpha; PNG gets the picture as it is
    // stored. The caller's image is not changed either way.
    QImage out = img;
    if (std::strcmp(c.qtFormat, "JPEG") == 0 || std::strcmp(c.qtFormat, "BMP") == 0)
        out = img.convertToFormat(QImage::Format_RGB888);
    if (!w.write(out)) {
        // A half-written file is closed and removed, so a failed save leaves no broken picture
        // behind.
        f.close();
        f.remove();
        return Win32(ERROR_WRITE_FAULT);
    }
    // QFile buffers its writes, so a full disk may only show here; flushing before the result is
    // given lets that error reach the caller.
    return f.flush() ? Ok : Win32(ERROR_WRITE_FAULT);
}

// The caller owns the new object and gives it back through GdipDisposeImage.
GpImage* NewImage(QImage img) {
    auto* g = new GpImage;
    g->image = std::move(img);
    return g;
}

}  // namespace

// First of two steps: the caller allocates size bytes, then passes both numbers to
// GdipGetImageEncoders. The size covers the array of structures and the strings that follow it.
Status GdipGetImageEncodersSize(UINT* num, UINT* size) {
    if (!num || !size) return InvalidParameter;
    if (!Started()) return GdiplusNotInitialized;
    *num = static_cast<UINT>(std::size(kCodecs));
    UINT total = 0;
    for (const Codec& c : kCodecs) total += sizeof(ImageCodecInfo) + TextBytes(c);
    *size = total;
    return Ok;
}

Status GdipGetImageEncoders(UINT num, UINT size, ImageCodecInfo* out) {
    if (!out) return InvalidParameter;
    if (!Started()) return GdiplusNotInitialized;
    UINT wantNum = 0, wantSize = 0;
    GdipGetImageEncodersSize(&wantNum, &wantSize);
    // The count must match exactly, while a larger buffer is accepted.
    if (num != wantNum || size < wantSize) return InsufficientBuffer;
    // The strings start right behind the last structure. The pointers stored in the entries lead
    // into this same buffer, so it must be kept as long as the entries are used.
    auto* text = reinterpret_cast<char16_t*>(out + wantNum);
    // Copies one string with its terminating zero, moves the write position past it and returns
    // where the copy begins.
    auto put = [&](const char16_t* s) {
        const char16_t* at = text;
        size_t n = Len16(s) + 1;
        std::memcpy(text, s, n * 2);
        text += n;
        return at;
    };
    for (UINT i = 0; i < wantNum; ++i) {
        const Codec& c = kCodecs[i];
        ImageCodecInfo& e = out[i];
        std::memset(&e, 0, sizeof e);
        e.Clsid = c.clsid;
        e.FormatID = c.clsid;
        e.CodecName = put(c.name);
        e.FormatDescription = put(c.description);
        e.FilenameExtension = put(c.extensions);
        e.MimeType = put(c.mime);
        e.Flags = 0x7;  // encoder, decoder, built in
        e.Version = 1;
    }
    return Ok;
}

Status GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** out) {
    if (!info || !bits || !out) return InvalidParameter;
    if (!Started()) return GdiplusNotInitialized;
    // Draw the bits once into a picture of their size: the same reader as StretchDIBits.
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // A negative height marks a top-down bitmap, so -480 means 480 rows. The lower bound also
    // keeps out the smallest int, whose absolute value does not fit in an int.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 16384 || h.biHeight > 16384 || h.biHeight < -16384)
        return InvalidParameter;
    int w = h.biWidth, hh = std::abs(h.biHeight);
    CDC dc;
    CBitmap bmp;
    if (!dc.CreateCompatibleDC(nullptr) || !bmp.CreateCompatibleBitmap(&dc, w, hh)) return OutOfMemory;
    // The bitmap is selected out again before its picture is taken, and the old one goes back
    // before the context is deleted.
    CBitmap* old = dc.SelectObject(&bmp);
    int lines = dc.StretchDIBits(0, 0, w, hh, 0, 0, w, hh, bits, info, DIB_RGB_COLORS, SRCCOPY);
    dc.SelectObject(old);
    dc.DeleteDC();
    // No lines copied means the bits or their header could not be read.
    if (lines == 0) return InvalidParameter;
    *out = NewImage(zyv::gdi::BitmapImage(bmp));
    return Ok;
}

Status GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HANDLE, GpBitmap** out) {
    if (!hbm || !out) return InvalidParameter;
    if (!Started()) return GdiplusNotInitialized;
    QImage img = zyv::gdi::BitmapImage(hbm);
    if (img.isNull()) return InvalidParameter;
    *out = NewImage(img);
    return Ok;
}

Status GdipCreateBitmapFromScan0(INT w, INT h, INT stride, INT format, BYTE* scan0, GpBitmap** out) {
    if (!out || w <= 0 || h <= 0 || w > 16384 || h > 16384) return InvalidParameter;
    if (!Started()) return GdiplusNotInitialized;
    // 24-bit pixels lie in memory as blue, green, red, which is BGR888 in Qt's naming. Any other
    // format than these three is refused.
    QImage::Format f = format == PixelFormat24bppRGB    ? QImage::Format_BGR888
                       : format == PixelFormat32bppRGB  ? QImage::Format_RGB32
                       : format == PixelFormat32bppARGB ? QImage::Format_ARGB32
                                                        : QImage::Format_Invalid;
    if (f == QImage::Format_Invalid) return InvalidParameter;
    QImage img;
    if (scan0) {
        // Least bytes in a row: 5 pixels of 24 bits need 15, so a padded stride of 16 passes and
        // 12 fails. Zero and negative strides fail too. With no scan0 the stride is not looked at.
        int minStride = w * (format == PixelFormat24bppRGB ? 3 : 4);
        if (stride < minStride) return InvalidParameter;
        // QImage only borrows the caller's memory here; copy() makes the picture independent, so
        // the caller may free scan0 afterwards.
        img = QImage(scan0, w, h, stride, f).copy();
    } else {
        img = QImage(w, h, f);
        // New memory is not cleared by QImage. Zero gives transparent pixels with alpha and black
        // ones without.
        img.fill(0);
    }
    *out = NewImage(img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    return Ok;
}

Status GdipLoadImageFromFile(const WCHAR* filename, GpImage** out) {
    if (!filename || !out) return InvalidParameter;
    if (!Started()) return GdiplusNotInitialized;
    QImage img;
    Status s = Load(PathOf(filename), &img);
    if (s != Ok) return s;
    *out = NewImage(img);
    return Ok;
}

Status GdipSaveImageToFile(GpImage* image, const WCHAR* filename, const CLSID* encoder,
                           const EncoderParameters* params) {
    if (!image || !filename || !encoder) return InvalidParameter;
    if (!Started()) return GdiplusNotInitialized;
    const Codec* c = CodecOf(encoder);
    if (!c) return FileNotFound;  // no such encoder
    return Save(image->image, PathOf(filename), *c, params);
}

Status GdipDisposeImage(GpImage* image) {
    if (!image) return InvalidParameter;
    delete image;
    return Ok;
}
Status GdipGetImageWidth(GpImage* image, UINT* w) {
    if (!image || !w) return InvalidParameter;
    *w = static_cast<UINT>(image->image.width());
    return Ok;
}
Status GdipGetImageHeight(GpImage* image, UINT* h) {
    if (!image || !h) return InvalidParameter;
    *h = static_cast<UINT>(image->image.height());
    return Ok;
}
Status GdipCreateFromHDC(HDC hdc, GpGraphics** out) {
    if (!hdc || !out) return InvalidParameter;
    if (!Started()) return GdiplusNotInitialized;
    auto* g = new GpGraphics;
    g->hdc = hdc;
    *out = g;
    return Ok;
}
Status GdipDeleteGraphics(GpGraphics* g) {
    if (!g) return InvalidParameter;
    delete g;
    return Ok;
}
Status GdipDrawImageRectI(GpGraphics* g, GpImage* image, INT x, INT y, INT w, INT h) {
    if (!g || !image) return InvalidParameter;
    // Fetched on each call rather than kept, since only the handle is stored. No painter gives
    // WrongState.
    QPainter* p = zyv::gdi::PainterOfDc(g->hdc);
    if (!p) return WrongState;
    // The painter belongs to the context, so the blend mode and smoothing set here are undone by
    // restore() before other drawing uses it.
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);  // high-quality interpolation
    // The rectangle is logical and goes through the context's mapping; the picture is stretched to
    // fill the result.
    p->drawImage(QRectF(zyv::gdi::DeviceRect(g->hdc, x, y, x + w, y + h)), image->image);
    p->restore();
    return Ok;
}
Status GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbm, DWORD) {
    if (!bitmap || !hbm) return InvalidParameter;
    *hbm = zyv::gdi::BitmapFromImage(bitmap->image);
    return *hbm ? Ok : OutOfMemory;
}
// The colour is 0xAARRGGBB: opaque red reads as 0xFFFF0000. Positions outside the picture are
// refused.
Status GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, DWORD* color) {
    if (!bitmap || !color || !bitmap->image.valid(x, y)) return InvalidParameter;
    *color = bitmap->image.pixel(x, y);
    return Ok;
}

// ---- classes ------------------------------------------------------------------------

Image::Image(const WCHAR* filename, BOOL) { m_last = GdipLoadImageFromFile(filename, &m_image); }
// A failed constructor leaves no picture to free, hence the test.
Image::~Image() {
    if (m_image) GdipDisposeImage(m_image);
}
// Returns an object even when loading fails, so the caller has to look at its status, and deletes
// it in both cases.
Image* Image::FromFile(const WCHAR* filename, BOOL icm) { return new Image(filename, icm); }
Status Image::Save(const WCHAR* filename, const CLSID* clsid, const EncoderParameters* params) {
    return m_last = GdipSaveImageToFile(m_image, filename, clsid, params);
}
// Gives 0 when there is no picture, because the flat call then leaves w untouched; m_last holds
// the reason.
UINT Image::GetWidth() {
    UINT w = 0;
    m_last = GdipGetImageWidth(m_image, &w);
    return w;
}
UINT Image::GetHeight() {
    UINT h = 0;
    m_last = GdipGetImageHeight(m_image, &h);
    return h;
}

Bitmap::Bitmap(const BITMAPINFO* info, void* bits) { m_last = GdipCreateBitmapFromGdiDib(info, bits, &m_image); }
Bitmap::Bitmap(HBITMAP hbm, HANDLE hpal) { m_last = GdipCreateBitmapFromHBITMAP(hbm, hpal, &m_image); }
Bitmap::Bitmap(INT w, INT h, INT format) { m_last = GdipCreateBitmapFromScan0(w, h, 0, format, nullptr, &m_image); }
Bitmap* Bitmap::FromHBITMAP(HBITMAP hbm, HANDLE hpal) { return new Bitmap(hbm, hpal); }
Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL icm) { return new Bitmap(filename, icm); }
Status Bitmap::GetHBITMAP(DWORD background, HBITMAP* hbm) {
    return m_last = GdipCreateHBITMAPFromBitmap(m_image, hbm, background);
}

Graphics::Graphics(HDC hdc) { m_last = GdipCreateFromHDC(hdc, &m_g); }
Graphics::~Graphics() {
    if (m_g) GdipDeleteGraphics(m_g);
}
Status Graphics::DrawImage(Image* image, INT x, INT y, INT w, INT h) {
    if (!image || !m_g) return m_last = InvalidParameter;
    return m_last = GdipDrawImageRectI(m_g, image->Native(), x, y, w, h);
}
// Draws at the picture's own pixel size, taken as logical units: 64 by 48 at (10, 20) fills up to
// (74, 68).
Status Graphics::DrawImage(Image* image, INT x, INT y) {
    if (!image || !image->Native()) return m_last = InvalidParameter;
    return DrawImage(image, x, y, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()));
}

}  // namespace Gdiplus

// The picture library the system uses for snapshots and previews: start-up
// and shut-down, the encoder list, bitmaps made from device-independent bits
// or bitmap handles, files loaded and saved (JPEG, BMP, PNG), and drawing a
// picture onto a device context. Both the flat calls and the small classes
// over them are given.
//
// Bitmap files are read defensively: the header sizes, the bits offset and
// the bits' size are checked against the file before any pixel is read.
#pragma once

#include <mfc/gdi.h>
#include <win/ole.h>

namespace Gdiplus {

struct ImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};
struct EncoderParameter {
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    void* Value;
};
struct EncoderParameters {
    UINT Count;
    EncoderParameter Parameter[1];
};
// The quality parameter of the JPEG encoder (one LONG, 0..100).
extern const GUID EncoderQuality;
#define EncoderParameterValueTypeLong 4

class GpImage;
typedef GpImage GpBitmap;
class GpGraphics;

// ---- flat calls -------------------------------------------------------------------
// numEncoders and size (bytes) of the encoder list; the list is copied into a
// caller's buffer of that size (the texts follow the records).
Status GdipGetImageEncodersSize(UINT* numEncoders, UINT* size);
Status GdipGetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);
Status GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** bitmap);
Status GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HANDLE hpal, GpBitmap** bitmap);
Status GdipCreateBitmapFromScan0(INT width, INT height, INT stride, INT format, BYTE* scan0, GpBitmap** bitmap);
Status GdipLoadImageFromFile(const WCHAR* filename, GpImage** image);
// Status Win32Error with GetLastError ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED
// or ERROR_INVALID_NAME when the file cannot be written.
Status GdipSaveImageToFile(GpImage* image, const WCHAR* filename, const CLSID* encoder,
                           const EncoderParameters* params);
Status GdipDisposeImage(GpImage* image);
Status GdipGetImageWidth(GpImage* image, UINT* width);
Status GdipGetImageHeight(GpImage* image, UINT* height);
Status GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
Status GdipDeleteGraphics(GpGraphics* graphics);
Status GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height);
// A bitmap handle of the picture (for BitBlt and the like); background ignored.
Status GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbm, DWORD background);
// The colour of a pixel as 0xAARRGGBB (test and tool use).
Status GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, DWORD* color);

#define PixelFormat24bppRGB 0x00021808
#define PixelFormat32bppRGB 0x00022009
#define PixelFormat32bppARGB 0x0026200A

// ---- classes --------------------------------------------------------------------
class Image {
public:
    explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    Status Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters* params = nullptr);
    UINT GetWidth();
    UINT GetHeight();
    Status GetLastStatus() const { return m_last; }
    GpImage* Native() const { return m_image; }

protected:
    Image() = default;
    GpImage* m_image = nullptr;
    Status m_last = Ok;
};

class Bitmap : public Image {
public:
    Bitmap(const BITMAPINFO* info, void* bits);
    Bitmap(HBITMAP hbm, HANDLE hpal);
    Bitmap(INT width, INT height, INT format = PixelFormat32bppARGB);
    explicit Bitmap(const WCHAR* filename, BOOL useIcm = FALSE) : Image(filename, useIcm) {}
    static Bitmap* FromHBITMAP(HBITMAP hbm, HANDLE hpal);
    static Bitmap* FromFile(const WCHAR* filename, BOOL useIcm = FALSE);
    Status GetHBITMAP(DWORD background, HBITMAP* hbm);
};

class Graphics {
public:
    explicit Graphics(HDC hdc);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, INT x, INT y);
    Status GetLastStatus() const { return m_last; }

private:
    GpGraphics* m_g = nullptr;
    Status m_last = Ok;
};

}  // namespace Gdiplus

// Copies the bits of a bitmap into a caller's buffer in the layout of the
// header (24 or 32 bits, BI_RGB; a positive height gives bottom-up rows).
// With lpvBits null, fills in the header's sizes only. The lines copied, 0 on failure.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, void* lpvBits, BITMAPINFO* lpbmi, UINT usage);

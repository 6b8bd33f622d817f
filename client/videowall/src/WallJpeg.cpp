// JPEG writing of a tile's snapshot through the picture library (kept apart
// from the manager's headers, which bring the start-up part of the library).
#include "WallJpeg.h"

#include <mfc/gdiplus.h>
#include <mfc/msgbox.h>
#include <win/error.h>

#include <string>
#include <vector>

namespace {

// Decodes UTF-8 by hand into the UTF-16 the picture library takes for file names. The bytes D0 AF
// become 0x10 << 6 | 0x2F = 0x42F. A sequence cut short stops at the first byte that is no
// continuation, so the terminator is not passed.
std::u16string Utf16(const char* s) {
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        char32_t c = *p++;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) c &= (0x3F >> extra);
        while (extra-- > 0 && (*p & 0xC0) == 0x80) c = (c << 6) | (*p++ & 0x3F);
        // Characters above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
        // gives D83D and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

void Box(const CString& text) { AfxMessageBox(text, MB_OK); }

}  // namespace

BOOL WallSaveJpeg(const BITMAPINFOHEADER& header, const void* bits, const char* path) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&token, &in, nullptr);
    BOOL result = FALSE;
    UINT count = 0, size = 0;
    Gdiplus::GdipGetImageEncodersSize(&count, &size);
    if (count == 0 || size == 0) {
        Box("Невозможно сосчитать кодер GDI+.");
        Gdiplus::GdiplusShutdown(token);
        return FALSE;
    }
    // The buffer takes its size in bytes from the library, not from count, because the encoder
    // records are followed by the strings they point to. jpeg points into it too, so it must live
    // until the save.
    std::vector<BYTE> list(size);
    auto* enc = reinterpret_cast<Gdiplus::ImageCodecInfo*>(list.data());
    Gdiplus::GdipGetImageEncoders(count, size, enc);
    const CLSID* jpeg = nullptr;
    for (UINT i = 0; i < count; ++i)
        if (enc[i].MimeType && std::u16string(enc[i].MimeType) == u"image/jpeg") jpeg = &enc[i].Clsid;
    if (!jpeg) {
        Gdiplus::GdiplusShutdown(token);
        return FALSE;
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader = header;
    const int h = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words,
    // so 32 bytes and not 30. The height is taken without its sign, which only tells the row
    // order.
    bmi.bmiHeader.biSizeImage = ((header.biBitCount * header.biWidth + 31) / 32) * 4 * h;
    Gdiplus::GpBitmap* bmp = nullptr;
    if (Gdiplus::GdipCreateBitmapFromGdiDib(&bmi, const_cast<void*>(bits), &bmp) == Gdiplus::Ok && bmp) {
        const std::u16string wide = Utf16(path);
        const Gdiplus::Status st = Gdiplus::GdipSaveImageToFile(bmp, wide.c_str(), jpeg, nullptr);
        if (st == Gdiplus::Ok) {
            result = TRUE;
        } else if (st == Gdiplus::Win32Error) {
            // Read before anything else is called, since another call could replace the error
            // code.
            const DWORD e = GetLastError();
            CString text;
            if (e == 2 || e == 3) text = "Система не может найти указанного пути.";
            else if (e == 4) text = "Система не может открыть файл.";
            else if (e == 5) text = "Отказ в доступе.";
            else if (e == 123) text.Format("Неправильное имя файла, каталога или синтаксис метки тома. [ %s ]", path);
            else text.Format("Ошибка GDI+ : %u", unsigned(e));
            Box(text);
        } else {
            Box("Неизвестная ошибка GDI+.");
        }
        // The bitmap has to go before GdiplusShutdown ends the library.
        Gdiplus::GdipDisposeImage(bmp);
    }
    Gdiplus::GdiplusShutdown(token);
    return result;
}

// Snapshot files and their print page (see snapshotfile.h).
#include <clientdb/snapshotfile.h>

#include <mfc/gdiplus.h>
#include <mfc/msgbox.h>
#include <win/error.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace clientdb {

namespace {

// Decodes UTF-8 by hand. The lead byte gives the number of continuation bytes and is masked down
// to its own bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9. A sequence cut short ends at the
// first byte that is no continuation, so the terminator is never stepped over.
std::u16string Utf16(const char* s) {
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        char32_t c = *p++;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) c &= (0x3F >> extra);
        while (extra-- > 0 && (*p & 0xC0) == 0x80) c = (c << 6) | (*p++ & 0x3F);
        // Code points past 16 bits become a surrogate pair: U+1F600 leaves 0xF600, split into D83D
        // and DE00.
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

// The height is in logical units of the DC the font is selected into: pixels for the stamp, tenths
// of a millimetre on the printed page. The caller owns the handle.
HFONT MakeFont(int height, int weight, const char* face) {
    return CreateFont(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// DIB rows are padded to whole 32-bit words: 5 pixels of 24 bits are 15 bytes, stored as 16.
int RowBytes(const BITMAPINFOHEADER& h) { return ((h.biWidth * h.biBitCount + 31) / 32) * 4; }

}  // namespace

// GDI+ is started and shut down within the call, so every return after the startup needs its own
// shutdown. A failed save is reported to the user here, and the caller learns only that it failed.
BOOL SaveSnapshotJpeg(const BITMAPINFOHEADER& header, const void* bits, const char* path) {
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
    // Sized in bytes, not entries: the strings the entries point to lie in the same block. The
    // jpeg pointer also points into it, so the list must outlive the save.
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
    // A negative height marks rows stored top first. Only the size needs the magnitude; bmi keeps
    // the sign, which tells GDI+ the row order.
    const int h = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    bmi.bmiHeader.biSizeImage = ((header.biBitCount * header.biWidth + 31) / 32) * 4 * h;
    Gdiplus::GpBitmap* bmp = nullptr;
    if (Gdiplus::GdipCreateBitmapFromGdiDib(&bmi, const_cast<void*>(bits), &bmp) == Gdiplus::Ok && bmp) {
        const std::u16string wide = Utf16(path);
        const Gdiplus::Status st = Gdiplus::GdipSaveImageToFile(bmp, wide.c_str(), jpeg, nullptr);
        if (st == Gdiplus::Ok) {
            result = TRUE;
        } else if (st == Gdiplus::Win32Error) {
            // Read before any other call can replace the code.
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
        // GDI+ objects must be gone before the shutdown below.
        Gdiplus::GdipDisposeImage(bmp);
    }
    Gdiplus::GdiplusShutdown(token);
    return result;
}

// Draws on a DIB section copy of the picture and copies the result back, so an early return leaves
// the caller's pixels untouched. Only 24 and 32 bits are taken, which need no colour table.
void StampSnapshotText(const BITMAPINFOHEADER& header, void* bits, size_t size, const char* text, bool upright) {
    const int w = header.biWidth, h = std::abs(header.biHeight);
    if (!bits || !text || w <= 0 || h <= 0 || (header.biBitCount != 24 && header.biBitCount != 32)) return;
    const size_t bytes = size_t(RowBytes(header)) * h;
    if (size < bytes) return;
    BITMAPINFO bmi{};
    bmi.bmiHeader = header;
    // The sign comes from the argument, not from the header: positive means that the first row in
    // memory is the bottom one.
    bmi.bmiHeader.biHeight = upright ? h : -h;
    void* dibBits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &dibBits, nullptr, 0);
    if (!dib || !dibBits) return;
    std::memcpy(dibBits, bits, bytes);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    HGDIOBJ oldBmp = mem.SelectObject(ToGdiObj(dib));
    CFont font;
    font.Attach(ToGdiObj(MakeFont(15, FW_BOLD, "Arial")));
    CFont* oldFont = mem.SelectObject(&font);
    mem.SetBkMode(TRANSPARENT);
    const int len = int(std::strlen(text));
    // Four black copies, one pixel off diagonally, outline the white text drawn last, keeping it
    // legible on bright and dark pictures.
    mem.SetTextColor(0);
    mem.TextOut(6, h - 19, text, len);
    mem.TextOut(6, h - 21, text, len);
    mem.TextOut(4, h - 19, text, len);
    mem.TextOut(4, h - 21, text, len);
    mem.SetTextColor(0xFFFFFF);
    mem.TextOut(5, h - 20, text, len);
    // The font and bitmap must be out of the DC before they are deleted.
    mem.SelectObject(oldFont);
    mem.SelectObject(oldBmp);
    std::memcpy(bits, dibBits, bytes);
    mem.DeleteDC();
    DeleteObject(ToGdiObj(dib));
}

BOOL WriteSnapshotBmp(const BITMAPINFOHEADER& header, const void* bits, size_t size, const char* nativePath) {
    const int w = header.biWidth, h = std::abs(header.biHeight);
    const int bpp = header.biBitCount;
    if (!bits || !nativePath || w <= 0 || h <= 0 || bpp <= 0) return FALSE;
    // A header may leave the image size at 0; it is then worked out from the padded rows.
    const DWORD sizeImage = header.biSizeImage ? header.biSizeImage : DWORD(RowBytes(header) * h);
    if (sizeImage > size) return FALSE;
    std::FILE* f = std::fopen(nativePath, "wb");
    if (!f) return FALSE;
    // Built as bytes because a struct could be padded. The pixels start at 54, after 14 + 40 bytes
    // of headers; 640x480 at 24 bits makes a file of 921654 bytes.
    BYTE fh[14] = {'B', 'M'};
    const DWORD fileSize = sizeImage + 54, offset = 54;
    std::memcpy(fh + 2, &fileSize, 4);
    std::memcpy(fh + 10, &offset, 4);
    BITMAPINFOHEADER ih = header;
    ih.biSizeImage = sizeImage;
    bool ok = std::fwrite(fh, 1, 14, f) == 14 && std::fwrite(&ih, 1, 40, f) == 40 &&
              std::fwrite(bits, 1, sizeImage, f) == sizeImage;
    // Closing comes first in the expression so that it happens even after a failed write; buffered
    // data may also fail only here. A partial file is then removed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::remove(nativePath);
    return ok ? TRUE : FALSE;
}

void PrintSnapshotPage(CDC& dc, const BITMAPINFOHEADER& header, const void* bits, const SnapshotPrintForm& form,
                       const char* timeText, const char* cameraText, const char* documentName) {
    // Units are 0.1 mm with y growing upwards, so positions down the page are negative.
    dc.SetMapMode(MM_LOMETRIC);
    dc.StartDoc(documentName);
    dc.StartPage();
    // Puts the frame's corner 26 mm from the left and 40 mm from the top of the printable area.
    dc.SetWindowOrg(-260, 400);
    CFont font;
    font.Attach(ToGdiObj(MakeFont(36, FW_NORMAL, "Arial")));
    CFont* oldFont = dc.SelectObject(&font);
    CPen pen(PS_SOLID, 2, 0);
    CPen* oldPen = dc.SelectObject(&pen);
    dc.Rectangle(0, 0, 1500, -1550);
    for (int y : {-50, -1450, -1500}) {
        dc.MoveTo(0, y);
        dc.LineTo(1500, y);
    }
    dc.MoveTo(300, -1450);
    dc.LineTo(300, -1550);
    // Each pixel takes 0.2 mm until a limit is met; width and height are limited separately.
    const int pw = std::min(2 * header.biWidth, 1440);
    const int ph = std::min(2 * std::abs(header.biHeight), form.maxPictureHeight);
    BITMAPINFO bmi{};
    bmi.bmiHeader = header;
    // Centred in the 1400 units between the title and the text rows: 640x480, if the form allows
    // 960, starts at x 110, y -270. The negative height draws downwards from there.
    dc.StretchDIBits((1500 - pw) / 2, (1400 - ph) / -2 - 50, pw, -(ph + 1), 0, 0, header.biWidth,
                     std::abs(header.biHeight), bits, &bmi, DIB_RGB_COLORS, SRCCOPY);
    auto line = [&](int x, int y, const char* s) { dc.TextOut(x, y, s, int(std::strlen(s))); };
    line(5, -5, form.title);
    line(5, -1455, form.timeLabel);
    line(305, -1455, timeText);
    line(5, -1505, form.cameraLabel);
    line(305, -1505, cameraText);
    dc.EndPage();
    dc.EndDoc();
    // Deselected before the pen and font destructors delete them.
    dc.SelectObject(oldPen);
    dc.SelectObject(oldFont);
}

}  // namespace clientdb

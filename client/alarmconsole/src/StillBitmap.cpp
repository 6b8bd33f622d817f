/*
 * Turns the bytes of an uncompressed 24 or 32 bit BMP file into a picture header and a copy of its
 * pixel rows. The readers assemble little-endian fields byte by byte, so the data needs no
 * alignment. A failed check returns false after the picture has been cleared, so no earlier image
 * remains in it.
 */
#include <alarmconsole/StillBitmap.h>

#include <cstdint>

namespace {

uint32_t U32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t U16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

size_t DibRowBytes(int width, int bitCount) {
    // Rows are padded to 4 bytes: width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4 words, so 16
    // bytes.
    return ((static_cast<size_t>(width) * static_cast<size_t>(bitCount) + 31) / 32) * 4;
}

bool ReadStillBitmap(const BYTE* data, size_t size, tagStillPicture& picture) {
    picture.Clear();
    if (!data || size < 54) return false;
    if (U16(data) != 0x4D42) return false;
    const uint32_t offBits = U32(data + 10);
    const BYTE* ih = data + 14;
    if (U32(ih) != 40) return false;
    const int32_t width = static_cast<int32_t>(U32(ih + 4));
    const int32_t height = static_cast<int32_t>(U32(ih + 8));
    const uint16_t bitCount = U16(ih + 14);
    const uint32_t compression = U32(ih + 16);
    if (compression != 0 || (bitCount != 24 && bitCount != 32)) return false;
    // A top-down bitmap has a negative height and is refused. The limits keep the pixel size
    // within 16384 * 4 * 16384 = 2^30 bytes, which fits biSizeImage.
    if (width < 1 || width > 16384 || height < 1 || height > 16384) return false;
    const size_t bytes = DibRowBytes(width, bitCount) * static_cast<size_t>(height);
    // offBits is compared with size before the subtraction, which is unsigned and would otherwise
    // wrap to a huge remainder.
    if (offBits < 54 || offBits > size || size - offBits < bytes) return false;
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biCompression = 0;
    h.biSizeImage = static_cast<DWORD>(bytes);
    h.biXPelsPerMeter = static_cast<LONG>(U32(ih + 24));
    h.biYPelsPerMeter = static_cast<LONG>(U32(ih + 28));
    picture.Header = h;
    picture.Bits.assign(data + offBits, data + offBits + bytes);
    return true;
}

// Bytes of any shape as a bitmap still file, through the station's checked
// reader: a picture it keeps has rows that fit the header it gives.
#include <alarmconsole/StillBitmap.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is copied so that any read past its end is seen.
    std::vector<BYTE> bytes(data, data + size);
    tagStillPicture picture;
    if (!ReadStillBitmap(bytes.data(), bytes.size(), picture)) {
        if (!picture.IsEmpty()) __builtin_trap();
        return 0;
    }
    const BITMAPINFOHEADER& h = picture.Header;
    if (h.biWidth < 1 || h.biHeight < 1 || (h.biBitCount != 24 && h.biBitCount != 32)) __builtin_trap();
    if (picture.Bits.size() != DibRowBytes(h.biWidth, h.biBitCount) * static_cast<size_t>(h.biHeight)) __builtin_trap();
    if (picture.Bits.size() > size) __builtin_trap();
    return 0;
}

// Damaged bitmap files must never make the page's bitmap reader read or
// allocate past what the file holds: the input is the whole file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "clientdb/printpage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader on an open file (with and without a file header).
    if (FILE* f = fmemopen(const_cast<uint8_t*>(data), size ? size : 1, "rb")) {
        if (size) delete printdib::ReadDibInfo(f);
        std::fclose(f);
    }
    // The whole load through a file name, as the page prints it.
    static const std::string path = "/tmp/zyv-fuzz-dib-" + std::to_string(std::random_device{}()) + ".bmp";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        if (printdib::LoadDibFile(path.c_str()) && printdib::LoadedFull()) {
            BITMAPINFOHEADER h{};
            printdib::GetDibInfo(printdib::LoadedFull(), &h);
            // The block holds every byte the header says it has.
            if (printdib::LoadedFull()->size() < 40u + printdib::DibPaletteSize(&h) + h.biSizeImage) __builtin_trap();
        }
        printdib::FreeDib();
    }
    return 0;
}

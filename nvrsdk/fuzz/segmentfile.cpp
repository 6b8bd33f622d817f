// A segment file from the input: the 176-byte header and the index at its
// offset (the data-file flavour) or at 176 (the index-file flavour); every
// entry read must lie inside the file.
#include <zyvisdk/ZyviFileFormat.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    ZYVI_SEGMENT_HEADER h;
    int r = ZyviParseSegmentHeader(data, size, &h);
    if (r != ZYVI_FILE_OK && r != ZYVI_FILE_VERSION) return 0;
    CZyviMemorySource src(data, size);
    std::vector<ZYVI_FRAME_HEADER> v;
    const ULONGLONG offsets[2] = {h.dwIndexOffset, ZYVI_SEGMENT_HEADER_SIZE};
    for (ULONGLONG off : offsets) {
        if (!ZyviReadIndex(src, off, h.dwIndexSize, v)) continue;
        if (off + v.size() * ZYVI_INDEX_ENTRY_SIZE > size) abort();
        BYTE frame[64];
        for (auto& e : v) src.ReadAt(e.dwOffset, frame, e.dwLength < sizeof frame ? e.dwLength : (DWORD)sizeof frame);
    }
    return 0;
}

// A backup file from the input: the header and every channel's video and
// audio index, read the way the file player reads them; every entry read
// must lie inside the file.
#include <zyvisdk/ZyviFileFormat.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    ZYVI_TAL_HEADER h;
    if (ZyviParseTalHeader(data, size, &h) != ZYVI_FILE_OK) return 0;
    if (h.dwChannels < 1 || h.dwChannels > ZYVI_TAL_MAX_CHANNELS) abort();
    CZyviMemorySource src(data, size);
    std::vector<ZYVI_FRAME_HEADER> v;
    for (DWORD i = 0; i < h.dwChannels; ++i) {
        const ZYVI_TAL_CHANNEL& c = h.channel[i];
        if (ZyviReadIndex(src, c.dwVideoIndexOffset, c.dwVideoIndexSize, v) &&
            (ULONGLONG)c.dwVideoIndexOffset + v.size() * ZYVI_INDEX_ENTRY_SIZE > size)
            abort();
        if (ZyviReadIndex(src, c.dwAudioIndexOffset, c.dwAudioIndexSize, v) &&
            (ULONGLONG)c.dwAudioIndexOffset + v.size() * ZYVI_INDEX_ENTRY_SIZE > size)
            abort();
    }
    return 0;
}

// A backup file, and a recorder segment, from the input read as the local and
// export pages read them before they play: whatever the bytes, the reading
// ends with a range inside what the entries say or with a refusal.
#include <playerrecorded/LocalFiles.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    CZyviMemorySource src(data, size);
    LocalFileInfo info;
    std::string trace;
    const auto toLocal = [](time_t t, int zone, int dst) { return t - zone * 60 - dst * 60; };
    if (ReadBackupFileInfo(src, toLocal, &info, &trace)) {
        if (info.recorderCode != 1 && (info.start <= 0 || info.start >= info.end)) abort();
        if (info.channelCount < 1 || info.channelCount > ZYVI_TAL_MAX_CHANNELS) abort();
        // The export page's probe of the first frame stays inside the input.
        std::vector<BYTE> frame;
        if (ReadProbeFrame(src, info.firstVideo, &frame) &&
            (frame.size() != info.firstVideo.dwLength || info.firstVideo.dwOffset + frame.size() > size))
            abort();
    } else if (trace.empty()) {
        abort();
    }
    for (BOOL indexFile : {FALSE, TRUE}) {
        SegmentFileInfo seg;
        if (ReadSegmentFileInfo(src, indexFile, toLocal, &seg, &trace) && (seg.start <= 0 || seg.start >= seg.end))
            abort();
    }
    ZYVI_SEGMENT_HEADER h{};
    if (ReadSegmentCatalogHeader(src, &h, &trace) && (!h.dwIndexSize || !h.dwDataSize)) abort();
    return 0;
}

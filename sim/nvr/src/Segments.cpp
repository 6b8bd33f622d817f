/*
 * Writes one recorded segment to disk by taking frames from a media clip for each moment between
 * its start and end. Each stream is gathered in memory, as frame bytes plus an index of frame
 * headers, and then written as header, data and index in one file. Video comes first and audio
 * follows if the segment asks for it; a separate file with only header and index is optional. The
 * first failure ends the work with a message in the error string, and files finished before it
 * stay on disk.
 */
#include "nvrsim/Segments.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace nvrsim {
namespace {

// Does not clear the field: the terminating zero comes from the zero-filled buffer made by Header.
// The size must be at least 1.
void PutText(std::uint8_t* field, std::size_t size, const std::string& text) {
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
}

// indexOffset counts from the start of the file that carries this header, so it differs between
// the stream file and the separate index file.
std::vector<std::uint8_t> Header(const SegmentSpec& s, std::uint32_t dataSize, std::uint32_t indexOffset,
                                 std::uint32_t indexSize) {
    std::vector<std::uint8_t> h(kSegmentHeaderSize, 0);
    PutText(&h[0], 32, kCompanyText);
    PutText(&h[32], 24, s.version);
    PutLE32(&h[64], s.deviceId);
    PutText(&h[68], 32, s.deviceName);
    PutLE32(&h[100], s.cameraId);
    PutText(&h[104], 32, s.cameraName);
    PutLE32(&h[136], s.start);
    PutLE16(&h[142], static_cast<std::uint16_t>(s.zone));
    PutLE32(&h[144], s.end);
    h[152] = s.dst;
    PutLE32(&h[164], dataSize);
    PutLE32(&h[168], indexOffset);
    PutLE32(&h[172], indexSize);
    return h;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
               const std::vector<std::uint8_t>& c, std::string* error) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    for (const auto* part : {&a, &b, &c})
        f.write(reinterpret_cast<const char*>(part->data()), static_cast<std::streamsize>(part->size()));
    // Closing flushes what is still buffered, so a write that fails only now is seen by the check
    // below.
    f.close();
    if (!f) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Data and index of one stream; entries point into the data file, whose data
// starts right after its header.
bool WriteStream(const MediaClip& clip, const SegmentSpec& s, bool video, std::string* error) {
    std::vector<std::uint8_t> data, index;
    // The product is made in 64 bits because present-day seconds times 1000 do not fit in 32. The
    // end itself is excluded.
    for (std::uint64_t ms = std::uint64_t(s.start) * 1000; ms < std::uint64_t(s.end) * 1000; ms += kFrameMs) {
        FrameHeader h = video ? VideoHeaderAt(clip, ms, s.channel, s.zone, s.dst)
                              : AudioHeaderAt(clip, ms, s.channel, s.zone, s.dst);
        // Taken before the frame's bytes are appended, so it is where this frame begins; the first
        // one lies right after the header.
        h.offset = static_cast<std::uint32_t>(kSegmentHeaderSize + data.size());
        if (video) h.type = h.type == 0 ? 1 : 2;  // segment indexes: 1 key frame, 2 other
        const auto& bytes = video ? clip.VideoAt(ms).data : clip.AudioAt(ms);
        data.insert(data.end(), bytes.begin(), bytes.end());
        std::size_t at = index.size();
        index.resize(at + kFrameHeaderSize);
        PutFrameHeader(&index[at], h);
    }
    if (index.empty()) {
        *error = "empty segment";
        return false;
    }
    auto size32 = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    std::string base = s.folder + "/" + s.baseName;
    auto head = Header(s, size32(data.size()), size32(kSegmentHeaderSize + data.size()), size32(index.size()));
    if (!WriteFile(base + (video ? ".NFV" : ".NFA"), head, data, index, error)) return false;
    if (s.separateIndex) {
        // The data size still describes the stream file, and the index entries keep pointing into
        // that file; only the index offset refers to this one.
        auto ih = Header(s, size32(data.size()), size32(kSegmentHeaderSize), size32(index.size()));
        if (!WriteFile(base + (video ? ".VTP" : ".ATP"), ih, index, {}, error)) return false;
    }
    return true;
}

}  // namespace

bool WriteSegment(const MediaClip& clip, const SegmentSpec& spec, std::string* error) {
    if (spec.end <= spec.start) {
        *error = "empty segment";
        return false;
    }
    if (!WriteStream(clip, spec, true, error)) return false;
    return !spec.audio || WriteStream(clip, spec, false, error);
}

}  // namespace nvrsim

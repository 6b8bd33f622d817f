/*
 * Reads the headers and index entries of recorded files to tell which channels they hold and what
 * span of time they cover. Backup files are summarised by ReadBackupFileInfo, those of type 1 by
 * ReadRifaFileRange, and segment files by ReadSegmentFileInfo or, for the header alone,
 * ReadSegmentCatalogHeader. The path overloads open the file and hand it to the byte source
 * overload, which does the work. The summary readers reset the caller's structure at the start and
 * again on failure, so it never holds half a result.
 */
#include <playerrecorded/LocalFiles.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr DWORD kRifaFileRecordSize = 24;  // a Rifatron-made file's index record

// Replaces the text in trace rather than adding to it, cut to 255 characters. A null trace drops
// the message.
void Say(std::string* trace, const char* format, ...) {
    if (!trace) return;
    char buf[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    *trace = buf;
}

}  // namespace

// Channels count from 1 and bits from 0, so channel 33 becomes bit 32, which is bit 0 of masks[1].
// Numbers outside 1 to 128 are ignored, since they would fall outside the four words.
void AddChannelToFileMask(DWORD masks[4], int channel) {
    if (channel < 1 || channel > 128) return;
    const int bit = channel - 1;
    masks[bit / 32] |= 1u << (bit % 32);
}

// The span runs from the earliest first index entry to the latest last entry over all channels,
// after toLocal has brought both to the PC's time. Two entries per channel are enough, so the
// index is never read whole.
BOOL ReadBackupFileInfo(IZyviByteSource& src, const RecorderToLocal& toLocal, LocalFileInfo* info,
                        std::string* trace) {
    if (!info) return FALSE;
    *info = LocalFileInfo{};
    // The start value is above any time it is compared with, and finding it unchanged after the
    // loop means that no channel gave a usable start.
    time_t start = 0x7FFFFFFF, end = 0;
    auto fail = [&] {
        *info = LocalFileInfo{};
        return FALSE;
    };
    BYTE head[ZYVI_TAL_HEADER_SIZE];
    const DWORD got = src.ReadAt(0, head, sizeof head);
    if (got < 128) {
        Say(trace, "Failed to Read TalHeader. ErrCode=%u", static_cast<unsigned>(EIO));
        return fail();
    }
    ZYVI_TAL_HEADER h{};
    switch (ZyviParseTalHeader(head, got, &h)) {
    case ZYVI_FILE_OK: break;
    case ZYVI_FILE_COMPANY:
    case ZYVI_FILE_VERSION: Say(trace, "Unsupported file system."); return fail();
    case ZYVI_FILE_SHORT: Say(trace, "Failed to Read TalChannelInfo. ErrCode=%u", static_cast<unsigned>(EIO)); return fail();
    default: Say(trace, "Error occurred in GetFileInfo. StartTime=%u, EndTime=%u", 0u, 0u); return fail();
    }
    info->channelCount = h.dwChannels;
    info->recorderCode = h.dwType;
    // The correction is taken from version 0x20001 headers only; other versions report 0.
    info->correction = h.dwVersion == 0x20001 ? h.nCorrection : 0;
    // Success here carries only the counts, code and correction. Names, channels, masks and times
    // stay empty, so a caller must look at recorderCode before using them.
    if (h.dwType == 1) return TRUE;  // the rest is the Rifatron reader's
    info->deviceName.assign(h.szDeviceName, strnlen(h.szDeviceName, 31));
    for (DWORD i = 0; i < h.dwChannels; ++i) {
        const ZYVI_TAL_CHANNEL& c = h.channel[i];
        info->channels.push_back({c.byChannel, std::string(c.szCameraName, strnlen(c.szCameraName, 31))});
    }
    std::vector<ZYVI_FRAME_HEADER> entry;
    for (DWORD i = 0; i < h.dwChannels; ++i) {
        const ZYVI_TAL_CHANNEL& c = h.channel[i];
        // An index shorter than one entry has no first entry, and the subtraction that finds the
        // last one would land before the index.
        if (c.dwVideoIndexSize < ZYVI_INDEX_ENTRY_SIZE ||
            !ZyviReadIndex(src, c.dwVideoIndexOffset, ZYVI_INDEX_ENTRY_SIZE, entry) || entry.size() != 1) {
            Say(trace, "Failed to Read VideoHeader[%d]-Start. ErrCode=%u", static_cast<int>(i), static_cast<unsigned>(EIO));
            return fail();
        }
        if (i == 0) info->firstVideo = entry[0];
        const time_t first = toLocal(entry[0].dwTime, entry[0].nZone, entry[0].byDst);
        // Times of zero or below are passed over, so one channel without a valid time does not
        // pull the start down.
        if (first > 0 && first < start) start = first;
        // Overwritten on each pass, so zone and dst end up as the last channel's, while firstVideo
        // stays the first channel's.
        info->zone = entry[0].nZone;
        info->dst = entry[0].byDst;
        // Widened before adding, because a 32-bit sum would wrap for an index near the 4 GiB mark.
        // With offset 0xFFFFFF00 and size 0x200 the end lies at 0x100000100.
        const ULONGLONG last = static_cast<ULONGLONG>(c.dwVideoIndexOffset) + c.dwVideoIndexSize - ZYVI_INDEX_ENTRY_SIZE;
        if (!ZyviReadIndex(src, last, ZYVI_INDEX_ENTRY_SIZE, entry) || entry.size() != 1) {
            Say(trace, "Failed to Read VideoHeader[%d]-End. ErrCode=%u", static_cast<int>(i), static_cast<unsigned>(EIO));
            return fail();
        }
        const time_t t = toLocal(entry[0].dwTime, entry[0].nZone, entry[0].byDst);
        if (t > end) end = t;
        AddChannelToFileMask(info->masks, c.byChannel);
    }
    // A span of no length is refused as well as a reversed one.
    if (start == 0x7FFFFFFF || !start || !end || start >= end) {
        Say(trace, "Error occurred in GetFileInfo. StartTime=%u, EndTime=%u", static_cast<unsigned>(start),
            static_cast<unsigned>(end));
        return fail();
    }
    info->start = start;
    info->end = end;
    return TRUE;
}

BOOL ReadBackupFileInfo(const char* path, const RecorderToLocal& toLocal, LocalFileInfo* info, std::string* trace) {
    CZyviFileSource f;
    if (!path || !f.Open(path)) {
        Say(trace, "Failed to CreateFile. ErrCode=%u", static_cast<unsigned>(errno ? errno : ENOENT));
        if (info) *info = LocalFileInfo{};
        return FALSE;
    }
    return ReadBackupFileInfo(f, toLocal, info, trace);
}

namespace {

// UTC seconds whose calendar fields are taken as the PC's.
time_t RifaFileTime(DWORD seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm fields {};
    if (!gmtime_r(&t, &fields)) return 0;
    // gmtime_r leaves this at 0, meaning no daylight saving; -1 makes mktime decide from the date,
    // so summer times are not an hour off.
    fields.tm_isdst = -1;
    const time_t local = mktime(&fields);
    return local < 0 ? 0 : local;
}

}  // namespace

// Takes the span from the first channel's video index alone: bytes 8 to 11 of its first record
// give the start, bytes 16 to 19 of its last record the end. The other channels add only their
// names and mask bits.
BOOL ReadRifaFileRange(IZyviByteSource& src, LocalFileInfo* info, std::string* trace) {
    if (!info) return FALSE;
    *info = LocalFileInfo{};
    auto fail = [&](const char* why) {
        Say(trace, "%s", why);
        *info = LocalFileInfo{};
        return FALSE;
    };
    BYTE head[ZYVI_TAL_HEADER_SIZE];
    const DWORD got = src.ReadAt(0, head, sizeof head);
    ZYVI_TAL_HEADER h{};
    const int parsed = got < 128 ? ZYVI_FILE_SHORT : ZyviParseTalHeader(head, got, &h);
    if (parsed == ZYVI_FILE_SHORT || parsed == ZYVI_FILE_COMPANY) return fail("File is corrupted.");
    // Only version 2.1 files come from the recorder's backup.
    if (parsed == ZYVI_FILE_VERSION || (parsed == ZYVI_FILE_OK && h.dwVersion != 0x20001))
        return fail("Unsupported file system.");
    if (parsed != ZYVI_FILE_OK || h.dwChannels == 0) return fail("No channel");
    const ZYVI_TAL_CHANNEL& first = h.channel[0];
    const DWORD size = first.dwVideoIndexSize;
    // The index must be whole records. A size of 48 holds two, and the last begins 24 bytes in.
    if (size < 1 || size % kRifaFileRecordSize != 0) return fail("Index error.");
    BYTE record[kRifaFileRecordSize];
    DWORD from = 0, to = 0;
    if (src.ReadAt(first.dwVideoIndexOffset, record, sizeof record) != sizeof record) return fail("Index error.");
    std::memcpy(&from, record + 8, 4);
    const ULONGLONG last = static_cast<ULONGLONG>(first.dwVideoIndexOffset) + size - kRifaFileRecordSize;
    if (src.ReadAt(last, record, sizeof record) != sizeof record) return fail("Index error.");
    std::memcpy(&to, record + 16, 4);
    info->recorderCode = h.dwType;
    info->channelCount = h.dwChannels;
    info->correction = h.nCorrection;
    info->deviceName.assign(h.szDeviceName, strnlen(h.szDeviceName, 31));
    for (DWORD i = 0; i < h.dwChannels; ++i) {
        const ZYVI_TAL_CHANNEL& c = h.channel[i];
        info->channels.push_back({c.byChannel, std::string(c.szCameraName, strnlen(c.szCameraName, 31))});
        AddChannelToFileMask(info->masks, c.byChannel);
    }
    info->start = RifaFileTime(from);
    info->end = RifaFileTime(to);
    // Unlike ReadBackupFileInfo, a start equal to the end is accepted.
    if (!info->start || info->end < info->start) return fail("Index error.");
    return TRUE;
}

BOOL ReadRifaFileRange(const char* path, LocalFileInfo* info, std::string* trace) {
    CZyviFileSource f;
    if (!path || !f.Open(path)) {
        const int error = errno ? errno : ENOENT;
        Say(trace, "%s", std::strerror(error));
        if (info) *info = LocalFileInfo{};
        return FALSE;
    }
    return ReadRifaFileRange(f, info, trace);
}

BOOL ReadProbeFrame(IZyviByteSource& src, const ZYVI_FRAME_HEADER& entry, std::vector<BYTE>* data) {
    if (!data) return FALSE;
    data->clear();
    // The length comes from the file, so it is limited to 0x100000 bytes before memory is reserved
    // for it.
    if (entry.dwLength == 0 || entry.dwLength > 0x100000) return FALSE;
    data->resize(entry.dwLength);
    if (src.ReadAt(entry.dwOffset, data->data(), entry.dwLength) != entry.dwLength) {
        data->clear();
        return FALSE;
    }
    return TRUE;
}

// The header may already be filled when a size test refuses it, so its contents count only after
// TRUE.
BOOL ReadSegmentCatalogHeader(IZyviByteSource& src, ZYVI_SEGMENT_HEADER* header, std::string* trace) {
    BYTE head[ZYVI_SEGMENT_HEADER_SIZE];
    const DWORD got = src.ReadAt(0, head, sizeof head);
    switch (ZyviParseSegmentHeader(head, got, header)) {
    case ZYVI_FILE_OK: break;
    case ZYVI_FILE_COMPANY: Say(trace, "Unknown File System."); return FALSE;
    case ZYVI_FILE_VERSION: Say(trace, "Unknown File System Version."); return FALSE;
    default: return FALSE;  // short: skipped silently
    }
    if (header->dwIndexSize == 0) {
        Say(trace, "IndexSize is zero.");
        return FALSE;
    }
    if (header->dwDataSize == 0) {
        Say(trace, "DataSize is zero.");
        return FALSE;
    }
    return TRUE;
}

BOOL ReadSegmentFileInfo(IZyviByteSource& src, BOOL indexFile, const RecorderToLocal& toLocal, SegmentFileInfo* info,
                         std::string* trace) {
    if (!info) return FALSE;
    *info = SegmentFileInfo{};
    auto fail = [&] {
        *info = SegmentFileInfo{};
        return FALSE;
    };
    BYTE head[ZYVI_SEGMENT_HEADER_SIZE];
    const DWORD got = src.ReadAt(0, head, sizeof head);
    ZYVI_SEGMENT_HEADER h{};
    switch (ZyviParseSegmentHeader(head, got, &h)) {
    case ZYVI_FILE_OK: break;
    case ZYVI_FILE_SHORT: Say(trace, "Failed to Read NvrHeader. ErrCode=%u", static_cast<unsigned>(EIO)); return fail();
    default: Say(trace, "Unsupported file system."); return fail();
    }
    // This refusal leaves trace as it was; the other failures below write a message.
    if (h.dwIndexSize / ZYVI_INDEX_ENTRY_SIZE == 0) return fail();
    std::vector<ZYVI_FRAME_HEADER> entry;
    // In an index file the entries follow the header directly, so the header's own index offset is
    // used only for the other kind.
    const ULONGLONG at = indexFile ? ZYVI_SEGMENT_HEADER_SIZE : h.dwIndexOffset;
    if (!ZyviReadIndex(src, at, ZYVI_INDEX_ENTRY_SIZE, entry) || entry.size() != 1) {
        Say(trace, "Failed to Read VideoHeader ErrCode=%u", static_cast<unsigned>(EIO));
        return fail();
    }
    info->version = h.dwVersion;
    info->deviceId = h.dwDeviceId;
    info->cameraId = h.dwCameraId;
    info->deviceName.assign(h.szDeviceName, strnlen(h.szDeviceName, sizeof h.szDeviceName));
    info->cameraName.assign(h.szCameraName, strnlen(h.szCameraName, sizeof h.szCameraName));
    info->zone = h.nZone;
    info->dst = h.byDst;
    info->first = entry[0];
    AddChannelToFileMask(info->masks, entry[0].wChannel);
    const time_t start = toLocal(h.dwStart, h.nZone, h.byDst), end = toLocal(h.dwEnd, h.nZone, h.byDst);
    // A time before the clock's epoch once in the PC's zone is no recording.
    if (start <= 0 || end <= 0 || start >= end) {
        Say(trace, "Error occurred in GetFileInfo. StartTime=%u, EndTime=%u", static_cast<unsigned>(start),
            static_cast<unsigned>(end));
        return fail();
    }
    info->start = start;
    info->end = end;
    return TRUE;
}

BOOL ReadSegmentFileInfo(const char* path, const RecorderToLocal& toLocal, SegmentFileInfo* info, std::string* trace) {
    CZyviFileSource f;
    // Cleared so that a null path, which makes no system call, reports ENOENT and not an older
    // error.
    errno = 0;
    if (!path || !f.Open(path)) {
        Say(trace, "Failed to CreateFile. ErrCode=%u", static_cast<unsigned>(errno ? errno : ENOENT));
        if (info) *info = SegmentFileInfo{};
        return FALSE;
    }
    return ReadSegmentFileInfo(f, ZyviHasExtension(path, ".VTP"), toLocal, info, trace);
}

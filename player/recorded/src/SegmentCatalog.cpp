/*
 * Builds a sorted list of the segment files on the PC's fixed drives and shows it as a tree of
 * days and recordings. ScanRecordingFolders goes through the drives, ScanSegmentFolder through one
 * folder's files, and AddSegmentToCatalog reads, filters and inserts a single file. Entries keep
 * the recorder's own times, which are converted with their zone and daylight saving for filtering
 * and display. ChooseSegmentPlayPath then picks the file to open for an entry.
 */
#include <playerrecorded/SegmentCatalog.h>

#include <playeradapters/DebugTrace.h>

#include <mfc/treectrl.h>
#include <win/files.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

CDebugTrace g_segmentTrace;

void CopyText(char* out, size_t outSize, const char* in, size_t inSize) {
    // Stops at the end of the source field even when it has no terminator, and leaves room for one
    // in the output.
    const size_t n = strnlen(in, inSize < outSize ? inSize : outSize - 1);
    memcpy(out, in, n);
    out[n] = '\0';
}

}  // namespace

void CSegmentCatalog::ScanRecordingFolders(DWORD deviceId, DWORD cameraId, time_t rangeStart, time_t rangeEnd,
                                           BOOL all) {
    // A missing bound means that nothing is scanned, unless all is set and the range is ignored.
    if (!all && (!rangeStart || !rangeEnd)) return;
    const DWORD drives = GetLogicalDrives();
    for (int bit = 0; bit < 26; ++bit) {
        // Bit 0 stands for drive A, so bit 2 is C.
        if (!(drives & (1u << bit))) continue;
        const char root[] = {static_cast<char>('A' + bit), ':', '\\', '\0'};
        if (GetDriveTypeA(root) != DRIVE_FIXED) continue;
        char folder[MAX_PATH];
        snprintf(folder, sizeof folder, "%c:\\%s\\%u_%u", root[0], "QZRecordingSR", static_cast<unsigned>(deviceId),
                 static_cast<unsigned>(cameraId));
        ScanSegmentFolder(folder, rangeStart, rangeEnd, all);
    }
}

void CSegmentCatalog::ScanSegmentFolder(const char* folder, time_t rangeStart, time_t rangeEnd, BOOL all) {
    char pattern[MAX_PATH];
    // snprintf returns the length it needed, so a path that would be cut short is skipped instead
    // of searched under a wrong name.
    if (snprintf(pattern, sizeof pattern, "%s\\*.NFV", folder) >= static_cast<int>(sizeof pattern)) return;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        char path[MAX_PATH];
        if (snprintf(path, sizeof path, "%s\\%s", folder, found.cFileName) >= static_cast<int>(sizeof path)) continue;
        AddSegmentToCatalog(path, rangeStart, rangeEnd, all);
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

void CSegmentCatalog::AddSegmentToCatalog(const char* path, time_t rangeStart, time_t rangeEnd, BOOL all) {
    if (!path || strlen(path) >= sizeof(SegmentCatalogEntry::szPath)) return;
    ZYVI_SEGMENT_HEADER h{};
    {
        CZyviFileSource f;
        if (!f.Open(path)) return;
        std::string why;
        if (!ReadSegmentCatalogHeader(f, &h, &why)) {
            // A file too short for a header gives no message and is passed over without a trace.
            if (!why.empty()) {
                CDebugTrace::Trace(g_segmentTrace, "%s\n", why.c_str());
                m_traces.push_back(why);
            }
            return;
        }
    }
    if (!all) {
        // The bounds are the PC's: the segment's recorder times are brought
        // to them first, with the segment's own zone and daylight saving.
        const time_t start = m_toLocal(h.dwStart, h.nZone, h.byDst), end = m_toLocal(h.dwEnd, h.nZone, h.byDst);
        // Any overlap is enough, but touching is not. For a range of 100 to 200, a segment of 50
        // to 100 stays out and one of 199 to 250 comes in.
        if (!(start < rangeEnd && end > rangeStart)) return;
    }
    auto e = std::make_unique<SegmentCatalogEntry>();
    memset(e.get(), 0, sizeof *e);
    e->dwDeviceId = h.dwDeviceId;
    CopyText(e->szDeviceName, sizeof e->szDeviceName, h.szDeviceName, sizeof h.szDeviceName);
    e->dwCameraId = h.dwCameraId;
    CopyText(e->szCameraName, sizeof e->szCameraName, h.szCameraName, sizeof h.szCameraName);
    e->nZone = h.nZone;
    e->byDst = h.byDst;
    e->dwStart = h.dwStart;
    e->wStartExtra = h.wStartExtra;
    e->dwEnd = h.dwEnd;
    e->wEndExtra = h.wEndExtra;
    CopyText(e->szPath, sizeof e->szPath, path, strlen(path) + 1);
    // Keeps the list ordered by camera, then by recorder start time. An entry equal in both goes
    // after those already present.
    auto at = m_entries.begin();
    for (; at != m_entries.end(); ++at) {
        const SegmentCatalogEntry& o = **at;
        if (o.dwCameraId > e->dwCameraId || (o.dwCameraId == e->dwCameraId && o.dwStart > e->dwStart)) break;
    }
    m_entries.insert(at, std::move(e));
}

BOOL CSegmentCatalog::FillResultTree(CTreeCtrl& tree) const {
    tree.DeleteAllItems();
    if (m_entries.empty()) return FALSE;
    HTREEITEM day = nullptr, firstChild = nullptr;
    int prevY = -1, prevM = -1, prevD = -1;
    for (const auto& e : m_entries) {
        const time_t start = m_toLocal(e->dwStart, e->nZone, e->byDst), end = m_toLocal(e->dwEnd, e->nZone, e->byDst);
        struct tm s{}, f{};
        localtime_r(&start, &s);
        localtime_r(&end, &f);
        // Only the previous entry's date is compared, so a day node gathers consecutive entries
        // that start on the same local date.
        if (!day || s.tm_year != prevY || s.tm_mon != prevM || s.tm_mday != prevD) {
            if (day) tree.Expand(day, TVE_EXPAND);
            char text[32];
            snprintf(text, sizeof text, "%04d-%02d-%02d", s.tm_year + 1900, s.tm_mon + 1, s.tm_mday);
            day = tree.InsertItem(text, 7, 7);
            prevY = s.tm_year;
            prevM = s.tm_mon;
            prevD = s.tm_mday;
        }
        char text[48];
        snprintf(text, sizeof text, "%02d:%02d:%02d ~ %02d:%02d:%02d", s.tm_hour, s.tm_min, s.tm_sec, f.tm_hour,
                 f.tm_min, f.tm_sec);
        HTREEITEM item = tree.InsertItem(text, 6, 6, day);
        // The item holds a bare pointer to an entry the catalog owns, so it is valid only as long
        // as that entry stays in m_entries.
        tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(e.get()));
        if (!firstChild) firstChild = item;
    }
    // A day is expanded once its children exist, normally when the next day begins; the last one
    // has no successor and is done here.
    tree.Expand(day, TVE_EXPAND);
    tree.SelectItem(firstChild);
    return TRUE;
}

// Prefers the .VTP file beside the segment, tried by opening it, and falls back to the catalogued
// path. The fallback still succeeds; trace only tells why the .VTP file was not used.
std::string ChooseSegmentPlayPath(const SegmentCatalogEntry& entry, std::string* trace) {
    char vtp[sizeof entry.szPath];
    ZyviReplaceExtension(entry.szPath, ".VTP", vtp, sizeof vtp);
    CZyviFileSource f;
    errno = 0;
    if (f.Open(vtp)) return vtp;
    char why[64];
    snprintf(why, sizeof why, "Failed to CreateFile. ErrCode=%u", static_cast<unsigned>(errno ? errno : ENOENT));
    CDebugTrace::Trace(g_segmentTrace, "%s\n", why);
    if (trace) *trace = why;
    return entry.szPath;
}

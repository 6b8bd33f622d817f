// The local and export pages' catalogue of recorder segments: the recorder
// software leaves each camera's segments on the PC's fixed drives in
// <drive>:\QZRecordingSR\<device id>_<camera id>\, one .NFV data file (and
// its .VTP, .NFA, .ATP companions) a segment. A search lists the folder on
// every fixed drive of the drive map, keeps the segments of the searched PC
// time range, ordered by camera and start, and shows them by day in the
// page's result tree.
#pragma once

#include <playerrecorded/LocalFiles.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

class CTreeCtrl;

// One listed segment: its header's values and the .NFV path.
struct SegmentCatalogEntry {
    DWORD dwDeviceId;
    char szDeviceName[32];
    DWORD dwCameraId;
    char szCameraName[32];
    SHORT nZone;
    BYTE byDst;
    DWORD dwStart;
    WORD wStartExtra;
    DWORD dwEnd;
    WORD wEndExtra;
    char szPath[260];
};

class CSegmentCatalog {
public:
    // Range bounds are PC times. Segment times are recorder times: each is
    // converted with its segment's own zone and daylight saving through
    // toLocal before it is compared or shown.
    explicit CSegmentCatalog(RecorderToLocal toLocal) : m_toLocal(std::move(toLocal)) {}

    // Looks on every fixed drive; nothing is looked for without the all flag
    // unless both bounds are set.
    void ScanRecordingFolders(DWORD deviceId, DWORD cameraId, time_t rangeStart, time_t rangeEnd, BOOL all);
    // Every "*.NFV" of one folder, in the order the folder lists them.
    void ScanSegmentFolder(const char* folder, time_t rangeStart, time_t rangeEnd, BOOL all);
    // One segment: skipped (with a trace) when it cannot be read, is foreign
    // or of an unknown version, has no index or no data, or lies outside the
    // range; else put before the first entry of a greater camera id, or of
    // the same camera with a later start.
    void AddSegmentToCatalog(const char* path, time_t rangeStart, time_t rangeEnd, BOOL all);

    void Clear() {
        m_entries.clear();
        m_traces.clear();
    }
    size_t GetCount() const { return m_entries.size(); }
    const SegmentCatalogEntry* GetAt(size_t i) const { return m_entries[i].get(); }

    // The catalogue by day: a root "%04d-%02d-%02d" for each local start date
    // (image 7), under it "%02d:%02d:%02d ~ %02d:%02d:%02d" (image 6) whose
    // item data is the entry. Every day is expanded and the first entry's
    // item selected. FALSE, with the tree emptied, for an empty catalogue
    // (the page then shows string 194).
    BOOL FillResultTree(CTreeCtrl& tree) const;

    // The traces of the last scans, oldest first (the player's debug trace).
    std::vector<std::string> m_traces;

private:
    RecorderToLocal m_toLocal;
    std::vector<std::unique_ptr<SegmentCatalogEntry>> m_entries;
};

// The file a selected segment plays from: its .VTP when that opens, else its
// .NFV (trace set).
std::string ChooseSegmentPlayPath(const SegmentCatalogEntry& entry, std::string* trace);

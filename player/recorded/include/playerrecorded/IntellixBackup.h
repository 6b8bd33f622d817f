// The backup run of an Intellix recorder: the recorder's library writes the
// files itself; the page hands it one request block with a slot for each
// selected channel, in the order the channels were selected.
#pragma once

#include <playeradapters/IntellixControl.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#pragma pack(push, 1)
// One channel's request (560 bytes).
struct IntellixBackupSlot {
    DVR_DATETIME start;   // 0: the part start
    DVR_DATETIME end;     // 20: the part end
    BYTE byFlag40;        // 40: 1
    BYTE byFlag41;        // 41: 1
    BYTE byUnused42[4];
    char szFolder[260];   // 46: the folder the files go to
    char szPath[252];     // 306: the channel's file
    WORD wValue;          // 558: 2000
};
#pragma pack(pop)
static_assert(sizeof(IntellixBackupSlot) == 560);
static_assert(offsetof(IntellixBackupSlot, end) == 20 && offsetof(IntellixBackupSlot, byFlag40) == 40 &&
              offsetof(IntellixBackupSlot, szFolder) == 46 && offsetof(IntellixBackupSlot, szPath) == 306 &&
              offsetof(IntellixBackupSlot, wValue) == 558);

constexpr size_t kIntellixBackupSlots = 16;

struct IntellixBackupRequest {
    IntellixBackupSlot slot[kIntellixBackupSlots];
    std::vector<std::string> paths;  // the file of each used slot
};
static_assert(offsetof(IntellixBackupRequest, paths) == 16 * 560);

// Fills the block for the channels (1..128, in selection order; at most 16
// are taken) of one part from start to end: each slot gets the part's times,
// the folder "<program folder>/Backup/" (not created here) and the file name
// of the run engine made unique in it. FALSE with nothing filled when there
// is no channel or a name does not fit its field.
BOOL BuildIntellixBackupRequest(const std::vector<int>& channels, const std::string& deviceName, time_t start,
                                time_t end, const std::string& programFolder, IntellixBackupRequest* request);

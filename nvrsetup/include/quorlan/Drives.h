// The drives of the NVR PC (every fixed disk except C: and every network
// drive, from the platform's drive map) and the PC's own address.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>

#include <string>
#include <vector>

struct tagDiskInfo {
    LONG DiskID;
    LONG NVRID;
    BYTE DiskUse;
    char DiskName[256];  // "D:"
    char VolumeName[256];
    char VolumeSerialNumber[256];  // "XXXX-XXXX"
    char FileSystem[256];
    LONG TotalSize;  // MB
    LONG UsedSize;   // MB
    LONG DiskType;   // 1 fixed, 2 network
    LONG FreeSpace;  // MB (column FreeSpace)
    LONG AllocatedSpace;
    LONG FreeSize;  // MB free at scanning
    LONG FreePercentage;
};

constexpr LONG DISK_TYPE_FIXED = 1;
constexpr LONG DISK_TYPE_NETWORK = 2;

// The serial's text: its eight upper-case hexadecimal digits, zero-padded,
// as the first four, "-" and the last four ("00AB-CDEF").
std::string VolumeSerialText(DWORD serial);
// The form written before the padding: the unpadded digits' first four, "-"
// and last four, which repeats digits for short serials ("ABCD-CDEF" for
// 0xABCDEF, and also for 0xABCDCDEF).
std::string LegacyVolumeSerialText(DWORD serial);
// Whether a stored text names the serial: its own text, or the old form
// (rows written before the padding; such a row of a short serial also
// matches the longer serial whose text it repeats, as it always did).
bool VolumeSerialMatches(const std::string& stored, DWORD serial);

// Rebuilds the list from c:\ to z:\; true when at least one drive was listed.
bool ScanDrives(std::vector<tagDiskInfo>& list);

// The PC's IPv4 address as dotted text (the host name resolved), or "".
CString GetLocalIpAddress();

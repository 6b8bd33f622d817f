/*
 * Lists the fixed and network drives with their sizes and volume data, and finds the machine's
 * IPv4 address. Volume serials are written in a padded form, while comparison also accepts an
 * older unpadded one. The functions share no state, and a drive or lookup that fails is left out
 * or gives an empty result.
 */
#include <quorlan/Drives.h>

#include <win/files.h>
#include <win/utf8text.h>

#include <win/winsock.h>

#include <cctype>
#include <cstdio>
#include <cstring>

std::string VolumeSerialText(DWORD serial) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", serial);
    return std::string(hex, 4) + "-" + std::string(hex + 4, 4);
}

// Does not pad, so short serials repeat digits: 0x0012ABCD becomes "12ABCD" and then "12AB-ABCD",
// where VolumeSerialText gives "0012-ABCD". With eight digits both forms agree.
std::string LegacyVolumeSerialText(DWORD serial) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", serial);
    const std::string h = hex;
    return h.substr(0, 4) + "-" + (h.size() >= 4 ? h.substr(h.size() - 4) : h);
}

bool VolumeSerialMatches(const std::string& stored, DWORD serial) {
    return stored == VolumeSerialText(serial) || stored == LegacyVolumeSerialText(serial);
}

bool ScanDrives(std::vector<tagDiskInfo>& list) {
    list.clear();
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        char root[4] = {letter, ':', '\\', 0};
        const UINT type = GetDriveTypeA(root);
        LONG diskType = 0;
        if (type == DRIVE_FIXED) diskType = DISK_TYPE_FIXED;
        else if (type == DRIVE_REMOTE) diskType = DISK_TYPE_NETWORK;
        else continue;
        tagDiskInfo d{};
        ULARGE_INTEGER avail{}, total{}, free{};
        // A drive that cannot be queried, such as a disconnected share, is skipped without ending
        // the scan.
        if (!GetDiskFreeSpaceExA(root, &avail, &total, &free)) continue;
        // Shifting by 20 turns bytes into units of 1,048,576, so 500107862016 bytes become 476940.
        d.TotalSize = static_cast<LONG>(total.QuadPart >> 20);
        d.FreeSize = static_cast<LONG>(free.QuadPart >> 20);
        d.UsedSize = static_cast<LONG>((total.QuadPart - free.QuadPart) >> 20);
        d.FreePercentage = d.TotalSize ? static_cast<LONG>(static_cast<double>(d.FreeSize) / d.TotalSize * 100) : 0;
        d.DiskType = diskType;
        char label[256] = {}, fs[256] = {};
        DWORD serial = 0, maxName = 0, flags = 0;
        if (!GetVolumeInformationA(root, label, sizeof label, &serial, &maxName, &flags, fs, sizeof fs)) continue;
        d.DiskName[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        d.DiskName[1] = ':';
        zyv::Utf8CopyToField(d.VolumeName, label);
        zyv::Utf8CopyToField(d.FileSystem, fs);
        zyv::Utf8CopyToField(d.VolumeSerialNumber, VolumeSerialText(serial).c_str());
        // A fixed C: is left out of the list, while a network drive under that letter stays. The
        // comparison relies on d being zeroed, which ends DiskName after the colon.
        if (diskType == DISK_TYPE_FIXED && std::strcmp(d.DiskName, "C:") == 0) continue;
        list.push_back(d);
    }
    return !list.empty();
}

CString GetLocalIpAddress() {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 0), &wsa) != 0) return CString();
    // Balances the successful WSAStartup on every return below.
    struct Cleanup {
        ~Cleanup() { WSACleanup(); }
    } cleanup;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return CString();
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_INET;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return CString();
    char text[INET_ADDRSTRLEN] = {};
    // Only the first address found is used, even if the machine has several.
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(res);
    return CString(text);
}

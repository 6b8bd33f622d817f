/*
 * Takes the local time once, walks the drive letters and moves each fixed drive's recording folder
 * to a name that RenamedPath builds from that time.
 */
#include <pimbrosk/PimbroskApp.h>

#include <cstdio>

#include <win/files.h>

namespace pimbrosk {

const char kRecordingFolder[] = "QNRecordingPE";

std::string RenamedPath(const std::string& path, const std::tm& t) {
    char suffix[64];
    // tm_year counts from 1900 and tm_mon from 0, so 109 and 11 print as 200912.
    std::snprintf(suffix, sizeof suffix, "(%d%02d%02d_%02d%02d%02d)", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return path + suffix;
}

BOOL CPimbroskApp::RenameRecordingFolders() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    DWORD drives = GetLogicalDrives();
    for (int bit = 0; bit < 26; ++bit) {
        // Bit 0 stands for A, so a mask of 0x0C leaves only C and D to look at.
        if (!(drives & (1u << bit))) continue;
        const char letter = static_cast<char>('A' + bit);
        char root[4] = {letter, ':', '\\', 0};
        if (GetDriveTypeA(root) != DRIVE_FIXED) continue;
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%c:\\%s", letter, kRecordingFolder);
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) continue;
        MoveFileA(path, RenamedPath(path, local).c_str());
    }
    return TRUE;
}

BOOL CPimbroskApp::InitInstance() {
    RenameRecordingFolders();
    return FALSE;
}

}  // namespace pimbrosk

/*
 * Fills one fixed-size slot per channel with the recording's times, the backup folder and a unique
 * file path, and keeps the same paths as strings. A refused request is left with zeroed slots and
 * no paths.
 */
#include <playerrecorded/IntellixBackup.h>

#include <playerrecorded/BackupRun.h>

#include <cstring>

BOOL BuildIntellixBackupRequest(const std::vector<int>& channels, const std::string& deviceName, time_t start,
                                time_t end, const std::string& programFolder, IntellixBackupRequest* request) {
    if (!request) return FALSE;
    memset(request->slot, 0, sizeof request->slot);
    request->paths.clear();
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += "Backup/";
    // An equal size is refused too, because the terminating null is copied with the text.
    if (channels.empty() || folder.size() >= sizeof(IntellixBackupSlot::szFolder)) return FALSE;
    // Channels past kIntellixBackupSlots are left out without an error.
    const size_t n = channels.size() < kIntellixBackupSlots ? channels.size() : kIntellixBackupSlots;
    // Gathered apart and moved over last, so a failure midway leaves no partial list.
    std::vector<std::string> paths;
    for (size_t i = 0; i < n; ++i) {
        std::string path = folder + MakeUniqueFileName(folder, FormatBackupFileName(deviceName, channels[i], start));
        if (path.size() >= sizeof(IntellixBackupSlot::szPath)) {
            memset(request->slot, 0, sizeof request->slot);
            return FALSE;
        }
        IntellixBackupSlot& s = request->slot[i];
        s.start = CIntellixControl::MakeDvrTime(start);
        s.end = CIntellixControl::MakeDvrTime(end);
        s.byFlag40 = 1;
        s.byFlag41 = 1;
        memcpy(s.szFolder, folder.c_str(), folder.size() + 1);
        memcpy(s.szPath, path.c_str(), path.size() + 1);
        s.wValue = 2000;
        paths.push_back(std::move(path));
    }
    request->paths = std::move(paths);
    return TRUE;
}

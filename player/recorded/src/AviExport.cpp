/*
 * Makes an AVI from one backup or recorder segment: it picks the folder and file name, clears an
 * older file out of the way and runs the AVI writer on the new one. A successful Start leads
 * either to Finish, which keeps the file unless a write failed, or to Cancel, which deletes it.
 * m_bConverting marks the time between them and makes a second Start fail, while m_path remembers
 * which file to delete.
 */
#include <playerrecorded/AviExport.h>

#include <playerrecorded/BackupRun.h>

#include <mfc/cfile.h>
#include <win/thread.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

const AviPictureSize kAviPictureSizes[kAviPictureSizeCount] = {
    {"NTSC - CIF (352 x 240)", 352, 240},       {"NTSC - 2CIF (704 x 240)", 704, 240},
    {"NTSC - Half D1 (720 x 240)", 720, 240},   {"NTSC - 4CIF (704 x 480)", 704, 480},
    {"NTSC - Full D1 (720 x 480)", 720, 480},   {"PAL - CIF (352 x 288)", 352, 288},
    {"PAL - 2CIF (704 x 288)", 704, 288},       {"PAL - Half D1 (720 x 288)", 720, 288},
    {"PAL - 4CIF (704 x 576)", 704, 576},       {"PAL - Full D1 (720 x 576)", 720, 576},
    {"VGA (640 x 480)", 640, 480},              {"SVGA (800 x 600)", 800, 600},
    {"XGA (1024 x 768)", 1024, 768},            {"HD720 (1280 x 720)", 1280, 720},
    {"SXGA- (1280 x 960)", 1280, 960},          {"SXGA (1280 x 1024)", 1280, 1024},
    {"WXGA (1440 x 900)", 1440, 900},           {"UXGA (1600 x 1200)", 1600, 1200},
    {"HD1080 (1920 x 1080)", 1920, 1080},       {"QWXGA (2048 x 1152)", 2048, 1152},
    {"QXGA (2048 x 1536)", 2048, 1536},
};

std::string FormatProbedSizeItem(const char* sourceText, int width, int height) {
    char text[128];
    snprintf(text, sizeof text, "%s (%d x %d)", sourceText ? sourceText : "", width, height);
    return text;
}

// Swaps the source's four-character extension for the channel: "Gate.tal" as a backup on channel 3
// gives "Gate_CH03.avi". An unknown kind, an empty folder, another extension or a name that is
// nothing but the extension gives an empty path, which Start takes as a refusal.
std::string MakeAviPath(const std::string& folder, const std::string& sourceName, int kind, int channel) {
    const char* ext = kind == kAviSourceBackup ? ".tal" : kind == kAviSourceSegment ? ".NFV" : nullptr;
    if (!ext || folder.empty() || sourceName.size() <= 4 || !ZyviHasExtension(sourceName.c_str(), ext)) return {};
    char tail[24];
    snprintf(tail, sizeof tail, "_CH%02d.avi", channel);
    return (std::filesystem::path(folder) / (sourceName.substr(0, sourceName.size() - 4) + tail)).string();
}

BOOL CAviExport::Start(const std::string& userFolder, const std::string& programFolder,
                       const std::string& sourceName, int kind, int channel, int width, int height,
                       const AskOverwrite& ask, const SayBusy& busy) {
    if (m_bConverting) return FALSE;
    const std::string folder = CNvrBackupRun::ResolveFolder(userFolder, programFolder);
    const std::string path = MakeAviPath(folder, sourceName, kind, channel);
    if (path.empty()) return FALSE;
    {
        // A file that another program holds cannot be written over; a free
        // one is written over only when the operator says so.
        CFile probe;
        CFileException why;
        // Without modeCreate the open fails for a file that does not exist, so a new name passes
        // both branches and goes straight to the writer.
        if (probe.Open(path.c_str(), CFile::modeWrite | CFile::shareExclusive, &why)) {
            // The exclusive handle has to go before remove, or the probe itself would keep the
            // file from being deleted.
            probe.Close();
            if (!ask || !ask()) return FALSE;
            std::error_code ec;
            if (!std::filesystem::remove(path, ec) || ec) return FALSE;
        } else if (why.m_lOsError == ERROR_SHARING_VIOLATION) {
            if (busy) busy();
            return FALSE;
        }
    }
    m_writer.m_nWidth = static_cast<DWORD>(width);
    m_writer.m_nHeight = static_cast<DWORD>(height);
    if (!m_writer.Open(path.c_str())) return FALSE;
    if (!m_writer.StartThread()) {
        // Stop closes the file that Open made, which has to happen before the delete.
        m_writer.Stop();
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return FALSE;
    }
    m_path = path;
    m_bConverting = true;
    return TRUE;
}

BOOL CAviExport::Finish() {
    if (!m_bConverting) return FALSE;
    m_bConverting = false;
    // Stop returns only after the queued pictures are written, so the error flag read next covers
    // the last of them.
    m_writer.Stop();
    if (m_writer.HasWriteError()) {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
        return FALSE;
    }
    return TRUE;
}

void CAviExport::Cancel(DWORD waitMs) {
    if (!m_bConverting) return;
    m_bConverting = false;
    m_writer.Stop();  // returns once the thread has closed the file
    if (waitMs) Sleep(waitMs);
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
}

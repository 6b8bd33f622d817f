// Pimbrosk: renames "QNRecordingPE" at the root of every fixed drive of the
// drive map by appending the date and time of the run, one suffix for all
// ("QNRecordingPE(20091231_235958)").
#pragma once

#include <mfc/app.h>

#include <ctime>
#include <string>

namespace pimbrosk {

extern const char kRecordingFolder[];  // "QNRecordingPE"

// The new name of a path for a local time: path(yyyymmdd_hhmmss).
std::string RenamedPath(const std::string& path, const std::tm& local);

class CPimbroskApp : public CWinApp {
public:
    // The whole run; returns FALSE, so the program ends.
    BOOL InitInstance() override;
    // Renames the folder (or a file of that name) on each fixed drive that has
    // it; a rename that fails leaves that one as it was and the others go on.
    // Returns true.
    BOOL RenameRecordingFolders();
};

}  // namespace pimbrosk

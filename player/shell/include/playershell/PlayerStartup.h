// The decisions of the player's start-up, apart from the windows and the
// database: the command line, the install and data folders, the client's
// window and the window placement.
#pragma once

#include <clientdb/records.h>
#include <mfc/cstring.h>
#include <win/types.h>

#include <string>
#include <vector>

namespace talplayer {

// The blank-separated tokens of a command line (runs of blanks are one
// separator, leading blanks skipped).
std::vector<std::string> SplitCommandTokens(const std::string& line);

struct PlayerArguments {
    int userId = 0;
    uint32_t clientWindow = 0;  // the client's main window as a handle value
};
enum class ArgumentsResult { Ok, Empty, Invalid };
// Exactly two decimal numbers: the user id and the client's window. A token
// that is not a whole decimal number in range is invalid.
ArgumentsResult ParsePlayerArguments(const std::string& line, PlayerArguments* out);

// The install folder taken from the program's own folder: one trailing
// separator stripped, a final "TalPlayer" cut off, a separator appended.
CString InstallFolderFromProgramFolder(const CString& programFolder);

// The data-folder file's text with its line end (CR, LF) removed, as the
// connection-string builder takes it.
std::string StripLineEnd(const std::string& text);

// Whether the window named on the command line is a live top-level window of
// the process that started this one, run by the same user (the window table
// is shared only by the processes of one isolation root). *clientProcess
// receives that process's id.
bool IsLaunchingClientWindow(HWND window, DWORD* clientProcess);

// The current screen set-up as a ScreensInfo record (id -1).
tagScreensInfo CurrentScreens(int userId);
// Whether a saved set-up is the current one (monitor count and six metrics).
bool SameScreens(const tagScreensInfo& saved, const tagScreensInfo& current);

// The 1024 x 768 placement in the middle of a screen of the given size, 60
// pixels down and right; 60 from the edge on a smaller screen.
tagWindowPosInfo DefaultPlacement(int userId, int screenWidth, int screenHeight);
// The placement to open with: the saved row when the screens match and a
// row was found (a minimised show command opens normal, with the minimised
// and maximised points at -1, -1), else the default.
tagWindowPosInfo ChoosePlacement(int userId, bool screensMatch, bool rowFound, const tagWindowPosInfo& saved,
                                 int screenWidth, int screenHeight);

// The placement record sent to the client from the frame's placement.
struct FramePlacement {
    int length = 44, flags = 0, showCmd = 1;
    int minX = -1, minY = -1, maxX = -1, maxY = -1;
    int left = 0, top = 0, right = 0, bottom = 0;
};
tagWindowPosInfo PlacementRecord(int userId, bool fullScreen, const FramePlacement& p);

}  // namespace talplayer

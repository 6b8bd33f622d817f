// The decisions of the map viewer's start-up apart from its windows: the
// command line, the first placement and the placement record the frame
// sends the client.
#pragma once

#include <clientdb/records.h>
#include <mfc/winuser.h>

#include <string>

namespace brisvane {

struct SiteMapArguments {
    int userId = 0;
    int userGroupId = 0;
    uint32_t clientWindow = 0;  // the client's main window as a handle value
};
// Exactly three blank-separated values (runs of blanks are one separator):
// the user id, the user group id and the client's window, each read as a
// signed decimal number from its leading digits (0 when there are none; a
// negative or too large window value reads as 0). False for an empty line
// or another number of values.
bool ParseSiteMapArguments(const std::string& line, SiteMapArguments* out);

// The window type of the map viewer's placement rows.
inline constexpr int kSiteMapWindowType = 3;

// The 1024 x 768 placement 40 pixels right of and below the middle of the
// screen; 40 from its edge on a smaller screen.
tagWindowPosInfo DefaultPlacement(int userId, int screenWidth, int screenHeight);
// The stored row when the screens match and one was found (a minimised show
// state opens normal, minimised and maximised points at -1, -1), else the
// default placement.
tagWindowPosInfo ChoosePlacement(int userId, bool screensMatch, bool rowFound, const tagWindowPosInfo& stored,
                                 int screenWidth, int screenHeight);

// The frame's placement from a row. Rows hold the width and height one
// larger than the rectangle (right - left + 1), so the rectangle's right and
// bottom edges are X + Width - 1 and Y + Height - 1: the window keeps its
// size from run to run.
WINDOWPLACEMENT PlacementFromRow(const tagWindowPosInfo& row);
// The record sent to the client after every move (window type 3, the first
// placement's FullScreen byte).
tagWindowPosInfo PlacementRecord(int userId, uint8_t fullScreen, const WINDOWPLACEMENT& wp);

}  // namespace brisvane

// The saved screen configuration and the window placements that start-up
// restores and the frame keeps current while it runs (UI thread only).
#pragma once

#include <clientdb/records.h>
#include <clientdb/windowpos.h>

#include <win/types.h>

// The user's saved configuration (its BarStateProfileName names the frame's
// bar-state section).
extern tagScreensInfo _SavedScreensInfo;
// The window table read at start-up and its count.
extern tagWindowPosInfo _StartWindowPosInfo[2];
extern int _nStartWindowPosCount;
// Working values.
extern WINDOWPLACEMENT _wpMainFrame;
extern WINDOWPLACEMENT _wpDualScreen;
extern BYTE _bMainFrameFullScreen;
extern BYTE _bDualScreenFullScreen;
extern BYTE _bDualScreenShown;
// Start-up copies the frame restores at the end of start-up.
extern WINDOWPLACEMENT _wpMainFrameStart;
extern WINDOWPLACEMENT _wpDualScreenStart;
extern BYTE _bDualScreenShownStart;
extern BYTE _bDualScreenFullScreenStart;
// Set once the second screen's restored placement has been applied (at
// start-up when it was saved visible, else at its first show).
extern BYTE _bDualScreenPlacementApplied;

// BuildCurrentScreensInfo and PlacementFromRecord: <clientdb/windowpos.h>.

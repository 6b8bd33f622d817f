// Process-wide state of the programs Talvora starts and messages: the
// windows its partners announced and whether they run.
#pragma once

#include <win/types.h>

extern HWND _hPlayerWnd;  // from WM_PLAYERCREATED; null when unknown
extern BYTE _bPlayerRunning;
extern HWND _hSiteMapWnd;  // from WM_SITEMAPCREATED; null when unknown
extern BYTE _bSiteMapRunning;
extern HWND _hInstantPlayerWnd;  // looked up by title before each use
// The program lock: set while the client is locked until the operator logs
// in again. The instant-player sender refuses to send while it is set.
extern BYTE _bProgramLocked;

// File names of the programs.
#define PLAYER_EXE "TalPlayer.exe"
#define SITEMAP_EXE "Brisvane.exe"
#define INSTANT_PLAYER_EXE "Quellin.exe"
#define UPNP_HELPER_EXE "Ostrabel.exe"
#define CAMERA_HELPER_EXE "Pelandro.exe"

// The question before the player takes the recorders' only sessions.
#ifndef IDS_EXCLUSIVE_PLAYER
#define IDS_EXCLUSIVE_PLAYER 811
#endif

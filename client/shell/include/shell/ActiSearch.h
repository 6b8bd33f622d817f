// The client's ACTi search thread and its messages; the exchange itself is
// the common library's (zyvcommon/ActiSearch.h).
#pragma once

#include <zyvcommon/ActiSearch.h>

// Posted to the device manager window when a search found devices:
// wParam the number of records, lParam 0. The records are taken from the
// frame with CMainFrame::TakeActiSearchResults.
#define WM_ACTISEARCHDONE 0x53F

// Posted by the search thread to the frame when it has stored results
// (wParam their number); the frame passes them on to the device manager.
extern const UINT WM_ACTISEARCHRESULTS;

// The search thread's body; the parameter is the CMainFrame.
DWORD WINAPI ActiSearchThreadProc(LPVOID pFrame);

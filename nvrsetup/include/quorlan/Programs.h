// The helper programs the setup program restarts: the NVR watchdog, the
// upgrade progress program, the UPnP search helper and the camera discovery
// helper.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>

#include <string>

// Ends the first running process of this user and root whose executable
// name is exactly the name (the platform's rule: ".exe" may stand on either
// side; nothing that merely contains the name). 0 when one was ended, 1
// when one was found but could not be opened, 2 when none runs (or no list
// of processes could be taken).
int TerminateProcessByName(const CString& name);

// One launcher: the name ended first, the file started from the install
// folder, and whether it runs hidden with the frame's window as its
// argument.
struct HelperProgram {
    const char* processName;  // given to TerminateProcessByName
    const char* file;         // relative to the install folder
    bool passesWindow;        // "%u" of the frame's window (and the search value when searchValue >= 0)
    int searchValue;          // -1 none
    bool hidden;
    bool endAgainOnFailure;  // the discovery helpers
};
extern const HelperProgram kWatchdog;         // Ostlaver.exe
extern const HelperProgram kUpgradeProgress;  // Progress.exe
extern const HelperProgram kUPnPSearch;       // Ostrabel.exe <window> 30, hidden
extern const HelperProgram kCameraSearch;     // Common\Pelandro.exe <window>, hidden

// The command line of a launch: "%s%s" of the install folder (which ends
// with a backslash) and the file, then the arguments.
CString HelperCommandLine(const HelperProgram& program, const CString& installFolder, HWND window);

// The pause after ending a copy, in milliseconds (tests shorten it).
void SetHelperRestartPause(DWORD ms);
DWORD HelperRestartPause();

// Ends a running copy, pauses (when one was ended or none ran), makes the
// install folder the current directory and starts the program without
// waiting for it; true when it was started. A program that cannot be
// started is not reported.
bool RestartHelperProgram(const HelperProgram& program, const CString& installFolder, HWND window);

// Crash dump set-up: a process-wide handler for unhandled exceptions (fatal
// signals) that writes a dump file before the process ends.
//
// State word: bits 0-1 status (0 never set up, 1 set up by Initialize or
// SetCode, 3 after Deinitialize or Initialize with a filter of the
// program's own), bit 2 hide-error-dialog flag, bits 3-5 dump level (8
// normal, 16 with data segments, 32 with full memory; a sum counts as its
// largest part).
#pragma once

#include "mfc/afx.h"
#include "win/crash.h"

namespace dmp {

void Initialize(int code, CString fileName);
void Initialize(LPTOP_LEVEL_EXCEPTION_FILTER filter);
void Deinitialize();
int GetStatus();
int GetLevel();
int GetHideErrorDlg();
CString GetFilename();
int SetCode(int code);
int SetLevel(int level);
int SetHideErrorDlg(int hide);

}  // namespace dmp

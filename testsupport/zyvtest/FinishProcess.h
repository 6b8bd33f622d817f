// Waiting for a program a test started: its end within a bound, or its end
// forced after the bound.
#pragma once

#include <win/process.h>
#include <win/sync.h>

namespace zyvtest {

// Waits for the process (up to ms) and closes its handle; its exit code, or
// -1 when it did not end in time (it is then ended) or there is none.
inline int FinishProcess(HANDLE h, DWORD ms) {
    if (!h) return -1;
    if (WaitForSingleObject(h, ms) != WAIT_OBJECT_0) {
        TerminateProcess(h, 9);
        WaitForSingleObject(h, 30000);
        CloseHandle(h);
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    CloseHandle(h);
    return static_cast<int>(code);
}

}  // namespace zyvtest

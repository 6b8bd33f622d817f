// Access tokens and privileges. Linux has no access tokens: a process's
// rights are its user's and capabilities, so OpenProcessToken fails with
// ERROR_CALL_NOT_IMPLEMENTED and callers take their path for a system
// without tokens (what the right to set the clock means here: win/time.h).
#pragma once

#include "win/types.h"

typedef struct _LUID {
    DWORD LowPart;
    LONG HighPart;
} LUID, *PLUID;

typedef struct _LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
} LUID_AND_ATTRIBUTES;

typedef struct _TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;

#define TOKEN_QUERY 0x0008
#define TOKEN_ADJUST_PRIVILEGES 0x0020
#define SE_PRIVILEGE_ENABLED 0x00000002L
#define SE_SYSTEMTIME_NAME "SeSystemtimePrivilege"

// FALSE, ERROR_CALL_NOT_IMPLEMENTED.
BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, HANDLE* TokenHandle);
// FALSE, ERROR_CALL_NOT_IMPLEMENTED (no token can be had to use them on).
BOOL LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid);
BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                           DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, DWORD* ReturnLength);
inline BOOL LookupPrivilegeValue(LPCSTR s, LPCSTR n, PLUID l) { return LookupPrivilegeValueA(s, n, l); }

/*
 * Gives the three privilege calls a body that fails with ERROR_CALL_NOT_IMPLEMENTED, after
 * clearing the token handle or returned length where the caller passed a pointer.
 */
#include "win/token.h"

#include "win/error.h"

BOOL OpenProcessToken(HANDLE, DWORD, HANDLE* token) {
    if (token) *token = nullptr;
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL LookupPrivilegeValueA(LPCSTR, LPCSTR, PLUID) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

BOOL AdjustTokenPrivileges(HANDLE, BOOL, PTOKEN_PRIVILEGES, DWORD, PTOKEN_PRIVILEGES, DWORD* returned) {
    if (returned) *returned = 0;
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

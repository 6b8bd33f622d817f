// Loading modules (shared libraries) and finding their exports.
// An HMODULE is the loader's handle; every successful LoadLibrary and
// GetModuleHandle-with-reference is matched by one FreeLibrary.
#pragma once

#include "win/types.h"

#include <cstring>

typedef INT_PTR (*FARPROC)();

#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008

// Loads the module at a path (a backslash counts as the native separator).
// Null with ERROR_MOD_NOT_FOUND when it cannot be loaded. The names of system
// libraries that this tree stands in for ("ddraw.dll") load the library that
// provides them.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// As LoadLibraryA; with LOAD_WITH_ALTERED_SEARCH_PATH and a path holding a
// folder, the libraries the module needs are looked for in that folder first
// (those found there are loaded from it, the others the usual way). Other
// flags are not supported (ERROR_INVALID_PARAMETER). hFile must be null.
HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// The module at that path when it is already loaded, without loading it and
// without taking a reference; null (ERROR_MOD_NOT_FOUND) otherwise. A null
// name gives the running program.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// An exported function or variable; null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

inline HMODULE LoadLibrary(LPCSTR n) { return LoadLibraryA(n); }
inline HMODULE LoadLibraryEx(LPCSTR n, HANDLE f, DWORD flags) { return LoadLibraryExA(n, f, flags); }
inline HMODULE GetModuleHandle(LPCSTR n) { return GetModuleHandleA(n); }

namespace zyv {
// A resolved export as a typed function pointer.
template <class F>
F ProcAs(FARPROC p) {
    static_assert(sizeof(F) == sizeof(FARPROC));
    F f;
    std::memcpy(&f, &p, sizeof f);
    return f;
}
// The export as a typed function pointer, or null.
template <class F>
F GetProc(HMODULE m, LPCSTR name) {
    return ProcAs<F>(GetProcAddress(m, name));
}
}  // namespace zyv

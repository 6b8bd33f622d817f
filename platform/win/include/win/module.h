// Loading modules (shared libraries) and finding their exports.
// An HMODULE is the loader's handle; every successful LoadLibrary and
// GetModuleHandle-with-reference is matched by one FreeLibrary.
#pragma once

#include "win/types.h"

#include <cstring>

typedef INT_PTR (*FARPROC)();

// Loads the module at a path (a backslash counts as the native separator).
// Null with ERROR_MOD_NOT_FOUND when it cannot be loaded. The names of system
// libraries that this tree stands in for ("ddraw.dll") load the library that
// provides them.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// The module at that path when it is already loaded, without loading it and
// without taking a reference; null (ERROR_MOD_NOT_FOUND) otherwise. A null
// name gives the running program.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// An exported function or variable; null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

inline HMODULE LoadLibrary(LPCSTR n) { return LoadLibraryA(n); }
inline HMODULE GetModuleHandle(LPCSTR n) { return GetModuleHandleA(n); }

namespace zyv {
// The export as a typed function pointer, or null.
template <class F>
F GetProc(HMODULE m, LPCSTR name) {
    static_assert(sizeof(F) == sizeof(FARPROC));
    FARPROC p = GetProcAddress(m, name);
    F f;
    std::memcpy(&f, &p, sizeof f);
    return f;
}
}  // namespace zyv

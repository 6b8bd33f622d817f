#include "win/module.h"

#include "win/error.h"

#include <dlfcn.h>
#include <strings.h>

#include <string>

namespace {

// System libraries that the stand-in libraries of this tree provide.
struct Alias {
    const char* system;
    const char* ours;
};
constexpr Alias kAliases[] = {
    {"ddraw.dll", "libZyvMfc.so"},
};

std::string NativeName(LPCSTR name) {
    std::string s(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    for (const Alias& a : kAliases)
        if (strcasecmp(s.c_str(), a.system) == 0) return a.ours;
    return s;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* h = dlopen(NativeName(lpLibFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
    return static_cast<HMODULE>(h);
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    void* h = lpModuleName ? dlopen(NativeName(lpModuleName).c_str(), RTLD_NOW | RTLD_NOLOAD) : dlopen(nullptr, RTLD_NOW);
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // No reference is kept: the module stays loaded by whoever loaded it.
    if (lpModuleName) dlclose(h);
    return static_cast<HMODULE>(h);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (!hModule || !lpProcName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* sym = dlsym(static_cast<void*>(hModule), lpProcName);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

BOOL FreeLibrary(HMODULE hLibModule) {
    if (!hLibModule || dlclose(static_cast<void*>(hLibModule)) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

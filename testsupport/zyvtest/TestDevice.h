// The test device plug-in (the build's sim-plugins/ZyvTestDP.so), which plays
// a file as a camera: its file, and its controls (the plug-in's
// ZyvTestDPControl) on a device of an address, once the manager has loaded it.
#pragma once

#include <zyvtest/BuildFolder.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace zyvtest {

// The function `name` of a module this process has already loaded (as the
// plug-in manager loads a plug-in), or null when the module is not loaded or
// has no such function. The module stays loaded.
template <class Fn>
Fn LoadedFunction(const std::string& module, const char* name) {
    void* m = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!m) return nullptr;
    void* sym = dlsym(m, name);
    Fn fn = nullptr;
    std::memcpy(&fn, &sym, sizeof fn);
    dlclose(m);  // the earlier load keeps it
    return fn;
}

inline std::string TestDevicePlugin() { return BuiltFile("sim-plugins/ZyvTestDP.so"); }

// The control's answer; -100 when the plug-in is not loaded or has no
// controls.
inline int TestDeviceControl(const std::string& address, int command, int value = 0, int extra = 0) {
    auto fn = LoadedFunction<int (*)(const char*, int, int, int)>(TestDevicePlugin(), "ZyvTestDPControl");
    return fn ? fn(address.c_str(), command, value, extra) : -100;
}

}  // namespace zyvtest

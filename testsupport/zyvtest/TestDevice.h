// The test device plug-in (the build's sim-plugins/ZyvTestDP.so), which plays
// a file as a camera: its file, and its controls (the plug-in's
// ZyvTestDPControl) on a device of an address, once the manager has loaded it.
#pragma once

#include <zyvtest/BuildFolder.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace zyvtest {

inline std::string TestDevicePlugin() { return BuiltFile("sim-plugins/ZyvTestDP.so"); }

// The control's answer; -100 when the plug-in is not loaded, -101 when it has
// no controls.
inline int TestDeviceControl(const std::string& address, int command, int value = 0, int extra = 0) {
    void* m = dlopen(TestDevicePlugin().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!m) return -100;
    void* sym = dlsym(m, "ZyvTestDPControl");
    int (*fn)(const char*, int, int, int) = nullptr;
    std::memcpy(&fn, &sym, sizeof fn);
    const int r = fn ? fn(address.c_str(), command, value, extra) : -101;
    dlclose(m);
    return r;
}

}  // namespace zyvtest

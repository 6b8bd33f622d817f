// libasound, loaded when first needed and kept for the process's lifetime,
// with its own error messages silenced: the sound output and the mixer look
// their functions up in it, and fall back to their null devices without it.
#pragma once

#include <alsa/asoundlib.h>
#include <dlfcn.h>

namespace zyv::audio {

inline void AlsaQuiet(const char*, int, const char*, int, const char*, ...) {}

// The library's handle; null when the machine has none.
inline void* AlsaLibrary() {
    static void* const lib = [] {
        void* l = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (l)
            if (auto set = reinterpret_cast<decltype(&snd_lib_error_set_handler)>(dlsym(l, "snd_lib_error_set_handler")))
                set(reinterpret_cast<snd_lib_error_handler_t>(&AlsaQuiet));
        return l;
    }();
    return lib;
}

// Looks the function up; false when the library lacks it.
template <typename F>
bool AlsaLoad(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

}  // namespace zyv::audio

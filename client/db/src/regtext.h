// Text values of the installation's registry keys, for the settings stores
// of this library.
#pragma once

#include <win/registry.h>

#include <string>
#include <vector>

namespace clientdb {

// A REG_SZ value of at most 4096 bytes, up to its terminator; false when it
// is missing, of another type or longer.
inline bool ReadRegistryText(HKEY key, const char* name, std::string& out) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size > 4096)
        return false;
    std::vector<char> buf(size + 1, 0);
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buf.data()), &size) != ERROR_SUCCESS)
        return false;
    out.assign(buf.data());  // up to the terminator, if one was stored
    return true;
}

inline bool WriteRegistryText(HKEY key, const char* name, const std::string& value) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace clientdb

// Registry values that tests give the isolated root's machine keys.
#pragma once

#include "win/registry.h"

#include <gtest/gtest.h>

#include <string>

namespace zyvtest {

// Makes the key under HKEY_LOCAL_MACHINE and sets a text value (none when
// name is null).
inline void SetMachineText(const char* keyPath, const char* name, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (name)
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

}  // namespace zyvtest

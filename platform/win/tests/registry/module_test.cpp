// Modules loaded by path and their exports found by name.
#include "win/error.h"
#include "win/module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string ZyvWinPath() { return std::string(std::getenv("ZYV_BIN_DIR")) + "/libZyvWin.so"; }

TEST(Modules, LoadFindAndFree) {
    // Not loaded under a name nobody loaded: no handle and the error says so.
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA("/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA("/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);

    // This library is loaded (the test links it): found without loading, and
    // its exports resolve to the very functions the test calls.
    HMODULE self = GetModuleHandleA(ZyvWinPath().c_str());
    ASSERT_NE(self, nullptr);
    auto fn = zyv::GetProc<HMODULE (*)(LPCSTR)>(self, "_Z16GetModuleHandleAPKc");
    EXPECT_EQ(fn, &GetModuleHandleA);
    EXPECT_EQ(GetProcAddress(self, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);

    // A loaded reference is given back once; a backslash path works too.
    std::string back = ZyvWinPath();
    for (char& c : back)
        if (c == '/') c = '\\';
    HMODULE ref = LoadLibraryA(back.c_str());
    ASSERT_NE(ref, nullptr);
    EXPECT_TRUE(FreeLibrary(ref));
    EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace

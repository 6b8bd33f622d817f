/*
 * Embeds a version record in this test executable and reads it back through the size, load and
 * query calls, in that order, since the size decides the buffer and the query returns pointers
 * into it. The other test takes files without a record and expects size zero, with the last error
 * telling a plain file from a missing one.
 */
#include "win/files.h"
#include "win/version.h"

#include "root_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

ZYV_VERSION_RESOURCE(2, 1, 0, 35, 2, 1, 3, 0, "041904b0",
                     "CompanyName\0Zyvora Technologies\0"
                     "ProductName\0Талвора\0");

namespace {

std::string SelfPath() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof(exe));
    return exe;
}

TEST(VersionInfo, ReadsTheRecordOfAModuleFile) {
    std::string self = SelfPath();
    // Starts nonzero so that the check below proves the call wrote zero to it.
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeA(self.c_str(), &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(self.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &len));
    EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    // Two numbers share a DWORD, the first in the high half: 2 and 1 make 0x00020001, 0 and 35
    // make 0x00000023.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020001u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000023u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00030000u);

    DWORD* tr = nullptr;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&tr), &len));
    // The low word is the language 0x0419 and the high word the code page 0x04B0, the reverse of
    // their order in the key 041904b0.
    EXPECT_EQ(*tr, 0x04B00419u);

    char* text = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(data.data(), "\\StringFileInfo\\041904B0\\productname", reinterpret_cast<LPVOID*>(&text), &len));
    EXPECT_STREQ(text, "Талвора");
    // Counts bytes, not letters, and includes the terminator.
    EXPECT_EQ(len, std::strlen("Талвора") + 1);
    EXPECT_FALSE(
        VerQueryValueA(data.data(), "\\StringFileInfo\\041904b0\\Missing", reinterpret_cast<LPVOID*>(&text), &len));
    EXPECT_FALSE(
        VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\ProductName", reinterpret_cast<LPVOID*>(&text), &len));
}

class VersionFiles : public zyvtest::RootFixture {};

TEST_F(VersionFiles, FilesWithoutARecord) {
    std::string plain = root() + "/plain.bin";
    zyvtest::WriteFile(plain, std::string(4096, 'x'));
    DWORD h = 0;
    EXPECT_EQ(GetFileVersionInfoSizeA(plain.c_str(), &h), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(GetFileVersionInfoSizeA((root() + "/none").c_str(), &h), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A damaged ELF header is no record either.
    std::string self = zyvtest::ReadFile(SelfPath());
    zyvtest::WriteFile(plain, self.substr(0, 64));
    EXPECT_EQ(GetFileVersionInfoSizeA(plain.c_str(), &h), 0u);
}

}  // namespace

/*
 * Checks the Win32 file calls against real files in a test root. The fixture first writes a drive
 * map that ties C: to a native folder, and the tests then work on that folder from two sides:
 * through drive-letter paths given to the Win32 calls, and through native paths that prepare or
 * inspect the same files. Much of the checking concerns error codes, which are read straight after
 * the failing call because a later one may replace them. Steps within a test build on each other,
 * so their order matters.
 */
#include "win/files.h"

#include "root_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Gives each test its own drive map; c_ is the native side of C:, so "C:\\x" and c_ + "/x" name
// the same file.
class Files : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        // Has to come first, as root() is used right below.
        RootFixture::SetUp();
        // Drive C: is a folder of this test's root; E: is listed but absent.
        c_ = root() + "/c";
        // If this fails, SetUp returns and GoogleTest skips the test body.
        ASSERT_TRUE(zyvtest::MakeDir(c_));
        // Fields are separated by tabs: drive, type, native folder, label, serial number in hex
        // and file system. E: leaves out the last two, and Q: has an unknown type, so that line
        // must be ignored without spoiling the others.
        zyvtest::WriteFile(zyv::DriveMapPath(), "# test drives\nC:\tfixed\t" + c_ +
                                                    "\tSystem\t1a2b3c4d\text4\nE:\tremovable\t" + root() +
                                                    "/absent\tUSB\nQ:\tbogus\t/x\n");
    }
    std::string c_;
};

// Lists the matches in the order the search delivers them, which lets callers check sorting as
// well. A search that cannot start gives an empty list, so tests interested in the reason call
// FindFirstFileA themselves.
std::vector<std::string> Names(const std::string& pattern) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA(pattern.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return out;
    // The first match is already in d when the search opens, hence the loop that stores before it
    // asks for more.
    do out.push_back(d.cFileName);
    while (FindNextFileA(h, &d));
    // Read before FindClose, so that the code is the one that ended the loop.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return out;
}

TEST_F(Files, DriveMapGivesDrivesAndNativePaths) {
    // Bit 0 is A:, so C: is bit 2 and E: bit 4. E: counts although its folder does not exist.
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 4));  // the bogus line is skipped
    char buf[64];
    DWORD n = GetLogicalDriveStringsA(sizeof(buf), buf);
    // Two strings of three characters plus terminator make 8; the extra terminator that closes the
    // list is not counted.
    EXPECT_EQ(n, 8u);
    // The explicit length of 9 keeps the embedded zeros, where a plain literal would end at the
    // first one, and includes the closing terminator.
    EXPECT_EQ(std::string(buf, 9), std::string("C:\\\0E:\\\0\0", 9));
    EXPECT_EQ(GetDriveTypeA("C:\\"), static_cast<UINT>(DRIVE_FIXED));
    // A small letter and a missing backslash are accepted.
    EXPECT_EQ(GetDriveTypeA("e:"), static_cast<UINT>(DRIVE_REMOVABLE));
    EXPECT_EQ(GetDriveTypeA("D:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));

    char label[32], fs[32];
    DWORD serial = 0;
    ASSERT_TRUE(GetVolumeInformationA("C:\\", label, sizeof(label), &serial, nullptr, nullptr, fs, sizeof(fs)));
    EXPECT_STREQ(label, "System");
    EXPECT_EQ(serial, 0x1a2b3c4du);
    EXPECT_STREQ(fs, "ext4");
    EXPECT_FALSE(GetVolumeInformationA("E:\\", label, sizeof(label), &serial, nullptr, nullptr, fs, sizeof(fs)));
    // A mapped drive whose folder is absent acts like a drive with no medium in it, unlike D:,
    // which is not mapped at all.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));

    ULARGE_INTEGER avail, total, free;
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &avail, &total, &free));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(avail.QuadPart, total.QuadPart);

    std::string native;
    // The path need not exist to be translated: the drive is replaced by its folder, backslashes
    // turn into slashes, and Cyrillic letters and spaces stay as they are.
    ASSERT_TRUE(zyv::NativePath("C:\\Записи\\my file.txt", native));
    EXPECT_EQ(native, c_ + "/Записи/my file.txt");
    // The long-path prefix is dropped before the drive is looked up.
    ASSERT_TRUE(zyv::NativePath("\\\\?\\C:\\x", native));
    EXPECT_EQ(native, c_ + "/x");
    EXPECT_FALSE(zyv::NativePath("D:\\x", native));
    EXPECT_EQ(GetFileAttributesA("D:\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Files, AttributesAndMissingPaths) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Data", nullptr));
    EXPECT_FALSE(CreateDirectoryA("C:\\Data", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Missing parent folders are not created on the way.
    EXPECT_FALSE(CreateDirectoryA("C:\\No\\Data", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    zyvtest::WriteFile(c_ + "/Data/x.txt", "12345");
    EXPECT_EQ(GetFileAttributesA("C:\\Data") & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA("C:\\Data\\x.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesA("C:\\Data\\y.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A missing last part and a missing folder give different codes: y.txt inside the existing
    // Data was "file not found", here it is "path not found".
    EXPECT_EQ(GetFileAttributesA("C:\\Nothing\\y.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA("C:\\Data\\x.txt", GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 5u);
    // A loose check that the time was filled in: the high half reaches 1 about seven minutes after
    // the start of 1601.
    EXPECT_GT(data.ftLastWriteTime.dwHighDateTime, 0u);

    // Read-only: DeleteFile refuses, as on Windows, until the attribute goes.
    ASSERT_TRUE(SetFileAttributesA("C:\\Data\\x.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA("C:\\Data\\x.txt") & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(DeleteFileA("C:\\Data\\x.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // NORMAL clears the read-only state, which the successful delete below needs.
    ASSERT_TRUE(SetFileAttributesA("C:\\Data\\x.txt", FILE_ATTRIBUTE_NORMAL));
    // Tried while x.txt is still inside; the same call succeeds at the end, once the folder is
    // empty, even with a trailing backslash.
    EXPECT_FALSE(RemoveDirectoryA("C:\\Data"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_TRUE(DeleteFileA("C:\\Data\\x.txt"));
    EXPECT_FALSE(DeleteFileA("C:\\Data\\x.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(RemoveDirectoryA("C:\\Data\\"));
}

TEST_F(Files, CopyAndMove) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Мои файлы", nullptr));
    zyvtest::WriteFile(c_ + "/Мои файлы/a b.txt", "content");
    // TRUE forbids overwriting an existing target.
    ASSERT_TRUE(CopyFileA("C:\\Мои файлы\\a b.txt", "C:\\Мои файлы\\копия.txt", TRUE));
    EXPECT_EQ(zyvtest::ReadFile(c_ + "/Мои файлы/копия.txt"), "content");
    // The source now differs from the copy, so the target's content shows whether a copy took
    // place: still "content" after the refused call, "changed" after the permitted one.
    zyvtest::WriteFile(c_ + "/Мои файлы/a b.txt", "changed");
    EXPECT_FALSE(CopyFileA("C:\\Мои файлы\\a b.txt", "C:\\Мои файлы\\копия.txt", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(zyvtest::ReadFile(c_ + "/Мои файлы/копия.txt"), "content");
    ASSERT_TRUE(CopyFileA("C:\\Мои файлы\\a b.txt", "C:\\Мои файлы\\копия.txt", FALSE));
    EXPECT_EQ(zyvtest::ReadFile(c_ + "/Мои файлы/копия.txt"), "changed");
    EXPECT_FALSE(CopyFileA("C:\\Мои файлы\\none.txt", "C:\\x.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Copying a file onto itself must fail, even with overwriting allowed.
    EXPECT_FALSE(CopyFileA("C:\\Мои файлы\\a b.txt", "C:\\Мои файлы\\a b.txt", FALSE));

    // A plain move does not replace a target, and reports a different code than the refused copy
    // above.
    EXPECT_FALSE(MoveFileA("C:\\Мои файлы\\a b.txt", "C:\\Мои файлы\\копия.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(MoveFileExA("C:\\Мои файлы\\a b.txt", "C:\\Мои файлы\\копия.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetFileAttributesA("C:\\Мои файлы\\a b.txt"), INVALID_FILE_ATTRIBUTES);
    // Moving a folder takes its contents along, so the file is read under the new name.
    ASSERT_TRUE(MoveFileA("C:\\Мои файлы", "C:\\Renamed"));
    EXPECT_EQ(zyvtest::ReadFile(c_ + "/Renamed/копия.txt"), "changed");
}

TEST_F(Files, SearchSortsAndMatchesWithoutCase) {
    ASSERT_TRUE(CreateDirectoryA("C:\\s", nullptr));
    // Created out of order and in mixed case, so that sorted results cannot come from the order of
    // creation.
    for (const char* n : {"b.LOG", "a.log", "Copy of a.log", "noext", "c.txt", "Журнал.log"})
        zyvtest::WriteFile(c_ + "/s/" + n, "x");
    ASSERT_TRUE(CreateDirectoryA("C:\\s\\sub", nullptr));
    // "*.*" also matches names without a dot, such as noext and sub. Sorting ignores case: c.txt
    // comes before "Copy of a.log" because '.' is less than 'o', whereas by plain bytes the
    // capital C would come first.
    EXPECT_EQ(Names("C:\\s\\*.*"), (std::vector<std::string>{".", "..", "a.log", "b.LOG", "c.txt", "Copy of a.log",
                                                             "noext", "sub", "Журнал.log"}));
    EXPECT_EQ(Names("C:\\s\\*.log"), (std::vector<std::string>{"a.log", "b.LOG", "Copy of a.log", "Журнал.log"}));
    EXPECT_EQ(Names("C:\\s\\?.txt"), (std::vector<std::string>{"c.txt"}));
    EXPECT_EQ(Names("C:\\s\\noext"), (std::vector<std::string>{"noext"}));
    // Without a wildcard the search finds the folder itself, not what it contains.
    EXPECT_EQ(Names("C:\\s\\sub"), (std::vector<std::string>{"sub"}));
    WIN32_FIND_DATAA d;
    // An existing folder without a match and a missing folder are told apart by their codes.
    EXPECT_EQ(FindFirstFileA("C:\\s\\*.doc", &d), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA("C:\\none\\*.*", &d), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    HANDLE h = FindFirstFileA("C:\\s\\sub", &d);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));  // closed twice
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, NamesAndEnvironment) {
    setenv("ZYV_TEST_VAR", "value", 1);
    char buf[MAX_PATH];
    // Unknown names keep their percent signs, and so does the last one, which has no partner. The
    // returned size includes the terminator.
    DWORD need = ExpandEnvironmentStringsA("a%ZYV_TEST_VAR%b%NOT_SET_ANYWHERE%c%", buf, sizeof(buf));
    EXPECT_STREQ(buf, "avalueb%NOT_SET_ANYWHERE%c%");
    EXPECT_EQ(need, std::strlen(buf) + 1);
    // "value" plus terminator needs 6 bytes and 3 are offered.
    EXPECT_EQ(ExpandEnvironmentStringsA("%ZYV_TEST_VAR%", buf, 3), 6u);  // too small: size needed

    char full[MAX_PATH];
    LPSTR part = nullptr;
    // Neither folder exists, so ".." is resolved on the text alone. part points into full, at the
    // last component.
    ASSERT_GT(GetFullPathNameA("C:\\a\\..\\b\\f.txt", sizeof(full), full, &part), 0u);
    EXPECT_STREQ(full, "C:\\b\\f.txt");
    EXPECT_STREQ(part, "f.txt");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    ASSERT_GT(GetFullPathNameA("x\\..\\y", sizeof(full), full, nullptr), 0u);
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof(cwd), cwd);
    // A relative name is resolved against the current directory, giving a result with a forward
    // slash.
    EXPECT_EQ(std::string(full), std::string(cwd) + "/y");

    DWORD n = GetTempPathA(sizeof(buf), buf);
    EXPECT_EQ(std::string(buf, n), root() + "/run/tmp/");
    char tmp[MAX_PATH];
    // Zero asks the call to pick a free name and create the file, so the second call below must
    // settle on another one.
    UINT u1 = GetTempFileNameA(buf, "zyvtest", 0, tmp);
    ASSERT_NE(u1, 0u);
    std::string first = tmp;
    EXPECT_NE(GetFileAttributesA(tmp), INVALID_FILE_ATTRIBUTES);  // created
    EXPECT_NE(first.find("/zyv"), std::string::npos);
    ASSERT_NE(GetTempFileNameA(buf, "zyv", 0, tmp), 0u);
    EXPECT_NE(first, std::string(tmp));

    char exe[MAX_PATH];
    DWORD len = GetModuleFileNameA(nullptr, exe, sizeof(exe));
    ASSERT_GT(len, 0u);
    // rfind with position 0 matches at the start alone, so this checks that the file name begins
    // with "test_".
    EXPECT_EQ(std::string(exe).substr(std::string(exe).rfind('/') + 1).rfind("test_", 0), 0u);
    // Cut to three characters and a terminator; the return value is the buffer size, which signals
    // the cut along with the error code.
    EXPECT_EQ(GetModuleFileNameA(nullptr, exe, 4), 4u);  // cut to fit
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::strlen(exe), 3u);
    char lib[MAX_PATH];
    auto fn = &CopyFileA;  // an address inside the library that holds the calls
    void* inLibrary = nullptr;
    // The bytes are copied because a cast from a function pointer to void* is only conditionally
    // supported in C++.
    std::memcpy(&inLibrary, &fn, sizeof(inLibrary));
    ASSERT_GT(GetModuleFileNameA(zyv::ModuleOfAddress(inLibrary), lib, sizeof(lib)), 0u);
    EXPECT_NE(std::string(lib).find("ZyvWin"), std::string::npos) << lib;
}

}  // namespace

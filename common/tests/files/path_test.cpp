/*
 * Checks CPath and the free functions of nsPath, mostly with tables of inputs and expected texts.
 * A path is cleaned when it is built from text, unless the second constructor argument is 0, and
 * the tests of changes then run several calls on one object, each starting from what the last one
 * left. The tests up to the registry ones need no files; those use the root fixture for registry
 * values and real folders.
 */
#include "zyvcommon/Path.h"

#include "temp_root.h"

#include <gtest/gtest.h>

#include <cstdlib>

using nsPath::CPath;

namespace {

TEST(Path, AssignmentCleansTheText) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  \"C:\\Data\\x.txt\"  ", "C:\\Data\\x.txt"},
        {"\"  C:\\a b\\x  \"", "C:\\a b\\x"},
        {"\\\\?\\C:\\x", "C:\\x"},
        {"\\\\?\\UNC\\srv\\share\\f", "\\\\srv\\share\\f"},
        {"\\\\?\\Volume{1234}\\", "\\\\?\\Volume{1234}\\"},
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
        {"\"", ""},
        {"/opt/talvora/bin/../lib", "/opt/talvora/lib"},
    };
    for (const auto& c : cases) EXPECT_STREQ(CPath(c.in), c.out) << c.in;
    setenv("WINDIR", "C:\\Windows", 1);
    EXPECT_STREQ(CPath("%WINDIR%\\System32\\..\\notepad.exe"), "C:\\Windows\\notepad.exe");
    // Copying and assigning an object keep the text as it is.
    CPath raw("x", 0);
    CPath quoted("\"a\"", 0);
    EXPECT_STREQ(quoted, "\"a\"");
    raw = quoted;
    EXPECT_STREQ(raw, "\"a\"");
    EXPECT_STREQ(CPath(L"C:\\Журнал"), "C:\\Журнал");
}

TEST(Path, Parts) {
    EXPECT_EQ(CPath("C:\\dir\\").GetName(), "");
    EXPECT_EQ(CPath("C:\\dir\\f.txt").GetName(), "f.txt");
    EXPECT_EQ(CPath("C:\\f").GetExtension(), "");
    EXPECT_EQ(CPath("C:\\f.tar.gz").GetExtension(), "gz");
    EXPECT_EQ(CPath("C:\\f.tar.gz").GetTitle(), "f.tar");
    // GetPath keeps the closing separator; with false it also leaves out the root.
    EXPECT_STREQ(CPath("C:\\dir\\f.txt").GetPath(), "C:\\dir\\");
    EXPECT_STREQ(CPath("C:\\dir\\f.txt").GetPath(false), "dir\\");
    EXPECT_EQ(CPath("C:\\dir\\f.txt").ShellGetRoot(), "C:\\");
    EXPECT_EQ(CPath("rel\\f.txt").ShellGetRoot(), "");
    EXPECT_EQ(CPath("/opt/talvora/Talvora").GetName(), "Talvora");
    // GetStr returns a changed text according to its flag. The quotes appear because the path
    // contains a blank.
    EXPECT_EQ(CPath("C:\\a b\\x").GetStr(nsPath::StrQuoteSpaces), "\"C:\\a b\\x\"");
    EXPECT_EQ(CPath("C:\\a\\x").GetStr(nsPath::StrForwardSlashes), "C:/a/x");
    EXPECT_EQ(CPath("C:\\d").GetDriveLetter(), 'C');
    EXPECT_EQ(CPath("\\d").GetDriveLetter(), 0);
    // Built with 0 so that cleaning cannot touch the dots.
    EXPECT_TRUE(CPath(".", 0).IsDot());
    EXPECT_TRUE(CPath("..", 0).IsDotty());
}

TEST(Path, RootTypes) {
    struct Case {
        const char* path;
        bool greedy;
        nsPath::ERootType type;
        int length;
    } cases[] = {
        {"\\\\srv\\share\\dir", true, nsPath::RootServerShare, 12},
        {"\\\\srv\\share\\dir", false, nsPath::RootServerOfShare, 5},
        {"\\\\srv\\share", true, nsPath::RootServerShare, 11},
        {"\\\\srv", true, nsPath::RootServer, 5},
        {"\\\\srv\\", true, nsPath::RootServer, 6},
        {"abc://x/y", true, nsPath::RootProtocol, 6},
        {"abc:x", true, nsPath::RootPseudoProtocol, 4},
        {"C:", true, nsPath::RootDriveRelative, 2},
        {"C:\\x", true, nsPath::RootDrive, 3},
        {"\\\\?\\C:\\x", true, nsPath::RootLongPath, 7},
        {"relative\\x", true, nsPath::RootNone, 0},
        {"", true, nsPath::RootNone, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that the length is written even for paths without a root, where 0
        // is expected.
        int len = -1;
        EXPECT_EQ(nsPath::GetRootType(c.path, &len, c.greedy), c.type) << c.path;
        EXPECT_EQ(len, c.length) << c.path;
    }
    nsPath::ERootType t = nsPath::RootNone;
    EXPECT_EQ(CPath("\\\\srv\\share\\dir", 0).GetRoot(&t), "\\\\srv\\share\\");
    EXPECT_EQ(t, nsPath::RootServerShare);
}

TEST(Path, SplitRoot) {
    struct Case {
        const char* path;
        const char* root;
        const char* rest;
    } cases[] = {
        {"C:\\a\\b", "C:\\", "a\\b"},
        {"a\\b\\c", "a", "b\\c"},
        {"\\a", "a", ""},
        {"\\\\srv\\share\\x", "\\\\srv", "share\\x"},
    };
    for (const auto& c : cases) {
        CPath p(c.path, 0);
        // SplitRoot cuts the first part off the object and returns it, so the object must be
        // compared afterwards. A UNC path loses the server alone, and separators at the cut vanish
        // from both halves.
        EXPECT_EQ(p.SplitRoot(), c.root) << c.path;
        EXPECT_STREQ(p, c.rest) << c.path;
    }
}

// These methods change the object and hand it back, so the order of the calls matters: the
// expected texts for dir follow from one another.
TEST(Path, Changes) {
    CPath f("C:\\f");
    EXPECT_STREQ(f.AddExtension("txt", -1), "C:\\f.txt");
    CPath doc("C:\\f.doc");
    // AddExtension leaves an extension that is already there; RenameExtension replaces it and
    // takes the new one with or without its dot.
    EXPECT_STREQ(doc.AddExtension("txt", -1), "C:\\f.doc");
    EXPECT_STREQ(doc.RenameExtension("txt"), "C:\\f.txt");
    EXPECT_STREQ(doc.RenameExtension(".bak"), "C:\\f.bak");
    CPath bare("C:\\g");
    EXPECT_STREQ(bare.AddExtension(nullptr, 0), "C:\\g.");
    CPath dir("C:\\a");
    EXPECT_STREQ(dir.Append("b"), "C:\\a\\b");
    // Without a name, Append adds just the separator.
    EXPECT_STREQ(dir.Append(nullptr), "C:\\a\\b\\");
    EXPECT_STREQ(dir.RemoveBackslash(), "C:\\a\\b");
    EXPECT_STREQ(dir.RemoveFileSpec(), "C:\\a");
    CPath root("C:\\");
    // The separator of a root stays, since C: without it means the current folder of that drive.
    EXPECT_STREQ(root.RemoveBackslash(), "C:\\");

    CPath inBase("C:\\Base\\Sub\\f.txt");
    // The base matches without regard to case. MakeRelative then fails on the path that is already
    // relative, as MakeAbsolute further down fails on one that is already absolute.
    EXPECT_TRUE(inBase.MakeRelative(CPath("c:\\base")));
    EXPECT_STREQ(inBase, "Sub\\f.txt");
    EXPECT_FALSE(inBase.MakeRelative(CPath("C:\\Other")));
    EXPECT_TRUE(inBase.MakeAbsolute(CPath("D:\\x")));
    EXPECT_STREQ(inBase, "D:\\x\\Sub\\f.txt");
    EXPECT_FALSE(inBase.MakeAbsolute(CPath("E:\\")));

    // C:\a\b counts as a folder here: one step up reaches C:\a, from where c\f.txt follows.
    EXPECT_STREQ(CPath("C:\\a\\b").RelativePathTo("C:\\a\\c\\f.txt", true), "..\\c\\f.txt");
    EXPECT_STREQ(CPath("C:\\a\\b").RelativePathTo(nullptr, true), "");
    EXPECT_STREQ(CPath("C:\\a\\b\\x").GetCommonPrefix("C:\\a\\c"), "C:\\a");

    EXPECT_EQ(CPath::AddBackSlash("", 0), "");
    // The second argument picks the separator, 1 for "/" and 0 for "\". Empty text stays empty, as
    // a lone separator would turn it into a root.
    EXPECT_EQ(CPath::AddBackSlash("C:\\x", 1), "C:\\x/");
    EXPECT_EQ(CPath::AddBackSlash("C:\\x\\", 0), "C:\\x\\");
    EXPECT_EQ(CPath::RemoveBackSlash("C:\\x\\"), "C:\\x");
}

// In this check a blank, a colon, a tab or a closing dot makes a name invalid, while "." and ".."
// pass. ReplaceInvalid puts one character for each bad one, so "a:b?." becomes "a_b__".
TEST(Path, ValidityAndReplacement) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"my file.txt", false}, {"name.", false}, {"..", true},   {".", true},
                 {"ok.txt", true},       {"", false},      {"a:b", false}, {"Журнал.log", true},
                 {"tab\there", false}};
    for (const auto& c : cases) EXPECT_EQ(CPath(c.name, 0).IsValid(), c.valid) << c.name;
    EXPECT_EQ(nsPath::ReplaceInvalid("a:b?.", '_'), "a_b__");
    EXPECT_EQ(nsPath::ReplaceInvalid("..", '_'), "..");
    EXPECT_EQ(nsPath::ReplaceInvalid("my file", '-'), "my-file");
}

TEST(Path, ArgumentsIconsAndRoots) {
    CString args;
    CPath exe = nsPath::SplitArgs("\"C:\\Program Files\\a.exe\" -x -y", &args);
    EXPECT_STREQ(exe, "C:\\Program Files\\a.exe");
    EXPECT_EQ(args, "-x -y");
    int index = -1;
    EXPECT_STREQ(nsPath::SplitIconLocation("C:\\x\\app.exe,3", &index), "C:\\x\\app.exe");
    EXPECT_EQ(index, 3);
    // Drives are counted from 0 for A, so 2 is C.
    EXPECT_STREQ(nsPath::BuildRoot(2), "C:\\");
    EXPECT_EQ(nsPath::GetDriveLetter("d:\\x"), 'D');
    // The cast picks the overload for text; a null text has no drive letter.
    EXPECT_EQ(nsPath::GetDriveLetter(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(nsPath::GetDriveLetter('7'), 0);
    CString t = "  x  ";
    EXPECT_EQ(nsPath::Trim(t), "x");
    EXPECT_EQ(nsPath::GetLastChar(CString("ab\\")), '\\');
    EXPECT_EQ(nsPath::GetFirstChar(CString()), 0);
}

// The APPDATA folder lies inside USERPROFILE, so both roots fit the first path. APPDATA has to be
// tried first, or the result would begin with %USERPROFILE%\AppData. Case is ignored, and an unset
// variable gives false.
TEST(Path, EnvironmentUnexpansionTriesTheRootsInOrder) {
    setenv("APPDATA", "C:\\Users\\op\\AppData\\Roaming", 1);
    setenv("USERPROFILE", "C:\\Users\\op", 1);
    CPath p("C:\\users\\OP\\AppData\\Roaming\\Talvora\\x.ini", 0);
    EXPECT_TRUE(p.EnvUnexpandDefaultRoots());
    EXPECT_STREQ(p, "%APPDATA%\\Talvora\\x.ini");
    CPath q("C:\\Users\\op\\Desktop", 0);
    EXPECT_TRUE(q.EnvUnexpandDefaultRoots());
    EXPECT_STREQ(q, "%USERPROFILE%\\Desktop");
    CPath r("D:\\x", 0);
    EXPECT_FALSE(r.EnvUnexpandRoot("USERPROFILE"));
    EXPECT_FALSE(r.EnvUnexpandRoot("ZYV_NOT_SET_ANYWHERE"));
}

class PathRegistry : public zyvtest::RootFixture {};

TEST_F(PathRegistry, ToAndFromRegistry) {
    setenv("APPDATA", "C:\\Users\\op\\AppData\\Roaming", 1);
    CPath p("C:\\Users\\op\\AppData\\Roaming\\Talvora\\data");
    // With true the variable's name is stored in place of its value, which is why the type must be
    // REG_EXPAND_SZ. FromRegistry expands it again and returns the original path.
    ASSERT_EQ(p.ToRegistry(HKEY_CURRENT_USER, "Software\\Zyvora", "Data", true), ERROR_SUCCESS);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zyvora", 0, KEY_READ, &k), ERROR_SUCCESS);
    char buf[256];
    DWORD size = sizeof(buf), type = 0;
    ASSERT_EQ(RegQueryValueExA(k, "Data", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_STREQ(buf, "%APPDATA%\\Talvora\\data");
    RegCloseKey(k);
    EXPECT_STREQ(nsPath::FromRegistry(HKEY_CURRENT_USER, "Software\\Zyvora", "Data"), (const char*)p);

    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Zyvora", &k), ERROR_SUCCESS);
    DWORD number = 1;
    RegSetValueExA(k, "Number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4);
    std::string longText(300, 'x');
    // 303 characters, more than the 260 of MAX_PATH, so a read into a buffer of that size would
    // not return the whole text.
    longText = "C:\\" + longText;
    RegSetValueExA(k, "Long", 0, REG_SZ, reinterpret_cast<const BYTE*>(longText.c_str()),
                   static_cast<DWORD>(longText.size() + 1));
    RegCloseKey(k);
    EXPECT_STREQ(nsPath::FromRegistry(HKEY_CURRENT_USER, "Software\\Zyvora", "Number"), "");
    // An empty result alone does not tell the reason: the last error separates a value of the
    // wrong type from a missing key, and must be read before another call can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(std::string(nsPath::FromRegistry(HKEY_CURRENT_USER, "Software\\Zyvora", "Long")), longText);
    EXPECT_STREQ(nsPath::FromRegistry(HKEY_CURRENT_USER, "Software\\None", "x"), "");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(PathRegistry, FileSystemQueries) {
    std::string dir = root() + "/data dir";
    ASSERT_TRUE(zyvtest::MakeDir(dir));
    zyvtest::WriteFile(dir + "/x.txt", "abc");
    CPath file((dir + "/x.txt").c_str());
    EXPECT_TRUE(file.Exists());
    EXPECT_FALSE(file.IsDirectory());
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(file.GetAttributes(data));
    EXPECT_EQ(data.nFileSizeLow, 3u);
    EXPECT_TRUE(CPath(dir.c_str()).IsDirectory());
    EXPECT_FALSE(CPath((dir + "/none").c_str()).Exists());
    CPath self = nsPath::GetModuleFileNameA(nullptr);
    EXPECT_TRUE(self.Exists());
    // Relies on the test program being named with the prefix "test_".
    EXPECT_EQ(self.GetName().Left(5), "test_");
    EXPECT_FALSE(nsPath::GetCurrentDirectoryA().IsRelative());
    CPath rel("x\\y", 0);
    rel.MakeFullPath();
    EXPECT_FALSE(rel.IsRelative());
}

}  // namespace

/*
 * Checks Win32 path helpers on both backslash paths and native slash paths. The string tests run
 * from tables and single calls, and a failing row prints its own input. InPlace stands between the
 * rewriting functions and their table, handing each a writable copy so that a literal is never
 * changed. The on-disk test uses the isolation-root fixture and first makes the directory, file
 * and registry key that its later queries look up.
 */
#include "win/files.h"
#include "win/registry.h"
#include "win/shlwapi.h"

#include "root_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Applies an in-place path function to a copy of `in`.
template <class F>
std::string InPlace(const char* in, F f) {
    // The functions get no buffer size and some lengthen the text, so the copy has MAX_PATH bytes
    // instead of the input's length; the input and its terminator must fit too.
    char buf[MAX_PATH];
    std::strcpy(buf, in);
    f(buf);
    return buf;
}

TEST(PathStrings, SplittingFunctionsOnWindowsAndNativePaths) {
    struct Case {
        const char* path;
        const char* fileName;
        // A dot counts only in the last component and only when no blank follows it: C:\my
        // dir.x\file has no extension, and C:\f.tar.gz has just .gz.
        const char* extension;
        const char* afterRoot;  // nullptr: no root
    } cases[] = {
        {"C:\\dir\\file.txt", "file.txt", ".txt", "dir\\file.txt"},
        {"C:\\dir\\", "dir\\", "", "dir\\"},
        {"C:\\f.tar.gz", "f.tar.gz", ".gz", "f.tar.gz"},
        {"C:\\my dir.x\\file", "file", "", "my dir.x\\file"},
        {"\\\\srv\\share\\dir\\f", "f", "", "dir\\f"},
        {"\\\\srv", "srv", "", ""},
        {"C:", "C:", "", nullptr},
        {"a\\b", "b", "", nullptr},
        {"/opt/talvora/bin/Talvora", "Talvora", "", "opt/talvora/bin/Talvora"},
        {"name. with blank", "name. with blank", "", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(PathFindFileNameA(c.path), c.fileName) << c.path;
        EXPECT_STREQ(PathFindExtensionA(c.path), c.extension) << c.path;
        // An empty afterRoot is not null, so \\srv takes the first branch: it is a root with
        // nothing behind it. C: has no separator after the drive, is no root, and expects a null
        // pointer.
        if (c.afterRoot) {
            EXPECT_STREQ(PathSkipRootA(c.path), c.afterRoot) << c.path;
        } else EXPECT_EQ(PathSkipRootA(c.path), nullptr) << c.path;
    }
}

TEST(PathStrings, ChangingFunctions) {
    struct Case {
        const char* in;
        // A plain function pointer, so the lambdas in the rows cannot capture; an extra argument
        // such as .txt is written into an inner lambda that takes the buffer alone.
        std::string (*op)(const char*);
        const char* out;
    } cases[] = {
        {"C:\\a", [](const char* p) { return InPlace(p, PathAddBackslashA); }, "C:\\a\\"},
        {"/opt/a", [](const char* p) { return InPlace(p, PathAddBackslashA); }, "/opt/a/"},
        {"", [](const char* p) { return InPlace(p, PathAddBackslashA); }, ""},
        {"C:\\a\\", [](const char* p) { return InPlace(p, PathRemoveBackslashA); }, "C:\\a"},
        {"C:\\", [](const char* p) { return InPlace(p, PathRemoveBackslashA); }, "C:\\"},
        {"C:\\a\\b.txt", [](const char* p) { return InPlace(p, PathRemoveFileSpecA); }, "C:\\a"},
        {"C:\\a", [](const char* p) { return InPlace(p, PathRemoveFileSpecA); }, "C:\\"},
        {"C:\\", [](const char* p) { return InPlace(p, PathRemoveFileSpecA); }, "C:\\"},
        {"\\a", [](const char* p) { return InPlace(p, PathRemoveFileSpecA); }, "\\"},
        {"/opt/x", [](const char* p) { return InPlace(p, PathRemoveFileSpecA); }, "/opt"},
        {"/x", [](const char* p) { return InPlace(p, PathRemoveFileSpecA); }, "/"},
        {"C:\\f.doc", [](const char* p) { return InPlace(p, PathRemoveExtensionA); }, "C:\\f"},
        {"C:\\f.doc", [](const char* p) { return InPlace(p, [](char* b) { PathRenameExtensionA(b, ".txt"); }); },
         "C:\\f.txt"},
        {"C:\\f", [](const char* p) { return InPlace(p, [](char* b) { PathAddExtensionA(b, ".txt"); }); }, "C:\\f.txt"},
        {"C:\\f.doc", [](const char* p) { return InPlace(p, [](char* b) { PathAddExtensionA(b, ".txt"); }); },
         "C:\\f.doc"},
        {"C:\\a", [](const char* p) { return InPlace(p, [](char* b) { PathAppendA(b, "b\\c"); }); }, "C:\\a\\b\\c"},
        {"C:\\a", [](const char* p) { return InPlace(p, [](char* b) { PathAppendA(b, "\\b"); }); }, "C:\\a\\b"},
        {"C:\\a\\b", [](const char* p) { return InPlace(p, [](char* b) { PathAppendA(b, "..\\c"); }); }, "C:\\a\\c"},
        {"/opt/a", [](const char* p) { return InPlace(p, [](char* b) { PathAppendA(b, "f.txt"); }); }, "/opt/a/f.txt"},
        {"my file.txt", [](const char* p) { return InPlace(p, PathQuoteSpacesA); }, "\"my file.txt\""},
        {"\"a b\"", [](const char* p) { return InPlace(p, PathUnquoteSpacesA); }, "a b"},
        {"\"C:\\Program Files\\a.exe\" -x -y", [](const char* p) { return InPlace(p, PathRemoveArgsA); },
         "\"C:\\Program Files\\a.exe\""},
        {"C:\\a.exe -x", [](const char* p) { return InPlace(p, PathRemoveArgsA); }, "C:\\a.exe"},
        {"C:\\WINDOWS\\SYSTEM", [](const char* p) { return InPlace(p, PathMakePrettyA); }, "c:\\windows\\system"},
        {"C:\\Windows", [](const char* p) { return InPlace(p, PathMakePrettyA); }, "C:\\Windows"},
        {"C:\\dir\\f.txt", [](const char* p) { return InPlace(p, PathStripPathA); }, "f.txt"},
        {"  a b  ", [](const char* p) { return InPlace(p, PathRemoveBlanksA); }, "a b"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.op(c.in), c.out) << c.in;
}

// Single dots vanish and .. removes the component before it: in
// A:\name_1\name_2\.\name_3\..\name_4 it cancels name_3, leaving A:\name_1\name_2\name_4. At a
// root nothing is left to remove, so C:\.. becomes the bare root.
TEST(PathStrings, Canonicalize) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"A:\\name_1\\.\\name_2\\..\\name_3", "A:\\name_1\\name_3"},
        {"A:\\name_1\\..\\name_2\\.\\name_3", "A:\\name_2\\name_3"},
        {"A:\\name_1\\name_2\\.\\name_3\\..\\name_4", "A:\\name_1\\name_2\\name_4"},
        {"A:\\name_1\\.\\name_2\\.\\name_3\\..\\name_4\\..", "A:\\name_1\\name_2"},
        {"C:\\..", "C:\\"},
        {"C:\\a\\", "C:\\a\\"},
        {"\\\\srv\\share\\a\\..\\b", "\\\\srv\\share\\b"},
        {"/opt/x/../y/./z", "/opt/y/z"},
    };
    for (const auto& c : cases) {
        char buf[MAX_PATH];
        ASSERT_TRUE(PathCanonicalizeA(buf, c.in)) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(PathStrings, Queries) {
    EXPECT_TRUE(PathIsRelativeA("a\\b"));
    EXPECT_FALSE(PathIsRelativeA("C:\\a"));
    EXPECT_FALSE(PathIsRelativeA("\\a"));
    EXPECT_FALSE(PathIsRelativeA("/opt"));
    for (const char* root : {"C:\\", "\\", "/", "\\\\srv", "\\\\srv\\share", "\\\\srv\\share\\"})
        EXPECT_TRUE(PathIsRootA(root)) << root;
    for (const char* notRoot : {"C:", "C:\\a", "\\\\srv\\share\\x", "a"}) EXPECT_FALSE(PathIsRootA(notRoot)) << notRoot;
    EXPECT_TRUE(PathIsUNCA("\\\\srv\\share"));
    EXPECT_TRUE(PathIsUNCServerA("\\\\srv"));
    EXPECT_FALSE(PathIsUNCServerA("\\\\srv\\share"));
    EXPECT_TRUE(PathIsUNCServerShareA("\\\\srv\\share"));
    EXPECT_FALSE(PathIsUNCServerShareA("\\\\srv\\share\\x"));
    EXPECT_TRUE(PathIsURLA("http://x/y"));
    EXPECT_FALSE(PathIsURLA("C:\\x"));
    EXPECT_TRUE(PathIsFileSpecA("a.txt"));
    EXPECT_FALSE(PathIsFileSpecA("d\\a.txt"));
    // Drives count from zero, so c: is 2, and -1 means that the path names no drive.
    EXPECT_EQ(PathGetDriveNumberA("c:\\x"), 2);
    EXPECT_EQ(PathGetDriveNumberA("/x"), -1);
    char root[4];
    EXPECT_STREQ(PathBuildRootA(root, 2), "C:\\");
    EXPECT_TRUE(PathIsSameRootA("C:\\a", "c:\\b"));
    EXPECT_FALSE(PathIsSameRootA("C:\\a", "D:\\a"));
    char pre[MAX_PATH];
    // Case is ignored in the comparison, yet pre is spelled as in the first path. C:\a\b has 6
    // characters, without the separator that follows; when only the drive matches, the separator
    // belongs to the root and the count is 3.
    EXPECT_EQ(PathCommonPrefixA("C:\\a\\b\\x", "c:\\A\\b\\y", pre), 6);
    EXPECT_STREQ(pre, "C:\\a\\b");
    EXPECT_EQ(PathCommonPrefixA("C:\\a", "C:\\b", pre), 3);
    EXPECT_STREQ(pre, "C:\\");
    EXPECT_TRUE(PathIsPrefixA("C:\\a", "C:\\a\\b"));
    EXPECT_FALSE(PathIsPrefixA("C:\\ab", "C:\\a\\b"));
    EXPECT_TRUE(PathMatchSpecA("REPORT.LOG", "*.txt; *.log"));
    EXPECT_TRUE(PathMatchSpecA("noext", "*.*"));
    EXPECT_FALSE(PathMatchSpecA("a.txt", "b?.txt"));
    char icon[MAX_PATH] = "C:\\x\\app.exe,3";
    EXPECT_EQ(PathParseIconLocationA(icon), 3);
    EXPECT_STREQ(icon, "C:\\x\\app.exe");
    char rel[MAX_PATH];
    // The attribute tells whether the starting path is a directory. From the directory C:\a\b one
    // step up leads to C:\a; with 0 the last name is a file and is dropped first, so two files in
    // C:\a give .\g.txt.
    ASSERT_TRUE(PathRelativePathToA(rel, "C:\\a\\b", FILE_ATTRIBUTE_DIRECTORY, "C:\\a\\c\\f.txt", 0));
    EXPECT_STREQ(rel, "..\\c\\f.txt");
    ASSERT_TRUE(PathRelativePathToA(rel, "C:\\a\\f.txt", 0, "C:\\a\\g.txt", 0));
    EXPECT_STREQ(rel, ".\\g.txt");
    EXPECT_FALSE(PathRelativePathToA(rel, "C:\\a", FILE_ATTRIBUTE_DIRECTORY, "D:\\a", 0));
    char compact[MAX_PATH];
    // The limit of 20 counts the terminator, which leaves 19 characters. The last 9 are \file.txt,
    // because the folders are shortened before the name.
    ASSERT_TRUE(PathCompactPathExA(compact, "C:\\very\\long\\folder\\name\\file.txt", 20, 0));
    EXPECT_EQ(std::strlen(compact), 19u);
    EXPECT_EQ(std::string(compact).substr(std::strlen(compact) - 9), "\\file.txt");
    EXPECT_NE(std::strstr(compact, "..."), nullptr);
}

class PathOnDisk : public zyvtest::RootFixture {};

TEST_F(PathOnDisk, FileSystemQueriesAndContentType) {
    std::string dir = root() + "/d";
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    zyvtest::WriteFile(dir + "/f.txt", "x");
    EXPECT_TRUE(PathFileExistsA((dir + "\\f.txt").c_str()));
    EXPECT_FALSE(PathFileExistsA((dir + "\\g.txt").c_str()));
    EXPECT_TRUE(PathIsDirectoryA(dir.c_str()));
    EXPECT_FALSE(PathIsDirectoryA((dir + "/f.txt").c_str()));
    EXPECT_FALSE(PathIsDirectoryEmptyA(dir.c_str()));
    // Asked before, between and after the two changes, so a query with a constant answer would
    // fail.
    EXPECT_FALSE(PathIsSystemFolderA(dir.c_str(), 0));
    EXPECT_TRUE(PathMakeSystemFolderA(dir.c_str()));
    EXPECT_TRUE(PathIsSystemFolderA(dir.c_str(), 0));
    EXPECT_TRUE(PathUnmakeSystemFolderA(dir.c_str()));
    EXPECT_FALSE(PathIsSystemFolderA(dir.c_str(), 0));

    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, ".jpg", &k), ERROR_SUCCESS);
    // The 11 bytes are the 10 characters of image/jpeg and the terminator.
    RegSetValueExA(k, "Content Type", 0, REG_SZ, reinterpret_cast<const BYTE*>("image/jpeg"), 11);
    RegCloseKey(k);
    EXPECT_TRUE(PathIsContentTypeA("C:\\snap.JPG", "IMAGE/JPEG"));
    EXPECT_FALSE(PathIsContentTypeA("C:\\snap.jpg", "image/png"));
    EXPECT_FALSE(PathIsContentTypeA("C:\\snap.bmp", "image/jpeg"));

    char file[MAX_PATH] = "f.txt";
    // The list ends at the null pointer. The root comes first but has f.txt only in its
    // subdirectory, so the search must go on to the second entry; file is then overwritten with
    // the full path.
    const char* dirs[] = {root().c_str(), dir.c_str(), nullptr};
    ASSERT_TRUE(PathFindOnPathA(file, dirs));
    EXPECT_EQ(std::string(file), dir + "/f.txt");
}

}  // namespace

/*
 * Exercises CFileOperation and CFileFinder on real folders that stand in for drive C:. The fixture
 * writes a drive map sending C: to a folder under the test's own root, so a test builds its tree
 * with Windows paths through N, File and Dir, runs the operation, and then looks at the native
 * side for the result. Operation tests compare the return value with the error text or code and
 * with what is left on disk. Finder tests collect paths in a result list and empty it with
 * RemoveAll between searches, so that a count covers one search.
 */
#include "zyvcommon/FileOperation.h"

#include "temp_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

// Every test works on drive C:, a fresh folder of its own root.
class FileOps : public zyvtest::RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        c_ = root() + "/c";
        ASSERT_TRUE(zyvtest::MakeDir(c_));
        // The map line holds the drive, its kind and the native folder, separated by tabs. It has
        // to be in place before the first call of N, which turns C: paths into native ones through
        // it.
        zyvtest::WriteFile(zyv::DriveMapPath(), "C:\tfixed\t" + c_ + "\n");
    }
    // Native path of a C: path.
    std::string N(const std::string& p) {
        std::string n;
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
        // failed translation the test therefore goes on with whatever n holds.
        EXPECT_TRUE(zyv::NativePath(p.c_str(), n));
        return n;
    }
    void File(const std::string& p, const std::string& content = "x") { zyvtest::WriteFile(N(p), content); }
    // A failed ASSERT here leaves this helper, not the calling test, so the test runs on with the
    // failure recorded.
    void Dir(const std::string& p) { ASSERT_TRUE(zyvtest::MakeDir(N(p))); }
    bool Exists(const std::string& p) {
        std::error_code ec;
        // With the error_code argument a path that cannot be examined counts as absent instead of
        // ending the test with an exception.
        return std::filesystem::exists(N(p), ec);
    }
    std::string c_;
};

// CheckPath gives 2 for a folder, 1 for a file and 0 for a missing entry, also when the parent is
// missing. Absence is an ordinary answer, so the error text stays "No error".
TEST_F(FileOps, CheckPathTellsFoldersFromFiles) {
    Dir("C:\\a");
    File("C:\\a\\f.txt");
    CFileOperation op;
    EXPECT_EQ(op.CheckPath("C:\\a"), 2);
    EXPECT_EQ(op.CheckPath("C:\\a\\f.txt"), 1);
    EXPECT_EQ(op.CheckPath("C:\\a\\none"), 0);
    EXPECT_EQ(op.CheckPath("C:\\none\\none"), 0);
    EXPECT_EQ(op.GetErrorString(), "No error");
}

TEST_F(FileOps, CopyIntoAFolderNamesCollisionsAsCopies) {
    Dir("C:\\a");
    Dir("C:\\b");
    File("C:\\a\\f.txt", "one");
    CFileOperation op;
    // The names stand in the order in which they get taken: the first copy finds its own name
    // free, the second becomes "Copy of", and numbers start at 1 with the third.
    const char* expected[] = {"f.txt", "Copy of f.txt", "Copy (1) of f.txt", "Copy (2) of f.txt", "Copy (3) of f.txt"};
    for (const char* name : expected) {
        // ASSERT, since a later name in the list is right only if the earlier copies exist.
        ASSERT_TRUE(op.Copy("C:\\a\\f.txt", "C:\\b")) << op.GetErrorString().Str();
        EXPECT_EQ(zyvtest::ReadFile(N(std::string("C:\\b\\") + name)), "one") << name;
    }
    // Overwrite mode replaces the file itself.
    File("C:\\a\\f.txt", "two");
    op.SetOverwriteMode(TRUE);
    ASSERT_TRUE(op.Copy("C:\\a\\f.txt", "C:\\b"));
    EXPECT_EQ(zyvtest::ReadFile(N("C:\\b\\f.txt")), "two");
    // Copy (4) is the name a sixth copy would get, so its absence shows that overwriting made no
    // extra file.
    EXPECT_FALSE(Exists("C:\\b\\Copy (4) of f.txt"));
}

TEST_F(FileOps, CollisionNamesWithBlanksCyrillicAndCopyInsideTheName) {
    // Names that contain "Copy " without being one of our copies get
    // "Copy of " in front; nothing is cut off them.
    Dir("C:\\Мои документы");
    Dir("C:\\Архив");
    // "Copy (x) of y.txt" has no number in its brackets and "Copy (1).txt" lacks " of ", so
    // neither counts as a numbered copy whose number could be raised.
    const char* names[] = {"My Copy notes.txt", "Отчёт за май.doc", "Copy (x) of y.txt", "Copy (1).txt"};
    CFileOperation op;
    for (const char* n : names) {
        // The source holds its own name as content and the target holds "old", which tells
        // afterwards which of the two files ended up where.
        File(std::string("C:\\Мои документы\\") + n, n);
        File(std::string("C:\\Архив\\") + n, "old");
        ASSERT_TRUE(op.Copy(CString("C:\\Мои документы\\") + n, "C:\\Архив")) << n;
        EXPECT_EQ(zyvtest::ReadFile(N(std::string("C:\\Архив\\Copy of ") + n)), n);
        EXPECT_EQ(zyvtest::ReadFile(N(std::string("C:\\Архив\\") + n)), "old");
    }
    // A second collision of a "Copy of" name counts on.
    ASSERT_TRUE(op.Copy("C:\\Мои документы\\My Copy notes.txt", "C:\\Архив"));
    EXPECT_TRUE(Exists("C:\\Архив\\Copy (1) of My Copy notes.txt"));
}

TEST_F(FileOps, CopyFailures) {
    Dir("C:\\a");
    File("C:\\a\\f.txt");
    File("C:\\file.txt");
    CFileOperation op;
    // The target has to exist already: a new file name at the end is not taken as the name for the
    // copy.
    EXPECT_FALSE(op.Copy("C:\\a\\f.txt", "C:\\a\\new.txt"));
    EXPECT_EQ(op.GetErrorString(), "C:\\a\\new.txt not found");
    // The code stays 0 because a missing path is told by the text alone, unlike the failed Rename
    // further down, which carries a system code.
    EXPECT_EQ(op.GetErrorCode(), 0u);
    EXPECT_FALSE(op.Copy("C:\\a\\none.txt", "C:\\a"));
    EXPECT_EQ(op.GetErrorString(), "C:\\a\\none.txt not found");
    EXPECT_FALSE(op.Copy("C:\\a", "C:\\file.txt"));
    EXPECT_EQ(op.GetErrorString(), "Wrong operation");
}

TEST_F(FileOps, CopyOfAFolderIntoItsOwnParentReportsThatNothingWasCopied) {
    Dir("C:\\a\\b");
    File("C:\\a\\b\\f.txt");
    CFileOperation op;
    // The folder already lies in C:\a, so the place for the copy would be the source itself. The
    // call has to fail and say so, not build C:\a\b\b.
    EXPECT_FALSE(op.Copy("C:\\a\\b", "C:\\a"));
    EXPECT_NE(op.GetErrorString().Find("already"), -1);
    EXPECT_FALSE(Exists("C:\\a\\b\\b"));
}

TEST_F(FileOps, CopyOfAFolderIntoItsOwnSubfolderStopsAtTheCopy) {
    Dir("C:\\a\\b");
    File("C:\\a\\top.txt");
    File("C:\\a\\b\\inner.txt");
    CFileOperation op;
    // The target lies inside the source, so the new folder C:\a\b\a turns up within the tree being
    // copied. Expected is one full copy of top.txt and b\inner.txt, without a further "a" nested
    // in the copied b.
    ASSERT_TRUE(op.Copy("C:\\a", "C:\\a\\b")) << op.GetErrorString().Str();
    EXPECT_TRUE(Exists("C:\\a\\b\\a\\top.txt"));
    EXPECT_TRUE(Exists("C:\\a\\b\\a\\b\\inner.txt"));
    EXPECT_FALSE(Exists("C:\\a\\b\\a\\b\\a"));
    // The limit is back to unlimited afterwards: a deep copy goes all the way.
    Dir("C:\\deep\\1\\2\\3");
    File("C:\\deep\\1\\2\\3\\leaf.txt");
    Dir("C:\\target");
    // The same op object is used on purpose: a fresh one could not show a depth limit left over
    // from the copy before.
    ASSERT_TRUE(op.Copy("C:\\deep", "C:\\target"));
    EXPECT_TRUE(Exists("C:\\target\\deep\\1\\2\\3\\leaf.txt"));
}

TEST_F(FileOps, CopyWithUnreadableAttributesFails) {
    // A name longer than the file system allows: its attributes cannot be
    // read for a reason other than absence.
    Dir("C:\\to");
    // 300 characters exceed the 255 bytes that common Linux file systems allow for one name.
    CString tooLong = CString("C:\\") + CString(std::string(300, 'n'));
    CFileOperation op;
    ASSERT_EQ(op.CheckPath(tooLong), -1);
    EXPECT_FALSE(op.Copy(tooLong, "C:\\to"));
    // A nonzero code sets this failure apart from a missing source, which leaves the code at 0.
    // The next call puts the same path on the target side.
    EXPECT_NE(op.GetErrorCode(), 0u);
    EXPECT_FALSE(op.Copy("C:\\to", tooLong));
}

TEST_F(FileOps, FolderCopyAndReplaceOfNativePaths) {
    Dir("C:\\src\\sub");
    File("C:\\src\\a b.txt", "a");
    File("C:\\src\\sub\\Журнал.log", "j");
    Dir("C:\\dst");
    CFileOperation op;
    // Both arguments are native paths here, while Replace and Rename below get the C: form of the
    // same tree.
    ASSERT_TRUE(op.Copy(N("C:\\src").c_str(), N("C:\\dst").c_str())) << op.GetErrorString().Str();
    EXPECT_EQ(zyvtest::ReadFile(N("C:\\dst\\src\\sub\\Журнал.log")), "j");
    Dir("C:\\moved");
    // Replace moves: the tree appears under C:\moved and the source is gone afterwards.
    ASSERT_TRUE(op.Replace("C:\\src", "C:\\moved")) << op.GetErrorString().Str();
    EXPECT_EQ(zyvtest::ReadFile(N("C:\\moved\\src\\a b.txt")), "a");
    EXPECT_FALSE(Exists("C:\\src"));
    ASSERT_TRUE(op.Rename("C:\\moved\\src", "C:\\moved\\renamed"));
    EXPECT_TRUE(Exists("C:\\moved\\renamed\\sub\\Журнал.log"));
    EXPECT_FALSE(op.Rename("C:\\moved\\none", "C:\\moved\\x"));
    EXPECT_EQ(op.GetErrorCode(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(op.GetErrorString().IsEmpty());
}

// One row of the delete table: ask goes to SetAskIfReadOnly, answer is what the scripted message
// box returns, and the other fields are the expected outcome. fileKept stands for both the
// read-only file and the folder above it, as a folder cannot go while a file remains in it.
struct DeleteCase {
    const char* name;
    BOOL ask;
    int answer;  // 0: no prompt expected
    BOOL result;
    bool fileKept;
    BOOL aborted;
};

TEST_F(FileOps, DeleteOfAFolderWithAReadOnlyFile) {
    const DeleteCase cases[] = {
        {"yes", TRUE, IDYES, TRUE, false, FALSE},
        {"no", TRUE, IDNO, FALSE, true, TRUE},          // kept: reported as not deleted
        {"cancel", TRUE, IDCANCEL, FALSE, true, TRUE},  // cancelled: reported too
        {"not asked", FALSE, 0, TRUE, false, FALSE},
    };
    for (const auto& c : cases) {
        // Each round builds the same tree again, so the round before must have left nothing
        // behind, either through the tested Delete or through the cleanup at the end of the loop.
        Dir("C:\\del\\sub");
        File("C:\\del\\sub\\ro.txt");
        File("C:\\del\\plain.txt");
        ASSERT_TRUE(SetFileAttributesA("C:\\del\\sub\\ro.txt", FILE_ATTRIBUTE_READONLY));
        CFileOperation op;
        op.SetAskIfReadOnly(c.ask);
        zyv::MessageBoxScript boxes;
        if (c.answer) boxes.Expect("ro.txt is read olny. Do you want delete it?", c.answer);
        EXPECT_EQ(op.Delete("C:\\del"), c.result) << c.name;
        EXPECT_TRUE(boxes.Done()) << c.name;
        if (c.answer) {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].caption, "Warning");
            EXPECT_EQ(boxes.Boxes()[0].type, static_cast<UINT>(MB_ICONQUESTION | MB_YESNOCANCEL));
        }
        EXPECT_EQ(Exists("C:\\del\\sub\\ro.txt"), c.fileKept) << c.name;
        EXPECT_EQ(Exists("C:\\del"), c.fileKept) << c.name;
        EXPECT_EQ(op.IsAborted(), c.aborted) << c.name;
        if (!c.result) {
            EXPECT_NE(op.GetErrorString(), "No error") << c.name;
        }
        if (c.fileKept) {
            // Taking the attribute off first keeps the cleanup independent of how a new operation
            // treats read-only files. The new object also carries no abort from the tested one.
            SetFileAttributesA("C:\\del\\sub\\ro.txt", FILE_ATTRIBUTE_NORMAL);
            CFileOperation cleanup;
            ASSERT_TRUE(cleanup.Delete("C:\\del"));
        }
    }
}

// The result tells whether the last creation made a folder, not whether the path exists. C:\x\y\z
// gives TRUE when new and FALSE when asked for again, so FALSE alone does not mean that the folder
// is missing.
TEST_F(FileOps, CreatePathMakesEveryLevel) {
    CFileOperation op;
    EXPECT_TRUE(op.CreatePath("C:\\x\\y\\z"));
    EXPECT_TRUE(Exists("C:\\x\\y\\z"));
    EXPECT_FALSE(op.CreatePath("C:\\p\\q\\"));  // the last creation repeats "C:\p\q"
    EXPECT_TRUE(Exists("C:\\p\\q"));
    EXPECT_FALSE(op.CreatePath("C:\\x\\y\\z"));
}

// ---- file finder --------------------------------------------------------------

class Finder : public FileOps {};

TEST_F(Finder, RecursiveSearchListsSubfoldersFirst) {
    Dir("C:\\data\\sub\\deeper");
    File("C:\\data\\top.log");
    File("C:\\data\\top.txt");
    File("C:\\data\\sub\\mid.log");
    File("C:\\data\\sub\\deeper\\low.LOG");
    CFileFinder finder;
    // The mask ignores case, so low.LOG counts as well. The deepest folder comes first in the list
    // and the files of C:\data last.
    EXPECT_EQ(finder.FindFiles("C:\\data", "*.log", TRUE), 3);
    EXPECT_STREQ(finder.GetFilePath(0), "C:\\data\\sub\\deeper\\low.LOG");
    EXPECT_STREQ(finder.GetFilePath(1), "C:\\data\\sub\\mid.log");
    EXPECT_STREQ(finder.GetFilePath(2), "C:\\data\\top.log");
    // An index past the end gives an empty string, and RemoveAt with such an index changes
    // nothing: of three entries, removing 0 and 7 leaves two.
    EXPECT_STREQ(finder.GetFilePath(3), "");
    EXPECT_EQ(finder.FindPathItem("c:\\DATA\\top.log"), 2);
    EXPECT_EQ(finder.FindPathItem("C:\\data\\none"), -1);
    finder.RemoveAt(0);
    finder.RemoveAt(7);
    EXPECT_EQ(finder.GetFileCount(), 2);
    // Folders found by the mask end with a separator.
    finder.RemoveAll();
    EXPECT_EQ(finder.FindPathItem("x"), -1);
    EXPECT_EQ(finder.FindFiles("C:\\data", "s*", FALSE), 1);
    EXPECT_STREQ(finder.GetFilePath(0), "C:\\data\\sub\\");
}

TEST_F(Finder, FiltersAndCallback) {
    Dir("C:\\f");
    File("C:\\f\\small.bin", "12");
    File("C:\\f\\big.bin", std::string(1000, 'z'));
    File("C:\\f\\text.bin", "xxABCxx");
    ASSERT_TRUE(SetFileAttributesA("C:\\f\\small.bin", FILE_ATTRIBUTE_READONLY));
    // Counters filled by the callback, which captures nothing and gets them through the void
    // pointer. They have to live as long as the finder searches, and they run on through the later
    // searches, so they are checked after the first one.
    struct Seen {
        int found = 0, rejected = 0, folders = 0;
    } seen;
    CFileFinder finder;
    finder.SetCallback(
        [](CFileFinder*, DWORD code, void* p) {
            auto* s = static_cast<Seen*>(p);
            if (code == CFileFinder::FindFileFound) ++s->found;
            if (code == CFileFinder::FindFileRejected) ++s->rejected;
            if (code == CFileFinder::FindFolderStart) ++s->folders;
        },
        &seen);
    CFileFinder::CFindOpts opts;
    opts.baseFolder = "C:\\f";
    opts.fileMask = "*.bin";
    opts.options = CFileFinder::FindBySize;
    // The files have 2, 1000 and 7 bytes, so the range 5 to 100 admits text.bin alone and the
    // other two are reported as rejected. The one folder start is the base folder itself.
    opts.minSize = 5;
    opts.maxSize = 100;
    EXPECT_EQ(finder.Find(opts), 1);
    EXPECT_EQ(opts.baseFolder, "C:\\f\\");  // the caller's options keep the separator
    EXPECT_STREQ(finder.GetFilePath(0), "C:\\f\\text.bin");
    EXPECT_EQ(seen.found, 1);
    EXPECT_EQ(seen.rejected, 2);
    EXPECT_EQ(seen.folders, 1);

    finder.RemoveAll();
    // Assigning the option replaces the size filter. minSize still holds 5, yet small.bin with its
    // 2 bytes is found.
    opts.options = CFileFinder::FindByAttributes;
    opts.attributes = FILE_ATTRIBUTE_READONLY;
    EXPECT_EQ(finder.Find(opts), 1);
    EXPECT_STREQ(finder.GetFilePath(0), "C:\\f\\small.bin");

    finder.RemoveAll();
    opts.options = CFileFinder::FindByText;
    // Lower case here against "ABC" in the file: the text filter ignores case.
    opts.findText = "abc";
    EXPECT_EQ(finder.Find(opts), 1);
    EXPECT_STREQ(finder.GetFilePath(0), "C:\\f\\text.bin");

    finder.RemoveAll();
    opts.options = CFileFinder::FindByModified;
    // CTimeSpan takes days, hours, minutes and seconds, so the window reaches one hour to either
    // side of now and holds all three new files. The second window ends 30 minutes ago and holds
    // none.
    opts.minModified = CTime::GetCurrentTime() - CTimeSpan(0, 1, 0, 0);
    opts.maxModified = CTime::GetCurrentTime() + CTimeSpan(0, 1, 0, 0);
    EXPECT_EQ(finder.Find(opts), 3);
    finder.RemoveAll();
    opts.maxModified = CTime::GetCurrentTime() - CTimeSpan(0, 0, 30, 0);
    EXPECT_EQ(finder.Find(opts), 0);
}

TEST_F(Finder, StopSearchFromTheCallbackEndsEveryLevel) {
    Dir("C:\\s\\a");
    Dir("C:\\s\\b");
    File("C:\\s\\a\\1.txt");
    File("C:\\s\\a\\2.txt");
    File("C:\\s\\b\\3.txt");
    File("C:\\s\\4.txt");
    CFileFinder finder;
    finder.SetCallback(
        [](CFileFinder* f, DWORD code, void*) {
            if (code == CFileFinder::FindFileFound) f->StopSearch();
        },
        nullptr);
    // Folder a is searched first, and the stop at 1.txt must also keep out 2.txt, folder b and
    // 4.txt in the folder above. The file that caused the stop stays in the list.
    EXPECT_EQ(finder.FindFiles("C:\\s", "*.txt", TRUE), 1);
    EXPECT_STREQ(finder.GetFilePath(0), "C:\\s\\a\\1.txt");
}

TEST_F(Finder, TextSearch) {
    Dir("C:\\t");
    // The match straddles two reads: 128-byte blocks take 125 new bytes each.
    std::string straddle(123, '.');
    straddle += "aBc";
    straddle += std::string(300, '.');
    File("C:\\t\\straddle.txt", straddle);
    // The length 8 is needed: without it the string would end at the zero byte and hold just
    // "xxA".
    File("C:\\t\\nul.txt", std::string("xxA\0BCxx", 8));  // zero bytes are skipped
    File("C:\\t\\cyr.txt", "Журнал событий");
    File("C:\\t\\no.txt", std::string(1000, 'a'));
    CFileFinder finder;
    EXPECT_TRUE(finder.FindTextInFile("C:\\t\\straddle.txt", "ABC"));
    EXPECT_TRUE(finder.FindTextInFile("C:\\t\\nul.txt", "abc"));
    EXPECT_TRUE(finder.FindTextInFile("C:\\t\\cyr.txt", "ЖУРНАЛ СОБЫТИЙ"));
    EXPECT_FALSE(finder.FindTextInFile("C:\\t\\no.txt", "ab"));
    // An empty search text, a missing file and a folder all give a plain FALSE.
    EXPECT_FALSE(finder.FindTextInFile("C:\\t\\straddle.txt", ""));
    EXPECT_FALSE(finder.FindTextInFile("C:\\t\\missing.txt", "abc"));
    EXPECT_FALSE(finder.FindTextInFile("C:\\t", "abc"));
}

}  // namespace

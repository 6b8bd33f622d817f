/*
 * Runs CFile, CStdioFile and CFileException against real files in a scratch folder that the
 * fixture makes for each test and deletes afterwards. Failures are checked on two paths: Open
 * returns FALSE and fills in an exception object, while constructors and the other calls throw a
 * pointer, which Thrown turns into a comparable pair of cause and error number. Within a test the
 * steps build on each other, since later blocks reopen the file that earlier ones left, with the
 * length they gave it.
 */
#include <zyvtest/ScratchFolder.h>
#include <mfc/afx.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = zyvtest::NewScratchFolder("mfcfile");
        // A fatal failure in SetUp keeps the test body from running, so no test builds paths from
        // an empty folder name.
        ASSERT_FALSE(dir_.empty());
    }
    // Deletes the whole tree, so tests may leave files and subfolders behind.
    void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string P(const char* name) const { return dir_ + "/" + name; }
    std::string dir_;
};

// Runs fn, which must throw a CFileException*; returns its cause and error.
template <class Fn>
std::pair<int, LONG> Thrown(Fn fn) {
    try {
        fn();
    } catch (CFileException* e) {
        // Both values are copied out first, because the exception object is gone after Delete.
        std::pair<int, LONG> r{e->m_cause, e->m_lOsError};
        e->Delete();
        return r;
    }
    // Reached only when fn returns normally; a missing throw then shows up as a failed comparison
    // with the expected cause.
    return {-1, -1};
}

TEST_F(FileTest, OpenFailuresReportCauseAndOsError) {
    struct Case {
        std::string path;
        UINT flags;
        int cause;
        // The Win32 error number that goes with the cause, for example 2 with fileNotFound and 3
        // with badPath.
        LONG os;
    };
    // The accessDenied row needs this folder to exist. "nodir" is not created, so its rows fail on
    // the parent folder and not on the file, even with modeCreate.
    mkdir(P("sub").c_str(), 0700);
    const Case cases[] = {
        {P("missing.bin"), CFile::modeRead, CFileException::fileNotFound, 2},
        {P("nodir/x.bin"), CFile::modeRead, CFileException::badPath, 3},
        {P("nodir/x.bin"), CFile::modeCreate | CFile::modeWrite, CFileException::badPath, 3},
        {P("sub"), CFile::modeRead, CFileException::accessDenied, 5},  // a folder is not a file
        {"", CFile::modeRead, CFileException::fileNotFound, 2},
    };
    for (const auto& c : cases) {
        CFile f;
        CFileException e;
        EXPECT_FALSE(f.Open(c.path.c_str(), c.flags, &e)) << c.path;
        EXPECT_EQ(e.m_cause, c.cause) << c.path;
        EXPECT_EQ(e.m_lOsError, c.os) << c.path;
        // A failed Open leaves the object without a handle, just as if it had never been opened.
        EXPECT_EQ(f.m_hFile, CFile::hFileNull);
        // The same case through the constructor, which has no return value and so must throw;
        // cause and error have to match those from Open.
        EXPECT_EQ(Thrown([&] { CFile g(c.path.c_str(), c.flags); }), std::make_pair(c.cause, c.os)) << c.path;
    }
    // The message joins the path and the cause. The Cyrillic name takes two bytes a letter in
    // UTF-8, so the text needs 35 bytes plus the terminator and fits in msg.
    CFileException e(CFileException::fileNotFound, 2, "/x/Камера.avi");
    char msg[64];
    ASSERT_TRUE(e.GetErrorMessage(msg, sizeof msg));
    EXPECT_STREQ(msg, "/x/Камера.avi: file not found");
}

TEST_F(FileTest, ReadWriteSeekLengthAndTruncation) {
    const std::string path = P("data.bin");
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary);
        EXPECT_NE(f.m_hFile, CFile::hFileNull);
        f.Write("0123456789", 10);
        EXPECT_EQ(f.GetPosition(), 10u);
        EXPECT_EQ(f.GetLength(), 10u);
        // Four bytes back from the end of ten is position 6, so the next read asks for 16 bytes
        // but gets only "6789".
        EXPECT_EQ(f.Seek(-4, CFile::end), 6u);
        // Zero filling supplies the terminator that the string comparison needs, as Read delivers
        // bare bytes.
        char buf[16] = {};
        EXPECT_EQ(f.Read(buf, sizeof buf), 4u);
        EXPECT_STREQ(buf, "6789");
        // Reading at the end of the file is no error: it returns 0 and does not throw.
        EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
        f.SeekToBegin();
        EXPECT_EQ(f.Read(buf, 3), 3u);
        EXPECT_EQ(std::string(buf, 3), "012");
        // The read of three bytes left the position at 3, and two more make 5.
        EXPECT_EQ(f.Seek(2, CFile::current), 5u);
        EXPECT_EQ(Thrown([&] { f.Seek(-100, CFile::begin); }).first, CFileException::badSeek);
        // Cuts the file to "0123". The blocks below count on these four bytes still being there.
        f.SetLength(4);
        EXPECT_EQ(f.GetLength(), 4u);
        EXPECT_EQ(f.SeekToEnd(), 4u);
        f.Flush();
        EXPECT_EQ(f.GetFilePath(), path.c_str());
        EXPECT_EQ(f.GetFileName(), "data.bin");
        EXPECT_EQ(f.GetFileTitle(), "data");
        f.Close();
        EXPECT_EQ(f.m_hFile, CFile::hFileNull);
        // Use after Close is reported as invalidFile, a different cause from the accessDenied of a
        // file opened in the wrong mode.
        EXPECT_EQ(Thrown([&] { f.Read(buf, 1); }).first, CFileException::invalidFile);
    }
    {
        // With modeNoTruncate, modeCreate opens the existing file and keeps its four bytes; the
        // later open without that flag empties it.
        CFile keep(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        EXPECT_EQ(keep.GetLength(), 4u);
        char c;
        EXPECT_EQ(Thrown([&] { keep.Read(&c, 1); }).first, CFileException::accessDenied);
    }
    {
        CFile ro(path.c_str(), CFile::modeRead);
        EXPECT_EQ(Thrown([&] { ro.Write("x", 1); }).first, CFileException::accessDenied);
    }
    {
        CFile trunc(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(trunc.GetLength(), 0u);
    }
    // A backslash is the native separator; relative names become full paths.
    mkdir(P("sub").c_str(), 0700);
    std::string back = dir_ + "\\sub\\win.txt";
    CFile w(back.c_str(), CFile::modeCreate | CFile::modeWrite);
    EXPECT_EQ(w.GetFilePath(), P("sub/win.txt").c_str());
    w.Close();
    // The working directory belongs to the whole process, so it is saved here and put back after
    // the relative open.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(P("sub").c_str()), 0);
    // From inside "sub", the dot stays there, the two dots go up to dir_, and "sub/win.txt" leads
    // down again, so the full path must come out with none of these steps left in it.
    CFile rel("./../sub/win.txt", CFile::modeRead);
    EXPECT_EQ(rel.GetFilePath(), P("sub/win.txt").c_str());
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(FileTest, ShareModesAmongOpeners) {
    const std::string path = P("shared.bin");
    CFile owner(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
    owner.Write("abc", 3);
    {
        CFile other;
        CFileException e;
        // The second opener would itself tolerate readers, but the owner shares nothing, so the
        // first opener's mode decides.
        EXPECT_FALSE(other.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite, &e));
        EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
        EXPECT_EQ(e.m_lOsError, 32);
        // modeCreate must not empty a file that another opener holds.
        EXPECT_FALSE(other.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &e));
        // Still three bytes: the sharing check has to come before the truncation.
        EXPECT_EQ(owner.GetLength(), 3u);
    }
    owner.Close();
    // Three readers get along, since denying writers does not conflict with read access. The
    // fourth opener wants to write and to be alone, and either wish clashes with the handles
    // already open.
    CFile a(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
    CFile b(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
    CFile c(path.c_str(), CFile::modeRead | CFile::shareDenyNone);
    EXPECT_EQ(Thrown([&] { CFile x(path.c_str(), CFile::modeReadWrite | CFile::shareExclusive); }).first,
              CFileException::sharingViolation);
}

TEST_F(FileTest, StaticRenameRemoveAndStatus) {
    const std::string a = P("a.txt"), b = P("b.txt"), c = P("c.txt");
    // The temporary is destroyed at the end of the statement, which closes the file before its
    // status is read or it is renamed.
    CFile(a.c_str(), CFile::modeCreate | CFile::modeWrite).Write("12345", 5);
    CFile(b.c_str(), CFile::modeCreate | CFile::modeWrite);

    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus(a.c_str(), st));
    EXPECT_EQ(st.m_size, 5u);
    EXPECT_STREQ(st.m_szFullName, a.c_str());
    EXPECT_EQ(st.m_attribute & CFile::directory, 0);
    // Allows ten minutes either way, so a file system clock that differs a little from the system
    // time does not fail the test.
    EXPECT_LE(std::llabs(st.m_mtime.GetTime() - CTime::GetCurrentTime().GetTime()), 600);
    EXPECT_FALSE(CFile::GetStatus(P("none").c_str(), st));
    ASSERT_TRUE(CFile::GetStatus(dir_.c_str(), st));
    EXPECT_NE(st.m_attribute & CFile::directory, 0);

    // An existing target is not replaced.
    EXPECT_EQ(Thrown([&] { CFile::Rename(a.c_str(), b.c_str()); }),
              (std::pair<int, LONG>(CFileException::accessDenied, 183)));
    // The target still has length 0 and not the five bytes of the source, so the refused rename
    // left it alone.
    ASSERT_TRUE(CFile::GetStatus(b.c_str(), st));
    EXPECT_EQ(st.m_size, 0u);
    CFile::Rename(a.c_str(), c.c_str());
    EXPECT_FALSE(CFile::GetStatus(a.c_str(), st));
    EXPECT_TRUE(CFile::GetStatus(c.c_str(), st));
    // The source was renamed away just above, so the failure is about the missing source and not
    // the target.
    EXPECT_EQ(Thrown([&] { CFile::Rename(a.c_str(), P("d.txt").c_str()); }).first, CFileException::fileNotFound);

    CFile::Remove(c.c_str());
    EXPECT_FALSE(CFile::GetStatus(c.c_str(), st));
    EXPECT_EQ(Thrown([&] { CFile::Remove(c.c_str()); }), (std::pair<int, LONG>(CFileException::fileNotFound, 2)));
    EXPECT_EQ(Thrown([&] { CFile::Remove(dir_.c_str()); }).first, CFileException::accessDenied);
}

TEST_F(FileTest, StdioFileLines) {
    const std::string path = P("lines.txt");
    {
        CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        f.WriteString("первая\n");
        f.WriteString("second\r\n");
        f.WriteString("\n");
        f.WriteString("last without end");
    }
    CStdioFile f(path.c_str(), CFile::modeReadWrite | CFile::typeText);
    CString line;
    const char* expect[] = {"первая", "second", "", "last without end"};
    // Both line endings are stripped, an empty line counts as a line, and the last one is returned
    // although no newline follows it.
    for (const char* e : expect) {
        ASSERT_TRUE(f.ReadString(line));
        EXPECT_EQ(line, e);
    }
    EXPECT_FALSE(f.ReadString(line));
    EXPECT_TRUE(line.IsEmpty());

    // Reading ahead must not move where the next write lands.
    f.SeekToBegin();
    ASSERT_TRUE(f.ReadString(line));
    // Six Cyrillic letters at two bytes each plus the newline give 13, the logical position,
    // however far the stream has read ahead.
    EXPECT_EQ(f.GetPosition(), std::strlen("первая\n"));
    // Lands on "second" and replaces it letter for letter, leaving its "\r\n" in place.
    f.Write("SECOND", 6);
    f.SeekToBegin();
    char buf[64];
    ASSERT_NE(f.ReadString(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "первая\n");
    // The size includes the terminator, so 5 yields four characters. Unlike the CString form, this
    // overload keeps the line ending when it fits.
    ASSERT_NE(f.ReadString(buf, 5), nullptr);
    EXPECT_STREQ(buf, "SECO");
    char rest[8] = {};
    // Read continues where the partial line stopped, so line reads and raw reads share one
    // position.
    EXPECT_EQ(f.Read(rest, 4), 4u);
    EXPECT_STREQ(rest, "ND\r\n");
}

}  // namespace

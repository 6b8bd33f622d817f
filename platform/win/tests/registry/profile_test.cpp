/*
 * Checks INI files through the private-profile calls, working on one file under the fixture's
 * root. Most tests lay down exact bytes, go through the API, then compare the returned text or the
 * whole file, so a change to a neighbouring line shows as well. Failures are told apart by
 * GetLastError, which has to be read before another profile call can replace it. The last test
 * forks two writers onto one file and reads their keys back after both have ended.
 */
#include "win/profile.h"

#include "root_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class Profile : public zyvtest::RootFixture {
protected:
    // The marker default lets a caller tell a missing key from one that is present but empty. The
    // result ends at the first NUL, so it suits single values and not lists.
    std::string Get(const char* app, const char* key, const char* def = "<default>") {
        char buf[256];
        GetPrivateProfileStringA(app, key, def, buf, sizeof(buf), file_.c_str());
        return buf;
    }
    // A null key asks for the key names of a section, and a null app as well asks for the section
    // names. Names are separated by NULs, so the string is built from the returned count, which
    // leaves out the extra NUL that closes the list.
    std::string List(const char* app) {
        char buf[256];
        DWORD n = GetPrivateProfileStringA(app, nullptr, "", buf, sizeof(buf), file_.c_str());
        return std::string(buf, n);
    }
    // The base SetUp runs before root() is read. The INI file is not created here: a test writes
    // it, or the first profile write does.
    void SetUp() override {
        RootFixture::SetUp();
        file_ = root() + "/TalvoraInfo.ini";
    }
    std::string file_;
};

TEST_F(Profile, ReadsValuesAsWindowsDoes) {
    zyvtest::WriteFile(file_,
                       "; product file\r\n"
                       "[TalvoraInfo]\r\n"
                       "Title = Талвора CMS  \r\n"
                       "Model=\"  quoted  \"\r\n"
                       "model=second wins nothing\r\n"
                       "Empty=\r\n"
                       "[Version]\r\n"
                       "Product=2.1.0.35\r\n"
                       "Number=-42abc\r\n");
    // Section and key match without regard to case, and the two blanks before the line end are
    // dropped.
    EXPECT_EQ(Get("talvorainfo", "TITLE"), "Талвора CMS");
    // One pair of quotes is removed and the blanks inside it stay. Of two keys that differ only in
    // case, the first in the file wins.
    EXPECT_EQ(Get("TalvoraInfo", "Model"), "  quoted  ");
    EXPECT_EQ(Get("TalvoraInfo", "Empty"), "");
    EXPECT_EQ(Get("TalvoraInfo", "Missing", "dflt   "), "dflt");  // default loses trailing blanks
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Get("Version", "Product"), "2.1.0.35");
    // Parsing stops at the first character that is not a digit, so "-42abc" gives -42, returned as
    // its unsigned wraparound 4294967254.
    EXPECT_EQ(GetPrivateProfileIntA("Version", "Number", 7, file_.c_str()), static_cast<UINT>(-42));
    EXPECT_EQ(GetPrivateProfileIntA("Version", "None", 7, file_.c_str()), 7u);
    // 11 + 1 + 7 + 1 = 20 bytes: each name counts with its own NUL.
    EXPECT_EQ(List(nullptr), std::string("TalvoraInfo\0Version\0", 20));
    // Listing does not merge duplicates: both spellings of the model key appear, in file order.
    EXPECT_EQ(List("TalvoraInfo"), std::string("Title\0Model\0model\0Empty\0", 24));
    // A buffer too small is filled up to its size less one.
    char small[5];
    EXPECT_EQ(GetPrivateProfileStringA("Version", "Product", "", small, sizeof(small), file_.c_str()), 4u);
    EXPECT_STREQ(small, "2.1.");
    // ... and a cut never splits a letter: "Талвора" in six bytes keeps two letters, not two and a half.
    char six[6];
    EXPECT_EQ(GetPrivateProfileStringA("TalvoraInfo", "Title", "", six, sizeof(six), file_.c_str()), 4u);
    EXPECT_STREQ(six, "Та");
    char sec[64];
    DWORD n = GetPrivateProfileSectionA("Version", sec, sizeof(sec), file_.c_str());
    // Section lines come back as key=value, each with its NUL: 17 + 14 = 31 bytes.
    EXPECT_EQ(std::string(sec, n), std::string("Product=2.1.0.35\0Number=-42abc\0", 31));
    // A missing file gives the default.
    char buf[16];
    GetPrivateProfileStringA("a", "b", "d", buf, sizeof(buf), (root() + "/none.ini").c_str());
    EXPECT_STREQ(buf, "d");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Profile, WritesChangeOnlyTheirLines) {
    // The last line has no line end on purpose: appending a section must first finish "x=1", or
    // the new header would be glued to it.
    const std::string before =
        "; keep me\r\n"
        "[Login User]\r\n"
        "User ID=3\r\n"
        "garbage line without equals\r\n"
        "\r\n"
        "# trailing comment\r\n"
        "[Other]\r\n"
        "x=1";
    zyvtest::WriteFile(file_, before);
    ASSERT_TRUE(WritePrivateProfileStringA("login user", "user id", "4", file_.c_str()));
    // A new key goes after the section's last line with content, ahead of the blank line and the
    // comment that precede the next header.
    ASSERT_TRUE(WritePrivateProfileStringA("Login User", "User Name", "Иван", file_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("New", "k", "v", file_.c_str()));
    EXPECT_EQ(zyvtest::ReadFile(file_),
              "; keep me\r\n"
              "[Login User]\r\n"
              "User ID=4\r\n"
              "garbage line without equals\r\n"
              "User Name=Иван\r\n"
              "\r\n"
              "# trailing comment\r\n"
              "[Other]\r\n"
              "x=1\r\n"
              "[New]\r\n"
              "k=v\r\n");
    // A null value removes one key; a null key, as in the next call, removes the whole section
    // with its header.
    ASSERT_TRUE(WritePrivateProfileStringA("Login User", "User ID", nullptr, file_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Other", nullptr, nullptr, file_.c_str()));
    EXPECT_EQ(zyvtest::ReadFile(file_),
              "; keep me\r\n"
              "[Login User]\r\n"
              "garbage line without equals\r\n"
              "User Name=Иван\r\n"
              "\r\n"
              "# trailing comment\r\n"
              "[New]\r\n"
              "k=v\r\n");
    EXPECT_EQ(Get("Login User", "User Name"), "Иван");

    // A new file uses CRLF line ends; a bare name lives in the user root.
    ASSERT_TRUE(WriteProfileStringA("S", "k", "v"));
    EXPECT_EQ(zyvtest::ReadFile(root() + "/user/win.ini"), "[S]\r\nk=v\r\n");
    char buf[8];
    GetProfileStringA("s", "K", "", buf, sizeof(buf));
    EXPECT_STREQ(buf, "v");
}

TEST_F(Profile, FileThatIsNotTextIsNeverRewritten) {
    // A UTF-16 byte order mark followed by "[S]" in two-byte units. The explicit length of 8 is
    // needed because the text holds NULs.
    const std::string utf16("\xFF\xFE[\0S\0]\0", 8);
    zyvtest::WriteFile(file_, utf16);
    EXPECT_EQ(Get("S", "k"), "<default>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", file_.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    // Refusing the write is not enough: the bytes on disk must be untouched.
    EXPECT_EQ(zyvtest::ReadFile(file_), utf16);
}

// Each write changes one key in a shared file, so two writers that both start from the same old
// content would drop each other's keys unless the whole read-change-write is serialised.
TEST_F(Profile, TwoProcessesWritingOneFileLoseNoKey) {
    constexpr int kKeys = 40;
    std::vector<pid_t> pids;
    std::vector<int> fds;
    for (int p = 0; p < 2; ++p) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            for (int i = 0; i < kKeys; ++i) {
                std::string key = "k" + std::to_string(p) + "_" + std::to_string(i);
                if (!WritePrivateProfileStringA(p ? "B" : "A", key.c_str(), "1", file_.c_str())) _exit(3);
            }
            _exit(0);
        }
        // The parent's copy of the write end must go, or the pipe would never reach EOF. Closing
        // it before the next fork also keeps the second child from inheriting it.
        close(pipeFds[1]);
        pids.push_back(pid);
        fds.push_back(pipeFds[0]);
    }
    for (size_t i = 0; i < pids.size(); ++i) {
        struct pollfd pfd {
            fds[i], POLLIN, 0
        };
        EXPECT_EQ(poll(&pfd, 1, 30000), 1);  // EOF when the child ends
        close(fds[i]);
        int status = 0;
        waitpid(pids[i], &status, 0);
        // Zero means a normal exit with code 0; a failed write leaves through _exit(3) and a
        // signal also gives a nonzero status.
        EXPECT_EQ(status, 0);
    }
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kKeys; ++i) {
            std::string key = "k" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(Get(p ? "B" : "A", key.c_str()), "1") << key;
        }
}

}  // namespace

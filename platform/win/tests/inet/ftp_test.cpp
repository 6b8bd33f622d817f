// FtpPutFile against a real FTP server (pyftpdlib on loopback).
#include <win/error.h>
#include <win/wininet.h>

#include <zyvtest/FtpServer.h>
#include <zyvtest/TempRoot.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Each test uploads to a live loopback FTP server and then reads the server's home folder straight
// from disk, so a success reply alone is not taken as proof. The fixture starts the server before
// it asks for the port, then opens one session handle; the tests get connections from that handle
// through Connect and close them themselves. Local source files lie beside the home folder under
// the same temporary root, so they never count as uploads.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// One FTP server per test, its home folder in the test's temporary root.
class Ftp : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::path(root_.path()) / "ftp-home";
        fs::create_directories(home_);
        ASSERT_TRUE(server_.Start(home_.string(), "s3cret-pw")) << "FTP server did not start";
        port_ = static_cast<INTERNET_PORT>(server_.Port());
        inet_ = InternetOpenA("ftp test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        ASSERT_NE(inet_, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, so the session handle may still be
        // null here.
        if (inet_) InternetCloseHandle(inet_);
        server_.Stop();
    }
    HINTERNET Connect(const char* password, DWORD flags = INTERNET_FLAG_PASSIVE) {
        return InternetConnectA(inet_, "127.0.0.1", port_, "cam", password, INTERNET_SERVICE_FTP, flags, 0);
    }
    std::string Local(const std::string& name, const std::string& bytes) {
        const fs::path p = fs::path(root_.path()) / name;
        // The temporary stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file closed before its path is used.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // A file that can't be opened reads as an empty string, so callers expecting empty content
    // must check that it exists first.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Declared first and therefore destroyed last, after the server whose home folder lies in it.
    zyvtest::TempRoot root_;
    fs::path home_;
    zyvtest::FtpServer server_;
    INTERNET_PORT port_ = 0;
    HINTERNET inet_ = nullptr;
};

std::string Binary(size_t n) {
    std::string s(n, '\0');
    // 131 is odd and i / 7 shifts the sequence, so all 256 byte values occur and the pattern
    // repeats only every 896 bytes: index 1 gives 131, index 7 gives 918 & 0xFF = 150.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return s;
}

TEST_F(Ftp, UploadsBinaryFilesByteForByteInBothModes) {
    struct Case {
        const char* name;
        DWORD flags;
        size_t size;
    } cases[] = {
        {"passive", INTERNET_FLAG_PASSIVE, 300000},
        {"active", 0, 70000},
        {"empty", INTERNET_FLAG_PASSIVE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Binary(c.size);
        const std::string local = Local(std::string(c.name) + ".bin", bytes);
        HINTERNET conn = Connect("s3cret-pw", c.flags);
        ASSERT_NE(conn, nullptr);
        const std::string remote = std::string("snap-") + c.name + ".jpg";
        EXPECT_TRUE(FtpPutFileA(conn, local.c_str(), remote.c_str(), FTP_TRANSFER_TYPE_BINARY, 0)) << GetLastError();
        InternetCloseHandle(conn);
        ASSERT_TRUE(fs::exists(home_ / remote));
        EXPECT_EQ(Read(home_ / remote), bytes);
    }
}

TEST_F(Ftp, NamesWithBlanksCyrillicAndFoldersArriveAsGiven) {
    fs::create_directories(home_ / "Камера 1");
    const std::string local = Local("src.jpg", "JPEGDATA");
    HINTERNET conn = Connect("s3cret-pw");
    ASSERT_NE(conn, nullptr);
    EXPECT_TRUE(FtpPutFileA(conn, local.c_str(), "\\Камера 1\\снимок 01.jpg", FTP_TRANSFER_TYPE_BINARY, 0))
        << GetLastError();
    InternetCloseHandle(conn);
    EXPECT_EQ(Read(home_ / "Камера 1" / "снимок 01.jpg"), "JPEGDATA");
}

TEST_F(Ftp, FailuresAreReportedAndLeaveNothingBehind) {
    const std::string local = Local("x.jpg", "X");
    // The login is made with the connection.
    EXPECT_EQ(Connect("wrong"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_LOGIN_FAILURE));
    HINTERNET conn = Connect("s3cret-pw");
    ASSERT_NE(conn, nullptr);
    char dir[8];
    // The directory "/" needs two bytes with its terminator, so a length of 1 must fail.
    DWORD length = 1;
    EXPECT_FALSE(FtpGetCurrentDirectoryA(conn, dir, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The length is both input and output, so it is set again before the retry.
    length = sizeof dir;
    ASSERT_TRUE(FtpGetCurrentDirectoryA(conn, dir, &length));
    EXPECT_STREQ(dir, "/");
    EXPECT_FALSE(
        FtpPutFileA(conn, (fs::path(root_.path()) / "missing.jpg").c_str(), "y.jpg", FTP_TRANSFER_TYPE_BINARY, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(FtpPutFileA(conn, local.c_str(), "no-such-folder/z.jpg", FTP_TRANSFER_TYPE_BINARY, 0));
    EXPECT_NE(GetLastError(), 0u);
    InternetCloseHandle(conn);
    EXPECT_FALSE(fs::exists(home_ / "x.jpg"));
    EXPECT_FALSE(fs::exists(home_ / "y.jpg"));
    // The home folder started empty, so this also catches a partial file under some other name.
    EXPECT_TRUE(fs::is_empty(home_));
}

}  // namespace

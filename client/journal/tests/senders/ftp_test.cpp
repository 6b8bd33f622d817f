// The FTP sender against a real FTP server (pyftpdlib on loopback): the
// picture arrives byte for byte in the target's folder, in the target's
// mode, with the progress lines and the notice; failures end with their line.
#include "SenderFixture.h"

#include <smtp/FtpStatus.h>
#include <zyvtest/FtpServer.h>
#include <zyvtest/SilentPort.h>

#include <win/message.h>

#include <mfc/winuser.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

namespace fs = std::filesystem;

// The numbers are fixed at compile time. The tests below post WM_FTPJOB with the show-progress
// flag as WPARAM and the job's address as LPARAM.
static_assert(WM_FTPSTATUS == 0x4DE && WM_FTPJOB == 0x4E0 && WM_EMAILJOB == 0x4E1 && WM_PHONEJOB == 0x4F1,
              "the senders' thread messages");

// What a successful upload writes, in this order. The session's status lines come after these
// eight, so only the start of the window's text is compared with them.
const std::vector<std::string> kUploadLines = {
    "Подключение к серверу FTP.",       "Подключение к серверу ftp прошло успешно.",
    "Подключение к текущему каталогу.", "Подключение к текущему каталогу успешно.",
    "Выполняется передача файла.",       "Передача файла прошла успешно.",
    "Выполняется отключение от сервера ftp.", "Отключение от сервера FTP прошло успешно.",
};

class FtpSenderTest : public SenderTest {
protected:
    void SetUp() override {
        SenderTest::SetUp();
        home_ = fs::path(root_.path()) / "ftp-home";
        fs::create_directories(home_ / "pub");
        log_ = (fs::path(root_.path()) / "commands.log").string();
        ASSERT_TRUE(server_.Start(home_.string(), "s3cret-pw", log_));
        pictures_ = fs::path(root_.path()) / "Temp";
        fs::create_directories(pictures_);
        sender_.SetMainFrame(&host_);
        // Started last, when the server listens and the host is set, so the thread has all it
        // needs for its first job.
        ASSERT_TRUE(sender_.Start(THREAD_PRIORITY_IDLE));
    }
    void TearDown() override {
        // The sender stops before the server and the window go away, because a job still running
        // may be using both.
        EXPECT_TRUE(sender_.Stop(30000));
        server_.Stop();
        SenderTest::TearDown();
    }
    // A job for the picture "Cam 1_Door_20090305_140709" written as ".jpg".
    tagFtpJob* Job(const char* password, const char* uploadPath, bool passive) {
        // Once posted, the job belongs to the sender; the tests neither delete it nor touch it
        // again.
        auto* job = new tagFtpJob();
        std::strcpy(job->Ftp.Name, "Архив");
        job->Ftp.Default = 1;
        std::strcpy(job->Ftp.NetworkAddress, "127.0.0.1");
        std::strcpy(job->Ftp.UserName, "cam");
        std::strcpy(job->Ftp.Password, password);
        // The port is known only after the server has started, so a job cannot be built before
        // that.
        job->Ftp.PortNumber = server_.Port();
        std::strcpy(job->Ftp.UploadPath, uploadPath);
        job->Ftp.PassiveMode = passive ? 1 : 0;
        job->Ftp.Timeout = 20;
        job->Snapshot.bSaved = 1;
        job->Snapshot.nFormat = 1;
        std::strcpy(job->Snapshot.szFolder, pictures_.c_str());
        std::strcpy(job->Snapshot.szFileName, "Cam 1_Door_20090305_140709");
        return job;
    }
    void Post(tagFtpJob* job, WPARAM showProgress) {
        ASSERT_TRUE(PostThreadMessage(sender_.GetThreadId(), WM_FTPJOB, showProgress, reinterpret_cast<LPARAM>(job)));
    }
    std::string Commands() { return Read(log_); }
    bool HasLine(const std::string& text) {
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    fs::path home_, pictures_;
    std::string log_;
    zyvtest::FtpServer server_;
    CFtpThread sender_;
};

TEST(FtpStatusTexts, TheTablesTextsAndAnEmptyOneForOtherCodes) {
    // Only the two name codes put the info text into their line. Code 42 is not in the table and
    // gives an empty text although it has an info text.
    struct Case {
        DWORD status;
        const char* info;
        const char* text;
    } cases[] = {
        {INTERNET_STATUS_RESOLVING_NAME, "ftp.example", "10:Name=ftp.example"},
        {INTERNET_STATUS_NAME_RESOLVED, "10.0.0.1", "11:IP=10.0.0.1"},
        {INTERNET_STATUS_CONNECTED_TO_SERVER, nullptr, "Connected."},
        {INTERNET_STATUS_SENDING_REQUEST, nullptr, "Sending the information request to the server."},
        {INTERNET_STATUS_CONNECTION_CLOSED, nullptr, "51:Successfully closed the connection to the server."},
        {INTERNET_STATUS_REQUEST_COMPLETE, nullptr, "100:Successfully completed the asynchronous operation."},
        {42, "x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FtpStatusText(c.status, c.info), c.text) << c.status;
}

TEST_F(FtpSenderTest, UploadsThePictureInTheTargetsModeAndFolder) {
    const std::string picture = Binary(150000);
    // The local file ends in ".jpg" and arrives as ".JPG": the sender must find it despite the
    // case and use capitals for the remote name.
    std::ofstream(pictures_ / "Cam 1_Door_20090305_140709.jpg", std::ios::binary) << picture;
    struct Case {
        const char* name;
        bool passive;
        const char* uploadPath;
        fs::path arrives;
        const char* modeCommand;
        const char* otherCommand;
    } cases[] = {
        {"passive into a folder ending with a slash", true, "/pub/", home_ / "pub" / "Cam 1_Door_20090305_140709.JPG",
         "PASV", "PORT"},
        {"active into the login folder", false, "", home_ / "Cam 1_Door_20090305_140709.JPG", "PORT", "PASV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the command log, so that the other mode's command from the case before cannot be
        // found in this one.
        fs::remove(log_);
        // The host keeps its notices across cases, so the wait looks for one more than before.
        const size_t notices = host_.Notices().size();
        Post(Job("s3cret-pw", c.uploadPath, c.passive), 1);
        // No single sign is enough: the window is hidden before the job starts too, and the
        // session's last status line can come after the job's own lines.
        ASSERT_TRUE(PumpUntil([&] {
            return host_.Notices().size() > notices && !window_.IsWindowVisible() &&
                   HasLine("70:Successfully terminated this handle value.");
        }));
        const auto lines = Lines();
        ASSERT_GE(lines.size(), kUploadLines.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + kUploadLines.size()), kUploadLines);
        // The session's statuses follow the job's own lines.
        EXPECT_TRUE(HasLine("10:Name=127.0.0.1"));
        EXPECT_TRUE(HasLine("20:IP=127.0.0.1"));
        EXPECT_TRUE(HasLine("Connected."));
        EXPECT_TRUE(HasLine("41:Successfully received a response from the server."));
        // The window shows what the session reports, and the password must not be part of it.
        for (const std::string& l : lines) EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
        EXPECT_EQ(host_.Notices().back(), "Отправка изображения на FTP-сервер.");
        ASSERT_TRUE(fs::exists(c.arrives));
        EXPECT_EQ(Read(c.arrives), picture);
        const std::string commands = Commands();
        EXPECT_NE(commands.find(std::string(c.modeCommand) + "\n"), std::string::npos) << commands;
        EXPECT_EQ(commands.find(std::string(c.otherCommand) + "\n"), std::string::npos) << commands;
    }
    // The slash is added even when the folder already ends in one. The first case above uploads to
    // such a path and still arrives in "pub".
    EXPECT_EQ(CFtpThread::RemotePath("/pub/", "a.JPG"), "/pub//a.JPG");
    EXPECT_EQ(CFtpThread::RemotePath("/pub", "a.JPG"), "/pub/a.JPG");
}

TEST_F(FtpSenderTest, FailuresEndWithTheirLineAndTheWindowStays) {
    // A refused login: the connection's error text, no notice.
    Post(Job("wrong", "", true), 1);
    // The job ends with its second line, the error text, so two lines mean it is done.
    ASSERT_TRUE(PumpUntil([&] { return Lines().size() >= 2; }));
    auto lines = Lines();
    EXPECT_EQ(lines[0], "Подключение к серверу FTP.");
    EXPECT_EQ(lines[1], "The request to connect and log on to an FTP server failed");
    EXPECT_TRUE(window_.IsWindowVisible());
    // An all-zero picture block: the upload of "/.BMP" fails.
    auto* empty = Job("s3cret-pw", "", true);
    std::memset(&empty->Snapshot, 0, sizeof empty->Snapshot);
    // Any non-zero flag asks for progress, not just 1; the failure line awaited below appears only
    // if 7 counts as set.
    Post(empty, 7);
    ASSERT_TRUE(PumpUntil([&] { return HasLine("Ошибка при передаче файла."); }));
    lines = Lines();
    EXPECT_EQ(lines[0], "Подключение к серверу FTP.");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Ошибка при передаче файла."), 1);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Передача файла прошла успешно."), lines.end());
    EXPECT_TRUE(window_.IsWindowVisible());
    EXPECT_TRUE(host_.Notices().empty());
    // The failed upload must not leave even an empty file on the server.
    EXPECT_TRUE(fs::is_empty(home_ / "pub"));
    // For a look at the window as the operator sees it.
    if (const char* keep = std::getenv("ZYV_SENDERS_PNG")) EXPECT_TRUE(zyv::GrabWindowToPng(window_.GetSafeHwnd(), keep));
}

TEST_F(FtpSenderTest, AnAlarmJobUploadsWithoutWindowOrNotice) {
    std::ofstream(pictures_ / "Cam 1_Door_20090305_140709.JPG", std::ios::binary) << "JPEG";
    // A marker line: if a job without progress wrote to the window or cleared it, the comparison
    // at the end would fail.
    window_.AddMessage("before");
    Post(Job("s3cret-pw", "pub", false), 0);
    const fs::path arrived = home_ / "pub" / "Cam 1_Door_20090305_140709.JPG";
    // The file exists as soon as the transfer begins, so the content is compared as well before
    // going on.
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(arrived) && Read(arrived) == "JPEG"; }));
    // A second job shows the statuses of neither.
    Post(Job("s3cret-pw", "pub", false), 0);
    // The first and the last match differ only when the sequence occurs twice, that is, when both
    // jobs have finished. With one match the positions are equal, and with none both are npos.
    ASSERT_TRUE(PumpUntil([&] { return Commands().find("STOR\nQUIT\n") != Commands().rfind("STOR\nQUIT\n"); }));
    EXPECT_EQ(Lines(), std::vector<std::string>{"before"});
    EXPECT_FALSE(window_.IsWindowVisible());
    EXPECT_TRUE(host_.Notices().empty());
}

TEST_F(FtpSenderTest, TheTargetsTimeoutEndsAConnectionNobodyAnswers) {
    // The port takes the connection but never sends the greeting an FTP client waits for.
    SilentPort silent(SilentPort::kAcceptsSilently);
    auto* job = Job("s3cret-pw", "", true);
    job->Ftp.PortNumber = silent.Port();
    // The wait below allows 40 seconds, more than this one but less than the session's minute, so
    // a timeout that was not applied would fail the test.
    job->Ftp.Timeout = 1;
    Post(job, 1);
    // Without the target's second the wait would be the session's minute.
    ASSERT_TRUE(PumpUntil([&] { return Lines().size() >= 2; }, 40));
    EXPECT_EQ(Lines()[1], "The operation timed out");
}

// A stop while a job waits on a silent server ends it, frees the jobs
// behind it, and serves the sender's window calls while it waits.
TEST_F(FtpSenderTest, StopEndsTheRunningJobAndFreesTheQueuedOnes) {
    SilentPort silent(SilentPort::kAcceptsSilently);
    for (int i = 0; i < 3; ++i) {
        auto* job = Job("s3cret-pw", "", true);
        job->Ftp.PortNumber = silent.Port();
        // Far longer than the 30 seconds given to Stop, so the running job cannot end in time
        // through its own timeout.
        job->Ftp.Timeout = 600;
        Post(job, 1);
    }
    // No pumping: once the sender is at its first window call it waits for this thread.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         host_.m_nWindowCalls == 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Proves that a job is really under way; otherwise Stop might only be ending an idle thread.
    ASSERT_GT(host_.m_nWindowCalls, 0);
    EXPECT_TRUE(sender_.Stop(30000));
    EXPECT_FALSE(sender_.IsRunning());
}

}  // namespace

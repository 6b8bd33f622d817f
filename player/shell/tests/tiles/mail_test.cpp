// The e-mail sender against a real SMTP server (aiosmtpd) inside a network
// namespace of the test's own, where the exchangers' port 25 is free: every
// address of the list gets its mail with the snapshot attached, the text in
// the declared code page, the progress lines in order, and the job's own
// file (renamed from its blanks) goes at the end.
#include <playershell/SenderThreads.h>

#include "progress_lines.h"

#include <netns/NetNs.h>
#include <smtp/Smtp.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <win/codepage.h>
#include <win/roots.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

// posix_spawn takes the environment as an explicit argument, and POSIX leaves the declaration of
// this variable to the program. Passing it on gives the server this process's own variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Reads each delivered message whole. A Maildir delivery is written under tmp and then moved to
// new, so a file found here is complete. A folder that can't be opened gives an empty list through
// the error code, and the order of the files is unspecified.
std::vector<std::string> Mails(const fs::path& maildir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(maildir / "new", ec)) {
        std::ifstream in(e.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

TEST(MailSender, MailsEveryAddressWithTheSnapshot) {
    zyvtest::TempRoot root;
    std::string why;
    auto pair = netns::VethPair::Create(&why);
    // A machine that does not allow network namespaces skips the case instead of failing it;
    // Create has put the reason in why.
    if (!pair) GTEST_SKIP() << "no network namespace: " << why;
    // A Linux thread or child process takes over the network namespace of the thread that creates
    // it. The guard therefore has to be held before both the server and the mail thread are
    // started, or they could not reach each other on port 25.
    auto inside = pair->Enter(netns::VethPair::A);
    ASSERT_TRUE(inside.ok());
    // The server, started from this thread, lives in the namespace too.
    const fs::path maildir = fs::path(root.path()) / "maildir";
    fs::create_directories(maildir / "new");
    fs::create_directories(maildir / "cur");
    fs::create_directories(maildir / "tmp");
    const std::string dir = maildir.string();
    // The -n option keeps aiosmtpd from switching to the user nobody at start. The folder after
    // the handler class is the handler's own argument, and the closing null ends the list.
    char* argv[] = {const_cast<char*>("/usr/bin/python3"),
                    const_cast<char*>("-m"),
                    const_cast<char*>("aiosmtpd"),
                    const_cast<char*>("-n"),
                    const_cast<char*>("-l"),
                    const_cast<char*>("127.0.0.1:25"),
                    const_cast<char*>("-c"),
                    const_cast<char*>("aiosmtpd.handlers.Mailbox"),
                    const_cast<char*>(dir.c_str()),
                    nullptr};
    pid_t server = -1;
    // posix_spawn returns the error number itself, so 0 is success. It only means that the process
    // exists; whether it listens is found out by the probe loop below.
    ASSERT_EQ(posix_spawn(&server, "/usr/bin/python3", nullptr, nullptr, argv, environ), 0);
    // As a destructor this also runs when an ASSERT leaves the test early. The waitpid reaps the
    // child, and since the object is declared after root, the server has ended before the
    // temporary folder goes.
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } stop{server};
    // Wait for the server to listen (a bounded wait for a condition).
    bool up = false;
    // A refused connection is tried again after 100 ms with a new connection object, for 30 s at
    // most. The probe sends no message, so it adds nothing to the mails counted later.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !up && std::chrono::steady_clock::now() < until;) {
        CSMTPConnection probe;
        up = probe.Connect("127.0.0.1", 25);
        if (up) probe.Disconnect();
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(up);

    // The snapshot with blanks in its name.
    const fs::path folder = fs::path(root.path()) / "Temp";
    fs::create_directories(folder);
    const std::string picture(5000, '\x5A');
    // The stream is a temporary and closes at the end of this statement, so all 5000 bytes are in
    // the file before the job is posted. They form no real bitmap; the test looks only at the
    // attachment's name.
    std::ofstream(folder / "NVR 1_Gate_20090305_140709.BMP", std::ios::binary) << picture;
    auto* job = new tagEMailJob{};
    job->nKind = kEMailFromTile;
    std::strcpy(job->szSubject, "Ручной");
    std::strcpy(job->szTime, "2009/03/05 14:07:09");
    std::strcpy(job->szSource, "NVR 1.Gate");
    job->bAttach = 1;
    job->EMail.Default = 1;
    std::strcpy(job->EMail.FromAddress, "player@[127.0.0.1]");
    std::strcpy(job->EMail.ToAddress, "a@[127.0.0.1];nobody, b@[127.0.0.1]");
    job->Snapshot.bSaved = 1;
    job->Snapshot.nFormat = 0;
    std::strcpy(job->Snapshot.szFolder, folder.c_str());
    // The name goes without its extension, while the file written above has .BMP. The blank in
    // "NVR 1" is what the expected attachment name shows as an underscore.
    std::strcpy(job->Snapshot.szFileName, "NVR 1_Gate_20090305_140709");

    auto* lines = new ProgressLines;
    talplayer::CEMailThread thread(lines);
    thread.SetUserName("Оператор");
    ASSERT_TRUE(thread.Start());
    thread.PostJob(job, true);
    // Two mails alone would not mark the end of the job, because its file goes last. The exact
    // list of lines compared below relies on the folder being empty only after the last
    // disconnection was reported.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return Mails(maildir).size() >= 2 && fs::is_empty(folder); }, 2400));
    const std::vector<std::string> mails = Mails(maildir);
    ASSERT_EQ(mails.size(), 2u);
    for (const std::string& m : mails) {
        EXPECT_NE(m.find("charset=windows-1251"), std::string::npos);
        EXPECT_NE(m.find("filename=\"NVR_1_Gate_20090305_140709.BMP\""), std::string::npos);
        EXPECT_NE(m.find("From: <player@[127.0.0.1]>"), std::string::npos);
    }
    // The files come in no fixed order, so the test asks that exactly one of the two mails names
    // the first address. If it is in mails[1], the sides are true and false and differ; if both
    // mails or neither named it, the sides would be equal and the check would fail.
    EXPECT_NE(mails[0].find("a@[127.0.0.1]") == std::string::npos, mails[1].find("a@[127.0.0.1]") == std::string::npos);
    // The renamed file is the one that went.
    EXPECT_TRUE(fs::is_empty(folder));
    const std::vector<std::string> got = lines->Get();
    // One "<begin>" opens the job, then each address with a domain has its own connection of eight
    // lines, from connecting to disconnected: 1 + 2 * 8 = 17 entries.
    const std::vector<std::string> expected = {
        "<begin>",
        "Подключение к SMTP-серверу.([127.0.0.1]).",
        "Подключитесь к SMTP-серверу.([127.0.0.1]).",
        "Выполняется отправка e-mail.(a@[127.0.0.1]).",
        "Отправьте e-mail.(a@[127.0.0.1]).",
        "<hide>",
        "<notice Отправьте e-mail.>",
        "отключение от SMTP-сервера.([127.0.0.1]).",
        "Произошло отключение от SMTP-сервера.([127.0.0.1]).",
        "Подключение к SMTP-серверу.([127.0.0.1]).",
        "Подключитесь к SMTP-серверу.([127.0.0.1]).",
        "Выполняется отправка e-mail.(b@[127.0.0.1]).",
        "Отправьте e-mail.(b@[127.0.0.1]).",
        "<hide>",
        "<notice Отправьте e-mail.>",
        "отключение от SMTP-сервера.([127.0.0.1]).",
        "Произошло отключение от SMTP-сервера.([127.0.0.1]).",
    };
    EXPECT_EQ(got, expected);
}

}  // namespace

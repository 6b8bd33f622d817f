// The e-mail and FTP actions against real servers on loopback: pyftpdlib
// stores the still byte for byte in the upload folder; aiosmtpd (on port 25 of
// a network namespace of the test's own, where the recipient's exchanger is
// the address literal) receives one mail with the record's texts and the still
// attached. Failure paths: a login the FTP server refuses, a mail server that
// wants a login, a server that never answers (the result comes within the
// bounded wait) and an absent server. No login shows in any trace.
#include <netns/NetNs.h>
#include <zyvtest/BuildFolder.h>
#include <zyvtest/PythonServer.h>
#include <zyvtest/SmtpServer.h>
#include <zyvtest/FtpServer.h>
#include <zyvtest/Pump.h>
#include <zyvtest/SilentPort.h>
#include <zyvtest/TempRoot.h>

#include <actionmng/ActionMng.h>

#include <mfc/app.h>
#include <win/codepage.h>
#include <win/roots.h>
#include <zyvcommon/Console.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TimedOut(const std::string& trace) {
    return trace.find("timed out") != std::string::npos || trace.find("timeout") != std::string::npos;
}

struct Result {
    int code;
    int type;
    std::thread::id thread;
};

class Recorder : public CActionHandler {
public:
    std::vector<Result> results;
    void OnAction(int result, ACTION_PARAM& p, void* info) override {
        results.push_back({result, p.ActionType, std::this_thread::get_id()});
    }
};

class TransferActions : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        still_ = fs::path(zyv::InstallRoot()) / "PopupVideo42.JPG";
        // Bytes that are not text: every value, twice.
        std::string bytes;
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
        bytes += std::string(20000, '\xD9');
        ASSERT_TRUE(static_cast<bool>(std::ofstream(still_, std::ios::binary) << bytes));
        stillBytes_ = bytes;
        fs::create_directories(zyv::InstallRoot());
        InitializeLogSystem((fs::path(zyv::InstallRoot()) / "trace-").c_str());
        ASSERT_TRUE(IsLogSystemOpen());
    }
    void StartManager() {
        const fs::path dir = fs::path(zyv::InstallRoot()) / "Actions";
        fs::create_directories(dir);
        fs::create_symlink(zyvtest::BuiltFile("Actions/ZyvActTransfer.so"), dir / "ZyvActTransfer.so");
        mng_ = CSingleTone<CActionMng>::Create();
        ASSERT_EQ(mng_->LoadAllAction(), 1);
        mng_->SetHandler(&rec_);
    }
    void TearDown() override {
        CSingleTone<CActionMng>::Destroy();
        // No login of any record reaches the trace.
        const std::string trace = Trace();
        DeinitializeLogSystem();
        EXPECT_EQ(trace.find("ftp-secret"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("wrong-secret"), std::string::npos) << trace;
        root_.reset();
    }
    // What the log file holds so far.
    static std::string Trace() {
        std::string all;
        for (auto& e : fs::directory_iterator(zyv::InstallRoot()))
            if (e.path().filename().string().rfind("trace-", 0) == 0) all += ReadAll(e.path());
        return all;
    }
    ACTION_PARAM Ftp(int port, const char* password) {
        ACTION_PARAM p;
        p.ActionType = 5;
        p.Ftp = 1;
        p.StillPath = still_.c_str();
        p.FtpAddress = "127.0.0.1";
        p.FtpPort = static_cast<uint16_t>(port);
        p.FtpUserName = "cam";
        p.FtpPassword = password;
        p.FtpUploadPath = "/alarms/gate 1";
        return p;
    }
    // Runs one action and waits (bounded) for its one result.
    int RunOne(ACTION_PARAM& p) {
        rec_.results.clear();
        if (mng_->DoAction(p) != 0) return -1000;
        if (!zyvtest::PumpMessagesUntil([&] { return !rec_.results.empty(); }, 2400)) return -2000;
        EXPECT_EQ(rec_.results[0].thread, std::this_thread::get_id());
        EXPECT_EQ(rec_.results[0].type, p.ActionType);
        return rec_.results[0].code;
    }

    std::unique_ptr<zyvtest::TempRoot> root_;
    CActionMng* mng_ = nullptr;
    Recorder rec_;
    fs::path still_;
    std::string stillBytes_;
};

TEST_F(TransferActions, FtpUploadStoresTheStillByteForByte) {
    StartManager();
    const fs::path home = fs::path(zyv::InstallRoot()) / "ftp";
    fs::create_directories(home);
    zyvtest::FtpServer server;
    ASSERT_TRUE(server.Start(home.string(), "ftp-secret"));
    ACTION_PARAM p = Ftp(server.Port(), "ftp-secret");
    EXPECT_EQ(RunOne(p), 0);
    EXPECT_EQ(ReadAll(home / "alarms" / "gate 1" / "PopupVideo42.JPG"), stillBytes_);
    // A folder that tries to climb out stays under the login's home.
    p.FtpUploadPath = "../../x";
    EXPECT_EQ(RunOne(p), 0);
    EXPECT_EQ(ReadAll(home / "x" / "PopupVideo42.JPG"), stillBytes_);
}

TEST_F(TransferActions, AnUploadInProgressEndsWhenTheManagerGoes) {
    StartManager();
    // A server that takes the connection and never greets.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ACTION_PARAM never = Ftp(ntohs(sa.sin_port), "ftp-secret");
    ASSERT_EQ(mng_->DoAction(never), 0);
    // Once the worker waits for the greeting, the manager goes.
    int peer = -1;
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] {
            if (peer < 0) peer = accept(listener, nullptr, nullptr);
            return peer >= 0;
        },
        1200));
    CSingleTone<CActionMng>::Destroy();
    mng_ = nullptr;
    const std::string trace = Trace();
    EXPECT_NE(trace.find("aborted"), std::string::npos) << trace;
    EXPECT_FALSE(TimedOut(trace)) << trace;
    EXPECT_TRUE(rec_.results.empty()) << "no result after the manager went";
    close(peer);
    close(listener);
}

TEST_F(TransferActions, FtpFailuresComeBackAsFailedResultsWithinTheirWait) {
    StartManager();
    const fs::path home = fs::path(zyv::InstallRoot()) / "ftp";
    fs::create_directories(home);
    zyvtest::FtpServer server;
    ASSERT_TRUE(server.Start(home.string(), "ftp-secret"));
    ACTION_PARAM refused = Ftp(server.Port(), "wrong-secret");
    EXPECT_EQ(RunOne(refused), 1);
    EXPECT_TRUE(fs::is_empty(home));
    SilentPort silent(SilentPort::kAcceptsSilently);
    ASSERT_NE(silent.Port(), 0);
    ACTION_PARAM never = Ftp(silent.Port(), "ftp-secret");
    EXPECT_EQ(RunOne(never), 1);
    EXPECT_TRUE(TimedOut(Trace())) << Trace();
    SilentPort closed(SilentPort::kAcceptsSilently);
    const int port = closed.Port();
    closed.Close();
    ACTION_PARAM absent = Ftp(port, "ftp-secret");
    EXPECT_EQ(RunOne(absent), 1);
    // A server text that would change the URL's shape is refused before anything is sent.
    for (const char* host : {"127.0.0.1/x", "cam:ftp-secret@127.0.0.1", "127.0.0.1 x"}) {
        ACTION_PARAM odd = Ftp(server.Port(), "ftp-secret");
        odd.FtpAddress = host;
        EXPECT_EQ(RunOne(odd), 1) << host;
    }
    EXPECT_TRUE(fs::is_empty(home));
    ACTION_PARAM noStill = Ftp(server.Port(), "ftp-secret");
    noStill.StillPath = (fs::path(zyv::InstallRoot()) / "none.JPG").c_str();
    EXPECT_EQ(RunOne(noStill), 1);
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Action FTP: upload to 127.0.0.1"), std::string::npos) << trace;
}

// The mail tests run in a namespace of their own, where port 25 is free.
class MailActions : public TransferActions {
protected:
    void SetUp() override {
        TransferActions::SetUp();
        if (HasFatalFailure()) return;
        std::string why;
        pair_ = netns::VethPair::Create(&why);
        if (!pair_) GTEST_SKIP() << "no network namespace: " << why;
        inside_ = std::make_unique<netns::VethPair::Guard>(pair_->Enter(netns::VethPair::A));
        ASSERT_TRUE(inside_->ok());
        // The manager's workers are made here, inside.
        StartManager();
        maildir_ = fs::path(zyv::InstallRoot()) / "maildir";
        fs::create_directories(maildir_);
    }
    void TearDown() override {
        smtp_.reset();
        TransferActions::TearDown();
        inside_.reset();
        pair_.reset();
    }
    // The exchanger of the recipients' address literal: port 25 of the namespace.
    bool StartSmtp() {
        smtp_ = std::make_unique<zyvtest::SmtpServer>();
        return smtp_->Start("127.0.0.1", 25, maildir_, (fs::path(zyv::InstallRoot()) / "smtp.log").string());
    }
    std::vector<std::string> Mails() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(maildir_)) out.push_back(ReadAll(e.path()));
        return out;
    }
    ACTION_PARAM Mail() {
        ACTION_PARAM p;
        p.ActionType = 4;
        p.EMail = 1;
        p.StillPath = still_.c_str();
        p.FromAddress = "cms@[127.0.0.1]";
        p.ToAddress = "guard@[127.0.0.1]; chief@[127.0.0.1]";
        p.SenderName = "Пост охраны";
        p.Subject = "Тревога: движение";
        p.MessageText = "Проверьте вход";
        p.EventTimeText = "2026/12/17 14:07:09";
        p.SourceText = "NVR 1.Gate";
        return p;
    }

    std::unique_ptr<netns::VethPair> pair_;
    std::unique_ptr<netns::VethPair::Guard> inside_;
    fs::path maildir_;
    std::unique_ptr<zyvtest::SmtpServer> smtp_;
};

// aiosmtpd wanting a login before it takes any mail.
constexpr char kLoginSmtpScript[] = R"PY(
import asyncio, sys, logging
logging.disable(logging.CRITICAL)
from aiosmtpd.smtp import SMTP
class Handler:
    pass
async def main():
    loop = asyncio.get_running_loop()
    srv = await loop.create_server(
        lambda: SMTP(Handler(), hostname='mx', auth_required=True, auth_require_tls=False), sys.argv[1], int(sys.argv[2]))
    print(srv.sockets[0].getsockname()[1], flush=True)
    await srv.serve_forever()
asyncio.run(main())
)PY";

std::string Decode64(const std::string& in) {
    std::string out;
    int val = 0, bits = -8;
    for (unsigned char c : in) {
        int d;
        if (c >= 'A' && c <= 'Z') d = c - 'A';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
        else if (c >= '0' && c <= '9') d = c - '0' + 52;
        else if (c == '+') d = 62;
        else if (c == '/') d = 63;
        else continue;
        val = (val << 6) | d;
        bits += 6;
        if (bits >= 0) {
            out += static_cast<char>((val >> bits) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

// The base64 body of the MIME part whose headers contain marker.
std::string PartBody(const std::string& mail, const std::string& marker) {
    const size_t at = mail.find(marker);
    if (at == std::string::npos) return {};
    size_t start = mail.find("\r\n\r\n", at);
    size_t skip = 4;
    if (start == std::string::npos) {
        start = mail.find("\n\n", at);
        skip = 2;
    }
    if (start == std::string::npos) return {};
    const size_t end = mail.find("--", start + skip);
    return Decode64(mail.substr(start + skip, end - start - skip));
}

TEST_F(MailActions, OneMailWithTheTextsAndTheStillAttached) {
    ASSERT_TRUE(StartSmtp());
    ACTION_PARAM p = Mail();
    EXPECT_EQ(RunOne(p), 0);
    const std::vector<std::string> mails = Mails();
    ASSERT_EQ(mails.size(), 1u) << "both recipients of one domain share one mail";
    const std::string& m = mails[0];
    EXPECT_NE(m.find("To: guard@[127.0.0.1], chief@[127.0.0.1]"), std::string::npos) << m;
    // The texts in the declared code page.
    EXPECT_NE(m.find("charset=windows-1251"), std::string::npos) << m;
    const std::string subject = "=?windows-1251?B?";
    ASSERT_NE(m.find("Subject: " + subject), std::string::npos) << m;
    const size_t s = m.find("Subject: ") + 9 + subject.size();
    EXPECT_EQ(zyv::AnsiToUtf8(Decode64(m.substr(s, m.find("?=", s) - s))), "Тревога: движение");
    EXPECT_NE(m.find("<cms@[127.0.0.1]>"), std::string::npos);
    const std::string text = zyv::AnsiToUtf8(PartBody(m, "text/plain"));
    EXPECT_EQ(text, "Проверьте вход\r\n2026/12/17 14:07:09\r\nNVR 1.Gate\r\n");
    EXPECT_NE(m.find("filename=\"PopupVideo42.JPG\""), std::string::npos) << m;
    EXPECT_EQ(PartBody(m, "image/jpeg"), stillBytes_);
}

TEST_F(MailActions, WithoutStillPathTheMailHasNoAttachment) {
    ASSERT_TRUE(StartSmtp());
    ACTION_PARAM p = Mail();
    p.StillPath = "";
    p.Subject = "Motion";
    EXPECT_EQ(RunOne(p), 0);
    const std::vector<std::string> mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("Subject: Motion"), std::string::npos);
    EXPECT_EQ(mails[0].find("image/jpeg"), std::string::npos);
    // An address that would end its command and start another is refused whole; a text
    // with a line break stays inside its header.
    p.ToAddress = "guard@[127.0.0.1]>\r\nRCPT TO:<chief@[127.0.0.1]";
    EXPECT_EQ(RunOne(p), 1);
    p.ToAddress = "guard@[127.0.0.1]";
    p.Subject = "Motion\r\nBcc: chief@[127.0.0.1]";
    EXPECT_EQ(RunOne(p), 0);
    const std::vector<std::string> after = Mails();
    ASSERT_EQ(after.size(), 2u);
    for (const std::string& m : after) EXPECT_EQ(m.find("\nBcc:"), std::string::npos) << m;
}

TEST_F(MailActions, RefusedSilentAndAbsentServersGiveFailedResults) {
    // Nobody listens on port 25 yet.
    ACTION_PARAM p = Mail();
    EXPECT_EQ(RunOne(p), 1);
    // A server that takes no mail before a login (the record has none).
    {
        zyvtest::PythonServer login;
        ASSERT_TRUE(login.Start(kLoginSmtpScript, {"127.0.0.1", "25"}));
        EXPECT_EQ(RunOne(p), 1);
    }
    // A server that refuses the recipient.
    ASSERT_TRUE(StartSmtp());
    ACTION_PARAM refused = Mail();
    refused.ToAddress = "refused@[127.0.0.1]";
    EXPECT_EQ(RunOne(refused), 1);
    EXPECT_TRUE(Mails().empty());
    smtp_.reset();
    // An exchanger that accepts the connection and never answers.
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        // The server just stopped may leave its port in TIME_WAIT.
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(25);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        ASSERT_EQ(listen(listener, 4), 0);
        EXPECT_EQ(RunOne(p), 1);
        EXPECT_TRUE(TimedOut(Trace())) << Trace();
        close(listener);
    }
    ACTION_PARAM bad = Mail();
    bad.ToAddress = "nobody";
    EXPECT_EQ(RunOne(bad), 1);
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Action e-mail: 127.0.0.1"), std::string::npos) << trace;
}

}  // namespace

// The e-mail sender against real SMTP servers (aiosmtpd) on two loopback
// addresses, reached through a resolver of the test's: exchangers by
// preference, one message per recipient, each parsed by Python's email
// package (headers, the quoted-printable body, the Base64 attachment).
#include "SenderFixture.h"

#include <smtp/Smtp.h>
#include <zyvtest/SilentPort.h>
#include <zyvtest/SmtpServer.h>

#include <win/message.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>


namespace {

namespace fs = std::filesystem;

// Prints what Python's email package reads of each message of a folder.
const char kParser[] = R"PY(
import os, sys
from email import policy
from email.parser import BytesParser
folder, original = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(folder)):
    with open(os.path.join(folder, name), 'rb') as f:
        m = BytesParser(policy=policy.default).parse(f)
    print('TO', m['to'])
    print('SUBJECT', m['subject'])
    print('BCC', m['bcc'] is not None)
    print('MAILER', m['x-mailer'])
    print('DATE', m['date'] is not None)
    body = m.get_body(('plain',))
    print('CHARSET', body.get_content_charset())
    print('CTE', body['content-transfer-encoding'])
    print('BODY', body.get_content().rstrip('\r\n').replace('\r\n', '|').replace('\n', '|'))
    for a in m.iter_attachments():
        data = a.get_payload(decode=True)
        print('ATTACH', a.get_filename(), a['content-transfer-encoding'],
              data == open(original, 'rb').read() if os.path.exists(original) else False)
    print('END')
)PY";

// Stands in for DNS with answers kept in a map. A domain with no entry in zones makes the query
// fail, while one entered with an empty list makes it succeed with no records. The tests use both
// outcomes, since either leaves a recipient without an exchanger.
class FakeResolver : public CMailResolver {
public:
    bool QueryMx(const std::string& domain, std::vector<MailExchanger>* records) override {
        std::lock_guard<std::mutex> g(lock);
        // Recorded before the lookup, so a failed query is in the list as well.
        queried.push_back(domain);
        auto it = zones.find(domain);
        // The caller's records stay untouched on this path; the false result alone tells it that
        // the lookup failed.
        if (it == zones.end()) return false;
        *records = it->second;
        return true;
    }
    // Held by QueryMx on the sender's thread and by a test while it reads queried. The zones are
    // filled before the job that needs them is posted, so filling them takes no lock.
    std::mutex lock;
    std::map<std::string, std::vector<MailExchanger>> zones;
    std::vector<std::string> queried;
};

// Runs the sender on its own thread against two servers that share one log. A test posts a job,
// pumps messages until the result shows, then compares the window's lines, the notices and the
// mail folders.
class MailSenderTest : public SenderTest {
protected:
    // The servers start first, because the port is known only then. The sender gets its port and
    // resolver before its thread runs.
    void SetUp() override {
        SenderTest::SetUp();
        log_ = (fs::path(root_.path()) / "smtp.log").string();
        ASSERT_TRUE(preferred_.Start("127.0.0.1", 0, Box("preferred"), log_));
        // The sender has a single port setting for whatever exchanger it picks, so the second
        // server takes the first one's port and differs by address alone.
        ASSERT_TRUE(other_.Start("127.0.0.2", preferred_.Port(), Box("other"), log_));
        // Listed with the less preferred exchanger first.
        resolver_.zones["mx.test"] = {{20, "127.0.0.2"}, {10, "127.0.0.1"}};
        // Present but empty: the query succeeds and yields no exchanger, unlike nomx.test, which
        // no zone lists.
        resolver_.zones["empty.test"] = {};
        pictures_ = fs::path(root_.path()) / "Temp";
        fs::create_directories(pictures_);
        sender_.SetMainFrame(&host_);
        sender_.m_nSmtpPort = preferred_.Port();
        sender_.m_pResolver = &resolver_;
        ASSERT_TRUE(sender_.Start(THREAD_PRIORITY_IDLE));
    }
    void TearDown() override {
        // The thread must be down before the base fixture and the members it points to go away.
        // One test has already stopped the sender by this point, so a second Stop must also report
        // success.
        EXPECT_TRUE(sender_.Stop(30000));
        SenderTest::TearDown();
    }
    fs::path Box(const char* name) { return fs::path(root_.path()) / name; }
    // Builds a job on the heap that a test may change before posting it. The test never deletes
    // it, as the pointer travels to the sender with the message.
    tagEMailJob* Job(int kind, const char* to) {
        auto* job = new tagEMailJob();
        job->nKind = kind;
        std::strcpy(job->szSubject, "Ручной");
        std::strcpy(job->szTime, "2009/03/05 14:07:09");
        std::strcpy(job->szSource, "Cam 1.Дверь");
        job->bAttach = 1;
        job->EMail.Default = 1;
        std::strcpy(job->EMail.FromAddress, "station@example.test");
        std::strcpy(job->EMail.ToAddress, to);
        job->Snapshot.bSaved = 1;
        job->Snapshot.nFormat = 1;
        std::strcpy(job->Snapshot.szFolder, pictures_.c_str());
        // The name carries no extension; the picture files the tests write add ".jpg" or ".JPG" to
        // it.
        std::strcpy(job->Snapshot.szFileName, "Cam 1_Дверь_20090305_140709");
        return job;
    }
    void Post(tagEMailJob* job, WPARAM showProgress) {
        ASSERT_TRUE(PostThreadMessage(sender_.GetThreadId(), WM_EMAILJOB, showProgress, reinterpret_cast<LPARAM>(job)));
    }
    size_t Count(const char* box) {
        std::error_code ec;
        // With the error code given, a folder that cannot be opened yields the end iterator, so a
        // box that does not exist counts as 0 instead of throwing.
        return static_cast<size_t>(std::distance(fs::directory_iterator(Box(box), ec), fs::directory_iterator()));
    }
    // "KEY value" lines of the parser over a mail folder.
    std::vector<std::string> Parse(const char* box, const fs::path& original) {
        const fs::path script = fs::path(root_.path()) / "parse.py";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before Python reads it.
        std::ofstream(script) << kParser;
        // The quotes keep paths with blanks in one piece for the shell; a path must not hold a
        // single quote itself.
        const std::string cmd =
            "/usr/bin/python3 '" + script.string() + "' '" + Box(box).string() + "' '" + original.string() + "'";
        std::vector<std::string> out;
        FILE* p = popen(cmd.c_str(), "r");
        char line[4096];
        // If the program cannot be started the result is empty, and the size checks of the callers
        // fail on it.
        while (p && std::fgets(line, sizeof line, p)) {
            std::string l(line);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            out.push_back(l);
        }
        if (p) pclose(p);
        return out;
    }
    static std::string Line(UINT id, const char* arg) {
        CString s;
        // The expected text comes from the same string lookup by id, so the tests pin which
        // message appears with which argument, not its wording.
        s.Format(SenderString(id).GetString(), arg);
        return s.GetString();
    }

    std::string log_;
    zyvtest::SmtpServer preferred_, other_;
    FakeResolver resolver_;
    fs::path pictures_;
    // Declared last and so destroyed first, while the resolver it points to still exists.
    CEMailThread sender_;
};

// Of the six pieces in the address text, four are recipients: "nobody" has no "@" and the
// bracketed one is dropped. Two are delivered, one is refused by the server and one has a domain
// without a zone, and a failure must not keep the later ones from being tried.
TEST_F(MailSenderTest, MailsEveryRecipientThroughThePreferredExchanger) {
    // A lone dot between line breaks ends the data of an SMTP message. Having it inside the
    // picture shows that the attachment's encoding keeps such bytes off the wire.
    const std::string picture = Binary(40000) + "\r\n.\r\n" + Binary(100);
    const fs::path written = pictures_ / "Cam 1_Дверь_20090305_140709.jpg";
    std::ofstream(written, std::ios::binary) << picture;
    auto* job = Job(kEMailFromTile, "a@mx.test, refused@mx.test;b@mx.test nobody <x@mx.test> c@nomx.test");
    // Line breaks in a database text never reach a header.
    std::strcpy(job->szSubject, "Ручной\r\nBcc: evil@x.test");
    Post(job, 1);
    // A delivered recipient gives six lines (185, 187, 188, 200, 209, 240), the refused one stops
    // after four with 241, and the unknown domain after two with 242: 6 + 4 + 6 + 2 = 18.
    const std::vector<std::string> expected = {
        Line(185, "mx.test"),        Line(187, "mx.test"),   Line(188, "a@mx.test"),   Line(200, "a@mx.test"),
        Line(209, "mx.test"),        Line(240, "mx.test"),   Line(185, "mx.test"),     Line(187, "mx.test"),
        Line(188, "refused@mx.test"), Line(241, "refused@mx.test"), Line(185, "mx.test"), Line(187, "mx.test"),
        Line(188, "b@mx.test"),      Line(200, "b@mx.test"), Line(209, "mx.test"),     Line(240, "mx.test"),
        Line(185, "nomx.test"),      Line(242, "nomx.test"),
    };
    ASSERT_TRUE(PumpUntil([&] { return Lines().size() >= expected.size(); }));
    EXPECT_EQ(Lines(), expected);
    // A recipient failed: the window stays, nothing is announced.
    EXPECT_TRUE(window_.IsWindowVisible());
    EXPECT_TRUE(host_.Notices().empty());
    // The other server stays empty although the zone lists it first, and a refused recipient is
    // not tried there either.
    EXPECT_EQ(Count("other"), 0u);
    ASSERT_EQ(Count("preferred"), 2u);
    {
        std::lock_guard<std::mutex> g(resolver_.lock);
        // The lookup is made per recipient and not kept per domain, hence three queries for
        // mx.test.
        EXPECT_EQ(resolver_.queried, (std::vector<std::string>{"mx.test", "mx.test", "mx.test", "nomx.test"}));
    }
    // The refused session ends before the next one begins.
    const std::string log = Read(log_);
    EXPECT_NE(log.find("127.0.0.1 RCPT refused@mx.test\n127.0.0.1 QUIT\n127.0.0.1 HELO"), std::string::npos) << log;
    // The picture was renamed once, blanks to "_", and went to both.
    const fs::path renamed = pictures_ / "Cam_1_Дверь_20090305_140709.JPG";
    EXPECT_TRUE(fs::exists(renamed));
    EXPECT_FALSE(fs::exists(written));
    const std::vector<std::string> parsed = Parse("preferred", renamed);
    const std::string body =
        "Данное электронное сообщение было создано Weskomar CMS(S/W) для уведомления о тревоге.||"
        "Вход пользователя : Оператор|Время : 2009/03/05 14:07:09|Источник : Cam 1.Дверь";
    // The lines that follow "TO" and are equal in both messages. The carriage return and the line
    // feed in the subject became one blank each, so there are two blanks and no Bcc header.
    const std::vector<std::string> one = {
        "SUBJECT Ручной  Bcc: evil@x.test [Уведомление по E-Mail Weskomar CMS(S/W)]",
        "BCC False",
        "MAILER CSMTPConnection v1.3",
        "DATE True",
        "CHARSET windows-1251",
        "CTE quoted-printable",
        "BODY " + body,
        "ATTACH Cam_1_Дверь_20090305_140709.JPG base64 True",
        "END",
    };
    // A message prints its "TO" line and these nine, ten in all, so two messages give 20 lines and
    // the "TO" lines stand at 0 and 10.
    ASSERT_EQ(parsed.size(), 2 * (one.size() + 1)) << testing::PrintToString(parsed);
    EXPECT_EQ(parsed[0], "TO a@mx.test");
    EXPECT_EQ(parsed[one.size() + 1], "TO b@mx.test");
    for (size_t m = 0; m < 2; ++m)
        EXPECT_EQ(std::vector<std::string>(parsed.begin() + m * (one.size() + 1) + 1,
                                           parsed.begin() + (m + 1) * (one.size() + 1)),
                  one);
}

// The three jobs carry the same subject and message text, so differences in the mail come from the
// kind and the own-message flag. Kind 0 still sends a mail, but with an empty subject and body and
// no picture.
TEST_F(MailSenderTest, KindsDecideSubjectBodyAndPicture) {
    struct Case {
        const char* name;
        int kind;
        bool ownMessage;
        const char* subject;  // as parsed
        const char* body;     // as parsed, line breaks as "|"
        bool attached;
    } cases[] = {
        {"action page with its message", kEMailFromActionPage, false,
         "Тревога [Уведомление по E-Mail Weskomar CMS(S/W)]",
         "Данное электронное сообщение было создано Weskomar CMS(S/W) для уведомления о тревоге.||Вход пользователя : "
         "Оператор|Время : 2009/03/05 14:07:09|Источник : Cam 1.Дверь||Проверка связи",
         true},
        {"alarm action's own message", kEMailFromAlarmPane, true,
         "Своя тема [Уведомление по E-Mail Weskomar CMS(S/W)]",
         "Данное электронное сообщение было создано Weskomar CMS(S/W) для уведомления о тревоге.||Вход пользователя : "
         "Оператор|Время : 2009/03/05 14:07:09|Источник : Cam 1.Дверь||Свой текст",
         true},
        {"kind 0", 0, false, "", "", false},
    };
    // The box is not emptied between cases, so the awaited number of mails grows by one per case.
    size_t mails = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each job brings its own picture.
        std::ofstream(pictures_ / "Cam 1_Дверь_20090305_140709.JPG", std::ios::binary) << "JPEG";
        auto* job = Job(c.kind, "only@mx.test");
        std::strcpy(job->szSubject, "Тревога");
        job->bIncludeMessage = 1;
        std::strcpy(job->szMessage, "Проверка связи");
        if (c.ownMessage) {
            // The ordinary subject and message stay filled in as well, which shows that the
            // action's own texts replace them.
            job->bUseActionMessage = 1;
            std::strcpy(job->MailSubject, "Своя тема");
            std::strcpy(job->MailMessage, "Свой текст");
        }
        const size_t notices = host_.Notices().size();
        Post(job, 1);
        ++mails;
        // The notice comes from the sender and the file from the server, so neither implies that
        // the other is already visible.
        ASSERT_TRUE(PumpUntil([&] { return host_.Notices().size() > notices && Count("preferred") == mails; }));
        // Every recipient's message went: the window goes and the notice comes.
        EXPECT_FALSE(window_.IsWindowVisible());
        EXPECT_EQ(host_.Notices().back(), "Отправка электронного письма.");
    }
    const std::vector<std::string> parsed = Parse("preferred", pictures_ / "Cam_1_Дверь_20090305_140709.JPG");
    size_t at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> mail;
        while (at < parsed.size() && parsed[at] != "END") mail.push_back(parsed[at++]);
        ++at;
        // Without a picture the parser prints eight lines before "END", with the subject at index
        // 1 and the body at index 7. An attachment makes a ninth.
        ASSERT_GE(mail.size(), 8u) << testing::PrintToString(mail);
        EXPECT_EQ(mail[1], std::string("SUBJECT ") + c.subject);
        EXPECT_EQ(mail[7], std::string("BODY ") + c.body);
        EXPECT_EQ(mail.size() == 9 && mail[8].rfind("ATTACH Cam_1_Дверь_20090305_140709.JPG", 0) == 0, c.attached)
            << testing::PrintToString(mail);
    }
}

// With progress turned off the window keeps its earlier line, stays hidden and no notice comes.
// The first recipient has no exchanger, yet the second still gets its mail.
TEST_F(MailSenderTest, AnAlarmJobSendsSilentlyAndADomainWithoutExchangersFails) {
    std::ofstream(pictures_ / "Cam 1_Дверь_20090305_140709.JPG", std::ios::binary) << "JPEG";
    window_.AddMessage("before");
    Post(Job(kEMailFromAlarmPane, "x@empty.test;y@mx.test"), 0);
    // A silent job leaves no line or notice to wait for, so the stored mail is the sign that it
    // ran.
    ASSERT_TRUE(PumpUntil([&] { return Count("preferred") == 1; }));
    EXPECT_EQ(Lines(), std::vector<std::string>{"before"});
    EXPECT_FALSE(window_.IsWindowVisible());
    EXPECT_TRUE(host_.Notices().empty());
    // No exchanger: no fall-back to the domain's own address.
    EXPECT_TRUE(MailExchangersOf("empty.test", &resolver_).empty());
    EXPECT_EQ(MailExchangersOf("mx.test", &resolver_), (std::vector<std::string>{"127.0.0.1", "127.0.0.2"}));
}

// A stop while the exchanger keeps the greeting back ends the wait at once
// (the standard greeting wait is five minutes).
TEST_F(MailSenderTest, StopEndsAWaitForAnExchanger) {
    SilentPort silent(SilentPort::kAcceptsSilently);
    resolver_.zones["slow.test"] = {{10, "127.0.0.1"}};
    // Changed while the thread runs, but before the job that will use it is posted.
    sender_.m_nSmtpPort = silent.Port();
    Post(Job(kEMailFromTile, "a@slow.test"), 1);
    // The first line shows that the job has begun, so the stop meets a sender at work and not an
    // idle one.
    ASSERT_TRUE(PumpUntil([&] { return !Lines().empty(); }));
    EXPECT_EQ(Lines().front(), Line(185, "slow.test"));
    EXPECT_TRUE(sender_.Stop(30000));
}

TEST(MailTexts, RecipientsHeadersAndQuotedPrintable) {
    EXPECT_EQ(SplitRecipients("a@x, b@y;c@z d@w,,; e@v"),
              (std::vector<std::string>{"a@x", "b@y", "c@z", "d@w", "e@v"}));
    EXPECT_TRUE(SplitRecipients("nobody").empty());
    // A carriage return does not separate addresses; it spoils the whole piece. Were it a
    // separator, "a@x" would appear in the result.
    EXPECT_EQ(SplitRecipients("<a@x> a@x\rBcc:b@y ok@z"), (std::vector<std::string>{"ok@z"}));
    EXPECT_EQ(MailHeaderText("Plain\r\nBcc: x"), "Plain  Bcc: x");
    // The letter is the byte C6 in windows-1251, and Base64 turns that single byte into "xg==".
    EXPECT_EQ(MailHeaderText("Ж"), "=?windows-1251?B?xg==?=");
    // A blank before a line break becomes "=20" so that it is not lost. Eighty letters are cut
    // after 75, because the "=" of the soft break fills the line to its limit of 76.
    struct Case {
        std::string in, out;
    } qp[] = {
        {"a=b", "a=3Db"},
        {"trailing \r\nnext", "trailing=20\r\nnext"},
        {"\xC6", "=C6"},
        {std::string(80, 'x'), std::string(75, 'x') + "=\r\n" + std::string(5, 'x')},
    };
    for (const Case& c : qp) EXPECT_EQ(QuotedPrintable(c.in), c.out) << c.in;
}

}  // namespace

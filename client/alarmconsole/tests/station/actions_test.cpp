// The station's action page with the alarm's still: the posted e-mail and
// FTP jobs field by field, then delivered by the real senders to aiosmtpd
// and pyftpdlib; the printed page measured in the PDF; BMP and JPEG files
// saved where the operator said, decoded back with their caption; and the
// still always the shown alarm's own, also after the journal rotated.
#include "station_fixture.h"

#include <alarms/DialogFtpMsg.h>
#include <journal/SenderThreads.h>
#include <smtp/Smtp.h>
#include <zyvtest/FtpServer.h>
#include <zyvtest/SmtpServer.h>

#include <mfc/filedlg.h>
#include <mfc/printdlg.h>
#include <win/message.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <mutex>

namespace stationtest {
namespace {

using alarmtest::kAlarmTime;

// Formats in the machine's local zone, so expected names and times built with this follow the zone
// the test runs in. The 64-byte buffer is ample for the short date formats used below.
std::string Local(const char* format, std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[64];
    std::strftime(b, sizeof b, format, &tm);
    return b;
}

// Reads in binary so that two files can be compared byte for byte. A file that cannot be opened
// gives an empty string, so callers first make sure that it exists.
std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The file dialog's answers: the paths to give (empty: Cancel).
struct FileAnswers {
    // Taken from the front, one for each dialog, so a test queues one path before each save and
    // the next dialog is cancelled again by itself.
    std::vector<std::string> paths;
    // What each request asked for, kept for cancelled dialogs too, so a test can read the proposed
    // name without saving anything.
    std::vector<std::string> filters, initials;
    int asked = 0;
    // Static, since the hook is a plain function that finds its object through ctx. Null strings
    // are recorded as empty ones, because a std::string cannot be built from null.
    static bool Hook(void* ctx, const zyv::FileDialogRequest& r, std::vector<std::string>& out) {
        auto* a = static_cast<FileAnswers*>(ctx);
        ++a->asked;
        a->filters.push_back(r.filter ? r.filter : "");
        a->initials.push_back(r.initial ? r.initial : "");
        if (a->paths.empty()) return false;
        out.push_back(a->paths.front());
        a->paths.erase(a->paths.begin());
        return true;
    }
};

// Answers the print dialog: ok false is the operator's Cancel, and asked tells whether the dialog
// was reached at all.
struct PrintAnswers {
    bool ok = true;
    int asked = 0;
    static bool Hook(void* ctx, const zyv::PrintDialogRequest&, zyv::PrintDialogAnswer& a) {
        auto* s = static_cast<PrintAnswers*>(ctx);
        ++s->asked;
        a.printer = "PDF";
        return s->ok;
    }
};

// Stands in for the main window towards the two senders and records the tray texts. The lock lets
// a sender add a text while the test thread is searching the list.
class Notices : public CSenderHost {
public:
    CDialogFtpMsg* GetProgressWindow() override { return nullptr; }
    void ShowTrayNotification(const char* text) override {
        std::lock_guard<std::mutex> g(lock);
        texts.push_back(text);
    }
    CString GetLoggedInUserName() override { return "admin"; }
    // Compares the whole text, not a part of it, so a notice with anything added to it does not
    // count.
    bool Has(const std::string& text) {
        std::lock_guard<std::mutex> g(lock);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::mutex lock;
    std::vector<std::string> texts;
};

class OneExchanger : public CMailResolver {
public:
    bool QueryMx(const std::string& domain, std::vector<MailExchanger>* records) override {
        if (domain != "mx.test") return false;
        records->push_back({10, "127.0.0.1"});
        return true;
    }
};

class ActionPageTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        // Each call hands back the hook that was there before, with its context, for TearDown to
        // put back.
        files_prev_ = zyv::SetFileDialogHook(&FileAnswers::Hook, &files_, &files_ctx_);
        print_prev_ = zyv::SetPrintDialogHook(&PrintAnswers::Hook, &prints_, &print_ctx_);
    }
    void TearDown() override {
        // The hooks point into this fixture's members, so they must be gone before the fixture is.
        // After an early return from SetUp the saved values are still null, and null is what gets
        // set.
        zyv::SetFileDialogHook(files_prev_, files_ctx_);
        zyv::SetPrintDialogHook(print_prev_, print_ctx_);
        // The environment belongs to the whole process, so a PDF path left set would carry over
        // into the tests that follow.
        unsetenv("ZYV_PRINT_TO_PDF");
        StationTest::TearDown();
    }
    // An alarm with a still of the picture, the station open on the action page.
    CDialogACAction* OpenWithStill(const tagStillPicture& p, const char* ext = ".jpg") {
        // The still is attached before the station opens, because the page settles then whether
        // there is one. The returned page can be null, so callers assert it.
        CDialogDockWindow2::AlarmEntry& e = Raise(kAlarmTime);
        AttachStill(e, p, kAlarmTime, "PopupVideo", ext);
        OpenStation(0);
        Click(station_.get(), CDialogAlarmControl::IDC_ACTION);
        return station_->GetActionPage();
    }
    // The name without its extension: device and camera joined by an underscore, then the alarm's
    // local date and time. Callers add ".JPG" or ".BMP" according to the format.
    std::string BaseName() const { return "NVR_Ворота" + Local("_%Y%m%d_%H%M%S", kAlarmTime); }
    fs::path Temp() const { return fs::path(install_) / "Temp"; }
    // Adds one default e-mail target, one message of the user's own and one default FTP target.
    // The port is a parameter because the delivery test learns it only from its running server,
    // while tests that just inspect the job pass 2121 with nothing listening there.
    void AddTargets(int ftpPort) {
        Add<CRSEMail>([](CRSEMail& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "Дежурный";
            rs.m_Default = TRUE;
            rs.m_FromAddress = "station@example.test";
            rs.m_ToAddress = "guard@mx.test";
        });
        Add<CRSEMailUserDefineMessage>([](CRSEMailUserDefineMessage& rs) {
            rs.m_UserID = 1;
            rs.m_UserDefineName = "Обход";
            rs.m_Subject = "Обход";
            rs.m_Message = "Проверить ворота";
        });
        Add<CRSFtp>([&](CRSFtp& rs) {
            rs.m_UserID = 1;
            rs.m_Name = "Архив";
            rs.m_Default = TRUE;
            rs.m_NetworkAddress = "127.0.0.1";
            rs.m_UserName = "cam";
            // The row holds the password sealed, so whoever uses it has to open it first, as the
            // job check does with OpenCredential.
            rs.m_Password = clientdb::SealCredential("ftp-secret").c_str();
            rs.m_PortNumber = ftpPort;
            rs.m_UploadPath = "/";
            rs.m_PassiveMode = TRUE;
            rs.m_Timeout = 20;
        });
    }
    // The job a click posted to the test's own thread (null: none).
    template <class Job>
    std::unique_ptr<Job> TakeJob(UINT message) {
        // The same message as lower and upper limit takes out that message alone and leaves the
        // others queued. It does not wait, so the job must already have been posted by the click.
        MSG m;
        if (!::PeekMessage(&m, nullptr, message, message, PM_REMOVE)) return nullptr;
        EXPECT_EQ(m.wParam, 1u) << "the progress is shown";
        // The message carries a raw pointer, and whoever takes the message owns the job. From here
        // the unique_ptr frees it.
        return std::unique_ptr<Job>(reinterpret_cast<Job*>(m.lParam));
    }

    FileAnswers files_;
    PrintAnswers prints_;
    // The hooks and contexts found at SetUp, null until then.
    zyv::FileDialogHook files_prev_ = nullptr;
    zyv::PrintDialogHook print_prev_ = nullptr;
    void *files_ctx_ = nullptr, *print_ctx_ = nullptr;
};

TEST_F(ActionPageTest, TheJobsCarryTheAlarmsStillAndTheChosenTargets) {
    // Added before the station opens, so the page's two lists already hold them and can preselect
    // the defaults checked below.
    AddTargets(2121);
    CDialogACAction* page = OpenWithStill(SolidPicture(352, 240, kBlue));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_bStillExists, 1);
    EXPECT_TRUE(page->GetDlgItem(CDialogACAction::IDC_BTN_FTP)->IsWindowEnabled());
    EXPECT_TRUE(page->GetDlgItem(CDialogACAction::IDC_BTN_SAVE)->IsWindowEnabled());
    EXPECT_EQ(Selected(page->m_mailTargets), "Дежурный - guard@mx.test");
    EXPECT_EQ(Selected(page->m_ftpTargets), "Архив - 127.0.0.1");
    // With the test's own thread named as both senders, the posted jobs land in this thread's
    // queue, where TakeJob picks them up and no real sender touches them.
    stationHost_.mailThread = stationHost_.ftpThread = GetCurrentThreadId();

    // E-mail, the user's own message (mode 2).
    Click(page, CDialogACAction::IDC_CUSTOM_MESSAGE);
    EXPECT_EQ(page->m_nMessageMode, 2);
    Click(page, CDialogACAction::IDC_BTN_EMAIL);
    std::unique_ptr<tagEMailJob> mail = TakeJob<tagEMailJob>(WM_EMAILJOB);
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->nKind, kEMailFromActionPage);
    EXPECT_STREQ(mail->szSubject, "Обход");
    // A fixed text, as the device's time does not depend on the zone here. The snapshot's time
    // further down is the PC's and goes through Local.
    EXPECT_STREQ(mail->szTime, "2025/12/17 11:49:55") << "the alarm's device time";
    EXPECT_STREQ(mail->szSource, "NVR.Ворота");
    EXPECT_EQ(mail->bIncludeMessage, 1);
    EXPECT_STREQ(mail->szMessage, "Проверить ворота");
    EXPECT_EQ(mail->bAttach, 1);
    EXPECT_STREQ(mail->EMail.Name, "Дежурный");
    EXPECT_STREQ(mail->EMail.ToAddress, "guard@mx.test");
    EXPECT_EQ(mail->bUseActionMessage, 0);
    EXPECT_EQ(mail->MailSenderName[0], 0);
    EXPECT_EQ(mail->Snapshot.bSaved, 1);
    // Format 1 goes with the ".JPG" file and format 0 with ".BMP". The file name in the job has no
    // extension, so the format is what tells them apart.
    EXPECT_EQ(mail->Snapshot.nFormat, 1);
    EXPECT_EQ(fs::path(mail->Snapshot.szFolder), Temp());
    EXPECT_EQ(std::string(mail->Snapshot.szFileName), BaseName());
    EXPECT_EQ(std::string(mail->Snapshot.szTime), Local("%Y/%m/%d %H:%M:%S", kAlarmTime));
    // The JPEG-only still was decoded, captioned and written again.
    const fs::path written = Temp() / (BaseName() + ".JPG");
    ASSERT_TRUE(fs::exists(written));
    EXPECT_EQ(DecodeSize(written.string()).width, 352);
    // The point (200, 100) is far above the caption, which starts at row 240 - 20 = 220, so it
    // must still have the picture's own colour.
    EXPECT_TRUE(Near(PixelOf(written.string(), 200, 100), kBlue));

    // FTP: the default target's row, its stored password as the sender opens it.
    Click(page, CDialogACAction::IDC_BTN_FTP);
    std::unique_ptr<tagFtpJob> ftp = TakeJob<tagFtpJob>(WM_FTPJOB);
    ASSERT_NE(ftp, nullptr);
    EXPECT_STREQ(ftp->Ftp.Name, "Архив");
    EXPECT_STREQ(ftp->Ftp.NetworkAddress, "127.0.0.1");
    EXPECT_STREQ(ftp->Ftp.UserName, "cam");
    // Compared after opening, so the check does not depend on what the sealed text looks like.
    EXPECT_EQ(clientdb::OpenCredential(ftp->Ftp.Password), "ftp-secret");
    EXPECT_EQ(ftp->Ftp.PortNumber, 2121);
    EXPECT_EQ(ftp->Ftp.PassiveMode, 1);
    EXPECT_EQ(ftp->Snapshot.bSaved, 1);
    EXPECT_EQ(std::string(ftp->Snapshot.szFileName), BaseName());
    // Read after the job was posted: the password went out with the job and the page's own copy is
    // empty again.
    EXPECT_EQ(page->m_Ftp.Password[0], 0) << "the page keeps no password";

    // Bitmaps: the user's format 0 names the file ".BMP".
    stationHost_.format = 0;
    Click(page, CDialogACAction::IDC_BTN_FTP);
    ftp = TakeJob<tagFtpJob>(WM_FTPJOB);
    ASSERT_NE(ftp, nullptr);
    EXPECT_EQ(ftp->Snapshot.nFormat, 0);
    ASSERT_TRUE(fs::exists(Temp() / (BaseName() + ".BMP")));

    // No sender thread: nothing posted (the page frees the job).
    stationHost_.mailThread = stationHost_.ftpThread = 0;
    Click(page, CDialogACAction::IDC_BTN_EMAIL);
    Click(page, CDialogACAction::IDC_BTN_FTP);
    // The queue was emptied by the earlier TakeJob calls, so a job found here could only come from
    // the last two clicks.
    EXPECT_EQ(TakeJob<tagEMailJob>(WM_EMAILJOB), nullptr);
    EXPECT_EQ(TakeJob<tagFtpJob>(WM_FTPJOB), nullptr);
}

// Without an alarm's still (a live tile, a normal event) the e-mail goes
// without a picture, with the request's own time and source; a target whose
// name holds a quote is found, and one deleted since the list was filled
// says so and sends nothing.
TEST_F(ActionPageTest, TilesAndEventsMailWithoutAPicture) {
    AddTargets(2121);
    // Not marked as default, so the page does not preselect it and the test has to choose it. The
    // quote in the name would end an SQL string early if it were put into a query as it is.
    Add<CRSEMail>([](CRSEMail& rs) {
        rs.m_UserID = 1;
        rs.m_Name = "O'Brien";
        rs.m_FromAddress = "station@example.test";
        rs.m_ToAddress = "obrien@mx.test";
    });
    station_->SetAlarm(TileRequest(kDevice, 1).get());
    Click(station_.get(), CDialogAlarmControl::IDC_ACTION);
    CDialogACAction* page = station_->GetActionPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_bStillExists, 0);
    EXPECT_FALSE(page->GetDlgItem(CDialogACAction::IDC_BTN_FTP)->IsWindowEnabled());
    EXPECT_FALSE(page->GetDlgItem(CDialogACAction::IDC_BTN_SAVE)->IsWindowEnabled());
    EXPECT_EQ(page->IsDlgButtonChecked(CDialogACAction::IDC_ATTACH), BST_UNCHECKED);
    stationHost_.mailThread = GetCurrentThreadId();
    Click(page, CDialogACAction::IDC_CUSTOM_MESSAGE);
    // The -1 starts the search at the top of the list. If the text were missing, the result would
    // clear the selection and the name check below would fail.
    page->m_mailTargets.SetCurSel(page->m_mailTargets.FindStringExact(-1, "O'Brien - obrien@mx.test"));
    // Taken before the click, to bound the mail's time from below. The time has whole seconds
    // only, hence the second of slack on either side.
    const int64_t before = std::time(nullptr);
    Click(page, CDialogACAction::IDC_BTN_EMAIL);
    std::unique_ptr<tagEMailJob> mail = TakeJob<tagEMailJob>(WM_EMAILJOB);
    ASSERT_NE(mail, nullptr);
    EXPECT_STREQ(mail->EMail.Name, "O'Brien");
    EXPECT_STREQ(mail->EMail.ToAddress, "obrien@mx.test");
    EXPECT_STREQ(mail->szSubject, "Обход");
    EXPECT_STREQ(mail->szSource, "NVR.Ворота");
    int64_t t = 0;
    ASSERT_TRUE(ParseStillDateTime(mail->szTime, t)) << mail->szTime;
    EXPECT_GE(t, before - 1) << "now";
    EXPECT_LE(t, std::time(nullptr) + 1);
    // Without a still the job must not claim one: no attachment, nothing saved and an empty file
    // name.
    EXPECT_EQ(mail->bAttach, 0);
    EXPECT_EQ(mail->Snapshot.bSaved, 0);
    EXPECT_EQ(mail->Snapshot.szFileName[0], 0);

    // The chosen target's row deleted meanwhile: message 312, no job.
    Db().ExecuteSQL("DELETE FROM EMail WHERE Name = 'O''Brien'");
    // The list still shows the target although its row is gone, so the click has to look it up
    // again. The box is announced before the click, and a pending count of 0 afterwards proves
    // that it was shown.
    boxes_->Expect("База данных не содержит e-mail", IDOK);
    Click(page, CDialogACAction::IDC_BTN_EMAIL);
    EXPECT_EQ(boxes_->Pending(), 0u);
    EXPECT_EQ(TakeJob<tagEMailJob>(WM_EMAILJOB), nullptr);

    // A sensor input's event: the device, a point, "Вход датчика" and the input.
    station_->SetAlarm(EventRequest(26, kDevice, 3, "", "", kAlarmTime).get());
    EXPECT_EQ(std::string(page->GetRequestSourceText()), "NVR.Вход датчика 3");
    EXPECT_FALSE(page->GetRequestTimeText().IsEmpty());
    Click(page, CDialogACAction::IDC_CUSTOM_MESSAGE);
    Click(page, CDialogACAction::IDC_BTN_EMAIL);
    mail = TakeJob<tagEMailJob>(WM_EMAILJOB);
    ASSERT_NE(mail, nullptr);
    EXPECT_STREQ(mail->szSource, "NVR.Вход датчика 3");
    EXPECT_EQ(mail->bAttach, 0);
}

TEST_F(ActionPageTest, TheSendersDeliverTheStillToTheMailAndFtpServers) {
    const fs::path home = fs::path(install_) / "ftp-home";
    fs::create_directories(home);
    zyvtest::FtpServer server;
    // The password is the one AddTargets seals into the FTP row, so the login works only if the
    // sender opens it correctly.
    ASSERT_TRUE(server.Start(home.string(), "ftp-secret"));
    zyvtest::SmtpServer smtp;
    const fs::path box = fs::path(install_) / "mail";
    // Port 0 lets the system choose a free one, which Port() then tells. Parallel runs thus do not
    // compete for a fixed number.
    ASSERT_TRUE(smtp.Start("127.0.0.1", 0, box, install_ + "smtp.log"));
    AddTargets(server.Port());
    CDialogACAction* page = OpenWithStill(SolidPicture(352, 240, kBlue));
    ASSERT_NE(page, nullptr);

    // Declared before the threads, as the resolver is before the mail thread. Locals are destroyed
    // in reverse order, so both outlive the threads that use them.
    Notices notices;
    CFtpThread ftp;
    ftp.SetMainFrame(&notices);
    ASSERT_TRUE(ftp.Start(THREAD_PRIORITY_IDLE));
    OneExchanger resolver;
    CEMailThread mail;
    mail.SetMainFrame(&notices);
    // Port and resolver are set before Start, so the running thread never sees them half set.
    mail.m_nSmtpPort = smtp.Port();
    mail.m_pResolver = &resolver;
    ASSERT_TRUE(mail.Start(THREAD_PRIORITY_IDLE));
    // The ids are read once the threads have started. From here on, the page's clicks post to the
    // real senders instead of the test's queue.
    stationHost_.ftpThread = ftp.GetThreadId();
    stationHost_.mailThread = mail.GetThreadId();

    Click(page, CDialogACAction::IDC_BTN_FTP);
    const fs::path uploaded = home / (BaseName() + ".JPG");
    // The file can appear while the upload is still going on, so the notice is awaited as well
    // before the bytes are compared. Messages are pumped meanwhile, as this thread also serves the
    // windows.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] { return fs::exists(uploaded) && notices.Has("Отправка изображения на FTP-сервер."); }, 2400));
    EXPECT_EQ(Bytes(uploaded), Bytes(Temp() / (BaseName() + ".JPG")));

    Click(page, CDialogACAction::IDC_BTN_EMAIL);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return notices.Has("Отправка электронного письма."); }, 2400));
    // Both threads are stopped before the mailbox is listed, so the count of one mail is final.
    EXPECT_TRUE(ftp.Stop(30000));
    EXPECT_TRUE(mail.Stop(30000));
    std::vector<fs::path> mails(fs::directory_iterator(box), fs::directory_iterator{});
    ASSERT_EQ(mails.size(), 1u);
    const std::string m = Bytes(mails[0]);
    EXPECT_NE(m.find("To: <guard@mx.test>"), std::string::npos) << m.substr(0, 2000);
    // The 44 characters compared from here run up to the first five Base64 characters of the name.
    // The rest of the name holds the local time stamp, so it is not compared.
    const size_t at = m.find("attachment");
    ASSERT_NE(at, std::string::npos) << "the picture attached";
    // The picture's name, "NVR_..." in the mail's encoding.
    EXPECT_EQ(m.substr(at, 44), "attachment; filename=\"=?windows-1251?B?TlZSX") << m.substr(at, 200);
}

// Parses a binary PPM; the bounding box of the pixels near the colour.
bool BoxOf(const std::string& ppm, DWORD rgb, RECT& box, int& width) {
    int w = 0, h = 0, max = 0, used = 0;
    // %n stores the number of characters read and is not counted in the result, so 3 means that
    // width, height and maximum were all found. Empty output from a failed command ends here.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3) return false;
    // Exactly one whitespace byte separates the header from the pixels. For "P6 352 240 255" used
    // is 14 and the pixels start at byte 15.
    const size_t start = static_cast<size_t>(used) + 1;
    // A picture cut short is refused here, so the loops below cannot read past its end. A 2 x 2
    // picture needs 12 bytes after its header.
    if (ppm.size() < start + static_cast<size_t>(w) * h * 3) return false;
    width = w;
    // Starts inside out, so the first matching pixel sets all four sides. If none matches, right
    // stays -1 and the result is false.
    box = RECT{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p =
                reinterpret_cast<const unsigned char*>(ppm.data()) + start + (size_t(y) * w + x) * 3;
            const DWORD c = (DWORD(p[0]) << 16) | (DWORD(p[1]) << 8) | p[2];
            if (!Near(c, rgb, 60)) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            // Right and bottom lie one past the last pixel, so their difference to left and top is
            // the size: a single match at x = 10 gives 10 to 11, a width of 1.
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box.right > 0;
}

// Returns the command's standard output as raw bytes. The length given to append keeps zero bytes,
// which pixel data is full of. If the command cannot be started, the result is empty.
std::string RunCommand(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char b[65536];
    size_t n;
    while (p && (n = std::fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
    if (p) pclose(p);
    return out;
}

// The parameters are the still's width and height in pixels, then the printed width and height
// expected in millimetres.
class PrintSizeTest : public ActionPageTest,
                      public ::testing::WithParamInterface<std::tuple<int, int, double, double>> {};

TEST_P(PrintSizeTest, ThePrintedPictureIsTwiceItsPixelsWithinThePage) {
    const auto [w, h, mmWide, mmHigh] = GetParam();
    const std::string pdf = install_ + "still.pdf";
    setenv("ZYV_PRINT_TO_PDF", pdf.c_str(), 1);
    // The solid blue is what BoxOf looks for, which tells the picture from the black lines and
    // text around it.
    CDialogACAction* page = OpenWithStill(SolidPicture(w, h, kBlue));
    ASSERT_NE(page, nullptr);
    // The cancelled print comes first, while no PDF exists yet, so that a file written in spite of
    // it would be noticed.
    prints_.ok = false;
    Click(page, CDialogACAction::IDC_BTN_PRINT);
    EXPECT_EQ(prints_.asked, 1);
    EXPECT_FALSE(fs::exists(pdf)) << "a cancelled print prints nothing";
    prints_.ok = true;
    Click(page, CDialogACAction::IDC_BTN_PRINT);
    ASSERT_TRUE(fs::exists(pdf));
    // Renders page 1 only, at 100 pixels an inch. With no output name given, pdftoppm writes the
    // PPM to standard output, where RunCommand collects it.
    const std::string ppm = RunCommand("pdftoppm -r 100 -f 1 -l 1 '" + pdf + "'");
    RECT box{};
    int pageWidth = 0;
    ASSERT_TRUE(BoxOf(ppm, kBlue, box, pageWidth));
    // About 3.94 pixels to a millimetre, so the tolerance of 1 mm is roughly four pixels.
    const double pxPerMm = 100 / 25.4;
    EXPECT_NEAR((box.right - box.left) / pxPerMm, mmWide, 1.0);
    EXPECT_NEAR((box.bottom - box.top) / pxPerMm, mmHigh, 1.0);
    // Centred in the 150 mm frame that starts 26 mm from the page's left edge.
    EXPECT_NEAR(box.left / pxPerMm, 26 + (150 - mmWide) / 2, 1.5);
}

// At 0.2 mm a pixel, 704 x 480 gives 140.8 x 96 mm. By the same rule 720 x 576 would be 144 x
// 115.2 mm, but its height is held at 97.2 mm while the width stays 144.
INSTANTIATE_TEST_SUITE_P(Sizes, PrintSizeTest,
                         ::testing::Values(std::make_tuple(704, 480, 140.8, 96.0),
                                           std::make_tuple(720, 576, 144.0, 97.2)));

// Whether a run of dark pixels crosses the band: some row of [y0, y1] dark
// over 90 % of [x0, x1) (across), or some column of [x0, x1] over 90 % of
// [y0, y1) (down).
bool DarkRun(const std::string& ppm, int x0, int y0, int x1, int y1, bool across) {
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3) return false;
    const auto* px = reinterpret_cast<const unsigned char*>(ppm.data()) + used + 1;
    if (ppm.size() < static_cast<size_t>(used) + 1 + static_cast<size_t>(w) * h * 3) return false;
    // Points outside the picture count as light, so a band may reach over the edge without a bad
    // read.
    auto dark = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        const unsigned char* p = px + (size_t(y) * w + x) * 3;
        return p[0] < 100 && p[1] < 100 && p[2] < 100;
    };
    // Outer walks over the candidate lines, inner along each of them. With across set the lines
    // are rows, otherwise columns, and one pair of loops serves both.
    const int outer0 = across ? y0 : x0, outer1 = across ? y1 : x1;
    const int inner0 = across ? x0 : y0, inner1 = across ? x1 : y1;
    for (int o = outer0; o <= outer1; ++o) {
        int n = 0;
        for (int i = inner0; i < inner1; ++i) n += across ? dark(i, o) : dark(o, i);
        // Kept in whole numbers: of 100 pixels at least 90 must be dark, and they need not be
        // adjacent. A band of length 0 would pass at once, so callers give it a real length.
        if (n * 10 >= (inner1 - inner0) * 9) return true;
    }
    return false;
}

// The printed page in its PDF at 300 dpi: the 150 x 155 mm frame 26 mm from
// the left and 40 mm from the top, the heading line 5 mm below its top, the
// footer's two lines 10 and 5 mm above its bottom and the label column's
// divider 30 mm from its left.
TEST_F(ActionPageTest, ThePrintedPageHasItsFrameAndLines) {
    const std::string pdf = install_ + "frame.pdf";
    setenv("ZYV_PRINT_TO_PDF", pdf.c_str(), 1);
    CDialogACAction* page = OpenWithStill(SolidPicture(352, 240, kBlue));
    ASSERT_NE(page, nullptr);
    Click(page, CDialogACAction::IDC_BTN_PRINT);
    ASSERT_TRUE(fs::exists(pdf));
    // The crop of 2200 x 2500 pixels is about 186 x 211 mm of the page's top left. That holds the
    // whole frame, which ends at 26 + 150 = 176 mm and 40 + 155 = 195 mm.
    const std::string ppm = RunCommand("pdftoppm -r 300 -f 1 -l 1 -x 0 -y 0 -W 2200 -H 2500 '" + pdf + "'");
    const double mm = 300 / 25.4;
    RECT frame{};
    int width = 0;
    // The frame is the outermost black on this part of the page, so the box around the near-black
    // pixels is the frame itself.
    ASSERT_TRUE(BoxOf(ppm, 0x000000, frame, width));
    EXPECT_NEAR(frame.left / mm, 26, 1.0);
    EXPECT_NEAR(frame.top / mm, 40, 1.0);
    EXPECT_NEAR((frame.right - frame.left) / mm, 150, 1.0);
    EXPECT_NEAR((frame.bottom - frame.top) / mm, 155, 1.0);
    // Both helpers count from the frame as measured, not from the page, so a small offset of the
    // whole print does not add to the error of each line. At 300 dpi, 5 mm is 59 pixels.
    auto y = [&](double below) { return frame.top + static_cast<int>(below * mm); };
    auto x = [&](double right) { return frame.left + static_cast<int>(right * mm); };
    // 0.6 mm is 7 pixels to either side, which allows for rounding and line thickness but is far
    // less than the 5 mm between neighbouring lines.
    const int slack = static_cast<int>(0.6 * mm);
    // The footer's lines, 10 and 5 mm above the bottom of the 155 mm frame, are at 145 and 150 mm.
    for (double line : {0.0, 5.0, 145.0, 150.0})
        EXPECT_TRUE(DarkRun(ppm, frame.left, y(line) - slack, frame.right, y(line) + slack, true)) << line << " mm";
    // The counter-check: DarkRun must also be able to say no, or the four hits above would prove
    // nothing.
    EXPECT_FALSE(DarkRun(ppm, frame.left, y(60) - slack, frame.right, y(60) + slack, true)) << "no line at 60 mm";
    // Stops half a millimetre short of the footer's upper line and of the frame's bottom, so only
    // the divider itself is measured.
    EXPECT_TRUE(DarkRun(ppm, x(30) - slack, y(145.5), x(30) + slack, y(154.5), false)) << "the divider";
    EXPECT_FALSE(DarkRun(ppm, x(30) - slack, y(10), x(30) + slack, y(140), false)) << "only in the footer";
}

TEST_F(ActionPageTest, WithoutADefaultPrinterThePageSaysSo) {
    unsetenv("ZYV_PRINT_TO_PDF");
    // The message is due only where no printer exists, so a machine that has one cannot show this
    // case.
    if (!zyv::AvailablePrinters().empty()) GTEST_SKIP() << "this machine has a printer";
    CDialogACAction* page = OpenWithStill(SolidPicture(352, 240, kBlue));
    ASSERT_NE(page, nullptr);
    boxes_->Expect("Нет принтера по умолчанию", IDOK);
    Click(page, CDialogACAction::IDC_BTN_PRINT);
    EXPECT_EQ(boxes_->Pending(), 0u);
    // The page finds that there is no printer before it asks anything, so the print dialog never
    // opens.
    EXPECT_EQ(prints_.asked, 0);
}

// The caption burnt in: white letters with a black outline from (5, h-20).
void ExpectCaption(const fs::path& file, int w, int h) {
    // The assertions here leave only this helper, not the test that called it, and they spare the
    // pixel checks a picture that was not decoded.
    const DecodedPicture d = DecodeSize(file.string());
    ASSERT_TRUE(d.ok) << file;
    ASSERT_EQ(d.width, w) << file;
    ASSERT_EQ(d.height, h) << file;
    EXPECT_GT(CountNear(file.string(), 5, h - 20, 160, h - 4, 0xFFFFFF, 50), 20) << file;
    // The outline reaches past the letters, so its band is 2 pixels wider on each side than the
    // one for white.
    EXPECT_GT(CountNear(file.string(), 3, h - 22, 162, h - 2, 0x000000, 50), 20) << file;
    // Every pixel in the area must be near blue. For 352 x 240 that is columns 5 to 346 and rows 5
    // to 199, 342 * 195 = 66690 pixels. The area ends 18 rows above the outline's band, away from
    // the caption's edges.
    EXPECT_EQ(CountNear(file.string(), 5, 5, w - 5, h - 40, kBlue, 40), (w - 10) * (h - 45)) << "the picture itself";
}

TEST_F(ActionPageTest, SaveAsWritesTheConfirmedFileWithTheCaption) {
    CDialogACAction* page = OpenWithStill(SolidPicture(352, 240, kBlue));
    ASSERT_NE(page, nullptr);
    // Neither of the two folder levels exists yet, so the save has to make both.
    const fs::path folder = fs::path(install_) / "Сохранено" / "ещё";
    const fs::path bmp = folder / "Кадр.bmp", jpg = folder / "Кадр.JPG";
    files_.paths = {bmp.string()};
    Click(page, CDialogACAction::IDC_BTN_SAVE);
    ASSERT_EQ(files_.asked, 1);
    EXPECT_NE(files_.filters[0].find("*.bmp"), std::string::npos);
    EXPECT_NE(files_.filters[0].find("*.jpg"), std::string::npos);
    EXPECT_NE(files_.initials[0].find(BaseName()), std::string::npos) << files_.initials[0];
    ASSERT_TRUE(fs::exists(bmp)) << "the folder was made";
    ExpectCaption(bmp, 352, 240);
    const std::string bytes = Bytes(bmp);
    uint32_t size = 0, off = 0;
    // A BMP file has its size at byte 2 and the offset of its pixels at byte 10. The offset is 54
    // when a 14-byte file header and a 40-byte info header come first. memcpy is used since the
    // fields need not be aligned.
    std::memcpy(&size, bytes.data() + 2, 4);
    std::memcpy(&off, bytes.data() + 10, 4);
    EXPECT_EQ(size, bytes.size());
    EXPECT_EQ(off, 54u);

    // A file that is there is overwritten; the extension's case does not matter.
    std::ofstream(jpg) << "old";
    files_.paths = {jpg.string()};
    Click(page, CDialogACAction::IDC_BTN_SAVE);
    // The old file had 3 bytes, so a size above 1000 shows that the picture replaced it.
    ASSERT_GT(fs::file_size(jpg), 1000u);
    ExpectCaption(jpg, 352, 240);

    // Cancel: nothing written.
    const auto count = std::distance(fs::directory_iterator(folder), fs::directory_iterator{});
    // Both queued paths were used up by the earlier saves, so the hook answers this dialog with
    // Cancel.
    Click(page, CDialogACAction::IDC_BTN_SAVE);
    EXPECT_EQ(files_.asked, 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), count);
}

TEST_F(ActionPageTest, AStillThatCannotBeSavedSaysWhyAndPostsNothing) {
    CDialogACAction* page = OpenWithStill(SolidPicture(352, 240, kBlue));
    ASSERT_NE(page, nullptr);
    // A folder under a plain file cannot be made.
    const fs::path blocker = fs::path(install_) / "blocker";
    std::ofstream(blocker) << "x";
    // The path runs through the plain file as if it were a folder, so making "sub" must fail,
    // whoever runs the test.
    files_.paths = {(blocker / "sub" / "a.bmp").string()};
    boxes_->Expect("Невозможно создать папку", IDOK);
    Click(page, CDialogACAction::IDC_BTN_SAVE);
    EXPECT_EQ(boxes_->Pending(), 0u);

    // A device whose pictures the writers do not take (vendor code 2): the
    // message, and no job for the picture not written.
    Db().ExecuteSQL("UPDATE Device SET ModelID = 66049 WHERE DeviceID = 10");
    files_.paths = {(fs::path(install_) / "b.bmp").string()};
    boxes_->Expect("не сохраняется", IDOK);
    Click(page, CDialogACAction::IDC_BTN_SAVE);
    EXPECT_FALSE(fs::exists(fs::path(install_) / "b.bmp"));
    AddTargets(2121);
    stationHost_.ftpThread = GetCurrentThreadId();
    // The targets were added after the page had opened, so the station's request is handed to the
    // page once more before the FTP button is used.
    page->SendMessage(WM_AC_SETREQUEST, reinterpret_cast<WPARAM>(&station_->m_Request));
    boxes_->Expect("не сохраняется", IDOK);
    Click(page, CDialogACAction::IDC_BTN_FTP);
    EXPECT_EQ(boxes_->Pending(), 0u);
    EXPECT_EQ(TakeJob<tagFtpJob>(WM_FTPJOB), nullptr);
}

// Device and camera names that are no file names are made into ones.
TEST_F(ActionPageTest, NamesFromDevicesAndCamerasAreSafeFileNames) {
    Db().ExecuteSQL("UPDATE Device SET Name = '../NVR:1' WHERE DeviceID = 10");
    Db().ExecuteSQL("UPDATE Camera SET Name = 'Ворота/Север' WHERE DeviceID = 10");
    CDialogACAction* page = OpenWithStill(SolidPicture(352, 240, kBlue));
    ASSERT_NE(page, nullptr);
    // With no path queued the dialog is cancelled. Only the name it proposes matters here.
    files_.paths = {};
    Click(page, CDialogACAction::IDC_BTN_SAVE);
    ASSERT_EQ(files_.asked, 1);
    // rfind with position 0 asks whether the text starts with the prefix. The two dots, the slash
    // and the colon of "../NVR:1" each become an underscore, giving "___NVR_1", and the camera's
    // slash does too. Since filename() takes only the last path part, a separator left in would
    // fail this.
    EXPECT_EQ(fs::path(files_.initials[0]).filename().string().rfind("___NVR_1_Ворота_Север_", 0), 0u)
        << files_.initials[0];
    stationHost_.ftpThread = GetCurrentThreadId();
    AddTargets(2121);
    page->SendMessage(WM_AC_SETREQUEST, reinterpret_cast<WPARAM>(&station_->m_Request));
    Click(page, CDialogACAction::IDC_BTN_FTP);
    std::unique_ptr<tagFtpJob> job = TakeJob<tagFtpJob>(WM_FTPJOB);
    ASSERT_NE(job, nullptr);
    const std::string name = job->Snapshot.szFileName;
    EXPECT_EQ(name.rfind("___NVR_1_Ворота_Север_", 0), 0u) << name;
    // The job's name must be the one used on disk, or the sender would look for a file that is not
    // there.
    EXPECT_TRUE(fs::exists(Temp() / (name + ".JPG")));
}

// Keys start again in every data file: after a rotation, the alarm of the
// old file with key 1 and the new file's alarm 1 each keep their own still.
TEST_F(ActionPageTest, AfterARotationEachAlarmHasItsOwnStill) {
    CDialogDockWindow2::AlarmEntry& first = Raise(kAlarmTime);
    // A copy, so the old alarm's data stays at hand for the lookups below, whatever the second
    // Raise does to the list.
    const tagAlarmInfo a = first.info;
    AttachStill(first, SolidPicture(352, 240, kRed), kAlarmTime, "PopupVideo/a");
    const char* next = "QHistory[20261217-100000].mdb";
    // The new data file becomes the current one before the second alarm is raised, which is why
    // that alarm is counted in it.
    SetHistoryCurrentFile(next, AddDataFile(next));
    {
        CADODataBase index;
        ASSERT_TRUE(history_.OpenIndex(index));
        CString sql;
        // The old file covers 100 s before to 50 s after the first alarm, the new one starts at 60
        // s. The alarms at 0 and 100 s thus fall into one file each.
        sql.Format(
            "UPDATE HistoryManager SET FileStatus = -1, AlarmEventStartTime = %d, AlarmEventEndTime = %d "
            "WHERE FileName = '%s'",
            kAlarmTime - 100, kAlarmTime + 50, alarmtest::kFileName);
        ASSERT_TRUE(index.Execute(sql.GetString()));
        sql.Format("UPDATE HistoryManager SET FileStatus = 0, AlarmEventStartTime = %d WHERE FileName = '%s'",
                   kAlarmTime + 60, next);
        ASSERT_TRUE(index.Execute(sql.GetString()));
    }
    CDialogDockWindow2::AlarmEntry& second = Raise(kAlarmTime + 100);
    // With equal keys only the time can tell the two alarms apart, and this makes sure that the
    // test really has that case.
    ASSERT_EQ(second.info.AlarmEventID, a.AlarmEventID) << "the new file counts from 1 again";
    AttachStill(second, SolidPicture(352, 240, kBlue), kAlarmTime + 100, "PopupVideo/b");

    tagAlarmStillInfo info;
    ASSERT_TRUE(LocateAlarmStill(_strDataFolder, a, info));
    EXPECT_EQ(std::string(info.DataFile), alarmtest::kFileName);
    EXPECT_NE(std::string(info.JpegPath).find("PopupVideo/a/"), std::string::npos);
    // Row 0 is the newer alarm, so the list runs from newest to oldest.
    ASSERT_TRUE(LocateAlarmStill(_strDataFolder, Pane().m_dataAlarmList[0].info, info));
    EXPECT_EQ(std::string(info.DataFile), next);

    // The older alarm (row 1 of the list) saves the red picture, the newer the blue one.
    const fs::path older = fs::path(install_) / "older.bmp", newer = fs::path(install_) / "newer.bmp";
    OpenStation(1);
    EXPECT_EQ(RequestAlarm(station_->m_Request).PCTime, kAlarmTime);
    files_.paths = {older.string()};
    Click(station_->GetActionPage(), CDialogACAction::IDC_BTN_SAVE);
    OpenStation(0);
    files_.paths = {newer.string()};
    Click(station_->GetActionPage(), CDialogACAction::IDC_BTN_SAVE);
    ASSERT_TRUE(fs::exists(older));
    ASSERT_TRUE(fs::exists(newer));
    // The point (300, 100) lies above the caption, so its colour tells which alarm's still was
    // saved.
    EXPECT_TRUE(Near(PixelOf(older.string(), 300, 100), kRed));
    EXPECT_TRUE(Near(PixelOf(newer.string(), 300, 100), kBlue));
    EXPECT_FALSE(station_->GetPanel().Facts().IsNoImageShown());

    // An alarm older than every file of the index has no data file: nothing is done.
    tagAlarmInfo stray = a;
    // The old file's range begins at kAlarmTime - 100, so 1000 s earlier no file fits, although
    // key 1 exists in both.
    stray.PCTime = kAlarmTime - 1000;
    EXPECT_FALSE(LocateAlarmStill(_strDataFolder, stray, info));
}

// A missing, empty or damaged still, or a data file that cannot be opened:
// the page does nothing with it.
TEST_F(ActionPageTest, AMissingOrDamagedStillIsNoStill) {
    CDialogDockWindow2::AlarmEntry& e = Raise(kAlarmTime);
    const fs::path jpeg = AttachStill(e, SolidPicture(352, 240, kBlue), kAlarmTime);
    // A damaged bitmap beside the JPEG is taken first, and refused.
    const fs::path bmp = jpeg.parent_path() / ("PopupVideo" + std::to_string(e.info.AlarmEventID) + ".BMP");
    // The first two letters are those of a real bitmap, but what follows is no header, so the file
    // can be refused only by looking further into it.
    std::ofstream(bmp) << "BM broken";
    OpenStation(0);
    CDialogACAction* page = station_->GetActionPage();
    ASSERT_NE(page, nullptr);
    tagUsableStill still;
    EXPECT_FALSE(page->LoadUsableStill(still));
    Click(page, CDialogACAction::IDC_BTN_SAVE);
    // The still is loaded before the operator is asked for a name, so a refused one opens no
    // dialog.
    EXPECT_EQ(files_.asked, 0);
    // An empty JPEG alone.
    fs::remove(bmp);
    // Opening with trunc is enough to leave a file of 0 bytes: it exists, but there is nothing to
    // decode.
    std::ofstream(jpeg, std::ios::trunc).flush();
    EXPECT_FALSE(page->LoadUsableStill(still));
    // No file at all.
    fs::remove(jpeg);
    // Opened again, since the page's flag and buttons are settled when the station opens.
    OpenStation(0);
    EXPECT_EQ(station_->GetActionPage()->m_bStillExists, 0);
    EXPECT_FALSE(station_->GetActionPage()->GetDlgItem(CDialogACAction::IDC_BTN_SAVE)->IsWindowEnabled());
    EXPECT_TRUE(station_->GetPanel().Facts().IsNoImageShown());
    // A data file that cannot be opened: the index names one that is not there.
    AttachStill(e, SolidPicture(352, 240, kBlue), kAlarmTime);
    OpenStation(0);
    page = station_->GetActionPage();
    // The still is usable at this point, so the refusal further down can only come from the
    // changed index.
    ASSERT_TRUE(page->LoadUsableStill(still));
    {
        CADODataBase index;
        ASSERT_TRUE(history_.OpenIndex(index));
        CString sql;
        // Only the name in the index changes. The picture stays where it is, yet it is reached
        // through the data file and so counts as no still.
        sql.Format("UPDATE HistoryManager SET FileName = 'QHistory[20261217-230000].mdb' WHERE FileName = '%s'",
                   alarmtest::kFileName);
        ASSERT_TRUE(index.Execute(sql.GetString()));
    }
    EXPECT_FALSE(page->LoadUsableStill(still));
    Click(page, CDialogACAction::IDC_BTN_SAVE);
    EXPECT_EQ(files_.asked, 0);
}

}  // namespace
}  // namespace stationtest

// The alarm pane's actions carried out by the action manager's own plug-ins,
// end to end: an alarm whose rule has a pop-up video, an FTP upload, an
// e-mail and an alert sound takes one still of the camera (the test device
// plug-in playing an ffmpeg clip), which reaches the pop-up queue, pyftpdlib
// (byte for byte) and aiosmtpd (attached, with the record's texts), and the
// sound plays to the null audio device; a camera that is gone sends neither
// mail nor upload; a go-to-preset reaches the simulated NVR as its camera
// command. The mail server listens on port 25 of a network namespace of the
// test's own; the fixture's rows are pointed at these peers.
#include "actions_fixture.h"

#include <netns/NetNs.h>
#include <nvrsim/NvrSim.h>
#include <zyvtest/Clip.h>
#include <zyvtest/FtpServer.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/SmtpServer.h>

#include <win/nullaudio.h>
#include <zyvcommon/Console.h>
#include <zyvdpm/ZyvDPM.h>

#include <cstdlib>
#include <iterator>

namespace alarmtest {
namespace {

namespace lfs = std::filesystem;

constexpr int kLiveTestModel = 0x7E01;  // the test device plug-in

std::string LiveReadAll(const lfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LiveActionsTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        if (HasFatalFailure()) return;
        std::string why;
        pair_ = netns::VethPair::Create(&why);
        if (!pair_) GTEST_SKIP() << "no network namespace: " << why;
        inside_ = std::make_unique<netns::VethPair::Guard>(pair_->Enter(netns::VethPair::A));
        ASSERT_TRUE(inside_->ok());
        InitializeLogSystem((install_ + "trace-").c_str());
        setenv("ZYV_AUDIO", "null", 1);
        zyv::nullaudio::Reset();
        scratch_ = zyvtest::NewScratchFolder("zyv-live-actions");
        clip_ = zyvtest::MakeBarsClip(scratch_);
        // The cameras: the test device plug-in and the NVR's in the install folder's plug-in folder.
        lfs::create_directories(install_ + "plugins");
        const std::string bin = std::getenv("ZYV_BIN_DIR");
        lfs::create_symlink(bin + "/sim-plugins/ZyvTestDP.so", install_ + "plugins/ZyvTestDP.so");
        lfs::create_symlink(bin + "/plugins/Ulvastre.so", install_ + "plugins/Ulvastre.so");
        dpm_ = CSingleTone<CZyvDPM>::Create();
        ASSERT_EQ(dpm_->LoadAllDP(), 2);
    }
    void TearDown() override {
        smtp.reset();
        ftp.Stop();
        DestroyPane();  // the pane releases the action manager
        CSingleTone<CActionMng>::Destroy();
        if (dpm_) CSingleTone<CZyvDPM>::Destroy();
        zyv::nullaudio::Reset();
        // No login of a record reaches the trace.
        const std::string trace = Trace();
        EXPECT_EQ(trace.find("ftp-secret"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("dev-pass"), std::string::npos) << trace;
        DeinitializeLogSystem();
        ActionsTest::TearDown();
        inside_.reset();
        pair_.reset();
        if (!scratch_.empty()) lfs::remove_all(scratch_);
    }
    // The manager with the suite's action plug-ins, made inside the namespace (its workers are there too).
    void LoadActionPlugins() {
        const lfs::path dir = lfs::path(install_) / "Actions";
        lfs::create_directories(dir);
        for (const char* m : {"ZyvActCamera", "ZyvActTransfer", "ZyvActSound"})
            lfs::create_symlink(std::string(std::getenv("ZYV_BIN_DIR")) + "/Actions/" + m + ".so",
                                dir / (std::string(m) + ".so"));
        CActionMng* m = CSingleTone<CActionMng>::Create();
        ASSERT_EQ(m->LoadAllAction(), 3);
        m->SetHandler(&Pane());
    }
    // The fixture's device is the camera at the address and port.
    void PointDevice(int model, const std::string& address, int port, const char* password) {
        CString sql;
        sql.Format("UPDATE Device SET ModelID = %d, Connection = '%s', Port = %d, Password = '%s' WHERE DeviceID = %d",
                   model, address.c_str(), port, password, kDevice);
        Db().ExecuteSQL(sql);
    }
    // Pop-up video, alert sound, FTP upload and e-mail, aimed at the test's servers.
    void AddRule(const std::string& sound) {
        AddAction(1, schedule_);
        AddAction(12, schedule_);
        AddFtpAction();
        AddEMailAction();
        CString sql;
        sql.Format("UPDATE SubAlarmAction SET DirectoryName = '%s', DwellTime = 1 WHERE AlarmID = %d", sound.c_str(),
                   alarmID_);
        Db().ExecuteSQL(sql);
        sql.Format("UPDATE Ftp SET UserName = 'cam', Password = '%s', PortNumber = %d, UploadPath = '/alarms'",
                   clientdb::SealCredential("ftp-secret").c_str(), ftp.Port());
        Db().ExecuteSQL(sql);
        Db().ExecuteSQL("UPDATE EMail SET FromAddress = 'talvora@[127.0.0.1]', ToAddress = 'guard@[127.0.0.1]'");
    }
    std::string Trace() const {
        std::string all;
        for (auto& e : lfs::directory_iterator(install_))
            if (e.path().filename().string().rfind("trace-", 0) == 0) all += LiveReadAll(e.path());
        return all;
    }
    // The FTP server (user cam) and the mail server (port 25 of the namespace).
    void StartServers() {
        ftpHome = lfs::path(scratch_) / "ftp";
        lfs::create_directories(ftpHome);
        ASSERT_TRUE(ftp.Start(ftpHome.string(), "ftp-secret"));
        maildir = lfs::path(scratch_) / "maildir";
        smtp = std::make_unique<zyvtest::SmtpServer>();
        ASSERT_TRUE(smtp->Start("127.0.0.1", 25, maildir, scratch_ + "/smtp.log"));
    }
    std::vector<std::string> Mails(const lfs::path& maildir) const {
        std::vector<std::string> out;
        for (auto& e : lfs::directory_iterator(maildir)) out.push_back(LiveReadAll(e.path()));
        return out;
    }

    std::unique_ptr<netns::VethPair> pair_;
    std::unique_ptr<netns::VethPair::Guard> inside_;
    std::string scratch_, clip_;
    CZyvDPM* dpm_ = nullptr;
    lfs::path ftpHome, maildir;
    zyvtest::FtpServer ftp;
    std::unique_ptr<zyvtest::SmtpServer> smtp;
};

// 0.25 s of 8000 Hz 16-bit mono.
void WriteLiveWave(const std::string& path) {
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const std::string pcm(4000, '\x11');
    std::ofstream(path, std::ios::binary) << "RIFF" + le32(36 + 4000) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) +
                                                 le32(8000) + le32(16000) + le16(2) + le16(16) + "data" + le32(4000) +
                                                 pcm;
}

TEST_F(LiveActionsTest, OneStillOfTheCameraReachesThePopupQueueTheFtpServerAndTheMail) {
    StartServers();
    ASSERT_FALSE(HasFatalFailure());
    WriteLiveWave(install_ + "bell.wav");
    PointDevice(kLiveTestModel, clip_, 25, "dev-pass");
    AddRule(install_ + "bell.wav");
    LoadActionPlugins();

    Send(Alarm(17, 1, kAlarmTime));
    ASSERT_EQ(Pane().m_dataAlarmList.size(), 1u);
    const int id = Pane().m_dataAlarmList[0].info.AlarmEventID;
    const std::string name = "PopupVideo" + std::to_string(id) + ".JPG";
    tagAlarmActionRecord queued{};
    bool popped = false;
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] {
            popped = popped || Pane().PopPopupVideoRecord(&queued) == 1;
            return popped && lfs::exists(ftpHome / "alarms" / name) && Mails(maildir).size() == 1 &&
                   zyv::nullaudio::Played().size() >= 4000;
        },
        2400));
    // The still: the camera's picture, as JPEG, in the pop-up record and the journal row.
    const std::string still = queued.StillPath;
    EXPECT_EQ(lfs::path(still).filename().string(), name);
    EXPECT_EQ(queued.SnapshotResult1, 320);
    EXPECT_EQ(queued.SnapshotResult2, 240);
    const double diff = zyvtest::MeanAbsDiff(zyvtest::DecodeRgb(still, scratch_, 320, 240),
                                             zyvtest::DecodeRgb(clip_, scratch_, 320, 240));
    EXPECT_LT(diff, 3.0) << "mean difference to ffmpeg's decode of the clip, in levels";
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !Rows().empty() && !Rows()[0].stillName.empty(); }, 400));
    EXPECT_EQ(Rows()[0].stillName, "PopupVideo" + std::to_string(id));
    // The same bytes on the FTP server and in the mail.
    const std::string bytes = LiveReadAll(still);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(LiveReadAll(ftpHome / "alarms" / name), bytes);
    const std::string mail = Mails(maildir)[0];
    EXPECT_NE(mail.find("filename=\"" + name + "\""), std::string::npos) << mail;
    EXPECT_NE(mail.find("To: guard@[127.0.0.1]"), std::string::npos);
    EXPECT_NE(mail.find("Subject: =?windows-1251?B?"), std::string::npos);
    EXPECT_NE(mail.find("From: Talvora <talvora@[127.0.0.1]>"), std::string::npos) << mail;
    EXPECT_EQ(mail.find("ftp-secret"), std::string::npos);
    EXPECT_TRUE(host_.trays.empty());
}

TEST_F(LiveActionsTest, AGoneCameraSendsNeitherMailNorUpload) {
    StartServers();
    ASSERT_FALSE(HasFatalFailure());
    // No such file: the camera cannot be reached.
    PointDevice(kLiveTestModel, scratch_ + "/gone.h264", 25, "dev-pass");
    AddRule(install_ + "no-bell.wav");
    LoadActionPlugins();
    Send(Alarm(17, 1, kAlarmTime));
    // The record stays untaken: the failed still reached nobody.
    ASSERT_EQ(Pane().m_dataActionsPopupVideo.size(), 1u);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] { return Trace().find("[ CDialogDockWindow2::OnAction  3] FAILED") != std::string::npos; }, 1200));
    // Anything chained would have been handed on by now; a little time for it to arrive anyway.
    zyvtest::PumpMessagesUntil([] { return false; }, 20);
    EXPECT_EQ(Pane().m_dataActionsPopupVideo[0].Taken, 0);
    EXPECT_TRUE(lfs::is_empty(ftpHome));
    EXPECT_TRUE(Mails(maildir).empty());
}

TEST_F(LiveActionsTest, GoToPresetReachesTheRecorderAsItsCameraCommand) {
    nvrsim::NvrSimConfig cfg;
    cfg.password = "4321";
    cfg.channelCount = 4;
    nvrsim::NvrSim sim(cfg);
    std::string err;
    ASSERT_TRUE(sim.Start(&err)) << err;
    PointDevice(0x00010016, "127.0.0.1", sim.ControlPort(), "4321");
    AddAction(7, schedule_);  // preset 7 of camera 1
    LoadActionPlugins();
    Send(Alarm(17, 1, kAlarmTime));
    // (The command goes once the job's session is connected: the messages are handled meanwhile.)
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !sim.Stats().controls.empty(); }, 1200));
    const nvrsim::ControlCommand got = sim.Stats().controls[0];
    EXPECT_EQ(got.channel, 1u);
    EXPECT_EQ(got.command, 19u);
    EXPECT_EQ(got.value, 7u);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] { return Trace().find("[ CDialogDockWindow2::OnAction  6] SUCCEEDED") != std::string::npos; }, 1200));
    // The session is let go before the recorder stops.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return dpm_->GetSessionCount() == 0; }, 1200));
    sim.Stop();
}

}  // namespace
}  // namespace alarmtest

// The alarm rules at work: a rule row of the setup database turns the
// matching device event, dispatched by the real frame, into an alarm of the
// real alarm pane; other signals, rules not in use and times outside the
// rule's schedule raise nothing; an alarm's still actions run through the
// action manager's plug-ins to real FTP and mail servers.
#include "wall/wall_fixture.h"

#include "JournalFile.h"
#include "rule_rows.h"

#include "core/engines_fixture.h"

#include <alarmconsole/AlarmDialogs.h>
#include <alarmconsole/AlarmRuleEvaluation.h>
#include <alarmconsole/DialogAlarmManager.h>
#include <alarmconsole/DialogAlarmSetup.h>
#include <alarmconsole/DialogChangeEventMode.h>
#include <zyvtest/ModalScript.h>
#include <alarms/DialogDockWindow2.h>
#include <alarms/DialogDockWindow3.h>
#include <clientdb/connect.h>
#include <journal/ADOHistory.h>
#include <actionmng/ActionMng.h>
#include <netns/NetNs.h>
#include <shell/ProgramRecords.h>
#include <shell/Programs.h>
#include <shell/UserCache.h>
#include <win/process.h>
#include <zyvcommon/Console.h>
#include <zyvtest/Clip.h>
#include <zyvtest/FtpServer.h>
#include <zyvtest/SmtpServer.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr const char* kFile = "QHistory[20261217-090000].mdb";
constexpr int kSensorOn = 25;
constexpr int kMonday1000Utc = 1797242400;  // 2026-12-14 10:00:00

class AlarmRulesTest : public walltest::WallFrameTest {
protected:
    void SetUp() override {
        WallFrameTest::SetUp();
        if (HasFatalFailure()) return;
        UseInstallationJournal(history_, kFile);
        if (HasFatalFailure()) return;
        alarms_ = frame_->GetAlarmPane();
        events_ = frame_->GetEventsPane();
        ASSERT_NE(alarms_, nullptr);
        ASSERT_NE(events_, nullptr);
        alarms_->m_strDataFolder = _strDataFolder;
        events_->m_strDataFolder = _strDataFolder;
    }
    void TearDown() override {
        ClearHistoryFileName();
        WallFrameTest::TearDown();
    }
    // An Alarm row of the user's; its key.
    int AddRule(int device, int item, int channel, int use, int workingHours, int ackMode = 0, int ackTime = 0) {
        return ruletest::AddRule(Db(), {_UserInfo.UserID, device, "Камера у ворот", kTestModel, item, channel, use,
                                        workingHours, ackMode, ackTime});
    }
    // A schedule of the user's with one range on one weekday; its key.
    int AddSchedule(int weekday, int fromHour, int fromMinute, int toHour, int toMinute) {
        const int id = ruletest::AddSchedule(Db(), _UserInfo.UserID, "Днём");
        ruletest::AddRange(Db(), id, weekday, fromHour, fromMinute, weekday, toHour, toMinute);
        return id;
    }
    int AddAlwaysSchedule() { return ruletest::AddAlwaysSchedule(Db(), _UserInfo.UserID, "Днём"); }
    int AlarmRows(int item, int channel) {
        CADODataBase data;
        EXPECT_TRUE(history_.OpenDataFile(data, kFile));
        CADORecordSet rs(&data);
        rs.Open("SELECT COUNT(*) FROM AlarmEvent WHERE EventItemID = ? AND EventChannelNumber = ?",
                std::vector<LONG>{item, channel});
        return rs.IsEOF() ? -1 : static_cast<int>(rs.GetLong(0));
    }
    // The still name of the alarm's AlarmEvent row ("?" without the row).
    std::string StillName(int alarmEventID) {
        CADODataBase data;
        EXPECT_TRUE(history_.OpenDataFile(data, kFile));
        CADORecordSet rs(&data);
        rs.Open("SELECT StillImageName FROM AlarmEvent WHERE AlarmEventID = ?", std::vector<LONG>{alarmEventID});
        return rs.IsEOF() ? "?" : std::string(rs.GetString(0).GetString());
    }
    static tagDeviceEventInfo Event(int device, int item, int channel, int pcTime) {
        tagDeviceEventInfo e{};
        e.nPcTime = pcTime;
        e.nDeviceTime = pcTime - 5;
        e.nDeviceZone = 180;
        e.nDeviceDst = 60;
        e.nEventCode = item;
        e.nDeviceID = device;
        e.nChannel = channel;
        std::strcpy(e.szEventText, "Датчик");
        std::strcpy(e.szDeviceName, "Камера у ворот");
        std::strcpy(e.szChannelText, "Вход 3");
        return e;
    }
    static constexpr int kTestModel = 0x7E01;
    CADOHistory history_;
    CDialogDockWindow2* alarms_ = nullptr;
    CDialogDockWindow3* events_ = nullptr;
};

// The record an event makes under its rule, byte for byte: every field the
// rule and the event give at its place, every other byte zero.
TEST_F(AlarmRulesTest, TheAlarmRecordCarriesTheRuleAndTheEvent) {
    AddRule(41, kSensorOn, 3, 1, -1, 1, 30);
    const tagDeviceEventInfo e = Event(41, kSensorOn, 3, kMonday1000Utc);
    tagAlarmInfo a;
    std::memset(&a, 0xAB, sizeof a);
    ASSERT_TRUE(MakeAlarmFromEvent(_UserInfo.UserID, e, a));
    const auto* b = reinterpret_cast<const unsigned char*>(&a);
    auto at = [&](size_t off) {
        int v;
        std::memcpy(&v, b + off, sizeof v);
        return v;
    };
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(at(4), _UserInfo.UserID);
    EXPECT_EQ(at(8), 1);
    EXPECT_EQ(at(12), 30);
    EXPECT_EQ(at(48), kMonday1000Utc);
    EXPECT_EQ(at(60), kMonday1000Utc - 5);
    EXPECT_EQ(at(64), 180);
    EXPECT_EQ(at(68), 60);
    EXPECT_EQ(at(72), kSensorOn);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 76), "Датчик");
    EXPECT_EQ(at(332), 41);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 336), "Камера у ворот");
    EXPECT_EQ(at(592), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 596), "Вход 3");
    // Past each text's zero, and everything from the comment on, zero.
    auto zeroFrom = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (b[i] != 0) return i;
        return to;
    };
    EXPECT_EQ(zeroFrom(16, 48), 48u);
    EXPECT_EQ(zeroFrom(76 + std::strlen("Датчик"), 332), 332u);
    EXPECT_EQ(zeroFrom(596 + std::strlen("Вход 3"), 1176), 1176u);
}

// Which events a rule admits: its key (the channel only for per-channel
// items), its Use flag, and its schedule's From <= t < To on the weekday; a
// schedule that is gone admits nothing.
TEST_F(AlarmRulesTest, TheRuleAdmitsItsSignalInUseAndInItsSchedule) {
    const int monday10to11 = AddSchedule(2, 10, 0, 11, 0);
    AddRule(41, kSensorOn, 3, 1, monday10to11);
    AddRule(41, kSensorOn, 5, 0, -1);    // not in use
    AddRule(41, 40, 0, 1, -1);           // not a per-channel item
    AddRule(41, kSensorOn, 6, 1, 9999);  // its schedule is gone
    struct Case {
        int item, channel, time;
        bool alarm;
    } cases[] = {
        {kSensorOn, 3, kMonday1000Utc, true},
        {kSensorOn, 3, kMonday1000Utc + 59 * 60 + 59, true},
        {kSensorOn, 3, kMonday1000Utc + 60 * 60, false},  // To is not in
        {kSensorOn, 3, kMonday1000Utc - 60, false},       // before From
        {kSensorOn, 3, kMonday1000Utc + 86400, false},    // Tuesday
        {kSensorOn, 4, kMonday1000Utc, false},            // no rule
        {kSensorOn, 5, kMonday1000Utc, false},
        {kSensorOn, 6, kMonday1000Utc, false},
        {40, 7, kMonday1000Utc, true},  // whatever the channel
        {26, 3, kMonday1000Utc, false},
    };
    for (const Case& c : cases) {
        tagAlarmInfo a;
        EXPECT_EQ(MakeAlarmFromEvent(_UserInfo.UserID, Event(41, c.item, c.channel, c.time), a), c.alarm)
            << c.item << " ch " << c.channel << " t " << c.time;
    }
    tagAlarmInfo a;
    EXPECT_FALSE(MakeAlarmFromEvent(_UserInfo.UserID + 1, Event(41, kSensorOn, 3, kMonday1000Utc), a))
        << "another user's rule";
}

// The simulated recorder's sensor inputs through a tile and the frame's
// dispatch: input 3, which has a rule, is listed and journaled by the alarm
// pane; input 4 is only a normal event.
TEST_F(AlarmRulesTest, ASensorEventWithARuleReachesTheAlarmPane) {
    constexpr int kSimSensorOn = 3;  // the recorder's event kind
    frame_->SyncEventFilters();
    frame_->SyncAlarmFilters();
    AddRule(device_, kSensorOn, 3, 1, -1);
    // A recorder's channel reports its events to the tiles that show it.
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 3));
    ASSERT_TRUE(frame_->OpenCameraOnTile(1, device_, 4));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0) && Playing(1); }));

    ASSERT_GE(sim_->InjectEvent(kSimSensorOn, 3), 1);
    ASSERT_TRUE(PumpUntil([&] { return !alarms_->m_dataAlarmList.empty(); }))
        << events_->m_dataEventList.size() << " normal events";
    const tagAlarmInfo& a = alarms_->m_dataAlarmList.front().info;
    EXPECT_EQ(a.EventItemID, kSensorOn);
    EXPECT_EQ(a.DeviceID, device_);
    EXPECT_EQ(a.EventChannelNumber, 3);
    EXPECT_STREQ(a.DeviceName, "NVR");
    EXPECT_GT(a.AlarmEventID, 0) << "journaled";
    EXPECT_EQ(AlarmRows(kSensorOn, 3), 1);

    // Input 4, then input 3 again: the recorder's events keep their order,
    // so once the second alarm is in, input 4 has been dispatched and raised
    // none.
    ASSERT_GE(sim_->InjectEvent(kSimSensorOn, 4), 1);
    ASSERT_GE(sim_->InjectEvent(kSimSensorOn, 3), 1);
    ASSERT_TRUE(PumpUntil([&] { return alarms_->m_dataAlarmList.size() >= 2; }));
    EXPECT_EQ(alarms_->m_dataAlarmList.size(), 2u);
    for (const auto& entry : alarms_->m_dataAlarmList) EXPECT_EQ(entry.info.EventChannelNumber, 3);
    EXPECT_EQ(AlarmRows(kSensorOn, 4), 0);
    EXPECT_EQ(AlarmRows(kSensorOn, 3), 2);
    bool input4Listed = false;
    for (const tagDeviceEventInfo& e : events_->m_dataEventList) input4Listed |= e.nChannel == 4;
    EXPECT_TRUE(input4Listed) << "a normal event all the same";
    if (const char* keep = std::getenv("ZYV_ALARM_RULES_PNG")) {
        zyv::PumpUiEvents();
        EXPECT_TRUE(zyv::GrabWindowToPng(frame_->GetSafeHwnd(), keep));
    }
}

// The whole road as an operator takes it, on both engines of the setup
// database: in the manager the recorder's sensor input 3 is clicked, "Setup"
// makes it an alarm with a pop-up action and the tree marks it; the recorder
// then raises inputs 3 and 4 through the tiles and the frame, the real pane
// lists and journals input 3 only, its "Actions" window lists the rule's
// action, and "Receiving Event Signals" stores the mode.
class AlarmRoadTest : public coretest::OnEachEngine<AlarmRulesTest> {};

TEST_P(AlarmRoadTest, TheOperatorsRuleTurnsTheRecordersSensorIntoAnAlarm) {
    constexpr int kSimSensorOn = 3;
    frame_->SyncEventFilters();
    frame_->SyncAlarmFilters();
    AddAlwaysSchedule();
    CString event;
    event.Format("INSERT INTO [Event] ([ModelID], [EventItemID]) VALUES (%d, 25)", walltest::kModel);
    Db().ExecuteSQL(event);

    // 1. The manager: input 3 clicked, set up as an alarm with a pop-up still.
    zyvtest::ModalScript script;
    bool marked = false;
    script.On(CDialogAlarmManager::IDD, [&](CDialog& d) {
        auto& m = static_cast<CDialogAlarmManager&>(d);
        HTREEITEM input3 = m.FindSignalItem(device_, kSensorOn, 3);
        ASSERT_NE(input3, nullptr) << "the recorder's plug-in offers its sensor inputs";
        CTreeCtrlEvent& tree = m.Tree();
        EXPECT_EQ(tree.GetItemHeight(), 18);
        tree.EnsureVisible(input3);
        zyv::PumpUiEvents();
        CRect r;
        ASSERT_TRUE(tree.GetItemRect(input3, &r, TRUE));
        tree.PressAt(r.CenterPoint());
        tree.ClickPressed();
        EXPECT_FALSE(m.IsSignalMarked(input3));
        m.SendMessage(WM_COMMAND, CDialogAlarmManager::IDC_SETUP, 0);
        marked = m.IsSignalMarked(m.FindSignalItem(device_, kSensorOn, 3));
        EXPECT_FALSE(m.IsSignalMarked(m.FindSignalItem(device_, kSensorOn, 4)));
        m.SendMessage(WM_COMMAND, IDOK, 0);
    });
    script.On(CDialogAlarmSetup::IDD, [&](CDialog& d) {
        d.CheckDlgButton(CDialogAlarmSetup::IDC_USE, BST_CHECKED);
        d.CheckDlgButton(CDialogAlarmSetup::IDC_CHECK_POPUP, BST_CHECKED);
        d.SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_FALSE(d.IsWindowVisible()) << "OK saved the rule";
    });
    {
        CDialogAlarmManager manager;
        manager.DoModal();
    }
    EXPECT_TRUE(marked) << "the tree marks the signal";
    CRSAlarm rule(&Db());
    rule.m_strFilter.Format("[DeviceID] = %d AND [EventItemID] = 25 AND [EventChannelNumber] = 3", device_);
    ASSERT_TRUE(rule.Open());
    ASSERT_FALSE(rule.IsEOF());
    EXPECT_NE(static_cast<short>(rule.m_Use), 0);
    rule.Close();

    // 2. The recorder's inputs 3 and 4 through the tiles and the frame.
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 3));
    ASSERT_TRUE(frame_->OpenCameraOnTile(1, device_, 4));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0) && Playing(1); }));
    ASSERT_GE(sim_->InjectEvent(kSimSensorOn, 4), 1);
    ASSERT_GE(sim_->InjectEvent(kSimSensorOn, 3), 1);
    ASSERT_TRUE(PumpUntil([&] { return !alarms_->m_dataAlarmList.empty(); }))
        << events_->m_dataEventList.size() << " normal events";
    ASSERT_EQ(alarms_->m_dataAlarmList.size(), 1u) << "input 4 raised none";
    EXPECT_EQ(alarms_->m_dataAlarmList.front().info.EventChannelNumber, 3);
    EXPECT_EQ(AlarmRows(kSensorOn, 3), 1);
    EXPECT_EQ(AlarmRows(kSensorOn, 4), 0);

    // 3. The pane's "Actions" window lists the rule's pop-up action.
    alarms_->m_nSelected = 0;
    int popups = -1;
    script.On(CDialogAlarmListActions::IDD, [&](CDialog& d) {
        auto& w = static_cast<CDialogAlarmListActions&>(d);
        for (CTreeListItem* k = w.List().GetRootItem(); k; k = w.List().GetNextSiblingItem(k))
            if (w.List().GetItemData(k) == 1) popups = w.List().GetChildCount(k);
        d.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    {
        CDialogAlarmListActions actions;
        actions.SetAlarmPane(alarms_);
        actions.DoModal();
    }
    EXPECT_EQ(popups, 1);

    // 4. "Receiving Event Signals": the other mode chosen and stored.
    script.On(CDialogChangeEventMode::IDD, [&](CDialog& d) {
        auto* c = static_cast<CComboBox*>(d.GetDlgItem(CDialogChangeEventMode::IDC_MODE));
        for (int i = 0; i < c->GetCount(); ++i)
            if (static_cast<int>(c->GetItemData(i)) == 1) c->SetCurSel(i);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(CDialogChangeEventMode::IDC_MODE, CBN_SELCHANGE),
                      static_cast<LPARAM>(HwndToValue(c->m_hWnd)));
        d.SendMessage(WM_COMMAND, IDOK, 0);
    });
    {
        CDialogChangeEventMode mode;
        mode.DoModal();
    }
    CRSEventConnectionMode stored(&Db());
    stored.m_strFilter.Format("[UserID] = %d", _UserInfo.UserID);
    ASSERT_TRUE(stored.Open());
    ASSERT_FALSE(stored.IsEOF());
    EXPECT_EQ(static_cast<short>(stored.m_EventConnectionMode), 1);
    stored.Close();
    _nEventConnectionMode = 2;
}

ZYV_BOTH_ENGINES(AlarmRoadTest);

// The whole road of an alarm's still: the recorder raises its sensor input 3,
// the frame makes it an alarm under its rule, and the pane's pop-up, FTP and
// e-mail actions run through the action manager's own plug-ins: one still of
// camera 3 (the simulator's clip), written as JPEG, uploaded to pyftpdlib and
// mailed to aiosmtpd. The servers and the manager's workers are in a network
// namespace of the test's own (the mail goes to port 25); the wall and the
// recorder stay on the machine's loopback.
class AlarmStillRoadTest : public AlarmRulesTest {
protected:
    void TearDown() override {
        _nEventConnectionMode = mode_;
        CSingleTone<CActionMng>::Destroy();  // its workers leave the namespace
        smtp_.reset();
        ftp_.Stop();
        if (!scratch_.empty()) {
            // No login of a record reaches the trace.
            const std::string trace = Trace();
            EXPECT_EQ(trace.find("ftp-secret"), std::string::npos) << trace;
            EXPECT_EQ(trace.find(password_), std::string::npos) << trace;
            DeinitializeLogSystem();
        }
        AlarmRulesTest::TearDown();
        pair_.reset();
        if (!scratch_.empty()) walltest::fs::remove_all(scratch_);
    }
    template <class RS, class Fn>
    int AddRow(const char* emptyFilter, Fn&& fn) {
        RS rs(&Db());
        rs.m_strFilter = emptyFilter;
        EXPECT_TRUE(rs.Open());
        rs.AddNew();
        fn(rs);
        EXPECT_TRUE(rs.Update());
        const int key = rs.GetInsertedKey();
        rs.Close();
        return key;
    }
    // Pop-up video, FTP upload and e-mail of camera 3 for the rule.
    void AddStillActions(int rule, int schedule) {
        const int user = _UserInfo.UserID;
        AddRow<CRSSubAlarmAction>("[SubAlarmActionID] = 0", [&](CRSSubAlarmAction& rs) {
            rs.m_AlarmID = rule;
            rs.m_DeviceID = device_;
            rs.m_ActionItemID = 1;
            rs.m_ChannelNumber = 3;
            rs.m_WorkingHoursID = schedule;
            rs.m_ActionName = "Всплывающее видео";
        });
        const int ftp = AddRow<CRSFtp>("[FtpID] = 0", [&](CRSFtp& rs) {
            rs.m_UserID = user;
            rs.m_Name = "Архив";
            rs.m_NetworkAddress = "127.0.0.1";
            rs.m_UserName = "cam";
            rs.m_Password = clientdb::SealCredential("ftp-secret").c_str();
            rs.m_PortNumber = ftp_.Port();
            rs.m_UploadPath = "/alarms";
        });
        AddRow<CRSSubAlarmFtpAction>("[SubAlarmFtpActionID] = 0", [&](CRSSubAlarmFtpAction& rs) {
            rs.m_AlarmID = rule;
            rs.m_DeviceID = device_;
            rs.m_ActionItemID = 14;
            rs.m_ChannelNumber = 3;
            rs.m_WorkingHoursID = schedule;
            rs.m_FtpDefault = FALSE;
            rs.m_FtpID = ftp;
            rs.m_FtpName = "Архив";
        });
        AddRow<CRSEMail>("[EMailID] = 0", [&](CRSEMail& rs) {
            rs.m_UserID = user;
            rs.m_Name = "Дежурный";
            rs.m_Default = TRUE;
            rs.m_FromAddress = "talvora@[127.0.0.1]";
            rs.m_ToAddress = "guard@[127.0.0.1]";
        });
        AddRow<CRSSubAlarmEMailAction>("[SubAlarmEMailActionID] = 0", [&](CRSSubAlarmEMailAction& rs) {
            rs.m_AlarmID = rule;
            rs.m_DeviceID = device_;
            rs.m_ActionItemID = 13;
            rs.m_ChannelNumber = 3;
            rs.m_WorkingHoursID = schedule;
            rs.m_EMailDefault = TRUE;
            rs.m_MailMessageDefault = FALSE;
            rs.m_MailAttach = TRUE;
            rs.m_MailSenderName = "Talvora";
        });
    }
    static std::string ReadAll(const walltest::fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Trace() const {
        std::string all;
        for (auto& e : walltest::fs::directory_iterator(scratch_))
            if (e.path().filename().string().rfind("trace-", 0) == 0) all += ReadAll(e.path());
        return all;
    }
    std::vector<std::string> Mails() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto it = walltest::fs::directory_iterator(maildir_, ec); !ec && it != walltest::fs::directory_iterator();
             it.increment(ec))
            out.push_back(ReadAll(it->path()));
        return out;
    }

    std::unique_ptr<netns::VethPair> pair_;
    const int mode_ = _nEventConnectionMode;
    std::string scratch_;
    walltest::fs::path ftpHome_, maildir_;
    zyvtest::FtpServer ftp_;
    std::unique_ptr<zyvtest::SmtpServer> smtp_;
};

TEST_F(AlarmStillRoadTest, TheRecordersSensorAlarmTakesItsStillAndSendsIt) {
    std::string why;
    pair_ = netns::VethPair::Create(&why);
    if (!pair_) GTEST_SKIP() << "no network namespace: " << why;
    scratch_ = zyvtest::NewScratchFolder("zyv-alarm-still-road");
    ftpHome_ = walltest::fs::path(scratch_) / "ftp";
    maildir_ = walltest::fs::path(scratch_) / "maildir";
    walltest::fs::create_directories(ftpHome_);
    InitializeLogSystem((scratch_ + "/trace-").c_str());
    {
        netns::VethPair::Guard inside = pair_->Enter(netns::VethPair::A);
        ASSERT_TRUE(inside.ok());
        ASSERT_TRUE(ftp_.Start(ftpHome_.string(), "ftp-secret"));
        smtp_ = std::make_unique<zyvtest::SmtpServer>();
        ASSERT_TRUE(smtp_->Start("127.0.0.1", 25, maildir_, scratch_ + "/smtp.log"));
        // The manager with the build's camera and transfer plug-ins; its workers are made here.
        const walltest::fs::path dir = walltest::fs::path(zyv::InstallRoot()) / "Actions";
        walltest::fs::create_directories(dir);
        for (const char* m : {"ZyvActCamera", "ZyvActTransfer"})
            walltest::fs::create_symlink(std::string(std::getenv("ZYV_BIN_DIR")) + "/Actions/" + m + ".so",
                                         dir / (std::string(m) + ".so"));
        CActionMng* mng = CSingleTone<CActionMng>::Create();
        ASSERT_EQ(mng->LoadAllAction(), 2);
        mng->SetHandler(alarms_);
    }
    frame_->SyncEventFilters();
    frame_->SyncAlarmFilters();
    // Events from every device (mode 2, only from those shown on video, runs no actions).
    _nEventConnectionMode = 1;
    alarms_->m_strInstallPath = (zyv::InstallRoot() + "/").c_str();  // the stills go under it
    const int schedule = AddAlwaysSchedule();
    AddStillActions(AddRule(device_, kSensorOn, 3, 1, schedule), schedule);
    // Camera 3 on the wall: its tile reports the recorder's events, and the still joins its session.
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 3));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0); }));

    constexpr int kSimSensorOn = 3;
    ASSERT_GE(sim_->InjectEvent(kSimSensorOn, 3), 1);
    ASSERT_TRUE(PumpUntil([&] { return !alarms_->m_dataAlarmList.empty(); }));
    const int id = alarms_->m_dataAlarmList.front().info.AlarmEventID;
    ASSERT_GT(id, 0);
    const std::string name = "PopupVideo" + std::to_string(id) + ".JPG";
    const walltest::fs::path uploaded = ftpHome_ / "alarms" / name;
    ASSERT_TRUE(PumpUntil([&] { return walltest::fs::exists(uploaded) && Mails().size() == 1; }))
        << walltest::fs::exists(uploaded) << " uploaded, " << Mails().size() << " mails\n"
        << Trace();

    // The still as the pane named it, the camera's picture.
    walltest::fs::path still;
    for (auto& e : walltest::fs::recursive_directory_iterator(std::string((alarms_->m_strInstallPath + "PopupVideo").GetString())))
        if (e.path().filename() == name) still = e.path();
    ASSERT_FALSE(still.empty()) << "no " << name;
    const double diff = zyvtest::MeanAbsDiff(zyvtest::DecodeRgb(still.string(), scratch_, walltest::kW, walltest::kH),
                                             zyvtest::DecodeRgb(walltest::TheClip().h264, scratch_, walltest::kW,
                                                                walltest::kH));
    EXPECT_LT(diff, 3.0) << "mean difference to ffmpeg's decode of the recorder's clip, in levels";
    const std::string bytes = ReadAll(still);
    ASSERT_GT(bytes.size(), 1000u);
    // The same bytes on the FTP server, once the upload is complete, and attached to the one mail.
    EXPECT_TRUE(PumpUntil([&] { return ReadAll(uploaded) == bytes; }));
    const std::string mail = Mails()[0];
    EXPECT_NE(mail.find("filename=\"" + name + "\""), std::string::npos) << mail;
    EXPECT_NE(mail.find("To: guard@[127.0.0.1]"), std::string::npos);
    EXPECT_NE(mail.find("From: Talvora <talvora@[127.0.0.1]>"), std::string::npos);
    EXPECT_EQ(mail.find("ftp-secret"), std::string::npos);
    EXPECT_EQ(mail.find(password_), std::string::npos);
    // The pop-up action's still is the alarm's journal row's.
    EXPECT_TRUE(PumpUntil([&] { return StillName(id) == "PopupVideo" + std::to_string(id); })) << StillName(id);
    zyvtest::PumpMessagesUntil([] { return false; }, 8);
    EXPECT_EQ(Mails().size(), 1u);
}

// The whole road of an alarm's instant playback: the recorder raises its
// sensor input 3, the frame makes it an alarm under its rule, the pane's
// instant playback action runs through the action manager's viewer plug-in,
// whose request goes the way of the Instant Player button to the real
// instant player; that has the client start the real player, which plays
// the action's camera of a recorder of the maker's NVR family (the same
// simulated recorder) from before the alarm's time to after it.
class AlarmPlaybackRoadTest : public AlarmStillRoadTest {
protected:
    void TearDown() override {
        CSingleTone<CActionMng>::Destroy();
        for (const char* program : {PLAYER_EXE, INSTANT_PLAYER_EXE}) zyv::EndProcessesByName(program);
        AlarmStillRoadTest::TearDown();
    }
};

TEST_F(AlarmPlaybackRoadTest, TheRecordersSensorAlarmPlaysTheActionsCameraInThePlayer) {
    // The installation: the player and the instant player beside the plug-ins,
    // the folder of the client's databases named for the player.
    const std::string install = zyv::InstallRoot() + "/";
    const std::string bin = std::getenv("ZYV_BIN_DIR");
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{bin + "/TalPlayer", PLAYER_EXE}, {bin + "/Quellin", INSTANT_PLAYER_EXE}})
        walltest::fs::copy_file(from, install + to, walltest::fs::copy_options::overwrite_existing);
    {
        // The folder of the setup database the client uses.
        const std::string setup = _strSetupDBConnect.GetString();
        const size_t from = setup.find("DBQ=") + 4, to = setup.find("QBSetup_rsa.mdb");
        ASSERT_NE(to, std::string::npos);
        std::ofstream folder(install + "BDBFilePath_rsa.dat");
        folder << "DBFILEPATH=" << setup.substr(from, to - from);
    }
    frame_->m_strInstallFolder = install.c_str();
    // The copies find the build's libraries.
    const char* libs = std::getenv("LD_LIBRARY_PATH");
    if (!libs || std::string(libs).find(bin) == std::string::npos)
        setenv("LD_LIBRARY_PATH", (bin + (libs ? ":" + std::string(libs) : "")).c_str(), 1);
    // The instant player runs, as the frame starts it once it exists (the
    // frame waits a second only when it has to start it on a request).
    ASSERT_TRUE(frame_->StartInstantPlayer());
    ASSERT_TRUE(PumpUntil([] { return ::FindWindow(nullptr, INSTANT_PLAYER_TITLE) != HWND{}; }));
    // The recorder of the player's family: the same simulated recorder, recording camera 3 around now.
    constexpr int kNvrModel = 0x0801;
    AddModel(kNvrModel, "NVR-4", 4);
    const int recorder = AddDevice("Регистратор", kNvrModel, sim_->ControlPort(), password_.c_str());
    ASSERT_GT(recorder, 0);
    AddCamera(recorder, 3, "Ворота");
    ASSERT_TRUE(coretest::App().LoadDeviceCache());
    const uint32_t now = sim_->RecorderNow();
    sim_->SetRecordRanges({{3, now - 3600, now + 3600}});
    // The manager with the build's viewer plug-in, as start-up loads it and
    // gives it the way to the instant player.
    const walltest::fs::path dir = walltest::fs::path(install) / "Actions";
    walltest::fs::create_directories(dir);
    walltest::fs::create_symlink(bin + "/Actions/ZyvActViewer.so", dir / "ZyvActViewer.so");
    CActionMng* mng = CSingleTone<CActionMng>::Create();
    ASSERT_EQ(mng->LoadAllAction(), 1);
    mng->SetHandler(alarms_);
    CDialogDockWindow2* pane = alarms_;
    mng->SetInstantPlayer([pane](const ACTION_PARAM& p) { return pane->SendActionPlayerRequest(p); });
    _InstantPlayerOptInfo = tagInstantPlayerOptInfo{-1, _UserInfo.UserID, 180, 60, 180, 60};
    frame_->SyncEventFilters();
    frame_->SyncAlarmFilters();
    _nEventConnectionMode = 1;
    const int schedule = AddAlwaysSchedule();
    const int rule = AddRule(device_, kSensorOn, 3, 1, schedule);
    AddRow<CRSSubAlarmAction>("[SubAlarmActionID] = 0", [&](CRSSubAlarmAction& rs) {
        rs.m_AlarmID = rule;
        rs.m_DeviceID = recorder;
        rs.m_ActionItemID = 3;
        rs.m_ChannelNumber = 3;
        rs.m_WorkingHoursID = schedule;
        rs.m_ActionName = "Мгновенное воспроизведение";
    });
    // Camera 3 on the wall: its tile reports the recorder's events.
    ASSERT_TRUE(frame_->OpenCameraOnTile(0, device_, 3));
    ASSERT_TRUE(PumpUntil([&] { return Playing(0); }));

    constexpr int kSimSensorOn = 3;
    ASSERT_GE(sim_->InjectEvent(kSimSensorOn, 3), 1);
    ASSERT_TRUE(PumpUntil([&] { return !alarms_->m_dataAlarmList.empty(); }));
    const tagAlarmInfo alarm = alarms_->m_dataAlarmList.front().info;
    ASSERT_TRUE(PumpUntil([&] { return sim_->Stats().playbackFrames >= 3; }, 2400))
        << "the recorder played nothing for the player";
    // The player is the client's own, in a process of its own.
    EXPECT_NE(_hPlayerWnd, HWND{});
    EXPECT_NE(zyv::WindowProcessId(_hPlayerWnd), zyv::WindowProcessId(frame_->m_hWnd));
    // What the recorder was asked: camera 3, from 180 s before the alarm's
    // device time to 60 s after it, in the recorder's clock.
    const nvrsim::NvrSimStats st = sim_->Stats();
    const int zone = (sim_->Config().zoneMinutes + sim_->Config().dstMinutes) * 60;
    EXPECT_EQ(st.playbackSet[0], 1u << 2);
    EXPECT_EQ(st.playbackFrom, static_cast<uint32_t>(alarm.DeviceTime - 180 + zone));
    EXPECT_EQ(st.playbackTo, static_cast<uint32_t>(alarm.DeviceTime + 60 + zone));
}

}  // namespace

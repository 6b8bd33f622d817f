// An alarm rule set up as an administrator does it, run by the alarm pane:
// Monday 08:00-09:30 drawn with the mouse, an FTP server and an e-mail
// target added in their dialogs, pop-up video, e-mail and FTP checked in the
// setup dialog; the rows written and mirrored, a second OK updating them,
// and the recording action plug-in run for an alarm at 09:29, not at 09:30;
// with the setup database on SQLite and on PostgreSQL.
#include "pane_fixture.h"
#include "odbc/engines.h"

#include <alarmconsole/DialogAlarmManager.h>
#include <alarmconsole/DialogAlarmSetup.h>
#include <alarms/TargetDialogs.h>
#include <alarms/WorkingHoursEditors.h>
#include <zyvtest/ModalScript.h>

namespace alarmtest {
namespace {

// Monday 15 December 2025, 09:29 at zone 180 (06:29 UTC).
constexpr int kMonday0929 = 1765780140;

// Both engines run the same body. SetUp first decides which setup database is in use, then puts
// one device and one camera into it and the same two names into _DeviceCache, so the tables and
// the cache agree.
class ScenarioTest : public PaneTest, public testing::WithParamInterface<zyvtest::TestEngine> {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function, so the failure has to
        // be looked for here before the database is touched.
        if (HasFatalFailure()) return;
        if (GetParam() == zyvtest::TestEngine::PostgreSQL) {
            if (!zyvtest::HavePostgres()) GTEST_SKIP() << "PostgreSQL not available";
            // The setup database moves to a fresh schema; the journal stays in its files.
            scratch_ = std::make_unique<zyvtest::ScratchDatabase>(GetParam());
            std::string err;
            ASSERT_TRUE(clientdb::CreateSetupDatabaseAt(scratch_->Connect(), clientdb::kSetupRevisionLatest, err))
                << err;
            // The global connect string is changed before the shared connection is closed and
            // reopened, so both name the fresh schema.
            _strSetupDBConnect = scratch_->Connect().c_str();
            if (App().m_dbSetup.IsOpen()) App().m_dbSetup.Close();
            ASSERT_TRUE(App().m_dbSetup.OpenEx(_strSetupDBConnect));
        }
        // The rows are added after the switch, so they land in the database the test will use.
        Add<CRSDevice>([](CRSDevice& rs) {
            rs.m_DeviceID = kDevice;
            rs.m_Name = "NVR";
            rs.m_ModelID = 2 << 11;
            rs.m_Connection = "127.0.0.1";
            rs.m_Port = 9000;
        });
        Add<CRSCamera>([](CRSCamera& rs) {
            rs.m_DeviceID = kDevice;
            rs.m_CameraNumber = 1;
            rs.m_Name = "Ворота";
        });
        tagDeviceCameraInfo d;
        // Zeroing leaves the names of the three unnamed channels as empty strings. Camera number 1
        // sits at index 0.
        std::memset(&d, 0, sizeof d);
        d.DeviceID = kDevice;
        std::strcpy(d.Name, "NVR");
        d.ModelID = 2 << 11;
        d.NumberOfChannels = 4;
        std::strcpy(d.CameraName[0], "Ворота");
        _DeviceCache = {d};
    }
    void TearDown() override {
        _DeviceCache.clear();
        PaneTest::TearDown();
        // The base TearDown goes first, so the scratch database outlives it. On SQLite the pointer
        // is null and the reset does nothing.
        scratch_.reset();
    }
    std::unique_ptr<zyvtest::ScratchDatabase> scratch_;
    // The dialog must be a schedule editor. Cell rectangles are relative to the grid control,
    // while the message goes to the dialog, so the cell's centre is converted by way of screen
    // coordinates.
    static void Mouse(CDialog& dlg, UINT msg, UINT keys, int d, int j) {
        auto& e = static_cast<CDialogWorkingHoursEditor&>(dlg);
        const RECT& r = e.m_Grid.Cells[d][j];
        CPoint p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        e.GetDlgItem(CDialogWorkingHoursEditor::IDC_GRID)->ClientToScreen(&p);
        e.ScreenToClient(&p);
        e.SendMessage(msg, keys, MAKELPARAM(p.x, p.y));
    }
    static void Click(CDialog& dlg, UINT id) {
        ASSERT_TRUE(zyv::ClickWindow(dlg.GetDlgItem(id)->GetSafeHwnd(), 4, 4));
        zyv::PumpUiEvents();
    }
    int CountType(int type) const {
        int n = 0;
        for (const RecordedAction& a : *log_) n += a.ActionType == type;
        return n;
    }
    // An empty filter counts the whole table. A recordset that does not open counts as 0, so an
    // expected 1 also proves that the table could be read.
    template <class RS>
    int Count(const char* filter) {
        RS rs(&Db());
        rs.m_strFilter = filter;
        int n = 0;
        if (rs.Open())
            for (; !rs.IsEOF(); rs.MoveNext()) ++n;
        return n;
    }
};

// DoModal blocks, so each dialog is driven by a handler registered under its dialog id, and every
// script.On has to come before the DoModal it serves.
TEST_P(ScenarioTest, ARuleSetUpInTheDialogsRunsItsActionsOnlyInsideItsSchedule) {
    zyvtest::ModalScript script;
    // 1. Monday 08:00-09:30.
    script.On(CDialogWorkingHoursEditor::IDD, [](CDialog& dlg) {
        // Row 1 is Monday and a column is half an hour: column 16 starts at 08:00 and column 18
        // covers 09:00 to 09:30, which makes 09:30 the stored end.
        Mouse(dlg, WM_LBUTTONDOWN, MK_LBUTTON, 1, 16);
        Mouse(dlg, WM_MOUSEMOVE, MK_LBUTTON, 1, 17);
        Mouse(dlg, WM_MOUSEMOVE, MK_LBUTTON, 1, 18);
        Mouse(dlg, WM_LBUTTONUP, 0, 1, 18);
        dlg.SetDlgItemText(CDialogWorkingHoursEditor::IDC_NAME, "Утро понедельника");
        dlg.SendMessage(WM_COMMAND, IDOK);
    });
    CDialogWorkingHoursManager schedules;
    CDialogAddWorkingHours add;
    // The manager is never shown; as owner it receives the saved row, whose key is compared with
    // the FTP action's schedule further down.
    add.SetOwnerWnd(&schedules);
    ASSERT_EQ(add.DoModal(), IDOK);
    ASSERT_EQ(schedules.m_vRows.size(), 1u);

    // 2. The targets.
    script.On(CDialogAddFtp::IDD, [](CDialog& dlg) {
        dlg.SetDlgItemText(CDialogAddFtp::IDC_NAME, "Архив");
        dlg.SetDlgItemText(CDialogAddFtp::IDC_ADDRESS, "127.0.0.1");
        dlg.SetDlgItemText(CDialogAddFtp::IDC_PORT, "2121");
        dlg.SetDlgItemText(CDialogAddFtp::IDC_FOLDER, "/incoming");
        dlg.SetDlgItemText(CDialogAddFtp::IDC_USER, "up");
        dlg.SetDlgItemText(CDialogAddFtp::IDC_PASSWORD, "s3cret");
        dlg.SendMessage(WM_COMMAND, IDOK);
    });
    CDialogFtpManager servers;
    CDialogAddFtp ftp;
    ftp.SetOwner(&servers);
    ASSERT_EQ(ftp.DoModal(), IDOK);
    script.On(CDialogAddEMail::IDD, [](CDialog& dlg) {
        dlg.SetDlgItemText(CDialogAddEMail::IDC_NAME, "Охрана");
        dlg.SetDlgItemText(CDialogAddEMail::IDC_FROM, "talvora@example.org");
        dlg.SetDlgItemText(CDialogAddEMail::IDC_TO, "guard@example.org");
        dlg.SendMessage(WM_COMMAND, IDOK);
    });
    CDialogEMailManager targets;
    CDialogAddEMail mail;
    mail.SetOwner(&targets);
    ASSERT_EQ(mail.DoModal(), IDOK);

    // 3. Pop-up, e-mail and FTP checked in the host; OK, and OK again.
    CDialogAlarmManager manager;
    // Event item 17 on channel 1 of this device is what the alarms sent at the end must match.
    manager.m_AlarmInfo.UserID = 1;
    manager.m_AlarmInfo.DeviceID = kDevice;
    manager.m_AlarmInfo.ModelID = 2 << 11;
    manager.m_AlarmInfo.EventItemID = 17;
    manager.m_AlarmInfo.EventChannelNumber = 1;
    // The manager outlives both rounds while the setup dialog is new in each, so the second OK
    // starts from what the first one left.
    for (int round = 0; round < 2; ++round) {
        script.On(CDialogAlarmSetup::IDD, [&](CDialog& dlg) {
            // A click toggles a check box, so clicking again in the second round would undo the
            // choices.
            if (round == 0)
                for (UINT id : {1196u, 1197u, 1206u, 1207u}) Click(dlg, id);
            dlg.SendMessage(WM_COMMAND, IDOK);
            EXPECT_FALSE(dlg.IsWindowVisible()) << "round " << round;
        });
        CDialogAlarmSetup setup;
        setup.SetOwnerWnd(&manager);
        setup.DoModal();
    }
    const int alarm = manager.m_AlarmInfo.AlarmID;
    ASSERT_GT(alarm, 0);
    CString f;
    f.Format("[AlarmID] = %d", alarm);
    // The empty filter makes this count cover every rule, so a second OK that inserted instead of
    // updating would give 2.
    EXPECT_EQ(Count<CRSAlarm>(""), 1);
    EXPECT_EQ(Count<CRSSubAlarmAction>(f), 1);
    EXPECT_EQ(Count<CRSSubAlarmFtpAction>(f), 1);
    EXPECT_EQ(Count<CRSSubAlarmEMailAction>(f), 1);
    ASSERT_TRUE(manager.FindSubAlarmFtpAction(alarm, 14));
    EXPECT_EQ(manager.CurrentSubAlarmFtpAction()->WorkingHoursID, schedules.m_vRows[0].WorkingHoursID);

    // The pane runs them at 09:29 and not at 09:30.
    LoadRecordingActions();
    // 09:29 is the last full minute inside the schedule.
    Send(Alarm(17, 1, kMonday0929, "Ворота"));
    EXPECT_EQ(CountType(3), 1) << "one still for pop-up, e-mail and upload";
    ASSERT_FALSE(log_->empty());
    EXPECT_EQ((*log_)[0].PopupVideo, 1);
    EXPECT_EQ((*log_)[0].EMail, 1);
    EXPECT_EQ((*log_)[0].Ftp, 1);
    EXPECT_EQ((*log_)[0].FtpPassword, "s3cret");
    EXPECT_EQ((*log_)[0].ToAddress, "guard@example.org");
    EXPECT_EQ(CountType(4), 1);
    EXPECT_EQ(CountType(5), 1);
    // Emptied so that the last check speaks for the second alarm alone.
    log_->clear();
    // Sixty seconds later it is exactly 09:30:00, the first moment outside the range.
    Send(Alarm(17, 1, kMonday0929 + 60));
    EXPECT_TRUE(log_->empty()) << "09:30 lies outside the exclusive end";
}

ZYV_BOTH_ENGINES(ScenarioTest);

}  // namespace
}  // namespace alarmtest

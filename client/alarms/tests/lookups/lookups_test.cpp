// The alarm rules' loaders and the alarm pane's target look-ups on SQLite and
// PostgreSQL: rows in table order newest first, channel rules, names with
// quotes, "[Default] = TRUE", a port above 32767 and stored passwords.
#include "odbc/engines.h"

#include <alarmconsole/AlarmRuleRows.h>
#include <alarms/DialogDockWindow2.h>
#include <shell/Helpers.h>

#include "PaneColumns.h"
#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <db/schema.h>
#include <mfc/msgbox.h>
#include <shell/Talvora.h>

#include <gtest/gtest.h>

namespace {

// One application object serves all the tests. It is built on first use and outlives each of them,
// so its database connections must be closed between tests.
CTalvoraApp& App() {
    static CTalvoraApp app;
    return app;
}

// Gives each test a fresh setup schema in the scratch database and points the loaders at it
// through the global connect string. The message box script lives as long as the test, and a box
// it did not expect fails the test in TearDown.
class AlarmLookups : public zyvtest::RootedEngines {
protected:
    void SetUp() override {
        RootedEngines::SetUp();
        // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
        // checked here before db_ and scratch_ are used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(AfxWinInit());
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
        _strSetupDBConnect = scratch_->Connect().c_str();
        App();
        // A connection left open would still lead to an earlier test's database, whatever the
        // connect string now says.
        if (App().m_dbSetup.IsOpen()) App().m_dbSetup.Close();
        boxes_ = std::make_unique<zyv::MessageBoxScript>();
    }
    void TearDown() override {
        // The script is null when SetUp returned early, because TearDown runs even then.
        if (boxes_) {
            for (const std::string& f : boxes_->Failures()) ADD_FAILURE() << "unexpected box: " << f;
            boxes_.reset();
        }
        if (App().m_dbSetup.IsOpen()) App().m_dbSetup.Close();
        RootedEngines::TearDown();
    }
    // A database error becomes a non-fatal failure that quotes the statement. The test goes on, so
    // later mismatches may only be its consequence.
    void Run(const char* sql) {
        try {
            db_.ExecuteSQL(sql);
        } catch (CDBException* e) {
            ADD_FAILURE() << zyvtest::DbError(e) << " in " << sql;
        }
    }
    std::unique_ptr<zyv::MessageBoxScript> boxes_;
};

TEST_P(AlarmLookups, RuleRowsAndSchedulesLoadNewestFirst) {
    Run("INSERT INTO [SubAlarmFtpAction] ([SubAlarmFtpActionID], [AlarmID], [ActionItemID], [FtpDefault], [FtpID], "
        "[FtpName]) VALUES (1, 5, 14, 0, 3, 'first')");
    Run("INSERT INTO [SubAlarmFtpAction] ([SubAlarmFtpActionID], [AlarmID], [ActionItemID], [FtpDefault], [FtpID], "
        "[FtpName]) VALUES (2, 5, 14, -1, 4, 'O''Brien')");
    // Belongs to alarm 6, so the load for alarm 5 must return two rows, not three.
    Run("INSERT INTO [SubAlarmFtpAction] ([SubAlarmFtpActionID], [AlarmID], [ActionItemID]) VALUES (3, 6, 14)");
    SubAlarmFtpActionList ftp;
    ASSERT_TRUE(LoadSubAlarmFtpActions(5, ftp));
    ASSERT_EQ(ftp.size(), 2u);
    EXPECT_STREQ(ftp.front().FtpName, "O'Brien");
    // The row stores -1 for true, and the loader hands it back as 1.
    EXPECT_EQ(ftp.front().FtpDefault, 1);
    EXPECT_STREQ(ftp.back().FtpName, "first");
    EXPECT_FALSE(LoadSubAlarmFtpActions(7, ftp));
    EXPECT_EQ(ftp.size(), 2u) << "no rows leave the owner's list alone";

    Run("INSERT INTO [SubWorkingHours] ([SubWorkingHoursID], [WorkingHoursID], [FormDayOfWeek], [FromHour], "
        "[FromMinute], [ToDayOfWeek], [ToHour], [ToMinute]) VALUES (1, 9, 1, 9, 0, 1, 9, 30)");
    TimeRangeList ranges;
    LoadTimeRanges(9, ranges);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].ToMinute, 30);

    // A channel rule matches its channel only; other items any channel.
    Run("INSERT INTO [Alarm] ([AlarmID], [UserID], [DeviceID], [EventItemID], [EventChannelNumber], "
        "[WorkingHoursID]) VALUES (5, 1, 10, 20, 3, 9)");
    Run("INSERT INTO [Alarm] ([AlarmID], [UserID], [DeviceID], [EventItemID], [EventChannelNumber], "
        "[WorkingHoursID]) VALUES (6, 1, 10, 40, 2, 9)");
    CDialogDockWindow2 pane;
    // Rule 5 on item 20 names channel 3, so channel 4 finds nothing. Rule 6 on item 40 names
    // channel 2, yet channel 7 still finds it.
    EXPECT_TRUE(pane.LoadAlarmRow(1, 10, 20, 3));
    EXPECT_EQ(pane.m_AlarmConfig.AlarmID, 5);
    EXPECT_FALSE(pane.LoadAlarmRow(1, 10, 20, 4));
    EXPECT_TRUE(pane.LoadAlarmRow(1, 10, 40, 7));
    EXPECT_EQ(pane.m_AlarmConfig.AlarmID, 6);
}

TEST_P(AlarmLookups, TargetsAreFoundByDefaultAndByNamesWithQuotes) {
    const std::string sealed = clientdb::SealCredential("pa'ss");
    // Port 40000 read as a signed 16-bit number would come back as -25536.
    Run(("INSERT INTO [Ftp] ([FtpID], [UserID], [Name], [Default], [NetworkAddress], [Password], [PortNumber], "
         "[Timeout]) VALUES (3, 1, 'O''Brien', 0, 'ftp.local', '" +
         sealed + "', 40000, -2)")
            .c_str());
    Run("INSERT INTO [Ftp] ([FtpID], [UserID], [Name], [Default], [NetworkAddress], [Password], [PortNumber]) "
        "VALUES (4, 1, 'main', -1, 'main.local', 'old-plain', 21)");
    Run("INSERT INTO [EMail] ([EMailID], [UserID], [Name], [Default], [FromAddress], [ToAddress]) VALUES (2, 1, "
        "'Дежурный ''Б''', 0, 'a@x', 'b@x;c@x')");
    Run("INSERT INTO [EMail] ([EMailID], [UserID], [Name], [Default], [FromAddress], [ToAddress]) VALUES (3, 1, "
        "'main', -1, 'd@x', 'e@x')");
    CDialogDockWindow2 pane;
    ASSERT_TRUE(pane.LoadFtpByName(1, 3, "O'Brien"));
    EXPECT_EQ(pane.m_FtpInfo.PortNumber, 40000);
    EXPECT_EQ(pane.m_FtpInfo.Timeout, -2);
    EXPECT_STREQ(pane.m_FtpInfo.Password, "") << "the record never holds the password";
    // The pane keeps the password as stored, apart from the record; OpenCredential turns it into
    // plain text.
    EXPECT_EQ(clientdb::OpenCredential(pane.m_strFtpPassword.GetString()), "pa'ss");
    ASSERT_TRUE(pane.LoadDefaultFtp(1));
    EXPECT_STREQ(pane.m_FtpInfo.NetworkAddress, "main.local");
    // This password was inserted unsealed, and OpenCredential returns it unchanged.
    EXPECT_EQ(clientdb::OpenCredential(pane.m_strFtpPassword.GetString()), "old-plain");
    // The key and name exist, but under user 1, so the look-up must also match the user.
    EXPECT_FALSE(pane.LoadFtpByName(2, 3, "O'Brien"));
    EXPECT_STREQ(pane.m_FtpInfo.Name, "") << "a failed look-up leaves the target empty";

    tagEMailInfo mail;
    ASSERT_TRUE(LoadEMailByName(1, 2, "Дежурный 'Б'", mail));
    EXPECT_STREQ(mail.ToAddress, "b@x;c@x");
    ASSERT_TRUE(pane.LoadDefaultEMail(1));
    EXPECT_STREQ(pane.m_EMailInfo.FromAddress, "d@x");
}

TEST_P(AlarmLookups, DevicesAndCamerasFillTheDeviceContext) {
    Run("INSERT INTO [Model] ([ModelID], [ModelName], [NumberOfChannels]) VALUES (66049, 'NVR-16', 16)");
    Run("INSERT INTO [Device] ([DeviceID], [Name], [ModelID], [Connection], [Port]) VALUES (10, 'NVR ''A''', 66049, "
        "'10.0.0.5', 9000)");
    Run("INSERT INTO [Camera] ([CameraID], [DeviceID], [CameraNumber], [Name]) VALUES (77, 10, 2, 'Ворота')");
    tagSmallCameraInfo context;
    ASSERT_TRUE(FindDeviceInfoById(10, context));
    tagDeviceInfo device;
    // The context carries the device as a raw block, copied into a typed record before its fields
    // are read. ModelName and NumberOfChannels come from the Model row, found through ModelID.
    std::memcpy(&device, context.DeviceInfo, sizeof device);
    EXPECT_STREQ(device.Name, "NVR 'A'");
    EXPECT_STREQ(device.ModelName, "NVR-16");
    EXPECT_EQ(device.NumberOfChannels, 16);
    ASSERT_TRUE(LoadCameraByNumber(10, 2, context));
    EXPECT_EQ(context.CameraID, 77);
    EXPECT_STREQ(context.CameraName, "Ворота");
    EXPECT_EQ(LoadDeviceModelId(10), 66049);
    EXPECT_EQ(LoadDeviceModelId(11), -1);
    // Each failed look-up below shows a message box, so the answers are scripted first, in call
    // order: device, then camera. LoadDeviceModelId above reports a missing device by -1 alone.
    boxes_->Expect("устройств", IDOK).Expect("камер", IDOK);
    EXPECT_FALSE(FindDeviceInfoById(11, context));
    EXPECT_FALSE(LoadCameraByNumber(10, 3, context));
    EXPECT_TRUE(boxes_->Done());
}

// The panes' column layouts: titles go back whole (Cyrillic ones too), the
// write stops at the first ListID without a row, the read takes rows in
// table order up to the count asked.
TEST_P(AlarmLookups, ListColumnLayoutsGoBackWholeAndStopAtAMissingRow) {
    // The event log tables go into the same scratch database, so both connect strings lead to one
    // place.
    zyv::db::CreateSchema(db_, clientdb::EventLogDatabaseDef());
    _strEventLogDBConnect = scratch_->Connect().c_str();
    if (App().m_dbEventLog.IsOpen()) App().m_dbEventLog.Close();
    Run("INSERT INTO [NormalEventList] ([ListID], [Title], [Width], [Note]) VALUES (1, 'a', 10, 'n')");
    Run("INSERT INTO [NormalEventList] ([ListID], [Title], [Width], [Note]) VALUES (2, 'b', 20, 'n')");
    struct Column {
        CString Title;
        int Width = 0;
        CString Note;
    } cols[3];
    std::string longTitle;
    // 127 Cyrillic letters take 254 bytes in UTF-8, so a cut made by counting bytes as characters
    // would show up.
    for (int i = 0; i < 127; ++i) longTitle += "Ж";
    cols[0] = {"Событие", 150, ""};
    cols[1] = {longTitle.c_str(), 90, ""};
    cols[2] = {"Источник", 70, ""};
    // Element i is written to ListID i + 1, so the third element finds no row and the count stays
    // 2.
    EXPECT_EQ(WriteListColumns<CELRSNormalEventList>(cols, 3), 2) << "no row of ListID 3";
    Column back[3];
    ASSERT_EQ(ReadListColumns<CELRSNormalEventList>(back, 3), 2);
    EXPECT_STREQ(back[0].Title, "Событие");
    EXPECT_EQ(back[0].Width, 150);
    // The empty note has replaced the 'n' inserted above.
    EXPECT_EQ(back[0].Note, CString());
    EXPECT_EQ(std::string(back[1].Title), longTitle);
    EXPECT_EQ(back[1].Width, 90);
    Column one[1];
    // Two rows exist, but the array has room for one, so the count passed must limit the read.
    EXPECT_EQ(ReadListColumns<CELRSNormalEventList>(one, 1), 1);
    // TearDown closes only the setup connection, so this one is closed here.
    App().m_dbEventLog.Close();
}

ZYV_BOTH_ENGINES(AlarmLookups);

}  // namespace

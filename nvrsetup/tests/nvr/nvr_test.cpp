// The setup program against the simulated NVR, its catalogs on the test
// server: the login steps, every failure of the session, the notices the
// NVR receives, the data load with its clean-ups, the recorded size of a
// drive, the removal procedures and the local login.
#include <quorlan/MainFrame.h>
#include <quorlan/Pages.h>
#include <quorlan/Quorlan.h>
#include <quorlan/Views.h>
#include <quorlan/Windows.h>
#include <quorlan/resource.h>

#include <nvrcatalog/NvrCatalog.h>
#include <nvrsim/NvrSim.h>
#include <nvrsim/Wire.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <clientdb/connect.h>
#include <mfc/msgbox.h>
#include <win/registry.h>

#include "odbc/engines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "NvrFixture.h"

// MFC expects a single application object, built before main runs. It lives through all the tests
// of the program, so what one run leaves in it, such as open databases, is still there for the
// next. It stands outside the unnamed namespace so that other source files can link to it.
CQuorlanApp theApp;

namespace {

TEST_F(QuorlanNvr, LogsInLoadsRunsTheSheetAndEndsWithTheClosingNotice) {
    // Device 1: two unmarked cameras; device 2: three marked; device 3: no
    // camera of this NVR (its mapping-device row is an orphan).
    Exec(Setup(), "INSERT INTO CameraMappingDevice (NVRID, DeviceID) VALUES (1, 1), (1, 2), (1, 3)");
    // The marks start out wrong in both directions: device 1 has none and device 2 has three. Row
    // 6 belongs to NVR 2, so device 3 has a camera, but not one of NVR 1.
    Exec(Setup(),
         "INSERT INTO CameraMapping (CameraMappingNumber, Name, Description, NVRID, DeviceID, CameraID, SendMessage) "
         "VALUES (1, 'a1', '', 1, 1, 11, 0), (2, 'a2', '', 1, 1, 12, 0), (3, 'b1', '', 1, 2, 21, 1), "
         "(4, 'b2', '', 1, 2, 22, 1), (5, 'b3', '', 1, 2, 23, 1), (6, 'c1', '', 2, 3, 31, 0)");
    // A rewritten first caption (PostgreSQL moves the row to the table's end)
    // still names the first field.
    Exec(Setup(),
         "UPDATE CustomCaption SET Notes = Notes WHERE CustomCaptionID = "
         "(SELECT MIN(CustomCaptionID) FROM CustomCaption)");
    // The rows above have to be in place before the program runs, because the clean-ups happen
    // while it loads its data.
    StartSim();
    // Every change id the pages send, with the change type the NVR receives.
    const struct {
        // The ids fall into groups. 32918 to 32924 become 1 to 7, 32925 to 32929 share type 12,
        // 32930 becomes 13, and the last four are passed on unchanged.
        UINT id;
        DWORD type;
    } changes[] = {{32918, 1},  {32919, 2},     {32920, 3},     {32921, 4},     {32922, 5},    {32923, 6},
                   {32924, 7},  {32925, 12},    {32926, 12},    {32927, 12},    {32928, 12},   {32929, 12},
                   {32930, 13}, {32931, 32931}, {32932, 32932}, {32933, 32933}, {32934, 32934}};
    const size_t changeCount = std::size(changes);
    zyv::MessageBoxScript boxes;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet*) {
        // The first value is i + 7, which differs from both the index and the id. A mix-up of the
        // arguments or a notice out of order therefore shows in the comparison below.
        for (size_t i = 0; i < changeCount; ++i)
            EXPECT_EQ(theMainFrame->NotifySetupChanged(changes[i].id, static_cast<DWORD>(i + 7), changes[i].id), 1);
        // A model id that is not found gives -1.
        EXPECT_EQ(theMainFrame->GetDeviceModelId(999), -1);
        EXPECT_NE(theMainFrame->m_pDeviceAssignDlg, nullptr) << "the camera page registers with the frame";
        ASSERT_NE(theMainFrame->m_pRightView, nullptr);
        ASSERT_NE(theMainFrame->m_pLeftView, nullptr);
        ASSERT_NE(theMainFrame->m_pLeftView->GetStatusDialog(), nullptr);
        EXPECT_TRUE(theMainFrame->m_pLeftView->GetStatusDialog()->State().present)
            << "the picker starts at the present day and half-hour";
        EXPECT_FALSE(theMainFrame->IsWindowVisible()) << "the frame stays hidden under the sheet";
    }));
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);
    // The checks in the callback prove nothing if it was not called, so the test stops here when
    // no sheet was seen.
    ASSERT_TRUE(sheetSeen_);
    EXPECT_EQ(sheetCaption_, "NVR Setup");
    EXPECT_EQ(tabs_, (std::vector<std::string>{"Camera", "Record", "Change Password", "Remote User", "System",
                                               "Network", "Storage", "Time"}));

    const nvrsim::NvrSimStats s = sim_->Stats();
    EXPECT_EQ(s.logins, 1u);
    // One login sends two of these requests, which is why this count differs from the login count
    // above.
    EXPECT_EQ(s.requests.at(nvrsim::cmd::kAdvancedLogin), 2u) << "kinds 1 and 0x10000001";
    EXPECT_EQ(s.requests.at(nvrsim::cmd::kSetupDbInfo), 1u);
    // The notices travel over a connection and may still be on their way when the program has
    // ended. With 17 changes and the closing notice, 18 are due.
    ASSERT_TRUE(sim_->WaitFor([&](const nvrsim::NvrSimStats& st) { return st.notices.size() >= changeCount + 1; }))
        << sim_->Stats().notices.size() << " notices";
    const auto notices = sim_->Stats().notices;
    // The wait accepts more notices than expected, so the exact number is checked again on a fresh
    // copy. This also keeps the indexes below in range.
    ASSERT_EQ(notices.size(), changeCount + 1);
    // The notices must arrive in the order they were sent.
    for (size_t i = 0; i < changeCount; ++i) {
        EXPECT_EQ(notices[i].a, i + 7) << changes[i].id;
        EXPECT_EQ(notices[i].changeType, changes[i].type) << changes[i].id;
        EXPECT_EQ(notices[i].b, changes[i].id) << changes[i].id;
    }
    EXPECT_EQ(notices[changeCount].a, 0u) << "the closing notice";
    EXPECT_EQ(notices[changeCount].changeType, 0u);
    EXPECT_EQ(notices[changeCount].b, 0u);

    EXPECT_EQ(_NVRInfo.NVRID, 1);
    EXPECT_EQ(_NVRInfo.NumberOfCameras, 8);
    EXPECT_STREQ(_NVRInfo.SoftwareVersion, "1.8.0.0");
    EXPECT_STREQ(_CustomCaptionInfo[0].CustomCaption, "Custom 1");
    EXPECT_STREQ(_CustomCaptionInfo[3].CustomCaption, "Custom 4");
    EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT COUNT(*) FROM CameraMappingDevice WHERE DeviceID = 3"), 0)
        << "the orphan is deleted";
    EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT COUNT(*) FROM CameraMappingDevice"), 2);
    // The load leaves the first camera of a device marked and the others unmarked. Device 1 goes
    // from 0,0 to 1,0 and device 2 from 1,1,1 to 1,0,0, which read in camera order gives
    // 1,0,1,0,0.
    EXPECT_EQ(Column(Setup(), "SELECT SendMessage FROM CameraMapping WHERE NVRID = 1 ORDER BY CameraMappingNumber"),
              "1,0,1,0,0")
        << "exactly one marked camera per device, the first";
    EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT SendMessage FROM CameraMapping WHERE DeviceID = 3"), 0)
        << "another NVR's rows are left alone";
}

// Runs the program once for each way a session can fail, with a new simulator every time. A case
// passes when its text is the box shown, the program ends and no sheet appeared.
TEST_F(QuorlanNvr, EveryFailureShowsItsTextAndEnds) {
    struct Case {
        const char* what;
        // Changes the configuration before StartSim uses it. A case that needs no change in the
        // NVR, such as the wrong password, leaves it as it is.
        std::function<void(nvrsim::NvrSimConfig&)> configure;
        std::string password;
        const char* text;
    } cases[] = {
        {"refused login", [](nvrsim::NvrSimConfig& c) { c.fault.kind = nvrsim::FaultKind::RefuseLogin; }, "4321",
         "Failed to connect to server."},
        {"wrong password", [](nvrsim::NvrSimConfig&) {}, "1234", "Failed to connect to server."},
        {"login information refused (old NVR)", [](nvrsim::NvrSimConfig& c) { c.version = "1.6.0.0"; }, "4321",
         "Login failed."},
        {"database port request dropped",
         [](nvrsim::NvrSimConfig& c) {
             // The fault is tied to one command. The login itself gets through, and the connection
             // breaks when the program asks for the database port.
             c.fault.kind = nvrsim::FaultKind::Disconnect;
             c.fault.command = nvrsim::cmd::kSetupDbInfo;
         },
         "4321", "Failed to connect to server."},
        {"no database server at the port", [](nvrsim::NvrSimConfig& c) { c.setupDbPort = 1; }, "4321",
         "MS SQL server is not running."},
    };
    for (const Case& c : cases) {
        // The changes are made in the fixture's own configuration, so a copy is kept and put back
        // at the end. Otherwise a fault would carry over into the next case.
        nvrsim::NvrSimConfig saved = cfg_;
        c.configure(cfg_);
        StartSim();
        zyv::MessageBoxScript boxes;
        boxes.Expect(c.text, IDOK);
        // True means that the program came to its end, not that the login worked.
        EXPECT_TRUE(RunProgram(Line(c.password.c_str()))) << c.what;
        EXPECT_TRUE(boxes.Done()) << c.what << ": " << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);
        EXPECT_FALSE(sheetSeen_) << c.what;
        // The program builds connection strings that contain the database password, and no message
        // may show it.
        for (const auto& b : boxes.Boxes()) EXPECT_EQ(b.text.find(kSaPassword), std::string::npos);
        sim_->Stop();
        // The old simulator is let go before StartSim makes one from the next case's
        // configuration.
        sim_.reset();
        // The application object outlives the run, so its connections are closed by hand. The next
        // case then has to open its own.
        theApp.m_data.CloseDatabases();
        cfg_ = saved;
    }
}

TEST_F(QuorlanNvr, MissingCatalogShowsDbCreateFailed) {
    // PostgreSQL refuses to drop a database that still has sessions. FORCE ends them first. The
    // other catalog stays, so the login and the first steps work and the failure comes from this
    // one.
    Exec(zyvtest::PostgresServer(), "DROP DATABASE nvrfileinfo WITH (FORCE)");
    StartSim();
    zyv::MessageBoxScript boxes;
    boxes.Expect("NVR DB Create Failed.", IDOK);
    EXPECT_TRUE(RunProgram(Line()));
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);
    EXPECT_FALSE(sheetSeen_) << "no sheet on a null connection";
    for (const auto& b : boxes.Boxes()) EXPECT_EQ(b.text.find(kSaPassword), std::string::npos);
}

TEST_F(QuorlanNvr, SessionThatCannotStartEnds) {
    StartSim();
    zyv::MessageBoxScript boxes;
    boxes.Expect("Failed to connect to server.", IDOK);
    // Names under .invalid are reserved and never resolve, so the session fails before any
    // connection is made, although a simulator is running.
    EXPECT_TRUE(RunProgram("nvr.name.invalid 6100 admin 4321")) << "no hidden process left behind";
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);
}

// Calls the destroy handling directly while the sheet is open, and checks that the closing notice
// goes out without the frame being destroyed.
TEST_F(QuorlanNvr, TheDestroyNoticeEndsTheSessionAndLeavesTheWindow) {
    StartSim();
    bool stays = false;
    size_t noticesAfter = 0;
    ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet*) {
        // The handle is taken beforehand, so that afterwards both can be checked: the window still
        // exists, and the frame object is still attached to that same window.
        const HWND frame = theMainFrame->GetSafeHwnd();
        theMainFrame->SendDestroyNotice();
        stays = ::IsWindow(frame) && theMainFrame->GetSafeHwnd() == frame;
        // An ASSERT inside the callback leaves the callback only. The values it would have set
        // keep their starting values, and the checks after the run then fail.
        ASSERT_TRUE(sim_->WaitFor([](const nvrsim::NvrSimStats& st) { return !st.notices.empty(); }));
        // Counted while the sheet is still open, so a notice sent when the program closes is not
        // included.
        noticesAfter = sim_->Stats().notices.size();
    }));
    EXPECT_TRUE(stays) << "only the destroy handling runs; the window is not destroyed";
    EXPECT_EQ(noticesAfter, 1u);
    const auto notices = sim_->Stats().notices;
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices[0].a, 0u) << "the closing notice";
    EXPECT_EQ(notices[0].changeType, 0u);
}

// One simulator serves all the cases. The first case drops the connections but does not stop the
// simulator, so later cases can log in again.
TEST_F(QuorlanNvr, ConnectionLostUnderTheSheetEndsTheProgram) {
    StartSim();
    struct Case {
        const char* what;
        // Either breaks the real connection or posts the message that the session would send to
        // the frame. Posting only queues it, so the failure is handled later, in the message loop
        // below.
        std::function<void()> lose;
        const char* text;
    } cases[] = {
        {"the connection drops", [&] { sim_->DropConnections(); }, "Failed to connect to server."},
        {"the server is closed",
         [] { theMainFrame->PostMessage(WM_LOGINFAILED, NVR_KIND_SYSTEM, static_cast<LPARAM>(NVR_SERVER_CLOSED)); },
         "Server is closed."},
        {"another supervision failure",
         [] { theMainFrame->PostMessage(WM_LOGINFAILED, NVR_KIND_SYSTEM, static_cast<LPARAM>(0xF000001C)); }, ""},
        {"the NVR's own setup runs", [] { theMainFrame->PostMessage(WM_SERVERNOTICE, NVR_KIND_LOCAL_SETUP, 0); },
         "Local setup program executing on server."},
    };
    for (const Case& c : cases) {
        zyv::MessageBoxScript boxes;
        // The box has to be scripted before the run, because the failure shows it while messages
        // are being pumped.
        boxes.Expect(c.text, IDOK);
        bool lost = false;
        ASSERT_TRUE(RunProgram(Line(), [&](CPropertySheet* sheet) {
            c.lose();
            // The bare handle is kept because the sheet may be destroyed during the pumping.
            // Asking IsWindow about an old handle is allowed, while using the sheet object then is
            // not.
            const HWND h = sheet->GetSafeHwnd();
            // The failure closes the sheet and the frame by itself.
            lost = zyvtest::PumpMessagesUntil([&] { return !::IsWindow(h) || theMainFrame == nullptr; }, 2400);
        })) << c.what;
        // False means the wait ran out with the sheet and the frame still there.
        EXPECT_TRUE(lost) << c.what;
        EXPECT_TRUE(boxes.Done()) << c.what << ": " << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);
        theApp.m_data.CloseDatabases();
    }
}

// ---- the recorded size of a drive -------------------------------------------------------

TEST_F(QuorlanNvr, RecordedSizeOfADriveFromTheFileCatalog) {
    namespace fs = std::filesystem;
    // The folders are made first, so that the drives in the map point to places that exist.
    fs::create_directories(root() + "/d");
    fs::create_directories(root() + "/e");
    {
        // The fields are separated by tabs: drive, kind, folder, label, serial number in hex and
        // file system. The inner block closes the stream, so the text is on disk before the drives
        // are looked up.
        std::ofstream map(zyv::InstallRoot() + "/drives.map");
        map << "C:\tfixed\t" << root() << "\n";
        map << "D:\tfixed\t" << root() << "/d\tData\tABCD1234\text4\n";
        map << "E:\tcdrom\t" << root() << "/e\tDisc\t00001111\tiso9660\n";
    }
    // 0xABCD1234 = 2882343476: beyond a 32-bit signed column.
    Exec(Files(),
         "INSERT INTO DeviceRecord (DiskID, DeviceID, CameraNumber, FileName, FileSize) VALUES "
         "(2882343476, 1, 1, 'a', 2000000000), (2882343476, 1, 2, 'b', 2000000000), (2882343476, 1, 3, 'c', 48), "
         "(4369, 1, 1, 'e', 5000), (1, 1, 1, 'x', 7777)");
    // Opened with a connection string of the kind the program uses. The port follows the address
    // after a comma.
    CADODataBase files;
    ASSERT_TRUE(files.Open(("Data Source=127.0.0.1," + std::to_string(cfg_.setupDbPort) +
                            ";Provider=SQLOLEDB.1.1;Initial Catalog=NVRFileInfo;User ID=sa;Password=" + kSaPassword)
                               .c_str()));
    // The volume's serial number, read as an unsigned number, is the DiskID to add up. The three
    // files give 2000000000 + 2000000000 + 48 = 4000000048 bytes, more than a signed 32-bit value
    // holds. The answer is in units of 1024 bytes with the rest dropped, here 3906250.
    EXPECT_EQ(GetDriveRecordedSize(&files, "D:"), (4000000048ull) / 1024);
    EXPECT_EQ(GetDriveRecordedSize(&files, "d:"), 0u) << "the map's roots are upper case";
    // The catalog does have a row for this serial, 0x1111 = 4369 with 5000 bytes. If the drive
    // were counted the answer would be 4, so 0 shows that its kind shuts it out.
    EXPECT_EQ(GetDriveRecordedSize(&files, "E:"), 0u) << "a CD drive is not in the map";
    EXPECT_EQ(GetDriveRecordedSize(&files, ""), 0u);
    // A drive that the map does not have gives 0, the same answer as a drive without recordings.
    EXPECT_EQ(GetDriveRecordedSize(&files, "F:"), 0u);
}

// ---- the removal procedures -------------------------------------------------------------

TEST_F(QuorlanNvr, RemovalProceduresTakeWhatDependsOnTheRow) {
    // Two devices with their own chains of rows. Device 5 owns 50, 500, 70, 80, 90 and 95, and
    // device 6 owns 60, 600, 71 and 96. Device 5 is removed, and device 6 shows that the
    // procedures do not reach too far.
    Exec(Setup(), "INSERT INTO Device (DeviceID, NVRID, Name, DeviceModelID) VALUES (5, 1, 'cam', 1), (6, 1, 'x', 1)");
    Exec(Setup(),
         "INSERT INTO Camera (CameraID, DeviceID, Name, CameraNumber) VALUES (50, 5, 'c', 1), (60, 6, 'd', 1)");
    Exec(Setup(),
         "INSERT INTO CameraMappingDevice (CameraMappingDeviceID, NVRID, DeviceID) VALUES (1, 1, 5), (2, 1, 6)");
    Exec(Setup(),
         "INSERT INTO CameraMapping (CameraMappingID, CameraMappingNumber, NVRID, DeviceID, CameraID, SendMessage) "
         "VALUES (500, 1, 1, 5, 50, 1), (600, 2, 1, 6, 60, 1)");
    Exec(
        Setup(),
        "INSERT INTO SensorInputMapping (SensorInputMappingID, CameraMappingDeviceID, SensorInputMappingNumber, NVRID, "
        "DeviceID, SensorInputNumber) VALUES (70, 1, 1, 1, 5, 1), (71, 2, 2, 1, 6, 1)");
    Exec(
        Setup(),
        "INSERT INTO RelayOutputMapping (RelayOutputMappingID, CameraMappingDeviceID, RelayOutputMappingNumber, NVRID, "
        "DeviceID, RelayOutputNumber) VALUES (80, 1, 1, 1, 5, 1)");
    Exec(Setup(), "INSERT INTO RecordingMode (RecordingModeID, NVRID, CameraMappingID, Name) VALUES (90, 1, 500, 'm')");
    Exec(Setup(), "INSERT INTO SubRecordingModeEvent (RecordingModeID, EventItemID) VALUES (90, 19)");
    // The second row names recording mode 91, for which no row was inserted. It is here for its
    // link to sensor input 71.
    Exec(Setup(),
         "INSERT INTO SubRecordingModeEventSensorInput (RecordingModeID, EventItemID, SensorInputMappingID) VALUES "
         "(90, 25, 70), (91, 25, 71)");
    Exec(Setup(), "INSERT INTO RecordingSchedule (RecordingScheduleID, CameraMappingID) VALUES (95, 500), (96, 600)");
    Exec(Setup(),
         "INSERT INTO SubRecordingScheduleMode (RecordingScheduleID, DayOfWeekIndex, TimeIndex) VALUES (95, 1, 1), "
         "(96, 1, 1)");
    CADODataBase db;
    ASSERT_TRUE(db.Open(("Data Source=127.0.0.1," + std::to_string(cfg_.setupDbPort) +
                         ";Provider=SQLOLEDB.1;Initial Catalog=NVRSetupInfo;User ID=sa;Password=" + kSaPassword)
                            .c_str()));
    // Removes input 71 and the event row that refers to it. The row for input 70 stays, which
    // leaves one.
    ASSERT_TRUE(db.Execute("EXEC RemoveDBSensorInputMapping 71")) << db.GetLastErrorString().GetString();
    EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT COUNT(*) FROM SubRecordingModeEventSensorInput"), 1);
    // The removal has to follow the links over several steps: from the device to camera mapping
    // 500, from there to schedule 95 and recording mode 90, and on to the rows that hang on these
    // two.
    ASSERT_TRUE(db.Execute("EXEC DeleteDevice 5")) << db.GetLastErrorString().GetString();
    // Both devices had one row in each of these tables, so a count of 1 means that one went and
    // one stayed.
    for (const char* table :
         {"Device", "Camera", "CameraMappingDevice", "CameraMapping", "RecordingSchedule", "SubRecordingScheduleMode"})
        EXPECT_EQ(zyvtest::QueryLong(Setup(), std::string("SELECT COUNT(*) FROM ") + table), 1)
            << table << ": only device 6's row stays";
    // Nothing of device 6 is left to count here. Its sensor input 71 was removed above, and it
    // never had a relay output or a recording mode.
    for (const char* table : {"SensorInputMapping", "RelayOutputMapping", "RecordingMode", "SubRecordingModeEvent",
                              "SubRecordingModeEventSensorInput"})
        EXPECT_EQ(zyvtest::QueryLong(Setup(), std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    // Removing a camera mapping takes its schedule 96 along but does not go upwards to the device.
    ASSERT_TRUE(db.Execute("EXEC RemoveDBCameraMapping 600"));
    EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT COUNT(*) FROM RecordingSchedule"), 0);
    EXPECT_EQ(zyvtest::QueryLong(Setup(), "SELECT COUNT(*) FROM Device"), 1) << "the device stays";
}

// ---- local login ------------------------------------------------------------------------

TEST_F(QuorlanNvr, LocalLoginChecksTheUserTable) {
    Exec(Setup(),
         "INSERT INTO [User] (UserID, UserGroupID, SuperUser, Name, Password) VALUES (2, 1, 0, 'O''Neil', 'pw'), "
         "(3, 1, 0, 'Empty', '')");
    // The user table is read through a connection of the test's own, so no program run and no NVR
    // login are needed.
    CADODataBase db;
    ASSERT_TRUE(db.Open(("Data Source=127.0.0.1," + std::to_string(cfg_.setupDbPort) +
                         ";Provider=SQLOLEDB.1;Initial Catalog=NVRSetupInfo;User ID=sa;Password=" + kSaPassword)
                            .c_str()));
    struct Case {
        const char* name;
        const char* password;
        // The answer is 0 for a good login and otherwise the id of the message. The rows show the
        // order of the checks: the user must be found before a password is asked for, and the
        // password is compared last, with upper and lower case kept apart. The apostrophes in a
        // name and in a password must not break the query.
        UINT result;
    } cases[] = {{"", "x", IDS_NO_USER},
                 {"Nobody", "x", IDS_USER_NOT_FOUND},
                 {"Empty", "", IDS_USER_NOT_FOUND},
                 {"O'Neil", "", IDS_ENTER_PASSWORD},
                 {"O'Neil", "PW", IDS_INVALID_PASSWORD},
                 {"O'Neil", "pw", 0},
                 {"Administrator", "Adm'in1", 0}};
    // A good login also fills _LoginUserInfo. The administrator's row has to stay last, because
    // the two checks after the loop read what it left there.
    for (const Case& c : cases) EXPECT_EQ(CheckLocalLogin(&db, c.name, c.password), c.result) << c.name;
    EXPECT_STREQ(_LoginUserInfo.GroupName, "Administrators");
    EXPECT_EQ(_LoginUserInfo.SuperUser, 1);

    // Without a registry key MFC keeps profile values in an INI file. The key has to be set before
    // the first value is written or read.
    theApp.SetRegistryKey("Local AppWizard-Generated Applications");
    LastLoginUser u;
    u.userId = 2;
    u.name = "O'Neil";
    u.groupId = 1;
    ASSERT_TRUE(WriteLastLoginUser(u));
    // Reads back through the profile, so the names and sizes of the values must agree between
    // writing and reading.
    LastLoginUser back = ReadLastLoginUser();
    EXPECT_EQ(back.userId, 2);
    EXPECT_EQ(back.groupId, 1);
    EXPECT_STREQ(back.name, "O'Neil");
    // A value of another size reads as missing.
    LONGLONG eight = 2;
    // The eight bytes still hold the number 2, the same user as before. An answer of -1 can
    // therefore only come from the check of the size, not from a different number.
    ASSERT_TRUE(theApp.WriteProfileBinary(kLoginProfileSection, "User ID", reinterpret_cast<LPBYTE>(&eight), 8));
    EXPECT_EQ(ReadLastLoginUser().userId, -1);
}

}  // namespace

// ---- drives and storage rows ---------------------------------------------------------

#include <quorlan/Storage.h>

namespace {

TEST_F(QuorlanNvr, DrivesAndTheirStorageRows) {
    namespace fs = std::filesystem;
    // One folder for each drive in the map below.
    for (const char* d : {"c", "d", "e", "f", "g"}) fs::create_directories(root() + "/" + d);
    {
        // One drive of each kind, so that the scan has to choose by kind and by letter. C: is a
        // fixed drive like D: and is still left out.
        std::ofstream map(zyv::InstallRoot() + "/drives.map");
        map << "C:\tfixed\t" << root() << "/c\tSystem\t11112222\text4\n";
        map << "D:\tfixed\t" << root() << "/d\tBob's Data\tABCDEF\text4\n";  // a short serial
        map << "E:\tremote\t" << root() << "/e\tShare\t1234ABCD\tnfs\n";
        map << "F:\tcdrom\t" << root() << "/f\tDisc\t00001111\tiso9660\n";
        map << "G:\tremovable\t" << root() << "/g\tStick\t22223333\tvfat\n";
    }
    std::vector<tagDiskInfo> drives;
    ASSERT_TRUE(ScanDrives(drives));
    // The ASSERT guards the indexes below. The two drives left are D: and E:, in the order of the
    // map.
    ASSERT_EQ(drives.size(), 2u) << "C:, the CD drive and the removable drive are left out";
    EXPECT_STREQ(drives[0].DiskName, "D:");
    // The serial is filled up with zeros to eight digits and then split in the middle: ABCDEF
    // becomes 00ABCDEF and then 00AB-CDEF.
    EXPECT_STREQ(drives[0].VolumeSerialNumber, "00AB-CDEF");
    EXPECT_EQ(drives[0].DiskType, DISK_TYPE_FIXED);
    EXPECT_STREQ(drives[1].DiskName, "E:");
    EXPECT_EQ(drives[1].DiskType, DISK_TYPE_NETWORK);

    // D: was stored before the padding; a drive that is gone is in use.
    Exec(Setup(),
         "INSERT INTO Disk (NVRID, DiskUse, DiskName, VolumeName, DiskType, AllocatedSpace, FreeSpace, "
         "VolumeSerialNumber) VALUES (1, 1, 'D:', 'Data', 1, 500, 40, 'ABCD-CDEF'), "
         "(1, 1, 'H:', 'Gone', 1, 100, 10, '9999-8888'), (1, 1, 'Z:', 'Away', 2, 100, 10, '5555-6666')");
    CADODataBase db;
    ASSERT_TRUE(db.Open(("Data Source=127.0.0.1," + std::to_string(cfg_.setupDbPort) +
                         ";Provider=SQLOLEDB.1;Initial Catalog=NVRSetupInfo;User ID=sa;Password=" + kSaPassword)
                            .c_str()));
    std::vector<tagDiskInfo> rows;
    // Matches the drives found against the rows stored for NVR 1. With null options it works in
    // the page's form, which adds and updates rows but deletes none here.
    SyncDiskRows(&db, 1, drives, rows, nullptr);
    // The result has one entry for each drive found, in the same order. The stored rows of H: and
    // Z: stay in the table but are not in it.
    ASSERT_EQ(rows.size(), 2u);
    // The old text took the first four and the last four characters of the unpadded serial, so
    // ABCDEF was stored as ABCD-CDEF. The row must be recognised by that form too, or D: would
    // come back as a new, unused volume.
    EXPECT_EQ(rows[0].DiskUse, 1) << "the old row is found";
    // The space given to the drive earlier is kept when its serial is rewritten.
    EXPECT_EQ(rows[0].AllocatedSpace, 500);
    EXPECT_EQ(rows[1].DiskUse, 0) << "a new volume starts unused";
    // The new row's id must come back from the database, because the deletion at the end uses it.
    EXPECT_GT(rows[1].DiskID, 0);
    // Sorted by id, the three old rows come first and the new row for E: last.
    EXPECT_EQ(Column(Setup(), "SELECT VolumeSerialNumber FROM Disk ORDER BY DiskID"),
              "00AB-CDEF,9999-8888,5555-6666,1234-ABCD")
        << "the old text is rewritten padded; the page's form keeps the gone drive";
    // The old label, Data, is replaced by the present one. Its apostrophe has to survive the SQL
    // text.
    EXPECT_EQ(Column(Setup(), "SELECT VolumeName FROM Disk WHERE VolumeSerialNumber = '00AB-CDEF'"), "Bob's Data")
        << "the drive's label as it stands";

    bool sizesRead = false;
    SyncOptions addEdit;
    addEdit.addEditForm = true;
    // The options hold a pointer to the caller's flag, so the flag must live until the call is
    // over.
    addEdit.recordedSizesRead = &sizesRead;
    SyncDiskRows(&db, 1, drives, rows, &addEdit);
    // The call also fills the counts in the options: D: is the one local drive and E: the one
    // network drive.
    EXPECT_EQ(addEdit.localCount, 1);
    EXPECT_EQ(addEdit.networkCount, 1);
    EXPECT_TRUE(sizesRead);
    // H: and Z: are both in use and both gone, and differ in their type. H:, stored as type 1, is
    // deleted, while Z:, stored as type 2, stays, as a network drive may just be out of reach.
    EXPECT_EQ(Column(Setup(), "SELECT VolumeSerialNumber FROM Disk ORDER BY DiskID"), "00AB-CDEF,5555-6666,1234-ABCD")
        << "the add/edit form deletes the row in use whose fixed volume is gone, not an absent network drive's";
    // A serial with no row gives -1.
    EXPECT_EQ(FindDiskId(&db, 1, "7777-7777"), -1);
    // The second entry is E:, whose serial is 1234-ABCD. Looking that serial up afterwards shows
    // that the right row was deleted.
    EXPECT_EQ(DeleteDiskRow(&db, rows[1].DiskID), true);
    EXPECT_EQ(FindDiskId(&db, 1, "1234-ABCD"), -1);
}

}  // namespace

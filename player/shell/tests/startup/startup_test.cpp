// The player as the client starts it: a client window in this process, the
// program started with "user id, window", the setup database of a fresh
// installation. What the client sees: the frame announced, its placement on
// every move, lock and unlock, the closing; and start-ups that end.
#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <clientdb/records.h>
#include <clientdb/schema.h>
#include <clientdb/windowpos.h>
#include <zyvtest/BenchRows.h>
#include <zyvtest/PartnerStartup.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/monitor.h>
#include <win/message.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/roots.h>
#include <win/sync.h>
#include <win/thread.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr UINT kLock = 0x8066, kUnlockRequest = 0x8067, kClosing = 0x806A, kLoginResult = 0x806D, kOptions = 0x806F,
               kCreated = 0x8078, kDestroyed = 0x8079;
constexpr ULONG_PTR kPlacement = 32892;

class PlayerStartup : public zyvtest::PartnerStartupTest {
protected:
    PlayerStartup() : PartnerStartupTest({kCreated, kDestroyed, kUnlockRequest, kPlacement}, "PlayerTestClient") {}

    // Starts the player with the arguments; its error output (the traces) is
    // kept.
    HANDLE Start(const std::vector<std::string>& args) { return PartnerStartupTest::Start(TALPLAYER_PROGRAM, args, 2); }
    // The error output of the i-th start (the last one by default).
    std::string ErrorOutput(int i = -1) const { return Output(i); }
    void AddUser(int groupId, const char* name) {
        CDatabase db;
        ASSERT_TRUE(db.OpenEx(strings_.setup.c_str()));
        CRSUser rs(&db);
        rs.m_strFilter = "[UserID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserName = name;
        rs.m_UserGroupID = groupId;
        ASSERT_TRUE(rs.Update());
        rs.Close();
        db.Close();
    }
};

TEST_F(PlayerStartup, HandOverLockLoginAndClosing) {
    HANDLE player = Start({"1", Window()});
    ASSERT_TRUE(player);
    HWND frame = WaitForFrame();
    ASSERT_TRUE(frame) << ErrorOutput();
    // The frame is placed after its creation: each move sends a record.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return Log().placements.back().WPNormalWidth == 1025; }, 2400));
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_NE(Log().senders.front(), 0u);
    EXPECT_EQ(zyv::WindowProcessId(frame), Log().senders.front());
    // The placement record: the user's, the player's window type, the
    // 1024 x 768 default in the middle of the screen, sizes one larger.
    const tagWindowPosInfo& p = Log().placements.back();
    EXPECT_EQ(p.WindowPosInfoID, -1);
    EXPECT_EQ(p.UserID, 1);
    EXPECT_EQ(p.WindowType, 4);
    EXPECT_EQ(p.WPNormalWidth, 1025);
    EXPECT_EQ(p.WPNormalHeight, 769);
    const int w = GetSystemMetrics(SM_CXSCREEN);
    EXPECT_EQ(p.WPNormalXPos, w < 1024 ? 60 : (w - 1024) / 2 + 60);

    // The codec entries are written on every start, without their terminating zero.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers32", 0,
                           KEY_READ, &key),
              ERROR_SUCCESS);
    char value[64] = {};
    DWORD size = sizeof value, type = 0;
    ASSERT_EQ(RegQueryValueEx(key, "vidc.MP43", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(std::string(value, size), "MPG4c32.dll");

    // A second copy ends silently and the first one stays.
    HANDLE second = Start({"1", Window()});
    ASSERT_TRUE(second);
    EXPECT_TRUE(Ends(second));
    EXPECT_EQ(Log().Count(kCreated), 1);
    EXPECT_TRUE(IsWindow(frame));

    // Another process of the same user and root is not the client: its
    // lock, closing and login result change nothing.
    for (const char* how : {"send", "post"}) {
        for (UINT m : {kLock, kClosing, kLoginResult}) {
            zyv::ProcessStart stray;
            stray.path = SENDER_PROGRAM;
            stray.args = {std::to_string(HwndToValue(frame)), std::to_string(m), "1", how};
            HANDLE h = zyv::StartProcess(stray);
            ASSERT_TRUE(h);
            processes_.push_back(h);
            ASSERT_TRUE(Ends(h));
        }
    }
    // The client's own posted notice comes after the strays' messages.
    PostMessage(frame, kOptions, 0, 0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] { return ErrorOutput(0).find("Options reloaded. Options=0x0") != std::string::npos; }, 2400));
    EXPECT_FALSE(IsIconic(frame));
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_EQ(WaitForSingleObject(player, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // Lock: minimised; restoring twice asks once; a failed login keeps it
    // locked, and the next restore asks again; a good login restores it.
    SendMessage(frame, kLock, 0, 0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return IsIconic(frame) != FALSE; }, 2400));
    PostMessage(frame, WM_SYSCOMMAND, SC_RESTORE, 0);
    PostMessage(frame, WM_SYSCOMMAND, SC_RESTORE, 0);
    PostMessage(frame, kLoginResult, 0, 0);  // the login failed
    PostMessage(frame, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return Log().Count(kUnlockRequest) >= 2; }, 2400));
    EXPECT_TRUE(IsIconic(frame));
    SendMessage(frame, kLoginResult, 1, 0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !IsIconic(frame); }, 2400));
    EXPECT_EQ(Log().Count(kUnlockRequest), 2);

    // Options reload; the client's closing ends the program, which says so.
    PostMessage(frame, kOptions, 0, 0x8 | 0x20 | 0x2000);
    PostMessage(frame, kClosing, 0, 0);
    EXPECT_TRUE(Ends(player));
    EXPECT_EQ(Log().Count(kDestroyed), 1);
    const std::string err = ErrorOutput(0);
    EXPECT_NE(err.find("Options reloaded. Options=0x2028"), std::string::npos) << err;
    EXPECT_NE(err.find("Exit~~~~~"), std::string::npos) << err;
}

TEST_F(PlayerStartup, OpensAtThePlacementSavedForThisScreenSetUp) {
    {
        CDatabase db;
        ASSERT_TRUE(db.OpenEx(strings_.setup.c_str()));
        CRSCtrlWindowPos store;
        store.SetDatabase(&db, strings_.setup.c_str());
        tagScreensInfo screens;
        BuildCurrentScreensInfo(screens, 1);
        ASSERT_TRUE(store.AddScreensInfo(&screens));
        const int screensId = store.GetScreensInfoID(1);
        ASSERT_GT(screensId, 0);
        tagWindowPosInfo pos{};
        pos.UserID = 1;
        pos.ScreensInfoID = screensId;
        pos.WindowType = 4;
        pos.WPLength = 44;
        pos.WPShowCmd = SW_SHOWMINIMIZED;  // opens normal
        pos.WPNormalXPos = 30;
        pos.WPNormalYPos = 40;
        pos.WPNormalWidth = 1100;
        pos.WPNormalHeight = 800;
        ASSERT_TRUE(store.AddWindowPosInfo(&pos));
        db.Close();
    }
    HANDLE player = Start({"1", Window()});
    ASSERT_TRUE(player);
    HWND frame = WaitForFrame();
    ASSERT_TRUE(frame) << ErrorOutput();
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return Log().placements.back().WPNormalWidth == 1101; }, 2400))
        << ErrorOutput();
    const tagWindowPosInfo& p = Log().placements.back();
    EXPECT_EQ(p.WPNormalXPos, 30);
    EXPECT_EQ(p.WPNormalYPos, 40);
    EXPECT_EQ(p.WPNormalHeight, 801);
    EXPECT_FALSE(IsIconic(frame));
    PostMessage(frame, kClosing, 0, 0);
    EXPECT_TRUE(Ends(player));
}

// Runs a statement on the test server outside a transaction (CREATE
// DATABASE needs that); the server's text when it fails, else "".
std::string ServerExec(const std::string& sql) {
    try {
        CDatabase db;
        db.OpenEx(zyvtest::BenchServerConnect().c_str(), CDatabase::noOdbcDialog);
        db.ExecuteSQL(sql.c_str());
        return std::string();
    } catch (CDBException* e) {
        std::string text = e->m_strError.GetString();
        e->Delete();
        return text.empty() ? "failed" : text;
    }
}

// A station whose setting points the databases at a PostgreSQL server (a
// database of the test's own): the player takes the user over from there.
TEST_F(PlayerStartup, TakesTheUserOverOnAPostgreSQLConfiguration) {
    if (zyvtest::BenchServerConnect().empty()) GTEST_SKIP() << "PostgreSQL not available (scripts/pg-cluster.sh start)";
    const std::string database = "zyv_player_" + std::to_string(GetCurrentProcessId());
    ServerExec("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    ASSERT_EQ(ServerExec("CREATE DATABASE " + database), "");
    // The other cases keep the installation's own databases, whatever this
    // one does.
    struct Restore {
        clientdb::DatabaseSettings local = clientdb::LoadDatabaseSettings();
        std::string database;
        ~Restore() {
            EXPECT_TRUE(clientdb::StoreDatabaseSettings(local));
            EXPECT_EQ(ServerExec("DROP DATABASE " + database + " WITH (FORCE)"), "");
        }
    } restore{clientdb::LoadDatabaseSettings(), database};
    clientdb::DatabaseSettings settings = restore.local;
    settings.server = zyvtest::BenchServerConnect(database);
    ASSERT_TRUE(clientdb::StoreDatabaseSettings(settings));
    const clientdb::ConnectStrings strings = clientdb::BuildConnectStrings(install_, "", settings);
    std::string error;
    ASSERT_TRUE(clientdb::EnsureDatabases(strings.setup, strings.eventLog, error)) << error;
    HANDLE player = Start({"1", Window()});
    ASSERT_TRUE(player);
    HWND frame = WaitForFrame();
    ASSERT_TRUE(frame) << ErrorOutput();
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([] { return Log().placements.back().WPNormalWidth == 1025; }, 2400))
        << ErrorOutput();
    EXPECT_EQ(Log().placements.back().UserID, 1);
    PostMessage(frame, kClosing, 0, 0);
    EXPECT_TRUE(Ends(player));
    EXPECT_EQ(Log().Count(kDestroyed), 1);
}

TEST_F(PlayerStartup, StartUpsThatEnd) {
    struct Case {
        std::vector<std::string> args;
        const char* trace;
    };
    AddUser(7, "Без группы");  // user 2, in a group without a row
    const std::vector<Case> cases = {
        {{}, "Error occurred in InitInstance. No Command Arguments"},
        {{"1"}, "Error occurred in InitInstance. Invalid Command Arguments."},
        {{"1", Window(), "3"}, "Error occurred in InitInstance. Invalid Command Arguments."},
        // A handle that names no window.
        {{"1", "123456"}, "Error occurred in InitInstance. Invalid Viewer Handle."},
        {{"999", Window()}, "Failed to Obtain UserInfo !! UserID=999"},
        {{"2", Window()}, "Failed to Obtain UserGroupInfo !!"},
    };
    for (const Case& c : cases) {
        HANDLE h = Start(c.args);
        ASSERT_TRUE(h);
        ASSERT_TRUE(Ends(h)) << ErrorOutput();
        EXPECT_NE(ErrorOutput().find(c.trace), std::string::npos) << c.trace << "\n" << ErrorOutput();
    }
    EXPECT_EQ(Log().Count(kCreated), 0);
}

// The data-folder file names a folder without the setup database: the
// player tells the user the driver is missing and ends before its window.
TEST_F(PlayerStartup, ASetupDatabaseThatDoesNotOpenIsToldAndEndsStartUp) {
    const std::string empty = zyv::RuntimeRoot() + "/no-database/";
    std::filesystem::create_directories(empty);
    const std::string file = install_ + "BDBFilePath_rsa.dat";
    { std::ofstream(file) << "DBFILEPATH = " << empty << "\r\n"; }
    // The player's boxes go to its error output with their default answer.
    ::setenv("ZYV_MESSAGEBOXES", "console", 1);
    HANDLE h = Start({"1", Window()});
    ::unsetenv("ZYV_MESSAGEBOXES");
    const bool ended = h && Ends(h);
    std::filesystem::remove(file);
    ASSERT_TRUE(ended) << ErrorOutput();
    const std::string out = ErrorOutput();
    EXPECT_NE(out.find("] Не установлен ODBC-драйвер для доступа (answered 1)"), std::string::npos) << out;
    EXPECT_NE(out.find("Failed to Database Open !!"), std::string::npos) << out;
    EXPECT_LT(out.find("ODBC-драйвер"), out.find("Failed to Database Open !!")) << out;
    EXPECT_EQ(out.find("Failed to Obtain UserInfo"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(empty + "QBSetup_rsa.mdb"));
    EXPECT_EQ(Log().Count(kCreated), 0);
}

}  // namespace

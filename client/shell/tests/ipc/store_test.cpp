// Rows that the player sends as records land in the setup database of the
// logged-in user: video options added and then rewritten, a window placement,
// and nothing for another user.
#include "PartnerFixture.h"

#include <clientdb/connect.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <shell/Talvora.h>

using shelltest::PumpUntil;

namespace {

// The player posts its records to the frame, the client writes them through the app's open setup
// database, and the test reads the rows back over the same connection. One app object serves the
// whole run, while SetUp gives each test a new database and points the client's connection globals
// at it. The database must be open before the player sends anything.
CTalvoraApp& App() {
    static CTalvoraApp app;
    return app;
}

class StoreTest : public shelltest::FrameFixture {
protected:
    void SetUp() override {
        shelltest::FrameFixture::SetUp();
        App();
        // The counter gives db1, db2 and so on, so a test does not find rows from an earlier one.
        std::string folder = zyv::RuntimeRoot() + "/db" + std::to_string(++round_) + "/";
        std::filesystem::create_directories(folder);
        clientdb::ConnectStrings c = clientdb::BuildConnectStrings(folder, "", clientdb::DatabaseSettings{});
        std::string err;
        ASSERT_TRUE(clientdb::EnsureDatabases(c.setup, c.eventLog, err)) << err;
        _strDataFolder = c.dataFolder.c_str();
        _strSetupDBConnect = c.setup.c_str();
        _strEventLogDBConnect = c.eventLog.c_str();
        ASSERT_TRUE(App().m_dbSetup.OpenEx(_strSetupDBConnect));
    }
    void TearDown() override {
        // The frame goes first, so that no record can reach a database that is already closed.
        shelltest::FrameFixture::TearDown();
        if (App().m_dbSetup.IsOpen()) App().m_dbSetup.Close();
        if (App().m_dbEventLog.IsOpen()) App().m_dbEventLog.Close();
    }
    struct Row {
        int id, user, camera, resolution, compression, model;
    };
    std::vector<Row> VideoRows() {
        std::vector<Row> rows;
        CRSVideoOpt2 rs(&App().m_dbSetup);
        // A failed open gives an empty list, which the callers' check for one row then catches.
        if (!rs.Open()) return rows;
        for (; !rs.IsEOF(); rs.MoveNext())
            rows.push_back({(int)rs.m_VideoOpt2ID, (int)rs.m_UserID, (int)rs.m_CameraID, (int)rs.m_ResolutionValue,
                            (int)rs.m_CompressionValue, (int)rs.m_ModelID});
        rs.Close();
        return rows;
    }
    static int round_;
};
int StoreTest::round_ = 0;

TEST_F(StoreTest, PlayersVideoOptionsAndPlacementAreStoredForTheLoggedInUser) {
    Install(PLAYER_EXE);
    frame->LaunchPlayer();
    ASSERT_TRUE(PumpUntil([&] { return _hPlayerWnd != HWND{}; }));

    ::PostMessage(_hPlayerWnd, WM_APP + 8, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return CountLogged("player", "sent") == 1; }));
    std::vector<Row> rows = VideoRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].user, 5);
    EXPECT_EQ(rows[0].camera, 31);
    EXPECT_EQ(rows[0].resolution, 2);
    EXPECT_EQ(rows[0].compression, 7);
    // The row's model stays 0 even though the other values arrive.
    EXPECT_EQ(rows[0].model, 0);  // the model id does not travel

    // A second record naming that row rewrites it.
    ::PostMessage(_hPlayerWnd, WM_APP + 8, (WPARAM)rows[0].id, 0);
    ASSERT_TRUE(PumpUntil([&] { return CountLogged("player", "sent") == 2; }));
    rows = VideoRows();
    // Still one row, with the resolution changed from 2 to 4: the second record named the row's id
    // and did not add another.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].resolution, 4);

    int found = 0;
    CRSWindowPosInfo rs(&App().m_dbSetup);
    ASSERT_TRUE(rs.Open());
    for (; !rs.IsEOF(); rs.MoveNext())
        if (rs.m_WindowType == 4 && rs.m_UserID == 5 && rs.m_WPNormalWidth == 1024) ++found;
    rs.Close();
    // Exactly one placement for user 5 is expected after both posts; a duplicate would make this
    // 2.
    EXPECT_EQ(found, 1);
}

}  // namespace

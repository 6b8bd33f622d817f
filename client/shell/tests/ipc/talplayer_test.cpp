// The client's Run Player with the real TalPlayer: the player takes the
// client's user over, opens its setup database, announces its frame with its
// placement, and ends when the client closes.
#include "PartnerFixture.h"

#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <shell/ProgramRecords.h>

using shelltest::PumpUntil;

namespace {

class TalPlayerTest : public shelltest::FrameFixture {};

TEST_F(TalPlayerTest, RunPlayerHandsTheUserOverAndClosingEndsIt) {
    // The installation: the player beside its setup database.
    std::filesystem::copy_file(TALPLAYER_PROGRAM, install_ + PLAYER_EXE,
                               std::filesystem::copy_options::overwrite_existing);
    clientdb::ConnectStrings c = clientdb::BuildConnectStrings(install_, "", clientdb::DatabaseSettings{});
    std::string err;
    ASSERT_TRUE(clientdb::EnsureDatabases(c.setup, c.eventLog, err)) << err;
    _UserInfo.UserID = 1;
    _UserInfo.UserGroupID = 1;
    frame->LaunchPlayer();
    ASSERT_TRUE(PumpUntil([&] { return _hPlayerWnd != HWND{} && frame->m_PlayerPlacement.WPNormalWidth == 1025; }));
    EXPECT_EQ(frame->m_PlayerPlacement.UserID, 1);
    EXPECT_EQ(frame->m_PlayerPlacement.WindowType, 4);
    EXPECT_EQ(zyv::FindProcessesByName(PLAYER_EXE).size(), 1u);
    frame->PostClientClosing();
    EXPECT_TRUE(PumpUntil([&] { return zyv::FindProcessesByName(PLAYER_EXE).empty(); }));
}

}  // namespace

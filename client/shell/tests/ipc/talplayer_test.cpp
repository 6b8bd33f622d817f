// The client's Run Player with the real TalPlayer: the player takes the
// client's user over, opens its setup database, announces its frame with its
// placement, and ends when the client closes. The client's instant-play
// request through the real instant player: the player the client starts
// plays the camera around the event from the simulated recorder.
#include "PartnerFixture.h"

#include <clientdb/connect.h>
#include <clientdb/schema.h>
#include <nvrsim/NvrSim.h>
#include <shell/ProgramRecords.h>
#include <zyvtest/BenchRows.h>

#include <cstring>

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

constexpr int kZone = 540;
constexpr uint32_t kNowUtc = 1774008000u;  // 2026-03-20 12:00 UTC: the recorder reads 21:00
constexpr int kNvrModel = 0x0801;          // the maker's NVR (vendor 0), a recorder with a drive

class InstantPlayTest : public TalPlayerTest {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);  // the player's PC clock
        tzset();
        TalPlayerTest::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::copy_file(std::string(std::getenv("ZYV_BIN_DIR")) + "/Quellin", install_ + INSTANT_PLAYER_EXE,
                                   std::filesystem::copy_options::overwrite_existing);
        strings_ = clientdb::BuildConnectStrings(install_, "", clientdb::DatabaseSettings{});
        std::string err;
        ASSERT_TRUE(clientdb::EnsureDatabases(strings_.setup, strings_.eventLog, err)) << err;
        _UserInfo.UserID = 1;
        _UserInfo.UserGroupID = 1;
        _InstantPlayerOptInfo = tagInstantPlayerOptInfo{-1, 1, 120, 30, 180, 60};
    }
    void TearDown() override {
        TalPlayerTest::TearDown();
        unsetenv("TZ");
        tzset();
    }
    // The recorder's row with four cameras, at the port.
    int AddRecorder(int port) {
        CDatabase db;
        EXPECT_TRUE(db.OpenEx(strings_.setup.c_str()));
        const int id = zyvtest::AddLoopbackRecorder(db, kNvrModel, 4, port, "4321");
        db.Close();
        return id;
    }
    // The alarm pane's request for the camera, the event ten minutes ago.
    static tagInstantPlayerRequest Request(int device, int camera) {
        tagInstantPlayerRequest r;
        std::memset(&r, 0, sizeof r);
        r.EventItemID = 25;
        r.EventTime = static_cast<int32_t>(kNowUtc - 600);
        r.DeviceID = r.DeviceID2 = device;
        r.CameraNumber = r.CameraNumber2 = camera;
        r.UserID = 1;
        return r;
    }
    std::string InstantPlayerLog() const {
        std::string all;
        for (const auto& l : shelltest::ReadLines(zyv::RuntimeRoot() + "/Quellin.log")) all += l + "\n";
        return all;
    }
    bool InstantPlayerLogged(const std::string& line) const {
        for (const auto& l : shelltest::ReadLines(zyv::RuntimeRoot() + "/Quellin.log"))
            if (l == line) return true;
        return false;
    }
    clientdb::ConnectStrings strings_;
};

TEST_F(InstantPlayTest, TheRequestPlaysTheCameraAroundTheEventInThePlayerTheClientStarts) {
    nvrsim::NvrSimConfig cfg;
    cfg.password = "4321";
    cfg.zoneMinutes = kZone;
    cfg.fixedUtc = kNowUtc;
    cfg.mediaFolder = install_ + "media";
    cfg.mediaOptions.seconds = 2;
    const uint32_t now = kNowUtc + kZone * 60;
    cfg.records = {{2, now - 3 * 3600, now}};
    nvrsim::NvrSim sim(cfg);
    std::string why;
    ASSERT_TRUE(sim.Start(&why)) << why;
    std::filesystem::copy_file(TALPLAYER_PROGRAM, install_ + PLAYER_EXE,
                               std::filesystem::copy_options::overwrite_existing);
    const int device = AddRecorder(sim.ControlPort());
    // The instant player runs, as the frame starts it once it exists.
    ASSERT_TRUE(frame->StartInstantPlayer());
    ASSERT_TRUE(PumpUntil([] { return ::FindWindow(nullptr, INSTANT_PLAYER_TITLE) != HWND{}; }));
    const tagInstantPlayerRequest r = Request(device, 2);
    EXPECT_EQ(frame->SendInstantPlayerRequest(&r), 0);
    ASSERT_TRUE(PumpUntil([&] { return sim.Stats().playbackFrames >= 3; }, 2400))
        << "the recorder sent no pictures; the instant player's log:\n"
        << InstantPlayerLog();
    const nvrsim::NvrSimStats s = sim.Stats();
    // 120 s before to 30 s after the event, in the recorder's clock, camera 2 alone.
    EXPECT_EQ(s.playbackFrom, static_cast<uint32_t>(r.EventTime - 120 + kZone * 60));
    EXPECT_EQ(s.playbackTo, static_cast<uint32_t>(r.EventTime + 30 + kZone * 60));
    EXPECT_EQ(s.playbackSet[0], 0x2u);
    // The player is the client's: started by it, announced to it, in a process of its own.
    EXPECT_NE(_hPlayerWnd, HWND{});
    EXPECT_EQ(zyv::FindProcessesByName(PLAYER_EXE).size(), 1u);
    EXPECT_NE(zyv::WindowProcessId(_hPlayerWnd), zyv::WindowProcessId(frame->m_hWnd));
    EXPECT_TRUE(InstantPlayerLogged("played"));
    frame->PostClientClosing();
    EXPECT_TRUE(PumpUntil([&] { return zyv::FindProcessesByName(PLAYER_EXE).empty(); }));
}

TEST_F(InstantPlayTest, WithoutThePlayersProgramTheRequestComesToNothingAtOnce) {
    const tagInstantPlayerRequest r = Request(AddRecorder(1), 1);
    ASSERT_TRUE(frame->StartInstantPlayer());
    ASSERT_TRUE(PumpUntil([] { return ::FindWindow(nullptr, INSTANT_PLAYER_TITLE) != HWND{}; }));
    EXPECT_EQ(frame->SendInstantPlayerRequest(&r), 0);
    ASSERT_TRUE(PumpUntil([&] { return InstantPlayerLogged("no player"); }));
    EXPECT_TRUE(InstantPlayerLogged("request 8148"));
    EXPECT_EQ(_hPlayerWnd, HWND{});
    EXPECT_TRUE(zyv::FindProcessesByName(PLAYER_EXE).empty());
}

}  // namespace

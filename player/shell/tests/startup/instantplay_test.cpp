// The player asked by its client for the recorded video around an event: the
// program started as the client starts it, the setup database holding the
// simulated recorder, the instant player's 8148-byte record sent to its
// frame. What the recorder is asked for, and the requests and recorders that
// come to nothing.
#include <clientdb/recordsets.h>
#include <zyvtest/BenchRows.h>
#include <zyvtest/PartnerStartup.h>
#include <zyvtest/Pump.h>

#include <nvrsim/NvrSim.h>

#include "InstantPlayRecord.h"

#include <mfc/app.h>
#include <win/message.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace instantplaytest {
namespace {

constexpr UINT kCreated = 0x8078, kDestroyed = 0x8079, kUnlockRequest = 0x8067;
constexpr ULONG_PTR kPlacement = 32892, kInstantPlay = 32873;
constexpr int kZone = 540;
constexpr uint32_t kNowUtc = 1774008000u;  // 2026-03-20 12:00 UTC: the recorder reads 21:00
constexpr int kModel = 0x0801;             // the maker's NVR (vendor 0), a recorder with a drive
constexpr int kOtherFamily = (3 << 15) | (1 << 11) | 1;  // a recorder of another family (vendor 3)

class InstantPlay : public zyvtest::PartnerStartupTest {
protected:
    InstantPlay() : PartnerStartupTest({kCreated, kDestroyed, kUnlockRequest, kPlacement}, "InstantPlayClient") {}
    void SetUp() override {
        setenv("TZ", "UTC", 1);  // the player's PC clock: UTC
        setenv("ZYV_MESSAGEBOXES", "console", 1);
        PartnerStartupTest::SetUp();
    }
    // The recorder's row (user admin, the password sealed as the client stores it) with four cameras.
    int AddRecorder(int port, int model = kModel) {
        CDatabase db;
        EXPECT_TRUE(db.OpenEx(strings_.setup.c_str()));
        const int id = zyvtest::AddLoopbackRecorder(db, model, 4, port, "4321");
        db.Close();
        return id;
    }
    static nvrsim::NvrSimConfig Config(const std::string& folder) {
        nvrsim::NvrSimConfig cfg;
        cfg.password = "4321";
        cfg.zoneMinutes = kZone;
        cfg.fixedUtc = kNowUtc;
        cfg.mediaFolder = folder;
        cfg.mediaOptions.seconds = 2;
        const uint32_t now = kNowUtc + kZone * 60;
        cfg.records = {{1, now - 3 * 3600, now}, {2, now - 3 * 3600, now}};
        return cfg;
    }
    LRESULT Send(HWND frame, const std::vector<BYTE>& record) {
        COPYDATASTRUCT cds{kInstantPlay, static_cast<DWORD>(record.size()), const_cast<BYTE*>(record.data())};
        return SendMessage(frame, WM_COPYDATA, static_cast<WPARAM>(HwndToValue(client_)),
                           reinterpret_cast<LPARAM>(&cds));
    }
    HWND StartPlayer() {
        if (!Start(TALPLAYER_PROGRAM, {"1", Window()}, 2)) return HWND{};
        return WaitForFrame();
    }
};

TEST_F(InstantPlay, TheCameraPlaysFromBeforeTheEventToAfterIt) {
    nvrsim::NvrSim sim(Config(install_ + "media"));
    std::string why;
    ASSERT_TRUE(sim.Start(&why)) << why;
    const int device = AddRecorder(sim.ControlPort());
    const HWND frame = StartPlayer();
    ASSERT_TRUE(frame) << Output();
    // Ten minutes ago, 120 s before and 30 s after.
    const int32_t event = static_cast<int32_t>(kNowUtc - 600);
    EXPECT_EQ(Send(frame, InstantPlayRecord(1, device, 2, event, 120, 30)), 1);
    ASSERT_TRUE(
        sim.WaitFor([](const nvrsim::NvrSimStats& s) { return s.playbackFrames >= 3; }, std::chrono::seconds(60)))
        << Output();
    const nvrsim::NvrSimStats s = sim.Stats();
    // In the recorder's clock (UTC + 9 h), the one camera.
    EXPECT_EQ(s.playbackFrom, static_cast<uint32_t>(event - 120 + kZone * 60));
    EXPECT_EQ(s.playbackTo, static_cast<uint32_t>(event + 30 + kZone * 60));
    EXPECT_EQ(s.playbackSet[0], 0x2u) << "camera 2 alone";
    EXPECT_EQ(s.playbackSet[1], 0u);
    EXPECT_EQ(Output().find("4321"), std::string::npos) << "no password in a trace";
}

TEST_F(InstantPlay, RequestsOfAnotherUserACameraNotOfferedOrAGoneRecorderPlayNothing) {
    nvrsim::NvrSim sim(Config(install_ + "media"));
    std::string why;
    ASSERT_TRUE(sim.Start(&why)) << why;
    const int device = AddRecorder(sim.ControlPort());
    const int gone = AddRecorder(1);  // nothing listens there
    const int other = AddRecorder(sim.ControlPort(), kOtherFamily);
    const HWND frame = StartPlayer();
    ASSERT_TRUE(frame) << Output();
    const int32_t event = static_cast<int32_t>(kNowUtc - 600);
    EXPECT_EQ(Send(frame, InstantPlayRecord(2, device, 1, event, 60, 60)), 0);
    EXPECT_TRUE(OutputHas(-1, "Instant playback refused: user 2 is not the player's"));
    EXPECT_EQ(Send(frame, InstantPlayRecord(1, device, 9, event, 60, 60)), 1);
    EXPECT_TRUE(OutputHas(-1, "Instant playback refused: device " + std::to_string(device) + " camera 9"));
    std::vector<BYTE> shortRecord = InstantPlayRecord(1, device, 1, event, 60, 60);
    shortRecord.resize(8080);
    EXPECT_EQ(Send(frame, shortRecord), 0);
    // The recorder that is gone: the connection is refused, the box says so
    // (answered on the console), the device is let go; the player goes on.
    EXPECT_EQ(Send(frame, InstantPlayRecord(1, gone, 1, event, 60, 60)), 1);
    EXPECT_TRUE(OutputHas(-1, "Подключение отклонено")) << Output();
    EXPECT_TRUE(OutputHas(-1, "Try to disconnect... ModelType=3")) << Output();
    EXPECT_EQ(sim.Stats().playbackLogins, 0u);
    EXPECT_EQ(sim.Stats().logins, 0u);
    EXPECT_TRUE(IsWindow(frame));
    // A recorder of a family whose view reports no record range: its period
    // would never start; it is refused at once, not connected and waited for.
    EXPECT_EQ(Send(frame, InstantPlayRecord(1, other, 1, event, 60, 60)), 1);
    EXPECT_TRUE(OutputHas(-1, "Instant playback refused: device " + std::to_string(other) + " (model 0x18801) reports no record range"))
        << Output();
    EXPECT_EQ(Output().find("Try to connect... DeviceID=" + std::to_string(other)), std::string::npos) << Output();
    // Then a request that plays.
    EXPECT_EQ(Send(frame, InstantPlayRecord(1, device, 1, event, 60, 60)), 1);
    EXPECT_TRUE(
        sim.WaitFor([](const nvrsim::NvrSimStats& s) { return s.playbackFrames >= 1; }, std::chrono::seconds(60)))
        << Output();
}

}  // namespace
}  // namespace instantplaytest

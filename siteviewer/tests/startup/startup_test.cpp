// Brisvane as the client starts it: a client window in this process, the
// program started with "user, user group, window" on the setup database of
// a fresh installation. What the client sees (the frame announced, its
// placement on every move, lock, unlock, closing), the records it refuses,
// and the start-ups that end without a word.
#include <clientdb/connect.h>
#include <clientdb/records.h>
#include <clientdb/schema.h>
#include <clientdb/windowpos.h>
#include <zyvtest/PartnerStartup.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/monitor.h>
#include <win/message.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/roots.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr UINT kCreated = 0x8064, kDestroyed = 0x8065, kLock = 0x8066, kUnlockRequest = 0x8067, kClosing = 0x806A,
               kLoginResult = 0x806D;
constexpr ULONG_PTR kPlacement = 32891, kEventRecord = 1207;

class SiteMapStartup : public zyvtest::PartnerStartupTest {
protected:
    SiteMapStartup() : PartnerStartupTest({kCreated, kDestroyed, kUnlockRequest, kPlacement}, "SiteMapTestClient") {}

    HANDLE StartViewer(const std::vector<std::string>& args) { return Start(BRISVANE_PROGRAM, args); }
};

TEST_F(SiteMapStartup, HandOverRecordsLockAndClosing) {
    HANDLE viewer = StartViewer({"5", "2", Window()});
    ASSERT_TRUE(viewer);
    HWND frame = WaitForFrame();
    ASSERT_TRUE(frame) << Output(0);
    EXPECT_EQ(zyv::WindowProcessId(frame), Log().senders.front());
    EXPECT_TRUE(zyvtest::PumpMessagesUntil(
        [&] {
            char title[64] = {};
            GetWindowText(frame, title, sizeof title);
            return std::string(title) == "Просмотр карты";
        },
        2400));
    // The default placement, 40 pixels off the middle, in the rows' form.
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return Log().placements.back().WPNormalWidth == 1025; }, 2400));
    const tagWindowPosInfo& p = Log().placements.back();
    EXPECT_EQ(p.WindowPosInfoID, -1);
    EXPECT_EQ(p.UserID, 5);
    EXPECT_EQ(p.ScreensInfoID, 0);
    EXPECT_EQ(p.WindowType, 3);
    EXPECT_EQ(p.WPNormalHeight, 769);
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(p.WPNormalXPos, w < 1024 ? 40 : (w - 1024) / 2 + 40);
    EXPECT_EQ(p.WPNormalYPos, h < 768 ? 40 : (h - 768) / 2 + 40);

    // Event records: from another process, or of another size, are refused.
    HANDLE stray = Start(PEER_PROGRAM, {"copydata", std::to_string(HwndToValue(frame)), "1207", "812"});
    ASSERT_TRUE(stray);
    ASSERT_TRUE(Ends(stray));
    EXPECT_TRUE(OutputHas(0, "Event record refused: not from the client")) << Output(0);
    std::vector<char> shortRecord(100, 0), record(812, 0);
    COPYDATASTRUCT cds{kEventRecord, 100, shortRecord.data()};
    SendMessage(frame, WM_COPYDATA, HwndToValue(client_), reinterpret_cast<LPARAM>(&cds));
    EXPECT_TRUE(OutputHas(0, "Event record refused: 100 bytes instead of 812")) << Output(0);
    // The right record of a device no map has changes nothing, and says so.
    const int code = 25, device = 77, channel = 3;
    std::memcpy(record.data() + 32, &code, 4);
    std::memcpy(record.data() + 292, &device, 4);
    std::memcpy(record.data() + 552, &channel, 4);
    cds = COPYDATASTRUCT{kEventRecord, 812, record.data()};
    SendMessage(frame, WM_COPYDATA, HwndToValue(client_), reinterpret_cast<LPARAM>(&cds));
    EXPECT_TRUE(OutputHas(0, "Map event 25 for device 77 channel 3: no component")) << Output(0);

    // The rows the in-process viewer relays carry a pointer: another
    // process's are refused before it is read.
    for (const char* row : {"3547", "3548"}) {
        HANDLE sender = Start(PEER_PROGRAM, {"send", std::to_string(HwndToValue(frame)), row, "4096"});
        ASSERT_TRUE(sender);
        ASSERT_TRUE(Ends(sender));
    }
    EXPECT_TRUE(OutputHas(0, "Video option row refused: not from this process")) << Output(0);
    EXPECT_TRUE(OutputHas(0, "Window position row refused: not from this process")) << Output(0);

    // Lock: minimised; restoring twice asks once; a failed login keeps it
    // locked and the next restore asks again; a good login restores it.
    SendMessage(frame, kLock, 0, 0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return IsIconic(frame) != FALSE; }, 2400));
    PostMessage(frame, WM_SYSCOMMAND, SC_RESTORE, 0);
    PostMessage(frame, WM_SYSCOMMAND, SC_RESTORE, 0);
    PostMessage(frame, kLoginResult, 0, 0);
    PostMessage(frame, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return Log().Count(kUnlockRequest) >= 2; }, 2400));
    EXPECT_TRUE(IsIconic(frame));
    SendMessage(frame, kLoginResult, 1, 0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !IsIconic(frame); }, 2400));
    EXPECT_EQ(Log().Count(kUnlockRequest), 2);

    // The client's closing ends the program, which says so as it goes.
    PostMessage(frame, kClosing, 0, 0);
    EXPECT_TRUE(Ends(viewer));
    EXPECT_EQ(Log().Count(kDestroyed), 1);
}

TEST_F(SiteMapStartup, OpensAtTheStoredPlacementWithoutGrowing) {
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
        pos.WindowType = 3;
        pos.WPLength = 44;
        pos.WPShowCmd = SW_SHOWMINIMIZED;  // opens normal
        pos.WPNormalXPos = 30;
        pos.WPNormalYPos = 40;
        pos.WPNormalWidth = 1101;  // the rows' form: one more than the window
        pos.WPNormalHeight = 801;
        ASSERT_TRUE(store.AddWindowPosInfo(&pos));
        db.Close();
    }
    HANDLE viewer = StartViewer({"1", "1", Window()});
    ASSERT_TRUE(viewer);
    HWND frame = WaitForFrame();
    ASSERT_TRUE(frame) << Output(0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([] { return Log().placements.back().WPNormalWidth == 1101; }, 2400))
        << Output(0);
    const tagWindowPosInfo& p = Log().placements.back();
    EXPECT_EQ(p.WPNormalXPos, 30);
    EXPECT_EQ(p.WPNormalYPos, 40);
    EXPECT_EQ(p.WPNormalHeight, 801);
    EXPECT_FALSE(IsIconic(frame));
    PostMessage(frame, kClosing, 0, 0);
    EXPECT_TRUE(Ends(viewer));
}

TEST_F(SiteMapStartup, WrongCommandLinesEndSilently) {
    const std::string handleFile = zyv::RuntimeRoot() + "/peer.handle";
    HANDLE owner = Start(PEER_PROGRAM, {"owner", handleFile});
    ASSERT_TRUE(owner);
    std::string foreign;
    ASSERT_TRUE(zyvtest::PumpMessagesUntil(
        [&] {
            std::ifstream f(handleFile);
            return static_cast<bool>(f >> foreign);
        },
        2400));
    ASSERT_TRUE(IsWindow(HwndFromValue(static_cast<uint32_t>(std::stoul(foreign)))));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"1", "2"},
        {"1", "2", Window(), "4"},
        {"1", "2", "abc"},     // reads as 0: no window
        {"1", "2", "123456"},  // names no window
        {"1", "1", foreign},   // a live window of a process that did not start the viewer
    };
    for (const auto& args : cases) {
        HANDLE h = StartViewer(args);
        ASSERT_TRUE(h);
        EXPECT_TRUE(Ends(h)) << args.size();
    }
    EXPECT_EQ(Log().Count(kCreated), 0);
    PostMessage(HwndFromValue(static_cast<uint32_t>(std::stoul(foreign))), WM_CLOSE, 0, 0);
    EXPECT_TRUE(Ends(owner));
}

}  // namespace

// The window placements stored at close and restored at the next start,
// and the defaults when the monitors differ or nothing was stored.
#include "core_fixture.h"

#include <clientdb/windowpos.h>
#include <mfc/monitor.h>
#include <shell/ScreenConfig.h>

namespace {

using coretest::App;

// Saves the window placements held in globals through the frame, loads them through the
// application and checks what comes back. The globals are the only link between the two calls and
// the tests, so a test sets or clears them before each step. Defaults take over when nothing is
// stored or the stored screen size differs. Rows are also read directly from the database, to tell
// what was stored from what the load makes of it.
class Placements : public coretest::CoreTest {
protected:
    // Takes a size and stores edges: 40, 50, 900, 700 becomes left 40, top 50, right 940, bottom
    // 750.
    static WINDOWPLACEMENT Place(int showCmd, int x, int y, int cx, int cy) {
        WINDOWPLACEMENT wp{};
        wp.length = 44;
        wp.showCmd = static_cast<UINT>(showCmd);
        // The position Windows gives minimised windows; after a load the tests expect -1 instead.
        wp.ptMinPosition = {-32000, -32000};
        wp.ptMaxPosition = {-1, -1};
        wp.rcNormalPosition = {x, y, x + cx, y + cy};
        return wp;
    }
    CMainFrame frame_;
};

TEST_F(Placements, FirstStartGetsCentredDefaultsAndNoSecondScreen) {
    _bDualScreenShown = 0;
    App().LoadWindowPlacements();
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // A 1024 by 768 window is centred, or put at 0 where the screen is smaller. On 1920 by 1080
    // that is 448 and 156, with the second screen at 468 and 176.
    int x = cx >= 1024 ? (cx - 1024) / 2 : 0, y = cy >= 768 ? (cy - 768) / 2 : 0;
    EXPECT_EQ(_wpMainFrame.rcNormalPosition.left, x);
    EXPECT_EQ(_wpMainFrame.rcNormalPosition.top, y);
    EXPECT_EQ(_wpMainFrame.rcNormalPosition.right - _wpMainFrame.rcNormalPosition.left, 1024);
    EXPECT_EQ(_wpDualScreen.rcNormalPosition.left, x + 20);
    EXPECT_EQ(_wpDualScreen.rcNormalPosition.top, y + 20);
    EXPECT_EQ(_wpMainFrame.showCmd, 1u);
    EXPECT_EQ(_bDualScreenShown, 0);
    EXPECT_STREQ(_SavedScreensInfo.BarStateProfileName, "RizararUzeziviV_BS_1");
    EXPECT_EQ(_wpMainFrameStart.rcNormalPosition.left, x);
}

TEST_F(Placements, StoredAtCloseRestoredAtStartMinimisedComesBackNormal) {
    _wpMainFrame = Place(2, 40, 50, 900, 700);  // closed while minimised
    _wpDualScreen = Place(1, 300, 60, 640, 480);
    _bDualScreenShown = 1;
    _bDualScreenFullScreen = 1;
    frame_.SaveWindowPositions();
    // Read past the application's load: the row still says minimised, so the change to normal
    // happens on loading, not on saving.
    CRSCtrlWindowPos store;
    store.SetDatabase(&Db(), _strSetupDBConnect);
    int id = store.GetScreensInfoID(1);
    ASSERT_GT(id, 0);
    tagWindowPosInfo row;
    ASSERT_EQ(store.LoadWindowPosInfo(1, id, 1, &row), 1);
    EXPECT_EQ(row.WPShowCmd, 2) << "stored with the show command it had";
    EXPECT_EQ(row.WPNormalWidth, 900);
    EXPECT_EQ(store.HasWindowPosInfo(1, id, 3), 0) << "the map viewer did not run";

    // Cleared so that the values checked below can only come from the database.
    _wpMainFrame = {};
    _wpDualScreen = {};
    _bDualScreenShown = 0;
    _bDualScreenFullScreen = 0;
    App().LoadWindowPlacements();
    EXPECT_EQ(_wpMainFrame.showCmd, 1u);
    EXPECT_EQ(_wpMainFrame.ptMinPosition.x, -1);
    EXPECT_EQ(_wpMainFrame.rcNormalPosition.left, 40);
    EXPECT_EQ(_wpMainFrame.rcNormalPosition.bottom, 750);
    EXPECT_EQ(_wpDualScreen.rcNormalPosition.left, 300);
    EXPECT_EQ(_bDualScreenShown, 1);
    EXPECT_EQ(_bDualScreenFullScreen, 1);
}

TEST_F(Placements, OtherMonitorsDiscardTheStoredPlacements) {
    _wpMainFrame = Place(1, 40, 50, 900, 700);
    frame_.SaveWindowPositions();
    {  // the stored configuration was taken on other monitors
        CRSScreensInfo rs(&Db());
        rs.m_strFilter = "[UserID] = 1";
        ASSERT_TRUE(rs.Open());
        rs.Edit();
        // One pixel of difference is enough to make the stored configuration foreign.
        rs.m_ScreenWidth = rs.m_ScreenWidth + 1;
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    App().LoadWindowPlacements();
    EXPECT_EQ(_wpMainFrame.rcNormalPosition.right - _wpMainFrame.rcNormalPosition.left, 1024);
    EXPECT_NE(_wpMainFrame.rcNormalPosition.left, 40);
}

TEST_F(Placements, APlacementRecordIsStoredForTheLoggedInUser) {
    tagWindowPosInfo rec{};
    rec.UserID = 5;  // whatever the sender claims
    rec.WindowType = 4;
    rec.WPLength = 44;
    rec.WPShowCmd = 1;
    rec.WPNormalXPos = 77;
    rec.WPNormalWidth = 500;
    rec.WPNormalHeight = 400;
    frame_.StorePlacementRecord(&rec);
    // Stored again with a new position: a single row for window type 4 that holds 88 shows the
    // second call updated the first row.
    rec.WPNormalXPos = 88;
    frame_.StorePlacementRecord(&rec);
    EXPECT_EQ(CountRows<CRSWindowPosInfo>("[UserID] = 5"), 0);
    EXPECT_EQ(CountRows<CRSWindowPosInfo>("[UserID] = 1 AND [WindowType] = 4"), 1);
    EXPECT_EQ(CountRows<CRSWindowPosInfo>("[WPNormalXPos] = 88"), 1);
}

}  // namespace

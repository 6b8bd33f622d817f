// The floating event view on two offscreen screens, its placement stored on
// SQLite and PostgreSQL: first place (140, 140), the round trip through the
// store, a stored place on no present screen, the division commands and the
// close box that only hides.
#include "odbc/engines.h"

#include <alarms/DialogEventView.h>
#include <clientdb/schema.h>
#include <clientdb/windowpos.h>
#include <db/schema.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>
#include <videowall/WndMonitorEventView.h>
#include <zyvtest/TwoScreens.h>

#include <mfc/frame.h>
#include <mfc/msgbox.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const bool g_screens = zyvtest::UseTwoOffscreenScreens();

CTalvoraApp& App() {
    static CTalvoraApp app;
    return app;
}

constexpr int kUser = 7;

class EventViewTest : public zyvtest::RootedEngines {
protected:
    void SetUp() override {
        RootedEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(g_screens);
        ASSERT_TRUE(AfxWinInit());
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
        _strSetupDBConnect = scratch_->Connect().c_str();
        App();
        if (App().m_dbSetup.IsOpen()) App().m_dbSetup.Close();
        _UserInfo.UserID = kUser;
        frame_ = new CFrameWnd;
        ASSERT_TRUE(frame_->Create(nullptr, "Кадр", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 600)));
        frame_->ShowWindow(SW_SHOW);
        view_ = std::make_unique<CDialogEventView>(frame_);
        ASSERT_TRUE(view_->Create(CDialogEventView::IDD, frame_));
        view_->ShowWindow(SW_HIDE);
    }
    void TearDown() override {
        if (view_ && view_->GetSafeHwnd()) view_->DestroyWindow();
        view_.reset();
        if (frame_ && frame_->GetSafeHwnd()) frame_->DestroyWindow();
        if (App().m_dbSetup.IsOpen()) App().m_dbSetup.Close();
        RootedEngines::TearDown();
    }
    void Show() {
        view_->RestorePlacement();
        view_->ShowWindow(SW_SHOW);
    }
    // The window's normal place, as the store keeps it.
    std::string Place() {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        view_->GetWindowPlacement(&wp);
        const RECT& r = wp.rcNormalPosition;
        return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
               std::to_string(r.bottom - r.top);
    }
    tagWindowPosInfo Stored(int* screensId) {
        CRSCtrlWindowPos store;
        store.SetDatabase(&App().m_dbSetup, _strSetupDBConnect);
        *screensId = store.GetScreensInfoID(kUser);
        tagWindowPosInfo r{};
        EXPECT_EQ(store.LoadWindowPosInfo(kUser, *screensId, 8, &r), 1);
        return r;
    }

    CFrameWnd* frame_ = nullptr;
    std::unique_ptr<CDialogEventView> view_;
};

TEST_P(EventViewTest, ThePlacementIsKeptPerUserAndFallsBackOnAPresentScreen) {
    CRect created;
    view_->GetWindowRect(&created);
    Show();
    EXPECT_EQ(Place(), "140,140 " + std::to_string(created.Width()) + "x" + std::to_string(created.Height()));

    // Left on the second screen, hidden by the close box, shown again.
    view_->MoveWindow(1400, 100, 600, 400);
    view_->SendMessage(WM_CLOSE);
    ASSERT_TRUE(::IsWindow(view_->GetSafeHwnd()));
    EXPECT_FALSE(view_->IsWindowVisible());
    int screensId = -1;
    tagWindowPosInfo row = Stored(&screensId);
    EXPECT_GE(screensId, 0);
    EXPECT_EQ(row.ScreensInfoID, screensId);
    EXPECT_EQ(row.WindowType, 8);
    EXPECT_EQ(row.UserID, kUser);
    EXPECT_EQ(row.WPNormalXPos, 1400);
    EXPECT_EQ(row.WPNormalYPos, 100);
    EXPECT_EQ(row.WPNormalWidth, 600);
    EXPECT_EQ(row.WPNormalHeight, 400);
    Show();
    EXPECT_EQ(Place(), "1400,100 600x400");
    if (const char* keep = std::getenv("ZYV_EVENTVIEW_PNG"))
        EXPECT_TRUE(zyv::GrabWindowToPng(view_->GetSafeHwnd(), keep));

    // A second close rewrites the same row.
    view_->MoveWindow(200, 300, 640, 480);
    view_->OnClose();
    int again = -1;
    row = Stored(&again);
    EXPECT_EQ(again, screensId);
    EXPECT_EQ(row.WPNormalXPos, 200);

    // A place stored for screens that are gone: the first place, the size kept.
    row.WPNormalXPos = 5000;
    row.WPNormalYPos = 3000;
    CRSCtrlWindowPos store;
    store.SetDatabase(&App().m_dbSetup, _strSetupDBConnect);
    ASSERT_EQ(store.UpdateWindowPosInfo(&row), 1);
    Show();
    EXPECT_EQ(Place(), "140,140 640x480");
}

TEST_P(EventViewTest, DivisionCommandsAndStoppingVideoOnTheEightTiles) {
    CWndMonitorManagerEventView* grid = view_->GetGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->m_nDivision, 8);
    for (int i = 0; i < 8; ++i) ASSERT_NE(grid->m_pMonitors[i], nullptr) << i;
    view_->SendMessage(WM_COMMAND, 32854);  // 9: more than the grid holds
    EXPECT_EQ(grid->m_nDivision, 8);
    view_->SendMessage(WM_COMMAND, 32852);
    EXPECT_EQ(view_->m_nDivision, 6);
    EXPECT_EQ(grid->m_nDivision, 6);
    view_->SendMessage(WM_COMMAND, 32853);
    EXPECT_EQ(grid->m_nDivision, 8);

    // No tile connected: nothing changes.
    view_->StopAllVideo();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(grid->m_pMonitors[i]->m_info.lMonitorKey, -1) << i;
    // A connected tile is emptied.
    grid->m_pMonitors[3]->m_info.lMonitorKey = 12;
    view_->StopAllVideo();
    EXPECT_EQ(grid->m_pMonitors[3]->m_info.lMonitorKey, -1);
}

ZYV_BOTH_ENGINES(EventViewTest);

}  // namespace

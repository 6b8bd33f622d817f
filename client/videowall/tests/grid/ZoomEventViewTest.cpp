// The digital zoom rectangle and the event view's grid and tiles.
#include <videowall/DialogDigitalZoom.h>
#include <videowall/WndMonitorEventView.h>

#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <zyvtest/TempRoot.h>

#include <string>
#include <vector>

namespace {

// Checks the zoom rectangle arithmetic, the event view's tile grid and the statistics window by
// calling their methods and reading their public fields. The zoom tests need no window: they set a
// 320 x 240 preview and compare the rectangle with the percentage. The window tests first
// initialise the framework, then create real windows, send messages straight to them and look at
// the state left behind. For the grid, a recording parent window catches the notifications, so
// both their order and their number can be tested.
TEST(DigitalZoom, StepsRunFrom100To1600AndBack) {
    CDialogDigitalZoom z;
    z.SetPreviewSize(320, 240);
    EXPECT_EQ(z.GetPercent(), 100);
    // Each step doubles the zoom, and the repeated 1600 checks that a fifth ZoomIn stays at the
    // limit.
    const int steps[] = {200, 400, 800, 1600, 1600};
    for (int want : steps) {
        z.ZoomIn();
        EXPECT_EQ(z.GetPercent(), want);
    }
    // At 1600 percent the rectangle is a sixteenth of the preview's width: 320 / 16 = 20.
    EXPECT_EQ(z.m_rcZoom.right - z.m_rcZoom.left, 20);
    // The rectangle keeps its centre and stays inside the preview.
    EXPECT_GE(z.m_rcZoom.left, 0);
    EXPECT_LE(z.m_rcZoom.right, 320);
    z.Reset();
    z.ZoomIn();
    ASSERT_EQ(z.GetPercent(), 200);
    z.ZoomOut();
    EXPECT_EQ(z.GetPercent(), 100);
    EXPECT_EQ(z.m_rcZoom.right - z.m_rcZoom.left, 320);
}

TEST(DigitalZoom, ADrawnRectangleIsAtLeastASixteenthAndCloseRestoresThePicture) {
    CDialogDigitalZoom z;
    z.SetPreviewSize(320, 240);
    // The drawn 10 x 2 rectangle is below the minimum of 320 / 16 = 20 by 240 / 16 = 15, so it
    // grows to that size while its top left corner stays at 100, 50.
    z.DrawRect(POINT{100, 50}, POINT{110, 52});
    EXPECT_EQ(z.m_rcZoom.left, 100);
    EXPECT_EQ(z.m_rcZoom.top, 50);
    EXPECT_EQ(z.m_rcZoom.right - z.m_rcZoom.left, 20);
    EXPECT_EQ(z.m_rcZoom.bottom - z.m_rcZoom.top, 15);
    // Moving right by its own width near the edge keeps it inside.
    z.DrawRect(POINT{250, 10}, POINT{310, 55});
    // The rectangle is 60 wide, so a full step would put its right edge at 310 + 60 = 370; it
    // stops at the preview's edge, 320.
    z.Move(1, 0);
    EXPECT_EQ(z.m_rcZoom.right, 320);
    // The counter is compared with its value just before closing, so posts from the earlier
    // drawing and moving do not matter.
    const int posted = z.m_nPosted;
    z.OnCloseReset();
    EXPECT_EQ(z.m_nPosted, posted + 1);
    EXPECT_EQ(z.m_rcZoom.right - z.m_rcZoom.left, 320);
    EXPECT_EQ(z.GetPercent(), 100);
}

TEST(DigitalZoom, ScaleZoomRect) {
    RECT out;
    // The axes scale separately: x by 704 / 320 = 2.2, so 80 becomes 176 and 240 becomes 528; y by
    // 480 / 240 = 2, so 60 becomes 120 and 180 becomes 360.
    ScaleZoomRect(RECT{80, 60, 240, 180}, RECT{0, 0, 320, 240}, &out, RECT{0, 0, 704, 480});
    EXPECT_EQ(out.left, 176);
    EXPECT_EQ(out.top, 120);
    EXPECT_EQ(out.right, 528);
    EXPECT_EQ(out.bottom, 360);
    // An empty source or reference gives the whole target.
    ScaleZoomRect(RECT{0, 0, 0, 0}, RECT{0, 0, 320, 240}, &out, RECT{0, 0, 704, 480});
    EXPECT_EQ(out.right, 704);
    ScaleZoomRect(RECT{1, 1, 5, 5}, RECT{0, 0, 0, 240}, &out, RECT{0, 0, 704, 480});
    EXPECT_EQ(out.bottom, 480);
}

// Stands in as the grid's parent and keeps the number and WPARAM of each message from 0x400
// (WM_USER) upwards, in order of arrival. Those messages are answered with 0 and go no further;
// lower ones get the normal window handling, which creation and destruction depend on.
class Owner : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> got;

protected:
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m >= 0x400) {
            got.push_back({m, w});
            return 0;
        }
        return CWnd::WindowProc(m, w, l);
    }
};

TEST(EventViewGrid, EightTilesFourDivisionsAndSelection) {
    zyvtest::TempRoot root;
    ASSERT_TRUE(AfxWinInit());
    Owner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "events", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, HWND(), nullptr));
    auto* grid = new CWndMonitorManagerEventView();
    ASSERT_TRUE(grid->Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &owner, 1));
    grid->CreateMonitors(8);
    grid->SetDivision(8);
    grid->SetDivision(16);   // more than created
    EXPECT_EQ(grid->m_nDivision, 8);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(grid->m_pMonitors[i]->IsWindowVisible());
    // A right click selects and opens no menu; a release exchanges nothing.
    grid->m_pMonitors[6]->SendMessage(WM_RBUTTONDOWN, 0, 0);
    EXPECT_EQ(grid->m_nSelected, 6);
    ASSERT_FALSE(owner.got.empty());
    EXPECT_EQ(owner.got.back().first, UINT(WM_MONITORCLICKED));
    CWndMonitorEventView* six = grid->m_pMonitors[6];
    grid->m_pMonitors[2]->SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(grid->m_pMonitors[6], six);
    // Emptied so that the size check below counts only what SetDivision(4) sends.
    owner.got.clear();
    grid->SetDivision(4);
    // Tile 6 no longer exists in a division of 4, so the selection drops to the last tile shown, 4
    // - 1 = 3.
    EXPECT_EQ(grid->m_nSelected, 3);
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].first, UINT(WM_MONITORSELCHANGED));
    EXPECT_EQ(owner.got[0].second, 3u);
    EXPECT_FALSE(grid->m_pMonitors[5]->IsWindowVisible());
    // The tile is a grey pane; StopVideo keeps "Остановка видео", CloseMonitor empties it.
    CWndMonitorEventView* t = grid->m_pMonitors[0];
    EXPECT_EQ(t->GetBackBuffer()->GetPixel(2, 2), COLORREF(0x7D7D7D));
    t->StopVideo();
    EXPECT_EQ(std::string(t->m_strCaption), "Остановка видео");
    t->CloseMonitor();
    EXPECT_EQ(std::string(t->m_strCaption), "");
    // A key of -1 marks a connection block that holds no connection.
    EXPECT_EQ(t->m_info.lMonitorKey, -1);
    // The child window goes before its parent, and the C++ object is deleted only once its window
    // is gone.
    grid->DestroyWindow();
    delete grid;
    owner.DestroyWindow();
    zyv::PumpUiEvents();
}

}  // namespace

#include <videowall/DialogZyvStatic.h>

namespace {

// The statistics window shows its labels and refreshes its (empty) values every second.
TEST(ZyvStatic, LabelsAndAOneSecondRefresh) {
    zyvtest::TempRoot root;
    ASSERT_TRUE(AfxWinInit());
    CDialogZyvStatic dlg;
    ASSERT_TRUE(dlg.Create(CDialogZyvStatic::IDD, nullptr));
    EXPECT_NE(dlg.m_nTimer, 0u);
    CString caption;
    dlg.GetWindowText(caption);
    EXPECT_EQ(std::string(caption), "ZyvStatic");
    dlg.m_values[0] = "25";
    // Sending the timer message directly spares the test a one-second wait. No messages are pumped
    // before the check, so the refresh count is exactly 1.
    dlg.SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(dlg.m_nRefreshes, 1);
    CString shown;
    dlg.GetDlgItemText(1640, shown);
    EXPECT_EQ(std::string(shown), "25");
    dlg.GetDlgItemText(1651, shown);
    EXPECT_EQ(std::string(shown), "");
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.m_nTimer, 0u);
    zyv::PumpUiEvents();
}

}  // namespace

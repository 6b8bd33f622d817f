// The digital zoom rectangle and the event view's grid and tiles.
#include <videowall/DialogDigitalZoom.h>
#include <videowall/WndMonitorEventView.h>

#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <zyvtest/TempRoot.h>

#include <string>
#include <vector>

namespace {

TEST(DigitalZoom, StepsRunFrom100To1600AndBack) {
    CDialogDigitalZoom z;
    z.SetPreviewSize(320, 240);
    EXPECT_EQ(z.GetPercent(), 100);
    const int steps[] = {200, 400, 800, 1600, 1600};
    for (int want : steps) {
        z.ZoomIn();
        EXPECT_EQ(z.GetPercent(), want);
    }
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
    z.DrawRect(POINT{100, 50}, POINT{110, 52});
    EXPECT_EQ(z.m_rcZoom.left, 100);
    EXPECT_EQ(z.m_rcZoom.top, 50);
    EXPECT_EQ(z.m_rcZoom.right - z.m_rcZoom.left, 20);
    EXPECT_EQ(z.m_rcZoom.bottom - z.m_rcZoom.top, 15);
    // Moving right by its own width near the edge keeps it inside.
    z.DrawRect(POINT{250, 10}, POINT{310, 55});
    z.Move(1, 0);
    EXPECT_EQ(z.m_rcZoom.right, 320);
    const int posted = z.m_nPosted;
    z.OnCloseReset();
    EXPECT_EQ(z.m_nPosted, posted + 1);
    EXPECT_EQ(z.m_rcZoom.right - z.m_rcZoom.left, 320);
    EXPECT_EQ(z.GetPercent(), 100);
}

TEST(DigitalZoom, ScaleZoomRect) {
    RECT out;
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

class ZoomOwner : public CWnd {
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
    ZoomOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "events", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, HWND(), nullptr));
    auto* grid = new CWndMonitorManagerEventView();
    ASSERT_TRUE(grid->Create(nullptr, "Monitors", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &owner, 1));
    grid->CreateMonitors(8);
    grid->SetDivision(8);
    grid->SetDivision(16);  // more than created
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
    owner.got.clear();
    grid->SetDivision(4);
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
    EXPECT_EQ(t->m_info.lMonitorKey, -1);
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

#include <mfc/gdi.h>

namespace {

class ZoomWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AfxWinInit());
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, HWND(), nullptr));
        zoom = new CDialogDigitalZoom(&owner);
        ASSERT_TRUE(zoom->CreateZoomWindow(&owner));
        preview = zoom->GetDlgItem(CDialogDigitalZoom::IDC_PREVIEW);
        ASSERT_NE(preview, nullptr);
    }
    void TearDown() override {
        delete zoom;
        owner.DestroyWindow();
        zyv::PumpUiEvents();
    }
    int Applied() {
        for (int i = 0; i < 5; ++i) zyv::PumpUiEvents();
        int n = 0;
        for (const auto& g : owner.got) n += g.first == UINT(WM_APPLYDIGITALZOOM);
        owner.got.clear();
        return n;
    }
    void Mouse(UINT message, int x, int y) { preview->SendMessage(message, 0, MAKELPARAM(x, y)); }
    zyvtest::TempRoot root;
    ZoomOwner owner;
    CDialogDigitalZoom* zoom = nullptr;
    CWnd* preview = nullptr;
};

// The window from its template: the preview control is the picture area,
// its rectangle starts as the whole picture; the buttons step the factor and
// every change is posted to the frame; closing hides the window and gives
// the tile its whole picture again.
TEST_F(ZoomWindowTest, ButtonsStepTheFactorAndCloseRestoresThePicture) {
    CString caption;
    zoom->GetWindowText(caption);
    EXPECT_EQ(std::string(caption), "Digital Zoom");
    const RECT p = zoom->m_rcPreview;
    ASSERT_GT(p.right, 64);
    ASSERT_GT(p.bottom, 64);
    EXPECT_EQ(zoom->m_rcPictureArea.left, zoom->m_rcPictureArea.top);  // margins that centre it
    EXPECT_EQ(zoom->m_rcZoom.right, p.right);
    EXPECT_FALSE(zoom->GetDlgItem(CDialogDigitalZoom::IDC_ORG)->IsWindowVisible());
    zoom->ShowWindow(SW_SHOW);
    zoom->SendMessage(WM_COMMAND, CDialogDigitalZoom::IDC_ZOOMIN, 0);
    EXPECT_EQ(zoom->GetPercent(), 200);
    EXPECT_EQ(std::string(zoom->m_wndPercent.GetText()), "200 %");
    EXPECT_EQ(Applied(), 1);
    zoom->SendMessage(WM_COMMAND, CDialogDigitalZoom::IDC_ZOOMOUT, 0);
    EXPECT_EQ(zoom->GetPercent(), 100);
    EXPECT_EQ(Applied(), 1);
    zoom->SendMessage(WM_COMMAND, CDialogDigitalZoom::IDC_ZOOMIN, 0);
    zoom->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_FALSE(zoom->IsWindowVisible());
    EXPECT_EQ(zoom->m_rcZoom.right - zoom->m_rcZoom.left, p.right);
    EXPECT_EQ(zoom->GetPercent(), 100);
    EXPECT_EQ(Applied(), 2);
}

// Drawing over the picture sets the rectangle in the picture's shape; a press
// inside a zoomed rectangle moves it instead, kept inside the picture.
TEST_F(ZoomWindowTest, TheMouseDrawsAndMovesTheRectangle) {
    const int pw = zoom->m_rcPreview.right, ph = zoom->m_rcPreview.bottom;
    Mouse(WM_LBUTTONDOWN, 4, 4);
    Mouse(WM_MOUSEMOVE, 4 + pw / 4, 6);
    Mouse(WM_LBUTTONUP, 4 + pw / 4, 6);
    EXPECT_EQ(zoom->m_rcZoom.left, 4);
    EXPECT_EQ(zoom->m_rcZoom.top, 4);
    EXPECT_EQ(zoom->m_rcZoom.right - zoom->m_rcZoom.left, pw / 4);
    EXPECT_EQ(zoom->m_rcZoom.bottom - zoom->m_rcZoom.top, ph * (pw / 4) / pw);
    EXPECT_EQ(zoom->GetPercent(), pw * 100 / (pw / 4));
    EXPECT_GE(Applied(), 2);
    const RECT drawn = zoom->m_rcZoom;
    Mouse(WM_LBUTTONDOWN, 6, 6);
    Mouse(WM_MOUSEMOVE, 16, 11);
    Mouse(WM_LBUTTONUP, 16, 11);
    EXPECT_EQ(zoom->m_rcZoom.left, drawn.left + 10);
    EXPECT_EQ(zoom->m_rcZoom.top, drawn.top + 5);
    EXPECT_EQ(zoom->m_rcZoom.right - zoom->m_rcZoom.left, drawn.right - drawn.left);
    // A move far past the corner stops at the picture's edge.
    Mouse(WM_LBUTTONDOWN, 20, 20);
    Mouse(WM_MOUSEMOVE, pw * 3, ph * 3);
    Mouse(WM_LBUTTONUP, pw * 3, ph * 3);
    EXPECT_EQ(zoom->m_rcZoom.right, pw);
    EXPECT_EQ(zoom->m_rcZoom.bottom, ph);
    // Outside the picture a press does nothing.
    const RECT before = zoom->m_rcZoom;
    Mouse(WM_LBUTTONDOWN, pw + 5, 3);
    Mouse(WM_MOUSEMOVE, 3, 3);
    EXPECT_EQ(zoom->m_rcZoom.left, before.left);
}

// The still loads upright from bottom-up rows padded to four bytes, and the
// preview draws it under the rectangle's raised frame.
TEST_F(ZoomWindowTest, TheStillLoadsUprightAndIsDrawnUnderTheFrame) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 3;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = 24;
    BYTE rows[24] = {};
    for (int x = 0; x < 3; ++x) {
        rows[x * 3 + 2] = 0xFF;   // the bottom row red
        rows[12 + x * 3] = 0xFF;  // the top row blue
    }
    zoom->SetPreviewImage(&h, rows);
    ASSERT_EQ(zoom->m_nImageWidth, 3);
    ASSERT_EQ(zoom->m_nImageHeight, 2);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(zoom->m_image[x], 0x0000FFu) << x;
        EXPECT_EQ(zoom->m_image[3 + x], 0xFF0000u) << x;
    }
    // A header that promises more rows than it brings: the black 1 x 1 picture.
    h.biHeight = 9;
    zoom->SetPreviewImage(&h, rows);
    EXPECT_EQ(zoom->m_nImageWidth, 1);
    EXPECT_EQ(zoom->m_image[0], 0u);
    zoom->SetPreviewImage(nullptr, nullptr);
    EXPECT_EQ(zoom->m_nImageWidth, 1);
    // Drawn: the picture stretched, the frame's edges in their colours.
    h.biHeight = 2;
    zoom->SetPreviewImage(&h, rows);
    zoom->ZoomIn();
    const int pw = zoom->m_rcPreview.right, ph = zoom->m_rcPreview.bottom;
    CDC* screen = zoom->GetDC();
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(screen));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(screen, pw, ph));
    zoom->ReleaseDC(screen);
    mem.SelectObject(&bmp);
    zoom->DrawPreview(&mem);
    const RECT z = zoom->m_rcZoom;
    auto near = [](COLORREF a, COLORREF b) {
        return std::abs(int(GetRValue(a)) - int(GetRValue(b))) < 8 &&
               std::abs(int(GetGValue(a)) - int(GetGValue(b))) < 8 &&
               std::abs(int(GetBValue(a)) - int(GetBValue(b))) < 8;
    };
    EXPECT_TRUE(near(mem.GetPixel(2, 2), RGB(0, 0, 255))) << std::hex << mem.GetPixel(2, 2);
    EXPECT_TRUE(near(mem.GetPixel(2, ph - 3), RGB(255, 0, 0))) << std::hex << mem.GetPixel(2, ph - 3);
    const int cx = (z.left + z.right) / 2;
    EXPECT_EQ(mem.GetPixel(cx, z.top), COLORREF(0xFF8888));
    EXPECT_EQ(mem.GetPixel(cx, z.top + 1), COLORREF(0xBB4444));
    EXPECT_EQ(mem.GetPixel(cx, z.bottom - 1), COLORREF(0x551111));
    mem.DeleteDC();  // lets the bitmap go
}

}  // namespace

// The player's digital zoom window: its steps, clamping and drawn rectangles
// as tables over a 352 x 240 preview; through the view, the window opens on
// the selected tile and its rectangle lands on the tile's picture.
#include <playershell/DialogDigitalZoom.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>
#include <playershell/ToolbarRules.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>

#include "../ViewTestHost.h"

#include <nvrsim/Media.h>
#include <win/roots.h>
#include <zyvtest/Pump.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/winuser.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace talplayer;

const RECT kFull{0, 0, 352, 240};

bool Eq(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
::testing::AssertionResult IsRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
    if (Eq(r, RECT{l, t, rr, b})) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

TEST(ZoomSteps, InFourTimesHalvesTheWidthToASixteenthThenStops) {
    RECT z = kFull;
    const LONG widths[] = {176, 88, 44, 22};
    const UINT percents[] = {200, 400, 800, 1600};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(ZoomInStep(&z, kFull, kFull)) << i;
        EXPECT_EQ(z.right - z.left, widths[i]);
        EXPECT_EQ(z.bottom - z.top, 240 / (2 << i));
        EXPECT_EQ((z.left + z.right) / 2, 176) << i;  // about the centre
        EXPECT_EQ(ZoomStepPercent(z, kFull), percents[i]);
    }
    const RECT last = z;
    EXPECT_FALSE(ZoomInStep(&z, kFull, kFull));
    EXPECT_TRUE(Eq(z, last));
    // Out from 1/16 goes to 1/8; from the whole picture it stays whole.
    ZoomOutStep(&z, kFull, kFull);
    EXPECT_EQ(z.right - z.left, 44);
    RECT whole = kFull;
    ZoomOutStep(&whole, kFull, kFull);
    EXPECT_TRUE(Eq(whole, kFull));
    // An empty rectangle starts from the whole picture.
    RECT empty{0, 0, 0, 0};
    ASSERT_TRUE(ZoomInStep(&empty, kFull, kFull));
    EXPECT_TRUE(IsRect(empty, 88, 60, 264, 180));
    EXPECT_EQ(ZoomStepPercent(RECT{0, 0, 0, 0}, kFull), 100u);
}

TEST(ZoomSteps, ClampingKeepsTheRectangleInsideThePicture) {
    struct Case {
        RECT in;
        RECT out;
    } cases[] = {
        {{-20, 10, 68, 70}, {0, 10, 88, 70}},
        {{300, 200, 388, 260}, {264, 180, 352, 240}},
        {{-5, -5, 400, 300}, {0, 0, 352, 240}},
        {{10, 10, 98, 70}, {10, 10, 98, 70}},
    };
    for (const Case& c : cases) {
        RECT z = c.in;
        ClampZoom(&z, kFull);
        EXPECT_TRUE(IsRect(z, c.out.left, c.out.top, c.out.right, c.out.bottom)) << c.in.left;
    }
}

TEST(ZoomSteps, ADrawnRectangleTakesThePreviewsShape) {
    struct Case {
        POINT anchor, v;
        RECT out;
    } cases[] = {
        // Wide and flat: the height grows to 352:240.
        {{10, 10}, {186, 20}, {10, 10, 186, 130}},
        // Tall and narrow: the width grows.
        {{10, 10}, {20, 130}, {10, 10, 186, 130}},
        // Past the bottom edge: held there, the width follows.
        {{100, 200}, {300, 210}, {100, 200, 158, 240}},
        // Drawn up and left: the shape taken from the height, then ordered.
        {{200, 150}, {112, 120}, {156, 120, 200, 150}},
        // Too small: a sixteenth of the preview at the top left corner.
        {{50, 50}, {52, 51}, {50, 50, 72, 65}},
    };
    for (const Case& c : cases) {
        const RECT z = FitDrawnRect(c.anchor, c.v, kFull, kFull);
        EXPECT_TRUE(IsRect(z, c.out.left, c.out.top, c.out.right, c.out.bottom)) << c.anchor.x << "," << c.anchor.y;
    }
    EXPECT_EQ(ZoomDrawnPercent(RECT{10, 10, 186, 130}, kFull), 200u);
    EXPECT_EQ(ZoomDrawnPercent(RECT{0, 0, 300, 200}, kFull), 117u);
    EXPECT_EQ(ZoomDrawnPercent(kFull, kFull), 100u);
}

TEST(ZoomSteps, ScaleZoomRectMapsBetweenFrames) {
    RECT out{};
    ScaleZoomRect(RECT{88, 60, 264, 180}, kFull, &out, RECT{0, 0, 704, 480});
    EXPECT_TRUE(IsRect(out, 176, 120, 528, 360));
    ScaleZoomRect(RECT{0, 0, 0, 0}, kFull, &out, RECT{0, 0, 704, 480});
    EXPECT_TRUE(IsRect(out, 0, 0, 704, 480));
    ScaleZoomRect(RECT{1, 1, 5, 5}, RECT{0, 0, 0, 0}, &out, RECT{0, 0, 10, 10});
    EXPECT_TRUE(IsRect(out, 0, 0, 10, 10));
    EXPECT_EQ(WM_PLAYER_ZOOM, 0xCFC);
}

class ViewZoom : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ZYV_ROOT")) static zyvtest::TempRoot root;
        setenv("ZYV_AUDIO", "null", 1);
        ASSERT_TRUE(AfxWinInit());
        view_ = playertest::MakeView(host_);
        ASSERT_NE(view_, nullptr);
        zoom_ = view_->DigitalZoom();
        ASSERT_NE(zoom_, nullptr);
        ASSERT_NE(zoom_->m_hWnd, HWND());
    }
    void TearDown() override {
        if (host_) host_->DestroyWindow();
    }
    CWndPlayerMonitor* Tile() { return view_->Monitors()->GetMonitor(view_->Monitors()->GetSelected()); }
    CFrameWnd* host_ = nullptr;
    CTalPlayerView* view_ = nullptr;
    CDialogDigitalZoom* zoom_ = nullptr;
};

// The window's preview and its buttons are laid out from the preview
// control; a press inside the whole-picture rectangle draws a new one; the
// rectangle drawn reaches the tile mapped onto its 704 x 480 picture; the
// close box gives the tile its whole picture back.
TEST_F(ViewZoom, TheDrawnRectangleLandsOnTheSelectedTile) {
    EXPECT_FALSE((zoom_->GetStyle() & WS_VISIBLE));
    const RECT f = zoom_->m_rcFull, p = zoom_->m_rcPreview;
    ASSERT_GT(f.right, 0);
    EXPECT_EQ(p.right - p.left, f.right);
    EXPECT_EQ(p.bottom - p.top, f.bottom);
    view_->SetTileSize(0, 704, 480);
    view_->SendMessage(WM_COMMAND, MAKEWPARAM(kTbZoom, 0), 0);
    ASSERT_TRUE((zoom_->GetStyle() & WS_VISIBLE));
    EXPECT_TRUE(Eq(zoom_->m_rcZoom, f));
    EXPECT_EQ(zoom_->m_wndPercent.GetPercent(), 100u);
    // Drawn from a quarter of the way in to the middle, a wide flat stroke.
    const POINT from{p.left + f.right / 4, p.top + f.bottom / 4};
    zoom_->OnPreviewButtonDown(from);
    EXPECT_FALSE(zoom_->m_bMoving);
    zoom_->OnPreviewMouseMove(POINT{p.left + f.right * 3 / 4, p.top + f.bottom / 4 + 2});
    zoom_->OnPreviewButtonUp(POINT{p.left + f.right * 3 / 4, p.top + f.bottom / 4 + 2});
    const RECT z = zoom_->m_rcZoom;
    EXPECT_EQ(z.left, f.right / 4);
    EXPECT_EQ(z.right, f.right * 3 / 4);
    EXPECT_EQ(z.bottom - z.top, f.bottom * (z.right - z.left) / f.right);
    EXPECT_EQ(zoom_->m_wndPercent.GetPercent(), ZoomDrawnPercent(z, p));
    RECT expected{};
    ScaleZoomRect(z, f, &expected, RECT{0, 0, 704, 480});
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return Eq(Tile()->Render().GetZoom(), expected); }, 400));
    // A press inside that rectangle now moves it, kept inside the picture.
    zoom_->OnPreviewButtonDown(POINT{p.left + z.left + 2, p.top + z.top + 2});
    EXPECT_TRUE(zoom_->m_bMoving);
    zoom_->OnPreviewMouseMove(POINT{p.left + z.left + 2 - 1000, p.top + z.top + 2});
    zoom_->OnPreviewButtonUp(POINT{0, 0});
    EXPECT_EQ(zoom_->m_rcZoom.left, 0);
    EXPECT_EQ(zoom_->m_rcZoom.right - zoom_->m_rcZoom.left, z.right - z.left);
    // "L" at the left edge stays.
    zoom_->MoveBy(-1, 0);
    EXPECT_EQ(zoom_->m_rcZoom.left, 0);
    // The close box: the whole picture on the tile again.
    zoom_->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_FALSE((zoom_->GetStyle() & WS_VISIBLE));
    EXPECT_TRUE(zyvtest::PumpMessagesUntil([&] { return IsRectNullOrEmpty(Tile()->Render().GetZoom()); }, 400));
}

// The buttons step the percentage; zoom in posts the rectangle's address.
TEST_F(ViewZoom, TheButtonsStepThePercent) {
    view_->OpenZoomOnSelected();
    zoom_->SendMessage(WM_COMMAND, MAKEWPARAM(CDialogDigitalZoom::IDC_ZOOM_IN, BN_CLICKED), 0);
    EXPECT_EQ(zoom_->m_wndPercent.GetPercent(), 200u);
    zoom_->SendMessage(WM_COMMAND, MAKEWPARAM(CDialogDigitalZoom::IDC_ZOOM_IN, BN_CLICKED), 0);
    EXPECT_EQ(zoom_->m_wndPercent.GetPercent(), 400u);
    zoom_->SendMessage(WM_COMMAND, MAKEWPARAM(CDialogDigitalZoom::IDC_ZOOM_OUT, BN_CLICKED), 0);
    EXPECT_EQ(zoom_->m_wndPercent.GetPercent(), 200u);
    zoom_->Org();
    EXPECT_TRUE(Eq(zoom_->m_rcZoom, zoom_->m_rcFull));
    EXPECT_EQ(zoom_->m_wndPercent.GetPercent(), 100u);
}

// Shown on the selected tile, the window takes each picture the tile draws.
TEST_F(ViewZoom, TheWindowFollowsThePicturesOfItsTile) {
    nvrsim::MediaOptions options;
    options.seconds = 1;
    std::string error;
    auto clip = nvrsim::MediaClip::Generate(options, zyv::RuntimeRoot() + "/zoom-media", &error);
    ASSERT_TRUE(clip) << error;
    view_->OpenZoomOnSelected();
    EXPECT_TRUE(zoom_->StillPixels().empty());
    CWndPlayerMonitorManager* grid = view_->Monitors();
    const nvrsim::AccessUnit& au = clip->Video()[0];
    grid->ForwardVideoFrame(grid->GetSelected(), 28, static_cast<int>(au.data.size()), au.data.data(), 1, 0, 0, 352,
                            240, 0, 1, 0);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !zoom_->StillPixels().empty(); }, 2400));
    EXPECT_EQ(zoom_->StillHeader().biWidth, 352);
    EXPECT_EQ(zoom_->StillPixels().size(), 352u * 240u * 4u);
    // Hidden, it takes no more.
    view_->ShowDigitalZoom(0);
    zoom_->SetPreviewImage(nullptr, nullptr, FALSE, 1);
    grid->ForwardVideoFrame(grid->GetSelected(), 28, static_cast<int>(au.data.size()), au.data.data(), 2, 0, 0, 352,
                            240, 0, 1, 0);
    ASSERT_TRUE(
        zyvtest::PumpMessagesUntil([&] { return grid->GetMonitor(grid->GetSelected())->GetShownCount() >= 2; }, 2400));
    EXPECT_TRUE(zoom_->StillPixels().empty());
}

// The still: flipped rows for other families; for the NVR, YUY2 becomes
// 32-bit and unknown types show nothing.
TEST_F(ViewZoom, TheStillIsTakenByFamilyAndType) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biSizeImage = 16;
    const BYTE rows[16] = {1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2, 0};
    zoom_->SetRecorderFamily(RECORDER_RUVORO);
    zoom_->SetPreviewImage(&h, rows, TRUE, 1);
    std::vector<BYTE> got = zoom_->StillPixels();
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[8], 1);
    zoom_->SetRecorderFamily(RECORDER_NVR);
    zoom_->SetPreviewImage(&h, rows, FALSE, 7);
    EXPECT_TRUE(zoom_->StillPixels().empty());
    BITMAPINFOHEADER y = h;
    y.biBitCount = 16;
    y.biSizeImage = 8;
    const BYTE yuy2[8] = {128, 128, 128, 128, 128, 128, 128, 128};
    zoom_->SetPreviewImage(&y, yuy2, FALSE, 3);
    EXPECT_EQ(zoom_->StillHeader().biBitCount, 32);
    EXPECT_EQ(zoom_->StillHeader().biSizeImage, 16u);
    EXPECT_EQ(zoom_->StillPixels().size(), 16u);
    zoom_->SetPreviewImage(nullptr, nullptr, FALSE, 1);
    EXPECT_TRUE(zoom_->StillPixels().empty());
}

}  // namespace

// The timeline search page's preview grid: its geometry and hits as tables,
// the pictures it keeps (only while enabled, only cells 0-15, freed when
// disabled), the click's report to the parent and the pictures as drawn.
#include <playershell/WndTimelinePreview.h>

#include <zyvtest/Picture.h>
#include <zyvtest/Pump.h>
#include <zyvtest/ScratchFolder.h>
#include <zyvtest/TempRoot.h>

#include <mfc/app.h>
#include <mfc/frame.h>
#include <mfc/winuser.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace talplayer;

TEST(PreviewLayout, CellsAndPicturesFollowTheClientSize) {
    const PreviewLayout l = ComputePreviewLayout(841, 425);
    EXPECT_EQ(l.cellWidth, 95);
    EXPECT_EQ(l.cellHeight, 100);
    EXPECT_EQ(l.gridWidth, 380);
    EXPECT_EQ(l.gridHeight, 400);
    // s = min(95/352, 100/240) = 0.2699: 95 - 2 by 65 - 2, centred.
    EXPECT_EQ(l.smallWidth, 93);
    EXPECT_EQ(l.smallHeight, 63);
    EXPECT_EQ(l.smallX, 1);
    EXPECT_EQ(l.smallY, 18);
    EXPECT_EQ(l.largeX, 440);
    EXPECT_EQ(l.largeY, 12);
    // s = min(380/352, 370/240) = 1.0795: 380 - 2 by 259 - 2.
    EXPECT_EQ(l.largeWidth, 378);
    EXPECT_EQ(l.largeHeight, 257);
    EXPECT_EQ(l.largePicX, 1);
    EXPECT_EQ(l.largePicY, 1);
}

TEST(PreviewLayout, AClickHitsACellOnlyStrictlyInsideTheGrid) {
    const PreviewLayout l = ComputePreviewLayout(841, 425);
    struct Case {
        int x, y, cell;
    } cases[] = {
        {20, 50, -1},   // the grid's left edge
        {21, 13, 0},    // just inside
        {12, 50, -1},   // left of it
        {116, 13, 1},   // past the first column (20 + 95)
        {399, 411, 15}, // the last cell
        {400, 200, -1}, // the right edge (20 + 380)
        {100, 412, -1}, // the bottom edge (12 + 400)
        {200, 12, -1},  // the top edge
        {600, 100, -1}, // the large view
    };
    for (const Case& c : cases) EXPECT_EQ(PreviewCellAt(l, c.x, c.y), c.cell) << c.x << "," << c.y;
    EXPECT_EQ(PreviewCellAt(ComputePreviewLayout(60, 20), 21, 13), -1);
}

// A parent that keeps the cells the grid reports.
class Parent : public CFrameWnd {
public:
    std::vector<int> clicked;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PREVIEW_CELL_CLICKED && wParam == 0) clicked.push_back(static_cast<int>(lParam));
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
};

class PreviewGrid : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ZYV_ROOT")) static zyvtest::TempRoot root;
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(AfxWinInit());
        parent_ = new Parent;
        ASSERT_TRUE(parent_->Create(nullptr, "Preview", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 500)));
        ASSERT_TRUE(grid_.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 841, 425), parent_, 1650));
        // A 16 x 8 picture, 32 bits, bottom-up: red.
        header_.biSize = sizeof header_;
        header_.biWidth = 16;
        header_.biHeight = 8;
        header_.biPlanes = 1;
        header_.biBitCount = 32;
        header_.biSizeImage = 16 * 8 * 4;
        pixels_.assign(header_.biSizeImage, 0);
        for (size_t i = 0; i < pixels_.size(); i += 4) pixels_[i + 2] = 0xFF;
    }
    void TearDown() override {
        if (grid_.m_hWnd) grid_.DestroyWindow();
        parent_->DestroyWindow();
        unsetenv("TZ");
        tzset();
    }
    CWndTimelinePreview grid_;
    Parent* parent_ = nullptr;
    BITMAPINFOHEADER header_{};
    std::vector<BYTE> pixels_;
};

TEST_F(PreviewGrid, PicturesAreKeptOnlyWhileEnabledAndForCellsZeroToFifteen) {
    EXPECT_FALSE(grid_.SetPreviewImage(3, &header_, pixels_.data(), 0, "CAM 3", 1000, 0));
    EXPECT_FALSE(grid_.HasPicture(3));
    grid_.EnablePreview(TRUE);
    EXPECT_FALSE(grid_.SetPreviewImage(16, &header_, pixels_.data(), 0, "x", 1, 0));
    EXPECT_FALSE(grid_.SetPreviewImage(-1, &header_, pixels_.data(), 0, "x", 1, 0));
    EXPECT_FALSE(grid_.SetPreviewImage(4, nullptr, pixels_.data(), 0, "x", 1, 0));
    EXPECT_FALSE(grid_.SetPreviewImage(4, &header_, nullptr, 0, "x", 1, 0));
    for (int i = 0; i < CWndTimelinePreview::kCells; ++i) EXPECT_FALSE(grid_.HasPicture(i)) << i;
    EXPECT_FALSE(grid_.SetPreviewImage(3, &header_, pixels_.data(), 0, "CAM 3", 1000, 0));
    EXPECT_TRUE(grid_.HasPicture(3));
    EXPECT_EQ(std::string(grid_.GetCaption(3).GetString()), "CAM 3");
    EXPECT_EQ(grid_.GetTime(3), 1000);
    // A long caption is cut to 258 bytes, at a character boundary.
    std::string longCaption;
    for (int i = 0; i < 200; ++i) longCaption += "ж";
    grid_.SetPreviewImage(5, &header_, pixels_.data(), 0, longCaption.c_str(), 1, 0);
    EXPECT_EQ(grid_.GetCaption(5).GetLength(), 258);
    // Clearing keeps or drops the selection as asked; disabling frees all.
    ASSERT_TRUE(grid_.ClickAt(21 + 3 * 95, 13));
    EXPECT_EQ(grid_.GetSelected(), 3);
    grid_.ClearPreviews(FALSE);
    EXPECT_FALSE(grid_.HasPicture(3));
    EXPECT_EQ(grid_.GetSelected(), 3);
    grid_.SetPreviewImage(3, &header_, pixels_.data(), 0, "CAM 3", 1000, 0);
    grid_.EnablePreview(FALSE);
    EXPECT_FALSE(grid_.HasPicture(3));
    EXPECT_EQ(grid_.GetSelected(), -1);
}

TEST_F(PreviewGrid, AClickSelectsTheCellAndTellsTheParent) {
    grid_.EnablePreview(TRUE);
    EXPECT_FALSE(grid_.ClickAt(20, 50));
    grid_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(21 + 95, 13 + 100));
    EXPECT_EQ(grid_.GetSelected(), 5);
    ASSERT_TRUE(zyvtest::PumpMessagesUntil([&] { return !parent_->clicked.empty(); }, 400));
    EXPECT_EQ(parent_->clicked, std::vector<int>{5});
}

// The picture of a cell fills its small place on the cell's fill (red for
// an alarm), and the selected one the large view with its caption.
TEST_F(PreviewGrid, ThePicturesAreDrawnInTheirCellsAndTheSelectedOneLarge) {
    grid_.EnablePreview(TRUE);
    grid_.SetPreviewImage(0, &header_, pixels_.data(), 0, "CAM 1", 3723, 0);
    grid_.SetPreviewImage(6, &header_, pixels_.data(), 0, "CAM 7", 3723, 1);
    grid_.ClickAt(21, 13);
    grid_.UpdateWindow();
    const std::string folder = zyvtest::NewScratchFolder("preview-test");
    ASSERT_FALSE(folder.empty());
    const std::string png = folder + "/grid.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(grid_.m_hWnd, png.c_str()));
    zyvtest::Picture pic(png);
    ASSERT_FALSE(pic.IsNull());
    const PreviewLayout l = ComputePreviewLayout(841, 425);
    auto rgb = [&](int x, int y) { return pic.Pixel(x, y) & 0xFFFFFF; };
    // Cell 0's picture in its middle; cell 6's on the alarm fill (0x100772
    // as COLORREF is RGB(0x72, 0x07, 0x10)) beside its picture.
    EXPECT_EQ(rgb(20 + l.smallX + l.smallWidth / 2, 12 + l.smallY + l.smallHeight / 2), 0xFF0000u);
    const int x6 = 20 + 2 * l.cellWidth, y6 = 12 + l.cellHeight;
    EXPECT_EQ(rgb(x6 + l.smallX + l.smallWidth / 2, y6 + l.smallY + l.smallHeight / 2), 0xFF0000u);
    EXPECT_EQ(rgb(x6 + l.cellWidth / 2, y6 + 4), 0x720710u);
    // An empty cell is grey; the large view shows the selected picture.
    EXPECT_EQ(rgb(20 + 3 * l.cellWidth + l.cellWidth / 2, 12 + 3 * l.cellHeight + l.cellHeight / 2), 0x969696u);
    EXPECT_EQ(rgb(l.largeX + 1 + l.largePicX + l.largeWidth / 2, l.largeY + 1 + l.largePicY + l.largeHeight / 2),
              0xFF0000u);
    std::filesystem::remove_all(folder);
}

}  // namespace

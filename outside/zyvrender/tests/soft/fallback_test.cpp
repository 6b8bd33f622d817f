// Where the platform has no OpenGL (the offscreen platform), a window asked
// for YUV drawing still shows the picture, converted in software; the
// window's owner draws the display over it, fills it and is asked for its
// picture again.
#include "../render_fixture.h"

namespace rendertest {
namespace {

TEST_F(RenderTest, YuvDrawingFallsBackToSoftwareWithoutOpenGL) {
    render_.SetPixelFormat(CZyvVideoRender::kPixelFormatYUV);
    EXPECT_EQ(render_.GetPixelFormat(), CZyvVideoRender::kPixelFormatYUV);
    EXPECT_FALSE(render_.IsOpenGL());
    auto pic = Pattern();
    ASSERT_TRUE(render_.Draw(pic));
    const Difference d = Compare(Shown(), Software(*pic, FALSE, nullptr), 0);
    EXPECT_EQ(d.mean, 0.0);
}

// An owner that draws a white box and red text as its display, and draws
// its picture again when asked.
struct Owner : CZyvVideoRenderHandler {
    CZyvVideoRender* render = nullptr;
    CZyvPicturePtr picture;
    int inits = 0, redraws = 0;
    RECT full{};
    void OnInitOSD(int reason) override {
        if (reason != 0) return;
        ++inits;
        CZyvVRDC* dc = render->GetDC(0, nullptr);
        if (!dc) return;
        full = dc->GetFullRect();
        dc->FillSolidRect(0, 0, full.right, full.bottom, 0);
        dc->FillSolidRect(200, 150, 60, 50, RGB(255, 255, 255));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 0, 0));
        dc->TextOut(10, 10, "CAM 01", 6);
        render->ReleaseDC(dc);
    }
    void OnRedraw() override {
        ++redraws;
        if (picture) render->Draw(picture);
    }
};

int RedPixels(const std::vector<uint32_t>& px) {
    int red = 0;
    for (int y = 8; y < 30; ++y)
        for (int x = 8; x < 80; ++x) {
            const uint32_t v = px[static_cast<size_t>(y) * kWinW + x];
            red += ((v >> 16) & 0xFF) > 200 && ((v >> 8) & 0xFF) < 60 && (v & 0xFF) < 60;
        }
    return red;
}

TEST_F(RenderTest, TheOwnerDrawsTheDisplayOverThePictureAfterEveryFreshStart) {
    Owner owner;
    owner.render = &render_;
    render_.SetHandler(&owner);
    auto pic = Pattern();
    const std::vector<uint32_t> plain = Software(*pic, FALSE, nullptr);
    const size_t box = static_cast<size_t>(170) * kWinW + 230, clear = static_cast<size_t>(100) * kWinW + 150;

    // The first picture: the display is drawn over it, once.
    ASSERT_TRUE(render_.Draw(pic));
    EXPECT_EQ(owner.inits, 1);
    EXPECT_EQ(owner.full.right, kWinW);
    EXPECT_EQ(owner.full.bottom, kWinH);
    auto px = Shown();
    EXPECT_EQ(px[box] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_GT(RedPixels(px), 10);
    EXPECT_EQ(px[clear] & 0xFFFFFF, plain[clear] & 0xFFFFFF);  // black in the context is clear
    ASSERT_TRUE(render_.Draw(pic));
    EXPECT_EQ(owner.inits, 1);

    // A move of the same size keeps the display; a new size draws it afresh.
    render_.Move(RECT{0, 0, kWinW, kWinH});
    EXPECT_EQ(owner.inits, 1);
    render_.Move(RECT{0, 0, kWinW / 2, kWinH / 2});
    EXPECT_EQ(owner.inits, 2);
    EXPECT_EQ(owner.full.right, kWinW / 2);
    render_.Move(RECT{0, 0, kWinW, kWinH});
    EXPECT_EQ(owner.inits, 3);
    EXPECT_EQ(Shown()[box] & 0xFFFFFF, 0xFFFFFFu);

    // Switched off, the display is not shown nor drawn; switched on, drawn.
    render_.EnableOSD(FALSE);
    ASSERT_TRUE(render_.Draw(pic));
    px = Shown();
    EXPECT_EQ(px[box] & 0xFFFFFF, plain[box] & 0xFFFFFF);
    EXPECT_EQ(RedPixels(px), 0);
    render_.EnableOSD(TRUE);
    EXPECT_EQ(owner.inits, 4);
    EXPECT_EQ(Shown()[box] & 0xFFFFFF, 0xFFFFFFu);

    // After a fill, the next picture draws the display again.
    ASSERT_TRUE(render_.FillColor(RGB(0x80, 0x80, 0x80)));
    EXPECT_EQ(owner.inits, 4);
    ASSERT_TRUE(render_.Draw(pic));
    EXPECT_EQ(owner.inits, 5);
}

TEST_F(RenderTest, AFillShowsItsColourUntilTheNextPicture) {
    CZyvVideoRender windowless;
    EXPECT_FALSE(windowless.FillColor(RGB(1, 2, 3)));

    auto pic = Pattern();
    ASSERT_TRUE(render_.Draw(pic));
    EXPECT_TRUE(render_.HasPicture());
    ASSERT_TRUE(render_.FillColor(RGB(0x80, 0x80, 0x80)));
    EXPECT_FALSE(render_.HasPicture());
    EXPECT_EQ(render_.GetFillColor(), RGB(0x80, 0x80, 0x80));
    auto px = Shown();
    size_t grey = 0;
    for (uint32_t v : px) grey += (v & 0xFFFFFF) == 0x808080u;
    EXPECT_EQ(grey, px.size());

    // A picture waiting to be shown goes with the fill.
    render_.SetPicture(pic);
    ASSERT_TRUE(render_.FillColor(0x100772));
    EXPECT_FALSE(render_.Draw());
    EXPECT_EQ(Shown()[0] & 0xFFFFFF, 0x720710u);  // the colour 0x100772 (R 0x72, G 0x07, B 0x10)

    ASSERT_TRUE(render_.Draw(pic));
    EXPECT_EQ(Compare(Shown(), Software(*pic, FALSE, nullptr), 0).mean, 0.0);
}

TEST_F(RenderTest, AWindowShownWithNothingToPaintAsksItsOwnerForThePicture) {
    Owner owner;
    owner.render = &render_;
    owner.picture = Pattern();
    render_.EnableOSD(FALSE);  // the picture alone
    render_.SetHandler(&owner);
    const HWND w = render_.GetSafeHwnd();
    auto showAgain = [&] {
        ::ShowWindow(w, SW_HIDE);
        zyv::PumpUiEvents();
        ::ShowWindow(w, SW_SHOW);
        zyv::PumpUiEvents();
    };
    // Shown hidden and not shown: nothing asked.
    ::ShowWindow(w, SW_HIDE);
    zyv::PumpUiEvents();
    EXPECT_EQ(owner.redraws, 0);
    ::ShowWindow(w, SW_SHOW);
    zyv::PumpUiEvents();
    EXPECT_EQ(owner.redraws, 1);
    EXPECT_EQ(Compare(Shown(), Software(*owner.picture, FALSE, nullptr), 0).mean, 0.0);
    // With its picture, or filled, the window paints on its own.
    showAgain();
    EXPECT_EQ(owner.redraws, 1);
    ASSERT_TRUE(render_.FillColor(RGB(0x80, 0x80, 0x80)));
    showAgain();
    EXPECT_EQ(owner.redraws, 1);
    EXPECT_EQ(Shown()[0] & 0xFFFFFF, 0x808080u);
}

}  // namespace
}  // namespace rendertest

// The start-up splash: its picture, three text lines in their rectangles
// and colours, shown and hidden, by call and after its time.
#include "bars_fixture.h"

#include <uictrls/splash.h>

namespace {

using barstest::BarsTest;

bool AnyPixelNear(const QImage& img, const CRect& r, QColor c, int tolerance = 40) {
    for (int y = std::max(0L, static_cast<long>(r.top));
         y < std::min(static_cast<long>(img.height()), static_cast<long>(r.bottom)); ++y)
        for (int x = std::max(0L, static_cast<long>(r.left));
             x < std::min(static_cast<long>(img.width()), static_cast<long>(r.right)); ++x) {
            QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <=
                tolerance)
                return true;
        }
    return false;
}

TEST_F(BarsTest, SplashShowsItsPictureAndThreeLinesThenHides) {
    CSplashScreenEx splash;
    ASSERT_TRUE(splash.Create(nullptr, "Загрузка ...", "Ver.2.5.0", "NVR-16"));
    EXPECT_FALSE(splash.IsShown());
    ASSERT_TRUE(splash.SetBitmap(barstest::IDB_SPLASH, 255, 0, 255));
    EXPECT_EQ(splash.GetBitmapSize(), CSize(520, 300));
    EXPECT_FALSE(splash.SetBitmap(4242));  // no such picture: the old one stays
    EXPECT_EQ(splash.GetBitmapSize(), CSize(520, 300));
    splash.SetTextFont("Arial", 70, CSS_TEXT_NORMAL);
    // The two upper rectangles come with their bottom above their top.
    splash.SetTextRect(CRect(230, 269, 354, 283), CRect(375, 28, 499, 20), CRect(375, 8, 499, 20));
    splash.SetTextColor(0x646464, 0xFFFFFF, 0xFFFFFF);
    splash.SetTextFormat(0x26, 0x24);
    splash.Show();
    Drain();
    ASSERT_TRUE(splash.IsShown());
    CRect wr;
    splash.GetWindowRect(&wr);
    EXPECT_EQ(wr.Width(), 520);
    EXPECT_EQ(wr.Height(), 300);
    EXPECT_EQ(splash.GetDrawRect(1), CRect(375, 20, 499, 28));

    QImage shot = Grab(splash.m_hWnd, "splash.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(AnyPixelNear(shot, CRect(100, 100, 200, 200), QColor(30, 40, 70), 0));     // the picture
    EXPECT_TRUE(AnyPixelNear(shot, CRect(230, 262, 354, 290), QColor(0x64, 0x64, 0x64)));  // progress line
    // Each white line within its own band.
    EXPECT_TRUE(AnyPixelNear(shot, CRect(375, 16, 499, 32), QColor(255, 255, 255)));
    EXPECT_TRUE(AnyPixelNear(shot, CRect(375, 4, 499, 20), QColor(255, 255, 255)));
    EXPECT_FALSE(AnyPixelNear(shot, CRect(375, 60, 499, 250), QColor(255, 255, 255)));

    splash.SetText("Загрузка .");
    EXPECT_EQ(splash.GetText(0), "Загрузка .");
    EXPECT_EQ(splash.GetText(1), "Ver.2.5.0");
    splash.Hide();
    EXPECT_FALSE(splash.IsShown());
    splash.Show();
    EXPECT_TRUE(splash.IsShown());
}

TEST_F(BarsTest, SplashWithATimeOutHidesItself) {
    // The program's frame is made but not shown yet when the splash comes.
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, "ZyvWnd", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, HWND(), HMENU()));
    CSplashScreenEx splash;
    ASSERT_TRUE(splash.Create(&frame, "Загрузка ...", nullptr, nullptr, 60, CSS_CENTERAPP));
    ASSERT_TRUE(splash.SetBitmap(barstest::IDB_SPLASH));
    splash.Show();
    EXPECT_TRUE(splash.IsShown());
    CRect fr, sr;
    frame.GetWindowRect(&fr);
    splash.GetWindowRect(&sr);
    EXPECT_EQ(sr.CenterPoint(), fr.CenterPoint());  // centred on its program's frame
    EXPECT_TRUE(PumpUntil([&] { return !splash.IsShown(); }));
    EXPECT_FALSE(splash.Create(nullptr, "again"));  // one window per object
    frame.DestroyWindow();
}

}  // namespace

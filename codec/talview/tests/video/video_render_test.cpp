// The view window and its video renderer, drawn offscreen on two screens:
// what the window shows is read back from a grab of it.
#include <zyvtest/TempRoot.h>
#include <zyvtest/TwoScreens.h>
#include <zyvtest/ScratchFolder.h>
#include "talview/TalView.h"

#include <mfc/afxwin.h>
#include <win/roots.h>
#include <win/sync.h>

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Temp() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-talview");
    return dir;
}

// Two screens side by side, given before the toolkit starts: 1280 x 1024,
// and 1024 x 768 to its right.
const bool g_screens = zyvtest::UseTwoOffscreenScreens();

constexpr int kPicW = 160, kPicH = 120;  // the picture
constexpr int kWinW = 320, kWinH = 240;  // the window: twice the picture

// A picture whose every pixel tells where it came from: 32-bit B, G, R, 0.
std::vector<BYTE> Picture32() {
    std::vector<BYTE> p(static_cast<size_t>(kPicW) * kPicH * 4);
    for (int y = 0; y < kPicH; ++y)
        for (int x = 0; x < kPicW; ++x) {
            BYTE* px = &p[(static_cast<size_t>(y) * kPicW + x) * 4];
            px[0] = static_cast<BYTE>(x);        // B
            px[1] = static_cast<BYTE>(y * 2);    // G
            px[2] = static_cast<BYTE>(200 - x);  // R
            px[3] = 0;
        }
    return p;
}

QRgb Expected(int px, int py) { return qRgb(200 - px, py * 2, px); }

BITMAPINFOHEADER Header(int w, int h, int bits) {
    BITMAPINFOHEADER bh{};
    bh.biSize = 40;
    bh.biWidth = w;
    bh.biHeight = h;
    bh.biPlanes = 1;
    bh.biBitCount = static_cast<WORD>(bits);
    return bh;
}

// Shows which screen's device a renderer uses.
struct Probe : CTalVideoRender {
    HMONITOR Monitor() const { return m_monitor.hMonitor; }
    CString Driver() const { return m_monitor.strDriverName; }
};

class TalViewTest : public ::testing::Test {
protected:
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    void SetUp() override {
        ASSERT_TRUE(g_screens);
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        // The view is a child of a top-level window, as callers place it.
        host_ = std::make_unique<CWnd>();
        ASSERT_TRUE(host_->CreateEx(0, "ZyvWnd", "host", WS_POPUP | WS_VISIBLE, 100, 100, kWinW + 20, kWinH + 20,
                                    HWND(), nullptr));
        view_ = std::make_unique<CTalView>();
        ASSERT_TRUE(view_->CreateEx(0, "ZyvWnd", "video", WS_CHILD | WS_VISIBLE, 10, 10, kWinW, kWinH,
                                    host_->GetSafeHwnd(), nullptr));
        zyv::PumpUiEvents();
    }
    void TearDown() override {
        if (view_ && view_->GetSafeHwnd()) view_->DestroyWindow();
        view_.reset();
        if (host_ && host_->GetSafeHwnd()) host_->DestroyWindow();
        host_.reset();
        zyv::PumpUiEvents();
    }
    QImage Shown() {
        zyv::PumpUiEvents();
        const std::string path = Temp() + "/grab.png";
        EXPECT_TRUE(zyv::GrabWindowToPng(view_->GetSafeHwnd(), path.c_str()));
        QImage img(QString::fromStdString(path));
        return img.convertToFormat(QImage::Format_RGB32);
    }
    bool Enable(UINT format = 1) {
        CSize size(kPicW, kPicH);
        return view_->EnableVideo(TRUE, &size, format);
    }

    std::unique_ptr<CWnd> host_;
    std::unique_ptr<CTalView> view_;
};

TEST_F(TalViewTest, DrawnPictureFillsTheWindowScaledAndInverted) {
    ASSERT_TRUE(Enable());
    DWORD bits = 0;
    ASSERT_TRUE(view_->ColorBit(bits));
    EXPECT_EQ(bits, 32u);
    auto pic = Picture32();
    BITMAPINFOHEADER bh = Header(kPicW, kPicH, 32);
    ASSERT_TRUE(view_->Draw(&bh, pic.data(), 1));
    EXPECT_TRUE(view_->HasPicture());
    QImage img = Shown();
    ASSERT_EQ(img.size(), QSize(kWinW, kWinH));
    for (auto [x, y] : {std::pair{0, 0}, {10, 20}, {158, 2}, {100, 118}, {159, 119}})
        EXPECT_EQ(img.pixel(2 * x, 2 * y) & 0xFFFFFF, Expected(x, y) & 0xFFFFFF) << x << "," << y;

    // Inverted pictures are stored upside down from the next draw on.
    ASSERT_TRUE(view_->Invert(TRUE));
    EXPECT_TRUE(view_->Invert());
    ASSERT_TRUE(view_->Draw(&bh, pic.data(), 1));
    img = Shown();
    for (auto [x, y] : {std::pair{0, 0}, {10, 20}, {159, 119}})
        EXPECT_EQ(img.pixel(2 * x, 2 * (kPicH - 1 - y)) & 0xFFFFFF, Expected(x, y) & 0xFFFFFF) << x << "," << y;
}

TEST_F(TalViewTest, ZoomShowsThePartAndAnEmptyRectangleTheWhole) {
    ASSERT_TRUE(Enable());
    auto pic = Picture32();
    BITMAPINFOHEADER bh = Header(kPicW, kPicH, 32);
    ASSERT_TRUE(view_->Draw(&bh, pic.data(), 1));
    view_->Zoom(CRect(40, 30, 120, 90), TRUE);  // 80 x 60 onto 320 x 240: four times
    QImage img = Shown();
    for (auto [x, y] : {std::pair{40, 30}, {60, 50}, {119, 89}})
        EXPECT_EQ(img.pixel(4 * (x - 40), 4 * (y - 30)) & 0xFFFFFF, Expected(x, y) & 0xFFFFFF) << x << "," << y;
    view_->Zoom(CRect(), TRUE);
    img = Shown();
    EXPECT_EQ(img.pixel(2 * 10, 2 * 20) & 0xFFFFFF, Expected(10, 20) & 0xFFFFFF);
    // A new format rebuilds the surfaces and forgets the zoom.
    view_->Zoom(CRect(0, 0, 10, 10), FALSE);
    std::vector<BYTE> p16(static_cast<size_t>(kPicW) * kPicH * 2);
    for (size_t i = 0; i < p16.size(); i += 2) {
        const unsigned v = (31u << 10) | (0u << 5) | 16u;  // R 31, G 0, B 16 in 5-5-5
        p16[i] = static_cast<BYTE>(v);
        p16[i + 1] = static_cast<BYTE>(v >> 8);
    }
    ASSERT_TRUE(view_->Draw(&bh, p16.data(), 2));
    DWORD bits = 0;
    ASSERT_TRUE(view_->ColorBit(bits));
    EXPECT_EQ(bits, 16u);
    img = Shown();
    // 5-5-5 widened to 8 bits a channel; the whole window shows it.
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, qRgb(255, 0, 132) & 0xFFFFFF);
    EXPECT_EQ(img.pixel(kWinW - 1, kWinH - 1) & 0xFFFFFF, qRgb(255, 0, 132) & 0xFFFFFF);
}

TEST_F(TalViewTest, YuyPicturesAreConvertedAndRefuseADeviceContext) {
    ASSERT_TRUE(Enable(3));
    std::vector<BYTE> yuy(static_cast<size_t>(kPicW) * kPicH * 2);
    for (size_t i = 0; i < yuy.size(); i += 4) {
        yuy[i] = 180;      // Y0
        yuy[i + 1] = 128;  // U
        yuy[i + 2] = 180;  // Y1
        yuy[i + 3] = 128;  // V
    }
    BITMAPINFOHEADER bh = Header(kPicW, kPicH, 16);
    ASSERT_TRUE(view_->Draw(&bh, yuy.data(), 3));
    QImage img = Shown();
    const QRgb px = img.pixel(50, 50);
    for (int c : {qRed(px), qGreen(px), qBlue(px)}) EXPECT_NEAR(c, 191, 1);  // (180-16) * 255/219
    // A device context on YUY2 surfaces is refused after a rebuild.
    EXPECT_FALSE(view_->FillColor(RGB(255, 0, 0)));
    EXPECT_TRUE(view_->EnableVideo());
}

TEST_F(TalViewTest, FillColorAndSnapshotGiveBottomUpPixels) {
    EXPECT_FALSE(view_->FillColor(RGB(1, 2, 3)));  // no video yet
    ASSERT_TRUE(Enable());
    ASSERT_TRUE(view_->FillColor(RGB(255, 0, 0)));
    EXPECT_FALSE(view_->HasPicture());
    EXPECT_EQ(view_->GetFillColor(), RGB(255, 0, 0));
    QImage img = Shown();
    EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);

    auto pic = Picture32();
    BITMAPINFOHEADER bh = Header(kPicW, kPicH, 32);
    ASSERT_TRUE(view_->Draw(&bh, pic.data(), 1));
    BITMAPINFOHEADER snap{};
    std::vector<BYTE> buf(static_cast<size_t>(kPicW) * kPicH * 4);
    ASSERT_TRUE(view_->Snapshot(&snap, buf.data()));
    EXPECT_EQ(snap.biSize, 40u);
    EXPECT_EQ(snap.biWidth, kPicW);
    EXPECT_EQ(snap.biHeight, kPicH);
    EXPECT_EQ(snap.biBitCount, 32);
    EXPECT_EQ(snap.biSizeImage, static_cast<DWORD>(kPicW * kPicH * 4));
    // Row 0 of the picture is the last row of the bottom-up bitmap.
    const size_t last = static_cast<size_t>(kPicH - 1) * kPicW * 4;
    EXPECT_EQ(0, std::memcmp(&buf[last], &pic[0], kPicW * 4u));
    EXPECT_EQ(0, std::memcmp(&buf[0], &pic[last], kPicW * 4u));
}

TEST_F(TalViewTest, ANewSizeRebuildsAndMovingToAnotherScreenCarriesThePicture) {
    ASSERT_TRUE(Enable());
    // A picture of another size: the surfaces follow it.
    std::vector<BYTE> small(static_cast<size_t>(80) * 60 * 4, 0x40);
    BITMAPINFOHEADER bh = Header(80, 60, 32);
    ASSERT_TRUE(view_->Draw(&bh, small.data(), 1));
    EXPECT_EQ(view_->GetSourceSize(), CSize(80, 60));

    auto pic = Picture32();
    bh = Header(kPicW, kPicH, 32);
    ASSERT_TRUE(view_->Draw(&bh, pic.data(), 1));
    // Straddling both screens: nothing is redrawn, and that is no failure.
    host_->MoveWindow(1200, 100, kWinW + 20, kWinH + 20, FALSE);
    EXPECT_TRUE(view_->Refresh());
    // Wholly on the second screen: rebuilt there, picture carried across.
    host_->MoveWindow(1400, 100, kWinW + 20, kWinH + 20, FALSE);
    zyv::PumpUiEvents();
    ASSERT_TRUE(view_->Refresh());
    BITMAPINFOHEADER snap{};
    std::vector<BYTE> buf(static_cast<size_t>(kPicW) * kPicH * 4);
    ASSERT_TRUE(view_->Snapshot(&snap, buf.data()));
    EXPECT_EQ(0, std::memcmp(&buf[static_cast<size_t>(kPicH - 1) * kPicW * 4], &pic[0], kPicW * 4u));
    QImage img = Shown();
    EXPECT_EQ(img.pixel(2 * 10, 2 * 20) & 0xFFFFFF, Expected(10, 20) & 0xFFFFFF);

    // The renderer follows to the other screen's device, and back.
    Probe r;
    CSize size(kPicW, kPicH);
    ASSERT_TRUE(r.Attach(view_->GetSafeHwnd(), size, 1).Succeeded());
    EXPECT_EQ(r.Monitor(), MonitorFromPoint(POINT{1500, 200}, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(r.Driver(), CString("display2"));
    ASSERT_TRUE(r.Draw(pic.data(), 1).Succeeded());
    host_->MoveWindow(100, 100, kWinW + 20, kWinH + 20, FALSE);
    zyv::PumpUiEvents();
    ASSERT_TRUE(r.Refresh().Succeeded());
    EXPECT_EQ(r.Monitor(), MonitorFromPoint(POINT{200, 200}, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(r.Driver(), CString("display1"));
    std::vector<BYTE> back(buf.size());
    ASSERT_TRUE(r.GetSourceImage(back.data()).Succeeded());
    EXPECT_EQ(back, pic);
}

TEST_F(TalViewTest, RefusalsAndTheTextList) {
    CTalVideoRender r;
    CSize size(kPicW, kPicH);
    auto pic = Picture32();
    EXPECT_EQ(r.Draw(pic.data(), 1).code, TALERR_NOTATTACHED);
    DWORD bits = 0;
    EXPECT_EQ(r.GetBitCount(bits).code, TALERR_NOTATTACHED);
    ASSERT_TRUE(r.Attach(view_->GetSafeHwnd(), size, 1).Succeeded());
    EXPECT_EQ(r.Attach(view_->GetSafeHwnd(), size, 1).code, TALERR_ALREADY);
    EXPECT_EQ(r.GetDC(nullptr).code, TALERR_INVALID);
    // A copy is a renderer of its own, not attached.
    CTalVideoRender copy(r);
    EXPECT_EQ(copy.Draw(pic.data(), 1).code, TALERR_NOTATTACHED);
    EXPECT_TRUE(r.Draw(pic.data(), 1).Succeeded());

    CTalVideoRender::OSD_TEXT t;
    t.dwParam[0] = 7;
    t.strText = "Камера 1";
    r.SetOSDText(5, t);
    t.strText = "Вход 2";
    r.SetOSDText(9, t);
    t.strText = "Камера 1 — запись";
    r.SetOSDText(5, t);  // replaces
    CTalVideoRender::OSD_TEXT out;
    out.strText = "untouched";
    EXPECT_EQ(r.GetOSDText(6, &out), 0);
    EXPECT_EQ(out.strText, CString("untouched"));
    ASSERT_EQ(r.GetOSDText(5, &out), 1);
    EXPECT_EQ(out.strText, CString("Камера 1 — запись"));
    EXPECT_EQ(out.dwParam[0], 7u);
    r.RemoveOSDText(5);
    EXPECT_EQ(r.GetOSDText(5, nullptr), 0);
    EXPECT_EQ(r.GetOSDText(9, nullptr), 1);
    r.RemoveAllOSDText();
    EXPECT_EQ(r.GetOSDText(9, nullptr), 0);
    r.Detach();
    EXPECT_EQ(r.Draw(pic.data(), 1).code, TALERR_NOTATTACHED);

    // The view: no size, no video; switching off what is off succeeds at once.
    EXPECT_FALSE(view_->EnableVideo(TRUE, nullptr, 1));
    EXPECT_FALSE(view_->EnableVideo());
    EXPECT_TRUE(view_->EnableVideo(FALSE, nullptr, 1));
    EXPECT_TRUE(view_->EnableAudio(TRUE, nullptr));  // refused, yet TRUE
    EXPECT_FALSE(view_->EnableAudio());
}

}  // namespace

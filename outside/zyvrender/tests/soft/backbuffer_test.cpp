// What a software window paints into its top-level window's back buffer
// (read back through the offscreen screen): the picture at the window's
// place in it, converted to the window's size, with or without text over
// it, and nothing around the window changed.
#include "../render_fixture.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

namespace rendertest {
namespace {

// The host window's client area in its back buffer, as it stands.
QImage BackBuffer(HWND host) {
    zyv::PumpUiEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    RECT client{};
    POINT origin{0, 0};
    if (!screen || !::GetClientRect(host, &client) || !::ClientToScreen(host, &origin)) return QImage();
    return screen->grabWindow(0, origin.x, origin.y, client.right, client.bottom)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

TEST_F(RenderTest, APicturePaintsAtTheWindowsPlaceInTheBackBufferAndNowhereElse) {
    // Text over the picture takes the painter's way; without, the picture
    // is converted straight into the back buffer.
    RECT client{};
    ASSERT_TRUE(::GetClientRect(host_->GetSafeHwnd(), &client));
    const int cw = client.right, ch = client.bottom;
    const struct Case {
        const char* what;
        RECT place;
        const char* text;
    } cases[] = {
        {"a window inside the host, no text", {17, 9, 17 + 201, 9 + 150}, ""},
        {"the same with a text line", {17, 9, 17 + 201, 9 + 150}, "CAM 01"},
        {"a window at the host's far corner", {cw - 96, ch - 70, cw, ch}, ""},
    };
    auto pic = Pattern();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int w = c.place.right - c.place.left, h = c.place.bottom - c.place.top;
        render_.Move(c.place);
        render_.SetOSDText(0, c.text, RGB(255, 0, 0), 0, 0);
        ASSERT_TRUE(render_.FillColor(RGB(0x10, 0x20, 0x30)));
        const QImage before = BackBuffer(host_->GetSafeHwnd());
        ASSERT_FALSE(before.isNull());
        ASSERT_TRUE(render_.Draw(pic));
        const QImage after = BackBuffer(host_->GetSafeHwnd());
        ASSERT_EQ(before.width(), cw);
        ASSERT_EQ(before.height(), ch);
        ASSERT_EQ(after.size(), before.size());

        std::vector<uint32_t> want(static_cast<size_t>(w) * h);
        CZyvColorSpace cs;
        ASSERT_TRUE(cs.ToBGRA(*pic, reinterpret_cast<BYTE*>(want.data()), w * 4, w, h, FALSE, nullptr));
        const int textRows = *c.text ? 20 : 0;  // the text's line, left out of the comparison
        size_t wrong = 0, changedOutside = 0, filled = 0;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                const uint32_t now = after.pixel(x, y) & 0xFFFFFF;
                const bool inside = x >= c.place.left && x < c.place.right && y >= c.place.top && y < c.place.bottom;
                if (!inside) {
                    changedOutside += now != (before.pixel(x, y) & 0xFFFFFF);
                    continue;
                }
                const int rx = x - c.place.left, ry = y - c.place.top;
                if (ry < textRows) continue;
                filled += (before.pixel(x, y) & 0xFFFFFF) == 0x102030u;
                wrong += now != (want[static_cast<size_t>(ry) * w + rx] & 0xFFFFFF);
            }
        // The fill before it shows where the window lies in the buffer.
        EXPECT_EQ(filled, static_cast<size_t>(w) * (h - textRows));
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(changedOutside, 0u);
    }
}

}  // namespace
}  // namespace rendertest

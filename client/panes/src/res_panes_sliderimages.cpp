// The pictures of the client's bitmap sliders: the PTZ speed slider of the
// PTZ pane, the PTZ window and the preset page (horizontal, 0 to 6), the
// control panel's vertical speed slider and its speaker and microphone
// volume sliders. Each slider has a channel and a thumb, each in a plain and
// an active (dragged) look. The channel shows the sunken groove the thumb
// runs along, a mark at each step (the speed sliders), a wedge growing
// towards the upper end and, in the wider margin at that end, the slider's
// sign. The thumbs' corners are magenta (their first pixel), the colour they
// are drawn without.
#include <shell/PictureCanvas.h>

#include <mfc/afxwin.h>
#include <mfc/resource.h>

namespace {

using namespace zyv::res;
using namespace pictures;

constexpr Colour kDark = 0x404040;
constexpr Colour kClear = 0xFF00FF;  // the thumbs' transparent colour

// Pixel-unit drawing: a cell of 16 pixels a side.
Canvas Pixels(int w, int h, Colour back = kFace) {
    Canvas c(w, h, back);
    c.Cell(0, 16);
    return c;
}

// A horizontal slider's channel: the thumb's centre runs from x0 to x1.
// steps marks (none when 0) sit above the groove; the sign is drawn by sign().
template <class Sign>
Canvas HorizontalChannel(int w, int h, int x0, int x1, int steps, bool active, Sign sign) {
    Canvas c = Pixels(w, h);
    const int mid = h / 2;
    // The groove, sunken: shadow above, dark in the middle, light below.
    c.Box(x0 - 3, mid - 1, x1 + 4, mid, kShadow);
    c.Box(x0 - 3, mid, x1 + 4, mid + 1, active ? kBlue : kDark);
    c.Box(x0 - 3, mid + 1, x1 + 4, mid + 2, kWhite);
    for (int i = 0; steps && i <= steps; ++i) {
        const int x = x0 + (x1 - x0) * i / steps;
        c.Box(x, mid - 5, x + 1, mid - 2, kShadow);
    }
    // The wedge under the groove: one pixel high at the lower end.
    const int room = std::max(1, h - (mid + 4) - 1);
    for (int x = x0; x <= x1; ++x) {
        const int tall = 1 + (room - 1) * (x - x0) / std::max(1, x1 - x0);
        c.Box(x, mid + 3 + room - tall, x + 1, mid + 3 + room, active ? kBlue : kSteel);
    }
    sign(c, active ? kBlue : kSteel);
    return c;
}

// The vertical slider's channel: the thumb's centre runs from y0 (the upper
// end of the range, at the top) to y1.
Canvas VerticalChannel(int w, int h, int y0, int y1, int steps, bool active) {
    Canvas c = Pixels(w, h);
    const int mid = w / 2;
    c.Box(mid - 1, y0 - 3, mid, y1 + 4, kShadow);
    c.Box(mid, y0 - 3, mid + 1, y1 + 4, active ? kBlue : kDark);
    c.Box(mid + 1, y0 - 3, mid + 2, y1 + 4, kWhite);
    for (int i = 0; i <= steps; ++i) {
        const int y = y0 + (y1 - y0) * i / steps;
        c.Box(mid - 5, y, mid - 2, y + 1, kShadow);
    }
    const int room = std::max(1, w - (mid + 4) - 1);
    for (int y = y0; y <= y1; ++y) {
        const int wide = 1 + (room - 1) * (y1 - y) / std::max(1, y1 - y0);
        c.Box(mid + 3, y, mid + 3 + wide, y + 1, active ? kBlue : kSteel);
    }
    // Two chevrons pointing up: faster.
    const Colour ink = active ? kBlue : kSteel;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i) {
            const int y = 2 + 3 * k + i;
            c.Box(mid - i, y, mid + 1 + i, y + 1, ink);
            c.Box(mid - i + 1, y + 1, mid + i, y + 2, kFace);
        }
    return c;
}

// A thumb: a raised knob pointing at the groove's marks' far side (down for
// a horizontal slider, right for a vertical one); the active one blue.
Canvas Thumb(bool vertical, bool active) {
    const int body = 11, point = 4;
    const int w = vertical ? body + point : body, h = vertical ? body : body + point;
    Canvas c = Pixels(w, h, kClear);
    const Colour face = active ? kSky : kLight;
    // The body and the point, each row (or column) inward by one.
    for (int a = 0; a < body + point; ++a) {
        const int inset = a < body ? 0 : a - body + 1;
        for (int b = inset; b < body - inset; ++b) {
            const bool edgeLo = b == inset, edgeHi = b == body - inset - 1, start = a == 0, end = a == body + point - 1;
            Colour col = face;
            if (start || edgeLo) col = kWhite;
            if (edgeHi || end || (a >= body && edgeLo)) col = kDark;
            if (vertical) c.Pixel(a, b, col);
            else c.Pixel(b, a, col);
        }
    }
    // Rounded corners at the back (the first pixel is the clear colour).
    c.Pixel(0, 0, kClear);
    if (vertical) c.Pixel(0, body - 1, kClear);
    else c.Pixel(body - 1, 0, kClear);
    // The grip: a line across the body's middle.
    for (int a = 3; a < body - 2; ++a) {
        if (vertical) c.Pixel(a, body / 2, kShadow);
        else c.Pixel(body / 2, a, kShadow);
    }
    return c;
}

// Two chevrons pointing right, at x in the channel's right margin.
auto Chevrons(int x, int mid) {
    return [x, mid](Canvas& c, Colour ink) {
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 4; ++i) {
                const int cx = x + 3 * k + i;
                c.Box(cx, mid - 3 + i, cx + 1, mid + 4 - i, ink);
                c.Box(cx + 1, mid - 2 + i, cx + 2, mid + 3 - i, kFace);
            }
    };
}
// A small loudspeaker at x in the channel's right margin.
auto Loudspeaker(int x, int mid) {
    return [x, mid](Canvas& c, Colour ink) {
        c.Box(x, mid - 2, x + 2, mid + 2, ink);
        for (int i = 0; i < 4; ++i) c.Box(x + 2 + i, mid - 2 - i, x + 3 + i, mid + 2 + i, ink);
        c.Box(x + 7, mid - 1, x + 8, mid + 1, ink);
    };
}

const bool s_registered = (RegisterPictures([](PictureSet& p) {
                               // The PTZ speed slider: 95 x 21, margins 7, 5, 16, 5; positions 0 to 6.
                               for (bool active : {false, true})
                                   p.Add(active ? 594 : 592,
                                         HorizontalChannel(95, 21, 7, 95 - 16, 6, active, Chevrons(86, 10)));
                               // The volume sliders: 60 x 16, margins 5, 7, 15, 7; no marks (0 to 10).
                               for (bool active : {false, true})
                                   p.Add(active ? 424 : 425,
                                         HorizontalChannel(60, 16, 5, 60 - 15, 0, active, Loudspeaker(50, 8)));
                               // The panel's vertical speed slider: 21 x 95, margins 6, 14, 7, 6.
                               for (bool active : {false, true})
                                   p.Add(active ? 428 : 429, VerticalChannel(21, 95, 14, 95 - 6, 6, active));
                               p.Add(427, Thumb(false, false));
                               p.Add(426, Thumb(false, true));
                               p.Add(431, Thumb(true, false));
                               p.Add(430, Thumb(true, true));
                           }),
                           true);

}  // namespace

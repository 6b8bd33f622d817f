// TalPlayer's resources of the view's toolbar, the buffering dialog, the
// digital zoom window and the remote page's bitmap buttons and month
// caption: the toolbar's seven 24 x 24 pictures and the buttons' faces
// (drawn here), the tool tips and the two templates.
#include <playershell/ToolbarRules.h>
#include <playershell/resource.h>

#include <mfc/afxwin.h>
#include <mfc/resource.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

using namespace zyv::res;

// The strip: refresh, copy the screen, print, zoom, full screen, instant
// view, original size, on the button face grey; the disabled strip draws
// every picture in one grey.
std::vector<unsigned char> ToolbarStrip(bool disabled) {
    // Seven cells side by side make a strip of 168 x 24 pixels.
    constexpr int kCell = 24, kCount = 7, kWidth = kCell * kCount;
    std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kCell, 0xC0C0C0);
    auto put = [&](int cell, int x, int y, uint32_t c) {
        // Pixels outside the cell are dropped; without this a shape that runs over the edge would
        // appear in the next picture.
        if (x < 0 || y < 0 || x >= kCell || y >= kCell) return;
        // Cell 2 at x = 7, y = 3 is 3 * 168 + 2 * 24 + 7 = 559. In the disabled strip the colour
        // passed in is ignored, so overlapping shapes merge into one silhouette.
        px[static_cast<size_t>(y) * kWidth + cell * kCell + x] = disabled ? 0x8C8C8C : c;
    };
    auto box = [&](int cell, int x0, int y0, int x1, int y1, uint32_t c) {
        // Both ends are included: a box from 6 to 7 is two pixels wide. If an end lies before its
        // start, nothing is drawn.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) put(cell, x, y, c);
    };
    auto frame = [&](int cell, int x0, int y0, int x1, int y1, uint32_t c) {
        box(cell, x0, y0, x1, y0, c);
        box(cell, x0, y1, x1, y1, c);
        box(cell, x0, y0, x0, y1, c);
        box(cell, x1, y0, x1, y1, c);
    };
    auto ring = [&](int cell, int cx, int cy, int r, int width, uint32_t c, bool openTopRight) {
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                // Squared distances avoid a root. With r = 8 and width = 2, pixels with d from 36
                // to 64 are kept. A width equal to r leaves no hole and gives a full disc.
                const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d > r * r || d < (r - width) * (r - width)) continue;
                // Leaves out the upper right quarter, which makes room for the refresh arrow's
                // head.
                if (openTopRight && x > cx && y < cy) continue;
                put(cell, x, y, c);
            }
    };
    // Refresh: a ring with its arrow head.
    ring(0, 12, 12, 8, 2, 0x208040, true);
    // The rows shrink to a point facing down: 13 to 20, 14 to 19, 15 to 18, 16 to 17. At i = 4 the
    // span is empty.
    for (int i = 0; i < 5; ++i) box(0, 13 + i, 4 + i, 20 - i, 4 + i, 0x208040);
    // Copy the screen: two screens, one over the other.
    frame(1, 3, 3, 15, 13, 0x203080);
    box(1, 4, 4, 14, 12, 0x80A0E0);
    // The order matters from here: the front screen is drawn second and covers the corner of the
    // one behind.
    frame(1, 8, 9, 20, 19, 0x203080);
    box(1, 9, 10, 19, 18, 0xFFFFFF);
    // Print: the printer and its sheet.
    box(2, 7, 3, 16, 9, 0xFFFFFF);
    frame(2, 7, 3, 16, 9, 0x404040);
    box(2, 3, 10, 20, 17, 0x606060);
    // The printed sheet comes after the printer's body so that it lies on top of it.
    box(2, 7, 15, 16, 20, 0xFFFFFF);
    frame(2, 7, 15, 16, 20, 0x404040);
    // Zoom: a lens and its handle.
    ring(3, 10, 10, 7, 2, 0x203080, false);
    // Each step moves a 3 x 2 block one pixel right and down, from 14, 15 to 19, 20.
    for (int i = 0; i < 6; ++i) box(3, 14 + i, 15 + i, 16 + i, 16 + i, 0x603000);
    // Full screen: the screen's edge and its four corners drawn out.
    frame(4, 2, 3, 21, 19, 0x202060);
    box(4, 4, 5, 19, 17, 0x4080C0);
    // One pixel for each corner in every step, moving inwards: the upper left line runs from 5, 6
    // to 8, 9.
    for (int i = 0; i < 4; ++i) {
        put(4, 5 + i, 6 + i, 0xFFFFFF);
        put(4, 18 - i, 6 + i, 0xFFFFFF);
        put(4, 5 + i, 16 - i, 0xFFFFFF);
        put(4, 18 - i, 16 - i, 0xFFFFFF);
    }
    // Instant view: a camera.
    box(5, 2, 8, 15, 17, 0x1E5AC8);
    for (int y = 8; y <= 17; ++y) box(5, 16, 12 - (y - 8) / 3, 21, 12 - (y - 8) / 3, 0x1E5AC8);
    box(5, 16, 9, 21, 16, 0x1E5AC8);
    // Radius and width are both 3, so this is a filled lens and not a ring.
    ring(5, 8, 12, 3, 3, 0xE0E0E0, false);
    // Original size: "1:1" in a frame.
    frame(6, 2, 4, 21, 19, 0x404040);
    // Two bars, each two pixels wide, are the ones, and the two small squares between them are the
    // colon.
    box(6, 6, 7, 7, 16, 0x202020);
    box(6, 11, 9, 12, 10, 0x202020);
    box(6, 11, 13, 12, 14, 0x202020);
    box(6, 16, 7, 17, 16, 0x202020);
    return BitmapFile24(kWidth, kCell, px);
}

const std::vector<unsigned char>& Normal() {
    // Built at the first call and kept until the program ends. The images in Bitmaps point into
    // these bytes, so the vector must not be changed or copied to a shorter-lived one.
    static const std::vector<unsigned char> b = ToolbarStrip(false);
    return b;
}
const std::vector<unsigned char>& Disabled() {
    static const std::vector<unsigned char> b = ToolbarStrip(true);
    return b;
}

// A bitmap button's face of w x h: raised grey (normal), sunk darker
// (pressed) or flat pale (disabled), with its glyph.
enum class Glyph { None, Minus, Plus, Left, Right, Up, Down, Org, Refresh, Sheet, Bars, Grid };
std::vector<unsigned char> ButtonFace(int w, int h, int state, Glyph g) {
    // State 0 is normal, 1 pressed and 2 disabled, the same order as the ids in a FaceSpec.
    const uint32_t face = state == 1 ? 0xA8A8A8 : state == 2 ? 0xD8D8D8 : 0xD4D0C8;
    const uint32_t ink = state == 2 ? 0x9C9C9C : 0x203060;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, face);
    auto put = [&](int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
    };
    // Light above and dark below looks raised; the pressed face swaps the two and looks sunk. The
    // disabled face keeps the normal edges and differs in face and ink.
    const uint32_t hi = state == 1 ? 0x606060 : 0xFFFFFF, lo = state == 1 ? 0xFFFFFF : 0x606060;
    for (int x = 0; x < w; ++x) put(x, 0, hi), put(x, h - 1, lo);
    // The columns come after the rows and so decide the corners: the lower left one gets hi, the
    // upper right one lo.
    for (int y = 0; y < h; ++y) put(0, y, hi), put(w - 1, y, lo);
    // The glyphs scale with the shorter side. A 31 x 30 face gives the centre 15, 15 and r = 7; a
    // 50 x 22 face gives 25, 11 and r = 5.
    const int cx = w / 2, cy = h / 2, r = std::min(w, h) / 4;
    auto hbar = [&](int y, int x0, int x1) {
        // Strokes are two pixels thick, the second one below the given row; vbar puts its second
        // one to the right.
        for (int x = x0; x <= x1; ++x) put(x, y, ink), put(x, y + 1, ink);
    };
    auto vbar = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y) put(x, y, ink), put(x + 1, y, ink);
    };
    switch (g) {
    case Glyph::None: break;  // a caption's face: the text is drawn over it
    case Glyph::Minus: hbar(cy, cx - r, cx + r); break;
    case Glyph::Plus:
        hbar(cy, cx - r, cx + r);
        vbar(cx, cy - r, cy + r);
        break;
    case Glyph::Left:
    case Glyph::Right:
        for (int i = 0; i <= r; ++i) {
            // Column i is 2 * i + 1 pixels high, so the tip is at i = 0. For r = 7 and cx = 15,
            // Left runs from x = 12 to 19 and Right from 18 down to 11.
            const int x = g == Glyph::Left ? cx - r / 2 + i : cx + r / 2 - i;
            for (int y = cy - i; y <= cy + i; ++y) put(x, y, ink);
        }
        break;
    case Glyph::Up:
    case Glyph::Down:
        for (int i = 0; i <= r; ++i) {
            // The same triangle turned by a quarter: the rows widen from the tip, downwards for Up
            // and upwards for Down.
            const int y = g == Glyph::Up ? cy - r / 2 + i : cy + r / 2 - i;
            for (int x = cx - i; x <= cx + i; ++x) put(x, y, ink);
        }
        break;
    case Glyph::Org:
        for (int i = -r; i <= r; ++i) put(cx + i, cy - r, ink), put(cx + i, cy + r, ink), put(cx - r, cy + i, ink),
            put(cx + r, cy + i, ink);
        break;
    case Glyph::Refresh:
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                // A ring about two pixels thick without its upper right quarter. It stays green
                // when pressed and takes the grey ink only when disabled.
                if (d <= r * r && d >= (r - 2) * (r - 2) && !(x > cx && y < cy)) put(x, y, state == 2 ? ink : 0x208040);
            }
        hbar(cy - r, cx, cx + r);
        break;
    case Glyph::Sheet:  // a new query: a sheet with its corner turned
        for (int y = cy - r - 2; y <= cy + r + 2; ++y) put(cx - r, y, ink), put(cx + r, y, ink);
        for (int x = cx - r; x <= cx + r; ++x) put(x, cy - r - 2, ink), put(x, cy + r + 2, ink);
        // Joins the right edge to the top one. With the centre 29, 15 and r = 7 it goes from 36, 9
        // to 33, 6.
        for (int i = 0; i < 4; ++i) put(cx + r - i, cy - r - 2 + 3 - i, ink);
        hbar(cy - 1, cx - r + 2, cx + r - 2);
        break;
    case Glyph::Bars:  // the timeline search: recorded stretches on rows
        hbar(cy - r, cx - 2 * r, cx);
        hbar(cy, cx - r, cx + 2 * r);
        hbar(cy + r, cx - 2 * r, cx + r);
        break;
    case Glyph::Grid:  // the thumbnail search: four small pictures
        // Each block is r + 2 wide and r high, and the steps are two larger, which leaves a gap of
        // two pixels. With r = 7 the blocks are 9 x 7 and the steps 11 and 9.
        for (int gy = 0; gy < 2; ++gy)
            for (int gx = 0; gx < 2; ++gx)
                for (int y = 0; y < r; ++y)
                    for (int x = 0; x < r + 2; ++x) put(cx - r - 2 + gx * (r + 4) + x, cy - r + gy * (r + 2) + y, ink);
        break;
    }
    return BitmapFile24(w, h, px);
}

// A bitmap button's three pictures: ids of normal, pressed, disabled.
struct FaceSpec {
    // The position counts, not the number: in some sets the pressed id is the highest, in others
    // it lies between the other two.
    UINT ids[3];
    int w, h;
    Glyph glyph;
};
// The images hold plain pointers into data. Moving a Faces keeps the inner buffers where they are,
// but the images of a copy would still point into the original.
struct Faces {
    std::vector<std::vector<unsigned char>> data;
    std::vector<Image> images;
};
Faces MakeFaces(std::initializer_list<FaceSpec> buttons) {
    Faces r;
    r.data.reserve(buttons.size() * 3);
    // Both loops go through the buttons and their three states in the same order, so a running
    // index is enough to pair picture and id: the second button's pressed face is entry 4.
    for (const FaceSpec& b : buttons)
        for (int state = 0; state < 3; ++state) r.data.push_back(ButtonFace(b.w, b.h, state, b.glyph));
    size_t i = 0;
    for (const FaceSpec& b : buttons)
        for (UINT id : b.ids) {
            r.images.push_back({id, r.data[i].data(), r.data[i].size()});
            ++i;
        }
    return r;
}

// The zoom window's buttons and the remote page's bitmap buttons.
const Faces& ZoomFaces() {
    // The static owns the pixels for as long as the resource table needs them; a temporary would
    // leave its images dangling.
    static const Faces f = MakeFaces({{{265, 267, 266}, 31, 30, Glyph::Org},
                                      {{256, 258, 257}, 31, 30, Glyph::Minus},
                                      {{253, 255, 254}, 31, 30, Glyph::Plus},
                                      {{262, 264, 263}, 31, 30, Glyph::Left},
                                      {{268, 270, 269}, 31, 30, Glyph::Right},
                                      {{250, 252, 251}, 31, 30, Glyph::Up},
                                      {{259, 261, 260}, 31, 30, Glyph::Down},
                                      {{807, 809, 808}, 31, 30, Glyph::Refresh}});
    return f;
}
const Faces& RemotePageFaces() {
    // In the first two sets the ids run downwards, with 772 normal, 771 pressed and 770 disabled,
    // while the others have normal, disabled and pressed in rising order.
    static const Faces f = MakeFaces({{{772, 771, 770}, 50, 22, Glyph::Left},
                                      {{775, 774, 773}, 50, 22, Glyph::Right},
                                      {{174, 176, 175}, 58, 30, Glyph::Sheet},
                                      {{222, 224, 223}, 58, 30, Glyph::Right},
                                      {{237, 239, 238}, 58, 30, Glyph::Bars},
                                      {{234, 236, 235}, 58, 30, Glyph::Grid},
                                      {{782, 784, 783}, 121, 22, Glyph::None}});
    return f;
}

std::vector<Image> Bitmaps() {
    // Two ids share the normal strip: the entries point at the same bytes, not at copies.
    std::vector<Image> v{{IDR_PLAYER_TOOLBAR, Normal().data(), Normal().size()},
                         {IDB_PLAYER_TOOLBAR, Normal().data(), Normal().size()},
                         {IDB_PLAYER_TOOLBAR_DISABLED, Disabled().data(), Disabled().size()}};
    v.insert(v.end(), ZoomFaces().images.begin(), ZoomFaces().images.end());
    v.insert(v.end(), RemotePageFaces().images.begin(), RemotePageFaces().images.end());
    return v;
}

const Source& ToolbarResources() {
    using namespace talplayer;
    // Built once, from data that is static as well. In the toolbar entry at the end the zeros are
    // separators, as in an MFC toolbar, and take no picture, so the seven commands match strip
    // cells 0 to 6. The order of those commands and of the drawings in ToolbarStrip must therefore
    // change together.
    static const Source s{
        {
            {kTbRefresh, "Обновить"},
            {kTbSnapshot, "Скопировать экран"},
            {kTbPrint, "Печать"},
            {kTbZoom, "Зум"},
            {kTbFullScreen, "Полный экран"},
            {kTbInstantView, "Мгновенный просмотр"},
            {kTbOriginalSize, "Исходный размер"},
        },
        {
            {IDD_PROGRESS,
             "Buffering...",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             186,
             46,
             "MS Sans Serif",
             8,
             {LText("Buffering...", 1204, 7, 7, 172, 9),
              Control("", 1203, "Static", SS_LEFT, 7, 20, 172, 14, WS_EX_STATICEDGE)}},
            {IDD_DIGITAL_ZOOM,
             "Цифровое увеличение",
             WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             252,
             214,
             "MS Sans Serif",
             8,
             {Control("", 1296, "Static", SS_LEFT, 6, 6, 240, 164, WS_EX_CLIENTEDGE),
              PushButton("Refresh", 1287, 6, 178, 21, 20, BS_OWNERDRAW),
              PushButton("-", 1288, 140, 178, 21, 20, BS_OWNERDRAW),
              Control("", 1291, "Static", SS_CENTER, 163, 178, 54, 20),
              PushButton("+", 1290, 225, 178, 21, 20, BS_OWNERDRAW),
              {"Button", 1286, "Org", WS_CHILD | BS_PUSHBUTTON | BS_OWNERDRAW, 30, 178, 21, 20},
              {"Button", 1292, "L", WS_CHILD | BS_PUSHBUTTON | BS_OWNERDRAW, 54, 178, 21, 20},
              {"Button", 1293, "R", WS_CHILD | BS_PUSHBUTTON | BS_OWNERDRAW, 78, 178, 21, 20},
              {"Button", 1294, "T", WS_CHILD | BS_PUSHBUTTON | BS_OWNERDRAW, 102, 178, 21, 20},
              {"Button", 1295, "B", WS_CHILD | BS_PUSHBUTTON | BS_OWNERDRAW, 126, 178, 21, 20}}},
        },
        {},
        {},
        {},
        Bitmaps(),
        {{IDR_PLAYER_TOOLBAR,
          24,
          24,
          {kTbRefresh, 0, kTbSnapshot, kTbPrint, kTbZoom, 0, kTbFullScreen, kTbInstantView, kTbOriginalSize}}},
    };
    return s;
}

struct Registrar {
    // Runs during static initialisation, so the resources are registered before main. Calling
    // ToolbarResources here completes its static before this object, and statics are destroyed in
    // reverse order, so the table still exists when the destructor unregisters it.
    Registrar() { Register(&ToolbarResources()); }
    ~Registrar() { Unregister(&ToolbarResources()); }
} s_registrar;

}  // namespace

// The pictures of the site tree: the state images that mark cameras on the
// wall and the images of sites, folders, devices, cameras and layouts. They
// are drawn here, once, as 16 x 16 icons on the window colour.
#include <mfc/afxwin.h>
#include <mfc/resource.h>

#include <cstdint>
#include <vector>

namespace {

using namespace zyv::res;

using Colour = uint32_t;  // 0xRRGGBB
constexpr Colour kBack = 0xFFFFFF;
constexpr Colour kInk = 0x202830;
constexpr Colour kGreen = 0x30A040;
constexpr Colour kRed = 0xD03020;
constexpr Colour kGold = 0xE0B020;
constexpr Colour kGrey = 0x8890A0;
constexpr Colour kBlue = 0x2060C0;
constexpr Colour kSky = 0x80B0E8;

// Pixels are kept row by row from the top left. Later drawing overwrites earlier, so an outline or
// a detail has to come after the fill it lies on.
class Icon16 {
public:
    Icon16() : m_px(16 * 16, kBack) {}
    // The right and lower bounds are left out, so Box(1, 5, 15, 12) fills columns 1 to 14 and rows
    // 5 to 11. Pixels off the icon are dropped, and an empty range draws nothing.
    void Box(int x0, int y0, int x1, int y1, Colour c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (x >= 0 && y >= 0 && x < 16 && y < 16) m_px[static_cast<size_t>(y * 16 + x)] = c;
    }
    // The border lies inside the bounds, so the same arguments as for Box outline that box.
    void Frame(int x0, int y0, int x1, int y1, Colour c) {
        Box(x0, y0, x1, y0 + 1, c);
        Box(x0, y1 - 1, x1, y1, c);
        Box(x0, y0, x0 + 1, y1, c);
        Box(x1 - 1, y0, x1, y1, c);
    }
    void Disc(int cx2, int cy2, int r2, Colour c) {  // centre and radius in half pixels
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // A pixel's centre sits at 2 * x + 1 half pixels, so a centre of 16 falls between
                // pixels 7 and 8. In row 7, radius 11 covers columns 3 to 12 and radius 9 columns
                // 4 to 11, which leaves Mark a dark pixel on either side.
                const int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
                if (dx * dx + dy * dy <= r2 * r2) m_px[static_cast<size_t>(y * 16 + x)] = c;
            }
    }
    // A 24-bit bottom-up BMP.
    std::vector<uint8_t> Bmp() const {
        // A row is 48 bytes, already the multiple of four that BMP demands. Another width could
        // need padding here. The whole picture takes 54 + 768 = 822 bytes.
        constexpr uint32_t row = 16 * 3, size = 54 + row * 16;
        std::vector<uint8_t> out(size, 0);
        // Writes the low byte first, as BMP wants: 822 (0x336) becomes 36 03 00 00. Header fields
        // not put stay zero, which for the compression means plain pixels.
        auto put = [&](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        };
        out[0] = 'B';
        out[1] = 'M';
        put(2, size, 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, 16, 4);
        // A positive height tells readers that the bottom row comes first, so it must agree with
        // the flip in the loop below.
        put(22, 16, 4);
        put(26, 1, 2);
        put(28, 24, 2);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const Colour c = m_px[static_cast<size_t>((15 - y) * 16 + x)];
                const size_t at = 54 + static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3;
                // BMP stores blue, green, red.
                out[at] = c & 0xFF;
                out[at + 1] = (c >> 8) & 0xFF;
                out[at + 2] = (c >> 16) & 0xFF;
            }
        return out;
    }

private:
    std::vector<Colour> m_px;
};

Icon16 Mark(Colour fill) {
    Icon16 i;
    i.Disc(16, 16, 11, kInk);
    i.Disc(16, 16, 9, fill);
    return i;
}

Icon16 Device(Colour face, Colour light) {
    Icon16 i;
    i.Box(1, 5, 15, 12, face);
    i.Frame(1, 5, 15, 12, kInk);
    i.Box(3, 8, 5, 10, light);
    i.Box(7, 8, 13, 9, kInk);
    return i;
}

Icon16 Folder(Colour face) {
    Icon16 i;
    i.Box(1, 3, 7, 5, face);
    i.Box(1, 5, 15, 13, face);
    i.Frame(1, 5, 15, 13, kInk);
    return i;
}

Icon16 Camera() {
    Icon16 i;
    i.Box(2, 5, 11, 11, kGrey);
    i.Frame(2, 5, 11, 11, kInk);
    i.Box(11, 6, 15, 10, kInk);
    // Centre (6, 8) in whole pixels. A radius of 3 half pixels takes in just the four pixels
    // around it, since the next ones give 9 + 1 > 9.
    i.Disc(12, 16, 3, kSky);
    return i;
}

Icon16 Layout() {
    Icon16 i;
    i.Box(1, 2, 15, 14, kInk);
    for (int y : {3, 8})
        for (int x : {2, 8}) i.Box(x, y, x + 5, y + 5, kSky);
    return i;
}

Icon16 Site() {
    Icon16 i;
    // The roof widens by a pixel on each side per row, from 2 pixels at y = 2 to 12 at y = 7.
    for (int y = 2; y < 8; ++y) i.Box(8 - (y - 1), y, 8 + (y - 1), y + 1, kRed);
    i.Box(3, 8, 13, 14, kGold);
    i.Frame(3, 8, 13, 14, kInk);
    i.Box(7, 10, 9, 14, kInk);
    return i;
}

// Entry i of icons describes the bytes in entry i of data, so both must grow together. A copy's
// icons would still point into the original's bytes.
struct Pictures {
    std::vector<std::vector<uint8_t>> data;
    std::vector<Image> icons;
    void Add(UINT id, const Icon16& i) {
        data.push_back(i.Bmp());
        icons.push_back({id, nullptr, 0});
    }
};

const Source& TreeImageResources() {
    static const Pictures pictures = [] {
        Pictures p;
        p.Add(229, Icon16());            // not on screen: room kept, nothing shown
        p.Add(321, Mark(kGreen));        // on screen
        p.Add(952, Mark(kGold));         // on a tile beyond the division
        p.Add(1100, Mark(kRed));         // on screen with an error
        p.Add(856, Folder(kGold));       // the devices folder
        p.Add(162, Device(kSky, kInk));  // device kinds
        p.Add(855, Device(kGrey, kSky));
        p.Add(857, Device(kGrey, kInk));
        p.Add(861, Device(kGrey, kGreen));  // connected
        p.Add(863, Device(kGrey, kRed));    // not connected
        p.Add(173, Camera());
        p.Add(862, Device(kBlue, kSky));
        p.Add(174, Layout());
        p.Add(176, Site());
        // Add leaves the pointers null, and they are set here once the list is complete. Returning
        // p keeps them good, as a moved vector hands over its buffers.
        for (size_t i = 0; i < p.icons.size(); ++i) {
            p.icons[i].data = p.data[i].data();
            p.icons[i].size = p.data[i].size();
        }
        return p;
    }();
    static const Source s{{}, {}, {}, {}, pictures.icons, {}, {}};
    return s;
}

// Registers while the program's statics are being set up. The pictures are built inside the
// function on its first call, so they are ready by then, and the registered address stays good
// afterwards.
struct Registrar {
    Registrar() { Register(&TreeImageResources()); }
} s_registrar;

}  // namespace

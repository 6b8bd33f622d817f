// The canvas the client draws its bitmap and icon resources on: a picture of
// w x h pixels (0xRRGGBB) drawn in cells of 16 units a side, so one drawing
// serves several sizes, written out as a 24-bit bitmap file or, for icons, as
// a pixmap file whose pixels of the clear colour let the background through.
#pragma once

#include <mfc/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

using Colour = uint32_t;            // 0xRRGGBB
constexpr Colour kFace = 0xC0C0C0;  // the button face the bars and panels show
// The inks the client's pictures are drawn in.
constexpr Colour kInk = 0x202830;
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kBlue = 0x2060C0;
constexpr Colour kSky = 0x80B0E8;
constexpr Colour kGreen = 0x30A040;
constexpr Colour kRed = 0xD03020;
constexpr Colour kGold = 0xE0B020;
constexpr Colour kSteel = 0x607080;
// The background of icons: what shows through them.
constexpr Colour kClear = 0xFF00FF;
// The raised and sunken edges' light and shadow.
constexpr Colour kLight = 0xE8E8E8;
constexpr Colour kShadow = 0x808080;

class Canvas {
public:
    Canvas(int w, int h, Colour back = kFace) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h, back) {}
    int Width() const { return m_w; }
    int Height() const { return m_h; }

    void Pixel(int x, int y, Colour c) {
        if (x >= 0 && y >= 0 && x < m_w && y < m_h) m_px[static_cast<size_t>(y) * m_w + x] = c;
    }
    Colour At(int x, int y) const { return m_px[static_cast<size_t>(y) * m_w + x]; }

    // Drawing in cell units: the cell at (ox, oy) of size x size pixels.
    void Cell(int ox, int size, int oy = 0) {
        m_ox = ox;
        m_oy = oy;
        m_scale = size / 16.0;
    }
    void Box(double x0, double y0, double x1, double y1, Colour c) {
        for (int y = Y(y0); y < Y(y1); ++y)
            for (int x = X(x0); x < X(x1); ++x) Pixel(x, y, c);
    }
    void Outline(double x0, double y0, double x1, double y1, Colour c) {
        const double t = 1.0 / m_scale;
        Box(x0, y0, x1, y0 + t, c);
        Box(x0, y1 - t, x1, y1, c);
        Box(x0, y0, x0 + t, y1, c);
        Box(x1 - t, y0, x1, y1, c);
    }
    void Disc(double cx, double cy, double r, Colour c) {
        for (int y = Y(cy - r) - 1; y <= Y(cy + r) + 1; ++y)
            for (int x = X(cx - r) - 1; x <= X(cx + r) + 1; ++x) {
                double ux = U(x) - cx, uy = V(y) - cy;
                if (ux * ux + uy * uy <= r * r) Pixel(x, y, c);
            }
    }
    void Ring(double cx, double cy, double r, double width, Colour c) {
        for (int y = Y(cy - r) - 1; y <= Y(cy + r) + 1; ++y)
            for (int x = X(cx - r) - 1; x <= X(cx + r) + 1; ++x) {
                double ux = U(x) - cx, uy = V(y) - cy;
                double d = std::sqrt(ux * ux + uy * uy);
                if (d <= r && d >= r - width) Pixel(x, y, c);
            }
    }
    void Line(double x0, double y0, double x1, double y1, double width, Colour c) {
        const double len = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        const int steps = std::max(1, static_cast<int>(len * m_scale * 2));
        for (int i = 0; i <= steps; ++i) {
            double t = static_cast<double>(i) / steps;
            Disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c);
        }
    }
    // A filled triangle.
    void Triangle(double ax, double ay, double bx, double by, double cx, double cy, Colour c) {
        const double x0 = std::min({ax, bx, cx}), x1 = std::max({ax, bx, cx});
        const double y0 = std::min({ay, by, cy}), y1 = std::max({ay, by, cy});
        auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
            return (qx - px) * (ry - py) - (qy - py) * (rx - px);
        };
        for (int y = Y(y0) - 1; y <= Y(y1) + 1; ++y)
            for (int x = X(x0) - 1; x <= X(x1) + 1; ++x) {
                const double u = U(x), v = V(y);
                const double d1 = side(ax, ay, bx, by, u, v), d2 = side(bx, by, cx, cy, u, v),
                             d3 = side(cx, cy, ax, ay, u, v);
                if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0)) Pixel(x, y, c);
            }
    }
    // A triangle pointing right inside the box.
    void Play(double x0, double y0, double x1, double y1, Colour c) {
        for (int y = Y(y0); y < Y(y1); ++y) {
            double uy = V(y);
            double half = (y1 - y0) / 2, mid = y0 + half;
            double reach = x0 + (x1 - x0) * (1.0 - std::abs(uy - mid) / half);
            for (int x = X(x0); x < X(reach); ++x) Pixel(x, y, c);
        }
    }

    // A copy with every colour but the face (and an icon's clear background)
    // turned to a light grey of its brightness, as a disabled button shows.
    Canvas Greyed() const {
        Canvas g = *this;
        for (Colour& c : g.m_px) {
            if (c == kFace || c == kClear) continue;
            int r = (c >> 16) & 0xFF, gr = (c >> 8) & 0xFF, b = c & 0xFF;
            int v = (r * 30 + gr * 59 + b * 11) / 100;
            v = 128 + v / 2;
            if (v == 0xC0) v = 0xC4;  // never the face itself
            c = (static_cast<Colour>(v) << 16) | (static_cast<Colour>(v) << 8) | static_cast<Colour>(v);
        }
        return g;
    }

    // The picture as a 24-bit bitmap file.
    std::vector<unsigned char> Bmp() const { return zyv::res::BitmapFile24(m_w, m_h, m_px); }

    // The picture as an icon file (an XPM pixmap, two characters a colour),
    // its pixels of the clear colour transparent.
    std::vector<unsigned char> Icon(Colour clear = kClear) const {
        std::vector<Colour> colours;
        for (Colour c : m_px)
            if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
        auto code = [&](Colour c) {
            const size_t i = static_cast<size_t>(std::find(colours.begin(), colours.end(), c) - colours.begin());
            return std::string{static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26)};
        };
        std::string x = "/* XPM */\nstatic const char* icon[] = {\n\"" + std::to_string(m_w) + " " +
                        std::to_string(m_h) + " " + std::to_string(colours.size()) + " 2\",\n";
        for (Colour c : colours) {
            char value[8];
            static const char kHex[] = "0123456789ABCDEF";
            value[0] = '#';
            for (int i = 0; i < 6; ++i) value[1 + i] = kHex[(c >> (20 - 4 * i)) & 0xF];
            value[7] = 0;
            x += "\"" + code(c) + " c " + (c == clear ? std::string("None") : std::string(value)) + "\",\n";
        }
        for (int y = 0; y < m_h; ++y) {
            x += '"';
            for (int i = 0; i < m_w; ++i) x += code(m_px[static_cast<size_t>(y) * m_w + i]);
            x += y + 1 < m_h ? "\",\n" : "\"};\n";
        }
        return std::vector<unsigned char>(x.begin(), x.end());
    }

private:
    int X(double u) const { return m_ox + static_cast<int>(std::lround(u * m_scale)); }
    int Y(double u) const { return m_oy + static_cast<int>(std::lround(u * m_scale)); }
    double U(int x) const { return (x + 0.5 - m_ox) / m_scale; }
    double V(int y) const { return (y + 0.5 - m_oy) / m_scale; }

    int m_w, m_h;
    std::vector<Colour> m_px;
    int m_ox = 0, m_oy = 0;
    double m_scale = 1;
};

// Pictures kept for a resource source: Add each bitmap and AddIcon each
// icon, then Finish once.
struct PictureSet {
    std::vector<std::vector<unsigned char>> data, iconData;
    std::vector<zyv::res::Image> bitmaps, icons;
    void Add(UINT id, const Canvas& c) {
        data.push_back(c.Bmp());
        bitmaps.push_back({id, nullptr, 0});
    }
    void AddIcon(UINT id, const Canvas& c) {
        iconData.push_back(c.Icon());
        icons.push_back({id, nullptr, 0});
    }
    void Finish() {
        for (size_t i = 0; i < bitmaps.size(); ++i) {
            bitmaps[i].data = data[i].data();
            bitmaps[i].size = data[i].size();
        }
        for (size_t i = 0; i < icons.size(); ++i) {
            icons[i].data = iconData[i].data();
            icons[i].size = iconData[i].size();
        }
    }
};

// Registers, for the program's life, a resource source of the bitmaps and
// icons that add(set) puts in a set (once per call site: each lambda has its
// own set).
template <class Add>
void RegisterPictures(Add add) {
    static PictureSet set;
    static zyv::res::Source source;
    add(set);
    set.Finish();
    source.bitmaps = set.bitmaps;
    source.icons = set.icons;
    zyv::res::Register(&source);
}

}  // namespace pictures

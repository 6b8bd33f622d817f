// The pictures of the alarm rules' windows, drawn here once as 16 x 16
// icons on the window colour: the group image of the event tree, each event
// kind's image and its marked twin (the same picture with a red alarm badge:
// the signal is processed as an alarm). The device images of the tree are
// the site tree's (the same resources). The drawn ones are kept under ids of
// this folder's own, so that no other window that loads an icon of the
// original numbers for a picture of its own gets these.
#include <alarmconsole/DialogAlarmManager.h>

#include <mfc/resource.h>

#include <cstdint>
#include <vector>

namespace {

using namespace zyv::res;

// The ids of the drawn pictures: this base plus the image's index.
constexpr UINT kDrawnIconBase = 32240;

using Colour = uint32_t;  // 0xRRGGBB
constexpr Colour kBack = 0xFFFFFF, kInk = 0x202830, kRed = 0xD02818, kWhite = 0xFFFFFF;

class Picture {
public:
    Picture() : m_px(16 * 16, kBack) {}
    void Box(int x0, int y0, int x1, int y1, Colour c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (x >= 0 && y >= 0 && x < 16 && y < 16) m_px[static_cast<size_t>(y * 16 + x)] = c;
    }
    void Disc(int cx2, int cy2, int r2, Colour c) {  // centre and radius in half pixels
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
                if (dx * dx + dy * dy <= r2 * r2) m_px[static_cast<size_t>(y * 16 + x)] = c;
            }
    }
    std::vector<unsigned char> File() const { return BitmapFile24(16, 16, m_px); }

private:
    std::vector<Colour> m_px;
};

// Event kind k (0 to 32): a tile of its own colour with 1 to 4 white marks.
Picture EventPicture(int k, bool marked) {
    static const Colour palette[8] = {0x2F6FC0, 0x3A9A4A, 0xC08A20, 0x7A4AB0,
                                      0x1E8F94, 0xB04A6A, 0x5A6A7A, 0x8A6A3A};
    Picture p;
    const Colour face = palette[k % 8];
    p.Box(1, 2, 13, 14, kInk);
    p.Box(2, 3, 12, 13, face);
    const int marks = 1 + (k / 8) % 4;
    for (int i = 0; i < marks; ++i) p.Box(4 + 2 * i, 6, 5 + 2 * i, 10, kWhite);
    if (marked) {
        p.Disc(25, 7, 7, kInk);
        p.Disc(25, 7, 5, kRed);
    }
    return p;
}

Picture GroupPicture() {
    Picture p;
    p.Box(1, 3, 7, 5, 0xE0B020);
    p.Box(1, 5, 15, 13, 0xE0B020);
    p.Box(3, 7, 13, 8, kInk);
    p.Box(3, 10, 13, 11, kInk);
    return p;
}

struct Pictures {
    std::vector<std::vector<unsigned char>> data;
    std::vector<Image> icons;
    void Add(UINT id, const Picture& p) {
        data.push_back(p.File());
        icons.push_back({id, nullptr, 0});
    }
};

const Source& Resources() {
    static const Pictures pictures = [] {
        Pictures p;
        p.Add(kDrawnIconBase + 5, GroupPicture());
        for (int k = 0; k < 33; ++k) {
            p.Add(kDrawnIconBase + 6 + 2 * k, EventPicture(k, false));
            p.Add(kDrawnIconBase + 7 + 2 * k, EventPicture(k, true));
        }
        for (size_t i = 0; i < p.icons.size(); ++i) {
            p.icons[i].data = p.data[i].data();
            p.icons[i].size = p.data[i].size();
        }
        return p;
    }();
    static const Source s{{}, {}, {}, {}, pictures.icons, {}, {}};
    return s;
}

struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;

}  // namespace

HICON LoadEventTreeIcon(int nIndex) {
    if (nIndex < 0 || nIndex >= 72) return nullptr;
    const UINT id = nIndex < 5 ? kEventTreeIcons[nIndex] : kDrawnIconBase + static_cast<UINT>(nIndex);
    return ::LoadIcon(nullptr, MAKEINTRESOURCE(id));
}

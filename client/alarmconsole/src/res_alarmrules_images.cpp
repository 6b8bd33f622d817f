// The group image of the alarm rules' event tree, drawn here once as a
// 16 x 16 icon on the window colour, kept under an id of this folder's own
// (the tree's own number is the options sheet's page icon). The tree's
// device images are the site tree's, and its event images are the event
// lists' icons: each kind greyed, and in colour when the signal is processed
// as an alarm (the same resources).
#include <alarmconsole/DialogAlarmManager.h>

#include <mfc/resource.h>

#include <cstdint>
#include <vector>

namespace {

using namespace zyv::res;

// The id of the drawn group picture.
constexpr UINT kGroupIcon = 32245;
constexpr int kGroupIndex = 5;

using Colour = uint32_t;  // 0xRRGGBB
constexpr Colour kBack = 0xFFFFFF, kInk = 0x202830, kGold = 0xE0B020;

std::vector<unsigned char> GroupPicture() {
    std::vector<Colour> px(16 * 16, kBack);
    auto box = [&](int x0, int y0, int x1, int y1, Colour c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) px[static_cast<size_t>(y * 16 + x)] = c;
    };
    box(1, 3, 7, 5, kGold);
    box(1, 5, 15, 13, kGold);
    box(3, 7, 13, 8, kInk);
    box(3, 10, 13, 11, kInk);
    return BitmapFile24(16, 16, px);
}

const Source& Resources() {
    static const std::vector<unsigned char> group = GroupPicture();
    static const Source s{{}, {}, {}, {}, {{kGroupIcon, group.data(), group.size()}}, {}, {}};
    return s;
}

struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;

}  // namespace

HICON LoadEventTreeIcon(int nIndex) {
    if (nIndex < 0 || nIndex >= 72) return nullptr;
    const UINT id = nIndex == kGroupIndex ? kGroupIcon : kEventTreeIcons[nIndex];
    return ::LoadIcon(nullptr, MAKEINTRESOURCE(id));
}

// Pictures the admin dialogs draw for their resources.
#include "AdminPictures.h"

#include <mfc/resource.h>

namespace admin {

// The check states of the permission tree (16 x 16): an empty box, a grey
// tick (mixed) and a black tick (granted).
std::vector<unsigned char> CheckPicture(uint32_t tick) {
    using zyv::res::BitmapFile24;
    const int n = 16;
    std::vector<uint32_t> px(static_cast<size_t>(n * n), 0xFFFFFF);
    auto put = [&](int x, int y, uint32_t c) { px[static_cast<size_t>(y * n + x)] = c; };
    for (int i = 2; i < 14; ++i) {
        put(i, 2, 0x404040);
        put(i, 13, 0x404040);
        put(2, i, 0x404040);
        put(13, i, 0x404040);
    }
    if (tick)
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) put(4 + k, 7 + k + i - 1 + 1, tick);
            for (int k = 0; k < 5; ++k) put(7 + k, 9 - k + i - 1, tick);
        }
    return BitmapFile24(n, n, px);
}

}  // namespace admin

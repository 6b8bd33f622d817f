// Pictures the admin dialogs draw for their resources.
#pragma once

#include <cstdint>
#include <vector>

namespace admin {

// A 16 x 16 check box as a bitmap file: the empty box, or the box with a
// tick of the colour (0xRRGGBB) when tick is not 0.
std::vector<unsigned char> CheckPicture(uint32_t tick);

}  // namespace admin

// The ten-minute slots the pop-up still folders are named by.
#pragma once

#include <cstdint>

// The first minute (0, 10, 20, 30, 40 or 50) of the ten-minute slot that the
// local time of t falls in; 0 when t cannot be converted.
int GetTenMinuteSlot(int64_t t);

// What the kernel-object tests share.
#pragma once

#include "win/windows.h"

// The bound for waits that must succeed, generous for a loaded machine.
inline constexpr DWORD kLong = 30000;

// A test's click that goes where the operator's goes.
#pragma once

#include <win/types.h>

namespace zyv {

// A click at a point of the window's client area that goes where a real one
// goes: to whichever of the window's children the toolkit finds on top at
// that point (the window itself where none lies).
bool ClickAtPoint(HWND hwnd, int x, int y);

}  // namespace zyv

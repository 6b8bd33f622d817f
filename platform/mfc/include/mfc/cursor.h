// Cursors: the system's shapes (IDC_ARROW, IDC_SIZEALL ...) and the
// program's own (its cursor resources, by id). SetCursor makes
// the shape the one shown over the program's windows (a null cursor or the
// arrow gives the default back) and returns the previous one; GetCursor the
// one last set (the arrow at first).
#pragma once

#include <mfc/resource.h>
#include <mfc/winuser.h>

HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName);
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();

namespace zyv::res {
// A cursor of the program's resources: cursor id shows the picture of the
// program's icon pictureIcon with its hot spot at hotSpot (pixels from the
// picture's top left). LoadCursor with any instance handle and a cursor id
// no system shape has gives it; a cursor whose icon is missing is none.
void RegisterCursor(UINT id, UINT pictureIcon, POINT hotSpot);
}  // namespace zyv::res

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)

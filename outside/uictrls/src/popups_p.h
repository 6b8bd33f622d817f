// Helpers of the library's pop-up windows (splash, notifier) and of its
// image-using bars and menus.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/gdi.h>
#include <mfc/resource.h>

#include <vector>

namespace zyv::uictrls {
// A bitmap of the resource sources (null when there is none); the caller
// deletes it.
HBITMAP LoadBitmapResource(UINT id);
CSize BitmapSize(HBITMAP h);
// Draws the bitmap at (x, y) of the context.
void DrawBitmap(CDC* dc, HBITMAP h, int x, int y);
// Cuts the pixels of the colour out of the window's shape (CLR_INVALID: the
// whole window stays).
void ShapeWindowByColour(HWND h, HBITMAP bitmap, COLORREF transparent);
// A font of the face, size in tenths of a point and style bits (1 bold,
// 2 italic, 4 underline).
BOOL CreateStyledFont(CFont& font, LPCTSTR face, int size, int style);
// The toolbar resource's button ids (0 for a separator) and its image strip
// (the bitmap of the same id; the caller deletes it), each image cell
// *cell pixels. Null when the toolbar or its bitmap is missing.
HBITMAP LoadToolBarResource(UINT id, std::vector<UINT>* ids, CSize* cell);
// The top-level window as a tool window that stays on top without taking
// the focus from the operator's window.
void MakeToolPopup(HWND h);
// The window gets WM_MOUSELEAVE whenever the mouse leaves it.
void SendMouseLeave(HWND h);
}  // namespace zyv::uictrls

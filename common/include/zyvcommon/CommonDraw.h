// Drawing helpers: single-line text fitted to a rectangle, a percentage bar
// and outlined text.
#pragma once

#include "mfc/afxwin.h"

namespace CommonDraw {

// The font's description, shrunk point by point until measureText fits rect
// on one line (text takes no part). Stops at 1 point when nothing smaller fits.
LOGFONT AdjustFontInRect(CDC* pDC, CFont* pFont, CRect rect, CString text, CString measureText);
// text on one line in rect, in the fitted font, transparent, in color.
void DrawTextA(CDC* pDC, CFont* pFont, CRect rect, CString text, CString measureText, DWORD color, UINT format);
void DrawPercentProgress(CDC* pDC, CFont* pFont, CRect rect, int percent, CString text, BOOL border,
                         COLORREF remainColor, COLORREF doneColor, COLORREF textColor, COLORREF borderColor);
// text as an outlined, filled shape (the outline a tenth of the font's size).
void DrawOutlineText(CDC* pDC, CFont* pFont, CRect rect, CString text, COLORREF fillColor, COLORREF outlineColor);

}  // namespace CommonDraw

/*
 * Draws text fitted to a rectangle, a percent bar with a caption, and outlined text.
 * DrawPercentProgress passes its caption to DrawTextA, which gets a fitted font description from
 * AdjustFontInRect; DrawOutlineText keeps the font at its given size. The fonts, pens and brushes
 * made here are locals, so the previous objects have to be selected back into the device context
 * before a function ends.
 */
#include "zyvcommon/CommonDraw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace CommonDraw {

namespace {
// The description of the font to fit: the given one, else the context's.
LOGFONT DescriptionOf(CDC* dc, CFont* font) {
    LOGFONT lf{};
    if (font && font->GetLogFont(&lf)) return lf;
    if (dc && dc->GetCurrentFont() && dc->GetCurrentFont()->GetLogFont(&lf)) return lf;
    CFont def;
    // The size is in tenths of a point, so 80 is 8 points.
    def.CreatePointFont(80, "MS Sans Serif");
    def.GetLogFont(&lf);
    return lf;
}
}  // namespace

// Scales the font by the measured size of measureText, then steps down until the real extent fits.
// An empty text or rectangle leaves the description unscaled.
LOGFONT AdjustFontInRect(CDC* pDC, CFont* pFont, CRect rect, CString, CString measureText) {
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    LOGFONT lf = DescriptionOf(pDC, pFont);
    CFont start;
    start.CreateFontIndirect(&lf);
    CFont* old = mem.SelectObject(&start);
    CSize size = mem.GetTextExtent(measureText);
    // At least 1, because dpi is a divisor below.
    int dpi = std::max(mem.GetDeviceCaps(LOGPIXELSY), 1);
    if (size.cx > 0 && size.cy > 0 && rect.Width() > 0 && rect.Height() > 0) {
        LONG h = std::abs(lf.lfHeight);
        // A height of 0 asks for the default size and would make both scaled heights 0.
        if (h == 0) h = 11;
        LONG byW = static_cast<LONG>(static_cast<long long>(h) * rect.Width() / size.cx);
        LONG byH = static_cast<LONG>(static_cast<long long>(h) * rect.Height() / size.cy);
        // The tighter direction decides. Height 20 with a 200 x 20 text in a 100 x 40 rectangle
        // gives 10 by width and 40 by height, so -10 is used; the negative sign asks for character
        // height, not cell height.
        lf.lfHeight = -std::max<LONG>(std::min(byW, byH), 1);
        const LONG onePoint = -std::max<LONG>((dpi + 36) / 72, 1);
        while (lf.lfHeight != 0) {
            CFont f;
            f.CreateFontIndirect(&lf);
            mem.SelectObject(&f);
            CSize s = mem.GetTextExtent(measureText);
            // A font must not be deleted while it is selected, so the start font goes back first.
            mem.SelectObject(&start);
            f.DeleteObject();
            if (s.cx <= rect.Width() && s.cy <= rect.Height()) break;
            // One point smaller; a text that does not fit even at one point
            // gets the one-point font.
            LONG points = -lf.lfHeight * 72 / dpi - 1;
            if (points < 1) {
                lf.lfHeight = onePoint;
                break;
            }
            // At 96 dpi, height 10 is 7 points after rounding down; one less is 6, which gives
            // height 8.
            lf.lfHeight = -static_cast<LONG>(points * dpi / 72);
            if (lf.lfHeight == 0) lf.lfHeight = onePoint;
        }
    }
    // Frees the start font from the context before its destructor deletes it.
    mem.SelectObject(old);
    mem.DeleteDC();
    return lf;
}

void DrawTextA(CDC* pDC, CFont* pFont, CRect rect, CString text, CString measureText, DWORD color, UINT format) {
    if (!pDC) return;
    LOGFONT lf = AdjustFontInRect(pDC, pFont, rect, text, measureText);
    CFont fitted;
    fitted.CreateFontIndirect(&lf);
    CFont* old = pDC->SelectObject(&fitted);
    int oldMode = pDC->SetBkMode(TRANSPARENT);
    COLORREF oldColor = pDC->SetTextColor(color);
    // Vertical alignment flags such as DT_VCENTER work only together with DT_SINGLELINE.
    pDC->DrawText(text, &rect, format | DT_SINGLELINE);
    pDC->SetTextColor(oldColor);
    pDC->SetBkMode(oldMode);
    if (old) pDC->SelectObject(old);
    else pDC->SelectObject(pFont);
}

void DrawPercentProgress(CDC* pDC, CFont* pFont, CRect rect, int percent, CString text, BOOL border,
                         COLORREF remainColor, COLORREF doneColor, COLORREF textColor, COLORREF borderColor) {
    if (!pDC) return;
    if (border) {
        // Fills the whole rectangle; the bar drawn over it, one pixel smaller on each side, leaves
        // the border visible.
        pDC->FillSolidRect(&rect, borderColor);
        rect.DeflateRect(1, 1);
    }
    int split = rect.left + (rect.right - rect.left) * percent / 100;
    // From 10 to 210, 25 percent splits at 60. A percent below 0 or above 100 is held at the
    // edges.
    split = std::clamp(split, static_cast<int>(rect.left), static_cast<int>(rect.right));
    CRect done(rect.left, rect.top, split, rect.bottom);
    CRect remain(split, rect.top, rect.right, rect.bottom);
    if (done.Width() > 0) pDC->FillSolidRect(&done, doneColor);
    if (remain.Width() > 0) pDC->FillSolidRect(&remain, remainColor);
    CRect textRect = rect;
    textRect.DeflateRect(2, 2);
    if (textRect.Width() <= 0 || textRect.Height() <= 0 || text.IsEmpty()) return;
    DrawTextA(pDC, pFont, textRect, text, text, textColor, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void DrawOutlineText(CDC* pDC, CFont* pFont, CRect rect, CString text, COLORREF fillColor, COLORREF outlineColor) {
    if (!pDC) return;
    LOGFONT lf = DescriptionOf(pDC, pFont);
    CFont font;
    font.CreateFontIndirect(&lf);
    int size = std::abs(lf.lfHeight);
    // The outline is about a tenth of the font height and at least 1: height 20 gives 25 / 10 = 2.
    CPen pen(PS_SOLID, std::max(1, (size + 5) / 10), outlineColor);
    CBrush brush(fillColor);
    CFont* oldFont = pDC->SelectObject(&font);
    CPen* oldPen = pDC->SelectObject(&pen);
    CBrush* oldBrush = pDC->SelectObject(&brush);
    // Between BeginPath and EndPath the text is recorded as outlines instead of being drawn;
    // StrokeAndFillPath then uses the selected pen and brush.
    pDC->BeginPath();
    pDC->DrawText(text, &rect, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    pDC->EndPath();
    pDC->StrokeAndFillPath();
    if (oldBrush) pDC->SelectObject(oldBrush);
    if (oldPen) pDC->SelectObject(oldPen);
    if (oldFont) pDC->SelectObject(oldFont);
}

}  // namespace CommonDraw

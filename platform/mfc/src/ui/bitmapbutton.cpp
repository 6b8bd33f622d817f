/*
 * Paints a button from up to four bitmaps, for the normal, selected, focused and disabled states.
 * LoadBitmaps must succeed with the normal one first; until then SizeToContent and DrawItem do
 * nothing.
 */
#include "mfc/bitmapbutton.h"

#include "mfc/app.h"

namespace {
// Loads one picture into b (emptied first); true when none was asked for.
bool LoadPicture(CBitmap& b, UINT id) {
    b.DeleteObject();
    // An empty bitmap makes DrawItem fall back to the normal picture.
    if (!id) return true;
    HBITMAP h = ::LoadBitmap(nullptr, MAKEINTRESOURCE(id));
    return h && b.Attach(reinterpret_cast<HGDIOBJ>(h));
}
}  // namespace

BOOL CBitmapButton::LoadBitmaps(UINT nNormal, UINT nSel, UINT nFocus, UINT nDisabled) {
    m_nBitmapIDs[0] = nNormal;
    m_nBitmapIDs[1] = nSel;
    m_nBitmapIDs[2] = nFocus;
    m_nBitmapIDs[3] = nDisabled;
    if (!nNormal || !LoadPicture(m_bitmap, nNormal)) {
        // Without a normal picture all four are emptied, so no old ones remain.
        for (CBitmap* b : {&m_bitmap, &m_bitmapSel, &m_bitmapFocus, &m_bitmapDisabled}) b->DeleteObject();
        return FALSE;
    }
    bool all = LoadPicture(m_bitmapSel, nSel);
    // The call stands before && all so that it runs even after an earlier failure.
    all = LoadPicture(m_bitmapFocus, nFocus) && all;
    all = LoadPicture(m_bitmapDisabled, nDisabled) && all;
    if (m_hWnd) Invalidate(FALSE);
    return all ? TRUE : FALSE;
}

void CBitmapButton::SizeToContent() {
    int w = 0, h = 0;
    if (!m_hWnd || !m_bitmap.m_hObject || !zyv::ImageSize(m_bitmap.m_hObject, &w, &h)) return;
    SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    if (!lpDIS || !m_bitmap.m_hObject) return;
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    if (!pDC) return;
    CBitmap* picture = &m_bitmap;
    const UINT state = lpDIS->itemState;
    // Selected wins over focused, and focused over disabled.
    if ((state & ODS_SELECTED) && m_bitmapSel.m_hObject) picture = &m_bitmapSel;
    else if ((state & ODS_FOCUS) && m_bitmapFocus.m_hObject) picture = &m_bitmapFocus;
    else if ((state & ODS_DISABLED) && m_bitmapDisabled.m_hObject) picture = &m_bitmapDisabled;
    CDC memory;
    if (!memory.CreateCompatibleDC(pDC)) return;
    CBitmap* old = memory.SelectObject(picture);
    const RECT& r = lpDIS->rcItem;
    pDC->BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &memory, 0, 0, SRCCOPY);
    // The old bitmap goes back in before the context ends, releasing the picture for the next
    // drawing.
    memory.SelectObject(old);
}

#include <playershell/ImageButton.h>

#include <mfc/app.h>
#include <mfc/paint.h>
#include <mfc/resource.h>

int talplayer::ImageButtonImage(int imageCount, bool disabled, bool selected) {
    if (disabled) return imageCount == 3 ? 2 : 0;
    if (selected) return imageCount >= 2 ? 1 : 0;
    return 0;
}

void CImageButton::LoadImages(UINT first, UINT second, UINT third) {
    m_images.DeleteImageList();
    m_bImages = FALSE;
    CBitmap bitmap;
    HBITMAP h = ::LoadBitmap(nullptr, MAKEINTRESOURCE(first));
    if (!h || !bitmap.Attach(ToGdiObj(h))) return;
    int w = 0, hh = 0;
    if (!zyv::ImageSize(bitmap.m_hObject, &w, &hh) || !m_images.Create(w, hh, ILC_COLOR24, 1, 2)) return;
    m_size = SIZE{w, hh};
    m_images.Add(static_cast<HBITMAP>(bitmap), CLR_NONE);
    for (UINT id : {second, third}) {
        if (!id) continue;
        CBitmap more;
        if (HBITMAP m = ::LoadBitmap(nullptr, MAKEINTRESOURCE(id)); m && more.Attach(ToGdiObj(m)))
            m_images.Add(static_cast<HBITMAP>(more), CLR_NONE);
    }
    m_bImages = TRUE;
    if (m_hWnd) Invalidate(FALSE);
}

void CImageButton::SetText(const CString& text) {
    m_strText = text;
    if (!m_hWnd) return;
    SetWindowText(text);
    Invalidate(FALSE);
}

void CImageButton::SetTextColors(COLORREF normal, COLORREF disabled) {
    m_crNormal = normal;
    m_crDisabled = disabled;
    if (m_hWnd) Invalidate(FALSE);
}

void CImageButton::SetTextFont(LPCTSTR face, int height) {
    m_font.DeleteObject();
    m_font.Attach(ToGdiObj(::CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face)));
}

void CImageButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    if (!lpDIS) return;
    CDC* dc = CDC::FromHandle(lpDIS->hDC);
    if (!dc) return;
    CRect r = lpDIS->rcItem;
    if (m_bImages) {
        // The button takes its pictures' size, over its siblings.
        CRect now;
        GetWindowRect(&now);
        if (now.Width() != m_size.cx || now.Height() != m_size.cy)
            SetWindowPos(nullptr, 0, 0, m_size.cx, m_size.cy, SWP_NOMOVE | SWP_NOACTIVATE);  // at the top
        r = CRect(0, 0, m_size.cx, m_size.cy);
    }
    // A pushed button's frame under the picture.
    dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
    dc->DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
    const bool disabled = (lpDIS->itemState & ODS_DISABLED) != 0;
    const bool selected = (lpDIS->itemState & ODS_SELECTED) != 0;
    const int image = talplayer::ImageButtonImage(m_images.GetImageCount(), disabled, selected);
    if (m_bImages)
        ImageList_Draw(m_images, image, lpDIS->hDC, r.left, r.top, ILD_NORMAL);
    if (m_strText.IsEmpty()) return;
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->SetTextColor(disabled ? m_crDisabled : m_crNormal);
    CFont* oldFont = m_font.m_hObject ? dc->SelectObject(&m_font) : nullptr;
    if (m_textAt.x == -1 || m_textAt.y == -1) dc->DrawText(m_strText, &r, m_nFormat);
    else dc->TextOut(m_textAt.x, m_textAt.y, m_strText, m_strText.GetLength());
    if (oldFont) dc->SelectObject(oldFont);
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
}

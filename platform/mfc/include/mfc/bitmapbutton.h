// The owner-drawn button with up to four pictures (normal, selected, focus,
// disabled), each a bitmap resource of the program. The button must carry
// BS_OWNERDRAW: each paint draws the picture of its state over the whole
// button (selected while pressed, else focus while focused, else disabled
// while disabled, each falling back to the normal picture when not given).
#pragma once

#include <mfc/controls.h>
#include <mfc/gdi.h>
#include <mfc/resource.h>

class CBitmapButton : public CButton {
public:
    // Replaces the pictures with the given bitmap resources (0 for none) and
    // repaints. FALSE when the normal picture is not among the resources, or
    // when a picture asked for is missing (the others are kept), as the class
    // library answers.
    BOOL LoadBitmaps(UINT nIDBitmapResource, UINT nIDBitmapResourceSel = 0, UINT nIDBitmapResourceFocus = 0,
                     UINT nIDBitmapResourceDisabled = 0);
    // Sizes the button to its normal picture; nothing without one.
    void SizeToContent();
    // The resource ids of the pictures as last loaded (0 = none).
    UINT GetBitmapID(int nWhich) const { return nWhich >= 0 && nWhich < 4 ? m_nBitmapIDs[nWhich] : 0; }

    void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

    CBitmap m_bitmap;  // normal
    CBitmap m_bitmapSel;
    CBitmap m_bitmapFocus;
    CBitmap m_bitmapDisabled;

private:
    UINT m_nBitmapIDs[4] = {0, 0, 0, 0};
};

// The player's owner-drawn image button: up to three pictures (normal,
// pressed, disabled) of the first picture's size under a caption in its own
// font and colours. The button control must carry BS_OWNERDRAW.
#pragma once

#include <mfc/controls.h>
#include <mfc/gdi.h>
#include <mfc/listctrl.h>

namespace talplayer {

// Which of the button's images a state shows: the disabled picture (2) only
// when the list holds all three, the pressed one (1) when it holds two or
// more, else the normal one (0).
int ImageButtonImage(int imageCount, bool disabled, bool selected);

}  // namespace talplayer

class CImageButton : public CButton {
public:
    // Loads the bitmap resources (second and third 0 for none) into a new
    // image list of the first one's size; nothing when the first is missing.
    void LoadImages(UINT first, UINT second, UINT third);
    BOOL HasImages() const { return m_bImages; }
    int GetImageCount() const { return m_images.GetImageCount(); }
    SIZE GetBitmapSize() const { return m_size; }
    // The caption, also the window's text; repainted.
    void SetText(const CString& text);
    const CString& GetText() const { return m_strText; }
    void SetTextColors(COLORREF normal, COLORREF disabled);
    COLORREF GetTextColor(bool disabled) const { return disabled ? m_crDisabled : m_crNormal; }
    // A font of the face and height, normal weight.
    void SetTextFont(LPCTSTR face, int height);

    void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

private:
    CImageList m_images;
    BOOL m_bImages = FALSE;
    SIZE m_size{0, 0};
    CString m_strText;
    COLORREF m_crNormal = 0xFFFFFF;
    COLORREF m_crDisabled = 0xFFFFFF;
    POINT m_textAt{-1, -1};
    UINT m_nFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    CFont m_font;
};

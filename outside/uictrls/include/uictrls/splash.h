// The splash window shown while a program starts: a bitmap (its transparent
// colour cut away) with up to three lines of text drawn over it, each in its
// own rectangle and colour. The first line is the one SetText changes (the
// progress text); the other two share the second text format.
#pragma once

#include <mfc/afxwin.h>

#define CSS_FADEIN 0x0001
#define CSS_FADEOUT 0x0002
#define CSS_FADE (CSS_FADEIN | CSS_FADEOUT)
#define CSS_SHADOW 0x0004
#define CSS_CENTERSCREEN 0x0008
#define CSS_CENTERAPP 0x0010
#define CSS_HIDEONCLICK 0x0020

#define CSS_TEXT_NORMAL 0x0000
#define CSS_TEXT_BOLD 0x0001
#define CSS_TEXT_ITALIC 0x0002
#define CSS_TEXT_UNDERLINE 0x0004

class CSplashScreenEx : public CWnd {
    DECLARE_DYNAMIC(CSplashScreenEx)
public:
    CSplashScreenEx();
    ~CSplashScreenEx() override;

    // The window (not shown yet) with its three texts; with a time-out
    // (milliseconds, 0 none) it hides itself that long after Show.
    BOOL Create(CWnd* pWndParent, LPCTSTR szText = nullptr, LPCTSTR szText2 = nullptr, LPCTSTR szText3 = nullptr,
                DWORD dwTimeout = 0, DWORD dwStyle = CSS_CENTERSCREEN);
    // The picture; red, green and blue name its transparent colour (-1: none).
    BOOL SetBitmap(UINT nBitmapID, short red = -1, short green = -1, short blue = -1);
    // Font face, size in tenths of a point and CSS_TEXT_ style.
    void SetTextFont(LPCTSTR szFont, int nSize, int nStyle = CSS_TEXT_NORMAL);
    void SetTextRect(const CRect& rcText, const CRect& rcText2, const CRect& rcText3);
    void SetTextColor(COLORREF crText, COLORREF crText2, COLORREF crText3);
    // DrawText formats: the first text's, and the other two's.
    void SetTextFormat(UINT uTextFormat, UINT uTextFormat2);
    void SetText(LPCTSTR szText);
    void Show();
    void Hide();

    CString GetText(int nIndex) const;
    CSize GetBitmapSize() const { return m_szBitmap; }
    BOOL IsShown() const { return m_hWnd && IsWindowVisible(); }
    // Where a text is drawn: its rectangle made upright (a rectangle given
    // with its bottom above its top still shows its line).
    CRect GetDrawRect(int nIndex) const;

protected:
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void ApplyMask();
    void Place();

    CWnd* m_pParent = nullptr;
    DWORD m_dwStyle = 0;
    DWORD m_dwTimeout = 0;
    HBITMAP m_hBitmap = nullptr;
    CSize m_szBitmap;
    COLORREF m_crTransparent = CLR_INVALID;
    CString m_text[3];
    CRect m_rcText[3];
    COLORREF m_crText[3] = {0, 0, 0};
    UINT m_uFormat[3] = {0, 0, 0};
    CFont m_font;
};

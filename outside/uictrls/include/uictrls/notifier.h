// The pop-up notifier: a short text shown at the corner of the desktop.
//
// When the desktop session has a notification service, Show hands the text
// to it (the service draws the notice and tells when the operator clicked
// it); otherwise the notifier's own window rises from the bottom right of
// the work area over dwTimeToShow, stays dwTimeToStay (longer while the
// mouse is over it) and goes down again over dwTimeToHide. The window
// paints its skin bitmap with the text in the text rectangle; the text
// under the mouse takes the selected font style and colour. A click on the
// text (or on the desktop's notice) posts WM_TASKBARNOTIFIERCLICKED to the
// parent window.
//
// Show and Hide may be called from any thread; the notifier does the work
// on its window's thread.
#pragma once

#include <mfc/afxwin.h>

#include <memory>

#define WM_TASKBARNOTIFIERCLICKED (WM_USER + 123)
#ifndef WM_MOUSELEAVE
#define WM_MOUSELEAVE 0x02A3
#endif

#define TN_TEXT_NORMAL 0x0000
#define TN_TEXT_BOLD 0x0001
#define TN_TEXT_ITALIC 0x0002
#define TN_TEXT_UNDERLINE 0x0004

class CTaskbarNotifier : public CWnd {
    DECLARE_DYNAMIC(CTaskbarNotifier)
public:
    // The animation's timers: rising, staying, going down.
    enum : UINT_PTR { IDT_HIDDEN = 0, IDT_APPEARING = 1, IDT_WAITING = 2, IDT_DISAPPEARING = 3 };
    enum State { Hidden = 0, Appearing, Waiting, Disappearing };

    CTaskbarNotifier();
    ~CTaskbarNotifier() override;

    // The notifier's window (hidden) with the parent that hears of clicks;
    // 0 on failure.
    int Create(CWnd* pWndParent);
    // The skin; red, green and blue name its transparent colour (-1: none).
    BOOL SetSkin(UINT nBitmapID, short red = -1, short green = -1, short blue = -1);
    // Face, size in tenths of a point, and TN_TEXT_ styles of the text
    // normally and under the mouse.
    void SetTextFont(LPCTSTR szFont, int nSize, int nNormalStyle, int nSelectedStyle);
    void SetTextColor(COLORREF crNormalTextColor, COLORREF crSelectedTextColor);
    void SetTextRect(RECT rcText);
    void SetTextFormat(UINT uTextFormat);
    // Shows the text: times in milliseconds, nIncrement the pixels the
    // window moves per step.
    void Show(LPCTSTR szCaption, DWORD dwTimeToShow = 500, DWORD dwTimeToStay = 3000, DWORD dwTimeToHide = 500,
              int nIncrement = 1);
    void Hide();

    // Whether notices go to the desktop's notification service (FALSE
    // turns it off: the own window is used).
    static void UseDesktopNotifications(BOOL bUse);
    BOOL IsOnDesktopService() const;

    State GetState() const { return m_state; }
    CString GetText() const { return m_text; }
    // The part of the skin's height the window shows now.
    int GetShownHeight() const { return m_shownHeight; }
    BOOL IsTextSelected() const { return m_bSelected; }

    int m_nSkinWidth = 0;
    int m_nSkinHeight = 0;

    struct Desktop;

protected:
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
    afx_msg LRESULT OnShowRequest(WPARAM, LPARAM);
    afx_msg LRESULT OnHideRequest(WPARAM, LPARAM);
    afx_msg LRESULT OnDesktopClicked(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    struct Request;
    void StartShow(const Request& r);
    void StopAll();
    void PlaceAt(int shownHeight);
    CRect WorkArea() const;
    UINT StepInterval(DWORD total) const;

    CWnd* m_pWndParent = nullptr;
    HBITMAP m_hSkin = nullptr;
    COLORREF m_crTransparent = CLR_INVALID;
    CFont m_fontNormal, m_fontSelected;
    COLORREF m_crNormal = RGB(0, 0, 0), m_crSelected = RGB(0, 0, 200);
    CRect m_rcText;
    UINT m_uTextFormat = DT_CENTER | DT_WORDBREAK;
    CString m_text;
    State m_state = Hidden;
    DWORD m_dwTimeToStay = 0;
    DWORD m_dwTimeToShow = 0, m_dwTimeToHide = 0;
    int m_nIncrement = 1;
    int m_shownHeight = 0;
    BOOL m_bSelected = FALSE;
    BOOL m_bMouseOver = FALSE;
    BOOL m_bWaitOver = FALSE;  // the stay ended while the mouse was over the window
    std::unique_ptr<Desktop> m_desktop;
};

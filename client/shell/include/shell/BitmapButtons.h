// The client's picture buttons: CBitmapButtonSubs, the bitmap push button of
// the panes' and windows' picture buttons, and CLogoButton, the frame's logo
// at the right end of its top bar, which shows its prompt in the status line
// and its tooltip from the string of its control id and asks the main window
// to open the home page when clicked.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/bitmapbutton.h>
#include <mfc/commctrl.h>

#include <memory>

class CControlBar;
class CToolTipCtrl;

class CBitmapButtonSubs : public CBitmapButton {
    DECLARE_DYNAMIC(CBitmapButtonSubs)
protected:
    afx_msg LRESULT OnEnableMsg(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

// The status-line messages of the framework: show a text, show a string.
#ifndef WM_SETMESSAGESTRING
#define WM_SETMESSAGESTRING 0x0362
#endif
#ifndef WM_POPMESSAGESTRING
#define WM_POPMESSAGESTRING 0x0375
#endif
#ifndef AFX_IDS_IDLEMESSAGE
#define AFX_IDS_IDLEMESSAGE 0xE001
#endif
#ifndef WM_MOUSELEAVE
#define WM_MOUSELEAVE 0x02A3
#endif

// The registered message "OnLogoClick" (CLogoButton::LogoClickMessage).
extern const UINT WM_LOGOCLICK;

class CLogoButton : public CBitmapButton {
public:
    CLogoButton();
    ~CLogoButton() override;

    // Creates the button on the bar (control id nID, pictures nNormal and
    // nSelected) at the size of its picture.
    BOOL CreateOn(CWnd* pBar, UINT nID, UINT nNormal, UINT nSelected);

    // The bar the button sits on when that bar is docked at the frame's top
    // (a dock bar, or the top bar where the frame has no dock-bar windows).
    virtual CControlBar* GetParentDockBar() const;
    // Keeps the button at the right end of that bar, shown.
    virtual void Reposition();

    // The tool of the button's tooltip: the text after the line feed of its
    // control id's string (the whole string without one) in a heap copy the
    // caller frees, its window and its client area; -1 when the text is empty.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const;
    // The status-line prompt: the text before the line feed.
    CString GetPrompt() const;

    // The registered message the click sends to the main window.
    static UINT LogoClickMessage();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void ShowPicture(UINT nID);
    CString IdString() const;
    HBITMAP m_hPictures[2] = {nullptr, nullptr};
    UINT_PTR m_nTimer = 0;
    std::unique_ptr<CToolTipCtrl> m_tip;
};

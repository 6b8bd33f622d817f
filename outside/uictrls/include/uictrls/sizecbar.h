// Sizing docking bars: control bars that the operator makes wider or taller
// by dragging their inner edge, with a caption (title and a hide button).
//
// A bar docked along the top or bottom edge of its frame is m_szHorz.cy
// pixels high, one docked along the left or right edge m_szVert.cx pixels
// wide; m_szFloat is its size when it floats. Whatever the bar's children
// are given as the bar's whole client area, the bar keeps them inside the
// area its caption and sizing edge leave (they are fitted after every size
// change), so a pane that fills the bar never covers the caption.
//
// The sizes are saved per bar id under a profile name (SaveState,
// LoadState); GlobalSaveState and GlobalLoadState do it for every bar.
#pragma once

#include <mfc/bars.h>
#include <mfc/frame.h>

class CSizingControlBar : public CControlBar {
    DECLARE_DYNAMIC(CSizingControlBar)
public:
    CSizingControlBar();
    ~CSizingControlBar() override;

    // Creates the bar as a child of its frame with every size set to
    // sizeDefault; a bar without gripper shows no caption.
    virtual BOOL Create(LPCTSTR lpszWindowName, CWnd* pParentWnd, CSize sizeDefault, BOOL bHasGripper, UINT nID,
                        DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP);
    virtual BOOL Create(LPCTSTR lpszWindowName, CWnd* pParentWnd, UINT nID,
                        DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP);

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    CSize CalcDynamicLayout(int nLength, DWORD dwMode) override;

    BOOL IsVertDocked() const { return (GetBarStyle() & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) != 0; }
    BOOL HasGripper() const { return m_bHasGripper; }

    // Sizes of the bar under the profile name (section "<name>-SCBar-<id>").
    virtual void LoadState(LPCTSTR lpszProfileName);
    virtual void SaveState(LPCTSTR lpszProfileName);
    // The same for every bar of the program, or of one frame.
    static void GlobalLoadState(LPCTSTR lpszProfileName);
    static void GlobalSaveState(LPCTSTR lpszProfileName);
    static void GlobalLoadState(CFrameWnd* pFrame, LPCTSTR lpszProfileName);
    static void GlobalSaveState(CFrameWnd* pFrame, LPCTSTR lpszProfileName);

    // The part of the client area the children get, and where the sizing
    // edge and the caption lie (client coordinates; empty when absent).
    CRect GetInsideRect() const;
    CRect GetEdgeRect() const;
    CRect GetCaptionRect() const;
    CRect GetHideButtonRect() const;

    CSize m_szHorz;
    CSize m_szVert;
    CSize m_szFloat;
    CSize m_szMinHorz;
    CSize m_szMinVert;
    CSize m_szMinFloat;

protected:
    // The caption's height (0: none) and how it is drawn.
    virtual int CaptionHeight() const;
    virtual void DrawCaption(CDC* pDC, const CRect& rcCaption);
    void FitChildren();
    // The largest size the frame leaves the bar along its sizing direction.
    int MaxExtent() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

    BOOL m_bHasGripper = TRUE;
    bool m_bTracking = false;
    CPoint m_ptTrackStart;
    CSize m_szTrackStart;
    bool m_bFitting = false;
};

// A sizing bar whose caption is a gripper with the bar's hide button.
class CSizingControlBarG : public CSizingControlBar {
    DECLARE_DYNAMIC(CSizingControlBarG)
protected:
    void DrawCaption(CDC* pDC, const CRect& rcCaption) override;
};

// A sizing bar whose caption is a title bar: the bar's window text on a
// coloured band, with the hide button.
class CSizingControlBarCF : public CSizingControlBarG {
    DECLARE_DYNAMIC(CSizingControlBarCF)
protected:
    void DrawCaption(CDC* pDC, const CRect& rcCaption) override;
};

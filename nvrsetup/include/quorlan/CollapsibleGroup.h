// CCollapsibleGroup: a section header for dialogs (a triangle, the caption
// in bold and an etched CSeparatorLine to the right edge); a click on the
// triangle or the caption collapses the section below it (its controls
// hidden and parked, the controls below moved up, the dialog shrunk) or
// expands it again, animated.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/controls.h>
#include <mfc/gdi.h>

#include <cstdint>
#include <map>

#define IDC_SEPARATOR_LINE 65535

// The visual-styles library, looked up by name; without it nothing is
// themed and its drawing calls fail.
bool IsAppThemedNow();

class CSeparatorLine : public CStatic {
public:
    virtual void Draw(CDC* dc, UINT printFlags);

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    // WM_PRINT and WM_PRINTCLIENT: Draw into the given context, lParam the print flags.
    afx_msg LRESULT OnPrint(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

class CCollapsibleGroup : public CWnd {
public:
    struct Move {
        int dx, dy, dwidth, dheight;
    };
    // By window handle value; the parent itself may be one of them.
    using MoveList = std::map<uint32_t, Move>;

    CCollapsibleGroup();
    ~CCollapsibleGroup() override;

    virtual int ComputeSectionHeight();
    virtual void GetSectionRange(int& top, int& bottom);
    virtual void MoveControls(const MoveList& moves, float seconds);
    virtual void PumpMessages();
    virtual void Draw(CDC* dc, UINT printFlags);

    void Collapse();
    void Expand();
    bool IsCollapsed() const { return m_bCollapsed != 0; }
    const CString& Caption() const { return m_strCaption; }
    CSeparatorLine& Separator() { return m_separator; }
    // The frames the last MoveControls drew (each printed off-screen and
    // copied onto the parent) before the final placement.
    int FramesDrawn() const { return m_nFramesDrawn; }

    BYTE m_bResizeParent = TRUE;
    BYTE m_bAnimateCollapse = TRUE;
    int m_nEndControlId = 0;  // 0: the section ends at the parent's client bottom
    float m_fFramesPerSecond = 35.0f;
    float m_fAnimationTime = 0.5f;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg LRESULT OnSetText(WPARAM, LPARAM);
    // WM_PRINT and WM_PRINTCLIENT: Draw into the given context, lParam the print flags.
    afx_msg LRESULT OnPrint(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void LayoutSeparator();
    RECT ParentRect(HWND child) const;
    // One frame of the animation: the parent printed into a memory bitmap of
    // its window size and copied onto its window.
    void DrawFrame(CWnd* parent);

    CString m_strCaption;
    CSeparatorLine m_separator;
    BYTE m_bCollapsed = FALSE;
    std::map<uint32_t, int> m_parked;
    BYTE m_bAnimating = FALSE;
    int m_nSectionHeight = 0;
    CFont m_font;
    int m_nHeaderWidth = 0;
    int m_nFramesDrawn = 0;
};
